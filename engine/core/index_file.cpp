// The index file: header and descriptors, pages with their key compression,
// the free page chain, the open-time check and the verification and repair
// of header and descriptors.
#include "engine/core/byte_values.h"
#include "engine/core/index_file.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

#include "engine/core/data_engine.h"
#include "engine/core/field_types.h"
#include "engine/core/text_routines.h"
#include "platform/os/text_case.h"

namespace vesora {

namespace {

// These offsets hold for entries in memory, where all pages share one layout whatever they store
// in the file. With a key of 8 bytes the link is at 8, the subtree count at 12, the prefix count P
// at 16 and the trailing count T at 17.
constexpr int32_t LinkOffset = 0;     // after the key
constexpr int32_t SubtreeOffset = 4;  // after the key
constexpr int32_t PrefixOffset = 8;   // after the key
constexpr int32_t TrailingOffset = 9;
constexpr int32_t RecordIDKeySize = 5;
constexpr int32_t RecordHashKeySize = 17;
constexpr int32_t TieBreakSize = 4;  // the RecordID that ends a non-unique key



// Slot 0, the primary index, is left out, and so is the text index, whose slot lies above the
// secondary ones.
bool IsSecondary(int32_t n) { return n >= 1 && n <= MaxSecondaryIndexes; }

// The key field numbers of a descriptor, copied out: the descriptor is
// packed, so its members are never bound to references.
std::array<uint16_t, MaxKeyFields> KeyFields(const TIndexDesc& desc) {
    std::array<uint16_t, MaxKeyFields> numbers;
    std::memcpy(numbers.data(), desc.FieldNumbers, sizeof desc.FieldNumbers);
    return numbers;
}

}  // namespace

// All bytes zero, the reserved ones included, which VerifyHeader expects of a descriptor. A key
// size of 0 marks a slot without a definition: SetPrimaryIndexDescriptor takes it as free to
// define.
TIndexDesc EmptyIndexDesc() {
    TIndexDesc desc;
    std::memset(&desc, 0, sizeof desc);
    return desc;
}

// The key a table has when none is defined: the record ID alone, 5 bytes. It is unique, so no
// tie-break is added to the key size.
TIndexDesc DefaultPrimaryIndexDesc() {
    TIndexDesc desc = EmptyIndexDesc();
    desc.Unique = 1;
    desc.FieldCount = 1;
    desc.FieldNumbers[0] = RecordIDKeyField;
    desc.KeySize = RecordIDKeySize;
    return desc;
}

// Name, key size, full compression and the uncounted flag are the values CheckHeader and
// VerifyHeader demand of the text index slot, so a change here has to be made there too.
TIndexDesc DefaultTextIndexDesc() {
    TIndexDesc desc = EmptyIndexDesc();
    desc.SetName(TextIndexName);
    desc.KeySize = TextIndexKeySize;
    desc.Compression = icFull;
    desc.Uncounted = 1;
    return desc;
}

// --- TPage: header fields and entries ------------------------------------------------------

TPage::TPage(TIndexFile& file) : TBuffer(file), File(file) {}

// Callers place this after a failed test without an else branch, so they count on it to throw: the
// code that follows uses the values just found bad.
void TPage::Corrupt() const { File.RaiseTableError(VDB_INDEXCORRUPT); }

// Entries count from 1, so entry 3 starts at 2 * EntrySize(). The number is not checked here;
// callers test HasEntry first or stay within Count.
uint8_t* TPage::Entry(int32_t entry) { return Data() + static_cast<std::size_t>(entry - 1) * EntrySize(); }

const uint8_t* TPage::Entry(int32_t entry) const {
    return Data() + static_cast<std::size_t>(entry - 1) * EntrySize();
}

// Setting the value a page already has leaves Dirty alone, so a page without a real change is not
// marked for writing. The link setters below do the same.
void TPage::SetKind(uint8_t kind) {
    if (Kind == kind) return;
    Kind = kind;
    Dirty = true;
}

// Entries added at the end come zeroed: going from 3 to 5 clears entries 4 and 5 with their links
// and counts. SetSize comes before Data() is read, since a larger area may be a new one.
// CompressedSize is not adjusted.
void TPage::SetCount(int32_t count) {
    count = std::clamp<int32_t>(count, 0, INT16_MAX);
    if (count == Count) return;
    const int32_t old = Count;
    SetSize(count * EntrySize());
    if (count > old)
        std::memset(Data() + static_cast<std::size_t>(old) * EntrySize(), 0,
                    static_cast<std::size_t>(count - old) * EntrySize());
    Count = static_cast<int16_t>(count);
    Dirty = true;
}

void TPage::SetPriorPage(int32_t page) {
    if (PriorPage == page) return;
    PriorPage = page;
    Dirty = true;
}

void TPage::SetNextPage(int32_t page) {
    if (NextPage == page) return;
    NextPage = page;
    Dirty = true;
}

// The pointer leads into the page's own area, so an insertion or a change of size can make it
// stale. An entry the page does not have gives nullptr.
const uint8_t* TPage::GetEntryKey(int32_t entry) const {
    if (!HasEntry(entry)) return nullptr;
    return Entry(entry);
}

// Replaces the key alone; the link, the subtree count and the packing counts stay. On a compressed
// leaf P and T still describe the old key until the packing is computed again.
void TPage::SetEntryKey(int32_t entry, const uint8_t* key) {
    if (!HasEntry(entry)) return;
    std::memcpy(Entry(entry), key, KeySize);
    Dirty = true;
}

// An entry the page does not have gives 0, which no branch entry read from a file can hold:
// LoadImage refuses a child page below 1.
int32_t TPage::GetEntryLink(int32_t entry) const {
    if (!HasEntry(entry)) return 0;
    return LoadAt<int32_t>(Entry(entry) + KeySize + LinkOffset);
}

void TPage::SetEntryLink(int32_t entry, int32_t value) {
    if (!HasEntry(entry)) return;
    StoreAt<int32_t>(Entry(entry) + KeySize + LinkOffset, value);
    Dirty = true;
}

uint8_t TPage::GetEntryPrefix(int32_t entry) const {
    return HasEntry(entry) ? Entry(entry)[KeySize + PrefixOffset] : 0;
}

uint8_t TPage::GetEntryTrailing(int32_t entry) const {
    return HasEntry(entry) ? Entry(entry)[KeySize + TrailingOffset] : 0;
}

// A leaf entry stands for itself and counts 1, without a look at whether the entry exists. On an
// uncounted branch the stored value stays 0, since LoadImage and InsertEntry zero it and
// SetSubtreeCount writes nothing there.
int32_t TPage::GetSubtreeCount(int32_t entry) const {
    if (IsLeaf()) return 1;
    if (!HasEntry(entry)) return 0;
    return LoadAt<int32_t>(Entry(entry) + KeySize + SubtreeOffset);
}

void TPage::SetSubtreeCount(int32_t entry, int32_t count) {
    if (IsLeaf() || Uncounted != 0 || !HasEntry(entry)) return;
    StoreAt<int32_t>(Entry(entry) + KeySize + SubtreeOffset, count);
    Dirty = true;
}

// On a leaf or an uncounted branch this and the next method change nothing, because
// SetSubtreeCount returns at once, so they can be called without testing the kind of page.
void TPage::IncSubtreeCount(int32_t entry) { SetSubtreeCount(entry, GetSubtreeCount(entry) + 1); }

void TPage::DecSubtreeCount(int32_t entry) { SetSubtreeCount(entry, GetSubtreeCount(entry) - 1); }

// For a branch, the leaf entries below all its children: Count + 1 as the bound makes
// GetCountBefore add up every entry of the page.
int32_t TPage::GetTotalCount() const { return IsLeaf() ? Count : GetCountBefore(Count + 1); }

// How many leaf entries below this page come before those of the given entry. With subtree counts
// 3, 5 and 2, entry 3 gives 8 and entry 4, one past the last, gives the whole 10. On a leaf it is
// simply the entries before.
int32_t TPage::GetCountBefore(int32_t entry) const {
    if (Kind == PageData) return 0;
    if (IsLeaf()) return std::max(0, entry - 1);
    int32_t total = 0;
    for (int32_t i = 1; i < entry && i <= Count; ++i) total += LoadAt<int32_t>(Entry(i) + KeySize + SubtreeOffset);
    return total;
}

// Position comes in as the entry to insert after, 0 for the front, and goes out as the new entry's
// number. With 3 entries and position 1, entries 2 and 3 become 3 and 4 and position returns as 2.
// Link and subtree count start at zero for the caller to fill; on a compressed leaf
// UpdateCompression has to follow.
void TPage::InsertEntry(const uint8_t* key, int32_t& position) {
    position = std::clamp<int32_t>(position, 0, Count);
    if (Count == INT16_MAX || Kind == PageData) Corrupt();
    const int32_t old = Count;
    const int32_t size = (old + 1) * EntrySize();
    // Past the block the area grows by an eighth, but a plain page's never
    // past what its most entries take before it splits: the page keeps its
    // room after the split for as long as it is cached.
    if (!IsCompressedLeaf() && size > Capacity() && size > File.GetUsableSize()) {
        // With entries of 20 bytes and a capacity of 100, most is 2020. A size of 1900 would grow
        // by 237 to 2137, so the area is set to 2020 at once and the SetSize below finds room
        // enough.
        const int32_t most = (GetCapacity() + 1) * EntrySize();
        if (size <= most && size + size / 8 > most) SetSize(most);
    }
    SetSize(size, true);
    uint8_t* at = Data() + static_cast<std::size_t>(position) * EntrySize();
    // The entries behind the place move up before it is cleared and filled; the two ranges
    // overlap, which memmove allows.
    std::memmove(at + EntrySize(), at, static_cast<std::size_t>(old - position) * EntrySize());
    std::memset(at, 0, static_cast<std::size_t>(EntrySize()));
    std::memcpy(at, key, KeySize);
    Count = static_cast<int16_t>(old + 1);
    ++position;
    Dirty = true;
}

// Position stays on the entry that moves into the gap, or steps back to the new last entry, which
// is 0 once the page is empty. On a compressed leaf UpdateCompression has to run first, while the
// entry and its packing counts are still there.
void TPage::DeleteEntry(int32_t& position) {
    if (!HasEntry(position)) return;
    uint8_t* at = Entry(position);
    std::memmove(at, at + EntrySize(), static_cast<std::size_t>(Count - position) * EntrySize());
    --Count;
    SetSize(Count * EntrySize());
    if (position > Count) position = Count;
    Dirty = true;
}

// In entries as stored in the file, not as held in memory. With 1000 usable bytes and a key of 16,
// a counted branch takes 1000 / 24 = 41, an uncounted branch or plain leaf 50. A compressed leaf
// has no fixed number; it gets the byte count, and IsOverfull goes by CompressedSize instead.
int32_t TPage::GetCapacity() const {
    const int32_t usable = File.GetUsableSize();
    if (!IsLeaf()) return usable / (KeySize + (Uncounted != 0 ? 4 : 8));
    if (Compression == icNone) return usable / (KeySize + 4);
    return usable;
}

// A page may exceed its room in memory, since the area grows with its entries. It has to be split
// before it is stored, or StorePlainImage raises.
bool TPage::IsOverfull() const {
    if (IsCompressedLeaf()) return CompressedSize > File.GetUsableSize();
    return Count > GetCapacity();
}

// --- TPage: key compression ---------------------------------------------------------------

int32_t TPage::StoredSize(int32_t entry) const {
    // Bytes of one entry in a compressed leaf: the key without its packed parts, four bytes of
    // link and one byte for each count the compression keeps. With a key of 20, P 6 and T 3, full
    // compression gives 20 - 6 - 3 + 6 = 17 against 24 unpacked.
    const int32_t p = GetEntryPrefix(entry);
    const int32_t t = GetEntryTrailing(entry);
    switch (Compression) {
    case icDuplicateByte: return KeySize - p + 5;
    case icTrailingByte: return KeySize - t + 5;
    case icFull: return KeySize - p - t + 6;
    default: return KeySize + 4;
    }
}

// P against the key before (none for a first entry) and T within the bound
// P leaves. The tie-break of a non-unique key is never packed: P stops
// before it and it never counts as trailing zeros, so it is stored in full.
void TPage::PackEntry(const uint8_t* before, uint8_t* at) {
    // The prefix is counted first because it bounds the trailing zeros: a key that repeats the one
    // before and ends in zeros would otherwise have the same bytes counted twice.
    int32_t p = 0;
    if ((Compression == icDuplicateByte || Compression == icFull) && before != nullptr)
        p = vdblb::CountCommonPrefix(before, at,
                                     static_cast<uint16_t>(Unique != 0 ? KeySize : std::max(0, KeySize - TieBreakSize)));
    int32_t t = 0;
    if (Compression == icTrailingByte || Compression == icFull) {
        // In a non-unique key of 20 bytes with P 6, zeros are counted back from byte 15, just
        // before the tie-break, over at most 20 - 6 - 4 = 10 bytes. When the prefix leaves four
        // bytes or fewer, only tie-break bytes remain and T stays 0.
        if (Unique != 0)
            t = vdblb::CountTrailingZeroBytes(at + KeySize - 1, static_cast<uint16_t>(KeySize - p));
        else if (KeySize - p >= TieBreakSize + 1)
            t = vdblb::CountTrailingZeroBytes(at + KeySize - TieBreakSize - 1,
                                              static_cast<uint16_t>(KeySize - p - TieBreakSize));
    }
    at[KeySize + PrefixOffset] = static_cast<uint8_t>(p);
    at[KeySize + TrailingOffset] = static_cast<uint8_t>(t);
}

void TPage::ComputePacking(int32_t entry) { PackEntry(entry > 1 ? Entry(entry - 1) : nullptr, Entry(entry)); }

// Keeps CompressedSize right by difference instead of counting the page again. It runs after an
// insertion but before a removal, as it needs the entry in place both times. Besides the entry
// itself only the next one changes, since its prefix is counted against its neighbour.
void TPage::UpdateCompression(int32_t entry, bool inserted) {
    if (!IsCompressedLeaf() || !HasEntry(entry)) return;
    int32_t size = CompressedSize;
    if (inserted) {
        ComputePacking(entry);
        size += StoredSize(entry);
    } else {
        size -= StoredSize(entry);
    }
    if ((Compression == icDuplicateByte || Compression == icFull) && entry < Count) {
        const int32_t next = entry + 1;
        // The next entry's old size comes off before its packing is computed again; afterwards the
        // old P and T are gone and the difference could not be had.
        size -= StoredSize(next);
        // After an insertion the next entry follows the new one; before a
        // removal it will follow the one before the entry that goes.
        if (inserted)
            ComputePacking(next);
        else
            PackEntry(entry > 1 ? Entry(entry - 1) : nullptr, Entry(next));
        size += StoredSize(next);
    }
    CompressedSize = static_cast<uint16_t>(std::clamp(size, 0, 65535));
    Dirty = true;
}

// Adds up the sizes from the P and T the entries hold now, so these must be current. A page that
// is not a compressed leaf gets 0, the value LoadImage expects in the header of a plain page with
// entries.
void TPage::RecomputeCompressedSize() {
    int32_t size = 0;
    if (IsCompressedLeaf())
        for (int32_t i = 1; i <= Count; ++i) size += StoredSize(i);
    CompressedSize = static_cast<uint16_t>(std::min(size, 65535));
}

// Needed when entries have moved in bulk and their neighbours differ. All packings are computed
// before the sizes are added, since each size follows from its P and T.
void TPage::RecomputePacking() {
    if (!IsCompressedLeaf()) return;
    for (int32_t i = 1; i <= Count; ++i) ComputePacking(i);
    RecomputeCompressedSize();
    Dirty = true;
}

void TPage::SetDataPageSize() { SetSize(File.GetUsableSize()); }

// --- TPage: buffer operations --------------------------------------------------------------

void TPage::Clear(int32_t indexNumber) {
    // The bytes go first, so that they are not zeroed only to be dropped;
    // their room stays for the page that comes next (a cursor's page copy
    // is cleared at each change of index and filled again at once).
    EmptyKeepingRoom();
    // The key size and flags are taken from the descriptor of the index given, and LoadImage and
    // EntrySize work by them, so a page is cleared for its index before it is filled. A number
    // outside the slots leaves the key size 0; such a page can load data pages and empty ones
    // only.
    TBuffer::Clear(indexNumber);
    Kind = 0;
    Count = 0;
    PriorPage = NextPage = 0;
    CompressedSize = 0;
    KeySize = 0;
    Unique = Uncounted = Compression = 0;
    if (indexNumber >= 0 && indexNumber < IndexSlotCount) {
        const TIndexDesc& desc = File.GetIndexDescriptor(indexNumber);
        KeySize = desc.KeySize;
        Unique = desc.Unique;
        Uncounted = desc.Uncounted;
        Compression = desc.Compression;
    }
}

// Copies the contents, the block number and the Dirty mark, but not the file reference, which is
// bound when the page is made. Dirty is set after the area is filled, so it ends up as the source
// has it. A buffer of another type goes to the base class.
void TPage::Assign(const TBuffer& other) {
    const auto* page = dynamic_cast<const TPage*>(&other);
    if (page == nullptr) return TBuffer::Assign(other);
    Kind = page->Kind;
    Count = page->Count;
    PriorPage = page->PriorPage;
    NextPage = page->NextPage;
    CompressedSize = page->CompressedSize;
    KeySize = page->KeySize;
    Unique = page->Unique;
    Uncounted = page->Uncounted;
    Compression = page->Compression;
    SetSize(page->Size());
    if (page->Size() > 0) std::memcpy(Data(), page->Data(), static_cast<std::size_t>(page->Size()));
    Dirty = page->Dirty;
    SetBlockNumber(page->BlockNumber());
}

// Unpacks a page image into the entry layout in memory, checking it on the way. Block number, key
// size and flags have to be set already. The image is copied or deciphered into a buffer first, so
// the caller's bytes stay as read and can still be compared with a kept image.
void TPage::LoadImage(const uint8_t* image) {
    const int32_t pageSize = File.GetPageSize();
    const int32_t usable = File.GetUsableSize();
    std::vector<uint8_t> copy(static_cast<std::size_t>(pageSize));
    if (File.IsEncrypted())
        File.DecipherPage(BlockNumber(), image, copy.data());
    else
        std::memcpy(copy.data(), image, static_cast<std::size_t>(pageSize));
    TPageHeader header;
    std::memcpy(&header, copy.data(), PageHeaderSize);
    // Kind and neighbours are checked before the count, as they apply to data pages and empty
    // pages too. A neighbour of 0 means none.
    if (header.Kind > PageData) Corrupt();
    if (!File.IsValidPageNumber(header.PriorPage) || !File.IsValidPageNumber(header.NextPage)) Corrupt();
    Kind = header.Kind;
    PriorPage = header.PriorPage;
    NextPage = header.NextPage;
    // A data page has no entries to unpack: its whole usable area is taken as it stands, with
    // Count and CompressedSize as the header gives them.
    if (Kind == PageData) {
        Count = static_cast<int16_t>(std::min<int32_t>(header.Count, INT16_MAX));
        CompressedSize = header.CompressedSize;
        SetDataPageSize();
        std::memcpy(Data(), copy.data() + PageHeaderSize, static_cast<std::size_t>(usable));
        Dirty = false;
        return;
    }
    const int32_t count = header.Count;
    CompressedSize = 0;
    // An empty page is accepted before the key size is looked at, so a page on the free chain
    // loads even for an index number that has no descriptor.
    if (count == 0) {
        Count = 0;
        SetSize(0);
        Dirty = false;
        return;
    }
    // A key the page could not hold twice over is not this index's key.
    if (KeySize == 0 || KeySize + 8 > usable) Corrupt();
    const bool leaf = Kind == PageLeaf || Kind == PageRootLeaf;
    const int32_t k = KeySize;
    const uint8_t* source = copy.data() + PageHeaderSize;
    const uint8_t* end = copy.data() + pageSize;
    if (!leaf || Compression == icNone) {
        // Branch entries store a child page and, unless the index is uncounted, a subtree count;
        // plain leaf entries store the link alone. With 1000 usable bytes and a key of 16 a leaf
        // entry takes 20, so a count above 50 is refused before the loop could read past the
        // image.
        const int32_t stored = k + (leaf || Uncounted != 0 ? 4 : 8);
        if (count > usable / stored) Corrupt();
        if (header.CompressedSize != 0) Corrupt();
        Count = static_cast<int16_t>(count);
        SetSize(count * EntrySize());
        // P, T and the subtree count are not stored on these pages, apart from the counts of a
        // counted branch, so they start at zero.
        std::memset(Data(), 0, static_cast<std::size_t>(count) * EntrySize());
        for (int32_t i = 1; i <= count; ++i, source += stored) {
            uint8_t* at = Entry(i);
            // Key and link lie next to each other in the file as in memory, so one copy of KeySize
            // + 4 bytes takes both.
            std::memcpy(at, source, static_cast<std::size_t>(k) + 4);
            if (!leaf) {
                // Zero passes IsValidPageNumber as "no page", but a branch entry without a child
                // cannot be followed, so it is tested on its own.
                const int32_t child = LoadAt<int32_t>(source + k);
                if (child < 1 || !File.IsValidPageNumber(child)) Corrupt();
                if (Uncounted == 0) std::memcpy(at + k + SubtreeOffset, source + k + 4, 4);
            }
        }
        Dirty = false;
        return;
    }
    // A compressed leaf: every P and T within its bounds, every entry within the page.
    const bool prefixes = Compression == icDuplicateByte || Compression == icFull;
    const bool trailing = Compression == icTrailingByte || Compression == icFull;
    // Entries are unpacked into a zeroed vector, and the page's own area is filled once the total
    // has been checked. The zeros also supply the trailing bytes that the image leaves out.
    std::vector<uint8_t> entries(static_cast<std::size_t>(count) * EntrySize(), 0);
    int32_t total = 0;
    for (int32_t i = 1; i <= count; ++i) {
        uint8_t* at = entries.data() + static_cast<std::size_t>(i - 1) * EntrySize();
        const uint8_t* before = i > 1 ? at - EntrySize() : nullptr;
        const uint8_t* start = source;
        int32_t p = 0, t = 0;
        if (prefixes) {
            if (source >= end) Corrupt();
            p = *source++;
            // A first entry has no key before it to take a prefix from. Its stored P byte is read
            // past but not used.
            if (i == 1) p = 0;
        }
        if (trailing) {
            if (source >= end) Corrupt();
            t = *source++;
        }
        // P is held to the key size before any k - p below, so those differences cannot turn
        // negative and the copy of the prefix stays within the key before.
        if (p > MaxPackCount || t > MaxPackCount || p > k) Corrupt();
        // Whether the tie-break is stored as a separate part. This must match PackEntry: with four
        // bytes or fewer left after the prefix they are stored as one piece, and T has to be 0.
        const bool tail = Unique == 0 && k - p >= TieBreakSize + 1;
        if (Unique != 0 ? t > k - p : (tail ? t > k - p - TieBreakSize : t != 0)) Corrupt();
        // The key part as stored, then the tie-break of a non-unique key.
        const int32_t partEnd = tail ? k - TieBreakSize - t : k - t;
        // With a key of 20, P 6 and T 3 in a non-unique index, partEnd is 13: bytes 6 to 12 are
        // stored, bytes 13 to 15 stay zero and the 4 tie-break bytes follow. That makes 11 stored
        // bytes, to which the link adds 4.
        const int32_t stored = (partEnd - p) + (tail ? TieBreakSize : 0);
        // Tested before the copies, with room for the link included, so no entry can read past the
        // end of the image.
        if (end - source < stored + 4) Corrupt();
        if (p > 0) std::memcpy(at, before, static_cast<std::size_t>(p));
        std::memcpy(at + p, source, static_cast<std::size_t>(partEnd - p));
        source += partEnd - p;
        if (tail) {
            std::memcpy(at + k - TieBreakSize, source, TieBreakSize);
            source += TieBreakSize;
        }
        std::memcpy(at + k + LinkOffset, source, 4);
        source += 4;
        at[k + PrefixOffset] = static_cast<uint8_t>(p);
        at[k + TrailingOffset] = static_cast<uint8_t>(t);
        total += static_cast<int32_t>(source - start);
    }
    // The bytes read, counts and links included, must add up to what the header says; a wrong P or
    // T that passed its bounds can still show here.
    if (total != header.CompressedSize) Corrupt();
    Count = static_cast<int16_t>(count);
    SetSize(count * EntrySize());
    std::memcpy(Data(), entries.data(), entries.size());
    CompressedSize = static_cast<uint16_t>(total);
    Dirty = false;
}

// Gives the image in the form the file holds. StoreImages uses StorePlainImage directly instead,
// so that it can encipher several pages together.
void TPage::StoreImage(uint8_t* area) {
    StorePlainImage(area);
    if (File.IsEncrypted()) File.EncipherArea(area, File.GetPageSize());
    Dirty = false;
}

// The counterpart of LoadImage: part for part the same order and the same tie-break rule, so a
// change to the stored form has to be made in both. It neither enciphers nor clears Dirty; the
// callers do that.
void TPage::StorePlainImage(uint8_t* area) {
    const int32_t pageSize = File.GetPageSize();
    const int32_t usable = File.GetUsableSize();
    uint8_t* target = area + PageHeaderSize;
    const uint8_t* end = area + pageSize;
    auto put = [&](const void* bytes, int32_t count) {
        // An overfull page is split before it is written; one that is not would spill over its neighbour.
        if (end - target < count) Corrupt();
        if (count > 0) std::memcpy(target, bytes, static_cast<std::size_t>(count));
        target += count;
    };
    // CompressedSize starts at 0 and stays so for plain pages. The header is copied into the area
    // last, after a compressed leaf has its real size.
    TPageHeader header{Kind, static_cast<uint16_t>(std::max<int16_t>(Count, 0)), PriorPage, NextPage, 0};
    if (Kind == PageData) {
        header.CompressedSize = CompressedSize;
        put(Data(), std::min(usable, Size()));
    } else if (!IsLeaf() || Compression == icNone) {
        for (int32_t i = 1; i <= Count; ++i) {
            const uint8_t* at = Entry(i);
            put(at, KeySize + 4);
            if (!IsLeaf() && Uncounted == 0) put(at + KeySize + SubtreeOffset, 4);
        }
    } else {
        // P and T follow from the entries themselves, so the image is right
        // whatever moved between pages since they were last counted.
        const int32_t k = KeySize;
        // All packing counts are made current before the first byte is written, because the size
        // in the header and the bytes put below both depend on them.
        for (int32_t i = 1; i <= Count; ++i) ComputePacking(i);
        RecomputeCompressedSize();
        const bool prefixes = Compression == icDuplicateByte || Compression == icFull;
        const bool trailing = Compression == icTrailingByte || Compression == icFull;
        for (int32_t i = 1; i <= Count; ++i) {
            const uint8_t* at = Entry(i);
            const uint8_t p = at[k + PrefixOffset];
            const uint8_t t = at[k + TrailingOffset];
            if (prefixes) put(&p, 1);
            if (trailing) put(&t, 1);
            const bool tail = Unique == 0 && k - p >= TieBreakSize + 1;
            const int32_t partEnd = tail ? k - TieBreakSize - t : k - t;
            put(at + p, partEnd - p);
            if (tail) put(at + k - TieBreakSize, TieBreakSize);
            put(at + k + LinkOffset, 4);
        }
        header.CompressedSize = CompressedSize;
    }
    // The room behind the last entry is zeroed, so whatever the area held before does not reach
    // the file.
    std::memset(target, 0, static_cast<std::size_t>(end - target));
    std::memcpy(area, &header, PageHeaderSize);
}

// --- TIndexFile: life cycle ------------------------------------------------------------------

TIndexFile::TIndexFile(TBufferedTable* table, TDataFile& dataFile) : TTableFile(table), DataFile(dataFile) {}

TIndexFile::TIndexFile(TBufferedTable* table, TDataFile& dataFile, TDataEngine& engine)
    : TTableFile(table, engine), DataFile(dataFile) {}

TIndexFile::~TIndexFile() = default;

// The index page size is kept by the data file, not in this file's header, so the data file must
// have its header before the index file is opened or created. The range is checked here before
// buffers and offsets are worked out from the size.
void TIndexFile::TakePageSize() {
    const int32_t size = DataFile.GetIndexPageSize();
    if (size < MinIndexPageSize || size > MaxIndexPageSize) RaiseTableError(VDB_HEADERCORRUPT);
    PageSize = size;
}

// The page size is taken before the file is created, so a bad size raises without leaving a new
// file behind. NextPage starts at 1, the number of the first page to come: a file without pages
// has NextPage 1.
void TIndexFile::CreateFile() {
    Closed = TKeptPages{};
    TakePageSize();
    TBufferedFile::CreateFile();
    Header = TIndexHeader{};
    Descs.fill(EmptyIndexDesc());
    DescsModified = false;
    Header.Version = TableFormatVersion;
    std::memcpy(Header.Signature, Engine().EngineSignatureDigest().data(), SignatureSize);
    Header.NextPage = 1;
    SetHeaderModified();
}

// Reads and checks in the order the parts depend on each other: format and slot count first, then
// the page size, the descriptors, the key sizes, and last the cache and the kept pages.
void TIndexFile::Open() {
    ForgetPlainPages();
    TBufferedFile::Open();
    try {
        Header = TIndexHeader{};
        Descs.fill(EmptyIndexDesc());
        // Header and descriptors in one read. A file cut inside them has
        // lost index definitions: reported, never taken for a missing file.
        std::vector<uint8_t> prefix(static_cast<std::size_t>(IndexPagesOffset));
        {
            TFileAccessGuard access(*this);
            if (Seek(SeekOriginStart, 0) < 0) RaiseFileError(VDB_READERR);
            if (Read(prefix.data(), static_cast<int32_t>(IndexPagesOffset), true) < IndexPagesOffset)
                RaiseTableError(VDB_HEADERCORRUPT);
        }
        TIndexHeader header;
        std::memcpy(&header, prefix.data(), TableHeaderSize);
        // Header and descriptors are enciphered as two areas, so each is deciphered by itself;
        // TakeIndexDescriptors does it for the second.
        if (IsEncrypted()) DecipherArea(reinterpret_cast<uint8_t*>(&header), TableHeaderSize);
        Header = header;
        // HeaderModified lies inside the stored header but matters in memory only, so it is reset
        // whatever the file holds.
        Header.HeaderModified = 0;
        if (const uint16_t error = TableFormatError(Engine(), Header.Version, Header.Signature)) RaiseTableError(error);
        if (Header.SecondaryCount > MaxSecondaryIndexes) RaiseTableError(VDB_HEADERCORRUPT);
        TakePageSize();
        TakeIndexDescriptors(prefix.data() + TableHeaderSize);
        // Pages are unpacked by their index's key size: it must fit a page.
        for (int32_t n = 0; n < IndexSlotCount; ++n) {
            const int32_t keySize = Descs[static_cast<std::size_t>(n)].KeySize;
            if (keySize > MaxKeySize + TieBreakSize || keySize + 8 > GetUsableSize()) RaiseTableError(VDB_HEADERCORRUPT);
        }
        InitCache();
        ReclaimKeptPages();
    } catch (...) {
        // The file is already open when a check fails, so it is closed again and the descriptors
        // emptied before the exception goes on to the caller.
        Closed = TKeptPages{};
        Descs.fill(EmptyIndexDesc());
        TBufferedFile::Close();
        throw;
    }
}

// The deciphered pages of an encrypted file outlive the close, together with the password check
// and page size they belong to, so that a later Open can take them back. They are moved out before
// ForgetPlainPages empties the map.
void TIndexFile::Close() {
    Closed = TKeptPages{};
    if (IsOpen() && IsEncrypted() && !PlainPages.Pages.empty()) {
        Closed.PasswordCheck = DataFile.GetPasswordCheck();
        Closed.PageSize = PageSize;
        Closed.Plain = std::move(PlainPages);
    }
    Descs.fill(EmptyIndexDesc());
    DescsModified = false;
    ForgetPlainPages();
    TBufferedFile::Close();
}

// Leaves Closed empty. With OfferKeptPages it lets the pages pass from one index file object to
// another; the offer has to come before Open, which is where they are reclaimed.
TIndexFile::TKeptPages TIndexFile::TakeKeptPages() { return std::exchange(Closed, TKeptPages{}); }

void TIndexFile::OfferKeptPages(TKeptPages pages) { Closed = std::move(pages); }

// The pages are taken out of Closed first, so they are dropped if a condition fails. Page size and
// password check must agree and the bytes fit the bound. Whether a page has changed in the
// meantime is not asked here: DecipherPage compares its image at each use.
void TIndexFile::ReclaimKeptPages() {
    TKeptPages pages = TakeKeptPages();
    if (pages.Plain.Pages.empty() || !IsEncrypted() || pages.PageSize != PageSize ||
        pages.PasswordCheck != DataFile.GetPasswordCheck() || pages.Plain.Bytes > Engine().KeptScanBlockBytes())
        return;
    // The count of finds belongs to this object, so it is carried over into the pages it takes in.
    pages.Plain.Finds = PlainPages.Finds;
    PlainPages = std::move(pages.Plain);
}

// Swapping with an empty map gives back the memory of the table as well, which clear() need not
// do. Finds keeps its value.
void TIndexFile::ForgetPlainPages() {
    std::unordered_map<int32_t, std::vector<uint8_t>>().swap(PlainPages.Pages);
    PlainPages.Bytes = 0;
}

// Each kept value holds two pages: the enciphered image and behind it the plain text, so 8192
// bytes for a page of 4096. The plain half is used only if the first half equals the image just
// read, so a page written anew needs no notice to this store.
void TIndexFile::DecipherPage(int32_t number, const uint8_t* image, uint8_t* plain) {
    const auto size = static_cast<std::size_t>(PageSize);
    const auto found = PlainPages.Pages.find(number);
    if (found != PlainPages.Pages.end() && found->second.size() == 2 * size &&
        std::memcmp(found->second.data(), image, size) == 0) {
        std::memcpy(plain, found->second.data() + size, size);
        ++PlainPages.Finds;
        return;
    }
    std::memcpy(plain, image, size);
    DecipherArea(plain, PageSize);
    if (found != PlainPages.Pages.end()) {
        // Another image of the page: the kept one no longer counts.
        PlainPages.Bytes -= found->second.size();
        PlainPages.Pages.erase(found);
    }
    // Once the bound would be passed, further pages are deciphered without being kept; none is
    // dropped to make room. The stale copy was taken off above, so its bytes do not count here.
    if (number < 1 || PlainPages.Bytes + 2 * size > Engine().KeptScanBlockBytes()) return;
    std::vector<uint8_t>& kept = PlainPages.Pages[number];
    kept.resize(2 * size);
    std::memcpy(kept.data(), image, size);
    std::memcpy(kept.data() + size, plain, size);
    PlainPages.Bytes += 2 * size;
}

void TIndexFile::ReadHeader() {
    TIndexHeader header;
    ReadHeaderImage(&header, IsEncrypted());
    Header = header;
    Header.HeaderModified = 0;
}

// Moves the change count on with each write, which is how RefreshHeader in another user of the
// file notices it. The return value tells whether anything was written.
bool TIndexFile::WriteHeader(bool force) {
    if (!force && Header.HeaderModified == 0) return false;
    Header.ChangeCount = NextChangeCount(Header.ChangeCount);
    WriteHeaderImage(&Header, IsEncrypted());
    Header.HeaderModified = 0;
    return true;
}

// True if the header read from the file has another change count than the one held. The header in
// memory is replaced either way, so changes not yet written to it are lost.
bool TIndexFile::RefreshHeader() {
    const int32_t before = Header.ChangeCount;
    ReadHeader();
    return Header.ChangeCount != before;
}

// The count moves here and again when WriteHeader runs. RefreshHeader asks only whether it
// differs, so the size of the step does not matter.
void TIndexFile::MarkChanged() {
    Header.ChangeCount = NextChangeCount(Header.ChangeCount);
    SetHeaderModified();
    if (Table() != nullptr) Table()->MarkWritten();
}

// Drops all pages, the free chain and the roots of trees and data chains, but leaves the
// descriptors and their number: the indexes stay defined and are empty.
void TIndexFile::Empty() {
    ForgetPlainPages();
    TBufferedFile::Empty();
    Header.Version = TableFormatVersion;
    Header.ChangeCount = 0;
    Header.NextPage = 1;
    Header.FreePage = 0;
    for (TUnaligned<int32_t>& root : Header.RootPages) root = 0;
    for (TUnaligned<int32_t>& root : Header.DataRootPages) root = 0;
    SetHeaderModified();
}

// --- Descriptors ------------------------------------------------------------------------------

void TIndexFile::ReadIndexDescriptors() {
    // The header must be current before this call, since TakeIndexDescriptors goes by its
    // SecondaryCount.
    std::vector<uint8_t> area(IndexDescAreaSize);
    {
        TFileAccessGuard access(*this);
        if (Seek(SeekOriginStart, TableHeaderSize) < 0) RaiseFileError(VDB_READERR);
        Read(area.data(), IndexDescAreaSize, false);
    }
    TakeIndexDescriptors(area.data());
}

// Deciphers within the caller's area. Slots past the secondary count come out empty whatever the
// file holds there, and the text index has its fixed slot: a count of 2 takes slots 0, 1, 2 and
// TextIndex.
void TIndexFile::TakeIndexDescriptors(uint8_t* area) {
    if (IsEncrypted()) DecipherArea(area, IndexDescAreaSize);
    Descs.fill(EmptyIndexDesc());
    const int32_t count = std::min<int32_t>(Header.SecondaryCount, MaxSecondaryIndexes);
    for (int32_t n = 0; n <= count; ++n)
        std::memcpy(&Descs[static_cast<std::size_t>(n)], area + n * IndexDescSize, IndexDescSize);
    std::memcpy(&Descs[TextIndex], area + TextIndex * IndexDescSize, IndexDescSize);
    DescsModified = false;
}

void TIndexFile::WriteIndexDescriptors(bool force) {
    if (!force && !DescsModified) return;
    // A zeroed area of the full size is written each time, so slots no index uses go out as zeros.
    // Enciphering works on this copy and leaves Descs plain.
    std::vector<uint8_t> area(IndexDescAreaSize, 0);
    const int32_t count = std::min<int32_t>(Header.SecondaryCount, MaxSecondaryIndexes);
    for (int32_t n = 0; n <= count; ++n)
        std::memcpy(area.data() + n * IndexDescSize, &Descs[static_cast<std::size_t>(n)], IndexDescSize);
    std::memcpy(area.data() + TextIndex * IndexDescSize, &Descs[TextIndex], IndexDescSize);
    if (IsEncrypted()) EncipherArea(area.data(), IndexDescAreaSize);
    {
        TFileAccessGuard access(*this);
        if (Seek(SeekOriginStart, TableHeaderSize) < 0) RaiseFileError(VDB_WRITEERR);
        Write(area.data(), IndexDescAreaSize);
    }
    FlushIfForced();
    DescsModified = false;
}

// Header and descriptors are read into locals and replace the members together at the end, so a
// short or bad reply leaves the object as it was. The reply holds the header, slots 0 to
// SecondaryCount and then the text index; the count is checked first, as it bounds the array.
void TIndexFile::ReadFromReply(TReplyReader& reply) {
    TIndexHeader header{};
    if (reply.ReadReplyValue(&header, TableHeaderSize) != TableHeaderSize ||
        header.SecondaryCount > MaxSecondaryIndexes)
        RaiseTableError(VDB_HEADERCORRUPT);
    std::array<TIndexDesc, IndexSlotCount> descs;
    descs.fill(EmptyIndexDesc());
    for (int32_t n = 0; n <= header.SecondaryCount; ++n)
        if (reply.ReadReplyValue(&descs[static_cast<std::size_t>(n)], IndexDescSize) != IndexDescSize)
            RaiseTableError(VDB_HEADERCORRUPT);
    if (reply.ReadReplyValue(&descs[TextIndex], IndexDescSize) != IndexDescSize) RaiseTableError(VDB_HEADERCORRUPT);
    Header = header;
    Header.HeaderModified = 0;
    Descs = descs;
    DescsModified = false;
}

void TIndexFile::GetHeader(uint8_t* dest) const { std::memcpy(dest, &Header, TableHeaderSize); }

// The slot number is masked to the range 0 to 31. A root that stays the same does not mark the
// header as modified.
void TIndexFile::SetRootPage(int32_t n, int32_t page) {
    TUnaligned<int32_t>& root = Header.RootPages[n & 31];
    if (root == page) return;
    root = page;
    SetHeaderModified();
}

void TIndexFile::SetDataRootPage(int32_t n, int32_t page) {
    TUnaligned<int32_t>& root = Header.DataRootPages[n & 31];
    if (root == page) return;
    root = page;
    SetHeaderModified();
}

void TIndexFile::SetFreePage(int32_t page) {
    if (Header.FreePage == page) return;
    Header.FreePage = page;
    SetHeaderModified();
}

// Changes the number alone, held to the slots there are; descriptors and roots are left as they
// stand.
void TIndexFile::SetSecondaryIndexCount(int32_t count) {
    count = std::clamp(count, 0, MaxSecondaryIndexes);
    if (Header.SecondaryCount == count) return;
    Header.SecondaryCount = static_cast<uint8_t>(count);
    SetHeaderModified();
}

// Zero is valid and means "no page", as at the end of a chain. Callers that need a real page have
// to test for 0 themselves, as LoadImage does for a child.
bool TIndexFile::IsValidPageNumber(int32_t page) const {
    return page == 0 || (page >= 1 && page <= BlockCountOf(Header.NextPage));
}

// Searches the primary and secondary slots but not the text index. The primary index has an empty
// name, so an empty name is found there.
bool TIndexFile::IndexNameExists(std::string_view name) const {
    for (int32_t n = 0; n <= Header.SecondaryCount && n <= MaxSecondaryIndexes; ++n)
        if (SameText(Descs[static_cast<std::size_t>(n)].GetName(), name)) return true;
    return false;
}

// The root goes to 0 because the tree was built for the old key. Its pages are not freed here, and
// the data root is left to the callers. Reserved bytes are zeroed, since VerifyHeader reports any
// other value.
void TIndexFile::ReplaceIndexDescriptor(int32_t n, const TIndexDesc& definition) {
    TIndexDesc& desc = Descs[static_cast<std::size_t>(n & 31)];
    desc.SetName(definition.GetName());
    desc.KeySize = definition.KeySize;
    desc.Descending = definition.Descending;
    desc.CaseInsensitive = definition.CaseInsensitive;
    desc.Unique = definition.Unique;
    desc.Uncounted = definition.Uncounted;
    desc.Compression = definition.Compression;
    desc.FieldCount = definition.FieldCount;
    std::memcpy(desc.FieldNumbers, definition.FieldNumbers, sizeof desc.FieldNumbers);
    std::memcpy(desc.FieldDescending, definition.FieldDescending, sizeof desc.FieldDescending);
    desc.Reserved1 = 0;
    desc.RepairMark = definition.RepairMark;
    std::memset(desc.Reserved2, 0, sizeof desc.Reserved2);
    SetRootPage(n, 0);
    SetHeaderModified();
    DescsModified = true;
}

// Takes over the name, the field numbers and the field directions. Key size, flags and root page
// stay, so the tree remains in use; the new numbers must therefore stand for the same keys.
void TIndexFile::CopyIndexFields(int32_t n, const TIndexDesc& definition) {
    TIndexDesc& desc = Descs[static_cast<std::size_t>(n & 31)];
    desc.SetName(definition.GetName());
    std::memcpy(desc.FieldNumbers, definition.FieldNumbers, sizeof desc.FieldNumbers);
    std::memcpy(desc.FieldDescending, definition.FieldDescending, sizeof desc.FieldDescending);
    DescsModified = true;
}

// Refuses a BLOB field as part of a key and names it in the error. The record ID and record hash
// have numbers but no field descriptor, so they are passed over. A number the table does not have
// raises nothing here; CheckHeader reports it.
void TIndexFile::CheckDefinitionFields(const TIndexDesc& definition, const std::string& indexName) const {
    for (uint16_t number : KeyFields(definition)) {
        if (number == 0 || number == RecordIDKeyField || number == RecordHashKeyField) continue;
        const TFieldDesc* field = DataFile.FindFieldDesc(number);
        if (field != nullptr && field->DataType == TYPE_BLOB)
            Engine().RaiseError(VDB_SEARCHCOLREQD, {.DatabaseName = GetDatabaseName(),
                                                    .TableName = GetTableName(),
                                                    .FieldName = field->GetName(),
                                                    .IndexName = indexName});
    }
}

// The primary key can be set while the slot is empty or holds the default record ID key. Whatever
// the definition says, the name is emptied and the unique flag set, as CheckHeader requires.
void TIndexFile::SetPrimaryIndexDescriptor(const TIndexDesc& definition) {
    if (Descs[0].KeySize != 0 && !IsDefaultPrimaryIndex()) RaiseTableError(VDB_PRIMARYKEYREDEFINE);
    if (definition.FieldCount > MaxKeyFields) RaiseTableError(VDB_INDEXLIMIT);
    CheckDefinitionFields(definition, "Primary");
    TIndexDesc desc = definition;
    desc.SetName("");
    desc.Unique = 1;
    desc.RepairMark = 0;
    ReplaceIndexDescriptor(PrimaryIndex, desc);
    SetDataRootPage(PrimaryIndex, 0);
}

// All checks come before the first change, so a refused definition leaves the file as it was. The
// new index takes the slot after the last secondary one: with 3 defined it becomes number 4.
void TIndexFile::AddIndexDescriptor(const TIndexDesc& definition) {
    if (Header.SecondaryCount >= MaxSecondaryIndexes || definition.FieldCount > MaxKeyFields)
        RaiseTableError(VDB_INDEXLIMIT);
    const std::string name = definition.GetName();
    auto raiseNamed = [&](uint16_t code) {
        Engine().RaiseError(code, {.DatabaseName = GetDatabaseName(), .TableName = GetTableName(), .IndexName = name});
    };
    // The empty name is refused first, as the next test reads name[0].
    if (name.empty()) raiseNamed(VDB_INDEXNAMEREQUIRED);
    if (!vdblb::IsIdentStartChar(name[0])) raiseNamed(VDB_INVALIDINDEXNAME);
    for (int32_t n = 1; n <= Header.SecondaryCount; ++n)
        if (SameText(Trim(Descs[static_cast<std::size_t>(n)].GetName()), Trim(name))) raiseNamed(VDB_INDEXEXISTS);
    CheckDefinitionFields(definition, name);
    const int32_t slot = Header.SecondaryCount + 1;
    TIndexDesc desc = definition;
    desc.RepairMark = 0;
    Header.SecondaryCount = static_cast<uint8_t>(slot);
    ReplaceIndexDescriptor(slot, desc);
    SetDataRootPage(slot, 0);
}

// With removeSlot a secondary index goes altogether and the ones above it move down: removing 2 of
// 4 makes 3 into 2 and 4 into 3, so numbers held elsewhere change meaning. Otherwise the slot
// stays. The pages of the tree are not freed in either case.
void TIndexFile::RemoveIndexDescriptor(int32_t n, bool removeSlot) {
    if (removeSlot && IsSecondary(n)) {
        for (int32_t s = n; s < MaxSecondaryIndexes; ++s) {
            Descs[static_cast<std::size_t>(s)] = Descs[static_cast<std::size_t>(s + 1)];
            // Roots and data roots move with their descriptor; a descriptor beside another index's
            // root would read its pages with the wrong key size.
            Header.RootPages[s] = Header.RootPages[s + 1];
            Header.DataRootPages[s] = Header.DataRootPages[s + 1];
        }
        Descs[MaxSecondaryIndexes] = EmptyIndexDesc();
        Header.RootPages[MaxSecondaryIndexes] = 0;
        Header.DataRootPages[MaxSecondaryIndexes] = 0;
        if (Header.SecondaryCount > 0) --Header.SecondaryCount;
    } else {
        // A secondary index loses its tree but keeps its definition. The primary index falls back
        // to the default key and loses its root only if it had another key, which has to be asked
        // before the descriptor is replaced on the next line.
        if (IsSecondary(n) || (n == PrimaryIndex && !IsDefaultPrimaryIndex())) Header.RootPages[n] = 0;
        if (n == PrimaryIndex) Descs[0] = DefaultPrimaryIndexDesc();
    }
    SetHeaderModified();
    DescsModified = true;
}

// AddIndexDescriptor appends, so the indexes get the numbers they have in the array only if no
// secondary index is defined yet. The text index has a fixed slot and is replaced in place.
void TIndexFile::InstallDefinitions(const TIndexDesc* descriptors, int32_t secondaryCount) {
    SetPrimaryIndexDescriptor(descriptors[PrimaryIndex]);
    for (int32_t n = 1; n <= secondaryCount; ++n) AddIndexDescriptor(descriptors[n]);
    ReplaceIndexDescriptor(TextIndex, descriptors[TextIndex]);
}

// --- Pages -------------------------------------------------------------------------------------

bool TIndexFile::AllocatePage(TCursorServices* cursor, int32_t indexNumber, TPage*& page) {
    page = nullptr;
    const int32_t number = GetFreePage();
    // A number equal to NextPage stands for a new page at the end of the file, a lower one for the
    // head of the free chain. Anything else means a damaged chain.
    if (number < 1 || number > Header.NextPage) RaiseBufferError();
    if (number == Header.NextPage) CheckNewBlock(number);
    TBuffer* buffer = nullptr;
    if (!GetBlock(cursor, indexNumber, number, false, DirectionNone, buffer)) return false;
    page = static_cast<TPage*>(buffer);
    if (number != Header.NextPage && !IsFreePage(*page)) {
        // The free chain names a page still in use (a tree's, or the text
        // index's parameters): handing it out would overwrite it. The chain
        // stays for verification to report and repair to rebuild; a new
        // page is taken instead.
        ReleaseBlock(buffer);
        page = nullptr;
        CheckNewBlock(Header.NextPage);
        if (!GetBlock(cursor, indexNumber, Header.NextPage, false, DirectionNone, buffer)) return false;
        page = static_cast<TPage*>(buffer);
        page->Clear(indexNumber);
        page->Dirty = true;
        return true;
    }
    // The link to the rest of the chain is read before Clear, which sets it to 0; in the other
    // order the remaining free pages would be lost.
    SetFreePage(page->GetNextPage());
    page->Clear(indexNumber);
    page->Dirty = true;
    return true;
}

// Reads straight from the file, past the cache, so changes in cached pages that are not yet
// written do not show. Page 3 of a file with pages of 4096 bytes starts 8192 after
// IndexPagesOffset. A page outside the file gives false instead of an error.
bool TIndexFile::ReadPageImage(int32_t number, std::vector<uint8_t>& image) {
    const int64_t at = IndexPagesOffset + static_cast<int64_t>(number - 1) * PageSize;
    if (number < 1 || at + PageSize > GetSize()) return false;
    image.resize(static_cast<std::size_t>(PageSize));
    {
        TFileAccessGuard access(*this);
        if (Seek(SeekOriginStart, at) < 0) RaiseFileError(VDB_READERR);
        Read(image.data(), PageSize, false);
    }
    if (IsEncrypted()) DecipherArea(image.data(), PageSize);
    return true;
}

bool TIndexFile::ReadPageHeader(int32_t number, TPageHeader& header) {
    std::vector<uint8_t> image;
    // The whole page is read for its header, because an enciphered page is deciphered as one area.
    if (!ReadPageImage(number, image)) return false;
    std::memcpy(&header, image.data(), PageHeaderSize);
    return true;
}

// The number of keys in an index from its root page alone: 0 without a tree, -1 when the root
// cannot tell. A root leaf gives its own count; a counted root branch gives the sum of its subtree
// counts.
int32_t TIndexFile::RootKeyCount(int32_t n) {
    const int32_t root = GetRootPage(n);
    if (root == 0) return 0;
    const TIndexDesc& desc = GetIndexDescriptor(n);
    std::vector<uint8_t> image;
    if (!ReadPageImage(root, image)) return -1;
    TPageHeader header;
    std::memcpy(&header, image.data(), PageHeaderSize);
    if (header.Kind == PageRootLeaf) return header.Count;
    if (header.Kind != PageRootBranch || desc.Uncounted != 0) return -1;
    // A counted branch entry: key, child page, leaf entries below the child.
    const int32_t entrySize = desc.KeySize + 8;
    // Bounds the loop below to the image. With 1000 usable bytes and a key of 16 an entry takes
    // 24, so a count above 41 is not believed.
    if (header.Count > GetUsableSize() / std::max(entrySize, 1)) return -1;
    // Added in 64 bits, so that damaged counts cannot overflow; a sum outside the range of the
    // result gives -1.
    int64_t total = 0;
    for (int32_t i = 0; i < header.Count; ++i)
        total += LoadAt<int32_t>(image.data() + PageHeaderSize + static_cast<std::ptrdiff_t>(i) * entrySize + desc.KeySize + 4);
    return total >= 0 && total <= INT32_MAX ? static_cast<int32_t>(total) : -1;
}

// Walks the data chains of all slots in the file. It also answers true when a link is invalid or a
// chain has more steps than the file has blocks, since the page might belong to it: in doubt a
// page counts as used and is not handed out.
bool TIndexFile::IsDataChainPage(int32_t number) {
    for (int32_t n = 0; n < IndexSlotCount; ++n) {
        int32_t next = Header.DataRootPages[n];
        for (int32_t steps = 0; next != 0; ++steps) {
            if (next == number || !IsValidPageNumber(next) || steps > GetBlockCount()) return true;
            TPageHeader header{};
            if (!ReadPageHeader(next, header)) break;
            next = header.NextPage;
        }
    }
    return false;
}

bool TIndexFile::FreeChainSound() {
    // One mark for each page number, with place 0 unused. A page met twice means the chain runs in
    // a circle, which would otherwise keep the loop going.
    std::vector<bool> met(static_cast<std::size_t>(GetBlockCount()) + 1, false);
    for (int32_t next = Header.FreePage; next != 0;) {
        if (!IsValidPageNumber(next) || met[static_cast<std::size_t>(next)]) return false;
        met[static_cast<std::size_t>(next)] = true;
        TPageHeader header{};
        if (!ReadPageHeader(next, header)) return false;
        // The same rule as IsFreePage, applied to the page as the file has it: no entries, and a
        // data page only if no data chain reaches it.
        if (header.Count != 0 || (header.Kind == PageData && IsDataChainPage(next))) return false;
        next = header.NextPage;
    }
    return true;
}

bool TIndexFile::IsFreePage(const TPage& page) {
    // A page in a tree holds entries (an emptied tree gives its root back);
    // a data page holds none, and is free only when no data chain reaches it.
    if (page.GetCount() != 0) return false;
    return page.GetKind() != PageData || !IsDataChainPage(page.BlockNumber());
}

// Puts the page at the head of the chain, so AllocatePage hands it out next. With head 7, freeing
// 12 links 12 to 7 and makes 12 the head. The link is set before the head moves, or the page would
// point to itself. The kind stays as it was.
void TIndexFile::FreePage(TPage& page) {
    page.SetNextPage(GetFreePage() == Header.NextPage ? 0 : Header.FreePage);
    page.SetCount(0);
    page.Dirty = true;
    SetFreePage(page.BlockNumber());
}

// --- The cache -------------------------------------------------------------------------------

std::unique_ptr<TBuffer> TIndexFile::CreateBuffer() { return std::make_unique<TPage>(*this); }

void TIndexFile::StoreImages(TBuffer* const* buffers, std::size_t count, uint8_t* area) {
    // One page, a plain file or a file without its table has nothing to gain from enciphering
    // together and takes the base class's way, page by page.
    if (!IsEncrypted() || count < 2 || Table() == nullptr) return TBufferedFile::StoreImages(buffers, count, area);
    const auto size = static_cast<std::size_t>(PageSize);
    for (std::size_t i = 0; i < count; ++i) static_cast<TPage*>(buffers[i])->StorePlainImage(area + i * size);
    // Each page is its own chain, so the pages go through the cipher side by side.
    if (!Table()->EncryptBuffers(area, static_cast<int64_t>(size), static_cast<int32_t>(count)))
        for (std::size_t i = 0; i < count; ++i) EncipherArea(area + i * size, static_cast<int64_t>(size));
    // StorePlainImage leaves the mark alone, so it is cleared here, after the images are made and
    // enciphered.
    for (std::size_t i = 0; i < count; ++i) buffers[i]->Dirty = false;
}

// Index pages keep four times what record slots and BLOB blocks keep (the
// engine's whole bound): a key's page follows from its value, not from when
// it came, so held pages are met again at random where slots and BLOB blocks
// are mostly written once. A page of keys that come in order (an
// auto-increment key, a time of change) is not met again once full and is
// among the oldest the spill takes. A page in memory takes more than its
// block (its entries unpacked, links and counts beside them), so the bound
// in blocks holds more bytes than it says.
//
// An enciphered file's page makes the round trip through the spill file
// enciphered and deciphered again, twice the cipher over every page a
// transaction meets again at random: it keeps four times the engine's bound,
// so that a transaction of such changes over a whole index of some 32 MB
// (renumbering the program's contacts) meets its pages in memory.
std::size_t TIndexFile::GetHeldBytesBound() {
    const std::size_t bound = TTableFile::GetHeldBytesBound();
    return IsEncrypted() ? 4 * bound : bound;
}

void TIndexFile::RaiseBufferError() { RaiseTableError(VDB_INDEXCORRUPT); }

// The first test keeps AddBlock from counting NextPage past the largest int32_t.
void TIndexFile::CheckSpace() {
    if (Header.NextPage == INT32_MAX || GetEndOffset() > Engine().Limits().MaxFileSize) RaiseTableError(VDB_TABLEFULL);
}

void TIndexFile::AddBlock() {
    ++Header.NextPage;
    SetHeaderModified();
}

int32_t TIndexFile::GetMaxBufferCount() {
    const TEngineSettings& settings = Engine().Settings();
    return MaxBufferCountFor(settings.MaxTableIndexBufferSize, settings.MaxTableIndexBufferCount, GetUsableSize(),
                             sizeof(TPage));
}

// The count matters because FreePage leaves the kind in place: a branch page on the free chain has
// no entries and is not taken for an upper page.
bool TIndexFile::IsUpperBlock(const TBuffer& buffer) const {
    const auto& page = static_cast<const TPage&>(buffer);
    return (page.GetKind() == PageRootBranch || page.GetKind() == PageBranch) && page.GetCount() > 0;
}

int32_t TIndexFile::GetUpperBlockBound() {
    return MaxBufferCountFor(UpperPageBytes, std::numeric_limits<int32_t>::max(), GetUsableSize(), sizeof(TPage));
}

// --- Checks -------------------------------------------------------------------------------------

int32_t TIndexFile::ComputedKeySize(const TIndexDesc& desc) const {
    // Adds one byte to the key size of a field, so a field of 8 takes 9. The tie-break of a
    // non-unique key is not included; VerifyHeader adds it. Fields the table does not have add
    // nothing, and 0 means that no usable field is left.
    int32_t size = 0;
    for (uint16_t number : KeyFields(desc)) {
        if (number == 0) continue;
        if (number == RecordIDKeyField) {
            size += RecordIDKeySize;
        } else if (number == RecordHashKeyField) {
            size += RecordHashKeySize;
        } else if (const TFieldDesc* field = DataFile.FindFieldDesc(number)) {
            size += vdben::GetFieldKeySize(*field) + 1;
        }
    }
    return size;
}

// Looks at the primary and secondary indexes. The text index is not asked, so a missing text tree
// does not show here.
bool TIndexFile::AnyTreeMissing() const {
    for (int32_t n = 0; n <= Header.SecondaryCount && n < TextIndex; ++n)
        if (Header.RootPages[n] == 0) return true;
    return false;
}

// Raises at the first error it meets and changes nothing; VerifyHeader goes through much the same
// rules but logs and can repair.
void TIndexFile::CheckHeader() {
    auto corrupt = [&] { RaiseTableError(VDB_HEADERCORRUPT); };
    // A key may take at most a third of a page: with 4080 usable bytes that is 1360, unless
    // MaxKeySize is smaller.
    const int32_t keyLimit = std::min(MaxKeySize, GetUsableSize() / 3);
    if (!IsValidPageNumber(Header.FreePage)) corrupt();
    const int32_t count = Header.SecondaryCount;
    auto checkPages = [&](int32_t n) {
        if (!IsValidPageNumber(Header.RootPages[n]) || !IsValidPageNumber(Header.DataRootPages[n])) corrupt();
    };
    for (int32_t n = 0; n <= count; ++n) {
        const TIndexDesc& desc = Descs[static_cast<std::size_t>(n)];
        const std::string name = desc.GetName();
        if (n == PrimaryIndex) {
            if (!name.empty() || desc.Unique == 0 || desc.FieldNumbers[0] == 0) corrupt();
        } else {
            if (name.empty() || !vdblb::IsIdentStartChar(name[0]) || desc.Name[0] > MaxFieldNameLength) corrupt();
            for (int32_t m = 1; m <= count; ++m)
                if (m != n && SameText(Trim(Descs[static_cast<std::size_t>(m)].GetName()), Trim(name))) corrupt();
        }
        // Field numbers must stand without a gap: 3, 7, 0, 0 passes, while 3, 0, 7 is corrupt
        // because a number follows the end.
        bool ended = false;
        for (uint16_t number : KeyFields(desc)) {
            if (number == 0) {
                ended = true;
                continue;
            }
            if (ended) corrupt();
            if (number == RecordIDKeyField || number == RecordHashKeyField) continue;
            const TFieldDesc* field = DataFile.FindFieldDesc(number);
            if (field == nullptr || field->DataType == TYPE_BLOB) corrupt();
        }
        const int32_t keySize = ComputedKeySize(desc);
        if (keySize == 0 || keySize > keyLimit) corrupt();
        checkPages(n);
    }
    const TIndexDesc& text = Descs[TextIndex];
    if (text.FieldCount > MaxKeyFields || !SameText(text.GetName(), TextIndexName) || text.KeySize != TextIndexKeySize ||
        text.Compression != icFull || text.Uncounted == 0)
        corrupt();
    for (uint16_t number : KeyFields(text)) {
        if (number == 0) continue;
        const TFieldDesc* field = DataFile.FindFieldDesc(number);
        // Besides strings the text index takes memo BLOBs, which the other indexes refuse as keys.
        const bool usable = field != nullptr && (field->DataType == TYPE_STRING ||
                                                 (field->DataType == TYPE_BLOB && field->SubType == SUBTYPE_MEMO));
        if (!usable) corrupt();
    }
    checkPages(TextIndex);
}

bool TIndexFile::VerifyHeader(TCursorServices* cursor, bool verifyOnly) {
    const bool fixing = !verifyOnly;
    bool sound = true;
    // A message makes the result false even if the error is repaired, so the caller learns that
    // something was wrong. The ending about the repair is added only when fixing.
    auto log = [&](const std::string& text, const std::string& repairEnding) {
        sound = false;
        if (Table() != nullptr) Table()->LogMessage(cursor, fixing ? text + repairEnding : text);
    };
    const std::string fixed = ", error fixed";
    const int32_t keyLimit = std::min(MaxKeySize, GetUsableSize() / 3);

    // Pages the header counts beyond the file's end would be read as damage
    // or written far past it; the repair of the table rebuilds the file.
    const int64_t area = std::max<int64_t>(0, GetSize() - IndexPagesOffset);
    const int64_t pages = area / PageSize;
    if (area % PageSize != 0) log("Index pages not aligned on even page size boundaries", fixed);
    // Fewer pages counted than the file holds would hand out live pages again.
    if (Header.NextPage < 1 || Header.NextPage - 1 != pages) log("Physical index page count not correct", fixed);
    if (!IsValidPageNumber(Header.FreePage))
        log("Invalid free index page pointer", fixed);
    else if (!FreeChainSound())
        log("Invalid free index page chain", fixed);

    const int32_t count = Header.SecondaryCount;
    std::vector<int32_t> slots;
    for (int32_t n = 0; n <= count; ++n) slots.push_back(n);
    slots.push_back(TextIndex);
    for (int32_t n : slots) {
        TIndexDesc& desc = Descs[static_cast<std::size_t>(n)];
        desc.RepairMark = 0;
        if (IsSecondary(n)) {
            // Name[0] is the length and Name[1] the first character, so the length is tested
            // first. Repair puts an underscore in front, which turns an empty name into "_".
            if (desc.Name[0] == 0 || !vdblb::IsIdentStartChar(static_cast<char>(desc.Name[1]))) {
                log("Invalid index name for index " + desc.GetName(), fixed);
                if (fixing) desc.SetName("_" + desc.GetName());
            }
            if (desc.Name[0] > MaxFieldNameLength) {
                log("Invalid index name (too long) for index " + desc.GetName(), fixed);
                if (fixing) desc.SetName(desc.GetName());
            }
            // One rename is enough: if indexes 1 and 2 are both called ByName, 1 becomes _ByName
            // and 2 then finds no duplicate. Without repair both are reported.
            for (int32_t m = 1; m <= count; ++m) {
                if (m == n || !SameText(Trim(Descs[static_cast<std::size_t>(m)].GetName()), Trim(desc.GetName())))
                    continue;
                log("Duplicate index name for index " + desc.GetName(), fixed);
                if (fixing) desc.SetName("_" + desc.GetName());
                break;
            }
        } else if (n == PrimaryIndex) {
            if (desc.Name[0] != 0 || desc.Unique == 0 || desc.FieldNumbers[0] == 0) {
                log("Invalid primary index definition", fixed);
                if (fixing) {
                    // Noted before the descriptor changes. Without a first key field there is no
                    // key to keep and the default definition replaces it; otherwise only the name
                    // and the unique flag are set right.
                    const bool noField = desc.FieldNumbers[0] == 0;
                    desc.SetName("");
                    desc.Unique = 1;
                    if (noField) desc = DefaultPrimaryIndexDesc();
                }
            }
        } else if (!SameText(desc.GetName(), TextIndexName) || desc.KeySize != TextIndexKeySize ||
                   desc.Compression != icFull || desc.Uncounted != 1) {
            log("Invalid index definition for index " + desc.GetName(), fixed);
            if (fixing) {
                desc.SetName(TextIndexName);
                desc.KeySize = TextIndexKeySize;
                desc.Compression = icFull;
                desc.Uncounted = 1;
            }
        }
        const std::string name = desc.GetName();
        // Key fields: a gap or a field the table does not have (or cannot
        // index) is reported once per place; repair closes the gap.
        int32_t found = 0;
        // j moves on only past a good place or when nothing is repaired. After a removal the same
        // place is looked at again, as the next number has moved into it: 3, 0, 7 becomes 3, 7, 0.
        // Each removal brings a 0 in at the end, so the loop ends.
        for (int32_t j = 0; j < MaxKeyFields;) {
            const uint16_t number = desc.FieldNumbers[j];
            bool bad;
            if (number == 0) {
                const auto numbers = KeyFields(desc);
                bad = std::any_of(numbers.begin() + j + 1, numbers.end(), [](uint16_t later) { return later != 0; });
            } else if (number == RecordIDKeyField || number == RecordHashKeyField) {
                bad = n == TextIndex;
            } else {
                const TFieldDesc* field = DataFile.FindFieldDesc(number);
                bad = field == nullptr || (n == TextIndex ? !(field->DataType == TYPE_STRING ||
                                                              (field->DataType == TYPE_BLOB && field->SubType == SUBTYPE_MEMO))
                                                          : field->DataType == TYPE_BLOB);
            }
            if (!bad) {
                if (number != 0) ++found;
                ++j;
                continue;
            }
            log("Invalid field number " + std::to_string(number) + " in index " + name,
                ", error fixed and field removed from index");
            if (!fixing) {
                ++j;
                continue;
            }
            // Numbers and directions move together, so a field keeps its own direction.
            std::memmove(desc.FieldNumbers + j, desc.FieldNumbers + j + 1, (MaxKeyFields - j - 1) * sizeof(uint16_t));
            std::memmove(desc.FieldDescending + j, desc.FieldDescending + j + 1, MaxKeyFields - j - 1);
            desc.FieldNumbers[MaxKeyFields - 1] = 0;
            desc.FieldDescending[MaxKeyFields - 1] = 0;
        }
        if (n != TextIndex) {
            const int32_t computed = ComputedKeySize(desc);
            if (computed == 0 || computed > keyLimit) {
                log("Invalid key size of " + std::to_string(computed) + " for index " + name,
                    ", error fixed and index removed");
                // The index is only marked here. Removing it now would move the slots this loop
                // still has to visit.
                if (fixing) desc.RepairMark = 1;
            } else {
                // Worked out after the fields were repaired. A computed size of 9 is expected as 9
                // in a unique index and as 13 in one that needs the tie-break.
                const int32_t expected = computed + (desc.Unique == 0 ? TieBreakSize : 0);
                if (desc.KeySize != expected) {
                    log("Invalid key size of " + std::to_string(desc.KeySize) + " for index " + name, fixed);
                    if (fixing) desc.KeySize = static_cast<uint16_t>(expected);
                }
            }
        }
        if (desc.FieldCount != found) {
            log("Invalid key field count of " + std::to_string(desc.FieldCount) + " for index " + name, fixed);
            if (fixing) desc.FieldCount = static_cast<uint8_t>(found);
        }
        // A flag is 0 or 1, and a key place no field takes has none: any
        // other byte reads as set, and repair sets it (the trees are rebuilt).
        bool badFlag = desc.Descending > 1 || desc.CaseInsensitive > 1 || desc.Unique > 1;
        for (int32_t j = 0; j < MaxKeyFields; ++j)
            badFlag = badFlag || desc.FieldDescending[j] > (j < found ? 1 : 0);
        if (badFlag) {
            log("Invalid descending, case or unique flag in index definition for index " + name, fixed);
            if (fixing) {
                for (uint8_t* flag : {&desc.Descending, &desc.CaseInsensitive, &desc.Unique}) *flag = *flag != 0;
                for (int32_t j = 0; j < MaxKeyFields; ++j)
                    desc.FieldDescending[j] = j < found && desc.FieldDescending[j] != 0;
            }
        }
        // Bytes no definition uses are zero in every descriptor written.
        const bool reservedUsed = desc.Reserved1 != 0 || std::any_of(std::begin(desc.Reserved2), std::end(desc.Reserved2),
                                                                     [](uint8_t byte) { return byte != 0; });
        if (reservedUsed) {
            log("Invalid reserved bytes in index definition for index " + name, fixed);
            if (fixing) {
                desc.Reserved1 = 0;
                std::memset(desc.Reserved2, 0, sizeof desc.Reserved2);
            }
        }
        if (!IsValidPageNumber(Header.RootPages[n])) log("Invalid root page pointer for index " + name, fixed);
        if (!IsValidPageNumber(Header.DataRootPages[n])) log("Invalid data root page pointer for index " + name, fixed);
    }
    // A slot no index uses roots no tree and heads no data page chain: a page
    // it names would be taken for another's.
    for (int32_t n = count + 1; n < TextIndex; ++n) {
        if (Header.RootPages[n] == 0 && Header.DataRootPages[n] == 0) continue;
        log("Invalid page pointer for unused index slot " + std::to_string(n), fixed);
        if (fixing) Header.RootPages[n] = Header.DataRootPages[n] = 0;
    }
    if (fixing) {
        // From the highest slot down, because a removal moves the slots above it. With 2 and 3
        // marked, 3 goes first and then 2; going up, 3 would move into slot 2 and be passed over.
        for (int32_t n = count; n >= 1; --n)
            if (Descs[static_cast<std::size_t>(n)].RepairMark != 0) RemoveIndexDescriptor(n, true);
        Header.Version = TableFormatVersion;
        // A repair writes header and descriptors even if no error was found, so the format version
        // set above reaches the file.
        SetHeaderModified();
        DescsModified = true;
    }
    return sound;
}

}  // namespace vesora
