// SELECT statements over the contact book of 100,000 rows and a table of
// 10,000 companies keyed by name, run by this engine and by SQLite holding
// the same rows and indexes (see sql_books.h). Each statement is prepared,
// executed and its result read to the last row; both engines report the rows
// they read, which must agree.
//
// The join without an index on the join field reads the companies' copy
// without any index; it runs last, after the book's index on the company is
// dropped. Run one engine per process (select_statements.py does) to read
// each engine's peak memory.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/engine/sql/sql_books.h"

namespace vesora {
namespace {

constexpr int32_t IndexedLookups = 100;
constexpr int32_t ScanLookups = 10;

// The statements, in each engine's dialect.
struct TStatements {
    std::string (*Indexed)(const std::string& company);
    std::string (*Unindexed)(int32_t visits);
    const char* Grouped;
    const char* Distinct;
    const char* Top;
    const char* JoinIndexed;
    const char* JoinUnindexed;
    const char* Union;
};

const TStatements Ours = {
    [](const std::string& company) {
        return "SELECT Nombre, Ciudad FROM BdDirecc WHERE Empresa = '" + company + "'";
    },
    [](int32_t visits) { return "SELECT Nombre FROM BdDirecc WHERE Visitas = " + std::to_string(visits); },
    "SELECT Empresa, COUNT(*), MAX(Visitas) FROM BdDirecc GROUP BY Empresa",
    "SELECT DISTINCT Ciudad FROM BdDirecc",
    "SELECT Nombre, Visitas FROM BdDirecc ORDER BY Visitas DESC TOP 10",
    "SELECT c.Nombre, e.Empleados FROM BdDirecc c JOIN Empresas e ON c.Empresa = e.Nombre WHERE e.Empleados <= 20",
    "SELECT c.Nombre, e.Empleados FROM BdDirecc c JOIN EmpresasLibres e ON c.Empresa = e.Nombre "
    "WHERE e.Empleados <= 20",
    "SELECT Nombre, Ciudad FROM BdDirecc WHERE Id <= 50000 UNION SELECT Nombre, Ciudad FROM BdDirecc WHERE Id > 50000",
};

const TStatements Theirs = {
    [](const std::string& company) {
        return "SELECT nombre, ciudad FROM contactos WHERE empresa = '" + company + "'";
    },
    [](int32_t visits) { return "SELECT nombre FROM contactos WHERE visitas = " + std::to_string(visits); },
    "SELECT empresa, COUNT(*), MAX(visitas) FROM contactos GROUP BY empresa",
    "SELECT DISTINCT ciudad FROM contactos",
    "SELECT nombre, visitas FROM contactos ORDER BY visitas DESC LIMIT 10",
    "SELECT c.nombre, e.empleados FROM contactos c JOIN empresas e ON c.empresa = e.nombre WHERE e.empleados <= 20",
    "SELECT c.nombre, e.empleados FROM contactos c JOIN empresas_libres e ON c.empresa = e.nombre "
    "WHERE e.empleados <= 20",
    "SELECT nombre, ciudad FROM contactos WHERE id <= 50000 UNION SELECT nombre, ciudad FROM contactos WHERE id > 50000",
};

// Each book's statements.
const TStatements& StatementsOf(const TVesoraBook&) { return Ours; }
const TStatements& StatementsOf(const TSqliteBook&) { return Theirs; }

// --- The operations, written once for both ----------------------------------------------------------------

struct TSelectBook {};

// Runs the statements of one operation once, counting the rows read; an
// engine error ends the benchmark with its message.
template <typename Book, typename Run>
void Measure(benchmark::State& state, Run run) {
    Book& book = KeptBook<Book, TSelectBook>();
    int64_t rows = 0;
    try {
        for (auto _ : state) rows = run(book, StatementsOf(book));
    } catch (const EVdbEngineError& error) {
        state.SkipWithError(error.ErrorMessage.c_str());
        return;
    }
    ReportMemory(state, rows);
}

template <typename Book>
void BM_WhereIndexed(benchmark::State& state) {
    Measure<Book>(state, [](Book& book, const TStatements& sql) {
        int64_t rows = 0;
        for (int32_t n = 0; n < IndexedLookups; ++n)
            rows += book.Rows(sql.Indexed(Companies()[static_cast<std::size_t>(n * 89)].Nombre));
        return rows;
    });
}

template <typename Book>
void BM_WhereUnindexed(benchmark::State& state) {
    Measure<Book>(state, [](Book& book, const TStatements& sql) {
        int64_t rows = 0;
        for (int32_t n = 0; n < ScanLookups; ++n) rows += book.Rows(sql.Unindexed(n * 41));
        return rows;
    });
}

template <typename Book>
void BM_GroupByCompany(benchmark::State& state) {
    Measure<Book>(state, [](Book& book, const TStatements& sql) { return book.Rows(sql.Grouped); });
}

template <typename Book>
void BM_DistinctCity(benchmark::State& state) {
    Measure<Book>(state, [](Book& book, const TStatements& sql) { return book.Rows(sql.Distinct); });
}

template <typename Book>
void BM_TopByUnindexedField(benchmark::State& state) {
    Measure<Book>(state, [](Book& book, const TStatements& sql) { return book.Rows(sql.Top); });
}

template <typename Book>
void BM_JoinWithIndex(benchmark::State& state) {
    Measure<Book>(state, [](Book& book, const TStatements& sql) { return book.Rows(sql.JoinIndexed); });
}

template <typename Book>
void BM_Union(benchmark::State& state) {
    Measure<Book>(state, [](Book& book, const TStatements& sql) { return book.Rows(sql.Union); });
}

template <typename Book>
void BM_JoinWithoutIndex(benchmark::State& state) {
    // The index goes once per book: repetitions run this again on the same book.
    static bool dropped = false;
    if (!dropped) {
        KeptBook<Book, TSelectBook>().DropCompanyIndex();
        dropped = true;
    }
    Measure<Book>(state, [](Book& book, const TStatements& sql) { return book.Rows(sql.JoinUnindexed); });
}

#define SELECT_STEP(step)                                                                                          \
    BENCHMARK_TEMPLATE(step, TVesoraBook)->Name(#step "/Vesora")->Iterations(1)->Unit(benchmark::kMillisecond); \
    BENCHMARK_TEMPLATE(step, TSqliteBook)->Name(#step "/Sqlite")->Iterations(1)->Unit(benchmark::kMillisecond)

SELECT_STEP(BM_WhereIndexed);
SELECT_STEP(BM_WhereUnindexed);
SELECT_STEP(BM_GroupByCompany);
SELECT_STEP(BM_DistinctCity);
SELECT_STEP(BM_TopByUnindexedField);
SELECT_STEP(BM_JoinWithIndex);
SELECT_STEP(BM_Union);
SELECT_STEP(BM_JoinWithoutIndex);

}  // namespace
}  // namespace vesora
