// Keys entering and leaving the B-tree of the active index: the descent that
// keeps the subtree counts right, insertion with page splits and a new root,
// removal with first-key upkeep, branch merges and redistribution, empty
// leaves leaving their level, and the root shrinking.
//
// Every operation runs under the table's write lock (or inside a
// transaction, or on an exclusive table), so no other session changes the
// index meanwhile and pages read from the cache stay put: the pages of the
// path are held from the descent to the end of the operation and let go on
// every path out, errors included. Branch entries always hold their child's
// first key; leaves are never merged, only empty ones leave the tree.
#include <algorithm>
#include <cstring>

#include "engine/core/data_engine.h"
#include "engine/tables/data_cursor.h"

namespace vesora {

namespace {

constexpr const char* PrimaryIndexName = "Primary";

}  // namespace

// The pages of one insertion or deletion, held until it ends.
class TDataCursor::TTreeWork {
public:
    explicit TTreeWork(TDataCursor& cursor) : Cursor(cursor) { Path.fill(nullptr); }
    ~TTreeWork() {
        for (TPage* page : Path)
            if (page != nullptr) Cursor.ReleaseIndexPage(page);
        for (TPage* page : Extra) Cursor.ReleaseIndexPage(page);
    }
    TTreeWork(const TTreeWork&) = delete;
    TTreeWork& operator=(const TTreeWork&) = delete;

    // The page at a level of the path (1-based), read when it is not held yet.
    TPage& At(int32_t level, int32_t pageNumber) {
        TPage*& slot = Path[static_cast<std::size_t>(level - 1)];
        if (slot != nullptr && slot->BlockNumber() == pageNumber) return *slot;
        if (slot != nullptr) {
            Cursor.ReleaseIndexPage(slot);
            slot = nullptr;
        }
        slot = Cursor.ReadTreePage(pageNumber);
        return *slot;
    }
    TPage& Level(int32_t level) {
        TPage* page = Path[static_cast<std::size_t>(level - 1)];
        if (page == nullptr) Cursor.Table_->RaiseTableError(VDB_INDEXCORRUPT);
        return *page;
    }
    // A page beside the path (siblings, new pages), held to the end.
    TPage& Other(int32_t pageNumber) {
        Extra.push_back(Cursor.ReadTreePage(pageNumber));
        return *Extra.back();
    }
    TPage& Allocated() {
        TPage* page = nullptr;
        while (!Cursor.AllocateIndexPage(Cursor.IndexNumber, page)) {
        }
        Extra.push_back(page);
        return *page;
    }

private:
    TDataCursor& Cursor;
    std::array<TPage*, MaxTreeDepth> Path{};
    std::vector<TPage*> Extra;
};

TPage* TDataCursor::ReadTreePage(int32_t pageNumber) {
    if (pageNumber < 1 || !Table_->GetIndexFile().IsValidPageNumber(pageNumber))
        Table_->RaiseTableError(VDB_INDEXCORRUPT);
    TPage* page = nullptr;
    // Under the write lock a read never finds the table changed; a second
    // attempt covers the first miss of an operation that took no lock yet.
    if (!GetIndexPage(IndexNumber, pageNumber, page) && !GetIndexPage(IndexNumber, pageNumber, page))
        Table_->RaiseTableError(VDB_INDEXCORRUPT);
    if (page->GetKind() == PageData) {
        ReleaseIndexPage(page);
        Table_->RaiseTableError(VDB_INDEXCORRUPT);
    }
    return page;
}

// --- Moving entries between pages ---------------------------------------------------------------------------

namespace {

void AppendEntryTo(TPage& page, const uint8_t* key, int32_t link, int32_t count) {
    int32_t position = page.GetCount();
    page.InsertEntry(key, position);
    page.SetEntryLink(position, link);
    page.SetSubtreeCount(position, count);
    page.UpdateCompression(position, true);
}

void PrependEntryTo(TPage& page, const uint8_t* key, int32_t link, int32_t count) {
    int32_t position = 0;
    page.InsertEntry(key, position);
    page.SetEntryLink(position, link);
    page.SetSubtreeCount(position, count);
    page.UpdateCompression(position, true);
}

void RemoveEntryFrom(TPage& page, int32_t entry) {
    page.UpdateCompression(entry, false);
    page.DeleteEntry(entry);
}

// Moves entries first .. last of one page to the end (or front) of another,
// in order.
void MoveEntries(TPage& from, int32_t first, int32_t last, TPage& to, bool toFront) {
    const int32_t keySize = from.GetKeySize();
    std::vector<uint8_t> key(static_cast<std::size_t>(keySize));
    if (toFront) {
        for (int32_t i = last; i >= first; --i) {
            std::memcpy(key.data(), from.GetEntryKey(i), key.size());
            PrependEntryTo(to, key.data(), from.GetEntryLink(i), from.GetSubtreeCount(i));
        }
    } else {
        for (int32_t i = first; i <= last; ++i) {
            std::memcpy(key.data(), from.GetEntryKey(i), key.size());
            AppendEntryTo(to, key.data(), from.GetEntryLink(i), from.GetSubtreeCount(i));
        }
    }
    for (int32_t i = last; i >= first; --i) RemoveEntryFrom(from, i);
}

}  // namespace

// --- Insertion -------------------------------------------------------------------------------------------

void TDataCursor::InsertKey(const uint8_t* key, int32_t link) {
    TTreeWork work(*this);
    const int32_t root = GetRootPage(IndexNumber);
    if (root == 0) {
        TPage& page = work.Allocated();
        page.SetKind(PageRootLeaf);
        AppendEntryTo(page, key, link, 0);
        SetRootPage(IndexNumber, page.BlockNumber());
        return;
    }
    Depth = 1;
    ClearPathPages();
    ClearPathEntries();
    int32_t pageNumber = root;
    for (;;) {
        TPage& page = work.At(Depth, pageNumber);
        if (page.GetCount() == 0 || (Depth == 1) != (page.GetKind() == PageRootBranch || page.GetKind() == PageRootLeaf))
            Table_->RaiseTableError(VDB_INDEXCORRUPT);
        SetPathPage(pageNumber);
        int32_t p = LastNotAbove(page, key, GetKeySize());
        if (page.IsLeaf()) {
            SetPathEntry(p);
            InsertIntoPage(work, page, key, 0, link);
            return;
        }
        if (p == 0) p = 1;
        SetPathEntry(p);
        page.IncSubtreeCount(p);
        pageNumber = page.GetEntryLink(p);
        IncDepth();
    }
}

void TDataCursor::InsertIntoPage(TTreeWork& work, TPage& page, const uint8_t* key, int32_t subtreeCount,
                                 int32_t link) {
    int32_t position = GetPathEntry();
    page.InsertEntry(key, position);
    SetPathEntry(position);
    page.SetEntryLink(position, link);
    page.SetSubtreeCount(position, subtreeCount);
    page.UpdateCompression(position, true);
    if (position == 1) PropagateFirstKey(work, page.GetEntryKey(1));
    if (!page.IsOverfull()) return;

    const bool wasRoot = page.GetKind() == PageRootBranch || page.GetKind() == PageRootLeaf;
    TPage& added = work.Allocated();
    SplitPage(work, page, added);
    std::vector<uint8_t> firstOld(page.GetEntryKey(1), page.GetEntryKey(1) + GetKeySize());
    std::vector<uint8_t> firstNew(added.GetEntryKey(1), added.GetEntryKey(1) + GetKeySize());
    if (wasRoot) {
        if (GetDepth() != 1) Table_->RaiseTableError(VDB_TABLEFULL);
        TPage& root = work.Allocated();
        root.SetKind(PageRootBranch);
        AppendEntryTo(root, firstOld.data(), page.BlockNumber(), page.GetTotalCount());
        AppendEntryTo(root, firstNew.data(), added.BlockNumber(), added.GetTotalCount());
        SetRootPage(IndexNumber, root.BlockNumber());
        return;
    }
    if (GetDepth() <= 1) Table_->RaiseTableError(VDB_INDEXCORRUPT);
    DecDepth();
    TPage& parent = work.Level(GetDepth());
    parent.SetSubtreeCount(GetPathEntry(), page.GetTotalCount());
    InsertIntoPage(work, parent, firstNew.data(), added.GetTotalCount(), added.BlockNumber());
    IncDepth();
}

void TDataCursor::SplitPage(TTreeWork& work, TPage& page, TPage& added) {
    const int32_t count = page.GetCount();
    const int32_t keep = count - count / 2;
    const bool leaf = page.IsLeaf();
    page.SetKind(leaf ? PageLeaf : PageBranch);
    added.SetKind(leaf ? PageLeaf : PageBranch);
    // The new page goes right after the old one on its level.
    const int32_t next = page.GetNextPage();
    if (next != 0) work.Other(next).SetPriorPage(added.BlockNumber());
    added.SetNextPage(next);
    added.SetPriorPage(page.BlockNumber());
    page.SetNextPage(added.BlockNumber());
    MoveEntries(page, keep + 1, count, added, false);
    if (page.IsCompressedLeaf()) {
        // Balanced by what the entries take on disk.
        const int32_t usable = Table_->GetIndexFile().GetUsableSize();
        if (page.GetCompressedSize() > usable) {
            while (page.GetCompressedSize() > usable && page.GetCount() > 1)
                MoveEntries(page, page.GetCount(), page.GetCount(), added, true);
        } else {
            while (added.GetCompressedSize() > usable && added.GetCount() > 1) MoveEntries(added, 1, 1, page, false);
        }
        if (page.GetCompressedSize() > usable || added.GetCompressedSize() > usable)
            Table_->RaiseTableError(VDB_INDEXCORRUPT);
    }
    page.Dirty = true;
    added.Dirty = true;
}

void TDataCursor::PropagateFirstKey(TTreeWork& work, const uint8_t* key) {
    std::vector<uint8_t> first(key, key + GetKeySize());
    const int32_t level = GetDepth();
    while (GetDepth() > 1 && GetPathEntry() == 1) {
        DecDepth();
        TPage& parent = work.Level(GetDepth());
        if (GetPathEntry() == 0) SetPathEntry(1);
        parent.SetEntryKey(GetPathEntry(), first.data());
    }
    Depth = level;
}

// --- Removal -------------------------------------------------------------------------------------------------

void TDataCursor::DeleteKey(const uint8_t* key, int32_t link) {
    TTreeWork work(*this);
    const int32_t root = GetRootPage(IndexNumber);
    if (root == 0) Table_->RaiseTableError(VDB_INDEXCORRUPT);
    ClearPathPages();
    ClearPathEntries();
    // The path to the entry of that record: with equal keys (a unique index
    // whose checks were skipped) the one whose link is the record's.
    if (!FindEntryPath(work, root, 1, key, link)) Table_->RaiseTableError(VDB_INDEXCORRUPT);
    for (Depth = 1;; ++Depth) {
        TPage& page = work.Level(Depth);
        if (page.IsLeaf()) break;
        page.DecSubtreeCount(GetPathEntry());
    }
    RemoveFromPage(work, work.Level(Depth));
}

bool TDataCursor::FindEntryPath(TTreeWork& work, int32_t pageNumber, int32_t level, const uint8_t* key,
                                int32_t link) {
    if (level > MaxTreeDepth) Table_->RaiseTableError(VDB_INDEXCORRUPT);
    const int32_t keySize = GetKeySize();
    TPage& page = work.At(level, pageNumber);
    if (page.GetCount() == 0) Table_->RaiseTableError(VDB_INDEXCORRUPT);
    PathPages[static_cast<std::size_t>(level - 1)] = pageNumber;
    bool equal = false;
    const int32_t first = FirstNotBelow(page, key, keySize, equal);
    if (page.IsLeaf()) {
        if (!equal) return false;
        // Entry first is equal; the search told so. Equal ones may follow.
        for (int32_t i = first; i <= page.GetCount(); ++i) {
            if (i > first && CompareKeys(page.GetEntryKey(i), key, keySize) != 0) break;
            if (link < 0 || page.GetEntryLink(i) == link) {
                PathEntries[static_cast<std::size_t>(level - 1)] = i;
                return true;
            }
        }
        return false;
    }
    // The children that may hold the key: from the last one that starts
    // below it to the last one that starts with it. Keys that end in the
    // RecordID are never equal to another record's: one that starts a child
    // lies in that child alone.
    const bool distinct = !ActiveKeys.Unique() && !ActiveKeys.IsTextIndex();
    const int32_t start = std::max(equal && distinct ? first : first - 1, 1);
    const int32_t count = page.GetCount();
    for (int32_t i = start; i <= count; ++i) {
        TPage& current = work.At(level, pageNumber);
        if (i > start && CompareKeys(current.GetEntryKey(i), key, keySize) > 0) break;
        PathEntries[static_cast<std::size_t>(level - 1)] = i;
        if (FindEntryPath(work, current.GetEntryLink(i), level + 1, key, link)) return true;
    }
    return false;
}

void TDataCursor::RemoveFromPage(TTreeWork& work, TPage& page) {
    int32_t position = GetPathEntry();
    RemoveEntryFrom(page, position);
    SetPathEntry(position);
    if (page.GetCount() > 0 && position == 1) PropagateFirstKey(work, page.GetEntryKey(1));
    const bool root = page.GetKind() == PageRootBranch || page.GetKind() == PageRootLeaf;
    if (!page.IsLeaf()) {
        if (root) {
            if (page.GetCount() == 1) ShrinkRoot(work, page);
            return;
        }
        if (page.GetCount() < page.GetCapacity() / 2) Rebalance(work, page);
        return;
    }
    if (page.GetCount() > 0) return;
    if (root) {
        page.SetPriorPage(0);
        page.SetNextPage(0);
        FreeIndexPage(page);
        SetRootPage(IndexNumber, 0);
        return;
    }
    // An empty leaf leaves its level and its parent's entry goes.
    if (page.GetNextPage() != 0) work.Other(page.GetNextPage()).SetPriorPage(page.GetPriorPage());
    if (page.GetPriorPage() != 0) work.Other(page.GetPriorPage()).SetNextPage(page.GetNextPage());
    page.SetPriorPage(0);
    page.SetNextPage(0);
    FreeIndexPage(page);
    RemoveFromParent(work);
}

void TDataCursor::RemoveFromParent(TTreeWork& work) {
    if (GetDepth() <= 1) Table_->RaiseTableError(VDB_INDEXCORRUPT);
    const int32_t level = GetDepth();
    DecDepth();
    RemoveFromPage(work, work.Level(GetDepth()));
    Depth = level;
}

void TDataCursor::ShrinkRoot(TTreeWork& work, TPage& root) {
    const int32_t childNumber = root.GetEntryLink(1);
    TPage& child = work.Other(childNumber);
    child.SetKind(child.IsLeaf() ? PageRootLeaf : PageRootBranch);
    child.SetPriorPage(0);
    child.SetNextPage(0);
    SetRootPage(IndexNumber, childNumber);
    FreeIndexPage(root);
}

// A branch below half its capacity merges with a sibling of the same parent
// or takes entries from it.
void TDataCursor::Rebalance(TTreeWork& work, TPage& page) {
    const int32_t level = GetDepth();
    if (level <= 1) Table_->RaiseTableError(VDB_INDEXCORRUPT);
    TPage& parent = work.Level(level - 1);
    const int32_t d = PathEntries[static_cast<std::size_t>(level - 2)];
    if (parent.GetCount() < 2) return;  // no sibling under this parent
    const int32_t capacity = page.GetCapacity();
    const bool left = d > 1;
    const int32_t partnerNumber = left ? page.GetPriorPage() : page.GetNextPage();
    if (partnerNumber == 0 || partnerNumber != parent.GetEntryLink(left ? d - 1 : d + 1))
        Table_->RaiseTableError(VDB_INDEXCORRUPT);
    TPage& partner = work.Other(partnerNumber);
    const int32_t keySize = GetKeySize();
    Depth = level - 1;
    if (page.GetCount() + partner.GetCount() < capacity) {
        if (left) {
            MoveEntries(page, 1, page.GetCount(), partner, false);
            partner.SetNextPage(page.GetNextPage());
            if (page.GetNextPage() != 0) work.Other(page.GetNextPage()).SetPriorPage(partnerNumber);
            parent.SetSubtreeCount(d - 1, partner.GetTotalCount());
        } else {
            MoveEntries(page, 1, page.GetCount(), partner, true);
            partner.SetPriorPage(page.GetPriorPage());
            if (page.GetPriorPage() != 0) work.Other(page.GetPriorPage()).SetNextPage(partnerNumber);
            parent.SetEntryKey(d + 1, partner.GetEntryKey(1));
            parent.SetSubtreeCount(d + 1, partner.GetTotalCount());
        }
        page.SetPriorPage(0);
        page.SetNextPage(0);
        FreeIndexPage(page);
        SetPathEntry(d);
        RemoveFromPage(work, parent);
    } else {
        const int32_t total = page.GetCount() + partner.GetCount();
        if (left) {
            // The left partner keeps the first total - total div 2 of the pooled entries.
            const int32_t keepLeft = total - total / 2;
            MoveEntries(partner, keepLeft + 1, partner.GetCount(), page, true);
            parent.SetEntryKey(d, page.GetEntryKey(1));
            parent.SetSubtreeCount(d, page.GetTotalCount());
            parent.SetSubtreeCount(d - 1, partner.GetTotalCount());
        } else {
            const int32_t keepHere = total / 2;
            MoveEntries(partner, 1, keepHere - page.GetCount(), page, false);
            parent.SetSubtreeCount(d, page.GetTotalCount());
            parent.SetEntryKey(d + 1, partner.GetEntryKey(1));
            parent.SetSubtreeCount(d + 1, partner.GetTotalCount());
        }
        (void)keySize;
    }
    Depth = level;
}

// --- Replacing, checking, violations ---------------------------------------------------------------------------

void TDataCursor::ReplaceKey(const uint8_t* oldKey, const uint8_t* newKey, int32_t link) {
    DeleteKey(oldKey, link);
    InsertKey(newKey, link);
}

bool TDataCursor::CheckDuplicate(const uint8_t* key) { return KeyExists(key); }

void TDataCursor::RaiseKeyViolation() const {
    const std::string name = ActiveIndex.GetName();
    RaiseCursorError(VDB_KEYVIOL, {}, name.empty() ? PrimaryIndexName : name);
}

}  // namespace vesora
