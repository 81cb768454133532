// Each statement opens its tables again. Whatever happened to their files
// since the last statement (another process or another session appending,
// changing, deleting, restructuring or rebuilding the table, dropping it and
// making it again, records rewritten under an unchanged header), the next
// statement reads the table as it is, plain or enciphered.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "engine/core/data_directory.h"
#include "engine/core/table_file.h"
#include "engine/tables/data_cursor.h"
#include "engine/sql/data_query.h"
#include "execution_rig.h"
#include "tests/engine/core/engine_test_support.h"

namespace vesora::testing {
namespace {

using TRows = std::vector<std::string>;
using TStatements = std::vector<std::string>;

// Runs the statements in a directory of its own: in another session of this
// process, or in a child process.
enum class TWhere : uint8_t { OtherSession, OtherProcess };

class TableReopening : public ::testing::Test {
protected:
    // Each statement prepared, executed and freed, so its tables close.
    static TRows Rows(TDataDirectory& directory, const std::string& sql) {
        TQueryStatement statement(directory);
        statement.PrepareStmt(sql, 1, 1);
        TExecuteResult result = statement.ExecuteStmt({}, {});
        return result.ResultCursor != nullptr ? ResultRows(*result.ResultCursor) : TRows{};
    }
    static void Run(TDataDirectory& directory, const TStatements& statements) {
        for (const std::string& sql : statements) Rows(directory, sql);
    }
    TRows Rows(const std::string& sql) { return Rows(*Rig.Directory, sql); }

    void RunElsewhere(TWhere where, const TStatements& statements, const std::string& password) {
        auto runAlone = [&] {
            auto engine = TableEngine();
            TDataSession& session = QuickSession(*engine);
            session.SetPrivateDir(Rig.PrivatePath());
            if (!password.empty()) session.AddPassword(password);
            Run(*session.OpenDataDirectory("", Rig.Dir.Path), statements);
        };
        if (where == TWhere::OtherSession) return runAlone();
        EXPECT_EQ(InChild([&] {
                      runAlone();
                      return true;
                  }),
                  0);
    }

    TSqlRig Rig;
};

TEST_F(TableReopening, TheNextStatementSeesWhatHappenedToTheFilesMeanwhile) {
    const char* Query = "SELECT * FROM t WHERE id >= 1";
    struct TCase {
        const char* Name;
        TStatements Elsewhere;
        TRows Expected;
    } cases[] = {
        {"append", {"INSERT INTO t VALUES (4, 40, 'd')"}, {"1|10|a", "2|20|b", "3|30|c", "4|40|d"}},
        {"change", {"UPDATE t SET v = 21, w = 'B' WHERE id = 2"}, {"1|10|a", "2|21|B", "3|30|c"}},
        {"delete", {"DELETE FROM t WHERE id = 1"}, {"2|20|b", "3|30|c"}},
        {"restructure", {"ALTER TABLE t DROP v"}, {"1|a", "2|b", "3|c"}},
        {"rebuild", {"DELETE FROM t WHERE id = 2", "OPTIMIZE TABLE t NOBACKUP"}, {"1|10|a", "3|30|c"}},
        // The same definition, the same number of rows and the same length:
        // only the values tell the new files from the old ones.
        {"drop and make again",
         {"DROP TABLE t", "CREATE TABLE t (id INTEGER, v INTEGER, w VARCHAR(4), PRIMARY KEY (id))",
          "INSERT INTO t VALUES (1, 11, 'x')", "INSERT INTO t VALUES (2, 22, 'y')",
          "INSERT INTO t VALUES (3, 33, 'z')"},
         {"1|11|x", "2|22|y", "3|33|z"}},
    };
    const struct {
        TWhere Where;
        std::string Password;
    } places[] = {{TWhere::OtherProcess, ""}, {TWhere::OtherSession, ""}, {TWhere::OtherProcess, "Sésame"}};
    for (const auto& place : places) {
        for (const TCase& test : cases) {
            SCOPED_TRACE(std::string(test.Name) + (place.Where == TWhere::OtherProcess ? ", other process" : ", other session") +
                         (place.Password.empty() ? "" : ", enciphered"));
            Run(*Rig.Directory, {"DROP TABLE IF EXISTS t"});
            if (!place.Password.empty()) Rig.Session.AddPassword(place.Password);
            Run(*Rig.Directory,
                {"CREATE TABLE t (id INTEGER, v INTEGER, w VARCHAR(4), PRIMARY KEY (id)" +
                     (place.Password.empty() ? std::string() : " ENCRYPTED WITH '" + place.Password + "'") + ")",
                 "INSERT INTO t VALUES (1, 10, 'a')", "INSERT INTO t VALUES (2, 20, 'b')",
                 "INSERT INTO t VALUES (3, 30, 'c')"});
            ASSERT_EQ(Rows(Query), (TRows{"1|10|a", "2|20|b", "3|30|c"}));
            ASSERT_EQ(Rows(Query), (TRows{"1|10|a", "2|20|b", "3|30|c"}));
            RunElsewhere(place.Where, test.Elsewhere, place.Password);
            EXPECT_EQ(Rows(Query), test.Expected);
        }
    }
}

// A writer killed half-way through its flush leaves changed records under
// the header it had not yet rewritten: the data header alone does not tell
// that state from the one the last statement read.
TEST_F(TableReopening, RecordsWrittenWithoutTheirHeaderAreReadAgain) {
    Run(*Rig.Directory, {"CREATE TABLE t (id INTEGER, v INTEGER, PRIMARY KEY (id))", "INSERT INTO t VALUES (1, 10)",
                         "INSERT INTO t VALUES (2, 20)"});
    const std::string data = Rig.Dir.File("t.dat");
    auto bytes = [&] {
        std::ifstream in(data, std::ios::binary);
        return std::vector<char>(std::istreambuf_iterator<char>(in), {});
    };
    auto overwrite = [&](const std::vector<char>& image, std::size_t from) {
        std::fstream out(data, std::ios::binary | std::ios::in | std::ios::out);
        out.seekp(static_cast<std::streamoff>(from));
        out.write(image.data() + from, static_cast<std::streamsize>(image.size() - from));
    };
    const std::vector<char> before = bytes();
    Run(*Rig.Directory, {"UPDATE t SET v = 21 WHERE id = 2"});
    const std::vector<char> after = bytes();
    ASSERT_EQ(before.size(), after.size());
    overwrite(before, 0);
    ASSERT_EQ(Rows("SELECT * FROM t WHERE id >= 1"), (TRows{"1|10", "2|20"}));
    // The file system's clock moves on before the records change.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    overwrite(after, TableHeaderSize);
    EXPECT_EQ(Rows("SELECT * FROM t WHERE id >= 1"), (TRows{"1|10", "2|21"}));
}

// Between two statements the descriptors of a table's files stay open
// without their share locks. Another process opens the table exclusively
// while this session idles, changes it, replaces its files, restructures or
// drops it, each as if the table were closed here; the next statement reads
// what the name now leads to, or fails as for a table that is not there.
TEST_F(TableReopening, FilesLeftOpenBetweenStatementsGiveWayToAnotherProcess) {
    const std::string query = "SELECT * FROM t WHERE id >= 1";
    const TRows made = {"1|10|a", "2|20|b", "3|30|c"};
    // The descriptors of this process open on the file under the name.
    auto openOn = [&](const std::string& file) {
        std::filesystem::path path = Rig.Dir.File(file);
        int count = 0;
        std::error_code ignored;
        for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", ignored))
            if (std::filesystem::equivalent(entry.path(), path, ignored)) ++count;
        return count;
    };
    const TErrorCode absent = ErrorCodeOf([&] { Rows("SELECT * FROM never_made"); });
    ASSERT_NE(absent, 0);
    struct TCase {
        const char* Name;
        bool OpenAlone;  // the other process first opens the table exclusively
        TStatements Elsewhere;
        TRows Expected;  // none: the statement fails as for a table never made
    } cases[] = {
        {"exclusive open", true, {}, made},
        {"change", false, {"UPDATE t SET v = 21 WHERE id = 2"}, {"1|10|a", "2|21|b", "3|30|c"}},
        {"replace", false,
         {"DROP TABLE t", "CREATE TABLE t (id INTEGER, v INTEGER, w VARCHAR(4), PRIMARY KEY (id))",
          "INSERT INTO t VALUES (1, 11, 'x')", "INSERT INTO t VALUES (2, 22, 'y')", "INSERT INTO t VALUES (3, 33, 'z')"},
         {"1|11|x", "2|22|y", "3|33|z"}},
        {"rebuild", false, {"DELETE FROM t WHERE id = 2", "OPTIMIZE TABLE t NOBACKUP"}, {"1|10|a", "3|30|c"}},
        {"restructure", false, {"ALTER TABLE t DROP v"}, {"1|a", "2|b", "3|c"}},
        {"drop", false, {"DROP TABLE t"}, {}},
    };
    for (const TCase& test : cases) {
        SCOPED_TRACE(test.Name);
        Run(*Rig.Directory, {"DROP TABLE IF EXISTS t",
                             "CREATE TABLE t (id INTEGER, v INTEGER, w VARCHAR(4), PRIMARY KEY (id))",
                             "INSERT INTO t VALUES (1, 10, 'a')", "INSERT INTO t VALUES (2, 20, 'b')",
                             "INSERT INTO t VALUES (3, 30, 'c')"});
        ASSERT_EQ(Rows(query), made);
        ASSERT_EQ(Rows(query), made);
        ASSERT_EQ(openOn("t.dat"), 1) << "the data file's descriptor is left open between statements";
        EXPECT_EQ(InChild([&] {
                      auto engine = TableEngine();
                      TDataSession& session = QuickSession(*engine);
                      session.SetPrivateDir(Rig.PrivatePath());
                      TDataDirectory& directory = *session.OpenDataDirectory("", Rig.Dir.Path);
                      if (test.OpenAlone) {
                          TDataCursor alone(directory);
                          alone.SetTableName("t");
                          alone.Exclusive = true;
                          alone.OpenCursor();
                          alone.CloseCursor(false);
                      }
                      Run(directory, test.Elsewhere);
                      return true;
                  }),
                  0);
        if (test.Expected.empty())
            EXPECT_EQ(ErrorCodeOf([&] { Rows(query); }), absent);
        else
            EXPECT_EQ(Rows(query), test.Expected);
    }
}

// The same directory drops the table and makes it again: the new table's
// rows, never the old one's, and no descriptor left open on the old files.
TEST_F(TableReopening, ATableMadeAgainHereShowsItsNewRows) {
    const TStatements make = {"CREATE TABLE t (id INTEGER, v INTEGER, PRIMARY KEY (id))",
                              "INSERT INTO t VALUES (1, 10)", "INSERT INTO t VALUES (2, 20)"};
    Run(*Rig.Directory, make);
    ASSERT_EQ(Rows("SELECT * FROM t WHERE id >= 1"), (TRows{"1|10", "2|20"}));
    // Nothing of this process holds the dropped files' space.
    auto deletedHeld = [&] {
        int count = 0;
        std::error_code ignored;
        for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", ignored)) {
            const std::string target = std::filesystem::read_symlink(entry.path(), ignored).string();
            if (target.rfind(Rig.Dir.Path + "/", 0) == 0 && target.find(" (deleted)") != std::string::npos) ++count;
        }
        return count;
    };
    Run(*Rig.Directory, {"DROP TABLE t"});
    EXPECT_EQ(deletedHeld(), 0);
    Run(*Rig.Directory, {make[0], "INSERT INTO t VALUES (1, 11)", "INSERT INTO t VALUES (2, 22)"});
    EXPECT_EQ(Rows("SELECT * FROM t WHERE id >= 1"), (TRows{"1|11", "2|22"}));
}

}  // namespace
}  // namespace vesora::testing
