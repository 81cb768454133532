// Texts the statement parser refuses: each with the message, line and column
// of engine error 11949 (counted from the line and column bases the caller
// gives), and the nesting limit for statements inside statements.
#include <gtest/gtest.h>

#include <string>

#include "statement_rig.h"
#include "tests/support/own_stack.h"

namespace vesora::testing {
namespace {

// Feeds the parser tables of texts it must refuse and compares the whole error: code, message,
// line, column and database name. ExpectRefused does this for the four clause tests, using one rig
// and a new statement for each text. The remaining tests drive the rig directly because they build
// their texts in loops or use other position bases: they cover the 255-byte name limit, position
// counting and the nesting limit. No statement is executed, so the tables named in the texts need
// not exist.
struct TRefusedCase {
    const char* Text;
    // A std::string rather than a pointer, because some expected messages are joined from pieces
    // around HeadList.
    std::string Message;
    int Line;
    // Counted from 1. For a refused token it is where the token starts; when something is missing
    // at the end of the text it is one past the last character, so the 18 characters of "SELECT a
    // FROM t AS" give 19.
    int Column;
};

// The parser lists the accepted first words in exactly this order and punctuation. A new statement
// kind changes this text, and with it the cases for an unknown, a bracketed and an absent first
// word.
constexpr const char* HeadList =
    "SELECT, INSERT, UPDATE, DELETE, CREATE, ALTER, DROP, RENAME, EMPTY, OPTIMIZE, EXPORT, IMPORT, "
    "VERIFY, REPAIR, UPGRADE, START, ROLLBACK, or COMMIT";

// SCOPED_TRACE names the text in a failure, and the EXPECT checks let the remaining cases run
// after one has failed. Both bases passed to ParseStmt are 1, so the expected positions are plain
// offsets into the text.
void ExpectRefused(std::initializer_list<TRefusedCase> cases) {
    TStatementRig rig;
    for (const TRefusedCase& c : cases) {
        SCOPED_TRACE(c.Text);
        TQueryStatement& statement = rig.NewStatement();
        const TStatementError error = ErrorOf([&] { statement.ParseStmt(c.Text, 1, 1); });
        EXPECT_EQ(error.Code, VDB_SQLPARSE);
        EXPECT_EQ(error.Message, c.Message);
        EXPECT_EQ(error.Line, c.Line);
        EXPECT_EQ(error.Column, c.Column);
        EXPECT_EQ(error.DatabaseName, rig.Directory->GetDatabaseName());
        // A refused text must leave no parameter tokens behind in the statement.
        EXPECT_TRUE(statement.ParamTokens().empty());
    }
}

// The end of a message shows how far dispatch got. While the statement kind is still open it reads
// "in SQL statement", as for DROP VIEW; once the kind is known its words are added, as in "in DROP
// TABLE SQL statement".
TEST(StatementErrors, HeadsAndDispatch) {
    // The kind is quoted as it was written: CREATE and TABLE separated by two spaces keep both
    // spaces in the message. A bracketed [SELECT] is a name and not the keyword, and after an
    // opening parenthesis SELECT is the one head accepted, so UPDATE is refused at column 3.
    ExpectRefused({
        {"SHOW TABLES", std::string("Expected ") + HeadList + " but instead found SHOW in SQL statement", 1,
         1},
        {"[SELECT] a FROM t",
         std::string("Expected ") + HeadList + " but instead found [SELECT] in SQL statement", 1, 1},
        {"", std::string("Missing ") + HeadList + " in SQL statement", 1, 1},
        {"( UPDATE t SET a = 1", "Expected SELECT but instead found UPDATE in SQL statement", 1, 3},
        {"DROP VIEW v", "Expected TABLE or INDEX but instead found VIEW in SQL statement", 1, 6},
        {"CREATE VIEW v", "Expected TABLE, INDEX, UNIQUE, or NOCASE but instead found VIEW in SQL statement",
         1, 8},
        {"ALTER t ADD a INTEGER", "Expected TABLE but instead found t in SQL statement", 1, 7},
        {"START WORK", "Expected TRANSACTION but instead found WORK in SQL statement", 1, 7},
        {"CREATE  TABLE t (a)", "Expected SQL data type but instead found ) in CREATE  TABLE SQL statement",
         1, 19},
        {"CREATE UNIQUE ix ON t (a)", "Expected INDEX but instead found ix in CREATE UNIQUE SQL statement", 1,
         15},
        {"DROP TABLE IF t", "Expected EXISTS but instead found t in DROP TABLE SQL statement", 1, 15},
        {"CREATE TABLE IF EXISTS t (a INTEGER)",
         "Expected NOT but instead found EXISTS in CREATE TABLE SQL statement", 1, 17},
        {"ROLLBACK TRANSACTION",
         "Expected end of statement but instead found TRANSACTION in ROLLBACK SQL statement", 1, 10},
        {"RENAME TABLE t u", "Expected TO but instead found u in RENAME TABLE SQL statement", 1, 16},
    });
}

// Some errors are found after the offending token has been passed and point elsewhere. A duplicate
// name is reported at the first table of the FROM clause: in "FROM t, u t" the second t stands at
// column 20, but the error gives 15. The message still prints the duplicate as it was written, and
// names differing only in case, such as x and X, collide.
TEST(StatementErrors, SelectClauses) {
    // Nested aggregates are reported at the outer call, so "1 + SUM(MAX(a))" gives column 12,
    // where SUM starts. A plain column mixed with an aggregate is reported at the column itself,
    // even inside a function: x in UPPER(x) is at 14. INTO is refused in a later member of a UNION
    // and in a sub-query, and nothing but the end of the statement may follow ORDER BY's list when
    // UNION comes next.
    ExpectRefused({
        {"SELECT a b c FROM t", "Expected FROM but instead found c in SELECT SQL statement", 1, 12},
        {"SELECT 1 AS 2 FROM t", "Expected column name but instead found 2 in SELECT SQL statement", 1, 13},
        {"SELECT * FROM t1 LEFT OUTER JOIN t2 ON t1.id = t2.id FULL",
         "Invalid expression FULL found  in SELECT SQL statement", 1, 54},
        {"SELECT * FROM (t1 JOIN t2 ON t1.a = t2.a", "Missing ) in SELECT SQL statement", 1, 41},
        // An unmarked correlation name of a joined table ends only at EXCLUSIVE or ON.
        {"SELECT * FROM t1 JOIN t2 t1 ON t1.a = t2.a",
         "Duplicate table or table correlation name t1 in SELECT SQL statement", 1, 15},
        {"SELECT * FROM t1 JOIN t2 x = t2.a", "Expected ON but instead found = in SELECT SQL statement", 1,
         28},
        {"SELECT * FROM t1 INNER t2 ON t1.a = t2.a",
         "Expected JOIN but instead found t2 in SELECT SQL statement", 1, 24},
        {"SELECT a INTO x FROM t UNION SELECT b INTO y FROM u",
         "Invalid expression INTO found  in SELECT SQL statement", 1, 39},
        {"SELECT a FROM t WHERE a IN (SELECT b INTO y FROM u)",
         "Invalid expression INTO found  in SELECT SQL statement", 1, 38},
        {"SELECT a FROM t ORDER BY a UNION SELECT b FROM u",
         "Expected end of statement but instead found UNION in SELECT SQL statement", 1, 28},
        {"SELECT a FROM t GROUP a", "Expected BY but instead found a in SELECT SQL statement", 1, 23},
        {"SELECT a FROM t GROUP BY (a + 1)",
         "Expected column name, or constant value but instead found + in SELECT SQL statement", 1, 29},
        {"SELECT a FROM t TOP 99999999999",
         "Expected Integer but instead found 99999999999 in SELECT SQL statement", 1, 21},
        {"SELECT a FROM t TOP x", "Expected Integer but instead found x in SELECT SQL statement", 1, 21},
        {"SELECT a FROM t LOCALE CODE 77777",
         "Expected locale code but instead found 77777 in SELECT SQL statement", 1, 29},
        {"SELECT a FROM t LOCALE Klingon",
         "Expected locale constant but instead found Klingon in SELECT SQL statement", 1, 24},
        {"SELECT a FROM t ENCRYPTED 'x'", "Expected WITH but instead found 'x' in SELECT SQL statement", 1,
         27},
        {"SELECT a FROM t ENCRYPTED WITH x", "Expected String but instead found x in SELECT SQL statement", 1,
         32},
        {"SELECT a FROM t, u t", "Duplicate table or table correlation name t in SELECT SQL statement", 1,
         15},
        {"SELECT a FROM t x JOIN u X ON x.a = X.a",
         "Duplicate table or table correlation name X in SELECT SQL statement", 1, 15},
        {"SELECT a FROM t AS", "Missing table correlation name in SELECT SQL statement", 1, 19},
        {"SELECT SUM(MAX(a)) FROM t", "Invalid nesting of aggregate functions in SELECT SQL statement", 1, 8},
        {"SELECT 1 + SUM(MAX(a)) FROM t", "Invalid nesting of aggregate functions in SELECT SQL statement", 1,
         12},
        {"SELECT a + SUM(b) FROM t",
         "Invalid use of non-aggregated column in expression in SELECT SQL statement", 1, 8},
        {"SELECT UPPER(x) || MIN(b) FROM t",
         "Invalid use of non-aggregated column in expression in SELECT SQL statement", 1, 14},
        {"SELECT @@IDENTITY FROM t",
         "Expected end of statement but instead found FROM in SELECT SQL statement", 1, 19},
        {"SELECT a FROM t WHERE a IN (SELECT b FROM u", "Missing ) in SELECT SQL statement", 1, 44},
        {"SELECT a FROM t WHERE a = 1 UNION INSERT INTO t VALUES (1)",
         "Expected SELECT but instead found INSERT in SELECT SQL statement", 1, 35},
    });
}

// Once the source query of an INSERT is being read, errors name SELECT as the statement, even for
// the closing parenthesis and the COMMIT clause that belong to the INSERT around it.
TEST(StatementErrors, DataChangingStatements) {
    // The FROM clause of an UPDATE has to begin with the updated table again, under the same
    // correlation name: "UPDATE t x ... FROM t y" is refused at y. A duplicate further along that
    // list is reported at the updated table, column 8, and not where the name is repeated.
    ExpectRefused({
        {"INSERT t VALUES (1)", "Expected INTO but instead found t in INSERT SQL statement", 1, 8},
        {"INSERT INTO t (a, 1) VALUES (1, 2)",
         "Expected column name but instead found 1 in INSERT SQL statement", 1, 19},
        {"INSERT INTO t x y VALUES (1)",
         "Expected VALUES or SELECT but instead found y in INSERT SQL statement", 1, 17},
        // The parenthesis before a source query must be closed, and only once.
        {"INSERT INTO t (SELECT * FROM u", "Missing ) in SELECT SQL statement", 1, 31},
        {"INSERT INTO t (SELECT * FROM u))",
         "Expected end of statement but instead found ) in SELECT SQL statement", 1, 32},
        {"INSERT INTO t SELECT * FROM u COMMIT 100",
         "Expected INTERVAL and/or FLUSH but instead found 100 in SELECT SQL statement", 1, 38},
        {"DELETE FROM t COMMIT 100",
         "Expected INTERVAL and/or FLUSH but instead found 100 in DELETE SQL statement", 1, 22},
        {"UPDATE 5 SET a = 1", "Expected table name but instead found 5 in UPDATE SQL statement", 1, 8},
        {"UPDATE t a = 1", "Expected SET but instead found = in UPDATE SQL statement", 1, 12},
        {"UPDATE t SET a 1", "Expected = but instead found 1 in UPDATE SQL statement", 1, 16},
        {"UPDATE t SET a = 1 FROM u",
         "Expected UPDATE table name but instead found u in UPDATE SQL statement", 1, 25},
        {"UPDATE t SET a = 1 FROM \"c:\\x\\u.dat\" y",
         "Expected UPDATE table name but instead found \"c:\\x\\u.dat\" in UPDATE SQL statement", 1, 25},
        {"UPDATE t x SET a = 1 FROM t y",
         "Expected UPDATE table correlation name but instead found y in UPDATE SQL statement", 1, 29},
        {"UPDATE t SET a = 1 FROM t, u t",
         "Duplicate table or table correlation name t in UPDATE SQL statement", 1, 8},
        {"DELETE t WHERE a = 1", "Expected FROM but instead found t in DELETE SQL statement", 1, 8},
        // No sub-query in an assignment: SELECT reads as a column name.
        {"UPDATE t SET a = (SELECT b FROM u)", "Expected ) but instead found b in UPDATE SQL statement", 1,
         26},
    });
}

// Several words serve both as keywords and as names, and the position decides. After a comma in a
// column list INDEX is read as a column name, so PAGE is refused as its data type; Text in the
// same list starts a text index clause, so INDEX is expected next. In "CREATE INDEX ON t" the word
// ON becomes the index name, and the missing ON is noticed at t.
TEST(StatementErrors, DefinitionsAndMaintenance) {
    // Constant expressions are evaluated while parsing, so 1E308 * 10 in STOP WORDS is already an
    // overflow here, reported where the expression starts. A bad length is reported at the type:
    // VARCHAR(0) gives column 19, where VARCHAR begins. DELIMITER and DECIMAL refuse an empty
    // string as well as a non-string, and a file name in single quotes is not accepted.
    ExpectRefused({
        {"CREATE TABLE t (a INTEGER, INDEX PAGE SIZE 8192)",
         "Expected SQL data type but instead found PAGE in CREATE TABLE SQL statement", 1, 34},
        {"CREATE TABLE t (Text VARCHAR(10))",
         "Expected INDEX but instead found VARCHAR in CREATE TABLE SQL statement", 1, 22},
        {"CREATE TABLE t (a INTEGER DEFAULT NULL)",
         "Expected default expression but instead found NULL in CREATE TABLE SQL statement", 1, 35},
        {"CREATE TABLE t (a INTEGER MIN x)",
         "Expected minimum expression but instead found x in CREATE TABLE SQL statement", 1, 31},
        {"CREATE TABLE t (a VARCHAR(5) CHARCASE MIXED)",
         "Expected UPPER, LOWER, or NOCHANGE but instead found MIXED in CREATE TABLE SQL statement", 1, 39},
        {"CREATE TABLE t (a INTEGER NOT NUL)",
         "Expected NULL but instead found NUL in CREATE TABLE SQL statement", 1, 31},
        {"CREATE TABLE t (t.a INTEGER)", "Invalid expression . found  in CREATE TABLE SQL statement", 1, 18},
        {"CREATE TABLE t (a INTEGER, PRIMARY (a))",
         "Expected KEY but instead found ( in CREATE TABLE SQL statement", 1, 36},
        {"CREATE TABLE t (a INTEGER, PRIMARY KEY (a) COMPRESS ALL)",
         "Expected FULL, DUPBYTE, TRAILBYTE, or NONE but instead found ALL in CREATE TABLE SQL statement", 1,
         53},
        {"CREATE TABLE t (a VARCHAR(0))",
         "Length argument must be greater than 0 and less than or equal to 512 in CREATE TABLE SQL statement",
         1, 19},
        {"CREATE TABLE t (a INTEGER TEXT INDEX (a) STOP WORDS b)",
         "Expected constant value but instead found b in CREATE TABLE SQL statement", 1, 53},
        {"CREATE TABLE t (a INTEGER STOP WORDS CAST(1E308 * 10 AS VARCHAR(10)))",
         "Floating point overflow in CREATE TABLE SQL statement", 1, 38},
        {"CREATE TABLE t (a INTEGER SPACE CHARS 5)",
         "Expected NULL, FixedChar, GUID, or String expression but instead found 5 in CREATE TABLE SQL "
         "statement",
         1, 39},
        {"CREATE TABLE t (a INTEGER USER VERSION 2)",
         "Expected MAJOR or MINOR but instead found VERSION in CREATE TABLE SQL statement", 1, 32},
        {"CREATE TABLE t (a INTEGER INDEX PAGE 4096)",
         "Expected SIZE but instead found 4096 in CREATE TABLE SQL statement", 1, 38},
        {"CREATE TABLE t (a INTEGER", "Missing ) in CREATE TABLE SQL statement", 1, 26},
        {"ALTER TABLE t ADD a", "Missing SQL data type in ALTER TABLE SQL statement", 1, 20},
        {"ALTER TABLE t DROP PRIMARY a", "Expected KEY but instead found a in ALTER TABLE SQL statement", 1,
         28},
        {"ALTER TABLE t REDEFINE a b c",
         "Expected end of statement but instead found c in ALTER TABLE SQL statement", 1, 28},
        {"CREATE INDEX ON t (a)", "Expected ON but instead found t in CREATE INDEX SQL statement", 1, 17},
        {"CREATE INDEX 'i' ON t (a)",
         "Expected index name but instead found 'i' in CREATE INDEX SQL statement", 1, 14},
        {"CREATE INDEX i ON t a", "Expected ( but instead found a in CREATE INDEX SQL statement", 1, 21},
        {"DROP INDEX t.", "Missing index name in DROP INDEX SQL statement", 1, 14},
        {"OPTIMIZE TABLE t ON", "Missing index name in OPTIMIZE TABLE SQL statement", 1, 20},
        {"EXPORT TABLE t x", "Expected TO but instead found x in EXPORT TABLE SQL statement", 1, 16},
        {"IMPORT TABLE t FROM 'x.txt'",
         "Expected file name but instead found 'x.txt' in IMPORT TABLE SQL statement", 1, 21},
        {"EXPORT TABLE t TO x DELIMITER 9",
         "Expected NULL, FixedChar, GUID, or String expression but instead found 9 in EXPORT TABLE SQL "
         "statement",
         1, 31},
        {"EXPORT TABLE t TO x DELIMITER ''",
         "Expected constant value but instead found '' in EXPORT TABLE SQL statement", 1, 31},
        {"EXPORT TABLE t TO x DECIMAL ''",
         "Expected constant value but instead found '' in EXPORT TABLE SQL statement", 1, 29},
        {"EXPORT TABLE t TO x WITH COLUMNS",
         "Expected HEADERS but instead found COLUMNS in EXPORT TABLE SQL statement", 1, 26},
        {"EXPORT TABLE t TO x COLUMNS (a, 'b')",
         "Expected column name but instead found 'b' in EXPORT TABLE SQL statement", 1, 33},
        {"EXPORT TABLE t TO x DATE dd",
         "Expected date format string but instead found dd in EXPORT TABLE SQL statement", 1, 26},
        {"IMPORT TABLE t FROM x TIME 5",
         "Expected time format string but instead found 5 in IMPORT TABLE SQL statement", 1, 28},
        {"START TRANSACTION WITH", "Missing table name in START TRANSACTION SQL statement", 1, 23},
        {"COMMIT WORK NOW", "Expected end of statement but instead found NOW in COMMIT SQL statement", 1, 13},
    });
}

// A name longer than a short text holds is refused at its token, never cut
// to another table, file, index or password; 255 bytes are accepted.
TEST(StatementErrors, OverlongNamesAreRefused) {
    // The name under test is a run of x placed between Before and After, sized so that name and
    // prefix together are exactly 255 or 256 bytes.
    struct TCase {
        std::string Before;  // the text before the name
        // A database prefix shares the limit with the table name: db and the backslash take 3
        // bytes, leaving 252 for the accepted name. Quotes do not count, and neither does the
        // table before an index name.
        std::size_t Prefix;  // bytes of the name already in Before
        std::string After;
        // For a quoted name this is the opening quote. For the prefixed one it is the part after
        // the backslash, column 18, although the prefix counts towards the length.
        int Column;  // where the refused token starts
    };
    const TCase cases[] = {
        {"SELECT a FROM ", 0, "", 15},
        {"SELECT a FROM db\\", 3, "", 18},
        {"DROP INDEX t.", 0, "", 14},
        {"EXPORT TABLE t TO \"", 0, "\"", 19},
        {"SELECT a FROM t ENCRYPTED WITH '", 0, "'", 32},
    };
    TStatementRig rig;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Before);
        // The accepted length runs first, so that the refusal below can come from nothing but the
        // one extra byte.
        EXPECT_NO_THROW(rig.Parse(c.Before + std::string(255 - c.Prefix, 'x') + c.After));
        const TStatementError error =
            ErrorOf([&] { rig.Parse(c.Before + std::string(256 - c.Prefix, 'x') + c.After); });
        EXPECT_EQ(error.Code, VDB_SQLPARSE);
        // Just the start and the length part of the message are compared, since the words between
        // them name the kind of thing expected and differ from case to case.
        EXPECT_EQ(error.Message.find("Expected "), 0u) << error.Message;
        EXPECT_NE(error.Message.find(" of at most 255 bytes but instead found "), std::string::npos)
            << error.Message;
        EXPECT_EQ(error.Line, 1);
        EXPECT_EQ(error.Column, c.Column);
    }
}

// Positions count from the bases the caller gives: the first line from the
// column base, the lines after it from 1.
TEST(StatementErrors, PositionsCountFromTheBases) {
    TStatementRig rig;
    TStatementError error = ErrorOf([&] { rig.NewStatement().ParseStmt("  DROP VIEW v", 7, 10); });
    EXPECT_EQ(error.Line, 7);
    // VIEW starts at the eighth character, and the first character has column 10, so 10 + 8 - 1 =
    // 17.
    EXPECT_EQ(error.Column, 17);
    error = ErrorOf([&] { rig.NewStatement().ParseStmt("SELECT a\r\n  FROM t WHERE", 7, 10); });
    EXPECT_EQ(error.Message, "Missing expression in SELECT SQL statement");
    EXPECT_EQ(error.Line, 8);
    EXPECT_EQ(error.Column, 15);
}

// Statements inside statements take levels of the expression nesting limit:
// a deep text fails with the nesting error, and the part already parsed is
// freed without exhausting the stack.
TEST(StatementErrors, DeepStatementNestingIsRefused) {
    TStatementRig rig;
    // Each round opens one more sub-query inside the WHERE of the previous one. The innermost
    // condition and the matching parentheses complete the text, so depth is the one thing wrong
    // with it.
    std::string text = "SELECT a FROM t WHERE a";
    for (int i = 0; i < 10000; ++i)
        text += " IN (SELECT a FROM t WHERE a";
    text += " = 1";
    for (int i = 0; i < 10000; ++i)
        text += ")";
    TStatementError error = ErrorOf([&] { rig.Parse(text); });
    EXPECT_EQ(error.Code, VDB_SQLPARSE);
    EXPECT_EQ(error.Message, "Expression nested too deeply in SELECT SQL statement");

    // Just within the limit the whole chain parses, and is freed with its
    // statement (on a stack as roomy as the optimised build's 8 MB is for
    // it: instrumented frames are several times larger).
    std::string within = "SELECT a FROM t WHERE a";
    // Together with the 10000 levels above, this places the limit somewhere from 900 up to below
    // 10000. Lowering it under 900 breaks this half of the test.
    for (int i = 0; i < 900; ++i)
        within += " IN (SELECT a FROM t WHERE a";
    within += " = 1";
    for (int i = 0; i < 900; ++i)
        within += ")";
    // The shift gives 64 MB. Parsing, walking and freeing all take place inside this function, so
    // that they run on the larger stack.
    OnStackOf(64 << 20, [&] {
        try {
            TQueryStatement& statement = rig.Parse(within);
            int depth = 0;
            // Follows the first sub-query of each query and counts the steps, not the queries: 901
            // queries in a chain, the outermost included, give a depth of 900.
            for (const TDataQuery* q = &statement.GetQuery(); !q->SubQueries.empty(); q = q->SubQueries[0].get())
                ++depth;
            EXPECT_EQ(depth, 900);
            // Deleted here and not left for the rig, because freeing the chain goes as deep as
            // parsing it and needs the same stack.
            delete &statement;
        } catch (const EVdbEngineError& error) {
            // Reports the parser's own message as the test failure when the limit turns out to be
            // lower than the chain.
            ADD_FAILURE() << error.ErrorMessage;
        }
    });

    // Set members written in parentheses inside sub-queries count as well.
    std::string members = "SELECT a FROM t WHERE a";
    // Each round opens two parentheses, one for the sub-query and one for the UNION member, and
    // none is ever closed. The nesting error must therefore come before the parser reaches the end
    // of the text, where it would report a missing parenthesis instead.
    for (int i = 0; i < 5000; ++i)
        members += " IN (SELECT a FROM t UNION (SELECT a FROM t WHERE a";
    error = ErrorOf([&] { rig.Parse(members); });
    EXPECT_EQ(error.Message, "Expression nested too deeply in SELECT SQL statement");
}

}  // namespace
}  // namespace vesora::testing
