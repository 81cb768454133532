// Schema tables as engine definitions.
#include "data/table_structure.h"

#include <algorithm>
#include <cstdlib>

#include "engine/core/index_file.h"
#include "engine/core/locale_table.h"
#include "foundation/program_constants.h"
#include "platform/os/exceptions.h"
#include "platform/os/text_case.h"
#include "shell/options/option_environment.h"

namespace vesora {

namespace {

// The number (from 1) of a field of the table; raises for a name it lacks.
uint16_t FieldNumber(const Schema::TTable& table, std::string_view name) {
    for (std::size_t i = 0; i < table.Fields.size(); ++i)
        if (SameText(table.Fields[i].Name, name)) return static_cast<uint16_t>(i + 1);
    throw Exception("La table " + std::string(table.Name) + " n´a pas de champ " + std::string(name));
}

// Key fields from a ";" list; every index of the data directory is case-insensitive.
TIndexDesc MakeIndex(const Schema::TTable& table, std::string_view name, std::string_view fields, bool full) {
    TIndexDesc index = EmptyIndexDesc();
    index.SetName(name);
    index.CaseInsensitive = 1;
    index.Compression = full ? icFull : icNone;
    int count = 0;
    std::size_t start = 0;
    while (start <= fields.size()) {
        const std::size_t end = std::min(fields.find(';', start), fields.size());
        index.FieldNumbers[count++] = FieldNumber(table, fields.substr(start, end - start));
        start = end + 1;
    }
    index.FieldCount = static_cast<uint8_t>(count);
    return index;
}

}  // namespace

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

TTableDefinition MakeTableDefinition(const Schema::TTable& table, const TStructureSettings& settings) {
    TTableDefinition definition;
    definition.LocaleID = settings.LocaleID;
    definition.UserMajorVersion = table.ExpectedVersion;
    definition.UserMinorVersion = 0;
    definition.Encrypted = settings.Encrypted;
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
        desc.Size = field.Kind == Schema::TFieldKind::String ? field.Size : 0;
        desc.Required = field.Required ? 1 : 0;
        desc.SetDefault(field.Default);
        definition.Fields.push_back(desc);
    }

    definition.Indexes.fill(EmptyIndexDesc());
    if (!table.PrimaryKey.empty()) {
        definition.Indexes[PrimaryIndex] = MakeIndex(table, "", table.PrimaryKey, false);
        definition.Indexes[PrimaryIndex].Unique = 1;
    }
    int32_t slot = 0;
    for (const Schema::TIndex& index : table.Indexes)
        definition.Indexes[++slot] = MakeIndex(table, index.Name, index.Fields, index.FullCompression);
    definition.SecondaryIndexCount = slot;
    definition.Indexes[TextIndex] = DefaultTextIndexDesc();
    return definition;
}

void CreateDataTable(TDataDirectory& directory, const Schema::TTable& table, const TStructureSettings& settings) {
    TTableDefinition definition = MakeTableDefinition(table, settings);
    TDataCursor cursor(directory);
    cursor.SetTableName(std::string(table.Name));
    cursor.Exclusive = true;
    cursor.CreateTable(definition);
}

}  // namespace vesora
