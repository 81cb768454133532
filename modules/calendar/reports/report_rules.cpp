// The choosers' dates, range filter and titles.
#include "modules/calendar/reports/report_rules.h"

#include "foundation/util_vdb.h"
#include "platform/db/dataset.h"
#include "platform/db/field.h"
#include "platform/os/formatting.h"
#include "platform/os/text_case.h"

namespace vesora::InformesCalendario {

namespace {

constexpr const char* kBeforeFirst = "Impossible de sélectionner une date antérieure à %s";
constexpr const char* kAfterLast = "Impossible de sélectionner une date postérieure à %s";

// The whole day without its time: 45000.75 gives 45000. Comparisons made through it treat two
// moments of one day as equal.
long long Day(TDateTime value) { return static_cast<long long>(value); }

// Replaces the first %s; a format without one comes back unchanged.
std::string WithText(std::string format, const std::string& text) {
    const auto at = format.find("%s");
    if (at != std::string::npos) format.replace(at, 2, text);
    return format;
}

std::string Quoted(long long day) { return "'" + UtilVdb::DateToSqlText(static_cast<TDateTime>(day)) + "'"; }

bool DateOf(TDataSet& list, const std::string& field, TDateTime& value) {
    TField* date = list.FindField(field);
    if (date == nullptr || date->IsNull()) return false;
    value = date->AsDateTime();
    return true;
}

}  // namespace

// Reads just the two end rows, so the list must already be sorted by the field. If either of them
// has no date the result is not valid, even when rows between them have one. The list is left on
// its last row.
TAvailableDates FirstAndLastDates(TDataSet& list, const std::string& field) {
    TAvailableDates dates;
    if (!list.Active() || list.IsEmpty()) return dates;
    list.First();
    const bool first = DateOf(list, field, dates.First);
    list.Last();
    const bool last = DateOf(list, field, dates.Last);
    dates.Valid = first && last;
    return dates;
}

TAvailableDates EarliestAndLatestDates(TDataSet& list, const std::string& field) {
    TAvailableDates dates;
    if (!list.Active()) return dates;
    for (list.First(); !list.Eof(); list.Next()) {
        TDateTime value = 0;
        if (!DateOf(list, field, value)) continue;
        // The first dated row sets both ends, because First and Last still hold 0 until Valid is
        // true. Rows without a date were skipped above and do not count.
        if (!dates.Valid || Day(value) < Day(dates.First)) dates.First = static_cast<TDateTime>(Day(value));
        if (!dates.Valid || Day(value) > Day(dates.Last)) dates.Last = static_cast<TDateTime>(Day(value));
        dates.Valid = true;
    }
    return dates;
}

// Compares whole days, so 45010.9 is kept when the last date is 45010. A kept date comes back with
// its time, a replaced one without. With no valid dates nothing is limited.
TClampedDate ClampReportDate(TDateTime date, const TAvailableDates& dates) {
    if (!dates.Valid) return {date, {}};
    if (Day(date) < Day(dates.First))
        return {static_cast<TDateTime>(Day(dates.First)), WithText(kBeforeFirst, DateToStr(dates.First))};
    if (Day(date) > Day(dates.Last))
        return {static_cast<TDateTime>(Day(dates.Last)), WithText(kAfterLast, DateToStr(dates.Last))};
    return {date, {}};
}

std::string RangeFilter(const std::string& filterInForce, const std::string& field, TDateTime start, TDateTime end,
                        bool timeStamp) {
    // The parentheses around the filter in force keep an OR inside it from escaping the range: "A
    // OR B" becomes "(A OR B) AND (...)".
    std::string filter = filterInForce.empty() ? "(" : "(" + filterInForce + ") AND (";
    filter += field + " >= " + Quoted(Day(start)) + " AND ";
    // A time stamp is compared with the day after the end: for end day 45010 the filter asks for
    // less than 45011, so a row at 45010.99 still counts.
    filter += timeStamp ? field + " < " + Quoted(Day(end) + 1) : field + " <= " + Quoted(Day(end));
    return filter + ")";
}

std::string ListName(const std::string& reportName, const std::string& filterText) {
    return filterText.empty() ? reportName : "Liste de " + filterText;
}

std::string DiaryName(const std::string& periodText) {
    const std::string name = "Rapport du journal";
    return periodText.empty() ? name : name + ", " + AnsiLowerCase(periodText);
}

std::string TitleText(const std::string& name, bool narrowed, const std::string& startText, const std::string& endText,
                      bool summary) {
    std::string title = name;
    if (narrowed) title += " (du " + startText + " au " + endText + ")";
    if (summary) title += kSummarySuffix;
    return title;
}

}  // namespace vesora::InformesCalendario
