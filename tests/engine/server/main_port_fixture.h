// A served database for the tests of the main port's requests: the harness's
// server with users of chosen rights, a database folder holding one table of
// names, ages and notes (made beforehand through a local engine, as an
// installation leaves it), and clients of the project's own remote session.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/data_directory.h"
#include "engine/core/engine_error.h"
#include "engine/server/configuration.h"
#include "engine/tables/data_cursor.h"
#include "tests/engine/server/server_harness.h"
#include "tests/engine/tables/record_fixture.h"

namespace vesora::testing {

inline constexpr int32_t NombreNo = 1;
inline constexpr int32_t EdadNo = 2;
inline constexpr int32_t NotaNo = 3;

// Nombre (20, indexed as "IndNombre"), Edad, Nota (memo).
inline TTableDefinition ClientesDefinition() {
    TTableDefinition definition;
    definition.Fields = {Field(NombreNo, "Nombre", TYPE_STRING, 20), Field(EdadNo, "Edad", TYPE_INTEGER),
                         Field(NotaNo, "Nota", TYPE_BLOB, 0, SUBTYPE_MEMO)};
    definition.Indexes[1] = IndexDef("IndNombre", {NombreNo});
    definition.SecondaryIndexCount = 1;
    definition.IndexPageSize = 1024;
    definition.BlobBlockSize = 512;
    return definition;
}

// Makes the table in a folder through an engine of the test's own.
inline void MakeServedTable(const std::string& folder, const std::string& name,
                            TTableDefinition definition = ClientesDefinition()) {
    std::filesystem::create_directories(folder);
    auto engine = TableEngine();
    TDataSession& session = *engine->CreateSession();
    TDataDirectory* directory = session.OpenDataDirectory("", folder);
    CreateTable(*directory, name, std::move(definition));
}

// The engine error code a call raises; 0 when it raises none.
inline uint32_t ErrorCodeOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const EVdbEngineError& error) {
        return error.ErrorCode;
    }
    return 0;
}

// A logged-in client of the harness with one database open.
struct TServedClient {
    TServedClient(TServerHarness& harness, const std::string& user, const std::string& password = "secreta")
        : Remote(harness, user, password) {
        Remote.Session.Connect();
        Remote.Session.Login();
    }
    TDataSession& Session() { return Remote.Session; }
    TDataDirectory& Open(const std::string& database) {
        return *Remote.Session.OpenDataDirectory(database, "");
    }
    std::unique_ptr<TDataCursor> Cursor(TDataDirectory& directory, const std::string& table,
                                        const std::string& index = "IndNombre") {
        auto cursor = std::make_unique<TDataCursor>(directory);
        cursor->SetTableName(table);
        cursor->OpenCursor();
        if (!index.empty()) cursor->SetIndexName(index);
        return cursor;
    }

    TRemoteClientSession Remote;
};

// Rights masks by bit.
inline constexpr int32_t ReadOnlyRights = 1;  // right 0 only

class TMainPort : public ::testing::Test {
protected:
    explicit TMainPort(THarnessOptions options = {}) : Harness(std::move(options)) {
        Harness.AddUser("ana", "secreta");
        Harness.AddUser("lector", "secreta");
        Harness.AddUser("jefa", "secreta", 100, true);
        DatosFolder = Harness.AddDatabase("Datos", 0);
        EXPECT_TRUE(Harness.Configuration().AddDatabaseUser("Datos", "ana", AllDatabaseRights));
        EXPECT_TRUE(Harness.Configuration().AddDatabaseUser("Datos", "lector", ReadOnlyRights));
        EXPECT_TRUE(Harness.Configuration().DeleteDatabaseUser("Datos", "*"));
        bool invalid = false;
        EXPECT_TRUE(
            Harness.Configuration().AddDatabase("Secreta", "", Harness.Folder("db_Secreta"), invalid));
        MakeServedTable(DatosFolder, "Clientes");
    }

public:
    // Appends through a cursor: name, age, note (empty: NULL).
    static void Append(TDataCursor& cursor, const std::string& name, int32_t age,
                       const std::string& note = {}) {
        TRow row(cursor);
        row.Text("Nombre", name).Int("Edad", age);
        if (!note.empty()) {
            cursor.OpenBlob(NotaNo, row.Data(), BlobWrite);
            cursor.WriteBlob(NotaNo, row.Data(), false, 0, static_cast<int32_t>(note.size()),
                             reinterpret_cast<const uint8_t*>(note.data()));
        }
        cursor.AppendRecord(row.Data());
        if (!note.empty()) cursor.FreeBlob(NotaNo, row.Data());
    }

    // "name/age" of every record of the view, forward.
    static std::vector<std::string> Names(TDataCursor& cursor) {
        std::vector<std::string> names;
        for (auto& bytes : WalkForward(cursor)) {
            TRow row(cursor);
            row.Bytes = bytes;
            names.push_back(row.GetText("Nombre") + "/" + std::to_string(row.GetInt("Edad")));
        }
        return names;
    }

protected:
    TServerHarness Harness;
    std::string DatosFolder;
};

}  // namespace vesora::testing
