// Stand-ins for the few routines of the engine's support library (field types,
// value sizes, identifier classes, quote and path texts, fixed-form numbers)
// that the expression front end calls, until engine/core provides them. The
// names and contracts are those of the support library, so switching means
// deleting this file and its .cpp and including engine/core's headers instead.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vesora {

// Engine data types and subtypes, as every value, field and node carries them.
inline constexpr uint8_t TYPE_STRING = 1;
inline constexpr uint8_t TYPE_DATE = 2;
inline constexpr uint8_t TYPE_BLOB = 3;
inline constexpr uint8_t TYPE_BOOLEAN = 4;
inline constexpr uint8_t TYPE_SMALLINT = 5;
inline constexpr uint8_t TYPE_INTEGER = 6;
inline constexpr uint8_t TYPE_FLOAT = 7;
inline constexpr uint8_t TYPE_BCD = 8;
inline constexpr uint8_t TYPE_BYTES = 9;
inline constexpr uint8_t TYPE_TIME = 10;
inline constexpr uint8_t TYPE_TIMESTAMP = 11;
inline constexpr uint8_t TYPE_WORD = 12;
inline constexpr uint8_t TYPE_VARBYTES = 15;
inline constexpr uint8_t TYPE_LARGEINT = 18;

inline constexpr uint8_t SUBTYPE_MONEY = 21;
inline constexpr uint8_t SUBTYPE_MEMO = 22;
inline constexpr uint8_t SUBTYPE_GRAPHIC = 26;
inline constexpr uint8_t SUBTYPE_AUTOINC = 29;
inline constexpr uint8_t SUBTYPE_FIXED = 31;
inline constexpr uint8_t SUBTYPE_WIDE = 32;
inline constexpr uint8_t SUBTYPE_GUID = 50;

namespace vdben {

// Bytes of the buffer that holds one value of the type: strings, BLOBs and
// bytes 513 (wide strings 256, GUIDs 39), fixed types their width, others 0.
int32_t GetValueBufferSize(uint8_t dataType, uint8_t subType);

}  // namespace vdben

namespace vdblb {

// Character classes of identifiers (bytes; every byte of a multi-byte UTF-8
// character is in the 128..254 range and so counts as a letter).
bool IsIdentStartChar(char c);  // A-Z, a-z, _, 128..254
bool IsIdentChar(char c);       // those and 0-9
bool IsIdentExtraChar(char c);  // ! $ @
bool IsDigitChar(char c);       // 0-9

// The text with each doubled quote collapsed into one, pairs taken from the
// end backward: doubled single quotes for the single quote, doubled double
// quotes for the double quote, both kinds for any other character.
std::string UndoubleQuotes(char quote, std::string_view text);
// The text without carriage returns and line feeds.
std::string RemoveLineBreaks(std::string_view text);
// The file-name part of a path (after the last \, / or :), without the given
// extension when the name ends in it (letter case ignored).
std::string ExtractBaseFileName(std::string_view path, std::string_view extension);
// A float written with a point as decimal separator; raises Exception when the
// whole text is not a finite number.
double ParseAnsiFloat(std::string_view text);

}  // namespace vdblb
}  // namespace vesora
