// Field values read from and written as texts in caller-given formats, as the
// delimited text import and export use them: dates in a format such as
// "dd/mm/yyyy", times in one such as "hh:mm:ss.zzz ampm", decimal numbers
// with a chosen separator character.
//
// A date format names its components with the letters D, M and Y (any case;
// a run of one letter is one component, at most three count, blanks are
// ignored); its first other character is the separator. A time format does
// the same with H, M, S and Z (at most four), and "AM" or "PM" (any case) in
// it asks for 12-hour reading. Written values keep the format's separators as
// they stand, so that what export writes, import reads back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/core/field_types.h"
#include "platform/os/date_time.h"
#include "platform/os/formatting.h"

namespace vesora::vdblb {

// The buffer routines hold a zero-terminated text or a stored value (day
// number, milliseconds of the day, timestamp milliseconds, packed decimal) in
// a buffer of BufferSize bytes. None of them raises. A failed parse stores the
// type's zero value (the date-time origin for dates and timestamps, 0 for
// times and floats, a packed decimal 0 of the scale) and gives false; a
// failed format leaves an empty text and gives false. Types other than the
// routine's own are left unchanged and give true.
bool ParseFormattedDateTimeValue(void* Buffer, uint8_t DataType, std::string_view DateFormat,
                                 std::string_view TimeFormat, std::size_t BufferSize = MaxValueBufferSize);
bool FormatDateTimeValue(void* Buffer, uint8_t DataType, std::string_view DateFormat, std::string_view TimeFormat,
                         std::size_t BufferSize = MaxValueBufferSize,
                         const TFormatSettings& Settings = FormatSettings);
bool ParseNumberValue(void* Buffer, uint8_t DataType, uint8_t Scale, char Separator,
                      std::size_t BufferSize = MaxValueBufferSize, const TFormatSettings& Settings = FormatSettings);
bool FormatNumberValue(void* Buffer, uint8_t DataType, char Separator, std::size_t BufferSize = MaxValueBufferSize,
                       const TFormatSettings& Settings = FormatSettings);

// Raise EConvertError "'%s' is not a valid date" / "time" / "date and time".
// A year of at most two digits falls in the 100 years from 50 years ago.
TDateTime ParseDateWithFormat(std::string_view Text, std::string_view DateFormat);
TDateTime ParseTimeWithFormat(std::string_view Text, std::string_view TimeFormat);
// Date and time split at the first blank.
TDateTime ParseDateTimeWithFormats(std::string_view Text, std::string_view DateFormat, std::string_view TimeFormat);
int CurrentYear();

// Numbers with a chosen decimal separator: it stands for the settings' one.
double ParseFloatWithSeparator(std::string_view Text, char Separator, const TFormatSettings& Settings = FormatSettings);
int64_t ParseCurrencyWithSeparator(std::string_view Text, char Separator,
                                   const TFormatSettings& Settings = FormatSettings);
std::string FormatFloatWithSeparator(char Separator, long double Value,
                                     const TFormatSettings& Settings = FormatSettings);
std::string FormatCurrencyWithSeparator(char Separator, int64_t Value,
                                        const TFormatSettings& Settings = FormatSettings);

}  // namespace vesora::vdblb
