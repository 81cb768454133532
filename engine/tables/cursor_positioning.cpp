// Positioning: the active index, the moves of a cursor over its view (first,
// last, by n, back onto its record after a change), bookmarks, the reading of
// the current record with read-ahead advice, the view's visible set and the
// preparation of new record buffers.
//
// The view is the active index's entries inside the range (natural order:
// the table's record slots) whose records pass the filters. Natural order
// counts as filtered: its visible set holds every slot, and a free slot is
// passed over when the cursor meets it.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "engine/core/data_engine.h"
#include "engine/core/field_types.h"
#include "engine/core/os_services.h"
#include "engine/core/text_routines.h"
#include "engine/core/value_conversion.h"
#include "engine/tables/cursor_backend.h"
#include "engine/tables/data_cursor.h"
#include "engine/tables/filter.h"
#include "platform/os/date_time.h"
#include "platform/os/text_case.h"

namespace vesora {

namespace {

// Sets and moves a cursor's place in its view. The place is a slot number checked against
// VisibleRecords in natural order, or a position in FilterKeys or an entry in the leaf copy
// PageCopy_ under an index. Searches load a leaf into ScratchPage_, which becomes the cursor's own
// once the search succeeds. The Try methods return false when the table changed under them, and
// their callers retry up to this limit before reporting a corrupt index. Moves set only the place,
// so CurrentRecord keeps the old record until ReadCurrentRecord runs, and Reposition relies on
// that to find the way back by key.
constexpr int32_t MaxMoveRestarts = 1000;

}  // namespace

// --- The active index -----------------------------------------------------------------------------------

void TDataCursor::SetIndexName(const std::string& name) { Backend_->SetIndexName(name); }

// The number of the index of that name: the primary index (empty name) and
// the secondary ones in number order, compared without case.
int32_t TDataCursor::FindIndexNumber(const std::string& name) const {
    // Number 0 is included and the loop runs through the secondary count itself, so an index file
    // with 3 secondary indexes has the numbers 0 to 3 tried. A name that matches none raises an
    // error instead of returning a number.
    const TIndexFile& index = Table_->GetIndexFile();
    for (int32_t n = 0; n <= index.GetSecondaryIndexCount(); ++n)
        if (SameText(index.GetIndexDescriptor(n).GetName(), name)) return n;
    RaiseCursorError(VDB_INVALIDINDEXNAME, {}, name);
}

// Changes the index alone: the range, the visible set and the place still belong to the old index
// afterwards. SetIndexNumber puts these right around this call.
void TDataCursor::SetActiveIndex(int32_t indexNumber) {
    IndexNumber = indexNumber;
    if (indexNumber == NoIndex || indexNumber == IndexNotChosen) {
        ActiveIndex = EmptyIndexDesc();
        ActiveKeys.Clear();
    } else {
        // The descriptor and the key builder must change together, since range bounds take their
        // field lengths and fills from ActiveKeys.
        ActiveIndex = Table_->GetIndexFile().GetIndexDescriptor(indexNumber);
        ActiveKeys.Assign(indexNumber, ActiveIndex, *Table_, LocaleId);
    }
    // Both leaf copies hold entries of the previous index, so they are emptied before a move could
    // read keys of the wrong layout from them.
    if (PageCopy_ != nullptr && !Remote_) {
        PageCopy_->Clear(indexNumber == NoIndex ? NoIndex : indexNumber);
        ScratchPage_->Clear(indexNumber == NoIndex ? NoIndex : indexNumber);
    }
    UpdateFilteredFlag();
}

void TDataCursor::UpdateFilteredFlag() { Filtered = IndexNumber == NoIndex || HasActiveFilters(); }

// Changes the index but stays on the same record. The range goes first because its bound keys are
// laid out for the old index. The bitmaps are rebuilt before Reposition, which consults them in
// natural order and otherwise searches for the key built from CurrentRecord.
void TDataCursor::SetIndexNumber(int32_t indexNumber) {
    if (indexNumber == IndexNumber) return;
    ClearRange();
    SetActiveIndex(indexNumber);
    if (Remote_) return;
    TReadStep read(*this);
    RebuildViewBitmaps();
    Reposition(true);
    read.Finish();
}

// --- Entry points ----------------------------------------------------------------------------------------

void TDataCursor::SetToBegin() { Backend_->SetToBegin(); }

void TDataCursor::SetToEnd() { Backend_->SetToEnd(); }

bool TDataCursor::SetToRecNo(int32_t n) { return Backend_->SetToRecNo(n); }

bool TDataCursor::SetToBookmark(const uint8_t* bookmark, bool keepBoundaries, bool noReadStep) {
    return Backend_->SetToBookmark(bookmark, keepBoundaries, noReadStep);
}

void TDataCursor::SetToCursor(TDataCursor& other) { Backend_->SetToCursor(other); }

// --- Bookmarks ----------------------------------------------------------------------------------------------

void TDataCursor::GetBookmark(uint8_t* bookmark) const {
    // In natural order a bookmark is the 4-byte slot number; under an index it is the whole
    // current key. A bookmark is therefore only meaningful under the index it was taken with.
    if (IndexNumber == NoIndex) {
        const int32_t record = GetPhysicalRecNo();
        std::memcpy(bookmark, &record, 4);
        return;
    }
    const int32_t size = GetKeySize();
    if (Remote_)
        std::memcpy(bookmark, CurrentKey.data(), static_cast<std::size_t>(size));
    else
        std::memcpy(bookmark, GetCurrentKey(), static_cast<std::size_t>(size));
}

// Takes the whole view as one part: no starting key, forward, with a limit that is out of reach in
// practice.
bool TDataCursor::TakeViewBookmarks(std::vector<std::vector<uint8_t>>& bookmarks) {
    TViewPart part;
    const bool told = TakeViewBookmarks({}, false, std::numeric_limits<int32_t>::max(), part);
    bookmarks = std::move(part.Bookmarks);
    return told;
}

// Collects up to `limit` bookmarks of the filtered view lying strictly after (or, backward,
// before) the key `after`; an empty `after` starts at the view's edge. False means the part could
// not be told, which differs from true with no bookmarks. The cursor's place is the same before
// and after the call.
bool TDataCursor::TakeViewBookmarks(const std::vector<uint8_t>& after, bool backward, int32_t limit,
                                     TViewPart& part) {
    part = TViewPart{};
    if (Remote_ || Table_ == nullptr || PageCopy_ == nullptr || IndexNumber == IndexNotChosen || RangeActive)
        return false;
    const auto keySize = static_cast<std::size_t>(GetKeySize());
    if (!after.empty() && after.size() != keySize) return false;
    TReadStep read(*this);
    // Filtered alone is not enough, because it is also set for natural order without any filter.
    if (!Filtered || !HasActiveFilters()) return false;
    // A filter's result counts only if it stands for the present change counters. The same
    // counters go into the stamp, together with ViewVersion, so that a caller can tell whether two
    // parts describe the same state of the view.
    const std::array<int32_t, 3> counters = ChangeCounters();
    for (const auto& filter : Filters)
        if (filter->Active && !filter->StandsFor(counters)) return false;
    ComputeVisibleSet();
    part.Count = VisibleCount;
    part.Stamp = {counters[0], counters[1], counters[2], ViewVersion};
    std::vector<std::vector<uint8_t>>& bookmarks = part.Bookmarks;
    const auto full = [&] { return static_cast<int64_t>(bookmarks.size()) >= limit; };
    // With no room for bookmarks the call still delivers the count and the stamp.
    if (limit <= 0) {
        read.Finish();
        return true;
    }
    // The search for a set bit starts beyond the given slot, so `after` itself is not repeated.
    // With slots 2, 5 and 7 visible, after 5 the forward walk gives 7 and the backward walk gives
    // 2. Without a key the start lies just outside the bitmap: 0 or BitCount() + 1.
    if (IndexNumber == NoIndex) {
        int32_t record = 0;
        if (!after.empty())
            std::memcpy(&record, after.data(), sizeof record);
        else if (backward)
            record = VisibleRecords.BitCount() + 1;
        while (!full() && (backward ? VisibleRecords.FindPriorSetBit(record, 1)
                                    : VisibleRecords.FindNextSetBit(record, 1))) {
            std::vector<uint8_t>& bookmark = bookmarks.emplace_back(sizeof record);
            std::memcpy(bookmark.data(), &record, sizeof record);
        }
        read.Finish();
        return true;
    }
    if (UsesFilterKeyList()) {
        const auto size = static_cast<int32_t>(FilterKeys.size());
        int32_t position = backward ? size - 1 : 0;
        // On a miss, position is taken to be that of the first larger key. In a list A, C, E,
        // after C (hit, position 1) forward starts at 2 and backward at 0; after D (miss, position
        // 2) forward starts at 2 and backward at 1.
        if (!after.empty()) {
            const bool hit = FindFilterKey(after.data(), position);
            if (backward) --position;
            else if (hit) ++position;
        }
        for (; position >= 0 && position < size && !full(); position += backward ? -1 : 1)
            bookmarks.push_back(FilterKeys[static_cast<std::size_t>(position)]);
        read.Finish();
        return true;
    }
    // The walk runs on the cursor's own leaf copies: its place is put back after.
    TPage kept(Table_->GetIndexFile());
    kept.Assign(*PageCopy_);
    const int32_t entry = EntryNumber, sequence = SequenceNumber, record = PhysicalRecordNumber;
    const int32_t pageCounter = PageCopyCounter, listPosition = FilterKeyPosition;
    const bool bof = Bof, eof = Eof;
    // TryGoEdge may swap PageCopy_ and ScratchPage_, so the leaf's contents are copied back into
    // whichever buffer PageCopy_ now points to. Putting back the old pointer would not be enough.
    // This must run on the throwing path as well, or the cursor would be left in the middle of the
    // walk.
    const auto restore = [&] {
        PageCopy_->Assign(kept);
        EntryNumber = entry;
        SequenceNumber = sequence;
        PhysicalRecordNumber = record;
        PageCopyCounter = pageCounter;
        FilterKeyPosition = listPosition;
        Bof = bof;
        Eof = eof;
    };
    // Turns true once the start has been found and false again if a step reports a change.
    // Bookmarks gathered across a change could mix two states of the table, so they are then
    // dropped together.
    bool whole = false;
    try {
        // On the first entry of the part: the view's edge, or the first
        // visible entry past the key (the search lands on the key, the last
        // entry below it, or the leaf's first entry when all are above).
        bool on = false;
        if (after.empty()) {
            whole = TryGoEdge(!backward);
            // Bof and Eof both set mean that the view is empty, which is a complete answer with no
            // bookmarks.
            on = whole && !(Bof && Eof);
        } else {
            TLeafSpot spot;
            whole = SeekLeaf(TSeek::Descent, after.data(), GetKeySize(), *PageCopy_, spot);
            if (whole && spot.Entry > 0) {
                TakePosition(*PageCopy_, spot.Entry, spot.Sequence);
                // The entry reached may be the key itself or lie on its wrong side, as well as be
                // hidden by a filter. It is taken only if it is strictly past the key and visible;
                // otherwise one step finds the next visible entry.
                const int order = CompareKeys(PageCopy_->GetEntryKey(EntryNumber), after.data(), GetKeySize());
                on = (backward ? order < 0 : order > 0) && EntryVisible(*PageCopy_, EntryNumber);
                if (!on) {
                    const TStep step = Step(!backward, false, true);
                    on = step == TStep::Moved;
                    whole = step != TStep::Changed;
                }
            }
        }
        while (on && !full()) {
            const uint8_t* key = PageCopy_->GetEntryKey(EntryNumber);
            bookmarks.emplace_back(key, key + keySize);
            // Checked before the step, so that a part that is already full is not thrown away
            // because the table changed during a move nobody needs.
            if (full()) break;
            const TStep step = Step(!backward, false, true);
            on = step == TStep::Moved;
            if (step == TStep::Changed) whole = false;
        }
    } catch (...) {
        restore();
        throw;
    }
    restore();
    if (!whole) {
        part = TViewPart{};
        return false;
    }
    read.Finish();
    return true;
}

void TDataCursor::ClearBookmark(uint8_t* bookmark) const {
    std::memset(bookmark, 0, static_cast<std::size_t>(GetKeySize()));
}

// Slot numbers are compared as integers, not byte by byte, and without a subtraction that could
// overflow. Under an index the order is that of the keys.
int TDataCursor::CompareBookmarks(const uint8_t* a, const uint8_t* b) const {
    if (IndexNumber == NoIndex) {
        int32_t first = 0;
        int32_t second = 0;
        std::memcpy(&first, a, 4);
        std::memcpy(&second, b, 4);
        return first < second ? -1 : (first > second ? 1 : 0);
    }
    return CompareKeys(a, b, GetKeySize());
}

// --- Moves ----------------------------------------------------------------------------------------------------

void TDataCursor::ClearPosition() {
    // Bof and Eof set together are the mark of having no place at all. One of them alone means
    // that the cursor stands on a record and a move ran past that edge.
    SequenceNumber = RangeFirst = RangeLast = VisibleCount = 0;
    Bof = Eof = true;
    if (PageCopy_ != nullptr) PageCopy_->Clear(IndexNumber);
    PhysicalRecordNumber = 0;
    FilterKeyPosition = 0;
}

// Empties the position without touching the counts of the view (an empty
// search result in a view that is not empty is only a position).
void TDataCursor::ClearPlace() {
    const int32_t first = RangeFirst;
    const int32_t last = RangeLast;
    const int32_t visible = VisibleCount;
    ClearPosition();
    RangeFirst = first;
    RangeLast = last;
    VisibleCount = visible;
}

void TDataCursor::GoFirst() { GoEdge(true); }

void TDataCursor::GoLast() { GoEdge(false); }

void TDataCursor::GoEdge(bool first) {
    if (IndexNumber == NoIndex) {
        if (GetRecordCount() <= 0) {
            ClearPlace();
            return;
        }
        // The search starts one slot outside the bitmap, so that slot 1 or the last slot can
        // itself be the result.
        int32_t record = first ? 0 : VisibleRecords.BitCount() + 1;
        const bool found = first ? VisibleRecords.FindNextSetBit(record, 1) : VisibleRecords.FindPriorSetBit(record, 1);
        if (!found) {
            ClearPlace();
            return;
        }
        Bof = Eof = false;
        SequenceNumber = 0;
        PhysicalRecordNumber = record;
        return;
    }
    // Only a change in the table makes an attempt fail, so running out of attempts is treated as a
    // damaged index.
    for (int32_t attempt = 0; attempt < MaxMoveRestarts; ++attempt)
        if (TryGoEdge(first)) return;
    Table_->RaiseTableError(VDB_INDEXCORRUPT);
}

// One attempt at reaching the edge. True means settled, including an empty view, where the place
// is cleared; false means that the table changed and the caller must start again.
bool TDataCursor::TryGoEdge(bool first) {
    if (GetRecordCount() <= 0) {
        ClearPlace();
        return true;
    }
    if (UsesFilterKeyList()) {
        if (!PositionOnListEntry(first ? 0 : static_cast<int32_t>(FilterKeys.size()) - 1)) return false;
        return true;
    }
    const int32_t keySize = GetKeySize();
    // The walk's bounds: the range's, else those the filters proved.
    const uint8_t* low = nullptr;
    // Both bounds stay null when neither a range nor the filters limit the walk. In that case the
    // edge of the whole index is sought.
    const uint8_t* high = nullptr;
    if (RangeActive) {
        low = RangeStartKey.data();
        high = RangeEndKey.data();
    } else {
        FilterKeyRange(low, high);
    }
    TLeafSpot spot;
    if (low != nullptr) {
        const uint8_t* bound = first ? low : high;
        if (!SeekLeaf(first ? TSeek::LowerBound : TSeek::UpperBound, bound, keySize, *ScratchPage_, spot))
            return false;
    } else if (!SeekEdge(first, *ScratchPage_, spot)) {
        return false;
    }
    if (spot.Entry == 0) {
        ClearPlace();
        return true;
    }
    // Until here a failed search has touched only the scratch leaf. Swapping avoids a copy, and
    // TakePosition must follow at once because EntryNumber still refers to the leaf just swapped
    // out.
    std::swap(PageCopy_, ScratchPage_);
    TakePosition(*PageCopy_, spot.Entry, spot.Sequence);
    if (low != nullptr) {
        // The border: the entry reached may lie just outside the bounds.
        const uint8_t* key = PageCopy_->GetEntryKey(EntryNumber);
        // With keys 10, 20, 30, 40 and bounds 25 to 35, the search for the first may land on 20,
        // and one step leads to 30. That step ignores the range, since it starts outside it. With
        // bounds 25 to 28 it also reaches 30, which the check against both bounds then rejects, so
        // the view is empty.
        const bool outside = first ? CompareKeys(key, low, keySize) < 0 : CompareKeys(key, high, keySize) > 0;
        if (outside) {
            const TStep step = Step(first, false, false);
            if (step == TStep::Changed) return false;
            if (step == TStep::Stopped) {
                ClearPlace();
                return true;
            }
        }
        const uint8_t* now = PageCopy_->GetEntryKey(EntryNumber);
        if (CompareKeys(now, low, keySize) < 0 || CompareKeys(now, high, keySize) > 0) {
            ClearPlace();
            return true;
        }
    }
    // The bounds hold now, but the entry may still be hidden. This step keeps to an active range,
    // so it cannot find a visible record beyond it.
    if (Filtered && !EntryVisible(*PageCopy_, EntryNumber)) {
        const TStep step = Step(first, RangeActive, true);
        if (step == TStep::Changed) return false;
        if (step == TStep::Stopped) {
            ClearPlace();
            return true;
        }
    }
    Bof = Eof = false;
    return true;
}

// Down the first (last) entry of every level.
bool TDataCursor::SeekEdge(bool first, TPage& leaf, TLeafSpot& spot) {
    spot = TLeafSpot{};
    // Root page 0 is a tree without entries: the search succeeds with spot.Entry at 0, which
    // callers take as empty.
    int32_t pageNumber = GetRootPage(IndexNumber);
    if (pageNumber == 0) return true;
    int32_t sequence = 1;
    for (int32_t depth = 1;; ++depth) {
        // Limits the descent, so that links running in a circle in a damaged index end in an error
        // and not in an endless loop.
        if (depth > MaxTreeDepth) Table_->RaiseTableError(VDB_INDEXCORRUPT);
        TPage* page = nullptr;
        if (!ReadSearchPage(pageNumber, depth == 1, page)) return false;
        const int32_t p = first ? 1 : page->GetCount();
        // Adds the entries lying to the left at each level. If 200 entries precede the root's last
        // child and 49 precede the leaf's last entry, its sequence number is 1 + 200 + 49 = 250.
        sequence += page->GetCountBefore(p);
        if (page->IsLeaf()) {
            leaf.Assign(*page);
            ReleaseIndexPage(page);
            spot.Entry = p;
            spot.Sequence = sequence;
            return true;
        }
        // The link is read before the page is released, because the page must not be used after
        // that.
        pageNumber = page->GetEntryLink(p);
        ReleaseIndexPage(page);
    }
}

// Ends on the first visible record with Bof set. GoFirst alone clears both flags; the move by -1
// then finds nothing before the record and raises Bof without leaving it. The record is read after
// each move because SkipToVisible tests its contents.
void TDataCursor::GoToBegin() {
    GoFirst();
    ReadCurrentRecord(DirectionForward);
    SkipToVisible(DirectionForward);
    MoveBy(-1);
    ReadCurrentRecord(DirectionBackward);
    SkipToVisible(DirectionBackward);
}

void TDataCursor::GoToEnd() {
    GoLast();
    ReadCurrentRecord(DirectionBackward);
    SkipToVisible(DirectionBackward);
    MoveBy(1);
    ReadCurrentRecord(DirectionForward);
    SkipToVisible(DirectionForward);
}

void TDataCursor::MoveBy(int32_t count) {
    if (count == 0) return;
    if (IndexNumber == NoIndex) {
        if (GetRecordCount() <= 0) {
            ClearPlace();
            return;
        }
        int32_t record = PhysicalRecordNumber;
        const bool found = count > 0 ? VisibleRecords.FindNextSetBit(record, count)
                                     : VisibleRecords.FindPriorSetBit(record, -count);
        if (found) {
            PhysicalRecordNumber = record;
        } else {
            Bof = count < 0;
            Eof = count > 0;
        }
        return;
    }
    if (UsesFilterKeyList()) {
        const int32_t last = static_cast<int32_t>(FilterKeys.size()) - 1;
        // With 5 keys, position 3 and a move by 3, the target 6 is clamped to 4 and Eof is set. A
        // move that lands exactly on the last key leaves Eof clear.
        int32_t position = FilterKeyPosition + count;
        bool clipped = false;
        if (position < 0 || position > last) {
            position = std::clamp(position, 0, last);
            clipped = true;
        }
        for (int32_t attempt = 0; attempt < MaxMoveRestarts; ++attempt) {
            if (!PositionOnListEntry(position)) continue;
            // Both flags set here mean that positioning found nothing to stand on; setting them
            // from the clipping would hide that.
            if (Bof && Eof) return;
            Bof = clipped && count < 0;
            Eof = clipped && count > 0;
            return;
        }
        Table_->RaiseTableError(VDB_INDEXCORRUPT);
    }
    for (int32_t attempt = 0; attempt < MaxMoveRestarts; ++attempt)
        if (TryMoveBy(count)) return;
    Table_->RaiseTableError(VDB_INDEXCORRUPT);
}

// One attempt at the whole move. After false the caller repeats it with the full count, which is
// right because Reposition has gone back to the starting record: CurrentRecord is not read anew
// during the steps.
bool TDataCursor::TryMoveBy(int32_t count) {
    if (Bof && Eof) return true;
    if (!RefreshPageCopy()) {
        // The leaf went away: back onto the record by its key, then the move again.
        Reposition(false);
        if (Bof && Eof) return true;
        if (!RefreshPageCopy()) return false;
    }
    const bool forward = count > 0;
    bool stopped = false;
    for (int32_t i = 0; i < (forward ? count : -count); ++i) {
        const TStep step = Step(forward, RangeActive, Filtered);
        if (step == TStep::Changed) {
            Reposition(false);
            return false;
        }
        // A step that runs out of entries can come to rest on a hidden one. The cursor then turns
        // back to the nearest visible entry, and if there is none either, the view is empty.
        if (step == TStep::Stopped) {
            stopped = true;
            if (Filtered && !EntryVisible(*PageCopy_, EntryNumber)) {
                const TStep back = Step(!forward, RangeActive, true);
                if (back == TStep::Changed) {
                    Reposition(false);
                    return false;
                }
                if (back == TStep::Stopped) {
                    ClearPlace();
                    return true;
                }
            }
            break;
        }
    }
    // A move by 5 with only 2 entries left ends on the last one with Eof set. A move that makes
    // its full count clears both flags.
    Bof = !forward && stopped;
    Eof = forward && stopped;
    return true;
}

// Finds the cursor's place again after a change of the index or the table. Under an index it
// searches for the key of CurrentRecord, so that buffer must still hold the record to return to.
// With `read` false only the place is set, as TryMoveBy needs it.
void TDataCursor::Reposition(bool read) {
    if (IndexNumber == NoIndex) {
        SequenceNumber = 0;
        int32_t record = PhysicalRecordNumber;
        // A slot that is no longer visible gives way to the next visible one, or else to the one
        // before. With slots 3 and 9 visible, a cursor on 5 goes to 9, and one on 12 also goes to
        // 9.
        const bool keep = record >= 1 && record <= VisibleRecords.BitCount() && VisibleRecords.IsBitSet(record);
        if (!keep) {
            int32_t after = record;
            int32_t before = record;
            if (VisibleRecords.FindNextSetBit(after, 1)) {
                record = after;
            } else if (VisibleRecords.FindPriorSetBit(before, 1)) {
                record = before;
            } else {
                ClearPlace();
                record = 0;
            }
        }
        if (record != 0) {
            PhysicalRecordNumber = record;
            if (Bof && Eof) Bof = Eof = false;
        }
    } else if (GetRecordCount() > 0) {
        std::array<uint8_t, MaxKeySize> key{};
        BuildKey(CurrentRecord.data(), key.data());
        SearchKey(key.data(), true, true);
    } else {
        ClearPlace();
    }
    if (!read) return;
    ReadCurrentRecord(DirectionNone);
    SkipToVisible(0);
}

// Tests the record actually read and moves on until one is visible: first in the given direction,
// then the other way. If both passes fail, the place is cleared.
void TDataCursor::SkipToVisible(int32_t direction) {
    const bool forwardFirst = direction != DirectionBackward;
    auto visible = [&] { return IsRecordVisible(GetPhysicalRecNo(), CurrentRecord.data()); };
    auto move = [&](bool forward) {
        // MoveBy works from the visible set, so the set is computed before each move.
        ComputeVisibleSet();
        MoveBy(forward ? 1 : -1);
        ReadCurrentRecord(forward ? DirectionForward : DirectionBackward);
    };
    // Each loop ends at the view's edge, so at most one pass over the view each.
    auto atFirstEdge = [&] { return forwardFirst ? Eof : Bof; };
    auto atSecondEdge = [&] { return forwardFirst ? Bof : Eof; };
    while (!atFirstEdge()) {
        if (visible()) return;
        const int32_t before = GetPhysicalRecNo();
        move(forwardFirst);
        // A move that stays on the same record without reaching the edge would repeat for ever, so
        // the pass is given up.
        if (!atFirstEdge() && GetPhysicalRecNo() == before && !(Bof && Eof)) break;
    }
    while (!atSecondEdge()) {
        if (visible()) {
            // The record was found only after turning back at the first edge, so that edge's flag
            // is set: the requested direction had no more visible records.
            if (forwardFirst)
                Eof = true;
            else
                Bof = true;
            return;
        }
        const int32_t before = GetPhysicalRecNo();
        move(!forwardFirst);
        if (!atSecondEdge() && GetPhysicalRecNo() == before && !(Bof && Eof)) break;
    }
    ClearPlace();
}

// --- Reading the current record ---------------------------------------------------------------------------

void TDataCursor::ReadCurrentRecord(int32_t direction) {
    const int32_t record = GetPhysicalRecNo();
    // Without a place the buffer is blanked, so that it does not go on showing the previous
    // record. The computed fields are still worked out for it below.
    if (record < 1) {
        ClearRecord(CurrentRecord.data());
    } else {
        // A position past the last slot came from a damaged index or header:
        // it is an error, never a blank record.
        TRecord* slot = nullptr;
        // Taken before the read, so that a rise shows that the block had to be fetched. Read-ahead
        // is asked for only then, not for each record already held in memory.
        const uint32_t misses = Table_->GetDataFile().Statistics().Misses;
        if (!GetRecordBlock(record, direction, slot)) {
            // Another session changed the table: once more, under the read
            // lock the first attempt took.
            if (!GetRecordBlock(record, direction, slot)) Table_->RaiseTableError(VDB_FILECORRUPT);
        }
        // An SQL result's rows carry a digest of their values instead (see
        // ComputeRecordHash): only a table's records answer for theirs.
        if (!ResultSet && !Table_->GetDataFile().IsRecordSound(*slot)) {
            // The block is released before the error is raised, since nothing after the raise
            // would do it.
            ReleaseRecordBlock(slot);
            Table_->RaiseTableError(VDB_FILECORRUPT);
        }
        // The smaller of the two sizes keeps the copy inside both buffers.
        const auto size = std::min<std::size_t>(CurrentRecord.size(), static_cast<std::size_t>(slot->Size()));
        std::memcpy(CurrentRecord.data(), slot->Data(), size);
        ReleaseRecordBlock(slot);
        // The read lock the miss took (or the step holds) is still held.
        if (direction != DirectionNone && Table_->GetDataFile().Statistics().Misses != misses) {
            if (IndexNumber == NoIndex)
                ReadAheadInNaturalOrder(direction);
            else
                ReadAheadInIndexOrder(direction);
        }
    }
    ComputeFields(CurrentRecord.data());
}

// Looks no further than the leaf the cursor already holds, so the advice costs no index reads.
// Hidden records are left out and do not use up the limit.
void TDataCursor::ReadAheadInIndexOrder(int32_t direction) {
    if (IndexNumber == NoIndex || IndexNumber == IndexNotChosen || ScanCandidates != nullptr || PageCopy_ == nullptr)
        return;
    const int32_t entries = PageCopy_->GetCount();
    if (EntryNumber < 1 || EntryNumber > entries) return;
    TDataFile& file = Table_->GetDataFile();
    const auto limit = static_cast<std::size_t>(file.ReadAheadCount());
    const int32_t step = direction == DirectionForward ? 1 : -1;
    std::vector<int32_t> numbers;
    for (int32_t entry = EntryNumber + step; entry >= 1 && entry <= entries && numbers.size() < limit; entry += step) {
        const int32_t record = PageCopy_->GetEntryLink(entry);
        if (Filtered && (record < 1 || record > VisibleRecords.BitCount() || !VisibleRecords.IsBitSet(record))) continue;
        numbers.push_back(record);
    }
    if (numbers.empty()) return;
    // Entries come in key order, but the blocks are asked for in slot order: records 40, 12, 41
    // become 12, 40, 41, which brings neighbours together.
    std::sort(numbers.begin(), numbers.end());
    numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
    file.ReadBlocksAhead(0, numbers);
}

void TDataCursor::ReadAheadInNaturalOrder(int32_t direction) {
    if (ScanCandidates != nullptr) return;
    TDataFile& file = Table_->GetDataFile();
    // The current record and the slots after it make at most the read-ahead
    // count, so that a dense view finds them all read by the miss's own run.
    // Records a short gap apart take the slots between them along, so that
    // they come in one transfer, as that run would read them.
    const auto limit = static_cast<std::size_t>(file.ReadAheadCount()) - 1;
    // With a read-ahead count of 16 the limit is 15 and the gap limit 5. From slot 10 to a visible
    // slot 14 there are 3 slots between, so 11, 12 and 13 are listed along with 14.
    const int32_t gapLimit = file.ReadAheadCount() / 4 + 1;
    const int32_t step = direction == DirectionForward ? 1 : -1;
    std::vector<int32_t> numbers;
    int32_t previous = PhysicalRecordNumber;
    int32_t record = PhysicalRecordNumber;
    while (numbers.size() < limit && (step > 0 ? VisibleRecords.FindNextSetBit(record, 1)
                                               : VisibleRecords.FindPriorSetBit(record, 1))) {
        if (std::abs(record - previous) - 1 <= gapLimit)
            for (int32_t slot = previous + step; slot != record && numbers.size() < limit; slot += step)
                numbers.push_back(slot);
        if (numbers.size() < limit) numbers.push_back(record);
        previous = record;
    }
    if (numbers.empty()) return;
    // A backward walk gathers falling numbers; they are turned round so that the list is ascending
    // in both directions.
    if (step < 0) std::reverse(numbers.begin(), numbers.end());
    file.ReadBlocksAhead(0, numbers);
}

// A number outside the table only blanks the buffer and leaves the place as it was. A valid one
// sets the slot and clears the edge flags, but does not move the entry in the index leaf.
void TDataCursor::ReadPhysicalRecord(int32_t n) {
    if (n < 1 || n > Table_->GetDataBlockCount()) {
        ClearRecord(CurrentRecord.data());
        return;
    }
    PhysicalRecordNumber = n;
    Bof = Eof = false;
    ReadCurrentRecord(DirectionNone);
}

int32_t TDataCursor::GetCursorReadAhead(int32_t limit, int32_t direction) {
    if (limit <= 1 || Table_ == nullptr) return 1;
    if (ScanCandidates != nullptr) {
        // A filter scan reads its candidates forward.
        int32_t count = 1;
        // Counts the unbroken run of candidates: with 7, 8, 9 and 12 set and ScanRecord at 7, the
        // result is 3.
        while (count < limit && ScanRecord + count <= ScanCandidates->BitCount() &&
               ScanCandidates->IsBitSet(ScanRecord + count))
            ++count;
        return count;
    }
    if (Bof && Eof) return 1;
    if (IndexNumber != NoIndex) return std::max(1, CountConsecutiveRecords(limit, direction));
    // Natural order: the visible slots that follow, passing over short gaps.
    const bool forward = direction == DirectionForward;
    const int32_t slots = Table_->GetDataBlockCount();
    const int32_t gapLimit = limit / 4 + 1;
    int32_t count = 1;
    int32_t record = PhysicalRecordNumber;
    int32_t gap = 0;
    while (count < limit) {
        record += forward ? 1 : -1;
        if (record < 1 || record > slots) break;
        const bool visible = record <= VisibleRecords.BitCount() && VisibleRecords.IsBitSet(record);
        if (visible) {
            // A gap is counted only once a visible slot ends it. With limit 8 the gap limit is 3:
            // from slot 10 with 11 and 14 visible, the count goes 1, 2, 5, and if 15 to 18 are
            // hidden the walk stops there and returns 5.
            count += gap + 1;
            gap = 0;
        } else if (++gap > gapLimit) {
            break;
        }
    }
    // Adding a gap and its closing slot at once can overshoot, so the result is cut back to the
    // limit.
    return std::min(count, limit);
}

// --- New records ---------------------------------------------------------------------------------------------

void TDataCursor::ClearRecord(uint8_t* record) const {
    if (record != nullptr) std::memset(record, 0, static_cast<std::size_t>(RecordSize_));
}

// Fields start as zero bytes, and defaults are written over them. A field without a default, or
// whose text DefaultValue does not accept, stays zeroed; BLOB and computed fields are passed over.
void TDataCursor::InitNewRecord(uint8_t* record) {
    ClearRecord(record);
    if (!HasDefaults_) return;
    const int32_t count = Table_->GetFieldCount();
    for (int32_t position = 1; position <= count; ++position) {
        const TFieldDesc* field = Table_->GetFieldDesc(position);
        if (field == nullptr || field->DataType == TYPE_BLOB || field->Computed != 0) continue;
        const std::string text = field->GetDefault();
        if (text.empty()) continue;
        std::vector<uint8_t> value;
        if (!DefaultValue(*field, text, value)) continue;
        SetFieldValueAt(*field, record, value.data(), false, false);
    }
}

}  // namespace vesora
