// The evaluator's walk: short-circuits, columns without an access routine,
// LIKE with an escape, repeated evaluation, the routines the table layer
// lends it, calls of custom functions, and the deepest tree the parser makes.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "engine/core/data_engine.h"
#include "engine/expression/custom_function_call.h"
#include "engine/expression/expression_codes.h"
#include "engine/expression/expression_tree.h"
#include "engine/expression/table_services.h"
#include "evaluation_rig.h"

namespace vesora::testing {
namespace {

// The code of the evaluation error the action raises, which has no position.
int EvaluationErrorOf(auto action) {
    // Failure runs the action and hands back what it raised. Line and column 0 set an evaluation
    // error apart from a parse error, which points into the text.
    const TParseFailure failure = Failure(action);
    EXPECT_EQ(failure.Line, 0);
    EXPECT_EQ(failure.Column, 0);
    return failure.Code;
}

TEST(Evaluator, AndAndOrSkipWhatTheLeftOperandDecides) {
    TRig rig;
    TExpTree tree = rig.Compile("i <> 0 AND 1 / i > 1");
    // AND has the comparison "1 / i > 1" on its right, and the quotient is that comparison's left
    // operand. Watching its stored value shows whether the right side was evaluated.
    TExpToken& quotient = *tree->Right->Left;
    rig.Set<int32_t>("i", 1);
    rig.Set<double>("f", 0);
    // With i = 1 the left side holds, so the right side is evaluated: the quotient becomes 1, and
    // 1 > 1 is false.
    EXPECT_FALSE(rig.Holds(*tree));
    EXPECT_EQ(ValueOf<double>(quotient), 1.0);
    rig.Set<int32_t>("i", 0);
    // With i = 0 the left side already decides the result, so the division by zero is never
    // reached and the quotient keeps its 1.
    EXPECT_FALSE(rig.Holds(*tree));
    EXPECT_EQ(ValueOf<double>(quotient), 1.0) << "the right operand keeps the previous row's value";

    // A column read counts: OR stops after a true left operand.
    tree = rig.Compile("i = 0 OR s2 = 'x'");
    // The count has to restart before each measured evaluation, since the earlier ones read
    // columns too.
    rig.Reads = 0;
    EXPECT_TRUE(rig.Holds(*tree));
    EXPECT_EQ(rig.Reads, 1);
    // IF and CASE evaluate only the branch they take.
    tree = rig.Compile("IF(i = 0, 1, 1 / i)", false);
    rig.Reads = 0;
    // The single read is that of the condition; the branch 1 / i would add a second one and divide
    // by zero.
    rig.Evaluate(*tree);
    EXPECT_EQ(TRig::Format(*tree), "1");
    EXPECT_EQ(rig.Reads, 1);
}

// A run of OR (AND) is judged term by term in its order and stops at the
// first true (false) term; a NULL term counts as false, so NOT of it holds.
// The oracle is each term judged alone. Row: i = 2, s = 'b', s2 and bo NULL.
TEST(Evaluator, ARunOfOrAndAndStopsAtTheDecidingTerm) {
    struct TCase {
        const char* Operator;
        std::vector<const char*> Terms;
        int Reads;  // column reads until the run is decided
    };
    // In the first row i = 1 and i = 3 fail and s = 'b' holds, so three columns are read and s2 is
    // not. "s2 = NULL" holds for a NULL column and so decides its OR after one read, while the
    // NULL bo ends an AND just as a false term does.
    const std::vector<TCase> cases = {
        {"OR", {"i = 1", "i = 3", "s = 'b'", "s2 = 'x'"}, 3},
        {"OR", {"i = 2", "s = 'x'", "bo"}, 1},
        {"OR", {"i = 1", "s2 = 'x'", "bo", "i = 5"}, 4},
        {"OR", {"bo", "s2 = 'x'", "NOT bo"}, 3},
        {"OR", {"s2 = NULL", "i = 1"}, 1},
        {"OR", {"s2 <> NULL", "bo", "i > 2", "s < 'b'", "s > 'b'", "i <> 2", "i = 1"}, 7},
        {"AND", {"i = 2", "s = 'b'", "s2 = NULL", "NOT bo"}, 4},
        {"AND", {"i = 2", "bo", "s = 'b'"}, 2},
        {"AND", {"s2 = 'x'", "i = 2"}, 1},
        {"AND", {"i = 2", "s = 'b'", "i < 1", "i = 2", "s = 'b'"}, 3},
    };
    TRig rig;
    rig.Set<int32_t>("i", 2);
    rig.SetText("s", "b");
    for (const TCase& c : cases) {
        std::string text;
        // The starting value is the neutral one: true for AND, false for OR.
        bool expected = std::string(c.Operator) == "AND";
        for (const char* term : c.Terms) {
            text += (text.empty() ? "" : std::string(" ") + c.Operator + " ") + term;
            // The call to Holds stands in front of the C++ operator so that each term is judged by
            // itself, even after the expected result is settled.
            if (std::string(c.Operator) == "AND")
                expected = rig.Holds(term) && expected;
            else
                expected = rig.Holds(term) || expected;
        }
        TExpTree tree = rig.Compile(text);
        // Judging the terms alone has read columns as well, so the count starts over for the run.
        rig.Reads = 0;
        EXPECT_EQ(rig.Holds(*tree), expected) << text;
        EXPECT_EQ(rig.Reads, c.Reads) << text;
        // The same run nested to the right, and judged again on the same tree.
        std::string right;
        // Builds from the last term backwards, so a, b and c become "a OR (b OR (c))". The
        // condition tests k before lowering it, which lets the unsigned index reach 0 without
        // wrapping round in the body.
        for (std::size_t k = c.Terms.size(); k-- > 0;)
            right = right.empty() ? c.Terms[k] : std::string(c.Terms[k]) + " " + c.Operator + " (" + right + ")";
        TExpTree nested = rig.Compile(right);
        rig.Reads = 0;
        EXPECT_EQ(rig.Holds(*nested), expected) << right;
        EXPECT_EQ(rig.Reads, c.Reads) << right;
        EXPECT_EQ(rig.Holds(*tree), expected) << text;
    }

    // Runs inside runs, each judged as one, and every link of a run keeps the
    // value of the terms up to it.
    const struct {
        const char* Text;
        bool Holds;
        int Reads;
    } mixed[] = {
        {"i = 1 OR s = 'b' AND bo OR s2 = NULL AND i = 2", true, 5},
        {"(i = 1 OR i = 2) AND (s = 'a' OR s = 'c' OR bo) OR NOT (s2 = 'x' AND i = 2)", true, 6},
        {"NOT (i = 1 OR i = 3) AND (i = 2 AND s = 'b') AND (bo OR i = 9)", false, 6},
    };
    // The second text traced: i = 1 and i = 2 take two reads and give true; the three terms on s
    // and bo take three and give false, ending that AND; s2 = 'x' takes the sixth and fails, so
    // NOT makes the whole text true and its i = 2 is not read.
    for (const auto& m : mixed) {
        TExpTree tree = rig.Compile(m.Text);
        rig.Reads = 0;
        EXPECT_EQ(rig.Holds(*tree), m.Holds) << m.Text;
        EXPECT_EQ(rig.Reads, m.Reads) << m.Text;
    }
    // Three terms hang to the left, so chain->Left covers the first two. Here i = 2 already makes
    // it true; in the order tried next it is false, and the last term makes the root true.
    TExpTree chain = rig.Compile("i = 1 OR i = 2 OR i = 3");
    rig.Evaluate(*chain);
    EXPECT_EQ(TRig::Format(*chain->Left), "TRUE") << "the link holding the true term";
    chain = rig.Compile("i = 1 OR i = 3 OR i = 2");
    rig.Evaluate(*chain);
    EXPECT_EQ(TRig::Format(*chain->Left), "FALSE") << "the link before the true term";
    EXPECT_EQ(TRig::Format(*chain), "TRUE");
}

TEST(Evaluator, AColumnNeedsAnAccessRoutine) {
    TRig rig;
    // Compiling succeeds because the rig resolves the column; reading its value is what needs the
    // routine. The evaluator is called directly here since the rig's own Evaluate would supply
    // one.
    TExpTree tree = rig.Compile("i = 1 OR i = 2");
    EXPECT_EQ(EvaluationErrorOf([&] { vdblb::EvaluateExpression(GetDataEngine(), *tree, nullptr, nullptr, nullptr, 0); }), VDB_SQLPARSE);
    EXPECT_EQ(Failure([&] { vdblb::EvaluateExpression(GetDataEngine(), *tree, nullptr, nullptr, nullptr, 0); }).Message,
              "Internal error: Column \"i\" specified illegally");
}

TEST(Evaluator, LikeWithAnEscape) {
    TRig rig;
    struct TCase {
        const char* Value;
        const char* Condition;
        bool Holds;
    };
    // The first pattern reads as 50, a literal percent sign, a blank and then anything, so "50%
    // off" matches. In 'ééé%' with é as the escape, the first é makes the second literal and the
    // third does so for the percent sign, so just "é%" matches. In UTF-8, à and é share their
    // first byte, which an escape compared by bytes would confuse.
    const TCase cases[] = {
        {"50% off", "s LIKE '50\\% %' ESCAPE '\\'", true},
        {"50 off", "s LIKE '50\\%%' ESCAPE '\\'", false},
        {"a_b", "s LIKE 'a!_b' ESCAPE '!'", true},
        {"axb", "s LIKE 'a!_b' ESCAPE '!'", false},
        {"axb", "s LIKE 'a_b'", true},
        {"Émile", "s LIKE '_mile'", true},
        {"Émile", "s NOT LIKE 'É%'", false},
        // Several "%" in a row match as one.
        {"a", "s LIKE 'a%%'", true},
        {"_b", "s LIKE '%b%%'", true},
        {"a", "s LIKE '%%a%%%'", true},
        // The escape is one whole character, not its first byte.
        {"50%", "s LIKE '50§%' ESCAPE '§'", true},
        {"500", "s LIKE '50§%' ESCAPE '§'", false},
        {"à la", "s LIKE 'à%' ESCAPE 'é'", true},
        {"é%", "s LIKE 'ééé%' ESCAPE 'é'", true},
        {"éx", "s LIKE 'ééé%' ESCAPE 'é'", false},
    };
    for (const TCase& c : cases) {
        rig.SetText("s", c.Value);
        EXPECT_EQ(rig.Holds(c.Condition), c.Holds) << c.Value << " " << c.Condition;
    }
}

// UPPER(x) LIKE p is matched without storing the upper case; it must hold
// where matching the stored upper case (UPPER(x) || '') holds, NULL included.
TEST(Evaluator, LikeOfAnUpperCaseHoldsAsOfItsStoredValue) {
    // The locale decides what the upper case is. Turkish turns i into a dotted İ, so "istanbul"
    // has to match 'İST%' and not 'IST%'; in the French row "élise" has to match the unaccented
    // 'ELI%'.
    TRig rig;
    struct TCase {
        uint32_t Locale;
        const char* Value;  // nullptr: NULL
        const char* Condition;
        bool Holds;
    };
    constexpr uint32_t French = 0x040C, Turkish = 0x041F;
    const TCase cases[] = {
        {French, "dupont", "UPPER(s) LIKE '%DUP%' ESCAPE '\\'", true},
        {French, "dupont", "UPPER(s) NOT LIKE '%DUP%'", false},
        {French, "Martin", "UPPER(s) LIKE '%DUP%'", false},
        {French, nullptr, "UPPER(s) LIKE '%DUP%'", false},
        {French, nullptr, "UPPER(s) NOT LIKE '%DUP%'", true},
        {French, "élise", "UPPER(s) LIKE 'ELI%'", true},
        {Turkish, "istanbul", "UPPER(s) LIKE 'IST%'", false},
        {Turkish, "istanbul", "UPPER(s) LIKE 'İST%'", true},
        {0, "dupont", "UPPER(UPPER(s)) LIKE '_UP%'", true},
        {0, "dupont", "LOWER(UPPER(s)) LIKE '%dup%'", true},
    };
    for (const TCase& c : cases) {
        if (c.Value != nullptr)
            rig.SetText("s", c.Value);
        else
            rig.SetNull("s");
        // Runs each condition twice: as written, and with UPPER(s) wrapped in a concatenation with
        // an empty text, which forces the upper case to be stored. Both must give the answer in
        // the table.
        for (const std::string& condition :
             {std::string(c.Condition), std::regex_replace(c.Condition, std::regex("UPPER\\(s\\)"), "(UPPER(s) || '')")}) {
            TExpTree tree = rig.Compile(condition);
            rig.Evaluate(*tree, c.Locale);
            // Evaluated here rather than through Holds because the locale has to be passed along.
            // A NULL result counts as not holding.
            EXPECT_EQ(!tree->IsNull && ValueOf<int16_t>(*tree) != 0, c.Holds) << c.Locale << " " << condition;
        }
    }
    // A number read as text.
    rig.Set<int32_t>("i", -125);
    for (const char* condition : {"UPPER(CAST(i AS CHAR(15))) LIKE '%12%'", "UPPER(CAST(i AS CHAR(15))) LIKE '-1_5'"})
        EXPECT_TRUE(rig.Holds(condition)) << condition;
    // The text is "-125". A dot in the pattern is an ordinary character, not a wildcard, so '2.5'
    // finds no match where 2 is followed directly by 5.
    EXPECT_FALSE(rig.Holds("UPPER(CAST(i AS CHAR(15))) LIKE '%2.5%'"));
}

TEST(Evaluator, RepeatedEvaluationLeavesConstantsAlone) {
    TRig rig;
    rig.Set<int32_t>("i", 3);
    TExpTree tree = rig.Compile("i * 2 + 1 > 6 AND 'x' = 'x'");
    // The copy is taken before the first evaluation, so a constant overwritten or converted in
    // place by the two evaluations would show up as a difference.
    TExpTree before(vdblb::CopyExpressionTree(tree.get()));
    EXPECT_TRUE(rig.Holds(*tree));
    EXPECT_TRUE(rig.Holds(*tree));
    EXPECT_TRUE(vdblb::SameExpressionTree(tree.get(), before.get()));
    // The constants must still be intact for a new row: i = 3 gave 7 > 6, while i = 2 gives 5 and
    // fails.
    rig.Set<int32_t>("i", 2);
    EXPECT_FALSE(rig.Holds(*tree));
}

// --- What the table layer lends -------------------------------------------------------------

class TableServices : public ::testing::Test {
protected:
    // The installed routines are shared by all evaluations, not held by the rig, so each test of
    // this fixture keeps the ones it found and puts them back, even when an assertion ends it
    // early.
    void SetUp() override { Saved = vdblb::ExpressionTableServices(); }
    void TearDown() override { vdblb::SetExpressionTableServices(Saved); }
    TExpressionTableServices Saved;
    // Static so that the routines installed below, lambdas that capture nothing, can reach it. It
    // therefore outlives a single test and has to be cleared before its contents are compared.
    static inline std::vector<std::string> Calls;
};

TEST_F(TableServices, FullTextAndIdentityGoThroughTheInstalledRoutines) {
    TRig rig;
    rig.SetText("s", "le chat noir");
    // Serves just as an address: a Query that is not null marks the column as bound to a table,
    // and none of the lent routines here looks at what it points to.
    int cursor = 0;
    TExpTree search = rig.Compile("TEXTSEARCH('chat' IN s)");
    TExpTree occurs = rig.Compile("TEXTOCCURS('chat' IN s)", false);
    TExpTree identity = rig.Compile("LASTAUTOINC('Orders')", false);

    // Columns bound to no table, no table for LASTAUTOINC: false, 0, 0.
    EXPECT_FALSE(rig.Holds(*search));
    rig.Evaluate(*occurs);
    EXPECT_EQ(TRig::Format(*occurs), "0");
    rig.Evaluate(*identity);
    EXPECT_EQ(TRig::Format(*identity), "0");

    // Bound, but nothing installed: an error rather than an answer.
    search->Left->Arguments[1]->Query = &cursor;
    EXPECT_EQ(EvaluationErrorOf([&] { rig.Evaluate(*search); }), VDB_SQLPARSE);

    // A fresh set in which the routines not assigned stay empty; installing it replaces the
    // earlier set as a whole.
    TExpressionTableServices services;
    services.TextSearch = [](const TExpToken& column, std::string_view value, std::string_view words) {
        Calls.push_back(column.Name + "|" + std::string(value) + "|" + std::string(words));
        return value.find(words) != std::string_view::npos;
    };
    services.TextOccurs = [](const TExpToken&, std::string_view, std::string_view) { return int32_t{7}; };
    // Reads the number straight through SourceTable, which works because the test points it at an
    // int32_t. This shows that the evaluator hands the routine the call token itself.
    services.LastAutoIncValue = [](const TExpToken& call) { return *static_cast<int32_t*>(call.SourceTable); };
    vdblb::SetExpressionTableServices(services);
    Calls.clear();
    EXPECT_TRUE(rig.Holds(*search));
    // The routine receives the column token, its current text and the search words, each separate;
    // the log joins them with bars.
    EXPECT_EQ(Calls, std::vector<std::string>{"s|le chat noir|chat"});
    occurs->Arguments[1]->Query = &cursor;
    rig.Evaluate(*occurs);
    EXPECT_EQ(TRig::Format(*occurs), "7");
    int32_t last = 42;
    identity->SourceTable = &last;
    rig.Evaluate(*identity);
    EXPECT_EQ(TRig::Format(*identity), "42");
}

TEST_F(TableServices, SubQueriesNeedTheSqlLayer) {
    // Put together by hand so that neither the parser nor the verifier is involved: a predicate
    // with an empty token as the value sought and a column token as the second argument. The type
    // and the size of 2 are what verification would otherwise have to fill in.
    auto tree = std::make_unique<TExpToken>();
    tree->Kind = ekPredicate;
    tree->Code = opNotInSubQuery;
    tree->DataType = TYPE_BOOLEAN;
    tree->SetDataSize(2);
    tree->SetArgument(0, std::make_unique<TExpToken>());
    tree->SetArgument(1, std::make_unique<TExpToken>());
    tree->Arguments[1]->Kind = ekColumn;
    TRig rig;
    EXPECT_EQ(EvaluationErrorOf([&] { rig.Evaluate(*tree); }), VDB_SQLPARSE);
    TExpressionTableServices services;
    // Answers that the value is contained, whatever it is asked, so NOT IN has to come out false.
    services.SubQueryContains = [](TExpToken&, const TEvaluationContext&) { return true; };
    vdblb::SetExpressionTableServices(services);
    rig.Evaluate(*tree);
    EXPECT_EQ(ValueOf<int16_t>(*tree), 0) << "NOT IN inverts the membership";
}

// --- Custom functions ------------------------------------------------------------------------

struct TCallRecord {
    std::string Name;
    std::vector<std::string> Arguments;  // name=type/size:NULL-byte:value
};

class CustomFunctionCalls : public ::testing::Test {
protected:
    // Works on an engine of its own, so the functions declared here do not reach other tests. The
    // order matters: the list handler has to be installed before LoadFunctions asks it for the
    // declarations, and both come after the engine was replaced, since GetDataEngine returns the
    // current one.
    void SetUp() override {
        Previous = ReplaceDataEngine(std::make_unique<TDataEngine>());
        GetDataEngine().SetFunctionListHandler(nullptr, [](void*, std::vector<TCustomFunctionEntry>& entries,
                                                           std::size_t) {
            TCustomFunctionEntry join;
            join.Name = "Join";
            join.ResultType = TYPE_STRING;
            // Says how many of the entries in Params count; each of those gives a type and a
            // subtype.
            join.ParamCount = 2;
            join.Params[0] = {TYPE_STRING, 0};
            join.Params[1] = {TYPE_INTEGER, 0};
            entries.push_back(join);
            TCustomFunctionEntry text;
            text.Name = "TextOf";
            text.ResultType = TYPE_INTEGER;
            text.ParamCount = 1;
            text.Params[0] = {TYPE_STRING, 0};
            entries.push_back(text);
        });
        GetDataEngine().LoadFunctions();
        GetDataEngine().SetCustomFunctionHandler(this, &CustomFunctionCalls::Handle);
        Calls.clear();
    }
    // Hands the earlier engine back, and the fixture's engine goes with its hook, which holds a
    // pointer to this fixture.
    void TearDown() override { ReplaceDataEngine(std::move(Previous)); }

    // Plays the application's hook: decodes each argument from the packed record with the help of
    // its descriptor, logs the call, and then raises, stays silent or returns a value, as the test
    // has set.
    static void Handle(void* context, const std::string& name, uint8_t count, const uint8_t* record,
                       std::size_t recordSize, const uint8_t* const* descriptors, int32_t maxDescriptors,
                       uint8_t resultType, std::optional<std::vector<uint8_t>>& result) {
        auto& self = *static_cast<CustomFunctionCalls*>(context);
        EXPECT_EQ(maxDescriptors, MaxArgumentDescriptors);
        // The list of descriptors is closed by a null pointer right after the last argument.
        EXPECT_EQ(descriptors[count], nullptr);
        TCallRecord call{name, {}};
        for (uint8_t i = 0; i < count; ++i) {
            const uint8_t* d = descriptors[i];
            uint16_t number, size, offset;
            // The fields are copied out because they may lie at addresses not aligned for a 16-bit
            // read.
            std::memcpy(&number, d + ArgumentNumberOffset, 2);
            std::memcpy(&size, d + ArgumentDataSizeOffset, 2);
            std::memcpy(&offset, d + ArgumentNullOffset, 2);
            EXPECT_EQ(number, i + 1);
            // Each argument takes one flag byte at its offset, followed by size bytes of data,
            // hence the 1 in the sum.
            EXPECT_LE(offset + 1u + size, recordSize) << "the argument lies inside the record";
            // The name is stored with its length in the first byte and the characters after it,
            // without relying on a closing zero.
            const std::string argName(reinterpret_cast<const char*>(d + ArgumentNameOffset + 1), d[ArgumentNameOffset]);
            const uint8_t type = d[ArgumentTypeOffset];
            std::string value;
            if (type == TYPE_STRING) {
                value = reinterpret_cast<const char*>(record + offset + 1);
            } else if (type == TYPE_INTEGER) {
                int32_t v;
                std::memcpy(&v, record + offset + 1, 4);
                value = std::to_string(v);
            } else if (type == TYPE_BLOB) {
                // A memo's text is not in the record: behind the flag byte stand a 4-byte length
                // and then a pointer to the characters.
                int32_t length;
                const char* text;
                std::memcpy(&length, record + offset + 1, 4);
                std::memcpy(&text, record + offset + 5, sizeof text);
                value = std::to_string(length) + "@" + std::string(text, static_cast<std::size_t>(length));
            }
            // Gives name=type:subtype/size:flag:value. In "Param_2=6:0/4:1:5" the type is 6, the
            // subtype 0, the size 4 and the value 5; the flag is 1 for a value and 0 for NULL.
            call.Arguments.push_back(argName + "=" + std::to_string(type) + ":" + std::to_string(d[ArgumentSubTypeOffset]) +
                                     "/" + std::to_string(size) + ":" + std::to_string(record[offset]) + ":" + value);
        }
        // Logged before the handler can raise or return without a value, so failed calls count too
        // and raise the number in later results.
        self.Calls.push_back(call);
        if (self.Raise) throw Exception("handler failed");
        if (self.NoValue) return;
        if (resultType == TYPE_STRING) {
            const std::string text = "r" + std::to_string(self.Calls.size());
            result = std::vector<uint8_t>(text.begin(), text.end());
            // A text result has to include its closing zero byte.
            result->push_back(0);
        } else {
            // Returning the number of calls so far makes each result different, so a value left
            // from an earlier evaluation would be noticed.
            int32_t v = static_cast<int32_t>(self.Calls.size());
            result = std::vector<uint8_t>(4);
            std::memcpy(result->data(), &v, 4);
        }
    }

    std::unique_ptr<TDataEngine> Previous;
    std::vector<TCallRecord> Calls;
    // Tested before NoValue, so it wins when both are set.
    bool Raise = false;
    bool NoValue = false;
};

TEST_F(CustomFunctionCalls, ArgumentsArePackedAsARecord) {
    TRig rig;
    // Six letters and two blanks. The size expected below, 9, still counts all eight characters
    // and the zero byte, although the value arrives without the blanks.
    rig.SetText("s", "Dupont  ");
    TExpTree tree = rig.Compile("Join(s, 5)", false);
    // The rig leaves the table name empty, so it is set by hand to see it in the argument's name.
    // A column is named by table, column and position; the constant 5 has neither table nor column
    // and becomes "Param_2".
    tree->Arguments[0]->TableName = "Customers";
    rig.Evaluate(*tree);
    EXPECT_EQ(TRig::Format(*tree), "r1");
    ASSERT_EQ(Calls.size(), 1u);
    // The function was declared as "Join" and called as such, but the hook receives the name in
    // upper case.
    EXPECT_EQ(Calls[0].Name, "JOIN");
    // Trailing blanks go; the size is the text's with its zero byte.
    EXPECT_EQ(Calls[0].Arguments, (std::vector<std::string>{"Customers_s_1=1:0/9:1:Dupont", "Param_2=6:0/4:1:5"}));

    // The table's own name comes from the table layer when it gives one.
    TExpressionTableServices saved = vdblb::ExpressionTableServices(), services;
    services.ColumnTableName = [](const TExpToken&) { return std::string("Clients"); };
    vdblb::SetExpressionTableServices(services);
    rig.Evaluate(*tree);
    // Put back at once, before the next expectation, as this fixture does not restore the table
    // services when it is torn down.
    vdblb::SetExpressionTableServices(saved);
    EXPECT_EQ(Calls[1].Arguments[0], "Clients_s_1=1:0/9:1:Dupont");
}

TEST_F(CustomFunctionCalls, BlanksFixedTextsAndLongTexts) {
    TRig rig;
    TExpTree tree = rig.Compile("TextOf(s)", false);
    TExpTree fixed = rig.Compile("TextOf(fx)", false);
    TExpTree null = rig.Compile("TextOf(NULL)", false);
    rig.SetText("s", "   ");
    rig.SetText("fx", "ab   ");
    // The four evaluations fill Calls in this order: blanks, fixed-length text, NULL constant,
    // long text. The checks below rely on the indexes 0 to 3.
    rig.Evaluate(*tree);
    rig.Evaluate(*fixed);
    rig.Evaluate(*null);
    const std::string longText(600, 'x');
    rig.SetText("s", longText);
    rig.Evaluate(*tree);
    ASSERT_EQ(Calls.size(), 4u);
    // The size of 4 is three blanks and the zero byte; the flag of 0 is what makes the argument
    // NULL.
    EXPECT_EQ(Calls[0].Arguments[0], "_s_1=1:0/4:0:") << "blanks only: NULL";
    EXPECT_EQ(Calls[1].Arguments[0], "_fx_1=1:31/6:1:ab   ") << "a fixed-length text keeps its blanks";
    EXPECT_EQ(Calls[2].Arguments[0], "Param_1=0:0/0:0:");
    EXPECT_EQ(Calls[3].Arguments[0], "_s_1=3:22/" + std::to_string(StorageBlobSize) + ":1:600@" + longText)
        << "a text over 512 characters goes as a memo";
}

TEST_F(CustomFunctionCalls, AFailingOrSilentHandlerGivesNull) {
    TRig rig;
    // The second term holds on its own, so the condition can be true whatever the call gives. The
    // call itself is the left operand of the comparison, tree->Left->Left, and shows whether it
    // became NULL.
    TExpTree tree = rig.Compile("TextOf(s) = 1 OR i = 3");
    rig.SetText("s", "a");
    rig.Set<int32_t>("i", 3);
    Raise = true;
    EXPECT_TRUE(rig.Holds(*tree)) << "the evaluation goes on";
    EXPECT_TRUE(tree->Left->Left->IsNull);
    Raise = false;
    NoValue = true;
    rig.Evaluate(*tree);
    EXPECT_TRUE(tree->Left->Left->IsNull);
    // This third call returns 3, so "TextOf(s) = 1" fails, but the call has a value again: the
    // earlier NULL does not stick to the token.
    NoValue = false;
    rig.Evaluate(*tree);
    EXPECT_FALSE(tree->Left->Left->IsNull);

    // Without a hook there is no value either.
    GetDataEngine().SetCustomFunctionHandler(nullptr, nullptr);
    rig.Evaluate(*tree);
    EXPECT_TRUE(tree->Left->Left->IsNull);

    // A function no longer declared is an error, not a guess.
    GetDataEngine().FreeFunctions();
    // The compiled tree is still there, yet evaluating it looks for the declaration and raises
    // when it is gone.
    EXPECT_EQ(Failure([&] { rig.Evaluate(*tree); }).Message, "Custom function TextOf is not declared");
}

// --- Depth -------------------------------------------------------------------------------------

// A statement or cursor of another engine than the process's: its parser,
// verifier and evaluator see that engine's functions and hook, not the
// process engine's.
TEST(Evaluator, ExpressionsWorkForTheEngineTheyAreGiven) {
    // Gets its own declaration and hook and is never made the process's engine, so a lookup
    // through GetDataEngine anywhere on the way would miss the function.
    TDataEngine own;
    own.SetFunctionListHandler(nullptr, [](void*, std::vector<TCustomFunctionEntry>& entries, std::size_t) {
        TCustomFunctionEntry twice;
        twice.Name = "Twice";
        twice.ResultType = TYPE_INTEGER;
        twice.ParamCount = 1;
        twice.Params[0] = {TYPE_INTEGER, 0};
        entries.push_back(twice);
    });
    own.LoadFunctions();
    own.SetCustomFunctionHandler(nullptr, [](void*, const std::string&, uint8_t, const uint8_t* record, std::size_t,
                                             const uint8_t* const*, int32_t, uint8_t,
                                             std::optional<std::vector<uint8_t>>& result) {
        int32_t v;
        // The record begins with the flag byte of the only argument, so its integer starts at
        // offset 1.
        std::memcpy(&v, record + 1, 4);
        v *= 2;
        result = std::vector<uint8_t>(4);
        std::memcpy(result->data(), &v, 4);
    });
    // The premise of the test: if the process's engine knew the function too, the result could not
    // tell which engine was used.
    ASSERT_EQ(GetDataEngine().FindFunction("Twice"), nullptr);

    TExpressionParser processParser(GetDataEngine());
    Prepare(processParser, "Twice(21)");
    // The same text read by a parser on the other engine: an unknown name is taken for a column,
    // where the second parser below finds a custom function.
    EXPECT_EQ(processParser.ParseExpression(FilterFlags)->Kind, ekColumn)
        << "the process engine knows no such function";

    TExpressionParser parser(own);
    Prepare(parser, "Twice(21)");
    TExpTree tree = parser.ParseExpression(FilterFlags);
    EXPECT_EQ(tree->Code, fnCustom);
    TExpressionVerifier verifier(own);
    verifier.ErrorCode = VDB_INVALIDFILTER;
    verifier.Verify(*tree, false, true);
    // No column routine is needed, because the one argument is a constant. The hook doubles 21,
    // which gives the 42 expected next.
    vdblb::EvaluateExpression(own, *tree, nullptr, nullptr, nullptr, 0);
    EXPECT_EQ(ValueOf<int32_t>(*tree), 42);
}

TEST(Evaluator, TheDeepestParsedTreeVerifiesPreparesAndEvaluates) {
    // Four tree levels for each level of nesting, conversions included.
    std::string text;
    // One less than the parser's limit on nesting, to come as deep as it allows without being
    // refused. With two levels the text would be "NOT CASE i WHEN NOT CASE i WHEN i THEN TRUE END
    // THEN TRUE END".
    const int levels = MaxExpressionNesting - 1;
    for (int i = 0; i < levels; ++i) text += "NOT CASE i WHEN ";
    text += "i";
    for (int i = 0; i < levels; ++i) text += " THEN TRUE END";
    TRig rig;
    rig.Set<int32_t>("i", 1);
    TExpTree tree = rig.Compile(text);
    rig.Evaluate(*tree);
    // The result is noted rather than fixed in advance: what matters is that verifying, preparing
    // and evaluating get through the depth, and that the prepared tree agrees with the original on
    // the same row.
    const bool holds = ValueOf<int16_t>(*tree) != 0;
    TExpTree prepared = rig.Prepare(*tree);
    rig.Evaluate(*prepared);
    EXPECT_EQ(ValueOf<int16_t>(*prepared) != 0, holds);
}

}  // namespace
}  // namespace vesora::testing
