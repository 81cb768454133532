// The filters of the tasks window: the priority, event type and task combos
// give the query's dataset filter on top of the free where-clause of its
// statement. Dates are the engine's SQL date text and compare the task's
// key date (FechaClave: the planned start, or the real end once finished).
#pragma once

#include <optional>
#include <string>

#include "platform/os/date_time.h"

namespace vesora::TaskFilters {

// The task filter items, in combo order.
constexpr int TaskFilterCount = 20;
const char* TaskFilterItem(int index);
// The condition of one task filter item; empty outside 0..19.
std::string TaskFilterClause(int index, TDateTime today);

struct TTaskFilterChoice {
    std::optional<int> Priority;  // 0 urgent, 1 normal, 2 low
    std::optional<int> EventId;   // the chosen event type's id
    std::optional<int> Task;      // the task filter item
};

// The dataset filter: the chosen parts joined by " and "; empty when nothing
// is chosen (filtering is then off).
std::string FilterText(const TTaskFilterChoice& choice, TDateTime today);

}  // namespace vesora::TaskFilters
