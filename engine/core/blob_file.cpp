// The BLOB file: header, blocks, the free-block chain, reading and writing
// chains, header verification and repair, and opened BLOB values.
#include "engine/core/blob_file.h"

#include <algorithm>
#include <cstring>
#include <unordered_set>

#include "engine/core/data_engine.h"

namespace vesora {

namespace {

// The largest value a BLOB field holds: its length travels as an int32.
constexpr std::size_t MaxBlobValueSize = INT32_MAX;

// Keeps a fetched block pinned for a scope.
class TPinnedBlock {
public:
    explicit TPinnedBlock(TBlobFile& file) : File(file) {}
    ~TPinnedBlock() { File.ReleaseBlock(Block); }
    TPinnedBlock(const TPinnedBlock&) = delete;
    TPinnedBlock& operator=(const TPinnedBlock&) = delete;

    void Reset(TBlock* block) {
        File.ReleaseBlock(Block);
        Block = block;
    }
    TBlock* operator->() const { return Block; }
    TBlock& operator*() const { return *Block; }
    TBlock* Block = nullptr;

private:
    TBlobFile& File;
};

}  // namespace

// --- TBlock -------------------------------------------------------------------------------

TBlock::TBlock(TBlobFile& file) : TBuffer(file), File(file) {}

void TBlock::SetPriorBlock(int32_t block) {
    if (Header.PriorBlock == block) return;
    Header.PriorBlock = block;
    Dirty = true;
}

void TBlock::SetNextBlock(int32_t block) {
    if (Header.NextBlock == block) return;
    Header.NextBlock = block;
    Dirty = true;
}

void TBlock::SetDataLength(int32_t length) {
    if (length < 0 || length > Capacity()) File.RaiseTableError(VDB_INVALIDBLOBLEN);
    if (Header.DataLength == length) return;
    if (length > PlainLength) DecipherWhole();
    Header.DataLength = static_cast<uint16_t>(length);
    Dirty = true;
}

void TBlock::SetRevision(int32_t revision) {
    if (Header.Revision == revision) return;
    Header.Revision = revision;
    Dirty = true;
}

void TBlock::SetBlobSize(int32_t size) {
    if (Header.BlobSize == size) return;
    Header.BlobSize = size;
    Dirty = true;
}

int32_t TBlock::ReadData(int32_t offset, int32_t count, uint8_t* dest) const {
    if (count < 0 || count > Capacity() || offset < 0 || offset > Capacity()) File.RaiseTableError(VDB_INVALIDBLOBLEN);
    const int32_t done = std::max(0, std::min(count, Header.DataLength - offset));
    if (offset + done > PlainLength) DecipherWhole();
    if (done > 0) std::memcpy(dest, Data() + offset, static_cast<std::size_t>(done));
    return done;
}

int32_t TBlock::WriteData(int32_t offset, int32_t count, const uint8_t* source) {
    if (count < 0 || offset < 0 || count > Capacity() - offset) File.RaiseTableError(VDB_INVALIDBLOBLEN);
    DecipherWhole();
    Header.DataLength = static_cast<uint16_t>(offset + count);
    if (count > 0) std::memcpy(Data() + offset, source, static_cast<std::size_t>(count));
    Dirty = true;
    return count;
}

void TBlock::Clear(int32_t kind) {
    TBuffer::Clear(kind);
    Header = TBlockHeader{};
    Image.clear();
    PlainLength = AllPlain;
}

void TBlock::Assign(const TBuffer& other) {
    const auto* block = dynamic_cast<const TBlock*>(&other);
    if (block != nullptr) block->DecipherWhole();
    Image.clear();
    PlainLength = AllPlain;
    Dirty = other.Dirty;
    SetBlockNumber(other.BlockNumber());
    const int32_t count = std::min(Capacity(), other.Capacity());
    if (count > 0) std::memcpy(Data(), other.Data(), static_cast<std::size_t>(count));
    if (block != nullptr) Header = block->Header;
}

// An enciphered image is deciphered only as far as its header and data
// length reach: the bytes after them are needed only when the block is
// written or compared whole, and a value much shorter than its block is the
// common case. Each cipher block depends only on those before it, so the
// part deciphered is exactly what deciphering the whole image gives.
void TBlock::LoadImage(const uint8_t* image) {
    const int32_t blockSize = File.GetBlockSize();
    Image.clear();
    PlainLength = AllPlain;
    // One area per thread, reused block after block.
    thread_local std::vector<uint8_t> copy;
    copy.assign(image, image + blockSize);
    int32_t deciphered = blockSize;
    if (File.IsEncrypted()) {
        // The header first, which gives the data's length; the blocks after
        // it chain to its last enciphered block.
        constexpr int32_t headerArea = (BlockHeaderSize + 7) / 8 * 8;
        File.DecipherArea(copy.data(), std::min(headerArea, blockSize));
        TBlockHeader header;
        std::memcpy(&header, copy.data(), BlockHeaderSize);
        const int32_t used = BlockHeaderSize + std::min<int32_t>(header.DataLength, blockSize - BlockHeaderSize);
        deciphered = (used + 7) / 8 * 8;
        if (deciphered >= blockSize / 8 * 8) deciphered = blockSize;
        // Whole cipher blocks only, as deciphering the area gives them (a
        // last piece shorter than a block stays as it was).
        const int32_t whole = deciphered / 8 * 8;
        if (whole > headerArea &&
            (File.Table() == nullptr || !File.Table()->DecryptBufferPart(image, headerArea, whole, copy.data()))) {
            copy.assign(image, image + blockSize);
            File.DecipherArea(copy.data(), deciphered);
        }
    }
    TBlockHeader header;
    std::memcpy(&header, copy.data(), BlockHeaderSize);
    if (header.DataLength > blockSize - BlockHeaderSize) File.RaiseBufferError();
    Header = header;
    std::memcpy(Data(), copy.data() + BlockHeaderSize, static_cast<std::size_t>(blockSize - BlockHeaderSize));
    if (deciphered < blockSize) {
        Image.assign(image, image + blockSize);
        PlainLength = deciphered - BlockHeaderSize;
    }
    if (copy.capacity() > 1 << 20) std::vector<uint8_t>().swap(copy);
    Dirty = false;
}

void TBlock::DecipherWhole() const {
    if (Image.empty()) return;
    const int32_t blockSize = File.GetBlockSize();
    std::vector<uint8_t> copy = std::move(Image);
    Image.clear();
    File.DecipherArea(copy.data(), blockSize);
    std::memcpy(const_cast<TBlock*>(this)->Data() + PlainLength, copy.data() + BlockHeaderSize + PlainLength,
                static_cast<std::size_t>(blockSize - BlockHeaderSize - PlainLength));
    PlainLength = AllPlain;
}

bool TBlock::SameAs(const TBuffer& other) const {
    DecipherWhole();
    if (const auto* block = dynamic_cast<const TBlock*>(&other)) block->DecipherWhole();
    return TBuffer::SameAs(other);
}

bool TBlock::SameData(const uint8_t* bytes) const {
    DecipherWhole();
    return TBuffer::SameData(bytes);
}

void TBlock::StoreImage(uint8_t* area) {
    DecipherWhole();
    const int32_t blockSize = File.GetBlockSize();
    std::memcpy(area, &Header, BlockHeaderSize);
    std::memcpy(area + BlockHeaderSize, Data(), static_cast<std::size_t>(blockSize - BlockHeaderSize));
    if (File.IsEncrypted()) File.EncipherArea(area, blockSize);
    Dirty = false;
}

int32_t TBlock::ImagePieces(TImagePieces& pieces) {
    const int32_t dataSize = File.GetBlockSize() - BlockHeaderSize;
    if (File.IsEncrypted() || dataSize <= 0 || Size() < dataSize) return 0;
    pieces[0] = {&Header, static_cast<std::size_t>(BlockHeaderSize)};
    pieces[1] = {Data(), static_cast<std::size_t>(dataSize)};
    return 2;
}

// --- TBlobFile: life cycle --------------------------------------------------------------------

TBlobFile::TBlobFile(TBufferedTable* table, TDataFile& dataFile) : TTableFile(table), DataFile(dataFile) {}

TBlobFile::TBlobFile(TBufferedTable* table, TDataFile& dataFile, TDataEngine& engine)
    : TTableFile(table, engine), DataFile(dataFile) {}

TBlobFile::~TBlobFile() = default;

void TBlobFile::TakeBlockSize() {
    const int32_t size = DataFile.GetBlobBlockSize();
    if (size < MinBlobBlockSize || size > MaxBlobBlockSize) RaiseTableError(VDB_HEADERCORRUPT);
    BlockSize = size;
}

void TBlobFile::CreateFile() {
    TakeBlockSize();
    TBufferedFile::CreateFile();
    Header = TBlobHeader{};
    Header.Version = TableFormatVersion;
    std::memcpy(Header.Signature, Engine().EngineSignatureDigest().data(), SignatureSize);
    Header.NextBlock = 1;
    Header.HeaderModified = 1;
}

void TBlobFile::Open() {
    TBufferedFile::Open();
    try {
        Header = TBlobHeader{};
        ReadHeader();
        if (const uint16_t error = TableFormatError(Engine(), Header.Version, Header.Signature)) RaiseTableError(error);
        TakeBlockSize();
        InitCache();
    } catch (...) {
        TBufferedFile::Close();
        throw;
    }
}

void TBlobFile::ReadHeader() {
    TBlobHeader header;
    ReadHeaderImage(&header, IsEncrypted());
    Header = header;
    Header.HeaderModified = 0;
}

bool TBlobFile::WriteHeader(bool force) {
    if (!force && Header.HeaderModified == 0) return false;
    Header.ChangeCount = NextChangeCount(Header.ChangeCount);
    WriteHeaderImage(&Header, IsEncrypted());
    Header.HeaderModified = 0;
    return true;
}

bool TBlobFile::RefreshHeader() {
    const int32_t before = Header.ChangeCount;
    ReadHeader();
    return Header.ChangeCount != before;
}

void TBlobFile::MarkChanged() {
    Header.ChangeCount = NextChangeCount(Header.ChangeCount);
    Header.HeaderModified = 1;
    if (Table() != nullptr) Table()->MarkWritten();
}

void TBlobFile::Empty() {
    TBufferedFile::Empty();
    Header.Version = TableFormatVersion;
    Header.ChangeCount = 0;
    Header.NextBlock = 1;
    Header.FreeBlock = 0;
    Header.HeaderModified = 1;
}

void TBlobFile::SetFreeBlock(int32_t block) {
    if (Header.FreeBlock == block) return;
    Header.FreeBlock = block;
    Header.HeaderModified = 1;
}

void TBlobFile::CopyHeader(uint8_t* dest) const { std::memcpy(dest, &Header, TableHeaderSize); }

void TBlobFile::LoadRemoteHeader(TReplyReader& reply) {
    TBlobHeader header{};
    if (reply.ReadReplyValue(&header, TableHeaderSize) != TableHeaderSize) RaiseTableError(VDB_HEADERCORRUPT);
    Header = header;
    Header.HeaderModified = 0;
}

// --- Verification and repair --------------------------------------------------------------

namespace {

bool ValidFreeBlock(int32_t freeBlock, int32_t blockCount) {
    return freeBlock == 0 || (blockCount > 0 && freeBlock >= 1 && freeBlock <= blockCount);
}

}  // namespace

void TBlobFile::VerifyHeader() {
    if (!ValidFreeBlock(Header.FreeBlock, GetBlockCount())) RaiseTableError(VDB_HEADERCORRUPT);
}

bool TBlobFile::RepairHeader(TCursorServices* cursor, bool checkOnly) {
    bool sound = true;
    auto finding = [&](const std::string& text) {
        sound = false;
        if (Table() != nullptr) Table()->LogMessage(cursor, checkOnly ? text : text + ", error fixed");
    };
    const int64_t length = GetSize();
    const int64_t remainder = length > TableHeaderSize ? (length - TableHeaderSize) % BlockSize : 0;
    if (remainder != 0) {
        finding("BLOB blocks not aligned on even block size boundaries");
        if (!checkOnly) CutFile(length - remainder);
    }
    const int64_t blocks = std::max<int64_t>(0, length - TableHeaderSize) / BlockSize;
    if (Header.NextBlock != blocks + 1) {
        finding("Physical BLOB block count not correct");
        if (!checkOnly) Header.NextBlock = static_cast<int32_t>(std::min<int64_t>(blocks + 1, INT32_MAX));
    }
    if (!ValidFreeBlock(Header.FreeBlock, static_cast<int32_t>(std::min<int64_t>(blocks, INT32_MAX)))) {
        finding("Invalid free BLOB block pointer in header");
        if (!checkOnly) Header.FreeBlock = 0;
    }
    if (!checkOnly) {
        Header.Version = TableFormatVersion;
        Header.HeaderModified = 1;
    }
    return sound;
}

int32_t TBlobFile::BlockSizeOfFile() {
    const int64_t area = GetSize() - TableHeaderSize;
    const int64_t blocks = static_cast<int64_t>(Header.NextBlock) - 1;
    if (area <= 0 || blocks <= 0) return 0;
    if (area % BlockSize == 0 && area / BlockSize == blocks) return 0;
    if (area % blocks != 0) return 0;
    const int64_t size = area / blocks;
    return size >= MinBlobBlockSize && size <= MaxBlobBlockSize ? static_cast<int32_t>(size) : 0;
}

bool TBlobFile::IsFirstBlockOfValue(int32_t blockSize, int32_t block, int32_t revision) {
    if (block < 1 || blockSize < MinBlobBlockSize || blockSize > MaxBlobBlockSize) return false;
    const int64_t at = TableHeaderSize + static_cast<int64_t>(block - 1) * blockSize;
    if (at + blockSize > GetSize()) return false;
    std::vector<uint8_t> image(static_cast<std::size_t>(blockSize));
    {
        TFileAccessGuard access(*this);
        if (Seek(SeekOriginStart, at) < 0) RaiseFileError(VDB_READERR);
        Read(image.data(), blockSize, false);
    }
    if (IsEncrypted()) DecipherArea(image.data(), blockSize);
    TBlockHeader header;
    std::memcpy(&header, image.data(), BlockHeaderSize);
    return header.Revision == revision && header.PriorBlock == 0 && header.BlobSize > 0 &&
           header.DataLength <= blockSize - BlockHeaderSize;
}

void TBlobFile::RetakeBlockSize() {
    DiscardBuffers();
    TakeBlockSize();
    InitCache();
}

// --- Chains ------------------------------------------------------------------------------

bool TBlobFile::FetchBlock(TCursorServices* cursor, int32_t number, TBlock*& block) {
    block = nullptr;
    if (number < 1 || number > GetBlockCount()) RaiseBufferError();
    // A block right after the last run read from the file continues a walk
    // through values stored one after the other, as a scan meets the values
    // a run of appends wrote: the blocks after it come in the same read,
    // under the same read lock, instead of a lock and a read per value. A
    // block read ahead is checked like any cached block when a value is
    // read: its revision must be the one the record names.
    const bool walk = number == SequelBlock;
    const uint32_t reads = Statistics().PhysicalReads;
    const uint64_t bytes = Statistics().BytesRead;
    TBuffer* buffer = nullptr;
    if (!GetBlock(cursor, 0, number, walk, walk ? DirectionForward : DirectionNone, buffer)) return false;
    if (Statistics().PhysicalReads != reads)
        SequelBlock = number + static_cast<int32_t>(std::max<uint64_t>(1, (Statistics().BytesRead - bytes) /
                                                                              static_cast<uint64_t>(BlockSize)));
    block = static_cast<TBlock*>(buffer);
    return true;
}

bool TBlobFile::TakeBlock(TCursorServices* cursor, TBlock*& block) {
    block = nullptr;
    const int32_t number = GetFreeBlock();
    if (number < 1 || number > Header.NextBlock) RaiseBufferError();
    const bool fromChain = number != Header.NextBlock;
    if (!fromChain) CheckNewBlock(number);
    TBuffer* buffer = nullptr;
    if (!GetBlock(cursor, 0, number, false, DirectionNone, buffer)) return false;
    block = static_cast<TBlock*>(buffer);
    if (fromChain) {
        if (block->GetPriorBlock() == FreeBlockMark) {
            SetFreeBlock(block->GetNextBlock());
        } else {
            // The free chain names a block that was never given back: it may
            // hold a stored value. The chain stays as it is, for verification
            // to report and repair to rebuild, and the file grows instead.
            ReleaseBlock(block);
            block = nullptr;
            CheckNewBlock(Header.NextBlock);
            if (!GetBlock(cursor, 0, Header.NextBlock, false, DirectionNone, buffer)) return false;
            block = static_cast<TBlock*>(buffer);
        }
    }
    block->Clear(0);
    // A taken block always reaches the file, a new one so that the file grows.
    block->Dirty = true;
    return true;
}

void TBlobFile::GiveBackBlock(TBlock& block) {
    block.SetPriorBlock(FreeBlockMark);
    block.SetNextBlock(GetFreeBlock() == Header.NextBlock ? 0 : Header.FreeBlock);
    SetFreeBlock(block.BlockNumber());
}

TBlobReadResult TBlobFile::ReadValue(TCursorServices* cursor, int32_t firstBlock, int32_t revision,
                                     std::vector<uint8_t>& bytes) {
    bytes.clear();
    if (firstBlock == 0) return TBlobReadResult::Read;
    const int32_t blockCount = GetBlockCount();
    const int64_t room = GetBufferSize();
    TPinnedBlock block(*this);
    if (!FetchBlock(cursor, firstBlock, block.Block)) return TBlobReadResult::Again;
    if (block->GetRevision() != revision) return TBlobReadResult::Again;
    const int32_t length = block->GetBlobSize();
    // A stored length the whole file could not hold is damage, not a value.
    if (length < 0 || length > room * blockCount) RaiseBufferError();
    // The bytes grow with the blocks actually read, never ahead of them by
    // what a damaged header claims; each block is met once.
    bytes.reserve(static_cast<std::size_t>(std::min<int64_t>(length, 1 << 20)));
    // A value of one block, the common case, needs no set of blocks met.
    std::unordered_set<int32_t> visited;
    for (;;) {
        const int32_t take = std::min<int32_t>(block->GetDataLength(), length - static_cast<int32_t>(bytes.size()));
        const std::size_t at = bytes.size();
        bytes.resize(at + static_cast<std::size_t>(take));
        block->ReadData(0, take, bytes.data() + at);
        if (static_cast<int32_t>(bytes.size()) == length) return TBlobReadResult::Read;
        const int32_t next = block->GetNextBlock();
        if (next == 0) RaiseTableError(VDB_ENDOFBLOB);
        if (visited.empty()) visited.insert(firstBlock);
        if (next < 0 || next > blockCount || !visited.insert(next).second) RaiseBufferError();
        TBlock* fetched = nullptr;
        block.Reset(nullptr);
        if (!FetchBlock(cursor, next, fetched)) return TBlobReadResult::Again;
        block.Reset(fetched);
        if (block->GetRevision() != revision) return TBlobReadResult::Again;
    }
}

bool TBlobFile::WriteValue(TCursorServices* cursor, int32_t& firstBlock, int32_t revision,
                           const uint8_t* bytes, int32_t length) {
    if (length < 0) RaiseTableError(VDB_INVALIDBLOBLEN);
    std::unordered_set<int32_t> visited;
    // Each block of the old chain is met once; a second meeting is a loop.
    auto visit = [&](int32_t number) {
        if (!visited.insert(number).second) RaiseBufferError();
    };
    // Gives back the blocks of the chain that starts at `number`, in chain
    // order, each stamped with the new revision: a reader of the old value
    // that reaches one finds a revision that is not its own.
    auto giveBackFrom = [&](int32_t number) {
        TPinnedBlock block(*this);
        while (number != 0) {
            visit(number);
            TBlock* fetched = nullptr;
            block.Reset(nullptr);
            if (!FetchBlock(cursor, number, fetched)) return false;
            block.Reset(fetched);
            number = block->GetNextBlock();
            block->SetRevision(revision);
            GiveBackBlock(*block);
        }
        return true;
    };

    if (length == 0) {
        const int32_t old = firstBlock;
        if (!giveBackFrom(old)) return false;
        firstBlock = 0;
        return true;
    }

    const int32_t room = GetBufferSize();
    TPinnedBlock block(*this);
    TBlock* fetched = nullptr;
    if (firstBlock != 0) {
        visit(firstBlock);
        if (!FetchBlock(cursor, firstBlock, fetched)) return false;
        block.Reset(fetched);
    } else {
        if (!TakeBlock(cursor, fetched)) return false;
        block.Reset(fetched);
        visit(block->BlockNumber());
    }
    const int32_t first = block->BlockNumber();
    int32_t prior = 0;
    int32_t done = 0;
    for (;;) {
        const int32_t oldNext = block->GetNextBlock();
        const int32_t chunk = std::min(room, length - done);
        block->SetPriorBlock(prior);
        block->SetRevision(revision);
        block->SetBlobSize(prior == 0 ? length : 0);
        block->WriteData(0, chunk, bytes + done);
        done += chunk;
        if (done == length) {
            block->SetNextBlock(0);
            block.Reset(nullptr);
            if (!giveBackFrom(oldNext)) return false;
            break;
        }
        TPinnedBlock next(*this);
        if (oldNext != 0) {
            visit(oldNext);
            if (!FetchBlock(cursor, oldNext, fetched)) return false;
            next.Reset(fetched);
        } else {
            // A free chain that would hand out a block of this very chain is damaged.
            if (visited.count(GetFreeBlock()) != 0) RaiseBufferError();
            if (!TakeBlock(cursor, fetched)) return false;
            next.Reset(fetched);
            visit(next->BlockNumber());
        }
        block->SetNextBlock(next->BlockNumber());
        prior = block->BlockNumber();
        block.Reset(next.Block);
        next.Block = nullptr;
    }
    firstBlock = first;
    return true;
}

// --- The cache ----------------------------------------------------------------------------

std::unique_ptr<TBuffer> TBlobFile::CreateBuffer() { return std::make_unique<TBlock>(*this); }

void TBlobFile::RaiseBufferError() { RaiseTableError(VDB_MEMOCORRUPT); }

void TBlobFile::CheckSpace() {
    if (Header.NextBlock == INT32_MAX || GetEndOffset() > Engine().Limits().MaxFileSize) RaiseTableError(VDB_TABLEFULL);
}

void TBlobFile::AddBlock() {
    ++Header.NextBlock;
    Header.HeaderModified = 1;
}

int32_t TBlobFile::GetMaxBufferCount() {
    const TEngineSettings& settings = Engine().Settings();
    return MaxBufferCountFor(settings.MaxTableBlobBufferSize, settings.MaxTableBlobBufferCount, GetBufferSize(),
                             sizeof(TBlock));
}

// --- TBlobBuffer --------------------------------------------------------------------------

TBlobBuffer::TBlobBuffer(TCursorServices* cursor) : TBlobBuffer(cursor, GetDataEngine()) {}

TBlobBuffer::TBlobBuffer(TCursorServices* cursor, TDataEngine& engine) : Cursor(cursor), Engine(engine) {}

void TBlobBuffer::SetSize(int32_t size) {
    if (size < 0) size = 0;
    if (static_cast<std::size_t>(size) == Data.size()) return;
    Modified = 1;
    Data.resize(static_cast<std::size_t>(size));
}

void TBlobBuffer::Compress() {
    if (Field == nullptr || Field->Compression == 0 || Data.empty()) return;
    Data = Engine.CompressBuffer(Data.data(), Data.size(), Field->Compression);
}

void TBlobBuffer::Expand() {
    if (Field == nullptr || Field->Compression == 0 || Data.empty()) return;
    Data = Engine.DecompressBuffer(Data.data(), Data.size(), MaxBlobValueSize);
}

}  // namespace vesora
