// How a row of the calendar table (an alarm or a task) looks on the month,
// day and week planners, and which of its items the user may drag.
//
// A later occurrence of a periodic row (any item other than the row's
// current one) is fuchsia, marked "*" and fixed: only the current
// occurrence is stored, so only it can move. A task's state gives its
// colour and whether it may move: pending and started tasks may, finished,
// suspended and cancelled ones may not.
//
// The span rules keep an item that began before the shown period from being
// dragged there. Months are counted with their years, so that an item from
// November to January is fixed in December as well.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "controls/planner/planner_item.h"

namespace vesora::planners {

using planner::TColour;
using planner::TMs;
using planner::TPlannerItem;

// What the look reads of a calendar row.
struct TCalendarRow {
    // Estado: none for an alarm.
    std::optional<int> Estado;
    int Tipo = 0;
    bool Activo = true;
    int PorcHecho = 0;
    int Prioridad = 1;
    std::string Descripcion;
    // The event type's image; -1 for none or a type that is gone, none
    // when the row has no type.
    std::optional<int> Image;
    TMs FechaIniActual = 0;
    TMs FechaFinActual = 0;
};

inline constexpr TColour kInactiveAlarmColour = 0xE0E0E0;

enum class TPlannerKind { Month, Day };

struct TLookOptions {
    TPlannerKind Kind = TPlannerKind::Month;
    // The caption colour of a priority; none keeps the item's colour.
    std::function<std::optional<TColour>(int priority)> PriorityColour;
    // The time of an alarm's caption ("09:30:00").
    std::function<std::string(TMs moment)> TimeText;
};

// Whether the item is an occurrence after the row's current one.
bool IsLaterOccurrence(const TCalendarRow& row, const TPlannerItem& item);
// Gives the item of a row its shape, caption, colours, image, completion
// and what may be done with it (before the span rules).
void ApplyItemLook(const TCalendarRow& row, TPlannerItem& item, const TLookOptions& options);
// Day planners: an alarm goes to the all-day row when it runs over two
// dates, or fills its date from 00:00 to 23:59 or later.
bool AlarmInHeader(TMs start, TMs end);

// Month planners: an item over more than two months is fixed, and so is one
// that began in an earlier month when the shown month is its end's.
void ApplyMonthSpanRule(TPlannerItem& item, int shownYear, int shownMonth);
// Day planners: an item longer than a day is fixed, and so is one that began
// the day before the first shown day and ends on it.
void ApplyDaySpanRule(TPlannerItem& item, TMs firstShownDay);

}  // namespace vesora::planners
