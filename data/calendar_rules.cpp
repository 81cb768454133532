// The rules run before an alarm or a task is posted: the next activation of
// an alarm, the planner dates and series bounds of both, the key date of a
// task; the defaults of a new alarm and the colour of a task's dates.
//
// Series origin. A periodic record keeps the start of its series' first
// occurrence in MinTime, and every expansion starts there (first occurrence
// (MinTime, MinTime + duration), anchored at MinTime), so that a count ends,
// an exception never fires and a series from the 31st or from 29 February
// keeps its day, although FechaIni follows the current occurrence. MinTime is
// decided before anything moves the start, once per post: it becomes the
// record's start when it is empty or later than that start, and when an edit
// changes the start (to the second) or the rule (exceptions aside) while
// MinTime itself is still as stored. A MinTime the caller changed (an editor
// clearing it, the next task of a series copying it) is taken as given.
#include <cmath>
#include <optional>

#include "data/calendar_fields.h"
#include "data/data_module.h"
#include "data/wall_time.h"
#include "foundation/options/comun.h"
#include "foundation/recurrence/recurrency_handler.h"
#include "platform/db/dataset.h"

namespace vesora {

using namespace CalendarFields;

namespace {

constexpr std::uint32_t kRed = 0x0000FF;
constexpr std::uint32_t kMaroon = 0x000080;
constexpr std::uint32_t kNavy = 0x800000;

// How far ahead the next activation of an open series is looked for.
constexpr double kActivationHorizonDays = 3650;

// An alarm's start: FechaIni at HoraIni.
TDateTime AlarmStart(TDataSet& alarm) {
    return Join(DateTimeOf(alarm, "FechaIni"), DateTimeOf(alarm, "HoraIni"));
}

// The stored start, or nothing for a record never stored.
std::optional<TDateTime> StoredAlarmStart(TDataSet& alarm) {
    const Variant date = Field(alarm, "FechaIni").OldValue();
    if (date.IsClear()) return std::nullopt;
    const Variant time = Field(alarm, "HoraIni").OldValue();
    return Join(date.AsDateTime(), time.IsClear() ? 0 : time.AsDateTime());
}

std::optional<TDateTime> StoredValue(TDataSet& record, const char* name) {
    const Variant value = Field(record, name).OldValue();
    if (value.IsClear()) return std::nullopt;
    return value.AsDateTime();
}

// The rule without its exceptions.
TRecurrenceRule RulePart(const std::string& text) {
    TRecurrenceRule rule = ParseRecurrenceRule(text);
    rule.Exceptions.clear();
    return rule;
}

std::string StoredRuleText(TDataSet& record) {
    const std::string inForce = VarToStr(Field(record, "mRecurrencia").OldValue());
    return !inForce.empty() ? inForce : VarToStr(Field(record, "mRecurrenciaBk").OldValue());
}

// Sets MinTime of a periodic record (see the file's comment).
void KeepSeriesOrigin(TDataSet& record, TDateTime start, std::optional<TDateTime> storedStart) {
    TField& minTime = Field(record, "MinTime");
    bool follow = minTime.IsNull() || SecondsOf(minTime.AsDateTime()) > SecondsOf(start);
    if (!follow && record.State() == dsEdit) {
        const std::optional<TDateTime> storedMin = StoredValue(record, "MinTime");
        const bool minAsStored = storedMin && SecondsOf(*storedMin) == SecondsOf(minTime.AsDateTime());
        follow = minAsStored && (!storedStart || SecondsOf(*storedStart) != SecondsOf(start) ||
                                 RulePart(RuleTextOf(record)) != RulePart(StoredRuleText(record)));
    }
    if (follow) minTime.SetAsDateTime(start);
}

TDateTime OriginOf(TDataSet& record, TDateTime start) {
    return IsEmpty(record, "MinTime") ? start : DateTimeOf(record, "MinTime");
}

// The series of a record from its origin: first occurrence (origin,
// origin + duration), which anchors the monthly and yearly steps, generated
// up to limit (0: none).
void Expand(TRecurrencyHandler& handler, const std::string& rule, TDateTime origin, std::int64_t durationMs,
            TDateTime limit) {
    handler.Recurrency = rule;
    handler.StartTime = origin;
    handler.EndTime = FromMs(MsOf(origin) + durationMs);
    handler.GenerationLimit = limit;
    handler.Generate();
}

// The start of the first occurrence after moment, when there is one.
std::optional<TDateTime> FirstAfter(const std::string& rule, TDateTime origin, std::int64_t durationMs,
                                    TDateTime limit, TDateTime moment) {
    TRecurrencyHandler handler;
    Expand(handler, rule, origin, durationMs, limit);
    handler.SeekAfter(moment);
    TDateTime start = 0, end = 0;
    if (!handler.NextDate(start, end)) return std::nullopt;
    return start;
}

bool SameMs(std::optional<TDateTime> a, TDateTime b) { return a && MsOf(*a) == MsOf(b); }

// Moves a rule in force into mRecurrenciaBk, or brings a set-aside one back.
void SetRuleAside(TDataSet& record) {
    if (IsEmpty(record, "mRecurrencia")) return;
    Field(record, "mRecurrenciaBk").SetAsString(Field(record, "mRecurrencia").AsString());
    Field(record, "mRecurrencia").Clear();
}
std::string BringRuleBack(TDataSet& record) {
    if (IsBlank(record, "mRecurrencia") && !IsBlank(record, "mRecurrenciaBk"))
        Field(record, "mRecurrencia").SetAsString(Field(record, "mRecurrenciaBk").AsString());
    Field(record, "mRecurrenciaBk").Clear();
    return IsEmpty(record, "mRecurrencia") ? std::string() : Field(record, "mRecurrencia").AsString();
}

void ClearRules(TDataSet& record) {
    Field(record, "mRecurrencia").Clear();
    Field(record, "mRecurrenciaBk").Clear();
}

// The planner item's duration: as stored when the record has one, else the
// option's minutes.
std::int64_t StoredDuration(TDataSet& record) {
    if (IsEmpty(record, "FechaIniActual") || IsEmpty(record, "FechaFinActual")) return 0;
    return MsOf(DateTimeOf(record, "FechaFinActual")) - MsOf(DateTimeOf(record, "FechaIniActual"));
}
std::int64_t PlannerDuration(TDataSet& record, int optionMinutes) {
    const std::int64_t stored = StoredDuration(record);
    return stored != 0 ? stored : optionMinutes * 60000LL;
}

// FechaIniActual empty: now; FechaFinActual empty or equal to it: minutes after it.
void CompletePlannerDates(TDataSet& record, TDateTime now, int minutes) {
    if (IsEmpty(record, "FechaIniActual")) Field(record, "FechaIniActual").SetAsDateTime(now);
    TField& end = Field(record, "FechaFinActual");
    const TDateTime start = DateTimeOf(record, "FechaIniActual");
    if (end.IsNull() || MsOf(end.AsDateTime()) == MsOf(start)) end.SetAsDateTime(AddMinutes(start, minutes));
}

// Series bounds of a periodic record in force: from its origin to the end of
// its last occurrence.
void SetSeriesBounds(TDataSet& record, const std::string& rule) {
    TRecurrencyHandler handler;
    Expand(handler, rule, DateTimeOf(record, "MinTime"), StoredDuration(record), 0);
    Field(record, "MaxTime").SetAsDateTime(handler.MaxTime());
}

void SetSingleBounds(TDataSet& record) {
    Field(record, "MinTime").SetAsDateTime(DateTimeOf(record, "FechaIniActual"));
    Field(record, "MaxTime").SetAsDateTime(DateTimeOf(record, "FechaFinActual"));
}

void CopyValue(TDataSet& record, const char* to, const char* from) {
    TField& source = Field(record, from);
    if (source.IsNull())
        Field(record, to).Clear();
    else
        Field(record, to).SetAsDateTime(source.AsDateTime());
}

}  // namespace

// --- Alarms ------------------------------------------------------------------------------------------------

void TFormModuloDatos::UpdateAlarmActivation(TDataSet& alarm) {
    if (alarm.State() != dsEdit && alarm.State() != dsInsert) {
        boxes_.ShowMessageBox("Erreur", "La base de données n'est pas en mode édition", Avisos::mkWarning);
        return;
    }
    const TDateTime now = host_.CurrentTime();
    const bool periodic = IntegerOf(alarm, "Tipo") != 0;
    const TDateTime start = AlarmStart(alarm);
    if (IntegerOf(alarm, "Tipo") == 1) KeepSeriesOrigin(alarm, start, StoredAlarmStart(alarm));

    TField& date = Field(alarm, "Fecha");
    TField& time = Field(alarm, "Hora");
    auto setActivation = [&](TDateTime at) {
        date.SetAsDateTime(DateOnly(at));
        time.SetAsDateTime(TimeOnly(at));
    };
    auto activationFromStart = [&] {
        date.SetAsDateTime(DateTimeOf(alarm, "FechaIni"));
        time.SetAsDateTime(DateTimeOf(alarm, "HoraIni"));
    };
    auto startFromActivation = [&] {
        Field(alarm, "FechaIni").SetAsDateTime(date.AsDateTime());
        Field(alarm, "HoraIni").SetAsDateTime(time.AsDateTime());
    };
    const std::int64_t nowMs = MsOf(now);
    auto activationMs = [&] { return MsOf(Join(date.AsDateTime(), time.AsDateTime())); };
    // Moments are compared as the real instants they stand for: in the hour
    // repeated when summer time ends the wall clock alone cannot tell a
    // moment to come from one that has passed.
    const std::int64_t nowInstant = WallTime::InstantOf(nowMs, host_.CurrentTimeIsSecondReading());
    auto activationInstant = [&] { return WallTime::InstantOfStored(activationMs()); };

    // The activation as stored, to tell one entered in this post from one
    // re-posted as it was.
    const std::optional<TDateTime> storedDate = StoredValue(alarm, "Fecha");
    const std::optional<TDateTime> storedTime = StoredValue(alarm, "Hora");
    auto entered = [&] {
        return !storedDate || !storedTime || MsOf(Join(*storedDate, *storedTime)) != activationMs();
    };
    // A single alarm whose moment has passed is switched off when posted.
    // One entered once the clocks went back, at a wall time of the repeated
    // hour still to come, means its second reading.
    auto checkSingle = [&] {
        if (date.IsNull())
            activationFromStart();
        else
            startFromActivation();
        const std::int64_t at = activationMs();
        const std::int64_t meant =
            entered() ? WallTime::EnteredWall(at, nowInstant, host_.CurrentTimeIsSecondReading()) : at;
        if (meant != at) {
            setActivation(FromMs(meant));
            startFromActivation();
        }
        if (activationInstant() < nowInstant) Field(alarm, "FActivo").SetAsBoolean(false);
    };

    const std::string rule = RuleTextOf(alarm);
    const TDateTime origin = OriginOf(alarm, start);
    const std::int64_t duration = PlannerDuration(alarm, MinutesOption(Comun::Options().edMinutosAvisoPlanner));
    const TDateTime horizon = now + kActivationHorizonDays;
    auto checkPeriodic = [&] {
        if (!FlagOf(alarm, "FActivo")) {
            if (date.IsNull()) activationFromStart();
            return;
        }
        // An occurrence fires at the first reading of its wall time: once the
        // clocks went back, those of the repeated hour have passed.
        std::optional<TDateTime> next = FirstAfter(rule, origin, duration, horizon, now);
        while (next && WallTime::InstantOf(MsOf(*next)) <= nowInstant)
            next = FirstAfter(rule, origin, duration, horizon, *next);
        if (next) {
            setActivation(*next);
            startFromActivation();
            return;
        }
        Field(alarm, "FActivo").SetAsBoolean(false);
        if (date.IsNull()) activationFromStart();
        host_.AlarmDeactivated(2);
    };

    // An activation at this very millisecond has come, as an occurrence at
    // now has: the alarm timer's re-post at that moment moves it on, where
    // keeping it would leave it due and fire it a second time.
    const bool ahead = !date.IsNull() && activationInstant() > nowInstant;
    if (ahead) {
        if (!periodic) {
            checkSingle();
        } else if (FlagOf(alarm, "FActivo")) {
            // An exception added since the activation was computed removes
            // that occurrence: the next one takes its place. An activation
            // that is no occurrence (a postponement) stays.
            const TDateTime at = FromMs(activationMs());
            const TDateTime before = FromMs(activationMs() - 1);
            if (!SameMs(FirstAfter(rule, origin, duration, horizon, before), at)) {
                const std::string whole = ComposeRecurrenceRule(RulePart(rule));
                if (SameMs(FirstAfter(whole, origin, duration, horizon, before), at)) checkPeriodic();
            }
        }
        return;
    }

    const double delay = Field(alarm, "Retraso").AsFloat();
    // A delay counted on the real clock can fall behind the wall clock in
    // the hour repeated when summer time ends: it is negative then.
    if (delay != 0 && std::isfinite(delay)) {
        // Now cut to whole seconds, plus the delay, cut again: N minutes land
        // N minutes after the post, to the second.
        std::int64_t at = nowMs - nowMs % 1000 + std::llround(delay * 86400000.0);
        at -= at % 1000;
        setActivation(FromMs(at));
        Field(alarm, "Retraso").SetAsFloat(0);
        if (!periodic) startFromActivation();
        return;
    }
    if (periodic)
        checkPeriodic();
    else
        checkSingle();
}

void TFormModuloDatos::SetNewAlarmDefaults(TDataSet& alarm) {
    Field(alarm, "Prioridad").SetAsInteger(1);
    Field(alarm, "FActivo").SetAsBoolean(true);
    Field(alarm, "Tipo").SetAsInteger(0);
    Field(alarm, "Retraso").SetAsFloat(0);
    Field(alarm, "FechaIni").SetAsDateTime(DateOnly(host_.CurrentTime()));
    Field(alarm, "Accion").SetAsInteger(0);
    Field(alarm, "FAvisarEjecProg").SetAsBoolean(false);
    Field(alarm, "FNoAvisarCaducado").SetAsBoolean(false);
    Field(alarm, "fOcultarRecurrencia").SetAsBoolean(false);
    Field(alarm, "FSonido").SetAsBoolean(true);
    Field(alarm, "TipoSonido").SetAsInteger(0);
}

void TFormModuloDatos::QryAvisosBeforePost(TDataSet& alarm) {
    const int tipo = IntegerOf(alarm, "Tipo");
    if (tipo == 0) {
        Field(alarm, "FNoAvisarCaducado").SetAsBoolean(false);
        Field(alarm, "fOcultarRecurrencia").SetAsBoolean(false);
    }
    const int minutes = MinutesOption(Comun::Options().edMinutosAvisoPlanner);
    const std::int64_t stored = StoredDuration(alarm);

    UpdateAlarmActivation(alarm);

    const TDateTime now = host_.CurrentTime();
    TField& start = Field(alarm, "FechaIniActual");
    if (IsEmpty(alarm, "Fecha"))
        start.SetAsDateTime(now);
    else
        start.SetAsDateTime(Join(DateTimeOf(alarm, "Fecha"), DateTimeOf(alarm, "Hora")));
    const std::int64_t startMs = MsOf(start.AsDateTime());
    Field(alarm, "FechaFinActual").SetAsDateTime(FromMs(startMs + (stored != 0 ? stored : minutes * 60000LL)));
    CompletePlannerDates(alarm, now, minutes);

    if (tipo == 1) {
        if (FlagOf(alarm, "FActivo") && !FlagOf(alarm, "fOcultarRecurrencia")) {
            SetSeriesBounds(alarm, BringRuleBack(alarm));
        } else {
            Field(alarm, "MaxTime").SetAsDateTime(DateTimeOf(alarm, "FechaFinActual"));
            SetRuleAside(alarm);
        }
    } else {
        ClearRules(alarm);
        SetSingleBounds(alarm);
    }
    StampRecordBeforePost(alarm);
}

// --- Tasks ---------------------------------------------------------------------------------------------------

void TFormModuloDatos::QryTareasBeforePost(TDataSet& task) {
    const int tipo = IntegerOf(task, "Tipo");
    const int estado = IntegerOf(task, "Estado");
    const int minutes = MinutesOption(Comun::Options().edMinutosTareaDef);
    const TDateTime now = host_.CurrentTime();
    if (tipo == 0) Field(task, "fOcultarRecurrencia").SetAsBoolean(false);
    if (IsEmpty(task, "FechaEspIni")) Field(task, "FechaEspIni").SetAsDateTime(now);
    if (IsEmpty(task, "FechaEspFin"))
        Field(task, "FechaEspFin").SetAsDateTime(AddMinutes(DateTimeOf(task, "FechaEspIni"), minutes));

    TField& key = Field(task, "FechaClave");
    const char* keySource = estado == 2 ? "FechaFin" : (estado >= 0 && estado <= 4 ? "FechaEspIni" : nullptr);
    if (keySource != nullptr) {
        if (IsEmpty(task, keySource))
            key.Clear();
        else
            key.SetAsDateTime(DateOnly(DateTimeOf(task, keySource)));
    }
    CopyValue(task, "FechaIniActual", estado == 2 ? "FechaIni" : "FechaEspIni");
    CopyValue(task, "FechaFinActual", estado == 2 ? "FechaFin" : "FechaEspFin");
    CompletePlannerDates(task, now, minutes);

    if (tipo == 1) {
        const TDateTime start = DateTimeOf(task, "FechaEspIni");
        KeepSeriesOrigin(task, start, StoredValue(task, "FechaEspIni"));
        if ((estado == 0 || estado == 1) && !FlagOf(task, "fOcultarRecurrencia")) {
            SetSeriesBounds(task, BringRuleBack(task));
        } else {
            SetRuleAside(task);
            Field(task, "MaxTime").SetAsDateTime(DateTimeOf(task, "FechaFinActual"));
        }
    } else {
        ClearRules(task);
        SetSingleBounds(task);
    }
    StampRecordBeforePost(task);
}

std::uint32_t TFormModuloDatos::TaskDeadlineColor(TDataSet& task) {
    if (IsEmpty(task, "FechaEspIni")) return 0;
    const std::int32_t today = DayOf(host_.CurrentTime());
    auto past = [&](const char* name) { return !IsEmpty(task, name) && DayOf(DateTimeOf(task, name)) < today; };
    switch (IntegerOf(task, "Estado")) {
        case 0:
        case 3:
        case 4: return past("FechaEspFin") ? kRed : past("FechaEspIni") ? kMaroon : kNavy;
        case 1: return past("FechaEspFin") ? kRed : kNavy;
        default:
            return !IsEmpty(task, "FechaFin") &&
                           DayOf(DateTimeOf(task, "FechaFin")) > DayOf(DateTimeOf(task, "FechaEspFin"))
                       ? kMaroon
                       : kNavy;
    }
}

}  // namespace vesora
