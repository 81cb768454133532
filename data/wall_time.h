// Local wall times (whole milliseconds as CalendarFields::MsOf counts them)
// and the real instants (milliseconds since 1970, UTC) they stand for, in
// the process's time zone. A wall time in the hour repeated
// when summer time ends stands for two instants, its first reading (summer
// time) and its second; one skipped when summer time begins stands for none
// and counts as the instant the clock jumped at plus its distance past it.
//
// Alarm activations are stored as wall times (Fecha, Hora). One that means
// the second reading of a repeated wall time, which only a postponement
// counted in real minutes gives, carries kSecondReadingMark in its
// milliseconds (postponements land on whole seconds); every other stored
// wall time means its first reading, the one older copies of the program
// read for all of them.
#pragma once

#include <cstdint>
#include <vector>

namespace vesora::WallTime {

inline constexpr std::int64_t kSecondReadingMark = 500;

// The instants a wall time stands for, the first reading first.
std::vector<std::int64_t> InstantsOf(std::int64_t wallMs);
// The instant of a wall time in the given reading (a wall time that comes
// once has one reading whatever is asked).
std::int64_t InstantOf(std::int64_t wallMs, bool secondReading = false);
// Whether the wall time comes twice.
bool IsRepeated(std::int64_t wallMs);

// The wall time an instant shows and whether it is its second reading.
struct TReading {
    std::int64_t WallMs = 0;
    bool SecondReading = false;
};
TReading ReadingOf(std::int64_t instantMs);

// The wall time to store for a reading (marked when it is the second one)
// and the instant a stored wall time stands for.
std::int64_t StoredWall(const TReading& reading);
std::int64_t InstantOfStored(std::int64_t storedWallMs);

// The wall time to store for a single alarm's activation entered at the
// instant nowInstant (nowSecondReading: read in the repeated hour's second
// pass). A wall time of the repeated hour entered once the clocks went back,
// whose second reading is still to come, means that reading; any other
// stands as entered.
std::int64_t EnteredWall(std::int64_t wallMs, std::int64_t nowInstant, bool nowSecondReading);

}  // namespace vesora::WallTime
