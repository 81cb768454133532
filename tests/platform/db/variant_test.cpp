// The variant's conversions and comparisons, and packed decimals.
#include <gtest/gtest.h>

#include <functional>

#include "platform/db/bcd.h"
#include "platform/db/variant.h"

namespace vesora {
namespace {

// One row of the conversion table: a source value, the conversion to run on it and the result it
// must give.
struct TConversion {
    const char* Name;
    Variant Value;
    std::function<Variant(const Variant&)> Convert;
    Variant Expected;  // Unassigned: the conversion must raise
};

// These wrappers put each result back into a Variant, so a single table can hold every conversion
// and the result's type is checked along with its value.
Variant Int(const Variant& v) { return v.AsInteger(); }
Variant Int64(const Variant& v) { return v.AsInt64(); }
Variant Dbl(const Variant& v) { return v.AsDouble(); }
Variant Str(const Variant& v) { return v.AsString(); }
Variant Bool(const Variant& v) { return v.AsBoolean(); }
Variant Curr(const Variant& v) { return v.AsCurrency(); }
Variant Date(const Variant& v) { return Variant::FromDateTime(v.AsDateTime()); }

TEST(Variants, ConversionsFollowFixedRules) {
    TDateTime day = EncodeDate(2024, 3, 1);
    // The texts follow French settings: a comma as decimal separator, so "1.5" is refused, and day
    // before month. Currency counts ten-thousandths, so 1.23456 is 12345.6 units and becomes
    // 12346, while 25000 is 2.5 and rounds to the even 2. 3e9 exceeds the 32-bit maximum of
    // 2147483647 but fits 64 bits.
    const TConversion cases[] = {
        {"unassigned to integer", Variant(), Int, std::int32_t{0}},
        {"unassigned to text", Variant(), Str, ""},
        {"null to integer", Variant::Null(), Int, Variant()},
        {"null to text", Variant::Null(), Str, Variant()},
        {"text to integer", " 42 ", Int, std::int32_t{42}},
        {"text with comma to double", "1,5", Dbl, 1.5},
        {"text with point to double", "1.5", Dbl, Variant()},
        {"bad text to integer", "12a", Int, Variant()},
        {"double rounds half to even", 2.5, Int, std::int32_t{2}},
        {"double rounds half to even (odd)", 3.5, Int, std::int32_t{4}},
        {"negative double", -2.6, Int, std::int32_t{-3}},
        {"too large for integer", 3e9, Int, Variant()},
        {"large fits 64 bits", 3e9, Int64, std::int64_t{3000000000}},
        {"int64 beyond integer", std::int64_t{1} << 40, Int, Variant()},
        {"boolean to integer", true, Int, std::int32_t{1}},
        {"boolean to text", false, Str, "False"},
        {"text to boolean", "true", Bool, true},
        {"numeric text to boolean", "0", Bool, false},
        {"bad text to boolean", "oui", Bool, Variant()},
        {"double to text", 1.25, Str, "1,25"},
        {"currency to text", TCurrency::FromScaled(-12345), Str, "-1,2345"},
        {"double to currency rounds up", 1.23456, Curr, TCurrency::FromScaled(12346)},
        {"double to currency rounds down", -1.23454, Curr, TCurrency::FromScaled(-12345)},
        {"huge double to currency", 1e30, Curr, Variant()},
        {"currency to integer rounds", TCurrency::FromScaled(25000), Int, std::int32_t{2}},
        {"date to text", Variant::FromDateTime(day), Str, "01/03/2024"},
        {"text to date", "01/03/2024", Date, Variant::FromDateTime(day)},
        {"integer to date", std::int32_t{2}, Date, Variant::FromDateTime(2)},
        {"array to integer", VarArrayOf({1, 2}), Int, Variant()},
        {"bytes to text", std::vector<std::uint8_t>{65, 66}, Str, "AB"},
    };
    for (const TConversion& c : cases) {
        SCOPED_TRACE(c.Name);
        // An unassigned Expected means a raise, unless the source is unassigned too; that one
        // converts to a default and must not raise.
        if (c.Expected.IsEmpty() && !c.Value.IsEmpty()) {
            EXPECT_THROW(c.Convert(c.Value), EVariantTypeCastError);
        } else {
            Variant got = c.Convert(c.Value);
            // Equality is strict about type, so an integer 2 where a double 2.0 is expected fails
            // here.
            EXPECT_TRUE(got == c.Expected) << VarTypeName(got.VarType()) << " " << VarToStr(got);
        }
    }
}

TEST(Variants, CastErrorsNameBothTypes) {
    try {
        Variant::Null().AsDouble();
        // Reached only if nothing was thrown; without it, a silent conversion would pass the test.
        FAIL();
    } catch (const EVariantTypeCastError& e) {
        EXPECT_EQ(e.Message, "Impossible de convertir une valeur de type (Null) en type (Double)");
    }
}

// The operator == never converts, so integer 1 differs from double 1.0 and unassigned differs from
// null. VarCompareValue does convert and returns -1, 0 or 1.
TEST(Variants, EqualityNeedsTheSameTypeAndComparisonConverts) {
    EXPECT_TRUE(Variant() == Variant());
    EXPECT_FALSE(Variant() == Variant::Null());
    EXPECT_FALSE(Variant(std::int32_t{1}) == Variant(1.0));
    EXPECT_TRUE(VarArrayOf({1, "a"}) == VarArrayOf({1, "a"}));
    // When case counts, "abc" sorts after "ABC". Folding case must also cover accented letters, as
    // in "Élan". A date compares by its day number, so day 10 is above 9.5.
    struct {
        Variant A, B;
        bool CaseInsensitive;
        int Expected;
    } cases[] = {
        {std::int32_t{1}, 1.0, false, 0},     {std::int64_t{5}, "5", false, 0},  {2.5, std::int32_t{3}, false, -1},
        {"abc", "ABC", false, 1},             {"abc", "ABC", true, 0},           {"Élan", "élan", true, 0},
        {true, false, false, 1},              {TCurrency::FromScaled(10000), 1.0, false, 0},
        {Variant::FromDateTime(10), 9.5, false, 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(VarCompareValue(c.A, c.B, c.CaseInsensitive), c.Expected) << VarToStr(c.A);
    }
    // Arrays have equality but no order, so comparing one with a number must raise.
    EXPECT_THROW(VarCompareValue(VarArrayOf({1}), 1), EVariantTypeCastError);
}

// Scaled counts ten-thousandths and is rounded to Decimals places when packed, so Back shows what
// is lost. With two places, 12451 is 124.51 hundredths, packs as 1.25 and comes back as 12500. The
// two 64-bit limits must survive unchanged.
TEST(PackedDecimals, RoundTripThroughCurrency) {
    struct {
        std::int64_t Scaled;
        int Decimals;
        std::int64_t Back;  // after the trip
    } cases[] = {
        {0, 4, 0},
        {12345, 4, 12345},
        {-999900, 2, -999900},
        {12451, 2, 12500},  // 1.2451 -> 1.25
        {12450, 2, 12400},  // 1.2450 -> 1.24 (ties to even)
        {12350, 2, 12400},  // 1.2350 -> 1.24
        {-12350, 2, -12400},
        {INT64_MAX, 4, INT64_MAX},
        {INT64_MIN, 4, INT64_MIN},
        {5, 0, 0},
        {123456789, 8, 123456789},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Scaled);
        TBcd bcd;
        ASSERT_TRUE(CurrToBCD(TCurrency::FromScaled(c.Scaled), bcd, 32, c.Decimals));
        // The low six bits hold the number of decimals.
        EXPECT_EQ(bcd.SignSpecialPlaces & 0x3F, c.Decimals);
        TCurrency back;
        ASSERT_TRUE(BCDToCurr(bcd, back));
        EXPECT_EQ(back.Value, c.Back);
    }
}

TEST(PackedDecimals, RefuseMalformedAndOverflowingValues) {
    TBcd bcd;
    // Precision 4 with 2 decimals leaves two integer digits, so 99.00 fits and 100.00 doesn't.
    EXPECT_FALSE(CurrToBCD(TCurrency::FromScaled(1000000), bcd, 4, 2)) << "100.00 needs five digits";
    ASSERT_TRUE(CurrToBCD(TCurrency::FromScaled(990000), bcd, 4, 2));
    TBcd bad = bcd;
    // Each half byte holds one decimal digit, and the high half here is A, which isn't one.
    bad.Fraction[0] = 0xA1;
    TCurrency value;
    EXPECT_FALSE(BCDToCurr(bad, value));
    bad = bcd;
    bad.SignSpecialPlaces = 5;  // more decimals than digits
    EXPECT_FALSE(BCDToCurr(bad, value));
    // The digits are well formed, but thirty nines are far beyond a 64-bit count of
    // ten-thousandths, which ends near 922 trillion.
    TBcd big{};
    big.Precision = 30;  // 30 integer digits of 9
    for (int i = 0; i < 15; ++i) big.Fraction[static_cast<size_t>(i)] = 0x99;
    EXPECT_FALSE(BCDToCurr(big, value));
    TBcd sixDecimals{};
    // Nine digits fill four and a half bytes, so the last half byte isn't part of the number. Six
    // decimals are cut to currency's four by rounding: 1234567.89 ten-thousandths become 1234568.
    sixDecimals.Precision = 9;  // 123.456789
    sixDecimals.SignSpecialPlaces = 6;
    sixDecimals.Fraction = {0x12, 0x34, 0x56, 0x78, 0x90};
    ASSERT_TRUE(BCDToCurr(sixDecimals, value));
    EXPECT_EQ(value.Value, 1234568);
}

}  // namespace
}  // namespace vesora
