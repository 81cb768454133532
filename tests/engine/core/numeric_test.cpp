// Rounding and truncation to decimals, currency powers, packed decimals and
// the decimals of the older table format.
#include "engine/core/numeric.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <sstream>
#include <string>

#include "engine_test_support.h"
#include "platform/os/object.h"

namespace vesora::vdblb {
namespace {

// Pins the numeric rules with small tables of worked cases and, for rounding, with two Python
// scripts whose output serves as the expected results. Currency is a 64-bit count of
// ten-thousandths, and C builds such amounts from literals, adding half a unit before the cast so
// that 12.34 becomes 123400 even if the product falls slightly short. Float, currency and packed
// rounding take halves away from zero, while writing a currency into a packed decimal takes them
// to even, so the expected values differ between those tests. Packed and Digits translate between
// text and the packed layout.
constexpr int64_t C(double amount) { return static_cast<int64_t>(amount * 10000 + (amount < 0 ? -0.5 : 0.5)); }

TEST(FloatRounding, HalvesAwayFromZeroAndDecimalsCapped) {
    struct Case {
        uint8_t Decimals;
        long double Value, Expected;
    } cases[] = {
        {0, 2.5L, 3.0L},     {0, -2.5L, -3.0L}, {0, 0.0L, 0.0L},   {0, 2.4999L, 2.0L},
        {2, 1.2368L, 1.24L}, {2, -1.2368L, -1.24L}, {1, 0.06L, 0.1L}, {3, -0.0004L, 0.0L},
    };
    // The expected decimals have no exact binary form, so a tolerance is needed here; the next
    // test does the bit-exact comparison.
    for (const Case& c : cases) EXPECT_NEAR(static_cast<double>(RoundFloat(c.Decimals, c.Value)), static_cast<double>(c.Expected), 1e-12) << int(c.Decimals) << " " << double(c.Value);
    // Decimals above 20 behave as 20, so both calls must agree to the last bit.
    EXPECT_EQ(RoundFloat(25, 1.23456789L), RoundFloat(20, 1.23456789L));
}

// The inputs are doubles, so whether a value is a true half depends on its binary form. 6.125 is
// exactly 49/8, and 612.5 hundredths becomes 613; 2.675 is stored just under its half and must
// become 2.67. Rounding has to judge the stored value, not its short printed form.
TEST(FloatRounding, ExactHalvesGoAwayFromZero) {
    struct Case {
        uint8_t Decimals;
        double Value, Expected;
    } cases[] = {
        {2, 6.125, 6.13}, {2, -85.125, -85.13}, {3, 8.4375, 8.438}, {2, 0.125, 0.13}, {1, -0.25, -0.3},
        // Stored a little below the half they are written as: rounded down.
        {2, 2.675, 2.67}, {2, 1.005, 1.0}, {4, -0.00015, -0.0001},
        {3, 1e-300, 0.0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(static_cast<double>(RoundFloat(c.Decimals, c.Value)), c.Expected)
            << c.Value << " to " << int(c.Decimals);
}

// Python's decimal rounds the exact binary value of each double half away
// from zero: every exact half (m / 2^(d+1), m odd) must give its result to the
// last bit; other values, typed with a few decimals or drawn at random, may
// differ by no more than the last bit.
constexpr const char* RoundingOracle = R"(
import random, sys
from decimal import Decimal, ROUND_HALF_UP, getcontext
getcontext().prec = 90
random.seed(17)
lines = []
for i in range(40000):
    half = i % 2 == 0
    d = random.randint(0, 20) if half else random.randint(0, 5)
    if half:
        x = (random.randrange(1, 2 ** random.randint(1, 53)) | 1) / 2 ** (d + 1)
    elif i % 4 == 1:
        x = float(Decimal(random.randint(0, 10 ** 9)) / 10 ** random.randint(0, 9))
    else:
        x = random.uniform(0, 10 ** random.randint(0, 12))
    if random.random() < 0.5:
        x = -x
    r = float(Decimal(x).quantize(Decimal(1).scaleb(-d), rounding=ROUND_HALF_UP))
    lines.append("%s %d %s %d" % (x.hex(), d, r.hex(), half))
sys.stdout.write("\n".join(lines) + "\n")
)";

// Each table row holds the input, the decimals, the expected result and the half flag. Both
// floating values travel in hexadecimal form, so no bit is lost between Python and strtod. The
// fixed seed keeps the cases the same on each run.
TEST(FloatRounding, AgreesWithPythonDecimal) {
    const std::string table = testing::PythonOutput(RoundingOracle);
    // Without this check an empty table would skip the loop, and only the final count would show
    // that something went wrong.
    ASSERT_GT(table.size(), 100000u) << "python3 gave no table";
    std::istringstream lines(table);
    std::string value, expected;
    int decimals = 0, half = 0, checked = 0;
    while (lines >> value >> decimals >> expected >> half) {
        const double x = std::strtod(value.c_str(), nullptr);
        const double want = std::strtod(expected.c_str(), nullptr);
        const double got = static_cast<double>(RoundFloat(static_cast<uint8_t>(decimals), x));
        // A half must match exactly. Other rows may miss by the gap between the expected value and
        // its neighbour nearer zero; when the expected value is 0 that gap is 0, so the result
        // must be 0 too.
        if (half)
            ASSERT_EQ(got, want) << value << " to " << decimals;
        else
            ASSERT_LE(std::fabs(got - want), std::fabs(std::nextafter(want, 0.0) - want)) << value << " to " << decimals;
        ++checked;
    }
    // The loop also ends when a row cannot be parsed, so the count proves that the whole table was
    // compared.
    EXPECT_EQ(checked, 40000);
}

TEST(FloatTruncation, TowardZeroAndOutOfRangeRaises) {
    // 1.239 scaled by 100 is 123.9; dropping the fraction leaves 123, that is 1.23. The negative
    // case shows that the cut goes toward zero, not down to -1.24.
    EXPECT_NEAR(static_cast<double>(TruncFloat(2, 1.239L)), 1.23, 1e-12);
    EXPECT_NEAR(static_cast<double>(TruncFloat(2, -1.239L)), -1.23, 1e-12);
    EXPECT_EQ(TruncFloat(0, -7.9L), -7.0L);
    // The cap of 20 decimals applies to truncation as it does to rounding.
    EXPECT_EQ(TruncFloat(25, 0.001L), TruncFloat(20, 0.001L));
    // 1e17 x 10^3 leaves the 64-bit range; so does a NaN.
    EXPECT_THROW(TruncFloat(3, 1e17L), EInvalidOp);
    EXPECT_THROW(TruncFloat(0, std::numeric_limits<long double>::quiet_NaN()), EInvalidOp);
}

// The exponent comes first and the base second: FloatPower(3, 2.0L) is 2 x 2 x 2. With exponent 0
// the result is 1 even for base 0, as for an empty product.
TEST(FloatPower, RepeatedMultiplication) {
    EXPECT_EQ(FloatPower(0, 0.0L), 1.0L);
    EXPECT_EQ(FloatPower(1, 7.5L), 7.5L);
    EXPECT_EQ(FloatPower(3, 2.0L), 8.0L);
    EXPECT_EQ(FloatPower(5, 0.0L), 0.0L);
    EXPECT_EQ(IntPart(-3.7L), -3.0L);
}

TEST(CurrencyRounding, TableOfCases) {
    struct Case {
        uint8_t Decimals;
        int64_t Value, Rounded, Truncated;
    } cases[] = {
        {2, C(1.235), C(1.24), C(1.23)},
        {2, C(-1.235), C(-1.24), C(-1.23)},
        {0, C(2.5), C(3), C(2)},
        {0, C(-2.5), C(-3), C(-2)},
        {1, C(9.99), C(10), C(9.9)},
        {1, C(-9.99), C(-10), C(-9.9)},
        {3, C(0.0005), C(0.001), 0},
        {4, C(1.2345), C(1.2345), C(1.2345)},
        {2, C(6.125), C(6.13), C(6.12)},
        {2, C(-85.125), C(-85.13), C(-85.12)},
        {3, C(8.4375), C(8.438), C(8.437)},
        {6, C(1.2345), C(1.2345), C(1.2345)},  // above 4 decimals: as 4
        {2, 0, 0, 0},
        // Exact even at the ends of the range, where a double would be off.
        {0, 9223372036854705000, 9223372036854710000, 9223372036854700000},
        {3, INT64_MIN + 13, INT64_MIN + 8, INT64_MIN + 18},
    };
    // Rounding to d decimals works in steps of 10^(4-d) units. With 3 decimals the step is 10:
    // INT64_MIN + 13 ends in 5795, so it rounds away from zero to 5800 (INT64_MIN + 8) and
    // truncates to 5790 (INT64_MIN + 18).
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Value);
        EXPECT_EQ(RoundCurrency(c.Decimals, c.Value), c.Rounded);
        EXPECT_EQ(TruncCurrency(c.Decimals, c.Value), c.Truncated);
    }
    // INT64_MAX ends in 5807, more than half of the 10000-unit step, so rounding up would pass the
    // end of the range; it raises rather than wraps.
    EXPECT_THROW(RoundCurrency(0, INT64_MAX), EInvalidOp);
    EXPECT_EQ(CurrencyIntPart(C(-7.9)), C(-7));
}

// The exponent comes first, and the result stays in ten-thousandths: 0.1 squared is 0.01, stored
// as 100. The bare 1 expected for 0.1 to the fourth is one such unit, the smallest amount a
// currency can hold.
TEST(CurrencyPower, InCurrencyUnits) {
    EXPECT_EQ(CurrencyPower(0, C(5)), C(1));
    EXPECT_EQ(CurrencyPower(1, C(0.1)), C(0.1));
    EXPECT_EQ(CurrencyPower(2, C(0.1)), C(0.01));
    EXPECT_EQ(CurrencyPower(4, C(0.1)), 1);
    EXPECT_EQ(CurrencyPower(3, C(1.5)), C(3.375));
    EXPECT_EQ(CurrencyPower(9, 0), 0);
    // 10 to the 40th is far beyond 64 bits, so the overflow must raise.
    EXPECT_THROW(CurrencyPower(40, C(10)), EInvalidOp);
}

// Unpacks two digits per byte, the high nibble first, so byte 0x12 reads as "12". Precision sets
// how many digits are read and must not exceed the 64 nibbles of the fraction. Nibbles are not
// validated here.
std::string Digits(const TBcd& bcd) {
    std::string digits;
    for (std::size_t i = 0; i < bcd.Precision; ++i) {
        const uint8_t byte = bcd.Fraction[i / 2];
        digits += static_cast<char>('0' + (i % 2 == 0 ? byte >> 4 : byte & 15));
    }
    return digits;
}

TEST(PackedDecimal, LayoutOfWrittenValues) {
    TBcd bcd;
    ASSERT_TRUE(CurrencyToBcd(2, bcd, C(12.34)));
    // A written value fills 32 digits with zeros on the left, whatever its size. The sign byte
    // holds the number of decimals in its low bits and 0x80 for a negative value, hence 0x82 below
    // for -12.34.
    EXPECT_EQ(bcd.Precision, 32);
    EXPECT_EQ(bcd.SignSpecialPlaces, 2);
    EXPECT_EQ(Digits(bcd), std::string(28, '0') + "1234");

    ASSERT_TRUE(CurrencyToBcd(6, bcd, C(12.34)));
    EXPECT_EQ(bcd.SignSpecialPlaces, 6);
    EXPECT_EQ(Digits(bcd), std::string(24, '0') + "12340000");

    ASSERT_TRUE(CurrencyToBcd(2, bcd, C(-12.34)));
    EXPECT_EQ(bcd.SignSpecialPlaces, 0x82);

    // Fewer decimals than the currency holds round half to even.
    ASSERT_TRUE(CurrencyToBcd(2, bcd, C(0.125)));
    // 0.125 is 12.5 hundredths; the even neighbour is 12, where RoundCurrency would give 13.
    EXPECT_EQ(BcdToCurrency(bcd), C(0.12));
    ASSERT_TRUE(CurrencyToBcd(0, bcd, C(-2.5)));
    EXPECT_EQ(BcdToCurrency(bcd), C(-2));
    EXPECT_EQ(bcd.SignSpecialPlaces, 0x80);
    ASSERT_TRUE(CurrencyToBcd(0, bcd, C(-0.4)));
    EXPECT_EQ(bcd.SignSpecialPlaces, 0) << "a value rounded to zero carries no sign";

    // INT64_MAX with 32 decimals needs 15 + 32 digits.
    const TBcd before = bcd;
    // The refusal must come before anything is written, because callers may go on using the old
    // contents of the destination.
    EXPECT_FALSE(CurrencyToBcd(32, bcd, INT64_MAX));
    EXPECT_EQ(std::memcmp(&bcd, &before, sizeof bcd), 0) << "a refused value leaves the destination";
    // The number of decimals alone can rule a value out: even one unit is refused at 64.
    EXPECT_FALSE(CurrencyToBcd(64, bcd, 1));
}

TEST(PackedDecimal, RoundTripsEveryScale) {
    std::mt19937_64 random(7);
    for (int i = 0; i < 2000; ++i) {
        // The random right shift keeps the sign and spreads the values over many magnitudes, from
        // nearly the full 64 bits down to a few units.
        const int64_t value = static_cast<int64_t>(random()) >> (random() % 60);
        // At four or more decimals no currency digit is dropped, so the round trip has to be
        // exact.
        for (uint8_t scale : {4, 5, 10, 14}) {
            TBcd bcd;
            // A refusal is tolerated only above 4 decimals. At 4 the digits are those of the
            // 64-bit integer itself, at most 19, and always fit in 32.
            if (!CurrencyToBcd(scale, bcd, value)) {
                EXPECT_GT(scale, 4);
                continue;
            }
            int64_t back = 0;
            ASSERT_TRUE(TryBcdToCurrency(bcd, back));
            EXPECT_EQ(back, value) << int(scale);
        }
    }
}

TEST(PackedDecimal, ReadingFaultyAndForeignValues) {
    TBcd bcd;
    std::memset(bcd.Fraction, 0x99, sizeof bcd.Fraction);
    bcd.Precision = 0;
    EXPECT_EQ(BcdToCurrency(bcd), 0) << "precision 0 is zero whatever the digits";

    // 1.23456 with 5 decimals (precision 6) rounds to 1.2346.
    bcd = TBcd{};
    bcd.Precision = 6;
    bcd.SignSpecialPlaces = 5;
    bcd.Fraction[0] = 0x12;
    bcd.Fraction[1] = 0x34;
    bcd.Fraction[2] = 0x56;
    EXPECT_EQ(BcdToCurrency(bcd), 12346);
    // Precision 3 with 1 decimal: 12.3.
    bcd.Precision = 3;
    bcd.SignSpecialPlaces = 0x81;
    // Precision limits what is read: only 1, 2 and 3 count, and the digits left behind in the
    // fraction are ignored. The 0x80 bit makes the value negative.
    EXPECT_EQ(BcdToCurrency(bcd), -123000);

    int64_t value;
    bcd.Fraction[0] = 0x1A;  // a nibble above 9
    // The Try form reports a malformed value by returning false, while the plain form turns it
    // into 0.
    EXPECT_FALSE(TryBcdToCurrency(bcd, value));
    EXPECT_EQ(BcdToCurrency(bcd), 0);

    bcd = TBcd{};
    bcd.Precision = 200;  // more digits than the 32 bytes hold
    EXPECT_FALSE(TryBcdToCurrency(bcd, value));

    bcd = TBcd{};
    bcd.Precision = 32;
    bcd.SignSpecialPlaces = 0x80;
    bcd.Fraction[0] = 0x90;  // -9 x 10^31
    // Well-formed but too large is treated differently from malformed: the Try form fails for
    // both, but the plain form clamps to the end of the range instead of giving 0.
    EXPECT_FALSE(TryBcdToCurrency(bcd, value));
    EXPECT_EQ(BcdToCurrency(bcd), INT64_MIN) << "keys of an oversized value sort at the end of the range";
}

// A packed decimal of the given digits ("-0.000250"), with as many decimals
// as it shows.
TBcd Packed(const std::string& text) {
    // Digits start at the first nibble and Precision is their count, with no padding to 32 as in
    // CurrencyToBcd. "-0.000250" gives the digits 0000250, Precision 7 and a sign byte of 0x86.
    // Leading and trailing zeros are kept, so tests control the exact layout.
    TBcd bcd;
    const bool negative = text[0] == '-';
    std::string digits;
    uint8_t scale = 0;
    bool point = false;
    for (char c : text.substr(negative ? 1 : 0)) {
        if (c == '.') {
            point = true;
            continue;
        }
        digits += c;
        if (point) ++scale;
    }
    bcd.Precision = static_cast<uint8_t>(digits.size());
    bcd.SignSpecialPlaces = static_cast<uint8_t>(scale | (negative ? BcdNegativeBit : 0));
    // Even positions go into the high nibble and odd ones into the low. Each byte is built by two
    // ORs, so the fraction must start out zeroed.
    for (std::size_t i = 0; i < digits.size(); ++i)
        bcd.Fraction[i / 2] |= static_cast<uint8_t>((digits[i] - '0') << (i % 2 == 0 ? 4 : 0));
    return bcd;
}

TEST(PackedDecimal, RoundingDecidesOnThePackedDigits) {
    struct Case {
        const char* Value;
        uint8_t Decimals;
        int64_t Rounded;
    } cases[] = {
        {"0.00025", 4, 3},        // the currency form (2, its half to even) would give 2
        {"-0.00025", 4, -3},
        {"0.000451", 3, 0},       // the currency form (5) would give 10
        {"0.0005000", 3, 10},
        {"2.345", 2, 23500},
        {"6.125", 2, 61300},
        {"-85.125", 2, -851300},
        {"1.23456789", 9, 12346}, // above 4 decimals: as 4
        {"0.00000000009", 0, 0},
        {"12", 2, 120000},
    };
    // Rounding happens once, from the full digits straight to the requested decimals. Going
    // through the currency form first would round twice, and the first step can create or hide a
    // half.
    for (const Case& c : cases) EXPECT_EQ(RoundBcd(c.Decimals, Packed(c.Value)), c.Rounded) << c.Value;

    TBcd faulty = Packed("1.5");
    faulty.Fraction[0] = 0x1C;
    EXPECT_EQ(RoundBcd(0, faulty), 0) << "a malformed packed decimal is 0, as everywhere";
    // Rounding up gives 922337203685478, which is 9223372036854780000 units and lies above
    // INT64_MAX.
    EXPECT_THROW(RoundBcd(0, Packed("922337203685477.9")), EInvalidOp) << "the end of the range rounded up";
    // Twenty nines are out of range before any rounding, so this value clamps to INT64_MIN instead
    // of raising; at 4 decimals rounding then leaves it alone.
    EXPECT_EQ(RoundBcd(4, Packed("-99999999999999999999")), RoundCurrency(4, INT64_MIN));
}

TEST(PackedDecimal, TruncationCutsThePackedDigitsOnce) {
    struct Case {
        const char* Value;
        uint8_t Decimals;
        int64_t Cut;
    } cases[] = {
        {"0.000090", 4, 0},        // the currency form (1, rounded) would give 1
        {"-0.000090", 4, 0},
        {"0.00049999", 3, 0},
        {"2.34999", 2, 23400},
        {"-2.34999", 2, -23400},
        {"1.23456789", 9, 12345},  // above 4 decimals: as 4
        {"12", 2, 120000},
    };
    // The cut also works on the packed digits, since converting first would round 0.00009 up to
    // one unit before anything could be cut off.
    for (const Case& c : cases) EXPECT_EQ(TruncBcd(c.Decimals, Packed(c.Value)), c.Cut) << c.Value;
    EXPECT_EQ(TruncBcd(4, Packed("-99999999999999999999")), TruncCurrency(4, INT64_MIN));
}

// The lower bound on scale leaves at most 14 whole digits, so with four decimals each result fits
// in 64 bits. Scale never exceeds the number of digits, which the reading test relies on to place
// the point. About three rows in ten have their last digit forced to 5 so that exact halves turn
// up often.
constexpr const char* PackedRoundingOracle = R"(
import random, sys
from decimal import Decimal, ROUND_HALF_UP
random.seed(23)
lines = []
for i in range(20000):
    digits = "".join(random.choice("0123456789") for _ in range(random.randint(1, 18)))
    scale = random.randint(max(0, len(digits) - 14), min(len(digits), 12))
    negative = random.random() < 0.5
    if random.random() < 0.3:
        digits = digits[:-1] + "5"
    places = random.randint(0, 4)
    x = Decimal(("-" if negative else "") + digits).scaleb(-scale)
    r = int(x.quantize(Decimal(1).scaleb(-places), rounding=ROUND_HALF_UP).scaleb(4))
    lines.append("%s%s %d %d %d" % ("-" if negative else "", digits, scale, places, r))
sys.stdout.write("\n".join(lines) + "\n")
)";

TEST(PackedDecimal, RoundingAgreesWithPythonDecimal) {
    const std::string table = testing::PythonOutput(PackedRoundingOracle);
    ASSERT_GT(table.size(), 100000u) << "python3 gave no table";
    std::istringstream lines(table);
    std::string digits;
    int scale = 0, places = 0, checked = 0;
    int64_t expected = 0;
    while (lines >> digits >> scale >> places >> expected) {
        std::string text = digits;
        const std::size_t first = text[0] == '-' ? 1 : 0;
        // Rebuilds the decimal text that Packed expects. "-25" with scale 2 first becomes "-.25",
        // then gains a zero after the sign: "-0.25". The digits are read as a string because
        // leading zeros count toward the scale.
        if (scale > 0) text.insert(text.size() - static_cast<std::size_t>(scale), ".");
        if (text[first] == '.') text.insert(first, "0");
        TBcd bcd = Packed(text);
        ASSERT_EQ(RoundBcd(static_cast<uint8_t>(places), bcd), expected) << text << " to " << places;
        ++checked;
    }
    EXPECT_EQ(checked, 20000);
}

// The last decimal digit of the integer is the number of decimals and the rest is the value:
// 123452 is 12345 with 2 decimals, and 52 is 5 with 2, or 0.05.
TEST(OlderFormatDecimal, LastDigitCountsDecimals) {
    EXPECT_EQ(OldBcdToCurrency(123452), C(123.45));
    EXPECT_EQ(OldBcdToCurrency(452), C(0.45));
    EXPECT_EQ(OldBcdToCurrency(52), C(0.05));
    EXPECT_EQ(OldBcdToCurrency(-12341), C(-123.4));
    EXPECT_EQ(OldBcdToCurrency(70), 7 * 10000);
    EXPECT_EQ(OldBcdToCurrency(1234565), C(1.2346)) << "beyond four decimals rounds";
    // INT64_MAX - 7 ends in 0, so all the other digits are whole units, and scaling them by 10000
    // overflows.
    EXPECT_THROW(OldBcdToCurrency(INT64_MAX - 7), EConvertError);
}

TEST(Bits, NumbersCountModulo32) {
    EXPECT_TRUE(TestBit(5, 0));
    EXPECT_FALSE(TestBit(5, 1));
    // Bit 32 is bit 0 again. The reduction has to be explicit, because shifting a 32-bit value by
    // 32 or more is undefined in C++.
    EXPECT_TRUE(TestBit(5, 32));
    uint32_t mask = 0;
    // 33 reduces to bit 1, which is the 2 in the expected mask; bit 31 gives the 0x80000000.
    AssignBit(mask, 33, true);
    AssignBit(mask, 31, true);
    EXPECT_EQ(mask, 0x80000002u);
    AssignBit(mask, 1, false);
    EXPECT_EQ(mask, 0x80000000u);
}

}  // namespace
}  // namespace vesora::vdblb
