// The rows some tables of a fresh data directory start with: countries,
// salutations, name suffixes, contact categories, event types and the
// mail-merge wildcards, in French. They are kept in the repository as text
// files (data/rows/<table>.tsv) and built into the program.
//
// The text form: lines starting with "#" and blank lines are ignored; the
// first other line names the columns (fields of the table), each following
// line is one row; columns are separated by tabs. In a value "\n" is a line
// break, "\t" a tab and "\\" a backslash; "\N" alone is NULL. Booleans are
// written "True" or "False", numbers in decimal.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vesora {

struct TEmbeddedText {
    std::string_view Name;
    std::string_view Text;
};

struct TInitialRows {
    std::string Table;
    std::vector<std::string> Columns;
    std::vector<std::vector<std::optional<std::string>>> Rows;
};

namespace InitialRows {

// The text files built into the program, named after their tables.
std::span<const TEmbeddedText> Files();

// Reads the text form; raises vesora::Exception naming the table and line
// for a row whose number of columns differs from the header's, or for an
// escape it does not know.
TInitialRows Parse(std::string_view table, std::string_view text);

// Checks the rows against the table's schema: every column a stored field,
// every value of its type and no text longer than its field. Raises
// vesora::Exception naming the table, row and column of the first fault.
void Check(const TInitialRows& rows);

// The starting rows of every table that has some, parsed and checked.
std::vector<TInitialRows> All();

}  // namespace InitialRows
}  // namespace vesora
