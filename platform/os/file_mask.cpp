// Wildcard matching of file names, character by character.
#include "platform/os/file_mask.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <string>

namespace vesora {
namespace {

// A byte that is not UTF-8 stands for itself, apart from every character.
constexpr char32_t kStrayByte = 0x110000;

// The case-folded characters of a UTF-8 text.
std::u32string Folded(std::string_view text) {
    std::u32string out;
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    int32_t offset = 0;
    while (offset < length) {
        const int32_t start = offset;
        UChar32 character;
        U8_NEXT(bytes, offset, length, character);
        if (character < 0) {
            for (int32_t k = start; k < offset; ++k) out += kStrayByte + bytes[k];
            continue;
        }
        out += static_cast<char32_t>(u_foldCase(character, U_FOLD_CASE_DEFAULT));
    }
    return out;
}

// Iterative wildcard match with one backtracking point, the last "*".
bool Match(const std::u32string& name, const std::u32string& mask) {
    std::size_t n = 0, m = 0;
    std::size_t starMask = std::u32string::npos, starName = 0;
    while (n < name.size()) {
        if (m < mask.size() && mask[m] == U'*') {
            starMask = m++;
            starName = n;
        } else if (m < mask.size() && (mask[m] == U'?' || mask[m] == name[n])) {
            ++n;
            ++m;
        } else if (starMask != std::u32string::npos) {
            m = starMask + 1;
            n = ++starName;
        } else {
            return false;
        }
    }
    while (m < mask.size() && mask[m] == U'*') ++m;
    return m == mask.size();
}

}  // namespace

bool MatchesFileMask(std::string_view name, std::string_view mask) {
    const std::u32string folded = Folded(name);
    const std::u32string pattern = Folded(mask);
    if (Match(folded, pattern)) return true;
    // "name.*" also stands for the name without any extension.
    return pattern.size() >= 2 && pattern.compare(pattern.size() - 2, 2, U".*") == 0 &&
           Match(folded, pattern.substr(0, pattern.size() - 2));
}

}  // namespace vesora
