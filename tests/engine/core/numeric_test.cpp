// Rounding and truncation to decimals, currency powers, packed decimals and
// the decimals of the older table format.
#include "engine/core/numeric.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <random>

#include "platform/os/object.h"

namespace vesora::vdblb {
namespace {

constexpr int64_t C(double amount) { return static_cast<int64_t>(amount * 10000 + (amount < 0 ? -0.5 : 0.5)); }

TEST(FloatRounding, HalvesAwayFromZeroAndDecimalsCapped) {
    struct Case {
        uint8_t Decimals;
        long double Value, Expected;
    } cases[] = {
        {0, 2.5L, 3.0L},     {0, -2.5L, -3.0L}, {0, 0.0L, 0.0L},   {0, 2.4999L, 2.0L},
        {2, 1.2368L, 1.24L}, {2, -1.2368L, -1.24L}, {1, 0.06L, 0.1L}, {3, -0.0004L, 0.0L},
    };
    for (const Case& c : cases) EXPECT_NEAR(static_cast<double>(RoundFloat(c.Decimals, c.Value)), static_cast<double>(c.Expected), 1e-12) << int(c.Decimals) << " " << double(c.Value);
    EXPECT_EQ(RoundFloat(25, 1.23456789L), RoundFloat(20, 1.23456789L));
}

TEST(FloatTruncation, TowardZeroAndOutOfRangeRaises) {
    EXPECT_NEAR(static_cast<double>(TruncFloat(2, 1.239L)), 1.23, 1e-12);
    EXPECT_NEAR(static_cast<double>(TruncFloat(2, -1.239L)), -1.23, 1e-12);
    EXPECT_EQ(TruncFloat(0, -7.9L), -7.0L);
    EXPECT_EQ(TruncFloat(25, 0.001L), TruncFloat(20, 0.001L));
    // 1e17 x 10^3 leaves the 64-bit range; so does a NaN.
    EXPECT_THROW(TruncFloat(3, 1e17L), EInvalidOp);
    EXPECT_THROW(TruncFloat(0, std::numeric_limits<long double>::quiet_NaN()), EInvalidOp);
}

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
        {6, C(1.2345), C(1.2345), C(1.2345)},  // above 4 decimals: as 4
        {2, 0, 0, 0},
        // Exact even at the ends of the range, where a double would be off.
        {0, 9223372036854705000, 9223372036854710000, 9223372036854700000},
        {3, INT64_MIN + 13, INT64_MIN + 8, INT64_MIN + 18},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Value);
        EXPECT_EQ(RoundCurrency(c.Decimals, c.Value), c.Rounded);
        EXPECT_EQ(TruncCurrency(c.Decimals, c.Value), c.Truncated);
    }
    EXPECT_THROW(RoundCurrency(0, INT64_MAX), EInvalidOp);
    EXPECT_EQ(CurrencyIntPart(C(-7.9)), C(-7));
}

TEST(CurrencyPower, InCurrencyUnits) {
    EXPECT_EQ(CurrencyPower(0, C(5)), C(1));
    EXPECT_EQ(CurrencyPower(1, C(0.1)), C(0.1));
    EXPECT_EQ(CurrencyPower(2, C(0.1)), C(0.01));
    EXPECT_EQ(CurrencyPower(4, C(0.1)), 1);
    EXPECT_EQ(CurrencyPower(3, C(1.5)), C(3.375));
    EXPECT_EQ(CurrencyPower(9, 0), 0);
    EXPECT_THROW(CurrencyPower(40, C(10)), EInvalidOp);
}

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
    EXPECT_EQ(BcdToCurrency(bcd), C(0.12));
    ASSERT_TRUE(CurrencyToBcd(0, bcd, C(-2.5)));
    EXPECT_EQ(BcdToCurrency(bcd), C(-2));
    EXPECT_EQ(bcd.SignSpecialPlaces, 0x80);
    ASSERT_TRUE(CurrencyToBcd(0, bcd, C(-0.4)));
    EXPECT_EQ(bcd.SignSpecialPlaces, 0) << "a value rounded to zero carries no sign";

    // INT64_MAX with 32 decimals needs 15 + 32 digits.
    const TBcd before = bcd;
    EXPECT_FALSE(CurrencyToBcd(32, bcd, INT64_MAX));
    EXPECT_EQ(std::memcmp(&bcd, &before, sizeof bcd), 0) << "a refused value leaves the destination";
    EXPECT_FALSE(CurrencyToBcd(64, bcd, 1));
}

TEST(PackedDecimal, RoundTripsEveryScale) {
    std::mt19937_64 random(7);
    for (int i = 0; i < 2000; ++i) {
        const int64_t value = static_cast<int64_t>(random()) >> (random() % 60);
        for (uint8_t scale : {4, 5, 10, 14}) {
            TBcd bcd;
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
    EXPECT_EQ(BcdToCurrency(bcd), -123000);

    int64_t value;
    bcd.Fraction[0] = 0x1A;  // a nibble above 9
    EXPECT_FALSE(TryBcdToCurrency(bcd, value));
    EXPECT_EQ(BcdToCurrency(bcd), 0);

    bcd = TBcd{};
    bcd.Precision = 200;  // more digits than the 32 bytes hold
    EXPECT_FALSE(TryBcdToCurrency(bcd, value));

    bcd = TBcd{};
    bcd.Precision = 32;
    bcd.SignSpecialPlaces = 0x80;
    bcd.Fraction[0] = 0x90;  // -9 x 10^31
    EXPECT_FALSE(TryBcdToCurrency(bcd, value));
    EXPECT_EQ(BcdToCurrency(bcd), INT64_MIN) << "keys of an oversized value sort at the end of the range";
}

TEST(OlderFormatDecimal, LastDigitCountsDecimals) {
    EXPECT_EQ(OldBcdToCurrency(123452), C(123.45));
    EXPECT_EQ(OldBcdToCurrency(452), C(0.45));
    EXPECT_EQ(OldBcdToCurrency(52), C(0.05));
    EXPECT_EQ(OldBcdToCurrency(-12341), C(-123.4));
    EXPECT_EQ(OldBcdToCurrency(70), 7 * 10000);
    EXPECT_EQ(OldBcdToCurrency(1234565), C(1.2346)) << "beyond four decimals rounds";
    EXPECT_THROW(OldBcdToCurrency(INT64_MAX - 7), EConvertError);
}

TEST(Bits, NumbersCountModulo32) {
    EXPECT_TRUE(TestBit(5, 0));
    EXPECT_FALSE(TestBit(5, 1));
    EXPECT_TRUE(TestBit(5, 32));
    uint32_t mask = 0;
    AssignBit(mask, 33, true);
    AssignBit(mask, 31, true);
    EXPECT_EQ(mask, 0x80000002u);
    AssignBit(mask, 1, false);
    EXPECT_EQ(mask, 0x80000000u);
}

}  // namespace
}  // namespace vesora::vdblb
