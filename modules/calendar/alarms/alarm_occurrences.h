// One occurrence of a periodic alarm, edited or deleted from a planner: the
// commands shared with the tasks (modules/calendar/common/series_occurrences.h)
// with the alarms' questions.
#pragma once

#include <functional>

#include "modules/calendar/common/series_occurrences.h"

namespace vesora::AlarmOccurrences {

using SeriesOccurrences::AddException;
using SeriesOccurrences::okDelete;
using SeriesOccurrences::okEdit;
using SeriesOccurrences::TOccurrenceKind;
using SeriesOccurrences::WithException;

// What the occurrence commands need of the alarm editor: the editor in add
// mode on query, as the replacement of one occurrence starting at start
// (the query copies its current record meanwhile); true when it was posted.
using TReplacementEditor = std::function<bool(TDataSet& query, TDateTime start)>;

// Editar_Ocurrencia for alarms.
void EditarOcurrencia(int kind, TDataSet& query, TDateTime start, TDateTime end, const TReplacementEditor& editor,
                      Avisos::TMessageBoxes& boxes);

}  // namespace vesora::AlarmOccurrences
