// The declarations of the functions an application adds to filters and SQL:
// each gives a name, a result type and the types of its parameters, all as
// platform field types. The engine component keeps them in its Functions
// collection and builds the engine's function table from them when the
// engine starts (FillEngineTable); every call then reaches OnCustomFunction.
//
// Declarations cannot change while the engine is active ("Cannot perform this
// operation when the engine is active"), except while the engine component
// is being loaded; writing the value a setting already has is always
// accepted.
//
// Two declarations of one name (case ignored) are one function: the later
// answers and takes result-type changes through the first one.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/db/collection.h"
#include "platform/db/db_types.h"

namespace vesora {

class TVdbEngine;
class TVdbFunction;

// One entry of the engine's function table, zero-filled: the name as a short
// text of at most 128 bytes (length byte, then the bytes) at 0; the result's
// engine data type at 129 and subtype at 130; the parameter count at 131;
// parameter n's data type at 132 + 2(n - 1) and subtype at 133 + 2(n - 1).
inline constexpr std::size_t FunctionEntrySize = 260;
inline constexpr std::size_t FunctionEntryNameLength = 128;
inline constexpr std::size_t FunctionEntryResultType = 129;
inline constexpr std::size_t FunctionEntryResultSubType = 130;
inline constexpr std::size_t FunctionEntryParamCount = 131;
inline constexpr std::size_t FunctionEntryParams = 132;
inline constexpr std::size_t MaxFunctionEntryParams = 64;
using TFunctionTableEntry = std::array<uint8_t, FunctionEntrySize>;

class TVdbFunctionParam : public TCollectionItem {
public:
    TFieldType DataType() const { return DataType_; }
    void SetDataType(TFieldType Value);
    void Assign(TPersistent* Source) override;

private:
    TFieldType DataType_ = ftUnknown;
};

class TVdbFunctionParams : public TCollection {
public:
    explicit TVdbFunctionParams(TVdbFunction* Function);
    ~TVdbFunctionParams() override { Clear(); }

    TVdbFunctionParam* Add() { return static_cast<TVdbFunctionParam*>(TCollection::Add()); }
    TVdbFunctionParam* Items(int Index) const { return static_cast<TVdbFunctionParam*>(TCollection::Items(Index)); }
    void Assign(TPersistent* Source) override;
    // The engine component these declarations belong to, or nullptr.
    TVdbEngine* Engine() const;

protected:
    TCollectionItem* CreateItem() override { return new TVdbFunctionParam(); }
    void AssignTo(TPersistent* Dest) override;

private:
    TVdbFunction* Function_;
};

class TVdbFunction : public TCollectionItem {
public:
    TVdbFunction();
    ~TVdbFunction() override;

    const std::string& Name() const { return Name_; }
    void SetName(const std::string& Value);
    // The result type of the first declaration of this name.
    TFieldType ResultType() const;
    void SetResultType(TFieldType Value);
    TVdbFunctionParams* Params() const { return Params_.get(); }
    // Copies the given parameters into this declaration's own.
    void SetParams(TVdbFunctionParams* Value);

    void Assign(TPersistent* Source) override;
    std::string DisplayName() const override;
    // The first item of the collection with this name ("Function '%s' not
    // found" when there is none); itself when unnamed or alone.
    TVdbFunction* Resolve() const;
    TVdbEngine* Engine() const;

private:
    friend class TVdbFunctions;

    std::string Name_;
    TFieldType ResultType_ = ftUnknown;
    std::unique_ptr<TVdbFunctionParams> Params_;
    mutable TVdbFunction* Resolved = nullptr;
};

class TVdbFunctions : public TCollection {
public:
    explicit TVdbFunctions(TVdbEngine* Engine);
    ~TVdbFunctions() override { Clear(); }

    TVdbFunction* Add() { return static_cast<TVdbFunction*>(TCollection::Add()); }
    TVdbFunction* Items(int Index) const { return static_cast<TVdbFunction*>(TCollection::Items(Index)); }
    void Assign(TPersistent* Source) override;
    TVdbEngine* Engine() const { return Engine_; }

    // One entry per declaration, in order, at most Capacity of them. A
    // declaration without a usable result type raises "No function result
    // type for function '%s'", a parameter without one "Function parameter
    // data type missing for function '%s'"; more than Capacity declarations,
    // or more than 64 parameters, raise engine error 9482 naming the function.
    std::size_t FillEngineTable(std::vector<TFunctionTableEntry>& Entries, std::size_t Capacity) const;

protected:
    TCollectionItem* CreateItem() override { return new TVdbFunction(); }
    void Update(TCollectionItem* Item) override;
    void AssignTo(TPersistent* Dest) override;

private:
    TVdbEngine* Engine_;
};

// The inactive check of declarations: the engine component's, when there is one.
void CheckFunctionsInactive(TVdbEngine* Engine);

}  // namespace vesora
