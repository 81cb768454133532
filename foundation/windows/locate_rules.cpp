// The locate dialog's query and filter texts.
#include "foundation/windows/locate_rules.h"

#include "engine/core/text_routines.h"

namespace vesora::LocalizarRegistro {

// A column that is not text is cast to characters so that upper() and like can work on it.
std::string ColumnExpression(const TLocateRequest& request) {
    return request.SearchIsText ? request.SearchField : "cast (" + request.SearchField + " as char(15))";
}

// Turns each run of control characters between other text into one space and drops runs at either
// end: "\r\nab\r\ncd\r\n" becomes "ab cd". The unsigned cast keeps bytes from 0x80 up from
// counting as control characters.
std::string SingleLineText(const std::string& typed) {
    std::string text;
    bool pendingSpace = false;
    for (char c : typed) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            pendingSpace = !text.empty();
            continue;
        }
        if (pendingSpace) text += ' ';
        pendingSpace = false;
        text += c;
    }
    return text;
}

std::string LikePatternText(const std::string& typed, bool upperCase) {
    std::string pattern;
    const std::string line = SingleLineText(typed);
    for (char c : upperCase ? vdblb::UpperCaseByLocale(FilterLocale, line) : line) {
        // A quote is doubled to stay inside the SQL literal, and like's wildcards are escaped to
        // match themselves: "50%" finds a percent sign, not any ending.
        if (c == '\'') pattern += '\'';
        if (c == '%' || c == '_' || c == LikeEscape) pattern += LikeEscape;
        pattern += c;
    }
    return pattern;
}

std::string EscapeClause() { return " escape '" + std::string(1, LikeEscape) + "'"; }

std::string ContainsCondition(const std::string& typed) {
    return " like '%" + LikePatternText(typed) + "%'" + EscapeClause();
}

std::vector<std::string> QueryLines(const TLocateRequest& request, const std::string& searchText) {
    std::vector<std::string> lines;
    const bool quoted = request.TableName.find('"') != std::string::npos;
    const std::string table = quoted ? request.TableName : "\"" + request.TableName + "\"";
    // The filter itself is not written into the query; its presence, like that of an extra
    // condition, widens the selection to all columns.
    if (!request.Filter.empty() || !request.ExtraWhere.empty())
        lines.push_back("select * from " + table);
    else
        lines.push_back("select " + request.KeyField + ", " + request.SearchField + " from " + table);
    if (!request.ExtraWhere.empty()) lines.push_back("where (" + request.ExtraWhere + ")");
    if (!searchText.empty()) {
        const std::string condition = " upper(" + ColumnExpression(request) + ")" + ContainsCondition(searchText);
        // The search joins the existing where line, whose parentheses keep an "or" in the extra
        // condition from mixing with this "and".
        if (!request.ExtraWhere.empty())
            lines.back() += " and" + condition;
        else
            lines.push_back("where" + condition);
    }
    lines.push_back("order by " + request.SearchField + " NOCASE");
    return lines;
}

std::string FilterText(const TLocateRequest& request, const std::string& typed) {
    if (typed.empty()) return request.Filter;
    const std::string text = "Upper(" + ColumnExpression(request) + ")" + ContainsCondition(typed);
    // Both parts are parenthesised so that an "or" in the request's filter cannot bypass the typed
    // text.
    return request.Filter.empty() ? text : "(" + text + ") and (" + request.Filter + ")";
}

int TypingDelay(const TLocateRequest& request) {
    return !request.Filter.empty() || !request.ExtraWhere.empty() ? 500 : 200;
}

}  // namespace vesora::LocalizarRegistro
