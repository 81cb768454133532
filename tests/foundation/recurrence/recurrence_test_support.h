// Helpers of the recurrence tests: date-times written and read in a plain
// form ("2012-03-05 08:00", seconds and milliseconds only when not zero), and
// a series expanded through the handler into such texts.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "foundation/recurrence/recurrency_handler.h"

namespace vesora::testing {

TDateTime At(int Year, int Month, int Day, int Hour = 0, int Minute = 0, int Second = 0, int MSec = 0);
std::string Text(TDateTime Value);

struct TSeriesInput {
    std::string Rule;
    TDateTime Start;
    TDateTime End;
    TDateTime Limit = 0;
    std::optional<TDateTime> Anchor;
};

// Sets the handler up for Input and generates.
void Prepare(TRecurrencyHandler& Handler, const TSeriesInput& Input);
// Every occurrence's start, through NextDate until it answers false.
std::vector<std::string> Starts(const TSeriesInput& Input);
// The same, joined with ", ".
std::string StartList(const TSeriesInput& Input);

}  // namespace vesora::testing
