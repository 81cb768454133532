/*
 * Checks a holiday as typed and works out the date a stored one falls on. ValidateHoliday goes
 * through the entry field by field and stops at the first refusal, which carries the message and
 * the control to return to; an entry that passes gives the default, valid result. Both paths leave
 * it to TryEncodeDate to say whether a day exists, and call it only with a year from 1 to 9999.
 */
#include "modules/calendar/holidays/holiday_rules.h"

#include <cstdlib>

namespace vesora::Fiestas {
namespace {

constexpr const char* kEmptyField = "On ne peut pas laisser ce champ vide";
constexpr const char* kDayZero = "Ce champ doit avoir une valeur plus grande que zéro";
constexpr const char* kDayTooLarge = "Le jour n'a pas une valeur correcte";
constexpr const char* kDayNotInMonth = "Le jour n'est pas conforme avec le mois sélectionné";
// Any leap year: an every-year holiday is checked against one.
constexpr int kLeapYear = 2000;

bool Blank(const std::string& text) {
    return text.find_first_not_of(' ') == std::string::npos;
}

// The number the edit holds (digits only: the edits take nothing else); -1
// when it is not one.
long NumberOf(const std::string& text) {
    // strtol stops at the first character it cannot use, so apart from trailing spaces the text
    // must end there: "12 " gives 12, "1x" gives -1. Blank text would give 0, so callers rule it
    // out first.
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    while (end != nullptr && *end == ' ')
        ++end;
    return end != nullptr && *end == '\0' && value >= 0 ? value : -1;
}

THolidayCheck Refuse(const char* message, THolidayControl control) {
    return {false, message, control};
}

}  // namespace

THolidayCheck ValidateHoliday(const THolidayEntry& entry, int currentYear) {
    if (!entry.EveryYear && Blank(entry.YearText)) return Refuse(kEmptyField, THolidayControl::Year);
    if (entry.Month < 1 || entry.Month > 12) return Refuse(kEmptyField, THolidayControl::Month);
    if (Blank(entry.DayText)) return Refuse(kEmptyField, THolidayControl::Day);
    const long day = NumberOf(entry.DayText);
    if (day == 0) return Refuse(kDayZero, THolidayControl::Day);
    if (day < 0 || day > 31) return Refuse(kDayTooLarge, THolidayControl::Day);
    long year = kLeapYear;
    if (!entry.EveryYear) year = Blank(entry.YearText) ? currentYear : NumberOf(entry.YearText);
    TDateTime date = 0;
    // The range test must come first, so that the cast to int cannot cut a huge year. 31 April
    // passes the day check above and is refused here.
    if (year < 1 || year > 9999 ||
        !TryEncodeDate(static_cast<int>(year), entry.Month, static_cast<int>(day), date))
        return Refuse(kDayNotInMonth, THolidayControl::Day);
    return {};
}

std::optional<TDateTime> HolidayDateInYear(std::optional<int> anio, int mes, int dia, int year) {
    const int in = anio.has_value() ? *anio : year;
    TDateTime date = 0;
    if (in < 1 || in > 9999 || !TryEncodeDate(in, mes, dia, date)) return std::nullopt;
    return date;
}

std::string HolidayHintLine(const std::string& name) {
    return "Fête : " + name;
}

}  // namespace vesora::Fiestas
