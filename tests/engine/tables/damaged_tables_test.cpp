// Damaged tables: each case makes the smallest damage that shows one way a
// table can give wrong data, then checks the three promises the engine keeps
// about damage. Before repair a reader gets the records as they were or an
// error, never a blank, torn or foreign record. Verification reports the
// damage without writing. Repair either refuses and leaves the files byte
// for byte as they were, or leaves a table that verifies as sound, whose
// intact records equal the originals, whose count is the number of records
// it holds, and which takes new records. Whenever verification says sound,
// a second reading of the files (table_file_reader.h) finds them sound too.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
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

// The field numbers follow the order of the definitions in Cards, counting from 1, so one constant
// serves the cursor calls and the raw offsets alike: FieldAt(AgeNo) is 512 + 768 * 1 = 1280.
// Moving a field in Cards means changing these too.
constexpr int32_t NameNo = 1;
constexpr int32_t AgeNo = 2;
constexpr int32_t NoteNo = 3;
constexpr int32_t PhotoNo = 4;
// The cases derive their record counts from this: 40 records less the three deleted ones leave 37,
// so Total - 4 is one below the true count and Total - 2 one above it.
constexpr int32_t Total = 40;
constexpr int32_t BlobBlock = 128;
// Cases must not aim at these ages, since their slots are free. A fourth entry would make the
// record count cases, which assume three, write other counts than their names say.
const std::set<int32_t> Deleted = {6, 16, 26};
// With up to 300 appends the ages run from 400 to 699, clear of 1 to 40, of the 100 used for a
// refused append and of 101 to 103 used after repair. An overlap would break the unique name
// index.
constexpr int32_t FirstAgeBefore = 400;  // the records appended into a damaged table
constexpr const char* TableName = "Fichas";

// The zero padding gives every age up to 999 a name of ten characters, so name order is age order,
// and cases can count on where a character lies: in "Persona005" the digit 5 is at offset 9.
std::string NameOf(int32_t age) {
    char text[24];
    std::snprintf(text, sizeof text, "Persona%03d", age);
    return text;
}

// Notes of one to six blocks; every third record has no photo.
std::vector<uint8_t> NoteOf(int32_t age) {
    // Lengths run from 60 to 659 bytes. Age 31 gives 3007 % 600 = 7, so 67 bytes, the one-block
    // value of a case below; age 10 gives 370, so 430 bytes, which spans several blocks and has a
    // next block to damage.
    std::vector<uint8_t> bytes(static_cast<std::size_t>(60 + (age * 97) % 600));
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>('a' + (age + i) % 26);
    return bytes;
}

// The bytes depend on both the age and the position, so a block taken from another record, or one
// out of its place, shows up in the comparison. Age 1 gets 211 bytes, age 40 gets 640, and ages
// divisible by 3 get an empty value.
std::vector<uint8_t> PhotoOf(int32_t age) {
    if (age % 3 == 0) return {};
    std::vector<uint8_t> bytes(static_cast<std::size_t>(200 + age * 11));
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>(age * 7 + i * 13);
    return bytes;
}

// Nombre (unique index, text index), Edad (index), Nota (memo), Foto (graphic), Codigo (auto-increment).
TTableDefinition Cards() {
    TTableDefinition definition;
    definition.Fields = {Field(NameNo, "Nombre", TYPE_STRING, 20), Field(AgeNo, "Edad", TYPE_INTEGER),
                         Field(NoteNo, "Nota", TYPE_BLOB, 0, SUBTYPE_MEMO),
                         Field(PhotoNo, "Foto", TYPE_BLOB, 0, SUBTYPE_GRAPHIC),
                         Field(5, "Codigo", TYPE_INTEGER, 0, SUBTYPE_AUTOINC)};
    definition.Indexes[1] = IndexDef("PorNombre", {NameNo}, true);
    definition.Indexes[2] = IndexDef("PorEdad", {AgeNo});
    definition.SecondaryIndexCount = 2;
    // The text index takes the same field as PorNombre, so each record's name also yields an entry
    // there, which SoilTextIndexWord relies on.
    definition.Indexes[TextIndex].FieldNumbers[0] = NameNo;
    definition.BlobBlockSize = BlobBlock;
    // Small pages let a few hundred appended keys overflow them, which the cases with 300 appends
    // need to make the engine ask for new index pages.
    definition.IndexPageSize = 1024;
    return definition;
}

// --- Raw file access --------------------------------------------------------------------------------------

std::vector<uint8_t> FileBytes(const std::string& path) {
    return testing::ReadBytes(path);
}

// --- The table --------------------------------------------------------------------------------------------

struct TCard {
    std::string Name;
    std::vector<uint8_t> Note, Photo;
    // The defaulted comparison takes the name and both BLOBs byte for byte. The age is not part of
    // it, because the maps that hold cards are keyed by age.
    bool operator==(const TCard&) const = default;
};

// An empty value gives size 0 and skips the read, so a record without a photo compares equal to
// the empty vector PhotoOf returns. If the read throws, the error goes on to the caller, which is
// how a walk over damaged blocks ends.
std::vector<uint8_t> ReadBlobOf(TDataCursor& cursor, int32_t field, TRow& row) {
    const int32_t size = cursor.OpenBlob(field, row.Data(), BlobRead);
    std::vector<uint8_t> bytes(static_cast<std::size_t>(size));
    int32_t read = 0;
    if (size > 0) cursor.ReadBlob(field, row.Data(), false, 0, size, bytes.data(), read);
    cursor.FreeBlob(field, row.Data());
    return bytes;
}

// The BLOB stays open in the row on return, because the record that refers to it is not written
// yet. The caller appends the record first and frees the BLOBs after that, as Append does.
void PutBlob(TDataCursor& cursor, int32_t field, TRow& row, const std::vector<uint8_t>& bytes) {
    cursor.OpenBlob(field, row.Data(), BlobWrite);
    cursor.WriteBlob(field, row.Data(), false, 0, static_cast<int32_t>(bytes.size()), bytes.data());
}

class TDamagedTable {
public:
    // Builds the sound table each case starts from. The cursor is local, so it is gone before a
    // case edits the files by raw offsets; the sizes and offsets it reports are kept for those
    // edits.
    TDamagedTable() {
        Rig.Create(TableName, Cards());
        auto cursor = Rig.Open(TableName);
        for (int32_t age = 1; age <= Total; ++age)
            Append(*cursor, age);
        // The deletions wait until the last append is done, so no append meets a free slot and age
        // n stays in slot n. They also leave free slots and free BLOB blocks behind, so the table
        // is not a purely dense one.
        for (int32_t age : Deleted)
            Delete(*cursor, age);
        // Read while the table is still sound. Later code must use these copies and not ask a
        // cursor again, since some cases damage the very header and descriptors such an answer
        // would come from.
        RecordSize = cursor->GetRecordSize();
        FieldCount = cursor->GetFieldCount();
        NameOffset = cursor->GetFieldDesc(NameNo).Offset;
        NoteOffset = cursor->GetFieldDesc(NoteNo).Offset;
    }

    // Codigo is left unset, being an auto-increment field, and is not compared anywhere. The BLOBs
    // are written before the record, so a refused append has already gone through the BLOB calls;
    // that is why CheckCase compares the BLOB file as well.
    static void Append(TDataCursor& cursor, int32_t age) {
        TRow row(cursor);
        row.Text("Nombre", NameOf(age)).Int("Edad", age);
        PutBlob(cursor, NoteNo, row, NoteOf(age));
        PutBlob(cursor, PhotoNo, row, PhotoOf(age));
        cursor.AppendRecord(row.Data());
        cursor.FreeAllBlobs(true, true);
    }

    // Finds the record by scanning in the cursor's current order, and returns at once after
    // deleting because the scan position is no longer that record. An age that is not there fails
    // the test instead of passing unnoticed.
    static void Delete(TDataCursor& cursor, int32_t age) {
        TRow row(cursor);
        cursor.SetToBegin();
        while (cursor.GetNextRecord(row.Data()) == 0) {
            if (row.GetInt("Edad") != age) continue;
            cursor.DeleteRecord(row.Data());
            return;
        }
        FAIL() << "no record of age " << age;
    }

    std::string Data() const { return Rig.File("Fichas.dat"); }
    std::string Index() const { return Rig.File("Fichas.idx"); }
    std::string Blob() const { return Rig.File("Fichas.blb"); }
    // Slots count from 1 and follow a 512-byte header and one 768-byte descriptor per field. With
    // five fields slot 1 starts at 512 + 3840 = 4352 and slot 12 lies 11 record sizes further on.
    // The cast comes before the product so that it is done in 64 bits.
    int64_t SlotAt(int32_t n) const {
        return 512 + 768 * FieldCount + static_cast<int64_t>(n - 1) * RecordSize;
    }
    // Blocks count from 1 after a 512-byte header, so block 3 starts at 512 + 2 * 128 = 768. Block
    // 0 has no place in the file and stands for the end of a chain.
    static int64_t BlockAt(int32_t b) { return 512 + static_cast<int64_t>(b - 1) * BlobBlock; }
    int64_t FieldAt(int32_t position) const { return 512 + 768 * static_cast<int64_t>(position - 1); }
    // The number of a note's first block follows the field's null byte, hence the 1. This reads
    // the file as it is now, so a case must take the number before it damages the record or the
    // chain.
    int32_t FirstBlockOf(int32_t slot) const { return ReadInt32At(Data(), SlotAt(slot) + NoteOffset + 1); }
    int32_t NextBlockOf(int32_t block) const { return ReadInt32At(Blob(), BlockAt(block) + 4); }

    // Slots hold records in age order (the deleted ages' slots are free).
    static int32_t SlotOf(int32_t age) { return age; }

    // The 37 records every check compares with, computed from the ages alone and never read back
    // from the table, so damage cannot leak into the expectation.
    static std::map<int32_t, TCard> Originals() {
        std::map<int32_t, TCard> cards;
        for (int32_t age = 1; age <= Total; ++age)
            if (Deleted.count(age) == 0) cards[age] = {NameOf(age), NoteOf(age), PhotoOf(age)};
        return cards;
    }

    // Every record a shared cursor walks in the index's order, by age (a
    // record met twice is kept once); the count the cursor reports beside.
    struct TWalk {
        // Ages and Cards differ in size exactly when some age was met more than once, which is how
        // the callers detect a record an index leads to twice.
        std::map<int32_t, TCard> Cards;
        std::vector<int32_t> Ages;  // in the order met
        int32_t Count = 0;
    };
    // An engine error anywhere on the way, from opening to the last BLOB, leaves this method as an
    // exception. A returned walk therefore means that the reader reached the end without being
    // told of damage.
    TWalk Walk(int32_t index) {
        auto cursor = Rig.Open(TableName);
        cursor->SetIndexNumber(index);
        TWalk walk;
        TRow row(*cursor);
        cursor->SetToBegin();
        while (cursor->GetNextRecord(row.Data()) == 0) {
            const int32_t age = row.GetInt("Edad");
            walk.Ages.push_back(age);
            walk.Cards[age] = {row.GetText("Nombre"), ReadBlobOf(*cursor, NoteNo, row),
                               ReadBlobOf(*cursor, PhotoNo, row)};
        }
        walk.Count = cursor->GetTableRecordCount();
        return walk;
    }

    // Serves both verification and repair, the options deciding which. The cursor is exclusive and
    // no other may be open on the table, so callers close theirs in an inner block first.
    bool Run(TRepairOptions options, std::vector<std::string>* lines = nullptr) {
        TDataCursor cursor(*Rig.Directory);
        cursor.SetTableName(TableName);
        cursor.Exclusive = true;
        // The handler captures nothing and gets the vector through its context pointer. That
        // pointer is null when the caller wants no lines, so it is tested before use.
        cursor.SetLogHandler(lines, [](void* context, const std::string& text) {
            if (context != nullptr) static_cast<std::vector<std::string>*>(context)->push_back(text);
        });
        return cursor.RepairTable(options);
    }

    TRecordRig Rig;
    int32_t RecordSize = 0;
    int32_t FieldCount = 0;
    int32_t NameOffset = 0;
    int32_t NoteOffset = 0;
};

// A verification run; when it says sound, the second reading must find the files sound too.
bool Verified(TDamagedTable& table, std::vector<std::string>& lines) {
    // The second reading runs only on a sound verdict and adds test failures of its own. The
    // return value is still the engine's verdict, so a caller sees true even when the two readings
    // disagree.
    const bool sound = table.Run({.VerifyOnly = true}, &lines);
    if (sound) {
        const auto damage = testing::TTableFileReader(table.Data(), table.Index(), table.Blob()).Damage();
        for (const std::string& found : damage) ADD_FAILURE() << "verification said sound, the files show: " << found;
    }
    return sound;
}

std::string Joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines)
        text += "  " + line + "\n";
    return text;
}

// --- The cases ---------------------------------------------------------------------------------------------

enum class TOutcome { Repaired, Refused };

// The cases fill this by position, so a new field belongs at the end; one put in the middle would
// shift the values after it. In a case ending "{}, false, false, 300" the last number is
// WritesBefore.
struct TDamageCase {
    const char* Name;
    std::function<void(TDamagedTable&)> Damage;
    TOutcome Outcome = TOutcome::Repaired;
    std::set<int32_t> Touched = {};  // ages whose record the damage itself hit
    bool AllTouched = false;         // the damage took every record
    bool WritesRefused = false;      // until repair, no append reaches the files
    int32_t WritesBefore = 0;        // appends before repair go in whole and spoil nothing
    bool ReadsRefused = false;       // until repair, a cursor that opens the table gets an error
    TErrorCode OpenError = 0;        // that error, where the engine names one
};

// Reads the record of that age into row; its slot.
int32_t ReadRecordOf(TDataCursor& cursor, TRow& row, int32_t age) {
    // The age must be present, as 1 and 12 are here. With an unknown age the loop runs to the end
    // and the slot returned is not that of a matching record.
    cursor.SetToBegin();
    while (cursor.GetNextRecord(row.Data()) == 0)
        if (row.GetInt("Edad") == age) break;
    return cursor.GetPhysicalRecNo();
}

// The primary index entry of a record names another slot instead.
void PointIndexEntryAt(TDamagedTable& t, int32_t age, int32_t slot) {
    // Goes through the engine's own key calls, so the pages and their counts stay well formed and
    // only the link is wrong. The same key is removed with its true slot and put back with the
    // other one.
    auto cursor = t.Rig.Open(TableName, true);
    TRow row(*cursor);
    const int32_t own = ReadRecordOf(*cursor, row, age);
    cursor->SetActiveIndex(PrimaryIndex);
    std::array<uint8_t, MaxKeySize> key{};
    cursor->BuildKey(row.Data(), key.data());
    cursor->DeleteKey(key.data(), own);
    cursor->InsertKey(key.data(), slot);
    // Forced out here so that the change is in the index file before the readers and the byte
    // snapshots of CheckCase look at it.
    cursor->FlushBuffers({.Force = true, .IndexesChanged = true});
}

// The text index entry of a record's name with a byte after its word's
// terminating zero: it compares as the true entry does.
void SoilTextIndexWord(TDamagedTable& t, int32_t age) {
    auto cursor = t.Rig.Open(TableName, true);
    TRow row(*cursor);
    const int32_t slot = ReadRecordOf(*cursor, row, age);
    cursor->SetActiveIndex(TextIndex);
    std::array<uint8_t, MaxKeySize> key{};
    // The entry is built from the record's own name and RecordID so that it equals the one in the
    // index; DeleteKey would report an error for a key that is not there.
    cursor->BuildWordKey(NameNo, NameOf(age), TDataCursor::GetRecordID(row.Data()), key.data());
    cursor->DeleteKey(key.data(), slot);
    // The word starts at byte 3 of the key. For "Persona012" its ten characters fill bytes 3 to
    // 12, the terminating zero is byte 13, and the stray byte lands at 14.
    key[3 + NameOf(age).size() + 1] = 'X';
    cursor->InsertKey(key.data(), slot);
    cursor->FlushBuffers({.Force = true, .IndexesChanged = true});
}

// Where a field's descriptor and an index's definition lie in their files.
constexpr int64_t IndexDefAt(int32_t n) { return 512 + 768 * static_cast<int64_t>(n); }
// PorEdad has one key field, so in its definition this byte is in use and the one after it is not;
// two cases below set one each.
constexpr int64_t FieldDescendingAt = 131;  // in an index definition, one byte a key place
constexpr int64_t CompressionAt = 479;      // in a field descriptor
// Both are arrays of 4-byte page numbers in the index file's header, indexed by index number. The
// root of index 2 is at 34 + 4 * 2 = 42, and the first array has room for 32 entries before the
// second begins at 162.
constexpr int64_t RootPagesAt = 34, DataRootPagesAt = 162;

// Counted from the length of the file and not from its header, so it also holds when NextRecord is
// wrong. Free slots count too: the table as built gives 40, and the cases then name slots 41 and
// 90.
int32_t SlotCount(const TDamagedTable& t) {
    return static_cast<int32_t>((std::filesystem::file_size(t.Data()) - 512 - 768 * t.FieldCount) /
                                t.RecordSize);
}

// Built once on first use, and the test parameters are positions in it. Each entry needs a name
// that stays distinct when its punctuation is turned into underscores, since the test names are
// made from it.
const std::vector<TDamageCase>& Cases() {
    static const std::vector<TDamageCase> cases = {
        {"primary index entry naming the slot after the last",
         [](TDamagedTable& t) { PointIndexEntryAt(t, 12, SlotCount(t) + 1); }, TOutcome::Repaired},
        {"primary index entry naming a slot far past the file",
         [](TDamagedTable& t) { PointIndexEntryAt(t, 12, SlotCount(t) + 50); }, TOutcome::Repaired},
        {"header NextRecord below the slots the file holds",
         [](TDamagedTable& t) { WriteValueAt<int32_t>(t.Data(), 29, 10); }},
        {"header NextRecord past the end of the file",
         [](TDamagedTable& t) { WriteValueAt<int32_t>(t.Data(), 29, SlotCount(t) + 6); }},
        {"header NextRecord of 2147483647", [](TDamagedTable& t) { WriteValueAt<int32_t>(t.Data(), 29, 2147483647); }},
        {"a flipped byte gives one record another's unique name",
         // "Persona005" becomes "Persona007": the damaged record, not the sound one, goes.
         [](TDamagedTable& t) { WriteValueAt<uint8_t>(t.Data(), t.SlotAt(5) + t.NameOffset + 1 + 9, '7'); },
         TOutcome::Repaired,
         {5}},
        {"record size below the fields' layout",
         [](TDamagedTable& t) { WriteValueAt<uint16_t>(t.Data(), 45, static_cast<uint16_t>(t.RecordSize - 8)); }},
        {"BLOB field count of 0", [](TDamagedTable& t) { WriteValueAt<uint16_t>(t.Data(), 49, 0); }},
        {"BLOB field count of 1", [](TDamagedTable& t) { WriteValueAt<uint16_t>(t.Data(), 49, 1); }},
        {"BLOB block size twice the BLOB file's",
         [](TDamagedTable& t) { WriteValueAt<int32_t>(t.Data(), 51, BlobBlock * 2); }},
        {"BLOB block size half the BLOB file's",
         [](TDamagedTable& t) { WriteValueAt<int32_t>(t.Data(), 51, BlobBlock / 2); }},
        {"data file cut to its header",
         [](TDamagedTable& t) {
             // Cutting right after the descriptors leaves no slot at all, while the header, the
             // indexes and the BLOB file still speak of records. Nothing can be expected back,
             // hence AllTouched.
             std::filesystem::resize_file(t.Data(), 512 + 768 * static_cast<uintmax_t>(t.FieldCount));
         },
         TOutcome::Repaired,
         {},
         true},
        {"empty primary index with live records",
         [](TDamagedTable& t) { WriteValueAt<int32_t>(t.Index(), 34, 0); }, TOutcome::Repaired, {}, false, true, 0,
         true},
        {"empty secondary index with live records",
         [](TDamagedTable& t) { WriteValueAt<int32_t>(t.Index(), 34 + 4 * 2, 0); }, TOutcome::Repaired, {}, false, true,
         0, true},
        {"record count one below", [](TDamagedTable& t) { WriteValueAt<int32_t>(t.Data(), 41, Total - 4); },
         TOutcome::Repaired, {}, false, false, 0, true},
        {"record count one above", [](TDamagedTable& t) { WriteValueAt<int32_t>(t.Data(), 41, Total - 2); },
         TOutcome::Repaired, {}, false, false, 0, true},
        {"record count of 2147483647", [](TDamagedTable& t) { WriteValueAt<int32_t>(t.Data(), 41, 2147483647); },
         TOutcome::Repaired, {}, false, false, 0, true},
        // A mark of a write under way that the table's undo file does not
        // hold: nothing is put back, the damage is judged as without it.
        {"record count one above, marked as a write cut in a flush the undo file does not hold",
         [](TDamagedTable& t) {
             // The count becomes 38 where 37 records live, as in the plain case above, so reads
             // must be refused here too. The mark written next must not change that outcome.
             WriteValueAt<int32_t>(t.Data(), 41, Total - 2);
             WriteValueAt<uint8_t>(t.Data(), 198, 1);
             WriteValueAt<uint64_t>(t.Data(), 199, 0x5EC0DE);
         },
         TOutcome::Repaired, {}, false, false, 0, true},
        {"free BLOB block chain heading into a live value",
         [](TDamagedTable& t) { WriteValueAt<int32_t>(t.Blob(), 25, t.NextBlockOf(t.FirstBlockOf(10))); }, TOutcome::Repaired, {},
         false, false, 1},
        {"free BLOB block chain heading at a live value's first block",
         [](TDamagedTable& t) { WriteValueAt<int32_t>(t.Blob(), 25, t.FirstBlockOf(11)); }, TOutcome::Repaired, {}, false, false,
         1},
        {"free BLOB block chain heading at a one-block value",
         [](TDamagedTable& t) { WriteValueAt<int32_t>(t.Blob(), 25, t.FirstBlockOf(31)); }, TOutcome::Repaired, {}, false, false,
         1},
        {"BLOB NextBlock below the file's end, no free block left",
         // The next new block would be the first of record 38's note.
         [](TDamagedTable& t) {
             // The free chain is emptied first, because the deleted records left blocks in it and
             // an append could use those without ever coming to the lowered NextBlock.
             WriteValueAt<int32_t>(t.Blob(), 25, 0);
             WriteValueAt<int32_t>(t.Blob(), 29, t.FirstBlockOf(38));
         },
         TOutcome::Repaired, {}, false, true},
        {"a stray size in a later BLOB block",
         [](TDamagedTable& t) {
             // Record 10's note has 430 bytes, more than three blocks of 128 can hold, so its
             // second block is not its last. The size is written 14 bytes into that block.
             WriteValueAt<int32_t>(t.Blob(), TDamagedTable::BlockAt(t.NextBlockOf(t.FirstBlockOf(10))) + 14, 77);
         }},
        {"a wrong prior link in a BLOB block",
         [](TDamagedTable& t) {
             // A block begins with its prior link, and the next link NextBlockOf reads comes 4
             // bytes later. Following the chain forward still works, so only a check of the
             // backward link can notice this.
             WriteValueAt<int32_t>(t.Blob(), TDamagedTable::BlockAt(t.NextBlockOf(t.FirstBlockOf(10))), 3);
         }},
        {"a flipped byte in a record's text, its checksum left as it was",
         [](TDamagedTable& t) { WriteValueAt<uint8_t>(t.Data(), t.SlotAt(12) + t.NameOffset + 1 + 3, 'X'); },
         TOutcome::Repaired, {12}},
        {"a record's fixed fields of another version beside its checksum",
         // As a torn write leaves it: the age and name of record 14 in record 13's slot.
         [](TDamagedTable& t) {
             // Copies from the name up to the note, which takes the name and the age together.
             // Slot 13 keeps the rest of its bytes, so it now claims the age and the unique name
             // of record 14 over the BLOBs of record 13.
             const std::vector<uint8_t> bytes = testing::ReadBytes(t.Data());
             const int64_t from = t.SlotAt(14) + t.NameOffset, to = t.SlotAt(13) + t.NameOffset;
             WriteBytesAt(t.Data(), to, bytes.data() + from, static_cast<std::size_t>(t.NoteOffset - t.NameOffset));
         },
         TOutcome::Repaired, {13}},
        {"reserved bytes set in an index definition",
         [](TDamagedTable& t) { WriteValueAt<uint8_t>(t.Index(), 512 + 768 * 1 + 600, 7); }},
        {"index file one byte longer than its pages",
         [](TDamagedTable& t) {
             // The length is then no longer a whole number of 1024-byte pages, though every page
             // is intact.
             std::filesystem::resize_file(t.Index(), std::filesystem::file_size(t.Index()) + 1);
         }},
        {"index NextPage below the pages the file holds",
         [](TDamagedTable& t) { WriteValueAt<int32_t>(t.Index(), 29, ReadInt32At(t.Index(), 29) - 1); }},
        {"free index page chain heading at the primary index's root",
         [](TDamagedTable& t) { WriteValueAt<int32_t>(t.Index(), 25, ReadInt32At(t.Index(), 34)); }, TOutcome::Repaired,
         {}, false, false, 300},
        {"free index page chain heading at the text index's parameters",
         [](TDamagedTable& t) { WriteValueAt<int32_t>(t.Index(), 25, ReadInt32At(t.Index(), 162 + 4 * TextIndex)); },
         TOutcome::Repaired, {}, false, false, 300},
        {"zero-filled slot past the last record",
         [](TDamagedTable& t) {
             // The file system fills the added bytes with zeros, so the file ends in one whole
             // slot that no append wrote.
             std::filesystem::resize_file(t.Data(), std::filesystem::file_size(t.Data()) + t.RecordSize);
         }},
        {"a string field of size 0",
         // Edad (integer) read as a string of no length: no sound layout follows from it.
         [](TDamagedTable& t) { WriteValueAt<uint8_t>(t.Data(), t.FieldAt(AgeNo) + 164, TYPE_STRING); },
         TOutcome::Refused},
        {"a field name length of 200",
         [](TDamagedTable& t) { WriteValueAt<uint8_t>(t.Data(), t.FieldAt(AgeNo) + 2, 200); }, TOutcome::Refused},
        // Bytes no comparison reads, that the second reading sees.
        {"a byte after a text index word's end", [](TDamagedTable& t) { SoilTextIndexWord(t, 12); }},
        {"a byte after the first text index word's end", [](TDamagedTable& t) { SoilTextIndexWord(t, 1); }},
        {"a descending flag of 2 for a key field",
         [](TDamagedTable& t) { WriteValueAt<uint8_t>(t.Index(), IndexDefAt(2) + FieldDescendingAt, 2); }},
        {"a descending flag for a key place no field takes",
         [](TDamagedTable& t) { WriteValueAt<uint8_t>(t.Index(), IndexDefAt(2) + FieldDescendingAt + 1, 1); }},
        {"a unique flag of 2",
         [](TDamagedTable& t) { WriteValueAt<uint8_t>(t.Index(), IndexDefAt(1) + 128, 2); }},
        {"an unused index slot heading a data page chain at the primary root",
         [](TDamagedTable& t) {
             // Index 5 does not exist, so its entry at 162 + 20 = 182 should be empty. Now a page
             // of the primary index's tree is claimed a second time.
             WriteValueAt<int32_t>(t.Index(), DataRootPagesAt + 4 * 5, ReadInt32At(t.Index(), RootPagesAt));
         }},
        {"an unused index slot heading a data page chain at the text parameters",
         [](TDamagedTable& t) {
             WriteValueAt<int32_t>(t.Index(), DataRootPagesAt + 4 * 30,
                                   ReadInt32At(t.Index(), DataRootPagesAt + 4 * TextIndex));
         }},
        {"an unused index slot rooting a tree",
         [](TDamagedTable& t) {
             // The entry of index 3, at 34 + 12 = 46, gets the root of PorEdad, so two entries
             // claim one tree while only two secondary indexes are defined.
             WriteValueAt<int32_t>(t.Index(), RootPagesAt + 4 * 3, ReadInt32At(t.Index(), RootPagesAt + 4 * 2));
         }},
        // A level past 9 reads every note as compressed.
        {"a BLOB compression level of 200",
         [](TDamagedTable& t) { WriteValueAt<uint8_t>(t.Data(), t.FieldAt(NoteNo) + CompressionAt, 200); },
         TOutcome::Repaired, {}, false, false, 0, true, VDB_HEADERCORRUPT},
        {"a BLOB compression level of 10",
         [](TDamagedTable& t) { WriteValueAt<uint8_t>(t.Data(), t.FieldAt(PhotoNo) + CompressionAt, 10); },
         TOutcome::Repaired, {}, false, false, 0, true, VDB_HEADERCORRUPT},
        {"a compression level for an integer field",
         [](TDamagedTable& t) { WriteValueAt<uint8_t>(t.Data(), t.FieldAt(AgeNo) + CompressionAt, 3); },
         TOutcome::Repaired, {}, false, false, 0, true, VDB_HEADERCORRUPT},
    };
    return cases;
}

// Natural order, the primary index, the two secondary indexes.
const int32_t Orders[] = {NoIndex, PrimaryIndex, 1, 2};

// A reader of the damaged table: every record it gets is one of the
// originals as it was; an error may stop it.
void ExpectOnlyOriginalsOrAnError(TDamagedTable& table, const TDamageCase& c, int32_t index) {
    // Called for each order separately, since damage to one index shows only to a reader that
    // walks it; the trace says which order failed.
    SCOPED_TRACE("read in the order of index " + std::to_string(index));
    const auto originals = TDamagedTable::Originals();
    TDamagedTable::TWalk walk;
    try {
        walk = table.Walk(index);
    } catch (const EVdbEngineError&) {
        // An engine error is an accepted end for every case and the only one when ReadsRefused is
        // set. Exceptions of other types are not caught and fail the test.
        return;
    }
    EXPECT_FALSE(c.ReadsRefused) << "a cursor opened the damaged table and read " << walk.Ages.size()
                                 << " records, counting " << walk.Count;
    EXPECT_EQ(walk.Ages.size(), walk.Cards.size()) << "a record met twice";
    for (const auto& [age, card] : walk.Cards) {
        if (originals.count(age) == 0) {
            ADD_FAILURE() << "a record that was never written: age " << age;
            return;
        }
        // Touched records get no exemption here: the name "PerXona012" of a flipped byte must lead
        // to an error, not to a card. Touched only excuses a record that is missing.
        if (!(card == originals.at(age))) {
            ADD_FAILURE() << "record " << age << " read otherwise than written";
            return;
        }
    }
    // A walk that ends without an error has met every record the damage left alone.
    for (const auto& [age, card] : originals)
        if (!c.AllTouched && c.Touched.count(age) == 0 && walk.Cards.count(age) == 0) {
            ADD_FAILURE() << "record " << age << " missing from a walk that ended without an error";
            return;
        }
}

// The order of the steps matters: readers first, then appends into the damage, then verification,
// then repair, then new appends. Each step leaves the files as the next one expects them, and the
// byte snapshots are taken just before the step they judge.
void CheckCase(const TDamageCase& c) {
    {
        // Each case gets a table of its own, so damage never carries over from one test to
        // another.
        TDamagedTable table;
        c.Damage(table);
        if (c.OpenError != 0)
            EXPECT_EQ(ErrorCodeOf([&] { table.Rig.Open(TableName); }), c.OpenError) << "opening the damaged table";
        for (int32_t index : Orders)
            ExpectOnlyOriginalsOrAnError(table, c, index);

        if (c.WritesRefused) {
            // Taken after the readers have run, so that the comparison below judges the append
            // alone.
            const std::vector<uint8_t> data = FileBytes(table.Data()), index = FileBytes(table.Index()),
                                       blob = FileBytes(table.Blob());
            // Opening is inside the measured call, so a table that refuses to open counts as
            // refusing the append. Age 100 is in no expected set, so if it did get in, the later
            // walks would also report it.
            EXPECT_NE(ErrorCodeOf([&] {
                          auto cursor = table.Rig.Open(TableName);
                          TDamagedTable::Append(*cursor, 100);
                      }),
                      0)
                << "an append went into the damaged table";
            EXPECT_EQ(FileBytes(table.Data()), data) << "a refused append wrote the data file";
            EXPECT_EQ(FileBytes(table.Index()), index);
            EXPECT_EQ(FileBytes(table.Blob()), blob);
        }
        if (c.WritesBefore > 0) {
            {
                // The inner block closes the cursor before the checks open their own. One append
                // is enough for the BLOB cases: age 400 brings 460 and 4600 bytes, at least 40 new
                // blocks. The index cases use 300, whose keys cannot fit in the pages already
                // there.
                auto cursor = table.Rig.Open(TableName);
                for (int32_t age = FirstAgeBefore; age < FirstAgeBefore + c.WritesBefore; ++age)
                    TDamagedTable::Append(*cursor, age);
            }
            // The parameters are stored in index pages of their own, which a free chain that leads
            // to them would hand out for new keys. No walk reads them, so they are asked for
            // separately.
            EXPECT_EQ(ErrorCodeOf([&] { table.Rig.Open(TableName)->GetTextIndexParams(); }), 0)
                << "the appends spoiled the text index's parameters";
            auto originals = TDamagedTable::Originals();
            for (int32_t age = FirstAgeBefore; age < FirstAgeBefore + c.WritesBefore; ++age)
                originals[age] = {NameOf(age), NoteOf(age), PhotoOf(age)};
            // Walks PorNombre, so the new keys must have gone into that index in full; with 300
            // appends 337 records are expected, with one 38.
            const auto walk = table.Walk(1);
            EXPECT_EQ(walk.Cards.size(), originals.size());
            for (const auto& [age, card] : originals) {
                ASSERT_EQ(walk.Cards.count(age), 1u) << age;
                EXPECT_TRUE(walk.Cards.at(age) == card) << "record " << age << " after an append into the damage";
            }
        }
        // Taken anew because the appends above changed the files. The same snapshots also serve
        // the refused repair further down, which is valid only because verification is shown to
        // have written nothing.
        const std::vector<uint8_t> data = FileBytes(table.Data()), index = FileBytes(table.Index()),
                                   blob = FileBytes(table.Blob());
        std::vector<std::string> verified;
        bool sound = true;
        // Two results are accepted: an error, or a verdict of not sound. As sound starts out true
        // and keeps that value when the call throws, the check has to look at the error code as
        // well.
        const TErrorCode verifyError = ErrorCodeOf([&] { sound = Verified(table, verified); });
        EXPECT_FALSE(verifyError == 0 && sound) << "verification found the table sound:\n"
                                                << Joined(verified);
        EXPECT_EQ(FileBytes(table.Data()), data) << "verification wrote the data file";
        EXPECT_EQ(FileBytes(table.Index()), index) << "verification wrote the index file";
        EXPECT_EQ(FileBytes(table.Blob()), blob) << "verification wrote the BLOB file";

        std::vector<std::string> repaired;
        // Default options ask for a real repair. Its return value is not used: what counts is that
        // it ends without an error and what the files hold afterwards.
        const TErrorCode repairError = ErrorCodeOf([&] { table.Run({}, &repaired); });
        if (c.Outcome == TOutcome::Refused) {
            EXPECT_EQ(repairError, VDB_HEADERCORRUPT) << Joined(repaired);
            EXPECT_TRUE(std::any_of(repaired.begin(), repaired.end(), [](const std::string& line) {
                return line.ends_with("error cannot be fixed");
            })) << Joined(repaired);
            EXPECT_EQ(FileBytes(table.Data()), data) << "a refused repair writes nothing";
            EXPECT_EQ(FileBytes(table.Index()), index);
            EXPECT_EQ(FileBytes(table.Blob()), blob);
            EXPECT_NE(ErrorCodeOf([&] { table.Rig.Open(TableName); }), 0) << "the damaged table opens";
            // The table is still damaged after a refusal, so none of the checks on a repaired one
            // apply.
            return;
        }
        ASSERT_EQ(repairError, 0) << Joined(repaired);
        std::vector<std::string> again;
        // The log in this vector is not cleared before the last verification adds to it, so a
        // failure there prints the lines of both runs, these first.
        EXPECT_TRUE(Verified(table, again)) << "after repair:\n" << Joined(again);

        auto originals = TDamagedTable::Originals();
        for (int32_t age = FirstAgeBefore; age < FirstAgeBefore + c.WritesBefore; ++age)
            originals[age] = {NameOf(age), NoteOf(age), PhotoOf(age)};
        // All four orders are walked because repair has to leave every index complete, not just
        // the records in their slots.
        for (int32_t index : Orders) {
            SCOPED_TRACE("after repair, in the order of index " + std::to_string(index));
            const auto walk = table.Walk(index);
            const auto& cards = walk.Cards;
            EXPECT_EQ(walk.Ages.size(), cards.size()) << "a record met twice";
            EXPECT_EQ(walk.Count, static_cast<int32_t>(walk.Ages.size()))
                << "the count is the records the table holds";
            for (const auto& [age, card] : originals) {
                // A touched record may be gone or may be back, and both are fine here. The loop
                // after this one settles the rest: if it was kept, it must equal the original.
                if (c.AllTouched || c.Touched.count(age) != 0) continue;
                ASSERT_EQ(cards.count(age), 1u) << "intact record " << age << " lost";
                EXPECT_TRUE(cards.at(age) == card) << "intact record " << age << " changed";
            }
            for (const auto& [age, card] : cards) {
                ASSERT_EQ(originals.count(age), 1u) << "a record never written: age " << age;
                EXPECT_TRUE(card == originals.at(age)) << "record " << age << " kept otherwise than written";
            }
        }

        // The table takes new records, their BLOBs and keys beside the old ones.
        const std::size_t before = table.Walk(NoIndex).Ages.size();
        {
            auto cursor = table.Rig.Open(TableName);
            // The three ages cover both kinds of record: 102 is divisible by 3 and has no photo,
            // while 101 and 103 have photos of 1311 and 1333 bytes.
            for (int32_t age = 101; age <= 103; ++age)
                TDamagedTable::Append(*cursor, age);
        }
        const auto walk = table.Walk(1);
        const auto& cards = walk.Cards;
        EXPECT_EQ(walk.Ages.size(), before + 3);
        EXPECT_EQ(walk.Count, static_cast<int32_t>(walk.Ages.size()));
        for (int32_t age = 101; age <= 103; ++age) {
            ASSERT_EQ(cards.count(age), 1u) << age;
            EXPECT_TRUE(cards.at(age) == (TCard{NameOf(age), NoteOf(age), PhotoOf(age)})) << age;
        }
        // New records must not have taken blocks or slots still in use, which would show as a
        // changed old record. Those that repair dropped are passed over, as their loss was judged
        // above.
        for (const auto& [age, card] : originals)
            if (cards.count(age) != 0) {
                EXPECT_TRUE(cards.at(age) == card) << "record " << age << " after new appends";
            }
        EXPECT_TRUE(Verified(table, again)) << "after appends:\n" << Joined(again);
    }
}

// The second reading itself: the table as written is sound, and a flipped
// byte of a record's text shows in its checksum.
TEST(DamagedTables, SecondReadingFindsTheTableAsWrittenSoundAndAFlippedByte) {
    TDamagedTable table;
    EXPECT_TRUE(testing::TTableFileReader(table.Data(), table.Index(), table.Blob()).Damage().empty());
    // Offset 2 skips the null byte and the first letter, so "Persona012" becomes "PZrsona012".
    // Slot and age are the same number, so the message names slot 12.
    WriteValueAt<uint8_t>(table.Data(), table.SlotAt(12) + table.NameOffset + 2, 'Z');
    const auto damage = testing::TTableFileReader(table.Data(), table.Index(), table.Blob()).Damage();
    ASSERT_EQ(damage.size(), 1u);
    EXPECT_EQ(damage[0], "checksum of slot 12");
}

// The parameter is a position in Cases(), so adding a case needs no change here or in the
// instantiation.
class DamagedTables : public ::testing::TestWithParam<std::size_t> {};

TEST_P(DamagedTables, IsReadRightRefusedOrRepairedWithItsIntactRecordsWhole) {
    const TDamageCase& c = Cases()[GetParam()];
    SCOPED_TRACE(c.Name);
    CheckCase(c);
}

INSTANTIATE_TEST_SUITE_P(Cases, DamagedTables, ::testing::Range<std::size_t>(0, Cases().size()),
                         [](const ::testing::TestParamInfo<std::size_t>& info) {
                             // GoogleTest takes only letters, digits and underscores in these
                             // names and wants them unique. Each run of other characters becomes
                             // one underscore and none is put at the start, so "a live value's
                             // first block" gives "a_live_value_s_first_block".
                             std::string name;
                             for (const char* p = Cases()[info.param].Name; *p != 0; ++p) {
                                 // The cast is needed because isalnum is undefined for negative
                                 // values, which a plain char can have.
                                 if (std::isalnum(static_cast<unsigned char>(*p)))
                                     name += *p;
                                 else if (!name.empty() && name.back() != '_')
                                     name += '_';
                             }
                             return name;
                         });

}  // namespace
}  // namespace vesora
