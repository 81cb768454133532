// Each statement opens its tables again. Whatever happened to their files
// since the last statement (another process or another session appending,
// changing, deleting, restructuring or rebuilding the table, dropping it and
// making it again, records rewritten under an unchanged header), the next
// statement reads the table as it is, plain or enciphered, whether or not the
// blocks its last close kept are there to be taken back.
#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sys/stat.h>
#include <thread>

#include "engine/core/data_directory.h"
#include "engine/core/data_table.h"
#include "engine/core/table_file.h"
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

// A shared table's last close keeps its cached blocks once its files have
// settled; the next statement keeps them only when no file changed. Each
// case changes a settled table whose blocks were kept between two
// statements: the next statement reads the new rows.
TEST_F(TableReopening, BlocksKeptAcrossStatementsGoWhenAFileChanged) {
    const std::string query = "SELECT * FROM %t WHERE id >= 1";
    struct TCase {
        const char* Name;
        TStatements Elsewhere;  // in another process, on table %t
        bool PutTimesBack;      // the files' modification times as they were before
        TRows Expected;
    } cases[] = {
        {"nothing", {}, false, {"1|10|a", "2|20|b"}},
        {"change", {"UPDATE %t SET v = 21 WHERE id = 2"}, false, {"1|10|a", "2|21|b"}},
        {"change, times put back", {"UPDATE %t SET v = 22 WHERE id = 2"}, true, {"1|10|a", "2|22|b"}},
        {"append", {"INSERT INTO %t VALUES (3, 30, 'c')"}, false, {"1|10|a", "2|20|b", "3|30|c"}},
        {"restructure", {"ALTER TABLE %t DROP v"}, false, {"1|a", "2|b"}},
        {"rebuild", {"DELETE FROM %t WHERE id = 1", "OPTIMIZE TABLE %t NOBACKUP"}, false, {"2|20|b"}},
        {"drop and make again",
         {"DROP TABLE %t", "CREATE TABLE %t (id INTEGER, v INTEGER, w VARCHAR(4), PRIMARY KEY (id))",
          "INSERT INTO %t VALUES (1, 11, 'x')", "INSERT INTO %t VALUES (2, 22, 'y')"},
         false,
         {"1|11|x", "2|22|y"}},
    };
    auto named = [](std::string text, const std::string& table) {
        for (std::size_t at; (at = text.find("%t")) != std::string::npos;) text.replace(at, 2, table);
        return text;
    };
    auto tableOf = [](std::size_t k) { return "t" + std::to_string(k); };
    // Whether the table's next open finds blocks cached before it reads any.
    auto opensWithBlocks = [&](const std::string& table) {
        TDataTable* open = Rig.Directory->OpenTable(table, "", {});
        const bool cached = open->GetDataFile().BufferCount() > 0 || open->GetIndexFile().BufferCount() > 0;
        Rig.Directory->CloseTable(*open, {});
        return cached;
    };
    for (std::size_t k = 0; k < std::size(cases); ++k)
        Run(*Rig.Directory, {named("CREATE TABLE %t (id INTEGER, v INTEGER, w VARCHAR(4), PRIMARY KEY (id))", tableOf(k)),
                             named("INSERT INTO %t VALUES (1, 10, 'a')", tableOf(k)),
                             named("INSERT INTO %t VALUES (2, 20, 'b')", tableOf(k))});
    std::this_thread::sleep_for(std::chrono::nanoseconds(KeptBlocksSettleTime) + std::chrono::milliseconds(50));
    for (std::size_t k = 0; k < std::size(cases); ++k) {
        const TCase& test = cases[k];
        const std::string table = tableOf(k);
        SCOPED_TRACE(test.Name);
        ASSERT_EQ(Rows(named(query, table)), (TRows{"1|10|a", "2|20|b"}));
        ASSERT_TRUE(opensWithBlocks(table));
        std::map<std::string, timespec> times;
        for (const auto& entry : std::filesystem::directory_iterator(Rig.Dir.Path)) {
            struct stat info {};
            const std::string name = entry.path().filename().string();
            if (name.rfind(table + ".", 0) == 0 && ::stat(entry.path().c_str(), &info) == 0)
                times[entry.path().string()] = info.st_mtim;
        }
        TStatements elsewhere;
        for (const std::string& sql : test.Elsewhere) elsewhere.push_back(named(sql, table));
        if (!elsewhere.empty()) RunElsewhere(TWhere::OtherProcess, elsewhere, "");
        if (test.PutTimesBack) {
            for (const auto& [path, modified] : times) {
                struct stat info {};
                ASSERT_EQ(::stat(path.c_str(), &info), 0);
                const timespec both[2] = {info.st_atim, modified};
                ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), both, 0), 0);
            }
        }
        EXPECT_EQ(Rows(named(query, table)), test.Expected);
    }
}

// The same directory drops the table and makes it again: the new table's
// rows, never the old one's.
TEST_F(TableReopening, ATableMadeAgainHereShowsItsNewRows) {
    const TStatements make = {"CREATE TABLE t (id INTEGER, v INTEGER, PRIMARY KEY (id))",
                              "INSERT INTO t VALUES (1, 10)", "INSERT INTO t VALUES (2, 20)"};
    Run(*Rig.Directory, make);
    ASSERT_EQ(Rows("SELECT * FROM t WHERE id >= 1"), (TRows{"1|10", "2|20"}));
    Run(*Rig.Directory, {"DROP TABLE t", make[0], "INSERT INTO t VALUES (1, 11)", "INSERT INTO t VALUES (2, 22)"});
    EXPECT_EQ(Rows("SELECT * FROM t WHERE id >= 1"), (TRows{"1|11", "2|22"}));
}

}  // namespace
}  // namespace vesora::testing
