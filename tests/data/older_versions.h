// Tables of the data directory as older versions of the program left them,
// made from the schema by undoing the version steps from the expected
// version down: a field a step adds is taken away, a size or default a step
// sets goes back to the one an earlier step gave (or, with none, to a smaller
// size and no default), a dropped field comes back with the type its pass
// reads, an index a step adds, redefines or makes non-unique goes back to its
// older form. What the steps do not say of the older tables (the types of
// dropped fields, older index fields) is declared here.
//
// Also: a table's structure as a comparable description (field order
// aside), and rows written through the engine's table component.
#pragma once

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "data/schema.h"
#include "data/table_structure.h"
#include "data/version_steps.h"
#include "engine/components/table_component.h"
#include "engine/core/data_directory.h"
#include "engine/core/data_engine.h"
#include "engine/core/data_session.h"
#include "foundation/program_constants.h"
#include "platform/db/field.h"
#include "platform/os/text_case.h"

namespace vesora::testing {

struct TOlderField {
    std::string Name;
    Schema::TFieldKind Kind = Schema::TFieldKind::Integer;
    std::uint16_t Size = 0;
    std::string Default;
    bool Required = false;
};

struct TOlderIndex {
    std::string Name;
    std::string Fields;
    bool Unique = false;
    bool Full = false;
};

struct TOlderStructure {
    std::string Table;
    std::uint16_t Version = 0;
    std::vector<TOlderField> Fields;
    std::string PrimaryKey;
    std::vector<TOlderIndex> Indexes;
};

namespace older {

using K = Schema::TFieldKind;
using VersionSteps::TChange;
using VersionSteps::TChangeKind;

// Fields the steps drop that no step added: their older types.
inline std::optional<TOlderField> DroppedField(std::string_view table, std::string_view name) {
    static const std::map<std::pair<std::string, std::string>, TOlderField> fields = {
        {{"BdDirecc", "Direccion"}, {"Direccion", K::String, 100}},
        {{"BdDirecc", "eMail"}, {"eMail", K::String, 50}},
        {{"BdDirecc", "Web"}, {"Web", K::String, 50}},
        {{"BdAvisos", "Periodo"}, {"Periodo", K::Integer}},
        {{"BdAvisos", "Dia"}, {"Dia", K::SmallInt}},
        {{"BdAvisos", "DiaSemana"}, {"DiaSemana", K::SmallInt}},
        {{"BdAvisos", "Mes"}, {"Mes", K::SmallInt}},
        {{"BdAvisos", "FechaFin"}, {"FechaFin", K::TimeStamp}},
        {{"BdAvisos", "HoraFin"}, {"HoraFin", K::Time}},
        {{"BdTareas", "Periodo"}, {"Periodo", K::Integer}},
        {{"BdTareas", "UnidadPeriodo"}, {"UnidadPeriodo", K::SmallInt}},
        {{"BdFichas", "Valor"}, {"Valor", K::String, 100}},
    };
    const auto found = fields.find({std::string(table), std::string(name)});
    if (found == fields.end()) return std::nullopt;
    return found->second;
}

// Index fields before a step redefined the index.
inline std::string OlderIndexFields(std::string_view table, std::string_view index) {
    if (table == "BdTareas" && index == "IndEsperada") return "FechaEspIni;Descripcion";
    if (table == "BdMsgUsr" && index == "IndNombre") return "sUsuario";
    return {};
}

// The history table's first index before version 2.
inline const TOlderIndex kOlderHistoryIndex{"IndHistorial", "Fecha;sDescripcion"};

inline TOlderField* FindField(TOlderStructure& s, std::string_view name) {
    for (TOlderField& field : s.Fields)
        if (SameText(field.Name, name)) return &field;
    return nullptr;
}

inline TOlderIndex* FindIndex(TOlderStructure& s, std::string_view name) {
    for (TOlderIndex& index : s.Indexes)
        if (SameText(index.Name, name)) return &index;
    return nullptr;
}

// What the steps of the table before `before` (an index into Steps()) last
// made of a field: its add or its latest size or default.
inline const TChange* EarlierChange(std::string_view table, std::size_t before, std::string_view name,
                                    std::initializer_list<TChangeKind> kinds) {
    const TChange* found = nullptr;
    const auto steps = VersionSteps::Steps();
    for (std::size_t i = 0; i < before; ++i) {
        if (steps[i].Table != table) continue;
        for (const TChange& change : steps[i].Changes)
            if (SameText(change.Name, name) && std::find(kinds.begin(), kinds.end(), change.Kind) != kinds.end())
                found = &change;
    }
    return found;
}

}  // namespace older

// The structure of a table at an older user version.
inline TOlderStructure OlderStructure(const Schema::TTable& table, std::uint16_t version) {
    using namespace older;
    TOlderStructure s{.Table = std::string(table.Name), .Version = version, .PrimaryKey = std::string(table.PrimaryKey)};
    for (const Schema::TField& field : table.Fields)
        s.Fields.push_back(
            {std::string(field.Name), field.Kind, field.Size, std::string(field.Default), field.Required});
    for (const Schema::TIndex& index : table.Indexes)
        s.Indexes.push_back({std::string(index.Name), std::string(index.Fields), false, index.FullCompression});
    const auto steps = VersionSteps::Steps();
    for (std::size_t i = steps.size(); i-- > 0;) {
        const VersionSteps::TStep& step = steps[i];
        if (step.Table != table.Name || !step.Applies(version)) continue;
        for (auto change = step.Changes.rbegin(); change != step.Changes.rend(); ++change) {
            const std::string name(change->Name);
            switch (change->Kind) {
                case TChangeKind::AddField:
                    std::erase_if(s.Fields, [&](const TOlderField& f) { return SameText(f.Name, name); });
                    break;
                case TChangeKind::Resize: {
                    const TChange* earlier = EarlierChange(table.Name, i, name, {TChangeKind::AddField, TChangeKind::Resize});
                    FindField(s, name)->Size = earlier != nullptr ? earlier->Size
                                                                  : static_cast<std::uint16_t>(change->Size * 2 / 3);
                    break;
                }
                case TChangeKind::SetDefault: {
                    const TChange* earlier = EarlierChange(table.Name, i, name, {TChangeKind::AddField});
                    FindField(s, name)->Default = earlier != nullptr ? std::string(earlier->Text) : std::string();
                    break;
                }
                case TChangeKind::Retype: FindField(s, name)->Kind = K::Date; break;
                case TChangeKind::DropField: {
                    const TChange* added = EarlierChange(table.Name, i, name, {TChangeKind::AddField});
                    if (added != nullptr)
                        s.Fields.push_back({name, added->FieldKind, added->Size, std::string(added->Text)});
                    else
                        s.Fields.push_back(*DroppedField(table.Name, name));
                    break;
                }
                case TChangeKind::RemoveUnique: FindIndex(s, name)->Unique = true; break;
                case TChangeKind::SetIndexFields: FindIndex(s, name)->Fields = OlderIndexFields(table.Name, name); break;
                case TChangeKind::AddIndex:
                    std::erase_if(s.Indexes, [&](const TOlderIndex& x) { return SameText(x.Name, name); });
                    break;
                case TChangeKind::DeleteIndex:
                    s.Indexes.push_back({name, OlderIndexFields(table.Name, name)});
                    break;
                case TChangeKind::RemoveFirstIndex: s.Indexes.insert(s.Indexes.begin(), kOlderHistoryIndex); break;
                default: break;
            }
        }
    }
    return s;
}

// Creates the table in folder (closed), enciphered with the table password,
// with the given locale.
inline void CreateOlderTable(const std::string& folder, const TOlderStructure& s,
                             std::int32_t locale = SystemLocaleId()) {
    std::vector<Schema::TField> fields;
    for (const TOlderField& f : s.Fields)
        fields.push_back({.Name = f.Name, .Kind = f.Kind, .Size = f.Size, .Required = f.Required, .Default = f.Default});
    std::vector<Schema::TIndex> indexes;
    for (const TOlderIndex& x : s.Indexes) indexes.push_back({x.Name, x.Fields, x.Full});
    const Schema::TTable view{s.Table, s.Version, fields, s.PrimaryKey, indexes, {}};
    TStructureSettings settings = DataTableSettings();
    settings.LocaleID = locale;
    TTableDefinition definition = MakeTableDefinition(view, settings);
    for (std::size_t i = 0; i < s.Indexes.size(); ++i) definition.Indexes[i + 1].Unique = s.Indexes[i].Unique ? 1 : 0;
    TDataEngine engine;
    engine.StartEngine("vdb.lck");
    TDataSession& session = *engine.CreateSession();
    session.AddPassword(Constantes::GetTablePassword());
    TDataDirectory& directory = *session.OpenDataDirectory("", folder);
    TDataCursor cursor(directory);
    cursor.SetTableName(s.Table);
    cursor.Exclusive = true;
    cursor.CreateTable(definition);
}

// A table's structure as text lines, sorted, so that two tables compare
// field order aside: fields with type, size, default and required flag;
// indexes with fields, options and compression; the user version.
inline std::vector<std::string> DescribeTable(const std::string& path) {
    TVdbTable table(nullptr);
    table.SetTableName(path);
    table.FieldDefs()->Update();
    table.IndexDefs()->Update();
    std::vector<std::string> lines;
    for (int i = 0; i < table.FieldDefs()->Count(); ++i) {
        const TVdbFieldDef& f = *table.FieldDefs()->Items(i);
        lines.push_back("field " + AnsiLowerCase(f.Name()) + " type " + std::to_string(f.DataType()) + " size " +
                        std::to_string(f.Size()) + " default '" + f.DefaultValue() + "'" +
                        (f.Required() ? " required" : ""));
    }
    for (int i = 0; i < table.IndexDefs()->Count(); ++i) {
        const TVdbIndexDef& x = *table.IndexDefs()->Items(i);
        std::string options;
        for (auto [option, text] : {std::pair{ixPrimary, "primary"}, {ixUnique, "unique"}, {ixDescending, "desc"},
                                    {ixCaseInsensitive, "nocase"}})
            if (x.Options().Contains(option)) options += std::string(" ") + text;
        lines.push_back("index " + AnsiLowerCase(x.Name()) + " on " + AnsiLowerCase(x.Fields()) + options + " compression " +
                        std::to_string(x.Compression()));
    }
    lines.push_back("version " + std::to_string(table.GetUserMajorVersion()) + "." +
                    std::to_string(table.GetUserMinorVersion()));
    lines.push_back("locale " + std::to_string(table.GetLocaleID()) + (table.IsEncrypted() ? " encrypted" : "") +
                    " blob block " + std::to_string(table.GetBlobBlockSize()));
    std::sort(lines.begin(), lines.end());
    return lines;
}

}  // namespace vesora::testing
