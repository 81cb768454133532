// Exchanging 10,000 contacts: the own-format export, its merge into an empty
// data folder and again into the same one (every record refused), and the
// text import of the same contacts; beside SQLite inserting the same text
// file's rows in one transaction. Each run works in a scratch folder removed
// at its end.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <utility>

#include "bench/data/quiet_host.h"
#include "data/data_module.h"
#include "data/engine_datasets.h"
#include "engine/components/component_layer.h"
#include "engine/components/table_component.h"
#include "exchange/delimited_text.h"
#include "exchange/own_format_export.h"
#include "exchange/own_format_import.h"
#include "exchange/text_import.h"
#include "foundation/options/comun.h"
#include "foundation/options/data_folders.h"
#include "foundation/options/option_environment.h"
#include "foundation/options/option_store.h"
#include "foundation/util_vdb.h"
#include "platform/db/field.h"
#include "shell/install/installer.h"

namespace vesora::bench {
namespace {

namespace fs = std::filesystem;
// The number of contacts written to the source folder, and the exact number that each import must
// report as inserted or refused.
constexpr int kContacts = 10000;

// Answers every question with its first button and keeps nothing.
class TYesBoxes : public Avisos::TMessageBoxes {
public:
    void ShowMessageBox(const std::string&, const std::string&, std::uint8_t) override {}
    bool AskQuestion(const std::string&, const std::string&, bool, std::uint8_t, std::uint8_t) override { return true; }
};

// Holds the scratch folder, the source contacts and the one open data module that all these
// benchmarks share. At most one module exists at a time; Open and Fresh both close the current
// one, so a reference obtained earlier must not be used after either call.
class TExchangeFixture {
public:
    // The first call installs the source folder and writes its contacts, so benchmarks call it
    // before their timed loop. The destructor runs at program exit.
    static TExchangeFixture& Get() {
        static TExchangeFixture fixture;
        return fixture;
    }

    // Source is the folder with the original contacts, Archive the exported file and Text the
    // delimited file; all lie under Root and go with it.
    std::string Root, Source, Archive, Text;
    TYesBoxes Boxes;
    TQuietHost Host;
    TEngineDataSetFactory Factory;
    // Declared after the boxes, host and factory that it is given by reference, so it is destroyed
    // before them.
    std::unique_ptr<TFormModuloDatos> Module;

    // A module on a directory, the previous one closed.
    TFormModuloDatos& Open(const std::string& directory) {
        // The old module is closed before the host's directory changes. Without this reset, the
        // assignment below would build the new module while the old one was still alive.
        Module.reset();
        Host.Directory = directory;
        Module = std::make_unique<TFormModuloDatos>(nullptr, Host, Boxes, Factory);
        Module->OpenPermanentDatasets();
        return *Module;
    }
    // Installs an empty data folder under Root, replacing any earlier one of that name. The module
    // is closed first because it may have files open there. The folder is only prepared; the
    // caller opens it.
    std::string Fresh(const std::string& name) {
        Module.reset();
        const std::string directory = Root + "/" + name;
        fs::remove_all(directory);
        TDataInstaller().InstallDataDirectory(directory);
        return directory;
    }

    // The module goes first, then the options, then the files they used. The error code keeps
    // remove_all from throwing out of the destructor.
    ~TExchangeFixture() {
        Module.reset();
        Comun::Finalize();
        std::error_code ignored;
        fs::remove_all(Root, ignored);
    }

private:
    TExchangeFixture() {
        // A writable array, because mkdtemp replaces the X's in place.
        char name[] = "/tmp/vesora_exchange_bench_XXXXXX";
        Root = ::mkdtemp(name);
        ::setenv("XDG_DATA_HOME", Root.c_str(), 1);
        // Comes after XDG_DATA_HOME has been set to the scratch folder, so that the setting is in
        // place when the options start up. The data root is created only afterwards, since its
        // path is asked of Comun.
        Comun::Initialize(environment_, Boxes);
        fs::create_directories(Comun::GetDataRoot());
        Comun::OptionStore().ResetOptions();
        Source = Fresh("Source");
        Archive = Root + "/contacts.exp";
        Text = Root + "/contacts.txt";
        TFormModuloDatos& module = Open(Source);
        {
            // The inner block destroys this table before the query below is opened for the text
            // export.
            TModuleVdbTable table(nullptr);
            table.SetSessionName("SesionBds");
            table.SetDatabaseName("DbVesoraBds");
            table.SetTableName("BdDirecc");
            table.Open();
            for (int i = 0; i < kContacts; ++i) {
                table.Append();
                // The number keeps the names distinct, while companies repeat every 97 contacts
                // and towns every 311: contact 100 gets "Société 3" and "Ville 100". Identical
                // contacts might be refused on the first merge and upset its expected count.
                table.FieldByName("NOMBRE")->SetAsString("Contact " + std::to_string(i) + " Dupré");
                // No group, as the contact editor writes it: a NULL group
                // would not match the 0 a merge gives, and every contact
                // would be inserted again instead of refused.
                table.FieldByName("PGRUPO")->SetAsInteger(0);
                table.FieldByName("Empresa")->SetAsString("Société " + std::to_string(i % 97));
                table.FieldByName("POBLACION")->SetAsString("Ville " + std::to_string(i % 311));
                table.Post();
            }
        }
        TDataSet& query = *module.GetModuleQuery(2);
        query.Open();
        class TChecks : public UtilVdb::TFieldCheckList {
        public:
            // Selects the three fields that go into the text file. The Mapping of the text import
            // and the SQLite insert name the same three, so a change here has to be made there
            // too.
            int ItemState(const TField* field) const override {
                const std::string& name = field->FieldName();
                return name == "NOMBRE" || name == "Empresa" || name == "POBLACION" ? 1 : 0;
            }
        } checks;
        // The semicolon and the quote are also what BM_SqliteTextImport splits with.
        UtilVdb::ExportQueryToTextFile(Boxes, query, Text, ';', '"', false, nullptr, &checks);
        query.Close();
    }

    // As a member it is constructed before the constructor's body opens any module, and lasts
    // until the destructor's body has closed the final one.
    TComponentLayerScope layer_;
    TSystemOptionEnvironment environment_;
};

// Access without a password, used both to write the archive and to open it again.
const Exchange::TAccessSecurity kOpen{.PasswordSet = false, .Token = "", .Key = GetPasswordKey()};

// Reopens the source folder each time, so BM_OwnFormatExport also measures opening the module and
// its datasets. A failure throws instead of leaving an old archive to be taken for a new one.
void Export(TExchangeFixture& f) {
    TFormModuloDatos& module = f.Open(f.Source);
    TDataSet& query = *module.GetModuleQuery(2);
    query.Open();
    tExportar exporter(f.Archive, nullptr, query, module, f.Boxes, kOpen);
    if (!exporter.Export(false, true)) throw std::runtime_error("export failed");
    query.Close();
}

// The merge of the archive; the records inserted and refused.
std::pair<int, int> Merge(TExchangeFixture& f, TFormModuloDatos& module) {
    TVdbTable viewing(nullptr);
    if (!OpenExportArchive(f.Archive, 2, module, f.Boxes, kOpen, nullptr, viewing))
        throw std::runtime_error("archive not opened");
    // The viewing table is only needed to see that the archive opens; it is closed before the
    // importer takes the same file by name.
    viewing.Close();
    tImportar importer(f.Archive, nullptr, false, *module.GetModuleQuery(2), "BdDirecc", module, f.Boxes);
    importer.Import();
    return {importer.Inserted(), importer.Refused()};
}

void BM_OwnFormatExport(benchmark::State& state) {
    auto& f = TExchangeFixture::Get();
    for (auto _ : state) Export(f);
}

void BM_OwnFormatImportIntoEmpty(benchmark::State& state) {
    auto& f = TExchangeFixture::Get();
    // Makes the archive itself, outside the timing, so that this benchmark can be run alone.
    Export(f);
    for (auto _ : state) {
        // Removing, installing and opening the folder is left out of the time, and each pass
        // starts with no contacts.
        state.PauseTiming();
        TFormModuloDatos& module = f.Open(f.Fresh("Empty"));
        state.ResumeTiming();
        if (Merge(f, module) != std::make_pair(kContacts, 0)) state.SkipWithError("not every contact inserted");
    }
}

void BM_OwnFormatImportAgainAllRefused(benchmark::State& state) {
    auto& f = TExchangeFixture::Get();
    Export(f);
    for (auto _ : state) {
        state.PauseTiming();
        TFormModuloDatos& module = f.Open(f.Source);
        state.ResumeTiming();
        // The target is the very folder the archive was exported from, so each contact meets
        // itself. A single insertion would fail the check and also leave the source with an extra
        // contact for later runs.
        if (Merge(f, module) != std::make_pair(0, kContacts)) state.SkipWithError("not every contact refused");
    }
}

void BM_TextImportIntoEmpty(benchmark::State& state) {
    auto& f = TExchangeFixture::Get();
    for (auto _ : state) {
        state.PauseTiming();
        TFormModuloDatos& module = f.Open(f.Fresh("Text"));
        state.ResumeTiming();
        // The mapping assigns fields to the file's columns by position, so it relies on the export
        // having written them in this order.
        tImportarTxt importer({.FileName = f.Text, .TableName = "BdDirecc", .Mapping = {"NOMBRE", "Empresa", "POBLACION"}},
                              *module.GetModuleQuery(2), nullptr, module, f.Boxes);
        importer.Import();
        if (importer.Inserted() != kContacts) state.SkipWithError("not every line inserted");
    }
}

// SQLite reading the same file's lines into a fresh table in one transaction.
void BM_SqliteTextImport(benchmark::State& state) {
    auto& f = TExchangeFixture::Get();
    for (auto _ : state) {
        // Everything in this loop is timed, including deleting the old file and creating the
        // table. Removing a file that does not exist is no error, so the first pass needs no
        // special case.
        const std::string file = f.Root + "/contacts.sqlite";
        fs::remove(file);
        sqlite3* db = nullptr;
        sqlite3_open(file.c_str(), &db);
        sqlite3_exec(db, "CREATE TABLE BdDirecc (IdRegistro INTEGER PRIMARY KEY, NOMBRE TEXT, Empresa TEXT, "
                         "POBLACION TEXT); CREATE INDEX IndNombre ON BdDirecc (NOMBRE COLLATE NOCASE); BEGIN",
                     nullptr, nullptr, nullptr);
        sqlite3_stmt* insert = nullptr;
        sqlite3_prepare_v2(db, "INSERT INTO BdDirecc (NOMBRE, Empresa, POBLACION) VALUES (?, ?, ?)", -1, &insert,
                           nullptr);
        std::ifstream in(f.Text, std::ios::binary);
        // The extra parentheses keep this from being parsed as a function declaration; the empty
        // braces make the end iterator.
        const std::string bytes((std::istreambuf_iterator<char>(in)), {});
        for (const std::string& line : Exchange::SplitLines(bytes)) {
            const auto values = Exchange::SplitImportLine(line, ';', '"');
            // A line with fewer than three values gets empty texts for the rest, and further
            // values are ignored: "a;b" binds "a", "b" and "".
            for (int i = 0; i < 3; ++i)
                sqlite3_bind_text(insert, i + 1, i < static_cast<int>(values.size()) ? values[i].c_str() : "", -1,
                                  SQLITE_TRANSIENT);
            sqlite3_step(insert);
            sqlite3_reset(insert);
        }
        // Has to precede sqlite3_close, which would otherwise report the database busy and leave
        // it open.
        sqlite3_finalize(insert);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }
}

// One pass each. Every benchmark prepares its own archive or folder, so their order does not
// matter.
BENCHMARK(BM_OwnFormatExport)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_OwnFormatImportIntoEmpty)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_OwnFormatImportAgainAllRefused)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_TextImportIntoEmpty)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_SqliteTextImport)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace vesora::bench
