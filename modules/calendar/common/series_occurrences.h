// One occurrence of a periodic alarm or task, edited or deleted from a
// planner. Deleting it adds its range to the series' exceptions; editing it
// creates a single record in its place through the record's editor and, once
// that record is posted, adds the range. The series is posted through the
// record rules, so the series' bounds and an alarm's activation follow.
#pragma once

#include <functional>
#include <string>

#include "foundation/message_boxes.h"
#include "platform/os/date_time.h"

namespace vesora {

class TDataSet;

namespace SeriesOccurrences {

// The rule text with one more exception range. The range is added without
// looking at the ranges already there.
std::string WithException(const std::string& rule, TDateTime start, TDateTime end);

// Anadir_Excepcion: locates the series seriesId in query, adds the range to
// the rule in force (mRecurrencia), or to the set-aside one when none is in
// force, and posts the series. Nothing when the series is gone. query comes
// back as found (position, filter, handlers), also after an error.
void AddException(TDataSet& query, int seriesId, TDateTime start, TDateTime end);

// The record's editor in add mode on query, as the replacement of the
// occurrence [start, end] (the query copies its current record meanwhile);
// true when it was posted.
using TReplacementEditor = std::function<bool(TDataSet& query, TDateTime start, TDateTime end)>;

enum TOccurrenceKind : int { okEdit = 1, okDelete = 3 };

// The two questions, each with three "%s": the description, the start and
// the end of the occurrence.
struct TOccurrenceQuestions {
    const char* Edit = "";
    const char* Delete = "";
};

// Editar_Ocurrencia: kind 1 edits, 3 deletes the occurrence [start, end] of
// the series on which query stands; other kinds do nothing. The questions
// are asked when one of the two delete options is on. query's AfterScroll
// and its copy-on-append flag come back as found, also after an error.
void EditarOcurrencia(int kind, TDataSet& query, TDateTime start, TDateTime end, const TReplacementEditor& editor,
                      Avisos::TMessageBoxes& boxes, const TOccurrenceQuestions& questions);

}  // namespace SeriesOccurrences
}  // namespace vesora
