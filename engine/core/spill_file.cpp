// The spill file: a nameless file in the temporary directory, read and
// written at slot offsets.
#include "engine/core/spill_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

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
