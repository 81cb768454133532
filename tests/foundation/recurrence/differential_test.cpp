// Thousands of seeded random series of the kinds where the program's reading
// of a rule agrees with the usual one, expanded here and in Python, one
// Python process per batch of series: by an independent expansion written
// for these tests (data/reference_series.py, standard library only) and by
// python3-dateutil's rrule (data/dateutil_series.py). Both apply the
// program's stop rules (data/series_stops.py) to their candidates. Every
// occurrence and MaxTime must agree; a mismatch names the seed that makes the
// series (TSeriesMaker(Seed, Kinds).Make()).
#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sstream>

#include "foundation/recurrence/recurrence_rule.h"
#include "recurrence_test_support.h"
#include "tests/foundation/python_oracle.h"
#include "tests/support/test_data_dir.h"

namespace vesora {
namespace {

using testing::At;

constexpr double Minute = 1.0 / 1440;

struct TRandomSeries {
    // The line the independent expansion reads.
    std::string Oracle;
    testing::TSeriesInput Input;
};

// Hourly and daily with an interval; daily on weekdays; weekly, with weekdays
// or not; monthly from days 1-28, alone, on weekdays or on n-th weekdays;
// yearly not from 29 February, alone, in ascending months, or on n-th
// weekdays of months.
struct TSeriesKinds {
    // Ordinals -1 to -5 beside 1 to 5.
    bool FromTheEnd = true;
    // Yearly rules on n-th weekdays: 1-3 codes in one or more months, or else
    // one code in one month.
    bool SeveralYearlyWeekdays = true;
};

class TSeriesMaker {
public:
    TSeriesMaker(unsigned Seed, TSeriesKinds Kinds) : FRandom(Seed), FKinds(Kinds) {}

    TRandomSeries Make();

private:
    int Pick(int Low, int High) { return std::uniform_int_distribution<int>(Low, High)(FRandom); }
    std::string Weekdays(int Most, bool Ordinals);
    std::string Exceptions(const TRandomSeries& Series);

    std::mt19937 FRandom;
    TSeriesKinds FKinds;
};

std::string TSeriesMaker::Weekdays(int Most, bool Ordinals) {
    static const char* const Codes[] = {"MO", "TU", "WE", "TH", "FR", "SA", "SU"};
    std::string list;
    for (int i = Pick(1, Most); i > 0; --i) {
        int ordinal = Ordinals ? Pick(1, 5) * (FKinds.FromTheEnd && Pick(0, 2) == 0 ? -1 : 1) : 0;
        list += (list.empty() ? "" : ",") + (ordinal ? std::to_string(ordinal) : "") + Codes[Pick(0, 6)];
    }
    return list;
}

std::string Join(const std::vector<int>& Values) {
    std::string text;
    for (int v : Values) text += (text.empty() ? "" : ",") + std::to_string(v);
    return text;
}

TRandomSeries TSeriesMaker::Make() {
    static const char* const Frequencies[] = {"HOURLY", "DAILY", "WEEKLY", "MONTHLY", "YEARLY"};
    int kind = Pick(0, 11);
    if (kind == 10 && !FKinds.SeveralYearlyWeekdays) kind = 11;
    const int unit = kind == 0 ? 0 : kind <= 2 ? 1 : kind <= 4 ? 2 : kind <= 7 ? 3 : 4;
    int interval = 1;
    std::vector<int> months;
    std::string weekdays;
    switch (kind) {
        case 0: interval = Pick(1, 30); break;
        case 1: interval = Pick(1, 10); break;
        case 2: weekdays = Weekdays(5, false); break;
        case 3: interval = Pick(1, 4); break;
        case 4: interval = Pick(1, 4); weekdays = Weekdays(5, false); break;
        case 5: interval = Pick(1, 6); break;
        case 6: interval = Pick(1, 3); weekdays = Weekdays(5, false); break;
        case 7: interval = Pick(1, 3); weekdays = Weekdays(3, true); break;
        case 8: interval = Pick(1, 4); break;
        case 9:
        case 10:
            interval = Pick(1, 3);
            for (int m = 1; m <= 12; ++m)
                if (Pick(0, 3) == 0) months.push_back(m);
            if (months.empty()) months.push_back(Pick(1, 12));
            if (kind == 10) weekdays = Weekdays(3, true);
            break;
        default:
            interval = Pick(1, 2);
            months.push_back(Pick(1, 12));
            weekdays = Weekdays(FKinds.SeveralYearlyWeekdays ? 3 : 1, true);
            break;
    }

    TRandomSeries s;
    const int year = Pick(1990, 2030), month = Pick(1, 12);
    int lastDay = unit == 3 ? 28 : DaysInAMonth(year, month);
    if (unit == 4 && month == 2) lastDay = 28;
    s.Input.Start = At(year, month, Pick(1, lastDay), Pick(0, 23), Pick(0, 59), Pick(0, 59));
    s.Input.End = s.Input.Start + Pick(0, 72 * 60) * Minute + Pick(0, 59) * Minute / 60;

    const double unitDays[] = {1.0 / 24, 1, 7, 30.5, 365.25};
    const int spans[] = {300, 120, 60, 48, 40};
    auto later = [&] {
        TDateTime t = s.Input.Start + Pick(0, spans[unit]) * unitDays[unit];
        t = std::floor(t) + (Pick(0, 3) == 0 ? 0 : Pick(0, 86399) / 86400.0);
        return ParseRuleDateTime(FormatRuleDateTime(t));  // whole seconds
    };
    int count = 0;
    std::string until = "-", limit = "-";
    switch (Pick(0, 4)) {
        case 0: count = Pick(1, 40); break;
        case 1: count = Pick(1, 40); s.Input.Limit = later(); break;
        case 2: until = FormatRuleDateTime(later()); break;
        case 3: s.Input.Limit = later(); break;
        default:
            if (unit >= 3 && weekdays.empty()) break;  // one hundred years
            count = Pick(1, 40);
            break;
    }
    if (s.Input.Limit != 0) limit = FormatRuleDateTime(s.Input.Limit);

    s.Input.Rule = std::string("RRULE:FREQ=") + Frequencies[unit];
    if (count) s.Input.Rule += ";COUNT=" + std::to_string(count);
    if (until != "-") s.Input.Rule += ";UNTIL=" + until;
    if (interval > 1) s.Input.Rule += ";INTERVAL=" + std::to_string(interval);
    if (!months.empty()) s.Input.Rule += ";BYMONTH=" + Join(months);
    if (!weekdays.empty()) s.Input.Rule += ";BYDAY=" + weekdays;
    const std::string exceptions = Exceptions(s);
    if (!exceptions.empty()) s.Input.Rule += "#EXDATES:" + exceptions;

    s.Oracle = std::string(Frequencies[unit]) + " " + std::to_string(interval) + " " +
               (count ? std::to_string(count) : "-") + " " + until + " " + limit + " " +
               (months.empty() ? "-" : Join(months)) + " " + (weekdays.empty() ? "-" : weekdays) + " " +
               FormatRuleDateTime(s.Input.Start) + " " + FormatRuleDateTime(s.Input.End) + " " +
               (exceptions.empty() ? "-" : exceptions);
    return s;
}

// Ranges over some of the series' own occurrences: one exactly, a whole day,
// one a second too short, or anywhere in the series' span.
std::string TSeriesMaker::Exceptions(const TRandomSeries& Series) {
    std::vector<std::pair<TDateTime, TDateTime>> all;
    TRecurrencyHandler handler;
    testing::Prepare(handler, Series.Input);
    TDateTime start, end;
    while (handler.NextDate(start, end) && all.size() < 2000) all.emplace_back(start, end);
    std::string ranges;
    auto add = [&](TDateTime from, TDateTime to) {
        ranges += (ranges.empty() ? "" : ",") + FormatRuleDateTime(from) + "/" + FormatRuleDateTime(to);
    };
    const double second = 1.0 / 86400;
    for (int i = Pick(0, 3); i > 0; --i) {
        const auto& o = all[static_cast<std::size_t>(Pick(0, static_cast<int>(all.size()) - 1))];
        switch (Pick(0, 4)) {
            case 0: add(o.first, o.second); break;
            case 1: add(std::floor(o.first), std::floor(o.first) + Pick(0, 1)); break;
            case 2: add(o.first + second, o.second); break;
            case 3: add(o.first - Pick(0, 3) * 0.25, o.second + Pick(0, 3) * 0.25); break;
            default: add(all.front().first, all.front().second); break;
        }
    }
    return ranges;
}

std::string ReadScript(const std::string& Name) {
    std::ifstream file(TestDataDir() + "/" + Name);
    std::stringstream text;
    text << file.rdbuf();
    EXPECT_FALSE(text.str().empty()) << Name;
    return text.str();
}

// Makes Batches x 1,000 series, series i of batch b from seed FirstSeed +
// b x 1,000 + i, hands each batch to one run of the Python Script (after the
// shared stop rules) as one Line per series, and compares its answers with
// the handler's occurrences and MaxTime.
void ExpectAgreement(const std::string& Script, std::string (*Line)(const TRandomSeries&), TSeriesKinds Kinds,
                     unsigned FirstSeed, unsigned Batches) {
    const std::string program = ReadScript("series_stops.py") + ReadScript(Script);
    for (unsigned batch = 0; batch < Batches; ++batch) {
        const unsigned batchSeed = FirstSeed + batch * 1000;
        std::vector<TRandomSeries> series;
        std::string input;
        for (unsigned i = 0; i < 1000; ++i) {
            series.push_back(TSeriesMaker(batchSeed + i, Kinds).Make());
            input += Line(series.back()) + "\n";
        }
        std::istringstream expected(testing::RunPython(program, input));
        for (unsigned i = 0; i < series.size(); ++i) {
            const TRandomSeries& s = series[i];
            std::string line;
            ASSERT_TRUE(std::getline(expected, line)) << Script << " stopped short";
            TRecurrencyHandler handler;
            testing::Prepare(handler, s.Input);
            std::string ours;
            TDateTime start, end;
            while (handler.NextDate(start, end))
                ours += (ours.empty() ? "" : " ") + FormatRuleDateTime(start) + "/" + FormatRuleDateTime(end);
            ASSERT_EQ(ours, line) << "seed " << batchSeed + i << ": " << s.Input.Rule
                                  << "\n  from " << FormatRuleDateTime(s.Input.Start) << "\n  "
                                  << Script << " read: " << Line(s);
            const std::string lastEnd = line.empty() ? FormatRuleDateTime(s.Input.End) : line.substr(line.size() - 15);
            ASSERT_EQ(FormatRuleDateTime(handler.MaxTime()), lastEnd) << "seed " << batchSeed + i << ": " << s.Input.Rule;
        }
    }
}

TEST(Differential, AgreesWithAnIndependentExpansion) {
    ExpectAgreement("reference_series.py", [](const TRandomSeries& s) { return s.Oracle; }, TSeriesKinds{},
                    20120305, 4);
}

// Left out, where the program differs from rrule by design: monthly rules
// from the 29th-31st and yearly ones from 29 February (clamped to the month's
// end, not skipped), daily rules on weekdays with an interval (ignored),
// yearly rules on weekdays without months (the start's month only) and months
// out of order (taken as listed). Ordinals from the month's end and several
// n-th weekdays in a year are left to the independent expansion.
TEST(Differential, AgreesWithDateutil) {
    ExpectAgreement(
        "dateutil_series.py",
        [](const TRandomSeries& s) {
            return s.Input.Rule + " " + FormatRuleDateTime(s.Input.Start) + " " + FormatRuleDateTime(s.Input.End) +
                   " " + (s.Input.Limit != 0 ? FormatRuleDateTime(s.Input.Limit) : "-");
        },
        TSeriesKinds{.FromTheEnd = false, .SeveralYearlyWeekdays = false}, 19900101, 4);
}

}  // namespace
}  // namespace vesora
