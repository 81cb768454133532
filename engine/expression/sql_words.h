// The fixed words the SQL layer writes into query plans and rebuilt SQL text,
// and a few small text routines of the statement parser, the table definition
// code and the plan writer.
#pragma once

#include <bitset>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/os/string_list.h"

namespace vesora::vdblb {

// "UN-OPTIMIZED", "PARTIALLY-OPTIMIZED", "OPTIMIZED" for 0, 1, 2; else empty.
std::string OptimizationLevelText(int level);
// "CARTESIAN JOIN", "INNER JOIN", "LEFT OUTER JOIN" for 0, 1, 2; else empty.
std::string JoinKindText(int kind);
// "UNION", "UNION ALL", "INTERSECT", "INTERSECT ALL", "EXCEPT", "EXCEPT ALL"
// for 1 to 6; else empty.
std::string SetOperationText(int operation);
// The SQL form of a data type, which the data type syntax reads back: sized
// strings give their length (Size - 1), bytes their size, DECIMAL its scale
// with a precision of 0. Size is taken as a 16-bit unsigned number. Empty for
// no type or an unknown one.
std::string SqlTypeText(uint8_t dataType, uint8_t subType, int32_t size, uint8_t scale);

// The set of the bytes of text.
std::bitset<256> StringToCharSet(std::string_view text);
// Clears list and adds the pieces of text cut at each separator: empty pieces
// between separators count, a separator at the very end adds no last piece,
// an empty text adds nothing.
void SplitText(std::string_view text, std::string_view separator, TStrings& list);
// Text preceded by as many copies of c as it needs to be length characters long.
std::string PadLeft(std::string_view text, int length, char c);
// Text written count times in a row; empty for 0 or less.
std::string RepeatText(std::string_view text, int count);

}  // namespace vesora::vdblb
