// The calendar window's day planner, made twice: on the day page and, in
// week mode, on the week page. A time grid of the shown days with an
// all-day row and the occupation footer, and the day toolbar on top.
#pragma once

#include "modules/calendar/planners/calendar_planner_form.h"
#include "modules/calendar/planners/form_botonera_planner_dia.h"

namespace vesora::planners {

class TFormPlannerDiario : public TCalendarPlannerForm {
    Q_OBJECT
public:
    // As the month planner's, with the week flag; the settings come from
    // the option record's week-planner or day-planner block.
    TFormPlannerDiario(QWidget* owner, TDataSet& calendar, QMenu* tasksMenu, QMenu* alarmsMenu, QAction* editTask,
                       QAction* editAlarm, TPlannerServices services, bool week);

    TFormBotoneraPlannerDiaBasico* Botonera() { return FToolbar; }
    bool Week() const { return FWeek; }
    void FormClose();

protected:
    void ApplySpanRule(planner::TPlannerItem& item) override;
    void ItemSelected(const planner::TPlannerItem& item) override;

private:
    bool FWeek;
    TFormBotoneraPlannerDiaBasico* FToolbar;
};

}  // namespace vesora::planners
