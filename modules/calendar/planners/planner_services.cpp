// The planners' services that the data module and the printer give.
#include "modules/calendar/planners/planner_services.h"

#include <QPageLayout>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrinter>
#include <cstdlib>

#include "data/data_module.h"
#include "platform/db/field.h"
#include "platform/ui/ui_services.h"

namespace vesora::planners {

void AddDataModuleServices(TPlannerServices& services, TFormModuloDatos& module) {
    TFormModuloDatos* data = &module;
    services.ItemHint = [data](const planner::TPlannerItem& item, bool task) {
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
        if (!types.Active()) types.Open();
        const Variant image = types.Lookup("IdRegistro", Variant(eventType), "IndIcono");
        return image.IsClear() ? -1 : image.AsInteger();
    };
    services.SetChangeKind = [data](int kind) { data->PlannerEditKind = std::uint8_t(kind); };
    services.LocateRecord = [data](bool task, int id) {
        TDataSet& query = data->Dataset(task ? "QryTareasCal" : "QryAvisosCal");
        if (query.Active()) query.Locate("IdRegistro", Variant(std::abs(id)), {});
    };
    services.CurrentRecordId = [data](bool task) -> std::optional<int> {
        TDataSet& query = data->Dataset(task ? "QryTareasCal" : "QryAvisosCal");
        if (!query.Active() || query.IsEmpty()) return std::nullopt;
        return query.FieldByName("IdRegistro")->AsInteger();
    };
}

bool PrintOnPrinter(const std::string& jobName, const std::function<void(QPagedPaintDevice&)>& paint) {
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(QString::fromStdString(jobName));
    printer.setPageOrientation(QPageLayout::Landscape);
    QPrintDialog dialog(&printer);
    if (ui::CurrentDialogs().ExecModal(dialog) != QDialog::Accepted) return false;
    paint(printer);
    return true;
}

TPrintJob PrintToPdf(const std::string& path) {
    return [path](const std::string& jobName, const std::function<void(QPagedPaintDevice&)>& paint) {
        QPdfWriter writer(QString::fromStdString(path));
        writer.setTitle(QString::fromStdString(jobName));
        writer.setPageOrientation(QPageLayout::Landscape);
        paint(writer);
        return true;
    };
}

}  // namespace vesora::planners
