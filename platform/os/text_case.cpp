// Case mapping through ICU's UTF-8 case maps, with a plain-ASCII fast path:
// most names and keys never leave ASCII.
#include "platform/os/text_case.h"

#include <unicode/ucasemap.h>

#include <memory>

namespace vesora {
namespace {

// The cast to unsigned char in the loop matters: where char is signed, a byte such as 0xC3 would
// be negative and pass for ASCII. An empty text counts as ASCII.
bool IsAscii(std::string_view text) {
    for (unsigned char c : text)
        if (c >= 0x80) return false;
    return true;
}

using MapFunction = int32_t (*)(const UCaseMap*, char*, int32_t, const char*, int32_t, UErrorCode*);

// Runs one ICU case map over text, growing the buffer once if needed. When ICU reports a failure
// the caller gets the text back unchanged, so no error leaves this function.
std::string MapWithIcu(std::string_view text, MapFunction map) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UCaseMap, void (*)(UCaseMap*)> caseMap(ucasemap_open("", 0, &status), ucasemap_close);
    if (U_FAILURE(status)) return std::string(text);
    // Case mapping can lengthen a text: ten letters ΐ take 20 bytes, but each upper-cases to three
    // code points of two bytes, 60 in all. The 28 bytes reserved here are then too few and the
    // second pass runs.
    std::string out(text.size() + 8, '\0');
    int32_t length = map(caseMap.get(), out.data(), static_cast<int32_t>(out.size()), text.data(),
                         static_cast<int32_t>(text.size()), &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        // ICU has put the full length needed into length, and the status must be reset because ICU
        // functions do nothing when entered with a failure. A buffer of exactly that length leaves
        // no room for a terminator, which ICU reports as a warning that U_FAILURE does not count.
        status = U_ZERO_ERROR;
        out.assign(static_cast<size_t>(length), '\0');
        length = map(caseMap.get(), out.data(), length, text.data(), static_cast<int32_t>(text.size()),
                     &status);
    }
    if (U_FAILURE(status)) return std::string(text);
    out.resize(static_cast<size_t>(length));
    return out;
}

int32_t FoldUtf8(const UCaseMap* caseMap, char* dest, int32_t capacity, const char* src, int32_t length,
                 UErrorCode* status) {
    return ucasemap_utf8FoldCase(caseMap, dest, capacity, src, length, status);
}

// Without the cast, the bytes of é would be negative where char is signed and would be trimmed as
// blanks.
bool IsBlank(char c) { return static_cast<unsigned char>(c) <= ' '; }

}  // namespace

std::string AnsiUpperCase(std::string_view text) {
    if (IsAscii(text)) {
        std::string out(text);
        for (char& c : out)
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        return out;
    }
    return MapWithIcu(text, ucasemap_utf8ToUpper);
}

std::string AnsiLowerCase(std::string_view text) {
    if (IsAscii(text)) {
        std::string out(text);
        for (char& c : out)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        return out;
    }
    return MapWithIcu(text, ucasemap_utf8ToLower);
}

std::string FoldCase(std::string_view text) {
    if (IsAscii(text)) return AnsiLowerCase(text);
    return MapWithIcu(text, FoldUtf8);
}

// The bytes compare as unsigned values, so for well-formed UTF-8 this is code point order: "z"
// comes before "é".
int AnsiCompareStr(std::string_view a, std::string_view b) {
    int r = a.compare(b);
    return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

// The ASCII branch folds to lower case just as FoldCase does, so both branches give one order.
// That choice shows with characters between the two alphabets: "_" (95) sorts before "A", which
// counts as "a" (97).
int AnsiCompareText(std::string_view a, std::string_view b) {
    if (IsAscii(a) && IsAscii(b)) {
        size_t n = a.size() < b.size() ? a.size() : b.size();
        for (size_t i = 0; i < n; ++i) {
            unsigned char x = static_cast<unsigned char>(a[i]);
            unsigned char y = static_cast<unsigned char>(b[i]);
            if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x - 'A' + 'a');
            if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y - 'A' + 'a');
            if (x != y) return x < y ? -1 : 1;
        }
        return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
    }
    return AnsiCompareStr(FoldCase(a), FoldCase(b));
}

// Names of fields and tables are ASCII and looked up by the thousand: one
// pass settles two ASCII texts at the first byte that differs after folding,
// without scanning either first. A byte beyond ASCII hands both texts to the
// full comparison, whose folding may change their lengths.
bool SameText(std::string_view a, std::string_view b) {
    const size_t n = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < n; ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]);
        unsigned char y = static_cast<unsigned char>(b[i]);
        if (x >= 0x80 || y >= 0x80) return AnsiCompareText(a, b) == 0;
        if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    if (a.size() == b.size()) return true;
    // The shared length matched and was ASCII. An ASCII remainder settles the texts as different;
    // one with other bytes is left to the full comparison.
    const std::string_view rest = a.size() > n ? a.substr(n) : b.substr(n);
    return !IsAscii(rest) && AnsiCompareText(a, b) == 0;
}

std::string TrimLeft(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && IsBlank(text[i])) ++i;
    return std::string(text.substr(i));
}

std::string TrimRight(std::string_view text) {
    size_t n = text.size();
    while (n > 0 && IsBlank(text[n - 1])) --n;
    return std::string(text.substr(0, n));
}

// TrimRight reads the temporary from TrimLeft, which lives until the whole expression ends, and
// returns its own copy.
std::string Trim(std::string_view text) { return TrimRight(TrimLeft(text)); }

}  // namespace vesora
