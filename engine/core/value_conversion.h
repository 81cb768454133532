// Value conversion between field types, and the engine's fixed text forms of
// values: the forms in which defaults, minimum and maximum constraints and SQL
// literals are written. Dates read and write as year-month-day, times as
// hh:mm[:ss[.ms]] with an optional AM/PM, booleans as True/False, numbers with
// a "." decimal point; none of them depends on the user's settings, except
// that a number's text may also use the settings' decimal separator and that
// packed decimals convert to and from text in the settings' number format.
//
// Date-times here are TDateTime values (days since 30 December 1899, the time
// of day as the fraction). Conversion errors raise EConvertError with the
// messages below, %s being the whole text given.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/core/field_types.h"
#include "platform/os/date_time.h"
#include "platform/os/formatting.h"

namespace vesora {

inline constexpr const char* SInvalidDate = "'%s' is not a valid date";
inline constexpr const char* SInvalidTime = "'%s' is not a valid time";
inline constexpr const char* SInvalidDateTime = "'%s' is not a valid date and time";
inline constexpr const char* SInvalidBoolean = "'%s' is not a valid boolean";
inline constexpr const char* SInvalidFloat = "'%s' is not a valid floating point value";

// Day number of 31 December 9999, the last date a value may hold.
inline constexpr int32_t MaxDayNumber = 3652059;

namespace vdblb {

// --- Fixed text forms -------------------------------------------------------------------

// "yyyy-mm-dd".
std::string FormatAnsiDate(TDateTime Value);
// "hh:mm", then ":ss" when the seconds are not 0, then ".ms" (unpadded) when
// the seconds and milliseconds both are not 0. A TwentyFourHour flag of
// exactly 1 gives the 24-hour form, any other value 12 to 11 with " AM"/" PM".
std::string FormatAnsiTime(int TwentyFourHour, TDateTime Value);
std::string FormatAnsiDateTime(int TwentyFourHour, TDateTime Value);
std::string FormatAnsiBoolean(bool Value);
// The general form of up to 15 significant digits, "." as decimal point.
std::string FormatAnsiFloat(long double Value, const TFormatSettings& Settings = FormatSettings);
// At most 4 decimals, no trailing zeros, "." as decimal point.
std::string FormatAnsiCurrency(int64_t Value, const TFormatSettings& Settings = FormatSettings);

TDateTime ParseAnsiDate(std::string_view Text);
TDateTime ParseAnsiTime(std::string_view Text);
TDateTime ParseAnsiDateTime(std::string_view Text);
bool ParseAnsiBoolean(std::string_view Text);
// "." is the decimal point; the settings' decimal separator is accepted too.
double ParseAnsiFloat(std::string_view Text, const TFormatSettings& Settings = FormatSettings);
int64_t ParseAnsiCurrency(std::string_view Text, const TFormatSettings& Settings = FormatSettings);

// Raises EConvertError with the message format filled with the text.
[[noreturn]] void RaiseConvertError(const char* MessageFormat, std::string_view Text);

// --- Validity tests (never raise) ------------------------------------------------------------

bool IsValidInteger(std::string_view Text);
bool IsValidSmallInt(std::string_view Text);
bool IsValidWord(std::string_view Text);
bool IsValidLargeInt(std::string_view Text);
bool IsValidFloat(std::string_view Text, const TFormatSettings& Settings = FormatSettings);
bool IsValidAnsiCurrency(std::string_view Text, const TFormatSettings& Settings = FormatSettings);
bool IsValidAnsiBoolean(std::string_view Text);
bool IsValidAnsiDate(std::string_view Text);
bool IsValidAnsiTime(std::string_view Text);
bool IsValidAnsiDateTime(std::string_view Text);
// In the settings' own date and time formats (tables that stored constraint
// texts that way).
bool IsValidDate(std::string_view Text, const TFormatSettings& Settings = FormatSettings);
bool IsValidTime(std::string_view Text, const TFormatSettings& Settings = FormatSettings);
bool IsValidDateTime(std::string_view Text, const TFormatSettings& Settings = FormatSettings);

// --- Values in buffers -------------------------------------------------------------------------

// For TYPE_DATE, TYPE_TIME and TYPE_TIMESTAMP: replaces the zero-terminated
// fixed-form text in the buffer by the stored value (day number, milliseconds
// of the day, timestamp milliseconds); a text that does not parse stores the
// value of the date-time origin and gives false. Other types: unchanged, true.
bool ParseAnsiDateTimeValue(void* Buffer, uint8_t DataType, std::size_t BufferSize = MaxValueBufferSize);

// A new GUID as 38 characters in braces, upper-case hexadecimal digits.
std::string CreateGuidText();

// Converts the value at the start of Buffer in place from the source type to
// the target type; sizes are physical sizes. Buffer holds at least
// max(513, SourceSize, TargetSize) bytes. Never raises: a conversion that
// fails leaves the target's zero value (a date or timestamp made from a text:
// the date-time origin) and gives false, as does every pair of types that
// does not convert. A number outside the range of an integer target does
// not convert either. Texts are written whole with their terminating zero.
bool ConvertFieldValue(uint8_t SourceType, uint16_t SourceSize, uint8_t SourceScale, void* Buffer,
                       uint8_t TargetScale, uint16_t TargetSize, uint8_t TargetType,
                       const TFormatSettings& Settings = FormatSettings);

}  // namespace vdblb

namespace vdben {

// Whether a default, minimum or maximum text fits a field of the type.
bool IsValidValueText(std::string_view Text, uint8_t DataType);

}  // namespace vdben

}  // namespace vesora
