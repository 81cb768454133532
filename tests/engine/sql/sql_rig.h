// Helpers of the preparation and join tests: a database folder with a private
// folder of its own, small tables made and filled there, statements prepared
// against them, and the files a preparation leaves behind.
#pragma once

#include <algorithm>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/data_directory.h"
#include "engine/core/data_session.h"
#include "engine/core/field_types.h"
#include "engine/sql/query_statement.h"
#include "statement_rig.h"
#include "tests/engine/tables/record_fixture.h"

namespace vesora::testing {

// One column of a test table.
struct TColumnDef {
    std::string Name;
    uint8_t Type = TYPE_INTEGER;
    uint16_t Size = 0;
    uint8_t SubType = 0;
};

class TSqlRig {
public:
    // configure, when given, changes the engine's settings before the session is made.
    explicit TSqlRig(const std::function<void(TDataEngine&)>& configure = {})
        : Engine(ConfiguredEngine(configure)), Session(QuickSession(*Engine)) {
        std::filesystem::create_directory(PrivatePath());
        Session.SetPrivateDir(PrivatePath());
        Directory = Session.OpenDataDirectory("", Dir.Path);
    }

    static std::unique_ptr<TDataEngine> ConfiguredEngine(const std::function<void(TDataEngine&)>& configure) {
        auto engine = TableEngine();
        if (configure) {
            engine->StopEngine();
            configure(*engine);
            engine->StartEngine("vdb.lck");
        }
        return engine;
    }

    std::string PrivatePath() const { return Dir.File("private"); }

    // A table of the columns; the primary index on the fields numbered in
    // primary (none: the default one on RecordID), secondary indexes as given.
    void Table(const std::string& name, const std::vector<TColumnDef>& columns,
               const std::vector<uint16_t>& primary = {}, const std::vector<TIndexDesc>& secondary = {},
               uint32_t locale = 0, TDataDirectory* directory = nullptr) {
        TTableDefinition definition;
        for (std::size_t i = 0; i < columns.size(); ++i) {
            TFieldDesc field = Field(static_cast<uint16_t>(i + 1), columns[i].Name, columns[i].Type, columns[i].Size);
            field.SubType = columns[i].SubType;
            definition.Fields.push_back(field);
        }
        definition.Indexes.fill(EmptyIndexDesc());
        if (!primary.empty()) definition.Indexes[0] = IndexDef("", primary, true);
        for (std::size_t i = 0; i < secondary.size(); ++i)
            definition.Indexes[i + 1] = secondary[i];
        definition.SecondaryIndexCount = static_cast<int32_t>(secondary.size());
        definition.LocaleID = static_cast<int32_t>(locale);
        CreateTable(directory != nullptr ? *directory : *Directory, name, definition);
    }

    // Rows of integers, one value per column in order (nullopt: NULL).
    void Rows(const std::string& name, const std::vector<std::vector<std::optional<int32_t>>>& rows) {
        TDataCursor cursor(*Directory);
        cursor.SetTableName(name);
        cursor.OpenCursor();
        for (const auto& values : rows) {
            TRow row(cursor);
            for (std::size_t i = 0; i < values.size(); ++i) {
                const std::string field = cursor.GetTableFieldDesc(static_cast<int32_t>(i) + 1).GetName();
                if (values[i])
                    row.Int(field, *values[i]);
                else
                    row.Null(field);
            }
            cursor.AppendRecord(row.Data());
        }
    }

    // A statement of the directory, parsed and prepared; the directory frees it.
    TQueryStatement& Prepare(const std::string& sql, bool live = false) {
        TQueryStatement& statement = *new TQueryStatement(*Directory);
        statement.SetRequestLive(live);
        statement.PrepareStmt(sql, 1, 1);
        return statement;
    }

    // The error of preparing the text; the statement is freed.
    TStatementError PrepareError(const std::string& sql, bool live = false) {
        auto statement = std::make_unique<TQueryStatement>(*Directory);
        statement->SetRequestLive(live);
        return ErrorOf([&] { statement->PrepareStmt(sql, 1, 1); });
    }

    // The names of the files in a folder (the private one by default),
    // sorted, without the folder's lock file.
    std::vector<std::string> Files(const std::string& folder = {}) const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder.empty() ? PrivatePath() : folder))
            if (entry.path().filename() != "vdb.lck") names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    // Cursors open in the directories of the session.
    std::size_t OpenCursors() const {
        std::size_t count = 0;
        for (const auto& directory : Session.DataDirectories())
            count += directory->Cursors().size();
        return count;
    }

    TTempDir Dir;
    std::unique_ptr<TDataEngine> Engine;
    TDataSession& Session;
    TDataDirectory* Directory = nullptr;
};

}  // namespace vesora::testing
