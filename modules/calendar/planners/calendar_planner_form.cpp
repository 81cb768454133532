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
    // Must run before the services are used below: ImageOf is copied into the planner once, while
    // the handlers read FServices each time they fire. The parameter has been moved from, so only
    // the member may be used.
    AddDefaultServices(FServices);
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
    // Both handlers share FFilter, so that Reset can undo what Set did to the same dataset.
    Source.OnSetFilter = [this](TPlannerSource& source) { FFilter.Set(FCalendar, source); };
    Source.OnResetFilter = [this](TPlannerSource&) { FFilter.Reset(FCalendar); };
    Source.OnFieldsToItem = [this](TPlannerSource&, TPlannerItem& item) { FieldsToItem(item); };

    Planificador->OnItemHint = [this](std::size_t index) -> std::string {
        if (!FServices.ItemHint) return {};
        const TPlannerItem& item = Planificador->Items()[index];
        return FServices.ItemHint(item, IsTask(item)) + "{<90>}";
    };
    Planificador->OnPopup = [this](std::optional<std::size_t> index, QPoint global) {
        // A click beside the items has no menu here; TFormBotoneraPlanner::Attach wraps this
        // handler and adds one for that case.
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
        // Kind 1 is governed by the fixed position, other kinds by the fixed size. This only
        // reports the kind of an allowed change; ItemChanged sets it back to 0 when nothing is
        // written.
        const bool allowed = kind == 1 ? !item.FixedPosition : !item.FixedSize;
        if (allowed && FServices.SetChangeKind) FServices.SetChangeKind(kind);
    };
    Planificador->OnItemChanged = [this](std::size_t index, TMs start, TMs end, int) { ItemChanged(index, start, end); };
}

void TCalendarPlannerForm::SetSourceActive(bool on) {
    if (FSourceActive == on) return;
    // The flag goes first, as ReloadItems does nothing while the source is off.
    FSourceActive = on;
    if (on) ReloadItems();
}

void TCalendarPlannerForm::ReloadItems() {
    if (!FSourceActive) return;
    const TPlannerPeriod& period = Planificador->Period();
    // The period has to be set before Read. SetItems is reached only when Read returns, so a read
    // that throws leaves the items shown before in place.
    Source.SetPeriod(period.From(), period.To());
    const TDateTime now = FServices.Now ? FServices.Now() : Now();
    // The whole part of a TDateTime is the day, so floor drops the time and leaves midnight.
    Planificador->Today = ToMs(std::floor(now));
    Planificador->SetItems(Source.Read());
}

void TCalendarPlannerForm::FieldsToItem(TPlannerItem& item) {
    TLookOptions options;
    options.Kind = FKind;
    options.PriorityColour = FServices.PriorityColour;
    options.TimeText = [](TMs moment) { return TimeToStr(FromMs(moment)); };
    // The look comes first because it assigns the fixed flags, and the span rule may then only
    // tighten them. It also sets the shape, by which IsTask later tells tasks from alarms.
    ApplyItemLook(ReadCalendarRow(FCalendar, FServices), item, options);
    ApplySpanRule(item);
}

void TCalendarPlannerForm::NotifyLater() {
    if (!FServices.Notify) return;
    // Runs once control is back in the event loop, so the planner's current event is finished
    // first. With this as context the call is dropped if the form is destroyed meanwhile.
    QTimer::singleShot(0, this, [this] {
        if (FServices.Notify) FServices.Notify();
    });
}

void TCalendarPlannerForm::ItemChanged(std::size_t index, TMs start, TMs end) {
    // A copy, since a reload replaces the planner's items and a reference into them would not
    // outlive it.
    const TPlannerItem item = Planificador->Items()[index];
    bool written = false;
    try {
        written = Source.WriteBack(item, start, end);
    } catch (const Exception& error) {
        Avisos::ShowMessageBox("", error.Message, Avisos::mkError);
    }
    if (!written && FServices.SetChangeKind) FServices.SetChangeKind(0);
    const std::int32_t key = item.Key;
    // Done after a failed write too: the reload then puts the dragged item back where the table
    // has it. It waits for the event loop so that the items are not replaced inside the planner's
    // own event, and carries the key because an index may change with the reload.
    QTimer::singleShot(0, this, [this, key] { SelectPlannerItem(key); });
}

void TCalendarPlannerForm::SelectPlannerItem(std::int32_t key) {
    // Called from a timer, outside the catch in ItemChanged, so an Exception has to end here and
    // not travel into the Qt event loop.
    try {
        ReloadItems();
        Planificador->SelectByKey(key);
    } catch (const Exception&) {
    }
}

}  // namespace vesora::planners
