// Number and date texts under explicit format settings.
#include "platform/os/formatting.h"

#include <gtest/gtest.h>

#include <clocale>

namespace vesora {
namespace {

// Checks numbers, currency and dates in both directions, value to text and text to value, mostly
// through tables of cases. Calls without a settings argument are expected to give French texts: a
// decimal comma, day before month, and this no-break space between thousands. The reading test
// switches the process-wide C locale and puts it back before it ends.
const std::string Nbsp = "\u00A0";

TEST(NumberTexts, PictureFormats) {
    // The section is chosen after rounding: 0.001 under two decimals becomes 0,00 and so takes the
    // third section, the quoted word. A # prints no digit for a missing one, so 0.5 under #.##
    // loses its leading zero and 0 under # gives an empty text, while 000 pads 7 to 007.
    struct {
        const char* Format;
        double Value;
        std::string Text;
    } cases[] = {
        {"0.00", 3.14159, "3,14"},
        {"0.00", -3.145, "-3,15"},
        {"#,##0", 1234567, "1" + Nbsp + "234" + Nbsp + "567"},
        {"#,##0.##", 1234.5, "1" + Nbsp + "234,5"},
        {"#.##", 0.5, ",5"},
        {"000", 7, "007"},
        {"0.00;(0.00)", -2, "(2,00)"},
        {"0.00;(0.00);'zéro'", 0.001, "zéro"},
        {"0 \"km\"", 12.4, "12 km"},
        {"0.00E+00", 12345, "1,23E+04"},
        {"0.0E-0", 0.00012, "1,2E-4"},
        {"#", 0, ""},
        {"0", 999.5, "1000"},
        {"", 2.5, "2,5"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FormatFloat(c.Format, c.Value), c.Text) << c.Format << " " << c.Value;
    }
}

TEST(NumberTexts, FloatFormsAndCurrency) {
    // In ffGeneral the precision counts significant digits: 123456 has six, more than the three
    // allowed, so it turns to 1,23E5. At 15 digits the tiny excess in 0.1 + 0.2 is rounded away.
    // In ffFixed a negative value that rounds to zero loses its sign. In ffExponent, precision 4
    // gives 1,500 and the 2 sets the exponent's width.
    struct {
        double Value;
        TFloatFormat Form;
        int Precision, Digits;
        std::string Text;
    } cases[] = {
        {1.5, TFloatFormat::ffGeneral, 15, 0, "1,5"},
        {1e20, TFloatFormat::ffGeneral, 15, 0, "1E20"},
        {1.5e-7, TFloatFormat::ffGeneral, 15, 0, "1,5E-7"},
        {0.00001, TFloatFormat::ffGeneral, 15, 0, "0,00001"},
        {123456, TFloatFormat::ffGeneral, 3, 0, "1,23E5"},
        {0.1 + 0.2, TFloatFormat::ffGeneral, 15, 0, "0,3"},
        {-0.001, TFloatFormat::ffFixed, 15, 2, "0,00"},
        {1234.567, TFloatFormat::ffNumber, 15, 2, "1" + Nbsp + "234,57"},
        {1234.5, TFloatFormat::ffCurrency, 15, 2, "1" + Nbsp + "234,50 \u20AC"},
        {-3, TFloatFormat::ffCurrency, 15, 2, "-3,00 \u20AC"},
        {1.5, TFloatFormat::ffExponent, 4, 2, "1,500E+00"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FloatToStrF(c.Value, c.Form, c.Precision, c.Digits), c.Text) << c.Value;
    // -10500 ten-thousandths is -1.05; the trailing zeros are not printed.
    EXPECT_EQ(CurrToStr(TCurrency::FromScaled(-10500)), "-1,05");
}

TEST(NumberTexts, ReadingNumbersIgnoresTheCLocale) {
    // A toolkit may switch LC_NUMERIC; stored values must read the same (the
    // switch only bites where a French locale is installed).
    const char* previous = std::setlocale(LC_NUMERIC, nullptr);
    // Copied because the text setlocale returns may be overwritten by the next call to it.
    std::string saved = previous ? previous : "C";
    std::setlocale(LC_NUMERIC, "fr_FR.UTF-8");
    struct {
        const char* Text;
        bool Ok;
        double Value;
    } cases[] = {{" 1,5 ", true, 1.5}, {"-2e3", true, -2000}, {"1.5", false, 0}, {"1 000", false, 0},
                 {",5", true, 0.5},     {"e5", false, 0},      {"", false, 0},    {"1e", false, 0}};
    for (const auto& c : cases) {
        double v = 0;
        EXPECT_EQ(TryStrToFloat(c.Text, v), c.Ok) << c.Text;
        if (c.Ok) {
            EXPECT_EQ(v, c.Value);
        }
    }
    // Still under the switched locale, so writing is checked as well as reading.
    EXPECT_EQ(FloatToStr(1234.25), "1234,25");
    std::setlocale(LC_NUMERIC, saved.c_str());
    std::int32_t i;
    // One above the largest 32-bit value; the next text is the smallest, which still fits.
    EXPECT_FALSE(TryStrToInt("2147483648", i));
    EXPECT_TRUE(TryStrToInt(" -2147483648", i));
    EXPECT_THROW(StrToInt("x"), EConvertError);
}

TEST(DateTexts, FormatsAndParsing) {
    TDateTime v = EncodeDate(2012, 1, 5) + EncodeTime(7, 3, 9, 45);
    // The letters mm mean the month in a date but the minutes after hh, so hh:mm gives 07:03 here
    // and not 07:01.
    struct {
        const char* Format;
        std::string Text;
    } cases[] = {
        {"dd/mm/yyyy", "05/01/2012"},          {"d/m/yy", "5/1/12"},
        {"dddd d mmmm yyyy", "jeudi 5 janvier 2012"}, {"ddd d mmm", "jeu. 5 janv."},
        {"hh:nn:ss.zzz", "07:03:09.045"},      {"h:mm", "7:03"},
        {"hh:mm am/pm", "07:03 am"},           {"h AMPM", "7 AM"},
        {"c", "05/01/2012 07:03:09"},          {"ddddd 'à' t", "05/01/2012 à 07:03"},
        {"\"y\"yyyy", "y2012"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FormatDateTime(c.Format, v), c.Text) << c.Format;
    }
    // At midnight the time part is left out.
    EXPECT_EQ(DateTimeToStr(EncodeDate(2012, 1, 5)), "05/01/2012");
    EXPECT_EQ(FormatDateTime("dd/mm/yyyy", -693594), "00/00/0000") << "day 0 must not crash";
    // Day 0 has neither a weekday nor a month name, so just the space between them remains.
    EXPECT_EQ(FormatDateTime("dddd mmmm", -693594), " ");
    EXPECT_THROW(FormatDateTime("c", 1e300), EConvertError);
    EXPECT_THROW(FormatDateTime("c", -1e6), EConvertError);

    // The order of day and month follows ShortDateFormat: the same text is 5 January under the
    // default settings and 1 May under these.
    TFormatSettings us;
    us.ShortDateFormat = "mm/dd/yyyy";
    struct {
        const char* Text;
        const TFormatSettings* Settings;
        bool Ok;
        TDateTime Value;
    } dates[] = {
        {"05/01/2012", &FormatSettings, true, EncodeDate(2012, 1, 5)},
        {"05/01/2012", &us, true, EncodeDate(2012, 5, 1)},
        {" 5 / 1 / 2012 ", &FormatSettings, true, EncodeDate(2012, 1, 5)},
        {"31/02/2012", &FormatSettings, false, 0},
        {"05-01-2012", &FormatSettings, false, 0},
        {"05/01/2012 x", &FormatSettings, false, 0},
    };
    for (const auto& d : dates) {
        TDateTime got = 0;
        EXPECT_EQ(TryStrToDate(d.Text, got, *d.Settings), d.Ok) << d.Text;
        if (d.Ok) {
            EXPECT_EQ(got, d.Value) << d.Text;
        }
    }
    TDateTime t;
    ASSERT_TRUE(TryStrToTime("7:03 PM", t));
    EXPECT_EQ(t, EncodeTime(19, 3, 0, 0));
    EXPECT_FALSE(TryStrToTime("25:00", t));
    ASSERT_TRUE(TryStrToTime("AM 9", t));  // a bare hour, the half-day text first
    EXPECT_EQ(t, EncodeTime(9, 0, 0, 0));
    EXPECT_FALSE(TryStrToDateTime("05/01/2012 9", t));  // after a date the minutes are needed
    ASSERT_TRUE(TryStrToDateTime("05/01/2012 13:45:10", t));
    EXPECT_EQ(t, EncodeDate(2012, 1, 5) + EncodeTime(13, 45, 10, 0));
    EXPECT_THROW(StrToDateTime("hier"), EConvertError);
    // Two-digit years fall within the century window around today.
    int year, month, day;
    // The window is taken from today's year so that the test does not expire: in 2030 it runs from
    // 1980 to 2079 and 00 means 2000, in 2060 from 2010 to 2109 and 00 means 2100.
    DecodeDate(Now(), year, month, day);
    ASSERT_TRUE(TryStrToDate("01/01/00", t));
    int y2, m2, d2;
    DecodeDate(t, y2, m2, d2);
    EXPECT_GE(y2, year - 50);
    EXPECT_LT(y2, year + 50);
    EXPECT_EQ(y2 % 100, 0);
}

}  // namespace
}  // namespace vesora
