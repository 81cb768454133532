// Custom functions: the declarations and the engine's table built from them
// (entry bytes, the limits that stop start-up), and calls through the
// expression evaluator that reach OnCustomFunction with their arguments as
// parameters and come back as the declared result type.
#include "engine/components/custom_functions.h"

#include <cstring>

#include "component_fixture.h"
#include "engine/components/query_params.h"
#include "engine/core/data_engine.h"
#include "engine/expression/expression_codes.h"
#include "engine/expression/expression_evaluator.h"
#include "engine/expression/expression_parser.h"
#include "engine/expression/expression_verifier.h"
#include "tests/engine/core/engine_test_support.h"

namespace vesora {
namespace {

using testing::ComponentTest;
using testing::ErrorCodeOf;
using testing::ErrorOf;

// The refusal raised when a declaration is changed while the engine runs. Tests compare the whole
// text.
constexpr const char* SEngineActive = "Cannot perform this operation when the engine is active";

// Adds one declaration and returns a reference to it, while the collection keeps the object. The
// name goes in before the result type, and this order matters when the name is already declared,
// because the type then goes to the first declaration of that name.
TVdbFunction& Declare(TVdbFunctions& functions, const std::string& name, TFieldType result,
                      std::initializer_list<TFieldType> params) {
    TVdbFunction& function = *functions.Add();
    function.SetName(name);
    function.SetResultType(result);
    // Parameters are added in the order of the list, which is the order of the arguments in a
    // call.
    for (TFieldType type : params) function.Params()->Add()->SetDataType(type);
    return function;
}

using CustomFunctions = ComponentTest;

// Byte 0 of an entry holds the length of the name and byte 1 starts the name itself. Bytes 129 and
// 130 hold the type and subtype of the result, byte 131 the number of parameters. From byte 132
// each parameter takes two bytes, type and subtype, so the second one starts at 134.
TEST_F(CustomFunctions, TableEntriesCarryNameAndTypesInTheirBytes) {
    TVdbFunctions& functions = *Engine.Functions();
    Declare(functions, "Format", ftString, {ftInteger, ftDate});
    Declare(functions, "Money", ftCurrency, {ftMemo, ftAutoInc});
    std::vector<TFunctionTableEntry> entries;
    // The second argument is the largest number of entries wanted, and the result is the number
    // written, here both declarations.
    ASSERT_EQ(functions.FillEngineTable(entries, 1023), 2u);
    // The expected entry starts as all zeros and is compared whole, so stray bytes after the name
    // or after the last parameter would fail too.
    TFunctionTableEntry expected{};
    expected[0] = 6;
    std::memcpy(expected.data() + 1, "Format", 6);
    expected[129] = 1, expected[130] = 0, expected[131] = 2;
    expected[132] = 6, expected[133] = 0, expected[134] = 2, expected[135] = 0;
    EXPECT_EQ(entries[0], expected);
    // Money covers types that need a subtype to be told apart. An autoincrement parameter has the
    // same type byte 6 as the plain integer of Format, and only byte 135 marks the difference.
    EXPECT_EQ(entries[1][129], 7);
    EXPECT_EQ(entries[1][130], 21) << "money";
    EXPECT_EQ(entries[1][132], 3);
    EXPECT_EQ(entries[1][133], 22) << "memo";
    EXPECT_EQ(entries[1][134], 6);
    EXPECT_EQ(entries[1][135], 29) << "autoincrement";

    // Start-up loads them into the engine, found without regard to case.
    Engine.SetActive(true);
    // The function was declared as "Format" and is looked up in capitals.
    const TCustomFunctionEntry* format = Engine.Engine().FindFunction("FORMAT");
    // The test stops here on a failed lookup, since the next lines read through the pointer.
    ASSERT_NE(format, nullptr);
    EXPECT_EQ(format->ParamCount, 2);
    EXPECT_EQ(format->Params[1].DataType, TYPE_DATE);
}

TEST_F(CustomFunctions, NamesAreCutOnWholeCharactersAndDuplicatesAnswerAsTheFirst) {
    TVdbFunctions& functions = *Engine.Functions();
    // The name is 127 letters and one two-byte character, 129 bytes in all, while an entry has
    // room for 128 before the result type at byte 129. Filling the last byte would keep half of
    // the character, so the name is cut to 127.
    Declare(functions, std::string(127, 'f') + "\xC3\xA9", ftInteger, {});
    Declare(functions, "Twice", ftFloat, {});
    // The same name in other letters. Setting its result type changes the first declaration from
    // float to integer, and reading the type of the second gives that same value.
    TVdbFunction& again = Declare(functions, "TWICE", ftInteger, {});
    EXPECT_EQ(again.ResultType(), ftInteger) << "the result type went to the first declaration";
    EXPECT_EQ(functions.Items(1)->ResultType(), ftInteger);
    std::vector<TFunctionTableEntry> entries;
    functions.FillEngineTable(entries, 1023);
    EXPECT_EQ(entries[0][0], 127) << "a two-byte character is not split";
    // Entry 2 is the duplicate. Its result type byte also follows the first declaration.
    EXPECT_EQ(entries[2][129], TYPE_INTEGER);
}

TEST_F(CustomFunctions, DeclarationsAreFrozenWhileTheEngineRuns) {
    TVdbFunction& function = Declare(*Engine.Functions(), "F", ftInteger, {ftString});
    Engine.SetActive(true);
    // Setting the value it already has is no change, so it is accepted even while the engine runs.
    EXPECT_NO_THROW(function.SetResultType(ftInteger));
    EXPECT_EQ(ErrorOf([&] { function.SetResultType(ftFloat); }), SEngineActive);
    EXPECT_EQ(ErrorOf([&] { function.Params()->Items(0)->SetDataType(ftInteger); }), SEngineActive);
    // Adding an empty declaration is not what is refused here. The error comes when a running
    // engine's new item is to be filled from another one.
    EXPECT_EQ(ErrorOf([&] { Engine.Functions()->Add()->Assign(&function); }), SEngineActive);
    // This collection belongs to no engine, so it can be filled freely while the engine is
    // running.
    TVdbFunctions copy(nullptr);
    Declare(copy, "G", ftString, {});
    EXPECT_EQ(ErrorOf([&] { Engine.SetFunctions(&copy); }), SEngineActive);
    Engine.SetActive(false);
    // With the engine stopped, the assignment replaces the whole list. F disappears and G takes
    // its place, and the next start builds the engine's table from the new list.
    Engine.SetFunctions(&copy);
    ASSERT_EQ(Engine.Functions()->Count(), 1);
    EXPECT_EQ(Engine.Functions()->Items(0)->Name(), "G");
    Engine.SetActive(true);
    EXPECT_NE(Engine.Engine().FindFunction("G"), nullptr);
    EXPECT_EQ(Engine.Engine().FindFunction("F"), nullptr) << "the table holds the current declarations only";
}

TEST(CustomFunctionTable, DeclarationsTheTableCannotHoldStopStartUp) {
    // A case with code 0 is checked by its message. A case with another code is checked by that
    // code, and its message stays empty because it isn't compared.
    const struct {
        const char* Name;
        std::function<void(TVdbFunctions&)> Declare;
        std::string Error;
        TErrorCode Code;
    } cases[] = {
        {"no result type", [](TVdbFunctions& f) { Declare(f, "F", ftUnknown, {}); },
         "No function result type for function 'F'", 0},
        {"a parameter without a type", [](TVdbFunctions& f) { Declare(f, "G", ftInteger, {ftString, ftVariant}); },
         "Function parameter data type missing for function 'G'", 0},
        {"65 parameters",
         [](TVdbFunctions& f) {
             // One parameter more than the 64 accepted at the end of this test.
             TVdbFunction& function = Declare(f, "Large", ftInteger, {});
             for (int i = 0; i < 65; ++i) function.Params()->Add()->SetDataType(ftInteger);
         },
         "", VDB_INTERNALLIMIT},
        {"1024 declarations",
         [](TVdbFunctions& f) {
             // One declaration more than the 1023 accepted at the end of this test.
             for (int i = 0; i < 1024; ++i) Declare(f, "F" + std::to_string(i), ftInteger, {});
         },
         "", VDB_INTERNALLIMIT},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // Each case gets a layer and an engine of its own, so declarations of an earlier case
        // can't cause the failure of a later one.
        TComponentLayerScope layer;
        TVdbEngine& engine = *vdbtb::GetEngineComponent();
        c.Declare(*engine.Functions());
        if (c.Code != 0)
            EXPECT_EQ(ErrorCodeOf([&] { engine.SetActive(true); }), c.Code);
        else
            EXPECT_EQ(ErrorOf([&] { engine.SetActive(true); }), c.Error);
        // A failed start leaves nothing half done: the engine stays inactive and its function
        // table is empty.
        EXPECT_FALSE(engine.Active());
        EXPECT_EQ(engine.Engine().CustomFunctionCount(), 0u);
    }
    // The limits themselves are accepted.
    TComponentLayerScope layer;
    TVdbEngine& engine = *vdbtb::GetEngineComponent();
    // Reaches both limits at once. "Large" has 64 parameters, and F1 to F1022 bring the
    // declarations to 1023.
    TVdbFunction& function = Declare(*engine.Functions(), "Large", ftInteger, {});
    for (int i = 0; i < 64; ++i) function.Params()->Add()->SetDataType(ftInteger);
    for (int i = 1; i < 1023; ++i) Declare(*engine.Functions(), "F" + std::to_string(i), ftInteger, {});
    engine.SetActive(true);
    EXPECT_EQ(engine.Engine().CustomFunctionCount(), 1023u);
}

// --- Results ------------------------------------------------------------------------------------------

std::string ResultText(const Variant& value, uint8_t type) {
    // Turns a converted result back into text for comparison. An empty optional is the NULL result
    // and has to be handled before any bytes are read.
    const auto result = vdbtb::CustomFunctionResult(value, type);
    if (!result) return "NULL";
    // String and BLOB results end with a zero byte that counts in their size. The text is shown
    // without it, followed by the full size, so the number 7 converted to a string reads "7/2".
    switch (type) {
        case TYPE_STRING:
        case TYPE_BLOB: return std::string(reinterpret_cast<const char*>(result->data()), result->size() - 1) + "/" +
                               std::to_string(result->size());
        case TYPE_INTEGER: {
            int32_t v;
            // The result is a plain run of bytes, so the number is copied out instead of being
            // read through a cast pointer, which would need the right alignment.
            std::memcpy(&v, result->data(), 4);
            return std::to_string(v);
        }
        case TYPE_SMALLINT:
        // A boolean is stored like a small integer, in two bytes, and true reads as 1.
        case TYPE_BOOLEAN: {
            int16_t v;
            std::memcpy(&v, result->data(), 2);
            return std::to_string(v);
        }
        case TYPE_FLOAT: {
            double v;
            std::memcpy(&v, result->data(), 8);
            return std::to_string(v);
        }
        default: return "?";
    }
}

TEST(CustomFunctionResults, VariantsBecomeTheDeclaredType) {
    // A value that can't be converted gives NULL and raises nothing, as "douze" does for an
    // integer. A currency holds ten-thousandths, so 25000 becomes 2.5. A string of 512 bytes is
    // kept and has size 513 with its end byte, while one of 513 becomes NULL.
    const struct {
        Variant Value;
        uint8_t Type;
        std::string Expected;
    } cases[] = {
        {Variant(), TYPE_INTEGER, "NULL"},
        {Variant::Null(), TYPE_STRING, "NULL"},
        {Variant("12"), TYPE_INTEGER, "12"},
        {Variant("douze"), TYPE_INTEGER, "NULL"},
        {Variant(int32_t{7}), TYPE_STRING, "7/2"},
        {Variant(int16_t{-3}), TYPE_SMALLINT, "-3"},
        {Variant(int64_t{40}), TYPE_INTEGER, "40"},
        {Variant(true), TYPE_BOOLEAN, "1"},
        {Variant(2.5), TYPE_FLOAT, std::to_string(2.5)},
        {Variant(TCurrency{25000}), TYPE_FLOAT, std::to_string(2.5)},
        {Variant("abc"), TYPE_BLOB, "abc/4"},
        {Variant(int32_t{1}), TYPE_BLOB, "NULL"},
        {Variant(std::string(512, 'x')), TYPE_STRING, std::string(512, 'x') + "/513"},
        {Variant(std::string(513, 'x')), TYPE_STRING, "NULL"},
        {Variant(std::vector<uint8_t>{1, 2}), TYPE_INTEGER, "NULL"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ResultText(c.Value, c.Type), c.Expected) << VarTypeName(c.Value.VarType()) << " as " << int(c.Type);
}

// --- Calls from expressions -------------------------------------------------------------------------

// The current row of a table Customers: Name CHAR(40), Code fixed CHAR(6), Age INTEGER.
class TCustomersRow {
public:
    // Values can be changed between evaluations of one compiled tree. An empty text stands for
    // NULL when the row is read.
    std::string Name, Code;
    int32_t Age = 0;

    // Parses the text and then has the verifier bind the column names through Resolve. The tree
    // must pass both steps before Evaluate can use it, since Read finds a column by the number
    // that Resolve gave it.
    TExpTree Compile(const std::string& text) {
        TDataEngine& engine = GetDataEngine();
        TExpressionParser parser(engine);
        parser.ErrorCode = VDB_INVALIDFILTER;
        parser.TableName = "Customers";
        parser.Context = "filter expression";
        parser.SetText(text, 1, 1);
        // Loads the first token, from which the parser starts.
        parser.NextToken();
        TExpTree tree = parser.ParseExpression(pfPredicates);
        TExpressionVerifier verifier(engine);
        verifier.ErrorCode = VDB_INVALIDFILTER;
        verifier.TableName = "Customers";
        verifier.Context = "filter expression";
        verifier.SetColumnResolver(this, &TCustomersRow::Resolve);
        verifier.Verify(*tree, false, true);
        return tree;
    }
    // The evaluator fetches column values through Read, with this row as the context. Results stay
    // in the tokens of the tree, where Text reads them.
    void Evaluate(TExpToken& tree) { vdblb::EvaluateExpression(GetDataEngine(), tree, nullptr, this, &Read, 0); }

    static std::string Text(const TExpToken& token) {
        // The NULL flag is asked first, because the value bytes say nothing about it.
        if (token.IsNull) return "NULL";
        if (token.DataType == TYPE_STRING) return reinterpret_cast<const char*>(token.Value.get());
        if (token.DataType == TYPE_INTEGER) {
            int32_t v;
            std::memcpy(&v, token.Value.get(), 4);
            return std::to_string(v);
        }
        if (token.DataType == TYPE_BOOLEAN) {
            int16_t v;
            std::memcpy(&v, token.Value.get(), 2);
            return v != 0 ? "TRUE" : "FALSE";
        }
        return "?";
    }

private:
    static bool Resolve(void*, TExpToken& column) {
        // Sizes of texts include the terminating zero, so 40 characters give 41 and 6 give 7. Code
        // differs from Name by its fixed subtype, which decides how blanks are passed to a
        // function.
        const struct {
            const char* Name;
            uint8_t Type, SubType;
            int32_t Size;
        } columns[] = {{"Name", TYPE_STRING, 0, 41}, {"Code", TYPE_STRING, SUBTYPE_FIXED, 7}, {"Age", TYPE_INTEGER, 0, 4}};
        for (int i = 0; i < 3; ++i) {
            if (column.Name != columns[i].Name) continue;
            // Numbers start at 1: Name is 1, Code 2 and Age 3. Read depends on exactly this order.
            column.FieldNumber = static_cast<int16_t>(i + 1);
            column.DataType = columns[i].Type;
            column.SubType = columns[i].SubType;
            column.SetDataSize(columns[i].Size);
            column.TableName = "Customers";
            return true;
        }
        // An unknown column name is reported back to the verifier as not resolved.
        return false;
    }
    static bool Read(void* context, const uint8_t*, TExpToken& column) {
        auto& row = *static_cast<TCustomersRow*>(context);
        // The whole buffer is cleared, so bytes of a longer text from an earlier evaluation can't
        // remain behind a shorter one.
        std::memset(column.Value.get(), 0, static_cast<std::size_t>(column.ValueCapacity));
        if (column.FieldNumber == 3) {
            std::memcpy(column.Value.get(), &row.Age, 4);
            column.IsNull = false;
            return true;
        }
        const std::string& text = column.FieldNumber == 1 ? row.Name : row.Code;
        // Just an empty text is NULL at this point. A text of blanks is passed on as it is, and
        // becoming NULL for a function call happens later.
        column.IsNull = text.empty();
        // The size counts the terminating zero as well, so "Dupont" gives 7.
        column.SetDataSize(static_cast<int32_t>(text.size() + 1));
        std::memcpy(column.Value.get(), text.c_str(), text.size() + 1);
        return true;
    }
};

class CustomFunctionCalls : public ComponentTest {
protected:
    // Both functions are declared before the engine starts, because its table is built at start-up
    // and declarations are frozen after that.
    CustomFunctionCalls() {
        Declare(*Engine.Functions(), "MyFunc", ftString, {ftString, ftInteger});
        Declare(*Engine.Functions(), "Lettres", ftInteger, {ftString});
        // The handler writes each call down as one line of text, with the name, type and value of
        // every parameter. The tests can then compare a complete call with a single string.
        Engine.SetOnCustomFunction([this](TObject* sender, const std::string& name, TVdbParams* params, Variant& result) {
            EXPECT_EQ(sender, &Engine);
            EXPECT_TRUE(result.IsEmpty()) << "the result starts cleared";
            std::string call = name + "(";
            for (int i = 0; i < params->Count(); ++i) {
                const TVdbParam& p = *params->Items(i);
                call += (i > 0 ? ", " : "") + p.Name() + "=" + FieldTypeName(p.DataType()) + ":" +
                        (p.IsNull() ? std::string("NULL") : "'" + p.AsString() + "'");
            }
            // The call is recorded before the exception, so a call that fails still leaves its
            // trace.
            Calls.push_back(call + ")");
            if (Raise) throw Exception("le calcul a échoué");
            // The answer keeps the type the test gave it. Converting it to the declared result
            // type happens after the handler returns.
            result = Answer;
        });
        Engine.SetActive(true);
    }
    TCustomersRow Row;
    std::vector<std::string> Calls;
    Variant Answer;
    bool Raise = false;
};

TEST_F(CustomFunctionCalls, ArgumentsArriveAsParametersNamedAfterTheirColumns) {
    Row.Name = "Dupont";
    Answer = Variant("fait");
    // The function was declared as MyFunc. The handler receives the name in capitals, also when
    // the expression is written in mixed case, as the next test shows.
    TExpTree tree = Row.Compile("MYFUNC(Name, 5)");
    Row.Evaluate(*tree);
    EXPECT_EQ(TCustomersRow::Text(*tree), "fait");
    ASSERT_EQ(Calls.size(), 1u);
    // A column argument is named after its table, column and position, so Name in first place
    // becomes Customers_Name_1. A constant has no column and is called Param_2 after its position.
    EXPECT_EQ(Calls[0], "MYFUNC(Customers_Name_1=String:'Dupont', Param_2=Integer:'5')");
}

TEST_F(CustomFunctionCalls, BlanksAreNullExceptInFixedTexts) {
    // Three blanks in the ordinary text Name arrive as NULL. The fixed text Code arrives as
    // FixedChar and keeps its four trailing blanks.
    Row.Name = "   ";
    Row.Code = "ab    ";
    Answer = Variant(int32_t{1});
    TExpTree name = Row.Compile("Lettres(Name)");
    TExpTree code = Row.Compile("Lettres(Code)");
    Row.Evaluate(*name);
    Row.Evaluate(*code);
    EXPECT_EQ(Calls, (std::vector<std::string>{"LETTRES(Customers_Name_1=String:NULL)",
                                              "LETTRES(Customers_Code_1=FixedChar:'ab    ')"}));
}

TEST_F(CustomFunctionCalls, ResultsAreConvertedAndFailuresGiveNull) {
    Row.Name = "Dupont";
    Row.Age = 3;
    // This one tree is evaluated with a text, with nothing and at the end without a handler, so
    // each evaluation has to replace the value and the NULL flag of the one before.
    TExpTree tree = Row.Compile("Lettres(Name)");
    Answer = Variant("12");
    Row.Evaluate(*tree);
    EXPECT_EQ(TCustomersRow::Text(*tree), "12") << "a text for an integer result is converted";
    Answer = Variant();
    Row.Evaluate(*tree);
    EXPECT_EQ(TCustomersRow::Text(*tree), "NULL") << "left unassigned";
    TExpTree text = Row.Compile("MyFunc(Name, Age)");
    // At 600 bytes the text is over the 512 that a string result can hold, so NULL is given
    // instead of a shortened text.
    Answer = Variant(std::string(600, 'z'));
    Row.Evaluate(*text);
    EXPECT_EQ(TCustomersRow::Text(*text), "NULL") << "too long for a value";

    // A handler that raises gives NULL for the row, and the rest goes on.
    Raise = true;
    // The failed call makes the first comparison NULL. Age is 3, so the second is true, and NULL
    // OR TRUE is TRUE.
    TExpTree condition = Row.Compile("Lettres(Name) = 6 OR Age = 3");
    Row.Evaluate(*condition);
    EXPECT_EQ(TCustomersRow::Text(*condition), "TRUE");
    // The root is the OR, its left side the comparison, and the left side of that the function
    // call, which must itself be NULL.
    EXPECT_TRUE(condition->Left->Left->IsNull);

    // Without a handler there is no value either.
    Raise = false;
    // The function is still declared and the tree still compiled. Just the handler is missing, and
    // that gives NULL and no error.
    Engine.SetOnCustomFunction(nullptr);
    Row.Evaluate(*tree);
    EXPECT_EQ(TCustomersRow::Text(*tree), "NULL");
}

}  // namespace
}  // namespace vesora
