// Collections of items that belong to them: TCollection owns its items and
// frees them; an item knows its collection, its index and a unique ID. Every
// change (an item added, removed, moved or edited) reaches Update, once per
// outermost BeginUpdate/EndUpdate pair. Items are made by the collection's
// CreateItem (Add, Insert) or attached afterwards with SetCollection.
//
// TNamedItem gives an item a name; TDefCollection is a collection of named
// definitions bound to a dataset, with an Updated flag telling whether the
// definitions still describe the dataset's structure.
#pragma once

#include <string>
#include <vector>

#include "platform/os/object.h"

namespace vesora {

class TCollection;
class TDataSet;
class TStrings;

enum class TCollectionNotification { cnAdded, cnExtracting, cnDeleting };

class TCollectionItem : public TPersistent {
public:
    TCollectionItem() = default;
    // Leaves the collection.
    ~TCollectionItem() override;

    TCollection* Collection() const { return FCollection; }
    // Moves the item to another collection (or none).
    void SetCollection(TCollection* Value);
    int ID() const { return FID; }
    int Index() const;
    virtual void SetIndex(int Value);
    virtual std::string DisplayName() const;

protected:
    // Tells the collection that this item (or, with AllItems, the whole
    // collection) changed.
    void Changed(bool AllItems);

private:
    friend class TCollection;
    TCollection* FCollection = nullptr;
    int FID = 0;
};

class TCollection : public TPersistent {
public:
    explicit TCollection(TPersistent* Owner = nullptr) : FOwner(Owner) {}
    // Frees the items. A derived collection whose Notify or Update must see
    // the deletions calls Clear in its own destructor.
    ~TCollection() override;

    TCollectionItem* Add();
    TCollectionItem* Insert(int Index);
    void Delete(int Index);
    void Clear();
    int Count() const { return static_cast<int>(FItems.size()); }
    TCollectionItem* Items(int Index) const;
    TCollectionItem* FindItemID(int ID) const;
    TPersistent* GetOwner() const { return FOwner; }

    void BeginUpdate() { ++FUpdateCount; }
    virtual void EndUpdate();
    int UpdateCount() const { return FUpdateCount; }

    // Copies the items of another collection (each new item assigned from
    // the corresponding source item).
    void Assign(TPersistent* Source) override;

protected:
    // Makes a new item of the collection's class (not yet inserted).
    virtual TCollectionItem* CreateItem();
    virtual void Notify(TCollectionItem* Item, TCollectionNotification Action);
    // Item changed; nullptr means the whole collection.
    virtual void Update(TCollectionItem* Item);
    // Names a new unnamed item; nothing by default.
    virtual void SetItemName(TCollectionItem* Item);
    void Changed();
    [[noreturn]] void IndexError(int Index) const;

private:
    friend class TCollectionItem;
    void InsertItem(TCollectionItem* Item);
    void RemoveItem(TCollectionItem* Item);

    TPersistent* FOwner;
    std::vector<TCollectionItem*> FItems;
    int FUpdateCount = 0;
    int FNextID = 0;
};

class TNamedItem : public TCollectionItem {
public:
    const std::string& Name() const { return FName; }
    // Within a definition collection a name must be unique (without case):
    // "Duplicate name '%s' in %s".
    virtual void SetName(const std::string& Value);
    std::string DisplayName() const override { return FName; }

private:
    std::string FName;
};

class TDefCollection : public TCollection {
public:
    TDefCollection(TDataSet* DataSet, TPersistent* Owner) : TCollection(Owner), FDataSet(DataSet) {}

    TDataSet* DataSet() const { return FDataSet; }
    bool Updated() const { return FUpdated; }
    void SetUpdated(bool Value) { FUpdated = Value; }
    // The item of that name (compared without case), or nullptr.
    TNamedItem* Find(const std::string& Name) const;
    int IndexOf(const std::string& Name) const;
    void GetItemNames(TStrings* List) const;

    TNotifyEvent OnUpdate;

protected:
    TCollectionItem* CreateItem() override { return new TNamedItem(); }
    void Update(TCollectionItem* Item) override;
    // Refills the definitions through Fill unless they are up to date.
    template <typename F>
    void UpdateDefs(F&& Fill) {
        if (FUpdated) return;
        ++FInternalUpdateCount;
        BeginUpdate();
        try {
            Fill();
        } catch (...) {
            EndUpdate();
            --FInternalUpdateCount;
            throw;
        }
        EndUpdate();
        --FInternalUpdateCount;
        FUpdated = true;
    }
    // Adds an item and lets Fill set it, inside one update; an item that
    // Fill refuses is freed before the error goes on.
    template <typename T, typename F>
    T* AddDefinition(F&& Fill) {
        BeginUpdate();
        T* item = nullptr;
        try {
            item = static_cast<T*>(Add());
            Fill(item);
        } catch (...) {
            delete item;
            EndUpdate();
            throw;
        }
        EndUpdate();
        return item;
    }
    // Whether the definitions are being filled from the dataset itself.
    bool InternalUpdating() const { return FInternalUpdateCount > 0; }

private:
    TDataSet* FDataSet;
    bool FUpdated = false;
    int FInternalUpdateCount = 0;
};

}  // namespace vesora
