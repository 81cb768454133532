// One connection of the main port, at the level of its frames, from a raw
// socket: replies written byte for byte as a peer expects them (compression
// bytes, the connect reply of each client version, error bodies of each
// version), encipherment from the second frame on, PINGs never answered, and
// hostile or broken frames, which close the connection unanswered or fail
// only their request.
#include <gtest/gtest.h>

#include <zlib.h>

#include <chrono>
#include <thread>

#include "engine/core/data_engine.h"
#include "server_harness.h"

namespace vesora::testing {
namespace {

// Codes of requests only these tests serve.
constexpr uint16_t EchoRequest = 60001;   // int32 n -> one value of n bytes
constexpr uint16_t ErrorRequest = 60002;  // int32 code -> that engine error, with every context item
constexpr uint16_t FaultRequest = 60003;  // a failure that is no engine error

// Maps each extra request code to the handler the harness runs for it. A handler reads its values
// from the thread's request and writes to its reply; one that throws tests how the server turns
// the failure into an error reply.
std::map<uint16_t, THarnessRequest> TestRequests() {
    return {
        {EchoRequest,
         [](TServerThread& thread) {
             // The letters step by 7 through the alphabet: a, h, o, v, c and so on, repeating
             // after 26 bytes. The content is thus predictable and compresses well. WriteField
             // puts a 4-byte length before the value, so the body is size + 4 bytes.
             const int32_t size = thread.Request().ReadInt32();
             std::string value(static_cast<std::size_t>(size), '\0');
             for (std::size_t i = 0; i < value.size(); ++i) value[i] = static_cast<char>('a' + i * 7 % 26);
             thread.Reply().WriteField(value.data(), size);
         }},
        {ErrorRequest,
         [](TServerThread& thread) {
             // Every item has its own value, so two fields swapped in the reply would show. The
             // table is given as a full path, of which the reply carries only "Clientes".
             thread.Engine().RaiseError(static_cast<uint32_t>(thread.Request().ReadInt32()),
                                        {.UserName = "ana",
                                         .DatabaseName = "Ventas",
                                         .TableName = "/srv/ventas/Clientes.dat",
                                         .FieldName = "Nombre",
                                         .IndexName = "PorNombre",
                                         .Message = "detalle",
                                         .ProcedureName = "Cierre",
                                         .EventName = "Noche",
                                         .Line = 3,
                                         .Column = 14});
         }},
        {FaultRequest, [](TServerThread&) { throw std::runtime_error("disque plein"); }},
    };
}

class Connection : public ::testing::Test {
protected:
    // Options is static because it runs before Harness, the only member, has been built. Each test
    // gets a server of its own, with "ana" as a user who can log in.
    Connection() : Harness(Options()) { Harness.AddUser("ana", "secreta"); }

    static THarnessOptions Options() {
        THarnessOptions options;
        options.Requests = TestRequests();
        return options;
    }

    // A client that connected as this version and logged in.
    std::unique_ptr<TRawClient> LoggedIn(int64_t version = 42600, bool encrypted = false) {
        auto client = std::make_unique<TRawClient>(Harness.Port());
        // The cipher is switched on only after this reply has been read, because the first frame
        // and its reply travel plain even when encipherment was asked for.
        const TWireFrame hello = client->Connect(version, encrypted);
        EXPECT_EQ(hello.Code, 0);
        if (encrypted) client->Encipher(Harness.EncryptionPassword());
        // The key is needed on a plain connection too, since the block with the name and password
        // is enciphered on its own. These checks are EXPECT because gtest's ASSERT macros work
        // only in functions that return void.
        EXPECT_EQ(client->Login("ana", "secreta", Harness.EncryptionPassword()), 0);
        return client;
    }

    // The connection still serves requests: an unknown code is answered.
    static bool Usable(TRawClient& client) { return client.Exchange(5555).Code == VDB_REMOTEINVREQUEST; }

    TServerHarness Harness;
};

// Reply values are strings of raw bytes, so they are turned into a byte vector before being
// written as hexadecimal.
std::string HexOf(const std::string& bytes) { return Hex(std::vector<uint8_t>(bytes.begin(), bytes.end())); }

// --- Replies as a peer reads them -------------------------------------------------------------------

TEST_F(Connection, TheConnectReplyOfEachClientVersionIsWrittenByteForByte) {
    const std::string signature = Hex(std::vector<uint8_t>(SignatureDigest, SignatureDigest + 16));
    struct Case {
        int64_t Version;
        const char* Header;   // total, compression, status, body length
        const char* Between;  // after the handle: version, revision
        const char* Padding;
    };
    // Numbers are little-endian. The header takes 16 + 4 + 1 + 2 + 4 = 27 bytes. The first body is
    // a 4-byte handle, an 8-byte version and an 8-byte text, each after a 4-byte length: 32 bytes.
    // 27 + 32 = 59 is padded by 5 to 64, hex 40. The revision adds 8, so 67 becomes 72, hex 48.
    // "68a6" is 42600, the server's own version, whichever version the client gave.
    const Case cases[] = {
        {42200, "40000000" "00" "0000" "20000000", "08000000" "68a6000000000000", "0000000000"},
        {42300, "48000000" "00" "0000" "28000000", "08000000" "68a6000000000000" "04000000" "03000000", "0000000000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Version);
        TRawClient client(Harness.Port());
        const TWireFrame reply = client.Connect(c.Version);
        // Clients from 42300 on also get the revision, which makes a fourth value; an older one
        // must not see it.
        ASSERT_EQ(reply.Values.size(), c.Version >= 42300 ? 4u : 3u);
        // The handle is copied from the reply because the test cannot predict it. Its length and
        // its place are still checked.
        const std::string expected = signature + c.Header + "04000000" + HexOf(reply.Values[0]) + c.Between +
                                     "08000000" + HexOf("VdbVCLCS") + c.Padding;
        EXPECT_EQ(Hex(reply.Raw), expected);
    }
}

TEST_F(Connection, ReplyBodiesAreCompressedAsTheClientAskedAndTheirSizeAllows) {
    struct Case {
        int64_t ClientVersion;
        int32_t BodySize;
        uint8_t ExpectedByte;
        int ExpectedLevel;
    };
    // The byte names the level used, and the asked one as well where the two differ: 60 is 6 asked
    // and 0 used, 61 is 6 asked and 1 used, plain 6 is 6 used as asked. The last case has the same
    // small body as the first but is compressed at 6 for the older client.
    const Case cases[] = {
        {42600, 10, 60, 0},  // too small to compress: level 0 of the 6 asked
        {42600, 500, 61, 1},
        {42600, 2000, 6, 6},
        {41000, 10, 6, 6},  // older clients get the level they asked for
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.ClientVersion) + " " + std::to_string(c.BodySize));
        auto client = LoggedIn(c.ClientVersion);
        // BodySize counts the value's 4-byte length, so 4 is taken off to get the number of bytes
        // to ask for.
        const TWireFrame reply = client->Exchange(EchoRequest, {Value<int32_t>(c.BodySize - 4)}, 6);
        EXPECT_EQ(reply.Code, 0);
        EXPECT_EQ(reply.Compression, c.ExpectedByte);
        ASSERT_EQ(reply.Body.size(), static_cast<std::size_t>(c.BodySize));
        // The body as carried is zlib's own output at the level used.
        std::vector<uint8_t> carried(reply.Body);
        // At level 0 the body is carried as it is. Otherwise the inflated body is compressed again
        // here, which works as a comparison because zlib gives the same output for the same input
        // and level.
        if (c.ExpectedLevel != 0) {
            uLongf size = compressBound(reply.Body.size());
            carried.resize(size);
            compress2(carried.data(), &size, reply.Body.data(), reply.Body.size(), c.ExpectedLevel);
            carried.resize(size);
        }
        // The body length follows 16 bytes of digest, 4 of total, 1 of compression and 2 of
        // status, so it sits at 23 and the body starts at 27. It is copied out with memcpy because
        // 23 is not aligned for a 32-bit read. The padding after the body is left out of the
        // comparison.
        uint32_t carriedLength = 0;
        std::memcpy(&carriedLength, reply.Raw.data() + 23, 4);
        EXPECT_EQ(std::vector<uint8_t>(reply.Raw.begin() + 27, reply.Raw.begin() + 27 + carriedLength), carried);
    }
}

TEST_F(Connection, ErrorRepliesCarryTheContextAndTheirPositionFromVersion409) {
    struct Case {
        int64_t ClientVersion;
        uint16_t Request;
        uint16_t Status;
        std::vector<std::string> Values;
    };
    const std::vector<std::string> context{"ana", "Ventas", "Clientes", "Nombre", "PorNombre", "detalle", "Cierre", "Noche"};
    // Both lists are taken by value, so the shared context stays unchanged for the cases that
    // follow.
    auto with = [](std::vector<std::string> values, std::vector<std::string> more) {
        values.insert(values.end(), more.begin(), more.end());
        return values;
    };
    // The message is the sixth of the eight texts. A failure that is no engine error fills only
    // that one, with the exception's own text, so five empty texts go before it and two after.
    const std::vector<std::string> none(5, "");
    // Line and column are sent from 40900 on: that client gets ten values and the 40800 one only
    // the eight texts, for both kinds of failure. The status does not depend on the version.
    const Case cases[] = {
        {42600, ErrorRequest, VDB_SQLPARSE, with(context, {Value<int32_t>(3), Value<int32_t>(14)})},
        {40900, ErrorRequest, VDB_SQLPARSE, with(context, {Value<int32_t>(3), Value<int32_t>(14)})},
        {40800, ErrorRequest, VDB_SQLPARSE, context},
        {42600, FaultRequest, VDB_REMOTEUNKNOWN,
         with(none, {"disque plein", "", "", Value<int32_t>(0), Value<int32_t>(0)})},
        {40800, FaultRequest, VDB_REMOTEUNKNOWN, with(none, {"disque plein", "", ""})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.ClientVersion) + " " + std::to_string(c.Request));
        auto client = LoggedIn(c.ClientVersion);
        // The value sent is the code ErrorRequest will raise. FaultRequest never reads it.
        const TWireFrame reply = client->Exchange(c.Request, {Value<int32_t>(VDB_SQLPARSE)});
        EXPECT_EQ(reply.Code, c.Status);
        EXPECT_EQ(reply.Values, c.Values);
        EXPECT_TRUE(Usable(*client));
    }
    // The invalid-request reply, written out: eight empty texts, line and column 0.
    auto client = LoggedIn();
    const TWireFrame invalid = client->Exchange(5555);
    EXPECT_EQ(invalid.Code, VDB_REMOTEINVREQUEST);
    // The 64 zeros are 32 bytes: eight lengths of 0 with nothing after them. Line and column
    // follow, each as a length of 4 and a zero value.
    EXPECT_EQ(Hex(invalid.Body), std::string(64, '0') + "04000000" "00000000" "04000000" "00000000");
}

TEST_F(Connection, SomeEngineErrorsAreAnsweredWithoutALogEntry) {
    auto client = LoggedIn();
    // Both errors reach the client with their code and message; they differ only in the log, where
    // the key violation leaves no entry.
    for (const TErrorCode code : {VDB_KEYVIOL, VDB_RECLOCKFAILED}) {
        const TWireFrame reply = client->Exchange(ErrorRequest, {Value<int32_t>(code)});
        EXPECT_EQ(reply.Code, code);
        EXPECT_EQ(reply.Values.at(5), "detalle");
    }
    const std::vector<std::string> failures = Harness.LogTexts(lcRequestFailure);
    ASSERT_EQ(failures.size(), 1u) << "only the lock failure is logged";
    // The number shows that the one entry belongs to the lock failure and not to the key violation
    // raised before it.
    EXPECT_NE(failures[0].find("Engine error [Vdb Engine Error # 10258"), std::string::npos) << failures[0];
}

// --- Encipherment and PING -----------------------------------------------------------------------------

TEST_F(Connection, FramesAreEncipheredFromTheSecondOnAndPingsAreNeverAnswered) {
    TRawClient client(Harness.Port());
    // A PING before anything: no reply, and the connect is still the first frame.
    client.Send(REQUEST_PING);
    const TWireFrame hello = client.Connect(42600, true);
    ASSERT_EQ(hello.Code, 0);
    EXPECT_EQ(hello.Values.back(), "VdbVCLCS") << "the first frame's reply is plain";

    client.Encipher(Harness.EncryptionPassword());
    // Were this PING answered, the exchange below would take that answer for the login's reply.
    client.Send(REQUEST_PING);
    const TWireFrame login = client.Exchange(REQUEST_LOGIN, TRawClient::Credentials("ana", "secreta", Harness.EncryptionPassword()));
    EXPECT_EQ(login.Code, 0) << "the login came enciphered and was read";
    // The reply travels enciphered from offset 20, its last four bytes plain.
    std::vector<uint8_t> plain = login.Raw;
    // Decipher works in place on a copy, leaving the received bytes for comparison. Frame lengths
    // are multiples of 8, so a 64-byte frame has 44 bytes from offset 20 on: five groups of eight
    // and 4 left over, which stay plain.
    client.CipherOf()->Decipher(plain.data() + 20, plain.size() - 20);
    // The middle must change under the cipher; without this check a reply sent entirely plain
    // would go unnoticed. The two comparisons after it cover the plain tail and the 20 bytes
    // before the enciphered part.
    EXPECT_NE(std::vector<uint8_t>(plain.begin() + 20, plain.end() - 4),
              std::vector<uint8_t>(login.Raw.begin() + 20, login.Raw.end() - 4));
    EXPECT_EQ(std::vector<uint8_t>(plain.end() - 4, plain.end()), std::vector<uint8_t>(login.Raw.end() - 4, login.Raw.end()));
    EXPECT_EQ(std::vector<uint8_t>(plain.begin(), plain.begin() + 20), std::vector<uint8_t>(login.Raw.begin(), login.Raw.begin() + 20));

    client.Send(REQUEST_PING);
    EXPECT_TRUE(client.Silent(300));
    // After the silence an ordinary request still gets its reply, so the PING was passed over
    // without upsetting the connection or its cipher.
    EXPECT_EQ(client.Exchange(REQUEST_SESSIONPARAMS, {Value<uint8_t>(1), Value<uint8_t>(0), Value<uint8_t>(5),
                                                      Value<int16_t>(50), Value<uint8_t>(0), Value<int16_t>(10)})
                  .Code,
              0);
}

// --- Hostile and broken frames ---------------------------------------------------------------------------

std::vector<uint8_t> Frame(uint16_t code, const std::vector<uint8_t>& body = {}) { return RequestFrame(code, body); }

// Changes only the total announced at offset 16, right after the digest. The number of bytes
// really sent stays the same, so the frame lies about its length.
std::vector<uint8_t> WithTotal(std::vector<uint8_t> frame, uint32_t total) {
    std::memcpy(frame.data() + 16, &total, 4);
    return frame;
}

// A well-formed body for REQUEST_SESSIONPARAMS. The broken frames start from it, so that a refusal
// comes from the one thing changed and not from the values.
std::vector<uint8_t> SessionParams() {
    return BodyOf({Value<uint8_t>(1), Value<uint8_t>(0), Value<uint8_t>(5), Value<int16_t>(50), Value<uint8_t>(0),
                   Value<int16_t>(10)});
}

TEST_F(Connection, AFrameThatBreaksTheRulesClosesTheConnectionUnanswered) {
    const std::vector<uint8_t> goodFrame = Frame(REQUEST_SESSIONPARAMS, SessionParams());
    std::vector<uint8_t> badDigest = goodFrame;
    // One flipped bit inside the 16 bytes of the digest is enough to spoil it.
    badDigest[3] ^= 1;
    std::vector<uint8_t> bodyPastTotal = Frame(REQUEST_SESSIONPARAMS, SessionParams());
    // The size of the whole frame, used as the body length, cannot fit, because 27 bytes of header
    // come before the body.
    const uint32_t tooLong = static_cast<uint32_t>(bodyPastTotal.size());
    std::memcpy(bodyPastTotal.data() + 23, &tooLong, 4);
    std::vector<uint8_t> badZlib = Frame(REQUEST_SESSIONPARAMS, std::vector<uint8_t>(40, 0x55));
    // Byte 20 is the compression byte. It now promises compressed data while the body is forty
    // plain 0x55 bytes.
    badZlib[20] = 6;
    // Ten megabytes of zeros in about ten kilobytes.
    const std::vector<uint8_t> bomb = RequestFrame(REQUEST_SESSIONPARAMS, std::vector<uint8_t>(10 << 20, 0), 9);

    struct Case {
        const char* Name;
        bool AfterLogin;
        std::vector<uint8_t> Bytes;
        bool EndStream;  // the client sends nothing more
    };
    // Each total breaks one rule at a time: 24 is a multiple of 8 but below the 27-byte header, 36
    // is long enough but no multiple of 8. 0xFFFFFFF8 is -8 as a signed number. 65544 is the first
    // multiple of 8 above 64 KB, and 2^31 - 8 is sent after the login so that the limit before it
    // is not what refuses it.
    const Case cases[] = {
        {"a bad signature digest", false, badDigest, false},
        {"fewer than 16 bytes", false, std::vector<uint8_t>(SignatureDigest, SignatureDigest + 10), true},
        {"a total below 27", false, WithTotal(Frame(REQUEST_PING), 24), false},
        {"a total not a multiple of 8", false, WithTotal(Frame(REQUEST_PING), 36), false},
        {"a negative total", false, WithTotal(Frame(REQUEST_PING), 0xFFFFFFF8u), false},
        {"2^31 - 8 bytes announced", true, WithTotal(Frame(REQUEST_PING), 0x7FFFFFF8u), false},
        {"more than 64 KB before the login", false, WithTotal(Frame(REQUEST_PING), 65544), false},
        {"a body past the total", true, bodyPastTotal, false},
        {"a body that is not zlib", true, badZlib, false},
        {"a body that inflates past the largest frame", true, bomb, false},
        {"a frame cut short", true, std::vector<uint8_t>(goodFrame.begin(), goodFrame.begin() + 30), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        std::unique_ptr<TRawClient> client =
            c.AfterLogin ? LoggedIn() : std::make_unique<TRawClient>(Harness.Port());
        const auto start = std::chrono::steady_clock::now();
        client->SendBytes(c.Bytes);
        // Ending the stream tells the server that the rest will never come. Otherwise a short
        // frame would look like a slow one and be waited for until the time-out.
        if (c.EndStream) client->FinishSending();
        EXPECT_TRUE(client->ServerClosed(10000));
        // Closed at once, not after the 20 s time-out: nothing was waited
        // for, nothing allocated for the length announced.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    }
    // Of the eleven cases only one leaves an entry here; frames refused for their form are dropped
    // without being logged as failed requests.
    EXPECT_EQ(Harness.LogTexts(lcRequestFailure),
              std::vector<std::string>{"Internal error processing request [Vdb Engine Error # 15002 Error uncompressing data]"});
    // The sessions that had logged in wait for a reconnection; none holds a connection.
    EXPECT_TRUE(TServerHarness::WaitUntil([&] { return Harness.Server().GetConnectedSessionCount() == 0; }));
    // Five cases log in before they send their bytes, and a broken connection does not end its
    // session.
    EXPECT_EQ(Harness.Server().GetSessionCount(), 5);
}

TEST_F(Connection, ARequestWhoseValuesAreWrongFailsAloneAndTheConnectionGoesOn) {
    std::string padded(1, static_cast<char>(3));
    padded += std::string(3, '\0');
    struct Case {
        const char* Name;
        bool Connected;
        bool AfterLogin;
        uint16_t Code;
        std::vector<std::string> Values;
        uint16_t Status;
    };
    const std::vector<std::string> sixParams{Value<uint8_t>(1),  Value<uint8_t>(0), Value<uint8_t>(5),
                                             Value<int16_t>(50), Value<uint8_t>(0), Value<int16_t>(10)};
    std::vector<std::string> fiveParams(sixParams.begin(), sixParams.end() - 1);
    std::vector<std::string> wideFlag = sixParams;
    // Three bytes where the request reads a flag of one byte.
    wideFlag[0] = std::string(3, '\1');
    const std::string key = Harness.EncryptionPassword();
    // Builds the two values of a LOGIN request. The announced length is separate from the block so
    // that they can disagree, and the block is enciphered with the right key so that the server
    // reads the lengths planted inside it.
    auto login = [&](int32_t announced, std::string block) {
        TTestCipher(key).Encipher(reinterpret_cast<uint8_t*>(block.data()), block.size());
        return std::vector<std::string>{Value<int32_t>(announced), block};
    };
    // The first byte of the deciphered block is the length of the user name; 200 runs far past a
    // block of 16.
    std::string userPastBlock(16, '\0');
    userPastBlock[0] = static_cast<char>(200);
    std::string passwordPastBlock(16, '\0');
    // Here the name is valid: length 3, then "ana" in bytes 1 to 3. Byte 4 gives the password 12
    // bytes starting at 5, which would end at 17, one byte past the block.
    passwordPastBlock[0] = 3;
    passwordPastBlock.replace(1, 3, "ana");
    passwordPastBlock[4] = 12;
    // Missing values and wrong values differ in status: reading past the last value gives
    // VDB_UNCOMPRESS, the other cases VDB_REMOTEINVREQUEST.
    const Case cases[] = {
        {"a request before CONNECT", false, false, REQUEST_SESSIONPARAMS, sixParams, VDB_REMOTEINVREQUEST},
        {"a request before LOGIN", true, false, REQUEST_SESSIONPARAMS, sixParams, VDB_REMOTEINVREQUEST},
        {"an unknown code", true, true, 5555, {}, VDB_REMOTEINVREQUEST},
        {"one value fewer than the request reads", true, true, REQUEST_SESSIONPARAMS, fiveParams, VDB_UNCOMPRESS},
        {"a value longer than its destination", true, true, REQUEST_SESSIONPARAMS, wideFlag, VDB_REMOTEINVREQUEST},
        {"a LOGIN block that is not whole cipher blocks", true, false, REQUEST_LOGIN, login(12, std::string(12, 'x')),
         VDB_REMOTEINVREQUEST},
        {"a LOGIN block over 512 bytes", true, false, REQUEST_LOGIN, login(520, std::string(520, 'x')),
         VDB_REMOTEINVREQUEST},
        {"a LOGIN length other than the block's", true, false, REQUEST_LOGIN, login(8, std::string(16, 'x')),
         VDB_REMOTEINVREQUEST},
        {"a user name past the block", true, false, REQUEST_LOGIN, login(16, userPastBlock), VDB_REMOTEINVREQUEST},
        {"a password past the block", true, false, REQUEST_LOGIN, login(16, passwordPastBlock), VDB_REMOTEINVREQUEST},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        std::unique_ptr<TRawClient> client;
        if (c.AfterLogin) {
            client = LoggedIn();
        } else {
            client = std::make_unique<TRawClient>(Harness.Port());
            if (c.Connected) {
                ASSERT_EQ(client->Connect().Code, 0);
            }
        }
        // Any reply at all shows that the connection was not closed. The second request then shows
        // that nothing of the failed one was left unread to be taken for the next frame.
        EXPECT_EQ(client->Exchange(c.Code, c.Values).Code, c.Status);
        EXPECT_TRUE(Usable(*client));
    }
    // The password never reaches the log.
    for (const TLogEntry& entry : Harness.LogEntries()) EXPECT_EQ(entry.Text.find("secreta"), std::string::npos);
}

TEST_F(Connection, AFrameTrickledByteByByteIsReadWithinTheTimeOut) {
    // Set before connecting, so that it applies to this connection. The frame has about 64 bytes,
    // which at 10 ms each take some 0.7 s, well under 5 s.
    Harness.Configure([](TServerConfig& config) { config.ConnectTimeout = 5; });
    TRawClient client(Harness.Port());
    const std::vector<uint8_t> frame =
        RequestFrame(REQUEST_CONNECTPARAMS, BodyOf({Value<int64_t>(42600), Value<uint8_t>(0), "poste42", Value<int32_t>(1)}));
    for (const uint8_t byte : frame) {
        client.SendBytes({byte});
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(client.Receive().Code, 0);
}

TEST_F(Connection, AStalledFrameAndAnIdleConnectionAreClosedAfterTheTimeOut) {
    Harness.Configure([](TServerConfig& config) { config.ConnectTimeout = 1; });
    TRawClient idle(Harness.Port());
    TRawClient stalled(Harness.Port());
    const std::vector<uint8_t> frame = Frame(REQUEST_CONNECTPARAMS, BodyOf({Value<int64_t>(42600), Value<uint8_t>(0), "x", Value<int32_t>(1)}));
    // 25 bytes end inside the 27-byte header: the total is already known, the body length is not
    // yet complete.
    stalled.SendBytes(std::vector<uint8_t>(frame.begin(), frame.begin() + 25));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(idle.ServerClosed(10000));
    EXPECT_TRUE(stalled.ServerClosed(10000));
    // The clock starts after both connections were opened, so part of the 1 s may already have
    // passed. The bound of 700 ms allows for that and still rules out an immediate close.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(700));
    // The client can see the close before the server has written its log entry, so the two entries
    // are waited for and not read at once.
    EXPECT_TRUE(TServerHarness::WaitUntil([&] { return Harness.LogTexts(lcConnectionClosed).size() == 2; }));
}

}  // namespace
}  // namespace vesora::testing
