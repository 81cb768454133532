// The schema of the data directory: every table the program keeps, declared
// once. A table lists its stored fields in the order the program declares
// them, with type, size, default and design label, its primary key and named
// indexes, and the user major version its structure carries; then the
// calculated and lookup fields that the data module's datasets add on top of
// the stored ones. The installer creates the tables from this, the data
// module builds its persistent fields from it, and the structure check reads
// the expected versions here.
//
// Sizes of texts are bytes of UTF-8. Labels are the design texts in Spanish;
// the translation table turns them into French when the data module is
// created. Fields that no part of the program reads any more are declared all
// the same (marked Obsolete): older data directories carry them, so a fresh
// one must too.
//
// Every named index is case-insensitive and none is unique; the primary index
// is unique (the engine makes every primary index unique) and lies on the key
// field of the table, or on the record number when the table names none.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/db/db_types.h"

namespace vesora::Schema {

enum class TFieldKind : std::uint8_t {
    String,     // Size bytes
    Memo,       // text of any length
    Blob,       // bytes
    Graphic,    // bytes of a picture
    Boolean,
    SmallInt,   // 16-bit
    Integer,    // 32-bit
    AutoInc,    // 32-bit, numbered by the engine on append
    Float,      // 64-bit real
    Date,
    Time,
    TimeStamp,  // date with time
};

struct TField {
    std::string_view Name;
    TFieldKind Kind = TFieldKind::Integer;
    std::uint16_t Size = 0;       // String only
    bool Required = false;
    std::string_view Default;     // the engine's default-value text ("False", "3"); empty: none
    std::string_view Label;       // design label; empty: the field's name
    bool Obsolete = false;        // stored, never read or written
};

struct TIndex {
    std::string_view Name;
    std::string_view Fields;      // "a;b"
    bool FullCompression = false;
};

enum class TDerivedKind : std::uint8_t { Calculated, Lookup };

// A field that a dataset computes (Calculated) or looks up in another
// dataset of the data module (Lookup): the value of ResultField in the row of
// LookupDataSet whose LookupKeyFields equal this row's KeyFields.
struct TDerivedField {
    std::string_view Name;
    TFieldKind Kind = TFieldKind::String;
    std::uint16_t Size = 0;
    TDerivedKind Derived = TDerivedKind::Calculated;
    std::string_view LookupDataSet;
    std::string_view KeyFields;
    std::string_view LookupKeyFields;
    std::string_view ResultField;
};

struct TTable {
    std::string_view Name;               // "BdDirecc"
    std::uint16_t ExpectedVersion = 0;   // user major version; 0 for a table without one
    std::span<const TField> Fields;
    std::string_view PrimaryKey;         // "IdRegistro", "Tipo;IdGrupo"; empty: the record number
    std::span<const TIndex> Indexes;
    std::span<const TDerivedField> Derived;

    // nullptr when the table has no such field (names compared without case).
    const TField* FindField(std::string_view name) const;
    const TIndex* FindIndex(std::string_view name) const;
    const TDerivedField* FindDerived(std::string_view name) const;
};

// Every table of the data directory, the module tables first in table-number
// order, then the lookup, link, messaging and settings tables.
std::span<const TTable> Tables();
// nullptr when the data directory has no such table (names compared without case).
const TTable* FindTable(std::string_view name);
// The user major version a table must carry; 0 for a table without one.
std::uint16_t ExpectedVersion(std::string_view tableName);

// The read-only table of French form texts that lies beside the program file.
const TTable& TranslationTable();

// The engine's type and subtype of a field kind (TYPE_* and SUBTYPE_* of
// engine/core/field_types.h).
struct TEngineType {
    std::uint8_t DataType;
    std::uint8_t SubType;
};
TEngineType EngineTypeOf(TFieldKind kind);

// The data-access type of a field kind (a time stamp is ftDateTime).
TFieldType PlatformTypeOf(TFieldKind kind);

}  // namespace vesora::Schema
