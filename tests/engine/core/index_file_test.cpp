// The index file: the bytes of a new file, page images of every kind and
// compression written and read back (with the byte layout of small pages
// pinned), damaged pages, the free page chain, descriptor changes, the
// open-time check, verification and repair texts, damaged and truncated
// files, and encryption.
#include "engine/core/index_file.h"

#include <functional>
#include <gtest/gtest.h>

#include "engine/core/data_engine.h"
#include "tests/engine/core/engine_test_support.h"
#include "tests/engine/core/table_file_fixture.h"
#include "tests/engine/core/temp_dir.h"

namespace vesora {
namespace {

using testing::ErrorCodeOf;
using testing::Field;
using testing::Int32At;
using testing::PutInt32;
using testing::MakeDataFile;
using testing::ReadBytes;
using testing::TStandInTable;
using testing::TTempDir;
using testing::WithOffsets;
using testing::WriteBytes;

// Writes index files into a temporary folder, reads them back as raw bytes and through the index
// class, and compares the two. The fixture makes a data file and an index without pages before a
// test starts; most page tests then give slot 1 a descriptor and work on pages under it. A page
// goes from allocation through entries, release and flush to the file, and is decoded again with
// the descriptor the slot holds at that time, so page and descriptor must agree. The damage tests
// alter a sound file or its descriptors and compare error codes or log texts.
constexpr int32_t PageSize = 1024;
constexpr int32_t Usable = PageSize - 13;

// Page 1 follows the 512-byte header and 32 descriptors of 768 bytes: 512 + 24576 = 0x6200.
// Numbers start at 1, as 0 stands for no page, so page 2 is at 0x6600.
std::size_t PageAt(int32_t page) { return 0x6200 + static_cast<std::size_t>(page - 1) * PageSize; }
// Slot 0 is the primary index, 1 to 30 are secondary indexes, 31 is the text index.
std::size_t DescAt(int32_t slot) { return 512 + static_cast<std::size_t>(slot) * 768; }

// An index definition over the table's fields (numbers as the data file has them).
TIndexDesc Definition(const std::string& name, std::vector<uint16_t> fields, uint16_t keySize, bool unique = false,
                      uint8_t compression = icNone) {
    TIndexDesc desc = EmptyIndexDesc();
    desc.SetName(name);
    // The size is taken as given, so a test can pass a wrong one. The right one adds up the key
    // bytes of the fields and, unless the index is unique, a 4-byte tie-break: Nombre and Edad
    // give 12 + 5 + 4 = 21.
    desc.KeySize = keySize;
    desc.Unique = unique ? 1 : 0;
    desc.Compression = compression;
    desc.FieldCount = static_cast<uint8_t>(fields.size());
    for (std::size_t i = 0; i < fields.size(); ++i) desc.FieldNumbers[i] = fields[i];
    return desc;
}

// A key of the size: the given leading bytes, zeros after them.
std::vector<uint8_t> Key(int32_t size, std::vector<uint8_t> lead) {
    lead.resize(static_cast<std::size_t>(size), 0);
    return lead;
}

// Each test gets its own engine, folder and files, so nothing left by one test reaches the next.
// What a test sets in memory gets into the file through WriteHeader, WriteIndexDescriptors or
// FlushBuffers.
class IndexFiles : public ::testing::Test {
protected:
    IndexFiles() {
        Engine.StartEngine("vdb.lck");
        MakeTable();
    }
    // Nombre (string of 10: key 11 + 1), Edad (integer: 4 + 1), Notas (memo), Texto (string of 40).
    void MakeTable(int32_t pageSize = PageSize, const TDigest* check = nullptr) {
        // Later calls replace the file under an open Data, so it is closed first and opened again
        // below. A test that calls MakeTable must have let go of its index by then.
        Data.Close();
        {
            TDataFile data(&Table, Engine);
            MakeDataFile(data, DataPath,
                         WithOffsets({Field(1, "Nombre", TYPE_STRING, 10), Field(2, "Edad", TYPE_INTEGER),
                                      Field(3, "Notas", TYPE_BLOB, 0, SUBTYPE_MEMO), Field(4, "Texto", TYPE_STRING, 40)}),
                         512, pageSize, check);
        }
        Data.Name = DataPath;
        Data.Open();
        TIndexFile index(&Table, Data, Engine);
        index.Name = IndexPath;
        index.CreateFile();
        index.SetPrimaryIndexDescriptor(DefaultPrimaryIndexDesc());
        index.ReplaceIndexDescriptor(TextIndex, DefaultTextIndexDesc());
        // Both writes are needed for a file that opens: together they give the 0x6200 bytes
        // NewFileBytes expects, and Open refuses a file one byte shorter.
        index.WriteHeader(true);
        index.WriteIndexDescriptors(true);
    }
    std::unique_ptr<TIndexFile> OpenIndex() {
        // Open looks at less than CheckHeader: the repair test opens a file with a gap, bad names
        // and a stray root page this way. A test that wants the full check calls CheckHeader
        // itself.
        auto index = std::make_unique<TIndexFile>(&Table, Data, Engine);
        index->Name = IndexPath;
        index->Open();
        return index;
    }
    // Gives slot 1 a descriptor for raw page work (the fields do not matter to pages).
    void UseSlot1(TIndexFile& index, uint16_t keySize, bool unique, uint8_t compression, bool uncounted = false) {
        // The change stays in memory. After reopening a file, a test must set the same key size,
        // uniqueness and compression the page was written with, or its entries are decoded
        // wrongly.
        TIndexDesc desc = Definition("Pagina", {1}, keySize, unique, compression);
        desc.Uncounted = uncounted ? 1 : 0;
        index.SetSecondaryIndexCount(1);
        index.ReplaceIndexDescriptor(1, desc);
    }
    // Builds page `number` of index 1 from the entries, writes it out and
    // reads it back from the file.
    TPage* RoundTrip(TIndexFile& index, uint8_t kind, const std::vector<std::vector<uint8_t>>& keys) {
        TPage* page = nullptr;
        EXPECT_TRUE(index.AllocatePage(nullptr, 1, page));
        page->SetKind(kind);
        // InsertEntry puts the key after the entry at position and moves position on to the new
        // one, counting from 1. Started at 0 and carried through the loop, it appends the keys in
        // the given order, sorted or not.
        int32_t position = 0;
        for (std::size_t i = 0; i < keys.size(); ++i) {
            page->InsertEntry(keys[i].data(), position);
            // Leaves name records; branches name pages, which must exist.
            page->SetEntryLink(position, page->IsLeaf() ? 100 + static_cast<int32_t>(i) : page->BlockNumber());
            // The counts 10, 20, 30 and so on differ, so a sum over the wrong entries shows up.
            // Leaves and uncounted branches do not give them back: an entry there reads as 1 or 0.
            page->SetSubtreeCount(position, 10 * static_cast<int32_t>(i + 1));
            page->UpdateCompression(position, true);
        }
        const int32_t number = page->BlockNumber();
        // Kept from the page as built and compared below with the size of the decoded page, which
        // ties the running upkeep of UpdateCompression to what the reader finds.
        const int32_t counted = page->GetCompressedSize();
        // The page is let go before the flush. Its number was noted first, because DiscardBuffers
        // drops the page and the number is then the way back to it.
        index.ReleaseBlock(page);
        index.FlushBuffers(false);
        // The header counts the page, as a table's flush leaves it.
        index.WriteHeader(false);
        // Without this, GetBlock could answer from memory and the stored image would not be
        // decoded at all.
        index.DiscardBuffers();
        TBuffer* buffer = nullptr;
        EXPECT_TRUE(index.GetBlock(nullptr, 1, number, false, DirectionNone, buffer));
        auto* read = static_cast<TPage*>(buffer);
        EXPECT_EQ(read->GetCompressedSize(), counted) << "the upkeep agrees with the image";
        index.ReleaseBlock(read);
        return read;
    }

    // The order matters: Table needs Engine, the paths need Dir, and Data needs Table and Engine.
    // Members are destroyed from the bottom up, so Data goes before the table and engine it was
    // given.
    TDataEngine Engine;
    TTempDir Dir;
    TStandInTable Table{Engine};
    std::string DataPath = Dir.File("BdPrueba.dat");
    std::string IndexPath = Dir.File("BdPrueba.idx");
    TDataFile Data{&Table, Engine};
};

TEST_F(IndexFiles, NewFileBytes) {
    const std::vector<uint8_t> bytes = ReadBytes(IndexPath);
    ASSERT_EQ(bytes.size(), 0x6200u);
    EXPECT_EQ(Int32At(bytes, 0), 1);
    EXPECT_EQ(bytes[8], 6);
    EXPECT_EQ(Int32At(bytes, 25), 0);  // free chain
    EXPECT_EQ(Int32At(bytes, 29), 1);  // next page
    EXPECT_EQ(bytes[33], 0);
    for (int n = 0; n < 32; ++n) EXPECT_EQ(Int32At(bytes, 34 + 4 * n), 0);
    // The default primary index and the text index at 0x5D00 in the area.
    EXPECT_EQ(bytes[DescAt(0)], 0);
    EXPECT_EQ(bytes[DescAt(0) + 61], 5);
    EXPECT_EQ(bytes[DescAt(0) + 128], 1);
    EXPECT_EQ(bytes[DescAt(0) + 259] | bytes[DescAt(0) + 260] << 8, 0xFFFF);
    EXPECT_EQ(DescAt(31), 512u + 0x5D00u);
    EXPECT_EQ(std::string(bytes.begin() + DescAt(31) + 1, bytes.begin() + DescAt(31) + 9), "Sys Text");
    EXPECT_EQ(bytes[DescAt(31) + 61], 68);
    EXPECT_EQ(bytes[DescAt(31) + 129], 3);
    EXPECT_EQ(bytes[DescAt(31) + 515], 1);
    auto index = OpenIndex();
    index->CheckHeader();
    EXPECT_TRUE(index->IsDefaultPrimaryIndex());
    // The free chain is empty, so the page to hand out next is the one past the end, page 1, which
    // is not yet a valid number. 0 passes as valid because it means no page.
    EXPECT_EQ(index->GetFreePage(), 1);
    EXPECT_TRUE(index->IsValidPageNumber(0));
    EXPECT_FALSE(index->IsValidPageNumber(1));
    TPage* page = nullptr;
    ASSERT_TRUE(index->AllocatePage(nullptr, 0, page));
    EXPECT_EQ(page->BlockNumber(), 1);
    EXPECT_EQ(page->GetKeySize(), 5);
    EXPECT_EQ(index->GetNextPage(), 2);
    index->ReleaseBlock(page);
}

// The entries of every kind of page come back as they went in.
TEST_F(IndexFiles, PageRoundTrips) {
    const struct {
        const char* What;
        uint8_t Kind;
        uint16_t KeySize;
        bool Unique;
        uint8_t Compression;
        bool Uncounted;
    } cases[] = {
        {"leaf", PageLeaf, 9, true, icNone, false},
        {"root leaf, duplicate bytes", PageRootLeaf, 9, false, icDuplicateByte, false},
        {"leaf, trailing bytes, unique", PageLeaf, 9, true, icTrailingByte, false},
        {"leaf, trailing bytes", PageLeaf, 9, false, icTrailingByte, false},
        {"leaf, full, unique", PageLeaf, 9, true, icFull, false},
        {"leaf, full", PageLeaf, 9, false, icFull, false},
        {"counted branch", PageBranch, 9, false, icFull, false},
        {"uncounted root branch", PageRootBranch, 9, false, icNone, true},
    };
    // Chosen for the packing: the first two differ only in the tie-break, the third shares three
    // bytes with them, the fourth and fifth are zeros to the end, and the last has no zero to
    // drop. They are not in key order, since a page keeps the order it is given.
    const std::vector<std::vector<uint8_t>> keys = {
        Key(9, {1, 'A', 'n', 'a', 0, 0, 0, 0, 1}),   Key(9, {1, 'A', 'n', 'a', 0, 0, 0, 0, 2}),
        Key(9, {1, 'A', 'n', 'd', 'r', 0, 0, 0, 3}), Key(9, {1, 'B', 0, 0, 0, 0, 0, 0, 0}),
        Key(9, {0}),                                  Key(9, {1, 'B', 'e', 'a', 't', 'r', 'i', 'z', 9}),
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        auto index = OpenIndex();
        UseSlot1(*index, c.KeySize, c.Unique, c.Compression, c.Uncounted);
        const TPage* page = RoundTrip(*index, c.Kind, keys);
        ASSERT_EQ(page->GetCount(), static_cast<int32_t>(keys.size()));
        EXPECT_EQ(page->GetKind(), c.Kind);
        for (int32_t i = 1; i <= page->GetCount(); ++i) {
            const auto& key = keys[static_cast<std::size_t>(i - 1)];
            EXPECT_TRUE(std::equal(key.begin(), key.end(), page->GetEntryKey(i))) << i;
            EXPECT_EQ(page->GetEntryLink(i), page->IsLeaf() ? 99 + i : page->BlockNumber());
            const bool counted = !page->IsLeaf() && !c.Uncounted;
            EXPECT_EQ(page->GetSubtreeCount(i), counted ? 10 * i : page->IsLeaf() ? 1 : 0);
        }
        // Leaf entries count 1 each, which makes 6. The counted branch adds up 10 + 20 + ... + 60
        // = 210, and before entry 3 stand 10 + 20 = 30.
        EXPECT_EQ(page->GetTotalCount(), page->IsLeaf() ? 6 : c.Uncounted ? 0 : 210);
        EXPECT_EQ(page->GetCountBefore(3), page->IsLeaf() ? 2 : c.Uncounted ? 0 : 30);
    }
}

// Spilled and flushed images are put into areas nobody cleared: a page
// writes every byte of its place, the room its entries leave as zeros,
// whatever the area held before.
TEST_F(IndexFiles, APageFillsItsWholePlaceOfAWriteArea) {
    const struct {
        const char* What;
        uint8_t Kind;
        uint8_t Compression;
    } cases[] = {
        {"leaf", PageLeaf, icNone},
        {"compressed leaf", PageLeaf, icFull},
        {"counted branch", PageBranch, icNone},
        {"data page", PageData, icNone},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        auto index = OpenIndex();
        UseSlot1(*index, 9, false, c.Compression);
        TPage* page = nullptr;
        ASSERT_TRUE(index->AllocatePage(nullptr, 1, page));
        page->SetKind(c.Kind);
        // A data page holds a run of bytes rather than entries, so it is filled through SetSize
        // and Data, without InsertEntry and UpdateCompression.
        if (c.Kind == PageData) {
            page->SetSize(40);
            std::memset(page->Data(), 'x', 40);
        } else {
            int32_t position = 0;
            for (uint8_t n = 1; n <= 2; ++n) {
                const auto key = Key(9, {1, 'A', n});
                page->InsertEntry(key.data(), position);
                page->SetEntryLink(position, page->IsLeaf() ? 100 + n : page->BlockNumber());
                page->UpdateCompression(position, true);
            }
        }
        // A byte that StoreImage skipped would stay 0xA5 in one area and 0 in the other, so
        // comparing the two finds it without knowing the page's layout.
        std::vector<uint8_t> used(PageSize, 0xA5);
        std::vector<uint8_t> cleared(PageSize, 0);
        page->StoreImage(used.data());
        page->StoreImage(cleared.data());
        index->ReleaseBlock(page);
        EXPECT_EQ(used, cleared);
    }
}

// The stored layout of small leaves, byte by byte.
TEST_F(IndexFiles, CompressedLeafBytes) {
    const auto a = Key(9, {1, 'A', 'n', 'a', 0, 0, 0, 0, 1});
    const auto b = Key(9, {1, 'A', 'n', 'a', 0, 0, 0, 0, 2});
    // The two keys agree in their first 8 bytes, but in a non-unique index of key size 9 the
    // tie-break starts at byte 5, so P is 5 and not 8. With full packing the first entry takes 2 +
    // 4 + 4 + 4 bytes and the second 2 + 0 + 4 + 4, 24 in all.
    const struct {
        const char* What;
        bool Unique;
        uint8_t Compression;
        std::vector<uint8_t> Entries;  // the bytes after the 13-byte header
    } cases[] = {
        // P, key bytes P..8, record; P stops before the 4-byte tie-break.
        {"duplicate bytes", false, icDuplicateByte,
         {0, 1, 'A', 'n', 'a', 0, 0, 0, 0, 1, 100, 0, 0, 0, 5, 0, 0, 0, 2, 101, 0, 0, 0}},
        // T (the zero before the tie-break), the key part, the tie-break, record.
        {"trailing bytes", false, icTrailingByte,
         {1, 1, 'A', 'n', 'a', 0, 0, 0, 1, 100, 0, 0, 0, 1, 1, 'A', 'n', 'a', 0, 0, 0, 2, 101, 0, 0, 0}},
        // Unique: the zeros count from the key's end, so none here.
        {"trailing bytes, unique", true, icTrailingByte,
         {0, 1, 'A', 'n', 'a', 0, 0, 0, 0, 1, 100, 0, 0, 0, 0, 1, 'A', 'n', 'a', 0, 0, 0, 0, 2, 101, 0, 0, 0}},
        // Keys that differ only in the tie-break: from the second on, P = K - 4
        // and the tie-break in full.
        {"full", false, icFull,
         {0, 1, 1, 'A', 'n', 'a', 0, 0, 0, 1, 100, 0, 0, 0, 5, 0, 0, 0, 0, 2, 101, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        auto index = OpenIndex();
        UseSlot1(*index, 9, c.Unique, c.Compression);
        const TPage* page = RoundTrip(*index, PageLeaf, {a, b});
        const std::vector<uint8_t> bytes = ReadBytes(IndexPath);
        const std::size_t at = PageAt(page->BlockNumber());
        EXPECT_EQ(bytes[at], PageLeaf);
        EXPECT_EQ(bytes[at + 1], 2);
        EXPECT_EQ(bytes[at + 11] | bytes[at + 12] << 8, static_cast<int>(c.Entries.size()));
        EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + static_cast<std::ptrdiff_t>(at + 13),
                                       bytes.begin() + static_cast<std::ptrdiff_t>(at + 13 + c.Entries.size())),
                  c.Entries);
    }
}

TEST_F(IndexFiles, PackCountsStopAt254) {
    auto index = OpenIndex();
    // A unique key of 310 bytes that ends in 300 zeros: T = 254.
    UseSlot1(*index, 310, true, icFull);
    // P and T take one byte each and stop at 254, so 46 of the 300 zeros are stored as they are:
    // 310 - 254 = 56 key bytes, plus P, T and the 4-byte record number, make 62.
    const auto zeros = Key(310, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    const TPage* page = RoundTrip(*index, PageLeaf, {zeros});
    EXPECT_EQ(page->GetEntryTrailing(1), 254);
    EXPECT_EQ(page->GetCompressedSize(), 310 - 254 + 6);
    // Non-unique keys of 300 bytes equal up to the tie-break: P = 254.
    UseSlot1(*index, 300, false, icFull);
    // 296 bytes are equal before the tie-break, yet P stops at 254. The other 42 are stored again,
    // and the key must still come back whole.
    std::vector<uint8_t> first(300, 'x'), second(300, 'x');
    first[299] = 1;
    second[299] = 2;
    const TPage* pair = RoundTrip(*index, PageLeaf, {first, second});
    EXPECT_EQ(pair->GetEntryPrefix(2), 254);
    EXPECT_TRUE(std::equal(second.begin(), second.end(), pair->GetEntryKey(2)));
}

TEST_F(IndexFiles, CompressionUpkeep) {
    auto index = OpenIndex();
    UseSlot1(*index, 9, false, icFull);
    TPage* page = nullptr;
    ASSERT_TRUE(index->AllocatePage(nullptr, 1, page));
    page->SetKind(PageRootLeaf);
    const std::vector<std::vector<uint8_t>> keys = {Key(9, {1, 'A', 0, 0, 0, 0, 0, 0, 1}),
                                                    Key(9, {1, 'A', 'b', 0, 0, 0, 0, 0, 2}),
                                                    Key(9, {1, 'C', 0, 0, 0, 0, 0, 0, 3})};
    // Inserted out of order, then the middle one removed: the size always
    // equals the sum of the entries' stored sizes.
    for (int32_t order : {0, 2, 1}) {
        // Key 0 goes in first, key 2 after it, then key 1 after entry 1, between the two. That
        // last step gives key 2 a new neighbour to pack against, so the upkeep concerns the entry
        // after the new one as well.
        int32_t position = order == 1 ? 1 : order == 2 ? 1 : 0;
        page->InsertEntry(keys[static_cast<std::size_t>(order)].data(), position);
        page->UpdateCompression(position, true);
    }
    // Adds up the entries afresh as a check on the running size. For the three keys it is 12 + 11
    // + 11 = 34: key 0 drops 3 zeros, key 1 shares 2 bytes and drops 2, key 2 shares 1 and drops
    // 3, and an entry has 6 bytes besides its key.
    auto sum = [&] {
        int32_t total = 0;
        for (int32_t i = 1; i <= page->GetCount(); ++i) total += page->StoredSize(i);
        return total;
    };
    EXPECT_EQ(page->GetCompressedSize(), sum());
    EXPECT_EQ(page->GetEntryPrefix(1), 0);
    EXPECT_EQ(page->GetEntryPrefix(2), 2);
    int32_t position = 1;
    // The size is corrected while the entry and its neighbour can still be read, and only then is
    // the entry deleted. Entry 1 goes, so key 1 has to store the 2 bytes it shared, 13 instead of
    // 11, and the sum becomes 13 + 11 = 24.
    page->UpdateCompression(position, false);
    page->DeleteEntry(position);
    EXPECT_EQ(page->GetEntryPrefix(1), 0);  // the new first entry packs against nothing
    EXPECT_EQ(page->GetCompressedSize(), sum());
    page->RecomputeCompressedSize();
    EXPECT_EQ(page->GetCompressedSize(), sum());
    EXPECT_FALSE(page->IsOverfull());
    index->ReleaseBlock(page);
}

// A page that does not fit its index is refused as it is read, every time.
TEST_F(IndexFiles, DamagedPages) {
    {
        auto index = OpenIndex();
        UseSlot1(*index, 9, false, icFull);
        const auto a = Key(9, {1, 'A', 'n', 'a', 0, 0, 0, 0, 1});
        const auto b = Key(9, {1, 'A', 'n', 'a', 0, 0, 0, 0, 2});
        RoundTrip(*index, PageLeaf, {a, b});                 // page 1: a compressed leaf
        // Page 1 is already in the file and out of memory, so slot 1 can change to plain entries
        // for page 2. The cases below set the compression of the page they read.
        UseSlot1(*index, 9, false, icNone);
        RoundTrip(*index, PageBranch, {a, b});               // page 2: a counted branch
        index->WriteHeader(false);
        index->WriteIndexDescriptors(false);
    }
    const std::vector<uint8_t> good = ReadBytes(IndexPath);
    // Only pages 1 and 2 exist, so the numbers 3 and 7 used below lie beyond the file. 0 may stand
    // for a missing neighbour but not for a child.
    const std::size_t leaf = PageAt(1), branch = PageAt(2);
    // In a page the kind is at 0, the entry count at 1, the prior page at 3, the next page at 7,
    // the size of the entries at 11, and the entries start at 13. The leaf's first entry takes 14
    // bytes, so P and T of the second are at 13 + 14 and 13 + 15. Its P is 5, which leaves no room
    // for a T of 1 before the tie-break. In the branch the child number follows the 9-byte key.
    const struct {
        const char* What;
        std::function<void(std::vector<uint8_t>&)> Damage;
        int32_t Page;
        uint8_t Compression;
        int32_t Index;
        TErrorCode Expected;
    } cases[] = {
        {"sound leaf", [](auto&) {}, 1, icFull, 1, 0},
        {"sound branch", [](auto&) {}, 2, icNone, 1, 0},
        {"kind 5", [&](auto& b) { b[leaf] = 5; }, 1, icFull, 1, VDB_INDEXCORRUPT},
        {"prior page beyond the file", [&](auto& b) { PutInt32(b, leaf + 3, 3); }, 1, icFull, 1, VDB_INDEXCORRUPT},
        {"next page negative", [&](auto& b) { PutInt32(b, leaf + 7, -1); }, 1, icFull, 1, VDB_INDEXCORRUPT},
        {"P beyond the key", [&](auto& b) { b[leaf + 13 + 14] = 10; }, 1, icFull, 1, VDB_INDEXCORRUPT},
        {"T beyond the key", [&](auto& b) { b[leaf + 13 + 1] = 9; }, 1, icFull, 1, VDB_INDEXCORRUPT},
        {"T into the tie-break", [&](auto& b) { b[leaf + 13 + 15] = 1; }, 1, icFull, 1, VDB_INDEXCORRUPT},
        {"compressed size that disagrees", [&](auto& b) { b[leaf + 11] += 1; }, 1, icFull, 1, VDB_INDEXCORRUPT},
        {"entries past the page", [&](auto& b) { b[leaf + 1] = 200; }, 1, icFull, 1, VDB_INDEXCORRUPT},
        {"more entries than a branch holds", [&](auto& b) { b[branch + 1] = 200; }, 2, icNone, 1, VDB_INDEXCORRUPT},
        {"child page beyond the file", [&](auto& b) { PutInt32(b, branch + 13 + 9, 7); }, 2, icNone, 1,
         VDB_INDEXCORRUPT},
        {"child page 0", [&](auto& b) { PutInt32(b, branch + 13 + 9, 0); }, 2, icNone, 1, VDB_INDEXCORRUPT},
        {"entries read without a key size", [](auto&) {}, 1, icFull, NoIndex, VDB_INDEXCORRUPT},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> bytes = good;
        c.Damage(bytes);
        WriteBytes(IndexPath, bytes);
        auto index = OpenIndex();
        UseSlot1(*index, 9, false, c.Compression);
        // Read twice because a refused page must not stay in memory as if it were good: the second
        // GetBlock has to fail with the same code.
        for (int attempt = 0; attempt < 2; ++attempt) {
            TBuffer* buffer = nullptr;
            EXPECT_EQ(ErrorCodeOf([&] { index->GetBlock(nullptr, c.Index, c.Page, false, DirectionNone, buffer); }),
                      c.Expected)
                << c.What;
            index->ReleaseBlock(buffer);
        }
    }
}

TEST_F(IndexFiles, OverfullPageIsNotWritten) {
    auto index = OpenIndex();
    UseSlot1(*index, 300, true, icNone);
    TPage* page = nullptr;
    ASSERT_TRUE(index->AllocatePage(nullptr, 1, page));
    page->SetKind(PageLeaf);
    const auto key = Key(300, {1});
    // InsertEntry takes the fourth key although only three fit: an entry is 300 + 4 bytes, and
    // 1011 / 304 = 3. The limit is enforced when the page is written, and the refused page stays
    // Dirty.
    for (int32_t i = 0; i < 4; ++i) {
        int32_t position = page->GetCount();
        page->InsertEntry(key.data(), position);
    }
    EXPECT_EQ(page->GetCapacity(), Usable / 304);
    EXPECT_TRUE(page->IsOverfull());
    index->ReleaseBlock(page);
    EXPECT_EQ(ErrorCodeOf([&] { index->FlushBuffers(false); }), VDB_INDEXCORRUPT);
    EXPECT_TRUE(page->Dirty);
}

TEST_F(IndexFiles, FreePageChain) {
    auto index = OpenIndex();
    UseSlot1(*index, 9, true, icNone);
    std::vector<TPage*> pages;
    for (int i = 0; i < 3; ++i) {
        TPage* page = nullptr;
        ASSERT_TRUE(index->AllocatePage(nullptr, 1, page));
        page->SetKind(PageLeaf);
        int32_t position = 0;
        const auto key = Key(9, {static_cast<uint8_t>(i + 1)});
        page->InsertEntry(key.data(), position);
        pages.push_back(page);
    }
    // Freeing 2 then 3: 3 heads the chain, then 2.
    index->FreePage(*pages[1]);
    index->FreePage(*pages[2]);
    for (TPage* page : pages) index->ReleaseBlock(page);
    index->FlushBuffers(false);
    index->WriteHeader(false);
    const std::vector<uint8_t> bytes = ReadBytes(IndexPath);
    // The header names the head of the chain, and a freed page names the one after it in its
    // next-page field at byte 7; 0 ends the chain.
    EXPECT_EQ(Int32At(bytes, 25), 3);
    EXPECT_EQ(Int32At(bytes, PageAt(3) + 7), 2);
    EXPECT_EQ(Int32At(bytes, PageAt(2) + 7), 0);
    EXPECT_EQ(bytes[PageAt(3)], PageLeaf);  // a freed page keeps its kind
    EXPECT_EQ(bytes[PageAt(3) + 1], 0);     // and has no entries
    // Now the chain has to be followed through the pages in the file: 3, then 2, which ends it,
    // then page 4 past the end. Page 1 was not freed and is not handed out.
    index->DiscardBuffers();
    for (int32_t expected : {3, 2, 4}) {
        TPage* page = nullptr;
        ASSERT_TRUE(index->AllocatePage(nullptr, 1, page));
        EXPECT_EQ(page->BlockNumber(), expected);
        EXPECT_EQ(page->GetCount(), 0);
        index->ReleaseBlock(page);
    }
    EXPECT_EQ(index->GetFreePage(), 5);
}

TEST_F(IndexFiles, DescriptorChanges) {
    auto index = OpenIndex();
    // The default primary index may be replaced once.
    index->SetPrimaryIndexDescriptor(Definition("x", {1}, 12));
    EXPECT_FALSE(index->IsDefaultPrimaryIndex());
    EXPECT_EQ(index->GetIndexDescriptor(0).GetName(), "");
    EXPECT_EQ(index->GetIndexDescriptor(0).Unique, 1);
    EXPECT_EQ(ErrorCodeOf([&] { index->SetPrimaryIndexDescriptor(Definition("", {2}, 5)); }), VDB_PRIMARYKEYREDEFINE);
    // Slot 0 is not left empty: removing the primary index puts the default one back, and a
    // definition is then no longer refused as a second one.
    index->RemoveIndexDescriptor(0, false);
    EXPECT_TRUE(index->IsDefaultPrimaryIndex());
    try {
        index->SetPrimaryIndexDescriptor(Definition("", {1, 3}, 21));
        ADD_FAILURE();
    } catch (const EVdbEngineError& e) {
        EXPECT_EQ(e.ErrorCode, VDB_SEARCHCOLREQD);
        EXPECT_EQ(e.ErrorFieldName, "Notas");
        EXPECT_EQ(e.ErrorIndexName, "Primary");
    }
    TIndexDesc tooMany = Definition("Muchos", {1}, 12);
    tooMany.FieldCount = 129;
    // The order counts: the first case adds IndNombre, and INDNOMBRE with a trailing blank then
    // clashes with it, as case and trailing blanks make no difference. The refused cases must add
    // nothing, so the count after them is 1.
    const struct {
        TIndexDesc Definition;
        TErrorCode Expected;
    } cases[] = {
        {Definition("IndNombre", {1}, 16), 0},
        {Definition("", {1}, 16), VDB_INDEXNAMEREQUIRED},
        {Definition("1Nombre", {1}, 16), VDB_INVALIDINDEXNAME},
        {Definition("INDNOMBRE ", {2}, 9), VDB_INDEXEXISTS},
        {Definition(" Otro", {2}, 9), VDB_INVALIDINDEXNAME},
        {Definition("IndNotas", {3}, 13), VDB_SEARCHCOLREQD},
        {tooMany, VDB_INDEXLIMIT},
    };
    for (const auto& c : cases) EXPECT_EQ(ErrorCodeOf([&] { index->AddIndexDescriptor(c.Definition); }), c.Expected);
    EXPECT_EQ(index->GetSecondaryIndexCount(), 1);
    EXPECT_TRUE(index->IndexNameExists("INDNOMBRE"));
    for (int i = 2; i <= 30; ++i) {
        index->AddIndexDescriptor(Definition("Ind" + std::to_string(i), {2}, 9));
        // Distinct root pages show whether the removal below moves them along with their
        // descriptors.
        index->SetRootPage(i, 100 + i);
    }
    EXPECT_EQ(ErrorCodeOf([&] { index->AddIndexDescriptor(Definition("Ind31", {2}, 9)); }), VDB_INDEXLIMIT);
    // Removing index 3 of 30 moves 4 .. 30 down a slot.
    index->RemoveIndexDescriptor(3, true);
    EXPECT_EQ(index->GetSecondaryIndexCount(), 29);
    // Slot 3 now holds Ind4 with root page 104, and slot 29 holds Ind30 with 130.
    for (int n = 3; n <= 29; ++n) {
        EXPECT_EQ(index->GetIndexDescriptor(n).GetName(), "Ind" + std::to_string(n + 1));
        EXPECT_EQ(index->GetRootPage(n), 100 + n + 1);
    }
    // The unary plus makes a plain int of the field, so EXPECT_EQ gets a value and not a reference
    // into the descriptor.
    EXPECT_EQ(+index->GetIndexDescriptor(30).KeySize, 0);
    EXPECT_EQ(index->GetRootPage(30), 0);
    EXPECT_EQ(index->GetIndexDescriptor(2).GetName(), "Ind2");
    // Written and read back: slots beyond the count stay empty.
    index->WriteHeader(false);
    index->WriteIndexDescriptors(false);
    auto reread = OpenIndex();
    EXPECT_EQ(reread->GetIndexDescriptor(29).GetName(), "Ind30");
    EXPECT_EQ(+reread->GetIndexDescriptor(30).KeySize, 0);
    EXPECT_EQ(ReadBytes(IndexPath)[DescAt(30) + 61], 0);
}

TEST_F(IndexFiles, OpeningDamagedFiles) {
    const std::vector<uint8_t> good = ReadBytes(IndexPath);
    // Byte 8 is the version and byte 33 the number of secondary indexes, 30 at most. The key size
    // case sets 0x03F0 = 1008, which with a 4-byte page number makes 1012, one more than the 1011
    // bytes a page has for entries.
    const struct {
        const char* What;
        std::function<void(std::vector<uint8_t>&)> Damage;
        TErrorCode Expected;
    } cases[] = {
        {"older version", [](auto& b) { b[8] = 5; }, VDB_OLDVERSION},
        {"unknown version", [](auto& b) { b[8] = 9; }, VDB_BADSIGNATURE},
        {"foreign signature", [](auto& b) { b[9] ^= 0x40; }, VDB_BADSIGNATURE},
        {"31 secondary indexes", [](auto& b) { b[33] = 31; }, VDB_HEADERCORRUPT},
        {"key size beyond the page", [](auto& b) { b[DescAt(0) + 61] = 0xF0; b[DescAt(0) + 62] = 0x03; },
         VDB_HEADERCORRUPT},
        // Cut inside the descriptors or empty: reported, not taken for a missing file.
        {"cut inside the descriptors", [](auto& b) { b.resize(0x6200 - 1); }, VDB_HEADERCORRUPT},
        {"cut inside the header", [](auto& b) { b.resize(100); }, VDB_HEADERCORRUPT},
        {"empty", [](auto& b) { b.clear(); }, VDB_HEADERCORRUPT},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> bytes = good;
        c.Damage(bytes);
        WriteBytes(IndexPath, bytes);
        // Built here rather than with OpenIndex, because the object has to outlive the failed Open
        // to be asked whether it is open.
        TIndexFile index(&Table, Data, Engine);
        index.Name = IndexPath;
        EXPECT_EQ(ErrorCodeOf([&] { index.Open(); }), c.Expected) << c.What;
        EXPECT_FALSE(index.IsOpen()) << c.What;
    }
    std::filesystem::remove(IndexPath);
    TIndexFile missing(&Table, Data, Engine);
    missing.Name = IndexPath;
    EXPECT_EQ(ErrorCodeOf([&] { missing.Open(); }), VDB_OSENOENT);
    // The page size comes from the data header.
    Data.Close();
    {
        TDataFile data(&Table, Engine);
        MakeDataFile(data, DataPath, WithOffsets({Field(1, "Nombre", TYPE_STRING, 10)}), 512, 512);
    }
    Data.Open();
    WriteBytes(IndexPath, good);
    TIndexFile small(&Table, Data, Engine);
    small.Name = IndexPath;
    EXPECT_EQ(ErrorCodeOf([&] { small.Open(); }), VDB_HEADERCORRUPT);
}

// The open-time check: one inconsistency at a time.
TEST_F(IndexFiles, CheckHeader) {
    using TChange = std::function<void(TIndexFile&)>;
    auto secondary = [](TIndexDesc desc) -> TChange {
        return [=](TIndexFile& index) {
            index.SetSecondaryIndexCount(1);
            index.ReplaceIndexDescriptor(1, desc);
        };
    };
    // The changes are made in memory only. A new index has no pages, so a chain or root that names
    // page 1 already points past the end. The limit on a key is 1011 / 3 = 337 bytes and leaves
    // out the tie-break: eight strings of 40 give 8 x 42 = 336 and pass, though their KeySize is
    // 340.
    const struct {
        const char* What;
        TChange Change;
        TErrorCode Expected;
    } cases[] = {
        {"sound", [](TIndexFile&) {}, 0},
        {"sound secondary", secondary(Definition("IndNombre", {1, 2}, 21)), 0},
        {"free chain beyond the file", [](TIndexFile& i) { i.SetFreePage(1); }, VDB_HEADERCORRUPT},
        {"secondary name with a digit first", secondary(Definition("9Ind", {1}, 16)), VDB_HEADERCORRUPT},
        {"duplicate secondary names",
         [](TIndexFile& i) {
             i.SetSecondaryIndexCount(2);
             i.ReplaceIndexDescriptor(1, Definition("Ind", {1}, 16));
             i.ReplaceIndexDescriptor(2, Definition(" IND", {2}, 9));
         },
         VDB_HEADERCORRUPT},
        {"named primary", [](TIndexFile& i) { TIndexDesc d = DefaultPrimaryIndexDesc(); d.SetName("P"); i.ReplaceIndexDescriptor(0, d); },
         VDB_HEADERCORRUPT},
        {"primary not unique", [](TIndexFile& i) { TIndexDesc d = DefaultPrimaryIndexDesc(); d.Unique = 0; i.ReplaceIndexDescriptor(0, d); },
         VDB_HEADERCORRUPT},
        {"gap in the key fields", [](TIndexFile& i) {
             TIndexDesc d = Definition("Ind", {1, 0, 2}, 21);
             i.SetSecondaryIndexCount(1);
             i.ReplaceIndexDescriptor(1, d);
         }, VDB_HEADERCORRUPT},
        {"field the table lacks", secondary(Definition("Ind", {7}, 9)), VDB_HEADERCORRUPT},
        {"BLOB key field", secondary(Definition("Ind", {3}, 13)), VDB_HEADERCORRUPT},
        {"RecordHash key field", secondary(Definition("Ind", {RecordHashKeyField}, 21)), 0},
        // Nine strings of 40: 9 x 42 = 378 key bytes, over 1011 / 3.
        {"key over a third of the page", secondary(Definition("Ind", {4, 4, 4, 4, 4, 4, 4, 4, 4}, 382)), VDB_HEADERCORRUPT},
        {"key of a third of the page", secondary(Definition("Ind", {4, 4, 4, 4, 4, 4, 4, 4}, 340)), 0},
        {"root page beyond the file", [](TIndexFile& i) { i.SetRootPage(0, 1); }, VDB_HEADERCORRUPT},
        {"data chain beyond the file", [](TIndexFile& i) { i.SetDataRootPage(31, 2); }, VDB_HEADERCORRUPT},
        {"text index renamed", [](TIndexFile& i) { TIndexDesc d = DefaultTextIndexDesc(); d.SetName("Texto"); i.ReplaceIndexDescriptor(31, d); },
         VDB_HEADERCORRUPT},
        {"text index counted", [](TIndexFile& i) { TIndexDesc d = DefaultTextIndexDesc(); d.Uncounted = 0; i.ReplaceIndexDescriptor(31, d); },
         VDB_HEADERCORRUPT},
        {"text index over a memo", [](TIndexFile& i) { TIndexDesc d = DefaultTextIndexDesc(); d.FieldNumbers[0] = 3; d.FieldNumbers[1] = 4; i.ReplaceIndexDescriptor(31, d); },
         0},
        {"text index over an integer", [](TIndexFile& i) { TIndexDesc d = DefaultTextIndexDesc(); d.FieldNumbers[0] = 2; i.ReplaceIndexDescriptor(31, d); },
         VDB_HEADERCORRUPT},
    };
    for (const auto& c : cases) {
        MakeTable();
        auto index = OpenIndex();
        c.Change(*index);
        EXPECT_EQ(ErrorCodeOf([&] { index->CheckHeader(); }), c.Expected) << c.What;
    }
}

// Verification and repair: the texts of both modes and what repair leaves.
TEST_F(IndexFiles, VerificationAndRepairTexts) {
    // Index 1 has the right key size, 12 + 5 + 4 = 21, so no size is reported for it beside the
    // gap and the count. Index 4 claims 3 fields but has one, and its root page 9 does not exist.
    auto damage = [&](TIndexFile& index) {
        index.SetSecondaryIndexCount(4);
        index.ReplaceIndexDescriptor(1, Definition("IndNombre", {1, 0, 2}, 21));  // a gap
        index.ReplaceIndexDescriptor(2, Definition("2Ind", {2}, 7));             // bad name, wrong key size
        index.ReplaceIndexDescriptor(3, Definition("indnombre", {4, 4, 4, 4, 4, 4, 4, 4, 4}, 382));  // too big
        TIndexDesc count = Definition("IndEdad", {2}, 9);
        count.FieldCount = 3;
        index.ReplaceIndexDescriptor(4, count);
        index.SetRootPage(4, 9);
        TIndexDesc primary = DefaultPrimaryIndexDesc();
        primary.SetName("P");
        index.ReplaceIndexDescriptor(0, primary);
        index.WriteHeader(false);
        index.WriteIndexDescriptors(false);
    };
    // Both IndNombre and indnombre are duplicates when only checked; repair
    // renames the first, and the second no longer clashes.
    const std::vector<std::string> check = {
        "Invalid primary index definition",
        "Duplicate index name for index IndNombre",
        "Invalid field number 0 in index IndNombre",
        "Invalid key field count of 3 for index IndNombre",
        "Invalid index name for index 2Ind",
        "Invalid key size of 7 for index 2Ind",
        "Duplicate index name for index indnombre",
        "Invalid key size of 378 for index indnombre",
        "Invalid key field count of 3 for index IndEdad",
        "Invalid root page pointer for index IndEdad",
    };
    // A fix takes effect at once, so after the rename the texts speak of _IndNombre. The 378 is 9
    // x 42, the fields without the tie-break, while the descriptor says 382.
    const std::vector<std::string> repair = {
        "Invalid primary index definition, error fixed",
        "Duplicate index name for index IndNombre, error fixed",
        "Invalid field number 0 in index _IndNombre, error fixed and field removed from index",
        "Invalid key field count of 3 for index _IndNombre, error fixed",
        "Invalid index name for index 2Ind, error fixed",
        "Invalid key size of 7 for index _2Ind, error fixed",
        "Invalid key size of 378 for index indnombre, error fixed and index removed",
        "Invalid key field count of 3 for index IndEdad, error fixed",
        "Invalid root page pointer for index IndEdad, error fixed",
    };
    {
        auto index = OpenIndex();
        damage(*index);
    }
    {
        auto index = OpenIndex();
        EXPECT_FALSE(index->VerifyHeader(nullptr, true));
        EXPECT_EQ(Table.Log, check);
    }
    Table.Log.clear();
    // This open finds the same faults again, which shows that check mode changed nothing in the
    // file.
    auto index = OpenIndex();
    EXPECT_FALSE(index->VerifyHeader(nullptr, false));
    EXPECT_EQ(Table.Log, repair);
    // The gap closed, names and sizes fixed, the oversized index removed.
    EXPECT_EQ(index->GetSecondaryIndexCount(), 3);
    const TIndexDesc& first = index->GetIndexDescriptor(1);
    // Field 2 moves up into the gap and the place it leaves becomes 0, so the list agrees with the
    // count of 2.
    EXPECT_EQ(+first.FieldNumbers[0], 1);
    EXPECT_EQ(+first.FieldNumbers[1], 2);
    EXPECT_EQ(+first.FieldNumbers[2], 0);
    EXPECT_EQ(first.GetName(), "_IndNombre");
    EXPECT_EQ(first.FieldCount, 2);
    EXPECT_EQ(index->GetIndexDescriptor(2).GetName(), "_2Ind");
    // Edad needs 5 bytes and the tie-break 4, so 7 becomes 9.
    EXPECT_EQ(+index->GetIndexDescriptor(2).KeySize, 9);
    // IndEdad was in slot 4 and moved down when the index before it was removed.
    EXPECT_EQ(index->GetIndexDescriptor(3).GetName(), "IndEdad");
    EXPECT_EQ(index->GetIndexDescriptor(3).FieldCount, 1);
    EXPECT_EQ(index->GetIndexDescriptor(0).GetName(), "");
    EXPECT_TRUE(index->DescriptorsModified());
    index->SetRootPage(3, 0);  // the trees are rebuilt by table repair
    Table.Log.clear();
    // The second pass must find nothing, so no fix may cause another fault.
    EXPECT_TRUE(index->VerifyHeader(nullptr, true)) << ::testing::PrintToString(Table.Log);
    EXPECT_NO_THROW(index->CheckHeader());
}

TEST_F(IndexFiles, EncryptedFile) {
    const TDigest check = Table.UsePassword("Clave");
    // The digest goes to the data file alone; the index is given none and finds out about the
    // encryption through the table and data file it is built on.
    MakeTable(PageSize, &check);
    const std::vector<uint8_t> bytes = ReadBytes(IndexPath);
    EXPECT_EQ(std::search(bytes.begin(), bytes.end(), std::begin("Sys Text"), std::end("Sys Text") - 1), bytes.end());
    auto index = OpenIndex();
    index->CheckHeader();
    // Takes the 512 bytes as they stand in the file, to compare them with the header the open
    // index holds. Equal bytes would mean that it was stored in plain form.
    TIndexHeader header;
    std::memcpy(&header, bytes.data(), 512);
    EXPECT_NE(std::memcmp(&header, &index->HeaderImage(), 512), 0);  // plain only in memory
    UseSlot1(*index, 9, false, icFull);
    const auto key = Key(9, {1, 'A', 'n', 'a', 0, 0, 0, 0, 1});
    const TPage* page = RoundTrip(*index, PageLeaf, {key});
    EXPECT_TRUE(std::equal(key.begin(), key.end(), page->GetEntryKey(1)));
    const std::vector<uint8_t> after = ReadBytes(IndexPath);
    EXPECT_NE(after[PageAt(1)], PageLeaf);
}

// Neighbouring pages flushed in one run: an encrypted file enciphers them
// side by side, each still as a chain of its own, so each reads back alone;
// a plain file's pages stay plain.
TEST_F(IndexFiles, PagesFlushedTogetherReadBackOneByOne) {
    for (const bool encrypted : {false, true}) {
        SCOPED_TRACE(encrypted ? "encrypted" : "plain");
        const TDigest check = encrypted ? Table.UsePassword("Clave") : TDigest{};
        MakeTable(PageSize, encrypted ? &check : nullptr);
        auto index = OpenIndex();
        UseSlot1(*index, 9, false, icFull);
        constexpr int32_t Pages = 6;
        // The second byte differs from page to page, so a page read back under the wrong number
        // shows in its key.
        const auto keyOf = [](int32_t n) { return Key(9, {1, static_cast<uint8_t>('A' + n), 'n', 'a', 'x'}); };
        std::vector<int32_t> numbers;
        for (int32_t n = 0; n < Pages; ++n) {
            TPage* page = nullptr;
            ASSERT_TRUE(index->AllocatePage(nullptr, 1, page));
            page->SetKind(PageLeaf);
            int32_t position = 0;
            page->InsertEntry(keyOf(n).data(), position);
            page->SetEntryLink(position, 100 + n);
            page->UpdateCompression(position, true);
            numbers.push_back(page->BlockNumber());
            index->ReleaseBlock(page);
        }
        // One flush for six changed pages that lie next to each other in the file; a flush inside
        // the loop would write them singly.
        index->FlushBuffers(false);
        index->DiscardBuffers();
        const std::vector<uint8_t> bytes = ReadBytes(IndexPath);
        // Part of the key with n = 2. A page with one entry has no earlier key to share a prefix
        // with, so the letters stand together in a plain file even under full packing. Finding
        // them there shows that the search works, and not finding them means the page was
        // enciphered.
        const std::string plainKey = "Cnax";
        EXPECT_EQ(std::search(bytes.begin(), bytes.end(), plainKey.begin(), plainKey.end()) == bytes.end(), encrypted);
        for (int32_t n = 0; n < Pages; ++n) {
            TBuffer* buffer = nullptr;
            ASSERT_TRUE(index->GetBlock(nullptr, 1, numbers[static_cast<std::size_t>(n)], false, DirectionNone, buffer));
            const auto* page = static_cast<const TPage*>(buffer);
            EXPECT_EQ(page->GetKind(), PageLeaf) << n;
            ASSERT_EQ(page->GetCount(), 1) << n;
            const auto key = keyOf(n);
            EXPECT_TRUE(std::equal(key.begin(), key.end(), page->GetEntryKey(1))) << n;
            EXPECT_EQ(page->GetEntryLink(1), 100 + n);
            index->ReleaseBlock(buffer);
        }
    }
}

}  // namespace
}  // namespace vesora
