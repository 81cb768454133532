// TDueAlarms: the program's alarm clock. It owns the one-shot timer
// TimerAvisos and scans the active alarms (QryAlarmas, ordered by date,
// time, priority and description) whenever it is asked: every alarm that is
// due fires (a dialog, a program opened, a call, a mail, the program closed
// or the computer shut down), the consequence is written back into the
// record (re-posted, which moves it to its next activation or switches it
// off, deleted, or postponed), and the timer is armed for the first active
// alarm still to come: at its moment when it is today, at 23:59 when it is
// on a later day, 5 seconds later after a failure.
//
// Rules it keeps beyond a plain scan:
// - Lateness counts the date: an alarm met half a minute or more after its
//   moment is late, and a late alarm that closes the program, shuts the
//   computer down or asked not to be shown late is only re-posted.
// - One firing per activation: an alarm whose activation fired in this run
//   and could not be re-posted (a lock, a full disk) is not fired again; its
//   re-post is retried 5 seconds later, and so on until it is stored.
// - The clock decides: moments are the real instants their wall times stand
//   for (an occurrence at a wall time that comes twice is due at its first
//   reading, a postponement's activation at the reading it was stored for,
//   data/wall_time.h); the timer's interval is counted from now to the due
//   instant, and the main window's clock tick starts the scan as soon as the
//   armed instant has passed (after a suspend or a change of the clock the
//   timer's own count would be late).
//
// How the main window wires it (it owns one TDueAlarms, made after the data
// module once the permanent datasets are open, freed before the data
// module):
// - TDueAlarmsHost is implemented by the main window: Quit runs the action
//   AccSalir; CloseRequested/ShutdownRequested are the window's flags that
//   make its close ask nothing and, for a shutdown, power the computer off;
//   the tray-menu guard is SuspendTrayMenu/ResumeTrayMenu; AskAccessCode is
//   the access-code dialog over the stored access password (two tries, no
//   upper-casing); RecentLockNotice and ClearLockNotices read and clear the
//   data module's edit- and delete-error notice times.
// - WM_APP_RESCHEDULE_ALARMS and the after-start-up handler call
//   ProcessDueAlarms (unless the data module's AlarmScanRunning is set).
// - The main window's 5-second clock timer calls ClockTick, which scans when
//   the date changes and when the armed moment has passed; the window no
//   longer scans on a date change itself.
// - The main window's own TimerAvisos goes: this object's timer replaces it.
//
// Everything runs on the main thread; time and timers come from
// ui::CurrentClock(), which must be the clock the data module's host reads.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "modules/calendar/reminders/reminder_rules.h"
#include "platform/os/date_time.h"

namespace vesora {

class TDataSet;
class TFormModuloDatos;
class TMailProgram;

namespace os {
class TShell;
class TSoundPlayer;
}  // namespace os
namespace ui {
class Timer;
}
namespace Comun {
class TPhoneDialler;
}

// What the alarm clock asks of the main window.
class TDueAlarmsHost {
public:
    virtual ~TDueAlarmsHost() = default;
    // Runs the quit action AccSalir.
    virtual void Quit() = 0;
    // Set when a close-program or shut-down alarm was confirmed; they stay
    // set until the program ends.
    virtual bool CloseRequested() = 0;
    virtual void SetCloseRequested() = 0;
    virtual bool ShutdownRequested() = 0;
    virtual void SetShutdownRequested() = 0;
    // The tray menu's nesting guard around modal work.
    virtual void SuspendTrayMenu() = 0;
    virtual void ResumeTrayMenu() = 0;
    // The main window's start-up has finished.
    virtual bool StartupFinished() = 0;
    // Asks the access password with the caption; true when it was given.
    virtual bool AskAccessCode(const std::string& caption) = 0;
    // Repaints the main window before the mail program takes the screen.
    virtual void RepaintMainWindow() = 0;
    // Lets waiting window messages run.
    virtual void ProcessMessages() = 0;
    // The data module showed an edit- or delete-error notice less than 6
    // seconds ago; and forgetting both notice times.
    virtual bool RecentLockNotice() = 0;
    virtual void ClearLockNotices() = 0;
    // The program-wide report of a caught failure (shown and logged).
    virtual void HandleException(const std::exception& error, const std::string& callerText) = 0;
};

// How the due-alarm dialog ended.
enum class TDueAlarmResult {
    Confirmed,  // carry the action out (or deactivate, delete, re-activate)
    Cancelled,  // do not carry it out
    Postponed,  // the alarm was postponed and its new moment already posted
};
struct TDueAlarmAnswer {
    TDueAlarmResult Result = TDueAlarmResult::Cancelled;
    // The box "Borrar el aviso" was ticked.
    bool Delete = false;
    // A mail alarm's recipient name as the dialog left it (the user may
    // change it before the mail goes); empty: the alarm's own.
    std::optional<std::string> Recipient;
};

// Shows the due-alarm dialog on the current record of QryAlarmas. A
// postponement is stored (StorePostponement) before it answers Postponed.
class TDueAlarmPresenter {
public:
    virtual ~TDueAlarmPresenter() = default;
    virtual TDueAlarmAnswer Present(TFormModuloDatos& module, TDataSet& alarms) = 0;
};

// What the alarms' actions reach; every one must be given.
struct TAlarmActions {
    os::TShell* Shell = nullptr;
    os::TSoundPlayer* Sound = nullptr;
    Comun::TPhoneDialler* Dialler = nullptr;
    TMailProgram* Mail = nullptr;
    // The system beep.
    std::function<void()> Beep;
};

// Stores a postponement in the current alarm of alarms: Retraso, then the
// post, whose rule turns it into the new activation (one counted in real
// time stores the activation itself, PostponedActivation); lock conflicts only
// inform. A failure is reported (report: a failure the data module's
// handlers did not report already) and the edit cancelled; the waiting
// window messages run afterwards in every case. True when it was stored.
bool StorePostponement(TDataSet& alarms, const Reminders::TPostponement& postponement,
                       const std::function<void(const std::exception&)>& report,
                       const std::function<void()>& processMessages);

// The alarm's sound: its sound file played without waiting, or the system
// beep; nothing when the alarm has no sound.
void PlayAlarmSound(TDataSet& alarm, const TAlarmActions& actions);

class TDueAlarms {
public:
    // All four are borrowed and must outlive the object.
    TDueAlarms(TFormModuloDatos& module, TDueAlarmsHost& host, TDueAlarmPresenter& presenter,
               const TAlarmActions& actions);
    ~TDueAlarms();
    TDueAlarms(const TDueAlarms&) = delete;
    TDueAlarms& operator=(const TDueAlarms&) = delete;

    // The scan (see the file's comment). Afterwards a confirmed close or
    // shutdown runs the quit action; a lock notice shown meanwhile makes the
    // scan run once more.
    void ProcessDueAlarms();
    // TimerAvisos fired: the scan, unless alarms are being rewritten or a
    // scan runs.
    void TimerAvisosTimer();
    // The main window's clock tick.
    void ClockTick();

    // Fires the current alarm of QryAlarmas; false when the access password
    // was refused. deleteAlarm: the dialog's "Borrar el aviso" was ticked.
    bool FireAlarm(bool& deleteAlarm);
    // Shows the due-alarm dialog with the tray menu suspended.
    TDueAlarmResult ShowDueAlarmDialog(bool& deleteAlarm);

    ui::Timer& TimerAvisos() { return *timer_; }
    // The wall time the timer is armed for, while it is.
    std::optional<TDateTime> ArmedMoment() const { return armedAt_; }
    // When the last alarm was shown (0: none yet).
    TDateTime LastAlarmShown = 0;

private:
    void Scan();
    // Handles the due alarm at the current record; false ends the loop.
    // now and activation are instants.
    bool HandleDueAlarm(TDataSet& alarms, std::int64_t now, std::int64_t activation, bool& processedAny);
    // From an active alarm still to come at `moment` (an instant): the
    // first later one in the query, within an hour of wall time, already
    // due (the query left on it), else the earliest instant among them and
    // the current one (the query back on it).
    struct TLookAhead {
        std::int64_t Earliest;
        std::optional<std::int64_t> Due;
    };
    TLookAhead LookAhead(TDataSet& alarms, std::int64_t moment, std::int64_t now);
    bool EditedElsewhere(std::int32_t id) const;
    // Edits and posts the current alarm silently; false when it failed.
    bool Repost(TDataSet& alarms);
    void DeleteAlarm(TDataSet& alarms, std::int32_t id);
    void OpenProgram(TDataSet& alarm);
    void SendAlarmMail(TDataSet& alarm);
    // Arms the timer for the instant; nothing when it is not ahead of now.
    void Arm(std::int64_t instant, std::int64_t now);
    void Disarm();

    TFormModuloDatos& module_;
    TDueAlarmsHost& host_;
    TDueAlarmPresenter& presenter_;
    TAlarmActions actions_;
    std::unique_ptr<ui::Timer> timer_;
    std::optional<TDateTime> armedAt_;
    std::optional<std::int64_t> armedInstant_;
    std::int32_t lastDay_ = 0;
    bool postponed_ = false;
    // The recipient name the last dialog gave, if it gave one.
    std::optional<std::string> recipient_;
    // The activation (an instant) each alarm last fired at in this run.
    std::map<std::int32_t, std::int64_t> fired_;
    // The instant LastAlarmShown stands for.
    std::optional<std::int64_t> lastShownInstant_;
};

// The current local date and time of ui::CurrentClock(); whether it is the
// second reading of a wall time that comes twice; the real instant it
// stands for (milliseconds since 1970).
TDateTime ClockNow();
bool ClockIsSecondReading();
std::int64_t ClockInstant();

}  // namespace vesora
