// Feeds any text to the rule reader, then expands it: reading never throws,
// a series composes and reads back as the same rule (BYHOUR aside), its
// occurrences come in strictly rising order inside the calendar, and when
// the series ends within the first 2,000 occurrences MaxTime is the end of
// the last one. The first bytes choose the start, the duration, the limit
// and the anchor.
#include <cstddef>
#include <cstdint>
#include <climits>
#include <cstdlib>
#include <string>

#include "foundation/recurrence/recurrency_handler.h"

namespace {

using namespace vesora;

std::uint32_t Take(const std::uint8_t*& data, std::size_t& size, int bytes) {
    std::uint32_t value = 0;
    for (; bytes > 0 && size > 0; --bytes, --size) value = value << 8 | *data++;
    return value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Start anywhere in the calendar to the minute; duration up to 45 days;
    // limit and anchor near the start, or none.
    const double first = EncodeDate(1, 1, 1), last = EncodeDate(9999, 12, 31);
    const double start = first + static_cast<double>(Take(data, size, 4) % 5259487680u) / 1440;
    const double duration = static_cast<double>(Take(data, size, 2)) / 1440;
    const std::uint32_t limit = Take(data, size, 2), anchor = Take(data, size, 2);
    const std::string text(reinterpret_cast<const char*>(data), size);

    TRecurrenceRule rule = ParseRecurrenceRule(text);
    if (rule.IsSeries()) {
        TRecurrenceRule again = ParseRecurrenceRule(ComposeRecurrenceRule(rule));
        rule.Hours.clear();
        if (!(again == rule)) std::abort();
    }
    if (start > last || start + duration > last + 0.999) return 0;

    TRecurrencyHandler handler;
    handler.Recurrency = text;
    handler.StartTime = start;
    handler.EndTime = start + duration;
    const double limitAt = start + (static_cast<double>(limit) - 32768) / 16;
    if (limit != 0 && limitAt >= first && limitAt <= last) handler.GenerationLimit = limitAt;
    const double anchorAt = start - static_cast<double>(anchor >> 1) / 4;
    if ((anchor & 1) != 0 && anchorAt >= first) handler.Anchor = anchorAt;
    handler.Generate();

    // Before 1900 a date-time's fraction counts forward from a negative day,
    // so order is compared on time stamps.
    auto moment = [](double value) {
        const TTimeStamp stamp = DateTimeToTimeStamp(value);
        return static_cast<std::int64_t>(stamp.Date) * 86400000 + stamp.Time;
    };
    const std::int64_t lastMoment = moment(last) + 86400000;
    double s = 0, e = 0;
    std::int64_t previous = INT64_MIN;
    int count = 0;
    for (; count < 2000 && handler.NextDate(s, e); ++count) {
        if (moment(s) <= previous || moment(e) >= lastMoment) std::abort();
        previous = moment(s);
    }
    const double maxTime = handler.MaxTime();
    if (count < 2000 && maxTime != (count ? e : handler.EndTime)) std::abort();
    return 0;
}
