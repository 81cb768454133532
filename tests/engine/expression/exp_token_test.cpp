// Expression tree nodes: the value buffer's growth rule, argument slots,
// shallow copies, node equality, the storage view, and the wire record of one
// node with its refusal of lengths that do not fit.
#include <cstring>
#include <gtest/gtest.h>
#include <vector>

#include "engine/core/data_engine.h"
#include "engine/core/field_types.h"
#include "engine/core/text_routines.h"
#include "engine/core/value_conversion.h"
#include "engine/expression/exp_token.h"
#include "engine/expression/expression_codes.h"
#include "parse_helpers.h"

namespace vesora {
namespace {

using testing::Failure;

// Traces one buffer through the rule: sizes up to 1,024 get 1,024 bytes, so 4 leaves the first
// capacity alone, 2000 grows it to exactly 2000, and 8 brings it back down to 1,024. The steps
// share one token, so their order matters.
TEST(ExpTokenValue, CapacityFollowsTheGrowthRule) {
    TExpToken token;
    EXPECT_EQ(token.ValueCapacity, 1024);
    token.SetDataSize(4);
    EXPECT_EQ(token.ValueCapacity, 1024);
    // This marker is written before the first growth and checked after both the growth and the
    // later shrink, so it shows that each reallocation carries the old bytes over.
    token.Value[0] = 0x5A;
    token.SetDataSize(2000);
    EXPECT_EQ(token.ValueCapacity, 2000);
    EXPECT_EQ(token.DataSize, 2000);
    EXPECT_EQ(token.Value[0], 0x5A) << "growing keeps the value";
    for (int i = 1024; i < 2000; ++i) ASSERT_EQ(token.Value[i], 0) << "grown space is zero-filled";
    token.SetValueCapacity(1500);
    EXPECT_EQ(token.ValueCapacity, 2000) << "a larger buffer never shrinks to a size above 1,024";
    token.SetDataSize(8);
    EXPECT_EQ(token.ValueCapacity, 1024);
    EXPECT_EQ(token.Value[0], 0x5A);
    // A capacity of zero is a case of its own: it is not raised to 1,024 but frees the buffer, so
    // Value is null afterwards.
    token.SetValueCapacity(0);
    EXPECT_EQ(token.ValueCapacity, 0);
    EXPECT_EQ(token.Value, nullptr);
}

// A fitted constant and its copies keep the value in a small buffer; the
// first size change gives the full room back, so a value written after it
// (a literal converted to a date, a longer text) never runs past the buffer.
TEST(ExpTokenValue, AFittedConstantTakesItsFullRoomBackAtTheNextSizeChange) {
    TExpToken constant;
    constant.Kind = ekConstant;
    constant.DataType = TYPE_STRING;
    // DataSize counts the terminator: three letters and a zero byte make 4.
    constant.SetDataSize(4);
    std::memcpy(constant.Value.get(), "abc", 4);
    constant.FitValue();
    EXPECT_EQ(constant.ValueCapacity, FittedValueMinimum);
    // Assign takes over the source's fitted capacity instead of the usual 1,024, so a copied
    // constant stays as small as its source and is just as short of room until its size changes.
    TExpToken copy;
    copy.Assign(constant);
    EXPECT_EQ(copy.ValueCapacity, FittedValueMinimum);
    EXPECT_TRUE(copy.IsSameAs(constant));
    EXPECT_STREQ(reinterpret_cast<const char*>(copy.Value.get()), "abc");
    copy.SetDataSize(600);
    EXPECT_EQ(copy.ValueCapacity, MinValueCapacity);
    EXPECT_STREQ(reinterpret_cast<const char*>(copy.Value.get()), "abc") << "growing keeps the value";
    TExpToken wide;
    wide.DataType = TYPE_STRING;
    // A value longer than the fitted minimum is trimmed to its own DataSize. The 300 bytes are 299
    // letters and the terminator, so index 298 is the last letter and must survive the trim.
    wide.SetDataSize(300);
    std::memset(wide.Value.get(), 'z', 299);
    wide.FitValue();
    EXPECT_EQ(wide.ValueCapacity, 300);
    EXPECT_EQ(wide.Value[298], 'z');
}

// Storing into slot 3 of a node with two slots grows the list to four and leaves slot 2 empty.
// Asking for a slot past the end gives null, just like an empty slot, so only the size of
// Arguments tells the two apart.
TEST(ExpTokenArguments, SlotsGrowWithEmptySlots) {
    TExpToken node;
    auto a = std::make_unique<TExpToken>(), b = std::make_unique<TExpToken>(), n = std::make_unique<TExpToken>();
    // The raw addresses are taken before std::move empties the unique_ptrs. Comparing them later
    // shows that the slots hold the very same nodes, also after the list has grown.
    TExpToken* const second = b.get();
    TExpToken* const fourth = n.get();
    node.SetArgument(0, std::move(a));
    node.SetArgument(1, std::move(b));
    EXPECT_EQ(node.GetArgument(3), nullptr);
    node.SetArgument(3, std::move(n));
    ASSERT_EQ(node.Arguments.size(), 4u);
    EXPECT_EQ(node.GetArgument(2), nullptr);
    EXPECT_EQ(node.GetArgument(3), fourth);
    EXPECT_EQ(node.GetArgument(1), second);
}

TEST(ExpTokenCopy, AssignCopiesTheNodeAloneAndLeavesPositionAndLinks) {
    // The source keeps plain pointers to these objects and owns none of them. Declared first, they
    // are destroyed after it.
    TExpToken link, parent;
    TCustomFunctionEntry entry;
    TExpToken source;
    source.Text = "x + y";
    source.Kind = ekBinaryOperator;
    source.Code = opAdd;
    source.OptimizeLevel = 2;
    source.EstimatedCount = 7;
    source.EstimatedCost = 1234567890123;
    source.Name = "n";
    source.FieldNumber = 3;
    source.TableName = "t";
    source.PrefixLength = 4;
    source.CaseInsensitive = true;
    source.DataType = TYPE_STRING;
    // 1500 lies above the default 1,024, so the copy has to enlarge its own buffer, and the mark
    // in the last byte, 1499, shows that the whole value was copied.
    source.SetDataSize(1500);
    source.Value[1499] = 9;
    source.ConvertFailed = true;
    source.Line = 5;
    source.Column = 6;
    source.Parent = &parent;
    source.Left = std::make_unique<TExpToken>();
    source.Right = std::make_unique<TExpToken>();
    source.Link = &link;
    source.SetArgument(0, std::make_unique<TExpToken>());
    // Storing null still creates the slot, so the source has two slots, one filled and one empty.
    source.SetArgument(1, nullptr);
    source.LeftOffset = 111;
    source.FunctionCache = &entry;

    TExpToken copy;
    // The copy gets a child of its own first, so the null check on Left below proves that Assign
    // drops old children and does not merely skip the source's.
    copy.Left = std::make_unique<TExpToken>();
    copy.Assign(source);
    EXPECT_EQ(copy.Text, "x + y");
    EXPECT_EQ(copy.Code, opAdd);
    EXPECT_EQ(copy.EstimatedCost, 1234567890123);
    EXPECT_EQ(copy.TableName, "t");
    EXPECT_EQ(copy.ValueCapacity, 1500);
    EXPECT_EQ(copy.Value[1499], 9);
    EXPECT_TRUE(copy.ConvertFailed);
    EXPECT_EQ(copy.Left, nullptr) << "children stay with their owner; the copy's own go";
    EXPECT_EQ(copy.Right, nullptr);
    // Parent is a plain pointer and is copied, unlike Link, which stays null. The copy therefore
    // names the source's parent although that parent holds no reference to the copy.
    EXPECT_EQ(copy.Parent, &parent);
    ASSERT_EQ(copy.Arguments.size(), 2u) << "as many slots, all empty";
    EXPECT_EQ(copy.GetArgument(0), nullptr);
    EXPECT_NE(source.GetArgument(0), nullptr);
    EXPECT_EQ(copy.Line, 0);
    EXPECT_EQ(copy.Column, 0);
    EXPECT_EQ(copy.Link, nullptr);
    EXPECT_EQ(copy.LeftOffset, 0);
    EXPECT_EQ(copy.FunctionCache, nullptr);

    // AssignValue is the narrower copy: size, bytes and the conversion flag arrive, while the text
    // and the children keep the target's own state.
    TExpToken valueOnly;
    valueOnly.AssignValue(source);
    EXPECT_EQ(valueOnly.DataSize, 1500);
    EXPECT_EQ(valueOnly.Value[1499], 9);
    EXPECT_TRUE(valueOnly.ConvertFailed);
    EXPECT_EQ(valueOnly.Text, "");
    EXPECT_EQ(valueOnly.Left, nullptr);
}

// Turns a token into a string constant whose DataSize includes the terminator. The line also sets
// the column, so two tokens with different lines differ in both. IsNull is left as it was, which
// the equality test relies on.
TExpToken* Constant(TExpToken& token, const char* text, int line) {
    token.Kind = ekConstant;
    token.DataType = TYPE_STRING;
    token.SetDataSize(static_cast<int32_t>(std::strlen(text)) + 1);
    std::memcpy(token.Value.get(), text, std::strlen(text) + 1);
    token.Line = line;
    token.Column = line * 2;
    return &token;
}

TEST(ExpTokenEquality, NodesCompareAloneWithNamesWithoutCase) {
    TExpToken abc1, abc2, one, two;
    Constant(abc1, "abc", 1);
    Constant(abc2, "abc", 9);
    EXPECT_TRUE(abc1.IsSameAs(abc2)) << "positions do not count";
    Constant(one, "1", 1);
    Constant(two, "2", 1);
    EXPECT_FALSE(one.IsSameAs(two)) << "constants compare their values";
    two.IsNull = true;
    // Both constants now hold "1" on the same line. The flag set just before survives this call,
    // so it alone makes the nodes differ.
    Constant(two, "1", 1);
    EXPECT_FALSE(one.IsSameAs(two)) << "and their NULL flags";

    TExpToken a, A;
    a.Kind = A.Kind = ekColumn;
    a.Name = "a";
    A.Name = "A";
    a.TableName = "clients";
    A.TableName = "CLIENTS";
    // The first value byte differs on purpose. The same kind of difference separates two constants
    // above, but between two columns it must not count.
    a.Value[0] = 1;
    A.Value[0] = 2;
    EXPECT_TRUE(a.IsSameAs(A)) << "names ignore case, values of columns do not count";
    A.Scale = 1;
    EXPECT_FALSE(a.IsSameAs(A));
    // Scale goes back to its old value before Reserved changes, so each inequality is caused by
    // one member alone.
    A.Scale = 0;
    A.Reserved = 1;
    EXPECT_FALSE(a.IsSameAs(A));
}

// The limit lies between 513 and 514 bytes, terminator included: a string of 512 characters is
// stored in place, one of 513 characters goes out as a blob.
TEST(ExpTokenStorage, LongStringsAndBlobsGoAsMemoReferences) {
    TExpToken longText;
    longText.DataType = TYPE_STRING;
    longText.SetDataSize(514);
    EXPECT_EQ(longText.GetStorageType(), TYPE_BLOB);
    EXPECT_EQ(longText.GetStorageSubType(), SUBTYPE_MEMO);
    ASSERT_EQ(longText.GetStorageSize(), StorageBlobSize);
    // The slot holds a 4-byte length and then a pointer at offset 4, read with memcpy because that
    // offset need not be aligned for a pointer. The length is 514 less the terminator, 513. The
    // pointer leads into the token's own buffer, so the slot is valid only while the token lives
    // and its buffer is not replaced.
    std::vector<uint8_t> slot(StorageBlobSize);
    longText.GetStorageValue(slot.data());
    int32_t length = 0;
    const uint8_t* reference = nullptr;
    std::memcpy(&length, slot.data(), 4);
    std::memcpy(&reference, slot.data() + 4, sizeof reference);
    EXPECT_EQ(length, 513);
    EXPECT_EQ(reference, longText.Value.get());

    TExpToken text;
    text.DataType = TYPE_STRING;
    text.SubType = SUBTYPE_FIXED;
    text.SetDataSize(513);
    text.Value[0] = 'z';
    EXPECT_EQ(text.GetStorageType(), TYPE_STRING);
    EXPECT_EQ(text.GetStorageSubType(), SUBTYPE_FIXED);
    EXPECT_EQ(text.GetStorageSize(), 513);
    // Filling with 0xFF first makes the zero at index 512 meaningful: it can only be there if all
    // 513 bytes were written.
    std::vector<uint8_t> bytes(513, 0xFF);
    text.GetStorageValue(bytes.data());
    EXPECT_EQ(bytes[0], 'z');
    EXPECT_EQ(bytes[512], 0);

    // A blob is a reference whatever its size, here with 3 bytes, and its subtype is reported as
    // memo although the token says graphic.
    TExpToken graphic;
    graphic.DataType = TYPE_BLOB;
    graphic.SubType = SUBTYPE_GRAPHIC;
    graphic.SetDataSize(3);
    EXPECT_EQ(graphic.GetStorageSubType(), SUBTYPE_MEMO);
    EXPECT_EQ(graphic.GetStorageSize(), StorageBlobSize);
}

// --- Wire record ---------------------------------------------------------------------

void AppendItem(std::vector<uint8_t>& out, std::initializer_list<uint8_t> bytes) {
    // Each item starts with its length in four bytes, lowest first: "hello" becomes 5, 0, 0, 0 and
    // then its letters.
    const auto length = static_cast<uint32_t>(bytes.size());
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<uint8_t>(length >> shift));
    out.insert(out.end(), bytes);
}

TEST(ExpTokenWire, RecordHasTheFixedLayout) {
    TExpToken node;
    node.Text = "hello";
    node.Kind = ekConstant;
    node.Code = 0;
    node.OptimizeLevel = 1;
    node.FieldNumber = 0x0102;
    node.DataType = TYPE_BOOLEAN;
    node.SetDataSize(2);
    node.Value[0] = 1;
    node.IsNull = false;
    node.PrefixLength = 0x01020304;
    node.CaseInsensitive = true;
    node.SubType = 7;
    node.Scale = 2;
    node.LeftOffset = 118;
    node.RightOffset = 300;
    node.ArgumentsOffset = 0;
    node.Arguments.resize(3);
    // The sum is 19 lengths of 4 bytes (76), the fixed-size items (35), then the text (5), the
    // empty name (0) and the value (2), 118 in all. A new item changes the first two terms.
    EXPECT_EQ(node.GetWireSize(), 76 + 35 + 5 + 0 + 2);

    std::vector<uint8_t> expected;
    AppendItem(expected, {'h', 'e', 'l', 'l', 'o'});
    AppendItem(expected, {ekConstant});
    AppendItem(expected, {0});
    AppendItem(expected, {1});
    // The empty name still takes its four length bytes. Items have no tags, so a reader knows them
    // only by their order and none may be left out.
    AppendItem(expected, {});
    AppendItem(expected, {0x02, 0x01});
    AppendItem(expected, {2, 0, 0, 0});
    AppendItem(expected, {1, 0});
    AppendItem(expected, {0});
    AppendItem(expected, {0x04, 0x03, 0x02, 0x01});
    AppendItem(expected, {1});
    AppendItem(expected, {0});
    AppendItem(expected, {TYPE_BOOLEAN});
    AppendItem(expected, {7});
    AppendItem(expected, {2});
    AppendItem(expected, {118, 0, 0, 0});
    // 300 is 0x012C, so its low byte 0x2C comes first.
    AppendItem(expected, {0x2C, 0x01, 0, 0});
    // The slot count comes before the offset of the arguments, and it counts the three slots even
    // though all of them are empty.
    AppendItem(expected, {3, 0, 0, 0});
    AppendItem(expected, {0, 0, 0, 0});

    std::vector<uint8_t> buffer;
    EXPECT_EQ(node.WriteToBuffer(buffer, 0), 118);
    EXPECT_EQ(buffer, expected);

    // Written after other bytes, the record leaves them alone.
    std::vector<uint8_t> shifted = {9, 9, 9};
    // The result is the end position, 5 + 118 = 123, not the number of bytes written. Starting at
    // 5 in a buffer of three bytes also fills the gap at 3 and 4 with zeros.
    EXPECT_EQ(node.WriteToBuffer(shifted, 5), 123);
    ASSERT_EQ(shifted.size(), 123u);
    EXPECT_EQ(shifted[0], 9);
    EXPECT_EQ(shifted[3], 0);
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), shifted.begin() + 5));
}

TEST(ExpTokenWire, ReadingBackRestoresEveryCarriedMember) {
    TExpToken node;
    node.Text = "Name LIKE";
    node.Kind = ekPredicate;
    node.Code = opLike;
    node.OptimizeLevel = 2;
    node.Name = "Nom";
    // The field number travels in two bytes, so -1 checks that the reader restores the sign and
    // does not return 65535.
    node.FieldNumber = -1;
    node.DataType = TYPE_STRING;
    node.SetDataSize(1600);
    node.Value[1599] = 0x77;
    node.IsNull = true;
    node.PrefixLength = 3;
    node.CaseInsensitive = true;
    node.SubType = SUBTYPE_FIXED;
    node.Scale = 4;
    node.LeftOffset = 5;
    node.RightOffset = 6;
    node.ArgumentsOffset = 7;
    node.Arguments.resize(2);
    node.TableName = "not carried";
    node.Line = 8;
    std::vector<uint8_t> buffer;
    const int32_t end = node.WriteToBuffer(buffer, 0);
    // Room for the two argument records the slot count announces.
    buffer.resize(buffer.size() + 2 * MinWireRecordSize);

    TExpToken read;
    // The result is the end of this one record, not of the buffer. The added room for the
    // arguments is checked for but not consumed, which is why both slots come back empty.
    EXPECT_EQ(read.ReadFromBuffer(GetDataEngine(), buffer, 0), end);
    EXPECT_EQ(read.ReadPosition, end);
    EXPECT_EQ(read.Text, "Name LIKE");
    EXPECT_EQ(read.Kind, ekPredicate);
    EXPECT_EQ(read.Code, opLike);
    EXPECT_EQ(read.OptimizeLevel, 2);
    EXPECT_EQ(read.Name, "Nom");
    EXPECT_EQ(read.FieldNumber, -1);
    EXPECT_EQ(read.DataSize, 1600);
    EXPECT_EQ(read.Value[1599], 0x77);
    EXPECT_TRUE(read.IsNull);
    EXPECT_EQ(read.PrefixLength, 3);
    EXPECT_TRUE(read.CaseInsensitive);
    EXPECT_EQ(read.DataType, TYPE_STRING);
    EXPECT_EQ(read.SubType, SUBTYPE_FIXED);
    EXPECT_EQ(read.Scale, 4);
    EXPECT_EQ(read.LeftOffset, 5);
    EXPECT_EQ(read.RightOffset, 6);
    EXPECT_EQ(read.ArgumentsOffset, 7);
    ASSERT_EQ(read.Arguments.size(), 2u);
    EXPECT_EQ(read.GetArgument(0), nullptr);
    EXPECT_EQ(read.GetArgument(1), nullptr);
    EXPECT_EQ(read.TableName, "");
    EXPECT_EQ(read.Line, 0);
}

// A well-formed record of a small constant, with the byte offset of each
// item's length.
struct TSampleRecord {
    std::vector<uint8_t> Bytes;
    std::vector<std::size_t> ItemAt;
    TSampleRecord() {
        TExpToken node;
        node.Text = "'ab'";
        node.Kind = ekConstant;
        node.Name = "n";
        node.DataType = TYPE_STRING;
        node.SetDataSize(3);
        std::memcpy(node.Value.get(), "ab", 3);
        node.WriteToBuffer(Bytes, 0);
        // Walks from length to length: the text 'ab' with its quotes has 4 bytes, so the kind
        // starts at 8, and with its single byte the code starts at 13.
        for (std::size_t at = 0; at < Bytes.size();) {
            ItemAt.push_back(at);
            uint32_t length;
            std::memcpy(&length, &Bytes[at], 4);
            at += 4 + length;
        }
    }
    // Changes the announced length but not the bytes, so the items behind it no longer start where
    // a reader looks for them.
    void SetLength(int item, uint32_t length) { std::memcpy(&Bytes[ItemAt[static_cast<std::size_t>(item)]], &length, 4); }
    // Keeps the length and replaces the content, so it suits only items of four bytes, such as the
    // data size (6) and the slot count (17).
    void SetInt32Item(int item, int32_t value) {
        std::memcpy(&Bytes[ItemAt[static_cast<std::size_t>(item)] + 4], &value, 4);
    }
};

TEST(ExpTokenWire, LengthsThatDoNotFitTheirMembersAreRefused) {
    const TSampleRecord good;
    ASSERT_EQ(good.ItemAt.size(), 19u);
    struct Case {
        const char* What;
        void (*Spoil)(TSampleRecord&);
    };
    // The value item holds 3 bytes, so a size of 2 is already too small for it. Lambdas without
    // captures convert to the plain function pointer in Case.
    const Case cases[] = {
        {"a two-byte kind", [](TSampleRecord& r) { r.SetLength(1, 2); }},
        {"an empty code", [](TSampleRecord& r) { r.SetLength(2, 0); }},
        {"a field number of four bytes", [](TSampleRecord& r) { r.SetLength(5, 4); }},
        {"a text length past the end", [](TSampleRecord& r) { r.SetLength(0, 0xFFFFFFFF); }},
        {"a name of 256 bytes",
         [](TSampleRecord& r) {
             // The insertion point lies behind the four length bytes and the "n", so the name
             // really has 1 + 255 = 256 bytes and the record stays well formed. Only the limit on
             // names can refuse it. The offsets in ItemAt behind the name are out of date
             // afterwards.
             r.Bytes.insert(r.Bytes.begin() + static_cast<long>(r.ItemAt[4]) + 5, 255, 'x');
             r.SetLength(4, 256);
         }},
        {"a value longer than its size", [](TSampleRecord& r) { r.SetInt32Item(6, 2); }},
        {"a negative size", [](TSampleRecord& r) { r.SetInt32Item(6, -1); }},
        {"a size the buffer cannot hold", [](TSampleRecord& r) { r.SetInt32Item(6, 0x7FFFFFFF); }},
        {"a million argument slots", [](TSampleRecord& r) { r.SetInt32Item(17, 1000000); }},
        {"a negative slot count", [](TSampleRecord& r) { r.SetInt32Item(17, -3); }},
    };
    for (const Case& c : cases) {
        TSampleRecord record;
        c.Spoil(record);
        TExpToken node;
        const auto failure = Failure([&] { node.ReadFromBuffer(GetDataEngine(), record.Bytes, 0); });
        EXPECT_EQ(failure.Code, VDB_INVALIDFILTER) << c.What;
        EXPECT_EQ(failure.Message, "invalid expression tree data") << c.What;
    }
}

TEST(ExpTokenWire, ARecordCutAnywhereIsRefused) {
    const TSampleRecord good;
    // The cuts run from 0 to one byte short of the full record. An empty buffer is therefore
    // refused here, while the reader of whole trees takes it as no tree.
    for (std::size_t cut = 0; cut < good.Bytes.size(); ++cut) {
        const std::vector<uint8_t> part(good.Bytes.begin(), good.Bytes.begin() + static_cast<long>(cut));
        TExpToken node;
        EXPECT_EQ(Failure([&] { node.ReadFromBuffer(GetDataEngine(), part, 0); }).Code, VDB_INVALIDFILTER) << "cut at " << cut;
    }
    TExpToken node;
    EXPECT_EQ(Failure([&] { node.ReadFromBuffer(GetDataEngine(), good.Bytes, static_cast<int32_t>(good.Bytes.size()) + 1); }).Code,
              VDB_INVALIDFILTER);
    EXPECT_EQ(Failure([&] { node.ReadFromBuffer(GetDataEngine(), good.Bytes, -4); }).Code, VDB_INVALIDFILTER);
    // The same node has just refused two start positions, one past the end and one negative, and
    // must still read a good record.
    EXPECT_EQ(node.ReadFromBuffer(GetDataEngine(), good.Bytes, 0), static_cast<int32_t>(good.Bytes.size()));
    EXPECT_EQ(testing::StringOf(node), "ab");
}

}  // namespace
}  // namespace vesora
