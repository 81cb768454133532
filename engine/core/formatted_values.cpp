// Formatted date, time and number texts.
#include "engine/core/formatted_values.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <vector>

#include "engine/core/numeric.h"
#include "engine/core/value_conversion.h"
#include "platform/os/object.h"
#include "platform/os/text_case.h"

namespace vesora::vdblb {

namespace {

// Turns dates, times and decimal numbers into text and back, following a caller's format or
// decimal separator. Reading a date or time first reduces the format to its component order and
// one separator, then cuts the text into parts and matches them to components by position. The
// text-taking functions raise on bad input. The buffer routines work in place: they copy or load
// the content before overwriting it with the result, and turn parse errors into a stored default
// and a false result.
constexpr int TwoDigitYearWindow = 50;

char UpperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// The components of a format in order, its separator (0: none) and, for
// times, whether it asks for 12-hour reading.
struct TFormatLayout {
    // Upper-case letters in format order; a component's index here is also the index of its part
    // in the text.
    std::vector<char> Components;
    char Separator = 0;
    bool TwelveHours = false;
};

// Scans the format once and collects each run of a known letter as one component, up to
// maxComponents. For a time format, "hh:mm:ss.zzz ampm" gives H, M, S, Z, separator ":" and
// twelve-hour reading.
TFormatLayout Layout(std::string_view format, std::string_view letters, std::size_t maxComponents, bool time) {
    TFormatLayout layout;
    char last = 0;  // the letter of the run being read; 0 after anything else
    for (std::size_t i = 0; i < format.size(); ++i) {
        const char c = UpperAscii(format[i]);
        // A blank leaves last as it is, so "d d" is still one component, while "d/d" makes two.
        if (c == ' ') continue;
        // Must come before the letter test: otherwise the M of "AM" or "PM" would be taken for
        // minutes.
        if (time && (c == 'A' || c == 'P') && i + 1 < format.size() && UpperAscii(format[i + 1]) == 'M') {
            layout.TwelveHours = true;
            ++i;
            last = 0;
            continue;
        }
        if (letters.find(c) != std::string_view::npos) {
            if (c != last && layout.Components.size() < maxComponents) layout.Components.push_back(c);
            last = c;
            continue;
        }
        // The first such character wins and is kept as written, not upper-cased. Later ones, like
        // the "." before milliseconds, merely end the run.
        if (layout.Separator == 0) layout.Separator = format[i];
        last = 0;
    }
    return layout;
}

// Refuses an empty part and leaves value untouched on failure, so a component that the format
// names must be present in the text.
bool ReadPart(std::string_view part, int& value) {
    std::int32_t v;
    if (part.empty() || !TryStrToInt(std::string(part), v)) return false;
    value = v;
    return true;
}

// Cuts off one part per step and reads it as the component at the same position. Returns nullopt
// when a named component is unreadable or the resulting date does not exist.
std::optional<TDateTime> TryDate(std::string_view text, std::string_view format) {
    const TFormatLayout layout = Layout(format, "DMY", 3, false);
    std::string_view remaining = text;
    int day = 0, month = 0, year = 0;
    for (std::size_t i = 0; i < 3; ++i) {
        std::string_view part = remaining;
        const std::size_t sep = layout.Separator ? remaining.find(layout.Separator) : std::string_view::npos;
        if (sep != std::string_view::npos) {
            part = remaining.substr(0, sep);
            remaining = remaining.substr(sep + 1);
        } else {
            // The last part takes all that is left; further components then see an empty part,
            // which ReadPart refuses.
            remaining = {};
        }
        // A format with fewer than three components leaves the missing ones at 0 for TryEncodeDate
        // to judge.
        if (i >= layout.Components.size()) continue;
        switch (layout.Components[i]) {
            case 'D':
                if (!ReadPart(part, day)) return std::nullopt;
                break;
            case 'M':
                if (!ReadPart(part, month)) return std::nullopt;
                break;
            default: {
                if (!ReadPart(part, year)) return std::nullopt;
                // The length of the text decides, not the number: "0030" stays the year 30, while
                // "30" is moved into the window.
                if (Trim(part).size() <= 2) {
                    // If the current year is 2024, base is 1974 and its century 1900: "80" becomes
                    // 1980, while "30" becomes 1930, which lies before 1974 and so moves on to
                    // 2030.
                    const int base = CurrentYear() - TwoDigitYearWindow;
                    year += base / 100 * 100;
                    if (year < base) year += 100;
                }
            }
        }
    }
    TDateTime value;
    if (!TryEncodeDate(year, month, day, value)) return std::nullopt;
    return value;
}

// Removes the first occurrence of a marker, any case; true when there was one.
bool RemoveMarker(std::string& part, std::string_view marker) {
    // The upper-cased copy has the same length, so a position found in it is valid in part as
    // well.
    std::string upper = part;
    std::transform(upper.begin(), upper.end(), upper.begin(), UpperAscii);
    const std::size_t at = upper.find(marker);
    if (at == std::string::npos) return false;
    part.erase(at, marker.size());
    part = Trim(part);
    return true;
}

// Cuts the text into four parts, strips the AM and PM markers, then places each number by its
// component letter, so the format may list hours, minutes, seconds and milliseconds in any order.
std::optional<TDateTime> TryTime(std::string_view text, std::string_view format) {
    const TFormatLayout layout = Layout(format, "HMSZ", 4, true);
    std::string parts[4];
    std::string_view remaining = text;
    for (std::string& part : parts) {
        const std::size_t sep = layout.Separator ? remaining.find(layout.Separator) : std::string_view::npos;
        const std::size_t dot = remaining.find('.');
        // The format's separator goes first and "." is the fallback, since the layout keeps a
        // single separator. With ":", "10:20:30.125" gives 10, 20, 30 and 125.
        const std::size_t cut = sep != std::string_view::npos ? sep : dot;
        if (cut != std::string_view::npos) {
            part = std::string(remaining.substr(0, cut));
            remaining = remaining.substr(cut + 1);
        } else {
            part = std::string(remaining);
            remaining = {};
        }
    }
    // Every part is searched because the marker sticks to whichever part it follows: "9:05 pm" is
    // cut into "9" and "05 pm". The marker must go before ReadPart sees the part. A text without
    // one counts as morning.
    bool afternoon = false;
    if (layout.TwelveHours)
        for (std::string& part : parts)
            if (!RemoveMarker(part, "AM") && RemoveMarker(part, "PM")) afternoon = true;
    int values[4] = {0, 0, 0, 0};  // hour, minute, second, milliseconds
    for (std::size_t i = 0; i < layout.Components.size(); ++i) {
        // The index in "HMSZ" is the slot in values; components the format lacks stay 0.
        const std::size_t slot = std::string_view("HMSZ").find(layout.Components[i]);
        if (!ReadPart(parts[i], values[slot])) return std::nullopt;
    }
    int hour = values[0];
    if (layout.TwelveHours) {
        // 12 AM is hour 0 and 12 PM stays 12; other afternoon hours gain 12, so 9 PM becomes 21.
        if (hour == 12 && !afternoon) hour = 0;
        else if (hour != 12 && afternoon) hour += 12;
    }
    TDateTime value;
    if (!TryEncodeTime(hour, values[1], values[2], values[3], value)) return std::nullopt;
    return value;
}

// Settings under which the format's own separators and AM/PM markers come
// out as written.
TFormatSettings LiteralSettings(const TFormatSettings& settings) {
    TFormatSettings literal = settings;
    // FormatDateTime treats "/" and ":" as placeholders for these settings, so each is mapped to
    // itself.
    literal.DateSeparator = '/';
    literal.TimeSeparator = ':';
    literal.TimeAMString = "AM";
    literal.TimePMString = "PM";
    return literal;
}

// A failed format: the text is empty.
bool FailText(uint8_t* buffer, std::size_t size) {
    // A buffer of size 0 has no room even for the terminator and is left alone.
    if (size > 0) buffer[0] = 0;
    return false;
}

// Writes the whole text with its terminator or nothing of it: eight characters need nine bytes,
// and a text that does not fit is never cut short.
bool WriteText(uint8_t* buffer, std::size_t size, const std::string& text) {
    if (text.size() + 1 > size) return FailText(buffer, size);
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return true;
}

// Copies bytes because the buffer need not be aligned for T. It writes exactly sizeof(T) bytes, so
// the argument's type must be that of the stored field.
template <typename T>
void Store(uint8_t* buffer, T value) {
    std::memcpy(buffer, &value, sizeof value);
}

// The counterpart of Store, with the same freedom from alignment; the caller checks beforehand
// that the buffer holds sizeof(T) bytes.
template <typename T>
T Load(const uint8_t* buffer) {
    T value;
    std::memcpy(&value, buffer, sizeof value);
    return value;
}

std::string ReplaceChar(std::string text, char from, char to) {
    std::replace(text.begin(), text.end(), from, to);
    return text;
}

}  // namespace

// Asks the clock on each call, so the window for two-digit years moves on with the year.
int CurrentYear() {
    int year, month, day;
    DecodeDate(Now(), year, month, day);
    return year;
}

TDateTime ParseDateWithFormat(std::string_view Text, std::string_view DateFormat) {
    const auto value = TryDate(Text, DateFormat);
    if (!value) RaiseConvertError(SInvalidDate, Text);
    return *value;
}

TDateTime ParseTimeWithFormat(std::string_view Text, std::string_view TimeFormat) {
    const auto value = TryTime(Text, TimeFormat);
    if (!value) RaiseConvertError(SInvalidTime, Text);
    return *value;
}

// Each half is parsed by its own function, so a bad half raises that function's error, quoting
// just that half.
TDateTime ParseDateTimeWithFormats(std::string_view Text, std::string_view DateFormat, std::string_view TimeFormat) {
    const std::size_t blank = Text.find(' ');
    if (blank == std::string_view::npos || DateFormat.empty() || TimeFormat.empty())
        RaiseConvertError(SInvalidDateTime, Text);
    const TDateTime date = ParseDateWithFormat(Text.substr(0, blank), DateFormat);
    const TDateTime time = ParseTimeWithFormat(Text.substr(blank + 1), TimeFormat);
    // In a negative TDateTime the fraction still counts forward from midnight of its day. Date -1
    // at 06:00 is -1.25; adding would give -0.75, which is 18:00 of day 0.
    return date < 0 ? date - time : date + time;
}

// Swaps every Separator for the settings' decimal separator before converting; the error still
// quotes the text as given.
double ParseFloatWithSeparator(std::string_view Text, char Separator, const TFormatSettings& Settings) {
    double value;
    if (!TryStrToFloat(ReplaceChar(std::string(Text), Separator, Settings.DecimalSeparator), value, Settings))
        RaiseConvertError(SInvalidFloat, Text);
    return value;
}

// Works like the float version but returns the scaled integer inside TCurrency, the form
// CurrencyToBcd takes.
int64_t ParseCurrencyWithSeparator(std::string_view Text, char Separator, const TFormatSettings& Settings) {
    TCurrency value;
    if (!TryStrToCurr(ReplaceChar(std::string(Text), Separator, Settings.DecimalSeparator), value, Settings))
        RaiseConvertError(SInvalidFloat, Text);
    return value.Value;
}

std::string FormatFloatWithSeparator(char Separator, long double Value, const TFormatSettings& Settings) {
    return ReplaceChar(FloatToStr(static_cast<double>(Value), Settings), Settings.DecimalSeparator, Separator);
}

std::string FormatCurrencyWithSeparator(char Separator, int64_t Value, const TFormatSettings& Settings) {
    return ReplaceChar(CurrToStr(TCurrency::FromScaled(Value), Settings), Settings.DecimalSeparator, Separator);
}

// Replaces the text in the buffer with its stored value. A buffer too small for that value gives
// false and is left unchanged.
bool ParseFormattedDateTimeValue(void* Buffer, uint8_t DataType, std::string_view DateFormat,
                                 std::string_view TimeFormat, std::size_t BufferSize) {
    if (DataType != TYPE_DATE && DataType != TYPE_TIME && DataType != TYPE_TIMESTAMP) return true;
    auto* buffer = static_cast<uint8_t*>(Buffer);
    const std::size_t size = DataType == TYPE_TIMESTAMP ? sizeof(double) : sizeof(int32_t);
    if (BufferSize < size) return false;
    // The copy is needed since Store overwrites the same bytes; strnlen keeps the read inside the
    // buffer when no terminator is found.
    const std::string text(reinterpret_cast<const char*>(buffer), strnlen(reinterpret_cast<const char*>(buffer), BufferSize));
    try {
        switch (DataType) {
            case TYPE_DATE: Store(buffer, DateTimeToTimeStamp(ParseDateWithFormat(text, DateFormat)).Date); break;
            case TYPE_TIME: Store(buffer, DateTimeToTimeStamp(ParseTimeWithFormat(text, TimeFormat)).Time); break;
            default:
                Store(buffer, TimeStampToMSecs(DateTimeToTimeStamp(ParseDateTimeWithFormats(text, DateFormat, TimeFormat))));
        }
        return true;
    } catch (const std::exception&) {
        // The cast fixes the width at four bytes, the size checked above for a date.
        if (DataType == TYPE_DATE) Store(buffer, static_cast<int32_t>(DateDelta));
        else if (DataType == TYPE_TIME) Store(buffer, int32_t{0});
        else Store(buffer, OriginTimeStamp);
        return false;
    }
}

// Replaces the stored value with its text, checking its range first so that an impossible value
// ends as an empty text.
bool FormatDateTimeValue(void* Buffer, uint8_t DataType, std::string_view DateFormat, std::string_view TimeFormat,
                         std::size_t BufferSize, const TFormatSettings& Settings) {
    if (DataType != TYPE_DATE && DataType != TYPE_TIME && DataType != TYPE_TIMESTAMP) return true;
    auto* buffer = static_cast<uint8_t*>(Buffer);
    if (BufferSize < (DataType == TYPE_TIMESTAMP ? sizeof(double) : sizeof(int32_t))) return FailText(buffer, BufferSize);
    const TFormatSettings literal = LiteralSettings(Settings);
    const std::string dateFormat(DateFormat), timeFormat(TimeFormat);
    std::string text;
    switch (DataType) {
        case TYPE_DATE: {
            const int32_t day = Load<int32_t>(buffer);
            if (day < 1 || day > MaxDayNumber) return FailText(buffer, BufferSize);
            // Stored day numbers run ahead of TDateTime by DateDelta, so day DateDelta itself
            // becomes 0.
            text = FormatDateTime(dateFormat, static_cast<double>(day) - DateDelta, literal);
            break;
        }
        case TYPE_TIME: {
            const int32_t msecs = Load<int32_t>(buffer);
            if (msecs < 0 || msecs >= MSecsPerDay) return FailText(buffer, BufferSize);
            // The division must be done in double: half a day of milliseconds gives 0.5, where
            // integers would give 0.
            text = FormatDateTime(timeFormat, static_cast<double>(msecs) / MSecsPerDay, literal);
            break;
        }
        default: {
            const double stamp = std::nearbyint(Load<double>(buffer));
            // Accepts day 1 up to the last millisecond of MaxDayNumber. Written as a negated range
            // so that NaN, which fails every comparison, is refused too. Rounding comes first, so
            // a value rounded up to the limit is refused.
            if (!(stamp >= MSecsPerDay && stamp < (static_cast<double>(MaxDayNumber) + 1) * MSecsPerDay))
                return FailText(buffer, BufferSize);
            const TDateTime value = TimeStampToDateTime(MSecsToTimeStamp(stamp));
            // The blank between the halves is where ParseDateTimeWithFormats splits the text.
            text = FormatDateTime(dateFormat, value, literal) + " " + FormatDateTime(timeFormat, value, literal);
        }
    }
    return WriteText(buffer, BufferSize, text);
}

// Replaces a number text with a double or a packed decimal. The decimal goes through currency, so
// it is bound by that type's range and precision.
bool ParseNumberValue(void* Buffer, uint8_t DataType, uint8_t Scale, char Separator, std::size_t BufferSize,
                      const TFormatSettings& Settings) {
    if (DataType != TYPE_FLOAT && DataType != TYPE_BCD) return true;
    auto* buffer = static_cast<uint8_t*>(Buffer);
    if (BufferSize < (DataType == TYPE_BCD ? sizeof(TBcd) : sizeof(double))) return false;
    const std::string text(reinterpret_cast<const char*>(buffer), strnlen(reinterpret_cast<const char*>(buffer), BufferSize));
    if (DataType == TYPE_FLOAT) {
        try {
            Store(buffer, ParseFloatWithSeparator(text, Separator, Settings));
            return true;
        } catch (const std::exception&) {
            Store(buffer, 0.0);
            return false;
        }
    }
    TBcd bcd;
    bool ok = false;
    try {
        ok = CurrencyToBcd(Scale, bcd, ParseCurrencyWithSeparator(text, Separator, Settings));
    } catch (const std::exception&) {
        ok = false;
    }
    // The second conversion runs only after a failure and itself fills bcd with a zero of the
    // scale; if the scale is refused as well, an empty TBcd is stored. The result stays false
    // either way.
    if (!ok && !CurrencyToBcd(Scale, bcd, 0)) bcd = TBcd{};
    Store(buffer, bcd);
    return ok;
}

// Loads the number by value before WriteText reuses its bytes; a packed decimal that does not
// convert to currency leaves an empty text.
bool FormatNumberValue(void* Buffer, uint8_t DataType, char Separator, std::size_t BufferSize,
                       const TFormatSettings& Settings) {
    if (DataType != TYPE_FLOAT && DataType != TYPE_BCD) return true;
    auto* buffer = static_cast<uint8_t*>(Buffer);
    if (BufferSize < (DataType == TYPE_BCD ? sizeof(TBcd) : sizeof(double))) return FailText(buffer, BufferSize);
    if (DataType == TYPE_FLOAT) return WriteText(buffer, BufferSize, FormatFloatWithSeparator(Separator, Load<double>(buffer), Settings));
    int64_t currency;
    if (!TryBcdToCurrency(Load<TBcd>(buffer), currency)) return FailText(buffer, BufferSize);
    return WriteText(buffer, BufferSize, FormatCurrencyWithSeparator(Separator, currency, Settings));
}

}  // namespace vesora::vdblb
