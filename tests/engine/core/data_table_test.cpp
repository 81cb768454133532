// The shared open table: a lost index file, files with the read-only
// attribute, the data header standing for all three files, exclusive and
// temporary closes, change detection between sessions and processes, and the
// locks: record locks with their retries and deferred unlocks, the
// whole-table lock, semaphores, and a rollback that brings the headers back.
#include "engine/core/data_table.h"

#include <chrono>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "engine_test_support.h"
#include "open_table_fixture.h"
#include "temp_dir.h"

namespace vesora {
namespace {

using testing::AppendRaw;
using testing::ErrorCodeOf;
using testing::MakeTable;
using testing::QuickSession;
using testing::ReadBytes;
using testing::TableEngine;
using testing::THoldingChild;
using testing::TTempDir;

class OpenTables : public ::testing::Test {
protected:
    OpenTables() : Engine(TableEngine()), Session(QuickSession(*Engine)) {
        Directory = Session.OpenDataDirectory("", Dir.Path);
        MakeTable(*Directory, "BdDirecc");
    }
    TDataTable* Open(TDataDirectory& directory, bool exclusive = false) {
        return directory.OpenTable("BdDirecc", "", {.Exclusive = exclusive});
    }
    TDataTable* Open(bool exclusive = false) { return Open(*Directory, exclusive); }
    void Close(TDataTable* table) { Directory->CloseTable(*table); }
    std::string File(const std::string& name) const { return Dir.File(name); }
    int32_t DataCounterOnDisk() {
        const auto bytes = ReadBytes(File("BdDirecc.dat"));
        int32_t counter = 0;
        std::memcpy(&counter, bytes.data(), 4);
        return counter;
    }

    TTempDir Dir;
    std::unique_ptr<TDataEngine> Engine;
    TDataSession& Session;
    TDataDirectory* Directory = nullptr;
};

// --- Files ------------------------------------------------------------------------------------------------

TEST_F(OpenTables, AMissingIndexFileIsMadeAgainEmpty) {
    std::filesystem::remove(File("BdDirecc.idx"));
    TDataTable* table = Open();
    EXPECT_TRUE(table->IndexFileRecreated());
    EXPECT_TRUE(std::filesystem::exists(File("BdDirecc.idx")));
    EXPECT_EQ(+table->GetIndexFile().GetIndexDescriptor(0).KeySize, 0);  // the cursor defines it again
    Close(table);
    // A damaged index file is another matter: the open fails and lets go of the data file.
    auto bytes = ReadBytes(File("BdDirecc.idx"));
    bytes[8] = 9;
    testing::WriteBytes(File("BdDirecc.idx"), bytes);
    EXPECT_EQ(ErrorCodeOf([&] { Open(); }), VDB_BADSIGNATURE);
    EXPECT_EQ(Directory->FindTable("BdDirecc"), nullptr);
    EXPECT_EQ(Engine->FindFile(File("BdDirecc.dat"), false), nullptr);
}

TEST_F(OpenTables, FilesWithTheReadOnlyAttributeMakeATableThatTakesNoLocksAndWritesNothing) {
    for (const char* name : {"BdDirecc.dat", "BdDirecc.idx"}) ASSERT_EQ(::chmod(File(name).c_str(), 0444), 0);
    TDataTable* table = Open();
    EXPECT_TRUE(table->ReadOnly);
    EXPECT_TRUE(table->ReadOnlyAttribute());
    EXPECT_EQ(table->LockEntry(), nullptr);
    EXPECT_FALSE(table->ReadLock());
    EXPECT_FALSE(table->WriteLock());
    const auto before = ReadBytes(File("BdDirecc.dat"));
    // A flush with nothing to write is no error; changes that cannot be
    // written are refused, never passed off as written.
    table->FlushBuffers({.TrimCaches = true, .HardFlush = true});
    table->MarkHeadersChanged(true, true, false);
    EXPECT_EQ(ErrorCodeOf([&] {
                  table->FlushBuffers({.TrimCaches = true,
                                       .ForceDataHeader = true,
                                       .ForceIndexHeader = true,
                                       .ForceBlobHeader = true,
                                       .HardFlush = true});
              }),
              VDB_OSEACCES);
    table->DiscardBuffers(false, true, false);
    table->StartTransaction();
    EXPECT_FALSE(table->InTransaction());
    Close(table);
    EXPECT_EQ(ReadBytes(File("BdDirecc.dat")), before);
}

TEST_F(OpenTables, AFlushThatWritesOnlyIndexPagesMovesTheDataFilesCounter) {
    TDataTable* table = Open();
    const int32_t before = DataCounterOnDisk();
    table->WriteLock();
    TPage* page = nullptr;
    ASSERT_TRUE(table->GetIndexFile().AllocatePage(nullptr, TextIndex, page));
    page->SetKind(PageData);
    page->SetDataPageSize();
    page->Dirty = true;
    table->GetIndexFile().ReleaseBlock(page);
    table->FlushBuffers();
    table->WriteUnlock();
    EXPECT_EQ(DataCounterOnDisk(), before + 1);
    Close(table);
}

// A flush that writes only another file's header (a record's BLOB chains
// given back after its write) may lean on the data header the previous flush
// wrote, but only when that flush did write it under the write lock, with
// no lock let go since: otherwise other processes would never learn of the
// change (the whole-table lock does not keep readers out).
TEST_F(OpenTables, AnotherFilesHeaderLeansOnTheDataHeaderOnlyWhileTheLockThatWroteItIsHeld) {
    struct Case {
        const char* Name;
        bool FirstWritesDataHeader;
        bool LockTakenAgain;
        bool WholeTableLock;  // readers may come in between
        int32_t CounterMoves;
    } cases[] = {
        {"the data header written under the same lock", true, false, false, 1},
        {"the previous flush wrote no data header", false, false, false, 1},
        {"the lock let go and taken again between", true, true, false, 2},
        {"under the whole-table lock", true, false, true, 2},
    };
    TDataTable* table = Open();
    for (const Case& c : cases) {
        const int32_t before = DataCounterOnDisk();
        const auto index = ReadBytes(File("BdDirecc.idx"));
        if (c.WholeTableLock) table->LockTable();
        table->WriteLock();
        table->FlushBuffers({.ForceDataHeader = c.FirstWritesDataHeader});
        if (c.LockTakenAgain) {
            table->WriteUnlock();
            table->WriteLock();
        }
        table->FlushBuffers({.ForceIndexHeader = true, .DataHeaderStands = true});
        table->WriteUnlock();
        if (c.WholeTableLock) table->UnlockTable();
        EXPECT_NE(ReadBytes(File("BdDirecc.idx")), index) << c.Name;
        EXPECT_EQ(DataCounterOnDisk(), before + c.CounterMoves) << c.Name;
    }
    Close(table);
}

TEST_F(OpenTables, AnExclusiveTableWritesItsChangesAtCloseUnlessItIsATemporaryOneClosedByForce) {
    MakeTable(*Directory, "BdTemp", true);
    struct Case {
        const char* Name;
        bool Temporary;
        bool Written;
    } cases[] = {{"BdDirecc", false, true}, {"BdTemp", true, false}};
    for (const Case& c : cases) {
        const auto before = ReadBytes(File(std::string(c.Name) + ".dat"));
        TDataTable* table = Directory->OpenTable(c.Name, "", {.Exclusive = true, .Temporary = c.Temporary});
        // A change left in the caches, as an exclusive record operation leaves it.
        TRecord* record = nullptr;
        ASSERT_TRUE(table->GetDataFile().AllocateRecordSlot(nullptr, record));
        record->SetStatus(RecordLive);
        record->Dirty = true;
        table->GetDataFile().ReleaseBlock(record);
        table->GetDataFile().IncRecordCount();
        // A temporary table's files go with their last handle: a second link keeps the bytes to look at.
        const std::string kept = File(std::string(c.Name) + ".kept");
        ASSERT_EQ(::link(File(std::string(c.Name) + ".dat").c_str(), kept.c_str()), 0);
        Directory->CloseTable(*table, {.Force = true});
        EXPECT_EQ(std::filesystem::exists(File(std::string(c.Name) + ".dat")), !c.Temporary) << c.Name;
        EXPECT_EQ(ReadBytes(kept) != before, c.Written) << c.Name;
    }
}

TEST_F(OpenTables, AnIndexBackupBringsTheIndexFileBackAndEmptyingKeepsTheStructure) {
    TDataTable* table = Open(true);
    AppendRaw(*table, 1);
    const auto index = ReadBytes(File("BdDirecc.idx"));
    table->BackupIndexFile(*Directory);
    ASSERT_TRUE(std::filesystem::exists(File("BdDirecc.ibk")));
    // The index changes after the copy was made.
    TPage* page = nullptr;
    ASSERT_TRUE(table->GetIndexFile().AllocatePage(nullptr, TextIndex, page));
    page->SetKind(PageData);
    page->SetDataPageSize();
    page->Dirty = true;
    table->GetIndexFile().ReleaseBlock(page);
    table->FlushBuffers({.ForceIndexHeader = true});
    ASSERT_NE(ReadBytes(File("BdDirecc.idx")), index);
    table->FinishIndexBackup(*Directory, false, true);
    EXPECT_EQ(ReadBytes(File("BdDirecc.idx")), index);
    EXPECT_FALSE(std::filesystem::exists(File("BdDirecc.ibk")));
    // What the table holds in memory is the restored file's.
    EXPECT_EQ(table->GetIndexBlockCount(), table->GetIndexFile().GetNextPage() - 1);
    EXPECT_EQ(table->GetIndexFile().GetNextPage(), 1);  // the page allocated after the copy is gone

    table->EmptyTable();
    table->FlushBuffers(
        {.TrimCaches = true, .ForceDataHeader = true, .ForceIndexHeader = true, .ForceBlobHeader = true});
    EXPECT_EQ(table->GetRecordCount(), 0);
    EXPECT_EQ(table->GetFieldCount(), 2);
    Close(table);
    table = Open();
    EXPECT_EQ(table->GetRecordCount(), 0);
    EXPECT_EQ(table->GetFreeRecord(), 1);
    Close(table);
}

// --- Change detection -------------------------------------------------------------------------------------

TEST_F(OpenTables, ALockTakenAfterAnotherSessionWroteDropsEveryCachedBlock) {
    TDataTable* mine = Open();
    AppendRaw(*mine, 1);
    TRecord* record = nullptr;
    ASSERT_TRUE(mine->GetRecordBlock(nullptr, 1, DirectionNone, false, record));
    mine->ReleaseRecordBlock(record);
    ASSERT_GT(mine->GetDataFile().BufferCount(), 0u);
    EXPECT_FALSE(mine->ReadLock());  // nothing changed since
    mine->ReadUnlock();

    TDataSession& other = QuickSession(*Engine);
    TDataTable* theirs = Open(*other.OpenDataDirectory("", Dir.Path));
    AppendRaw(*theirs, 2);

    EXPECT_TRUE(mine->ReadLock());
    EXPECT_EQ(mine->GetDataFile().BufferCount(), 0u);
    EXPECT_EQ(mine->GetIndexFile().BufferCount(), 0u);
    EXPECT_EQ(mine->GetRecordCount(), 2);
    mine->ReadUnlock();

    // Another process: the write lock outside a transaction notices too.
    ASSERT_TRUE(testing::AppendElsewhere(Dir.Path, "BdDirecc", 3));
    EXPECT_TRUE(mine->WriteLock());
    EXPECT_EQ(mine->GetRecordCount(), 3);
    mine->WriteUnlock();
}

TEST_F(OpenTables, ARollbackBringsTheHeadersBack) {
    TDataTable* table = Open();
    AppendRaw(*table, 1);
    const int32_t lastID = table->GetLastRecordID();
    Directory->StartTrans(false);
    AppendRaw(*table, 2);
    AppendRaw(*table, 3);
    EXPECT_EQ(table->GetRecordCount(), 3);
    Directory->RollbackTrans(false);
    EXPECT_EQ(table->GetRecordCount(), 1);
    EXPECT_EQ(table->GetLastRecordID(), lastID);
    EXPECT_EQ(table->GetFreeRecord(), 2);
}

// --- Record locks, the table lock, semaphores -------------------------------------------------------------------

TEST_F(OpenTables, RecordLocksRefuseRecordZeroAndARecordHeldHereAtOnce) {
    TDataTable* table = Open();
    // Refused without a single wait: both refusals together come well within one.
    const auto wait = std::chrono::milliseconds(3000);
    Session.SetLockWaitTime(static_cast<uint16_t>(wait.count()));
    EXPECT_FALSE(table->LockRecord(5));
    EXPECT_TRUE(table->IsRecordLocked(5));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(ErrorCodeOf([&] { table->LockRecord(0); }), VDB_RECLOCKFAILED);
    EXPECT_EQ(ErrorCodeOf([&] { table->LockRecord(5); }), VDB_RECLOCKFAILED);
    EXPECT_LT(std::chrono::steady_clock::now() - start, wait);
    // A record far beyond the first bitmap grows it.
    EXPECT_FALSE(table->LockRecord(100000));
    table->UnlockRecord(100000);
    table->UnlockRecord(5);
    EXPECT_EQ(ErrorCodeOf([&] { table->UnlockRecord(5); }), VDB_UNLOCKFAILED);
    EXPECT_EQ(ErrorCodeOf([&] { table->UnlockRecord(999999); }), VDB_UNLOCKFAILED);
    table->ReadUnlock();
}

TEST_F(OpenTables, ARecordHeldElsewhereIsTriedTheRetryCountAndTheReadLockIsNotKept) {
    TDataTable* table = Open();
    const std::string path = Dir.Path;
    testing::THoldingChild child([path] {
        auto engine = TableEngine();
        TDataDirectory* directory = QuickSession(*engine).OpenDataDirectory("", path);
        directory->OpenTable("BdDirecc", "")->LockRecord(7);
        engine.release();
        return true;
    });
    ASSERT_EQ(child.Outcome(), 'y');
    Session.SetLockRetryCount(3);
    Session.SetLockWaitTime(20);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(ErrorCodeOf([&] { table->LockRecord(7); }), VDB_RECLOCKFAILED);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(60));
    EXPECT_FALSE(table->IsRecordLocked(7));
    EXPECT_EQ(table->LockEntry()->Flags & ReadLockHeld, 0);
    // Another record is free.
    table->LockRecord(8);
    table->ReadUnlock();
    table->UnlockRecord(8);
    child.Release();
    table->LockRecord(7);
    table->ReadUnlock();
    table->UnlockRecord(7);
}

TEST_F(OpenTables, InsideATransactionAnUnlockedRecordStaysLockedUntilTheEnd) {
    TDataTable* table = Open();
    TDataSession& other = QuickSession(*Engine);
    TDataTable* theirs = Open(*other.OpenDataDirectory("", Dir.Path));
    Directory->StartTrans(false, {"BdDirecc"});
    table->LockRecord(3);
    table->UnlockRecord(3);
    EXPECT_FALSE(table->IsRecordLocked(3));
    EXPECT_TRUE(table->IsRecordUnlockDeferred(3));
    EXPECT_EQ(ErrorCodeOf([&] { theirs->LockRecord(3); }), VDB_RECLOCKFAILED);
    // Locked again in the same transaction: it moves back, nothing is taken on disk.
    table->LockRecord(3);
    EXPECT_TRUE(table->IsRecordLocked(3));
    EXPECT_FALSE(table->IsRecordUnlockDeferred(3));
    table->UnlockRecord(3);
    // A commit that keeps the transaction open keeps the record locked.
    table->LockRecord(5);
    table->UnlockRecord(5);
    Directory->CommitTrans(false, false, false);
    for (const int32_t record : {3, 5}) {
        EXPECT_TRUE(table->IsRecordUnlockDeferred(record));
        EXPECT_FALSE(table->IsRecordLocked(record));
        EXPECT_EQ(ErrorCodeOf([&] { theirs->LockRecord(record); }), VDB_RECLOCKFAILED);
    }
    Directory->CommitTrans(false, true, false);
    EXPECT_FALSE(table->IsRecordUnlockDeferred(3));
    EXPECT_FALSE(table->IsRecordUnlockDeferred(5));
    theirs->LockRecord(5);
    theirs->UnlockRecord(5);
    theirs->LockRecord(3);
    theirs->UnlockRecord(3);
}

// The records 1 .. 21 another process can lock now, one bit each.
int32_t RecordsFreeElsewhere(const std::string& path) {
    return testing::NumberFromChild([&]() -> int32_t {
        auto engine = testing::TableEngine();
        TDataTable* table = testing::QuickSession(*engine).OpenDataDirectory("", path)->OpenTable("BdDirecc", "");
        int32_t free = 0;
        for (int32_t record = 1; record <= 21; ++record) {
            try {
                table->LockRecord(record);
                table->UnlockRecord(record);
                free |= 1 << record;
            } catch (const EVdbEngineError&) {
            }
        }
        return free;
    });
}

int32_t RecordBits(std::initializer_list<int32_t> records) {
    int32_t bits = 0;
    for (const int32_t record : records) bits |= 1 << record;
    return bits;
}

// Runs of neighbouring records are let go together: exactly the records held
// here, never a neighbour another session of this process holds.
TEST_F(OpenTables, NeighbouringRecordsLetGoTogetherFreeThemAndNoOtherLock) {
    TDataTable* table = Open();
    TDataSession& other = QuickSession(*Engine);
    TDataTable* theirs = Open(*other.OpenDataDirectory("", Dir.Path));
    theirs->LockRecord(6);
    theirs->ReadUnlock();
    const int32_t all = RecordBits({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21});
    const int32_t mine = RecordBits({1, 2, 3, 4, 5, 7, 8, 9, 10, 11, 12, 20});

    Directory->StartTrans(false, {"BdDirecc"});
    for (int32_t record = 1; record <= 20; ++record) {
        if ((mine & (1 << record)) == 0) continue;
        table->LockRecord(record);
        table->UnlockRecord(record);
    }
    Directory->CommitTrans(false, false, false);
    EXPECT_EQ(RecordsFreeElsewhere(Dir.Path), all & ~mine & ~RecordBits({6}));
    Directory->CommitTrans(false, true, false);
    EXPECT_EQ(RecordsFreeElsewhere(Dir.Path), all & ~RecordBits({6}));
    for (int32_t record = 1; record <= 20; ++record) EXPECT_FALSE(table->IsRecordUnlockDeferred(record)) << record;
    // The other session's record is still its own, and the only lock left.
    EXPECT_TRUE(theirs->IsRecordLocked(6));
    EXPECT_EQ(table->GetDataFile().File()->Locks().size(), 1u);
    EXPECT_EQ(ErrorCodeOf([&] { table->LockRecord(6); }), VDB_RECLOCKFAILED);
    theirs->UnlockRecord(6);
    EXPECT_EQ(RecordsFreeElsewhere(Dir.Path), all);

    // Outside a transaction too: every record this user holds at once.
    for (int32_t record = 3; record <= 9; ++record) table->LockRecord(record);
    table->ReadUnlock();
    EXPECT_EQ(RecordsFreeElsewhere(Dir.Path), all & ~RecordBits({3, 4, 5, 6, 7, 8, 9}));
    table->UnlockAll(false);
    EXPECT_EQ(RecordsFreeElsewhere(Dir.Path), all);
    EXPECT_TRUE(table->GetDataFile().File()->Locks().empty());

    // Inside a transaction they are only put off to its end.
    Directory->StartTrans(false, {"BdDirecc"});
    for (int32_t record = 3; record <= 5; ++record) table->LockRecord(record);
    table->UnlockAll(false);
    EXPECT_EQ(RecordsFreeElsewhere(Dir.Path), all & ~RecordBits({3, 4, 5}));
    Directory->CommitTrans(false, true, false);
    EXPECT_EQ(RecordsFreeElsewhere(Dir.Path), all);
}

TEST_F(OpenTables, TheWholeTableLockExcludesRecordLocks) {
    TDataTable* table = Open();
    table->LockRecord(2);
    EXPECT_EQ(ErrorCodeOf([&] { table->LockTable(); }), VDB_LOCKED);
    table->UnlockRecord(2);
    EXPECT_EQ(ErrorCodeOf([&] { table->UnlockTable(); }), VDB_UNLOCKFAILED);
    table->LockTable();
    EXPECT_EQ(ErrorCodeOf([&] { table->LockTable(); }), VDB_LOCKED);
    EXPECT_FALSE(table->LockRecord(2));  // covered by the table lock
    EXPECT_FALSE(table->IsRecordLocked(2));
    TDataSession& other = QuickSession(*Engine);
    TDataTable* theirs = Open(*other.OpenDataDirectory("", Dir.Path));
    EXPECT_EQ(ErrorCodeOf([&] { theirs->LockRecord(2); }), VDB_RECLOCKFAILED);
    EXPECT_EQ(ErrorCodeOf([&] { theirs->LockTable(); }), VDB_LOCKED);
    table->UnlockTable();
    theirs->LockTable();
    theirs->UnlockTable();
}

TEST_F(OpenTables, SemaphoresAnswerWithoutRaising) {
    TDataTable* table = Open();
    TDataSession& other = QuickSession(*Engine);
    TDataTable* theirs = Open(*other.OpenDataDirectory("", Dir.Path));
    struct Case {
        int32_t Number;
        bool Mine;
        bool Theirs;
    } cases[] = {{0, false, false}, {1025, false, false}, {1, true, false}, {1024, true, false}};
    for (const Case& c : cases) {
        EXPECT_EQ(table->LockSemaphore(c.Number), c.Mine) << c.Number;
        EXPECT_EQ(theirs->LockSemaphore(c.Number), c.Theirs) << c.Number;
    }
    EXPECT_FALSE(table->LockSemaphore(1));  // held already
    EXPECT_TRUE(table->UnlockSemaphore(1));
    EXPECT_FALSE(table->UnlockSemaphore(1));
    EXPECT_TRUE(theirs->LockSemaphore(1));
    // Closing lets every semaphore go.
    Close(table);
    EXPECT_TRUE(theirs->LockSemaphore(1024));
}

}  // namespace
}  // namespace vesora
