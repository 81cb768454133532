// The alarm clock on the real data module: what the timer is armed for,
// the order alarms fire in, what becomes of each record afterwards, late
// alarms, failed re-posts, the wall clock, the actions and the access
// password.
#include <gtest/gtest.h>

#include <sstream>

#include "engine/core/data_directory.h"
#include "engine/tables/data_cursor.h"
#include "foundation/options/comun.h"
#include "platform/os/child_process.h"
#include "platform/ui/clock.h"
#include "paris_time.h"
#include "reminders_fixture.h"
#include "tests/foundation/python_oracle.h"

namespace vesora::testing {
namespace {

using namespace Reminders;

// Each test stores alarms, moves a simulated clock, runs a scan with ProcessDueAlarms and compares
// what was shown, what is stored afterwards and which moment the timer is armed for next. Advance
// lets the timers run as time passes, whereas SetClock jumps the wall clock and leaves it to a
// scan or a ClockTick to notice. The presenter, main window, shell, dialler and mail program
// record what they are asked to do, and the presenter's Answer decides how a dialog ends. Tests
// that loop over cases must clear the alarms and those records, as both pile up in the shared
// fixture.
std::string Armed(const TDueAlarms& clock) {
    return clock.ArmedMoment() ? Text(*clock.ArmedMoment()) : std::string("-");
}

class DueAlarms : public TDueAlarmsTest {
protected:
    // The first showing is postponed by count units, as the postpone dialog
    // stores it; later ones are confirmed.
    void PostponeFirstShowing(int count, int unit) {
        // The count and unit are captured by value because the answer runs later, during a scan,
        // when this function has long returned.
        Presenter.Answer = [this, count, unit](TDataSet& alarms) {
            // A showing is recorded before the answer is asked for, so the list already holds one
            // entry at the first showing and more than one at later ones.
            if (Presenter.Shown.size() > 1) return TDueAlarmAnswer{TDueAlarmResult::Confirmed, false};
            // The new moment is written through the same function the postpone dialog relies on.
            // An error while storing is reported as a test failure instead of passing unnoticed.
            EXPECT_TRUE(StorePostponement(
                alarms, PostponeBy(count, unit, CalendarFields::DateOnly(ClockNow())),
                [](const std::exception& e) { ADD_FAILURE() << e.what(); }, [] {}));
            return TDueAlarmAnswer{TDueAlarmResult::Postponed, false};
        };
    }
};

TEST_F(DueAlarms, TheTimerWaitsForTheFirstAlarmToCome) {
    TDueAlarms& clock = MakeClock();
    clock.ProcessDueAlarms();
    EXPECT_FALSE(clock.TimerAvisos().IsActive()) << "no active alarm: nothing armed";
    EXPECT_EQ(Armed(clock), "-");

    // Tomorrow at 09:00, seen at 15:00: the timer waits for 23:59.
    SetClock(2027, 2, 1, 15, 0);
    const std::int32_t id = AddAlarm(At(2027, 2, 2, 9, 0));
    clock.ProcessDueAlarms();
    // The timer is not armed across midnight: with the next alarm on another day it waits for
    // 23:59, which is 8 hours 59 minutes after 15:00.
    EXPECT_EQ(Armed(clock), "2027-02-01 23:59:00");
    EXPECT_EQ(clock.TimerAvisos().Interval(), 8 * Hours + 59 * Minutes);
    Advance(8 * Hours + 59 * Minutes);
    EXPECT_FALSE(clock.TimerAvisos().IsActive()) << "at 23:59 the scan arms nothing";
    Advance(30 * Seconds);
    // At 23:59:30 it is still the same day, so the tick finds nothing to do.
    clock.ClockTick();
    EXPECT_FALSE(clock.TimerAvisos().IsActive());
    // The new day's tick scans again.
    Advance(35 * Seconds);
    clock.ClockTick();
    EXPECT_EQ(Armed(clock), "2027-02-02 09:00:00");
    // The tick comes at 00:00:05, which leaves 9 hours less 5 seconds until 09:00.
    EXPECT_EQ(clock.TimerAvisos().Interval(), 9 * Hours - 5 * Seconds);
    EXPECT_TRUE(Presenter.Shown.empty());
    Advance(9 * Hours);
    ASSERT_EQ(Presenter.Shown.size(), 1u);
    // The fields are the alarm, its moment, whether it is late and the clock when it was shown.
    // The clock ends at 09:00:05 here, but the timer fired on the way, exactly at 09:00:00.
    EXPECT_EQ(Presenter.Shown[0], (TPresentation{id, "2027-02-02 09:00:00", false, "2027-02-02 09:00:00"}));
    EXPECT_FALSE(Active(id)) << "a single alarm is switched off once it fired";
    EXPECT_FALSE(clock.TimerAvisos().IsActive());
}

TEST_F(DueAlarms, OldestFirstAndAtOneMomentTheMostUrgent) {
    // The less urgent alarm of the two at 09:00 is stored first, so an order by insertion would
    // give the wrong result.
    const std::int32_t low = AddAlarm(At(2027, 2, 1, 9, 0), {{"Prioridad", Variant(2)}, {"Descripcion", "A"}});
    const std::int32_t urgent = AddAlarm(At(2027, 2, 1, 9, 0), {{"Prioridad", Variant(0)}, {"Descripcion", "B"}});
    const std::int32_t earlier = AddAlarm(At(2027, 2, 1, 8, 30), {{"Prioridad", Variant(2)}});
    const std::int32_t later = AddAlarm(At(2027, 2, 1, 9, 30));
    const std::int32_t daily =
        AddAlarm(At(2027, 2, 1, 8, 45), {{"Tipo", Variant(1)}, {"mRecurrencia", "RRULE:FREQ=DAILY"}});
    SetClock(2027, 2, 1, 9, 0, 10);
    // Storing the alarms has filled the log already; it is emptied so that the check below sees
    // the scan's calls alone.
    Log.clear();
    TDueAlarms& clock = MakeClock();
    clock.ProcessDueAlarms();
    std::vector<std::int32_t> order;
    for (const TPresentation& shown : Presenter.Shown) order.push_back(shown.Id);
    // The moment decides first: 08:30, then 08:45. The two at 09:00 are told apart by priority, 0
    // before 2, and the one at 09:30 is not due yet.
    EXPECT_EQ(order, (std::vector<std::int32_t>{earlier, daily, urgent, low}));
    EXPECT_TRUE(Presenter.Shown[0].Late);
    EXPECT_FALSE(Presenter.Shown[3].Late) << "10 seconds after its moment an alarm is on time";
    for (const std::int32_t id : {earlier, urgent, low}) EXPECT_FALSE(Active(id));
    // A periodic alarm is not switched off but moved to its next occurrence, here the same time on
    // the following day.
    EXPECT_EQ(Activation(daily), "2027-02-02 08:45:00");
    EXPECT_TRUE(Active(later));
    EXPECT_EQ(Armed(clock), "2027-02-01 09:30:00");
    EXPECT_EQ(HostCalls(Log), TLog{}) << "the scan's own posts ask for no other scan";
    // The tray depth and the running flag must be back at rest after the scan, whatever number of
    // alarms it showed.
    EXPECT_EQ(Window.TrayDepth, 0);
    EXPECT_FALSE(Module->AlarmScanRunning);
    EXPECT_TRUE(Module->ReloadPlannersOnRefresh);
}

TEST_F(DueAlarms, BeforeTheStartUpFinishedTheCalendarReloadsOnlyWhenAnAlarmWasDue) {
    Window.Finished = false;
    TDueAlarms& clock = MakeClock();
    clock.ProcessDueAlarms();
    // With the start-up unfinished and nothing due, the scan leaves the flag unset; the second
    // scan, which meets a due alarm, sets it.
    EXPECT_FALSE(Module->ReloadPlannersOnRefresh);
    AddAlarm(At(2027, 2, 1, 7, 59), {{"Tipo", Variant(1)}, {"mRecurrencia", "RRULE:FREQ=WEEKLY"}});
    SetClock(2027, 2, 8, 7, 59, 5);
    clock.ProcessDueAlarms();
    EXPECT_TRUE(Module->ReloadPlannersOnRefresh);
}

// Alarms due at 10:00 while the program was closed, met when it starts.
TEST_F(DueAlarms, LateAlarmsThatMustNotRunLateAreOnlyMovedOn) {
    SetClock(2027, 2, 1, 9, 0);
    const TValues daily = {{"Tipo", Variant(1)}, {"mRecurrencia", "RRULE:FREQ=DAILY"}};
    // The Start fields give the February day and time at which the program starts. Then is the
    // alarm's state afterwards, either "off" or its next activation. Lateness takes the date into
    // account: an alarm due yesterday at 10:00 and met today at 10:00:10 is a day late, although
    // the times of day are 10 seconds apart.
    struct TCase {
        const char* Name;
        TValues Values;
        int StartDay, StartHour, StartMinute, StartSecond;
        bool Shown;
        std::string Then;
    } cases[] = {
        {"a message, 20 min late", {}, 1, 10, 20, 0, true, "off"},
        {"an alarm not to show late, 20 min late", {{"FNoAvisarCaducado", true}}, 1, 10, 20, 0, false,
         "2027-02-02 10:00:00"},
        {"an alarm not to show late, 10 s after", {{"FNoAvisarCaducado", true}}, 1, 10, 0, 10, true,
         "2027-02-02 10:00:00"},
        {"an alarm not to show late, due yesterday at 10:00 and met at 10:00:10", {{"FNoAvisarCaducado", true}}, 2, 10,
         0, 10, false, "2027-02-03 10:00:00"},
        {"closing the program, 20 min late", {{"Accion", Variant(4)}}, 1, 10, 20, 0, false, "off"},
        {"shutting down, 31 s late", {{"Accion", Variant(5)}}, 1, 10, 0, 31, false, "off"},
        {"shutting down, due yesterday at 10:00 and met at 10:00:10", {{"Accion", Variant(5)}}, 2, 10, 0, 10, false,
         "off"},
        {"closing the program, 10 s after, asking first", {{"Accion", Variant(4)}, {"FAvisarEjecProg", true}}, 1, 10,
         0, 10, true, "off"},
    };
    for (TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        SetClock(2027, 2, 1, 9, 0);
        TValues values = c.Values;
        // The alarms that must not show late are made daily here, so moving them on gives a next
        // date; the single ones in the other rows end up switched off.
        if (values.count("FNoAvisarCaducado")) values.insert(daily.begin(), daily.end());
        const std::int32_t id = AddAlarm(At(2027, 2, 1, 10, 0), values);
        SetClock(2027, 2, c.StartDay, c.StartHour, c.StartMinute, c.StartSecond);
        Presenter.Shown.clear();
        // The dialog is answered with a cancel, so a closing action could run only if the scan
        // carried it out without asking.
        Presenter.Answer = [](TDataSet&) { return TDueAlarmAnswer{TDueAlarmResult::Cancelled, false}; };
        // Each case gets a new alarm clock, as at a program start, with nothing armed from the
        // case before.
        MakeClock().ProcessDueAlarms();
        EXPECT_EQ(Presenter.Shown.size(), c.Shown ? 1u : 0u);
        EXPECT_EQ(Active(id) ? Activation(id) : "off", c.Then);
        EXPECT_FALSE(Window.Close || Window.Shutdown) << "nothing closes late";
        EXPECT_EQ(Window.Calls, std::vector<std::string>{});
        ClearAlarms();
    }
}

TEST_F(DueAlarms, AnAlarmTickedForDeletionGoesWithItsNotesAndAttachments) {
    const std::int32_t id = AddAlarm(At(2027, 2, 1, 9, 0));
    const std::int32_t other = AddAlarm(At(2027, 2, 1, 12, 0));
    // The two rows of each table differ in the alarm they belong to and share the same pFuncion,
    // so the deletion has to go by pRegistro as well.
    Insert("BdHistorial", {{{"pFuncion", Variant(3)}, {"pRegistro", Variant(id)}, {"sDescripcion", "Appel"}},
                           {{"pFuncion", Variant(3)}, {"pRegistro", Variant(other)}, {"sDescripcion", "Visite"}}});
    Insert("BdBlobs", {{{"pFuncion", Variant(3)}, {"pRegistro", Variant(id)}, {"TipoBlob", Variant(2)}},
                       {{"pFuncion", Variant(3)}, {"pRegistro", Variant(other)}, {"TipoBlob", Variant(2)}}});
    // Lists the alarms that still own rows in a table. The table is opened afresh for each call
    // and closed again, so the list shows what is stored at that moment.
    auto owners = [&](const std::string& table) {
        std::vector<int> found;
        auto rows = Table(table);
        rows->Open();
        for (rows->First(); !rows->Eof(); rows->Next()) found.push_back(rows->FieldByName("pRegistro")->AsInteger());
        rows->Close();
        return found;
    };
    // The second member of the answer is the delete tick, so the alarm is confirmed and removed in
    // one go.
    Presenter.Answer = [](TDataSet&) { return TDueAlarmAnswer{TDueAlarmResult::Confirmed, true}; };
    SetClock(2027, 2, 1, 9, 0, 1);
    TDueAlarms& clock = MakeClock();
    clock.ProcessDueAlarms();
    // No stored values at all means that the record is gone, which is more than being switched
    // off.
    EXPECT_TRUE(Stored(id, {"FActivo"}).empty()) << "the alarm is deleted";
    EXPECT_EQ(owners("BdHistorial"), std::vector<int>{other});
    EXPECT_EQ(owners("BdBlobs"), std::vector<int>{other});
    EXPECT_EQ(Armed(clock), "2027-02-01 12:00:00");
    EXPECT_EQ(LockErrorMode, 0);
}

// Another process holds the alarm's record: its re-post fails until the
// record is let go. The dialog shows once; the re-post is retried every 5
// seconds and then stored.
TEST_F(DueAlarms, AFailingRepostIsRetriedWithoutFiringAgain) {
    const std::int32_t id = AddAlarm(At(2027, 2, 1, 9, 0));
    const std::int32_t next = AddAlarm(At(2027, 2, 1, 9, 10));
    // A low retry count makes the session give up on the locked record soon, so that the scan's
    // own 5-second retry is what gets tested.
    Module->SesionBds->SetLockRetryCount(1);
    TOtherProcess holder(Host.Directory, [id](TDataDirectory& folder, const TOtherProcess::THold& hold) {
        TDataCursor cursor(folder);
        cursor.SetTableName("BdAvisos");
        cursor.OpenCursor();
        std::vector<uint8_t> record(static_cast<std::size_t>(cursor.GetRecordSize()));
        const int32_t field = cursor.GetFieldDescByName("IdRegistro").FieldNo;
        cursor.SetToBegin();
        // GetNextRecord returns 0 as long as there is another record. The loop searches for the
        // alarm by its key because its position in the table is not known.
        while (cursor.GetNextRecord(record.data()) == 0) {
            int32_t key = 0;
            // The field is read as raw bytes and its first four are copied into the integer. When
            // the field yields no value, the key stays 0 for that record.
            std::vector<uint8_t> value(16);
            if (cursor.GetFieldValue(field, record.data(), value.data())) std::memcpy(&key, value.data(), 4);
            if (key == id) {
                // Reading the record again with true takes the lock. hold() then keeps the process
                // here until Release, with the cursor still alive; leaving the function lets the
                // record go.
                cursor.GetCurRecord(record.data(), true);
                hold();
                return;
            }
        }
        // Without this the test would go on with no lock held, and the re-post would succeed at
        // once.
        throw std::runtime_error("no such alarm");
    });
    SetClock(2027, 2, 1, 9, 0, 2);
    TDueAlarms& clock = MakeClock();
    clock.ProcessDueAlarms();
    ASSERT_EQ(Presenter.Shown.size(), 1u);
    // The scan at 09:00:02 showed the alarm but could not store it, so the timer is armed 5
    // seconds on and not for the next alarm at 09:10.
    EXPECT_EQ(Armed(clock), "2027-02-01 09:00:07");
    // The retries run at 09:00:07, :12, :17 and :22, and each arms the next one 5 seconds later.
    // The stored record stays active all the while, so the scan itself has to remember that this
    // alarm was already shown.
    for (int retry = 0; retry < 4; ++retry) {
        Advance(5 * Seconds);
        EXPECT_EQ(Presenter.Shown.size(), 1u) << "retry " << retry;
        EXPECT_EQ(Armed(clock), Text(ClockNow() + 5.0 / 86400)) << "retry " << retry;
        EXPECT_TRUE(Active(id));
    }
    holder.Release();
    // The retry at 09:00:27 succeeds, and the timer turns to the alarm at 09:10, which had been
    // waiting behind the retries.
    Advance(5 * Seconds);
    EXPECT_EQ(Presenter.Shown.size(), 1u);
    EXPECT_FALSE(Active(id)) << "stored once the record was let go";
    EXPECT_EQ(Armed(clock), "2027-02-01 09:10:00");
    Advance(10 * Minutes);
    ASSERT_EQ(Presenter.Shown.size(), 2u);
    EXPECT_EQ(Presenter.Shown[1].Id, next);
    EXPECT_EQ(LockErrorMode, 0);
}

// A suspend, or the clock set forward: the timer's own count has not run
// out, the next clock tick fires the alarm, late.
TEST_F(DueAlarms, TheWallClockDecides) {
    const std::int32_t id = AddAlarm(At(2027, 2, 1, 12, 0));
    SetClock(2027, 2, 1, 10, 0);
    TDueAlarms& clock = MakeClock();
    clock.ProcessDueAlarms();
    EXPECT_EQ(Armed(clock), "2027-02-01 12:00:00");
    clock.ClockTick();
    EXPECT_TRUE(Presenter.Shown.empty());
    // A tenth of a second is missing, so a comparison that rounded to whole seconds would fire too
    // early.
    SetClock(2027, 2, 1, 11, 59, 59, 900);
    clock.ClockTick();
    EXPECT_TRUE(Presenter.Shown.empty()) << "not before its moment";
    // The clock jumps past noon without the timer running out. The tick compares the armed moment
    // with the wall clock and shows the alarm two hours late.
    SetClock(2027, 2, 1, 14, 0, 3);
    clock.ClockTick();
    ASSERT_EQ(Presenter.Shown.size(), 1u);
    EXPECT_EQ(Presenter.Shown[0], (TPresentation{id, "2027-02-01 12:00:00", true, "2027-02-01 14:00:03"}));
    // Another tick must not show it again, since the alarm was switched off and nothing is armed
    // for it.
    clock.ClockTick();
    EXPECT_EQ(Presenter.Shown.size(), 1u);
}

TEST_F(DueAlarms, TheTimerWaitsWhileAlarmsAreRewritten) {
    AddAlarm(At(2027, 2, 1, 9, 0));
    SetClock(2027, 2, 1, 8, 59);
    TDueAlarms& clock = MakeClock();
    clock.ProcessDueAlarms();
    Module->AlarmUpdateInProgress = true;
    // The timer reaches 09:00 during this minute, but the flag keeps the scan from running, so the
    // alarm is neither shown nor lost.
    Advance(1 * Minutes);
    EXPECT_TRUE(Presenter.Shown.empty());
    Module->AlarmUpdateInProgress = false;
    clock.ClockTick();
    EXPECT_EQ(Presenter.Shown.size(), 1u) << "the armed moment is caught up by the tick";
}

TEST_F(DueAlarms, AnAlarmOpenInTheEditorWaitsUntilTheEditorLetsItGo) {
    const std::int32_t id = AddAlarm(At(2027, 2, 1, 9, 0));
    TDataSet& window = Data("QryAvisos");
    Module->RebuildAlarmsQuery(window, "", true);
    window.Open();
    ASSERT_TRUE(window.Locate("IdRegistro", Variant(id), {}));
    // Edit holds the record for as long as the editor is open. The scan tries the record before
    // showing anything, so the dialog does not appear for an alarm it could not store.
    window.Edit();
    SetClock(2027, 2, 1, 9, 0, 1);
    TDueAlarms& clock = MakeClock();
    clock.ProcessDueAlarms();
    EXPECT_TRUE(Presenter.Shown.empty());
    // As with a failed re-post the scan comes back after 5 seconds, from 09:00:01 to 09:00:06, and
    // again until the editor gives the record up.
    EXPECT_EQ(Armed(clock), "2027-02-01 09:00:06");
    Advance(5 * Seconds);
    EXPECT_TRUE(Presenter.Shown.empty());
    window.Cancel();
    // The retry at 09:00:11 finds the record free and shows the alarm for the first time.
    Advance(5 * Seconds);
    ASSERT_EQ(Presenter.Shown.size(), 1u);
    EXPECT_EQ(Presenter.Shown[0].Id, id);
    window.Close();
}

TEST_F(DueAlarms, APostponedOccurrenceFiresOnceAtItsNewMomentAndTheSeriesGoesOn) {
    const std::int32_t id =
        AddAlarm(At(2027, 2, 1, 9, 0), {{"Tipo", Variant(1)}, {"mRecurrencia", "RRULE:FREQ=DAILY;COUNT=3"}});
    PostponeFirstShowing(2, duHours);
    SetClock(2027, 2, 1, 9, 0, 5);
    TDueAlarms& clock = MakeClock();
    clock.ProcessDueAlarms();
    // Two hours count from the moment of the answer, 09:00:05, and not from the alarm's own 09:00.
    EXPECT_EQ(Activation(id), "2027-02-01 11:00:05");
    EXPECT_EQ(Armed(clock), "2027-02-01 11:00:05");
    Advance(2 * Hours);
    // Once the postponed showing is confirmed, the series takes up its original time again; the
    // two-hour delay does not shift the later days.
    EXPECT_EQ(Activation(id), "2027-02-02 09:00:00");
    RunUntil(At(2027, 2, 4));
    std::vector<std::string> moments;
    for (const TPresentation& shown : Presenter.Shown) moments.push_back(shown.Moment);
    // Three occurrences give four showings, because the postponed one appears twice. The
    // postponement itself does not use up the count.
    EXPECT_EQ(moments, (std::vector<std::string>{"2027-02-01 09:00:00", "2027-02-01 11:00:05",
                                                 "2027-02-02 09:00:00", "2027-02-03 09:00:00"}));
    EXPECT_FALSE(Active(id)) << "the count of three ends the series";
}

// "10 minutes" on the nights summer time begins and ends: the alarm comes
// back ten real minutes later, the wall clock jumping as it does (forward
// at 02:00, back at 03:00), and never before.
TEST_F(DueAlarms, APostponementInMinutesIsRealTimeAcrossSummerTime) {
    // The time zone object stays alive for the whole test, since the conversions between wall
    // clock and real time depend on its summer time rules.
    TParisTime paris;
    struct TCase {
        const char* What;
        TDateTime Alarm;
        TDateTime JumpFrom, JumpTo;  // the wall clock's jump
        bool SecondReading;          // what the clock reads after it
        const char* Stored;
    } const cases[] = {
        {"summer time begins", At(2027, 3, 28, 1, 55, 1), At(2027, 3, 28, 2, 0), At(2027, 3, 28, 3, 0), false,
         "2027-03-28 03:05:01"},
        {"summer time ends", At(2027, 10, 31, 2, 55, 1), At(2027, 10, 31, 3, 0), At(2027, 10, 31, 2, 0), true,
         "2027-10-31 02:05:01"},
    };
    for (const TCase& c : cases) {
        ClearAlarms();
        Presenter.Shown.clear();
        const std::int32_t id = AddAlarm(c.Alarm);
        PostponeFirstShowing(10, duMinutes);
        SetClockTo(c.Alarm);
        TDueAlarms& clock = MakeClock();
        clock.ProcessDueAlarms();
        EXPECT_EQ(Activation(id), c.Stored) << c.What;
        // Real time runs in five-second ticks up to the jump, and on after it.
        const std::int64_t beforeJump = CalendarFields::MsOf(c.JumpFrom) - CalendarFields::MsOf(c.Alarm);
        // The jump lies 299000 ms away, so this loop stops at 295000. Setting the clock to the far
        // side of the jump covers the last 4 seconds.
        int elapsed = 0;
        for (; elapsed + 5000 < beforeJump; elapsed += 5000) {
            Advance(5000);
            clock.ClockTick();
        }
        // In autumn the stored 02:05:01 looks earlier than the clock's 02:55, so comparing the
        // bare readings would fire at once. The alarm has to wait for the second 02:05:01.
        EXPECT_EQ(Presenter.Shown.size(), 1u) << c.What << ": before the jump";
        // Between 02:00 and 03:00 the autumn clock gives each reading twice; the flag says that
        // this is the second pass.
        SetClockTo(c.JumpTo, c.SecondReading);
        elapsed = static_cast<int>(beforeJump);
        clock.ClockTick();
        // Sixty further ticks take the elapsed time from 299000 to 599000 ms. The remaining second
        // is advanced after the loop, so the last tick falls exactly on the ten minutes.
        for (; elapsed + 5000 <= 10 * Minutes; elapsed += 5000) {
            EXPECT_EQ(Presenter.Shown.size(), 1u) << c.What << " at " << Now();
            Advance(5000);
            clock.ClockTick();
        }
        Advance(10 * Minutes - elapsed);
        clock.ClockTick();
        ASSERT_EQ(Presenter.Shown.size(), 2u) << c.What;
        EXPECT_EQ(Presenter.Shown[1], (TPresentation{id, c.Stored, false, c.Stored})) << c.What;
        // The alarm clock is destroyed before the next case changes the date and clears the
        // alarms, so its timer cannot act on them.
        AlarmClock.reset();
    }
}

TEST_F(DueAlarms, ALockNoticeDuringTheScanRunsItOnceMore) {
    TDueAlarms& clock = MakeClock();
    Window.LockNotice = true;
    clock.ProcessDueAlarms();
    // The notice is cleared once and the scan repeated, with no other call to the window.
    EXPECT_EQ(Window.Calls, std::vector<std::string>{"lock notices cleared"});
    // A notice that comes back at every scan does not keep it going.
    struct TStubborn : TRecordingMainWindow {
        int Scans = 0;
        // The scan asks this once per run, so counting the calls counts the scans. The incremented
        // count is above zero, so the answer is true each time.
        bool StartupFinished() override { return ++Scans > 0; }
        bool RecentLockNotice() override { return true; }
    } stubborn;
    TDueAlarms other(*Module, stubborn, Presenter, Actions);
    other.ProcessDueAlarms();
    // One scan and one repeat: the second finds the notice still there and stops all the same.
    EXPECT_EQ(stubborn.Scans, 2);
}

// --- Actions ----------------------------------------------------------------------------------------------

class AlarmActions : public TDueAlarmsTest {
protected:
    // Fires one alarm of that action at 09:00 with the dialog's answer.
    void Fire(const TValues& values, TDueAlarmResult answer = TDueAlarmResult::Confirmed) {
        // The alarm is stored an hour ahead and met one second after its moment. That is early
        // enough for the closing actions, which do not run when they are late.
        SetClock(2027, 2, 1, 8, 0);
        AddAlarm(At(2027, 2, 1, 9, 0), values);
        Presenter.Answer = [answer](TDataSet&) { return TDueAlarmAnswer{answer, false}; };
        SetClock(2027, 2, 1, 9, 0, 1);
        MakeClock().ProcessDueAlarms();
    }
};

TEST_F(AlarmActions, AProgramGetsItsParametersApartFromItsName) {
    // The text holds a quoted path with a space and signs that a shell would interpret. It must
    // reach the request unchanged, apart from the program's name.
    const std::string parameters = "-f \"Mes documents/compte rendu.odt\" ; $(id)";
    Fire({{"Accion", Variant(1)}, {"Programa", "/usr/bin/libreoffice"}, {"Parametros", parameters},
          {"Directorio", "/home/marie/Documents"}, {"FSonido", true}, {"TipoSonido", Variant(1)},
          {"FicheroWav", "/usr/share/sounds/cloche.wav"}});
    EXPECT_TRUE(Presenter.Shown.empty()) << "without a prior question no dialog shows";
    ASSERT_EQ(Shell.Requests.size(), 1u);
    EXPECT_EQ(Shell.Requests[0].target, "/usr/bin/libreoffice");
    EXPECT_EQ(Shell.Requests[0].parameters, parameters);
    EXPECT_EQ(Shell.Requests[0].folder, "/home/marie/Documents");
    // Splitting keeps the quoted path together as one argument and drops its quotes. The semicolon
    // and $(id) come out as ordinary arguments, which gives four in all.
    EXPECT_EQ(os::SplitCommandLine(parameters),
              (std::vector<std::string>{"-f", "Mes documents/compte rendu.odt", ";", "$(id)"}));
    EXPECT_EQ(Sound.Played, std::vector<std::string>{"/usr/share/sounds/cloche.wav"});
}

TEST_F(AlarmActions, TheDialogDecidesWhenTheAlarmAsksFirst) {
    // The numbers are how many requests each recorder should hold afterwards. Only a confirmed
    // answer leads to an action; cancelling and postponing leave all of them empty.
    struct TCase {
        int Action;
        TDueAlarmResult Answer;
        std::size_t Programs, Calls, Mails;
        bool Close, Shutdown;
    } const cases[] = {
        {1, TDueAlarmResult::Confirmed, 1, 0, 0, false, false}, {1, TDueAlarmResult::Cancelled, 0, 0, 0, false, false},
        {2, TDueAlarmResult::Confirmed, 0, 1, 0, false, false}, {2, TDueAlarmResult::Postponed, 0, 0, 0, false, false},
        {3, TDueAlarmResult::Confirmed, 0, 0, 1, false, false}, {3, TDueAlarmResult::Cancelled, 0, 0, 0, false, false},
        {4, TDueAlarmResult::Confirmed, 0, 0, 0, true, false},  {4, TDueAlarmResult::Cancelled, 0, 0, 0, false, false},
        {5, TDueAlarmResult::Confirmed, 0, 0, 0, false, true},  {5, TDueAlarmResult::Cancelled, 0, 0, 0, false, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE("action " + std::to_string(c.Action) + " answer " + std::to_string(int(c.Answer)));
        // The recorders add to what they already hold, so each case starts by emptying them.
        Shell.Requests.clear();
        Dialler.Calls.clear();
        Mail.Runs.clear();
        Presenter.Shown.clear();
        Window = {};
        ClearAlarms();
        // Every case carries a program, a number and an address, so an action that picked the
        // wrong one would show up in another recorder's count.
        Fire({{"Accion", Variant(c.Action)}, {"FAvisarEjecProg", true}, {"Programa", "/usr/bin/gedit"},
              {"TfnoNumero", "01 23 45 67 89"}, {"EMail", "a@b.fr"}},
             c.Answer);
        EXPECT_EQ(Presenter.Shown.size(), 1u);
        EXPECT_EQ(Shell.Requests.size(), c.Programs);
        EXPECT_EQ(Dialler.Calls.size(), c.Calls);
        EXPECT_EQ(Mail.Runs.size(), c.Mails);
        EXPECT_EQ(Window.Close, c.Close);
        EXPECT_EQ(Window.Shutdown, c.Shutdown);
        const bool quits = c.Close || c.Shutdown;
        // Leaving the program is recorded as a single call that also says whether the computer is
        // to be shut down. A mail asks for a repaint, while a program start or a phone call does
        // not involve the window.
        EXPECT_EQ(Window.Calls, quits ? std::vector<std::string>{c.Shutdown ? "quit and shut down" : "quit"}
                                      : c.Mails ? std::vector<std::string>{"repaint"}
                                                : std::vector<std::string>{});
    }
}

TEST_F(AlarmActions, TheDiallerGetsTheNumberWithoutItsLabel) {
    Fire({{"Accion", Variant(2)}, {"TfnoNombre", "  Marie Dupont "}, {"TfnoNumero", "Mobile: 06 12 34 56 78"},
          {"FSonido", true}});
    // The name loses the spaces around it and the number loses the label up to the colon, while
    // the spaces between its digits stay.
    EXPECT_EQ(Dialler.Calls, (std::vector<std::pair<std::string, std::string>>{{"Marie Dupont", "06 12 34 56 78"}}));
    EXPECT_EQ(Beeps, 1) << "the system beep announces it";
}

TEST_F(AlarmActions, TheMailGoesToTheAddressWithoutItsLabel) {
    Fire({{"Accion", Variant(3)}, {"EMail", "Bureau: jean.dupont@exemple.fr"}, {"TfnoNombre", "Jean Dupont"},
          {"Descripcion", "Réunion & budget"}, {"Notas", "Ligne 1\r\nLigne 2 : 50 % = ½"}});
    ASSERT_EQ(Mail.Runs.size(), 1u);
    ASSERT_EQ(Mail.Runs[0].size(), 1u);
    // Python's own URL parser decodes the result, independently of the code that built it. It
    // splits the query at each &, so the subject comes back whole only if its own & was escaped.
    const std::string decoded = RunPython(R"(
import sys, urllib.parse
uri = sys.stdin.read()
scheme, _, rest = uri.partition(":")
address, _, query = rest.partition("?")
fields = urllib.parse.parse_qs(query)
print(scheme)
print(urllib.parse.unquote(address))
print(repr(fields["subject"][0]))
print(repr(fields["body"][0]))
)",
                                          Mail.Runs[0][0]);
    // repr prints control characters as escapes, so the line break in the body shows as a visible
    // \r\n and is proved to arrive as both characters.
    EXPECT_EQ(decoded, "mailto\n\"Jean Dupont\" <jean.dupont@exemple.fr>\n'Réunion & budget'\n"
                       "'Ligne 1\\r\\nLigne 2 : 50 % = ½'\n");
}

TEST_F(AlarmActions, ThePasswordIsAskedOnceForAlarmsWithinAMinute) {
    Comun::Options().chbPasswordAvisos = true;
    AddAlarm(At(2027, 2, 1, 9, 0));
    AddAlarm(At(2027, 2, 1, 9, 0), {{"Prioridad", Variant(0)}});
    // Closing without a prior question asks nothing.
    AddAlarm(At(2027, 2, 1, 9, 5), {{"Accion", Variant(4)}});
    // Action 4 would end the program if confirmed, so it is cancelled; the other alarms are
    // confirmed.
    Presenter.Answer = [](TDataSet& alarms) {
        return TDueAlarmAnswer{CalendarFields::IntegerOf(alarms, "Accion") == 4 ? TDueAlarmResult::Cancelled
                                                                               : TDueAlarmResult::Confirmed,
                               false};
    };
    SetClock(2027, 2, 1, 8, 59);
    TDueAlarms& clock = MakeClock();
    clock.ProcessDueAlarms();
    Advance(1 * Minutes);
    // Both alarms at 09:00 are shown in the same scan on the strength of one access code.
    EXPECT_EQ(Presenter.Shown.size(), 2u);
    // The clock now reads 09:06. The third alarm has been shown too, and still a single request
    // for the code is recorded.
    Advance(6 * Minutes);
    EXPECT_EQ(Presenter.Shown.size(), 3u);
    EXPECT_EQ(Window.Calls, std::vector<std::string>{"access code: Afficher une alarme de Vesora"});

    // Refused: the alarm comes back 5 seconds later and asks again.
    const std::int32_t id = AddAlarm(At(2027, 2, 1, 9, 30));
    Window.Calls.clear();
    // The answers are used up in order: the first request is refused and the second accepted.
    Window.AccessAnswers = {false, true};
    // The timer does not know of the new alarm yet; this scan arms it for 09:30.
    clock.ProcessDueAlarms();
    // From 09:06 this reaches 09:30 exactly. The refusal leaves the alarm unshown and active, and
    // the timer is armed for 5 seconds later.
    Advance(24 * Minutes);
    EXPECT_EQ(Presenter.Shown.size(), 3u);
    EXPECT_EQ(Armed(clock), "2027-02-01 09:30:05");
    EXPECT_TRUE(Active(id));
    Advance(5 * Seconds);
    EXPECT_EQ(Presenter.Shown.size(), 4u);
    EXPECT_EQ(Window.Calls.size(), 2u);
    // The time kept is that of the showing at 09:30:05; the refused attempt at 09:30 does not
    // count as one.
    EXPECT_EQ(Text(clock.LastAlarmShown), "2027-02-01 09:30:05");
}

}  // namespace
}  // namespace vesora::testing
