// Making a fresh data directory: every table of the schema with its indexes
// and starting rows, enciphered, beside SQLite creating the same tables,
// indexes and rows in one database file.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench/schema_sqlite.h"
#include "data/initial_rows.h"
#include "data/schema.h"
#include "shell/install/installer.h"

namespace vesora {
namespace {

namespace fs = std::filesystem;

// A scratch folder removed when the benchmark ends.
struct TScratchFolder {
    std::string Path;
    TScratchFolder() {
        // mkdtemp writes the final name over the X's, so the template has to be a writable array
        // and not a string literal.
        char name[] = "/tmp/vesora_install_bench_XXXXXX";
        if (::mkdtemp(name) != nullptr) Path = name;
    }
    ~TScratchFolder() {
        // The overload with an error code keeps a failed removal from throwing out of the
        // destructor.
        std::error_code ignored;
        fs::remove_all(Path, ignored);
    }
};

// The quotes make a name an identifier even when it is an SQL keyword or holds a blank. A double
// quote inside the name is not doubled, so names must have none.
std::string Quoted(std::string_view name) { return "\"" + std::string(name) + "\""; }

// Turns a field list parted by semicolons into SQL columns: "A;B" gives "A" COLLATE NOCASE, "B"
// COLLATE NOCASE, each name in its quotes. An empty list would still make one pass and yield an
// empty name, which is why the primary key is tested before the call.
std::string Columns(std::string_view fields) {
    std::string list;
    std::size_t start = 0;
    while (start <= fields.size()) {
        const std::size_t end = std::min(fields.find(';', start), fields.size());
        if (!list.empty()) list += ", ";
        list += Quoted(fields.substr(start, end - start)) + " COLLATE NOCASE";
        start = end + 1;
    }
    return list;
}

// Throws on a failure, so a refused statement stops the benchmark instead of being timed. The
// message is copied before sqlite3_free releases SQLite's buffer.
void Execute(sqlite3* db, const std::string& sql) {
    char* error = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
        const std::string message = error != nullptr ? error : "?";
        sqlite3_free(error);
        throw std::runtime_error(message + " in " + sql);
    }
}

// The same tables, keys, indexes and rows in one SQLite file, in one transaction.
void CreateWithSqlite(const std::string& file) {
    sqlite3* db = nullptr;
    sqlite3_open(file.c_str(), &db);
    // Without the transaction each statement would commit by itself, and the time would mostly
    // measure those commits.
    Execute(db, "BEGIN");
    for (const Schema::TTable& table : Schema::Tables()) {
        std::string create = "CREATE TABLE " + Quoted(table.Name) + " (";
        for (std::size_t i = 0; i < table.Fields.size(); ++i) {
            const Schema::TField& field = table.Fields[i];
            if (i > 0) create += ", ";
            create += Quoted(field.Name) + " " + SqliteType(field.Kind);
            if (field.Required) create += " NOT NULL";
        }
        // The key is written as a table constraint after the columns because it may span several
        // fields.
        if (!table.PrimaryKey.empty()) create += ", PRIMARY KEY (" + Columns(table.PrimaryKey) + ")";
        Execute(db, create + ")");
        // SQLite keeps index names in one space for the whole database, so the table's name goes
        // in front to part equal index names of two tables.
        for (const Schema::TIndex& index : table.Indexes)
            Execute(db, "CREATE INDEX " + Quoted(std::string(table.Name) + "_" + std::string(index.Name)) + " ON " +
                            Quoted(table.Name) + " (" + Columns(index.Fields) + ")");
    }
    for (const TInitialRows& rows : InitialRows::All()) {
        std::string insert = "INSERT INTO " + Quoted(rows.Table) + " (";
        std::string marks;
        for (std::size_t c = 0; c < rows.Columns.size(); ++c) {
            insert += (c > 0 ? ", " : "") + Quoted(rows.Columns[c]);
            marks += c > 0 ? ", ?" : "?";
        }
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(db, (insert + ") VALUES (" + marks + ")").c_str(), -1, &statement, nullptr);
        for (const auto& row : rows.Rows) {
            // Parameters count from 1. Values go in as text and the column's affinity converts
            // them: "12" in an INTEGER column is stored as the number 12.
            for (std::size_t c = 0; c < row.size(); ++c) {
                if (row[c])
                    sqlite3_bind_text(statement, static_cast<int>(c + 1), row[c]->c_str(), -1, SQLITE_TRANSIENT);
                else
                    sqlite3_bind_null(statement, static_cast<int>(c + 1));
            }
            // The reset readies the statement for the next row but keeps its bindings, so an
            // absent value is bound as null above; otherwise the previous row's value would be
            // stored again.
            sqlite3_step(statement);
            sqlite3_reset(statement);
        }
        sqlite3_finalize(statement);
    }
    Execute(db, "COMMIT");
    sqlite3_close(db);
}

// Each round installs into a new folder, Datos0, Datos1 and so on, and its deletion is left out of
// the time.
void BM_InstallDataDirectory(benchmark::State& state) {
    TScratchFolder scratch;
    int round = 0;
    for (auto _ : state) {
        const std::string target = scratch.Path + "/Datos" + std::to_string(round++);
        TDataInstaller installer;
        installer.InstallDataDirectory(target);
        state.PauseTiming();
        fs::remove_all(target);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_InstallDataDirectory)->Unit(benchmark::kMillisecond);

// The timed part takes in opening and closing the database, so the commit to disk counts as well.
void BM_SqliteSameTables(benchmark::State& state) {
    TScratchFolder scratch;
    int round = 0;
    for (auto _ : state) {
        const std::string file = scratch.Path + "/Datos" + std::to_string(round++) + ".db";
        CreateWithSqlite(file);
        state.PauseTiming();
        fs::remove(file);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_SqliteSameTables)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vesora
