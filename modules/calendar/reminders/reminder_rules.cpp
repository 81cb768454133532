// The window-free rules of due alarms, postponements and start-up reviews.
#include "modules/calendar/reminders/reminder_rules.h"

#include <cmath>
#include <ctime>
#include <vector>

#include "data/calendar_fields.h"
#include "foundation/date_texts.h"
#include "foundation/text_utils.h"
#include "platform/os/formatting.h"

namespace vesora::Reminders {

using namespace CalendarFields;

namespace {

constexpr std::int64_t kMsPerMinute = 60'000;
constexpr std::int64_t kMsPerDay = 86'400'000;

// The instants (milliseconds since 1970) a local wall time stands for: the
// summer-time reading first; none for a wall time skipped when summer time
// begins.
std::vector<std::int64_t> InstantsOf(std::int64_t wallMs) {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, ms = 0;
    DecodeDate(FromMs(wallMs), year, month, day);
    DecodeTime(FromMs(wallMs), hour, minute, second, ms);
    std::vector<std::int64_t> instants;
    for (int dst : {1, 0}) {
        std::tm local{};
        local.tm_year = year - 1900;
        local.tm_mon = month - 1;
        local.tm_mday = day;
        local.tm_hour = hour;
        local.tm_min = minute;
        local.tm_sec = second;
        local.tm_isdst = dst;
        const std::time_t t = std::mktime(&local);
        std::tm back{};
        if (t == std::time_t(-1) || !localtime_r(&t, &back)) continue;
        if (back.tm_isdst != dst || back.tm_hour != hour || back.tm_min != minute || back.tm_mday != day) continue;
        instants.push_back(static_cast<std::int64_t>(t) * 1000 + ms);
    }
    return instants;
}

// The instant of a wall time: its first reading; a skipped wall time counts
// as the instant the clock jumped at plus its distance past it.
std::int64_t InstantOf(std::int64_t wallMs) {
    const auto instants = InstantsOf(wallMs);
    if (!instants.empty()) return instants.front();
    for (std::int64_t back = kMsPerMinute; back <= 3 * 3'600'000; back += kMsPerMinute) {
        const auto before = InstantsOf(wallMs - back);
        if (!before.empty()) return before.back() + back;
    }
    return wallMs;
}

std::int64_t WallOf(std::int64_t instantMs) {
    const std::time_t t = static_cast<std::time_t>(instantMs / 1000);
    std::tm local{};
    localtime_r(&t, &local);
    return MsOf(EncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday) +
                EncodeTime(local.tm_hour, local.tm_min, local.tm_sec, static_cast<int>(instantMs % 1000)));
}

// The minutes from one moment to a later one, to the nearest minute.
int MinutesBetween(TDateTime from, TDateTime to) { return UtilSistema::MinuteDifference(to, from); }

const char* const kReactivate = "Réactiver l'alarme périodique";
const char* const kDeleteSingle = "Supprimer l'alarme unique";
const char* const kDeactivateSingle = "Désactiver l'alarme unique";

}  // namespace

TDateTime AlarmMoment(TDateTime date, TDateTime time) { return Join(date, time); }

bool IsLate(TDateTime now, TDateTime moment) { return MsOf(now) - MsOf(moment) >= kLateAfterMs; }

bool SkipWhenLate(int action, bool noticeIfLate) {
    return noticeIfLate || action == aaCloseProgram || action == aaShutdown;
}

TLatenessText DueAlarmLateness(TDateTime now, TDateTime date, TDateTime time) {
    const std::int32_t today = DayOf(now);
    const std::int32_t day = DayOf(date);
    if (day < today) return {UtilSistema::FormatDayCount(today - day) + " de retard", true};
    if (day == today) {
        const int minutes = MinutesBetween(AlarmMoment(date, time), now);
        if (minutes > 0) return {UtilSistema::FormatDurationLong(minutes) + " de retard", true};
    }
    return {"Présenté à temps", false};
}

TDueAlarmButtons DueAlarmButtons(int action, bool periodic, bool deleteTicked) {
    TDueAlarmButtons buttons;
    const char* what = periodic ? kReactivate : deleteTicked ? kDeleteSingle : kDeactivateSingle;
    if (action == aaMessage) {
        buttons.AceptarCaption = periodic ? "Réactiver" : deleteTicked ? "Supprimer" : "Désactiver";
        buttons.AceptarHint = what;
        buttons.CancelarHint = "Fermer l'alarme";
    } else {
        const std::string lowered = UtilSistema::LowerCaseAccented(what);
        buttons.AceptarCaption = "Exécuter";
        buttons.AceptarHint = "Exécuter l'action et " + lowered;
        buttons.CancelarHint = "Annuler l'action et " + lowered;
    }
    buttons.RetrasarEnabled = !deleteTicked;
    buttons.CancelarEnabled = action >= aaProgram && action <= aaShutdown;
    buttons.BorrarEnabled = !periodic;
    return buttons;
}

bool CountsDown(int action, bool askFirst) { return (action == aaCloseProgram || action == aaShutdown) && !askFirst; }

TPostponement PostponeBy(int count, int unit, TDateTime today) {
    TPostponement postponement;
    switch (unit) {
        case duMinutes:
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
            postponement.Delay = DayOf(UtilSistema::AddMonths(count, today)) - DayOf(today);
            break;
        default: break;
    }
    return postponement;
}

TPostponement PostponeTo(TDateTime moment, TDateTime now) {
    if (MsOf(moment) <= MsOf(now)) return {1.0 / 1440, std::nullopt};
    return {0, moment};
}

double StoredDelay(const TPostponement& postponement, TDateTime now) {
    if (!postponement.Moment && postponement.RealTime) {
        const std::int64_t from = MsOf(now) - MsOf(now) % 1000;
        const std::int64_t delay = std::llround(postponement.Delay * kMsPerDay);
        return static_cast<double>(WallOf(InstantOf(from) + delay) - from) / kMsPerDay;
    }
    if (!postponement.Moment) return postponement.Delay;
    // The activation is now cut to its second plus the delay: counting from
    // that second lands on the moment itself.
    const std::int64_t from = MsOf(now) - MsOf(now) % 1000;
    const std::int64_t span = MsOf(*postponement.Moment) - from;
    return span > 0 ? static_cast<double>(span) / kMsPerDay : static_cast<double>(kMsPerMinute) / kMsPerDay;
}

bool IsRepeatedWallTime(TDateTime moment) { return InstantsOf(MsOf(moment)).size() > 1; }

bool IsExpiredAlarm(int days, TDateTime now, TDateTime time) {
    if (days != 0) return days > 0;
    return MsOf(now) > MsOf(AlarmMoment(now, time));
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

TReviewDays AlarmReviewDays(int days, TDateTime now, TDateTime time) {
    if (days > 0) return {"Expire depuis " + UtilSistema::FormatDayCount(days), true};
    if (days < 0) return {UtilSistema::FormatDaysRemaining(-days, true), false};
    const int minutes = MinutesBetween(AlarmMoment(now, time), now);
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
    return UtilSistema::LowerCaseAccented(text.substr(0, length)) + text.substr(length);
}

}  // namespace vesora::Reminders
