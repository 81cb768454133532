// The filters of the diary window: the event type and the period combos give
// the diary query's dataset filter on top of the free where-clause of its
// statement. A period keeps the entries dated from its first day on.
#pragma once

#include <optional>
#include <string>

#include "platform/os/date_time.h"

namespace vesora::DiaryFilters {

// The period items, in combo order.
constexpr int PeriodCount = 7;
const char* PeriodItem(int index);
// The first date a period keeps, counted back from today; none outside 0..6.
std::optional<TDateTime> PeriodStart(int index, TDateTime today);

// The dataset filter: the event part, " and ", the period part; empty when
// nothing is chosen (filtering is then off).
std::string FilterText(std::optional<int> eventId, std::optional<int> period, TDateTime today);

}  // namespace vesora::DiaryFilters
