// Statements of a remote session, driven through the scripted stand-in for
// the server connection: each request's values in the order of every server
// version, the replies read back into the statement, the parameter block on
// the wire, the statement's callbacks and their answers, the transaction the
// client's directory mirrors, and the result cursor of a SELECT.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/core/data_directory.h"
#include "engine/core/data_engine.h"
#include "engine/expression/expression_wire.h"
#include "engine/sql/query_statement.h"
#include "engine/sql/remote_statement.h"
#include "engine/sql/statement_kinds.h"
#include "param_builder.h"
#include "statement_rig.h"
#include "tests/engine/core/scripted_client.h"
#include "tests/engine/core/engine_test_support.h"
#include "tests/engine/core/temp_dir.h"
#include "tests/engine/expression/parse_helpers.h"
#include "tests/engine/tables/remote_replies.h"
#include "tests/engine/tables/table_fixture.h"

namespace vesora::testing {
namespace {

// A cursor's state after an execution: record 3 of 5 current.
std::vector<std::string> ExecutedState() {
    // The ten values follow the time and the row count in the reply to an execution. They place
    // the cursor on a record in the middle, so neither end of the table is reported.
    return {Bytes<int32_t>(3),     Bytes<int32_t>(3),   Bytes<int32_t>(5), Bytes<int32_t>(5),
            Bytes<int32_t>(0),     Bytes<double>(739000.0), Bytes<int32_t>(5), Bytes<int32_t>(3),
            Byte(0),               Byte(0)};
}

// Builds a remote session whose client is the scripted one. Tests queue a reply before the call
// that will ask for it, make the call, then look at the recorded requests. Replies are taken in
// the order queued, so one missing or one too many shifts all that come after.
class RemoteStatement : public ::testing::Test {
protected:
    RemoteStatement() : Engine(std::make_unique<TDataEngine>()) {
        Engine->StartEngine("vdb.lck");
        Session = Engine->CreateSession();
        Session->SetRemote(true);
        auto client = std::make_unique<TScriptedClient>();
        // The plain pointer is taken before the client moves into the session, which owns it from
        // then on. It stays usable only as long as the session keeps that client.
        Server = client.get();
        Session->SetRemoteClient(std::move(client));
        // The version decides which values requests and replies carry. It is set before the first
        // request, and tests that change it do so before they make their statement.
        Session->RemoteEngineVersion = 42600;
        // The answer to opening the directory: its handle on the server is 21, the number that
        // later requests must carry.
        Server->Replies.push_back({0, 0, {Bytes<int32_t>(21), Byte(0)}});
        Directory = Session->OpenDataDirectory("Datos", "");
    }

    // The constructor asks the server for a statement, so its reply has to be queued first. Every
    // statement gets handle 44, which is enough as the tests have one alive at a time. The caller
    // deletes it, with a reply queued for that request too.
    TQueryStatement& NewStatement() {
        Server->Replies.push_back({0, 0, {Bytes<int32_t>(44)}});
        return *new TQueryStatement(*Directory);
    }

    // Needs at least one recorded request; opening the directory in the constructor already makes
    // one. It is the last request of any kind, including answers to callbacks.
    const TScriptedClient::TRequest& Last() const { return Server->Requests.back(); }

    // The fixture owns the engine only. The three pointers below are borrowed, and no test frees
    // them.
    std::unique_ptr<TDataEngine> Engine;
    TDataSession* Session = nullptr;
    TScriptedClient* Server = nullptr;
    TDataDirectory* Directory = nullptr;
};

TEST_F(RemoteStatement, MadeAndFreedOnTheServer) {
    TQueryStatement& statement = NewStatement();
    EXPECT_EQ(Last().Code, REQUEST_CREATESTMT);
    // The only value is the directory's handle from the opening reply, which ties the new
    // statement to that database on the server.
    EXPECT_EQ(Last().Values, std::vector<std::string>{Bytes<int32_t>(21)});
    EXPECT_EQ(statement.StatementHandle(), 44);

    // Status 0 and no values: freeing has nothing to return, yet the request still waits for its
    // reply.
    Server->Replies.push_back({0, 0, {}});
    delete &statement;
    EXPECT_EQ(Last().Code, REQUEST_FREESTMT);
    EXPECT_EQ(Last().Values, std::vector<std::string>{Bytes<int32_t>(44)});

    // Freeing never raises: a connection that stays lost is swallowed.
    TQueryStatement& lost = NewStatement();
    // Two failures, so that a second attempt at sending would fail like the first. Destructors do
    // not let exceptions out by default, so the error has to be caught within them; one that
    // escaped would end the program.
    Server->FailingSends = 2;
    EXPECT_NO_THROW(delete &lost);
}

TEST_F(RemoteStatement, PreparationSpeaksEachServerVersion) {
    const std::string sql = "UPDATE Clientes SET Nombre = ? WHERE Edad > 3";
    // One row for each server version, telling which of the optional values it takes part in. The
    // version alone decides; nothing in the reply itself says which values are there.
    struct Case {
        int32_t Version;
        bool Positions;           // line and column bases sent
        bool ParamCount;          // the reply carries the parameter count
        bool TableName;           // the reply carries the table name
    };
    // Each flag turns on at one version and stays on: the table name by 40300, the parameter count
    // by 40800, the positions by 40900. 40000 is the shortest form of both messages.
    const Case cases[] = {
        {40000, false, false, false},
        {40300, false, false, true},
        {40800, false, true, true},
        {40900, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Version);
        Session->RemoteEngineVersion = c.Version;
        TQueryStatement& statement = NewStatement();
        statement.SetRequestLive(true);
        statement.SetMaxRowCount(500);
        std::vector<std::string> reply{Byte(stUpdate), Byte(0), Byte(0), Byte(0)};
        // The count goes before the table name even though the table name came with the lower
        // version. Reading them in the order of their versions would mix up the two.
        if (c.ParamCount) reply.push_back(Bytes<int32_t>(1));
        if (c.TableName) reply.push_back("Clientes");
        Server->Replies.push_back({0, 0, reply});
        statement.PrepareStmt(sql, 3, 7);

        // The SQL text goes after its own length, then the wish for a live result as one byte and
        // the row limit as an integer. The two set above, true and 500, become Byte(1) and 500.
        std::vector<std::string> sent{Bytes<int32_t>(44), Bytes<int32_t>(static_cast<int32_t>(sql.size())), sql,
                                      Byte(1), Bytes<int32_t>(500)};
        if (c.Positions) {
            sent.push_back(Bytes<int32_t>(3));
            sent.push_back(Bytes<int32_t>(7));
        }
        EXPECT_EQ(Last().Code, REQUEST_PREPARESTMT);
        EXPECT_EQ(Last().Values, sent);
        EXPECT_EQ(statement.StatementType(), stUpdate);
        // The SQL has one marker, but an older server does not report it and the client does not
        // count on its own: the count stays 0.
        EXPECT_EQ(statement.ParamCount(), c.ParamCount ? 1 : 0);
        EXPECT_EQ(statement.TableName(), c.TableName ? "Clientes" : "");
        // An UPDATE has no result, and its reply carries nothing about a cursor.
        EXPECT_EQ(statement.GetResultCursor(), nullptr);
        // The reply for the free request. The statement has to go within this round, before the
        // next one changes the version and queues replies of its own.
        Server->Replies.push_back({0, 0, {}});
        delete &statement;
    }
}

TEST_F(RemoteStatement, AServerErrorReachesTheCallerWithItsPosition) {
    TQueryStatement& statement = NewStatement();
    // The nonzero status makes this an error, and its values are then read by position: the
    // database is the second, the message the sixth, the line and column the last two.
    Server->Replies.push_back({VDB_SQLPARSE, 0, {"", "Datos", "", "", "", "Expected FROM", "", "",
                                                 Bytes<int32_t>(2), Bytes<int32_t>(14)}});
    // The second line of this text has five characters, so column 14 can only come from the reply:
    // the client passes on the server's position and does not work one out.
    const TStatementError error = ErrorOf([&] { statement.PrepareStmt("SELECT a\nWHERE", 1, 1); });
    EXPECT_EQ(error.Code, VDB_SQLPARSE);
    EXPECT_EQ(error.Message, "Expected FROM");
    EXPECT_EQ(error.Line, 2);
    EXPECT_EQ(error.Column, 14);
    EXPECT_EQ(error.DatabaseName, "Datos");
}

TEST_F(RemoteStatement, AnExecutionCarriesItsParametersAndReadsTimeRowsAndPlan) {
    struct Case {
        int32_t Version;
        bool Plan;
    };
    // The same execution on both sides of the version that brought plans. 41000 neither takes the
    // request for a plan nor sends one back.
    for (const Case& c : {Case{41000, false}, Case{41100, true}}) {
        SCOPED_TRACE(c.Version);
        Session->RemoteEngineVersion = c.Version;
        TQueryStatement& statement = NewStatement();
        Server->Replies.push_back({0, 0, {Byte(stDelete), Byte(0), Byte(0), Byte(0), Bytes<int32_t>(2), "T"}});
        statement.PrepareStmt("DELETE FROM T WHERE a = ? AND b = ?", 1, 1);

        TParamBuilder values;
        // The integer takes 5 bytes of the record, its value and a NULL byte. The BLOB takes 9: a
        // NULL byte, its length and its entry number. Its text is kept outside the record.
        values.Integer(12).Blob(SUBTYPE_MEMO, "una nota");
        const TParamBlock block = values.Block();
        // Time and affected rows come first in each reply to an execution. What follows depends on
        // the version and the kind of statement.
        std::vector<std::string> reply{Bytes<double>(0.25), Bytes<int32_t>(7)};
        if (c.Plan) {
            // The plan is sent as its length and then its text: four letters and the line break
            // make 6.
            reply.push_back(Bytes<int32_t>(6));
            reply.push_back("plan\r\n");
        }
        Server->Replies.push_back({0, 0, reply});
        const TExecuteResult result =
            statement.ExecuteStmt(block, {.GeneratePlan = true, .WantProgress = true, .WantLog = true});

        // Descriptors cross the wire as their bytes in memory, so the expected value is cut
        // straight from the builder's buffer.
        const auto descriptor = [&](int i) {
            return std::string(reinterpret_cast<const char*>(values.Descriptors.data()) + i * FieldDescSize,
                               FieldDescSize);
        };
        const auto slot = [&](std::size_t offset, std::size_t size) {
            return std::string(reinterpret_cast<const char*>(values.Record.data()) + offset, size);
        };
        // Handle, a 16-bit count, all descriptors, then the values in order. slot(0, 5) is the
        // integer and slot(5, 9) the BLOB's place in the record; the BLOB's own bytes follow
        // directly after that place.
        std::vector<std::string> sent{Bytes<int32_t>(44), Bytes<int16_t>(2), descriptor(0), descriptor(1),
                                      slot(0, 5),         slot(5, 9),        "una nota"};
        // The plan byte stands between the values and the other flags, so leaving it out for an
        // older server moves the flags up by one.
        if (c.Plan) sent.push_back(Byte(1));
        // Three flags follow, two of them on for the progress and the log asked for in the call.
        // The option not named there is sent as 0.
        sent.insert(sent.end(), {Byte(1), Byte(0), Byte(1)});
        EXPECT_EQ(Last().Code, REQUEST_EXECUTESTMT);
        EXPECT_EQ(Last().Values, sent);
        EXPECT_EQ(statement.ExecutionTime(), 0.25);
        EXPECT_EQ(statement.RowsAffected(), 7);
        // A plan asked of an older server is no error; the text is simply empty.
        EXPECT_EQ(result.PlanText, c.Plan ? "plan\r\n" : "");
        EXPECT_EQ(result.ResultCursor, nullptr);

        // A block that does not hold its values goes nowhere.
        TParamBuilder broken;
        broken.Integer(1);
        // The integer needs 5 bytes and the record is cut to 2, while its descriptor still
        // describes the whole value.
        broken.Record.resize(2);
        const std::size_t sentBefore = Server->Requests.size();
        EXPECT_EQ(ErrorOf([&] { statement.ExecuteStmt(broken.Block(), {}); }).Code, VDB_SQLEXEC);
        // The number of requests has not moved, so the block was checked on the client before
        // anything was sent, by the same rule as for local statements.
        EXPECT_EQ(Server->Requests.size(), sentBefore);
        Server->Replies.push_back({0, 0, {}});
        delete &statement;
    }
}

TEST_F(RemoteStatement, ProgressLogAndDataLossCallbacksReachTheHandlersAndAreAnswered) {
    TQueryStatement& statement = NewStatement();
    Server->Replies.push_back({0, 0, {Byte(stAlterTable), Byte(0), Byte(0), Byte(0), Bytes<int32_t>(0), "T"}});
    statement.PrepareStmt("ALTER TABLE T DROP a", 1, 1);

    // All five handlers share this one list, so it shows the order of the calls as well as their
    // values.
    std::vector<std::string> seen;
    statement.SetProgressHandler(&seen, [](void* context, int32_t percent) {
        static_cast<std::vector<std::string>*>(context)->push_back("progress " + std::to_string(percent));
    });
    statement.SetQueryProgressHandler(&seen, [](void* context, int32_t percent, bool& abort) {
        static_cast<std::vector<std::string>*>(context)->push_back("query " + std::to_string(percent));
        // The reply below brings this flag as 0. Setting it here has to come out as the byte 1 in
        // the answer to the server.
        abort = true;
    });
    statement.SetStepProgressHandler(&seen, [](void* context, const std::string& step, int32_t percent) {
        static_cast<std::vector<std::string>*>(context)->push_back(step + " " + std::to_string(percent));
    });
    statement.SetLogHandler(&seen, [](void* context, const std::string& line) {
        static_cast<std::vector<std::string>*>(context)->push_back("log " + line);
    });
    statement.SetDataLostHandler(&seen, [](void* context, TDataLossCause cause, const std::string& info,
                                           bool& continueOn, bool& stopAsking) {
        static_cast<std::vector<std::string>*>(context)->push_back("lost " + std::to_string(cause) + " " + info);
        // The server proposes 1 and 0 for these two; the handler turns both round, so an answer
        // that only echoed the reply would be noticed.
        continueOn = false;
        stopAsking = true;
    });
    // Five callbacks are queued ahead of the real reply. The second number gives the kind, from 2
    // to 6, and the values differ with it: a 16-bit percentage alone, one with an abort flag, a
    // step name with its percentage, a log line, or a loss with its two flags.
    Server->Replies.push_back({VDB_REMOTECALLBACK, 2, {Bytes<uint16_t>(10)}});
    Server->Replies.push_back({VDB_REMOTECALLBACK, 3, {Bytes<uint16_t>(20), Byte(0)}});
    Server->Replies.push_back({VDB_REMOTECALLBACK, 4, {"Copia", Bytes<uint16_t>(30)}});
    Server->Replies.push_back({VDB_REMOTECALLBACK, 5, {"Listo"}});
    Server->Replies.push_back({VDB_REMOTECALLBACK, 6, {Byte(dlFieldDeletion), "a", Byte(1), Byte(0)}});
    // The first reply with status 0 ends the wait. It is read as the execution's own result, here
    // no time and no rows.
    Server->Replies.push_back({0, 0, {Bytes<double>(0), Bytes<int32_t>(0)}});
    const std::size_t before = Server->Requests.size();
    // A single call takes all six replies: it calls a handler for each callback, answers where an
    // answer is due, and goes on reading until the final one.
    statement.ExecuteStmt({}, {});
    EXPECT_EQ(seen, (std::vector<std::string>{"progress 10", "query 20", "Copia 30", "log Listo", "lost 3 a"}));

    std::vector<std::pair<TRequestCode, std::vector<std::string>>> sent;
    for (std::size_t i = before; i < Server->Requests.size(); ++i)
        sent.emplace_back(Server->Requests[i].Code, Server->Requests[i].Values);
    // One execution and two answers. Progress, steps and log lines are one-way; only query
    // progress and data loss wait for a decision. An answer too many would put client and server
    // out of step.
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0].first, REQUEST_EXECUTESTMT);
    EXPECT_EQ(sent[1], (std::pair<TRequestCode, std::vector<std::string>>{REQUEST_CALLBACKRESPONSE, {Byte(1)}}));
    EXPECT_EQ(sent[2], (std::pair<TRequestCode, std::vector<std::string>>{REQUEST_CALLBACKRESPONSE,
                                                                           {Byte(0), Byte(1)}}));

    // A kind the statement does not serve ends the wait with the callback's status.
    Server->Replies.push_back({VDB_REMOTECALLBACK, 8, {}});
    // Nothing more is queued after that callback, so the call must end here with an error and not
    // go on waiting for a reply.
    EXPECT_EQ(ErrorOf([&] { statement.ExecuteStmt({}, {}); }).Code, VDB_REMOTECALLBACK);
}

TEST_F(RemoteStatement, SavingTheResultIsOneRequestWhoseProgressReachesTheHandler) {
    TQueryStatement& statement = NewStatement();
    std::vector<int32_t> percents;
    statement.SetProgressHandler(&percents, [](void* context, int32_t percent) {
        static_cast<std::vector<int32_t>*>(context)->push_back(percent);
    });
    for (const bool wanted : {true, false}) {
        // The progress comes before the reply that ends the request. Being one-way, it adds no
        // request, which is why Last() is still the save itself.
        Server->Replies.push_back({VDB_REMOTECALLBACK, 2, {Bytes<uint16_t>(50)}});
        Server->Replies.push_back({0, 0, {}});
        statement.SaveResult("Copias", "Clientes 2024", wanted);
        EXPECT_EQ(Last().Code, REQUEST_SAVERESULT);
        // Handle, database, table, then the flag as one byte; both of its values are sent in the
        // two rounds.
        EXPECT_EQ(Last().Values,
                  (std::vector<std::string>{Bytes<int32_t>(44), "Copias", "Clientes 2024", Byte(wanted ? 1 : 0)}));
    }
    // One 50 from each round: the progress arrives whether the flag is true or false.
    EXPECT_EQ(percents, (std::vector<int32_t>{50, 50}));

    // The server's refusal reaches the caller.
    Server->Replies.push_back({VDB_TABLEEXISTS, 0, {"Clientes 2024"}});
    EXPECT_EQ(ErrorOf([&] { statement.SaveResult("Copias", "Clientes 2024", false); }).Code, VDB_TABLEEXISTS);
}

TEST_F(RemoteStatement, TheDirectoryMirrorsTheServersTransaction) {
    // Takes one statement through its whole life: made, prepared, executed, freed. The extra
    // values go after the time and the rows of the execution's reply, where a server puts the
    // tables of a started transaction.
    auto run = [&](uint8_t kind, const std::string& sql, std::vector<std::string> extra = {}) {
        TQueryStatement& statement = NewStatement();
        Server->Replies.push_back({0, 0, {Byte(kind), Byte(0), Byte(0), Byte(0), Bytes<int32_t>(0), ""}});
        statement.PrepareStmt(sql, 1, 1);
        std::vector<std::string> reply{Bytes<double>(0), Bytes<int32_t>(0)};
        reply.insert(reply.end(), extra.begin(), extra.end());
        Server->Replies.push_back({0, 0, reply});
        statement.ExecuteStmt({}, {});
        Server->Replies.push_back({0, 0, {}});
        // The statement is gone before the directory is asked, so the state being checked is the
        // directory's own and does not hang on the statement that started it.
        delete &statement;
    };
    const std::size_t requestsBefore = Server->Requests.size();
    // The reply lists the tables taken into the transaction: a count of 1, then one name.
    run(stStartTransaction, "START TRANSACTION WITH Clientes", {Bytes<int32_t>(1), "Clientes"});
    EXPECT_TRUE(Directory->InTransaction());
    // One already open stays as it is.
    run(stStartTransaction, "START TRANSACTION", {Bytes<int32_t>(0)});
    // The second start adds no level. The single COMMIT that follows is enough to end the
    // transaction, which it would not be if starts were counted.
    EXPECT_TRUE(Directory->InTransaction());
    run(stCommit, "COMMIT");
    EXPECT_FALSE(Directory->InTransaction());
    run(stRollback, "ROLLBACK");  // none open: nothing to mirror
    EXPECT_FALSE(Directory->InTransaction());

    // From servers older than 4.06 the reply names no tables.
    Session->RemoteEngineVersion = 40500;
    // No extra values this time, not even a count of 0. A client that tried to read one would run
    // past the end of the reply.
    run(stStartTransaction, "START TRANSACTION");
    EXPECT_TRUE(Directory->InTransaction());
    run(stRollback, "ROLLBACK");
    EXPECT_FALSE(Directory->InTransaction());

    // The mirror sends nothing of its own: statement requests only.
    for (std::size_t i = requestsBefore; i < Server->Requests.size(); ++i) {
        const TRequestCode code = Server->Requests[i].Code;
        // The check uses the order of the request codes: those from creating to freeing a
        // statement lie next to each other. A start or commit request sent by the directory itself
        // would fall outside that range.
        EXPECT_TRUE(code >= REQUEST_CREATESTMT && code <= REQUEST_FREESTMT) << code;
    }
}

TEST_F(RemoteStatement, ACannedSelectResultIsACursorOfTheRemoteQueryDatabase) {
    TQueryStatement& statement = NewStatement();
    // Kind, flags and parameter count as for other statements. A SELECT then has no separate table
    // name; the description of its cursor comes instead, followed by all that opening a table
    // returns.
    std::vector<std::string> reply{Byte(stSelect), Byte(0), Byte(0), Byte(0), Bytes<int32_t>(0),
                                   // the result cursor: handle, table, exclusive, temporary, result, source
                                   Bytes<int32_t>(55), "Clientes", Byte(0), Byte(1), Byte(1), Byte(0)};
    // The version must match the session's, 42600 from the fixture, as the reply to an opening
    // also changes with the server's version.
    const std::vector<std::string> open = OpenReplyOfSmallTable(42600);
    reply.insert(reply.end(), open.begin(), open.end());
    Server->Replies.push_back({0, 0, reply});
    statement.PrepareStmt("SELECT * FROM Clientes ORDER BY Edad", 1, 1);
    EXPECT_EQ(Server->Requests.back().Code, REQUEST_PREPARESTMT) << "the cursor asks nothing of its own";

    TDataCursor* result = statement.GetResultCursor();
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->GetRemoteHandle(), 55);
    // The result does not belong to "Datos", the statement's own directory, but to a separate one
    // under a fixed name.
    EXPECT_EQ(result->GetDatabaseName(), RemoteQueryDatabase);
    EXPECT_EQ(result->TableName(), "Clientes");
    ASSERT_EQ(result->GetFieldCount(), 2);
    EXPECT_EQ(result->FieldDescs()[1].GetName(), "Edad");
    // Preparing gives a cursor that stands before its first record. It gets a position only with
    // the execution below.
    EXPECT_TRUE(result->IsBof());

    // An execution hands the cursor out at the state the reply gives.
    std::vector<std::string> executed{Bytes<double>(0.5), Bytes<int32_t>(5)};
    const std::vector<std::string> state = ExecutedState();
    // The cursor's state goes after the time and the row count, in one reply, so the client needs
    // no further request to know where it stands.
    executed.insert(executed.end(), state.begin(), state.end());
    Server->Replies.push_back({0, 0, executed});
    const TExecuteResult run = statement.ExecuteStmt({}, {});
    // The same object as after the preparation. The caller borrows it; the statement keeps it and
    // frees it with itself.
    EXPECT_EQ(run.ResultCursor, result);
    EXPECT_FALSE(result->IsBof());
    EXPECT_FALSE(result->IsEof());
    EXPECT_EQ(statement.RowsAffected(), 5);

    // The statement lets its result and the result's database go with it.
    Server->Replies.push_back({0, 0, {}});
    // One reply is enough here, for freeing the statement. The live results below need a second
    // one, because their database is also closed on the server.
    delete &statement;
    for (const auto& open : Session->DataDirectories()) EXPECT_NE(open->DatabaseName, RemoteQueryDatabase);
}

TEST_F(RemoteStatement, ALiveResultOfEveryFieldKeepsTheTablesFieldsAndItsDatabase) {
    // Set before the statement is made, and passed again to the opening reply below so that both
    // sides use the same form.
    Session->RemoteEngineVersion = 42400;
    TQueryStatement& statement = NewStatement();
    // All three flags are on. As the result is live, the name and server handle of its database,
    // "Ventas" and 88, come before the cursor. The last byte of the cursor's part is 1, and no
    // field definitions follow the opening reply.
    std::vector<std::string> reply{Byte(stSelect), Byte(1), Byte(1), Byte(1), Bytes<int32_t>(0),
                                   "Ventas", Bytes<int32_t>(88),
                                   Bytes<int32_t>(56), "Clientes", Byte(0), Byte(0), Byte(1), Byte(1)};
    const std::vector<std::string> open = OpenReplyOfSmallTable(42400);
    reply.insert(reply.end(), open.begin(), open.end());
    Server->Replies.push_back({0, 0, reply});
    statement.SetRequestLive(true);
    statement.PrepareStmt("SELECT * FROM Clientes", 1, 1);
    EXPECT_TRUE(statement.ResultIsLive());
    EXPECT_TRUE(statement.SelectStar());

    TDataCursor* result = statement.GetResultCursor();
    ASSERT_NE(result, nullptr);
    // The table lives in another database than the statement, which was made in "Datos". The
    // cursor has to name the one from the reply.
    EXPECT_EQ(result->GetDatabaseName(), "Ventas");
    EXPECT_EQ(result->Directory.RemoteHandle, 88) << "the server's handle of the result's database";
    ASSERT_EQ(result->FieldOrigins().size(), 2u);
    // The origin is the field's name with its table in front, although the reply gives only table
    // and fields; the client puts the two together.
    EXPECT_EQ(result->FieldOrigins()[0].Name, "Clientes.Nombre");
    EXPECT_EQ(result->FieldOrigins()[0].Database, "Ventas");

    // Freeing the statement closes the result's database on the server.
    Server->Replies.push_back({0, 0, {}});
    Server->Replies.push_back({0, 0, {}});
    delete &statement;
    const auto& requests = Server->Requests;
    // The order counts: the statement is freed first and the database its result used is closed
    // after it. Hence the two replies queued above.
    EXPECT_EQ(requests[requests.size() - 2].Code, REQUEST_FREESTMT);
    EXPECT_EQ(requests.back().Code, REQUEST_CLOSEDATADIR);
    EXPECT_EQ(requests.back().Values, std::vector<std::string>{Bytes<int32_t>(88)});
}

// The fields of a live result that chose its columns follow in the reply:
// a stored one as its descriptor, a computed one with its expression tree.
TEST_F(RemoteStatement, ALiveResultOfChosenFieldsReadsTheirDefinitions) {
    TFieldDesc name = EmptyFieldDesc();
    TFieldDesc twice = EmptyFieldDesc();
    {
        // A real table in a temporary folder supplies true field descriptors. They are copied out
        // by value, so they outlast the block. Leaving it destroys the cursor first, then the
        // engine, and the folder last, when nothing holds its files open.
        TTempDir folder;
        TDataEngine local;
        local.StartEngine("vdb.lck");
        TDataDirectory& directory = *local.CreateSession()->OpenDataDirectory("Local", folder.Path);
        CreateTable(directory, "Clientes");
        TDataCursor cursor(directory);
        cursor.SetTableName("Clientes");
        cursor.OpenCursor();
        name = cursor.FieldDescs()[0];
        twice = cursor.FieldDescs()[1];
    }
    // The second field is turned into a computed one: a new name, its place in the result, and the
    // mark that makes the reader expect an expression tree for it.
    twice.SetName("Doble");
    twice.FieldNo = 2;
    twice.Computed = 1;
    TExpTree tree = Parse("2 * 21");
    std::vector<uint8_t> block;
    const int32_t length = vdblb::SerializeExpressionTree(*Engine, tree.get(), block);
    // Only the length that the serializer returns is taken from the buffer. The same number goes
    // into the reply, and the two have to agree.
    const std::string treeBytes(reinterpret_cast<const char*>(block.data()), static_cast<std::size_t>(length));
    const auto descriptor = [](const TFieldDesc& field) {
        return std::string(reinterpret_cast<const char*>(&field), FieldDescSize);
    };

    // Queues everything up to the preparation but leaves PrepareStmt to the caller, so that the
    // failing cases can catch its error.
    auto prepare = [&](const std::vector<std::string>& definitions) {
        // Live again, but the other two flags and the cursor's last byte are 0. That is the form
        // in which field definitions follow the opening reply.
        std::vector<std::string> reply{Byte(stSelect), Byte(1), Byte(0), Byte(0), Bytes<int32_t>(0),
                                       "Ventas", Bytes<int32_t>(88),
                                       Bytes<int32_t>(57), "Clientes", Byte(0), Byte(0), Byte(1), Byte(0)};
        const std::vector<std::string> open = OpenReplyOfSmallTable(42600);
        reply.insert(reply.end(), open.begin(), open.end());
        reply.insert(reply.end(), definitions.begin(), definitions.end());
        // Made before the preparation's reply is queued. The other way round, the request that
        // creates the statement would take that reply as its own.
        TQueryStatement& statement = NewStatement();
        statement.SetRequestLive(true);
        Server->Replies.push_back({0, 0, reply});
        return &statement;
    };

    // The count, both descriptors, then a length and a tree. There is just one tree, as only the
    // second field is computed; the stored one needs nothing beyond its descriptor.
    TQueryStatement* statement = prepare(
        {Bytes<int16_t>(2), descriptor(name), descriptor(twice), Bytes<int32_t>(length), treeBytes});
    statement->PrepareStmt("SELECT Nombre, 2 * 21 AS Doble FROM Clientes", 1, 1);
    TDataCursor* result = statement->GetResultCursor();
    ASSERT_NE(result, nullptr);
    ASSERT_EQ(result->GetFieldCount(), 2);
    EXPECT_EQ(result->FieldDescs()[0].GetName(), "Nombre");
    EXPECT_EQ(result->FieldDescs()[1].GetName(), "Doble");
    EXPECT_TRUE(result->HasComputedFields());
    // The computed value sits after the stored record.
    EXPECT_EQ(result->FieldDescs()[1].Offset, result->Table()->GetRecordSize());
    // A computed value takes its data size and one byte more, added to the stored record. The
    // cursor's records are therefore longer than the table's, and buffers must be sized by the
    // cursor.
    EXPECT_EQ(result->GetRecordSize(), result->Table()->GetRecordSize() + twice.DataSize + 1);
    Server->Replies.push_back({0, 0, {}});
    Server->Replies.push_back({0, 0, {}});
    delete statement;

    // Definitions the reply does not hold, or a tree that cannot be one.
    std::string garbage = treeBytes;
    garbage[3] = '\x7f';  // the first item's length runs far past the block
    // Two codes tell two kinds of fault apart. VDB_UNCOMPRESS is for values that do not add up:
    // three fields claimed with two sent, a count of -1, a length one more than the tree's.
    // VDB_INVALIDFILTER is for a reply that adds up while the tree in it is absent or cannot be
    // read.
    struct Case {
        const char* What;
        std::vector<std::string> Definitions;
        int32_t Code;
    } cases[] = {
        {"a count past the reply", {Bytes<int16_t>(3), descriptor(name), descriptor(twice),
                                    Bytes<int32_t>(length), treeBytes}, VDB_UNCOMPRESS},
        {"a negative count", {Bytes<int16_t>(-1)}, VDB_UNCOMPRESS},
        {"a tree length that is not the tree's", {Bytes<int16_t>(2), descriptor(name), descriptor(twice),
                                                 Bytes<int32_t>(length + 1), treeBytes}, VDB_UNCOMPRESS},
        {"a computed field without its tree", {Bytes<int16_t>(2), descriptor(name), descriptor(twice),
                                               Bytes<int32_t>(0), ""}, VDB_INVALIDFILTER},
        {"a damaged tree", {Bytes<int16_t>(2), descriptor(name), descriptor(twice),
                            Bytes<int32_t>(length), garbage}, VDB_INVALIDFILTER},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        // Each case gets a new statement, so nothing from the failure before it can affect the
        // next.
        statement = prepare(c.Definitions);
        EXPECT_EQ(ErrorOf([&] { statement->PrepareStmt("SELECT Nombre, 2 * 21 AS Doble FROM Clientes", 1, 1); }).Code,
                  c.Code);
        // The definitions are read last, after the cursor's own part of the reply. A fault in them
        // must still leave the statement without a cursor, not with one half set up.
        EXPECT_EQ(statement->GetResultCursor(), nullptr);
        Server->Replies.push_back({0, 0, {}});
        Server->Replies.push_back({0, 0, {}});
        delete statement;
    }
}

}  // namespace
}  // namespace vesora::testing
