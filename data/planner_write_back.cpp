// A planner item moved or resized in the calendar written back to the alarm
// or task it shows. The calendar's rows are copies in a memory table; the
// rows of a calendar query built here say what they are by the query's
// kind (1 alarms, 2 tasks) and, in kind 0, by the sign of their id (alarms
// negated); the today table's rows by their Registro (0 alarm, 1 task).
// The planner is told to keep its items as they are only once the alarm or
// task took the change, so that a refused change is reloaded from the tables.
#include <cmath>
#include <cstdlib>

#include "data/data_module.h"
#include "data/kept_state.h"
#include "platform/db/dataset.h"
#include "platform/db/field.h"

namespace vesora {

namespace {

// Which table a moved or resized row of the calendar query belongs to.
enum class TCalendarRowKind { None, Alarm, Task };

constexpr const char* kWriteBackFailed = "Erreur en enregistrant une modification du calendrier : ";

TDateTime DatePart(TDateTime value) {
    return std::floor(value);
}
TDateTime TimePart(TDateTime value) {
    return value - std::floor(value);
}

}  // namespace

void TFormModuloDatos::QryCalendarioAfterPost(TDataSet& dataSet) {
    struct TResetEditKind {
        std::uint8_t& Kind;
        ~TResetEditKind() { Kind = 0; }
    } reset{PlannerEditKind};

    const std::int32_t id = dataSet.FieldByName("IdRegistro")->AsInteger();
    const std::int32_t key = std::abs(id);
    TCalendarRowKind item = TCalendarRowKind::None;
    if (const auto kind = calendarKinds_.find(&dataSet); kind != calendarKinds_.end()) {
        if (kind->second == 1)
            item = TCalendarRowKind::Alarm;
        else if (kind->second == 2)
            item = TCalendarRowKind::Task;
        else
            item = id < 0 ? TCalendarRowKind::Alarm : TCalendarRowKind::Task;
    } else if (const TField* registro = dataSet.FindField("Registro")) {
        if (!registro->IsNull() && registro->AsInteger() == 0)
            item = TCalendarRowKind::Alarm;
        else if (!registro->IsNull() && registro->AsInteger() == 1)
            item = TCalendarRowKind::Task;
    } else {
        item = dataSet.FieldByName("Estado")->IsNull() ? TCalendarRowKind::Alarm : TCalendarRowKind::Task;
    }
    const TDateTime rowStart = dataSet.FieldByName("FechaIniActual")->AsDateTime();
    const TDateTime rowEnd = dataSet.FieldByName("FechaFinActual")->AsDateTime();

    if (item == TCalendarRowKind::Alarm) {
        TDataSet& alarms = Dataset("QryAvisosCal");
        try {
            if (!alarms.Locate("IdRegistro", Variant(key), {})) return;
            alarms.Edit();
            TField& start = *alarms.FieldByName("FechaIniActual");
            TField& end = *alarms.FieldByName("FechaFinActual");
            if (PlannerEditKind == 2) {
                const TDateTime duration = rowEnd - start.AsDateTime();
                if (duration > 0) {
                    end.SetAsDateTime(start.AsDateTime() + duration);
                    alarms.FieldByName("Fecha")->SetAsDateTime(DatePart(start.AsDateTime()));
                    alarms.FieldByName("Hora")->SetAsDateTime(TimePart(start.AsDateTime()));
                }
            } else {
                const TDateTime duration = end.AsDateTime() - start.AsDateTime();
                start.SetAsDateTime(rowStart);
                end.SetAsDateTime(rowStart + duration);
                alarms.FieldByName("Fecha")->SetAsDateTime(DatePart(rowStart));
                alarms.FieldByName("Hora")->SetAsDateTime(TimePart(rowStart));
            }
            const bool wasActive = alarms.FieldByName("fActivo")->AsBoolean();
            alarms.Post();
            host_.KeepPlannerItemsOnNextRefresh();
            if (alarms.FieldByName("Tipo")->AsInteger() == 0 && wasActive &&
                !alarms.FieldByName("fActivo")->AsBoolean())
                host_.AlarmDeactivated(1);
            if (rowStart < host_.CurrentTime()) {
                RefreshCalendarAlarms();
                dataSet.Locate("IdRegistro", Variant(id), {});
            }
            StampNetworkAlarmChange();
        } catch (const std::exception& error) {
            CancelEditQuietly(alarms);
            host_.WriteErrorLog(kWriteBackFailed + std::string(error.what()));
        }
    } else if (item == TCalendarRowKind::Task) {
        TDataSet& tasks = Dataset("QryTareasCal");
        try {
            if (!tasks.Locate("IdRegistro", Variant(key), {})) return;
            tasks.Edit();
            tasks.FieldByName("FechaEspIni")->SetAsDateTime(rowStart);
            tasks.FieldByName("FechaEspFin")->SetAsDateTime(rowEnd);
            tasks.Post();
            if (Dataset("QryTareas").Active()) host_.RefreshTasksWindow();
            host_.KeepPlannerItemsOnNextRefresh();
            RefreshCalendarTasks();
        } catch (const std::exception& error) {
            CancelEditQuietly(tasks);
            host_.WriteErrorLog(kWriteBackFailed + std::string(error.what()));
        }
    }
}

}  // namespace vesora
