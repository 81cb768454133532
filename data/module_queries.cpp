// The alarms and tasks queries rebuilt with a condition and an order, and
// the refreshes that follow a change of alarms or tasks.
#include "data/data_module.h"

#include "foundation/cursor_stack.h"
#include "platform/db/dataset.h"
#include "platform/db/field.h"

namespace vesora {

namespace {

// Pushes a cursor for its lifetime.
class TCursorScope {
public:
    explicit TCursorScope(UtilSistema::TCursor cursor) { UtilSistema::PushCursor(cursor); }
    ~TCursorScope() { UtilSistema::PopCursor(); }
    TCursorScope(const TCursorScope&) = delete;
    TCursorScope& operator=(const TCursorScope&) = delete;
};

std::vector<std::string> QueryLines(const char* select, const std::string& where, const char* order) {
    std::vector<std::string> lines{select};
    if (!where.empty()) lines.push_back("where " + where);
    if (order != nullptr) lines.emplace_back(order);
    return lines;
}

}  // namespace

void TFormModuloDatos::RebuildModuleQuery(TDataSet& query, const std::vector<std::string>& lines,
                                          bool controlsOnlyWhenEnabled) {
    auto& sql = dynamic_cast<UtilVdb::TSqlDataSet&>(query);
    TCursorScope cursor(UtilSistema::crSQLWait);
    const bool disable = !controlsOnlyWhenEnabled || !query.ControlsDisabled();
    if (disable) query.DisableControls();
    struct TEnable {
        TDataSet& Query;
        bool Enable;
        ~TEnable() {
            if (Enable) Query.EnableControls();
        }
    } enable{query, disable};

    const bool wasOpen = query.Active();
    std::int32_t current = -1;
    if (wasOpen) {
        if (!query.IsEmpty()) current = query.FieldByName("IdRegistro")->AsInteger();
        query.Close();
    }
    sql.SetSqlLines(lines);
    if (!wasOpen) return;
    query.Open();
    if (current > 0) query.Locate("IdRegistro", Variant(current), {});
}

void TFormModuloDatos::RebuildAlarmsQuery(TDataSet& query, const std::string& where, bool keep) {
    if (keep) CurrentAlarmFilter = where;
    RebuildModuleQuery(query,
                       QueryLines("select * from BdAvisos", where, "order by Fecha, Hora, Prioridad, Descripcion NOCASE"),
                       false);
}

void TFormModuloDatos::RebuildTasksQuery(TDataSet& query, int order, const std::string& where, bool keep) {
    if (keep) {
        CurrentTaskOrder = static_cast<std::uint8_t>(order);
        CurrentTaskFilter = where;
    }
    const char* orders[] = {"order by IdRegistro", "order by FechaIniActual, Descripcion NOCASE",
                            "order by Descripcion NOCASE"};
    const char* line = order >= 0 && order < 3 ? orders[order] : nullptr;
    RebuildModuleQuery(query, QueryLines("select * from BdTareas", where, line), true);
}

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
        if (module.Active() && module.State() == dsBrowse) module.Refresh();
    }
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
        if (query == nullptr || query->IsResultLive()) {
            dataSet->Refresh();
        } else {
            dataSet->Close();
            dataSet->Open();
        }
    }
}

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
    if (&dataSet == DataSet("QryAvisosCal")) ReloadAlarmQuery(Dataset("QryAlarmas"), false);
    if (!AlarmScanRunning) host_.RescheduleAlarms();
}

}  // namespace vesora
