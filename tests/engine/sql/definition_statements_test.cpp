// Table and index definitions made by SQL and read back through the table
// component's field and index definitions; the maintenance statements with
// their IF EXISTS rule and rows affected; EXPORT and IMPORT of every field
// type; and the transaction statements with their messages.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <utime.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/components/database_component.h"
#include "engine/components/field_index_defs.h"
#include "engine/components/query_component.h"
#include "engine/core/data_directory.h"
#include "engine/tables/data_cursor.h"
#include "engine/core/engine_errors.h"
#include "directory_sql.h"
#include "tests/engine/components/dataset_fixture.h"
#include "tests/engine/tables/older_table_writer.h"

namespace vesora::testing {
namespace {

using TTexts = std::vector<std::string>;

// A default-built value has Code 0, and Error returns that when the statement ran. Tests therefore
// compare Code with 0u to prove that nothing was raised.
struct TSqlError {
    uint32_t Code = 0;
    std::string Message;
    // Line and column count from 1. In "ALTER TABLE t DROP Z" the Z is the twentieth character,
    // and the expected column is 20. Errors without a source position are listed with 0.
    int32_t Line = 0;
    int32_t Column = 0;
};

// Spells the type as the expected texts do. A type without a case here gives "?", so a table with
// an unforeseen type fails by its text instead of passing unnoticed.
const char* TypeName(TFieldType type) {
    switch (type) {
        case ftString: return "String";
        case ftFixedChar: return "FixedChar";
        case ftSmallint: return "Smallint";
        case ftInteger: return "Integer";
        case ftAutoInc: return "AutoInc";
        case ftLargeint: return "Largeint";
        case ftWord: return "Word";
        case ftBoolean: return "Boolean";
        case ftFloat: return "Float";
        case ftCurrency: return "Currency";
        case ftBCD: return "BCD";
        case ftDate: return "Date";
        case ftTime: return "Time";
        case ftDateTime: return "DateTime";
        case ftBytes: return "Bytes";
        case ftVarBytes: return "VarBytes";
        case ftBlob: return "Blob";
        case ftMemo: return "Memo";
        case ftGuid: return "Guid";
        default: return "?";
    }
}

// Fixture for a database named carnet over the test's own folder. The helpers turn definitions,
// records and files into plain text, so a test compares whole lists at once and a mismatch prints
// in readable form.
class SqlDefinitions : public DataSetTest {
protected:
    // The name and the folder are set before Open. The tests that use TVdbQuery find this database
    // by the same name, so changing "carnet" here means changing it there too.
    void SetUp() override {
        Database.SetDatabaseName("carnet");
        Database.SetDirectory(Dir.Path);
        Database.Open();
    }
    void TearDown() override { Database.Close(); }

    // Dereferences the handle of the open database, so it is for use between SetUp and TearDown.
    TDataDirectory& Directory() { return *Database.Handle(); }

    // Runs the statement: its rows affected.
    int32_t Run(const std::string& sql, const TSqlHandlers& handlers = {}) {
        // An engine error passes straight through, so a bare Run in a test also asserts that the
        // statement succeeds. Use Error where a failure is expected.
        return RunDirectorySql(Directory(), sql, handlers);
    }

    // The engine error that preparing and running the statement raises.
    TSqlError Error(const std::string& sql) {
        // Catches engine errors alone. Another kind of exception leaves this method and fails the
        // test, so it can't be mistaken for an expected error.
        try {
            Run(sql);
        } catch (const EVdbEngineError& e) {
            // The message is copied into a std::string, because the text behind what() goes away
            // with the exception once the handler ends.
            return {e.ErrorCode, e.what(), e.ErrorLine, e.ErrorColumn};
        }
        return {};
    }

    // "Name Type Size [required] #FieldNo" per field, in order.
    TTexts Fields(const std::string& table) {
        // The definitions are read through the component without opening the table, so this checks
        // the stored structure and not a cursor's view of it.
        auto component = Table(table);
        TVdbFieldDefs& defs = *component->FieldDefs();
        // Update comes before Count, since the loop must run over the definitions as the table has
        // them now.
        defs.Update();
        TTexts texts;
        for (int i = 0; i < defs.Count(); ++i) {
            const TVdbFieldDef& field = *defs[i];
            // FieldNo is printed from the definition and not from the loop counter, so a field
            // whose number disagrees with its place shows up. Size follows the type: VARCHAR(40)
            // gives 40, DECIMAL(10, 2) gives its scale 2, INTEGER gives 0.
            texts.push_back(field.Name() + " " + TypeName(field.DataType()) + " " + std::to_string(field.Size()) +
                            (field.Required() ? " required" : "") + " #" + std::to_string(field.FieldNo()));
        }
        return texts;
    }

    // "Name(fields) desc:fields P U D C" per index, the primary first.
    TTexts Indexes(const std::string& table) {
        auto component = Table(table);
        TVdbIndexDefs& defs = *component->IndexDefs();
        defs.Update();
        TTexts texts;
        for (int i = 0; i < defs.Count(); ++i) {
            const TVdbIndexDef& index = *defs[i];
            // The primary index has an empty name, so its text starts with the bracket, as in "(A)
            // P U". Several fields are joined by semicolons: PRIMARY KEY (B, A DESC) without case
            // reads "(B;A) desc:A P U C".
            std::string text = index.Name() + "(" + index.Fields() + ")";
            if (!index.DescFields().empty()) text += " desc:" + index.DescFields();
            // The flags are appended in the fixed order P, U, C, and expected texts must keep that
            // order.
            if (index.Options().Contains(ixPrimary)) text += " P";
            if (index.Options().Contains(ixUnique)) text += " U";
            if (index.Options().Contains(ixCaseInsensitive)) text += " C";
            texts.push_back(text);
        }
        return texts;
    }

    // Every record as its field values joined by "|", in the primary index's order.
    TTexts Rows(const std::string& table) {
        // The record order is part of what callers check: after the key moves from A to B, the
        // rows come as "2|deux", "1|un" because deux sorts before un.
        auto dataset = Open(table);
        TTexts texts;
        for (dataset->First(); !dataset->Eof(); dataset->Next()) {
            std::string row;
            for (int i = 0; i < dataset->FieldCount(); ++i) {
                TField& field = *dataset->Fields()->Fields(i);
                // A NULL is written as "<null>" so that it can't be confused with an empty string.
                // The first field gets no separator before it.
                row += (i == 0 ? "" : "|") + (field.IsNull() ? std::string("<null>") : field.AsString());
            }
            texts.push_back(row);
        }
        return texts;
    }

    std::string FilePath(const std::string& name) const { return Dir.Path + "/" + name; }
    // Any failure of stat counts as "not there", which is enough for files in the test's own
    // folder.
    bool FileExists(const std::string& name) const {
        struct stat info {};
        return ::stat(FilePath(name).c_str(), &info) == 0;
    }
    // Opened as binary so that line ends arrive unchanged; the export test compares against
    // "\r\n". A file that can't be opened gives an empty text, not an error.
    std::string FileText(const std::string& name) const {
        std::ifstream in(FilePath(name), std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    TVdbDatabase Database{nullptr};
};

// --- CREATE TABLE -----------------------------------------------------------------------------------------------

TEST_F(SqlDefinitions, CreateTableStructures) {
    // Fields and Indexes hold the expected results in the formats of the fixture's methods of the
    // same names. The primary index is listed first even when the statement declares it last.
    struct TCase {
        const char* Sql;
        TTexts Fields;
        TTexts Indexes;
    } cases[] = {
        // No key: the primary index is RecordID alone.
        {"CREATE TABLE t (Id INTEGER, Nom VARCHAR(40) NOT NULL, Prix DECIMAL(10, 2), Note MEMO)",
         {"Id Integer 0 #1", "Nom String 40 required #2", "Prix BCD 2 #3", "Note Memo 0 #4"},
         {"(RecordID) P U"}},
        {"CREATE TABLE t (Id AUTOINC, Nom CHAR(20), Code BYTES(8), PRIMARY KEY (Id))",
         {"Id AutoInc 0 #1", "Nom FixedChar 20 #2", "Code Bytes 8 #3"},
         {"(Id) P U"}},
        // A descending key field marks itself; NOCASE makes the key case-insensitive.
        {"CREATE TABLE t (A INTEGER, B VARCHAR(10), NOCASE PRIMARY KEY (B, A DESC))",
         {"A Integer 0 #1", "B String 10 #2"},
         {"(B;A) desc:A P U C"}},
        // A UNIQUE column is an index of its name; RecordHash is the system field.
        {"CREATE TABLE t (A INTEGER PRIMARY KEY, B VARCHAR(10) UNIQUE, C INTEGER)",
         {"A Integer 0 #1", "B String 10 #2", "C Integer 0 #3"},
         {"(A) P U", "B(B) U"}},
        {"CREATE TABLE t (A INTEGER, PRIMARY KEY (A, RecordHash))", {"A Integer 0 #1"}, {"(A;RecordHash) P U"}},
        // A PRIMARY KEY written after a UNIQUE column is still the primary index.
        {"CREATE TABLE t (A INTEGER UNIQUE, B INTEGER, PRIMARY KEY (B))",
         {"A Integer 0 #1", "B Integer 0 #2"},
         {"(B) P U", "A(A) U"}},
    };
    for (const TCase& test : cases) {
        SCOPED_TRACE(test.Sql);
        // The cases share one table name, so the table left by the previous case goes first. IF
        // EXISTS covers the first round, when there is none.
        Run("DROP TABLE IF EXISTS t");
        // A definition statement reports no rows affected.
        EXPECT_EQ(Run(test.Sql), 0);
        EXPECT_EQ(Fields("t"), test.Fields);
        EXPECT_EQ(Indexes("t"), test.Indexes);
    }
}

// The table options and the text index are read back through the component and its cursor, since
// the fixture's text helpers don't print them.
TEST_F(SqlDefinitions, CreateTableOptionsAndTextIndex) {
    Run("CREATE TABLE t (Id INTEGER, Texte MEMO, TEXT INDEX (Texte) DESCRIPTION 'Carnet' "
        "USER MAJOR VERSION 3 USER MINOR VERSION 4 LAST AUTOINC 99)");
    auto table = Table("t");
    EXPECT_EQ(table->GetDescription(), "Carnet");
    EXPECT_EQ(table->GetUserMajorVersion(), 3);
    // The cursor exists once the table is open, so the checks on the minor version, the last
    // AUTOINC value and the index descriptors come after this.
    table->Open();
    TDataCursor& cursor = *table->Cursor();
    EXPECT_EQ(cursor.GetUserMinorVersion(), 4);
    EXPECT_EQ(cursor.GetLastAutoIncValue(), 99);
    const TIndexDesc& text = cursor.GetIndexDesc(TextIndex);
    // ASSERT and not EXPECT, so that the element below is read only when the index has its one
    // field. The number 2 is Texte, the second column.
    ASSERT_EQ(text.FieldCount, 1);
    EXPECT_EQ(text.FieldNumbers[0], 2);
    table->Close();
    Run("INSERT INTO t VALUES (1, 'le chat dort')");
    // Shows that the text index serves a search: "chat" is one word of "le chat dort", so the one
    // record is found and updated.
    EXPECT_EQ(Run("UPDATE t SET Id = 2 WHERE TEXTSEARCH('chat' IN Texte)"), 1);
}

TEST_F(SqlDefinitions, DefinitionErrors) {
    Run("CREATE TABLE t (A INTEGER, B INTEGER, PRIMARY KEY (A))");
    // An empty Message matches any text, because find("") returns 0. A Line of 0 means the
    // position isn't checked. Columns point at the offending word: in "CREATE INDEX i ON t (Z)"
    // the Z is character 22.
    struct TCase {
        const char* Sql;
        uint32_t Code;
        const char* Message;
        int32_t Line;
        int32_t Column;
    } cases[] = {
        {"CREATE TABLE u (A INTEGER, PRIMARY KEY (Z))", VDB_SQLPARSE, "Expected column name but instead found Z", 1, 41},
        {"CREATE TABLE t (A INTEGER)", VDB_TABLEEXISTS, "", 0, 0},
        {"ALTER TABLE t ADD a INTEGER", VDB_SQLPARSE, "Duplicate a column not allowed", 1, 19},
        {"ALTER TABLE t DROP Z", VDB_SQLPARSE, "Expected column name but instead found Z", 1, 20},
        {"ALTER TABLE t REDEFINE Z INTEGER", VDB_SQLPARSE, "Expected column name but instead found Z", 1, 24},
        {"ALTER TABLE t ADD PRIMARY KEY (B)", VDB_SQLPARSE,
         "Cannot REDEFINE an existing primary index using the ADD keyword", 1, 19},
        {"CREATE INDEX i ON t (Z)", VDB_SQLPARSE, "Expected column name but instead found Z", 1, 22},
        {"DROP INDEX t.Nothing", VDB_INVALIDINDEXNAME, "", 0, 0},
        {"ALTER TABLE missing ADD X INTEGER", VDB_OSENOENT, "", 0, 0},
    };
    // The cases run against the same table t, so a refused statement that still changed something
    // would show in the checks on t after the loop.
    for (const TCase& test : cases) {
        SCOPED_TRACE(test.Sql);
        const TSqlError error = Error(test.Sql);
        EXPECT_EQ(error.Code, test.Code) << error.Message;
        EXPECT_NE(error.Message.find(test.Message), std::string::npos) << error.Message;
        if (test.Line != 0) {
            EXPECT_EQ(error.Line, test.Line);
            EXPECT_EQ(error.Column, test.Column);
        }
    }
    // With IF NOT EXISTS the table that is there stays as it is.
    Run("INSERT INTO t VALUES (1, 2)");
    // The statement names a quite different column, so a table that had been replaced would be
    // noticed in both the rows and the fields below.
    EXPECT_EQ(Error("CREATE TABLE IF NOT EXISTS t (Z VARCHAR(5))").Code, 0u);
    EXPECT_EQ(Rows("t"), TTexts{"1|2"});
    // Also proves that the refused ALTER statements above left A and B as they were.
    EXPECT_EQ(Fields("t"), (TTexts{"A Integer 0 #1", "B Integer 0 #2"}));
}

// --- Indexes ---------------------------------------------------------------------------------------------------

TEST_F(SqlDefinitions, CreateAndDropIndexes) {
    Run("CREATE TABLE t (A INTEGER, B VARCHAR(10), PRIMARY KEY (A))");
    Run("INSERT INTO t VALUES (1, 'x')");
    // 'x' and 'X' differ as plain text but are the same key once case is ignored. The NOCASE index
    // ParBC accepts them because it isn't unique; the unique one further down must refuse them.
    Run("INSERT INTO t VALUES (2, 'X')");
    Run("CREATE INDEX ParB ON t (B DESC)");
    Run("CREATE NOCASE INDEX ParBC ON t (B)");
    EXPECT_EQ(Indexes("t"), (TTexts{"(A) P U", "ParB(B) desc:B", "ParBC(B) C"}));
    // A unique index over repeating keys is refused and nothing is lost.
    EXPECT_EQ(Error("CREATE UNIQUE NOCASE INDEX Dup ON t (B)").Code, VDB_KEYVIOL);
    // The primary index, ParB and ParBC: the refused index Dup left no definition behind.
    EXPECT_EQ(Indexes("t").size(), 3u);

    // IF [NOT] EXISTS: no-ops.
    EXPECT_EQ(Error("CREATE INDEX IF NOT EXISTS parb ON t (A)").Code, 0u);
    EXPECT_EQ(Error("DROP INDEX IF EXISTS t.Nothing").Code, 0u);
    // The rule covers a missing table as well as a missing index of a table that is there.
    EXPECT_EQ(Error("DROP INDEX IF EXISTS missing.ParB").Code, 0u);

    Run("DROP INDEX t.ParB");
    // ParBC stays although it covers the same column as the dropped ParB.
    EXPECT_EQ(Indexes("t"), (TTexts{"(A) P U", "ParBC(B) C"}));
    // PRIMARY drops the primary key: the RecordID index takes its place; a second time IF EXISTS does nothing.
    Run("DROP INDEX t.PRIMARY");
    EXPECT_EQ(Indexes("t"), (TTexts{"(RecordID) P U", "ParBC(B) C"}));
    EXPECT_EQ(Error("DROP INDEX IF EXISTS t.primary").Code, 0u);
}

// --- ALTER TABLE -------------------------------------------------------------------------------------------------

// Each case starts from its own table of two records; the records are read
// back after the change, so a new field that took an old field's number
// would show that field's values.
TEST_F(SqlDefinitions, AlterTableStructuresAndRecords) {
    // keyed has A as its primary key. unkeyed falls back on the RecordID index, which is the one
    // state where a primary key can be added without dropping one first.
    const char* keyed = "CREATE TABLE t (A INTEGER, B VARCHAR(10), PRIMARY KEY (A))";
    const char* unkeyed = "CREATE TABLE t (A INTEGER, B VARCHAR(10))";
    // Fields, Indexes and Rows are what must be read back after Alter. A position past the end
    // means the last place: Y added AT 9 to a table of three fields becomes field 4. REDEFINE
    // without a type keeps the type, so B NOT NULL stays a String of 10.
    struct TCase {
        const char* Create;
        const char* Alter;
        TTexts Fields;
        TTexts Indexes;
        TTexts Rows;
    } cases[] = {
        {keyed, "ALTER TABLE t ADD X INTEGER AT 1",
         {"X Integer 0 #1", "A Integer 0 #2", "B String 10 #3"}, {"(A) P U"}, {"<null>|1|un", "<null>|2|deux"}},
        {keyed, "ALTER TABLE t ADD X INTEGER AT 2, ADD Y INTEGER AT 9",
         {"A Integer 0 #1", "X Integer 0 #2", "B String 10 #3", "Y Integer 0 #4"}, {"(A) P U"},
         {"1|<null>|un|<null>", "2|<null>|deux|<null>"}},
        // The column added after a drop gets a number of its own, not the dropped one's.
        {keyed, "ALTER TABLE t DROP B, ADD C VARCHAR(10)",
         {"A Integer 0 #1", "C String 10 #2"}, {"(A) P U"}, {"1|<null>", "2|<null>"}},
        {keyed, "ALTER TABLE t REDEFINE B Nom VARCHAR(20) AT 1",
         {"Nom String 20 #1", "A Integer 0 #2"}, {"(A) P U"}, {"un|1", "deux|2"}},
        {keyed, "ALTER TABLE t DROP PRIMARY KEY, ADD PRIMARY KEY (B)",
         {"A Integer 0 #1", "B String 10 #2"}, {"(B) P U"}, {"2|deux", "1|un"}},
        {keyed, "ALTER TABLE t DROP PRIMARY KEY",
         {"A Integer 0 #1", "B String 10 #2"}, {"(RecordID) P U"}, {"1|un", "2|deux"}},
        // On the default RecordID index ADD needs no DROP first.
        {unkeyed, "ALTER TABLE t ADD PRIMARY KEY (B DESC)",
         {"A Integer 0 #1", "B String 10 #2"}, {"(B) desc:B P U"}, {"1|un", "2|deux"}},
        {keyed, "ALTER TABLE t DROP IF EXISTS Y, ADD IF NOT EXISTS a INTEGER, REDEFINE B NOT NULL",
         {"A Integer 0 #1", "B String 10 required #2"}, {"(A) P U"}, {"1|un", "2|deux"}},
    };
    for (const TCase& test : cases) {
        SCOPED_TRACE(test.Alter);
        Run("DROP TABLE IF EXISTS t");
        Run(test.Create);
        // The two records go in before the alteration so that it has values to carry. Their values
        // differ in both columns, so a swapped or misplaced field can't go unseen.
        Run("INSERT INTO t VALUES (1, 'un')");
        Run("INSERT INTO t VALUES (2, 'deux')");
        EXPECT_EQ(Run(test.Alter), 0);
        EXPECT_EQ(Fields("t"), test.Fields);
        EXPECT_EQ(Indexes("t"), test.Indexes);
        // Rows reads in the order of the new primary index: a key on B gives deux before un, and a
        // descending one gives un before deux.
        EXPECT_EQ(Rows("t"), test.Rows);
    }
}

// A prepared ALTER TABLE run a second time works from the table as the first
// run left it: the fields were numbered anew, and descriptors of the table
// before would carry values into the wrong fields.
TEST_F(SqlDefinitions, APreparedAlterTableRunAgainSeesTheAlteredTable) {
    // Fields and Rows describe the table after both runs. In the case whose second run fails, they
    // equal the state after the first run: one X at the front and no half-made second change.
    struct TCase {
        const char* Alter;
        std::string SecondRunError;  // empty: the second run succeeds
        TTexts Fields;
        TTexts Rows;
    } cases[] = {
        {"ALTER TABLE t REDEFINE B VARCHAR(20) AT 1", "", {"B String 20 #1", "A Integer 0 #2"}, {"un|1", "deux|2"}},
        {"ALTER TABLE t ADD X INTEGER AT 1", "Duplicate X column not allowed",
         {"X Integer 0 #1", "A Integer 0 #2", "B String 10 #3"}, {"<null>|1|un", "<null>|2|deux"}},
    };
    for (const TCase& test : cases) {
        SCOPED_TRACE(test.Alter);
        Run("DROP TABLE IF EXISTS t");
        Run("CREATE TABLE t (A INTEGER, B VARCHAR(10), PRIMARY KEY (A))");
        Run("INSERT INTO t VALUES (1, 'un')");
        Run("INSERT INTO t VALUES (2, 'deux')");
        TVdbQuery query(nullptr);
        query.SetDatabaseName("carnet");
        query.SetSQL(test.Alter);
        query.Prepare();
        query.ExecSQL();
        // Without this the test could prove nothing: had the first ExecSQL unprepared the query,
        // the second would have to prepare again and would naturally see the new table.
        ASSERT_TRUE(query.Prepared());
        std::string error;
        try {
            // The same prepared statement runs again. Moving B to the front a second time changes
            // nothing and succeeds, while adding X meets the X of the first run.
            query.ExecSQL();
        } catch (const EVdbEngineError& e) {
            error = e.what();
        }
        // Success needs its own branch, because searching for an empty text would succeed on any
        // message and hide an unexpected error.
        if (test.SecondRunError.empty()) {
            EXPECT_EQ(error, "");
        } else {
            EXPECT_NE(error.find(test.SecondRunError), std::string::npos) << error;
        }
        query.UnPrepare();
        EXPECT_EQ(Fields("t"), test.Fields);
        EXPECT_EQ(Rows("t"), test.Rows);
    }
}

// A definition statement prepared before another statement numbered the
// table's fields anew (a column added at the front) works on the fields by
// name as they stand when it runs: an index over the right column, values
// carried by the right fields.
TEST_F(SqlDefinitions, APreparedDefinitionRunsOnTheFieldsAsTheyStandWhenItRuns) {
    // Prepared is the statement held across the renumbering. The expected lists describe the table
    // after both the added X and that statement.
    struct TCase {
        const char* Prepared;
        TTexts Fields;
        TTexts Indexes;
        TTexts Rows;
    } cases[] = {
        {"CREATE INDEX ParB ON t (B DESC)", {"X Integer 0 #1", "A Integer 0 #2", "B String 10 #3"},
         {"(A) P U", "ParB(B) desc:B"}, {"<null>|1|un", "<null>|2|deux"}},
        {"CREATE UNIQUE INDEX ParAB ON t (A, B)", {"X Integer 0 #1", "A Integer 0 #2", "B String 10 #3"},
         {"(A) P U", "ParAB(A;B) U"}, {"<null>|1|un", "<null>|2|deux"}},
        {"ALTER TABLE t DROP B", {"X Integer 0 #1", "A Integer 0 #2"}, {"(A) P U"}, {"<null>|1", "<null>|2"}},
        {"ALTER TABLE t REDEFINE A SMALLINT", {"X Integer 0 #1", "A Smallint 0 #2", "B String 10 #3"}, {"(A) P U"},
         {"<null>|1|un", "<null>|2|deux"}},
    };
    for (const TCase& test : cases) {
        SCOPED_TRACE(test.Prepared);
        Run("DROP TABLE IF EXISTS t");
        Run("CREATE TABLE t (A INTEGER, B VARCHAR(10), PRIMARY KEY (A))");
        Run("INSERT INTO t VALUES (1, 'un')");
        Run("INSERT INTO t VALUES (2, 'deux')");
        TVdbQuery query(nullptr);
        query.SetDatabaseName("carnet");
        query.SetSQL(test.Prepared);
        query.Prepare();
        // Runs between Prepare and ExecSQL. It moves A from number 1 to 2 and B from 2 to 3, so a
        // statement that had kept number 2 for B would now work on A: DROP B, for one, would
        // remove the key column.
        Run("ALTER TABLE t ADD X INTEGER AT 1");
        query.ExecSQL();
        query.UnPrepare();
        EXPECT_EQ(Fields("t"), test.Fields);
        EXPECT_EQ(Indexes("t"), test.Indexes);
        EXPECT_EQ(Rows("t"), test.Rows);
    }
    // A prepared CREATE INDEX run again after its index was dropped and the
    // fields renumbered indexes the column it names.
    Run("DROP TABLE IF EXISTS t");
    // No primary key this time, so the list at the end shows the RecordID index beside ParB.
    Run("CREATE TABLE t (A INTEGER, B VARCHAR(10))");
    TVdbQuery query(nullptr);
    query.SetDatabaseName("carnet");
    query.SetSQL("CREATE INDEX ParB ON t (B)");
    query.Prepare();
    query.ExecSQL();
    // The index must go before the second run, which would otherwise ask for a name already in
    // use.
    Run("DROP INDEX t.ParB");
    Run("ALTER TABLE t ADD X INTEGER AT 1");
    query.ExecSQL();
    query.UnPrepare();
    EXPECT_EQ(Indexes("t"), (TTexts{"(RecordID) P U", "ParB(B)"}));
}

// Tells whether the table was written by its files' modification times: both files are given an
// old time, the statement runs, and a file with another time must have been written.
TEST_F(SqlDefinitions, AlterTableWritesOnlyWhenSomethingChanges) {
    Run("CREATE TABLE t (A INTEGER, B VARCHAR(10), PRIMARY KEY (A))");
    Run("INSERT INTO t VALUES (1, 'un')");
    const TTexts files = {"t.dat", "t.idx"};
    // The lambda returns nothing because ASSERT needs a void function. A failure here leaves the
    // lambda, not the whole test.
    const auto age = [&] {
        for (const std::string& file : files) {
            const struct utimbuf old{1000000000, 1000000000};
            ASSERT_EQ(::utime(FilePath(file).c_str(), &old), 0) << file;
        }
    };
    // Names the files whose time is no longer the one age set. The info starts zeroed, so a file
    // that has vanished has time 0 and is reported as changed too.
    const auto modified = [&] {
        TTexts changed;
        for (const std::string& file : files) {
            struct stat info {};
            ::stat(FilePath(file).c_str(), &info);
            if (info.st_mtime != 1000000000) changed.push_back(file);
        }
        return changed;
    };
    // Each of these asks for what is already so: Y isn't there, b is the existing B in another
    // case, A is already first, and place 5 of a two-field table means the last, where B stands.
    for (const char* sql : {"ALTER TABLE t DROP IF EXISTS Y", "ALTER TABLE t ADD IF NOT EXISTS b INTEGER",
                            "ALTER TABLE t REDEFINE A AT 1", "ALTER TABLE t REDEFINE B AT 5",
                            "ALTER TABLE t DROP IF EXISTS Y NOBACKUP"}) {
        SCOPED_TRACE(sql);
        // Set again before each statement, so that a write is charged to the statement that made
        // it.
        age();
        EXPECT_EQ(Run(sql), 0);
        EXPECT_EQ(modified(), TTexts{});
    }
    // Four of the five statements allow backups, so a needless rewrite by one of them would have
    // left this file.
    EXPECT_FALSE(FileExists("t.dbk"));

    // A change rewrites the table; its old files stay as backups unless NOBACKUP.
    Run("ALTER TABLE t REDEFINE B VARCHAR(20) NOBACKUP");
    // The NOBACKUP change has to come first. Once a later change has made t.dbk, its absence can
    // no longer be checked.
    EXPECT_FALSE(FileExists("t.dbk"));
    Run("ALTER TABLE t REDEFINE B VARCHAR(30)");
    EXPECT_TRUE(FileExists("t.dbk"));
    EXPECT_EQ(Fields("t"), (TTexts{"A Integer 0 #1", "B String 30 #2"}));
    EXPECT_EQ(Rows("t"), TTexts{"1|un"});
}

// A value that does not fit its new field goes to the statement's data-lost
// handler, whose answer decides whether the alteration goes on.
TEST_F(SqlDefinitions, AlterTableAsksTheDataLostHandler) {
    // NoHandler leaves the handler unset, and the expected results are then those of Continue.
    // ContinueStopAsking goes on as well but wants no further questions.
    enum TAnswer { NoHandler, Continue, ContinueStopAsking, Stop };
    // Reports lists the handler's calls in order. With VARCHAR(5), "court" has exactly five
    // letters and fits, while the other two values don't. That gives two reports when asked each
    // time and one after stopAsking. A value that doesn't fit becomes NULL; it isn't cut short.
    struct TCase {
        const char* Sql;
        TAnswer Answer;
        TTexts Reports;
        TTexts Fields;
        TTexts Rows;
    } cases[] = {
        {"ALTER TABLE t REDEFINE B VARCHAR(5)", NoHandler, {},
         {"A Integer 0 #1", "B String 5 #2"}, {"1|court", "2|<null>", "3|<null>"}},
        {"ALTER TABLE t REDEFINE B VARCHAR(5)", Continue, {"conversion B", "conversion B"},
         {"A Integer 0 #1", "B String 5 #2"}, {"1|court", "2|<null>", "3|<null>"}},
        {"ALTER TABLE t REDEFINE B VARCHAR(5)", ContinueStopAsking, {"conversion B"},
         {"A Integer 0 #1", "B String 5 #2"}, {"1|court", "2|<null>", "3|<null>"}},
        {"ALTER TABLE t REDEFINE B VARCHAR(5)", Stop, {"conversion B"},
         {"A Integer 0 #1", "B String 20 #2"}, {"1|court", "2|bien trop long", "3|encore trop long"}},
        {"ALTER TABLE t DROP B", Stop, {"deletion B"},
         {"A Integer 0 #1", "B String 20 #2"}, {"1|court", "2|bien trop long", "3|encore trop long"}},
        {"ALTER TABLE t DROP B", ContinueStopAsking, {"deletion B"}, {"A Integer 0 #1"}, {"1", "2", "3"}},
    };
    for (const TCase& test : cases) {
        // The same statement appears with several answers, so the trace needs the answer to tell
        // the cases apart.
        SCOPED_TRACE(std::string(test.Sql) + " answer " + std::to_string(test.Answer));
        Run("DROP TABLE IF EXISTS t");
        Run("CREATE TABLE t (A INTEGER, B VARCHAR(20), PRIMARY KEY (A))");
        Run("INSERT INTO t VALUES (1, 'court')");
        Run("INSERT INTO t VALUES (2, 'bien trop long')");
        Run("INSERT INTO t VALUES (3, 'encore trop long')");
        TTexts reports;
        TSqlHandlers handlers;
        // The handler is assigned only when the case has an answer; otherwise the statement runs
        // with an empty one.
        if (test.Answer != NoHandler)
            handlers.DataLost = [&](TDataLossCause cause, const std::string& context, bool& continueOn,
                                    bool& stopAsking) {
                reports.push_back((cause == dlFieldConversion ? "conversion " : cause == dlFieldDeletion ? "deletion "
                                                                                                         : "other ") +
                                  context);
                // Both flags are references that carry the answer back to the engine. Stop clears
                // continueOn.
                continueOn = test.Answer != Stop;
                stopAsking = test.Answer == ContinueStopAsking;
            };
        // A stopped alteration returns 0 and raises nothing, just like one that went through. The
        // difference shows in the table: B is still a String of 20 with its long values.
        EXPECT_EQ(Run(test.Sql, handlers), 0);
        EXPECT_EQ(reports, test.Reports);
        EXPECT_EQ(Fields("t"), test.Fields);
        EXPECT_EQ(Rows("t"), test.Rows);
    }
}

TEST_F(SqlDefinitions, AlterTableReportsProgressAndLendsANewPassword) {
    Run("CREATE TABLE t (A INTEGER, B VARCHAR(10))");
    for (int i = 1; i <= 20; ++i) Run("INSERT INTO t VALUES (" + std::to_string(i) + ", 'x')");
    std::vector<int32_t> percents;
    TSqlHandlers handlers;
    // The percentages are collected in the order in which they arrive, which the checks on rising
    // values depend on.
    handlers.Progress = [&](int32_t percent) { percents.push_back(percent); };
    Run("ALTER TABLE t REDEFINE B VARCHAR(20) ENCRYPTED WITH 'Sésame'", handlers);
    // Must stop the test here when nothing was reported, because back() on an empty vector is
    // undefined.
    ASSERT_FALSE(percents.empty());
    EXPECT_EQ(percents.back(), 100);
    // is_sorted allows equal neighbours, so a percentage may be repeated but may never fall.
    EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()));

    // The password served the alteration only: the table now asks for it.
    TDataSession& session = Directory().Session;
    EXPECT_FALSE(session.HasPassword("Sésame"));
    // Any engine error will do; the point is that the table doesn't open without the password.
    EXPECT_NE(EngineCodeOf([&] { Open("t"); }), 0u);
    session.AddPassword("Sésame");
    // With the password added to the session, the twenty records are readable, so the encrypted
    // rewrite kept them.
    EXPECT_EQ(Rows("t").size(), 20u);
    EXPECT_EQ(Fields("t"), (TTexts{"A Integer 0 #1", "B String 20 #2"}));
}

// --- EMPTY, OPTIMIZE, VERIFY, REPAIR, UPGRADE ----------------------------------------------------------------

TEST_F(SqlDefinitions, EmptyAndOptimizeCountTheirRows) {
    Run("CREATE TABLE t (A INTEGER, B VARCHAR(10), PRIMARY KEY (A))");
    Run("CREATE INDEX ParB ON t (B)");
    // B runs against A: record 1 has n9 and record 9 has n1. An OPTIMIZE by ParB therefore has a
    // different order to work with than one by the primary key.
    for (int i = 1; i <= 9; ++i) Run("INSERT INTO t VALUES (" + std::to_string(i) + ", 'n" + std::to_string(10 - i) + "')");
    // Leaves records 1 to 6, the six that the first cases count.
    Run("DELETE FROM t WHERE A > 6");
    // The cases form a sequence on one table and can't be reordered. NOBACKUP runs before a t.dbk
    // exists, the first EMPTY counts the six records it removes, and the statements after it find
    // none.
    struct TCase {
        const char* Sql;
        int32_t Rows;
        bool Backup;  // the old files stay beside the table
        TTexts Ids;
    } cases[] = {
        {"OPTIMIZE TABLE t NOBACKUP", 6, false, {"1", "2", "3", "4", "5", "6"}},
        {"OPTIMIZE TABLE t ON ParB", 6, true, {"1", "2", "3", "4", "5", "6"}},
        {"EMPTY TABLE t", 6, true, {}},
        {"EMPTY TABLE t", 0, true, {}},
        {"OPTIMIZE TABLE t", 0, true, {}},
    };
    for (const TCase& test : cases) {
        SCOPED_TRACE(test.Sql);
        std::vector<int32_t> percents;
        TSqlHandlers handlers;
        handlers.Progress = [&](int32_t percent) { percents.push_back(percent); };
        EXPECT_EQ(Run(test.Sql, handlers), test.Rows);
        EXPECT_EQ(FileExists("t.dbk"), test.Backup);
        // Read through the primary index, so the ids come in key order even after optimizing on
        // ParB.
        EXPECT_EQ(Column(*Open("t"), "A"), test.Ids);
        // rfind with position 0 is a test for a prefix. OPTIMIZE must report progress up to 100,
        // while EMPTY must report none.
        if (std::string(test.Sql).rfind("OPTIMIZE", 0) == 0) {
            ASSERT_FALSE(percents.empty());
            EXPECT_EQ(percents.back(), 100);
        } else {
            EXPECT_TRUE(percents.empty());
        }
    }
    // The definitions outlive the records: both indexes are still there after emptying.
    EXPECT_EQ(Indexes("t"), (TTexts{"(A) P U", "ParB(B)"}));
    // Key 1 was in use before the table was emptied. That it can be inserted again shows that no
    // old key is left in the index.
    Run("INSERT INTO t VALUES (1, 'encore')");
    EXPECT_EQ(Rows("t"), TTexts{"1|encore"});
}

// A record count in the data header that the records belie: VERIFY only
// reports it, REPAIR mends it.
TEST_F(SqlDefinitions, VerifyReportsAndRepairMends) {
    Run("CREATE TABLE t (A INTEGER, B VARCHAR(10), PRIMARY KEY (A))");
    for (int i = 1; i <= 9; ++i) Run("INSERT INTO t VALUES (" + std::to_string(i) + ", 'x')");
    {
        // Opening for both input and output keeps the file's contents; output alone would truncate
        // it. The stream closes at the end of the block, so the bytes are in the file before
        // VERIFY reads it.
        std::fstream file(FilePath("t.dat"), std::ios::binary | std::ios::in | std::ios::out);
        const int32_t count = 12;
        // Overwrites four bytes in the middle of the header. If the header layout changes, this
        // offset must follow, or the log won't name the finding the cases look for.
        file.seekp(41);
        file.write(reinterpret_cast<const char*>(&count), 4);
    }
    const std::string finding = "Invalid total record count of 12";
    // The order carries the proof. The second VERIFY still finds the damage, so the first one
    // changed nothing. REPAIR names it while mending, and the VERIFY after that no longer finds
    // it.
    struct TCase {
        const char* Sql;
        bool Found;        // the log names the damage
        std::string Step;  // a step reported at 100
    } cases[] = {
        {"VERIFY TABLE t", true, "Verifying record, index, and BLOB data"},
        {"VERIFY TABLE t", true, "Verifying record, index, and BLOB data"},
        {"REPAIR TABLE t", true, "Repairing record, index, and BLOB data"},
        {"VERIFY TABLE t", false, "Verifying record, index, and BLOB data"},
        {"REPAIR TABLE t FORCEINDEXREBUILD", false, "Rebuilding indexes"},
    };
    for (const TCase& test : cases) {
        SCOPED_TRACE(test.Sql);
        TTexts log;
        std::vector<std::pair<std::string, int32_t>> steps;
        TSqlHandlers handlers;
        handlers.Log = [&](const std::string& line) { log.push_back(line); };
        handlers.StepProgress = [&](const std::string& step, int32_t percent) { steps.emplace_back(step, percent); };
        EXPECT_EQ(Run(test.Sql, handlers), 0);
        // Compares the start of each line only, so text that follows the finding doesn't matter.
        const bool found = std::any_of(log.begin(), log.end(),
                                       [&](const std::string& line) { return line.rfind(finding, 0) == 0; });
        EXPECT_EQ(found, test.Found);
        // Guards the back() below against an empty log.
        ASSERT_FALSE(log.empty());
        EXPECT_NE(log.back().find(" completed at "), std::string::npos) << log.back();
        // The step's name and its 100 must come in one report, so a step that was begun but not
        // finished doesn't pass.
        EXPECT_NE(std::find(steps.begin(), steps.end(), std::pair<std::string, int32_t>{test.Step, 100}), steps.end());
    }
    // The nine records survived both repairs, and the false count of 12 added none.
    EXPECT_EQ(Rows("t").size(), 9u);
    // Without handlers the table is checked all the same.
    EXPECT_EQ(Run("VERIFY TABLE t"), 0);
}

TEST_F(SqlDefinitions, UpgradeConvertsAnOlderTable) {
    TOlderTable older;
    older.Version = Older200;
    older.Fields = {{.Name = "Nom", .DataType = TYPE_STRING, .Size = 20}, {.Name = "Age", .DataType = TYPE_INTEGER}};
    // Record 1 holds "Nom1" and 21, record 3 "Nom3" and 23, which are the rows expected after the
    // upgrade.
    for (int32_t id = 1; id <= 3; ++id)
        older.Records.push_back({.RecordID = id, .Values = {OlderText("Nom" + std::to_string(id)), OlderOf<int32_t>(20 + id)}});
    older.Indexes = {{.Name = "", .Fields = {0xFFFF}, .KeySize = 5, .Unique = true}};
    WriteOlderTable(Dir.File("Ancien"), older);
    // An older table is refused on opening, which proves that the writer really made one and that
    // the upgrade below has work to do.
    EXPECT_EQ(EngineCodeOf([&] { Open("Ancien"); }), VDB_OLDVERSION);

    TTexts log, steps;
    TSqlHandlers handlers;
    handlers.Log = [&](const std::string& line) { log.push_back(line); };
    // Step and percentage are joined into one text, so finishing the records of this table is
    // looked up as "Upgrading records for Ancien 100".
    handlers.StepProgress = [&](const std::string& step, int32_t percent) {
        steps.push_back(step + " " + std::to_string(percent));
    };
    EXPECT_EQ(Run("UPGRADE TABLE Ancien", handlers), 0);
    ASSERT_FALSE(log.empty());
    EXPECT_NE(log.back().find("completed at"), std::string::npos) << log.back();
    EXPECT_NE(std::find(steps.begin(), steps.end(), "Upgrading records for Ancien 100"), steps.end());
    EXPECT_EQ(Fields("Ancien"), (TTexts{"Nom String 20 #1", "Age Integer 0 #2"}));
    // Reading the rows also shows that the table now opens, which it refused to do before.
    EXPECT_EQ(Rows("Ancien"), (TTexts{"Nom1|21", "Nom2|22", "Nom3|23"}));
    // A table of the current version is left as it is.
    EXPECT_EQ(Run("UPGRADE TABLE Ancien"), 0);
    EXPECT_EQ(Rows("Ancien").size(), 3u);
}

// --- DROP, RENAME, IF EXISTS ---------------------------------------------------------------------------------

TEST_F(SqlDefinitions, DropAndRenameTables) {
    Run("CREATE TABLE t (A INTEGER)");
    Run("INSERT INTO t VALUES (7)");
    // Every table statement with IF EXISTS does nothing on a missing table.
    for (const char* sql : {"DROP TABLE IF EXISTS missing", "RENAME TABLE IF EXISTS missing TO other",
                            "EMPTY TABLE IF EXISTS missing", "OPTIMIZE TABLE IF EXISTS missing NOBACKUP",
                            "VERIFY TABLE IF EXISTS missing", "REPAIR TABLE IF EXISTS missing",
                            "UPGRADE TABLE IF EXISTS missing",
                            "EXPORT TABLE IF EXISTS missing TO \"x.txt\"", "IMPORT TABLE IF EXISTS missing FROM \"x.txt\"",
                            "ALTER TABLE IF EXISTS missing ADD X INTEGER", "DROP INDEX IF EXISTS missing.PRIMARY"}) {
        SCOPED_TRACE(sql);
        EXPECT_EQ(Error(sql).Code, 0u);
    }
    // EXPORT made no file. The IMPORT in the list therefore named a file that didn't exist and
    // still raised nothing, as the missing table alone decides.
    EXPECT_FALSE(FileExists("x.txt"));
    EXPECT_FALSE(FileExists("other.dat"));

    // The new name stays in the database, whatever folder it is written with.
    Run("RENAME TABLE t TO \"../elsewhere/u\"");
    EXPECT_TRUE(FileExists("u.dat"));
    EXPECT_FALSE(FileExists("t.dat"));
    EXPECT_EQ(Fields("u"), TTexts{"A Integer 0 #1"});
    Run("DROP TABLE u");
    EXPECT_FALSE(FileExists("u.dat"));
    // The counterpart of the list above: without IF EXISTS a missing table is an error.
    EXPECT_EQ(Error("DROP TABLE u").Code, VDB_OSENOENT);
}

// --- EXPORT and IMPORT -------------------------------------------------------------------------------------

TEST_F(SqlDefinitions, ExportWithAnUnknownColumnWritesNothing) {
    Run("CREATE TABLE t (A INTEGER, B VARCHAR(10))");
    Run("INSERT INTO t VALUES (1, 'un')");
    const std::string file = FilePath("x.txt");
    const TSqlError error = Error("EXPORT TABLE t TO \"" + file + "\" COLUMNS (A, Z)");
    // Z is the second column of the list, so a file begun before the whole list was checked would
    // already be there.
    EXPECT_EQ(error.Code, VDB_OUTOFRANGE) << error.Message;
    EXPECT_FALSE(FileExists("x.txt"));
    // Column names match in any case, and the file follows the order of the list, not that of the
    // table: b comes before A.
    EXPECT_EQ(Run("EXPORT TABLE t TO \"" + file + "\" COLUMNS (b, A)"), 1);
    // Text is quoted and the number is not, and the record ends with a carriage return and line
    // feed.
    EXPECT_EQ(FileText("x.txt"), "\"un\",1\r\n");
}

// Every field type but BLOBs, which delimited text does not carry (they come back NULL).
TEST_F(SqlDefinitions, ExportThenImportRoundTripsEveryFieldType) {
    // One list for both tables, so that source and target can't drift apart. The memo must stay
    // last, because the expected rows below are built by replacing the last value.
    const std::string columns =
        "Id INTEGER, S VARCHAR(20), C CHAR(4), Sm SMALLINT, W WORD, L LARGEINT, F FLOAT, M MONEY, "
        "N DECIMAL(10, 2), D DATE, T TIME, Ts TIMESTAMP, B BOOLEAN, G GUID, Me MEMO";
    Run("CREATE TABLE src (" + columns + ")");
    Run("CREATE TABLE dst (" + columns + ")");
    // The values strain the format: the text holds a comma and quotes, 65535 is the largest 16-bit
    // number, 8589934592 needs more than 32 bits, and the date is a leap day.
    Run("INSERT INTO src VALUES (1, 'Dupont, \"Jo\"', 'abcd', -7, 65535, 8589934592, -2.5, 12.25, 1234.56, "
        "CAST('2024-02-29' AS DATE), CAST('13:45:30' AS TIME), CAST('2024-02-29 13:45:30' AS TIMESTAMP), TRUE, "
        "'{12345678-1234-1234-1234-123456789ABC}', 'memo')");
    // Leaves the other columns NULL, to show that they come back as NULL. The text adds an
    // accented letter and a semicolon.
    Run("INSERT INTO src (Id, S) VALUES (2, 'élan; vital')");
    const std::string file = FilePath("every.txt");
    EXPECT_EQ(Run("EXPORT TABLE src TO \"" + file + "\" WITH HEADERS"), 2);
    // WITH HEADERS must match the export. The count of 2 shows that the heading line wasn't taken
    // as a record.
    EXPECT_EQ(Run("IMPORT TABLE dst FROM \"" + file + "\" WITH HEADERS"), 2);

    TTexts expected = Rows("src");
    // Cuts at the last bar and puts NULL for the memo: a row ending in "|memo" now ends in
    // "|<null>". The second row had NULL there already and comes out the same.
    for (std::string& row : expected) row = row.substr(0, row.rfind('|')) + "|<null>";
    EXPECT_EQ(Rows("dst"), expected);

    // The file as another program's CSV reader sees it.
    {
        // The block closes the stream, so the script is completely written before python3 starts.
        std::ofstream script(FilePath("read.py"));
        script << "import csv, sys\n"
                  "for row in csv.reader(open(sys.argv[1], newline='', encoding='utf-8')):\n"
                  "    print('|'.join(row))\n";
    }
    // The quotes keep a path with spaces as one argument for the shell. The test needs python3 on
    // the machine's path.
    const std::string command = "python3 '" + FilePath("read.py") + "' '" + file + "'";
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    // A line longer than the buffer arrives in several pieces, which the loop joins again.
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) output += buffer;
    // pclose waits for the script and returns its status, which is not zero if the script failed
    // or python3 wasn't found.
    ASSERT_EQ(::pclose(pipe), 0) << output;
    // Shows the file's own spelling: times on a 12-hour clock, so 13:45:30 is 01:45:30.000 PM,
    // TRUE as True, and both NULLs and the memo as empty fields.
    EXPECT_EQ(output,
              "Id|S|C|Sm|W|L|F|M|N|D|T|Ts|B|G|Me\n"
              "1|Dupont, \"Jo\"|abcd|-7|65535|8589934592|-2.5|12.25|1234.56|2024-02-29|01:45:30.000 PM|"
              "2024-02-29 01:45:30.000 PM|True|{12345678-1234-1234-1234-123456789ABC}|\n"
              "2|élan; vital|||||||||||||\n");
}

// --- Transactions ----------------------------------------------------------------------------------------------

TEST_F(SqlDefinitions, TransactionStatements) {
    Run("CREATE TABLE t (A INTEGER)");
    // A local database is named by its folder, without the closing slash.
    std::string database = Dir.Path;
    while (database.size() > 1 && database.back() == '/') database.pop_back();
    // The cases run in sequence and depend on each other: the refused second START leaves the
    // first transaction in progress, ROLLBACK WORK ends it, and so the START after it is allowed.
    struct TCase {
        const char* Sql;
        const char* Message;  // empty: it runs
    } cases[] = {
        {"COMMIT", "No transaction in progress for "},
        {"ROLLBACK", "No transaction in progress for "},
        {"START TRANSACTION", ""},
        {"START TRANSACTION", "Transaction already in progress for "},
        {"ROLLBACK WORK", ""},
        {"START TRANSACTION WITH t", ""},
        {"COMMIT FLUSH", ""},
    };
    for (const TCase& test : cases) {
        SCOPED_TRACE(test.Sql);
        const TSqlError error = Error(test.Sql);
        // An empty Message marks a statement that must run, so there is no error text to look at.
        if (*test.Message == 0) {
            EXPECT_EQ(error.Code, 0u) << error.Message;
            continue;
        }
        EXPECT_EQ(error.Code, VDB_SQLEXEC);
        EXPECT_NE(error.Message.find(std::string(test.Message) + database + " database"), std::string::npos)
            << error.Message;
    }

    // One record is rolled back and one committed, and the value tells them apart: 1 in the table
    // would mean a failed rollback, a missing 2 a lost commit.
    Run("START TRANSACTION");
    Run("INSERT INTO t VALUES (1)");
    Run("ROLLBACK");
    Run("START TRANSACTION WITH t");
    Run("INSERT INTO t VALUES (2)");
    Run("COMMIT");
    EXPECT_FALSE(Directory().InTransaction());
    auto table = Open("t");
    EXPECT_EQ(Column(*table, "A"), TTexts{"2"});
}

}  // namespace
}  // namespace vesora::testing
