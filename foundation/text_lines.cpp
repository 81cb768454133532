// Splitting a text into its lines.
#include "foundation/text_lines.h"

namespace vesora::UtilSistema {

// Cuts at each break found from start on and steps past it. A CR with an LF behind it counts once,
// so "a\r\n\nb" gives "a", "" and "b".
std::vector<std::string> SplitTextLines(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos) end = text.size();
        lines.emplace_back(text.substr(start, end - start));
        start = end + 1;
        if (end < text.size() && text[end] == '\r' && start < text.size() && text[start] == '\n') ++start;
    }
    return lines;
}

}  // namespace vesora::UtilSistema
