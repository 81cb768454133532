// The BLOB file: values across block boundaries, the free-block chain in
// release and reuse order, revisions, damaged chains and blocks, encryption,
// opening checks, and the verification and repair of the header.
#include "engine/core/blob_file.h"

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>

#include "engine/core/data_engine.h"
#include "engine_test_support.h"
#include "table_file_fixture.h"
#include "temp_dir.h"

namespace vesora {
namespace {

using testing::ErrorCodeOf;
using testing::Field;
using testing::Int32At;
using testing::PutInt32;
using testing::MakeDataFile;
using testing::ReadBytes;
using testing::SampleBytes;
using testing::TStandInTable;
using testing::TTempDir;
using testing::WithOffsets;
using testing::WriteBytes;

constexpr int32_t BlockSize = 512;
constexpr int32_t Room = BlockSize - 18;

std::size_t BlockAt(int32_t block) { return 512 + static_cast<std::size_t>(block - 1) * BlockSize; }

class BlobFiles : public ::testing::Test {
protected:
    BlobFiles() { Engine.StartEngine("vdb.lck"); }

    void Make(int32_t blockSize = BlockSize, const TDigest* check = nullptr) {
        TDataFile data(&Table, Engine);
        MakeDataFile(data, DataPath, WithOffsets({Field(1, "Notas", TYPE_BLOB, 0, SUBTYPE_MEMO)}), blockSize, 1024, check);
        Data.Name = DataPath;
        Data.Open();
        TBlobFile blob(&Table, Data, Engine);
        blob.Name = BlobPath;
        blob.CreateFile();
        blob.WriteHeader(true);
    }
    std::unique_ptr<TBlobFile> OpenBlob() {
        auto blob = std::make_unique<TBlobFile>(&Table, Data, Engine);
        blob->Name = BlobPath;
        blob->Open();
        return blob;
    }
    // The file as `good` holds it, damaged as the case says, opened afresh.
    std::unique_ptr<TBlobFile> OpenDamaged(const std::vector<uint8_t>& good,
                                           const std::function<void(std::vector<uint8_t>&)>& damage) {
        std::vector<uint8_t> bytes = good;
        damage(bytes);
        WriteBytes(BlobPath, bytes);
        return OpenBlob();
    }
    // Writes the value over the chain and saves blocks and header.
    void Store(TBlobFile& blob, int32_t& first, int32_t revision, const std::vector<uint8_t>& value) {
        ASSERT_TRUE(blob.WriteValue(nullptr, first, revision, value.data(), static_cast<int32_t>(value.size())));
        blob.FlushBuffers(false);
        blob.WriteHeader(false);
    }
    std::vector<uint8_t> Load(TBlobFile& blob, int32_t first, int32_t revision) {
        std::vector<uint8_t> bytes;
        EXPECT_EQ(blob.ReadValue(nullptr, first, revision, bytes), TBlobReadResult::Read);
        return bytes;
    }

    TDataEngine Engine;
    TTempDir Dir;
    TStandInTable Table{Engine};
    std::string DataPath = Dir.File("BdPrueba.dat");
    std::string BlobPath = Dir.File("BdPrueba.blb");
    TDataFile Data{&Table, Engine};
};

TEST_F(BlobFiles, NewFileBytes) {
    Make();
    const std::vector<uint8_t> bytes = ReadBytes(BlobPath);
    ASSERT_EQ(bytes.size(), 512u);
    EXPECT_EQ(Int32At(bytes, 0), 1);
    EXPECT_EQ(bytes[8], 6);
    EXPECT_EQ(std::memcmp(bytes.data() + 9, Engine.EngineSignatureDigest().data(), 16), 0);
    EXPECT_EQ(Int32At(bytes, 25), 0);  // FreeBlock
    EXPECT_EQ(Int32At(bytes, 29), 1);  // NextBlock
    auto blob = OpenBlob();
    EXPECT_EQ(blob->GetFreeBlock(), 1);
    EXPECT_EQ(blob->GetBufferSize(), Room);
    blob->VerifyHeader();
}

// Lengths around one block's room: the blocks used, their links and lengths.
TEST_F(BlobFiles, ValuesAcrossBlocks) {
    Make();
    auto blob = OpenBlob();
    const struct {
        int32_t Length;
        int32_t Blocks;
    } cases[] = {{0, 0}, {1, 1}, {Room, 1}, {Room + 1, 2}, {3 * Room, 3}, {3 * Room + 7, 4}};
    for (const auto& c : cases) {
        const std::vector<uint8_t> value = SampleBytes(static_cast<std::size_t>(c.Length), static_cast<uint32_t>(c.Length));
        int32_t first = 0;
        const int32_t before = blob->GetNextBlock();
        Store(*blob, first, 7, value);
        EXPECT_EQ(blob->GetNextBlock() - before, c.Blocks) << c.Length;
        EXPECT_EQ(first == 0, c.Length == 0) << c.Length;
        EXPECT_EQ(Load(*blob, first, 7), value) << c.Length;
        if (c.Length == 0) continue;
        const std::vector<uint8_t> bytes = ReadBytes(BlobPath);
        int32_t block = first, prior = 0, total = 0;
        for (int32_t n = 0; n < c.Blocks; ++n) {
            const std::size_t at = BlockAt(block);
            EXPECT_EQ(Int32At(bytes, at), prior);
            EXPECT_EQ(Int32At(bytes, at + 10), 7);  // the revision in every block
            EXPECT_EQ(Int32At(bytes, at + 14), n == 0 ? c.Length : 0);
            total += bytes[at + 8] | bytes[at + 9] << 8;
            prior = block;
            block = Int32At(bytes, at + 4);
        }
        EXPECT_EQ(block, 0) << c.Length;  // the chain ends at its last block
        EXPECT_EQ(total, c.Length);
    }
}

TEST_F(BlobFiles, FreeChainOrder) {
    Make();
    auto blob = OpenBlob();
    int32_t first = 0;
    Store(*blob, first, 1, SampleBytes(3 * Room));  // blocks 1, 2, 3
    // Shortening to one block gives back 2, then 3: 3 heads the chain, then 2.
    Store(*blob, first, 2, SampleBytes(10));
    EXPECT_EQ(first, 1);
    const std::vector<uint8_t> bytes = ReadBytes(BlobPath);
    EXPECT_EQ(Int32At(bytes, 25), 3);
    EXPECT_EQ(Int32At(bytes, BlockAt(3) + 4), 2);
    EXPECT_EQ(Int32At(bytes, BlockAt(2) + 4), 0);
    EXPECT_EQ(Int32At(bytes, BlockAt(1) + 4), 0);
    // A new value takes 3, then 2, then appends 4.
    int32_t second = 0;
    Store(*blob, second, 3, SampleBytes(3 * Room, 5));
    EXPECT_EQ(second, 3);
    const std::vector<uint8_t> after = ReadBytes(BlobPath);
    EXPECT_EQ(Int32At(after, BlockAt(3) + 4), 2);
    EXPECT_EQ(Int32At(after, BlockAt(2) + 4), 4);
    EXPECT_EQ(Int32At(after, BlockAt(2)), 3);  // prior links back
    EXPECT_EQ(blob->GetFreeBlock(), 5);
    EXPECT_EQ(Load(*blob, second, 3), SampleBytes(3 * Room, 5));
    // Emptying a value gives back its whole chain.
    Store(*blob, second, 4, {});
    EXPECT_EQ(second, 0);
    EXPECT_EQ(blob->GetFreeBlock(), 4);
    EXPECT_EQ(Load(*blob, first, 2), SampleBytes(10));
}

TEST_F(BlobFiles, AnotherRevisionIsReadAgain) {
    Make();
    auto blob = OpenBlob();
    int32_t first = 0;
    Store(*blob, first, 5, SampleBytes(2 * Room));
    std::vector<uint8_t> bytes;
    EXPECT_EQ(blob->ReadValue(nullptr, first, 4, bytes), TBlobReadResult::Again);
    // A second block rewritten by another session under a new revision.
    std::vector<uint8_t> file = ReadBytes(BlobPath);
    PutInt32(file, BlockAt(2) + 10, 6);
    WriteBytes(BlobPath, file);
    auto fresh = OpenBlob();
    EXPECT_EQ(fresh->ReadValue(nullptr, first, 5, bytes), TBlobReadResult::Again);
}

// Damaged chains and blocks: the error, never bytes from elsewhere.
TEST_F(BlobFiles, DamagedChains) {
    Make();
    {
        auto blob = OpenBlob();
        int32_t first = 0;
        Store(*blob, first, 5, SampleBytes(2 * Room + 10));  // blocks 1, 2, 3
    }
    const std::vector<uint8_t> good = ReadBytes(BlobPath);
    const struct {
        const char* What;
        std::function<void(std::vector<uint8_t>&)> Damage;
        int32_t First;
        TErrorCode Expected;
    } cases[] = {
        {"sound", [](auto&) {}, 1, 0},
        {"first block beyond the file", [](auto&) {}, 4, VDB_MEMOCORRUPT},
        {"first block negative", [](auto&) {}, -2, VDB_MEMOCORRUPT},
        {"next link beyond the file", [](auto& b) { PutInt32(b, BlockAt(1) + 4, 9); }, 1, VDB_MEMOCORRUPT},
        {"next link negative", [](auto& b) { PutInt32(b, BlockAt(2) + 4, -1); }, 1, VDB_MEMOCORRUPT},
        // 1 -> 2 -> 3 -> 2 ...: more visits than the file has blocks.
        {"chain that loops", [](auto& b) { PutInt32(b, BlockAt(3) + 4, 2); PutInt32(b, BlockAt(1) + 14, 2 * Room + 20); },
         1, VDB_MEMOCORRUPT},
        {"length longer than the file", [](auto& b) { PutInt32(b, BlockAt(1) + 14, 4 * Room); }, 1, VDB_MEMOCORRUPT},
        {"negative length", [](auto& b) { PutInt32(b, BlockAt(1) + 14, -1); }, 1, VDB_MEMOCORRUPT},
        {"chain shorter than the length", [](auto& b) { PutInt32(b, BlockAt(2) + 4, 0); }, 1, VDB_ENDOFBLOB},
        {"data length beyond the block", [](auto& b) { b[BlockAt(2) + 8] = 0xFF; b[BlockAt(2) + 9] = 0x01; }, 1,
         VDB_MEMOCORRUPT},
    };
    for (const auto& c : cases) {
        auto blob = OpenDamaged(good, c.Damage);
        std::vector<uint8_t> value;
        EXPECT_EQ(ErrorCodeOf([&] { blob->ReadValue(nullptr, c.First, 5, value); }), c.Expected) << c.What;
        // No block stays pinned after a failure, and a bad block is not kept.
        EXPECT_NO_THROW(blob->FlushBuffers(false)) << c.What;
        EXPECT_EQ(ErrorCodeOf([&] { blob->ReadValue(nullptr, c.First, 5, value); }), c.Expected) << c.What;
    }
    // A rewrite over a looping chain stops instead of going round.
    std::vector<uint8_t> bytes = good;
    PutInt32(bytes, BlockAt(3) + 4, 1);
    WriteBytes(BlobPath, bytes);
    auto blob = OpenBlob();
    int32_t first = 1;
    const std::vector<uint8_t> longer = SampleBytes(5 * Room);
    EXPECT_EQ(ErrorCodeOf([&] { blob->WriteValue(nullptr, first, 6, longer.data(), 5 * Room); }), VDB_MEMOCORRUPT);
    blob->DiscardBuffers();
    // So does a free chain that hands out a block of the chain being written.
    bytes = good;
    PutInt32(bytes, 25, 2);  // the free chain names block 2, which is in use
    WriteBytes(BlobPath, bytes);
    auto other = OpenBlob();
    first = 1;
    EXPECT_EQ(ErrorCodeOf([&] { other->WriteValue(nullptr, first, 6, longer.data(), 5 * Room); }), VDB_MEMOCORRUPT);
}

TEST_F(BlobFiles, BlockDataBounds) {
    Make();
    auto blob = OpenBlob();
    TBlock* block = nullptr;
    ASSERT_TRUE(blob->TakeBlock(nullptr, block));
    const std::vector<uint8_t> data = SampleBytes(Room);
    EXPECT_EQ(block->WriteData(0, Room, data.data()), Room);
    EXPECT_EQ(ErrorCodeOf([&] { block->WriteData(1, Room, data.data()); }), VDB_INVALIDBLOBLEN);
    EXPECT_EQ(ErrorCodeOf([&] { block->WriteData(0, Room + 1, data.data()); }), VDB_INVALIDBLOBLEN);
    std::vector<uint8_t> out(Room + 1);
    EXPECT_EQ(ErrorCodeOf([&] { block->ReadData(0, Room + 1, out.data()); }), VDB_INVALIDBLOBLEN);
    block->SetDataLength(10);
    EXPECT_EQ(block->ReadData(0, 20, out.data()), 10);
    EXPECT_EQ(block->ReadData(4, 20, out.data()), 6);
    EXPECT_EQ(block->ReadData(12, 20, out.data()), 0);
    blob->ReleaseBlock(block);
}

// Flushed images are put into an area nobody cleared: a block writes every
// byte of its place, a short value's unused room included.
TEST_F(BlobFiles, ABlockFillsItsWholePlaceOfAWriteArea) {
    Make();
    auto blob = OpenBlob();
    TBlock* block = nullptr;
    ASSERT_TRUE(blob->TakeBlock(nullptr, block));
    const std::vector<uint8_t> data = SampleBytes(7);
    block->WriteData(0, 7, data.data());
    block->SetDataLength(7);
    std::vector<uint8_t> used(BlockSize, 0xA5);
    std::vector<uint8_t> cleared(BlockSize, 0);
    block->StoreImage(used.data());
    block->StoreImage(cleared.data());
    blob->ReleaseBlock(block);
    EXPECT_EQ(used, cleared);
}

TEST_F(BlobFiles, OpeningChecks) {
    Make();
    const std::vector<uint8_t> good = ReadBytes(BlobPath);
    const struct {
        const char* What;
        std::function<void(std::vector<uint8_t>&)> Damage;
        TErrorCode Expected;
    } cases[] = {
        {"older version", [](auto& b) { b[8] = 4; }, VDB_OLDVERSION},
        {"unknown version", [](auto& b) { b[8] = 7; }, VDB_BADSIGNATURE},
        {"foreign signature", [](auto& b) { b[20] ^= 1; }, VDB_BADSIGNATURE},
        {"header cut short", [](auto& b) { b.resize(100); }, VDB_READERR},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> bytes = good;
        c.Damage(bytes);
        WriteBytes(BlobPath, bytes);
        TBlobFile blob(&Table, Data, Engine);
        blob.Name = BlobPath;
        EXPECT_EQ(ErrorCodeOf([&] { blob.Open(); }), c.Expected) << c.What;
        EXPECT_FALSE(blob.IsOpen());
    }
    // The block size comes from the data header and must be one a table can have.
    for (const int32_t size : {0, 18, 63, 65537}) {
        Data.Close();
        TDataFile data(&Table, Engine);
        MakeDataFile(data, DataPath, WithOffsets({Field(1, "Notas", TYPE_BLOB, 0, SUBTYPE_MEMO)}), size);
        Data.Open();
        WriteBytes(BlobPath, good);
        TBlobFile blob(&Table, Data, Engine);
        blob.Name = BlobPath;
        EXPECT_EQ(ErrorCodeOf([&] { blob.Open(); }), VDB_HEADERCORRUPT) << size;
    }
}

TEST_F(BlobFiles, HeaderVerificationAndRepair) {
    Make();
    {
        auto blob = OpenBlob();
        int32_t first = 0;
        Store(*blob, first, 1, SampleBytes(2 * Room));
    }
    std::vector<uint8_t> bytes = ReadBytes(BlobPath);
    PutInt32(bytes, 25, 3);                                // FreeBlock beyond the two blocks
    bytes.resize(bytes.size() + BlockSize / 2);            // half a block too long
    WriteBytes(BlobPath, bytes);
    const std::vector<std::string> check = {"BLOB blocks not aligned on even block size boundaries",
                                            "Invalid free BLOB block pointer in header"};
    {
        auto blob = OpenBlob();
        EXPECT_EQ(ErrorCodeOf([&] { blob->VerifyHeader(); }), VDB_HEADERCORRUPT);
        EXPECT_FALSE(blob->RepairHeader(nullptr, true));
        EXPECT_EQ(Table.Log, check);
        EXPECT_EQ(ReadBytes(BlobPath).size(), bytes.size());
    }
    Table.Log.clear();
    {
        auto blob = OpenBlob();
        EXPECT_FALSE(blob->RepairHeader(nullptr, false));
        EXPECT_EQ(Table.Log, (std::vector<std::string>{check[0] + ", error fixed", check[1] + ", error fixed"}));
        EXPECT_EQ(ReadBytes(BlobPath).size(), 512u + 2 * BlockSize);
        blob->WriteHeader(false);
    }
    // A wrong block count alone.
    bytes = ReadBytes(BlobPath);
    PutInt32(bytes, 29, 9);
    WriteBytes(BlobPath, bytes);
    Table.Log.clear();
    auto blob = OpenBlob();
    EXPECT_FALSE(blob->RepairHeader(nullptr, false));
    EXPECT_EQ(Table.Log, (std::vector<std::string>{"Physical BLOB block count not correct, error fixed"}));
    EXPECT_EQ(blob->GetNextBlock(), 3);
    Table.Log.clear();
    EXPECT_TRUE(blob->RepairHeader(nullptr, true));
}

TEST_F(BlobFiles, EncryptedFile) {
    const TDigest check = Table.UsePassword("Clave");
    Make(BlockSize, &check);
    const std::vector<uint8_t> value = SampleBytes(Room + 40);
    {
        auto blob = OpenBlob();
        int32_t first = 0;
        Store(*blob, first, 1, value);
        EXPECT_EQ(first, 1);
    }
    const std::vector<uint8_t> bytes = ReadBytes(BlobPath);
    EXPECT_NE(bytes[8], 6);  // neither version nor signature in plain text
    EXPECT_NE(std::memcmp(bytes.data() + 9, Engine.EngineSignatureDigest().data(), 16), 0);
    EXPECT_EQ(std::search(bytes.begin(), bytes.end(), value.begin(), value.begin() + 64), bytes.end());
    auto blob = OpenBlob();
    EXPECT_EQ(Load(*blob, 1, 1), value);
}

// A block read from an enciphered file is deciphered only as far as its data
// reach; whatever then needs the rest of the block (a longer data length, a
// rewrite, a copy) must see it exactly as stored.
TEST_F(BlobFiles, EncryptedBlocksReadPartlyStayWhole) {
    const TDigest check = Table.UsePassword("Clave");
    Make(BlockSize, &check);
    const std::vector<uint8_t> value = SampleBytes(Room + 40);  // block 2 holds 40 bytes
    {
        auto blob = OpenBlob();
        int32_t first = 0;
        Store(*blob, first, 1, value);
    }
    const std::vector<uint8_t> stored = ReadBytes(BlobPath);
    const std::vector<uint8_t> image(stored.begin() + static_cast<std::ptrdiff_t>(BlockAt(2)),
                                     stored.begin() + static_cast<std::ptrdiff_t>(BlockAt(2) + BlockSize));
    std::vector<uint8_t> plain = image;
    OpenBlob()->DecipherArea(plain.data(), BlockSize);
    const std::vector<uint8_t> room(plain.begin() + 18, plain.end());
    ASSERT_TRUE(std::equal(value.begin() + Room, value.end(), room.begin()));

    const auto withBlock2 = [&](const std::function<void(TBlobFile&, TBlock&)>& use) {
        auto blob = OpenBlob();
        TBuffer* buffer = nullptr;
        ASSERT_TRUE(blob->GetBlock(nullptr, 0, 2, false, 1, buffer));
        use(*blob, static_cast<TBlock&>(*buffer));
        blob->ReleaseBlock(buffer);
        blob->FlushBuffers(false);
    };
    std::vector<uint8_t> read(Room);
    withBlock2([&](TBlobFile&, TBlock& block) {
        block.SetDataLength(Room);
        EXPECT_EQ(block.ReadData(0, Room, read.data()), Room);
        EXPECT_EQ(read, room) << "a longer data length reads the stored bytes";
        block.SetDataLength(40);
    });
    withBlock2([&](TBlobFile& blob, TBlock& block) {
        TBlock copy(blob);
        copy.Assign(block);
        copy.SetDataLength(Room);
        EXPECT_EQ(copy.ReadData(0, Room, read.data()), Room);
        EXPECT_EQ(read, room) << "a copy holds the whole block";
        EXPECT_TRUE(copy.SameAs(block));
    });
    withBlock2([&](TBlobFile&, TBlock& block) {
        EXPECT_EQ(block.WriteData(0, 40, value.data() + Room), 40);  // the same bytes, written again
    });
    const std::vector<uint8_t> rewritten = ReadBytes(BlobPath);
    EXPECT_TRUE(std::equal(image.begin(), image.end(), rewritten.begin() + static_cast<std::ptrdiff_t>(BlockAt(2))))
        << "a block written back keeps every byte of its image";
    EXPECT_EQ(Load(*OpenBlob(), 1, 1), value);
}

// Values read one block after the other come in one read; damage past the
// block asked for (a file cut short of its block count, a block whose data
// length passes its end) must not refuse the blocks before it: the damaged
// one is refused at its own request, with the error a read of it alone gives.
TEST_F(BlobFiles, ReadingOnStopsShortOfDamageAhead) {
    Make();
    constexpr int32_t Values = 12;
    {
        auto blob = OpenBlob();
        for (int32_t n = 1; n <= Values; ++n) {
            int32_t first = 0;
            Store(*blob, first, n, SampleBytes(100, static_cast<uint32_t>(n)));
        }
    }
    const std::vector<uint8_t> good = ReadBytes(BlobPath);
    const struct {
        const char* What;
        std::function<void(std::vector<uint8_t>&)> Damage;
        TErrorCode AtEight;
    } cases[] = {
        {"none", [](auto&) {}, 0},
        {"file cut after block 7", [](auto& b) { b.resize(BlockAt(8)); }, VDB_READERR},
        {"data length of block 8 beyond it", [](auto& b) { b[BlockAt(8) + 8] = 0xFF; b[BlockAt(8) + 9] = 0x01; },
         VDB_MEMOCORRUPT},
    };
    for (const auto& c : cases) {
        auto blob = OpenDamaged(good, c.Damage);
        for (int32_t n = 1; n < 8; ++n)
            EXPECT_EQ(Load(*blob, n, n), SampleBytes(100, static_cast<uint32_t>(n))) << c.What << ": value " << n;
        EXPECT_LE(blob->Statistics().PhysicalReads, 2u) << c.What;
        std::vector<uint8_t> value;
        EXPECT_EQ(ErrorCodeOf([&] { blob->ReadValue(nullptr, 8, 8, value); }), c.AtEight) << c.What;
    }
}

TEST_F(BlobFiles, OpenValueCompression) {
    TFieldDesc field = Field(1, "Notas", TYPE_BLOB, 0, SUBTYPE_MEMO);
    field.Compression = 6;
    TBlobBuffer buffer(nullptr, Engine);
    buffer.Field = &field;
    const std::vector<uint8_t> text(5000, 'a');
    buffer.Data = text;
    buffer.Compress();
    EXPECT_LT(buffer.Data.size(), text.size());
    buffer.Expand();
    EXPECT_EQ(buffer.Data, text);
    buffer.Data = {1, 2, 3};  // not a compressed stream
    EXPECT_EQ(ErrorCodeOf([&] { buffer.Expand(); }), VDB_UNCOMPRESS);
    buffer.SetSize(3);
    EXPECT_EQ(buffer.Modified, 0);
    buffer.SetSize(1);
    EXPECT_EQ(buffer.Modified, 1);
    EXPECT_TRUE(TSafeObject::IsValid(&buffer));
}

}  // namespace
}  // namespace vesora
