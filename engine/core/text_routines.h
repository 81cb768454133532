// Text, path and pattern routines of the engine's support module: comparing
// and casing texts under a table's locale, SQL LIKE and file-mask matching,
// the string routines behind the SQL string functions, engine path and file
// names, the character classes of identifiers, and the reversible buffer
// scrambling of the older table format.
//
// Texts are UTF-8. A locale id is 0 (no locale: byte order, which for UTF-8
// is code point order) or an id of the locale table. Under a locale, texts are
// compared whole by ICU collation that ignores accents (non-spacing marks) and
// respects or ignores case as asked; case is ignored by comparing upper-cased
// copies at primary strength. The order is deterministic for a given ICU
// release, and index files depend on it. Routines that count characters
// (LEFT, RIGHT, positions) count whole UTF-8 characters, never bytes, and
// nothing here splits a character in two.
//
// Key fill values: byte 0x00 ends a text and so sorts below every text; byte
// 0xFF never occurs in UTF-8 and sorts above every character, under every
// locale (it collates as the highest code point, U+FFFF). A text field of a
// key filled with 0xFF bytes after a prefix is thus above every text that
// begins with that prefix.
#pragma once

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vesora {
class TStrings;
}

namespace vesora::vdblb {

inline constexpr uint8_t LowestKeyChar = 0x00;
inline constexpr uint8_t HighestKeyChar = 0xFF;

// --- Locale comparisons and case mapping -------------------------------------

// -1, 0 or 1. Each text ends at its first zero byte or at its end. With a
// non-zero length only the first length characters of each count (whole
// characters: a length never cuts one in two). When case is ignored both texts
// are upper-cased first by UpperCaseByLocale, as the key of a case-insensitive
// index is, so that the comparison and such keys agree. Locale 0 compares
// bytes, where a text's end compares as a zero byte (so a text sorts before
// the longer texts it begins).
int CompareByLocale(uint32_t LocaleId, std::string_view First, std::string_view Second, bool CaseInsensitive,
                    std::size_t Length = 0);
// CompareByLocale without a length, for texts that hold no zero byte (each
// already ends where its first one stood): a caller that measured them
// spares their second reading.
int CompareTextsByLocale(uint32_t LocaleId, std::string_view First, std::string_view Second,
                         bool CaseInsensitive);
// Two characters (code points) under the locale, accents ignored, case
// respected; locale 0 compares code points.
int CompareCharByLocale(uint32_t LocaleId, char32_t First, char32_t Second);
// Whether the locale's collation can join the character to the ones after
// it (a contraction such as Czech "ch" holds it before its last character):
// a text that begins with a prefix ending in it may then order outside the
// prefix's range. Locale 0 joins nothing.
bool JoinsFollowingByLocale(uint32_t LocaleId, char32_t Character);
// Names, extensions and aliases: case-blind and locale-independent.
int CompareNoCase(std::string_view First, std::string_view Second);

// The text upper- or lower-cased under the locale (locale 0: the default
// Unicode case mapping).
std::string UpperCaseByLocale(uint32_t LocaleId, std::string_view Text);
std::string LowerCaseByLocale(uint32_t LocaleId, std::string_view Text);
// The same into Out, whose room is reused (for a caller mapping a text per
// row). Text must not lie in Out.
void UpperCaseByLocale(uint32_t LocaleId, std::string_view Text, std::string& Out);
void LowerCaseByLocale(uint32_t LocaleId, std::string_view Text, std::string& Out);
// The same in place on a zero-terminated text in a buffer of Capacity bytes.
// A mapping that lengthens the text is cut at a character boundary so that it
// and its terminating zero fit the buffer; bytes behind the terminator that the
// old text used are zeroed.
void UpperCaseByLocale(uint32_t LocaleId, char* Text, std::size_t Capacity);
void LowerCaseByLocale(uint32_t LocaleId, char* Text, std::size_t Capacity);
// True when UpperCaseByLocale would give the text back unchanged and the
// characters alone show it, without mapping the text; false when that is not
// known (the text may still map to itself).
bool IsOwnUpperCase(uint32_t LocaleId, std::string_view Text);

// True when both lists are present, equally long and equal item by item
// (case ignored); false when exactly one is missing; true when both are.
bool SameTextLists(uint32_t LocaleId, const TStrings* First, const TStrings* Second);

// --- Patterns ----------------------------------------------------------------

// SQL LIKE: "%" any run of characters (several in a row as one), "_" one
// character; the escape character (the first character of Escape, none when
// it is empty) makes the next pattern character literal. Characters compare
// as CompareCharByLocale does; under a locale a letter with the accents that
// follow it is one character.
bool StrMatchLike(uint32_t LocaleId, std::string_view Text, std::string_view Pattern,
                  std::string_view Escape = {});
// Whether the text upper-cased by the locale (as UpperCaseByLocale makes it)
// matches the pattern, as StrMatchLike says.
bool StrMatchLikeUpper(uint32_t LocaleId, std::string_view Text, std::string_view Pattern,
                       std::string_view Escape = {});
// File-mask matching: star mode ("*") or SQL mode ("%" and "_"); Escape is
// empty or one character; letter case counts only when CaseSensitive.
bool MatchWildcard(std::string_view Text, std::string_view Pattern, bool SqlMode, std::string_view Escape,
                   bool CaseSensitive);

// --- Texts of the SQL string functions -----------------------------------------
// Char is one character (its UTF-8 bytes); an empty Char changes nothing.

void StrTrimChar(std::string& Text, std::string_view Char);
void StrTrimCharLeft(std::string& Text, std::string_view Char);
void StrTrimCharRight(std::string& Text, std::string_view Char);
// At most Count leading characters; the last Count characters (all when the
// text is shorter).
std::string StrLeft(std::string_view Text, std::size_t Count);
std::string StrRight(std::string_view Text, std::size_t Count);
// The text Count times in a row, at least once.
std::string StrRepeat(std::string_view Text, std::size_t Count);
// 1-based character position of Sub in Text; 0 when absent or when Sub is empty.
std::size_t StrPosition(std::string_view Text, std::string_view Sub);
// Non-overlapping occurrences, scanning on after each; 0 for an empty Sub.
std::size_t StrCountOccurrences(std::string_view Text, std::string_view Sub);
// Byte length of StrReplaceAll's result.
std::size_t StrReplacedLength(std::string_view Text, std::string_view Old, std::string_view New);
// Every non-overlapping occurrence of Old replaced by New, left to right. The
// text is returned unchanged when Old is empty or equal to New.
std::string StrReplaceAll(std::string_view Text, std::string_view Old, std::string_view New);

// --- General texts ---------------------------------------------------------------

std::string LeftText(std::string_view Text, std::size_t Count);
std::string RightText(std::string_view Text, std::size_t Count);
// Count characters from the 1-based character Start (a Start of 0 counts as 1).
std::string MidText(std::string_view Text, std::size_t Start, std::size_t Count);
// 1-based character position of the first, or last, occurrence of Sub; 0 when
// absent or when Sub is empty.
std::size_t TextPos(std::string_view Sub, std::string_view Text);
std::size_t LastPos(std::string_view Sub, std::string_view Text);
// The text before the first Separator, leaving the rest after it in Text; the
// whole text, leaving Text empty, when Separator does not occur.
std::string ExtractFirstItem(std::string& Text, std::string_view Separator);
std::string RemoveLineBreaks(std::string_view Text);
// Collapses doubled Quote characters into one, pairs taken from the end
// backward; a Quote other than '"' and '\'' collapses doubled '"' and '\''.
std::string UndoubleQuotes(char Quote, std::string_view Text);
// The members of the set in code order, character 0 left out.
std::string CharSetToString(const std::bitset<256>& Set);
// Dest becomes an exact copy of Source: same items and the same capacity.
template <typename T>
void CopyList(std::vector<T>& Dest, const std::vector<T>& Source) {
    Dest.clear();
    Dest.shrink_to_fit();
    Dest.reserve(Source.capacity());
    Dest.assign(Source.begin(), Source.end());
}

// --- Engine paths and file names ---------------------------------------------------
// The engine writes directories and table names with "\" separators (SQL
// accepts "/" as well, SlashesToBackslashes turns them); the file layer turns
// them into native paths.

std::string GetPathSeparator();
std::string GetAltPathSeparator();
std::string GetDriveSeparator();
std::string GetExtSeparator();
std::string SlashesToBackslashes(std::string_view Name);
// Name without its extension when its last "." follows its last "\" and, with
// an Ext given, the extension equals Ext (case ignored); else Name unchanged.
std::string RemoveFileExt(std::string_view Name, std::string_view Ext);
// The trimmed name with its extension Ext replaced by NewExt, or with NewExt
// appended when its extension is not Ext.
std::string ChangeOrAddFileExt(std::string_view Name, std::string_view Ext, std::string_view NewExt);
// The part after the last "\", "/" or ":", without the extension Ext.
std::string ExtractBaseFileName(std::string_view Path, std::string_view Ext);
std::string AddTrailingBackslash(std::string_view Path);
std::string TrimLastBackslash(std::string_view Path);
std::string TrimFirstBackslash(std::string_view Path);
std::string TrimTrailingBackslashes(std::string_view Path);
std::string TrimLeadingBackslashes(std::string_view Path);
std::string TrimBackslashes(std::string_view Path);
// A database or table name that holds ":" or "\" is a path.
bool ContainsPath(std::string_view Name);
// "Memory" (any case, blanks and surrounding backslashes ignored).
bool IsInMemoryDatabase(std::string_view Name);

// --- Character classes ------------------------------------------------------------
// Bytes 128 to 254 belong to identifiers, so every UTF-8 letter does.

bool IsIdentStartChar(char C);
bool IsDigitChar(char C);
bool IsIdentChar(char C);
bool IsIdentExtraChar(char C);
bool IsDefaultSpaceChar(char C);

// --- Scrambling ---------------------------------------------------------------------

// XORs each byte with a 16-bit counter (HighSeed:LowSeed) whose low byte rises
// and high byte falls after every byte; applying it twice restores the buffer.
// A length whose low 16 bits are 0 leaves the buffer unchanged.
void ScrambleBuffer(void* Buffer, uint32_t Length, uint8_t LowSeed, uint8_t HighSeed);

}  // namespace vesora::vdblb
