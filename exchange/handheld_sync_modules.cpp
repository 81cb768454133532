// The alarms and tasks of a synchronisation run, and what every module
// shares: the matching statements (texts and dates always as parameters),
// the choice among namesakes, dates and labels.
//
// An alarm is an appointment with its description, start and end; an
// all-day appointment's duration counts whole days times 1440 plus one.
// A task sends its actual dates when finished, its planned dates
// otherwise; a date at midnight travels at 01:00, and a null date travels
// as 01:00 of day 0 (30 December 1899), which comes back as null.
#include "exchange/handheld_sync_modules.h"

#include <algorithm>
#include <cmath>

#include "data/data_module.h"
#include "data/kept_state.h"
#include "data/module_datasets.h"
#include "engine/components/query_component.h"
#include "engine/components/query_params.h"
#include "foundation/util_vdb.h"
#include "platform/db/dataset.h"
#include "platform/db/field.h"
#include "platform/os/formatting.h"

namespace vesora::Exchange {

// ---- Shared ------------------------------------------------------------------------------------

THandheldModulePass::THandheldModulePass(TSincronizacionPDA& run, TSyncModule index, THandheldDatabaseKind kind)
    : run_(run), index_(index), kind_(kind) {}

THandheldModulePass::~THandheldModulePass() = default;

// The dataset is looked up by name on each call, so a pass keeps no pointer to it; the derived
// class chooses it through QueryName.
TDataSet& THandheldModulePass::Query() { return run_.Data().Dataset(QueryName()); }

// The partition is stable, so rows arriving in IdRegistro order stay in that order within each
// group. With rows 3 (linked), 5 and 8 (unlinked) the result is 5, 8, 3, or 5, 8 with
// unlinkedOnly; callers take the front one.
std::vector<TMatchRow> Candidates(std::vector<TMatchRow> rows, bool unlinkedOnly) {
    std::stable_partition(rows.begin(), rows.end(), [](const TMatchRow& row) { return !row.Linked; });
    // After the partition the linked rows form the tail, so cutting from the first linked one to
    // the end removes them all.
    if (unlinkedOnly)
        rows.erase(std::find_if(rows.begin(), rows.end(), [](const TMatchRow& row) { return row.Linked; }),
                   rows.end());
    return rows;
}

// Runs on a query of its own, opened in the session and database of the data module, so the search
// leaves the position of the module's query alone until MoveToRecord is called.
std::vector<TMatchRow> SelectMatches(TSincronizacionPDA& run, const std::string& sql,
                                     const std::vector<TMatchParam>& params) {
    TFormModuloDatos& data = run.Data();
    TVdbQuery query(nullptr);
    query.SetSessionName(data.DbVesoraBds->SessionName());
    query.SetDatabaseName(data.DbVesoraBds->DatabaseName());
    query.SetSQL(sql);
    for (const auto& param : params) {
        TVdbParam* slot = query.Params()->ParamByName(param.Name);
        switch (param.Kind) {
            case TMatchParam::Text: slot->SetAsString(param.TextValue); break;
            case TMatchParam::Date: slot->SetAsDate(param.DateValue); break;
            case TMatchParam::DateTime: slot->SetAsDateTime(param.DateValue); break;
        }
    }
    std::vector<TMatchRow> rows;
    query.Open();
    for (query.First(); !query.Eof(); query.Next()) {
        TMatchRow row;
        // The first two columns are read by position, not by name: a statement that selects them
        // in another order would give wrong ids and links.
        row.Id = query.Fields()->Fields(0)->AsInteger();
        TField* link = query.Fields()->Fields(1);
        // A null IdPDA and a value below 1 both count as not linked.
        row.Linked = !link->IsNull() && link->AsInteger() >= 1;
        for (int i = 2; i < query.FieldCount(); ++i) row.Columns.push_back(query.Fields()->Fields(i)->AsString());
        rows.push_back(std::move(row));
    }
    query.Close();
    return rows;
}

// Nothing is edited or posted when the link already holds this OID. The dataset must stand on the
// record to link, because the edit applies to the current one.
void StoreOid(TDataSet& dataSet, std::int32_t oid) {
    TField* link = dataSet.FieldByName("IdPDA");
    if (!link->IsNull() && link->AsInteger() == oid) return;
    try {
        dataSet.Edit();
        dataSet.FieldByName("IdPDA")->SetAsInteger(oid);
        dataSet.Post();
    } catch (...) {
        // The edit is given up before the error goes on, so that the dataset is not left in edit
        // state with a half-made change.
        CancelEditQuietly(dataSet);
        throw;
    }
}

// Searches the rows of the module's query, while SelectMatches reads the table itself: an id found
// there still gives false here when the query does not contain it.
bool MoveToRecord(TDataSet& query, int id) { return query.Locate("IdRegistro", Variant(id), {}); }

// Advances by the length that each lead byte announces, so a cut never falls inside a character.
// For "año" and n = 2 it steps 1 byte, then 2, and returns the 3 bytes of "añ".
std::string FirstCharacters(const std::string& text, std::size_t n) {
    std::size_t at = 0, count = 0;
    while (at < text.size() && count < n) {
        const auto lead = static_cast<unsigned char>(text[at]);
        at += lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        ++count;
    }
    // A sequence broken off at the end of the text can push the position past its size, hence the
    // minimum.
    return text.substr(0, std::min(at, text.size()));
}

TDateTime DatePart(TDateTime value) { return std::trunc(value); }
// The absolute value matters for dates before day 0, where the fraction still counts forward from
// midnight: -1.25 is 06:00 of the day before, and gives 0.25.
TDateTime TimePart(TDateTime value) { return std::fabs(value - std::trunc(value)); }

std::string ShortDateText(TDateTime value) { return DateToStr(value); }
std::string DateTimeText(TDateTime value) { return DateTimeToStr(value); }

std::string FieldLabel(TDataSet& dataSet, const std::string& fieldName) {
    TField* field = dataSet.FindField(fieldName);
    return field != nullptr ? field->DisplayLabel() : fieldName;
}

namespace {

// The matching statement of alarms and tasks: the description equal to the
// subject, or equal to it in upper case; more conditions before it.
std::string DescriptionMatch(const std::string& table, const std::string& before) {
    // The two description tests stand in their own brackets, so that a condition given in "before"
    // applies to both. That text is joined as it is and must end with "and ". The order by
    // IdRegistro makes the lowest id come first among namesakes.
    return "select IdRegistro, IdPDA from " + table + " where " + before +
           "((Descripcion = :Asunto) or (Upper(Descripcion) = Upper(:Asunto))) order by IdRegistro";
}

// Kind is not given and so keeps its default, Text.
TMatchParam SubjectParam(const std::string& subject) { return {.Name = "Asunto", .TextValue = subject}; }

// Whole minutes between two date-times, rounded.
int MinutesBetween(TDateTime from, TDateTime to) { return static_cast<int>(std::lround((to - from) * 1440.0)); }

void SetDateOrNull(TField* field, std::optional<TDateTime> value) {
    if (value) field->SetAsDateTime(*value);
    else field->Clear();
}

// ---- Alarms ------------------------------------------------------------------------------------

constexpr TSyncMessages kAlarmMessages{
    "PocketPC: Error al leer inicialmente Aviso del PocketPC",
    "PocketPC: Excepción al leer inicialmente Aviso del PocketPC:\r",
    "PocketPC: Error al leer Aviso existente en el PocketPC",
    "PocketPC: Error al grabar Aviso en el PocketPC",
    "PocketPC: Error al añadir Aviso al PocketPC",
    "PocketPC: Excepción al añadir Aviso al PocketPC:\r",
};

// Works on one decoded appointment, record_, which ReadCurrent or StartEmpty must set first:
// ToHandheld changes it from the desktop record, while FindMatching, Compare and ToDesktop read
// it.
class TAlarmsPass : public THandheldModulePass {
public:
    explicit TAlarmsPass(TSincronizacionPDA& run)
        : THandheldModulePass(run, smAlarms, THandheldDatabaseKind::Appointments) {}

    int ModuleNumber() const override { return 3; }
    const char* QueryName() const override { return "QryAvisos"; }
    const TSyncMessages& Messages() const override { return kAlarmMessages; }

    // The order line is changed after the rebuilding, because OrderQueryByKey works on the
    // statement lines the query holds at that moment.
    void RebuildQuery() override {
        TDataSet& query = Query();
        run_.Data().RebuildAlarmsQuery(query, "", false);
        OrderQueryByKey(query);
    }

    std::string ReadCurrent() override {
        record_ = AppointmentFromProperties(Database().Current);
        return record_.Subject;
    }
    // Resets every member, so that nothing of the appointment handled before passes into a new
    // one.
    void StartEmpty() override { record_ = {}; }

    // Overwrites only the members set below; the others keep what ReadCurrent decoded or
    // StartEmpty reset, so an existing appointment does not lose them.
    void ToHandheld(bool isNew) override {
        TDataSet& query = Query();
        const TDateTime start = query.FieldByName("FechaIniActual")->AsDateTime();
        const TDateTime end = query.FieldByName("FechaFinActual")->AsDateTime();
        record_.Subject = query.FieldByName("Descripcion")->AsString();
        record_.Start = start;
        bool allDay = true;
        // An appointment within one day is all-day only when it starts at 00:00 and ends at minute
        // 1439 (23:59) or later. One that ends on another day stays all-day whatever its times.
        // Counting in rounded minutes absorbs the small errors of fractional days.
        if (DatePart(start) == DatePart(end))
            allDay = MinutesBetween(0, TimePart(start)) == 0 && MinutesBetween(0, TimePart(end)) >= 23 * 60 + 59;
        record_.AllDay = allDay ? 1 : 2;
        // From 10 May to 12 May, all-day, this gives 2 * 1440 + 1 = 2881; a single day gives 1.
        // HandheldMinutes adds 1438 on the way back, so 1 becomes 1439 minutes, which is 23:59.
        record_.Duration = allDay ? static_cast<std::int32_t>(DatePart(end) - DatePart(start)) * 1440 + 1
                                  : MinutesBetween(start, end);
        record_.Notes = FirstCharacters(query.FieldByName("Notas")->AsString(), kNotesLimit);
        record_.Reminder = query.FieldByName("fActivo")->AsBoolean() ? 1 : 0;
        record_.Reserved4501 = 0;
        // Set for a new appointment only; in an existing one the member is left as it stands.
        if (isNew) record_.Property000F = 2;
        Database().Current = AppointmentToProperties(record_);
    }

    // Fills the fields but does not post: the dataset must already be in edit or insert state, and
    // the caller completes the change.
    void ToDesktop(bool isNew) override {
        TDataSet& query = Query();
        // The defaults go in before the handheld's values, which would otherwise be overwritten by
        // them.
        if (isNew) run_.Data().SetNewAlarmDefaults(query);
        query.FieldByName("Descripcion")->SetAsString(record_.Subject);
        query.FieldByName("Fecha")->SetAsDateTime(DatePart(record_.Start));
        query.FieldByName("Hora")->SetAsDateTime(TimePart(record_.Start));
        query.FieldByName("FechaIniActual")->SetAsDateTime(record_.Start);
        // The original start is written at creation only; a later update moves Fecha, Hora and the
        // current start and end, and leaves FechaIni and HoraIni alone.
        if (isNew) {
            query.FieldByName("FechaIni")->SetAsDateTime(DatePart(record_.Start));
            query.FieldByName("HoraIni")->SetAsDateTime(TimePart(record_.Start));
        }
        // The end is derived from the start and the length in minutes: an all-day appointment
        // starting at 00:00 with duration 1 ends 1439 / 1440 of a day later, at 23:59.
        query.FieldByName("FechaFinActual")->SetAsDateTime(record_.Start + HandheldMinutes() / 1440.0);
        query.FieldByName("Notas")->SetAsString(record_.Notes);
        query.FieldByName("fActivo")->SetAsBoolean(record_.Reminder != 0);
    }

    // Narrows in steps: the subject alone, then the subject with the exact start, then with the
    // same day. For two "Dentista" alarms on 10 and 12 May at 09:00 and a record of 12 May at
    // 10:00, the exact start finds none and the day finds the second.
    bool FindMatching(bool unlinkedOnly) override {
        const TMatchParam subject = SubjectParam(record_.Subject);
        auto rows = Candidates(SelectMatches(run_, DescriptionMatch("BdAvisos", ""), {subject}), unlinkedOnly);
        if (rows.empty()) return false;
        // A single candidate is taken whatever its date. With unlinkedOnly the linked rows are
        // already gone, so one linked and one unlinked namesake also end here.
        if (rows.size() == 1) return MoveToRecord(Query(), rows.front().Id);
        rows = Candidates(SelectMatches(run_, DescriptionMatch("BdAvisos", "(FechaIniActual = :Inicio) and "),
                                        {subject, {.Name = "Inicio", .Kind = TMatchParam::DateTime,
                                                   .DateValue = record_.Start}}),
                          unlinkedOnly);
        if (rows.empty())
            rows = Candidates(
                SelectMatches(run_, DescriptionMatch("BdAvisos", "(cast(FechaIniActual as date) = :Dia) and "),
                              {subject, {.Name = "Dia", .Kind = TMatchParam::Date, .DateValue = DatePart(record_.Start)}}),
                unlinkedOnly);
        // Several may still be left; the front one is the unlinked row with the lowest id, or the
        // lowest linked one when no row is unlinked. Without a row on that day there is no match,
        // although namesakes exist.
        return !rows.empty() && MoveToRecord(Query(), rows.front().Id);
    }

    // Labels, DesktopValues and HandheldValues are parallel lists: a row added or moved in one
    // must change in all three, or the comparison pairs different things.
    int Compare(TSyncConflict& conflict) override {
        TDataSet& query = Query();
        conflict.Labels = {FieldLabel(query, "fActivo"), FieldLabel(query, "Descripcion"), FieldLabel(query, "Fecha"),
                           "Durée", FieldLabel(query, "Notas")};
        try {
            const TDateTime start = query.FieldByName("FechaIniActual")->AsDateTime();
            const TDateTime end = query.FieldByName("FechaFinActual")->AsDateTime();
            conflict.DesktopValues = {query.FieldByName("fActivo")->AsBoolean() ? "Oui" : "Non",
                                      query.FieldByName("Descripcion")->AsString(), DateTimeText(start),
                                      std::to_string(MinutesBetween(start, end)) + " minutes",
                                      query.FieldByName("Notas")->AsString()};
            conflict.Title = query.FieldByName("Descripcion")->AsString();
        } catch (const std::exception& error) {
            // Marks the failure as one of the desktop side; the handheld values are built outside
            // this block and so are not reported under that mark.
            throw TSyncSideError(true, error.what());
        }
        conflict.HandheldValues = {record_.Reminder == 1 ? "Oui" : "Non", record_.Subject, DateTimeText(record_.Start),
                                   std::to_string(HandheldMinutes()) + " minutes", record_.Notes};
        return CountDifferingRows(conflict.DesktopValues, conflict.HandheldValues);
    }

private:
    // The appointment's length as the desktop keeps it: an all-day one ends
    // at 23:59 of its last day.
    int HandheldMinutes() const { return record_.Duration + (record_.AllDay == 1 ? 1438 : 0); }

    // The decoded appointment that the methods of the pass share; it is valid for one record at a
    // time.
    TCEAppointmentRecord record_;

};

// ---- Tasks -------------------------------------------------------------------------------------

constexpr TSyncMessages kTaskMessages{
    "PocketPC: Error al leer inicialmente Tarea del PocketPC",
    "PocketPC: Excepción al leer inicialmente Tarea del PocketPC:\r",
    "PocketPC: Error al leer Tarea existente en el PocketPC",
    "PocketPC: Error al grabar Tarea en el PocketPC",
    "PocketPC: Error al añadir Tarea al PocketPC",
    "PocketPC: Excepción al añadir Tarea al PocketPC:\r",
};
// Indexed by the desktop's Prioridad, 0 to 2; Compare brings the handheld's importance to the same
// range before using it.
constexpr const char* kPriorityNames[] = {"Urgente", "Normale", "Basse"};

// A desktop date as the handheld takes it: midnight becomes 01:00.
TDateTime DateToHandheldDate(TDateTime value) { return TimePart(value) == 0 ? value + 1.0 / 24 : value; }

// Like the alarms pass it works on one decoded record, but it also collects the ids of finished
// periodic tasks during a pass from the handheld, and has their successors made only at the end.
class TTasksPass : public THandheldModulePass {
public:
    explicit TTasksPass(TSincronizacionPDA& run) : THandheldModulePass(run, smTasks, THandheldDatabaseKind::Tasks) {}

    int ModuleNumber() const override { return 4; }
    const char* QueryName() const override { return "QryTareas"; }
    const TSyncMessages& Messages() const override { return kTaskMessages; }
    void RebuildQuery() override { run_.Data().RebuildTasksQuery(Query(), 0, "", false); }

    std::string ReadCurrent() override {
        record_ = TaskFromProperties(Database().Current);
        return record_.Subject;
    }
    void StartEmpty() override { record_ = {}; }

    void ToHandheld(bool) override {
        TDataSet& query = Query();
        record_.Subject = query.FieldByName("Descripcion")->AsString();
        // Estado 2 is the finished state throughout this class; every other value counts as not
        // finished.
        const bool finished = query.FieldByName("Estado")->AsInteger() == 2;
        // The hour added to midnight is lost again on the way back, because Day keeps only the
        // date: 45000 leaves as 45000.04 and returns as 45000.
        record_.Start = DateToHandheldDate(query.FieldByName(finished ? "FechaIni" : "FechaEspIni")->AsDateTime());
        record_.Due = DateToHandheldDate(query.FieldByName(finished ? "FechaFin" : "FechaEspFin")->AsDateTime());
        record_.Complete = finished ? 1 : 0;
        const int priority = query.FieldByName("Prioridad")->AsInteger();
        // Priorities 0, 1 and 2 become importance 1, 2 and 3. With another value the importance
        // already in the record is kept.
        if (priority >= 0 && priority <= 2) record_.Importance = priority + 1;
        record_.Notes = FirstCharacters(query.FieldByName("Notas")->AsString(), kNotesLimit);
        Database().Current = TaskToProperties(record_);
    }

    void ToDesktop(bool isNew) override {
        TDataSet& query = Query();
        const TDateTime today = DatePart(run_.Now());
        if (isNew) {
            query.FieldByName("FechaIntro")->SetAsDateTime(today);
            query.FieldByName("Tipo")->SetAsInteger(0);
        }
        query.FieldByName("Descripcion")->SetAsString(record_.Subject);
        // Only the days are taken from the handheld; the times of day come from the planned fields
        // through withTimeOf.
        const std::optional<TDateTime> start = Day(record_.Start), due = Day(record_.Due);
        // The day with the time of day a field holds (none when either is null).
        auto withTimeOf = [&](std::optional<TDateTime> day, const char* field) -> std::optional<TDateTime> {
            // A missing day stays missing, so the target field is cleared. Otherwise a task
            // planned at 45000.375 (09:00) and moved to day 45001 becomes 45001.375 and keeps its
            // 09:00.
            if (!day) return std::nullopt;
            TField* source = query.FieldByName(field);
            return *day + (source->IsNull() ? 0 : TimePart(source->AsDateTime()));
        };
        if (record_.Complete == 1) {
            query.FieldByName("Estado")->SetAsInteger(2);
            // A new task gets its planned dates from the handheld, and must get them before the
            // lines below read their times. An existing one keeps the dates it was planned for,
            // and only its actual dates change.
            if (isNew) {
                SetDateOrNull(query.FieldByName("FechaEspIni"), start);
                SetDateOrNull(query.FieldByName("FechaEspFin"), due);
            }
            SetDateOrNull(query.FieldByName("FechaIni"), withTimeOf(start, "FechaEspIni"));
            SetDateOrNull(query.FieldByName("FechaFin"), withTimeOf(due, "FechaEspFin"));
        } else {
            // Only a new or a reopened task goes back to state 0; an existing one in another
            // unfinished state, such as 1, keeps it, since the handheld only tells complete from
            // not complete.
            if (isNew || query.FieldByName("Estado")->AsInteger() == 2) query.FieldByName("Estado")->SetAsInteger(0);
            // The time of the old planned date is read before the field is overwritten, so a
            // change of day keeps the hour.
            SetDateOrNull(query.FieldByName("FechaEspIni"), withTimeOf(start, "FechaEspIni"));
            SetDateOrNull(query.FieldByName("FechaEspFin"), withTimeOf(due, "FechaEspFin"));
            // An unfinished task has no actual dates, so those left from an earlier completion are
            // removed.
            query.FieldByName("FechaIni")->Clear();
            query.FieldByName("FechaFin")->Clear();
        }
        // The reverse of the mapping in ToHandheld, closed at both ends: importance 1 or less
        // gives 0, 2 gives 1 and any other value gives 2.
        query.FieldByName("Prioridad")->SetAsInteger(record_.Importance <= 1 ? 0 : record_.Importance == 2 ? 1 : 2);
        query.FieldByName("Notas")->SetAsString(record_.Notes);
    }

    // As with alarms, a single namesake is taken without looking at dates. Among several only the
    // start day decides, since the time of day sent to the handheld may have been shifted from
    // midnight to 01:00.
    bool FindMatching(bool unlinkedOnly) override {
        const TMatchParam subject = SubjectParam(record_.Subject);
        auto rows = Candidates(SelectMatches(run_, DescriptionMatch("BdTareas", ""), {subject}), unlinkedOnly);
        if (rows.empty()) return false;
        if (rows.size() == 1) return MoveToRecord(Query(), rows.front().Id);
        const TMatchParam day{.Name = "Dia", .Kind = TMatchParam::Date, .DateValue = DatePart(record_.Start)};
        const bool complete = record_.Complete == 1;
        // The start that fits the record's state is tried first, then the other one, because the
        // task may be finished on one side and still open on the other.
        for (const char* field : {complete ? "FechaIni" : "FechaEspIni", complete ? "FechaEspIni" : "FechaIni"}) {
            rows = Candidates(SelectMatches(run_,
                                            DescriptionMatch("BdTareas", std::string("(cast(") + field +
                                                                             " as date) = :Dia) and "),
                                            {subject, day}),
                              unlinkedOnly);
            if (!rows.empty()) return MoveToRecord(Query(), rows.front().Id);
        }
        // Several namesakes but none starting on that day count as no match, rather than one of
        // them being picked by chance.
        return false;
    }

    int Compare(TSyncConflict& conflict) override {
        TDataSet& query = Query();
        conflict.Labels = {FieldLabel(query, "Descripcion"), FieldLabel(query, "Estado"),
                           FieldLabel(query, "Prioridad"),   FieldLabel(query, "FechaIni"),
                           FieldLabel(query, "FechaFin"),    FieldLabel(query, "Notas")};
        try {
            const bool finished = query.FieldByName("Estado")->AsInteger() == 2;
            const int priority = query.FieldByName("Prioridad")->AsInteger();
            // Checked before the value is used as an index into kPriorityNames. The exception is
            // caught a few lines below and goes on as a failure of the desktop side.
            if (priority < 0 || priority > 2) throw std::runtime_error("Prioridad");
            // The start shown is the actual one for a finished task and the planned one otherwise,
            // as in ToHandheld. The end is shown only when finished, so a different planned end of
            // two open tasks does not count as a difference.
            conflict.DesktopValues = {query.FieldByName("Descripcion")->AsString(),
                                      finished ? "Terminée" : "En attente",
                                      kPriorityNames[priority],
                                      DateField(query.FieldByName(finished ? "FechaIni" : "FechaEspIni")),
                                      finished ? DateField(query.FieldByName("FechaFin")) : "",
                                      query.FieldByName("Notas")->AsString()};
            conflict.Title = query.FieldByName("Descripcion")->AsString();
        } catch (const std::exception& error) {
            throw TSyncSideError(true, error.what());
        }
        // From here the same rules are applied to the handheld's record, so that equal tasks give
        // equal texts, row by row.
        const bool complete = record_.Complete == 1;
        conflict.HandheldValues = {record_.Subject,
                                   complete ? "Terminée" : "En attente",
                                   kPriorityNames[record_.Importance <= 1 ? 0 : record_.Importance == 2 ? 1 : 2],
                                   HandheldDateText(record_.Start),
                                   complete ? HandheldDateText(record_.Due) : "",
                                   record_.Notes};
        return CountDifferingRows(conflict.DesktopValues, conflict.HandheldValues);
    }

    // Ids left over from an earlier pass would otherwise have their next task made again.
    void StartFromHandheld() override { finished_.clear(); }
    // Reads the query's current record, so it must be called while the query still stands on the
    // task just changed. It keeps tasks that are finished, of Tipo 1 and not yet marked fCopiada.
    void AfterDesktopChange() override {
        TDataSet& query = Query();
        if (query.FieldByName("Estado")->AsInteger() == 2 && query.FieldByName("Tipo")->AsInteger() == 1 &&
            !query.FieldByName("fCopiada")->AsBoolean())
            finished_.push_back(query.FieldByName("IdRegistro")->AsInteger());
    }
    void FinishFromHandheld() override {
        // CreateNextTask is an optional service; when it is not set, no next task is made.
        if (finished_.empty() || !run_.Services().CreateNextTask) return;
        TDataSet& query = Query();
        // The list is moved out and emptied before the first call, so it is already empty should
        // CreateNextTask throw.
        const std::vector<int> ids = std::move(finished_);
        finished_.clear();
        // The series goes on from the occurrence the task was planned at, not
        // from when it was really done.
        const auto planned = [&query](const char* plannedField, const char* currentField) {
            // A null planned date falls back to the current one, so the series still has a date to
            // go on from.
            TField* field = query.FieldByName(plannedField);
            return (field->IsNull() ? query.FieldByName(currentField) : field)->AsDateTime();
        };
        // Each id is located again because the lambda above reads the current record; an id that
        // the query no longer contains is skipped.
        for (int id : ids)
            if (MoveToRecord(query, id))
                run_.Services().CreateNextTask(id, planned("FechaEspIni", "FechaIniActual"),
                                               planned("FechaEspFin", "FechaFinActual"));
    }

private:
    // A handheld date as a desktop day: far in the future is today; day 0,
    // which is how a null desktop date travels, is null.
    std::optional<TDateTime> Day(TDateTime value) const {
        // Day 900000 lies beyond the year 4300, so a value above it is not taken as a real date.
        if (value > 900000) return DatePart(run_.Now());
        // A null date sent as 0 + 1/24 has day part 0 and so becomes null again here.
        if (DatePart(value) == 0) return std::nullopt;
        return DatePart(value);
    }
    // Goes through Day, so the comparison shows the day that ToDesktop would store, and an empty
    // text where it would store null.
    std::string HandheldDateText(TDateTime value) const {
        const auto day = Day(value);
        return day ? ShortDateText(*day) : "";
    }
    static std::string DateField(TField* field) { return field->IsNull() ? "" : ShortDateText(field->AsDateTime()); }

    TCETaskRecord record_;
    // Ids rather than positions, since the query moves on between the change and
    // FinishFromHandheld.
    std::vector<int> finished_;
};

}  // namespace

// Works on a copy of the statement's lines and sets it back at the end. The whole line found is
// replaced; when there is none, the order is added as the last line. A dataset that is not a
// TModuleQuery is left as it is.
void OrderQueryByKey(TDataSet& query) {
    auto* module = dynamic_cast<TModuleQuery*>(&query);
    if (module == nullptr) return;
    std::vector<std::string> lines = module->SqlLines();
    const int order = UtilVdb::FindOrderByLine(lines);
    if (order >= 0) lines[static_cast<std::size_t>(order)] = "order by IdRegistro";
    else lines.push_back("order by IdRegistro");
    module->SetSqlLines(lines);
}

// The pass classes are local to this file, so the run gets them through these two functions and
// uses them by the base class alone. The pass keeps a reference to the run, which must outlive it.
std::unique_ptr<THandheldModulePass> MakeAlarmsPass(TSincronizacionPDA& run) {
    return std::make_unique<TAlarmsPass>(run);
}
std::unique_ptr<THandheldModulePass> MakeTasksPass(TSincronizacionPDA& run) {
    return std::make_unique<TTasksPass>(run);
}

}  // namespace vesora::Exchange
