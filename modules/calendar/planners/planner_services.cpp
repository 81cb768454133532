// The planners' services that the data module and the printer give.
#include "modules/calendar/planners/planner_services.h"

#include <QPageLayout>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrinter>
#include <cstdlib>

#include "controls/fm_calendario.h"
#include "data/data_module.h"
#include "platform/db/field.h"
#include "platform/ui/clock.h"
#include "platform/ui/ui_services.h"

namespace vesora::planners {

// Fills a service record with functions that reach the data module, the clock, the dialogs and the
// printing devices, so the planners need not know them directly. The data module functions keep a
// plain pointer to the module, which must therefore outlive every copy of the record. The clock
// and the date picker are fallbacks, added where the owner left them empty. The two print routines
// share one shape: they prepare a landscape device and hand it to the paint routine given by the
// caller.
void AddDataModuleServices(TPlannerServices& services, TFormModuloDatos& module) {
    TFormModuloDatos* data = &module;
    services.ItemHint = [data](const planner::TPlannerItem& item, bool task) {
        // The module takes its own item type, so the planner's item is copied into a local record,
        // with its milliseconds turned into dates. The shape carries the kind: rectangle for a
        // task, hexagon for an alarm. The record lives only until this call returns.
        vesora::TPlannerItem record;
        record.DatabaseKey = item.Key;
        record.Shape = task ? TPlannerItemShape::Rectangle : TPlannerItemShape::Hexagon;
        record.ItemStart = recurrence::FromMs(item.Start);
        record.ItemEnd = recurrence::FromMs(item.End);
        record.Caption = item.Caption;
        record.Text = item.Notes;
        return data->GetPlannerItemHint(&record);
    };
    services.EventImage = [data](int eventType) {
        TDataSet& types = data->Dataset("TblEventosImg");
        // Opened at the first request and left open, so later images need no new opening.
        if (!types.Active()) types.Open();
        const Variant image = types.Lookup("IdRegistro", Variant(eventType), "IndIcono");
        return image.IsClear() ? -1 : image.AsInteger();
    };
    services.SetChangeKind = [data](int kind) { data->PlannerEditKind = std::uint8_t(kind); };
    services.LocateRecord = [data](bool task, int id) {
        // The flag chooses the query and the sign of the id is dropped. A closed query is left
        // closed, and the request then has no effect.
        TDataSet& query = data->Dataset(task ? "QryTareasCal" : "QryAvisosCal");
        if (query.Active()) query.Locate("IdRegistro", Variant(std::abs(id)), {});
    };
    services.CurrentRecordId = [data](bool task) -> std::optional<int> {
        TDataSet& query = data->Dataset(task ? "QryTareasCal" : "QryAvisosCal");
        if (!query.Active() || query.IsEmpty()) return std::nullopt;
        return query.FieldByName("IdRegistro")->AsInteger();
    };
}

// Adds the day number and the fraction of the day: 18:00 contributes 0.75 to the date.
TDateTime ClockNow() {
    const ui::LocalDateTime now = ui::CurrentClock().Now();
    return EncodeDate(now.Year, now.Month, now.Day) + EncodeTime(now.Hour, now.Minute, now.Second, now.Millisecond);
}

// The result is built from year, month and day alone, so a time of day in the given date does not
// come back.
std::optional<TDateTime> PickDateWithCalendar(const std::string& caption, TDateTime date) {
    TFmCalendario picker;
    picker.FinishCreation();
    picker.setWindowTitle(QString::fromStdString(caption));
    int y, m, d;
    DecodeDate(date, y, m, d);
    picker.SetDate(ui::Date{std::chrono::year(y), std::chrono::month(unsigned(m)), std::chrono::day(unsigned(d))});
    if (ui::CurrentDialogs().ExecModal(picker) != QDialog::Accepted) return std::nullopt;
    const ui::Date chosen = picker.GetDate();
    return EncodeDate(int(chosen.year()), int(unsigned(chosen.month())), int(unsigned(chosen.day())));
}

// Functions already set are kept, so a second call changes nothing.
void AddDefaultServices(TPlannerServices& services) {
    if (!services.Now) services.Now = ClockNow;
    if (!services.PickDate) services.PickDate = PickDateWithCalendar;
}

bool PrintOnPrinter(const std::string& jobName, const std::function<void(QPagedPaintDevice&)>& paint) {
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(QString::fromStdString(jobName));
    // Set before the dialog, so that it opens on landscape; painting starts only once the user has
    // accepted.
    printer.setPageOrientation(QPageLayout::Landscape);
    QPrintDialog dialog(&printer);
    if (ui::CurrentDialogs().ExecModal(dialog) != QDialog::Accepted) return false;
    paint(printer);
    return true;
}

TPrintJob PrintToPdf(const std::string& path) {
    // The path is copied into the job, which can be kept and run after the argument is gone. No
    // dialog is shown, so there is no refusal to report.
    return [path](const std::string& jobName, const std::function<void(QPagedPaintDevice&)>& paint) {
        QPdfWriter writer(QString::fromStdString(path));
        writer.setTitle(QString::fromStdString(jobName));
        writer.setPageOrientation(QPageLayout::Landscape);
        paint(writer);
        return true;
    };
}

}  // namespace vesora::planners
