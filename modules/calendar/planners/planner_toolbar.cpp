// What the planner toolbars share: attaching, suspending, fitting, printing.
#include "modules/calendar/planners/planner_toolbar.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPagedPaintDevice>
#include <cmath>

#include "foundation/forms/form_appearance.h"
#include "foundation/message_boxes.h"
#include "foundation/options/comun.h"
#include "modules/calendar/planners/planner_toolbar_rules.h"
#include "platform/db/field.h"

namespace vesora::planners {

namespace {

// Builds the actions common to the planner toolbars and drives a planner through its host.
// AttachTo must come first: it stores the host and the services, and without a host the methods
// that drive the planner return at once. A change of period is meant to run between Suspend and
// Resume, which share a counter and the dataset's detached scroll handler. Fitting, printing and
// reselecting work on the view that the host returns at each call.
QAction* MakeAction(QObject* owner, const char* name, const char* caption, const char* hint, bool toggle = false) {
    auto* action = new QAction(QString::fromUtf8(caption), owner);
    action->setObjectName(name);
    action->setToolTip(QString::fromUtf8(hint));
    action->setStatusTip(QString::fromUtf8(hint));
    action->setCheckable(toggle);
    return action;
}

}  // namespace

TPlannerToolbar::TPlannerToolbar(QWidget* owner) : tFormBase(owner) {
    setWindowFlags(Qt::Widget);
    ToolBar = new QToolBar(this);
    ToolBar->setObjectName("ToolBar");
    ToolBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    LblInfoFecha = new QLabel(this);
    LblInfoFecha->setObjectName("LblInfoFecha");
    AccFecha = MakeAction(this, "AccFecha", "Seleccionar mes", "Seleccionar el mes del planificador");
    AccPagAnt = MakeAction(this, "AccPagAnt", "Mes anterior", "Presentar el mes anterior");
    AccHoy = MakeAction(this, "AccHoy", "Mes actual", "Presentar el mes actual");
    AccPagSig = MakeAction(this, "AccPagSig", "Mes siguiente", "Presentar el mes siguiente");
    AccImprimir = MakeAction(this, "AccImprimir", "Imprimir", "Imprimir el planificador");
    AccAjustarAnchura = MakeAction(this, "AccAjustarAnchura", "Anchura ajustada",
                                   "Ajustar el planificador a la anchura de la ventana", true);
    AccAjustarAltura = MakeAction(this, "AccAjustarAltura", "Altura ajustada",
                                  "Ajustar el planificador a la altura de la ventana", true);
    // Both texts stay empty until AttachTo fills them from the services.
    AccNuevoAviso = MakeAction(this, "AccNuevoAviso", "", "");
    AccNuevaTarea = MakeAction(this, "AccNuevaTarea", "", "");
    PopupMenu = new QMenu(this);
    PopupMenu->setObjectName("PopupMenu");

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(ToolBar, 1);

    // Bound to triggered, which setChecked does not emit: changing the check mark alone leaves the
    // columns as they are. ExecuteInto relies on this.
    connect(AccAjustarAnchura, &QAction::triggered, this, [this](bool on) { ApplyFitWidth(on); });
    // The two commands are judged anew at each opening, since the selection may have changed. A
    // missing enabled function counts as enabled, but without a valid selection both stay
    // disabled.
    connect(PopupMenu, &QMenu::aboutToShow, this, [this] {
        const bool selected = FHost != nullptr && FHost->Planner().Selection().Valid();
        AccNuevoAviso->setEnabled(selected && (!FServices.NewAlarmEnabled || FServices.NewAlarmEnabled()));
        AccNuevaTarea->setEnabled(selected && (!FServices.NewTaskEnabled || FServices.NewTaskEnabled()));
    });
}

bool TPlannerToolbar::AttachTo(QWidget* panel, TPlannerHost* host, const TPlannerServices& services) {
    if (panel == nullptr || host == nullptr) return false;
    // Translated now, so that what attaching sets stays.
    FinishCreation();
    FActive = false;
    FHost = host;
    FServices = services;
    // The defaults go into the toolbar's own copy; the caller's record is left untouched.
    AddDefaultServices(FServices);
    setParent(panel);
    // Changing the parent resets the window flags, so they are set again to keep the toolbar a
    // child widget of the panel.
    setWindowFlags(Qt::Widget);
    if (panel->layout() != nullptr) panel->layout()->addWidget(this);
    AccNuevoAviso->setText(QString::fromStdString(services.NewAlarmCaption));
    AccNuevoAviso->setToolTip(QString::fromStdString(services.NewAlarmHint));
    AccNuevaTarea->setText(QString::fromStdString(services.NewTaskCaption));
    AccNuevaTarea->setToolTip(QString::fromStdString(services.NewTaskHint));
    planner::TPlannerView& view = host->Planner();
    // The view's earlier handler is kept inside the new one and still receives clicks on an item.
    // A click on the bare grid opens this toolbar's menu instead. The handler holds this toolbar,
    // so it must not be called after the toolbar is gone.
    view.OnPopup = [this, previous = view.OnPopup](std::optional<std::size_t> item, QPoint global) {
        if (item) {
            if (previous) previous(item, global);
            return;
        }
        PopupMenu->popup(global);
    };
    return true;
}

// Calls may nest: only the outermost one detaches the handler and stops painting, the inner ones
// just raise the counter.
void TPlannerToolbar::Suspend() {
    if (FHost == nullptr || FSuspended++ > 0) return;
    if (TDataSet* data = FHost->DataSet()) {
        // A dataset found without a handler does not wipe out one saved earlier; Resume puts the
        // saved one back.
        if (!FSavedAfterScroll || data->AfterScroll) FSavedAfterScroll = data->AfterScroll;
        data->AfterScroll = nullptr;
    }
    FHost->Planner().setUpdatesEnabled(false);
}

// Only the call that brings the counter to 0 does the work: after two Suspends, the first Resume
// goes from 2 to 1 and stops. The scroll handler returns last, so that record moves during the
// reload do not set it off.
void TPlannerToolbar::Resume() {
    if (FHost == nullptr || FSuspended == 0 || --FSuspended > 0) return;
    FHost->Planner().setUpdatesEnabled(true);
    if (FHost->SourceActive()) FHost->ReloadItems();
    FHost->Planner().Relayout();
    if (TDataSet* data = FHost->DataSet()) data->AfterScroll = FSavedAfterScroll;
}

// Triggering flips the check mark and runs the handler. For target true the toggle is first
// unchecked, then trigger makes it checked and emits true, so the handler runs even if the toggle
// already stood at its target.
void TPlannerToolbar::ExecuteInto(QAction* toggle, bool target) {
    toggle->setChecked(!target);
    toggle->trigger();
}

void TPlannerToolbar::ApplyFitWidth(bool on) {
    if (FHost == nullptr) return;
    planner::TPlannerView& view = FHost->Planner();
    if (on) {
        // Width 0 stands for fitted columns, so only a positive width is remembered. With 150 set,
        // fitting stores 150 and writes 0; fitting again keeps 150, and switching it off restores
        // it.
        if (view.Geometry.ColumnWidth > 0) FColumnWidth = view.Geometry.ColumnWidth;
        view.Geometry.ColumnWidth = 0;
    } else {
        view.Geometry.ColumnWidth = FColumnWidth;
    }
    view.Relayout();
}

void TPlannerToolbar::PrintPlanner(const std::string& title, const std::string& jobName) {
    if (FHost == nullptr) return;
    const bool yes = FServices.Boxes != nullptr
                         ? FServices.Boxes->AskQuestion("", kPrintQuestion, true, Avisos::mkConfirmation,
                                                        Avisos::bsYesNo)
                         : Avisos::AskQuestion("", kPrintQuestion, true, Avisos::mkConfirmation, Avisos::bsYesNo);
    if (!yes) return;
    planner::TPlannerPrint print;
    print.HeaderLines = PrintHeaderLines(title, FServices.HeaderText);
    print.FooterLines = PrintFooterLines(FServices.FooterText, FServices.Now ? FServices.Now() : Now());
    QFont font;
    UtilSistema::ApplyFontRecord(Comun::Options().edFontImp, font);
    print.LinesFont = font;
    const planner::TPlannerView& view = FHost->Planner();
    // The job must call the paint routine before it returns, because that routine refers to local
    // variables here. Its result is not used: a declined dialog simply ends the printing.
    const TPrintJob job = FServices.Print ? FServices.Print : TPrintJob(PrintOnPrinter);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        job(jobName, [&](QPagedPaintDevice& device) {
            device.setPageOrientation(QPageLayout::Landscape);
            view.Print(device, print);
        });
    } catch (...) {
        QApplication::restoreOverrideCursor();
        throw;
    }
    QApplication::restoreOverrideCursor();
}

void TPlannerToolbar::ReselectCurrentRecord() {
    if (FHost == nullptr) return;
    TDataSet* data = FHost->DataSet();
    planner::TPlannerView& view = FHost->Planner();
    // Outside browse state, such as during an edit or insert, the selection is left as it stands.
    // It is cleared only when a readable current record has no item in the view.
    if (data == nullptr || !data->Active() || data->State() != dsBrowse || data->IsEmpty()) return;
    if (!view.SelectByKey(data->FieldByName("IdRegistro")->AsInteger())) view.SelectItem(std::nullopt);
}

TDateTime TPlannerToolbar::Today() const {
    const TDateTime now = FServices.Now ? FServices.Now() : vesora::Now();
    // Drops the time of day: 46000.75 becomes 46000, so comparisons work on whole days.
    return std::floor(now);
}

}  // namespace vesora::planners
