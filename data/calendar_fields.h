// Readings and writings of the alarm and task records that their rules,
// calculated texts, hints and anniversary alarms share. Dates and times are
// split and joined through time stamps, so that a date before 1900 (whose
// value is negative) keeps its time of day; comparisons "to the second" and
// "by day" go through whole milliseconds and day numbers, never through
// floating-point fractions.
#pragma once

#include <cstdint>
#include <string>

#include "platform/db/dataset.h"
#include "platform/db/field.h"
#include "platform/os/date_time.h"

namespace vesora::CalendarFields {

inline std::int64_t MsOf(TDateTime value) {
    const TTimeStamp stamp = DateTimeToTimeStamp(value);
    return static_cast<std::int64_t>(stamp.Date) * 86400000 + stamp.Time;
}
inline TDateTime FromMs(std::int64_t ms) {
    TTimeStamp stamp;
    stamp.Date = static_cast<std::int32_t>(ms / 86400000);
    stamp.Time = static_cast<std::int32_t>(ms % 86400000);
    return TimeStampToDateTime(stamp);
}
// The day a value falls on, as a day number.
inline std::int32_t DayOf(TDateTime value) { return DateTimeToTimeStamp(value).Date; }
inline std::int64_t SecondsOf(TDateTime value) { return MsOf(value) / 1000; }
// The date at 00:00, and the time of day alone.
inline TDateTime DateOnly(TDateTime value) { return FromMs(static_cast<std::int64_t>(DayOf(value)) * 86400000); }
inline TDateTime TimeOnly(TDateTime value) { return DateTimeToTimeStamp(value).Time / 86400000.0; }
// The date of one value at the time of day of another.
inline TDateTime Join(TDateTime date, TDateTime time) {
    return FromMs(static_cast<std::int64_t>(DayOf(date)) * 86400000 + DateTimeToTimeStamp(time).Time);
}
inline TDateTime AddMinutes(TDateTime value, std::int64_t minutes) { return FromMs(MsOf(value) + minutes * 60000); }

inline TField& Field(TDataSet& dataSet, const char* name) { return *dataSet.FieldByName(name); }
inline bool IsEmpty(TDataSet& dataSet, const char* name) { return dataSet.FieldByName(name)->IsNull(); }
inline TDateTime DateTimeOf(TDataSet& dataSet, const char* name) { return dataSet.FieldByName(name)->AsDateTime(); }
inline int IntegerOf(TDataSet& dataSet, const char* name) { return dataSet.FieldByName(name)->AsInteger(); }
inline bool FlagOf(TDataSet& dataSet, const char* name) { return dataSet.FieldByName(name)->AsBoolean(); }
inline bool IsBlank(TDataSet& dataSet, const char* name) {
    TField& field = Field(dataSet, name);
    return field.IsNull() || field.AsString().empty();
}

// The rule in force (mRecurrencia), or the one set aside when none is in
// force; empty when there is neither.
inline std::string RuleTextOf(TDataSet& dataSet) {
    return !IsBlank(dataSet, "mRecurrencia") ? Field(dataSet, "mRecurrencia").AsString()
                                             : Field(dataSet, "mRecurrenciaBk").AsString();
}

// A duration option in minutes, at least 1.
inline int MinutesOption(std::int64_t value) { return value < 1 ? 1 : static_cast<int>(value); }

}  // namespace vesora::CalendarFields
