// A book of generated contacts for the benchmarks of the data module and of
// the program's start: the same names, groups and towns written into a data
// directory's contacts table through a table component and into a SQLite
// file with the indexes of the contacts window's first two orders; and
// SQLite opening that file and reading the first 50 records of an order
// through its index.
#pragma once

#include <sqlite3.h>

#include <random>
#include <string>

#include "bench/sqlite_calls.h"
#include "data/engine_datasets.h"
#include "platform/db/field.h"

namespace vesora::bench {

inline constexpr int kContacts = 100000;
inline constexpr int kShown = 50;

// The contacts window's first two orders.
inline const char* const kOrders[] = {"order by pGrupo, Nombre NOCASE", "order by Nombre NOCASE"};
inline const char* const kSqliteOrders[] = {"order by PGRUPO, NOMBRE collate nocase",
                                            "order by NOMBRE collate nocase"};

struct TContact {
    std::string Name, Town;
    int Group;
};

// A contact's name, group and town, the same for the engine and SQLite.
inline TContact MakeContact(std::mt19937& random) {
    static const char* const first[] = {"Martin", "Bernard", "Dubois", "Thomas", "Robert", "Richard", "Petit",
                                        "Durand", "Leroy", "Moreau", "Simon", "Laurent", "Lefèvre", "Michel",
                                        "Garcia", "David", "Bertrand", "Roux", "Vincent", "Fournier"};
    static const char* const towns[] = {"Paris", "Lyon", "Marseille", "Toulouse", "Nantes", "Lille", "Rennes"};
    std::string name = std::string(first[random() % 20]) + " " + static_cast<char>('A' + random() % 26);
    for (int i = 0; i < 6; ++i) name += static_cast<char>('a' + random() % 26);
    return {name, towns[random() % 7], static_cast<int>(random() % 12)};
}

// Writes the contacts (kContacts unless told) into BdDirecc of the named
// database, held exclusively meanwhile, and into a new SQLite file at
// sqliteFile.
inline void WriteContactBook(const std::string& sessionName, const std::string& databaseName,
                             const std::string& sqliteFile, int contacts = kContacts) {
    std::mt19937 random(kContacts);
    sqlite3* db = nullptr;
    sqlite3_open(sqliteFile.c_str(), &db);
    SqliteExec(db,
               "CREATE TABLE BdDirecc (IdRegistro INTEGER PRIMARY KEY, NOMBRE TEXT NOT NULL, PGRUPO INTEGER, "
               "POBLACION TEXT)");
    SqliteExec(db, "CREATE INDEX IndNombre ON BdDirecc (NOMBRE COLLATE NOCASE)");
    SqliteExec(db, "CREATE INDEX IndGrupo ON BdDirecc (PGRUPO, NOMBRE COLLATE NOCASE)");
    SqliteExec(db, "BEGIN");
    sqlite3_stmt* insert = SqlitePrepare(db, "INSERT INTO BdDirecc (NOMBRE, PGRUPO, POBLACION) VALUES (?, ?, ?)");
    TModuleVdbTable table(nullptr);
    table.SetSessionName(sessionName);
    table.SetDatabaseName(databaseName);
    table.SetTableName("BdDirecc");
    table.SetExclusive(true);
    table.Open();
    for (int i = 0; i < contacts; ++i) {
        const TContact contact = MakeContact(random);
        table.Append();
        table.FieldByName("NOMBRE")->SetAsString(contact.Name);
        table.FieldByName("PGRUPO")->SetAsInteger(contact.Group);
        table.FieldByName("POBLACION")->SetAsString(contact.Town);
        table.Post();
        sqlite3_bind_text(insert, 1, contact.Name.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(insert, 2, contact.Group);
        sqlite3_bind_text(insert, 3, contact.Town.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_step(insert);
        sqlite3_reset(insert);
    }
    table.Close();
    sqlite3_finalize(insert);
    SqliteExec(db, "COMMIT");
    sqlite3_close(db);
}

// SQLite opens the file and reads the first 50 records of an order through
// its index; the number of records read.
inline int SqliteFirstRecords(const std::string& sqliteFile, int order, std::size_t& bytes) {
    const std::string sql = std::string("select * from BdDirecc ") + kSqliteOrders[order];
    sqlite3* db = nullptr;
    sqlite3_open_v2(sqliteFile.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* statement = SqlitePrepare(db, sql.c_str());
    int read = 0;
    while (read < kShown && sqlite3_step(statement) == SQLITE_ROW) {
        bytes += static_cast<std::size_t>(sqlite3_column_bytes(statement, 1));
        ++read;
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return read;
}

}  // namespace vesora::bench
