// The spill file: a nameless file in the temporary directory, read and
// written at slot offsets.
#include "engine/core/spill_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "engine/core/os_services.h"

namespace vesora {

namespace {

int64_t SlotOffset(int64_t slot, int32_t slotSize) { return slot * static_cast<int64_t>(slotSize); }

}  // namespace

TSpillFile::~TSpillFile() {
    if (Descriptor >= 0) ::close(Descriptor);
}

bool TSpillFile::Make() {
    const std::string directory = vdblb::GetTempDir();
#ifdef O_TMPFILE
    Descriptor = ::open(directory.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (Descriptor >= 0) return true;
#endif
    // A file system without nameless files: a private name, removed at once.
    std::string pattern = directory + "vdb-spill-XXXXXX";
    Descriptor = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (Descriptor < 0) return false;
    ::unlink(pattern.c_str());
    return true;
}

bool TSpillFile::Write(int64_t first, const uint8_t* area, int32_t count) {
    if (count <= 0) return true;
    if (Descriptor < 0 && !Make()) return false;
    auto left = static_cast<std::size_t>(count) * static_cast<std::size_t>(SlotSize);
    int64_t offset = SlotOffset(first, SlotSize);
    while (left > 0) {
        const ssize_t written = ::pwrite(Descriptor, area, left, offset);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        area += written;
        offset += written;
        left -= static_cast<std::size_t>(written);
    }
    return true;
}

bool TSpillFile::Read(int64_t first, uint8_t* area, int32_t count) const {
    if (count <= 0) return true;
    if (Descriptor < 0) return false;
    auto left = static_cast<std::size_t>(count) * static_cast<std::size_t>(SlotSize);
    int64_t offset = SlotOffset(first, SlotSize);
    while (left > 0) {
        const ssize_t got = ::pread(Descriptor, area, left, offset);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        area += got;
        offset += got;
        left -= static_cast<std::size_t>(got);
    }
    return true;
}

void TSpillFile::Clear() {
    if (Descriptor >= 0 && ::ftruncate(Descriptor, 0) != 0) {
        // The slots are given back all the same; the space goes with the file.
    }
}

}  // namespace vesora
