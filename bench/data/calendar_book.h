// Alarms and tasks for the benchmarks of the calendar: the same rows written
// into the data directory's BdAvisos and BdTareas through table components
// (held exclusively meanwhile) and into SQLite tables of the columns the
// calendar reads, with indexes on their dates, over a year and a half around
// today. With pastAlarmsDone, the alarms up to tomorrow are inactive, as a
// user who met them left them (a program started on them shows none).
#pragma once

#include <sqlite3.h>

#include <random>
#include <string>

#include "bench/sqlite_calls.h"
#include "data/engine_datasets.h"
#include "foundation/util_vdb.h"
#include "platform/db/field.h"

namespace vesora::bench {

// The names and the exclusive flag are set before Open because they decide what is opened and how.
// The table stays held until the caller closes it.
inline void HoldTable(TModuleVdbTable& table, const std::string& sessionName, const std::string& databaseName,
                      const char* name) {
    table.SetSessionName(sessionName);
    table.SetDatabaseName(databaseName);
    table.SetTableName(name);
    table.SetExclusive(true);
    table.Open();
}

// Expects today to be a whole day number, since a fraction would carry into each date and shift
// date + time. The connection must have no open transaction and neither of the two tables; it
// stays open for the caller.
inline void WriteCalendarBook(const std::string& sessionName, const std::string& databaseName, sqlite3* sqlite,
                              TDateTime today, int alarmCount, int taskCount, bool pastAlarmsDone = false) {
    // The fixed seed gives the same book for the same arguments. Alarms and tasks draw from this
    // one generator in turn, so another alarmCount also changes the tasks.
    std::mt19937 random(57);
    // The closing BEGIN puts every insert below into one transaction, ended by the COMMIT at the
    // bottom. Without it SQLite would commit each row separately, which is far slower.
    SqliteExec(
        sqlite,
        "CREATE TABLE BdAvisos (IdRegistro INTEGER PRIMARY KEY, Descripcion TEXT, Fecha TEXT, Hora REAL, "
        "Prioridad INTEGER, fActivo INTEGER, Tipo INTEGER, Accion INTEGER);"
        "CREATE INDEX AvisosFecha ON BdAvisos (Fecha);"
        "CREATE TABLE BdTareas (IdRegistro INTEGER PRIMARY KEY, Descripcion TEXT, FechaClave TEXT, "
        "FechaEspFin TEXT, Estado INTEGER, PorcHecho INTEGER, Prioridad INTEGER, Tipo INTEGER);"
        "CREATE INDEX TareasFecha ON BdTareas (FechaClave);"
        "BEGIN");
    // IdRegistro is left out, so SQLite numbers the rows itself; Tipo and Accion are constant
    // zeros.
    sqlite3_stmt* alarm =
        SqlitePrepare(sqlite,
                      "INSERT INTO BdAvisos (Descripcion, Fecha, Hora, Prioridad, fActivo, Tipo, Accion) "
                      "VALUES (?, ?, ?, ?, ?, 0, 0)");
    TModuleVdbTable alarms(nullptr);
    HoldTable(alarms, sessionName, databaseName, "BdAvisos");
    for (int i = 0; i < alarmCount; ++i) {
        const std::string title = "Alarme " + std::to_string(i);
        // The remainder is 0 to 539, so dates run from today - 180 to today + 359.
        const TDateTime date = today - 180 + static_cast<double>(random() % 540);
        // A quarter of an hour as a fraction of a day: a draw of 37 gives 37 / 96, which is 09:15.
        const TDateTime time = (random() % 96) / 96.0;
        const int priority = static_cast<int>(random() % 3);
        // The random draw stands first so that it happens whatever pastAlarmsDone says; both
        // settings then give the same titles, dates and priorities and differ only in this flag.
        // About three alarms in four start active.
        const bool active = random() % 4 != 0 && !(pastAlarmsDone && date <= today + 1);
        alarms.Append();
        alarms.FieldByName("Descripcion")->SetAsString(title);
        alarms.FieldByName("FechaIni")->SetAsDateTime(date);
        alarms.FieldByName("HoraIni")->SetAsDateTime(time);
        alarms.FieldByName("Fecha")->SetAsDateTime(date);
        alarms.FieldByName("FechaIniActual")->SetAsDateTime(date + time);
        alarms.FieldByName("Hora")->SetAsDateTime(time);
        alarms.FieldByName("Prioridad")->SetAsInteger(priority);
        alarms.FieldByName("FActivo")->SetAsBoolean(active);
        alarms.FieldByName("Tipo")->SetAsInteger(0);
        alarms.Post();
        // The SQLite side keeps the date as text and the time as a day fraction in its own column,
        // while the engine table also gets both joined in FechaIniActual.
        const std::string day = UtilVdb::DateToSqlText(date);
        // SQLITE_TRANSIENT makes SQLite take its own copy, so the binding does not depend on the
        // lifetime of the local string.
        sqlite3_bind_text(alarm, 1, title.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(alarm, 2, day.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_double(alarm, 3, time);
        sqlite3_bind_int(alarm, 4, priority);
        sqlite3_bind_int(alarm, 5, active ? 1 : 0);
        sqlite3_step(alarm);
        // A stepped statement must be reset before it can be bound again. Reset keeps the old
        // bindings, but all five are replaced for each row.
        sqlite3_reset(alarm);
    }
    alarms.Close();
    sqlite3_finalize(alarm);
    sqlite3_stmt* task = SqlitePrepare(
        sqlite,
        "INSERT INTO BdTareas (Descripcion, FechaClave, FechaEspFin, Estado, PorcHecho, Prioridad, Tipo) "
        "VALUES (?, ?, ?, ?, ?, ?, 0)");
    TModuleVdbTable tasks(nullptr);
    HoldTable(tasks, sessionName, databaseName, "BdTareas");
    for (int i = 0; i < taskCount; ++i) {
        const std::string title = "Tâche " + std::to_string(i);
        const TDateTime key = today - 180 + static_cast<double>(random() % 540);
        // The end falls 0 to 19 days after the key date, so it is never earlier than it.
        const TDateTime end = key + static_cast<double>(random() % 20);
        const int state = static_cast<int>(random() % 5);
        // Only state 1 has a percentage, and only then is a number drawn. The count of draws per
        // task therefore varies, and changing this condition shifts the random values of all later
        // tasks.
        const int percent = state == 1 ? static_cast<int>(random() % 100) : 0;
        const int priority = static_cast<int>(random() % 3);
        tasks.Append();
        tasks.FieldByName("Descripcion")->SetAsString(title);
        tasks.FieldByName("FechaClave")->SetAsDateTime(key);
        tasks.FieldByName("FechaEspIni")->SetAsDateTime(key);
        tasks.FieldByName("FechaEspFin")->SetAsDateTime(end);
        tasks.FieldByName("FechaIniActual")->SetAsDateTime(key);
        tasks.FieldByName("Estado")->SetAsInteger(state);
        tasks.FieldByName("PorcHecho")->SetAsInteger(percent);
        tasks.FieldByName("Prioridad")->SetAsInteger(priority);
        tasks.FieldByName("Tipo")->SetAsInteger(0);
        tasks.Post();
        const std::string keyText = UtilVdb::DateToSqlText(key);
        const std::string endText = UtilVdb::DateToSqlText(end);
        sqlite3_bind_text(task, 1, title.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(task, 2, keyText.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(task, 3, endText.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(task, 4, state);
        sqlite3_bind_int(task, 5, percent);
        sqlite3_bind_int(task, 6, priority);
        sqlite3_step(task);
        sqlite3_reset(task);
    }
    tasks.Close();
    sqlite3_finalize(task);
    // Both statements are finalized by now; the rows and the tables become permanent together.
    SqliteExec(sqlite, "COMMIT");
}

}  // namespace vesora::bench
