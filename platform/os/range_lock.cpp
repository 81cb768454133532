// Byte-range locks through F_OFD_SETLK.
#include "platform/os/range_lock.h"

#include <cerrno>
#include <fcntl.h>
#include <limits>

namespace vesora {

namespace {

bool ValidRegion(int64_t offset, int64_t length) {
    if (offset < 0 || length <= 0) return false;
    return length - 1 <= std::numeric_limits<int64_t>::max() - offset;
}

bool SetLock(int descriptor, short type, int64_t offset, int64_t length) {
    if (!ValidRegion(offset, length)) {
        errno = EINVAL;
        return false;
    }
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = offset;
    lock.l_len = length;
    lock.l_pid = 0;  // required for open-file-description locks
    int result;
    do {
        result = ::fcntl(descriptor, F_OFD_SETLK, &lock);
    } while (result == -1 && errno == EINTR);
    return result == 0;
}

}  // namespace

bool LockFileRange(int descriptor, int64_t offset, int64_t length) {
    // An exclusive lock first: the files that take locks are mostly open for
    // writing, and asking the descriptor's mode beforehand cost a call per lock.
    // A descriptor open for reading only refuses it with EBADF and takes the
    // shared one.
    if (SetLock(descriptor, F_WRLCK, offset, length)) return true;
    if (errno != EBADF) return false;
    return SetLock(descriptor, F_RDLCK, offset, length);
}

bool UnlockFileRange(int descriptor, int64_t offset, int64_t length) {
    return SetLock(descriptor, F_UNLCK, offset, length);
}

}  // namespace vesora
