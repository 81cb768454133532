// Case mapping and case-blind comparison of UTF-8 texts, the way names of
// fields, components and list items are compared. Upper and lower case follow
// the Unicode rules (é and É are one letter in two cases); comparison without
// case compares the case-folded texts byte by byte, so its order is
// deterministic and independent of any locale. Locale-aware ordering of user
// data is the engine's business, not this one's.
#pragma once

#include <string>
#include <string_view>

namespace vesora {

std::string AnsiUpperCase(std::string_view text);
std::string AnsiLowerCase(std::string_view text);
// The case-folded form: equal for two texts that differ only in case.
std::string FoldCase(std::string_view text);

// Byte order: negative, zero or positive.
int AnsiCompareStr(std::string_view a, std::string_view b);
// Order of the case-folded texts.
int AnsiCompareText(std::string_view a, std::string_view b);
bool SameText(std::string_view a, std::string_view b);

// Copies of text without leading, trailing or both kinds of blanks (code 32
// or below).
std::string Trim(std::string_view text);
std::string TrimLeft(std::string_view text);
std::string TrimRight(std::string_view text);

}  // namespace vesora
