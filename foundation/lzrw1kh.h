// The decompressor of the old "ECS" archive bodies. A chunk is at most 32768
// bytes and decompresses into at most 32768: byte 0 is the flag (0x80: the
// rest is stored as it is), then control words of 16 bits, most significant
// byte first, each governing the next 16 items from its top bit down. A clear
// bit is a literal byte; a set bit is a copy item (two bytes: a 12-bit offset
// back into the output and a length of 3 to 18) or, with offset 0, a run item
// (four bytes: a count of 16 to 4111 and the byte to repeat). The system never
// compresses with it any more.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/os/exceptions.h"

namespace vesora::LZRW1KH {

constexpr std::size_t kMaxChunk = 32768;
constexpr std::uint8_t kFlagStored = 0x80;

// A chunk that refers to bytes before the start of its output, that would
// write past the destination or that ends inside an item.
class ELzrw1KHCompressor : public Exception {
public:
    using Exception::Exception;
};

// Decompresses the n bytes of source into destination, which has room for
// capacity bytes, and returns the number of bytes written. Raises
// ELzrw1KHCompressor for a damaged chunk; nothing outside the two buffers is
// ever read or written.
std::size_t Decompress(const std::uint8_t* source, std::uint8_t* destination, std::size_t n,
                       std::size_t capacity = kMaxChunk);

}  // namespace vesora::LZRW1KH
