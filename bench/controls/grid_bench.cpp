// The data-aware grid over the contacts query of a data directory of 100,000
// contacts, offscreen at 1280 by 1024, painting included: the first paint,
// a page down, Ctrl+End and the scroll bar dragged to the middle, in each
// order of the contacts window. Beside them the engine's share (the same
// moves on the dataset alone) and SQLite reading the same 40 rows with LIMIT
// and OFFSET; then the statements no index serves (a sort on a town or a
// telephone, a count under a condition) against SQLite.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QApplication>
#include <QKeyEvent>
#include <QScrollBar>
#include <filesystem>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>

#include "bench/data/quiet_host.h"
#include "bench/sqlite_calls.h"
#include "controls/db_grid.h"
#include "data/data_module.h"
#include "data/engine_datasets.h"
#include "engine/components/component_layer.h"
#include "platform/db/data_source.h"
#include "platform/db/dataset.h"
#include "platform/db/field.h"
#include "platform/grid/dataset_model.h"
#include "shell/install/installer.h"

namespace vesora {
namespace {

namespace fs = std::filesystem;

// Measures how fast the contacts grid and the dataset under it open, move and paint, with SQLite
// as the yardstick. A single TGridFixture, built at first use, writes the same generated rows into
// the engine's table and into a SQLite file. The grid benchmarks attach the dataset and time moves
// with their painting; the engine benchmarks detach the grid and time the dataset alone; the
// SQLite ones query the file. They all share one grid and one contacts dataset, so each sets its
// own order before it measures.
constexpr int kContacts = 100000;
// The rows in one page, for the engine steps and the SQLite offsets. BM_SqliteUnservedSort spells
// its 40 out in the statement, so a change here must be made there too.
constexpr int kPage = 40;

// The orders of the contacts window.
const char* const kOrders[] = {
    "order by pGrupo, Nombre NOCASE",
    "order by Nombre NOCASE",
    "order by Empresa, Nombre NOCASE",
    "order by sNombrePropio, sApellido1, sApellido2 NOCASE",
    "order by sApellido1, sNombrePropio NOCASE",
    "order by sApellido2, sNombrePropio NOCASE",
    "order by sCodigo NOCASE",
};
// Entry for entry the same orders as kOrders. In SQLite a collation belongs to the one term it
// follows, so just the last column ignores case; the indexes made in Fill are declared the same
// way, which lets SQLite walk them without sorting.
const char* const kSqliteOrders[] = {
    "order by PGRUPO, NOMBRE collate nocase",
    "order by NOMBRE collate nocase",
    "order by Empresa, NOMBRE collate nocase",
    "order by sNombrePropio, sApellido1, sApellido2 collate nocase",
    "order by sApellido1, sNombrePropio collate nocase",
    "order by sApellido2, sNombrePropio collate nocase",
    "order by sCodigo collate nocase",
};

// 100,000 contacts in a data directory and the same in a SQLite file, an
// offscreen application and a grid of 1280 by 1024, made once per run.
class TGridFixture {
public:
    // The first benchmark to call this pays for the whole set-up. Calls stand before the timing
    // loops, so the filling is not measured.
    static TGridFixture& Get() {
        static TGridFixture fixture;
        return fixture;
    }

    TDataSet& Contacts() { return Module->Dataset("QryDireccion"); }
    // A cast to a reference: a dataset of another type throws std::bad_cast here instead of giving
    // a null pointer.
    UtilVdb::TSqlDataSet& Sql() { return dynamic_cast<UtilVdb::TSqlDataSet&>(Contacts()); }
    // Leaves the dataset closed and the grid detached; the caller opens the one and, if it paints,
    // attaches the other. Detaching comes first so that the grid does not follow the closing, and
    // the statement is replaced while the dataset is closed.
    void Order(int order) {
        Grid->SetDataSource(nullptr);
        Contacts().Close();
        Sql().SetSqlLines({"select * from BdDirecc", kOrders[order]});
    }
    // sendEvent delivers straight to the grid and returns after its handler, so the move is
    // complete without an event loop.
    void Key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QKeyEvent event(QEvent::KeyPress, key, modifiers);
        QApplication::sendEvent(Grid.get(), &event);
    }
    // repaint draws before it returns, where update would only queue the drawing and leave it
    // outside the measured time.
    void Paint() { Grid->viewport()->repaint(); }

    std::string SqliteFile;
    std::unique_ptr<TFormModuloDatos> Module;
    std::unique_ptr<TDBGrid> Grid;

    ~TGridFixture() {
        // These resets can't be left to the members' own destruction: Grid and Module are declared
        // before app_, host_ and factory_, so they would be destroyed after them, and a widget
        // must not outlive the QApplication. The grid goes before the module whose data source it
        // shows, and the files go last.
        Grid.reset();
        Module.reset();
        layer_.reset();
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }

private:
    TGridFixture() {
        // Static because QApplication keeps references to argc and argv for its whole life.
        static int argc = 1;
        static char name[] = "bench_controls";
        static char* argv[] = {name, nullptr};
        // Set before the application is built, which is when Qt chooses its platform.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        app_ = std::make_unique<QApplication>(argc, argv);
        char folder[] = "/tmp/vesora_grid_bench_XXXXXX";
        if (::mkdtemp(folder) == nullptr) throw std::runtime_error("no scratch folder");
        root_ = folder;
        // The directory has to be known and installed before the module is built, because the
        // module receives this host.
        host_.Directory = root_ + "/Datos";
        SqliteFile = root_ + "/contacts.db";
        TDataInstaller().InstallDataDirectory(host_.Directory);
        layer_ = std::make_unique<TComponentLayerScope>();
        Module = std::make_unique<TFormModuloDatos>(nullptr, host_, Avisos::CurrentBoxes(), factory_);
        Fill();
        Grid = std::make_unique<TDBGrid>();
        Grid->SetColumns({{"NOMBRE", "Nom"}, {"Empresa", "Société"}, {"POBLACION", "Ville"}, {"TELEFONO", "Téléphone"}});
        Grid->resize(1280, 1024);
        Grid->show();
        // Handles the events left by show, so the first measured paint doesn't carry them.
        QApplication::processEvents();
    }

    void Fill() {
        // A fixed seed, with plain remainders in place of library distributions, gives the same
        // contacts on each run. Adding or moving a draw changes every row after it.
        std::mt19937 random(100000);
        static const char* const first[] = {"Martin", "Bernard", "Dubois", "Thomas", "Robert", "Richard", "Petit",
                                            "Durand", "Leroy", "Moreau", "Simon", "Laurent", "Lefèvre", "Michel"};
        static const char* const towns[] = {"Paris", "Lyon", "Marseille", "Toulouse", "Nantes", "Lille", "Rennes"};
        sqlite3* db = nullptr;
        sqlite3_open(SqliteFile.c_str(), &db);
        // The text ends with BEGIN: all the inserts share one transaction, closed by the COMMIT
        // below. Without it SQLite would commit each of the 100,000 rows on its own.
        SqliteExec(db, "CREATE TABLE BdDirecc (IdRegistro INTEGER PRIMARY KEY, NOMBRE TEXT, PGRUPO INTEGER, Empresa TEXT, "
                       "sNombrePropio TEXT, sApellido1 TEXT, sApellido2 TEXT, sCodigo TEXT, POBLACION TEXT, TELEFONO TEXT);"
                       "CREATE INDEX IndNombre ON BdDirecc (NOMBRE COLLATE NOCASE);"
                       "CREATE INDEX IndGrupo ON BdDirecc (PGRUPO, NOMBRE COLLATE NOCASE);"
                       "CREATE INDEX IndEmpresa ON BdDirecc (Empresa, NOMBRE COLLATE NOCASE);"
                       "CREATE INDEX IndNombrePropio ON BdDirecc (sNombrePropio, sApellido1, sApellido2 COLLATE NOCASE);"
                       "CREATE INDEX IndApellido1 ON BdDirecc (sApellido1, sNombrePropio COLLATE NOCASE);"
                       "CREATE INDEX IndApellido2 ON BdDirecc (sApellido2, sNombrePropio COLLATE NOCASE);"
                       "CREATE INDEX IndCodigo ON BdDirecc (sCodigo COLLATE NOCASE); BEGIN");
        sqlite3_stmt* insert = SqlitePrepare(db, "INSERT INTO BdDirecc (NOMBRE, PGRUPO, Empresa, sNombrePropio, sApellido1, "
                                                 "sApellido2, sCodigo, POBLACION, TELEFONO) VALUES (?,?,?,?,?,?,?,?,?)");
        TModuleVdbTable table(nullptr);
        table.SetSessionName("SesionBds");
        table.SetDatabaseName("DbVesoraBds");
        table.SetTableName("BdDirecc");
        table.SetExclusive(true);
        table.Open();
        auto word = [&random](int length) {
            std::string text(1, char('A' + random() % 26));
            for (int i = 1; i < length; ++i) text += char('a' + random() % 26);
            return text;
        };
        for (int i = 0; i < kContacts; ++i) {
            const std::string given = first[random() % 14];
            const std::string last1 = word(7), last2 = word(6);
            // The order matters twice: it fixes the sequence of the draws, since a braced list is
            // evaluated from left to right, and it matches the columns of the INSERT. The codes
            // run from C100000 to C199999, all of one length, so they sort as text in the order of
            // their numbers.
            const std::string values[] = {last1 + " " + given, std::to_string(random() % 12), word(9), given, last1, last2,
                                          "C" + std::to_string(100000 + i), towns[random() % 7],
                                          "0" + std::to_string(100000000 + random() % 900000000)};
            table.Append();
            table.FieldByName("NOMBRE")->SetAsString(values[0]);
            table.FieldByName("PGRUPO")->SetAsInteger(std::stoi(values[1]));
            const char* fields[] = {"Empresa", "sNombrePropio", "sApellido1", "sApellido2", "sCodigo", "POBLACION", "TELEFONO"};
            // The names start at the third value, as NOMBRE and PGRUPO are set above: f = 0 pairs
            // Empresa with values[2], f = 6 pairs TELEFONO with values[8].
            for (int f = 0; f < 7; ++f) table.FieldByName(fields[f])->SetAsString(values[f + 2]);
            table.Post();
            for (int v = 0; v < 9; ++v) {
                // PGRUPO is bound as a number, so it sorts by value: as text, 10 would come before
                // 2. SQLite counts parameters from 1, hence the 2 here and v + 1 below.
                if (v == 1)
                    sqlite3_bind_int(insert, 2, std::stoi(values[1]));
                else
                    sqlite3_bind_text(insert, v + 1, values[v].c_str(), -1, SQLITE_TRANSIENT);
            }
            sqlite3_step(insert);
            // A stepped statement has to be reset before its parameters can be bound for the next
            // row.
            sqlite3_reset(insert);
        }
        table.Close();
        sqlite3_finalize(insert);
        SqliteExec(db, "COMMIT");
        sqlite3_close(db);
    }

    std::unique_ptr<QApplication> app_;
    std::string root_;
    TQuietHost host_;
    TEngineDataSetFactory factory_;
    std::unique_ptr<TComponentLayerScope> layer_;
};

// --- The grid, painting included -------------------------------------------------------------------------

void BM_GridFirstPaint(benchmark::State& state) {
    // The time holds the opening of the query, the attaching of the grid and one full paint;
    // changing the order stays outside it.
    TGridFixture& f = TGridFixture::Get();
    for (auto _ : state) {
        state.PauseTiming();
        f.Order(int(state.range(0)));
        state.ResumeTiming();
        f.Contacts().Open();
        f.Grid->SetDataSource(f.Module->DataSource("DsDireccion"));
        f.Paint();
    }
    // The row count proves that the grid sees the whole result and not just the page it painted.
    if (f.Grid->model()->rowCount() != kContacts) state.SkipWithError("not every contact");
}
BENCHMARK(BM_GridFirstPaint)->DenseRange(0, 6)->Unit(benchmark::kMillisecond)->Iterations(5);

// One move of the grid, from the first record, painted.
template <typename Move>
void GridMove(benchmark::State& state, Move move) {
    // The dataset is opened and attached once for all iterations. Each one returns to the first
    // record and paints with the clock stopped, so the timed paint shows the effect of the move
    // alone.
    TGridFixture& f = TGridFixture::Get();
    f.Order(int(state.range(0)));
    f.Contacts().Open();
    f.Grid->SetDataSource(f.Module->DataSource("DsDireccion"));
    f.Paint();
    for (auto _ : state) {
        state.PauseTiming();
        f.Contacts().First();
        f.Paint();
        state.ResumeTiming();
        move(f);
        f.Paint();
    }
}

void BM_GridPageDown(benchmark::State& state) {
    GridMove(state, [](TGridFixture& f) { f.Key(Qt::Key_PageDown); });
}
BENCHMARK(BM_GridPageDown)->DenseRange(0, 6)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_GridCtrlEnd(benchmark::State& state) {
    GridMove(state, [](TGridFixture& f) { f.Key(Qt::Key_End, Qt::ControlModifier); });
}
BENCHMARK(BM_GridCtrlEnd)->DenseRange(0, 6)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_GridScrollBarToTheMiddle(benchmark::State& state) {
    GridMove(state, [](TGridFixture& f) { f.Grid->verticalScrollBar()->setValue(kContacts / 2); });
}
BENCHMARK(BM_GridScrollBarToTheMiddle)->DenseRange(0, 6)->Unit(benchmark::kMillisecond)->Iterations(20);

// --- The engine's share: the same moves on the dataset alone -------------------------------------------------

void ReadPage(TDataSet& data) {
    std::size_t bytes = 0;
    for (int i = 0; i < kPage && !data.Eof(); ++i, data.Next()) bytes += data.FieldByName("NOMBRE")->AsString().size();
    benchmark::DoNotOptimize(bytes);
}

void BM_EngineOpen(benchmark::State& state) {
    TGridFixture& f = TGridFixture::Get();
    for (auto _ : state) {
        state.PauseTiming();
        f.Order(int(state.range(0)));
        state.ResumeTiming();
        f.Contacts().Open();
        // Asking for the count inside the timed part includes whatever work the engine needs to
        // know it.
        benchmark::DoNotOptimize(f.Contacts().RecordCount());
    }
}
BENCHMARK(BM_EngineOpen)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_EngineSteps(benchmark::State& state) {
    TGridFixture& f = TGridFixture::Get();
    // Also detaches the grid, so no painting mixes with the moves below. The order by name is the
    // one BM_SqlitePage uses.
    f.Order(1);
    TDataSet& data = f.Contacts();
    data.Open();
    for (auto _ : state) {
        state.PauseTiming();
        data.First();
        state.ResumeTiming();
        switch (state.range(0)) {
            case 0: ReadPage(data); break;                   // the first 40 rows
            // The comma keeps both calls in one case: from the first record the cursor moves 40
            // rows on, then reads the 40 from there.
            case 1: data.MoveBy(kPage), ReadPage(data); break;  // a page further
            case 2: data.Last(); break;                       // the end
            case 3: data.SetRecNo(kContacts / 2), ReadPage(data); break;  // record 50,000
        }
    }
}
BENCHMARK(BM_EngineSteps)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->Iterations(20);

// SQLite running a statement of rows to its end, as often as the state asks.
void SqliteRows(benchmark::State& state, const std::string& sql) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(TGridFixture::Get().SqliteFile.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    std::size_t bytes = 0;
    for (auto _ : state) {
        // Prepared anew in each iteration, so the compiling of the statement is part of the time.
        sqlite3_stmt* statement = SqlitePrepare(db, sql.c_str());
        while (sqlite3_step(statement) == SQLITE_ROW) bytes += std::size_t(sqlite3_column_bytes(statement, 1));
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    benchmark::DoNotOptimize(bytes);
}

// SQLite reading the same 40 rows at the top, a page down, the end and the middle.
void BM_SqlitePage(benchmark::State& state) {
    // The third offset is 99,960, which leaves exactly the last 40 rows. SQLite steps over the
    // rows before the offset one by one, so the cost grows with it.
    const int offsets[] = {0, kPage, kContacts - kPage, kContacts / 2};
    SqliteRows(state, std::string("select * from BdDirecc ") + kSqliteOrders[1] + " limit 40 offset " +
                          std::to_string(offsets[state.range(0)]));
}
BENCHMARK(BM_SqlitePage)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

// --- What no index serves ---------------------------------------------------------------------------------------

const char* const kUnserved[] = {"order by POBLACION", "order by TELEFONO DESC"};

// The same steps as Order, with a statement from kUnserved. With no index on the column, the rows
// must be put in order before the first page can be read.
void BM_EngineUnservedSort(benchmark::State& state) {
    TGridFixture& f = TGridFixture::Get();
    for (auto _ : state) {
        state.PauseTiming();
        f.Grid->SetDataSource(nullptr);
        f.Contacts().Close();
        f.Sql().SetSqlLines({"select * from BdDirecc", kUnserved[state.range(0)]});
        state.ResumeTiming();
        f.Contacts().Open();
        ReadPage(f.Contacts());
    }
}
BENCHMARK(BM_EngineUnservedSort)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_SqliteUnservedSort(benchmark::State& state) {
    SqliteRows(state, std::string("select * from BdDirecc ") + kUnserved[state.range(0)] + " limit 40");
}
BENCHMARK(BM_SqliteUnservedSort)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_EngineCountUnderACondition(benchmark::State& state) {
    TGridFixture& f = TGridFixture::Get();
    // A dataset of its own for the count, so the contacts query and the grid are not touched.
    TDataSet& scratch = f.Module->Dataset("QryAux");
    for (auto _ : state) {
        // Closed before the statement is set, whatever state the dataset was left in, and closed
        // again below so that the next iteration really runs the query.
        scratch.Close();
        dynamic_cast<UtilVdb::TSqlDataSet&>(scratch).SetSqlLines(
            {"select count(*) into \"\\memory\\Bd\" from BdDirecc", "where POBLACION = 'Lyon'"});
        scratch.Open();
        benchmark::DoNotOptimize(scratch.Fields()->Fields(0)->AsInteger());
        scratch.Close();
    }
}
BENCHMARK(BM_EngineCountUnderACondition)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_SqliteCountUnderACondition(benchmark::State& state) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(TGridFixture::Get().SqliteFile.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    for (auto _ : state) {
        // The count gives exactly one row, so a single step is enough. Towns are drawn evenly from
        // seven, so about 14,300 of the 100,000 contacts match.
        sqlite3_stmt* statement = SqlitePrepare(db, "select count(*) from BdDirecc where POBLACION = 'Lyon'");
        sqlite3_step(statement);
        benchmark::DoNotOptimize(sqlite3_column_int(statement, 0));
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
}
BENCHMARK(BM_SqliteCountUnderACondition)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vesora
