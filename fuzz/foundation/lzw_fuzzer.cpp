// Feeds any bytes to the LZW decoder of the data pack: a damaged stream must
// be refused with its exception; whatever decodes must code and decode back
// to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "foundation/lzw_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vesora::Compresion;
    const std::vector<std::uint8_t> stream(data, data + size);
    std::vector<std::uint8_t> out;
    try {
        Decompress(stream.data(), stream.size(), out);
    } catch (const ECompresion&) {
        return 0;
    }
    std::vector<std::uint8_t> again, back;
    Compress(out.data(), out.size(), again);
    Decompress(again.data(), again.size(), back);
    if (back != out) std::abort();
    return 0;
}
