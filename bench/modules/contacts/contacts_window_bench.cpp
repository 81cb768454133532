// The contacts window over 100,000 contacts in 300 groups (a tree three
// levels deep), offscreen at 1280 by 1024: opening it, each of the seven
// orders, a group alone and with its sub-groups, a condition on the name, a
// type filter, a text typed in the locate box, each step timed from the
// command to the list repainted with its count; moving from contact to
// contact, with and without an embedded document; a statement's first rows
// under an order no index serves, and a count under a condition. Beside
// each, SQLite on the same rows with an index per order: the same WHERE and
// ORDER BY to its first 50 rows, plus count(*).
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <filesystem>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>

#include "bench/data/quiet_host.h"
#include "bench/scratch_folder.h"
#include "bench/sqlite_calls.h"
#include "controls/db_grid.h"
#include "data/data_module.h"
#include "data/engine_datasets.h"
#include "engine/components/component_layer.h"
#include "engine/components/database_component.h"
#include "engine/components/query_component.h"
#include "foundation/options/comun.h"
#include "foundation/options/option_record.h"
#include "controls/locate_record.h"
#include "modules/contacts/contacts_window.h"
#include "platform/db/dataset.h"
#include "platform/db/field.h"
#include "platform/ui/clock.h"
#include "shell/install/installer.h"
#include "shell/ole_document.h"

namespace vesora {
namespace {

// Measures the contacts window's commands against SQLite on the same contacts. One fixture, built
// by the first benchmark, creates the Qt application, the data module and both copies of the rows,
// so each benchmark fetches it before it makes a widget. The window benchmarks run a command,
// repaint at once, then undo the command with the clock paused; their SQLite twins go through
// SqliteStep. The statement benchmarks need no window and pair EngineRows with SqliteRows. Some
// benchmarks set process-wide options, which stay set for those that follow.
constexpr int kContacts = 100000;
constexpr int kGroups = 300;
constexpr int kShown = 50;
// These are the first contacts inserted, so they hold the lowest codes; BM_RecordScroll relies on
// that.
constexpr int kWithDocument = 200;

// Indexed by the order number the window's SetOrder takes, 0 to 6. Each entry repeats the columns
// and collation of one index made in Fill; with another collation SQLite would have to sort.
const char* const kSqliteOrders[] = {
    "PGRUPO, NOMBRE collate nocase",
    "NOMBRE collate nocase",
    "Empresa collate nocase, NOMBRE collate nocase",
    "sNombrePropio collate nocase, sApellido1 collate nocase, sApellido2 collate nocase",
    "sApellido1 collate nocase, sNombrePropio collate nocase",
    "sApellido2 collate nocase, sNombrePropio collate nocase",
    "sCodigo collate nocase",
};

// Group g (from 2) hangs under (g - 2) / 3 + 1: group 1 is the root of all.
int ParentOf(int group) { return group <= 1 ? 0 : (group - 2) / 3 + 1; }

// Owns all that the benchmarks share: the application, the data folder, the module and an open
// SQLite connection. The constructor body sets the order in which they come up, not the order of
// the members.
class TWindowFixture {
public:
    // Made once and never destroyed (see bench/scratch_folder.h).
    static TWindowFixture& Get() {
        // Held by a plain pointer, so no destructor of the application or the module runs at exit.
        static TWindowFixture* fixture = new TWindowFixture;
        return *fixture;
    }

    std::unique_ptr<TFormModuloDatos> Module;
    sqlite3* Sqlite = nullptr;

    // The caller owns the window and deletes it. Events are processed once so that the show and
    // the resize are dealt with before anything is timed on it.
    TFormDirecciones* Open() {
        auto* window = new TFormDirecciones(nullptr, *Module, {});
        window->resize(1280, 1024);
        window->show();
        QApplication::processEvents();
        return window;
    }
    // repaint draws before it returns, where update would only queue the drawing and leave it out
    // of the measured time. The grid draws on its viewport, so that is the widget to repaint.
    static void Repaint(TFormDirecciones& window) {
        window.DbGrid->viewport()->repaint();
        window.PanelNumReg->repaint();
    }
    // SQLite's first rows and count under a condition and an order.
    int SqliteStep(const std::string& where, int order) {
        const std::string condition = where.empty() ? "" : " where " + where;
        // An index past 6 would read outside kSqliteOrders.
        sqlite3_stmt* rows = SqlitePrepare(
            Sqlite, ("select * from BdDirecc" + condition + " order by " + kSqliteOrders[order]).c_str());
        int read = 0;
        while (read < kShown && sqlite3_step(rows) == SQLITE_ROW) ++read;
        sqlite3_finalize(rows);
        // A second statement, because the first stops at kShown rows and cannot tell how many
        // there are in all.
        sqlite3_stmt* count = SqlitePrepare(Sqlite, ("select count(*) from BdDirecc" + condition).c_str());
        sqlite3_step(count);
        const int total = sqlite3_column_int(count, 0);
        sqlite3_finalize(count);
        // The sum means nothing by itself; it gives the caller one value that depends on both
        // statements.
        return read + total;
    }

private:
    // Each step needs the ones before it: the platform is set before the application is made, the
    // data directory is installed before the module gets its host, and the module exists before
    // Fill opens tables by session and database name.
    TWindowFixture() {
        // Static because QApplication keeps a reference to argc and the argv pointers for its
        // whole life.
        static int argc = 1;
        static char name[] = "bench_modules_contacts";
        static char* argv[] = {name, nullptr};
        qputenv("QT_QPA_PLATFORM", "offscreen");
        app_ = std::make_unique<QApplication>(argc, argv);
        root_ = bench::ScratchFolder("vesora_contacts_bench");
        host_.Directory = root_ + "/Datos";
        TDataInstaller().InstallDataDirectory(host_.Directory);
        layer_ = std::make_unique<TComponentLayerScope>();
        Module = std::make_unique<TFormModuloDatos>(nullptr, host_, Avisos::CurrentBoxes(), factory_);
        sqlite3_open((root_ + "/contacts.db").c_str(), &Sqlite);
        Fill();
    }

    // The names and the exclusive mode are set before Open. It returns the table it was given,
    // which the caller still owns and closes.
    TModuleVdbTable& Held(TModuleVdbTable& table, const char* name) {
        table.SetSessionName("SesionBds");
        table.SetDatabaseName("DbVesoraBds");
        table.SetTableName(name);
        table.SetExclusive(true);
        table.Open();
        return table;
    }

    void Fill() {
        // As the last statement, BEGIN keeps all the inserts in one transaction until the COMMIT
        // at the end of Fill.
        SqliteExec(Sqlite,
                   "CREATE TABLE BdDirecc (IdRegistro INTEGER PRIMARY KEY, NOMBRE TEXT, PGRUPO INTEGER, "
                   "pTipoContacto INTEGER, Empresa TEXT, sNombrePropio TEXT, sApellido1 TEXT, sApellido2 TEXT, "
                   "sCodigo TEXT, POBLACION TEXT, TELEFONO TEXT);"
                   "CREATE INDEX IndGrupo ON BdDirecc (PGRUPO, NOMBRE COLLATE NOCASE);"
                   "CREATE INDEX IndNombre ON BdDirecc (NOMBRE COLLATE NOCASE);"
                   "CREATE INDEX IndEmpresa ON BdDirecc (Empresa COLLATE NOCASE, NOMBRE COLLATE NOCASE);"
                   "CREATE INDEX IndNombrePropio ON BdDirecc (sNombrePropio COLLATE NOCASE, "
                   "sApellido1 COLLATE NOCASE, sApellido2 COLLATE NOCASE);"
                   "CREATE INDEX IndApellido1 ON BdDirecc (sApellido1 COLLATE NOCASE, sNombrePropio COLLATE NOCASE);"
                   "CREATE INDEX IndApellido2 ON BdDirecc (sApellido2 COLLATE NOCASE, sNombrePropio COLLATE NOCASE);"
                   "CREATE INDEX IndCodigo ON BdDirecc (sCodigo COLLATE NOCASE); BEGIN");
        {
            // The block ends the groups table before the contacts table is opened.
            TModuleVdbTable groups(nullptr);
            Held(groups, "BdGrupos");
            for (int group = 1; group <= kGroups; ++group) {
                groups.Append();
                groups.FieldByName("IdGrupo")->SetAsInteger(group);
                groups.FieldByName("Grupo")->SetAsString("Groupe " + std::to_string(group));
                // A parent's number is always lower than its child's, so its row is already
                // posted. Group 1 has no parent and the field stays unset; group 11 gets (11 - 2)
                // / 3 + 1 = 4.
                if (ParentOf(group) > 0) groups.FieldByName("pPadre")->SetAsInteger(ParentOf(group));
                groups.Post();
            }
            groups.Close();
        }
        // Towns and telephone numbers from a generator of their own, so that
        // the other fields keep the values they had before these were filled.
        std::mt19937 places(kGroups);
        // Twelve towns, the divisor used for the draw below; the two must change together. The
        // same goes for the fourteen given names.
        static const char* const towns[] = {"Paris", "Lyon", "Marseille", "Toulouse", "Nantes", "Lille",
                                            "Rennes", "Brest", "Dijon", "Nîmes", "Orléans", "Évreux"};
        static const char* const given[] = {"Jean", "Marie", "Pierre", "Anne", "Louis", "Claire", "Paul",
                                            "Sophie", "Marc", "Julie", "Éric", "Hélène", "Luc", "Emma"};
        std::mt19937 random(kContacts);
        // One capital and then small letters, length characters in all.
        auto word = [&random](int length) {
            std::string text(1, char('A' + random() % 26));
            for (int i = 1; i < length; ++i) text += char('a' + random() % 26);
            return text;
        };
        sqlite3_stmt* insert = SqlitePrepare(Sqlite,
                                             "INSERT INTO BdDirecc (NOMBRE, PGRUPO, pTipoContacto, Empresa, "
                                             "sNombrePropio, sApellido1, sApellido2, sCodigo, POBLACION, TELEFONO) "
                                             "VALUES (?,?,?,?,?,?,?,?,?,?)");
        TModuleVdbTable table(nullptr);
        Held(table, "BdDirecc");
        for (int i = 0; i < kContacts; ++i) {
            // The declarators are evaluated from left to right, so the three draws come in a fixed
            // order.
            const std::string first = given[random() % 14], last1 = word(7), last2 = word(6);
            // Entry 0 is the full name; entries 1 to 5 follow the order of the fields array below.
            // The codes run from C100000 to C199999, all of one width, so sorting them as text
            // gives the order of insertion.
            const std::string texts[] = {last1 + " " + first, word(9), first, last1, last2,
                                         "C" + std::to_string(100000 + i)};
            const int group = static_cast<int>(random() % kGroups) + 1;
            const int type = static_cast<int>(random() % 4);
            // About one town in three gets a number from 0 to 19 after its name, which makes more
            // distinct values to sort than the twelve names alone.
            const std::string town =
                towns[places() % 12] + (places() % 3 == 0 ? " " + std::to_string(places() % 20) : std::string());
            // A zero and nine digits: the 100000000 added keeps the width at ten characters for
            // any draw.
            const std::string phone = "0" + std::to_string(100000000 + places() % 900000000);
            table.Append();
            table.FieldByName("NOMBRE")->SetAsString(texts[0]);
            table.FieldByName("PGRUPO")->SetAsInteger(group);
            table.FieldByName("pTipoContacto")->SetAsInteger(type);
            const char* fields[] = {"Empresa", "sNombrePropio", "sApellido1", "sApellido2", "sCodigo"};
            for (int f = 0; f < 5; ++f) table.FieldByName(fields[f])->SetAsString(texts[f + 1]);
            table.FieldByName("POBLACION")->SetAsString(town);
            table.FieldByName("TELEFONO")->SetAsString(phone);
            // The first contacts by code carry an embedded document of 20 KB.
            if (i < kWithDocument)
                table.FieldByName("BlobOle")->SetAsString(IconoOle::EncodeOleDocument({"devis.odt", std::string(20000, 'd')}));
            table.Post();
            sqlite3_bind_text(insert, 1, texts[0].c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_int(insert, 2, group);
            sqlite3_bind_int(insert, 3, type);
            // Parameters 4 to 8 are Empresa to sCodigo, the order of the INSERT's column list.
            for (int f = 0; f < 5; ++f) sqlite3_bind_text(insert, f + 4, texts[f + 1].c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(insert, 9, town.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(insert, 10, phone.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_step(insert);
            sqlite3_reset(insert);
        }
        // The table was opened exclusively, so it is closed before any window reads the contacts.
        table.Close();
        sqlite3_finalize(insert);
        SqliteExec(Sqlite, "COMMIT");
    }

    std::unique_ptr<QApplication> app_;
    std::string root_;
    TQuietHost host_;
    TEngineDataSetFactory factory_;
    std::unique_ptr<TComponentLayerScope> layer_;
};

// The group ids of the subtree of group, as SQLite's IN list.
std::string Subtree(int group) {
    // The list grows while it is walked: group 4 brings in 11, 12 and 13, these bring in 32 to 40,
    // and so on until no listed group has a child left. The loop goes by index and asks for the
    // size each time, since push_back may move the elements.
    std::vector<int> ids{group};
    for (std::size_t k = 0; k < ids.size(); ++k)
        for (int child = 2; child <= kGroups; ++child)
            if (ParentOf(child) == ids[k]) ids.push_back(child);
    std::string list;
    for (int id : ids) list += (list.empty() ? "" : ",") + std::to_string(id);
    return list;
}

void BM_OpenWindow(benchmark::State& state) {
    TWindowFixture& fixture = TWindowFixture::Get();
    Comun::Options().chbParamVentanas = false;
    for (auto _ : state) {
        TFormDirecciones* window = fixture.Open();
        TWindowFixture::Repaint(*window);
        state.PauseTiming();
        // Destroying the window is not part of opening it, and leaves just one window alive at a
        // time.
        delete window;
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenWindow)->Unit(benchmark::kMillisecond);

void BM_Order(benchmark::State& state) {
    TWindowFixture& fixture = TWindowFixture::Get();
    std::unique_ptr<TFormDirecciones> window(fixture.Open());
    const int order = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        // Moves to the next order off the clock, 6 going round to 0, so that the timed call is a
        // real change and not a request for the order already set.
        window->SetOrder((order + 1) % 7);
        state.ResumeTiming();
        window->SetOrder(order);
        TWindowFixture::Repaint(*window);
    }
}
BENCHMARK(BM_Order)->DenseRange(0, 6)->Unit(benchmark::kMillisecond);

void BM_SqliteOrder(benchmark::State& state) {
    TWindowFixture& fixture = TWindowFixture::Get();
    for (auto _ : state) benchmark::DoNotOptimize(fixture.SqliteStep("", static_cast<int>(state.range(0))));
}
BENCHMARK(BM_SqliteOrder)->DenseRange(0, 6)->Unit(benchmark::kMillisecond);

// Arg 0: group 40 alone; arg 1: group 4 with its sub-groups (13 groups).
void BM_GroupFilter(benchmark::State& state) {
    TWindowFixture& fixture = TWindowFixture::Get();
    // Set before the window is opened and anew for each argument, so the value left by the other
    // case does not count.
    Comun::Options().chbFiltroGruposJerarquico = state.range(0) == 1;
    std::unique_ptr<TFormDirecciones> window(fixture.Open());
    window->SetOrder(1);
    const int group = state.range(0) == 1 ? 4 : 40;
    for (auto _ : state) {
        window->SelectGroup(group);
        TWindowFixture::Repaint(*window);
        state.PauseTiming();
        // Takes the group filter off again through the window's own command, so each iteration
        // starts from all the contacts.
        window->Action("AccSuprimirGrupo")->trigger();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_GroupFilter)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_SqliteGroupFilter(benchmark::State& state) {
    TWindowFixture& fixture = TWindowFixture::Get();
    // Group 40 alone, or the whole subtree as a list, to match what the window selects for the
    // same argument.
    const std::string where = "PGRUPO in (" + (state.range(0) == 1 ? Subtree(4) : std::string("40")) + ")";
    for (auto _ : state) benchmark::DoNotOptimize(fixture.SqliteStep(where, 1));
}
BENCHMARK(BM_SqliteGroupFilter)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// A typed text as the condition the filter dialog gives, and the type filter.
void BM_ConditionAndType(benchmark::State& state) {
    TWindowFixture& fixture = TWindowFixture::Get();
    std::unique_ptr<TFormDirecciones> window(fixture.Open());
    window->SetOrder(1);
    for (auto _ : state) {
        if (state.range(0) == 0) {
            // Argument 0 goes straight to the module with the window's own query, without the
            // filter dialog.
            fixture.Module->RebuildContactsQuery(window->Query(), 1, "Upper(Nombre) like '%MAR%'", true);
        } else {
            // setCurrentIndex does not emit activated, which Qt keeps for a choice made by the
            // user, so the signal is emitted by hand to start the filter.
            window->cbFiltroTipo->setCurrentIndex(2);
            emit window->cbFiltroTipo->activated(2);
        }
        TWindowFixture::Repaint(*window);
        state.PauseTiming();
        // Each case is undone the way it was made: the query rebuilt without a condition, or the
        // command that removes the type filter.
        if (state.range(0) == 0)
            fixture.Module->RebuildContactsQuery(window->Query(), 1, "", true);
        else
            window->Action("AccSupFiltroTipo")->trigger();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ConditionAndType)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_SqliteConditionAndType(benchmark::State& state) {
    TWindowFixture& fixture = TWindowFixture::Get();
    // A text that may stand anywhere in the name gives no starting point in an index, so SQLite
    // has to test the names one after another.
    const std::string where = state.range(0) == 0 ? "upper(NOMBRE) like '%MAR%'" : "pTipoContacto = 2";
    for (auto _ : state) benchmark::DoNotOptimize(fixture.SqliteStep(where, 1));
}
BENCHMARK(BM_SqliteConditionAndType)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The locate box over the contacts: a text typed, from the end of the
// typing delay to the list repainted with its count. Arg: "D" (most
// names), "DU", "DUP" (a few), "QZXW" (none).
const char* const kLocateTexts[] = {"D", "DU", "DUP", "QZXW"};

void BM_Locate(benchmark::State& state) {
    TWindowFixture& fixture = TWindowFixture::Get();
    LocalizarRegistro::TLocateRequest request{"BdDirecc", "IdRegistro", "Nombre", "", "", true};
    TFormLocalizarRegistro dialog(LocalizarRegistro::MakeVdbLocateQuery(*fixture.Module->DbVesoraBds), request,
                                  "Contacts", "Nom");
    dialog.show();
    QApplication::processEvents();
    // Calling OnTimer directly runs the search at once, without waiting for the typing delay.
    const auto type = [&](const char* text) {
        dialog.edTexto->setText(QString::fromUtf8(text));
        dialog.Timer->OnTimer();
        dialog.GridDatos->viewport()->repaint();
        dialog.PanelNumReg->repaint();
    };
    const char* text = kLocateTexts[state.range(0)];
    for (auto _ : state) {
        type(text);
        state.PauseTiming();
        // Empties the box off the clock, so that each timed search starts from the full list.
        type("");
        state.ResumeTiming();
    }
    type(text);
    state.counters["count"] = dialog.PanelNumReg->text().toDouble();
}
BENCHMARK(BM_Locate)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

void BM_SqliteLocate(benchmark::State& state) {
    TWindowFixture& fixture = TWindowFixture::Get();
    const std::string where = std::string("upper(NOMBRE) like '%") + kLocateTexts[state.range(0)] + "%'";
    for (auto _ : state) benchmark::DoNotOptimize(fixture.SqliteStep(where, 1));
}
BENCHMARK(BM_SqliteLocate)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

// What a grid over the contacts asks the engine for, as a statement of
// its own: the first rows under an order no index serves (the town, the
// telephone; a title click in a grid over a query), and the count under a
// condition (a name that contains a text, a type).
const char* const kUnindexedOrders[] = {"POBLACION", "TELEFONO"};
// Also used with the same index by the SQLite twin, so equal counters show that both sides counted
// the same rows.
const char* const kCountConditions[] = {"upper(NOMBRE) like '%MAR%'", "pTipoContacto = 2"};

// The first `rows` rows of a statement and its count; with rows 1, the
// first column's value.
int EngineRows(TVdbDatabase& database, const std::string& sql, int rows) {
    TVdbQuery query(nullptr);
    // Session and database names are taken from the open database, so the query runs where the
    // module's data is.
    query.SetSessionName(database.SessionName());
    query.SetDatabaseName(database.DatabaseName());
    TStringList lines;
    lines.Add(sql);
    query.SetSQL(&lines);
    query.Open();
    int sum = 0;
    // One row means a count(*) statement: its value is the result, and RecordCount is not asked.
    if (rows == 1) {
        sum = query.Fields()->Fields(0)->AsInteger();
    } else {
        // Reads the first column only, up to the number of rows asked for or the end of the
        // result.
        for (int read = 0; read < rows && !query.Eof(); ++read, query.Next())
            sum += static_cast<int>(query.Fields()->Fields(0)->AsString().size());
        sum += query.RecordCount();
    }
    query.Close();
    return sum;
}

// The SQLite counterpart of EngineRows, except that it adds no record count for several rows; a
// caller that wants one runs a count(*) with rows 1. No row at all gives 0.
int SqliteRows(sqlite3* sqlite, const std::string& sql, int rows) {
    sqlite3_stmt* statement = SqlitePrepare(sqlite, sql.c_str());
    int sum = 0;
    if (rows == 1) {
        if (sqlite3_step(statement) == SQLITE_ROW) sum = sqlite3_column_int(statement, 0);
    } else {
        for (int read = 0; read < rows && sqlite3_step(statement) == SQLITE_ROW; ++read)
            sum += sqlite3_column_bytes(statement, 0);
    }
    sqlite3_finalize(statement);
    return sum;
}

void BM_UnindexedSort(benchmark::State& state) {
    TWindowFixture& fixture = TWindowFixture::Get();
    const std::string sql = std::string("select * from BdDirecc order by ") + kUnindexedOrders[state.range(0)];
    // kShown is above 1, so this takes the branch that reads rows and then adds the record count.
    for (auto _ : state) benchmark::DoNotOptimize(EngineRows(*fixture.Module->DbVesoraBds, sql, kShown));
}
BENCHMARK(BM_UnindexedSort)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_SqliteUnindexedSort(benchmark::State& state) {
    TWindowFixture& fixture = TWindowFixture::Get();
    const std::string order = kUnindexedOrders[state.range(0)];
    for (auto _ : state) {
        // The second statement stands for the record count that EngineRows includes in its own
        // time.
        benchmark::DoNotOptimize(
            SqliteRows(fixture.Sqlite, "select * from BdDirecc order by " + order, kShown) +
            SqliteRows(fixture.Sqlite, "select count(*) from BdDirecc", 1));
    }
}
BENCHMARK(BM_SqliteUnindexedSort)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_CountUnderCondition(benchmark::State& state) {
    TWindowFixture& fixture = TWindowFixture::Get();
    const std::string sql = std::string("select count(*) from BdDirecc where ") + kCountConditions[state.range(0)];
    for (auto _ : state) benchmark::DoNotOptimize(EngineRows(*fixture.Module->DbVesoraBds, sql, 1));
    // Run once more after the loop, untimed, only to report the number.
    state.counters["count"] = EngineRows(*fixture.Module->DbVesoraBds, sql, 1);
}
BENCHMARK(BM_CountUnderCondition)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_SqliteCountUnderCondition(benchmark::State& state) {
    TWindowFixture& fixture = TWindowFixture::Get();
    const std::string sql = std::string("select count(*) from BdDirecc where ") + kCountConditions[state.range(0)];
    for (auto _ : state) benchmark::DoNotOptimize(SqliteRows(fixture.Sqlite, sql, 1));
    state.counters["count"] = SqliteRows(fixture.Sqlite, sql, 1);
}
BENCHMARK(BM_SqliteCountUnderCondition)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Moving to the next contact, on the general page, to the list repainted:
// arg 0 among contacts without an embedded document, arg 1 among contacts
// with one (the panel loads it at every move, whatever page shows).
void BM_RecordScroll(benchmark::State& state) {
    TWindowFixture& fixture = TWindowFixture::Get();
    Comun::Options().chbParamVentanas = false;
    std::unique_ptr<TFormDirecciones> window(fixture.Open());
    // Order 6 is by code, which puts the contacts with a document in the first 200 places.
    window->SetOrder(6);
    window->SelectInfoPage(1);
    TDataSet& query = window->Query();
    const bool documents = state.range(0) == 1;
    // First returns to the start of the documents. MoveBy is relative: it skips 200 rows from
    // wherever the cursor is, so later restarts go further on and never come back among the
    // documents.
    const auto start = [&] {
        if (documents) query.First();
        else query.MoveBy(kWithDocument);
    };
    start();
    int steps = 0;
    for (auto _ : state) {
        // Restarts before the documents run out: from row 0, one move here and 198 more reach row
        // 199, the last that has one, and the next pass restarts off the clock.
        if (++steps == kWithDocument - 1) {
            state.PauseTiming();
            start();
            steps = 0;
            state.ResumeTiming();
        }
        query.Next();
        TWindowFixture::Repaint(*window);
    }
}
BENCHMARK(BM_RecordScroll)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vesora
