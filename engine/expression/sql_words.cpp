// Plan words, SQL type texts and small text routines.
#include "engine/expression/sql_words.h"

#include "engine/core/field_types.h"
#include "engine/core/text_routines.h"
#include "engine/core/value_conversion.h"

namespace vesora::vdblb {

namespace {

// The offset counts from first, so SetOperationText(4) gives 4 - 1 = 3, "INTERSECT ALL". An index
// below first or past the last word gives an empty text instead of reading outside the list.
std::string WordOf(int index, std::initializer_list<const char*> words, int first) {
    const int offset = index - first;
    if (offset < 0 || offset >= static_cast<int>(words.size())) return {};
    return *(words.begin() + offset);
}

// Counts UTF-8 characters by skipping continuation bytes (binary 10xxxxxx): "é" is the bytes C3 A9
// and counts once.
std::size_t CharacterCount(std::string_view text) {
    std::size_t count = 0;
    for (const char c : text)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;
    return count;
}

}  // namespace

std::string OptimizationLevelText(int level) {
    return WordOf(level, {"UN-OPTIMIZED", "PARTIALLY-OPTIMIZED", "OPTIMIZED"}, 0);
}

std::string JoinKindText(int kind) { return WordOf(kind, {"CARTESIAN JOIN", "INNER JOIN", "LEFT OUTER JOIN"}, 0); }

std::string SetOperationText(int operation) {
    return WordOf(operation, {"UNION", "UNION ALL", "INTERSECT", "INTERSECT ALL", "EXCEPT", "EXCEPT ALL"}, 1);
}

std::string SqlTypeText(uint8_t dataType, uint8_t subType, int32_t size, uint8_t scale) {
    const int length = static_cast<uint16_t>(size);
    const auto sized = [](const char* word, int n) { return std::string(word) + "(" + std::to_string(n) + ")"; };
    switch (dataType) {
        case TYPE_STRING:
            // A string's size is one more than its length: size 21 gives CHAR(20). BYTES and
            // VARBYTES write the size unchanged.
            if (subType == SUBTYPE_FIXED) return sized("CHAR", length - 1);
            if (subType == SUBTYPE_WIDE) return sized("WIDECHAR", length - 1);
            if (subType == SUBTYPE_GUID) return "GUID";
            return sized("VARCHAR", length - 1);
        case TYPE_DATE:
            return "DATE";
        case TYPE_BLOB:
            if (subType == SUBTYPE_MEMO) return "MEMO";
            if (subType == SUBTYPE_GRAPHIC) return "GRAPHIC";
            return "BLOB";
        case TYPE_BOOLEAN:
            return "BOOLEAN";
        case TYPE_SMALLINT:
            return "SMALLINT";
        case TYPE_INTEGER:
            return subType == SUBTYPE_AUTOINC ? "AUTOINC" : "INTEGER";
        case TYPE_FLOAT:
            return subType == SUBTYPE_MONEY ? "MONEY" : "FLOAT";
        case TYPE_BCD:
            return "DECIMAL(0," + std::to_string(scale) + ")";
        case TYPE_BYTES:
            return sized("BYTES", length);
        case TYPE_TIME:
            return "TIME";
        case TYPE_TIMESTAMP:
            return "TIMESTAMP";
        case TYPE_WORD:
            return "WORD";
        case TYPE_VARBYTES:
            return sized("VARBYTES", length);
        case TYPE_LARGEINT:
            return "LARGEINT";
        default:
            return {};
    }
}

std::bitset<256> StringToCharSet(std::string_view text) {
    std::bitset<256> set;
    // Without the cast, a byte from 0x80 up would be negative where char is signed and become an
    // index far outside the set.
    for (const char c : text) set.set(static_cast<unsigned char>(c));
    return set;
}

void SplitText(std::string_view text, std::string_view separator, TStrings& list) {
    list.Clear();
    if (text.empty()) return;
    // An empty separator is found at start without moving it, so the loop below would never end;
    // the whole text becomes the one piece.
    if (separator.empty()) {
        list.Add(std::string(text));
        return;
    }
    std::size_t start = 0;
    for (;;) {
        const std::size_t found = text.find(separator, start);
        if (found == std::string_view::npos) {
            // "a,,b," cut at "," adds "a", "" and "b"; start is then 5, the text's size, so
            // nothing follows the last separator.
            if (start < text.size()) list.Add(std::string(text.substr(start)));
            return;
        }
        list.Add(std::string(text.substr(start, found - start)));
        start = found + separator.size();
    }
}

std::string PadLeft(std::string_view text, int length, char c) {
    const std::size_t have = CharacterCount(text);
    // The width is in characters, not bytes: "é7" to length 5 gets three copies of c. A longer
    // text is returned uncut. Testing length <= 0 first keeps a negative number from becoming a
    // huge unsigned one.
    if (length <= 0 || have >= static_cast<std::size_t>(length)) return std::string(text);
    return std::string(static_cast<std::size_t>(length) - have, c) + std::string(text);
}

std::string RepeatText(std::string_view text, int count) {
    std::string result;
    // Must come before reserve, where a negative count would turn into an enormous size.
    if (count <= 0) return result;
    result.reserve(text.size() * static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) result += text;
    return result;
}

}  // namespace vesora::vdblb
