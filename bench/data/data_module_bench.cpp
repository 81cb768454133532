// The data module on a data directory of 100,000 contacts: connecting its
// databases, opening the datasets kept open for the whole run, and the
// contacts window's query in its first two orders up to its first 50
// records, beside SQLite opening its file and reading the same 50 records
// through an index.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>

#include "data/data_module.h"
#include "data/engine_datasets.h"
#include "engine/components/component_layer.h"
#include "platform/db/dataset.h"
#include "platform/db/field.h"
#include "shell/install/installer.h"

namespace vesora {
namespace {

namespace fs = std::filesystem;

constexpr int kContacts = 100000;
constexpr int kShown = 50;

// The contacts window's first two orders.
const char* const kOrders[] = {"order by pGrupo, Nombre NOCASE", "order by Nombre NOCASE"};
const char* const kSqliteOrders[] = {"order by PGRUPO, NOMBRE collate nocase", "order by NOMBRE collate nocase"};

// A contact's name, group and town, the same for the engine and SQLite.
struct TContact {
    std::string Name, Town;
    int Group;
};
TContact MakeContact(std::mt19937& random) {
    static const char* const first[] = {"Martin", "Bernard", "Dubois", "Thomas", "Robert", "Richard", "Petit",
                                        "Durand", "Leroy", "Moreau", "Simon", "Laurent", "Lefèvre", "Michel",
                                        "Garcia", "David", "Bertrand", "Roux", "Vincent", "Fournier"};
    static const char* const towns[] = {"Paris", "Lyon", "Marseille", "Toulouse", "Nantes", "Lille", "Rennes"};
    std::string name = std::string(first[random() % 20]) + " " + static_cast<char>('A' + random() % 26);
    for (int i = 0; i < 6; ++i) name += static_cast<char>('a' + random() % 26);
    return {name, towns[random() % 7], static_cast<int>(random() % 12)};
}

// The program's surroundings, silent.
class TQuietHost : public TDataModuleHost {
public:
    std::string Directory;
    std::string DataDirectory() override { return Directory; }
    void TranslateDataModule(TComponent&) override {}
    void SetGridSharedResources(TDataSet&) override {}
    void SetLayoutStoreDatabase(const std::string&, const std::string&) override {}
    bool IsRepairActionEnabled() override { return false; }
    void RunRepairAction() override {}
    bool StartupFinished() override { return true; }
    void SetStartupFinished(bool) override {}
    void TerminateApplication() override { throw std::runtime_error("permanent datasets did not open"); }
    void RescheduleAlarms() override {}
    void AlarmDeactivated(int) override {}
    void RefreshAlarmsWindow() override {}
    bool IsNetworkUsersWindowVisible() override { return false; }
    void SignOnNetworkMessages() override {}
    void SignOffNetworkMessages() override {}
    void LoadEventTypeIcons() override {}
    std::string DisplayTitle() override { return "Vesora"; }
    bool WeekNumbersInDates() override { return false; }
    void CloseProtectedPagesQuery() override {}
    void RefreshCalendarWindow() override {}
    void SetClockHint(const std::string&) override {}
    void ProcessMessages() override {}
    void HandleException(const std::exception& error, const std::string& caller) override {
        throw std::runtime_error(caller + ": " + error.what());
    }
    void WriteErrorLog(const std::string&) override {}
};

void Execute(sqlite3* db, const std::string& sql) {
    char* error = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
        const std::string message = error != nullptr ? error : "?";
        sqlite3_free(error);
        throw std::runtime_error(message + " in " + sql);
    }
}

// A data directory and a SQLite file of the same contacts, made once for
// every benchmark of the run and removed at its end.
class TContactsFixture {
public:
    static TContactsFixture& Get() {
        static TContactsFixture fixture;
        return fixture;
    }

    std::string DataDirectory;
    std::string SqliteFile;
    TQuietHost Host;
    TEngineDataSetFactory Factory;
    std::unique_ptr<TFormModuloDatos> Module;

    ~TContactsFixture() {
        Module.reset();
        layer_.reset();
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }

private:
    TContactsFixture() {
        char name[] = "/tmp/vesora_data_bench_XXXXXX";
        if (::mkdtemp(name) == nullptr) throw std::runtime_error("no scratch folder");
        root_ = name;
        DataDirectory = root_ + "/Datos";
        SqliteFile = root_ + "/contacts.db";
        TDataInstaller().InstallDataDirectory(DataDirectory);
        layer_ = std::make_unique<TComponentLayerScope>();
        Host.Directory = DataDirectory;
        Module = std::make_unique<TFormModuloDatos>(nullptr, Host, Avisos::CurrentBoxes(), Factory);
        Fill();
    }

    void Fill() {
        std::mt19937 random(100000);
        sqlite3* db = nullptr;
        sqlite3_open(SqliteFile.c_str(), &db);
        Execute(db, "CREATE TABLE BdDirecc (IdRegistro INTEGER PRIMARY KEY, NOMBRE TEXT NOT NULL, PGRUPO INTEGER, "
                    "POBLACION TEXT)");
        Execute(db, "CREATE INDEX IndNombre ON BdDirecc (NOMBRE COLLATE NOCASE)");
        Execute(db, "CREATE INDEX IndGrupo ON BdDirecc (PGRUPO, NOMBRE COLLATE NOCASE)");
        Execute(db, "BEGIN");
        sqlite3_stmt* insert = nullptr;
        sqlite3_prepare_v2(db, "INSERT INTO BdDirecc (NOMBRE, PGRUPO, POBLACION) VALUES (?, ?, ?)", -1, &insert,
                           nullptr);
        // The contacts written through a table component of their own, held
        // exclusively meanwhile.
        TModuleVdbTable table(nullptr);
        table.SetSessionName("SesionBds");
        table.SetDatabaseName("DbVesoraBds");
        table.SetTableName("BdDirecc");
        table.SetExclusive(true);
        table.Open();
        for (int i = 0; i < kContacts; ++i) {
            const TContact contact = MakeContact(random);
            table.Append();
            table.FieldByName("NOMBRE")->SetAsString(contact.Name);
            table.FieldByName("PGRUPO")->SetAsInteger(contact.Group);
            table.FieldByName("POBLACION")->SetAsString(contact.Town);
            table.Post();
            sqlite3_bind_text(insert, 1, contact.Name.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_int(insert, 2, contact.Group);
            sqlite3_bind_text(insert, 3, contact.Town.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_step(insert);
            sqlite3_reset(insert);
        }
        table.Close();
        sqlite3_finalize(insert);
        Execute(db, "COMMIT");
        sqlite3_close(db);
    }

    std::string root_;
    std::unique_ptr<TComponentLayerScope> layer_;
};

void BM_ReconnectDatabases(benchmark::State& state) {
    TFormModuloDatos& module = *TContactsFixture::Get().Module;
    for (auto _ : state) module.ReconnectDatabases();
}
BENCHMARK(BM_ReconnectDatabases)->Unit(benchmark::kMicrosecond);

void BM_OpenPermanentDatasets(benchmark::State& state) {
    TFormModuloDatos& module = *TContactsFixture::Get().Module;
    for (auto _ : state) {
        if (!module.OpenPermanentDatasets()) state.SkipWithError("permanent datasets did not open");
        state.PauseTiming();
        module.Cerrar_Bases_Datos_Permanentes();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenPermanentDatasets)->Unit(benchmark::kMillisecond);

// The contacts query opened in an order and read to its 50th record.
void BM_ContactsQueryFirstRecords(benchmark::State& state) {
    TFormModuloDatos& module = *TContactsFixture::Get().Module;
    TDataSet& contacts = module.Dataset("QryDireccion");
    dynamic_cast<TModuleQuery&>(contacts).SetSqlLines({"select * from BdDirecc", kOrders[state.range(0)]});
    std::size_t bytes = 0;
    for (auto _ : state) {
        contacts.Open();
        int read = 0;
        for (contacts.First(); !contacts.Eof() && read < kShown; contacts.Next(), ++read)
            bytes += contacts.FieldByName("NOMBRE")->AsString().size();
        if (read < kShown) state.SkipWithError("too few contacts");
        state.PauseTiming();
        if (!dynamic_cast<TModuleQuery&>(contacts).IsResultLive()) state.SkipWithError("result not live");
        contacts.Close();
        state.ResumeTiming();
    }
    benchmark::DoNotOptimize(bytes);
}
BENCHMARK(BM_ContactsQueryFirstRecords)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// SQLite: the file opened and the same 50 records read through its index.
void BM_SqliteFirstRecords(benchmark::State& state) {
    const std::string& file = TContactsFixture::Get().SqliteFile;
    const std::string sql = std::string("select * from BdDirecc ") + kSqliteOrders[state.range(0)];
    std::size_t bytes = 0;
    for (auto _ : state) {
        sqlite3* db = nullptr;
        sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr);
        int read = 0;
        while (read < kShown && sqlite3_step(statement) == SQLITE_ROW) {
            bytes += static_cast<std::size_t>(sqlite3_column_bytes(statement, 1));
            ++read;
        }
        sqlite3_finalize(statement);
        sqlite3_close(db);
        if (read < kShown) state.SkipWithError("too few contacts");
    }
    benchmark::DoNotOptimize(bytes);
}
BENCHMARK(BM_SqliteFirstRecords)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vesora
