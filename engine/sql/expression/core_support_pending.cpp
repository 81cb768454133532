// Stand-ins for support-library routines; see core_support_pending.h.
#include "engine/sql/expression/core_support_pending.h"

#include <charconv>
#include <cmath>

#include "platform/os/exceptions.h"
#include "platform/os/text_case.h"

namespace vesora {
namespace vdben {

// Answers small stateless questions for the expression code: the buffer a value needs, the class a
// character belongs to, and how quote, path and number texts read. The functions share no state,
// and the text routines return new strings, leaving their input as it was. A type without a known
// size gives 0 bytes instead of an error. Only the number parser raises an exception on bad input.
int32_t GetValueBufferSize(uint8_t dataType, uint8_t subType) {
    switch (dataType) {
        case TYPE_STRING:
            if (subType == SUBTYPE_WIDE) return 256;
            if (subType == SUBTYPE_GUID) return 39;
            return 513;
        case TYPE_BLOB:
        case TYPE_BYTES:
        case TYPE_VARBYTES:
            return 513;
        case TYPE_DATE:
        case TYPE_INTEGER:
        case TYPE_TIME:
            return 4;
        case TYPE_BOOLEAN:
        case TYPE_SMALLINT:
        case TYPE_WORD:
            return 2;
        case TYPE_FLOAT:
        case TYPE_TIMESTAMP:
        case TYPE_LARGEINT:
            return 8;
        case TYPE_BCD:
            return 34;
        default:
            return 0;
    }
}

}  // namespace vdben

namespace vdblb {

bool IsIdentStartChar(char c) {
    // Where char is signed, bytes from 128 up would be negative and fail the range test, so the
    // code is taken unsigned.
    const auto code = static_cast<unsigned char>(c);
    return (code >= 'A' && code <= 'Z') || (code >= 'a' && code <= 'z') || code == '_' ||
           (code >= 128 && code <= 254);
}

bool IsDigitChar(char c) { return c >= '0' && c <= '9'; }

bool IsIdentChar(char c) { return IsIdentStartChar(c) || IsDigitChar(c); }

bool IsIdentExtraChar(char c) { return c == '!' || c == '$' || c == '@'; }

std::string UndoubleQuotes(char quote, std::string_view text) {
    // A quote argument that is neither kind of quote turns on both kinds, but a pair must still be
    // two of the same character.
    const bool both = quote != '\'' && quote != '"';
    auto collapses = [&](char c) { return both ? (c == '\'' || c == '"') : c == quote; };
    // Built backward, then turned round: pairs are taken from the end.
    std::string reversed;
    reversed.reserve(text.size());
    std::size_t i = text.size();
    while (i > 0) {
        const char c = text[i - 1];
        // A run of three quotes gives two: the last two become one, then the first stands alone
        // because i is 1 and has no partner.
        if (i >= 2 && collapses(c) && text[i - 2] == c) {
            reversed.push_back(c);
            i -= 2;
        } else {
            reversed.push_back(c);
            --i;
        }
    }
    return std::string(reversed.rbegin(), reversed.rend());
}

std::string RemoveLineBreaks(std::string_view text) {
    std::string result;
    result.reserve(text.size());
    for (const char c : text)
        if (c != '\r' && c != '\n') result.push_back(c);
    return result;
}

std::string ExtractBaseFileName(std::string_view path, std::string_view extension) {
    const std::size_t cut = path.find_last_of("\\/:");
    std::string_view name = cut == std::string_view::npos ? path : path.substr(cut + 1);
    const std::size_t point = name.rfind('.');
    // The extension is compared with its point: "dir/a.tar.gz" with ".gz" gives "a.tar", while
    // "gz" would cut nothing.
    if (point != std::string_view::npos && !extension.empty() && SameText(name.substr(point), extension))
        name = name.substr(0, point);
    return std::string(name);
}

double ParseAnsiFloat(std::string_view text) {
    double value = 0;
    const char* first = text.data();
    const char* last = text.data() + text.size();
    // from_chars ignores the locale and skips no leading blanks. It does accept "inf" and "nan",
    // hence the isfinite test, and it stops at the first character that does not fit, hence the
    // test of end.
    const auto [end, error] = std::from_chars(first, last, value, std::chars_format::general);
    if (text.empty() || error != std::errc() || end != last || !std::isfinite(value))
        throw Exception("'" + std::string(text) + "' is not a valid floating point value");
    return value;
}

}  // namespace vdblb
}  // namespace vesora
