// The statement object: its life in its directory, the parameter tokens and
// their binding from a parameter block, preparation and execution of kinds
// whose steps do not exist yet, the handlers, and the plan lines.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/data_file.h"
#include "engine/core/field_types.h"
#include "engine/expression/expression_values.h"
#include "param_builder.h"
#include "statement_rig.h"

namespace vesora::testing {
namespace {

// --- Registry -------------------------------------------------------------------------------------------

TEST(QueryStatement, StatementsGoWithTheirDirectory) {
    // Parse and NewStatement both hand back a reference to a heap object that is registered in
    // rig.Directory, so three calls give a registry of three, parsed text or not.
    TStatementRig rig;
    TQueryStatement& freed = rig.Parse("SELECT a FROM t WHERE a IN (SELECT b FROM u)");
    TQueryStatement& kept = rig.Parse("UPDATE t SET a = ?");
    TQueryStatement& empty = rig.NewStatement();
    EXPECT_EQ(rig.Directory->Statements().size(), 3u);
    // Freeing through the reference's address is how a statement ends early. Its destruction must
    // take it out of the directory's list, or the count would stay at 3 and closing the directory
    // would free it a second time.
    delete &freed;
    EXPECT_EQ(rig.Directory->Statements().size(), 2u);
    EXPECT_TRUE(TSafeObject::IsValid(&kept));
    // The directory frees those still registered (the sanitizer build checks
    // that nothing of their trees is left).
    rig.Session->CloseDataDirectory(rig.Directory);
    // Both references dangle after the close. Only their addresses go to IsValid, so the check has
    // to answer from the address alone, without reading the object.
    EXPECT_FALSE(TSafeObject::IsValid(&kept));
    EXPECT_FALSE(TSafeObject::IsValid(&empty));
}

// --- Preparation and execution ----------------------------------------------------------------------------

TEST(QueryStatement, AStatementOnlyParsedIsRefusedAtExecution) {
    TStatementRig rig;
    TQueryStatement& statement = rig.NewStatement();
    // The text stops before a table name, so the parser fails first. The same statement object is
    // then used again below, which shows that a failed preparation leaves it fit for another
    // parse.
    TStatementError error = ErrorOf([&] { statement.PrepareStmt("DELETE FROM", 1, 1); });
    EXPECT_EQ(error.Code, VDB_SQLPARSE) << "a parse error comes first";

    for (const char* sql : {"CREATE INDEX i ON t (a)", "DROP TABLE t", "EXPORT TABLE t TO x"}) {
        SCOPED_TRACE(sql);
        // ParseStmt builds the tree but does not prepare it. ExecuteStmt must notice the
        // difference itself, whatever the kind of statement, and so three unrelated kinds run
        // through the same check.
        statement.ParseStmt(sql, 1, 1);
        error = ErrorOf([&] { statement.ExecuteStmt({}, {}); });
        EXPECT_EQ(error.Code, VDB_SQLEXEC);
        EXPECT_EQ(error.Message, "The statement was not prepared");
        // The error names the database of the statement's directory, which the caller did not pass
        // in; the statement has to fill it in when it raises.
        EXPECT_EQ(error.DatabaseName, rig.Directory->GetDatabaseName());
    }
}

// --- Parameters -------------------------------------------------------------------------------------------

int32_t IntegerOf(const TExpToken& token) {
    // Load reads the token's value as the type given, so this helper is for tokens bound from an
    // integer only. It does not look at IsNull; tests check that flag on its own.
    return expression_values::Load<int32_t>(token);
}

// The qualified name matters: an unqualified TextOf would find this helper itself. The result is
// copied into a string of its own, so it stays the same when a later bind replaces the token's
// value.
std::string TextOf(const TExpToken& token) {
    return std::string(expression_values::TextOf(token));
}

TEST(QueryStatementParameters, MarkersAreListedInTextOrderIncludingSubQueries) {
    TStatementRig rig;
    // AND binds tighter than OR, so the root is the OR. Its left side is the AND, whose left side
    // is "a = ?", and its right side is "d = ?". The paths checked below follow from that shape.
    TQueryStatement& statement =
        rig.Parse("SELECT a FROM t WHERE a = ? AND b IN (SELECT c FROM u WHERE c BETWEEN ? AND ?) OR d = ?");
    const TDataQuery& query = statement.GetQuery();
    ASSERT_EQ(statement.ParamTokens().size(), 4u);
    // Left of OR is the AND, left of that is the comparison with a, and its right operand is the
    // first marker. The list holds the tree's own tokens, not copies, so binding through it
    // changes the tree.
    EXPECT_EQ(statement.ParamTokens()[0], query.WhereExpression->Left->Left->Right.get());
    // The sub-query's WHERE is nothing but the BETWEEN, so its root token is the BETWEEN itself.
    // Arguments 1 and 2 are the two bounds, the second and third markers of the whole text.
    const TExpToken& between = *query.SubQueries[0]->WhereExpression;
    EXPECT_EQ(statement.ParamTokens()[1], between.GetArgument(1));
    EXPECT_EQ(statement.ParamTokens()[2], between.GetArgument(2));
    EXPECT_EQ(statement.ParamTokens()[3], query.WhereExpression->Right->Right.get());
    // Although the list is kept by the statement, a marker still points to the query it was
    // written in, here the sub-query and not the outer SELECT.
    EXPECT_EQ(statement.ParamTokens()[1]->Query, query.SubQueries[0].get());
}

TEST(QueryStatementParameters, FewerAndMoreValuesThanMarkers) {
    TStatementRig rig;
    TQueryStatement& statement = rig.Parse("UPDATE t SET a = ?, b = ?, c = ? WHERE d = 1");
    // A reference to the statement's own list, so each of the three binds below shows through it
    // without fetching the list again.
    const auto& tokens = statement.ParamTokens();
    TParamBuilder all;
    // The third value is an integer marked NULL: a number is given, yet the token has to come out
    // as NULL.
    all.Integer(1).Text("two").Integer(3, true);
    statement.BindParameters(all.Block());
    EXPECT_EQ(IntegerOf(*tokens[0]), 1);
    EXPECT_FALSE(tokens[0]->IsNull);
    EXPECT_EQ(tokens[1]->DataType, TYPE_STRING);
    // Text is counted with its terminator: three characters and the zero byte make 4.
    EXPECT_EQ(tokens[1]->DataSize, 4);
    EXPECT_EQ(TextOf(*tokens[1]), "two");
    EXPECT_TRUE(tokens[2]->IsNull) << "a NULL byte of 0 is NULL";

    // Fewer values: the later markers keep what they had.
    TParamBuilder one;
    one.Integer(10);
    // One value for three markers changes only the first token, from 1 to 10. The text and the
    // NULL stay from the bind before, so a caller that sends fewer values runs with the old ones.
    statement.BindParameters(one.Block());
    EXPECT_EQ(IntegerOf(*tokens[0]), 10);
    EXPECT_EQ(TextOf(*tokens[1]), "two");
    EXPECT_TRUE(tokens[2]->IsNull);

    // More values than markers: only as many as there are markers are bound.
    TParamBuilder five;
    five.Integer(21).Integer(22).Integer(23).Integer(24).Integer(25);
    statement.BindParameters(five.Block());
    EXPECT_EQ(IntegerOf(*tokens[0]), 21);
    EXPECT_EQ(IntegerOf(*tokens[2]), 23);
    // This token was NULL since the first bind. Binding 23 has to clear the flag as well as store
    // the number.
    EXPECT_FALSE(tokens[2]->IsNull);
}

TEST(QueryStatementParameters, BlobsAndMemos) {
    TStatementRig rig;
    TQueryStatement& statement = rig.Parse("INSERT INTO t VALUES (?, ?, ?)");
    const auto& tokens = statement.ParamTokens();
    TParamBuilder block;
    // The length 4 is given because the bytes start with a zero; built from the literal alone, the
    // string would be empty. The last value is a memo without any bytes, the smallest case.
    block.Blob(SUBTYPE_MEMO, "0123456789").Blob(0, std::string("\0\1\2\3", 4)).Blob(SUBTYPE_MEMO, "");
    statement.BindParameters(block.Block());
    EXPECT_EQ(tokens[0]->DataType, TYPE_BLOB);
    EXPECT_EQ(tokens[0]->SubType, SUBTYPE_MEMO);
    EXPECT_EQ(tokens[0]->DataSize, 11) << "a memo of 10 bytes gets its length + 1";
    EXPECT_EQ(TextOf(*tokens[0]), "0123456789");
    EXPECT_EQ(tokens[1]->DataSize, 4);
    // Compared byte by byte, since a text comparison would stop at the leading zero. A plain BLOB
    // keeps its 4 bytes as they are, without the extra one a memo gets.
    EXPECT_EQ(std::memcmp(tokens[1]->Value.get(), "\0\1\2\3", 4), 0);
    EXPECT_EQ(tokens[1]->Scale, 0);
    // The rule for memos holds at zero too: 0 bytes + 1 = 1, so there is room for the terminator
    // and the text reads as empty.
    EXPECT_EQ(tokens[2]->DataSize, 1);
    EXPECT_EQ(TextOf(*tokens[2]), "");
}

// Values stay data: a value that looks like SQL is bound as it is and the
// statement stays what was parsed.
TEST(QueryStatementParameters, ValuesNeverBecomeStatementText) {
    TStatementRig rig;
    TQueryStatement& statement = rig.Parse("SELECT a FROM t WHERE a = ?");
    // The dump is taken before the bind and compared after it, so a change to the tree's structure
    // would show even if the token itself held the right text.
    const std::string before = DumpQuery(statement.GetQuery());
    TParamBuilder block;
    block.Text("x' OR 1 = 1; DROP TABLE t; --");
    statement.BindParameters(block.Block());
    EXPECT_EQ(TextOf(*statement.ParamTokens()[0]), "x' OR 1 = 1; DROP TABLE t; --");
    EXPECT_EQ(DumpQuery(statement.GetQuery()), before);
}

// A malformed block is refused whole: nothing is bound, not even the values
// before the bad one.
TEST(QueryStatementParameters, MalformedBlocksBindNothing) {
    // Each case names one fault, the edit that causes it and the exact message. Spoil gets both
    // the builder and the block: counts and spans are changed in the block, bytes in the builder's
    // buffers, which the block only views.
    struct TCase {
        const char* Fault;
        std::function<void(TParamBuilder&, TParamBlock&)> Spoil;
        const char* Message;
    };
    // Descriptors lie one after the other, FieldDescSize bytes each. The index here starts at 0
    // while the messages count from 1, so descriptor(b, 1) is the one reported as "Parameter 2".
    const auto descriptor = [](TParamBuilder& b, int index) {
        return reinterpret_cast<TFieldDesc*>(b.Descriptors.data() + index * FieldDescSize);
    };
    // The BLOB is the last value added, so its slot is the last 8 bytes of the record: the length
    // in the first four, the number of its BLOB entry in the next four.
    const auto blobSlot = [](TParamBuilder& b) { return b.Record.data() + b.Record.size() - 8; };
    const TCase cases[] = {
        {"negative count", [](TParamBuilder&, TParamBlock& p) { p.Count = -1; },
         "The parameter count is negative"},
        {"descriptors cut short",
         [](TParamBuilder& b, TParamBlock& p) {
             // The count still says three, but the span now ends 100 bytes after the first
             // descriptor. The check has to compare the count with the bytes there are.
             p.Descriptors = std::span(b.Descriptors).first(FieldDescSize + 100);
         },
         "The parameter descriptors are cut short"},
        {"value past the record",
         [&](TParamBuilder& b, TParamBlock&) {
             // Only two bytes are left from this offset to the end of the record, while "new"
             // needs four with its terminator.
             descriptor(b, 1)->Offset = static_cast<uint16_t>(b.Record.size() - 2);
         },
         "Parameter 2 is invalid: its value lies outside the parameter record"},
        {"size past the record", [&](TParamBuilder& b, TParamBlock&) { descriptor(b, 1)->DataSize = 60000; },
         "Parameter 2 is invalid: its value lies outside the parameter record"},
        {"text without its end", [&](TParamBuilder& b, TParamBlock&) { descriptor(b, 1)->DataSize = 2; },
         "Parameter 2 is invalid: its text does not end within its size"},
        {"integer of the wrong size", [&](TParamBuilder& b, TParamBlock&) { descriptor(b, 0)->DataSize = 2; },
         "Parameter 1 is invalid: its value has the wrong size for its type"},
        {"unknown type", [&](TParamBuilder& b, TParamBlock&) { descriptor(b, 0)->DataType = 13; },
         "Parameter 1 is invalid: its data type is unknown"},
        {"negative BLOB length",
         [&](TParamBuilder& b, TParamBlock&) {
             const int32_t length = -5;
             std::memcpy(blobSlot(b), &length, 4);
         },
         "Parameter 3 is invalid: its BLOB length is invalid"},
        {"BLOB longer than its bytes",
         [&](TParamBuilder& b, TParamBlock&) {
             // The memo has 10 bytes, so 11 is too long by just one; a check off by one would let
             // it pass.
             const int32_t length = 11;
             std::memcpy(blobSlot(b), &length, 4);
         },
         "Parameter 3 is invalid: its BLOB bytes lie outside their buffer"},
        {"BLOB entry that does not exist",
         [&](TParamBuilder& b, TParamBlock&) {
             // The block holds a single BLOB, so there is no entry 7 to take the bytes from.
             const uint32_t entry = 7;
             std::memcpy(blobSlot(b) + 4, &entry, 4);
         },
         "Parameter 3 is invalid: its BLOB bytes lie outside their buffer"},
        {"BLOB slot of the wrong size",
         [&](TParamBuilder& b, TParamBlock&) { descriptor(b, 2)->DataSize = 4; },
         "Parameter 3 is invalid: its BLOB value has the wrong size"},
    };
    TStatementRig rig;
    TQueryStatement& statement = rig.Parse("INSERT INTO t VALUES (?, ?, ?)");
    const auto& tokens = statement.ParamTokens();
    TParamBuilder good;
    // These values are bound first so that a refused block has something to spoil. Each differs
    // from the value the bad block carries, so even one token bound too early would show.
    good.Integer(5).Text("old").Blob(SUBTYPE_MEMO, "memo");
    statement.BindParameters(good.Block());
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Fault);
        TParamBuilder bad;
        bad.Integer(99).Text("new").Blob(SUBTYPE_MEMO, "0123456789");
        TParamBlock block = bad.Block();
        // The block is made before it is spoiled, which works because it refers to the builder's
        // buffers. The builder must therefore outlive the block, and its buffers must not be
        // resized in between.
        c.Spoil(bad, block);
        const TStatementError error = ErrorOf([&] { statement.BindParameters(block); });
        EXPECT_EQ(error.Code, VDB_SQLEXEC);
        EXPECT_EQ(error.Message, c.Message);
        // In the BLOB cases the first two values are good and only the third is bad. They still
        // read 5 and "old", which holds only if all values are checked before the first is bound.
        EXPECT_EQ(IntegerOf(*tokens[0]), 5) << "nothing is bound";
        EXPECT_EQ(TextOf(*tokens[1]), "old");
        EXPECT_EQ(TextOf(*tokens[2]), "memo");
    }
    // Execution checks the block before anything else.
    TParamBuilder bad;
    bad.Integer(99);
    TParamBlock block = bad.Block();
    descriptor(bad, 0)->DataType = 0;
    // This statement was only parsed, so execution would refuse it anyway. Getting the parameter's
    // message instead shows that the block is checked before the preparation is.
    EXPECT_EQ(ErrorOf([&] { statement.ExecuteStmt(block, {}); }).Message,
              "Parameter 1 is invalid: its data type is unknown");
    EXPECT_EQ(IntegerOf(*tokens[0]), 5);
}

// --- Handlers ---------------------------------------------------------------------------------------------

struct THandlerLog {
    // A handler's context is a bare pointer. Each handler casts it back to this type and appends a
    // line, so the lists show which context was called and in what order.
    std::vector<std::string> Calls;
};

TEST(QueryStatement, HandlersReceiveWhatExecutionReports) {
    TStatementRig rig;
    TQueryStatement& statement = rig.NewStatement();
    THandlerLog first, second;
    // The handlers capture nothing and reach their log only through the context, which is what
    // lets SetHandlerContext send them elsewhere later.
    statement.SetQueryProgressHandler(&first, [](void* c, int32_t percent, bool& abort) {
        static_cast<THandlerLog*>(c)->Calls.push_back("query " + std::to_string(percent));
        // The answer goes back through the reference: 10 leaves abort false, 60 sets it to true.
        abort = percent >= 50;
    });
    statement.SetStepProgressHandler(&first, [](void* c, const std::string& step, int32_t percent) {
        static_cast<THandlerLog*>(c)->Calls.push_back(step + " " + std::to_string(percent));
    });
    statement.SetDataLostHandler(
        &first, [](void* c, TDataLossCause cause, const std::string& info, bool& go, bool& stop) {
            static_cast<THandlerLog*>(c)->Calls.push_back("lost " + std::to_string(cause) + " " + info);
            go = false;
            stop = true;
        });
    bool abort = false;
    statement.ReportQueryProgress(10, abort);
    EXPECT_FALSE(abort);
    statement.ReportQueryProgress(60, abort);
    EXPECT_TRUE(abort);
    statement.ReportProgress(5);  // no handler: nothing happens
    statement.ReportLog("nobody listens");

    // A new context goes to the handlers that are set, not to the others.
    statement.SetHandlerContext(&second);
    // The step handler was set with the first log but now writes to the second, so the context is
    // looked up when the report is made, not fixed when the handler is set.
    statement.ReportStepProgress("Verifying", 30);
    // Both start as the opposite of what the handler answers, so the checks below fail if the
    // answers do not come back.
    bool go = true, stop = false;
    statement.ReportDataLost(dlKeyViolation, "Nombre", go, stop);
    EXPECT_FALSE(go);
    EXPECT_TRUE(stop);
    // Set after the change of context, this handler brings its own. Its line lands in the first
    // log, so a handler set later does not inherit the second context.
    statement.SetLogHandler(&first, [](void* c, const std::string& text) {
        static_cast<THandlerLog*>(c)->Calls.push_back("log " + text);
    });
    statement.ReportLog("line");
    // A null handler takes the old one away, and "gone" is in neither list below.
    statement.SetLogHandler(&first, nullptr);
    statement.ReportLog("gone");
    EXPECT_EQ(first.Calls, (std::vector<std::string>{"query 10", "query 60", "log line"}));
    EXPECT_EQ(second.Calls, (std::vector<std::string>{"Verifying 30", "lost 1 Nombre"}));
}

// --- Plan lines -------------------------------------------------------------------------------------------

TEST(PlanLines, LongSentencesWrapAt80Columns) {
    std::string sentence;
    // "word0 " to "word9 " take 60 characters and each later word 7, so the loop ends after
    // "word29 " at exactly 200. Without the last blank 199 remain.
    for (int i = 0; sentence.size() < 200; ++i)
        sentence += "word" + std::to_string(i) + " ";
    sentence.pop_back();
    const std::string wrapped = WrapPlanText(sentence);
    std::vector<std::string> lines;
    for (std::size_t start = 0;;) {
        const std::size_t end = wrapped.find("\r\n", start);
        // At the last line end is npos. The length is then larger than what is left, and substr
        // cuts it to the rest of the text, so no separate case is needed.
        lines.push_back(wrapped.substr(start, end - start));
        if (end == std::string::npos) break;
        start = end + 2;
    }
    // The first line takes word0 to word12, exactly 80 columns; the second word13 to word23, 76
    // columns, as one more word would make 83; the last six words make 41. An assertion, because
    // the loops below rely on lines that are not empty.
    ASSERT_EQ(lines.size(), 3u) << wrapped;
    std::string joined;
    for (const std::string& line : lines) {
        EXPECT_LE(line.size(), 80u) << line;
        EXPECT_NE(line.front(), ' ');
        EXPECT_NE(line.back(), ' ');
        joined += (joined.empty() ? "" : " ") + line;
    }
    EXPECT_EQ(joined, sentence) << "only the blanks at the breaks go";
    // Each line is as long as it can be: the next word would not have fitted.
    for (std::size_t i = 0; i + 1 < lines.size(); ++i)
        EXPECT_GT(lines[i].size() + 1 + lines[i + 1].substr(0, lines[i + 1].find(' ')).size(), 80u);

    struct TCase {
        std::string Text;
        std::string Wrapped;
    };
    // With 70 columns used, " bbbbb," ends at column 77 and the 12 letters after it would reach
    // 89, so the line breaks after the comma. "-" ends at 71 and 20 more would make 91.
    const std::string a70(70, 'a');
    const std::string b20(20, 'b');
    const TCase cases[] = {
        {"", ""},
        {"short line", "short line"},
        // Commas and hyphens end a line and stay with it.
        {a70 + " bbbbb,cccccccccccc", a70 + " bbbbb,\r\ncccccccccccc"},
        {a70 + "-" + b20, a70 + "-\r\n" + b20},
        // A word longer than a line stays whole up to its first break.
        {std::string(90, 'x') + " y", std::string(90, 'x') + "\r\ny"},
        {std::string(90, 'x') + ",y", std::string(90, 'x') + ",\r\ny"},
        // A break already written stays and starts a new count.
        {a70 + "\r\n" + a70 + " z", a70 + "\r\n" + a70 + " z"},
        // Columns count characters, not bytes.
        {std::string("é") + std::string(77, 'e') + " x", std::string("é") + std::string(77, 'e') + " x"},
    };
    // The case starting with "é" has 1 + 77 + 2 = 80 characters but 81 bytes in UTF-8. Counting
    // bytes would break it before the x.
    for (const TCase& c : cases)
        EXPECT_EQ(WrapPlanText(c.Text), c.Wrapped) << c.Text;
}

TEST(PlanLines, EntriesOfSuccessiveRunsStayInOrder) {
    TStatementRig rig;
    TQueryStatement& statement = rig.Parse("SELECT a FROM t");
    TDataQuery& query = statement.GetQuery();
    query.AddPlanLine("First run");
    query.AddPlanLine("");
    // 100 letters cannot be split, so the line runs past 80 columns and breaks at the first blank,
    // before "end".
    query.AddPlanLine(std::string(100, 'p') + " end");
    query.AddPlanLine("Second run");
    // Lines are added through the query but kept by the statement. There is one entry for each
    // call: the wrapped one counts once, although it gives two lines of text.
    ASSERT_EQ(statement.PlanLines().size(), 4u);
    EXPECT_EQ(statement.PlanLines()[1], "") << "an empty text is an empty line";
    // Each entry ends with a line break, the last one too, and the empty entry adds a break of its
    // own. Nothing separates one run from the next.
    EXPECT_EQ(statement.PlanText(),
              "First run\r\n\r\n" + std::string(100, 'p') + "\r\nend\r\nSecond run\r\n");
}

}  // namespace
}  // namespace vesora::testing
