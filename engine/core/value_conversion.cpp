// Fixed text forms and the in-place value converter. The converter reads the
// source value, computes the target value in a local, and only then writes
// the buffer, so that a failure half-way never leaves a mix of both.
#include "engine/core/value_conversion.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/numeric.h"
#include "engine/core/os_services.h"
#include "platform/os/object.h"
#include "platform/os/text_case.h"
#include "platform/os/utf8_text.h"

namespace vesora::vdblb {

namespace {

// Every int64_t lies in [-2^63, 2^63). A double holds this upper limit exactly but not INT64_MAX,
// which would round up to it, so range tests compare with "<" against this value.
constexpr double Int64Bound = 9223372036854775808.0;  // 2^63
// Stored when a number becomes a boolean, whereas a text stores 1. FromBoolean's caller tests for
// non-zero, so both forms read back as true.
constexpr uint16_t BooleanTrueConverted = 0xFFFF;

std::string Pad2(int value) { return value < 10 ? "0" + std::to_string(value) : std::to_string(value); }

// Pads a year to four digits: 99 gives "0099". Longer numbers keep all their digits, and the size
// test keeps the unsigned subtraction from wrapping.
std::string Pad4(int value) {
    std::string text = std::to_string(value);
    return std::string(text.size() < 4 ? 4 - text.size() : 0, '0') + text;
}

// Leaves value untouched when the text is not a number, so callers must test the result before
// they use it.
bool ReadInt(std::string_view text, int& value) {
    std::int32_t v;
    if (!TryStrToInt(std::string(text), v)) return false;
    value = v;
    return true;
}

// Changes only the letters a to z, byte for byte, so a position found in the result is also valid
// in the original text. TryAnsiTime relies on that when it erases the AM or PM marker.
std::string AsciiUpper(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

// A date plus a time of day. Before 30 December 1899 the whole part counts
// days backward while the fraction still counts forward from midnight.
TDateTime CombineDateTime(TDateTime date, TDateTime time) { return date < 0 ? date - time : date + time; }

// Splits at the first two "-" and leaves the range check to TryEncodeDate. For "2024-03-15", first
// is 4, rest is "03-15" and second is 2, which gives 2024, 3 and 15. A text with fewer than two
// dashes is no date.
std::optional<TDateTime> TryAnsiDate(std::string_view text) {
    const std::size_t first = text.find('-');
    if (first == std::string_view::npos) return std::nullopt;
    const std::string_view rest = text.substr(first + 1);
    const std::size_t second = rest.find('-');
    if (second == std::string_view::npos) return std::nullopt;
    int year, month, day;
    if (!ReadInt(text.substr(0, first), year) || !ReadInt(rest.substr(0, second), month) ||
        !ReadInt(rest.substr(second + 1), day))
        return std::nullopt;
    TDateTime value;
    if (!TryEncodeDate(year, month, day, value)) return std::nullopt;
    return value;
}

// Returns the time as a fraction of a day. The AM or PM marker goes first, so that only numbers
// and separators are left to split. "1:05:07.250 PM" becomes "1:05:07.250", then hour 1, minute 5,
// second 7 and 250 milliseconds, and the hour is finally raised to 13.
std::optional<TDateTime> TryAnsiTime(std::string_view text) {
    std::string t(text);
    const std::string upper = AsciiUpper(t);
    bool twelveHours = false, afternoon = false;
    std::size_t marker = upper.find("AM");
    if (marker == std::string::npos) {
        marker = upper.find("PM");
        afternoon = marker != std::string::npos;
    }
    if (marker != std::string::npos) {
        twelveHours = true;
        t.erase(marker, 2);
    }
    // Erasing the marker leaves the blank that stood before it, which would otherwise end up in
    // the last number's text.
    t = Trim(t);
    const std::size_t colon = t.find(':');
    if (colon == std::string::npos) return std::nullopt;
    const std::string_view rest = std::string_view(t).substr(colon + 1);
    // Seconds and milliseconds start at 0 because "10:05" is a complete time. Hour and minute have
    // no default, as each path below either reads them or returns.
    int hour, minute, second = 0, msec = 0;
    if (!ReadInt(std::string_view(t).substr(0, colon), hour)) return std::nullopt;
    const std::size_t colon2 = rest.find(':');
    if (colon2 == std::string_view::npos) {
        if (!ReadInt(rest, minute)) return std::nullopt;
    } else {
        const std::string_view seconds = rest.substr(colon2 + 1);
        const std::size_t dot = seconds.find('.');
        if (!ReadInt(rest.substr(0, colon2), minute) || !ReadInt(seconds.substr(0, dot), second)) return std::nullopt;
        // The digits after the dot are a count of milliseconds, not a decimal fraction, which
        // matches what FormatAnsiTime writes: ".7" is 7 milliseconds and ".250" is 250.
        if (dot != std::string_view::npos && !ReadInt(seconds.substr(dot + 1), msec)) return std::nullopt;
    }
    // 12 is the exception in both halves of the day: 12 AM becomes 0 and 12 PM stays 12, while 1
    // PM becomes 13 and 1 AM stays 1.
    if (twelveHours) {
        if (!afternoon && hour == 12) hour = 0;
        if (afternoon && hour != 12) hour += 12;
    }
    TDateTime value;
    if (!TryEncodeTime(hour, minute, second, msec, value)) return std::nullopt;
    return value;
}

// Only the first blank separates date from time, so the blank in "2024-03-15 1:05 PM" before the
// marker stays with the time. Without a blank, a colon tells a lone time from a lone date.
std::optional<TDateTime> TryAnsiDateTime(std::string_view text) {
    const std::size_t blank = text.find(' ');
    if (blank == std::string_view::npos)
        return text.find(':') != std::string_view::npos ? TryAnsiTime(text) : TryAnsiDate(text);
    const auto date = TryAnsiDate(text.substr(0, blank));
    const auto time = TryAnsiTime(text.substr(blank + 1));
    // Both halves must parse; a good date with a bad time is not accepted as the date alone.
    if (!date || !time) return std::nullopt;
    return CombineDateTime(*date, *time);
}

// The value is narrowed to double before formatting. The separator is replaced afterwards, so the
// result has "." whatever the settings say.
std::string FloatToAnsiText(long double value, const TFormatSettings& settings) {
    std::string text = FloatToStr(static_cast<double>(value), settings);
    std::replace(text.begin(), text.end(), settings.DecimalSeparator, '.');
    return text;
}

// A fixed-form number text in the settings' format: every "." becomes the
// settings' decimal separator.
std::string ToSettingsNumber(std::string_view text, const TFormatSettings& settings) {
    std::string t(text);
    std::replace(t.begin(), t.end(), '.', settings.DecimalSeparator);
    return t;
}

// --- The converter's values ----------------------------------------------------------

int32_t DayNumberOf(TDateTime value) { return DateTimeToTimeStamp(value).Date; }

// A timestamp is held as one count of milliseconds, day number times MSecsPerDay plus the time of
// day. FromDateOrTime takes it apart the same way.
double TimeStampOf(TDateTime value) { return TimeStampToMSecs(DateTimeToTimeStamp(value)); }

// Day numbers and TDateTime count the same days from different origins: day number DateDelta is
// TDateTime 0, 30 December 1899.
TDateTime DateTimeOfDay(int32_t dayNumber) { return static_cast<double>(dayNumber) - DateDelta; }

// Goes through CombineDateTime because a plain sum is wrong for days before the origin. Day
// DateDelta - 1 at 06:00 is -1 - 0.25 = -1.25, not -0.75.
TDateTime DateTimeOf(int32_t dayNumber, int32_t msecs) {
    return CombineDateTime(DateTimeOfDay(dayNumber), static_cast<double>(msecs) / MSecsPerDay);
}

// Day numbers start at 1, so the 0 of a zeroed field is not a date that can be written as text.
bool IsValidDayNumber(int64_t day) { return day >= 1 && day <= MaxDayNumber; }
bool IsValidTimeOfDay(int64_t msecs) { return msecs >= 0 && msecs < MSecsPerDay; }

// The target value as bytes, before it is written into the buffer.
struct TTarget {
    // The exact bytes to store, in the machine's own layout. A number has the size of its type; a
    // text includes its terminating zero.
    std::vector<uint8_t> Bytes;

    // The number of bytes follows from the argument's type, so callers must cast to the exact
    // stored type. A boolean passed as a plain int would write four bytes instead of two.
    template <typename T>
    static TTarget Of(T value) {
        TTarget t;
        t.Bytes.resize(sizeof value);
        std::memcpy(t.Bytes.data(), &value, sizeof value);
        return t;
    }
    static TTarget Text(const std::string& text) {
        TTarget t;
        t.Bytes.reserve(text.size() + 1);
        t.Bytes.assign(text.begin(), text.end());
        t.Bytes.push_back(0);
        return t;
    }
};

// Copies instead of casting the pointer, because a field inside a buffer need not be aligned for
// T. The buffer must hold at least sizeof(T) bytes.
template <typename T>
T Load(const uint8_t* source) {
    T value;
    std::memcpy(&value, source, sizeof value);
    return value;
}

bool IsIntegerType(uint8_t type) {
    return type == TYPE_SMALLINT || type == TYPE_WORD || type == TYPE_INTEGER || type == TYPE_LARGEINT;
}

bool IsBytesType(uint8_t type) { return type == TYPE_BYTES || type == TYPE_VARBYTES; }

// An integer as the target integer type; a value outside the type's range
// does not convert (cutting it to the low bits would store another number).
std::optional<TTarget> IntegerTarget(int64_t value, uint8_t targetType) {
    switch (targetType) {
        case TYPE_SMALLINT:
            if (value < INT16_MIN || value > INT16_MAX) return std::nullopt;
            return TTarget::Of(static_cast<int16_t>(value));
        case TYPE_WORD:
            if (value < 0 || value > UINT16_MAX) return std::nullopt;
            return TTarget::Of(static_cast<uint16_t>(value));
        case TYPE_INTEGER:
            if (value < INT32_MIN || value > INT32_MAX) return std::nullopt;
            return TTarget::Of(static_cast<int32_t>(value));
        // Reached for TYPE_LARGEINT, which holds every int64_t. Callers pass integer types only;
        // another type would silently get eight bytes here.
        default: return TTarget::Of(value);
    }
}

// Takes the amount multiplied by CurrencyScale, the same form TCurrency::Value has. When
// CurrencyToBcd reports failure, the whole conversion fails.
std::optional<TTarget> BcdTarget(int64_t currency, uint8_t scale) {
    TBcd bcd;
    if (!CurrencyToBcd(scale, bcd, currency)) return std::nullopt;
    return TTarget::Of(bcd);
}

// The source's own bytes as the value of a bytes target.
TTarget RawTarget(const uint8_t* buffer, std::size_t count) {
    TTarget t;
    t.Bytes.assign(buffer, buffer + count);
    return t;
}

// Drops the fraction toward zero, so -2.9 gives -2. The test is written as a negated range so that
// NaN, for which both comparisons are false, is refused too; casting a value outside the range
// would be undefined.
std::optional<int64_t> TruncatedFloat(double value) {
    if (!(value >= -Int64Bound && value < Int64Bound)) return std::nullopt;
    return static_cast<int64_t>(value);
}

// Parses the text by the rules of the target type and returns nothing when it does not fit them. A
// text target needs no case here, since ConvertFieldValue handles equal types before it calls
// this.
std::optional<TTarget> FromString(std::string_view text, uint16_t sourceSize, uint8_t targetScale,
                                  uint16_t targetSize, uint8_t targetType, const TFormatSettings& settings) {
    switch (targetType) {
        case TYPE_DATE: {
            const auto date = TryAnsiDate(text);
            if (!date) return std::nullopt;
            return TTarget::Of(DayNumberOf(*date));
        }
        case TYPE_TIME: {
            const auto time = TryAnsiTime(text);
            if (!time) return std::nullopt;
            return TTarget::Of(DateTimeToTimeStamp(*time).Time);
        }
        case TYPE_TIMESTAMP: {
            const auto value = TryAnsiDateTime(text);
            if (!value) return std::nullopt;
            return TTarget::Of(TimeStampOf(*value));
        }
        case TYPE_BOOLEAN: {
            // Tested first because ParseAnsiBoolean throws on any other text. The float case below
            // pairs its test and its parser for the same reason.
            if (!IsValidAnsiBoolean(text)) return std::nullopt;
            return TTarget::Of(static_cast<uint16_t>(ParseAnsiBoolean(text) ? 1 : 0));
        }
        case TYPE_SMALLINT:
        case TYPE_WORD:
        case TYPE_INTEGER: {
            int32_t value;
            // The text is read as 32 bits and narrowed afterwards, so "70000" parses but is then
            // refused for both 16-bit types.
            if (!TryStrToInt(std::string(text), value)) return std::nullopt;
            return IntegerTarget(value, targetType);
        }
        case TYPE_LARGEINT: {
            int64_t value;
            if (!TryStrToInt64(std::string(text), value)) return std::nullopt;
            return TTarget::Of(value);
        }
        case TYPE_FLOAT: {
            if (!IsValidFloat(text, settings)) return std::nullopt;
            return TTarget::Of(ParseAnsiFloat(text, settings));
        }
        case TYPE_BCD: {
            TCurrency currency;
            if (!TryStrToCurr(std::string(text), currency, settings)) return std::nullopt;
            return BcdTarget(currency.Value, targetScale);
        }
        case TYPE_BYTES:
        case TYPE_VARBYTES: {
            TTarget t;
            // The result is as long as the smaller field, zero-filled behind the text. With "abc",
            // a source size of 10 and a target size of 5, it is the three letters and two zero
            // bytes.
            t.Bytes.assign(std::min(sourceSize, targetSize), 0);
            std::memcpy(t.Bytes.data(), text.data(), std::min(text.size(), t.Bytes.size()));
            return t;
        }
        default: return std::nullopt;
    }
}

// Serves the four integer source types, already widened to 64 bits. The buffer and byte count
// matter only to a bytes target, which takes the source's stored bytes rather than the widened
// number.
std::optional<TTarget> FromInteger(int64_t value, uint8_t targetScale, uint8_t targetType,
                                   const uint8_t* buffer, std::size_t bytes) {
    if (IsIntegerType(targetType)) return IntegerTarget(value, targetType);
    switch (targetType) {
        case TYPE_STRING: return TTarget::Text(std::to_string(value));
        case TYPE_BOOLEAN: return TTarget::Of(static_cast<uint16_t>(value != 0 ? BooleanTrueConverted : 0));
        case TYPE_FLOAT: return TTarget::Of(static_cast<double>(value));
        case TYPE_BCD: {
            // Dividing the limits by the scale tests the range without performing the
            // multiplication that could overflow.
            if (value > INT64_MAX / CurrencyScale || value < INT64_MIN / CurrencyScale) return std::nullopt;
            return BcdTarget(value * CurrencyScale, targetScale);
        }
        case TYPE_BYTES:
        case TYPE_VARBYTES: return RawTarget(buffer, bytes);
        default: return std::nullopt;
    }
}

std::optional<TTarget> FromBoolean(bool value, uint8_t targetScale, uint8_t targetType, const uint8_t* buffer,
                                   std::size_t bytes) {
    if (IsIntegerType(targetType)) return IntegerTarget(value ? 1 : 0, targetType);
    switch (targetType) {
        case TYPE_STRING: return TTarget::Text(FormatAnsiBoolean(value));
        case TYPE_FLOAT: return TTarget::Of(value ? 1.0 : 0.0);
        // CurrencyScale is the amount 1 in scaled form, so true becomes a BCD 1.
        case TYPE_BCD: return BcdTarget(value ? CurrencyScale : 0, targetScale);
        case TYPE_BYTES:
        case TYPE_VARBYTES: return RawTarget(buffer, bytes);
        default: return std::nullopt;
    }
}

std::optional<TTarget> FromFloat(double value, uint8_t targetScale, uint8_t targetType, const uint8_t* buffer,
                                 std::size_t bytes, const TFormatSettings& settings) {
    // The fraction is dropped before the range is tested. 40000.7 becomes 40000, which fits
    // TYPE_WORD but is refused for TYPE_SMALLINT.
    if (IsIntegerType(targetType)) {
        const auto whole = TruncatedFloat(value);
        if (!whole) return std::nullopt;
        return IntegerTarget(*whole, targetType);
    }
    switch (targetType) {
        case TYPE_STRING: return TTarget::Text(FormatAnsiFloat(value, settings));
        // Compares the unrounded value, so 0.3 is true although it converts to the integer 0. NaN
        // differs from 0.0 and is true as well.
        case TYPE_BOOLEAN: return TTarget::Of(static_cast<uint16_t>(value != 0.0 ? BooleanTrueConverted : 0));
        case TYPE_BCD: {
            TCurrency currency;
            if (!TCurrency::TryFromDouble(value, currency)) return std::nullopt;
            return BcdTarget(currency.Value, targetScale);
        }
        case TYPE_BYTES:
        case TYPE_VARBYTES: return RawTarget(buffer, bytes);
        default: return std::nullopt;
    }
}

// Each conversion starts from the amount as a scaled 64-bit integer, so a BCD that
// TryBcdToCurrency refuses fails for every target, a bytes target included.
std::optional<TTarget> FromBcd(const uint8_t* buffer, uint8_t targetType, std::size_t bytes,
                               const TFormatSettings& settings) {
    int64_t currency;
    if (!TryBcdToCurrency(Load<TBcd>(buffer), currency)) return std::nullopt;
    // Integer division drops the fraction toward zero: 12.99 gives 12 and -12.99 gives -12.
    if (IsIntegerType(targetType)) return IntegerTarget(currency / CurrencyScale, targetType);
    switch (targetType) {
        case TYPE_STRING: return TTarget::Text(CurrToStr(TCurrency::FromScaled(currency), settings));
        case TYPE_FLOAT: return TTarget::Of(static_cast<double>(currency) / CurrencyScale);
        // Tests the scaled amount, so 0.5 counts as true even though its whole part is 0.
        case TYPE_BOOLEAN: return TTarget::Of(static_cast<uint16_t>(currency != 0 ? BooleanTrueConverted : 0));
        case TYPE_BYTES:
        case TYPE_VARBYTES: return RawTarget(buffer, bytes);
        default: return std::nullopt;
    }
}

std::optional<TTarget> FromDateOrTime(uint8_t sourceType, const uint8_t* buffer, uint8_t targetType,
                                      std::size_t bytes) {
    // Handled before any range test, so a bytes target gets the stored bytes even when they are no
    // valid date or time.
    if (IsBytesType(targetType)) return RawTarget(buffer, bytes);
    if (sourceType == TYPE_DATE) {
        const int32_t day = Load<int32_t>(buffer);
        if (targetType == TYPE_STRING && IsValidDayNumber(day)) return TTarget::Text(FormatAnsiDate(DateTimeOfDay(day)));
        // The timestamp of a date is midnight at its start, so no time of day is added.
        if (targetType == TYPE_TIMESTAMP) return TTarget::Of(static_cast<double>(day) * MSecsPerDay);
        return std::nullopt;
    }
    if (sourceType == TYPE_TIME) {
        const int32_t msecs = Load<int32_t>(buffer);
        if (!IsValidTimeOfDay(msecs)) return std::nullopt;
        if (targetType == TYPE_STRING)
            return TTarget::Text(FormatAnsiTime(1, static_cast<double>(msecs) / MSecsPerDay));
        if (targetType == TYPE_TIMESTAMP) {
            // A time has no day of its own, so the current date is supplied. The result therefore
            // depends on the day the conversion runs.
            const int32_t today = DateTimeToTimeStamp(Now()).Date;
            return TTarget::Of(static_cast<double>(today) * MSecsPerDay + msecs);
        }
        return std::nullopt;
    }
    // A timestamp, rounded to whole milliseconds and split into day and time.
    const double stamp = std::nearbyint(Load<double>(buffer));
    // The lower bound refuses negative stamps and the negation refuses NaN. The upper bound keeps
    // the day number within int32_t, which the cast below needs.
    if (!(stamp >= 0 && stamp < static_cast<double>(INT32_MAX) * MSecsPerDay)) return std::nullopt;
    const auto msecs = static_cast<int64_t>(stamp);
    // For a stamp of 176,400,000 the division gives day 2, and the remainder is 3,600,000
    // milliseconds, which is 01:00.
    const auto day = static_cast<int32_t>(msecs / MSecsPerDay);
    const auto time = static_cast<int32_t>(msecs % MSecsPerDay);
    switch (targetType) {
        case TYPE_STRING:
            // Only the text form needs a real calendar day. The date and time targets take their
            // part of the stamp as it is.
            if (!IsValidDayNumber(day)) return std::nullopt;
            return TTarget::Text(FormatAnsiDateTime(1, DateTimeOf(day, time)));
        case TYPE_DATE: return TTarget::Of(day);
        case TYPE_TIME: return TTarget::Of(time);
        default: return std::nullopt;
    }
}

// The zero value a failed conversion leaves: the date-time origin for a date
// or timestamp made from a text, else zero bytes.
void WriteZeroValue(uint8_t* buffer, uint8_t sourceType, uint8_t targetType, uint16_t targetSize) {
    // The whole target is cleared first, so that no source bytes remain behind an origin value
    // shorter than the field. The size tests below keep that value from being written past a small
    // target.
    std::memset(buffer, 0, targetSize);
    if (sourceType != TYPE_STRING) return;
    if (targetType == TYPE_DATE && targetSize >= sizeof(int32_t)) {
        const int32_t origin = DateDelta;
        std::memcpy(buffer, &origin, sizeof origin);
    } else if (targetType == TYPE_TIMESTAMP && targetSize >= sizeof(double)) {
        const double origin = OriginTimeStamp;
        std::memcpy(buffer, &origin, sizeof origin);
    }
}

}  // namespace

// --- Fixed text forms ---------------------------------------------------------------------

std::string FormatAnsiDate(TDateTime Value) {
    // Writes the form TryAnsiDate reads, with zero padding: 5 March 2024 is "2024-03-05".
    int year, month, day;
    DecodeDate(Value, year, month, day);
    return Pad4(year) + "-" + Pad2(month) + "-" + Pad2(day);
}

// Only the value 1 selects the 24-hour form. Seconds are left out when they are 0: 13:05 gives
// "13:05", while 13:05:07 in the 12-hour form gives "01:05:07 PM".
std::string FormatAnsiTime(int TwentyFourHour, TDateTime Value) {
    int hour, minute, second, msec;
    DecodeTime(Value, hour, minute, second, msec);
    std::string suffix;
    if (TwentyFourHour != 1) {
        // The suffix must be chosen before the hour is reduced, which loses the half of the day.
        // Hours 0 and 12 both reduce to 0 and are written as 12, the first with AM and the second
        // with PM.
        suffix = hour < 12 ? " AM" : " PM";
        hour %= 12;
        if (hour == 0) hour = 12;
    }
    std::string text = Pad2(hour) + ":" + Pad2(minute);
    if (second != 0) {
        text += ":" + Pad2(second);
        // Written without padding, as a count that TryAnsiTime reads back as a whole number.
        if (msec != 0) text += "." + std::to_string(msec);
    }
    return text + suffix;
}

// The single blank is where TryAnsiDateTime splits the text again.
std::string FormatAnsiDateTime(int TwentyFourHour, TDateTime Value) {
    return FormatAnsiDate(Value) + " " + FormatAnsiTime(TwentyFourHour, Value);
}

std::string FormatAnsiBoolean(bool Value) { return Value ? "True" : "False"; }

std::string FormatAnsiFloat(long double Value, const TFormatSettings& Settings) {
    return FloatToAnsiText(Value, Settings);
}

// Value is an amount multiplied by CurrencyScale, as ParseAnsiCurrency returns it.
std::string FormatAnsiCurrency(int64_t Value, const TFormatSettings& Settings) {
    std::string text = CurrToStr(TCurrency::FromScaled(Value), Settings);
    std::replace(text.begin(), text.end(), Settings.DecimalSeparator, '.');
    return text;
}

// Always throws, and callers depend on it: the parsers below dereference an empty optional or run
// off their end if it returns. The copy gives the text the terminating zero a view need not have.
void RaiseConvertError(const char* MessageFormat, std::string_view Text) {
    throw EConvertError(Format(MessageFormat, std::string(Text).c_str()));
}

// The throwing counterpart of TryAnsiDate. This function and the two after it add only the error,
// so the rules for what counts as a date or time stay in the Try functions.
TDateTime ParseAnsiDate(std::string_view Text) {
    const auto value = TryAnsiDate(Text);
    if (!value) RaiseConvertError(SInvalidDate, Text);
    return *value;
}

TDateTime ParseAnsiTime(std::string_view Text) {
    const auto value = TryAnsiTime(Text);
    if (!value) RaiseConvertError(SInvalidTime, Text);
    return *value;
}

TDateTime ParseAnsiDateTime(std::string_view Text) {
    const auto value = TryAnsiDateTime(Text);
    if (!value) RaiseConvertError(SInvalidDateTime, Text);
    return *value;
}

bool ParseAnsiBoolean(std::string_view Text) {
    if (SameText(Text, "TRUE")) return true;
    if (SameText(Text, "FALSE")) return false;
    RaiseConvertError(SInvalidBoolean, Text);
}

double ParseAnsiFloat(std::string_view Text, const TFormatSettings& Settings) {
    double value;
    // The text is converted for parsing only; the error message shows it as the caller passed it.
    if (!TryStrToFloat(ToSettingsNumber(Text, Settings), value, Settings)) RaiseConvertError(SInvalidFloat, Text);
    return value;
}

int64_t ParseAnsiCurrency(std::string_view Text, const TFormatSettings& Settings) {
    TCurrency value;
    if (!TryStrToCurr(ToSettingsNumber(Text, Settings), value, Settings)) RaiseConvertError(SInvalidFloat, Text);
    // Returns the scaled integer, not whole units, ready for FormatAnsiCurrency.
    return value.Value;
}

// --- Validity tests -----------------------------------------------------------------------------

bool IsValidInteger(std::string_view Text) {
    int32_t value;
    return TryStrToInt(std::string(Text), value);
}

bool IsValidSmallInt(std::string_view Text) {
    int32_t value;
    // Parses 32 bits and then tests the narrower range, so "40000" is a number but not a valid
    // smallint.
    return TryStrToInt(std::string(Text), value) && value >= INT16_MIN && value <= INT16_MAX;
}

bool IsValidWord(std::string_view Text) {
    int32_t value;
    return TryStrToInt(std::string(Text), value) && value >= 0 && value <= UINT16_MAX;
}

bool IsValidLargeInt(std::string_view Text) {
    int64_t value;
    return TryStrToInt64(std::string(Text), value);
}

// Must prepare the text exactly as ParseAnsiFloat does, because FromString relies on this test to
// keep that parser from throwing.
bool IsValidFloat(std::string_view Text, const TFormatSettings& Settings) {
    double value;
    return TryStrToFloat(ToSettingsNumber(Text, Settings), value, Settings);
}

bool IsValidAnsiCurrency(std::string_view Text, const TFormatSettings& Settings) {
    TCurrency value;
    return TryStrToCurr(ToSettingsNumber(Text, Settings), value, Settings);
}

// Accepts the same two words as ParseAnsiBoolean, in any letter case. The two must change
// together, since FromString calls the parser after this test.
bool IsValidAnsiBoolean(std::string_view Text) { return SameText(Text, "TRUE") || SameText(Text, "FALSE"); }
bool IsValidAnsiDate(std::string_view Text) { return TryAnsiDate(Text).has_value(); }
bool IsValidAnsiTime(std::string_view Text) { return TryAnsiTime(Text).has_value(); }
bool IsValidAnsiDateTime(std::string_view Text) { return TryAnsiDateTime(Text).has_value(); }

// Unlike IsValidAnsiDate, this follows the date format of the settings, as do the time and
// date-time tests after it.
bool IsValidDate(std::string_view Text, const TFormatSettings& Settings) {
    TDateTime value;
    return TryStrToDate(std::string(Text), value, Settings);
}

bool IsValidTime(std::string_view Text, const TFormatSettings& Settings) {
    TDateTime value;
    return TryStrToTime(std::string(Text), value, Settings);
}

bool IsValidDateTime(std::string_view Text, const TFormatSettings& Settings) {
    TDateTime value;
    return TryStrToDateTime(std::string(Text), value, Settings);
}

// --- Values in buffers ----------------------------------------------------------------------------

bool ParseAnsiDateTimeValue(void* Buffer, uint8_t DataType, std::size_t BufferSize) {
    // Other types have nothing to parse, so their buffer stays as it is and the call succeeds.
    if (DataType != TYPE_DATE && DataType != TYPE_TIME && DataType != TYPE_TIMESTAMP) return true;
    auto* bytes = static_cast<uint8_t*>(Buffer);
    // Copied out because the binary result replaces the text in the same buffer. The length is
    // bounded by BufferSize, so a text without a terminating zero is not read past its end.
    const std::string text(reinterpret_cast<const char*>(bytes), strnlen(reinterpret_cast<const char*>(bytes), BufferSize));
    const uint16_t size = DataType == TYPE_TIMESTAMP ? sizeof(double) : sizeof(int32_t);
    // The buffer must have room for the binary value, eight bytes for a timestamp and four for a
    // date or time. A smaller one is refused with its text left in place.
    if (BufferSize < size) return false;
    const auto value = FromString(text, 0, 0, size, DataType, FormatSettings);
    if (!value) {
        // TYPE_STRING is passed as the source so that an unreadable date or timestamp becomes the
        // origin; a time becomes 0.
        WriteZeroValue(bytes, TYPE_STRING, DataType, size);
        return false;
    }
    std::memcpy(bytes, value->Bytes.data(), value->Bytes.size());
    return true;
}

std::string CreateGuidText() {
    const TGuid guid = NewGuid();
    // Writes 38 characters, braces included. The first two bytes of Data4 form the fourth group
    // and the other six the last one.
    return Format("{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", guid.Data1, guid.Data2, guid.Data3,
                  guid.Data4[0], guid.Data4[1], guid.Data4[2], guid.Data4[3], guid.Data4[4], guid.Data4[5],
                  guid.Data4[6], guid.Data4[7]);
}

// Converts in place, so Buffer must be large enough for the source and the target value alike.
// Equal types and raw sources are settled early; the rest go through a helper that only reads the
// buffer. False means that the value did not convert and the target was zeroed, or set to the
// origin for a date or timestamp from text.
bool ConvertFieldValue(uint8_t SourceType, uint16_t SourceSize, uint8_t SourceScale, void* Buffer,
                       uint8_t TargetScale, uint16_t TargetSize, uint8_t TargetType, const TFormatSettings& Settings) {
    (void)SourceScale;
    auto* buffer = static_cast<uint8_t*>(Buffer);
    // Bytes that both fields have. Raw copies are limited to it, so they neither read past the
    // source nor exceed the target.
    const std::size_t common = std::min(SourceSize, TargetSize);

    // Fields of one type already hold the right form; only a text moving to a shorter field needs
    // work.
    if (SourceType == TargetType) {
        if (SourceType == TYPE_STRING && SourceSize > TargetSize && TargetSize > 0) {
            // Keep what fits before the terminator, whole characters only.
            auto* text = reinterpret_cast<char*>(buffer);
            const std::string_view value(text, strnlen(text, SourceSize));
            // One byte is kept for the terminator. With a TargetSize of 5, "abcé" has five bytes
            // and four may stay; the fourth is the first half of "é", so kept is 3 and both bytes
            // of that letter are zeroed.
            const std::size_t kept = CutUtf8(value, TargetSize - 1u).size();
            if (kept < value.size()) std::memset(text + kept, 0, value.size() - kept);
            // Needed even when nothing was cut, since this byte may hold leftovers from behind an
            // earlier terminator.
            text[TargetSize - 1] = 0;
        }
        return true;
    }
    switch (SourceType) {
        case TYPE_BLOB: return true;
        case TYPE_BYTES:
        case TYPE_VARBYTES:
            if (TargetType == TYPE_BLOB) {
                std::memset(buffer, 0, TargetSize);
                return false;
            }
            // The bytes stay in place as the target's value. When the field shrinks, its last byte
            // gives way to a zero, which ends a text target.
            if (SourceSize > TargetSize && TargetSize > 0) buffer[TargetSize - 1] = 0;
            return true;
        default: break;
    }

    // Stays empty until a helper succeeds, so that refusal and exception lead to the same failure
    // path below.
    std::optional<TTarget> target;
    try {
        switch (SourceType) {
            case TYPE_STRING: {
                const auto* text = reinterpret_cast<const char*>(buffer);
                // The field size bounds the search for the terminator, so a text that fills its
                // field completely is read correctly.
                target = FromString(std::string_view(text, strnlen(text, SourceSize)), SourceSize, TargetScale,
                                    TargetSize, TargetType, Settings);
                break;
            }
            case TYPE_SMALLINT: target = FromInteger(Load<int16_t>(buffer), TargetScale, TargetType, buffer, common); break;
            case TYPE_WORD: target = FromInteger(Load<uint16_t>(buffer), TargetScale, TargetType, buffer, common); break;
            case TYPE_INTEGER: target = FromInteger(Load<int32_t>(buffer), TargetScale, TargetType, buffer, common); break;
            case TYPE_LARGEINT: target = FromInteger(Load<int64_t>(buffer), TargetScale, TargetType, buffer, common); break;
            case TYPE_BOOLEAN: target = FromBoolean(Load<uint16_t>(buffer) != 0, TargetScale, TargetType, buffer, common); break;
            case TYPE_FLOAT:
                target = FromFloat(Load<double>(buffer), TargetScale, TargetType, buffer, common, Settings);
                break;
            case TYPE_BCD: target = FromBcd(buffer, TargetType, common, Settings); break;
            case TYPE_DATE:
            case TYPE_TIME:
            case TYPE_TIMESTAMP: target = FromDateOrTime(SourceType, buffer, TargetType, common); break;
            default: return true;  // a type the engine does not know: left as it is
        }
    } catch (const std::exception&) {
        // An error thrown while parsing or formatting counts as a failed conversion and does not
        // reach the caller.
        target.reset();
    }
    if (!target) {
        WriteZeroValue(buffer, SourceType, TargetType, TargetSize);
        return false;
    }
    // A bytes target is written over its full size, because its value may be shorter than the
    // field. Other targets write just the bytes of their value.
    if (IsBytesType(TargetType)) {
        // The common bytes, the rest of the target zero.
        std::vector<uint8_t> bytes(TargetSize, 0);
        std::memcpy(bytes.data(), target->Bytes.data(), std::min(target->Bytes.size(), bytes.size()));
        std::memcpy(buffer, bytes.data(), bytes.size());
    } else {
        std::memcpy(buffer, target->Bytes.data(), target->Bytes.size());
    }
    return true;
}

}  // namespace vesora::vdblb

namespace vesora::vdben {

// Tells whether a text can stand as a value of the type, without converting it. Besides literals,
// the date and time types accept the CURRENT_ words, in any letter case.
bool IsValidValueText(std::string_view Text, uint8_t DataType) {
    using namespace vdblb;
    // Tested before the type, so an empty text is valid even for a blob, which refuses every other
    // text.
    if (Text.empty()) return true;
    switch (DataType) {
        case TYPE_STRING:
        case TYPE_BYTES:
        case TYPE_VARBYTES: return true;
        case TYPE_BLOB: return false;
        case TYPE_DATE: return SameText(Text, "CURRENT_DATE") || IsValidAnsiDate(Text);
        case TYPE_TIME: return SameText(Text, "CURRENT_TIME") || IsValidAnsiTime(Text);
        case TYPE_TIMESTAMP:
            // A timestamp may also be given as a date or a time alone. The separate time test
            // matters for "1:05 PM": TryAnsiDateTime splits it at the blank and tries "1:05" as a
            // date, which fails.
            return SameText(Text, "CURRENT_TIMESTAMP") || SameText(Text, "CURRENT_DATE") ||
                   SameText(Text, "CURRENT_TIME") || IsValidAnsiDate(Text) || IsValidAnsiDateTime(Text) ||
                   IsValidAnsiTime(Text);
        case TYPE_BOOLEAN: return IsValidAnsiBoolean(Text);
        case TYPE_SMALLINT: return IsValidSmallInt(Text);
        case TYPE_WORD: return IsValidWord(Text);
        case TYPE_INTEGER: return IsValidInteger(Text);
        case TYPE_LARGEINT: return IsValidLargeInt(Text);
        case TYPE_FLOAT: return IsValidFloat(Text);
        case TYPE_BCD: return IsValidAnsiCurrency(Text);
        // Types not listed accept any text, much as ConvertFieldValue leaves the value of an
        // unknown source type as it is.
        default: return true;
    }
}

}  // namespace vesora::vdben
