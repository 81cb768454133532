// The filters of the alarms window: the three filter combos (priority, event
// type, kind or state) give the query's dataset filter on top of the free
// where-clause of its statement. The kind clauses look at the rule text in
// both memos, so an alarm whose rule is set aside (inactive, or its future
// occurrences hidden) is found by its kind as well. Dates are the engine's
// SQL date text and compare the next activation, Fecha.
#pragma once

#include <optional>
#include <string>

#include "platform/os/date_time.h"

namespace vesora::AlarmFilters {

// The kind-or-state items, in combo order (18 of them).
constexpr int TypeFilterCount = 18;
// The combo's items, in order.
const char* TypeFilterItem(int index);
// The clause of one kind-or-state item; empty outside 0..17.
std::string TypeFilterClause(int index, TDateTime today);

struct TAlarmFilterChoice {
    // Prioridad code 0 urgent, 1 normal, 2 low; none when absent.
    std::optional<int> Priority;
    // The chosen event type's id.
    std::optional<int> EventId;
    // The kind-or-state item.
    std::optional<int> Type;
};

// The dataset filter text: the chosen clauses joined by " and "; empty when
// nothing is chosen (the filter is then off).
std::string FilterText(const TAlarmFilterChoice& choice, TDateTime today);

// The byte the window's settings keep for the kind-or-state combo: its
// index, 255 for none; and back.
unsigned char StoredTypeIndex(std::optional<int> type);
std::optional<int> TypeFromStored(unsigned char stored);

}  // namespace vesora::AlarmFilters
