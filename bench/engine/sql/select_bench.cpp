// SELECT statements over the contact book of 100,000 rows and a table of
// 10,000 companies keyed by name, run by this engine and by SQLite holding
// the same rows and indexes (journal and syncs off, the durability of this
// engine). Each statement is prepared, executed and its result read to the
// last row; both engines report the rows they read, which must agree.
//
// The companies' names are every name the book's rows may hold (9,000) and
// 1,000 others; their staff counts are 1 .. 10,000 in a random order. A
// second copy of the companies has no index at all, for the join without an
// index on the join field; that join runs last, after the book's index on
// the company is dropped. Run one engine per process (select_statements.py does) to
// read each engine's peak memory.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <sys/resource.h>

#include <cstdio>
#include <memory>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "bench/engine/tables/contact_book_rows.h"
#include "engine/core/data_directory.h"
#include "engine/core/data_engine.h"
#include "engine/core/data_session.h"
#include "engine/core/engine_error.h"
#include "engine/sql/query_statement.h"
#include "tests/engine/core/temp_dir.h"

namespace vesora {
namespace {

constexpr int32_t CompanyCount = 10000;
constexpr int32_t IndexedLookups = 100;
constexpr int32_t ScanLookups = 10;

struct TCompany {
    std::string Nombre;
    std::string Ciudad;
    int32_t Empleados = 0;
};

const std::vector<TCompany>& Companies() {
    static const std::vector<TCompany> companies = [] {
        static const char* const Cities[] = {"Paris", "Lyon", "Marseille", "Toulouse", "Nantes", "Lille", "Brest"};
        std::vector<int32_t> staff(CompanyCount);
        std::iota(staff.begin(), staff.end(), 1);
        std::mt19937 random(29);
        std::shuffle(staff.begin(), staff.end(), random);
        std::vector<TCompany> list;
        char digits[16];
        for (const char* base : ContactCompanies)
            for (int j = 0; j < 1000; ++j) {
                std::snprintf(digits, sizeof digits, " %03d", j);
                list.push_back({base + std::string(digits), "", 0});
            }
        for (int j = 0; static_cast<int32_t>(list.size()) < CompanyCount; ++j) {
            std::snprintf(digits, sizeof digits, " %04d", j);
            list.push_back({"Société" + std::string(digits), "", 0});
        }
        for (std::size_t n = 0; n < list.size(); ++n) {
            list[n].Ciudad = Cities[random() % std::size(Cities)];
            list[n].Empleados = staff[n];
        }
        return list;
    }();
    return companies;
}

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

void ReportMemory(benchmark::State& state, int64_t rows) {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_rss_MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
    state.counters["rows"] = static_cast<double>(rows);
}

// --- This engine ---------------------------------------------------------------------------------------------

class TVesoraBook {
public:
    static constexpr const TStatements* Statements = &Ours;

    TVesoraBook() : Engine(std::make_unique<TDataEngine>()) {
        Engine->StartEngine("vdb.lck");
        Session = Engine->CreateSession();
        std::filesystem::create_directory(Dir.File("private"));
        Session->SetPrivateDir(Dir.File("private"));
        Directory = Session->OpenDataDirectory("", Dir.Path);
        MakeBook();
        MakeCompanies("Empresas", true);
        MakeCompanies("EmpresasLibres", false);
    }
    ~TVesoraBook() { Engine.reset(); }

    // The rows of the statement, each read whole.
    int64_t Rows(const std::string& sql) {
        TQueryStatement statement(*Directory);
        statement.PrepareStmt(sql, 1, 1);
        TDataCursor* result = statement.ExecuteStmt({}, {}).ResultCursor;
        int64_t count = 0;
        std::vector<uint8_t> record(static_cast<std::size_t>(result->GetRecordSize()));
        result->SetToBegin();
        while (result->GetNextRecord(record.data()) == 0) ++count;
        return count;
    }

    void DropCompanyIndex() {
        TDataCursor cursor(*Directory);
        cursor.SetTableName("BdDirecc");
        cursor.Exclusive = true;
        cursor.OpenCursor();
        cursor.DeleteIndex("IndEmpresa");
    }

private:
    void MakeBook() {
        TTableDefinition definition = ContactBookDefinition();
        Create("BdDirecc", definition);
        TDataCursor cursor(*Directory);
        cursor.SetTableName("BdDirecc");
        cursor.OpenCursor();
        std::vector<uint8_t> row(static_cast<std::size_t>(cursor.GetRecordSize()));
        TRowMaker maker(7);
        Directory->StartTrans(false);
        for (int32_t n = 1; n <= BookRows; ++n) {
            FillContactRecord(cursor, row, maker.Make(n));
            cursor.AppendRecord(row.data());
            cursor.FreeBlob(20, row.data());
        }
        Directory->CommitTrans(false, true, false);
    }

    void MakeCompanies(const std::string& name, bool keyed) {
        TTableDefinition definition;
        definition.Fields = {testing::Field(1, "Nombre", TYPE_STRING, 40), testing::Field(2, "Ciudad", TYPE_STRING, 30),
                             testing::Field(3, "Empleados", TYPE_INTEGER)};
        definition.Indexes.fill(EmptyIndexDesc());
        if (keyed) definition.Indexes[0] = testing::IndexDef("", {1}, true);
        definition.LocaleID = static_cast<int32_t>(FrenchLocale);
        Create(name, definition);
        TDataCursor cursor(*Directory);
        cursor.SetTableName(name);
        cursor.OpenCursor();
        std::vector<uint8_t> row(static_cast<std::size_t>(cursor.GetRecordSize()));
        for (const TCompany& company : Companies()) {
            std::fill(row.begin(), row.end(), 0);
            const std::string nombre = company.Nombre + '\0';
            const std::string ciudad = company.Ciudad + '\0';
            cursor.SetFieldValue(1, row.data(), reinterpret_cast<const uint8_t*>(nombre.data()));
            cursor.SetFieldValue(2, row.data(), reinterpret_cast<const uint8_t*>(ciudad.data()));
            cursor.SetFieldValue(3, row.data(), reinterpret_cast<const uint8_t*>(&company.Empleados));
            cursor.AppendRecord(row.data());
        }
    }

    void Create(const std::string& name, TTableDefinition& definition) {
        TDataCursor creator(*Directory);
        creator.SetTableName(name);
        creator.Exclusive = true;
        creator.CreateTable(definition);
    }

    testing::TTempDir Dir;
    std::unique_ptr<TDataEngine> Engine;
    TDataSession* Session = nullptr;
    TDataDirectory* Directory = nullptr;
};

// --- SQLite ------------------------------------------------------------------------------------------------

class TSqliteBook {
public:
    static constexpr const TStatements* Statements = &Theirs;

    TSqliteBook() {
        sqlite3_open((Dir.Path + "/contactos.db").c_str(), &Db);
        Exec("PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF;");
        Exec(SqliteContactSchema);
        Exec("CREATE TABLE empresas (nombre TEXT PRIMARY KEY, ciudad TEXT, empleados INTEGER);"
             "CREATE TABLE empresas_libres (nombre TEXT, ciudad TEXT, empleados INTEGER);");
        Exec("BEGIN");
        sqlite3_stmt* insert = Prepare(SqliteContactInsert);
        TRowMaker maker(7);
        for (int32_t n = 1; n <= BookRows; ++n) {
            const TContact contact = maker.Make(n);
            BindContact(insert, contact);
            sqlite3_step(insert);
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);
        for (const char* table : {"empresas", "empresas_libres"}) {
            insert = Prepare(("INSERT INTO " + std::string(table) + " VALUES (?1, ?2, ?3)").c_str());
            for (const TCompany& company : Companies()) {
                sqlite3_bind_text(insert, 1, company.Nombre.c_str(), -1, SQLITE_STATIC);
                sqlite3_bind_text(insert, 2, company.Ciudad.c_str(), -1, SQLITE_STATIC);
                sqlite3_bind_int(insert, 3, company.Empleados);
                sqlite3_step(insert);
                sqlite3_reset(insert);
            }
            sqlite3_finalize(insert);
        }
        Exec("COMMIT");
        Exec("ANALYZE");
    }
    ~TSqliteBook() { sqlite3_close(Db); }

    int64_t Rows(const std::string& sql) {
        sqlite3_stmt* statement = Prepare(sql.c_str());
        int64_t count = 0;
        while (sqlite3_step(statement) == SQLITE_ROW) {
            for (int i = 0; i < sqlite3_column_count(statement); ++i)
                benchmark::DoNotOptimize(sqlite3_column_blob(statement, i));
            ++count;
        }
        sqlite3_finalize(statement);
        return count;
    }

    void DropCompanyIndex() { Exec("DROP INDEX ind_empresa"); }

private:
    void Exec(const char* sql) {
        char* error = nullptr;
        if (sqlite3_exec(Db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
            std::fprintf(stderr, "sqlite: %s\n", error != nullptr ? error : "?");
            sqlite3_free(error);
        }
    }
    sqlite3_stmt* Prepare(const char* sql) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(Db, sql, -1, &statement, nullptr) != SQLITE_OK)
            std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(Db));
        return statement;
    }

    testing::TTempDir Dir;
    sqlite3* Db = nullptr;
};

// --- The operations, written once for both ----------------------------------------------------------------

template <typename Book>
Book& ReadyBook() {
    static std::unique_ptr<Book> book;
    if (!book) book = std::make_unique<Book>();
    return *book;
}

// Runs the statements of one operation once, counting the rows read; an
// engine error ends the benchmark with its message.
template <typename Book, typename Run>
void Measure(benchmark::State& state, Run run) {
    Book& book = ReadyBook<Book>();
    int64_t rows = 0;
    try {
        for (auto _ : state) rows = run(book, *Book::Statements);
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
    ReadyBook<Book>().DropCompanyIndex();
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
