// Statements of every kind and the model each parses into, written out by the
// dump of statement_rig.h (which shows only what differs from a fresh query,
// so a default that moved shows up too).
#include <gtest/gtest.h>

#include <string>

#include "engine/core/text_routines.h"
#include "statement_rig.h"

namespace vesora::testing {
namespace {

// One statement and the dump its parse must give. Both pointers refer to string literals, so a
// case owns nothing and can be copied freely.
struct TModelCase {
    const char* Text;
    // The whole dump, compared character for character, so a flag or item that should not be there
    // fails the case just as a missing one does.
    const char* Model;
};

// Parses the cases one after another in a single rig and compares each dump with its model. A
// mismatch or a refusal is recorded without stopping the loop, so one run reports every failing
// case of the list.
void ExpectModels(std::initializer_list<TModelCase> cases) {
    TStatementRig rig;
    for (const TModelCase& c : cases) {
        // Many cases share one call, so the trace puts the statement's text into any failure
        // reported within this pass of the loop.
        SCOPED_TRACE(c.Text);
        try {
            EXPECT_EQ(DumpQuery(rig.Parse(c.Text).GetQuery()), c.Model);
        } catch (const EVdbEngineError& error) {
            // An engine error becomes an ordinary failure with its line and column. Left uncaught
            // it would end the test and hide the results of the cases after it.
            ADD_FAILURE() << "refused: " << error.ErrorMessage << " at " << error.ErrorLine << ":"
                          << error.ErrorColumn;
        }
    }
}

TEST(StatementModel, SelectLists) {
    // An aggregate that is a whole field keeps its number there. Inside a larger expression it
    // moves to a hidden field: SUM(a) / COUNT(a) is marked e,i and adds SUM(a) with a=1,h and
    // COUNT(a) with a=8,h. STDDEV(c + 1) stays one visible field, with e because its argument is
    // computed and no c=.
    ExpectModels({
        {"select * from t", "SELECT star fields=[*{c=*}] tables=[Memory:t/t]"},
        {"SELECT *, a FROM t", "SELECT fields=[*{c=*}; a{c=a,r=a}] tables=[Memory:t/t]"},
        {"SELECT t.* FROM t", "SELECT star fields=[t.*{c=t.*}] tables=[Memory:t/t]"},
        {"SELECT COUNT(*) AS n FROM t", "SELECT fields=[COUNT(*) AS n{c=*,r=n,a=8,n}] tables=[Memory:t/t]"},
        {"SELECT COUNT(*) FROM t", "SELECT fields=[COUNT(*){c=*,a=8}] tables=[Memory:t/t]"},
        {"SELECT SUM(a) / COUNT(a) FROM t",
         "SELECT computed aggexpr fields=[SUM(a) / COUNT(a){e,i}] hidden=[SUM(a){c=a,a=1,h}; "
         "COUNT(a){c=a,a=8,h}] tables=[Memory:t/t]"},
        {"SELECT ALL DISTINCT a x, b AS \"y z\", t.c FROM t",
         "SELECT distinct fields=[a x{c=a,r=x,n}; b AS \"y z\"{c=b,r=y z,n}; t.c{c=t.c,r=c}] "
         "tables=[Memory:t/t]"},
        {"SELECT a + 1, UPPER(b) up FROM t",
         "SELECT computed fields=[a + 1{e}; UPPER(b) up{r=up,e,n}] tables=[Memory:t/t]"},
        {"SELECT AVG(a), RUNSUM(t.b), STDDEV(c + 1) FROM t",
         "SELECT computed runsum avg stddev fields=[AVG(a){c=a,a=5}; RUNSUM(t.b){c=t.b,a=2}; "
         "STDDEV(c + 1){a=6,e}] tables=[Memory:t/t]"},
        {"SELECT MAX(a) - MIN(a) + 1 AS spread FROM t",
         "SELECT computed aggexpr fields=[MAX(a) - MIN(a) + 1 AS spread{r=spread,e,i,n}] "
         "hidden=[MAX(a){c=a,a=4,h}; MIN(a){c=a,a=3,h}] tables=[Memory:t/t]"},
        {"SELECT @@IDENTITY", "SELECT identity"},
        {"SELECT @ @ IDENTITY;", "SELECT identity"},
        {"( SELECT a FROM t )", "SELECT paren fields=[a{c=a,r=a}] tables=[Memory:t/t]"},
        {"SELECT a INTO \"\\memory\\Result\" FROM t",
         "SELECT into=\\memory\\Result fields=[a{c=a,r=a}] tables=[Memory:t/t]"},
    });
}

// A table prints as database:table/correlation name, with ! for EXCLUSIVE, and a join as
// kind:correlation name:condition. The kind is 1 for JOIN and INNER JOIN, 2 for LEFT and 3 for
// RIGHT, so "RIGHT JOIN v w" gives 3:w although v is the third table of four only by chance. A
// file path is split: c:\data\Clientes.dat becomes database c:\data and table Clientes, and
// /tmp/x.dat gets backslashes.
TEST(StatementModel, TablesJoinsAndClauses) {
    // A number in ORDER BY or GROUP BY prints as #n. The parser does not check it against the
    // field list: 70000 stays, 99999999999 is held at 2147483647 and the string 'x' gives #0.
    // NOCASE on one order item sets nocaseorder for the whole query. LOCALE CODE 0 still prints,
    // so zero differs from no locale, and an empty password prints pw= without the encrypted flag.
    ExpectModels({
        {"SELECT a FROM t x, u AS y EXCLUSIVE WHERE x.a = y.b",
         "SELECT multi fields=[a{c=a,r=a}] tables=[Memory:t/x; Memory:u/y!] where=x.a = y.b"},
        {"SELECT * FROM (t1 JOIN t2 ON t1.a = t2.a) LEFT OUTER JOIN t3 ON t1.b = t3.b",
         "SELECT star multi fields=[*{c=*}] tables=[Memory:t1/t1; Memory:t2/t2; Memory:t3/t3] "
         "joins=[1:t2:t1.a = t2.a; 2:t3:t1.b = t3.b]"},
        {"SELECT a FROM t INNER JOIN u EXCLUSIVE ON t.a = u.a RIGHT JOIN v w ON u.b = w.b, z",
         "SELECT multi fields=[a{c=a,r=a}] tables=[Memory:t/t; Memory:u/u!; Memory:v/w; Memory:z/z] "
         "joins=[1:u:t.a = u.a; 3:w:u.b = w.b]"},
        {"SELECT a, COUNT(*) FROM t GROUP BY a, 2 HAVING COUNT(*) > 1 ORDER BY 2 DESC, t.a ASC NOCASE",
         "SELECT nocaseorder fields=[a{c=a,r=a}; COUNT(*){c=*,a=8}] tables=[Memory:t/t] group=[a{c=a}; "
         "2{#2}] having=COUNT(*) > 1 order=[2 DESC{#2,desc}; t.a ASC{c=t.a}]"},
        {"SELECT a FROM t ORDER BY 'x', 70000, 99999999999",
         "SELECT fields=[a{c=a,r=a}] tables=[Memory:t/t] order=['x'{#0}; 70000{#70000}; "
         "99999999999{#2147483647}]"},
        {"SELECT a FROM t TOP 10 LOCALE CODE 0 ENCRYPTED WITH '' NOJOINOPTIMIZE JOINOPTIMIZECOSTS",
         "SELECT nojoinopt joincosts top=10 fields=[a{c=a,r=a}] tables=[Memory:t/t] locale=0 pw="},
        {"SELECT a FROM t LOCALE \"French (France)\" ENCRYPTED WITH 'pw'",
         "SELECT fields=[a{c=a,r=a}] tables=[Memory:t/t] locale=1036 encrypted pw=pw"},
        {"SELECT a FROM [Clients Data] WHERE x LIKE 'A%' AND y IS NULL",
         "SELECT fields=[a{c=a,r=a}] tables=[Memory:Clients Data/Clients Data] where=x LIKE 'A%' AND y "
         "IS NULL "},
        {"SELECT * FROM \"c:\\data\\Clientes.dat\" c, db\\Avisos, \"/tmp/x.dat\", \"\\Memory\\Temp\"",
         "SELECT star multi fields=[*{c=*}] tables=[c:\\data:Clientes/c; db:Avisos/Avisos; \\tmp:x/x; "
         "Memory:Temp/Temp]"},
    });
}

// Members form one flat list under the first SELECT, each with the number of the operator before
// it: 1 for UNION, 2 for UNION ALL, 3 for INTERSECT DISTINCT, 6 for EXCEPT ALL. ORDER BY and TOP
// after the last member go to the first SELECT, as TOP 5 does, but TOP 3 before a further EXCEPT
// stays with the member it follows.
TEST(StatementModel, SetOperationsAndSubQueries) {
    // An IN sub-query has sub=2 and, without an ORDER BY of its own, gets an implicit order on
    // field 1. One with ORDER BY c DESC keeps that order and loses the implicit flag. In the where
    // text the sub-query's own parentheses are gone, while those of a query nested deeper remain,
    // being part of its source text.
    ExpectModels({
        {"SELECT a FROM t UNION SELECT b FROM u ORDER BY 1 TOP 5",
         "SELECT top=5 fields=[a{c=a,r=a}] tables=[Memory:t/t] order=[1{#1}] members={SELECT live set=1 "
         "fields=[b{c=b,r=b}] tables=[Memory:u/u]}"},
        {"SELECT a FROM t UNION ALL (SELECT b FROM u) INTERSECT DISTINCT SELECT c FROM v TOP 3 EXCEPT "
         "ALL SELECT d FROM w",
         "SELECT fields=[a{c=a,r=a}] tables=[Memory:t/t] members={SELECT paren live set=2 "
         "fields=[b{c=b,r=b}] tables=[Memory:u/u] | SELECT live set=3 top=3 fields=[c{c=c,r=c}] "
         "tables=[Memory:v/v] | SELECT live set=6 fields=[d{c=d,r=d}] tables=[Memory:w/w]}"},
        {"DELETE FROM t WHERE a IN (SELECT b FROM u)",
         "DELETE live tables=[Memory:t/t] where=a IN SELECT b FROM u subs={SELECT live implicit sub=2 "
         "fields=[b{c=b,r=b}] tables=[Memory:u/u] order=[1{#1}]}"},
        {"SELECT a FROM t WHERE a NOT IN (SELECT b FROM u WHERE b IN (SELECT c FROM v ORDER BY c DESC))",
         "SELECT fields=[a{c=a,r=a}] tables=[Memory:t/t] where=a NOT IN SELECT b FROM u WHERE b IN "
         "(SELECT c FROM v ORDER BY c DESC) subs={SELECT live implicit sub=2 fields=[b{c=b,r=b}] "
         "tables=[Memory:u/u] where=b IN SELECT c FROM v ORDER BY c DESC order=[1{#1}] subs={SELECT live "
         "sub=2 fields=[c{c=c,r=c}] tables=[Memory:v/v] order=[c DESC{c=c,desc}]}}"},
        // An IN sub-query with members keeps its implicit order unless an
        // ORDER BY follows the last member.
        {"SELECT a FROM t WHERE a IN (SELECT b FROM u UNION SELECT c FROM v)",
         "SELECT fields=[a{c=a,r=a}] tables=[Memory:t/t] where=a IN SELECT b FROM u UNION SELECT c FROM "
         "v subs={SELECT live implicit sub=2 fields=[b{c=b,r=b}] tables=[Memory:u/u] order=[1{#1}] "
         "members={SELECT live set=1 fields=[c{c=c,r=c}] tables=[Memory:v/v]}}"},
        {"SELECT a FROM t WHERE a IN (SELECT b FROM u UNION SELECT c FROM v ORDER BY 1 DESC)",
         "SELECT fields=[a{c=a,r=a}] tables=[Memory:t/t] where=a IN SELECT b FROM u UNION SELECT c FROM "
         "v ORDER BY 1 DESC subs={SELECT live sub=2 fields=[b{c=b,r=b}] tables=[Memory:u/u] order=[1 "
         "DESC{#1,desc}] members={SELECT live set=1 fields=[c{c=c,r=c}] tables=[Memory:v/v]}}"},
    });
}

// Without a column list the set part is [*]. A parenthesis after the table may open either a
// column list or the source query, and what follows it decides. COMMIT after a source query
// belongs to the INSERT, even when that query ends in a UNION member. The source query has sub=1,
// where an IN sub-query has 2.
TEST(StatementModel, DataChangingStatements) {
    // When UPDATE's FROM names the target again, the two become one table, matched without case:
    // "UPDATE t x" with "FROM T AS x EXCLUSIVE, u" gives t/x! and u, so the entry also takes the
    // EXCLUSIVE of the FROM clause. The set and values lists run in parallel, item by item.
    ExpectModels({
        {"INSERT INTO t VALUES (1, 'a')", "INSERT live tables=[Memory:t/t] set=[*] values=[1; 'a']"},
        {"INSERT INTO t (a, t.b) SELECT x, y FROM u",
         "INSERT live tables=[Memory:t/t] set=[a; t.b{c=t.b}] subs={SELECT live sub=1 "
         "fields=[x{c=x,r=x}; y{c=y,r=y}] tables=[Memory:u/u]}"},
        {"INSERT INTO t SELECT * FROM u COMMIT INTERVAL 100",
         "INSERT live interval=100 tables=[Memory:t/t] set=[*] subs={SELECT star live sub=1 "
         "fields=[*{c=*}] tables=[Memory:u/u]}"},
        {"INSERT INTO t SELECT a FROM u UNION SELECT b FROM v COMMIT FLUSH",
         "INSERT live flush tables=[Memory:t/t] set=[*] subs={SELECT live sub=1 fields=[a{c=a,r=a}] "
         "tables=[Memory:u/u] members={SELECT live set=1 fields=[b{c=b,r=b}] tables=[Memory:v/v]}}"},
        // A parenthesised source query closes its parenthesis.
        {"INSERT INTO t (SELECT * FROM u) COMMIT FLUSH",
         "INSERT live flush tables=[Memory:t/t] set=[*] subs={SELECT paren star live sub=1 "
         "fields=[*{c=*}] tables=[Memory:u/u]}"},
        {"INSERT INTO t x EXCLUSIVE (a) VALUES (? + 1) COMMIT INTERVAL 5 FLUSH",
         "INSERT live flush interval=5 tables=[Memory:t/x!] set=[a] values=[? + 1]"},
        {"UPDATE t SET a = 1, b = b + 1 WHERE c = 2 COMMIT FLUSH NOJOINOPTIMIZE",
         "UPDATE live flush nojoinopt tables=[Memory:t/t] where=c = 2 set=[a; b] values=[1; b + 1]"},
        {"UPDATE t SET a = b.c FROM t JOIN b ON t.id = b.id",
         "UPDATE multi live tables=[Memory:t/t; Memory:b/b] joins=[1:b:t.id = b.id] set=[a] values=[b.c]"},
        {"UPDATE t x SET a = 1 FROM T AS x EXCLUSIVE, u",
         "UPDATE multi live tables=[Memory:t/x!; Memory:u/u] set=[a] values=[1]"},
        {"DELETE FROM t, u WHERE t.a = u.a COMMIT INTERVAL 10 JOINOPTIMIZECOSTS",
         "DELETE multi live joincosts interval=10 tables=[Memory:t/t; Memory:u/u] where=t.a = u.a"},
    });
}

// A column prints as name type/subtype/length/decimals: VARCHAR(20) is 1/0/20/0 and DECIMAL(10, 2)
// is 8/0/0/2, its precision not appearing. PRIMARY KEY or UNIQUE on a column adds an index, the
// latter named after the column. In idx a minus means descending, u unique, nc without case, and
// comp is 1 for DUPBYTE, 2 for TRAILBYTE, 3 for FULL.
TEST(StatementModel, TableAndIndexDefinitions) {
    // Table clauses may stand inside the column parentheses, with or without a comma. After a
    // comma a bare Description is therefore read as the clause, while [Text] in brackets is a
    // column name. Stop words are cut at each space, so the two spaces in 'a the  of' leave an
    // empty word between "the" and "of". Unlike the tables of a SELECT, the target keeps its path
    // unsplit.
    ExpectModels({
        {"CREATE TABLE t (a INTEGER NOT NULL PRIMARY KEY, b VARCHAR(20) DEFAULT 'x' CHARCASE UPPER)",
         "CREATE TABLE live target=t cols=[a 6/0/0/0 req null; b 1/0/20/0 case=2 default=x] idx=[(a)]"},
        {"CREATE TABLE t (a INTEGER, b INTEGER, PRIMARY KEY (a, b DESC) COMPRESS FULL LOCALE CODE 0 USER "
         "MINOR VERSION 3 USER MAJOR VERSION 2)",
         "CREATE TABLE live target=t cols=[a 6/0/0/0; b 6/0/0/0] idx=[(a,-b) comp=3] locale=0 major=2 "
         "minor=3"},
        {"CREATE TABLE t (a INTEGER INDEX PAGE SIZE 8192)",
         "CREATE TABLE live target=t cols=[a 6/0/0/0] page=8192"},
        {"CREATE TABLE t ([Text] VARCHAR(10), d DATE DESCRIPTION 'day' NULLABLE MIN '2000-01-01' MAX "
         "CURRENT_DATE COMPRESS 3, Description 'tbl')",
         "CREATE TABLE live target=t cols=[Text 1/0/10/0; d 2/0/0/0 null desc=day comp=3 min=2000-01-01 "
         "max=CURRENT_DATE] desc=tbl"},
        {"CREATE TABLE t (a INTEGER DEFAULT -5, b VARCHAR(5) DEFAULT - 'x', c BOOLEAN DEFAULT TRUE, d "
         "DECIMAL(10, 2) MINIMUM 1.5 MAXIMUM +9, e BYTES(16) UNIQUE, f MONEY)",
         "CREATE TABLE live target=t cols=[a 6/0/0/0 default=-5; b 1/0/5/0 default=-x; c 4/0/0/0 "
         "default=TRUE; d 8/0/0/2 min=1.5 max=+9; e 9/0/16/0; f 7/21/0/0] idx=[e(e) u]"},
        {"CREATE TABLE IF NOT EXISTS \"\\Memory\\t\" (a INTEGER, CONSTRAINT pk UNIQUE NOCASE PRIMARY KEY "
         "(a) TEXT INDEX (b, c) STOP WORDS 'a the  of' SPACE CHARS ' -' INCLUDE CHARS '_' DESCRIPTION "
         "'x' BLOB BLOCK SIZE 1024 ENCRYPTED WITH 'secret' LAST AUTOINC 100)",
         "CREATE TABLE live ifnotexists target=\\Memory\\t cols=[a 6/0/0/0] idx=[(a) u nc] textidx=(b,c) "
         "stop=[a,the,,of] space= - include=_ desc=x blob=1024 encrypted pw=secret lastinc=100"},
        {"CREATE TABLE t (a INTEGER TEXT INDEX ())",
         "CREATE TABLE live target=t cols=[a 6/0/0/0] textidx=()"},
        {"ALTER TABLE t REDEFINE a b VARCHAR(30), DROP c, ADD d INTEGER AT 1 NOBACKUP",
         "ALTER TABLE live nobackup target=t cols=[a>b 1/0/30/0 redef; c drop; d 6/0/0/0 add at=1]"},
        {"ALTER TABLE IF EXISTS t ADD COLUMN IF NOT EXISTS e MONEY NOT NULL, REDEFINE COLUMN IF EXISTS f "
         "SMALLINT, REDEFINE g DEFAULT 0, DROP COLUMN IF EXISTS h, ADD PRIMARY KEY (e), DROP CONSTRAINT "
         "pk PRIMARY KEY, USER MAJOR VERSION 2",
         "ALTER TABLE live ifexists target=t cols=[e 7/21/0/0 req null add ifnotexists; f 5/0/0/0 redef "
         "ifexists; g default=0 redef; h drop ifexists] idx=[(e) add; () drop] major=2"},
        {"ALTER TABLE t REDEFINE a STOP WORDS 'x'", "ALTER TABLE live target=t cols=[a redef] stop=[x]"},
        {"CREATE UNIQUE NOCASE INDEX IF NOT EXISTS ix ON t (a DESC, b) COMPRESS DUPBYTE",
         "CREATE INDEX live ifnotexists unique nocase target=t idx=[ix(-a,b) u nc comp=1]"},
        {"CREATE NOCASE UNIQUE INDEX ix ON t (a)",
         "CREATE INDEX live unique nocase target=t idx=[ix(a) u nc]"},
        {"CREATE INDEX ix ON \"\\memory\\t\" (a ASC) COMPRESS TRAILBYTE",
         "CREATE INDEX live target=\\memory\\t idx=[ix(a) comp=2]"},
        {"DROP TABLE IF EXISTS t", "DROP TABLE live ifexists target=t"},
        {"DROP INDEX t.i", "DROP INDEX live target=t index=i"},
        {"DROP INDEX t", "DROP INDEX live target=t"},
    });
}

// Options that were not given are left out of the dump. A delimiter keeps one character, not one
// byte: '§;' gives §. Brackets and quotes are removed from names, but paths and file names stay
// whole. Reading stops at the semicolon, so the words after COMMIT; cause no error.
TEST(StatementModel, MaintenanceExchangeAndTransactions) {
    ExpectModels({
        {"EMPTY TABLE IF EXISTS t", "EMPTY TABLE live ifexists target=t"},
        {"OPTIMIZE TABLE t ON IndNombre NOBACKUP", "OPTIMIZE TABLE live nobackup target=t index=IndNombre"},
        {"OPTIMIZE TABLE t", "OPTIMIZE TABLE live target=t"},
        {"VERIFY TABLE t", "VERIFY TABLE live target=t"},
        {"REPAIR TABLE t FORCEINDEXREBUILD", "REPAIR TABLE live rebuild target=t"},
        {"UPGRADE TABLE IF EXISTS t", "UPGRADE TABLE live ifexists target=t"},
        {"RENAME TABLE t TO u", "RENAME TABLE live target=t new=u"},
        {"EXPORT TABLE t TO \"c:\\out\\t.txt\" DELIMITER ';' WITH HEADERS COLUMNS (a, [b c]) DATE "
         "'dd/mm/yyyy'",
         "EXPORT TABLE live headers target=t file=c:\\out\\t.txt delim=; columns=[a,b c] date=dd/mm/yyyy"},
        {"IMPORT TABLE t EXCLUSIVE FROM [in.txt] TIME 'hh:mm' DECIMAL ','",
         "IMPORT TABLE live excl target=t file=in.txt time=hh:mm decimal=,"},
        {"EXPORT TABLE t TO x DELIMITER '§;'", "EXPORT TABLE live target=t file=x delim=§"},
        {"EXPORT TABLE t TO x", "EXPORT TABLE live target=t file=x"},
        {"START TRANSACTION WITH a, \"\\memory\\b\"", "START TRANSACTION live tx=[a,\\memory\\b]"},
        {"START TRANSACTION", "START TRANSACTION live"},
        {"ROLLBACK WORK", "ROLLBACK live"},
        {"COMMIT WORK FLUSH", "COMMIT live flush"},
        {"COMMIT; text after the statement is not read", "COMMIT live"},
    });
}

// Checks what the dump does not show: statement texts, links between queries and tokens, source
// positions, and the reset when a statement object parses a second time.
TEST(StatementModel, ParseTimeDetails) {
    TStatementRig rig;
    // Statement texts: each query's own, a member's with its sub-query.
    const TDataQuery& query =
        rig.Parse("SELECT a FROM t\r\nUNION SELECT b FROM u WHERE b IN (SELECT c FROM v);").GetQuery();
    // The outer query keeps the full input, line break and final semicolon included.
    EXPECT_EQ(query.StatementText, "SELECT a FROM t\r\nUNION SELECT b FROM u WHERE b IN (SELECT c FROM v);");
    const TDataQuery& member = *query.SetQueries.at(0);
    // A member's text runs from its own SELECT and leaves out both the UNION and the closing
    // semicolon.
    EXPECT_EQ(member.StatementText, "SELECT b FROM u WHERE b IN (SELECT c FROM v)");
    // The parent is compared by address: a member points to the first SELECT, and a sub-query
    // inside that member points to the member.
    EXPECT_EQ(member.ParentQuery, &query);
    const TDataQuery& sub = *member.SubQueries.at(0);
    EXPECT_EQ(sub.StatementText, "SELECT c FROM v");
    EXPECT_EQ(sub.ParentQuery, &member);
    // The sub-query's token refers to it; the member's tokens to the member.
    const TExpToken& in = *member.WhereExpression;
    EXPECT_EQ(in.Query, &member);
    // Argument 1 of IN is the sub-query, after the value being tested. Its token belongs to the
    // inner query although it stands in the member's expression.
    EXPECT_EQ(in.GetArgument(1)->Query, &sub);
    EXPECT_EQ(in.GetArgument(1)->Text, "SELECT c FROM v");
    EXPECT_EQ(sub.ResultFields.at(0)->Expression->Query, &sub);

    // Source tables carry their ordinal and position; hidden aggregates are
    // linked from the call they stand for.
    const TDataQuery& joined =
        rig.Parse("SELECT SUM(x) * 2\n  FROM t, u JOIN v ON u.a = v.a", 10, 5).GetQuery();
    // The checks below index the list, so a wrong size has to end the test here.
    ASSERT_EQ(joined.SourceTables.size(), 3u);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(joined.SourceTables[i]->Ordinal, i + 1);
    EXPECT_EQ(joined.SourceTables[0]->Line, 11);
    EXPECT_EQ(joined.SourceTables[0]->Column, 8);
    EXPECT_EQ(joined.SourceTables[2]->Column, 18);
    // The field's expression is the multiplication, so its left operand is the SUM call.
    const TExpToken& sum = *joined.ResultFields[0]->Expression->Left;
    ASSERT_EQ(joined.AggregateFields.size(), 1u);
    // The call in the visible expression points to the hidden field's expression, which is a
    // separate token.
    EXPECT_EQ(sum.Link, joined.AggregateFields[0]->Expression.get());
    EXPECT_NE(&sum, sum.Link) << "the hidden field holds a copy of the call";

    // Parsing again starts from an empty query.
    TQueryStatement& statement = rig.Parse("SELECT a FROM t WHERE a = ?");
    // The same object is used again. The first text had a WHERE and a parameter, so anything left
    // from it would show in the dump or in the parameter list.
    statement.ParseStmt("SELECT b FROM u", 1, 1);
    EXPECT_EQ(DumpQuery(statement.GetQuery()), "SELECT fields=[b{c=b,r=b}] tables=[Memory:u/u]");
    EXPECT_TRUE(statement.ParamTokens().empty());
    EXPECT_EQ(statement.StatementType(), stSelect);
}

// A SELECT takes the caller's live and limit settings; every other kind asks
// for a live result without limit.
TEST(StatementModel, LiveAndLimitFromTheStatement) {
    TStatementRig rig;
    TQueryStatement& select = rig.NewStatement();
    // Both settings are made before parsing, since ParseStmt is what carries them into the query.
    select.SetRequestLive(true);
    select.SetMaxRowCount(7);
    select.ParseStmt("SELECT a FROM t", 1, 1);
    EXPECT_TRUE(select.GetQuery().RequestLive);
    EXPECT_EQ(select.GetQuery().MaxRowCount, 7);
    TQueryStatement& update = rig.NewStatement();
    // The limit is set here to show that it is not taken: the UPDATE ends with -1, meaning no
    // limit, and is live without having been asked.
    update.SetMaxRowCount(7);
    update.ParseStmt("UPDATE t SET a = 1", 1, 1);
    EXPECT_TRUE(update.GetQuery().RequestLive);
    EXPECT_EQ(update.GetQuery().MaxRowCount, -1);
}

// Correlation names sort and compare without case; with duplicates accepted
// a lookup finds the first of equal names.
TEST(StatementModel, CorrelationNameListIgnoresCase) {
    TSourceAliasStringList names;
    names.SetDuplicates(TDuplicates::dupAccept);
    // Added out of order, with two pairs that differ only in case, one of them accented. Sorted,
    // they stand as the two alphas, Beta, Zeta and the two forms of été.
    for (const char* name : {"Zeta", "alpha", "ÉTÉ", "Beta", "ALPHA", "été"}) names.Add(name);
    ASSERT_EQ(names.Count(), 6);
    // The order of equal names among themselves is left open, so the first two are compared
    // without case rather than by exact spelling.
    EXPECT_EQ(vdblb::CompareNoCase(names[0], "alpha"), 0);
    EXPECT_EQ(vdblb::CompareNoCase(names[1], "alpha"), 0);
    EXPECT_EQ(names[2], "Beta");
    EXPECT_EQ(names[3], "Zeta");
    // Starts at a value that is no position, so the 0 expected below can only have come from Find.
    int index = -1;
    EXPECT_TRUE(names.Find("Alpha", index));
    EXPECT_EQ(index, 0) << "the first of equal names";
    EXPECT_TRUE(names.Find("Été", index));
    // The accented pair sorts after Zeta, at 4 and 5, and the lookup gives the lower. It also
    // shows that case is ignored beyond the ASCII letters.
    EXPECT_EQ(index, 4);
    EXPECT_FALSE(names.Find("gamma", index));
    // Find sets the index even when it returns false: gamma belongs after Beta at 2 and before
    // Zeta at 3.
    EXPECT_EQ(index, 3) << "where it would go";
}

}  // namespace
}  // namespace vesora::testing
