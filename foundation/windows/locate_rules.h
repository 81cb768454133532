// The texts of the locate dialog: the query that lists a table's records and
// the filter that narrows them to those whose search field holds the typed
// text. Typed text stays data: quotes are doubled and "%", "_" and the
// escape character are escaped under an ESCAPE clause, so that what the
// user types is found as it stands and never changes the statement.
#pragma once

#include <string>
#include <vector>

namespace vesora::LocalizarRegistro {

struct TLocateRequest {
    std::string TableName;
    std::string KeyField;
    std::string SearchField;
    std::string ExtraWhere;
    std::string Filter;  // empty when the caller's filter is not used
    bool SearchIsText = true;
};

// The search field as a text: the field itself, or "cast (F as char(15))".
std::string ColumnExpression(const TLocateRequest& request);
// The escape character of every like pattern built from typed text.
inline constexpr char LikeEscape = '\\';
// The locale whose case mapping upper-cases typed text, the one the program's
// tables are made with, so that the text and the engine's Upper agree.
inline constexpr unsigned FilterLocale = 1036;
// Typed or pasted text on one line, as the statement can hold it: line breaks
// and other control characters (a NUL included) at either end go, and each
// run of them inside becomes one space.
std::string SingleLineText(const std::string& typed);
// Typed text (on one line) as the body of a quoted like pattern: upper-cased as the
// engine's Upper does (unless upperCase is false), quotes doubled, "%", "_"
// and the escape character escaped.
std::string LikePatternText(const std::string& typed, bool upperCase = true);
// " escape '\'".
std::string EscapeClause();
// " like '%TEXT%' escape '\'" for the typed text, upper-cased and escaped.
std::string ContainsCondition(const std::string& typed);
// The query's lines, one clause a line; a search text adds its condition.
std::vector<std::string> QueryLines(const TLocateRequest& request, const std::string& searchText = "");
// The query's filter for the typed text (with the caller's filter).
std::string FilterText(const TLocateRequest& request, const std::string& typed);
// The typing pause before the filter is applied: 500 ms with a filter or an
// extra condition, else 200 ms.
int TypingDelay(const TLocateRequest& request);

}  // namespace vesora::LocalizarRegistro
