// The window-free rules: lateness with the date counted, the due-alarm
// dialog's lateness line, postponements, and the review texts.
#include <gtest/gtest.h>

#include <sstream>

#include "data/calendar_fields.h"
#include "data/wall_time.h"
#include "modules/calendar/reminders/reminder_rules.h"
#include "paris_time.h"
#include "tests/data/calendar_fixture.h"
#include "tests/foundation/python_oracle.h"

namespace vesora::testing {
namespace {

using namespace Reminders;

class ReminderRules : public ::testing::Test {
protected:
    TDefaultOptions Options;
};

TEST_F(ReminderRules, LatenessCountsTheDateAndHalfAMinute) {
    struct TCase {
        const char* Name;
        TDateTime Now, Moment;
        bool Late;
    } const cases[] = {
        {"on time", At(2027, 2, 1, 10, 0, 0), At(2027, 2, 1, 10, 0), false},
        {"29.999 s after", At(2027, 2, 1, 10, 0, 29, 999), At(2027, 2, 1, 10, 0), false},
        {"30 s after", At(2027, 2, 1, 10, 0, 30), At(2027, 2, 1, 10, 0), true},
        {"20 min after", At(2027, 2, 1, 10, 20), At(2027, 2, 1, 10, 0), true},
        // The time of day alone would call these on time.
        {"yesterday at the same time", At(2027, 2, 1, 10, 0, 0), At(2027, 1, 31, 10, 0), true},
        {"yesterday, 10 s more", At(2027, 2, 1, 10, 0, 10), At(2027, 1, 31, 10, 0), true},
        {"a year ago to the minute", At(2028, 2, 1, 10, 0, 10), At(2027, 2, 1, 10, 0), true},
        // Across midnight a few seconds are still on time.
        {"15 s across midnight", At(2027, 2, 2, 0, 0, 5), At(2027, 2, 1, 23, 59, 50), false},
        {"ahead", At(2027, 2, 1, 9, 59), At(2027, 2, 1, 10, 0), false},
    };
    for (const TCase& c : cases) EXPECT_EQ(IsLate(c.Now, c.Moment), c.Late) << c.Name;

    struct TSkip {
        int Action;
        bool NoticeIfLate, Skipped;
    } const skips[] = {
        {aaMessage, false, false}, {aaMessage, true, true},       {aaProgram, false, false},
        {aaPhone, true, true},     {aaMail, false, false},        {aaCloseProgram, false, true},
        {aaShutdown, false, true}, {aaCloseProgram, true, true},
    };
    for (const TSkip& s : skips)
        EXPECT_EQ(SkipWhenLate(s.Action, s.NoticeIfLate), s.Skipped) << "action " << s.Action << " " << s.NoticeIfLate;
}

TEST_F(ReminderRules, TheDialogSaysHowLateTheAlarmIs) {
    const TDateTime now = At(2027, 2, 1, 11, 30, 20);
    struct TCase {
        TDateTime Date, Time;
        const char* Text;
        bool Late;
    } const cases[] = {
        {At(2027, 1, 31), EncodeTime(11, 30, 0, 0), "1 jour de retard", true},
        {At(2027, 1, 29), EncodeTime(23, 0, 0, 0), "3 jours de retard", true},
        {At(2027, 2, 1), EncodeTime(10, 0, 0, 0), "1 heure et 30 minutes de retard", true},
        {At(2027, 2, 1), EncodeTime(11, 29, 0, 0), "1 minute de retard", true},
        {At(2027, 2, 1), EncodeTime(9, 30, 0, 0), "2 heures de retard", true},
        {At(2027, 2, 1), EncodeTime(11, 30, 0, 0), "Présenté à temps", false},
        {At(2027, 2, 2), EncodeTime(8, 0, 0, 0), "Présenté à temps", false},
    };
    for (const TCase& c : cases) {
        const TLatenessText lateness = DueAlarmLateness(now, c.Date, c.Time);
        EXPECT_EQ(lateness.Text, c.Text);
        EXPECT_EQ(lateness.Late, c.Late) << c.Text;
    }
}

TEST_F(ReminderRules, PostponementsComeBackWhenAsked) {
    const TDateTime january31 = At(2027, 1, 31);
    struct TCase {
        int Count, Unit;
        TDateTime Today;
        double Days;
    } const cases[] = {
        {10, duMinutes, january31, 10.0 / 1440},
        {2, duHours, january31, 120.0 / 1440},
        {3, duDays, january31, 3},
        {2, duWeeks, january31, 14},
        // The same day a month later, or the month's last day.
        {1, duMonths, january31, 28},
        {1, duMonths, At(2028, 1, 31), 29},
        {3, duMonths, At(2026, 11, 30), 90},
        {999, duMinutes, january31, 999.0 / 1440},
    };
    for (const TCase& c : cases) {
        const TPostponement p = PostponeBy(c.Count, c.Unit, c.Today);
        EXPECT_FALSE(p.Moment);
        EXPECT_DOUBLE_EQ(p.Delay, c.Days) << c.Count << " of unit " << c.Unit;
        EXPECT_DOUBLE_EQ(StoredDelay(p, c.Today + 0.5), c.Days);
    }

    // To a moment: back at it to the second, counted from the post's second.
    const TPostponement six = PostponeTo(At(2027, 2, 1, 18, 0), At(2027, 2, 1, 17, 0, 30));
    ASSERT_TRUE(six.Moment);
    const double stored = StoredDelay(six, At(2027, 2, 1, 17, 0, 30, 700));
    EXPECT_EQ(Text(At(2027, 2, 1, 17, 0, 30) + stored), "2027-02-01 18:00:00");
    EXPECT_NEAR(stored * 86400, 59 * 60 + 30, 1e-6);
    // A moment not after now: one minute.
    for (const TDateTime past : {At(2027, 2, 1, 17, 0, 30), At(2027, 2, 1, 9, 0), At(2026, 12, 31, 18, 0)}) {
        const TPostponement p = PostponeTo(past, At(2027, 2, 1, 17, 0, 30));
        EXPECT_FALSE(p.Moment);
        EXPECT_DOUBLE_EQ(p.Delay, 1.0 / 1440);
    }
    // A moment that passed between the dialog and the post still gives a minute.
    EXPECT_DOUBLE_EQ(StoredDelay(six, At(2027, 2, 1, 18, 0, 0, 400)), 1.0 / 1440);
}

// Minutes and hours are real time: the wall time a postponement gives
// across both changes of summer time, beside Python's zoneinfo, from either
// reading of a wall time that comes twice (fold 0 and 1). A wall time given
// for its second reading carries the mark. Days keep the wall time.
TEST_F(ReminderRules, PostponementsCountRealMinutesAcrossSummerTime) {
    TParisTime paris;
    struct TCase {
        TDateTime Now;
        bool SecondReading;
        int Count, Unit;
    } const cases[] = {
        {At(2027, 3, 28, 1, 55, 1), false, 10, duMinutes},  // into the hour skipped in March
        {At(2027, 3, 28, 1, 30), false, 2, duHours},
        {At(2027, 10, 31, 2, 55, 1), false, 10, duMinutes},  // back into the hour repeated in October
        {At(2027, 10, 31, 1, 55, 1), false, 10, duMinutes},
        {At(2027, 10, 31, 2, 30), false, 1, duHours},  // the same wall time, an hour later
        {At(2027, 10, 31, 2, 30), false, 60, duMinutes},
        {At(2027, 10, 31, 1, 50), false, 90, duMinutes},
        {At(2027, 10, 31, 1, 50), false, 2, duHours},
        {At(2027, 10, 31, 2, 50), true, 30, duMinutes},  // from the second reading
        {At(2027, 10, 31, 2, 50), true, 90, duMinutes},
        {At(2027, 10, 31, 2, 10), true, 1, duMinutes},
        {At(2027, 10, 31, 3, 10), true, 1, duMinutes},  // a wall time that comes once has one reading
        {At(2027, 7, 14, 23, 55), false, 10, duMinutes},
        {At(2027, 10, 30, 3, 0), false, 1, duDays},  // a day keeps its wall time
    };
    std::ostringstream input;
    std::vector<std::string> ours;
    for (const TCase& c : cases) {
        const TPostponement p = PostponeBy(c.Count, c.Unit, CalendarFields::DateOnly(c.Now));
        if (c.Unit == duDays) {
            ours.push_back(Text(c.Now + StoredDelay(p, c.Now)) + " 0");
        } else {
            const TDateTime at = PostponedActivation(p, c.Now, c.SecondReading);
            const bool marked = CalendarFields::MsOf(at) % 1000 == WallTime::kSecondReadingMark;
            ours.push_back(Text(at) + (marked ? " 1" : " 0"));
        }
        input << Text(c.Now) << '|' << c.SecondReading << '|' << (c.Unit == duDays ? "d" : "m") << '|'
              << (c.Unit == duHours ? 60 * c.Count : c.Count) << '\n';
    }
    const std::string theirs = RunPython(R"(
import sys
from datetime import datetime, timedelta, timezone
from zoneinfo import ZoneInfo
paris = ZoneInfo("Europe/Paris")
for line in sys.stdin:
    now, fold, unit, count = line.strip().split("|")
    wall = datetime.strptime(now, "%Y-%m-%d %H:%M:%S").replace(tzinfo=paris, fold=int(fold))
    if unit == "d":
        later = wall + timedelta(days=int(count))
    else:
        later = (wall.astimezone(timezone.utc) + timedelta(minutes=int(count))).astimezone(paris)
    print(later.strftime("%Y-%m-%d %H:%M:%S"), later.fold)
)",
                                         input.str());
    std::istringstream expected(theirs);
    for (std::size_t i = 0; i < ours.size(); ++i) {
        std::string line;
        std::getline(expected, line);
        EXPECT_EQ(ours[i], line) << Text(cases[i].Now) << " second reading " << cases[i].SecondReading;
    }
    EXPECT_EQ(ours[0], "2027-03-28 03:05:01 0");
    EXPECT_EQ(ours[4], "2027-10-31 02:30:00 1");
    EXPECT_TRUE(IsRepeatedWallTime(At(2027, 10, 31, 2, 5, 1)));
    EXPECT_FALSE(IsRepeatedWallTime(At(2027, 10, 31, 3, 5, 1)));
}

TEST_F(ReminderRules, ReviewTexts) {
    EXPECT_EQ(AlarmReviewCaption(1, 3), "Visualisation des alarmes qui ont expiré");
    EXPECT_EQ(AlarmReviewCaption(2, 3), "Visualisation des alarmes à moins de 3 jours");
    EXPECT_EQ(AlarmReviewCaption(2, 1), "Visualisation des alarmes à moins de 1 jour");
    EXPECT_EQ(AlarmReviewCaption(2, 0), "Visualisation des alarmes du jour");
    EXPECT_EQ(TaskReviewCaption(1, 3), "Visualisation des tâches uniques qui ont expiré");
    EXPECT_EQ(TaskReviewCaption(2, 3), "Visualisation des tâches périodiques qui ont expiré");
    EXPECT_EQ(TaskReviewCaption(3, 5), "Visualisation des tâches à moins de 5 jours d'expirer");
    EXPECT_EQ(TaskReviewCaption(3, 0), "Visualisation des tâches qui expirent aujourd'hui");
    EXPECT_EQ(AlarmKindText(true, "Périodique", "1 Semaine"), "Alarme périodique 1 semaine");
    EXPECT_EQ(AlarmKindText(false, "Unique", ""), "Alarme unique");
    EXPECT_EQ(TaskKindText(true, "Périodique", "1 mois", "En attente"), "Tâche périodique 1 mois (en attente)");
    EXPECT_EQ(TaskKindText(false, "Unique", "", "Avancée 40%"), "Tâche unique (avancée 40%)");
    EXPECT_EQ(LowerFirst("Édition"), "édition");
    EXPECT_EQ(LowerFirst("Chaque jour à 08:00"), "chaque jour à 08:00");

    const TDateTime nine = EncodeTime(9, 0, 0, 0);
    struct TCase {
        int Days;
        TDateTime Now;
        const char* Text;
        bool Red, Expired;
    } const alarms[] = {
        {2, At(2027, 2, 3, 8, 0), "Expire depuis 2 jours", true, true},
        {-3, At(2027, 2, 3, 8, 0), "Manque 3 jours", false, false},
        {0, At(2027, 2, 3, 9, 10), "Expire depuis 10 min", true, true},
        {0, At(2027, 2, 3, 8, 50), "Pour dans 10 min", false, false},
        {0, At(2027, 2, 3, 6, 45), "Pour dans 2 h 15 min", false, false},
        {0, At(2027, 2, 3, 9, 0, 20), "Pour dans 0 h", false, true},
    };
    for (const TCase& c : alarms) {
        const TReviewDays days = AlarmReviewDays(c.Days, c.Now, nine);
        EXPECT_EQ(days.Text, c.Text);
        EXPECT_EQ(days.Red, c.Red) << c.Text;
        EXPECT_EQ(IsExpiredAlarm(c.Days, c.Now, nine), c.Expired) << c.Text;
    }
    EXPECT_EQ(TaskReviewDays(1).Text, "Expire depuis 1 jour");
    EXPECT_TRUE(TaskReviewDays(1).Red);
    EXPECT_EQ(TaskReviewDays(-2).Text, "Manque 2 jours");
    EXPECT_EQ(TaskReviewDays(0).Text, "Pour aujourd'hui");
    EXPECT_EQ(DateAtTimeText(At(2012, 8, 15), "09:30"), " Mercredi, 15 août 2012 à 09:30");
}

// The day's lateness the nights the clocks change, in real minutes as
// Python's zoneinfo counts them: the due-alarm dialog's line, the start-up
// review's days line and whether the review counts the alarm as expired.
// The alarm is today's; a marked time is the second reading of its wall time.
TEST_F(ReminderRules, TheDaysLatenessCountsRealMinutesTheNightsTheClocksChange) {
    TParisTime paris;
    struct TCase {
        TDateTime Now;
        bool SecondReading;
        int Hour, Minute;
        bool Marked;
        int Minutes;  // late; negative: still to come
        const char* Dialog;
        const char* Review;
    } const cases[] = {
        // Postponed into the second pass, met again in the first.
        {At(2027, 10, 31, 2, 58), false, 2, 20, true, -22, "Présenté à temps", "Pour dans 22 min"},
        // The first reading passed, the clocks went back.
        {At(2027, 10, 31, 2, 10), true, 2, 50, false, 20, "20 minutes de retard", "Expire depuis 20 min"},
        {At(2027, 10, 31, 3, 10), false, 2, 50, false, 80, "1 heure et 20 minutes de retard",
         "Expire depuis 1 h 20 min"},
        {At(2027, 10, 31, 2, 30), true, 2, 20, true, 10, "10 minutes de retard", "Expire depuis 10 min"},
        {At(2027, 10, 31, 2, 10), false, 2, 50, false, -40, "Présenté à temps", "Pour dans 40 min"},
        {At(2027, 10, 31, 2, 50), true, 0, 50, false, 180, "3 heures de retard", "Expire depuis 3 h"},
        // The hour skipped in March.
        {At(2027, 3, 28, 3, 10), false, 1, 50, false, 20, "20 minutes de retard", "Expire depuis 20 min"},
        {At(2027, 3, 28, 1, 50), false, 3, 10, false, -20, "Présenté à temps", "Pour dans 20 min"},
    };
    std::ostringstream input;
    for (const TCase& c : cases)
        input << Text(c.Now) << '|' << c.SecondReading << '|' << Text(c.Now).substr(0, 10) << ' ' << c.Hour
              << ':' << c.Minute << '|' << c.Marked << '\n';
    std::istringstream theirs(RunPython(R"(
import sys
from datetime import datetime
from zoneinfo import ZoneInfo
paris = ZoneInfo("Europe/Paris")
def instant(text, form, fold):
    return datetime.strptime(text, form).replace(tzinfo=paris, fold=int(fold)).timestamp()
for line in sys.stdin:
    now, now_fold, alarm, alarm_fold = line.strip().split("|")
    print(round((instant(now, "%Y-%m-%d %H:%M:%S", now_fold) - instant(alarm, "%Y-%m-%d %H:%M", alarm_fold)) / 60))
)",
                                        input.str()));
    for (const TCase& c : cases) {
        int minutes = 0;
        theirs >> minutes;
        const std::string name = Text(c.Now) + (c.SecondReading ? " (2e)" : "");
        EXPECT_EQ(c.Minutes, minutes) << name;
        const TDateTime time =
            EncodeTime(c.Hour, c.Minute, 0, c.Marked ? static_cast<int>(WallTime::kSecondReadingMark) : 0);
        const TDateTime today = CalendarFields::DateOnly(c.Now);
        EXPECT_EQ(DueAlarmLateness(c.Now, today, time, c.SecondReading).Text, c.Dialog) << name;
        const TReviewDays review = AlarmReviewDays(0, c.Now, time, c.SecondReading);
        EXPECT_EQ(review.Text, c.Review) << name;
        EXPECT_EQ(review.Red, c.Minutes > 0) << name;
        EXPECT_EQ(IsExpiredAlarm(0, c.Now, time, c.SecondReading), c.Minutes > 0) << name;
    }
}

}  // namespace
}  // namespace vesora::testing
