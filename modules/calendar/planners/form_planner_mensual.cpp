// The month planner form.
#include "modules/calendar/planners/form_planner_mensual.h"

#include "foundation/options/comun.h"
#include "platform/os/formatting.h"

namespace vesora::planners {

using namespace planner;

// Configures the inherited planner for a single month and couples it to a month toolbar, which
// drives the planner through this form. The base constructor runs first with the moved services,
// so the body reads FServices and no longer the parameter. Afterwards the form fits item spans to
// the shown month and passes a selection on to the calendar query and the owner. Closing goes
// through FormClose, which has the toolbar save its settings.
TFormPlannerMensual::TFormPlannerMensual(QWidget* owner, TDataSet& calendar, QMenu* tasksMenu, QMenu* alarmsMenu,
                                         QAction* editTask, QAction* editAlarm, TPlannerServices services)
    : TCalendarPlannerForm(owner, calendar, tasksMenu, alarmsMenu, editTask, editAlarm, std::move(services),
                           TPlannerKind::Month) {
    setObjectName("FormPlannerMensual");
    HelpContext = 3110;
    TPlannerPeriod period;
    period.Mode = TPlannerMode::Month;
    Planificador->SetPeriod(period);
    Planificador->Geometry.SideBarWidth = 120;
    Planificador->Geometry.HeaderHeight = 0;
    // The shared style goes first, so the two colours set after it win over whatever it chose.
    if (FServices.ApplyStyle) FServices.ApplyStyle(*Planificador, false);
    Planificador->ActiveColour = 0xFFFFFF;
    Planificador->InactiveColour = 0xF2F2F2;
    Planificador->SideBarText = [](TMs day) {
        return FormatDateTime(FormatSettings.ShortDateFormat + " ddd", recurrence::FromMs(day));
    };

    FToolbar = new TFormBotoneraPlannerMesBasico(this);
    FToolbar->Settings = &Comun::Options().MonthPlanner;
    FToolbar->Remember = [] { return bool(Comun::Options().chbParamVentanas); };
    FToolbar->Attach(PanelBotoneraPlanner, this, FServices);
}

TFormPlannerMensual::~TFormPlannerMensual() = default;

void TFormPlannerMensual::FormClose() { FToolbar->SaveSettings(); }

void TFormPlannerMensual::ApplySpanRule(TPlannerItem& item) {
    ApplyMonthSpanRule(item, Planificador->Period().Year, Planificador->Period().Month);
}

void TFormPlannerMensual::ItemSelected(const TPlannerItem& item) {
    // An item with key 0 moves no query, but the owner is still notified.
    if (item.Key != 0 && FServices.LocateRecord) FServices.LocateRecord(IsTask(item), std::abs(item.Key));
    NotifyLater();
}

}  // namespace vesora::planners
