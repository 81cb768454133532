// A client of the database server in a process of its own, for the tests
// that need one: its identity (computer name and process number) is its
// own, and it can be killed in the middle of a request.
//
//   server_client_process memory <port> <wire password> <user> <password> <rows>
//       Opens its in-memory database, makes the table "Propia" there with
//       <rows> records, prints "rows <n>" (or "error <code>") and waits for
//       a line on its standard input before it logs out.
//   server_client_process callback <port> <wire password> <user> <password>
//       Opens the database "Datos" and walks its table "Clientes" through a
//       filter judged here; the filter prints "callback" and never answers.
//   server_client_process transaction <port> <wire password> <user> <password>
//       Opens "Datos", starts a transaction, appends to "Clientes" and locks
//       its first record for an edit, prints "locked" and waits for a line
//       before it rolls back and logs out.
//   server_client_process select <port> <wire password> <user> <password> <progress> <sql>
//       Runs the statement in "Datos" and prints "rows <n>". <progress> is
//       "none" (no progress asked), "answered" (every step answered "go on")
//       or "unanswered" (the first step prints "progress" and is never
//       answered). Prints "executing" as it sends the statement.
//
// Exit status 0 when the steps went as said, 1 on an engine error, 2 on bad
// arguments.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "engine/components/remote_client.h"
#include "engine/core/data_directory.h"
#include "engine/core/data_engine.h"
#include "engine/core/data_session.h"
#include "engine/core/engine_error.h"
#include "engine/sql/query_statement.h"
#include "engine/tables/data_cursor.h"
#include "tests/engine/tables/record_fixture.h"

namespace vesora::testing {
namespace {

TDataSession& ConnectedSession(TDataEngine& engine, int port, const std::string& wire, const std::string& user,
                               const std::string& password) {
    TDataSession& session = *engine.CreateSession();
    session.SetRemote(true);
    session.RemotePort = port;
    session.RemoteTimeout = 10;
    session.RemoteUser = user;
    session.RemotePassword = password;
    session.SetRemoteEncryptionPassword(wire);
    session.SetRemoteEncryption(false);
    session.SetRemoteClient(std::make_unique<TSocketClient>(session));
    session.Connect();
    session.Login();
    return session;
}

int MemoryTable(TDataSession& session, int rows) {
    TDataDirectory& memory = *session.OpenDataDirectory("Memory", "");
    TTableDefinition definition;
    definition.Fields = {Field(1, "Numero", TYPE_INTEGER)};
    CreateTable(memory, "Propia", std::move(definition));
    TDataCursor cursor(memory);
    cursor.SetTableName("Propia");
    cursor.OpenCursor();
    for (int n = 0; n < rows; ++n) {
        TRow row(cursor);
        row.Int("Numero", n);
        cursor.AppendRecord(row.Data());
    }
    std::cout << "rows " << cursor.GetTableRecordCount() << std::endl;
    std::string line;
    std::getline(std::cin, line);
    cursor.CloseCursor(false);
    return 0;
}

bool NeverAnswers(void*, int32_t, const uint8_t*, int32_t) {
    std::cout << "callback" << std::endl;
    for (;;) ::pause();
}

int CallbackFilter(TDataSession& session) {
    TDataDirectory& datos = *session.OpenDataDirectory("Datos", "");
    TDataCursor cursor(datos);
    cursor.SetTableName("Clientes");
    cursor.OpenCursor();
    cursor.ActivateFilter(cursor.AddFilter(&NeverAnswers, nullptr));
    (void)WalkForward(cursor);
    std::cout << "walked" << std::endl;
    return 0;
}

int LockInTransaction(TDataSession& session) {
    TDataDirectory& datos = *session.OpenDataDirectory("Datos", "");
    datos.StartTrans(false);
    TDataCursor cursor(datos);
    cursor.SetTableName("Clientes");
    cursor.OpenCursor();
    TRow added(cursor);
    added.Text("Nombre", "Provisional").Int("Edad", 1);
    cursor.AppendRecord(added.Data());
    cursor.SetToBegin();
    std::vector<uint8_t> record(static_cast<std::size_t>(cursor.GetRecordSize()));
    if (cursor.GetNextRecord(record.data()) != 0) return 1;
    // The server locks the record it reads for an edit.
    if (cursor.GetCurRecord(record.data(), true) != 0) return 1;
    std::cout << "locked" << std::endl;
    std::string line;
    std::getline(std::cin, line);
    datos.RollbackTrans(false);
    return 0;
}

void GoOn(void*, int32_t, bool& abort) { abort = false; }

void NeverAnswersProgress(void*, int32_t, bool&) {
    std::cout << "progress" << std::endl;
    for (;;) ::pause();
}

int RunStatement(TDataSession& session, const std::string& progress, const std::string& sql) {
    TDataDirectory& datos = *session.OpenDataDirectory("Datos", "");
    TQueryStatement statement(datos);
    if (progress == "answered")
        statement.SetQueryProgressHandler(nullptr, &GoOn);
    else if (progress == "unanswered")
        statement.SetQueryProgressHandler(nullptr, &NeverAnswersProgress);
    else if (progress != "none")
        return 2;
    statement.PrepareStmt(sql, 1, 1);
    std::cout << "executing" << std::endl;
    const TExecuteResult result = statement.ExecuteStmt({}, {.WantProgress = progress != "none"});
    std::cout << "rows " << (result.ResultCursor != nullptr ? result.ResultCursor->GetRecordCount() : -1)
              << std::endl;
    return 0;
}

int Run(const std::vector<std::string>& arguments) {
    if (arguments.size() < 5) return 2;
    TDataEngine engine;
    try {
        TDataSession& session =
            ConnectedSession(engine, std::atoi(arguments[1].c_str()), arguments[2], arguments[3], arguments[4]);
        int status = 2;
        if (arguments[0] == "memory" && arguments.size() == 6)
            status = MemoryTable(session, std::atoi(arguments[5].c_str()));
        else if (arguments[0] == "callback")
            status = CallbackFilter(session);
        else if (arguments[0] == "transaction")
            status = LockInTransaction(session);
        else if (arguments[0] == "select" && arguments.size() == 7)
            status = RunStatement(session, arguments[5], arguments[6]);
        session.Logout();
        return status;
    } catch (const EVdbEngineError& error) {
        std::cout << "error " << error.ErrorCode << std::endl;
        return 1;
    }
}

}  // namespace
}  // namespace vesora::testing

int main(int argc, char** argv) {
    return vesora::testing::Run(std::vector<std::string>(argv + 1, argv + argc));
}
