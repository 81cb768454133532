// INSERT ... SELECT, UPDATE and DELETE over the contact book of 100,000 rows,
// run by this engine and by SQLite holding the same rows and indexes (see
// sql_books.h). Both engines report the rows affected, which must agree.
//
// Each INSERT ... SELECT copies the whole book into an empty copy made for
// it (outside the time): with the interval commits this engine computes,
// with COMMIT INTERVAL 10000, and inside one START TRANSACTION ... COMMIT.
// SQLite has no interval commits: it runs the same INSERT ... SELECT as one
// statement for the first two, and inside BEGIN ... COMMIT for the third.
// Then one field of every row of the book is updated, and last every row is
// deleted. The operations have a book of their own, apart from the SELECT
// benchmark's; run one engine per process (data_change_statements.py does)
// to read each engine's peak memory.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/engine/sql/sql_books.h"

namespace vesora {
namespace {

// The statements, in each engine's dialect.
struct TChangeStatements {
    const char* CopyName;
    const char* InsertSelect;
    const char* InsertSelectInterval;
    const char* Start;
    const char* Commit;
    const char* UpdateField;
    const char* DeleteAll;
};

const TChangeStatements Ours = {
    "Copia",
    "INSERT INTO Copia SELECT * FROM BdDirecc",
    "INSERT INTO Copia SELECT * FROM BdDirecc COMMIT INTERVAL 10000",
    "START TRANSACTION",
    "COMMIT",
    "UPDATE BdDirecc SET Visitas = Visitas + 1",
    "DELETE FROM BdDirecc",
};

const TChangeStatements Theirs = {
    "copia",
    "INSERT INTO copia SELECT * FROM contactos",
    "INSERT INTO copia SELECT * FROM contactos",
    "BEGIN",
    "COMMIT",
    "UPDATE contactos SET visitas = visitas + 1",
    "DELETE FROM contactos",
};

const TChangeStatements& StatementsOf(const TVesoraBook&) { return Ours; }
const TChangeStatements& StatementsOf(const TSqliteBook&) { return Theirs; }

struct TChangedBook {};

// Runs the statements once, after the untimed preparation; the rows affected
// are the counter "rows". An engine error ends the benchmark with its message.
template <typename Book>
void Measure(benchmark::State& state, const std::vector<const char* TChangeStatements::*>& statements,
             bool emptyCopy) {
    Book& book = KeptBook<Book, TChangedBook>();
    const TChangeStatements& sql = StatementsOf(book);
    int64_t rows = 0;
    try {
        if (emptyCopy) book.MakeEmptyCopy(sql.CopyName);
        for (auto _ : state) {
            rows = 0;
            for (const char* TChangeStatements::*statement : statements) rows += book.Execute(sql.*statement);
        }
    } catch (const EVdbEngineError& error) {
        state.SkipWithError(error.ErrorMessage.c_str());
        return;
    }
    ReportMemory(state, rows);
}

template <typename Book>
void BM_InsertSelect(benchmark::State& state) {
    Measure<Book>(state, {&TChangeStatements::InsertSelect}, true);
}

template <typename Book>
void BM_InsertSelectInterval10000(benchmark::State& state) {
    Measure<Book>(state, {&TChangeStatements::InsertSelectInterval}, true);
}

// START TRANSACTION and COMMIT count no rows.
template <typename Book>
void BM_InsertSelectInTransaction(benchmark::State& state) {
    Measure<Book>(state, {&TChangeStatements::Start, &TChangeStatements::InsertSelect, &TChangeStatements::Commit},
                  true);
}

template <typename Book>
void BM_UpdateOneField(benchmark::State& state) {
    Measure<Book>(state, {&TChangeStatements::UpdateField}, false);
}

template <typename Book>
void BM_DeleteAll(benchmark::State& state) {
    Measure<Book>(state, {&TChangeStatements::DeleteAll}, false);
}

#define CHANGE_STEP(step)                                                                                          \
    BENCHMARK_TEMPLATE(step, TVesoraBook)->Name(#step "/Vesora")->Iterations(1)->Unit(benchmark::kMillisecond); \
    BENCHMARK_TEMPLATE(step, TSqliteBook)->Name(#step "/Sqlite")->Iterations(1)->Unit(benchmark::kMillisecond)

CHANGE_STEP(BM_InsertSelect);
CHANGE_STEP(BM_InsertSelectInterval10000);
CHANGE_STEP(BM_InsertSelectInTransaction);
CHANGE_STEP(BM_UpdateOneField);
CHANGE_STEP(BM_DeleteAll);

}  // namespace
}  // namespace vesora
