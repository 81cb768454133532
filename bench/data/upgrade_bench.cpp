// The structure upgrade of 100,000 contacts from version 1 to 12: the safety
// copy, five restructures and three data passes (addresses into memos,
// protected memos, categories padded), each pass reading and writing every
// record once. Beside it SQLite doing the same on the same rows: the file
// copied, every column added, the same UPDATE passes, the dropped columns
// and the new indexes, in one transaction.
//
// Each run works in a child process of its own, so that its peak memory is
// its own: the counters give the child's peak resident set and that of an
// idle child forked at the same point (what the parent already held).
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>

#include "bench/schema_sqlite.h"
#include "bench/sqlite_calls.h"
#include "data/structure_check.h"
#include "engine/components/component_globals.h"
#include "engine/components/component_layer.h"
#include "engine/components/session_component.h"
#include "foundation/program_constants.h"
#include "tests/data/older_versions.h"

namespace vesora {
namespace {

namespace fs = std::filesystem;
using testing::CreateOlderTable;
using testing::OlderStructure;

// VESORA_BENCH_CONTACTS sets another count (for profiling).
const int kContacts = std::getenv("VESORA_BENCH_CONTACTS") ? std::atoi(std::getenv("VESORA_BENCH_CONTACTS")) : 100000;

std::string ScratchFolder() {
    char name[] = "/tmp/vesora_upgrade_bench_XXXXXX";
    if (::mkdtemp(name) == nullptr) throw std::runtime_error("no scratch folder");
    return name;
}

// A scratch folder made once for the whole run and removed at its end.
struct TRunScratch {
    std::string Root;
    ~TRunScratch() {
        std::error_code ignored;
        if (!Root.empty()) fs::remove_all(Root, ignored);
    }
};

struct TChildRun {
    double Seconds = 0;
    long PeakKilobytes = 0;
};

// Runs work in a child process; its duration and peak resident set.
TChildRun InChild(const std::function<void()>& work) {
    int pipe[2];
    if (::pipe(pipe) != 0) throw std::runtime_error("no pipe");
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(pipe[0]);
        double seconds = -1;
        try {
            const auto start = std::chrono::steady_clock::now();
            work();
            seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        } catch (const std::exception& error) {
            std::fprintf(stderr, "%s\n", error.what());
        }
        (void)!::write(pipe[1], &seconds, sizeof seconds);
        ::_exit(0);
    }
    ::close(pipe[1]);
    TChildRun run;
    (void)!::read(pipe[0], &run.Seconds, sizeof run.Seconds);
    ::close(pipe[0]);
    int status = 0;
    struct rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    run.PeakKilobytes = usage.ru_maxrss;
    return run;
}

// The contacts of version 1, the same for the engine and SQLite.
struct TContact {
    std::string Name, Address, Mail, Web, Categories;
};
TContact ContactNumber(int i) {
    return {"Contact " + std::to_string(i), std::to_string(i % 200) + " rue des Lilas",
            i % 3 == 0 ? "" : "c" + std::to_string(i) + "@exemple.fr", i % 2 == 0 ? "" : "exemple.fr/" + std::to_string(i),
            std::string(1 + i % 7, '1')};
}

// A data directory with the contacts table at version 1, made once.
const std::string& EngineTemplate() {
    static TRunScratch scratch;
    static std::string folder;
    if (!folder.empty()) return folder;
    scratch.Root = ScratchFolder();
    folder = scratch.Root + "/Datos";
    fs::create_directories(folder);
    CreateOlderTable(folder, OlderStructure(*Schema::FindTable("BdDirecc"), 1));
    TComponentLayerScope layer;
    vdbtb::GetDefaultSession()->Open();
    vdbtb::GetDefaultSession()->AddPassword(Constantes::GetTablePassword());
    TVdbTable table(nullptr);
    table.SetTableName(folder + "/BdDirecc");
    table.SetExclusive(true);
    table.Open();
    for (int i = 0; i < kContacts; ++i) {
        const TContact c = ContactNumber(i);
        table.Append();
        table.FieldByName("NOMBRE")->SetAsString(c.Name);
        table.FieldByName("Direccion")->SetAsString(c.Address);
        table.FieldByName("eMail")->SetAsString(c.Mail);
        table.FieldByName("Web")->SetAsString(c.Web);
        table.FieldByName("ATRIBUTOS")->SetAsString(c.Categories);
        table.Post();
    }
    table.Close();
    return folder;
}

void BM_UpgradeContactsFromVersion1(benchmark::State& state) {
    const std::string& source = EngineTemplate();
    for (auto _ : state) {
        const std::string root = ScratchFolder();
        fs::copy(source, root + "/Datos");
        const TChildRun idle = InChild([] {});
        const TChildRun run = InChild([&] {
            TComponentLayerScope layer;
            EstructuraBd::InstallServices({.Pause = [](int) {}, .TempFolder = root + "/Temp"});
            EstructuraBd::UpgradeTableVersions(root + "/Datos", false, false, nullptr);
            TVdbTable table(nullptr);
            table.SetTableName(root + "/Datos/BdDirecc");
            if (table.GetUserMajorVersion() != 12) throw std::runtime_error("not upgraded");
        });
        if (run.Seconds < 0) state.SkipWithError("the upgrade failed");
        state.SetIterationTime(run.Seconds);
        state.counters["peak_MB"] = run.PeakKilobytes / 1024.0;
        state.counters["idle_peak_MB"] = idle.PeakKilobytes / 1024.0;
        fs::remove_all(root);
    }
}
BENCHMARK(BM_UpgradeContactsFromVersion1)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// A SQLite file with the same contacts, made once.
const std::string& SqliteTemplate() {
    static TRunScratch scratch;
    static std::string file;
    if (!file.empty()) return file;
    scratch.Root = ScratchFolder();
    file = scratch.Root + "/contacts.db";
    sqlite3* db = nullptr;
    sqlite3_open(file.c_str(), &db);
    std::string create = "CREATE TABLE BdDirecc (";
    const testing::TOlderStructure older = OlderStructure(*Schema::FindTable("BdDirecc"), 1);
    for (const testing::TOlderField& field : older.Fields)
        create += field.Name + " " + SqliteType(field.Kind) + (field.Name == "IdRegistro" ? " PRIMARY KEY" : "") + ", ";
    create.resize(create.size() - 2);
    SqliteExec(db, (create + ")").c_str());
    SqliteExec(db, "CREATE UNIQUE INDEX IndNombre ON BdDirecc (NOMBRE COLLATE NOCASE); BEGIN");
    sqlite3_stmt* insert = SqlitePrepare(
        db, "INSERT INTO BdDirecc (NOMBRE, Direccion, eMail, Web, ATRIBUTOS) VALUES (?1, ?2, ?3, ?4, ?5)");
    for (int i = 0; i < kContacts; ++i) {
        const TContact c = ContactNumber(i);
        const std::string* texts[] = {&c.Name, &c.Address, &c.Mail, &c.Web, &c.Categories};
        for (int k = 0; k < 5; ++k) sqlite3_bind_text(insert, k + 1, texts[k]->c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_step(insert);
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    SqliteExec(db, "COMMIT");
    sqlite3_close(db);
    return file;
}

void BM_SqliteUpgradeContacts(benchmark::State& state) {
    const std::string& source = SqliteTemplate();
    // The columns version 12 has and version 1 lacks.
    const testing::TOlderStructure older = OlderStructure(*Schema::FindTable("BdDirecc"), 1);
    std::string script = "BEGIN;";
    for (const Schema::TField& field : Schema::FindTable("BdDirecc")->Fields) {
        bool present = false;
        for (const testing::TOlderField& had : older.Fields) present = present || SameText(had.Name, field.Name);
        if (!present)
            script += "ALTER TABLE BdDirecc ADD COLUMN " + std::string(field.Name) + " " + SqliteType(field.Kind) + ";";
    }
    script +=
        "UPDATE BdDirecc SET mDireccion = Direccion, meMail = CASE WHEN eMail <> '' THEN char(13) || eMail END,"
        " mWeb = CASE WHEN Web <> '' THEN char(13) || Web END;"
        "ALTER TABLE BdDirecc DROP COLUMN Direccion; ALTER TABLE BdDirecc DROP COLUMN eMail;"
        "ALTER TABLE BdDirecc DROP COLUMN Web;"
        "DROP INDEX IndNombre; CREATE INDEX IndNombre ON BdDirecc (NOMBRE COLLATE NOCASE);"
        "CREATE INDEX IndNombrePropio ON BdDirecc (sNombrePropio, sApellido1, sApellido2);"
        "CREATE INDEX IndApellido1 ON BdDirecc (sApellido1, sNombrePropio);"
        "CREATE INDEX IndApellido2 ON BdDirecc (sApellido2, sNombrePropio);"
        "CREATE INDEX IndEmpresa ON BdDirecc (Empresa, NOMBRE);"
        "UPDATE BdDirecc SET mPasswords = mPasswords, mBancos = mBancos"
        " WHERE mPasswords IS NOT NULL OR mBancos IS NOT NULL;"
        "CREATE INDEX IndCodigo ON BdDirecc (sCodigo);"
        "UPDATE BdDirecc SET ATRIBUTOS = substr(coalesce(ATRIBUTOS, '') || '" +
        std::string(256, '0') + "', 1, 256);COMMIT;";
    for (auto _ : state) {
        const std::string root = ScratchFolder();
        fs::copy(source, root + "/contacts.db");
        const TChildRun idle = InChild([] {});
        const TChildRun run = InChild([&] {
            fs::copy(root + "/contacts.db", root + "/safety.db");
            sqlite3* db = nullptr;
            sqlite3_open((root + "/contacts.db").c_str(), &db);
            SqliteExec(db, script.c_str());
            sqlite3_close(db);
        });
        state.SetIterationTime(run.Seconds);
        state.counters["peak_MB"] = run.PeakKilobytes / 1024.0;
        state.counters["idle_peak_MB"] = idle.PeakKilobytes / 1024.0;
        fs::remove_all(root);
    }
}
BENCHMARK(BM_SqliteUpgradeContacts)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vesora
