// The planners' period filter and calendar row.
#include "modules/calendar/planners/source_filter.h"

#include <QApplication>

#include "platform/db/field.h"

namespace vesora::planners {

using recurrence::FromMs;
using recurrence::ToMs;

// Brackets one read of a planner's items on a dataset that the window itself goes on using, and
// turns a record into the row that decides an item's look. Set and Reset are a pair sharing
// FSaved, so a Set has to be followed by its Reset before the next Set. ReadCalendarRow keeps no
// state and moves no record: it reads whichever one is current.
void TSourceFilter::Set(TDataSet& data, const planner::TPlannerSource& source) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Saved before the lines below change anything, so that Reset brings back the window's own
    // filter and handler.
    UtilVdb::SaveDataSetState(data, FSaved);
    data.AfterScroll = nullptr;
    data.DisableControls();
    const std::string period = planner::PeriodFilter(source.Fields, FromMs(source.From()), FromMs(source.To()));
    data.SetFilter(planner::CombinedFilter(data.Filter(), period));
    if (!data.Filtered()) data.SetFiltered(true);
}

void TSourceFilter::Reset(TDataSet& data) {
    try {
        UtilVdb::RestoreDataSetState(data, FSaved);
    } catch (...) {
        // Qt stacks override cursors, so the one Set pushed is popped on the failure path too.
        QApplication::restoreOverrideCursor();
        throw;
    }
    QApplication::restoreOverrideCursor();
}

TCalendarRow ReadCalendarRow(TDataSet& data, const TPlannerServices& services) {
    TCalendarRow row;
    const TField& state = *data.FieldByName("Estado");
    if (!state.IsNull()) row.Estado = state.AsInteger();
    row.Tipo = data.FieldByName("Tipo")->AsInteger();
    // A null flag counts as active; only a stored false clears it.
    if (const TField* active = data.FindField("fActivo")) row.Activo = active->IsNull() || active->AsBoolean();
    row.PorcHecho = data.FieldByName("PorcHecho")->AsInteger();
    row.Prioridad = data.FieldByName("Prioridad")->AsInteger();
    row.Descripcion = data.FieldByName("Descripcion")->AsString();
    const TField& event = *data.FieldByName("pEvento");
    // Without an EventImage service the index is -1; a null pEvento leaves the row's default.
    if (!event.IsNull()) row.Image = services.EventImage ? services.EventImage(event.AsInteger()) : -1;
    row.FechaIniActual = ToMs(data.FieldByName("FechaIniActual")->AsDateTime());
    row.FechaFinActual = ToMs(data.FieldByName("FechaFinActual")->AsDateTime());
    return row;
}

}  // namespace vesora::planners
