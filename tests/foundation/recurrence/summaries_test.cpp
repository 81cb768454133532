// The rule summaries over a dataset with Tipo, mRecurrencia and
// mRecurrenciaBk: one record per case, each with its period text, end text
// and hourly-or-daily answer. They search the stored text as it stands.
#include <gtest/gtest.h>

#include <optional>

#include "foundation/recurrence/recurrence_texts.h"
#include "tests/platform/db/memory_dataset.h"

namespace vesora {
namespace {

// Checks the texts and the answer derived from a stored recurrence rule. The main test loads an
// array of cases into a memory dataset, one record per case, then walks array and dataset
// together, so both must keep the same order. The summary routines take the dataset and read its
// current record, so nothing but the cursor position ties a record to its expected values. The
// remaining tests cover a dataset that lacks the rule fields, the unit names for a unit number and
// a count, and the two routines that cut an interval or a value out of the rule text.
struct TSummaryCase {
    // With 0 the hourly-or-daily answer is false even for a DAILY rule, while the period and end
    // texts are still produced.
    int Tipo;
    // No value is stored as a null and "" as an empty text. Both count as no rule in force and let
    // the set-aside rule take over.
    std::optional<std::string> Rule;
    // Consulted when Rule is null or empty. With YEARLY in force and DAILY set aside, the record
    // still reads as yearly.
    std::optional<std::string> SetAside;
    // Interval and unit, or empty when no known frequency is found. The search is case-sensitive,
    // so "freq=daily" gives an empty period.
    const char* Period;
    // COUNT wins over UNTIL, and a rule with neither is unlimited. A key that is present but
    // unreadable gives an empty text instead, as month 13 does in 20121331. A time of midnight is
    // left out, so 20121231T000000 shows the date alone and 20121231T083000 shows the time as
    // well.
    std::string End;
    bool HourlyOrDaily;
};

// Keeps null and empty text apart in the dataset, so that the cases cover both ways of having no
// rule.
Variant Memo(const std::optional<std::string>& Text) { return Text ? Variant(*Text) : Variant::Null(); }

TEST(RuleSummaries, DescribeEachRecord) {
    const std::string until = "Jusqu'\u00E0 ";
    // Take INTERVAL=2 with FREQ=WEEKLY: the interval reads as 2 and the unit is the week, giving
    // "2 semaines"; with no COUNT or UNTIL the end is unlimited, and a weekly rule answers false.
    // An HOURLY found anywhere in the text outranks WEEKLY or YEARLY.
    const TSummaryCase cases[] = {
        {1, "RRULE:FREQ=DAILY", {}, "1 jour", "Illimit\u00E9", true},
        {1, "RRULE:FREQ=DAILY;INTERVAL=1", {}, "1 jour", "Illimit\u00E9", true},
        {1, "RRULE:FREQ=WEEKLY;INTERVAL=2;BYDAY=MO,TH", {}, "2 semaines", "Illimit\u00E9", false},
        {1, "RRULE:FREQ=MONTHLY;COUNT=10;BYDAY=2MO", {}, "1 mois", "10 fois", false},
        {1, "RRULE:FREQ=MONTHLY;INTERVAL=3", {}, "3 mois", "Illimit\u00E9", false},
        {1, "RRULE:FREQ=YEARLY", {}, "1 ann\u00E9e", "Illimit\u00E9", false},
        {1, "RRULE:FREQ=YEARLY;INTERVAL=2", {}, "2 ann\u00E9es", "Illimit\u00E9", false},
        {1, "RRULE:FREQ=HOURLY;INTERVAL=6", {}, "6 heures", "Illimit\u00E9", true},
        {1, "RRULE:FREQ=DAILY;UNTIL=20121231T000000", {}, "1 jour", until + "31/12/2012", true},
        {1, "RRULE:FREQ=DAILY;UNTIL=20121231T083000#EXDATES:20120305T083000/20120305T093000", {}, "1 jour",
         until + "31/12/2012 08:30:00", true},
        {1, "RRULE:FREQ=DAILY;COUNT=3;UNTIL=20121231T000000", {}, "1 jour", "3 fois", true},
        // The handler reads this interval as 1; the summary shows what is written.
        {1, "RRULE:FREQ=HOURLY;INTERVAL=x", {}, "0 heures", "Illimit\u00E9", true},
        {1, "RRULE:FREQ=WEEKLY;INTERVAL=3#EXDATES:20120305T083000/20120305T093000", {}, "3 semaines",
         "Illimit\u00E9", false},
        // The whole text is searched, exceptions and unknown keys included.
        {1, "RRULE:FREQ=WEEKLY;X-NOTE=HOURLY", {}, "1 heure", "Illimit\u00E9", true},
        {1, "RRULE:FREQ=YEARLY#EXDATES:HOURLY", {}, "1 heure", "Illimit\u00E9", true},
        // The set-aside rule when no rule is in force.
        {1, {}, "RRULE:FREQ=MONTHLY;COUNT=3", "1 mois", "3 fois", false},
        {1, "", "RRULE:FREQ=DAILY;INTERVAL=2", "2 jours", "Illimit\u00E9", true},
        {1, "RRULE:FREQ=YEARLY", "RRULE:FREQ=DAILY", "1 ann\u00E9e", "Illimit\u00E9", false},
        {1, {}, {}, "", "", false},
        {0, "RRULE:FREQ=DAILY", {}, "1 jour", "Illimit\u00E9", false},
        // What cannot be read gives nothing.
        {1, "RRULE:FREQ=DAILY;COUNT=", {}, "1 jour", "", true},
        {1, "RRULE:FREQ=DAILY;UNTIL=2012", {}, "1 jour", "", true},
        {1, "RRULE:FREQ=DAILY;UNTIL=20121331T000000", {}, "1 jour", "", true},
        {1, "RRULE:COUNT=3", {}, "", "3 fois", false},
        {1, "rrule:freq=daily", {}, "", "Illimit\u00E9", false},
    };

    testing::TMemoryDataSet records;
    records.Structure = {{"Tipo", ftInteger}, {"mRecurrencia", ftMemo}, {"mRecurrenciaBk", ftMemo}};
    records.Open();
    for (const TSummaryCase& c : cases)
        records.AppendRecordValues({Variant(static_cast<std::int32_t>(c.Tipo)), Memo(c.Rule), Memo(c.SetAside)});
    // The loop below starts at the first case, so the cursor must stand on the first record.
    records.First();
    for (const TSummaryCase& c : cases) {
        const std::string label = c.Rule.value_or("(null)") + " / " + c.SetAside.value_or("(null)");
        EXPECT_EQ(GetRecurrencePeriodText(records), c.Period) << label;
        EXPECT_EQ(GetRecurrenceEndText(records), c.End) << label;
        EXPECT_EQ(IsHourlyOrDailySeries(records), c.HourlyOrDaily) << label;
        // Moves on in step with the array. The checks above are EXPECT, not ASSERT, so a failed
        // case still reaches this line and does not shift the later ones.
        records.Next();
    }
}

// Tipo is present and holds 1, so what differs here is the absence of both rule fields. The two
// texts come back empty, but the yes-or-no answer throws.
TEST(RuleSummaries, WithoutTheFields) {
    testing::TMemoryDataSet other;
    other.Structure = {{"Tipo", ftInteger}};
    other.Open();
    other.AppendRecordValues({Variant(static_cast<std::int32_t>(1))});
    EXPECT_EQ(GetRecurrencePeriodText(other), "");
    EXPECT_EQ(GetRecurrenceEndText(other), "");
    EXPECT_THROW(IsHourlyOrDailySeries(other), EDatabaseError);
}

// The singular goes with a count of exactly 1: 0 and -1 take the plural. "Mois" is the same in
// both, and a unit outside 1 to 5 gives "Error" whatever the count.
TEST(RuleSummaries, UnitNames) {
    struct TCase {
        int Unit, Count;
        const char* Name;
    } cases[] = {{1, 1, "Heure"}, {1, 2, "Heures"}, {2, 0, "Jours"}, {3, 1, "Semaine"}, {4, 1, "Mois"},
                 {4, 5, "Mois"},  {5, 1, "Ann\u00E9e"}, {5, -1, "Ann\u00E9es"}, {0, 1, "Error"}, {6, 2, "Error"}};
    for (const TCase& c : cases) EXPECT_EQ(GetPeriodUnitName(c.Unit, c.Count), c.Name) << c.Unit << " " << c.Count;
}

TEST(RuleSummaries, ReadingRoutines) {
    // A missing key means an interval of 1, whereas a key with an unreadable or empty value gives
    // 0. That 0 is what shows up as "0 heures" in the summaries.
    EXPECT_EQ(ReadRuleInterval("RRULE:FREQ=DAILY"), 1);
    EXPECT_EQ(ReadRuleInterval("RRULE:FREQ=DAILY;INTERVAL=4;BYDAY=MO"), 4);
    EXPECT_EQ(ReadRuleInterval("RRULE:FREQ=DAILY;INTERVAL=4#EXDATES:x/y"), 4);
    EXPECT_EQ(ReadRuleInterval("RRULE:FREQ=DAILY;INTERVAL=four"), 0);
    EXPECT_EQ(ReadRuleInterval("RRULE:FREQ=DAILY;INTERVAL="), 0);
    // The key is passed with its equals sign. The value runs to the next semicolon, to the # that
    // opens the exceptions, or to the end of the text.
    EXPECT_EQ(ReadRuleValue("COUNT=", "RRULE:FREQ=DAILY;COUNT=10;INTERVAL=2"), "10");
    EXPECT_EQ(ReadRuleValue("UNTIL=", "RRULE:FREQ=DAILY;UNTIL=20121231T000000#EXDATES:a/b"), "20121231T000000");
    EXPECT_EQ(ReadRuleValue("UNTIL=", "RRULE:FREQ=DAILY;UNTIL=20121231T000000"), "20121231T000000");
    EXPECT_EQ(ReadRuleValue("COUNT=", "RRULE:FREQ=DAILY"), "");
}

}  // namespace
}  // namespace vesora
