// Conversion between field types in a value buffer, and the fixed text forms
// of dates, times, booleans and numbers.
#include "engine/core/value_conversion.h"

#include <gtest/gtest.h>

#include <cstring>
#include <regex>
#include <vector>

#include "engine/core/numeric.h"
#include "platform/os/object.h"
#include "value_bytes.h"

namespace vesora::vdblb {
namespace {

using namespace vesora::testing;

// French number settings: decimal comma.
TFormatSettings Comma() {
    // The other members keep their defaults, so a difference in a result comes from the decimal
    // separator alone.
    TFormatSettings settings;
    // A separator other than "." lets the tests tell the two kinds of text apart: a float is
    // written as "-1.5" under these settings, while a packed decimal is written as "12,34".
    settings.DecimalSeparator = ',';
    return settings;
}

// Builds the stored form of a timestamp: day number times milliseconds per day, plus the
// milliseconds of the day. The day becomes a double before the multiplication because the product
// does not fit 32 bits. Stamp(730120, 36300000) is 2000-01-01 10:05 and gives 63082404300000,
// which a double still holds exactly.
double Stamp(int32_t day, int32_t msecs) { return static_cast<double>(day) * 86400000.0 + msecs; }

// One row is one call of ConvertFieldValue and its outcome. The rows are initialized by position,
// so reordering these members means reordering the whole table.
struct TConversion {
    const char* Name;
    uint8_t From;
    // Sizes are in bytes, and for a text they count the terminating zero: a target of size 11
    // receives ten characters of the alphabet row and then the zero.
    uint16_t FromSize;
    Bytes Input;
    // Decimals wanted in a packed decimal target; rows with another target pass 0. A source that
    // is already packed keeps its own scale: the row with scale 2 and a requested 4 still ends
    // with 2.
    uint8_t ToScale;
    uint16_t ToSize;
    // Stands after scale and size, unlike the source type, because the members follow the
    // parameter order of the call in the loop.
    uint8_t To;
    bool Ok;
    // Its length also sets how many bytes are compared, so a row checks only as much of the buffer
    // as it lists here.
    Bytes Expected;  // the leading bytes of the buffer afterwards
};

// Covers the result flag and the buffer together. A refused conversion returns false and still
// writes the target: zeros over the target size, except that a bad text for a date or timestamp
// leaves day 693594, which is 1899-12-30. A true result does not imply a change, since a BLOB or
// unknown source type is left as it was and still counts as success.
TEST(ConvertFieldValue, TableOfConversions) {
    // Currency integers carry four implied decimals. Bcd(-79000, 1) is therefore -7.9 and becomes
    // the integer -7, cut toward zero, while the text "1,23456" is rounded to 12346. The LARGEINT
    // 922337203685477 times 10000 is 9223372036854770000, just inside 64 bits; 2^63 - 1 times
    // 10000 is not, so that row fails. A fraction of a millisecond is rounded, not cut: 36300000.6
    // becomes 36300001. A boolean made from the text "true" holds 1, but one made from the integer
    // 5 holds 65535.
    const TConversion cases[] = {
        // Texts into numbers: 32-bit reading; a number outside the target's range fails.
        {"32767 into SMALLINT", TYPE_STRING, 21, Text("32767"), 0, 2, TYPE_SMALLINT, true, Raw<int16_t>(32767)},
        {"-32768 into SMALLINT", TYPE_STRING, 21, Text("-32768"), 0, 2, TYPE_SMALLINT, true, Raw<int16_t>(-32768)},
        {"32767+1 into SMALLINT", TYPE_STRING, 21, Text("32768"), 0, 2, TYPE_SMALLINT, false, Raw<int16_t>(0)},
        {"70000 into SMALLINT", TYPE_STRING, 21, Text("70000"), 0, 2, TYPE_SMALLINT, false, Raw<int16_t>(0)},
        {"-32769 into SMALLINT", TYPE_STRING, 21, Text("-32769"), 0, 2, TYPE_SMALLINT, false, Raw<int16_t>(0)},
        {"65535 into WORD", TYPE_STRING, 21, Text("65535"), 0, 2, TYPE_WORD, true, Raw<uint16_t>(65535)},
        {"70000 into WORD", TYPE_STRING, 21, Text("70000"), 0, 2, TYPE_WORD, false, Raw<uint16_t>(0)},
        {"-1 into WORD", TYPE_STRING, 21, Text("-1"), 0, 2, TYPE_WORD, false, Raw<uint16_t>(0)},
        {"2^31 - 1 into INTEGER", TYPE_STRING, 21, Text("2147483647"), 0, 4, TYPE_INTEGER, true, Raw<int32_t>(INT32_MAX)},
        {"2^31 into INTEGER", TYPE_STRING, 21, Text("2147483648"), 0, 4, TYPE_INTEGER, false, Raw<int32_t>(0)},
        {"2^31 into SMALLINT", TYPE_STRING, 21, Text("2147483648"), 0, 2, TYPE_SMALLINT, false, Raw<int16_t>(0)},
        {"2^63 - 1 into LARGEINT", TYPE_STRING, 21, Text("9223372036854775807"), 0, 8, TYPE_LARGEINT, true, Raw<int64_t>(INT64_MAX)},
        {"2^63 into LARGEINT", TYPE_STRING, 21, Text("9223372036854775808"), 0, 8, TYPE_LARGEINT, false, Raw<int64_t>(0)},
        {"abc into INTEGER", TYPE_STRING, 21, Text("abc"), 0, 4, TYPE_INTEGER, false, Raw<int32_t>(0)},
        {"text into FLOAT", TYPE_STRING, 21, Text("-1.5E3"), 0, 8, TYPE_FLOAT, true, Raw(-1500.0)},
        {"locale separator into FLOAT", TYPE_STRING, 21, Text("2,25"), 0, 8, TYPE_FLOAT, true, Raw(2.25)},
        {"four decimals into BCD", TYPE_STRING, 21, Text("12,3456"), 4, 34, TYPE_BCD, true, Bcd(123456, 4)},
        {"fifth decimal rounds into BCD", TYPE_STRING, 21, Text("1,23456"), 4, 34, TYPE_BCD, true, Bcd(12346, 4)},
        {"BCD reads the user's format only", TYPE_STRING, 21, Text("12.34"), 2, 34, TYPE_BCD, false, Bytes(34, 0)},
        {"text into BYTES", TYPE_STRING, 5, Text("ab"), 0, 3, TYPE_BYTES, true, Bytes{'a', 'b', 0}},
        {"text into BLOB", TYPE_STRING, 5, Text("ab"), 0, 8, TYPE_BLOB, false, Bytes(8, 0)},
        // Texts into dates and times; a failure leaves the date-time origin.
        {"leap day", TYPE_STRING, 21, Text("2024-2-29"), 0, 4, TYPE_DATE, true, Raw<int32_t>(738945)},
        {"2023-02-29", TYPE_STRING, 21, Text("2023-02-29"), 0, 4, TYPE_DATE, false, Raw<int32_t>(693594)},
        {"x into DATE", TYPE_STRING, 21, Text("x"), 0, 4, TYPE_DATE, false, Raw<int32_t>(693594)},
        {"24:00", TYPE_STRING, 21, Text("24:00"), 0, 4, TYPE_TIME, false, Raw<int32_t>(0)},
        {"last millisecond", TYPE_STRING, 21, Text("23:59:59.999"), 0, 4, TYPE_TIME, true, Raw<int32_t>(86399999)},
        {"12:30 AM", TYPE_STRING, 21, Text("12:30 AM"), 0, 4, TYPE_TIME, true, Raw<int32_t>(1800000)},
        {"date and time", TYPE_STRING, 21, Text("2024-03-07 10:30"), 0, 8, TYPE_TIMESTAMP, true, Raw(Stamp(738952, 37800000))},
        {"before 1899", TYPE_STRING, 21, Text("1800-01-01 10:00"), 0, 8, TYPE_TIMESTAMP, true, Raw(Stamp(657072, 36000000))},
        {"bad timestamp", TYPE_STRING, 21, Text("2024-03-07 25:00"), 0, 8, TYPE_TIMESTAMP, false, Raw(693594.0 * 86400000)},
        {"true", TYPE_STRING, 21, Text("true"), 0, 2, TYPE_BOOLEAN, true, Raw<uint16_t>(1)},
        {"yes", TYPE_STRING, 21, Text("yes"), 0, 2, TYPE_BOOLEAN, false, Raw<uint16_t>(0)},
        // Texts into texts: cut to the target, whole characters only.
        {"cut to size 11", TYPE_STRING, 21, Text("abcdefghijklmnopqrst"), 0, 11, TYPE_STRING, true, Text("abcdefghij")},
        {"cut never splits", TYPE_STRING, 21, Text("\xC3\xA9\xC3\xA9\xC3\xA9"), 0, 6, TYPE_STRING, true, Text("\xC3\xA9\xC3\xA9")},
        // Integers.
        {"5 into BOOLEAN", TYPE_INTEGER, 4, Raw<int32_t>(5), 0, 2, TYPE_BOOLEAN, true, Raw<uint16_t>(65535)},
        {"INTEGER into SMALLINT", TYPE_INTEGER, 4, Raw<int32_t>(-300), 0, 2, TYPE_SMALLINT, true, Raw<int16_t>(-300)},
        {"100000 into SMALLINT", TYPE_INTEGER, 4, Raw<int32_t>(100000), 0, 2, TYPE_SMALLINT, false, Raw<int16_t>(0)},
        {"2^31 - 1 into SMALLINT", TYPE_INTEGER, 4, Raw<int32_t>(INT32_MAX), 0, 2, TYPE_SMALLINT, false, Raw<int16_t>(0)},
        {"SMALLINT -1 into WORD", TYPE_SMALLINT, 2, Raw<int16_t>(-1), 0, 2, TYPE_WORD, false, Raw<uint16_t>(0)},
        {"WORD 40000 into SMALLINT", TYPE_WORD, 2, Raw<uint16_t>(40000), 0, 2, TYPE_SMALLINT, false, Raw<int16_t>(0)},
        {"WORD 40000 into INTEGER", TYPE_WORD, 2, Raw<uint16_t>(40000), 0, 4, TYPE_INTEGER, true, Raw<int32_t>(40000)},
        {"-2^31 from LARGEINT", TYPE_LARGEINT, 8, Raw<int64_t>(INT32_MIN), 0, 4, TYPE_INTEGER, true, Raw<int32_t>(INT32_MIN)},
        {"2^31 from LARGEINT", TYPE_LARGEINT, 8, Raw<int64_t>(2147483648LL), 0, 4, TYPE_INTEGER, false, Raw<int32_t>(0)},
        {"LARGEINT 65536 into WORD", TYPE_LARGEINT, 8, Raw<int64_t>(65536), 0, 2, TYPE_WORD, false, Raw<uint16_t>(0)},
        {"WORD widens unsigned", TYPE_WORD, 2, Raw<uint16_t>(65535), 0, 8, TYPE_LARGEINT, true, Raw<int64_t>(65535)},
        {"SMALLINT widens signed", TYPE_SMALLINT, 2, Raw<int16_t>(-2), 0, 8, TYPE_FLOAT, true, Raw(-2.0)},
        {"INTEGER into text", TYPE_INTEGER, 4, Raw<int32_t>(-42), 0, 21, TYPE_STRING, true, Text("-42")},
        {"LARGEINT into BCD", TYPE_LARGEINT, 8, Raw<int64_t>(922337203685477), 2, 34, TYPE_BCD, true, Bcd(9223372036854770000, 2)},
        {"2^63 - 1 into BCD", TYPE_LARGEINT, 8, Raw<int64_t>(INT64_MAX), 2, 34, TYPE_BCD, false, Bytes(34, 0)},
        {"INTEGER into BYTES", TYPE_INTEGER, 4, Raw<int32_t>(0x04030201), 0, 2, TYPE_BYTES, true, Bytes{1, 2}},
        {"INTEGER into DATE", TYPE_INTEGER, 4, Raw<int32_t>(730120), 0, 4, TYPE_DATE, false, Raw<int32_t>(0)},
        // Booleans.
        {"true into INTEGER", TYPE_BOOLEAN, 2, Raw<uint16_t>(65535), 0, 4, TYPE_INTEGER, true, Raw<int32_t>(1)},
        {"true into text", TYPE_BOOLEAN, 2, Raw<uint16_t>(1), 0, 21, TYPE_STRING, true, Text("True")},
        {"false into BCD", TYPE_BOOLEAN, 2, Raw<uint16_t>(0), 3, 34, TYPE_BCD, true, Bcd(0, 3)},
        // Floats: truncation toward zero, and values that do not fit.
        {"2.5 into INTEGER", TYPE_FLOAT, 8, Raw(2.5), 0, 4, TYPE_INTEGER, true, Raw<int32_t>(2)},
        {"-2.5 into INTEGER", TYPE_FLOAT, 8, Raw(-2.5), 0, 4, TYPE_INTEGER, true, Raw<int32_t>(-2)},
        {"1e30 into INTEGER", TYPE_FLOAT, 8, Raw(1e30), 0, 4, TYPE_INTEGER, false, Raw<int32_t>(0)},
        {"1e10 into INTEGER", TYPE_FLOAT, 8, Raw(1e10), 0, 4, TYPE_INTEGER, false, Raw<int32_t>(0)},
        {"32767.9 into SMALLINT", TYPE_FLOAT, 8, Raw(32767.9), 0, 2, TYPE_SMALLINT, true, Raw<int16_t>(32767)},
        {"32768.0 into SMALLINT", TYPE_FLOAT, 8, Raw(32768.0), 0, 2, TYPE_SMALLINT, false, Raw<int16_t>(0)},
        {"-0.9 into WORD", TYPE_FLOAT, 8, Raw(-0.9), 0, 2, TYPE_WORD, true, Raw<uint16_t>(0)},
        {"NaN into INTEGER", TYPE_FLOAT, 8, Raw(std::numeric_limits<double>::quiet_NaN()), 0, 4, TYPE_INTEGER, false, Raw<int32_t>(0)},
        {"infinity into LARGEINT", TYPE_FLOAT, 8, Raw(std::numeric_limits<double>::infinity()), 0, 8, TYPE_LARGEINT, false, Raw<int64_t>(0)},
        {"-infinity into SMALLINT", TYPE_FLOAT, 8, Raw(-std::numeric_limits<double>::infinity()), 0, 2, TYPE_SMALLINT, false, Raw<int16_t>(0)},
        {"2^63 into LARGEINT", TYPE_FLOAT, 8, Raw(9223372036854775808.0), 0, 8, TYPE_LARGEINT, false, Raw<int64_t>(0)},
        {"-2^63 into LARGEINT", TYPE_FLOAT, 8, Raw(-9223372036854775808.0), 0, 8, TYPE_LARGEINT, true, Raw<int64_t>(INT64_MIN)},
        {"float into BCD", TYPE_FLOAT, 8, Raw(12.34), 2, 34, TYPE_BCD, true, Bcd(123400, 2)},
        {"float into text", TYPE_FLOAT, 8, Raw(-1.5), 0, 21, TYPE_STRING, true, Text("-1.5")},
        {"0.0 into BOOLEAN", TYPE_FLOAT, 8, Raw(0.0), 0, 2, TYPE_BOOLEAN, true, Raw<uint16_t>(0)},
        // Packed decimals, through their currency value.
        {"BCD into text", TYPE_BCD, 34, Bcd(123400, 4), 0, 21, TYPE_STRING, true, Text("12,34")},
        {"BCD into INTEGER", TYPE_BCD, 34, Bcd(-79000, 1), 0, 4, TYPE_INTEGER, true, Raw<int32_t>(-7)},
        {"BCD 70000 into SMALLINT", TYPE_BCD, 34, Bcd(700000000, 2), 0, 2, TYPE_SMALLINT, false, Raw<int16_t>(0)},
        {"BCD 2^31 into INTEGER", TYPE_BCD, 34, Bcd(21474836480000, 2), 0, 4, TYPE_INTEGER, false, Raw<int32_t>(0)},
        {"BCD into FLOAT", TYPE_BCD, 34, Bcd(5000, 2), 0, 8, TYPE_FLOAT, true, Raw(0.5)},
        {"BCD keeps its scale", TYPE_BCD, 34, Bcd(5000, 2), 4, 34, TYPE_BCD, true, Bcd(5000, 2)},
        // Dates, times and timestamps.
        {"DATE into text", TYPE_DATE, 4, Raw<int32_t>(730120), 0, 21, TYPE_STRING, true, Text("2000-01-01")},
        {"DATE into TIMESTAMP", TYPE_DATE, 4, Raw<int32_t>(730120), 0, 8, TYPE_TIMESTAMP, true, Raw(Stamp(730120, 0))},
        {"TIME into text", TYPE_TIME, 4, Raw<int32_t>(36307005), 0, 21, TYPE_STRING, true, Text("10:05:07.5")},
        {"TIMESTAMP into text", TYPE_TIMESTAMP, 8, Raw(Stamp(730120, 36300000)), 0, 21, TYPE_STRING, true, Text("2000-01-01 10:05")},
        {"TIMESTAMP into DATE", TYPE_TIMESTAMP, 8, Raw(Stamp(730120, 36300000) + 0.6), 0, 4, TYPE_DATE, true, Raw<int32_t>(730120)},
        {"TIMESTAMP into TIME", TYPE_TIMESTAMP, 8, Raw(Stamp(730120, 36300000) + 0.6), 0, 4, TYPE_TIME, true, Raw<int32_t>(36300001)},
        {"day 0 into text", TYPE_DATE, 4, Raw<int32_t>(0), 0, 21, TYPE_STRING, false, Bytes(21, 0)},
        {"NaN timestamp", TYPE_TIMESTAMP, 8, Raw(std::numeric_limits<double>::quiet_NaN()), 0, 4, TYPE_DATE, false, Raw<int32_t>(0)},
        // Bytes, BLOBs and types the engine does not know.
        {"BYTES into INTEGER", TYPE_BYTES, 4, Bytes{1, 0, 0, 0}, 0, 4, TYPE_INTEGER, true, Raw<int32_t>(1)},
        {"longer BYTES into INTEGER", TYPE_BYTES, 10, Bytes{1, 2, 3, 4, 5}, 0, 4, TYPE_INTEGER, true, Bytes{1, 2, 3, 0, 5}},
        {"BYTES into BLOB", TYPE_VARBYTES, 4, Bytes{1, 2, 3, 4}, 0, 8, TYPE_BLOB, false, Bytes(8, 0)},
        {"BLOB stays", TYPE_BLOB, 8, Bytes{9, 9, 9, 9, 9, 9, 9, 9}, 0, 4, TYPE_INTEGER, true, Bytes{9, 9, 9, 9, 9, 9, 9, 9}},
        {"unknown source stays", 13, 4, Bytes{7, 7, 7, 7}, 0, 4, TYPE_INTEGER, true, Bytes{7, 7, 7, 7}},
        {"unknown target", TYPE_INTEGER, 4, Raw<int32_t>(7), 0, 4, 13, false, Bytes{0, 0, 0, 0}},
    };
    // With the comma in force, "2,25" and "-1.5E3" both read as floats, but "12.34" is refused for
    // a packed decimal, which accepts the user's separator only.
    const TFormatSettings comma = Comma();
    for (const TConversion& c : cases) {
        SCOPED_TRACE(c.Name);
        // The filler is neither zero nor an expected result, so a row that expects zeros passes
        // only if the conversion really wrote them. A buffer filled with zeros would hide a target
        // that was never cleared.
        Bytes buffer(MaxValueBufferSize, 0x5A);
        // Input may be shorter than FromSize. The row with ten source bytes supplies five, and the
        // conversion sees filler in the rest.
        std::memcpy(buffer.data(), c.Input.data(), c.Input.size());
        // The conversion works in place: the same buffer holds the source before the call and the
        // target after it, so the input has to be copied in again for each row.
        const bool ok = ConvertFieldValue(c.From, c.FromSize, 0, buffer.data(), c.ToScale, c.ToSize, c.To, comma);
        EXPECT_EQ(ok, c.Ok);
        // Compared for refused rows too, since what a failure leaves behind is part of the
        // contract.
        EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(c.Expected.size())), c.Expected);
    }
}

// Kept out of the table because the expected day depends on the clock, so no fixed bytes could be
// listed.
TEST(ConvertFieldValue, TimeIntoTimestampTakesToday) {
    Bytes buffer(MaxValueBufferSize, 0);
    // This is 01:02:03.004: 3600000 + 120000 + 3000 + 4. Each part is different and not zero, so a
    // lost or swapped part would show.
    const int32_t msecs = 3723004;
    std::memcpy(buffer.data(), &msecs, sizeof msecs);
    // The date is read before and after the conversion because midnight may pass in between;
    // either day is then accepted below.
    const int32_t before = DateTimeToTimeStamp(Now()).Date;
    ASSERT_TRUE(ConvertFieldValue(TYPE_TIME, 4, 0, buffer.data(), 0, 8, TYPE_TIMESTAMP));
    const int32_t after = DateTimeToTimeStamp(Now()).Date;
    double stamp;
    std::memcpy(&stamp, buffer.data(), sizeof stamp);
    // The cast comes before the division so that it drops the time of day; a division of doubles
    // would leave a fraction in the quotient.
    const int64_t day = static_cast<int64_t>(stamp) / 86400000;
    EXPECT_TRUE(day == before || day == after);
    EXPECT_EQ(static_cast<int64_t>(stamp) % 86400000, msecs);
}

TEST(FixedTexts, DatesAndTimesBothWays) {
    // Single digits are accepted for month and day, but the output pads them to two digits and the
    // year to four. The next check shows that year 1 stays year 1 and is not moved into a recent
    // century.
    EXPECT_EQ(FormatAnsiDate(ParseAnsiDate("2024-3-7")), "2024-03-07");
    EXPECT_EQ(FormatAnsiDate(ParseAnsiDate("1-1-1")), "0001-01-01");
    // The two texts are what the same time gives with 24-hour and 12-hour output. Hour 0 becomes
    // 12 AM and hour 12 stays 12 PM, the two places where the hour number alone would mislead.
    struct TimeCase {
        int Hour, Minute, Second, MSec;
        const char* TwentyFour;
        const char* Twelve;
    } times[] = {
        {10, 5, 0, 0, "10:05", "10:05 AM"},
        {10, 5, 7, 0, "10:05:07", "10:05:07 AM"},
        {10, 5, 7, 250, "10:05:07.250", "10:05:07.250 AM"},
        {10, 5, 0, 250, "10:05", "10:05 AM"},  // milliseconds dropped with the seconds
        {10, 5, 7, 5, "10:05:07.5", "10:05:07.5 AM"},
        {0, 30, 0, 0, "00:30", "12:30 AM"},
        {12, 30, 0, 0, "12:30", "12:30 PM"},
        {23, 59, 59, 999, "23:59:59.999", "11:59:59.999 PM"},
    };
    for (const TimeCase& t : times) {
        // Milliseconds are written as a plain count without leading zeros, so 5 ms appears as ".5"
        // and 250 ms as ".250".
        const TDateTime value = EncodeTime(t.Hour, t.Minute, t.Second, t.MSec);
        EXPECT_EQ(FormatAnsiTime(1, value), t.TwentyFour);
        EXPECT_EQ(FormatAnsiTime(0, value), t.Twelve);
        EXPECT_EQ(FormatAnsiTime(2, value), t.Twelve) << "only exactly 1 means 24-hour";
    }
    // The digits after the point are read as a count of milliseconds, not as a decimal fraction.
    // "10:05:07.5" is 36000000 + 300000 + 7000 + 5 = 36307005, which matches how such a time is
    // written. For the same reason ".1000" is refused: 1000 exceeds the last millisecond, 999.
    struct ReadCase {
        const char* Text;
        // A valid time lies between 0 and 86399999, so -1 cannot collide with a result.
        int MSecs;  // -1: refused
    } reads[] = {
        {"10:05:07.5", 36307005}, {"12:30 AM", 1800000}, {"12:30 PM", 45000000}, {"1:00 pm", 46800000},
        {"13:00 PM", -1},         {"24:00", -1},         {"10", -1},           {"10:60", -1},
        {"  9:05 ", 32700000},   {"9:05:00.1000", -1},  {"am 9:05", 32700000}, {"10:-5", -1},
    };
    for (const ReadCase& r : reads) {
        SCOPED_TRACE(r.Text);
        if (r.MSecs < 0) {
            // The check that returns a flag and the parser that throws must agree on each refused
            // text.
            EXPECT_FALSE(IsValidAnsiTime(r.Text));
            try {
                ParseAnsiTime(r.Text);
                // Reached only when the parser returned instead of throwing; without it, a wrongly
                // accepted text would pass unnoticed.
                ADD_FAILURE();
            } catch (const EConvertError& e) {
                // The message quotes the input unchanged. The std::string is needed because two
                // character pointers cannot be joined with "+".
                EXPECT_EQ(e.Message, "'" + std::string(r.Text) + "' is not a valid time");
            }
        } else {
            // Compares whole milliseconds of the day instead of the date-time value itself, so the
            // expected numbers stay exact integers.
            EXPECT_EQ(DateTimeToTimeStamp(ParseAnsiTime(r.Text)).Time, r.MSecs);
        }
    }
    EXPECT_THROW(ParseAnsiDate("2024-02-30"), EConvertError);
    EXPECT_THROW(ParseAnsiDate("2024/02/03"), EConvertError);
    EXPECT_THROW(ParseAnsiDate("10000-01-01"), EConvertError);
    try {
        // Only the time part is wrong here, yet the message must quote the whole text and speak of
        // a date and time.
        ParseAnsiDateTime("2024-01-01 25:00");
        ADD_FAILURE();
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message, "'2024-01-01 25:00' is not a valid date and time");
    }
    // Without a blank: a time when it holds ":", else a date.
    EXPECT_EQ(ParseAnsiDateTime("10:30"), ParseAnsiTime("10:30"));
    EXPECT_EQ(ParseAnsiDateTime("2024-03-07"), ParseAnsiDate("2024-03-07"));
    // Day 657072 lies 36522 days before the origin 693594. The 10:00 must survive the round trip
    // on that side of the origin as well.
    EXPECT_EQ(FormatAnsiDateTime(1, ParseAnsiDateTime("1800-01-01 10:00")), "1800-01-01 10:00");
}

TEST(FixedTexts, BooleansAndNumbers) {
    for (const char* t : {"true", "TRUE", "True"}) EXPECT_TRUE(ParseAnsiBoolean(t));
    EXPECT_FALSE(ParseAnsiBoolean("fAlSe"));
    try {
        // Only the words true and false count, in upper, lower or mixed case; other common words
        // for yes and no are not taken as synonyms.
        ParseAnsiBoolean("yes");
        ADD_FAILURE();
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message, "'yes' is not a valid boolean");
    }
    EXPECT_EQ(FormatAnsiBoolean(true), "True");
    EXPECT_EQ(FormatAnsiBoolean(false), "False");

    // Written with "." whatever the settings; read with "." or the settings' separator.
    const TFormatSettings comma = Comma();
    EXPECT_EQ(FormatAnsiFloat(1234.5L, comma), "1234.5");
    // -123450 stands for -12.3450. The trailing zero is dropped, and in the next check the decimal
    // point goes as well when no decimals remain.
    EXPECT_EQ(FormatAnsiCurrency(-123450, comma), "-12.345");
    EXPECT_EQ(FormatAnsiCurrency(120000, comma), "12");
    // Here both separators work, whereas the conversion of a text field into a packed decimal
    // accepts only the one from the settings.
    EXPECT_EQ(ParseAnsiFloat("1234.5", comma), 1234.5);
    EXPECT_EQ(ParseAnsiFloat("1234,5", comma), 1234.5);
    // A calculation in double would fail here, because the nearest double to 2^63 - 1 is 2^63,
    // already out of range.
    EXPECT_EQ(ParseAnsiCurrency("922337203685477.5807", comma), INT64_MAX) << "exact at the top of the range";
    // 0.00005 is half a unit of the fourth decimal and goes to the even 0; 0.00015 is one and a
    // half units and goes to the even 2. Rounding halves up would give 1 for the first, and
    // cutting would give 1 for the second.
    EXPECT_EQ(ParseAnsiCurrency("0.00005", comma), 0) << "a half rounds to even";
    EXPECT_EQ(ParseAnsiCurrency("0.00015", comma), 2);
    // One unit more than the largest value, so it must be refused rather than wrap to a negative
    // amount.
    EXPECT_THROW(ParseAnsiCurrency("922337203685477.5808", comma), EConvertError);
    // Too large for a double; the parser must throw instead of returning infinity.
    EXPECT_THROW(ParseAnsiFloat("1e400", comma), EConvertError);
    EXPECT_THROW(ParseAnsiFloat("1.2.3", comma), EConvertError);

    // What is written reads back, for values of every magnitude.
    for (double v : {0.1, -2.5e-7, 1e21, 123456789012345.0, 6.02214076e23, -0.0}) {
        const std::string text = FormatAnsiFloat(v, comma);
        // The tolerance is relative, as the text need not carry each last binary digit. For -0.0
        // it shrinks to 0, which still passes because both zeros compare equal; the sign is not
        // checked.
        EXPECT_NEAR(ParseAnsiFloat(text, comma), v, std::abs(v) * 1e-14) << text;
        EXPECT_EQ(text.find(','), std::string::npos) << text;
    }
}

// The keywords for the current moment are accepted in either case, but only for their own type, so
// CURRENT_DATE is no valid TIME. A timestamp may be a date or a time alone. A BLOB accepts only
// the empty text, and an unknown type such as 13 accepts what it is given.
TEST(ValidityTests, ConstraintTextsPerType) {
    struct Case {
        const char* Text;
        uint8_t Type;
        bool Valid;
    } cases[] = {
        {"", TYPE_BLOB, true},
        {"1", TYPE_BLOB, false},
        {"anything", TYPE_STRING, true},
        {"current_date", TYPE_DATE, true},
        {"2024-02-30", TYPE_DATE, false},
        {"CURRENT_TIME", TYPE_TIME, true},
        {"CURRENT_DATE", TYPE_TIME, false},
        {"2024-01-01 10:00", TYPE_TIMESTAMP, true},
        {"2024-01-01", TYPE_TIMESTAMP, true},
        {"10:00", TYPE_TIMESTAMP, true},
        {"Current_Timestamp", TYPE_TIMESTAMP, true},
        {"false", TYPE_BOOLEAN, true},
        {"0", TYPE_BOOLEAN, false},
        {"-32768", TYPE_SMALLINT, true},
        {"32768", TYPE_SMALLINT, false},
        {"65535", TYPE_WORD, true},
        {"-1", TYPE_WORD, false},
        {"2147483648", TYPE_INTEGER, false},
        {"-9223372036854775808", TYPE_LARGEINT, true},
        {"1.5e3", TYPE_FLOAT, true},
        {"1.5x", TYPE_FLOAT, false},
        {"12.3456", TYPE_BCD, true},
        {"twelve", TYPE_BCD, false},
        {"whatever", 13, true},
    };
    // The type is cast to int because a uint8_t would be printed as a character, not as a number.
    for (const Case& c : cases) EXPECT_EQ(vdben::IsValidValueText(c.Text, c.Type), c.Valid) << c.Text << " " << int(c.Type);

    // Unlike the fixed forms above, these checks follow the settings passed in: day, month and
    // year with slashes pass, and the form with hyphens that the fixed parser reads is refused.
    TFormatSettings french = Comma();
    french.DateSeparator = '/';
    french.ShortDateFormat = "dd/mm/yyyy";
    EXPECT_TRUE(IsValidDate("07/03/2024", french));
    EXPECT_FALSE(IsValidDate("2024-03-07", french));
    EXPECT_TRUE(IsValidDateTime("07/03/2024 10:30", french));
    EXPECT_TRUE(IsValidTime("10:30", french));
}

// The literal is overwritten in place by its binary value. On failure a DATE or TIMESTAMP receives
// the origin day 693594 and a TIME receives 0. A type that is not a date or time is reported as
// success with its text unchanged.
TEST(DateTimeLiterals, ReplacedByStoredValues) {
    struct Case {
        const char* Text;
        uint8_t Type;
        bool Ok;
        Bytes Expected;
    } cases[] = {
        {"2000-01-01", TYPE_DATE, true, Raw<int32_t>(730120)},
        {"2000-13-01", TYPE_DATE, false, Raw<int32_t>(693594)},
        {"01:00:00.5", TYPE_TIME, true, Raw<int32_t>(3600005)},
        {"nonsense", TYPE_TIME, false, Raw<int32_t>(0)},
        {"2000-01-01 00:00:01", TYPE_TIMESTAMP, true, Raw(Stamp(730120, 1000))},
        {"2000-01-01 00:00:61", TYPE_TIMESTAMP, false, Raw(693594.0 * 86400000)},
        {"not touched", TYPE_INTEGER, true, Text("not touched")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Text);
        // The zero fill also ends the text, since the copy below leaves out the terminating zero.
        Bytes buffer(MaxValueBufferSize, 0);
        std::memcpy(buffer.data(), c.Text, std::strlen(c.Text));
        EXPECT_EQ(ParseAnsiDateTimeValue(buffer.data(), c.Type), c.Ok);
        // Text() appends the zero, so the untouched row also proves that the terminator is still
        // in place.
        EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(c.Expected.size())), c.Expected);
    }
}

TEST(Guids, BracedUpperCaseAndNew) {
    const std::string first = CreateGuidText(), second = CreateGuidText();
    // The outer braces are escaped because a bare brace starts a repeat count in a regular
    // expression. The form has 32 hexadecimal digits, 4 hyphens and 2 braces, 38 characters in
    // all, and lower case does not match.
    const std::regex form("\\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\}");
    EXPECT_TRUE(std::regex_match(first, form)) << first;
    // Together with the match above, this pins the constant to 38, without room for a terminating
    // zero.
    EXPECT_EQ(first.size(), GuidTextLength);
    EXPECT_NE(first, second);
}

}  // namespace
}  // namespace vesora::vdblb
