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
// " like '%TEXT%' escape '\'" for the typed text, upper-cased (accented
// letters too) and escaped.
std::string ContainsCondition(const std::string& typed);
// The query's lines, one clause a line; a search text adds its condition.
std::vector<std::string> QueryLines(const TLocateRequest& request, const std::string& searchText = "");
// The query's filter for the typed text (with the caller's filter).
std::string FilterText(const TLocateRequest& request, const std::string& typed);
// The typing pause before the filter is applied: 500 ms with a filter or an
// extra condition, else 200 ms.
int TypingDelay(const TLocateRequest& request);

}  // namespace vesora::LocalizarRegistro
