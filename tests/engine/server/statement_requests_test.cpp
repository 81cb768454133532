// The main port's SQL statement requests through the project's own client,
// beside the same statements on a local session: both prepare alike, and
// an execution ends alike (its rows, or the engine's own error).
#include <gtest/gtest.h>

#include "engine/core/request_codes.h"
#include "engine/server/log_record.h"
#include "engine/server/request_support.h"
#include "engine/sql/query_statement.h"
#include "engine/sql/statement_kinds.h"
#include "tests/engine/server/main_port_fixture.h"

namespace vesora::testing {
namespace {

using StatementRequests = TMainPort;

// Fields that a run does not reach keep their zero or empty value. Two outcomes therefore match
// only if both runs stopped at the same step with the same results.
struct TOutcome {
    uint32_t PrepareError = 0;
    uint8_t Kind = 0;
    int32_t Params = 0;
    uint32_t ExecuteError = 0;
    int32_t Rows = 0;
    std::vector<std::string> Names;
};

// Works on the base directory type, so the same code drives the remote and the local side and
// differences come from them alone. It stops at the first error.
TOutcome RunSql(TDataDirectory& directory, const std::string& sql) {
    TOutcome outcome;
    TQueryStatement statement(directory);
    // ErrorCodeOf turns an engine error into its code, with 0 for none, so a failure becomes a
    // value to compare and does not end the test.
    outcome.PrepareError = ErrorCodeOf([&] { statement.PrepareStmt(sql, 1, 1); });
    if (outcome.PrepareError != 0) return outcome;
    outcome.Kind = statement.StatementType();
    outcome.Params = statement.ParamCount();
    // There are no values to bind here, so a statement with parameters is prepared but not
    // executed. For "Edad = ?" the comparison covers the kind and the parameter count.
    if (outcome.Params > 0) return outcome;
    TExecuteResult result;
    outcome.ExecuteError = ErrorCodeOf([&] { result = statement.ExecuteStmt({}, {}); });
    if (outcome.ExecuteError != 0) return outcome;
    outcome.Rows = statement.RowsAffected();
    // A statement may end without a cursor, and Names then stays empty.
    if (result.ResultCursor != nullptr) outcome.Names = TMainPort::Names(*result.ResultCursor);
    return outcome;
}

TEST_F(StatementRequests, PrepareAndExecuteAsALocalSession) {
    {
        // The inner block ends this client's session once the rows are stored, before the
        // comparison opens the table from both sides.
        TServedClient ana(Harness, "ana");
        auto cursor = ana.Cursor(ana.Open("Datos"), "Clientes");
        Append(*cursor, "Rosa", 30);
        Append(*cursor, "Luis", 40);
    }
    // The local twin reads the same files once the server let them go.
    const std::string texts[] = {
        "SELECT * FROM Clientes",
        "SELECT Nombre, Edad FROM Clientes WHERE Edad > 35",
        "SELECT Nombre FROM Clientes WHERE Edad = ?",
        "DELETE FROM Clientes WHERE Edad > 90",
        "SELEKT nada",
    };
    TServedClient ana(Harness, "ana");
    TDataDirectory& remote = ana.Open("Datos");
    auto engine = TableEngine();
    // A second engine working directly on the server's folder, with no server between. The session
    // and directory are references obtained through it, so engine must stay in scope while they
    // are used.
    TDataSession& localSession = *engine->CreateSession();
    TDataDirectory& local = *localSession.OpenDataDirectory("Datos", DatosFolder);
    // Both sides work on the same files, the remote one first, so a statement that changed rows
    // would give the local side different data. The DELETE asks for ages over 90 while the rows
    // hold 30 and 40, so it removes nothing and both runs see the same table.
    for (const std::string& sql : texts) {
        SCOPED_TRACE(sql);
        const TOutcome there = RunSql(remote, sql);
        const TOutcome here = RunSql(local, sql);
        EXPECT_EQ(there.PrepareError, here.PrepareError);
        EXPECT_EQ(there.Kind, here.Kind);
        EXPECT_EQ(there.Params, here.Params);
        EXPECT_EQ(there.ExecuteError, here.ExecuteError);
        EXPECT_EQ(there.Rows, here.Rows);
        EXPECT_EQ(there.Names, here.Names);
    }
    // The loop proves equality alone, which would also hold if both sides failed alike and left
    // Kind at 0. This fixes one actual value.
    EXPECT_EQ(RunSql(remote, "SELECT * FROM Clientes").Kind, stSelect);
}

TEST_F(StatementRequests, StatementsHoldTheDatabasesRights) {
    TServedClient lector(Harness, "lector");
    TDataDirectory& datos = lector.Open("Datos");
    // The refusal comes at the prepare step, so RunSql returns before it executes anything and no
    // row is lost. The SELECT that follows shows that the user lacks the right to delete, not the
    // access to the table.
    EXPECT_EQ(RunSql(datos, "DELETE FROM Clientes").PrepareError, VDB_REMOTENOTAUTH);
    EXPECT_EQ(RunSql(datos, "SELECT * FROM Clientes").PrepareError, 0u);
}

// A live result comes with its table's description, whether or not the
// session already has the table open; a reader's live result is read-only.
TEST_F(StatementRequests, ALiveResultCarriesItsTablesStateForEveryUser) {
    {
        TServedClient ana(Harness, "ana");
        auto cursor = ana.Cursor(ana.Open("Datos"), "Clientes");
        Append(*cursor, "Rosa", 30);
        Append(*cursor, "Luis", 40);
    }
    struct TCase {
        const char* User;
        bool TableAlreadyOpen;
        bool ReadOnly;
    };
    for (const TCase& c : {TCase{"ana", false, false}, TCase{"ana", true, false}, TCase{"lector", false, true},
                           TCase{"lector", true, true}}) {
        SCOPED_TRACE(std::string(c.User) + (c.TableAlreadyOpen ? ", table already open" : ""));
        TServedClient client(Harness, c.User);
        TDataDirectory& datos = client.Open("Datos");
        std::unique_ptr<TDataCursor> other;
        // Keeps the table open in the same session while the statement is prepared. It is declared
        // before the statement so that it outlives it.
        if (c.TableAlreadyOpen) other = client.Cursor(datos, "Clientes");
        TQueryStatement statement(datos);
        // Must precede PrepareStmt, because the result cursor already exists after preparing: it
        // is examined below without an execution.
        statement.SetRequestLive(true);
        ASSERT_EQ(ErrorCodeOf([&] { statement.PrepareStmt("SELECT * FROM Clientes", 1, 1); }), 0u);
        EXPECT_TRUE(statement.ResultIsLive());
        TDataCursor* result = statement.GetResultCursor();
        // Fatal on failure, since the following checks dereference the pointer.
        ASSERT_NE(result, nullptr);
        EXPECT_EQ(result->ReadOnly, c.ReadOnly);
        EXPECT_EQ(TMainPort::Names(*result).size(), 2u);
    }
}

TEST_F(StatementRequests, FreedStatementTakesItsResultHandleAlong) {
    TServedClient ana(Harness, "ana");
    TDataDirectory& datos = ana.Open("Datos");
    // Kept outside the block because the number must outlive the statement and its cursor, to be
    // tried again afterwards.
    int32_t resultHandle = 0;
    {
        TQueryStatement statement(datos);
        statement.PrepareStmt("SELECT * FROM Clientes", 1, 1);
        ASSERT_NE(statement.GetResultCursor(), nullptr);
        resultHandle = statement.GetResultCursor()->GetRemoteHandle();
        // A result's cursor is the statement's: a client cannot free it.
        TRemoteCall free(ana.Session(), REQUEST_FREECURSOR);
        // The request is built by hand with the result's handle, as a client that ignored the
        // ownership would send it.
        free.AddInt32(resultHandle);
        EXPECT_EQ(ErrorCodeOf([&] { free.Execute(); }), VDB_REMOTEINVREQUEST);
    }
    // The statement was destroyed at the end of the block, and its handle must be refused now.
    // Since the attempt to free it was refused too, it is the statement's end that removed it. A
    // raw call is needed, as the cursor object is gone.
    TRemoteCall begin(ana.Session(), REQUEST_SETTOBEGIN);
    begin.AddInt32(resultHandle);
    EXPECT_EQ(ErrorCodeOf([&] { begin.Execute(); }), VDB_REMOTEINVREQUEST);
}

// A refused statement is logged with its text, but never with a password it
// carries.
TEST_F(StatementRequests, ARefusedStatementIsLoggedWithoutItsPassword) {
    // The texts vary what the masking must cope with: words after the password, a table that does
    // not exist, and a lowercase "with" set apart by two spaces and a line break.
    const std::string texts[] = {
        "ALTER TABLE Clientes ENCRYPTED WITH 'Secreto1' NOBACKUP",
        "ALTER TABLE Ausente ENCRYPTED WITH 'Secreto1'",
        "CREATE TABLE Clientes (N INTEGER) ENCRYPTED  with\n'Secreto1'",
    };
    for (const std::string& sql : texts) {
        SCOPED_TRACE(sql);
        TServedClient lector(Harness, "lector");
        const TOutcome outcome = RunSql(lector.Open("Datos"), sql);
        // The refusal may come at the prepare or at the execute step. RunSql leaves the second
        // code at 0 when the first is set, so the sum is nonzero exactly when one of them failed.
        EXPECT_NE(outcome.PrepareError + outcome.ExecuteError, 0u);
    }
    std::vector<std::string> statements;
    for (const TLogEntry& entry : Harness.LogEntries()) {
        // Checked on the whole log, not just on the refusals, so the password must not slip out
        // through another entry either.
        EXPECT_EQ(entry.Text.find("Secreto1"), std::string::npos) << entry.Text;
        if (entry.Text.find(" SQL [") != std::string::npos) statements.push_back(entry.Text);
    }
    EXPECT_EQ(statements.size(), std::size(texts)) << "each refusal is logged with its statement";
    // Requires the mask itself, so a log that cut the password clause away would not pass.
    for (const std::string& text : statements) EXPECT_NE(text.find("'****'"), std::string::npos) << text;
}

TEST(StatementSecrets, QuotedPasswordsAreMaskedAndNothingElse) {
    // The keywords match in either case with any of the tested white space between them, and
    // PASSWORD may be followed by an equals sign. The mask keeps the quote character used; the
    // other kind inside, as in "a'b", and a doubled one, as in 'it''s', belong to the password. A
    // text cut off inside the quotes is masked to its end and gets a closing quote. Longer words
    // such as Password2 or NotEncrypted do not count as keywords.
    const struct {
        const char* Text;
        const char* Masked;
    } cases[] = {
        {"ALTER TABLE t ENCRYPTED WITH 'abc' NOBACKUP", "ALTER TABLE t ENCRYPTED WITH '****' NOBACKUP"},
        {"alter table t encrypted\twith \"a'b\"", "alter table t encrypted\twith \"****\""},
        {"ENCRYPTED WITH 'it''s' X", "ENCRYPTED WITH '****' X"},
        {"SQL [CREATE TABLE t ENCRYPTED WITH 'cut her", "SQL [CREATE TABLE t ENCRYPTED WITH '****'"},
        {"USER x PASSWORD 'p1', PASSWORD = \"p2\"", "USER x PASSWORD '****', PASSWORD = \"****\""},
        {"SELECT 'ENCRYPTED' FROM t WHERE Password2 = 'x'", "SELECT 'ENCRYPTED' FROM t WHERE Password2 = 'x'"},
        {"SELECT NotEncrypted WITH 'x'", "SELECT NotEncrypted WITH 'x'"},
        {"ENCRYPTED WITH", "ENCRYPTED WITH"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(MaskStatementSecrets(c.Text), c.Masked) << c.Text;
}

}  // namespace
}  // namespace vesora::testing
