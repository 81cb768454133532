// Fourteen months of alarms as a user lives them: the real data module on a
// fresh data directory, the alarm clock on the fake clock in Paris time (the
// nights the clocks change run in real time), every dialog answered. A daily
// alarm at 08:30 and one at 02:30 (inside both hours the clocks change) and
// a monthly one from 31 January 2027 (with exceptions) and a yearly one from
// 29 February 2024 fire from 1 February 2027 to 31 March 2028; every firing
// (alarm, moment) must be an occurrence
// of python3-dateutil's rruleset of its series (data/alarm_firings.py),
// each once. On the way: an exception written while its occurrence is the
// next activation, one occurrence postponed by two hours, the program
// closed and started again at random moments, and a three-day stop after
// which each series fires once, late, and then keeps to its dates.
//
// The nights the clocks change, in real time: postponements in minutes and
// hours made before, in and after the hour repeated in October (and across
// the hour skipped in March), with the program stopped and started again
// before, inside and after it; every firing at the instant Python's zoneinfo
// gives, once.
#include <gtest/gtest.h>

#include <random>
#include <sstream>

#include "data/wall_time.h"
#include "foundation/recurrence/recurrence_rule.h"
#include "platform/ui/ui_services.h"
#include "paris_time.h"
#include "reminders_fixture.h"
#include "tests/foundation/python_oracle.h"
#include "tests/support/test_data_dir.h"

namespace vesora::testing {
namespace {

using namespace Reminders;

constexpr const char* kDaily =
    "RRULE:FREQ=DAILY#EXDATES:20270310T000000/20270310T000000,20270701T083000/20270701T083100,"
    "20271225T000000/20271225T000000";
constexpr const char* kMonthly = "RRULE:FREQ=MONTHLY#EXDATES:20270630T180000/20270630T180100,"
                                 "20270930T000000/20270930T000000";

class Acceptance : public TDueAlarmsTest {
protected:
    // The program closed, then started again at the clock's moment: the data
    // module opens, the after-start-up handler runs the first scan.
    void Restart() {
        OpenModule(true);
        MakeClock().ProcessDueAlarms();
    }
    // The clock at an instant, as the local wall clock shows it.
    static ui::LocalDateTime LocalAt(std::int64_t instant) {
        const WallTime::TReading reading = WallTime::ReadingOf(instant);
        return LocalOf(CalendarFields::FromMs(reading.WallMs), reading.SecondReading);
    }
    // Real time runs to until: the wall clock jumps where the zone changes
    // its offset (timers keep their real due time), and the main window's
    // clock ticks every tickMs. atTick runs after each tick. Without timers
    // the alarm timer never fires (a suspend, a late message loop): only the
    // clock tick's scan finds what is due.
    void RunRealTime(std::int64_t until, const std::function<void()>& atTick = {}, bool timers = true,
                     std::int64_t tickMs = 5000) {
        for (;;) {
            const std::int64_t now = ClockInstant();
            if (now >= until) return;
            const std::int64_t step = std::min<std::int64_t>(tickMs - now % tickMs, until - now);
            const ui::LocalDateTime expected = LocalAt(now + step);
            if (timers)
                Advance(static_cast<int>(step));
            else
                Fakes().Clock.Sleep(static_cast<int>(step));
            if (!(ui::CurrentClock().Now() == expected)) Fakes().Clock.Jump(expected);
            if (AlarmClock) AlarmClock->ClockTick();
            if (atTick) atTick();
        }
    }
};

TEST_F(Acceptance, FourteenMonthsOfAlarmsFireAtTheirOccurrencesOnce) {
    TParisTime paris;
    SetClock(2027, 1, 31, 20, 0);
    const std::int32_t daily =
        AddAlarm(At(2027, 1, 31, 8, 30), {{"Descripcion", "Médicament"}, {"Tipo", Variant(1)}, {"mRecurrencia", kDaily}});
    const std::int32_t monthly = AddAlarm(
        At(2027, 1, 31, 18, 0), {{"Descripcion", "Loyer"}, {"Tipo", Variant(1)}, {"mRecurrencia", kMonthly}});
    const std::int32_t yearly = AddAlarm(
        At(2024, 2, 29, 7, 0), {{"Descripcion", "Anniversaire"}, {"Tipo", Variant(1)}, {"mRecurrencia", "RRULE:FREQ=YEARLY"}});
    const std::int32_t night =
        AddAlarm(At(2027, 1, 31, 2, 30), {{"Descripcion", "Nuit"}, {"Tipo", Variant(1)}, {"mRecurrencia", "RRULE:FREQ=DAILY"}});
    const std::map<std::int32_t, std::string> names{
        {daily, "daily"}, {night, "night"}, {monthly, "monthly"}, {yearly, "yearly"}};
    // The main window scans when the data module asks it to.
    Host.OnReschedule = [this] {
        if (AlarmClock && !Module->AlarmScanRunning) AlarmClock->ProcessDueAlarms();
    };
    // The occurrence of 15 August is postponed by two hours.
    const std::string postponed = "2027-08-15 08:30:00";
    Presenter.Answer = [&](TDataSet& alarms) {
        if (Presenter.Shown.back().Moment != postponed) return TDueAlarmAnswer{TDueAlarmResult::Confirmed, false};
        EXPECT_TRUE(StorePostponement(
            alarms, PostponeBy(2, duHours, CalendarFields::DateOnly(ClockNow())),
            [](const std::exception& e) { ADD_FAILURE() << e.what(); }, [] {}));
        return TDueAlarmAnswer{TDueAlarmResult::Postponed, false};
    };

    struct TEvent {
        TDateTime At;
        std::function<void()> Do;
    };
    std::vector<TEvent> events;
    // An exception for tomorrow's occurrence, the daily alarm's next
    // activation, saved the way the alarms window saves an edit.
    events.push_back({At(2027, 5, 10, 12, 0), [&] {
                          TDataSet& window = Data("QryAvisos");
                          Module->RebuildAlarmsQuery(window, "", true);
                          window.Open();
                          ASSERT_TRUE(window.Locate("IdRegistro", Variant(daily), {}));
                          EXPECT_EQ(Activation(daily), "2027-05-11 08:30:00");
                          window.Edit();
                          window.FieldByName("mRecurrencia")
                              ->SetAsString(std::string(kDaily) + ",20270511T000000/20270511T000000");
                          window.Post();
                          window.Close();
                          Module->ReloadAlarmQuery(Data("QryAlarmas"), true);
                          EXPECT_EQ(Activation(daily), "2027-05-12 08:30:00");
                      }});
    // Three days without the program.
    const TDateTime stop = At(2027, 10, 10, 12, 0);
    events.push_back({stop, [&] {
                          AlarmClock.reset();
                          Module.reset();
                          SetClockTo(stop + 3);
                          Restart();
                      }});
    // The nights the clocks change, in real time.
    for (const TDateTime change : {At(2027, 3, 28), At(2027, 10, 31)})
        events.push_back({change + 1.0 / 24, [this, change] {
                              RunRealTime(WallTime::InstantOf(CalendarFields::MsOf(change + 5.0 / 24)));
                          }});
    // Closed and started again at random moments.
    std::mt19937 random(20270201);
    const TDateTime first = At(2027, 2, 1), last = At(2028, 4, 1);
    for (int i = 0; i < 12; ++i) {
        const TDateTime at = first + std::uniform_real_distribution<double>(0, last - first)(random);
        if (at > stop - 1 && at < stop + 4) continue;
        events.push_back({at, [this] { Restart(); }});
    }
    std::sort(events.begin(), events.end(), [](const TEvent& a, const TEvent& b) { return a.At < b.At; });

    SetClock(2027, 2, 1, 0, 0);
    Restart();
    for (const TEvent& event : events) {
        RunUntil(event.At);
        event.Do();
    }
    RunUntil(last);

    // The oracle's firings, with the postponed one twice (at its occurrence
    // and two hours later) and the three days' stop: the 11 October
    // occurrences of both daily alarms fire late on the 13th, the next two
    // never.
    std::istringstream oracle(RunPython(ReadScript(TestDataDir() + "/alarm_firings.py"),
                                        "2027-01-31T20:00:00 2028-03-31T23:59:59"));
    std::vector<std::string> expected;
    for (std::string name, date, time; oracle >> name >> date >> time;) {
        const std::string moment = date + " " + time;
        if ((name == "daily" || name == "night") && moment.substr(0, 10) >= "2027-10-12" &&
            moment.substr(0, 10) <= "2027-10-13")
            continue;
        expected.push_back(name + " " + moment);
        if (moment == postponed) expected.push_back("daily 2027-08-15 10:30:00");
    }
    std::vector<std::string> fired;
    for (const TPresentation& shown : Presenter.Shown) fired.push_back(names.at(shown.Id) + " " + shown.Moment);
    EXPECT_EQ(fired, expected);
    EXPECT_GT(expected.size(), 400u);

    // Late only after the stop.
    for (const TPresentation& shown : Presenter.Shown)
        EXPECT_EQ(shown.Late, shown.Moment == "2027-10-11 08:30:00" || shown.Moment == "2027-10-11 02:30:00")
            << shown.Moment << " shown at " << shown.At;
    for (const std::int32_t id : {daily, night, monthly, yearly}) EXPECT_TRUE(Active(id));
    EXPECT_EQ(Activation(yearly), "2029-02-28 07:00:00");
}

// One table for both nights: a single and a daily alarm fire, are postponed
// (the second-pass rows first put the alarm off by an hour into the repeated
// hour, then once more), and optionally the program stops half a minute
// after the last postponement and starts again later; other rows stop before
// the alarm fires at all and start again before, inside or after the
// repeated hour; a single alarm entered in the second pass for a wall time
// of it still to come fires at that second reading. Every row runs twice: with the alarm timer, and with the
// main window's clock tick alone finding what is due. Each row's firings,
// as instants, must be those Python's zoneinfo counts: the alarm at the
// first reading of its wall time, each postponement that many real minutes
// after the firing it was made at, a firing missed while stopped at the
// restart, and a daily alarm's next occurrence the first one after that.
TEST_F(Acceptance, PostponementsAcrossTheClockChangesFireOnceAtTheirInstant) {
    TParisTime paris;
    struct TDelay {
        int Count, Unit;
        int Minutes() const { return Unit == duHours ? 60 * Count : Count; }
    };
    const TDelay delays[] = {{1, duMinutes}, {30, duMinutes}, {90, duMinutes}, {120, duMinutes}, {1, duHours}};
    struct TNight {
        const char* Name;
        int Month, Day;
        // When the postponement is made: the alarm's wall time, and whether
        // it is first put off by an hour into the second pass.
        std::vector<std::pair<TDateTime, bool>> Made;
        // Where the program may start again: a wall time and its reading.
        std::vector<std::pair<TDateTime, bool>> Restarts;
        // Real time runs to this wall time, past the last restart; the wall
        // clock runs on without jumps from there.
        TDateTime RealTimeUntil;
    };
    const TNight nights[] = {
        {"octobre", 10, 31,
         {{At(2027, 10, 31, 1, 50), false}, {At(2027, 10, 31, 2, 50), false}, {At(2027, 10, 31, 2, 50), true}},
         {{At(2027, 10, 31, 1, 58), false},
          {At(2027, 10, 31, 2, 10), false},
          {At(2027, 10, 31, 2, 58), false},
          {At(2027, 10, 31, 2, 10), true},
          {At(2027, 10, 31, 3, 30), false}},
         At(2027, 10, 31, 3, 35)},
        {"mars", 3, 28,
         {{At(2027, 3, 28, 1, 50), false}},
         {{At(2027, 3, 28, 1, 58), false}, {At(2027, 3, 28, 3, 10), false}, {At(2027, 3, 28, 4, 30), false}},
         At(2027, 3, 28, 4, 35)},
    };
    struct TRow {
        const TNight* Night;
        bool Daily;
        TDateTime Alarm;
        std::vector<TDelay> Chain;
        std::optional<std::pair<TDateTime, bool>> Restart;
        bool Entered;  // entered in the second pass, ten minutes before
        bool Timers;
        std::string Name;
    };
    // The program starts ten minutes before the alarm.
    auto startOf = [](TDateTime alarm) { return alarm - 10.0 / 1440; };
    std::vector<TRow> rows;
    for (const TNight& night : nights)
        for (const bool daily : {false, true})
            for (const auto& [made, secondPass] : night.Made)
                for (std::size_t d = 0; d <= std::size(delays); ++d) {
                    // The last choice: no postponement, the program stopped
                    // before the alarm; for the second-pass rows, a single
                    // alarm entered in the second pass instead (their first
                    // postponement is what brings the others there).
                    const bool postponed = d < std::size(delays);
                    const bool entered = !postponed && secondPass;
                    if (entered && daily) continue;
                    std::vector<TDelay> chain;
                    if (secondPass && !entered) chain.push_back({60, duMinutes});
                    if (postponed) chain.push_back(delays[d]);
                    // The program stops half a minute after the last
                    // postponement, made at the alarm's wall time (in the
                    // second pass for those rows), or after its start.
                    const std::int64_t stop =
                        (postponed ? WallTime::InstantOf(CalendarFields::MsOf(made), secondPass)
                                   : WallTime::InstantOf(CalendarFields::MsOf(startOf(made)), entered)) +
                        30'000;
                    std::vector<std::optional<std::pair<TDateTime, bool>>> restarts;
                    if (postponed || entered) restarts.push_back(std::nullopt);
                    for (const auto& restart : night.Restarts)
                        if (WallTime::InstantOf(CalendarFields::MsOf(restart.first), restart.second) > stop)
                            restarts.push_back(restart);
                    for (const auto& restart : restarts) {
                        std::ostringstream name;
                        name << night.Name << (daily ? ", quotidienne " : ", unique ") << Text(made)
                             << (secondPass ? " (2e passage)" : "");
                        if (postponed)
                            name << " + " << delays[d].Count << (delays[d].Unit == duHours ? " h" : " min");
                        else if (entered)
                            name << ", saisie au 2e passage";
                        else
                            name << ", arrêtée avant";
                        if (restart)
                            name << ", relancée à " << Text(restart->first)
                                 << (restart->second ? " (2e)" : "");
                        rows.push_back({&night, daily, made, chain, restart, entered, true, name.str()});
                    }
                }
    // Every row once more without the alarm timer.
    for (std::size_t i = 0, n = rows.size(); i < n; ++i) {
        TRow row = rows[i];
        row.Timers = false;
        row.Name += ", sans minuterie";
        rows.push_back(row);
    }
    std::ostringstream input;
    for (const TRow& row : rows) {
        input << (row.Daily ? "daily" : "single") << '|' << Text(row.Alarm) << '#' << row.Entered << '|';
        for (std::size_t i = 0; i < row.Chain.size(); ++i)
            input << (i ? "," : "") << row.Chain[i].Minutes();
        input << '|';
        if (row.Restart)
            input << Text(row.Restart->first) << '#' << row.Restart->second;
        else
            input << '-';
        input << '\n';
    }
    // The oracle: instants in whole seconds since 1970, "*" where the
    // firing comes late, at the restart.
    const std::string oracle = RunPython(R"(
import sys
from datetime import datetime, timedelta
from zoneinfo import ZoneInfo
from dateutil import rrule
paris = ZoneInfo("Europe/Paris")
def instant(wall, fold):
    return int(wall.replace(tzinfo=paris, fold=fold).timestamp())
def parse(text):
    return datetime.strptime(text, "%Y-%m-%d %H:%M:%S")
for line in sys.stdin:
    kind, alarm, chain, restart = line.rstrip("\n").split("|")
    alarm, fold = alarm.split("#")
    fired = [instant(parse(alarm), int(fold))]
    for minutes in filter(None, chain.split(",")):
        fired.append(fired[-1] + 60 * int(minutes))
    shown = [str(t) for t in fired]
    if restart != "-":
        wall, fold = restart.split("#")
        again = instant(parse(wall), int(fold))
        if again > fired[-1]:
            fired[-1] = again
            shown[-1] = str(again) + "*"
    if kind == "daily":
        for occurrence in rrule.rrule(rrule.DAILY, dtstart=parse(alarm), count=3):
            if instant(occurrence, 0) > fired[-1]:
                shown.append(str(instant(occurrence, 0)))
                break
    print(" ".join(shown))
)",
                                         input.str());
    std::istringstream expectedLines(oracle);

    int faults = 0;
    for (const TRow& row : rows) {
        std::string line;
        std::getline(expectedLines, line);
        std::vector<std::string> expected;
        std::istringstream words(line);
        for (std::string word; words >> word;) expected.push_back(word);

        AlarmClock.reset();
        Module.reset();
        SetClockTo(startOf(row.Alarm), row.Entered);
        OpenModule(true);
        ClearAlarms();
        const std::int32_t id =
            AddAlarm(row.Alarm, row.Daily ? TValues{{"Tipo", Variant(1)}, {"mRecurrencia", "RRULE:FREQ=DAILY"}}
                                          : TValues{});
        std::vector<std::string> fired;
        std::optional<std::int64_t> stopAt;
        Presenter.Shown.clear();
        Presenter.Answer = [&](TDataSet& alarms) {
            fired.push_back(std::to_string(ClockInstant() / 1000) + (Presenter.Shown.back().Late ? "*" : ""));
            if (fired.size() > row.Chain.size()) return TDueAlarmAnswer{TDueAlarmResult::Confirmed, false};
            const TDelay delay = row.Chain[fired.size() - 1];
            EXPECT_TRUE(StorePostponement(
                alarms, PostponeBy(delay.Count, delay.Unit, CalendarFields::DateOnly(ClockNow())),
                [](const std::exception& e) { ADD_FAILURE() << e.what(); }, [] {}));
            if (fired.size() == row.Chain.size() && row.Restart) stopAt = ClockInstant() + 30'000;
            return TDueAlarmAnswer{TDueAlarmResult::Postponed, false};
        };
        if (row.Restart && row.Chain.empty()) stopAt = ClockInstant() + 30'000;
        MakeClock().ProcessDueAlarms();
        bool restarted = false;
        RunRealTime(
            WallTime::InstantOf(CalendarFields::MsOf(row.Night->RealTimeUntil)),
            [&] {
                if (!stopAt || restarted || ClockInstant() < *stopAt) return;
                restarted = true;
                AlarmClock.reset();
                Module.reset();
                Fakes().Clock.Set(LocalAt(
                    WallTime::InstantOf(CalendarFields::MsOf(row.Restart->first), row.Restart->second)));
                Restart();
            },
            row.Timers);
        const TDateTime end = At(2027, row.Night->Month, row.Night->Day, 6, 0) + 1;
        if (row.Timers)
            RunUntil(end);
        else
            RunRealTime(WallTime::InstantOf(CalendarFields::MsOf(end)), {}, false, 60'000);
        if (fired != expected) ++faults;
        EXPECT_EQ(fired, expected) << row.Name;
        if (!row.Daily) EXPECT_FALSE(Active(id)) << row.Name;
    }
    EXPECT_EQ(rows.size(), 368u);
    EXPECT_EQ(faults, 0) << "of " << rows.size() << " rows";
}

// Postponed to a moment the nights the clocks change: a single alarm put off
// when it fires to a wall time typed in the postpone dialog comes back at
// the instant Python's zoneinfo gives that wall time (in the repeated hour,
// once the clocks went back, its second reading while that is still to
// come), or a minute later when that instant has passed; once each.
TEST_F(Acceptance, APostponementToAMomentTheNightsTheClocksChangeComesBackAtItsInstant) {
    TParisTime paris;
    struct TCase {
        TDateTime Alarm;
        bool SecondReading;
        TDateTime Moment;
    } const cases[] = {
        {At(2027, 10, 31, 2, 10), true, At(2027, 10, 31, 2, 40)},
        {At(2027, 10, 31, 2, 10), true, At(2027, 10, 31, 1, 50)},
        {At(2027, 10, 31, 2, 10), true, At(2027, 10, 31, 3, 5)},
        {At(2027, 10, 31, 2, 40), true, At(2027, 10, 31, 2, 20)},
        {At(2027, 10, 31, 2, 50), false, At(2027, 10, 31, 2, 40)},
        {At(2027, 10, 31, 1, 50), false, At(2027, 10, 31, 2, 40)},
        {At(2027, 10, 31, 2, 50), false, At(2027, 10, 31, 3, 10)},
        // The hour skipped in March: 02:30 that day is 03:30 summer time.
        {At(2027, 3, 28, 1, 50), false, At(2027, 3, 28, 3, 10)},
        {At(2027, 3, 28, 3, 10), false, At(2027, 3, 28, 2, 30)},
        {At(2027, 3, 28, 3, 10), false, At(2027, 3, 28, 1, 55)},
    };
    std::ostringstream input;
    for (const TCase& c : cases) input << Text(c.Alarm) << '|' << c.SecondReading << '|' << Text(c.Moment) << '\n';
    std::istringstream oracle(RunPython(R"(
import sys
from datetime import datetime
from zoneinfo import ZoneInfo
paris = ZoneInfo("Europe/Paris")
def instant(text, fold):
    return int(datetime.strptime(text, "%Y-%m-%d %H:%M:%S").replace(tzinfo=paris, fold=fold).timestamp())
for line in sys.stdin:
    alarm, fold, moment = line.strip().split("|")
    fired = instant(alarm, int(fold))
    back = instant(moment, 1) if int(fold) and instant(moment, 1) > fired else instant(moment, 0)
    print(fired, back if back > fired else fired + 60)
)",
                                        input.str()));
    for (const TCase& c : cases) {
        const std::string name = Text(c.Alarm) + (c.SecondReading ? " (2e)" : "") + " -> " + Text(c.Moment);
        std::vector<std::int64_t> expected(2);
        ASSERT_TRUE(oracle >> expected[0] >> expected[1]) << name;
        AlarmClock.reset();
        Module.reset();
        Fakes().Clock.Set(LocalAt(expected[0] * 1000 - 5 * 60'000));
        OpenModule(true);
        ClearAlarms();
        const std::int32_t id = AddAlarm(c.Alarm);
        std::vector<std::int64_t> fired;
        Presenter.Shown.clear();
        Presenter.Answer = [&](TDataSet& alarms) {
            fired.push_back(ClockInstant() / 1000);
            if (fired.size() > 1) return TDueAlarmAnswer{TDueAlarmResult::Confirmed, false};
            EXPECT_TRUE(StorePostponement(
                alarms, PostponeTo(c.Moment, ClockNow(), ClockIsSecondReading()),
                [](const std::exception& e) { ADD_FAILURE() << e.what(); }, [] {}));
            return TDueAlarmAnswer{TDueAlarmResult::Postponed, false};
        };
        MakeClock().ProcessDueAlarms();
        RunRealTime(expected[0] * 1000 + 3 * 3'600'000);
        EXPECT_EQ(fired, expected) << name;
        EXPECT_FALSE(Active(id)) << name;
    }
}

// Two alarms the night the clocks go back: one at 02:40 put off by an hour
// into the second pass sorts before another at 02:50 on the wall, yet the
// 02:50 of the first pass comes half an hour before it. Each fires at the
// instant Python's zoneinfo gives, with the alarm timer and with the clock
// tick alone.
TEST_F(Acceptance, AnAlarmPutOffIntoTheSecondPassDoesNotHoldBackOneDueBeforeIt) {
    TParisTime paris;
    const TDateTime first = At(2027, 10, 31, 2, 40), second = At(2027, 10, 31, 2, 50);
    std::istringstream oracle(RunPython(R"(
from datetime import datetime
from zoneinfo import ZoneInfo
paris = ZoneInfo("Europe/Paris")
def instant(hour, minute, fold):
    return int(datetime(2027, 10, 31, hour, minute, tzinfo=paris, fold=fold).timestamp())
print(instant(2, 40, 0), instant(2, 50, 0), instant(2, 40, 1))
)",
                                        ""));
    std::vector<std::int64_t> expected(3);
    ASSERT_TRUE(oracle >> expected[0] >> expected[1] >> expected[2]);
    for (const bool timers : {true, false}) {
        SCOPED_TRACE(timers ? "with the alarm timer" : "with the clock tick alone");
        AlarmClock.reset();
        Module.reset();
        SetClockTo(At(2027, 10, 31, 2, 30));
        OpenModule(true);
        ClearAlarms();
        const std::int32_t putOff = AddAlarm(first), other = AddAlarm(second);
        std::vector<std::pair<std::int32_t, std::int64_t>> fired;
        Presenter.Shown.clear();
        Presenter.Answer = [&](TDataSet& alarms) {
            const std::int32_t id = CalendarFields::IntegerOf(alarms, "IdRegistro");
            fired.emplace_back(id, ClockInstant() / 1000);
            if (id != putOff || fired.size() > 1) return TDueAlarmAnswer{TDueAlarmResult::Confirmed, false};
            EXPECT_TRUE(StorePostponement(
                alarms, PostponeBy(1, duHours, CalendarFields::DateOnly(ClockNow())),
                [](const std::exception& e) { ADD_FAILURE() << e.what(); }, [] {}));
            return TDueAlarmAnswer{TDueAlarmResult::Postponed, false};
        };
        MakeClock().ProcessDueAlarms();
        RunRealTime(expected[2] * 1000 + 30 * 60'000, {}, timers);
        const std::vector<std::pair<std::int32_t, std::int64_t>> wanted = {
            {putOff, expected[0]}, {other, expected[1]}, {putOff, expected[2]}};
        EXPECT_EQ(fired, wanted);
        EXPECT_FALSE(Active(putOff));
        EXPECT_FALSE(Active(other));
    }
}

// The access password asked before an alarm shows is asked again once a
// minute of real time has passed, also when the clocks went back meanwhile:
// an alarm at 02:30 summer time put off by 40 minutes comes back at 02:10
// winter time, 40 minutes later though twenty earlier on the wall.
TEST_F(Acceptance, ThePasswordIsAskedAgainAfterAMinuteOfRealTimeWhenTheClocksGoBack) {
    TParisTime paris;
    Comun::Options().chbPasswordAvisos = true;
    SetClockTo(At(2027, 10, 31, 2, 25));
    AddAlarm(At(2027, 10, 31, 2, 30));
    Presenter.Answer = [this](TDataSet& alarms) {
        if (Presenter.Shown.size() > 1) return TDueAlarmAnswer{TDueAlarmResult::Confirmed, false};
        EXPECT_TRUE(StorePostponement(
            alarms, PostponeBy(40, duMinutes, CalendarFields::DateOnly(ClockNow())),
            [](const std::exception& e) { ADD_FAILURE() << e.what(); }, [] {}));
        return TDueAlarmAnswer{TDueAlarmResult::Postponed, false};
    };
    MakeClock().ProcessDueAlarms();
    RunRealTime(WallTime::InstantOf(CalendarFields::MsOf(At(2027, 10, 31, 3, 30))));
    ASSERT_EQ(Presenter.Shown.size(), 2u);
    EXPECT_EQ(Presenter.Shown[1].At, "2027-10-31 02:10:00");
    EXPECT_EQ(Window.Calls, std::vector<std::string>(2, "access code: Afficher une alarme de Vesora"));
}

}  // namespace
}  // namespace vesora::testing
