// Field sizes, the component layer's field kinds, and the sortable key
// encodings: keys compared with memcmp must sort exactly as their values do.
#include "engine/core/field_types.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

#include "engine/core/numeric.h"
#include "value_bytes.h"

namespace vesora {
namespace {

using namespace vesora::testing;

// Checks the sortable keys, field sizes, kind mappings and list comparators that the engine's
// storage depends on. For the keys, TypeCases supplies random and boundary values with their
// natural order, KeyOf encodes each one, and the first test compares every pair both as values and
// as key bytes. Order reduces either comparison to -1, 0 or 1 so that the two results can be
// tested for equality. The later tests pin exact bytes and numbers, which the pairwise test cannot
// do: it would also accept a different encoding that happens to sort correctly.
template <typename T>
int Order(T a, T b) {
    return a < b ? -1 : (b < a ? 1 : 0);
}

// One value of a field as a record holds it; an empty Record is NULL.
struct TSample {
    Bytes Record;
};

// What the ordering test needs to know about one field type. Random and Boundaries give records in
// the field's stored form; Compare sees two such records and is not called when either one is
// NULL.
struct TTypeCase {
    const char* Name;
    uint8_t DataType;
    uint16_t DataSize;
    std::function<Bytes(std::mt19937_64&)> Random;
    std::vector<Bytes> Boundaries;
    // The values' own order.
    std::function<int(const Bytes&, const Bytes&)> Compare;
};

// Builds a key as an index holds it: one null byte, then the encoded value. The null byte is set
// here because the encoder leaves it to its caller, and it makes NULL sort before any value.
Bytes KeyOf(const TTypeCase& type, const TSample& sample) {
    const uint16_t keySize = vdben::FieldKeySize(type.DataType, type.DataSize);
    Bytes key(1u + keySize, 0);
    if (sample.Record.empty()) return key;  // NULL: null byte 0 and a cleared value
    key[0] = 1;
    // The encoder takes a writable buffer and may change it, as it does when upper-casing text, so
    // it works on a copy and the sample stays fit for Compare.
    Bytes value = sample.Record;
    vdben::EncodeFieldKey(type.DataType, type.DataSize, value.data(), key.data(), 0, false);
    return key;
}

std::vector<TTypeCase> TypeCases() {
    // Makes a generator whose bounds also fix the stored width: with int16_t bounds the result is
    // two bytes. Integers are drawn as int64_t, which holds the bounds of each integer type used
    // here, and then narrowed. The bounds are captured by value because the generator outlives
    // this call.
    auto uniform = [](auto low, auto high) {
        return [=](std::mt19937_64& r) {
            using T = decltype(low);
            if constexpr (std::is_same_v<T, double>)
                return Raw(std::uniform_real_distribution<double>(low, high)(r));
            else
                return Raw(static_cast<T>(std::uniform_int_distribution<int64_t>(low, high)(r)));
        };
    };
    // Random bit patterns reach tiny, huge and negative doubles alike, where a uniform range would
    // give almost nothing but large ones. NaN is drawn again because it has no order: Order would
    // call it equal to every number.
    auto anyFloat = [](std::mt19937_64& r) {
        for (;;) {
            const double value = std::bit_cast<double>(static_cast<uint64_t>(r()));
            if (!std::isnan(value)) return Raw(value);
        }
    };
    // At most four pieces of at most three bytes make 12 bytes, so the 21-byte field always keeps
    // a terminating zero and a cleared tail. The pieces mix upper and lower case with UTF-8
    // characters of two and three bytes.
    auto text = [](std::mt19937_64& r) {
        static const char* pieces[] = {"a", "b", "B", "z", "0", "\xC3\xA9", "\xC3\x89", "\xE2\x82\xAC", " ", "~"};
        std::string s;
        const int length = static_cast<int>(r() % 5);
        for (int i = 0; i < length; ++i) s += pieces[r() % 10];
        Bytes bytes(21, 0);
        std::memcpy(bytes.data(), s.data(), s.size());
        return bytes;
    };
    // Strings of char compare their bytes as unsigned, so the accented pieces, whose bytes are
    // 0x80 and above, sort after ASCII just as they do under memcmp.
    auto textOrder = [](const Bytes& a, const Bytes& b) {
        return Order(std::string(reinterpret_cast<const char*>(a.data())),
                     std::string(reinterpret_cast<const char*>(b.data())));
    };
    // The right shift by 0 to 62 bits spreads the amounts over many magnitudes and keeps their
    // sign; unshifted, nearly all would be huge.
    auto bcd = [](std::mt19937_64& r) {
        // Scales of 4 and more hold a currency value exactly.
        const int64_t currency = static_cast<int64_t>(r()) >> (r() % 63);
        return Bcd(currency, static_cast<uint8_t>(4 + r() % 10));
    };
    // Decimals are ordered by their currency value because that is what their key holds; digits
    // beyond the fourth decimal count in neither.
    auto bcdOrder = [](const Bytes& a, const Bytes& b) {
        return Order(vdblb::BcdToCurrency(As<vdblb::TBcd>(a)), vdblb::BcdToCurrency(As<vdblb::TBcd>(b)));
    };
    // Several boundaries are one value in different bytes, such as -0.0 and 0.0, or the decimal
    // zeros of scale 4, of scale 0 and of precision 0. Compare calls them equal, so their keys
    // must be identical too. The WORD values 0x7FFF and 0x8000 lie on either side of the top bit,
    // which a signed encoding would sort the wrong way round.
    return {
        {"SMALLINT", TYPE_SMALLINT, 2, uniform(int16_t{INT16_MIN}, int16_t{INT16_MAX}),
         {Raw<int16_t>(INT16_MIN), Raw<int16_t>(-1), Raw<int16_t>(0), Raw<int16_t>(1), Raw<int16_t>(INT16_MAX)},
         [](auto& a, auto& b) { return Order(As<int16_t>(a), As<int16_t>(b)); }},
        {"WORD", TYPE_WORD, 2, uniform(uint16_t{0}, uint16_t{UINT16_MAX}),
         {Raw<uint16_t>(0), Raw<uint16_t>(0x7FFF), Raw<uint16_t>(0x8000), Raw<uint16_t>(UINT16_MAX)},
         [](auto& a, auto& b) { return Order(As<uint16_t>(a), As<uint16_t>(b)); }},
        {"BOOLEAN", TYPE_BOOLEAN, 2, uniform(uint16_t{0}, uint16_t{1}), {Raw<uint16_t>(0), Raw<uint16_t>(1)},
         [](auto& a, auto& b) { return Order(As<uint16_t>(a), As<uint16_t>(b)); }},
        {"INTEGER", TYPE_INTEGER, 4, uniform(int32_t{INT32_MIN}, int32_t{INT32_MAX}),
         {Raw<int32_t>(INT32_MIN), Raw<int32_t>(-1), Raw<int32_t>(0), Raw<int32_t>(1), Raw<int32_t>(INT32_MAX)},
         [](auto& a, auto& b) { return Order(As<int32_t>(a), As<int32_t>(b)); }},
        {"DATE", TYPE_DATE, 4, uniform(int32_t{1}, int32_t{3652059}), {Raw<int32_t>(1), Raw<int32_t>(693594)},
         [](auto& a, auto& b) { return Order(As<int32_t>(a), As<int32_t>(b)); }},
        {"TIME", TYPE_TIME, 4, uniform(int32_t{0}, int32_t{86399999}), {Raw<int32_t>(0), Raw<int32_t>(86399999)},
         [](auto& a, auto& b) { return Order(As<int32_t>(a), As<int32_t>(b)); }},
        {"LARGEINT", TYPE_LARGEINT, 8, uniform(int64_t{INT64_MIN}, int64_t{INT64_MAX}),
         {Raw<int64_t>(INT64_MIN), Raw<int64_t>(-1), Raw<int64_t>(0), Raw<int64_t>(1), Raw<int64_t>(INT64_MAX)},
         [](auto& a, auto& b) { return Order(As<int64_t>(a), As<int64_t>(b)); }},
        {"FLOAT", TYPE_FLOAT, 8, anyFloat,
         {Raw(-HUGE_VAL), Raw(-1.0), Raw(-0.0), Raw(0.0), Raw(4.9e-324), Raw(-4.9e-324), Raw(1.0), Raw(HUGE_VAL)},
         [](auto& a, auto& b) { return Order(As<double>(a), As<double>(b)); }},
        {"TIMESTAMP", TYPE_TIMESTAMP, 8, uniform(86400000.0, 3652059.0 * 86400000.0),
         {Raw(86400000.0), Raw(59926435200000.0)},
         [](auto& a, auto& b) { return Order(As<double>(a), As<double>(b)); }},
        {"BCD", TYPE_BCD, 34, bcd,
         {Bcd(INT64_MIN, 4), Bcd(-1, 4), Bcd(0, 4), Bcd(0, 0), Bcd(1, 4), Bcd(INT64_MAX, 4), Raw(vdblb::TBcd{})},
         bcdOrder},
        {"STRING", TYPE_STRING, 21, text, {Bytes(21, 0)}, textOrder},
    };
}

TEST(SortableKeys, MemcmpOrderIsValueOrderForEveryType) {
    // A fixed seed repeats the same samples on each run, so the indexes in a failure message can
    // be traced again.
    std::mt19937_64 random(20240307);
    for (const TTypeCase& type : TypeCases()) {
        SCOPED_TRACE(type.Name);
        std::vector<TSample> samples{{}};  // NULL
        for (const Bytes& b : type.Boundaries) samples.push_back({b});
        for (int i = 0; i < 150; ++i) samples.push_back({type.Random(random)});
        std::vector<Bytes> keys;
        for (const TSample& s : samples) keys.push_back(KeyOf(type, s));
        // Each pair is taken in both directions and each sample also meets itself. INTEGER has 1
        // NULL, 5 boundaries and 150 random values: 156 samples and 24336 comparisons.
        for (std::size_t i = 0; i < samples.size(); ++i) {
            for (std::size_t j = 0; j < samples.size(); ++j) {
                const bool nullI = samples[i].Record.empty(), nullJ = samples[j].Record.empty();
                // With a NULL on either side the values are not read. NULL against a value gives
                // Order(false, true), which is -1, and two NULLs give 0.
                const int expected = (nullI || nullJ) ? Order(!nullI, !nullJ)
                                                      : type.Compare(samples[i].Record, samples[j].Record);
                // memcmp promises no more than a sign, so its result is brought to -1, 0 or 1.
                // Keys of one type have the same length, so the size of the first serves for both.
                const int actual = Order(std::memcmp(keys[i].data(), keys[j].data(), keys[i].size()), 0);
                ASSERT_EQ(actual, expected) << "samples " << i << " and " << j;
            }
        }
    }
}

// Two upper-case digits a byte in memory order, so an expected key reads from its most significant
// byte on.
std::string Hex(const uint8_t* bytes, std::size_t count) {
    std::string out;
    char buffer[4];
    for (std::size_t i = 0; i < count; ++i) {
        std::snprintf(buffer, sizeof buffer, "%02X", bytes[i]);
        out += buffer;
    }
    return out;
}

TEST(SortableKeys, FixedEncodings) {
    uint8_t key[9];
    // Integer keys are stored high byte first with the sign bit flipped, so negatives come before
    // positives: -1 is FFFFFFFF and becomes 7FFFFFFF, 0 becomes 80000000.
    struct IntCase {
        int32_t Value;
        const char* Integer;
        const char* SmallInt;
    } ints[] = {{-1, "7FFFFFFF", "7FFF"}, {0, "80000000", "8000"}, {1, "80000001", "8001"}};
    for (const IntCase& c : ints) {
        vdblb::EncodeIntegerKey(c.Value, key);
        EXPECT_EQ(Hex(key, 4), c.Integer);
        vdblb::EncodeSmallIntKey(static_cast<int16_t>(c.Value), key);
        EXPECT_EQ(Hex(key, 2), c.SmallInt);
    }
    // A WORD has no sign, so its top bit stays as it is.
    vdblb::EncodeWordKey(65535, key);
    EXPECT_EQ(Hex(key, 2), "FFFF");
    // Positive doubles get their sign bit flipped: 1.0 is 3FF0000000000000 and becomes
    // BFF0000000000000. Negative ones have every bit inverted, so that larger magnitudes sort
    // lower: -1.0 is BFF0000000000000 and becomes 400FFFFFFFFFFFFF. Inverting -0.0 would give
    // 7FFFFFFFFFFFFFFF, below the key of 0.0, so it has to be keyed as plain zero.
    struct FloatCase {
        double Value;
        const char* Key;
    } floats[] = {{0.0, "8000000000000000"}, {-0.0, "8000000000000000"}, {-1.0, "400FFFFFFFFFFFFF"},
                  {1.0, "BFF0000000000000"}};
    for (const FloatCase& c : floats) {
        vdblb::EncodeFloatKey(c.Value, key);
        EXPECT_EQ(Hex(key, 8), c.Key) << c.Value;
    }
}

TEST(SortableKeys, PackedDecimalsKeyTheirCurrencyValue) {
    // Returns the eight value bytes and skips the null byte, which the encoder does not set.
    auto keyOf = [](const Bytes& bcd) {
        Bytes value = bcd;
        uint8_t key[9] = {};
        vdben::EncodeFieldKey(TYPE_BCD, 34, value.data(), key, 0, false);
        return Hex(key + 1, 8);
    };
    uint8_t expected[8];
    // A currency value counts ten-thousandths, so 123400 is 12.34 and fits a decimal of two places
    // without loss.
    vdblb::EncodeCurrencyKey(123400, expected);
    EXPECT_EQ(keyOf(Bcd(123400, 2)), Hex(expected, 8));
    // 1.23451 and 1.23454 differ only beyond the fourth decimal.
    EXPECT_EQ(keyOf(Bcd(12345, 5)), keyOf(Bcd(12345, 9)));
    vdblb::TBcd a{}, b{};
    // Six digits, two to a byte, with five of them after the point: 12 34 51 reads as 1.23451.
    // Both numbers come to 12345 ten-thousandths and so share one key.
    a.Precision = b.Precision = 6;
    a.SignSpecialPlaces = b.SignSpecialPlaces = 5;
    std::memcpy(a.Fraction, "\x12\x34\x51", 3);
    std::memcpy(b.Fraction, "\x12\x34\x54", 3);
    EXPECT_EQ(keyOf(Raw(a)), keyOf(Raw(b)));
    vdblb::TBcd zero{};
    // Fills the digits with sevens to show that a precision of 0 keeps them from being read.
    std::memset(zero.Fraction, 0x77, sizeof zero.Fraction);
    vdblb::EncodeCurrencyKey(0, expected);
    EXPECT_EQ(keyOf(Raw(zero)), Hex(expected, 8)) << "precision 0 keys as 0";
}

TEST(SortableKeys, CaseInsensitiveTextKeysUpperCaseTheValueWithinItsField) {
    // DataSize counts the terminating zero: "abc" needs 4 bytes, and the accented word, five bytes
    // long in UTF-8, needs 6.
    struct Case {
        const char* Value;
        uint16_t DataSize;
        const char* Key;  // up to and with its terminating zero
    } cases[] = {
        {"abc", 4, "ABC"},
        {"\xC3\xA9t\xC3\xA9", 6, "\xC3\x89T\xC3\x89"},  // été
        // ŉ upper-cases to two characters (3 bytes): the second no longer fits
        // the 5-byte field with its zero and is dropped whole.
        {"\xC5\x89\xC5\x89", 5, "\xCA\xBCN"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Value);
        std::vector<char> value(c.DataSize, 0);
        std::memcpy(value.data(), c.Value, std::strlen(c.Value));
        // The filler is not zero, so the terminating zero read below must come from the encoder,
        // and a first byte still at 0xEE proves that it was left alone.
        std::vector<uint8_t> key(1u + c.DataSize, 0xEE);
        vdben::EncodeFieldKey(TYPE_STRING, c.DataSize, value.data(), key.data(), 0, true);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(key.data() + 1)), c.Key);
        EXPECT_EQ(std::string(value.data()), c.Key) << "the value buffer is upper-cased too";
        EXPECT_EQ(key[0], 0xEE) << "the null byte is the caller's";
    }
}

TEST(KeyBytes, PrefixSuffixCounterAndComparison) {
    // Both counts stop at 254: 300 equal bytes count as 254, while a shorter length such as 10 is
    // reported in full.
    std::vector<uint8_t> a(300, 7), b(300, 7);
    EXPECT_EQ(vdblb::CountCommonPrefix(a.data(), b.data(), 300), 254);
    EXPECT_EQ(vdblb::CountCommonPrefix(a.data(), b.data(), 10), 10);
    b[0] = 8;
    EXPECT_EQ(vdblb::CountCommonPrefix(a.data(), b.data(), 300), 0);
    std::vector<uint8_t> zeros(300, 0);
    zeros[0] = 1;
    // Takes a pointer to the last byte and counts backwards. The buffer ends in 299 zeros, again
    // cut to 254; the nonzero first byte ends the count at once in the third check.
    EXPECT_EQ(vdblb::CountTrailingZeroBytes(&zeros.back(), 300), 254);
    EXPECT_EQ(vdblb::CountTrailingZeroBytes(&zeros.back(), 5), 5);
    EXPECT_EQ(vdblb::CountTrailingZeroBytes(&zeros[0], 1), 0);

    EXPECT_EQ(vdblb::CompareBytes(a.data(), b.data(), 0, false), 0);
    // The length is 0, so this 1 comes from the null pointer alone; the same call with a buffer
    // gives 0 above.
    EXPECT_EQ(vdblb::CompareBytes(nullptr, b.data(), 0, false), 1);
    // The first bytes, 7 and 8, decide the result, and the last argument turns it round, as a
    // descending key needs.
    EXPECT_EQ(vdblb::CompareBytes(a.data(), b.data(), 300, false), -1);
    EXPECT_EQ(vdblb::CompareBytes(a.data(), b.data(), 300, true), 1);
    const uint8_t high[] = {0x80}, low[] = {0x7F};
    EXPECT_EQ(vdblb::CompareBytes(high, low, 1, false), 1) << "bytes compare unsigned";

    // The counter wraps from the largest 32-bit value to 1, skipping 0 and the negatives. Other
    // values simply go up by one, negative ones included.
    EXPECT_EQ(vdblb::NextCounter(2147483647), 1);
    EXPECT_EQ(vdblb::NextCounter(0), 1);
    EXPECT_EQ(vdblb::NextCounter(-5), -4);
    EXPECT_EQ(vdblb::NegateHandle(vdblb::NegateHandle(42)), 42);
    // The smallest 32-bit value has no positive counterpart, so it must come back as itself.
    EXPECT_EQ(vdblb::NegateHandle(INT32_MIN), INT32_MIN);
}

TEST(FieldSizes, PhysicalValueBufferAndKeySizes) {
    // Text is stored with a terminating zero: 40 characters take 41 bytes, and 256 wide ones take
    // 2 * 256 + 1 = 513. A BCD fills 34 bytes in the record but 8 in a key, because its currency
    // value is what gets keyed. Type 13 shows that an unknown type gives 0 for each size.
    struct Case {
        uint8_t Type, SubType;
        uint16_t Declared, DataSize, ValueBuffer, KeySize;
    } cases[] = {
        {TYPE_STRING, SUBTYPE_NONE, 40, 41, 513, 41},
        {TYPE_STRING, SUBTYPE_WIDE, 256, 513, 256, 513},
        {TYPE_STRING, SUBTYPE_GUID, 38, 39, 39, 39},
        {TYPE_BYTES, SUBTYPE_NONE, 10, 10, 513, 10},
        {TYPE_VARBYTES, SUBTYPE_NONE, 7, 7, 513, 7},
        {TYPE_BLOB, SUBTYPE_MEMO, 0, 8, 513, 8},
        {TYPE_DATE, 0, 0, 4, 4, 4},
        {TYPE_TIME, 0, 0, 4, 4, 4},
        {TYPE_TIMESTAMP, 0, 0, 8, 8, 8},
        {TYPE_BOOLEAN, 0, 0, 2, 2, 2},
        {TYPE_SMALLINT, 0, 0, 2, 2, 2},
        {TYPE_WORD, 0, 0, 2, 2, 2},
        {TYPE_INTEGER, SUBTYPE_AUTOINC, 0, 4, 4, 4},
        {TYPE_LARGEINT, 0, 0, 8, 8, 8},
        {TYPE_FLOAT, SUBTYPE_MONEY, 0, 8, 8, 8},
        {TYPE_BCD, 0, 0, 34, 34, 8},
        {13, 0, 0, 0, 0, 0},
    };
    // A local type is accepted because the functions taking it are templates that reach its
    // members by name, so renaming a member here can stop the test from compiling.
    struct Desc {
        uint8_t DataType = 0, SubType = 0;
        uint16_t Size = 0;
        uint8_t Scale = 0;
        uint16_t DataSize = 0;
        uint8_t DataScale = 0;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.Type));
        // The scale of 2 is given to each type, and DataScale must take it over even where a scale
        // has no meaning.
        Desc desc{c.Type, c.SubType, c.Declared, 2};
        vdben::SetFieldDataSize(desc);
        vdben::SetFieldDataScale(desc);
        EXPECT_EQ(desc.DataSize, c.DataSize);
        EXPECT_EQ(desc.DataScale, 2);
        EXPECT_EQ(vdben::GetValueBufferSize(c.Type, c.SubType), c.ValueBuffer);
        EXPECT_EQ(vdben::GetFieldKeySize(desc), c.KeySize);
    }
}

TEST(FieldKinds, MappingBothWays) {
    using namespace vdben;
    // Back differs from Kind where the engine type cannot tell two kinds apart: ftFmtMemo is
    // stored as type 3, subtype 22, which reads back as ftMemo. Kinds without an engine type give
    // 0, 0 and come back as ftUnknown.
    struct Case {
        TFieldType Kind;
        uint8_t Type, SubType;
        TFieldType Back;
    } cases[] = {
        {ftString, 1, 0, ftString},        {ftFixedChar, 1, 31, ftFixedChar}, {ftWideString, 1, 32, ftWideString},
        {ftGuid, 1, 50, ftGuid},           {ftSmallint, 5, 0, ftSmallint},    {ftInteger, 6, 0, ftInteger},
        {ftAutoInc, 6, 29, ftAutoInc},     {ftWord, 12, 0, ftWord},           {ftBoolean, 4, 0, ftBoolean},
        {ftFloat, 7, 0, ftFloat},          {ftCurrency, 7, 21, ftCurrency},   {ftBCD, 8, 0, ftBCD},
        {ftDate, 2, 0, ftDate},            {ftTime, 10, 0, ftTime},           {ftDateTime, 11, 0, ftDateTime},
        {ftBytes, 9, 0, ftBytes},          {ftVarBytes, 15, 0, ftVarBytes},   {ftBlob, 3, 0, ftBlob},
        {ftMemo, 3, 22, ftMemo},           {ftFmtMemo, 3, 22, ftMemo},        {ftGraphic, 3, 26, ftGraphic},
        {ftOraClob, 3, 0, ftBlob},         {ftLargeint, 18, 0, ftLargeint},   {ftCursor, 17, 0, ftUnknown},
        {ftDataSet, 23, 0, ftDataSet},     {ftFMTBcd, 0, 0, ftUnknown},       {ftVariant, 0, 0, ftUnknown},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.Kind));
        const TEngineFieldType engine = FieldTypeToEngineType(c.Kind);
        EXPECT_EQ(engine.DataType, c.Type);
        EXPECT_EQ(engine.SubType, c.SubType);
        EXPECT_EQ(EngineTypeToFieldType(c.Type, c.SubType), c.Back);
    }
    // None of the kinds above is stored under these pairs, so the way back is checked for them
    // separately. Type 24 has no kind.
    EXPECT_EQ(EngineTypeToFieldType(3, 33), ftMemo);
    EXPECT_EQ(EngineTypeToFieldType(3, 35), ftBlob);
    EXPECT_EQ(EngineTypeToFieldType(9, 32), ftWideString);
    EXPECT_EQ(EngineTypeToFieldType(19, 0), ftLargeint);
    EXPECT_EQ(EngineTypeToFieldType(24, 0), ftUnknown);
    // The size means something different for each type: the length for text, the scale for BCD,
    // and 0 for an integer even though 4 is passed in.
    EXPECT_EQ(EngineTypeToFieldSize(TYPE_STRING, 40, 0), 40);
    EXPECT_EQ(EngineTypeToFieldSize(TYPE_BCD, 0, 2), 2);
    EXPECT_EQ(EngineTypeToFieldSize(TYPE_INTEGER, 4, 0), 0);
}

TEST(SortedListComparators, NamesTrimmedAndCaseBlindLockSlotsNoneFirst) {
    // Outer spaces and letter case are ignored, so both spellings find the same entry in a sorted
    // list.
    EXPECT_EQ(vdben::CompareFileEntryName("  Contacts.DAT ", "contacts.dat"), 0);
    EXPECT_EQ(vdben::CompareTableEntryName("BdAlarmas", "BdDirecc"), -1);
    // These two values are too far apart to subtract: INT64_MAX - (-1) overflows, so the order has
    // to come from comparing them.
    EXPECT_EQ(vdben::CompareLockRangeStart(INT64_MAX, -1), 1);
    EXPECT_EQ(vdben::CompareBlockNumber(-3, 2), -1);
    EXPECT_EQ(vdben::CompareIntegers(5, 5), 0);
    // The value for no slot sorts before slot 0 and equals itself, which keeps entries without a
    // slot together at the front of the list.
    EXPECT_EQ(vdben::CompareTableLockSlots(vdben::NoLockSlot, 0), -1);
    EXPECT_EQ(vdben::CompareTableLockSlots(3, vdben::NoLockSlot), 1);
    EXPECT_EQ(vdben::CompareTableLockSlots(vdben::NoLockSlot, vdben::NoLockSlot), 0);
    EXPECT_EQ(vdben::CompareTableLockSlots(7, 2), 1);
}

}  // namespace
}  // namespace vesora
