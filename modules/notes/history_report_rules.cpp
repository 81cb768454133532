// The history report's range, filter and titles.
#include "modules/notes/history_report_rules.h"

#include "foundation/util_vdb.h"
#include "platform/os/formatting.h"

namespace vesora::Historial {

namespace {

// Decides the history report's dates, filter and titles, comparing dates as whole days through
// Day. ClampReportDate pulls an entered date back inside the history and words the warning,
// RangeFilter turns the range into a condition, and HistoryReportTitles mentions the range only
// when TReportRange::Applied finds that it differs from the history's own.
constexpr const char* kBeforeFirst = "Impossible de sélectionner une date antérieure à %s";
constexpr const char* kAfterLast = "Impossible de sélectionner une date postérieure à %s";

// The cast drops the time of day: 45000.75 becomes 45000.
long long Day(TDateTime value) { return static_cast<long long>(value); }

std::string WithText(std::string format, const std::string& text) {
    const auto at = format.find("%s");
    if (at != std::string::npos) format.replace(at, 2, text);
    return format;
}

std::string Quoted(TDateTime date) { return "'" + UtilVdb::DateToSqlText(date) + "'"; }

}  // namespace

bool TReportRange::Applied() const { return Day(Start) != Day(First) || Day(End) != Day(Last); }

// A replaced date comes back as a bare day; a kept one is returned untouched, time included.
TClampedDate ClampReportDate(TDateTime date, TDateTime first, TDateTime last) {
    if (Day(date) < Day(first)) return {static_cast<TDateTime>(Day(first)), WithText(kBeforeFirst, DateToStr(first))};
    if (Day(date) > Day(last)) return {static_cast<TDateTime>(Day(last)), WithText(kAfterLast, DateToStr(last))};
    return {date, {}};
}

std::string RangeFilter(const std::string& oldFilter, TDateTime start, TDateTime end) {
    // The old filter gets its own parentheses, so an OR inside it cannot escape the range
    // condition.
    std::string filter = oldFilter.empty() ? "(" : "(" + oldFilter + ") AND (";
    filter += "FECHA >= " + Quoted(static_cast<TDateTime>(Day(start)));
    TDateTime next = 0;
    int year = 0, month = 0, day = 0;
    DecodeDate(end, year, month, day);
    // The bound is the day after the end, itself excluded, so an entry at 18:00 on the end day
    // still passes. 31 December 9999 has no next day to write, hence no bound.
    if (!(year == 9999 && month == 12 && day == 31)) {
        next = static_cast<TDateTime>(Day(end) + 1);
        filter += " AND FECHA < " + Quoted(next);
    }
    return filter + ")";
}

TReportTitles HistoryReportTitles(const std::string& moduleName, const std::string& description,
                                  const TReportRange& range, bool summary) {
    TReportTitles titles;
    if (moduleName.empty() && description.empty()) {
        titles.ReportTitle = titles.Title = "Historique complet";
    } else {
        titles.ReportTitle = "Historique de \"" + moduleName + "\"";
        titles.Title = "Historique de \"" + description + "\"";
    }
    if (range.Applied()) titles.Title += " (du " + DateToStr(range.Start) + " au " + DateToStr(range.End) + ")";
    if (summary) titles.Title += " (résumé)";
    return titles;
}

}  // namespace vesora::Historial
