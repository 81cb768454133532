// The LZW coder of the data pack. The code stream is the system's own: codes
// of 9 to 12 bits packed least significant bit first; 0..255 are bytes, 256 is
// the escape, 257..4095 dictionary strings in the order they were added. An
// escape is followed by an operation of the same width: 1 widens the codes by
// one bit, 2 empties the dictionary and returns to 9 bits, 3 ends the data
// (two zero codes follow so that its bits reach the output). Every stream
// begins with 256, 2 and ends with the last pending code and 256, 3, 0, 0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/os/exceptions.h"

namespace vesora::Compresion {

// The largest chunk the data pack hands to the codec.
constexpr std::size_t kMaxChunk = 256000;

// A stream that Compress did not write: a code beyond the dictionary, an
// unknown escape, a width above 12 bits, input that ends before the end
// escape, or output larger than the room given.
class ECompresion : public Exception {
public:
    using Exception::Exception;
};

// Codes length bytes of data and appends the stream to output. An empty input
// gives the stream of no bytes.
void Compress(const void* data, std::size_t length, std::vector<std::uint8_t>& output);

// Decodes a stream written by Compress, replacing output's contents; raises
// ECompresion when the stream is damaged or would decode to more than
// maxOutput bytes. Nothing is read past the length bytes of data.
void Decompress(const void* data, std::size_t length, std::vector<std::uint8_t>& output,
                std::size_t maxOutput = kMaxChunk);

}  // namespace vesora::Compresion
