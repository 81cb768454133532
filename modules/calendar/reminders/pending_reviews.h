// The start-up reviews' walks: which alarms and tasks each pass shows, in
// which order, and when a review ends. The dialog that shows one record is
// given by the caller (the review forms; a script in tests).
//
// Alarms are read through the alarms window's query QryAvisos (its filter
// set to the active alarms, its order rebuilt), tasks through QryTareas
// (started or pending tasks, by current start date and description). Each
// query is closed at the end whatever happens; the tasks' filter is switched
// off again, the alarms' filter stays (the alarms window sets its own).
//
// A record is shown at most once per pass; an expired alarm only in the
// first pass; a task in one pass only.
#pragma once

#include <functional>

namespace vesora {

class TFormModuloDatos;
struct TOptionRecord;

namespace Reminders {

// Shows the query's current record for the pass (1, 2 or 3) modally; false
// when the user asked to stop reviewing.
using TReviewShow = std::function<bool(int pass)>;

// Pass 1 the expired alarms, pass 2 the coming ones (up to the option's
// days ahead; hourly and daily series only when the option includes them).
void RunAlarmReview(TFormModuloDatos& module, const TOptionRecord& options, const TReviewShow& show);
// Pass 1 the expired single tasks, pass 2 the expired periodic ones, pass 3
// the coming ones (up to the option's days ahead).
void RunTaskReview(TFormModuloDatos& module, const TOptionRecord& options, const TReviewShow& show);

}  // namespace Reminders
}  // namespace vesora
