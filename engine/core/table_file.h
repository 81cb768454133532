// What the three files of a table share: the 512-byte header that opens each
// of them (change counter at 0, version byte 6 at 8, the engine signature
// digest at 9), the length-prefixed texts of headers and descriptors, the
// version and signature checks made when a file is opened, and TTableFile,
// the block cache of a table file that reads and writes such a header,
// ciphers with the table's password and names the table in its errors. All
// integers in table files are little-endian; the file images are laid out as
// packed structures on that assumption.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "engine/core/buffered_file.h"
#include "engine/core/digest.h"

namespace vesora {

class TDataEngine;

static_assert(std::endian::native == std::endian::little, "table file images are little-endian structures");

inline constexpr int32_t TableHeaderSize = 512;
inline constexpr uint8_t TableFormatVersion = 6;
inline constexpr std::size_t SignatureSize = 16;

// An integer stored at any alignment: the element type of the integer arrays
// inside packed file images, read and written through copies.
template <typename T>
struct TUnaligned {
    uint8_t Bytes[sizeof(T)];

    operator T() const {
        T value;
        std::memcpy(&value, Bytes, sizeof value);
        return value;
    }
    TUnaligned& operator=(T value) {
        std::memcpy(Bytes, &value, sizeof value);
        return *this;
    }
};

// The text of a length-prefixed slot of `capacity` bytes (the length byte
// included). A length byte beyond the slot yields the bytes the slot holds.
std::string ShortText(const uint8_t* slot, std::size_t capacity);
// Stores the text, cut on a character boundary to capacity - 1 bytes, and
// zeroes the rest of the slot.
void SetShortText(uint8_t* slot, std::size_t capacity, std::string_view text);

// The next value of a file's change counter: one more, wrapping within 32 bits.
inline int32_t NextChangeCount(int32_t count) {
    return static_cast<int32_t>(static_cast<uint32_t>(count) + 1u);
}

// The blocks a header's "next block number" counts; none for a number below 1.
inline int32_t BlockCountOf(int32_t nextNumber) { return nextNumber > 0 ? nextNumber - 1 : 0; }

// True when the signature is the engine's current signature digest or the
// digest of its built-in default signature text.
bool IsKnownSignature(const TDataEngine& engine, const uint8_t* signature);

// The error of a table file whose version byte and signature digest are read:
// 0 when the file is of this format, VDB_OLDVERSION for a version the engine knows as
// an older format, VDB_BADSIGNATURE for an unknown version or a foreign signature.
uint16_t TableFormatError(const TDataEngine& engine, uint8_t version, const uint8_t* signature);

class TTableFile : public TBufferedFile {
public:
    explicit TTableFile(TBufferedTable* table);
    TTableFile(TBufferedTable* table, TDataEngine& engine);

    // The table's name.
    std::string GetErrorName() const override;
    // Raises the error with the table name and the database name.
    [[noreturn]] void RaiseTableError(uint16_t code) const;
    // Ciphers an area in place with the table password; VDB_NOTSUFFTABLERIGHTS for a file
    // that belongs to no table.
    void EncipherArea(uint8_t* area, int64_t length) const;
    void DecipherArea(uint8_t* area, int64_t length) const;
    // A new block, the one the header counts next, lies past the file's
    // end: a header that counts fewer blocks than the file holds would hand
    // out blocks that may be live, so the file's corruption error is raised
    // instead. The file's length is looked at once per header read.
    void CheckNewBlock(int32_t number);

protected:
    // The 512-byte header at offset 0, deciphered when encrypted.
    void ReadHeaderImage(void* image, bool encrypted);
    // Writes the header (enciphered in a copy when encrypted), flushes the
    // file when the session forces it and marks the table written.
    void WriteHeaderImage(const void* image, bool encrypted);
    // Cuts the file at the length, flushed when the session forces it.
    void CutFile(int64_t length);
    // Flushes the file to the system when the session forces it.
    void FlushIfForced();

private:
    // Blocks from this number on are known to lie past the file's end (0: unknown).
    int32_t NewBlocksFrom_ = 0;
};

}  // namespace vesora
