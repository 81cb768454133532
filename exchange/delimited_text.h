// Delimited text as the exchange reads it: one record per line, values
// joined by a one-character separator, text optionally enclosed in a
// delimiter. A delimited value ends at a single delimiter followed by the
// separator or the line's end, and a doubled delimiter inside it reads as
// one, so that what the export writes comes back unchanged; files whose
// values never hold the delimiter read as they always did. Files are UTF-8;
// one that is not valid UTF-8 is taken as Windows-1252 (files written by
// the earlier platform).
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace vesora::Exchange {

// The most values taken from one line; the rest of a longer line is ignored.
inline constexpr std::size_t kMaxLineValues = 200;

// The line's values (delimiter '\0': none). A line ending with a separator
// gives no empty value after it.
std::vector<std::string> SplitImportLine(const std::string& line, char separator, char delimiter);

// The file's text as UTF-8: decoded from UTF-16 when it starts with a UTF-16
// byte-order mark or its first line reads as UTF-16 (a NUL beside every
// character; *utf16 is then set), as it is when valid UTF-8 (a byte-order
// mark dropped), else decoded from Windows-1252.
std::string DecodeImportText(const std::string& bytes, bool* utf16 = nullptr);

// The lines of a text: a line ends at CR LF, CR or LF.
std::vector<std::string> SplitLines(const std::string& text);

// The records of a text: lines, except that a line break inside a delimited
// value belongs to the value (other programs write values with line breaks
// so). A value opened by the delimiter spans line breaks only when a closing
// delimiter (one followed by the separator, a line break or the end) comes
// later in the text; otherwise the record ends at the line break, as a line.
std::vector<std::string> SplitRecords(const std::string& text, char separator, char delimiter);

// The French refusal of a separator and delimiter pair, or nothing when
// they can be used: the separator must be one ASCII character other than
// the delimiter, the delimiter none or one ASCII character.
std::optional<std::string> CheckSeparators(const std::string& separator, const std::string& delimiter);

}  // namespace vesora::Exchange
