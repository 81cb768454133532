// vesora-server as a child process on a temporary data folder: the first
// start writes its settings, its configuration and the administrator's
// password file, a second start keeps them, SIGTERM and SIGINT stop it
// cleanly, it listens on the loopback address only, and a failed start
// says why and exits with 1, leaving a damaged configuration as it was.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/os/built_in_settings.h"
#include "tests/support/loopback.h"
#include "server_test_support.h"

namespace vesora::testing {
namespace {


// The local addresses (hex, as the kernel lists them) listening on the port.
std::vector<std::string> ListeningAddresses(int port) {
    // The kernel lists IPv4 sockets in this table, and IPv6 sockets in a separate one that is not
    // read here.
    std::ifstream table("/proc/net/tcp");
    std::vector<std::string> addresses;
    std::string line;
    // The first line holds the column headings, so it is read away before the loop.
    std::getline(table, line);
    char wanted[8];
    // The kernel prints a port as four upper-case hex digits, and the comparison below is on text,
    // so the number is brought into the same form: port 8080 becomes "1F90".
    std::snprintf(wanted, sizeof wanted, "%04X", port);
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state;
        fields >> slot >> local >> remote >> state;
        // State 0A is LISTEN. The state check leaves out connections on the same port, such as
        // those made while waiting for the server to accept. The local field reads
        // "0100007F:1F90": the part after the colon is the port and the eight digits before it are
        // the address.
        if (state == "0A" && local.substr(local.find(':') + 1) == wanted)
            addresses.push_back(local.substr(0, 8));
    }
    return addresses;
}

// Owns one child process. The constructor forks and returns without waiting for the program to be
// ready. A child can be reaped by waitpid just once, so whichever of Wait and Running sees the end
// first stores it in Exited and Status, and later calls answer from there.
class TServerProcess {
public:
    TServerProcess(const std::string& dataHome, const std::vector<std::string>& arguments,
                   const std::string& log)
        : Log(log) {
        // The variable names the program to test. Without it the name is taken relative to the
        // working directory, because execv does not search PATH.
        const char* program = std::getenv("VESORA_SERVER_PROGRAM");
        const std::string path = program != nullptr ? program : "vesora-server";
        Pid = ::fork();
        if (Pid == 0) {
            // O_TRUNC empties the log at each start, so a log name used again holds the output of
            // the latest process alone. The file is opened in the child, which leaves the test's
            // own output where it was.
            const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ::dup2(out, STDERR_FILENO);
            ::dup2(out, STDOUT_FILENO);
            ::setenv("XDG_DATA_HOME", dataHome.c_str(), 1);
            // execv wants mutable pointers. They point into path and arguments, which stay alive
            // in the child's copy of the memory until the new program replaces it.
            std::vector<char*> argv{const_cast<char*>(path.c_str())};
            for (const std::string& argument : arguments)
                argv.push_back(const_cast<char*>(argument.c_str()));
            // The null pointer marks the end of the list for execv. When execv returns at all it
            // has failed, and _exit with 127 then ends the child without running the rest of the
            // test or its exit handlers.
            argv.push_back(nullptr);
            ::execv(path.c_str(), argv.data());
            ::_exit(127);
        }
    }
    ~TServerProcess() {
        // SIGKILL cannot be caught, so the blocking waitpid after it comes to an end, and no
        // zombie is left. Once Exited is set the number may already belong to another process, so
        // nothing is sent.
        if (Pid > 0 && !Exited) {
            ::kill(Pid, SIGKILL);
            ::waitpid(Pid, nullptr, 0);
        }
    }

    // Waits for the process to end; its exit status, or -1 after the time
    // (or when it ended by a signal).
    int Wait(int seconds = 20) {
        if (Exited) return Status;
        // Fifty polls of 20 ms make about a second, so the default of 20 seconds is 1000 polls.
        // WNOHANG keeps a server that hangs from hanging the test.
        for (int i = 0; i < seconds * 50; ++i) {
            int status = 0;
            if (::waitpid(Pid, &status, WNOHANG) == Pid) {
                Exited = true;
                // An end by signal gives -1, just as a timeout does, so a test that expects 0 or 1
                // fails in both cases. After a timeout Exited stays false, and the destructor
                // still kills the process.
                Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
                return Status;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return -1;
    }
    bool Running() {
        int status = 0;
        if (Exited) return false;
        // With WNOHANG, 0 means that the child has not ended. Any other result is final: the
        // status is stored here because a later Wait could no longer get it from the kernel.
        if (::waitpid(Pid, &status, WNOHANG) == 0) return true;
        Exited = true;
        Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return false;
    }
    int Stop(int signal) {
        ::kill(Pid, signal);
        // Uses Wait's default of 20 seconds. A server that ignores the signal gives -1 here and is
        // killed by the destructor.
        return Wait();
    }
    // The process's umask, as the kernel shows it ("0077").
    std::string Umask() const {
        // The kernel offers this file while the process exists, so Umask has to be asked before
        // Stop. Afterwards the result is an empty string.
        std::ifstream status("/proc/" + std::to_string(Pid) + "/status");
        // The line reads "Umask:", a tab and "0077". The search for the value starts at position
        // 6, just behind the colon, and skips the blanks.
        for (std::string line; std::getline(status, line);)
            if (line.rfind("Umask:", 0) == 0) return line.substr(line.find_first_not_of(" \t", 6));
        return "";
    }
    // Reads the file anew at each call, so it works on a running server too; the output is
    // complete once the process has ended.
    std::string Output() const {
        const std::vector<uint8_t> bytes = ReadBytes(Log);
        return std::string(bytes.begin(), bytes.end());
    }

private:
    // Holds -1 when fork failed. The destructor's check for a positive number matters then, since
    // kill with -1 would signal every process the user may signal.
    pid_t Pid = -1;
    bool Exited = false;
    int Status = -1;
    std::string Log;
};

// GoogleTest builds a new fixture for each test, so no test sees the folder, files or ports of
// another.
struct TProgramFixture : ::testing::Test {
    TProgramFixture() {
        DataHome = Dir.File("share");
        // Only Root is made here. Folder is left to the server, so that the first start can be
        // checked for creating it with the right mode; tests that need files in it beforehand
        // create it themselves.
        Root = DataHome + "/Ulx/VesoraFra";
        std::filesystem::create_directories(Root);
        Folder = Root + "/server";
        MainPort = FreePort();
        // Both listeners use the loopback address, so the two ports must differ. A number that
        // comes up twice is drawn again.
        do
            AdminPort = FreePort();
        while (AdminPort == MainPort);
    }

    // One option is given as two arguments and the other joined with "=", so both spellings are
    // used by the tests.
    std::vector<std::string> Ports() const {
        return {"--main-port", std::to_string(MainPort), "--admin-port=" + std::to_string(AdminPort)};
    }

    // Starts the server and waits until both ports accept connections.
    std::unique_ptr<TServerProcess> StartServer() {
        // Each start writes to the same server.log and empties it first, so an earlier server's
        // output has to be read before the next start.
        auto server = std::make_unique<TServerProcess>(DataHome, Ports(), Dir.File("server.log"));
        // Up to 1000 rounds with 20 ms of sleep, so at least 20 seconds for a slow start. Running
        // ends the loop early when the server has died, and the check below then shows what it
        // printed.
        for (int i = 0; i < 1000 && server->Running() && !(Accepts(MainPort) && Accepts(AdminPort)); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_TRUE(server->Running()) << server->Output();
        return server;
    }

    TTempDir Dir;
    std::string DataHome, Root, Folder;
    int MainPort = 0, AdminPort = 0;
};

TEST_F(TProgramFixture, TheFirstStartWritesItsFilesAndALaterStartKeepsThem) {
    auto server = StartServer();
    // ModeOf gives 0 for a missing file, so these checks also prove that the server made the
    // folder and the three files.
    EXPECT_EQ(ModeOf(Folder), 0700u);
    EXPECT_EQ(ModeOf(Folder + "/vesora-server.ini"), 0600u);
    EXPECT_EQ(ModeOf(Folder + "/dbsrvr.scf"), 0600u);
    EXPECT_EQ(ModeOf(Folder + "/admin-password"), 0600u);
    // Whatever it makes later (databases, tables, exports) is its user's alone.
    EXPECT_EQ(server->Umask(), "0077");
    // Loopback only, on both ports.
    EXPECT_EQ(ListeningAddresses(MainPort), std::vector<std::string>{"0100007F"});
    EXPECT_EQ(ListeningAddresses(AdminPort), std::vector<std::string>{"0100007F"});
    EXPECT_EQ(server->Stop(SIGTERM), 0);

    const std::vector<uint8_t> password = ReadBytes(Folder + "/admin-password");
    // Twenty characters and one closing byte, which is cut off for the secret below. The check is
    // an ASSERT because end() - 1 must not be formed on an empty file.
    ASSERT_EQ(password.size(), 21u);
    const std::string secret(password.begin(), password.end() - 1);
    const std::string output = server->Output();
    EXPECT_NE(output.find("Starting server on address 127.0.0.1 and port " + std::to_string(MainPort)),
              std::string::npos)
        << output;
    // The output tells the administrator where the password file is, but the password itself must
    // not appear in it.
    EXPECT_NE(output.find(Folder + "/admin-password"), std::string::npos) << output;
    EXPECT_EQ(output.find(secret), std::string::npos);
    // The configuration holds Admin with that password, under the default
    // configuration password.
    const std::string dump =
        ScfTool({"read", Folder + "/dbsrvr.scf", std::string(settings::kServerConfigPassword)});
    // Fields are separated by tabs, so the tab after the secret makes the whole field match and
    // not just its beginning.
    EXPECT_NE(dump.find("user\tAdmin\tServer Administrator\t" + secret + "\t"), std::string::npos) << dump;

    // Taken before the second start, so that the comparison below would show any rewriting of the
    // file.
    const std::vector<uint8_t> settingsFile = ReadBytes(Folder + "/vesora-server.ini");
    auto again = StartServer();
    EXPECT_EQ(again->Stop(SIGINT), 0);
    EXPECT_EQ(ReadBytes(Folder + "/admin-password"), password);
    EXPECT_EQ(ReadBytes(Folder + "/vesora-server.ini"), settingsFile);
    // The configuration is not compared byte by byte but read again: what has to survive the
    // second start is the password.
    EXPECT_NE(ScfTool({"read", Folder + "/dbsrvr.scf", std::string(settings::kServerConfigPassword)})
                  .find("\t" + secret + "\t"),
              std::string::npos);
}

TEST_F(TProgramFixture, ADamagedConfigurationStopsTheStartAndStaysAsItWas) {
    std::filesystem::create_directories(Folder);
    const std::vector<uint8_t> damaged = {0x68, 0xA6, 0, 0, 0, 0, 0, 0, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9};
    WriteBytes(Folder + "/dbsrvr.scf", damaged);
    // Started directly, because StartServer expects a server that stays up.
    TServerProcess server(DataHome, Ports(), Dir.File("server.log"));
    EXPECT_EQ(server.Wait(), 1);
    EXPECT_EQ(ReadBytes(Folder + "/dbsrvr.scf"), damaged);
    // No .scb file may appear beside the damaged one either.
    EXPECT_FALSE(Exists(Folder + "/dbsrvr.scb"));
    EXPECT_NE(server.Output().find("Configuration file corrupted or invalid, server not started"),
              std::string::npos)
        << server.Output();
}

TEST_F(TProgramFixture, AFailedStartSaysWhy) {
    // Holds the main port until the loop has ended, which makes the "busy port" case fail to
    // listen.
    const int blocker = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(MainPort));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(blocker, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(blocker, 1), 0);

    struct TCase {
        std::string Name;
        std::vector<std::string> Arguments;
        std::string DataHome;
        std::string Says;
    };
    // The "no data folder" case passes the busy port too, yet expects the message about the
    // folder, so the folder has to be checked before listening. Its path is just a name that
    // nothing has created. In the last case both numbers are 20, the smallest count of waiting
    // logins that must be refused for 20 sockets.
    const std::vector<TCase> cases = {
        {"busy port", Ports(), DataHome, "Internal error starting server [Cannot listen on 127.0.0.1 port"},
        {"no data folder", Ports(), Dir.File("nowhere"), "does not exist"},
        {"unknown option", {"--port", "1"}, DataHome, "unknown option '--port'"},
        {"bad port", {"--main-port", "70000"}, DataHome, "is not valid"},
        {"password option", {"--config-password", "x"}, DataHome, "unknown option"},
        {"waiting logins as many as sockets", {"--max-sockets", "20", "--max-waiting", "20"}, DataHome,
         "MaxWaitingLogins (20) must stay below MaxSockets (20)"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // The log is emptied at each start, so a message found below cannot come from an earlier
        // case.
        TServerProcess server(c.DataHome, c.Arguments, Dir.File("server.log"));
        EXPECT_EQ(server.Wait(), 1);
        EXPECT_NE(server.Output().find(c.Says), std::string::npos) << server.Output();
    }
    ::close(blocker);
}

TEST_F(TProgramFixture, ASecondServerOnTheSameFolderSaysWhoHoldsItAndLeavesItsFilesAlone) {
    auto first = StartServer();
    const std::vector<uint8_t> configuration = ReadBytes(Folder + "/dbsrvr.scf");
    const std::vector<uint8_t> lock = ReadBytes(Folder + "/vesora-server.lock");
    // The first line of the lock file is the holder's process number, which the second server must
    // name in its message. Without a line break the whole file would be taken.
    const std::string holder(lock.begin(), std::find(lock.begin(), lock.end(), '\n'));
    ASSERT_FALSE(holder.empty());

    // All four ports differ, so the second server can fail because of the shared folder but not
    // because of a port in use by the first.
    int otherMain = FreePort(), otherAdmin = FreePort();
    while (otherMain == MainPort || otherMain == AdminPort) otherMain = FreePort();
    while (otherAdmin == MainPort || otherAdmin == AdminPort || otherAdmin == otherMain) otherAdmin = FreePort();
    // Has a log of its own, since starting on server.log would empty the file the first server
    // still writes to.
    TServerProcess second(DataHome,
                          {"--main-port", std::to_string(otherMain), "--admin-port", std::to_string(otherAdmin)},
                          Dir.File("second.log"));
    EXPECT_EQ(second.Wait(), 1);
    EXPECT_NE(second.Output().find("another vesora-server (process " + holder + ")"), std::string::npos)
        << second.Output();
    EXPECT_FALSE(Accepts(otherMain));
    EXPECT_TRUE(first->Running());
    EXPECT_EQ(first->Stop(SIGTERM), 0);
    // Compared after the first server has stopped, so neither the refused start nor the normal
    // stop may have changed the configuration.
    EXPECT_EQ(ReadBytes(Folder + "/dbsrvr.scf"), configuration);

    // The lock goes with its process, also when it is killed.
    auto killed = StartServer();
    // The destructor sends SIGKILL and waits for the end, so the process has no chance to tidy up
    // and is gone before the next start.
    killed.reset();
    auto after = StartServer();
    EXPECT_EQ(after->Stop(SIGTERM), 0);
}

TEST_F(TProgramFixture, OptionsOverrideTheSettingsFileButNeverThePasswords) {
    std::filesystem::create_directories(Folder);
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // server reads it. StartServer waits on the fixture's ports, so it succeeds only if the
    // options win over the ports 1 and 2 given here.
    std::ofstream(Folder + "/vesora-server.ini") << "[Server]\nName=FROMFILE\nMainPort=1\nAdminPort=2\n"
                                                 << "ConfigPassword=Other secret\n";
    auto server = StartServer();
    EXPECT_EQ(server->Stop(SIGTERM), 0);
    // The configuration is enciphered under the file's password.
    EXPECT_NE(ScfTool({"read", Folder + "/dbsrvr.scf", "Other secret"}).find("user\tAdmin"),
              std::string::npos);

    std::ofstream(Folder + "/vesora-server.ini") << "[Server]\nMainPorts=1\n";
    TServerProcess bad(DataHome, Ports(), Dir.File("server.log"));
    EXPECT_EQ(bad.Wait(), 1);
    EXPECT_NE(bad.Output().find("line 2: unknown setting 'MainPorts'"), std::string::npos) << bad.Output();
}

// Every limit the server enforces can be found in its settings file and its
// --help; the session limit also lives in the stored configuration, which
// administrators change at run time: the setting wins when it is given, and
// 0 leaves the stored value alone.
TEST_F(TProgramFixture, EveryLimitIsASettingAndTheSessionLimitSettingWinsOverTheStoredOne) {
    TServerProcess help(DataHome, {"--help"}, Dir.File("help.log"));
    EXPECT_EQ(help.Wait(), 0);
    auto server = StartServer();
    EXPECT_EQ(server->Stop(SIGTERM), 0);
    const std::vector<uint8_t> bytes = ReadBytes(Folder + "/vesora-server.ini");
    const std::string settingsFile(bytes.begin(), bytes.end());
    const std::pair<const char*, const char*> limits[] = {
        {"MaxSockets=128", "--max-sockets"},
        {"MaxFrameSize=16777216", "--max-frame"},
        {"LoginDeadline=10", "--login-deadline"},
        {"MaxWaitingLoginsPerAddress=16", "--max-waiting-per-address"},
        {"MaxWaitingLogins=64", "--max-waiting"},
        {"MaxConnections=0", "--max-connections"},
        {"LoginFreeFailures=3", "--login-free-failures"},
        {"LoginFirstDelay=1000", "--login-first-delay"},
        {"LoginMaxDelay=30000", "--login-max-delay"},
        {"LoginFreeUserFailures=5", "--login-free-user-failures"},
        {"LoginFreePerMinute=60", "--login-free-per-minute"},
        {"LoginPace=250", "--login-pace"},
        {"DeadSessionGrace=60", "--dead-session-grace"},
    };
    for (const auto& [line, option] : limits) {
        // The line breaks on both sides make the whole line match, so "MaxSockets=1280" would not
        // pass for "MaxSockets=128".
        EXPECT_NE(settingsFile.find(std::string("\n") + line + "\n"), std::string::npos) << line;
        // The blank behind the option keeps "--max-waiting-per-address" from passing for
        // "--max-waiting".
        EXPECT_NE(help.Output().find(std::string("  ") + option + " "), std::string::npos) << option;
    }

    // Reads the configuration file anew at each call and gives its "limits" line without the line
    // break, or an empty string when there is none.
    auto storedLimit = [&] {
        const std::string dump =
            ScfTool({"read", Folder + "/dbsrvr.scf", std::string(settings::kServerConfigPassword)});
        const std::size_t at = dump.find("limits\t");
        return at == std::string::npos ? std::string() : dump.substr(at, dump.find('\n', at) - at);
    };
    // rfind with position 0 tests the beginning of the line. The first two values are the flag
    // that denies logins and the session limit: 0 and 100 in a new configuration.
    EXPECT_EQ(storedLimit().rfind("limits\t0\t100\t", 0), 0u) << storedLimit();
    // The file already has MaxConnections=0 further up, so the appended line has to win over the
    // earlier one.
    std::ofstream(Folder + "/vesora-server.ini", std::ios::app) << "MaxConnections=250\n";
    auto limited = StartServer();
    EXPECT_EQ(limited->Stop(SIGTERM), 0);
    EXPECT_EQ(storedLimit().rfind("limits\t0\t250\t", 0), 0u) << storedLimit();
    // Back to 0: what is stored stays.
    std::ofstream(Folder + "/vesora-server.ini", std::ios::app) << "MaxConnections=0\n";
    auto unlimited = StartServer();
    EXPECT_EQ(unlimited->Stop(SIGTERM), 0);
    // The limit stays at 250; it falls back neither to 0 nor to the 100 of a new configuration.
    EXPECT_EQ(storedLimit().rfind("limits\t0\t250\t", 0), 0u) << storedLimit();
}

}  // namespace
}  // namespace vesora::testing
