// Transactions far larger than the memory a table file may hold for them:
// their oldest changed blocks wait in the process's spill file, and the
// index pages their interval commits wrote stay cached until they end. Whatever was
// spilled, a commit leaves the files as a transaction that kept every block
// in memory leaves them, a rollback leaves them as they were, another
// process sees nothing before the commit, and a process killed in the middle
// leaves the table, and its temporary directory, as before the transaction.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "engine/core/data_engine.h"
#include "engine/core/data_table.h"
#include "engine/core/data_file.h"
#include "engine/core/index_file.h"
#include "engine/core/blob_file.h"
#include "tests/engine/core/engine_test_support.h"
#include "tests/engine/tables/record_fixture.h"

namespace vesora {
namespace {

using testing::Field;
using testing::IndexDef;
using testing::TRecordRig;
using testing::TRow;

constexpr const char* TableName = "Fichas";
constexpr const char* Password = "secreto";
constexpr int32_t Committed = 150;  // records before the transaction
constexpr std::size_t SmallBound = 16 * 1024;

TTableDefinition Cards(bool enciphered) {
    TTableDefinition definition;
    definition.Fields = {Field(1, "Nombre", TYPE_STRING, 40), Field(2, "Edad", TYPE_INTEGER),
                         Field(3, "Nota", TYPE_BLOB, 0, SUBTYPE_MEMO)};
    definition.Indexes[1] = IndexDef("PorNombre", {1}, false, true);
    definition.Indexes[2] = IndexDef("PorEdad", {2});
    definition.SecondaryIndexCount = 2;
    definition.BlobBlockSize = 128;
    definition.IndexPageSize = 1024;
    if (enciphered) {
        definition.Encrypted = true;
        definition.Password = Password;
    }
    return definition;
}

std::string NameOf(int32_t n) { return "Persona " + std::to_string((n * 7919) % 100003) + " " + std::to_string(n); }

void Append(TDataCursor& cursor, int32_t n) {
    TRow row(cursor);
    cursor.InitNewRecord(row.Data());
    row.Text("Nombre", NameOf(n)).Int("Edad", n % 97);
    const std::string note = "nota " + std::to_string(n) + std::string(static_cast<std::size_t>(n % 300), 'x');
    cursor.OpenBlob(3, row.Data(), BlobWrite);
    cursor.WriteBlob(3, row.Data(), false, 0, static_cast<int32_t>(note.size()),
                     reinterpret_cast<const uint8_t*>(note.data()));
    cursor.AppendRecord(row.Data());
    cursor.FreeAllBlobs(true, false);
}

// Appends, modifies every third record it meets in name order and deletes
// every seventh, all in one transaction it leaves open.
void BigChange(TDataCursor& cursor, int32_t appended) {
    for (int32_t n = Committed + 1; n <= Committed + appended; ++n) Append(cursor, n);
    cursor.SetIndexName("PorNombre");
    cursor.SetToBegin();
    TRow row(cursor);
    for (int32_t seen = 0; cursor.GetNextRecord(row.Data()) == 0; ++seen) {
        if (seen % 7 == 3) {
            cursor.DeleteRecord(row.Data());
        } else if (seen % 3 == 0) {
            cursor.CheckResultCode(cursor.GetCurRecord(row.Data(), true));
            row.Int("Edad", row.GetInt("Edad") + 1000);
            cursor.ModifyRecord(row.Data());
        }
    }
    cursor.SetIndexName("");
}

std::size_t Spilled(TDataCursor& cursor) {
    TDataTable& table = *cursor.Table();
    return table.GetDataFile().SpilledCount() + table.GetIndexFile().SpilledCount() +
           table.GetBlobFile().SpilledCount();
}

// Every record in the order of the index: name, age and note.
std::vector<std::string> Walk(TDataCursor& cursor, const std::string& index) {
    cursor.SetIndexName(index);
    std::vector<std::string> lines;
    TRow row(cursor);
    cursor.SetToBegin();
    while (cursor.GetNextRecord(row.Data()) == 0) {
        const int32_t size = cursor.OpenBlob(3, row.Data(), BlobRead);
        std::string note(static_cast<std::size_t>(size), '\0');
        int32_t read = 0;
        cursor.ReadBlob(3, row.Data(), false, 0, size, reinterpret_cast<uint8_t*>(note.data()), read);
        note.resize(static_cast<std::size_t>(read));
        cursor.FreeAllBlobs(true, false);
        lines.push_back(row.GetText("Nombre") + "|" + std::to_string(row.GetInt("Edad")) + "|" + note);
    }
    cursor.SetIndexName("");
    return lines;
}

std::vector<std::string> Contents(TRecordRig& rig) {
    auto cursor = rig.Open(TableName);
    return Walk(*cursor, "PorNombre");
}

std::map<std::string, std::vector<uint8_t>> Files(TRecordRig& rig) {
    std::map<std::string, std::vector<uint8_t>> files;
    for (const char* extension : {".dat", ".idx", ".blb"})
        files[extension] = testing::ReadBytes(rig.File(std::string(TableName) + extension));
    return files;
}

struct TBook {
    explicit TBook(bool enciphered, std::size_t bound) {
        Rig.Engine->SetHeldBlockBytes(bound);
        if (enciphered) Rig.Session.AddPassword(Password);
        Rig.Create(TableName, Cards(enciphered));
        auto cursor = Rig.Open(TableName);
        for (int32_t n = 1; n <= Committed; ++n) Append(*cursor, n);
    }
    TRecordRig Rig;
};

// The fixed part of each file holds the time of its last write; the blocks
// after it must be the same bytes.
void ExpectSameBlocks(TRecordRig& a, TRecordRig& b) {
    auto cursor = a.Open(TableName);
    TDataTable& table = *cursor->Table();
    const std::map<std::string, int64_t> blocksAt = {{".dat", table.GetDataFile().GetBlocksOffset()},
                                                     {".idx", table.GetIndexFile().GetBlocksOffset()},
                                                     {".blb", table.GetBlobFile().GetBlocksOffset()}};
    cursor.reset();
    const auto left = Files(a);
    const auto right = Files(b);
    for (const auto& [extension, at] : blocksAt) {
        SCOPED_TRACE(extension);
        const std::vector<uint8_t>& x = left.at(extension);
        const std::vector<uint8_t>& y = right.at(extension);
        ASSERT_EQ(x.size(), y.size());
        EXPECT_TRUE(std::equal(x.begin() + at, x.end(), y.begin() + at));
    }
}

bool Sound(TRecordRig& rig) {
    TDataCursor cursor(*rig.Directory);
    cursor.SetTableName(TableName);
    cursor.Exclusive = true;
    return cursor.RepairTable({.VerifyOnly = true});
}

// Runs `work` on the table in another process: the exit status it returns,
// 255 when it threw, -1 when the process did not end by itself.
template <typename Work>
int32_t Elsewhere(const std::string& folder, bool enciphered, Work work) {
    const pid_t child = ::fork();
    if (child == 0) {
        try {
            auto engine = testing::TableEngine();
            TDataSession& session = testing::QuickSession(*engine);
            if (enciphered) session.AddPassword(Password);
            TDataCursor cursor(*session.OpenDataDirectory("", folder));
            cursor.SetTableName(TableName);
            cursor.OpenCursor();
            ::_exit(work(cursor));
        } catch (...) {
            ::_exit(255);
        }
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The records another process counts in the table.
int32_t CountElsewhere(const std::string& folder, bool enciphered) {
    return Elsewhere(folder, enciphered, [](TDataCursor& cursor) { return cursor.GetRecordCount() % 256; });
}

// Every record in name order, then in age order.
std::vector<std::string> BothOrders(TDataCursor& cursor) {
    std::vector<std::string> lines = Walk(cursor, "PorNombre");
    const std::vector<std::string> byAge = Walk(cursor, "PorEdad");
    lines.insert(lines.end(), byAge.begin(), byAge.end());
    return lines;
}

// What another process finds walking both indexes.
std::vector<std::string> BothOrdersElsewhere(TRecordRig& rig, bool enciphered) {
    const std::string path = rig.File("recorrido.txt");
    EXPECT_EQ(Elsewhere(rig.Dir.Path, enciphered, [&](TDataCursor& cursor) {
                  std::ofstream file(path, std::ios::trunc);
                  for (const std::string& line : BothOrders(cursor)) file << line << '\n';
                  return file.flush() ? 0 : 1;
              }),
              0);
    std::vector<std::string> lines;
    std::ifstream file(path);
    for (std::string line; std::getline(file, line);) lines.push_back(line);
    return lines;
}

class HeldTransactions : public ::testing::TestWithParam<bool> {};

// A long change committed at intervals, as a statement commits it, keeps the
// index pages its commits wrote for the rest of its transaction (no other
// process may write the table before it ends), up to the held bound or
// within it. After each commit another process finds in both indexes what
// this one finds; once the transaction is over, a record another process
// adds is found here through the pages kept.
TEST_P(HeldTransactions, IntervalCommitsKeepTheIndexPagesTheyWroteAndShowEachCommit) {
    const bool enciphered = GetParam();
    constexpr int32_t Records = 600;
    for (const std::size_t bound : {std::size_t{2048}, DefaultHeldBlockBytes}) {
        SCOPED_TRACE(::testing::Message() << bound << " bytes held");
        TBook book(enciphered, bound);
        auto cursor = book.Rig.Open(TableName);
        for (int32_t n = Committed + 1; n <= Records; ++n) Append(*cursor, n);
        auto reader = book.Rig.Open(TableName);
        book.Rig.Directory->StartTrans(false, {TableName});
        TRow row(*cursor);
        cursor->SetIndexName("PorNombre");
        cursor->SetToBegin();
        int32_t changed = 0;
        int32_t deleted = 0;
        for (int32_t seen = 0; cursor->GetNextRecord(row.Data()) == 0; ++seen) {
            if (seen % 3 == 2) {
                cursor->CheckResultCode(cursor->GetCurRecord(row.Data(), true));
                row.Int("Edad", row.GetInt("Edad") + 1000);
                cursor->ModifyRecord(row.Data());
            } else {
                cursor->DeleteRecord(row.Data());
                ++deleted;
            }
            if (++changed % 40 != 0) continue;
            book.Rig.Directory->CommitTrans(false, false, false);
            if (changed % 160 != 40) continue;
            const std::vector<std::string> here = BothOrders(*reader);
            EXPECT_EQ(here.size(), 2u * static_cast<std::size_t>(Records - deleted));
            EXPECT_EQ(BothOrdersElsewhere(book.Rig, enciphered), here) << "after " << changed << " changes";
        }
        cursor->SetIndexName("");
        book.Rig.Directory->CommitTrans(false, true, false);
        const std::vector<std::string> before = BothOrders(*reader);
        EXPECT_EQ(BothOrdersElsewhere(book.Rig, enciphered), before);

        ASSERT_EQ(Elsewhere(book.Rig.Dir.Path, enciphered, [](TDataCursor& other) {
                      Append(other, 9999);
                      return 0;
                  }),
                  0);
        const std::vector<std::string> after = BothOrders(*reader);
        EXPECT_EQ(after.size(), before.size() + 2);
        EXPECT_EQ(BothOrdersElsewhere(book.Rig, enciphered), after);
        cursor.reset();
        reader.reset();
        EXPECT_TRUE(Sound(book.Rig));
    }
}

TEST_P(HeldTransactions, ACommitPastTheBoundWritesWhatAHeldTransactionWrites) {
    const bool enciphered = GetParam();
    TBook held(enciphered, DefaultHeldBlockBytes);
    TBook spilling(enciphered, SmallBound);
    std::map<TBook*, std::vector<std::string>> seen;
    for (TBook* book : {&held, &spilling}) {
        const auto before = Files(book->Rig);
        auto cursor = book->Rig.Open(TableName);
        book->Rig.Directory->StartTrans(false);
        BigChange(*cursor, 1200);
        EXPECT_EQ(Spilled(*cursor) > 500, book == &spilling);
        // The transaction reads its own changes, spilled or not, in record
        // order (reading ahead over spilled slots) and in name order.
        seen[book] = Walk(*cursor, "");
        const auto byName = Walk(*cursor, "PorNombre");
        seen[book].insert(seen[book].end(), byName.begin(), byName.end());
        EXPECT_EQ(Files(book->Rig), before) << "nothing reaches the files before the commit";
        EXPECT_EQ(CountElsewhere(book->Rig.Dir.Path, enciphered), Committed) << "another process sees the old table";
        book->Rig.Directory->CommitTrans(false, true, false);
        EXPECT_EQ(Spilled(*cursor), 0u);
    }
    EXPECT_EQ(seen[&spilling], seen[&held]);
    EXPECT_EQ(Contents(spilling.Rig), Contents(held.Rig));
    ExpectSameBlocks(held.Rig, spilling.Rig);
    EXPECT_TRUE(Sound(spilling.Rig));
    EXPECT_EQ(CountElsewhere(spilling.Rig.Dir.Path, enciphered), static_cast<int32_t>(Contents(held.Rig).size() % 256));
}

// A transaction keeps in memory an eighth of the bound of record slots and
// of BLOB blocks (it writes most of them once) and the whole bound of index
// pages (met again at random), four times it in an enciphered file (a page
// spilled and met again costs the cipher twice): appends worth one and a
// half bounds of slots and of BLOB blocks, and more than a bound of index
// pages, leave each file within its own share.
TEST_P(HeldTransactions, EachKindOfBlockIsHeldUpToItsOwnShareOfTheBound) {
    const bool enciphered = GetParam();
    constexpr std::size_t Bound = 128 * 1024;
    TBook book(enciphered, Bound);
    auto cursor = book.Rig.Open(TableName);
    TDataTable& table = *cursor->Table();
    const std::size_t slot = static_cast<std::size_t>(table.GetDataFile().GetBlockSize());
    const auto appended = static_cast<int32_t>(3 * Bound / 2 / slot);
    book.Rig.Directory->StartTrans(false);
    for (int32_t n = Committed + 1; n <= Committed + appended; ++n) Append(*cursor, n);
    const struct {
        const char* Kind;
        TBufferedFile& File;
        std::size_t Share;
        bool Spills;
    } files[] = {
        {"record slots", table.GetDataFile(), Bound / 8, true},
        {"BLOB blocks", table.GetBlobFile(), Bound / 8, true},
        {"index pages", table.GetIndexFile(), enciphered ? 4 * Bound : Bound, !enciphered},
    };
    for (const auto& f : files) {
        SCOPED_TRACE(f.Kind);
        const std::size_t held = f.File.BufferCount() * static_cast<std::size_t>(f.File.GetBlockSize());
        // The cache grows by a quarter of itself before it spills a batch.
        EXPECT_LE(held, std::min(f.Share + f.Share / 2, 4 * Bound)) << f.File.SpilledCount() << " spilled";
        EXPECT_EQ(f.File.SpilledCount() > 0, f.Spills);
    }
    book.Rig.Directory->CommitTrans(false, true, false);
    EXPECT_EQ(Walk(*cursor, "PorNombre").size(), static_cast<std::size_t>(Committed + appended));
    cursor.reset();
    EXPECT_TRUE(Sound(book.Rig));
}

TEST_P(HeldTransactions, ARollbackPastTheBoundLeavesTheFilesAsTheyWere) {
    const bool enciphered = GetParam();
    TBook book(enciphered, SmallBound);
    const auto before = Files(book.Rig);
    const auto contents = Contents(book.Rig);
    {
        auto cursor = book.Rig.Open(TableName);
        book.Rig.Directory->StartTrans(false);
        BigChange(*cursor, 1000);
        EXPECT_GT(Spilled(*cursor), 500u);
        book.Rig.Directory->RollbackTrans(false);
        EXPECT_EQ(Spilled(*cursor), 0u);
        EXPECT_EQ(Files(book.Rig), before);
        EXPECT_EQ(Contents(book.Rig), contents);
        Append(*cursor, 5000);  // the table goes on from where it was
    }
    EXPECT_EQ(Contents(book.Rig).size(), contents.size() + 1);
    EXPECT_TRUE(Sound(book.Rig));
}

// A process killed in the middle of a spilling transaction: the table is as
// it was, sound, and nothing of the spill is left in the temporary directory.
TEST_P(HeldTransactions, AKillMidTransactionLeavesTheTableAsBefore) {
    const bool enciphered = GetParam();
    TBook book(enciphered, SmallBound);
    const auto before = Files(book.Rig);
    const auto contents = Contents(book.Rig);
    const std::string scratch = book.Rig.File("temporal");
    std::filesystem::create_directory(scratch);
    const pid_t child = ::fork();
    if (child == 0) {
        ::setenv("TMPDIR", scratch.c_str(), 1);
        try {
            auto engine = testing::TableEngine();
            engine->SetHeldBlockBytes(SmallBound);
            TDataSession& session = testing::QuickSession(*engine);
            if (enciphered) session.AddPassword(Password);
            TDataDirectory& directory = *session.OpenDataDirectory("", book.Rig.Dir.Path);
            TDataCursor cursor(directory);
            cursor.SetTableName(TableName);
            cursor.OpenCursor();
            directory.StartTrans(false);
            BigChange(cursor, 1000);
            if (Spilled(cursor) == 0) ::_exit(3);
        } catch (...) {
            ::_exit(2);
        }
        ::raise(SIGKILL);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the child did not get to spill";
    EXPECT_EQ(Files(book.Rig), before);
    EXPECT_TRUE(std::filesystem::is_empty(scratch));
    EXPECT_TRUE(Sound(book.Rig));
    EXPECT_EQ(Contents(book.Rig), contents);
}

// Outside a transaction a temporary table opened exclusively (a statement's
// result) writes the blocks its appends hold to their places as its caches
// need room, instead of spilling them, and reads every record back. Any
// other table keeps them from its files until the flush that ends its
// writes: an exclusive table whose cursor holds its flushes, and the
// temporary table inside a transaction, whose rollback leaves it empty.
TEST_P(HeldTransactions, OnlyATemporaryTableOutsideATransactionWritesHeldBlocksBeforeItsFlush) {
    const bool enciphered = GetParam();
    const struct {
        const char* Name;
        bool Temporary;
        bool InTransaction;
        bool Spills;
    } cases[] = {
        {"Resultado", true, false, false},
        {"Retenida", false, false, true},
        {"TemporalEnTransaccion", true, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TRecordRig rig;
        rig.Engine->SetHeldBlockBytes(SmallBound);
        if (enciphered) rig.Session.AddPassword(Password);
        TDataCursor cursor(*rig.Directory);
        cursor.SetTableName(c.Name);
        cursor.TemporaryTable = c.Temporary;
        cursor.Exclusive = true;
        TTableDefinition definition = Cards(enciphered);
        cursor.CreateTable(definition);
        cursor.OpenCursor();
        cursor.HoldFlushes = !c.Temporary;
        TDataTable& table = *cursor.Table();
        const std::vector<std::string> names = {table.GetDataFile().Name, table.GetIndexFile().Name,
                                                table.GetBlobFile().Name};
        auto files = [&] {
            std::vector<std::vector<uint8_t>> bytes;
            for (const std::string& name : names) bytes.push_back(testing::ReadBytes(name));
            return bytes;
        };
        const auto before = files();
        if (c.InTransaction) rig.Directory->StartTrans(false);
        constexpr int32_t Appended = 1200;
        for (int32_t n = 1; n <= Appended; ++n) Append(cursor, n);
        EXPECT_EQ(Spilled(cursor) > 100, c.Spills);
        if (c.Spills) EXPECT_EQ(files(), before) << "nothing reaches the files before the flush";
        EXPECT_EQ(Walk(cursor, "PorNombre").size(), static_cast<std::size_t>(Appended));
        if (c.InTransaction) {
            rig.Directory->RollbackTrans(false);
            EXPECT_EQ(Spilled(cursor), 0u);
            EXPECT_EQ(files(), before);
            EXPECT_TRUE(Walk(cursor, "PorNombre").empty());
        } else {
            cursor.HoldFlushes = false;
            cursor.FlushBuffers({.Force = true, .BlobsChanged = true, .IndexesChanged = true, .DataChanged = true});
            EXPECT_EQ(Spilled(cursor), 0u);
            // Every record with its age and note, whatever went to the file early.
            std::vector<std::string> lines = Walk(cursor, "PorNombre");
            std::vector<std::string> expected;
            for (int32_t n = 1; n <= Appended; ++n)
                expected.push_back(NameOf(n) + "|" + std::to_string(n % 97) + "|nota " + std::to_string(n) +
                                   std::string(static_cast<std::size_t>(n % 300), 'x'));
            std::sort(lines.begin(), lines.end());
            std::sort(expected.begin(), expected.end());
            EXPECT_EQ(lines, expected);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Tables, HeldTransactions, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Enciphered" : "Plain"; });

}  // namespace
}  // namespace vesora
