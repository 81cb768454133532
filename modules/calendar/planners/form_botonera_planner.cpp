// The tasks window's planner toolbar.
#include "modules/calendar/planners/form_botonera_planner.h"

#include <QVBoxLayout>

#include "foundation/date_texts.h"
#include "modules/calendar/planners/planner_toolbar_rules.h"

namespace vesora::planners {

using namespace planner;

TFormBotoneraPlanner::TFormBotoneraPlanner(QWidget* owner) : TPlannerToolbar(owner) {
    setObjectName("FormBotoneraPlanner");
    ToolBar->setOrientation(Qt::Vertical);
    AccFecha->setToolTip("Seleccionar el mes manualmente");
    AccNuevoItem = new QAction(this);
    AccNuevoItem->setObjectName("AccNuevoItem");
    for (QAction* action : {AccFecha, AccPagAnt, AccHoy, AccPagSig, AccImprimir, AccNuevoItem}) ToolBar->addAction(action);
    PopupMenuPlanner = new QMenu(this);
    PopupMenuPlanner->setObjectName("PopupMenuPlanner");
    PopupMenuPlanner->addAction(AccNuevoItem);
    PopupMenuPlanner->addSeparator();
    PopupMenuPlanner->addActions({AccFecha, AccPagAnt, AccHoy, AccPagSig});
    PopupMenuPlanner->addSeparator();
    PopupMenuPlanner->addAction(AccImprimir);
    // Judged each time the menu opens, since the selection changes between openings. The toolbar
    // button shares this action and so shows the same state from then on.
    connect(PopupMenuPlanner, &QMenu::aboutToShow, this,
            [this] { AccNuevoItem->setEnabled(FHost != nullptr && FHost->Planner().Selection().Valid()); });

    // Reads FNavigate when an action fires, not now: the constructor wires the actions, and Attach
    // supplies the function later. Each connection keeps its own copy of this lambda.
    auto navigate = [this](TDateTime date) {
        if (FHost != nullptr && FNavigate) FNavigate(date);
    };
    connect(AccPagAnt, &QAction::triggered, this, [this, navigate] { navigate(UtilSistema::AddMonths(-1, ShownFirstDay())); });
    connect(AccPagSig, &QAction::triggered, this, [this, navigate] { navigate(UtilSistema::AddMonths(1, ShownFirstDay())); });
    connect(AccHoy, &QAction::triggered, this, [this, navigate] { navigate(Today()); });
    connect(AccFecha, &QAction::triggered, this, [this, navigate] {
        if (FHost == nullptr || !FNavigate || !FServices.PickDate) return;
        // No date picked means the planner stays on its month.
        if (const auto picked = FServices.PickDate("Sélectionnez le mois du planificateur", ShownFirstDay()))
            navigate(*picked);
    });
    connect(AccImprimir, &QAction::triggered, this, [this] {
        if (FHost == nullptr) return;
        // Read at the moment of printing, so the title names the month then shown.
        const TPlannerPeriod& period = FHost->Planner().Period();
        PrintPlanner(MonthPrintTitle(period.Year, period.Month, FModuleName), "Planificateur mensuel");
    });
    connect(AccNuevoItem, &QAction::triggered, this, [this] { NewItem(); });
}

void TFormBotoneraPlanner::Attach(QWidget* panel, TPlannerHost* host, TNavigate navigate, const std::string& moduleName,
                                  const TPlannerServices& services) {
    // A refused attachment must leave before the view's pop-up handler is replaced and the toolbar
    // shown.
    if (!AttachTo(panel, host, services)) return;
    FNavigate = std::move(navigate);
    FModuleName = moduleName;
    AccNuevoItem->setText(QString::fromStdString(services.NewTaskCaption));
    AccNuevoItem->setToolTip(QString::fromStdString(services.NewTaskHint));
    // The grid's pop-up is this toolbar's own.
    TPlannerView& view = host->Planner();
    // The handler already there is copied into previous before the assignment replaces it. A click
    // on an item still goes to it, which for TCalendarPlannerForm opens the task or alarm menu; a
    // click elsewhere opens this toolbar's menu.
    view.OnPopup = [this, previous = view.OnPopup](std::optional<std::size_t> item, QPoint global) {
        if (item) {
            if (previous) previous(item, global);
            return;
        }
        PopupMenuPlanner->popup(global);
    };
    show();
    FShown = FActive = true;
}

// Needs a host. The first of the month is a sound base for stepping, as every month has a day 1:
// from 1 March one step back is 1 February, whereas a 31st has no match in a shorter month.
TDateTime TFormBotoneraPlanner::ShownFirstDay() const {
    const TPlannerPeriod& period = FHost->Planner().Period();
    return EncodeDate(period.Year, period.Month, 1);
}

void TFormBotoneraPlanner::NewItem() {
    if (FHost == nullptr || !FServices.NewTaskAt) return;
    TPlannerView& view = FHost->Planner();
    // Turns the selected cells into a start and an end. With no span nothing is created and the
    // selection stays as it was.
    const auto span = MultiMonthNewItem(view.Layout(), view.Selection());
    if (!span) return;
    FServices.NewTaskAt(span->Start, span->End);
    // Comes after NewTaskAt has returned, so the selection stays in place while the service runs.
    view.ClearSelection();
}

}  // namespace vesora::planners
