// Wrapping plan sentences into lines of at most 80 characters.
#include <string>
#include <string_view>

#include "engine/sql/query_statement.h"
#include "platform/os/utf8_text.h"

namespace vesora {

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\r' || c == '\n';
}
bool IsBreak(char c) {
    return IsBlank(c) || c == ',' || c == '-';
}

}  // namespace

// A line may end after a blank, a comma or a hyphen. When the next character
// would pass the limit, a blank there ends the line (and goes); otherwise the
// line ends at its last such place. A longer word without one ends at the
// first place after it. Blanks at a break are dropped, nothing else is.
std::string WrapPlanText(std::string_view text, std::size_t maxColumns) {
    std::string out;
    std::size_t lineStart = 0;
    std::size_t pos = 0;
    std::size_t column = 0;
    std::size_t lastBreak = 0;  // where the line could end; lineStart while it cannot
    const auto cut = [&](std::size_t end) {
        std::size_t lineEnd = end;
        while (lineEnd > lineStart && IsBlank(text[lineEnd - 1]))
            --lineEnd;
        out.append(text.substr(lineStart, lineEnd - lineStart));
        std::size_t next = end;
        while (next < text.size() && IsBlank(text[next]))
            ++next;
        if (next < text.size()) out += "\r\n";
        lineStart = pos = lastBreak = next;
        column = 0;
    };
    while (pos < text.size()) {
        if (text.compare(pos, 2, "\r\n") == 0) {  // a line break already written
            pos += 2;
            out.append(text.substr(lineStart, pos - lineStart));
            lineStart = lastBreak = pos;
            column = 0;
            continue;
        }
        const char c = text[pos];
        if (column >= maxColumns) {
            if (IsBlank(c)) {
                cut(pos);
                continue;
            }
            if (lastBreak > lineStart) {
                cut(lastBreak);
                continue;
            }
            if (IsBreak(c)) {
                pos += 1;
                cut(pos);
                continue;
            }
        }
        pos += Utf8CharLength(text, pos);
        ++column;
        if (IsBreak(c)) lastBreak = pos;
    }
    out.append(text.substr(lineStart));
    return out;
}

}  // namespace vesora
