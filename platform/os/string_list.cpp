// String lists.
#include "platform/os/string_list.h"

#include <algorithm>
#include <numeric>

#include "platform/os/streams.h"
#include "platform/os/text_case.h"

namespace vesora {

// TStrings

void TStrings::ListError(const char* Message, int Index) {
    std::string text = Message;
    auto at = text.find("%d");
    // Replaces the first %d by Index; a message without one is raised as it stands, so callers
    // with no index to report pass 0.
    if (at != std::string::npos) text.replace(at, 2, std::to_string(Index));
    throw EStringListError(text);
}

void TStrings::Put(int Index, const std::string& S) {
    // The object is fetched first because deleting the entry loses it; the new text then goes in
    // at the same index with that object.
    TObject* object = GetObject(Index);
    Delete(Index);
    InsertObject(Index, S, object);
}

// Lists that store no objects need nothing more: this pair reports null and ignores what is set.
TObject* TStrings::GetObject(int) const { return nullptr; }

void TStrings::PutObject(int, TObject*) {}

void TStrings::InsertObject(int Index, const std::string& S, TObject* Object) {
    Insert(Index, S);
    PutObject(Index, Object);
}

int TStrings::Add(const std::string& S) {
    int index = Count();
    Insert(index, S);
    return index;
}

int TStrings::AddObject(const std::string& S, TObject* Object) {
    int index = Add(S);
    PutObject(index, Object);
    return index;
}

void TStrings::AddStrings(const TStrings* Strings) {
    // Groups the additions into one change. Both ways out call EndUpdate, as a count left above 0
    // would keep the list's change events silent from then on.
    BeginUpdate();
    try {
        for (int i = 0; i < Strings->Count(); ++i) AddObject(Strings->Get(i), Strings->GetObject(i));
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

void TStrings::Exchange(int Index1, int Index2) {
    BeginUpdate();
    try {
        // The first text and object are copied before Put overwrites them; the second pair can be
        // read straight from its place.
        std::string s1 = Get(Index1);
        TObject* o1 = GetObject(Index1);
        Put(Index1, Get(Index2));
        PutObject(Index1, GetObject(Index2));
        Put(Index2, s1);
        PutObject(Index2, o1);
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

void TStrings::Move(int CurIndex, int NewIndex) {
    if (CurIndex == NewIndex) return;
    BeginUpdate();
    try {
        std::string s = Get(CurIndex);
        TObject* o = GetObject(CurIndex);
        Delete(CurIndex);
        // NewIndex counts in the list after the removal: moving index 0 to 2 in A, B, C, D leaves
        // B, C, D and then gives B, C, A, D.
        InsertObject(NewIndex, s, o);
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

int TStrings::IndexOf(const std::string& S) const {
    // Searches from the front and goes by CompareStrings, so the comparison rule of the list
    // decides what counts as equal.
    for (int i = 0; i < Count(); ++i)
        if (CompareStrings(Get(i), S) == 0) return i;
    return -1;
}

int TStrings::IndexOfObject(const TObject* Object) const {
    for (int i = 0; i < Count(); ++i)
        if (GetObject(i) == Object) return i;
    return -1;
}

int TStrings::IndexOfName(const std::string& Name) const {
    for (int i = 0; i < Count(); ++i) {
        std::string s = Get(i);
        auto eq = s.find('=');
        // The name ends at the first equals sign, and entries without one are passed over, even
        // when the whole entry equals Name.
        if (eq != std::string::npos && CompareStrings(s.substr(0, eq), Name) == 0) return i;
    }
    return -1;
}

std::string TStrings::Names(int Index) const {
    std::string s = Get(Index);
    auto eq = s.find('=');
    return eq == std::string::npos ? std::string() : s.substr(0, eq);
}

std::string TStrings::ValueFromIndex(int Index) const {
    std::string s = Get(Index);
    auto eq = s.find('=');
    // What follows the first equals sign is the value, later signs included: "path=a=b" gives
    // "a=b".
    return eq == std::string::npos ? std::string() : s.substr(eq + 1);
}

std::string TStrings::Values(const std::string& Name) const {
    int i = IndexOfName(Name);
    // A missing name and a name with nothing after its equals sign both give an empty text;
    // IndexOfName tells them apart.
    return i < 0 ? std::string() : ValueFromIndex(i);
}

void TStrings::SetValues(const std::string& Name, const std::string& Value) {
    int i = IndexOfName(Name);
    if (!Value.empty()) {
        // A new name gets an empty entry at first, so that both cases end in the same Put. An
        // existing entry is rewritten whole and takes on the spelling of Name passed here.
        if (i < 0) i = Add("");
        Put(i, Name + "=" + Value);
    } else if (i >= 0) {
        // Setting an empty value removes the entry, so no "name=" line is left behind.
        Delete(i);
    }
}

std::string TStrings::Text() const {
    std::string out;
    for (int i = 0; i < Count(); ++i) {
        out += Get(i);
        // The last entry gets a line break too, and an empty list gives an empty text.
        out += LineBreak;
    }
    return out;
}

void TStrings::SetText(const std::string& Value) {
    BeginUpdate();
    try {
        Clear();
        size_t p = 0;
        while (p < Value.size()) {
            size_t start = p;
            while (p < Value.size() && Value[p] != '\r' && Value[p] != '\n') ++p;
            Add(Value.substr(start, p - start));
            // CR, LF and CR LF each end one line: "a\r\n\nb" gives "a", "" and "b". A break at the
            // very end adds no empty entry, so what Text writes with such breaks reads back with
            // the same count.
            if (p < Value.size() && Value[p] == '\r') ++p;
            if (p < Value.size() && Value[p] == '\n') ++p;
        }
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

void TStrings::BeginUpdate() {
    // Has to come before the count rises: TStringList announces the change from SetUpdateState,
    // and Changing stays silent while an update is under way.
    if (FUpdateCount == 0) SetUpdateState(true);
    ++FUpdateCount;
}

void TStrings::EndUpdate() {
    // An EndUpdate without its BeginUpdate is ignored, so the count cannot fall below 0.
    if (FUpdateCount == 0) return;
    --FUpdateCount;
    // With nested updates only the outermost end gets here. The count is already 0, which lets
    // Changed raise its event.
    if (FUpdateCount == 0) SetUpdateState(false);
}

bool TStrings::Equals(const TStrings* Strings) const {
    if (Strings == nullptr || Count() != Strings->Count()) return false;
    for (int i = 0; i < Count(); ++i)
        if (Get(i) != Strings->Get(i)) return false;
    return true;
}

void TStrings::Assign(TPersistent* Source) {
    if (auto* source = dynamic_cast<TStrings*>(Source)) {
        // Clearing would empty the source before it could be copied.
        if (source == this) return;
        BeginUpdate();
        try {
            Clear();
            // AddStrings opens an update of its own inside this one, so clearing and adding still
            // count as a single change.
            AddStrings(source);
        } catch (...) {
            EndUpdate();
            throw;
        }
        EndUpdate();
        return;
    }
    TPersistent::Assign(Source);
}

void TStrings::LoadFromStream(TStream* Stream) {
    // Reads from the current position to the end, not from the beginning; a position past the end
    // counts as nothing left.
    std::int64_t size = Stream->Size() - Stream->Position();
    std::string text(static_cast<size_t>(size > 0 ? size : 0), '\0');
    Stream->ReadBuffer(text.data(), static_cast<std::int64_t>(text.size()));
    SetText(text);
}

void TStrings::SaveToStream(TStream* Stream) const {
    std::string text = Text();
    Stream->WriteBuffer(text.data(), static_cast<std::int64_t>(text.size()));
}

void TStrings::LoadFromFile(const std::string& FileName) {
    TFileStream file(FileName, fmOpenRead);
    LoadFromStream(&file);
}

void TStrings::SaveToFile(const std::string& FileName) const {
    TFileStream file(FileName, fmCreate);
    SaveToStream(&file);
}

void TStrings::SetUpdateState(bool) {}

int TStrings::CompareStrings(const std::string& S1, const std::string& S2) const {
    return AnsiCompareText(S1, S2);
}

// TStringList

void TStringList::CheckIndex(int Index) const {
    if (Index < 0 || Index >= Count()) ListError("Indice de liste hors limites (%d)", Index);
}

std::string TStringList::Get(int Index) const {
    CheckIndex(Index);
    return FList[static_cast<size_t>(Index)].S;
}

void TStringList::Put(int Index, const std::string& S) {
    // A new text could break the order that Find relies on. This test and the index check come
    // before Changing, so a refused call raises no events.
    if (FSorted) ListError("Opération impossible sur une liste triée", 0);
    CheckIndex(Index);
    Changing();
    FList[static_cast<size_t>(Index)].S = S;
    Changed();
}

TObject* TStringList::GetObject(int Index) const {
    CheckIndex(Index);
    return FList[static_cast<size_t>(Index)].Object;
}

void TStringList::PutObject(int Index, TObject* Object) {
    CheckIndex(Index);
    Changing();
    // Allowed on a sorted list, since objects take no part in the order.
    FList[static_cast<size_t>(Index)].Object = Object;
    Changed();
}

void TStringList::Clear() {
    // Clearing an empty list raises no change events.
    if (FList.empty()) return;
    Changing();
    FList.clear();
    Changed();
}

void TStringList::Delete(int Index) {
    CheckIndex(Index);
    Changing();
    FList.erase(FList.begin() + Index);
    Changed();
}

void TStringList::Insert(int Index, const std::string& S) {
    if (FSorted) ListError("Opération impossible sur une liste triée", 0);
    // An Index equal to Count is valid and appends.
    if (Index < 0 || Index > Count()) ListError("Indice de liste hors limites (%d)", Index);
    InsertItem(Index, S, nullptr);
}

void TStringList::InsertItem(int Index, const std::string& S, TObject* Object) {
    // Checks nothing itself: Insert and AddObject hand it an index from 0 to Count and, for a
    // sorted list, the place that keeps the order.
    Changing();
    FList.insert(FList.begin() + Index, Item{S, Object});
    Changed();
}

int TStringList::Add(const std::string& S) { return AddObject(S, nullptr); }

int TStringList::AddObject(const std::string& S, TObject* Object) {
    int index;
    if (!FSorted) {
        // An unsorted list appends without looking for duplicates; FDuplicates matters only when
        // the list is sorted.
        index = Count();
    } else if (Find(S, index)) {
        switch (FDuplicates) {
            // The entry already present keeps its own object, and the one passed in is not stored.
            case TDuplicates::dupIgnore: return index;
            // ListError raises, so control does not run on into the next case.
            case TDuplicates::dupError: ListError("La liste n'accepte pas de doublons", 0);
            case TDuplicates::dupAccept: break;
        }
    }
    InsertItem(index, S, Object);
    return index;
}

void TStringList::Exchange(int Index1, int Index2) {
    // Both indexes are checked before Changing, so a bad one neither raises an event nor leaves
    // half a swap.
    CheckIndex(Index1);
    CheckIndex(Index2);
    Changing();
    std::swap(FList[static_cast<size_t>(Index1)], FList[static_cast<size_t>(Index2)]);
    Changed();
}

int TStringList::IndexOf(const std::string& S) const {
    if (!FSorted) return TStrings::IndexOf(S);
    int index;
    return Find(S, index) ? index : -1;
}

// Binary search, which requires the list to be in CompareStrings order. Index receives the match
// or, without one, the place where S belongs: "d" in a, c, e gives 2.
bool TStringList::Find(const std::string& S, int& Index) const {
    bool found = false;
    int low = 0;
    int high = Count() - 1;
    while (low <= high) {
        int mid = (low + high) / 2;
        int c = CompareStrings(FList[static_cast<size_t>(mid)].S, S);
        if (c < 0) {
            low = mid + 1;
        } else {
            high = mid - 1;
            if (c == 0) {
                found = true;
                // Where duplicates are not accepted, this ends the search at the match. Otherwise
                // it goes on to the left and ends at the first equal entry: "c" in a, c, c, e
                // gives 1.
                if (FDuplicates != TDuplicates::dupAccept) low = mid;
            }
        }
    }
    Index = low;
    return found;
}

void TStringList::Sort() {
    CustomSort([](TStringList* list, int a, int b) {
        return list->CompareStrings(list->FList[static_cast<size_t>(a)].S, list->FList[static_cast<size_t>(b)].S);
    });
}

void TStringList::CustomSort(const TStringListSortCompare& Compare) {
    // A sorted list is left alone, as another order would mislead Find; SetSorted and
    // SetCaseSensitive therefore sort while the flag is off.
    if (FSorted || Count() < 2) return;
    std::vector<int> order(FList.size());
    std::iota(order.begin(), order.end(), 0);
    // Sorts indexes, not entries, because Compare looks entries up by index and needs them in
    // place until the order is settled. Entries that compare equal keep their order.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return Compare(this, a, b) < 0; });
    Changing();
    std::vector<Item> sorted;
    sorted.reserve(FList.size());
    // Takes the entries in the new order: for c, a, b the indexes are 1, 2, 0, giving a, b, c.
    // Texts are moved, and their objects go with them.
    for (int i : order) sorted.push_back(std::move(FList[static_cast<size_t>(i)]));
    FList.swap(sorted);
    Changed();
}

void TStringList::SetSorted(bool Value) {
    if (FSorted == Value) return;
    // Must run before the flag is set, or CustomSort would return at once. Switching the flag off
    // leaves the entries as they stand.
    if (Value) Sort();
    FSorted = Value;
}

void TStringList::SetCaseSensitive(bool Value) {
    if (FCaseSensitive == Value) return;
    FCaseSensitive = Value;
    if (FSorted) {
        // The comparison rule has changed, so the old order may no longer suit Find; dropping the
        // flag for a moment lets Sort run.
        FSorted = false;
        Sort();
        FSorted = true;
    }
}

void TStringList::SetUpdateState(bool Updating) {
    // Called when the outermost update begins and ends, so a whole batch raises one OnChanging and
    // one OnChange.
    if (Updating)
        Changing();
    else
        Changed();
}

int TStringList::CompareStrings(const std::string& S1, const std::string& S2) const {
    // Sort, Find and IndexOf share this rule, which keeps the order and the search in agreement.
    return FCaseSensitive ? AnsiCompareStr(S1, S2) : AnsiCompareText(S1, S2);
}

void TStringList::Changed() {
    // Silent inside an update; the outermost EndUpdate raises the event for the batch.
    if (UpdateCount() == 0 && OnChange) OnChange(this);
}

void TStringList::Changing() {
    if (UpdateCount() == 0 && OnChanging) OnChanging(this);
}

}  // namespace vesora
