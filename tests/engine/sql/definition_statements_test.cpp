// Table and index definitions made by SQL and read back through the table
// component's field and index definitions; the maintenance statements with
// their IF EXISTS rule and rows affected; EXPORT and IMPORT of every field
// type; and the transaction statements with their messages.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/components/database_component.h"
#include "engine/components/field_index_defs.h"
#include "engine/core/data_directory.h"
#include "engine/tables/data_cursor.h"
#include "engine/core/engine_errors.h"
#include "directory_sql.h"
#include "tests/engine/components/dataset_fixture.h"

namespace vesora::testing {
namespace {

using TTexts = std::vector<std::string>;

struct TSqlError {
    uint32_t Code = 0;
    std::string Message;
    int32_t Line = 0;
    int32_t Column = 0;
};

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

class SqlDefinitions : public DataSetTest {
protected:
    void SetUp() override {
        Database.SetDatabaseName("carnet");
        Database.SetDirectory(Dir.Path);
        Database.Open();
    }
    void TearDown() override { Database.Close(); }

    TDataDirectory& Directory() { return *Database.Handle(); }

    // Runs the statement: its rows affected.
    int32_t Run(const std::string& sql) { return RunDirectorySql(Directory(), sql); }

    // The engine error that preparing and running the statement raises.
    TSqlError Error(const std::string& sql) {
        try {
            Run(sql);
        } catch (const EVdbEngineError& e) {
            return {e.ErrorCode, e.what(), e.ErrorLine, e.ErrorColumn};
        }
        return {};
    }

    // "Name Type Size [required] #FieldNo" per field, in order.
    TTexts Fields(const std::string& table) {
        auto component = Table(table);
        TVdbFieldDefs& defs = *component->FieldDefs();
        defs.Update();
        TTexts texts;
        for (int i = 0; i < defs.Count(); ++i) {
            const TVdbFieldDef& field = *defs[i];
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
            std::string text = index.Name() + "(" + index.Fields() + ")";
            if (!index.DescFields().empty()) text += " desc:" + index.DescFields();
            if (index.Options().Contains(ixPrimary)) text += " P";
            if (index.Options().Contains(ixUnique)) text += " U";
            if (index.Options().Contains(ixCaseInsensitive)) text += " C";
            texts.push_back(text);
        }
        return texts;
    }

    std::string FilePath(const std::string& name) const { return Dir.Path + "/" + name; }
    bool FileExists(const std::string& name) const {
        struct stat info {};
        return ::stat(FilePath(name).c_str(), &info) == 0;
    }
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
        Run("DROP TABLE IF EXISTS t");
        EXPECT_EQ(Run(test.Sql), 0);
        EXPECT_EQ(Fields("t"), test.Fields);
        EXPECT_EQ(Indexes("t"), test.Indexes);
    }
}

TEST_F(SqlDefinitions, CreateTableOptionsAndTextIndex) {
    Run("CREATE TABLE t (Id INTEGER, Texte MEMO, TEXT INDEX (Texte) DESCRIPTION 'Carnet' "
        "USER MAJOR VERSION 3 USER MINOR VERSION 4 LAST AUTOINC 99)");
    auto table = Table("t");
    EXPECT_EQ(table->GetDescription(), "Carnet");
    EXPECT_EQ(table->GetUserMajorVersion(), 3);
    table->Open();
    TDataCursor& cursor = *table->Cursor();
    EXPECT_EQ(cursor.GetUserMinorVersion(), 4);
    EXPECT_EQ(cursor.GetLastAutoIncValue(), 99);
    const TIndexDesc& text = cursor.GetIndexDesc(TextIndex);
    ASSERT_EQ(text.FieldCount, 1);
    EXPECT_EQ(text.FieldNumbers[0], 2);
    table->Close();
    Run("INSERT INTO t VALUES (1, 'le chat dort')");
    EXPECT_EQ(Run("UPDATE t SET Id = 2 WHERE TEXTSEARCH('chat' IN Texte)"), 1);
}

TEST_F(SqlDefinitions, DefinitionErrors) {
    Run("CREATE TABLE t (A INTEGER, B INTEGER, PRIMARY KEY (A))");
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
    EXPECT_EQ(Fields("t"), (TTexts{"A Integer 0 #1", "B Integer 0 #2"}));
}

// --- Indexes ---------------------------------------------------------------------------------------------------

TEST_F(SqlDefinitions, CreateAndDropIndexes) {
    Run("CREATE TABLE t (A INTEGER, B VARCHAR(10), PRIMARY KEY (A))");
    Run("INSERT INTO t VALUES (1, 'x')");
    Run("INSERT INTO t VALUES (2, 'X')");
    Run("CREATE INDEX ParB ON t (B DESC)");
    Run("CREATE NOCASE INDEX ParBC ON t (B)");
    EXPECT_EQ(Indexes("t"), (TTexts{"(A) P U", "ParB(B) desc:B", "ParBC(B) C"}));
    // A unique index over repeating keys is refused and nothing is lost.
    EXPECT_EQ(Error("CREATE UNIQUE NOCASE INDEX Dup ON t (B)").Code, VDB_KEYVIOL);
    EXPECT_EQ(Indexes("t").size(), 3u);

    // IF [NOT] EXISTS: no-ops.
    EXPECT_EQ(Error("CREATE INDEX IF NOT EXISTS parb ON t (A)").Code, 0u);
    EXPECT_EQ(Error("DROP INDEX IF EXISTS t.Nothing").Code, 0u);
    EXPECT_EQ(Error("DROP INDEX IF EXISTS missing.ParB").Code, 0u);

    Run("DROP INDEX t.ParB");
    EXPECT_EQ(Indexes("t"), (TTexts{"(A) P U", "ParBC(B) C"}));
    // PRIMARY drops the primary key: the RecordID index takes its place; a second time IF EXISTS does nothing.
    Run("DROP INDEX t.PRIMARY");
    EXPECT_EQ(Indexes("t"), (TTexts{"(RecordID) P U", "ParBC(B) C"}));
    EXPECT_EQ(Error("DROP INDEX IF EXISTS t.primary").Code, 0u);
}

// --- DROP, RENAME, IF EXISTS ---------------------------------------------------------------------------------

TEST_F(SqlDefinitions, DropAndRenameTables) {
    Run("CREATE TABLE t (A INTEGER)");
    Run("INSERT INTO t VALUES (7)");
    // Every table statement with IF EXISTS does nothing on a missing table.
    for (const char* sql : {"DROP TABLE IF EXISTS missing", "RENAME TABLE IF EXISTS missing TO other",
                            "EXPORT TABLE IF EXISTS missing TO \"x.txt\"", "IMPORT TABLE IF EXISTS missing FROM \"x.txt\"",
                            "ALTER TABLE IF EXISTS missing ADD X INTEGER", "DROP INDEX IF EXISTS missing.PRIMARY"}) {
        SCOPED_TRACE(sql);
        EXPECT_EQ(Error(sql).Code, 0u);
    }
    EXPECT_FALSE(FileExists("x.txt"));
    EXPECT_FALSE(FileExists("other.dat"));

    // The new name stays in the database, whatever folder it is written with.
    Run("RENAME TABLE t TO \"../elsewhere/u\"");
    EXPECT_TRUE(FileExists("u.dat"));
    EXPECT_FALSE(FileExists("t.dat"));
    EXPECT_EQ(Fields("u"), TTexts{"A Integer 0 #1"});
    Run("DROP TABLE u");
    EXPECT_FALSE(FileExists("u.dat"));
    EXPECT_EQ(Error("DROP TABLE u").Code, VDB_OSENOENT);
}

// --- EXPORT and IMPORT -------------------------------------------------------------------------------------

TEST_F(SqlDefinitions, ExportWithAnUnknownColumnWritesNothing) {
    Run("CREATE TABLE t (A INTEGER, B VARCHAR(10))");
    Run("INSERT INTO t VALUES (1, 'un')");
    const std::string file = FilePath("x.txt");
    const TSqlError error = Error("EXPORT TABLE t TO \"" + file + "\" COLUMNS (A, Z)");
    EXPECT_EQ(error.Code, VDB_OUTOFRANGE) << error.Message;
    EXPECT_FALSE(FileExists("x.txt"));
    EXPECT_EQ(Run("EXPORT TABLE t TO \"" + file + "\" COLUMNS (b, A)"), 1);
    EXPECT_EQ(FileText("x.txt"), "\"un\",1\r\n");
}

// Every field type but BLOBs, which delimited text does not carry (they come back NULL).
TEST_F(SqlDefinitions, ExportThenImportRoundTripsEveryFieldType) {
    const std::string columns =
        "Id INTEGER, S VARCHAR(20), C CHAR(4), Sm SMALLINT, W WORD, L LARGEINT, F FLOAT, M MONEY, "
        "N DECIMAL(10, 2), D DATE, T TIME, Ts TIMESTAMP, B BOOLEAN, G GUID, Me MEMO";
    Run("CREATE TABLE src (" + columns + ")");
    Run("CREATE TABLE dst (" + columns + ")");
    Run("INSERT INTO src VALUES (1, 'Dupont, \"Jo\"', 'abcd', -7, 65535, 8589934592, -2.5, 12.25, 1234.56, "
        "CAST('2024-02-29' AS DATE), CAST('13:45:30' AS TIME), CAST('2024-02-29 13:45:30' AS TIMESTAMP), TRUE, "
        "'{12345678-1234-1234-1234-123456789ABC}', 'memo')");
    Run("INSERT INTO src (Id, S) VALUES (2, 'élan; vital')");
    const std::string file = FilePath("every.txt");
    EXPECT_EQ(Run("EXPORT TABLE src TO \"" + file + "\" WITH HEADERS"), 2);
    EXPECT_EQ(Run("IMPORT TABLE dst FROM \"" + file + "\" WITH HEADERS"), 2);

    const auto rows = [&](const std::string& table) {
        auto dataset = Open(table);
        TTexts texts;
        dataset->First();
        while (!dataset->Eof()) {
            std::string row;
            for (int i = 0; i < dataset->FieldCount(); ++i) {
                TField& field = *dataset->Fields()->Fields(i);
                row += (i == 0 ? "" : "|") + (field.IsNull() ? std::string("<null>") : field.AsString());
            }
            texts.push_back(row);
            dataset->Next();
        }
        return texts;
    };
    TTexts expected = rows("src");
    for (std::string& row : expected) row = row.substr(0, row.rfind('|')) + "|<null>";
    EXPECT_EQ(rows("dst"), expected);

    // The file as another program's CSV reader sees it.
    {
        std::ofstream script(FilePath("read.py"));
        script << "import csv, sys\n"
                  "for row in csv.reader(open(sys.argv[1], newline='', encoding='utf-8')):\n"
                  "    print('|'.join(row))\n";
    }
    const std::string command = "python3 '" + FilePath("read.py") + "' '" + file + "'";
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) output += buffer;
    ASSERT_EQ(::pclose(pipe), 0) << output;
    EXPECT_EQ(output,
              "Id|S|C|Sm|W|L|F|M|N|D|T|Ts|B|G|Me\n"
              "1|Dupont, \"Jo\"|abcd|-7|65535|8589934592|-2.5|12.25|1234.56|2024-02-29|01:45:30.000 PM|"
              "2024-02-29 01:45:30.000 PM|True|{12345678-1234-1234-1234-123456789ABC}|\n"
              "2|élan; vital|||||||||||||\n");
}

// --- Transactions ----------------------------------------------------------------------------------------------

TEST_F(SqlDefinitions, TransactionStatements) {
    Run("CREATE TABLE t (A INTEGER)");
    const std::string database = Directory().GetDatabaseName();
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
        if (*test.Message == 0) {
            EXPECT_EQ(error.Code, 0u) << error.Message;
            continue;
        }
        EXPECT_EQ(error.Code, VDB_SQLEXEC);
        EXPECT_NE(error.Message.find(std::string(test.Message) + database + " database"), std::string::npos)
            << error.Message;
    }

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
