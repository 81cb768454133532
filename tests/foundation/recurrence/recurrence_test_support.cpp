/*
 * Builds and prints the date-times the recurrence tests compare, and expands a TSeriesInput
 * through a TRecurrencyHandler. Starts and StartList both go through Prepare, which sets the
 * fields before it generates, and they return only once the series ends.
 */
#include "recurrence_test_support.h"

#include <cstdio>

namespace vesora::testing {

TDateTime At(int Year, int Month, int Day, int Hour, int Minute, int Second, int MSec) {
    TTimeStamp stamp = DateTimeToTimeStamp(EncodeDate(Year, Month, Day));
    // The time is whole milliseconds of the day, so no fractions add up: 08:30 gives 30,600,000.
    stamp.Time = ((Hour * 60 + Minute) * 60 + Second) * 1000 + MSec;
    return TimeStampToDateTime(stamp);
}

std::string Text(TDateTime Value) {
    const TTimeStamp stamp = DateTimeToTimeStamp(Value);
    int y, m, d;
    DecodeDate(TimeStampToDateTime({0, stamp.Date}), y, m, d);
    const int ms = stamp.Time % 1000, s = stamp.Time / 1000;
    char text[64];
    int n = std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d", y, m, d, s / 3600, s / 60 % 60);
    // Milliseconds alone still bring the seconds along, as in "08:30:00.500", so the text stays
    // unambiguous.
    if (s % 60 != 0 || ms != 0) n += std::snprintf(text + n, sizeof text - n, ":%02d", s % 60);
    if (ms != 0) std::snprintf(text + n, sizeof text - n, ".%03d", ms);
    return text;
}

void Prepare(TRecurrencyHandler& Handler, const TSeriesInput& Input) {
    Handler.Recurrency = Input.Rule;
    Handler.StartTime = Input.Start;
    Handler.EndTime = Input.End;
    Handler.GenerationLimit = Input.Limit;
    Handler.Anchor = Input.Anchor;
    Handler.Generate();
}

std::vector<std::string> Starts(const TSeriesInput& Input) {
    TRecurrencyHandler handler;
    Prepare(handler, Input);
    std::vector<std::string> starts;
    TDateTime start, end;
    while (handler.NextDate(start, end)) starts.push_back(Text(start));
    return starts;
}

std::string StartList(const TSeriesInput& Input) {
    std::string list;
    for (const std::string& s : Starts(Input)) list += (list.empty() ? "" : ", ") + s;
    return list;
}

}  // namespace vesora::testing
