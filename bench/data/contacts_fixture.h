// The data benchmarks' data directory: 100,000 contacts in 12 groups, made
// once for every benchmark of the run through table components of its own,
// and a SQLite file of the same rows; both removed at the run's end. The
// calendar's 10,000 alarms and 10,000 tasks are added the first time a
// benchmark asks for them.
#pragma once

#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>

#include "bench/data/contact_book.h"
#include "bench/data/quiet_host.h"
#include "data/data_module.h"
#include "data/engine_datasets.h"
#include "engine/components/component_layer.h"
#include "platform/db/dataset.h"
#include "platform/db/field.h"
#include "shell/install/installer.h"

namespace vesora::bench {

namespace fs = std::filesystem;

// Must match the range of MakeContact, which draws groups 0 to 11; with fewer groups here some
// contacts would point to a missing one.
inline constexpr int kGroups = 12;
// Rows for each of the two calendar tables, not for both together.
inline constexpr int kCalendarRows = 10000;

// Runs SQL that returns no rows of interest and turns a failure into an exception naming the
// message and the statement. The message is copied before SQLite's buffer is freed, and "?" stands
// in when SQLite gives none.
inline void Execute(sqlite3* db, const std::string& sql) {
    char* error = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
        const std::string message = error != nullptr ? error : "?";
        sqlite3_free(error);
        throw std::runtime_error(message + " in " + sql);
    }
}

// A data directory and a SQLite file of the same contacts, made once for
// every benchmark of the run and removed at its end.
class TContactsFixture {
public:
    // The first call creates the folder, the installed directory and all contacts, so it belongs
    // before a timed loop. The static object is destroyed at normal program exit, which removes
    // the folder.
    static TContactsFixture& Get() {
        static TContactsFixture fixture;
        return fixture;
    }

    std::string DataDirectory;
    std::string SqliteFile;
    TQuietHost Host;
    TEngineDataSetFactory Factory;
    // Built in the constructor body from Host and Factory, which are declared earlier and so
    // outlive it.
    std::unique_ptr<TFormModuloDatos> Module;

    // The scratch folder that holds both.
    const std::string& Root() const { return root_; }

    // 10,000 alarms and 10,000 tasks over a year, in both; once.
    void FillCalendar() {
        // Later calls return at once; a second pass would fail on CREATE TABLE and double the
        // engine's rows.
        if (calendarFilled_) return;
        calendarFilled_ = true;
        std::mt19937 random(10000);
        sqlite3* db = nullptr;
        sqlite3_open(SqliteFile.c_str(), &db);
        // Columns common to both tables; each CREATE TABLE adds its own state columns. Dates are
        // REAL here, holding the same day numbers as the engine fields.
        const char* columns =
            "IdRegistro INTEGER PRIMARY KEY, Descripcion TEXT, Notas TEXT, FechaIniActual REAL, "
            "FechaFinActual REAL, "
            "pEvento INTEGER, Prioridad INTEGER, pContacto INTEGER, Tipo INTEGER, MinTime REAL, MaxTime "
            "REAL, "
            "mRecurrencia TEXT, mRecurrenciaBk TEXT";
        Execute(db,
                std::string("CREATE TABLE BdTareas (") + columns + ", Estado INTEGER, PorcHecho INTEGER)");
        Execute(db, std::string("CREATE TABLE BdAvisos (") + columns + ", fActivo INTEGER)");
        Execute(db, "BEGIN");
        const TDateTime first = 46000;  // in 2025
        for (const char* name : {"BdTareas", "BdAvisos"}) {
            const bool tasks = std::string(name) == "BdTareas";
            sqlite3_stmt* insert = nullptr;
            // Both statements take five parameters in the same order, so one set of binds serves
            // either table; only the fourth differs, Estado for tasks and fActivo for alarms.
            sqlite3_prepare_v2(
                db,
                tasks ? "INSERT INTO BdTareas (Descripcion, FechaIniActual, FechaFinActual, Estado, "
                        "Prioridad) VALUES (?, ?, ?, ?, ?)"
                      : "INSERT INTO BdAvisos (Descripcion, FechaIniActual, FechaFinActual, fActivo, "
                        "Prioridad) VALUES (?, ?, ?, ?, ?)",
                -1, &insert, nullptr);
            // A new component for each table, closed at the end of the pass, so only one of the
            // two is held exclusively at a time.
            TModuleVdbTable table(nullptr);
            table.SetSessionName("SesionBds");
            table.SetDatabaseName("DbVesoraBds");
            table.SetTableName(name);
            table.SetExclusive(true);
            table.Open();
            for (int i = 0; i < kCalendarRows; ++i) {
                const std::string title = (tasks ? "Tâche " : "Alarme ") + std::to_string(i);
                // A day 0 to 364 after first plus a quarter of an hour: draws of 10 and 38 give
                // 46010 + 38 / 96, which is 09:30 on that day. The end is one hour later, 1.0 / 24
                // of a day.
                const TDateTime start = first + static_cast<double>(random() % 365) + (random() % 96) / 96.0;
                // A value from 0 to 2, written to the state field of either table and identically
                // to SQLite.
                const int flag = static_cast<int>(random() % 3);
                table.Append();
                table.FieldByName("Descripcion")->SetAsString(title);
                table.FieldByName("FechaIniActual")->SetAsDateTime(start);
                table.FieldByName("FechaFinActual")->SetAsDateTime(start + 1.0 / 24);
                table.FieldByName(tasks ? "Estado" : "FActivo")->SetAsInteger(flag);
                table.FieldByName("Prioridad")->SetAsInteger(1);
                table.Post();
                sqlite3_bind_text(insert, 1, title.c_str(), -1, SQLITE_TRANSIENT);
                sqlite3_bind_double(insert, 2, start);
                sqlite3_bind_double(insert, 3, start + 1.0 / 24);
                sqlite3_bind_int(insert, 4, flag);
                sqlite3_bind_int(insert, 5, 1);
                sqlite3_step(insert);
                sqlite3_reset(insert);
            }
            table.Close();
            sqlite3_finalize(insert);
        }
        Execute(db, "COMMIT");
        sqlite3_close(db);
    }

    // The order is explicit because layer_ is declared last and would otherwise be destroyed
    // first, while the module still exists. The folder goes only after both, and the error_code
    // overload reports a failed removal without throwing, which a destructor must not do.
    ~TContactsFixture() {
        Module.reset();
        layer_.reset();
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }

private:
    // Each step needs the one before: the scratch folder, the installed data directory, the
    // component layer, the host's directory, the module that receives the host, and last the rows.
    TContactsFixture() {
        // mkdtemp replaces the six X characters in place, so the name must be a writable array.
        // The result is unique, which keeps parallel runs apart.
        char name[] = "/tmp/vesora_data_bench_XXXXXX";
        if (::mkdtemp(name) == nullptr) throw std::runtime_error("no scratch folder");
        root_ = name;
        DataDirectory = root_ + "/Datos";
        SqliteFile = root_ + "/contacts.db";
        TDataInstaller().InstallDataDirectory(DataDirectory);
        layer_ = std::make_unique<TComponentLayerScope>();
        Host.Directory = DataDirectory;
        Module = std::make_unique<TFormModuloDatos>(nullptr, Host, Avisos::CurrentBoxes(), Factory);
        Fill();
    }

    void Fill() {
        // Creates the SQLite file, fills it and closes it again; the connection opened next only
        // adds the groups, so this call must come first.
        WriteContactBook("SesionBds", "DbVesoraBds", SqliteFile);
        sqlite3* db = nullptr;
        sqlite3_open(SqliteFile.c_str(), &db);
        Execute(db, "BEGIN");
        // The contacts' groups, keys 0 to 11 as the contacts point to them.
        Execute(db, "CREATE TABLE BdGrupos (IdGrupo INTEGER PRIMARY KEY, IdGrupoAnt INTEGER, Grupo TEXT)");
        TModuleVdbTable groups(nullptr);
        groups.SetSessionName("SesionBds");
        groups.SetDatabaseName("DbVesoraBds");
        groups.SetTableName("BdGrupos");
        groups.Open();
        for (int group = 0; group < kGroups; ++group) {
            const std::string name = "Groupe " + std::to_string(group);
            groups.Append();
            groups.FieldByName("IdGrupo")->SetAsInteger(group);
            groups.FieldByName("IdGrupoAnt")->SetAsInteger(group);
            groups.FieldByName("Grupo")->SetAsString(name);
            groups.Post();
            // No column list, so the values follow the order of CREATE TABLE above. The name can
            // be joined into the text because it is generated here and holds no quote: group 3
            // gives (3, 3, 'Groupe 3').
            Execute(db, "INSERT INTO BdGrupos VALUES (" + std::to_string(group) + ", " +
                            std::to_string(group) + ", '" + name + "')");
        }
        groups.Close();
        Execute(db, "COMMIT");
        sqlite3_close(db);
    }

    std::string root_;
    bool calendarFilled_ = false;
    std::unique_ptr<TComponentLayerScope> layer_;
};

}  // namespace vesora::bench
