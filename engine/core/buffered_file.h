// The block cache of one table file. A table file is a fixed part followed by
// equal blocks numbered from 1 (block N at GetBlocksOffset + (N - 1) x
// GetBlockSize): record slots of the data file, pages of the index file,
// blocks of the BLOB file. TBufferedFile keeps recently used blocks as
// TBuffer objects, reads ahead when a cursor walks consecutive blocks, grows
// the file block by block in the cache and writes dirty blocks back in runs
// of consecutive block numbers, one write per run.
//
// While the table may not write (inside a transaction) changed blocks stay
// until the flush; past the engine's HeldBlockBytes the oldest of them move,
// as the images a flush would write, to a spill file of this process and
// come back when asked for. The table's files see nothing of them before
// the flush, which writes spilled and cached blocks alike in block order;
// dropping the buffers drops the spill.
//
// Victims are the least recently used clean, unpinned buffers. A changed
// buffer met on the way to one moves to a chain of held buffers, older than
// every buffer of the main chain, so that later searches pass over it no
// more; it comes back when used, and the whole chain once a flush wrote it.
// A kind of file may name blocks that every request passes through (the
// pages of a tree above its leaves): a clean one met on the way to a victim
// moves to a chain of its own, outside the cache's limit, up to a bound of
// its own; past it, the least recently used of that chain goes instead. It
// comes back to the main chain when used, and is dropped with every other
// buffer when another process's change is seen.
//
// The kinds of table file derive from TBufferedFile and answer its questions
// through the virtual operations below; their buffers derive from TBuffer.
// The cache takes no lock of its own: it belongs to one shared open table
// and is used under that table's locks. Transfers hold the file's access
// lock around each seek and read or write.
#pragma once

#include <sys/uio.h>

#include <array>
#include <climits>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/core/block_map.h"
#include "engine/core/digest.h"
#include "engine/core/engine_file.h"
#include "engine/core/spill_file.h"

namespace vesora {

class TBufferedFile;
class TCursorServices;
class TWriteUndo;

// What the cache needs of the shared open table that owns its file.
class TBufferedTable {
public:
    virtual ~TBufferedTable() = default;

    // A remote table's files keep no cache.
    virtual bool IsRemote() const = 0;
    // While the table takes part in a transaction the cache writes nothing
    // on its own and grows instead.
    virtual bool IsInTransaction() const = 0;
    // The cache writes nothing on its own and grows instead: inside a
    // transaction, and while a write operation holds its blocks until the
    // flush that ends it.
    virtual bool HoldsWrites() const { return IsInTransaction(); }
    // Outside a transaction, the blocks a write operation holds may reach
    // their places in the file before the operation ends, as the cache
    // needs room, instead of waiting in the spill file: a table that is this
    // process's alone and that nothing reads after a crash (a temporary
    // table opened exclusively).
    virtual bool MayWriteHeldBlocks() const { return false; }
    // A header or block of one of the table's files was written or marked
    // changed since its files were opened.
    virtual bool IsWritten() const = 0;
    virtual void MarkWritten() = 0;
    // The session's settings.
    virtual bool ForceBufferFlush() const = 0;
    virtual bool StrictChangeDetection() const = 0;
    // Called before a block that is not cached is read, unless strict change
    // detection is on: takes the table's read lock unless the cursor already
    // holds the table's read or write lock. True when that lock found the
    // table changed by another process and the caches were dropped.
    virtual bool ReadLockForBlock(TCursorServices* cursor) = 0;
    // Every read lock the table takes looks at the headers for another
    // writer's change and drops the caches when it finds one (the lock
    // protocol), so that what a read of a block before it brought may stand
    // until then. False (the base): a file read with no such look.
    virtual bool SeesChangesAtReadLock() const { return false; }
    virtual std::string GetTableName() const = 0;
    virtual std::string GetDatabaseName() const = 0;

    // The table password, for the files of an encrypted table: finds the
    // session's password whose cipher turns the stored 16-byte check block
    // into its own digest and takes it, asking the session's password
    // handler when none fits; raises VDB_NOTSUFFTABLERIGHTS when there is none.
    virtual void ResolvePassword(const TDigest& checkBlock) = 0;
    // Ciphers a buffer in place with the table password's cipher context.
    virtual void EncryptBuffer(uint8_t* buffer, int64_t length) = 0;
    virtual void DecryptBuffer(uint8_t* buffer, int64_t length) = 0;
    // Deciphers only the blocks holding bytes [from, to) of an enciphered
    // buffer (see TDataEngine::DecryptBufferPart); false when it cannot.
    virtual bool DecryptBufferPart(const uint8_t* /*enciphered*/, int64_t /*from*/, int64_t /*to*/,
                                   uint8_t* /*plain*/) {
        return false;
    }
    // Of slots of `length` bytes one after the other, deciphers only the
    // blocks at the byte offsets given (see TDataEngine::DecryptBufferBlocks);
    // false when it cannot.
    virtual bool DecryptBufferBlocks(const uint8_t* /*enciphered*/, int64_t /*length*/, const uint32_t* /*offsets*/,
                                     std::size_t /*count*/, uint8_t* /*plain*/) {
        return false;
    }
    // Enciphers `count` buffers of `length` bytes one after the other, each
    // as EncryptBuffer would; false when it cannot (then one at a time).
    virtual bool EncryptBuffers(uint8_t* /*area*/, int64_t /*length*/, int32_t /*count*/) { return false; }
    // How many record slots the cursor, walking in the direction, wants read at once.
    virtual int32_t GetCursorReadAhead(TCursorServices* cursor, int32_t direction) = 0;
    // Writes one line to the cursor's maintenance log (verify and repair).
    virtual void LogMessage(TCursorServices* cursor, const std::string& text) = 0;
};

// One cached block. Its data area is zero-filled when it grows; Size is the
// logical length (the owner's GetBufferSize when created).
class TBuffer {
public:
    explicit TBuffer(TBufferedFile& file);
    virtual ~TBuffer() = default;
    TBuffer(const TBuffer&) = delete;
    TBuffer& operator=(const TBuffer&) = delete;

    // Copies the dirty flag, the block number and min(Size, other's Size) bytes.
    virtual void Assign(const TBuffer& other);
    // Copies Size bytes in and marks the buffer dirty.
    virtual void SetData(const uint8_t* source);
    virtual void GetData(uint8_t* dest) const;
    // Zeroes the whole data area and marks the buffer clean.
    virtual void Clear(int32_t kind);
    // Takes the block's image as read from the file (GetBufferSize bytes for
    // the base) and marks the buffer clean. A kind of buffer that checks what
    // it reads raises its file's corruption error; the cache then forgets
    // the buffer, so the bad image is never served.
    virtual void LoadImage(const uint8_t* image);
    // Puts the block's image into its place of a write area, every byte of
    // the block's size (Size bytes and zeroes for the base), and marks the
    // buffer clean: the areas written out are not cleared beforehand.
    virtual void StoreImage(uint8_t* area);
    // The image StoreImage would put, as pieces of the buffer's own bytes
    // that fill the block one after the other, so that it can be written
    // from where it lies; how many (at most two). 0 when the image has to be
    // made in a write area (the base, an enciphered file).
    using TImagePieces = std::array<iovec, 2>;
    virtual int32_t ImagePieces(TImagePieces& /*pieces*/) { return 0; }
    virtual bool SameAs(const TBuffer& other) const;
    virtual bool SameData(const uint8_t* bytes) const;

    void SetBlockNumber(int32_t blockNumber) { BlockNumber_ = blockNumber; }
    // Grows the data area (never shrinks it); 0 frees it. An area that has
    // to grow past the block's size grows by an eighth of the new size when
    // `pastBlock` is set (an index page, whose entries take more in memory
    // than on disk), otherwise to the size alone.
    void SetSize(int32_t size, bool pastBlock = false);
    void Pin() { ++PinCount_; }
    void Unpin() {
        if (PinCount_ > 0) --PinCount_;
    }

    TBufferedFile& Owner() const { return Owner_; }
    int32_t BlockNumber() const { return BlockNumber_; }
    uint16_t PinCount() const { return PinCount_; }
    // The whole image: a buffer holding its image in part completes it first.
    uint8_t* Data() {
        Complete();
        return Data_.data();
    }
    const uint8_t* Data() const {
        Complete();
        return Data_.data();
    }
    int32_t Size() const { return Size_; }
    int32_t Capacity() const { return static_cast<int32_t>(Data_.size()); }

    bool Dirty = false;

protected:
    // A kind of buffer may take its image and make it whole only when it is
    // read (see TRecord): it sets Partial_ and completes it here.
    void Complete() const {
        if (Partial_) const_cast<TBuffer*>(this)->CompleteImage();
    }
    virtual void CompleteImage() { Partial_ = false; }
    // The data area as it stands, whole or not.
    uint8_t* RawData() { return Data_.data(); }
    // Size 0, keeping the room for the next image.
    void EmptyKeepingRoom() {
        Data_.clear();
        Size_ = 0;
        Partial_ = false;
    }
    bool Partial_ = false;

private:
    friend class TBufferedFile;

    TBufferedFile& Owner_;
    uint16_t PinCount_ = 0;
    int32_t BlockNumber_ = 0;
    std::vector<uint8_t> Data_;
    int32_t Size_ = 0;
    TBuffer* Older = nullptr;  // the chain that holds it (TBufferedFile::TChainKind)
    TBuffer* Newer = nullptr;
    uint8_t Chain = 0;
    uint32_t HandedRound = 0;  // the file's round in which it was last handed out
};

// The cached buffers of one file by block number, in slices of SliceBlocks
// numbers. The table owns the buffers.
class TBlockTable {
public:
    static constexpr int32_t SliceBlocks = TBlockMap<std::unique_ptr<TBuffer>>::ChunkBlocks;

    TBuffer* Find(int32_t blockNumber) const { return Map.Get(blockNumber).get(); }
    bool Contains(int32_t blockNumber) const { return Find(blockNumber) != nullptr; }
    // Takes the buffer under its block number; false (the buffer freed)
    // when the number is below 0 or already holds a buffer.
    bool Insert(std::unique_ptr<TBuffer> buffer) {
        const int32_t number = buffer->BlockNumber();
        if (number < 0 || Contains(number)) return false;
        Map.Exchange(number, std::move(buffer));
        return true;
    }
    // The buffer of the block, out of the table; nullptr when there is none.
    std::unique_ptr<TBuffer> Take(int32_t blockNumber) { return Map.Exchange(blockNumber, nullptr); }
    void Erase(int32_t blockNumber) { Take(blockNumber); }
    void Clear() { Map.Clear(); }
    std::size_t Size() const { return Map.Size(); }
    // Calls visit(buffer) for each buffer whose block is in [first, last], in
    // ascending block order.
    template <typename Visit>
    void ForEachIn(int32_t first, int32_t last, Visit visit) const {
        Map.ForEachIn(first, last, [&](int32_t, const std::unique_ptr<TBuffer>& buffer) { visit(buffer.get()); });
    }
    template <typename Visit>
    void ForEach(Visit visit) const {
        ForEachIn(0, INT32_MAX, visit);
    }

private:
    TBlockMap<std::unique_ptr<TBuffer>> Map;
};

struct TCacheStatistics {
    uint32_t Requests = 0;        // block requests served
    uint32_t ReadAheadReads = 0;  // ReadBlocks calls
    uint32_t PhysicalReads = 0;
    // Requests for a block that was not cached, whether the file or a kept
    // page answered them.
    uint32_t Misses = 0;
    uint32_t Writes = 0;
    uint64_t BytesRead = 0;
};

// Directions of a cursor's walk for read-ahead: none, forward, backward (any
// other value than 0 and 1 reads backward).
inline constexpr int32_t DirectionNone = 0;
inline constexpr int32_t DirectionForward = 1;
inline constexpr int32_t DirectionBackward = 2;

// The most a flush writes in one transfer: a longer run of dirty blocks goes
// in pieces of this size. The system's page cache keeps a file in pieces as
// large as the writes that brought them, and every later write into a piece
// walks all of its blocks: after a bulk load written in 256 KB pieces, the
// writes of a single record (a slot, a BLOB block, a dozen index pages)
// cost up to three times what they cost in pieces of a few blocks.
inline constexpr int32_t MaxFlushWriteBytes = 16 * 1024;
// The most runs a flush hands to the file in one call, and the most bytes:
// the batch's images are made in one area, which the bytes bound keeps near
// what 64 scattered pages take, whatever the runs' lengths.
inline constexpr std::size_t FlushBatchRuns = 64;
inline constexpr std::size_t FlushBatchBytes = 256 * 1024;

class TBufferedFile : public TEngineFile {
public:
    // The file of the table (not owned; nullptr for none).
    explicit TBufferedFile(TBufferedTable* table);
    TBufferedFile(TBufferedTable* table, TDataEngine& engine);
    // Closes the file (dropping every buffer, dirty or not).
    ~TBufferedFile() override;

    // --- Questions the kinds of table file answer -------------------------------
    virtual std::unique_ptr<TBuffer> CreateBuffer() = 0;
    // Raises the kind's buffers-corrupt error (a broken cache).
    [[noreturn]] virtual void RaiseBufferError() = 0;
    // Raises VDB_TABLEFULL when the file may not grow by another block.
    virtual void CheckSpace() = 0;
    // The block count grows by one (the header notes it).
    virtual void AddBlock() = 0;
    virtual int32_t GetMaxBufferCount() = 0;
    virtual int32_t GetReadAheadCount() = 0;
    virtual int32_t GetBlockSize() = 0;
    virtual int32_t GetBufferSize() = 0;
    virtual int64_t GetBlocksOffset() = 0;
    virtual int32_t GetBlockCount() = 0;
    virtual int32_t GetChangeCount() = 0;
    // How many buffers from the head of the chain a request probes first.
    virtual int32_t GetRecentProbeCount() = 0;
    // By how many buffers the cache grows past its limit when nothing can go.
    virtual int32_t GetCapacityStep() = 0;
    // How many blocks a cursor walking in the direction wants read at once; 1.
    virtual int32_t GetCursorReadAhead(TCursorServices* cursor, int32_t direction);
    // True for a block that requests pass through on their way to others,
    // kept apart from the main chain up to GetUpperBlockBound blocks; none
    // (0) for the base.
    virtual bool IsUpperBlock(const TBuffer& /*buffer*/) const { return false; }
    virtual int32_t GetUpperBlockBound() { return 0; }
    // The bytes of held blocks kept in memory before the oldest are
    // spilled: the engine's HeldBlockBytes.
    virtual std::size_t GetHeldBytesBound();
    // While writes are held, a cache holding fewer bytes than this grows
    // rather than give up a clean block: the blocks a commit that keeps the
    // transaction open wrote stay for the rest of it, as no other process
    // may write the table before it ends. 0 (the base): the cache recycles
    // clean blocks at its size as at any time.
    virtual std::size_t GetHeldCleanBytesBound() { return 0; }
    // The bytes of file pages kept as reads brought them (see KeptPageSize);
    // 0 (the base): none.
    virtual std::size_t GetKeptPagesBound() { return 0; }
    // Puts the images of `count` neighbouring buffers into the write area one
    // after the other, as their StoreImage would.
    virtual void StoreImages(TBuffer* const* buffers, std::size_t count, uint8_t* area);
    // Statistics to 0, the limit to GetMaxBufferCount, the read-ahead count
    // to GetReadAheadCount.
    virtual void InitCache();
    virtual void ReadHeader() = 0;
    virtual bool WriteHeader(bool force) = 0;
    virtual void MarkChanged() = 0;
    // Cuts the file after its fixed part, flushes it to the system when the
    // session forces flushing and marks the table written; the cached
    // buffers are the caller's to discard.
    virtual void Empty();
    virtual void VerifyHeader() = 0;
    virtual bool RepairHeader(TCursorServices* cursor, bool checkOnly) = 0;
    virtual bool RefreshHeader() = 0;

    // --- The engine file -------------------------------------------------------
    // Opens the file unless it is open.
    void Open() override;
    // Drops every buffer, then closes the file.
    void Close() override;
    // Writes go to the file as the base writes them, and drop the kept pages.
    // While the table's undo file is armed, what they cover is recorded
    // there first (VDB_WRITEERR when it cannot be).
    bool WriteSpans(std::span<vdblb::TWriteSpan> spans) override;
    void Write(const void* buffer, int32_t count) override;
    // The table's undo file, borrowed; nullptr for none.
    TWriteUndo* Undo = nullptr;
    void CopyFromFile(const std::string& sourceName, const TCopyProgress& progress, uint16_t progressStep) override;
    void CopyFromOpenFile(TEngineFile& source, int64_t size, const TCopyProgress& progress,
                          uint16_t progressStep) override;

    // --- Kept pages -------------------------------------------------------------
    // A file of blocks smaller than a page may keep, up to GetKeptPagesBound
    // bytes, the pages (KeptPageSize bytes at multiples of it) that the reads
    // of blocks not cached brought, and answer a later such read from them:
    // a walk in an index's order meets slots scattered over the file, many
    // of them sharing a page, and meets them again at its next pass. A kept
    // page is used only where the file would be read, after the read lock
    // the miss takes has found the table unchanged (or under the lock the
    // cursor holds), so that it shows what a read of the file would. The
    // pages go with the buffers when another process's change is seen, and
    // whenever this file writes. Once the bound is reached no more are kept
    // until they go: a walk longer than the bound keeps the part it met first.
    static constexpr int64_t KeptPageSize = 4096;
    std::size_t KeptPageCount() const { return KeptPages_.size(); }
    void DropKeptPages() { KeptPages_.clear(); }

    // --- The cache ----------------------------------------------------------------
    // The block's buffer, pinned. Block GetBlockCount + 1 is a new block that
    // exists in the cache until the next flush. False (buffer nullptr) when
    // the read lock taken for a miss found the table changed and dropped the
    // caches: the caller starts its operation again. A block number below 1
    // or a buffer that does not hold the block raises RaiseBufferError.
    bool GetBlock(TCursorServices* cursor, int32_t kind, int32_t blockNumber, bool readAhead,
                  int32_t direction, TBuffer*& buffer);
    // Unpins the buffer; nothing for nullptr.
    void ReleaseBlock(TBuffer* buffer);
    // Brings the blocks among `numbers` (ascending) that are not cached into
    // the cache, unpinned: a run of neighbouring blocks in one transfer, each
    // other block in one of its own. Numbers outside 1..GetBlockCount are
    // passed over. Nothing is locked here: the caller holds the table's read
    // lock, or needs none, as for the request whose miss led to this. The
    // transfers go to the system in one call where the file allows it.
    void ReadBlocksAhead(int32_t kind, const std::vector<int32_t>& numbers);
    // The images of blocks first .. first + count - 1 as the file holds
    // them, in one transfer into `area` (grown to count x GetBlockSize), or
    // from the kept pages; how many whole blocks came. Nothing is cached and nothing locked: the
    // caller holds the table's read lock and takes the blocks UnwrittenBlocks
    // names from the cache instead of their images here.
    int32_t ReadImages(int32_t first, int32_t count, std::vector<uint8_t>& area);
    // The blocks among first .. last whose image in the file may not be what
    // the table holds, ascending: the cached ones (they may hold unwritten
    // changes) and those waiting in the spill file.
    void UnwrittenBlocks(int32_t first, int32_t last, std::vector<int32_t>& numbers) const;
    // The block's cached buffer, unpinned and left where it stands in the
    // cache's order; nullptr when it is not cached. Valid until the cache is
    // next asked for a block.
    TBuffer* PeekBuffer(int32_t blockNumber) const { return FindBuffer(blockNumber); }
    // Writes the dirty buffers in runs of consecutive blocks, one write per
    // run of at most MaxFlushWriteBytes, up to FlushBatchRuns runs handed to
    // the file in one call (WriteSpans); true when anything was written. A
    // freeing flush passes over pinned buffers; a full flush meeting a dirty
    // pinned buffer raises RaiseBufferError. A batch whose write fails stays
    // dirty.
    bool FlushBuffers(bool freeing);
    // The end of the last dirty or spilled block (the size the file needs
    // for them); 0 when nothing is dirty.
    int64_t DirtyEnd();
    // Takes clean unpinned buffers out down to GetMaxBufferCount, then sets
    // the limit to max(count, GetMaxBufferCount). A few of them (at most
    // GetMaxBufferCount) stay aside for the next misses, the rest are freed.
    void TrimBuffers();
    // Buffers taken out of the cache and kept for new blocks.
    std::size_t SpareBufferCount() const { return Spares.size(); }
    // Frees every buffer, dirty or not, and forgets every spilled block, the
    // known length and the reserved end.
    void DiscardBuffers();
    // A length the file is known to reach at least: what its last
    // reservation found or made it. It stands as long as the cached blocks
    // do (a change by another process drops both; so does cutting the
    // file here), so that a flush whose blocks end below it needs no look
    // at the file's length. 0 when unknown.
    int64_t KnownLength() const { return KnownLength_; }
    void SetKnownLength(int64_t length) { KnownLength_ = length; }
    // The end below which writes are known to have their space: what the
    // last reservation took, up to or past the file's end. It stands while
    // the known length does, and goes with it: room past the end lives as
    // long as no one cuts the file, and another process that cuts it (or
    // writes anything) changes the table, which drops both here. 0 when
    // unknown.
    int64_t ReservedEnd() const { return ReservedEnd_; }
    void SetReservedEnd(int64_t end) { ReservedEnd_ = end; }
    void ForgetLength() { KnownLength_ = ReservedEnd_ = 0; }

    std::string GetTableName() const;
    std::string GetDatabaseName() const;
    int64_t BlockOffset(int32_t blockNumber);
    int64_t GetEndOffset();

    TBufferedTable* Table() const { return Table_; }
    const TCacheStatistics& Statistics() const { return Stats; }
    std::size_t BufferCount() const { return Buffers.Size(); }
    // Of them, the blocks kept apart as upper blocks.
    std::size_t UpperBlockCount() const { return UpperCount; }
    std::size_t BufferLimit() const { return Limit; }
    // Changed blocks waiting in the spill file for the flush.
    std::size_t SpilledCount() const;
    int32_t ReadAheadCount() const { return ReadAheadCount_; }

protected:
    // Called by a flush with the cached changed blocks it is about to write,
    // in block order, before any of them is written (the spilled blocks it
    // writes besides are reached through VisitSpilledImages); the file's own
    // kind may write first what a cut write must not leave. Nothing by
    // default.
    virtual void PrepareWrite(const std::vector<TBuffer*>& /*buffers*/) {}
    // Gives `visit` each spilled block the flush about to run writes from
    // the spill file that `wanted` accepts, in block order, with its image
    // as the file is to hold it.
    void VisitSpilledImages(const std::function<bool(int32_t)>& wanted,
                            const std::function<void(int32_t, const uint8_t*)>& visit);
    // max(1, min(maxCount, maxSize div (bufferSize + objectSize))); the count
    // alone when bufferSize is 0.
    static int32_t MaxBufferCountFor(int32_t maxSize, int32_t maxCount, int32_t bufferSize, std::size_t objectSize);
    // A scratch area for the cache's transfers: grown on demand and never
    // cleared, as every transfer fills what it uses (a read the blocks it
    // hands out, a flush each block's whole place); after each use it is
    // released unless it holds a few blocks.
    class TScratchArea {
    public:
        // At least `size` bytes, holding whatever they held before.
        uint8_t* Take(std::size_t size);
        void Release(std::size_t kept);

    private:
        std::unique_ptr<uint8_t[]> Bytes;
        std::size_t Capacity = 0;
    };
    TScratchArea ReadArea;
    TScratchArea WriteArea;
    // The engine's KeptPageBytes for a file of a table that looks for other
    // writers' changes at its read locks, and is neither kept in memory nor
    // a temporary table of this process (a statement's result, walked once
    // or twice before it goes); else 0.
    std::size_t TableKeptPagesBound();

private:
    struct TChain {
        TBuffer* Head = nullptr;  // most recently used
        TBuffer* Tail = nullptr;
    };
    enum TChainKind : uint8_t { ChainRecent, ChainHeld, ChainUpper };

    bool IsRemote() const;
    // The cached buffer of the block, or nullptr.
    TBuffer* FindBuffer(int32_t blockNumber) const;
    TBuffer* FindRecent(int32_t blockNumber);
    void LinkAtHead(TBuffer* buffer);
    // Takes the buffer out of whichever chain holds it.
    void Unlink(TBuffer* buffer);
    // Puts an unlinked buffer at the head of the chain: newer than its
    // blocks, older than everything left in the main chain.
    void LinkAtHeadOf(TBuffer* buffer, TChain& chain, TChainKind kind);
    void MoveToFront(TBuffer* buffer);
    // The oldest clean unpinned buffer of the main chain; changed buffers
    // passed on the way go to the held chain, clean upper blocks to theirs.
    TBuffer* FindVictim();
    // Moves a clean unpinned upper block from the main chain to the head of
    // the upper chain; returns the upper chain's oldest block, now to go,
    // when it already held as many as the bound, else nullptr.
    TBuffer* KeepUpper(TBuffer* buffer, std::size_t bound);
    // Puts the held chain back behind the tail of the main chain.
    void ReturnHeldChain();
    // Moves a batch of the oldest unpinned held buffers to the spill file
    // and frees them; false when there is none or the spill file fails (the
    // buffers then stay as they were).
    bool SpillHeldBuffers();
    // The spilled block's image back in a buffer of its own, dirty.
    TBuffer* LoadSpilled(int32_t kind, int32_t blockNumber, int64_t slot);
    bool IsSpilled(int32_t blockNumber) const;
    void DropSpill();
    // A buffer for the block, cleared with kind, at the head of the chain and
    // in the list by its block number.
    TBuffer* AllocateBuffer(int32_t kind, int32_t blockNumber);
    TBuffer* ReadBlocks(int32_t kind, int32_t blockNumber, int32_t count, int32_t direction);
    // ReadBlocksAhead's runs (first block, count) read in one call; false,
    // with nothing cached, when the file does not read that way or a run did
    // not come whole (the runs are then read one by one, as ReadBlocks reads
    // and reports them).
    bool ReadRunsTogether(int32_t kind);
    // Reads the pages holding each (offset, length) range that are not kept
    // yet, in one call where the file allows it, and keeps them: a range
    // whose pages would pass the bound is passed over whole. A page the file
    // does not give is not kept; a page past the file's end is kept short.
    void KeepPagesOf(const std::vector<std::pair<int64_t, int64_t>>& ranges);
    // The bytes [offset, offset + length) from the kept pages; false when a
    // page is not kept or ends before them.
    bool CopyFromKeptPages(int64_t offset, int64_t length, uint8_t* dest) const;
    // Caches the images of blocks first .. first + count - 1 from `area`
    // (`whole` of them came), the one asked for (`requested`) handed out
    // last, so that it ends at the head of the chain.
    TBuffer* HandOutImages(int32_t kind, int32_t first, int32_t count, int32_t whole, int32_t requested,
                           bool forward, const uint8_t* area);
    // Takes a buffer out of the cache and frees it.
    void DropBuffer(TBuffer* buffer);
    bool InReadWindow(int32_t blockNumber);
    // A block changes only while it is handed out pinned: the blocks handed
    // out since the last flush are the ones a flush looks at, not the whole
    // cache (a transaction keeps thousands of clean index pages). Past twice
    // the cache's limit the list is given up and every buffer is looked at.
    void NoteHanded(TBuffer* buffer);
    // The buffers that may have changed since the last flush.
    void ChangeableBuffers(std::vector<TBuffer*>& buffers) const;
    // A new list of what those buffers leave changed or pinned.
    void RenewHanded(const std::vector<TBuffer*>& looked);

    // A buffer for a new block: a spare trimmed earlier, else a new one.
    std::unique_ptr<TBuffer> NewBuffer();

    TBufferedTable* Table_;
    TBlockTable Buffers;
    struct TKeptPage {
        int32_t Length = 0;  // below KeptPageSize for the page at the file's end
        std::unique_ptr<uint8_t[]> Bytes;
    };
    std::unordered_map<int64_t, TKeptPage> KeptPages_;  // by offset / KeptPageSize
    std::vector<std::pair<int64_t, int64_t>> KeptRanges_;
    // Buffers the last trims took out, reused as a victim is (cleared for
    // their new block), so that a write that grows the cache and the misses
    // after it do not free and allocate the same number of buffers each time.
    std::vector<std::unique_ptr<TBuffer>> Spares;
    std::size_t Limit = 0;                                // the list's capacity
    // The changed buffers a flush writes, by block number; the runs it is
    // writing, by number with their buffers (nullptr for a spilled block).
    std::vector<TBuffer*> FlushDirty;
    std::vector<std::pair<int32_t, TBuffer*>> FlushList;
    std::vector<TBuffer*> FlushRun;
    std::vector<vdblb::TWriteSpan> FlushSpans;  // the runs of FlushList, in its order
    TChain Recent;
    TChain Held;  // changed buffers, all older than Recent's
    TChain Upper;  // clean upper blocks, outside the limit
    std::size_t UpperCount = 0;
    // Spilled blocks and their slots. A block both spilled and cached is the
    // cached buffer's (spilled again, it takes its slot back).
    TSpillSlots SpillSlots;
    std::unique_ptr<TSpillFile> Spill;
    int64_t NextSpillSlot = 0;
    bool SpillFailed = false;  // until the next flush or discard
    int64_t WindowOffset = 0;  // the read-ahead in progress
    int64_t WindowLength = 0;
    std::vector<std::pair<int64_t, int64_t>> WindowSpans;  // (offset, length) of runs read together
    std::vector<std::pair<int32_t, int32_t>> AheadRuns;
    std::vector<vdblb::TReadSpan> AheadSpans;
    int32_t ReadAheadCount_ = 1;
    int64_t KnownLength_ = 0;
    int64_t ReservedEnd_ = 0;
    std::vector<int32_t> Handed_;  // block numbers, see NoteHanded
    uint32_t HandedRound_ = 1;
    bool HandedAll_ = false;
    std::vector<TBuffer*> Changeable_;
    TCacheStatistics Stats;
};

}  // namespace vesora
