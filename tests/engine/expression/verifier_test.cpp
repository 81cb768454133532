// The verifier: which operand pairs and function arguments it accepts, the
// type, subtype, size and scale it gives each result, its messages, and the
// conversions it makes in place (date literals, bare conditions).
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>

#include "engine/expression/expression_codes.h"
#include "engine/expression/expression_tree.h"
#include "evaluation_rig.h"
#include "tests/support/own_stack.h"

namespace vesora::testing {
namespace {

// Checks the expression verifier by compiling short texts against the columns of a test rig and
// comparing what comes out. A helper turns a verified root into type, size and scale, or an engine
// error into its message, so accepted and refused texts share the same tables. Later tests look
// into the tree, since verifying rewrites it in place: literals become dates, bare conditions
// become comparisons, and calls can gain nodes. The last ones build deep trees by hand and run the
// verify, prepare and evaluate walks against the depth limit and a small stack; preparing and
// evaluating build on a verified tree.
std::string TypeName(uint8_t type) {
    switch (type) {
        case 0: return "none";
        case TYPE_STRING: return "String";
        case TYPE_DATE: return "Date";
        case TYPE_BLOB: return "BLOB";
        case TYPE_BOOLEAN: return "Boolean";
        case TYPE_SMALLINT: return "SmallInt";
        case TYPE_INTEGER: return "Integer";
        case TYPE_FLOAT: return "Float";
        case TYPE_BCD: return "BCD";
        case TYPE_BYTES: return "Bytes";
        case TYPE_TIME: return "Time";
        case TYPE_TIMESTAMP: return "Timestamp";
        case TYPE_WORD: return "Word";
        case TYPE_LARGEINT: return "LargeInt";
        default: return std::to_string(type);
    }
}

// "Type[:subtype]/size/scale" of the verified root, or the message of the
// error without its " in filter expression".
std::string Verified(const std::string& text, bool convertConditions = false) {
    // A rig for each text keeps the cases apart: nothing that one expression binds or converts
    // reaches the next row.
    TRig rig;
    try {
        TExpTree tree = rig.Compile(text, convertConditions);
        std::string result = TypeName(tree->DataType);
        // Subtype 0 is left out, so a plain text column prints as String/41/0 and a fixed one as
        // String:31/11/0.
        if (tree->SubType != 0) result += ":" + std::to_string(tree->SubType);
        return result + "/" + std::to_string(tree->DataSize) + "/" + std::to_string(tree->Scale);
    } catch (const EVdbEngineError& error) {
        // The code is checked for each refused text, so a different engine error shows up even if
        // its message should match the row.
        EXPECT_EQ(error.ErrorCode, VDB_INVALIDFILTER);
        const std::string suffix = " in filter expression";
        const std::string& message = error.ErrorMessage;
        EXPECT_TRUE(message.ends_with(suffix)) << message;
        // Cuts off the suffix just checked, which keeps the rows short. Tests that go through
        // Failure instead see the message with its suffix.
        return message.substr(0, message.size() - suffix.size());
    }
}

struct TVerifyCase {
    const char* Text;
    std::string Expected;
};

constexpr const char* StringRuleList = "NULL, FixedChar, GUID, String, Memo, or BLOB";
constexpr const char* NumericList = "NULL, SmallInt, Word, AutoInc, Integer, LargeInt, Currency, Float, or BCD";

// Builds a mismatch message in the shape Verified returns, without the suffix. The list has to
// name the types in the verifier's own order and wording, NULL first, because the comparison is on
// the whole text.
std::string Found(const std::string& list, const std::string& text) {
    return "Expected " + list + " expression but instead found " + text;
}

TEST(Verifier, OperandRulesAndResultTypes) {
    // Text sizes hold one byte beyond the characters, counted once in a joined text: 'ab' + 'cde'
    // is 3 + 4 - 1 = 6, and s || fx is 41 + 11 - 1 = 51. Small integers add up to Integer, a
    // LargeInt operand makes the result LargeInt, and division gives Float even for 3 / 2. Two BCD
    // operands take the larger scale, so bcd1 + bcd2 has 2, but a Float operand turns the result
    // into Float.
    const TVerifyCase cases[] = {
        // Equality and ordering, by the left operand's type.
        {"s = s2", "Boolean/2/0"},
        {"s = fx", "Boolean/2/0"},
        {"s = m", "Boolean/2/0"},
        {"m = s", "Boolean/2/0"},
        {"m < s", "Boolean/2/0"},
        {"s = NULL", "Boolean/2/0"},
        {"s = ws", "Expected NULL, FixedChar, GUID, or String expression but instead found ws"},
        {"s > 10", "Expected NULL, FixedChar, GUID, String, Memo, or BLOB expression but instead found 10"},
        {"b = NULL", "Boolean/2/0"},
        {"b = s", "Expected NULL expression but instead found s"},
        {"d = ts", "Boolean/2/0"},
        {"ts >= d", "Boolean/2/0"},
        {"d = t", "Expected NULL, Date, or Timestamp expression but instead found t"},
        {"t < t", "Boolean/2/0"},
        {"t = d", "Expected NULL, Time expression but instead found d"},
        {"bo = i", "Boolean/2/0"},
        {"bo = f", "Expected NULL, Boolean, SmallInt, Word, AutoInc, Integer, or LargeInt expression but instead found f"},
        {"bo > bo",
         "Expected NULL, FixedChar, GUID, String, Bytes, VarBytes, SmallInt, Word, AutoInc, Integer, LargeInt, "
         "Currency, Float, BCD, Date, Time, Timestamp, Memo, or BLOB expression but instead found bo"},
        {"i = bo", "Boolean/2/0"},
        {"i = f", "Boolean/2/0"},
        {"w <> bcd2", "Boolean/2/0"},
        {"i < bo", "Expected NULL, SmallInt, Word, AutoInc, Integer, LargeInt, Currency, Float, or BCD expression but instead found bo"},
        {"i = s",
         "Expected NULL, Boolean, SmallInt, Word, AutoInc, Integer, LargeInt, Currency, Float, or BCD expression but "
         "instead found s"},
        {"f <= li", "Boolean/2/0"},
        {"by = by2", "Boolean/2/0"},
        {"by < by2", "Boolean/2/0"},
        {"by = s", "Expected NULL, Bytes, or VarBytes expression but instead found s"},
        {"by > i", "Expected NULL, Bytes, or VarBytes expression but instead found i"},
        {"NULL = NULL", "Boolean/2/0"},
        // Arithmetic.
        {"si + si2", "Integer/4/0"},
        {"si * w", "Integer/4/0"},
        {"i + li", "LargeInt/8/0"},
        {"li - si", "LargeInt/8/0"},
        {"i / i2", "Float/8/0"},
        {"3 / 2", "Float/8/0"},
        {"3 MOD 2", "Integer/4/0"},
        {"li MOD i", "LargeInt/8/0"},
        {"f MOD i", "Expected NULL, SmallInt, Word, AutoInc, Integer, or LargeInt expression but instead found f"},
        {"i MOD f", "Expected NULL, SmallInt, Word, AutoInc, Integer, or LargeInt expression but instead found f"},
        {"bcd2 * i", "BCD/34/2"},
        {"i - bcd4", "BCD/34/4"},
        {"bcd1 + bcd2", "BCD/34/2"},
        {"bcd2 + f", "Float/8/0"},
        {"f * i", "Float/8/0"},
        {"mo + i", "Float:21/8/0"},
        {"d - d2", "Integer/4/0"},
        {"t - t", "Integer/4/0"},
        {"ts - d", "Float/8/0"},
        {"ts - t", "Float/8/0"},
        {"ts - ts2", "Float/8/0"},
        {"d + i", "Date/4/0"},
        {"i + d", "Date/4/0"},
        {"t + 1000", "Time/4/0"},
        {"ts - i", "Timestamp/8/0"},
        {"d - ts", "Expected NULL, SmallInt, Word, AutoInc, Integer, LargeInt, or Date expression but instead found ts"},
        {"d + f", "Expected NULL, SmallInt, Word, AutoInc, Integer, or LargeInt expression but instead found f"},
        {"'ab' + 'cde'", "String/6/0"},
        {"m + s", "BLOB:22/48/0"},
        {"s || fx", "String/51/0"},
        {"s - s2", Found("NULL, SmallInt, Word, AutoInc, Integer, LargeInt, Currency, Float, BCD, Date, Time, or Timestamp", "s")},
        {"bo + 1", Found("NULL, FixedChar, GUID, String, SmallInt, Word, AutoInc, Integer, LargeInt, Currency, Float, BCD, Date, Time, Timestamp, Memo, or BLOB", "bo")},
        {"NULL + 5", "none/0/0"},
        {"i * s", Found(NumericList, "s")},
        // Logic and the unary operators.
        {"bo AND i > 1", "Boolean/2/0"},
        {"bo AND i", "Expected NULL, Boolean expression but instead found i"},
        {"-s", Found(NumericList, "s")},
        {"-bcd2", "BCD/34/2"},
        {"+si", "SmallInt/2/0"},
        {"NOT i", "Expected NULL, Boolean expression but instead found i"},
        // Predicates.
        {"s LIKE 'a%'", "Boolean/2/0"},
        {"m NOT LIKE s ESCAPE '!'", "Boolean/2/0"},
        {"i LIKE 'a'", "Expected NULL, Memo expression but instead found i"},
        {"i IN (1, 2.5, 'x')",
         "Expected NULL, Boolean, SmallInt, Word, AutoInc, Integer, LargeInt, Currency, Float, or BCD expression but "
         "instead found 'x'"},
        {"d BETWEEN '2004-01-01' AND '2004-12-31'", "Boolean/2/0"},
        {"s IS NULL", "Boolean/2/0"},
        {"zz = 1", "Expected column name but instead found zz"},
    };
    // Conditions are not converted here, which is why bo AND i is refused for its Integer operand;
    // with conversion on, i becomes a comparison with TRUE and is accepted.
    for (const TVerifyCase& c : cases) EXPECT_EQ(Verified(c.Text), c.Expected) << c.Text;
}

TEST(Verifier, FunctionArgumentsAndResults) {
    const std::string lengthMessage = "Length argument must be greater than 0 and less than or equal to 512";
    // Sizes are worked out from the arguments where possible: UPPER(s) takes 40 * 3 + 1 = 121,
    // banana with its three a's doubled 6 + 3 + 1 = 10, and REPEAT('ab', 3) 2 * 3 + 1 = 7. Longer
    // results stop at 513, as five s's in UPPER do with 200 * 3 = 600, and so does REPEAT(s, i),
    // whose count is not known yet. A shorter replacement does not shrink the size: banana without
    // its an's stays at 7.
    const TVerifyCase cases[] = {
        {"COUNT(*)", "Integer/4/0"},
        {"SUM(i)", "LargeInt/8/0"},
        {"SUM(si)", "Integer/4/0"},
        {"RUNSUM(w)", "Integer/4/0"},
        {"SUM(bcd2)", "BCD/34/2"},
        {"SUM(NULL)", "Float/8/0"},
        {"SUM(s)", Found(NumericList, "s")},
        {"AVG(si)", "Integer/4/0"},
        {"AVG(d)", "Date/4/0"},
        {"MIN(ai)", "Integer/4/0"},
        {"MAX(s)", "String/41/0"},
        {"MAX(bo)", Found("NULL, FixedChar, GUID, String, SmallInt, Word, AutoInc, Integer, LargeInt, Currency, Float, BCD, Date, Time, or Timestamp", "bo")},
        {"STDDEV(i)", "Float/8/0"},
        {"UPPER(m)", "BLOB:22/8/0"},
        // Case mapping may lengthen a character's bytes up to threefold.
        {"LOWER(fx)", "String:31/31/0"},
        {"UPPER(s)", "String/121/0"},
        {"UPPER(s + s + s + s + s)", "String/513/0"},
        {"UPPER(i)", "Expected NULL, Memo expression but instead found i"},
        {"SUBSTRING(s FROM 2 FOR 3)", "String/41/0"},
        {"SUBSTRING(s FROM 'a')", Found("NULL, SmallInt, Word, AutoInc, Integer, or LargeInt", "'a'")},
        // REPLACE holds every occurrence replaced (a searched text that is
        // not a constant has at least one byte), up to the longest column.
        {"REPLACE('a' WITH 'b' IN fx)", "String:31/11/0"},
        {"REPLACE('a' WITH 'xy' IN 'banana')", "String/10/0"},
        {"REPLACE('an' WITH '' IN 'banana')", "String/7/0"},
        {"REPLACE('a' WITH 'xyz' IN fx)", "String:31/31/0"},
        {"REPLACE(s WITH 'xy' IN fx)", "String:31/21/0"},
        {"REPLACE('a' WITH s IN s)", "String/513/0"},
        {"REPLACE('a' WITH m IN fx)", "String:31/513/0"},
        {"POS('a' IN s)", "Integer/4/0"},
        {"OCCURS(s IN m)", "Integer/4/0"},
        {"TRIM(LEADING '*' FROM s)", "String/41/0"},
        {"ALLTRIM(m)", "BLOB:22/8/0"},
        {"LENGTH(s)", "Integer/4/0"},
        {"LEFT(s, 3)", "String/41/0"},
        {"RIGHT(s FOR f)", Found("NULL, SmallInt, Word, AutoInc, Integer, or LargeInt", "f")},
        {"REPEAT('ab', 3)", "String/7/0"},
        {"REPEAT('ab', 0)", "String/1/0"},
        {"REPEAT('ab', 300)", "String/513/0"},
        {"REPEAT(s, i)", "String/513/0"},
        {"REPEAT('ab', 2000000000)", "REPEAT count too large"},
        {"CONCAT('ab' WITH 'cde')", "String/6/0"},
        {"CONCAT(m, s)", "BLOB:22/48/0"},
        {"CAST(i AS VARCHAR(512))", "String/513/0"},
        {"CAST(i AS VARCHAR(0))", lengthMessage},
        {"CAST(i AS VARCHAR(513))", lengthMessage},
        {"CAST(NULL AS WIDECHAR(256))", "String:32/257/0"},
        {"CAST(NULL AS WIDECHAR(257))", lengthMessage},
        {"CAST(i AS CHAR(10))", "String:31/11/0"},
        {"CAST(s AS GUID)", "String:50/39/0"},
        {"CAST(s AS BYTES(8))", "Bytes/8/0"},
        {"CAST(i AS DECIMAL(10,2))", "BCD/34/2"},
        {"CAST(i AS DECIMAL)", "BCD/34/0"},
        {"CAST(i AS DECIMAL(10,5))", "Scale argument must be an integer less than or equal to 4 but greater than or equal to 0"},
        {"CAST('abc' AS DATE)", "Date/4/0"},
        {"CAST(1.5 AS DATE)", Found("NULL, FixedChar, String, Bytes, VarBytes, Date, or Timestamp", "1.5")},
        {"CAST(d AS INTEGER)",
         Found("NULL, FixedChar, String, Bytes, VarBytes, Boolean, SmallInt, Word, AutoInc, Integer, LargeInt, "
               "Currency, Float, or BCD", "d")},
        {"CAST(m AS MEMO)", "BLOB:22/8/0"},
        {"EXTRACT(HOUR FROM '10:30')", "Integer/4/0"},
        {"EXTRACT(YEAR FROM 'x')", "Expected NULL, Date, Time, or Timestamp expression but instead found 'x'"},
        {"EXTRACT(YEAR FROM s)", "Expected NULL, Date, Time, or Timestamp expression but instead found s"},
        {"EXTRACT(DAY FROM ts)", "Integer/4/0"},
        {"DAYSFROMMSECS(f)", "Integer/4/0"},
        {"IF(i > 1, 1, 2.5)", "Float/8/0"},
        {"IF(i, 'a', 'bc')", "String/3/0"},
        {"IF(s, 1, 2)", Found("NULL, Boolean, SmallInt, Word, AutoInc, Integer, or LargeInt", "s")},
        {"IF(i > 1, 'a', 5)", Found(StringRuleList, "5")},
        {"IFNULL(d, '2004-01-01', d2)", "Date/4/0"},
        {"COALESCE(NULL, NULL)", "At least one of the COALESCE expression arguments must be a non-NULL value"},
        {"COALESCE(NULL, i, 2.5)", "Float/8/0"},
        {"NULLIF(i, 4)", "Integer/4/0"},
        {"NULLIF(NULL, NULL)", "At least one of the NULLIF expression arguments must be a non-NULL value"},
        {"CASE WHEN i = 1 THEN 'x' END", "String/2/0"},
        {"CASE i WHEN 1 THEN 'x' WHEN 2 THEN 'yy' ELSE 'z' END", "String/3/0"},
        {"CASE WHEN s THEN 1 END", Found("NULL, Boolean, SmallInt, Word, AutoInc, Integer, or LargeInt", "s")},
        {"ABS(bcd2)", "BCD/34/2"},
        {"ABS(w)", "Word/2/0"},
        {"ROUND(f, 2)", "Float/8/0"},
        {"TRUNC(bcd4 TO 1)", "BCD/34/4"},
        {"ROUND(f, 1.5)", Found("NULL, SmallInt, Word, AutoInc, Integer, or LargeInt", "1.5")},
        {"MOD(si, w)", "Integer/4/0"},
        {"MOD(li, 3)", "LargeInt/8/0"},
        {"CEIL(f)", "LargeInt/8/0"},
        {"FLOOR(bcd2)", "LargeInt/8/0"},
        {"SIGN(f)", "Integer/4/0"},
        {"SQRT(i)", "Float/8/0"},
        {"SQRT(s)", Found(NumericList, "s")},
        {"POWER(2 TO 3)", "Float/8/0"},
        {"ATAN2(1, s)", Found(NumericList, "s")},
        {"PI", "Float/8/0"},
        {"RAND(10)", "Float/8/0"},
        {"RAND('a')", Found("NULL, SmallInt, Word, AutoInc, Integer, or LargeInt", "'a'")},
        {"TEXTSEARCH('a' IN s)", "Boolean/2/0"},
        {"TEXTOCCURS('a' IN s)", "Integer/4/0"},
        {"TEXTSEARCH('a' IN 'b')", "Expected column name but instead found 'b'"},
        {"LASTAUTOINC('Clients')", "Integer/4/0"},
        {"LASTAUTOINC(s)", "Expected constant value but instead found s"},
        {"CURRENT_DATE", "Date/4/0"},
        {"CURRENT_GUID", "String/39/0"},
    };
    // Functions that choose between values need a type that holds each of them: COALESCE(NULL, i,
    // 2.5) is Float, and the CASE with 'x', 'yy' and 'z' takes the longest text, 2 + 1 = 3.
    for (const TVerifyCase& c : cases) EXPECT_EQ(Verified(c.Text), c.Expected) << c.Text;
}

TEST(Verifier, TypeListsOfMessages) {
    using V = TExpressionVerifier;
    // Both sets are indexed by code. Subtype 0 has to be listed like the others: it stands for the
    // plain form of a type, and without it names such as String and Integer drop out.
    auto codes = [](std::initializer_list<uint8_t> list) {
        TTypeCodeSet set;
        for (const uint8_t code : list) set.set(code);
        return set;
    };
    // NULL leads the text even when both sets are empty. Two names are joined by a comma alone;
    // from three on, "or" stands before the last.
    EXPECT_EQ(V::TypeListText({}, {}), "NULL");
    EXPECT_EQ(V::TypeListText(codes({TYPE_BOOLEAN}), codes({0})), "NULL, Boolean");
    EXPECT_EQ(V::TypeListText(codes({TYPE_DATE, TYPE_TIME, TYPE_TIMESTAMP}), codes({0})), "NULL, Date, Time, or Timestamp");
    // Subtypes decide between the names of one type.
    EXPECT_EQ(V::TypeListText(codes({TYPE_STRING, TYPE_INTEGER, TYPE_FLOAT, TYPE_BLOB}), codes({26, 29})),
              "NULL, AutoInc, or Graphic");
    // Here Float answers twice, as Currency for 21 and as Float for 0. In the call before, 26 and
    // 29 fit just Integer and BLOB, so String and Float vanish although their types are in the
    // set.
    EXPECT_EQ(V::TypeListText(codes({TYPE_STRING, TYPE_INTEGER, TYPE_FLOAT, TYPE_BLOB}), codes({0, 21})),
              "NULL, String, Integer, Currency, Float, or BLOB");
}

TEST(Verifier, ErrorsCarryTheNodesPosition) {
    TRig rig;
    TParseFailure failure = Failure([&] { rig.Compile("i = 1 AND\n  s > 10"); });
    EXPECT_EQ(failure.Code, VDB_INVALIDFILTER);
    EXPECT_EQ(failure.Line, 2);
    EXPECT_EQ(failure.Column, 7);  // the literal 10
    // The all-NULL message stands at the last node of the first argument.
    failure = Failure([&] { rig.Compile("COALESCE(NULL,\n NULL) = 1"); });
    EXPECT_EQ(failure.Line, 1);
    EXPECT_EQ(failure.Column, 10);
}

TEST(Verifier, BareConditionsBecomeComparisonsWithTrue) {
    TRig rig;
    struct TCase {
        const char* Text;
        bool Convert;
        const char* Shape;
    };
    // Conversion goes down through AND, OR and NOT and wraps what it finds there. A function is
    // compared as a whole, so the bo inside IF stays bare. The operand need not be Boolean: i and
    // li are wrapped too, and a comparison with TRUE accepts the integers that AND would refuse.
    const TCase cases[] = {
        {"bo", true, "=(bo,TRUE)"},
        {"NOT bo", true, "NOT(=(bo,TRUE))"},
        {"bo", false, "bo"},
        {"i AND bo OR li", true, "OR(AND(=(i,TRUE),=(bo,TRUE)),=(li,TRUE))"},
        {"i > 1 AND TRUE", true, "AND(>(i,1),=(TRUE,TRUE))"},
        {"IF(bo, 1, 0)", true, "=(IF(bo,1,0),TRUE)"},
        {"TEXTSEARCH('x' IN s)", true, "=(TEXTSEARCH('x',s),TRUE)"},
        {"CAST(s AS BOOLEAN) OR bo", true, "OR(=(CAST(s),TRUE),=(bo,TRUE))"},
        {"i + 1", true, "+(i,1)"},  // only columns, constants and functions are turned
        {"s = 'x'", true, "=(s,'x')"},
    };
    for (const TCase& c : cases) {
        TExpTree tree = rig.Compile(c.Text, c.Convert);
        EXPECT_EQ(Shape(tree.get()), c.Shape) << c.Text;
    }
    // The copy that takes the column's place keeps its binding and its parent
    // link; verifying again changes nothing.
    TExpTree tree = rig.Compile("NOT bo");
    // The tree is NOT over = over bo, so two steps to the left reach the column.
    const TExpToken* column = tree->Left->Left.get();
    // The field number is one above the rig's index.
    EXPECT_EQ(column->FieldNumber, rig.Index("bo") + 1);
    EXPECT_EQ(column->Parent, tree->Left.get());
    EXPECT_EQ(tree->Left->Parent, tree.get());
    TExpressionVerifier verifier(GetDataEngine());
    rig.Setup(verifier);
    // The second pass meets comparisons where the bare column used to be, and it must not wrap
    // those again, or the tree would grow with each verification.
    verifier.Verify(*tree, true, true);
    EXPECT_EQ(Shape(tree.get()), "NOT(=(bo,TRUE))");
}

TEST(Verifier, DateLiteralsBecomeValues) {
    TRig rig;
    TExpTree tree = rig.Compile("d = '2003-10-01'");
    // This reference points into the current tree and dies when tree takes the next expression, so
    // its checks have to come first.
    const TExpToken& literal = *tree->Right;
    EXPECT_EQ(literal.DataType, TYPE_DATE);
    // The text constant has been replaced by a date value, so its size is that of the date and no
    // longer that of ten characters.
    EXPECT_EQ(literal.DataSize, 4);
    EXPECT_EQ(TRig::Format(literal), "2003-10-01");

    tree = rig.Compile("'10:30:15' < t");
    // The literal stands on the left here; the column decides its type from either side.
    EXPECT_EQ(TRig::Format(*tree->Left), "10:30:15");
    tree = rig.Compile("ts IN ('2004-01-01 12:00', ts2)");
    // Slot 0 holds ts, so slot 1 is the first item of the list. Items are converted one by one,
    // next to a column that needs no conversion.
    EXPECT_EQ(TRig::Format(*tree->Arguments[1]), "2004-01-01 12:00");

    // A literal that does not read as a date is refused when verified instead of being compared as
    // text. The message lists Time and Timestamp too, although d is a Date.
    const TParseFailure failure = Failure([&] { rig.Compile("d = '01/10/2003'"); });
    EXPECT_EQ(failure.Message,
              "Expected NULL, Date, Time, or Timestamp expression but instead found '01/10/2003' in filter expression");
    // An empty literal is no date either.
    EXPECT_EQ(Verified("d = ''"), "Expected NULL, Date, Time, or Timestamp expression but instead found ''");
}

TEST(Verifier, SideEffectsOfFunctions) {
    TRig rig;
    // NULLIF gets its work node once, however often it is verified.
    TExpTree tree = rig.Compile("NULLIF(i, 4)", false);
    // The assertion stops the test before slot 2 is read from a list too short for it. Two
    // arguments come from the text, the third from verification.
    ASSERT_EQ(tree->Arguments.size(), 3u);
    EXPECT_EQ(tree->Arguments[2]->DataType, TYPE_BOOLEAN);
    TExpressionVerifier verifier(GetDataEngine());
    rig.Setup(verifier);
    verifier.Verify(*tree, false, true);
    // A second pass must find the work node already there; adding one each time would give four
    // arguments here.
    EXPECT_EQ(tree->Arguments.size(), 3u);
    // The Boolean work node does not affect the result, which keeps the type of i.
    EXPECT_EQ(tree->DataType, TYPE_INTEGER);

    // EXTRACT reads its literal as a time and keeps it as one.
    tree = rig.Compile("EXTRACT(MINUTE FROM '10:30')", false);
    // Slot 0 is the value, although MINUTE comes before it in the text. The literal '10:30' has no
    // date part, so it ends up as a time and not as a timestamp.
    EXPECT_EQ(tree->Arguments[0]->DataType, TYPE_TIME);

    // LASTAUTOINC binds itself to a table through the SQL layer's binder.
    static std::string bound;
    // The lambda captures nothing and can reach bound because that is static, which also keeps the
    // address stored in SourceTable valid after the call.
    verifier.SetFunctionTableBinder([](void*, TExpToken& call, const std::string& table) {
        bound = table;
        call.SourceTable = &bound;
    });
    // Parse leaves the call unverified, so the binder set on this verifier gets to run below.
    // IDENT_CURRENT reaches it just as LASTAUTOINC does.
    tree = Parse("IDENT_CURRENT('Orders')", RigFlags);
    verifier.Verify(*tree, false, true);
    // The binder receives the table name without the quotes of the literal.
    EXPECT_EQ(bound, "Orders");
    EXPECT_EQ(tree->SourceTable, &bound);
}

TEST(Verifier, DeclaredTypeSizesOfColumnDefinitions) {
    // A column definition has no value to cast: slot 0 is empty.
    struct TCase {
        uint8_t Type, SubType;
        int Length;  // 0: none
        int Expected;
    };
    // Text needs one byte beyond its declared length, so 40 gives 41, while 16 bytes stay 16.
    // Without a length, text and VARBYTES fall back to 10; the remaining rows show types whose
    // size needs no length.
    const TCase cases[] = {
        {TYPE_STRING, 0, 40, 41},   {TYPE_STRING, 0, 0, 10},   {TYPE_STRING, SUBTYPE_GUID, 0, 39},
        {TYPE_BYTES, 0, 16, 16},    {TYPE_VARBYTES, 0, 0, 10}, {TYPE_DATE, 0, 0, 4},
        {TYPE_TIMESTAMP, 0, 0, 8},  {TYPE_WORD, 0, 0, 2},      {TYPE_BCD, 0, 0, 34},
    };
    TRig rig;
    TExpressionVerifier verifier(GetDataEngine());
    rig.Setup(verifier);
    for (const TCase& c : cases) {
        TExpToken node;
        node.DataType = c.Type;
        node.SubType = c.SubType;
        // The length belongs in slot 1. For Length 0 the argument list stays empty, so the
        // verifier must not count on slot 1 being there.
        if (c.Length != 0) node.SetArgument(1, Parse(std::to_string(c.Length)));
        verifier.SetDeclaredTypeSize(node);
        EXPECT_EQ(node.DataSize, c.Expected) << int(c.Type) << " " << c.Length;
        node.Arguments.clear();
    }
}

TEST(Verifier, RefusesTreesDeeperThanItsLimit) {
    // A chain of NOTs far deeper than any parsed text: built by hand.
    auto root = std::make_unique<TExpToken>();
    TExpToken* node = root.get();
    // Each pass turns the current leaf into a NOT and steps down to a new leaf, which leaves a
    // chain of ten more NOTs than the limit, with one node below to fill in.
    for (int i = 0; i < MaxExpressionDepth + 10; ++i) {
        node->Kind = ekUnaryOperator;
        node->Code = opNot;
        node->Text = "NOT";
        node->Left = std::make_unique<TExpToken>();
        node = node->Left.get();
    }
    // The innermost node is a proper Boolean operand for NOT, so depth is the one reason left to
    // refuse the tree.
    node->Kind = ekConstant;
    node->DataType = TYPE_BOOLEAN;
    node->SetDataSize(2);
    TRig rig;
    TExpressionVerifier verifier(GetDataEngine());
    rig.Setup(verifier);
    const TParseFailure failure = Failure([&] { verifier.Verify(*root, true, true); });
    EXPECT_EQ(failure.Message, "Expression nested too deeply in filter expression");
    // The evaluator refuses it as well, with its own error.
    EXPECT_EQ(Failure([&] { rig.Evaluate(*root); }).Code, VDB_SQLPARSE);
}

// IF(i = i, IF(i = i, ... i ..., 0), 0), levels deep: every walk recurses
// through its function calls.
TExpTree IfChain(int levels) {
    auto root = std::make_unique<TExpToken>();
    TExpToken* node = root.get();
    // A column gets its kind, name and text and is left for the verifier to bind. A constant has
    // not been through the parser, so its type, size and stored value are filled in here.
    auto leaf = [](TExpToken* token, bool column, int value) {
        token->Kind = column ? ekColumn : ekConstant;
        token->Name = "i";
        token->Text = column ? "i" : std::to_string(value);
        if (!column) {
            token->DataType = TYPE_INTEGER;
            token->SetDataSize(4);
            expression_values::Store<int32_t>(*token, value);
        }
    };
    // One call is built for two levels, so IfChain(20) nests 10 IFs; an odd number rounds up, 5
    // giving 3.
    for (int i = 0; i < levels; i += 2) {
        node->Kind = ekFunction;
        node->Code = fnIf;
        node->Text = "IF";
        // i = i holds whenever i is not NULL, so evaluation takes slot 1 at each call and ends at
        // the innermost i. A wrong turn would show as the 0 in slot 2.
        auto condition = std::make_unique<TExpToken>();
        condition->Kind = ekBinaryOperator;
        condition->Code = opEqual;
        condition->Text = "=";
        condition->Left = std::make_unique<TExpToken>();
        condition->Right = std::make_unique<TExpToken>();
        leaf(condition->Left.get(), true, 0);
        leaf(condition->Right.get(), true, 0);
        node->SetArgument(0, std::move(condition));
        node->SetArgument(1, std::make_unique<TExpToken>());
        node->SetArgument(2, std::make_unique<TExpToken>());
        leaf(node->GetArgument(2), false, 0);
        // The next call goes into slot 1, which makes the chain grow through arguments. After the
        // last pass node is an empty token, and it becomes the innermost i.
        node = node->GetArgument(1);
    }
    leaf(node, true, 0);
    return root;
}

TEST(Verifier, TreesWithinTheLimitWorkHoweverDeep) {
    // Just within the limit.
    TExpTree root = IfChain(MaxExpressionDepth - 10);
    TRig rig;
    TExpressionVerifier verifier(GetDataEngine());
    rig.Setup(verifier);
    // Conversion stays off: with it the root call would be wrapped in a comparison with TRUE, and
    // the result would no longer be the value of i.
    verifier.Verify(*root, false, true);
    // The column needs its value before evaluation; as NULL it would not make i = i true.
    rig.Set<int32_t>("i", 5);
    rig.Evaluate(*root);
    EXPECT_EQ(TRig::Format(*root), "5");
    // Preparing returns a tree of its own. Evaluating that one as well shows that preparation
    // keeps the value.
    TExpTree prepared = rig.Prepare(*root);
    rig.Evaluate(*prepared);
    EXPECT_EQ(TRig::Format(*prepared), "5");
}

// On a thread whose stack cannot hold the levels the limit allows, every walk
// of a tree within the limit ends in the nesting error instead of running out
// of stack; a shallow tree still verifies, prepares and evaluates there.
TEST(Verifier, ASmallStackEndsEveryWalkInTheNestingError) {
    const std::string nested = "Expression nested too deeply";
    TRig rig;
    rig.Set<int32_t>("i", 5);
    // This tree stays unverified, as verifying it on the small stack is the first walk to be
    // tested.
    TExpTree deep = IfChain(MaxExpressionDepth - 10);
    TExpTree verified = IfChain(MaxExpressionDepth - 10);
    TExpressionVerifier mainVerifier(GetDataEngine());
    rig.Setup(mainVerifier);
    // The second tree is verified here, on the test's own stack, because evaluating and preparing
    // start from a verified tree and on the small stack the verifier itself would give up.
    mainVerifier.Verify(*verified, false, true);
    // Ten nested calls, few enough for the small stack: they show that depth ends the other walks
    // and not the thread as such.
    TExpTree shallow = IfChain(20);

    // Outcomes are kept as text while the small stack is in use and compared once the work there
    // is done.
    struct TOutcome {
        std::string Verify, Evaluate, Prepare, Shallow;
    } outcome;
    // The error code goes into the text because verifier and evaluator share the wording: a
    // comparison of the message core alone would not tell which of them stopped.
    const auto messageOf = [](const std::function<void()>& action) {
        try {
            action();
            return std::string("no error");
        } catch (const EVdbEngineError& error) {
            return std::to_string(error.ErrorCode) + " " + error.ErrorMessage;
        }
    };
    // The deep trees are ten short of the limit, and the test before this one gets through such a
    // tree on its ordinary stack. With 320 KB the refusal therefore has to come from the stack
    // that is left, not from the count of levels.
    OnStackOf(320 * 1024, [&] {
        TExpressionVerifier verifier(GetDataEngine());
        rig.Setup(verifier);
        outcome.Verify = messageOf([&] { verifier.Verify(*deep, false, true); });
        // Evaluate and Prepare get the same tree, so a walk that breaks off must leave it fit for
        // the next one.
        outcome.Evaluate = messageOf([&] { rig.Evaluate(*verified); });
        outcome.Prepare = messageOf([&] { rig.Prepare(*verified); });
        outcome.Shallow = messageOf([&] {
            // The shallow tree goes through the full sequence on the small stack, verification
            // included, and has to come out at the value of i.
            verifier.Verify(*shallow, false, true);
            TExpTree prepared = rig.Prepare(*shallow);
            rig.Evaluate(*prepared);
            if (TRig::Format(*prepared) != "5") throw std::runtime_error("wrong value " + TRig::Format(*prepared));
        });
    });
    EXPECT_EQ(outcome.Verify, std::to_string(VDB_INVALIDFILTER) + " " + nested + " in filter expression");
    EXPECT_EQ(outcome.Evaluate, std::to_string(VDB_SQLPARSE) + " " + nested);
    EXPECT_EQ(outcome.Prepare, std::to_string(VDB_SQLPARSE) + " " + nested);
    EXPECT_EQ(outcome.Shallow, "no error");
}

TEST(Verifier, CaseFunctionPredicates) {
    // These trees come straight from the parser, so the predicates rest on what parsing fills in
    // and need no verified types.
    TExpTree upper = Parse("UPPER(s)");
    TExpTree upperOfText = Parse("UPPER('a' + s)");
    TExpTree search = Parse("TEXTSEARCH('a' IN s)");
    EXPECT_TRUE(vdblb::IsCaseFunction(upper.get()));
    EXPECT_TRUE(vdblb::IsUpperLowerOfColumn(upper.get()));
    EXPECT_TRUE(vdblb::IsCaseFunction(upperOfText.get()));
    // The argument is 'a' + s and not a bare column, so the stricter test fails although the call
    // is still a case function.
    EXPECT_FALSE(vdblb::IsUpperLowerOfColumn(upperOfText.get()));
    EXPECT_TRUE(vdblb::IsTextSearchCall(search.get()));
    EXPECT_FALSE(vdblb::IsTextSearchCall(upper.get()));
}

}  // namespace
}  // namespace vesora::testing
