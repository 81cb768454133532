// Periodic alarms live through two years of a simulated clock: each seeded
// random alarm (hourly, daily, on weekdays, weekly, monthly from any day of
// the month or on n-th weekdays, yearly from any day or in listed months,
// with counts, untils and exception ranges; its first occurrence up to a
// year before the clock starts) is posted once, then posted again at each of
// its activations as the alarm timer does, a few seconds late. The
// activations must be the occurrences after the first post that
// python3-dateutil's rrule expands from the series' first occurrence
// (data/activation_series.py, after the recurrence tests' stop rules), none
// an exception; a series that ends is switched off, its rule set aside, and
// the main window told once. A mismatch names the seed.
#include <gtest/gtest.h>

#include <random>
#include <sstream>

#include "foundation/recurrence/recurrency_handler.h"
#include "tests/data/calendar_fixture.h"
#include "tests/data/module_fixture.h"
#include "tests/foundation/python_oracle.h"
#include "tests/support/test_data_dir.h"

namespace vesora::testing {
namespace {

constexpr double Second = 1.0 / 86400;

struct TRandomAlarm {
    std::string Rule;
    TDateTime Start = 0;
};

class TAlarmMaker {
public:
    explicit TAlarmMaker(unsigned seed, TDateTime clockStart) : FRandom(seed), FClock(clockStart) {}
    TRandomAlarm Make();

private:
    int Pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(FRandom); }
    std::string Weekdays(int most, bool ordinals);
    std::string Exceptions(const TRandomAlarm& alarm);

    std::mt19937 FRandom;
    TDateTime FClock;
};

std::string TAlarmMaker::Weekdays(int most, bool ordinals) {
    static const char* const codes[] = {"MO", "TU", "WE", "TH", "FR", "SA", "SU"};
    bool taken[7] = {};
    for (int i = Pick(1, most); i > 0; --i) taken[Pick(0, 6)] = true;
    std::string list;
    for (int d = 0; d < 7; ++d)
        if (taken[d]) list += (list.empty() ? "" : ",") + (ordinals ? std::to_string(Pick(1, 4)) : "") + codes[d];
    return list;
}

TRandomAlarm TAlarmMaker::Make() {
    TRandomAlarm a;
    std::string rule;
    int interval = 1;
    const int kind = Pick(0, 9);
    switch (kind) {
        case 0: rule = "HOURLY"; interval = Pick(20, 72); break;
        case 1: rule = "DAILY"; interval = Pick(1, 5); break;
        case 2: rule = "DAILY;BYDAY=" + Weekdays(5, false); break;
        case 3: rule = "WEEKLY"; interval = Pick(1, 3); break;
        case 4: rule = "WEEKLY;BYDAY=" + Weekdays(3, false); interval = Pick(1, 3); break;
        case 5: rule = "MONTHLY"; interval = Pick(1, 4); break;
        case 6: rule = "MONTHLY;BYDAY=" + Weekdays(2, Pick(0, 1) == 1); interval = Pick(1, 2); break;
        case 7: rule = "YEARLY"; break;
        case 8: {
            std::string months;
            for (int m = 1; m <= 12; ++m)
                if (Pick(0, 3) == 0) months += (months.empty() ? "" : ",") + std::to_string(m);
            rule = "YEARLY;BYMONTH=" + (months.empty() ? std::to_string(Pick(1, 12)) : months);
            break;
        }
        default: rule = "YEARLY;BYMONTH=" + std::to_string(Pick(1, 12)) + ";BYDAY=" + Weekdays(1, true); break;
    }
    // From up to a year before the clock starts to a month after; month
    // ends and 29 February often.
    TDateTime day = std::floor(FClock) + Pick(-365, 30);
    if (Pick(0, 3) == 0) {
        int y, m, d;
        DecodeDate(day, y, m, d);
        day = kind == 7 && Pick(0, 1) ? EncodeDate(2012, 2, 29) : EncodeDate(y, m, DaysInAMonth(y, m) - Pick(0, 2));
    }
    a.Start = day + Pick(0, 23) / 24.0 + Pick(0, 59) / 1440.0;

    std::string head = "RRULE:FREQ=" + rule.substr(0, rule.find(';'));
    std::string tail = rule.find(';') == std::string::npos ? "" : rule.substr(rule.find(';'));
    switch (Pick(0, 3)) {
        case 0: head += ";COUNT=" + std::to_string(Pick(1, 30)); break;
        case 1: head += ";UNTIL=" + FormatRuleDateTime(std::floor(FClock) + Pick(-30, 800) + Pick(0, 1) * 0.5); break;
        default: break;
    }
    if (interval > 1) head += ";INTERVAL=" + std::to_string(interval);
    a.Rule = head + tail;
    const std::string ranges = Exceptions(a);
    if (!ranges.empty()) a.Rule += "#EXDATES:" + ranges;
    return a;
}

// Ranges over occurrences of the series within the two years: one exactly
// (the alarm's minute), its whole day, or a few days.
std::string TAlarmMaker::Exceptions(const TRandomAlarm& alarm) {
    TRecurrencyHandler handler;
    handler.Recurrency = alarm.Rule;
    handler.StartTime = alarm.Start;
    handler.EndTime = alarm.Start + 60 * Second;
    handler.Generate();
    handler.SeekAfter(FClock);
    std::vector<TDateTime> starts;
    TDateTime start, end;
    while (starts.size() < 300 && handler.NextDate(start, end) && start < FClock + 700) starts.push_back(start);
    std::string ranges;
    if (starts.empty()) return ranges;
    for (int i = Pick(0, 3); i > 0; --i) {
        const TDateTime o = starts[static_cast<std::size_t>(Pick(0, static_cast<int>(starts.size()) - 1))];
        std::string from, to;
        switch (Pick(0, 2)) {
            case 0: from = FormatRuleDateTime(o), to = FormatRuleDateTime(o + 60 * Second); break;
            case 1: from = to = FormatRuleDateTime(std::floor(o)); break;
            default: from = FormatRuleDateTime(std::floor(o)), to = FormatRuleDateTime(std::floor(o) + Pick(1, 6)); break;
        }
        ranges += (ranges.empty() ? "" : ",") + from + "/" + to;
    }
    return ranges;
}

class ActivationDifferential : public TModuleFixture {
protected:
    TDefaultOptions Options;
};

TEST_F(ActivationDifferential, AlarmsFireAtTheOccurrencesOfTheirSeriesFromItsOrigin) {
    const TDateTime clockStart = At(2024, 1, 10, 9, 17, 23);
    const TDateTime horizon = clockStart + 730;
    constexpr unsigned firstSeed = 20240110, count = 100;

    std::vector<TRandomAlarm> alarms;
    std::string input;
    for (unsigned i = 0; i < count; ++i) {
        alarms.push_back(TAlarmMaker(firstSeed + i, clockStart).Make());
        input += alarms.back().Rule + " " + FormatRuleDateTime(alarms.back().Start) + " " +
                 FormatRuleDateTime(alarms.back().Start + 60 * Second) + " " + FormatRuleDateTime(horizon) + "\n";
    }
    const std::string program = ReadScript(TestDataDir() + "/../../foundation/recurrence/data/series_stops.py") +
                                ReadScript(TestDataDir() + "/activation_series.py");
    std::istringstream expected(RunPython(program, input));

    // The attachments table stays open, as for the whole run of the program.
    Data("TblBlobs").Open();
    TDataSet& query = Data("QryAvisos");
    // Only the activations matter here: the texts of the alarms window are
    // left uncomputed, which spares most of the time of a post.
    query.OnCalcFields = nullptr;
    query.Open();
    std::mt19937 late(firstSeed);
    int ended = 0, fired = 0;
    for (unsigned i = 0; i < count; ++i) {
        const TRandomAlarm& a = alarms[i];
        const std::string trace = "seed " + std::to_string(firstSeed + i) + ": " + a.Rule + " from " +
                                  FormatRuleDateTime(a.Start);
        std::string line;
        ASSERT_TRUE(std::getline(expected, line)) << "the oracle stopped short";
        // The occurrences after the first post, up to the first one past the two years.
        std::vector<std::string> due;
        std::istringstream pairs(line);
        for (std::string pair; pairs >> pair;) {
            const std::string start = pair.substr(0, 15);
            if (ParseRuleDateTime(start) <= clockStart) continue;
            due.push_back(start);
            if (ParseRuleDateTime(start) > horizon) break;
        }

        Host.Clock = clockStart;
        Log.clear();
        query.Append();
        Fill(query, {{"IdRegistro", Variant(static_cast<std::int32_t>(i + 1))}, {"FActivo", true},
                     {"Tipo", Variant(1)}, {"Descripcion", "Alarme"}, {"mRecurrencia", a.Rule},
                     {"FechaIni", When(std::floor(a.Start))}, {"HoraIni", When(a.Start - std::floor(a.Start))}});
        query.Post();
        std::vector<std::string> activations;
        auto activation = [&] {
            return query.FieldByName("Fecha")->AsDateTime() + query.FieldByName("Hora")->AsDateTime();
        };
        while (query.FieldByName("FActivo")->AsBoolean()) {
            activations.push_back(FormatRuleDateTime(activation()));
            if (activation() > horizon) break;
            // The timer fires a few seconds after the activation.
            Host.Clock = activation() + std::uniform_int_distribution<int>(0, 20)(late) * Second;
            query.Edit();
            query.Post();
            ++fired;
        }
        ASSERT_EQ(activations, due) << trace;
        const bool endsWithin = due.empty() || ParseRuleDateTime(due.back()) <= horizon;
        ASSERT_EQ(query.FieldByName("FActivo")->AsBoolean(), !endsWithin) << trace;
        if (endsWithin) {
            ++ended;
            EXPECT_TRUE(query.FieldByName("mRecurrencia")->IsNull()) << trace;
            EXPECT_EQ(query.FieldByName("mRecurrenciaBk")->AsString(), a.Rule) << trace;
            EXPECT_EQ(HostCalls(Log), TLog{"alarm deactivated 2"}) << trace;
        } else {
            EXPECT_EQ(HostCalls(Log), TLog{}) << trace;
        }
        EXPECT_EQ(Text(query.FieldByName("MinTime")->AsDateTime()), Text(a.Start)) << trace;
    }
    // The cases reach both ends of the rules.
    EXPECT_GT(ended, 15);
    EXPECT_LT(ended, 85);
    EXPECT_GT(fired, 2000);
}

}  // namespace
}  // namespace vesora::testing
