// Collections and named definitions.
#include "platform/db/collection.h"

#include <algorithm>

#include "platform/db/db_consts.h"
#include "platform/db/db_types.h"
#include "platform/os/formatting.h"
#include "platform/os/string_list.h"
#include "platform/os/text_case.h"

namespace vesora {

// TCollectionItem

TCollectionItem::~TCollectionItem() { SetCollection(nullptr); }

// FCollection is changed by RemoveItem and InsertItem, not here. The destructor passes null, so
// deleting an item also takes it out of its collection; moving to another collection gives it a
// new ID.
void TCollectionItem::SetCollection(TCollection* Value) {
    if (FCollection == Value) return;
    if (FCollection != nullptr) FCollection->RemoveItem(this);
    if (Value != nullptr) Value->InsertItem(this);
}

int TCollectionItem::Index() const {
    if (FCollection == nullptr) return -1;
    auto& items = FCollection->FItems;
    auto it = std::find(items.begin(), items.end(), this);
    return it == items.end() ? -1 : static_cast<int>(it - items.begin());
}

void TCollectionItem::SetIndex(int Value) {
    int current = Index();
    // An item without a collection, or already in place, returns before the range check.
    if (current < 0 || current == Value) return;
    auto& items = FCollection->FItems;
    if (Value < 0 || Value >= static_cast<int>(items.size())) FCollection->IndexError(Value);
    items.erase(items.begin() + current);
    // Value is the final position, counted after the removal: moving A to 2 in A B C D gives B C A
    // D.
    items.insert(items.begin() + Value, this);
    Changed(true);
}

std::string TCollectionItem::DisplayName() const { return ClassName(); }

void TCollectionItem::Changed(bool AllItems) {
    // A null argument to Update stands for the whole collection. Inside BeginUpdate the call is
    // dropped, and EndUpdate makes a general one in its place.
    if (FCollection != nullptr && FCollection->FUpdateCount == 0) FCollection->Update(AllItems ? nullptr : this);
}

// TCollection

TCollection::~TCollection() {
    // Keeps Update from being called for each item. The loop ends because each deleted item
    // removes itself from FItems; by now the virtual hooks resolve to this class's own versions,
    // not to those of a derived class.
    FUpdateCount = 1;
    while (!FItems.empty()) delete FItems.back();
}

void TCollection::IndexError(int Index) const { throw EDatabaseError(Format(dbconsts::SListIndexError, Index)); }

TCollectionItem* TCollection::CreateItem() { return new TCollectionItem(); }

TCollectionItem* TCollection::Add() {
    TCollectionItem* item = CreateItem();
    try {
        InsertItem(item);
    } catch (...) {
        // InsertItem lists the item before it calls the hooks, so a hook that throws leaves it
        // listed; the item's destructor takes it out again.
        delete item;
        throw;
    }
    return item;
}

TCollectionItem* TCollection::Insert(int Index) {
    // Count() itself is allowed and means the end, as Add first makes the list one longer. The
    // hooks therefore see the new item in last place before it moves.
    if (Index < 0 || Index > Count()) IndexError(Index);
    TCollectionItem* item = Add();
    item->SetIndex(Index);
    return item;
}

void TCollection::Delete(int Index) {
    TCollectionItem* item = Items(Index);
    // Sent while the item is whole and listed. The deletion then sends cnExtracting through
    // RemoveItem; Clear sends just that second notice.
    Notify(item, TCollectionNotification::cnDeleting);
    delete item;
}

void TCollection::Clear() {
    // An already empty collection causes no Update call.
    if (FItems.empty()) return;
    BeginUpdate();
    try {
        while (!FItems.empty()) delete FItems.back();
    } catch (...) {
        // The update count must come down on failure too, or later changes would stay silent.
        EndUpdate();
        throw;
    }
    EndUpdate();
}

TCollectionItem* TCollection::Items(int Index) const {
    if (Index < 0 || Index >= Count()) IndexError(Index);
    return FItems[static_cast<size_t>(Index)];
}

TCollectionItem* TCollection::FindItemID(int ID) const {
    // IDs come from a counter that InsertItem advances, so they stay with an item when its index
    // changes.
    for (TCollectionItem* item : FItems)
        if (item->FID == ID) return item;
    return nullptr;
}

void TCollection::EndUpdate() {
    // An unmatched call does not take the count below zero, but it still reports a change.
    if (FUpdateCount > 0) --FUpdateCount;
    Changed();
}

void TCollection::Assign(TPersistent* Source) {
    if (auto* source = dynamic_cast<TCollection*>(Source)) {
        // Without this test, Clear would delete the very items about to be copied.
        if (source == this) return;
        BeginUpdate();
        try {
            Clear();
            // CreateItem chooses the class of the new items and their Assign copies the content.
            // If one throws, the items copied so far remain and the former ones are gone.
            for (TCollectionItem* item : source->FItems) Add()->Assign(item);
        } catch (...) {
            EndUpdate();
            throw;
        }
        EndUpdate();
        return;
    }
    TPersistent::Assign(Source);
}

void TCollection::Notify(TCollectionItem*, TCollectionNotification) {}

void TCollection::Update(TCollectionItem*) {}

void TCollection::SetItemName(TCollectionItem*) {}

void TCollection::Changed() {
    if (FUpdateCount == 0) Update(nullptr);
}

void TCollection::InsertItem(TCollectionItem* Item) {
    FItems.push_back(Item);
    Item->FCollection = this;
    // List, owner and ID are set before the hooks run, so SetItemName and Notify can already use
    // Index() and the ID.
    Item->FID = FNextID++;
    SetItemName(Item);
    Notify(Item, TCollectionNotification::cnAdded);
    Changed();
}

void TCollection::RemoveItem(TCollectionItem* Item) {
    // Listeners are told while the item still has its index and its owner.
    Notify(Item, TCollectionNotification::cnExtracting);
    auto it = std::find(FItems.begin(), FItems.end(), Item);
    if (it != FItems.end()) FItems.erase(it);
    Item->FCollection = nullptr;
    Changed();
}

// Named items and definition collections

void TNamedItem::SetName(const std::string& Value) {
    // A change of case alone skips the check, since the item would find itself as the duplicate.
    // Empty names may repeat. The exception comes before FName changes.
    if (!Value.empty() && !SameText(Value, FName)) {
        if (auto* defs = dynamic_cast<TDefCollection*>(Collection()); defs != nullptr && defs->IndexOf(Value) >= 0)
            throw EDatabaseError("Nom « " + Value + " » en double dans " + defs->ClassName());
    }
    FName = Value;
    Changed(false);
}

TNamedItem* TDefCollection::Find(const std::string& Name) const {
    int i = IndexOf(Name);
    // The cast is unchecked, so a definition collection must hold nothing but TNamedItem objects.
    return i < 0 ? nullptr : static_cast<TNamedItem*>(Items(i));
}

int TDefCollection::IndexOf(const std::string& Name) const {
    // Compares without regard to case and returns the first match.
    for (int i = 0; i < Count(); ++i)
        if (SameText(static_cast<TNamedItem*>(Items(i))->Name(), Name)) return i;
    return -1;
}

void TDefCollection::GetItemNames(TStrings* List) const {
    List->BeginUpdate();
    try {
        // The former content of the list is replaced, and the update bracket is closed on the
        // error path as well.
        List->Clear();
        for (int i = 0; i < Count(); ++i) List->Add(static_cast<TNamedItem*>(Items(i))->Name());
    } catch (...) {
        List->EndUpdate();
        throw;
    }
    List->EndUpdate();
}

void TDefCollection::Update(TCollectionItem*) {
    // The handler receives the collection and not the item that changed.
    if (OnUpdate) OnUpdate(this);
}

}  // namespace vesora
