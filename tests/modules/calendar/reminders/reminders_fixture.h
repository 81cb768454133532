// The alarm clock's tests share a program in small: the data module on the
// engine's own components over a data directory fresh from the installer,
// its host reading the test's fake clock, a main window and a due-alarm
// dialog that record what they are asked and answer from a script, and the
// actions' fakes (shell, sound, dialler, mail program).
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "data/calendar_fields.h"
#include "data/data_module.h"
#include "foundation/mail.h"
#include "foundation/options/common_routines.h"
#include "modules/calendar/reminders/due_alarms.h"
#include "platform/os/fake_shell.h"
#include "platform/ui/testing/ui_test.h"
#include "tests/data/calendar_fixture.h"
#include "tests/data/engine_module_fixture.h"

namespace vesora::testing {

using ui::testing::Fakes;

inline constexpr int Seconds = 1000;
inline constexpr int Minutes = 60 * Seconds;
inline constexpr int Hours = 60 * Minutes;

// The main window as the alarm clock sees it.
class TRecordingMainWindow : public TDueAlarmsHost {
public:
    std::vector<std::string> Calls;
    bool Close = false;
    bool Shutdown = false;
    bool Finished = true;
    bool LockNotice = false;
    int TrayDepth = 0;
    // The answers to the access password, in order; true when none is left.
    std::deque<bool> AccessAnswers;

    void Quit() override { Calls.push_back(Shutdown ? "quit and shut down" : "quit"); }
    bool CloseRequested() override { return Close; }
    void SetCloseRequested() override { Close = true; }
    bool ShutdownRequested() override { return Shutdown; }
    void SetShutdownRequested() override { Shutdown = true; }
    void SuspendTrayMenu() override { ++TrayDepth; }
    void ResumeTrayMenu() override { --TrayDepth; }
    bool StartupFinished() override { return Finished; }
    bool AskAccessCode(const std::string& caption) override {
        Calls.push_back("access code: " + caption);
        if (AccessAnswers.empty()) return true;
        const bool answer = AccessAnswers.front();
        AccessAnswers.pop_front();
        return answer;
    }
    void RepaintMainWindow() override { Calls.push_back("repaint"); }
    void ProcessMessages() override {}
    bool RecentLockNotice() override { return LockNotice; }
    void ClearLockNotices() override {
        LockNotice = false;
        Calls.push_back("lock notices cleared");
    }
    void HandleException(const std::exception& error, const std::string& callerText) override {
        Calls.push_back("error: " + callerText + ": " + error.what());
    }
};

// One showing of the due-alarm dialog: the alarm, its moment
// ("2027-02-01 09:00:00"), whether it was shown late, and when.
struct TPresentation {
    std::int32_t Id = 0;
    std::string Moment;
    bool Late = false;
    std::string At;
    bool operator==(const TPresentation&) const = default;
};

// The due-alarm dialog answered by the test: confirmed unless Answer says otherwise.
class TScriptedPresenter : public TDueAlarmPresenter {
public:
    std::vector<TPresentation> Shown;
    std::function<TDueAlarmAnswer(TDataSet& alarms)> Answer;

    TDueAlarmAnswer Present(TFormModuloDatos&, TDataSet& alarms) override {
        using namespace CalendarFields;
        const TDateTime date = DateTimeOf(alarms, "Fecha"), time = DateTimeOf(alarms, "Hora");
        const TDateTime now = ClockNow();
        Shown.push_back({IntegerOf(alarms, "IdRegistro"), Text(Reminders::AlarmMoment(date, time)),
                         Reminders::DueAlarmLateness(now, date, time, ClockIsSecondReading()).Late, Text(now)});
        return Answer ? Answer(alarms) : TDueAlarmAnswer{TDueAlarmResult::Confirmed, false};
    }
};

class TRecordingDialler : public Comun::TPhoneDialler {
public:
    std::vector<std::pair<std::string, std::string>> Calls;
    void DialTelefono(const std::string& party, const std::string& number) override { Calls.emplace_back(party, number); }
};

class TRecordingMail : public TMailProgram {
public:
    std::vector<std::vector<std::string>> Runs;
    bool Run(const std::vector<std::string>& arguments) override {
        Runs.push_back(arguments);
        return true;
    }
};

// The data module on the engine over a fresh data directory, with the
// fixture's helpers (tables, rows, other processes); the module's host reads
// the fake clock, which starts on 1 February 2027 at 08:00.
class TDueAlarmsTest : public TEngineModuleTest {
protected:
    TDueAlarmsTest() {
        SetClock(2027, 2, 1, 8, 0);
        Host.ClockSource = [] { return ClockNow(); };
        Host.SecondReadingSource = [] { return ClockIsSecondReading(); };
        Actions.Shell = &Shell;
        Actions.Sound = &Sound;
        Actions.Dialler = &Dialler;
        Actions.Mail = &Mail;
        Actions.Beep = [this] { ++Beeps; };
        OpenModule(false);
    }
    ~TDueAlarmsTest() override {
        AlarmClock.reset();
        Module.reset();
    }
    void TearDown() override { Fakes().Dialogs.Verify(); }

    // The data module made again (unless fresh) and its permanent datasets
    // opened, as at start.
    void OpenModule(bool fresh = true) {
        AlarmClock.reset();
        if (fresh) {
            Module.reset();
            Module = std::make_unique<TFormModuloDatos>(nullptr, Host, Boxes, Factory);
        }
        ASSERT_TRUE(Module->OpenPermanentDatasets());
    }
    // The alarm clock, made after the data module.
    TDueAlarms& MakeClock(TDueAlarmPresenter* presenter = nullptr) {
        AlarmClock = std::make_unique<TDueAlarms>(*Module, Window, presenter ? *presenter : Presenter, Actions);
        return *AlarmClock;
    }

    static void SetClock(int year, int month, int day, int hour, int minute, int second = 0, int ms = 0) {
        Fakes().Clock.Set({year, month, day, hour, minute, second, ms});
    }
    // The clock at a wall time; secondReading: its second reading in the
    // hour repeated when summer time ends.
    static ui::LocalDateTime LocalOf(TDateTime moment, bool secondReading = false) {
        const TTimeStamp stamp = DateTimeToTimeStamp(moment);
        int year, month, day;
        DecodeDate(CalendarFields::DateOnly(moment), year, month, day);
        const int ms = stamp.Time;
        return {year, month, day, ms / 3'600'000, ms / 60'000 % 60, ms / 1000 % 60, ms % 1000, secondReading};
    }
    static void SetClockTo(TDateTime moment, bool secondReading = false) {
        Fakes().Clock.Set(LocalOf(moment, secondReading));
    }
    static void Advance(int ms) { Fakes().Clock.Advance(ms); }
    // Lets the clock run to until as the program would: the alarm timer
    // fires when it comes due, and the main window's clock ticks a second
    // after each midnight (its other ticks find nothing to do while the
    // timer keeps time).
    void RunUntil(TDateTime until) {
        constexpr std::int64_t day = 86'400'000;
        for (;;) {
            const std::int64_t now = CalendarFields::MsOf(ClockNow()), end = CalendarFields::MsOf(until);
            if (now >= end) return;
            const std::int64_t tick = (now / day + 1) * day + 1000;
            const std::int64_t next = std::min(end, tick);
            Advance(static_cast<int>(next - now));
            if (next == tick && AlarmClock) AlarmClock->ClockTick();
        }
    }
    static std::string Now() { return Text(ClockNow()); }

    // A new active alarm through the active-alarms query, as the editor
    // saves one (activation empty): a message at moment, without sound.
    std::int32_t AddAlarm(TDateTime moment, const TValues& values = {}) {
        TDataSet& alarms = Data("QryAlarmas");
        alarms.Append();
        Module->SetNewAlarmDefaults(alarms);
        Fill(alarms, {{"Descripcion", "Alarme"},
                      {"FechaIni", When(CalendarFields::DateOnly(moment))},
                      {"HoraIni", When(CalendarFields::TimeOnly(moment))},
                      {"FSonido", false}});
        Fill(alarms, values);
        alarms.Post();
        return alarms.FieldByName("IdRegistro")->AsInteger();
    }
    // The stored values of an alarm, read through a table of its own.
    TValues Stored(std::int32_t id, std::initializer_list<const char*> fields) {
        auto table = Table("BdAvisos");
        table->Open();
        TValues values;
        if (table->Locate("IdRegistro", Variant(id), {}))
            for (const char* field : fields) values[field] = table->FieldByName(field)->Value();
        table->Close();
        return values;
    }
    // The stored activation of an alarm, "-" when it has gone.
    std::string Activation(std::int32_t id) {
        TValues row = Stored(id, {"Fecha", "Hora"});
        if (row.empty() || row["Fecha"].IsClear()) return "-";
        return Text(Reminders::AlarmMoment(row["Fecha"].AsDateTime(), row["Hora"].AsDateTime()));
    }
    bool Active(std::int32_t id) { return Stored(id, {"FActivo"})["FActivo"].AsBoolean(); }
    // Every alarm deleted, the active alarms read again.
    void ClearAlarms() {
        Module->DbVesoraBds->Execute("delete from BdAvisos");
        Module->RebuildAlarmsQuery(Data("QryAlarmas"), "", false);
    }

    TDefaultOptions Options;
    TRecordingMainWindow Window;
    TScriptedPresenter Presenter;
    os::TFakeShell Shell;
    os::TFakeSoundPlayer Sound;
    TRecordingDialler Dialler;
    TRecordingMail Mail;
    int Beeps = 0;
    TAlarmActions Actions;
    std::unique_ptr<TDueAlarms> AlarmClock;
};

}  // namespace vesora::testing
