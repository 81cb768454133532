// Schema tables as engine definitions.
#include "data/table_structure.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "engine/core/field_types.h"
#include "engine/core/index_file.h"
#include "engine/core/locale_table.h"
#include "engine/core/value_conversion.h"
#include "foundation/program_constants.h"
#include "platform/os/exceptions.h"
#include "platform/os/text_case.h"
#include "foundation/options/option_environment.h"

namespace vesora {

namespace {

// The number (from 1) of a field of the table; raises for a name it lacks.
uint16_t FieldNumber(const Schema::TTable& table, std::string_view name) {
    // Counts positions in Fields order, the same order in which MakeTableDefinition hands out
    // FieldNo, so an index's key numbers point at the right fields only while both walk the list
    // alike.
    for (std::size_t i = 0; i < table.Fields.size(); ++i)
        if (SameText(table.Fields[i].Name, name)) return static_cast<uint16_t>(i + 1);
    throw Exception("La table " + std::string(table.Name) + " n'a pas de champ " + std::string(name));
}

// Key fields from a ";" list; every index of the data directory is case-insensitive.
TIndexDesc MakeIndex(const Schema::TTable& table, std::string_view name, std::string_view fields, bool full) {
    TIndexDesc index = EmptyIndexDesc();
    index.SetName(name);
    index.CaseInsensitive = 1;
    index.Compression = full ? icFull : icNone;
    int count = 0;
    std::size_t start = 0;
    // Cuts the list at each ";". For "A;BC" the first pass takes 0 to 1, the second 2 to 4, and
    // start becomes 5, past the size of 4. Because of the <=, an empty list or a trailing ";"
    // still gives one empty name, which FieldNumber looks up and normally rejects.
    while (start <= fields.size()) {
        const std::size_t end = std::min(fields.find(';', start), fields.size());
        index.FieldNumbers[count++] = FieldNumber(table, fields.substr(start, end - start));
        start = end + 1;
    }
    index.FieldCount = static_cast<uint8_t>(count);
    return index;
}

// Replaces value with the raw bytes of number in the machine's own byte order; the type given by
// the caller fixes the stored width, 2 bytes for int16_t, 8 for double.
template <typename T>
void Store(std::vector<uint8_t>& value, T number) {
    value.assign(sizeof number, 0);
    std::memcpy(value.data(), &number, sizeof number);
}

// The stored form of a starting row's value, which InitialRows::Check has
// found to be one of the field's kind.
std::vector<uint8_t> StoredValue(const Schema::TField& field, const std::string& text) {
    using K = Schema::TFieldKind;
    std::vector<uint8_t> value;
    switch (field.Kind) {
        // The limit counts bytes, not characters, and leaves out the terminator: a field of size 5
        // accepts 5 bytes and yields a value of 6.
        case K::String:
            if (text.size() > field.Size)
                throw Exception("« " + text + " » dépasse les " + std::to_string(field.Size) + " octets du champ " +
                                std::string(field.Name));
            value.assign(text.begin(), text.end());
            value.push_back(0);
            break;
        // Stored in 16 bits; only the exact text "True" gives 1, any other spelling gives 0.
        case K::Boolean: Store<uint16_t>(value, text == "True" ? 1 : 0); break;
        case K::SmallInt: Store<int16_t>(value, static_cast<int16_t>(std::stol(text))); break;
        case K::Integer:
        case K::AutoInc: Store<int32_t>(value, static_cast<int32_t>(std::stol(text))); break;
        case K::Float: Store<double>(value, vdblb::ParseAnsiFloat(text)); break;
        case K::Date:
        case K::Time:
        case K::TimeStamp:
            // The text is parsed in place, so the buffer gets the full engine value size up front.
            // Copying at most one byte less keeps a zero after the text.
            value.assign(MaxValueBufferSize, 0);
            std::memcpy(value.data(), text.data(), std::min<std::size_t>(text.size(), MaxValueBufferSize - 1));
            if (!vdblb::ParseAnsiDateTimeValue(value.data(), Schema::EngineTypeOf(field.Kind).DataType))
                throw Exception("« " + text + " » n'est pas une valeur du champ " + std::string(field.Name));
            break;
        // Memo fields end here too; AppendInitialRows writes them as BLOBs and does not call this
        // function for them.
        default: throw Exception("Le champ " + std::string(field.Name) + " ne prend pas de valeur initiale");
    }
    return value;
}

}  // namespace

// The first variable that is set and not empty decides alone. If its locale is unknown or not
// installed, the result is FallbackLocaleId and the later variables are not tried, so an unusable
// LC_ALL hides a good LANG.
int32_t SystemLocaleId() {
    for (const char* variable : {"LC_ALL", "LC_COLLATE", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value == nullptr || *value == '\0') continue;
        const uint32_t id = LanguageIdFromLocaleName(value);
        return id != 0 && vdblb::IsLocaleInstalled(id) ? static_cast<int32_t>(id) : FallbackLocaleId;
    }
    return FallbackLocaleId;
}

TStructureSettings DataTableSettings() {
    return {.LocaleID = SystemLocaleId(), .Encrypted = true, .Password = Constantes::GetTablePassword()};
}

// Translates a schema table into the engine's definition without touching the disk;
// CreateDataTable passes the result to the cursor. A key or index naming a field the table lacks
// raises here, before anything is created.
TTableDefinition MakeTableDefinition(const Schema::TTable& table, const TStructureSettings& settings) {
    TTableDefinition definition;
    definition.LocaleID = settings.LocaleID;
    definition.UserMajorVersion = table.ExpectedVersion;
    definition.UserMinorVersion = 0;
    definition.Encrypted = settings.Encrypted;
    // The password is dropped when encryption is off, so the definition never carries one it does
    // not use.
    definition.Password = settings.Encrypted ? settings.Password : std::string();
    definition.BlobBlockSize = DataTableBlobBlockSize;
    definition.IndexPageSize = DataTableIndexPageSize;

    uint16_t number = 0;
    for (const Schema::TField& field : table.Fields) {
        TFieldDesc desc = EmptyFieldDesc();
        desc.FieldNo = ++number;
        desc.SetName(field.Name);
        const Schema::TEngineType type = Schema::EngineTypeOf(field.Kind);
        desc.DataType = type.DataType;
        desc.SubType = type.SubType;
        // Only strings carry a length of their own; every other kind passes 0.
        desc.Size = field.Kind == Schema::TFieldKind::String ? field.Size : 0;
        desc.Required = field.Required ? 1 : 0;
        desc.SetDefault(field.Default);
        definition.Fields.push_back(desc);
    }

    // Every slot starts as an empty description, so a table without a primary key and the unused
    // secondary slots hold defined values.
    definition.Indexes.fill(EmptyIndexDesc());
    if (!table.PrimaryKey.empty()) {
        // The primary index has an empty name and no compression; MakeIndex leaves uniqueness to
        // be set here.
        definition.Indexes[PrimaryIndex] = MakeIndex(table, "", table.PrimaryKey, false);
        definition.Indexes[PrimaryIndex].Unique = 1;
    }
    // Incremented before use, so secondary indexes start at slot 1: three of them fill 1, 2 and 3,
    // and slot ends as their count.
    int32_t slot = 0;
    for (const Schema::TIndex& index : table.Indexes)
        definition.Indexes[++slot] = MakeIndex(table, index.Name, index.Fields, index.FullCompression);
    definition.SecondaryIndexCount = slot;
    definition.Indexes[TextIndex] = DefaultTextIndexDesc();
    return definition;
}

// Opens the table exclusively for its creation; the cursor lives only for this call, and the new
// table has no rows until AppendInitialRows adds them.
void CreateDataTable(TDataDirectory& directory, const Schema::TTable& table, const TStructureSettings& settings) {
    TTableDefinition definition = MakeTableDefinition(table, settings);
    TDataCursor cursor(directory);
    cursor.SetTableName(std::string(table.Name));
    cursor.Exclusive = true;
    cursor.CreateTable(definition);
}

// Resolves all columns before the first append, so an unknown table or column raises with no row
// written. A bad value raises later, when the rows before it have already been appended.
void AppendInitialRows(TDataDirectory& directory, const TInitialRows& rows) {
    const Schema::TTable* table = Schema::FindTable(rows.Table);
    if (table == nullptr) throw Exception("Lignes initiales d'une table inconnue : " + rows.Table);
    TDataCursor cursor(directory);
    cursor.SetTableName(rows.Table);
    cursor.Exclusive = true;
    cursor.OpenCursor();
    std::vector<const Schema::TField*> fields;
    std::vector<int32_t> numbers;
    for (const std::string& column : rows.Columns) {
        const Schema::TField* field = table->FindField(column);
        if (field == nullptr) throw Exception("Lignes initiales de " + rows.Table + " : pas de champ " + column);
        fields.push_back(field);
        // Taken from the opened table, not from the schema position, since the record buffer
        // follows the table's actual layout.
        numbers.push_back(cursor.GetFieldDescByName(column).FieldNo);
    }
    // One buffer serves all rows; InitNewRecord resets it each time so that columns not listed do
    // not keep the previous row's values.
    std::vector<uint8_t> record(static_cast<std::size_t>(cursor.GetRecordSize()), 0);
    for (const auto& row : rows.Rows) {
        cursor.InitNewRecord(record.data());
        for (std::size_t c = 0; c < fields.size(); ++c) {
            // Values pair with Columns by position, so a row needs at least as many entries as
            // there are columns.
            const std::optional<std::string>& text = row[c];
            // An absent value is passed as a null pointer, whereas an empty text goes on to the
            // branches below and becomes a string holding just its terminator.
            if (!text) {
                cursor.SetFieldValue(numbers[c], record.data(), nullptr);
            } else if (fields[c]->Kind == Schema::TFieldKind::Memo) {
                // The BLOB is opened for writing before its bytes go in, and the length is passed
                // explicitly, so no terminator is added.
                cursor.OpenBlob(numbers[c], record.data(), BlobWrite);
                cursor.WriteBlob(numbers[c], record.data(), false, 0, static_cast<int32_t>(text->size()),
                                 reinterpret_cast<const uint8_t*>(text->data()));
            } else {
                const std::vector<uint8_t> value = StoredValue(*fields[c], *text);
                cursor.SetFieldValue(numbers[c], record.data(), value.data());
            }
        }
        cursor.AppendRecord(record.data(), {.Reposition = false});
        // Comes after the append, which still needs the row's BLOBs, and before the buffer is
        // reused for the next row.
        cursor.FreeAllBlobs(true, true);
    }
    // Flushes once for the whole batch; an exception in the loop leaves the function before this
    // point.
    cursor.FlushBuffers({.Force = true, .BlobsChanged = true, .IndexesChanged = true, .DataChanged = true});
}

}  // namespace vesora
