// The whole-history window over 100,000 entries of 20,000 parents, 4,000 in
// each of the five modules, offscreen at 1280 by 1024: opening it (the
// parents' list built again, the first rows shown with their count), then a
// module filter, then a parent filter within it, each timed from the command
// to the list repainted. Beside each, SQLite on the same rows: the same union
// of the parents, and the same WHERE and ORDER BY to the first 50 entries,
// plus count(*).
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <filesystem>
#include <memory>
#include <random>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "bench/data/scratch_module.h"
#include "bench/sqlite_calls.h"
#include "controls/db_grid.h"
#include "data/data_module.h"
#include "foundation/options/comun.h"
#include "foundation/options/data_folders.h"
#include "foundation/options/option_environment.h"
#include "foundation/options/option_record.h"
#include "foundation/program_constants.h"
#include "modules/notes/form_historial_completo.h"
#include "platform/db/dataset.h"
#include "platform/db/field.h"

namespace vesora {
namespace {

// With modules 2 to 6 this makes 5 × 4,000 = 20,000 parents. Fill divides kEntries by that number,
// so kEntries has to stay a whole multiple of it, or the stored NumHistoriales would no longer
// match the entries written.
constexpr int kParentsPerModule = 4000;
constexpr int kEntries = 100000;
constexpr int kShown = 50;
constexpr int kFirstModule = 2, kLastModule = 6;

// The application, the scratch module and a SQLite database holding the same rows, built once and
// shared by the window benchmarks and their SQLite counterparts.
class THistoryFixture {
public:
    // Built on the first call. The benchmarks call this before their timed loop, so filling the
    // tables is not measured.
    static THistoryFixture& Get() {
        static THistoryFixture fixture;
        return fixture;
    }

    // Borrowed from scratch_, so it is valid only until the destructor resets that. The SQLite
    // connection below is the fixture's own and is closed there.
    TFormModuloDatos* Module = nullptr;
    sqlite3* Sqlite = nullptr;

    // The window as the main window's command opens it, without the modal loop.
    std::unique_ptr<TFormHistorialCompleto> Open() {
        TDataSet& history = Module->Dataset("TblHistorial");
        TDataSet& parents = Module->Dataset("QryPadresHistorial");
        // Cleared here, as for the parents below, so that each opening starts from all the entries
        // whatever filter the dataset carried before.
        history.SetFiltered(false);
        auto window = std::make_unique<TFormHistorialCompleto>(*Module, nullptr);
        history.Open();
        Module->Dataset("TblHistorialGrupos").Open();
        // Closed first so that Open builds the list of parents again, which is part of what the
        // opening benchmark times.
        parents.Close();
        parents.SetFiltered(false);
        parents.Open();
        window->FormShow();
        window->resize(1280, 1024);
        window->show();
        // Lets Qt handle the events that show() has queued, so their cost falls within the
        // opening.
        QApplication::processEvents();
        return window;
    }
    // Takes the window over and destroys it before closing the datasets, so no control is still
    // attached when they close. The next Open then starts from closed datasets.
    void Close(std::unique_ptr<TFormHistorialCompleto> window) {
        window.reset();
        Module->Dataset("TblHistorial").Close();
        Module->Dataset("TblHistorialGrupos").Close();
        Module->Dataset("QryPadresHistorial").Close();
    }
    static void Repaint(TFormHistorialCompleto& window) {
        // repaint() paints at once, where update() would only queue an event and leave the
        // painting outside the timed section. A scroll area draws its contents on its viewport,
        // hence the call on that.
        window.DbGrid->viewport()->repaint();
        window.PanelNumReg->repaint();
    }
    // SQLite's parents of one module (0: all; none when a parent is chosen,
    // as the window keeps its list then) and the first entries and count.
    int SqliteStep(int module, int parent) {
        int read = 0;
        if (parent == 0) {
            const std::string modules = module == 0 ? "" : " where IdFuncion = " + std::to_string(module);
            // The module condition stands outside the union and tests IdFuncion, the constant
            // column each branch supplies.
            sqlite3_stmt* parents = SqlitePrepare(
                Sqlite, ("select * from (" + ParentsUnion() + ")" + modules + " order by sNombre collate nocase").c_str());
            while (sqlite3_step(parents) == SQLITE_ROW) ++read;
            sqlite3_finalize(parents);
        }
        std::string where;
        if (module != 0) where = " where pFuncion = " + std::to_string(module);
        // This part starts with "and", so a parent may only be given together with a module, whose
        // condition supplies the "where".
        if (parent != 0) where += " and pRegistro = " + std::to_string(parent);
        sqlite3_stmt* rows =
            SqlitePrepare(Sqlite, ("select * from BdHistorial" + where + " order by Fecha").c_str());
        // The limit is tested before the step, so SQLite is never asked for a 51st row.
        int shown = 0;
        while (shown < kShown && sqlite3_step(rows) == SQLITE_ROW) ++shown;
        sqlite3_finalize(rows);
        sqlite3_stmt* count = SqlitePrepare(Sqlite, ("select count(*) from BdHistorial" + where).c_str());
        sqlite3_step(count);
        const int total = sqlite3_column_int(count, 0);
        sqlite3_finalize(count);
        // The sum makes the result depend on all the queries. SqliteStep(0, 0) gives 20,000 + 50 +
        // 100,000 = 120,050, and SqliteStep(5, 0) gives 4,000 + 50 + 20,000 = 24,050.
        return read + shown + total;
    }

    ~THistoryFixture() {
        // The connection is closed while the scratch module that supplied its file still exists.
        // The application and environment_ are members, so they outlive this body and are still
        // there for Comun::Finalize.
        sqlite3_close(Sqlite);
        scratch_.reset();
        Comun::Finalize();
    }

private:
    THistoryFixture() {
        // QApplication keeps a reference to argc and uses argv for as long as it lives, so both
        // are static rather than locals of the constructor.
        static int argc = 1;
        static char name[] = "bench_modules_notes";
        static char* argv[] = {name, nullptr};
        // Has to be set before the QApplication is made, since the platform plugin is chosen at
        // that moment.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        app_ = std::make_unique<QApplication>(argc, argv);
        scratch_ = std::make_unique<TScratchDataModule>("vesora_history_bench", "history.db");
        Module = scratch_->Module.get();
        // The common unit with its value lists (the module names the window
        // lists) and default options, in a data root of its own.
        const std::string root = std::filesystem::path(scratch_->SqliteFile).parent_path().string();
        ::setenv("XDG_DATA_HOME", (root + "/home").c_str(), 1);
        Comun::Initialize(environment_, Avisos::CurrentBoxes());
        std::filesystem::create_directories(Comun::GetDataRoot());
        Comun::OptionStore().ResetOptions();
        sqlite3_open(scratch_->SqliteFile.c_str(), &Sqlite);
        // Comes last because it writes each row twice, through the module's tables and through the
        // SQLite connection opened just above.
        Fill();
    }

    // The title column differs for module 2. The schema, the inserts and the union all take the
    // name from here, so they stay in agreement.
    static std::string TitleField(int module) { return module == 2 ? "NOMBRE" : "Descripcion"; }
    // Joins one select per module; the separator is left out while the text is still empty. Module
    // 3, for example, adds "select 3 as IdFuncion, IdRegistro, Descripcion as sNombre from" its
    // table. Every parent is filled with a count of 5, so all 20,000 pass the condition.
    static std::string ParentsUnion() {
        std::string text;
        for (int module = kFirstModule; module <= kLastModule; ++module)
            text += std::string(text.empty() ? "" : " union all ") + "select " + std::to_string(module) +
                    " as IdFuncion, IdRegistro, " + TitleField(module) + " as sNombre from " +
                    Constantes::GetModuleTableName(module) + " where NumHistoriales > 0";
        return text;
    }

    void Fill() {
        // IndFecha holds the entries in date order for the unfiltered list. IndPadre begins with
        // module and parent, so the entries of one parent lie together, already in date order.
        std::string schema = "CREATE TABLE BdHistorial (IdRegistro INTEGER PRIMARY KEY, pFuncion INTEGER, "
                             "pRegistro INTEGER, Fecha REAL, pGrupo INTEGER, sDescripcion TEXT);"
                             "CREATE INDEX IndFecha ON BdHistorial (Fecha);"
                             "CREATE INDEX IndPadre ON BdHistorial (pFuncion, pRegistro, Fecha);";
        for (int module = kFirstModule; module <= kLastModule; ++module)
            schema += "CREATE TABLE " + Constantes::GetModuleTableName(module) +
                      " (IdRegistro INTEGER PRIMARY KEY, " + TitleField(module) + " TEXT, NumHistoriales INTEGER);";
        // The BEGIN opens one transaction that lasts until the COMMIT at the end of Fill, which
        // spares SQLite a commit for each of the 120,000 inserts.
        SqliteExec(Sqlite, (schema + "BEGIN").c_str());
        // A fixed seed, so the generator yields the same sequence on each run.
        std::mt19937 random(kEntries);
        // One capital followed by length - 1 small letters; word(8) gives one capital and seven
        // small letters.
        auto word = [&random](int length) {
            std::string text(1, char('A' + random() % 26));
            for (int i = 1; i < length; ++i) text += char('a' + random() % 26);
            return text;
        };
        // Every parent gets five entries: 20,000 parents, 100,000 entries.
        const int perParent = kEntries / (kParentsPerModule * (kLastModule - kFirstModule + 1));
        for (int module = kFirstModule; module <= kLastModule; ++module) {
            const std::string table = Constantes::GetModuleTableName(module);
            TModuleVdbTable parents(nullptr);
            TScratchDataModule::OpenExclusive(parents, table);
            sqlite3_stmt* insert = SqlitePrepare(
                Sqlite, ("INSERT INTO " + table + " (IdRegistro, " + TitleField(module) + ", NumHistoriales) VALUES (?,?,?)")
                            .c_str());
            for (int i = 0; i < kParentsPerModule; ++i) {
                const std::string title = word(8) + " " + word(6);
                parents.Append();
                parents.FieldByName(TitleField(module))->SetAsString(title);
                parents.FieldByName("NumHistoriales")->SetAsInteger(perParent);
                parents.Post();
                // Read back after Post and stored in SQLite too, so that a parent has the same id
                // on both sides and the entries can refer to it.
                const int id = parents.FieldByName("IdRegistro")->AsInteger();
                ids_[module].push_back(id);
                sqlite3_bind_int(insert, 1, id);
                // SQLITE_TRANSIENT makes SQLite copy the text. Bindings survive sqlite3_reset, and
                // a bare pointer would outlast the title of this pass.
                sqlite3_bind_text(insert, 2, title.c_str(), -1, SQLITE_TRANSIENT);
                sqlite3_bind_int(insert, 3, perParent);
                sqlite3_step(insert);
                // A stepped statement must be reset before it can be bound and run again.
                sqlite3_reset(insert);
            }
            parents.Close();
            sqlite3_finalize(insert);
        }
        TModuleVdbTable entries(nullptr);
        TScratchDataModule::OpenExclusive(entries, "BdHistorial");
        sqlite3_stmt* insert = SqlitePrepare(
            Sqlite, "INSERT INTO BdHistorial (pFuncion, pRegistro, Fecha, pGrupo, sDescripcion) VALUES (?,?,?,?,?)");
        for (int i = 0; i < kEntries; ++i) {
            // The module changes with each entry and the parent after every five. Entry 7 goes to
            // module 4, parent index 1; entry 20,007 gives 4,001 % 4,000 = 1 and so returns to
            // that parent. Five such rounds give each parent its five entries.
            const int module = kFirstModule + i % (kLastModule - kFirstModule + 1);
            const int parent = ids_[module][std::size_t(i / (kLastModule - kFirstModule + 1)) % kParentsPerModule];
            // A whole day from 40000 to 44999 plus a whole minute of that day, 720 giving .5.
            // Dates come in random order, so insertion order is not date order.
            const double date = 40000.0 + double(random() % 5000) + double(random() % 1440) / 1440.0;
            const std::string text = word(10);
            entries.Append();
            entries.FieldByName("pFuncion")->SetAsInteger(module);
            entries.FieldByName("pRegistro")->SetAsInteger(parent);
            entries.FieldByName("Fecha")->SetAsDateTime(date);
            entries.FieldByName("pGrupo")->SetAsInteger(1);
            entries.FieldByName("sDescripcion")->SetAsString(text);
            entries.Post();
            sqlite3_bind_int(insert, 1, module);
            sqlite3_bind_int(insert, 2, parent);
            sqlite3_bind_double(insert, 3, date);
            sqlite3_bind_int(insert, 4, 1);
            sqlite3_bind_text(insert, 5, text.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_step(insert);
            sqlite3_reset(insert);
        }
        entries.Close();
        sqlite3_finalize(insert);
        SqliteExec(Sqlite, "COMMIT");
    }

    std::unique_ptr<QApplication> app_;
    std::unique_ptr<TScratchDataModule> scratch_;
    TSystemOptionEnvironment environment_;
    // Indexed by module number, so places 0 and 1 stay empty. Each list keeps the ids in the order
    // the parents were added.
    std::vector<int> ids_[kLastModule + 1];
};

void BM_OpenWholeHistory(benchmark::State& state) {
    THistoryFixture& fixture = THistoryFixture::Get();
    Comun::Options().chbParamVentanas = false;
    for (auto _ : state) {
        auto window = fixture.Open();
        THistoryFixture::Repaint(*window);
        // Closing the window is left out of the time, but must happen before the next opening.
        state.PauseTiming();
        fixture.Close(std::move(window));
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenWholeHistory)->Unit(benchmark::kMillisecond);

void BM_SqliteOpenWholeHistory(benchmark::State& state) {
    THistoryFixture& fixture = THistoryFixture::Get();
    for (auto _ : state) benchmark::DoNotOptimize(fixture.SqliteStep(0, 0));
}
BENCHMARK(BM_SqliteOpenWholeHistory)->Unit(benchmark::kMillisecond);

// The cards' entries.
void BM_ModuleFilter(benchmark::State& state) {
    THistoryFixture& fixture = THistoryFixture::Get();
    auto window = fixture.Open();
    for (auto _ : state) {
        // The entry is looked up by its data, the module number 5, and not by its position in the
        // list.
        window->cbFiltroFuncion->setCurrentIndex(window->cbFiltroFuncion->findData(5));
        THistoryFixture::Repaint(*window);
        state.PauseTiming();
        // Qt signals a change only when the index differs. Without this return to the first entry,
        // later passes would time a repaint alone.
        window->cbFiltroFuncion->setCurrentIndex(0);
        state.ResumeTiming();
    }
    fixture.Close(std::move(window));
}
BENCHMARK(BM_ModuleFilter)->Unit(benchmark::kMillisecond);

void BM_SqliteModuleFilter(benchmark::State& state) {
    THistoryFixture& fixture = THistoryFixture::Get();
    for (auto _ : state) benchmark::DoNotOptimize(fixture.SqliteStep(5, 0));
}
BENCHMARK(BM_SqliteModuleFilter)->Unit(benchmark::kMillisecond);

// One card's entries, the cards chosen first.
void BM_ParentFilter(benchmark::State& state) {
    THistoryFixture& fixture = THistoryFixture::Get();
    auto window = fixture.Open();
    window->cbFiltroFuncion->setCurrentIndex(window->cbFiltroFuncion->findData(5));
    // Taken after the module is chosen, because the number of parents listed depends on that
    // choice.
    const int middle = window->luRegPadre->count() / 2;
    for (auto _ : state) {
        window->luRegPadre->setCurrentIndex(middle);
        THistoryFixture::Repaint(*window);
        state.PauseTiming();
        // Moves off the middle parent so that choosing it again in the next pass is a real change.
        window->luRegPadre->setCurrentIndex(0);
        state.ResumeTiming();
    }
    fixture.Close(std::move(window));
}
BENCHMARK(BM_ParentFilter)->Unit(benchmark::kMillisecond);

void BM_SqliteParentFilter(benchmark::State& state) {
    THistoryFixture& fixture = THistoryFixture::Get();
    // Here 2000 is a record id, while the window's benchmark picks by list position. The two
    // parents may differ, but each parent has five entries.
    for (auto _ : state) benchmark::DoNotOptimize(fixture.SqliteStep(5, 2000));
}
BENCHMARK(BM_SqliteParentFilter)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vesora
