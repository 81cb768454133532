// What the planners do around each read of their item source: the busy
// cursor, the dataset's state kept (filter, handlers, position), its
// AfterScroll handler and controls off, and the period condition joined to
// the filter the window set; afterwards all put back. And the calendar
// row the look reads, from the dataset's current record.
#pragma once

#include "controls/planner/planner_source.h"
#include "foundation/util_vdb.h"
#include "modules/calendar/planners/calendar_item_look.h"
#include "modules/calendar/planners/planner_services.h"

namespace vesora::planners {

class TSourceFilter {
public:
    void Set(TDataSet& data, const planner::TPlannerSource& source);
    void Reset(TDataSet& data);

private:
    UtilVdb::trParamBd FSaved;
};

// The row's fields; a dataset without fActivo (the tasks query) reads as
// active, a null Estado as an alarm's.
TCalendarRow ReadCalendarRow(TDataSet& data, const TPlannerServices& services);

}  // namespace vesora::planners
