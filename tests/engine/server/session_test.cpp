// Sessions of the main port: who may connect, log in and reattach, with the
// status each refusal answers and the log entry it leaves; the counts of
// connections kept right through refusals, drops, reconnections and logouts;
// the whole life of a session driven by the project's own client; and one
// session run by an independent client in Python over a plain socket.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>

#include "engine/core/data_engine.h"
#include "engine/core/data_session.h"
#include "engine/core/os_services.h"
#include "engine/server/server_session.h"
#include "server_harness.h"
#include "server_test_support.h"
#include "tests/engine/core/engine_test_support.h"
#include "tests/support/test_data_dir.h"

namespace vesora::testing {
namespace {

// Neither code is built into the server: WithRequests registers a handler for each, so a harness
// made from plain THarnessOptions has not been given them.
constexpr uint16_t ShowParamsRequest = 60010;  // the engine session's six parameters
constexpr uint16_t BusyRequest = 60011;        // keeps its thread busy until the test lets go

// Shared by the test's thread and the server thread that runs the busy handler, hence atomic. The
// handler sets BusyStarted and the test sets BusyReleased. Both are file-wide and keep their last
// value, so a test must clear them before it sends the request.
std::atomic<bool> BusyStarted{false};
std::atomic<bool> BusyReleased{false};

// Harness options whose handlers run inside the server's own threads. One holds its thread; the
// other reports the engine session's state, which no reply to the tests' other requests shows.
THarnessOptions WithRequests() {
    THarnessOptions options;
    options.Requests[BusyRequest] = [](TServerThread&) {
        BusyStarted = true;
        // Blocks the connection's thread until the test sets BusyReleased. The 30 seconds bound
        // the wait, so a test that ends early does not hold the server thread for good.
        TServerHarness::WaitUntil([] { return BusyReleased.load(); }, std::chrono::seconds(30));
    };
    // Writes seven values with no names or tags, so readers depend on their order and widths. The
    // first six follow the order in which REQUEST_SESSIONPARAMS receives them, which lets a test
    // send 700 as the lock wait and find it again in fourth place. The name comes last.
    options.Requests[ShowParamsRequest] = [](TServerThread& thread) {
        const TDataSession& session = thread.ServerSession()->EngineSession();
        thread.Reply().WriteFlag(session.ForceBufferFlush());
        thread.Reply().WriteFlag(session.StrictChangeDetection());
        thread.Reply().WriteByte(session.LockRetryCount());
        thread.Reply().WriteInt16(static_cast<int16_t>(session.LockWaitTime()));
        thread.Reply().WriteByte(static_cast<uint8_t>(session.LockProtocol()));
        thread.Reply().WriteInt16(static_cast<int16_t>(session.ProgressSteps()));
        thread.Reply().WriteText(session.Name());
    };
    return options;
}

// The password a default-built THarnessOptions carries. It fits a harness whose options leave
// EncryptionPassword alone; a test that sets its own password must pass that one to its client
// instead.
std::string Wire() { return THarnessOptions().EncryptionPassword; }

// --- Who may connect and log in -----------------------------------------------------------------------

struct TAdmissionCase {
    const char* Name;
    bool EncryptedOnly;
    // Changes the harness before the client is made. An empty function means the default
    // configuration will do, and the loop tests for that before calling it.
    std::function<void(TServerHarness&)> Setup;
    // Runs the steps; the status of the last reply.
    std::function<uint16_t(TServerHarness&, TRawClient&)> Action;
    // Zero stands for acceptance and also decides the kind expected in the log: Information for
    // zero, Warning for the rest.
    uint16_t Status;
    // Whether the server hangs up after its answer. In the table, refusals at the connect step
    // close the connection, while refusals at the login step leave it open for another try.
    bool Closed;
    const char* LogText;
    uint8_t Category;
    // Empty for cases that end at the connect step, since no user name has been sent by then.
    const char* LogUser;
};

// Versions travel as one integer: 4.26 is 42600 and 4.01 is 40100, that is the major number times
// 10000 plus the minor number times 100.
uint16_t ConnectAs(TRawClient& client, int64_t version) { return client.Connect(version).Code; }

// Connects and then logs in, so it needs a client that has not connected yet. For a second login
// on the same connection, call Login on the client directly. A refused connect is reported but
// does not stop the login attempt.
uint16_t LoginAs(TRawClient& client, const std::string& user, const std::string& password) {
    EXPECT_EQ(client.Connect().Code, 0);
    return client.Login(user, password, Wire());
}

// Each row runs against its own harness, so a configuration, a count or a log entry from one row
// cannot satisfy or spoil the next.
TEST(Sessions, EachAdmissionRuleAnswersItsStatusAndLogsItsRefusal) {
    const TAdmissionCase cases[] = {
        {"version 3.30", false, {}, [](auto&, auto& c) { return ConnectAs(c, 33000); }, VDB_REMOTEVERSION, true,
         "Connection rejected, incorrect client version", lcConnectionRefused, ""},
        {"version 5.00", false, {}, [](auto&, auto& c) { return ConnectAs(c, 50000); }, VDB_REMOTEVERSION, true,
         "Connection rejected, incorrect client version", lcConnectionRefused, ""},
        {"version 4.01", false, {}, [](auto&, auto& c) { return ConnectAs(c, 40100); }, 0, false, "Connection accepted",
         lcConnectionAccepted, ""},
        {"version 4.26", false, {}, [](auto&, auto& c) { return ConnectAs(c, 42600); }, 0, false, "Connection accepted",
         lcConnectionAccepted, ""},
        {"an identity naming another folder", false,
         {},
         [](auto&, auto& c) {
             // The identity is sent in a hand-built request, in the order version, flag, identity,
             // thread value. The version is one the server accepts, so the identity is what gets
             // refused.
             return c.Exchange(REQUEST_CONNECTPARAMS, {Value<int64_t>(42600), Value<uint8_t>(0), "../poste", Value<int32_t>(1)})
                 .Code;
         },
         VDB_REMOTEINVREQUEST, true, "Connection rejected, invalid client identity", lcConnectionRefused, ""},
        {"plain under encrypted-only", true, {}, [](auto&, auto& c) { return ConnectAs(c, 42600); },
         VDB_REMOTEENCRYPTREQ, true, "Connection rejected, encrypted connection required", lcConnectionRefused, ""},
        {"MaxConnections + 1", false,
         [](auto& h) { h.Configure([](TServerConfig& config) { config.MaxConnections = 2; }); },
         [](auto& h, auto& c) {
             // These two fill the limit of 2 and must stay in scope until the connect of c is
             // answered; that makes c the third. They close when the lambda returns, after its
             // status has been taken.
             TRawClient first(h.Port());
             TRawClient second(h.Port());
             EXPECT_EQ(first.Connect().Code, 0);
             EXPECT_EQ(second.Connect().Code, 0);
             return ConnectAs(c, 42600);
         },
         VDB_REMOTEMAXCONNECT, true, "Connection rejected, max connections reached", lcConnectionRefused, ""},
        {"127.* blocked", false, [](auto& h) { h.Configure([](TServerConfig& config) { config.BlockedAddresses = {"127.*"}; }); },
         [](auto&, auto& c) { return ConnectAs(c, 42600); }, VDB_REMOTEADDRESSBLOCK, true,
         "Connection rejected, address is blocked", lcAddressBlocked, ""},
        {"an empty authorized list", false,
         [](auto& h) { h.Configure([](TServerConfig& config) { config.AuthorizedAddresses.clear(); }); },
         [](auto&, auto& c) { return ConnectAs(c, 42600); }, VDB_REMOTEADDRESSBLOCK, true,
         "Connection rejected, address is blocked", lcAddressBlocked, ""},
        {"DenyLogins", false, [](auto& h) { h.Configure([](TServerConfig& config) { config.DenyLogins = true; }); },
         [](auto&, auto& c) { return LoginAs(c, "ana", "secreta"); }, VDB_REMOTENOLOGIN, false, "Login denied",
         lcLoginsDenied, "ana"},
        {"a wrong password", false, {}, [](auto&, auto& c) { return LoginAs(c, "ana", "Secreta"); }, VDB_REMOTEINVLOGIN, false,
         "Invalid login", lcLoginRefused, "ana"},
        {"an unknown user", false, {}, [](auto&, auto& c) { return LoginAs(c, "eva", "secreta"); }, VDB_REMOTEINVLOGIN, false,
         "Invalid login", lcLoginRefused, "eva"},
        {"a user at his limit", false,
         {},
         [](auto& h, auto& c) {
             // luis is added with a limit of 1, so this login uses his whole allowance. The count
             // is read while this client is still connected: 1 is its own place, and 2 would mean
             // the refused login had been counted too.
             TRawClient first(h.Port());
             EXPECT_EQ(LoginAs(first, "luis", "clave"), 0);
             const uint16_t status = LoginAs(c, "luis", "clave");
             EXPECT_EQ(h.UserConnections("luis"), 1u) << "the refusal counts nothing";
             return status;
         },
         VDB_REMOTEMAXCONNECT, false, "Connection rejected, max user connections reached", lcConnectionRefused, "luis"},
    };
    for (const TAdmissionCase& c : cases) {
        SCOPED_TRACE(c.Name);
        THarnessOptions options;
        options.EncryptedOnly = c.EncryptedOnly;
        TServerHarness harness(options);
        harness.AddUser("ana", "secreta");
        harness.AddUser("luis", "clave", 1);
        // Runs before the client under test exists, so the configuration is in force for its first
        // request.
        if (c.Setup) c.Setup(harness);
        // Made before the clients some actions open for themselves, but its connect request is
        // sent after theirs, so it is the one that meets the limit.
        TRawClient client(harness.Port());
        const uint16_t status = c.Action(harness, client);
        EXPECT_EQ(status, c.Status);
        if (c.Closed) {
            EXPECT_TRUE(client.ServerClosed());
        } else {
            // 5555 is a code the server does not serve. The refusal does not matter here; getting
            // an answer at all shows that the connection is still open and read.
            EXPECT_EQ(client.Exchange(5555).Code, VDB_REMOTEINVREQUEST) << "the connection stays";
        }
        // Text and category must both match before an entry counts, which skips the entries of
        // earlier steps, such as the accepted connect that precedes a refused login. Without the
        // flag, a log with no match would pass, since the checks in the loop would not run.
        bool found = false;
        for (const TLogEntry& entry : harness.LogEntries()) {
            if (entry.Text != c.LogText || entry.Category != c.Category) continue;
            found = true;
            EXPECT_EQ(entry.UserName, c.LogUser);
            EXPECT_EQ(entry.RemoteAddress, "127.0.0.1");
            EXPECT_EQ(entry.Kind, c.Status == 0 ? TLogKind::Information : TLogKind::Warning);
        }
        EXPECT_TRUE(found) << c.LogText;
    }
}

// A refused login must leave the connection usable and take no place in the user's count, so the
// right password afterwards gives a count of 1, not 2.
TEST(Sessions, AWrongThenARightPasswordOnOneConnection) {
    TServerHarness harness;
    harness.AddUser("ana", "secreta");
    TRawClient client(harness.Port());
    EXPECT_EQ(LoginAs(client, "ana", "secret"), VDB_REMOTEINVLOGIN);
    EXPECT_EQ(client.Login("ana", "secreta", Wire()), 0);
    EXPECT_EQ(harness.UserConnections("ana"), 1u);
    TSessionInfo info;
    // Fatal on failure, because the next line reads what this call fills in.
    ASSERT_TRUE(harness.Server().GetSessionInfo(1, info));
    EXPECT_EQ(info.UserName, "ana");
    // Compares the whole list for this category, so the refused first attempt must not have added
    // a "Login" entry. It has to come before the login of luis below, which is a successful login
    // too.
    EXPECT_EQ(harness.LogTexts(lcLogin), std::vector<std::string>{"Login"});
    // A second login as another user gives the first one's place back.
    harness.AddUser("luis", "clave");
    EXPECT_EQ(client.Login("luis", "clave", Wire()), 0);
    EXPECT_EQ(harness.UserConnections("ana"), 0u);
    EXPECT_EQ(harness.UserConnections("luis"), 1u);
}

// --- Reattaching, logging out, dropping --------------------------------------------------------------

class Reconnection : public ::testing::Test {
protected:
    // ana gets a limit of 1, which the tests lean on: a place that is not given back on a drop, or
    // is counted twice on a reattachment, would show up as a refusal. luis gets no explicit limit.
    Reconnection() {
        Harness.AddUser("ana", "secreta", 1);
        Harness.AddUser("luis", "clave");
    }

    // A client that connected as (identity, thread) and logged in; its session handle.
    std::unique_ptr<TRawClient> Open(uint32_t& handle, const std::string& identity = "poste42", int32_t thread = 7,
                                     const std::string& user = "ana", const std::string& password = "secreta") {
        // Returned as a pointer so that a test can end the connection at a chosen moment by
        // resetting it, as Drop does.
        auto client = std::make_unique<TRawClient>(Harness.Port());
        const TWireFrame hello = client->Connect(42600, false, identity, thread);
        EXPECT_EQ(hello.Code, 0);
        // The handle is the first value of the connect reply, as four raw bytes. With no value in
        // the reply, at() throws and fails the test instead of reading past the end.
        std::memcpy(&handle, hello.Values.at(0).data(), 4);
        // An empty user name skips the login and gives a session that is connected but anonymous.
        // The server treats such a session differently once its connection goes.
        if (!user.empty()) {
            EXPECT_EQ(client->Login(user, password, Wire()), 0);
        }
        return client;
    }
    // Drops the connection and waits until the server let the session go.
    void Drop(std::unique_ptr<TRawClient>& client) {
        // Taken before the connection closes. A test may drop several clients, and without this
        // number the wait would be satisfied at once by the entry of an earlier one.
        const auto before = Harness.LogTexts(lcConnectionClosed).size();
        // Destroys the client, so the caller's pointer is null afterwards.
        client.reset();
        ASSERT_TRUE(TServerHarness::WaitUntil([&] { return Harness.LogTexts(lcConnectionClosed).size() > before; }));
    }
    // The default identity and thread value are the same as in Open, so passing just the handle
    // presents the client that opened the session. The tests override one of them to play a
    // stranger.
    static TWireFrame Reconnect(TRawClient& client, uint32_t handle, const std::string& identity = "poste42",
                                int32_t thread = 7) {
        return client.Exchange(REQUEST_RECONNECT, {Value<int64_t>(42600), Value<uint32_t>(handle), Value<uint8_t>(0),
                                                   identity, Value<int32_t>(thread)});
    }
    // Counts sessions that have a connection. GetSessionCount also includes detached ones, so
    // after a logged-in client drops this gives 0 while the other gives 1.
    int32_t Connected() { return Harness.Server().GetConnectedSessionCount(); }

    // Members are built before the constructor's body runs, so the harness is ready when the users
    // are added. GoogleTest makes a new fixture for each test, and with it a new server.
    TServerHarness Harness{WithRequests()};
};

TEST_F(Reconnection, ADroppedSessionIsTakenUpWhereItStood) {
    uint32_t handle = 0;
    auto first = Open(handle);
    // Sets recognisable values, in the order the ShowParamsRequest handler writes them back: 1, 1,
    // 3, 700, 1, 4. They are compared again after the reattachment.
    EXPECT_EQ(first->Exchange(REQUEST_SESSIONPARAMS, {Value<uint8_t>(1), Value<uint8_t>(1), Value<uint8_t>(3),
                                                      Value<int16_t>(700), Value<uint8_t>(1), Value<int16_t>(4)})
                  .Code,
              0);
    Drop(first);
    EXPECT_EQ(Connected(), 0);
    EXPECT_EQ(Harness.Server().GetSessionCount(), 1) << "a logged-in session waits for its client";
    // A detached session holds no place in its user's count, which is why ana, limited to 1, could
    // log in elsewhere meanwhile.
    EXPECT_EQ(Harness.UserConnections("ana"), 0u);

    // This client sends neither a connect nor a login: the reconnect request is its first and
    // takes the place of both.
    TRawClient second(Harness.Port());
    EXPECT_EQ(Reconnect(second, handle).Code, 0);
    EXPECT_EQ(Connected(), 1);
    EXPECT_EQ(Harness.UserConnections("ana"), 1u);
    EXPECT_EQ(Harness.LogTexts(lcReconnectionAccepted), std::vector<std::string>{"Re-connection accepted"});
    // No new login: the session, its engine session and its settings are as they were.
    const TWireFrame shown = second.Exchange(ShowParamsRequest);
    // The last value ties the reply to the old session, since the engine session's name is built
    // from the user and the handle: for handle 12 it would be "ana_12".
    EXPECT_EQ(shown.Values, (std::vector<std::string>{Value<uint8_t>(1), Value<uint8_t>(1), Value<uint8_t>(3),
                                                      Value<int16_t>(700), Value<uint8_t>(1), Value<int16_t>(4),
                                                      "ana_" + std::to_string(handle)}));
}

// Runs a series of refusals against one detached session on one server, then takes that session
// up, which would fail if a refusal had removed or altered it.
TEST_F(Reconnection, RefusedReconnectionsLeaveTheSessionAndEveryCountAsTheyWere) {
    uint32_t handle = 0;
    auto first = Open(handle);
    Drop(first);
    // A session of ana's is now dead; luis is logged in elsewhere.
    uint32_t other = 0;
    // Gives the table a handle that is valid but belongs to another identity, and a user whose
    // count must not move.
    auto luis = Open(other, "poste9", 1, "luis", "clave");
    struct Case {
        const char* Name;
        std::function<void()> Setup;
        uint32_t Handle;
        std::string Identity;
        int32_t Thread;
        uint16_t Status;
        const char* LogText;
        uint8_t Category;
    };
    // Declared outside the table because the connection opened by the last case's setup must still
    // be there when that case reconnects, and must be closed by hand after the loop.
    std::unique_ptr<TRawClient> anaElsewhere;
    // The rows copy both handles, so the table must come after the two Open calls. Their order
    // matters too: the address block stays in force until the next row's setup lifts it. The
    // unknown handle is the real one XORed with a nonzero constant, so it always differs from it.
    const Case cases[] = {
        {"another identity", {}, handle, "poste43", 7, VDB_REMOTECONNECT, "Re-connection rejected, session not found",
         lcReconnectionUnknown},
        {"another thread value", {}, handle, "poste42", 8, VDB_REMOTECONNECT,
         "Re-connection rejected, session not found", lcReconnectionUnknown},
        {"an unknown handle", {}, handle ^ 0x5A5A5A5A, "poste42", 7, VDB_REMOTECONNECT,
         "Re-connection rejected, session not found", lcReconnectionUnknown},
        {"another client's identity", {}, other, "poste42", 7, VDB_REMOTECONNECT,
         "Re-connection rejected, session not found", lcReconnectionUnknown},
        {"an identity naming another folder", {}, handle, "a\\b", 7, VDB_REMOTEINVREQUEST,
         "Re-connection rejected, invalid client identity", lcConnectionRefused},
        {"127.* blocked",
         [&] { Harness.Configure([](TServerConfig& config) { config.BlockedAddresses = {"127.*"}; }); }, handle,
         "poste42", 7, VDB_REMOTEADDRESSBLOCK, "Re-connection rejected, address is blocked", lcAddressBlocked},
        {"the user at his limit",
         [&] {
             // Lifts the previous row's block; otherwise the Open below would be refused for its
             // address.
             Harness.Configure([](TServerConfig& config) { config.BlockedAddresses.clear(); });
             uint32_t ignored = 0;
             // The detached session takes no place, so this login succeeds and uses ana's single
             // one. The reconnection then finds her at her limit.
             anaElsewhere = Open(ignored, "poste77", 3);
         },
         handle, "poste42", 7, VDB_REMOTEMAXCONNECT, "Connection rejected, max user connections reached",
         lcConnectionRefused},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        if (c.Setup) c.Setup();
        // Measured after the setup, so what the setup changed is not taken for an effect of the
        // refusal. In the last row this gives 2 connected sessions, luis and ana elsewhere, and a
        // count of 1 for ana.
        const int32_t connected = Connected();
        const uint32_t anaCount = Harness.UserConnections("ana");
        // Marks where the new entries begin. The first four rows expect the same text and
        // category, so a search from the start of the log would let an earlier row's entry pass
        // for a later one.
        const std::size_t logged = Harness.LogEntries().size();
        TRawClient client(Harness.Port());
        EXPECT_EQ(Reconnect(client, c.Handle, c.Identity, c.Thread).Code, c.Status);
        EXPECT_TRUE(client.ServerClosed());
        EXPECT_EQ(Connected(), connected);
        EXPECT_EQ(Harness.UserConnections("ana"), anaCount);
        EXPECT_EQ(Harness.UserConnections("luis"), 1u);
        const std::vector<TLogEntry> entries = Harness.LogEntries();
        EXPECT_TRUE(std::any_of(entries.begin() + static_cast<std::ptrdiff_t>(logged), entries.end(),
                                [&](const TLogEntry& entry) {
                                    return entry.Text == c.LogText && entry.Category == c.Category;
                                }))
            << c.LogText;
    }
    // The session is still there, detached, and can be taken once ana has room.
    anaElsewhere.reset();
    // The server notices the closed connection in its own time. Reconnecting before ana's count is
    // back to 0 could still meet her limit.
    ASSERT_TRUE(TServerHarness::WaitUntil([&] { return Harness.UserConnections("ana") == 0; }));
    TRawClient client(Harness.Port());
    EXPECT_EQ(Reconnect(client, handle).Code, 0);
}

// The old connection is left open on purpose, as when a client has lost its link and the server
// has not noticed.
TEST_F(Reconnection, AReconnectionWhileTheOldConnectionIsOpenClosesItAndTakesTheSession) {
    uint32_t handle = 0;
    auto first = Open(handle);
    TRawClient second(Harness.Port());
    // ana's limit is 1 and the old connection holds that place, so success here also shows that
    // the takeover does not count her twice.
    EXPECT_EQ(Reconnect(second, handle).Code, 0);
    EXPECT_TRUE(first->ServerClosed());
    EXPECT_EQ(Connected(), 1);
    EXPECT_EQ(Harness.UserConnections("ana"), 1u);
    // The reply shows that the session serves requests on its new connection, beyond having
    // accepted it.
    EXPECT_EQ(second.Exchange(ShowParamsRequest).Code, 0);

    // A session that never logged in goes with its old connection: nothing to take.
    uint32_t fresh = 0;
    auto anonymous = Open(fresh, "poste5", 2, "");
    TRawClient third(Harness.Port());
    // The handle, identity and thread value are all right, yet the answer is that of an unknown
    // session. The old connection is closed all the same, as the next check shows.
    EXPECT_EQ(Reconnect(third, fresh, "poste5", 2).Code, VDB_REMOTECONNECT);
    EXPECT_TRUE(anonymous->ServerClosed());
}

TEST_F(Reconnection, TheWaitForTheOldConnectionIsBoundedByTheTimeOut) {
    // Must be set before the reconnection, whose wait it bounds. The unit is seconds, as the
    // limits on the measured time below reflect.
    Harness.Configure([](TServerConfig& config) { config.ConnectTimeout = 1; });
    uint32_t handle = 0;
    auto first = Open(handle);
    // The old connection's thread is busy and keeps the session past the time-out.
    BusyStarted = false;
    BusyReleased = false;
    // Sent without reading a reply, because the handler does not return until it is released and
    // an exchange would block the test here.
    first->Send(BusyRequest);
    // The request must have reached its handler before the second client arrives. With an idle
    // thread the old connection would simply close and the reconnection would succeed.
    ASSERT_TRUE(TServerHarness::WaitUntil([&] { return BusyStarted.load(); }));
    TRawClient second(Harness.Port());
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Reconnect(second, handle).Code, VDB_REMOTECONNECT);
    const auto waited = std::chrono::steady_clock::now() - start;
    // Released before the times are checked, so the server thread can finish whatever those checks
    // find.
    BusyReleased = true;
    // The lower limit is 100 ms under the one-second time-out, which leaves room for timer
    // differences. The upper one is far below the handler's own 30 seconds, so the answer must
    // have come from the time-out and not from the thread ending.
    EXPECT_GE(waited, std::chrono::milliseconds(900));
    EXPECT_LT(waited, std::chrono::seconds(5)) << "the busy thread still holds the session";
    // The reconnection was refused, but the old connection is closed nonetheless; its session
    // becomes detached once the busy thread ends.
    EXPECT_TRUE(first->ServerClosed());
    // Once the old thread has let go, the session can be taken.
    ASSERT_TRUE(TServerHarness::WaitUntil([&] { return Connected() == 0; }));
    TRawClient third(Harness.Port());
    EXPECT_EQ(Reconnect(third, handle).Code, 0);
}

TEST_F(Reconnection, LogoutIsNeverAnsweredAndItsHandleIsDead) {
    uint32_t handle = 0;
    auto client = Open(handle);
    // Uses Send because there is no reply to read; the closed connection is the client's sole sign
    // that the logout was taken.
    client->Send(REQUEST_LOGOUT);
    EXPECT_TRUE(client->ServerClosed());
    // Waits because the session is removed on the server's side, possibly a little after the
    // client sees the connection close. Unlike a drop, a logout leaves no detached session behind.
    EXPECT_TRUE(TServerHarness::WaitUntil([&] { return Harness.Server().GetSessionCount() == 0; }));
    EXPECT_EQ(Harness.UserConnections("ana"), 0u);
    EXPECT_EQ(Harness.LogTexts(lcLogout), std::vector<std::string>{"Logout"});
    TRawClient again(Harness.Port());
    EXPECT_EQ(Reconnect(again, handle).Code, VDB_REMOTECONNECT);

    // A session that never logged in is gone with its connection.
    uint32_t fresh = 0;
    auto anonymous = Open(fresh, "poste5", 2, "");
    // The logged-out session is already gone, so the 1 counted here is the anonymous one.
    EXPECT_EQ(Harness.Server().GetSessionCount(), 1);
    Drop(anonymous);
    // The connection's thread logs its close, then lets the session go.
    EXPECT_TRUE(TServerHarness::WaitUntil([&] { return Harness.Server().GetSessionCount() == 0; }));
}

// --- The project's own client --------------------------------------------------------------------------

TEST(Sessions, TheProjectsClientLivesAWholeSessionPlainAndEnciphered) {
    // Runs the same steps in both modes, each on a new server, so the log counts below start from
    // zero.
    for (const bool encrypted : {false, true}) {
        SCOPED_TRACE(encrypted ? "enciphered" : "plain");
        THarnessOptions options = WithRequests();
        // In the enciphered pass the server refuses plain connections, so a client that silently
        // fell back to plain could not get through.
        options.EncryptedOnly = encrypted;
        TServerHarness harness(options);
        harness.AddUser("ana", "secreta");
        TRemoteClientSession client(harness, "ana", "secreta", encrypted);
        client.Session.Connect();
        client.Session.Login();
        EXPECT_EQ(client.Session.RemoteEngineVersion, 42600);
        EXPECT_EQ(client.Client->ServerRevision(), 3);
        client.Session.SetLockWaitTime(450);  // sent at once while logged in
        client.Session.SetProgressSteps(5);

        // Reads the reply in exactly the order the handler wrote it. The values it drops must
        // still be read, since each read moves on to the next one. The result has the form "450 5
        // ana_12": lock wait, progress steps, session name.
        auto shown = [&] {
            TRemoteCall call(client.Session, ShowParamsRequest);
            call.Execute();
            call.ReadBool();
            call.ReadBool();
            call.ReadByte();
            const int16_t wait = call.ReadInt16();
            call.ReadByte();
            const int16_t steps = call.ReadInt16();
            return std::to_string(wait) + " " + std::to_string(steps) + " " + call.ReadText();
        };
        // Read before the connection is dropped. The later comparison uses this same value, so a
        // new session in place of the old one would show in the name.
        const uint32_t handle = static_cast<uint32_t>(client.Client->ServerSessionId());
        EXPECT_EQ(shown(), "450 5 ana_" + std::to_string(handle));

        // The connection drops under the client: its next request reattaches the session.
        client.Session.Disconnect();
        // Lets the server detach the session first, so the next request takes up a waiting session
        // and does not have to push out a live connection.
        ASSERT_TRUE(TServerHarness::WaitUntil([&] { return harness.Server().GetConnectedSessionCount() == 0; }));
        EXPECT_EQ(shown(), "450 5 ana_" + std::to_string(handle));
        // Exactly one: the first use of shown() went over the original connection and reattached
        // nothing.
        EXPECT_EQ(harness.LogTexts(lcReconnectionAccepted).size(), 1u);
        TSessionInfo info;
        ASSERT_TRUE(harness.Server().GetSessionInfo(1, info));
        // The client makes the second connection by itself, so this checks that it chose the same
        // mode as for the first.
        EXPECT_EQ(info.Encrypted, encrypted);

        client.Session.Logout();
        ASSERT_TRUE(TServerHarness::WaitUntil([&] { return harness.Server().GetSessionCount() == 0; }));
        EXPECT_EQ(harness.UserConnections("ana"), 0u);
    }
}

// --- An independent client ------------------------------------------------------------------------------

std::string HexOf(const std::string& bytes) { return Hex(std::vector<uint8_t>(bytes.begin(), bytes.end())); }

TEST(Sessions, AClientWrittenApartSpeaksTheWholeSessionOverAPlainSocket) {
    THarnessOptions options;
    // Holds a letter outside ASCII, so both sides must turn the password into the same bytes
    // before they can understand each other.
    options.EncryptionPassword = "clé-du-fil";
    TServerHarness harness(options);
    harness.AddUser("ana", "secreta");
    // The path of the codec comes from the environment. Without it the test fails and does not
    // skip, and the assertion must stand before the std::string built from the pointer, which may
    // not be null.
    const char* codec = std::getenv("VESORA_WIRE_CODEC");
    ASSERT_NE(codec, nullptr);
    // The script gets one line in a fixed order: codec, port, wire password, user, user's
    // password.
    const std::string output =
        RunPythonScript("wire_client.py",
                  std::string(codec) + " " + std::to_string(harness.Port()) + " clé-du-fil ana secreta\n");

    // The session it opened was the server's first; it has gone with its logout.
    const TLogEntry accepted = [&] {
        // Returns the first acceptance in the log. If there is none, an empty entry goes on to the
        // comparisons below.
        for (const TLogEntry& entry : harness.LogEntries())
            if (entry.Text == "Connection accepted") return entry;
        return TLogEntry{};
    }();
    // The handle cannot be known beforehand, so it is taken from the server's log and turned into
    // the same bytes the client received.
    const std::string handle = HexOf(Value<uint32_t>(accepted.SessionHandle));
    const std::string empty = "- - - - - - - - ";
    // One line per step, compared as a whole. Integers appear as their bytes, lowest first: 42600
    // is 0xA668 and reads 68a6000000000000 in eight bytes, and revision 3 reads 03000000 in four.
    // A ping gets no reply, and a logout just closes the connection.
    EXPECT_EQ(output, "connect 0 0 " + handle + " 68a6000000000000 03000000 " + HexOf("VdbVCLCS") + "\n" +
                          "login 0 0 \n"
                          "params 0 60 \n"
                          "unknown 11308 61 " + empty + "00000000 00000000\n"
                          "ping silent\n"
                          "logout closed\n");
    EXPECT_TRUE(TServerHarness::WaitUntil([&] { return harness.Server().GetSessionCount() == 0; }));
    EXPECT_TRUE(accepted.Encrypted);
    EXPECT_EQ(harness.LogTexts(lcLogout), std::vector<std::string>{"Logout"});
}

}  // namespace
}  // namespace vesora::testing
