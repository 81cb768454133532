// Fourteen months of alarms as a user lives them: the real data module on a
// fresh data directory, the alarm clock on the fake clock, every dialog
// answered. A daily alarm and a monthly one from 31 January 2027 (both with
// exceptions) and a yearly one from 29 February 2024 fire from 1 February
// 2027 to 31 March 2028; every firing (alarm, moment) must be an occurrence
// of python3-dateutil's rruleset of its series (data/alarm_firings.py),
// each once. On the way: an exception written while its occurrence is the
// next activation, one occurrence postponed by two hours, the program
// closed and started again at random moments, and a three-day stop after
// which each series fires once, late, and then keeps to its dates.
#include <gtest/gtest.h>

#include <random>
#include <sstream>

#include "foundation/recurrence/recurrence_rule.h"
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
};

TEST_F(Acceptance, FourteenMonthsOfAlarmsFireAtTheirOccurrencesOnce) {
    SetClock(2027, 1, 31, 20, 0);
    const std::int32_t daily =
        AddAlarm(At(2027, 1, 31, 8, 30), {{"Descripcion", "Médicament"}, {"Tipo", Variant(1)}, {"mRecurrencia", kDaily}});
    const std::int32_t monthly = AddAlarm(
        At(2027, 1, 31, 18, 0), {{"Descripcion", "Loyer"}, {"Tipo", Variant(1)}, {"mRecurrencia", kMonthly}});
    const std::int32_t yearly = AddAlarm(
        At(2024, 2, 29, 7, 0), {{"Descripcion", "Anniversaire"}, {"Tipo", Variant(1)}, {"mRecurrencia", "RRULE:FREQ=YEARLY"}});
    const std::map<std::int32_t, std::string> names{{daily, "daily"}, {monthly, "monthly"}, {yearly, "yearly"}};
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
    // occurrence fires late on the 13th, the next two never.
    std::istringstream oracle(RunPython(ReadScript(TestDataDir() + "/alarm_firings.py"),
                                        "2027-01-31T20:00:00 2028-03-31T23:59:59"));
    std::vector<std::string> expected;
    for (std::string name, date, time; oracle >> name >> date >> time;) {
        const std::string moment = date + " " + time;
        if (name == "daily" && (moment == "2027-10-12 08:30:00" || moment == "2027-10-13 08:30:00")) continue;
        expected.push_back(name + " " + moment);
        if (moment == postponed) expected.push_back("daily 2027-08-15 10:30:00");
    }
    std::vector<std::string> fired;
    for (const TPresentation& shown : Presenter.Shown) fired.push_back(names.at(shown.Id) + " " + shown.Moment);
    EXPECT_EQ(fired, expected);
    EXPECT_GT(expected.size(), 400u);

    // Late only after the stop.
    for (const TPresentation& shown : Presenter.Shown)
        EXPECT_EQ(shown.Late, shown.Moment == "2027-10-11 08:30:00") << shown.Moment << " shown at " << shown.At;
    for (const std::int32_t id : {daily, monthly, yearly}) EXPECT_TRUE(Active(id));
    EXPECT_EQ(Activation(yearly), "2029-02-28 07:00:00");
}

}  // namespace
}  // namespace vesora::testing
