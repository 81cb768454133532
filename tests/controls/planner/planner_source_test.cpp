// The item source: the period filter, the expansion of each row from its
// series' origin against python3-dateutil, and reading and writing rows of
// a dataset.
#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sstream>

#include "controls/planner/planner_source.h"
#include "foundation/recurrence/recurrence_rule.h"
#include "foundation/recurrence/recurrency_handler.h"
#include "platform/db/field.h"
#include "tests/foundation/python_oracle.h"
#include "tests/platform/db/memory_dataset.h"

namespace vesora::planner {
namespace {

using recurrence::FromMs;
using recurrence::MsPerDay;
using recurrence::ToMs;

// Builds a moment in milliseconds from calendar parts. The hour is widened to TMs before it is
// multiplied, so the whole sum is done in that type: 09:30 adds (9 * 60 + 30) * 60000 = 34,200,000
// to the date's own milliseconds.
TMs At(int year, int month, int day, int hour = 0, int minute = 0) {
    return ToMs(EncodeDate(year, month, day)) + (TMs(hour) * 60 + minute) * 60000;
}

// Occurrence lists are compared as text so that a failure prints readable dates. An empty list
// gives an empty string, and the start/end words have the shape ReadLine takes apart.
std::string Spans(const std::vector<std::pair<TMs, TMs>>& spans) {
    std::string text;
    for (const auto& [a, b] : spans)
        text += (text.empty() ? "" : " ") + FormatRuleDateTime(FromMs(a)) + "/" + FormatRuleDateTime(FromMs(b));
    return text;
}

// A series touches the period when its start lies in it, when its end lies in it, or when it
// begins before and ends after it. The third case is needed for long series with neither end
// inside.
TEST(PlannerSource, TheFilterReadsSeriesThatTouchThePeriod) {
    const TSourceFields fields;
    const std::string period = PeriodFilter(fields, EncodeDate(2026, 3, 1), EncodeDate(2026, 4, 1));
    EXPECT_EQ(period,
              "(MinTime between '2026-03-01' and '2026-04-01') or (MaxTime between '2026-03-01' and '2026-04-01') or "
              "((MinTime < '2026-03-01') and (MaxTime > '2026-04-01'))");
    // With no filter of the user's own, the period stands alone without brackets. With one, both
    // sides are bracketed, because the period filter is a chain of "or" and "and" binds tighter.
    EXPECT_EQ(CombinedFilter("", period), period);
    EXPECT_EQ(CombinedFilter("Prioridad = 2", "X"), "(Prioridad = 2) and (X)");
}

// A series whose current occurrence is one of its own (or, postponed, a
// moment after one), and the periods to show it in.
struct TRow {
    std::string Rule;
    // Origin is the moment the rule is expanded from, and Duration is added to it to give the end
    // handed to Python.
    TMs Origin, Duration;
    // Make does not set this. The test fills it in once Python has listed the occurrences to
    // choose from.
    TMs Start;
};

// Draws a row from a seed. The same seed may draw another row under another compiler or standard
// library, which does no harm: the expected occurrences are computed from the row actually drawn.
class TRowMaker {
public:
    explicit TRowMaker(unsigned seed) : FRandom(seed) {}
    // Both bounds are included, so Pick(0, 4) can index an array of five.
    int Pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(FRandom); }

    TRow Make() {
        // The fourth pattern has no %d. The interval is passed to snprintf all the same, and an
        // argument left over by the format is ignored.
        static const char* const Kinds[] = {"HOURLY;INTERVAL=%d", "DAILY;INTERVAL=%d", "WEEKLY;INTERVAL=%d",
                                            "WEEKLY;BYDAY=MO,WE,FR", "MONTHLY;INTERVAL=%d"};
        const int kind = Pick(0, 4);
        char rule[80];
        // Hourly rules take intervals up to 30, so that some step over a whole day; the other
        // kinds stay at 3 or less.
        std::snprintf(rule, sizeof rule, Kinds[kind], Pick(1, kind == 0 ? 30 : 3));
        TRow row;
        // Days stop at 28 so that the date exists in every month, February included.
        row.Origin = At(Pick(2016, 2026), Pick(1, 12), Pick(1, 28), Pick(0, 23), Pick(0, 59));
        // From zero to three days in whole minutes, which gives both occurrences without length
        // and ones that overlap the next.
        row.Duration = TMs(Pick(0, 3 * 24 * 60)) * 60000;
        row.Rule = std::string("RRULE:FREQ=") + rule;
        // Every rule gets either a COUNT or an UNTIL, so each series is finite and Python can list
        // it completely.
        if (Pick(0, 1) == 0)
            row.Rule += ";COUNT=" + std::to_string(Pick(1, 400));
        else
            row.Rule += ";UNTIL=" + FormatRuleDateTime(FromMs(row.Origin + TMs(Pick(1, 3000)) * MsPerDay));
        return row;
    }

private:
    std::mt19937 FRandom;
};

// Reads a script whole. A file that cannot be opened leaves the text empty, which is recorded as a
// failure under its name; the function still returns, since gtest's fatal assertions need a void
// function.
std::string ReadSeriesScript(const char* name) {
    std::ifstream file(std::string(VESORA_SERIES_SCRIPTS) + "/" + name);
    std::stringstream text;
    text << file.rdbuf();
    EXPECT_FALSE(text.str().empty()) << name;
    return text.str();
}

// Parses one line of Python's answer: start/end pairs separated by white space. A blank line gives
// an empty list, which the caller treats as a failure.
std::vector<std::pair<TMs, TMs>> ReadLine(const std::string& line) {
    std::vector<std::pair<TMs, TMs>> spans;
    std::istringstream words(line);
    std::string word;
    while (words >> word) {
        const std::size_t slash = word.find('/');
        spans.emplace_back(ToMs(ParseRuleDateTime(word.substr(0, slash))), ToMs(ParseRuleDateTime(word.substr(slash + 1))));
    }
    return spans;
}

// For seeded random series, the items of a day, a week and a month around
// the current occurrence are the current occurrence and then python3-
// dateutil's occurrences of the series from its origin that start after it.
TEST(PlannerSource, RowsExpandAsDateutilReadsTheSeriesFromItsOrigin) {
    // All the series go to Python in a single run, one line each, and the answers are matched to
    // the rows by position. Input lines and rows must therefore be added together, in the same
    // order.
    const std::string program = ReadSeriesScript("series_stops.py") + ReadSeriesScript("dateutil_series.py");
    std::vector<TRow> rows;
    std::string input;
    for (unsigned seed = 1; seed <= 300; ++seed) {
        TRowMaker maker(seed);
        rows.push_back(maker.Make());
        const TRow& row = rows.back();
        // Spaces separate the fields of a line, which works because the generated rules contain
        // none.
        input += row.Rule + " " + FormatRuleDateTime(FromMs(row.Origin)) + " " +
                 FormatRuleDateTime(FromMs(row.Origin + row.Duration)) + " -\n";
    }
    std::istringstream expected(testing::RunPython(program, input));
    for (unsigned i = 0; i < rows.size(); ++i) {
        TRow& row = rows[i];
        std::string line;
        ASSERT_TRUE(std::getline(expected, line));
        const std::vector<std::pair<TMs, TMs>> all = ReadLine(line);
        ASSERT_FALSE(all.empty());
        // These seeds start at 10000, away from the 1 to 300 that made the rows, so the choices
        // below do not repeat the draws behind the row itself.
        TRowMaker maker(10000 + i);
        // The current occurrence: one of the series', or one postponed by
        // up to a day (an alarm put off).
        row.Start = all[std::size_t(maker.Pick(0, int(all.size()) - 1))].first;
        // One row in three is postponed, by a minute to a whole day.
        if (maker.Pick(0, 2) == 0) row.Start += TMs(maker.Pick(1, 1440)) * 60000;
        const TMs current = row.Start;
        // The division cuts the current moment down to a whole day. The periods then begin between
        // 2 days before that day and 20 days after it, so the current occurrence may fall inside,
        // across the start or wholly before.
        const TMs day = (current / MsPerDay + maker.Pick(-2, 20)) * MsPerDay;
        const TMs periods[][2] = {{day, day + MsPerDay}, {day, day + 7 * MsPerDay}, {day, day + 31 * MsPerDay}};
        for (const auto& period : periods) {
            std::vector<std::pair<TMs, TMs>> want;
            // The period's end is excluded. An occurrence that ends exactly at the period's start
            // does not touch it, but one of zero length lying on that start does, which is why the
            // start is tested separately from the end.
            auto touches = [&](TMs a, TMs b) { return a < period[1] && (a >= period[0] || b > period[0]); };
            // The current occurrence goes first because the loop adds only later ones. Postponing
            // can pass over some: an hourly occurrence moved from 09:00 to 10:30 drops the one at
            // 10:00 and goes on at 11:00.
            if (touches(current, current + row.Duration)) want.emplace_back(current, current + row.Duration);
            for (const auto& o : all)
                if (o.first > current && touches(o.first, o.second)) want.push_back(o);
            EXPECT_EQ(Spans(RowOccurrences(current, current + row.Duration, row.Rule, row.Origin, period[0], period[1])),
                      Spans(want))
                << "seed " << i + 1 << ": " << row.Rule << " from " << FormatRuleDateTime(FromMs(row.Origin))
                << ", current " << FormatRuleDateTime(FromMs(current));
        }
    }
}

TEST(PlannerSource, PostponedAndExceptedOccurrences) {
    // Daily at 09:00 from 1 March, five times; the 3 March alarm put off
    // to 11:30: it shows there, and the series goes on from its own dates.
    const std::string daily = "RRULE:FREQ=DAILY;COUNT=5";
    const TMs hour = 3600000;
    // COUNT=5 is counted from 1 March, so the series ends on 5 March; counted from the 3rd it
    // would run to the 7th. The later items last an hour, the length of the current occurrence,
    // and keep to 09:00.
    EXPECT_EQ(Spans(RowOccurrences(At(2026, 3, 3, 11, 30), At(2026, 3, 3, 12, 30), daily, At(2026, 3, 1, 9),
                                   At(2026, 3, 1), At(2026, 4, 1))),
              Spans({{At(2026, 3, 3, 11, 30), At(2026, 3, 3, 12, 30)},
                     {At(2026, 3, 4, 9), At(2026, 3, 4, 9) + hour},
                     {At(2026, 3, 5, 9), At(2026, 3, 5, 9) + hour}}))
        << "not restarted from the current occurrence";
    // An exception on 4 March leaves a gap.
    const std::string excepted = daily + "#EXDATES:" + FormatRuleDateTime(FromMs(At(2026, 3, 4, 8))) + "/" +
                                 FormatRuleDateTime(FromMs(At(2026, 3, 4, 12)));
    // The excepted range, 08:00 to 12:00, covers the 09:00 occurrence. That occurrence still uses
    // up one of the five, so the series ends on the 5th and not the 6th.
    EXPECT_EQ(Spans(RowOccurrences(At(2026, 3, 3, 9), At(2026, 3, 3, 10), excepted, At(2026, 3, 1, 9), At(2026, 3, 1),
                                   At(2026, 4, 1))),
              Spans({{At(2026, 3, 3, 9), At(2026, 3, 3, 10)}, {At(2026, 3, 5, 9), At(2026, 3, 5, 10)}}));
    // A rule that cannot be read, or no rule, leave the current occurrence.
    for (const char* rule : {"", "RRULE:FREQ=SOMETIMES", "garbage"})
        EXPECT_EQ(RowOccurrences(At(2026, 3, 3, 9), At(2026, 3, 3, 10), rule, At(2026, 3, 1, 9), At(2026, 3, 1),
                                 At(2026, 4, 1))
                      .size(),
                  1u)
            << rule;
    // A current occurrence before the period is left out, its later ones not.
    EXPECT_EQ(Spans(RowOccurrences(At(2026, 2, 27, 9), At(2026, 2, 27, 10), "RRULE:FREQ=WEEKLY;COUNT=3",
                                   At(2026, 2, 27, 9), At(2026, 3, 1), At(2026, 4, 1))),
              Spans({{At(2026, 3, 6, 9), At(2026, 3, 6, 10)}, {At(2026, 3, 13, 9), At(2026, 3, 13, 10)}}));
}

// A planner source over an in-memory table, with March 2026 as its period.
class TSourceTest : public ::testing::Test {
protected:
    TSourceTest() {
        Rows.Structure = {{"IdRegistro", ftInteger},     {"Descripcion", ftString, 40}, {"Notas", ftMemo},
                          {"FechaIniActual", ftDateTime}, {"FechaFinActual", ftDateTime}, {"mRecurrencia", ftMemo},
                          {"MinTime", ftDateTime},        {"MaxTime", ftDateTime}};
        Rows.Open();
        Source.DataSet = &Rows;
        // Only the subject's column is named here; the others are found under the names that
        // Fields already holds.
        Source.Fields.Subject = "Descripcion";
        Source.SetPeriod(At(2026, 3, 1), At(2026, 4, 1));
    }
    // The values follow the order of Structure. The origin is stored in MinTime, and MaxTime
    // receives the end of the current occurrence even when the rule goes on after it.
    void Add(int key, const char* caption, TMs start, TMs end, const char* rule, TMs origin) {
        Rows.AppendRecordValues({Variant(key), Variant(caption), Variant("notes"), Variant(FromMs(start)),
                                 Variant(FromMs(end)), Variant(rule), Variant(FromMs(origin)), Variant(FromMs(end))});
    }
    // Source keeps a pointer to Rows, so Rows is declared first and destroyed last.
    testing::TMemoryDataSet Rows;
    TPlannerSource Source;
};

TEST_F(TSourceTest, ReadingRunsTheFilterHandlersAroundTheWalk) {
    Add(1, "Single", At(2026, 3, 3, 9), At(2026, 3, 3, 10), "", At(2026, 3, 3, 9));
    // The series runs from 24 February, with its current occurrence on 10 March. The one on 3
    // March is inside the period but earlier than the current one, so it is not expected; those of
    // the 17th, 24th and 31st are.
    Add(-2, "Weekly", At(2026, 3, 10, 8), At(2026, 3, 10, 8, 1), "RRULE:FREQ=WEEKLY;COUNT=10", At(2026, 2, 24, 8));
    Add(3, "April", At(2026, 4, 3, 9), At(2026, 4, 3, 10), "", At(2026, 4, 3, 9));
    std::vector<std::string> heard;
    Source.OnSetFilter = [&](TPlannerSource&) { heard.push_back("set"); };
    Source.OnResetFilter = [&](TPlannerSource&) { heard.push_back("reset"); };
    // The handler gets the item by reference, so the star it adds to later occurrences shows in
    // what Read returns. The dataset must stand on the item's row for each occurrence, not just
    // the current one.
    Source.OnFieldsToItem = [&](TPlannerSource& source, TPlannerItem& item) {
        EXPECT_EQ(source.DataSet->FieldByName("IdRegistro")->AsInteger(), item.Key) << "on the item's row";
        item.Caption += item.Current ? "" : " *";
    };
    const std::vector<TPlannerItem> items = Source.Read();
    EXPECT_EQ(heard, (std::vector<std::string>{"set", "reset"}));
    std::vector<std::string> captions;
    for (const TPlannerItem& item : items) captions.push_back(item.Caption + " " + FormatRuleDateTime(FromMs(item.Start)));
    EXPECT_EQ(captions, (std::vector<std::string>{"Single 20260303T090000", "Weekly 20260310T080000",
                                                  "Weekly * 20260317T080000", "Weekly * 20260324T080000",
                                                  "Weekly * 20260331T080000"}));
    EXPECT_EQ(items[0].Notes, "notes");

    // A failure in the walk still resets the filter.
    heard.clear();
    Source.OnFieldsToItem = [](TPlannerSource&, TPlannerItem&) { throw EDatabaseError("broken"); };
    // The exception has to reach the caller as well as let the reset handler run.
    EXPECT_THROW(Source.Read(), EDatabaseError);
    EXPECT_EQ(heard, (std::vector<std::string>{"set", "reset"}));
}

TEST_F(TSourceTest, WriteBackPostsTheCurrentOccurrenceOnly) {
    Add(1, "Single", At(2026, 3, 3, 9), At(2026, 3, 3, 10), "", At(2026, 3, 3, 9));
    Add(2, "Daily", At(2026, 3, 5, 9), At(2026, 3, 5, 10), "RRULE:FREQ=DAILY;COUNT=3", At(2026, 3, 5, 9));
    const std::vector<TPlannerItem> items = Source.Read();
    // One single item and three daily ones: items[1] is the current daily occurrence of 5 March,
    // items[2] the one of the 6th.
    ASSERT_EQ(items.size(), 4u);
    EXPECT_TRUE(Source.WriteBack(items[0], At(2026, 3, 4, 9), At(2026, 3, 4, 11)));
    ASSERT_TRUE(Rows.Locate("IdRegistro", Variant(1), {}));
    EXPECT_EQ(ToMs(Rows.FieldByName("FechaIniActual")->AsDateTime()), At(2026, 3, 4, 9));
    EXPECT_EQ(ToMs(Rows.FieldByName("FechaFinActual")->AsDateTime()), At(2026, 3, 4, 11));
    EXPECT_FALSE(Source.WriteBack(items[2], At(2026, 3, 9, 9), At(2026, 3, 9, 10))) << "a later occurrence";
    TPlannerItem gone = items[0];
    // No row has this key, and WriteBack answers that with false, not with an exception.
    gone.Key = 9;
    EXPECT_FALSE(Source.WriteBack(gone, At(2026, 3, 9, 9), At(2026, 3, 9, 10)));

    // A refused post leaves the row as it was and browsing.
    Rows.PostFailures = 1;
    // The edit must be cancelled before the exception leaves WriteBack; otherwise the table would
    // stay in edit state with the new times in the row.
    EXPECT_THROW(Source.WriteBack(items[1], At(2026, 3, 6, 9), At(2026, 3, 6, 10)), EDatabaseError);
    EXPECT_EQ(Rows.State(), dsBrowse);
    ASSERT_TRUE(Rows.Locate("IdRegistro", Variant(2), {}));
    EXPECT_EQ(ToMs(Rows.FieldByName("FechaIniActual")->AsDateTime()), At(2026, 3, 5, 9));

    // The flag belongs to the source. The same item was written successfully above, so the refusal
    // comes from the flag alone.
    Source.ReadOnly = true;
    EXPECT_FALSE(Source.WriteBack(items[0], At(2026, 3, 8, 9), At(2026, 3, 8, 10)));
}

}  // namespace
}  // namespace vesora::planner
