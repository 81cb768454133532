// Short texts of the trace record.
#include "engine/core/remote_trace.h"

#include <cstring>

#include "platform/os/utf8_text.h"

namespace vesora {

void TTraceText::Set(std::string_view text) {
    const std::string cut = CutUtf8(text, sizeof Chars);
    Length = static_cast<uint8_t>(cut.size());
    std::memset(Chars, 0, sizeof Chars);
    std::memcpy(Chars, cut.data(), cut.size());
}

}  // namespace vesora
