// The locate dialog's filter per keystroke, the delimited export and a PDF
// of 100 pages, on the contact book of 100,000 rows the engine's benchmarks
// share, held by the engine in a database folder and by SQLite in memory:
//   - the filter the dialog sets on its live query for each keystroke of a
//     name ("d" .. "dupo") and for a number typed as digits (through the
//     cast), and the record count it then shows, beside SQLite counting the
//     same LIKE (the counts must agree);
//   - ExportQueryToTextFile over every row of a query on the book, beside
//     SQLite stepping the same rows into the same line format;
//   - generating a report of 100 pages and writing it as a PDF file.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QGuiApplication>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench/engine/tables/contact_book_rows.h"
#include "engine/components/component_layer.h"
#include "engine/components/database_component.h"
#include "engine/components/query_component.h"
#include "engine/core/data_directory.h"
#include "foundation/message_boxes.h"
#include "foundation/util_vdb.h"
#include "foundation/windows/locate_rules.h"
#include "platform/db/field.h"
#include "platform/report/page_painter.h"
#include "platform/report/quick_report.h"
#include "tests/engine/core/temp_dir.h"

namespace vesora {
namespace {

// Measures the locate filter, the text export and the PDF writer, with SQLite run over equal rows
// for the first two. Book() and SQLiteBook() each build their copy on first use and keep it for
// the whole process; both draw rows 1 to BookRows from TRowMaker(7), and the count comparison
// rests on that. For the filter, an index from 0 to 4 picks the typed text, and Request turns it
// into the search both sides run. The PDF benchmark uses neither book: it fills a memo with
// generated names.
const char* const Keystrokes[] = {"d", "du", "dup", "dupo", "12"};

// Index 4 is the typed number "12", searched in Visitas with the last member false; 0 to 3 are the
// beginnings of a name, searched in Nombre with it true. The test for 4 must stay in step with the
// order of Keystrokes.
LocalizarRegistro::TLocateRequest Request(int keystroke) {
    const bool number = keystroke == 4;
    return {"BdDirecc", "Id", number ? "Visitas" : "Nombre", "", "", !number};
}

// --- The book in the engine -----------------------------------------------------------------

class TBook {
public:
    TBook() {
        Database.SetDatabaseName("Livre");
        Database.SetDirectory(Dir.Path);
        Database.Open();
        TDataDirectory& directory = *Database.Handle();
        TTableDefinition definition = ContactBookDefinition();
        {
            // The inner scope ends the exclusive cursor's life before a second cursor opens the
            // same table for the appends.
            TDataCursor creator(directory);
            creator.SetTableName("BdDirecc");
            creator.Exclusive = true;
            creator.CreateTable(definition);
        }
        TDataCursor cursor(directory);
        cursor.SetTableName("BdDirecc");
        cursor.OpenCursor();
        std::vector<uint8_t> row(static_cast<std::size_t>(cursor.GetRecordSize()));
        TRowMaker maker(7);
        directory.StartTrans(false);
        for (int32_t n = 1; n <= BookRows; ++n) {
            FillContactRecord(cursor, row, maker.Make(n));
            cursor.AppendRecord(row.data());
            // The buffer is filled again for the next row, so the blob it holds is released here,
            // once AppendRecord has taken the record.
            cursor.FreeBlob(20, row.data());
        }
        directory.CommitTrans(false, true, false);
    }

    // A query on the book, closed.
    std::unique_ptr<TVdbQuery> Query(const std::vector<std::string>& lines, bool live) {
        auto query = std::make_unique<TVdbQuery>(nullptr);
        query->SetDatabaseName("Livre");
        query->SetRequestLive(live);
        TStringList sql;
        for (const std::string& line : lines) sql.Add(line);
        query->SetSQL(&sql);
        return query;
    }

private:
    // Members are destroyed in reverse order: Database goes first, then the temporary folder, and
    // the component layer last. Reordering these lines would change that.
    TComponentLayerScope Layer;
    testing::TTempDir Dir;
    TVdbDatabase Database{nullptr};
};

TBook& Book() {
    // Built at the first call. BM_LocateKeystroke and BM_ExportAllRows make a call ahead of their
    // loops, so filling the table is not timed.
    static TBook book;
    return book;
}

// --- The book in SQLite ------------------------------------------------------------------------

sqlite3* SQLiteBook() {
    // The lambda runs once, and later calls return the same connection. The rows live in that
    // connection's memory only, so closing it would lose the book.
    static sqlite3* db = [] {
        sqlite3* handle = nullptr;
        sqlite3_open(":memory:", &handle);
        sqlite3_exec(handle, SqliteContactSchema, nullptr, nullptr, nullptr);
        sqlite3_exec(handle, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_stmt* insert = nullptr;
        sqlite3_prepare_v2(handle, SqliteContactInsert, -1, &insert, nullptr);
        TRowMaker maker(7);
        for (int32_t n = 1; n <= BookRows; ++n) {
            const TContact contact = maker.Make(n);
            BindContact(insert, contact);
            sqlite3_step(insert);
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);
        sqlite3_exec(handle, "COMMIT", nullptr, nullptr, nullptr);
        return handle;
    }();
    return db;
}

// Builds the counterpart of the dialog's filter. ContainsCondition is appended straight to the
// column expression, so it has to bring the operator and the pattern. Names go through upper(),
// which in a default SQLite build changes ASCII letters only; for index 4 the digits of the number
// are compared as text.
std::string SQLiteCountStatement(int keystroke) {
    const LocalizarRegistro::TLocateRequest request = Request(keystroke);
    const std::string column = request.SearchIsText ? "upper(nombre)" : "CAST(visitas AS TEXT)";
    return "SELECT count(*) FROM contactos WHERE " + column + LocalizarRegistro::ContainsCondition(Keystrokes[keystroke]);
}

int64_t SQLiteCount(const std::string& sql) {
    sqlite3_stmt* statement = nullptr;
    // -1 marks a statement that did not prepare. count(*) cannot give that value, so it also fails
    // the comparison with the engine's count. A count(*) yields exactly one row, hence the single
    // step.
    if (sqlite3_prepare_v2(SQLiteBook(), sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) return -1;
    sqlite3_step(statement);
    const int64_t count = sqlite3_column_int64(statement, 0);
    sqlite3_finalize(statement);
    return count;
}

// --- Locate per keystroke -------------------------------------------------------------------------

void BM_LocateKeystroke(benchmark::State& state) {
    const auto keystroke = static_cast<int>(state.range(0));
    const LocalizarRegistro::TLocateRequest request = Request(keystroke);
    const std::string filter = LocalizarRegistro::FilterText(request, Keystrokes[keystroke]);
    // The dialog's list: a live query on the key and the search field.
    auto query = Book().Query(LocalizarRegistro::QueryLines(request), true);
    query->Open();
    int64_t selected = 0;
    for (auto _ : state) {
        // Each keystroke sets a new filter: it is prepared and run again.
        query->SetFiltered(false);
        query->SetFilter(filter);
        query->SetFiltered(true);
        selected = query->RecordCount();
    }
    if (selected != SQLiteCount(SQLiteCountStatement(keystroke)))
        state.SkipWithError("the engine and SQLite count different rows");
    state.counters["selected"] = static_cast<double>(selected);
    state.SetLabel(filter);
}
// DenseRange includes both ends, so this runs the five entries of Keystrokes. A new entry needs
// the range widened here and in BM_SQLiteKeystroke.
BENCHMARK(BM_LocateKeystroke)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);

void BM_SQLiteKeystroke(benchmark::State& state) {
    const auto keystroke = static_cast<int>(state.range(0));
    const std::string sql = SQLiteCountStatement(keystroke);
    int64_t selected = 0;
    for (auto _ : state) {
        selected = SQLiteCount(sql);
        if (selected < 0) {
            // SkipWithError only marks the run as failed and does not leave the function, so the
            // return is needed to stop the loop.
            state.SkipWithError(sqlite3_errmsg(SQLiteBook()));
            return;
        }
    }
    state.counters["selected"] = static_cast<double>(selected);
    state.SetLabel(sql);
}
BENCHMARK(BM_SQLiteKeystroke)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);

// --- Export ---------------------------------------------------------------------------------

class TNoBoxes : public Avisos::TMessageBoxes {
public:
    void ShowMessageBox(const std::string&, const std::string&, std::uint8_t) override {}
    bool AskQuestion(const std::string&, const std::string&, bool, std::uint8_t, std::uint8_t) override { return false; }
};

void BM_ExportAllRows(benchmark::State& state) {
    auto query = Book().Query({"select Nombre, Empresa, Ciudad, Visitas from BdDirecc"}, true);
    query->Open();
    TNoBoxes boxes;
    const std::string file = "/tmp/vesora_bench_export.csv";
    for (auto _ : state) UtilVdb::ExportQueryToTextFile(boxes, *query, file, ',', '"', true, nullptr, nullptr);
    state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(file));
    std::remove(file.c_str());
    state.SetItemsProcessed(state.iterations() * BookRows);
}
BENCHMARK(BM_ExportAllRows)->Unit(benchmark::kMillisecond);

void BM_SQLiteExportAllRows(benchmark::State& state) {
    const std::string file = "/tmp/vesora_bench_export_sqlite.csv";
    // Wraps a value in quotes and doubles the quotes inside it: a"b becomes "a""b". The text must
    // be zero-terminated and not null.
    auto quoted = [](const unsigned char* text) {
        std::string value = "\"";
        for (const char* c = reinterpret_cast<const char*>(text); *c; ++c) value += *c == '"' ? std::string("\"\"") : std::string(1, *c);
        return value + "\"";
    };
    for (auto _ : state) {
        // Binary mode keeps each \r\n as written on every platform. The stream is local to the
        // pass, so the flush on its destruction is inside the measured time.
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out << "Nombre,Empresa,Ciudad,Visitas\r\n";
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(SQLiteBook(), "SELECT nombre, empresa, ciudad, visitas FROM contactos", -1, &statement, nullptr);
        while (sqlite3_step(statement) == SQLITE_ROW) {
            out << quoted(sqlite3_column_text(statement, 0)) << ',' << quoted(sqlite3_column_text(statement, 1)) << ','
                << quoted(sqlite3_column_text(statement, 2)) << ',' << sqlite3_column_int(statement, 3) << "\r\n";
        }
        sqlite3_finalize(statement);
    }
    state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(file));
    std::remove(file.c_str());
    state.SetItemsProcessed(state.iterations() * BookRows);
}
BENCHMARK(BM_SQLiteExportAllRows)->Unit(benchmark::kMillisecond);

// --- A PDF of 100 pages ------------------------------------------------------------------------

QGuiApplication& Application() {
    // QGuiApplication keeps referring to argc and argv, so they are static like the application
    // itself. The platform is chosen before it is constructed, and a value already in the
    // environment is kept.
    static int argc = 1;
    static char name[] = "bench";
    static char* argv[] = {name, nullptr};
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication application(argc, argv);
    return application;
}

void BM_HundredPagePdf(benchmark::State& state) {
    Application();
    report::TQuickRep rep;
    rep.ReportTitle = "Carnet d'adresses";
    auto& memo = rep.AddBand(report::TQRBandType::rbDetail, 5).Add<report::TQRMemo>();
    memo.AlignToBand = true;
    // About 65 lines of 10 points a page: 100 pages.
    TRowMaker maker(7);
    for (int i = 0; i < 6480; ++i) memo.Lines.push_back(maker.Make(i + 1).Nombre);
    rep.AddBand(report::TQRBandType::rbPageFooter, 8).Add<report::TQRSysData>().Text = "Page ";
    int pages = 0;
    for (auto _ : state) {
        // Prepare is repeated in each pass, so the time covers laying out the pages as well as
        // writing them.
        rep.Prepare();
        report::WritePdf(rep.QRPrinter(), "/tmp/vesora_bench.pdf");
        pages = rep.QRPrinter().PageCount();
    }
    std::remove("/tmp/vesora_bench.pdf");
    state.counters["pages"] = pages;
}
BENCHMARK(BM_HundredPagePdf)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vesora
