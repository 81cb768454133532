// The day and week planner form.
#include "modules/calendar/planners/form_planner_diario.h"

#include "foundation/options/comun.h"
#include "platform/os/formatting.h"

namespace vesora::planners {

using namespace planner;
using recurrence::DayOf;
using recurrence::MsPerDay;

// Sets up a multi-day time grid and puts the day toolbar in charge of it, in day or week mode. The
// constructor prepares the planner first and attaches the toolbar last, because attaching restores
// the settings and shows the first date at once. From then on the toolbar changes the period, and
// the headers and span rule read it afresh.
TFormPlannerDiario::TFormPlannerDiario(QWidget* owner, TDataSet& calendar, QMenu* tasksMenu, QMenu* alarmsMenu,
                                       QAction* editTask, QAction* editAlarm, TPlannerServices services, bool week)
    : TCalendarPlannerForm(owner, calendar, tasksMenu, alarmsMenu, editTask, editAlarm, std::move(services),
                           TPlannerKind::Day),
      FWeek(week) {
    setObjectName(week ? "FormPlannerSemanal" : "FormPlannerDiario");
    TPlannerPeriod period;
    period.Mode = TPlannerMode::MultiDay;
    period.Days = 1;
    Planificador->ActiveColour = 0xFFFFFF;
    Planificador->InactiveColour = 0xF2F2F2;
    if (FServices.ApplyStyle) FServices.ApplyStyle(*Planificador, true);
    Planificador->SetPeriod(period);
    Planificador->Geometry.SideBarWidth = 45;
    Planificador->Geometry.HeaderHeight = 24;
    // The period is read at each call, so headers follow the toolbar's moves: column 2 is the
    // first day plus two days.
    Planificador->HeaderText = [this](int column) {
        const TMs day = Planificador->Period().FirstDay + TMs(column) * MsPerDay;
        return FormatDateTime(FormatSettings.ShortDateFormat + " dddd", recurrence::FromMs(day));
    };
    Planificador->HeaderBold = [this](int column) {
        return DayOf(Planificador->Period().FirstDay) + column == DayOf(Planificador->Today);
    };

    FToolbar = new TFormBotoneraPlannerDiaBasico(this);
    // This points at the live option block, so the toolbar's changes land there directly. It must
    // be set before Attach, which reads it.
    FToolbar->Settings = week ? &Comun::Options().WeekPlanner : &Comun::Options().DayPlanner;
    FToolbar->Remember = [] { return bool(Comun::Options().chbParamVentanas); };
    FToolbar->Attach(PanelBotoneraPlanner, this, week, FServices);
}

void TFormPlannerDiario::FormClose() { FToolbar->SaveSettings(); }

void TFormPlannerDiario::ApplySpanRule(TPlannerItem& item) { ApplyDaySpanRule(item, Planificador->Period().FirstDay); }

void TFormPlannerDiario::ItemSelected(const TPlannerItem& item) {
    if (item.Key != 0 && FServices.LocateRecord) {
        const bool task = IsTask(item);
        // A record that is already current is not located again. An alarm key of -15 never equals
        // record 15, so it is located as 15.
        const std::optional<int> current = FServices.CurrentRecordId ? FServices.CurrentRecordId(task) : std::nullopt;
        // Alarm keys carry their sign: in the mixed calendar the alarm is
        // always located.
        if (!current || *current != item.Key) FServices.LocateRecord(task, std::abs(item.Key));
    }
    // Runs for items with key 0 as well, even though nothing is located for them.
    NotifyLater();
}

}  // namespace vesora::planners
