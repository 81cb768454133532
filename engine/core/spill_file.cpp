// The spill file: a nameless file in the temporary directory, read and
// written at slot offsets.
#include "engine/core/spill_file.h"

#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/core/file_primitives.h"
#include "engine/core/os_services.h"

namespace vesora {

namespace {

int64_t SlotOffset(int64_t slot, int32_t slotSize) { return slot * static_cast<int64_t>(slotSize); }

}  // namespace

bool TSpillFile::Make() {
    const std::string directory = vdblb::GetTempDir();
#ifdef O_TMPFILE
    Handle = TFileHandle(::open(directory.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
    if (Handle.IsValid()) return true;
#endif
    // A file system without nameless files: a private name, removed at once.
    std::string pattern = directory + "vdb-spill-XXXXXX";
    Handle = TFileHandle(::mkostemp(pattern.data(), O_CLOEXEC));
    if (!Handle.IsValid()) return false;
    ::unlink(pattern.c_str());
    return true;
}

bool TSpillFile::Write(int64_t first, const uint8_t* area, int32_t count) {
    if (count <= 0) return true;
    if (!Handle.IsValid() && !Make()) return false;
    const int32_t bytes = count * SlotSize;
    return vdblb::FileWriteAt(Handle, SlotOffset(first, SlotSize), area, bytes) == bytes;
}

bool TSpillFile::WritePieces(int64_t first, const iovec* pieces, std::size_t pieceCount, int32_t count) {
    if (count <= 0) return true;
    std::size_t total = 0;
    for (std::size_t i = 0; i < pieceCount; ++i) total += pieces[i].iov_len;
    if (total != static_cast<std::size_t>(count) * static_cast<std::size_t>(SlotSize)) return false;
    if (!Handle.IsValid() && !Make()) return false;
    // At most IOV_MAX pieces a call; a call that writes less than it was
    // given goes on from the byte where it stopped.
    int64_t offset = SlotOffset(first, SlotSize);
    std::size_t written = 0;
    std::size_t at = 0;    // the first piece not written whole
    std::size_t into = 0;  // its bytes already written
    std::vector<iovec> call;
    while (written < total) {
        const std::size_t n = std::min<std::size_t>(pieceCount - at, IOV_MAX);
        call.assign(pieces + at, pieces + at + n);
        call.front().iov_base = static_cast<uint8_t*>(call.front().iov_base) + into;
        call.front().iov_len -= into;
        const ssize_t done = ::pwritev(Handle.Get(), call.data(), static_cast<int>(n), offset);
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) return false;
        offset += done;
        written += static_cast<std::size_t>(done);
        for (auto left = static_cast<std::size_t>(done); left > 0;) {
            const std::size_t rest = pieces[at].iov_len - into;
            if (left < rest) {
                into += left;
                left = 0;
            } else {
                left -= rest;
                ++at;
                into = 0;
            }
        }
    }
    return true;
}

bool TSpillFile::Read(int64_t first, uint8_t* area, int32_t count) const {
    if (count <= 0) return true;
    if (!Handle.IsValid()) return false;
    const int32_t bytes = count * SlotSize;
    return vdblb::FileReadAt(Handle, SlotOffset(first, SlotSize), area, bytes) == bytes;
}

void TSpillFile::Clear() {
    // The slots are given back whether or not the space goes with them.
    if (Handle.IsValid()) vdblb::FileSetSize(Handle, 0);
}

}  // namespace vesora
