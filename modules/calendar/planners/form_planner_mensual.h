// The calendar window's month planner: the alarms and tasks of the calendar
// query on a month, a row per day, with the month toolbar on top.
#pragma once

#include <memory>

#include "modules/calendar/planners/calendar_planner_form.h"
#include "modules/calendar/planners/form_botonera_planner_mes.h"

namespace vesora::planners {

class TFormPlannerMensual : public TCalendarPlannerForm {
    Q_OBJECT
public:
    // The calendar window passes its query (QryCalendario), its tasks and
    // alarms menus and its edit-task and edit-alarm actions; the settings
    // come from the option record's month-planner block.
    TFormPlannerMensual(QWidget* owner, TDataSet& calendar, QMenu* tasksMenu, QMenu* alarmsMenu, QAction* editTask,
                        QAction* editAlarm, TPlannerServices services);
    ~TFormPlannerMensual() override;

    TFormBotoneraPlannerMesBasico* Botonera() { return FToolbar; }
    // Writes the toolbar's settings back (the form's close).
    void FormClose();

protected:
    void ApplySpanRule(planner::TPlannerItem& item) override;
    void ItemSelected(const planner::TPlannerItem& item) override;

private:
    TFormBotoneraPlannerMesBasico* FToolbar;
};

}  // namespace vesora::planners
