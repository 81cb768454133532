// The calendar planners' shared form.
#include "modules/calendar/planners/calendar_planner_form.h"

#include <QApplication>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>
#include <cstdlib>

#include "foundation/message_boxes.h"
#include "platform/db/field.h"
#include "platform/os/exceptions.h"
#include "platform/os/formatting.h"

namespace vesora::planners {

using namespace planner;
using recurrence::FromMs;
using recurrence::ToMs;

TCalendarPlannerForm::TCalendarPlannerForm(QWidget* owner, TDataSet& calendar, QMenu* tasksMenu, QMenu* alarmsMenu,
                                           QAction* editTask, QAction* editAlarm, TPlannerServices services,
                                           TPlannerKind kind)
    : tFormBase(owner),
      FCalendar(calendar),
      FServices(std::move(services)),
      FKind(kind),
      FTasksMenu(tasksMenu),
      FAlarmsMenu(alarmsMenu),
      FEditTask(editTask),
      FEditAlarm(editAlarm) {
    setWindowFlags(Qt::Widget);
    PanelBotoneraPlanner = new QWidget(this);
    PanelBotoneraPlanner->setObjectName("PanelBotoneraPlanner");
    auto* panelLayout = new QVBoxLayout(PanelBotoneraPlanner);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    Planificador = new TPlannerView(this);
    Planificador->setObjectName("Planificador");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(PanelBotoneraPlanner);
    layout->addWidget(Planificador, 1);

    Planificador->ImageOf = FServices.ImageOf;
    Source.DataSet = &FCalendar;
    Source.OnSetFilter = [this](TPlannerSource&) { SetFilter(); };
    Source.OnResetFilter = [this](TPlannerSource&) { ResetFilter(); };
    Source.OnFieldsToItem = [this](TPlannerSource&, TPlannerItem& item) { FieldsToItem(item); };

    Planificador->OnItemHint = [this](std::size_t index) -> std::string {
        if (!FServices.ItemHint) return {};
        const TPlannerItem& item = Planificador->Items()[index];
        return FServices.ItemHint(item, IsTask(item)) + "{<90>}";
    };
    Planificador->OnPopup = [this](std::optional<std::size_t> index, QPoint global) {
        if (!index) return;
        QMenu* menu = IsTask(Planificador->Items()[*index]) ? FTasksMenu : FAlarmsMenu;
        if (menu != nullptr) menu->popup(global);
    };
    Planificador->OnItemDblClick = [this](std::size_t index) {
        QAction* action = IsTask(Planificador->Items()[index]) ? FEditTask : FEditAlarm;
        if (action != nullptr) action->trigger();
    };
    Planificador->OnItemSelect = [this](std::size_t index) { ItemSelected(Planificador->Items()[index]); };
    Planificador->OnLeftClick = [this] {
        if (FServices.Notify) FServices.Notify();
    };
    Planificador->OnItemChanging = [this](std::size_t index, int kind) {
        const TPlannerItem& item = Planificador->Items()[index];
        const bool allowed = kind == 1 ? !item.FixedPosition : !item.FixedSize;
        if (allowed && FServices.SetChangeKind) FServices.SetChangeKind(kind);
    };
    Planificador->OnItemChanged = [this](std::size_t index, TMs start, TMs end, int) { ItemChanged(index, start, end); };
}

void TCalendarPlannerForm::SetSourceActive(bool on) {
    if (FSourceActive == on) return;
    FSourceActive = on;
    if (on) ReloadItems();
}

void TCalendarPlannerForm::ReloadItems() {
    if (!FSourceActive) return;
    const TPlannerPeriod& period = Planificador->Period();
    Source.SetPeriod(period.From(), period.To());
    const TDateTime now = FServices.Now ? FServices.Now() : Now();
    Planificador->Today = ToMs(std::floor(now));
    Planificador->SetItems(Source.Read());
}

void TCalendarPlannerForm::SetFilter() {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    UtilVdb::SaveDataSetState(FCalendar, FSavedState);
    FCalendar.AfterScroll = nullptr;
    FCalendar.DisableControls();
    const std::string period = PeriodFilter(Source.Fields, FromMs(Source.From()), FromMs(Source.To()));
    FCalendar.SetFilter(CombinedFilter(FCalendar.Filter(), period));
    if (!FCalendar.Filtered()) FCalendar.SetFiltered(true);
}

void TCalendarPlannerForm::ResetFilter() {
    try {
        UtilVdb::RestoreDataSetState(FCalendar, FSavedState);
    } catch (...) {
        QApplication::restoreOverrideCursor();
        throw;
    }
    QApplication::restoreOverrideCursor();
}

void TCalendarPlannerForm::FieldsToItem(TPlannerItem& item) {
    TCalendarRow row;
    const TField& state = *FCalendar.FieldByName("Estado");
    if (!state.IsNull()) row.Estado = state.AsInteger();
    row.Tipo = FCalendar.FieldByName("Tipo")->AsInteger();
    const TField& active = *FCalendar.FieldByName("fActivo");
    row.Activo = active.IsNull() || active.AsBoolean();
    row.PorcHecho = FCalendar.FieldByName("PorcHecho")->AsInteger();
    row.Prioridad = FCalendar.FieldByName("Prioridad")->AsInteger();
    row.Descripcion = FCalendar.FieldByName("Descripcion")->AsString();
    const TField& event = *FCalendar.FieldByName("pEvento");
    if (!event.IsNull()) row.Image = FServices.EventImage ? FServices.EventImage(event.AsInteger()) : -1;
    row.FechaIniActual = ToMs(FCalendar.FieldByName("FechaIniActual")->AsDateTime());
    row.FechaFinActual = ToMs(FCalendar.FieldByName("FechaFinActual")->AsDateTime());
    TLookOptions options;
    options.Kind = FKind;
    options.PriorityColour = FServices.PriorityColour;
    options.TimeText = [](TMs moment) { return TimeToStr(FromMs(moment)); };
    ApplyItemLook(row, item, options);
    ApplySpanRule(item);
}

void TCalendarPlannerForm::NotifyLater() {
    if (!FServices.Notify) return;
    QTimer::singleShot(0, this, [this] {
        if (FServices.Notify) FServices.Notify();
    });
}

void TCalendarPlannerForm::ItemChanged(std::size_t index, TMs start, TMs end) {
    const TPlannerItem item = Planificador->Items()[index];
    bool written = false;
    try {
        written = Source.WriteBack(item, start, end);
    } catch (const Exception& error) {
        Avisos::ShowMessageBox("", error.Message, Avisos::mkError);
    }
    if (!written && FServices.SetChangeKind) FServices.SetChangeKind(0);
    const std::int32_t key = item.Key;
    QTimer::singleShot(0, this, [this, key] { SelectPlannerItem(key); });
}

void TCalendarPlannerForm::SelectPlannerItem(std::int32_t key) {
    try {
        ReloadItems();
        Planificador->SelectByKey(key);
    } catch (const Exception&) {
    }
}

}  // namespace vesora::planners
