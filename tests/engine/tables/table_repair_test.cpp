// Verify and repair: a catalogue of damage made to the files of a table of
// 150 records with BLOBs and a unique index, each reported with its own log
// lines and fixed so that a second verification finds the table sound and
// no record that was whole is lost; headers whose values disagree are
// rebuilt from the evidence that agrees or refused; the log and step texts;
// recovery of deleted records; and a writer killed at random points.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "engine/core/data_engine.h"
#include "tests/engine/core/engine_test_support.h"
#include "tests/engine/tables/record_fixture.h"
#include "tests/engine/tables/table_file_reader.h"

namespace vesora {
namespace {

using testing::ErrorCodeOf;
using testing::Field;
using testing::IndexDef;
using testing::ReadInt32At;
using testing::WriteBytesAt;
using testing::WriteValueAt;
using testing::TRecordRig;
using testing::TRow;

constexpr int32_t NameNo = 1;
constexpr int32_t AgeNo = 2;
constexpr int32_t NoteNo = 3;
// Records are appended with ages 1 to 150 into a new table, so a record's age, its physical number
// and its logical ID are the same number. The expected log lines rely on this, for example
// "physical record # 3 (logical record ID of 3)".
constexpr int32_t RecordTotal = 150;
constexpr int32_t BlobBlock = 512;
// Ages removed again when the table is built, leaving 147 records. They give the table a free
// record chain and a free BLOB block chain to damage, and deleted records to recover.
const std::set<int32_t> Deleted = {10, 20, 30};

// The length is 1000, 1300 or 1600 bytes by age modulo 3. A block of 512 holds 494 bytes after its
// 18-byte header, so a note takes three, three or four blocks, and the damage cases can count on a
// second block. The age shifts the bytes by 31 per step, which tells the notes of different
// records apart.
std::vector<uint8_t> Pattern(int32_t age) {
    std::vector<uint8_t> bytes(static_cast<std::size_t>(1000 + (age % 3) * 300));
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(age * 31 + i * 7 + i / 251);
    return bytes;
}

// Three padded digits make name order equal age order up to 999. The crash test goes as far as
// Persona16000, which is 12 characters and a terminator and still fits the buffer and the field of
// 20.
std::string NameOf(int32_t age) {
    char text[16];
    std::snprintf(text, sizeof text, "Persona%03d", age);
    return text;
}

// Nombre (unique index PorNombre), Edad, Nota (memo in blocks of 512), Codigo (auto-increment).
TTableDefinition Cards() {
    TTableDefinition definition;
    definition.Fields = {Field(NameNo, "Nombre", TYPE_STRING, 20), Field(AgeNo, "Edad", TYPE_INTEGER),
                         Field(NoteNo, "Nota", TYPE_BLOB, 0, SUBTYPE_MEMO),
                         Field(4, "Codigo", TYPE_INTEGER, 0, SUBTYPE_AUTOINC)};
    definition.Indexes[1] = IndexDef("PorNombre", {NameNo}, true);
    // Counts secondary indexes, so the one at position 1 is the only one here. A test that adds a
    // text index leaves this number alone.
    definition.SecondaryIndexCount = 1;
    definition.BlobBlockSize = BlobBlock;
    // Small pages make 150 names spread over more than one page, which gives the index the branch
    // root that MiscountBranch needs. The text index case also computes page offsets with this
    // same 1024.
    definition.IndexPageSize = 1024;
    return definition;
}

// --- Raw file access --------------------------------------------------------------------------------------

// Where verification says sound, a second reading of the files must too.
void ExpectFilesSound(const std::string& data, const std::string& index, const std::string& blob) {
    // Reads the files without the engine's verification, so a fault that verification overlooks
    // still fails the test. One failure is added per finding and the test goes on.
    for (const std::string& found : testing::TTableFileReader(data, index, blob).Damage())
        ADD_FAILURE() << "verification said sound, the files show: " << found;
}

// A file that cannot be opened gives an empty vector, not an error.
std::vector<char> FileBytes(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Where things lie in the three files of the table.
struct TLayout {
    // Paths and offsets are filled in by the TCardTable constructor from an open cursor. The
    // damage functions use them afterwards to write straight into the files.
    std::string Data, Index, Blob;
    int32_t RecordSize = 0;
    int32_t FieldCount = 0;
    int32_t NameOffset = 0;
    int32_t NoteOffset = 0;

    // Slots count from 1 and follow a 512-byte header and 768 bytes for each field. With the four
    // fields of Cards, slot 1 starts at 512 + 3072 = 3584, and slot 2 one RecordSize later.
    int64_t Slot(int32_t n) const { return 512 + 768 * FieldCount + static_cast<int64_t>(n - 1) * RecordSize; }
    // Blocks count from 1 after a 512-byte header, so block 1 is at 512 and block 3 at 1536.
    // Number 0 means no block and must not be passed here.
    static int64_t Block(int32_t b) { return 512 + static_cast<int64_t>(b - 1) * BlobBlock; }
    // The value of a field starts one byte after the field's offset, hence the + 1. The names
    // written by other tests are placed in the same way.
    int32_t FirstBlock(int32_t n) const { return ReadInt32At(Data, Slot(n) + NoteOffset + 1); }
    // The link to the next block of the chain sits 4 bytes into the block. It is 0 in the last
    // block, for the chains of notes and for the free chain alike.
    int32_t NextOf(int32_t block) const { return ReadInt32At(Blob, Block(block) + 4); }
};

// What the handlers of one run received.
struct TRunLog {
    std::vector<std::string> Lines;
    std::vector<std::pair<std::string, int32_t>> Steps;
    // Compares whole lines, so the first and last line of a run, which end in a time, have to be
    // tested by prefix instead.
    bool Has(const std::string& line) const { return std::find(Lines.begin(), Lines.end(), line) != Lines.end(); }
    // Joins the lines for failure messages, so a failed check shows what the run did log.
    std::string All() const {
        std::string text;
        for (const std::string& line : Lines) text += "  " + line + "\n";
        return text;
    }
};

// A freshly built table together with the means to damage, repair and read it. Tests write into
// the files through Layout, call Run or Verify and look at Sound, then compare Records with NameOf
// and Pattern.
class TCardTable {
public:
    // Passing false for deleteSome leaves all 150 slots in use and no deletions behind, which the
    // test of a trailing slot needs. The definition can be replaced to add a text index.
    explicit TCardTable(bool deleteSome = true, TTableDefinition definition = Cards()) {
        Rig.Create("Fichas", std::move(definition));
        auto cursor = Rig.Open("Fichas", true);
        for (int32_t age = 1; age <= RecordTotal; ++age) Append(*cursor, age);
        if (deleteSome) {
            // The set iterates in ascending order, so record 10 is deleted first and record 30
            // last.
            for (int32_t age : Deleted) DeleteAge(*cursor, age);
        }
        // The layout is taken while the cursor is open, as record size and field offsets come from
        // the engine. Only the header sizes in TLayout are written out by hand.
        Layout.Data = Rig.File("Fichas.dat");
        Layout.Index = Rig.File("Fichas.idx");
        Layout.Blob = Rig.File("Fichas.blb");
        Layout.RecordSize = cursor->GetRecordSize();
        Layout.FieldCount = cursor->GetFieldCount();
        Layout.NameOffset = cursor->GetFieldDesc(NameNo).Offset;
        Layout.NoteOffset = cursor->GetFieldDesc(NoteNo).Offset;
    }

    // The note is written into the row's BLOB before AppendRecord, so that the record is stored
    // with its reference, and the BLOB is released only after the append. Static, so that a test
    // can append through a cursor of its own.
    static void Append(TDataCursor& cursor, int32_t age) {
        TRow row(cursor);
        row.Text("Nombre", NameOf(age)).Int("Edad", age);
        const std::vector<uint8_t> note = Pattern(age);
        cursor.OpenBlob(NoteNo, row.Data(), BlobWrite);
        cursor.WriteBlob(NoteNo, row.Data(), false, 0, static_cast<int32_t>(note.size()), note.data());
        cursor.AppendRecord(row.Data());
        cursor.FreeBlob(NoteNo, row.Data());
    }

    static void DeleteAge(TDataCursor& cursor, int32_t age) {
        TRow row(cursor);
        cursor.SetToBegin();
        // DeleteRecord acts on the record the walk has just reached, so the loop must stop there
        // and return at once. Falling out of the loop means the age does not exist, which fails
        // the test.
        while (cursor.GetNextRecord(row.Data()) == 0) {
            if (row.GetInt("Edad") != age) continue;
            cursor.DeleteRecord(row.Data());
            return;
        }
        FAIL() << "no record of age " << age;
    }

    TRunLog Run(TRepairOptions options) {
        TRunLog log;
        // Each run gets a new cursor that is never opened here, because RepairTable opens the
        // table itself and answers an open cursor with VDB_TABLEOPEN. Exclusive must be set as
        // well, or it answers VDB_NEEDEXCLACCESS.
        TDataCursor cursor(*Rig.Directory);
        cursor.SetTableName("Fichas");
        cursor.Exclusive = true;
        // The lambdas capture nothing and reach the log through the context pointer. The log is
        // declared before the cursor, so it exists for as long as the cursor can call back.
        cursor.SetLogHandler(&log, [](void* context, const std::string& text) {
            static_cast<TRunLog*>(context)->Lines.push_back(text);
        });
        cursor.SetStepProgressHandler(&log, [](void* context, const std::string& text, int32_t percent) {
            static_cast<TRunLog*>(context)->Steps.emplace_back(text, percent);
        });
        // True means the run found nothing wrong. A repair that found damage and fixed it gives
        // false too, so a test needs another Verify to learn whether the table is now sound. If
        // RepairTable throws, Sound keeps the value of the run before.
        Sound = cursor.RepairTable(options);
        // The independent reading is made only after a verification that found nothing, since that
        // is the claim it checks.
        if (Sound && options.VerifyOnly) ExpectFilesSound(Layout.Data, Layout.Index, Layout.Blob);
        return log;
    }
    TRunLog Verify() { return Run({.VerifyOnly = true}); }

    // The records as a shared cursor reads them: age -> (name, note).
    std::map<int32_t, std::pair<std::string, std::vector<uint8_t>>> Records() {
        std::map<int32_t, std::pair<std::string, std::vector<uint8_t>>> records;
        auto cursor = Rig.Open("Fichas");
        TRow row(*cursor);
        cursor->SetToBegin();
        while (cursor->GetNextRecord(row.Data()) == 0) {
            std::vector<uint8_t> note;
            const int32_t size = cursor->OpenBlob(NoteNo, row.Data(), BlobRead);
            note.resize(static_cast<std::size_t>(size));
            int32_t read = 0;
            // An empty note has no bytes to read, so the read is skipped and the record is entered
            // with an empty vector. Recovered records that lost their BLOB appear this way.
            if (size > 0) cursor->ReadBlob(NoteNo, row.Data(), false, 0, size, note.data(), read);
            cursor->FreeBlob(NoteNo, row.Data());
            records[row.GetInt("Edad")] = {row.GetText("Nombre"), note};
        }
        // The map is keyed by age, so two records of one age would fall together. Comparing its
        // size with the table's own count catches that as well as a count that disagrees with the
        // records a walk finds.
        EXPECT_EQ(static_cast<int32_t>(records.size()), cursor->GetTableRecordCount());
        return records;
    }

    TRecordRig Rig;
    TLayout Layout;
    bool Sound = false;
};

// --- The catalogue -----------------------------------------------------------------------------------------

struct TDamage {
    const char* Name;
    std::function<void(TCardTable&)> Damage;
    std::vector<std::string> Reported;  // lines verification must log
    // These ages are left out of the comparison of values but still count as present. A record
    // that is gone altogether must be in Lost too, as record 3 is in the first case.
    std::set<int32_t> Changed = {};     // ages whose values the damage changed or cut
    int32_t Lost = 0;                   // records repair had to give up
};

// Takes one record's key out of the index and leaves the record in place, so the table has 147
// records and one key fewer. The age must exist, because the key is built from the record on which
// the walk stops.
void DeleteIndexKey(TCardTable& table, int32_t age) {
    auto cursor = table.Rig.Open("Fichas", true);
    cursor->SetIndexName("PorNombre");
    TRow row(*cursor);
    cursor->SetToBegin();
    while (cursor->GetNextRecord(row.Data()) == 0)
        if (row.GetInt("Edad") == age) break;
    std::array<uint8_t, MaxKeySize> key{};
    cursor->BuildKey(row.Data(), key.data());
    // The physical number goes with the key and must be that of the record just read, so the
    // cursor may not move between the walk and this call.
    cursor->DeleteKey(key.data(), cursor->GetPhysicalRecNo());
}

// Leaves the keys alone and spoils only the count a branch keeps for one subtree, so a check that
// merely compared keys with records would not notice.
void MiscountBranch(TCardTable& table) {
    auto cursor = table.Rig.Open("Fichas", true);
    cursor->SetIndexName("PorNombre");
    TPage* page = nullptr;
    ASSERT_TRUE(cursor->GetIndexPage(1, cursor->GetRootPage(1), page));
    ASSERT_FALSE(page->IsLeaf()) << "the index needs a branch root";
    // One more than the subtree holds. Dirty must be set before the page is released, so that the
    // forced flush below has a changed page to write.
    page->SetSubtreeCount(1, page->GetSubtreeCount(1) + 1);
    page->Dirty = true;
    cursor->ReleaseIndexPage(page);
    cursor->FlushBuffers({.Force = true, .IndexesChanged = true});
}

const std::vector<TDamage>& Catalogue() {
    // In the data file the record count is at 41, and a slot has its link at + 1 and its record ID
    // at + 5. In the BLOB file the head of the free chain is at 25, and a block has its link at +
    // 4, its used length at + 8 and the BLOB's size at + 14. In the index file the free page is at
    // 25, the page count at 29 and the root of index n at 34 + 4n. The key field number is two
    // bytes, inside the definition of index 1.
    static const std::vector<TDamage> cases = {
        {"flipped record byte",
         [](TCardTable& t) {
             // The name starts at NameOffset + 1, so + 2 is its second letter and "Persona003"
             // becomes "PErsona003". The stored checksum no longer fits, and since nothing tells
             // which byte is wrong, the record is given up and counted as lost.
             const uint8_t flipped = 'E';
             WriteBytesAt(t.Layout.Data, t.Layout.Slot(3) + t.Layout.NameOffset + 2, &flipped, 1);
         },
         {"Checksum for physical record # 3 (logical record ID of 3) is invalid and the data is most likely corrupted",
          "Indexes do not match record data and are invalid"},
         {3},
         1},
        {"duplicate RecordID", [](TCardTable& t) { WriteValueAt<int32_t>(t.Layout.Data, t.Layout.Slot(5) + 5, 4); },
         {"Record ID 4 for physical record # 5 is invalid", "Indexes do not match record data and are invalid"}},
        {"record count of -1", [](TCardTable& t) { WriteValueAt<int32_t>(t.Layout.Data, 41, -1); },
         {"Invalid total record count of -1"}},
        {"record count of 2147483647", [](TCardTable& t) { WriteValueAt<int32_t>(t.Layout.Data, 41, 2147483647); },
         {"Invalid total record count of 2147483647"}},
        {"record count one off", [](TCardTable& t) { WriteValueAt<int32_t>(t.Layout.Data, 41, RecordTotal - 2); },
         {"Invalid total record count of 148"}},
        {"BLOB chain into another BLOB",
         [](TCardTable& t) {
             // The second block of note 2. Once note 1 links to it, two chains share the rest of
             // that note, and note 1 keeps only 494 of its own 1300 bytes, hence the size
             // mismatch. Record 2 is not listed as changed, so its note must survive whole.
             const int32_t other = t.Layout.NextOf(t.Layout.FirstBlock(2));
             WriteValueAt<int32_t>(t.Layout.Blob, TLayout::Block(t.Layout.FirstBlock(1)) + 4, other);
         },
         {"Invalid intra-block pointer in BLOB file for physical record # 1 (logical record ID of 1)",
          "BLOB size mismatch in BLOB file for physical record # 1 (logical record ID of 1)"},
         {1}},
        {"BLOB cycle",
         [](TCardTable& t) {
             // The second block is made to lead back to the first, so a walk of the chain would go
             // round for ever and never reach the third. A reader must remember the blocks it has
             // seen to stop.
             const int32_t first = t.Layout.FirstBlock(1);
             WriteValueAt<int32_t>(t.Layout.Blob, TLayout::Block(t.Layout.NextOf(first)) + 4, first);
         },
         {"Recursive intra-block pointer in BLOB file for physical record # 1 (logical record ID of 1)",
          "BLOB size mismatch in BLOB file for physical record # 1 (logical record ID of 1)"},
         {1}},
        {"BLOB block pointing at itself",
         [](TCardTable& t) {
             // The shortest cycle: the first block is its own successor.
             const int32_t first = t.Layout.FirstBlock(2);
             WriteValueAt<int32_t>(t.Layout.Blob, TLayout::Block(first) + 4, first);
         },
         {"Recursive intra-block pointer in BLOB file for physical record # 2 (logical record ID of 2)"},
         {2}},
        {"BLOB reference beyond the BLOB file",
         [](TCardTable& t) { WriteValueAt<int32_t>(t.Layout.Data, t.Layout.Slot(6) + t.Layout.NoteOffset + 1, 99999); },
         {"Invalid BLOB offset into BLOB file for physical record # 6 (logical record ID of 6)"},
         {6}},
        {"BLOB block shorter than its room",
         [](TCardTable& t) {
             // A full block holds 512 - 18 = 494 bytes and this one claims 489. Note 7 is 1300
             // bytes long and goes on after its first block, so that block has to be full. The
             // field is two bytes wide, hence the uint16_t.
             const uint16_t length = BlobBlock - 18 - 5;
             WriteBytesAt(t.Layout.Blob, TLayout::Block(t.Layout.FirstBlock(7)) + 8, &length, 2);
         },
         {"Invalid block size in BLOB file for physical record # 7 (logical record ID of 7)",
          "BLOB size mismatch in BLOB file for physical record # 7 (logical record ID of 7)"},
         {7}},
        {"BLOB whose first block has no size",
         [](TCardTable& t) { WriteValueAt<int32_t>(t.Layout.Blob, TLayout::Block(t.Layout.FirstBlock(8)) + 14, 0); },
         {"BLOB size mismatch in BLOB file for physical record # 8 (logical record ID of 8)"},
         {8}},
        {"BLOB reference kept by a deleted record",
         [](TCardTable& t) {
             // Slot 20 belongs to a deleted record and is made to refer to the note of record 9.
             // Repair has to drop the reference without freeing the blocks: record 9 is not listed
             // as changed, so its note is compared afterwards.
             WriteValueAt<int32_t>(t.Layout.Data, t.Layout.Slot(20) + t.Layout.NoteOffset + 1, t.Layout.FirstBlock(9));
         },
         {"Invalid BLOB offset into BLOB file for physical record # 20 (logical record ID of 20)"}},
        {"key missing from one index", [](TCardTable& t) { DeleteIndexKey(t, 7); },
         {"Indexes do not match record data and are invalid"}},
        {"wrong branch count", MiscountBranch, {"Indexes do not match record data and are invalid"}},
        {"free record chain cycle", [](TCardTable& t) { WriteValueAt<int32_t>(t.Layout.Data, t.Layout.Slot(10) + 1, 30); },
         {"Invalid free record chain"}},
        {"free BLOB block chain cycle",
         [](TCardTable& t) {
             // The chain is not empty, because the deleted notes of 1300, 1600 and 1000 bytes gave
             // back 3 + 4 + 3 = 10 blocks. The loop runs to the last of them, whose link is 0, and
             // that link is then set to the head.
             const int32_t head = ReadInt32At(t.Layout.Blob, 25);
             int32_t tail = head;
             while (t.Layout.NextOf(tail) != 0) tail = t.Layout.NextOf(tail);
             WriteValueAt<int32_t>(t.Layout.Blob, TLayout::Block(tail) + 4, head);
         },
         {"Invalid free BLOB block chain"}},
        {"index root page out of the file", [](TCardTable& t) { WriteValueAt<int32_t>(t.Layout.Index, 34 + 4, 99999); },
         {"Invalid root page pointer for index PorNombre", "Indexes do not match record data and are invalid"}},
        {"index free page out of the file", [](TCardTable& t) { WriteValueAt<int32_t>(t.Layout.Index, 25, 99999); },
         {"Invalid free index page pointer", "Indexes do not match record data and are invalid"}},
        {"index page count beyond the file", [](TCardTable& t) { WriteValueAt<int32_t>(t.Layout.Index, 29, 99999); },
         {"Physical index page count not correct"}},
        {"bad key field number",
         [](TCardTable& t) { WriteValueAt<uint16_t>(t.Layout.Index, 512 + 768 + 259, 77); },
         {"Invalid field number 77 in index PorNombre", "Indexes do not match record data and are invalid"}},
    };
    return cases;
}

// Takes each case through four stages on its own table: damage, a verification that must report
// it, a repair, and a second verification that must find nothing. The records are then read back,
// so a repair that reached soundness by dropping good records fails as well.
TEST(TableRepair, EveryDamageOfTheCatalogueIsReportedThenFixedForGood) {
    for (const TDamage& damage : Catalogue()) {
        SCOPED_TRACE(damage.Name);
        TCardTable table;
        damage.Damage(table);

        const TRunLog verified = table.Verify();
        EXPECT_FALSE(table.Sound);
        // The listed lines must all be there, but others may come with them, since one kind of
        // damage can show up in several checks.
        for (const std::string& line : damage.Reported) EXPECT_TRUE(verified.Has(line)) << line << "\n" << verified.All();
        for (const std::string& line : verified.Lines)
            EXPECT_EQ(line.find("error fixed"), std::string::npos) << "verification fixes nothing: " << line;

        const TRunLog repaired = table.Run({});
        EXPECT_FALSE(table.Sound) << "repair reports what it found";
        // Two lines are the start and the end of the run, so a third means that at least one
        // finding was logged.
        EXPECT_GT(repaired.Lines.size(), 2u);

        const TRunLog again = table.Verify();
        EXPECT_TRUE(table.Sound) << again.All();
        EXPECT_EQ(again.Lines.size(), 2u) << again.All();

        const auto records = table.Records();
        // 150 records less the 3 deleted ones gives 147, or 146 where the damage costs a record.
        EXPECT_EQ(static_cast<int32_t>(records.size()), RecordTotal - 3 - damage.Lost);
        for (int32_t age = 1; age <= RecordTotal; ++age) {
            if (Deleted.count(age) != 0 || damage.Changed.count(age) != 0) continue;
            auto found = records.find(age);
            ASSERT_NE(found, records.end()) << "record " << age << " lost";
            EXPECT_EQ(found->second.first, NameOf(age));
            EXPECT_EQ(found->second.second, Pattern(age)) << "the note of record " << age;
        }
    }
}

// Looks at the record the catalogue leaves out of its comparison. Record 1 had 1300 bytes and its
// chain is cut after the first block, so exactly the first 494 must remain, with nothing from the
// note of record 2.
TEST(TableRepair, ACutChainKeepsWhatItHeldAndTheOtherBlobStaysWhole) {
    TCardTable table;
    const int32_t other = table.Layout.NextOf(table.Layout.FirstBlock(2));
    WriteValueAt<int32_t>(table.Layout.Blob, TLayout::Block(table.Layout.FirstBlock(1)) + 4, other);
    table.Run({});
    const auto records = table.Records();
    const std::vector<uint8_t> whole = Pattern(1);
    const std::vector<uint8_t> kept(whole.begin(), whole.begin() + (BlobBlock - 18));
    EXPECT_EQ(records.at(1).second, kept) << "the first block's bytes stay, the size follows them";
    EXPECT_EQ(records.at(2).second, Pattern(2));
}

// --- Log and steps --------------------------------------------------------------------------------------------

TEST(TableRepair, SoundTableFramesItsLogAndReportsEachPhase) {
    TCardTable table;
    const TRunLog verified = table.Verify();
    EXPECT_TRUE(table.Sound) << verified.All();
    ASSERT_EQ(verified.Lines.size(), 2u);
    // Searching backwards from position 0 can only match at the start, which makes this a prefix
    // test. The rest of the line is the time and changes with every run.
    EXPECT_EQ(verified.Lines[0].rfind("Verification of table Fichas started at ", 0), 0u) << verified.Lines[0];
    EXPECT_EQ(verified.Lines[1].rfind("Verification of table Fichas completed at ", 0), 0u) << verified.Lines[1];
    const std::vector<std::pair<std::string, int32_t>> framing = {
        {"Verifying headers", 0}, {"Verifying headers", 100}};
    ASSERT_GE(verified.Steps.size(), 4u);
    EXPECT_EQ(verified.Steps[0], framing[0]);
    EXPECT_EQ(verified.Steps[1], framing[1]);
    // The number of progress steps is left open. What must hold is that the percentages never fall
    // and that the last one is 100.
    std::vector<int32_t> walk;
    for (const auto& [text, percent] : verified.Steps)
        if (text == "Verifying record, index, and BLOB data") walk.push_back(percent);
    ASSERT_FALSE(walk.empty());
    EXPECT_TRUE(std::is_sorted(walk.begin(), walk.end()));
    EXPECT_EQ(walk.back(), 100);
    EXPECT_EQ(verified.Steps.back(), (std::pair<std::string, int32_t>{"Verifying index data", 100}));

    const TRunLog repaired = table.Run({});
    EXPECT_TRUE(table.Sound) << repaired.All();
    EXPECT_EQ(repaired.Lines[0].rfind("Repair of table Fichas started at ", 0), 0u);
    EXPECT_EQ(repaired.Steps[0], (std::pair<std::string, int32_t>{"Repairing headers", 0}));
}

// A run opens and closes the caller's cursor: the handlers the caller
// installed are still there afterwards, for its next run or its own lines.
TEST(TableRepair, LeavesTheCallersHandlersInstalled) {
    TCardTable table;
    TRunLog log;
    TDataCursor cursor(*table.Rig.Directory);
    cursor.SetTableName("Fichas");
    cursor.Exclusive = true;
    cursor.SetLogHandler(&log, [](void* context, const std::string& text) {
        static_cast<TRunLog*>(context)->Lines.push_back(text);
    });
    cursor.SetStepProgressHandler(&log, [](void* context, const std::string& text, int32_t percent) {
        static_cast<TRunLog*>(context)->Steps.emplace_back(text, percent);
    });
    EXPECT_TRUE(cursor.RepairTable({.VerifyOnly = true}));
    // A second run on the same cursor works because the first one closed it again; an open cursor
    // would be refused. The table is sound, so this run returns true as well.
    EXPECT_TRUE(cursor.RepairTable({.ForceIndexRebuild = true}));
    // Two lines from each run. Had the first run removed the handlers, only its own two would be
    // here.
    ASSERT_EQ(log.Lines.size(), 4u) << log.All();
    EXPECT_EQ(log.Lines[2].rfind("Repair of table Fichas started at ", 0), 0u) << log.All();
    EXPECT_EQ(log.Steps.back(), (std::pair<std::string, int32_t>{"Rebuilding indexes", 100}));
    cursor.Log("after");
    EXPECT_EQ(log.Lines.back(), "after");
}

TEST(TableRepair, ForcedRebuildOfASoundTableStaysSoundAndQuiet) {
    TCardTable table;
    // Rebuilding indexes that were already right is not a finding, so the run returns true and
    // logs nothing between its first and last line.
    const TRunLog rebuilt = table.Run({.ForceIndexRebuild = true});
    EXPECT_TRUE(table.Sound) << rebuilt.All();
    EXPECT_EQ(rebuilt.Lines.size(), 2u) << rebuilt.All();
    EXPECT_TRUE(std::any_of(rebuilt.Steps.begin(), rebuilt.Steps.end(),
                            [](const auto& step) { return step == std::pair<std::string, int32_t>{"Rebuilding indexes", 100}; }));
    table.Verify();
    EXPECT_TRUE(table.Sound);
    EXPECT_EQ(table.Records().size(), static_cast<std::size_t>(RecordTotal - 3));
}

// Verification writes nothing, so the rebuild flag cannot stand in for the
// index checks: with it, verification finds what it finds without it.
TEST(TableRepair, VerificationWithTheRebuildFlagStillChecksEveryIndex) {
    const struct {
        const char* Name;
        std::function<void(TCardTable&)> Damage;
        bool Sound;
    } cases[] = {
        {"sound table", [](TCardTable&) {}, true},
        {"key missing from the unique index", [](TCardTable& t) { DeleteIndexKey(t, 7); }, false},
        {"wrong branch count", MiscountBranch, false},
    };
    // The lines between the two time-stamped ones.
    const auto findings = [](const TRunLog& log) {
        // The first and last line carry times and would differ between two runs, so they are cut
        // off before comparing. The log must have at least these two lines, which a run that
        // returns normally provides.
        return std::vector<std::string>(log.Lines.begin() + 1, log.Lines.end() - 1);
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TCardTable table;
        c.Damage(table);
        // Neither run may change the files, so both look at the same damage and must give the same
        // findings in the same order.
        const TRunLog plain = table.Verify();
        EXPECT_EQ(table.Sound, c.Sound) << plain.All();
        const TRunLog forced = table.Run({.VerifyOnly = true, .ForceIndexRebuild = true});
        EXPECT_EQ(table.Sound, c.Sound) << forced.All();
        EXPECT_EQ(findings(forced), findings(plain));
        EXPECT_EQ(forced.Has("Indexes do not match record data and are invalid"), !c.Sound);
    }
}

TEST(TableRepair, TwoRecordsUnderOneUniqueKeyKeepTheFirstInSlotOrder) {
    TCardTable table;
    const std::string first = NameOf(1);
    // Gives record 2 the name Persona001, terminator included, so that it clashes with record 1 in
    // the unique index. The stored checksum is now out of date and is renewed below.
    WriteBytesAt(table.Layout.Data, table.Layout.Slot(2) + table.Layout.NameOffset + 1, first.c_str(), first.size() + 1);
    {
        // Both records whole by their checksums: only the key tells them apart.
        auto cursor = table.Rig.Open("Fichas", true);
        TRecord* slot = nullptr;
        ASSERT_TRUE(cursor->GetRecordBlock(2, DirectionNone, slot));
        // Without a new checksum, repair would discard record 2 as corrupted, and the clash of
        // keys would never be reached. The flush below brings the changed slot to the file before
        // the repair opens it.
        slot->SetRecordHash(cursor->Table()->GetDataFile().ComputeRecordHash(slot->Data()));
        cursor->ReleaseRecordBlock(slot);
        cursor->FlushBuffers({.Force = true});
    }
    const TRunLog repaired = table.Run({});
    EXPECT_TRUE(repaired.Has("Error rebuilding index keys for physical record # 2 (logical record ID of 2), "
                             "error fixed but physical record deleted"))
        << repaired.All();
    table.Verify();
    EXPECT_TRUE(table.Sound);
    const auto records = table.Records();
    EXPECT_EQ(records.count(2), 0u);
    EXPECT_EQ(records.at(1).second, Pattern(1));
    // 150 less the 3 deleted ones and record 2, which gives 146. The loser of the clash is
    // deleted, not stored under another key.
    EXPECT_EQ(records.size(), static_cast<std::size_t>(RecordTotal - 4));
}

TEST(TableRepair, CountersBelowTheRecordsAreRaised) {
    TCardTable table;
    // The highest identifier in use is 150. With the counter left at 5, later appends would be
    // given identifiers that existing records already have.
    WriteValueAt<int32_t>(table.Layout.Data, 33, 5);  // LastRecordID
    WriteValueAt<int32_t>(table.Layout.Data, 37, 2);  // LastAutoInc
    const TRunLog verified = table.Verify();
    EXPECT_TRUE(verified.Has("Invalid next available record ID of 5")) << verified.All();
    EXPECT_TRUE(verified.Has("Invalid next available auto-increment value of 2")) << verified.All();
    const TRunLog repaired = table.Run({});
    EXPECT_TRUE(repaired.Has("Invalid next available record ID of 5, error fixed")) << repaired.All();
    EXPECT_TRUE(repaired.Has("Invalid next available auto-increment value of 2, error fixed")) << repaired.All();
    table.Verify();
    EXPECT_TRUE(table.Sound);
    auto cursor = table.Rig.Open("Fichas");
    TCardTable::Append(*cursor, 151);
    TRow row(*cursor);
    cursor->SetToEnd();
    ASSERT_EQ(cursor->GetPriorRecord(row.Data()), 0);
    // The repaired counter has to stand at 150, the highest identifier found, for this append to
    // receive 151.
    EXPECT_EQ(row.RecordID(), RecordTotal + 1) << "a new record takes an identifier no other record has";
}

TEST(TableRepair, TextIndexWordsAndParametersAreCheckedAndRebuilt) {
    TTableDefinition definition = Cards();
    // The text index has its own position in Indexes and lists the fields whose words it holds,
    // here the name and the memo.
    definition.Indexes[TextIndex].FieldNumbers[0] = NameNo;
    definition.Indexes[TextIndex].FieldNumbers[1] = NoteNo;  // the rebuild reads each memo for its words
    definition.StopWords = std::vector<std::string>{"de", "la"};
    const struct {
        const char* Name;
        std::function<void(TCardTable&)> Damage;
        std::string Reported;
    } cases[] = {
        {"a record's words missing",
         [](TCardTable& t) {
             // The walk stops with record 8 in the row, and only its words are removed; the record
             // and its key in PorNombre stay. The search at the end asks for Persona008, so it
             // fails if the rebuild leaves this record out.
             auto cursor = t.Rig.Open("Fichas", true);
             TRow row(*cursor);
             cursor->SetToBegin();
             while (cursor->GetNextRecord(row.Data()) == 0 && row.GetInt("Edad") != 8) {
             }
             cursor->RemoveRecordWords(row.Data());
         },
         "Indexes do not match record data and are invalid"},
        {"parameter pages that come back on themselves",
         // The first page names itself as the next one and announces more
         // stop words than any chain could hold.
         [](TCardTable& t) {
             const int32_t head = ReadInt32At(t.Layout.Index, 162 + 4 * TextIndex);
             // Pages count from 1 and are 1024 bytes long, as Cards sets, so page 3 begins 2048
             // bytes after IndexPagesOffset.
             const int64_t page = IndexPagesOffset + static_cast<int64_t>(head - 1) * 1024;
             WriteValueAt<int32_t>(t.Layout.Index, page + 7, head);
             // A reader that trusted this number would follow the looping page, or reserve memory,
             // for two billion words. Verification has to come back with a finding instead.
             WriteValueAt<int32_t>(t.Layout.Index, page + 13, 2147483647);
         },
         "Invalid or corrupt text indexing parameters in index"},
        {"parameters unreadable",
         // The parameters' page chain starts at a tree page.
         [](TCardTable& t) { WriteValueAt<int32_t>(t.Layout.Index, 162 + 4 * TextIndex, ReadInt32At(t.Layout.Index, 34)); },
         "Invalid or corrupt text indexing parameters in index"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TCardTable table(true, definition);
        c.Damage(table);
        const TRunLog verified = table.Verify();
        EXPECT_FALSE(table.Sound);
        EXPECT_TRUE(verified.Has(c.Reported)) << verified.All();
        table.Run({});
        const TRunLog again = table.Verify();
        EXPECT_TRUE(table.Sound) << again.All();
        EXPECT_EQ(table.Records().size(), static_cast<std::size_t>(RecordTotal - 3));
        auto cursor = table.Rig.Open("Fichas");
        // Sound files alone do not prove that searching works, so the rebuilt index is also used
        // through a filter, which must give exactly one record.
        cursor->ActivateFilter(cursor->AddFilter("TEXTSEARCH('Persona008' IN Nombre)"));
        EXPECT_EQ(testing::WalkForward(*cursor).size(), 1u) << "the rebuilt text index finds the record";
    }
}

// --- Headers whose values disagree ----------------------------------------------------------------------------

TEST(TableRepair, HeaderValuesAreRebuiltFromTheEvidenceThatAgrees) {
    // One value is spoiled per case while the others stay right, so the true value can still be
    // worked out. The damage functions take only the layout because they touch nothing but the
    // data file.
    struct TCase {
        const char* Name;
        std::function<void(const TLayout&)> Damage;
        std::string Repaired;
    };
    // The field count is two bytes at 47 and is really 4. The field descriptions begin at 512, and
    // the length of the first one, Nombre, is at + 166 within it.
    const TCase cases[] = {
        {"field count set to 0", [](const TLayout& l) { WriteValueAt<uint16_t>(l.Data, 47, 0); },
         "Invalid field count in table header, error fixed"},
        {"field count set too high", [](const TLayout& l) { WriteValueAt<uint16_t>(l.Data, 47, 9); },
         "Invalid field count in table header, error fixed"},
        {"field size set to 65535", [](const TLayout& l) { WriteValueAt<uint16_t>(l.Data, 512 + 166, 65535); },
         "Invalid field length for field Nombre in table header (65535), error fixed"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TCardTable table;
        c.Damage(table.Layout);
        const TRunLog repaired = table.Run({});
        EXPECT_TRUE(repaired.Has(c.Repaired)) << repaired.All();
        table.Verify();
        EXPECT_TRUE(table.Sound);
        const auto records = table.Records();
        ASSERT_EQ(records.size(), static_cast<std::size_t>(RecordTotal - 3));
        // A header rebuilt with a wrong length or count would shift the field offsets, so names
        // and notes are compared for all remaining records, not just their number.
        for (const auto& [age, values] : records) {
            EXPECT_EQ(values.first, NameOf(age));
            EXPECT_EQ(values.second, Pattern(age));
        }
    }
}

TEST(TableRepair, HeaderWithNoAgreeingEvidenceIsRefusedAndLeftAsItWas) {
    TCardTable table;
    // A wrong field length alone is repaired, as the test above shows. Here the record size is
    // wrong too, by 16 bytes, so the two values that could have corrected each other now disagree
    // without either being right.
    WriteValueAt<uint16_t>(table.Layout.Data, 45, static_cast<uint16_t>(table.Layout.RecordSize + 16));  // RecordSize
    WriteValueAt<uint16_t>(table.Layout.Data, 512 + 166, 65535);                                        // Nombre's size
    // Taken after the damage, since the file has to stay exactly as the repair found it, wrong
    // values included.
    const std::vector<char> before = FileBytes(table.Layout.Data);
    TRunLog log;
    EXPECT_EQ(ErrorCodeOf([&] { log = table.Run({}); }), VDB_HEADERCORRUPT);
    EXPECT_EQ(FileBytes(table.Layout.Data), before) << "a refused repair writes nothing";
}

TEST(TableRepair, TrailingSlotLeftByAnInterruptedAppendOpensAndIsCounted) {
    // Built without deletions, so there are no free slots and the slot added below is number 151,
    // directly behind the last record.
    TCardTable table(false);
    // The slot an append wrote before its header: the last record again under a new identifier.
    std::vector<char> slot(static_cast<std::size_t>(table.Layout.RecordSize));
    {
        std::ifstream file(table.Layout.Data, std::ios::binary);
        file.seekg(table.Layout.Slot(RecordTotal));
        file.read(slot.data(), static_cast<std::streamsize>(slot.size()));
    }
    const int32_t id = RecordTotal + 1;
    // The identifier at + 5 and the number at + 1 both become 151. The copied values would repeat
    // those of record 150.
    std::memcpy(slot.data() + 5, &id, 4);
    std::memcpy(slot.data() + 1, &id, 4);
    const std::string name = NameOf(id);
    // The name has to change as well, because PorNombre is unique and a second Persona150 would be
    // deleted by the repair. Edad and the reference to the note remain those of record 150.
    std::memcpy(slot.data() + table.Layout.NameOffset + 1, name.c_str(), name.size() + 1);
    {
        auto cursor = table.Rig.Open("Fichas");
        // Computed last, when the name is in place, because a checksum taken before the edit would
        // not match the slot.
        const TDigest hash = cursor->ComputeRecordHash(reinterpret_cast<uint8_t*>(slot.data()));
        std::memcpy(slot.data() + 9, hash.data(), hash.size());
    }
    // The stream is a temporary, so the file is written and closed by the end of this statement.
    // The header is not touched and still counts 150 records.
    std::ofstream(table.Layout.Data, std::ios::binary | std::ios::app).write(slot.data(), static_cast<std::streamsize>(slot.size()));

    EXPECT_EQ(table.Records().size(), static_cast<std::size_t>(RecordTotal)) << "the table opens as its header says";
    const TRunLog verified = table.Verify();
    EXPECT_TRUE(verified.Has("Physical record count not correct")) << verified.All();
    table.Run({});
    table.Verify();
    EXPECT_TRUE(table.Sound);
    auto cursor = table.Rig.Open("Fichas");
    // The count is asked of the cursor and not of Records, because the added record still has age
    // 150 and a map keyed by age would merge it with the original.
    EXPECT_EQ(cursor->GetTableRecordCount(), RecordTotal + 1);
}

// --- Recovery and upgrade -------------------------------------------------------------------------------------

TEST(TableRepair, DeletedRecordsComeBackWithTheirBlobs) {
    TCardTable table;
    // Nothing was written since the deletions, so the slots and the freed blocks still hold their
    // old contents and the notes can be compared byte for byte.
    const TRunLog recovered = table.Run({.RecoverDeleted = true});
    EXPECT_TRUE(recovered.Has("Record count adjusted to reflect undeleted records")) << recovered.All();
    table.Verify();
    EXPECT_TRUE(table.Sound);
    const auto records = table.Records();
    ASSERT_EQ(records.size(), static_cast<std::size_t>(RecordTotal));
    for (int32_t age : Deleted) EXPECT_EQ(records.at(age).second, Pattern(age)) << age;
}

// Blocks of a deleted record that another BLOB took since cannot come back:
// the record does, without its BLOB, and the log says so.
TEST(TableRepair, DeletedRecordsWhoseBlocksWereTakenComeBackWithoutThem) {
    TCardTable table;
    {
        auto cursor = table.Rig.Open("Fichas", true);
        TRow row(*cursor);
        cursor->SetToBegin();
        ASSERT_EQ(cursor->GetNextRecord(row.Data()), 0);
        ASSERT_EQ(cursor->GetCurRecord(row.Data(), true), 0);
        // 15360 bytes need 32 blocks of 494. Note 1 has three already and must find 29 more, so it
        // uses up the ten free blocks that the deleted notes left and then extends the file.
        const std::vector<uint8_t> large(static_cast<std::size_t>(BlobBlock) * 30, 0x5A);
        cursor->OpenBlob(NoteNo, row.Data(), BlobWrite);
        cursor->WriteBlob(NoteNo, row.Data(), false, 0, static_cast<int32_t>(large.size()), large.data());
        cursor->ModifyRecord(row.Data());
        cursor->FreeBlob(NoteNo, row.Data());
    }
    const TRunLog recovered = table.Run({.RecoverDeleted = true});
    for (int32_t age : Deleted)
        EXPECT_TRUE(recovered.Has("Could not recover BLOB data for field Nota in physical record # " +
                                  std::to_string(age) + " (logical record ID of " + std::to_string(age) + ")"))
            << recovered.All();
    table.Verify();
    EXPECT_TRUE(table.Sound);
    const auto records = table.Records();
    ASSERT_EQ(records.size(), static_cast<std::size_t>(RecordTotal));
    for (int32_t age : Deleted) {
        // The values kept in the slot itself come back unharmed, while the note must be empty and
        // not show bytes of the large note that now fills its blocks.
        EXPECT_EQ(records.at(age).first, NameOf(age));
        EXPECT_TRUE(records.at(age).second.empty()) << age;
    }
    // Recovery must not take blocks away from the note that owns them now, nor disturb a neighbour
    // that was never involved.
    EXPECT_EQ(records.at(1).second.size(), static_cast<std::size_t>(BlobBlock) * 30);
    EXPECT_EQ(records.at(2).second, Pattern(2));
}

// The four bytes at + 10 of a block must normally agree with the record. They are overwritten in
// all three blocks of note 4, which verification reports, and upgrade mode has to accept the note
// as it is, with no byte lost.
TEST(TableRepair, UpgradeModeAdoptsTheRecordsRevisions) {
    TCardTable table;
    // Writing at + 10 leaves the link at + 4 alone, so the chain can be followed while it is being
    // changed.
    for (int32_t block = table.Layout.FirstBlock(4); block != 0; block = table.Layout.NextOf(block))
        WriteValueAt<int32_t>(table.Layout.Blob, TLayout::Block(block) + 10, 7777);
    const TRunLog verified = table.Verify();
    EXPECT_TRUE(verified.Has("Invalid BLOB offset in BLOB file for physical record # 4 (logical record ID of 4)"))
        << verified.All();
    table.Run({.UpgradeMode = true});
    table.Verify();
    EXPECT_TRUE(table.Sound);
    EXPECT_EQ(table.Records().at(4).second, Pattern(4));
}

TEST(TableRepair, RefusesAnOpenSharedOrReadOnlyCursor) {
    TCardTable table(false);
    // Exclusive is not set here, and that alone is reason to refuse, even for a run that only
    // verifies.
    TDataCursor shared(*table.Rig.Directory);
    shared.SetTableName("Fichas");
    EXPECT_EQ(ErrorCodeOf([&] { shared.RepairTable({.VerifyOnly = true}); }), VDB_NEEDEXCLACCESS);
    TDataCursor open(*table.Rig.Directory);
    open.SetTableName("Fichas");
    open.Exclusive = true;
    open.OpenCursor();
    EXPECT_EQ(ErrorCodeOf([&] { open.RepairTable({.VerifyOnly = true}); }), VDB_TABLEOPEN);
    // The same cursor serves for the next case. Once it is closed, only the read-only setting
    // stands in the way of a repair, and a verification, which writes nothing, is allowed.
    open.CloseCursor(false);
    open.ReadOnly = true;
    EXPECT_EQ(ErrorCodeOf([&] { open.RepairTable({}); }), VDB_OSEACCES);
    EXPECT_TRUE(open.RepairTable({.VerifyOnly = true}));
}

// --- A writer killed at random points -------------------------------------------------------------------------

#if defined(__SANITIZE_ADDRESS__)
constexpr int32_t KillRounds = 60;
#else
// With 80 appends allowed per round this makes 16000 records at most, or 4800 in a build with
// AddressSanitizer.
constexpr int32_t KillRounds = 200;
#endif
// Appends enough that the writer still appends in the last round.
constexpr int32_t CrashRecordTotal = 80 * KillRounds;

// Lengths run from 50 to 949 bytes, so a note takes one or two blocks; number 1 gives 87 bytes.
// The contents follow from the number alone, so the parent can work out what the child wrote
// without being sent it.
std::vector<uint8_t> CrashNote(int32_t number) {
    std::vector<uint8_t> bytes(static_cast<std::size_t>(50 + (number * 37) % 900));
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(number + i * 13);
    return bytes;
}

// The child: appends numbered records with notes, and changes the age of
// older ones between appends, telling the parent each number whose append
// returned. It runs until it is killed.
[[noreturn]] void Writer(const std::string& path, int fd, int32_t start, uint32_t seed) {
    try {
        // The child builds an engine and session of its own from the path and uses nothing that
        // the parent had open before the fork.
        auto engine = testing::TableEngine();
        TDataSession& session = testing::QuickSession(*engine);
        TDataDirectory* directory = session.OpenDataDirectory("", path);
        TDataCursor cursor(*directory);
        cursor.SetTableName("Fichas");
        cursor.OpenCursor();
        const char ready = 'r';
        // Sent once the table is open. The parent waits for this byte, so a kill always falls on a
        // working writer and never on its start. All exits use _exit, which keeps the child from
        // running the parent's exit handlers.
        if (::write(fd, &ready, 1) != 1) ::_exit(3);
        std::mt19937 random(seed);
        // There is no way out of this loop but the kill or an error. Past CrashRecordTotal it
        // stops appending and goes on changing records.
        for (int32_t number = start;; ++number) {
            if (number <= CrashRecordTotal) {
                TRow row(cursor);
                row.Text("Nombre", NameOf(number)).Int("Edad", number);
                const std::vector<uint8_t> note = CrashNote(number);
                cursor.OpenBlob(NoteNo, row.Data(), BlobWrite);
                cursor.WriteBlob(NoteNo, row.Data(), false, 0, static_cast<int32_t>(note.size()), note.data());
                cursor.AppendRecord(row.Data());
                cursor.FreeBlob(NoteNo, row.Data());
                // Sent only after AppendRecord has returned, so a number the parent receives
                // stands for an append that must survive. A kill between the two leaves a record
                // nobody reported, which the parent allows for. Four bytes go through a pipe in
                // one piece, so no partial number can arrive.
                if (::write(fd, &number, sizeof number) != sizeof number) ::_exit(3);
            }
            TRow row(cursor);
            cursor.SetToBegin();
            // Picks one of the first 50 records, which are old ones after the early rounds. The
            // record is read once with false and again with true, and it is changed only if both
            // reads succeed.
            cursor.MoveBy(static_cast<int32_t>(random() % 50));
            if (cursor.GetCurRecord(row.Data(), false) == 0 && cursor.GetCurRecord(row.Data(), true) == 0) {
                // Only Cuenta changes, so the age and the note that ReadBack compares stay as they
                // were appended.
                row.Int("Cuenta", static_cast<int32_t>(random() % 1000000));
                cursor.ModifyRecord(row.Data());
            }
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "writer: %s\n", error.what());
        ::_exit(2);
    }
}

// Walks the table: the records present, and the note of each record in
// `notes` whose append returned, against what was written.
void ReadBack(TDataCursor& cursor, const std::set<int32_t>& returned, const std::set<int32_t>& notes,
              std::set<int32_t>& present) {
    // Collects the ages first and checks notes second, so a record that was never reported still
    // appears in present but its note is not judged. A failed comparison ends this function early,
    // leaving present incomplete.
    TRow row(cursor);
    cursor.SetToBegin();
    while (cursor.GetNextRecord(row.Data()) == 0) {
        const int32_t age = row.GetInt("Edad");
        present.insert(age);
        if (returned.count(age) == 0 || notes.count(age) == 0) continue;
        const int32_t size = cursor.OpenBlob(NoteNo, row.Data(), BlobRead);
        std::vector<uint8_t> note(static_cast<std::size_t>(size));
        int32_t read = 0;
        if (size > 0) cursor.ReadBlob(NoteNo, row.Data(), false, 0, size, note.data(), read);
        cursor.FreeBlob(NoteNo, row.Data());
        ASSERT_EQ(note, CrashNote(age)) << "the note of record " << age;
    }
}

TEST(TableRepair, WriterKilledAtRandomPointsLosesNoReturnedAppendAndLeavesNothingToRepair) {
    TRecordRig rig;
    TTableDefinition definition = Cards();
    definition.Fields.push_back(Field(5, "Cuenta", TYPE_INTEGER));
    rig.Create("Fichas", definition);
    // A fixed seed repeats the same waits and pauses in every run. Where exactly the kill lands
    // still depends on the speed of the machine.
    std::mt19937 random(20261214);
    std::set<int32_t> returned;
    int32_t next = 1;
    for (int32_t round = 0; round < KillRounds; ++round) {
        SCOPED_TRACE(round);
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(fds[0]);
            // Never returns, so the child cannot fall through into the parent's part of the loop.
            // It starts at the first number not known to be used, and the round gives it a
            // different seed each time.
            Writer(rig.Dir.Path, fds[1], next, static_cast<uint32_t>(round));
        }
        ::close(fds[1]);
        // The parent has closed its writing end by now. With no other writer left, a read returns
        // 0 as soon as the child is dead, which this check and the loop that empties the pipe both
        // depend on.
        char ready = 0;
        ASSERT_EQ(::read(fds[0], &ready, 1), 1) << "the writer could not open the table";
        int32_t number = 0;
        std::set<int32_t> fresh;  // the appends of this round: their notes are read back
        // The kill lands after a random number of appends (however fast the
        // build runs), then somewhere inside the next operation.
        for (auto wait = random() % 25; wait > 0 && next <= CrashRecordTotal; --wait) {
            // Blocks until the next append is reported. The loop also ends once all numbers are
            // used up, because the writer then sends nothing more and this read would wait for
            // ever.
            ASSERT_EQ(::read(fds[0], &number, sizeof number), static_cast<ssize_t>(sizeof number));
            returned.insert(number);
            fresh.insert(number);
            next = std::max(next, number + 1);
        }
        ::usleep(static_cast<useconds_t>(random() % 2000));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        // Exit codes 2 and 3 are the writer's own failures. Without this check, a writer that
        // stopped early would pass for one that was killed.
        ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped by itself: " << WEXITSTATUS(status);
        // Reads what was reported between the last wait and the kill. Those appends had returned
        // too, so they must be found in the table like the others. The child is dead at this
        // point, so the loop ends at the end of the pipe.
        while (::read(fds[0], &number, sizeof number) == sizeof number) {
            returned.insert(number);
            fresh.insert(number);
            next = std::max(next, number + 1);
        }
        ::close(fds[0]);

        // A kill between the pages of one flush, or between them and the
        // data header, leaves what the next opening puts back as it was
        // before that flush: the table opens and verifies as sound without
        // a repair.
        EXPECT_EQ(ErrorCodeOf([&] { auto opened = rig.Open("Fichas"); }), 0u);
        {
            // Verifies only, so nothing is put right that the ordinary opening above did not put
            // right already.
            TDataCursor cursor(*rig.Directory);
            cursor.SetTableName("Fichas");
            cursor.Exclusive = true;
            std::string log;
            cursor.SetLogHandler(&log, [](void* context, const std::string& text) {
                *static_cast<std::string*>(context) += "  " + text + "\n";
            });
            ASSERT_TRUE(cursor.RepairTable({.VerifyOnly = true})) << "the kill left a table to repair:\n" << log;
        }
        ExpectFilesSound(rig.File("Fichas.dat"), rig.File("Fichas.idx"), rig.File("Fichas.blb"));
        auto cursor = rig.Open("Fichas");
        // Each round reads the notes it added; after the last, all of them.
        std::set<int32_t> present;
        ReadBack(*cursor, returned, fresh, present);
        // Covers the appends of all rounds so far, since a later kill must not cost a record that
        // an earlier round had shown to be there.
        for (int32_t age : returned) ASSERT_EQ(present.count(age), 1u) << "record " << age << " is gone";
        // An append cut short may have left its record: the writer goes on after it.
        if (!present.empty()) next = std::max(next, *present.rbegin() + 1);
    }
    std::set<int32_t> present;
    // Passing returned for both sets has the note of every reported append compared, including
    // those of early rounds, whose neighbours have been changed many times since.
    ReadBack(*rig.Open("Fichas"), returned, returned, present);
    // Guards against a run that passes because hardly anything was written. The waits average
    // about 12 appends a round, so even 60 rounds should give more than twice this number.
    EXPECT_GT(returned.size(), 300u) << "the writer hardly ran";
}

}  // namespace
}  // namespace vesora
