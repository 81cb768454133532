// What the month planner and the day/week planner of the calendar window
// share: the planner over the calendar query (QryCalendario) with its item
// source, the period filter around each read, the items' look, and the
// planner's events (hint, pop-up menus, double click, selection, and the
// write-back of a drag through the dataset, which the data module's
// after-post rule carries to the alarm or task).
//
// The item source reads only while it is on; the calendar window switches
// it on while the form's page is shown.
#pragma once

#include <QAction>
#include <QMenu>

#include "controls/planner/planner_source.h"
#include "controls/planner/planner_view.h"
#include "foundation/util_vdb.h"
#include "modules/calendar/planners/calendar_item_look.h"
#include "modules/calendar/planners/planner_toolbar.h"
#include "modules/calendar/planners/source_filter.h"

namespace vesora::planners {

class TCalendarPlannerForm : public tFormBase, public TPlannerHost {
    Q_OBJECT
public:
    // Borrows the calendar query, the menus and the actions.
    TCalendarPlannerForm(QWidget* owner, TDataSet& calendar, QMenu* tasksMenu, QMenu* alarmsMenu, QAction* editTask,
                         QAction* editAlarm, TPlannerServices services, TPlannerKind kind);

    planner::TPlannerView* Planificador;
    planner::TPlannerSource Source;
    QWidget* PanelBotoneraPlanner;

    planner::TPlannerView& Planner() override { return *Planificador; }
    void ReloadItems() override;
    bool SourceActive() const override { return FSourceActive; }
    TDataSet* DataSet() override { return &FCalendar; }
    // Switching on reads the items of the shown period.
    void SetSourceActive(bool on);

protected:
    // The shown period's span rule.
    virtual void ApplySpanRule(planner::TPlannerItem& item) = 0;
    // The item selected by the user: the alarm or task queries follow it.
    virtual void ItemSelected(const planner::TPlannerItem& item) = 0;
    void NotifyLater();
    bool IsTask(const planner::TPlannerItem& item) const { return item.Shape == planner::TItemShape::Rectangle; }

    TDataSet& FCalendar;
    TPlannerServices FServices;
    TPlannerKind FKind;

private:
    void FieldsToItem(planner::TPlannerItem& item);
    void ItemChanged(std::size_t index, planner::TMs start, planner::TMs end);
    // Reads the items again and selects the one with the key.
    void SelectPlannerItem(std::int32_t key);

    QMenu* FTasksMenu;
    QMenu* FAlarmsMenu;
    QAction* FEditTask;
    QAction* FEditAlarm;
    bool FSourceActive = false;
    TSourceFilter FFilter;
};

}  // namespace vesora::planners
