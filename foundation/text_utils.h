// Small text helpers on UTF-8 texts. The accented case mapping knows the
// Spanish letters á é í ñ ó ú and their capitals besides ASCII a..z; every
// other character (à, è, ç ...) keeps its case, as stored texts expect.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vesora::UtilSistema {

std::string UpperCaseAccented(std::string_view text);
std::string LowerCaseAccented(std::string_view text);
// Only the first character mapped; an empty text stays empty.
std::string CapitalizeFirst(std::string_view text);
std::string LowercaseFirst(std::string_view text);

// Clears list and adds the parts between ";" signs, empty ones included; a
// ";" at the very end adds no empty last part.
void SplitSemicolonList(std::string_view text, std::vector<std::string>& list);
// The character after the first "&", ASCII letters in upper case; 0 when there
// is no "&" or it ends the caption.
char32_t GetHotkeyChar(std::string_view caption);
// Each CR, or CR LF pair, becomes one blank; a lone LF stays.
std::string ReplaceLineBreaksWithSpaces(std::string_view text);
// Every oldChar becomes newChar; a newChar of 0 removes them.
std::string ReplaceChar(std::string_view text, char32_t oldChar, char32_t newChar);
int CountChar(std::string_view text, char32_t c);

// ASCII letters only; every other byte stays.
std::string AsciiUpper(std::string_view text);
std::string AsciiLower(std::string_view text);

// The sentence for count things: none, one or several, since French agrees
// its articles, nouns, verbs and participles with the number ("Les 3
// enregistrements ... vont être exportés", "L'enregistrement ... va être
// exporté"). In the chosen sentence "%d" is the count and each "%s" the next
// of values.
std::string CountedText(long long count, std::string_view none, std::string_view one, std::string_view several,
                        const std::vector<std::string>& values);

}  // namespace vesora::UtilSistema
