// The block cache, driven through a stand-in table file that counts every
// transfer it makes: misses, least-recently-used victims, new blocks, runs of
// dirty blocks written in one write each, transactions that grow the cache,
// and past their bound spill their oldest blocks without touching the file,
// read-ahead that keeps dirty blocks, pinned blocks at a flush, the read lock
// on a miss, and failures that leave the cache sound.
#include "engine/core/buffered_file.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <tuple>
#include <gtest/gtest.h>

#include "engine/core/data_engine.h"
#include "engine_test_support.h"
#include "temp_dir.h"

namespace vesora {
namespace {

using testing::ErrorCodeOf;
using testing::TTempDir;

constexpr int32_t BlockSize = 16;
constexpr int64_t BlocksOffset = 32;

class TStandInTable : public TBufferedTable {
public:
    bool IsRemote() const override { return false; }
    bool IsInTransaction() const override { return InTransaction; }
    bool IsWritten() const override { return Written; }
    void MarkWritten() override { Written = true; }
    bool ForceBufferFlush() const override { return ForceFlush; }
    bool StrictChangeDetection() const override { return Strict; }
    bool ReadLockForBlock(TCursorServices*) override {
        ++ReadLocks;
        return ChangedByOthers;
    }
    std::string GetTableName() const override { return "BdPrueba"; }
    std::string GetDatabaseName() const override { return "Datos"; }
    void ResolvePassword(const TDigest&) override {}
    void EncryptBuffer(uint8_t*, int64_t) override {}
    void DecryptBuffer(uint8_t*, int64_t) override {}
    int32_t GetCursorReadAhead(TCursorServices*, int32_t) override { return 1; }
    void LogMessage(TCursorServices*, const std::string&) override {}

    bool InTransaction = false;
    bool Written = false;
    bool ForceFlush = false;
    bool Strict = false;
    bool ChangedByOthers = false;
    int ReadLocks = 0;
};

// How the stand-in's buffers offer their images to a spill: not at all (as
// the base), each in two pieces of its bytes, or so except every fourth block.
enum class TPieces { None, All, AllButEveryFourth };

// A buffer whose image may be written from where it lies, in two pieces.
class TPiecedBuffer : public TBuffer {
public:
    TPiecedBuffer(TBufferedFile& file, const TPieces& pieces) : TBuffer(file), Pieces(pieces) {}
    int32_t ImagePieces(TImagePieces& pieces) override {
        if (Pieces == TPieces::None || (Pieces == TPieces::AllButEveryFourth && BlockNumber() % 4 == 0)) return 0;
        pieces[0] = {Data(), 5};
        pieces[1] = {Data() + 5, static_cast<std::size_t>(Size() - 5)};
        return 2;
    }

private:
    const TPieces& Pieces;
};

// A table file of 16-byte blocks behind a 32-byte fixed part.
class TCountingFile : public TBufferedFile {
public:
    TCountingFile(TStandInTable& table, TDataEngine& engine) : TBufferedFile(&table, engine) {}

    std::unique_ptr<TBuffer> CreateBuffer() override { return std::make_unique<TPiecedBuffer>(*this, Pieces); }
    void RaiseBufferError() override { Engine().RaiseError(VDB_FILECORRUPT, {.TableName = GetTableName()}); }
    void CheckSpace() override {}
    void AddBlock() override { ++Blocks; }
    int32_t GetMaxBufferCount() override { return MaxBuffers; }
    int32_t GetReadAheadCount() override { return std::max(1, MaxBuffers / 2); }
    int32_t GetBlockSize() override { return BlockSize; }
    int32_t GetBufferSize() override { return BlockSize; }
    int64_t GetBlocksOffset() override { return BlocksOffset; }
    int32_t GetBlockCount() override { return Blocks; }
    int32_t GetChangeCount() override { return 0; }
    int32_t GetRecentProbeCount() override { return 2; }
    int32_t GetCapacityStep() override { return 4; }
    int32_t GetCursorReadAhead(TCursorServices*, int32_t) override { return CursorReadAhead; }
    std::size_t GetHeldCleanBytesBound() override { return CleanBound; }
    bool IsUpperBlock(const TBuffer& buffer) const override { return UpperBlocks.contains(buffer.BlockNumber()); }
    int32_t GetUpperBlockBound() override { return UpperBound; }
    void ReadHeader() override {}
    bool WriteHeader(bool) override { return false; }
    void MarkChanged() override {}
    void VerifyHeader() override {}
    bool RepairHeader(TCursorServices*, bool) override { return true; }
    bool RefreshHeader() override { return false; }

    // Every transfer the cache makes passes here.
    int32_t Read(void* buffer, int32_t count, bool allowShort) override {
        Reads.push_back({Seek(SeekOriginCurrent, 0), count});
        return TBufferedFile::Read(buffer, count, allowShort);
    }
    void Write(const void* buffer, int32_t count) override {
        Writes.push_back({Seek(SeekOriginCurrent, 0), count});
        TBufferedFile::Write(buffer, count);
    }
    bool ReadSpans(std::span<vdblb::TReadSpan> spans) override {
        for (const vdblb::TReadSpan& span : spans) Reads.push_back({span.Offset, span.Count});
        return TBufferedFile::ReadSpans(spans);
    }
    bool WriteSpans(std::span<vdblb::TWriteSpan> spans) override {
        for (const vdblb::TWriteSpan& span : spans) Writes.push_back({span.Offset, span.Count});
        return TBufferedFile::WriteSpans(spans);
    }

    struct TTransfer {
        int64_t Offset;
        int32_t Count;
        bool operator==(const TTransfer&) const = default;
    };
    int32_t Blocks = 0;
    int32_t MaxBuffers = 16;
    int32_t CursorReadAhead = 1;
    std::size_t CleanBound = 0;
    std::set<int32_t> UpperBlocks;
    int32_t UpperBound = 0;
    std::vector<TTransfer> Reads;
    std::vector<TTransfer> Writes;
    TPieces Pieces = TPieces::None;
};

std::vector<uint8_t> Image(int32_t block, uint8_t mark = 0) {
    return std::vector<uint8_t>(BlockSize, static_cast<uint8_t>(block + mark));
}

int64_t OffsetOf(int32_t block) { return BlocksOffset + static_cast<int64_t>(block - 1) * BlockSize; }

class BlockCache : public ::testing::Test {
protected:
    // A file of `blocks` blocks, block n filled with the byte n, opened
    // through a cache of `maxBuffers` buffers.
    void Prepare(int32_t blocks, int32_t maxBuffers, bool readOnly = false) {
        std::vector<uint8_t> bytes(static_cast<std::size_t>(BlocksOffset), 0xFF);
        for (int32_t n = 1; n <= blocks; ++n) {
            const std::vector<uint8_t> image = Image(n);
            bytes.insert(bytes.end(), image.begin(), image.end());
        }
        testing::WriteBytes(Path, bytes);
        File = std::make_unique<TCountingFile>(Table, Engine);
        File->Name = Path;
        File->ReadOnly = readOnly;
        File->Open();
        File->Blocks = blocks;
        File->MaxBuffers = maxBuffers;
        File->InitCache();
    }
    // Fetches the block and hands back its first byte, releasing it unless kept.
    TBuffer* Fetch(int32_t block, bool readAhead = false, int32_t direction = DirectionNone) {
        TBuffer* buffer = nullptr;
        EXPECT_TRUE(File->GetBlock(nullptr, 0, block, readAhead, direction, buffer));
        return buffer;
    }
    uint8_t Peek(int32_t block) {
        TBuffer* buffer = Fetch(block);
        const uint8_t first = buffer->Data()[0];
        File->ReleaseBlock(buffer);
        return first;
    }
    void Change(int32_t block, uint8_t mark) {
        TBuffer* buffer = Fetch(block);
        buffer->SetData(Image(block, mark).data());
        File->ReleaseBlock(buffer);
    }
    std::vector<uint8_t> OnDisk(int32_t block) {
        const std::vector<uint8_t> bytes = testing::ReadBytes(Path);
        const auto start = bytes.begin() + OffsetOf(block);
        return std::vector<uint8_t>(start, start + BlockSize);
    }

    TDataEngine Engine;
    TTempDir Dir;
    std::string Path = Dir.File("BdPrueba.dat");
    TStandInTable Table;
    std::unique_ptr<TCountingFile> File;
};

TEST_F(BlockCache, MissesAndLeastRecentlyUsedVictims) {
    const struct {
        int32_t MaxBuffers;
        std::vector<int32_t> Blocks;
        std::size_t Reads;
    } cases[] = {
        {1, {1, 2, 1}, 3},        // the one buffer is reused each time
        {2, {1, 2, 1}, 2},
        {2, {1, 2, 3, 1}, 4},     // 3 takes the place of 1, the least recent
        {2, {1, 2, 1, 3, 1}, 3},  // 3 takes the place of 2; 1 is still there
        {3, {4, 4, 4, 4}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.MaxBuffers << " buffers, case of " << c.Blocks.size() << " reads");
        Prepare(5, c.MaxBuffers);
        for (const int32_t block : c.Blocks) EXPECT_EQ(Peek(block), block);
        EXPECT_EQ(File->Reads.size(), c.Reads);
        EXPECT_LE(File->BufferCount(), static_cast<std::size_t>(c.MaxBuffers));
        EXPECT_EQ(File->Statistics().PhysicalReads, c.Reads);
    }
}

// Blocks the file names as upper blocks stay out of the main chain's limit
// up to their bound; the oldest of them goes past it, and any of them when
// nothing else may; a changed one is held like any other, and discarding the
// buffers drops them with the rest.
TEST_F(BlockCache, UpperBlocksStayApartUpToTheirBound) {
    const struct {
        int32_t Bound;
        std::vector<int32_t> Blocks;
        std::size_t Reads;
    } cases[] = {
        {0, {1, 2, 10, 11, 12, 1, 2}, 7},       // no bound: plain LRU
        {2, {1, 2, 10, 11, 12, 13, 1, 2}, 6},   // both stay
        {1, {1, 2, 10, 11, 12, 1, 2}, 6},       // 2 takes the place of 1
        {2, {1, 10, 11, 12, 13, 1, 10}, 6},     // only 1 is an upper block here
        {3, {1, 2, 3, 10, 11, 1, 2, 3}, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "bound " << c.Bound << ", case of " << c.Blocks.size() << " reads");
        Prepare(20, 2);
        File->UpperBlocks = {1, 2, 3};
        File->UpperBound = c.Bound;
        for (const int32_t block : c.Blocks) {
            EXPECT_EQ(Peek(block), block);
            EXPECT_LE(File->UpperBlockCount(), static_cast<std::size_t>(c.Bound));
            EXPECT_LE(File->BufferCount(), 2u + static_cast<std::size_t>(c.Bound));
        }
        EXPECT_EQ(File->Reads.size(), c.Reads);
    }

    // Everything else pinned: an upper block kept apart goes rather than the cache growing.
    Prepare(20, 2);
    File->UpperBlocks = {1};
    File->UpperBound = 4;
    EXPECT_EQ(Peek(1), 1);
    TBuffer* kept10 = Fetch(10);
    TBuffer* kept11 = Fetch(11);
    EXPECT_EQ(File->UpperBlockCount(), 1u);
    TBuffer* kept12 = Fetch(12);
    EXPECT_EQ(File->UpperBlockCount(), 0u);
    EXPECT_EQ(File->BufferLimit(), 2u);
    for (TBuffer* buffer : {kept10, kept11, kept12}) File->ReleaseBlock(buffer);

    // A changed upper block is written, not dropped, and comes back as written.
    Prepare(20, 2);
    File->UpperBlocks = {1};
    File->UpperBound = 4;
    Change(1, 40);
    for (const int32_t block : {10, 11, 12}) EXPECT_EQ(Peek(block), block);
    File->FlushBuffers(false);
    EXPECT_EQ(OnDisk(1), Image(1, 40));
    for (const int32_t block : {13, 14, 15}) EXPECT_EQ(Peek(block), block);
    EXPECT_EQ(File->UpperBlockCount(), 1u);
    File->Reads.clear();
    EXPECT_EQ(Peek(1), 1 + 40);
    EXPECT_TRUE(File->Reads.empty());

    // A cache grown past its size while it held its blocks shrinks back at
    // the next miss: the clean upper blocks it passes on the way keep their
    // place apart, up to the bound, rather than going with the rest.
    const struct {
        int32_t Bound;
        std::size_t Reads;  // on asking for 1 and 2 again
    } shrinks[] = {{0, 2}, {1, 1}, {2, 0}, {4, 0}};
    for (const auto& c : shrinks) {
        SCOPED_TRACE(::testing::Message() << "shrinking with bound " << c.Bound);
        Prepare(20, 2);
        File->UpperBound = c.Bound;
        File->CleanBound = 1 << 20;
        Table.InTransaction = true;
        for (const int32_t block : {10, 11, 1, 2, 12, 13}) EXPECT_EQ(Peek(block), block);
        Table.InTransaction = false;
        ASSERT_EQ(File->BufferCount(), 6u);
        File->UpperBlocks = {1, 2};
        EXPECT_EQ(Peek(14), 14);
        EXPECT_EQ(File->BufferLimit(), 2u);
        EXPECT_EQ(File->UpperBlockCount(), static_cast<std::size_t>(std::min(c.Bound, 2)));
        EXPECT_LE(File->BufferCount(), 2u + static_cast<std::size_t>(c.Bound));
        File->Reads.clear();
        EXPECT_EQ(Peek(2), 2);
        EXPECT_EQ(Peek(1), 1);
        EXPECT_EQ(File->Reads.size(), c.Reads);
    }

    // Discarded with the rest: the next request reads it again.
    Prepare(20, 2);
    File->UpperBlocks = {1};
    File->UpperBound = 4;
    Change(1, 40);
    File->FlushBuffers(false);
    for (const int32_t block : {16, 17, 18}) EXPECT_EQ(Peek(block), block);
    ASSERT_EQ(File->UpperBlockCount(), 1u);
    File->DiscardBuffers();
    EXPECT_EQ(File->UpperBlockCount(), 0u);
    EXPECT_EQ(File->BufferCount(), 0u);
    File->Reads.clear();
    EXPECT_EQ(Peek(1), 1 + 40);
    EXPECT_EQ(File->Reads.size(), 1u);
}

// Blocks read ahead at scattered places: each run of neighbours is one
// transfer, all of them handed over together; every block cached holds the
// file's image, a block cached with changes keeps them, and blocks past the
// file's end are passed over.
TEST_F(BlockCache, BlocksReadAheadAtScatteredPlacesComeInOneTransferPerRun) {
    Prepare(40, 32);
    Change(21, 60);
    File->Reads.clear();
    File->ReadBlocksAhead(0, {3, 4, 9, 20, 21, 22, 30, 41, 57});
    using T = TCountingFile::TTransfer;
    EXPECT_EQ(File->Reads, std::vector<T>({{OffsetOf(3), 2 * BlockSize},
                                           {OffsetOf(9), BlockSize},
                                           {OffsetOf(20), BlockSize},
                                           {OffsetOf(22), BlockSize},
                                           {OffsetOf(30), BlockSize}}));
    EXPECT_EQ(File->Statistics().PhysicalReads, 1u + 5u);  // block 21's own read, then the runs
    File->Reads.clear();
    for (const int32_t block : {3, 4, 9, 20, 22, 30}) EXPECT_EQ(Peek(block), block) << block;
    EXPECT_EQ(Peek(21), static_cast<uint8_t>(21 + 60));
    EXPECT_TRUE(File->Reads.empty());
    EXPECT_EQ(File->BufferCount(), 7u);
}

TEST_F(BlockCache, ANewBlockLivesInTheCacheUntilTheFlush) {
    Prepare(3, 4);
    TBuffer* buffer = Fetch(4);
    EXPECT_EQ(File->GetBlockCount(), 4);
    EXPECT_EQ(buffer->Data()[0], 0);  // cleared, not read
    buffer->SetData(Image(4, 100).data());
    File->ReleaseBlock(buffer);
    EXPECT_TRUE(File->Reads.empty());
    EXPECT_EQ(File->GetSize(), OffsetOf(4));
    EXPECT_TRUE(File->FlushBuffers(false));
    EXPECT_EQ(File->GetSize(), File->GetEndOffset());
    EXPECT_EQ(OnDisk(4), Image(4, 100));
}

TEST_F(BlockCache, DirtyRunsAreWrittenInOneWriteEach) {
    Prepare(10, 16);
    for (const int32_t block : {9, 3, 5, 4}) Change(block, 50);
    File->Writes.clear();
    EXPECT_TRUE(File->FlushBuffers(false));
    using T = TCountingFile::TTransfer;
    EXPECT_EQ(File->Writes, std::vector<T>({{OffsetOf(3), 3 * BlockSize}, {OffsetOf(9), BlockSize}}));
    EXPECT_TRUE(Table.Written);
    for (const int32_t block : {3, 4, 5, 9}) EXPECT_EQ(OnDisk(block), Image(block, 50)) << block;
    for (const int32_t block : {2, 6, 8, 10}) EXPECT_EQ(OnDisk(block), Image(block)) << block;
    EXPECT_FALSE(File->FlushBuffers(false));  // all clean now
    EXPECT_EQ(File->Writes.size(), 2u);
}

// A run longer than one write may carry goes in pieces; every block lands
// in its place, the ones either side of each cut too.
TEST_F(BlockCache, ALongRunIsWrittenInPiecesOfBoundedSize) {
    constexpr int32_t PerWrite = MaxFlushWriteBytes / BlockSize;
    const int32_t blocks = 2 * PerWrite + 3;
    Prepare(blocks + 1, blocks + 1);
    for (int32_t block = 2; block <= blocks + 1; ++block) Change(block, 7);
    File->Writes.clear();
    EXPECT_TRUE(File->FlushBuffers(false));
    using T = TCountingFile::TTransfer;
    EXPECT_EQ(File->Writes, std::vector<T>({{OffsetOf(2), MaxFlushWriteBytes},
                                            {OffsetOf(2 + PerWrite), MaxFlushWriteBytes},
                                            {OffsetOf(2 + 2 * PerWrite), 3 * BlockSize}}));
    const std::vector<uint8_t> bytes = testing::ReadBytes(Path);
    for (int32_t block = 1; block <= blocks + 1; ++block) {
        const auto start = bytes.begin() + OffsetOf(block);
        ASSERT_EQ(std::vector<uint8_t>(start, start + BlockSize), Image(block, block == 1 ? 0 : 7)) << block;
    }
}

TEST_F(BlockCache, ATransactionGrowsTheCacheInsteadOfWriting) {
    Prepare(6, 2);
    Table.InTransaction = true;
    Change(1, 10);
    Change(2, 10);
    EXPECT_EQ(Peek(3), 3);
    EXPECT_EQ(File->BufferLimit(), 2u + 4u);  // grown by the capacity step
    EXPECT_EQ(File->BufferCount(), 3u);
    EXPECT_TRUE(File->Writes.empty());
    EXPECT_EQ(OnDisk(1), Image(1));

    // The transaction ends: trimming lets the clean block go, the dirty ones
    // wait for the flush, which writes them as one run.
    Table.InTransaction = false;
    File->TrimBuffers();
    EXPECT_EQ(File->BufferCount(), 2u);
    EXPECT_EQ(File->BufferLimit(), 2u);
    EXPECT_TRUE(File->Writes.empty());
    EXPECT_TRUE(File->FlushBuffers(false));
    EXPECT_EQ(File->Writes.size(), 1u);
    EXPECT_EQ(OnDisk(2), Image(2, 10));

    // Outside a transaction a full cache of dirty blocks frees itself by writing.
    Change(3, 20);
    Change(4, 20);
    File->Writes.clear();
    EXPECT_EQ(Peek(5), 5);
    EXPECT_EQ(File->BufferLimit(), 2u);
    EXPECT_EQ(File->Writes.size(), 1u);
    EXPECT_EQ(OnDisk(4), Image(4, 20));
}

// A long transaction grows the cache by steps, not at every new block; once
// it is over and its blocks written, the next miss gives the grown room back.
TEST_F(BlockCache, ACacheGrownByATransactionShrinksAtTheNextMissOnceWritten) {
    Prepare(20, 2);
    Table.InTransaction = true;
    for (int32_t block = 1; block <= 8; ++block) {
        Change(block, 10);
        File->TrimBuffers();  // as each write's flush does: nothing clean to let go
    }
    EXPECT_EQ(File->BufferCount(), 8u);
    EXPECT_EQ(File->BufferLimit(), 10u) << "the room grown stays while the blocks are held";
    EXPECT_TRUE(File->Writes.empty());

    Table.InTransaction = false;
    EXPECT_TRUE(File->FlushBuffers(false));
    EXPECT_EQ(Peek(15), 15);
    EXPECT_EQ(File->BufferLimit(), 2u);
    EXPECT_LE(File->BufferCount(), 2u);
    for (int32_t block = 1; block <= 8; ++block) EXPECT_EQ(Peek(block), block + 10) << block;
    EXPECT_LE(File->BufferCount(), 2u);
}

// Buffers a trim takes out serve the blocks a held write reads next, as the
// cache grows again. One handed out since the last flush and taken out
// before the next is, for the block it then holds, a buffer never handed
// out: a change made through it reaches the file, and a new block in it
// starts cleared.
TEST_F(BlockCache, BuffersTakenOutByATrimServeLaterBlocksAsNewOnes) {
    for (const bool newBlock : {false, true}) {
        SCOPED_TRACE(newBlock ? "a block past the end" : "a block read from the file");
        Prepare(20, 2);
        Table.InTransaction = true;
        for (int32_t block = 1; block <= 8; ++block) Change(block, 10);
        Table.InTransaction = false;
        EXPECT_TRUE(File->FlushBuffers(false));
        for (int32_t block = 1; block <= 8; ++block) EXPECT_EQ(Peek(block), block + 10);
        File->TrimBuffers();  // the oldest six go out; two of them stay aside
        EXPECT_EQ(File->BufferCount(), 2u);
        EXPECT_EQ(File->SpareBufferCount(), 2u);

        // A held write grows the cache rather than take a victim.
        File->CleanBound = 64 * BlockSize;
        Table.InTransaction = true;
        const int32_t target = newBlock ? 21 : 15;
        File->Reads.clear();
        TBuffer* buffer = Fetch(target);
        EXPECT_EQ(File->SpareBufferCount(), 1u) << "a spare serves the block";
        EXPECT_EQ(buffer->Data()[0], newBlock ? 0 : target);
        EXPECT_EQ(File->Reads.size(), newBlock ? 0u : 1u);
        buffer->SetData(Image(target, 100).data());
        File->ReleaseBlock(buffer);
        Table.InTransaction = false;
        EXPECT_TRUE(File->FlushBuffers(false));
        EXPECT_EQ(OnDisk(target), Image(target, 100));
        for (int32_t block = 1; block <= 8; ++block) EXPECT_EQ(Peek(block), block + 10) << block;
    }
}

// A commit that keeps its transaction open (the flush runs outside it, the
// transaction goes on) leaves its blocks clean in the cache. Below the clean
// bound they stay for the rest of the transaction and are not read again;
// past it the cache takes victims at the bound; the end trims it back.
TEST_F(BlockCache, ATransactionKeepsWhatItsCommitsWroteUpToItsBound) {
    struct TCase {
        std::size_t CleanBound;
        std::size_t Rereads;  // of blocks 1 to 10 after blocks 11 to 30 were read
    };
    for (const TCase& c : {TCase{0, 10}, TCase{20 * BlockSize, 10}, TCase{40 * BlockSize, 0}}) {
        SCOPED_TRACE(::testing::Message() << "clean bound " << c.CleanBound);
        Prepare(40, 4);
        File->CleanBound = c.CleanBound;
        Table.InTransaction = true;
        for (int32_t block = 1; block <= 10; ++block) Change(block, 10);
        Table.InTransaction = false;
        EXPECT_TRUE(File->FlushBuffers(false));
        Table.InTransaction = true;
        File->Reads.clear();
        for (int32_t block = 1; block <= 10; ++block) EXPECT_EQ(Peek(block), block + 10);
        EXPECT_EQ(File->Reads.size(), 0u) << "the blocks just written are still cached";
        for (int32_t block = 11; block <= 30; ++block) EXPECT_EQ(Peek(block), block);
        EXPECT_LE(File->BufferCount() * BlockSize, std::max<std::size_t>(c.CleanBound, 16 * BlockSize));
        File->Reads.clear();
        for (int32_t block = 1; block <= 10; ++block) EXPECT_EQ(Peek(block), block + 10);
        EXPECT_EQ(File->Reads.size(), c.Rereads);
        Table.InTransaction = false;
        File->FlushBuffers(false);
        File->TrimBuffers();
        EXPECT_EQ(File->BufferCount(), 4u);
        EXPECT_EQ(File->BufferLimit(), 4u);
    }
}

// A flush looks only at the blocks handed out since the one before, or at
// every block once too many were: a change made in either case reaches the
// file, as does one made through a buffer kept pinned across a flush.
TEST_F(BlockCache, EveryChangeReachesTheFileHoweverManyBlocksWereHandedOut) {
    for (const bool transaction : {false, true}) {
        SCOPED_TRACE(transaction ? "in a transaction" : "outside transactions");
        Prepare(300, 4);
        Table.InTransaction = transaction;
        Change(2, 10);
        for (int32_t block = 3; block <= 200; ++block) EXPECT_EQ(Peek(block), static_cast<uint8_t>(block));
        Change(250, 10);
        TBuffer* kept = Fetch(260);
        Table.InTransaction = false;
        EXPECT_TRUE(File->FlushBuffers(true));
        EXPECT_EQ(OnDisk(2), Image(2, 10));
        EXPECT_EQ(OnDisk(250), Image(250, 10));
        kept->SetData(Image(260, 10).data());
        File->ReleaseBlock(kept);
        Change(3, 10);
        EXPECT_TRUE(File->FlushBuffers(false));
        EXPECT_EQ(OnDisk(260), Image(260, 10));
        EXPECT_EQ(OnDisk(3), Image(3, 10));
        EXPECT_FALSE(File->FlushBuffers(false));
    }
}

// Changed blocks passed over for a victim keep their age: once written, the
// least recently used of them goes first.
TEST_F(BlockCache, BlocksPassedOverForAVictimKeepTheirAgeOnceWritten) {
    Prepare(8, 3);
    Table.InTransaction = true;
    Change(1, 10);
    Change(2, 10);
    EXPECT_EQ(Peek(3), 3);
    EXPECT_EQ(Peek(4), 4);  // 1 and 2 are passed over; 3 goes
    EXPECT_EQ(File->BufferCount(), 3u);
    Table.InTransaction = false;
    EXPECT_TRUE(File->FlushBuffers(false));
    File->Reads.clear();
    EXPECT_EQ(Peek(5), 5);   // 1, the oldest, goes
    EXPECT_EQ(Peek(2), 12);  // still cached
    EXPECT_EQ(File->Reads.size(), 1u);
    EXPECT_EQ(Peek(1), 11);  // read again
    EXPECT_EQ(File->Reads.size(), 2u);
    EXPECT_EQ(Peek(4), 4);   // 4 outlived 3 but not 2 and 5: read again
    EXPECT_EQ(File->Reads.size(), 3u);
}

// A transaction past its bound: the oldest changed blocks go to the spill
// file, the table's file is untouched until the commit, a spilled block
// comes back changed when read, and the commit makes the same writes, in the
// same order, as a transaction that kept everything. A rollback forgets the
// spilled blocks. So whether the images are made in a write area, written
// from the buffers in pieces, or (some buffers having no pieces to offer)
// all made in the area again.
TEST_F(BlockCache, ATransactionPastItsBoundSpillsItsOldestBlocksAndCommitsTheSameWrites) {
    constexpr int32_t Initial = 48;
    const std::vector<uint8_t> before = [&] {
        Prepare(Initial, 4);
        return testing::ReadBytes(Path);
    }();
    auto run = [&](std::size_t bound, bool commit, TPieces pieces = TPieces::None) {
        Prepare(Initial, 4);
        File->Pieces = pieces;
        Engine.SetHeldBlockBytes(bound);
        Table.InTransaction = true;
        std::mt19937 random(7);
        std::vector<int32_t> order(Initial);
        for (int32_t n = 0; n < Initial; ++n) order[static_cast<std::size_t>(n)] = n + 1;
        std::shuffle(order.begin(), order.end(), random);
        for (const int32_t block : order)
            if (block % 3 != 1) Change(block, 100);
        for (int32_t added = Initial + 1; added <= Initial + 12; ++added) {
            TBuffer* buffer = Fetch(added);
            buffer->SetData(Image(added, 50).data());
            File->ReleaseBlock(buffer);
        }
        // A read-ahead from an unchanged block passes over changed ones,
        // spilled or not: they still read as changed.
        File->CursorReadAhead = 5;
        for (int32_t block = 1; block <= Initial; block += 3) {
            TBuffer* buffer = Fetch(block, true, DirectionForward);
            EXPECT_EQ(buffer->Data()[0], static_cast<uint8_t>(block)) << block;
            File->ReleaseBlock(buffer);
            for (const int32_t next : {block + 1, block + 2})
                if (next <= Initial) EXPECT_EQ(Peek(next), static_cast<uint8_t>(next + 100)) << next;
            if (block % 2 == 0) Change(block, 150);
        }
        const std::size_t spilled = File->SpilledCount();
        // Held to the bound, give or take the cache's growth step (a quarter of itself).
        EXPECT_LE(File->BufferCount() * BlockSize,
                  std::max<std::size_t>(bound, 4 * BlockSize) + std::max<std::size_t>(4 * BlockSize, bound / 4));
        EXPECT_TRUE(File->Writes.empty());
        EXPECT_EQ(testing::ReadBytes(Path), before) << "nothing reaches the table's file before the commit";
        Table.InTransaction = false;
        if (commit) {
            EXPECT_TRUE(File->FlushBuffers(false));
        } else {
            File->DiscardBuffers();
            File->Blocks = Initial;
        }
        EXPECT_EQ(File->SpilledCount(), 0u);
        auto writes = File->Writes;
        File->Close();
        return std::make_tuple(spilled, writes, testing::ReadBytes(Path));
    };
    const auto [keptSpilled, keptWrites, keptBytes] = run(std::size_t{1} << 20, true);
    EXPECT_EQ(keptSpilled, 0u);
    // A bound of 6 blocks spills one block at a time, one of 40 five at a
    // time; how the images go changes nothing of what is spilled.
    const std::size_t spilledInFives = std::get<0>(run(24 * BlockSize, true));
    EXPECT_GT(spilledInFives, 10u);
    const struct {
        std::size_t Bound;
        TPieces Pieces;
        std::size_t Spilled;  // 0: more than half the blocks
    } cases[] = {
        {6 * BlockSize, TPieces::None, 0},
        {6 * BlockSize, TPieces::All, 0},
        {24 * BlockSize, TPieces::All, spilledInFives},
        {24 * BlockSize, TPieces::AllButEveryFourth, spilledInFives},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "bound " << c.Bound << ", pieces " << static_cast<int>(c.Pieces));
        const auto [spilled, writes, bytes] = run(c.Bound, true, c.Pieces);
        if (c.Spilled == 0)
            EXPECT_GT(spilled, static_cast<std::size_t>(Initial / 2));
        else
            EXPECT_EQ(spilled, c.Spilled);
        EXPECT_EQ(writes, keptWrites);
        EXPECT_EQ(bytes, keptBytes);
        for (int32_t block = 1; block <= Initial + 12; ++block) {
            const auto start = bytes.begin() + OffsetOf(block);
            const uint8_t expected = block > Initial    ? static_cast<uint8_t>(block + 50)
                                     : block % 3 != 1   ? static_cast<uint8_t>(block + 100)
                                     : block % 2 == 0   ? static_cast<uint8_t>(block + 150)
                                                        : static_cast<uint8_t>(block);
            EXPECT_EQ(std::vector<uint8_t>(start, start + BlockSize), std::vector<uint8_t>(BlockSize, expected))
                << block;
        }
    }

    const auto [rolledSpilled, rolledWrites, rolledBytes] = run(6 * BlockSize, false);
    EXPECT_GT(rolledSpilled, 0u);
    EXPECT_TRUE(rolledWrites.empty());
    EXPECT_EQ(rolledBytes, before);
}

// Slot images given as pieces of any length, empty ones among them, more
// than one call may take: each slot reads back as its pieces made it. Pieces
// that do not fill their slots exactly are refused, and nothing is written.
TEST(SpillFiles, SlotImagesWrittenInPiecesReadBackWhole) {
    constexpr int32_t SlotSize = 16;
    constexpr int32_t Slots = 1500;
    TSpillFile spill(SlotSize);
    std::vector<uint8_t> images(static_cast<std::size_t>(Slots * SlotSize));
    for (std::size_t i = 0; i < images.size(); ++i) images[i] = static_cast<uint8_t>(i * 7 + i / 251);
    // Three pieces a slot, the middle one empty: 4,500 pieces.
    std::vector<iovec> pieces;
    for (int32_t slot = 0; slot < Slots; ++slot) {
        uint8_t* at = images.data() + static_cast<std::size_t>(slot * SlotSize);
        const auto first = static_cast<std::size_t>(slot % (SlotSize + 1));
        pieces.push_back({at, first});
        pieces.push_back({at + first, 0});
        pieces.push_back({at + first, SlotSize - first});
    }
    ASSERT_TRUE(spill.WritePieces(3, pieces.data(), pieces.size(), Slots));
    std::vector<uint8_t> back(images.size());
    ASSERT_TRUE(spill.Read(3, back.data(), Slots));
    EXPECT_EQ(back, images);

    // One byte short of two slots, then one byte over: refused, slot 0 never written.
    const std::vector<iovec> shortOfTwo{{images.data(), 2 * SlotSize - 1}};
    const std::vector<iovec> overTwo{{images.data(), 2 * SlotSize + 1}};
    EXPECT_FALSE(spill.WritePieces(0, shortOfTwo.data(), shortOfTwo.size(), 2));
    EXPECT_FALSE(spill.WritePieces(0, overTwo.data(), overTwo.size(), 2));
    std::vector<uint8_t> slot0(SlotSize, 0xAB);
    ASSERT_TRUE(spill.Read(0, slot0.data(), 1));
    EXPECT_EQ(slot0, std::vector<uint8_t>(SlotSize, 0));
}

// The spilled blocks' table against a plain map, over blocks that lie in
// several of its chunks and at their edges.
TEST(SpillSlots, AgreeWithAPlainMapOfBlocksAndSlots) {
    TSpillSlots table;
    std::map<int32_t, int64_t> plain;
    std::mt19937 random(11);
    const int32_t edges[] = {1, 1023, 1024, 1025, 2047, 2048, 4095, 4096, 70000};
    for (int32_t step = 0; step < 20000; ++step) {
        const int32_t block = random() % 3 == 0 ? edges[random() % std::size(edges)]
                                                : 1 + static_cast<int32_t>(random() % 5000);
        if (random() % 3 != 0) {
            const auto slot = static_cast<int64_t>(random() % 100000);
            table.Set(block, slot);
            plain[block] = slot;
        } else {
            table.Erase(block);
            plain.erase(block);
        }
        const auto found = plain.find(block);
        ASSERT_EQ(table.Find(block), found == plain.end() ? -1 : found->second) << step;
        ASSERT_EQ(table.Count(), plain.size());
        ASSERT_EQ(table.Last(), plain.empty() ? 0 : plain.rbegin()->first) << step;
        const int32_t after = random() % 4 == 0 ? edges[random() % std::size(edges)] - 1
                                                : static_cast<int32_t>(random() % 5000);
        const auto next = plain.upper_bound(after);
        ASSERT_EQ(table.Next(after), next == plain.end() ? 0 : next->first) << step << ": after " << after;
        if (step % 1000 == 0 || plain.size() < 3) {
            std::vector<std::pair<int32_t, int64_t>> listed;
            table.ForEach([&](int32_t number, int64_t slot) { listed.emplace_back(number, slot); });
            const std::vector<std::pair<int32_t, int64_t>> expected(plain.begin(), plain.end());
            ASSERT_EQ(listed, expected) << step;
        }
    }
    EXPECT_EQ(table.Find(0), -1);
    EXPECT_EQ(table.Find(1 << 30), -1) << "far past every chunk";
    EXPECT_EQ(table.Next(1 << 30), 0);
    EXPECT_EQ(table.Next(-1), plain.empty() ? 0 : plain.begin()->first);
    table.Clear();
    EXPECT_TRUE(table.Empty());
    EXPECT_EQ(table.Last(), 0);
}

TEST_F(BlockCache, ReadAheadKeepsDirtyAndPinnedBlocks) {
    Prepare(12, 16);
    EXPECT_EQ(Peek(6), 6);  // cached clean: reloaded by the read-ahead
    Change(7, 70);          // cached dirty: kept
    TBuffer* pinned = Fetch(8);
    pinned->Data()[0] = 88;  // pinned (and changed in place): kept
    {
        // Another process changes blocks 6 and 9 on disk.
        std::fstream raw(Path, std::ios::in | std::ios::out | std::ios::binary);
        for (const int32_t block : {6, 9}) {
            raw.seekp(OffsetOf(block));
            raw.write(reinterpret_cast<const char*>(Image(block, 60).data()), BlockSize);
        }
    }
    File->Reads.clear();
    File->CursorReadAhead = 5;
    TBuffer* buffer = Fetch(5, true, DirectionForward);
    using T = TCountingFile::TTransfer;
    EXPECT_EQ(File->Reads, std::vector<T>({{OffsetOf(5), 5 * BlockSize}}));
    File->ReleaseBlock(buffer);
    File->ReleaseBlock(pinned);
    EXPECT_EQ(Peek(5), 5);
    EXPECT_EQ(Peek(6), 66);
    EXPECT_EQ(Peek(7), 77);
    EXPECT_EQ(Peek(8), 88);
    EXPECT_EQ(Peek(9), 69);
    EXPECT_EQ(File->Reads.size(), 1u);

    // Backwards the window ends with the requested block, and never reaches
    // below block 1.
    File->Reads.clear();
    File->CursorReadAhead = 3;
    File->ReleaseBlock(Fetch(4, true, DirectionBackward));
    File->ReleaseBlock(Fetch(1, true, DirectionBackward));
    EXPECT_EQ(File->Reads, std::vector<T>({{OffsetOf(2), 3 * BlockSize}, {OffsetOf(1), BlockSize}}));
    EXPECT_EQ(Peek(3), 3);
    EXPECT_EQ(Peek(1), 1);
    EXPECT_EQ(File->Reads.size(), 2u);
}

TEST_F(BlockCache, PinnedDirtyBlocksAtAFlush) {
    Prepare(4, 8);
    TBuffer* buffer = Fetch(2);
    buffer->SetData(Image(2, 40).data());
    EXPECT_EQ(ErrorCodeOf([&] { File->FlushBuffers(false); }), VDB_FILECORRUPT);
    EXPECT_FALSE(File->FlushBuffers(true));  // a freeing flush passes over it
    File->ReleaseBlock(buffer);
    EXPECT_EQ(buffer->PinCount(), 0);
    File->ReleaseBlock(buffer);  // already unpinned: stays at 0
    File->ReleaseBlock(nullptr);
    EXPECT_EQ(buffer->PinCount(), 0);
    EXPECT_TRUE(File->FlushBuffers(false));
    EXPECT_EQ(OnDisk(2), Image(2, 40));
}

TEST_F(BlockCache, BrokenRequestsAndShortReads) {
    Prepare(4, 8);
    TBuffer* buffer = nullptr;
    EXPECT_EQ(ErrorCodeOf([&] { File->GetBlock(nullptr, 0, 0, false, 0, buffer); }), VDB_FILECORRUPT);
    // Beyond the end of the file: a read error, and the cache is as it was.
    EXPECT_EQ(ErrorCodeOf([&] { File->GetBlock(nullptr, 0, 7, false, 0, buffer); }), VDB_READERR);
    EXPECT_EQ(buffer, nullptr);
    EXPECT_EQ(File->BufferCount(), 0u);
    // Read ahead past the end after this user alone wrote the table: the
    // short read is accepted and only whole blocks are handed out.
    File->Close();
    File->Exclusive = true;
    File->Open();
    Table.Written = true;
    File->Blocks = 6;  // two blocks that exist only in someone's cache
    File->CursorReadAhead = 4;
    TBuffer* fetched = Fetch(3, true, DirectionForward);
    EXPECT_EQ(fetched->Data()[0], 3);
    File->ReleaseBlock(fetched);
    EXPECT_EQ(File->BufferCount(), 2u);  // blocks 3 and 4
    EXPECT_EQ(ErrorCodeOf([&] { File->GetBlock(nullptr, 0, 5, false, 0, buffer); }), VDB_FILECORRUPT);
}

TEST_F(BlockCache, TheReadLockOfAMiss) {
    Prepare(4, 8);
    EXPECT_EQ(Peek(1), 1);
    EXPECT_EQ(Table.ReadLocks, 1);
    EXPECT_EQ(Peek(1), 1);  // a hit takes no lock
    EXPECT_EQ(Table.ReadLocks, 1);

    Table.ChangedByOthers = true;
    TBuffer* buffer = nullptr;
    EXPECT_FALSE(File->GetBlock(nullptr, 0, 2, false, 0, buffer));
    EXPECT_EQ(buffer, nullptr);
    EXPECT_EQ(Table.ReadLocks, 2);

    Table.Strict = true;  // the cursor took the lock itself
    EXPECT_EQ(Peek(2), 2);
    EXPECT_EQ(Table.ReadLocks, 2);
}

TEST_F(BlockCache, AFailedWriteLeavesTheBlocksDirty) {
    Prepare(4, 8, true);  // opened for reading only: every write fails
    Change(1, 30);
    Change(2, 30);
    EXPECT_EQ(ErrorCodeOf([&] { File->FlushBuffers(false); }), VDB_WRITEERR);
    TBuffer* buffer = Fetch(2);
    EXPECT_TRUE(buffer->Dirty);
    EXPECT_EQ(buffer->Data()[0], 32);
    File->ReleaseBlock(buffer);
    EXPECT_EQ(OnDisk(1), Image(1));
}

// Scattered runs go to the file in batches. A batch that fails, or that the
// system cuts short, raises the write error and leaves every block of that
// batch dirty, whatever part of it reached the file; the batches before it
// are written and clean, and the next flush writes the rest.
TEST_F(BlockCache, ABatchOfRunsCutShortOrRefusedStaysDirtyForTheNextFlush) {
    constexpr int32_t Blocks = 4 * static_cast<int32_t>(FlushBatchRuns) + 20;  // every odd block a run: 3 batches
    constexpr int32_t SecondBatch = 2 * static_cast<int32_t>(FlushBatchRuns) + 1;
    const struct {
        const char* Name;
        int64_t FullFrom;
        int32_t FirstDirty;  // the first changed block left dirty by the failed flush
    } cases[] = {
        {"a disk full from the middle of a block of the second batch", OffsetOf(SecondBatch + 20) + BlockSize / 2,
         SecondBatch},
        {"a disk full from the second batch's first block", OffsetOf(SecondBatch), SecondBatch},
        {"a disk full from the first block", OffsetOf(1), 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Prepare(Blocks, Blocks + 1);
        for (int32_t block = 1; block <= Blocks; block += 2) Change(block, 60);
        File->Writes.clear();
        {
            testing::TFileSizeLimit full(static_cast<uint64_t>(c.FullFrom));
            EXPECT_EQ(ErrorCodeOf([&] { File->FlushBuffers(false); }), VDB_WRITEERR);
        }
        EXPECT_EQ(File->Writes.size(), c.FirstDirty == 1 ? FlushBatchRuns : 2 * FlushBatchRuns);
        for (int32_t block = 1; block <= Blocks; block += 2) {
            TBuffer* buffer = Fetch(block);
            EXPECT_EQ(buffer->Dirty, block >= c.FirstDirty) << block;
            File->ReleaseBlock(buffer);
            if (block < c.FirstDirty) EXPECT_EQ(OnDisk(block), Image(block, 60)) << block;
        }
        EXPECT_TRUE(File->FlushBuffers(false));
        for (int32_t block = 1; block <= Blocks; ++block)
            ASSERT_EQ(OnDisk(block), Image(block, block % 2 == 1 ? 60 : 0)) << block;
        File->Close();
    }
}

// A long random run of reads (with and without read-ahead, either way),
// changes, new blocks, flushes and transactions through a small cache,
// checked at every read against what the blocks must hold, and at the end
// against the file: the cache serves no block's bytes for another's, loses
// no change, and writes every dirty block to its own place.
TEST_F(BlockCache, ARandomRunAgreesWithAPlainCopyOfTheBlocks) {
    for (const auto& [seed, bound] : {std::pair{1u, DefaultHeldBlockBytes}, std::pair{2u, DefaultHeldBlockBytes},
                                      std::pair{3u, DefaultHeldBlockBytes}, std::pair{4u, std::size_t{3 * BlockSize}},
                                      std::pair{5u, std::size_t{3 * BlockSize}}, std::pair{6u, std::size_t{8 * BlockSize}},
                                      std::pair{7u, std::size_t{8 * BlockSize}}, std::pair{8u, DefaultHeldBlockBytes}}) {
        SCOPED_TRACE(::testing::Message() << "seed " << seed << ", " << bound << " bytes held");
        constexpr int32_t Initial = 40;
        Prepare(Initial, 6);
        Engine.SetHeldBlockBytes(bound);
        // The last seeds also commit inside their transactions and keep
        // what those commits wrote, as index files do.
        if (seed >= 7) File->CleanBound = seed == 7 ? 12 * BlockSize : 60 * BlockSize;
        // Odd seeds keep a few blocks apart as upper blocks.
        if (seed % 2 == 1) {
            File->UpperBlocks = {1, 2, 5, 9, 17, 33, 41};
            File->UpperBound = 3;
        }
        std::size_t spilled = 0;
        // As an exclusive table: blocks may exist only in the cache.
        File->Close();
        File->Exclusive = true;
        File->Open();
        Table.Written = true;
        Table.InTransaction = false;
        std::mt19937 random(seed);
        auto image = [](int32_t block, uint8_t mark) {
            std::vector<uint8_t> bytes(BlockSize);
            for (int32_t i = 0; i < BlockSize; ++i) bytes[static_cast<std::size_t>(i)] = static_cast<uint8_t>(block * 7 + mark + i);
            return bytes;
        };
        std::vector<std::vector<uint8_t>> model(1);
        for (int32_t n = 1; n <= Initial; ++n) model.push_back(Image(n));
        // What the file held when the transaction began.
        std::vector<std::vector<uint8_t>> committed;
        std::vector<uint8_t> committedBytes;
        uint8_t mark = 0;
        for (int step = 0; step < 4000; ++step) {
            const auto block = static_cast<int32_t>(1 + random() % static_cast<uint32_t>(File->GetBlockCount()));
            switch (random() % 13) {
                case 0: case 1: case 2: case 3: case 4: {
                    File->CursorReadAhead = static_cast<int32_t>(1 + random() % 6);
                    const int32_t direction = static_cast<int32_t>(random() % 3);
                    TBuffer* buffer = Fetch(block, direction != DirectionNone, direction);
                    ASSERT_NE(buffer, nullptr);
                    ASSERT_EQ(std::vector<uint8_t>(buffer->Data(), buffer->Data() + BlockSize),
                              model[static_cast<std::size_t>(block)])
                        << "block " << block << " at step " << step;
                    File->ReleaseBlock(buffer);
                    break;
                }
                case 5: case 6: case 7: {
                    const std::vector<uint8_t> bytes = image(block, ++mark);
                    TBuffer* buffer = Fetch(block);
                    buffer->SetData(bytes.data());
                    File->ReleaseBlock(buffer);
                    model[static_cast<std::size_t>(block)] = bytes;
                    break;
                }
                case 8: {
                    const int32_t added = File->GetBlockCount() + 1;
                    const std::vector<uint8_t> bytes = image(added, ++mark);
                    TBuffer* buffer = Fetch(added);
                    buffer->SetData(bytes.data());
                    File->ReleaseBlock(buffer);
                    model.push_back(bytes);
                    break;
                }
                case 9:
                    if (!Table.InTransaction) {
                        File->FlushBuffers(false);
                    } else if (seed >= 7 && random() % 2 == 0) {
                        // A commit that keeps the transaction open, a
                        // buffer kept pinned across it and changed after.
                        Table.InTransaction = false;
                        File->FlushBuffers(false);
                        committed = model;
                        committedBytes = testing::ReadBytes(Path);
                        TBuffer* kept = Fetch(block);
                        File->FlushBuffers(true);
                        Table.InTransaction = true;
                        const std::vector<uint8_t> bytes = image(block, ++mark);
                        kept->SetData(bytes.data());
                        File->ReleaseBlock(kept);
                        model[static_cast<std::size_t>(block)] = bytes;
                    }
                    break;
                case 10:
                    // A transaction starts, or ends as a commit ends it.
                    Table.InTransaction = !Table.InTransaction;
                    if (Table.InTransaction) {
                        File->FlushBuffers(false);
                        committed = model;
                        committedBytes = testing::ReadBytes(Path);
                    } else {
                        File->FlushBuffers(false);
                        File->TrimBuffers();
                    }
                    break;
                case 11:
                    // A rollback: the file is as the transaction found it,
                    // and so is every block read after.
                    if (!Table.InTransaction) break;
                    spilled = std::max(spilled, File->SpilledCount());
                    ASSERT_EQ(testing::ReadBytes(Path), committedBytes) << "at step " << step;
                    File->DiscardBuffers();
                    File->Blocks = static_cast<int32_t>(committed.size()) - 1;
                    model = committed;
                    Table.InTransaction = false;
                    break;
                default:
                    File->TrimBuffers();
                    break;
            }
            ASSERT_LE(File->BufferCount(), File->BufferLimit() + static_cast<std::size_t>(File->UpperBound));
            ASSERT_LE(File->UpperBlockCount(), static_cast<std::size_t>(File->UpperBound));
            if (Table.InTransaction) spilled = std::max(spilled, File->SpilledCount());
        }
        if (bound < DefaultHeldBlockBytes) EXPECT_GT(spilled, 0u) << "the run never spilled";
        Table.InTransaction = false;
        File->FlushBuffers(false);
        ASSERT_EQ(File->GetSize(), File->GetEndOffset());
        for (int32_t n = 1; n <= File->GetBlockCount(); ++n)
            EXPECT_EQ(OnDisk(n), model[static_cast<std::size_t>(n)]) << "block " << n;
    }
}

// The cache finds its buffers by block number in slices of numbers: blocks
// on either side of a slice's edge, asked for alone and by ranges.
TEST_F(BlockCache, BlocksOnEitherSideOfASliceEdgeAreFoundByNumberAndRange) {
    constexpr int32_t Edge = TBlockTable::SliceBlocks;
    Prepare(3 * Edge + 5, 16);
    const std::vector<int32_t> cached = {1, Edge - 1, Edge, Edge + 1, 2 * Edge - 1, 2 * Edge, 3 * Edge + 5};
    for (const int32_t block : cached) EXPECT_EQ(Peek(block), static_cast<uint8_t>(block)) << "block " << block;
    const struct {
        int32_t First, Last;
        std::vector<int32_t> Expected;
    } ranges[] = {
        {1, 3 * Edge + 5, cached},
        {2, Edge - 2, {}},
        {Edge - 1, Edge - 1, {Edge - 1}},
        {Edge, Edge + 1, {Edge, Edge + 1}},
        {Edge + 2, 2 * Edge - 2, {}},
        {Edge - 5, 2 * Edge, {Edge - 1, Edge, Edge + 1, 2 * Edge - 1, 2 * Edge}},
        {2 * Edge, 4 * Edge, {2 * Edge, 3 * Edge + 5}},
        {3 * Edge + 6, 9 * Edge, {}},
        {Edge + 1, Edge, {}},
    };
    std::vector<int32_t> numbers;
    for (const auto& range : ranges) {
        File->UnwrittenBlocks(range.First, range.Last, numbers);
        EXPECT_EQ(numbers, range.Expected) << range.First << " .. " << range.Last;
    }
    // Reads of the blocks around the edges count as misses once, then hits.
    const auto reads = File->Reads.size();
    for (const int32_t block : cached) EXPECT_EQ(Peek(block), static_cast<uint8_t>(block));
    EXPECT_EQ(File->Reads.size(), reads);
    // A change past an edge reaches its own place in the file.
    Change(Edge, 9);
    Change(2 * Edge - 1, 9);
    File->FlushBuffers(false);
    EXPECT_EQ(OnDisk(Edge), Image(Edge, 9));
    EXPECT_EQ(OnDisk(2 * Edge - 1), Image(2 * Edge - 1, 9));
    EXPECT_EQ(OnDisk(Edge + 1), Image(Edge + 1));
    File->DiscardBuffers();
    EXPECT_EQ(File->BufferCount(), 0u);
    File->UnwrittenBlocks(1, 3 * Edge + 5, numbers);
    EXPECT_TRUE(numbers.empty());
}

TEST_F(BlockCache, EmptyCutsAfterTheFixedPartAndCloseDropsEverything) {
    Prepare(4, 8);
    Change(1, 5);
    Table.ForceFlush = true;
    File->Empty();
    EXPECT_EQ(File->GetSize(), BlocksOffset);
    EXPECT_TRUE(Table.Written);
    EXPECT_EQ(File->BufferCount(), 1u);  // the caller's to discard
    File->Close();
    EXPECT_EQ(File->BufferCount(), 0u);
    EXPECT_FALSE(File->IsOpen());
}

}  // namespace
}  // namespace vesora
