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

// --- TSpillSlots ------------------------------------------------------------------------

void TSpillSlots::Set(int32_t block, int64_t slot) {
    const auto chunk = static_cast<std::size_t>(block) >> ChunkBits;
    if (chunk >= Chunks.size()) Chunks.resize(chunk + 1);
    if (Chunks[chunk] == nullptr) Chunks[chunk] = std::make_unique<TChunk>();
    uint32_t& entry = (*Chunks[chunk])[static_cast<std::size_t>(block) & ChunkMask];
    if (entry == 0) ++Count_;
    entry = static_cast<uint32_t>(slot + 1);
}

void TSpillSlots::Erase(int32_t block) {
    const auto chunk = static_cast<std::size_t>(block) >> ChunkBits;
    if (block < 0 || chunk >= Chunks.size() || Chunks[chunk] == nullptr) return;
    uint32_t& entry = (*Chunks[chunk])[static_cast<std::size_t>(block) & ChunkMask];
    if (entry == 0) return;
    entry = 0;
    if (--Count_ == 0) Clear();
}

int32_t TSpillSlots::Last() const {
    for (std::size_t chunk = Chunks.size(); chunk-- > 0 && Count_ > 0;) {
        if (Chunks[chunk] == nullptr) continue;
        const auto& slots = *Chunks[chunk];
        for (std::size_t i = slots.size(); i-- > 0;)
            if (slots[i] != 0) return static_cast<int32_t>((chunk << ChunkBits) | i);
    }
    return 0;
}

int32_t TSpillSlots::Next(int32_t after) const {
    std::size_t block = after < 0 ? 0 : static_cast<std::size_t>(after) + 1;
    for (std::size_t chunk = block >> ChunkBits; chunk < Chunks.size() && Count_ > 0;
         ++chunk, block = chunk << ChunkBits) {
        if (Chunks[chunk] == nullptr) continue;
        const auto& slots = *Chunks[chunk];
        for (std::size_t i = block & ChunkMask; i < slots.size(); ++i)
            if (slots[i] != 0) return static_cast<int32_t>((chunk << ChunkBits) | i);
    }
    return 0;
}

void TSpillSlots::Clear() {
    std::vector<std::unique_ptr<TChunk>>().swap(Chunks);
    Count_ = 0;
}

}  // namespace vesora
