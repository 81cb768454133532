// The lock file and the byte-range locks: the byte map of both offset modes
// (every range taken for real, so the kernel accepts it, and seen from
// another process), the list a new lock file starts with, registration up to
// 4096 tables, table locks between two sessions of one process and between
// processes, processes that create the lock file at the same moment, damaged
// and read-only lock files, and failures that are not retried.
#include "engine/core/directory_locks.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/core/data_engine.h"
#include "engine/core/data_file.h"
#include "engine_test_support.h"
#include "table_file_fixture.h"
#include "temp_dir.h"

namespace vesora {
namespace {

using testing::ErrorCodeOf;
using testing::Field;
using testing::InChild;
using testing::MakeDataFile;
using testing::ReadBytes;
using testing::TTempDir;
using testing::WithOffsets;
using testing::WriteBytes;

class TFakeDirectory : public TLockingDirectory {
public:
    std::string GetPath() const override { return Path; }
    bool IsInMemory() const override { return Memory; }
    void GetTableNames(std::vector<std::string>& list) override { list = Tables; }
    std::string GetDatabaseName() const override { return "Datos"; }

    std::string Path;
    bool Memory = false;
    std::vector<std::string> Tables;
};

// An engine whose table locks give up after one retry of 1 ms.
std::unique_ptr<TDataEngine> QuickEngine(bool largeFileSupport = false) {
    auto engine = std::make_unique<TDataEngine>();
    engine->SetLargeFileSupport(largeFileSupport);
    engine->SetTableReadLockRetryCount(1);
    engine->SetTableReadLockWaitTime(1);
    engine->SetTableWriteLockRetryCount(1);
    engine->SetTableWriteLockWaitTime(1);
    engine->SetTableTransLockRetryCount(1);
    engine->SetTableTransLockWaitTime(1);
    engine->StartEngine("vdb.lck");
    return engine;
}

// The names and slots a directory object sees, as "name=slot" lines.
std::string View(const TDataDirectoryLocks& locks) {
    std::string view;
    for (const auto& entry : locks.Entries()) view += entry->Name + "=" + std::to_string(entry->Slot) + "\n";
    return view;
}

class LockFiles : public ::testing::Test {
protected:
    LockFiles() {
        Directory.Path = Dir.Path + "/";
        Directory.Tables = {"BdDirecc", "BdAvisos", "BdTareas"};
    }
    std::unique_ptr<TDataDirectoryLocks> OpenLocks(TDataEngine& engine) {
        auto locks = std::make_unique<TDataDirectoryLocks>(Directory, engine);
        locks->Open();
        return locks;
    }
    std::string LockPath() const { return Dir.File("vdb.lck"); }

    TTempDir Dir;
    TFakeDirectory Directory;
    std::unique_ptr<TDataEngine> Engine = QuickEngine();
};

TEST_F(LockFiles, NewLockFileListsTheTables) {
    auto locks = OpenLocks(*Engine);
    EXPECT_FALSE(locks->NoLocking());
    EXPECT_EQ(View(*locks), "BdDirecc=1\nBdAvisos=2\nBdTareas=3\n");
    const std::vector<uint8_t> bytes = ReadBytes(LockPath());
    std::vector<uint8_t> expected = {1, 0, 0, 0, 4 + 27, 0, 0, 0};
    for (const std::string name : {"BdDirecc", "BdAvisos", "BdTareas"}) {
        expected.push_back(static_cast<uint8_t>(name.size()));
        expected.insert(expected.end(), name.begin(), name.end());
    }
    EXPECT_EQ(bytes, expected);
    // Another session of this process and another process read the same slots.
    Directory.Tables = {"BdTareas", "BdOtra"};  // their listing no longer matters
    auto second = OpenLocks(*Engine);
    EXPECT_EQ(View(*second), View(*locks));
    const std::string out = Dir.File("child.txt");
    EXPECT_EQ(InChild([&] {
                  auto engine = QuickEngine();
                  TDataDirectoryLocks theirs(Directory, *engine);
                  theirs.Open();
                  std::ofstream(out) << View(theirs);
                  return !theirs.NoLocking();
              }),
              0);
    std::stringstream child;
    child << std::ifstream(out).rdbuf();
    EXPECT_EQ(child.str(), View(*locks));
}

TEST_F(LockFiles, Registration) {
    auto a = OpenLocks(*Engine);
    auto b = OpenLocks(*Engine);
    TDataTableLocks* tasks = a->RegisterTable("bdtareas");
    EXPECT_EQ(tasks->Slot, 3);
    EXPECT_EQ(a->ChangeCount(), 1);  // a known name writes nothing
    TDataTableLocks* notes = b->RegisterTable("BdNotas");
    EXPECT_EQ(notes->Slot, 4);
    // A name already known is answered without the list: b's new name is
    // read only when a asks for a name it does not know.
    EXPECT_EQ(a->RegisterTable("BDAVISOS")->Slot, 2);
    EXPECT_EQ(a->Entries().size(), 3u);
    EXPECT_EQ(a->RegisterTable("BDNOTAS")->Slot, 4);  // read from the file first
    EXPECT_EQ(a->RegisterTable("BdFichas")->Slot, 5);
    EXPECT_EQ(b->RegisterTable("BdFichas")->Slot, 5);
    EXPECT_EQ(a->FindEntry("bdfichas"), 4);
    EXPECT_EQ(a->FindEntry("BdNada"), -1);
    const std::vector<uint8_t> bytes = ReadBytes(LockPath());
    EXPECT_EQ(bytes[0], 3);  // three writes: the new file, BdNotas, BdFichas
}

TEST_F(LockFiles, AtMost4096Tables) {
    // A lock file that already holds 4095 names.
    std::vector<uint8_t> bytes(8);
    for (int32_t i = 1; i <= 4095; ++i) {
        const std::string name = "T" + std::to_string(i);
        bytes.push_back(static_cast<uint8_t>(name.size()));
        bytes.insert(bytes.end(), name.begin(), name.end());
    }
    const int32_t counter = 7, n = static_cast<int32_t>(bytes.size()) - 4;
    std::memcpy(bytes.data(), &counter, 4);
    std::memcpy(bytes.data() + 4, &n, 4);
    WriteBytes(LockPath(), bytes);
    auto locks = OpenLocks(*Engine);
    ASSERT_EQ(locks->Entries().size(), 4095u);
    TDataTableLocks* last = locks->RegisterTable("Ultima");
    EXPECT_EQ(last->Slot, 4096);
    // Its transaction byte is the first byte of the whole-database transaction lock.
    EXPECT_EQ(last->TransByte(), locks->LockFileRegion() - 4096);
    EXPECT_EQ(last->RegionStart(), locks->AllTablesRegion());
    try {
        locks->RegisterTable("Demasiado");
        ADD_FAILURE() << "a 4097th table";
    } catch (const EVdbEngineError& e) {
        EXPECT_EQ(e.ErrorCode, VDB_DATABASEFULL);
        EXPECT_EQ(e.ErrorDatabaseName, "Datos");
    }
    EXPECT_EQ(locks->Entries().size(), 4096u);
    // The write lock of the lock file was given back after the failure.
    EXPECT_EQ(locks->RegisterTable("Ultima")->Slot, 4096);
}

// Every range of the map, in both modes: its offset, taken for real, and
// held against another process.
TEST_F(LockFiles, ByteMapOfBothModes) {
    for (const bool large : {false, true}) {
        SCOPED_TRACE(large ? "LargeFileSupport" : "32-bit");
        auto engine = QuickEngine(large);
        const int64_t m = large ? 0x7FFFFFFFFFFFFFFFLL : 0xFFFFFFFFLL;
        const int64_t l = large ? 1'000'000'000 : 200'000'000;
        std::filesystem::remove(LockPath());
        auto locks = OpenLocks(*engine);
        const int64_t b = m - 0xFFFF, t = b - 4096;
        EXPECT_EQ(locks->LockFileRegion(), large ? 0x7FFFFFFFFFFF0000LL : 0xFFFF0000LL);
        EXPECT_EQ(locks->TableRegionsTop(), large ? 0x7FFFFFFFFFFEF000LL : 0xFFFEF000LL);
        EXPECT_EQ(locks->AllTablesRegion(), large ? 0x7FFFFFFFEFFF0000LL : 0xEFFF0000LL);
        TDataTableLocks* first = locks->Entries()[0].get();
        EXPECT_EQ(first->RegionStart(), large ? 0x7FFFFFFFFFFDF001LL : 0xFFFDF001LL);
        EXPECT_EQ(first->TransByte(), b - 1);
        EXPECT_EQ(locks->Entries()[1]->RegionStart() + 0xFFFF, first->RegionStart());  // adjacent, disjoint

        // The lock file's own region, at both ends of the read bytes.
        const struct {
            int64_t Offset, Length;
        } ranges[] = {{b, 1}, {b + 65533, 1}, {b, 0xFFFF}, {b - 1, 1}, {b - 4096, 4096}, {t - 0xFFFF, 0xFFFF},
                      {t - 4096LL * 0xFFFF, 4096LL * 0xFFFF}};
        for (const auto& r : ranges) {
            EXPECT_EQ(locks->LockFile().TryLockRange(r.Length, r.Offset), TLockResult::Granted) << r.Offset;
            EXPECT_EQ(InChild([&] {
                          TDataEngine other;
                          TEngineFile theirs(other);
                          theirs.Name = LockPath();
                          theirs.Open();
                          return theirs.TryLockRange(1, r.Offset + r.Length - 1) == TLockResult::Busy;
                      }),
                      0)
                << r.Offset;
            EXPECT_TRUE(locks->LockFile().LockRange(false, r.Length, r.Offset)) << r.Offset;
        }
        // The data file's regions: records 1 and L, the table lock, semaphores 1 and 1024.
        const std::string dataPath = Dir.File("BdDirecc.dat");
        {
            TDataFile data(nullptr, *engine);
            MakeDataFile(data, dataPath, WithOffsets({Field(1, "Nombre", TYPE_STRING, 10)}));
        }
        TDataFile data(nullptr, *engine);
        data.Name = dataPath;
        data.Open();
        for (const int32_t record : {1, static_cast<int32_t>(l)}) {
            EXPECT_EQ(data.LockRecord(record), TLockResult::Granted);
            EXPECT_EQ(InChild([&] {
                          TDataEngine other;
                          TEngineFile theirs(other);
                          theirs.Name = dataPath;
                          theirs.Open();
                          return theirs.TryLockRange(1, m - record) == TLockResult::Busy;
                      }),
                      0);
            EXPECT_TRUE(data.UnlockRecord(record));
        }
        EXPECT_EQ(data.LockAllRecords(), TLockResult::Granted);
        EXPECT_EQ(data.LockSemaphore(1), TLockResult::Granted);
        EXPECT_EQ(data.LockSemaphore(1024), TLockResult::Granted);
        EXPECT_EQ(data.TryLockRange(1, m - l), TLockResult::Busy);  // the table lock's first byte
        EXPECT_EQ(data.TryLockRange(1, m - l - 1), TLockResult::Busy);       // semaphore 1
        EXPECT_TRUE(data.UnlockAllRecords());
        EXPECT_TRUE(data.UnlockSemaphore(1));
        EXPECT_TRUE(data.UnlockSemaphore(1024));
    }
}

// Table locks of two sessions of one process, and of another process.
TEST_F(LockFiles, TableLocksBetweenSessionsAndProcesses) {
    auto a = OpenLocks(*Engine);
    auto b = OpenLocks(*Engine);
    TDataTableLocks* mine = a->RegisterTable("BdDirecc");
    TDataTableLocks* theirs = b->RegisterTable("BdDirecc");
    TDataTableLocks* next = b->RegisterTable("BdAvisos");
    // Readers share a table and keep writers out.
    EXPECT_TRUE(mine->ReadLock());
    EXPECT_TRUE(theirs->ReadLock());
    theirs->ReadUnlock();
    EXPECT_EQ(ErrorCodeOf([&] { theirs->WriteLock(false); }), VDB_WRITELOCK);
    mine->ReadUnlock();
    // A writer shuts out the other session's readers and writers...
    EXPECT_TRUE(mine->WriteLock(true));  // took the transaction byte too
    EXPECT_EQ(mine->Flags, WriteLockHeld | TransLockHeld);
    EXPECT_FALSE(mine->ReadLock());  // nothing to do while holding the write lock
    try {
        theirs->ReadLock();
        ADD_FAILURE() << "read lock under another's write lock";
    } catch (const EVdbEngineError& e) {
        EXPECT_EQ(e.ErrorCode, VDB_READLOCK);
        EXPECT_EQ(e.ErrorTableName, "BdDirecc");
        EXPECT_EQ(e.ErrorDatabaseName, "Datos");
    }
    EXPECT_EQ(theirs->Flags, 0);
    EXPECT_EQ(ErrorCodeOf([&] { theirs->WriteLock(true); }), VDB_WRITELOCK);
    EXPECT_EQ(theirs->Flags, 0);  // nothing left held after the failure
    EXPECT_EQ(ErrorCodeOf([&] { theirs->TransLock(); }), VDB_TRANSLOCK);
    // ...but not of the next table, whose region is adjacent.
    EXPECT_TRUE(next->WriteLock(true));
    next->WriteUnlock(true);
    // ...and another process alike.
    auto otherProcessReads = [&] {
        return InChild([&] {
            auto engine = QuickEngine();
            TDataDirectoryLocks locks(Directory, *engine);
            locks.Open();
            return locks.RegisterTable("BdDirecc")->ReadLock();
        });
    };
    EXPECT_EQ(otherProcessReads(), 2);  // the read lock raised
    mine->WriteUnlock(true);
    EXPECT_EQ(mine->Flags, 0);
    EXPECT_EQ(otherProcessReads(), 0);
    EXPECT_TRUE(theirs->ReadLock());
    theirs->ReadUnlock();

    // The whole-database transaction lock covers every transaction byte.
    a->TransLockAll();
    EXPECT_EQ(mine->Flags, TransLockHeld);
    EXPECT_FALSE(mine->WriteLock(true));  // only the region; the byte is covered
    mine->WriteUnlock(false);
    EXPECT_EQ(ErrorCodeOf([&] { theirs->WriteLock(true); }), VDB_WRITELOCK);
    EXPECT_TRUE(theirs->WriteLock(false) == false && theirs->Flags == WriteLockHeld);
    theirs->WriteUnlock(false);
    a->TransUnlockAll();
    EXPECT_EQ(mine->Flags, 0);
    // The whole-database write lock covers every table region.
    a->WriteLockAll();
    EXPECT_EQ(ErrorCodeOf([&] { theirs->ReadLock(); }), VDB_READLOCK);
    EXPECT_EQ(ErrorCodeOf([&] { b->WriteLockAll(); }), VDB_TRANSLOCK);
    a->WriteUnlockAll();
    EXPECT_TRUE(theirs->ReadLock());
}

TEST_F(LockFiles, InMemoryDatabase) {
    Directory.Path = "\\Memory\\Temp\\";
    Directory.Memory = true;
    auto a = OpenLocks(*Engine);
    auto b = OpenLocks(*Engine);
    EXPECT_FALSE(a->NoLocking());
    EXPECT_EQ(View(*b), View(*a));
    TDataTableLocks* mine = a->RegisterTable("BdDirecc");
    TDataTableLocks* theirs = b->RegisterTable("BdDirecc");
    mine->WriteLock(false);
    EXPECT_EQ(ErrorCodeOf([&] { theirs->ReadLock(); }), VDB_READLOCK);
    mine->WriteUnlock(false);
    EXPECT_TRUE(theirs->ReadLock());
}

// Four processes start together in a directory without a lock file: one
// creates it, every one registers a table of its own, and all agree on
// every slot.
TEST_F(LockFiles, ProcessesCreatingTheLockFileTogether) {
    int gate[2];
    ASSERT_EQ(::pipe(gate), 0);
    std::vector<pid_t> children;
    for (int i = 0; i < 4; ++i) {
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(gate[1]);
            char byte;
            (void)::read(gate[0], &byte, 1);  // all start when the gate closes
            int status = 1;
            try {
                auto engine = QuickEngine();
                TDataDirectoryLocks locks(Directory, *engine);
                locks.Open();
                locks.RegisterTable("Propia" + std::to_string(i));
                std::ofstream(Dir.File("view" + std::to_string(i) + ".txt")) << View(locks);
                status = locks.NoLocking() ? 1 : 0;
            } catch (...) {
            }
            ::_exit(status);
        }
        children.push_back(child);
    }
    ::close(gate[0]);
    ::close(gate[1]);
    for (pid_t child : children) {
        int status = 0;
        ::waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    // Whoever made the file listed the directory's tables; whoever came
    // first to the write lock took the next slot.
    auto final = OpenLocks(*Engine);
    ASSERT_EQ(final->Entries().size(), 7u);
    for (const std::string name : {"BdDirecc", "BdAvisos", "BdTareas"}) EXPECT_GE(final->FindEntry(name), 0) << name;
    for (int i = 0; i < 4; ++i) {
        std::stringstream view;
        view << std::ifstream(Dir.File("view" + std::to_string(i) + ".txt")).rdbuf();
        // Each process saw a prefix of the final list, its own table included.
        EXPECT_EQ(View(*final).rfind(view.str(), 0), 0u) << view.str();
        EXPECT_NE(view.str().find("Propia" + std::to_string(i) + "="), std::string::npos);
    }
}

// Damaged lists raise the read error instead of reading past the file, also
// when a directory opens; an empty file (its maker stopped before writing)
// is an empty list.
TEST_F(LockFiles, DamagedLockFiles) {
    auto locks = OpenLocks(*Engine);
    const std::vector<uint8_t> good = ReadBytes(LockPath());
    auto withCounter = [](std::vector<uint8_t> bytes, int32_t counter) {
        std::memcpy(bytes.data(), &counter, 4);
        return bytes;
    };
    const struct {
        const char* What;
        std::vector<uint8_t> Bytes;
    } cases[] = {
        {"N beyond the file", [&] { auto b = withCounter(good, 9); b[4] = 200; return b; }()},
        {"N below 4", [&] { auto b = withCounter(good, 9); b[4] = 2; return b; }()},
        {"name beyond the list", [&] { auto b = withCounter(good, 9); b[8] = 100; return b; }()},
        {"counter only", {9, 0, 0, 0}},
        {"counter and part of N", {9, 0, 0, 0, 4, 0}},
        {"part of the counter", {9, 0}},
        {"the last name cut short", [&] { auto b = withCounter(good, 9); b.pop_back(); return b; }()},
    };
    for (const auto& c : cases) {
        WriteBytes(LockPath(), c.Bytes);
        EXPECT_EQ(ErrorCodeOf([&] { locks->ReadLockFile(); }), VDB_READERR) << c.What;
        EXPECT_EQ(locks->Entries().size(), 3u) << c.What;
    }
    // Opened on a damaged list, a directory reports the damage instead of
    // going on read-only without locks.
    WriteBytes(LockPath(), cases[0].Bytes);
    TDataDirectoryLocks damaged(Directory, *Engine);
    EXPECT_EQ(ErrorCodeOf([&] { damaged.Open(); }), VDB_READERR);
    WriteBytes(LockPath(), {});
    Directory.Tables.clear();
    TDataDirectoryLocks fresh(Directory, *Engine);
    fresh.Open();
    EXPECT_FALSE(fresh.NoLocking());
    EXPECT_EQ(fresh.RegisterTable("BdDirecc")->Slot, 1);
    EXPECT_EQ(ReadBytes(LockPath()).size(), 8u + 9u);
}

TEST_F(LockFiles, ReadOnlyLockFileMeansNoLocking) {
    { OpenLocks(*Engine); }
    ASSERT_EQ(::chmod(LockPath().c_str(), 0444), 0);
    const std::vector<uint8_t> before = ReadBytes(LockPath());
    auto a = OpenLocks(*Engine);
    auto b = OpenLocks(*Engine);
    EXPECT_TRUE(a->NoLocking());
    TDataTableLocks* mine = a->RegisterTable("BdNueva");
    TDataTableLocks* theirs = b->RegisterTable("BdNueva");
    EXPECT_TRUE(mine->WriteLock(true));
    EXPECT_TRUE(theirs->ReadLock());  // nothing is locked
    EXPECT_EQ(ReadBytes(LockPath()), before);  // nor written
    // A directory that cannot be written gets no lock file at all.
    std::filesystem::remove(LockPath());
    ASSERT_EQ(::chmod(Dir.Path.c_str(), 0555), 0);
    if (::access(Dir.Path.c_str(), W_OK) != 0) {  // not so for the superuser
        auto c = OpenLocks(*Engine);
        EXPECT_TRUE(c->NoLocking());
    }
    ::chmod(Dir.Path.c_str(), 0755);
}

TEST_F(LockFiles, OnlyBusyRangesAreRetried) {
    auto locks = OpenLocks(*Engine);
    const auto start = std::chrono::steady_clock::now();
    // A request the system refuses outright fails at once, whatever the
    // retry count (32768 retries of 3 ms would take over a minute and a half).
    EXPECT_FALSE(locks->LockRange(32768, 3, 0, locks->LockFileRegion()));
    EXPECT_FALSE(locks->LockRange(32768, 3, 10, INT64_MAX - 5));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    // A busy range is tried once and then once per retry.
    auto other = OpenLocks(*Engine);
    ASSERT_TRUE(other->LockRange(0, 0, 1, 1000));
    const auto busyStart = std::chrono::steady_clock::now();
    EXPECT_FALSE(locks->LockRange(3, 20, 1, 1000));
    EXPECT_GE(std::chrono::steady_clock::now() - busyStart, std::chrono::milliseconds(60));
}

}  // namespace
}  // namespace vesora
