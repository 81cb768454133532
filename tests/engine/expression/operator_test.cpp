// Operators: the NULL rules of every comparison and predicate, arithmetic
// over the type pairs (wrapping, packed decimals, dates and times, division
// and MOD by zero), concatenation, and the prepared text comparison.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "engine/expression/expression_codes.h"
#include "engine/expression/operator_evaluation.h"
#include "evaluation_rig.h"

namespace vesora::testing {
namespace {

// NULL behaves as a value equal only to NULL: = holds when both sides are NULL, <> when exactly
// one is. Among non-texts, >= and <= hold for two NULLs, and any ordering with a single NULL is
// false. Predicates always yield true or false, so a NOT form is the exact opposite of its plain
// form.
TEST(NullRules, ComparisonsAndPredicates) {
    TRig rig;
    // Non-NULL: i and s; every other column NULL.
    rig.Set<int32_t>("i", 5);
    rig.SetText("s", "abc");
    struct TCase {
        const char* Text;
        bool Holds;
    };
    // IN and BETWEEN follow from the comparisons. NULL IN (1, NULL) holds through NULL = NULL. For
    // i BETWEEN 1 AND NULL, 5 >= 1 holds but 5 <= NULL does not, so the predicate is false and its
    // NOT form true.
    const TCase cases[] = {
        {"NULL = NULL", true},       {"NULL <> NULL", false},     {"NULL >= NULL", true},
        {"NULL <= NULL", true},      {"NULL > NULL", false},      {"NULL < NULL", false},
        {"i2 = NULL", true},         {"i2 = i2", true},           {"i = NULL", false},
        {"i <> NULL", true},         {"5 = NULL", false},         {"5 <> NULL", true},
        {"i > NULL", false},         {"i >= NULL", false},        {"i2 <> i", true},
        {"i2 < i", false},           {"i2 >= i", false},          {"f = f2", true},
        {"d <= ts", true},           {"bcd2 <> 1", true},
        // Texts order as texts, a NULL one as the empty text; = and <> keep the rule.
        {"s2 < 'a'", true},          {"s2 > 'a'", false},         {"s2 >= ''", true},
        {"s >= NULL", true},         {"s > NULL", false},         {"s2 = ''", true},
        {"s = ''", false},           {"s <> ''", true},           {"m < s", true},
        // NOT decides on the stored value: a NULL boolean holds 0.
        {"NOT bo", true},
        {"s2 LIKE 'a%'", false},     {"s2 NOT LIKE 'a%'", true},  {"s LIKE s2", false},
        {"s NOT LIKE s2", true},     {"NULL LIKE 'a%'", false},   {"NULL NOT LIKE 'a%'", true},
        {"5 IN (1, NULL, 5)", true}, {"NULL IN (1, NULL)", true}, {"NULL NOT IN (1, 2)", true},
        {"i2 IN (1, 2)", false},     {"i IN (1, i2)", false},     {"i NOT IN (1, i2)", true},
        {"3 BETWEEN 5 AND 1", false}, {"NULL BETWEEN NULL AND NULL", true},
        {"i BETWEEN 1 AND NULL", false}, {"i NOT BETWEEN 1 AND NULL", true},
        {"i2 BETWEEN NULL AND 10", false},
        {"i2 IS NULL", true},        {"i IS NOT NULL", true},     {"s2 IS NULL", true},
    };
    for (const TCase& c : cases) EXPECT_EQ(rig.Holds(c.Text), c.Holds) << c.Text;
}

// Expected is the printed result; a slash and a number of places mark a packed decimal, and their
// absence shows that the result became a float or an integer.
struct TArithmeticCase {
    const char* Text;
    const char* Expected;
};

TEST(Arithmetic, OverTypePairs) {
    TRig rig;
    // 32767 + 1 prints 32768, which a 16-bit result could not hold: small integers are widened
    // before the operation.
    rig.Set<int16_t>("si", 32767);
    rig.Set<int16_t>("si2", 1);
    // The largest 32-bit value: adding 1 wraps to -2147483648, and doubling it gives 2^32 - 2,
    // which wraps to -2.
    rig.Set<int32_t>("i", std::numeric_limits<int32_t>::max());
    rig.Set<int32_t>("i2", 1);
    // Zero minus one must give -1, so an unsigned operand is computed as a signed 32-bit number.
    rig.Set<uint16_t>("w", 0);
    rig.Set<int64_t>("li", std::numeric_limits<int64_t>::max());
    rig.Set<int64_t>("li2", -3);
    rig.Set<double>("f", 0.5);
    // The first argument counts ten-thousandths, so 5000 is 0.5 with one place.
    rig.SetBcd("bcd1", 5000, 1);  // 0.5
    rig.SetBcd("bcd2", 2500, 2);  // 0.25
    rig.SetBcd("bcd4", 12345, 4);  // 1.2345
    rig.SetBcd("bcd0", 0, 0);
    // ai, f2 and s2 stay NULL.
    rig.SetDate("d", "2004-03-01");
    // One month before d across the leap day of 2004, so d - d2 is 29 and d - 1 is 29 February.
    rig.SetDate("d2", "2004-02-01");
    rig.SetTime("t", "10:00");
    // Ten o'clock like t, so ts - t leaves midnight of day 731641, counted in milliseconds: 731641
    // * 86400000 = 63213782400000.
    rig.SetTimestamp("ts", "2004-03-01 10:00");
    rig.SetTimestamp("ts2", "2004-03-01 09:00");
    // A packed decimal combined with an integer or another packed one stays packed with the larger
    // number of places, so 0.25 / 3 is cut to 0.08. Combined with a float the result is a float
    // and keeps all its digits: 0.25 * 0.5 gives 0.125.
    const TArithmeticCase cases[] = {
        // Integers compute in 32 bits (64 with a large integer) and wrap.
        {"si + si2", "32768"},
        {"si * si2 * 2", "65534"},
        {"i + i2", "-2147483648"},
        {"i * 2", "-2"},
        {"w - 1", "-1"},
        {"li + 1", "-9223372036854775808"},
        {"li2 * i2", "-3"},
        {"-si", "-32767"},
        {"+si", "32767"},
        // Division gives a float; MOD keeps the dividend's sign; zero gives NULL.
        {"7 / 2", "3.5"},
        {"i2 / 4", "0.25"},
        {"7 MOD -2", "1"},
        {"-7 MOD 2", "-1"},
        {"li MOD 10", "7"},
        {"li2 MOD 2", "-1"},
        {"7 / 0", "NULL"},
        {"f / 0", "NULL"},
        {"7 MOD 0", "NULL"},
        {"bcd2 / 0", "NULL"},
        {"7 / bcd0", "NULL"},
        {"i + ai", "NULL"},
        {"f * f2", "NULL"},
        {"d + ai", "NULL"},
        // Floats and mixes.
        {"f + 1", "1.5"},
        {"li2 - f", "-3.5"},
        {"f * 3", "1.5"},
        // Packed decimals: the currency form, built with the result's places.
        {"bcd1 + bcd2", "0.75/2"},
        {"bcd2 - bcd1", "-0.25/2"},
        {"bcd2 * bcd2", "0.06/2"},  // 0.0625, two places, halves to even
        {"bcd4 * bcd4", "1.524/4"},  // 1.52399025 to 1.5240
        {"bcd2 * 3", "0.75/2"},
        {"bcd2 + 1", "1.25/2"},
        {"1 - bcd2", "0.75/2"},
        {"bcd2 / 3", "0.08/2"},
        {"10 / bcd2", "40/2"},
        {"bcd1 / bcd2", "2/2"},
        {"bcd2 + f", "0.75"},
        {"f - bcd2", "0.25"},
        {"bcd2 * f", "0.125"},
        {"f / bcd2", "2"},
        {"bcd2 / f", "0.5"},
        {"-bcd2", "-0.25/2"},
        {"+bcd1", "0.5/1"},
        // Dates, times and timestamps.
        {"d - d2", "29"},
        {"d + 1", "2004-03-02"},
        {"1 + d", "2004-03-02"},
        {"d - 1", "2004-02-29"},
        {"t + 1000", "10:00:01"},
        {"t - t", "0"},
        {"ts - ts2", "3600000"},
        {"ts - d", "36000000"},
        {"ts - t", "63213782400000"},
        {"ts + 60000", "2004-03-01 10:01"},
        {"ts - 3600000", "2004-03-01 09:00"},
        // Concatenation looks at the texts, not at the NULL flags.
        {"'ab' + s2", "ab"},
        {"'ab' + 'cd'", "abcd"},
        {"'ab' || ''", "ab"},
        {"s2 + s2", "NULL"},
        {"CONCAT('é' WITH 'ü')", "éü"},
    };
    for (const TArithmeticCase& c : cases) EXPECT_EQ(rig.Value(c.Text), c.Expected) << c.Text;
}

// A stored text's size includes its terminator.
TEST(Arithmetic, ConcatenationSizesItsText) {
    TRig rig;
    rig.SetText("s", "xyz");
    TExpTree tree = rig.Compile("'ab' + s", false);
    rig.Evaluate(*tree);
    EXPECT_EQ(StringOf(*tree), "abxyz");
    // Sizes 3 and 4 each count a terminator and the joined text needs just one, leaving 6 for five
    // characters.
    EXPECT_EQ(tree->DataSize, 3 + 4 - 1);
    EXPECT_FALSE(tree->IsNull);
}

// The operand is a column, so the overflow can arise only when the row is evaluated. 1e300 squared
// is far beyond the largest double; in the second text each product overflows too, and infinity
// minus infinity would not be a number.
TEST(Arithmetic, FloatsThatAreNotFiniteRaise) {
    TRig rig;
    rig.Set<double>("f", 1e300);
    for (const char* text : {"f * f", "f * 1e10 - f * 1e10"}) {
        const TParseFailure failure = Failure([&] { rig.Value(text); });
        EXPECT_EQ(failure.Code, VDB_SQLPARSE) << text;
        EXPECT_EQ(failure.Line, 0);
    }
}

// Operands of different types must compare by value, without losing digits or sign on the way to a
// common type.
TEST(Comparisons, ValueRules) {
    TRig rig;
    rig.SetBcd("bcd2", 2500, 2);
    // 2^53 + 1 has no exact double and would round to the 2^53 held by f. Expecting li > f
    // therefore rules out converting the integer to a double first.
    rig.Set<int64_t>("li", (int64_t{1} << 53) + 1);
    rig.Set<double>("f", static_cast<double>(int64_t{1} << 53));
    // 65535 and -1 share the same 16 bits, so w > si holds only if each side is widened according
    // to its own signedness.
    rig.Set<uint16_t>("w", 65535);
    rig.Set<int16_t>("si", -1);
    const uint8_t a[] = {1, 2, 3, 4}, b[] = {1, 2, 3, 5};
    rig.SetBytes("by", a, 4);
    rig.SetBytes("by2", b, 4);
    rig.SetDate("d", "2004-03-01");
    rig.SetTimestamp("ts", "2004-03-01 00:00");
    // One millisecond past midnight is enough to put d before ts2, while d equals ts because a
    // date compares as its midnight.
    rig.SetTimestamp("ts2", "2004-03-01 00:00:00.001");
    rig.SetText("s", "Émile");
    rig.SetText("s2", "emile");
    // Compared with a number, truth is what counts: bo = i holds although 1 and 5 differ, since
    // both are non-zero.
    rig.Set<int16_t>("bo", 1);
    rig.Set<int32_t>("i", 5);
    struct TCase {
        const char* Text;
        bool Holds;
    };
    const TCase cases[] = {
        {"bcd2 = 0.25", true},  {"bcd2 < 1", true},     {"bcd2 > 0.2499", true}, {"li > f", true},
        {"w > si", true},       {"w = 65535", true},    {"by < by2", true},      {"by = by2", false},
        {"by2 >= by", true},    {"d = ts", true},       {"d < ts2", true},       {"ts2 > d", true},
        {"s > s2", true},  // byte order: É sorts after e
        {"bo = i", true},       {"bo <> 0", true},      {"i = bo", true},        {"bo = FALSE", false},
    };
    for (const TCase& c : cases) EXPECT_EQ(rig.Holds(c.Text), c.Holds) << c.Text;
    // Under a French locale accents are ignored and case decides.
    TExpTree tree = rig.Compile("s > s2");
    // With the accent ignored the texts differ only in the case of their first letter, and the
    // capital sorts higher. The outcome matches the byte order case above but for a different
    // reason.
    rig.Evaluate(*tree, 0x040C);
    EXPECT_EQ(ValueOf<int16_t>(*tree), 1);
    tree = rig.Compile("UPPER(s2) = 'EMILE'");
    rig.Evaluate(*tree, 0x040C);
    EXPECT_EQ(ValueOf<int16_t>(*tree), 1);
}

// Calls the comparison directly on hand-made tokens, without parser or row, to cover the prefix
// length and case flag.
TEST(PreparedComparison, PrefixAndCase) {
    auto text = [](const char* value) {
        auto token = std::make_unique<TExpToken>();
        token->Kind = ekConstant;
        token->DataType = TYPE_STRING;
        expression_values::StoreText(*token, value);
        return token;
    };
    // The one result token serves all cases and is overwritten each time; its two bytes hold the
    // boolean that is read back as a 16-bit integer.
    TExpToken result;
    result.DataType = TYPE_BOOLEAN;
    result.SetDataSize(2);
    struct TCase {
        const char* Left;
        const char* Right;
        // Zero compares the texts in full. Otherwise only that many leading characters of the left
        // text count, an accented letter being one: 'Émile' with prefix 3 matches 'Émi'. A left
        // text shorter than the prefix is compared as it stands, so 'Sm' does not equal 'Smi'.
        uint16_t Prefix;
        bool CaseInsensitive;
        uint8_t Op;
        bool Holds;
    };
    const TCase cases[] = {
        {"ABCdef", "abc", 3, true, opEqual, true},   {"ABCdef", "abc", 3, false, opEqual, false},
        {"ABCdef", "abc", 0, true, opEqual, false},  {"ABCdef", "abc", 3, true, opNotEqual, false},
        {"Smith", "Smi", 3, false, opEqual, true},   {"Sm", "Smi", 3, false, opEqual, false},
        {"Émile", "ÉM", 2, true, opEqual, true},     {"Émile", "Émi", 3, false, opEqual, true},
        {"", "abc", 3, false, opEqual, false},       {"", "", 0, false, opEqual, true},
        {"", "abc", 3, false, opNotEqual, true},
    };
    for (const TCase& c : cases) {
        auto left = text(c.Left), right = text(c.Right);
        vdblb::EvaluatePreparedComparison(c.Op, c.Prefix, c.CaseInsensitive, *left, *right, result, 0);
        EXPECT_EQ(ValueOf<int16_t>(result), c.Holds ? 1 : 0) << c.Left << " " << c.Right << " " << c.Prefix;
    }
}

// Logical operators accept any non-zero operand as true but must store exactly 1 or 0.
TEST(Operators, BooleanResultsAreNormalised) {
    TExpToken left, right, result;
    left.DataType = right.DataType = result.DataType = TYPE_BOOLEAN;
    // Sizing a token provides the buffer behind Value, so it has to come before the memcpy calls.
    left.SetDataSize(2);
    right.SetDataSize(2);
    result.SetDataSize(2);
    // The operands are -1 and, on a little-endian machine, 2. A bitwise AND would give 2 and a
    // bitwise NOT of 2 would give -3, so the expected 1 and 0 prove that the operators work on
    // truth values.
    std::memcpy(left.Value.get(), "\xFF\xFF", 2);
    std::memcpy(right.Value.get(), "\x02\x00", 2);
    vdblb::EvaluateBinaryOperator(opAnd, left, right, result, 0);
    EXPECT_EQ(ValueOf<int16_t>(result), 1);
    vdblb::EvaluateUnaryOperator(opNot, right, result);
    EXPECT_EQ(ValueOf<int16_t>(result), 0);
    EXPECT_EQ(vdblb::NormalizeBoolean(-1), 1);
    EXPECT_EQ(vdblb::NormalizeBoolean(0), 0);
    EXPECT_EQ(vdblb::SignOf(-7), -1);
}

}  // namespace
}  // namespace vesora::testing
