// The socket client against a server played by the test (fake_server.h):
// connecting and the connect reply of each server version, the login with
// its enciphered credentials and its three attempts, restoring a lost
// connection (resent once, or not at all for what changes data), the
// server's hostile replies, callbacks the session answers itself, time-outs,
// the keep-alive and the trace records.
#include "engine/components/remote_client.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>

#include "engine/core/data_directory.h"
#include "engine/core/data_engine.h"
#include "engine/core/os_services.h"
#include "fake_server.h"
#include "platform/os/exceptions.h"

namespace vesora {
namespace {

using testing::FromHex;
using testing::TFakePeer;
using testing::TFakeServer;
using testing::TTestCipher;
using testing::TWireFrame;
using testing::Value;

// The connect reply of a server of that version: session id 7, the version,
// a revision from 4.23 on, the edition text.
void Hello(TFakePeer& peer, int64_t version = 42600) {
    // REQUEST_CONNECTPARAMS must be the first request on the connection. The reply grows with the
    // version: 42200 gets three values, 42300 gets four with the revision third, and the edition
    // text stays last in both.
    peer.Expect(REQUEST_CONNECTPARAMS);
    std::vector<std::string> values{Value<int32_t>(7), Value<int64_t>(version)};
    if (version >= 42300) values.push_back(Value<int32_t>(3));
    values.push_back("Servidor de pruebas");
    peer.Reply(0, values);
}

// Accepts the login whatever credentials it carries: status 0 and no values. A test that cares
// about the credentials reads the login frame itself instead of calling this.
void Welcome(TFakePeer& peer) {
    peer.Expect(REQUEST_LOGIN);
    peer.Reply(0);
}

// A reply the server never finishes or sends at all: the client gives up on
// its own, the peer only waits for it to close.
void WaitForClose(TFakePeer& peer) { peer.ClientClosed(15000); }

// Each test sets session options, starts a server with Serve, drives the session, and ends with
// ExpectServerDone, which compares what the script reported with an empty text. Options that shape
// the connect or the login have to be set before Open.
class RemoteClient : public ::testing::Test {
protected:
    // Session is initialised from Engine, so Engine has to stay declared before it: members are
    // built in declaration order, not in the order of this list.
    RemoteClient() : Session(*Engine.CreateSession()) {
        Session.SetRemote(true);
        // A reply the script sends is awaited long enough for a loaded
        // machine; the tests of the client giving up set a short time-out.
        Session.RemoteTimeout = 30;
        Session.RemoteUser = "ana";
        Session.RemotePassword = "secreta";
        // The session takes ownership of the client, so its plain pointer is taken before the
        // move. After the move the local unique_ptr is empty and Client is the fixture's one way
        // to reach it.
        auto client = std::make_unique<TSocketClient>(Session);
        Client = client.get();
        Session.SetRemoteClient(std::move(client));
    }

    // Takes one script per connection, in order: a test that expects a reconnect passes two. It
    // may be called again within a test; the new server replaces the old one and the session is
    // pointed at the new port, so the previous connection should be finished first.
    void Serve(std::vector<TFakeServer::TScript> scripts) {
        Server = std::make_unique<TFakeServer>(std::move(scripts));
        Session.RemotePort = Server->Port();
    }
    // Connects and logs in (the server's first two steps must be Hello and Welcome).
    void Open() {
        // The login travels on the connection that Connect has just set up, so the order is fixed.
        // Tests that look at the state in between, or expect the login to fail, make the two calls
        // themselves.
        Session.Connect();
        Session.Login();
    }
    // The server's side must have gone as scripted.
    void ExpectServerDone() { EXPECT_EQ(Server->Finish(), ""); }

    // A request of one text value and nothing to read back.
    void Request(TRequestCode code, const std::string& text = "x") {
        // Values have to be added before Execute, which sends them and waits for the reply. The
        // reply's values are left unread, so a malformed value in it would go unnoticed here.
        TRemoteCall call(Session, code);
        call.AddText(text);
        call.Execute();
    }

    // Declared first so that it is built before the session it creates and destroyed after the
    // members below it.
    TDataEngine Engine;
    // Comes from Engine.CreateSession; the fixture holds it by reference and never deletes it.
    TDataSession& Session;
    // Borrowed from the session, which owns the client. It is used for what the session does not
    // show itself, such as ServerSessionId and KeepAliveRunning.
    TSocketClient* Client = nullptr;
    std::unique_ptr<TFakeServer> Server;
};

// Returns the engine's error code, or 0 when the action ends normally, so comparing with a VDB_
// constant also fails when nothing was thrown. Exceptions of other kinds pass through to the test.
uint16_t ErrorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const EVdbEngineError& error) {
        return static_cast<uint16_t>(error.ErrorCode);
    }
    return 0;
}

// Tells the silent ending (EAbort) from a normal return. Exceptions of other kinds are not caught,
// so an engine error where an abort was expected fails the test rather than returning false.
bool Aborts(const std::function<void()>& action) {
    try {
        action();
    } catch (const EAbort&) {
        return true;
    }
    return false;
}

// --- Connecting ---------------------------------------------------------------------------------------

TEST_F(RemoteClient, ConnectAnnouncesTheClientAndReadsTheReplyOfEachServerVersion) {
    struct Case {
        int64_t Version;
        int32_t Revision;
    };
    // The versions lie on both sides of the point where the revision appears: 42200 sends none and
    // must read as 0, 42300 is the first to send its 3, and 42600 is the version the client
    // announces for itself.
    for (const Case& c : {Case{42200, 0}, Case{42300, 3}, Case{42600, 3}}) {
        SCOPED_TRACE(c.Version);
        Serve({[&](TFakePeer& peer) {
            Hello(peer, c.Version);
            WaitForClose(peer);
        }});
        Session.Connect();
        EXPECT_TRUE(Session.IsConnected());
        EXPECT_EQ(Session.RemoteEngineVersion, c.Version);
        EXPECT_EQ(Client->ServerSessionId(), 7);
        EXPECT_EQ(Client->ServerRevision(), c.Revision);
        Session.Disconnect();
        ExpectServerDone();

        // Read after ExpectServerDone, when the script has run to its end. Index 0 is the connect
        // request, the first frame of the connection.
        const TWireFrame hello = Server->Received().at(0);
        ASSERT_EQ(hello.Values.size(), 4u);
        EXPECT_EQ(hello.Values[0], Value<int64_t>(42600)) << "the client is version 4.26";
        EXPECT_EQ(hello.Values[1], Value<uint8_t>(0)) << "encryption off";
        EXPECT_EQ(hello.Values[2], vdblb::GetMachineName() + std::to_string(vdblb::GetProcessId()));
        // Only the width of the last value is pinned, four bytes; its content is left open.
        EXPECT_EQ(hello.Values[3].size(), 4u);
    }
}

TEST_F(RemoteClient, AServerThatRefusesTheConnectionGivesItsErrorAndIsLeft) {
    Serve({[](TFakePeer& peer) {
        peer.Expect(REQUEST_CONNECTPARAMS);
        // A non-zero status with no values takes the place of the usual connect reply. The client
        // must raise that very code and close by itself, which is what the next step of the script
        // waits for.
        peer.Reply(VDB_REMOTEVERSION);
        WaitForClose(peer);
    }});
    EXPECT_EQ(ErrorOf([&] { Session.Connect(); }), VDB_REMOTEVERSION);
    EXPECT_FALSE(Session.IsConnected());
    ExpectServerDone();
}

TEST_F(RemoteClient, NoServerAtTheAddressIsAConnectError) {
    // A server without scripts is started just to obtain a port number. Session.RemotePort keeps
    // that number after the server is gone, so the connect goes to a port that was real a moment
    // ago.
    Serve({});
    Server->Finish();
    Server.reset();  // the port is free again: nobody listens
    EXPECT_EQ(ErrorOf([&] { Session.Connect(); }), VDB_REMOTECONNECT);
    EXPECT_FALSE(Session.IsConnected());
}

// --- Logging in -----------------------------------------------------------------------------------------

TEST_F(RemoteClient, TheCredentialsTravelAsOneEncipheredBlockOfWholeCipherBlocks) {
    // The lengths are chosen so that padding is needed: each text takes a length byte plus its
    // characters, 1 + 5 + 1 + 6 = 13 bytes, which rounds up to two cipher blocks of 8, or 16
    // bytes.
    Session.RemoteUser = "usuar";      // 5 characters
    Session.RemotePassword = "clave1";  // 6 characters
    // Filled by the script and deciphered by the test body, so it lives outside the lambda and is
    // read only after ExpectServerDone.
    std::vector<uint8_t> block;
    Serve({[&](TFakePeer& peer) {
        Hello(peer);
        const TWireFrame login = peer.Expect(REQUEST_LOGIN);
        // The reply goes out before the checks: a failed ASSERT leaves the lambda at once, and the
        // client would otherwise be left waiting for its answer.
        peer.Reply(0);
        ASSERT_EQ(login.Values.size(), 2u);
        // The first value is the length of the enciphered block, padding included, and so must
        // agree with the size of the second.
        EXPECT_EQ(login.Values[0], Value<int32_t>(16));
        block.assign(login.Values[1].begin(), login.Values[1].end());
        WaitForClose(peer);
    }});
    Open();
    EXPECT_TRUE(Session.IsLoggedIn());
    Session.Disconnect();
    ExpectServerDone();
    ASSERT_EQ(block.size(), 16u);
    // Decipher works in place. What comes out is 05 and \"usuar\", 06 and \"clave1\", then three
    // zero bytes that fill the second block.
    TTestCipher("vivadoravoz").Decipher(block.data(), block.size());
    EXPECT_EQ(testing::Hex(block), "057573756172" "06636c61766531" "000000");
}

// What the login handler is to answer, and how often it was asked. A test passes its address as
// the handler's context, so it has to outlive the logins made with it. By default it answers, with
// credentials that differ from the fixture's.
struct TLoginAnswers {
    int Asked = 0;
    bool Give = true;
    std::string User = "otra";
    std::string Password = "mal";
};

// Fills in both texts even when it then returns false, so a client that overlooked the refusal
// would have credentials to send, and the server's script would meet a login it does not expect.
bool AnswerLogin(void* context, TDataSession&, std::string& user, std::string& password) {
    auto& answers = *static_cast<TLoginAnswers*>(context);
    ++answers.Asked;
    user = answers.User;
    password = answers.Password;
    return answers.Give;
}

TEST_F(RemoteClient, AWrongPresetLoginAsksTheHandlerTwiceThenGivesUp) {
    TLoginAnswers answers;
    Session.SetRemoteLoginHandler(&answers, AnswerLogin);
    Serve({[](TFakePeer& peer) {
        Hello(peer);
        // Three refusals in all: the first answers the preset \"ana\", the other two answer what
        // the handler gave. After the third the script expects no further login, only the close.
        for (int attempt = 0; attempt < 3; ++attempt) {
            peer.Expect(REQUEST_LOGIN);
            peer.Reply(VDB_REMOTEINVLOGIN);
        }
        WaitForClose(peer);
    }});
    Session.Connect();
    EXPECT_EQ(ErrorOf([&] { Session.Login(); }), VDB_REMOTEINVLOGIN);
    EXPECT_EQ(answers.Asked, 2) << "the preset credentials go first without asking";
    EXPECT_FALSE(Session.IsConnected());
    EXPECT_FALSE(Session.IsLoggedIn());
    ExpectServerDone();
}

TEST_F(RemoteClient, WithoutCredentialsTheHandlerDecidesAndItsAnswerIsKept) {
    // Only the user name is cleared and the preset password stays, so an empty name alone is
    // enough to make the login turn to the handler.
    Session.RemoteUser.clear();
    TLoginAnswers answers{.User = "pedro", .Password = "buena"};
    Session.SetRemoteLoginHandler(&answers, AnswerLogin);
    Serve({[](TFakePeer& peer) {
        Hello(peer);
        Welcome(peer);
        WaitForClose(peer);
    }});
    Open();
    EXPECT_EQ(answers.Asked, 1);
    // The accepted name is written back to the session, so a later login would start from it as a
    // preset. That is also why the loop below has to clear it again.
    EXPECT_EQ(Session.RemoteUser, "pedro");
    Session.Disconnect();
    ExpectServerDone();

    // A declined login, or none to ask, ends the connection.
    TLoginAnswers declining{.Give = false};
    // Both rounds must end alike: first a handler that returns false, then no handler at all. The
    // script has no login step, because the client has to give up before sending one.
    for (bool withHandler : {true, false}) {
        Session.RemoteUser.clear();
        Session.SetRemoteLoginHandler(&declining, withHandler ? AnswerLogin : nullptr);
        Serve({[](TFakePeer& peer) {
            Hello(peer);
            WaitForClose(peer);
        }});
        Session.Connect();
        EXPECT_EQ(ErrorOf([&] { Session.Login(); }), VDB_REMOTEINVLOGIN);
        EXPECT_FALSE(Session.IsConnected());
        ExpectServerDone();
    }
}

// --- Session parameters and user accounts --------------------------------------------------------------------

TEST_F(RemoteClient, AChangedSettingSendsTheSixSessionParametersWhileLoggedIn) {
    // The value is kept by the session although no request results. The server below expects a
    // single parameter request, so this earlier change must not be sent later at login either.
    Session.SetLockWaitTime(250);  // not logged in: nothing is sent
    Serve({[](TFakePeer& peer) {
        Hello(peer);
        Welcome(peer);
        peer.Expect(REQUEST_SESSIONPARAMS);
        peer.Reply(0);
        WaitForClose(peer);
    }});
    Open();
    Session.SetLockWaitTime(300);
    Session.SetLockWaitTime(300);  // unchanged: nothing more
    Session.Disconnect();
    ExpectServerDone();
    // The last frame the server read, since disconnecting adds no request of its own. Had the
    // repeated setting been sent, the script would have met a frame where it waits for the close.
    const TWireFrame params = Server->Received().back();
    // One changed setting sends the whole set, in this order and with these widths. The lock wait
    // time is the fourth value, two bytes holding 300; the other five are what the session holds
    // when the test sets nothing else.
    const std::vector<std::string> expected{Value<uint8_t>(0), Value<uint8_t>(0), Value<uint8_t>(15),
                                            Value<uint16_t>(300), Value<uint8_t>(0), Value<uint16_t>(20)};
    EXPECT_EQ(params.Values, expected);
}

TEST_F(RemoteClient, AUserAccountFromAnOldServerHasAHundredConnections) {
    struct Case {
        int64_t Version;
        uint16_t Connections;
    };
    // A server at 40800 answers with three values and the client has to supply 100 itself; one at
    // 40900 sends a fourth, and its 5 must win over that default.
    for (const Case& c : {Case{40800, 100}, Case{40900, 5}}) {
        SCOPED_TRACE(c.Version);
        Serve({[&](TFakePeer& peer) {
            Hello(peer, c.Version);
            Welcome(peer);
            const TWireFrame asked = peer.Expect(REQUEST_GETUSER);
            // A gtest check would let the script go on; throwing ends it here, before a reply is
            // sent for the wrong user.
            if (asked.Values != std::vector<std::string>{"pedro"}) throw std::runtime_error("user name");
            std::vector<std::string> values{"clave", "Contable", Value<uint8_t>(1)};
            if (c.Version >= 40900) values.push_back(Value<uint16_t>(5));
            peer.Reply(0, values);
            WaitForClose(peer);
        }});
        Open();
        std::string password, description;
        bool administrator = false;
        uint16_t connections = 0;
        Session.GetUser("pedro", password, description, administrator, connections);
        EXPECT_EQ(password, "clave");
        EXPECT_EQ(description, "Contable");
        EXPECT_TRUE(administrator);
        EXPECT_EQ(connections, c.Connections);
        Session.Disconnect();
        ExpectServerDone();
    }
}

// --- Losing the connection ------------------------------------------------------------------------------------

// After the login, the server answers one request and drops the connection
// at the next; the client reconnects.
TEST_F(RemoteClient, ARequestThatChangesDataIsNeverSentTwiceOnItsOwn) {
    // Two scripts, because the client opens a second connection. Closing without a reply leaves it
    // unable to know whether the record was stored, which is why it may not send the request
    // again.
    Serve({[](TFakePeer& peer) {
               Hello(peer);
               Welcome(peer);
               peer.Expect(REQUEST_APPENDRECORD);
               peer.Close();  // the record went in; the reply never comes
           },
           [](TFakePeer& peer) {
               // The reconnect names the session it resumes: its second value must be 7, the id
               // that Hello gave on the first connection.
               const TWireFrame again = peer.Expect(REQUEST_RECONNECT);
               if (again.Values.at(1) != Value<int32_t>(7)) throw std::runtime_error("session id");
               peer.Reply(0);
               peer.Expect(REQUEST_TABLEEXISTS);
               peer.Reply(0, {Value<uint8_t>(1)});
               WaitForClose(peer);
           }});
    Open();
    // The caller gets the error although the connection is restored, because only the caller can
    // decide whether to append again. A silent success here would hide a record that may be
    // missing.
    EXPECT_EQ(ErrorOf([&] { Request(REQUEST_APPENDRECORD); }), VDB_REMOTECOMMLOST);
    EXPECT_TRUE(Session.IsConnected()) << "the session stays usable";
    Request(REQUEST_TABLEEXISTS);
    Session.Disconnect();
    ExpectServerDone();
    // Counted over both connections: one append in all, so the request was not repeated after the
    // reconnect.
    const std::vector<uint16_t> codes = Server->Codes();
    EXPECT_EQ(std::count(codes.begin(), codes.end(), REQUEST_APPENDRECORD), 1);
}

TEST_F(RemoteClient, ARequestThatReadsIsSentOnceMoreAfterReconnecting) {
    // The server drops the connection at the same point as in the append test, but this request
    // only reads, so repeating it is harmless and the caller should notice nothing.
    Serve({[](TFakePeer& peer) {
               Hello(peer);
               Welcome(peer);
               peer.Expect(REQUEST_TABLEEXISTS);
               peer.Close();
           },
           [](TFakePeer& peer) {
               peer.Expect(REQUEST_RECONNECT);
               peer.Reply(0);
               const TWireFrame again = peer.Expect(REQUEST_TABLEEXISTS);
               // The repeated request must carry its original value, so the client has to keep the
               // request's contents until a reply has arrived.
               if (again.Values.at(0) != "Clientes") throw std::runtime_error("not the same request");
               peer.Reply(0, {Value<uint8_t>(1)});
               WaitForClose(peer);
           }});
    Open();
    Request(REQUEST_TABLEEXISTS, "Clientes");
    Session.Disconnect();
    ExpectServerDone();
    // The whole exchange in order. A reconnect takes the place of both the connect and the login,
    // so neither appears a second time, and the read appears exactly twice.
    EXPECT_EQ(Server->Codes(), (std::vector<uint16_t>{REQUEST_CONNECTPARAMS, REQUEST_LOGIN, REQUEST_TABLEEXISTS,
                                                      REQUEST_RECONNECT, REQUEST_TABLEEXISTS}));
}

// Two separate answers: Continue decides about this loss of the connection, StopAsking whether
// that decision also holds for later requests. With Continue false and StopAsking false, only the
// present request is given up.
struct TReconnectAnswers {
    int Asked = 0;
    bool Continue = true;
    bool StopAsking = false;
};

// Both flags are output parameters and both are set on each call, so nothing depends on what the
// client put in them beforehand.
void AnswerReconnect(void* context, TDataSession&, bool& continueOn, bool& stopAsking) {
    auto& answers = *static_cast<TReconnectAnswers*>(context);
    ++answers.Asked;
    continueOn = answers.Continue;
    stopAsking = answers.StopAsking;
}

TEST_F(RemoteClient, AReconnectRefusedForGoodMakesEveryLaterRequestAbortSilently) {
    TReconnectAnswers answers{.Continue = false, .StopAsking = true};
    Session.SetRemoteReconnectHandler(&answers, AnswerReconnect);
    Serve({[](TFakePeer& peer) {
        Hello(peer);
        Welcome(peer);
        peer.Close();
    }});
    Open();
    // Finishing the server before the first request makes sure that the request meets a connection
    // already closed, and that no server is there to reconnect to.
    ExpectServerDone();
    // The first request finds the loss and asks the handler. The two after it, one of them with
    // another code, must abort on the remembered answer, so the count stays at 1.
    EXPECT_TRUE(Aborts([&] { Request(REQUEST_TABLEEXISTS); }));
    EXPECT_EQ(answers.Asked, 1);
    EXPECT_TRUE(Aborts([&] { Request(REQUEST_TABLEEXISTS); }));
    EXPECT_TRUE(Aborts([&] { Request(REQUEST_GETTABLENAMES); }));
    EXPECT_EQ(answers.Asked, 1) << "not asked again";
}

// --- Hostile replies ---------------------------------------------------------------------------------------------

// A frame of the given header fields around a body (no padding added).
std::vector<uint8_t> RawFrame(uint32_t total, uint8_t compression, uint16_t status, uint32_t bodyLength,
                              const std::vector<uint8_t>& body) {
    // The header is 16 bytes of digest, 4 of total, 1 of compression, 2 of status and 4 of body
    // length, 27 in all. The fields are written as given and not checked against the body, so a
    // case can make them disagree.
    std::vector<uint8_t> frame(testing::SignatureDigest, testing::SignatureDigest + 16);
    // Appends the value's bytes as they lie in memory, so the fields take the machine's byte
    // order.
    auto put = [&](const void* value, std::size_t size) {
        frame.insert(frame.end(), static_cast<const uint8_t*>(value), static_cast<const uint8_t*>(value) + size);
    };
    put(&total, 4);
    frame.push_back(compression);
    put(&status, 2);
    put(&bodyLength, 4);
    frame.insert(frame.end(), body.begin(), body.end());
    return frame;
}

// compressBound gives room for the worst case; compress2 then replaces size with the length really
// used, and the buffer is cut to it. Without the cut the body would end in unused zero bytes.
std::vector<uint8_t> Deflated(const std::vector<uint8_t>& plain) {
    std::vector<uint8_t> packed(compressBound(plain.size()));
    uLongf size = packed.size();
    compress2(packed.data(), &size, plain.data(), plain.size(), 9);
    packed.resize(size);
    return packed;
}

// Rounds the bytes sent up to a multiple of 8 with zeros and leaves the announced total alone. A
// 36-byte frame becomes (36 + 7) / 8 * 8 = 40 bytes while its header still says 36.
std::vector<uint8_t> Padded(std::vector<uint8_t> frame) {
    frame.resize((frame.size() + 7) / 8 * 8, 0);
    return frame;
}

TEST_F(RemoteClient, HostileRepliesEndTheConnectionOrAreRefusedWithoutHarm) {
    // A limit of 1 MiB, which the case that inflates to 2 MiB must exceed. The fixture's time-out
    // is cut from 30 to 3 seconds, since the stalled reply has to wait it out.
    Session.RemoteMaxFrameLength = 1 << 20;
    Session.RemoteTimeout = 3;
    const auto timeout = std::chrono::seconds(Session.RemoteTimeout);
    const std::vector<uint8_t> longName = testing::BodyOf({std::string(300, 'n')});
    std::vector<uint8_t> badDigest = testing::FrameOf(0, {});
    // Inverting one byte of the 16-byte digest guarantees a difference whatever its value was; the
    // rest of the frame stays valid, so the digest alone is at fault.
    badDigest[3] ^= 0xFF;
    std::vector<uint8_t> stalled = testing::FrameOf(0, testing::BodyOf({"abcdefgh"}));
    // The whole frame is 27 + 12 = 39 bytes, padded to 40. Thirty bytes leave the header complete
    // with 3 bytes of body, so the client knows how much is still to come and waits for it.
    stalled.resize(30);

    // A reply that breaks the frame ends the connection; one that fails to
    // inflate leaves it. Both fail the exchange, which restoring the
    // connection would repeat: the test's reconnect handler refuses, so the
    // request ends silently. A reply whose values do not hold fails as it is
    // read, with VDB_UNCOMPRESS.
    enum TOutcome { Breach, FailedExchange, BadValues };
    // One reply and how the request must end. Drop tells a server that closes in mid-frame from
    // one that merely stops sending; both send the same bytes.
    struct Case {
        const char* Name;
        std::vector<uint8_t> Reply;
        bool Drop;  // the server closes after sending it
        TOutcome Outcome;
    };
    // Each case breaks one rule and keeps the others. A body of 6 needs 27 + 6 = 33 bytes, one
    // more than the announced 32. The zlib case has matching lengths, 27 + 21 = 48, but its bytes
    // are no zlib stream. The 2 GB total is a multiple of 8, so only its size is wrong. In \"value
    // past the end\" the length says 16 and three bytes follow. The 300-byte name is complete, yet
    // more than ReadText accepts.
    const std::vector<Case> cases = {
        {"bad digest", badDigest, false, Breach},
        {"total below a frame", RawFrame(24, 0, 0, 0, {}), false, Breach},
        {"total not a multiple of 8", Padded(RawFrame(36, 0, 0, 0, std::vector<uint8_t>(9))), false, Breach},
        {"2 GB announced", RawFrame(0x7FFFFFF8, 0, 0, 0, std::vector<uint8_t>(5)), false, Breach},
        {"body past the total", Padded(RawFrame(32, 0, 0, 6, std::vector<uint8_t>(5))), false, Breach},
        {"bad zlib", Padded(RawFrame(48, 6, 0, 21, std::vector<uint8_t>(21, 0x55))), false, FailedExchange},
        {"inflation past the largest frame",
         [] {
             // Two MiB of zeros shrink to a few KB, so the frame passes the 1 MiB limit as it
             // arrives and exceeds it only while being inflated.
             const std::vector<uint8_t> bomb = Deflated(std::vector<uint8_t>(2 << 20, 0));
             // The announced total is computed with the same rounding Padded applies to the bytes,
             // so the header is consistent and the frame gets as far as inflation.
             return Padded(RawFrame(static_cast<uint32_t>((27 + bomb.size() + 7) / 8 * 8), 6, 0,
                                    static_cast<uint32_t>(bomb.size()), bomb));
         }(),
         false, Breach},
        {"value past the end", testing::FrameOf(0, FromHex("10000000 616263")), false, BadValues},
        {"300-byte name", testing::FrameOf(0, longName), false, BadValues},
        {"stall mid-frame", stalled, false, Breach},
        {"drop mid-frame", stalled, true, Breach},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // No retry hides the outcome: the reconnect is refused.
        TReconnectAnswers refuse{.Continue = false};
        // refuse is a new object in each round, which starts its count at 0, so the handler has to
        // be registered again with the new address.
        Session.SetRemoteReconnectHandler(&refuse, AnswerReconnect);
        Serve({[&](TFakePeer& peer) {
            Hello(peer);
            Welcome(peer);
            peer.Expect(REQUEST_GETTABLENAMES);
            peer.Send(c.Reply);
            // After closing its own end the server has nothing left to wait for, so the script
            // stops here.
            if (c.Drop) {
                peer.Close();
                return;
            }
            WaitForClose(peer);
        }});
        Open();
        // Started after the login, so that only the failing exchange is measured.
        const auto started = std::chrono::steady_clock::now();
        uint16_t error = 0;
        bool aborted = false;
        try {
            // Broken frames and failed inflation show up in Execute, bad values only in ReadText.
            // Both calls stand in one try, so that either place of failure is recorded the same
            // way.
            TRemoteCall call(Session, REQUEST_GETTABLENAMES);
            call.AddInt32(1);
            call.Execute();
            call.ReadText();
        } catch (const EVdbEngineError& e) {
            error = static_cast<uint16_t>(e.ErrorCode);
        } catch (const EAbort&) {
            aborted = true;
        }
        // A bad value is found after the exchange has succeeded, so it reaches the caller as an
        // error. The other outcomes fail the exchange itself and go through the reconnect handler,
        // which must be asked once and not again.
        if (c.Outcome == BadValues) {
            EXPECT_EQ(error, VDB_UNCOMPRESS);
        } else {
            EXPECT_TRUE(aborted) << error;
            EXPECT_EQ(refuse.Asked, 1);
        }
        // After a breach the client cannot tell where the next frame begins, so it has to close.
        // With a failed inflation or a bad value the frame was read to its end, and the connection
        // can still be used.
        EXPECT_EQ(Session.IsConnected(), c.Outcome != Breach);
        // Only a stall waits, and only for the time-out, not until the
        // server gives up (15 s): a bad length is refused before the rest
        // of its frame is awaited, so well within the time-out.
        const bool stall = std::string(c.Name) == "stall mid-frame";
        // The stall may take up to 9 seconds, still under the server's 15; the others must end
        // within 3. The allowance hangs on the case's name, so renaming \"stall mid-frame\" means
        // changing the comparison too.
        EXPECT_LT(std::chrono::steady_clock::now() - started, stall ? 3 * timeout : timeout);
        Session.Disconnect();
        ExpectServerDone();
    }
}

TEST_F(RemoteClient, ABreachWithoutAReconnectHandlerIsTheLostConnection) {
    // With no handler to refuse, the client reconnects by itself and sends the read once more. The
    // second breach must end the request with an error instead of starting a third attempt, for
    // which there is no script.
    Serve({[](TFakePeer& peer) {
               Hello(peer);
               Welcome(peer);
               peer.Expect(REQUEST_TABLEEXISTS);
               peer.Send(RawFrame(24, 0, 0, 0, {}));
               WaitForClose(peer);
           },
           [](TFakePeer& peer) {
               peer.Expect(REQUEST_RECONNECT);
               peer.Reply(0);
               peer.Expect(REQUEST_TABLEEXISTS);
               peer.Send(RawFrame(24, 0, 0, 0, {}));
               WaitForClose(peer);
           }});
    Open();
    // No Disconnect is needed before the server is checked: the client has closed each connection
    // itself on finding the bad total.
    EXPECT_EQ(ErrorOf([&] { Request(REQUEST_TABLEEXISTS); }), VDB_REMOTECOMMLOST);
    ExpectServerDone();
}

// --- Callbacks and waiting ----------------------------------------------------------------------------------------

bool AnswerPassword(void* context, TDataSession&) {
    // The context is the counter itself. Returning true is what the client passes on to the server
    // as the byte 1.
    ++*static_cast<int*>(context);
    return true;
}

// What the progress handler was told. AbortSeen keeps the flag as it came in, before the handler
// changed it.
struct TProcedureProgress {
    std::string Status;
    uint16_t Percent = 0;
    bool AbortSeen = false;
};

// The incoming flag has to be saved before it is overwritten. Setting abort to true makes the
// answer differ from the 0 the server sent, which shows that the handler's own decision travels
// back.
void AnswerProcedureProgress(void* context, TDataSession&, const std::string& status, uint16_t percent, bool& abort) {
    auto& progress = *static_cast<TProcedureProgress*>(context);
    progress.Status = status;
    progress.Percent = percent;
    progress.AbortSeen = abort;
    abort = true;
}

TEST_F(RemoteClient, ThePasswordAndProcedureCallbacksAreAnsweredWhileTheRequestWaits) {
    int passwordAsked = 0;
    TProcedureProgress progress;
    Session.SetPasswordHandler(&passwordAsked, AnswerPassword);
    Session.SetRemoteProcedureProgressHandler(&progress, AnswerProcedureProgress);
    // Collected by the script and compared once the server is done, so the two answers can be
    // checked together and in order.
    std::vector<std::vector<std::string>> answers;
    Serve({[&](TFakePeer& peer) {
        Hello(peer);
        Welcome(peer);
        peer.Expect(REQUEST_TABLEEXISTS);
        // A reply with status VDB_REMOTECALLBACK does not finish the request: its first value
        // names the kind of callback, and the client must answer before the server goes on. Kind 0
        // reaches the password handler, kind 7 the procedure's progress handler with its text,
        // percentage and abort flag. Only the reply with status 0 ends the wait.
        peer.Reply(VDB_REMOTECALLBACK, {Value<int16_t>(0)});
        answers.push_back(peer.Expect(REQUEST_CALLBACKRESPONSE).Values);
        peer.Reply(VDB_REMOTECALLBACK, {Value<int16_t>(7), "Copiando", Value<uint16_t>(40), Value<uint8_t>(0)});
        answers.push_back(peer.Expect(REQUEST_CALLBACKRESPONSE).Values);
        peer.Reply(0, {Value<uint8_t>(1)});
        WaitForClose(peer);
    }});
    Open();
    Request(REQUEST_TABLEEXISTS);
    Session.Disconnect();
    ExpectServerDone();
    EXPECT_EQ(passwordAsked, 1);
    EXPECT_EQ(progress.Status, "Copiando");
    EXPECT_EQ(progress.Percent, 40);
    EXPECT_FALSE(progress.AbortSeen);
    // One byte each: the first is the password handler's true, the second the abort flag that the
    // progress handler set.
    EXPECT_EQ(answers, (std::vector<std::vector<std::string>>{{Value<uint8_t>(1)}, {Value<uint8_t>(1)}}));
}

TEST_F(RemoteClient, ACallbackOfAKindNobodyAnswersEndsTheRequestAndTheConnection) {
    Serve({[](TFakePeer& peer) {
        Hello(peer);
        Welcome(peer);
        peer.Expect(REQUEST_TABLEEXISTS);
        // No handler matches kind 42, so the client has no answer to send. It reports the callback
        // status itself as the error and closes, without reconnecting.
        peer.Reply(VDB_REMOTECALLBACK, {Value<int16_t>(42)});
        WaitForClose(peer);
    }});
    Open();
    EXPECT_EQ(ErrorOf([&] { Request(REQUEST_TABLEEXISTS); }), VDB_REMOTECALLBACK);
    EXPECT_FALSE(Session.IsConnected()) << "the server still waits for an answer: the stream is out of step";
    ExpectServerDone();
}

// Agrees to wait on the first call and refuses on the second: times becomes 1, then 2, and only 1
// is below 2.
bool StayConnected(void* context, TDataSession&) {
    auto& times = *static_cast<int*>(context);
    return ++times < 2;
}

TEST_F(RemoteClient, TheTimeoutHandlerKeepsWaitingOrEndsTheWaitSilently) {
    // With one second per wait and two waits, the request ends after about two seconds. The server
    // reads the request and never answers it.
    Session.RemoteTimeout = 1;
    int asked = 0;
    Session.SetRemoteTimeoutHandler(&asked, StayConnected);
    Serve({[](TFakePeer& peer) {
        Hello(peer);
        Welcome(peer);
        peer.Expect(REQUEST_TABLEEXISTS);
        WaitForClose(peer);
    }});
    Open();
    EXPECT_TRUE(Aborts([&] { Request(REQUEST_TABLEEXISTS); })) << "the second answer ends the wait";
    EXPECT_EQ(asked, 2);
    EXPECT_FALSE(Session.IsConnected());
    ExpectServerDone();
    // Neither a reconnect nor a second copy of the request follows, although this request only
    // reads and would be repeated after a lost connection.
    EXPECT_EQ(Server->Codes().back(), REQUEST_TABLEEXISTS) << "a wait the owner ended is not sent again";
}

// --- Compression and encipherment of a whole conversation ------------------------------------------------------

TEST_F(RemoteClient, AnEncipheredCompressedConversationReadsOnBothSides) {
    Session.SetRemoteEncryption(true);
    Session.RemoteCompression = 6;
    const TTestCipher cipher("vivadoravoz");
    // A long run of one character, so that it compresses well; at 3000 bytes it has to be read
    // back with ReadBytes, since ReadText already refuses 300.
    const std::string big(3000, 'z');
    Serve({[&](TFakePeer& peer) {
        Hello(peer);  // the connect travels plain
        // Set between the connect reply and the login, the point at which the client starts to
        // encipher. Set earlier, the plain connect could not be read; set later, the login could
        // not.
        peer.Cipher = &cipher;
        Welcome(peer);
        const TWireFrame request = peer.Expect(REQUEST_TABLEEXISTS);
        // Comparing the value after deciphering and inflating checks both steps at once, and the
        // compression byte checked next shows that the level 6 was really announced.
        if (request.Values != std::vector<std::string>{big}) throw std::runtime_error("request body");
        if (request.Compression != 6) throw std::runtime_error("compression byte");
        peer.Reply(0, {big});
        WaitForClose(peer);
    }});
    Open();
    TRemoteCall call(Session, REQUEST_TABLEEXISTS);
    call.AddText(big);
    call.Execute();
    // The same value comes back, so the client must decipher the reply and, where it is
    // compressed, inflate it.
    EXPECT_EQ(call.ReadBytes(), big);
    Session.Disconnect();
    ExpectServerDone();
}

// --- Keep-alive ------------------------------------------------------------------------------------------------------

TEST_F(RemoteClient, TheKeepAlivePingsOncePerIntervalOnOneThreadAndStopsAtLogout) {
    // Both settings are made before Open, so the keep-alive starts with this interval and the
    // first measurement covers nothing else.
    Session.SetRemotePingInterval(1);
    Session.SetRemotePing(true);
    // Atomic because the script raises it while the test body polls it from its own thread.
    std::atomic<int> pings{0};
    Serve({[&](TFakePeer& peer) {
        Hello(peer);
        Welcome(peer);
        // Between login and logout only pings without values are accepted; another request, or a
        // ping with a value, throws and ends the script.
        for (;;) {
            const TWireFrame frame = peer.ReadFrame();
            if (frame.Code == REQUEST_LOGOUT) break;
            if (frame.Code != REQUEST_PING || !frame.Values.empty()) throw std::runtime_error("not a ping");
            ++pings;
        }
        WaitForClose(peer);
    }});
    using Clock = std::chrono::steady_clock;
    using std::chrono::milliseconds;
    // Waits until the server has read that many pings (false after a minute).
    const auto waitForPings = [&](int count) {
        // Polls every 10 ms. The minute is only an upper bound for a loaded machine; the speed of
        // the pings is judged by the caller's own clock.
        for (const auto until = Clock::now() + std::chrono::minutes(1); Clock::now() < until;
             std::this_thread::sleep_for(milliseconds(10)))
            if (pings >= count) return true;
        return false;
    };

    // The timer waits a whole interval before each ping, so however loaded
    // the machine, n pings take at least n intervals: a faster count is a
    // second keep-alive or the wrong interval.
    const auto opened = Clock::now();
    Open();
    EXPECT_TRUE(Client->KeepAliveRunning());
    EXPECT_TRUE(waitForPings(3)) << pings;
    EXPECT_GE(Clock::now() - opened, milliseconds(2900));

    // One ping of the old interval may still be on its way: of the next
    // four, three at least are of the new one.
    const int before = pings;
    const auto changed = Clock::now();
    Session.SetRemotePingInterval(2);
    EXPECT_TRUE(waitForPings(before + 4)) << pings;
    EXPECT_GE(Clock::now() - changed, milliseconds(5800)) << "one keep-alive at the new interval, not two";
    // Logout also stops the keep-alive and closes the connection, which the checks below confirm
    // without a call to Disconnect.
    Session.Logout();
    EXPECT_FALSE(Client->KeepAliveRunning());
    ExpectServerDone();
    const int afterLogout = pings;
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_EQ(pings, afterLogout);
    EXPECT_EQ(Server->Codes().back(), REQUEST_LOGOUT);
    EXPECT_FALSE(Session.IsConnected());
}

// --- Traces and progress -------------------------------------------------------------------------------------------------

void KeepTrace(void* context, TDataSession&, const TTraceRecord& record) {
    // Keeps the record's raw bytes rather than its fields, so the test can check the layout
    // itself. The copy is stored before the throw, which the client has to absorb: the request
    // being traced must still succeed.
    auto& kept = *static_cast<std::vector<std::vector<uint8_t>>*>(context);
    const auto* bytes = reinterpret_cast<const uint8_t*>(&record);
    kept.emplace_back(bytes, bytes + sizeof record);
    throw std::runtime_error("a trace handler's failure stops nothing");
}

// Copies the bytes out instead of casting the pointer, because the fields lie at odd offsets such
// as 527 and 1043, where a direct read would be misaligned.
template <typename T>
T At(const std::vector<uint8_t>& record, std::size_t offset) {
    T value{};
    std::memcpy(&value, record.data() + offset, sizeof value);
    return value;
}

// A text field is one length byte followed by its characters. Fields are 256 bytes wide: the one
// at 271 ends where the number at 527 begins, and the one at 787 where the code at 1043 begins.
std::string TextAt(const std::vector<uint8_t>& record, std::size_t offset) {
    return std::string(reinterpret_cast<const char*>(record.data() + offset + 1), record[offset]);
}

TEST_F(RemoteClient, TraceRecordsDescribeEachStepAtTheirFixedOffsets) {
    std::vector<std::vector<uint8_t>> traces;
    // Tracing needs both this switch and the handler, and both are set before Open so that the
    // connect itself is recorded.
    Session.RemoteTrace = true;
    Session.RemoteService.clear();
    Session.SetRemoteTraceHandler(&traces, KeepTrace);
    Serve({[](TFakePeer& peer) {
        Hello(peer);
        Welcome(peer);
        peer.Expect(REQUEST_TABLEEXISTS);
        peer.Reply(0, {Value<uint8_t>(1)});
        WaitForClose(peer);
    }});
    Open();
    Request(REQUEST_TABLEEXISTS);
    Session.Disconnect();
    ExpectServerDone();

    ASSERT_EQ(traces.size(), 8u);  // connect, 3 x (sent, received), disconnect
    std::vector<uint8_t> kinds;
    // These fields must be filled in all the records, the connect and disconnect included. The
    // kind stands at byte 8, right after the 8-byte date. The size of 1567 leaves no padding: the
    // last number starts at 1563 and takes 4 bytes.
    for (const auto& record : traces) {
        ASSERT_EQ(record.size(), 1567u);
        kinds.push_back(record[8]);
        EXPECT_EQ(TextAt(record, 271), "127.0.0.1");
        EXPECT_EQ(At<int32_t>(record, 527), Session.RemotePort);
        EXPECT_EQ(TextAt(record, 787), "ana");
        EXPECT_GT(At<double>(record, 0), 40000.0) << "a date of this century";
    }
    // Kind 0 is the connect, 3 a request sent, 4 a reply received and 2 the disconnect. The three
    // pairs are the connect parameters, the login and the test's own request.
    EXPECT_EQ(kinds, (std::vector<uint8_t>{0, 3, 4, 3, 4, 3, 4, 2}));
    // Records 1 and 2 belong to the connect parameters and 3 and 4 to the login, so the test's
    // request is record 5 and its reply record 6.
    const std::vector<uint8_t>& sent = traces[5];
    EXPECT_EQ(At<uint16_t>(sent, 1043), REQUEST_TABLEEXISTS);
    EXPECT_EQ(TextAt(sent, 1045), "REQUEST_TABLEEXISTS");
    EXPECT_EQ(At<int32_t>(sent, 1301), 32) << "27 + 5 bytes of body, rounded up";
    EXPECT_EQ(At<uint16_t>(sent, 1305), 0);
    const std::vector<uint8_t>& received = traces[6];
    EXPECT_EQ(At<uint16_t>(received, 1305), 0);
    // The reply holds one value of one byte: with its 4-byte length that is 5 bytes of body, and
    // 27 + 5 = 32 as for the request.
    EXPECT_EQ(At<int32_t>(received, 1563), 32);
    EXPECT_EQ(At<uint16_t>(received, 1043), 0);
}

// Appends each report in order, so the context ends up as the full history of one direction.
void KeepProgress(void* context, TDataSession&, int32_t bytes, uint16_t percent) {
    static_cast<std::vector<std::pair<int32_t, uint16_t>>*>(context)->emplace_back(bytes, percent);
}

TEST_F(RemoteClient, ProgressIsReportedFromNothingToTheWholeFrame) {
    std::vector<std::pair<int32_t, uint16_t>> sent, received;
    Session.SetRemoteSendProgressHandler(&sent, KeepProgress);
    Session.SetRemoteReceiveProgressHandler(&received, KeepProgress);
    // Large enough that each direction must report at least once between its start and its end.
    const std::string big(300000, 'q');
    Serve({[&](TFakePeer& peer) {
        Hello(peer);
        Welcome(peer);
        peer.Expect(REQUEST_TABLEEXISTS);
        peer.Reply(0, {big});
        WaitForClose(peer);
    }});
    Open();
    // Drops whatever was reported for the connect and the login, so that the first entry left
    // belongs to the big request.
    sent.clear();
    received.clear();
    TRemoteCall call(Session, REQUEST_TABLEEXISTS);
    call.AddText(big);
    call.Execute();
    Session.Disconnect();
    ExpectServerDone();
    // Both directions carry the same value and so end at the same size: 4 + 300000 bytes of body
    // and 27 of header make 300031, rounded up to 300032.
    for (const auto* progress : {&sent, &received}) {
        ASSERT_GE(progress->size(), 3u);
        EXPECT_EQ(progress->front(), (std::pair<int32_t, uint16_t>{0, 0}));
        EXPECT_EQ(progress->back().second, 100);
        EXPECT_EQ(progress->back().first, 300032) << "the whole frame";
        // Starts at 1 because each entry is compared with the one before it. Equal percentages are
        // allowed, since several reports may fall within one percent; a fall is not.
        for (std::size_t i = 1; i < progress->size(); ++i)
            EXPECT_GE((*progress)[i].second, (*progress)[i - 1].second);
    }
}

}  // namespace
}  // namespace vesora
