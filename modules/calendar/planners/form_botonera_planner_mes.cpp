// The month planner's toolbar.
#include "modules/calendar/planners/form_botonera_planner_mes.h"

#include "foundation/date_texts.h"
#include "foundation/text_utils.h"
#include "modules/calendar/planners/planner_toolbar_rules.h"

namespace vesora::planners {

// Lets the user choose the month a planner shows and keeps the combo box, the year box and the
// planner on the same month. Every move, whether typed, picked or stepped, ends in GoToDate, which
// sets FYear and FMonth, writes them to the controls and the planner's period, and refreshes the
// view. FBusy stops the controls it writes from starting another move. Attach must come first, as
// it supplies the host and runs FirstShow, which restores the settings and then shows the current
// month.
TFormBotoneraPlannerMesBasico::TFormBotoneraPlannerMesBasico(QWidget* owner) : TPlannerToolbar(owner) {
    setObjectName("FormBotoneraPlannerMesBasico");
    cbMes = new QComboBox(this);
    cbMes->setObjectName("cbMes");
    cbMes->setToolTip("Mes del planificador");
    // Months are added in calendar order, so an item's index is its month minus 1. GoToDate and
    // the handler below rely on this.
    for (int month = 1; month <= 12; ++month)
        cbMes->addItem(
            QString::fromStdString(UtilSistema::CapitalizeFirst(UtilSistema::GetMonthName(month, true))));
    seAnio = new QSpinBox(this);
    seAnio->setObjectName("seAnio");
    seAnio->setToolTip(QString::fromUtf8("Año del planificador"));
    seAnio->setRange(0, 9999);
    // With tracking on, typing 2025 reports 2, 20, 202 and 2025 in turn, and each one moves the
    // planner.
    seAnio->setKeyboardTracking(true);

    ToolBar->addWidget(cbMes);
    ToolBar->addWidget(seAnio);
    for (QAction* action : {AccFecha, AccPagAnt, AccHoy, AccPagSig, AccAjustarAltura, AccAjustarAnchura, AccImprimir})
        ToolBar->addAction(action);
    ToolBar->addWidget(LblInfoFecha);

    PopupMenu->addActions({AccNuevoAviso, AccNuevaTarea});
    PopupMenu->addSeparator();
    PopupMenu->addActions({AccPagAnt, AccPagSig, AccHoy, AccFecha});
    PopupMenu->addSeparator();
    PopupMenu->addActions({AccAjustarAltura, AccAjustarAnchura});
    PopupMenu->addSeparator();
    PopupMenu->addAction(AccImprimir);

    // Stepping from the first of the month avoids days that the target month lacks; from 1
    // December, one step forward gives 1 January of the next year.
    connect(AccPagAnt, &QAction::triggered, this, [this] { GoToDate(UtilSistema::AddMonths(-1, ShownFirstDay())); });
    connect(AccPagSig, &QAction::triggered, this, [this] { GoToDate(UtilSistema::AddMonths(1, ShownFirstDay())); });
    connect(AccHoy, &QAction::triggered, this, [this] { GoToDate(Today()); });
    connect(AccFecha, &QAction::triggered, this, [this] {
        if (!FServices.PickDate) return;
        if (const auto picked = FServices.PickDate(AccFecha->toolTip().toStdString(), ShownFirstDay()))
            GoToDate(*picked);
    });
    connect(AccAjustarAltura, &QAction::triggered, this, [this](bool on) {
        if (FHost == nullptr) return;
        FHost->Planner().Geometry.FitHeight = on;
        FHost->Planner().Relayout();
    });
    connect(AccImprimir, &QAction::triggered, this, [this] {
        PrintPlanner(MonthPrintTitle(FYear, FMonth, ""), "Planificateur mensuel");
    });
    connect(AccNuevoAviso, &QAction::triggered, this, [this] { NewItem(false); });
    connect(AccNuevaTarea, &QAction::triggered, this, [this] { NewItem(true); });
    // A year typed digit by digit moves the planner at each valid year; a
    // year below 1 leaves it where it is.
    auto chosen = [this] {
        if (FBusy || seAnio->value() < 1) return;
        GoToDate(EncodeDate(seAnio->value(), cbMes->currentIndex() + 1, 1));
    };
    // activated comes only from the user's choice, while the year box's valueChanged also fires
    // when GoToDate sets it, which is why the handler checks FBusy.
    connect(cbMes, QOverload<int>::of(&QComboBox::activated), this, chosen);
    connect(seAnio, QOverload<int>::of(&QSpinBox::valueChanged), this, chosen);
}

void TFormBotoneraPlannerMesBasico::Attach(QWidget* panel, TPlannerHost* host, const TPlannerServices& services) {
    if (!AttachTo(panel, host, services)) return;
    show();
    FirstShow();
}

// Runs once. The widths and fit toggles are restored before FActive is set, and GoToDate comes
// last so that the first refresh sees them all in place.
void TFormBotoneraPlannerMesBasico::FirstShow() {
    if (FShown) return;
    FShown = true;
    const TMonthToolbarSettings settings = ReadMonthSettings(Settings, !Remember || Remember());
    FColumnWidth = settings.ColumnWidth;
    FHost->Planner().Geometry.ColumnWidth = FColumnWidth;
    ExecuteInto(AccAjustarAltura, settings.FitHeight);
    ExecuteInto(AccAjustarAnchura, settings.FitWidth);
    FActive = true;
    FHost->Planner().ClearSelection();
    GoToDate(Today());
}

// Shows the month containing the date; the day itself is not kept. Calls made during a move are
// ignored, and FBusy is cleared on an exception too, so that later moves still work.
void TFormBotoneraPlannerMesBasico::GoToDate(TDateTime date) {
    if (FBusy || FHost == nullptr) return;
    FBusy = true;
    try {
        Suspend();
        FYear = UtilSistema::YearOfDate(date);
        FMonth = UtilSistema::MonthOfDate(date);
        // The year is written before the month, so for a moment the two boxes can disagree. FBusy
        // keeps the year's signal from acting on that mix.
        seAnio->setValue(FYear);
        cbMes->setCurrentIndex(FMonth - 1);
        planner::TPlannerPeriod period = FHost->Planner().Period();
        // The period is set only when the month really changes, but the refresh below runs in
        // either case.
        if (period.Year != FYear || period.Month != FMonth) {
            period.Year = FYear;
            period.Month = FMonth;
            FHost->Planner().SetPeriod(period);
        }
        Resume();
        if (FActive) RefreshView();
        LblInfoFecha->setText(QString::fromStdString(MonthLabel(FYear, FMonth, Today())));
    } catch (...) {
        FBusy = false;
        throw;
    }
    FBusy = false;
}

void TFormBotoneraPlannerMesBasico::RefreshView() {
    // The current-month command is disabled while that month is already shown, that is, when the
    // distance in months is 0.
    AccHoy->setEnabled(MonthsFromToday(FYear, FMonth, Today()) != 0);
    ReselectCurrentRecord();
    Notify();
}

void TFormBotoneraPlannerMesBasico::NewItem(bool task) {
    if (FHost == nullptr) return;
    planner::TPlannerView& view = FHost->Planner();
    const auto& callback = task ? FServices.NewTaskAt : FServices.NewAlarmAt;
    if (!callback) return;
    // Tasks and alarms turn the selected days into a start and end by different rules. An empty
    // result leaves the selection as it was.
    const auto span = task ? MonthNewTask(view.Layout(), view.Selection()) : MonthNewAlarm(view.Layout(), view.Selection());
    if (!span) return;
    callback(span->Start, span->End);
    view.ClearSelection();
}

void TFormBotoneraPlannerMesBasico::SaveSettings() {
    if (Settings == nullptr) return;
    // The values go in the order fit width, fit height, column width. The width comes from the
    // view only when a host exists and fit width is off; otherwise FColumnWidth is saved.
    WriteMonthSettings(*Settings, {AccAjustarAnchura->isChecked(), AccAjustarAltura->isChecked(),
                                   AccAjustarAnchura->isChecked() ? FColumnWidth
                                                                  : FHost != nullptr ? FHost->Planner().Geometry.ColumnWidth
                                                                                     : FColumnWidth});
}

}  // namespace vesora::planners
