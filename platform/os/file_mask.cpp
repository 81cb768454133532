// Wildcard matching of file names, character by character.
#include "platform/os/file_mask.h"

#include <string>
#include <vector>

#include "platform/os/native_path.h"
#include "platform/os/utf8_text.h"

namespace vesora {
namespace {

// The characters of a name's case folding, each as its UTF-8 bytes.
std::vector<std::string> FoldedCharacters(std::string_view text) {
    const std::string folded = FoldNameCase(text);
    std::vector<std::string> out;
    for (std::size_t at = 0; at < folded.size();) {
        const std::size_t n = Utf8CharLength(folded, at);
        out.push_back(folded.substr(at, n));
        at += n;
    }
    return out;
}

// Iterative wildcard match with one backtracking point, the last "*".
bool Match(const std::vector<std::string>& name, const std::vector<std::string>& mask, std::size_t maskSize) {
    std::size_t n = 0, m = 0;
    std::size_t starMask = std::string::npos, starName = 0;
    while (n < name.size()) {
        if (m < maskSize && mask[m] == "*") {
            starMask = m++;
            starName = n;
        } else if (m < maskSize && (mask[m] == "?" || mask[m] == name[n])) {
            ++n;
            ++m;
        } else if (starMask != std::string::npos) {
            m = starMask + 1;
            n = ++starName;
        } else {
            return false;
        }
    }
    while (m < maskSize && mask[m] == "*") ++m;
    return m == maskSize;
}

}  // namespace

bool MatchesFileMask(std::string_view name, std::string_view mask) {
    const std::vector<std::string> folded = FoldedCharacters(name);
    const std::vector<std::string> pattern = FoldedCharacters(mask);
    if (Match(folded, pattern, pattern.size())) return true;
    // "name.*" also stands for the name without any extension.
    const std::size_t size = pattern.size();
    return size >= 2 && pattern[size - 2] == "." && pattern[size - 1] == "*" && Match(folded, pattern, size - 2);
}

}  // namespace vesora
