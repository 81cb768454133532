// A view's filter: conditions on its columns, joined at the root by "and"
// or "or"; an item is one condition or a group of conditions with its own
// joining word and an optional "not". The criteria are data, never text:
// the filter text a dataset or an SQL where line receives is built from
// them, every field name taken from the view's columns (a condition on a
// column the view does not have is left out) and every value written as a
// literal by a formatter. The same criteria test a record's values in
// memory for views that hold their rows.
//
// Filter texts use the engine's dialect: "=", "<>", "<", "<=", ">", ">=",
// "like" with "%" and "_" (an ESCAPE '\' clause where the user's own text
// holds one of them), "= NULL" and "<> NULL" for blanks, "Upper(...)" on
// both sides of a text comparison without case, "and", "or", "not (...)".
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/db/db_types.h"
#include "platform/db/variant.h"
#include "platform/os/date_time.h"

namespace vesora::grid {

enum class TFilterOperator {
    Equal, NotEqual, Less, LessEqual, Greater, GreaterEqual, Like, NotLike, Between, NotBetween, InList,
    NotInList, Yesterday, Today, Tomorrow, Last7Days, Next7Days, Past, Future, Blank, NonBlank, BeginsWith,
    EndsWith, Contains, NotContains,
};
inline constexpr int kFilterOperatorCount = int(TFilterOperator::NotContains) + 1;

enum class TFilterBoolOperator { And, Or };

// How many values an operator takes: 0 (blank, today, ...), 1, 2 (between)
// or -1 for a list.
int OperatorValueCount(TFilterOperator op);
// The operator's words as the filter box and dialogs show them.
std::string OperatorCaption(TFilterOperator op);

struct TFilterCondition {
    std::string ColumnName;  // the column's name in its view
    TFilterOperator Operator = TFilterOperator::Equal;
    std::vector<Variant> Values;
    // The text shown for the values (the display text of a lookup or image item).
    std::string DisplayValue;
};

struct TFilterItem {
    // A single condition, or a group of conditions (Conditions) joined by Group.
    bool IsGroup = false;
    TFilterCondition Condition;
    TFilterBoolOperator Group = TFilterBoolOperator::Or;
    bool Not = false;
    std::vector<TFilterCondition> Conditions;
};

class TFilterCriteria {
public:
    static constexpr std::size_t kMaxItems = 200;

    TFilterBoolOperator Root = TFilterBoolOperator::And;
    std::vector<TFilterItem> Items;

    bool Empty() const { return Items.empty(); }
    void Clear() { Items.clear(); }
    // Replaces the items that concern only this column by the given one
    // (none: the column's filter is removed).
    void SetColumnFilter(const std::string& columnName, const TFilterItem* item);
    // Items that concern only this column.
    std::vector<const TFilterItem*> ColumnItems(const std::string& columnName) const;
    // Drops every condition on a column for which keep answers false.
    void KeepColumns(const std::function<bool(const std::string& columnName)>& keep);
};

// What building a filter text asks of the view: a column's field name (""
// for a column it does not have) and type, the literal of a value, today.
struct TFilterTextContext {
    std::function<std::string(const std::string& columnName)> FieldName;
    std::function<TFieldType(const std::string& columnName)> FieldType;
    // The literal for a value of a column: quoted text, a number in the
    // engine's form, a quoted date.
    std::function<std::string(const Variant& value, TFieldType type)> Literal;
    bool CaseInsensitive = false;
    TDateTime Today = 0;
};

// The library's own literals: texts in single quotes (a quote doubled),
// numbers with "." whatever the locale, dates 'yyyy-mm-dd', times
// 'hh:mm:ss', date-times 'yyyy-mm-dd hh:mm:ss', booleans True and False.
std::string DefaultFilterLiteral(const Variant& value, TFieldType type);

std::string BuildFilterText(const TFilterCriteria& criteria, const TFilterTextContext& context);

// The words the filter box shows ("Ville est égal à Paris et ...").
std::string FilterCaption(const TFilterCriteria& criteria,
                          const std::function<std::string(const std::string& columnName)>& caption);

// Whether a record passes, given its values by column name.
struct TFilterMatchContext {
    std::function<Variant(const std::string& columnName)> Value;
    bool CaseInsensitive = false;
    // Nulls pass no comparison but "is blank".
    TDateTime Today = 0;
};
bool FilterMatches(const TFilterCriteria& criteria, const TFilterMatchContext& context);

// "like" patterns with "%" and "_" (and "\" escaping either), compared
// without case when asked.
bool LikeMatches(const std::string& text, const std::string& pattern, bool caseInsensitive);

}  // namespace vesora::grid
