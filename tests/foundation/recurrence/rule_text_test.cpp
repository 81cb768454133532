// The rule text: what the reader makes of the texts the program writes, of
// texts from elsewhere and of damaged ones (it never throws and keeps only
// what it can use), what the writer gives back, and the date-time form.
#include <gtest/gtest.h>

#include <random>

#include "foundation/recurrence/recurrence_rule.h"
#include "recurrence_test_support.h"

namespace vesora {
namespace {

using testing::At;

// An input text and what the writer makes of it once read; an empty Written means that no series
// was recognised.
struct TRewriteCase {
    const char* Text;
    const char* Written;
};

// Weekdays come back Monday first and Sunday last, by ordinal within a day and without doubles:
// FR,-1FR,5FR,-5MO becomes -5MO,-1FR,FR,5FR, the plain FR ranking as 0. Months keep the order they
// were given in. An interval of 1 is the default and is not written, nor are hours, though they
// are read.
TEST(RuleText, ReadsAndWritesBackInTheWrittenForm) {
    const TRewriteCase cases[] = {
        // Written by the program: back byte for byte.
        {"RRULE:FREQ=YEARLY", "RRULE:FREQ=YEARLY"},
        {"RRULE:FREQ=DAILY;BYDAY=MO,TU,WE,TH,FR", "RRULE:FREQ=DAILY;BYDAY=MO,TU,WE,TH,FR"},
        {"RRULE:FREQ=WEEKLY;INTERVAL=2;BYDAY=MO,TH", "RRULE:FREQ=WEEKLY;INTERVAL=2;BYDAY=MO,TH"},
        {"RRULE:FREQ=MONTHLY;COUNT=10;BYDAY=2MO", "RRULE:FREQ=MONTHLY;COUNT=10;BYDAY=2MO"},
        {"RRULE:FREQ=YEARLY;COUNT=3;UNTIL=20121231T235959;INTERVAL=4;BYMONTH=6,3;BYDAY=1SU",
         "RRULE:FREQ=YEARLY;COUNT=3;UNTIL=20121231T235959;INTERVAL=4;BYMONTH=6,3;BYDAY=1SU"},
        {"RRULE:FREQ=DAILY;UNTIL=20121231T000000#EXDATES:20120305T083000/20120305T093000,"
         "20120410T000000/20120410T000000",
         "RRULE:FREQ=DAILY;UNTIL=20121231T000000#EXDATES:20120305T083000/20120305T093000,"
         "20120410T000000/20120410T000000"},
        // Case, blanks, order and defaults do not matter.
        {"rrule:freq=weekly; interval=2; byday=th, mo", "RRULE:FREQ=WEEKLY;INTERVAL=2;BYDAY=MO,TH"},
        {"FREQ=MONTHLY", "RRULE:FREQ=MONTHLY"},
        {"RRULE:FREQ=DAILY;INTERVAL=1", "RRULE:FREQ=DAILY"},
        {"RRULE:FREQ=DAILY;BYHOUR=9,14", "RRULE:FREQ=DAILY"},
        {"RRULE:FREQ=XDAILYX;WKST=MO;FOO=1;;=;COUNT", "RRULE:FREQ=DAILY"},
        {"RRULE:FREQ=WEEKLY;BYDAY=SU,MO,MO,+2WE", "RRULE:FREQ=WEEKLY;BYDAY=MO,2WE,SU"},
        {"RRULE:FREQ=DAILY;UNTIL=20121231T000000Z", "RRULE:FREQ=DAILY;UNTIL=20121231T000000"},
        // Ordinals from the month's end, from imports, come back unchanged.
        {"RRULE:FREQ=MONTHLY;BYDAY=-1FR", "RRULE:FREQ=MONTHLY;BYDAY=-1FR"},
        {"RRULE:FREQ=MONTHLY;BYDAY=FR,-1FR,5FR,-5MO", "RRULE:FREQ=MONTHLY;BYDAY=-5MO,-1FR,FR,5FR"},
        // No FREQ, or none known: no series.
        {"", ""},
        {"RRULE:COUNT=5;INTERVAL=2", ""},
        {"RRULE:FREQ=SECONDLY", ""},
        {"#EXDATES:20120305T083000/20120305T093000", ""},
        // Values that cannot be used are left out.
        {"RRULE:FREQ=DAILY;INTERVAL=0", "RRULE:FREQ=DAILY"},
        {"RRULE:FREQ=DAILY;INTERVAL=-3", "RRULE:FREQ=DAILY"},
        {"RRULE:FREQ=DAILY;INTERVAL=two", "RRULE:FREQ=DAILY"},
        {"RRULE:FREQ=DAILY;INTERVAL=99999999999", "RRULE:FREQ=DAILY"},
        {"RRULE:FREQ=DAILY;COUNT=0", "RRULE:FREQ=DAILY"},
        {"RRULE:FREQ=DAILY;COUNT=-2", "RRULE:FREQ=DAILY"},
        {"RRULE:FREQ=DAILY;COUNT=ten", "RRULE:FREQ=DAILY"},
        {"RRULE:FREQ=DAILY;UNTIL=20121331T000000", "RRULE:FREQ=DAILY"},
        {"RRULE:FREQ=DAILY;UNTIL=20120230T000000", "RRULE:FREQ=DAILY"},
        {"RRULE:FREQ=DAILY;UNTIL=20120305T240000", "RRULE:FREQ=DAILY"},
        {"RRULE:FREQ=DAILY;UNTIL=2012", "RRULE:FREQ=DAILY"},
        {"RRULE:FREQ=YEARLY;BYMONTH=0,3,13,x,12,-1", "RRULE:FREQ=YEARLY;BYMONTH=3,12"},
        {"RRULE:FREQ=MONTHLY;BYDAY=MO,XX,6FR,0TU,1,2,TUE,1-FR", "RRULE:FREQ=MONTHLY;BYDAY=MO"},
        {"RRULE:FREQ=DAILY#EXDATES:20120305T083000,garbage/20120101T000000,20120305T083000/"
         "20120305T093000,/,20120305T083000/20121305T093000",
         "RRULE:FREQ=DAILY#EXDATES:20120305T083000/20120305T093000"},
        {"RRULE:FREQ=DAILY#NOTES:x", "RRULE:FREQ=DAILY"},
    };
    for (const TRewriteCase& c : cases) {
        EXPECT_EQ(ComposeRecurrenceRule(ParseRecurrenceRule(c.Text)), c.Written) << c.Text;
    }
}

// Looks at the parsed fields themselves, since a text written back cannot show the hours. The
// whole text is in lower case, and hour 25 is dropped while 9 and 14 stay.
TEST(RuleText, ReadsTheValuesOfTheRule) {
    const TRecurrenceRule rule = ParseRecurrenceRule(
        "rrule:freq=monthly;count=10;until=20121231T083000;interval=3;bymonth=6,3;byhour=9,25,14;"
        "byday=2mo,-1fr#exdates:20120305T083000/20120305T093000");
    EXPECT_EQ(rule.Frequency, TRecurrenceFrequency::rfMonthly);
    EXPECT_EQ(rule.Count, 10);
    // Stops here if there is no until, because the next line dereferences it.
    ASSERT_TRUE(rule.Until.has_value());
    EXPECT_EQ(*rule.Until, At(2012, 12, 31, 8, 30));
    EXPECT_EQ(rule.Interval, 3);
    EXPECT_EQ(rule.Months, (std::vector<int>{6, 3}));
    EXPECT_EQ(rule.Hours, (std::vector<int>{9, 14}));
    // Each pair is the day and its ordinal. Days count from Sunday as 1, so 2 is Monday and 6 is
    // Friday; -1 is the last one of the month.
    EXPECT_EQ(rule.Weekdays, (std::vector<TRecurrenceWeekday>{{2, 2}, {6, -1}}));
    ASSERT_EQ(rule.Exceptions.size(), 1u);
    EXPECT_EQ(rule.Exceptions[0], (TRecurrenceException{At(2012, 3, 5, 8, 30), At(2012, 3, 5, 9, 30)}));
}

TEST(RuleText, NeverThrowsOrHangsOnDamagedText) {
    // 1,048,576 separators with nothing between them; a reader whose time grew with the square of
    // the length would seem to hang here.
    const std::string huge(1 << 20, ';');
    // The text with the zero byte is given its length, 16 + 1 + 8 = 25 characters, because a plain
    // C string would end at DAILY and the count would never reach the reader.
    const std::string texts[] = {
        huge,
        "RRULE:FREQ=DAILY;BYDAY=" + std::string(100000, ','),
        "RRULE:FREQ=DAILY#EXDATES:" + std::string(100000, '/'),
        std::string("RRULE:FREQ=DAILY\0;COUNT=3", 25),
        "\xff\xfe RRULE:FREQ=\xc3\xa9WEEKLY",
        "RRULE:FREQ=DAILY;UNTIL=99999999T999999",
        "RRULE:FREQ=DAILY;INTERVAL=" + std::string(5000, '9'),
    };
    for (const std::string& text : texts) {
        TRecurrenceRule rule;
        // What was read does not matter here, only that reading returns and that the writer can
        // take the result.
        EXPECT_NO_THROW(rule = ParseRecurrenceRule(text));
        EXPECT_NO_THROW(ComposeRecurrenceRule(rule));
    }
}

// Builds only rules that the text can carry in full, so that reading back must give an equal rule.
// Hours stay empty for that reason: the writer leaves them out.
TRecurrenceRule RandomRule(std::mt19937& random) {
    auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    auto anyTime = [&] {
        // Day 28 exists in every month, and the times are whole seconds because the written form
        // has nothing finer.
        return At(pick(1, 9999), pick(1, 12), pick(1, 28), pick(0, 23), pick(0, 59), pick(0, 59));
    };
    TRecurrenceRule rule;
    // The numbers 1 to 5 have to be frequencies the writer knows; a rule without one is written as
    // an empty text and could not come back.
    rule.Frequency = static_cast<TRecurrenceFrequency>(pick(1, 5));
    // 0 means no count, which is also what the reader leaves for a text without one.
    rule.Count = pick(0, 1) ? pick(1, 100000) : 0;
    if (pick(0, 1)) rule.Until = anyTime();
    rule.Interval = pick(0, 1) ? 1 : pick(2, 1000);
    for (int i = pick(0, 4); i > 0; --i) rule.Months.push_back(pick(1, 12));
    // Goes through AddRecurrenceWeekday and not push_back, since a list in another order or with
    // doubles would differ from the one read back.
    for (int i = pick(0, 5); i > 0; --i) AddRecurrenceWeekday(rule, {pick(1, 7), pick(-5, 5)});
    // The two ends are drawn independently, so a range may end before it starts; it still has to
    // come back as it was.
    for (int i = pick(0, 3); i > 0; --i) rule.Exceptions.push_back({anyTime(), anyTime()});
    return rule;
}

// The opposite direction to the table above: from a rule to text and back, comparing whole rules,
// so that a field lost on the way shows up.
TEST(RuleText, ComposedRulesReadBackTheSame) {
    std::mt19937 random(20120305);
    for (int i = 0; i < 5000; ++i) {
        const TRecurrenceRule rule = RandomRule(random);
        const std::string text = ComposeRecurrenceRule(rule);
        ASSERT_EQ(ParseRecurrenceRule(text), rule) << text;
    }
}

// Eight digits, a T and six digits, each at its fixed place; what follows the fifteenth character,
// such as a Z, is ignored. The values must exist as well: 29 February passes in 2012 but not in
// 2011, and minute 60 or second 60 fails.
TEST(RuleDateTime, ReadsFifteenCharactersByPosition) {
    struct TCase {
        const char* Text;
        bool Valid;
        // Compared only where Valid is true; the zeros in the other rows are fillers.
        TDateTime Value;
    };
    const TCase cases[] = {
        {"20120305T083000", true, At(2012, 3, 5, 8, 30)},
        {"00010101T000000", true, At(1, 1, 1)},
        {"99991231T235959", true, At(9999, 12, 31, 23, 59, 59)},
        {"18991229T180000", true, At(1899, 12, 29, 18)},
        {"20120305T083000Z", true, At(2012, 3, 5, 8, 30)},
        {"20120305T08300", false, 0},
        {"00000101T000000", false, 0},
        {"20120229T000000", true, At(2012, 2, 29)},
        {"20110229T000000", false, 0},
        {"20120305T236000", false, 0},
        {"20120305T230060", false, 0},
        {"2012-3-5T083000", false, 0},
        {"20120305T08 300", false, 0},
    };
    for (const TCase& c : cases) {
        // No row expects -1, so an answer of true that left the value unset would be noticed.
        TDateTime value = -1;
        EXPECT_EQ(TryParseRuleDateTime(c.Text, value), c.Valid) << c.Text;
        if (c.Valid) {
            EXPECT_EQ(value, c.Value) << c.Text;
            EXPECT_EQ(ParseRuleDateTime(c.Text), c.Value);
        } else {
            // The throwing form has to refuse exactly the texts for which the Try form answers
            // false.
            EXPECT_THROW(ParseRuleDateTime(c.Text), EConvertError) << c.Text;
        }
    }
}

// Half a second rounds up, and the carry runs through to the date: 23:59:59.500 on 29 February
// 2012 becomes midnight on 1 March, while .499 is dropped.
TEST(RuleDateTime, WritesToTheNearestSecond) {
    EXPECT_EQ(FormatRuleDateTime(At(2012, 3, 5, 8, 30)), "20120305T083000");
    EXPECT_EQ(FormatRuleDateTime(At(2012, 3, 5, 8, 29, 59, 600)), "20120305T083000");
    EXPECT_EQ(FormatRuleDateTime(At(2012, 3, 5, 8, 30, 0, 499)), "20120305T083000");
    EXPECT_EQ(FormatRuleDateTime(At(2012, 2, 29, 23, 59, 59, 500)), "20120301T000000");
    EXPECT_EQ(FormatRuleDateTime(At(1899, 12, 29, 18)), "18991229T180000");
    // Rounding up would lead into the year 10000, which four digits cannot hold, so the writer
    // throws.
    EXPECT_THROW(FormatRuleDateTime(At(9999, 12, 31, 23, 59, 59, 700)), EConvertError);
}

}  // namespace
}  // namespace vesora
