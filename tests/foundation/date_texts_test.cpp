// Dates: serial numbers and weeks against Python's datetime, the format set-up
// from locale formats, date and time texts, the French texts of dates and
// durations with the examples the program is known by, and the interval
// between two dates against an independent month-stepping computation.
#include <gtest/gtest.h>

#include <random>
#include <sstream>

#include "foundation/date_formats.h"
#include "foundation/date_texts.h"
#include "python_oracle.h"
#include "temp_folder.h"

namespace vesora::UtilSistema {
namespace {

TDateTime D(int y, int m, int d) { return EncodeDate(y, m, d); }

// A serial number counts days, with the time of day as its fraction, so the date and the encoded
// time can be added: noon is 0.5. The sum holds only for days from 0 on; before that the fraction
// would have to be subtracted.
TDateTime DT(int y, int m, int d, int hh, int mm) {
    TDateTime t = 0;
    TryEncodeTime(hh, mm, 0, 0, t);
    return D(y, m, d) + t;
}

// Both helpers change settings shared by the whole process, which stay in force for the tests that
// follow. A test that compares formatted texts must therefore call one of them, or
// SetupDateFormats, before it builds a text.
void DayFirst() { SetupDateFormats("dd.MM.yyyy", "HH:mm"); }
void MonthFirst() { SetupDateFormats("M/d/yyyy", "h:mm tt"); }

TEST(DateSerials, AgreeWithPythonDatetime) {
    std::mt19937 rng(1899);
    // Day 0 is 30 December 1899. The two large values are the ends of the calendar, 1 January of
    // year 1 and 31 December 9999. Python's ordinal of a day is the serial plus 693594, so -693593
    // becomes 1.
    std::vector<int> serials = {0, 1, -1, -693593, 2958465, 40908 /* 1 January 2012 */};
    for (int i = 0; i < 400; ++i) serials.push_back(static_cast<int>(rng() % 2958465) - 693593 + 1);
    std::string input;
    for (int s : serials) input += std::to_string(s) + "\n";
    // Python counts Monday as 1 and Sunday as 7; the remainder by 7 plus 1 turns that into Sunday
    // 1 to Saturday 7, the numbers expected of DayOfWeek. The year of isocalendar is not printed,
    // since near New Year it may differ from d.year.
    const std::string out = testing::RunPython(
        "import sys, datetime\n"
        "for line in sys.stdin.read().split():\n"
        "    d = datetime.date.fromordinal(int(line) + 693594)\n"
        "    y, w, wd = d.isocalendar()\n"
        "    print(d.year, d.month, d.day, d.isoweekday() % 7 + 1, w)\n",
        input);
    std::istringstream expected(out);
    for (int s : serials) {
        int y, m, d, weekday, week;
        ASSERT_TRUE(expected >> y >> m >> d >> weekday >> week);
        int yy, mm, dd;
        DecodeDate(s, yy, mm, dd);
        EXPECT_EQ(yy * 10000 + mm * 100 + dd, y * 10000 + m * 100 + d) << s;
        EXPECT_EQ(EncodeDate(y, m, d), s);
        EXPECT_EQ(DayOfWeek(s), weekday) << s;
        // A time of day moves away from zero on either side of day 0.
        EXPECT_EQ(WeekNumberOf(s >= 0 ? s + 0.75 : s - 0.75), week) << s;
    }
    // Before day 0 the whole part counts back and the fraction adds time.
    int y, m, d, hh, mi, ss, ms;
    DecodeDate(-1.25, y, m, d);
    DecodeTime(-1.25, hh, mi, ss, ms);
    // -1.25 is day -1, 29 December 1899, and the fraction counts forward within that day: a
    // quarter of a day is 06:00, not 18:00 of the day before.
    EXPECT_EQ(std::vector<int>({y, m, d, hh}), std::vector<int>({1899, 12, 29, 6}));
    TDateTime unused;
    EXPECT_FALSE(TryEncodeDate(2011, 2, 29, unused));
    EXPECT_FALSE(TryEncodeDate(10000, 1, 1, unused));
}

// The first use in a fresh process takes French formats whatever the user's
// locale: under C (a fresh machine, CI) dates read day first, times on 24
// hours, and texts in words stay French.
TEST(DateFormatSetup, FirstUseIsFrenchUnderTheCLocale) {
    // The threadsafe style runs the test program again for each child process. Only so is
    // DateFormats really used for the first time there; a plain fork would inherit the formats set
    // by tests that ran earlier.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const char* name : {"C", "POSIX", "en_US.UTF-8"}) {
        testing::TScopedEnv locale("LC_ALL", name);
        // A failed check in the child would not reach the parent, so all conditions are gathered
        // in one value and returned as the exit code.
        EXPECT_EXIT(
            {
                const TDateFormats& f = DateFormats();
                const TFormatSettings& s = FormatSettings;
                const bool ok = !f.MonthFirstDates && s.ShortDateFormat == "dd/mm/yyyy" &&
                                s.ShortTimeFormat == "hh:nn" && !f.TwelveHourClock &&
                                FormatDateInWords(false, EncodeDate(2026, 12, 15)) == "15 décembre 2026" &&
                                FormatDateTime("ddddd", EncodeDate(2026, 12, 15)) == "15/12/2026" &&
                                FloatToStrF(1250.75, TFloatFormat::ffNumber, 15, 2) == "1\u00A0250,75";
                std::exit(ok ? 0 : 1);
            },
            ::testing::ExitedWithCode(0), "")
            << name;
    }
}

// The locale formats become the run-time library's settings, in its picture
// letters: "h:mm tt" is "hh:mm tt" with a two-digit hour, written "hh:nn AMPM".
TEST(DateFormatSetup, FromLocaleFormats) {
    // In these rows only the order of day and month survives from the date format: yyyy-MM-dd has
    // the month before the day and becomes mm/dd/yyyy, with slashes. For the time the choice
    // between 12 and 24 hours decides, and minutes are written nn because mm means months.
    struct Case {
        const char* date;
        const char* time;
        const char* shortDate;
        bool monthFirst;
        const char* shortTime;
        bool twelveHour;
    } cases[] = {
        {"M/d/yyyy", "h:mm tt", "mm/dd/yyyy", true, "hh:nn AMPM", true},
        {"dd.MM.yyyy", "H:mm", "dd/mm/yyyy", false, "hh:nn", false},
        {"dd/MM/yyyy", "HH:mm", "dd/mm/yyyy", false, "hh:nn", false},
        {"yyyy-MM-dd", "h:mm AMPM", "mm/dd/yyyy", true, "hh:nn AMPM", true},
    };
    for (const Case& c : cases) {
        SetupDateFormats(c.date, c.time);
        const TDateFormats& f = DateFormats();
        const TFormatSettings& s = DateTimeSettings();
        EXPECT_EQ(s.ShortDateFormat, c.shortDate) << c.date;
        EXPECT_EQ(f.MonthFirstDates, c.monthFirst) << c.date;
        EXPECT_EQ(s.ShortTimeFormat, c.shortTime) << c.time;
        EXPECT_EQ(s.LongTimeFormat, c.shortTime) << c.time;
        EXPECT_EQ(f.TwelveHourClock, c.twelveHour) << c.time;
        EXPECT_EQ(s.DateSeparator, '/');
        EXPECT_EQ(s.TimeSeparator, ':');
    }
    struct Letters {
        const char* strftime;
        const char* letters;
    } letters[] = {
        {"%m/%d/%y", "MM/dd/yy"}, {"%d.%m.%Y", "dd.MM.yyyy"}, {"%Y-%m-%d", "yyyy-MM-dd"},
        {"%r", "hh:mm:ss tt"},    {"%T", "HH:mm:ss"},         {"%-I:%M %p", "h:mm tt"},
        {"%e/%m/%Y", "d/MM/yyyy"}, {"%OH:%M", "HH:mm"},
    };
    // %r and %T expand to their full form, the dash in %-I drops the leading zero and so leaves a
    // single h, and the O in %OH changes nothing.
    for (const Letters& l : letters) EXPECT_EQ(LocaleLettersFromStrftime(l.strftime), l.letters) << l.strftime;
    // Letters with no meaning in a time stay text; quoted text stays quoted.
    struct Letters pictures[] = {
        {"HH'h'mm", "hh'h'nn"}, {"HH:mm Ur", "hh:nn \"Ur\""}, {"h:mm a/p", "h:nn a/p"},
        {"H.mm.ss", "h.nn.ss"}, {"hh:mm:ss TT", "hh:nn:ss AMPM"},
    };
    // The struct is reused for the second step, so p.strftime holds locale letters here and
    // p.letters the picture. mm becomes nn, TT becomes AMPM, and a word such as Ur is put in
    // quotes so that its characters are not taken for codes.
    for (const Letters& p : pictures) EXPECT_EQ(TimePictureFromLocaleLetters(p.strftime), p.letters) << p.strftime;
    SetupDateFormats("dd/MM/yyyy", "HH 'h' mm");
    EXPECT_EQ(TimeToStr(EncodeTime(9, 5, 0, 0)), "09 h 05");
}

TEST(DateFormatSetup, DateAndTimeTexts) {
    struct Case {
        bool monthFirst;
        const char* text;
        bool date;
        bool valid;
    } cases[] = {
        {false, "15/08/2012", true, true},  {false, "31/02/2012", true, false}, {false, "29/02/2012", true, true},
        {true, "08/15/2012", true, true},   {true, "15/08/2012", true, false},  {false, "15/08", true, true},
        {false, "15/08/12", true, true},    {false, "15-08-2012", true, false}, {false, "", true, false},
        {false, "15/08/2012x", true, false}, {false, "12", true, false},        {false, " 1/1/2000 ", true, true},
        {false, "09:30", false, true},      {false, "23:59:59", false, true},   {false, "24:00", false, false},
        {false, "9:60", false, false},      {false, "9:30 PM", false, true},    {false, "13:30 PM", false, false},
        {false, "AM 9:30", false, true},    {false, "9", false, true},          {false, "nine", false, false},
    };
    for (const Case& c : cases) {
        // The setting outlives each case, so it is made anew for the next. It decides the result:
        // 15/08/2012 fails month first, there being no month 15. AM or PM is accepted under the
        // 24-hour setting too, but not with hour 13.
        c.monthFirst ? MonthFirst() : DayFirst();
        EXPECT_EQ(c.date ? IsValidDateText(c.text) : IsValidTimeText(c.text), c.valid) << c.text;
    }
    DayFirst();
    TDateTime t;
    ASSERT_TRUE(TryStrToTime("9:30 pm", t, DateTimeSettings()));
    EXPECT_EQ(MinuteDifference(t, 0), 21 * 60 + 30);
    ASSERT_TRUE(TryStrToDate("15/08/2012", t, DateTimeSettings()));
    EXPECT_EQ(t, D(2012, 8, 15));
}

TEST(DateTexts, KnownExamples) {
    const TDateTime aug15 = D(2012, 8, 15);  // a Wednesday, ISO week 33
    const TDateTime jan5 = D(2012, 1, 5);
    struct Case {
        bool monthFirst;
        std::string got;
        const char* expected;
    };
    // The texts are made while the list is filled, not when they are compared, so the format has
    // to be chosen before each list.
    DayFirst();
    std::vector<Case> cases = {
        {false, FormatDateInWords(false, jan5), "5 janvier 2012"},
        {false, FormatDateShortInWords(false, aug15), "15-aoû-2012"},
        {false, FormatDateInWords(true, aug15), "15 août 2012, semaine 33"},
        {false, FormatDayAndMonth(true, aug15), "15 août"},
        {false, FormatDateWithWeekday(true, aug15), "Mercredi, 15 août 2012, semaine 33"},
        {false, FormatDateShortWithWeekday(false, D(2012, 2, 1)), "Mercredi, 1-fév-2012"},
        {false, FormatDateTimeWithWeekday(DT(2012, 8, 15, 9, 5)), "Mercredi, 15 août 2012 à 09:05"},
        {false, GetMonthName(1, true), "janvier"},
        {false, GetMonthName(13, false), ""},
        {false, GetMonthNameOfDate(true, D(2012, 12, 1)), "décembre"},
        {false, GetDayName(true, D(2012, 8, 12)), "Dimanche"},
        {false, GetDayName(false, D(2012, 8, 12)), "dimanche"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.expected);
    MonthFirst();
    cases = {
        {true, FormatDateInWords(false, jan5), "janvier 5, 2012"},
        {true, FormatDateShortInWords(false, aug15), "aoû-15-2012"},
        {true, FormatDayAndMonth(false, aug15), "août 15"},
        {true, FormatDateTimeWithWeekday(DT(2012, 8, 15, 13, 30)), "Mercredi, août 15, 2012 à 01:30 PM"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.expected);
    // Weeks across the turn of a year: the Thursday decides the year.
    const struct {
        TDateTime date;
        int week;
    } weeks[] = {{D(2021, 1, 3), 53}, {D(2021, 1, 4), 1}, {D(2024, 12, 30), 1}, {D(2026, 12, 31), 53}};
    // 3 January 2021 is a Sunday whose week has its Thursday on 31 December 2020, hence week 53;
    // 30 December 2024 is a Monday with Thursday 2 January 2025, hence week 1.
    for (const auto& w : weeks) EXPECT_EQ(WeekNumberOf(w.date), w.week);
}

TEST(DateTexts, ArithmeticAtMonthAndYearEnds) {
    struct Case {
        TDateTime got;
        TDateTime expected;
    } cases[] = {
        {AddMonths(1, D(2011, 1, 31)), D(2011, 2, 28)},
        {AddMonths(-1, D(2012, 1, 15)), D(2011, 12, 15)},
        {AddMonths(1, D(2012, 1, 31) + 0.5), D(2012, 2, 29)},
        {AddMonths(-14, D(2012, 3, 31)), D(2011, 1, 31)},
        {AddMonths(25, D(2010, 12, 10)), D(2013, 1, 10)},
        {AddMonths(0, D(2010, 12, 10) + 0.3), D(2010, 12, 10)},
        {AddYears(1, D(2012, 2, 29)), D(2013, 2, 28)},
        {AddYears(4, D(2012, 2, 29)), D(2016, 2, 29)},
        {AddYears(-1, D(2012, 6, 30) + 0.9), D(2011, 6, 30)},
    };
    // The day is kept where the target month has it and otherwise lowered to the month's last: 31
    // January 2011 plus one month is 28 February, but 31 March 2012 less 14 months stays the 31st.
    // The time of day is dropped, even when 0 months are added.
    for (const Case& c : cases) EXPECT_EQ(c.got, c.expected);
    EXPECT_EQ(DaysInMonthOf(D(2012, 2, 3)), 29);
    EXPECT_EQ(DaysInMonthOf(D(1900, 2, 3)), 28);
    // Whole days are compared: the plain difference is 1.2, yet the calendar days are 2 apart,
    // with 29 February between.
    EXPECT_EQ(DayDifference(D(2012, 3, 1) + 0.1, D(2012, 2, 28) + 0.9), 2);
    EXPECT_EQ(MinuteDifference(DT(2012, 1, 1, 10, 0), DT(2012, 1, 1, 8, 30)), 90);
    EXPECT_EQ(MinuteDifference(DT(2012, 1, 1, 8, 30), DT(2012, 1, 1, 10, 0)), -90);
    int h, m, s, ms;
    DecodeTime(NowWithoutMilliseconds(), h, m, s, ms);
    EXPECT_EQ(ms, 0);
}

TEST(DateTexts, CountsDurationsAndRelativePeriods) {
    const TDateTime base = DT(2012, 8, 15, 10, 0);
    // Only exactly 1 takes the singular in the counts, so -1 is written with jours, whereas the
    // relative forms judge the size alone: -1 year gives fait 1 année, the sign having chosen the
    // word in front. FormatDurationBetween gives a positive text for either order of its dates,
    // but FormatDateInterval marks a negative result with a dash.
    struct Case {
        std::string got;
        const char* expected;
    } cases[] = {
        {FormatDayCount(1), "1 jour"},
        {FormatDayCount(0), "0 jours"},
        {FormatDayCount(-1), "-1 jours"},
        {FormatMinuteCount(1), "1 minute"},
        {FormatMinutesShort(7), "7 min"},
        {FormatDurationShort(125), "2 h 5 min"},
        {FormatDurationShort(120), "2 h"},
        {FormatDurationShort(0), "0 h"},
        {FormatDurationShort(59), "59 min"},
        {FormatDurationLong(61), "1 heure et 1 minute"},
        {FormatDurationLong(120), "2 heures"},
        {FormatDurationLong(59), "59 minutes"},
        {FormatDurationBetween(base, DT(2012, 8, 15, 12, 5)), "2 h 5 min"},
        {FormatDurationBetween(DT(2012, 8, 17, 13, 5), base), "2 jours 3 h 5 min"},
        {FormatDurationBetween(DT(2012, 8, 16, 10, 0), base), "1 jour"},
        {FormatDaysRemaining(3, true), "Manque 3 jours"},
        {FormatDaysAgo(1, false), "fait 1 jour"},
        {FormatRelativeDay(true, base + 0.5, base), "Aujourd'hui"},
        {FormatRelativeDay(false, base + 2, base), "manque 2 jours"},
        {FormatRelativeDay(false, base - 1, base), "fait 1 jour"},
        {FormatRelativePeriod(0, puDays), "aujourd'hui"},
        {FormatRelativePeriod(0, puWeeks), "actuel"},
        {FormatRelativePeriod(-1, puYears), "fait 1 année"},
        {FormatRelativePeriod(3, puMonths), "manque 3 mois"},
        {FormatRelativePeriod(2, puWeeks), "manque 2 semaines"},
        {FormatRelativePeriod(-5, puYears), "fait 5 années"},
        {FormatRelativePeriod(2, 7), ""},
        {FormatDateInterval(D(2012, 3, 10), D(2010, 3, 15)), "1 année, 11 mois, 24 jours"},
        {FormatDateInterval(D(2010, 3, 15), D(2012, 3, 10)), "- 1 année, 11 mois, 24 jours"},
        {FormatDateInterval(D(2012, 3, 10) + 0.9, D(2012, 3, 10)), "0 jours"},
        {FormatDateInterval(D(2012, 4, 10), D(2012, 3, 10)), "1 mois"},
        {FormatDateInterval(D(2011, 3, 1), D(2011, 1, 31)), "29 jours"},
        {FormatDateInterval(D(2011, 3, 1), D(2010, 12, 31)), "1 mois, 29 jours"},
    };
    // From 15 March 2010, 23 months lead to 15 February 2012 and 24 days remain to 10 March. From
    // 31 January 2011 one month would run on to 3 March, past the 1st, so only 29 days are
    // counted; AddMonths, by contrast, stops at 28 February.
    for (const Case& c : cases) EXPECT_EQ(c.got, c.expected);
}

// Years, months and days as the largest whole number of months that, added
// to the earlier date with a missing day running on into the next month, does
// not pass the later date, and the days left.
TEST(DateTexts, IntervalAgreesWithMonthSteppingOverRandomPairs) {
    std::mt19937 rng(2010);
    std::vector<std::pair<int, int>> pairs;
    const int from = static_cast<int>(D(1990, 1, 1));
    // Every third pair lies less than 70 days apart, where the ends of months weigh most; the
    // others span up to about eight years. About half have the second date later, which gives the
    // dash form.
    for (int i = 0; i < 3000; ++i) {
        const int a = from + static_cast<int>(rng() % 15000);
        const int span = i % 3 == 0 ? static_cast<int>(rng() % 70) : static_cast<int>(rng() % 3000);
        pairs.push_back({a, rng() % 2 ? a + span : a - span});
    }
    std::string input;
    for (auto [a, b] : pairs) input += std::to_string(a) + " " + std::to_string(b) + "\n";
    // shift takes the first of the target month and adds the day less one, so 31 January plus one
    // month is 1 February plus 30 days, 3 March in a common year. interval then tries one month
    // after another until the next would pass the later date.
    const std::string out = testing::RunPython(
        "import sys, datetime\n"
        "def day(n): return datetime.date.fromordinal(n + 693594)\n"
        "def shift(d, k):\n"
        "    i = d.year * 12 + d.month - 1 + k\n"
        "    return datetime.date(i // 12, i % 12 + 1, 1) + datetime.timedelta(days=d.day - 1)\n"
        "def interval(later, earlier):\n"
        "    if later < earlier: return '- ' + interval(earlier, later)\n"
        "    if later == earlier: return '0 jours'\n"
        "    k = 0\n"
        "    while shift(earlier, k + 1) <= later: k += 1\n"
        "    parts = []\n"
        "    y, m, d = k // 12, k % 12, (later - shift(earlier, k)).days\n"
        "    if y: parts.append('1 année' if y == 1 else '%d années' % y)\n"
        "    if m: parts.append('%d mois' % m)\n"
        "    if d: parts.append('1 jour' if d == 1 else '%d jours' % d)\n"
        "    return ', '.join(parts)\n"
        "for line in sys.stdin:\n"
        "    a, b = map(int, line.split())\n"
        "    print(interval(day(a), day(b)))\n",
        input);
    std::istringstream expected(out);
    int mismatches = 0;
    for (auto [a, b] : pairs) {
        std::string line;
        ASSERT_TRUE(std::getline(expected, line));
        // The times of day must not count: for two equal days the first is half a day earlier, and
        // 0 jours is still expected.
        const std::string got = FormatDateInterval(a + 0.25, b + 0.75);
        // Each mismatch is counted, but only the first ten are described; the total is checked
        // after the loop.
        if (got != line && ++mismatches <= 10) {
            int y1, m1, d1, y2, m2, d2;
            DecodeDate(a, y1, m1, d1);
            DecodeDate(b, y2, m2, d2);
            ADD_FAILURE() << d1 << "/" << m1 << "/" << y1 << " - " << d2 << "/" << m2 << "/" << y2 << ": " << got
                          << " expected " << line;
        }
    }
    EXPECT_EQ(mismatches, 0);
}

}  // namespace
}  // namespace vesora::UtilSistema
