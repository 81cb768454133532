// The tasks window's planner page.
#include "modules/calendar/planners/tasks_planner_page.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <cmath>

#include "foundation/date_texts.h"
#include "modules/calendar/planners/calendar_item_look.h"
#include "platform/db/field.h"
#include "platform/os/exceptions.h"

namespace vesora::planners {

using namespace planner;
using recurrence::FromMs;
using recurrence::ToMs;

// Shows the tasks of a borrowed query as items on a month view and hands double clicks and pop-ups
// to the window's own action and menu. The constructor ties the view, the source and the toolbar
// together with callbacks into this page. Items are read along one path, ReloadItems, which gives
// the source the shown period and passes what it reads to the view. ShowPlannerMonths sets the
// period before taking that path, and FollowRecord goes through ShowPlannerMonths before it
// selects the task.
TTasksPlannerPage::TTasksPlannerPage(QWidget* parent, TDataSet& tasks, QMenu* menuGrid, QAction* editAction,
                                     TPlannerServices services)
    : QWidget(parent), FTasks(tasks), FMenuGrid(menuGrid), FEditAction(editAction), FServices(std::move(services)) {
    setObjectName("tsPlanner");
    // Completed before FServices is used below and handed to the toolbar.
    AddDefaultServices(FServices);
    Planificador = new TPlannerView(this);
    Planificador->setObjectName("Planificador");
    PanelBotoneraPlanner = new QWidget(this);
    PanelBotoneraPlanner->setObjectName("PanelBotoneraPlanner");
    auto* panelLayout = new QVBoxLayout(PanelBotoneraPlanner);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(Planificador, 1);
    layout->addWidget(PanelBotoneraPlanner);

    TPlannerPeriod period;
    period.Mode = TPlannerMode::MultiMonth;
    period.Months = 1;
    Planificador->SetPeriod(period);
    // The days across the top, the month a band below them.
    Planificador->Geometry.SideBarOnTop = true;
    Planificador->Geometry.SideBarWidth = 20;
    Planificador->Geometry.HeaderHeight = 52;
    Planificador->Geometry.FitHeight = true;
    if (FServices.ApplyStyle) FServices.ApplyStyle(*Planificador, false);
    // Set after ApplyStyle, so these two colours hold whatever the style chose.
    Planificador->ActiveColour = 0xFFFFFF;
    Planificador->InactiveColour = 0xF2F2F2;
    Planificador->ImageOf = FServices.ImageOf;
    Planificador->HeaderText = [this](int column) {
        const TPlannerPeriod& shown = Planificador->Period();
        // Counts months across years so that a column can pass December: with December 2024 shown,
        // column 1 gives 2024 * 12 + 11 + 1 = 24300, which splits back into month 1 of 2025.
        const int index = shown.Year * 12 + shown.Month - 1 + column;
        return UtilSistema::GetMonthName(index % 12 + 1, true) + "\n" + std::to_string(index / 12);
    };
    Planificador->HeaderBold = [this](int column) {
        const TPlannerPeriod& shown = Planificador->Period();
        return MonthNumber(Planificador->Today) == shown.Year * 12 + shown.Month - 1 + column;
    };

    Source.DataSet = &FTasks;
    Source.ReadOnly = true;
    Source.Fields.Subject = "Descripcion";
    // Both hooks use the same FFilter, so the reset restores the state that this call saved.
    Source.OnSetFilter = [this](TPlannerSource& source) { FFilter.Set(FTasks, source); };
    Source.OnResetFilter = [this](TPlannerSource&) { FFilter.Reset(FTasks); };
    Source.OnFieldsToItem = [this](TPlannerSource&, TPlannerItem& item) { FieldsToItem(item); };

    Planificador->OnItemHint = [this](std::size_t index) -> std::string {
        if (!FServices.ItemHint) return {};
        return FServices.ItemHint(Planificador->Items()[index], true) + "{<90>}";
    };
    Planificador->OnItemDblClick = [this](std::size_t) {
        // Going through the window's action keeps its enabled state in force: while it is
        // disabled, a double click does nothing.
        if (FEditAction != nullptr && FEditAction->isEnabled()) FEditAction->trigger();
    };
    Planificador->OnPopup = [this](std::optional<std::size_t> index, QPoint global) {
        if (!index) return;
        const TPlannerItem& item = Planificador->Items()[*index];
        // Cleared first, so that an occurrence from an earlier pop-up does not remain when this
        // item is a task's current one.
        FOccurrence.reset();
        if (!item.Current) FOccurrence = std::make_pair(FromMs(item.Start), FromMs(item.End));
        // Set before the menu opens, so that handlers run by the menu can already tell where it
        // came from.
        FFromPlanner = true;
        if (FMenuGrid != nullptr) FMenuGrid->popup(global);
    };

    Botonera = new TFormBotoneraPlanner(this);
    Botonera->Attach(PanelBotoneraPlanner, this, [this](TDateTime date) { ShowPlannerMonths(date, true); }, "Tâches",
                     FServices);
}

void TTasksPlannerPage::ReloadItems() {
    const TPlannerPeriod& period = Planificador->Period();
    // The period has to be in the source before Read, since the filter's condition is built from
    // its From and To.
    Source.SetPeriod(period.From(), period.To());
    const TDateTime now = FServices.Now ? FServices.Now() : Now();
    // The floor drops the time of day, so 45000.75 becomes 45000, the midnight that starts today.
    Planificador->Today = ToMs(std::floor(now));
    Planificador->SetItems(Source.Read());
}

void TTasksPlannerPage::ShowPlannerMonths(TDateTime date, bool reload) {
    TPlannerPeriod period = Planificador->Period();
    const int year = UtilSistema::YearOfDate(date), month = UtilSistema::MonthOfDate(date);
    const bool moves = period.Year != year || period.Month != month;
    if (moves) {
        period.Year = year;
        period.Month = month;
        Planificador->SetPeriod(period);
    }
    // A changed month is read even without reload, because the items held belong to the former
    // period.
    if (moves || reload) ReloadItems();
}

void TTasksPlannerPage::FollowRecord(bool reload) {
    if (!FTasks.Active() || FTasks.IsEmpty()) {
        ShowPlannerMonths(FServices.Now ? FServices.Now() : Now(), true);
        return;
    }
    const std::int32_t key = FTasks.FieldByName("IdRegistro")->AsInteger();
    const auto selected = Planificador->Selected();
    // With an item of this task already selected the shown month stays as it is, and reload has no
    // effect.
    if (selected && Planificador->Items()[*selected].Key == key) return;
    ShowPlannerMonths(FTasks.FieldByName("FechaIniActual")->AsDateTime(), reload);
    // Selected last: until the task's month is shown, the view may hold no item with this key.
    Planificador->SelectByKey(key);
}

void TTasksPlannerPage::FieldsToItem(TPlannerItem& item) {
    TCalendarRow row = ReadCalendarRow(FTasks, FServices);
    // An unset Estado would be taken as an alarm's, so a task with a null one gets 0.
    if (!row.Estado) row.Estado = 0;
    TLookOptions options;
    options.PriorityColour = FServices.PriorityColour;
    ApplyItemLook(row, item, options);
    // The page shows; the task editor changes.
    item.FixedPosition = true;
    item.FixedSize = true;
}

}  // namespace vesora::planners
