// The local wall time at an instant, as the program's clock reads it
// (SystemClock::Now is this function at the current instant).
#pragma once

#include <cstdint>

#include "platform/ui/clock.h"

namespace vesora::ui {

// The local wall time at an instant (milliseconds since 1970, UTC) in the
// process's time zone, with its reading: the second one in the hour
// repeated when summer time ends.
LocalDateTime LocalReadingAt(std::int64_t msSinceEpoch);

}  // namespace vesora::ui
