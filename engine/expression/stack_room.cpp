// The stack room of the calling thread, from its stack's lowest address
// (stacks grow down), found once per thread.
#include "engine/expression/stack_room.h"

#include <cstddef>
#include <cstdint>
#include <pthread.h>

namespace vesora {

namespace {

// Room a level must leave free: the next levels' frames up to the next check
// and the raising of the nesting error, with instrumented frames.
constexpr std::uintptr_t StackReserve = 256 * 1024;

std::uintptr_t StackLimit() noexcept {
    thread_local const std::uintptr_t limit = [] {
        pthread_attr_t attributes;
        void* address = nullptr;
        std::size_t size = 0;
        if (pthread_getattr_np(pthread_self(), &attributes) != 0) return std::uintptr_t{0};
        pthread_attr_getstack(&attributes, &address, &size);
        pthread_attr_destroy(&attributes);
        return reinterpret_cast<std::uintptr_t>(address);
    }();
    return limit;
}

}  // namespace

bool StackRunsShort() noexcept {
    const auto here = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
    const std::uintptr_t limit = StackLimit();
    return limit != 0 && here > limit && here - limit < StackReserve;
}

}  // namespace vesora
