// The module queries rebuilt with a condition and an order, keeping their
// current record; the calendar's table of tasks and alarms; the refreshes
// that follow a change of alarms or tasks.
#include "data/data_module.h"

#include "foundation/cursor_stack.h"
#include "platform/db/dataset.h"
#include "platform/db/field.h"

namespace vesora {

namespace {

// The order line of an order number; none outside the list.
template <std::size_t N>
const char* OrderLine(const char* const (&orders)[N], int order) {
    // N is taken from the array, so the limit follows the list when an entry is added. With the
    // three task orders, 2 gives the last line, while 3 and -1 give nullptr, and the query then
    // runs unsorted.
    return order >= 0 && order < static_cast<int>(N) ? orders[order] : nullptr;
}

// The condition comes without the word "where", which is added here. Task order 2 with the
// condition "Prioridad = 1" gives three lines: the select, "where Prioridad = 1" and "order by
// Descripcion NOCASE". An empty condition or a null order leaves its line out.
std::vector<std::string> QueryLines(const char* select, const std::string& where, const char* order) {
    std::vector<std::string> lines{select};
    if (!where.empty()) lines.push_back("where " + where);
    if (order != nullptr) lines.emplace_back(order);
    return lines;
}

// The position is the order number kept in CurrentContactOrder, and kContactOrderNames is read
// with the same number. Both lists have seven entries and must change together: 2 sorts by Empresa
// and is shown as "Entreprise".
constexpr const char* kContactOrders[] = {
    "order by pGrupo, Nombre NOCASE",
    "order by Nombre NOCASE",
    "order by Empresa, Nombre NOCASE",
    "order by sNombrePropio, sApellido1, sApellido2 NOCASE",
    "order by sApellido1, sNombrePropio NOCASE",
    "order by sApellido2, sNombrePropio NOCASE",
    "order by sCodigo NOCASE",
};
constexpr const char* kTaskOrders[] = {"order by IdRegistro", "order by FechaIniActual, Descripcion NOCASE",
                                       "order by Descripcion NOCASE"};
constexpr const char* kCardOrders[] = {"order by PGrupo, Descripcion NOCASE", "order by Descripcion NOCASE",
                                       "order by Fecha, PGrupo, Descripcion NOCASE"};
constexpr const char* kContactOrderNames[] = {"Groupe", "Nom complet", "Entreprise", "Prénom",
                                              "Second prénom", "Nom", "Code"};

// The calendar's memory table, written between double quotes after "into".
constexpr const char* kCalendarInto = "into \"\\memory\\BdCalendario\"";

// Kind 1 lists alarms, 2 tasks, and any other number both. The columns differ by kind: alarms
// alone have no PorcHecho, tasks alone no fActivo, so a reader of the calendar table can't count
// on either without knowing the kind.
std::vector<std::string> CalendarLines(int kind) {
    switch (kind) {
        case 1:
            return {"select IdRegistro, Descripcion, Notas, FechaIniActual, FechaFinActual, cast(NULL as smallint) "
                    "Estado, pEvento, fActivo, Prioridad, pContacto, Tipo, MinTime, MaxTime, mRecurrencia, "
                    "mRecurrenciaBk",
                    kCalendarInto, "from BdAvisos", "order by FechaIniActual"};
        case 2:
            return {"select IdRegistro, Descripcion, Notas, FechaIniActual, FechaFinActual, Estado, pEvento, "
                    "PorcHecho, Prioridad, pContacto, Tipo, MinTime, MaxTime, mRecurrencia, mRecurrenciaBk",
                    kCalendarInto, "from BdTareas", "order by FechaIniActual"};
        default:
            // A union pairs columns by position, so both selects list 16 in the same order, with
            // typed NULLs where one table lacks the column. Alarm numbers are negated to keep them
            // apart from task numbers: task 12 stays 12 and alarm 12 becomes -12.
            return {"select IdRegistro, Descripcion, Notas, FechaIniActual, FechaFinActual, Estado, pEvento, cast "
                    "(NULL as Boolean) fActivo, PorcHecho, Prioridad, pContacto, Tipo, MinTime, MaxTime, "
                    "mRecurrencia, mRecurrenciaBk",
                    kCalendarInto,
                    "from BdTareas",
                    "union all",
                    "select -IdRegistro, Descripcion, Notas, FechaIniActual, FechaFinActual, cast(NULL as smallint), "
                    "pEvento, fActivo, cast(NULL as smallint), Prioridad, pContacto, Tipo, MinTime, MaxTime, "
                    "mRecurrencia, mRecurrenciaBk",
                    "from BdAvisos",
                    "order by FechaIniActual"};
    }
}

// Makes an order and a condition the module's current ones for the time of a
// rebuild, and puts the previous ones back when the rebuild fails: a
// condition the engine refused would otherwise fail every later rebuild.
template <typename Rebuild>
void KeepCurrent(bool keep, std::uint8_t* currentOrder, int order, std::string& currentWhere, const std::string& where,
                 const Rebuild& rebuild) {
    // Without keep, the module's current order and condition are left alone, and the rebuild is
    // told not to put the old SQL back on failure.
    if (!keep) {
        rebuild(false);
        return;
    }
    // Modules with one fixed order, alarms and diary, pass no order pointer; only their condition
    // is saved and restored.
    const std::uint8_t previousOrder = currentOrder != nullptr ? *currentOrder : 0;
    const std::string previousWhere = currentWhere;
    if (currentOrder != nullptr) *currentOrder = static_cast<std::uint8_t>(order);
    currentWhere = where;
    try {
        // Passing true makes the rebuild restore the old SQL text too, so after a failure the
        // query and the remembered condition still agree.
        rebuild(true);
    } catch (...) {
        if (currentOrder != nullptr) *currentOrder = previousOrder;
        currentWhere = previousWhere;
        throw;
    }
}

}  // namespace

void TFormModuloDatos::RebuildModuleQuery(TDataSet& query, const std::vector<std::string>& lines,
                                          bool controlsOnlyWhenEnabled, bool restoreOnFailure) {
    // A dataset without SQL lines raises std::bad_cast here, before anything has been changed.
    auto& sql = dynamic_cast<UtilVdb::TSqlDataSet&>(query);
    UtilSistema::TCursorScope cursor(UtilSistema::crSQLWait);
    // Only the tasks query passes true: if its controls are already disabled, they are neither
    // disabled nor enabled here. The others always add their own disable and undo it.
    const bool disable = !controlsOnlyWhenEnabled || !query.ControlsDisabled();
    if (disable) query.DisableControls();
    struct TEnable {
        TDataSet& Query;
        bool Enable;
        // Runs on every way out, including the early return for a closed query and a failed
        // reopening, so each disable is matched by one enable.
        ~TEnable() {
            if (Enable) Query.EnableControls();
        }
    } enable{query, disable};

    const bool wasOpen = query.Active();
    std::int32_t current = -1;
    if (wasOpen) {
        // The record number must be read before Close; an empty result has no record to read, and
        // current stays -1.
        if (!query.IsEmpty()) current = query.FieldByName("IdRegistro")->AsInteger();
        query.Close();
    }
    const std::vector<std::string> previous = sql.SqlLines();
    sql.SetSqlLines(lines);
    // A closed query only receives its new text and stays closed; an error in that text shows when
    // somebody opens it.
    if (!wasOpen) return;
    auto reopen = [&] {
        query.Open();
        // The result of Locate is ignored: a record the new condition excludes is no reason to
        // fail. Only positive numbers are sought, which leaves out the -1 of an empty result.
        if (current > 0) query.Locate("IdRegistro", Variant(current), {});
    };
    try {
        reopen();
    } catch (...) {
        if (restoreOnFailure) {
            // The previous text opened before: the window keeps showing it.
            try {
                // A second failure is swallowed, so that the caller gets the first error, the one
                // about the text it asked for.
                sql.SetSqlLines(previous);
                reopen();
            } catch (...) {
            }
        }
        throw;
    }
}

void TFormModuloDatos::RebuildContactsQuery(TDataSet& query, int order, const std::string& where, bool keep) {
    KeepCurrent(keep, &CurrentContactOrder, order, CurrentContactFilter, where, [&](bool restore) {
        RebuildModuleQuery(query, QueryLines("select * from BdDirecc", where, OrderLine(kContactOrders, order)), false,
                           restore);
    });
}

void TFormModuloDatos::RebuildTasksQuery(TDataSet& query, int order, const std::string& where, bool keep) {
    KeepCurrent(keep, &CurrentTaskOrder, order, CurrentTaskFilter, where, [&](bool restore) {
        RebuildModuleQuery(query, QueryLines("select * from BdTareas", where, OrderLine(kTaskOrders, order)), true,
                           restore);
    });
}

// No order number exists here, so the null pointer tells KeepCurrent to handle the condition
// alone.
void TFormModuloDatos::RebuildAlarmsQuery(TDataSet& query, const std::string& where, bool keep) {
    KeepCurrent(keep, nullptr, 0, CurrentAlarmFilter, where, [&](bool restore) {
        RebuildModuleQuery(
            query, QueryLines("select * from BdAvisos", where, "order by Fecha, Hora, Prioridad, Descripcion NOCASE"),
            false, restore);
    });
}

void TFormModuloDatos::RebuildDiaryQuery(TDataSet& query, const std::string& where, bool keep) {
    KeepCurrent(keep, nullptr, 0, CurrentDiaryFilter, where, [&](bool restore) {
        RebuildModuleQuery(query, QueryLines("select * from BdDiario", where, "order by Fecha, Descripcion NOCASE"),
                           false, restore);
    });
}

void TFormModuloDatos::RebuildCardsQuery(TDataSet& query, int order, const std::string& where, bool keep) {
    KeepCurrent(keep, &CurrentCardOrder, order, CurrentCardFilter, where, [&](bool restore) {
        RebuildModuleQuery(query, QueryLines("select * from BdFichas", where, OrderLine(kCardOrders, order)), false,
                           restore);
    });
}

void TFormModuloDatos::RebuildCalendarQuery(TDataSet& query, int kind) {
    // Unknown kinds become 0 before they are stored, so kind 7 is remembered as 0 and gives tasks
    // and alarms together. The kind is kept per query object, so two calendar queries can differ.
    if (kind != 1 && kind != 2) kind = 0;
    calendarKinds_[&query] = kind;
    RebuildModuleQuery(query, CalendarLines(kind), false, false);
}

// Only module 2, the contacts, has a caption. With order 2 the result is "trié par Entreprise"; a
// number outside the list gives an empty text.
std::string TFormModuloDatos::GetOrderCaption(int module) const {
    if (module != 2) return {};
    const char* name = OrderLine(kContactOrderNames, CurrentContactOrder);
    if (name == nullptr) return {};
    return std::string("trié par") + " " + name;
}

// The inner block ends before the rescheduling, so AlarmUpdateInProgress is already false when the
// host is called. The guard also clears it when a refresh throws.
void TFormModuloDatos::RefreshAlarms() {
    {
        AlarmUpdateInProgress = true;
        struct TClear {
            bool& Flag;
            ~TClear() { Flag = false; }
        } clear{AlarmUpdateInProgress};
        UtilSistema::THourglass busy;
        TDataSet& alarms = Dataset("QryAlarmas");
        if (alarms.Active()) alarms.Refresh();
        TDataSet& module = Dataset("QryAvisos");
        // The alarms window's query is refreshed only while browsing, so a record being edited or
        // inserted there is left alone.
        if (module.Active() && module.State() == dsBrowse) module.Refresh();
    }
    // A running scan is not rescheduled from here; the same test guards the other calls of
    // RescheduleAlarms.
    if (!AlarmScanRunning) host_.RescheduleAlarms();
}

void TFormModuloDatos::RefreshCalendarAlarms() {
    TDataSet& calendar = Dataset("QryAvisosCal");
    if (calendar.Active()) {
        if (calendar.State() == dsBrowse) calendar.Refresh();
        host_.RefreshCalendarWindow();
    }
    UpdateClockHint();
}

void TFormModuloDatos::RefreshCalendarTasks() {
    TDataSet& calendar = Dataset("QryTareasCal");
    if (calendar.Active()) {
        calendar.Refresh();
        host_.RefreshCalendarWindow();
    }
    UpdateClockHint();
}

void TFormModuloDatos::RefreshOpenDatasets() {
    for (TDataSet* dataSet : dataSets_) {
        if (!dataSet->Active()) continue;
        const auto* query = dynamic_cast<const TModuleQuery*>(dataSet);
        // Tables fail the cast and are refreshed like live queries. A query may ask for a live
        // result and not get one, so the actual result is tested; a fixed result is closed and
        // opened to run its SQL again.
        if (query == nullptr || query->IsResultLive()) {
            dataSet->Refresh();
        } else {
            dataSet->Close();
            dataSet->Open();
        }
    }
}

// For QryAvisos nothing is rebuilt: the host refreshes its window if the query is open. Another
// query is rebuilt without a condition. Callers pass recheck as false when they reschedule
// themselves.
void TFormModuloDatos::ReloadAlarmQuery(TDataSet& query, bool recheck) {
    if (&query != DataSet("QryAvisos")) {
        // The active alarms are not the alarms window's query: its current
        // condition stays as it is.
        RebuildAlarmsQuery(query, "", false);
    } else if (query.Active()) {
        host_.RefreshAlarmsWindow();
    }
    if (recheck && !AlarmScanRunning) host_.RescheduleAlarms();
}

void TFormModuloDatos::QryAlarmasAfterPost(TDataSet& dataSet) {
    AlarmUpdateInProgress = true;
    struct TClear {
        bool& Flag;
        ~TClear() { Flag = false; }
    } clear{AlarmUpdateInProgress};
    ReloadAlarmQuery(Dataset("QryAvisos"), false);
    // An alarm posted through the calendar also rebuilds the active alarms; a post from another
    // dataset leaves QryAlarmas as it is.
    if (&dataSet == DataSet("QryAvisosCal")) ReloadAlarmQuery(Dataset("QryAlarmas"), false);
    // Both reloads passed false, so the alarms are rescheduled once, here. Unlike in
    // RefreshAlarms, the update flag is still set during this call.
    if (!AlarmScanRunning) host_.RescheduleAlarms();
}

}  // namespace vesora
