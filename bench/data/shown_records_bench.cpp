// Deleting the shown records of a module with their history notes and
// attachments: N contacts with 3 notes each and N/2 attachments (half on
// contacts, half on notes), every contact shown, deleted record by record
// with its own notes and attachments in one transaction each. Beside it
// SQLite doing the same deletions, record by record in one transaction each,
// with indexes on the owners of notes and attachments. The time per contact
// should stay flat as N grows.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>

#include "bench/data/quiet_host.h"
#include "bench/sqlite_calls.h"
#include "data/data_module.h"
#include "data/engine_datasets.h"
#include "engine/components/component_globals.h"
#include "engine/components/component_layer.h"
#include "engine/components/session_component.h"
#include "foundation/program_constants.h"
#include "platform/db/dataset.h"
#include "platform/db/field.h"
#include "shell/install/installer.h"

namespace vesora {
namespace {

namespace fs = std::filesystem;

// Every question answered Oui, every message dropped.
class TYesBoxes : public Avisos::TMessageBoxes {
public:
    void ShowMessageBox(const std::string&, const std::string& message, std::uint8_t) override {
        throw std::runtime_error(message);
    }
    bool AskQuestion(const std::string&, const std::string&, bool, std::uint8_t, std::uint8_t) override { return true; }
};

std::string ScratchFolder() {
    char name[] = "/tmp/vesora_shown_bench_XXXXXX";
    if (::mkdtemp(name) == nullptr) throw std::runtime_error("no scratch folder");
    return name;
}

// Appends rows to a table of the data directory through a table component
// of its own; the keys given.
std::vector<int> Append(const std::string& folder, const std::string& name, int count,
                        const std::function<void(TDataSet&, int)>& fill) {
    TModuleVdbTable table(nullptr);
    table.SetTableName(folder + "/" + name);
    table.SetExclusive(true);
    table.Open();
    std::vector<int> keys;
    TField* key = table.FindField("IdRegistro");
    if (key == nullptr) key = table.FindField("Id");
    for (int i = 0; i < count; ++i) {
        table.Append();
        fill(table, i);
        table.Post();
        keys.push_back(key->AsInteger());
    }
    table.Close();
    return keys;
}

// The data directories made once per size, removed when the benchmarks end.
struct TTemplates {
    std::map<int, std::string> Made;
    ~TTemplates() {
        std::error_code ignored;
        for (const auto& [n, folder] : Made) fs::remove_all(fs::path(folder).parent_path(), ignored);
    }
};

// A data directory of n contacts with their notes and attachments, made once
// per size and copied for each run.
const std::string& Template(int n) {
    static TTemplates templates;
    std::map<int, std::string>& made = templates.Made;
    if (auto found = made.find(n); found != made.end()) return found->second;
    const std::string folder = ScratchFolder() + "/Datos";
    TDataInstaller().InstallDataDirectory(folder);
    TComponentLayerScope layer;
    vdbtb::GetDefaultSession()->Open();
    vdbtb::GetDefaultSession()->AddPassword(Constantes::GetTablePassword());
    const auto contacts = Append(folder, "BdDirecc", n, [](TDataSet& t, int i) {
        t.FieldByName("NOMBRE")->SetAsString("Contact " + std::to_string(i));
    });
    const auto notes = Append(folder, "BdHistorial", 3 * n, [&](TDataSet& t, int i) {
        t.FieldByName("pFuncion")->SetAsInteger(2);
        t.FieldByName("pRegistro")->SetAsInteger(contacts[static_cast<std::size_t>(i / 3)]);
        t.FieldByName("sDescripcion")->SetAsString("Note " + std::to_string(i));
    });
    Append(folder, "BdBlobs", n / 2, [&](TDataSet& t, int i) {
        const bool onNote = i % 2 == 1;
        t.FieldByName("pFuncion")->SetAsInteger(onNote ? 0 : 2);
        t.FieldByName("pRegistro")->SetAsInteger(onNote ? notes[static_cast<std::size_t>(3 * i)] : contacts[static_cast<std::size_t>(i)]);
        t.FieldByName("TipoBlob")->SetAsInteger(2);
        t.FieldByName("sNombre")->SetAsString("Pièce " + std::to_string(i));
    });
    return made[n] = folder;
}

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

void BM_DeleteShownContacts(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const std::string& source = Template(n);
    double total = 0;
    for (auto _ : state) {
        const std::string folder = ScratchFolder();
        fs::copy(source, folder + "/Datos");
        {
            TComponentLayerScope layer;
            TQuietHost host;
            host.Directory = folder + "/Datos";
            TYesBoxes boxes;
            TEngineDataSetFactory factory;
            TFormModuloDatos module(nullptr, host, boxes, factory);
            TDataSet& contacts = module.Dataset("QryDireccion");
            contacts.Open();
            const auto start = std::chrono::steady_clock::now();
            module.DeleteShownRecords(2);
            total += Seconds(start);
            state.SetIterationTime(Seconds(start));
            if (!contacts.IsEmpty()) state.SkipWithError("contacts left");
            contacts.Close();
        }
        fs::remove_all(folder);
    }
    state.counters["us_per_contact"] = 1e6 * total / static_cast<double>(n * state.iterations());
}
BENCHMARK(BM_DeleteShownContacts)->Arg(2500)->Arg(5000)->Arg(10000)->UseManualTime()->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// SQLite: the same rows, the same deletions record by record.
void BM_SqliteDeleteContacts(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    double total = 0;
    for (auto _ : state) {
        sqlite3* db = nullptr;
        const std::string file = ScratchFolder() + "/contacts.db";
        sqlite3_open(file.c_str(), &db);
        // The engine's commits write to the system without waiting for the
        // disk; SQLite is asked for the same.
        SqliteExec(db, "PRAGMA synchronous = OFF");
        SqliteExec(db, "CREATE TABLE BdDirecc (IdRegistro INTEGER PRIMARY KEY, NOMBRE TEXT NOT NULL);"
                       "CREATE TABLE BdHistorial (IdRegistro INTEGER PRIMARY KEY, pFuncion INTEGER, pRegistro INTEGER,"
                       " sDescripcion TEXT);"
                       "CREATE INDEX IndPadre ON BdHistorial (pFuncion, pRegistro);"
                       "CREATE TABLE BdBlobs (Id INTEGER PRIMARY KEY, TipoBlob INTEGER, pFuncion INTEGER,"
                       " pRegistro INTEGER, sNombre TEXT);"
                       "CREATE INDEX IndDueno ON BdBlobs (pFuncion, pRegistro);"
                       "BEGIN;");
        for (int i = 1; i <= n; ++i) {
            const std::string id = std::to_string(i);
            SqliteExec(db, ("INSERT INTO BdDirecc VALUES (" + id + ", 'Contact " + id + "')").c_str());
        }
        for (int i = 0; i < 3 * n; ++i)
            SqliteExec(db, ("INSERT INTO BdHistorial VALUES (" + std::to_string(i + 1) + ", 2, " +
                            std::to_string(i / 3 + 1) + ", 'Note')")
                               .c_str());
        for (int i = 0; i < n / 2; ++i)
            SqliteExec(db, ("INSERT INTO BdBlobs (TipoBlob, pFuncion, pRegistro, sNombre) VALUES (2, " +
                            std::string(i % 2 == 1 ? "0, " + std::to_string(3 * i + 1) : "2, " + std::to_string(i + 1)) +
                            ", 'Pièce')")
                               .c_str());
        SqliteExec(db, "COMMIT");
        sqlite3_stmt* remove[4] = {
            SqlitePrepare(db, "DELETE FROM BdDirecc WHERE IdRegistro = ?1"),
            SqlitePrepare(db, "DELETE FROM BdBlobs WHERE pFuncion = 0 AND pRegistro IN "
                              "(SELECT IdRegistro FROM BdHistorial WHERE pFuncion = 2 AND pRegistro = ?1)"),
            SqlitePrepare(db, "DELETE FROM BdHistorial WHERE pFuncion = 2 AND pRegistro = ?1"),
            SqlitePrepare(db, "DELETE FROM BdBlobs WHERE pFuncion = 2 AND pRegistro = ?1"),
        };
        const auto start = std::chrono::steady_clock::now();
        for (int i = 1; i <= n; ++i) {
            SqliteExec(db, "BEGIN");
            for (sqlite3_stmt* statement : remove) {
                sqlite3_bind_int(statement, 1, i);
                sqlite3_step(statement);
                sqlite3_reset(statement);
            }
            SqliteExec(db, "COMMIT");
        }
        total += Seconds(start);
        state.SetIterationTime(Seconds(start));
        for (sqlite3_stmt* statement : remove) sqlite3_finalize(statement);
        sqlite3_close(db);
        fs::remove_all(fs::path(file).parent_path());
    }
    state.counters["us_per_contact"] = 1e6 * total / static_cast<double>(n * state.iterations());
}
BENCHMARK(BM_SqliteDeleteContacts)->Arg(2500)->Arg(5000)->Arg(10000)->UseManualTime()->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vesora
