// The table component's structure operations: the field and
// index definitions turned into the engine's descriptors and back, table
// creation, indexes, deletion, the stored attributes of a table, and the
// relays of index building.
//
// Structures beyond the engine's limits (1,024 fields, 30 secondary indexes)
// are refused before any descriptor is built, with the engine's own errors.
#include <algorithm>
#include <bitset>
#include <cstring>

#include "engine/components/dataset_consts.h"
#include "engine/components/dataset_relays.h"
#include "engine/components/table_component.h"
#include "engine/core/data_engine.h"
#include "engine/expression/sql_words.h"
#include "engine/tables/data_cursor.h"
#include "platform/db/db_consts.h"
#include "platform/os/formatting.h"
#include "platform/os/string_list.h"
#include "platform/os/text_case.h"
#include "platform/os/utf8_text.h"

namespace vesora {
namespace {

// The name BuildDefinition gives the text index's descriptor; the text index has a slot of its own
// and does not come from IndexDefs.
constexpr const char* TextIndexDefinitionName = "Sys Text";
// The cap for each of a field's default, minimum, maximum and description texts;
// BuildFieldDescriptor cuts longer ones with Utf8Left and raises no error.
constexpr std::size_t MaxDescriptorText = 100;

// The names of a list separated by ";", blanks trimmed, empty ones skipped.
std::vector<std::string> SplitNames(const std::string& List) {
    std::vector<std::string> names;
    std::size_t pos = 0;
    // The <= lets an empty list make one pass, whose empty name is skipped. "A; ;B" has size 5:
    // the passes start at 0, 2 and 4 and yield A, nothing and B, then pos becomes 6 and ends the
    // loop.
    while (pos <= List.size()) {
        std::size_t end = List.find(';', pos);
        if (end == std::string::npos) end = List.size();
        std::string name = Trim(List.substr(pos, end - pos));
        if (!name.empty()) names.push_back(std::move(name));
        pos = end + 1;
    }
    return names;
}

TCharSet TextToCharSet(const std::string& Text) {
    const std::bitset<256> bits = vdblb::StringToCharSet(Text);
    TCharSet set{};
    // One bit per character code, lowest bit first: code 65 sets bit 1 of byte 8, since 65 >> 3 is
    // 8 and 65 & 7 is 1.
    for (std::size_t c = 0; c < 256; ++c)
        if (bits[c]) set[c >> 3] = static_cast<uint8_t>(set[c >> 3] | (1u << (c & 7)));
    return set;
}

// The callers go straight on after their checks, so a limit stops the operation only because
// RaiseError does not return; [[noreturn]] promises the same to the compiler.
[[noreturn]] void RaiseLimit(TErrorCode Code, const std::string& TableName) {
    GetDataEngine().RaiseError(Code, {.TableName = TableName});
}

}  // namespace

// --- Descriptors ---------------------------------------------------------------------------------------------

void TVdbTable::BuildFieldDescriptor(TFieldDesc& Descriptor, const std::string& Name, int32_t FieldNo,
                                     TFieldType DataType, int32_t Size, bool Required,
                                     const std::string& DefaultValue, const std::string& MinValue,
                                     const std::string& MaxValue, const std::string& Description,
                                     TFieldCharCase CharCase, uint8_t Compression) {
    // Zeroing the whole record first gives a defined value to what the code below sets only for
    // some types, such as Size and Scale. It also requires TFieldDesc to stay a plain structure
    // that memset may overwrite.
    std::memset(&Descriptor, 0, sizeof Descriptor);
    Descriptor.SetName(Utf8Left(Name, MaxFieldNameLength));
    Descriptor.FieldNo = static_cast<uint16_t>(FieldNo);
    const vdben::TEngineFieldType type = vdbtb::FieldTypeToEngineType(DataType);
    Descriptor.DataType = type.DataType;
    Descriptor.SubType = type.SubType;
    // What Size means depends on the type. Text and byte types store it as the length, a GUID
    // ignores it for the fixed text length, and a BCD field stores it as the scale: ftBCD with
    // Size 4 gives Scale 4 and leaves Descriptor.Size at 0. For other types the argument is
    // dropped.
    switch (DataType) {
        case ftString:
        case ftBytes:
        case ftVarBytes:
        case ftFixedChar:
        case ftWideString: Descriptor.Size = static_cast<uint16_t>(Size); break;
        case ftGuid: Descriptor.Size = GuidTextLength; break;
        case ftBCD: Descriptor.Scale = static_cast<uint8_t>(Size); break;
        default: break;
    }
    Descriptor.Required = Required ? 1 : 0;
    Descriptor.CharCase = CharCase;
    Descriptor.Compression = Compression;
    Descriptor.SetDefault(Utf8Left(DefaultValue, MaxDescriptorText));
    Descriptor.SetMinimum(Utf8Left(MinValue, MaxDescriptorText));
    Descriptor.SetMaximum(Utf8Left(MaxValue, MaxDescriptorText));
    Descriptor.SetDescription(Utf8Left(Description, MaxDescriptorText));
}

// The two built-in columns are matched before the definitions, so a field definition bearing one
// of their names is not reached from here. Other names yield the FieldNo held in the definition,
// which must therefore be final before an index descriptor is built.
uint16_t TVdbTable::IndexFieldNumber(const std::string& Name) const {
    if (SameText(Name, "RecordID")) return RecordIdFieldNumber;
    if (SameText(Name, "RecordHash")) return RecordHashFieldNumber;
    return static_cast<uint16_t>(FFieldDefs->Find(Name)->FieldNo());
}

// Apart from the two built-in columns, number n is read as the definition at position n - 1. Zero
// and numbers above the count give an empty string, which UnpackIndexDescriptor takes as a field
// to leave out.
std::string TVdbTable::IndexFieldName(uint16_t Number) const {
    if (Number == RecordIdFieldNumber) return "RecordID";
    if (Number == RecordHashFieldNumber) return "RecordHash";
    if (Number == 0 || Number > FFieldDefs->Count()) return std::string();
    return FFieldDefs->Items(Number - 1)->Name();
}

void TVdbTable::BuildIndexDescriptor(TIndexDesc& Descriptor, const std::string& Name, const std::string& Fields,
                                     TIndexOptions Options, const std::string& DescFields,
                                     TIndexCompression Compression, bool) const {
    // The descriptor has no mark for ixPrimary: the caller expresses it by the slot it fills or by
    // the engine call it makes.
    std::memset(&Descriptor, 0, sizeof Descriptor);
    Descriptor.SetName(Utf8Left(Name, MaxFieldNameLength));
    Descriptor.Descending = Options.Contains(ixDescending) ? 1 : 0;
    Descriptor.CaseInsensitive = Options.Contains(ixCaseInsensitive) ? 1 : 0;
    Descriptor.Unique = Options.Contains(ixUnique) ? 1 : 0;
    const std::vector<std::string> names = SplitNames(Fields);
    // Key fields beyond MaxKeyFields are left out without an error, which keeps the writes inside
    // the FieldNumbers array.
    const std::size_t count = std::min<std::size_t>(names.size(), MaxKeyFields);
    for (std::size_t i = 0; i < count; ++i) Descriptor.FieldNumbers[i] = IndexFieldNumber(names[i]);
    Descriptor.FieldCount = static_cast<uint8_t>(count);
    // Descending fields are matched by number against the key, so their order in DescFields does
    // not matter. With key "A;B;C" and DescFields "B", only FieldDescending[1] is set; a field
    // that is not in the key sets nothing.
    for (const std::string& name : SplitNames(DescFields)) {
        const uint16_t number = IndexFieldNumber(name);
        for (std::size_t i = 0; i < count; ++i)
            if (Descriptor.FieldNumbers[i] == number) Descriptor.FieldDescending[i] = 1;
    }
    Descriptor.Compression = Compression;
}

void TVdbTable::UnpackIndexDescriptor(const TIndexDesc& Descriptor, int32_t IndexNumber, std::string& Name,
                                      std::string& Fields, TIndexOptions& Options, std::string& DescFields,
                                      TIndexCompression& Compression) const {
    Name = Descriptor.GetName();
    Options = {};
    // The primary index is known by its number alone, matching BuildIndexDescriptor, which stores
    // no primary mark.
    if (IndexNumber == 0) Options.Include(ixPrimary);
    if (Descriptor.Descending != 0) Options.Include(ixDescending);
    if (Descriptor.CaseInsensitive != 0) Options.Include(ixCaseInsensitive);
    if (Descriptor.Unique != 0) Options.Include(ixUnique);
    Fields.clear();
    DescFields.clear();
    // The count comes from the descriptor, so the loop is also bounded by MaxKeyFields and cannot
    // read past the arrays.
    for (int i = 0; i < MaxKeyFields && i < Descriptor.FieldCount; ++i) {
        const uint16_t number = Descriptor.FieldNumbers[i];
        const std::string name = IndexFieldName(number);
        // A number without a definition is passed over before either list is extended, so Fields
        // and DescFields get no empty entries but may name fewer fields than the key has.
        if (name.empty()) continue;
        Fields += (Fields.empty() ? "" : ";") + name;
        if (Descriptor.FieldDescending[i] != 0) DescFields += (DescFields.empty() ? "" : ";") + name;
    }
    Compression = static_cast<TIndexCompression>(Descriptor.Compression);
}

// --- Structure ------------------------------------------------------------------------------------------------

void TVdbTable::PrepareStructureDefs() {
    // Definitions already present are kept as they are; the dataset's fields are only a fallback.
    // Calculated and lookup fields have no column in the table, so just the fkData ones are taken.
    // Defaults, limits and descriptions are not carried over on this path.
    if (FFieldDefs->Count() == 0) {
        for (int i = 0; i < FieldCount(); ++i) {
            TField* f = (*Fields())[i];
            if (f->FieldKind() != fkData) continue;
            FFieldDefs->AddFieldDef(f->FieldNo(), f->FieldName(), f->DataType(), f->Size(), f->Required());
        }
    }
    // Counted again because the first fallback may add nothing, either for want of fields or
    // because none is a data field. The platform's own definitions are the last source.
    if (FFieldDefs->Count() == 0) {
        TFieldDefs& platform = *TDataSet::FieldDefs();
        for (int i = 0; i < platform.Count(); ++i) {
            TFieldDef* def = platform.Items(i);
            FFieldDefs->AddFieldDef(def->FieldNo(), def->Name(), def->DataType(), def->Size(), def->Required());
        }
    }
}

// Runs after PrepareStructureDefs, which may have just filled the field definitions being counted.
// A count equal to the limit still passes.
void TVdbTable::CheckStructureLimits() const {
    if (FFieldDefs->Count() > MaxFieldCount) RaiseLimit(VDB_FLDLIMIT, FTableName);
    bool primary = false;
    for (int i = 0; i < FIndexDefs->Count(); ++i) primary = primary || FIndexDefs->Items(i)->Options().Contains(ixPrimary);
    // The primary index does not use up a secondary place: with a limit of 30, 31 definitions pass
    // if one is primary and are refused if none is.
    if (FIndexDefs->Count() > MaxSecondaryIndexes + (primary ? 1 : 0)) RaiseLimit(VDB_INDEXLIMIT, FTableName);
}

void TVdbTable::PlacePrimaryIndexFirst(bool Strict) {
    // A new table takes one primary index, wherever the others stand.
    if (Strict) {
        int primaries = 0;
        for (int i = 0; i < FIndexDefs->Count(); ++i)
            if (FIndexDefs->Items(i)->Options().Contains(ixPrimary)) ++primaries;
        if (primaries > 1) DatabaseError(dbconsts::SOnePrimaryIndex, this);
    }
    // Starts at 1 because a primary index at position 0 already stands where BuildDefinition looks
    // for it. The loop returns right after the move, since SetIndex changes the positions it is
    // counting through.
    for (int i = 1; i < FIndexDefs->Count(); ++i) {
        TVdbIndexDef* def = FIndexDefs->Items(i);
        if (!def->Options().Contains(ixPrimary)) continue;
        def->SetIndex(0);
        return;
    }
}

void TVdbTable::CreateTable(int32_t LocaleID, uint16_t UserMajorVersion, uint16_t UserMinorVersion, bool Encrypted,
                            const std::string& Password, const std::string& Description, int32_t IndexPageSize,
                            int32_t BlobBlockSize, int32_t LastAutoIncValue, const std::string& TextIndexFields,
                            const std::vector<std::string>* TextIndexStopWords,
                            const std::string& TextIndexSpaceChars, const std::string& TextIndexIncludeChars) {
    // The braces fill TTableAttributes by position, so the arguments must follow the order of its
    // members. Several neighbours share a type, and swapping two of them would still compile.
    CreateTable(TTableAttributes{LocaleID, UserMajorVersion, UserMinorVersion, Encrypted, Password, Description,
                                 IndexPageSize, BlobBlockSize, LastAutoIncValue, TextIndexFields, TextIndexStopWords,
                                 TextIndexSpaceChars, TextIndexIncludeChars});
}

// Works on the component's own definitions, not on copies: the field numbers and the index order
// it assigns remain in FieldDefs and IndexDefs afterwards. KeepFieldNumbers is false for a new
// table and true for an altered one, where the number ties a field to its stored data.
TTableDefinition TVdbTable::BuildDefinition(const TTableAttributes& A, bool KeepFieldNumbers) {
    TTableDefinition definition;
    definition.LocaleID = A.LocaleID;
    definition.UserMajorVersion = A.UserMajorVersion;
    definition.UserMinorVersion = A.UserMinorVersion;
    definition.Encrypted = A.Encrypted;
    definition.Password = A.Password;
    definition.Description = A.Description;
    definition.IndexPageSize = A.IndexPageSize;
    definition.BlobBlockSize = A.BlobBlockSize;
    definition.LastAutoIncValue = A.LastAutoIncValue;
    // Numbers first: the index descriptors name their fields by number.
    int32_t highest = 0;
    if (KeepFieldNumbers)
        for (int i = 0; i < FFieldDefs->Count(); ++i) highest = std::max(highest, FFieldDefs->Items(i)->FieldNo());
    // A new table numbers its fields 1, 2, 3 by position, whatever they held before. When numbers
    // are kept, only a zero is replaced: 1, 4, 0, 0 becomes 1, 4, 5, 6, so a gap left by a removed
    // field is not reused.
    for (int i = 0; i < FFieldDefs->Count(); ++i) {
        TVdbFieldDef* def = FFieldDefs->Items(i);
        if (!KeepFieldNumbers)
            def->SetFieldNo(i + 1);
        else if (def->FieldNo() == 0)
            def->SetFieldNo(++highest);
    }
    for (int i = 0; i < FFieldDefs->Count(); ++i) {
        TVdbFieldDef* def = FFieldDefs->Items(i);
        TFieldDesc& desc = definition.Fields.emplace_back();
        BuildFieldDescriptor(desc, def->Name(), def->FieldNo(), def->DataType(), def->Size(), def->Required(),
                             def->DefaultValue(), def->MinValue(), def->MaxValue(), def->Description(),
                             def->CharCase(), def->Compression());
    }
    PlacePrimaryIndexFirst(!KeepFieldNumbers);
    // The field names are resolved through the numbers assigned above. An empty TextIndexFields
    // gives a descriptor with a field count of zero.
    BuildIndexDescriptor(definition.Indexes[TextIndex], TextIndexDefinitionName, A.TextIndexFields, {}, {}, icFull,
                         true);
    const int count = FIndexDefs->Count();
    // Looking at the first item is enough, because PlacePrimaryIndexFirst has just moved any
    // primary definition there.
    const bool primary = count > 0 && FIndexDefs->Items(0)->Options().Contains(ixPrimary);
    for (int i = 0; i < count; ++i) {
        TVdbIndexDef* def = FIndexDefs->Items(i);
        // Slot 0 is kept for the primary index. Definitions P, A, B with P primary fill slots 0, 1
        // and 2; A and B alone fill slots 1 and 2 and leave slot 0 unwritten. SecondaryIndexCount
        // is 2 in both cases.
        BuildIndexDescriptor(definition.Indexes[static_cast<std::size_t>(primary ? i : i + 1)], def->Name(),
                             def->Fields(), def->Options(), def->DescFields(), def->Compression(), false);
    }
    definition.SecondaryIndexCount = primary ? count - 1 : count;
    // A null list leaves the stop words TTableDefinition starts with, whereas an empty list
    // replaces them with none.
    if (A.TextIndexStopWords != nullptr) definition.StopWords = *A.TextIndexStopWords;
    definition.SpaceChars = TextToCharSet(A.TextIndexSpaceChars);
    definition.IncludeChars = TextToCharSet(A.TextIndexIncludeChars);
    return definition;
}

void TVdbTable::CreateTable(const TTableAttributes& A) {
    CheckInactive();
    PrepareStructureDefs();
    CheckStructureLimits();
    TFlagScope flag(*this, dbfTable);
    // Created unopened, as there is no table to open yet. The flag is declared before the cursor,
    // so the cursor is freed first and the flag is still held while that happens.
    std::unique_ptr<TDataCursor> cursor = CreateTempCursor(false, true);
    // The new table has to be written, so the cursor is made writable whatever the component's
    // ReadOnly property says.
    cursor->ReadOnly = false;
    TTableDefinition definition = BuildDefinition(A, false);
    cursor->CreateTable(definition);
}

void TVdbTable::AlterTable(int32_t LocaleID, uint16_t UserMajorVersion, uint16_t UserMinorVersion, bool Encrypted,
                           const std::string& Password, const std::string& Description, int32_t IndexPageSize,
                           int32_t BlobBlockSize, int32_t LastAutoIncValue, const std::string& TextIndexFields,
                           const std::vector<std::string>* TextIndexStopWords, const std::string& TextIndexSpaceChars,
                           const std::string& TextIndexIncludeChars, bool SuppressBackups) {
    // Filled by position as in CreateTable, so the argument order must stay in step with the
    // members of TTableAttributes.
    AlterTable(TTableAttributes{LocaleID, UserMajorVersion, UserMinorVersion, Encrypted, Password, Description,
                                IndexPageSize, BlobBlockSize, LastAutoIncValue, TextIndexFields, TextIndexStopWords,
                                TextIndexSpaceChars, TextIndexIncludeChars},
               SuppressBackups);
}

void TVdbTable::AlterTable(const TTableAttributes& A, bool SuppressBackups) {
    CheckInactive();
    PrepareStructureDefs();
    CheckStructureLimits();
    TFlagScope flag(*this, dbfTable);
    std::unique_ptr<TDataCursor> cursor = CreateTempCursor(false, true);
    TTableDefinition definition = BuildDefinition(A, true);
    // Declared after the cursor, so the relay is destroyed while the cursor it was installed on
    // still exists, also when AlterTable throws.
    relays::TRelayScope relay(*cursor, *this);
    relay.Progress<&TVdbDataSet::OnAlterProgress>();
    // The data loss relay is installed only when a handler is assigned to decide on the loss.
    if (OnDataLost) relay.DataLost();
    cursor->AlterTable(definition, SuppressBackups);
    // Reached only when the engine's call has returned. After a failure the definitions keep their
    // updated state, along with the numbers BuildDefinition gave them.
    FFieldDefs->SetUpdated(false);
    FIndexDefs->SetUpdated(false);
}

void TVdbTable::AddIndex(const std::string& Name, const std::string& Fields, TIndexOptions Options,
                         const std::string& DescFields, TIndexCompression Compression) {
    // The names in Fields are turned into numbers through the definitions, so these must be
    // current before the descriptor is built.
    FFieldDefs->Update();
    // ixDescending without a field list means the whole key: Fields "A;B" then marks both A and B
    // descending. A list that is given is used as it stands.
    const std::string descending = Options.Contains(ixDescending) && DescFields.empty() ? Fields : DescFields;
    TIndexDesc descriptor{};
    BuildIndexDescriptor(descriptor, Name, Fields, Options, descending, Compression, false);
    TFlagScope flag(*this, dbfIndexDefs);
    std::unique_ptr<TDataCursor> temp;
    // The index is added through the open table's own cursor, so a pending edit has to be settled
    // before the engine starts on the records.
    if (Active()) {
        CheckBrowseMode();
        CursorPosChanged();
    }
    // The exclusive request concerns a temporary cursor; an open table's cursor is used as it was
    // opened. The temporary one is owned by temp, declared before the relay so that it outlives
    // it.
    TDataCursor& cursor = WorkCursor(temp, true, true);
    relays::TRelayScope relay(cursor, *this);
    relay.Progress<&TVdbDataSet::OnIndexProgress>();
    relay.DataLost();
    // Both relays are installed in any case; these options tell the engine whether a handler is
    // there to receive the reports.
    const TIndexBuildOptions options{.ReportDataLoss = static_cast<bool>(OnDataLost),
                                     .ReportProgress = static_cast<bool>(OnIndexProgress)};
    // The descriptor cannot say that it is the primary one, so the choice is made by which engine
    // method is called.
    if (Options.Contains(ixPrimary))
        cursor.AddPrimaryIndex(descriptor, options);
    else
        cursor.AddSecondaryIndex(descriptor, options);
    FIndexDefs->SetUpdated(false);
}

void TVdbTable::DeleteIndex(const std::string& Name) {
    TFlagScope flag(*this, dbfIndexDefs);
    if (Active()) CheckBrowseMode();
    std::unique_ptr<TDataCursor> temp;
    TDataCursor& cursor = WorkCursor(temp, true, true);
    cursor.DeleteIndex(Name);
    FIndexDefs->SetUpdated(false);
    // An empty temp means the open table's cursor did the work. If the deleted index was the
    // selected one, the selection is cleared so that the table does not go on naming an index that
    // is gone.
    if (temp == nullptr && SameText(FIndexSpec, Name)) SetIndexName(std::string());
}

void TVdbTable::DeleteTable() {
    CheckInactive();
    TFlagScope flag(*this, dbfTable);
    // The temporary cursor is unopened and exclusive. It lives only to the end of this statement,
    // so it is freed before the use flag is released.
    CreateTempCursor(false, true)->DeleteTable();
}

// --- Table information --------------------------------------------------------------------------------------------

int TVdbTable::GetTotalRecordCount() { return FCursor == nullptr ? 0 : FCursor->GetTableRecordCount(); }

namespace {

// Reads a value through the open cursor or a closed temporary one.
template <typename Read>
auto ReadTableValue(TVdbTable& Table, std::unique_ptr<TDataCursor>& Temp, TDataCursor* Open, bool OpenTemp,
                    const Read& ReadValue) {
    // Both returns must have the same type for auto to be deduced. The result is returned by
    // value, so it stays valid after the caller's Temp frees the cursor.
    if (Open != nullptr) return ReadValue(*Open);
    Temp = Table.CreateTempCursor(OpenTemp, false);
    return ReadValue(*Temp);
}

}  // namespace

// Read is an expression over c, the lambda's parameter, so each use has to call its cursor c. The
// false passed on leaves the temporary cursor of a closed table unopened, and it is requested
// shared.
#define VDB_TABLE_VALUE(Type, Method, Read)                                                 \
    Type TVdbTable::Method() {                                                               \
        TFlagScope flag(*this, dbfTable);                                                    \
        std::unique_ptr<TDataCursor> temp;                                                   \
        return ReadTableValue(*this, temp, FCursor, false, [](TDataCursor& c) { return Read; }); \
    }

VDB_TABLE_VALUE(int32_t, GetIndexPageSize, c.GetIndexPageSize())
VDB_TABLE_VALUE(int32_t, GetBlobBlockSize, c.GetBlobBlockSize())
VDB_TABLE_VALUE(int32_t, GetLastAutoIncValue, c.GetLastAutoIncValue())
VDB_TABLE_VALUE(std::string, GetTableVersion, c.GetVersionName())
VDB_TABLE_VALUE(uint16_t, GetUserMajorVersion, c.GetUserMajorVersion())
VDB_TABLE_VALUE(uint16_t, GetUserMinorVersion, c.GetUserMinorVersion())
VDB_TABLE_VALUE(int32_t, GetLocaleID, c.GetLocaleID())
VDB_TABLE_VALUE(bool, IsEncrypted, c.IsEncrypted())
VDB_TABLE_VALUE(std::string, GetPassword, c.GetPassword())
VDB_TABLE_VALUE(std::string, GetDescription, c.GetDescription())

#undef VDB_TABLE_VALUE

std::string TVdbTable::GetTextIndexFields() {
    TFlagScope flag(*this, dbfTable);
    // Unpacking turns field numbers into names through the definitions, so they are brought up to
    // date first; a number they lack would be missing from the result.
    FFieldDefs->Update();
    std::unique_ptr<TDataCursor> temp;
    // Unlike the single values above, this read asks for the temporary cursor to be opened. Only
    // the field list is returned; the other outputs are there because UnpackIndexDescriptor
    // requires them.
    return ReadTableValue(*this, temp, FCursor, true, [this](TDataCursor& c) {
        std::string name, fields, descFields;
        TIndexOptions options;
        TIndexCompression compression = icNone;
        UnpackIndexDescriptor(c.GetIndexDesc(TextIndex), TextIndex, name, fields, options, descFields, compression);
        return fields;
    });
}

}  // namespace vesora
