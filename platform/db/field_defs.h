// Definitions of a dataset's structure: TFieldDef describes one physical
// field (name, type, size, precision, attributes, number), TIndexDef one
// index (field list, descending and case-blind fields, options). Both live in
// collections bound to their dataset; Update refills a collection from the
// dataset (InitFieldDefs, UpdateIndexDefs) unless it is up to date.
#pragma once

#include <memory>
#include <string>

#include "platform/db/collection.h"
#include "platform/db/db_types.h"

namespace vesora {

class TComponent;
class TFieldDefs;

class TFieldDef : public TNamedItem {
public:
    TFieldDef() = default;
    ~TFieldDef() override;

    int FieldNo() const { return FFieldNo; }
    void SetFieldNo(int Value) { FFieldNo = Value; }
    TFieldType DataType() const { return FDataType; }
    // Also resets Size to the type's default size and Precision to 0.
    void SetDataType(TFieldType Value);
    int Size() const { return FSize; }
    void SetSize(int Value);
    int Precision() const { return FPrecision; }
    void SetPrecision(int Value);
    TFieldAttributes Attributes() const { return FAttributes; }
    void SetAttributes(TFieldAttributes Value);
    bool Required() const { return FAttributes.Contains(faRequired); }
    void SetRequired(bool Value);
    bool InternalCalcField() const { return FInternalCalcField; }
    void SetInternalCalcField(bool Value);

    // Definitions of the parts of a structured field; made on first use.
    TFieldDefs* ChildDefs();
    bool HasChildDefs() const;

    // Makes a field of the class the dataset uses for DataType, owned by
    // Owner, named FieldName (or this definition's name) and attached to the
    // dataset of the collection.
    TField* CreateField(TComponent* Owner, const std::string& FieldName = std::string());

    void Assign(TPersistent* Source) override;

    // The size a new definition of that type starts with.
    static int DefaultSize(TFieldType Type);

private:
    int FFieldNo = 0;
    TFieldType FDataType = ftUnknown;
    int FSize = 0;
    int FPrecision = 0;
    TFieldAttributes FAttributes;
    bool FInternalCalcField = false;
    std::unique_ptr<TFieldDefs> FChildDefs;
};

class TFieldDefs : public TDefCollection {
public:
    TFieldDefs(TDataSet* DataSet, TPersistent* Owner = nullptr) : TDefCollection(DataSet, Owner) {}
    ~TFieldDefs() override { Clear(); }

    TFieldDef* AddFieldDef();
    // Adds a definition numbered Count; an empty Name raises
    // "Field name missing" and adds nothing.
    TFieldDef* Add(const std::string& Name, TFieldType DataType, int Size = 0, bool Required = false);
    // The definition of that name, else "Field '%s' not found".
    TFieldDef* Find(const std::string& Name) const;
    TFieldDef* Items(int Index) const { return static_cast<TFieldDef*>(TCollection::Items(Index)); }
    TFieldDef* operator[](int Index) const { return Items(Index); }
    // Refills from the dataset (InitFieldDefs) unless up to date.
    virtual void Update();

protected:
    TCollectionItem* CreateItem() override { return new TFieldDef(); }
};

class TIndexDef : public TNamedItem {
public:
    const std::string& Fields() const { return FFields; }
    void SetFields(const std::string& Value);
    const std::string& DescFields() const { return FDescFields; }
    void SetDescFields(const std::string& Value);
    const std::string& CaseInsFields() const { return FCaseInsFields; }
    void SetCaseInsFields(const std::string& Value);
    TIndexOptions Options() const { return FOptions; }
    void SetOptions(TIndexOptions Value);
    const std::string& Expression() const { return FExpression; }
    void SetExpression(const std::string& Value);

    void Assign(TPersistent* Source) override;

private:
    std::string FFields, FDescFields, FCaseInsFields, FExpression;
    TIndexOptions FOptions;
};

class TIndexDefs : public TDefCollection {
public:
    TIndexDefs(TDataSet* DataSet, TPersistent* Owner = nullptr) : TDefCollection(DataSet, Owner) {}
    ~TIndexDefs() override { Clear(); }

    TIndexDef* AddIndexDef();
    // "Duplicate index name '%s'" when the name exists.
    TIndexDef* Add(const std::string& Name, const std::string& Fields, TIndexOptions Options);
    // The definition of that name, else "Index '%s' not found".
    TIndexDef* Find(const std::string& Name) const;
    TIndexDef* Items(int Index) const { return static_cast<TIndexDef*>(TCollection::Items(Index)); }
    TIndexDef* operator[](int Index) const { return Items(Index); }
    // The first index (neither descending nor an expression, and case-blind
    // when asked) whose field list is Fields, else the first whose list
    // begins with Fields followed by ";" or its end; nullptr when none.
    TIndexDef* GetIndexForFields(const std::string& Fields, bool CaseInsensitive);
    // The same, raising "No index for fields '%s'" when none.
    TIndexDef* FindIndexForFields(const std::string& Fields);
    // Refills from the dataset (UpdateIndexDefs) unless up to date.
    virtual void Update();

protected:
    TCollectionItem* CreateItem() override { return new TIndexDef(); }
};

}  // namespace vesora
