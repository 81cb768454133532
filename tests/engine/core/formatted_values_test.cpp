// Dates, times and numbers read from and written as texts in caller-given
// formats, as delimited text import and export use them.
#include "engine/core/formatted_values.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/core/numeric.h"
#include "platform/os/object.h"
#include "value_bytes.h"

namespace vesora::vdblb {
namespace {

using namespace vesora::testing;

// A value buffer of full size holding the text. The zeros behind it end the text, and the full
// length leaves room for results, which are written over it. The text must be shorter than the
// buffer, as nothing here checks it.
Bytes Buffer(const std::string& text) {
    Bytes buffer(MaxValueBufferSize, 0);
    std::memcpy(buffer.data(), text.data(), text.size());
    return buffer;
}

TFormatSettings Settings(char decimal) {
    TFormatSettings s;
    s.DecimalSeparator = decimal;
    return s;
}

TEST(DateFormats, ReadingComponentsInTheirOrder) {
    // The format gives the order of the parts, its letters may be in either case, and its spaces
    // are ignored. A single letter still takes four digits, while a missing part or a day the
    // month lacks is refused.
    struct Case {
        const char* Text;
        const char* Format;
        int Year, Month, Day;  // 0: refused
    } cases[] = {
        {"07/03/2024", "dd/mm/yyyy", 2024, 3, 7},
        {"2024.3.7", "YYYY.M.D", 2024, 3, 7},
        {"7-3-2024", "d - m - yyyy", 2024, 3, 7},
        {"20240307", "yyyymmdd", 0, 0, 0},  // no separator: one part for all three
        {"31/02/2024", "dd/mm/yyyy", 0, 0, 0},
        {"07/03", "dd/mm/yyyy", 0, 0, 0},
        {"xx/03/2024", "dd/mm/yyyy", 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Text);
        if (c.Year == 0) {
            try {
                ParseDateWithFormat(c.Text, c.Format);
                ADD_FAILURE();
            } catch (const EConvertError& e) {
                // The message quotes the entire text, even when only one part of it is wrong, as
                // with xx/03/2024.
                EXPECT_EQ(e.Message, "'" + std::string(c.Text) + "' is not a valid date");
            }
        } else {
            EXPECT_EQ(ParseDateWithFormat(c.Text, c.Format), EncodeDate(c.Year, c.Month, c.Day));
        }
    }
}

TEST(DateFormats, TwoDigitYearsFallInTheWindow) {
    // The window is taken from the clock, so the expected years are worked out from it. In 2024 it
    // would run from 1974 to 2073: 74 is read as 1974 and 73 as 2073. It spans exactly 100 years,
    // so each pair of digits has one meaning.
    const int year = CurrentYear();
    int y, m, d;
    DecodeDate(Now(), y, m, d);
    EXPECT_EQ(year, y);
    // 50 years back from now and 49 ahead.
    const int back = (year - 50) % 100, ahead = (year + 49) % 100;
    char text[16];
    std::snprintf(text, sizeof text, "03/07/%02d", back);
    DecodeDate(ParseDateWithFormat(text, "mm/dd/yy"), y, m, d);
    EXPECT_EQ(y, year - 50);
    std::snprintf(text, sizeof text, "03/07/%02d", ahead);
    DecodeDate(ParseDateWithFormat(text, "mm/dd/yy"), y, m, d);
    EXPECT_EQ(y, year + 49);
    // 2024 lies between 50 years back and 49 ahead only while the clock shows a year from 1975 to
    // 2074.
    if (year >= 1975 && year <= 2074) {
        EXPECT_EQ(ParseDateWithFormat("03/07/24", "mm/dd/yy"), EncodeDate(2024, 3, 7));
    }
}

TEST(TimeFormats, ComponentsMarkersAndMilliseconds) {
    // 10:30:15.250 is 36000000 + 1800000 + 15250 milliseconds, and PM adds 43200000. Twelve with
    // am, or with no marker where the format allows one, is the hour after midnight; with PM it is
    // noon. Both mm and nn stand for minutes, and a dot in the text passes for the format's colon.
    struct Case {
        const char* Text;
        const char* Format;
        int MSecs;  // -1: refused
    } cases[] = {
        {"10:30:15.250", "hh:mm:ss.zzz", 37815250},
        {"10:30", "hh:mm:ss.zzz", -1},
        {"10:30:15.250 PM", "hh:mm:ss.zzz ampm", 81015250},
        {"12:15:00.000 am", "hh:mm:ss.zzz ampm", 900000},
        {"12:15:00.000", "hh:mm:ss.zzz ampm", 900000},
        {"12:15:00.000 PM", "hh:mm:ss.zzz ampm", 44100000},
        {"10:30:15", "hh:nn:ss", 10 * 3600000 + 30 * 1000},
        {"10.30", "hh:mm", 37800000},
        {"25:00", "hh:mm", -1},
        {"1:00 PM", "h:mm AM/PM", 46800000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Text);
        if (c.MSecs < 0) {
            try {
                ParseTimeWithFormat(c.Text, c.Format);
                ADD_FAILURE();
            } catch (const EConvertError& e) {
                EXPECT_EQ(e.Message, "'" + std::string(c.Text) + "' is not a valid time");
            }
        } else {
            // Compared as whole milliseconds, so rounding in the fraction of a day does not
            // matter.
            EXPECT_EQ(DateTimeToTimeStamp(ParseTimeWithFormat(c.Text, c.Format)).Time, c.MSecs);
        }
    }
}

TEST(DateTimeFormats, BothPartsOrTheDateAndTimeError) {
    const TDateTime value = ParseDateTimeWithFormats("07/03/2024 10:30", "dd/mm/yyyy", "hh:mm");
    EXPECT_EQ(value, EncodeDate(2024, 3, 7) + EncodeTime(10, 30, 0, 0));
    for (const char* bad : {"07/03/2024"}) {
        try {
            ParseDateTimeWithFormats(bad, "dd/mm/yyyy", "hh:mm");
            ADD_FAILURE();
        } catch (const EConvertError& e) {
            // A missing time is reported as a fault of the whole text, not with the message for a
            // date or a time alone.
            EXPECT_EQ(e.Message, "'07/03/2024' is not a valid date and time");
        }
    }
    // The date cannot be left out by giving an empty format: both parts are required.
    EXPECT_THROW(ParseDateTimeWithFormats("07/03/2024 10:30", "", "hh:mm"), EConvertError);
    EXPECT_THROW(ParseDateTimeWithFormats("07/03/2024 99:30", "dd/mm/yyyy", "hh:mm"), EConvertError);
}

TEST(BufferValues, DatesAndTimesParseFormatAndFail) {
    Bytes b = Buffer("07/03/2024");
    // Parsing works in place: the text in the buffer is replaced by the binary value, and
    // formatting turns that back into text in the same bytes.
    ASSERT_TRUE(ParseFormattedDateTimeValue(b.data(), TYPE_DATE, "dd/mm/yyyy", "hh:mm"));
    // Days are counted with 1 January of year 1 as day 1.
    EXPECT_EQ(As<int32_t>(b), 738952);
    ASSERT_TRUE(FormatDateTimeValue(b.data(), TYPE_DATE, "yyyy/mm/dd", "hh:mm"));
    EXPECT_EQ(TextOf(b), "2024/03/07");

    b = Buffer("22:30:15.250");
    ASSERT_TRUE(ParseFormattedDateTimeValue(b.data(), TYPE_TIME, "", "hh:mm:ss.zzz"));
    // A time is the milliseconds since midnight: 22.5 hours are 81000000, and 15.250 seconds add
    // 15250.
    EXPECT_EQ(As<int32_t>(b), 81015250);
    ASSERT_TRUE(FormatDateTimeValue(b.data(), TYPE_TIME, "", "hh:mm:ss.zzz ampm"));
    EXPECT_EQ(TextOf(b), "10:30:15.250 PM");
    ASSERT_TRUE(ParseFormattedDateTimeValue(b.data(), TYPE_TIME, "", "hh:mm:ss.zzz ampm"));
    EXPECT_EQ(As<int32_t>(b), 81015250) << "what export writes, import reads";

    b = Buffer("07/03/2024 10:30");
    ASSERT_TRUE(ParseFormattedDateTimeValue(b.data(), TYPE_TIMESTAMP, "dd/mm/yyyy", "hh:mm"));
    // A timestamp is a double of milliseconds: the day number times 86400000, plus 37800000 for
    // 10:30.
    EXPECT_EQ(As<double>(b), 738952.0 * 86400000 + 37800000);
    ASSERT_TRUE(FormatDateTimeValue(b.data(), TYPE_TIMESTAMP, "dd.mm.yyyy", "hh:mm"));
    EXPECT_EQ(TextOf(b), "07.03.2024 10:30");

    // Separators come out as the format writes them, whatever the settings say.
    TFormatSettings dashes;
    // Each setting differs from what the formats ask for, so one that slipped through would show.
    // The markers also come out as AM and PM, not as the words set here.
    dashes.DateSeparator = '-';
    dashes.TimeSeparator = '.';
    dashes.TimeAMString = "matin";
    dashes.TimePMString = "soir";
    const int32_t day = 738952;
    b = Bytes(MaxValueBufferSize, 0);
    std::memcpy(b.data(), &day, sizeof day);
    ASSERT_TRUE(FormatDateTimeValue(b.data(), TYPE_DATE, "dd/mm/yyyy", "", MaxValueBufferSize, dashes));
    EXPECT_EQ(TextOf(b), "07/03/2024");
    const int32_t evening = 81015250;
    std::memcpy(b.data(), &evening, sizeof evening);
    ASSERT_TRUE(FormatDateTimeValue(b.data(), TYPE_TIME, "", "h:mm ampm", MaxValueBufferSize, dashes));
    EXPECT_EQ(TextOf(b), "10:30 PM");

    // A text that cannot be read still leaves a defined value behind: day 693594, which is 30
    // December 1899, for a date, 0 for a time, and midnight of that same day for a timestamp.
    struct Failure {
        const char* Text;
        uint8_t Type;
        Bytes Stored;
    } failures[] = {
        {"31/02/2024", TYPE_DATE, Raw(int32_t{693594})},
        {"99:00", TYPE_TIME, Raw(int32_t{0})},
        {"07/03/2024", TYPE_TIMESTAMP, Raw(693594.0 * 86400000)},
    };
    for (const Failure& f : failures) {
        SCOPED_TRACE(f.Text);
        b = Buffer(f.Text);
        EXPECT_FALSE(ParseFormattedDateTimeValue(b.data(), f.Type, "dd/mm/yyyy", "hh:mm"));
        // Only the bytes of the stored type are compared, four or eight, since old text may remain
        // behind them.
        EXPECT_EQ(Bytes(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(f.Stored.size())), f.Stored);
    }
    b = Buffer("text");
    // Types other than dates and times are no failure here; their buffer is left as it was.
    EXPECT_TRUE(ParseFormattedDateTimeValue(b.data(), TYPE_INTEGER, "dd/mm/yyyy", "hh:mm"));
    EXPECT_EQ(TextOf(b), "text");

    // A day the calendar does not have, or a text that would not fit, gives an empty text.
    const int32_t noDay = 0;
    b = Bytes(MaxValueBufferSize, 0x41);
    std::memcpy(b.data(), &noDay, sizeof noDay);
    EXPECT_FALSE(FormatDateTimeValue(b.data(), TYPE_DATE, "dd/mm/yyyy", ""));
    EXPECT_EQ(TextOf(b), "");
    // The lowest byte of 738952 is 0x88, not zero, so the empty text expected below must have been
    // written and cannot be left over from the value.
    std::memcpy(b.data(), &day, sizeof day);
    EXPECT_FALSE(FormatDateTimeValue(b.data(), TYPE_DATE, std::string(200, 'D') + "mmmm", "", 64));
    EXPECT_EQ(TextOf(b), "");
}

TEST(BufferValues, NumbersWithAChosenSeparator) {
    const TFormatSettings point = Settings('.'), comma = Settings(',');
    // The result has to be the same whichever decimal separator the user's settings hold, because
    // the one passed in decides. 3.75 is exact in binary, so it can be compared directly.
    for (const TFormatSettings* user : {&point, &comma}) {
        Bytes b = Buffer("3,75");
        ASSERT_TRUE(ParseNumberValue(b.data(), TYPE_FLOAT, 0, ',', MaxValueBufferSize, *user));
        EXPECT_EQ(As<double>(b), 3.75);
        ASSERT_TRUE(FormatNumberValue(b.data(), TYPE_FLOAT, ';', MaxValueBufferSize, *user));
        EXPECT_EQ(TextOf(b), "3;75");
    }
    Bytes b = Buffer("3.75");
    EXPECT_FALSE(ParseNumberValue(b.data(), TYPE_FLOAT, 0, ',', MaxValueBufferSize, comma))
        << "the user's separator is ',', so '.' is no separator here";
    // A refused number leaves zero in the buffer instead of the text.
    EXPECT_EQ(As<double>(b), 0.0);

    b = Buffer("-12|3456");
    ASSERT_TRUE(ParseNumberValue(b.data(), TYPE_BCD, 2, '|', MaxValueBufferSize, comma));
    // -12.3456 is cut to two places as -12.35, and the currency form counts in units of 1/10000,
    // hence -123500.
    EXPECT_EQ(BcdToCurrency(As<TBcd>(b)), -123500) << "written with 2 decimals, half to even";
    ASSERT_TRUE(FormatNumberValue(b.data(), TYPE_BCD, '|', MaxValueBufferSize, comma));
    EXPECT_EQ(TextOf(b), "-12|35");

    b = Buffer("douze");
    EXPECT_FALSE(ParseNumberValue(b.data(), TYPE_BCD, 3, '.', MaxValueBufferSize, point));
    const TBcd zero = As<TBcd>(b);
    EXPECT_EQ(BcdToCurrency(zero), 0);
    // The byte equals the number of decimals exactly, so no sign bit is set in it either.
    EXPECT_EQ(zero.SignSpecialPlaces, 3) << "a zero of the field's scale";

    b = Buffer("text");
    // A type that is not numeric passes through with its text untouched and counts as success.
    EXPECT_TRUE(ParseNumberValue(b.data(), TYPE_STRING, 0, '.'));
    EXPECT_EQ(TextOf(b), "text");
}

}  // namespace
}  // namespace vesora::vdblb
