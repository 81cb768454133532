// A planner's item source over a dataset: the rows whose series reaches the
// shown period become items, a periodic row once per occurrence.
//
// A row's items are its current occurrence, from its start field to its end
// field as stored, and then the occurrences of its rule after that one,
// counted from the series' origin (the minimum-time field, or the start
// when it is empty) with the row's duration, so that the planner shows the
// moments the alarm will fire and the tasks its series will create. Only
// the shown period is expanded: the expansion seeks to the period's start
// instead of walking the series from its origin.
//
// Reading runs OnSetFilter before the walk (the owner restricts the rows,
// see PeriodFilter) and OnResetFilter after it, also after an error; the
// walk itself leaves the dataset's position where the filter handlers put
// it. OnFieldsToItem gives each item its look while the dataset stands on
// the item's row.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "controls/planner/planner_item.h"
#include "platform/db/dataset.h"

namespace vesora::planner {

struct TSourceFields {
    std::string StartTime = "FechaIniActual";
    std::string EndTime = "FechaFinActual";
    std::string Key = "IdRegistro";
    // Empty: the caption is left to OnFieldsToItem.
    std::string Subject;
    std::string Notes = "Notas";
    std::string Recurrency = "mRecurrencia";
    std::string MinTime = "MinTime";
    std::string MaxTime = "MaxTime";
};

// The condition that reads the rows whose series starts in [from, to], ends
// in it, or starts before it and ends after it; dates as the engine's SQL
// date text in single quotes.
std::string PeriodFilter(const TSourceFields& fields, TDateTime from, TDateTime to);
// The period condition joined to a filter text already set: "(old) and (new)".
std::string CombinedFilter(const std::string& existing, const std::string& period);

// The occurrences of a row that touch [from, to): the current one, then the
// rule's after it. A rule that cannot be read, or dates outside the years 1
// to 9999, leave the current occurrence alone.
std::vector<std::pair<TMs, TMs>> RowOccurrences(TMs start, TMs end, const std::string& rule, TMs origin, TMs from,
                                                TMs to);

class TPlannerSource {
public:
    TSourceFields Fields;
    // Borrowed; none reads nothing.
    TDataSet* DataSet = nullptr;
    bool ReadOnly = false;

    std::function<void(TPlannerSource&)> OnSetFilter;
    std::function<void(TPlannerSource&)> OnResetFilter;
    std::function<void(TPlannerSource&, TPlannerItem&)> OnFieldsToItem;

    void SetPeriod(TMs from, TMs to) {
        FFrom = from;
        FTo = to;
    }
    TMs From() const { return FFrom; }
    TMs To() const { return FTo; }

    // The items of the period, read from the dataset. Engine errors reach
    // the caller after OnResetFilter.
    std::vector<TPlannerItem> Read();
    // The item of the current row alone (its occurrences in the period).
    std::vector<TPlannerItem> ReadCurrentRow();

    // Writes a new span of a current occurrence into its row: the row with
    // the item's key is located, edited and posted. False (nothing written)
    // when the source is read-only, the item is a later occurrence, or the
    // row is gone; engine errors cancel the edit and reach the caller.
    bool WriteBack(const TPlannerItem& item, TMs start, TMs end);

private:
    void AddRowItems(std::vector<TPlannerItem>& items);

    TMs FFrom = 0;
    TMs FTo = 0;
};

}  // namespace vesora::planner
