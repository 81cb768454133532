// The task editor's rules.
#include "modules/calendar/tasks/task_editor_rules.h"

#include "data/calendar_fields.h"
#include "foundation/options/comun.h"
#include "foundation/options/option_record.h"
#include "platform/db/dataset.h"
#include "platform/db/field.h"
#include "platform/os/formatting.h"

namespace vesora::TaskEditor {
namespace {

using namespace CalendarFields;

// 23:59, the latest planned end time proposed on the end's own day.
constexpr TDateTime kLastMinute = (23 * 60 + 59) / 1440.0;

// A date field plus the time of its edit; the date alone when the edit
// holds no valid time.
std::optional<TDateTime> Joined(const std::optional<TDateTime>& date, const std::string& timeText) {
    // No date gives no value whatever the time text holds, so a time typed beside an empty date is
    // ignored.
    if (!date) return std::nullopt;
    const std::optional<TDateTime> time = TimeOfEdit(timeText);
    return time ? Join(*date, *time) : *date;
}

// A date with the time of its edit, or with the given working-day time.
TDateTime JoinedOr(TDateTime date, const std::string& timeText, TDateTime fallback) {
    // A valid typed time wins, and the fallback applies only when the text is empty or unreadable.
    // Apply passes the working day's start for start dates and its end for end dates.
    const std::optional<TDateTime> time = TimeOfEdit(timeText);
    return Join(date, time ? *time : fallback);
}

// Only the day is kept here. ReadControls reads the time of the same field separately, as text,
// and Apply later puts the two together again.
std::optional<TDateTime> DateField(TDataSet& tasks, const char* name) {
    if (IsEmpty(tasks, name)) return std::nullopt;
    return DateOnly(DateTimeOf(tasks, name));
}

void SetDate(TDataSet& tasks, const char* name, const std::optional<TDateTime>& value) {
    // A missing value clears the field instead of writing a zero date, so DateField reads it back
    // as missing.
    if (value)
        Field(tasks, name).SetAsDateTime(*value);
    else
        Field(tasks, name).Clear();
}

}  // namespace

TTaskSettings SettingsFromOptions(TDateTime now) {
    const TOptionRecord& options = Comun::Options();
    TTaskSettings settings;
    settings.Now = now;
    settings.DefaultMinutes = MinutesOption(options.edMinutosTareaDef);
    // An option of zero or less counts as unset and leaves the defaults of TTaskSettings, 8:00 and
    // 18:00. A working day that starts exactly at midnight therefore cannot be expressed.
    if (options.edHoraIniTrabajo > 0) settings.WorkStart = TimeOnly(options.edHoraIniTrabajo);
    if (options.edHoraFinTrabajo > 0) settings.WorkEnd = TimeOnly(options.edHoraFinTrabajo);
    return settings;
}

std::optional<TDateTime> TimeOfEdit(const std::string& text) {
    TDateTime value = 0;
    if (text.empty() || !TryStrToTime(text, value)) return std::nullopt;
    return TimeOnly(value);
}

std::string TimeText(TDateTime time) { return TimeToStr(TimeOnly(time)); }

TPanels ChooseState(TTaskControls& c, int state, int mode, const TTaskSettings& settings, bool planningPageActive) {
    // The state is stored before any early return, so it is recorded in every mode, even when
    // nothing is proposed.
    c.State = state;
    TPanels panels;
    // These states leave the dates already in the controls alone. The real dates are dropped only
    // later, by Apply, so going back to another state before accepting still finds them.
    if (state == tsPending || state == tsSuspended || state == tsCancelled) return panels;
    if (mode != emEdit && mode != emAdd) return panels;
    const TDateTime today = DateOnly(settings.Now);
    if (state == tsStarted) {
        panels.StartEditable = true;
        panels.PercentEditable = true;
        // An existing real start is kept. Otherwise the day and the time are chosen separately: a
        // planned day without a readable time gives that day with the current time.
        if (!c.RealStart) {
            c.RealStart = c.PlannedStart ? *c.PlannedStart : today;
            c.RealStartTime = TimeOfEdit(c.PlannedStartTime) ? c.PlannedStartTime : TimeText(settings.Now);
        }
        if (planningPageActive) panels.Focus = "edFechaIni";
        return panels;
    }
    panels.StartEditable = true;
    panels.EndEditable = true;
    // The planned start must be completed before the proposed end is worked out, because that step
    // dereferences both its date and its parsed time.
    if (!c.PlannedStart) c.PlannedStart = today;
    if (!TimeOfEdit(c.PlannedStartTime)) c.PlannedStartTime = TimeText(settings.Now);
    const TDateTime proposedEnd =
        AddMinutes(Join(*c.PlannedStart, *TimeOfEdit(c.PlannedStartTime)), settings.DefaultMinutes);
    // The proposed end may fall on the next day: a start at 23:30 with 60 minutes gives 00:30, so
    // the end date moves on one day too. A readable time that was already typed is kept.
    if (!c.PlannedEnd) {
        c.PlannedEnd = DateOnly(proposedEnd);
        if (!TimeOfEdit(c.PlannedEndTime)) c.PlannedEndTime = TimeText(proposedEnd);
    } else if (!TimeOfEdit(c.PlannedEndTime)) {
        // The planned end's day is fixed here and only its time is proposed. With start and end
        // both on the 10th and a start at 23:30, the proposal is 00:30 on the 11th; that time put
        // on the 10th would precede the start, so 23:59 is used.
        c.PlannedEndTime = TimeText(DayOf(proposedEnd) > DayOf(*c.PlannedEnd) ? kLastMinute : proposedEnd);
    }
    // The real dates copy the planned ones, so this has to follow the steps that complete those.
    // Day and time are copied as a pair, replacing any time text left beside an empty real date.
    if (!c.RealStart) {
        c.RealStart = *c.PlannedStart;
        c.RealStartTime = c.PlannedStartTime;
    }
    if (!c.RealEnd) {
        c.RealEnd = *c.PlannedEnd;
        c.RealEndTime = c.PlannedEndTime;
    }
    if (planningPageActive) panels.Focus = "edFechaFin";
    return panels;
}

std::optional<TValidationFailure> Validate(TTaskControls& c, const TTaskSettings& settings) {
    // This changes the controls even when a later check fails. It also guarantees that the planned
    // start has a value when the end is compared with it below.
    if (!c.PlannedStart) {
        c.PlannedStart = DateOnly(settings.Now);
        c.PlannedStartTime = TimeText(settings.Now);
    }
    const std::optional<TDateTime> plannedStart = Joined(c.PlannedStart, c.PlannedStartTime);
    const std::optional<TDateTime> plannedEnd = Joined(c.PlannedEnd, c.PlannedEndTime);
    const std::optional<TDateTime> realStart = Joined(c.RealStart, c.RealStartTime);
    const std::optional<TDateTime> realEnd = Joined(c.RealEnd, c.RealEndTime);
    // The page follows from the control's name: two controls lie on the description page and every
    // other one on the planning page. A null message selects the empty-field text.
    auto fail = [](const char* control, const char* message) {
        const std::string name = control;
        return TValidationFailure{name,
                                  name == "edDescripcion" || name == "edFechaAnotacion" ? DescriptionPage
                                                                                        : PlanningPage,
                                  message != nullptr ? message : EmptyFieldMessage};
    };
    if (!c.HasDescription) return fail("edDescripcion", nullptr);
    if (!c.AnnotationDate) return fail("edFechaAnotacion", nullptr);
    // Equal start and end pass, since Apply moves them apart by the default duration.
    if (c.PlannedEnd && MsOf(*plannedEnd) < MsOf(*plannedStart))
        return fail("edFechaEspFin", "La date prévue de fin de la tâche ne peut être antérieure à celle de début");
    if (c.State == tsStarted && !c.RealStart)
        return fail("edFechaIni", "Vous devez introduire la date de début de la tâche");
    if (c.State == tsStarted && c.Percent && *c.Percent == 100)
        return fail("edPorcHecho", "Si la tâche n'est pas achevée, le pourcentage doit être inférieur à 100");
    if (c.State == tsFinished) {
        if (!c.RealEnd) return fail("edFechaFin", "Vous devez introduire la date de fin de la tâche");
        // A finished task may lack a real start, which Apply then fills from the real end; the
        // order is checked only when both exist.
        if (c.RealStart && MsOf(*realEnd) < MsOf(*realStart))
            return fail("edFechaFin", "La date de fin de la tâche ne peut pas être antérieure à la date de début");
        // Whole days are compared, so an end later today is accepted and one dated tomorrow is
        // refused.
        if (DayOf(*realEnd) > DayOf(settings.Now))
            return fail("edFechaFin", "La date de fin de la tâche ne peut pas être une date future");
    }
    return std::nullopt;
}

// The state is settled first, since it decides which real dates survive to be joined with their
// times. The dates are expected to hold only their day on entry, as ReadControls leaves them.
void Apply(TTaskControls& c, const TTaskSettings& settings) {
    switch (c.State) {
        case tsStarted:
            c.RealEnd.reset();
            c.RealEndTime.clear();
            if (!c.Percent) c.Percent = 0;
            break;
        case tsFinished:
            c.Percent = 100;
            if (!c.RealStart) {
                c.RealStart = c.RealEnd;
                c.RealStartTime = c.RealEndTime;
            }
            break;
        // Pending, suspended and cancelled tasks, and any unknown state, keep neither real dates
        // nor a percentage.
        default:
            c.RealStart.reset();
            c.RealEnd.reset();
            c.Percent.reset();
            c.RealStartTime.clear();
            c.RealEndTime.clear();
            break;
    }
    if (c.PlannedStart) c.PlannedStart = JoinedOr(*c.PlannedStart, c.PlannedStartTime, settings.WorkStart);
    // A missing end takes the start already joined with its time, which makes the two equal and
    // triggers the next step: a start at 9:00 with 60 minutes ends at 10:00.
    if (!c.PlannedEnd)
        c.PlannedEnd = c.PlannedStart;
    else
        c.PlannedEnd = JoinedOr(*c.PlannedEnd, c.PlannedEndTime, settings.WorkEnd);
    if (c.PlannedStart && c.PlannedEnd && MsOf(*c.PlannedStart) == MsOf(*c.PlannedEnd))
        c.PlannedEnd = AddMinutes(*c.PlannedEnd, settings.DefaultMinutes);
    if (c.RealStart) c.RealStart = JoinedOr(*c.RealStart, c.RealStartTime, settings.WorkStart);
    if (c.RealEnd) c.RealEnd = JoinedOr(*c.RealEnd, c.RealEndTime, settings.WorkEnd);
    // The typed start decides which side moves. With 60 minutes, a typed 10:00 to 10:00 becomes
    // 10:00 to 11:00. With no start time, a working day from 8:00 and an end typed as 8:00, the
    // start goes back to 7:00.
    if (c.RealStart && c.RealEnd && MsOf(*c.RealStart) == MsOf(*c.RealEnd)) {
        if (TimeOfEdit(c.RealStartTime))
            c.RealEnd = AddMinutes(*c.RealEnd, settings.DefaultMinutes);
        else
            c.RealStart = AddMinutes(*c.RealStart, -settings.DefaultMinutes);
    }
}

TTaskControls ReadControls(TDataSet& tasks, bool fillTimes) {
    TTaskControls c;
    c.HasDescription = !IsBlank(tasks, "Descripcion");
    c.AnnotationDate = DateField(tasks, "FechaIntro");
    c.PlannedStart = DateField(tasks, "FechaEspIni");
    c.PlannedEnd = DateField(tasks, "FechaEspFin");
    c.RealStart = DateField(tasks, "FechaIni");
    c.RealEnd = DateField(tasks, "FechaFin");
    if (fillTimes) {
        auto timeOf = [&](const char* name) {
            // An empty field gives empty text, not midnight, so ChooseState and Apply can still
            // tell that the time is missing.
            return IsEmpty(tasks, name) ? std::string() : TimeText(DateTimeOf(tasks, name));
        };
        c.PlannedStartTime = timeOf("FechaEspIni");
        c.PlannedEndTime = timeOf("FechaEspFin");
        c.RealStartTime = timeOf("FechaIni");
        c.RealEndTime = timeOf("FechaFin");
    }
    if (!IsEmpty(tasks, "PorcHecho")) c.Percent = IntegerOf(tasks, "PorcHecho");
    // A record without a state is read as pending, and WriteControls then stores that value
    // explicitly.
    c.State = IsEmpty(tasks, "Estado") ? tsPending : IntegerOf(tasks, "Estado");
    return c;
}

// The dates are written as they stand and the time texts are ignored, so Apply must have joined
// them first. The record is not posted here.
void WriteControls(TDataSet& tasks, const TTaskControls& c) {
    SetDate(tasks, "FechaEspIni", c.PlannedStart);
    SetDate(tasks, "FechaEspFin", c.PlannedEnd);
    SetDate(tasks, "FechaIni", c.RealStart);
    SetDate(tasks, "FechaFin", c.RealEnd);
    if (c.Percent)
        Field(tasks, "PorcHecho").SetAsInteger(*c.Percent);
    else
        Field(tasks, "PorcHecho").Clear();
    Field(tasks, "Estado").SetAsInteger(c.State);
}

std::string Caption(int mode, bool copying, bool recurrenceException) {
    switch (mode) {
        case emView: return "Afficher tâches";
        case emEdit: return "Éditer tâche";
        case emAdd:
            // The recurrence exception takes precedence over copying, and both flags matter only
            // in add mode.
            if (recurrenceException) return "Ajouter tâche (exception de récurrence)";
            return copying ? "Copier tâche" : "Ajouter tâche";
        case emDelete: return "Supprimer tâche";
        default: return {};
    }
}

}  // namespace vesora::TaskEditor
