// The locate dialog's filter per keystroke, the delimited export and a PDF
// of 100 pages, on a contact book of 100,000 synthetic rows:
//   - the filter the dialog sends for each keystroke of a name ("d" .. "dupo")
//     and for a number typed as digits (through the cast), parsed, verified,
//     prepared and evaluated over every row, beside SQLite counting the same
//     LIKE over the same rows in an in-memory table (the counts must agree);
//   - ExportQueryToTextFile over every row of an in-memory dataset, beside
//     SQLite stepping the same rows into the same line format;
//   - generating a report of 100 pages and writing it as a PDF file.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QGuiApplication>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "engine/core/data_engine.h"
#include "engine/core/field_types.h"
#include "engine/sql/expression/expression_evaluator.h"
#include "engine/sql/expression/expression_parser.h"
#include "engine/sql/expression/expression_verifier.h"
#include "engine/sql/expression/filter_preparation.h"
#include "foundation/message_boxes.h"
#include "foundation/util_vdb.h"
#include "foundation/windows/locate_rules.h"
#include "platform/db/field.h"
#include "platform/report/page_painter.h"
#include "platform/report/quick_report.h"
#include "tests/platform/db/memory_dataset.h"

namespace vesora {
namespace {

constexpr int RowCount = 100000;

struct TContact {
    char Name[32];
    int32_t Number;
};

const std::vector<TContact>& Contacts() {
    static const std::vector<TContact> rows = [] {
        static const char* const Names[] = {"Dupont", "Durand", "Martin", "Bernard", "Dubois", "Thomas", "Robert",
                                            "Richard", "Petit", "Leroy", "Moreau", "Simon", "Laurent", "Duponteil"};
        std::vector<TContact> list(RowCount);
        uint32_t state = 4242;
        auto next = [&state] { return state = state * 1103515245u + 12345u, state >> 8; };
        for (TContact& row : list) {
            std::snprintf(row.Name, sizeof row.Name, "%s %u", Names[next() % 14], next() % 10000);
            row.Number = static_cast<int32_t>(next() % 100000);
        }
        return list;
    }();
    return rows;
}

const char* const Keystrokes[] = {"d", "du", "dup", "dupo", "12"};

LocalizarRegistro::TLocateRequest Request(int keystroke) {
    const bool number = keystroke == 4;
    return {"BdDirecc", "IdRegistro", number ? "Number" : "Name", "", "", !number};
}

// --- Ours ---------------------------------------------------------------------------------

bool Resolve(void*, TExpToken& column) {
    if (column.Name == "Name") {
        column.FieldNumber = 1;
        column.DataType = TYPE_STRING;
        column.SetDataSize(32);
        return true;
    }
    if (column.Name == "Number") {
        column.FieldNumber = 2;
        column.DataType = TYPE_INTEGER;
        column.SetDataSize(4);
        return true;
    }
    return false;
}

bool ReadField(void*, const uint8_t* record, TExpToken& column) {
    const auto& row = *reinterpret_cast<const TContact*>(record);
    if (column.FieldNumber == 1) {
        const std::size_t length = std::strlen(row.Name);
        column.DataSize = static_cast<int32_t>(length + 1);
        std::memcpy(column.Value.get(), row.Name, length + 1);
        column.IsNull = length == 0;
        return true;
    }
    std::memcpy(column.Value.get(), &row.Number, 4);
    column.IsNull = false;
    return true;
}

TExpTree PreparedFilter(const std::string& text) {
    TExpressionParser parser(GetDataEngine());
    parser.ErrorCode = VDB_INVALIDFILTER;
    parser.Context = "filter expression";
    parser.SetText(text, 1, 1);
    parser.NextToken();
    TExpTree tree = parser.ParseExpression(pfPredicates);
    TExpressionVerifier verifier(GetDataEngine());
    verifier.ErrorCode = VDB_INVALIDFILTER;
    verifier.Context = "filter expression";
    verifier.SetColumnResolver(nullptr, &Resolve);
    verifier.Verify(*tree, true, true);
    return vdblb::PrepareFilterTree(GetDataEngine(), *tree, nullptr, &ReadField, 0, false, false);
}

void BM_LocateKeystroke(benchmark::State& state) {
    const auto keystroke = static_cast<int>(state.range(0));
    const std::string filter = LocalizarRegistro::FilterText(Request(keystroke), Keystrokes[keystroke]);
    int64_t selected = 0;
    for (auto _ : state) {
        // Each keystroke sends a new filter: it is prepared again.
        TExpTree tree = PreparedFilter(filter);
        selected = 0;
        for (const TContact& row : Contacts()) {
            vdblb::EvaluateExpression(GetDataEngine(), *tree, reinterpret_cast<const uint8_t*>(&row), nullptr, &ReadField, 0);
            int16_t holds;
            std::memcpy(&holds, tree->Value.get(), 2);
            selected += holds != 0;
        }
    }
    state.counters["selected"] = static_cast<double>(selected);
    state.SetLabel(filter);
}
BENCHMARK(BM_LocateKeystroke)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);

// --- SQLite ---------------------------------------------------------------------------------

sqlite3* SQLiteTable() {
    static sqlite3* db = [] {
        sqlite3* handle = nullptr;
        sqlite3_open(":memory:", &handle);
        sqlite3_exec(handle, "CREATE TABLE t(Name TEXT, Number INTEGER)", nullptr, nullptr, nullptr);
        sqlite3_exec(handle, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_stmt* insert = nullptr;
        sqlite3_prepare_v2(handle, "INSERT INTO t VALUES (?, ?)", -1, &insert, nullptr);
        for (const TContact& row : Contacts()) {
            sqlite3_bind_text(insert, 1, row.Name, -1, SQLITE_STATIC);
            sqlite3_bind_int(insert, 2, row.Number);
            sqlite3_step(insert);
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);
        sqlite3_exec(handle, "COMMIT", nullptr, nullptr, nullptr);
        return handle;
    }();
    return db;
}

void BM_SQLiteKeystroke(benchmark::State& state) {
    const auto keystroke = static_cast<int>(state.range(0));
    const LocalizarRegistro::TLocateRequest request = Request(keystroke);
    const std::string column = request.SearchIsText ? "upper(Name)" : "CAST(Number AS TEXT)";
    const std::string sql = "SELECT count(*) FROM t WHERE " + column +
                            LocalizarRegistro::ContainsCondition(Keystrokes[keystroke]);
    int64_t selected = 0;
    for (auto _ : state) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(SQLiteTable(), sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
            state.SkipWithError(sqlite3_errmsg(SQLiteTable()));
            return;
        }
        sqlite3_step(statement);
        selected = sqlite3_column_int64(statement, 0);
        sqlite3_finalize(statement);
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
    testing::TMemoryDataSet data;
    data.Structure = {{"Name", ftString, 31}, {"Number", ftInteger}};
    data.Open();
    for (const TContact& row : Contacts()) data.AppendRecordValues({Variant(std::string(row.Name)), Variant(row.Number)});
    TNoBoxes boxes;
    const std::string file = "/tmp/vesora_bench_export.csv";
    for (auto _ : state) UtilVdb::ExportQueryToTextFile(boxes, data, file, ',', '"', true, nullptr, nullptr);
    std::remove(file.c_str());
    state.SetItemsProcessed(state.iterations() * RowCount);
}
BENCHMARK(BM_ExportAllRows)->Unit(benchmark::kMillisecond);

void BM_SQLiteExportAllRows(benchmark::State& state) {
    const std::string file = "/tmp/vesora_bench_export_sqlite.csv";
    for (auto _ : state) {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out << "Name,Number\r\n";
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(SQLiteTable(), "SELECT Name, Number FROM t", -1, &statement, nullptr);
        while (sqlite3_step(statement) == SQLITE_ROW) {
            std::string name = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
            std::string quoted = "\"";
            for (char c : name) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
            out << quoted << "\"," << sqlite3_column_int(statement, 1) << "\r\n";
        }
        sqlite3_finalize(statement);
    }
    std::remove(file.c_str());
    state.SetItemsProcessed(state.iterations() * RowCount);
}
BENCHMARK(BM_SQLiteExportAllRows)->Unit(benchmark::kMillisecond);

// --- A PDF of 100 pages ------------------------------------------------------------------------

QGuiApplication& Application() {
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
    for (int i = 0; i < 6480; ++i) memo.Lines.push_back(Contacts()[std::size_t(i)].Name);
    rep.AddBand(report::TQRBandType::rbPageFooter, 8).Add<report::TQRSysData>().Text = "Page ";
    int pages = 0;
    for (auto _ : state) {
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
