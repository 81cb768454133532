// Feeds arbitrary bytes to the RTF reader, then writes what it read and
// reads that again: neither may crash, hang or fail on our own output.
// Seeds: tests/platform/richtext/data/fuzz (the hand-written documents).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/richtext/rtf_content.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vesora::richtext;
    TReadResult first = ReadRtf(std::string_view(reinterpret_cast<const char*>(data), size));
    TReadResult second = ReadRtf(WriteRtf(first.Content));
    if (!second.Error.empty()) std::abort();
    return 0;
}
