// The database server inside the test's process, for the tests of the
// server's ports: an engine of server type whose log goes to a store the
// test reads, a fake clock, a scratch folder holding the configuration file,
// the sessions' temporary directory and the databases, the main listener on
// 127.0.0.1 at a port the system chooses (the admin listener too), and a watchdog that ends the run
// with the test's name when a test hangs (a deadlock must not stall the
// suite).
//
// Clients: the raw client speaks frames built here with zlib and nettle
// (never with the server's codec), for conformance and hostile frames; the
// project's own client is an engine session in remote mode (RemoteSession).
//
// A test adds request codes of its own (TServerHarness::Requests) to reach
// what only a request's handler can do, such as calling the client back.
// They are served after the main port's guards, as a real request would be.
// A test may also lose the reply of a request its handler has served
// (DropReply): the connection is closed before the reply goes.
#pragma once

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/components/remote_client.h"
#include "engine/core/data_engine.h"
#include "engine/core/data_session.h"
#include "engine/server/data_server.h"
#include "engine/server/fake_server_clock.h"
#include "engine/server/server_log_store.h"
#include "engine/server/server_thread.h"
#include "tests/engine/components/fake_server.h"
#include "tests/engine/core/temp_dir.h"

namespace vesora::testing {

// Ends the process when the test that made it runs past its limit.
class TWatchdog {
public:
    explicit TWatchdog(std::chrono::seconds limit) {
        const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
        Name = test != nullptr ? std::string(test->test_suite_name()) + "." + test->name() : "a test";
        Thread = std::thread([this, limit] {
            std::unique_lock lock(Mutex);
            if (Done.wait_for(lock, limit, [this] { return Finished; })) return;
            std::fprintf(stderr, "watchdog: %s ran longer than %lld s\n", Name.c_str(),
                         static_cast<long long>(limit.count()));
            std::fflush(stderr);
            std::abort();
        });
    }
    ~TWatchdog() {
        {
            std::lock_guard lock(Mutex);
            Finished = true;
        }
        Done.notify_all();
        Thread.join();
    }
    TWatchdog(const TWatchdog&) = delete;
    TWatchdog& operator=(const TWatchdog&) = delete;

private:
    std::string Name;
    std::mutex Mutex;
    std::condition_variable Done;
    bool Finished = false;
    std::thread Thread;
};

// A handler of a test's own request code.
using THarnessRequest = std::function<void(TServerThread& thread)>;

// 1 March 2024, 10:00.
inline TDateTime HarnessStart() { return EncodeDate(2024, 3, 1) + EncodeTime(10, 0, 0, 0); }

struct THarnessOptions {
    bool EncryptedOnly = false;
    std::string EncryptionPassword = "sel de Guérande";
    int32_t MaxSockets = 128;
    int32_t MaxFrameSize = 1 << 20;
    uint16_t ConnectTimeout = 20;  // seconds
    int32_t ThreadCacheSize = 4;
    // The login deadline and the caps of connections waiting for their
    // login; lifted (0) unless a test studies them, since many tests open
    // dozens of connections from 127.0.0.1 at once.
    int32_t LoginDeadlineMs = 0;
    int32_t MaxAwaitingLoginPerAddress = 0;
    int32_t MaxAwaitingLogin = 0;
    // The wait of a slowed login: none unless a test replaces it (to see
    // the waits asked for), so that tests of refused logins run at once.
    std::function<void(int64_t milliseconds)> LoginPause = [](int64_t) {};
    std::chrono::seconds WatchdogLimit{90};
    std::map<uint16_t, THarnessRequest> Requests;
    // Asked after each request is served: true closes the connection, so
    // the reply is lost although the work was done.
    std::function<bool(uint16_t code)> DropReply;
    // Shown each request's values before it is served, on the connection's
    // thread: what a client sent, field by field.
    std::function<void(uint16_t code, const std::vector<std::string>& values)> SeeRequest;
};

class TServerHarness {
public:
    explicit TServerHarness(THarnessOptions options = {})
        : Options(std::move(options)), Watchdog(Options.WatchdogLimit),
          Clock_(std::make_shared<TFakeServerClock>(HarnessStart())) {
        Engine_.SetEngineType(TEngineType::etServer);
        // Started for its limits and lock file name; the server is the
        // harness's own, so the engine makes none.
        Engine_.SetServerFactory([](TDataEngine&, const TServerSettings&) { return std::unique_ptr<TServerObject>(); });
        Engine_.StartEngine("vdb.lck");
        Log_.Install(Engine_);
        std::filesystem::create_directories(Dir.File("temp"));
        std::filesystem::create_directories(Dir.File("exchange"));
        TServerEnvironment environment{.Clock = Clock_,
                                       .MaxSocketsPerListener = Options.MaxSockets,
                                       .LoginDeadlineMs = Options.LoginDeadlineMs,
                                       .MaxAwaitingLoginPerAddress = Options.MaxAwaitingLoginPerAddress,
                                       .MaxAwaitingLogin = Options.MaxAwaitingLogin,
                                       .MaxFrameSize = Options.MaxFrameSize,
                                       .ExchangeFolder = Dir.File("exchange"),
                                       .LoginPause = Options.LoginPause};
        if (!Options.Requests.empty() || Options.DropReply || Options.SeeRequest) {
            environment.MainConnection = [this](TDataClientSocket& socket, const std::atomic<bool>& terminated) {
                THarnessThread thread(*Server_, socket, terminated, Options);
                thread.ClientExecute();
            };
        }
        Server_ = std::make_unique<TDataServer>(
            Engine_,
            TServerSettings{.ServerName = "DBSRVR",
                            .Description = "Vdb Database Server",
                            .MainAddress = "127.0.0.1",
                            .MainPort = 0,
                            .MainThreadCacheSize = Options.ThreadCacheSize,
                            .AdminAddress = "127.0.0.1",
                            .AdminPort = 0,
                            .AdminThreadCacheSize = 1,
                            .EncryptedOnly = Options.EncryptedOnly,
                            .EncryptionPassword = Options.EncryptionPassword,
                            .ConfigFileName = Dir.File("dbsrvr"),
                            .ConfigPassword = "clef de la configuration"},
            environment);
        Configure([this](TServerConfig& config) {
            config.TempDirectory = Dir.File("temp");
            config.ConnectTimeout = Options.ConnectTimeout;
        });
        Server_->StartServer();
        Server_->StartAdminServer();
    }

    // Stops the server (every connection thread is joined) before anything
    // it uses goes.
    ~TServerHarness() { Server_.reset(); }

    TDataServer& Server() { return *Server_; }
    TConfiguration& Configuration() { return Server_->Configuration(); }
    TDataEngine& Engine() { return Engine_; }
    TFakeServerClock& Clock() { return *Clock_; }
    int32_t Port() const { return Server_->MainListenPort(); }
    int32_t AdminPort() const { return Server_->AdminListenPort(); }
    const std::string& EncryptionPassword() const { return Options.EncryptionPassword; }
    std::string Folder(const std::string& name) const { return Dir.File(name); }

    void Configure(const std::function<void(TServerConfig&)>& change) {
        TServerConfig config;
        Configuration().GetConfig(config);
        change(config);
        Configuration().ModifyConfig(config);
    }
    void AddUser(const std::string& name, const std::string& password, uint16_t maxConnections = 100,
                 bool administrator = false) {
        ASSERT_TRUE(Configuration().AddUser(name, password, "", administrator, maxConnections));
    }
    // A database in a folder of its own, with the rights of every user ("*").
    std::string AddDatabase(const std::string& name, int32_t rights) {
        const std::string folder = Dir.File("db_" + name);
        bool invalid = false;
        EXPECT_TRUE(Configuration().AddDatabase(name, "", folder, invalid));
        EXPECT_TRUE(Configuration().AddDatabaseUser(name, "*", rights));
        return folder;
    }
    uint32_t UserConnections(const std::string& name) {
        TConfigUser user;
        return Configuration().GetUser(name, user) ? user.ConnectionCount : 0;
    }

    std::vector<TLogEntry> LogEntries() const { return Log_.Entries(); }
    std::vector<std::string> LogTexts(uint8_t category) const {
        std::vector<std::string> texts;
        for (const TLogEntry& entry : Log_.Entries())
            if (entry.Category == category) texts.push_back(entry.Text);
        return texts;
    }
    bool Logged(const std::string& text) const {
        for (const TLogEntry& entry : Log_.Entries())
            if (entry.Text == text) return true;
        return false;
    }

    // Polls until the condition holds; false when it never did.
    static bool WaitUntil(const std::function<bool()>& condition,
                          std::chrono::milliseconds limit = std::chrono::milliseconds(10000)) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (!condition()) {
            if (std::chrono::steady_clock::now() >= end) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }

private:
    // Serves the test's own codes after the guards of a logged-in request.
    class THarnessThread final : public TServerThread {
    public:
        THarnessThread(TDataServer& server, TDataClientSocket& socket, const std::atomic<bool>& terminated,
                       const THarnessOptions& options)
            : TServerThread(server, socket, terminated), Options(options) {}

    protected:
        void DispatchRequest(uint16_t code) override {
            if (Options.SeeRequest) {
                TFieldReader values = Request();
                std::vector<std::string> seen;
                while (!values.AtEnd()) seen.emplace_back(values.ReadFieldView());
                Options.SeeRequest(code, seen);
            }
            const auto found = Options.Requests.find(code);
            if (found == Options.Requests.end())
                TServerThread::DispatchRequest(code);
            else if (RequireLogin())
                ServeLoggedIn([&] { found->second(*this); });
            if (Options.DropReply && Options.DropReply(code)) CloseConnection();
        }

    private:
        const THarnessOptions& Options;
    };

    THarnessOptions Options;
    TWatchdog Watchdog;
    TTempDir Dir;
    TDataEngine Engine_;
    TServerLogStore Log_;
    std::shared_ptr<TFakeServerClock> Clock_;
    std::unique_ptr<TDataServer> Server_;
};

// --- The raw client -------------------------------------------------------------------------

// A request frame as a client packs it: the body compressed at the level the
// compression byte names (unless the level is 0), enciphered from offset 20
// when a cipher is given.
inline std::vector<uint8_t> RequestFrame(uint16_t code, const std::vector<uint8_t>& plainBody,
                                         uint8_t compressionByte = 0, const TTestCipher* cipher = nullptr) {
    std::vector<uint8_t> body = plainBody;
    const int level = compressionByte < 10 ? compressionByte : compressionByte % 10;
    if (level != 0) {
        uLongf size = compressBound(plainBody.size());
        body.resize(size);
        compress2(body.data(), &size, plainBody.data(), plainBody.size(), level);
        body.resize(size);
    }
    std::vector<uint8_t> frame = FrameOf(code, body, nullptr);
    frame[20] = compressionByte;
    if (cipher != nullptr) cipher->Encipher(frame.data() + 20, frame.size() - 20);
    return frame;
}

// One connection to the server, driven byte by byte by the test.
class TRawClient {
public:
    // From sourceAddress (another loopback address, such as 127.0.0.2) when given.
    explicit TRawClient(int32_t port, const std::string& sourceAddress = {}) {
        Handle = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (!sourceAddress.empty()) {
            sockaddr_in source{};
            source.sin_family = AF_INET;
            ::inet_pton(AF_INET, sourceAddress.c_str(), &source.sin_addr);
            ::bind(Handle, reinterpret_cast<sockaddr*>(&source), sizeof source);
        }
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<uint16_t>(port));
        Connected = ::connect(Handle, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        Peer = std::make_unique<TFakePeer>(Handle, 0, Frames, Lock);
    }
    TRawClient(const TRawClient&) = delete;
    TRawClient& operator=(const TRawClient&) = delete;

    bool IsConnected() const { return Connected; }
    // Frames are enciphered both ways from now on.
    void Encipher(const std::string& password) {
        Cipher = std::make_unique<TTestCipher>(password);
        Peer->Cipher = Cipher.get();
    }
    const TTestCipher* CipherOf() const { return Cipher.get(); }

    void SendBytes(const std::vector<uint8_t>& bytes) { Peer->Send(bytes); }
    void Send(uint16_t code, const std::vector<std::string>& values = {}, uint8_t compressionByte = 0) {
        SendBytes(RequestFrame(code, BodyOf(values), compressionByte, Cipher.get()));
    }
    // The next frame from the server; a failure (closed, nothing in 10 s,
    // a frame the test's codec refuses) is an exception.
    TWireFrame Receive() { return Peer->ReadFrame(); }
    TWireFrame Exchange(uint16_t code, const std::vector<std::string>& values = {}, uint8_t compressionByte = 0) {
        Send(code, values, compressionByte);
        return Receive();
    }
    // Sends nothing more (the server reads the end of the stream).
    void FinishSending() { ::shutdown(Handle, SHUT_WR); }
    // True when the server closed the connection within the time.
    bool ServerClosed(int timeoutMs = 5000) { return Peer->ClientClosed(timeoutMs); }
    // Nothing at all arrives within the time (the connection stays open).
    bool Silent(int timeoutMs) {
        pollfd waiting{Handle, POLLIN, 0};
        return ::poll(&waiting, 1, timeoutMs) == 0;
    }

    // CONNECT as a client of this version; the reply.
    TWireFrame Connect(int64_t version = 42600, bool encrypted = false, const std::string& identity = "poste42",
                       int32_t thread = 1) {
        return Exchange(REQUEST_CONNECTPARAMS, {Value<int64_t>(version), Value<uint8_t>(encrypted ? 1 : 0), identity,
                                                Value<int32_t>(thread)});
    }
    // The LOGIN credentials: the block enciphered with the wire password's cipher.
    static std::vector<std::string> Credentials(const std::string& user, const std::string& password,
                                                const std::string& wirePassword) {
        std::string block(1, static_cast<char>(user.size()));
        block += user;
        block += static_cast<char>(password.size());
        block += password;
        block.resize((block.size() + 7) / 8 * 8, '\0');
        TTestCipher(wirePassword).Encipher(reinterpret_cast<uint8_t*>(block.data()), block.size());
        return {Value<int32_t>(static_cast<int32_t>(block.size())), block};
    }
    uint16_t Login(const std::string& user, const std::string& password, const std::string& wirePassword) {
        return Exchange(REQUEST_LOGIN, Credentials(user, password, wirePassword)).Code;
    }

    void Close() { Peer.reset(); }

private:
    int Handle = -1;  // owned by the peer
    bool Connected = false;
    std::vector<TWireFrame> Frames;
    std::mutex Lock;
    std::unique_ptr<TTestCipher> Cipher;
    std::unique_ptr<TFakePeer> Peer;
};

// --- The project's own client -------------------------------------------------------------------

// An engine session of a client engine in remote mode, pointed at the
// harness's main port (or another port of it).
struct TRemoteClientSession {
    TRemoteClientSession(TServerHarness& harness, const std::string& user, const std::string& password,
                         bool encrypted = false, int32_t port = 0)
        : Session(*Engine.CreateSession()) {
        Session.SetRemote(true);
        Session.RemotePort = port != 0 ? port : harness.Port();
        // Bounds a hang, not a slow reply: a hundred clients appending to
        // one table wait several seconds for a turn on a loaded machine.
        Session.RemoteTimeout = 60;
        Session.RemoteUser = user;
        Session.RemotePassword = password;
        Session.SetRemoteEncryptionPassword(harness.EncryptionPassword());
        Session.SetRemoteEncryption(encrypted);
        auto client = std::make_unique<TSocketClient>(Session);
        Client = client.get();
        Session.SetRemoteClient(std::move(client));
    }

    TDataEngine Engine;
    TDataSession& Session;
    TSocketClient* Client = nullptr;
};

}  // namespace vesora::testing
