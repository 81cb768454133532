// The database directory: its catalogue and the 11013 conflicts of exclusive
// and shared opens, deletes and renames (one directory, two sessions, two
// processes), read-only databases, temporary names, progress texts, the
// statement registry, and the buffered transactions: what other processes
// see before and after commit, file bytes after rollback, restricted
// transactions, and a start that fails half-way.
#include "engine/core/data_directory.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "engine/core/os_services.h"
#include "engine/core/statement_base.h"
#include "engine_test_support.h"
#include "open_table_fixture.h"
#include "temp_dir.h"

namespace vesora {
namespace {

using testing::AppendRaw;
using testing::CountSeenElsewhere;
using testing::ErrorCodeOf;
using testing::InChild;
using testing::MakeTable;
using testing::QuickSession;
using testing::ReadBytes;
using testing::TableEngine;
using testing::THoldingChild;
using testing::TTempDir;

// Gives each test a folder of its own holding two closed tables, BdDirecc and BdAvisos, and one
// session with that folder open. Tests open tables through Directory and reach the files on disk
// through File.
class Directories : public ::testing::Test {
protected:
    Directories() : Engine(TableEngine()), Session(QuickSession(*Engine)) {
        Directory = Session.OpenDataDirectory("", Dir.Path);
        MakeTable(*Directory, "BdDirecc");
        MakeTable(*Directory, "BdAvisos");
    }
    // The table belongs to the directory's catalogue, so callers give it back with
    // Directory->CloseTable and never delete it.
    TDataTable* Open(const std::string& name, bool exclusive = false) {
        return Directory->OpenTable(name, "", {.Exclusive = exclusive});
    }
    std::string File(const std::string& name) const { return Dir.File(name); }

    // The order of these members matters. They are built from top to bottom, and Session refers
    // into *Engine; they are destroyed in reverse, so the engine lets go of its files before the
    // folder object goes.
    TTempDir Dir;
    std::unique_ptr<TDataEngine> Engine;
    TDataSession& Session;
    TDataDirectory* Directory = nullptr;
};

// --- Exclusive and shared opens, deletes and renames --------------------------------------------------

TEST_F(Directories, ExclusiveAndSharedOpensExcludeEachOtherInEveryDirection) {
    // One directory: the catalogue refuses both orders.
    TDataTable* shared = Open("BdDirecc");
    // The refused open must leave the shared one untouched, since the next line still closes it
    // normally.
    EXPECT_EQ(ErrorCodeOf([&] { Open("BdDirecc", true); }), VDB_OSEACCES);
    Directory->CloseTable(*shared);
    TDataTable* exclusive = Open("BdDirecc", true);
    EXPECT_EQ(ErrorCodeOf([&] { Open("BdDirecc"); }), VDB_OSEACCES);

    // Another session of this process has its own catalogue: the files refuse.
    TDataSession& other = QuickSession(*Engine);
    // The same folder opened by a second session gives a separate TDataDirectory, which knows
    // nothing of the first one's open tables. Only the locks on the files can make the two exclude
    // each other.
    TDataDirectory* otherDirectory = other.OpenDataDirectory("", Dir.Path);
    EXPECT_EQ(ErrorCodeOf([&] { otherDirectory->OpenTable("BdDirecc", ""); }),
              VDB_OSEACCES);
    Directory->CloseTable(*exclusive);
    TDataTable* otherShared = otherDirectory->OpenTable("BdDirecc", "");
    EXPECT_EQ(ErrorCodeOf([&] { Open("BdDirecc", true); }), VDB_OSEACCES);
    otherDirectory->CloseTable(*otherShared);
    // Both sessions let go: the exclusive open succeeds now.
    Directory->CloseTable(*Open("BdDirecc", true));
}

TEST_F(Directories, ExclusiveAndSharedOpensExcludeEachOtherAcrossProcesses) {
    const std::string path = Dir.Path;
    // Builds the work for a child process. Both values are captured by copy because the returned
    // callable runs after this call has ended. Releasing the engine keeps its destructor from
    // running at the end of the callable, which would close the table before the parent has tested
    // against it.
    auto openInChild = [path](bool exclusive) {
        return [path, exclusive] {
            auto engine = TableEngine();
            TDataDirectory* directory = QuickSession(*engine).OpenDataDirectory("", path);
            directory->OpenTable("BdDirecc", "", {.Exclusive = exclusive});
            engine.release();  // held until the child exits
            return true;
        };
    };
    {
        // The child holds the table only as long as this object lives, so the braces set how long
        // the conflict lasts. The exclusive open after the block succeeds because the child is
        // gone by then.
        THoldingChild child(openInChild(false));
        ASSERT_EQ(child.Outcome(), 'y');
        EXPECT_EQ(ErrorCodeOf([&] { Open("BdDirecc", true); }), VDB_OSEACCES);
        // Neither delete nor rename takes a table another process has open.
        EXPECT_EQ(ErrorCodeOf([&] { Directory->DeleteTable("BdDirecc"); }), VDB_OSEACCES);
        EXPECT_EQ(ErrorCodeOf([&] { Directory->RenameTable("BdDirecc", *Directory, "BdOtra", false); }), VDB_OSEACCES);
        // Both files must still be there: the refusal has to come before either operation touches
        // the first of them.
        EXPECT_TRUE(std::filesystem::exists(File("BdDirecc.dat")));
        EXPECT_TRUE(std::filesystem::exists(File("BdDirecc.idx")));
    }
    // Now the roles are reversed: this process holds the table exclusively, and a child must be
    // refused whether it asks for shared or exclusive use. Outcome 'a' is the refused open, 'y'
    // above the successful one.
    TDataTable* exclusive = Open("BdDirecc", true);
    {
        THoldingChild child(openInChild(false));
        EXPECT_EQ(child.Outcome(), 'a');
    }
    {
        THoldingChild child(openInChild(true));
        EXPECT_EQ(child.Outcome(), 'a');
    }
    Directory->CloseTable(*exclusive);
}

// Separates two states of a table: in use by a cursor, when delete and rename are refused, and
// merely kept open by the directory, when they go ahead.
TEST_F(Directories, DeleteAndRenameRefuseATableWithCursorsAndCloseAKeptOne) {
    TDataTable* table = Open("BdDirecc");
    EXPECT_EQ(ErrorCodeOf([&] { Directory->DeleteTable("BdDirecc"); }), VDB_OSEACCES);
    EXPECT_EQ(ErrorCodeOf([&] { Directory->RenameTable("BdDirecc", *Directory, "BdOtra", false); }), VDB_OSEACCES);
    Directory->CloseTable(*table);

    // A directory that keeps tables open keeps a shared table's files open
    // after its last cursor; delete and rename close it first.
    Directory->KeepTablesOpen = true;
    table = Open("BdDirecc");
    Directory->CloseTable(*table);
    // With KeepTablesOpen set, the last CloseTable leaves the same object in the catalogue with
    // its files open. Without it the entry goes, as the catalogue test below shows.
    ASSERT_EQ(Directory->FindTable("BdDirecc"), table);
    EXPECT_TRUE(table->Opened());
    // A kept table still counts as a shared open, so an exclusive open is refused although no
    // cursor uses it.
    EXPECT_EQ(ErrorCodeOf([&] { Open("BdDirecc", true); }), VDB_OSEACCES);
    Directory->RenameTable("BdDirecc", *Directory, "BdOtra", false);
    // The rename moves the catalogue entry along with the files: the old name finds nothing, the
    // new one finds a table.
    EXPECT_EQ(Directory->FindTable("BdDirecc"), nullptr);
    ASSERT_NE(Directory->FindTable("BdOtra"), nullptr);
    EXPECT_TRUE(std::filesystem::exists(File("BdOtra.dat")));
    EXPECT_FALSE(std::filesystem::exists(File("BdDirecc.idx")));
    // Opening under the new name and reading the field count shows that the renamed files still
    // form a usable table.
    table = Open("BdOtra");
    EXPECT_EQ(table->GetFieldCount(), 2);
    Directory->CloseTable(*table);
    // The table is again kept open without a cursor at this point, so this covers the delete half
    // of the rule.
    Directory->DeleteTable("BdOtra");
    EXPECT_FALSE(std::filesystem::exists(File("BdOtra.dat")));
    EXPECT_FALSE(std::filesystem::exists(File("BdOtra.idx")));
    EXPECT_EQ(Directory->FindTable("BdOtra"), nullptr);
}

// The catalogue hands out one object for each table and counts its opens, so two cursors on a
// table share its state.
TEST_F(Directories, TheCatalogueKeepsOneTableObjectPerName) {
    TDataTable* first = Open("BdDirecc");
    // Names match without regard to case or surrounding spaces, so this finds the object opened
    // above instead of making a second one.
    TDataTable* again = Open(" bddirecc ");
    EXPECT_EQ(first, again);
    EXPECT_EQ(first->OpenCount(), 2);
    EXPECT_EQ(Directory->Tables().size(), 1u);
    // The first close takes the count from 2 to 1 and the entry stays. The second takes it to 0
    // and the entry is removed, so the pointer mustn't be used after that.
    Directory->CloseTable(*first);
    EXPECT_EQ(Directory->FindTable("BdDirecc"), first);
    Directory->CloseTable(*first);
    EXPECT_EQ(Directory->FindTable("BdDirecc"), nullptr);

    // A table object that the catalogue does not hold.
    TDataTable stray(*Directory);
    stray.Name = "BdNada";
    EXPECT_EQ(ErrorCodeOf([&] { Directory->CloseTable(stray); }), VDB_OSENOENT);
}

TEST_F(Directories, AReadOnlyDatabaseRefusesFileOperationsAndIgnoresTransactions) {
    // A lock file that cannot be written puts the database in no-lock mode.
    Session.CloseDataDirectory(Directory);
    // The mode is changed while the directory is closed, because the lock file is opened, and
    // found to be unwritable, on the way in.
    ASSERT_EQ(::chmod(File("vdb.lck").c_str(), 0444), 0);
    Directory = Session.OpenDataDirectory("", Dir.Path);
    ASSERT_TRUE(Directory->IsReadOnly());
    EXPECT_EQ(ErrorCodeOf([&] { MakeTable(*Directory, "BdNueva"); }), VDB_OSEACCES);
    EXPECT_EQ(ErrorCodeOf([&] { Directory->DeleteTable("BdDirecc"); }), VDB_OSEACCES);
    EXPECT_EQ(ErrorCodeOf([&] { Directory->RenameTable("BdDirecc", *Directory, "BdOtra", false); }), VDB_OSEACCES);
    TDataTable* table = Open("BdDirecc");
    EXPECT_TRUE(table->ReadOnly);
    // Starting a transaction here is silently ignored, not refused. Code that wraps its work in
    // start and commit can thus run unchanged on a read-only database, and the commit and rollback
    // below must return without an error although nothing was started.
    Directory->StartTrans(false);
    EXPECT_FALSE(Directory->InTransaction());
    EXPECT_FALSE(table->InTransaction());
    Directory->CommitTrans(true, true, false);
    Directory->RollbackTrans(false);
    EXPECT_TRUE(std::filesystem::exists(File("BdDirecc.dat")));
}

TEST_F(Directories, TemporaryNamesSkipEveryTakenCounter) {
    // Temporary names begin with at most the first five digits of the thread id, followed by a
    // counter. Thread 1234567 would get 123450.dat first and, with 0 to 2 taken, 123453.dat.
    const std::string prefix = std::to_string(vdblb::GetThreadId()).substr(0, 5);
    // One byte is no valid table, but the file's presence is enough to make the name taken. The
    // same files appear in the list of table names below.
    for (int n = 0; n < 3; ++n) testing::WriteBytes(File(prefix + std::to_string(n) + ".dat"), {1});
    EXPECT_EQ(Directory->GetTempTableName(), prefix + "3.dat");
    EXPECT_TRUE(Directory->TableExists(prefix + "1", true));
    EXPECT_FALSE(Directory->TableExists(prefix + "3", false));

    std::vector<std::string> names;
    Directory->GetTableNames(names);
    // The order in which a folder lists its files isn't fixed, so the names are sorted. Digits
    // sort before letters, which puts the temporary names ahead of the Bd ones.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{prefix + "0", prefix + "1", prefix + "2", "BdAvisos", "BdDirecc"}));
}

TEST_F(Directories, ProgressNamesTheTableAndTheKindOfFile) {
    std::vector<std::pair<std::string, int32_t>> reports;
    // The lambda captures nothing, so it converts to a plain function pointer. The list it fills
    // travels through the context argument.
    Directory->SetProgressHandler(&reports, [](void* context, const std::string& text, int32_t percent) {
        static_cast<std::vector<std::pair<std::string, int32_t>>*>(context)->emplace_back(text, percent);
    });
    // Five calls give three reports. The path and extension are stripped, the extension picks the
    // words in brackets whatever its case, and a file that is no part of a table, like the lock
    // file or a name without extension, is passed over in silence.
    Directory->ReportProgress(File("BdDirecc.dat"), 10);
    Directory->ReportProgress(File("BdDirecc.IDX"), 20);
    Directory->ReportProgress("BdDirecc.blb", 30);
    Directory->ReportProgress(File("vdb.lck"), 40);
    Directory->ReportProgress(File("sin_extension"), 50);
    EXPECT_EQ(reports, (std::vector<std::pair<std::string, int32_t>>{
                           {"BdDirecc (data)", 10}, {"BdDirecc (indexes)", 20}, {"BdDirecc (BLOBs)", 30}}));
}

TEST_F(Directories, APathLongerThanTheEngineKeepsIsRefusedNotCut) {
    const std::string longPath = Dir.Path + "/" + std::string(300, 'd');
    // The count is compared afterwards to show that the refused open left no half-made directory
    // in the session's list.
    const std::size_t before = Session.DataDirectories().size();
    EXPECT_EQ(ErrorCodeOf([&] { Session.OpenDataDirectory("", longPath); }), VDB_OSUNKNOWN);
    EXPECT_EQ(Session.DataDirectories().size(), before);
}

TEST_F(Directories, TheInMemoryDatabaseKeepsItsTablesInTheEngine) {
    TDataDirectory* memory = Session.OpenDataDirectory("Memory", "Temp");
    ASSERT_TRUE(memory->IsInMemory());
    EXPECT_FALSE(memory->IsReadOnly());
    MakeTable(*memory, "BdTrabajo");
    // Nothing may appear in the test's folder; the table exists only for the in-memory directory,
    // which finds it by name on the next line.
    EXPECT_FALSE(std::filesystem::exists(File("BdTrabajo.dat")));
    EXPECT_TRUE(memory->TableExists("BdTrabajo", false));
    TDataTable* table = memory->OpenTable("BdTrabajo", "");
    AppendRaw(*table, 5);
    memory->CloseTable(*table);
    // The table was closed completely before this, so the record found here shows that the
    // contents outlive the last cursor. Only DeleteTable below removes them.
    table = memory->OpenTable("BdTrabajo", "");
    EXPECT_EQ(table->GetRecordCount(), 1);
    memory->CloseTable(*table);
    std::vector<std::string> names;
    memory->GetTableNames(names);
    EXPECT_EQ(names, std::vector<std::string>{"BdTrabajo"});
    memory->DeleteTable("BdTrabajo");
    EXPECT_FALSE(memory->TableExists("BdTrabajo", false));
}

// --- Statements ---------------------------------------------------------------------------------------------

class TTestStatement : public TStatementBase {
public:
    // The base class registers the statement with the directory, so nothing more is needed here.
    // The counter is held by reference and has to outlive the statement, because the destructor
    // writes to it.
    TTestStatement(TDataDirectory& directory, int& freed) : TStatementBase(directory), Freed(freed) {}
    ~TTestStatement() override { ++Freed; }
    void SetHandlerContext(void* context) override { Context = context; }
    void* Context = nullptr;
    int& Freed;
};

// A cursor as the directory sees it: registered from birth to death.
class TTestCursor : public TCursorServices {
public:
    // Unlike a statement, a cursor isn't registered by its base class, so it does this itself and
    // undoes it in the destructor.
    TTestCursor(TDataDirectory& directory, int& freed) : Directory(directory), Freed(freed) {
        Directory.AddCursor(this);
    }
    // Also runs while the directory is freeing its own cursors, so RemoveCursor is called back in
    // the middle of that and the directory's list changes as it is being emptied.
    ~TTestCursor() override {
        Directory.RemoveCursor(this);
        ++Freed;
    }
    int32_t GetCursorReadAhead(int32_t, int32_t) override { return 1; }
    void Log(const std::string&) override {}
    void SetHandlerContext(void* context) override { Context = context; }
    TDataDirectory& Directory;
    void* Context = nullptr;
    int& Freed;
};

TEST_F(Directories, StatementsAndCursorsRegisterUnregisterAndGoWithTheirDirectory) {
    int freed = 0;
    // Made with new and never deleted by the test: the directory takes ownership of what is still
    // registered when it closes. The same holds for the cursor below.
    auto* kept = new TTestStatement(*Directory, freed);
    {
        // A local object unregisters itself at the closing brace, which accounts for the first of
        // the two counted destructions.
        TTestStatement gone(*Directory, freed);
        EXPECT_EQ(Directory->Statements().size(), 2u);
    }
    EXPECT_EQ(Directory->Statements(), std::vector<TStatementBase*>{kept});
    int cursorsFreed = 0;
    auto* cursor = new TTestCursor(*Directory, cursorsFreed);
    {
        TTestCursor gone(*Directory, cursorsFreed);
        EXPECT_EQ(Directory->Cursors().size(), 2u);
    }
    EXPECT_EQ(Directory->Cursors(), std::vector<TCursorServices*>{cursor});
    int context = 0;
    // The directory passes the pointer on to each registered statement and cursor, so they all
    // report to the same context.
    Directory->SetServerThread(&context);
    EXPECT_EQ(kept->Context, &context);
    EXPECT_EQ(cursor->Context, &context);
    // The cursors and statements still registered go with the directory.
    Session.CloseDataDirectory(Directory);
    // One for the local object and one for the object freed by the directory. A higher count would
    // mean a double delete, a lower one a leak.
    EXPECT_EQ(freed, 2);
    EXPECT_EQ(cursorsFreed, 2);
}

// --- Transactions ---------------------------------------------------------------------------------------------

TEST_F(Directories, ChangesAreSeenElsewhereOnlyAfterCommitAndRollbackLeavesTheFilesAsTheyWere) {
    TDataTable* table = Open("BdDirecc");
    // Written outside a transaction, so another process sees it at once. This gives the starting
    // count of 1 that the checks below build on.
    AppendRaw(*table, 30);
    ASSERT_EQ(CountSeenElsewhere(Dir.Path, "BdDirecc"), 1);
    // Both files are copied before the start, so that the rollback can be checked byte for byte
    // and not just by record count.
    const auto data = ReadBytes(File("BdDirecc.dat"));
    const auto index = ReadBytes(File("BdDirecc.idx"));

    Directory->StartTrans(false);
    ASSERT_TRUE(table->InTransaction());
    AppendRaw(*table, 31);
    AppendRaw(*table, 32);
    // This session sees its own two additions, 3 records in all, while another process still
    // counts 1 and the data file hasn't changed: the changes live in buffers until the commit.
    EXPECT_EQ(table->GetRecordCount(), 3);
    EXPECT_EQ(CountSeenElsewhere(Dir.Path, "BdDirecc"), 1);
    EXPECT_EQ(ReadBytes(File("BdDirecc.dat")), data);
    Directory->RollbackTrans(false);
    EXPECT_FALSE(table->InTransaction());
    EXPECT_EQ(table->GetRecordCount(), 1);
    EXPECT_EQ(ReadBytes(File("BdDirecc.dat")), data);
    EXPECT_EQ(ReadBytes(File("BdDirecc.idx")), index);
    EXPECT_EQ(CountSeenElsewhere(Dir.Path, "BdDirecc"), 1);

    // A commit that keeps the transaction writes what was done so far.
    Directory->StartTrans(false);
    AppendRaw(*table, 33);
    // The second argument decides whether the transaction ends. With false, record 33 is written
    // and others count 2, but the transaction goes on, so record 34 stays hidden until the commit
    // with true brings the count to 3.
    Directory->CommitTrans(false, false, false);
    EXPECT_TRUE(Directory->InTransaction());
    EXPECT_EQ(CountSeenElsewhere(Dir.Path, "BdDirecc"), 2);
    AppendRaw(*table, 34);
    EXPECT_EQ(CountSeenElsewhere(Dir.Path, "BdDirecc"), 2);
    Directory->CommitTrans(true, true, false);
    EXPECT_FALSE(Directory->InTransaction());
    EXPECT_EQ(CountSeenElsewhere(Dir.Path, "BdDirecc"), 3);
    Directory->CloseTable(*table);
}

// The child tries to lock BdAvisos, which this process hasn't even opened. The refusal therefore
// comes from the transaction on the whole database, not from a lock on a table in use.
TEST_F(Directories, AWholeDatabaseTransactionKeepsOtherWritersOutUntilItEnds) {
    TDataTable* table = Open("BdDirecc");
    Directory->StartTrans(false);
    const std::string path = Dir.Path;
    // Answers true if the write lock was granted. InChild turns true into 0 and false into 1, so 1
    // during the transaction means the child was kept out.
    auto writeElsewhere = [path] {
        auto engine = TableEngine();
        TDataDirectory* directory = QuickSession(*engine).OpenDataDirectory("", path);
        TDataTable* other = directory->OpenTable("BdAvisos", "");
        return ErrorCodeOf([&] { other->WriteLock(); }) == 0;
    };
    EXPECT_EQ(InChild(writeElsewhere), 1);
    Directory->CommitTrans(false, true, false);
    EXPECT_EQ(InChild(writeElsewhere), 0);
    Directory->CloseTable(*table);
}

// A transaction without a table list covers the directory, not just the tables open when it
// starts, so a table opened later has to join it on opening. A table opened as a query result
// stays outside.
TEST_F(Directories, TablesOpenedLaterJoinAWholeDatabaseTransactionButNotAQueryResult) {
    Directory->StartTrans(false);
    TDataTable* later = Open("BdDirecc");
    EXPECT_TRUE(later->InTransaction());
    TDataTable* result = Directory->OpenTable("BdAvisos", "", {.ResultCursor = true});
    EXPECT_FALSE(result->InTransaction());
    Directory->RollbackTrans(false);
    EXPECT_FALSE(later->InTransaction());
}

TEST_F(Directories, ARestrictedTransactionTakesEachListedTableOnce) {
    TDataTable* table = Open("BdDirecc");
    // Three names but two tables: the second is the first again once its extension and case are
    // ignored. Taking it twice would mean locking the same table twice.
    Directory->StartTrans(false, {"BdDirecc", "bddirecc.dat", "BdAvisos"});
    ASSERT_TRUE(Directory->Restricted());
    ASSERT_EQ(Directory->TransactionTables().size(), 2u);
    EXPECT_TRUE(table->InTransaction());
    // Nobody had opened BdAvisos, so the start did so itself. It has to be in the catalogue to
    // take part.
    TDataTable* avisos = Directory->FindTable("BdAvisos");
    ASSERT_NE(avisos, nullptr);
    EXPECT_TRUE(avisos->InTransaction());
    // Slots in ascending order: the transaction bytes are taken that way.
    EXPECT_LT(Directory->TransactionTables()[0]->LockEntry()->Slot, Directory->TransactionTables()[1]->LockEntry()->Slot);
    // No record was written before the start, so others count 0 until the commit and 1 after it.
    AppendRaw(*table, 1);
    EXPECT_EQ(CountSeenElsewhere(Dir.Path, "BdDirecc"), 0);
    Directory->CommitTrans(false, true, false);
    EXPECT_EQ(CountSeenElsewhere(Dir.Path, "BdDirecc"), 1);
    // The table the transaction opened for itself is closed with it.
    EXPECT_EQ(Directory->FindTable("BdAvisos"), nullptr);
    EXPECT_FALSE(table->InTransaction());
}

// A directory that opens its lock file when needed touches nothing on disk
// until then; whatever needs the lock file or the read-only verdict opens it
// first, so a shared table there is registered and locked as anywhere else.
TEST_F(Directories, ALockFileOpenedWhenNeededIsThereForEveryoneWhoNeedsIt) {
    // Each case is one kind of first use, run on a directory that hasn't opened its lock file yet.
    // The lambdas capture nothing and work only on the directory they are given.
    struct Case {
        const char* Name;
        std::function<void(TDataDirectory&)> Use;
    } cases[] = {
        {"read-only verdict", [](TDataDirectory& d) { EXPECT_FALSE(d.IsReadOnly()); }},
        {"table made", [](TDataDirectory& d) { MakeTable(d, "BdNueva"); }},
        {"shared open",
         [](TDataDirectory& d) {
             TDataTable* table = d.OpenTable("BdDirecc", "");
             EXPECT_FALSE(table->ReadOnly);
             // A fatal check inside a lambda leaves only the lambda, so the loop below still
             // closes the directory and goes on to the next case.
             ASSERT_NE(table->LockEntry(), nullptr);
             EXPECT_GE(d.Locks()->FindEntry("BdDirecc"), 0);
             d.CloseTable(*table);
         }},
        {"transaction",
         [](TDataDirectory& d) {
             d.StartTrans(false);
             EXPECT_TRUE(d.InTransaction());
             d.RollbackTrans(false);
         }},
        {"table deleted", [](TDataDirectory& d) { d.DeleteTable("BdDirecc"); }},
        {"backup", [](TDataDirectory& d) { EXPECT_TRUE(d.Backup("copia.bak", "", 0, {"BdDirecc"}, false, false)); }},
    };
    // The fixture's own directory opened the lock file at once, so it has to be closed before the
    // loop can remove that file and start from a folder without one.
    Session.CloseDataDirectory(Directory);
    Directory = nullptr;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // The folder's tables without a lock file.
        ASSERT_EQ(::unlink(File("vdb.lck").c_str()), 0);
        // The last argument asks for the delayed opening. The check after it shows that opening
        // the directory alone creates no lock file.
        TDataDirectory* waiting = Session.OpenDataDirectory("", Dir.Path, false, false, false, true);
        EXPECT_FALSE(std::filesystem::exists(File("vdb.lck")));
        c.Use(*waiting);
        EXPECT_TRUE(std::filesystem::exists(File("vdb.lck")));
        Session.CloseDataDirectory(waiting);
        // The delete case takes BdDirecc away, and the backup case after it needs the table, so it
        // is made anew through an ordinary directory.
        if (!std::filesystem::exists(File("BdDirecc.dat"))) {
            TDataDirectory* maker = Session.OpenDataDirectory("", Dir.Path);
            MakeTable(*maker, "BdDirecc");
            Session.CloseDataDirectory(maker);
        }
    }
    // Gives the fixture an open directory again, since the field was null during the loop.
    Directory = Session.OpenDataDirectory("", Dir.Path);
}

TEST_F(Directories, AStartThatFailsOnOneTableLeavesNoneInTheTransactionAndNoLockHeld) {
    // Both tables are opened while their files are intact. The start can then fail only at the
    // damaged one, with a sound table beside it that must not be left inside the transaction.
    TDataTable* first = Open("BdAvisos");
    TDataTable* second = Open("BdDirecc");
    // The second table's data file loses its header behind the engine's back:
    // its change check cannot read it.
    ASSERT_EQ(::truncate(File("BdDirecc.dat").c_str(), 100), 0);
    EXPECT_EQ(ErrorCodeOf([&] { Directory->StartTrans(false); }), VDB_READERR);
    EXPECT_FALSE(Directory->InTransaction());
    EXPECT_FALSE(first->InTransaction());
    EXPECT_FALSE(second->InTransaction());
    // The flags show which locks this process believes it holds. The child below checks the same
    // from outside, by taking the whole-database transaction itself.
    for (const auto& entry : Directory->Locks()->Entries()) EXPECT_EQ(entry->Flags, 0) << entry->Name;
    // Another process can start its own whole-database transaction at once.
    const std::string path = Dir.Path;
    // The child opens no table, so the damaged file doesn't get in its way and only a lock left
    // behind could stop it. The result 0 stands for true.
    EXPECT_EQ(InChild([path] {
                  auto engine = TableEngine();
                  TDataDirectory* directory = QuickSession(*engine).OpenDataDirectory("", path);
                  directory->StartTrans(false);
                  return directory->InTransaction();
              }),
              0);
    // A restricted start that fails on its table leaves the others out too.
    EXPECT_EQ(ErrorCodeOf([&] { Directory->StartTrans(false, {"BdAvisos", "BdDirecc"}); }), VDB_READERR);
    EXPECT_FALSE(Directory->InTransaction());
    EXPECT_FALSE(first->InTransaction());
    for (const auto& entry : Directory->Locks()->Entries()) EXPECT_EQ(entry->Flags, 0) << entry->Name;
}

}  // namespace
}  // namespace vesora
