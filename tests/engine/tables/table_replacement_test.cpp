// The replacement of a table's files by rebuilt ones: a fault injected at
// each file step in turn must leave the table whole under its name, with its
// old content or (once the rebuilt data file is in place) its new content,
// never missing and never made of old and new files; the rebuilt table stays
// whole in its own place until it has moved. Also the two file moves of a
// cursor and their all-or-nothing renames.
#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "engine/core/data_engine.h"
#include "engine/core/file_primitives.h"
#include "platform/os/native_path.h"
#include "tests/engine/core/engine_test_support.h"
#include "tests/engine/tables/record_fixture.h"

namespace vesora {
namespace {

using testing::ErrorCodeOf;
using testing::Field;
using testing::IndexDef;
using testing::TRecordRig;
using testing::TRow;
using testing::WalkForward;

// A name, a memo (so that the table has a BLOB file) and an index on the name.
TTableDefinition Notes() {
    TTableDefinition definition;
    definition.Fields = {Field(1, "Nombre", TYPE_STRING, 20), Field(2, "Nota", TYPE_BLOB, 0, SUBTYPE_MEMO)};
    definition.Indexes[1] = IndexDef("IndNombre", {1});
    definition.SecondaryIndexCount = 1;
    definition.IndexPageSize = 1024;
    return definition;
}

void Fill(TDataDirectory& directory, const std::string& table, const std::string& prefix, int count) {
    testing::CreateTable(directory, table, Notes());
    TDataCursor cursor(directory);
    cursor.SetTableName(table);
    cursor.OpenCursor();
    for (int i = 1; i <= count; ++i) {
        TRow row(cursor);
        row.Text("Nombre", prefix + std::to_string(i));
        const std::string note = prefix + "nota" + std::to_string(i);
        cursor.OpenBlob(2, row.Data(), BlobWrite);
        cursor.WriteBlob(2, row.Data(), false, 0, static_cast<int32_t>(note.size()),
                         reinterpret_cast<const uint8_t*>(note.data()));
        cursor.AppendRecord(row.Data());
        cursor.ReleaseRecordBlobs(row.Data(), false);
    }
    cursor.CloseCursor(false);
}

// Every record through the name index, each as "name:memo".
std::vector<std::string> Content(TDataDirectory& directory, const std::string& table) {
    TDataCursor cursor(directory);
    cursor.SetTableName(table);
    cursor.OpenCursor();
    cursor.SetIndexName("IndNombre");
    std::vector<std::string> rows;
    for (auto record : WalkForward(cursor)) {
        TRow row(cursor);
        row.Bytes = record;
        std::string note(64, '\0');
        int32_t read = 0;
        cursor.OpenBlob(2, row.Data(), BlobRead);
        cursor.ReadBlob(2, row.Data(), false, 0, static_cast<int32_t>(note.size()),
                        reinterpret_cast<uint8_t*>(note.data()), read);
        cursor.FreeBlob(2, row.Data());
        note.resize(static_cast<std::size_t>(read));
        rows.push_back(row.GetText("Nombre") + ":" + note);
    }
    cursor.CloseCursor(false);
    return rows;
}

std::vector<std::string> Expected(const std::string& prefix, int count) {
    std::vector<std::string> rows;
    for (int i = 1; i <= count; ++i) rows.push_back(prefix + std::to_string(i) + ":" + prefix + "nota" + std::to_string(i));
    std::sort(rows.begin(), rows.end());
    return rows;
}

// Fails the file step whose ordinal it was given; counts the steps it saw.
struct TFault {
    int32_t FailAt = 0;
    int32_t Seen = 0;
    static void Step(void* context, int32_t step, const std::string& /*fileName*/) {
        auto& fault = *static_cast<TFault*>(context);
        fault.Seen = std::max(fault.Seen, step);
        if (step == fault.FailAt) throw std::runtime_error("injected");
    }
};

struct TReplaceCase {
    const char* Name;
    bool InMemory;
    bool KeepBackups;
};

class ReplaceTableFaults : public ::testing::TestWithParam<TReplaceCase> {};

TEST_P(ReplaceTableFaults, EveryFailedStepLeavesOneWholeTableUnderEachName) {
    const TReplaceCase& param = GetParam();
    TRecordRig rig;
    TDataDirectory* target = rig.Directory;
    TDataDirectory* work = rig.Directory;
    if (param.InMemory) {
        target = rig.Session.OpenDataDirectory("Memory", "");
        work = rig.Session.OpenDataDirectory("Memory", "Temp");
    }
    const std::vector<std::string> oldRows = Expected("viejo", 3);
    const std::vector<std::string> newRows = Expected("nuevo", 5);
    TFault fault;
    rig.Engine->SetReplaceFileStepHandler(&fault, &TFault::Step);
    bool completed = false;
    for (fault.FailAt = 1; !completed; ++fault.FailAt) {
        ASSERT_LT(fault.FailAt, 40) << "the replacement never ends";
        for (const char* name : {"Clientes", "Rehecha"}) {
            if (target->TableExists(name, false)) target->DeleteTable(name);
            if (work->TableExists(name, false)) work->DeleteTable(name);
        }
        Fill(*target, "Clientes", "viejo", 3);
        Fill(*work, "Rehecha", "nuevo", 5);
        fault.Seen = 0;
        bool failed = false;
        try {
            target->ReplaceTable("Clientes", *work, "Rehecha", param.KeepBackups);
        } catch (const std::runtime_error&) {
            failed = true;
        }
        SCOPED_TRACE("fault at step " + std::to_string(fault.FailAt));
        completed = fault.Seen < fault.FailAt;
        if (failed) {
            EXPECT_EQ(Content(*target, "Clientes"), oldRows);
            EXPECT_EQ(Content(*work, "Rehecha"), newRows);
        } else {
            EXPECT_EQ(Content(*target, "Clientes"), newRows);
            EXPECT_FALSE(work->TableExists("Rehecha", false));
        }
    }
    // Without a fault: the backups are there exactly when they were kept.
    const TEngineSettings& s = rig.Engine->Settings();
    for (const std::string* extension :
         {&s.TableDataBackupExtension, &s.TableIndexBackupExtension, &s.TableBlobBackupExtension})
        EXPECT_EQ(rig.Engine->FileExists(target->TableFileName("Clientes", *extension), param.InMemory),
                  param.KeepBackups)
            << *extension;
    rig.Engine->SetReplaceFileStepHandler(nullptr, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Kinds, ReplaceTableFaults,
                         ::testing::Values(TReplaceCase{"DiskWithBackups", false, true},
                                           TReplaceCase{"DiskWithoutBackups", false, false},
                                           TReplaceCase{"MemoryWithBackups", true, true},
                                           TReplaceCase{"MemoryWithoutBackups", true, false}),
                         [](const auto& info) { return std::string(info.param.Name); });

// A process killed before any step of a replacement: the next look at the
// table finds it whole under its name, old or new, and the mark gone.
TEST(ReplaceTable, AKillAtAnyStepLeavesOneWholeTableUnderItsName) {
    for (const bool keepBackups : {true, false})
    for (const bool staleBackups : {false, true}) {
        SCOPED_TRACE(keepBackups ? "with backups" : "without backups");
        SCOPED_TRACE(staleBackups ? "over the backups of an earlier rebuild" : "no earlier backups");
        int32_t olds = 0;
        int32_t news = 0;
        bool completed = false;
        for (int32_t killAt = 1; !completed; ++killAt) {
            ASSERT_LT(killAt, 40) << "the replacement never ends";
            SCOPED_TRACE("killed at step " + std::to_string(killAt));
            TRecordRig rig;
            Fill(*rig.Directory, "Clientes", "viejo", 3);
            Fill(*rig.Directory, "Rehecha", "nuevo", 5);
            if (staleBackups) {
                // Files an earlier rebuild left under the backup names: never
                // to be taken for the original's.
                Fill(*rig.Directory, "Antigua", "antiguo", 4);
                for (const auto& [from, to] : {std::pair{"Antigua.dat", "Clientes.dbk"},
                                               std::pair{"Antigua.idx", "Clientes.ibk"},
                                               std::pair{"Antigua.blb", "Clientes.bbk"}})
                    ASSERT_EQ(::rename(rig.File(from).c_str(), rig.File(to).c_str()), 0) << from;
            }
            const pid_t child = ::fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                auto engine = testing::TableEngine();
                TDataDirectory* directory = testing::QuickSession(*engine).OpenDataDirectory("", rig.Dir.Path);
                static int32_t target = 0;
                target = killAt;
                engine->SetReplaceFileStepHandler(nullptr, [](void*, int32_t step, const std::string&) {
                    if (step == target) ::_exit(0);
                });
                try {
                    directory->ReplaceTable("Clientes", *directory, "Rehecha", keepBackups);
                } catch (...) {
                    ::_exit(2);
                }
                ::_exit(1);
            }
            int status = 0;
            ASSERT_EQ(::waitpid(child, &status, 0), child);
            ASSERT_TRUE(WIFEXITED(status));
            ASSERT_NE(WEXITSTATUS(status), 2) << "the replacement failed";
            completed = WEXITSTATUS(status) == 1;

            EXPECT_TRUE(rig.Directory->TableExists("Clientes", false));
            const std::vector<std::string> rows = Content(*rig.Directory, "Clientes");
            if (rows == Expected("viejo", 3)) {
                ++olds;
            } else {
                EXPECT_EQ(rows, Expected("nuevo", 5));
                ++news;
            }
            EXPECT_FALSE(std::filesystem::exists(rig.File("Clientes.rpl"))) << "the mark stays";
        }
        EXPECT_GT(olds, 0);
        EXPECT_GT(news, 0);
    }
}

// A mark that its replacement still holds is left alone: the table is not
// there yet, and nothing moves under the running replacement.
TEST(ReplaceTable, AMarkStillHeldIsLeftToItsReplacement) {
    TRecordRig rig;
    Fill(*rig.Directory, "Clientes", "viejo", 3);
    TFileHandle held = vdblb::FileCreate(rig.File("Clientes.rpl"));
    ASSERT_TRUE(held.IsValid());
    const uint8_t files = 0x07;
    ASSERT_EQ(vdblb::FileWrite(held, &files, 1), 1);
    ASSERT_EQ(::rename(rig.File("Clientes.dat").c_str(), rig.File("Clientes.dbk").c_str()), 0);
    EXPECT_FALSE(rig.Directory->TableExists("Clientes", false));
    EXPECT_TRUE(std::filesystem::exists(rig.File("Clientes.dbk")));
    vdblb::FileClose(held);
    EXPECT_TRUE(rig.Directory->TableExists("Clientes", false));
    EXPECT_EQ(Content(*rig.Directory, "Clientes"), Expected("viejo", 3));
}

// The rebuilt table had a BLOB file the original lacked, and it had moved
// in when the process died: the original comes back without it.
TEST(ReplaceTable, AFileTheOriginalLackedGoesWithTheInterruptedReplacement) {
    TRecordRig rig;
    TTableDefinition plain;
    plain.Fields = {Field(1, "Nombre", TYPE_STRING, 20)};
    plain.IndexPageSize = 1024;
    rig.Create("Clientes", plain);
    {
        auto cursor = rig.Open("Clientes");
        TRow row(*cursor);
        row.Text("Nombre", "viejo");
        cursor->AppendRecord(row.Data());
    }
    Fill(*rig.Directory, "Rehecha", "nuevo", 2);
    {
        TFileHandle mark = vdblb::FileCreate(rig.File("Clientes.rpl"));
        const uint8_t files = 0x03;  // data and index, no BLOB file
        ASSERT_EQ(vdblb::FileWrite(mark, &files, 1), 1);
    }
    ASSERT_EQ(::rename(rig.File("Clientes.dat").c_str(), rig.File("Clientes.dbk").c_str()), 0);
    ASSERT_EQ(::rename(rig.File("Clientes.idx").c_str(), rig.File("Clientes.ibk").c_str()), 0);
    ASSERT_EQ(::rename(rig.File("Rehecha.blb").c_str(), rig.File("Clientes.blb").c_str()), 0);

    EXPECT_TRUE(rig.Directory->TableExists("Clientes", false));
    EXPECT_FALSE(std::filesystem::exists(rig.File("Clientes.blb")));
    EXPECT_FALSE(std::filesystem::exists(rig.File("Clientes.rpl")));
    auto cursor = rig.Open("Clientes");
    EXPECT_EQ(WalkForward(*cursor).size(), 1u);
}

TEST(ReplaceTable, RefusesATableInUse) {
    TRecordRig rig;
    Fill(*rig.Directory, "Clientes", "viejo", 2);
    Fill(*rig.Directory, "Rehecha", "nuevo", 2);
    auto open = rig.Open("Clientes");
    EXPECT_EQ(ErrorCodeOf([&] { rig.Directory->ReplaceTable("Clientes", *rig.Directory, "Rehecha", false); }),
              VDB_OSEACCES);
    open->CloseCursor(false);
    auto rebuilt = rig.Open("Rehecha");
    EXPECT_EQ(ErrorCodeOf([&] { rig.Directory->ReplaceTable("Clientes", *rig.Directory, "Rehecha", false); }),
              VDB_OSEACCES);
    rebuilt->CloseCursor(false);
    EXPECT_EQ(Content(*rig.Directory, "Clientes"), Expected("viejo", 2));
    EXPECT_EQ(Content(*rig.Directory, "Rehecha"), Expected("nuevo", 2));
}

// A rename of a table's files that fails half-way gives back the names it
// took: the table stays whole under its own name.
TEST(CursorFileMoves, BackupAndMoveAreAllOrNothing) {
    TRecordRig rig;
    Fill(*rig.Directory, "Clientes", "viejo", 3);
    TDataCursor cursor(*rig.Directory);
    cursor.SetTableName("Clientes");
    const TEngineSettings& s = rig.Engine->Settings();

    // The index backup's name is taken by a directory: the index cannot move.
    const std::string blocker = rig.Directory->TableFileName("Clientes", s.TableBlobBackupExtension);
    ASSERT_EQ(::mkdir(blocker.c_str(), 0700), 0);
    EXPECT_NE(ErrorCodeOf([&] { cursor.RenameToBackup(); }), 0);
    EXPECT_EQ(Content(*rig.Directory, "Clientes"), Expected("viejo", 3));
    ASSERT_EQ(::rmdir(blocker.c_str()), 0);

    cursor.RenameToBackup();
    EXPECT_FALSE(rig.Directory->TableExists("Clientes", false));
    EXPECT_TRUE(rig.Engine->FileExists(rig.Directory->TableFileName("Clientes", s.TableDataBackupExtension), false));

    Fill(*rig.Directory, "Otra", "nuevo", 2);
    TDataCursor other(*rig.Directory);
    other.SetTableName("Otra");
    ASSERT_EQ(::mkdir(rig.File("area").c_str(), 0700), 0);
    TDataDirectory* area = rig.Session.OpenDataDirectory("", rig.File("area"));
    other.MoveTable(*area, "Movida");
    EXPECT_FALSE(rig.Directory->TableExists("Otra", false));
    EXPECT_EQ(Content(*area, "Movida"), Expected("nuevo", 2));
}

}  // namespace
}  // namespace vesora
