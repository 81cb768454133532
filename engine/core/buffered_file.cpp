// The block cache: fetching, reading ahead, choosing victims, spilling held
// blocks, flushing runs of dirty blocks and trimming.
#include "engine/core/buffered_file.h"
#include "engine/core/write_undo.h"

#include <algorithm>
#include <cstring>

#include "engine/core/base_file.h"
#include "engine/core/data_engine.h"

namespace vesora {

namespace {

// An area of a few blocks stays for the next transfer (most transfers are
// of one block); a larger one goes.
constexpr std::size_t KeptAreaBytes = 16 * 1024;
// The write area of one record's flush (a leaf and the counted pages above
// it in each index, about a dozen pages) stays for the next one.
constexpr std::size_t KeptWriteAreaBytes = 64 * 1024;
constexpr std::size_t MaxSpillBatchBytes = 4 << 20;
// Buffers a trim keeps aside for the next misses: about what one record's
// write adds to an index file's cache before its flush.
constexpr std::size_t MaxSpareBuffers = 16;
// The images of a spill batch that are made in a write area (an enciphered
// file's, an index file's) are made and written a sixteenth of the held
// bound at a time (half a batch), this many bytes at most.
constexpr std::size_t MaxSpillAreaBytes = 256 * 1024;

}  // namespace

uint8_t* TBufferedFile::TScratchArea::Take(std::size_t size) {
    if (size > Capacity) {
        Bytes.reset();
        Capacity = 0;
        Bytes = std::make_unique_for_overwrite<uint8_t[]>(size);
        Capacity = size;
    }
    return Bytes.get();
}

void TBufferedFile::TScratchArea::Release(std::size_t kept) {
    if (Capacity <= kept) return;
    Bytes.reset();
    Capacity = 0;
}

// --- TBuffer ---------------------------------------------------------------------

TBuffer::TBuffer(TBufferedFile& file) : Owner_(file) { SetSize(file.GetBufferSize()); }

void TBuffer::SetSize(int32_t size, bool pastBlock) {
    if (size <= 0) {
        std::vector<uint8_t>().swap(Data_);
        Size_ = 0;
        Partial_ = false;
        return;
    }
    Complete();
    const auto wanted = static_cast<std::size_t>(size);
    if (wanted > Data_.size()) {
        // The room doubles as an index page fills entry by entry, but only
        // up to the block's own size: a doubled area would stay with the page
        // for as long as it is cached. An index page holds more in memory
        // than its block holds on disk (beside each key its link, count and
        // packing bytes; a compressed leaf, several blocks' worth of
        // entries): past the block it grows by an eighth at a time, not
        // entry by entry.
        if (wanted > Data_.capacity()) {
            const auto block = static_cast<std::size_t>(std::max(0, Owner_.GetBufferSize()));
            const std::size_t room = pastBlock && wanted > block ? wanted + wanted / 8 : wanted;
            Data_.reserve(std::max(room, std::min(2 * Data_.capacity(), block)));
        }
        Data_.resize(wanted, 0);
    }
    Size_ = size;
}

void TBuffer::Assign(const TBuffer& other) {
    Dirty = other.Dirty;
    BlockNumber_ = other.BlockNumber_;
    const int32_t count = std::min(Size_, other.Size_);
    if (count > 0) std::memcpy(Data(), other.Data(), static_cast<std::size_t>(count));
}

void TBuffer::SetData(const uint8_t* source) {
    if (Size_ > 0) std::memcpy(Data(), source, static_cast<std::size_t>(Size_));
    Dirty = true;
}

void TBuffer::GetData(uint8_t* dest) const {
    if (Size_ > 0) std::memcpy(dest, Data(), static_cast<std::size_t>(Size_));
}

void TBuffer::Clear(int32_t /*kind*/) {
    std::fill(Data_.begin(), Data_.end(), uint8_t{0});
    Partial_ = false;
    Dirty = false;
}

void TBuffer::LoadImage(const uint8_t* image) {
    const int32_t count = std::min<int32_t>(Owner_.GetBufferSize(), Capacity());
    if (count > 0) std::memcpy(Data_.data(), image, static_cast<std::size_t>(count));
    Partial_ = false;
    Dirty = false;
}

void TBuffer::StoreImage(uint8_t* area) {
    if (Size_ > 0) std::memcpy(area, Data(), static_cast<std::size_t>(Size_));
    const int32_t blockSize = Owner_.GetBlockSize();
    if (Size_ < blockSize) std::memset(area + std::max(Size_, 0), 0, static_cast<std::size_t>(blockSize - std::max(Size_, 0)));
    Dirty = false;
}

bool TBuffer::SameAs(const TBuffer& other) const {
    if (other.Size_ < Size_) return false;
    return Size_ == 0 || std::memcmp(Data(), other.Data(), static_cast<std::size_t>(Size_)) == 0;
}

bool TBuffer::SameData(const uint8_t* bytes) const {
    return Size_ == 0 || std::memcmp(Data(), bytes, static_cast<std::size_t>(Size_)) == 0;
}

// --- TBufferedFile: life ---------------------------------------------------------

TBufferedFile::TBufferedFile(TBufferedTable* table) : Table_(table) {}

TBufferedFile::TBufferedFile(TBufferedTable* table, TDataEngine& engine) : TEngineFile(engine), Table_(table) {}

TBufferedFile::~TBufferedFile() {
    try {
        if (!IsRemote()) TBufferedFile::Close();
    } catch (...) {
        // Destruction goes on; the file object is closed below.
    }
}

bool TBufferedFile::IsRemote() const { return Table_ != nullptr && Table_->IsRemote(); }

void TBufferedFile::Open() {
    if (!IsOpen()) TEngineFile::Open();
}

void TBufferedFile::Close() {
    if (IsOpen()) {
        DiscardBuffers();
        TEngineFile::Close();
    }
    Spill.reset();
}

bool TBufferedFile::WriteSpans(std::span<vdblb::TWriteSpan> spans) {
    if (Undo != nullptr && Undo->Armed())
        for (const vdblb::TWriteSpan& span : spans)
            if (!Undo->Keep(*this, span.Offset, span.Count)) RaiseFileError(VDB_WRITEERR);
    DropKeptPages();
    return TEngineFile::WriteSpans(spans);
}

void TBufferedFile::Write(const void* buffer, int32_t count) {
    if (Undo != nullptr && Undo->Armed() && count > 0) {
        const int64_t position = Seek(SeekOriginCurrent, 0);
        if (position < 0 || !Undo->Keep(*this, position, count)) RaiseFileError(VDB_WRITEERR);
    }
    DropKeptPages();
    TEngineFile::Write(buffer, count);
}

void TBufferedFile::CopyFromFile(const std::string& sourceName, const TCopyProgress& progress,
                                 uint16_t progressStep) {
    DropKeptPages();
    TEngineFile::CopyFromFile(sourceName, progress, progressStep);
}

void TBufferedFile::CopyFromOpenFile(TEngineFile& source, int64_t size, const TCopyProgress& progress,
                                     uint16_t progressStep) {
    DropKeptPages();
    TEngineFile::CopyFromOpenFile(source, size, progress, progressStep);
}

std::string TBufferedFile::GetTableName() const { return Table_ != nullptr ? Table_->GetTableName() : Name; }

std::string TBufferedFile::GetDatabaseName() const { return Table_ != nullptr ? Table_->GetDatabaseName() : ""; }

int64_t TBufferedFile::BlockOffset(int32_t blockNumber) {
    return GetBlocksOffset() + static_cast<int64_t>(blockNumber - 1) * GetBlockSize();
}

int64_t TBufferedFile::GetEndOffset() { return GetBlocksOffset() + static_cast<int64_t>(GetBlockCount()) * GetBlockSize(); }

int32_t TBufferedFile::MaxBufferCountFor(int32_t maxSize, int32_t maxCount, int32_t bufferSize,
                                         std::size_t objectSize) {
    if (bufferSize <= 0) return std::max(1, maxCount);
    const int64_t bySize = static_cast<int64_t>(maxSize) / (static_cast<int64_t>(bufferSize) + static_cast<int64_t>(objectSize));
    return static_cast<int32_t>(std::max<int64_t>(1, std::min<int64_t>(maxCount, bySize)));
}

int32_t TBufferedFile::GetCursorReadAhead(TCursorServices* /*cursor*/, int32_t /*direction*/) { return 1; }

std::size_t TBufferedFile::GetHeldBytesBound() { return Engine().HeldBlockBytes(); }

void TBufferedFile::InitCache() {
    Stats = TCacheStatistics{};
    Limit = static_cast<std::size_t>(std::max(1, GetMaxBufferCount()));
    ReadAheadCount_ = std::max(1, GetReadAheadCount());
}

void TBufferedFile::Empty() {
    ForgetLength();
    {
        TFileAccessGuard access(*this);
        if (Seek(SeekOriginStart, GetBlocksOffset()) < 0) RaiseFileError(VDB_WRITEERR);
        Write(nullptr, 0);
    }
    if (Table_ != nullptr && Table_->ForceBufferFlush()) Flush();
    if (Table_ != nullptr) Table_->MarkWritten();
}

// --- The chain and the list ---------------------------------------------------------

TBuffer* TBufferedFile::FindBuffer(int32_t blockNumber) const {
    return Buffers.Find(blockNumber);
}

TBuffer* TBufferedFile::FindRecent(int32_t blockNumber) {
    TBuffer* buffer = Recent.Head;
    for (int32_t probes = GetRecentProbeCount(); buffer != nullptr && probes > 0; --probes, buffer = buffer->Older)
        if (buffer->BlockNumber() == blockNumber) return buffer;
    return nullptr;
}

void TBufferedFile::LinkAtHead(TBuffer* buffer) {
    buffer->Chain = ChainRecent;
    buffer->Newer = nullptr;
    buffer->Older = Recent.Head;
    if (Recent.Head != nullptr) Recent.Head->Newer = buffer;
    Recent.Head = buffer;
    if (Recent.Tail == nullptr) Recent.Tail = buffer;
}

void TBufferedFile::Unlink(TBuffer* buffer) {
    TChain& chain = buffer->Chain == ChainHeld ? Held : buffer->Chain == ChainUpper ? Upper : Recent;
    if (buffer->Chain == ChainUpper) --UpperCount;
    if (buffer->Newer != nullptr)
        buffer->Newer->Older = buffer->Older;
    else
        chain.Head = buffer->Older;
    if (buffer->Older != nullptr)
        buffer->Older->Newer = buffer->Newer;
    else
        chain.Tail = buffer->Newer;
    buffer->Older = buffer->Newer = nullptr;
    buffer->Chain = ChainRecent;
}

void TBufferedFile::MoveToFront(TBuffer* buffer) {
    if (buffer == Recent.Head) return;
    Unlink(buffer);
    LinkAtHead(buffer);
}

void TBufferedFile::ReturnHeldChain() {
    if (Held.Head == nullptr) return;
    for (TBuffer* buffer = Held.Head; buffer != nullptr; buffer = buffer->Older) buffer->Chain = ChainRecent;
    Held.Head->Newer = Recent.Tail;
    if (Recent.Tail != nullptr)
        Recent.Tail->Older = Held.Head;
    else
        Recent.Head = Held.Head;
    Recent.Tail = Held.Tail;
    Held = TChain{};
}

void TBufferedFile::StoreImages(TBuffer* const* buffers, std::size_t count, uint8_t* area) {
    const auto blockSize = static_cast<std::size_t>(GetBlockSize());
    for (std::size_t i = 0; i < count; ++i) buffers[i]->StoreImage(area + i * blockSize);
}

void TBufferedFile::LinkAtHeadOf(TBuffer* buffer, TChain& chain, TChainKind kind) {
    buffer->Older = chain.Head;
    if (chain.Head != nullptr) chain.Head->Newer = buffer;
    chain.Head = buffer;
    if (chain.Tail == nullptr) chain.Tail = buffer;
    buffer->Chain = kind;
}

TBuffer* TBufferedFile::KeepUpper(TBuffer* buffer, std::size_t bound) {
    TBuffer* oldest = UpperCount >= bound ? Upper.Tail : nullptr;
    Unlink(buffer);
    LinkAtHeadOf(buffer, Upper, ChainUpper);
    ++UpperCount;
    return oldest;
}

TBuffer* TBufferedFile::FindVictim() {
    const auto upperBound = static_cast<std::size_t>(std::max(0, GetUpperBlockBound()));
    for (TBuffer* buffer = Recent.Tail; buffer != nullptr;) {
        TBuffer* newer = buffer->Newer;
        if (buffer->Dirty) {
            Unlink(buffer);
            LinkAtHeadOf(buffer, Held, ChainHeld);
        } else if (buffer->PinCount() == 0) {
            if (upperBound == 0 || !IsUpperBlock(*buffer)) return buffer;
            // Room in the main chain all the same: the upper block moves out
            // of it, and the oldest upper block goes when they are too many.
            if (TBuffer* oldest = KeepUpper(buffer, upperBound); oldest != nullptr) return oldest;
            if (Buffers.Size() - UpperCount < Limit) return nullptr;
        }
        buffer = newer;
    }
    // Every block of the main chain changed or pinned: the oldest upper
    // block goes, as it would have gone from the main chain.
    return Upper.Tail;
}

std::unique_ptr<TBuffer> TBufferedFile::NewBuffer() {
    if (Spares.empty()) return CreateBuffer();
    std::unique_ptr<TBuffer> buffer = std::move(Spares.back());
    Spares.pop_back();
    buffer->HandedRound = 0;
    return buffer;
}

TBuffer* TBufferedFile::AllocateBuffer(int32_t kind, int32_t blockNumber) {
    std::unique_ptr<TBuffer> buffer;
    const bool holding = Table_ != nullptr && Table_->HoldsWrites();
    // A cache grown past its size while its blocks were held goes back to
    // that size once nothing holds them, so that later misses walk a list
    // of its size.
    if (!holding && Limit > static_cast<std::size_t>(std::max(1, GetMaxBufferCount()))) TrimBuffers();
    // Upper blocks kept apart are outside the limit.
    auto hasRoom = [this] { return Buffers.Size() - UpperCount < Limit; };
    if (hasRoom()) {
        buffer = NewBuffer();
    } else {
        const bool grow = holding && (Buffers.Size() + 1) * static_cast<std::size_t>(std::max(GetBlockSize(), 1)) <=
                                         GetHeldCleanBytesBound();
        TBuffer* victim = grow ? nullptr : FindVictim();
        const bool mayWrite = !holding || (!Table_->IsInTransaction() && Table_->MayWriteHeldBlocks());
        if (victim == nullptr && !grow && !hasRoom() && mayWrite && FlushBuffers(true)) victim = FindVictim();
        if (victim == nullptr && hasRoom()) {
            // An upper block moved out of the main chain.
            buffer = NewBuffer();
        } else if (victim != nullptr) {
            if (Buffers.Find(victim->BlockNumber()) != victim) RaiseBufferError();
            buffer = Buffers.Take(victim->BlockNumber());
            Unlink(victim);
            victim->HandedRound = 0;
        } else if (holding && SpillHeldBuffers()) {
            // The spilled buffers are gone: there is room again.
            buffer = NewBuffer();
        } else {
            // Everything is dirty or pinned, or a transaction or a write holds
            // the dirty blocks (or keeps what it wrote): the cache exceeds its
            // limit until it is trimmed.
            // It grows by a share of itself, so that a transaction of n new
            // blocks walks the list for a victim O(log n) times, not O(n).
            Limit += std::max(static_cast<std::size_t>(std::max(1, GetCapacityStep())), Limit / 4);
            buffer = NewBuffer();
        }
    }
    buffer->Clear(kind);
    buffer->SetBlockNumber(blockNumber);
    TBuffer* result = buffer.get();
    if (!Buffers.Insert(std::move(buffer))) RaiseBufferError();
    LinkAtHead(result);
    return result;
}

void TBufferedFile::TrimBuffers() {
    const auto maximum = static_cast<std::size_t>(std::max(1, GetMaxBufferCount()));
    if (Buffers.Size() - UpperCount > maximum) {
        // Clean, unpinned buffers from the least recently used on, taken
        // out of the list in one pass (a commit may trim many thousands).
        // Clean upper blocks met on the way leave the main chain as they do
        // on the way to a victim: a write that grew the cache does not take
        // the trees' upper pages with it when it shrinks back.
        const auto upperBound = static_cast<std::size_t>(std::max(0, GetUpperBlockBound()));
        std::size_t excess = Buffers.Size() - UpperCount - maximum;
        std::vector<TBuffer*> victims;
        auto collect = [&] {
            for (TBuffer* buffer = Recent.Tail; buffer != nullptr && excess > 0;) {
                TBuffer* newer = buffer->Newer;
                if (!buffer->Dirty && buffer->PinCount() == 0) {
                    if (upperBound > 0 && IsUpperBlock(*buffer)) {
                        if (TBuffer* oldest = KeepUpper(buffer, upperBound); oldest != nullptr) {
                            Unlink(oldest);
                            victims.push_back(oldest);
                        }
                    } else {
                        Unlink(buffer);
                        victims.push_back(buffer);
                    }
                    --excess;
                }
                buffer = newer;
            }
        };
        collect();
        const bool holding = Table_ != nullptr && Table_->HoldsWrites();
        if (excess > 0 && !holding && FlushBuffers(true)) collect();
        for (TBuffer* victim : victims) {
            std::unique_ptr<TBuffer> taken = Buffers.Take(victim->BlockNumber());
            if (Spares.size() < std::min(maximum, MaxSpareBuffers)) Spares.push_back(std::move(taken));
        }
    }
    // Blocks still held keep the room the cache grew by, so that it does not
    // walk its whole list for a victim at each new block.
    const std::size_t counted = Buffers.Size() - UpperCount;
    Limit = counted > maximum ? std::max(Limit, counted) : maximum;
}

void TBufferedFile::DropBuffer(TBuffer* buffer) {
    if (Buffers.Find(buffer->BlockNumber()) != buffer) return;
    Unlink(buffer);
    Buffers.Erase(buffer->BlockNumber());
}

void TBufferedFile::DiscardBuffers() {
    Recent = Held = Upper = TChain{};
    UpperCount = 0;
    Buffers.Clear();
    Spares.clear();
    RenewHanded({});
    DropSpill();
    ForgetLength();
    DropKeptPages();
}

// --- Spilling ---------------------------------------------------------------------------

std::size_t TBufferedFile::SpilledCount() const {
    std::size_t count = 0;
    SpillSlots.ForEach([&](int32_t number, int64_t) {
        if (!Buffers.Contains(number)) ++count;
    });
    return count;
}

bool TBufferedFile::IsSpilled(int32_t blockNumber) const {
    return !SpillSlots.Empty() && SpillSlots.Contains(blockNumber) && !Buffers.Contains(blockNumber);
}

void TBufferedFile::DropSpill() {
    SpillFailed = false;
    if (NextSpillSlot == 0) return;
    SpillSlots.Clear();
    NextSpillSlot = 0;
    if (Spill != nullptr) Spill->Clear();
}

bool TBufferedFile::SpillHeldBuffers() {
    const int32_t blockSize = GetBlockSize();
    const std::size_t bound = GetHeldBytesBound();
    if (SpillFailed || InMemory || blockSize <= 0 || Held.Tail == nullptr ||
        Buffers.Size() * static_cast<std::size_t>(blockSize) < bound)
        return false;
    // A batch of an eighth of what may be held (4 MB at most), so that one
    // write of the spill file makes room for many new blocks.
    const std::size_t batch =
        std::max<std::size_t>(1, std::min<std::size_t>(bound / 8, MaxSpillBatchBytes) / static_cast<std::size_t>(blockSize));
    std::vector<TBuffer*> taken;
    for (TBuffer* buffer = Held.Tail; buffer != nullptr && taken.size() < batch; buffer = buffer->Newer)
        if (buffer->Dirty && buffer->PinCount() == 0 && !InReadWindow(buffer->BlockNumber())) taken.push_back(buffer);
    if (taken.empty()) return false;
    std::sort(taken.begin(), taken.end(),
              [](const TBuffer* a, const TBuffer* b) { return a->BlockNumber() < b->BlockNumber(); });

    if (Spill == nullptr || Spill->GetSlotSize() != blockSize) Spill = std::make_unique<TSpillFile>(blockSize);
    // The images a flush would write; a block spilled before takes its slot
    // back, a new one the next free slot, so that blocks spilled together in
    // order lie in order.
    std::vector<int64_t> slots(taken.size());
    int64_t next = NextSpillSlot;
    for (std::size_t i = 0; i < taken.size(); ++i) {
        const int64_t known = SpillSlots.Find(taken[i]->BlockNumber());
        slots[i] = known >= 0 ? known : next++;
    }
    // Images that lie whole in their buffers are written from there; when
    // one does not, all are made in a write area first.
    std::vector<iovec> pieces;
    std::vector<std::size_t> piecesEnd(taken.size());
    for (std::size_t i = 0; i < taken.size(); ++i) {
        TBuffer::TImagePieces own{};
        const int32_t count = taken[i]->ImagePieces(own);
        if (count <= 0 || count > static_cast<int32_t>(own.size())) {
            pieces.clear();
            break;
        }
        pieces.insert(pieces.end(), own.begin(), own.begin() + count);
        piecesEnd[i] = pieces.size();
    }
    bool written = false;
    try {
        // Every image fills its block's place: the area is not cleared first.
        // It holds a share of the batch at a time, made just before written:
        // a whole batch's images would stand beside the buffers they copy.
        const auto size = static_cast<std::size_t>(blockSize);
        const std::size_t share = std::max<std::size_t>(1, std::min(MaxSpillAreaBytes, bound / 16) / size);
        std::unique_ptr<uint8_t[]> area;
        if (pieces.empty()) area = std::make_unique_for_overwrite<uint8_t[]>(std::min(share, taken.size()) * size);
        std::size_t first = 0;  // the blocks whose images the area holds: first .. made - 1
        std::size_t made = 0;
        written = true;
        for (std::size_t start = 0; written && start < taken.size();) {
            if (area != nullptr && start == made) {
                first = start;
                made = std::min(start + share, taken.size());
                StoreImages(taken.data() + first, made - first, area.get());
            }
            std::size_t end = start + 1;
            while (end < taken.size() && slots[end] == slots[end - 1] + 1 && (area == nullptr || end < made)) ++end;
            const auto count = static_cast<int32_t>(end - start);
            if (area != nullptr) {
                written = Spill->Write(slots[start], area.get() + (start - first) * size, count);
            } else {
                const std::size_t from = start == 0 ? 0 : piecesEnd[start - 1];
                written = Spill->WritePieces(slots[start], pieces.data() + from, piecesEnd[end - 1] - from, count);
            }
            start = end;
        }
    } catch (...) {
        // A block whose image cannot be made stays in memory, as all did before.
        written = false;
    }
    if (!written) {
        for (TBuffer* buffer : taken) buffer->Dirty = true;
        SpillFailed = true;
        return false;
    }
    NextSpillSlot = next;
    for (std::size_t i = 0; i < taken.size(); ++i) {
        SpillSlots.Set(taken[i]->BlockNumber(), slots[i]);
        DropBuffer(taken[i]);
    }
    return true;
}

TBuffer* TBufferedFile::LoadSpilled(int32_t kind, int32_t blockNumber, int64_t slot) {
    // Read before making room: making room may spill others into the spill
    // file, or flush this block and empty it. The image goes into the read
    // area, which making room never uses; the read fills the whole block.
    struct TAreaRelease {
        TScratchArea& Area;
        ~TAreaRelease() { Area.Release(KeptAreaBytes); }
    } release{ReadArea};
    uint8_t* const image = ReadArea.Take(static_cast<std::size_t>(GetBlockSize()));
    if (Spill == nullptr || !Spill->Read(slot, image, 1)) RaiseFileError(VDB_READERR);
    TBuffer* buffer = AllocateBuffer(kind, blockNumber);
    try {
        buffer->LoadImage(image);
    } catch (...) {
        DropBuffer(buffer);
        throw;
    }
    // Still changed, unless making room flushed the spilled image to the file.
    buffer->Dirty = SpillSlots.Contains(blockNumber);
    return buffer;
}

// --- Fetching ------------------------------------------------------------------------

bool TBufferedFile::GetBlock(TCursorServices* cursor, int32_t kind, int32_t blockNumber, bool readAhead,
                             int32_t direction, TBuffer*& buffer) {
    buffer = nullptr;
    if (blockNumber < 1 || IsRemote()) RaiseBufferError();

    if (blockNumber == GetBlockCount() + 1) {
        CheckSpace();
        // A block given back and made again starts cleared, whatever was spilled of it.
        if (!SpillSlots.Empty()) SpillSlots.Erase(blockNumber);
        buffer = AllocateBuffer(kind, blockNumber);
        buffer->Pin();
        NoteHanded(buffer);
        ++Stats.Requests;
        AddBlock();
        return true;
    }

    buffer = FindRecent(blockNumber);
    if (buffer == nullptr) buffer = FindBuffer(blockNumber);
    if (buffer != nullptr) {
        MoveToFront(buffer);
        ++Stats.Requests;
    } else if (const int64_t spilled = SpillSlots.Empty() ? -1 : SpillSlots.Find(blockNumber); spilled >= 0) {
        // The table's files do not hold this block's changes yet: no read lock, no read.
        buffer = LoadSpilled(kind, blockNumber, spilled);
        ++Stats.Requests;
    } else {
        if (Table_ != nullptr && !Table_->StrictChangeDetection() && Table_->ReadLockForBlock(cursor)) return false;
        ++Stats.Misses;
        int32_t count = 1;
        if (readAhead && direction != DirectionNone) {
            count = std::min(GetCursorReadAhead(cursor, direction), GetBlockCount() - blockNumber + 1);
            // A backward window never reaches below block 1.
            if (direction != DirectionForward) count = std::min(count, blockNumber);
            count = std::max(count, 1);
        }
        buffer = ReadBlocks(kind, blockNumber, count, direction);
    }
    if (buffer == nullptr || buffer->BlockNumber() != blockNumber) RaiseBufferError();
    buffer->Pin();
    NoteHanded(buffer);
    return true;
}

void TBufferedFile::NoteHanded(TBuffer* buffer) {
    if (HandedAll_ || buffer->HandedRound == HandedRound_) return;
    if (Handed_.size() >= 2 * std::max<std::size_t>(Limit, 32)) {
        HandedAll_ = true;
        std::vector<int32_t>().swap(Handed_);
        return;
    }
    buffer->HandedRound = HandedRound_;
    Handed_.push_back(buffer->BlockNumber());
}

void TBufferedFile::ChangeableBuffers(std::vector<TBuffer*>& buffers) const {
    buffers.clear();
    if (HandedAll_) {
        Buffers.ForEach([&](TBuffer* buffer) { buffers.push_back(buffer); });
        return;
    }
    // A block dropped and cached again since it was noted is noted twice or
    // not at all: the round tells.
    for (const int32_t number : Handed_)
        if (TBuffer* buffer = FindBuffer(number); buffer != nullptr && buffer->HandedRound == HandedRound_) {
            buffers.push_back(buffer);
            buffer->HandedRound = 0;
        }
    for (TBuffer* buffer : buffers) buffer->HandedRound = HandedRound_;
}

void TBufferedFile::RenewHanded(const std::vector<TBuffer*>& looked) {
    if (++HandedRound_ == 0) HandedRound_ = 1;
    Handed_.clear();
    HandedAll_ = false;
    for (TBuffer* buffer : looked)
        if (buffer->Dirty || buffer->PinCount() > 0) NoteHanded(buffer);
}

void TBufferedFile::ReleaseBlock(TBuffer* buffer) {
    if (buffer != nullptr) buffer->Unpin();
}

void TBufferedFile::ReadBlocksAhead(int32_t kind, const std::vector<int32_t>& numbers) {
    if (IsRemote()) return;
    const int32_t blocks = GetBlockCount();
    auto wanted = [&](int32_t number) { return number >= 1 && number <= blocks && FindBuffer(number) == nullptr; };
    AheadRuns.clear();
    for (std::size_t i = 0; i < numbers.size();) {
        const int32_t first = numbers[i];
        if (!wanted(first)) {
            ++i;
            continue;
        }
        int32_t count = 1;
        while (i + static_cast<std::size_t>(count) < numbers.size() &&
               numbers[i + static_cast<std::size_t>(count)] == first + count && wanted(first + count))
            ++count;
        AheadRuns.emplace_back(first, count);
        i += static_cast<std::size_t>(count);
    }
    if ((AheadRuns.size() > 1 || GetKeptPagesBound() > 0) && ReadRunsTogether(kind)) return;
    for (const auto& [first, count] : AheadRuns) ReadBlocks(kind, first, count, DirectionForward);
}

bool TBufferedFile::ReadRunsTogether(int32_t kind) {
    const int32_t blockSize = GetBlockSize();
    if (blockSize <= 0) RaiseBufferError();
    int64_t total = 0;
    for (const auto& [first, count] : AheadRuns) total += static_cast<int64_t>(count) * blockSize;
    if (total > INT32_MAX) RaiseBufferError();

    struct TWindowReset {
        TBufferedFile& File;
        ~TWindowReset() {
            File.WindowSpans.clear();
            File.ReadArea.Release(KeptAreaBytes);
        }
    } reset{*this};
    uint8_t* const area = ReadArea.Take(static_cast<std::size_t>(total));
    AheadSpans.assign(AheadRuns.size(), {});
    std::size_t at = 0;
    for (std::size_t i = 0; i < AheadRuns.size(); ++i) {
        vdblb::TReadSpan& span = AheadSpans[i];
        span.Offset = BlockOffset(AheadRuns[i].first);
        span.Buffer = area + at;
        span.Count = AheadRuns[i].second * blockSize;
        at += static_cast<std::size_t>(span.Count);
    }
    if (GetKeptPagesBound() > 0) {
        KeptRanges_.clear();
        for (const vdblb::TReadSpan& span : AheadSpans) KeptRanges_.emplace_back(span.Offset, span.Count);
        KeepPagesOf(KeptRanges_);
    }
    // The runs the kept pages hold come from them; the file reads the rest.
    std::size_t unread = 0;
    for (vdblb::TReadSpan& span : AheadSpans) {
        if (!KeptPages_.empty() && CopyFromKeptPages(span.Offset, span.Count, static_cast<uint8_t*>(span.Buffer))) {
            span.Done = span.Count;
            continue;
        }
        span.Done = -1;
        ++unread;
    }
    if (unread > 0) {
        std::vector<vdblb::TReadSpan> reads;
        reads.reserve(unread);
        for (const vdblb::TReadSpan& span : AheadSpans)
            if (span.Done < 0) reads.push_back(span);
        {
            TFileAccessGuard access(*this);
            if (!ReadSpans(reads)) return false;
        }
        std::size_t next = 0;
        for (vdblb::TReadSpan& span : AheadSpans)
            if (span.Done < 0) span.Done = reads[next++].Done;
        Stats.PhysicalReads += static_cast<uint32_t>(unread);
    }
    // As ReadBlocks: blocks that exist only in the cache may be missing from
    // the file once this user alone has written the table.
    const bool alone = File() != nullptr && (File()->Exclusive || (Table_ != nullptr && Table_->IsInTransaction()));
    const bool allowShort = alone && Table_ != nullptr && Table_->IsWritten();
    for (const vdblb::TReadSpan& span : AheadSpans)
        if (span.Done < 0 || (span.Done < span.Count && !allowShort)) return false;

    // Until every run is cached, a flush leaves their blocks alone (see InReadWindow).
    for (const vdblb::TReadSpan& span : AheadSpans) WindowSpans.emplace_back(span.Offset, span.Count);
    for (std::size_t i = 0; i < AheadRuns.size(); ++i) {
        const vdblb::TReadSpan& span = AheadSpans[i];
        ++Stats.ReadAheadReads;
        Stats.BytesRead += static_cast<uint64_t>(span.Done);
        const auto [first, count] = AheadRuns[i];
        HandOutImages(kind, first, count, span.Done / blockSize, first, true, static_cast<const uint8_t*>(span.Buffer));
    }
    return true;
}

void TBufferedFile::KeepPagesOf(const std::vector<std::pair<int64_t, int64_t>>& ranges) {
    const std::size_t bound = GetKeptPagesBound();
    std::vector<int64_t> pages;
    const std::size_t kept = KeptPages_.size();
    for (const auto& [offset, length] : ranges) {
        if (offset < 0 || length <= 0) continue;
        const int64_t first = offset / KeptPageSize;
        const int64_t last = (offset + length - 1) / KeptPageSize;
        const std::size_t before = pages.size();
        for (int64_t page = first; page <= last; ++page)
            if (!KeptPages_.contains(page) && (pages.empty() || pages.back() != page)) pages.push_back(page);
        if ((kept + pages.size()) * static_cast<std::size_t>(KeptPageSize) > bound) {
            pages.resize(before);
            continue;
        }
    }
    if (pages.empty()) return;
    std::vector<TKeptPage> read(pages.size());
    std::vector<vdblb::TReadSpan> spans(pages.size());
    for (std::size_t i = 0; i < pages.size(); ++i) {
        read[i].Bytes = std::make_unique_for_overwrite<uint8_t[]>(static_cast<std::size_t>(KeptPageSize));
        spans[i].Offset = pages[i] * KeptPageSize;
        spans[i].Buffer = read[i].Bytes.get();
        spans[i].Count = static_cast<int32_t>(KeptPageSize);
    }
    {
        TFileAccessGuard access(*this);
        if (!ReadSpans(spans)) {
            for (vdblb::TReadSpan& span : spans) {
                span.Done = -1;
                if (Seek(SeekOriginStart, span.Offset) < 0) continue;
                try {
                    span.Done = Read(span.Buffer, span.Count, true);
                } catch (...) {
                    span.Done = -1;
                }
            }
        }
    }
    ++Stats.PhysicalReads;
    for (std::size_t i = 0; i < pages.size(); ++i) {
        if (spans[i].Done <= 0) continue;
        read[i].Length = spans[i].Done;
        Stats.BytesRead += static_cast<uint64_t>(spans[i].Done);
        KeptPages_.emplace(pages[i], std::move(read[i]));
    }
}

std::size_t TBufferedFile::TableKeptPagesBound() {
    if (InMemory || Table_ == nullptr || !Table_->SeesChangesAtReadLock() || Table_->MayWriteHeldBlocks()) return 0;
    return Engine().KeptPageBytes();
}

bool TBufferedFile::CopyFromKeptPages(int64_t offset, int64_t length, uint8_t* dest) const {
    while (length > 0) {
        const auto found = KeptPages_.find(offset / KeptPageSize);
        if (found == KeptPages_.end()) return false;
        const int64_t within = offset % KeptPageSize;
        const int64_t count = std::min<int64_t>(length, KeptPageSize - within);
        if (within + count > found->second.Length) return false;
        std::memcpy(dest, found->second.Bytes.get() + within, static_cast<std::size_t>(count));
        dest += count;
        offset += count;
        length -= count;
    }
    return true;
}

int32_t TBufferedFile::ReadImages(int32_t first, int32_t count, std::vector<uint8_t>& area) {
    if (IsRemote() || first < 1 || count < 1) return 0;
    const int32_t blockSize = GetBlockSize();
    const int64_t length = static_cast<int64_t>(count) * blockSize;
    if (blockSize <= 0 || length > INT32_MAX) RaiseBufferError();
    if (area.size() < static_cast<std::size_t>(length)) area.resize(static_cast<std::size_t>(length));
    // The caller's read lock looked for changes: kept pages stand for the file.
    if (GetKeptPagesBound() > 0) {
        KeptRanges_.assign(1, {BlockOffset(first), length});
        KeepPagesOf(KeptRanges_);
    }
    if (!KeptPages_.empty() && CopyFromKeptPages(BlockOffset(first), length, area.data())) return count;
    int32_t got;
    {
        TFileAccessGuard access(*this);
        if (Seek(SeekOriginStart, BlockOffset(first)) < 0) RaiseFileError(VDB_READERR);
        got = Read(area.data(), static_cast<int32_t>(length), true);
    }
    ++Stats.PhysicalReads;
    Stats.BytesRead += static_cast<uint64_t>(got);
    return got / blockSize;
}

void TBufferedFile::UnwrittenBlocks(int32_t first, int32_t last, std::vector<int32_t>& numbers) const {
    numbers.clear();
    if (last < first) return;
    Buffers.ForEachIn(first, last, [&](TBuffer* buffer) { numbers.push_back(buffer->BlockNumber()); });
    if (SpillSlots.Empty()) return;
    for (int32_t number = SpillSlots.Next(first - 1); number != 0 && number <= last; number = SpillSlots.Next(number))
        numbers.push_back(number);
    std::sort(numbers.begin(), numbers.end());
    numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
}

bool TBufferedFile::InReadWindow(int32_t blockNumber) {
    if (WindowLength == 0 && WindowSpans.empty()) return false;
    const int64_t offset = BlockOffset(blockNumber);
    if (offset >= WindowOffset && offset < WindowOffset + WindowLength) return true;
    for (const auto& [start, length] : WindowSpans)
        if (offset >= start && offset < start + length) return true;
    return false;
}

TBuffer* TBufferedFile::ReadBlocks(int32_t kind, int32_t blockNumber, int32_t count, int32_t direction) {
    const bool forward = direction == DirectionNone || direction == DirectionForward;
    const int32_t blockSize = GetBlockSize();
    if (blockSize <= 0) RaiseBufferError();
    const int32_t first = forward ? blockNumber : blockNumber - count + 1;
    const int64_t length = static_cast<int64_t>(count) * blockSize;
    if (length > INT32_MAX) RaiseBufferError();
    ++Stats.ReadAheadReads;

    struct TWindowReset {
        TBufferedFile& File;
        ~TWindowReset() {
            File.WindowOffset = File.WindowLength = 0;
            File.ReadArea.Release(KeptAreaBytes);
        }
    } reset{*this};
    uint8_t* const area = ReadArea.Take(static_cast<std::size_t>(length));
    WindowOffset = BlockOffset(first);
    WindowLength = length;

    // New blocks may exist only in the cache once the table has been written
    // by this user alone (exclusively, or inside a transaction).
    const bool alone = File() != nullptr && (File()->Exclusive || (Table_ != nullptr && Table_->IsInTransaction()));
    const bool allowShort = alone && Table_ != nullptr && Table_->IsWritten();
    int32_t got = 0;
    // A block looked up alone (a seek, not a walk) keeps no pages: what a
    // walk passes again is worth keeping, a lookup's page seldom is.
    if (direction != DirectionNone && GetKeptPagesBound() > 0) {
        KeptRanges_.assign(1, {WindowOffset, length});
        KeepPagesOf(KeptRanges_);
    }
    if (!KeptPages_.empty() && CopyFromKeptPages(WindowOffset, length, area)) {
        got = static_cast<int32_t>(length);
    } else {
        {
            TFileAccessGuard access(*this);
            if (Seek(SeekOriginStart, WindowOffset) < 0) RaiseFileError(VDB_READERR);
            // Blocks read on past the one asked for may stop at the file's end
            // (a file cut short of its block count): only the block asked for
            // must be whole, as when it is read alone.
            got = Read(area, static_cast<int32_t>(length), allowShort || (forward && count > 1));
        }
        if (!allowShort && forward && got < blockSize) RaiseFileError(VDB_READERR);
        ++Stats.PhysicalReads;
    }
    Stats.BytesRead += static_cast<uint64_t>(got);
    return HandOutImages(kind, first, count, got / blockSize, blockNumber, forward, area);
}

TBuffer* TBufferedFile::HandOutImages(int32_t kind, int32_t first, int32_t count, int32_t whole, int32_t requested,
                                      bool forward, const uint8_t* area) {
    const auto blockSize = static_cast<std::size_t>(GetBlockSize());
    TBuffer* result = nullptr;
    auto handOut = [&](int32_t number) {
        if (number - first >= whole) return;
        const uint8_t* image = area + static_cast<std::size_t>(number - first) * blockSize;
        TBuffer* buffer = FindBuffer(number);
        const bool found = buffer != nullptr;
        // A spilled block's file image is older than its changes.
        if (!found && IsSpilled(number)) return;
        const bool load = !found || (!buffer->Dirty && buffer->PinCount() == 0);
        if (!found) buffer = AllocateBuffer(kind, number);
        if (load) {
            try {
                buffer->LoadImage(image);
            } catch (...) {
                DropBuffer(buffer);
                // A block nobody asked for yet is refused at its own request,
                // with the error a read of it alone gives.
                if (number != requested) return;
                throw;
            }
        }
        if (found) MoveToFront(buffer);
        if (number == requested) result = buffer;
    };
    // The requested block is handed out last and ends at the head of the chain.
    if (forward) {
        for (int32_t number = first + count - 1; number >= first; --number) handOut(number);
    } else {
        for (int32_t number = first; number <= requested; ++number) handOut(number);
    }
    return result;
}

// --- Flushing ------------------------------------------------------------------------

void TBufferedFile::VisitSpilledImages(const std::function<bool(int32_t)>& wanted,
                                       const std::function<void(int32_t, const uint8_t*)>& visit) {
    if (SpillSlots.Empty()) return;
    std::vector<uint8_t> image(static_cast<std::size_t>(GetBlockSize()));
    // As the flush takes them: one that is cached is the cached buffer's.
    for (int32_t number = SpillSlots.Next(0); number != 0; number = SpillSlots.Next(number)) {
        if (Buffers.Contains(number) || InReadWindow(number) || !wanted(number)) continue;
        if (Spill == nullptr || !Spill->Read(SpillSlots.Find(number), image.data(), 1)) RaiseFileError(VDB_READERR);
        visit(number, image.data());
    }
}

int64_t TBufferedFile::DirtyEnd() {
    int32_t last = 0;
    ChangeableBuffers(Changeable_);
    for (const TBuffer* buffer : Changeable_)
        if (buffer->Dirty) last = std::max(last, buffer->BlockNumber());
    last = std::max(last, SpillSlots.Last());
    return last == 0 ? 0 : BlockOffset(last) + GetBlockSize();
}

bool TBufferedFile::FlushBuffers(bool freeing) {
    FlushDirty.clear();
    ChangeableBuffers(Changeable_);
    for (TBuffer* buffer : Changeable_) {
        if (!buffer->Dirty) continue;
        if (buffer->PinCount() > 0) {
            if (!freeing) RaiseBufferError();
            continue;
        }
        if (InReadWindow(buffer->BlockNumber())) continue;
        FlushDirty.push_back(buffer);
    }
    std::sort(FlushDirty.begin(), FlushDirty.end(),
              [](const TBuffer* a, const TBuffer* b) { return a->BlockNumber() < b->BlockNumber(); });
    // Spilled blocks are taken from their table in block order as the runs
    // reach them, not listed first: a transaction may have spilled hundreds
    // of thousands. One that is cached is the cached buffer's.
    auto nextSpilled = [&](int32_t after) {
        for (int32_t number = SpillSlots.Next(after); number != 0; number = SpillSlots.Next(number))
            if (!Buffers.Contains(number) && !InReadWindow(number)) return number;
        return 0;
    };
    std::size_t cached = 0;
    int32_t spilled = SpillSlots.Empty() ? 0 : nextSpilled(0);
    if (FlushDirty.empty() && spilled == 0) {
        RenewHanded(Changeable_);
        return false;
    }
    PrepareWrite(FlushDirty);
    // The lowest block still to write, 0 when none; and taking it.
    auto upcoming = [&] {
        const int32_t inCache = cached < FlushDirty.size() ? FlushDirty[cached]->BlockNumber() : 0;
        return inCache != 0 && (spilled == 0 || inCache < spilled) ? inCache : spilled;
    };
    auto take = [&]() -> std::pair<int32_t, TBuffer*> {
        if (cached < FlushDirty.size() && (spilled == 0 || FlushDirty[cached]->BlockNumber() < spilled)) {
            TBuffer* buffer = FlushDirty[cached++];
            return {buffer->BlockNumber(), buffer};
        }
        const int32_t number = spilled;
        spilled = nextSpilled(number);
        return {number, nullptr};
    };

    struct TAreaRelease {
        TBufferedFile& File;
        ~TAreaRelease() {
            File.WriteArea.Release(KeptWriteAreaBytes);
            File.FlushList.clear();
            File.FlushSpans.clear();
            File.FlushDirty.clear();
            File.RenewHanded(File.Changeable_);
            // What the flush wrote is clean and may go again.
            File.ReturnHeldChain();
            File.SpillFailed = false;
            if (File.SpillSlots.Empty()) File.DropSpill();
        }
    } release{*this};
    const int32_t blockSize = GetBlockSize();
    const auto runBlocks = static_cast<std::size_t>(std::max(1, MaxFlushWriteBytes / std::max(blockSize, 1)));
    const std::size_t batchBlocks =
        std::max(runBlocks, FlushBatchBytes / static_cast<std::size_t>(std::max(blockSize, 1)));
    while (upcoming() != 0) {
        // Up to FlushBatchRuns runs of neighbouring blocks, at most runBlocks
        // in each, handed to the file together. Their order among themselves
        // does not matter: what a kill relies on is the order of the files
        // and of each file's header after its blocks (TDataTable::FlushBuffers),
        // and a flush's blocks all come before its file's header.
        FlushList.clear();
        FlushSpans.clear();
        while (FlushSpans.size() < FlushBatchRuns && FlushList.size() < batchBlocks && upcoming() != 0) {
            const std::size_t first = FlushList.size();
            FlushList.push_back(take());
            while (FlushList.size() - first < runBlocks && upcoming() == FlushList.back().first + 1)
                FlushList.push_back(take());
            FlushSpans.push_back({.Offset = BlockOffset(FlushList[first].first),
                                  .Count = static_cast<int32_t>(FlushList.size() - first) * blockSize});
        }
        const std::size_t end = FlushList.size();
        const int64_t length = static_cast<int64_t>(end) * blockSize;
        if (length > INT32_MAX) RaiseBufferError();
        uint8_t* const images = WriteArea.Take(static_cast<std::size_t>(length));
        try {
            // Cached blocks give their images; spilled ones hold theirs already.
            for (std::size_t from = 0; from < end;) {
                uint8_t* area = images + from * static_cast<std::size_t>(blockSize);
                std::size_t to = from + 1;
                if (FlushList[from].second != nullptr) {
                    while (to < end && FlushList[to].second != nullptr) ++to;
                    FlushRun.clear();
                    for (std::size_t i = from; i < to; ++i) FlushRun.push_back(FlushList[i].second);
                    StoreImages(FlushRun.data(), FlushRun.size(), area);
                } else {
                    const int64_t slot = SpillSlots.Find(FlushList[from].first);
                    while (to < end && FlushList[to].second == nullptr &&
                           SpillSlots.Find(FlushList[to].first) == slot + static_cast<int64_t>(to - from))
                        ++to;
                    if (Spill == nullptr || !Spill->Read(slot, area, static_cast<int32_t>(to - from)))
                        RaiseFileError(VDB_READERR);
                }
                from = to;
            }
            const uint8_t* image = images;
            for (vdblb::TWriteSpan& span : FlushSpans) {
                span.Buffer = image;
                image += span.Count;
            }
            TFileAccessGuard access(*this);
            if (!WriteSpans(FlushSpans)) {
                for (const vdblb::TWriteSpan& span : FlushSpans) {
                    if (Seek(SeekOriginStart, span.Offset) < 0) RaiseFileError(VDB_WRITEERR);
                    Write(span.Buffer, span.Count);
                }
            }
        } catch (...) {
            // What may not have reached the file is still to be written;
            // spilled blocks are still in the spill file.
            for (const auto& [number, buffer] : FlushList)
                if (buffer != nullptr) buffer->Dirty = true;
            throw;
        }
        if (!SpillSlots.Empty())
            for (const auto& [number, buffer] : FlushList) SpillSlots.Erase(number);
        if (Table_ != nullptr) Table_->MarkWritten();
        Stats.Writes += static_cast<uint32_t>(FlushSpans.size());
    }
    return true;
}

}  // namespace vesora
