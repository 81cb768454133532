// Lists of texts. TStrings is the abstract list (texts with an object beside
// each, name=value pairs, the whole list as text with line breaks, loading and
// saving through streams, nested begin/end update); TStringList keeps its
// items in memory, optionally sorted, with a duplicate rule and case rule
// that its comparison (CompareStrings, overridable) applies, and announces
// each change through OnChanging and OnChange unless an update is open.
// Objects beside the texts are borrowed: the list never frees them.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/os/object.h"

namespace vesora {

class TStream;

class EStringListError : public Exception {
public:
    using Exception::Exception;
};

enum class TDuplicates { dupIgnore, dupAccept, dupError };

class TStrings : public TPersistent {
public:
    virtual int Count() const = 0;
    virtual std::string Get(int Index) const = 0;
    virtual void Put(int Index, const std::string& S);
    virtual TObject* GetObject(int Index) const;
    virtual void PutObject(int Index, TObject* Object);
    virtual void Clear() = 0;
    virtual void Delete(int Index) = 0;
    virtual void Insert(int Index, const std::string& S) = 0;
    void InsertObject(int Index, const std::string& S, TObject* Object);

    std::string operator[](int Index) const { return Get(Index); }
    std::string Strings(int Index) const { return Get(Index); }

    // Adds at the end (or at the sorted place); returns the item's index.
    virtual int Add(const std::string& S);
    virtual int AddObject(const std::string& S, TObject* Object);
    void Append(const std::string& S) { Add(S); }
    virtual void AddStrings(const TStrings* Strings);
    virtual void Exchange(int Index1, int Index2);
    virtual void Move(int CurIndex, int NewIndex);

    virtual int IndexOf(const std::string& S) const;
    int IndexOfObject(const TObject* Object) const;
    // Name=value pairs: the part before the first "=", the part after it.
    int IndexOfName(const std::string& Name) const;
    std::string Names(int Index) const;
    std::string ValueFromIndex(int Index) const;
    std::string Values(const std::string& Name) const;
    // An empty value removes the pair; an unknown name adds one.
    void SetValues(const std::string& Name, const std::string& Value);

    // Every item followed by LineBreak.
    std::string Text() const;
    // Replaces the items by the lines of Value; CR LF, LF and CR each end a
    // line, and a break at the very end adds no empty line.
    virtual void SetText(const std::string& Value);
    std::string LineBreak = "\r\n";

    void BeginUpdate();
    void EndUpdate();
    int UpdateCount() const { return FUpdateCount; }

    bool Equals(const TStrings* Strings) const;
    void Assign(TPersistent* Source) override;

    void LoadFromStream(TStream* Stream);
    void SaveToStream(TStream* Stream) const;
    void LoadFromFile(const std::string& FileName);
    void SaveToFile(const std::string& FileName) const;

protected:
    // Called when the outermost update opens (true) and closes (false).
    virtual void SetUpdateState(bool Updating);
    // The comparison every search and sort of the list uses.
    virtual int CompareStrings(const std::string& S1, const std::string& S2) const;
    [[noreturn]] static void ListError(const char* Message, int Index);

private:
    int FUpdateCount = 0;
};

class TStringList : public TStrings {
public:
    using TStringListSortCompare = std::function<int(TStringList* List, int Index1, int Index2)>;

    int Count() const override { return static_cast<int>(FList.size()); }
    std::string Get(int Index) const override;
    void Put(int Index, const std::string& S) override;
    TObject* GetObject(int Index) const override;
    void PutObject(int Index, TObject* Object) override;
    void Clear() override;
    void Delete(int Index) override;
    void Insert(int Index, const std::string& S) override;
    int Add(const std::string& S) override;
    int AddObject(const std::string& S, TObject* Object) override;
    void Exchange(int Index1, int Index2) override;
    int IndexOf(const std::string& S) const override;

    // Binary search of a sorted list: true when an item equals S; Index is
    // the first such item, or where S would be inserted.
    virtual bool Find(const std::string& S, int& Index) const;
    // Sorts with CompareStrings (nothing when already sorted).
    virtual void Sort();
    // Sorts with Compare, which sees the list as it stood before sorting.
    virtual void CustomSort(const TStringListSortCompare& Compare);

    bool Sorted() const { return FSorted; }
    void SetSorted(bool Value);
    TDuplicates Duplicates() const { return FDuplicates; }
    void SetDuplicates(TDuplicates Value) { FDuplicates = Value; }
    bool CaseSensitive() const { return FCaseSensitive; }
    void SetCaseSensitive(bool Value);

    TNotifyEvent OnChange;
    TNotifyEvent OnChanging;

protected:
    void SetUpdateState(bool Updating) override;
    int CompareStrings(const std::string& S1, const std::string& S2) const override;
    virtual void Changed();
    virtual void Changing();
    void InsertItem(int Index, const std::string& S, TObject* Object);

private:
    struct Item {
        std::string S;
        TObject* Object = nullptr;
    };
    void CheckIndex(int Index) const;

    std::vector<Item> FList;
    bool FSorted = false;
    bool FCaseSensitive = false;
    TDuplicates FDuplicates = TDuplicates::dupIgnore;
};

}  // namespace vesora
