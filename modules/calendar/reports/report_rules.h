// What the report choosers of the alarms, tasks and diary windows decide
// before a report runs: the dates a list offers, a typed date kept inside
// them, the filter that narrows the list to the chosen range for the run,
// and the report's title.
#pragma once

#include <string>

#include "platform/os/date_time.h"

namespace vesora {
class TDataSet;
}

namespace vesora::InformesCalendario {

constexpr const char* kEndBeforeStart = "La date de fin doit être postérieure ou égale à la date de début";
constexpr const char* kAttention = "Attention";
constexpr const char* kSummarySuffix = " (résumé)";

// The first and last dates a list offers; Valid is false for an empty list.
struct TAvailableDates {
    TDateTime First = 0;
    TDateTime Last = 0;
    bool Valid = false;
};

// The first and last row's date in the list's order (the alarms by their
// activation, the diary by its date).
TAvailableDates FirstAndLastDates(TDataSet& list, const std::string& field);
// The earliest and latest date of every listed row (a list whose order does
// not follow the field).
TAvailableDates EarliestAndLatestDates(TDataSet& list, const std::string& field);

// A typed date kept inside the available dates. Message is the warning to
// show when the date was replaced, empty when it was kept.
struct TClampedDate {
    TDateTime Date = 0;
    std::string Message;
};
TClampedDate ClampReportDate(TDateTime date, const TAvailableDates& dates);

// The list's filter while a ranged report runs: the filter in force (empty
// when the list is not filtered) in parentheses, then the range on field.
// A date field compares both ends inclusively; a time-stamp field takes
// every moment of the end day.
std::string RangeFilter(const std::string& filterInForce, const std::string& field, TDateTime start, TDateTime end,
                        bool timeStamp);

// "Liste de " and the filter's text, or the report's own name without one.
std::string ListName(const std::string& reportName, const std::string& filterText);
// The diary's name: with a period chosen, ", " and the period in lower case.
std::string DiaryName(const std::string& periodText);
// The title band's text: the name, the range as typed when the report is
// narrowed to it, and " (résumé)" for the summary.
std::string TitleText(const std::string& name, bool narrowed, const std::string& startText, const std::string& endText,
                      bool summary);

}  // namespace vesora::InformesCalendario
