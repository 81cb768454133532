// The data the SQL benchmarks run on, in this engine and in SQLite: the
// contact book of 100,000 rows and a table of 10,000 companies keyed by
// name, with a second copy of the companies without any index. SQLite holds
// the same rows and indexes with its journal and syncs off, the durability
// of this engine.
//
// The companies' names are every name the book's rows may hold (9,000) and
// 1,000 others; their staff counts are 1 .. 10,000 in a random order.
#pragma once

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <sys/resource.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <numeric>
#include <utility>
#include <random>
#include <string>
#include <vector>

#include "bench/engine/tables/contact_book_rows.h"
#include "bench/sqlite_calls.h"
#include "engine/core/data_directory.h"
#include "engine/core/data_engine.h"
#include "engine/core/data_session.h"
#include "engine/core/engine_error.h"
#include "engine/sql/query_statement.h"
#include "tests/engine/core/temp_dir.h"

namespace vesora {

inline constexpr int32_t CompanyCount = 10000;

struct TCompany {
    std::string Nombre;
    std::string Ciudad;
    int32_t Empleados = 0;
};

inline const std::vector<TCompany>& Companies() {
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

// The process's peak resident memory and the rows an operation handled.
inline void ReportMemory(benchmark::State& state, int64_t rows) {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_rss_MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
    state.counters["rows"] = static_cast<double>(rows);
}

// --- This engine ---------------------------------------------------------------------------------------------

// A database folder of this engine in a temporary directory, with a session
// (its private folder beside) and, when given, the table password.
struct TBenchFolder {
    explicit TBenchFolder(const std::string& password = {}) : Engine(std::make_unique<TDataEngine>()) {
        Engine->StartEngine("vdb.lck");
        Session = Engine->CreateSession();
        std::filesystem::create_directory(Dir.File("private"));
        Session->SetPrivateDir(Dir.File("private"));
        if (!password.empty()) Session->AddPassword(password);
        Directory = Session->OpenDataDirectory("", Dir.Path);
    }
    ~TBenchFolder() { Engine.reset(); }

    testing::TTempDir Dir;
    std::unique_ptr<TDataEngine> Engine;
    TDataSession* Session = nullptr;
    TDataDirectory* Directory = nullptr;
};

// The rows of the statement, each read whole.
inline int64_t StatementRows(TDataDirectory& directory, const std::string& sql) {
    TQueryStatement statement(directory);
    statement.PrepareStmt(sql, 1, 1);
    TDataCursor* result = statement.ExecuteStmt({}, {}).ResultCursor;
    int64_t count = 0;
    std::vector<uint8_t> record(static_cast<std::size_t>(result->GetRecordSize()));
    result->SetToBegin();
    while (result->GetNextRecord(record.data()) == 0) ++count;
    return count;
}

// Runs a statement without a result: its rows affected.
inline int64_t ExecuteStatement(TDataDirectory& directory, const std::string& sql) {
    TQueryStatement statement(directory);
    statement.PrepareStmt(sql, 1, 1);
    statement.ExecuteStmt({}, {});
    return statement.RowsAffected();
}

class TVesoraBook {
public:
    TVesoraBook() {
        MakeBook();
        MakeCompanies("Empresas", true);
        MakeCompanies("EmpresasLibres", false);
    }

    // The rows of the statement, each read whole.
    int64_t Rows(const std::string& sql) { return StatementRows(*Directory, sql); }

    // Runs a statement without a result: its rows affected.
    int64_t Execute(const std::string& sql) { return ExecuteStatement(*Directory, sql); }

    // An empty table of the book's structure (its indexes too) under that
    // name, in place of any table of that name.
    void MakeEmptyCopy(const std::string& name) {
        Execute("DROP TABLE IF EXISTS " + name);
        TTableDefinition definition = ContactBookDefinition();
        Create(name, definition);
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

    TBenchFolder Folder;
    TDataDirectory* Directory = Folder.Directory;
};

// --- SQLite ------------------------------------------------------------------------------------------------

class TSqliteBook {
public:
    TSqliteBook() {
        sqlite3_open((Dir.Path + "/contactos.db").c_str(), &Db);
        SqliteExec(Db, "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF;");
        SqliteExec(Db, SqliteContactSchema);
        SqliteExec(Db, "CREATE TABLE empresas (nombre TEXT PRIMARY KEY, ciudad TEXT, empleados INTEGER);"
             "CREATE TABLE empresas_libres (nombre TEXT, ciudad TEXT, empleados INTEGER);");
        SqliteExec(Db, "BEGIN");
        sqlite3_stmt* insert = SqlitePrepare(Db, SqliteContactInsert);
        TRowMaker maker(7);
        for (int32_t n = 1; n <= BookRows; ++n) {
            const TContact contact = maker.Make(n);
            BindContact(insert, contact);
            sqlite3_step(insert);
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);
        for (const char* table : {"empresas", "empresas_libres"}) {
            insert = SqlitePrepare(Db, ("INSERT INTO " + std::string(table) + " VALUES (?1, ?2, ?3)").c_str());
            for (const TCompany& company : Companies()) {
                sqlite3_bind_text(insert, 1, company.Nombre.c_str(), -1, SQLITE_STATIC);
                sqlite3_bind_text(insert, 2, company.Ciudad.c_str(), -1, SQLITE_STATIC);
                sqlite3_bind_int(insert, 3, company.Empleados);
                sqlite3_step(insert);
                sqlite3_reset(insert);
            }
            sqlite3_finalize(insert);
        }
        SqliteExec(Db, "COMMIT");
        SqliteExec(Db, "ANALYZE");
    }
    ~TSqliteBook() { sqlite3_close(Db); }

    int64_t Rows(const std::string& sql) {
        sqlite3_stmt* statement = SqlitePrepare(Db, sql.c_str());
        int64_t count = 0;
        while (sqlite3_step(statement) == SQLITE_ROW) {
            for (int i = 0; i < sqlite3_column_count(statement); ++i)
                benchmark::DoNotOptimize(sqlite3_column_blob(statement, i));
            ++count;
        }
        sqlite3_finalize(statement);
        return count;
    }

    // Runs a statement without a result: the rows it changed (none for BEGIN or COMMIT).
    int64_t Execute(const std::string& sql) {
        const int64_t before = sqlite3_total_changes64(Db);
        SqliteExec(Db, sql.c_str());
        return sqlite3_total_changes64(Db) - before;
    }

    // An empty table of the book's schema (its indexes too, their names
    // prefixed with the table's) under that name.
    void MakeEmptyCopy(const std::string& name) {
        SqliteExec(Db, ("DROP TABLE IF EXISTS " + name).c_str());
        std::string schema = SqliteContactSchema;
        for (const auto& [from, to] : {std::pair<std::string, std::string>{"contactos", name},
                                       std::pair<std::string, std::string>{"CREATE INDEX ind_", "CREATE INDEX " + name + "_ind_"}})
            for (std::size_t at = schema.find(from); at != std::string::npos; at = schema.find(from, at + to.size()))
                schema.replace(at, from.size(), to);
        SqliteExec(Db, schema.c_str());
    }

    void DropCompanyIndex() { SqliteExec(Db, "DROP INDEX ind_empresa"); }

private:

    testing::TTempDir Dir;
    sqlite3* Db = nullptr;
};

// A book made at its first use and kept for the rest of the process. Each
// benchmark file names a type of its own as Owner, so that the rows one
// file's operations change are never another file's.
template <typename Book, typename Owner>
Book& KeptBook() {
    static std::unique_ptr<Book> book;
    if (!book) book = std::make_unique<Book>();
    return *book;
}

}  // namespace vesora
