// What the three files of a table share: the 512-byte header that opens each
// of them (change counter at 0, version byte 6 at 8, the engine signature
// digest at 9), the length-prefixed texts of headers and descriptors, and the
// version and signature checks made when a file is opened. All integers in
// table files are little-endian; the file images are laid out as packed
// structures on that assumption.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/core/digest.h"

namespace vesora {

class TDataEngine;

static_assert(std::endian::native == std::endian::little, "table file images are little-endian structures");

inline constexpr int32_t TableHeaderSize = 512;
inline constexpr uint8_t TableFormatVersion = 6;
inline constexpr std::size_t SignatureSize = 16;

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

// True when the signature is the engine's current signature digest or the
// digest of its built-in default signature text.
bool IsKnownSignature(const TDataEngine& engine, const uint8_t* signature);

// The error of a table file whose version byte and signature digest are read:
// 0 when the file is of this format, 12035 for a version the engine knows as
// an older format, 12036 for an unknown version or a foreign signature.
uint16_t TableFormatError(const TDataEngine& engine, uint8_t version, const uint8_t* signature);

}  // namespace vesora
