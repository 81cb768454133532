// The month planner's toolbar: the month and year shown, moves by month, the
// date picker, fitting to the window, printing, and the grid's new-alarm and
// new-task commands. Its settings (fit width, fit height, column width) live
// in the option record's month-planner block when remembering is on.
#pragma once

#include <QComboBox>
#include <QSpinBox>

#include "foundation/options/option_record.h"
#include "modules/calendar/planners/planner_toolbar.h"

namespace vesora::planners {

class TFormBotoneraPlannerMesBasico : public TPlannerToolbar {
    Q_OBJECT
public:
    explicit TFormBotoneraPlannerMesBasico(QWidget* owner = nullptr);

    QComboBox* cbMes;
    QSpinBox* seAnio;

    // The settings record and the remember option, set before Attach.
    TMonthPlannerBlock* Settings = nullptr;
    // The remember-parameters option; empty counts as on.
    std::function<bool()> Remember;

    // Docks on the panel, drives the host's planner, then runs the first show.
    void Attach(QWidget* panel, TPlannerHost* host, const TPlannerServices& services);
    // Shows the month of the date.
    void GoToDate(TDateTime date);
    void RefreshView();
    // Writes the settings record (when given).
    void SaveSettings();

    int ShownYear() const { return FYear; }
    int ShownMonth() const { return FMonth; }

private:
    void FirstShow();
    void NewItem(bool task);
    TDateTime ShownFirstDay() const { return EncodeDate(FYear, FMonth, 1); }

    int FYear = 2000;
    int FMonth = 1;
};

}  // namespace vesora::planners
