// Parameters: typing from values, shared names, engine value blocks in both
// directions (every type, NULL, empty and long texts), blocks that do not
// hold what their descriptors say, form data, and splitting SQL texts.
#include "engine/components/query_params.h"

#include <cmath>
#include <cstring>
#include <functional>

#include "component_fixture.h"
#include "engine/core/data_engine.h"
#include "platform/os/streams.h"
#include "tests/engine/core/engine_test_support.h"

namespace vesora {
namespace {

using testing::ErrorCodeOf;
using testing::ErrorOf;

// SetValue picks a type only while the parameter has none. A later value of another kind leaves
// that type alone, whereas SetDataType replaces it and drops the value, so code that sets both
// must set the type first.
TEST(Params, TypeComesFromTheFirstValueAndAChangedTypeClearsIt) {
    TVdbParams params;
    TVdbParam& p = *params.Add();
    p.SetName("p");
    EXPECT_TRUE(p.IsNull());
    EXPECT_FALSE(p.Bound());
    // The int32_t gives ftInteger, and holding a value makes the parameter bound. The text "12"
    // assigned next must not turn it into a string parameter.
    p.SetValue(Variant(int32_t{42}));
    EXPECT_EQ(p.DataType(), ftInteger);
    EXPECT_TRUE(p.Bound());
    p.SetValue(Variant(std::string("12")));
    EXPECT_EQ(p.DataType(), ftInteger) << "a type once set stays";
    p.SetDataType(ftString);
    EXPECT_TRUE(p.IsNull()) << "at run time a new type clears the value";
    // TCurrency maps to ftBCD here, not ftCurrency, which takes SetAsCurrency. A byte vector
    // yields no type at all, so a caller has to set ftBytes, ftVarBytes or a BLOB type itself.
    const struct {
        Variant Value;
        TFieldType Type;
    } cases[] = {{Variant(int16_t{1}), ftSmallint},      {Variant(uint16_t{1}), ftWord},
                 {Variant(int64_t{1}), ftLargeint},      {Variant(1.5), ftFloat},
                 {Variant(TCurrency{10000}), ftBCD},     {Variant::FromDateTime(38000.5), ftDateTime},
                 {Variant("x"), ftString},               {Variant(true), ftBoolean},
                 {Variant(std::vector<uint8_t>{1}), ftUnknown}};
    for (const auto& c : cases) {
        // These parameters stay unnamed and must still be independent. If they shared a type as
        // equal names do, the ftSmallint of the first row would stick and the second row would
        // fail.
        TVdbParam& q = *params.Add();
        q.SetValue(c.Value);
        EXPECT_EQ(q.DataType(), c.Type) << VarTypeName(c.Value.VarType());
    }
}

// Names are matched without regard to case, so "ID" and "id" are one parameter that occurs twice
// in a statement. Writing through either one must show in the other, while "Autre" stays
// untouched.
TEST(Params, ParametersOfOneNameShareValueAndType) {
    TVdbParams params;
    params.Add()->SetName("ID");
    params.Add()->SetName("Autre");
    params.Add()->SetName("id");
    params.Items(2)->SetAsInteger(5);
    EXPECT_EQ(params.Items(0)->AsInteger(), 5);
    EXPECT_EQ(params.Items(0)->DataType(), ftInteger);
    params.Items(0)->SetValue(Variant(int32_t{9}));
    EXPECT_EQ(params.Items(2)->AsInteger(), 9);
    EXPECT_TRUE(params.Items(1)->IsNull());
    EXPECT_EQ(params.ParamByName("autre"), params.Items(1));
    // Through the engine and back, both carry the one value.
    params.Items(1)->SetAsString("x");
    // PackForEngine refuses a parameter without a type, which is why "Autre" is given a text
    // before packing.
    TVdbParams back;
    back.LoadFromEngine(params.PackForEngine());
    ASSERT_EQ(back.Count(), 3);
    EXPECT_EQ(back.Items(0)->AsInteger(), 9);
    EXPECT_EQ(back.Items(2)->AsInteger(), 9);
    // Sharing covers value and type but not spelling: the third parameter is still "id", although
    // the first one is "ID".
    EXPECT_EQ(back.Items(2)->Name(), "id");
    // A failed lookup raises an error instead of returning null. "X" matches no name; it is merely
    // close to the value that "Autre" holds.
    EXPECT_EQ(ErrorOf([&] { params.ParamByName("X"); }), "Parameter 'X' not found");
}

TEST(Params, TypedAccessAndTexts) {
    TVdbParams params;
    TVdbParam& p = *params.Add();
    p.SetName("p");
    p.SetAsBoolean(true);
    EXPECT_EQ(p.AsString(), "True");
    // TCurrency counts ten-thousandths, so 123400 reads as 12.34. Unlike SetValue, the typed
    // setters change the type: the parameter goes from boolean to ftCurrency and then to ftBCD.
    p.SetAsCurrency(TCurrency{123400});
    EXPECT_EQ(p.DataType(), ftCurrency);
    EXPECT_DOUBLE_EQ(p.AsFloat(), 12.34);
    p.SetAsBCD(TCurrency{5});
    EXPECT_EQ(p.DataType(), ftBCD);
    // A cleared parameter reads as 0 or as an empty text instead of raising, so callers need
    // IsNull to tell NULL from a real zero.
    p.Clear();
    EXPECT_EQ(p.AsInteger(), 0);
    EXPECT_EQ(p.AsString(), "");
    EXPECT_EQ(p.DataType(), ftBCD) << "clearing keeps the type";
    p.SetDataType(ftUnknown);
    // GetDataSize has no answer for either type, but an unset type and an unsupported one raise
    // different messages. Both are compared in full, each in its own language.
    EXPECT_EQ(ErrorOf([&] { p.GetDataSize(); }), "Le champ « p » est d'un type inconnu");
    p.SetDataType(ftADT);
    EXPECT_EQ(ErrorOf([&] { p.GetDataSize(); }), "Field 'p' is of an unsupported type");
}

// --- Engine value blocks ----------------------------------------------------------------------------

struct TRoundTrip {
    // Doubles as the parameter's name and as the label of a failure. It must differ from row to
    // row, even ignoring case, because parameters of one name would share a value and overwrite
    // each other.
    const char* Name;
    std::function<void(TVdbParam&)> Set;
    // May differ from the type that Set chose: a memo, for example, returns as ftBlob.
    TFieldType Back;          // the type the engine's descriptor gives back
    std::string Text;         // the value as text afterwards; "NULL" for none
};

// Renders a value for comparison. NULL is tested first because AsString gives an empty text for
// it, which would hide the difference between the two.
std::string TextOf(const TVdbParam& p) {
    if (p.IsNull()) return "NULL";
    switch (p.DataType()) {
        case ftDate:
        case ftTime:
        // Dates are compared as their plain day number, so the result does not depend on any date
        // format.
        case ftDateTime: return std::to_string(p.AsDateTime());
        case ftBytes:
        case ftVarBytes: {
            std::string text;
            // Bytes are written as decimal numbers, so zero bytes stay visible: {1, 0, 255}
            // becomes "1,0,255,".
            for (uint8_t b : p.Value().AsBytes()) text += std::to_string(b) + ",";
            return text;
        }
        default: return p.AsString();
    }
}

TEST(ParamBlocks, EveryTypeComesBackFromTheEngine) {
    // Long enough that the text no longer fits in its slot and is handed over by reference.
    const std::string longText(600, 'x');
    // The explicit length of 5 keeps both zero bytes. Built from the literal alone, the string
    // would end after "a".
    const std::string withZeros("a\0b\0c", 5);
    // Blanks are treated by type. An ftString of nothing but blanks becomes NULL like an empty
    // one, yet "Dupont  " keeps its trailing blanks, and an ftFixedChar of two blanks keeps its
    // value.
    const TRoundTrip cases[] = {
        {"string", [](TVdbParam& p) { p.SetAsString("Dupont"); }, ftString, "Dupont"},
        {"string with blanks", [](TVdbParam& p) { p.SetAsString("Dupont  "); }, ftString, "Dupont  "},
        {"blanks only", [](TVdbParam& p) { p.SetAsString("   "); }, ftString, "NULL"},
        {"empty string", [](TVdbParam& p) { p.SetAsString(""); }, ftString, "NULL"},
        {"fixed-length blanks", [](TVdbParam& p) { p.SetDataType(ftFixedChar), p.SetValue(Variant("  ")); },
         ftFixedChar, "  "},
        {"guid", [](TVdbParam& p) { p.SetDataType(ftGuid), p.SetValue(Variant("{00000000-0000-0000-0000-000000000001}")); },
         ftGuid, "{00000000-0000-0000-0000-000000000001}"},
        {"smallint", [](TVdbParam& p) { p.SetAsSmallInt(-5); }, ftSmallint, "-5"},
        {"word", [](TVdbParam& p) { p.SetAsWord(65000); }, ftWord, "65000"},
        {"integer", [](TVdbParam& p) { p.SetAsInteger(-123456); }, ftInteger, "-123456"},
        {"autoinc", [](TVdbParam& p) { p.SetDataType(ftAutoInc), p.SetValue(Variant(int32_t{7})); }, ftAutoInc, "7"},
        {"largeint", [](TVdbParam& p) { p.SetAsLargeInt(int64_t{1} << 40); }, ftLargeint, "1099511627776"},
        {"boolean", [](TVdbParam& p) { p.SetAsBoolean(true); }, ftBoolean, "True"},
        {"float", [](TVdbParam& p) { p.SetAsFloat(2.5); }, ftFloat, VarToStr(Variant(2.5))},
        {"currency", [](TVdbParam& p) { p.SetAsCurrency(TCurrency{123400}); }, ftCurrency,
         VarToStr(Variant(TCurrency{123400}))},
        {"bcd", [](TVdbParam& p) { p.SetAsBCD(TCurrency{12345678}); }, ftBCD, VarToStr(Variant(TCurrency{12345678}))},
        {"date", [](TVdbParam& p) { p.SetAsDate(38047.0); }, ftDate, std::to_string(38047.0)},
        {"time", [](TVdbParam& p) { p.SetAsTime(0.5); }, ftTime, std::to_string(0.5)},
        {"date-time", [](TVdbParam& p) { p.SetAsDateTime(38047.75); }, ftDateTime, std::to_string(38047.75)},
        {"bytes", [](TVdbParam& p) { p.SetDataType(ftBytes), p.SetValue(Variant(std::vector<uint8_t>{1, 0, 255})); },
         ftBytes, "1,0,255,"},
        {"varbytes", [](TVdbParam& p) { p.SetDataType(ftVarBytes), p.SetValue(Variant(std::vector<uint8_t>{9})); },
         ftVarBytes, "9,"},
        // Everything handed over by reference comes back as a BLOB.
        {"long text", [&](TVdbParam& p) { p.SetAsString(longText); }, ftBlob, longText},
        {"memo", [](TVdbParam& p) { p.SetAsMemo("note"); }, ftBlob, "note"},
        {"blob with zero bytes", [&](TVdbParam& p) { p.SetAsBlob(withZeros); }, ftBlob, withZeros},
        {"null integer", [](TVdbParam& p) { p.SetDataType(ftInteger); }, ftInteger, "NULL"},
    };
    // The rows are packed together into one block, so a wrong slot size in one row also shifts the
    // values of the rows after it.
    TVdbParams params;
    for (const TRoundTrip& c : cases) {
        TVdbParam& p = *params.Add();
        p.SetName(c.Name);
        c.Set(p);
    }
    const TEngineParamBlock block = params.PackForEngine();
    TVdbParams back;
    back.LoadFromEngine(block);
    // Must stop the test on a mismatch, since the loop below indexes cases with the loaded count
    // and could run past the table.
    ASSERT_EQ(back.Count(), params.Count());
    for (int i = 0; i < back.Count(); ++i) {
        const TRoundTrip& c = cases[i];
        EXPECT_EQ(back.Items(i)->Name(), c.Name);
        EXPECT_EQ(back.Items(i)->DataType(), c.Back) << c.Name;
        EXPECT_EQ(TextOf(*back.Items(i)), c.Text) << c.Name;
    }
    // The server procedure form carries the same values.
    TServerProcedureData data;
    params.PackForServer(data);
    TVdbParams fromServer;
    fromServer.LoadFromServerData(data);
    for (int i = 0; i < fromServer.Count(); ++i) EXPECT_EQ(TextOf(*fromServer.Items(i)), cases[i].Text) << cases[i].Name;
}

// Checks the raw layout. A slot is one flag byte, 0 for NULL and 1 for a value, followed by
// DataSize bytes, and the next slot starts right after it without padding.
TEST(ParamBlocks, SlotsPresentFlagsAndLongTexts) {
    TVdbParams params;
    params.Add()->SetName("vide");
    params.Items(0)->SetAsString("");
    params.Add()->SetName("long");
    params.Items(1)->SetAsString(std::string(600, 'y'));
    params.Add()->SetName("n");
    params.Items(2)->SetAsInteger(3);
    const TEngineParamBlock block = params.PackForEngine();
    ASSERT_EQ(block.Count, 3);
    const TFieldDesc& empty = block.Descriptors[0];
    const TFieldDesc& memo = block.Descriptors[1];
    const TFieldDesc& number = block.Descriptors[2];
    EXPECT_EQ(block.Buffer[empty.Offset], 0) << "an empty text reaches the engine as NULL";
    EXPECT_EQ(memo.DataType, TYPE_BLOB);
    EXPECT_EQ(memo.SubType, SUBTYPE_MEMO);
    // A long text occupies a slot of fixed size whatever its length, because the slot holds a
    // reference and not the 600 characters.
    EXPECT_EQ(int{memo.DataSize}, int{BlobPointerSlotSize});
    EXPECT_EQ(block.Buffer[memo.Offset], 1);
    int32_t length;
    const uint8_t* text;
    // After the flag byte come a four-byte length and then the pointer, hence the offsets 1 and 5.
    // Neither need be aligned, so both are copied out with memcpy. The pointer is usable only as
    // long as the text it refers to is alive.
    std::memcpy(&length, block.Buffer.data() + memo.Offset + 1, 4);
    std::memcpy(&text, block.Buffer.data() + memo.Offset + 5, sizeof text);
    EXPECT_EQ(length, 600);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(text), 600), std::string(600, 'y'));
    // Field numbers start at 1, so the descriptor at index 2 carries number 3.
    EXPECT_EQ(int{number.FieldNo}, 3);
    EXPECT_EQ(number.GetName(), "n");
    EXPECT_EQ(int{number.Offset}, empty.DataSize + 1 + memo.DataSize + 1) << "slots follow each other";
    // The integer's flag byte and four value bytes end the buffer, with nothing after them.
    EXPECT_EQ(block.Buffer.size(), std::size_t{number.Offset} + 1 + 4);

    TVdbParams untyped;
    untyped.Add()->SetName("p");
    EXPECT_EQ(ErrorOf([&] { untyped.PackForEngine(); }), "No parameter type for parameter 'p'");
}

TEST(ParamBlocks, BlocksThatDoNotHoldTheirValuesAreRefused) {
    TVdbParams params;
    params.Add()->SetName("n");
    params.Items(0)->SetAsInteger(3);
    params.Add()->SetName("m");
    params.Items(1)->SetAsMemo("texte");
    // Packs a new block for each call, so the changes do not add up, and returns the error code of
    // loading it, 0 for none. A refused block must leave the list empty, even when its first
    // parameter was readable.
    auto tampered = [&](const std::function<void(TEngineParamBlock&)>& change) {
        TEngineParamBlock block = params.PackForEngine();
        change(block);
        TVdbParams back;
        const TErrorCode code = ErrorCodeOf([&] { back.LoadFromEngine(block); });
        EXPECT_EQ(back.Count(), code == 0 ? 2 : 0) << "nothing half loaded";
        return code;
    };
    // The unchanged block must load, which shows that the refusals below come from the change made
    // and not from the block itself.
    EXPECT_EQ(tampered([](TEngineParamBlock&) {}), 0);
    EXPECT_EQ(tampered([](TEngineParamBlock& b) { b.Descriptors[0].Offset = 200; }), VDB_INVALIDFLDTYPE);
    // The memo's slot is the last one, so losing one byte cuts into its pointer.
    EXPECT_EQ(tampered([](TEngineParamBlock& b) { b.Buffer.resize(b.Buffer.size() - 1); }), VDB_INVALIDFLDTYPE);
    EXPECT_EQ(tampered([](TEngineParamBlock& b) { b.Descriptors[0].DataSize = 2; }), VDB_INVALIDFLDTYPE)
        << "an integer needs four bytes";
    EXPECT_EQ(tampered([](TEngineParamBlock& b) {
                  const int32_t negative = -1;
                  // Overwrites the memo's length and leaves its flag byte alone. The slot still
                  // counts as holding a value, and the negative length itself has to be caught.
                  std::memcpy(b.Buffer.data() + b.Descriptors[1].Offset + 1, &negative, 4);
              }),
              VDB_INVALIDFLDTYPE);
    // The block has two descriptors, so a count of 5 would lead the loader past the end of them.
    EXPECT_EQ(tampered([](TEngineParamBlock& b) { b.Count = 5; }), VDB_INVALIDFLDTYPE);

    // Server procedure data: the BLOB bytes must lie inside the block.
    TServerProcedureData data;
    params.PackForServer(data);
    // The memo "texte" needs five BLOB bytes; with the last one gone its value reaches past the
    // data.
    data.BlobData.pop_back();
    TVdbParams back;
    EXPECT_EQ(ErrorCodeOf([&] { back.LoadFromServerData(data); }), VDB_INVALIDFLDTYPE);
    data.Descriptors.pop_back();
    EXPECT_EQ(ErrorCodeOf([&] { back.LoadFromServerData(data); }), VDB_INVALIDFLDTYPE);
}

// --- Form data -----------------------------------------------------------------------------------------

class TBlock {
public:
    // Builds form data field by field. Each call appends to Bytes and returns the block, so calls
    // can be chained. Integers are written in the machine's own byte order.
    TBlock& Int(int32_t v) { return Raw(&v, 4); }
    TBlock& Byte(uint8_t v) { return Raw(&v, 1); }
    // A text is its four-byte length followed by its characters, with no zero byte at the end.
    TBlock& Text(const std::string& s) { return Int(static_cast<int32_t>(s.size())).Raw(s.data(), s.size()); }
    TBlock& Raw(const void* data, std::size_t size) {
        const auto* p = static_cast<const uint8_t*>(data);
        Bytes.insert(Bytes.end(), p, p + size);
        return *this;
    }
    std::vector<uint8_t> Bytes;
};

TVdbParams& Read(TVdbParams& params, const std::vector<uint8_t>& bytes) {
    TMemoryStream stream;
    stream.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
    // Writing leaves the stream at its end, so it is rewound for ReadParamData to find the data.
    stream.SetPosition(0);
    params.ReadParamData(&stream);
    return params;
}

TEST(ParamData, FormDataIsReadAndBadBlocksAreRefused) {
    const int32_t seven = 7;
    TBlock good;
    // The layout is a count, then for each parameter its name, a type byte, the value and two flag
    // bytes, NULL first and bound second. A typed value has its length in front. "Vide" is of
    // unknown type and has neither length nor value, just the flags 1 and 0.
    good.Int(3)
        .Text("Id").Byte(ftInteger).Int(4).Raw(&seven, 4).Byte(0).Byte(1)
        .Text("Nom").Byte(ftString).Int(4).Raw("abc", 4).Byte(0).Byte(1)
        .Text("Vide").Byte(ftUnknown).Byte(1).Byte(0);
    TVdbParams params;
    Read(params, good.Bytes);
    ASSERT_EQ(params.Count(), 3);
    EXPECT_EQ(params.Items(0)->AsInteger(), 7);
    // The stored length of 4 includes the closing zero byte, which must not become part of the
    // text.
    EXPECT_EQ(params.Items(1)->AsString(), "abc");
    EXPECT_TRUE(params.Items(2)->IsNull());
    EXPECT_FALSE(params.Items(2)->Bound());

    auto refused = [&](std::vector<uint8_t> bytes) {
        TVdbParams target;
        // Starts with an old parameter to show that a failed read still empties the list and does
        // not leave the former contents behind.
        target.Add()->SetName("ancien");
        const std::string error = ErrorOf([&] { Read(target, bytes); });
        EXPECT_EQ(target.Count(), 0);
        return !error.empty();
    };
    std::vector<uint8_t> cut = good.Bytes;
    // Removes just the bound flag of the last parameter; the two complete ones before it must not
    // survive either.
    cut.pop_back();
    EXPECT_TRUE(refused(cut)) << "cut short";
    EXPECT_TRUE(refused(TBlock().Int(1000000).Bytes)) << "a count the block cannot hold";
    EXPECT_TRUE(refused(TBlock().Int(-1).Bytes));
    // Eight bytes follow the length, so the block is not simply too short: the negative length has
    // to be rejected as such.
    EXPECT_TRUE(refused(TBlock().Int(1).Int(-5).Raw("xxxxxxxx", 8).Bytes)) << "a negative name length";
    EXPECT_TRUE(refused(TBlock().Int(1).Text("a").Byte(ftString).Int(5000).Raw("xx", 2).Byte(0).Byte(0).Bytes))
        << "a value longer than the block";
    // The two bytes and both flags are present, so the size is wrong for the type and not for the
    // block.
    EXPECT_TRUE(refused(TBlock().Int(1).Text("a").Byte(ftInteger).Int(2).Raw("xx", 2).Byte(0).Byte(0).Bytes))
        << "an integer of two bytes";
    EXPECT_TRUE(refused(TBlock().Int(1).Text("a").Byte(200).Byte(0).Byte(0).Bytes)) << "no such type";
}

// --- Splitting SQL ---------------------------------------------------------------------------------------

TEST(ParseSQL, ParametersBecomeQuestionMarks) {
    // A colon inside quotes, brackets or a comment is plain text. After a parameter's colon,
    // quotes or brackets enclose a name that may contain blanks, and a doubled quote stands for
    // one: "q""t" names q"t. An unquoted name ends at the next colon, so :p:q gives two
    // parameters.
    const struct {
        std::string Sql;
        std::string Statement;
        std::vector<std::string> Names;
    } cases[] = {
        {"select * from T where a = :a and b=:B2", "select * from T where a = ? and b=?", {"a", "B2"}},
        {"select ':x', \"c:d\", 'l''a:b' from T", "select ':x', \"c:d\", 'l''a:b' from T", {}},
        {"select [e:f] from T where n = :\"a b\" or m = :[c d]", "select [e:f] from T where n = ? or m = ?",
         {"a b", "c d"}},
        {"where x = :\"q\"\"t\"", "where x = ?", {"q\"t"}},
        {"a -- :no\nb /* :non ; */ :oui", "a -- :no\nb /* :non ; */ ?", {"oui"}},
        {"a = :p:q", "a = ??", {"p", "q"}},
    };
    for (const auto& c : cases) {
        TVdbParams params;
        // Position, line and column count from 1 and are both input and output, so the next call
        // continues where this one stopped. The start values are results, and their 0 is just a
        // filler.
        int32_t position = 1, line = 1, column = 1, startLine = 0, startColumn = 0;
        EXPECT_EQ(params.ParseSQL(c.Sql, position, line, column, startLine, startColumn, true), c.Statement) << c.Sql;
        std::vector<std::string> names;
        for (int i = 0; i < params.Count(); ++i) names.push_back(params.Items(i)->Name());
        EXPECT_EQ(names, c.Names) << c.Sql;
        // One past the last byte means that the whole script has been consumed.
        EXPECT_EQ(position, static_cast<int32_t>(c.Sql.size()) + 1);
    }
}

TEST(ParseSQL, StatementsSplitAtSemicolonsWithTheirPositions) {
    const std::string sql = "update T set a = :v;\r\n  -- suite\r\nselect :w, 'é' from T";
    TVdbParams params;
    int32_t position = 1, line = 1, column = 1, startLine = 0, startColumn = 0;
    EXPECT_EQ(params.ParseSQL(sql, position, line, column, startLine, startColumn, true),
              "update T set a = ?\r\n  -- suite\r\n");
    EXPECT_EQ(sql.substr(static_cast<std::size_t>(position - 1), 6), "select");
    EXPECT_EQ(line, 3);
    EXPECT_EQ(column, 1);
    EXPECT_EQ(startLine, 1);
    EXPECT_EQ(startColumn, 1);
    EXPECT_EQ(params.Items(0)->Name(), "v");

    EXPECT_EQ(params.ParseSQL(sql, position, line, column, startLine, startColumn, true), "select ?, 'é' from T");
    EXPECT_EQ(startLine, 3);
    EXPECT_EQ(startColumn, 1);
    EXPECT_EQ(line, 3);
    // The second statement has 21 characters, which puts the end at column 22. In UTF-8 the é
    // takes two bytes, so counting bytes would give 23.
    EXPECT_EQ(column, 22) << "columns count characters";
    ASSERT_EQ(params.Count(), 1) << "a new statement starts a new list";
    EXPECT_EQ(params.Items(0)->Name(), "w");

    // Line breaks inside comments and texts count too.
    TVdbParams more;
    position = 1, line = 1, column = 1;
    more.ParseSQL("/* a\nb */ 'c\r\nd' :e", position, line, column, startLine, startColumn, false);
    EXPECT_EQ(line, 3);
    EXPECT_EQ(column, 6);
    EXPECT_EQ(more.Count(), 0) << "without DoCreate nothing is added";
}

// The statement object reads its text up to the first zero byte; the
// splitter ends the script there, inside a quote or a comment as well.
TEST(ParseSQL, AZeroByteEndsTheScript) {
    using namespace std::string_literals;
    // The s suffix keeps the zero byte and what follows it in the string; a plain literal would be
    // cut there and test nothing.
    const struct {
        std::string Sql;
        std::string Statement;
    } cases[] = {
        {"select * from T where k = 'x\0'; drop table T"s, "select * from T where k = 'x"},
        {"select 1;\0 drop table T"s, "select 1"},
        {"select 1 /* \0 */; drop table T"s, "select 1 /* "},
        {"select :a\0:b; drop table T"s, "select ?"},
        {"select 1 -- \0\r\n; drop table T"s, "select 1 -- "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Statement);
        TVdbParams params;
        int32_t position = 1, line = 1, column = 1, startLine = 0, startColumn = 0;
        EXPECT_EQ(params.ParseSQL(c.Sql, position, line, column, startLine, startColumn, true), c.Statement);
        // The position moves to the end of the whole string and not to the zero byte, so a caller
        // that loops over statements never gets to the text behind it.
        EXPECT_EQ(position, static_cast<int32_t>(c.Sql.size()) + 1) << "nothing follows";
        // The expected count follows from the result: the row with ? yields one parameter, because
        // the :b after its zero byte is not read.
        EXPECT_EQ(params.Count(), c.Statement.find('?') == std::string::npos ? 0 : 1);
    }
}

}  // namespace
}  // namespace vesora
