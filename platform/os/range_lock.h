// Non-blocking byte-range locks on open file descriptions. A lock belongs to
// the open file, not to the process: two descriptors opened separately on one
// file conflict even inside one process, as two processes do. Descriptors
// duplicated from one open (dup, fork) share its locks.
//
// A region is locked exclusively when the descriptor is open for writing; on a
// read-only descriptor the lock is shared, so it only keeps out writers' locks.
// Locks of one open file description on overlapping regions merge rather than
// conflict; callers that need a region refused twice keep their own table.
#pragma once

#include <cstdint>

namespace vesora {

// Locks [offset, offset + length) without waiting. False, with errno set, when
// any byte of it is locked through another open file description (EAGAIN) or on
// any other failure. A length of 0 or a region beyond the largest file offset
// is refused with EINVAL.
bool LockFileRange(int descriptor, int64_t offset, int64_t length);

// Releases [offset, offset + length). False, with errno set, on failure.
bool UnlockFileRange(int descriptor, int64_t offset, int64_t length);

}  // namespace vesora
