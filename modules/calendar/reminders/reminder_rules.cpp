// The window-free rules of due alarms, postponements and start-up reviews.
#include "modules/calendar/reminders/reminder_rules.h"

#include <cmath>

#include "data/calendar_fields.h"
#include "data/wall_time.h"
#include "foundation/date_texts.h"
#include "foundation/text_utils.h"
#include "platform/os/formatting.h"

namespace vesora::Reminders {

using namespace CalendarFields;

namespace {

constexpr std::int64_t kMsPerMinute = 60'000;
constexpr std::int64_t kMsPerDay = 86'400'000;

// The minutes from one moment to a later one, to the nearest minute.
int MinutesBetween(TDateTime from, TDateTime to) { return UtilSistema::MinuteDifference(to, from); }

// The real milliseconds from an alarm's moment (a stored wall time) to now,
// negative while it is still to come: the night the clocks change, the wall
// times differ by an hour more or less.
std::int64_t RealLateness(TDateTime now, bool nowSecondReading, TDateTime moment) {
    // Both sides become instants before the subtraction, so a change of clocks between them cannot
    // distort the result. The flag is needed for now because a repeated wall time alone does not
    // tell which of its two readings is meant.
    return WallTime::InstantOf(MsOf(now), nowSecondReading) - WallTime::InstantOfStored(MsOf(moment));
}
// Those milliseconds in minutes, rounded as MinutesBetween rounds.
int LateMinutes(TDateTime now, std::int64_t late) {
    // The lateness is turned back into a moment that far before now, so the subtraction gives real
    // minutes even where the wall clock jumped: 600,000 ms becomes the moment ten minutes ago,
    // thus 10.
    return MinutesBetween(now - static_cast<double>(late) / kMsPerDay, now);
}

const char* const kReactivate = "Réactiver l'alarme périodique";
const char* const kDeleteSingle = "Supprimer l'alarme unique";
const char* const kDeactivateSingle = "Désactiver l'alarme unique";

}  // namespace

TDateTime AlarmMoment(TDateTime date, TDateTime time) { return Join(date, time); }

// Exactly 30,000 ms past the moment counts as late, 29,999 ms does not.
bool IsLate(TDateTime now, TDateTime moment) { return MsOf(now) - MsOf(moment) >= kLateAfterMs; }

bool SkipWhenLate(int action, bool noticeIfLate) {
    return noticeIfLate || action == aaCloseProgram || action == aaShutdown;
}

TLatenessText DueAlarmLateness(TDateTime now, TDateTime date, TDateTime time, bool nowSecondReading) {
    const std::int32_t today = DayOf(now);
    const std::int32_t day = DayOf(date);
    // A past day is told in days alone, however short the real delay: an alarm of 23:59 met at
    // 00:01 is one day late.
    if (day < today) return {UtilSistema::FormatDayCount(today - day) + " de retard", true};
    if (day == today) {
        const int minutes = LateMinutes(now, RealLateness(now, nowSecondReading, AlarmMoment(date, time)));
        if (minutes > 0) return {UtilSistema::FormatDurationLong(minutes) + " de retard", true};
    }
    // Reached by an alarm of today with less than one minute counted, and by one of a later day.
    return {"Présenté à temps", false};
}

TDueAlarmButtons DueAlarmButtons(int action, bool periodic, bool deleteTicked) {
    TDueAlarmButtons buttons;
    // periodic is tested first, so the tick has no say in the texts of a periodic alarm.
    const char* what = periodic ? kReactivate : deleteTicked ? kDeleteSingle : kDeactivateSingle;
    if (action == aaMessage) {
        buttons.AceptarCaption = periodic ? "Réactiver" : deleteTicked ? "Supprimer" : "Désactiver";
        buttons.AceptarHint = what;
        buttons.CancelarHint = "Fermer l'alarme";
    } else {
        // The phrase comes after "et" in the middle of the hint, so its capital has to go:
        // "Exécuter l'action et désactiver l'alarme unique".
        const std::string lowered = UtilSistema::LowerCaseAccented(what);
        buttons.AceptarCaption = "Exécuter";
        buttons.AceptarHint = "Exécuter l'action et " + lowered;
        buttons.CancelarHint = "Annuler l'action et " + lowered;
    }
    buttons.RetrasarEnabled = !deleteTicked;
    // Actions 1 to 5 have something to cancel; a plain message (0) or a number outside the list
    // leaves the button disabled.
    buttons.CancelarEnabled = action >= aaProgram && action <= aaShutdown;
    buttons.BorrarEnabled = !periodic;
    return buttons;
}

bool CountsDown(int action, bool askFirst) { return (action == aaCloseProgram || action == aaShutdown) && !askFirst; }

TPostponement PostponeBy(int count, int unit, TDateTime today) {
    TPostponement postponement;
    switch (unit) {
        case duMinutes:
            // A day has 1440 minutes, so 90 minutes give 0.0625. The divisor is a double because
            // an integer division would give 0 for less than a day.
            postponement.Delay = count / 1440.0;
            postponement.RealTime = true;
            break;
        case duHours:
            postponement.Delay = count * 60 / 1440.0;
            postponement.RealTime = true;
            break;
        case duDays: postponement.Delay = count; break;
        case duWeeks: postponement.Delay = 7.0 * count; break;
        case duMonths:
            // Months differ in length, so the delay is counted on the calendar: one month from 15
            // January gives 31 days, from 15 February 28 or 29.
            postponement.Delay = DayOf(UtilSistema::AddMonths(count, today)) - DayOf(today);
            break;
        // An unknown unit keeps the defaults: no delay and no moment.
        default: break;
    }
    return postponement;
}

TPostponement PostponeTo(TDateTime moment, TDateTime now, bool nowSecondReading) {
    const std::int64_t nowInstant = WallTime::InstantOf(MsOf(now), nowSecondReading);
    const std::int64_t meant = WallTime::EnteredWall(MsOf(moment), nowInstant, nowSecondReading);
    // Instants are compared, since wall times would mislead in the repeated hour. A moment equal
    // to now counts as passed too.
    if (WallTime::InstantOfStored(meant) <= nowInstant) return {1.0 / 1440, std::nullopt, true};
    return {0, FromMs(meant)};
}

bool MomentIsAhead(const TPostponement& postponement, TDateTime now, bool nowSecondReading) {
    // A postponement by a delay has no Moment and gives false here, before the value is read.
    return postponement.Moment &&
           WallTime::InstantOfStored(MsOf(*postponement.Moment)) > WallTime::InstantOf(MsOf(now), nowSecondReading);
}

double StoredDelay(const TPostponement& postponement, TDateTime now) {
    if (!postponement.Moment) return postponement.Delay;
    // The activation is now cut to its second plus the delay: counting from
    // that second lands on the moment itself.
    const std::int64_t from = MsOf(now) - MsOf(now) % 1000;
    // At 10:00:20.700 a moment of 10:05:00 is counted from 10:00:20 and gives 280 seconds; counted
    // from the uncut time, the alarm would come back 0.7 seconds early.
    const std::int64_t span = MsOf(*postponement.Moment) - from;
    return span > 0 ? static_cast<double>(span) / kMsPerDay : static_cast<double>(kMsPerMinute) / kMsPerDay;
}

TDateTime PostponedActivation(const TPostponement& postponement, TDateTime now, bool secondReading) {
    const std::int64_t from = MsOf(now) - MsOf(now) % 1000;
    // A delay such as 1.0 / 1440 has no exact binary form, so the product is rounded to whole
    // milliseconds, here 60,000, rather than cut.
    const std::int64_t delay = std::llround(postponement.Delay * kMsPerDay);
    const std::int64_t at = WallTime::InstantOf(from, secondReading) + delay;
    return FromMs(WallTime::StoredWall(WallTime::ReadingOf(at)));
}

bool IsRepeatedWallTime(TDateTime moment) { return WallTime::IsRepeated(MsOf(moment)); }

bool IsExpiredAlarm(int days, TDateTime now, TDateTime time, bool nowSecondReading) {
    if (days != 0) return days > 0;
    // Dias is 0 here, so now can supply the alarm's date. An alarm met at its exact moment is not
    // yet expired.
    return RealLateness(now, nowSecondReading, AlarmMoment(now, time)) > 0;
}

std::string AlarmReviewCaption(int pass, int daysAhead) {
    if (pass == 1) return "Visualisation des alarmes qui ont expiré";
    if (daysAhead == 0) return "Visualisation des alarmes du jour";
    return "Visualisation des alarmes à moins de " + UtilSistema::FormatDayCount(daysAhead);
}

std::string TaskReviewCaption(int pass, int daysAhead) {
    if (pass == 1) return "Visualisation des tâches uniques qui ont expiré";
    if (pass == 2) return "Visualisation des tâches périodiques qui ont expiré";
    if (daysAhead == 0) return "Visualisation des tâches qui expirent aujourd'hui";
    return "Visualisation des tâches à moins de " + UtilSistema::FormatDayCount(daysAhead) + " d'expirer";
}

std::string AlarmKindText(bool periodic, const std::string& kind, const std::string& period) {
    std::string text = "Alarme " + UtilSistema::LowerCaseAccented(kind);
    if (periodic) text += " " + UtilSistema::LowerCaseAccented(period);
    return text;
}

std::string TaskKindText(bool periodic, const std::string& kind, const std::string& period, const std::string& state) {
    std::string text = "Tâche " + UtilSistema::LowerCaseAccented(kind);
    if (periodic) text += " " + UtilSistema::LowerCaseAccented(period);
    return text + " (" + UtilSistema::LowerCaseAccented(state) + ")";
}

TReviewDays AlarmReviewDays(int days, TDateTime now, TDateTime time, bool nowSecondReading) {
    if (days > 0) return {"Expire depuis " + UtilSistema::FormatDayCount(days), true};
    if (days < 0) return {UtilSistema::FormatDaysRemaining(-days, true), false};
    const int minutes = LateMinutes(now, RealLateness(now, nowSecondReading, AlarmMoment(now, time)));
    // minutes is negative while the alarm is still to come, hence the change of sign: -10 is told
    // as ten minutes ahead. A rounded 0 also takes this branch.
    if (minutes < 1) return {"Pour dans " + UtilSistema::FormatDurationShort(-minutes), false};
    return {"Expire depuis " + UtilSistema::FormatDurationShort(minutes), true};
}

TReviewDays TaskReviewDays(int days) {
    if (days > 0) return {"Expire depuis " + UtilSistema::FormatDayCount(days), true};
    if (days < 0) return {UtilSistema::FormatDaysRemaining(-days, true), false};
    return {"Pour aujourd'hui", false};
}

std::string DateAtTimeText(TDateTime date, const std::string& timeText) {
    return " " + UtilSistema::FormatDateWithWeekday(false, date) + " à " + timeText;
}

std::string LowerFirst(const std::string& text) {
    if (text.empty()) return text;
    // The first character, whole: one to four bytes of UTF-8.
    std::size_t length = 1;
    while (length < text.size() && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80) ++length;
    // In "École" the first byte, 0xC3, is followed by 0x89, whose top bits mark a continuation
    // byte, and then by "c", which stops the loop at length 2. Cutting after one byte would split
    // the letter.
    return UtilSistema::LowerCaseAccented(text.substr(0, length)) + text.substr(length);
}

}  // namespace vesora::Reminders
