// The calculated fields of the calendar tables: what the alarms, tasks,
// diary and holidays views show beside the stored values (kinds, states and
// priorities in words, days late or ahead, the activation in words, the
// situation and pace of a task, elapsed times), and the binding of the
// calendar record rules to their datasets.
//
// A calculated-fields handler runs at every repaint of every view of its
// dataset: a record it cannot compute shows its warning box once per opening
// of the dataset and is only logged afterwards, so that a damaged record
// never locks the window behind a box that comes back at each repaint.
#include <cmath>
#include <optional>

#include "data/calendar_fields.h"
#include "data/data_module.h"
#include "data/value_lists.h"
#include "foundation/date_texts.h"
#include "foundation/text_utils.h"
#include "foundation/recurrence/recurrence_texts.h"
#include "platform/os/formatting.h"

namespace vesora {

using namespace CalendarFields;

namespace {

// The one "%s" takes the title each handler passes, such as the record's Descripcion. The same
// text serves the warning box and, with the exception's message added, the log.
constexpr const char* kCalcFailure =
    "L'enregistrement suivant peut avoir des erreurs sérieuses. Si l'erreur persiste il faudra l'effacer : "
    "\r\r\"%s\"";

void SetText(TDataSet& dataSet, const char* name, const std::string& text) { Field(dataSet, name).SetAsString(text); }

// The date as text and its weekday with a capital: "05/03/2012 Lundi".
std::string DateWithWeekday(TDateTime date) { return DateToStr(date) + " " + UtilSistema::GetDayName(true, date); }

// Calculated fields run in a state of their own; a record with unsaved
// changes is one being edited or inserted, whose values stay as read.
bool BeingEdited(const TDataSet& dataSet) { return dataSet.Modified(); }

// The activation in words of an alarm: "Le 05/03/2012 à 08:30",
// "Chaque 2 jours à 08:30", "Les jours ouvrables à 08:30".
std::string ActivationText(TDataSet& alarm) {
    // The hour comes from HoraIni and the date from FechaIni, so every wording below can end with
    // the time whatever the kind of alarm.
    const std::string time = TimeToStr(DateTimeOf(alarm, "HoraIni"));
    // Tipo 0 is an alarm that fires once: it returns here, before its recurrence rule is read.
    if (IntegerOf(alarm, "Tipo") == 0) return "Le " + DateToStr(DateTimeOf(alarm, "FechaIni")) + " à " + time;
    const std::string rule = RuleTextOf(alarm);
    const int interval = ReadRuleInterval(rule);
    // An interval of 1 drops the number and takes the singular, "Chaque jour à 08:30"; 2 gives
    // "Chaque 2 jours à 08:30". The space sits inside count so that the singular form has no
    // double space.
    const bool plural = interval != 1;
    const std::string count = plural ? " " + std::to_string(interval) : std::string();
    auto every = [&](const char* many, const char* one) {
        return "Chaque" + count + " " + (plural ? many : one) + " à " + time;
    };
    // For an hourly rule the time is where the repetition starts, hence "depuis les" instead of
    // the "à" that the every helper writes.
    if (rule.find("HOURLY") != std::string::npos)
        return "Chaque" + count + " " + (plural ? "heures" : "heure") + " depuis les " + time;
    if (rule.find("DAILY") != std::string::npos) {
        // Working days are recognised only within a daily rule, and the interval is left out of
        // their text. A weekly rule with the same BYDAY list reads as "Chaque semaine".
        if (rule.find("BYDAY=MO,TU,WE,TH,FR") != std::string::npos) return "Les jours ouvrables à " + time;
        return every("jours", "jour");
    }
    if (rule.find("WEEKLY") != std::string::npos) return every("semaines", "semaine");
    if (rule.find("MONTHLY") != std::string::npos) return every("mois", "mois");
    if (rule.find("YEARLY") != std::string::npos) return every("années", "année");
    // A rule that names none of the five frequencies gives this word rather than an exception, so
    // it raises no warning box.
    return "Error";
}

std::string ActionText(TDataSet& alarm) {
    return AlarmActionText(IntegerOf(alarm, "Accion"), FlagOf(alarm, "FAvisarEjecProg"));
}

// What the action works on, chosen by the Accion code: the notes on a single line, the program
// with its parameters, or a name followed by a number or an e-mail address in brackets. Other
// codes give an empty text.
std::string ActionDetail(TDataSet& alarm) {
    auto text = [&](const char* name) { return Field(alarm, name).AsString(); };
    switch (IntegerOf(alarm, "Accion")) {
        case 0: return UtilSistema::ReplaceLineBreaksWithSpaces(text("Notas"));
        case 1: return text("Programa") + " " + text("Parametros");
        case 2: return text("TfnoNombre") + " (" + text("TfnoNumero") + ")";
        case 3: return text("TfnoNombre") + " (" + text("EMail") + ")";
        default: return {};
    }
}

// "Manque 3 jours": the days remaining, capitalised.
std::string Missing(int days) { return UtilSistema::FormatDaysRemaining(days, true); }

// A negative days means ahead of the plan and a positive one behind it; it is negated before
// formatting so that the helpers receive a positive count. State 0 with -3 gives "Manque 3 jours
// pour la date de début", state 2 with 2 says two days "de retard". States outside 0 to 2 ignore
// days and show their name from the list.
std::string TaskSituation(int state, int days) {
    using UtilSistema::FormatDayCount;
    switch (state) {
        case 0:
            if (days < 0) return Missing(-days) + " pour la date de début";
            if (days == 0) return "Devrait commencer aujourd'hui";
            return "Devrait avoir commencé depuis " + FormatDayCount(days);
        case 1:
            if (days < 0) return Missing(-days) + " pour la date d'achèvement";
            if (days == 0) return "Devrait être fini aujourd'hui";
            return "Devrait être fini depuis " + FormatDayCount(days);
        case 2:
            if (days < 0) return "Achevée avec " + FormatDayCount(-days) + " d'avance";
            if (days == 0) return "Achevée le jour prévu";
            return "Achevée avec " + FormatDayCount(days) + " de retard";
        default: return ValueListItem(ValueLists().TaskStates, state);
    }
}

// How a started task keeps to its plan: where it should stand by its
// percentage, against today.
std::string TaskPace(TDataSet& task, TDateTime today) {
    const TDateTime plannedStart = DateTimeOf(task, "FechaEspIni");
    // The planned span is scaled by the percentage done. With a plan from the 1st to the 11th and
    // 50% done, the task should stand at the 6th; if today is the 8th it is 2 days late. At 0% the
    // expected date is the planned start, at 100% the planned end.
    const TDateTime expected =
        plannedStart + (DateTimeOf(task, "FechaEspFin") - plannedStart) * IntegerOf(task, "PorcHecho") / 100.0;
    // Half a day rounds to 0 and counts as on schedule, while 2.5 days late shows as 2.
    const double late = std::nearbyint(today - expected);  // halves to even
    if (late < 0) return "Avancée de " + UtilSistema::FormatDayCount(static_cast<int>(-late));
    if (late > 0) return "Retardée de " + UtilSistema::FormatDayCount(static_cast<int>(late));
    return "Avance selon la prévision";
}

std::string Progress(TDataSet& task) { return "Avancée " + std::to_string(IntegerOf(task, "PorcHecho")) + "%"; }

}  // namespace

void TFormModuloDatos::ReportCalcFailure(TDataSet& dataSet, const std::string& title, const std::exception& error) {
    // A server that went away says nothing of the record: the program says
    // once that the connection is lost.
    if (IsServerConnectionLoss(error)) {
        host_.HandleException(error, "");
        return;
    }
    const std::string text = Format(kCalcFailure, title.c_str());
    // FindField gives null for a dataset without IdRegistro, where FieldByName would raise a
    // second error inside the error handling.
    TField* key = dataSet.FindField("IdRegistro");
    // The "#" keeps an id such as 12 apart from a record whose title is "12". Records without an
    // id are told apart by title alone, so two with the same title share one warning.
    const std::string record = key != nullptr && !key->IsNull() ? "#" + key->AsString() : title;
    // The insertion succeeds only the first time a record fails since the set was last cleared,
    // and that decides between the box and the log.
    if (calcWarned_[&dataSet].insert(record).second)
        boxes_.ShowMessageBox("", text, Avisos::mkWarning);
    else
        host_.WriteErrorLog(text + "\r" + error.what());
}

void TFormModuloDatos::WarnAgainAfterOpening(TDataSet& dataSet) {
    // Each opening shows a failing record's warning once again.
    dataSet.BeforeOpen = [this, own = dataSet.BeforeOpen](TDataSet* opening) {
        // Forgetting the dataset's whole set re-arms the warning for all its records. The handler
        // that was already installed is captured before the assignment replaces it, and still runs
        // afterwards.
        calcWarned_.erase(opening);
        if (own) own(opening);
    };
}

void TFormModuloDatos::QryAvisosCalcFields(TDataSet& alarm) {
    if (BeingEdited(alarm)) return;
    try {
        const TValueLists& lists = ValueLists();
        SetText(alarm, "sTipo", ValueListItem(lists.AlarmKinds, IntegerOf(alarm, "Tipo")));
        SetText(alarm, "sPrioridad", ValueListItem(lists.Priorities, IntegerOf(alarm, "Prioridad")));
        // Three datasets share this handler and are told apart by address. QryAvisos receives
        // every text, QryAvisosCal lacks the activation and the action detail, and QryAlarmas gets
        // only the kind, the priority and the activation.
        const bool window = &alarm == DataSet("QryAvisos");
        const bool calendar = &alarm == DataSet("QryAvisosCal");
        if (window || calendar) {
            if (!IsEmpty(alarm, "Fecha")) {
                const TDateTime date = DateTimeOf(alarm, "Fecha");
                SetText(alarm, "sFechaAviso", DateWithWeekday(date));
                // Whole days from the alarm's date to today, positive once it is past: on the 8th,
                // an alarm of the 5th gives 3 and one of the 10th gives -2.
                Field(alarm, "Dias").SetAsInteger(DayOf(host_.CurrentTime()) - DayOf(date));
            }
            SetText(alarm, "sAccion", ActionText(alarm));
            const bool periodic = IntegerOf(alarm, "Tipo") != 0;
            // An alarm that fires once gets empty texts without its rule being consulted.
            SetText(alarm, "sPeriodo", periodic ? GetRecurrencePeriodText(alarm) : "");
            SetText(alarm, "sFinRecurrencia", periodic ? GetRecurrenceEndText(alarm) : "");
        }
        if (window || &alarm == DataSet("QryAlarmas")) SetText(alarm, "sActivacion", ActivationText(alarm));
        if (window) SetText(alarm, "sAccionAux", ActionDetail(alarm));
    } catch (const std::exception& error) {
        ReportCalcFailure(alarm, Field(alarm, "Descripcion").AsString(), error);
    }
}

void TFormModuloDatos::QryTareasCalcFields(TDataSet& task) {
    if (BeingEdited(task)) return;
    try {
        const TValueLists& lists = ValueLists();
        const TDateTime now = host_.CurrentTime();
        const std::int32_t today = DayOf(now);
        const int state = IntegerOf(task, "Estado");
        auto day = [&](const char* name) { return DayOf(DateTimeOf(task, name)); };
        // Empty means that a date needed for the count is missing. A plain 0 would instead be
        // worded as "today" or "on the planned day".
        std::optional<int> days;
        // Each state is measured against its own date: a started task against its planned end, a
        // finished one by its real end against the planned end, the others against the planned
        // start.
        if (state == 1 && !IsEmpty(task, "FechaEspFin")) days = today - day("FechaEspFin");
        if (state == 2 && !IsEmpty(task, "FechaFin") && !IsEmpty(task, "FechaEspFin"))
            days = day("FechaFin") - day("FechaEspFin");
        if ((state == 0 || state == 3 || state == 4) && !IsEmpty(task, "FechaEspIni")) days = today - day("FechaEspIni");
        if (days) Field(task, "Dias").SetAsInteger(*days);
        // States 3 and 4 show only their name, so they get a text even without dates; the 0 passed
        // for them is never read.
        if (days || state == 3 || state == 4) SetText(task, "sSituacion", TaskSituation(state, days.value_or(0)));
        // The time of day is cut off so that the rounded pace does not change between morning and
        // evening.
        SetText(task, "sRitmoIniciada", state == 1 ? TaskPace(task, DateOnly(now)) : "");
        SetText(task, "sDuracionPrevista", UtilSistema::FormatDurationBetween(DateTimeOf(task, "FechaEspIni"),
                                                                              DateTimeOf(task, "FechaEspFin")));
        // A task in progress is timed up to the present moment, a finished one up to its recorded
        // end; in other states the field is not set.
        if (state == 1) SetText(task, "sDuracionReal", UtilSistema::FormatDurationBetween(DateTimeOf(task, "FechaIni"), now));
        if (state == 2)
            SetText(task, "sDuracionReal", UtilSistema::FormatDurationBetween(DateTimeOf(task, "FechaIni"),
                                                                              DateTimeOf(task, "FechaFin")));
        SetText(task, "sPrioridad", ValueListItem(lists.Priorities, IntegerOf(task, "Prioridad")));
        SetText(task, "sTipo", ValueListItem(lists.TaskKinds, IntegerOf(task, "Tipo")));
        // A started task shows its percentage in place of the state's name.
        SetText(task, "sEstado", state == 1 ? Progress(task) : ValueListItem(lists.TaskStates, state));
        const bool periodic = IntegerOf(task, "Tipo") != 0;
        SetText(task, "sPeriodo", periodic ? GetRecurrencePeriodText(task) : "");
        SetText(task, "sFinRecurrencia", periodic ? GetRecurrenceEndText(task) : "");
        // The text comes from FechaClave, although the field it fills is named after FechaEspIni.
        if (!IsEmpty(task, "FechaClave")) SetText(task, "sFechaEspIni", DateWithWeekday(DateTimeOf(task, "FechaClave")));
    } catch (const std::exception& error) {
        ReportCalcFailure(task, Field(task, "Descripcion").AsString(), error);
    }
}

void TFormModuloDatos::QryDiarioCalcFields(TDataSet& entry) {
    if (BeingEdited(entry)) return;
    try {
        // Without a date neither the elapsed time nor the date text can be formed, and both stay
        // unset.
        if (IsEmpty(entry, "Fecha")) return;
        const TDateTime date = DateTimeOf(entry, "Fecha");
        SetText(entry, "sTiempoTranscurrido", UtilSistema::FormatDateInterval(host_.CurrentTime(), date));
        SetText(entry, "sFecha", DateWithWeekday(date));
    } catch (const std::exception& error) {
        ReportCalcFailure(entry, Field(entry, "Descripcion").AsString(), error);
    }
}

void TFormModuloDatos::TblFiestasCalcFields(TDataSet& holiday) {
    if (BeingEdited(holiday)) return;
    try {
        // A holiday without a year applies to all of them and shows "Tous".
        SetText(holiday, "sAnio", IsEmpty(holiday, "Anio") ? "Tous" : std::to_string(IntegerOf(holiday, "Anio")));
        SetText(holiday, "sMes",
                UtilSistema::CapitalizeFirst(UtilSistema::GetMonthName(IntegerOf(holiday, "Mes"), true)));
    } catch (const std::exception& error) {
        ReportCalcFailure(holiday, Field(holiday, "Fiesta").AsString(), error);
    }
}

// Connects each calendar dataset to its handlers. Datasets that share a handler must be bound
// under the exact names it compares, as QryAvisosCalcFields does.
void TFormModuloDatos::BindCalendarRules() {
    auto bind = [this](const char* name, void (TFormModuloDatos::*calc)(TDataSet&),
                       void (TFormModuloDatos::*beforePost)(TDataSet&)) {
        TDataSet& dataSet = Dataset(name);
        dataSet.OnCalcFields = [this, calc](TDataSet* changed) { (this->*calc)(*changed); };
        // A null beforePost leaves the dataset's current BeforePost in place; otherwise the
        // assignment replaces it.
        if (beforePost != nullptr)
            dataSet.BeforePost = [this, beforePost](TDataSet* changed) { (this->*beforePost)(*changed); };
        // This wraps the BeforeOpen present at this moment. One assigned later without chaining
        // would stop the warnings from being re-armed.
        WarnAgainAfterOpening(dataSet);
    };
    for (const char* name : {"QryAvisos", "QryAlarmas", "QryAvisosCal"})
        bind(name, &TFormModuloDatos::QryAvisosCalcFields, &TFormModuloDatos::QryAvisosBeforePost);
    for (const char* name : {"QryTareas", "QryTareasCal"})
        bind(name, &TFormModuloDatos::QryTareasCalcFields, &TFormModuloDatos::QryTareasBeforePost);
    bind("QryDiario", &TFormModuloDatos::QryDiarioCalcFields, nullptr);
    bind("TblFiestas", &TFormModuloDatos::TblFiestasCalcFields, nullptr);
}

}  // namespace vesora
