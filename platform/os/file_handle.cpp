// Closing file descriptors.
#include "platform/os/file_handle.h"

#include <cerrno>
#include <unistd.h>

namespace vesora {

TFileHandle::~TFileHandle() {
    if (IsValid()) {
        const int saved = errno;  // a close on the way out must not hide the error being reported
        ::close(Descriptor);
        errno = saved;
    }
}

TFileHandle& TFileHandle::operator=(TFileHandle&& other) noexcept {
    if (this != &other) {
        TFileHandle old(Release());
        Descriptor = other.Release();
    }
    return *this;
}

bool TFileHandle::Close() {
    if (!IsValid()) {
        errno = EBADF;
        return false;
    }
    // Linux releases the descriptor even when close reports an error; retrying
    // could close a descriptor another thread has just been given.
    return ::close(Release()) == 0;
}

int TFileHandle::Release() {
    const int descriptor = Descriptor;
    Descriptor = Invalid;
    return descriptor;
}

}  // namespace vesora
