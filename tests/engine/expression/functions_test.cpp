// Every built-in function on the examples of its definition, EXTRACT against
// Python's datetime for every day of 1900 to 2100, and the functions whose
// failures raise.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "engine/expression/expression_codes.h"
#include "evaluation_rig.h"
#include "tests/engine/core/engine_test_support.h"

namespace vesora::testing {
namespace {

// Both sides are text: Text is compiled and evaluated, and its result is compared as the rig
// prints it. "NULL" stands for a NULL result, and a packed decimal carries its number of places
// after a slash, so "12.3456/4" checks value and scale together.
struct TFunctionCase {
    const char* Text;
    const char* Expected;
};

// Fills the one row that the table tests evaluate against. Expected values further down depend on
// these exact numbers, so changing a column here means recomputing each case that names it.
void SetRow(TRig& rig) {
    rig.SetText("s", "abcdef");
    rig.Set<int32_t>("i", 3);
    rig.Set<int16_t>("si", -7);
    rig.Set<double>("f", 2.5);
    rig.Set<int64_t>("li", 10);
    // A Saturday that ISO counts in the last week of 2004, which is why EXTRACT gives WEEK 53 but
    // YEAR 2005 for the same day.
    rig.SetDate("d", "2005-01-01");
    // Day of year 67 in a leap year: 31 + 29 + 7. The quarter second feeds the MSECOND case.
    rig.SetTimestamp("ts", "2004-03-07 13:45:30.250");  // a Sunday
    rig.SetTime("t", "10:20:30.400");
    // The integer counts ten-thousandths whatever the number of places, so -123456 is -12.3456;
    // the last argument sets only the places kept.
    rig.SetBcd("bcd4", -123456, 4);  // -12.3456
    rig.SetBcd("bcd2", 23450, 2);    // 2.345 kept as 2.34, the half to even
    // Built by hand because SetBcd takes ten-thousandths and could not express the fifth and sixth
    // decimals.
    vdblb::TBcd bcd6;                 // 0.000250, more decimals than a currency value holds
    bcd6.Precision = 6;
    bcd6.SignSpecialPlaces = 6;
    // Each byte packs two decimal digits: index 2 holds digits five and six, index 1 digits three
    // and four, giving 00 02 50.
    bcd6.Fraction[2] = 0x50;
    bcd6.Fraction[1] = 0x02;
    rig.Set("bcd6", bcd6);
    vdblb::TBcd bcd7;                 // 0.000090: its currency form, rounded, is 0.0001
    bcd7.Precision = 6;
    bcd7.SignSpecialPlaces = 6;
    // Only digits five and six are set. Truncating to four places must therefore give 0, while
    // rounding to four gives 0.0001; going through the rounded currency form first would make both
    // give 0.0001.
    bcd7.Fraction[2] = 0x90;
    rig.Set("bcd7", bcd7);
    // s2, i2, f2, d2 stay NULL.
}

// Empty and NULL texts are not told apart in the results: LEFT('abc', 0) and ALLTRIM of blanks
// both print NULL. Lengths and positions count characters, so 'Émile' has 5, whereas CAST to
// CHAR(2) cuts by bytes and keeps only É, which takes two in UTF-8. Domain errors such as LOG(0),
// ACOS(2) or MOD by zero give NULL here; the functions that raise instead have their own test.
TEST(BuiltInFunctions, ExamplesOfEveryFunction) {
    TRig rig;
    SetRow(rig);
    // The casts that keep low bits work out as 70000 - 65536 = 4464, 100000 - 131072 = -31072 and
    // 10000000000 - 2 * 4294967296 = 1410065408. The text '5000000000' gives NULL instead, because
    // it already fails to read as a 32-bit integer. 90000000 ms is 25 hours, so DAYSFROMMSECS
    // gives 1 and HOURSFROMMSECS the 1 hour left over; years count 365 days, 63072000000 ms being
    // two of them. IF(65536, ...) takes the first branch although the low 16 bits are zero, so the
    // whole value decides.
    const TFunctionCase cases[] = {
        // Texts.
        {"SUBSTRING('abcdef' FROM 3 FOR 2)", "cd"},
        {"SUBSTRING('abc' FROM 0)", "abc"},
        {"SUBSTRING('abc' FROM 5)", "NULL"},
        {"SUBSTRING('abc', 2, -1)", "NULL"},
        {"SUBSTRING('Émile' FROM 2 FOR 3)", "mil"},
        {"SUBSTRING(s2 FROM 1)", "NULL"},
        {"LEFT('abc', 5)", "abc"},
        {"RIGHT('abc', 5)", "abc"},
        {"LEFT('abc', 0)", "NULL"},
        {"LEFT('abc', -1)", "NULL"},
        {"RIGHT(s, 2)", "ef"},
        {"LEFT('Émile', 1)", "É"},
        {"POS('b' IN 'abcb')", "2"},
        {"POSITION('l' IN 'Émile')", "4"},
        {"POS('x' IN s2)", "0"},
        {"POS('' IN 'abc')", "0"},
        {"OCCURS('aa' IN 'aaaa')", "2"},
        {"OCCURS('' IN 'abc')", "0"},
        {"REPLACE('a' WITH 'xy' IN 'banana')", "bxynxynxy"},
        {"REPLACE('ana' WITH '' IN 'banana')", "bna"},
        {"REPLACE('' WITH 'x' IN 'ab')", "ab"},
        {"TRIM(BOTH '*' FROM '**a*')", "a"},
        {"TRIM(LEADING 'é' FROM 'ééa')", "a"},
        {"ALLTRIM('   ')", "NULL"},
        {"LTRIM('  a ')", "a "},
        {"RTRIM('  a ')", "  a"},
        {"LENGTH('Émile')", "5"},
        {"LENGTH(s2)", "0"},
        {"REPEAT('ab', 3)", "ababab"},
        {"REPEAT('ab', 0)", "NULL"},
        {"REPEAT('ab', -2)", "NULL"},
        {"UPPER('émile')", "ÉMILE"},
        {"LOWER('ABC')", "abc"},
        {"UCASE(s2)", "NULL"},
        {"CONCAT('ab' WITH s2)", "ab"},
        {"CONCAT(s, 'x')", "abcdefx"},
        // Conversions.
        {"CAST('12' AS INTEGER)", "12"},
        {"CAST('12x' AS INTEGER)", "NULL"},
        // CAST converts as asked: a number beyond a 16- or 32-bit type keeps
        // its low bits; a text is read as a 32-bit integer, a float or a
        // packed decimal truncated to a 64-bit one first.
        {"CAST(32767 AS SMALLINT)", "32767"},
        {"CAST('70000' AS SMALLINT)", "4464"},
        {"CAST(100000 AS SMALLINT)", "-31072"},
        {"CAST(-1 AS WORD)", "65535"},
        {"CAST(1.0E10 AS INTEGER)", "1410065408"},
        {"CAST(-2.75 AS SMALLINT)", "-2"},
        {"CAST(CAST(70000.5 AS DECIMAL(10,2)) AS SMALLINT)", "4464"},
        {"CAST('5000000000' AS SMALLINT)", "NULL"},
        {"CAST(1.0E30 AS INTEGER)", "NULL"},
        {"CAST('2004-02-29' AS INTEGER)", "NULL"},
        {"CAST(i AS VARCHAR(5))", "3"},
        {"CAST('2004-02-29' AS DATE)", "2004-02-29"},
        {"CAST('2004-02-30' AS DATE)", "NULL"},
        {"CAST(s AS CHAR(3))", "abc"},
        {"CAST('Émile' AS CHAR(2))", "É"},
        {"CAST(NULL AS INTEGER)", "NULL"},
        {"CAST(d AS TIMESTAMP)", "2005-01-01 00:00"},
        {"CAST(1 AS BOOLEAN)", "TRUE"},
        {"CAST(bcd2 AS FLOAT)", "2.34"},
        // Date and time parts.
        {"EXTRACT(DAYOFWEEK FROM ts)", "7"},
        {"EXTRACT(WEEK FROM d)", "53"},
        {"EXTRACT(YEAR FROM d)", "2005"},
        {"EXTRACT(HOUR FROM d)", "0"},
        {"EXTRACT(YEAR FROM t)", "0"},
        {"EXTRACT(WEEK FROM t)", "0"},
        {"EXTRACT(MSECOND FROM ts)", "250"},
        {"EXTRACT(SECOND FROM t)", "30"},
        {"EXTRACT(MINUTE FROM '10:30')", "30"},
        {"EXTRACT(DAYOFYEAR FROM ts)", "67"},
        {"EXTRACT(MONTH FROM '2004-12-31 23:59:59.999')", "12"},
        {"EXTRACT(DAY FROM d2)", "NULL"},
        {"DAYSFROMMSECS(90000000)", "1"},
        {"HOURSFROMMSECS(90000000)", "1"},
        {"YEARSFROMMSECS(63072000005)", "2"},
        {"SECSFROMMSECS(1234)", "1"},
        {"MSECSFROMMSECS(1234)", "234"},
        {"MINSFROMMSECS(f2)", "NULL"},
        // Conditionals.
        {"COALESCE(NULL, NULL, 3)", "3"},
        {"COALESCE(f2, i)", "3"},
        {"IFNULL(NULL, 1, 2)", "1"},
        {"IFNULL(5, 1, 2)", "2"},
        {"NULLIF(4, 4)", "NULL"},
        {"NULLIF(NULL, 4)", "NULL"},
        {"NULLIF(i, 4)", "3"},
        {"NULLIF(i, 2.5)", "3"},
        {"CASE WHEN 1 = 2 THEN 'a' END", "NULL"},
        {"CASE i WHEN 1 THEN 'x' WHEN 3 THEN 'y' ELSE 'z' END", "y"},
        {"CASE d2 WHEN NULL THEN 'none' ELSE 'x' END", "none"},
        {"IF(i > 1, 1, 2.5)", "1"},
        {"IF(i2, 'a', 'b')", "b"},
        {"IF(65536, 'a', 'b')", "a"},
        // Numbers.
        {"ABS(-5)", "5"},
        {"ABS(si)", "7"},
        {"ABS(bcd4)", "12.3456/4"},
        {"ABS(f2)", "NULL"},
        {"ROUND(f)", "3"},
        {"ROUND(-2.5)", "-3"},
        {"ROUND(1.25, 1)", "1.3"},
        {"ROUND(bcd4, 2)", "-12.35/4"},
        {"ROUND(6.125, 2)", "6.13"},
        {"ROUND(-85.125, 2)", "-85.13"},
        {"ROUND(8.4375, 3)", "8.438"},
        {"ROUND(bcd6, 4)", "0.0003/6"},  // rounded from its own digits, not from 0.0002
        {"ROUND(bcd6, 3)", "0/6"},
        {"TRUNC(bcd4, 2)", "-12.34/4"},
        {"TRUNC(bcd7, 4)", "0/6"},  // cut from its own digits, never rounded first
        {"ROUND(bcd7, 4)", "0.0001/6"},
        {"TRUNCATE(f)", "2"},
        {"ROUND(i, 2)", "3"},
        {"MOD(7, -2)", "1"},
        {"MOD(li, 0)", "NULL"},
        {"ACOS(2)", "NULL"},
        {"ACOS(1)", "0"},
        {"ASIN(1)", "1.5707963267949"},
        {"ATAN(1)", "0.785398163397448"},
        {"ATAN2(1, -1)", "2.35619449019234"},
        {"ATAN2(f2, 1)", "NULL"},
        {"COS(0)", "1"},
        {"COT(0)", "NULL"},
        {"DEGREES(PI)", "180"},
        {"RADIANS(180)", "3.14159265358979"},
        {"EXP(1)", "2.71828182845905"},
        {"EXP(1000)", "NULL"},
        {"LOG(0)", "NULL"},
        {"LOG(-1)", "NULL"},
        {"LOG10(1000)", "3"},
        {"PI()", "3.14159265358979"},
        {"POWER(2 TO 10)", "1024"},
        {"POWER(f2, 2)", "NULL"},
        {"SIGN(-2.5)", "-1"},
        {"SIGN(0)", "0"},
        {"SIGN(bcd2)", "1"},
        {"SQRT(16)", "4"},
        {"SIN(0)", "0"},
        {"TAN(0)", "0"},
        {"CEIL(2.1)", "3"},
        {"FLOOR(-2.1)", "-3"},
        {"CEILING(3000000000.5)", "3000000001"},
        {"FLOOR(bcd4)", "-13"},
        {"CEIL(i)", "3"},
        // Aggregates give their argument's value for the row.
        {"SUM(i)", "3"},
        {"MAX(d)", "2005-01-01"},
        {"COUNT(s)", "abcdef"},
    };
    // EXPECT rather than ASSERT, so one wrong function does not hide the rest; the text is
    // appended because the loop gives each failure the same source position.
    for (const TFunctionCase& c : cases) EXPECT_EQ(rig.Value(c.Text), c.Expected) << c.Text;
}

// Counterpart to the NULL results above: these calls must stop the evaluation with an error, and a
// quiet NULL would fail the test.
TEST(BuiltInFunctions, UnguardedFailuresRaise) {
    TRig rig;
    SetRow(rig);
    struct TCase {
        const char* Text;
        const char* Message;
    };
    // Each case passes a limit: 1e19 is above the largest 64-bit integer, about 9.22e18; 1e308
    // radians times 57.3 exceeds the largest double, about 1.8e308. In the REPEAT case i is 3, so
    // the count is 2000000001, which still fits 32 bits, but the repeated text would need
    // 4000000002 characters.
    const TCase cases[] = {
        {"SQRT(-1)", "Invalid floating point operation"},
        {"CEIL(1e19)", "Invalid floating point operation"},
        {"FLOOR(-1e300)", "Invalid floating point operation"},
        {"POWER(10, 400)", "Floating point overflow"},
        {"DEGREES(1e308)", "Floating point overflow"},
        {"TRUNC(1e300, 2)", "Invalid floating point operation"},
        {"DAYSFROMMSECS(1e30)", "Invalid floating point operation"},
        {"REPEAT('ab', i * 666666667)", "Text value too long"},
    };
    for (const TCase& c : cases) {
        // The lambda covers the whole of rig.Value, so a failure counts whether compiling or
        // evaluating raises it.
        const TParseFailure failure = Failure([&] { rig.Value(c.Text); });
        EXPECT_EQ(failure.Code, VDB_SQLPARSE) << c.Text;
        EXPECT_EQ(failure.Message, c.Message) << c.Text;
    }
}

// These results change from run to run, so the test checks bounds and shapes instead of fixed
// values.
TEST(BuiltInFunctions, CurrentValuesAndRandomNumbers) {
    TRig rig;
    TExpTree date = rig.Compile("CURRENT_DATE", false);
    // The clock is read before and after the evaluation, so the test still passes when midnight
    // falls between the two readings.
    const int32_t before = DateTimeToTimeStamp(Now()).Date;
    rig.Evaluate(*date);
    const int32_t after = DateTimeToTimeStamp(Now()).Date;
    EXPECT_GE(ValueOf<int32_t>(*date), before);
    EXPECT_LE(ValueOf<int32_t>(*date), after);

    // The cast turns today into its midnight, and subtracting timestamps gives milliseconds. The
    // result is the time of day, which must stay below the 86400000 ms of one day.
    TExpTree stamp = rig.Compile("CURRENT_TIMESTAMP - CAST(CURRENT_DATE AS TIMESTAMP)", false);
    rig.Evaluate(*stamp);
    EXPECT_GE(ValueOf<double>(*stamp), 0);
    EXPECT_LT(ValueOf<double>(*stamp), 86400000.0);

    const std::string guid = rig.Value("CURRENT_GUID");
    // 32 hexadecimal digits, 4 hyphens and 2 braces.
    EXPECT_EQ(guid.size(), 38u);
    EXPECT_EQ(guid.front(), '{');
    // The second call compiles and evaluates afresh and must produce another identifier.
    EXPECT_NE(guid, rig.Value("CURRENT_GUID"));

    // RAND(10) draws whole numbers 0 to 9, RAND without an argument a fraction from 0 up to but
    // excluding 1, and a negative range whole numbers from -2 to 0 for -3. The bound itself is
    // excluded in all three.
    TExpTree bounded = rig.Compile("RAND(10)", false);
    TExpTree unit = rig.Compile("RAND", false);
    TExpTree negative = rig.Compile("RAND(RANGE -3)", false);
    // The same three trees are evaluated again and again, so a tree must draw anew at each
    // evaluation; 200 rounds make a value outside the bounds likely to show.
    for (int n = 0; n < 200; ++n) {
        rig.Evaluate(*bounded);
        rig.Evaluate(*unit);
        rig.Evaluate(*negative);
        const double a = ValueOf<double>(*bounded), b = ValueOf<double>(*unit), c = ValueOf<double>(*negative);
        EXPECT_TRUE(a >= 0 && a <= 9 && a == std::floor(a)) << a;
        EXPECT_TRUE(b >= 0 && b < 1) << b;
        EXPECT_TRUE(c > -3 && c <= 0 && c == std::floor(c)) << c;
    }
    // A range of zero has no number below it and gives 0 rather than an error.
    EXPECT_EQ(rig.Value("RAND(0)"), "0");
}

// Every day of 1900 to 2100: ordinal (day 1 is 1 January of year 1, as in
// the engine), year, month, day, ISO week, ISO weekday, day of year.
constexpr const char* ExtractOracle = R"(
import datetime, sys
first, last = datetime.date(1900, 1, 1).toordinal(), datetime.date(2100, 12, 31).toordinal()
out = []
for n in range(first, last + 1):
    d = datetime.date.fromordinal(n)
    out.append("%d %d %d %d %d %d %d" % (n, d.year, d.month, d.day, d.isocalendar()[1], d.isoweekday(), d.timetuple().tm_yday))
sys.stdout.write("\n".join(out) + "\n")
)";

TEST(BuiltInFunctions, ExtractAgreesWithPythonFrom1900To2100) {
    const std::string table = PythonOutput(ExtractOracle);
    // The shortest possible line has 22 characters with its line break, so the 73414 lines exceed
    // this size comfortably. Without a table the loop below would compare nothing, hence ASSERT.
    ASSERT_GT(table.size(), 1000000u) << "python3 gave no table";
    TRig rig;
    // The order must match the columns the script prints after the ordinal, since parts[p] is
    // checked against expected[p].
    const char* parts[] = {"YEAR", "MONTH", "DAY", "WEEK", "DAYOFWEEK", "DAYOFYEAR"};
    // Compiled once and evaluated for each day: the trees read the row's current values, so
    // changing d and ts is enough.
    std::vector<TExpTree> ofDate, ofTimestamp;
    for (const char* part : parts) {
        ofDate.push_back(rig.Compile(std::string("EXTRACT(") + part + " FROM d)", false));
        ofTimestamp.push_back(rig.Compile(std::string("EXTRACT(") + part + " FROM ts)", false));
    }
    std::istringstream lines(table);
    int32_t ordinal;
    int expected[6];
    int checked = 0;
    // Reading ends at the end of the table and equally at a malformed line; the count after the
    // loop tells the two apart.
    while (lines >> ordinal >> expected[0] >> expected[1] >> expected[2] >> expected[3] >> expected[4] >> expected[5]) {
        // Python's ordinal goes in unchanged, because the engine's dates also count from 1 January
        // of year 1.
        rig.Set<int32_t>("d", ordinal);
        // A time of day late in the evening changes none of the parts.
        rig.Set<double>("ts", ordinal * 86400000.0 + 86399999.0);
        for (int p = 0; p < 6; ++p) {
            rig.Evaluate(*ofDate[p]);
            rig.Evaluate(*ofTimestamp[p]);
            // ASSERT stops at the first wrong day, as a calendar mistake would otherwise be
            // reported for thousands of days.
            ASSERT_EQ(ValueOf<int32_t>(*ofDate[p]), expected[p]) << parts[p] << " of day " << ordinal;
            ASSERT_EQ(ValueOf<int32_t>(*ofTimestamp[p]), expected[p]) << parts[p] << " of timestamp " << ordinal;
        }
        ++checked;
    }
    // 201 years of 365 days plus 49 leap days; 1900 and 2100 are not leap years.
    EXPECT_EQ(checked, 73414);
}

// Day numbers start at 1, so -5 names no date, and EXTRACT must raise instead of giving NULL or a
// made-up year.
TEST(BuiltInFunctions, DatesOutsideTheCalendarAreRefused) {
    TRig rig;
    rig.Set<int32_t>("d", -5);
    EXPECT_EQ(Failure([&] { rig.Value("EXTRACT(YEAR FROM d)"); }).Message, "Invalid date and time value");
}

}  // namespace
}  // namespace vesora::testing
