// What the month and the day/week planner toolbars share: the actions both
// have, the planner they drive through its form (TPlannerHost), suspending
// the planner around a change of period, fitting its columns to the width,
// the grid's context menu with the new-alarm and new-task commands, and
// printing after the question.
//
// Suspending detaches the dataset's AfterScroll handler and stops painting;
// resuming puts both back and, when the form's item source is on, reads the
// items of the new period once.
#pragma once

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QToolBar>

#include "controls/planner/planner_view.h"
#include "foundation/forms/base_form.h"
#include "modules/calendar/planners/planner_services.h"
#include "platform/db/dataset.h"

namespace vesora::planners {

// The planner form as its toolbar sees it.
class TPlannerHost {
public:
    virtual ~TPlannerHost() = default;
    virtual planner::TPlannerView& Planner() = 0;
    // Reads the items of the shown period when the item source is on.
    virtual void ReloadItems() = 0;
    virtual bool SourceActive() const = 0;
    virtual TDataSet* DataSet() = 0;
};

class TPlannerToolbar : public tFormBase {
    Q_OBJECT
public:
    explicit TPlannerToolbar(QWidget* owner);

    QToolBar* ToolBar;
    QLabel* LblInfoFecha;
    QAction *AccFecha, *AccPagAnt, *AccHoy, *AccPagSig, *AccAjustarAltura, *AccAjustarAnchura, *AccImprimir;
    QAction *AccNuevoAviso, *AccNuevaTarea;
    QMenu* PopupMenu;

    bool Active() const { return FActive; }
    // The remembered column width (for fit width off).
    int RememberedColumnWidth() const { return FColumnWidth; }

protected:
    // Docks the toolbar on the panel and stores what it drives; nothing
    // without a panel or a host.
    bool AttachTo(QWidget* panel, TPlannerHost* host, const TPlannerServices& services);
    void Suspend();
    void Resume();
    // Executes a toggle into its target: set to the opposite, then triggered.
    static void ExecuteInto(QAction* toggle, bool target);
    void ApplyFitWidth(bool on);
    // The question, then the print job with the planner in landscape.
    void PrintPlanner(const std::string& title, const std::string& jobName);
    // Selects the item of the dataset's current record, or none.
    void ReselectCurrentRecord();
    TDateTime Today() const;
    void Notify() const {
        if (FServices.Notify) FServices.Notify();
    }

    TPlannerHost* FHost = nullptr;
    TPlannerServices FServices;
    bool FShown = false;
    bool FActive = false;
    bool FBusy = false;
    int FColumnWidth = 200;

private:
    int FSuspended = 0;
    TDataSetNotifyEvent FSavedAfterScroll;
};

}  // namespace vesora::planners
