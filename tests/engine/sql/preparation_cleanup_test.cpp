// What a preparation leaves behind when it fails: no open table, no file in
// the private folder, no password lent to the session, an INTO table that
// existed untouched, nor another's table under the result's name; and two
// processes preparing at once in one private folder never share a result.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "engine/core/os_services.h"
#include "execution_rig.h"

namespace vesora::testing {
namespace {

// Reads in binary mode so that two snapshots compare byte for byte. A file that cannot be opened
// gives an empty text, not an error.
std::string FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

class PreparationCleanup : public ::testing::Test {
protected:
    // B stays empty; the two rows of A are what the two-process test expects back from each
    // result.
    void SetUp() override {
        Rig.Table("A", {{"a"}, {"b"}});
        Rig.Table("B", {{"a"}, {"b"}});
        Rig.Rows("A", {{1, 2}, {3, 4}});
    }

    TSqlRig Rig;
};

TEST_F(PreparationCleanup, AFailedPreparationLeavesNothingOpenAndNoFile) {
    Rig.Table("Existing", {{"x"}});
    Rig.Rows("Existing", {{7}});
    const std::string existing = FileBytes(Rig.Dir.File("Existing.dat"));
    const std::size_t passwords = Rig.Session.PasswordCount();
    // Another's table under the name the failed statements' results take:
    // not theirs to remove.
    const TEngineSettings& settings = Rig.Session.Engine().Settings();
    // The first five digits of the thread id, then "0": id 1234567 gives "123450", id 42 gives
    // "420".
    const std::string taken = std::to_string(vdblb::GetThreadId()).substr(0, 5) + "0";
    std::vector<std::string> others;
    for (const std::string* extension : {&settings.TableDataExtension, &settings.TableIndexExtension}) {
        std::filesystem::copy_file(Rig.Dir.File("Existing" + *extension), Rig.PrivatePath() + "/" + taken + *extension);
        others.push_back(taken + *extension);
    }
    // The lists are compared element by element below, so the order of the names counts.
    std::sort(others.begin(), others.end());
    // Kept because the list of names alone would not show a file that was overwritten in place.
    const std::string theirs = FileBytes(Rig.PrivatePath() + "/" + others.front());
    // Code 0 leaves the error code unchecked; the leftovers are checked all the same. Only the
    // INTO case brings a password, so it is the one that puts the password checks to work.
    struct TCase {
        const char* Sql;
        uint16_t Code;
    } cases[] = {
        {"SELECT a, nothing FROM A, B WHERE A.a = B.a", VDB_SQLPARSE},
        {"SELECT a FROM A WHERE a IN (SELECT b FROM B) AND c = 1", VDB_SQLPARSE},
        {"SELECT a FROM A, Missing", 0},
        {"SELECT a INTO Existing FROM A ENCRYPTED WITH 'secret'", VDB_TABLEEXISTS},
        {"SELECT a, LASTAUTOINC('Missing') FROM A", 0},
        {"SELECT a FROM A UNION SELECT a, b FROM B", VDB_SQLPARSE},
        {"UPDATE A SET a = 'x' FROM A, B WHERE A.a = B.a", VDB_SQLPARSE},
    };
    // The checks run after each statement, not once at the end, so a leftover is reported under
    // the statement that caused it.
    for (const TCase& test : cases) {
        SCOPED_TRACE(test.Sql);
        const TStatementError error = Rig.PrepareError(test.Sql);
        if (test.Code != 0) {
            EXPECT_EQ(error.Code, test.Code);
        }
        EXPECT_EQ(Rig.OpenCursors(), 0u) << "every table closed";
        EXPECT_EQ(Rig.Files(), others) << "nothing left in the private folder, nothing of another's removed";
        EXPECT_EQ(Rig.Session.PasswordCount(), passwords) << "the lent password given back";
        EXPECT_FALSE(Rig.Session.HasPassword("secret"));
    }
    EXPECT_EQ(FileBytes(Rig.Dir.File("Existing.dat")), existing) << "the INTO table as it was";
    EXPECT_EQ(FileBytes(Rig.PrivatePath() + "/" + others.front()), theirs);
    EXPECT_EQ(Rig.Session.DataDirectories().size(), 1u) << "only the rig's own directory is in use";
}

TEST_F(PreparationCleanup, AStatementPreparesAgainAfterAFailure) {
    // Owned here rather than made by the rig, because the test has to destroy the statement itself
    // to see its result go.
    auto statement = std::make_unique<TQueryStatement>(*Rig.Directory);
    EXPECT_EQ(ErrorOf([&] { statement->PrepareStmt("SELECT nothing FROM A", 1, 1); }).Code, VDB_SQLPARSE);
    // The same object is used again on purpose: state kept from the failed attempt would show
    // here.
    statement->PrepareStmt("SELECT b FROM A", 1, 1);
    ASSERT_NE(statement->GetResultCursor(), nullptr);
    EXPECT_EQ(Rig.Files(), std::vector<std::string>{}) << "the result's small files held in memory, under no name";
    statement.reset();
    EXPECT_EQ(Rig.Files(), std::vector<std::string>{}) << "a temporary result goes with its statement";
    EXPECT_EQ(Rig.OpenCursors(), 0u);
}

TEST_F(PreparationCleanup, AnEncryptedResultLendsItsPasswordOnlyForTheCreation) {
    TQueryStatement& statement = Rig.Prepare("SELECT a INTO Secret FROM A ENCRYPTED WITH 'pw'");
    EXPECT_TRUE(statement.GetResultCursor()->IsOpen());
    // Checked while the result is still open, so the password must be gone before the statement
    // is.
    EXPECT_FALSE(Rig.Session.HasPassword("pw"));
    Rig.Session.AddPassword("pw");
    // A new target name is needed, since Secret exists by now and an existing INTO table is an
    // error. The session already holds the password this time, so giving it back must not remove
    // it.
    TQueryStatement& again = Rig.Prepare("SELECT a INTO Secret2 FROM A ENCRYPTED WITH 'pw'");
    EXPECT_NE(again.GetResultCursor(), nullptr);
    EXPECT_TRUE(Rig.Session.HasPassword("pw")) << "a password the session held stays";
}

// Two processes prepare into one private folder at the same time; each
// keeps its results open, runs them once all are made and reports their
// names and rows. A process never gives one name twice; the two may
// (their results take no name on disk), but never each other's rows.
TEST_F(PreparationCleanup, TwoProcessesNeverShareAResultTable) {
    // Column c is child * 100 + i, so the first process writes 0 to 19 and the second 100 to 119.
    // The ranges stay apart only while this is at most 100; a row from the other process then
    // shows by its number.
    constexpr int Statements = 20;
    int pipes[2][2];
    pid_t children[2];
    for (int child = 0; child < 2; ++child) {
        ASSERT_EQ(pipe(pipes[child]), 0);
        children[child] = fork();
        ASSERT_GE(children[child], 0);
        if (children[child] > 0) {
            // The parent must drop its write end, or its read loop would never see the end of the
            // data. Doing so before the next fork also keeps the second child from inheriting the
            // first pipe's write end.
            close(pipes[child][1]);
            continue;
        }
        close(pipes[child][0]);
        std::string names;
        {
            // Each child starts its own engine and session rather than using the rig's copy
            // inherited through fork. The enclosing block matters too: _exit runs no destructors,
            // so the statements and then the engine have to go at its closing brace for the final
            // check of the folder to hold.
            auto engine = TableEngine();
            TDataSession& session = QuickSession(*engine);
            session.SetPrivateDir(Rig.PrivatePath());
            TDataDirectory& directory = *session.OpenDataDirectory("", Rig.Dir.Path);
            std::vector<std::unique_ptr<TQueryStatement>> kept;
            for (int i = 0; i < Statements; ++i) {
                kept.push_back(std::make_unique<TQueryStatement>(directory));
                kept.back()->PrepareStmt("SELECT a, b, " + std::to_string(child * 100 + i) + " AS c FROM A", 1, 1);
            }
            // A separate loop, so that all results are open together before the first one is run.
            for (int i = 0; i < Statements; ++i) {
                TDataCursor& result = *kept[static_cast<std::size_t>(i)]->ExecuteStmt({}, {}).ResultCursor;
                // One line per statement: the table name, then each row after a space, as in "name
                // 1|2|5 3|4|5".
                names += result.TableName();
                for (const std::string& row : ResultRows(result)) names += " " + row;
                names += "\n";
            }
            if (write(pipes[child][1], names.data(), names.size()) < 0) _exit(2);
            close(pipes[child][1]);
        }
        // Leaves without returning into the test framework and without running destructors on the
        // inherited rig, which belongs to the parent.
        _exit(0);
    }
    for (int child = 0; child < 2; ++child) {
        std::string text;
        char buffer[256];
        ssize_t read = 0;
        while ((read = ::read(pipes[child][0], buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(read));
        close(pipes[child][0]);
        int status = 0;
        // Waits only after reading to the end, since a child blocked on a full pipe could not
        // exit.
        waitpid(children[child], &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        std::istringstream lines(text);
        // A fresh set for each child: a name may occur in both processes but not twice in one.
        std::set<std::string> names;
        int i = 0;
        for (std::string line; std::getline(lines, line); ++i) {
            SCOPED_TRACE(line);
            const std::string c = std::to_string(child * 100 + i);
            names.insert(line.substr(0, line.find(' ')));
            EXPECT_EQ(line.substr(line.find(' ')), " 1|2|" + c + " 3|4|" + c) << "its own rows";
        }
        // Without this count a child that wrote nothing would pass the row checks, as the loop
        // would not run.
        EXPECT_EQ(i, Statements);
        EXPECT_EQ(names.size(), static_cast<std::size_t>(Statements)) << "no name twice";
    }
    // Holds only after both children have been waited for, as their open results may still have
    // files until then.
    EXPECT_EQ(Rig.Files(), std::vector<std::string>{}) << "every result went with its process's statements";
}

}  // namespace
}  // namespace vesora::testing
