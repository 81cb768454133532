// Filter criteria: their texts, their captions and their test in memory.
#include "platform/grid/filter_criteria.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "platform/grid/grid_texts.h"
#include "platform/os/text_case.h"
#include "platform/os/utf8_text.h"

namespace vesora::grid {

namespace {

// Turns a tree of filter conditions into three things: a filter expression for the dataset, a
// caption for the user, and a yes or no for a record in memory. Each path walks the criteria from
// root to items to single conditions. BuildFilterText and FilterMatches implement the operators
// separately but share DayRange and EscapeLike, so a change to an operator's meaning has to be
// made in ConditionText and ConditionMatches alike. The operator table supplies value counts and
// captions.
struct TOperatorInfo {
    int Values;
    TGridText Caption;
};

// Indexed by the numeric value of TFilterOperator, so the rows must stay in the order of that
// enum. Values is the number of values an operator takes, with -1 for a list of one or more.
constexpr std::array<TOperatorInfo, kFilterOperatorCount> kOperators = {{
    {1, TGridText::OperatorEqual},      {1, TGridText::OperatorNotEqual},     {1, TGridText::OperatorLess},
    {1, TGridText::OperatorLessEqual},  {1, TGridText::OperatorGreater},      {1, TGridText::OperatorGreaterEqual},
    {1, TGridText::OperatorLike},       {1, TGridText::OperatorNotLike},      {2, TGridText::OperatorBetween},
    {2, TGridText::OperatorNotBetween}, {-1, TGridText::OperatorInList},      {-1, TGridText::OperatorNotInList},
    {0, TGridText::OperatorYesterday},  {0, TGridText::OperatorToday},        {0, TGridText::OperatorTomorrow},
    {0, TGridText::OperatorLast7Days},  {0, TGridText::OperatorNext7Days},    {0, TGridText::OperatorPast},
    {0, TGridText::OperatorFuture},     {0, TGridText::OperatorBlank},        {0, TGridText::OperatorNonBlank},
    {1, TGridText::OperatorBeginsWith}, {1, TGridText::OperatorEndsWith},     {1, TGridText::OperatorContains},
    {1, TGridText::OperatorNotContains},
}};

bool IsTextType(TFieldType type) {
    return type == ftString || type == ftFixedChar || type == ftWideString || type == ftMemo || type == ftFmtMemo;
}

// The day range [from, to) a date operator stands for.
bool DayRange(TFilterOperator op, TDateTime today, TDateTime& from, TDateTime& to) {
    // Dropping the time of day makes the range start at midnight. The end is exclusive, so a time
    // late on the last day still falls inside.
    const TDateTime day = std::floor(today);
    switch (op) {
        case TFilterOperator::Yesterday: from = day - 1, to = day; return true;
        case TFilterOperator::Today: from = day, to = day + 1; return true;
        case TFilterOperator::Tomorrow: from = day + 1, to = day + 2; return true;
        // Today is one of the seven days: for day 100 the range is 94 up to, but without, 101.
        // Next7Days likewise counts today and gives 100 up to 107.
        case TFilterOperator::Last7Days: from = day - 6, to = day + 1; return true;
        case TFilterOperator::Next7Days: from = day, to = day + 7; return true;
        // The other operators leave from and to untouched, and callers must not use them then.
        default: return false;
    }
}

// The user's text inside a like pattern: "%", "_" and "\" escaped.
std::string EscapeLike(const std::string& text, bool& escaped) {
    // The text 50% becomes 50\%. The flag escaped is set but not cleared here, so the caller has
    // to start it as false.
    std::string out;
    for (char c : text) {
        if (c == '%' || c == '_' || c == '\\') {
            out += '\\';
            escaped = true;
        }
        out += c;
    }
    return out;
}

std::string Join(const std::vector<std::string>& parts, const std::string& word) {
    std::string out;
    for (const std::string& part : parts) {
        // Empty parts are skipped together with their joining word, so no stray "and" or "or" is
        // left behind.
        if (part.empty()) continue;
        if (!out.empty()) out += word;
        out += part;
    }
    return out;
}

// Writes one condition as text, or returns an empty string if the column has no field name or
// values are missing. ItemText and BuildFilterText leave such empty results out, so an incomplete
// condition does not restrict the expression.
std::string ConditionText(const TFilterCondition& condition, const TFilterTextContext& context) {
    const std::string field = context.FieldName ? context.FieldName(condition.ColumnName) : "";
    if (field.empty()) return "";
    const TFieldType type = context.FieldType ? context.FieldType(condition.ColumnName) : ftUnknown;
    const bool text = IsTextType(type);
    // Case is ignored by putting Upper around both the field and the literal. Other field types
    // are compared as they are, whatever CaseInsensitive says.
    const bool upper = text && context.CaseInsensitive;
    const std::string subject = upper ? "Upper(" + field + ")" : field;
    auto literal = [&](const Variant& value) {
        const std::string lit = context.Literal ? context.Literal(value, type) : DefaultFilterLiteral(value, type);
        return upper ? "Upper(" + lit + ")" : lit;
    };
    const auto& values = condition.Values;
    const int needed = OperatorValueCount(condition.Operator);
    // Operators with a fixed count need at least that many values and ignore extra ones; list
    // operators need at least one.
    if ((needed > 0 && int(values.size()) < needed) || (needed < 0 && values.empty())) return "";
    auto compare = [&](const char* op, const Variant& value) { return subject + " " + op + " " + literal(value); };
    auto likeText = [&](const std::string& before, const std::string& after) {
        bool escaped = false;
        // Escaping comes before the wildcards are added, so these stay active while the user's own
        // signs are taken literally. Contains with 5% gives the pattern %5\%%.
        const std::string pattern = before + EscapeLike(VarToStr(values[0]), escaped) + after;
        std::string out = subject + " like " + literal(Variant(pattern));
        // The escape clause is added just when a sign was escaped, which is known only after the
        // pattern has been built.
        if (escaped) out += " escape '\\'";
        return out;
    };
    TDateTime from = 0, to = 0;
    switch (condition.Operator) {
        case TFilterOperator::Equal: return compare("=", values[0]);
        case TFilterOperator::NotEqual: return compare("<>", values[0]);
        case TFilterOperator::Less: return compare("<", values[0]);
        case TFilterOperator::LessEqual: return compare("<=", values[0]);
        case TFilterOperator::Greater: return compare(">", values[0]);
        case TFilterOperator::GreaterEqual: return compare(">=", values[0]);
        case TFilterOperator::Like: return compare("like", values[0]);
        case TFilterOperator::NotLike: return "not (" + compare("like", values[0]) + ")";
        case TFilterOperator::Between:
            return "(" + compare(">=", values[0]) + ") and (" + compare("<=", values[1]) + ")";
        case TFilterOperator::NotBetween:
            return "not ((" + compare(">=", values[0]) + ") and (" + compare("<=", values[1]) + "))";
        case TFilterOperator::InList:
        case TFilterOperator::NotInList: {
            std::vector<std::string> parts;
            // The values 1 and 2 on a field Id become (Id = 1) or (Id = 2); NotInList puts "not"
            // around the whole.
            for (const Variant& value : values) parts.push_back("(" + compare("=", value) + ")");
            const std::string any = Join(parts, " or ");
            return condition.Operator == TFilterOperator::InList ? any : "not (" + any + ")";
        }
        // Past ends where today begins, and Future begins where today ends, so neither includes a
        // time of today.
        case TFilterOperator::Past: return field + " < " + literal(Variant::FromDateTime(std::floor(context.Today)));
        case TFilterOperator::Future:
            return field + " >= " + literal(Variant::FromDateTime(std::floor(context.Today) + 1));
        case TFilterOperator::Blank: return field + " = NULL";
        case TFilterOperator::NonBlank: return field + " <> NULL";
        case TFilterOperator::BeginsWith: return likeText("", "%");
        case TFilterOperator::EndsWith: return likeText("%", "");
        case TFilterOperator::Contains: return likeText("%", "%");
        case TFilterOperator::NotContains: return "not (" + likeText("%", "%") + ")";
        default:
            // The relative day operators arrive here; DayRange refuses any other one, which then
            // gives no text.
            if (!DayRange(condition.Operator, context.Today, from, to)) return "";
            return "(" + field + " >= " + literal(Variant::FromDateTime(from)) + ") and (" + field + " < " +
                   literal(Variant::FromDateTime(to)) + ")";
    }
}

std::string ItemText(const TFilterItem& item, const TFilterTextContext& context) {
    if (!item.IsGroup) return ConditionText(item.Condition, context);
    std::vector<std::string> parts;
    for (const TFilterCondition& condition : item.Conditions) {
        const std::string part = ConditionText(condition, context);
        if (!part.empty()) parts.push_back("(" + part + ")");
    }
    std::string joined = Join(parts, item.Group == TFilterBoolOperator::And ? " and " : " or ");
    // A group whose conditions all came out empty is dropped before Not is looked at, as "not ()"
    // would be no valid expression.
    if (joined.empty()) return "";
    return item.Not ? "not (" + joined + ")" : joined;
}

// Tells whether an item belongs wholly to one column. A group that mixes columns belongs to none
// of them, so replacing or clearing one column's filter leaves it in place.
bool ItemConcerns(const TFilterItem& item, const std::string& columnName) {
    if (!item.IsGroup) return SameText(item.Condition.ColumnName, columnName);
    // Needed because all_of is true for an empty range, which would make an empty group belong to
    // each column.
    if (item.Conditions.empty()) return false;
    return std::all_of(item.Conditions.begin(), item.Conditions.end(),
                       [&](const TFilterCondition& c) { return SameText(c.ColumnName, columnName); });
}

// Writes the date with the year first and the time in 24 hours; milliseconds are dropped. If
// neither part is asked for, the time is written.
std::string FormatDate(TDateTime value, bool withDate, bool withTime) {
    int y = 0, m = 0, d = 0, hh = 0, mm = 0, ss = 0, ms = 0;
    DecodeDate(value, y, m, d);
    DecodeTime(value, hh, mm, ss, ms);
    char buffer[40];
    if (withDate && withTime)
        std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d:%02d", y, m, d, hh, mm, ss);
    else if (withDate)
        std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", y, m, d);
    else
        std::snprintf(buffer, sizeof buffer, "%02d:%02d:%02d", hh, mm, ss);
    return buffer;
}

// Compares a value with a condition's value; false when either is null or
// they do not compare.
bool Compare(const Variant& a, const Variant& b, bool caseInsensitive, int& order) {
    if (a.IsClear() || b.IsClear()) return false;
    try {
        // The variable order is set only if the comparison succeeds, so callers must check the
        // result before they read it.
        order = VarCompareValue(a, b, caseInsensitive);
        return true;
    } catch (...) {
        return false;
    }
}

bool ConditionMatches(const TFilterCondition& condition, const TFilterMatchContext& context) {
    const Variant value = context.Value ? context.Value(condition.ColumnName) : Variant();
    const auto& values = condition.Values;
    const bool ci = context.CaseInsensitive;
    int order = 0;
    // Fills the shared variable order as a side effect. Each use below therefore calls cmp first
    // and reads order after the &&; swapping the two would read the result of an earlier
    // comparison.
    auto cmp = [&](std::size_t i) { return i < values.size() && Compare(value, values[i], ci, order); };
    auto like = [&](const std::string& pattern) {
        return !value.IsClear() && LikeMatches(VarToStr(value), pattern, ci);
    };
    auto escaped = [&] {
        bool any = false;
        return values.empty() ? std::string() : EscapeLike(VarToStr(values[0]), any);
    };
    TDateTime from = 0, to = 0;
    switch (condition.Operator) {
        case TFilterOperator::Equal: return cmp(0) && order == 0;
        // A cleared value fails here too, since cmp is false for it: null is neither equal nor
        // unequal to a value.
        case TFilterOperator::NotEqual: return cmp(0) && order != 0;
        case TFilterOperator::Less: return cmp(0) && order < 0;
        case TFilterOperator::LessEqual: return cmp(0) && order <= 0;
        case TFilterOperator::Greater: return cmp(0) && order > 0;
        case TFilterOperator::GreaterEqual: return cmp(0) && order >= 0;
        case TFilterOperator::Like: return !values.empty() && like(VarToStr(values[0]));
        // The null test is spelled out because like returns false for a cleared value, and the
        // negation would turn that into a match.
        case TFilterOperator::NotLike: return !values.empty() && !value.IsClear() && !like(VarToStr(values[0]));
        case TFilterOperator::Between:
        case TFilterOperator::NotBetween: {
            // The lower result is stored before the second comparison overwrites order. Between 10
            // and 20, the value 25 gives low true and high false, so NotBetween matches.
            const bool low = cmp(0) && order >= 0;
            const bool high = cmp(1) && order <= 0;
            // Without this line a cleared value, failing both bounds, would match NotBetween.
            if (value.IsClear()) return false;
            return (low && high) == (condition.Operator == TFilterOperator::Between);
        }
        case TFilterOperator::InList:
        case TFilterOperator::NotInList: {
            if (value.IsClear()) return false;
            bool any = false;
            // Stops at the first equal value, so later list entries are not compared.
            for (std::size_t i = 0; i < values.size() && !any; ++i) any = cmp(i) && order == 0;
            return any == (condition.Operator == TFilterOperator::InList);
        }
        // An empty string counts as blank as well as a cleared value, and NonBlank is the exact
        // opposite.
        case TFilterOperator::Blank: return value.IsClear() || (value.VarType() == TVarType::varString && value.AsString().empty());
        case TFilterOperator::NonBlank: return !(value.IsClear() || (value.VarType() == TVarType::varString && value.AsString().empty()));
        // The user's text is escaped before the wildcard is added, so a "%" or "_" typed by the
        // user matches just itself.
        case TFilterOperator::BeginsWith: return like(escaped() + "%");
        case TFilterOperator::EndsWith: return like("%" + escaped());
        case TFilterOperator::Contains: return like("%" + escaped() + "%");
        case TFilterOperator::NotContains: return !value.IsClear() && !like("%" + escaped() + "%");
        case TFilterOperator::Past:
            return !value.IsClear() && value.AsDateTime() < std::floor(context.Today);
        case TFilterOperator::Future:
            return !value.IsClear() && value.AsDateTime() >= std::floor(context.Today) + 1;
        default:
            // The null test comes first, so AsDateTime below is not called on a cleared value.
            if (value.IsClear() || !DayRange(condition.Operator, context.Today, from, to)) return false;
            return value.AsDateTime() >= from && value.AsDateTime() < to;
    }
}

bool ItemMatches(const TFilterItem& item, const TFilterMatchContext& context) {
    if (!item.IsGroup) return ConditionMatches(item.Condition, context);
    // An empty group lets each record through, and Not does not turn this round.
    if (item.Conditions.empty()) return true;
    // Starts from the value that changes nothing: true for And, false for Or. Not is applied to
    // the finished result of the group, not to its single conditions.
    bool result = item.Group == TFilterBoolOperator::And;
    for (const TFilterCondition& condition : item.Conditions) {
        const bool match = ConditionMatches(condition, context);
        result = item.Group == TFilterBoolOperator::And ? result && match : result || match;
    }
    return item.Not ? !result : result;
}

}  // namespace

int OperatorValueCount(TFilterOperator op) { return kOperators.at(std::size_t(op)).Values; }

std::string OperatorCaption(TFilterOperator op) { return GridText(kOperators.at(std::size_t(op)).Caption); }

// Replaces all items that belong wholly to the column, or just removes them if item is null. The
// item passed in must not point into Items, for example from ColumnItems, since the erasing moves
// or destroys elements before the copy is made.
void TFilterCriteria::SetColumnFilter(const std::string& columnName, const TFilterItem* item) {
    std::erase_if(Items, [&](const TFilterItem& existing) { return ItemConcerns(existing, columnName); });
    // The limit is checked after the removal, so replacing a filter works in a full list. If
    // kMaxItems items are still left, the new one is not added.
    if (item != nullptr && Items.size() < kMaxItems) Items.push_back(*item);
}

// The pointers lead into Items and become invalid once items are added or removed.
std::vector<const TFilterItem*> TFilterCriteria::ColumnItems(const std::string& columnName) const {
    std::vector<const TFilterItem*> items;
    for (const TFilterItem& item : Items)
        if (ItemConcerns(item, columnName)) items.push_back(&item);
    return items;
}

// Goes in two steps: first conditions on unwanted columns leave their groups, then single items on
// such columns and groups left empty are removed. The order matters, as the second step relies on
// the groups already being thinned out.
void TFilterCriteria::KeepColumns(const std::function<bool(const std::string& columnName)>& keep) {
    for (TFilterItem& item : Items)
        if (item.IsGroup)
            std::erase_if(item.Conditions, [&](const TFilterCondition& c) { return !keep(c.ColumnName); });
    std::erase_if(Items, [&](const TFilterItem& item) {
        return item.IsGroup ? item.Conditions.empty() : !keep(item.Condition.ColumnName);
    });
}

// Writes a value the way it stands in a filter expression; ConditionText falls back on it when the
// context brings no Literal function of its own.
std::string DefaultFilterLiteral(const Variant& value, TFieldType type) {
    if (value.IsClear()) return "NULL";
    switch (value.VarType()) {
        case TVarType::varBoolean: return value.AsBoolean() ? "True" : "False";
        case TVarType::varSmallint:
        case TVarType::varWord:
        case TVarType::varInteger:
        case TVarType::varInt64: return std::to_string(value.AsInt64());
        case TVarType::varDouble:
        case TVarType::varCurrency: {
            char buffer[64];
            // The shortest digits that read back as the same number, with a point as decimal sign
            // in any locale: 0.1 stays 0.1.
            const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value.AsDouble());
            return error == std::errc() ? std::string(buffer, end) : "0";
        }
        case TVarType::varDate: {
            const TDateTime at = value.AsDateTime();
            // The whole part of a TDateTime is the day and the fraction is the time, so a fraction
            // means the value has a time of day.
            const bool hasTime = at != std::floor(at);
            // The value 0.5 has day 0 and a time, so it is written as '12:00:00' without a date.
            // Fields of type ftTime get this form for any value.
            if (type == ftTime || (std::floor(at) == 0 && hasTime)) return "'" + FormatDate(at, false, true) + "'";
            // A field with date and time gets both parts even at midnight; a plain date field gets
            // the time only if the value has one.
            if (type == ftDateTime || type == ftTimeStamp || hasTime) return "'" + FormatDate(at, true, true) + "'";
            return "'" + FormatDate(at, true, false) + "'";
        }
        default: break;
    }
    std::string quoted = "'";
    for (char c : VarToStr(value)) {
        // A quote inside the text is doubled so that it does not end the literal: O'Neil becomes
        // 'O''Neil'.
        if (c == '\'') quoted += '\'';
        quoted += c;
    }
    return quoted + "'";
}

std::string BuildFilterText(const TFilterCriteria& criteria, const TFilterTextContext& context) {
    std::vector<std::string> parts;
    for (const TFilterItem& item : criteria.Items) {
        const std::string part = ItemText(item, context);
        // Each item is wrapped, so mixed "and" and "or" inside it cannot join up with the root
        // operator.
        if (!part.empty()) parts.push_back("(" + part + ")");
    }
    if (parts.size() == 1) {
        // One item needs no enclosing parentheses of its own.
        const std::string& only = parts.front();
        // Removes exactly the pair added in the loop above: (A = 1) becomes A = 1, and parentheses
        // that belong to the item itself stay.
        return only.substr(1, only.size() - 2);
    }
    return Join(parts, criteria.Root == TFilterBoolOperator::And ? " and " : " or ");
}

std::string FilterCaption(const TFilterCriteria& criteria,
                          const std::function<std::string(const std::string& columnName)>& caption) {
    auto conditionCaption = [&](const TFilterCondition& condition) {
        std::string text = caption(condition.ColumnName) + " " + OperatorCaption(condition.Operator);
        // Operators without values, such as Today, end with their caption. Otherwise DisplayValue
        // goes before the raw values, which are listed with commas.
        if (OperatorValueCount(condition.Operator) != 0) {
            if (!condition.DisplayValue.empty()) {
                text += " " + condition.DisplayValue;
            } else {
                std::vector<std::string> shown;
                for (const Variant& value : condition.Values) shown.push_back(VarToStr(value));
                text += " " + Join(shown, ", ");
            }
        }
        return text;
    };
    auto word = [](TFilterBoolOperator op) {
        return " " + GridText(op == TFilterBoolOperator::And ? TGridText::FilterAnd : TGridText::FilterOr) + " ";
    };
    std::vector<std::string> parts;
    for (const TFilterItem& item : criteria.Items) {
        if (!item.IsGroup) {
            parts.push_back(conditionCaption(item.Condition));
            continue;
        }
        std::vector<std::string> inner;
        for (const TFilterCondition& condition : item.Conditions) inner.push_back(conditionCaption(condition));
        // A group keeps its parentheses even with one condition, so the word for Not clearly
        // covers the whole group.
        std::string group = "(" + Join(inner, word(item.Group)) + ")";
        if (item.Not) group = GridText(TGridText::FilterNot) + " " + group;
        parts.push_back(group);
    }
    return Join(parts, word(criteria.Root));
}

bool FilterMatches(const TFilterCriteria& criteria, const TFilterMatchContext& context) {
    // Without items there is no restriction. This needs its own line, because an Or root would
    // otherwise end the loop with false.
    if (criteria.Items.empty()) return true;
    const bool all = criteria.Root == TFilterBoolOperator::And;
    for (const TFilterItem& item : criteria.Items) {
        const bool match = ItemMatches(item, context);
        // And is decided by the first item that fails, Or by the first that matches; the remaining
        // items are not tested.
        if (all && !match) return false;
        if (!all && match) return true;
    }
    // Reaching the end means no item failed under And, hence true, or none matched under Or, hence
    // false.
    return all;
}

// Matches the whole text against the pattern, not a part of it: "bc" does not match "abc", while
// "%bc" does.
bool LikeMatches(const std::string& text, const std::string& pattern, bool caseInsensitive) {
    // Text and pattern are folded before they are split, so folding that changes the length of a
    // character does no harm.
    const std::string subject = caseInsensitive ? FoldCase(text) : text;
    const std::string like = caseInsensitive ? FoldCase(pattern) : pattern;
    // Pattern elements: literal characters (by UTF-8 character), "_" and "%".
    struct TElement {
        enum { Literal, One, Any } Kind;
        std::string Text;
    };
    std::vector<TElement> elements;
    for (std::size_t i = 0; i < like.size();) {
        // A backslash makes the next character literal, wildcards included. One at the very end of
        // the pattern has nothing to escape and falls through to stand for itself.
        if (like[i] == '\\' && i + 1 < like.size()) {
            // The step takes a whole UTF-8 character. These loops rely on a length of at least 1,
            // as a length of 0 would keep them from moving on.
            const std::size_t n = Utf8CharLength(like, i + 1);
            elements.push_back({TElement::Literal, like.substr(i + 1, n)});
            i += 1 + n;
        } else if (like[i] == '%') {
            elements.push_back({TElement::Any, {}});
            ++i;
        } else if (like[i] == '_') {
            elements.push_back({TElement::One, {}});
            ++i;
        } else {
            const std::size_t n = Utf8CharLength(like, i);
            elements.push_back({TElement::Literal, like.substr(i, n)});
            i += n;
        }
    }
    // Characters of the subject.
    std::vector<std::string> chars;
    // Splitting the text by characters lets "_" stand for one whole character, even if that takes
    // several bytes.
    for (std::size_t i = 0; i < subject.size();) {
        const std::size_t n = Utf8CharLength(subject, i);
        chars.push_back(subject.substr(i, n));
        i += n;
    }
    // Classic wildcard matching with one backtrack point for "%".
    std::size_t s = 0, p = 0, star = std::string::npos, mark = 0;
    while (s < chars.size()) {
        if (p < elements.size() &&
            (elements[p].Kind == TElement::One || (elements[p].Kind == TElement::Literal && elements[p].Text == chars[s]))) {
            ++s;
            ++p;
        } else if (p < elements.size() && elements[p].Kind == TElement::Any) {
            // The "%" first takes no characters at all. A later "%" replaces the earlier one as
            // the place to return to, which is enough, because the earliest match of the part
            // between them leaves the most text for the rest.
            star = p++;
            mark = s;
        } else if (star != std::string::npos) {
            // On a mismatch the last "%" takes one character more and matching resumes behind it.
            // For "abcbd" and "%bd", the "b" at index 1 fails at "c", mark moves on, and the "b"
            // at index 3 leads to a match.
            p = star + 1;
            s = ++mark;
        } else {
            return false;
        }
    }
    while (p < elements.size() && elements[p].Kind == TElement::Any) ++p;
    // The text is used up here. Trailing "%" elements may stand for nothing, but any other element
    // left over still needs a character, so there is no match.
    return p == elements.size();
}

}  // namespace vesora::grid
