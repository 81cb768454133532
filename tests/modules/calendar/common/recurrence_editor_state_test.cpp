// The recurrence page: every rule its controls draw up reads back into the
// same controls and expands as the user meant; a rule it cannot show is kept
// as it came unless the user changes the page.
#include <gtest/gtest.h>

#include <random>

#include "modules/calendar/common/recurrence_editor_state.h"
#include "foundation/recurrence/recurrency_handler.h"

namespace vesora {
namespace {

// Checks the recurrence page's logic without a display, in both directions between control values
// and rule text. RuleFromControls and ComposeRecurrenceRule turn controls into text,
// ParseRecurrenceRule and ControlsFromRule turn it back, and TRecurrencyHandler expands the text
// into dates. TRecurrenceEditorState sits on top and hands back the loaded text itself until its
// controls or exceptions really change. Hand-made cases pin the exact texts and dates, and random
// rules then cover combinations that nobody listed.
TDateTime Day(int year, int month, int day) { return EncodeDate(year, month, day); }

// Gives the day and drops the time, so several occurrences within one day come out as equal
// strings.
std::string Date(TDateTime value) {
    int y, m, d;
    DecodeDate(value, y, m, d);
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", y, m, d);
    return text;
}

// Sets UntilDate to the same day that the round-trip test passes to ControlsFromRule. A rule
// without UNTIL reads back with that default, so the whole structure can be compared even where
// the until date plays no part.
TRecurrenceControls Pattern(int pattern, int interval = 1) {
    TRecurrenceControls c;
    c.Pattern = pattern;
    c.Interval = interval;
    c.UntilDate = Day(2027, 1, 1);
    return c;
}

// One row of the round trip: the controls, the exact text they must compose to, and the dates that
// text must expand to. The length of First also decides how many occurrences are drawn.
struct TControlCase {
    const char* Name;
    TRecurrenceControls Controls;
    const char* Text;
    // The first occurrences from Wednesday 3 February 2027 at 09:00.
    std::vector<std::string> First;
};

std::vector<TControlCase> ControlCases() {
    std::vector<TControlCase> cases;
    auto add = [&](const char* name, TRecurrenceControls c, const char* text, std::vector<std::string> first) {
        cases.push_back({name, std::move(c), text, std::move(first)});
    };
    // Every three hours from 09:00 gives 09:00, 12:00 and 15:00, hence the same day three times.
    add("hourly", Pattern(1, 3), "RRULE:FREQ=HOURLY;INTERVAL=3", {"2027-02-03", "2027-02-03", "2027-02-03"});
    add("every 2 days", Pattern(2, 2), "RRULE:FREQ=DAILY;INTERVAL=2", {"2027-02-03", "2027-02-05", "2027-02-07"});
    {
        auto c = Pattern(2);
        c.WorkingDays = true;
        add("working days", c, "RRULE:FREQ=DAILY;BYDAY=MO,TU,WE,TH,FR",
            {"2027-02-03", "2027-02-04", "2027-02-05", "2027-02-08"});
    }
    {
        auto c = Pattern(3, 2);
        // The flags run from Monday to Sunday, but the expected dates count weeks from Sunday. The
        // start's week is 31 January to 6 February, so Sunday the 7th falls in the skipped week
        // and the next dates are the 14th, 15th and 17th.
        c.WeekDays = {true, false, true, false, false, false, true};
        add("weekly on monday, wednesday and sunday", c, "RRULE:FREQ=WEEKLY;INTERVAL=2;BYDAY=MO,WE,SU",
            {"2027-02-03", "2027-02-14", "2027-02-15", "2027-02-17"});
    }
    add("monthly on the day", Pattern(4), "RRULE:FREQ=MONTHLY", {"2027-02-03", "2027-03-03", "2027-04-03"});
    {
        auto c = Pattern(4);
        c.SpecialDay = true;
        // WeekNumber counts from 0, so 1 is the second week and the text gets 2TU. The start,
        // Wednesday the 3rd, is still the first occurrence although it is no second Tuesday; the
        // 9th follows.
        c.WeekNumber = 1;
        c.Day = 3;  // Tuesday
        add("second tuesday", c, "RRULE:FREQ=MONTHLY;BYDAY=2TU", {"2027-02-03", "2027-02-09", "2027-03-09"});
    }
    {
        auto c = Pattern(4, 3);
        c.SpecialDay = true;
        c.WeekNumber = 0;
        // Day 1 stands for both week-end days and is written as two entries with the same ordinal,
        // 1SA,1SU.
        c.Day = 1;
        c.Range = 1;
        c.Count = 3;
        add("first week-end days, three times", c, "RRULE:FREQ=MONTHLY;COUNT=3;INTERVAL=3;BYDAY=1SA,1SU",
            {"2027-02-03", "2027-02-06", "2027-02-07"});
    }
    {
        auto c = Pattern(5);
        // Months count from 0, so 1 and 7 are February and August and are written as 2,8.
        c.Months[1] = c.Months[7] = true;
        c.Range = 2;
        // The rule text says midnight of 3 February 2028, yet the occurrence at 09:00 that day is
        // still expected: the until day counts as a whole.
        c.UntilDate = Day(2028, 2, 3);
        add("yearly in february and august until a day", c,
            "RRULE:FREQ=YEARLY;UNTIL=20280203T000000;BYMONTH=2,8", {"2027-02-03", "2027-08-03", "2028-02-03"});
    }
    {
        auto c = Pattern(5);
        c.Months[2] = true;
        c.SpecialDay = true;
        c.WeekNumber = 3;
        // Day 0 is the working day, spread over Monday to Friday with the ordinal 4. In March 2027
        // the fourth Monday is the 22nd, then come the 23rd and 24th. The exception lies in 2028,
        // past these dates, so here it tests the text and the reading back.
        c.Day = 0;
        c.Exceptions = {{Day(2028, 3, 6), Day(2028, 3, 7)}};
        add("fourth working day of march, with an exception", c,
            "RRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=4MO,4TU,4WE,4TH,4FR#EXDATES:20280306T000000/20280307T000000",
            {"2027-02-03", "2027-03-22", "2027-03-23", "2027-03-24"});
    }
    return cases;
}

TEST(RecurrenceControls, EveryRuleTheControlsDrawUpReadsBackIntoTheSameControlsAndExpandsAsMeant) {
    for (const TControlCase& c : ControlCases()) {
        SCOPED_TRACE(c.Name);
        const std::string text = ComposeRecurrenceRule(RuleFromControls(c.Controls));
        EXPECT_EQ(text, c.Text);
        bool exact = false;
        // Comparing whole structures catches a control that is lost on the way as well as one that
        // reads back wrong; exact must also report that the controls hold the complete rule.
        EXPECT_EQ(ControlsFromRule(ParseRecurrenceRule(text), Day(2027, 1, 1), &exact), c.Controls);
        EXPECT_TRUE(exact);

        TRecurrencyHandler handler;
        handler.Recurrency = text;
        // Times are fractions of a day: 9.0 / 24 is 09:00 and the event lasts one hour.
        handler.StartTime = Day(2027, 2, 3) + 9.0 / 24;
        handler.EndTime = handler.StartTime + 1.0 / 24;
        handler.Generate();
        // A rule without COUNT or UNTIL may go on without end, so the drawing stops at the
        // expected number. A rule that ends too early leaves this list shorter and fails the
        // comparison.
        std::vector<std::string> first;
        TDateTime start, end;
        while (first.size() < c.First.size() && handler.NextDate(start, end)) first.push_back(Date(start));
        EXPECT_EQ(first, c.First);
    }
}

// Random rules of the reader's whole range: those the page can show come
// back byte for byte from its controls; every one survives a load and an
// accept without change.
TEST(RecurrenceControls, RandomRulesSurviveTheirLoadAndAnAcceptByteForByte) {
    // The fixed seed repeats the same draw from run to run with the same standard library, so a
    // failing rule can be met again.
    std::mt19937 random(20261215);
    auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    int showable = 0;
    for (int n = 0; n < 3000; ++n) {
        TRecurrenceRule rule;
        rule.Frequency = static_cast<TRecurrenceFrequency>(pick(1, 5));
        rule.Interval = pick(0, 3) == 0 ? pick(2, 9) : 1;
        if (pick(0, 2) == 0) rule.Count = pick(1, 20);
        // Count and Until are drawn independently, so about one rule in nine has both, which the
        // page cannot show. A quarter of the until dates fall at noon, another thing it has no
        // control for.
        if (pick(0, 2) == 0) rule.Until = Day(2027, pick(1, 12), pick(1, 28)) + (pick(0, 3) == 0 ? 0.5 : 0);
        if (pick(0, 2) == 0)
            for (int k = pick(1, 3); k > 0; --k) rule.Months.push_back(pick(1, 12));
        if (pick(0, 1) == 0) {
            // A quarter of the ordinals come from -2 to 4, so some count from the end of the
            // month; the rest are split between none and 1 to 4. Below, a weekday in six draws its
            // own ordinal instead, which produces mixed lists such as 1MO,3TU.
            const int ordinal = pick(0, 3) == 0 ? pick(-2, 4) : (pick(0, 1) ? 0 : pick(1, 4));
            for (int k = pick(1, 5); k > 0; --k) AddRecurrenceWeekday(rule, {pick(1, 7), pick(0, 5) ? ordinal : pick(0, 4)});
        }
        if (pick(0, 9) == 0) rule.Hours = {pick(0, 23)};
        if (pick(0, 3) == 0) rule.Exceptions = {{Day(2027, 3, pick(1, 28)), Day(2027, 3, 28)}};
        const std::string text = ComposeRecurrenceRule(rule);
        SCOPED_TRACE(text);

        TRecurrenceEditorState page(Day(2027, 1, 1));
        page.Load(text);
        EXPECT_EQ(page.Compose(), text);
        if (page.Exact()) {
            ++showable;
            // For a rule reported as exact, the controls alone must rebuild the text. Compose
            // could not show this, because without a change it returns what was loaded.
            EXPECT_EQ(ComposeRecurrenceRule(RuleFromControls(page.Controls())), text);
        }
    }
    // Guards the branch above: if hardly any rule were exact, the test would pass without trying
    // the controls.
    EXPECT_GT(showable, 300) << "the draw should give the page plenty it can show";
}

TEST(RecurrenceControls, WhatThePageCannotShowIsKeptUntilTheUserChangesThePage) {
    const struct {
        const char* Text;
        bool Shown;
    } cases[] = {
        {"RRULE:FREQ=HOURLY;BYHOUR=9,17", false},
        {"RRULE:FREQ=YEARLY;BYMONTH=8,2", false},
        {"RRULE:FREQ=MONTHLY;BYDAY=-1FR", false},
        {"RRULE:FREQ=MONTHLY;BYDAY=1MO,3MO", false},
        {"RRULE:FREQ=DAILY;COUNT=4;UNTIL=20270301T000000", false},
        {"RRULE:FREQ=WEEKLY;UNTIL=20270301T120000", false},
        {"RRULE:FREQ=DAILY;BYDAY=SA", false},
        // Shown, but not in the written form: still kept as it came.
        {"rrule:freq=weekly; byday=tu", true},
    };
    for (const auto& [text, shown] : cases) {
        SCOPED_TRACE(text);
        TRecurrenceEditorState page(Day(2027, 1, 1));
        page.Load(text);
        EXPECT_EQ(page.Exact(), shown);
        EXPECT_EQ(page.Compose(), text) << "loaded and accepted: kept byte for byte";
        // Setting the controls to what they show already is no change.
        page.SetControls(page.Controls());
        EXPECT_EQ(page.Compose(), text);
        // A real change rewrites the rule from the controls.
        TRecurrenceControls changed = page.Controls();
        // The interval is a change that fits each of these rules. From here the controls decide,
        // and parts they could not hold, such as BYHOUR, no longer survive in the text.
        changed.Interval += 1;
        page.SetControls(changed);
        EXPECT_EQ(page.Compose(), ComposeRecurrenceRule(RuleFromControls(changed)));
    }
}

TEST(RecurrenceControls, TheExceptionListIsAChangeOfThePage) {
    TRecurrenceEditorState page(Day(2027, 1, 1));
    page.Load("RRULE:FREQ=DAILY;BYHOUR=8");
    page.AddException({Day(2027, 2, 1), Day(2027, 2, 2)});
    // Adding an exception is enough to rewrite the rule from the controls, so BYHOUR=8 drops out
    // although no control was touched.
    EXPECT_EQ(page.Compose(), "RRULE:FREQ=DAILY#EXDATES:20270201T000000/20270202T000000");
    page.AddException({Day(2027, 2, 5), Day(2027, 2, 6)});
    // Positions count from 0: the entry of 1 February goes and that of 5 February stays.
    page.DeleteException(0);
    page.DeleteException(7);  // no such line: nothing
    EXPECT_EQ(page.Compose(), "RRULE:FREQ=DAILY#EXDATES:20270205T000000/20270206T000000");
    page.ClearExceptions();
    EXPECT_EQ(page.Compose(), "RRULE:FREQ=DAILY");
}

TEST(RecurrenceControls, NoneEmptiesTheRuleAndARecordWithoutRuleShowsIntervalOne) {
    TRecurrenceEditorState page(Day(2027, 5, 4));
    page.Load("RRULE:FREQ=WEEKLY;INTERVAL=4;BYDAY=MO");
    TRecurrenceControls none = page.Controls();
    none.Pattern = 0;
    page.SetControls(none);
    EXPECT_EQ(page.Compose(), "");
    EXPECT_EQ(TRecurrenceEditorState::TipoOf(page.Compose()), 0);
    EXPECT_FALSE(page.HoldsRule());

    // Loading an empty rule must also clear what the weekly rule left behind: its interval of 4
    // goes back to 1.
    page.Load("");
    EXPECT_EQ(page.Controls().Pattern, 0);
    EXPECT_EQ(page.Controls().Interval, 1);
    EXPECT_EQ(page.Controls().UntilDate, Day(2027, 5, 4)) << "the until-date picker starts today";
    EXPECT_EQ(page.Compose(), "");
}

TEST(RecurrenceControls, ASetAsideRuleIsShownAndGoesBackAsTheRule) {
    const std::string setAside = "RRULE:FREQ=MONTHLY;BYDAY=2TU";
    // The record's own rule comes first; the set-aside one is taken when the record has none. It
    // then loads and composes like any other rule, so accepting the page makes it the record's
    // rule.
    const std::string shown = TRecurrenceEditorState::RecordRule("", setAside);
    EXPECT_EQ(shown, setAside);
    EXPECT_EQ(TRecurrenceEditorState::RecordRule("RRULE:FREQ=DAILY", setAside), "RRULE:FREQ=DAILY");
    TRecurrenceEditorState page;
    page.Load(shown);
    EXPECT_TRUE(page.HoldsRule());
    EXPECT_EQ(page.Compose(), setAside);
    EXPECT_EQ(TRecurrenceEditorState::TipoOf(page.Compose()), 1);
}

}  // namespace
}  // namespace vesora
