// How much of the calling thread's stack is left. The recursive walks over
// expression trees (parsing, verifying, preparing, evaluating) end in their
// nesting error before the stack runs out: their depth limits bound what a
// tree may cost, but the size of a level's frames depends on the build (an
// instrumented build's frames are several times an optimised one's) and on
// the stack the caller's thread was given.
#pragma once

namespace vesora {

// True when less than a safety reserve (room for a few more levels and for
// raising the nesting error, even in instrumented builds) is left below the
// caller's frame. False when the thread's stack cannot be found.
bool StackRunsShort() noexcept;

// Walks that cannot afford the check at every level make it at every
// StackCheckInterval-th depth; the reserve covers that many levels.
inline constexpr int StackCheckInterval = 16;

}  // namespace vesora
