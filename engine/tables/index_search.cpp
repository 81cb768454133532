// Index search: descending the B-tree of the active index, stepping from
// entry to entry across the leaves within the range and the filter, record
// numbers from the subtree counts, and the searches built on them.
//
// Pages come from the shared table's cache. A search holds one page at a
// time and lets go of it before it reads the next: without a lock, the first
// page that must come from disk takes the table's read lock, and when that
// finds the table changed by another process every cached page is dropped and
// the read answers "changed". The search then starts again from the root with
// the table's new state. The leaf the cursor stands on is a private copy.
#include <algorithm>
#include <cstring>

#include "engine/core/data_engine.h"
#include "engine/core/field_types.h"
#include "engine/core/text_index_words.h"
#include "engine/core/text_routines.h"
#include "engine/expression/expression_codes.h"
#include "platform/os/utf8_text.h"
#include "engine/tables/cursor_backend.h"
#include "engine/tables/data_cursor.h"

namespace vesora {

namespace {

constexpr int32_t MaxSearchRestarts = 1000;

bool IsRootKind(uint8_t kind) { return kind == PageRootBranch || kind == PageRootLeaf; }

// A text index key: a null byte, the field number in two bytes, the word in
// MaxTextWordBytes bytes ended by a zero when shorter, the RecordID. True
// when every byte after the word's end is a zero, as the key is built; no
// comparison reads those bytes.
bool WordEndsInZeros(const uint8_t* key) {
    constexpr int32_t WordStart = 3;
    const uint8_t* end = key + WordStart + MaxTextWordBytes;
    const uint8_t* zero = std::find(key + WordStart, end, uint8_t{0});
    return std::all_of(zero, end, [](uint8_t byte) { return byte == 0; });
}

// Asks memory for an entry's key ahead of its comparison. A page's entries
// are seldom in the processor's cache: a search that fetches the next probe
// of either half while it compares the current one waits for one fetch
// instead of two. Nothing is read; an entry past the page is left alone.
void FetchAhead(const TPage& page, int32_t entry) {
    const uint8_t* key = page.GetEntryKey(entry);
    if (key == nullptr) return;
    __builtin_prefetch(key);
    __builtin_prefetch(key + page.GetKeySize() - 1);
}

}  // namespace

// --- Keys of the active index ------------------------------------------------------------------------

int32_t TDataCursor::GetKeySize() const { return IndexNumber == NoIndex ? 4 : ActiveIndex.KeySize; }

void TDataCursor::BuildKey(const uint8_t* record, uint8_t* key) const { ActiveKeys.Build(record, key); }

int TDataCursor::CompareKeys(const uint8_t* a, const uint8_t* b, int32_t n) const {
    return ActiveKeys.Compare(a, b, n);
}

const uint8_t* TDataCursor::GetCurrentKey() const {
    static const uint8_t none[MaxKeySize] = {};
    if (PageCopy_ == nullptr || (Bof && Eof)) return none;
    const uint8_t* key = PageCopy_->GetEntryKey(EntryNumber);
    return key != nullptr ? key : none;
}

bool TDataCursor::KeyMatchesCurrent(const uint8_t* key, int32_t n) {
    if (n <= 0) n = GetKeySize();
    std::array<uint8_t, MaxKeySize> current{};
    BuildKey(CurrentRecord.data(), current.data());
    return CompareKeys(current.data(), key, n) == 0;
}

bool TDataCursor::IsUniqueIndex(int32_t indexNumber) const { return GetIndexDesc(indexNumber).Unique != 0; }

const TIndexDesc& TDataCursor::GetIndexDesc(int32_t indexNumber) const {
    return Table_->GetIndexFile().GetIndexDescriptor(indexNumber);
}

bool TDataCursor::IsInTransaction() const { return Table_ != nullptr && Table_->InTransaction(); }

// --- Pages and in-page searches ------------------------------------------------------------------------

bool TDataCursor::ReadSearchPage(int32_t pageNumber, bool root, TPage*& page) {
    if (!GetIndexPage(IndexNumber, pageNumber, page)) return false;
    const uint8_t kind = page->GetKind();
    const bool right = root ? IsRootKind(kind) : (kind == PageBranch || kind == PageLeaf);
    if (!right || page->GetCount() == 0) {
        ReleaseIndexPage(page);
        page = nullptr;
        Table_->RaiseTableError(VDB_INDEXCORRUPT);
    }
    return true;
}

int32_t TDataCursor::FirstNotBelow(const TPage& page, const uint8_t* key, int32_t n, bool& equal) const {
    int32_t low = 1;
    int32_t high = page.GetCount();
    equal = false;
    TKeyLayout::TSought sought;
    ActiveKeys.Prepare(key, n, sought);
    while (low <= high) {
        const int32_t middle = (low + high) / 2;
        FetchAhead(page, (low + middle - 1) / 2);
        FetchAhead(page, (middle + 1 + high) / 2);
        const int result = ActiveKeys.CompareSought(page.GetEntryKey(middle), sought);
        if (result < 0) {
            low = middle + 1;
        } else {
            // The last probe that goes left is the entry low ends on.
            equal = result == 0;
            high = middle - 1;
        }
    }
    // low is the first entry not below the key: the last probe that went
    // left, whose comparison says whether it is equal (past the last entry
    // when none went left, and equal stayed false).
    return low;
}

int32_t TDataCursor::LastNotAbove(const TPage& page, const uint8_t* key, int32_t n) const {
    int32_t low = 1;
    int32_t high = page.GetCount();
    TKeyLayout::TSought sought;
    ActiveKeys.Prepare(key, n, sought);
    while (low <= high) {
        const int32_t middle = (low + high) / 2;
        FetchAhead(page, (low + middle - 1) / 2);
        FetchAhead(page, (middle + 1 + high) / 2);
        if (ActiveKeys.CompareSought(page.GetEntryKey(middle), sought) <= 0)
            low = middle + 1;
        else
            high = middle - 1;
    }
    return high;
}

bool TDataCursor::SeekLeaf(TSeek seek, const uint8_t* key, int32_t n, TPage& leaf, TLeafSpot& spot) {
    spot = TLeafSpot{};
    int32_t pageNumber = GetRootPage(IndexNumber);
    if (pageNumber == 0) return true;
    int32_t sequence = 1;
    for (int32_t depth = 1;; ++depth) {
        if (depth > MaxTreeDepth) Table_->RaiseTableError(VDB_INDEXCORRUPT);
        TPage* page = nullptr;
        if (!ReadSearchPage(pageNumber, depth == 1, page)) return false;
        const bool isLeaf = page->IsLeaf();
        const int32_t count = page->GetCount();
        int32_t p = 0;
        bool equal = false;
        switch (seek) {
        case TSeek::Descent:
        case TSeek::Nearest:
        case TSeek::LowerBound:
        case TSeek::Exact: {
            const int32_t first = FirstNotBelow(*page, key, n, equal);
            if (equal)
                p = first;
            else if (isLeaf && seek != TSeek::Descent && seek != TSeek::Exact)
                p = std::min(first, count);
            else
                p = std::max(first - 1, 1);
            break;
        }
        case TSeek::UpperBound: p = std::max(LastNotAbove(*page, key, n), 1); break;
        }
        sequence += page->GetCountBefore(p);
        if (isLeaf) {
            leaf.Assign(*page);
            ReleaseIndexPage(page);
            spot.Entry = p;
            spot.Sequence = sequence;
            spot.Found = equal && seek != TSeek::LowerBound;
            return true;
        }
        pageNumber = page->GetEntryLink(p);
        ReleaseIndexPage(page);
    }
}

// --- Taking a position and stepping -----------------------------------------------------------------------

void TDataCursor::TakePosition(TPage& leaf, int32_t entry, int32_t sequence) {
    if (&leaf != PageCopy_.get()) PageCopy_->Assign(leaf);
    PageCopyCounter = Table_->GetIndexChangeCount();
    EntryNumber = entry;
    SequenceNumber = sequence;
    PhysicalRecordNumber = PageCopy_->GetEntryLink(entry);
    Bof = Eof = false;
}

bool TDataCursor::EntryVisible(const TPage& page, int32_t entry) const {
    if (!Filtered) return true;
    const int32_t record = page.GetEntryLink(entry);
    return record >= 1 && record <= VisibleRecords.BitCount() && VisibleRecords.IsBitSet(record);
}

TDataCursor::TStep TDataCursor::Step(bool forward, bool inRange, bool filtered) {
    // The step works on the leaf copy until it leaves it; the next leaf goes
    // into the scratch page, taken only once the step has ended on it.
    TPage* current = PageCopy_.get();
    int32_t entry = EntryNumber;
    int32_t sequence = SequenceNumber;
    // Past the end of the filters' key range in this direction no entry is visible.
    const uint8_t* filterLow = nullptr;
    const uint8_t* filterHigh = nullptr;
    const bool bounded = filtered && FilterKeyRange(filterLow, filterHigh);
    const uint8_t* filterEnd = forward ? filterHigh : filterLow;
    // A leaf chain longer than the file has pages runs in a circle.
    const int32_t pageLimit = Table_->GetIndexBlockCount();
    for (int32_t pages = 0;;) {
        if (forward ? entry < current->GetCount() : entry > 1) {
            entry += forward ? 1 : -1;
        } else {
            const int32_t neighbour = forward ? current->GetNextPage() : current->GetPriorPage();
            if (neighbour == 0) return TStep::Stopped;
            if (++pages > pageLimit) Table_->RaiseTableError(VDB_INDEXCORRUPT);
            TPage* page = nullptr;
            if (!GetIndexPage(IndexNumber, neighbour, page)) return TStep::Changed;
            const bool usable = page->IsLeaf() && page->GetCount() > 0;
            if (usable) ScratchPage_->Assign(*page);
            ReleaseIndexPage(page);
            if (!usable) return TStep::Changed;
            current = ScratchPage_.get();
            entry = forward ? 1 : current->GetCount();
        }
        sequence += forward ? 1 : -1;
        if (inRange) {
            const uint8_t* key = current->GetEntryKey(entry);
            if (forward ? CompareKeys(key, RangeEndKey.data(), GetKeySize()) > 0
                        : CompareKeys(key, RangeStartKey.data(), GetKeySize()) < 0)
                return TStep::Stopped;
        }
        if (bounded) {
            const int order = CompareKeys(current->GetEntryKey(entry), filterEnd, GetKeySize());
            if (forward ? order > 0 : order < 0) return TStep::Stopped;
        }
        if (!filtered || EntryVisible(*current, entry)) break;
    }
    if (current != PageCopy_.get()) std::swap(PageCopy_, ScratchPage_);
    EntryNumber = entry;
    SequenceNumber = sequence;
    PhysicalRecordNumber = PageCopy_->GetEntryLink(entry);
    return TStep::Moved;
}

// Re-reads the current leaf when the index changed since it was copied; false
// when the page is gone (the caller finds the record again by its key).
bool TDataCursor::RefreshPageCopy() {
    if (PageCopy_->BlockNumber() == 0) return false;
    if (PageCopyCounter == Table_->GetIndexChangeCount()) return true;
    TPage* page = nullptr;
    if (!GetIndexPage(IndexNumber, PageCopy_->BlockNumber(), page)) return false;
    const bool usable = page->IsLeaf() && page->GetCount() > 0;
    if (usable) PageCopy_->Assign(*page);
    ReleaseIndexPage(page);
    if (!usable) return false;
    PageCopyCounter = Table_->GetIndexChangeCount();
    EntryNumber = std::clamp(EntryNumber, 1, PageCopy_->GetCount());
    PhysicalRecordNumber = PageCopy_->GetEntryLink(EntryNumber);
    return true;
}

// --- The positioning search -----------------------------------------------------------------------------

bool TDataCursor::SearchKey(const uint8_t* key, bool nearest, bool keepBoundaries) {
    const bool wasBof = Bof;
    const bool wasEof = Eof;
    for (int32_t attempt = 0; attempt < MaxSearchRestarts; ++attempt) {
        bool found = false;
        if (!TrySearchKey(key, nearest, found)) continue;
        if (keepBoundaries) KeepBoundaries(wasBof, wasEof);
        return found;
    }
    Table_->RaiseTableError(VDB_INDEXCORRUPT);
}

bool TDataCursor::TrySearchKey(const uint8_t* key, bool nearest, bool& found) {
    found = false;
    if (GetRecordCount() <= 0) {
        ClearPosition();
        return true;
    }
    const int32_t keySize = GetKeySize();
    if (UsesFilterKeyList()) {
        int32_t position = 0;
        const bool hit = FindFilterKey(key, position);
        if (!hit && !nearest) return true;
        bool atEnd = false;
        if (position >= static_cast<int32_t>(FilterKeys.size())) {
            position = static_cast<int32_t>(FilterKeys.size()) - 1;
            atEnd = true;
        }
        if (!PositionOnListEntry(position)) return false;
        Eof = atEnd;
        found = hit;
        return true;
    }
    if (RangeActive) {
        if (CompareKeys(key, RangeStartKey.data(), keySize) < 0) {
            GoFirst();
            return true;
        }
        if (CompareKeys(key, RangeEndKey.data(), keySize) > 0) {
            GoLast();
            return true;
        }
    }
    TLeafSpot spot;
    if (!SeekLeaf(nearest ? TSeek::Nearest : TSeek::Descent, key, keySize, *ScratchPage_, spot)) return false;
    if (spot.Entry == 0) {
        ClearPlace();
        return true;
    }
    TPage& leaf = *ScratchPage_;
    const bool visible = EntryVisible(leaf, spot.Entry);
    if (spot.Found && visible) {
        std::swap(PageCopy_, ScratchPage_);
        TakePosition(*PageCopy_, spot.Entry, spot.Sequence);
        found = true;
        return true;
    }
    if (!nearest) return true;
    // The nearest entry: the one reached, or the next one when the key lies
    // above the whole leaf or the entry is not visible.
    std::swap(PageCopy_, ScratchPage_);
    TakePosition(*PageCopy_, spot.Entry, spot.Sequence);
    const bool below = CompareKeys(PageCopy_->GetEntryKey(spot.Entry), key, keySize) < 0;
    if (below || !visible) {
        const TStep forward = Step(true, RangeActive, Filtered);
        if (forward == TStep::Changed) return false;
        if (forward == TStep::Stopped) {
            if (Filtered && !visible) {
                const TStep back = Step(false, RangeActive, true);
                if (back == TStep::Changed) return false;
                if (back == TStep::Stopped) {
                    ClearPosition();
                    return true;
                }
            }
            Eof = true;
        }
    }
    return true;
}

// A BOF or EOF the cursor had before a search stays when the record found
// is still the first (last) one; a flag it did not have goes.
void TDataCursor::KeepBoundaries(bool wasBof, bool wasEof) {
    if (Bof && Eof) return;
    if (wasBof) {
        MoveBy(-1);
        if (!Bof) MoveBy(1);
    } else {
        Bof = false;
    }
    if (wasEof) {
        MoveBy(1);
        if (!Eof) MoveBy(-1);
    } else {
        Eof = false;
    }
}

// --- Finding records ---------------------------------------------------------------------------------------

bool TDataCursor::FindKey(bool givenAsKey, const uint8_t* keyOrRecord, uint8_t* output, int16_t partialLength,
                          bool nearest, int32_t fieldCount) {
    if (keyOrRecord == nullptr) return false;
    return Backend_->FindKey(givenAsKey, keyOrRecord, output, partialLength, nearest, fieldCount);
}

// The search of FindKey on a local table (also Locate's index path).
bool TDataCursor::SearchFindKey(const uint8_t* key, uint8_t* output, int16_t partialLength, bool nearest,
                                int32_t fieldCount) {
    std::array<uint8_t, MaxKeySize> search{};
    std::memcpy(search.data(), key, static_cast<std::size_t>(GetKeySize()));
    const int32_t keyFields = ActiveKeys.FieldCount();
    const bool partial = (fieldCount > 0 && fieldCount < keyFields) || !ActiveKeys.Unique() ||
                         (fieldCount == 0 && partialLength > 0);
    int32_t length = 0;
    bool found = false;
    if (partial) {
        // A partial length without whole fields is a partial first field.
        const int32_t whole = fieldCount > 0 ? fieldCount : (partialLength > 0 ? 0 : keyFields);
        length = ActiveKeys.PartialLength(whole, partialLength);
        FillMinKeyFrom(search.data(), length);
        SearchKey(search.data(), true, false);
        found = GetRecordCount() > 0 && !(Bof && Eof) &&
                CompareKeys(GetCurrentKey(), search.data(), length) == 0;
    } else {
        found = SearchKey(search.data(), nearest, false);
    }
    ReadCurrentRecord(DirectionNone);
    SkipToVisible(0);
    if (Eof && !Bof) {
        GoLast();
        ReadCurrentRecord(DirectionNone);
    }
    if (found && !nearest && !(Bof && Eof)) found = KeyMatchesCurrent(search.data(), length);
    if (Bof && Eof) found = false;
    if (output != nullptr) std::memcpy(output, CurrentRecord.data(), CurrentRecord.size());
    return found;
}

bool TDataCursor::FindByRecordKey(const uint8_t* record, uint8_t* output) {
    std::array<uint8_t, MaxKeySize> key{};
    BuildKey(record, key.data());
    // Without the tie-break of a non-unique index: the first record with these values.
    const int32_t length = ActiveKeys.Unique() ? GetKeySize() : ActiveKeys.FieldsSize();
    std::array<uint8_t, MaxKeySize> search = key;
    FillMinKeyFrom(search.data(), length);
    for (int32_t attempt = 0; attempt < MaxSearchRestarts; ++attempt) {
        TLeafSpot spot;
        if (!SeekLeaf(TSeek::Nearest, search.data(), GetKeySize(), *ScratchPage_, spot)) continue;
        if (spot.Entry == 0) return false;
        if (CompareKeys(ScratchPage_->GetEntryKey(spot.Entry), search.data(), GetKeySize()) < 0) {
            // Every key of that leaf is below: the next leaf's first one.
            const int32_t next = ScratchPage_->GetNextPage();
            if (next == 0) return false;
            TPage* page = nullptr;
            if (!GetIndexPage(IndexNumber, next, page)) continue;
            const bool usable = page->IsLeaf() && page->GetCount() > 0;
            if (usable) ScratchPage_->Assign(*page);
            ReleaseIndexPage(page);
            if (!usable) continue;
            spot.Entry = 1;
            spot.Sequence += 1;
        }
        if (CompareKeys(ScratchPage_->GetEntryKey(spot.Entry), key.data(), length) != 0) return false;
        std::swap(PageCopy_, ScratchPage_);
        TakePosition(*PageCopy_, spot.Entry, spot.Sequence);
        ReadCurrentRecord(DirectionNone);
        if (output != nullptr) std::memcpy(output, CurrentRecord.data(), CurrentRecord.size());
        return true;
    }
    Table_->RaiseTableError(VDB_INDEXCORRUPT);
}

bool TDataCursor::FindNearest(const uint8_t* record, int32_t fieldCount) {
    std::array<uint8_t, MaxKeySize> key{};
    BuildKey(record, key.data());
    bool result = false;
    if (fieldCount > 0 && fieldCount < ActiveKeys.FieldCount()) {
        const int32_t length = ActiveKeys.FieldsLength(fieldCount);
        FillMinKeyFrom(key.data(), length);
        SearchKey(key.data(), true, false);
        result = GetRecordCount() > 0 && !(Bof && Eof) && CompareKeys(GetCurrentKey(), key.data(), length) <= 0;
    } else {
        result = SearchKey(key.data(), true, false);
    }
    if (Eof && !Bof) GoLast();
    ReadCurrentRecord(DirectionNone);
    return result;
}

bool TDataCursor::Locate(int16_t fieldCount, const uint16_t* fieldNumbers, uint8_t* output, int16_t partialLength,
                         bool caseInsensitive, const uint8_t* values) {
    return Backend_->Locate(fieldCount, fieldNumbers, output, partialLength, caseInsensitive, values);
}

// --- Locate ---------------------------------------------------------------------------------------------------

// An index serves when its first key fields are the located fields in their
// order and, when a text is among them, its case rule is the one asked for;
// with a range only the range's own index serves. The first characters of a
// text never go through a case-sensitive index under a locale: its order
// weighs case only after the whole text, so the texts that begin with the
// same characters in the same case do not stand together in it ("Eb" sorts
// between "e" and "école").
int32_t TDataCursor::ChooseLocateIndex(const TLocateRequest& request) const {
    const TIndexFile& index = Table_->GetIndexFile();
    const TFieldDesc* last =
        request.FieldCount > 0 ? Table_->FindFieldDesc(request.FieldNumbers[request.FieldCount - 1]) : nullptr;
    const bool partialText = request.PartialLength > 0 && last != nullptr && last->DataType == TYPE_STRING;
    for (int32_t n = 0; n <= index.GetSecondaryIndexCount(); ++n) {
        const TIndexDesc& desc = index.GetIndexDescriptor(n);
        if (desc.FieldCount < request.FieldCount) continue;
        bool serves = true;
        bool text = false;
        for (int32_t i = 0; i < request.FieldCount && serves; ++i) {
            const uint16_t number = request.FieldNumbers[i];
            serves = desc.FieldNumbers[i] == number;
            const TFieldDesc* field = Table_->FindFieldDesc(number);
            if (field != nullptr && field->DataType == TYPE_STRING) text = true;
        }
        if (!serves) continue;
        if (text && (desc.CaseInsensitive != 0) != request.CaseInsensitive) continue;
        if (partialText && desc.CaseInsensitive == 0 && LocaleId != 0) continue;
        if (RangeActive && n != IndexNumber) continue;
        return n;
    }
    return -1;
}

bool TDataCursor::LocateByIndex(const TLocateRequest& request, int32_t indexNumber) {
    const int32_t activeIndex = IndexNumber;
    const TIndexDesc& desc = Table_->GetIndexFile().GetIndexDescriptor(indexNumber);
    TKeyLayout layout;
    layout.Assign(indexNumber, desc, *Table_, LocaleId);
    std::array<uint8_t, MaxKeySize> key{};
    layout.Build(request.Values, key.data());
    const bool whole = request.PartialLength <= 0 && request.FieldCount >= layout.FieldCount() && layout.Unique();
    const int32_t length = request.PartialLength > 0
                               ? layout.PartialLength(request.FieldCount - 1, request.PartialLength)
                               : layout.FieldsLength(request.FieldCount);
    if (indexNumber == activeIndex) {
        if (!whole) FillMinKeyFrom(key.data(), length);
        SearchKey(key.data(), !whole, false);
        ReadCurrentRecord(DirectionNone);
        SkipToVisible(DirectionNone);
        if (Bof && Eof) return false;
        std::array<uint8_t, MaxKeySize> current{};
        BuildKey(CurrentRecord.data(), current.data());
        return CompareKeys(current.data(), key.data(), whole ? GetKeySize() : length) == 0;
    }
    // Another index: its tree is searched for the record, which the cursor
    // then finds in its own order.
    if (!whole) layout.FillMin(key.data(), length);
    int32_t record = 0;
    {
        const TKeyLayout keep = ActiveKeys;
        const TIndexDesc keepDesc = ActiveIndex;
        IndexNumber = indexNumber;
        ActiveKeys = layout;
        ActiveIndex = desc;
        struct TRestore {
            TDataCursor& Cursor;
            const TKeyLayout& Keys;
            const TIndexDesc& Desc;
            int32_t Number;
            ~TRestore() {
                Cursor.IndexNumber = Number;
                Cursor.ActiveKeys = Keys;
                Cursor.ActiveIndex = Desc;
            }
        } restore{*this, keep, keepDesc, activeIndex};
        TPage leaf(Table_->GetIndexFile());
        leaf.Clear(indexNumber);
        for (int32_t attempt = 0;; ++attempt) {
            if (attempt >= MaxSearchRestarts) Table_->RaiseTableError(VDB_INDEXCORRUPT);
            TLeafSpot spot;
            if (!SeekLeaf(TSeek::Nearest, key.data(), layout.KeySize(), leaf, spot)) continue;
            if (spot.Entry == 0) return false;
            int32_t entry = spot.Entry;
            if (layout.Compare(leaf.GetEntryKey(entry), key.data(), layout.KeySize()) < 0) {
                // Beyond this leaf: the next leaf's first entry.
                if (leaf.GetNextPage() == 0) return false;
                TPage* next = nullptr;
                if (!GetIndexPage(indexNumber, leaf.GetNextPage(), next)) continue;
                leaf.Assign(*next);
                ReleaseIndexPage(next);
                if (leaf.GetCount() == 0) continue;
                entry = 1;
            }
            if (layout.Compare(leaf.GetEntryKey(entry), key.data(), whole ? layout.KeySize() : length) != 0)
                return false;
            record = leaf.GetEntryLink(entry);
            break;
        }
    }
    if (IndexNumber == NoIndex) {
        SetPhysicalRecNo(record);
        ReadCurrentRecord(DirectionNone);
        SkipToVisible(DirectionNone);
        return !(Bof && Eof) && GetPhysicalRecNo() == record;
    }
    TRecord* slot = nullptr;
    if (!GetRecordBlock(record, DirectionNone, slot) && !GetRecordBlock(record, DirectionNone, slot))
        Table_->RaiseTableError(VDB_FILECORRUPT);
    std::vector<uint8_t> image(slot->Data(), slot->Data() + slot->Size());
    ReleaseRecordBlock(slot);
    std::array<uint8_t, MaxKeySize> own{};
    BuildKey(image.data(), own.data());
    SearchKey(own.data(), true, false);
    ReadCurrentRecord(DirectionNone);
    SkipToVisible(DirectionNone);
    return !(Bof && Eof) && KeyMatchesCurrent(own.data(), GetKeySize());
}

bool TDataCursor::LocateByScan(const TLocateRequest& request) {
    std::array<uint8_t, MaxKeySize> bookmark{};
    GetBookmark(bookmark.data());
    const bool hadRecord = !(Bof && Eof);
    // The condition: each located field equal to its value (IS NULL for a
    // NULL value). Each comparison is written with the field on both sides;
    // once verified, its right side becomes the constant of the value.
    std::string text;
    std::vector<const TFieldDesc*> fields;
    for (int32_t i = 0; i < request.FieldCount; ++i) {
        const uint16_t number = request.FieldNumbers[i];
        const TFieldDesc& field = GetTableFieldDesc(number >= RecordHashKeyField ? number - 0x10000 : number);
        std::string name = "\"";
        for (const char c : field.GetName()) {
            name += c;
            if (c == '"' || c == '\'') name += c;
        }
        name += '"';
        const bool null = field.FieldNo < RecordHashKeyField && request.Values[field.Offset] == 0;
        text += (i == 0 ? "" : " AND ") + name + (null ? " IS NULL" : " = " + name);
        fields.push_back(&field);
    }
    TExpTree tree = ParseFilterText(text);
    std::vector<TExpToken*> comparisons;
    for (TExpToken* node = tree.get(); node != nullptr;) {
        if (node->Kind == ekBinaryOperator && node->Code == opAnd) {
            comparisons.push_back(node->Right.get());
            node = node->Left.get();
        } else {
            comparisons.push_back(node);
            node = nullptr;
        }
    }
    std::reverse(comparisons.begin(), comparisons.end());
    for (TExpToken* comparison : comparisons) {
        if (comparison->Kind != ekBinaryOperator || comparison->Code != opEqual || !comparison->Right ||
            comparison->Right->Kind != ekColumn)
            continue;
        TExpToken& value = *comparison->Right;
        ReadFilterColumn(this, request.Values, value);
        value.Kind = ekConstant;
    }
    TExpTree prepared = PrepareFilterTree(*tree, {.NoPartialCompare = true, .CaseInsensitive = request.CaseInsensitive});
    // The last field compares only its first characters.
    if (request.PartialLength > 0 && fields.back()->DataType == TYPE_STRING) {
        TExpToken* last = prepared.get();
        if (request.FieldCount > 1 && last->Kind == ekBinaryOperator && last->Code == opAnd) last = last->Right.get();
        if ((last->Kind == ekBinaryOperator || last->Kind == ekTextCompare) && last->Code == opEqual &&
            last->Right != nullptr && last->Right->Kind == ekConstant && !last->Right->IsNull) {
            last->Kind = ekTextCompare;
            last->CaseInsensitive = request.CaseInsensitive;
            last->PrefixLength = request.PartialLength;
        }
    }
    // With no other filter or range, the scan may end at its first passing
    // record: in natural order it is the one found, in an index's order when
    // no entry before its own links a record after it (an index in the order
    // records were added). Otherwise the rest is judged as a whole scan would.
    const bool toFirstPass = IndexNumber != IndexNotChosen && !RangeActive && !HasActiveFilters();
    ScanEndedAt_ = 0;
    TFilter* filter = AddFilter(nullptr, nullptr, nullptr, prepared.release(), {.OwnsTree = true});
    bool found = false;
    try {
        {
            struct TRestore {
                bool& Flag;
                ~TRestore() { Flag = false; }
            } restore{ScanToFirstPass_};
            ScanToFirstPass_ = toFirstPass;
            // On the road to the first pass the cursor does not settle: it is
            // placed once the scan is done (settling would step over the
            // records judged, or judge one by one those left unjudged).
            ActivateFilter(filter, !toFirstPass);
        }
        // Where the index reaches the first passing record first, the walk
        // that proved it left the cursor on its entry.
        bool placed = false;
        if (const int32_t first = ScanEndedAt_; first > 0 && IndexNumber != NoIndex) {
            ScanEndedAt_ = 0;
            TReadStep read(*this);
            placed = IndexReachesRecordFirst(first);
            ReadUnlock();
            if (!placed) {
                ScanFilterBitmap(filter->Bitmap, filter->Tree, nullptr, nullptr, AndParent);
                ComputeVisibleSet();
                BuildFilterKeyList();
            }
            read.Finish();
        }
        ScanEndedAt_ = 0;
        if (!placed) {
            GoToBegin();
            GoFirst();
        }
        ReadCurrentRecord(DirectionForward);
        SkipToVisible(DirectionForward);
        found = !Eof && !Bof;
        DropFilter(filter);
    } catch (...) {
        try {
            DropFilter(filter);
        } catch (...) {
            // The search's own error is the one to report.
        }
        throw;
    }
    if (found) return true;
    // Nothing matched: back to the record the cursor stood on.
    if (hadRecord) {
        if (IndexNumber == NoIndex) {
            int32_t record = 0;
            std::memcpy(&record, bookmark.data(), 4);
            SetPhysicalRecNo(record);
        } else {
            SearchKey(bookmark.data(), true, false);
        }
        ReadCurrentRecord(DirectionNone);
        SkipToVisible(DirectionNone);
    } else {
        GoToBegin();
    }
    return false;
}

bool TDataCursor::KeyExists(const uint8_t* key, int32_t* recordNumber) {
    for (int32_t attempt = 0; attempt < MaxSearchRestarts; ++attempt) {
        TLeafSpot spot;
        if (!SeekLeaf(TSeek::Exact, key, GetKeySize(), *ScratchPage_, spot)) continue;
        if (recordNumber != nullptr) *recordNumber = spot.Found ? ScratchPage_->GetEntryLink(spot.Entry) : 0;
        return spot.Found;
    }
    Table_->RaiseTableError(VDB_INDEXCORRUPT);
}

bool TDataCursor::KeyExistsForRecord(const uint8_t* key, int32_t recordNumber) {
    int32_t pageNumber = GetRootPage(IndexNumber);
    if (pageNumber == 0) return false;
    const int32_t keySize = GetKeySize();
    for (int32_t depth = 1; depth <= MaxTreeDepth; ++depth) {
        TPage* page = nullptr;
        while (!GetIndexPage(IndexNumber, pageNumber, page)) {
        }
        if (page->GetCount() == 0) {
            ReleaseIndexPage(page);
            return false;
        }
        bool equal = false;
        const int32_t first = FirstNotBelow(*page, key, keySize, equal);
        const int32_t p = equal ? first : std::max(first - 1, 1);
        if (page->IsLeaf()) {
            const bool found = equal && page->GetEntryLink(p) == recordNumber;
            ReleaseIndexPage(page);
            return found;
        }
        const int32_t child = page->GetEntryLink(p);
        std::array<uint8_t, MaxKeySize> branchKey{};
        std::memcpy(branchKey.data(), page->GetEntryKey(p), static_cast<std::size_t>(keySize));
        ReleaseIndexPage(page);
        // The branch entry holds its child's first key.
        TPage* childPage = nullptr;
        while (!GetIndexPage(IndexNumber, child, childPage)) {
        }
        const bool consistent =
            childPage->GetCount() > 0 && CompareKeys(childPage->GetEntryKey(1), branchKey.data(), keySize) == 0;
        ReleaseIndexPage(childPage);
        if (!consistent) return false;
        pageNumber = child;
    }
    return false;
}

bool TDataCursor::VerifySubtree(int32_t pageNumber, const uint8_t* firstKey, int32_t expectedCount) {
    // First the shape, level by level: every page below the root met once,
    // and each level's pages linked to their neighbours in key order (the
    // links a cursor steps along). A page two branches name, or a branch
    // naming an ancestor, ends the check here, so the checking walk below
    // reads each page once.
    const TIndexFile& file = Table_->GetIndexFile();
    std::vector<bool> met(static_cast<std::size_t>(std::max(0, file.GetNextPage())) + 1, false);
    std::vector<int32_t> level{pageNumber};
    while (!level.empty()) {
        std::vector<int32_t> below;
        for (std::size_t i = 0; i < level.size(); ++i) {
            const int32_t number = level[i];
            if (number <= 0 || !file.IsValidPageNumber(number) || static_cast<std::size_t>(number) >= met.size() ||
                met[static_cast<std::size_t>(number)])
                return false;
            met[static_cast<std::size_t>(number)] = true;
            TPage* page = nullptr;
            try {
                while (!GetIndexPage(IndexNumber, number, page)) {
                }
            } catch (const EVdbEngineError&) {
                return false;
            }
            const int32_t prior = i == 0 ? 0 : level[i - 1];
            const int32_t next = i + 1 == level.size() ? 0 : level[i + 1];
            const bool linked = page->GetPriorPage() == prior && page->GetNextPage() == next;
            if (linked && !page->IsLeaf() && page->GetKind() != PageData)
                for (int32_t entry = 1; entry <= page->GetCount(); ++entry) below.push_back(page->GetEntryLink(entry));
            ReleaseIndexPage(page);
            if (!linked) return false;
        }
        level = std::move(below);
    }
    int32_t total = 0;
    return VerifyPage(pageNumber, firstKey, expectedCount, 1, total);
}

bool TDataCursor::VerifyPage(int32_t pageNumber, const uint8_t* firstKey, int32_t expectedCount, int32_t depth,
                             int32_t& total) {
    total = 0;
    if (depth > MaxTreeDepth || !Table_->GetIndexFile().IsValidPageNumber(pageNumber) || pageNumber == 0)
        return false;
    TPage* page = nullptr;
    try {
        while (!GetIndexPage(IndexNumber, pageNumber, page)) {
        }
    } catch (const EVdbEngineError&) {
        return false;
    }
    const int32_t keySize = GetKeySize();
    struct TChild {
        int32_t Page;
        int32_t Count;
        std::vector<uint8_t> Key;
    };
    std::vector<TChild> children;
    bool ok = page->GetCount() > 0 && page->GetKind() != PageData;
    if (ok && firstKey != nullptr) ok = CompareKeys(page->GetEntryKey(1), firstKey, keySize) == 0;
    // A page's keys stand in the index's order: a search steps over those out of it.
    for (int32_t i = 2; i <= page->GetCount() && ok; ++i)
        ok = CompareKeys(page->GetEntryKey(i - 1), page->GetEntryKey(i), keySize) <= 0;
    // Bytes no key is built with compare as if absent, but they are damage.
    for (int32_t i = 1; i <= page->GetCount() && ok && ActiveKeys.IsTextIndex(); ++i)
        ok = WordEndsInZeros(page->GetEntryKey(i));
    if (ok && page->IsLeaf()) {
        const int32_t slots = Table_->GetDataBlockCount();
        for (int32_t i = 1; i <= page->GetCount() && ok; ++i) {
            const int32_t record = page->GetEntryLink(i);
            ok = record >= 1 && record <= slots;
        }
        total = page->GetCount();
    } else if (ok) {
        for (int32_t i = 1; i <= page->GetCount(); ++i) {
            const uint8_t* key = page->GetEntryKey(i);
            children.push_back({page->GetEntryLink(i), page->GetSubtreeCount(i), {key, key + keySize}});
        }
    }
    const bool uncounted = page->IsUncounted();
    ReleaseIndexPage(page);
    if (!ok) return false;
    for (const TChild& child : children) {
        int32_t below = 0;
        if (!VerifyPage(child.Page, child.Key.data(), uncounted ? -1 : child.Count, depth + 1, below)) return false;
        total += below;
    }
    return expectedCount < 0 || total == expectedCount;
}

bool TDataCursor::StepToNextLeaf(TPage& leaf) {
    TPage* page = nullptr;
    if (!GetIndexPage(IndexNumber, leaf.GetNextPage(), page)) return false;
    const bool usable = page->IsLeaf();
    if (usable) leaf.Assign(*page);
    ReleaseIndexPage(page);
    if (!usable) Table_->RaiseTableError(VDB_INDEXCORRUPT);
    return true;
}

bool TDataCursor::IndexReachesRecordFirst(int32_t record) {
    TOrderedRun& run = OrderedRun_;
    for (int32_t attempt = 0; attempt < MaxSearchRestarts; ++attempt) {
        const bool known = run.Index == IndexNumber && run.Changes == Table_->GetIndexChangeCount() && run.Leaf > 0;
        if (known && record <= run.LastLink) return RecordInOrderedRun(record);
        TPage& leaf = *ScratchPage_;
        int32_t entry = 0;
        int32_t sequence = 0;
        int32_t previous = 0;
        if (known) {
            // On from the run's last entry: every entry up to it links a
            // record before this one.
            TPage* page = nullptr;
            if (!GetIndexPage(IndexNumber, run.Leaf, page)) continue;
            const bool usable = page->IsLeaf() && run.Entry <= page->GetCount() &&
                                page->GetEntryLink(run.Entry) == run.LastLink &&
                                CompareKeys(page->GetEntryKey(run.Entry), run.LastKey.data(), GetKeySize()) == 0;
            if (usable) leaf.Assign(*page);
            ReleaseIndexPage(page);
            if (!usable) {
                run = TOrderedRun{};
                continue;
            }
            entry = run.Entry + 1;
            sequence = run.Sequence + 1;
            previous = run.LastLink;
        } else {
            run = TOrderedRun{};
            TLeafSpot spot;
            if (!SeekEdge(true, leaf, spot)) continue;
            if (spot.Entry == 0) return false;
            entry = spot.Entry;
            sequence = spot.Sequence;
            run.Index = IndexNumber;
            run.Changes = Table_->GetIndexChangeCount();
        }
        bool changed = false;
        for (int32_t pages = 0; pages <= Table_->GetIndexBlockCount(); ++pages) {
            for (int32_t i = entry; i <= leaf.GetCount(); ++i, ++sequence) {
                const int32_t link = leaf.GetEntryLink(i);
                if (!run.Ended && link > previous) {
                    run.Leaf = leaf.BlockNumber();
                    run.Entry = i;
                    run.Sequence = sequence;
                    run.LastLink = previous = link;
                    std::memcpy(run.LastKey.data(), leaf.GetEntryKey(i), static_cast<std::size_t>(GetKeySize()));
                } else {
                    run.Ended = true;
                }
                if (link == record) {
                    std::swap(PageCopy_, ScratchPage_);
                    TakePosition(*PageCopy_, i, sequence);
                    return true;
                }
                if (link > record) return false;
            }
            if (leaf.GetNextPage() == 0) return false;
            if (!StepToNextLeaf(leaf)) {
                changed = true;
                break;
            }
            entry = 1;
        }
        run = TOrderedRun{};
        if (!changed) Table_->RaiseTableError(VDB_INDEXCORRUPT);
    }
    return false;
}

// The run's entries link records in increasing order, so a record its run
// reaches has no entry of a later record before its own: the record's entry
// is in the run when its key does not sort after the run's last one.
bool TDataCursor::RecordInOrderedRun(int32_t record) {
    TRecord* slot = nullptr;
    if (!GetRecordBlock(record, DirectionNone, slot)) return false;
    std::vector<uint8_t> image(slot->Data(), slot->Data() + slot->Size());
    ReleaseRecordBlock(slot);
    if (GetRecordStatus(image.data()) == RecordFree) return false;
    std::array<uint8_t, MaxKeySize> key{};
    BuildKey(image.data(), key.data());
    const int32_t keySize = GetKeySize();
    if (CompareKeys(key.data(), OrderedRun_.LastKey.data(), keySize) > 0) return false;
    TLeafSpot spot;
    if (!SeekLeaf(TSeek::Descent, key.data(), keySize, *ScratchPage_, spot) || !spot.Found ||
        ScratchPage_->GetEntryLink(spot.Entry) != record)
        return false;
    std::swap(PageCopy_, ScratchPage_);
    TakePosition(*PageCopy_, spot.Entry, spot.Sequence);
    return true;
}

void TDataCursor::CollectRangeRecords(const uint8_t* lowerKey, const uint8_t* upperKey, TRecordsBitmap& bitmap) {
    const int32_t keySize = GetKeySize();
    for (int32_t attempt = 0; attempt < MaxSearchRestarts; ++attempt) {
        TLeafSpot spot;
        if (!SeekLeaf(TSeek::LowerBound, lowerKey, keySize, *ScratchPage_, spot)) continue;
        if (spot.Entry == 0) return;
        TPage& leaf = *ScratchPage_;
        int32_t entry = spot.Entry;
        bool changed = false;
        for (int32_t pages = 0; pages <= Table_->GetIndexBlockCount(); ++pages) {
            // Every entry from here to the last one not above the upper key.
            const int32_t last = LastNotAbove(leaf, upperKey, keySize);
            for (int32_t i = entry; i <= last; ++i) {
                if (CompareKeys(leaf.GetEntryKey(i), lowerKey, keySize) < 0) continue;
                const int32_t record = leaf.GetEntryLink(i);
                if (record < 1) continue;
                if (record > bitmap.BitCount()) bitmap.SetSize(record);
                bitmap.SetBit(record);
            }
            if (last < leaf.GetCount() || leaf.GetNextPage() == 0) return;
            if (!StepToNextLeaf(leaf)) {
                changed = true;
                break;
            }
            entry = 1;
        }
        if (!changed) Table_->RaiseTableError(VDB_INDEXCORRUPT);
        bitmap.ClearAll();
    }
    Table_->RaiseTableError(VDB_INDEXCORRUPT);
}

int32_t TDataCursor::CountConsecutiveRecords(int32_t limit, int32_t direction) {
    if (PageCopy_ == nullptr || EntryNumber < 1 || EntryNumber > PageCopy_->GetCount()) return 1;
    const bool forward = direction == DirectionForward;
    int32_t count = 1;
    int32_t record = PageCopy_->GetEntryLink(EntryNumber);
    for (int32_t i = EntryNumber + (forward ? 1 : -1); i >= 1 && i <= PageCopy_->GetCount() && count < limit;
         i += forward ? 1 : -1) {
        const int32_t next = PageCopy_->GetEntryLink(i);
        if (next != record + (forward ? 1 : -1)) break;
        record = next;
        ++count;
    }
    return count;
}

bool TDataCursor::FindFilterKey(const uint8_t* key, int32_t& position) const {
    int32_t low = 0;
    int32_t high = static_cast<int32_t>(FilterKeys.size()) - 1;
    const int32_t keySize = GetKeySize();
    while (low <= high) {
        const int32_t middle = (low + high) / 2;
        const int result = CompareFilterKeyEntries(FilterKeys[static_cast<std::size_t>(middle)].data(), key, keySize);
        if (result < 0) {
            low = middle + 1;
        } else if (result > 0) {
            high = middle - 1;
        } else {
            position = middle;
            return true;
        }
    }
    position = low;
    return false;
}

int TDataCursor::CompareFilterKeyEntries(const uint8_t* entry, const uint8_t* key, int32_t length) const {
    return CompareKeys(entry, key, length);
}

bool TDataCursor::UsesFilterKeyList() const {
    return Filtered && !FilterKeys.empty() && FilterKeyIndex == IndexNumber && IndexNumber != NoIndex;
}

bool TDataCursor::PositionOnListEntry(int32_t position) {
    const std::vector<uint8_t>& key = FilterKeys[static_cast<std::size_t>(position)];
    TLeafSpot spot;
    if (!SeekLeaf(TSeek::Descent, key.data(), GetKeySize(), *ScratchPage_, spot)) return false;
    if (!spot.Found) {
        // The key left the index since the list was made.
        ClearPosition();
        return true;
    }
    std::swap(PageCopy_, ScratchPage_);
    TakePosition(*PageCopy_, spot.Entry, spot.Sequence);
    FilterKeyPosition = position;
    return true;
}

// --- Record numbers -----------------------------------------------------------------------------------------

int32_t TDataCursor::GetRecNo() {
    if (Remote_) return SequenceNumber;
    if (Bof && Eof) return 0;
    if (UsesFilterKeyList()) return FilterKeyPosition + 1;
    if (SequenceNumber == 0) return 0;
    return SequenceNumber - RangeFirst + 1;
}

int32_t TDataCursor::GetPhysicalRecNo() const {
    if (Remote_) return PhysicalRecordNumber;
    if (Bof && Eof) return 0;
    return PhysicalRecordNumber;
}

int32_t TDataCursor::GetRecordCount() const {
    if (Remote_) return VisibleCount;
    if (Filtered) return VisibleCount;
    if (RangeFirst <= 0 || RangeLast <= 0) return 0;
    return std::max(0, RangeLast - RangeFirst + 1);
}

int32_t TDataCursor::GetTableRecordCount() const { return Table_->GetRecordCount(); }

void TDataCursor::SetTableRecordCount(int32_t count) { Table_->SetRecordCount(count); }

void TDataCursor::IncTableRecordCount() { Table_->IncRecordCount(); }

void TDataCursor::DecTableRecordCount() { Table_->DecRecordCount(); }

void TDataCursor::SetPhysicalRecNo(int32_t n) {
    if (IndexNumber != NoIndex || n == 0) return;
    const int32_t slots = Table_->GetDataBlockCount();
    PhysicalRecordNumber = std::clamp(n, 1, std::max(slots, 1));
    SequenceNumber = 0;
    Bof = Eof = slots == 0;
}

void TDataCursor::SetRecNo(int32_t n) {
    for (int32_t attempt = 0; attempt < MaxSearchRestarts; ++attempt)
        if (TrySetRecNo(n)) return;
    Table_->RaiseTableError(VDB_INDEXCORRUPT);
}

bool TDataCursor::TrySetRecNo(int32_t n) {
    if (IndexNumber == NoIndex) {
        int32_t record = 0;
        if (n >= 1 && VisibleRecords.FindNextSetBit(record, n)) {
            PhysicalRecordNumber = record;
            SequenceNumber = 0;
            Bof = Eof = false;
        } else {
            Eof = true;
        }
        return true;
    }
    if (UsesFilterKeyList()) {
        const int32_t count = static_cast<int32_t>(FilterKeys.size());
        const int32_t position = std::clamp(n - 1, 0, count - 1);
        if (!PositionOnListEntry(position)) return false;
        Bof = n < 1;
        Eof = n > count;
        return true;
    }
    GoFirst();
    if (Bof && Eof) return true;
    if (n < 1) {
        Bof = true;
        return true;
    }
    if (n > GetRecordCount()) {
        GoLast();
        Eof = true;
        return true;
    }
    // The sequence search: the entry whose subtree holds the position.
    const int32_t target = n + RangeFirst - 1;
    int32_t pageNumber = GetRootPage(IndexNumber);
    int32_t sequence = 1;
    for (int32_t depth = 1;; ++depth) {
        if (depth > MaxTreeDepth) Table_->RaiseTableError(VDB_INDEXCORRUPT);
        TPage* page = nullptr;
        if (!ReadSearchPage(pageNumber, depth == 1, page)) return false;
        if (page->IsLeaf()) {
            const int32_t entry = std::clamp(target - sequence + 1, 1, page->GetCount());
            ScratchPage_->Assign(*page);
            ReleaseIndexPage(page);
            std::swap(PageCopy_, ScratchPage_);
            TakePosition(*PageCopy_, entry, sequence + entry - 1);
            break;
        }
        int32_t p = 1;
        while (p < page->GetCount() && sequence + page->GetSubtreeCount(p) <= target) {
            sequence += page->GetSubtreeCount(p);
            ++p;
        }
        pageNumber = page->GetEntryLink(p);
        ReleaseIndexPage(page);
    }
    return true;
}

}  // namespace vesora
