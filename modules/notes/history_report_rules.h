// What the history report dialog decides before a report runs: the date
// range proposed and enforced, the filter that narrows the history to that
// range, and the report's titles.
#pragma once

#include <optional>
#include <string>

#include "platform/os/date_time.h"

namespace vesora::Historial {

// The report's date range as entered, against the first and last dates the
// history holds.
struct TReportRange {
    TDateTime First = 0;  // date of the first entry (0 for an empty history)
    TDateTime Last = 0;   // date of the last entry
    TDateTime Start = 0;  // as entered
    TDateTime End = 0;
    // Whether the entered range narrows the report at all.
    bool Applied() const;
};

// A date left in a date edit, kept inside the history's dates. Message is
// the warning to show when the date was replaced, empty when it was kept.
struct TClampedDate {
    TDateTime Date = 0;
    std::string Message;
};
TClampedDate ClampReportDate(TDateTime date, TDateTime first, TDateTime last);

constexpr const char* kEndBeforeStart = "La date de fin doit être postérieure ou égale à la date de début";

// The filter of the history while a ranged report runs: the window's own
// filter and the range, every entry of the end day included. An end on the
// last day the calendar has keeps no upper bound.
std::string RangeFilter(const std::string& oldFilter, TDateTime start, TDateTime end);

struct TReportTitles {
    std::string ReportTitle;  // the page header and the document's name
    std::string Title;        // LblTitulo
};
// The titles of the report of one record (module name and description) or,
// both empty, of the whole history; with the range applied and for the
// summary kind the title tells so.
TReportTitles HistoryReportTitles(const std::string& moduleName, const std::string& description,
                                  const TReportRange& range, bool summary);

}  // namespace vesora::Historial
