// The BLOB file of a table: a 512-byte header, then blocks of the table's
// BlobBlockSize (block N at 512 + (N - 1) x BlobBlockSize). A stored value
// is a chain of blocks, first to last through the next links (prior links
// point back); each block carries an 18-byte header (prior, next, data
// length, revision, and in the first block the stored length of the whole
// value) and up to BlobBlockSize - 18 bytes of the value. Blocks given back
// form one free chain headed by FreeBlock and carry a free mark in their
// prior link, so that a free chain damaged into a stored value never hands
// that value's blocks out. When the table is encrypted the header and every
// block are enciphered on disk as one buffer each.
//
// A value rewritten by another session gets a new revision in its blocks, so
// a reader holding the old revision sees the change instead of mixed bytes.
// Chains are walked with their links checked against the block count, every
// block met at most once, and the value's bytes grown only with the blocks
// read; block data lengths are checked against the block size when a block
// is read.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/data_file.h"
#include "engine/core/reply_reader.h"
#include "engine/core/safe_object.h"
#include "engine/core/table_file.h"

namespace vesora {

// The most blocks one read-ahead of a BLOB file brings.
inline constexpr std::size_t MaxBlobReadAhead = 64;

class TBlobFile;

inline constexpr int32_t BlockHeaderSize = 18;
// The prior link of a block on the free chain, which no block of a value
// carries: a block the free chain names without it was never given back.
inline constexpr int32_t FreeBlockMark = -1;
inline constexpr int32_t MinBlobBlockSize = 64;
inline constexpr int32_t MaxBlobBlockSize = 65536;

#pragma pack(push, 1)

struct TBlobHeader {
    int32_t ChangeCount;
    uint8_t Unused1[4];
    uint8_t Version;
    uint8_t Signature[16];
    int32_t FreeBlock;
    int32_t NextBlock;
    uint8_t HeaderModified;
    uint8_t Unused2[478];
};

struct TBlockHeader {
    int32_t PriorBlock;
    int32_t NextBlock;  // also the next block of the free chain
    uint16_t DataLength;
    int32_t Revision;
    int32_t BlobSize;  // first block: the stored length of the whole value
};

#pragma pack(pop)

static_assert(sizeof(TBlobHeader) == TableHeaderSize && offsetof(TBlobHeader, FreeBlock) == 25 &&
              offsetof(TBlobHeader, HeaderModified) == 33);
static_assert(sizeof(TBlockHeader) == BlockHeaderSize && offsetof(TBlockHeader, Revision) == 10);

// One block in the cache: its header beside its data area, which always
// keeps BlobBlockSize - 18 bytes of room.
class TBlock : public TBuffer {
public:
    explicit TBlock(TBlobFile& file);

    int32_t GetPriorBlock() const { return Header.PriorBlock; }
    void SetPriorBlock(int32_t block);
    int32_t GetNextBlock() const { return Header.NextBlock; }
    void SetNextBlock(int32_t block);
    int32_t GetDataLength() const { return Header.DataLength; }
    void SetDataLength(int32_t length);
    int32_t GetRevision() const { return Header.Revision; }
    void SetRevision(int32_t revision);
    int32_t GetBlobSize() const { return Header.BlobSize; }
    void SetBlobSize(int32_t size);
    const TBlockHeader& BlockHeader() const { return Header; }

    // Copies at most count bytes of the data, from offset to the data
    // length; the count copied. VDB_INVALIDBLOBLEN when count or offset lie outside the
    // block's room.
    int32_t ReadData(int32_t offset, int32_t count, uint8_t* dest) const;
    // Writes count bytes at offset; the data length becomes offset + count.
    // VDB_INVALIDBLOBLEN when they do not fit the block.
    int32_t WriteData(int32_t offset, int32_t count, const uint8_t* source);

    void Clear(int32_t kind) override;
    void Assign(const TBuffer& other) override;
    // Deciphers the image (when encrypted), then takes header and data; a
    // data length beyond the block raises 8963.
    void LoadImage(const uint8_t* image) override;
    void StoreImage(uint8_t* area) override;
    // The header and the data, when the file is not encrypted.
    int32_t ImagePieces(TImagePieces& pieces) override;
    bool SameAs(const TBuffer& other) const override;
    bool SameData(const uint8_t* bytes) const override;

private:
    // Deciphers the rest of a block loaded only as far as its data reach.
    void DecipherWhole() const;

    TBlobFile& File;
    TBlockHeader Header{};
    // The enciphered image while only the first PlainLength bytes of the
    // data area are deciphered; empty once the whole block is.
    static constexpr int32_t AllPlain = INT32_MAX;
    mutable std::vector<uint8_t> Image;
    mutable int32_t PlainLength = AllPlain;
};

// The outcome of reading a stored value: read whole, or to be started again
// because another session rewrote it (a block of another revision) or the
// read lock taken for a cache miss found the table changed.
enum class TBlobReadResult { Read, Again };

class TBlobFile : public TTableFile {
public:
    // The BLOB file of the open table, whose data file gives the block size
    // and whether the table is encrypted.
    TBlobFile(TBufferedTable* table, TDataFile& dataFile);
    TBlobFile(TBufferedTable* table, TDataFile& dataFile, TDataEngine& engine);
    ~TBlobFile() override;

    void CreateFile() override;
    // Opens and reads the header: VDB_OLDVERSION for an older version, VDB_BADSIGNATURE for an
    // unknown version or signature, VDB_HEADERCORRUPT for a block size outside 64 .. 65536.
    void Open() override;
    void ReadHeader() override;
    bool WriteHeader(bool force) override;
    bool RefreshHeader() override;
    void MarkChanged() override;
    void Empty() override;
    // Raises VDB_HEADERCORRUPT when FreeBlock names no block of the file.
    void VerifyHeader() override;
    bool RepairHeader(TCursorServices* cursor, bool checkOnly) override;
    // The block size the file's length and NextBlock give together, when
    // the table's does not fit them and another one does (64 .. 65536); 0 otherwise.
    int32_t BlockSizeOfFile();
    // Whether, in blocks of that size, the block is the first of a value of
    // the revision (its revision, no prior block, a stored length); read
    // past the cache, which keeps its own size.
    bool IsFirstBlockOfValue(int32_t blockSize, int32_t block, int32_t revision);
    // Takes the data file's block size again: the cached blocks go.
    void RetakeBlockSize();

    // The block the next allocation takes: the free chain's head, or NextBlock.
    int32_t GetFreeBlock() const { return Header.FreeBlock != 0 ? Header.FreeBlock : Header.NextBlock; }
    void SetFreeBlock(int32_t block);
    int32_t GetNextBlock() const { return Header.NextBlock; }
    void CopyHeader(uint8_t* dest) const;
    void LoadRemoteHeader(TReplyReader& reply);
    const TBlobHeader& HeaderImage() const { return Header; }
    bool IsEncrypted() const { return DataFile.IsEncrypted(); }

    // --- Chains ------------------------------------------------------------------------
    // Takes the block the next allocation gets (pinned, cleared, to be
    // written) off the free chain; a head without the free mark is left on
    // the chain and a new block is taken. False when the cache's read lock
    // found the table changed.
    bool TakeBlock(TCursorServices* cursor, TBlock*& block);
    // Puts the block at the head of the free chain with the free mark; its
    // other header fields and data stay until it is taken again.
    void GiveBackBlock(TBlock& block);
    // Reads the stored bytes of the value whose chain starts at firstBlock
    // (0: empty). VDB_MEMOCORRUPT for a link outside the file, a chain that comes back
    // to a block or a length the file cannot hold; VDB_ENDOFBLOB when the chain ends
    // before the stored length.
    TBlobReadResult ReadValue(TCursorServices* cursor, int32_t firstBlock, int32_t revision,
                              std::vector<uint8_t>& bytes);
    // Stores the bytes as the value with the revision over the chain that
    // starts at firstBlock (0: none), taking and giving back blocks as the
    // length needs; firstBlock comes back as the new chain's first block (0
    // for an empty value). False when the cache's read lock found the table
    // changed.
    bool WriteValue(TCursorServices* cursor, int32_t& firstBlock, int32_t revision, const uint8_t* bytes,
                    int32_t length);
    // Gives back the chain that starts at firstBlock (an empty value over
    // it), trying once more when the first try found the table changed;
    // false when both did.
    bool GiveBackChain(TCursorServices* cursor, int32_t firstBlock, int32_t revision) {
        return WriteValue(cursor, firstBlock, revision, nullptr, 0) ||
               WriteValue(cursor, firstBlock, revision, nullptr, 0);
    }

    // --- The cache -------------------------------------------------------------------
    std::unique_ptr<TBuffer> CreateBuffer() override;
    [[noreturn]] void RaiseBufferError() override;
    void CheckSpace() override;
    void AddBlock() override;
    int32_t GetMaxBufferCount() override;
    int32_t GetReadAheadCount() override { return 1; }
    // An eighth of the engine's: a transaction writes most BLOB blocks once
    // and seldom reads them back before the commit.
    std::size_t GetHeldBytesBound() override { return TTableFile::GetHeldBytesBound() / 8; }
    int32_t GetBlockSize() override { return BlockSize; }
    int32_t GetBufferSize() override { return BlockSize - BlockHeaderSize; }
    int64_t GetBlocksOffset() override { return TableHeaderSize; }
    int32_t GetBlockCount() override { return BlockCountOf(Header.NextBlock); }
    int32_t GetChangeCount() override { return Header.ChangeCount; }
    int32_t GetRecentProbeCount() override { return 4; }
    int32_t GetCapacityStep() override { return 32; }
    // The blocks a fetch that continues a walk reads at once (see
    // FetchBlock): half the cache, as for record slots, and no more than a
    // cache that a transaction grew would make a single read too long.
    int32_t GetCursorReadAhead(TCursorServices*, int32_t) override {
        return static_cast<int32_t>(std::clamp<std::size_t>(BufferLimit() / 2, 1, MaxBlobReadAhead));
    }

private:
    // Takes the table's block size; VDB_HEADERCORRUPT outside 64 .. 65536.
    void TakeBlockSize();
    // The block, pinned; a number outside 1 .. the block count raises 8963.
    // A block that is not cached and follows the last run read from the
    // file brings the blocks after it in the same read.
    bool FetchBlock(TCursorServices* cursor, int32_t number, TBlock*& block);

    TDataFile& DataFile;
    TBlobHeader Header{};
    int32_t BlockSize = MinBlobBlockSize;
    // The block after the last run FetchBlock read from the file.
    int32_t SequelBlock = 0;
};

// One opened BLOB value in memory.
class TBlobBuffer : public TSafeObject {
public:
    explicit TBlobBuffer(TCursorServices* cursor);
    TBlobBuffer(TCursorServices* cursor, TDataEngine& engine);

    // Resizes the bytes (shrinking allowed); a new size marks the value modified.
    void SetSize(int32_t size);
    void IncrementOpenCount() { ++OpenCount; }
    void DecrementOpenCount() {
        if (OpenCount > 0) --OpenCount;
    }
    void SaveCopy() { SavedCopy = Data; }
    // Replaces the bytes by their compressed form at the field's level
    // (nothing at level 0 or for no bytes); VDB_COMPRESS on failure.
    void Compress();
    // The reverse; VDB_UNCOMPRESS when the bytes are not a whole compressed stream.
    void Expand();

    TCursorServices* Cursor = nullptr;
    uint8_t Modified = 0;
    int32_t Revision = 0;
    const TFieldDesc* Field = nullptr;
    int32_t FirstBlock = 0;
    int32_t Record = 0;
    std::vector<uint8_t> Data;
    std::vector<uint8_t> SavedCopy;
    uint8_t OpenMode = 0;
    uint16_t OpenCount = 0;
    bool Internal = false;
    int32_t RemoteHandle = 0;

private:
    TDataEngine& Engine;
};

}  // namespace vesora
