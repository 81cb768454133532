// The day and week planners' toolbar: the first day and the number of days,
// moves by day or by week, the working hours, the first busy hour, the
// occupation footer, fitting to the window, printing and the grid's
// new-alarm and new-task commands. Its settings live in the option record's
// day-planner or week-planner block when remembering is on.
#pragma once

#include <QLineEdit>
#include <QSpinBox>
#include <QToolButton>

#include "modules/calendar/planners/planner_toolbar.h"
#include "modules/calendar/planners/planner_toolbar_rules.h"

namespace vesora::planners {

class TFormBotoneraPlannerDiaBasico : public TPlannerToolbar {
    Q_OBJECT
public:
    explicit TFormBotoneraPlannerDiaBasico(QWidget* owner = nullptr);

    QToolButton* tBotonFecha1;
    QLineEdit* edFecha;
    QLabel* LblDias;
    QSpinBox* seDias;
    QAction *AccSemana7, *AccHorarioTrabajo, *AccIrHoraOcupada, *AccOcupacion;
    // Texts of the week mode, never executed.
    QAction *AccSemanaSig, *AccSemanaAnt, *AccSemanaActual, *AccSelecSemana;

    TPlannerBlock* Settings = nullptr;
    // The remember-parameters option; empty counts as on.
    std::function<bool()> Remember;

    void Attach(QWidget* panel, TPlannerHost* host, bool week, const TPlannerServices& services);
    // The week of the date (its Monday) or the day.
    void GoToDate(TDateTime date);
    void RefreshView();
    // The shown and active hours from the settings' working hours.
    void Ajustar_Horario_Trabajo();
    // The options' time slot (minutes per row), working day and occupancy
    // basis (1: the working day) reach the planner where they differ from
    // what it shows or last applied; the settings keep what was applied.
    void ApplyOptions(int slotMinutes, double workStart, double workEnd, int occupancyMode);
    void SaveSettings();

    TDateTime ShownDay() const { return FDay; }
    bool WeekMode() const { return FWeek; }

private:
    void FirstShow();
    void ShowDay(TDateTime day);
    void ShowWeek(TDateTime date, int direction, bool writeEdit);
    void DaysChanged();
    void SeekFirstBusyHour();
    void UpdateActions();
    void NewItem(bool task);
    void SetUnit(int unit);
    bool RecordRemembered() const;

    QAction* FLblDiasAction = nullptr;
    QAction* FSeDiasAction = nullptr;
    bool FWeek = false;
    int FRememberedUnit = 30;
    TDateTime FDay = 0;
    TDayToolbarSettings FSettings;
};

}  // namespace vesora::planners
