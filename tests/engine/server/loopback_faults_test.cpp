// The main port under load and faults on the loopback, a few seconds each,
// with the project's own client: many clients appending and reading ahead
// at once; a client process killed while the server waits for its answer
// to a callback; a reply lost after the work was done; the server destroyed
// while clients work; the in-memory databases of two client processes.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/engine_error.h"
#include "engine/core/request_codes.h"
#include "tests/engine/server/main_port_fixture.h"

extern char** environ;

namespace vesora::testing {
namespace {

// The client program in a process of its own, its standard input and output
// through pipes.
class TClientProcess {
public:
    explicit TClientProcess(const std::vector<std::string>& arguments) {
        const char* program = std::getenv("VESORA_CLIENT_PROCESS");
        const std::string path = program != nullptr ? program : "server_client_process";
        int input[2];
        int output[2];
        if (::pipe2(input, O_CLOEXEC) != 0 || ::pipe2(output, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
        std::vector<char*> argv{const_cast<char*>(path.c_str())};
        for (const std::string& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        if (posix_spawn(&Pid, path.c_str(), &actions, nullptr, argv.data(), environ) != 0) Pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(input[0]);
        ::close(output[1]);
        Input = input[1];
        Output = output[0];
    }
    ~TClientProcess() {
        if (Pid > 0 && !Reaped) {
            ::kill(Pid, SIGKILL);
            ::waitpid(Pid, nullptr, 0);
        }
        if (Input >= 0) ::close(Input);
        if (Output >= 0) ::close(Output);
    }
    TClientProcess(const TClientProcess&) = delete;
    TClientProcess& operator=(const TClientProcess&) = delete;

    bool Started() const { return Pid > 0; }
    // The next line it prints; empty when none comes within the time.
    std::string ReadLine(int timeoutMs = 20000) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            const std::size_t newline = Buffered.find('\n');
            if (newline != std::string::npos) {
                std::string line = Buffered.substr(0, newline);
                Buffered.erase(0, newline + 1);
                return line;
            }
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
            pollfd waiting{Output, POLLIN, 0};
            if (left <= 0 || ::poll(&waiting, 1, static_cast<int>(left)) <= 0) return {};
            char chunk[256];
            const ssize_t got = ::read(Output, chunk, sizeof chunk);
            if (got <= 0) return {};
            Buffered.append(chunk, static_cast<std::size_t>(got));
        }
    }
    void WriteLine(const std::string& line) {
        const std::string text = line + "\n";
        EXPECT_EQ(::write(Input, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    }
    void Kill() { ::kill(Pid, SIGKILL); }
    // Its exit status; -1 when it ended by a signal or not within the time.
    int Wait(int seconds = 20) {
        for (int i = 0; i < seconds * 50; ++i) {
            int status = 0;
            if (::waitpid(Pid, &status, WNOHANG) == Pid) {
                Reaped = true;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return -1;
    }

private:
    pid_t Pid = -1;
    bool Reaped = false;
    int Input = -1;
    int Output = -1;
    std::string Buffered;
};

// A served "Datos" holding "Clientes", for one user of every right; the
// harness's options are the test's.
class TLoopback {
public:
    explicit TLoopback(THarnessOptions options = {}) : Harness(std::make_unique<TServerHarness>(std::move(options))) {
        Harness->Configure([](TServerConfig& config) { config.MaxConnections = 1000; });
        Harness->AddUser("ana", "secreta", 1000);
        DatosFolder = Harness->AddDatabase("Datos", AllDatabaseRights);
        MakeServedTable(DatosFolder, "Clientes");
    }

    std::vector<std::string> ProcessArguments(const std::string& mode) const {
        return {mode, std::to_string(Harness->Port()), Harness->EncryptionPassword(), "ana", "secreta"};
    }
    // Every count of sessions and connections is back to 0 once the
    // sessions a dropped client left behind are swept.
    void ExpectEveryCountAtZero() {
        EXPECT_TRUE(TServerHarness::WaitUntil([&] { return Harness->Server().GetConnectedSessionCount() == 0; }));
        Harness->Configure([](TServerConfig& config) { config.MaxDeadSessions = 0; });
        Harness->Server().RemoveDeadSessions();
        EXPECT_EQ(Harness->Server().GetSessionCount(), 0);
        EXPECT_EQ(Harness->UserConnections("ana"), 0u);
        EXPECT_EQ(Harness->Engine().SessionCount(), 0u) << "every engine session was freed";
    }
    // The table's records as "name/age", read by a client of its own that
    // opens the table exclusively (no cursor of another session holds it).
    std::vector<std::string> ExclusiveNames() {
        TServedClient reader(*Harness, "ana");
        auto cursor = std::make_unique<TDataCursor>(reader.Open("Datos"));
        cursor->SetTableName("Clientes");
        cursor->Exclusive = true;
        cursor->OpenCursor();
        cursor->SetIndexName("IndNombre");
        std::vector<std::string> names = TMainPort::Names(*cursor);
        cursor.reset();
        reader.Session().Logout();
        return names;
    }

    std::unique_ptr<TServerHarness> Harness;
    std::string DatosFolder;
};

TEST(LoopbackFaults, HundredClientsAppendAndReadAheadWithEveryCountBackToZero) {
    THarnessOptions options;
    options.MaxSockets = 256;
    options.ThreadCacheSize = 16;
    TLoopback loopback(options);
    constexpr int Clients = 100;
    constexpr int Appends = 12;
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int n = 0; n < Clients; ++n) {
        threads.emplace_back([&, n] {
            try {
                TServedClient client(*loopback.Harness, "ana");
                {
                    auto cursor = client.Cursor(client.Open("Datos"), "Clientes");
                    cursor->ReadAheadCount = 16;
                    const std::string mine = "c" + std::to_string(n) + "-";
                    for (int k = 0; k < Appends; ++k) TMainPort::Append(*cursor, mine + std::to_string(k), k);
                    int own = 0;
                    const std::vector<std::string> names = TMainPort::Names(*cursor);
                    for (const std::string& name : names)
                        if (name.rfind(mine, 0) == 0) ++own;
                    if (own != Appends || names.size() < static_cast<std::size_t>(Appends)) ++failures;
                }
                client.Session().Logout();
            } catch (const std::exception& error) {
                ADD_FAILURE() << "client " << n << ": " << error.what();
                ++failures;
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(loopback.ExclusiveNames().size(), static_cast<std::size_t>(Clients * Appends));
    loopback.ExpectEveryCountAtZero();
}

// Sixty clients of one user allowed ten connections, all at once from one
// address, under the server's own caps of connections waiting for their
// login: ten work, and every other one is told that the limit is reached,
// never that its connection was lost.
TEST(LoopbackFaults, ClientsBeyondAUsersLimitAreToldTheLimitIsReached) {
    THarnessOptions options;
    options.MaxSockets = 256;
    options.ThreadCacheSize = 16;
    const TServerEnvironment defaults;
    options.MaxAwaitingLoginPerAddress = defaults.MaxAwaitingLoginPerAddress;
    options.MaxAwaitingLogin = defaults.MaxAwaitingLogin;
    TLoopback loopback(options);
    loopback.Harness->AddUser("lea", "secreta", 10);
    constexpr int Clients = 60;
    constexpr int Appends = 20;
    std::mutex mutex;
    std::map<uint32_t, int> outcomes;  // error code (0: worked) -> clients
    std::atomic<int> finished{0};
    std::vector<std::thread> threads;
    for (int n = 0; n < Clients; ++n) {
        threads.emplace_back([&, n] {
            uint32_t code = 0;
            std::unique_ptr<TServedClient> client;
            try {
                client = std::make_unique<TServedClient>(*loopback.Harness, "lea");
                auto cursor = client->Cursor(client->Open("Datos"), "Clientes");
                for (int k = 0; k < Appends; ++k) TMainPort::Append(*cursor, "c" + std::to_string(n), k);
            } catch (const EVdbEngineError& error) {
                code = error.ErrorCode;
            }
            {
                std::lock_guard lock(mutex);
                ++outcomes[code];
            }
            // The ones that work keep their places until every client is answered.
            ++finished;
            if (code == 0) TServerHarness::WaitUntil([&] { return finished == Clients; });
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(outcomes, (std::map<uint32_t, int>{{0u, 10}, {VDB_REMOTEMAXCONNECT, Clients - 10}}));
}

TEST(LoopbackFaults, AClientKilledInACallbackLeavesNothingBehind) {
    TLoopback loopback;
    {
        TServedClient ana(*loopback.Harness, "ana");
        auto cursor = ana.Cursor(ana.Open("Datos"), "Clientes");
        for (const char* name : {"Rosa", "Luis", "Marta"}) TMainPort::Append(*cursor, name, 30);
        cursor.reset();
        ana.Session().Logout();
    }
    TClientProcess client(loopback.ProcessArguments("callback"));
    ASSERT_TRUE(client.Started());
    // The server asked the client to judge a record and waits for its answer.
    ASSERT_EQ(client.ReadLine(), "callback");
    EXPECT_EQ(loopback.Harness->Server().GetConnectedSessionCount(), 1);
    client.Kill();
    EXPECT_EQ(client.Wait(), -1);
    // The request was abandoned with the connection; the session waits dead.
    ASSERT_TRUE(
        TServerHarness::WaitUntil([&] { return loopback.Harness->Server().GetConnectedSessionCount() == 0; }));
    EXPECT_EQ(loopback.Harness->Server().GetSessionCount(), 1);
    loopback.ExpectEveryCountAtZero();
    // Its cursor went with it: the table opens exclusively, its records whole.
    EXPECT_EQ(loopback.ExclusiveNames(), (std::vector<std::string>{"Luis/30", "Marta/30", "Rosa/30"}));
}

TEST(LoopbackFaults, ALostAppendReplyIsReportedAndTheRecordStoredOnce) {
    std::atomic<bool> dropNext{false};
    THarnessOptions options;
    options.DropReply = [&](uint16_t code) { return code == REQUEST_APPENDRECORD && dropNext.exchange(false); };
    TLoopback loopback(options);
    TServedClient ana(*loopback.Harness, "ana");
    auto cursor = ana.Cursor(ana.Open("Datos"), "Clientes");
    TMainPort::Append(*cursor, "Luis", 40);
    dropNext = true;
    EXPECT_EQ(ErrorCodeOf([&] { TMainPort::Append(*cursor, "Rosa", 30); }), VDB_REMOTECOMMLOST);
    EXPECT_FALSE(dropNext);
    // The session was reattached; the append is not sent again.
    EXPECT_EQ(TMainPort::Names(*cursor), (std::vector<std::string>{"Luis/40", "Rosa/30"}));
    TMainPort::Append(*cursor, "Ana", 20);
    EXPECT_EQ(TMainPort::Names(*cursor), (std::vector<std::string>{"Ana/20", "Luis/40", "Rosa/30"}));
    EXPECT_EQ(loopback.Harness->Server().GetSessionCount(), 1);
    cursor.reset();
    ana.Session().Logout();
    loopback.ExpectEveryCountAtZero();
}

TEST(LoopbackFaults, AServerDestroyedUnderLoadJoinsEveryThreadAndSavesItsConfigurationOnce) {
    THarnessOptions options;
    options.ThreadCacheSize = 4;
    TLoopback loopback(options);
    constexpr int Clients = 24;
    std::vector<std::unique_ptr<TServedClient>> clients;
    for (int n = 0; n < Clients; ++n) clients.push_back(std::make_unique<TServedClient>(*loopback.Harness, "ana"));
    std::atomic<int> appended{0};
    std::atomic<int> working{0};
    std::vector<std::thread> threads;
    for (int n = 0; n < Clients; ++n) {
        threads.emplace_back([&, n] {
            TServedClient& client = *clients[static_cast<std::size_t>(n)];
            ++working;
            try {
                auto cursor = client.Cursor(client.Open("Datos"), "Clientes");
                cursor->ReadAheadCount = 8;
                for (int k = 0;; ++k) {
                    TMainPort::Append(*cursor, "s" + std::to_string(n) + "-" + std::to_string(k), k);
                    ++appended;
                    if (k % 5 == 0) (void)TMainPort::Names(*cursor).size();
                }
            } catch (const EVdbEngineError&) {
                // The server went.
            }
            --working;
        });
    }
    ASSERT_TRUE(TServerHarness::WaitUntil([&] { return appended >= Clients * 4; }));
    std::atomic<int> saves{0};
    loopback.Harness->Configuration().SetSaveFaultHook([&](std::string_view step) {
        if (step == "compose") ++saves;
    });
    const auto start = std::chrono::steady_clock::now();
    loopback.Harness.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_EQ(saves, 1);
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(working, 0);
}

// The refusal of an edit, as the client received it; nullopt when the edit went through.
std::optional<EVdbEngineError> RefusalOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const EVdbEngineError& error) {
        return error;
    }
    return std::nullopt;
}

// A client killed with a transaction open and a record locked leaves a dead
// session for its reattachment; after the grace it is rolled back and
// freed, so that others can edit the record and append. A dead session
// that holds nothing waits for the configuration's expiry. The others are
// told that the holder's connection is lost and when the record will be
// free, and are told nothing of the kind while its client lives.
TEST(LoopbackFaults, AClientKilledInATransactionLetsItsLocksGoAfterTheGrace) {
    TLoopback loopback;
    TServerHarness& harness = *loopback.Harness;
    TServedClient ana(harness, "ana");
    ana.Session().SetLockRetryCount(1);
    ana.Session().SetLockWaitTime(10);
    auto cursor = ana.Cursor(ana.Open("Datos"), "Clientes", "");
    TMainPort::Append(*cursor, "Rosa", 30);

    std::vector<std::string> memory = loopback.ProcessArguments("memory");
    memory.push_back("1");
    TClientProcess idle(memory);
    TClientProcess locker(loopback.ProcessArguments("transaction"));
    ASSERT_TRUE(idle.Started());
    ASSERT_TRUE(locker.Started());
    ASSERT_EQ(idle.ReadLine(), "rows 1");
    ASSERT_EQ(locker.ReadLine(), "locked");
    std::vector<uint8_t> record(static_cast<std::size_t>(cursor->GetRecordSize()));
    auto edit = [&] {
        cursor->SetToBegin();
        ASSERT_EQ(cursor->GetNextRecord(record.data()), 0);
        ASSERT_EQ(cursor->GetCurRecord(record.data(), true), 0);
        cursor->UnlockRecord(0);
    };
    std::optional<EVdbEngineError> refused = RefusalOf(edit);
    ASSERT_TRUE(refused.has_value());
    EXPECT_EQ(refused->ErrorCode, VDB_RECLOCKFAILED);
    EXPECT_FALSE(refused->LockHolder.ConnectionLost) << "its client lives";
    EXPECT_EQ(refused->LockHolder.FreeInSeconds, -1);
    idle.Kill();
    locker.Kill();
    EXPECT_EQ(idle.Wait(), -1);
    EXPECT_EQ(locker.Wait(), -1);
    ASSERT_TRUE(TServerHarness::WaitUntil([&] { return harness.Server().GetConnectedSessionCount() == 1; }));
    ASSERT_EQ(harness.Server().GetSessionCount(), 3);

    refused = RefusalOf(edit);
    ASSERT_TRUE(refused.has_value()) << "the dead session holds the record";
    EXPECT_EQ(refused->ErrorCode, VDB_RECLOCKFAILED);
    EXPECT_TRUE(refused->LockHolder.ConnectionLost);
    EXPECT_EQ(refused->LockHolder.FreeInSeconds, 61) << "the grace, and the sweep's second";
    // The server's own sweep, as time goes by.
    harness.Clock().Advance(59);
    EXPECT_EQ(harness.Server().GetSessionCount(), 3) << "within the grace, both wait for their clients";
    refused = RefusalOf(edit);
    ASSERT_TRUE(refused.has_value());
    EXPECT_TRUE(refused->LockHolder.ConnectionLost);
    EXPECT_EQ(refused->LockHolder.FreeInSeconds, 2);

    harness.Clock().Advance(2);
    EXPECT_EQ(harness.Server().GetSessionCount(), 2) << "the locks go as the grace ends, the one holding nothing keeps waiting";
    EXPECT_EQ(ErrorCodeOf(edit), 0u);
    EXPECT_EQ(ErrorCodeOf([&] { TMainPort::Append(*cursor, "Luis", 40); }), 0u);
    EXPECT_EQ(TMainPort::Names(*cursor), (std::vector<std::string>{"Rosa/30", "Luis/40"}))
        << "the dead session's append was rolled back";
    EXPECT_TRUE(harness.Logged("Dead session holding a transaction or locks rolled back and removed"));
}

// The SQL function Paso(n) of the served engine: it gives n back and counts
// its calls; its first call holds the statement until the test lets it go,
// so that a test knows a statement is under way on the server.
class TStatementGate {
public:
    explicit TStatementGate(TDataEngine& engine) : Engine(engine) {
        engine.SetFunctionListHandler(nullptr, [](void*, std::vector<TCustomFunctionEntry>& entries, std::size_t) {
            TCustomFunctionEntry paso;
            paso.Name = "Paso";
            paso.ResultType = TYPE_INTEGER;
            paso.ParamCount = 1;
            paso.Params[0] = {TYPE_INTEGER, 0};
            entries.push_back(paso);
        });
        engine.LoadFunctions();
        engine.SetCustomFunctionHandler(this, &TStatementGate::Call);
    }
    ~TStatementGate() {
        Release();
        Engine.SetCustomFunctionHandler(nullptr, nullptr);
    }
    TStatementGate(const TStatementGate&) = delete;
    TStatementGate& operator=(const TStatementGate&) = delete;

    bool Held() const { return Calls > 0; }
    int Count() const { return Calls; }
    void Release() {
        std::lock_guard lock(Mutex);
        Open = true;
        Opened.notify_all();
    }

private:
    static void Call(void* context, const std::string&, uint8_t, const uint8_t* record, std::size_t,
                     const uint8_t* const*, int32_t, uint8_t, std::optional<std::vector<uint8_t>>& result) {
        auto& gate = *static_cast<TStatementGate*>(context);
        if (++gate.Calls == 1) {
            std::unique_lock lock(gate.Mutex);
            gate.Opened.wait(lock, [&] { return gate.Open; });
        }
        result = std::vector<uint8_t>(record + 1, record + 5);
    }

    TDataEngine& Engine;
    std::atomic<int> Calls{0};
    std::mutex Mutex;
    std::condition_variable Opened;
    bool Open = false;
};

// "Clientes" with 200 records, read by a statement that calls Paso on each:
// at 20 progress steps a step is 10 records.
constexpr int GateRows = 200;
constexpr int GateStepRows = 10;
constexpr const char* GateStatement = "SELECT Nombre FROM Clientes WHERE Paso(Edad) >= 0";

void FillGateTable(TServerHarness& harness) {
    TServedClient ana(harness, "ana");
    auto cursor = ana.Cursor(ana.Open("Datos"), "Clientes", "");
    for (int n = 0; n < GateRows; ++n) TMainPort::Append(*cursor, "c" + std::to_string(n), n);
    cursor.reset();
    ana.Session().Logout();
}

// A statement whose client is killed ends at its next progress step instead
// of running on for nobody, whether the client asked for progress or not,
// and also when the server was waiting for its answer to a step.
TEST(LoopbackFaults, AStatementWhoseClientIsKilledEndsAtItsNextProgressStep) {
    struct TCase {
        const char* Progress;
        const char* KilledAfter;  // the line the client prints before it is killed
    };
    const TCase cases[] = {{"none", "executing"}, {"answered", "executing"}, {"unanswered", "progress"}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Progress);
        TLoopback loopback;
        TServerHarness& harness = *loopback.Harness;
        // The function list is loaded before any connection parses a statement.
        TStatementGate gate(harness.Engine());
        FillGateTable(harness);
        if (std::string(c.KilledAfter) == "progress") gate.Release();
        std::vector<std::string> arguments = loopback.ProcessArguments("select");
        arguments.insert(arguments.end(), {c.Progress, GateStatement});
        TClientProcess client(arguments);
        ASSERT_TRUE(client.Started());
        ASSERT_EQ(client.ReadLine(), "executing");
        if (std::string(c.KilledAfter) == "progress") {
            ASSERT_EQ(client.ReadLine(), "progress");
        }
        ASSERT_TRUE(TServerHarness::WaitUntil([&] { return gate.Held(); }));
        client.Kill();
        EXPECT_EQ(client.Wait(), -1);
        gate.Release();
        // The request ended, and its connection with it: the session waits dead.
        ASSERT_TRUE(TServerHarness::WaitUntil([&] { return harness.Server().GetConnectedSessionCount() == 0; }));
        EXPECT_LE(gate.Count(), 2 * GateStepRows) << "of " << GateRows << " records";
        loopback.ExpectEveryCountAtZero();
    }
}

// A server that stops ends the statements under way at their next progress
// step, so that a stop never waits for them to run to their end.
TEST(LoopbackFaults, AStatementUnderWayWhenTheServerStopsEndsAtItsNextProgressStep) {
    TLoopback loopback;
    TServerHarness& harness = *loopback.Harness;
    TStatementGate gate(harness.Engine());
    FillGateTable(harness);
    std::vector<std::string> arguments = loopback.ProcessArguments("select");
    arguments.insert(arguments.end(), {"none", GateStatement});
    TClientProcess client(arguments);
    ASSERT_TRUE(client.Started());
    ASSERT_EQ(client.ReadLine(), "executing");
    ASSERT_TRUE(TServerHarness::WaitUntil([&] { return gate.Held(); }));
    std::thread stop([&] { harness.Server().StopServer(); });
    // The stop closed the client's connection (its request fails) and
    // waits for the connection's thread, which the statement holds.
    EXPECT_EQ(client.ReadLine().rfind("error ", 0), 0u);
    gate.Release();
    stop.join();
    EXPECT_LE(gate.Count(), 2 * GateStepRows) << "of " << GateRows << " records";
    EXPECT_EQ(client.Wait(), 1);
}

// Statements that read for ever between two progress steps: a table of one
// row joined three times to one of 1000 (10^9 combinations), whose rows
// never pass the WHERE, or are grouped and sorted. Paso holds the first row.
constexpr const char* EndlessJoins =
    " FROM Uno u JOIN Clientes a ON a.Edad >= u.Edad JOIN Clientes b ON b.Edad >= u.Edad "
    "JOIN Clientes c ON c.Edad >= u.Edad ";
const std::string EndlessJoin =
    std::string("SELECT u.Nombre") + EndlessJoins + "WHERE Paso(a.Edad) + b.Edad + c.Edad < 0";
const std::string EndlessGrouping = std::string("SELECT b.Edad, COUNT(*) AS n") + EndlessJoins +
                                    "WHERE Paso(a.Edad) >= 0 GROUP BY b.Edad ORDER BY n";

void FillEndlessJoinTables(TLoopback& loopback) {
    MakeServedTable(loopback.DatosFolder, "Uno");
    TServedClient ana(*loopback.Harness, "ana");
    TDataDirectory& datos = ana.Open("Datos");
    auto one = ana.Cursor(datos, "Uno", "");
    TMainPort::Append(*one, "seul", 0);
    one.reset();
    auto many = ana.Cursor(datos, "Clientes", "");
    for (int n = 0; n < 1000; ++n) TMainPort::Append(*many, "c" + std::to_string(n), n);
    many.reset();
    ana.Session().Logout();
}

// However long a statement reads between its progress steps, it ends soon
// after its client is killed, or as the server stops.
TEST(StatementCancellation, AnEndlessJoinOrGroupingEndsWhenItsClientIsKilledOrTheServerStops) {
    const struct {
        const char* what;
        const std::string& statement;
        const char* progress;
    } cases[] = {
        {"join", EndlessJoin, "none"},
        {"join", EndlessJoin, "answered"},
        {"grouping and sort", EndlessGrouping, "none"},
    };
    for (const bool stopServer : {false, true}) {
        for (const auto& c : cases) {
            const char* progress = c.progress;
            SCOPED_TRACE(::testing::Message() << c.what << (stopServer ? ", server stopped" : ", client killed")
                                              << ", progress " << progress);
            TLoopback loopback;
            TServerHarness& harness = *loopback.Harness;
            TStatementGate gate(harness.Engine());
            FillEndlessJoinTables(loopback);
            std::vector<std::string> arguments = loopback.ProcessArguments("select");
            arguments.insert(arguments.end(), {progress, c.statement});
            TClientProcess client(arguments);
            ASSERT_TRUE(client.Started());
            ASSERT_EQ(client.ReadLine(), "executing");
            ASSERT_TRUE(TServerHarness::WaitUntil([&] { return gate.Held(); }));
            if (stopServer) {
                gate.Release();
                const auto start = std::chrono::steady_clock::now();
                harness.Server().StopServer();
                EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
                EXPECT_EQ(client.Wait(), 1);
            } else {
                client.Kill();
                EXPECT_EQ(client.Wait(), -1);
                gate.Release();
                ASSERT_TRUE(
                    TServerHarness::WaitUntil([&] { return harness.Server().GetConnectedSessionCount() == 0; }))
                    << "the statement still runs after " << gate.Count() << " rows";
                loopback.ExpectEveryCountAtZero();
            }
        }
    }
}

TEST(LoopbackFaults, TheMemoryDatabasesOfTwoClientProcessesAreTwo) {
    TLoopback loopback;
    std::vector<std::string> first = loopback.ProcessArguments("memory");
    first.push_back("1");
    std::vector<std::string> second = loopback.ProcessArguments("memory");
    second.push_back("2");
    TClientProcess one(first);
    TClientProcess two(second);
    ASSERT_TRUE(one.Started());
    ASSERT_TRUE(two.Started());
    // Both made "Propia" in their own database, each holding only its own
    // records while the other's is open too.
    EXPECT_EQ(one.ReadLine(), "rows 1");
    EXPECT_EQ(two.ReadLine(), "rows 2");
    one.WriteLine("");
    two.WriteLine("");
    EXPECT_EQ(one.Wait(), 0);
    EXPECT_EQ(two.Wait(), 0);
    loopback.ExpectEveryCountAtZero();
}

}  // namespace
}  // namespace vesora::testing
