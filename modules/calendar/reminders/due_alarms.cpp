// The alarm clock: the scan of the active alarms, its timer and the firing
// of one alarm with its action.
//
// The scan walks QryAlarmas from its first record each time a record was
// written back, because a post moves the record within the live query's
// order (an alarm that moved on sorts later, one switched off leaves the
// active set). Each walk ends at the first active alarm still to come,
// which arms the timer, or when a failure arms it for a retry.
#include "modules/calendar/reminders/due_alarms.h"

#include <climits>

#include "data/calendar_fields.h"
#include "data/data_module.h"
#include "data/module_transaction.h"
#include "data/wall_time.h"
#include "engine/components/vdb_dataset.h"
#include "foundation/mail.h"
#include "foundation/options/common_routines.h"
#include "foundation/options/comun.h"
#include "foundation/program_identity.h"
#include "foundation/shell_utils.h"
#include "platform/db/dataset.h"
#include "platform/db/field.h"
#include "platform/os/exceptions.h"
#include "platform/os/shell.h"
#include "platform/ui/clock.h"
#include "platform/ui/ui_services.h"

namespace vesora {

using namespace CalendarFields;
using namespace Reminders;

namespace {

constexpr int kAlarmsModule = 3;
constexpr std::int64_t kRetryMs = 5000;
constexpr std::int64_t kPasswordSpanMs = 60'000;
constexpr std::int64_t kLastMinuteOfDayMs = (23 * 60 + 59) * 60'000LL;

std::string TextOf(TDataSet& alarm, const char* name) { return Field(alarm, name).AsString(); }


// What an alarm's action needs, read before its dialog shows: the dialog
// lets window messages run, which may move the query to another record.
struct TActionData {
    std::string Program, Parameters, Folder;
    std::string PhoneName, PhoneNumber;
    std::string Mail, Subject, Body;

    explicit TActionData(TDataSet& alarm)
        : Program(TextOf(alarm, "Programa")),
          Parameters(TextOf(alarm, "Parametros")),
          Folder(TextOf(alarm, "Directorio")),
          PhoneName(TextOf(alarm, "TfnoNombre")),
          PhoneNumber(TextOf(alarm, "TfnoNumero")),
          Mail(TextOf(alarm, "EMail")),
          Subject(TextOf(alarm, "Descripcion")),
          Body(TextOf(alarm, "Notas")) {}
};

// Cancels an edit or insert left open by a failed write.
void CancelQuietly(TDataSet& dataSet) {
    try {
        if (dataSet.State() == dsEdit || dataSet.State() == dsInsert) dataSet.Cancel();
    } catch (...) {
    }
}

}  // namespace

TDateTime ClockNow() {
    const ui::LocalDateTime now = ui::CurrentClock().Now();
    const std::int64_t day = DayOf(EncodeDate(now.Year, now.Month, now.Day));
    return FromMs(day * 86'400'000 + ((now.Hour * 60LL + now.Minute) * 60 + now.Second) * 1000 + now.Millisecond);
}

bool ClockIsSecondReading() { return ui::CurrentClock().Now().SecondReading; }

std::int64_t ClockInstant() {
    const ui::LocalDateTime now = ui::CurrentClock().Now();
    const std::int64_t day = DayOf(EncodeDate(now.Year, now.Month, now.Day));
    const std::int64_t wall =
        day * 86'400'000 + ((now.Hour * 60LL + now.Minute) * 60 + now.Second) * 1000 + now.Millisecond;
    return WallTime::InstantOf(wall, now.SecondReading);
}

bool StorePostponement(TDataSet& alarms, const TPostponement& postponement,
                       const std::function<void(const std::exception&)>& report,
                       const std::function<void()>& processMessages) {
    bool stored = false;
    {
        TLockErrorModeGuard mode(1);
        try {
            alarms.Edit();
            auto storeActivation = [&](TDateTime at) {
                Field(alarms, "Fecha").SetAsDateTime(DateOnly(at));
                Field(alarms, "Hora").SetAsDateTime(TimeOnly(at));
                Field(alarms, "Retraso").SetAsFloat(0);
            };
            if (MomentIsAhead(postponement, ClockNow(), ClockIsSecondReading())) {
                storeActivation(*postponement.Moment);
            } else if (postponement.RealTime || postponement.Moment) {
                // Real minutes can land on a wall time the clock shows now or
                // has shown: the activation itself is stored, not a delay. A
                // moment that passed meanwhile comes back in a minute.
                const TPostponement minutes =
                    postponement.Moment ? TPostponement{1.0 / 1440, std::nullopt, true} : postponement;
                storeActivation(PostponedActivation(minutes, ClockNow(), ClockIsSecondReading()));
            } else {
                Field(alarms, "Retraso").SetAsFloat(StoredDelay(postponement, ClockNow()));
            }
            alarms.Post();
            stored = true;
        } catch (const EAbort&) {
            // The data module's lock-error rules told the user already.
            CancelQuietly(alarms);
        } catch (const std::exception& error) {
            CancelQuietly(alarms);
            report(error);
        }
    }
    processMessages();
    return stored;
}

void PlayAlarmSound(TDataSet& alarm, const TAlarmActions& actions) {
    if (!FlagOf(alarm, "FSonido")) return;
    if (IntegerOf(alarm, "TipoSonido") != 0)
        actions.Sound->PlaySoundFile(TextOf(alarm, "FicheroWav"), true);
    else if (actions.Beep)
        actions.Beep();
}

TDueAlarms::TDueAlarms(TFormModuloDatos& module, TDueAlarmsHost& host, TDueAlarmPresenter& presenter,
                       const TAlarmActions& actions)
    : module_(module),
      host_(host),
      presenter_(presenter),
      actions_(actions),
      timer_(ui::CurrentClock().CreateTimer()),
      lastDay_(DayOf(ClockNow())) {
    timer_->Stop();
    timer_->OnTimer = [this] { TimerAvisosTimer(); };
}

TDueAlarms::~TDueAlarms() { timer_->OnTimer = nullptr; }

// --- Timer and clock -------------------------------------------------------------------------------------------

void TDueAlarms::Arm(std::int64_t instant, std::int64_t now) {
    const std::int64_t interval = instant - now;
    if (interval <= 0) return;
    timer_->SetInterval(static_cast<int>(std::min<std::int64_t>(interval, INT_MAX)));
    timer_->Start();
    armedAt_ = FromMs(WallTime::ReadingOf(instant).WallMs);
    armedInstant_ = instant;
}

void TDueAlarms::Disarm() {
    timer_->Stop();
    armedAt_.reset();
    armedInstant_.reset();
}

void TDueAlarms::TimerAvisosTimer() {
    // The armed moment stays known until a scan arms the timer again, so
    // that a skipped tick is caught up by the clock tick.
    timer_->Stop();
    if (module_.AlarmUpdateInProgress || module_.AlarmScanRunning) return;
    ProcessDueAlarms();
}

void TDueAlarms::ClockTick() {
    const TDateTime now = ClockNow();
    const std::int32_t today = DayOf(now);
    const bool newDay = today != lastDay_;
    lastDay_ = today;
    if (newDay) {
        if (!module_.AlarmScanRunning) ProcessDueAlarms();
    } else if (armedInstant_ && ClockInstant() >= *armedInstant_) {
        TimerAvisosTimer();
    }
}

// --- The scan ----------------------------------------------------------------------------------------------------

void TDueAlarms::ProcessDueAlarms() {
    // A lock or change notice shown during a scan makes it run once more;
    // only once, so that a record that keeps failing cannot keep it going.
    for (int round = 0; round < 2; ++round) {
        if (!module_.AlarmScanRunning) Scan();
        if (host_.ShutdownRequested() || host_.CloseRequested()) {
            host_.Quit();
            return;
        }
        if (round > 0 || !host_.RecentLockNotice()) return;
        host_.ClearLockNotices();
    }
}

void TDueAlarms::Scan() {
    module_.AlarmScanRunning = true;
    struct TClear {
        bool& Flag;
        ~TClear() { Flag = false; }
    } clear{module_.AlarmScanRunning};

    bool processedAny = false;
    TDataSet& alarms = module_.Dataset("QryAlarmas");
    if (alarms.Active()) {
        Disarm();
        alarms.First();
        while (!alarms.Eof() && !timer_->IsActive() && !host_.CloseRequested() && !host_.ShutdownRequested()) {
            postponed_ = false;
            if (!FlagOf(alarms, "FActivo")) {
                alarms.Next();
                continue;
            }
            const TDateTime now = ClockNow();
            const std::int64_t nowInstant = ClockInstant();
            const TDateTime date = DateTimeOf(alarms, "Fecha");
            const std::int64_t moment = WallTime::InstantOfStored(MsOf(AlarmMoment(date, DateTimeOf(alarms, "Hora"))));
            if (DayOf(date) > DayOf(now)) {
                // Between 23:59 and midnight nothing is armed: the scan of
                // the new day arms the timer.
                Arm(WallTime::InstantOf(static_cast<std::int64_t>(DayOf(now)) * 86'400'000 + kLastMinuteOfDayMs),
                    nowInstant);
                break;
            }
            if (nowInstant < moment) {
                // The query's wall order is the order of the instants except
                // across the hour the clocks go back: an activation in its
                // second pass sorts before later wall times of its first.
                const TLookAhead ahead = LookAhead(alarms, moment, nowInstant);
                if (!ahead.Due) {
                    Arm(ahead.Earliest, nowInstant);
                    break;
                }
                if (!HandleDueAlarm(alarms, nowInstant, *ahead.Due, processedAny)) break;
                continue;
            }
            if (!HandleDueAlarm(alarms, nowInstant, moment, processedAny)) break;
        }
    }
    module_.ReloadPlannersOnRefresh = host_.StartupFinished() || processedAny;
    module_.RefreshCalendarAlarms();
}

TDueAlarms::TLookAhead TDueAlarms::LookAhead(TDataSet& alarms, std::int64_t moment, std::int64_t now) {
    // The active alarms within an hour of wall time after the one at
    // `moment`; the query stays on the first that is due.
    constexpr std::int64_t kHourMs = 3'600'000;
    TLookAhead ahead{moment, std::nullopt};
    const std::int64_t wallLimit =
        MsOf(AlarmMoment(DateTimeOf(alarms, "Fecha"), DateTimeOf(alarms, "Hora"))) + kHourMs;
    const TBookmark start = alarms.GetBookmark();
    for (alarms.Next(); !alarms.Eof(); alarms.Next()) {
        if (!FlagOf(alarms, "FActivo")) continue;
        const std::int64_t wall = MsOf(AlarmMoment(DateTimeOf(alarms, "Fecha"), DateTimeOf(alarms, "Hora")));
        if (wall >= wallLimit) break;
        const std::int64_t instant = WallTime::InstantOfStored(wall);
        if (instant <= now) {
            ahead.Due = instant;
            return ahead;
        }
        ahead.Earliest = std::min(ahead.Earliest, instant);
    }
    alarms.GotoBookmark(start);
    return ahead;
}

bool TDueAlarms::HandleDueAlarm(TDataSet& alarms, std::int64_t now, std::int64_t activation, bool& processedAny) {
    processedAny = true;
    const std::int32_t id = IntegerOf(alarms, "IdRegistro");
    auto retryLater = [this] {
        const std::int64_t at = ClockInstant();
        Arm(at + kRetryMs, at);
        return false;
    };
    try {
        bool deleteAlarm = false;
        const auto fired = fired_.find(id);
        const bool firedBefore = fired != fired_.end() && fired->second == activation;
        const bool skip = firedBefore || (now - activation >= kLateAfterMs && SkipWhenLate(IntegerOf(alarms, "Accion"),
                                                                               FlagOf(alarms, "FNoAvisarCaducado")));
        if (!skip) {
            // An alarm open in an editor is fired once the editor lets it go.
            if (EditedElsewhere(id)) return retryLater();
            if (!FireAlarm(deleteAlarm)) return retryLater();
            fired_[id] = activation;
        }
        if (alarms.IsEmpty() || IntegerOf(alarms, "IdRegistro") != id) {
            alarms.First();
            return true;
        }
        if (deleteAlarm) {
            DeleteAlarm(alarms, id);
            alarms.First();
            return true;
        }
        if (postponed_) {
            // The dialog stored the new moment already; one still behind the
            // clock (a failed post) is not met again in this walk.
            const std::int64_t postponedTo =
                WallTime::InstantOfStored(MsOf(AlarmMoment(DateTimeOf(alarms, "Fecha"), DateTimeOf(alarms, "Hora"))));
            if (postponedTo <= ClockInstant())
                alarms.Next();
            else
                alarms.First();
            return true;
        }
        // The record rules keep an activation at this very millisecond as
        // still to come (an editor saving right at it must not lose the
        // alarm): a fired one is re-posted once its millisecond has passed.
        if (const std::int64_t wait = activation + 1 - ClockInstant(); wait > 0)
            ui::CurrentClock().Sleep(static_cast<int>(wait));
        if (!Repost(alarms)) return retryLater();
        alarms.First();
        return true;
    } catch (...) {
        return retryLater();
    }
}

bool TDueAlarms::EditedElsewhere(std::int32_t id) const {
    for (const char* name : {"QryAvisosCal", "QryAvisos"}) {
        TDataSet& dataSet = module_.Dataset(name);
        if (dataSet.Active() && dataSet.State() == dsEdit && IntegerOf(dataSet, "IdRegistro") == id) return true;
    }
    return false;
}

bool TDueAlarms::Repost(TDataSet& alarms) {
    TLockErrorModeGuard mode(2);
    try {
        alarms.Edit();
        alarms.Post();
        return true;
    } catch (...) {
        CancelQuietly(alarms);
        return false;
    }
}

void TDueAlarms::DeleteAlarm(TDataSet& alarms, std::int32_t id) {
    TLockErrorModeGuard mode(1);
    try {
        // The alarm goes with its notes and attachments, or stays with them.
        TVdbDatabase* database = dynamic_cast<TVdbDataSet*>(&alarms) != nullptr ? module_.DbVesoraBds : nullptr;
        TModuleTransaction transaction(database, {"BdAvisos", "BdHistorial", "BdBlobs"});
        alarms.Delete();
        module_.DeleteRecordHistory(kAlarmsModule, id);
        module_.DeleteRecordBlobs(kAlarmsModule, id);
        transaction.Commit();
    } catch (const EAbort&) {
        // Reported by the data module's lock-error rules.
    } catch (const std::exception& error) {
        host_.HandleException(error, "Erreur lors de la suppression d'un enregistrement");
    }
}

// --- Firing one alarm ----------------------------------------------------------------------------------------

bool TDueAlarms::FireAlarm(bool& deleteAlarm) {
    TDataSet& alarm = module_.Dataset("QryAlarmas");
    const int action = IntegerOf(alarm, "Accion");
    const bool askFirst = FlagOf(alarm, "FAvisarEjecProg");
    // The minute counts real time: the night the clocks go back, the wall
    // clock would make an hour later look earlier.
    if (Comun::Options().chbPasswordAvisos &&
        (!lastShownInstant_ || ClockInstant() - *lastShownInstant_ > kPasswordSpanMs) &&
        (askFirst || (action != aaCloseProgram && action != aaShutdown))) {
        if (!host_.AskAccessCode("Afficher une alarme de " + Versiones::GetProgramTitle())) return false;
    }
    LastAlarmShown = ClockNow();
    lastShownInstant_ = ClockInstant();
    deleteAlarm = false;
    recipient_.reset();
    const TActionData what(alarm);
    // Without a prior question the sound announces the action.
    auto confirmed = [&] {
        if (!askFirst) {
            PlayAlarmSound(alarm, actions_);
            return true;
        }
        return ShowDueAlarmDialog(deleteAlarm) == TDueAlarmResult::Confirmed;
    };
    switch (action) {
        case aaProgram:
            if (confirmed()) UtilSistema::ShellOpen(*actions_.Shell, what.Program, what.Parameters, what.Folder);
            break;
        case aaPhone:
            if (confirmed()) Comun::DialPhone(*actions_.Dialler, what.PhoneName, what.PhoneNumber);
            break;
        case aaMail:
            if (confirmed()) {
                host_.RepaintMainWindow();
                const std::string recipient = recipient_ ? *recipient_ : what.PhoneName;
                Enviar_Correo_Mapi(*actions_.Mail, {Comun::StripPhoneLabel(what.Mail)}, {recipient}, {}, {}, {},
                                   {}, {}, what.Subject, what.Body, true);
            }
            break;
        case aaCloseProgram:
            if (ShowDueAlarmDialog(deleteAlarm) == TDueAlarmResult::Confirmed) host_.SetCloseRequested();
            break;
        case aaShutdown:
            if (ShowDueAlarmDialog(deleteAlarm) == TDueAlarmResult::Confirmed) host_.SetShutdownRequested();
            break;
        default:
            ShowDueAlarmDialog(deleteAlarm);
            host_.ProcessMessages();
            break;
    }
    return true;
}

TDueAlarmResult TDueAlarms::ShowDueAlarmDialog(bool& deleteAlarm) {
    host_.SuspendTrayMenu();
    struct TResume {
        TDueAlarmsHost& Host;
        ~TResume() { Host.ResumeTrayMenu(); }
    } resume{host_};
    const TDueAlarmAnswer answer = presenter_.Present(module_, module_.Dataset("QryAlarmas"));
    postponed_ = answer.Result == TDueAlarmResult::Postponed;
    recipient_ = answer.Recipient;
    deleteAlarm = answer.Delete;
    return answer.Result;
}

}  // namespace vesora
