// Parameters: named, typed values that SQL statements, custom functions and
// server procedures exchange with the engine. Parameters of one name share
// one value and one type: reading or writing either of any of them goes to
// the first parameter of that name in the collection.
//
// The collection converts values to and from the engine's value buffers:
// one record of values described by 768-byte field descriptors, each value
// behind a NULL byte ("present" flag: 1 when a value follows) at the
// descriptor's offset. A value too long for the engine's 513-byte value
// buffer (the BLOB family, and texts over 512 bytes) lies elsewhere and its
// slot holds a 32-bit length and a reference to the bytes: a pointer inside
// the process, an offset into the block's BLOB bytes in a server
// procedure's data. Every count, offset and length read from a block is
// checked against the bytes given; a block that does not hold what its
// descriptors say is refused (engine error 10000, naming the parameter).
//
// The collection also reads the parameter data that form descriptions store
// and splits SQL texts into statements with "?" for each parameter.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/data_file.h"
#include "engine/core/engine_hooks.h"
#include "engine/core/field_types.h"
#include "platform/db/collection.h"
#include "platform/db/db_types.h"
#include "platform/db/variant.h"

namespace vesora {

class TComponent;
class TStream;

// A text longer than this many bytes goes to the engine as a memo.
inline constexpr std::size_t MaxParamTextBytes = 512;
// The slot of a value handed over by reference: a 32-bit length, then a
// pointer (in the process) or a 32-bit offset (server procedure data).
inline constexpr uint16_t BlobPointerSlotSize = static_cast<uint16_t>(4 + sizeof(void*));
inline constexpr uint16_t BlobOffsetSlotSize = 8;
// The most values one engine call hands over.
inline constexpr int32_t MaxEngineParams = 1023;

// Values packed for the engine. Blob slots point into BlobBuffers, which the
// block owns; moving the block keeps the pointers valid.
struct TEngineParamBlock {
    std::vector<TFieldDesc> Descriptors;
    std::vector<std::vector<uint8_t>> BlobBuffers;
    std::vector<uint8_t> Buffer;
    int32_t Count = 0;
};

class TVdbParam : public TCollectionItem {
public:
    const std::string& Name() const { return Name_; }
    void SetName(const std::string& Value);
    TFieldType DataType() const;
    // Outside the designer the value is cleared.
    void SetDataType(TFieldType Value);
    // A new type is taken from the variant's when the parameter has none.
    Variant Value() const;
    void SetValue(const Variant& Value);
    bool Bound() const;
    void SetBound(bool Value);
    // The null flag is set, or the value is Null or Unassigned.
    bool IsNull() const;
    // Null and Unassigned; type and name stay.
    void Clear();

    // Typed writers set the matching type first; readers give 0 or "" when null.
    void SetAsSmallInt(int16_t Value);
    void SetAsInteger(int32_t Value);
    void SetAsWord(uint16_t Value);
    void SetAsLargeInt(int64_t Value);
    void SetAsBoolean(bool Value);
    void SetAsFloat(double Value);
    void SetAsCurrency(TCurrency Value);
    void SetAsBCD(TCurrency Value);
    void SetAsDate(TDateTime Value);
    void SetAsTime(TDateTime Value);
    void SetAsDateTime(TDateTime Value);
    void SetAsMemo(const std::string& Value);
    void SetAsBlob(const std::string& Value);
    void SetAsString(const std::string& Value);
    int32_t AsInteger() const;
    int64_t AsLargeInt() const;
    bool AsBoolean() const;
    double AsFloat() const;
    TCurrency AsCurrency() const;
    TDateTime AsDateTime() const;
    // "True" or "False" for a boolean, else the value's text.
    std::string AsString() const;

    // Same variant type and value, name (with case), type, null state and bound flag.
    bool IsEqual(const TVdbParam& Other) const;
    // From another parameter, a field or a string list.
    void Assign(TPersistent* Source) override;

    // --- Engine values ---------------------------------------------------------------------------
    // The size of the engine value: "Field '%s' is of an unknown type" for
    // ftUnknown, "... of an unsupported type" for the types without one.
    int32_t GetDataSize() const;
    // Writes the engine value (GetDataSize bytes).
    void GetData(uint8_t* Buffer) const;
    // Reads the value from Size bytes of engine value, by DataType.
    void SetData(const uint8_t* Buffer, std::size_t Size);
    // AsBlob := the bytes.
    void SetBlobData(const uint8_t* Buffer, std::size_t Size);
    // The engine type and subtype; a text over 512 bytes of the string types goes as a memo.
    vdben::TEngineFieldType EngineFieldType() const;
    bool IsBlobHandled() const;

protected:
    void AssignTo(TPersistent* Dest) override;

private:
    friend class TVdbParams;
    TVdbParam* Ref() const;
    bool Designing() const;

    mutable TVdbParam* Reference = nullptr;
    Variant Value_;
    bool Null_ = true;
    std::string Name_;
    TFieldType DataType_ = ftUnknown;
    bool Bound_ = false;
};

class TVdbParams : public TCollection {
public:
    // Owner (may be nullptr) is named in error messages.
    explicit TVdbParams(TComponent* Owner = nullptr);
    ~TVdbParams() override { Clear(); }

    TVdbParam* Add() { return static_cast<TVdbParam*>(TCollection::Add()); }
    TVdbParam* Items(int Index) const { return static_cast<TVdbParam*>(TCollection::Items(Index)); }
    TVdbParam* operator[](int Index) const { return Items(Index); }
    TComponent* OwnerComponent() const { return Owner_; }

    // Case ignored; nullptr when none. ParamByName: "Parameter '%s' not found".
    TVdbParam* FindParam(const std::string& Name) const;
    TVdbParam* ParamByName(const std::string& Name) const;
    // Each parameter of Other's names takes Other's value here.
    void AssignValues(const TVdbParams& Other);
    bool IsEqual(const TVdbParams& Other) const;
    void Assign(TPersistent* Source) override;

    // The parameter data of a form description: an int32 count, then per
    // parameter an int32 name length and the name, a type byte, (when the
    // type is known) an int32 size and the engine value, a NULL byte and a
    // bound byte. A block that ends early or gives a length beyond its end
    // raises EReadError "Stream read error"; the collection stays empty.
    void ReadParamData(TStream* Stream);

    // Copies the statement from Position (1-based), each parameter replaced
    // by "?" (and, with DoCreate, added to the emptied collection); ";" ends
    // it and the blanks and comments behind it go with it. Line and Column
    // follow (lines counted by CR, LF or CR LF); StartLine and StartColumn
    // are where the statement began.
    std::string ParseSQL(const std::string& SQL, int32_t& Position, int32_t& Line, int32_t& Column,
                         int32_t& StartLine, int32_t& StartColumn, bool DoCreate);

    // --- Engine value blocks ------------------------------------------------------------------------
    // Replaces the collection by the arguments of an engine call: Count
    // descriptors, their values in a record of RecordSize bytes, memos by pointer.
    void LoadFromEngine(int32_t Count, const uint8_t* const* Descriptors, const uint8_t* Record,
                        std::size_t RecordSize);
    // The same from a block this collection packed.
    void LoadFromEngine(const TEngineParamBlock& Block);
    // Packs the values: "No parameter type for parameter '%s'" for a parameter without one.
    TEngineParamBlock PackForEngine() const;
    // A server procedure's parameters: descriptors, values, memos by offset.
    void LoadFromServerData(const TServerProcedureData& Data);
    void PackForServer(TServerProcedureData& Data) const;

protected:
    TCollectionItem* CreateItem() override { return new TVdbParam(); }
    void Update(TCollectionItem* Item) override;
    void AssignTo(TPersistent* Dest) override;

private:
    TComponent* Owner_;
};

}  // namespace vesora
