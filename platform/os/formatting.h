// Texts of numbers, dates and times under the process-wide format settings,
// and the reverse conversions. FormatSettings starts with French conventions
// (decimal comma, day/month/year, 24-hour clock, euro); the program may change
// it once at start. Every routine also takes explicit settings, so that code
// which must not depend on the user's settings never reads the global.
//
// Format strings follow the usual picture rules. Numbers: "0" a digit or 0,
// "#" a digit or nothing, "." the decimal separator, "," thousands
// separators, "E+"/"E-" an exponent, up to three sections "pos;neg;zero",
// text in quotes copied. Dates: d dd ddd dddd ddddd dddddd, m mm mmm mmmm (m
// after an hour means minutes), yy yyyy, h hh, n nn, s ss, z zzz, t tt,
// am/pm and a/p (in the format's own case) ampm (the AM and PM texts), c, "/" and ":" as the separators, text in quotes copied.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform/os/currency.h"
#include "platform/os/date_time.h"

namespace vesora {

struct TFormatSettings {
    std::string CurrencyString = "\u20AC";
    // 0 "€1", 1 "1€", 2 "€ 1", 3 "1 €".
    std::uint8_t CurrencyFormat = 3;
    // 0 "(€1)" 1 "-€1" 2 "€-1" 3 "€1-" 4 "(1€)" 5 "-1€" 6 "1-€" 7 "1€-"
    // 8 "-1 €" 9 "-€ 1" 10 "1 €-" 11 "€ 1-" 12 "€ -1" 13 "1- €" 14 "(€ 1)" 15 "(1 €)".
    std::uint8_t NegCurrFormat = 8;
    std::string ThousandSeparator = "\u00A0";
    char DecimalSeparator = ',';
    std::uint8_t CurrencyDecimals = 2;
    char DateSeparator = '/';
    std::string ShortDateFormat = "dd/mm/yyyy";
    std::string LongDateFormat = "dddd d mmmm yyyy";
    char TimeSeparator = ':';
    std::string TimeAMString = "AM";
    std::string TimePMString = "PM";
    std::string ShortTimeFormat = "hh:nn";
    std::string LongTimeFormat = "hh:nn:ss";
    std::array<std::string, 12> ShortMonthNames{"janv.", "f\u00E9vr.", "mars", "avr.", "mai", "juin",
                                                "juil.", "ao\u00FBt", "sept.", "oct.", "nov.", "d\u00E9c."};
    std::array<std::string, 12> LongMonthNames{"janvier", "f\u00E9vrier", "mars", "avril",
                                               "mai", "juin", "juillet", "ao\u00FBt",
                                               "septembre", "octobre", "novembre", "d\u00E9cembre"};
    // Sunday first.
    std::array<std::string, 7> ShortDayNames{"dim.", "lun.", "mar.", "mer.", "jeu.", "ven.", "sam."};
    std::array<std::string, 7> LongDayNames{"dimanche", "lundi", "mardi", "mercredi", "jeudi", "vendredi", "samedi"};
    // Two-digit years fall within this many years before the current one.
    int TwoDigitYearCenturyWindow = 50;
};

// The process-wide settings the display texts use.
extern TFormatSettings FormatSettings;

// printf-style formatting into a string.
std::string Format(const char* Fmt, ...) __attribute__((format(printf, 1, 2)));

std::string IntToStr(std::int64_t Value);
bool TryStrToInt(const std::string& Text, std::int32_t& Value);
bool TryStrToInt64(const std::string& Text, std::int64_t& Value);
// Raise EConvertError "« %s » n'est pas un nombre entier".
std::int32_t StrToInt(const std::string& Text);
std::int64_t StrToInt64(const std::string& Text);

enum class TFloatFormat { ffGeneral, ffExponent, ffFixed, ffNumber, ffCurrency };

std::string FloatToStrF(double Value, TFloatFormat Format, int Precision, int Digits,
                        const TFormatSettings& Settings = FormatSettings);
std::string FloatToStr(double Value, const TFormatSettings& Settings = FormatSettings);
std::string FormatFloat(const std::string& Format, double Value, const TFormatSettings& Settings = FormatSettings);
std::string CurrToStr(TCurrency Value, const TFormatSettings& Settings = FormatSettings);
// Blanks around the number are allowed; thousands separators are not.
bool TryStrToFloat(const std::string& Text, double& Value, const TFormatSettings& Settings = FormatSettings);
// Raises EConvertError "« %s » n'est pas un nombre".
double StrToFloat(const std::string& Text, const TFormatSettings& Settings = FormatSettings);
// Reads the decimal digits exactly, rounding at the fourth decimal with ties
// to even; false for an amount outside the currency range.
bool TryStrToCurr(const std::string& Text, TCurrency& Value, const TFormatSettings& Settings = FormatSettings);

std::string FormatDateTime(const std::string& Format, TDateTime Value,
                           const TFormatSettings& Settings = FormatSettings);
std::string DateToStr(TDateTime Value, const TFormatSettings& Settings = FormatSettings);
std::string TimeToStr(TDateTime Value, const TFormatSettings& Settings = FormatSettings);
// Date and long time; the time is left out when it is midnight.
std::string DateTimeToStr(TDateTime Value, const TFormatSettings& Settings = FormatSettings);
// Dates are read in the order of the short date format, with the date
// separator; a missing year is the current one. Times are hours, minutes and
// optional seconds (and milliseconds), with the AM or PM text before or after;
// a time alone may also be a bare hour ("9"), a time after a date may not.
bool TryStrToDate(const std::string& Text, TDateTime& Value, const TFormatSettings& Settings = FormatSettings);
bool TryStrToTime(const std::string& Text, TDateTime& Value, const TFormatSettings& Settings = FormatSettings);
bool TryStrToDateTime(const std::string& Text, TDateTime& Value, const TFormatSettings& Settings = FormatSettings);
// Raise EConvertError "« %s » n'est pas une date", "... une heure", "... une date et heure".
TDateTime StrToDate(const std::string& Text, const TFormatSettings& Settings = FormatSettings);
TDateTime StrToTime(const std::string& Text, const TFormatSettings& Settings = FormatSettings);
TDateTime StrToDateTime(const std::string& Text, const TFormatSettings& Settings = FormatSettings);

}  // namespace vesora
