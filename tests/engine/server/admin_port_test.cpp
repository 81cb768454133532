// The admin port: who may connect, log in and reattach, with the status each
// refusal answers and its log entry; the administrators' requests driven by
// the project's own client (an engine session in remote mode pointed at the
// admin port, enciphered), each change checked in a fresh load of the
// configuration file and by the independent Python reader; the log, the main
// listener and the main port's sessions watched and removed while their
// threads work; and the reply bytes read by a client written apart in Python.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <variant>

#include "engine/core/data_engine.h"
#include "engine/core/data_session.h"
#include "engine/server/server_session.h"
#include "server_harness.h"
#include "server_test_support.h"
#include "tests/support/test_data_dir.h"

namespace vesora::testing {
namespace {

// Starts a fresh server harness per test, per table row in the admission test, fills in the same
// three users and sends requests over real connections. Raw clients build single frames and look
// at statuses and closed connections. TAdminClient wraps an engine session and turns raised errors
// into codes that the tables can compare. A raw client has to connect, switch its cipher on and
// log in, in that order, before its requests are served. Two atomics tie the session test to a
// request handler that it holds open; time moves when a test advances the harness clock.
std::string Wire() { return THarnessOptions().EncryptionPassword; }

// A fresh TConfiguration and the Python reader both open the saved file with this password, so it
// has to equal the one the harness saves under; otherwise the reload does not come back as Loaded.
constexpr const char* ConfigPassword = "clef de la configuration";

// An enciphered CONNECT to the admin port; the reply. Frames after it are
// enciphered both ways.
TWireFrame AdminConnect(TRawClient& client, int64_t version = 42600, bool encrypted = true) {
    // The cipher goes on after the reply has been read, because CONNECT and its answer travel in
    // the clear; switching it on earlier would garble the handshake. It goes on for a refused
    // CONNECT too, so callers look at the reply's Code before going further.
    TWireFrame reply = client.Connect(version, encrypted);
    if (encrypted) client.Encipher(Wire());
    return reply;
}

// Returns the status of the login alone. A refused CONNECT is recorded as a failure here, yet the
// login is still sent, so a row that expects a refused CONNECT calls AdminConnect directly.
uint16_t AdminLogin(TRawClient& client, const std::string& user, const std::string& password) {
    EXPECT_EQ(AdminConnect(client).Code, 0);
    return client.Login(user, password, Wire());
}

// The three differ in what the tests need: root is an administrator with room for 100 connections,
// ana is no administrator, and solo is one with a limit of 1, so that a single login anywhere uses
// up his allowance. With the server's own Admin they make the four names that REQUEST_GETUSERNAMES
// answers.
void AddAdministrators(TServerHarness& harness) {
    harness.AddUser("root", "racine", 100, true);
    harness.AddUser("ana", "secreta");
    harness.AddUser("solo", "uno", 1, true);
}

// --- Who may connect and log in -------------------------------------------------------------------------

struct TAdminAdmissionCase {
    const char* Name;
    // May be empty, and is tested before it is called. It runs before the client opens its
    // connection, so a blocked address is already in force when the server sees it.
    std::function<void(TServerHarness&)> Setup;
    // Runs the steps; the status of the last reply.
    std::function<uint16_t(TServerHarness&, TRawClient&)> Action;
    uint16_t Status;
    // Whether the refusal also ends the connection. Refusals at CONNECT do, while a refused login
    // leaves the client connected.
    bool Closed;
    // Together with Category this picks the log entries to check; the user, address and kind are
    // then compared on the entries picked.
    const char* LogText;
    uint8_t Category;
    const char* LogUser;
};

// Each row gets its own harness, so neither a changed configuration nor the log of one row can
// reach the next. The row's action yields the status, then the connection is probed for being
// closed or alive, and last the log is searched.
TEST(AdminPort, EachAdmissionRuleAnswersItsStatusAndLogsItsRefusal) {
    const TAdminAdmissionCase cases[] = {
        {"plain, though the server takes plain connections", {},
         [](auto&, auto& c) { return AdminConnect(c, 42600, false).Code; }, VDB_REMOTEENCRYPTREQ, true,
         "Admin connection rejected, encrypted connection required", lcConnectionRefused, ""},
        {"version 5.00", {}, [](auto&, auto& c) { return AdminConnect(c, 50000).Code; }, VDB_REMOTEVERSION, true,
         "Connection rejected, incorrect client version", lcConnectionRefused, ""},
        {"version 4.00", {}, [](auto&, auto& c) { return AdminConnect(c, 40000).Code; }, 0, false,
         "Admin connection accepted", lcConnectionAccepted, ""},
        {"127.* blocked", [](auto& h) { h.Configure([](TServerConfig& config) { config.BlockedAddresses = {"127.*"}; }); },
         [](auto&, auto& c) { return AdminConnect(c).Code; }, VDB_REMOTEADDRESSBLOCK, true,
         "Admin connection rejected, address is blocked", lcAddressBlocked, ""},
        {"an administrator", {}, [](auto&, auto& c) { return AdminLogin(c, "root", "racine"); }, 0, false, "Admin login",
         lcLogin, "root"},
        {"an administrator while logins are denied",
         [](auto& h) { h.Configure([](TServerConfig& config) { config.DenyLogins = true; }); },
         [](auto&, auto& c) { return AdminLogin(c, "root", "racine"); }, 0, false, "Admin login", lcLogin, "root"},
        {"the right password of a user who is no administrator", {},
         [](auto&, auto& c) { return AdminLogin(c, "ana", "secreta"); }, VDB_REMOTENOTADMIN, false,
         "Invalid admin login", lcLoginRefused, "ana"},
        {"a wrong password", {}, [](auto&, auto& c) { return AdminLogin(c, "root", "Racine"); }, VDB_REMOTEINVLOGIN,
         false, "Invalid admin login", lcLoginRefused, "root"},
        {"an administrator at his limit",
         {},
         [](auto& h, auto& c) {
             // This main-port connection has to stay open until the lambda returns, since it holds
             // solo's one place. With the count at 1 and the limit at 1 the admin login is
             // refused, and the count read afterwards is still 1, not 2.
             TRawClient main(h.Port());
             EXPECT_EQ(main.Connect().Code, 0);
             EXPECT_EQ(main.Login("solo", "uno", Wire()), 0);
             const uint16_t status = AdminLogin(c, "solo", "uno");
             EXPECT_EQ(h.UserConnections("solo"), 1u) << "the refusal counts nothing";
             return status;
         },
         VDB_REMOTEMAXCONNECT, false, "Connection rejected, max user connections reached", lcConnectionRefused, "solo"},
    };
    for (const TAdminAdmissionCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TServerHarness harness;
        AddAdministrators(harness);
        if (c.Setup) c.Setup(harness);
        TRawClient client(harness.AdminPort());
        EXPECT_EQ(c.Action(harness, client), c.Status);
        if (c.Closed) {
            EXPECT_TRUE(client.ServerClosed());
        } else {
            // 5555 is a code that no request has, so it answers VDB_REMOTEINVREQUEST whether or
            // not the client is logged in. Getting any answer proves that the connection survived.
            EXPECT_EQ(client.Exchange(5555).Code, VDB_REMOTEINVREQUEST) << "the connection stays";
        }
        // The log also holds entries of earlier steps, such as the accepted connection before a
        // refused login. Those are skipped, and the flag makes sure that the loop did not pass by
        // matching nothing.
        bool found = false;
        for (const TLogEntry& entry : harness.LogEntries()) {
            if (entry.Text != c.LogText || entry.Category != c.Category) continue;
            found = true;
            EXPECT_EQ(entry.UserName, c.LogUser);
            EXPECT_EQ(entry.RemoteAddress, "127.0.0.1");
            // The kind follows from the status: 0 is logged as Information, a refusal as Warning.
            EXPECT_EQ(entry.Kind, c.Status == 0 ? TLogKind::Information : TLogKind::Warning);
        }
        EXPECT_TRUE(found) << c.LogText;
    }
}

// Walks one request through three states, before CONNECT, connected, and logged in. The first two
// refusals carry the same status, so a client cannot tell from it which step it has missed.
TEST(AdminPort, RequestsNeedALoggedInAdministratorAndUnservedCodesAreInvalid) {
    TServerHarness harness;
    AddAdministrators(harness);
    TRawClient early(harness.AdminPort());
    EXPECT_EQ(early.Exchange(REQUEST_GETUSERNAMES).Code, VDB_REMOTEINVREQUEST) << "no session yet";
    TRawClient client(harness.AdminPort());
    ASSERT_EQ(AdminConnect(client).Code, 0);
    EXPECT_EQ(client.Exchange(REQUEST_GETUSERNAMES).Code, VDB_REMOTEINVREQUEST) << "not logged in";
    EXPECT_EQ(client.Login("root", "racine", Wire()), 0);
    EXPECT_EQ(client.Exchange(REQUEST_SESSIONPARAMS).Code, 0);
    // These are refused although the administrator is logged in, so here it is the code that is
    // refused and not the user. The literal is written as uint16_t because the braced list needs
    // one element type; a plain 5555 would be an int and would not compile beside the constants.
    for (const uint16_t code : {REQUEST_GETMAINTHREADCACHESIZE, REQUEST_GETADMINTHREADCACHESIZE, uint16_t{5555},
                                REQUEST_GETTABLENAMES}) {
        SCOPED_TRACE(code);
        EXPECT_EQ(client.Exchange(code).Code, VDB_REMOTEINVREQUEST);
    }
    const TWireFrame names = client.Exchange(REQUEST_GETUSERNAMES);
    EXPECT_EQ(names.Code, 0);
    // A list reply starts with its count as an int32, followed by that many names, here 4 and four
    // names.
    EXPECT_EQ(names.Values, (std::vector<std::string>{Value<int32_t>(4), "Admin", "ana", "root", "solo"}));
    // A main-port connection has no admin requests.
    TRawClient main(harness.Port());
    // The same administrator sends the same request on the main port and is refused, so the right
    // to it hangs on the port as well as on the user.
    ASSERT_EQ(main.Connect().Code, 0);
    ASSERT_EQ(main.Login("root", "racine", Wire()), 0);
    EXPECT_EQ(main.Exchange(REQUEST_GETUSERNAMES).Code, VDB_REMOTEINVREQUEST);
}

// Follows one session handle from its CONNECT to its logout. The steps share solo's limit of 1, so
// the count has to be back at 0 before the next step that depends on it, or a refusal would come
// for the wrong reason.
TEST(AdminPort, LogoutClosesTheConnectionAndAnEndedOneKeepsALoggedInSessionForItsReconnection) {
    TServerHarness harness;
    AddAdministrators(harness);
    // Sends the reconnection in the clear and turns the cipher on once it is accepted, as
    // AdminConnect does after a CONNECT. After a refusal the cipher stays off. Each attempt needs
    // a new client, because a refused one is closed by the server.
    auto reconnect = [](TRawClient& client, uint32_t handle, bool encrypted = true) {
        TWireFrame reply = client.Exchange(REQUEST_RECONNECT, {Value<int64_t>(42600), Value<uint32_t>(handle),
                                                               Value<uint8_t>(encrypted ? 1 : 0), "poste42",
                                                               Value<int32_t>(1)});
        if (encrypted && reply.Code == 0) client.Encipher(Wire());
        return reply.Code;
    };
    uint32_t handle = 0;
    {
        TRawClient client(harness.AdminPort());
        const TWireFrame accepted = AdminConnect(client);
        ASSERT_EQ(accepted.Code, 0);
        // The session handle is the first four bytes of the first value in the CONNECT reply. It
        // is kept outside the block because it has to outlive the connection that obtained it.
        std::memcpy(&handle, accepted.Values.at(0).data(), 4);
        ASSERT_EQ(client.Login("solo", "uno", Wire()), 0);
        EXPECT_EQ(harness.UserConnections("solo"), 1u);
    }
    // Leaving the block dropped the connection without a LOGOUT, so the session stays while its
    // connection is gone. The server notices the drop on its own thread, hence the waits; going on
    // too early would find solo still counted.
    ASSERT_TRUE(TServerHarness::WaitUntil([&] { return harness.UserConnections("solo") == 0; }));
    ASSERT_TRUE(TServerHarness::WaitUntil([&] { return harness.Logged("Admin connection closed"); }));

    // Plain, blocked, at the user's limit, unknown: each refused and closed.
    {
        TRawClient plain(harness.AdminPort());
        EXPECT_EQ(reconnect(plain, handle, false), VDB_REMOTEENCRYPTREQ);
        EXPECT_TRUE(plain.ServerClosed());
        EXPECT_TRUE(harness.Logged("Admin re-connection rejected, encrypted connection required"));
    }
    {
        // The main-port login takes solo's single place, so the reconnection is refused with
        // VDB_REMOTEMAXCONNECT even though its handle is good.
        TRawClient main(harness.Port());
        ASSERT_EQ(main.Connect().Code, 0);
        ASSERT_EQ(main.Login("solo", "uno", Wire()), 0);
        TRawClient limited(harness.AdminPort());
        EXPECT_EQ(reconnect(limited, handle), VDB_REMOTEMAXCONNECT);
        EXPECT_TRUE(limited.ServerClosed());
        EXPECT_EQ(harness.UserConnections("solo"), 1u) << "the refusal counts nothing";
    }
    // The main-port client has just gone out of scope. Without this wait the last reconnection
    // could still meet a count of 1 and be refused.
    ASSERT_TRUE(TServerHarness::WaitUntil([&] { return harness.UserConnections("solo") == 0; }));
    {
        TRawClient unknown(harness.AdminPort());
        EXPECT_EQ(reconnect(unknown, handle + 1), VDB_REMOTECONNECT);
        EXPECT_TRUE(unknown.ServerClosed());
        EXPECT_TRUE(harness.Logged("Admin re-connection rejected, session not found"));
    }
    harness.Configure([](TServerConfig& config) { config.BlockedAddresses = {"127.0.0.1"}; });
    {
        TRawClient blocked(harness.AdminPort());
        EXPECT_EQ(reconnect(blocked, handle), VDB_REMOTEADDRESSBLOCK);
        EXPECT_TRUE(harness.Logged("Admin re-connection rejected, address is blocked"));
    }
    // The block has to be lifted before the final reconnection, which comes from the same loopback
    // address.
    harness.Configure([](TServerConfig& config) { config.BlockedAddresses.clear(); });

    // The session left detached by the refusals is taken up where it stood.
    TRawClient client(harness.AdminPort());
    // No Login follows: the session kept its user, so the count rises to 1 again and the next
    // request is served. It also shows that the refused attempts with this handle did not use the
    // session up.
    ASSERT_EQ(reconnect(client, handle), 0);
    EXPECT_TRUE(harness.Logged("Admin re-connection accepted"));
    EXPECT_EQ(harness.UserConnections("solo"), 1u);
    EXPECT_EQ(client.Exchange(REQUEST_GETSERVERNAME).Values, std::vector<std::string>{"DBSRVR"});
    // Sent without reading a reply, since what is checked is that the server closes the
    // connection.
    client.Send(REQUEST_LOGOUT);
    EXPECT_TRUE(client.ServerClosed());
    EXPECT_EQ(harness.LogTexts(lcLogout), std::vector<std::string>{"Logout"});
    ASSERT_TRUE(TServerHarness::WaitUntil([&] { return harness.UserConnections("solo") == 0; }));
    TRawClient after(harness.AdminPort());
    // A logged-out handle answers the same status as one that was not known, unlike the dropped
    // connection above, whose handle could be taken up again.
    EXPECT_EQ(reconnect(after, handle), VDB_REMOTECONNECT) << "a logout frees the session";
}

// --- The administrators' requests through the project's client -------------------------------------------

// An engine session in remote mode logged in on the admin port, enciphered.
struct TAdminClient {
    // Connects and logs in at once, so a constructed client is ready for requests. An error raised
    // by either step leaves the constructor, because Call's handler covers later requests only.
    // The defaults are root's, matching AddAdministrators.
    explicit TAdminClient(TServerHarness& harness, const std::string& user = "root",
                          const std::string& password = "racine")
        : Remote(harness, user, password, true, harness.AdminPort()) {
        Remote.Session.Connect();
        Remote.Session.Login();
    }

    // Sends the request with its values; 0, or the code of the error it
    // raised (its names in Context: user|database|procedure|event).
    uint16_t Call(uint16_t code, const std::vector<std::string>& values = {},
                  const std::function<void(TRemoteCall&)>& read = {}) {
        // Cleared first, so that after a success no names of an earlier error are left to be
        // compared.
        Context.clear();
        try {
            TRemoteCall call(Remote.Session, code);
            // Each value goes out as bytes with its length and not as a C string. Int32(3), for
            // instance, contains zero bytes that would otherwise cut it short.
            for (const std::string& value : values) call.Add(value.data(), static_cast<int32_t>(value.size()));
            call.Execute();
            // The reader runs while the call object still exists and inside the try block, so an
            // error raised while reading the reply comes back as a code too.
            if (read) read(call);
            return 0;
        } catch (const EVdbEngineError& error) {
            Context = error.ErrorUserName + "|" + error.ErrorDatabaseName + "|" + error.ErrorProcedureName + "|" +
                      error.ErrorEventName;
            return error.ErrorCode;
        }
    }
    // The values of the reply, whole.
    std::vector<std::string> Values(uint16_t code, const std::vector<std::string>& values = {}) {
        // Reads values until the position reaches the reply's length, so the caller need not know
        // how many there are and a surplus value shows up in the comparison. A refused request
        // records a failure and gives an empty vector.
        std::vector<std::string> found;
        EXPECT_EQ(Call(code, values,
                       [&](TRemoteCall& call) {
                           while (Remote.Session.ReplyPosition() < Remote.Session.ReplyLength())
                               found.push_back(call.ReadBytes());
                       }),
                  0);
        return found;
    }

    TRemoteClientSession Remote;
    std::string Context;
};

std::string Flag(bool value) { return Value<uint8_t>(value ? 1 : 0); }
std::string Int16(int16_t value) { return Value<int16_t>(value); }
std::string Int32(int32_t value) { return Value<int32_t>(value); }
// Dates and times travel as the eight bytes of a double, so the tests compare them bit for bit.
std::string Date(TDateTime value) { return Value<double>(value); }
std::string Bytes(std::initializer_list<uint8_t> bytes) { return std::string(bytes.begin(), bytes.end()); }

// The configuration keeps database folders with backslashes, while the harness gives them with
// slashes: a/b is expected back as a\b.
std::string Backslashed(std::string path) {
    std::replace(path.begin(), path.end(), '/', '\\');
    return path;
}

// The values of ADDEVENT after the name.
std::vector<std::string> EventValues() {
    // The order is the wire's: description, run type, start and end date, start and end time, an
    // int16, seven day flags, day of month, day of week, and twelve month flags. REQUEST_GETEVENT
    // answers the same order with the last run added, so one vector serves for sending and for
    // comparing.
    return {"Copie de nuit", Value<uint8_t>(rtWeekly), Date(EncodeDate(2024, 1, 1)), Date(EncodeDate(2024, 12, 31)),
            Date(EncodeTime(2, 0, 0, 0)), Date(EncodeTime(2, 30, 0, 0)), Int16(2), Bytes({0, 1, 0, 0, 1, 0, 0}),
            Value<uint8_t>(36), Value<uint8_t>(6), Bytes({1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1})};
}

// Takes the vector by value, so the caller's own copy stays without the name and can be compared
// with a reply later.
std::vector<std::string> Prepend(std::string first, std::vector<std::string> rest) {
    rest.insert(rest.begin(), std::move(first));
    return rest;
}

// The saved form of EventValues, to be changed together with it. The run type rtWeekly is written
// as 3, the day flags 0,1,0,0,1,0,0 become 0100100, and the twelve month flags become
// 111000000001. The closing DateBits(0) is the last run of an event that has not run yet.
std::string EventLine() {
    return "event\tnightly\tCopie de nuit\t3\t" + DateBits(EncodeDate(2024, 1, 1)) + "\t" +
           DateBits(EncodeDate(2024, 12, 31)) + "\t" + DateBits(EncodeTime(2, 0, 0, 0)) + "\t" +
           DateBits(EncodeTime(2, 30, 0, 0)) + "\t2\t0100100\t36\t6\t111000000001\t" + DateBits(0);
}

// One step of a sequence, not a case that stands alone: the rows run in order against one server,
// and later rows use what earlier ones stored.
struct TConfigRequestCase {
    const char* Name;
    uint16_t Code;
    std::vector<std::string> Values;
    uint16_t Status;
    std::string Context;  // of the error: user|database|procedure|event
    // When empty, the file is not read for this row. For a refused request it can name a line that
    // must still be there, which proves that nothing was changed.
    std::string Line;     // a line of the saved configuration after it ("" none)
    // Set to false by the deletions, which expect the line to be gone from the file.
    bool Present = true;
};

// Rows must keep their order: bruno is added, refused as a duplicate, changed and at last deleted,
// and the entries of ventes need the database row before them. Names are matched without regard to
// case but saved as first given, so a change sent for Bruno still yields a line that starts with
// user and bruno.
TEST(AdminPort, EachConfigurationRequestChangesAndSavesOrAnswersItsError) {
    TServerHarness harness;
    AddAdministrators(harness);
    TAdminClient admin(harness);
    const std::string ventes = harness.Folder("ventes");
    std::ofstream(harness.Folder("plain-file")) << "x";
    // A path beneath a regular file cannot become a folder, which gives a failure that does not
    // depend on the rights of the user running the test.
    const std::string impossible = harness.Folder("plain-file") + "/sub";

    // The settings rows trace one line. It starts as 0, 100, 20, 30, 43200, 64 and stays so
    // through three refused lists. The accepted row sends 0, 50, 10, 5, 600, 3 and is saved with
    // 60 in place of 10. The two malformed rows that follow send a true flag, yet the line keeps
    // its leading 0: a bad address count is found before any setting is applied.
    const TConfigRequestCase cases[] = {
        {"a user without a name", REQUEST_ADDUSER, {"", "pw", "", Flag(false), Int16(5)}, VDB_REMOTEINVUSER, "|||", ""},
        {"a user", REQUEST_ADDUSER, {"bruno", "pw", "Bruno B.", Flag(false), Int16(5)}, 0, "",
         "user\tbruno\t\tpw\tBruno B.\t0\t5"},
        {"the same user in capitals", REQUEST_ADDUSER, {"BRUNO", "x", "", Flag(false), Int16(5)}, VDB_REMOTEDUPUSER,
         "BRUNO|||", ""},
        {"a user changed through another case", REQUEST_MODIFYUSER, {"Bruno", "pw2", "B.", Flag(true), Int16(7)}, 0,
         "", "user\tbruno\t\tpw2\tB.\t1\t7"},
        {"an unknown user changed", REQUEST_MODIFYUSER, {"zoe", "pw", "", Flag(false), Int16(1)}, VDB_REMOTENOUSER,
         "zoe|||", ""},
        {"an unknown user deleted", REQUEST_DELETEUSER, {"zoe"}, VDB_REMOTENOUSER, "zoe|||", ""},
        {"an unknown user read", REQUEST_GETUSER, {"zoe"}, VDB_REMOTENOUSER, "zoe|||", ""},
        {"a database named memory", REQUEST_ADDDB, {"memory"}, VDB_REMOTEINVDB, "|memory||", ""},
        {"a database named REMOTE_QUERY", REQUEST_ADDDB, {"REMOTE_QUERY"}, VDB_REMOTEINVDB, "|REMOTE_QUERY||", ""},
        {"a database without a name", REQUEST_ADDDB, {""}, VDB_REMOTEINVDB, "|||", ""},
        {"a database whose folder cannot be made", REQUEST_ADDDB, {"stock", "", impossible}, VDB_REMOTEINVDB,
         "|stock||", ""},
        {"a database, its folder made", REQUEST_ADDDB, {"ventes", "Ventes", ventes}, 0, "",
         "database\tventes\tVentes\t" + Backslashed(ventes)},
        {"the same database again", REQUEST_ADDDB, {"Ventes", "", ventes}, VDB_REMOTEDUPDB, "|Ventes||", ""},
        {"an unknown database changed", REQUEST_MODIFYDB, {"nada", "", ventes}, VDB_REMOTENODB, "|nada||", ""},
        {"a database moved where no folder can be", REQUEST_MODIFYDB, {"ventes", "", impossible}, VDB_REMOTEINVDB,
         "|ventes||", ""},
        {"an unknown database deleted", REQUEST_DELETEDB, {"nada"}, VDB_REMOTENODB, "|nada||", ""},
        {"an unknown database read", REQUEST_GETDB, {"nada"}, VDB_REMOTENODB, "|nada||", ""},
        {"the entries of an unknown database", REQUEST_GETDBUSERNAMES, {"nada"}, VDB_REMOTENODB, "|nada||", ""},
        // The empty entry is refused before the rights are read: none are sent.
        {"an entry without a name", REQUEST_ADDDBUSER, {"ventes", ""}, VDB_REMOTEINVDBUSER, "|ventes||", ""},
        {"an entry of an unknown database", REQUEST_ADDDBUSER, {"nada", "ana", Int32(3)}, VDB_REMOTENODB, "|nada||", ""},
        {"an entry", REQUEST_ADDDBUSER, {"ventes", "ana", Int32(3)}, 0, "", "dbuser\tventes\tana\t3"},
        {"the same entry in capitals", REQUEST_ADDDBUSER, {"ventes", "ANA", Int32(1)}, VDB_REMOTEDUPDBUSER,
         "ANA|ventes||", ""},
        {"an unknown entry changed", REQUEST_MODIFYDBUSER, {"ventes", "bob", Int32(1)}, VDB_REMOTENODBUSER,
         "bob|ventes||", ""},
        {"an entry of an unknown database changed", REQUEST_MODIFYDBUSER, {"nada", "ana", Int32(1)}, VDB_REMOTENODB,
         "|nada||", ""},
        {"an unknown entry deleted", REQUEST_DELETEDBUSER, {"ventes", "bob"}, VDB_REMOTENODBUSER, "bob|ventes||", ""},
        {"an unknown entry read", REQUEST_GETDBUSER, {"ventes", "bob"}, VDB_REMOTENODBUSER, "bob|ventes||", ""},
        {"an entry changed", REQUEST_MODIFYDBUSER, {"ventes", "Ana", Int32(2047)}, 0, "", "dbuser\tventes\tana\t2047"},
        {"a procedure without a name", REQUEST_ADDPROC, {"", ""}, 11299, "|||", ""},
        {"a procedure", REQUEST_ADDPROC, {"purge", "Purge"}, 0, "", "procedure\tpurge\tPurge"},
        {"the same procedure", REQUEST_ADDPROC, {"PURGE", ""}, 11301, "||PURGE|", ""},
        {"an unknown procedure changed", REQUEST_MODIFYPROC, {"x", ""}, 11300, "||x|", ""},
        {"an unknown procedure read", REQUEST_GETPROC, {"x"}, 11300, "||x|", ""},
        {"a procedure entry without a name", REQUEST_ADDPROCUSER, {"purge", ""}, 11302, "||purge|", ""},
        {"an entry of an unknown procedure", REQUEST_ADDPROCUSER, {"x", "a*", Int32(1)}, 11300, "||x|", ""},
        {"a procedure entry", REQUEST_ADDPROCUSER, {"purge", "a*", Int32(1)}, 0, "", "procuser\tpurge\ta*\t1"},
        {"the same procedure entry", REQUEST_ADDPROCUSER, {"purge", "A*", Int32(1)}, 11304, "A*||purge|", ""},
        {"an unknown procedure entry changed", REQUEST_MODIFYPROCUSER, {"purge", "zz", Int32(1)}, 11303, "zz||purge|",
         ""},
        {"an unknown procedure entry deleted", REQUEST_DELETEPROCUSER, {"purge", "zz"}, 11303, "zz||purge|", ""},
        {"an event without a name", REQUEST_ADDEVENT, Prepend("", EventValues()), 11305, "|||", ""},
        {"an event", REQUEST_ADDEVENT, Prepend("nightly", EventValues()), 0, "", EventLine()},
        {"the same event", REQUEST_ADDEVENT, Prepend("NIGHTLY", EventValues()), 11307, "|||NIGHTLY", ""},
        {"an unknown event changed", REQUEST_MODIFYEVENT, Prepend("x", EventValues()), 11306, "|||x", ""},
        {"an unknown event deleted", REQUEST_DELETEEVENT, {"x"}, 11306, "|||x", ""},
        {"an unknown event read", REQUEST_GETEVENT, {"x"}, 11306, "|||x", ""},
        // Lists that would shut out the administrator's own address (the
        // loopback) are refused and the settings stay as they were.
        {"settings authorising no address", REQUEST_MODIFYCONFIG,
         {Flag(false), Int16(50), Int16(90), Int16(5), Int16(600), Int16(3), "", Int32(0), Int32(0)},
         VDB_REMOTEADDRESSBLOCK, "|||", "limits\t0\t100\t20\t30\t43200\t64"},
        {"settings authorising other addresses only", REQUEST_MODIFYCONFIG,
         {Flag(false), Int16(50), Int16(90), Int16(5), Int16(600), Int16(3), "", Int32(1), "10.*", Int32(0)},
         VDB_REMOTEADDRESSBLOCK, "|||", "limits\t0\t100\t20\t30\t43200\t64"},
        {"settings blocking the administrator's address", REQUEST_MODIFYCONFIG,
         {Flag(false), Int16(50), Int16(90), Int16(5), Int16(600), Int16(3), "", Int32(1), "*", Int32(1), "127.0.*"},
         VDB_REMOTEADDRESSBLOCK, "|||", "limits\t0\t100\t20\t30\t43200\t64"},
        {"settings with a time-out of 10 s, kept as 60", REQUEST_MODIFYCONFIG,
         {Flag(false), Int16(50), Int16(10), Int16(5), Int16(600), Int16(3), harness.Folder("temp"), Int32(2), "127.*",
          "10.0.0.*", Int32(1), "10.0.0.9"},
         0, "", "limits\t0\t50\t60\t5\t600\t3"},
        {"settings announcing more addresses than they hold", REQUEST_MODIFYCONFIG,
         {Flag(true), Int16(50), Int16(90), Int16(5), Int16(600), Int16(3), "", Int32(2000000000), "127.*"},
         VDB_UNCOMPRESS, "|||", "limits\t0\t50\t60\t5\t600\t3"},
        {"settings with a negative count", REQUEST_MODIFYCONFIG,
         {Flag(true), Int16(50), Int16(90), Int16(5), Int16(600), Int16(3), "", Int32(-1)}, VDB_REMOTEINVREQUEST,
         "|||", "limits\t0\t50\t60\t5\t600\t3"},
        {"an entry deleted", REQUEST_DELETEDBUSER, {"ventes", "ana"}, 0, "", "dbuser\tventes\tana\t2047", false},
        {"a procedure entry deleted", REQUEST_DELETEPROCUSER, {"purge", "A*"}, 0, "", "procuser\tpurge\ta*\t1", false},
        {"a procedure deleted", REQUEST_DELETEPROC, {"Purge"}, 0, "", "procedure\tpurge\tPurge", false},
        {"an event deleted", REQUEST_DELETEEVENT, {"Nightly"}, 0, "", EventLine(), false},
        {"a database deleted", REQUEST_DELETEDB, {"VENTES"}, 0, "", "database\tventes\tVentes\t" + Backslashed(ventes),
         false},
        {"a user deleted", REQUEST_DELETEUSER, {"bruno"}, 0, "", "user\tbruno\t\tpw2\tB.\t1\t7", false},
    };
    const std::string file = harness.Folder("dbsrvr.scf");
    for (const TConfigRequestCase& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(admin.Call(c.Code, c.Values), c.Status);
        // The names are compared for errors only; a success leaves Context empty.
        if (c.Status != 0) {
            EXPECT_EQ(admin.Context, c.Context);
        }
        if (c.Line.empty()) continue;
        // What a fresh load of the file and the independent reader find.
        TConfiguration reread(harness.Engine(), harness.Clock());
        // A new object per row starts without any of the server's memory, so what it dumps can
        // only have come from the file.
        reread.SetFileName(file);
        reread.SetPassword(ConfigPassword);
        ASSERT_EQ(reread.LoadFromFile(), TConfigLoad::Loaded);
        const std::string loaded = Dump(reread);
        const std::string python = ScfTool({"read", file, ConfigPassword});
        // The line break added to the expected text closes its last field. Without it a line
        // ending in 3 would also be found in one ending in 30, and a deleted entry could seem
        // present.
        EXPECT_EQ(loaded.find(c.Line + "\n") != std::string::npos, c.Present) << loaded;
        EXPECT_EQ(python.find(c.Line + "\n") != std::string::npos, c.Present) << python;
    }
    EXPECT_EQ(admin.Call(REQUEST_ADDDB, {"stock", "", impossible}), VDB_REMOTEINVDB);
    // A database's folder, and each parent it needed, is the server's alone.
    const std::string nested = harness.Folder("archives") + "/2024/ventes";
    // Here the server has more than one level to make: both the folder itself and the parent 2024
    // are then checked for mode 0700.
    ASSERT_EQ(admin.Call(REQUEST_ADDDB, {"nested", "", nested}), 0);
    EXPECT_EQ(ModeOf(nested), 0700u);
    EXPECT_EQ(ModeOf(harness.Folder("archives") + "/2024"), 0700u);
    // Refusals were logged as request failures, passwords never.
    for (const TLogEntry& entry : harness.LogEntries()) {
        // The search for pw also catches the changed password pw2, since it looks for the text
        // anywhere in the entry.
        EXPECT_EQ(entry.Text.find("pw"), std::string::npos) << entry.Text;
        EXPECT_EQ(entry.Text.find("racine"), std::string::npos) << entry.Text;
    }
    // Guards the loop above, which would pass just as well on a log that had recorded no refusals.
    EXPECT_FALSE(harness.LogTexts(lcRequestFailure).empty());
}

// Stores names in an order other than the sorted one, then reads each list and item back, often
// asking in another case than the stored one.
TEST(AdminPort, RepliesComeSortedWithoutRegardToCaseAndGiveBackWhatWasStored) {
    TServerHarness harness;
    AddAdministrators(harness);
    TAdminClient admin(harness);
    for (const char* name : {"zeta", "Alpha", "beta"})
        ASSERT_EQ(admin.Call(REQUEST_ADDUSER, {name, std::string("pw-") + name, "", Flag(false), Int16(3)}), 0);
    // Seven is the four users known from the start plus the three added here; they were added as
    // zeta, Alpha, beta and come back in their sorted places.
    EXPECT_EQ(admin.Values(REQUEST_GETUSERNAMES),
              (std::vector<std::string>{Int32(7), "Admin", "Alpha", "ana", "beta", "root", "solo", "zeta"}));
    // The reply leaves out the name, which the client already knows: password, description,
    // administrator flag and connection limit.
    EXPECT_EQ(admin.Values(REQUEST_GETUSER, {"ZETA"}),
              (std::vector<std::string>{"pw-zeta", "", Flag(false), Int16(3)}));
    EXPECT_EQ(admin.Values(REQUEST_GETUSER, {"root"}), (std::vector<std::string>{"racine", "", Flag(true), Int16(100)}));

    for (const char* name : {"b", "A", "c"}) {
        const std::string folder = harness.Folder(std::string("db-") + name);
        ASSERT_EQ(admin.Call(REQUEST_ADDDB, {name, std::string("Base ") + name, folder}), 0);
        // The test did not create this folder itself; the request that adds the database did.
        EXPECT_TRUE(std::filesystem::is_directory(folder));
        // Added as z* and then Ana so that the list below has to reorder them. The asterisk is
        // part of the stored name and comes back as it was sent.
        ASSERT_EQ(admin.Call(REQUEST_ADDDBUSER, {name, "z*", Int32(1)}), 0);
        ASSERT_EQ(admin.Call(REQUEST_ADDDBUSER, {name, "Ana", Int32(3)}), 0);
    }
    EXPECT_EQ(admin.Values(REQUEST_GETDBNAMES), (std::vector<std::string>{Int32(3), "A", "b", "c"}));
    EXPECT_EQ(admin.Values(REQUEST_GETDB, {"B"}),
              (std::vector<std::string>{"Base b", Backslashed(harness.Folder("db-b"))}));
    EXPECT_EQ(admin.Values(REQUEST_GETDBUSERNAMES, {"b"}), (std::vector<std::string>{Int32(2), "Ana", "z*"}));
    EXPECT_EQ(admin.Values(REQUEST_GETDBUSER, {"b", "ANA"}), std::vector<std::string>{Int32(3)});

    for (const char* name : {"purge", "Archive"}) ASSERT_EQ(admin.Call(REQUEST_ADDPROC, {name, name}), 0);
    ASSERT_EQ(admin.Call(REQUEST_ADDPROCUSER, {"purge", "a*", Int32(1)}), 0);
    EXPECT_EQ(admin.Values(REQUEST_GETPROCNAMES), (std::vector<std::string>{Int32(2), "Archive", "purge"}));
    EXPECT_EQ(admin.Values(REQUEST_GETPROC, {"PURGE"}), std::vector<std::string>{"purge"});
    EXPECT_EQ(admin.Values(REQUEST_GETPROCUSERNAMES, {"purge"}), (std::vector<std::string>{Int32(1), "a*"}));
    EXPECT_EQ(admin.Values(REQUEST_GETPROCUSER, {"purge", "A*"}), std::vector<std::string>{Int32(1)});

    ASSERT_EQ(admin.Call(REQUEST_ADDEVENT, Prepend("nightly", EventValues())), 0);
    ASSERT_EQ(admin.Call(REQUEST_ADDEVENT, Prepend("Early", EventValues())), 0);
    EXPECT_EQ(admin.Values(REQUEST_GETEVENTNAMES), (std::vector<std::string>{Int32(2), "Early", "nightly"}));
    // The reply is what was sent plus one value, the date of the last run, which is 0 here.
    std::vector<std::string> stored = EventValues();
    stored.push_back(Date(0));  // never run
    EXPECT_EQ(admin.Values(REQUEST_GETEVENT, {"NIGHTLY"}), stored);
    std::vector<std::string> changed = EventValues();
    // A change carries the whole event, not just the field that differs; the name sent in front
    // selects the event. The last run is no part of the request and is still 0 afterwards.
    changed[0] = "autre";
    ASSERT_EQ(admin.Call(REQUEST_MODIFYEVENT, Prepend("nightly", changed)), 0);
    changed.push_back(Date(0));
    EXPECT_EQ(admin.Values(REQUEST_GETEVENT, {"nightly"}), changed);

    // REQUEST_GETCONFIG answers the layout that REQUEST_MODIFYCONFIG takes, each address list
    // preceded by its count, so the same vector is sent and expected. 127.* has to be in the first
    // list, or the request would be refused for shutting out the loopback. The 120 is returned as
    // sent, unlike the 10 that was raised to 60 in the table above.
    const std::vector<std::string> settings = {Flag(true), Int16(40), Int16(120), Int16(15), Int16(0), Int16(9),
                                               harness.Folder("temp"), Int32(2), "127.*", "10.*", Int32(0)};
    ASSERT_EQ(admin.Call(REQUEST_MODIFYCONFIG, settings), 0);
    EXPECT_EQ(admin.Values(REQUEST_GETCONFIG), settings);
    EXPECT_EQ(admin.Values(REQUEST_GETSERVERNAME), std::vector<std::string>{"DBSRVR"});
    EXPECT_EQ(admin.Values(REQUEST_GETSERVERDESC), std::vector<std::string>{"Vdb Database Server"});
    EXPECT_EQ(admin.Values(REQUEST_GETMAINPORT), std::vector<std::string>{Int32(harness.Port())});
    EXPECT_EQ(admin.Values(REQUEST_GETADMINPORT), std::vector<std::string>{Int32(harness.AdminPort())});
    EXPECT_EQ(admin.Values(REQUEST_GETMAINADDRESS), std::vector<std::string>{"127.0.0.1"});
    EXPECT_EQ(admin.Values(REQUEST_GETADMINADDRESS), std::vector<std::string>{"127.0.0.1"});
    EXPECT_EQ(admin.Values(REQUEST_GETMEMORYUSAGE), std::vector<std::string>{Value<double>(0)});
    // Nothing advances the clock in this test, so the time is still exactly the start. Local and
    // UTC time agree under the harness clock.
    EXPECT_EQ(admin.Values(REQUEST_GETDATETIME), std::vector<std::string>{Date(HarnessStart())});
    EXPECT_EQ(admin.Values(REQUEST_GETUTCDATETIME), std::vector<std::string>{Date(HarnessStart())});
}

// Leaves one logged-in session without a connection, shortens the interval and moves the clock by
// just the new one.
TEST(AdminPort, ANewDeadSessionIntervalRearmsTheSweep) {
    TServerHarness harness;
    AddAdministrators(harness);
    TAdminClient admin(harness);
    {
        TRawClient main(harness.Port());
        ASSERT_EQ(main.Connect().Code, 0);
        ASSERT_EQ(main.Login("ana", "secreta", Wire()), 0);
    }
    // The session has to be without its connection before the clock moves; it still exists then,
    // which the count of 1 confirms.
    ASSERT_TRUE(TServerHarness::WaitUntil([&] { return harness.UserConnections("ana") == 0; }));
    EXPECT_EQ(harness.Server().GetSessionCount(), 1);
    // The fourth value is the interval, 5 in place of the 30 that the harness starts with, and the
    // two zeros after it replace 43200 and 64. The address list holds an asterisk because an empty
    // one would be refused.
    ASSERT_EQ(admin.Call(REQUEST_MODIFYCONFIG, {Flag(false), Int16(100), Int16(300), Int16(5), Int16(0), Int16(0), "",
                                                Int32(1), "*", Int32(0)}),
              0);
    // The old interval was 30 s: only the new one sweeps after 5 s.
    harness.Clock().Advance(5);
    // Read without a wait, so the sweep has to be finished by the time Advance returns.
    EXPECT_EQ(harness.Server().GetSessionCount(), 0);
    EXPECT_EQ(harness.LogTexts(lcDeadSession), std::vector<std::string>{"Dead session removed"});
}

TEST(AdminPort, TheLogIsReadRecordByRecordAndTheMainListenerStopsAndStartsAgain) {
    TServerHarness harness;
    AddAdministrators(harness);
    TAdminClient admin(harness);
    TRawClient main(harness.Port());
    ASSERT_EQ(main.Connect().Code, 0);
    ASSERT_EQ(main.Login("ana", "secreta", Wire()), 0);

    // Taken before the count is asked for. The two agree, so asking for the count or for a record
    // adds no entry of its own to the log.
    const std::vector<TLogEntry> entries = harness.LogEntries();
    int32_t count = 0;
    ASSERT_EQ(admin.Call(REQUEST_GETLOGCOUNT, {}, [&](TRemoteCall& call) { count = call.ReadInt32(); }), 0);
    EXPECT_EQ(count, static_cast<int32_t>(entries.size()));
    // Records are numbered from 1 while the vector starts at 0, hence n - 1 below. Each record has
    // a fixed 416 bytes and is compared whole with the same entry packed on this side.
    for (int32_t n = 1; n <= count; ++n) {
        const std::vector<std::string> record = admin.Values(REQUEST_GETLOGRECORD, {Int32(n)});
        ASSERT_EQ(record.size(), 1u);
        ASSERT_EQ(record[0].size(), 416u);
        const TLogRecord packed = PackLogRecord(entries[static_cast<std::size_t>(n - 1)]);
        EXPECT_EQ(record[0], std::string(packed.begin(), packed.end())) << n;
    }
    // Fetches records until one has the wanted text. If none has, the last one read is returned
    // and the check of its text fails. Copying record.size() bytes relies on the loop above having
    // found the records at full length.
    const TLogEntry login = UnpackLogRecord([&] {
        TLogRecord record{};
        for (int32_t n = 1; n <= count; ++n) {
            const std::string bytes = admin.Values(REQUEST_GETLOGRECORD, {Int32(n)})[0];
            std::memcpy(record.data(), bytes.data(), record.size());
            if (UnpackLogRecord(record).Text == "Admin login") break;
        }
        return record;
    }());
    EXPECT_EQ(login.Text, "Admin login");
    EXPECT_EQ(login.UserName, "root");
    EXPECT_TRUE(login.Encrypted);
    EXPECT_EQ(login.RequestCode, REQUEST_LOGIN);
    // Beyond the log: a record of zeros.
    EXPECT_EQ(admin.Values(REQUEST_GETLOGRECORD, {Int32(count + 100)}), std::vector<std::string>{std::string(416, '\0')});

    // Reads the eight bytes of an int64. The value is in seconds of the harness clock, and -1
    // stands for a stopped listener.
    auto upTime = [&] {
        int64_t seconds = 0;
        EXPECT_EQ(admin.Call(REQUEST_GETUPTIME, {}, [&](TRemoteCall& call) { call.ReadExactly(&seconds, 8); }), 0);
        return seconds;
    };
    harness.Clock().Advance(7);
    EXPECT_EQ(upTime(), 7);
    // One is ana's session on the main port; the administrator asking is not counted.
    EXPECT_EQ(admin.Values(REQUEST_GETCONNECTEDSESSIONS), std::vector<std::string>{Int32(1)});
    // Kept before the stop, because harness.Port() is asked again after the restart and may then
    // give another number.
    const int32_t oldPort = harness.Port();
    ASSERT_EQ(admin.Call(REQUEST_STOPSERVER), 0);
    EXPECT_EQ(upTime(), -1);
    EXPECT_TRUE(main.ServerClosed());
    EXPECT_FALSE(TRawClient(oldPort).IsConnected()) << "nothing listens on the main port";
    // The logged-in session is kept, waiting for its client.
    EXPECT_EQ(admin.Values(REQUEST_GETSESSIONS), std::vector<std::string>{Int32(1)});
    EXPECT_EQ(admin.Values(REQUEST_GETCONNECTEDSESSIONS), std::vector<std::string>{Int32(0)});
    ASSERT_EQ(admin.Call(REQUEST_STOPSERVER), 0) << "stopping a stopped server does nothing";

    ASSERT_EQ(admin.Call(REQUEST_STARTSERVER), 0);
    harness.Clock().Advance(3);
    // The count begins anew with the restart: 3, not the 10 seconds that have passed since the
    // first start.
    EXPECT_EQ(upTime(), 3);
    TRawClient again(harness.Port());
    EXPECT_EQ(again.Connect().Code, 0);
    // The entry carries port 0, not the port number that the clients connected to.
    EXPECT_EQ(harness.LogTexts(lcListenerStop).back(), "Stopping server on address 127.0.0.1 and port 0");
}

// --- The main port's sessions, removed while their threads work --------------------------------------------

constexpr uint16_t LongRequest = 60020;  // holds its session until released
// Set by the handler on a server thread and waited for by the test, so that the administrator acts
// while the request is truly running. Both flags are atomic because two threads use them.
std::atomic<bool> LongStarted{false};
// Set by the test to let the handler finish. It has to be false again before the next long request
// is sent.
std::atomic<bool> LongRelease{false};

// Adds a request that stops halfway on purpose. Holding a server thread inside a session is what
// lets the test remove that session at the worst moment.
THarnessOptions WithLongRequest() {
    THarnessOptions options;
    options.Requests[LongRequest] = [](TServerThread& thread) {
        // The pointer is taken before the wait and used after it. In between, the test has the
        // session removed or disconnected, so the reply below works only if the server kept the
        // session alive for this thread.
        TServerSession* session = thread.ServerSession();
        LongStarted = true;
        TServerHarness::WaitUntil([] { return LongRelease.load(); });
        // Still the session's own engine session: nothing was freed under it.
        thread.Reply().WriteText(session->EngineSession().Name());
    };
    return options;
}

TEST(AdminPort, SessionsAreWatchedDisconnectedAndRemovedWithoutFreeingWhatAThreadUses) {
    TServerHarness harness(WithLongRequest());
    AddAdministrators(harness);
    TAdminClient admin(harness);
    // Session numbers start at 1, and the administrator's own session is not among them, so number
    // 0 answers a lone false flag.
    EXPECT_EQ(admin.Values(REQUEST_GETSESSIONINFO, {Int32(0)}), std::vector<std::string>{Flag(false)});

    // Returns the handle of a session whose thread is inside the long request. It asks for session
    // number 1, so it may be called only while the server has no other main-port session.
    auto busySession = [&](TRawClient& client) {
        // Reset before the request is sent. A LongRelease left true by the previous round would
        // let the handler run straight through, and a stale LongStarted would end the wait too
        // soon.
        LongStarted = false;
        LongRelease = false;
        EXPECT_EQ(client.Connect().Code, 0);
        EXPECT_EQ(client.Login("ana", "secreta", Wire()), 0);
        // Sent without waiting for the reply, which cannot come until the test sets LongRelease.
        client.Send(LongRequest);
        EXPECT_TRUE(TServerHarness::WaitUntil([] { return LongStarted.load(); }));
        // Of the eight values, the first says that the session exists, the second is its handle,
        // and the fifth and sixth are its user and address.
        const std::vector<std::string> info = admin.Values(REQUEST_GETSESSIONINFO, {Int32(1)});
        EXPECT_EQ(info.size(), 8u);
        EXPECT_EQ(info.at(0), Flag(true));
        EXPECT_EQ(info.at(4), "ana");
        EXPECT_EQ(info.at(5), "127.0.0.1");
        uint32_t handle = 0;
        std::memcpy(&handle, info.at(1).data(), 4);
        return handle;
    };

    // Removed in the middle of its request: the connection closes at once,
    // the session goes once its thread has let go.
    {
        TRawClient client(harness.Port());
        const uint32_t handle = busySession(client);
        // Answers true while the handler is still held, so the removal does not wait for the
        // thread. The release has to come before the waits below, because the session goes once
        // its thread lets go.
        EXPECT_EQ(admin.Values(REQUEST_REMOVESESSION, {Value<uint32_t>(handle)}), std::vector<std::string>{Flag(true)});
        EXPECT_TRUE(client.ServerClosed());
        LongRelease = true;
        EXPECT_TRUE(TServerHarness::WaitUntil([&] { return harness.Server().GetSessionCount() == 0; }));
        EXPECT_TRUE(TServerHarness::WaitUntil([&] { return harness.UserConnections("ana") == 0; }));
        // The handle is gone now, so the same request answers false.
        EXPECT_EQ(admin.Values(REQUEST_REMOVESESSION, {Value<uint32_t>(handle)}), std::vector<std::string>{Flag(false)});
    }
    // Disconnected in the middle of its request: it stays as a dead session.
    uint32_t dead = 0;
    {
        TRawClient client(harness.Port());
        dead = busySession(client);
        EXPECT_EQ(admin.Values(REQUEST_DISCONNECTSESSION, {Value<uint32_t>(dead)}), std::vector<std::string>{Flag(true)});
        EXPECT_TRUE(client.ServerClosed());
        LongRelease = true;
        EXPECT_TRUE(TServerHarness::WaitUntil([&] { return harness.UserConnections("ana") == 0; }));
        // The thread finishes on its own time after the release, so both counts are waited for.
        // The session itself must still be there, with a total of 1 and none connected.
        EXPECT_TRUE(TServerHarness::WaitUntil([&] { return harness.Server().GetConnectedSessionCount() == 0; }));
        EXPECT_EQ(harness.Server().GetSessionCount(), 1);
    }
    // True means that the handle was found, not that a connection was closed. An unknown handle,
    // dead + 1, answers false for both requests.
    EXPECT_EQ(admin.Values(REQUEST_DISCONNECTSESSION, {Value<uint32_t>(dead)}), std::vector<std::string>{Flag(true)});
    EXPECT_EQ(harness.Server().GetSessionCount(), 1) << "disconnecting a dead session changes nothing";
    EXPECT_EQ(admin.Values(REQUEST_DISCONNECTSESSION, {Value<uint32_t>(dead + 1)}),
              std::vector<std::string>{Flag(false)});
    EXPECT_EQ(admin.Values(REQUEST_REMOVESESSION, {Value<uint32_t>(dead + 1)}), std::vector<std::string>{Flag(false)});
    EXPECT_EQ(admin.Values(REQUEST_REMOVESESSION, {Value<uint32_t>(dead)}), std::vector<std::string>{Flag(true)});
    // No thread holds this session any more, so it is gone as soon as the removal has answered and
    // no wait is needed.
    EXPECT_EQ(harness.Server().GetSessionCount(), 0);
    EXPECT_EQ(admin.Values(REQUEST_GETSESSIONS), std::vector<std::string>{Int32(0)});
}

// Destroys the harness while two admin clients are connected and an event is running, and checks
// that the destruction waited for the event.
TEST(AdminPort, AServerThatGoesJoinsItsAdminConnectionsAndRunningEvents) {
    // Static, so that the handler can reach it without a capture; reset at once, because the value
    // would otherwise carry over when the test is repeated in one process.
    static std::atomic<int> completed{0};
    completed = 0;
    // Held by pointer so that the test can destroy the server at a chosen moment, while its
    // clients still exist.
    auto harness = std::make_unique<TServerHarness>();
    AddAdministrators(*harness);
    // The sleep keeps the event running past the moment when the harness is destroyed. The counter
    // is raised as the last step, so a value of 1 means that the handler ran to its end.
    harness->Engine().SetServerScheduledEventHandler(nullptr, [](void*, const std::string&, bool& done) {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        done = true;
        ++completed;
    });
    TEventSchedule schedule;
    schedule.RunType = rtHourly;
    schedule.StartDate = EncodeDate(2024, 1, 1);
    schedule.EndDate = EncodeDate(2024, 12, 31);
    schedule.EndTime = EncodeTime(23, 0, 0, 0);
    ASSERT_TRUE(harness->Configuration().AddEvent("long", schedule));
    TAdminClient admin(*harness);
    TRawClient idle(harness->AdminPort());
    ASSERT_EQ(AdminConnect(idle).Code, 0);
    // Makes the hourly event due and starts it. The event was added before the clock moved, and
    // its start and end dates span 2024.
    harness->Clock().Advance(60);
    harness.reset();
    // Read right after the destruction, without a wait: had the server gone without joining the
    // event, the count would still be 0.
    EXPECT_EQ(completed, 1);
    EXPECT_TRUE(idle.ServerClosed());
}

// --- The replies' bytes, read by a client written apart ---------------------------------------------------

std::string HexOf(const std::string& bytes) {
    // Writes two digits per byte, so uno becomes 756e6f. The cast to uint8_t matters because char
    // may be signed, and a byte of 128 or more would then give a negative index. An empty text
    // becomes a dash, which keeps its place among fields separated by spaces.
    static const char* digits = "0123456789abcdef";
    std::string hex;
    for (const char c : bytes) {
        hex += digits[static_cast<uint8_t>(c) >> 4];
        hex += digits[static_cast<uint8_t>(c) & 15];
    }
    return hex.empty() ? "-" : hex;
}

TEST(AdminPort, AClientWrittenApartReadsTheRepliesByteForByte) {
    THarnessOptions options;
    // Differs from the password that Wire() returns, so the raw clients' helpers do not fit this
    // harness. The accented letter takes two bytes in UTF-8, so both ends have to use the password
    // as bytes and not as characters.
    options.EncryptionPassword = "clé-du-fil";
    TServerHarness harness(options);
    AddAdministrators(harness);
    // Days and Months count from 0: index 1 gives the second of seven flags and index 11 the last
    // of twelve. The fields left alone are expected back as zeros.
    ASSERT_TRUE(harness.Configuration().AddEvent("nightly", [] {
        TEventSchedule schedule;
        schedule.Description = "nuit";
        schedule.RunType = rtMonthly;
        schedule.StartTime = EncodeTime(2, 0, 0, 0);
        schedule.Days[1] = true;
        schedule.DayOfMonth = 36;
        schedule.DayOfWeek = 6;
        schedule.Months[11] = true;
        return schedule;
    }()));
    // The path of the codec that the Python client is given comes from the environment; when it is
    // not set the test fails here, before the script is started.
    const char* codec = std::getenv("VESORA_WIRE_CODEC");
    ASSERT_NE(codec, nullptr);
    // The first line gives the codec, port, wire password, user and password, separated by spaces,
    // so none of them may contain one.
    std::string input = std::string(codec) + " " + std::to_string(harness.AdminPort()) + " clé-du-fil root racine\n";
    // Adds one line per request, its code and then its values in hexadecimal. The whole input is
    // built first and handed to the script in a single run.
    auto request = [&](uint16_t code, std::initializer_list<std::string> values) {
        input += std::to_string(code);
        for (const std::string& value : values) input += " " + HexOf(value);
        input += "\n";
    };
    request(REQUEST_GETUSER, {"solo"});
    request(REQUEST_GETEVENT, {"nightly"});
    request(REQUEST_GETSESSIONINFO, {Int32(0)});
    // ana exists already, so this request is there to produce an error reply between the good
    // ones.
    request(REQUEST_ADDUSER, {"ana", "x", "", Flag(false), Int16(1)});
    request(REQUEST_GETUPTIME, {});
    const std::string output = RunPythonScript("admin_client.py", input);

    // Builds the expected output for one reply: the status, a space, then the values in
    // hexadecimal separated by spaces, with the line break at the end.
    auto line = [](uint16_t status, std::initializer_list<std::string> values) {
        std::string text = std::to_string(status);
        text += " ";
        bool first = true;
        for (const std::string& value : values) {
            text += (first ? "" : " ") + HexOf(value);
            first = false;
        }
        return text + "\n";
    };
    const std::string empty8 = "- - - - - - - - ";
    // The replies stand in the order of the requests. rtMonthly arrives as the byte 4, session
    // number 0 as a single false flag, and the refused user as 11292 with ana as its first text.
    // The clock has not moved, so the up time is an int64 of zero, written as sixteen zeros.
    EXPECT_EQ(output,
              line(0, {"uno", "", Flag(true), Int16(1)}) +
                  line(0, {"nuit", Value<uint8_t>(4), Date(0), Date(0), Date(EncodeTime(2, 0, 0, 0)), Date(0),
                           Int16(0), Bytes({0, 1, 0, 0, 0, 0, 0}), Value<uint8_t>(36), Value<uint8_t>(6),
                           Bytes({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}), Date(0)}) +
                  line(0, {Flag(false)}) +
                  // The error reply: the eight context texts (only the
                  // user's name here), then line and column.
                  "11292 " + HexOf("ana") + " - - - - - - - 00000000 00000000\n" +
                  line(0, {Value<int64_t>(0)}));
}

}  // namespace
}  // namespace vesora::testing
