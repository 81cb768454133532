// Splitting and decoding the lines of an imported text file.
#include "exchange/delimited_text.h"

#include "platform/os/utf8_text.h"
#include "platform/os/utf8_well_formed.h"

namespace vesora::Exchange {

// at stands on the first character of the next value. A value beginning with the delimiter is
// scanned to its closing one, any other is cut at the next separator. With ; and " the line
// "a""b";c gives a"b and c. The loop ends once at reaches the size, so an empty line gives no
// values.
std::vector<std::string> SplitImportLine(const std::string& line, char separator, char delimiter) {
    std::vector<std::string> values;
    std::size_t at = 0;
    while (at < line.size() && values.size() < kMaxLineValues) {
        std::string value;
        if (delimiter != '\0' && line[at] == delimiter) {
            std::size_t i = at + 1;
            bool closed = false;
            while (i < line.size()) {
                if (line[i] == delimiter) {
                    if (i + 1 < line.size() && line[i + 1] == delimiter) {
                        value += delimiter;
                        i += 2;
                        continue;
                    }
                    // A lone delimiter followed by any other character is plain text, so "a"b"
                    // reads as a"b.
                    if (i + 1 == line.size() || line[i + 1] == separator) {
                        closed = true;
                        ++i;
                        break;
                    }
                }
                value += line[i++];
            }
            // at still points to the opening delimiter, so the value keeps it, and doubled ones
            // stay doubled.
            if (!closed) value = line.substr(at);  // no closing delimiter: the rest as it stands
            at = i + 1;                             // past the separator
        } else {
            const std::size_t end = line.find(separator, at);
            value = line.substr(at, end == std::string::npos ? std::string::npos : end - at);
            at = end == std::string::npos ? line.size() : end + 1;
        }
        values.push_back(std::move(value));
    }
    return values;
}

namespace {

// Windows-1252's characters at 0x80..0x9F (0 where it has none).
constexpr char32_t kCp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// 0 when the bytes do not look like UTF-16, else 1 little-endian, 2 big-endian.
int Utf16Order(const std::string& bytes) {
    if (bytes.compare(0, 2, "\xFF\xFE") == 0) return 1;
    if (bytes.compare(0, 2, "\xFE\xFF") == 0) return 2;
    // Without a mark: the first line's characters in the Latin range, each
    // beside a NUL, as UTF-16 writes them.
    std::size_t pairs = 0, low = 0, high = 0;
    // The bytes 41 00 42 00 make low and pairs both 2, hence 1. A single character outside the
    // Latin range in the stretch examined leaves both counts short and gives 0.
    for (std::size_t i = 0; i + 1 < bytes.size() && pairs < 64; i += 2, ++pairs) {
        if (bytes[i] == '\n' || bytes[i + 1] == '\n') break;
        low += bytes[i] != 0 && bytes[i + 1] == 0;
        high += bytes[i] == 0 && bytes[i + 1] != 0;
    }
    if (pairs >= 2 && low == pairs) return 1;
    if (pairs >= 2 && high == pairs) return 2;
    return 0;
}

std::string DecodeUtf16(const std::string& bytes, bool bigEndian) {
    std::string text;
    text.reserve(bytes.size() / 2);
    // The mark may be absent, as Utf16Order can also decide from the NULs alone.
    std::size_t i = bytes.compare(0, 2, bigEndian ? "\xFE\xFF" : "\xFF\xFE") == 0 ? 2 : 0;
    const auto unit = [&](std::size_t at) {
        const auto a = static_cast<unsigned char>(bytes[at]), b = static_cast<unsigned char>(bytes[at + 1]);
        return char32_t(bigEndian ? (a << 8 | b) : (b << 8 | a));
    };
    for (; i + 1 < bytes.size(); i += 2) {
        char32_t c = unit(i);
        // A surrogate pair makes one character: D83D DE00 gives 10000 + F400 + 200 = 1F600 in hex.
        // The size test must come first, since unit(i + 2) reads up to byte i + 3.
        if (c >= 0xD800 && c < 0xDC00 && i + 3 < bytes.size() && unit(i + 2) >= 0xDC00 && unit(i + 2) < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (unit(i + 2) - 0xDC00);
            i += 2;
        } else if (c >= 0xD800 && c < 0xE000) {
            c = ReplacementChar;
        }
        AppendUtf8(text, c);
    }
    if (i < bytes.size()) AppendUtf8(text, ReplacementChar);  // an odd last byte
    return text;
}

}  // namespace

// The order of the tests matters. Unmarked Latin text in UTF-16 is also well-formed UTF-8 with
// NULs in it, so UTF-16 is tried first. Windows-1252 comes last because the loop accepts any bytes
// and would turn the two UTF-8 bytes of an é into two characters.
std::string DecodeImportText(const std::string& bytes, bool* utf16) {
    const int order = Utf16Order(bytes);
    if (utf16 != nullptr) *utf16 = order != 0;
    if (order != 0) return DecodeUtf16(bytes, order == 2);
    if (IsWellFormedUtf8(bytes)) return bytes.compare(0, 3, "\xEF\xBB\xBF") == 0 ? bytes.substr(3) : bytes;
    std::string text;
    text.reserve(bytes.size() + bytes.size() / 8);
    for (const char byte : bytes) {
        const auto c = static_cast<unsigned char>(byte);
        // By the table 0x80 becomes 20AC, while 0x81 finds a 0 there and becomes FFFD. From 0xA0
        // up the byte equals its Unicode number.
        if (c < 0x80)
            text += byte;
        else
            AppendUtf8(text, c < 0xA0 ? (kCp1252High[c - 0x80] ? kCp1252High[c - 0x80] : 0xFFFD) : char32_t(c));
    }
    return text;
}

// Blank lines are kept as empty strings, but a break at the very end adds no line after it.
std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r' && text[i] != '\n') continue;
        lines.push_back(text.substr(start, i - start));
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        start = i + 1;
    }
    if (start < text.size()) lines.push_back(text.substr(start));
    return lines;
}

// valueStart is true where a value may begin, at the start of a record or after a separator;
// quoted is true inside a delimited one. Records keep their delimiters, which SplitImportLine
// needs to split them. With ; and " the text a;"b LF c";d is one record, while a;"b LF c never
// closes and gives two.
std::vector<std::string> SplitRecords(const std::string& text, char separator, char delimiter) {
    if (delimiter == '\0') return SplitLines(text);
    const auto lineEnd = [&](std::size_t i) { return i == text.size() || text[i] == '\r' || text[i] == '\n'; };
    // The last place a delimited value may close: past it, an open value
    // would run to the end of the file.
    std::size_t lastClose = std::string::npos;
    for (std::size_t i = text.size(); i-- > 0;)
        if (text[i] == delimiter && (lineEnd(i + 1) || text[i + 1] == separator)) {
            lastClose = i;
            break;
        }
    std::vector<std::string> records;
    std::size_t start = 0, i = 0;
    bool valueStart = true, quoted = false;
    while (i < text.size()) {
        const char c = text[i];
        if (quoted) {
            // Both characters are passed together, or the second could be taken for a closing
            // delimiter.
            if (c == delimiter && i + 1 < text.size() && text[i + 1] == delimiter) {
                i += 2;
                continue;
            }
            // Once quoted is cleared, a closing delimiter is stepped over below, while a line
            // break goes on to end the record. npos has its own test because no i is greater than
            // it.
            if (c == delimiter && (lineEnd(i + 1) || text[i + 1] == separator)) quoted = false;
            else if ((c == '\r' || c == '\n') && (lastClose == std::string::npos || i > lastClose)) quoted = false;
            else {
                ++i;
                continue;
            }
            if (c == delimiter) {
                ++i;
                continue;
            }
        }
        if (c == '\r' || c == '\n') {
            records.push_back(text.substr(start, i - start));
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            start = ++i;
            valueStart = true;
            continue;
        }
        // A delimiter opens a value only as its first character; later in the value it is text.
        quoted = valueStart && c == delimiter;
        valueStart = c == separator;
        ++i;
    }
    if (start < text.size()) records.push_back(text.substr(start));
    return records;
}

// Lengths are in bytes, so an accented letter, at least two bytes in UTF-8, is refused. Line
// breaks are refused because they end records. An empty delimiter cannot equal the separator,
// which has one character by then.
std::optional<std::string> CheckSeparators(const std::string& separator, const std::string& delimiter) {
    const auto ascii = [](const std::string& text) {
        return text.size() == 1 && static_cast<unsigned char>(text[0]) < 0x80 && text[0] != '\r' && text[0] != '\n';
    };
    if (!ascii(separator) || (!delimiter.empty() && !ascii(delimiter)))
        return "Le séparateur de champs et le délimiteur de texte doivent être chacun un seul caractère simple "
               "(sans accent).";
    if (delimiter == separator) return "Le séparateur de champs doit être différent du délimiteur de texte.";
    return std::nullopt;
}

}  // namespace vesora::Exchange
