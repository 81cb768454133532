// Record blocks as the server serves them on its own cursor: block reads
// against the record-by-record walk of the same view, the view's edges,
// refreshes of records another cursor changed or deleted, records added,
// updated and deleted from value lists with per-record outcomes, the value
// list's packed form (and hostile packed lists), and the server's resync.
#include <functional>

#include <gtest/gtest.h>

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

// Nombre (20), Edad (unique index), Nota (memo); an index on Nombre.
TTableDefinition People() {
    // Edad gets a unique index, so two records with the same age can't both be stored. The tests
    // rely on this to provoke key violations.
    TTableDefinition definition;
    definition.Fields = {Field(1, "Nombre", TYPE_STRING, 20), Field(2, "Edad", TYPE_INTEGER),
                         Field(3, "Nota", TYPE_BLOB, 0, SUBTYPE_MEMO)};
    definition.Indexes[1] = IndexDef("IndNombre", {1});
    definition.Indexes[2] = IndexDef("IndEdad", {2}, true);
    definition.SecondaryIndexCount = 2;
    definition.IndexPageSize = 1024;
    return definition;
}

// Arrays of a block: count records and bookmarks of the cursor's sizes.
struct TBlock {
    // The buffers start as 0xEE bytes, so an entry that later reads as zeros was cleared by the
    // call under test.
    TBlock(TDataCursor& cursor, int32_t count)
        : Cursor(cursor), Count(count),
          Records(static_cast<std::size_t>(count * cursor.GetRecordSize()), 0xEE),
          Bookmarks(static_cast<std::size_t>(count * cursor.GetKeySize()), 0xEE) {}
    // The accessors don't check i, so it must stay below Count. They also ask the cursor for its
    // sizes on each call. A block made before a change of index that alters the key size would
    // step through its bookmarks wrongly, so make a new one after SetIndexName.
    uint8_t* Record(int32_t i) { return Records.data() + i * Cursor.GetRecordSize(); }
    uint8_t* Bookmark(int32_t i) { return Bookmarks.data() + i * Cursor.GetKeySize(); }
    std::string Name(int32_t i) {
        TRow row(Cursor);
        std::copy_n(Record(i), row.Bytes.size(), row.Bytes.begin());
        return row.GetText("Nombre");
    }
    // n is normally the count a block read handed back, not Count, because the entries past it
    // hold no record.
    std::vector<std::string> Names(int32_t n) {
        std::vector<std::string> names;
        for (int32_t i = 0; i < n; ++i) names.push_back(Name(i));
        return names;
    }
    // True when both the record and its bookmark are zero in each byte. One stray 0xEE left over
    // from the constructor makes it false.
    bool Cleared(int32_t i) {
        return std::all_of(Record(i), Record(i) + Cursor.GetRecordSize(), [](uint8_t b) { return b == 0; }) &&
               std::all_of(Bookmark(i), Bookmark(i) + Cursor.GetKeySize(), [](uint8_t b) { return b == 0; });
    }
    // Held by reference, so the cursor must outlive the block.
    TDataCursor& Cursor;
    int32_t Count;
    std::vector<uint8_t> Records;
    std::vector<uint8_t> Bookmarks;
};

std::vector<std::string> NamesOf(TDataCursor& cursor, const std::vector<std::vector<uint8_t>>& records) {
    std::vector<std::string> names;
    for (const auto& record : records) {
        TRow row(cursor);
        // The whole buffer is replaced, so each record must be exactly GetRecordSize bytes of this
        // cursor's table.
        row.Bytes = record;
        names.push_back(row.GetText("Nombre"));
    }
    return names;
}

// One value per field in the order of People: Nombre, Edad, Nota. The name must fit in the field's
// DataSize, because the copy below takes its length from the name.
TRecordBlockValues Values(TDataCursor& cursor, const std::string& name, int32_t age, const std::string& note) {
    TRecordBlockValues values(3);
    values[0].HasValue = true;
    // Zero padding to the full field size gives the text its end. It also lets the round-trip test
    // compare the bytes exactly.
    values[0].Bytes.assign(static_cast<std::size_t>(cursor.GetFieldDescByName("Nombre").DataSize), 0);
    std::copy(name.begin(), name.end(), values[0].Bytes.begin());
    values[1].HasValue = true;
    values[1].Bytes.resize(4);
    std::memcpy(values[1].Bytes.data(), &age, 4);
    // An empty note is passed as a field without a value, not as a memo of length zero.
    values[2].HasValue = !note.empty();
    values[2].Bytes.assign(note.begin(), note.end());
    return values;
}

std::string NoteOf(TDataCursor& cursor, uint8_t* record) {
    // The open returns the memo's size, which sets the length of the text. It is paired with the
    // FreeBlob below, and the add test checks afterwards that OpenBlobCount is back at 0.
    const int32_t size = cursor.OpenBlob(3, record, BlobRead);
    std::string text(static_cast<std::size_t>(size), '\0');
    int32_t read = 0;
    if (size > 0) cursor.ReadBlob(3, record, false, 0, size, reinterpret_cast<uint8_t*>(text.data()), read);
    cursor.FreeBlob(3, record);
    return text;
}

class RecordBlocks : public ::testing::Test {
protected:
    // BdGente exists, empty, before each test body runs, so tests can open it by name through a
    // second cursor.
    RecordBlocks() { Rig.Create("BdGente", People()); }

    std::unique_ptr<TDataCursor> Filled(int32_t n, const std::string& index = "IndNombre",
                                        const std::string& table = "BdGente") {
        // Another table name gets a fresh table. With the default name, call this once per test: a
        // second call would start again at age 20 and repeat ages in the unique index.
        if (table != "BdGente") Rig.Create(table, People());
        auto cursor = Rig.Open(table);
        for (int32_t i = 0; i < n; ++i) {
            TRow row(*cursor);
            // Appended out of name order, so the index's order is not the slots'.
            const int32_t k = (i * 7) % n;
            // k takes each value from 0 to n - 1 once as long as n is not a multiple of 7. For n =
            // 10 it runs 0, 7, 4, 1, 8, 5, 2, 9, 6, 3. The base of 100 keeps the names at three
            // digits, so text order matches number order, and N10x always has age 2x.
            row.Text("Nombre", "N" + std::to_string(100 + k)).Int("Edad", 20 + k);
            cursor->AppendRecord(row.Data());
        }
        cursor->SetIndexName(index);
        // Leaves the cursor before the first record, so the next GetNextRecord reads N100 in name
        // order.
        cursor->SetToBegin();
        return cursor;
    }

    // Cursors opened in a test body are destroyed before the fixture, so the engine and directory
    // here outlive them.
    TRecordRig Rig;
};

TEST_F(RecordBlocks, NextBlocksWalkTheViewAsRecordReadsDoInEveryOrder) {
    for (const std::string index : {"IndNombre", "IndEdad", ""}) {
        SCOPED_TRACE(index);
        // Each order gets its own table, since the same 23 ages can't be appended twice to one.
        auto cursor = Filled(23, index, "BdOrden" + index);
        // The record-by-record walk leaves the cursor at the end of the view. ReadFirstRecordBlock
        // starts from the beginning regardless, so no reset is needed between them.
        const auto expected = NamesOf(*cursor, WalkForward(*cursor));
        std::vector<std::string> got;
        TBlock block(*cursor, 5);
        // count goes in as the number of entries wanted and comes back as the number read, so it
        // is set again before each call.
        int32_t count = 5;
        int32_t result = cursor->ReadFirstRecordBlock(count, block.Records.data(), block.Bookmarks.data());
        for (;;) {
            // Names are collected before the result is checked, because the last block brings
            // records and EOF together: 23 records in blocks of 5 arrive as 5, 5, 5, 5 and 3.
            for (const auto& name : block.Names(count)) got.push_back(name);
            if (result != 0) break;
            count = 5;
            result = cursor->ReadNextRecordBlock(count, block.Records.data(), block.Bookmarks.data());
        }
        EXPECT_EQ(result, VDB_EOF);
        EXPECT_EQ(got, expected);
        // Each bookmark finds its own record.
        cursor->SetToBookmark(block.Bookmark(0), false, false);
        // The block still holds the final read, records 20 to 22 counted from zero, so its first
        // bookmark must lead to got[20].
        std::vector<uint8_t> record(static_cast<std::size_t>(cursor->GetRecordSize()));
        cursor->GetCurRecord(record.data(), false);
        EXPECT_EQ(NamesOf(*cursor, {record}).front(), got[20]);
    }
}

TEST_F(RecordBlocks, EdgesOfTheViewAreResultCodesWithTheNextEntryCleared) {
    auto cursor = Filled(3);
    TBlock block(*cursor, 10);
    int32_t count = 10;
    // EOF here doesn't mean that nothing was read. Ten were asked for and three exist, so the
    // result reports the end of the view and count reports the three.
    EXPECT_EQ(cursor->ReadFirstRecordBlock(count, block.Records.data(), block.Bookmarks.data()), VDB_EOF);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(block.Names(3), (std::vector<std::string>{"N100", "N101", "N102"}));
    // Entry 3 is the first one past the records returned.
    EXPECT_TRUE(block.Cleared(3));

    // Last block: backward from the end, moved to the front in view order.
    TBlock last(*cursor, 10);
    count = 10;
    // The read runs backward and so ends in BOF, yet the names come out ascending and start at
    // entry 0.
    EXPECT_EQ(cursor->ReadLastRecordBlock(count, last.Records.data(), last.Bookmarks.data()), VDB_BOF);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(last.Names(3), (std::vector<std::string>{"N100", "N101", "N102"}));

    // An empty view.
    Rig.Create("BdVacia", People());
    auto empty = Rig.Open("BdVacia");
    TBlock none(*empty, 2);
    // count is set again before each read, as the previous call has overwritten it.
    count = 2;
    EXPECT_EQ(empty->ReadFirstRecordBlock(count, none.Records.data(), none.Bookmarks.data()), VDB_EOF);
    EXPECT_EQ(count, 0);
    EXPECT_TRUE(none.Cleared(0));
    count = 2;
    EXPECT_EQ(empty->ReadLastRecordBlock(count, none.Records.data(), none.Bookmarks.data()), VDB_BOF);
    EXPECT_EQ(count, 0);
}

TEST_F(RecordBlocks, PriorBlockWithFewerRecordsBeforeThePositionMovesThemToTheFront) {
    auto cursor = Filled(10);
    // On the fifth record: four lie before it.
    cursor->SetToBegin();
    std::vector<uint8_t> record(static_cast<std::size_t>(cursor->GetRecordSize()));
    // Five reads from the beginning put the cursor on N104, with N100 to N103 before it.
    for (int i = 0; i < 5; ++i) cursor->GetNextRecord(record.data());
    TBlock block(*cursor, 10);
    int32_t count = 10;
    EXPECT_EQ(cursor->ReadPriorRecordBlock(count, block.Records.data(), block.Bookmarks.data()), VDB_BOF);
    EXPECT_EQ(count, 4);
    EXPECT_EQ(block.Names(4), (std::vector<std::string>{"N100", "N101", "N102", "N103"}));

    // A prior block that fits: the entries end just before the position.
    for (int i = 0; i < 9; ++i) cursor->GetNextRecord(record.data());
    // The BOF result left the cursor before N100, so the nine reads above reach N108. The three
    // entries before it are N105 to N107, and the result is 0 because the block was filled.
    count = 3;
    EXPECT_EQ(cursor->ReadPriorRecordBlock(count, block.Records.data(), block.Bookmarks.data()), 0);
    EXPECT_EQ(block.Names(3), (std::vector<std::string>{"N105", "N106", "N107"}));
}

TEST_F(RecordBlocks, AbsoluteAndBookmarkBlocksStartWhereTheirArgumentsSay) {
    auto cursor = Filled(12);
    TBlock block(*cursor, 3);
    int32_t count = 3;
    // The records that follow record 4.
    EXPECT_EQ(cursor->ReadAbsoluteRecordBlock(4, count, block.Records.data(), block.Bookmarks.data()), 0);
    // Record numbers count from one: N103 is record 4, and the block starts with the one after it.
    EXPECT_EQ(block.Names(3), (std::vector<std::string>{"N104", "N105", "N106"}));

    // The bookmark of N105; offsets 0 and 2 from it, with and without restore.
    std::vector<uint8_t> mark(block.Bookmark(1), block.Bookmark(1) + cursor->GetKeySize());
    struct TCase {
        int32_t Offset;
        bool Restore;
        std::vector<std::string> Names;
    };
    // Offset 0 begins with the bookmarked record itself, and offset 2 begins two records later, at
    // N107.
    const TCase cases[] = {{0, true, {"N105", "N106", "N107"}}, {2, false, {"N107", "N108", "N109"}},
                           {1, true, {"N106", "N107", "N108"}}};
    // mark is a copy of the bookmark, because each of these reads overwrites the block it came
    // from.
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Offset);
        count = 3;
        EXPECT_EQ(cursor->ReadBookmarkRecordBlock(c.Offset, mark.data(), count, block.Records.data(),
                                                  block.Bookmarks.data(), c.Restore),
                  0);
        EXPECT_EQ(block.Names(3), c.Names);
        std::vector<uint8_t> record(static_cast<std::size_t>(cursor->GetRecordSize()));
        cursor->GetCurRecord(record.data(), false);
        // With Restore the cursor ends on the bookmarked record, whatever the offset. Without it
        // the cursor stays on the last record read, N109 for offset 2.
        EXPECT_EQ(NamesOf(*cursor, {record}).front(), c.Restore ? "N105" : c.Names.back());
    }

    // Near the end: the rest and EOF.
    count = 3;
    // Five past N105 is N110, and the view ends at N111, so two of the three entries are filled.
    EXPECT_EQ(cursor->ReadBookmarkRecordBlock(5, mark.data(), count, block.Records.data(), block.Bookmarks.data(),
                                              false),
              VDB_EOF);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(block.Names(2), (std::vector<std::string>{"N110", "N111"}));

    // The bookmarked record deleted by another cursor.
    auto other = Rig.Open("BdGente");
    // The bookmark was taken in IndNombre order, so the second cursor must use that index before
    // it can go to it.
    other->SetIndexName("IndNombre");
    other->SetToBookmark(mark.data(), false, false);
    std::vector<uint8_t> record(static_cast<std::size_t>(other->GetRecordSize()));
    other->GetCurRecord(record.data(), false);
    other->DeleteRecord(record.data());
    count = 3;
    // N106 and later records still exist, but the read doesn't slide on to them: without its
    // bookmarked record it returns EOF and no entries, even at offset 0.
    EXPECT_EQ(cursor->ReadBookmarkRecordBlock(0, mark.data(), count, block.Records.data(), block.Bookmarks.data(),
                                              true),
              VDB_EOF);
    EXPECT_EQ(count, 0);
}

TEST_F(RecordBlocks, RefreshReadsChangedRecordsAndReportsGoneOnes) {
    auto cursor = Filled(4);
    TBlock block(*cursor, 4);
    int32_t count = 4;
    cursor->ReadFirstRecordBlock(count, block.Records.data(), block.Bookmarks.data());

    // Another cursor renames N101 to N101b (same place in the order) and deletes N102.
    auto other = Rig.Open("BdGente");
    other->SetIndexName("IndNombre");
    std::vector<uint8_t> record(static_cast<std::size_t>(other->GetRecordSize()));
    other->SetToBookmark(block.Bookmark(1), false, false);
    other->GetCurRecord(record.data(), false);
    // The record is read a second time with true before ModifyRecord. The deletion below needs
    // just the plain read.
    other->GetCurRecord(record.data(), true);
    TRow row(*other);
    row.Bytes = record;
    row.Text("Nombre", "N101b");
    other->ModifyRecord(row.Data());
    other->SetToBookmark(block.Bookmark(2), false, false);
    other->GetCurRecord(record.data(), false);
    other->DeleteRecord(record.data());

    // The renamed record keeps no entry under its old key.
    cursor->RefreshRecordBlock(4, block.Records.data(), block.Bookmarks.data());
    EXPECT_EQ(GetRecordBlockStatus(block.Record(0)), RecordBlockDone);
    EXPECT_EQ(block.Name(0), "N100");
    // The bookmark holds the key N101, which the rename removed from IndNombre. The record still
    // exists, but through this bookmark it is reported like the deleted one.
    EXPECT_EQ(GetRecordBlockStatus(block.Record(1)), RecordBlockGone);
    EXPECT_EQ(GetRecordBlockCode(block.Record(1)), VDB_KEYORRECDELETED);
    EXPECT_EQ(GetRecordBlockStatus(block.Record(2)), RecordBlockGone);
    // An entry that is gone doesn't stop the refresh: the one after it is still read and marked
    // done.
    EXPECT_EQ(GetRecordBlockStatus(block.Record(3)), RecordBlockDone);
    EXPECT_EQ(block.Name(3), "N103");

    // By RecordID-stable order (the primary index), a changed value is read anew.
    cursor->SetIndexName("");
    // A new block is made because the bookmarks now belong to another index. Three entries take
    // all that is left of the four records after the deletion.
    TBlock byId(*cursor, 3);
    count = 3;
    cursor->ReadFirstRecordBlock(count, byId.Records.data(), byId.Bookmarks.data());
    ASSERT_EQ(count, 3);
    // The second cursor changes index too, so that it can use the bookmarks read by the first.
    other->SetIndexName("");
    other->SetToBookmark(byId.Bookmark(0), false, false);
    other->GetCurRecord(record.data(), false);
    other->GetCurRecord(record.data(), true);
    row.Bytes = record;
    row.Text("Nombre", "Cambiado");
    other->ModifyRecord(row.Data());
    // Just the first entry is refreshed. Changing Nombre doesn't touch this index's key, so the
    // same kind of change that lost the entry above is now read back as done.
    cursor->RefreshRecordBlock(1, byId.Records.data(), byId.Bookmarks.data());
    EXPECT_EQ(GetRecordBlockStatus(byId.Record(0)), RecordBlockDone);
    EXPECT_EQ(byId.Name(0), "Cambiado");
}

TEST_F(RecordBlocks, AddUpdateAndDeleteBlocksReportEachRecordsOutcome) {
    auto cursor = Filled(3);
    const int32_t size = cursor->GetRecordSize();
    std::vector<uint8_t> record(static_cast<std::size_t>(size), 0xAB);
    std::vector<uint8_t> bookmark(static_cast<std::size_t>(cursor->GetKeySize()));
    // No call reports -1, so the 1 expected below must have been written by the add.
    int32_t count = -1;

    // Added with its memo, whatever the sender's buffer held.
    cursor->AddRecordBlock(count, Values(*cursor, "Nuevo", 50, "una nota"), bookmark.data(), record.data());
    EXPECT_EQ(count, 1);
    EXPECT_EQ(GetRecordBlockStatus(record.data()), RecordBlockDone);
    EXPECT_EQ(cursor->GetRecordCount(), 4);
    ASSERT_TRUE(cursor->SetToBookmark(bookmark.data(), false, false));
    std::vector<uint8_t> stored(static_cast<std::size_t>(size));
    cursor->GetCurRecord(stored.data(), false);
    EXPECT_EQ(NamesOf(*cursor, {stored}).front(), "Nuevo");
    EXPECT_EQ(NoteOf(*cursor, stored.data()), "una nota");
    // Neither storing the memo nor reading it back may leave a BLOB open on the cursor.
    EXPECT_EQ(cursor->OpenBlobCount(), 0u);

    // A repeated unique age: status 2 with the key violation, nothing added.
    count = -1;
    cursor->AddRecordBlock(count, Values(*cursor, "Otro", 50, "x"), bookmark.data(), record.data());
    // Age 50 already belongs to Nuevo. The outcome comes back in the record buffer as a status and
    // a code, with count at 0.
    EXPECT_EQ(count, 0);
    EXPECT_EQ(GetRecordBlockStatus(record.data()), RecordBlockFailed);
    EXPECT_EQ(GetRecordBlockCode(record.data()), VDB_KEYVIOL);
    EXPECT_EQ(cursor->GetRecordCount(), 4);
    EXPECT_EQ(cursor->OpenBlobCount(), 0u);

    // Update of N101 (age 21) to the age of N100: 9729 and the record unchanged.
    cursor->SetToBegin();
    cursor->GetNextRecord(stored.data());
    cursor->GetNextRecord(stored.data());
    // Two reads from the beginning stand on N101, and this takes its bookmark in name order.
    cursor->GetBookmark(bookmark.data());
    // The update writes its outcome into the buffer it is given, so it gets a copy and stored
    // stays as the original to compare with.
    std::vector<uint8_t> image = stored;
    cursor->UpdateRecordBlock(count, Values(*cursor, "N101", 20, ""), bookmark.data(), image.data());
    EXPECT_EQ(count, 0);
    EXPECT_EQ(GetRecordBlockStatus(image.data()), RecordBlockFailed);
    EXPECT_EQ(GetRecordBlockCode(image.data()), VDB_KEYVIOL);
    cursor->SetToBookmark(bookmark.data(), false, false);
    std::vector<uint8_t> now(static_cast<std::size_t>(size));
    cursor->GetCurRecord(now.data(), false);
    // Compares the whole record buffer, not just the fields the update named.
    EXPECT_EQ(now, stored);

    // A sound update moves the record in the order; its new bookmark finds it.
    image = stored;
    // Age 21 is this record's own, so the unique index accepts it. The new name moves the record
    // behind the others, and the call replaces bookmark with one for the new key.
    cursor->UpdateRecordBlock(count, Values(*cursor, "Z101", 21, "nota nueva"), bookmark.data(), image.data());
    EXPECT_EQ(count, 1);
    EXPECT_EQ(GetRecordBlockStatus(image.data()), RecordBlockDone);
    ASSERT_TRUE(cursor->SetToBookmark(bookmark.data(), false, false));
    cursor->GetCurRecord(now.data(), false);
    EXPECT_EQ(NamesOf(*cursor, {now}).front(), "Z101");
    EXPECT_EQ(NoteOf(*cursor, now.data()), "nota nueva");

    // The old bookmark no longer finds a record.
    std::vector<uint8_t> old(bookmark.size());
    cursor->SetToBegin();
    // stored now holds N100, no longer the old image of N101. It becomes the second entry of the
    // block to delete.
    cursor->GetNextRecord(stored.data());
    TBlock block(*cursor, 2);
    std::memcpy(block.Bookmark(0), bookmark.data(), bookmark.size());  // Z101
    cursor->GetBookmark(block.Bookmark(1));                          // N100
    // Entry i of the records must belong to entry i of the bookmarks: Z101 first, then N100.
    std::memcpy(block.Record(0), now.data(), now.size());
    std::memcpy(block.Record(1), stored.data(), stored.size());
    int32_t deleted = -1;
    cursor->DeleteRecordBlock(2, deleted, block.Bookmarks.data(), block.Records.data());
    EXPECT_EQ(deleted, 2);
    // A successful deletion is also reported as gone, so deleted tells whether this call removed
    // anything: 2 here, 0 when it is repeated below.
    EXPECT_EQ(GetRecordBlockStatus(block.Record(0)), RecordBlockGone);
    EXPECT_EQ(GetRecordBlockStatus(block.Record(1)), RecordBlockGone);
    EXPECT_EQ(NamesOf(*cursor, WalkForward(*cursor)), (std::vector<std::string>{"N102", "Nuevo"}));

    // Deleting them again: gone, with the code, none deleted.
    cursor->DeleteRecordBlock(2, deleted, block.Bookmarks.data(), block.Records.data());
    EXPECT_EQ(deleted, 0);
    for (int32_t i = 0; i < 2; ++i) {
        EXPECT_EQ(GetRecordBlockStatus(block.Record(i)), RecordBlockGone);
        EXPECT_EQ(GetRecordBlockCode(block.Record(i)), VDB_KEYORRECDELETED);
    }
    // Bookmark 0 is that of the deleted Z101. Age 99 is free, so the refusal can't come from the
    // unique index, and the status is gone rather than failed.
    cursor->UpdateRecordBlock(count, Values(*cursor, "X", 99, ""), block.Bookmark(0), image.data());
    EXPECT_EQ(count, 0);
    EXPECT_EQ(GetRecordBlockStatus(image.data()), RecordBlockGone);
    EXPECT_EQ(GetRecordBlockCode(image.data()), VDB_KEYORRECDELETED);
}

TEST_F(RecordBlocks, PackedValueListsRoundTripAndHostileOnesAreRefused) {
    auto cursor = Filled(1);
    const TRecordBlockValues values = Values(*cursor, "Ana", 31, "memo");
    const TPackedRecordBlockValues packed = cursor->PackRecordBlockValues(values);
    const std::size_t nameSize = cursor->GetFieldDescByName("Nombre").DataSize;
    // Each field starts with one byte. The name and the age follow theirs in full, while the memo
    // has a fixed-size entry in the list and its bytes travel apart in BlobContents.
    ASSERT_EQ(packed.List.size(), 1 + nameSize + 1 + 4 + RecordBlockBlobEntrySize);
    const TRecordBlockValues back = cursor->UnpackRecordBlockValues(packed.List.data(), packed.List.size(),
                                                                    packed.BlobContents);
    ASSERT_EQ(back.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(back[i].HasValue, values[i].HasValue);
        EXPECT_EQ(back[i].Bytes, values[i].Bytes);
    }

    struct TCase {
        const char* What;
        std::function<void(std::vector<uint8_t>&, std::vector<std::vector<uint8_t>>&)> Damage;
    };
    // Offset of the memo's entry. The cases below treat the four bytes from blobAt + 1 as its
    // length and the four from blobAt + 5 as its place, low byte first. So 200 at + 1 exceeds the
    // 4 bytes of "memo", and 0x80 at + 4 sets the sign bit of the length.
    const std::size_t blobAt = 1 + nameSize + 1 + 4;
    const TCase cases[] = {
        {"short list", [](auto& list, auto&) { list.pop_back(); }},
        {"long list", [](auto& list, auto&) { list.push_back(0); }},
        {"empty list", [](auto& list, auto&) { list.clear(); }},
        {"content missing", [](auto&, auto& contents) { contents.clear(); }},
        {"length beyond the content", [&](auto& list, auto&) { list[blobAt + 1] = 200; }},
        {"negative length", [&](auto& list, auto&) { list[blobAt + 4] = 0x80; }},
        {"place beyond the contents", [&](auto& list, auto&) { list[blobAt + 5] = 7; }},
        {"negative place", [&](auto& list, auto&) { list[blobAt + 8] = 0xFF; }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        // Fresh copies for each case, so that one kind of damage doesn't carry over into the next.
        auto list = packed.List;
        auto contents = packed.BlobContents;
        c.Damage(list, contents);
        EXPECT_EQ(ErrorCodeOf([&] { cursor->UnpackRecordBlockValues(list.data(), list.size(), contents); }),
                  VDB_REMOTEINVREQUEST);
    }
}

TEST_F(RecordBlocks, SyncPositionBringsAServerCursorBackToItsClient) {
    auto cursor = Filled(8);
    TBlock block(*cursor, 3);
    int32_t count = 3;
    cursor->ReadFirstRecordBlock(count, block.Records.data(), block.Bookmarks.data());
    // The client stands on the first record it received; the server ran ahead.
    cursor->SetInSync(false);
    // The block read left the cursor on N102, so the next record would have been N103. Going back
    // to the bookmark of N100 makes it N101, and the call also sets the cursor in sync again.
    cursor->SyncPosition(block.Bookmark(0), false, false);
    EXPECT_TRUE(cursor->IsInSync());
    std::vector<uint8_t> record(static_cast<std::size_t>(cursor->GetRecordSize()));
    ASSERT_EQ(cursor->GetNextRecord(record.data()), 0);
    EXPECT_EQ(NamesOf(*cursor, {record}).front(), "N101");

    // In sync: nothing moves, whatever the bookmark.
    cursor->SyncPosition(block.Bookmark(0), false, false);
    ASSERT_EQ(cursor->GetNextRecord(record.data()), 0);
    // Had the bookmark been followed once more, this read would have returned N101 again.
    EXPECT_EQ(NamesOf(*cursor, {record}).front(), "N102");
}

}  // namespace
}  // namespace vesora
