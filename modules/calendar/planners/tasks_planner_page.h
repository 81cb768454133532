// The tasks window's planner page: the tasks of the window's query on a
// month, a periodic task also at the later occurrences of its rule, read
// only, following the grid's current task; with the vertical month toolbar
// docked at its right.
//
// A later occurrence under the item pop-up is remembered for the window's
// edit-occurrence and delete-occurrence actions.
#pragma once

#include <QAction>
#include <QMenu>

#include "controls/planner/planner_source.h"
#include "foundation/util_vdb.h"
#include "modules/calendar/planners/form_botonera_planner.h"
#include "modules/calendar/planners/source_filter.h"

namespace vesora::planners {

class TTasksPlannerPage : public QWidget, public TPlannerHost {
    Q_OBJECT
public:
    // Borrows the tasks query, the window's grid menu and its edit action.
    TTasksPlannerPage(QWidget* parent, TDataSet& tasks, QMenu* menuGrid, QAction* editAction,
                      TPlannerServices services);

    planner::TPlannerView* Planificador;
    planner::TPlannerSource Source;
    QWidget* PanelBotoneraPlanner;
    TFormBotoneraPlanner* Botonera;

    planner::TPlannerView& Planner() override { return *Planificador; }
    void ReloadItems() override;
    bool SourceActive() const override { return true; }
    TDataSet* DataSet() override { return &FTasks; }

    // Shows the month of the date, reading the items when asked or when the
    // month changes.
    void ShowPlannerMonths(TDateTime date, bool reload);
    // Reads the items again.
    void RefreshPlannerMonths() { ReloadItems(); }
    // The window's scroll refresh: today's month without tasks; else the
    // month of the current task unless its item is the selected one.
    void FollowRecord(bool reload);

    // The later occurrence under the last item pop-up; none when the item
    // was a task's current occurrence.
    std::optional<std::pair<TDateTime, TDateTime>> PopupOccurrence() const { return FOccurrence; }
    // Whether the last pop-up of the grid menu came from the planner.
    bool PopupFromPlanner() const { return FFromPlanner; }
    void ClearPopupOrigin() { FFromPlanner = false; }

private:
    void FieldsToItem(planner::TPlannerItem& item);

    TDataSet& FTasks;
    QMenu* FMenuGrid;
    QAction* FEditAction;
    TPlannerServices FServices;
    TSourceFilter FFilter;
    std::optional<std::pair<TDateTime, TDateTime>> FOccurrence;
    bool FFromPlanner = false;
};

}  // namespace vesora::planners
