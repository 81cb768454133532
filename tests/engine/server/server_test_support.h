// What the server's tests share: an engine of server type whose log goes to
// a store the test reads, a fake clock, a scratch folder, a connection that
// stands in for a connection thread, the independent Python configuration
// tool, and a dump of a configuration in that tool's line format.
#pragma once

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/data_engine.h"
#include "engine/server/base_session.h"
#include "engine/server/configuration.h"
#include "engine/server/fake_server_clock.h"
#include "engine/server/server_log_store.h"
#include "tests/engine/core/engine_test_support.h"
#include "tests/engine/core/temp_dir.h"
#include "tests/support/test_data_dir.h"

namespace vesora::testing {

// 1 March 2024, 10:00.
inline TDateTime TestStart() {
    // A fixed start keeps the times in the tests independent of the day they run on.
    return EncodeDate(2024, 3, 1) + EncodeTime(10, 0, 0, 0);
}

// An engine of server type with a log store on its hooks, a fake clock and a folder.
struct TServerBench {
    TServerBench() : Clock(std::make_shared<TFakeServerClock>(TestStart())) {
        Engine.SetEngineType(TEngineType::etServer);
        Log.Install(Engine);
    }

    // Gives copies in the order of the log, so a test can compare the whole list and may keep it
    // while the log grows.
    std::vector<TLogEntry> Entries(uint8_t category) const {
        std::vector<TLogEntry> found;
        for (const TLogEntry& entry : Log.Entries())
            if (entry.Category == category) found.push_back(entry);
        return found;
    }
    std::vector<std::string> Texts(uint8_t category) const {
        std::vector<std::string> texts;
        for (const TLogEntry& entry : Entries(category))
            texts.push_back(entry.Text);
        return texts;
    }
    // Puts a line break after each text, so one search covers the whole log, whatever the
    // category.
    std::string AllText() const {
        std::string all;
        for (const TLogEntry& entry : Log.Entries())
            all += entry.Text + "\n";
        return all;
    }
    // The sink keeps a pointer to this bench, so it must not be used after the bench is gone.
    // Entries get the fake clock's time, which makes them predictable, and are packed as records
    // because that is the form the store is given here.
    TConfigLogSink Sink() {
        return [this](TLogKind kind, uint8_t category, const std::string& text) {
            TLogEntry entry{.Time = Clock->Now(), .Kind = kind, .Category = category, .Text = text};
            Log.Add(PackLogRecord(entry));
        };
    }

    TDataEngine Engine;
    TServerLogStore Log;
    std::shared_ptr<TFakeServerClock> Clock;
    TTempDir Dir;
};

// Stands in for a connection thread.
struct TFakeConnection : TSessionConnection {
    // The defaults let a test name just the values it is about.
    explicit TFakeConnection(std::string address = "10.0.0.7", std::string identity = "client",
                             uint32_t thread = 7)
        : Address(std::move(address)), Identity(std::move(identity)), ThreadValue(thread) {}

    std::string RemoteAddress() const override { return Address; }
    std::string ClientIdentity() const override { return Identity; }
    uint32_t ClientThreadValue() const override { return ThreadValue; }
    bool Encrypted() const override { return IsEncrypted; }
    // Keeps the pointer without owning the session, so a test can see which session was attached
    // last.
    void SetSession(TBaseSession* session) override { Session = session; }
    // Closes nothing and counts the requests instead, so a test can check that there was one, or
    // none.
    void CloseConnection() override { ++Closes; }

    std::string Address;
    std::string Identity;
    uint32_t ThreadValue;
    bool IsEncrypted = false;
    TBaseSession* Session = nullptr;
    int Closes = 0;
};

// Makes one word of a POSIX shell command. Within single quotes the shell takes everything
// literally except the quote itself, so a quote closes the text, is added escaped and opens it
// again: it's becomes 'it'\''s'.
inline std::string Quoted(const std::string& text) {
    std::string quoted = "'";
    for (char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// Runs the Python configuration tool; its standard output. The test fails
// when the tool does.
inline std::string ScfTool(const std::vector<std::string>& arguments, const std::string& input = {}) {
    const char* tool = std::getenv("VESORA_SCF_TOOL");
    // Must live until the tool has ended, because the shell takes the tool's input from a file in
    // this folder.
    TTempDir scratch;
    const std::string inputFile = scratch.File("input");
    // The file is written even for an empty input, so the tool meets the end of its input at once
    // and does not read the test's own. The temporary stream closes here, before the command
    // starts.
    std::ofstream(inputFile, std::ios::binary) << input;
    // The system's interpreter, which the setup script installs (a version
    // manager's shim would add seconds to every run).
    const char* python = ::access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
    // Quoting keeps an argument with blanks in one piece: the password "Other secret" reaches the
    // tool as a single argument.
    std::string command = std::string(python) + " " + Quoted(tool != nullptr ? tool : "scf_tool.py");
    for (const std::string& argument : arguments)
        command += " " + Quoted(argument);
    command += " < " + Quoted(inputFile);
    // The pointer closes the pipe when the function is left early, for instance by an exception
    // while the output grows.
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    std::string output;
    if (!pipe) {
        ADD_FAILURE() << "cannot run " << command;
        return output;
    }
    char buffer[65536];
    std::size_t n;
    // Reads to the end before pclose, since a tool with more output than the pipe holds could not
    // finish otherwise.
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe.get())) > 0)
        output.append(buffer, n);
    // release takes the pipe away from the pointer, so pclose runs once and its status can be
    // checked.
    const int status = pclose(pipe.release());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command;
    return output;
}

// Runs a Python script of the test data with Debian's interpreter, the input
// on its standard input; its output. The test fails when the script does.
inline std::string RunPythonScript(const std::string& script, const std::string& input) {
    TTempDir scratch;
    const std::string inputFile = scratch.File("input");
    std::ofstream(inputFile, std::ios::binary) << input;
    // The paths are set between plain single quotes, without Quoted, so they must not contain a
    // quote themselves.
    const std::string command = "/usr/bin/python3 '" + TestDataDir() + "/" + script + "' < '" + inputFile + "'";
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        ADD_FAILURE() << "cannot run " << command;
        return output;
    }
    char buffer[65536];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        output.append(buffer, n);
    // A wait status of 0 stands for an exit code of 0 without a signal, so no further decoding is
    // needed.
    EXPECT_EQ(pclose(pipe), 0) << command;
    return output;
}

// Writes the eight bytes of the value as 16 hex digits, so dates compare exactly, without the
// rounding of a decimal form: a double of 1.0 gives 3ff0000000000000. The buffer has one more
// place for the closing zero.
inline std::string DateBits(TDateTime value) {
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(bits));
    return text;
}

// One digit per flag, in array order: seven days with the first and third set give "1010000".
inline std::string Flags(const bool* flags, std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i)
        text += flags[i] ? '1' : '0';
    return text;
}

// The configuration in the tool's dump format, read through the public operations.
inline std::string Dump(TConfiguration& configuration) {
    std::string dump;
    // Joins the fields with tabs. The first field is the record's name and never empty, so an
    // empty field after it still gets its tab: an empty temporary folder gives "temp" and a tab.
    // The fields must be in the tool's order for the dumps to compare equal.
    auto line = [&dump](std::initializer_list<std::string> fields) {
        std::string text;
        for (const std::string& field : fields)
            text += (text.empty() ? "" : "\t") + field;
        dump += text + "\n";
    };
    TServerConfig config;
    configuration.GetConfig(config);
    for (const std::string& pattern : config.AuthorizedAddresses)
        line({"authorized", pattern});
    for (const std::string& pattern : config.BlockedAddresses)
        line({"blocked", pattern});
    line({"limits", std::to_string(config.DenyLogins ? 1 : 0), std::to_string(config.MaxConnections),
          std::to_string(config.ConnectTimeout), std::to_string(config.DeadSessionInterval),
          std::to_string(config.DeadSessionExpires), std::to_string(config.MaxDeadSessions)});
    line({"temp", config.TempDirectory});
    std::vector<std::string> names;
    // The names are fetched first and then looked up one by one, so the lines follow the order in
    // which the configuration lists them.
    configuration.GetUserNames(names);
    for (const std::string& name : names) {
        TConfigUser user;
        configuration.GetUser(name, user);
        line({"user", name, user.Reserved, user.Password, user.Description, user.IsAdministrator ? "1" : "0",
              std::to_string(user.MaxConnections)});
    }
    // The list is used again for the next kind of record, and is emptied so that no user name can
    // turn up among the databases.
    names.clear();
    configuration.GetDatabaseNames("", false, names);
    for (const std::string& name : names) {
        std::string description, directory;
        configuration.GetDatabase(name, description, directory);
        line({"database", name, description, directory});
        // A new list for each database, so its lines name no user of the one before. They follow
        // directly after the line of their database.
        std::vector<std::string> entries;
        configuration.GetDatabaseUserNames(name, entries);
        for (const std::string& entry : entries) {
            int32_t rights = 0;
            configuration.GetDatabaseUser(name, entry, rights);
            line({"dbuser", name, entry, std::to_string(rights)});
        }
    }
    names.clear();
    configuration.GetProcedureNames("", false, names);
    for (const std::string& name : names) {
        std::string description;
        configuration.GetProcedure(name, description);
        line({"procedure", name, description});
        std::vector<std::string> entries;
        configuration.GetProcedureUserNames(name, entries);
        for (const std::string& entry : entries) {
            int32_t rights = 0;
            configuration.GetProcedureUser(name, entry, rights);
            line({"procuser", name, entry, std::to_string(rights)});
        }
    }
    names.clear();
    configuration.GetEventNames(names);
    for (const std::string& name : names) {
        TConfigEvent event;
        configuration.GetEvent(name, event);
        const TEventSchedule& s = event.Schedule;
        // Dates and times go in as bits and the day and month flags as digits, so two schedules
        // give the same line only if these values match exactly.
        line({"event", name, s.Description, std::to_string(s.RunType), DateBits(s.StartDate),
              DateBits(s.EndDate), DateBits(s.StartTime), DateBits(s.EndTime), std::to_string(s.Interval),
              Flags(s.Days.data(), 7), std::to_string(s.DayOfMonth), std::to_string(s.DayOfWeek),
              Flags(s.Months.data(), 12), DateBits(event.LastRun)});
    }
    return dump;
}

// The mask keeps the nine permission bits and drops the file type, so 0700 can be compared for a
// folder as well as 0600 for a file. A path that cannot be read gives 0.
inline mode_t ModeOf(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return 0;
    return info.st_mode & 0777;
}

// True for folders as well as files. Any failure of stat counts as absent, also a link whose
// target is missing.
inline bool Exists(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

}  // namespace vesora::testing
