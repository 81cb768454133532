// Planner item source: the period filter, the expansion of a row through the
// recurrence handler's seek, and the write-back of a drag.
#include "controls/planner/planner_source.h"

#include <algorithm>
#include <cstdio>

#include "foundation/util_vdb.h"
#include "foundation/recurrence/recurrency_handler.h"
#include "platform/db/field.h"
#include "platform/os/object.h"

namespace vesora::planner {

using recurrence::FromMs;
using recurrence::ToMs;

// Both "between" tests include their ends, so a row starting exactly at the period's end passes
// here and is dropped later by the half-open test in RowOccurrences.
std::string PeriodFilter(const TSourceFields& fields, TDateTime from, TDateTime to) {
    const std::string a = "'" + UtilVdb::DateToSqlText(from) + "'";
    const std::string b = "'" + UtilVdb::DateToSqlText(to) + "'";
    const std::string& minTime = fields.MinTime;
    const std::string& maxTime = fields.MaxTime;
    // The third test catches a series that spans the whole period: with a period from the 10th to
    // the 17th, a series from the 1st to the 30th has neither date inside it.
    return "(" + minTime + " between " + a + " and " + b + ") or (" + maxTime + " between " + a + " and " + b +
           ") or ((" + minTime + " < " + a + ") and (" + maxTime + " > " + b + "))";
}

// The period text has "or" at its top level. Without the parentheses "and" would bind to its first
// part alone and the old filter would not restrict the rest.
std::string CombinedFilter(const std::string& existing, const std::string& period) {
    if (existing.empty()) return period;
    return "(" + existing + ") and (" + period + ")";
}

std::vector<std::pair<TMs, TMs>> RowOccurrences(TMs start, TMs end, const std::string& rule, TMs origin, TMs from,
                                                TMs to) {
    std::vector<std::pair<TMs, TMs>> occurrences;
    // An item touches the period when it starts in it, or starts before it
    // and ends after its start.
    auto touches = [&](TMs a, TMs b) { return a < to && (a >= from || b > from); };
    if (touches(start, end)) occurrences.emplace_back(start, end);
    // The rule adds only occurrences later than start, so none can fall before the period's end
    // here.
    if (rule.empty() || start >= to) return occurrences;
    const TMs duration = std::max<TMs>(0, end - start);
    // A conversion error ends the expansion but keeps what was already collected; other exceptions
    // reach the caller.
    try {
        TRecurrencyHandler handler;
        handler.Recurrency = rule;
        handler.StartTime = FromMs(origin);
        handler.EndTime = FromMs(origin + duration);
        handler.Generate();
        // Nothing at or before the current occurrence, and nothing that ends
        // before the period.
        handler.SeekAfter(FromMs(std::max(start, from - duration - 1)));
        TDateTime a = 0, b = 0;
        // The seek point reaches back by the duration, so an occurrence running into the period is
        // found: with two hours, one starting at 23:00 the evening before still ends at 01:00
        // inside it.
        while (handler.NextDate(a, b)) {
            const TMs s = ToMs(a), e = ToMs(b);
            // Relies on the handler giving rising starts; it also ends a rule that has no end of
            // its own.
            if (s >= to) break;
            if (s > start && touches(s, e)) occurrences.emplace_back(s, e);
        }
    } catch (const EConvertError&) {
    }
    return occurrences;
}

std::vector<TPlannerItem> TPlannerSource::Read() {
    std::vector<TPlannerItem> items;
    if (DataSet == nullptr || !DataSet->Active()) return items;
    if (OnSetFilter) OnSetFilter(*this);
    try {
        DataSet->First();
        while (!DataSet->Eof()) {
            AddRowItems(items);
            DataSet->Next();
        }
    } catch (...) {
        if (OnResetFilter) OnResetFilter(*this);
        throw;
    }
    // Outside the try block, so an error thrown by this handler does not run it a second time.
    if (OnResetFilter) OnResetFilter(*this);
    return items;
}

std::vector<TPlannerItem> TPlannerSource::ReadCurrentRow() {
    std::vector<TPlannerItem> items;
    if (DataSet != nullptr && DataSet->Active() && !DataSet->IsEmpty()) AddRowItems(items);
    return items;
}

void TPlannerSource::AddRowItems(std::vector<TPlannerItem>& items) {
    TDataSet& data = *DataSet;
    const TField* startField = data.FieldByName(Fields.StartTime);
    const TField* endField = data.FieldByName(Fields.EndTime);
    if (startField->IsNull()) return;
    TMs start, end;
    // A date that cannot be converted drops this row alone, and the walk goes on.
    try {
        start = ToMs(startField->AsDateTime());
        end = endField->IsNull() ? start : ToMs(endField->AsDateTime());
    } catch (const EConvertError&) {
        return;
    }
    std::string rule;
    TMs origin = start;
    if (const TField* field = Fields.Recurrency.empty() ? nullptr : data.FindField(Fields.Recurrency))
        rule = field->IsNull() ? "" : field->AsString();
    if (const TField* field = Fields.MinTime.empty() ? nullptr : data.FindField(Fields.MinTime)) {
        try {
            // A null or zero date counts as no origin, and the series is then counted from the
            // current start.
            if (!field->IsNull() && field->AsDateTime() != 0) origin = ToMs(field->AsDateTime());
        } catch (const EConvertError&) {
        }
    }
    // An origin after the current occurrence cannot be the series' first.
    origin = std::min(origin, start);

    const std::vector<std::pair<TMs, TMs>> spans = RowOccurrences(start, end, rule, origin, FFrom, FTo);
    if (spans.empty()) return;
    TPlannerItem model;
    model.Key = data.FieldByName(Fields.Key)->AsInteger();
    if (!Fields.Subject.empty()) model.Caption = data.FieldByName(Fields.Subject)->AsString();
    if (const TField* notes = Fields.Notes.empty() ? nullptr : data.FindField(Fields.Notes))
        model.Notes = notes->IsNull() ? "" : notes->AsString();
    for (const auto& [a, b] : spans) {
        TPlannerItem item = model;
        item.Start = a;
        item.End = b;
        // Later occurrences start strictly after start, so at most one item of a row is current,
        // and none when the stored span lies outside the period.
        item.Current = a == start;
        if (OnFieldsToItem) OnFieldsToItem(*this, item);
        items.push_back(std::move(item));
    }
}

bool TPlannerSource::WriteBack(const TPlannerItem& item, TMs start, TMs end) {
    if (ReadOnly || !item.Current || DataSet == nullptr || !DataSet->Active()) return false;
    TDataSet& data = *DataSet;
    // Locate moves the dataset, so it is skipped when the dataset already stands on the item's
    // row.
    if (data.FieldByName(Fields.Key)->AsInteger() != item.Key &&
        !data.Locate(Fields.Key, Variant(item.Key), {}))
        return false;
    data.Edit();
    try {
        data.FieldByName(Fields.StartTime)->SetAsDateTime(FromMs(start));
        data.FieldByName(Fields.EndTime)->SetAsDateTime(FromMs(end));
        data.Post();
    } catch (...) {
        // Post may fail with the row still in edit state; cancelling drops the half-made change
        // before the error goes on.
        if (data.State() == dsEdit) data.Cancel();
        throw;
    }
    return true;
}

}  // namespace vesora::planner
