// Feeds any bytes to the LZRW1-KH decompressor as one chunk: it must refuse a
// damaged chunk with its exception and never touch memory outside the chunk
// and the 32768-byte destination.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "foundation/lzrw1kh.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > vesora::LZRW1KH::kMaxChunk) return -1;
    const std::vector<std::uint8_t> chunk(data, data + size);  // exactly sized, so overreads show
    std::vector<std::uint8_t> out(vesora::LZRW1KH::kMaxChunk);
    try {
        vesora::LZRW1KH::Decompress(chunk.data(), out.data(), chunk.size(), out.size());
    } catch (const vesora::LZRW1KH::ELzrw1KHCompressor&) {
    }
    return 0;
}
