// CREATE TABLE, ALTER TABLE, CREATE INDEX and DROP INDEX. Preparation turns
// the parsed column, key and option definitions into the engine's field and
// index descriptors; execution hands them to the table cursor.
//
// ALTER TABLE starts from the table's own definition and applies its column
// operations, then its primary-key operations, in statement order; it notes
// whether anything changed, and an ALTER that changes nothing never touches
// the table's files.
#include <algorithm>
#include <cstring>

#include "engine/core/data_directory.h"
#include "engine/core/data_engine.h"
#include "engine/core/data_session.h"
#include "engine/core/engine_errors.h"
#include "engine/core/field_types.h"
#include "engine/core/text_routines.h"
#include "engine/sql/data_query.h"
#include "engine/sql/query_statement.h"
#include "engine/sql/statement_kinds.h"
#include "engine/tables/data_cursor.h"

namespace vesora {

namespace {

// The query's TextIndex is the TEXT INDEX clause; this is the index slot.
constexpr int32_t TextIndexSlot = vesora::TextIndex;

TCharSet ToCharSet(const std::bitset<256>& set) {
    TCharSet result{};
    for (std::size_t c = 1; c < set.size(); ++c)
        if (set[c]) result[c / 8] = static_cast<uint8_t>(result[c / 8] | (1u << (c % 8)));
    return result;
}

bool SameName(const std::string& a, const std::string& b) { return vdblb::CompareNoCase(a, b) == 0; }

// The position (0-based) of the descriptor of that name; -1 when none.
int32_t FindField(const std::vector<TFieldDesc>& fields, const std::string& name) {
    for (std::size_t i = 0; i < fields.size(); ++i)
        if (SameName(fields[i].GetName(), name)) return static_cast<int32_t>(i);
    return -1;
}

// The parts of a column definition that both CREATE TABLE and ALTER TABLE
// ADD take whole; REDEFINE takes those it gives (see ApplyRedefine).
void ApplyType(TFieldDesc& desc, const TCreateField& field) {
    desc.DataType = field.DataType;
    desc.SubType = field.SubType;
    const bool sized = field.DataType == TYPE_STRING || field.DataType == TYPE_BYTES ||
                       field.DataType == TYPE_VARBYTES;
    desc.Size = sized ? static_cast<uint16_t>(field.Size) : 0;
    desc.Scale = field.DataType == TYPE_BCD ? field.Scale : 0;
}

TFieldDesc NewFieldDesc(const TCreateField& field, int32_t number) {
    TFieldDesc desc = EmptyFieldDesc();
    desc.FieldNo = static_cast<uint16_t>(number);
    desc.SetName(field.FieldName);
    desc.SetDescription(field.Description.Value);
    ApplyType(desc, field);
    desc.Required = field.Required ? 1 : 0;
    desc.CharCase = static_cast<uint8_t>(field.CharCase.Value);
    desc.SetDefault(field.DefaultValue.Value);
    desc.SetMinimum(field.MinValue.Value);
    desc.SetMaximum(field.MaxValue.Value);
    desc.Compression = static_cast<uint8_t>(field.Compression.Value);
    desc.Computed = 0;
    return desc;
}

// REDEFINE: each part given replaces the descriptor's; true when one was.
bool ApplyRedefine(TFieldDesc& desc, const TCreateField& field) {
    bool changed = false;
    if (field.DataType != 0) {
        ApplyType(desc, field);
        changed = true;
    }
    if (!field.NewFieldName.empty()) {
        desc.SetName(field.NewFieldName);
        changed = true;
    }
    if (field.Description.Given) {
        desc.SetDescription(field.Description.Value);
        changed = true;
    }
    if (field.CharCase.Given) {
        desc.CharCase = static_cast<uint8_t>(field.CharCase.Value);
        changed = true;
    }
    if (field.NullabilityGiven) {
        desc.Required = field.Required ? 1 : 0;
        changed = true;
    }
    if (field.DefaultValue.Given) {
        desc.SetDefault(field.DefaultValue.Value);
        changed = true;
    }
    if (field.MinValue.Given) {
        desc.SetMinimum(field.MinValue.Value);
        changed = true;
    }
    if (field.MaxValue.Given) {
        desc.SetMaximum(field.MaxValue.Value);
        changed = true;
    }
    if (field.Compression.Given) {
        desc.Compression = static_cast<uint8_t>(field.Compression.Value);
        changed = true;
    }
    return changed;
}

// A password the session does not hold yet is lent to it while the table is made.
class TLentPassword {
public:
    TLentPassword(TDataSession& session, bool encrypted, const std::string& password)
        : Session(session), Password(password), Lent(encrypted && !session.HasPassword(password)) {
        if (Lent) Session.AddPassword(Password);
    }
    ~TLentPassword() {
        if (!Lent) return;
        try {
            Session.RemovePassword(Password);
        } catch (...) {
        }
    }
    TLentPassword(const TLentPassword&) = delete;
    TLentPassword& operator=(const TLentPassword&) = delete;

private:
    TDataSession& Session;
    std::string Password;
    bool Lent;
};

// The cursor is closed again, and the statement's handlers taken off it,
// however the work ends.
class TClosing {
public:
    explicit TClosing(TDataCursor& cursor) : Cursor(cursor) {}
    ~TClosing() {
        Cursor.SetProgressHandler(nullptr, nullptr);
        Cursor.SetDataLostHandler(nullptr, nullptr);
        try {
            if (Cursor.IsOpen()) Cursor.CloseCursor(false);
        } catch (...) {
        }
    }
    TClosing(const TClosing&) = delete;
    TClosing& operator=(const TClosing&) = delete;

private:
    TDataCursor& Cursor;
};

void OpenExclusive(TDataCursor& cursor, bool exclusive) {
    if (cursor.IsOpen()) cursor.CloseCursor(false);
    cursor.Exclusive = exclusive;
    cursor.OpenCursor();
}

}  // namespace

// --- Descriptors --------------------------------------------------------------------------------------------

void TDataQuery::BuildDefinitionDescriptors() {
    TableDefinition = TTableDefinition{};
    NewIndexDesc = EmptyIndexDesc();
    StructureChanged = false;
    TableMissing = false;
    switch (StatementType) {
        case stCreateTable:
            PrepareCreateTable();
            return;
        case stAlterTable:
            PrepareAlterTable();
            return;
        default:
            PrepareCreateIndex();
            return;
    }
}

int32_t TDataQuery::ResolveKeyField(const TCreateIndexField& keyField, const std::vector<TFieldDesc>& fields) const {
    const int32_t position = FindField(fields, keyField.FieldName);
    if (position >= 0) return fields[static_cast<std::size_t>(position)].FieldNo;
    if (SameName(keyField.FieldName, "RecordID")) return -1;
    if (SameName(keyField.FieldName, "RecordHash")) return -2;
    if (keyField.ColumnToken) Owner.GetVerifier().RaiseExpectedItem(*keyField.ColumnToken, "column name");
    RaiseExecutionError("Expected column name but instead found " + keyField.FieldName);
}

TIndexDesc TDataQuery::BuildIndexDesc(const TCreateIndex& index, const std::vector<TFieldDesc>& fields) const {
    TIndexDesc desc = EmptyIndexDesc();
    desc.SetName(index.IndexName);
    desc.Unique = index.Unique ? 1 : 0;
    desc.CaseInsensitive = index.NoCase ? 1 : 0;
    desc.Compression = static_cast<uint8_t>(index.Compression);
    // The descriptor holds MaxKeyFields fields; the engine refuses more.
    if (index.Fields.size() > static_cast<std::size_t>(MaxKeyFields))
        Owner.GetSession().Engine().RaiseError(VDB_INVALIDIDXDESC,
                                               {.TableName = TargetTableName, .IndexName = index.IndexName});
    uint8_t count = 0;
    for (const auto& field : index.Fields) {
        desc.FieldNumbers[count] = static_cast<uint16_t>(ResolveKeyField(*field, fields));
        if (field->Descending) {
            desc.FieldDescending[count] = 1;
            desc.Descending = 1;
        }
        ++count;
    }
    desc.FieldCount = count;
    return desc;
}

void TDataQuery::BuildTextIndexDesc(const std::vector<TFieldDesc>& fields) {
    TIndexDesc desc = BuildIndexDesc(*TextIndex, fields);
    desc.SetName(TextIndexName);
    desc.Unique = 0;
    desc.CaseInsensitive = 0;
    desc.Descending = 0;
    std::memset(desc.FieldDescending, 0, sizeof desc.FieldDescending);
    desc.Compression = icFull;
    desc.Uncounted = 1;
    TableDefinition.Indexes[TextIndexSlot] = desc;
}

// --- CREATE TABLE ---------------------------------------------------------------------------------------------

void TDataQuery::PrepareCreateTable() {
    SetResultDestination();
    TTableDefinition& definition = TableDefinition;
    int32_t number = 0;
    for (const auto& field : CreateFields)
        definition.Fields.push_back(NewFieldDesc(*field, ++number));
    // The first key definition is the primary index, unless a PRIMARY KEY
    // stands later: then that one is, and the UNIQUE columns before it are
    // secondary indexes in their order.
    std::vector<const TCreateIndex*> keys;
    for (const auto& index : CreateIndexes)
        keys.push_back(index.get());
    const auto primary = std::find_if(keys.begin(), keys.end(),
                                      [](const TCreateIndex* index) { return index->IndexName.empty(); });
    if (primary != keys.end()) std::rotate(keys.begin(), primary, primary + 1);
    if (keys.size() > static_cast<std::size_t>(MaxSecondaryIndexes) + 1)
        Owner.GetSession().Engine().RaiseError(VDB_INDEXLIMIT, {.TableName = TargetTableName});
    for (std::size_t i = 0; i < keys.size(); ++i)
        definition.Indexes[i] = BuildIndexDesc(*keys[i], definition.Fields);
    definition.SecondaryIndexCount = keys.empty() ? 0 : static_cast<int32_t>(keys.size()) - 1;
    // Without a key the primary index stays empty: the engine makes it the RecordID one.
    if (TextIndex) BuildTextIndexDesc(definition.Fields);

    definition.LocaleID = static_cast<int32_t>(LocaleID.Value);
    definition.UserMajorVersion = static_cast<uint16_t>(UserMajorVersion.Value);
    definition.UserMinorVersion = static_cast<uint16_t>(UserMinorVersion.Value);
    definition.Description = Description.Value;
    definition.IndexPageSize = IndexPageSize.Value;
    definition.BlobBlockSize = BlobBlockSize.Value;
    definition.LastAutoIncValue = LastAutoIncValue.Value;
    definition.Encrypted = Encrypted;
    definition.Password = Password.Value;
    if (StopWords.Given) definition.StopWords = StopWords.Value;
    if (SpaceChars.Given) definition.SpaceChars = ToCharSet(SpaceChars.Value);
    if (IncludeChars.Given) definition.IncludeChars = ToCharSet(IncludeChars.Value);
}

void TDataQuery::ExecuteCreateTable() {
    TDataCursor& cursor = *ResultCursor;
    cursor.Exclusive = true;
    if (IfNotExists && cursor.Directory.TableExists(cursor.TableName(), false)) return;
    // The engine completes the descriptors in place: the built ones stay as they are.
    TTableDefinition definition = TableDefinition;
    TLentPassword lent(Owner.GetSession(), definition.Encrypted, definition.Password);
    cursor.CreateTable(definition);
}

// --- ALTER TABLE ------------------------------------------------------------------------------------------------

void TDataQuery::PrepareAlterTable() {
    SetResultDestination();
    BuildAlterDefinition();
}

void TDataQuery::BuildAlterDefinition() {
    TableDefinition = TTableDefinition{};
    StructureChanged = false;
    TableMissing = false;
    TDataCursor& cursor = *ResultCursor;
    if (IfExists && !cursor.Directory.TableExists(cursor.TableName(), false)) {
        TableMissing = true;
        return;
    }
    TClosing closing(cursor);
    OpenExclusive(cursor, true);
    ApplyAlterOptions(cursor);
    TableDefinition.Fields = cursor.FieldDescs();
    for (TFieldDesc& field : TableDefinition.Fields)
        std::fill(std::begin(field.Work), std::end(field.Work), uint8_t{0});
    ApplyColumnOperations();
    ApplyPrimaryKeyOperations(cursor);
    TableDefinition.Indexes[TextIndexSlot] = cursor.GetIndexDesc(TextIndexSlot);
    if (TextIndex) {
        BuildTextIndexDesc(TableDefinition.Fields);
        StructureChanged = true;
    }
}

void TDataQuery::ApplyAlterOptions(TDataCursor& table) {
    TTableDefinition& definition = TableDefinition;
    bool given = false;
    const auto take = [&](auto& option, auto fromTable) {
        if (option.Given)
            given = true;
        else
            option.Value = fromTable;
    };
    if (Password.Given) {
        given = true;
    } else {
        Encrypted = table.IsEncrypted();
        Password.Value = table.GetPassword();
    }
    take(LocaleID, static_cast<uint32_t>(table.GetLocaleID()));
    take(IndexPageSize, table.GetIndexPageSize());
    take(BlobBlockSize, table.GetBlobBlockSize());
    take(Description, table.GetDescription());
    take(UserMajorVersion, static_cast<int32_t>(table.GetUserMajorVersion()));
    take(UserMinorVersion, static_cast<int32_t>(table.GetUserMinorVersion()));
    take(LastAutoIncValue, table.GetLastAutoIncValue());
    if (StopWords.Given || SpaceChars.Given || IncludeChars.Given) given = true;
    if (given) StructureChanged = true;

    definition.LocaleID = static_cast<int32_t>(LocaleID.Value);
    definition.UserMajorVersion = static_cast<uint16_t>(UserMajorVersion.Value);
    definition.UserMinorVersion = static_cast<uint16_t>(UserMinorVersion.Value);
    definition.Description = Description.Value;
    definition.IndexPageSize = IndexPageSize.Value;
    definition.BlobBlockSize = BlobBlockSize.Value;
    definition.LastAutoIncValue = LastAutoIncValue.Value;
    definition.Encrypted = Encrypted;
    definition.Password = Password.Value;
    // The text-index words and characters: the statement's, else the table's own.
    if (StopWords.Given) {
        definition.StopWords = StopWords.Value;
    } else {
        const TLocaleStringList& words = table.GetStopWords();
        std::vector<std::string> list;
        for (int32_t i = 0; i < words.Count(); ++i)
            list.push_back(words[i]);
        definition.StopWords = std::move(list);
    }
    definition.SpaceChars = SpaceChars.Given ? ToCharSet(SpaceChars.Value) : table.GetSpaceChars();
    definition.IncludeChars = IncludeChars.Given ? ToCharSet(IncludeChars.Value) : table.GetIncludeChars();
}

void TDataQuery::ApplyColumnOperations() {
    std::vector<TFieldDesc>& fields = TableDefinition.Fields;
    uint16_t nextNumber = 0;
    for (const TFieldDesc& field : fields)
        nextNumber = std::max(nextNumber, field.FieldNo);
    for (const auto& item : CreateFields) {
        const TCreateField& field = *item;
        const int32_t found = FindField(fields, field.FieldName);
        if (field.Add) {
            if (found >= 0) {
                if (field.IfNotExists) continue;
                RaiseAt(*field.NameToken, "Duplicate " + field.FieldName + " column not allowed");
            }
            StructureChanged = true;
            const TFieldDesc desc = NewFieldDesc(field, ++nextNumber);
            const auto count = static_cast<int32_t>(fields.size()) + 1;
            if (field.Position >= 1 && field.Position <= count)
                fields.insert(fields.begin() + (field.Position - 1), desc);
            else
                fields.push_back(desc);
            continue;
        }
        if (found < 0) {
            if (field.IfExists) continue;
            Owner.GetVerifier().RaiseExpectedItem(*field.NameToken, "column name");
        }
        if (field.Drop) {
            fields.erase(fields.begin() + found);
            StructureChanged = true;
            continue;
        }
        // REDEFINE: AT n moves the field first (past the end: last).
        int32_t position = found;
        if (field.Position >= 1) {
            const auto last = static_cast<int32_t>(fields.size()) - 1;
            const int32_t target = std::min(field.Position - 1, last);
            if (target != found) {
                const TFieldDesc moved = fields[static_cast<std::size_t>(found)];
                fields.erase(fields.begin() + found);
                fields.insert(fields.begin() + target, moved);
                position = target;
                StructureChanged = true;
            }
        }
        if (ApplyRedefine(fields[static_cast<std::size_t>(position)], field)) StructureChanged = true;
    }
}

void TDataQuery::ApplyPrimaryKeyOperations(TDataCursor& table) {
    TTableDefinition& definition = TableDefinition;
    const int32_t secondary = table.GetSecondaryIndexCount();
    for (int32_t n = 0; n <= secondary; ++n)
        definition.Indexes[static_cast<std::size_t>(n)] = table.GetIndexDesc(n);
    definition.SecondaryIndexCount = secondary;
    bool dropped = false;
    for (const auto& index : CreateIndexes) {
        StructureChanged = true;
        if (index->Drop) {
            definition.Indexes[0] = EmptyIndexDesc();
            dropped = true;
            continue;
        }
        if (index->Add && !dropped && !table.IsDefaultPrimaryIndex())
            RaiseAt(index->Line, index->Column, "Cannot REDEFINE an existing primary index using the ADD keyword");
        definition.Indexes[0] = BuildIndexDesc(*index, definition.Fields);
    }
}

void TDataQuery::ExecuteAlterTable() {
    TDataCursor& cursor = *ResultCursor;
    // The engine matches old and new fields by number, and an alteration
    // numbers the fields anew: every run starts from the table as it stands
    // then (its own last run, or another statement, may have altered it),
    // never from descriptors of the table as it was prepared.
    BuildAlterDefinition();
    if (TableMissing || !StructureChanged) return;
    if (IfExists && !cursor.Directory.TableExists(cursor.TableName(), false)) return;
    TClosing closing(cursor);
    if (cursor.IsOpen()) cursor.CloseCursor(false);
    cursor.Exclusive = true;
    RouteHandlers(cursor, true, false, true, false);
    // The engine completes the descriptors in place: the built ones stay as they are.
    TTableDefinition definition = TableDefinition;
    TLentPassword lent(Owner.GetSession(), definition.Encrypted, definition.Password);
    cursor.AlterTable(definition, NoBackup);
}

// --- CREATE INDEX and DROP INDEX ------------------------------------------------------------------------------------

void TDataQuery::PrepareCreateIndex() {
    SetResultDestination();
    TDataCursor& cursor = *ResultCursor;
    TClosing closing(cursor);
    OpenExclusive(cursor, true);
    NewIndexDesc = BuildIndexDesc(*CreateIndexes.front(), cursor.FieldDescs());
}

void TDataQuery::ExecuteCreateIndex() {
    TDataCursor& cursor = *ResultCursor;
    TClosing closing(cursor);
    OpenExclusive(cursor, false);
    if (IfNotExists && cursor.IndexExists(NewIndexDesc.GetName())) return;
    OpenExclusive(cursor, true);
    // The key fields are named: their numbers are those of the table as it
    // stands now, which an alteration since the preparation may have changed.
    NewIndexDesc = BuildIndexDesc(*CreateIndexes.front(), cursor.FieldDescs());
    RouteHandlers(cursor, true, false, true, false);
    cursor.AddSecondaryIndex(NewIndexDesc);
}

void TDataQuery::ExecuteDropIndex() {
    TDataCursor& cursor = *ResultCursor;
    TClosing closing(cursor);
    OpenExclusive(cursor, true);
    if (SameName(IndexName, "PRIMARY")) {
        if (IfExists && cursor.IsDefaultPrimaryIndex()) return;
        cursor.DeleteIndex("");
        return;
    }
    if (IfExists && !cursor.IndexExists(IndexName)) return;
    cursor.DeleteIndex(IndexName);
}

}  // namespace vesora
