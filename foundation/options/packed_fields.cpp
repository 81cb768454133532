// Texts of packed records: cutting and reading on character boundaries.
#include "foundation/options/packed_fields.h"

#include "platform/os/utf8_text.h"

namespace vesora::packed {

// Decodes from the start, because only a walk from a known boundary tells whether the last bytes
// form a whole character. A malformed byte elsewhere is stepped over and kept; just an unfinished
// sequence at the end shortens the result. For the three bytes 61 E2 82, the lead E2 at 1 expects
// 3 bytes, 1 + 3 exceeds 3, and the answer is 1.
std::size_t WholeCharacterPrefix(const char* bytes, std::size_t length) {
    const std::string_view text(bytes, length);
    std::size_t at = 0;
    while (at < length) {
        const TUtf8Char c = DecodeUtf8(text, at);
        // A lead byte whose sequence the end cuts short: the text ends before it.
        if (c.CodePoint == ReplacementChar && c.Length == 1) {
            const auto lead = static_cast<unsigned char>(text[at]);
            const std::size_t expected = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 1;
            if (lead < 0xF5 && expected > 1 && at + expected > length) {
                // A lead byte followed by anything but continuation bytes is malformed rather than
                // cut short, so it stays in the text.
                bool continuation = true;
                for (std::size_t i = at + 1; i < length; ++i)
                    continuation = continuation && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80;
                if (continuation) return at;
            }
        }
        at += c.Length;
    }
    return length;
}

std::size_t CutAtCharacter(std::string_view text, std::size_t limit) {
    return CutUtf8(text, limit).size();
}

std::string TooLongMessage(std::string_view path, std::size_t capacity) {
    return "Le chemin suivant est trop long pour être retenu dans les options (" + std::to_string(capacity) +
           " octets au plus) :\r\r" + std::string(path);
}

}  // namespace vesora::packed
