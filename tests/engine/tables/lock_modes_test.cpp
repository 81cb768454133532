// Writers in different lock modes on one table: a pessimistic writer holds
// its record from the edit's start to its post and then needs the table's
// write lock, an optimistic one holds the write lock while it posts and then
// needs the record. Two processes, one of each, add to the same few counters,
// each edit held open a moment: neither ever runs out of lock retries, and
// every addition that returned is in the counters.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "engine/core/data_engine.h"
#include "tests/engine/core/engine_test_support.h"
#include "tests/engine/tables/record_fixture.h"

namespace vesora {
namespace {

using testing::Field;
using testing::IndexDef;
using testing::TRecordRig;
using testing::TRow;

constexpr const char* TableName = "Cuentas";
constexpr int32_t Counters = 3;
#if defined(__SANITIZE_ADDRESS__)
constexpr int32_t Additions = 150;
#else
constexpr int32_t Additions = 400;
#endif

TTableDefinition Accounts() {
    TTableDefinition definition;
    definition.Fields = {Field(1, "Nombre", TYPE_STRING, 20), Field(2, "Saldo", TYPE_INTEGER)};
    definition.Indexes[1] = IndexDef("PorNombre", {1}, true);
    definition.SecondaryIndexCount = 1;
    definition.IndexPageSize = 1024;
    return definition;
}

std::string NameOf(int32_t counter) { return "Cuenta" + std::to_string(counter); }

// What one writer reports: additions that returned, locks that ran out of
// retries, and changes another writer made first (optimistic edits start again).
struct TTally {
    int32_t Added = 0;
    int32_t LockRefusals = 0;
    int32_t Conflicts = 0;
};

// One writer: Additions times, one more on a counter drawn at random, its
// edit started again after a change by the other writer.
TTally Write(const std::string& path, TLockProtocol protocol, uint32_t seed) {
    // A budget of about a second for each lock: the table's write lock (and
    // the transaction byte taken with it) as for each record lock.
    auto engine = std::make_unique<TDataEngine>();
    engine->SetTableWriteLockRetryCount(1000);
    engine->SetTableWriteLockWaitTime(1);
    engine->StartEngine("vdb.lck");
    TDataSession& session = *engine->CreateSession();
    session.SetLockRetryCount(200);
    session.SetLockWaitTime(5);
    session.SetLockProtocol(protocol);
    TDataCursor cursor(*session.OpenDataDirectory("", path));
    cursor.SetTableName(TableName);
    cursor.OpenCursor();
    cursor.SetIndexName("PorNombre");
    std::mt19937 random(seed);
    TTally tally;
    TRow row(cursor);
    for (int32_t done = 0; done < Additions;) {
        const std::string name = NameOf(static_cast<int32_t>(random() % Counters));
        TRow key(cursor);
        key.Text("Nombre", name);
        try {
            if (!cursor.FindKey(false, key.Data(), nullptr, 0, false, 0)) throw std::runtime_error("lost " + name);
            cursor.CheckResultCode(cursor.GetCurRecord(row.Data(), false));
            cursor.CheckResultCode(cursor.GetCurRecord(row.Data(), true));
            // The edit stays open a moment, as a user's does: a pessimistic
            // writer holds its record meanwhile.
            ::usleep(1000);
            row.Int("Saldo", row.GetInt("Saldo") + 1);
            cursor.ModifyRecord(row.Data());
            ++tally.Added;
            ++done;
        } catch (const EVdbEngineError& error) {
            cursor.CancelRecord();
            if (error.ErrorCode == VDB_KEYORRECDELETED) {
                ++tally.Conflicts;
            } else if (error.ErrorCode == VDB_RECLOCKFAILED || error.ErrorCode == VDB_WRITELOCK) {
                ++tally.LockRefusals;
                ++done;
            } else {
                throw;
            }
        }
    }
    return tally;
}

TEST(LockModes, APessimisticAndAnOptimisticWriterNeverWaitOutEachOthersLocks) {
    TRecordRig rig;
    rig.Create(TableName, Accounts());
    {
        auto cursor = rig.Open(TableName);
        for (int32_t counter = 0; counter < Counters; ++counter) {
            TRow row(*cursor);
            row.Text("Nombre", NameOf(counter)).Int("Saldo", 0);
            cursor->AppendRecord(row.Data());
        }
    }
    struct TWriter {
        TLockProtocol Protocol;
        pid_t Pid = 0;
        int Pipe = -1;
    } writers[] = {{TLockProtocol::lpPessimistic}, {TLockProtocol::lpOptimistic}};
    for (uint32_t i = 0; i < 2; ++i) {
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        writers[i].Pid = ::fork();
        ASSERT_GE(writers[i].Pid, 0);
        if (writers[i].Pid == 0) {
            ::close(fds[0]);
            try {
                const TTally tally = Write(rig.Dir.Path, writers[i].Protocol, 20261215 + i);
                if (::write(fds[1], &tally, sizeof tally) != sizeof tally) ::_exit(3);
            } catch (const std::exception& error) {
                std::fprintf(stderr, "writer: %s\n", error.what());
                ::_exit(2);
            }
            ::_exit(0);
        }
        ::close(fds[1]);
        writers[i].Pipe = fds[0];
    }
    int32_t added = 0;
    for (const TWriter& writer : writers) {
        SCOPED_TRACE(writer.Protocol == TLockProtocol::lpPessimistic ? "pessimistic" : "optimistic");
        TTally tally;
        const ssize_t got = ::read(writer.Pipe, &tally, sizeof tally);
        ::close(writer.Pipe);
        int status = 0;
        ::waitpid(writer.Pid, &status, 0);
        ASSERT_EQ(got, static_cast<ssize_t>(sizeof tally)) << "the writer failed";
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        EXPECT_EQ(tally.LockRefusals, 0) << "a lock ran out of retries (" << tally.Conflicts << " conflicts)";
        EXPECT_EQ(tally.Added + tally.LockRefusals, Additions);
        added += tally.Added;
    }
    // Nothing added was lost, nothing was added twice.
    auto cursor = rig.Open(TableName);
    TRow row(*cursor);
    int32_t total = 0;
    cursor->SetToBegin();
    while (cursor->GetNextRecord(row.Data()) == 0) total += row.GetInt("Saldo");
    EXPECT_EQ(total, added);
}

}  // namespace
}  // namespace vesora
