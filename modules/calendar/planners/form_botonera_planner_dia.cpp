// The day and week planners' toolbar.
#include "modules/calendar/planners/form_botonera_planner_dia.h"

#include <cmath>

#include "foundation/date_formats.h"
#include "foundation/date_texts.h"
#include "foundation/options/comun.h"
#include "platform/os/formatting.h"

namespace vesora::planners {

using namespace planner;

namespace {

// Drives a day or week planner from one toolbar, where each command changes the host planner's
// period, hours or geometry between Suspend and Resume. Attach fixes the mode and runs FirstShow,
// which restores the settings while FActive is still false, so that refreshes and typed dates have
// no effect yet. After that, moves go through ShowDay or ShowWeek, which set FDay, write the
// period and call RefreshView. FBusy keeps the controls they write from starting a second move.
// SaveSettings copies the toggles and sizes back to the settings block.
QAction* Toggle(QObject* owner, const char* name, const char* caption, const char* hint) {
    auto* action = new QAction(QString::fromUtf8(caption), owner);
    action->setObjectName(name);
    action->setToolTip(QString::fromUtf8(hint));
    action->setCheckable(true);
    return action;
}

QAction* Texts(QObject* owner, const char* name, const char* caption, const char* hint) {
    auto* action = new QAction(QString::fromUtf8(caption), owner);
    action->setObjectName(name);
    action->setToolTip(QString::fromUtf8(hint));
    return action;
}

void Retext(QAction* action, const char* caption, const char* hint) {
    action->setText(QString::fromUtf8(caption));
    action->setToolTip(QString::fromUtf8(hint));
}

}  // namespace

TFormBotoneraPlannerDiaBasico::TFormBotoneraPlannerDiaBasico(QWidget* owner) : TPlannerToolbar(owner) {
    setObjectName("FormBotoneraPlannerDiaBasico");
    Retext(AccPagAnt, "Día anterior", "Presentar el día anterior");
    Retext(AccPagSig, "Día siguiente", "Presentar el día siguiente");
    Retext(AccHoy, "Día actual", "Presentar el día actual");
    Retext(AccFecha, "Seleccionar día", "Seleccionar el día del planificador");
    AccSemana7 = Toggle(this, "AccSemana7", "Semana de 7 días", "Presentar los días del fin de semana");
    AccOcupacion = Toggle(this, "AccOcupacion", "Porcentaje de ocupación",
                          "Presentar el porcentaje de ocupación de cada día");
    AccHorarioTrabajo = Toggle(this, "AccHorarioTrabajo", "Horario de trabajo", "Presentar sólo el horario de trabajo");
    AccIrHoraOcupada = Toggle(this, "AccIrHoraOcupada", "Primera hora ocupada",
                              "Ir automáticamente a la primera hora ocupada");
    // These four actions are in no menu or toolbar; Attach copies their captions and hints onto
    // the move actions in week mode.
    AccSemanaSig = Texts(this, "AccSemanaSig", "Semana siguiente", "Presentar la semana siguiente");
    AccSemanaAnt = Texts(this, "AccSemanaAnt", "Semana anterior", "Presentar la semana anterior");
    AccSemanaActual = Texts(this, "AccSemanaActual", "Semana actual", "Presentar la semana actual");
    AccSelecSemana = Texts(this, "AccSelecSemana", "Seleccionar semana", "Seleccionar la semana del planificador");

    tBotonFecha1 = new QToolButton(this);
    tBotonFecha1->setObjectName("tBotonFecha1");
    tBotonFecha1->setText(QString::fromUtf8("Fecha del planificador"));
    tBotonFecha1->setToolTip(QString::fromUtf8(
        "Seleccionar la fecha del planificador (pulse el botón derecho para obtener fecha de hoy)"));
    tBotonFecha1->setContextMenuPolicy(Qt::CustomContextMenu);
    edFecha = new QLineEdit(this);
    edFecha->setObjectName("edFecha");
    edFecha->setToolTip("Fecha inicial del planificador");
    edFecha->setInputMask("99/99/9999;_");
    edFecha->setMinimumWidth(edFecha->fontMetrics().horizontalAdvance("00/00/00000") + 12);
    LblDias = new QLabel(QString::fromUtf8("  Días "), this);
    LblDias->setObjectName("LblDias");
    seDias = new QSpinBox(this);
    seDias->setObjectName("seDias");
    seDias->setRange(1, 99);
    seDias->setValue(2);

    ToolBar->addWidget(tBotonFecha1);
    ToolBar->addWidget(edFecha);
    ToolBar->addActions({AccPagAnt, AccHoy, AccPagSig});
    FLblDiasAction = ToolBar->addWidget(LblDias);
    FSeDiasAction = ToolBar->addWidget(seDias);
    ToolBar->addActions({AccSemana7, AccHorarioTrabajo, AccIrHoraOcupada, AccOcupacion, AccAjustarAltura,
                         AccAjustarAnchura, AccImprimir});
    ToolBar->addWidget(LblInfoFecha);

    PopupMenu->addActions({AccNuevoAviso, AccNuevaTarea});
    PopupMenu->addSeparator();
    PopupMenu->addActions({AccPagAnt, AccPagSig, AccHoy, AccFecha});
    PopupMenu->addSeparator();
    PopupMenu->addAction(AccSemana7);
    PopupMenu->addSeparator();
    PopupMenu->addActions({AccHorarioTrabajo, AccIrHoraOcupada, AccOcupacion, AccAjustarAltura, AccAjustarAnchura});
    PopupMenu->addSeparator();
    PopupMenu->addAction(AccImprimir);

    connect(tBotonFecha1, &QToolButton::clicked, AccFecha, &QAction::trigger);
    connect(tBotonFecha1, &QToolButton::customContextMenuRequested, this, [this] { GoToDate(Today()); });
    connect(AccPagAnt, &QAction::triggered, this, [this] { FWeek ? ShowWeek(FDay, -1, true) : ShowDay(FDay - 1); });
    connect(AccPagSig, &QAction::triggered, this, [this] { FWeek ? ShowWeek(FDay, 1, true) : ShowDay(FDay + 1); });
    connect(AccHoy, &QAction::triggered, this, [this] { GoToDate(Today()); });
    connect(AccFecha, &QAction::triggered, this, [this] {
        if (!FServices.PickDate) return;
        if (const auto picked = FServices.PickDate(AccFecha->toolTip().toStdString(), FDay)) {
            if (FWeek)
                ShowWeek(*picked, 0, true);
            else
                ShowDay(*picked);
        }
    });
    // Typed dates move the planner as soon as the text is a valid date. Text written by ShowDay or
    // ShowWeek arrives with FBusy set and is ignored.
    connect(edFecha, &QLineEdit::textChanged, this, [this](const QString& text) {
        TDateTime date = 0;
        if (!FActive || FBusy || !UtilSistema::IsValidDateText(text.toStdString()) ||
            !TryStrToDate(text.toStdString(), date))
            return;
        // In week mode the typed text is left alone. Writing back the Monday would replace, for
        // example, a Wednesday just typed.
        if (FWeek)
            ShowWeek(date, 0, false);
        else
            ShowDay(date);
    });
    connect(seDias, QOverload<int>::of(&QSpinBox::valueChanged), this, [this] { DaysChanged(); });
    // Only the day count is set here; the spin box's valueChanged then runs DaysChanged, which
    // changes the period. The spin box therefore holds the count in week mode too, although it is
    // hidden.
    connect(AccSemana7, &QAction::triggered, this, [this](bool on) {
        if (FWeek) seDias->setValue(on ? 7 : 5);
    });
    // The action is already in its new state when triggered arrives, so Ajustar_Horario_Trabajo
    // reads the right value. Switching off takes the basis from the last applied occupancy mode,
    // but only with a valid, remembered record; otherwise the basis stays as it is.
    connect(AccHorarioTrabajo, &QAction::triggered, this, [this](bool on) {
        Suspend();
        Ajustar_Horario_Trabajo();
        if (on)
            FHost->Planner().OccupationBasis = TOccupationBasis::Displayed;
        else if (Settings != nullptr && Settings->Valid && (!Remember || Remember()))
            FHost->Planner().OccupationBasis =
                Settings->OccupancyModeApplied == 1 ? TOccupationBasis::Active : TOccupationBasis::Displayed;
        Resume();
        UpdateActions();
    });
    connect(AccOcupacion, &QAction::triggered, this, [this](bool on) {
        Suspend();
        TPlannerView& view = FHost->Planner();
        view.ShowOccupation = on;
        view.Geometry.FooterHeight = on ? 20 : 0;
        view.OccupationBasis = TOccupationBasis::Displayed;
        Resume();
    });
    connect(AccAjustarAltura, &QAction::triggered, this, [this](bool on) {
        Suspend();
        TPlannerView& view = FHost->Planner();
        if (on) {
            // The unit is remembered before it changes, or switching off would bring back 60. A
            // planner at 30 minutes goes to 60 while fitted and returns to 30. With working hours
            // shown, the unit is left for Ajustar_Horario_Trabajo to settle.
            FRememberedUnit = view.Period().Unit;
            if (!AccHorarioTrabajo->isChecked()) SetUnit(60);
        } else {
            SetUnit(FRememberedUnit);
        }
        view.Geometry.FitHeight = on;
        Ajustar_Horario_Trabajo();
        Resume();
        SeekFirstBusyHour();
        UpdateActions();
    });
    connect(AccIrHoraOcupada, &QAction::triggered, this, [this](bool on) {
        // Switching off goes back to the top row, except when the planner is fitted to the height.
        if (on)
            SeekFirstBusyHour();
        else if (!AccAjustarAltura->isChecked() && FHost != nullptr)
            FHost->Planner().SetTopRow(0);
    });
    connect(AccImprimir, &QAction::triggered, this, [this] {
        const std::string title = DayPrintTitle(FDay, FWeek);
        PrintPlanner(title, title);
    });
    connect(AccNuevoAviso, &QAction::triggered, this, [this] { NewItem(false); });
    connect(AccNuevaTarea, &QAction::triggered, this, [this] { NewItem(true); });
}

// Settings and Remember have to be set before this call, because FirstShow reads them and runs
// only once. When AttachTo refuses, neither the mode nor the planner is touched.
void TFormBotoneraPlannerDiaBasico::Attach(QWidget* panel, TPlannerHost* host, bool week,
                                           const TPlannerServices& services) {
    if (!AttachTo(panel, host, services)) return;
    FWeek = week;
    FRememberedUnit = host->Planner().Period().Unit;
    if (FWeek) {
        // The toolbar's own actions are hidden rather than the label and spin box, since a toolbar
        // controls the visibility of its widgets through those actions.
        FLblDiasAction->setVisible(false);
        FSeDiasAction->setVisible(false);
        const std::pair<QAction*, QAction*> texts[] = {
            {AccPagSig, AccSemanaSig}, {AccPagAnt, AccSemanaAnt}, {AccHoy, AccSemanaActual}, {AccFecha, AccSelecSemana}};
        for (const auto& [action, from] : texts) {
            action->setText(from->text());
            action->setToolTip(from->toolTip());
        }
    } else {
        AccSemana7->setVisible(false);
    }
    show();
    FirstShow();
}

bool TFormBotoneraPlannerDiaBasico::RecordRemembered() const {
    return Settings != nullptr && Settings->Valid && (!Remember || Remember());
}

// Changes the minutes per row and keeps the rest of the period. It needs a host, which it doesn't
// check.
void TFormBotoneraPlannerDiaBasico::SetUnit(int unit) {
    TPlannerPeriod period = FHost->Planner().Period();
    period.Unit = unit;
    FHost->Planner().SetPeriod(period);
}

// Restores the saved state once, in an order that matters: basis and sizes, then the date, then
// the toggles, then the scroll position. FActive goes on only near the end, so the steps before it
// do not refresh the view or notify.
void TFormBotoneraPlannerDiaBasico::FirstShow() {
    if (FShown) return;
    FShown = true;
    TPlannerView& view = FHost->Planner();
    SetUnit(30);
    view.HourFontRatio = 1.8;
    FSettings = ReadDaySettings(Settings, !Remember || Remember(), FWeek);
    view.OccupationBasis = FSettings.WorkingDayBasis ? TOccupationBasis::Active : TOccupationBasis::Displayed;
    FColumnWidth = FSettings.ColumnWidth;
    view.Geometry.ColumnWidth = FColumnWidth;
    {
        // The signal is blocked because the explicit DaysChanged below applies the count. That
        // call is needed anyway: a stored value equal to the current 2 would send no signal.
        const QSignalBlocker blocker(seDias);
        seDias->setValue(FSettings.Days);
    }
    if (FWeek)
        ShowWeek(Today(), 0, true);
    else
        ShowDay(Today());
    DaysChanged();
    // The order counts: the fit-height handler reads the working-hours toggle, so that one is
    // restored first. The first-busy-hour toggle comes after both because they decide whether it
    // is enabled.
    const struct {
        QAction* Toggle;
        bool Target;
    } toggles[] = {{AccHorarioTrabajo, FSettings.WorkingHoursOnly}, {AccOcupacion, FSettings.Occupation},
                   {AccAjustarAnchura, FSettings.FitWidth},         {AccAjustarAltura, FSettings.FitHeight},
                   {AccIrHoraOcupada, FSettings.FirstBusyHour},     {AccSemana7, FSettings.SevenDays}};
    for (const auto& t : toggles) {
        UpdateActions();
        // A disabled toggle gets its checked state without running its handler. With working hours
        // restored as on, for example, the first-busy-hour toggle is disabled but still remembers
        // its setting.
        if (!t.Toggle->isEnabled()) {
            t.Toggle->setChecked(t.Target);
            continue;
        }
        // In day mode the seven-day toggle is hidden and has no effect, but keeping its state lets
        // SaveSettings write the same value back.
        if (t.Toggle == AccSemana7 && !FWeek) {
            t.Toggle->setChecked(t.Target);
            continue;
        }
        ExecuteInto(t.Toggle, t.Target);
    }
    view.SetTopRow(FSettings.TopRow);
    view.ClearSelection();
    // SeekFirstBusyHour does nothing until this is set. It runs after the saved top row is
    // restored, so a busy row it finds takes precedence over that position.
    FActive = true;
    UpdateActions();
    SeekFirstBusyHour();
}

void TFormBotoneraPlannerDiaBasico::GoToDate(TDateTime date) {
    if (FWeek)
        ShowWeek(date, 0, true);
    else
        ShowDay(date);
}

// Moves the first shown day, dropping any time part of the value. A call made while another move
// is under way is ignored, including one coming from the refresh or its notification.
void TFormBotoneraPlannerDiaBasico::ShowDay(TDateTime day) {
    if (FBusy || FHost == nullptr) return;
    FBusy = true;
    try {
        Suspend();
        FDay = std::floor(day);
        // Raises textChanged, whose handler would start another move if FBusy were not already
        // set.
        edFecha->setText(QString::fromStdString(DateToStr(FDay)));
        TPlannerPeriod period = FHost->Planner().Period();
        period.FirstDay = recurrence::ToMs(FDay);
        FHost->Planner().SetPeriod(period);
        Resume();
        if (FActive) RefreshView();
        LblInfoFecha->setText(QString::fromStdString(DayLabel(FDay, Today())));
    } catch (...) {
        // Without this reset an exception would leave FBusy on, and every later move would be
        // ignored.
        FBusy = false;
        throw;
    }
    FBusy = false;
}

// Shows a whole week and keeps its Monday in FDay. The direction is -1 for the week before the
// date, 0 for its own week and 1 for the next; writeEdit is false when the date comes from the
// edit itself.
void TFormBotoneraPlannerDiaBasico::ShowWeek(TDateTime date, int direction, bool writeEdit) {
    if (FBusy || FHost == nullptr) return;
    FBusy = true;
    try {
        Suspend();
        FDay = WeekMonday(date, direction);
        if (writeEdit) edFecha->setText(QString::fromStdString(DateToStr(FDay)));
        TPlannerPeriod period = FHost->Planner().Period();
        period.FirstDay = recurrence::ToMs(FDay);
        FHost->Planner().SetPeriod(period);
        Resume();
        if (FActive) RefreshView();
        LblInfoFecha->setText(
            QString::fromStdString(WeekLabel(FDay, Today(), Comun::Options().chbSemanasEnFechas)));
    } catch (...) {
        FBusy = false;
        throw;
    }
    FBusy = false;
}

void TFormBotoneraPlannerDiaBasico::DaysChanged() {
    if (FHost == nullptr) return;
    // The spin box accepts up to 99 but the planner gets at most 31 days. Entering 45 sets 31,
    // whose signal calls this method again to apply it, so this call just returns.
    if (seDias->value() > 31) {
        seDias->setValue(31);
        return;
    }
    Suspend();
    TPlannerPeriod period = FHost->Planner().Period();
    period.Days = seDias->value();
    FHost->Planner().SetPeriod(period);
    Resume();
    if (FActive) RefreshView();
}

// Recomputes the shown range, the active range and possibly the unit from the working hours and
// the two toggles. Call it after any of these change; it reads the toggles' current state.
void TFormBotoneraPlannerDiaBasico::Ajustar_Horario_Trabajo() {
    if (FHost == nullptr) return;
    if (Settings != nullptr) {
        FSettings.WorkStart = Settings->WorkStartApplied;
        FSettings.WorkEnd = Settings->WorkEndApplied;
    }
    // Without settings, or when the end is not after the start, the day falls back to 8:00 to
    // 18:00. Times are fractions of a day, so 8:00 is 8/24.
    if (Settings == nullptr || FSettings.WorkEnd <= FSettings.WorkStart) {
        FSettings.WorkStart = 8.0 / 24;
        FSettings.WorkEnd = 18.0 / 24;
    }
    TPlannerView& view = FHost->Planner();
    TPlannerPeriod period = view.Period();
    const TDisplayHours hours =
        WorkingHours(period.Unit, FSettings.WorkStart, FSettings.WorkEnd, AccHorarioTrabajo->isChecked(),
                     AccAjustarAltura->isChecked(), Settings != nullptr, FRememberedUnit);
    period.Unit = hours.Unit;
    period.DisplayStart = hours.DisplayStart;
    period.DisplayEnd = hours.DisplayEnd;
    view.ActiveStart = hours.ActiveStart;
    view.ActiveEnd = hours.ActiveEnd;
    view.SetPeriod(period);
}

// Compares each option with what is in effect and touches only what differs. A slot outside 1 to
// 60 minutes is ignored, and without a settings block only the slot can be applied.
void TFormBotoneraPlannerDiaBasico::ApplyOptions(int slotMinutes, double workStart, double workEnd,
                                                 int occupancyMode) {
    if (FHost == nullptr) return;
    TPlannerView& view = FHost->Planner();
    if (slotMinutes >= 1 && slotMinutes <= 60) {
        // While fitted to the height the slot waits for the next fitting.
        if (AccAjustarAltura->isChecked()) {
            FRememberedUnit = slotMinutes;
        } else if (view.Period().Unit != slotMinutes) {
            SetUnit(slotMinutes);
            Ajustar_Horario_Trabajo();
        }
    }
    if (Settings == nullptr) return;
    const double appliedStart = Settings->WorkStartApplied;
    const double appliedEnd = Settings->WorkEndApplied;
    if (appliedStart != workStart || appliedEnd != workEnd) {
        // Stored before the toggle is triggered below, because Ajustar_Horario_Trabajo reads the
        // hours from the settings.
        Settings->WorkStartApplied = workStart;
        Settings->WorkEndApplied = workEnd;
        const int unit = view.Period().Unit;
        // Active hours are counted in rows: 8:00 at 30 minutes per row is 8/24 * 1440 / 30 = 16,
        // and 18:00 is 36. Rounding guards against a fraction that lands just under the whole row.
        view.ActiveStart = static_cast<int>(std::lround(workStart * 1440 / unit));
        view.ActiveEnd = static_cast<int>(std::lround(workEnd * 1440 / unit));
        view.viewport()->update();
        // Showing the working hours only: shown again over the new day.
        if (AccHorarioTrabajo->isChecked()) {
            // setChecked does not emit triggered, so this only clears the state; trigger then
            // checks the action again and runs its handler with the new hours.
            AccHorarioTrabajo->setChecked(false);
            AccHorarioTrabajo->trigger();
        }
    }
    const int appliedMode = Settings->OccupancyModeApplied;
    if (appliedMode != occupancyMode) {
        Settings->OccupancyModeApplied = static_cast<std::uint8_t>(occupancyMode);
        // While only working hours are shown the basis stays Displayed. The stored mode is read
        // when that toggle is switched off.
        if (!AccHorarioTrabajo->isChecked())
            view.OccupationBasis =
                occupancyMode == 1 ? TOccupationBasis::Active : TOccupationBasis::Displayed;
        view.viewport()->update();
    }
}

// Scrolls to the first busy row when the option is on and neither working hours nor fit height is.
// If no row is found, the scroll position is kept.
void TFormBotoneraPlannerDiaBasico::SeekFirstBusyHour() {
    if (!FActive || AccHorarioTrabajo->isChecked() || AccAjustarAltura->isChecked() || !AccIrHoraOcupada->isChecked())
        return;
    TPlannerView& view = FHost->Planner();
    if (const auto row = FirstBusyRow(view.Items(), view.Period().Unit, view.Period().DisplayStart))
        view.SetTopRow(*row);
}

void TFormBotoneraPlannerDiaBasico::UpdateActions() {
    const TDateTime today = Today();
    // The week view compares Mondays: on a Wednesday FDay holds that week's Monday, which would
    // never equal today itself.
    AccHoy->setEnabled(std::floor(FDay) != (FWeek ? WeekMonday(today, 0) : today));
    AccIrHoraOcupada->setEnabled(!AccHorarioTrabajo->isChecked() && !AccAjustarAltura->isChecked());
}

void TFormBotoneraPlannerDiaBasico::RefreshView() {
    if (!FActive) return;
    UpdateActions();
    SeekFirstBusyHour();
    ReselectCurrentRecord();
    Notify();
}

// Offers the selected time span to the alarm or task callback. Without a callback or a usable
// selection nothing happens and the selection stays; otherwise it is cleared after the callback
// returns.
void TFormBotoneraPlannerDiaBasico::NewItem(bool task) {
    if (FHost == nullptr) return;
    const auto& callback = task ? FServices.NewTaskAt : FServices.NewAlarmAt;
    if (!callback) return;
    TPlannerView& view = FHost->Planner();
    const auto span = DayNewItem(view.Layout(), view.Selection());
    if (!span) return;
    callback(span->Start, span->End);
    view.ClearSelection();
}

void TFormBotoneraPlannerDiaBasico::SaveSettings() {
    if (Settings == nullptr || FHost == nullptr) return;
    // Starts from the settings in use so that values with no control here, such as the working
    // hours, are kept.
    TDayToolbarSettings settings = FSettings;
    settings.Days = seDias->value();
    settings.WorkingHoursOnly = AccHorarioTrabajo->isChecked();
    settings.FitWidth = AccAjustarAnchura->isChecked();
    settings.FitHeight = AccAjustarAltura->isChecked();
    settings.FirstBusyHour = AccIrHoraOcupada->isChecked();
    settings.SevenDays = AccSemana7->isChecked();
    settings.Occupation = AccOcupacion->isChecked();
    // With fit width on, the remembered width is saved instead of the one the view has at the
    // moment.
    settings.ColumnWidth = AccAjustarAnchura->isChecked() ? FColumnWidth : FHost->Planner().Geometry.ColumnWidth;
    settings.TopRow = FHost->Planner().TopRow();
    WriteDaySettings(*Settings, settings);
}

}  // namespace vesora::planners
