// The server object on a fake clock: listeners and their log texts, uptime,
// the session registries with their counts and notifications, the
// dead-session sweep, the log record's layout, and the engine creating and
// freeing its server.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <future>
#include <mutex>
#include <set>
#include <thread>

#include "engine/core/data_engine.h"
#include "engine/server/data_server.h"
#include "server_test_support.h"

namespace vesora::testing {
namespace {

// A main-port session that notes what happens to it.
struct TRecordingSession : TBaseSession {
    // The list belongs to the fixture, so what a session noted, its freeing included, can still be
    // read once the session is gone.
    TRecordingSession(TDataServer& server, std::vector<std::string>& calls)
        : TBaseSession(server), Calls(calls) {}
    void NotifyConnect() override { Calls.push_back("connect"); }
    void NotifyReconnect() override { Calls.push_back("reconnect"); }
    void NotifyLogin() override { Calls.push_back("login"); }
    void NotifyLogout() override { Calls.push_back("logout"); }
    void NotifyDisconnect() override { Calls.push_back("disconnect"); }
    void LoggedIn(const std::string& engineSessionName, const std::string& userName) override {
        Calls.push_back("names " + engineSessionName + " " + userName);
    }
    void FreeResources() override {
        // The call is noted before the throw, so a failed freeing also leaves its mark in the
        // list.
        Calls.push_back("free");
        if (FailToFree) throw EDatabaseError("still busy");
    }
    std::vector<std::string>& Calls;
    bool FailToFree = false;
};

// Holds a session's freeing until the test opens it.
struct TFreeGate {
    // Called on the thread that frees the session. It reports its arrival first and then blocks,
    // which lets the test act at a moment when the freeing has surely begun.
    void EnterAndWait() {
        std::unique_lock lock(Mutex);
        Entered = true;
        Changed.notify_all();
        // The condition is tested before waiting, so a gate already released lets the caller
        // straight through.
        Changed.wait(lock, [this] { return Open; });
    }
    // Gives false after 30 seconds, so a session that is never freed fails the test instead of
    // hanging it.
    bool WaitUntilEntered() {
        std::unique_lock lock(Mutex);
        return Changed.wait_for(lock, std::chrono::seconds(30), [this] { return Entered; });
    }
    void Release() {
        std::lock_guard lock(Mutex);
        Open = true;
        // Both waits share one condition variable, hence notify_all here and above; each waiter
        // tests its own flag.
        Changed.notify_all();
    }

    std::mutex Mutex;
    std::condition_variable Changed;
    bool Entered = false;
    bool Open = false;
};

// A session whose freeing lasts exactly as long as the test wants, standing for one with much to
// close.
struct TGatedSession : TBaseSession {
    TGatedSession(TDataServer& server, TFreeGate& gate) : TBaseSession(server), Gate(gate) {}
    void FreeResources() override { Gate.EnterAndWait(); }
    TFreeGate& Gate;
};

// Runs each test in the bench's temporary folder, because the configuration file is given by a
// bare name. The server is made by Start and not by the constructor, so a test can choose its
// settings first; SetLimits, DeadSession and SessionUsers need a started one.
struct TServerFixture : ::testing::Test {
    TServerFixture() { std::filesystem::current_path(Bench.Dir.Path); }
    ~TServerFixture() override {
        // The server saves its configuration when it goes, so it has to end while the working
        // directory is still the temporary one.
        Server.reset();
        std::filesystem::current_path(SavedDirectory);
    }

    // A port of 0 lets the system pick a free one, so tests do not depend on which ports are taken
    // on the machine.
    TServerSettings Settings(int32_t port = 0) const {
        return TServerSettings{.ServerName = "DBSRVR",
                               .Description = "Vdb Database Server",
                               .MainAddress = "127.0.0.1",
                               .MainPort = port,
                               .MainThreadCacheSize = 2,
                               .AdminAddress = "127.0.0.1",
                               .AdminPort = 0,
                               .AdminThreadCacheSize = 1,
                               .EncryptionPassword = "wire",
                               .ConfigFileName = "dbsrvr",
                               .ConfigPassword = "conf"};
    }

    // The new server is built before the unique_ptr lets an old one go, so a test that starts a
    // second one resets Server first.
    TDataServer& Start(TServerSettings settings) {
        TServerEnvironment environment{.Clock = Bench.Clock};
        environment.MainSessionFactory = [this](TDataServer& server) -> std::unique_ptr<TBaseSession> {
            // Factory is looked at for each new session and not once at the start, so a test may
            // set or clear it at any time.
            if (Factory) return Factory(server);
            return std::make_unique<TRecordingSession>(server, Calls);
        };
        Server = std::make_unique<TDataServer>(Bench.Engine, settings, environment);
        return *Server;
    }
    TDataServer& Start() { return Start(Settings()); }

    // Reads the whole configuration, changes three values and writes it back, which keeps the
    // other settings. The timer is updated explicitly afterwards so that it runs at the new
    // interval.
    void SetLimits(uint16_t maxDead, uint16_t expires, uint16_t interval = 30) {
        TServerConfig config;
        Server->Configuration().GetConfig(config);
        config.MaxDeadSessions = maxDead;
        config.DeadSessionExpires = expires;
        config.DeadSessionInterval = interval;
        Server->Configuration().ModifyConfig(config);
        Server->UpdateDeadSessionTimer();
    }

    // A logged-in session whose connection has ended.
    TBaseSession* DeadSession(TFakeConnection& connection, const std::string& user) {
        TBaseSession* session = Server->AddSession(connection);
        // The login has to come before the disconnection. A session that never logged in would
        // leave with its connection, and there would be no dead session to return.
        Server->SetSessionUser(session, user);
        Server->DisconnectSession(session);
        return session;
    }

    std::vector<std::string> SessionUsers() {
        std::vector<std::string> users;
        TSessionInfo info;
        // Numbers start at 1 and the first refusal marks the end, so the users come in registry
        // order.
        for (int32_t n = 1; Server->GetSessionInfo(n, info); ++n)
            users.push_back(info.UserName);
        return users;
    }

    // Initialised before the constructor's body changes the directory, so it holds the one to
    // return to.
    std::filesystem::path SavedDirectory = std::filesystem::current_path();
    TServerBench Bench;
    std::vector<std::string> Calls;
    TSessionFactory Factory;  // the recording sessions when empty
    std::unique_ptr<TDataServer> Server;
};

TEST_F(TServerFixture, ListenersLogWhereTheyListenAndUptimeCountsFromTheLatestStart) {
    TServerSettings settings = Settings();
    // An empty address means all addresses, as the log text below spells out.
    settings.MainAddress.clear();
    settings.MainPort = 12005;
    TDataServer& server = Start(settings);
    EXPECT_EQ(server.GetUpTime(), -1);
    // Whether or not the port is free on this machine, the entry comes first.
    try {
        // The start may fail if another program holds the port. The exception is swallowed, since
        // only the log entry matters here.
        server.StartServer();
    } catch (const EDatabaseError&) {
    }
    ASSERT_FALSE(Bench.Texts(lcListenerStart).empty());
    EXPECT_EQ(Bench.Texts(lcListenerStart)[0], "Starting server on all addresses and port 12005");
    server.StopServer();

    // The first server ends before the second is built, so the two never share the bench's files.
    Server.reset();
    TDataServer& local = Start(Settings());
    local.StartAdminServer();
    local.StartServer();
    // Port 0 was asked for, so a number above 0 shows that the port the system chose is reported.
    EXPECT_GT(local.MainListenPort(), 0);
    EXPECT_NE(local.MainListenPort(), local.AdminListenPort());
    const std::vector<std::string> starts = Bench.Texts(lcListenerStart);
    // Counted from the back, as the log still holds the first server's entry. The texts name the
    // port that was asked for, 0, and not the one chosen.
    EXPECT_EQ(starts[starts.size() - 2], "Starting admin server on address 127.0.0.1 and port 0");
    EXPECT_EQ(starts.back(), "Starting server on address 127.0.0.1 and port 0");

    Bench.Clock->Advance(5);
    EXPECT_EQ(local.GetUpTime(), 5);
    local.StopServer();
    EXPECT_EQ(local.GetUpTime(), -1);
    EXPECT_EQ(Bench.Texts(lcListenerStop).back(), "Stopping server on address 127.0.0.1 and port 0");
    // These 100 seconds pass while the server is stopped. The uptime below is 2, so neither they
    // nor the earlier 5 are carried over.
    Bench.Clock->Advance(100);
    local.StartServer();
    Bench.Clock->Advance(2);
    EXPECT_EQ(local.GetUpTime(), 2);
    // Starting a started server does nothing.
    const std::size_t entries = Bench.Log.Entries().size();
    local.StartServer();
    EXPECT_EQ(Bench.Log.Entries().size(), entries);
}

TEST_F(TServerFixture, ABusyPortIsLoggedAndRaised) {
    const int blocker = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The address still has port 0, so the system picks a free port for the blocker, and
    // getsockname then tells which.
    ASSERT_EQ(::bind(blocker, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // With a listening socket on it, the port is taken for the server that starts next.
    ASSERT_EQ(::listen(blocker, 1), 0);
    ASSERT_EQ(::getsockname(blocker, reinterpret_cast<sockaddr*>(&address), &length), 0);
    // The socket address keeps the port in network byte order; ntohs turns it into the number used
    // in settings and log text.
    const int port = ntohs(address.sin_port);

    TDataServer& server = Start(Settings(port));
    EXPECT_THROW(server.StartServer(), EDatabaseError);
    ::close(blocker);
    // A failed start leaves the server in the stopped state, where the uptime is -1.
    EXPECT_EQ(server.GetUpTime(), -1);
    const std::vector<TLogEntry> entries = Bench.Entries(lcListenerStart);
    // The announcement is written before the attempt and the error after it, so one failed start
    // gives two entries of the same category.
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[1].Kind, TLogKind::Error);
    // rfind with position 0 finds the text only at the very beginning, which makes this a test for
    // a prefix. What follows the port number is left open.
    EXPECT_EQ(
        entries[1].Text.rfind(
            "Internal error starting server [Cannot listen on 127.0.0.1 port " + std::to_string(port), 0),
        0u)
        << entries[1].Text;
    // A later start on a free port succeeds.
    server.StartServer();
    EXPECT_EQ(server.GetUpTime(), 0);
}

TEST_F(TServerFixture, TheStartAndStopHooksFire) {
    int starts = 0, stops = 0;
    // The hook is a plain function with a context pointer, so the counter is handed over as the
    // context and cast back inside.
    Bench.Engine.SetServerStartHandler(&starts, [](void* count) { ++*static_cast<int*>(count); });
    Bench.Engine.SetServerStopHandler(&stops, [](void* count) { ++*static_cast<int*>(count); });
    TDataServer& server = Start();
    server.StartServer();
    server.StopServer();
    // The server is already stopped here, so the second call must not fire the hook again.
    server.StopServer();
    EXPECT_EQ(starts, 1);
    EXPECT_EQ(stops, 1);
}

TEST_F(TServerFixture, SessionsAreCountedAndNotifiedThroughTheirLife) {
    TDataServer& server = Start();
    server.StartServer();
    TFakeConnection first("10.0.0.1"), second("10.0.0.2");
    TBaseSession* logged = server.AddSession(first);
    TBaseSession* anonymous = server.AddSession(second);
    // Adding a session links both ways: the connection points to it, and the session knows the
    // connection's address.
    EXPECT_EQ(first.Session, logged);
    EXPECT_EQ(logged->CurrentAddress(), "10.0.0.1");
    EXPECT_EQ(server.GetSessionCount(), 2);
    EXPECT_EQ(server.GetConnectedSessionCount(), 2);
    server.SetSessionUser(logged, "alice");
    // The session gets its names before it hears of the login. The engine session name is the
    // user, an underscore and the handle, so two logins of one user keep different names.
    EXPECT_EQ(Calls, (std::vector<std::string>{"connect", "connect",
                                               "names alice_" + std::to_string(logged->Handle()) + " alice",
                                               "login"}));
    Calls.clear();

    // A logged-in session outlives its connection; the connected count drops.
    EXPECT_TRUE(server.DisconnectSession(logged));
    EXPECT_EQ(first.Closes, 1);
    EXPECT_EQ(first.Session, nullptr);
    EXPECT_FALSE(logged->IsAttached());
    EXPECT_EQ(logged->CurrentAddress(), "");
    // The address moves from current to last when the connection ends, so a dead session can still
    // be traced to its client.
    EXPECT_EQ(logged->LastAddress(), "10.0.0.1");
    EXPECT_EQ(server.GetSessionCount(), 2);
    EXPECT_EQ(server.GetConnectedSessionCount(), 1);
    // Disconnecting a dead session changes no count.
    EXPECT_TRUE(server.DisconnectSession(logged));
    EXPECT_EQ(server.GetConnectedSessionCount(), 1);
    // A session that never logged in goes with its connection.
    EXPECT_TRUE(server.DisconnectSession(anonymous));
    EXPECT_EQ(server.GetSessionCount(), 1);
    EXPECT_EQ(server.GetConnectedSessionCount(), 0);
    // The session left the registry with its connection, so a repeated call finds nothing and says
    // so.
    EXPECT_FALSE(server.DisconnectSession(anonymous));
    // Three calls for two sessions: one of them stays and is only disconnected, the other is
    // logged out and freed. The repeated disconnections add nothing.
    EXPECT_EQ(Calls, (std::vector<std::string>{"disconnect", "logout", "free"}));
    Calls.clear();

    // Reattached from a later connection of the same client.
    TFakeConnection later("10.0.0.9");
    // Starts as true, so the false below shows that the call itself sets it.
    bool busy = true;
    EXPECT_TRUE(server.ReconnectSession(later, logged->Handle(), busy));
    EXPECT_FALSE(busy);
    EXPECT_EQ(later.Session, logged);
    EXPECT_EQ(logged->CurrentAddress(), "10.0.0.9");
    EXPECT_EQ(server.GetConnectedSessionCount(), 1);
    // Removal logs the session out and frees it.
    EXPECT_TRUE(server.RemoveSession(logged));
    // The session was attached again, so its removal closes the new connection too.
    EXPECT_EQ(later.Closes, 1);
    EXPECT_EQ(server.GetSessionCount(), 0);
    EXPECT_EQ(server.GetConnectedSessionCount(), 0);
    EXPECT_EQ(Calls, (std::vector<std::string>{"reconnect", "logout", "free"}));
    EXPECT_FALSE(server.RemoveSession(logged));

    // The connected count reads 0 while the main listener is closed.
    TFakeConnection third;
    // This session never logs in and is counted all the same, because the connected count goes by
    // attachment.
    server.AddSession(third);
    EXPECT_EQ(server.GetConnectedSessionCount(), 1);
    server.StopServer();
    EXPECT_EQ(server.GetConnectedSessionCount(), 0);
}

TEST_F(TServerFixture, AReconnectionMustComeFromTheSameClientAndTakesOverItsSession) {
    TDataServer& server = Start();
    server.StartServer();
    // The arguments are the address, the client's identity and its thread number. The last two are
    // what a reconnection is compared by.
    TFakeConnection original("10.0.0.1", "Client-A", 7);
    TBaseSession* session = server.AddSession(original);
    server.SetSessionUser(session, "alice");

    struct TCase {
        const char* Identity;
        uint32_t Thread;
        uint32_t Handle;
        bool Reconnected;
        bool Busy;
    };
    // The first three cases each have one thing wrong, and a handle with its lowest bit flipped is
    // surely a different one. The last matches although the identity is written in lower case and
    // the address has changed, but it has to wait.
    const TCase cases[] = {
        {"Client-B", 7, session->Handle(), false, false},
        {"Client-A", 8, session->Handle(), false, false},
        {"Client-A", 7, session->Handle() ^ 1, false, false},
        // Still attached elsewhere: that connection is closed, the caller waits.
        {"client-a", 7, session->Handle(), false, true},
    };
    for (const TCase& c : cases) {
        TFakeConnection later("10.0.0.2", c.Identity, c.Thread);
        bool busy = false;
        EXPECT_EQ(server.ReconnectSession(later, c.Handle, busy), c.Reconnected) << c.Identity;
        EXPECT_EQ(busy, c.Busy) << c.Identity;
    }
    // Only the matching case closed the old connection, once; the three mismatches left it alone.
    EXPECT_EQ(original.Closes, 1);
    // Stands for the closed connection coming to its end. Only after that does the same client's
    // next attempt succeed, so a busy answer calls for a retry.
    server.DisconnectSession(session);
    TFakeConnection later("10.0.0.2", "CLIENT-A", 7);
    bool busy = true;
    EXPECT_TRUE(server.ReconnectSession(later, session->Handle(), busy));
    EXPECT_FALSE(busy);
    EXPECT_EQ(server.GetConnectedSessionCount(), 1);
}

TEST_F(TServerFixture, SessionHandlesAreNonZeroAndUnique) {
    TDataServer& server = Start();
    // The vector gets its full size at once, because the server refers to these connections and
    // they must not move.
    std::vector<TFakeConnection> connections(200);
    std::set<uint32_t> handles;
    for (TFakeConnection& connection : connections)
        handles.insert(server.AddSession(connection)->Handle());
    // The set drops duplicates, so equal sizes mean 200 different handles.
    EXPECT_EQ(handles.size(), connections.size());
    EXPECT_FALSE(handles.contains(0));
    // Not handed out in order.
    TSessionInfo first, second;
    ASSERT_TRUE(server.GetSessionInfo(1, first));
    ASSERT_TRUE(server.GetSessionInfo(2, second));
    EXPECT_NE(second.Handle, first.Handle + 1);
}

TEST_F(TServerFixture, SessionInfoCountsFromOne) {
    TDataServer& server = Start();
    TFakeConnection connection("192.0.2.5");
    connection.IsEncrypted = true;
    // Ten seconds pass before the session exists, so its creation time can be told from the
    // server's start.
    Bench.Clock->Advance(10);
    TBaseSession* session = server.AddSession(connection);
    server.SetSessionUser(session, "alice");
    TSessionInfo info;
    // With one session, both 0 and 2 are out of range and give false.
    EXPECT_FALSE(server.GetSessionInfo(0, info));
    EXPECT_FALSE(server.GetSessionInfo(2, info));
    ASSERT_TRUE(server.GetSessionInfo(1, info));
    EXPECT_EQ(info.Handle, session->Handle());
    EXPECT_EQ(info.UserName, "alice");
    EXPECT_EQ(info.CurrentAddress, "192.0.2.5");
    EXPECT_TRUE(info.Encrypted);
    // Times are counted in days, so 10 seconds are 10/86400. The tolerance of 1e-9 days is less
    // than a tenth of a millisecond.
    EXPECT_NEAR(info.Created, TestStart() + 10.0 / 86400, 1e-9);
    Bench.Clock->Advance(20);
    server.DisconnectSession(session);
    ASSERT_TRUE(server.GetSessionInfo(1, info));
    EXPECT_FALSE(info.Encrypted);
    EXPECT_EQ(info.CurrentAddress, "");
    EXPECT_EQ(info.LastAddress, "192.0.2.5");
    // The time of the disconnection, 10 + 20 = 30 seconds after the start, and not that of the
    // connection.
    EXPECT_NEAR(info.LastConnected, TestStart() + 30.0 / 86400, 1e-9);
}

TEST_F(TServerFixture, TheSweepKeepsTheFirstDeadSessionsWithinTheLimit) {
    TDataServer& server = Start();
    // An expiry of 0 switches the age rule off, so only the limit of two dead sessions decides.
    SetLimits(2, 0);
    std::vector<TFakeConnection> connections(5);
    for (std::size_t i = 0; i < connections.size(); ++i)
        DeadSession(connections[i], "user" + std::to_string(i + 1));
    TFakeConnection live;
    // A session that is still attached neither counts against the limit nor can be swept.
    server.SetSessionUser(server.AddSession(live), "live");
    Calls.clear();

    // Nobody calls the sweep here: moving the clock by the 30-second interval lets the timer do
    // it.
    Bench.Clock->Advance(30);
    EXPECT_EQ(SessionUsers(), (std::vector<std::string>{"user1", "user2", "live"}));
    const std::vector<TLogEntry> removed = Bench.Entries(lcDeadSession);
    ASSERT_EQ(removed.size(), 3u);
    for (std::size_t i = 0; i < removed.size(); ++i) {
        EXPECT_EQ(removed[i].Text, "Dead session removed");
        EXPECT_EQ(removed[i].Kind, TLogKind::Warning);
        // The first two stay, so the removed ones run from user3 to user5 in registry order.
        EXPECT_EQ(removed[i].UserName, "user" + std::to_string(i + 3));
    }
    // Each is logged out during the sweep, and freed once the sweep has let
    // the registry go.
    EXPECT_EQ(Calls, (std::vector<std::string>{"logout", "logout", "logout", "free", "free", "free"}));
}

TEST_F(TServerFixture, TheSweepRemovesSessionsDeadForLongerThanTheirExpiry) {
    struct TCase {
        uint16_t Expires;
        double DeadFor;
        bool Removed;
    };
    // The session has to be dead for longer than the expiry: 61 seconds against 60 removes it,
    // exactly 60 does not. An expiry of 0 keeps it however long it has been dead.
    const TCase cases[] = {{60, 61, true}, {60, 60, false}, {0, 100000, false}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.DeadFor);
        Start();
        // A limit of 64 keeps the count rule out of play, and an interval of 0 keeps the timer
        // quiet, so only the explicit call below can remove the session.
        SetLimits(64, c.Expires, 0);
        TFakeConnection connection;
        DeadSession(connection, "bob");
        Bench.Clock->Advance(c.DeadFor);
        Server->RemoveDeadSessions();
        EXPECT_EQ(Server->GetSessionCount(), c.Removed ? 0 : 1);
        // The server goes before the connection of this round leaves its scope, and before the
        // next round starts another.
        Server.reset();
    }
}

TEST_F(TServerFixture, AnIntervalOfZeroStopsTheSweep) {
    TDataServer& server = Start();
    // A limit of 0 makes every dead session due for removal, so only the stopped timer can be what
    // keeps this one for an hour.
    SetLimits(0, 0, 0);
    TFakeConnection connection;
    DeadSession(connection, "bob");
    Bench.Clock->Advance(3600);
    EXPECT_EQ(server.GetSessionCount(), 1);
    // Set again, the sweep comes back; while dead sessions have a grace for
    // their locks, it comes every second whatever the interval.
    SetLimits(0, 0, 10);
    // One second is enough although the interval is 10.
    Bench.Clock->Advance(1);
    EXPECT_EQ(server.GetSessionCount(), 0);
}

TEST_F(TServerFixture, AFailureWhileFreeingIsLoggedAndTheSessionGoesAllTheSame) {
    TDataServer& server = Start();
    SetLimits(0, 0);
    TFakeConnection a, b;
    // The cast holds because Factory is empty in this test, so every session is a recording one.
    auto* swept = static_cast<TRecordingSession*>(DeadSession(a, "swept"));
    swept->FailToFree = true;
    auto* removed = static_cast<TRecordingSession*>(server.AddSession(b));
    server.SetSessionUser(removed, "removed");
    removed->FailToFree = true;
    // The removal counts as done although the freeing threw: the error goes to the log and not to
    // the caller.
    EXPECT_TRUE(server.RemoveSession(removed));
    server.RemoveDeadSessions();
    EXPECT_EQ(server.GetSessionCount(), 0);
    EXPECT_EQ(Bench.Texts(lcDeadSession),
              std::vector<std::string>{"Internal error removing dead session [still busy]"});
    const std::vector<TLogEntry> closed = Bench.Entries(lcConnectionClosed);
    ASSERT_EQ(closed.size(), 1u);
    // The text and the category tell the two ways out apart, and the entry names the user even
    // though the session is gone.
    EXPECT_EQ(closed[0].Text, "Internal error removing session [still busy]");
    EXPECT_EQ(closed[0].UserName, "removed");
}

// Freeing a session closes its tables and rolls back its transaction, which
// can take long: meanwhile a new connection still registers its session and
// the registry still answers, whichever way the session left.
TEST_F(TServerFixture, ANewConnectionIsServedWhileALeavingSessionIsFreed) {
    // LoggedIn and Dead say what state the session is brought to first; Leave is then the one
    // call, or pair of calls, that makes it go and ends up freeing it.
    struct TCase {
        const char* Way;
        bool LoggedIn;
        bool Dead;
        std::function<void(TDataServer&, TBaseSession*)> Leave;
    };
    const TCase cases[] = {
        {"a connection that never logged in ends", false, false,
         [](TDataServer& server, TBaseSession* session) { server.DisconnectSession(session); }},
        {"removal", true, false,
         [](TDataServer& server, TBaseSession* session) { server.RemoveSession(session); }},
        {"an administrator removes a dead session", true, true,
         [](TDataServer& server, TBaseSession* session) { server.RemoveSessionByHandle(session->Handle()); }},
        {"an administrator's removal ends with the connection", true, false,
         [](TDataServer& server, TBaseSession* session) {
             // The session is still attached, so the removal by handle is followed by the end of
             // its connection, as the case's title says.
             server.RemoveSessionByHandle(session->Handle());
             server.DisconnectSession(session);
         }},
        {"the sweep", true, true, [](TDataServer& server, TBaseSession*) { server.RemoveDeadSessions(); }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Way);
        TFreeGate gate;
        bool gatedMade = false;
        Factory = [&](TDataServer& server) -> std::unique_ptr<TBaseSession> {
            // exchange returns the old value and sets true, so the first session of each round is
            // the gated one and those after it are recording ones that are freed without waiting.
            if (std::exchange(gatedMade, true)) return std::make_unique<TRecordingSession>(server, Calls);
            return std::make_unique<TGatedSession>(server, gate);
        };
        TDataServer& server = Start();
        server.StartServer();
        // With a limit of 0 the sweep takes any dead session. The clock is not moved in this test,
        // so the timer does not sweep before the case does.
        SetLimits(0, 0);
        TFakeConnection leaving("10.0.0.1");
        TBaseSession* session = server.AddSession(leaving);
        if (c.LoggedIn) server.SetSessionUser(session, "leaving");
        if (c.Dead) server.DisconnectSession(session);

        // The log is kept from round to round, so the entries are compared with the number before
        // this one.
        const std::size_t sweptBefore = Bench.Texts(lcDeadSession).size();
        std::thread leaver([&] { c.Leave(server, session); });
        // From here on the leaving session is known to be in the middle of its freeing and stays
        // there until the release.
        ASSERT_TRUE(gate.WaitUntilEntered());
        TFakeConnection arriving("10.0.0.2");
        // Run on a thread of its own, so that a registry blocked by the freeing shows up as a
        // timeout and does not hang the test.
        std::future<std::vector<std::string>> served = std::async(std::launch::async, [&] {
            TBaseSession* added = server.AddSession(arriving);
            server.SetSessionUser(added, "arriving");
            return SessionUsers();
        });
        // Taken while the gate is still shut; after the release a blocked call would get through
        // and prove nothing.
        const bool answered = served.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
        // Opened before anything is checked, since the join and the get below could not end while
        // the freeing holds the registry.
        gate.Release();
        leaver.join();
        EXPECT_TRUE(answered) << "the new connection waited for the free";
        // The leaving session is missing from the list, so it was taken out of the registry before
        // its freeing began.
        EXPECT_EQ(served.get(), std::vector<std::string>{"arriving"});
        // Of the five ways only the sweep writes a dead-session entry, and it has done so although
        // the others removed dead sessions too.
        EXPECT_EQ(Bench.Texts(lcDeadSession).size(), sweptBefore + (std::string(c.Way) == "the sweep" ? 1 : 0));
        // The server and then the factory go at the end of the round, because both refer to the
        // gate and the flag, which are local to it.
        Server.reset();
        Factory = nullptr;
    }
}

TEST_F(TServerFixture, AdminSessionsHaveTheirOwnRegistry) {
    TDataServer& server = Start();
    TFakeConnection admin("10.0.0.1", "console", 1), anonymous;
    TBaseSession* session = server.AddAdminSession(admin);
    server.SetAdminSessionUser(session, "Admin");
    TBaseSession* other = server.AddAdminSession(anonymous);
    // Two administration sessions exist, and the main registry counts neither.
    EXPECT_EQ(server.GetSessionCount(), 0);
    EXPECT_TRUE(server.DisconnectAdminSession(session));
    EXPECT_TRUE(server.DisconnectAdminSession(other));
    // As in the main registry, the session without a login went with its connection, while the
    // logged-in one can be reconnected below.
    EXPECT_FALSE(server.DisconnectAdminSession(other));
    TFakeConnection later("10.0.0.3", "console", 1);
    bool busy = false;
    EXPECT_TRUE(server.ReconnectAdminSession(later, session->Handle(), busy));
    EXPECT_EQ(later.Session, session);
    // The same handle means nothing to the main registry, so a session cannot cross from one port
    // to the other by its handle.
    EXPECT_FALSE(server.ReconnectSession(later, session->Handle(), busy));
    EXPECT_TRUE(server.RemoveAdminSession(session));
    EXPECT_EQ(later.Closes, 1);
    EXPECT_FALSE(server.RemoveAdminSession(session));
}

TEST_F(TServerFixture, TheLogRecordIsTheFixedLayout) {
    TDataServer& server = Start();
    std::string user;
    for (int i = 0; i < 20; ++i)
        user += "\xC3\xA9";  // 40 bytes
    // Ten characters more than the 60 the record has room for, to show the cut.
    const std::string address(70, '7');
    server.LogEvent(TLogEntry{.Time = 45351.5,
                              .Kind = TLogKind::Warning,
                              .Category = lcLoginRefused,
                              .Text = "Invalid login",
                              .ClientVersion = 42300,
                              .RemoteAddress = address,
                              .Encrypted = true,
                              .UserName = user,
                              .RequestCode = 20,
                              .ThreadId = 0x01020304,
                              .SessionHandle = 0xA1B2C3D4});
    // Entries are numbered from 1, so the count is also the number of the newest one, just
    // written.
    const int32_t count = server.GetLogCount();
    const TLogRecord record = server.GetLogRecord(count);
    ASSERT_EQ(record.size(), 416u);
    // Copies a stretch of the record, so that a field can be compared with its expected bytes.
    auto bytes = [&record](std::size_t offset, std::size_t count) {
        return std::vector<uint8_t>(record.begin() + offset, record.begin() + offset + count);
    };
    double when;
    // The time is the first eight bytes, copied out as a double because the record is a plain byte
    // array.
    std::memcpy(&when, record.data(), 8);
    EXPECT_EQ(when, 45351.5);
    EXPECT_EQ(record[8], 1);
    EXPECT_EQ(record[9], 12);
    // Texts are stored as a length byte followed by their characters: 13 here, then "Invalid
    // login" in bytes 11 to 23. The next field starts at 266, which leaves 255 bytes for the text.
    EXPECT_EQ(record[10], 13);
    EXPECT_EQ(std::string(record.begin() + 11, record.begin() + 24), "Invalid login");
    EXPECT_EQ(bytes(266, 8), (std::vector<uint8_t>{0x68, 0xA6, 0, 0, 0, 0, 0, 0}));
    // Numbers are stored with the low byte first: the client version 42300 is 0xA53C and appears
    // as 3C A5.
    EXPECT_EQ(bytes(274, 8), (std::vector<uint8_t>{0x3C, 0xA5, 0, 0, 0, 0, 0, 0}));
    // The length byte gives the 60 characters kept, not the 70 passed in. One length byte and 60
    // characters lead from 282 to the encryption flag at 343.
    EXPECT_EQ(record[282], 60);
    EXPECT_EQ(std::string(record.begin() + 283, record.begin() + 343), address.substr(0, 60));
    EXPECT_EQ(record[343], 1);
    // The user name is cut at 30 bytes, on a character boundary.
    EXPECT_EQ(record[344], 30);
    // Each character takes two bytes, so 30 bytes hold exactly 15 of the 20.
    EXPECT_EQ(std::string(record.begin() + 345, record.begin() + 375), user.substr(0, 30));
    EXPECT_EQ(bytes(375, 2), (std::vector<uint8_t>{20, 0}));
    EXPECT_EQ(record[377], 13);
    // The request's name is stored beside its number 20, so a reader of the record needs no table
    // of codes.
    EXPECT_EQ(std::string(record.begin() + 378, record.begin() + 391), "REQUEST_LOGIN");
    EXPECT_EQ(bytes(408, 4), (std::vector<uint8_t>{4, 3, 2, 1}));
    // The session handle fills the last four bytes, 412 to 415, and so ends the record of 416.
    EXPECT_EQ(bytes(412, 4), (std::vector<uint8_t>{0xD4, 0xC3, 0xB2, 0xA1}));

    // Outside the store's range the record stays zero-filled.
    EXPECT_EQ(server.GetLogRecord(count + 1), TLogRecord{});
    // Without log hooks entries are dropped.
    Bench.Log.Uninstall();
    // With no hooks the call simply returns, and the count reads 0 although entries were written
    // before.
    server.LogEvent(TLogKind::Information, lcLogin, "Login");
    EXPECT_EQ(server.GetLogCount(), 0);
}

TEST_F(TServerFixture, ADamagedConfigurationRefusesTheStartAndStaysOnDisk) {
    // Written before the server exists, under the name the settings lead to, so the constructor
    // finds it.
    WriteBytes(Bench.Dir.File("dbsrvr.scf"), {0x68, 0xA6, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
    const std::vector<uint8_t> before = ReadBytes(Bench.Dir.File("dbsrvr.scf"));
    EXPECT_THROW(Start(), EDatabaseError);
    // Equal bytes mean that the refused start did not put a new configuration in the damaged
    // file's place.
    EXPECT_EQ(ReadBytes(Bench.Dir.File("dbsrvr.scf")), before);
    EXPECT_EQ(Bench.Entries(lcConfiguration).back().Kind, TLogKind::Error);
}

TEST_F(TServerFixture, AChangedConfigurationIsSavedOnceMoreAtTheEnd) {
    TServerSettings settings = Settings();
    // Blanks around the name are dropped and the extension is put in lower case, as the file found
    // below shows.
    settings.ConfigFileName = "  custom.SCF ";
    Start(settings);
    ASSERT_TRUE(Exists(Bench.Dir.File("custom.scf")));
    // The .scb file keeps the state before the latest save, so it is absent after the first one
    // and its presence later proves a second.
    EXPECT_FALSE(Exists(Bench.Dir.File("custom.scb")));
    Server.reset();
    // The new configuration was saved when it was made and again at the end.
    EXPECT_EQ(ReadBytes(Bench.Dir.File("custom.scb")), ReadBytes(Bench.Dir.File("custom.scf")));
    // A separate configuration object reads the file with the password from the settings, which
    // shows that the saved file can be opened without the server that wrote it.
    TConfiguration reread(Bench.Engine, *Bench.Clock);
    reread.SetFileName(Bench.Dir.File("custom.scf"));
    reread.SetPassword("conf");
    EXPECT_EQ(reread.LoadFromFile(), TConfigLoad::Loaded);
    EXPECT_TRUE(reread.IsAdministrator("Admin"));
}

TEST_F(TServerFixture, TheEngineCreatesItsServerWhenItStartsAndFreesItWhenItStops) {
    // Only tells the engine how to make its server; the object itself appears with StartEngine.
    InstallDataServer(Bench.Engine, TServerEnvironment{.Clock = Bench.Clock});
    Bench.Engine.StartEngine("vdb.lck", Settings());
    // The engine knows its server through a more general type, so the cast also proves which kind
    // was created.
    auto* server = dynamic_cast<TDataServer*>(Bench.Engine.Server());
    ASSERT_NE(server, nullptr);
    Bench.Engine.StartAdminServer();
    Bench.Engine.StartServer();
    EXPECT_EQ(server->GetUpTime(), 0);
    EXPECT_TRUE(Exists(Bench.Dir.File("dbsrvr.scf")));
    Bench.Engine.StopEngine();
    // The engine has freed the server, so the local pointer must not be used after this point.
    EXPECT_EQ(Bench.Engine.Server(), nullptr);
    // No listener was stopped by hand: stopping the engine closes both, the main one first and the
    // administration one after it.
    EXPECT_EQ(Bench.Texts(lcListenerStop),
              (std::vector<std::string>{"Stopping server on address 127.0.0.1 and port 0",
                                        "Stopping admin server on address 127.0.0.1 and port 0"}));

    // A damaged configuration fails the engine's start.
    WriteBytes(Bench.Dir.File("dbsrvr.scf"), {1, 2, 3});
    EXPECT_THROW(Bench.Engine.StartEngine("vdb.lck", Settings()), EDatabaseError);
    // The failed start leaves the engine inactive and not half started.
    EXPECT_FALSE(Bench.Engine.Active());
}

}  // namespace
}  // namespace vesora::testing
