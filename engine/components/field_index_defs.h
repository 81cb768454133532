// The structure of a table as the table component describes it: field
// definitions that carry, beside the platform's name, type, size and
// attributes, what the engine stores with a field (default, minimum and
// maximum values, description, character case, compression), and index
// definitions with their descending fields and key compression. Both fill
// from the open table, are edited before a table is created or altered, and
// copy to and from the platform's own definitions.
//
// Adding a definition either completes or adds nothing: a refused name or
// size frees the new item before the error passes on.
#pragma once

#include <cstdint>
#include <string>

#include "engine/components/component_globals.h"
#include "engine/core/index_file.h"
#include "platform/db/collection.h"
#include "platform/db/db_types.h"

namespace vesora {

class TDataSet;


class TVdbFieldDef : public TNamedItem {
public:
    int32_t FieldNo() const { return FieldNo_; }
    void SetFieldNo(int32_t Value) { FieldNo_ = Value; }
    TFieldType DataType() const { return DataType_; }
    // Also resets Size to the type's default size.
    void SetDataType(TFieldType Value);
    int32_t Size() const { return Size_; }
    // Stored, then checked against the type ("Invalid field size"): the size
    // stays stored when the check fails.
    void SetSize(int32_t Value);
    TFieldAttributes Attributes() const { return Attributes_; }
    void SetAttributes(TFieldAttributes Value);
    bool Required() const { return Attributes_.Contains(faRequired); }
    void SetRequired(bool Value);
    const std::string& DefaultValue() const { return DefaultValue_; }
    void SetDefaultValue(const std::string& Value);
    const std::string& MinValue() const { return MinValue_; }
    void SetMinValue(const std::string& Value);
    const std::string& MaxValue() const { return MaxValue_; }
    void SetMaxValue(const std::string& Value);
    const std::string& Description() const { return Description_; }
    void SetDescription(const std::string& Value);
    TFieldCharCase CharCase() const { return CharCase_; }
    void SetCharCase(TFieldCharCase Value);
    uint8_t Compression() const { return Compression_; }
    void SetCompression(uint8_t Value);

    // The size a new definition of the type starts with.
    static int32_t DefaultSize(TFieldType Type);

    // From a platform field definition (number, name, type, size,
    // attributes) or another of these (everything).
    void Assign(TPersistent* Source) override;

protected:
    // To a platform field definition.
    void AssignTo(TPersistent* Dest) override;

private:
    int32_t FieldNo_ = 0;
    int32_t Size_ = 0;
    TFieldType DataType_ = ftUnknown;
    TFieldAttributes Attributes_;
    std::string DefaultValue_;
    std::string MinValue_;
    std::string MaxValue_;
    std::string Description_;
    TFieldCharCase CharCase_ = fcNoChange;
    uint8_t Compression_ = 0;
};

class TVdbFieldDefs : public TDefCollection {
public:
    // DataSet is the table component the definitions describe (and own them).
    explicit TVdbFieldDefs(TDataSet* DataSet);
    ~TVdbFieldDefs() override { Clear(); }

    // "Field name missing" for an empty name; a refused step adds nothing.
    TVdbFieldDef* Add(const std::string& Name, TFieldType DataType, int32_t Size = 0, bool Required = false,
                      const std::string& DefaultValue = {}, const std::string& MinValue = {},
                      const std::string& MaxValue = {}, const std::string& Description = {},
                      TFieldCharCase CharCase = fcNoChange, uint8_t Compression = 0);
    TVdbFieldDef* AddFieldDef(int32_t FieldNo, const std::string& Name, TFieldType DataType, int32_t Size = 0,
                              bool Required = false, const std::string& DefaultValue = {},
                              const std::string& MinValue = {}, const std::string& MaxValue = {},
                              const std::string& Description = {}, TFieldCharCase CharCase = fcNoChange,
                              uint8_t Compression = 0);
    // "Field '%s' not found".
    TVdbFieldDef* Find(const std::string& Name) const;
    TVdbFieldDef* Items(int Index) const { return static_cast<TVdbFieldDef*>(TCollection::Items(Index)); }
    TVdbFieldDef* operator[](int Index) const { return Items(Index); }
    // Refills through the table's platform field definitions.
    void Update();

protected:
    TCollectionItem* CreateItem() override { return new TVdbFieldDef(); }
    void SetItemName(TCollectionItem* Item) override;
};

class TVdbIndexDef : public TNamedItem {
public:
    // Empty while the index is an expression.
    std::string Fields() const;
    void SetFields(const std::string& Value);
    const std::string& DescFields() const { return DescFields_; }
    // A non-empty list also makes the index descending.
    void SetDescFields(const std::string& Value);
    TIndexOptions Options() const { return Options_; }
    // A descending index without descending fields takes the field list as them.
    void SetOptions(TIndexOptions Value);
    TIndexCompression Compression() const { return Compression_; }
    void SetCompression(TIndexCompression Value);
    // "<Primary>" for the unnamed primary index.
    std::string DisplayName() const override;

    void Assign(TPersistent* Source) override;

protected:
    void AssignTo(TPersistent* Dest) override;

private:
    std::string Fields_;
    std::string DescFields_;
    TIndexOptions Options_;
    TIndexCompression Compression_ = icNone;
};

class TVdbIndexDefs : public TDefCollection {
public:
    explicit TVdbIndexDefs(TDataSet* DataSet);
    ~TVdbIndexDefs() override { Clear(); }

    // "Duplicate index name '%s'" when the name exists.
    TVdbIndexDef* Add(const std::string& Name, const std::string& Fields, TIndexOptions Options,
                      const std::string& DescFields = {}, TIndexCompression Compression = icNone);
    // "Index '%s' not found".
    TVdbIndexDef* Find(const std::string& Name) const;
    TVdbIndexDef* Items(int Index) const { return static_cast<TVdbIndexDef*>(TCollection::Items(Index)); }
    TVdbIndexDef* operator[](int Index) const { return Items(Index); }
    // Has the table refresh its index definitions.
    void Update();
    // After an update: the first usable index (neither descending nor an
    // expression, case-insensitive when asked) whose field list is Fields,
    // else the first whose list begins with Fields followed by ";"; case
    // ignored; nullptr when none.
    TVdbIndexDef* GetIndexForFields(const std::string& Fields, bool CaseInsensitive);
    // The same; "No index for fields '%s'" when none.
    TVdbIndexDef* FindIndexForFields(const std::string& Fields);

protected:
    TCollectionItem* CreateItem() override { return new TVdbIndexDef(); }
    void SetItemName(TCollectionItem* Item) override;
};

}  // namespace vesora
