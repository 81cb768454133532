// French date texts, durations and date arithmetic.
#include "foundation/date_texts.h"

#include <cmath>
#include <cstdlib>

#include "foundation/date_formats.h"
#include "foundation/text_utils.h"
#include "platform/os/utf8_text.h"

namespace vesora::UtilSistema {
namespace {

// Sunday comes first because DayOfWeek counts from Sunday as 1; GetDayName subtracts one to index
// the table.
const char* const kDayNames[] = {"dimanche", "lundi", "mardi", "mercredi", "jeudi", "vendredi", "samedi"};
const char* const kMonthNames[] = {"janvier", "février", "mars",      "avril",   "mai",      "juin",
                                   "juillet", "août",    "septembre", "octobre", "novembre", "décembre"};
constexpr char kToday[] = "aujourd'hui";

struct TYmd {
    int year, month, day;
};

TYmd Split(TDateTime date) {
    TYmd d;
    DecodeDate(date, d.year, d.month, d.day);
    return d;
}

// Added last, so callers that build on another date text pass false to it and the week appears
// once, at the end of the whole.
std::string WithWeek(std::string text, bool withWeek, TDateTime date) {
    if (withWeek) text += ", semaine " + std::to_string(WeekNumberOf(date));
    return text;
}

// Only exactly 1 takes the singular, so zero gives "0 jours".
std::string Counted(long long n, const char* one, const char* many) {
    return n == 1 ? std::string("1 ") + one : std::to_string(n) + " " + many;
}

// The whole-day part (towards zero): the day a value falls on, as the
// arithmetic here counts days. A value outside the calendar raises, as
// DecodeDate does.
int DatePart(TDateTime value) {
    // The result is dropped; the call is there for its range check, which comes before the cast to
    // int.
    DateTimeToTimeStamp(value);
    return static_cast<int>(std::trunc(value));
}

// nearbyint follows the current rounding mode, which is half to even unless changed: 2.5 gives 2
// and 3.5 gives 4.
long long RoundHalfEven(double value) { return static_cast<long long>(std::nearbyint(value)); }

// The date months after (y, m, d), a day the month lacks running on into the
// next month.
TDateTime ShiftMonthsOverflowing(TYmd from, int months) {
    // Months are counted from year 0 with January as 0, so division and remainder give year and
    // month back. From 31 January 2023, one month on is 2023 * 12 + 0 + 1 = 24277, that is
    // February 2023; its first day plus 30 is 3 March.
    const int index = from.year * 12 + (from.month - 1) + months;
    return EncodeDate(index / 12, index % 12 + 1, 1) + (from.day - 1);
}

}  // namespace

int WeekNumberOf(TDateTime date) {
    // The Thursday of the date's week decides its year; week 1 holds 4 January.
    const int day = DatePart(date);
    // DayOfWeek gives Sunday 1, so (1 + 5) % 7 + 1 = 7, and Monday 2, so 7 % 7 + 1 = 1.
    const int isoWeekday = (DayOfWeek(date) + 5) % 7 + 1;  // Monday 1 .. Sunday 7
    const int thursday = day - isoWeekday + 4;
    const TYmd t = Split(thursday);
    const int firstOfYear = DatePart(EncodeDate(t.year, 1, 1));
    // Counts the Thursdays of that year up to this one. Friday 1 January 2021 has its Thursday on
    // 31 December 2020, 365 days after 1 January 2020: 365 / 7 + 1 = 53, so it falls in week 53 of
    // 2020.
    return (thursday - firstOfYear) / 7 + 1;
}

std::string GetDayName(bool capitalise, TDateTime date) {
    const std::string name = kDayNames[DayOfWeek(date) - 1];
    return capitalise ? CapitalizeFirst(name) : name;
}

std::string GetMonthName(int month, bool /*capitalise*/) {
    if (month < 1 || month > 12) return {};
    return kMonthNames[month - 1];
}

std::string GetMonthNameOfDate(bool capitalise, TDateTime date) { return GetMonthName(Split(date).month, capitalise); }

std::string FormatDayAndMonth(bool capitalise, TDateTime date) {
    const TYmd d = Split(date);
    const std::string month = GetMonthName(d.month, capitalise);
    const std::string day = std::to_string(d.day);
    return DateFormats().MonthFirstDates ? month + " " + day : day + " " + month;
}

std::string FormatDateInWords(bool withWeek, TDateTime date) {
    const TYmd d = Split(date);
    const std::string month = GetMonthName(d.month, false);
    const std::string text = DateFormats().MonthFirstDates
                                 ? month + " " + std::to_string(d.day) + ", " + std::to_string(d.year)
                                 : std::to_string(d.day) + " " + month + " " + std::to_string(d.year);
    return WithWeek(text, withWeek, date);
}

std::string FormatDateShortInWords(bool withWeek, TDateTime date) {
    const TYmd d = Split(date);
    // Cut by characters and not bytes, since accented letters take two bytes in UTF-8: "aoû" is
    // four bytes long, and a cut at three would split the last letter.
    const std::string month = Utf8Left(GetMonthName(d.month, false), 3);
    const std::string text = DateFormats().MonthFirstDates
                                 ? month + "-" + std::to_string(d.day) + "-" + std::to_string(d.year)
                                 : std::to_string(d.day) + "-" + month + "-" + std::to_string(d.year);
    return WithWeek(text, withWeek, date);
}

std::string FormatDateWithWeekday(bool withWeek, TDateTime date) {
    return WithWeek(GetDayName(true, date) + ", " + FormatDateInWords(false, date), withWeek, date);
}

std::string FormatDateShortWithWeekday(bool withWeek, TDateTime date) {
    return WithWeek(GetDayName(true, date) + ", " + FormatDateShortInWords(false, date), withWeek, date);
}

std::string FormatDateTimeWithWeekday(TDateTime dateTime) {
    return FormatDateWithWeekday(false, dateTime) + " à " + TimeToStr(dateTime, DateTimeSettings());
}

int CurrentYear() { return Split(Now()).year; }
int CurrentMonth() { return Split(Now()).month; }
int YearOfDate(TDateTime date) { return Split(date).year; }
int MonthOfDate(TDateTime date) { return Split(date).month; }
int DayOfDate(TDateTime date) { return Split(date).day; }

// Reads the clock once, so that day and time belong to the same moment even around midnight. The
// fields come straight from DecodeTime, which is why the result of TryEncodeTime is not looked at.
TDateTime NowWithoutMilliseconds() {
    const TDateTime now = Now();
    int h, m, s, ms;
    DecodeTime(now, h, m, s, ms);
    TDateTime time = 0;
    TryEncodeTime(h, m, s, 0, time);
    return DatePart(now) + time;
}

// Counts changes of day and not spans of 24 hours: from 23:59 to 00:01 the next day is 1.
int DayDifference(TDateTime date, TDateTime reference) { return DatePart(date) - DatePart(reference); }

// A day is 1.0 in a date-time value, hence 1440 minutes.
int MinuteDifference(TDateTime a, TDateTime b) { return static_cast<int>(RoundHalfEven((a - b) * 1440.0)); }

int DaysInMonthOf(TDateTime date) {
    const TYmd d = Split(date);
    return DaysInAMonth(d.year, d.month);
}

TDateTime AddMonths(int months, TDateTime date) {
    TYmd d = Split(date);
    int m = d.month + months;
    // Brings the month back into 1..12, moving the year along. From 31 January 2023, -2 months
    // gives m = -1, then 11 with the year 2022; November has 30 days, so the result is 30 November
    // 2022.
    if (months <= 0) {
        while (m <= 0) {
            m += 12;
            --d.year;
        }
    } else {
        while (m > 12) {
            m -= 12;
            ++d.year;
        }
    }
    const int last = DaysInAMonth(d.year, m);
    return EncodeDate(d.year, m, d.day > last ? last : d.day);
}

TDateTime AddYears(int years, TDateTime date) {
    const TYmd d = Split(date);
    const int year = d.year + years;
    // 29 February is the only day that can be missing from the same month of another year.
    const int day = d.month == 2 && d.day == 29 && !IsLeapYear(year) ? 28 : d.day;
    return EncodeDate(year, d.month, day);
}

std::string FormatDayCount(int n) { return Counted(n, "jour", "jours"); }
std::string FormatMinuteCount(int n) { return Counted(n, "minute", "minutes"); }
std::string FormatMinutesShort(int n) { return std::to_string(n) + " min"; }

std::string FormatDurationLong(int minutes) {
    // Zero and negative values also end here, as "0 minutes" for 0. From 60 on the hours are split
    // off, and whole hours get no minutes part: 125 gives "2 heures et 5 minutes", 120 gives "2
    // heures".
    if (minutes < 60) return FormatMinuteCount(minutes);
    std::string text = Counted(minutes / 60, "heure", "heures");
    if (minutes % 60) text += " et " + FormatMinuteCount(minutes % 60);
    return text;
}

std::string FormatDurationShort(int minutes) {
    if (minutes <= 0) return "0 h";
    if (minutes < 60) return FormatMinutesShort(minutes);
    std::string text = std::to_string(minutes / 60) + " h";
    if (minutes % 60) text += " " + FormatMinutesShort(minutes % 60);
    return text;
}

std::string FormatDurationBetween(TDateTime a, TDateTime b) {
    // The absolute value makes the order of the two irrelevant. Rounding to whole minutes comes
    // before the split, so 59.6 minutes shows as "1 h" and never as "60 min". 2945 minutes is 2
    // days and 65 minutes: "2 jours 1 h 5 min".
    const long long m = RoundHalfEven(std::fabs(a - b) * 1440.0);
    if (m < 1440) return FormatDurationShort(static_cast<int>(m));
    std::string text = FormatDayCount(static_cast<int>(m / 1440));
    if (m % 1440) text += " " + FormatDurationShort(static_cast<int>(m % 1440));
    return text;
}

std::string FormatDaysRemaining(int n, bool capitalise) {
    const std::string text = "manque " + FormatDayCount(n);
    return capitalise ? CapitalizeFirst(text) : text;
}

std::string FormatDaysAgo(int n, bool capitalise) {
    const std::string text = "fait " + FormatDayCount(n);
    return capitalise ? CapitalizeFirst(text) : text;
}

std::string FormatRelativeDay(bool capitalise, TDateTime date, TDateTime reference) {
    const int d = DayDifference(date, reference);
    if (d > 0) return FormatDaysRemaining(d, capitalise);
    // The sign is carried by the wording, so the count is passed on as a positive number.
    if (d < 0) return FormatDaysAgo(-d, capitalise);
    return capitalise ? CapitalizeFirst(kToday) : std::string(kToday);
}

std::string FormatRelativePeriod(int n, int unit) {
    static const char* const one[] = {"1 jour", "1 semaine", "1 mois", "1 année"};
    static const char* const many[] = {"jours", "semaines", "mois", "années"};
    // Zero is settled before the unit is checked, so every unit but puDays gives "actuel" here.
    if (n == 0) return unit == puDays ? kToday : "actuel";
    // Must stay ahead of the table lookups below, which use the unit as an index.
    if (unit < puDays || unit > puYears) return {};
    const int magnitude = std::abs(n);
    const std::string amount = magnitude == 1 ? one[unit] : std::to_string(magnitude) + " " + many[unit];
    return (n > 0 ? "manque " : "fait ") + amount;
}

std::string FormatDateInterval(TDateTime later, TDateTime earlier) {
    // Recurses at most once, since the swapped pair is in order. Comparing whole days keeps the
    // time of day out of the result.
    if (DatePart(later) < DatePart(earlier)) return "- " + FormatDateInterval(earlier, later);
    if (DatePart(later) == DatePart(earlier)) return "0 jours";
    const TYmd e = Split(earlier);
    const TYmd l = Split(later);

    int years = 0;
    // One year less when the anniversary has not been reached in the later year.
    if (e.year < l.year) years = l.year - e.year - ((e.month > l.month || (e.month == l.month && l.day < e.day)) ? 1 : 0);
    // In the same month with the day not yet reached, 12 is put in for the borrow below to lower
    // to 11. From 20 May 2020 to 10 May 2021: years 0, months 12 then 11, days 30 + 10 - 20 = 20,
    // giving "11 mois, 20 jours".
    int months = e.month < l.month ? l.month - e.month : l.month < e.month ? l.month - e.month + 12 : (l.day < e.day ? 12 : 0);
    int days;
    if (l.day < e.day) {
        if (months > 0) --months;
        // The borrowed days are those of the month before the later date; for January that is
        // December of the year before.
        const int before = DaysInAMonth(l.month == 1 ? l.year - 1 : l.year, l.month == 1 ? 12 : l.month - 1);
        days = before + l.day - e.day;
    } else {
        days = l.day - e.day;
    }
    if (days < 0) {
        // The earlier day does not exist in the month before the later date
        // (31 January to 1 March): the last whole month ends after the later
        // date, so count one month fewer and the days from the month before.
        int total = years * 12 + months - 1;
        if (total < 0) total = 0;
        years = total / 12;
        months = total % 12;
        // From 31 January to 1 March 2023 the steps above gave 1 month and 28 + 1 - 31 = -2 days.
        // The total drops to 0 months, and the days are counted from 31 January itself: "29
        // jours".
        days = DatePart(later) - DatePart(ShiftMonthsOverflowing(e, total));
    }

    std::string text;
    // Parts that are zero are left out, so exactly one year reads "1 année" alone.
    auto add = [&](int n, const char* one, const char* many) {
        if (n <= 0) return;
        if (!text.empty()) text += ", ";
        text += n == 1 ? std::string("1 ") + one : std::to_string(n) + " " + many;
    };
    add(years, "année", "années");
    add(months, "mois", "mois");
    add(days, "jour", "jours");
    return text;
}

}  // namespace vesora::UtilSistema
