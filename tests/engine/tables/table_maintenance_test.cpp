// Table maintenance through a cursor: optimizing into the order of an index
// (free slots gone, identity and counters kept, backups or not, also in
// memory), copying what a cursor sees (filters, with or without indexes,
// into memory, over an existing table, refused over a table in use), and
// emptying (counters start again), with the exclusive use both need.
#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "engine/core/data_engine.h"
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

// Nombre, Edad, an auto-increment Cuenta and a memo, indexed by name.
TTableDefinition People() {
    TTableDefinition definition;
    // Fill and Read reach the memo by its number, 4, not by its name, and the handlers test later
    // drops field 2; renumbering the fields here breaks both.
    definition.Fields = {Field(1, "Nombre", TYPE_STRING, 20), Field(2, "Edad", TYPE_INTEGER),
                         Field(3, "Cuenta", TYPE_INTEGER, 0, SUBTYPE_AUTOINC),
                         Field(4, "Nota", TYPE_BLOB, 0, SUBTYPE_MEMO)};
    definition.Indexes[1] = IndexDef("IndNombre", {1});
    // The count must agree with the slots filled: one definition in slot 1 here. The case that
    // adds an index fills slot 2 and raises the count to 2 together.
    definition.SecondaryIndexCount = 1;
    definition.IndexPageSize = 1024;
    return definition;
}

// Gives names that are distinct but out of order: 1 gives n7919, 2 gives n5831 (15838 - 10007), 3
// gives n3743. Since 10007 is prime, no name repeats for i from 1 to 10006; ByName and the
// comparisons between index order and sorted order rest on that.
std::string NameOf(int i) {
    char text[16];
    std::snprintf(text, sizeof text, "n%04d", (i * 7919) % 10007);
    return text;
}

// count records named out of order, each with a memo; every record whose
// number is in deleted goes again.
void Fill(TDataCursor& cursor, int count, const std::function<bool(int)>& deleted = {}) {
    std::vector<std::vector<uint8_t>> doomed;
    for (int i = 1; i <= count; ++i) {
        // A fresh row for each record, so no value or memo is carried over from the one before.
        TRow row(cursor);
        row.Text("Nombre", NameOf(i)).Int("Edad", i % 100);
        const std::string note = "nota " + NameOf(i);
        // The memo is written into the row's buffer before the append, and the buffer's blobs are
        // released once the record is stored. Cuenta is left unset, so that the engine numbers it.
        cursor.OpenBlob(4, row.Data(), BlobWrite);
        cursor.WriteBlob(4, row.Data(), false, 0, static_cast<int32_t>(note.size()),
                         reinterpret_cast<const uint8_t*>(note.data()));
        cursor.AppendRecord(row.Data());
        cursor.ReleaseRecordBlobs(row.Data(), false);
    }
    // An empty function tests false, so a caller who passes no predicate keeps all the records.
    if (!deleted) return;
    // The deletions address records by slot, so the cursor leaves its index for the physical order
    // first.
    cursor.SetIndexNumber(NoIndex);
    std::vector<uint8_t> record(static_cast<std::size_t>(cursor.GetRecordSize()));
    for (int i = count; i >= 1; --i) {
        if (!deleted(i)) continue;
        // Takes the i-th appended record to be in slot i. That holds for a table that was empty
        // and had no free slots before the call, so Fill with a predicate needs a newly created
        // table.
        cursor.SetPhysicalRecNo(i);
        // A failed ASSERT returns from Fill alone; the calling test goes on with a partly thinned
        // table.
        ASSERT_EQ(cursor.GetCurRecord(record.data(), false), 0);
        cursor.DeleteRecord(record.data());
    }
    cursor.SetIndexName("");
}

// What must survive a rewrite of a record: its name, its two engine-given numbers and its memo.
// The defaulted comparison covers these four; Edad is not among them, so a changed age would not
// show up here.
struct TStored {
    std::string Name;
    int32_t RecordID = 0;
    int32_t Account = 0;
    std::string Note;
    bool operator==(const TStored&) const = default;
};

// Takes the record by value because its bytes are moved into a TRow, which then finds the fields
// by name. The cursor serves to read the memo, so it must be open on the table the record came
// from.
TStored Read(TDataCursor& cursor, std::vector<uint8_t> record) {
    TRow row(cursor);
    row.Bytes = std::move(record);
    TStored stored{row.GetText("Nombre"), row.RecordID(), row.GetInt("Cuenta"), {}};
    // Records appended by the tests with a name alone have no memo; their Note stays empty.
    if (!row.IsNull("Nota")) {
        // 64 bytes are ample: the longest note Fill writes is "nota ", an n and five digits, 11
        // bytes. The resize below cuts the buffer to the bytes really read, without which the
        // padding would make equal notes differ.
        std::string note(64, '\0');
        int32_t read = 0;
        cursor.OpenBlob(4, row.Data(), BlobRead);
        cursor.ReadBlob(4, row.Data(), false, 0, 64, reinterpret_cast<uint8_t*>(note.data()), read);
        cursor.FreeBlob(4, row.Data());
        note.resize(static_cast<std::size_t>(read));
        stored.Note = note;
    }
    return stored;
}

// Follows the cursor's current index and active filters, so the result shows the order as well as
// the content. Callers choose the index first when the order matters.
std::vector<TStored> ReadAll(TDataCursor& cursor) {
    std::vector<TStored> all;
    for (auto record : WalkForward(cursor)) all.push_back(Read(cursor, record));
    return all;
}

// The expected index order, worked out without the engine. std::sort may swap equal elements, so
// this gives one definite answer only because the names are distinct.
std::vector<TStored> ByName(std::vector<TStored> rows) {
    std::sort(rows.begin(), rows.end(), [](const TStored& a, const TStored& b) { return a.Name < b.Name; });
    return rows;
}

// One run of the optimize test. Records must be a multiple of 5, or the test's count of live
// records goes wrong.
struct TOptimizeCase {
    const char* Name;
    bool InMemory;
    bool SuppressBackups;
    int Records;
    int Deleted;  // every record whose number modulo 5 is below this is deleted
};

// Holds no state of its own: each case builds its rig and table in the test body.
class OptimizeTable : public ::testing::TestWithParam<TOptimizeCase> {};

// Fills and thins a table, notes its rows and counters, optimizes it through a second cursor, then
// compares the slots, the index, the counters, the backups and the leftover tables with what was
// noted.
TEST_P(OptimizeTable, RewritesTheLiveRecordsInIndexOrderKeepingTheirIdentity) {
    const TOptimizeCase& param = GetParam();
    TRecordRig rig;
    TDataDirectory* directory = param.InMemory ? rig.Session.OpenDataDirectory("Memory", "") : rig.Directory;
    testing::CreateTable(*directory, "Personas", People());
    // With Deleted at 2, the numbers with remainder 0 or 1 go: 1, 5, 6, 10, 11 and so on. At 0
    // nothing matches, though the predicate is still called.
    auto deleted = [&](int i) { return i % 5 < param.Deleted; };
    std::vector<TStored> before;
    int32_t lastId = 0;
    int32_t lastAutoInc = 0;
    {
        TDataCursor cursor(*directory);
        cursor.SetTableName("Personas");
        cursor.OpenCursor();
        Fill(cursor, param.Records, deleted);
        before = ReadAll(cursor);
        // Where Deleted is 2 the last record appended is itself deleted (1000 % 5 is 0), so the
        // counters cannot be rebuilt from the surviving rows; they have to be carried over.
        lastId = cursor.GetLastRecordID();
        lastAutoInc = cursor.GetLastAutoIncValue();
        // The table must be out of use before the exclusive open that optimizing makes.
        cursor.CloseCursor(false);
    }
    // Each full group of five loses Deleted records: 1000 - 1000 / 5 * 2 = 600, and 100 - 100 / 5
    // * 2 = 60.
    const int live = param.Records - param.Records / 5 * param.Deleted;
    ASSERT_EQ(static_cast<int>(before.size()), live);

    TDataCursor cursor(*directory);
    cursor.SetTableName("Personas");
    cursor.Exclusive = true;
    std::vector<int32_t> progress;
    // The lambda captures nothing and gets the vector through the context pointer, so progress
    // must outlive the cursor's use of the handler.
    cursor.SetProgressHandler(&progress, [](void* context, int32_t percent) {
        static_cast<std::vector<int32_t>*>(context)->push_back(percent);
    });
    // The cursor is still closed here; the call opens it, returns the number of records kept and
    // leaves it closed again.
    EXPECT_EQ(cursor.OptimizeTable("IndNombre", param.SuppressBackups), live);
    EXPECT_FALSE(cursor.IsOpen());
    // Guards the back() below, which is undefined on an empty vector. It also means that
    // optimizing an empty table must still report progress.
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back(), 100);
    // Completion is reported once, and the percentages never go back, even if the work is done in
    // several passes.
    EXPECT_EQ(std::count(progress.begin(), progress.end(), 100), 1);
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));

    cursor.Exclusive = false;
    cursor.OpenCursor();
    // As many slots as live records: the slots of the deleted ones are gone, not merely free.
    EXPECT_EQ(cursor.GetRecordSlotCount(), live);
    EXPECT_EQ(cursor.GetLastRecordID(), lastId);
    EXPECT_EQ(cursor.GetLastAutoIncValue(), lastAutoInc);
    // The slots follow the index: natural order is name order.
    cursor.SetIndexNumber(NoIndex);
    // Read without an index, so the order is that of the slots themselves. Through IndNombre the
    // same rows would come out sorted even if the file had not been rewritten.
    const std::vector<TStored> slots = ReadAll(cursor);
    EXPECT_EQ(slots, ByName(before));
    cursor.SetIndexName("IndNombre");
    EXPECT_EQ(ReadAll(cursor), ByName(before));
    // The counters go on where they stood.
    TRow row(cursor);
    row.Text("Nombre", "zzz");
    cursor.AppendRecord(row.Data());
    // After the append the cursor's record buffer holds the new record with the numbers the engine
    // gave it.
    EXPECT_EQ(Read(cursor, cursor.GetRecordBuffer()).Account, lastAutoInc + 1);
    EXPECT_EQ(Read(cursor, cursor.GetRecordBuffer()).RecordID, lastId + 1);
    cursor.CloseCursor(false);

    const TEngineSettings& s = rig.Engine->Settings();
    // The data, index and blob files are each checked for a backup, which must exist exactly when
    // backups were not suppressed.
    for (const std::string* extension :
         {&s.TableDataBackupExtension, &s.TableIndexBackupExtension, &s.TableBlobBackupExtension})
        EXPECT_EQ(rig.Engine->FileExists(directory->TableFileName("Personas", *extension), param.InMemory),
                  !param.SuppressBackups)
            << *extension;
    // The temporary table is gone from the work database.
    std::vector<std::string> names;
    TDataDirectory* work = param.InMemory ? rig.Session.OpenDataDirectory("Memory", "Temp") : directory;
    work->GetTableNames(names);
    // In memory the work database is a separate one and must be empty. On disk it is the table's
    // own directory, where Personas alone remains.
    EXPECT_EQ(names.size(), param.InMemory ? 0u : 1u);
}

// The case names become part of the test names, so they are limited to letters and digits and may
// not repeat.
INSTANTIATE_TEST_SUITE_P(Cases, OptimizeTable,
                         ::testing::Values(TOptimizeCase{"ThousandWithBackups", false, false, 1000, 2},
                                           TOptimizeCase{"ThousandWithoutBackups", false, true, 1000, 2},
                                           TOptimizeCase{"NothingDeleted", false, true, 50, 0},
                                           TOptimizeCase{"Empty", false, false, 0, 0},
                                           TOptimizeCase{"InMemory", true, true, 100, 2}),
                         [](const auto& info) { return std::string(info.param.Name); });

// Takes the refusals one at a time, putting right the previous cause before provoking the next:
// shared mode, an unknown index, a cursor already open, then a second user of the table.
TEST(OptimizeTableRules, NeedsAClosedExclusiveCursorAndAKnownIndex) {
    TRecordRig rig;
    rig.Create("Personas", People());
    {
        auto cursor = rig.Open("Personas");
        Fill(*cursor, 10);
    }
    TDataCursor cursor(*rig.Directory);
    cursor.SetTableName("Personas");
    EXPECT_EQ(ErrorCodeOf([&] { cursor.OptimizeTable("", false); }), VDB_NEEDEXCLACCESS);
    cursor.Exclusive = true;
    EXPECT_EQ(ErrorCodeOf([&] { cursor.OptimizeTable("IndNada", false); }), VDB_INVALIDINDEXNAME);
    // The refusal over the index name must not leave the cursor open, or the OpenCursor below
    // would not start from a closed one.
    EXPECT_FALSE(cursor.IsOpen());
    cursor.OpenCursor();
    EXPECT_EQ(ErrorCodeOf([&] { cursor.OptimizeTable("", false); }), VDB_TABLEOPEN);
    // Closed before the other cursor opens the table, since an exclusive cursor would keep it out.
    cursor.CloseCursor(false);
    // Another cursor on the table: the exclusive open is refused, the table stays.
    auto other = rig.Open("Personas");
    EXPECT_EQ(ErrorCodeOf([&] { cursor.OptimizeTable("", true); }), VDB_OSEACCES);
    // The refused call left the ten records readable through the other cursor.
    EXPECT_EQ(other->GetRecordCount(), 10);
}

// --- Copy ----------------------------------------------------------------------------------------------

class CopyTableTest : public ::testing::Test {
protected:
    // Of 30 records those numbered 3, 6, ... 30 are deleted, so Source sees 20 and its file has
    // free slots that a copy must not take over. Source stays open in shared mode for the whole
    // test.
    void SetUp() override {
        Rig.Create("Personas", People());
        Source = Rig.Open("Personas");
        Fill(*Source, 30, [](int i) { return i % 3 == 0; });
    }
    // The copy comes back open and in shared mode. While the caller keeps it, the table counts as
    // in use and cannot be copied over.
    std::unique_ptr<TDataCursor> OpenCopy(TDataDirectory& directory, const std::string& name) {
        auto copy = std::make_unique<TDataCursor>(directory);
        copy->SetTableName(name);
        copy->OpenCursor();
        return copy;
    }
    TRecordRig Rig;
    // Declared after Rig so that it is destroyed first: the cursor works on a directory that
    // belongs to the rig.
    std::unique_ptr<TDataCursor> Source;
};

TEST_F(CopyTableTest, CopiesWhatTheCursorSeesInItsOrder) {
    struct Case {
        const char* Name;
        const char* Filter;
        bool CopyIndexes;
        const char* Database;
    } cases[] = {
        {"everything with indexes", nullptr, true, ""},
        {"filtered", "Edad > 15", true, ""},
        {"without indexes", nullptr, false, ""},
        {"into memory", "Edad < 10", true, "Memory"},
        {"into memory, backslashes", nullptr, false, "\\Memory\\ "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TFilter* filter = nullptr;
        if (c.Filter != nullptr) {
            filter = Source->AddFilter(c.Filter);
            Source->ActivateFilter(filter);
        }
        Source->SetIndexName("IndNombre");
        // Read with the filter and index that the copy will use, so it is the expected content and
        // order in one.
        const std::vector<TStored> seen = ReadAll(*Source);
        Source->CopyTable(c.Database, "Copia", c.CopyIndexes);
        EXPECT_TRUE(Source->IsOpen());
        // Dropped after the copy, or the next case would still see the filtered rows.
        if (filter != nullptr) Source->DropFilter(filter);

        // The spelling with backslashes and a trailing space must lead to the same database as
        // plain Memory, which is where the copy is looked for.
        TDataDirectory* target = std::string(c.Database).empty() ? Rig.Directory
                                                                 : Rig.Session.OpenDataDirectory("Memory", "");
        auto copy = OpenCopy(*target, "Copia");
        EXPECT_EQ(copy->GetRecordSlotCount(), static_cast<int32_t>(seen.size()));
        EXPECT_EQ(copy->IndexExists("IndNombre"), c.CopyIndexes);
        EXPECT_EQ(copy->GetSecondaryIndexCount(), c.CopyIndexes ? 1 : 0);
        // Leaving out the indexes concerns the secondary ones; the copy has the default primary
        // index either way.
        EXPECT_TRUE(copy->IsDefaultPrimaryIndex());
        // The slots hold the records in the order the cursor saw them.
        copy->SetIndexNumber(NoIndex);
        EXPECT_EQ(ReadAll(*copy), seen);
        // The counters come from the source and do not follow the number of rows copied, so a
        // filtered copy of ten rows goes on numbering where the source would.
        EXPECT_EQ(copy->GetLastAutoIncValue(), Source->GetLastAutoIncValue());
        EXPECT_EQ(copy->GetLastRecordID(), Source->GetLastRecordID());
        // Later cases copy over Copia, which is refused while a cursor has it open.
        copy->CloseCursor(false);
    }
}

TEST_F(CopyTableTest, ReplacesAnExistingTableButNotOneInUse) {
    Rig.Create("Copia", People());
    {
        auto old = Rig.Open("Copia");
        Fill(*old, 50);
    }
    Source->CopyTable("", "Copia", true);
    auto copy = OpenCopy(*Rig.Directory, "Copia");
    // 20 and not 70: the 50 old records are replaced, not added to.
    EXPECT_EQ(copy->GetRecordCount(), 20);
    EXPECT_EQ(ErrorCodeOf([&] { Source->CopyTable("", "Copia", true); }), VDB_OSEACCES);
    EXPECT_EQ(copy->GetRecordCount(), 20);
    // Onto the table the cursor reads: refused, nothing lost.
    EXPECT_EQ(ErrorCodeOf([&] { Source->CopyTable("", "Personas", true); }), VDB_OSEACCES);
    EXPECT_EQ(Source->GetRecordCount(), 20);
}

TEST_F(CopyTableTest, IntoAnotherDirectory) {
    const std::string folder = Rig.File("otra");
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    // The target is given as a folder path with a trailing slash and opened below without it; both
    // must name the same directory, which has to exist already.
    Source->CopyTable(folder + "/", "Copia", true);
    TDataDirectory* other = Rig.Session.OpenDataDirectory("", folder);
    auto copy = OpenCopy(*other, "Copia");
    EXPECT_EQ(ReadAll(*copy), ReadAll(*Source));
}

// --- Empty ---------------------------------------------------------------------------------------------

TEST(EmptyTableRules, RemovesEveryRecordAndStartsTheCountersAgain) {
    TRecordRig rig;
    rig.Create("Personas", People());
    {
        auto shared = rig.Open("Personas");
        // The even numbers go, which leaves 20 of 40 records and free slots for the emptying to
        // remove.
        Fill(*shared, 40, [](int i) { return i % 2 == 0; });
        // The cursor is open but shared, so emptying is refused and the records stay.
        EXPECT_EQ(ErrorCodeOf([&] { shared->EmptyTable(); }), VDB_NEEDEXCLACCESS);
        EXPECT_EQ(shared->GetRecordCount(), 20);
    }
    auto cursor = rig.Open("Personas", true);
    // Emptying happens with a secondary index active, and the cursor must remain usable through it
    // for the walk and the append that follow.
    cursor->SetIndexName("IndNombre");
    cursor->EmptyTable();
    EXPECT_EQ(cursor->GetRecordCount(), 0);
    EXPECT_TRUE(cursor->IsBof() && cursor->IsEof());
    EXPECT_TRUE(ReadAll(*cursor).empty());
    TRow row(*cursor);
    row.Text("Nombre", "primero");
    cursor->AppendRecord(row.Data());
    EXPECT_EQ(Read(*cursor, cursor->GetRecordBuffer()).Account, 1);
    EXPECT_EQ(Read(*cursor, cursor->GetRecordBuffer()).RecordID, 1);
    cursor->CloseCursor(false);

    // What stays in the files: one record, the index definitions.
    auto again = rig.Open("Personas");
    EXPECT_TRUE(again->IndexExists("IndNombre"));
    // One slot for the one new record: the 40 earlier slots are gone from the file, not kept for
    // reuse.
    EXPECT_EQ(again->GetRecordSlotCount(), 1);
    EXPECT_EQ(ReadAll(*again).size(), 1u);
}

// --- The caller's handlers ------------------------------------------------------------------------------

// Each operation that opens and closes the caller's cursor leaves the
// handlers the caller installed in place: its last progress report reaches
// them, and so do the caller's next operation and its own reports.
TEST(MaintenanceHandlers, EveryOperationLeavesTheCallersHandlersInstalled) {
    // Collects what reaches each of the four handlers; its address is the context handed to all of
    // them.
    struct TRecorder {
        std::vector<int32_t> Percents;
        std::vector<std::string> Lines, Steps;
        int Losses = 0;
    };
    using TRun = std::function<void(TDataCursor&, TTableDefinition&)>;
    const struct {
        const char* Name;
        TRun Run;  // may change the definition it is given
        // Whether the operation itself must report progress and end at 100. Where it is false,
        // progress is not checked, rather than forbidden.
        bool ReportsProgress;
    } cases[] = {
        {"optimize", [](TDataCursor& c, TTableDefinition&) { c.OptimizeTable("IndNombre", true); }, true},
        {"copy of a closed cursor", [](TDataCursor& c, TTableDefinition&) { c.CopyTable("", "Copia", true); }, true},
        {"empty of a closed cursor", [](TDataCursor& c, TTableDefinition&) { c.EmptyTable(); }, false},
        {"alter: a new field",
         [](TDataCursor& c, TTableDefinition& d) {
             d.Fields.push_back(Field(5, "Ciudad", TYPE_STRING, 20));
             // The definition is the caller's own, passed by reference, so the added field is
             // still in it when the test alters the table a second time.
             c.AlterTable(d, true);
         },
         true},
        {"alter: a new index",
         [](TDataCursor& c, TTableDefinition& d) {
             d.Indexes[2] = IndexDef("IndCuenta", {3});
             d.SecondaryIndexCount = 2;
             c.AlterTable(d, true);
         },
         true},
        {"alter: a new description",
         [](TDataCursor& c, TTableDefinition& d) {
             d.Description = "Personnes";
             c.AlterTable(d, true);
         },
         false},
        {"repair", [](TDataCursor& c, TTableDefinition&) { c.RepairTable({.ForceIndexRebuild = true}); }, false},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.Name);
        TRecordRig rig;
        rig.Create("Personas", People());
        {
            auto cursor = rig.Open("Personas");
            Fill(*cursor, 30);
        }
        // Taken from the table as it stands, so that an alteration differs from it only in what
        // the case changes.
        TTableDefinition definition = testing::CurrentDefinition(rig, "Personas");
        TRecorder seen;
        TDataCursor cursor(*rig.Directory);
        cursor.SetTableName("Personas");
        cursor.Exclusive = true;
        cursor.SetProgressHandler(&seen, [](void* context, int32_t percent) {
            static_cast<TRecorder*>(context)->Percents.push_back(percent);
        });
        cursor.SetLogHandler(&seen, [](void* context, const std::string& text) {
            static_cast<TRecorder*>(context)->Lines.push_back(text);
        });
        cursor.SetStepProgressHandler(&seen, [](void* context, const std::string& text, int32_t) {
            static_cast<TRecorder*>(context)->Steps.push_back(text);
        });
        // Setting stopAsking ends the questions after the first, which is why losing a field of 30
        // records counts as one loss and not 30.
        cursor.SetDataLostHandler(&seen, [](void* context, TDataLossCause, const std::string&, bool&, bool& stopAsking) {
            ++static_cast<TRecorder*>(context)->Losses;
            stopAsking = true;
        });
        test.Run(cursor, definition);
        ASSERT_FALSE(cursor.IsOpen());
        if (test.ReportsProgress) {
            ASSERT_FALSE(seen.Percents.empty());
            EXPECT_EQ(seen.Percents.back(), 100);
        }
        // Sent by hand after the operation: 42 differs from the closing 100, so finding it last
        // proves that the caller's handler is still the one installed.
        cursor.ReportProgress(42);
        cursor.Log("après");
        cursor.ReportStepProgress("étape", 50);
        EXPECT_EQ(seen.Percents.back(), 42);
        ASSERT_FALSE(seen.Lines.empty());
        EXPECT_EQ(seen.Lines.back(), "après");
        ASSERT_FALSE(seen.Steps.empty());
        EXPECT_EQ(seen.Steps.back(), "étape");
        // The next operation loses a field of records that still hold it.
        const bool records = std::string(test.Name) != "empty of a closed cursor";
        // Field 2, Edad, belongs to none of the indexes used here (they are on fields 1 and 3), so
        // it can go without touching them. The other fields keep their numbers.
        std::erase_if(definition.Fields, [](const TFieldDesc& field) { return field.FieldNo == 2; });
        EXPECT_TRUE(cursor.AlterTable(definition, true));
        // An emptied table has no values to lose, so the handler must stay silent there.
        EXPECT_EQ(seen.Losses, records ? 1 : 0);
    }
}

// --- Text-index parameters ------------------------------------------------------------------------------

// The stop words and character sets live in the index file: every operation
// that makes or empties that file writes them again.
TEST(MaintenanceTextIndex, ParametersSurviveOptimizeCopyAndEmpty) {
    TTableDefinition definition = People();
    // Puts Nombre, field 1, in the text index, whose words the search at the end of the test looks
    // up.
    definition.Indexes[TextIndex].FieldNumbers[0] = 1;
    definition.StopWords = std::vector<std::string>{"del", "las"};
    // Words keep their hyphens: the engine's word characters and '-'.
    TLocaleStringList defaultWords;
    TCharSet defaultSpace{};
    // Called for the default word characters; the default stop words and space characters are
    // received and not used.
    GetDefaultTextIndexParams(defaultWords, defaultSpace, definition.IncludeChars);
    // The set holds one bit per character: '-' is 45, so it is byte 5 (45 / 8), bit 5 (45 % 8),
    // and the mask is 0x20.
    definition.IncludeChars['-' / 8] |= static_cast<uint8_t>(1 << ('-' % 8));
    const struct {
        const char* Name;
        std::function<std::string(TRecordRig&)> Run;  // the table to look at afterwards
    } cases[] = {
        {"optimize",
         [](TRecordRig& rig) {
             TDataCursor cursor(*rig.Directory);
             cursor.SetTableName("Personas");
             cursor.Exclusive = true;
             cursor.OptimizeTable("IndNombre", true);
             return std::string("Personas");
         }},
        {"copy",
         [](TRecordRig& rig) {
             // The temporary cursor is destroyed at the end of this statement, which closes
             // Personas.
             rig.Open("Personas")->CopyTable("", "Copia", true);
             return std::string("Copia");
         }},
        {"empty",
         [](TRecordRig& rig) {
             auto cursor = rig.Open("Personas", true);
             cursor->EmptyTable();
             TRow row(*cursor);
             // Emptying removed the record the test had added, so it is added again for the
             // search. The literal is split because a hex escape takes in every hex digit after
             // it: the a following \xad would become part of the escape.
             row.Text("Nombre", "Ana-Mar\xc3\xad" "a del R\xc3\xad" "o");
             cursor->AppendRecord(row.Data());
             return std::string("Personas");
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TRecordRig rig;
        rig.Create("Personas", definition);
        {
            auto cursor = rig.Open("Personas");
            Fill(*cursor, 30, [](int i) { return i % 4 == 0; });
            TRow row(*cursor);
            row.Text("Nombre", "Ana-Mar\xc3\xad" "a del R\xc3\xad" "o");
            cursor->AppendRecord(row.Data());
        }
        const std::string table = c.Run(rig);
        auto cursor = rig.Open(table);
        const TLocaleStringList& words = cursor->GetStopWords();
        std::vector<std::string> kept;
        for (int32_t i = 0; i < words.Count(); ++i) kept.push_back(words.Get(i));
        EXPECT_EQ(kept, (std::vector<std::string>{"del", "las"}));
        // Compares the whole set, so both the added hyphen and the defaults around it must have
        // been kept.
        EXPECT_EQ(cursor->GetIncludeChars(), definition.IncludeChars);
        // The names from Fill are an n and digits and cannot match, so exactly one record is
        // expected in each case.
        cursor->ActivateFilter(cursor->AddFilter("TEXTSEARCH('Ana-Mar\xc3\xad" "a' IN Nombre)"));
        EXPECT_EQ(WalkForward(*cursor).size(), 1u) << "the text index finds the record";
    }
}

}  // namespace
}  // namespace vesora
