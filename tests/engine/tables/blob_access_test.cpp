// BLOB access through the cursor: values of every size around a block
// round-trip, shrink and grow over the chain they already have and give their
// surplus to the free chain; the rules of openings, handles and modes; a
// value rewritten or deleted by another session under a reader; two
// optimistic editors that change only a BLOB; compressed fields; a BLOB open
// on one record never written into another.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/core/data_engine.h"
#include "tests/engine/core/engine_test_support.h"
#include "tests/engine/tables/record_fixture.h"

namespace vesora {
namespace {

using testing::ErrorCodeOf;
using testing::Field;
using testing::TRecordRig;
using testing::TRow;

constexpr int32_t NameNo = 1;
constexpr int32_t NoteNo = 2;
constexpr int32_t BlockSize = 512;
constexpr int32_t Capacity = BlockSize - 18;  // data bytes of one block

// Nombre (20) and Nota (memo); the BLOB file in blocks of 512 bytes.
TTableDefinition Notes(uint8_t compression = 0) {
    TTableDefinition definition;
    TFieldDesc note = Field(NoteNo, "Nota", TYPE_BLOB, 0, SUBTYPE_MEMO);
    note.Compression = compression;
    definition.Fields = {Field(NameNo, "Nombre", TYPE_STRING, 20), note};
    definition.BlobBlockSize = BlockSize;
    definition.IndexPageSize = 1024;
    return definition;
}

std::vector<uint8_t> Pattern(std::size_t size, uint8_t seed) {
    std::vector<uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(seed + i * 7 + i / 251);
    return bytes;
}

// The value of the record's note, opened, read whole and let go.
std::vector<uint8_t> ReadNote(TDataCursor& cursor, uint8_t* record) {
    const int32_t size = cursor.OpenBlob(NoteNo, record, BlobRead);
    std::vector<uint8_t> bytes(static_cast<std::size_t>(size));
    int32_t read = 0;
    if (size > 0) cursor.ReadBlob(NoteNo, record, false, 0, size, bytes.data(), read);
    EXPECT_EQ(read, size);
    cursor.FreeBlob(NoteNo, record);
    return bytes;
}

// Opens the note for writing and makes it the value (left open for the post).
void WriteNote(TDataCursor& cursor, uint8_t* record, const std::vector<uint8_t>& value) {
    cursor.OpenBlob(NoteNo, record, BlobWrite);
    cursor.TruncateBlob(NoteNo, record, false, 0);
    if (!value.empty())
        cursor.WriteBlob(NoteNo, record, false, 0, static_cast<int32_t>(value.size()), value.data());
}

class Blobs : public ::testing::Test {
protected:
    Blobs() { Rig.Create("BdNotas", Notes()); }

    void Append(TDataCursor& cursor, const std::string& name, const std::vector<uint8_t>& value) {
        TRow row(cursor);
        row.Text("Nombre", name);
        WriteNote(cursor, row.Data(), value);
        cursor.AppendRecord(row.Data());
        cursor.FreeBlob(NoteNo, row.Data());
    }
    // The first record of the view, read for an edit.
    TRow Edit(TDataCursor& cursor) {
        TRow row(cursor);
        cursor.SetToBegin();
        EXPECT_EQ(cursor.GetNextRecord(row.Data()), 0);
        EXPECT_EQ(cursor.GetCurRecord(row.Data(), true), 0);
        return row;
    }
    void Replace(TDataCursor& cursor, const std::vector<uint8_t>& value) {
        TRow row = Edit(cursor);
        WriteNote(cursor, row.Data(), value);
        cursor.ModifyRecord(row.Data());
        cursor.FreeBlob(NoteNo, row.Data());
    }
    std::vector<uint8_t> First(TDataCursor& cursor) {
        TRow row(cursor);
        cursor.SetToBegin();
        EXPECT_EQ(cursor.GetNextRecord(row.Data()), 0);
        return ReadNote(cursor, row.Data());
    }

    TRecordRig Rig;
};

TEST_F(Blobs, ValuesOfEverySizeRoundTripShrinkAndGrowOverTheirChain) {
    const std::size_t sizes[] = {0, 1, Capacity - 1, Capacity, Capacity + 1, 5 * Capacity, 10 * 1024 * 1024, 3};
    auto cursor = Rig.Open("BdNotas");
    Append(*cursor, "Uno", {});
    int32_t largest = 0;
    int32_t previous = 0;
    uint8_t seed = 1;
    for (const std::size_t size : sizes) {
        SCOPED_TRACE(size);
        const std::vector<uint8_t> value = Pattern(size, seed++);
        Replace(*cursor, value);
        // Through a cursor of its own, from the files.
        auto reader = Rig.Open("BdNotas");
        TRow row(*reader);
        reader->SetToBegin();
        ASSERT_EQ(reader->GetNextRecord(row.Data()), 0);
        EXPECT_EQ(row.IsNull("Nota"), size == 0);
        EXPECT_EQ(ReadNote(*reader, row.Data()), value);
        // A new value is written beside the old one, whose blocks serve the
        // next: the file grows only to the largest two successive values.
        const int32_t blocks = cursor->Table()->GetBlobBlockCount();
        const auto current = static_cast<int32_t>((size + Capacity - 1) / Capacity);
        largest = std::max(largest, previous + current);
        previous = current;
        EXPECT_LE(blocks, largest + 1);
    }
}

// A changed value never overwrites the chain the record names on disk: it
// goes to blocks of its own, and the old chain is given back under the new
// revision once the record names the new one.
TEST_F(Blobs, AChangedValueTakesNewBlocksAndFreesTheOldChainUnderTheNewRevision) {
    auto cursor = Rig.Open("BdNotas");
    Append(*cursor, "Uno", Pattern(5 * Capacity, 1));
    TRow before(*cursor);
    cursor->SetToBegin();
    ASSERT_EQ(cursor->GetNextRecord(before.Data()), 0);
    int32_t first = 0;
    std::memcpy(&first, before.Data() + cursor->GetFieldDesc(NoteNo).Offset + 1, 4);
    std::vector<int32_t> chain;
    for (int32_t block = first; block != 0;) {
        chain.push_back(block);
        TBlock* read = nullptr;
        ASSERT_TRUE(cursor->GetBlobBlock(block, DirectionNone, read));
        block = read->GetNextBlock();
        cursor->ReleaseBlobBlock(read);
    }
    ASSERT_EQ(chain.size(), 5u);
    Replace(*cursor, Pattern(2 * Capacity, 2));
    TRow after(*cursor);
    cursor->SetToBegin();
    ASSERT_EQ(cursor->GetNextRecord(after.Data()), 0);
    int32_t now = 0;
    std::memcpy(&now, after.Data() + cursor->GetFieldDesc(NoteNo).Offset + 1, 4);
    EXPECT_EQ(std::count(chain.begin(), chain.end(), now), 0) << "the new value went into the old chain";
    const int32_t revision = TDataCursor::GetBlobRevision(after.Data(), cursor->GetFieldDesc(NoteNo));
    // The old chain is on the free chain, last block first, each stamped
    // with the new revision and marked free.
    int32_t free = cursor->Table()->GetFreeBlobBlock();
    for (std::size_t i = chain.size(); i-- > 0;) {
        EXPECT_EQ(free, chain[i]) << "block " << i;
        TBlock* block = nullptr;
        ASSERT_TRUE(cursor->GetBlobBlock(chain[i], DirectionNone, block));
        EXPECT_EQ(block->GetRevision(), revision) << "block " << i;
        EXPECT_EQ(block->GetPriorBlock(), FreeBlockMark) << "block " << i;
        free = block->GetNextBlock();
        cursor->ReleaseBlobBlock(block);
    }
    EXPECT_EQ(First(*cursor), Pattern(2 * Capacity, 2));
    // The freed blocks serve the next values before the file grows.
    const int32_t blocks = cursor->Table()->GetBlobBlockCount();
    Append(*cursor, "Dos", Pattern(3 * Capacity, 3));
    EXPECT_EQ(cursor->Table()->GetBlobBlockCount(), blocks);
    // Deleting a record gives its whole chain back.
    TRow row(*cursor);
    cursor->SetToBegin();
    ASSERT_EQ(cursor->GetNextRecord(row.Data()), 0);
    cursor->DeleteRecord(row.Data());
    Append(*cursor, "Tres", Pattern(2 * Capacity, 4));
    EXPECT_EQ(cursor->Table()->GetBlobBlockCount(), blocks);
    EXPECT_EQ(First(*cursor), Pattern(3 * Capacity, 3));
}

TEST_F(Blobs, OpeningsHandlesAndModesFollowTheirRules) {
    auto cursor = Rig.Open("BdNotas");
    Append(*cursor, "Uno", Pattern(100, 1));
    TRow row(*cursor);
    cursor->SetToBegin();
    ASSERT_EQ(cursor->GetNextRecord(row.Data()), 0);
    const TFieldDesc& note = cursor->GetFieldDesc(NoteNo);
    int32_t stored = 0;
    std::memcpy(&stored, row.Data() + note.Offset + 1, 4);

    // The same field opened twice: one handle, counted twice.
    EXPECT_EQ(cursor->OpenBlob(NoteNo, row.Data(), BlobRead), 100);
    int32_t handle = 0;
    std::memcpy(&handle, row.Data() + note.Offset + 1, 4);
    EXPECT_LT(handle, 0);
    EXPECT_EQ(cursor->OpenBlob(NoteNo, row.Data(), BlobRead), 100);
    EXPECT_EQ(cursor->OpenBlobCount(), 1u);
    // Read mode: writes and truncations change nothing and raise nothing.
    const uint8_t byte = 'x';
    cursor->WriteBlob(NoteNo, row.Data(), false, 0, 1, &byte);
    cursor->TruncateBlob(NoteNo, row.Data(), false, 0);
    EXPECT_EQ(cursor->GetBlobSize(NoteNo, row.Data()), 100);
    // Reads at and past the end.
    std::vector<uint8_t> out(200, 0);
    int32_t read = -1;
    cursor->ReadBlob(NoteNo, row.Data(), false, 100, 10, out.data(), read);
    EXPECT_EQ(read, 0);
    cursor->ReadBlob(NoteNo, row.Data(), false, 90, 50, out.data(), read);
    EXPECT_EQ(read, 10);
    cursor->FreeBlob(NoteNo, row.Data());
    std::memcpy(&handle, row.Data() + note.Offset + 1, 4);
    EXPECT_LT(handle, 0);
    cursor->FreeBlob(NoteNo, row.Data());
    int32_t back = 0;
    std::memcpy(&back, row.Data() + note.Offset + 1, 4);
    EXPECT_EQ(back, stored);
    EXPECT_EQ(row.Data()[note.Offset], 1);
    // A handle no longer open.
    EXPECT_EQ(ErrorCodeOf([&] { cursor->GetBlobSize(NoteNo, row.Data()); }), VDB_INVALIDBLOBHANDLE);
    std::memcpy(row.Data() + note.Offset + 1, &handle, 4);
    EXPECT_EQ(ErrorCodeOf([&] { cursor->GetBlobSize(NoteNo, row.Data()); }), VDB_INVALIDBLOBHANDLE);
    EXPECT_EQ(ErrorCodeOf([&] { cursor->OpenBlob(NoteNo, row.Data(), BlobRead); }), VDB_INVALIDBLOBOFFSET);
    EXPECT_EQ(cursor->OpenBlobCount(), 0u);

    // An empty value: NULL until a byte is written, NULL again when emptied;
    // a write at offset 10 leaves ten zero bytes before it.
    TRow fresh(*cursor);
    EXPECT_EQ(cursor->OpenBlob(NoteNo, fresh.Data(), BlobWrite), 0);
    EXPECT_EQ(fresh.Data()[note.Offset], 0);
    cursor->WriteBlob(NoteNo, fresh.Data(), false, 10, 1, &byte);
    EXPECT_EQ(fresh.Data()[note.Offset], 1);
    std::vector<uint8_t> expected(11, 0);
    expected[10] = 'x';
    out.assign(11, 0xEE);
    cursor->ReadBlob(NoteNo, fresh.Data(), false, 0, 11, out.data(), read);
    EXPECT_EQ(out, expected);
    cursor->TruncateBlob(NoteNo, fresh.Data(), false, 0);
    EXPECT_EQ(fresh.Data()[note.Offset], 0);
    cursor->FreeAllBlobs(true, true);

    // 128 BLOBs may be open at once, not 129.
    std::vector<TRow> rows;
    rows.reserve(129);
    for (int i = 0; i < 129; ++i) rows.emplace_back(*cursor);
    for (int i = 0; i < 128; ++i) cursor->OpenBlob(NoteNo, rows[static_cast<std::size_t>(i)].Data(), BlobWrite);
    cursor->OpenBlob(NoteNo, rows[0].Data(), BlobWrite);  // opened again: no new one
    EXPECT_EQ(ErrorCodeOf([&] { cursor->OpenBlob(NoteNo, rows[128].Data(), BlobWrite); }), VDB_OPENBLOBLIMIT);
    cursor->FreeAllBlobs(true, true);
}

TEST_F(Blobs, AReaderFollowsAValueRewrittenByAnotherSessionAndLearnsOfADeletedRecord) {
    // Every read looks for other sessions' changes (else a reader goes on
    // with the blocks it has cached until it misses one).
    Rig.Session.SetStrictChangeDetection(true);
    auto cursor = Rig.Open("BdNotas");
    Append(*cursor, "Uno", Pattern(3 * Capacity, 1));
    TRow stale(*cursor);
    cursor->SetToBegin();
    ASSERT_EQ(cursor->GetNextRecord(stale.Data()), 0);
    const std::vector<uint8_t> before = stale.Bytes;

    TDataSession& other = testing::QuickSession(*Rig.Engine);
    TDataCursor theirs(*other.OpenDataDirectory("", Rig.Dir.Path));
    theirs.SetTableName("BdNotas");
    theirs.OpenCursor();
    Replace(theirs, Pattern(4 * Capacity, 9));
    // The stale buffer names the old chain: the loader meets the new
    // revision, rereads the record and follows it.
    EXPECT_EQ(ReadNote(*cursor, stale.Data()), Pattern(4 * Capacity, 9));

    stale.Bytes = before;
    TRow gone(theirs);
    theirs.SetToBegin();
    ASSERT_EQ(theirs.GetNextRecord(gone.Data()), 0);
    theirs.DeleteRecord(gone.Data());
    EXPECT_EQ(ErrorCodeOf([&] { cursor->OpenBlob(NoteNo, stale.Data(), BlobRead); }), VDB_KEYORRECDELETED);
    EXPECT_EQ(cursor->OpenBlobCount(), 0u);
}

// A walk through notes that a run of appends stored one after the other
// reads their blocks ahead, far fewer reads than notes. Another process that
// rewrites a note ahead of the walk, deletes a record and adds one whose note
// takes the freed blocks is seen: at the next step when every read looks for
// changes, at the next walk otherwise, and no note is ever shown with a
// record that did not have it.
TEST_F(Blobs, NotesReadAheadShowAnotherProcesssChangesAtTheNextStep) {
    for (const bool strict : {true, false}) {
        SCOPED_TRACE(strict ? "strict" : "not strict");
        Rig.Session.SetStrictChangeDetection(strict);
        const std::string table = strict ? "BdStrict" : "BdLoose";
        Rig.Create(table, Notes());
        constexpr int Count = 24;
        // Every note each record had, by name; a few notes take two blocks.
        std::map<std::string, std::vector<std::vector<uint8_t>>> had;
        {
            auto writer = Rig.Open(table);
            for (int i = 0; i < Count; ++i) {
                const std::string name = "N" + std::to_string(100 + i);
                const auto note = Pattern(i % 7 == 3 ? Capacity + 40 : 30 + static_cast<std::size_t>(i), static_cast<uint8_t>(i));
                Append(*writer, name, note);
                had[name].push_back(note);
            }
        }
        auto cursor = Rig.Open(table);
        const TCacheStatistics& blob = cursor->Table()->GetBlobFile().Statistics();
        TRow row(*cursor);
        cursor->SetToBegin();
        const uint32_t readsBefore = blob.PhysicalReads;
        for (int i = 0; i < 3; ++i) {
            ASSERT_EQ(cursor->GetNextRecord(row.Data()), 0);
            EXPECT_EQ(ReadNote(*cursor, row.Data()), had[row.GetText("Nombre")].back());
        }
        EXPECT_LE(blob.PhysicalReads - readsBefore, 2u) << "the notes after the second were not read ahead";

        // The other process: a new note for N110, N112 deleted, N900 added.
        const std::string path = Rig.Dir.Path;
        const auto rewritten = Pattern(50, 200);
        const auto added = Pattern(Capacity + 10, 201);
        ASSERT_EQ(testing::InChild([&] {
                      auto engine = testing::TableEngine();
                      TDataSession& session = testing::QuickSession(*engine);
                      TDataCursor theirs(*session.OpenDataDirectory("", path));
                      theirs.SetTableName(table);
                      theirs.OpenCursor();
                      TRow record(theirs);
                      theirs.SetToBegin();
                      while (theirs.GetNextRecord(record.Data()) == 0) {
                          const std::string name = record.GetText("Nombre");
                          if (name == "N110") {
                              if (theirs.GetCurRecord(record.Data(), true) != 0) return false;
                              WriteNote(theirs, record.Data(), rewritten);
                              theirs.ModifyRecord(record.Data());
                              theirs.FreeBlob(NoteNo, record.Data());
                          } else if (name == "N112") {
                              theirs.DeleteRecord(record.Data());
                          }
                      }
                      TRow fresh(theirs);
                      fresh.Text("Nombre", "N900");
                      WriteNote(theirs, fresh.Data(), added);
                      theirs.AppendRecord(fresh.Data());
                      theirs.FreeBlob(NoteNo, fresh.Data());
                      return true;
                  }),
                  0);
        had["N110"].push_back(rewritten);
        had["N900"].push_back(added);

        // The rest of this walk: with strict detection exactly the new
        // state; otherwise records read ahead may show as they were, each
        // with a note it had.
        std::vector<std::string> names;
        while (cursor->GetNextRecord(row.Data()) == 0) {
            const std::string name = row.GetText("Nombre");
            const auto note = ReadNote(*cursor, row.Data());
            ASSERT_TRUE(had.contains(name)) << name;
            const auto& notes = had[name];
            if (strict)
                EXPECT_EQ(note, notes.back()) << name;
            else
                EXPECT_NE(std::find(notes.begin(), notes.end(), note), notes.end()) << name;
            names.push_back(name);
        }
        if (strict) {
            EXPECT_EQ(std::count(names.begin(), names.end(), "N112"), 0);
            EXPECT_EQ(std::count(names.begin(), names.end(), "N900"), 1);
        }
        // The next walk shows the new state whole, its notes read ahead again.
        had.erase("N112");
        std::set<std::string> seen;
        cursor->SetToBegin();
        const uint32_t readsNow = blob.PhysicalReads;
        while (cursor->GetNextRecord(row.Data()) == 0) {
            const std::string name = row.GetText("Nombre");
            ASSERT_TRUE(had.contains(name)) << name;
            EXPECT_EQ(ReadNote(*cursor, row.Data()), had[name].back()) << name;
            seen.insert(name);
        }
        EXPECT_EQ(seen.size(), had.size());
        EXPECT_LT(blob.PhysicalReads - readsNow, static_cast<uint32_t>(Count / 4));
    }
}

TEST_F(Blobs, TwoOptimisticEditorsThatChangeOnlyTheBlob) {
    auto cursor = Rig.Open("BdNotas");
    Append(*cursor, "Uno", Pattern(10, 1));
    TDataSession& other = testing::QuickSession(*Rig.Engine);
    Rig.Session.SetLockProtocol(TLockProtocol::lpOptimistic);
    other.SetLockProtocol(TLockProtocol::lpOptimistic);
    TDataCursor theirs(*other.OpenDataDirectory("", Rig.Dir.Path));
    theirs.SetTableName("BdNotas");
    theirs.OpenCursor();

    TRow mine = Edit(*cursor);
    TRow their = Edit(theirs);
    WriteNote(theirs, their.Data(), Pattern(20, 2));
    theirs.ModifyRecord(their.Data());
    theirs.FreeBlob(NoteNo, their.Data());
    // The hash of the other fields did not move; the BLOB's revision did.
    WriteNote(*cursor, mine.Data(), Pattern(30, 3));
    EXPECT_EQ(ErrorCodeOf([&] { cursor->ModifyRecord(mine.Data()); }), VDB_KEYORRECDELETED);
    cursor->CancelRecord();
    cursor->FreeAllBlobs(true, true);
    EXPECT_EQ(First(*cursor), Pattern(20, 2));
}

TEST_F(Blobs, ACompressedFieldKeepsCompressedBytesInItsChain) {
    Rig.Create("BdComprimido", Notes(5));
    auto cursor = Rig.Open("BdComprimido");
    std::vector<uint8_t> text;
    for (int i = 0; i < 4000; ++i) {
        const std::string line = "Ligne " + std::to_string(i % 40) + " du mémo compressible.\n";
        text.insert(text.end(), line.begin(), line.end());
    }
    Append(*cursor, "Uno", text);
    // Far fewer blocks than the plain text needs.
    EXPECT_LT(cursor->Table()->GetBlobBlockCount(), static_cast<int32_t>(text.size() / Capacity / 4));
    auto reader = Rig.Open("BdComprimido");
    EXPECT_EQ(First(*reader), text);
}

TEST_F(Blobs, ABlobOpenOnOneRecordIsNeverWrittenIntoAnother) {
    auto cursor = Rig.Open("BdNotas");
    Append(*cursor, "Uno", Pattern(2 * Capacity, 1));
    // The first record's note stays open for reading while a second record
    // without a note is appended, then updated.
    TRow first(*cursor);
    cursor->SetToBegin();
    ASSERT_EQ(cursor->GetNextRecord(first.Data()), 0);
    cursor->OpenBlob(NoteNo, first.Data(), BlobRead);
    TRow second(*cursor);
    second.Text("Nombre", "Dos");
    cursor->AppendRecord(second.Data());
    TRow edit(*cursor);
    ASSERT_EQ(cursor->GetCurRecord(edit.Data(), false), 0);
    ASSERT_EQ(cursor->GetCurRecord(edit.Data(), true), 0);
    edit.Text("Nombre", "Deux");
    cursor->ModifyRecord(edit.Data());
    cursor->FreeBlob(NoteNo, first.Data());
    auto reader = Rig.Open("BdNotas");
    TRow row(*reader);
    reader->SetToBegin();
    std::vector<std::pair<std::string, bool>> seen;
    while (reader->GetNextRecord(row.Data()) == 0) seen.emplace_back(row.GetText("Nombre"), row.IsNull("Nota"));
    EXPECT_EQ(seen, (std::vector<std::pair<std::string, bool>>{{"Uno", false}, {"Deux", true}}));
    // Deleting the second record leaves the first one's chain alone.
    reader->SetToEnd();
    ASSERT_EQ(reader->GetPriorRecord(row.Data()), 0);
    reader->DeleteRecord(row.Data());
    EXPECT_EQ(First(*reader), Pattern(2 * Capacity, 1));
}

}  // namespace
}  // namespace vesora
