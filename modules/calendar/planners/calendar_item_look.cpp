// Calendar item look: colours by kind, state and priority, and the span rules.
#include "modules/calendar/planners/calendar_item_look.h"

#include <cmath>

#include "controls/planner/planner_layout.h"

namespace vesora::planners {

using namespace planner;
using recurrence::DayOf;
using recurrence::MsPerDay;

namespace {

void LaterOccurrenceLook(TPlannerItem& item) {
    item.TrackColour = kFuchsia;
    item.Completion = TCompletionDisplay::None;
    item.FixedPosition = true;
    item.FixedSize = true;
    item.Attachment = "*";
}

// Overwrites the completion and both fixed flags, so whatever the caller set before holds only for
// a state outside the table.
void TaskStateLook(int state, TPlannerItem& item) {
    struct TStateLook {
        TColour Colour;
        bool Completion;
        bool Fixed;
    };
    // Indexed by Estado: the order of the rows is the meaning of the stored numbers 0 to 4.
    static const TStateLook looks[] = {
        {kFuchsia, false, false},  // pending
        {kGreen, true, false},     // started
        {kBlue, false, true},      // finished
        {kMaroon, false, true},    // suspended
        {kBlack, false, true},     // cancelled
    };
    if (state < 0 || state > 4) return;
    const TStateLook& look = looks[state];
    item.TrackColour = look.Colour;
    item.Completion = look.Completion ? TCompletionDisplay::Vertical : TCompletionDisplay::None;
    item.FixedPosition = look.Fixed;
    item.FixedSize = look.Fixed;
}

}  // namespace

bool IsLaterOccurrence(const TCalendarRow& row, const TPlannerItem& item) {
    // The two kinds read Tipo differently: a task repeats only with Tipo 1, an alarm with any
    // value above 0. A task with Tipo 2 is therefore never a later occurrence, while such an alarm
    // can be.
    const bool periodic = row.Estado ? row.Tipo == 1 : row.Tipo > 0;
    return periodic && item.Start != row.FechaIniActual;
}

bool AlarmInHeader(TMs start, TMs end) {
    if (DayOf(start) != DayOf(end)) return true;
    const TMs midnight = DayOf(start) * MsPerDay;
    // Rounded to whole minutes, so an end at 23:58:30 (1438.5) already counts as 1439, that is
    // 23:59. An end at the next midnight has another date and was accepted above.
    const long endMinutes = std::lround(double(end - midnight) / 60000.0);
    return start == midnight && endMinutes >= 1439;
}

void ApplyItemLook(const TCalendarRow& row, TPlannerItem& item, const TLookOptions& options) {
    if (row.Image) item.Image = *row.Image;
    const bool later = IsLaterOccurrence(row, item);
    item.Current = !later;
    std::optional<TColour> priorityColour;
    if (options.PriorityColour) priorityColour = options.PriorityColour(row.Prioridad);

    if (!row.Estado) {
        item.Shape = TItemShape::Hexagon;
        item.Completion = TCompletionDisplay::None;
        item.FixedPosition = false;
        item.FixedSize = options.Kind == TPlannerKind::Month || !row.Activo;
        if (options.Kind == TPlannerKind::Day) item.InHeader = AlarmInHeader(item.Start, item.End);
        item.Caption = (options.TimeText ? options.TimeText(item.Start) : std::string()) + " " + row.Descripcion;
        // Has to follow the flags set above, since it fixes both position and size whatever the
        // planner kind.
        if (later) LaterOccurrenceLook(item);
        item.GradientEnd = row.Tipo != 0 ? kWhite : kNoColour;
        // The inactive grey wins over the priority colour, so a switched-off alarm looks the same
        // at every priority.
        if (!row.Activo)
            item.CaptionColour = kInactiveAlarmColour;
        else if (priorityColour)
            item.CaptionColour = *priorityColour;
        return;
    }

    item.Shape = TItemShape::Rectangle;
    item.Completion = TCompletionDisplay::Vertical;
    item.Caption = row.Descripcion;
    item.Percent = row.PorcHecho;
    if (options.Kind == TPlannerKind::Day) {
        // A day planner's items are fixed unless their state frees them.
        item.FixedPosition = true;
        item.FixedSize = true;
    }
    // The state of a later occurrence is not looked at: a repeat of a started task is fuchsia and
    // fixed, not green and movable.
    if (later)
        LaterOccurrenceLook(item);
    else
        TaskStateLook(*row.Estado, item);
    item.GradientEnd = row.Tipo == 1 ? kWhite : kNoColour;
    if (priorityColour) item.CaptionColour = *priorityColour;
}

// Only ever sets the flags, so it must run after ApplyItemLook, which assigns them. Shown month
// and item months use the same count: November 2023 is 24286 and January 2024 is 24288, two apart,
// so such an item is fixed in every month. One from 30 January to 2 February is free in January
// and fixed in February.
void ApplyMonthSpanRule(TPlannerItem& item, int shownYear, int shownMonth) {
    const int first = MonthNumber(item.Start);
    const int last = MonthNumber(item.End);
    if (last - first > 1 || (first != last && last == shownYear * 12 + shownMonth - 1)) {
        item.FixedPosition = true;
        item.FixedSize = true;
    }
}

void ApplyDaySpanRule(TPlannerItem& item, TMs firstShownDay) {
    // Exactly 24 hours is not longer than a day. An item from 23:00 to 01:00 stays free when its
    // first day is shown, and is fixed when the view begins on its second.
    const bool longer = item.End - item.Start > MsPerDay;
    const bool fromTheDayBefore = DayOf(item.Start) != DayOf(item.End) && DayOf(item.End) == DayOf(firstShownDay);
    if (longer || fromTheDayBefore) {
        item.FixedPosition = true;
        item.FixedSize = true;
    }
}

}  // namespace vesora::planners
