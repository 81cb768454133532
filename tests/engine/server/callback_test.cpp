// Callbacks: a request running on the server asks its client something (a
// table password, a record judged, progress, a decision) and, for the kinds
// that expect an answer, serves the client's other requests until the answer
// comes. Each kind's frame and answer, the defaults when no answer comes,
// what the client may and may not do meanwhile, a client that goes away in
// the middle, and the engine session's hooks reaching the project's client.
#include <gtest/gtest.h>

#include <cstring>
#include <mutex>

#include "engine/core/data_directory.h"
#include "engine/core/data_engine.h"
#include "engine/core/data_session.h"
#include "engine/core/os_services.h"
#include "engine/server/request_support.h"
#include "engine/server/server_session.h"
#include "engine/sql/query_statement.h"
#include "server_harness.h"
#include "tests/engine/core/engine_test_support.h"

namespace vesora::testing {
namespace {

constexpr uint16_t CallbackRequest = 60020;  // int16 kind -> that callback; the answer as the reply
constexpr uint16_t HookRequest = 60021;      // the engine session's hooks, one after the other
constexpr uint16_t HoldRequest = 60022;  // cursor and statement handles -> a password callback holding both

// Both records are eight bytes long, the length RaiseOne passes along with their data pointers.
const std::string Record1(8, '1');
const std::string Record2(8, '2');

// Raises one callback of each kind with fixed values; writes what came back
// into the reply and into `answers`.
void RaiseOne(TServerThread& thread, std::vector<std::string>& answers, std::mutex& lock) {
    const int16_t kind = thread.Request().ReadInt16();
    std::string answer;
    TFieldWriter& reply = thread.Reply();
    switch (kind) {
        case ckPassword: answer = thread.CallbackPassword() ? "retry" : "give up"; break;
        case ckFilter: answer = thread.CallbackFilter(Record1.data(), 8, 77) ? "accept" : "reject"; break;
        case ckProgress: thread.CallbackProgress(40); break;
        case ckQueryProgress: {
            // The flag starts false and goes out as 0, so "abort" can only come from the client's
            // answer or from the default taken when none comes.
            bool abort = false;
            thread.CallbackQueryProgress(55, abort);
            answer = abort ? "abort" : "go on";
            break;
        }
        case ckStepProgress: thread.CallbackStepProgress("Copie de Clientes", 30); break;
        case ckLog: thread.CallbackLog("Index reconstruit"); break;
        case ckDataLost: {
            // These starting values go out to the client as 1 and 0. With no answer the result is
            // "halt ask", so the callback itself has to clear the first flag.
            bool continueOn = true;
            bool stop = false;
            thread.CallbackDataLost(2, "Nombre", continueOn, stop);
            answer = std::string(continueOn ? "continue" : "halt") + (stop ? " stop" : " ask");
            break;
        }
        case ckProcedureProgress: {
            bool abort = false;
            thread.CallbackProcedureProgress("Cierre", 70, abort);
            answer = abort ? "abort" : "go on";
            break;
        }
        case ckLoadError: {
            // The callback needs a real engine error with its context filled in, so one is raised
            // here and caught at once.
            try {
                thread.Engine().RaiseError(VDB_KEYVIOL, {.TableName = "Clientes", .IndexName = "Primario", .Message = "doublon"});
            } catch (const EVdbEngineError& error) {
                answer = "action " + std::to_string(thread.CallbackLoadError(Record1.data(), Record2.data(), 8, 12, 1, 2, error));
            }
            break;
        }
        // An unknown kind leaves by the exception, so neither a reply text nor a recorded answer
        // is written for it.
        default: thread.Engine().RaiseError(VDB_REMOTEINVREQUEST);
    }
    reply.WriteText(answer);
    // This runs on the server's side while the test reads the list, hence the lock. The answer is
    // recorded even when the client has gone and cannot receive the reply, which is how the
    // defaults are observed.
    std::lock_guard guard(lock);
    answers.push_back(answer);
}

class Callbacks : public ::testing::Test {
protected:
    Callbacks() : Harness(Options()) {
        // This user and the database rights of 1 are what RunHooks relies on: reading Ventas is
        // allowed, inserting into it is not.
        Harness.AddUser("ana", "secreta");
        Harness.AddDatabase("Ventas", 1);
    }

    // This is called while Harness is still being constructed, so it may only touch members
    // declared before it. The handlers capture the fixture and use its members later, when a
    // request arrives.
    THarnessOptions Options() {
        THarnessOptions options;
        options.Requests[CallbackRequest] = [this](TServerThread& thread) { RaiseOne(thread, Answers, Lock); };
        options.Requests[HookRequest] = [this](TServerThread& thread) { RunHooks(thread); };
        options.Requests[HoldRequest] = [](TServerThread& thread) {
            // The handles are read in the order the client sends them, cursor first and statement
            // second. Looking them up makes this request a user of both, and it remains one for as
            // long as the password callback waits.
            ReadCursor(thread);
            HandlesOf(thread).Get<TQueryStatement>(THandleKind::Statement,
                                                   static_cast<uint32_t>(thread.Request().ReadInt32()));
            thread.Reply().WriteFlag(thread.CallbackPassword());
        };
        return options;
    }

    std::unique_ptr<TRawClient> LoggedIn(int64_t version = 42600) {
        auto client = std::make_unique<TRawClient>(Harness.Port());
        // The order matters: the connection is made first, the cipher is switched on next, and the
        // login then travels enciphered. The checks are EXPECT because ASSERT cannot be used in a
        // function that returns a value.
        EXPECT_EQ(client->Connect(version, true).Code, 0);
        client->Encipher(Harness.EncryptionPassword());
        EXPECT_EQ(client->Login("ana", "secreta", Harness.EncryptionPassword()), 0);
        return client;
    }

    std::vector<std::string> RecordedAnswers() {
        // A copy is returned under the lock, so the caller can examine it while a server thread
        // adds further answers.
        std::lock_guard guard(Lock);
        return Answers;
    }

    // The reply is a fixed sequence that the last test reads back in the same order: two flags,
    // three directory texts, three rights numbers and one error text. Adding or moving a write
    // here means changing the reads there.
    void RunHooks(TServerThread& thread) {
        TDataSession& session = thread.ServerSession()->EngineSession();
        TFieldWriter& reply = thread.Reply();
        reply.WriteFlag(session.RequestPassword());
        bool abort = false;
        session.ReportProcedureProgress("Cierre", 50, abort);
        reply.WriteFlag(abort);
        for (const char* name : {"memory", "Ventas", "Nada"}) {
            std::string directory;
            // A name that cannot be resolved is turned into an error text instead of ending the
            // request, so the names after it are still tried. "Nada" is the one that fails.
            const TErrorCode code = ErrorCodeOf([&] { session.ResolveDatabaseDirectory(name, directory); });
            reply.WriteText(code != 0 ? "error " + std::to_string(code) : directory);
        }
        for (const char* name : {"Memory", "Ventas", "Nada"}) {
            // The odd starting value shows whether the hook really sets the rights: for the
            // unknown "Nada" the test expects 0, which could not be told from an untouched
            // variable that began at 0.
            uint32_t rights = 99;
            session.GetDatabaseRights(name, rights);
            reply.WriteInt32(static_cast<int32_t>(rights));
        }
        TDataDirectory* ventas = session.OpenDataDirectory("Ventas", Harness.Folder("db_Ventas"));
        try {
            // With rights of 1 the first check passes and the second raises the error, whose code,
            // user and database make up the last text of the reply.
            session.CheckRight(*ventas, drRead);
            session.CheckRight(*ventas, drInsert);
        } catch (const EVdbEngineError& error) {
            reply.WriteText(std::to_string(error.ErrorCode) + " " + error.ErrorUserName + " " + error.ErrorDatabaseName);
        }
        // Closing stands after the try block, so the directory is closed whether or not a check
        // raised an engine error.
        session.CloseDataDirectory(ventas);
    }

    std::mutex Lock;
    std::vector<std::string> Answers;
    // Harness is declared last so that it is destroyed first, while the lock and the answers its
    // request handlers use still exist.
    TServerHarness Harness;
};

TEST_F(Callbacks, EachKindSendsItsValuesAndTakesItsAnswer) {
    const std::string errorContext[] = {"", "", "Clientes", "", "Primario"};
    struct Case {
        int16_t Kind;
        std::vector<std::string> Sent;    // after the kind
        std::vector<std::string> Answer;  // empty: the kind awaits none
        std::string Result;
    };
    // Five values describing the records and their place, followed by the five context strings,
    // make ten expected values.
    std::vector<std::string> loadError{Record1, Record2, Value<int32_t>(12), Value<uint8_t>(1), Value<uint8_t>(2)};
    loadError.insert(loadError.end(), std::begin(errorContext), std::end(errorContext));
    const Case cases[] = {
        {ckPassword, {}, {Value<uint8_t>(1)}, "retry"},
        {ckFilter, {Record1, Value<int32_t>(77)}, {Value<uint8_t>(1)}, "accept"},
        {ckProgress, {Value<int16_t>(40)}, {}, ""},
        {ckQueryProgress, {Value<int16_t>(55), Value<uint8_t>(0)}, {Value<uint8_t>(1)}, "abort"},
        {ckStepProgress, {"Copie de Clientes", Value<int16_t>(30)}, {}, ""},
        {ckLog, {"Index reconstruit"}, {}, ""},
        {ckDataLost, {Value<uint8_t>(2), "Nombre", Value<uint8_t>(1), Value<uint8_t>(0)},
         {Value<uint8_t>(1), Value<uint8_t>(1)}, "continue stop"},
        {ckProcedureProgress, {"Cierre", Value<int16_t>(70), Value<uint8_t>(0)}, {Value<uint8_t>(1)}, "abort"},
        {ckLoadError, loadError, {Value<uint8_t>(2)}, "action 2"},
    };
    auto client = LoggedIn();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Kind);
        client->Send(CallbackRequest, {Value<int16_t>(c.Kind)});
        const TWireFrame callback = client->Receive();
        EXPECT_EQ(callback.Code, VDB_REMOTECALLBACK);
        // This has to stop the test, since the next lines index the first value and step past it.
        ASSERT_FALSE(callback.Values.empty());
        EXPECT_EQ(callback.Values[0], Value<int16_t>(c.Kind));
        std::vector<std::string> sent(callback.Values.begin() + 1, callback.Values.end());
        if (c.Kind == ckLoadError) {
            // The error's message, two more names and its position follow.
            ASSERT_EQ(sent.size(), loadError.size() + 5);
            EXPECT_EQ(sent[10], "doublon");
            // Fifteen values came after the kind. The message at index 10 has been checked, and
            // cutting the list to ten leaves just the part the table of cases describes.
            sent.resize(loadError.size());
        }
        EXPECT_EQ(sent, c.Sent);
        // Kinds without an expected answer get none, and the request's reply follows their
        // callback directly. Sending one regardless would leave a stray frame in the conversation.
        if (!c.Answer.empty()) client->Send(REQUEST_CALLBACKRESPONSE, c.Answer);
        const TWireFrame reply = client->Receive();
        EXPECT_EQ(reply.Code, 0);
        EXPECT_EQ(reply.Values, std::vector<std::string>{c.Result});
    }
    // A client older than 4.19 gets no mode byte with a failed record.
    auto old = LoggedIn(41800);
    // The value 41800 lies below the 4.19 limit. The kind, two records, a number and one byte fill
    // indexes 0 to 4, so index 5 is already the first name. The frame holds 15 values, where the
    // newer client above got 16.
    old->Send(CallbackRequest, {Value<int16_t>(ckLoadError)});
    const TWireFrame callback = old->Receive();
    EXPECT_EQ(callback.Values.at(5), std::string());  // the first name: the mode byte is gone
    EXPECT_EQ(callback.Values.size(), 1u + 4 + 8 + 2);
}

// No answer comes only from a client that has gone; the progress of a
// statement or procedure then stops the work, which nobody would take.
TEST_F(Callbacks, WithoutAnAnswerEachKindTakesItsDefault) {
    struct Case {
        int16_t Kind;
        std::string Default;
    };
    const Case cases[] = {
        {ckPassword, "give up"},      {ckFilter, "reject"},
        {ckQueryProgress, "abort"},   {ckDataLost, "halt ask"},
        {ckProcedureProgress, "abort"}, {ckLoadError, "action 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Kind);
        // The count before the request marks where this case begins. Once the list has grown, its
        // last entry belongs to this case and not to the one before.
        const std::size_t before = RecordedAnswers().size();
        auto client = LoggedIn();
        client->Send(CallbackRequest, {Value<int16_t>(c.Kind)});
        EXPECT_EQ(client->Receive().Code, VDB_REMOTECALLBACK);
        client->Close();  // gone in the middle of the wait
        ASSERT_TRUE(TServerHarness::WaitUntil([&] { return RecordedAnswers().size() > before; }));
        EXPECT_EQ(RecordedAnswers().back(), c.Default);
    }
    // Each session stays, dead, for its client to come back; no user is counted.
    ASSERT_TRUE(TServerHarness::WaitUntil([&] { return Harness.Server().GetConnectedSessionCount() == 0; }));
    // Six cases each logged in with a client of their own, which leaves six sessions.
    EXPECT_EQ(Harness.Server().GetSessionCount(), 6);
    EXPECT_EQ(Harness.UserConnections("ana"), 0u);
}

TEST_F(Callbacks, WhileWaitingTheServerServesOtherRequestsButNeverLetsTheSessionGo) {
    auto client = LoggedIn();
    client->Send(CallbackRequest, {Value<int16_t>(ckPassword)});
    EXPECT_EQ(client->Receive().Code, VDB_REMOTECALLBACK);

    // A PING must leave no frame behind, or the exchanges below would take its reply for their
    // own.
    client->Send(REQUEST_PING);
    EXPECT_TRUE(client->Silent(300)) << "a PING is not answered in the wait either";
    EXPECT_EQ(client->Exchange(REQUEST_SESSIONPARAMS, {Value<uint8_t>(0), Value<uint8_t>(0), Value<uint8_t>(2),
                                                       Value<int16_t>(10), Value<uint8_t>(0), Value<int16_t>(1)})
                  .Code,
              0);
    // A refused request gets its error as an ordinary nested reply and does not end the wait. The
    // refusals that follow depend on that, as does the password answer after them.
    EXPECT_EQ(client->Exchange(5555).Code, VDB_REMOTEINVREQUEST);
    EXPECT_EQ(client->Exchange(REQUEST_LOGOUT).Code, VDB_REMOTEINVREQUEST) << "the waiting request still works in it";
    EXPECT_EQ(client->Exchange(REQUEST_CONNECTPARAMS, {Value<int64_t>(42600), Value<uint8_t>(0), "x", Value<int32_t>(1)}).Code,
              VDB_REMOTEINVREQUEST);

    client->Send(REQUEST_CALLBACKRESPONSE, {Value<uint8_t>(1)});
    const TWireFrame reply = client->Receive();
    EXPECT_EQ(reply.Code, 0);
    EXPECT_EQ(reply.Values, std::vector<std::string>{"retry"});
    // The reply went with the request it answers, after the nested ones.
    EXPECT_EQ(Harness.Server().GetSessionCount(), 1);
    // The same logout that was refused during the wait now succeeds: the server closes the
    // connection and the session count falls to 0.
    client->Send(REQUEST_LOGOUT);
    EXPECT_TRUE(client->ServerClosed());
    EXPECT_TRUE(TServerHarness::WaitUntil([&] { return Harness.Server().GetSessionCount() == 0; }));
}

TEST_F(Callbacks, WhatAWaitingRequestUsesCannotBeClosedOrFreedMeanwhile) {
    auto client = LoggedIn();
    // The handle a reply carries first.
    const auto handleOf = [](const TWireFrame& reply) {
        // A reply without a first value of exactly four bytes gives handle 0, so a failed request
        // is never copied from out of bounds.
        int32_t handle = 0;
        if (!reply.Values.empty() && reply.Values[0].size() == sizeof handle)
            std::memcpy(&handle, reply.Values[0].data(), sizeof handle);
        return handle;
    };
    const int32_t database = handleOf(client->Exchange(REQUEST_OPENDATADIR, {"Ventas", Value<uint8_t>(0)}));
    // Both cursors belong to the same database, which lets the test tell a refusal meant for the
    // held cursor from one that covers the whole database.
    const auto cursor = [&] { return handleOf(client->Exchange(REQUEST_CREATECURSOR, {Value<int32_t>(database)})); };
    const int32_t held = cursor();
    const int32_t other = cursor();
    const int32_t statement = handleOf(client->Exchange(REQUEST_CREATESTMT, {Value<int32_t>(database)}));
    client->Send(HoldRequest, {Value<int32_t>(held), Value<int32_t>(statement)});
    EXPECT_EQ(client->Receive().Code, VDB_REMOTECALLBACK);
    // The database is refused although the waiting request was not given its handle, because the
    // held cursor and statement belong to it.
    for (const auto& [code, handle] : std::vector<std::pair<uint16_t, int32_t>>{{REQUEST_CLOSECURSOR, held},
                                                                                {REQUEST_FREECURSOR, held},
                                                                                {REQUEST_CLOSEDATADIR, database},
                                                                                {REQUEST_FREESTMT, statement}}) {
        SCOPED_TRACE(code);
        EXPECT_EQ(client->Exchange(code, {Value<int32_t>(handle)}).Code, VDB_REMOTEINVREQUEST);
    }
    // Preparing the statement again would free what it works with.
    const std::string sql = "SELECT * FROM Nada";
    const TWireFrame prepared =
        client->Exchange(REQUEST_PREPARESTMT, {Value<int32_t>(statement), Value<int32_t>(static_cast<int32_t>(sql.size())),
                                               sql, Value<uint8_t>(0), Value<int32_t>(0), Value<int32_t>(1),
                                               Value<int32_t>(1)});
    EXPECT_EQ(prepared.Code, VDB_REMOTEINVREQUEST);
    EXPECT_EQ(client->Exchange(REQUEST_FREECURSOR, {Value<int32_t>(other)}).Code, 0) << "only what it uses";
    // The answer 0 means the password was not supplied, yet the request itself still ends with
    // code 0 and lets go of both handles.
    client->Send(REQUEST_CALLBACKRESPONSE, {Value<uint8_t>(0)});
    EXPECT_EQ(client->Receive().Code, 0);
    // Once it has answered, the cursor and its database go as usual.
    EXPECT_EQ(client->Exchange(REQUEST_FREECURSOR, {Value<int32_t>(held)}).Code, 0);
    // The statement and the held cursor go before their database. That all three handles still
    // work shows that the refused attempts had left them in place.
    EXPECT_EQ(client->Exchange(REQUEST_FREESTMT, {Value<int32_t>(statement)}).Code, 0);
    EXPECT_EQ(client->Exchange(REQUEST_CLOSEDATADIR, {Value<int32_t>(database)}).Code, 0);
}

TEST_F(Callbacks, RequestsNestedInWaitsStopAtALimit) {
    auto client = LoggedIn();
    // Each request is sent while the one before still waits for its answer, so every pass adds one
    // level until the limit is reached.
    for (int depth = 1; depth <= MaxCallbackDepth; ++depth) {
        client->Send(CallbackRequest, {Value<int16_t>(ckPassword)});
        ASSERT_EQ(client->Receive().Code, VDB_REMOTECALLBACK) << depth;
    }
    // One level more is refused straight away, without a callback, and the waits already open are
    // untouched.
    EXPECT_EQ(client->Exchange(CallbackRequest, {Value<int16_t>(ckPassword)}).Code, VDB_REMOTEINVREQUEST);
    // Answers go to the innermost wait first, so the levels end in reverse order. Odd depths are
    // answered 1 and even ones 0: depth 3 must give "retry" and depth 2 "give up". An answer that
    // reached the neighbouring level would show.
    for (int depth = MaxCallbackDepth; depth >= 1; --depth) {
        client->Send(REQUEST_CALLBACKRESPONSE, {Value<uint8_t>(depth % 2)});
        const TWireFrame reply = client->Receive();
        EXPECT_EQ(reply.Code, 0);
        EXPECT_EQ(reply.Values, std::vector<std::string>{depth % 2 ? "retry" : "give up"});
    }
    // With every wait ended, an unknown request gets exactly its own refusal, so no reply was left
    // over from the nesting.
    EXPECT_EQ(client->Exchange(5555).Code, VDB_REMOTEINVREQUEST);
}

TEST_F(Callbacks, TheEngineSessionsHooksReachTheProjectsClientAndTheConfiguration) {
    TRemoteClientSession client(Harness, "ana", "secreta", true);
    int passwordsAsked = 0;
    // The handlers are set before connecting, so they are in place when the server calls back.
    // They capture nothing and reach the test's variables through the context pointer.
    client.Session.SetPasswordHandler(&passwordsAsked, [](void* context, TDataSession&) {
        ++*static_cast<int*>(context);
        return true;
    });
    std::string progress;
    client.Session.SetRemoteProcedureProgressHandler(
        &progress, [](void* context, TDataSession&, const std::string& status, uint16_t percent, bool& abort) {
            *static_cast<std::string*>(context) = status + " " + std::to_string(percent);
            // Setting the flag here must reach the abort variable in RunHooks, which returns it as
            // the second value of the reply.
            abort = true;
        });
    client.Session.Connect();
    client.Session.Login();
    TRemoteCall call(client.Session, HookRequest);
    call.Execute();
    // From here the reads follow the order in which RunHooks writes, and each one moves on to the
    // next value.
    EXPECT_TRUE(call.ReadBool()) << "the client's password handler answered";
    EXPECT_TRUE(call.ReadBool()) << "the client's progress handler stopped the procedure";
    EXPECT_EQ(passwordsAsked, 1);
    EXPECT_EQ(progress, "Cierre 50");
    EXPECT_EQ(call.ReadText(), vdblb::GetMachineName() + std::to_string(vdblb::GetProcessId()))
        << "each client process has its own in-memory database";
    EXPECT_EQ(call.ReadText(), Harness.Folder("db_Ventas"));
    EXPECT_EQ(call.ReadText(), "error " + std::to_string(VDB_REMOTENODB));
    // The in-memory database gives full rights, Ventas the 1 set in the fixture, and the unknown
    // name 0. The name is spelt "Memory" here and "memory" for the directory, and both spellings
    // are recognised.
    EXPECT_EQ(call.ReadInt32(), AllDatabaseRights);
    EXPECT_EQ(call.ReadInt32(), 1);
    EXPECT_EQ(call.ReadInt32(), 0);
    EXPECT_EQ(call.ReadText(), std::to_string(VDB_REMOTENOTAUTH) + " ana Ventas");
}

}  // namespace
}  // namespace vesora::testing
