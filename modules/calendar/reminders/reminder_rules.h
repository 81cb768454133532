// The rules behind the due-alarm, postpone and review dialogs that need no
// window: when a due alarm counts as late, what the due-alarm dialog says of
// its lateness and offers on its buttons, how long a postponement lasts, and
// what the start-up reviews say of each alarm and task.
//
// Moments are compared in whole milliseconds (data/calendar_fields.h), never
// through floating-point fractions of a day. An alarm's moment is its date
// (Fecha) at its time of day (Hora).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/os/date_time.h"

namespace vesora::Reminders {

// Actions of an alarm (Accion).
enum TAlarmAction : int { aaMessage = 0, aaProgram = 1, aaPhone = 2, aaMail = 3, aaCloseProgram = 4, aaShutdown = 5 };

// --- Lateness of a due alarm --------------------------------------------------------------------------

// How late an alarm may be met and still count as on time.
inline constexpr std::int64_t kLateAfterMs = 30'000;

// The alarm's moment: its date at its time of day.
TDateTime AlarmMoment(TDateTime date, TDateTime time);
// True when now is half a minute or more past the moment, whatever the day.
bool IsLate(TDateTime now, TDateTime moment);
// Whether a late alarm is left unfired: the alarm asked not to be shown once
// late, or it would close the program or shut the computer down.
bool SkipWhenLate(int action, bool noticeIfLate);

// The lateness line of the due-alarm dialog: "3 jours de retard" for a day
// before today, "1 heure et 30 minutes de retard" for the minutes late today,
// else "Présenté à temps" (minutes counted in real time; nowSecondReading:
// now is the second reading of a repeated wall time); Late tells whether it
// is shown in red.
struct TLatenessText {
    std::string Text;
    bool Late = false;
};
TLatenessText DueAlarmLateness(TDateTime now, TDateTime date, TDateTime time, bool nowSecondReading = false);

// --- Buttons of the due-alarm dialog -----------------------------------------------------------------------

struct TDueAlarmButtons {
    std::string AceptarCaption;
    std::string AceptarHint;
    std::string CancelarHint;
    // Enabled states once the dialog's first second has passed.
    bool AceptarEnabled = true;
    bool RetrasarEnabled = true;
    bool CancelarEnabled = false;
    bool BorrarEnabled = false;
};
// The texts and states for an alarm's action and kind with the box "Borrar
// el aviso" ticked or not.
TDueAlarmButtons DueAlarmButtons(int action, bool periodic, bool deleteTicked);
// A close-program or shut-down alarm without a prior question counts down
// before it carries its action out.
bool CountsDown(int action, bool askFirst);
// The seconds of that countdown.
inline constexpr int kCountdownSeconds = 15;

// --- Postponement ----------------------------------------------------------------------------------------------

// Units of the postpone dialog, in the order of its list.
enum TDelayUnit : int { duMinutes = 0, duHours = 1, duDays = 2, duWeeks = 3, duMonths = 4 };

// A postponement: a delay in days, or the moment the alarm must come back
// at. A moment is kept as such so that the alarm returns at it to the second
// however long the post takes after the dialog.
struct TPostponement {
    double Delay = 0;
    std::optional<TDateTime> Moment;
    // Minutes and hours are real time: across a change of summer time the
    // alarm still comes back that long after now.
    bool RealTime = false;
};
// count units from today ("Meses": the days to the same day count months
// later, or to that month's last day).
TPostponement PostponeBy(int count, int unit, TDateTime today);
// Back at moment; a moment not after now, in real time, brings the alarm
// back in one real minute (nowSecondReading: now is the second reading of a
// repeated wall time). A moment of the repeated hour typed once the clocks
// went back, whose second reading is still to come, is that reading (it
// carries the mark of data/wall_time.h).
TPostponement PostponeTo(TDateTime moment, TDateTime now, bool nowSecondReading = false);
// Whether a postponement to a moment is still ahead of now in real time:
// its activation is then stored as it stands, since a delay counted on the
// wall clock would land on the first reading of a wall time that comes
// twice, and before a wall time skipped that day.
bool MomentIsAhead(const TPostponement& postponement, TDateTime now, bool nowSecondReading);
// The pending delay (Retraso, in days) to store at now for a postponement
// in days or to a moment: the delay, or the time from now, cut to its
// second, to the moment; never less than a minute when the moment has passed
// meanwhile.
double StoredDelay(const TPostponement& postponement, TDateTime now);
// The activation to store for a postponement counted in real time: the
// delay added to the instant now stands for (secondReading: now is the
// second reading of a repeated wall time), cut to its second, as the wall
// time that instant shows, marked when it is that wall time's second
// reading (data/wall_time.h). A wall difference would be more than the
// delay on the night summer time begins, and less, even nothing or
// negative, on the night it ends.
TDateTime PostponedActivation(const TPostponement& postponement, TDateTime now, bool secondReading);
// Whether the local wall time comes twice (the hour repeated when summer
// time ends).
bool IsRepeatedWallTime(TDateTime moment);

// --- Start-up reviews ---------------------------------------------------------------------------------------------

// An alarm is expired when its day is past, or it is today and its time of
// day has passed, in real time (nowSecondReading: now is the second reading
// of a repeated wall time). days: the calculated Dias (today minus the
// alarm's day).
bool IsExpiredAlarm(int days, TDateTime now, TDateTime time, bool nowSecondReading = false);
// "Visualisation des alarmes qui ont expiré" (pass 1), "... à moins de 3
// jours" or "... du jour" (pass 2, N days ahead).
std::string AlarmReviewCaption(int pass, int daysAhead);
// "Visualisation des tâches uniques qui ont expiré" (1), "... périodiques"
// (2), "... à moins de 3 jours d'expirer" or "... qui expirent aujourd'hui" (3).
std::string TaskReviewCaption(int pass, int daysAhead);
// "Alarme périodique 1 semaine", "Alarme unique".
std::string AlarmKindText(bool periodic, const std::string& kind, const std::string& period);
// "Tâche périodique 1 mois (en attente)", "Tâche unique (avancée 40%)".
std::string TaskKindText(bool periodic, const std::string& kind, const std::string& period, const std::string& state);
// The days line of a review dialog, red when expired.
struct TReviewDays {
    std::string Text;
    bool Red = false;
};
// "Expire depuis 2 jours", "Manque 3 jours", and today "Expire depuis 10
// min" or "Pour dans 10 min" (real minutes, as IsExpiredAlarm counts).
TReviewDays AlarmReviewDays(int days, TDateTime now, TDateTime time, bool nowSecondReading = false);
// "Expire depuis 1 jour", "Manque 3 jours", "Pour aujourd'hui".
TReviewDays TaskReviewDays(int days);
// " Mercredi, 15 août 2012 à 09:30": a date in words with a time of day.
std::string DateAtTimeText(TDateTime date, const std::string& timeText);

// The text with its first letter in lower case (accented capitals too).
std::string LowerFirst(const std::string& text);

}  // namespace vesora::Reminders
