// A remote session component against a server played by the test: opening
// connects as version 4.26, logs in through OnRemoteLogin, sends the six
// session parameters; its databases open on the server; its events hear the
// connection; a live setting reaches the server; closing logs out.
#include <gtest/gtest.h>

#include "component_fixture.h"
#include "engine/components/database_component.h"
#include "engine/core/data_session.h"
#include "fake_server.h"
#include "tests/engine/core/engine_test_support.h"

namespace vesora {
namespace {

using testing::ComponentTest;
using testing::TFakePeer;
using testing::TFakeServer;
using testing::TWireFrame;
using testing::Value;

using RemoteSession = ComponentTest;

TEST_F(RemoteSession, OpensLogsInWorksAndLogsOut) {
    TFakeServer server({[](TFakePeer& peer) {
        peer.Expect(REQUEST_CONNECTPARAMS);
        peer.Reply(0, {Value<int32_t>(9), Value<int64_t>(42600), Value<int32_t>(1), "Edition"});
        peer.Expect(REQUEST_LOGIN);
        peer.Reply(0);
        peer.Expect(REQUEST_SESSIONPARAMS);
        peer.Reply(0);
        peer.Expect(REQUEST_OPENDATADIR);
        peer.Reply(0, {Value<int32_t>(31), Value<uint8_t>(0)});
        peer.Expect(REQUEST_GETUSER);
        peer.Reply(0, {"x", "Contable", Value<uint8_t>(0), Value<uint16_t>(3)});
        peer.Expect(REQUEST_SESSIONPARAMS);
        peer.Reply(0);
        peer.Expect(REQUEST_CLOSEDATADIR);
        peer.Reply(0);
        peer.Expect(REQUEST_LOGOUT);
        peer.ClientClosed();
    }});

    TVdbSession remote(nullptr);
    remote.SetSessionName("Distante");
    remote.SetSessionType(stRemote);
    remote.SetRemotePort(server.Port());
    remote.SetRemoteTrace(true);
    int loginsAsked = 0;
    remote.OnRemoteLogin = [&](TObject*, std::string& user, std::string& password, bool&) {
        ++loginsAsked;
        user = "marie";
        password = "motdepasse";
    };
    std::vector<uint8_t> traceKinds;
    remote.OnRemoteTrace = [&](TObject*, const TTraceRecord& record) { traceKinds.push_back(record.TraceKind); };
    int progressReports = 0;
    remote.OnRemoteSendProgress = [&](TObject*, int32_t, uint16_t) { ++progressReports; };

    remote.Open();
    EXPECT_TRUE(remote.Active());
    EXPECT_EQ(loginsAsked, 1);
    EXPECT_EQ(remote.EngineSession()->RemoteUser, "marie");
    EXPECT_EQ(remote.EngineSession()->RemoteEngineVersion, 42600);

    TVdbDatabase* database = remote.OpenDatabase("Ventas");
    ASSERT_NE(database, nullptr);
    std::string password, description;
    bool administrator = true;
    uint16_t connections = 0;
    remote.GetRemoteUser("pierre", password, description, administrator, connections);
    EXPECT_EQ(description, "Contable");
    EXPECT_EQ(connections, 3);
    remote.SetLockWaitTime(500);  // live: the server hears it at once
    remote.CloseDatabase(database);
    remote.Close();
    EXPECT_FALSE(remote.Active());
    EXPECT_EQ(server.Finish(), "");

    const std::vector<TWireFrame> frames = server.Received();
    EXPECT_EQ(frames.at(3).Values, std::vector<std::string>({"Ventas", Value<uint8_t>(0)}));
    EXPECT_EQ(frames.at(5).Values.at(3), Value<uint16_t>(500));
    EXPECT_GT(progressReports, 0);
    // The events are relayed from the login on (the connect comes first)
    // until the logout's disconnect.
    ASSERT_FALSE(traceKinds.empty());
    EXPECT_EQ(traceKinds.front(), tkRequestSent);
    EXPECT_EQ(traceKinds.back(), tkDisconnect);
}

TEST_F(RemoteSession, ARefusedLoginLeavesTheSessionClosed) {
    TFakeServer server({[](TFakePeer& peer) {
        peer.Expect(REQUEST_CONNECTPARAMS);
        peer.Reply(0, {Value<int32_t>(9), Value<int64_t>(42600), Value<int32_t>(1), "Edition"});
        peer.ClientClosed();
    }});
    TVdbSession remote(nullptr);
    remote.SetSessionName("Distante");
    remote.SetSessionType(stRemote);
    remote.SetRemotePort(server.Port());
    // No OnRemoteLogin and no credentials: nobody can give a login.
    EXPECT_EQ(testing::ErrorCodeOf([&] { remote.Open(); }), VDB_REMOTEINVLOGIN);
    EXPECT_FALSE(remote.Active());
    EXPECT_EQ(server.Finish(), "");
}

}  // namespace
}  // namespace vesora
