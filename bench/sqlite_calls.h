// The two SQLite calls the benchmarks' SQLite sides make: running a script
// and preparing one statement. A failure is printed with SQLite's message
// and the benchmark runs on, so that a mistyped statement shows in the
// output instead of passing as a very fast run.
#pragma once

#include <sqlite3.h>

#include <cstdio>

namespace vesora {

inline void SqliteExec(sqlite3* db, const char* sql) {
    char* error = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        std::fprintf(stderr, "sqlite: %s\n", error != nullptr ? error : sqlite3_errmsg(db));
        sqlite3_free(error);
    }
}

// The statement, or nullptr when SQLite refuses it.
inline sqlite3_stmt* SqlitePrepare(sqlite3* db, const char* sql) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK)
        std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(db));
    return statement;
}

}  // namespace vesora
