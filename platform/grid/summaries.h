// Summaries of a table view: items of a kind (sum, minimum, maximum, count,
// average) over a field, shown in the view's footer under their column, in
// group rows or in group footers. A view that holds its rows computes them
// itself; a view in grid mode computes them over its window and lets its
// after-summary handler put the true values in.
#pragma once

#include <string>
#include <vector>

#include "platform/db/variant.h"

namespace vesora::grid {

// The numbers are those of saved layouts and of the SQL mapping of kinds.
enum class TSummaryKind { None = 0, Sum = 1, Min = 2, Max = 3, Count = 4, Average = 5 };
enum class TSummaryPosition { Footer, GroupRow, GroupFooter };

struct TSummaryItem {
    TSummaryKind Kind = TSummaryKind::None;
    // The field summed; a count item may name any field of its column.
    std::string FieldName;
    // The column under which the item shows (a column name of the view).
    std::string ColumnName;
    TSummaryPosition Position = TSummaryPosition::Footer;
    // The footer value; Null while none is known.
    Variant Value = Variant::Null();
};

// The kind's word as the header menu names it ("Compte").
std::string SummaryKindCaption(TSummaryKind kind);

// The summary of values: Null for an empty set (a count gives 0); with
// nullIgnore a count leaves nulls out; sums and averages always leave them
// out. Values that are not numbers count but do not add.
Variant ComputeSummary(TSummaryKind kind, const std::vector<Variant>& values, bool nullIgnore);

// The value as a footer shows it: a whole number without decimals, another
// number with up to two, a date as a date, a text as it is.
std::string FormatSummaryValue(const Variant& value);

}  // namespace vesora::grid
