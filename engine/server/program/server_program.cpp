/*
 * Runs the server process from its command line to its stop signal. Settings build up in layers,
 * first the defaults, then the settings file, then the options, and one table of rules says how a
 * text becomes a member of TServerProgramSettings. RunServerProgram tries the options on a scratch
 * copy, blocks the stop signals, locks the server folder, loads the settings, hands them to the
 * engine component and waits. Helpers report trouble by throwing through Fail, and exceptions
 * caught at the end become a message and exit status 1.
 */
#include "engine/server/program/server_program.h"

#include <fcntl.h>
#include <pthread.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <sstream>

#include "engine/components/component_globals.h"
#include "engine/components/component_layer.h"
#include "engine/components/engine_component.h"
#include "engine/server/data_server.h"
#include "engine/server/server_folder_files.h"
#include "engine/server/server_log_store.h"
#include "engine/server/whole_file.h"
#include "platform/os/built_in_settings.h"
#include "platform/os/exceptions.h"
#include "platform/os/text_case.h"

namespace vesora {

namespace {

constexpr const char* ProgramName = "vesora-server";
constexpr std::size_t LogEntriesKept = 10000;
constexpr std::size_t MaxSettingsFileSize = 65536;

// The result of the write is dropped because a failure of the error output has nowhere else to be
// reported.
void WriteError(const std::string& text) {
    const std::string line = std::string(ProgramName) + ": " + text + "\n";
    [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, line.data(), line.size());
}

// Accepts a decimal number only when it runs to the end of the text and lies within low and high,
// both included. The value is written on success alone, so a bad text leaves the old setting.
// errno is cleared first because strtoll sets it on overflow but does not reset it. With the range
// 0 to 65535, 8080 passes while 80x, 70000 and an empty text fail.
bool ParseInt(const std::string& text, int32_t low, int32_t high, int32_t& value) {
    if (text.empty()) return false;
    char* end = nullptr;
    errno = 0;
    const long long parsed = std::strtoll(text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || parsed < low || parsed > high) return false;
    value = static_cast<int32_t>(parsed);
    return true;
}

// The comma expressions store the value and then yield true, so the result tells only whether the
// text was understood: "off" sets value to false and returns true.
bool ParseBool(const std::string& text, bool& value) {
    for (const char* yes : {"1", "yes", "true", "on"})
        if (SameText(text, yes)) return value = true, true;
    for (const char* no : {"0", "no", "false", "off"})
        if (SameText(text, no)) return value = false, true;
    return false;
}

// One setting: its name in the file, its option (none for the passwords),
// and how a text becomes its value.
struct TSettingRule {
    const char* Key;
    const char* Option;
    // Returns false when the text is not a valid value; LoadServerSettings and ApplyServerOptions
    // turn that into an error naming the setting.
    std::function<bool(const std::string& text, TServerProgramSettings& settings)> Apply;
    // The inverse of Apply: DefaultSettingsText puts this text in the file, and LoadServerSettings
    // must be able to read it back.
    std::function<std::string(const TServerProgramSettings& settings)> Show;
};

// Any text is valid, an empty one included, so Apply cannot fail here. The lambdas hold a pointer
// to member and not a settings object, which lets one shared rule work on whichever settings it is
// given.
template <typename Member>
TSettingRule TextRule(const char* key, const char* option, Member member) {
    return {key, option,
            [member](const std::string& text, TServerProgramSettings& s) {
                s.*member = text;
                return true;
            },
            [member](const TServerProgramSettings& s) { return s.*member; }};
}

TSettingRule IntRule(const char* key, const char* option, int32_t TServerProgramSettings::*member,
                     int32_t low, int32_t high) {
    return {key, option,
            [member, low, high](const std::string& text, TServerProgramSettings& s) {
                return ParseInt(text, low, high, s.*member);
            },
            [member](const TServerProgramSettings& s) { return std::to_string(s.*member); }};
}

// Built at the first call and kept for the process. The order of the entries is the order of the
// lines in a new settings file, and a nullptr option makes a setting reachable from the file
// alone. Later code relies on the ranges given here: LoginDeadline is 3600 at most, so its product
// with 1000 fits in 32 bits.
const std::vector<TSettingRule>& Rules() {
    static const std::vector<TSettingRule> rules = {
        TextRule("Name", "--name", &TServerProgramSettings::Name),
        TextRule("Description", "--description", &TServerProgramSettings::Description),
        TextRule("MainAddress", "--main-address", &TServerProgramSettings::MainAddress),
        IntRule("MainPort", "--main-port", &TServerProgramSettings::MainPort, 0, 65535),
        IntRule("MainThreadCacheSize", "--main-threads", &TServerProgramSettings::MainThreadCacheSize, 0,
                1000),
        TextRule("AdminAddress", "--admin-address", &TServerProgramSettings::AdminAddress),
        IntRule("AdminPort", "--admin-port", &TServerProgramSettings::AdminPort, 0, 65535),
        IntRule("AdminThreadCacheSize", "--admin-threads", &TServerProgramSettings::AdminThreadCacheSize, 0,
                1000),
        {"EncryptedOnly", "--encrypted-only",
         [](const std::string& text, TServerProgramSettings& s) { return ParseBool(text, s.EncryptedOnly); },
         [](const TServerProgramSettings& s) { return std::string(s.EncryptedOnly ? "yes" : "no"); }},
        TextRule("EncryptionPassword", nullptr, &TServerProgramSettings::EncryptionPassword),
        TextRule("ConfigPassword", nullptr, &TServerProgramSettings::ConfigPassword),
        TextRule("ExchangeFolder", "--exchange-folder", &TServerProgramSettings::ExchangeFolder),
        IntRule("MaxFrameSize", "--max-frame", &TServerProgramSettings::MaxFrameSize, 65536, 1 << 30),
        IntRule("MaxSockets", "--max-sockets", &TServerProgramSettings::MaxSockets, 1, 100000),
        IntRule("LoginDeadline", "--login-deadline", &TServerProgramSettings::LoginDeadline, 1, 3600),
        IntRule("MaxWaitingLoginsPerAddress", "--max-waiting-per-address",
                &TServerProgramSettings::MaxWaitingLoginsPerAddress, 1, 100000),
        IntRule("MaxWaitingLogins", "--max-waiting", &TServerProgramSettings::MaxWaitingLogins, 1, 100000),
        IntRule("MaxConnections", "--max-connections", &TServerProgramSettings::MaxConnections, 0, 65535),
        IntRule("LoginFreeFailures", "--login-free-failures", &TServerProgramSettings::LoginFreeFailures, 1, 1000),
        IntRule("LoginFirstDelay", "--login-first-delay", &TServerProgramSettings::LoginFirstDelay, 1, 600000),
        IntRule("LoginMaxDelay", "--login-max-delay", &TServerProgramSettings::LoginMaxDelay, 1, 600000),
        IntRule("LoginFreeUserFailures", "--login-free-user-failures", &TServerProgramSettings::LoginFreeUserFailures,
                1, 1000),
        IntRule("LoginFreePerMinute", "--login-free-per-minute", &TServerProgramSettings::LoginFreePerMinute, 1,
                100000),
        IntRule("LoginPace", "--login-pace", &TServerProgramSettings::LoginPace, 1, 60000),
        IntRule("DeadSessionGrace", "--dead-session-grace", &TServerProgramSettings::DeadSessionGrace, 0,
                86400),
    };
    return rules;
}

// Writes one Key=value line for each rule, in the form LoadServerSettings reads; the lines above
// them start with a semicolon or a bracket, which the loader skips.
std::string DefaultSettingsText(const TServerProgramSettings& settings) {
    std::string text =
        "; Settings of vesora-server. Command-line options override every one of\n"
        "; them except the two passwords. Addresses are IPv4 addresses; an empty\n"
        "; address listens on all of them.\n"
        "[Server]\n";
    for (const TSettingRule& rule : Rules())
        text += std::string(rule.Key) + "=" + rule.Show(settings) + "\n";
    return text;
}

// Members not set here keep the initial values of TServerProgramSettings. The exchange folder
// depends on the server folder, so it cannot be a fixed initial value.
TServerProgramSettings Defaults(const std::string& serverFolder) {
    TServerProgramSettings settings;
    settings.EncryptionPassword = std::string(settings::kServerEncryptionPassword);
    settings.ConfigPassword = std::string(settings::kServerConfigPassword);
    settings.ExchangeFolder = serverFolder + "/exchange";
    return settings;
}

[[noreturn]] void Fail(const std::string& text) {
    throw EDatabaseError(text);
}

void MakeFolder(const std::string& path) {
    // Creates only the last part of the path, so the parent must exist. A folder left by an
    // earlier run gives EEXIST and is accepted with the mode it has.
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        Fail("Cannot create the folder '" + path + "': " + std::strerror(errno));
    std::error_code error;
    // EEXIST also arises for a plain file of that name, which this test catches. With an
    // error_code argument, is_directory returns false on failure instead of throwing.
    if (!std::filesystem::is_directory(path, error)) Fail("'" + path + "' is not a folder");
}

// Takes the server folder for this process: an exclusive lock on a file in
// it, held until the process ends, with the process id written inside so
// that a second start can say who holds it. Two servers on one folder would
// each save their own configuration over the other's.
void LockServerFolder(const std::string& folder) {
    const std::string path = folder + "/" + ServerLockFileName;
    // O_CLOEXEC keeps the descriptor out of programs started by exec, which could otherwise hold
    // the lock after this process ends; O_NOFOLLOW refuses a symbolic link at this name. O_TRUNC
    // is absent because the id of a running holder must stay readable until the lock is won.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) Fail("cannot open '" + path + "': " + std::strerror(errno));
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Saved at once because pread and close may overwrite errno.
        const int error = errno;
        // Zero-filled, with one byte held back from the read, so the text is terminated however
        // much the file holds; a failed read leaves it empty.
        char holder[32] = {};
        [[maybe_unused]] const ssize_t got = ::pread(fd, holder, sizeof holder - 1, 0);
        ::close(fd);
        if (error != EWOULDBLOCK) Fail("cannot lock '" + path + "': " + std::strerror(error));
        Fail("another vesora-server (process " + Trim(holder) + ") already serves '" + folder + "'");
    }
    const std::string pid = std::to_string(::getpid()) + "\n";
    // The old text must go first: writing 99 and its newline over 12345 would leave the digits 45
    // behind on a second line.
    if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, pid.data(), pid.size(), 0) != static_cast<ssize_t>(pid.size()))
        Fail("cannot write '" + path + "': " + std::strerror(errno));
    // The descriptor stays open, and the lock held, for the process's life.
}

}  // namespace

// An absolute XDG_DATA_HOME wins; an empty or relative one is ignored. Otherwise the base is
// .local/share under HOME, or under the home in the user database when HOME is unset or empty, or
// under / when there is no such entry. With HOME=/home/u the base is /home/u/.local/share. Nothing
// is created here.
std::string ServerDataRoot() {
    std::string base;
    const char* data = std::getenv("XDG_DATA_HOME");
    if (data != nullptr && data[0] == '/') {
        base = data;
    } else {
        const char* home = std::getenv("HOME");
        if (home == nullptr || home[0] == '\0') {
            const passwd* entry = ::getpwuid(::getuid());
            home = entry != nullptr ? entry->pw_dir : "/";
        }
        base = std::string(home) + "/.local/share";
    }
    return base + "/Ulx/VesoraFra";
}

// Starts from the defaults, so a setting absent from the file keeps its default, and one given
// twice takes the later value. An unknown key or a bad value stops the start and names the file
// and line, instead of letting the server run on a value nobody chose.
TServerProgramSettings LoadServerSettings(const std::string& path, const std::string& serverFolder) {
    TServerProgramSettings settings = Defaults(serverFolder);
    struct stat info {};
    // Only ENOENT counts as a first start, which writes the defaults and returns them. Any other
    // stat failure is left for ReadWholeFile to meet.
    if (::stat(path.c_str(), &info) != 0 && errno == ENOENT) {
        const std::string text = DefaultSettingsText(settings);
        CreateWholeFileOnce(path, std::vector<uint8_t>(text.begin(), text.end()));
        return settings;
    }
    const std::vector<uint8_t> bytes = ReadWholeFile(path, MaxSettingsFileSize);
    std::istringstream in(std::string(bytes.begin(), bytes.end()));
    int lineNumber = 0;
    for (std::string line; std::getline(in, line);) {
        ++lineNumber;
        line = Trim(line);
        // Section headings are skipped and not interpreted, so keys count alike under any heading.
        if (line.empty() || line[0] == ';' || line[0] == '#' || line[0] == '[') continue;
        // Splits at the first equals sign, so a value may contain others: Name=a=b gives the value
        // a=b.
        const std::size_t equals = line.find('=');
        const std::string where = "'" + path + "', line " + std::to_string(lineNumber);
        if (equals == std::string::npos) Fail(where + ": not a setting");
        const std::string key = Trim(line.substr(0, equals));
        const std::string value = Trim(line.substr(equals + 1));
        bool known = false;
        for (const TSettingRule& rule : Rules()) {
            if (!SameText(key, rule.Key)) continue;
            known = true;
            if (!rule.Apply(value, settings)) Fail(where + ": the value of " + rule.Key + " is not valid");
        }
        if (!known) Fail(where + ": unknown setting '" + key + "'");
    }
    return settings;
}

// Accepts both --main-port 8080 and --main-port=8080, and a repeated option takes its last value.
// On failure the options before the bad one have already been applied, so settings must then be
// discarded. Help is only noted and the loop goes on, so a bad option after --help still fails.
bool ApplyServerOptions(const std::vector<std::string>& options, TServerProgramSettings& settings, bool& help,
                        std::string& error) {
    help = false;
    for (std::size_t i = 0; i < options.size(); ++i) {
        std::string option = options[i];
        if (option == "--help" || option == "-h") {
            help = true;
            continue;
        }
        std::string value;
        const std::size_t equals = option.find('=');
        bool hasValue = false;
        if (equals != std::string::npos) {
            value = option.substr(equals + 1);
            option = option.substr(0, equals);
            hasValue = true;
        }
        const TSettingRule* found = nullptr;
        // A rule without an option is passed over before the comparison, which must not be given a
        // null pointer.
        for (const TSettingRule& rule : Rules())
            if (rule.Option != nullptr && option == rule.Option) found = &rule;
        if (found == nullptr) {
            error = "unknown option '" + option + "'";
            return false;
        }
        if (!hasValue) {
            if (i + 1 >= options.size()) {
                error = "the option " + option + " needs a value";
                return false;
            }
            // Takes the next word whatever it looks like: --name --help names the server --help.
            // The increment keeps the loop from reading that word again as an option.
            value = options[++i];
        }
        if (!found->Apply(value, settings)) {
            error = "the value '" + value + "' of " + option + " is not valid";
            return false;
        }
    }
    return true;
}

// Written by hand and not built from Rules(), so a change to an option there must be repeated
// here.
std::string ServerUsage() {
    return "usage: vesora-server [option value]...\n"
           "Runs the database server until it receives SIGTERM or SIGINT. Its files are\n"
           "in the folder \"server\" of the data folder; its settings in vesora-server.ini\n"
           "there. Options override the settings:\n"
           "  --name TEXT              server name\n"
           "  --description TEXT       server description\n"
           "  --main-address ADDRESS   IPv4 address of the main port (empty: all)\n"
           "  --main-port N            main port\n"
           "  --main-threads N         connection threads kept waiting on the main port\n"
           "  --admin-address ADDRESS  IPv4 address of the admin port (empty: all)\n"
           "  --admin-port N           admin port\n"
           "  --admin-threads N        connection threads kept waiting on the admin port\n"
           "  --encrypted-only yes|no  refuse connections that are not enciphered\n"
           "  --exchange-folder PATH   where clients' backups and exports go\n"
           "  --max-frame BYTES        longest request accepted\n"
           "  --max-sockets N          open connections per port at most (128)\n"
           "  --login-deadline SECONDS time a new connection has to log in (10)\n"
           "  --max-waiting-per-address N\n"
           "                           connections waiting for their login from one\n"
           "                           address, per port (16)\n"
           "  --max-waiting N          connections waiting for their login per port,\n"
           "                           below --max-sockets (64)\n"
           "  --max-connections N      sessions on both ports at most; 0 keeps the value\n"
           "                           stored in dbsrvr.scf (100 unless changed there)\n"
           "  --login-free-failures N  failed logins from one address answered at once (3)\n"
           "  --login-first-delay MS   the wait of the next attempt, doubled for each\n"
           "                           further failure (1000)\n"
           "  --login-max-delay MS     the longest wait (30000)\n"
           "  --login-free-user-failures N\n"
           "                           failed logins at one user name, from any\n"
           "                           address, answered at once (5)\n"
           "  --login-free-per-minute N\n"
           "                           failed logins in all within a minute before\n"
           "                           every attempt waits its turn (60)\n"
           "  --login-pace MS          the time between two such turns (250)\n"
           "  --dead-session-grace SECONDS\n"
           "                           time a dead session holding a transaction or\n"
           "                           locks waits for its client before it is rolled\n"
           "                           back (60; 0: the stored expiry)\n";
}

int RunServerProgram(const std::vector<std::string>& options) {
    {
        // A dry run, so that a wrong option or a call for help is settled before any folder, lock
        // or settings file is touched.
        TServerProgramSettings scratch;
        bool help = false;
        std::string error;
        if (!ApplyServerOptions(options, scratch, help, error)) {
            WriteError(error);
            WriteError(ServerUsage());
            return 1;
        }
        if (help) {
            const std::string usage = ServerUsage();
            [[maybe_unused]] const ssize_t written = ::write(STDOUT_FILENO, usage.data(), usage.size());
            return 0;
        }
    }
    try {
        // The stop signals are blocked before any thread starts, so that
        // every thread inherits the mask and only the wait below takes them.
        sigset_t stopSignals;
        sigemptyset(&stopSignals);
        sigaddset(&stopSignals, SIGTERM);
        sigaddset(&stopSignals, SIGINT);
        pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
        // A write to a connection whose other end has closed then fails with EPIPE instead of
        // ending the process.
        std::signal(SIGPIPE, SIG_IGN);
        // Databases, tables, exports and logs are the server user's alone.
        ::umask(077);

        const std::string root = ServerDataRoot();
        std::error_code missing;
        if (!std::filesystem::is_directory(root, missing))
            Fail("the data folder '" + root + "' does not exist; Vesora's installation creates it");
        const std::string folder = root + "/server";
        MakeFolder(folder);
        // The folder must exist before its lock file can, and the lock must be held before the
        // settings file is read or created, or two first starts could both write it.
        LockServerFolder(folder);
        // From here on relative paths, such as a relative ExchangeFolder, are resolved in the
        // server folder.
        if (::chdir(folder.c_str()) != 0) Fail("cannot work in '" + folder + "': " + std::strerror(errno));

        TServerProgramSettings settings = LoadServerSettings(folder + "/" + ServerSettingsFileName, folder);
        bool help = false;
        std::string error;
        // Applied after the file so that the options win. The same texts passed the same rules in
        // the dry run, so the result needs no second test.
        ApplyServerOptions(options, settings, help, error);
        // Each limit has passed its own range, but they can be compared only once file and options
        // are merged. 64 against 128 passes and 128 against 128 fails; the lowest MaxSockets that
        // can pass is 2.
        if (settings.MaxWaitingLogins >= settings.MaxSockets)
            Fail("MaxWaitingLogins (" + std::to_string(settings.MaxWaitingLogins) +
                 ") must stay below MaxSockets (" + std::to_string(settings.MaxSockets) +
                 "), or connections that never log in could take every place");
        // Unlike MakeFolder, this also creates missing parent folders, and it throws on failure.
        std::filesystem::create_directories(settings.ExchangeFolder);
        ::chmod(settings.ExchangeFolder.c_str(), 0700);

        // Declared before the component layer, which calls into it until it goes.
        TServerLogStore log(LogEntriesKept, [](const std::string& line) {
            const std::string text = line + "\n";
            [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, text.data(), text.size());
        });
        TComponentLayerScope layer;
        TVdbEngine& component = *vdbtb::GetEngineComponent();
        component.SetEngineType(TEngineType::etServer);
        component.SetServerName(settings.Name);
        component.SetServerDescription(settings.Description);
        component.SetServerMainAddress(settings.MainAddress);
        component.SetServerMainPort(settings.MainPort);
        component.SetServerMainThreadCacheSize(settings.MainThreadCacheSize);
        component.SetServerAdminAddress(settings.AdminAddress);
        component.SetServerAdminPort(settings.AdminPort);
        component.SetServerAdminThreadCacheSize(settings.AdminThreadCacheSize);
        component.SetServerEncryptedOnly(settings.EncryptedOnly);
        component.SetServerEncryptionPassword(settings.EncryptionPassword);
        component.SetServerConfigPassword(settings.ConfigPassword);
        component.SetServerConfigFileName(ServerConfigFileName);
        component.OnServerLogEvent = [&log](TObject*, const TServerLogRecord& record) { log.Add(record); };
        component.OnServerLogCount = [&log](TObject*, int32_t& count) { count = log.Count(); };
        component.OnServerLogRecord = [&log](TObject*, int32_t number, TServerLogRecord& record) {
            log.Record(number, record);
        };
        // Installed before SetActive(true), so the limits are in place when the server starts. The
        // login deadline changes from seconds to milliseconds, 10 becoming 10000, while the grace
        // for dead sessions stays in seconds.
        InstallDataServer(component.Engine(),
                          TServerEnvironment{.MaxSocketsPerListener = settings.MaxSockets,
                                             .LoginDeadlineMs = settings.LoginDeadline * 1000,
                                             .MaxAwaitingLoginPerAddress = settings.MaxWaitingLoginsPerAddress,
                                             .MaxAwaitingLogin = settings.MaxWaitingLogins,
                                             .MaxConnections = settings.MaxConnections,
                                             .MaxFrameSize = settings.MaxFrameSize,
                                             .ExchangeFolder = settings.ExchangeFolder,
                                             .LoginThrottle = {.FreeFailures = settings.LoginFreeFailures,
                                                               .FirstDelayMs = settings.LoginFirstDelay,
                                                               .MaxDelayMs = settings.LoginMaxDelay,
                                                               .FreeUserFailures = settings.LoginFreeUserFailures,
                                                               .FreeFailuresPerMinute = settings.LoginFreePerMinute,
                                                               .PacedIntervalMs = settings.LoginPace},
                                             .HeldDeadSessionGraceSeconds = settings.DeadSessionGrace});
        component.SetActive(true);

        int received = 0;
        // sigwait returns 0 once it has taken a stop signal; any other result is an error number
        // and the wait is repeated. Which signal came makes no difference.
        while (sigwait(&stopSignals, &received) != 0) {
        }
        // Stops the server while the log store and the component layer still exist, since both are
        // destroyed when the function returns.
        component.SetActive(false);
        return 0;
    } catch (const std::exception& error) {
        WriteError(error.what());
        return 1;
    }
}

}  // namespace vesora
