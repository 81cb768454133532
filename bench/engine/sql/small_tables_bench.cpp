// Statements over small tables of numbers, in this engine and in SQLite:
// a SELECT whose WHERE holds an IN list of 100,000 or 1,000,000 integers over
// 1,000 numbers (the list's constants are what the statement holds in
// memory), and the Cartesian product of three tables of 100 numbers ordered
// with TOP 5 (a million combinations, each record read once per combination
// of the tables before it). Run one operation per process
// (--benchmark_filter) to read its peak memory, or run it under strace -c.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <memory>
#include <string>

#include "bench/engine/sql/sql_books.h"

namespace vesora {
namespace {

constexpr int32_t NumberRows = 1000;
constexpr int32_t SmallRows = 100;

// The product's statement, in each engine's dialect.
constexpr const char* OurProduct =
    "SELECT a.Id, b.Id, c.Id FROM Petits a, Petits b, Petits c ORDER BY a.Id DESC, b.Id DESC, c.Id DESC TOP 5";
constexpr const char* TheirProduct =
    "SELECT a.id, b.id, c.id FROM petits a, petits b, petits c ORDER BY a.id DESC, b.id DESC, c.id DESC LIMIT 5";

// "SELECT ... WHERE id IN (1, 2, ..., items)" with that table and field name.
std::string InListStatement(const std::string& table, const std::string& field, int64_t items) {
    std::string sql = "SELECT " + field + " FROM " + table + " WHERE " + field + " IN (";
    sql.reserve(sql.size() + static_cast<std::size_t>(items) * 8);
    for (int64_t n = 1; n <= items; ++n) {
        if (n > 1) sql += ", ";
        sql += std::to_string(n);
    }
    return sql + ")";
}

class TVesoraNumbers {
public:
    TVesoraNumbers() {
        Execute("CREATE TABLE Numeros (Id INTEGER)");
        for (int32_t n = 1; n <= NumberRows; ++n) Execute("INSERT INTO Numeros VALUES (" + std::to_string(n) + ")");
        Execute("CREATE TABLE Petits (Id INTEGER)");
        Execute("INSERT INTO Petits SELECT Id FROM Numeros WHERE Id <= " + std::to_string(SmallRows));
    }

    int64_t Rows(int64_t items) { return StatementRows(*Folder.Directory, InListStatement("Numeros", "Id", items)); }
    int64_t ProductRows() { return StatementRows(*Folder.Directory, OurProduct); }

private:
    void Execute(const std::string& sql) { ExecuteStatement(*Folder.Directory, sql); }

    TBenchFolder Folder;
};

class TSqliteNumbers {
public:
    TSqliteNumbers() {
        sqlite3_open((Dir.Path + "/numeros.db").c_str(), &Db);
        SqliteExec(Db, "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; CREATE TABLE numeros (id INTEGER)");
        SqliteExec(Db, ("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                        std::to_string(NumberRows) + ") INSERT INTO numeros SELECT i FROM n").c_str());
        SqliteExec(Db, ("CREATE TABLE petits (id INTEGER); INSERT INTO petits SELECT id FROM numeros WHERE id <= " +
                        std::to_string(SmallRows)).c_str());
    }
    ~TSqliteNumbers() { sqlite3_close(Db); }

    int64_t Rows(int64_t items) { return Rows(InListStatement("numeros", "id", items)); }
    int64_t ProductRows() { return Rows(TheirProduct); }

private:
    int64_t Rows(const std::string& sql) {
        sqlite3_stmt* statement = SqlitePrepare(Db, sql.c_str());
        int64_t count = 0;
        while (sqlite3_step(statement) == SQLITE_ROW) ++count;
        sqlite3_finalize(statement);
        return count;
    }

    testing::TTempDir Dir;
    sqlite3* Db = nullptr;
};

template <typename Numbers, typename Run>
void Measure(benchmark::State& state, Run run) {
    Numbers numbers;
    int64_t rows = 0;
    try {
        for (auto _ : state) rows = run(numbers);
    } catch (const EVdbEngineError& error) {
        state.SkipWithError(error.ErrorMessage.c_str());
        return;
    }
    ReportMemory(state, rows);
}

template <typename Numbers>
void BM_InList(benchmark::State& state) {
    Measure<Numbers>(state, [&](Numbers& numbers) { return numbers.Rows(state.range(0)); });
}

template <typename Numbers>
void BM_CartesianProduct(benchmark::State& state) {
    Measure<Numbers>(state, [](Numbers& numbers) { return numbers.ProductRows(); });
}

BENCHMARK_TEMPLATE(BM_InList, TVesoraNumbers)
    ->Name("BM_InList/Vesora")->Arg(100000)->Arg(1000000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_InList, TSqliteNumbers)
    ->Name("BM_InList/Sqlite")->Arg(100000)->Arg(1000000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_CartesianProduct, TVesoraNumbers)
    ->Name("BM_CartesianProduct/Vesora")->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_CartesianProduct, TSqliteNumbers)
    ->Name("BM_CartesianProduct/Sqlite")->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vesora
