// The configuration file against an independent reader and writer in Python:
// what we write it reads field for field, what it writes in each generation
// we read; damaged files are refused and left as they are; a save that fails
// at any step leaves whole files; a new configuration gets a random
// administrator password kept in a file of its own.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>

#include "engine/server/configuration.h"
#include "platform/os/built_in_settings.h"
#include "server_test_support.h"

namespace vesora::testing {
namespace {

// Exercises how TConfiguration saves, loads and recovers its file on disk, checking it against the
// external tool that ScfTool runs. Fill makes one rich configuration through the public calls, and
// Dump turns a configuration into tab-separated lines that can be compared with the tool's output
// or fed back to it as input. The tests then go through files written by either side, older
// versions, damaged bodies, saves interrupted at a named step and a first start without a file. A
// change made on a configuration is saved at once, so tests read the file straight after Fill or
// AddUser.
constexpr const char* Password = "Pa55word";

// Holds one bench per test: the engine, clock, log and directory that the configurations made in
// that test share. Several configurations can therefore point at the same path, which is how a
// restart is played.
struct TFileFixture : ::testing::Test {
    std::string Path(const char* name = "dbsrvr.scf") const { return Bench.Dir.File(name); }

    // Builds a configuration bound to a file without reading it. A test that wants the file's
    // content must call LoadFromFile itself; one that goes straight to Fill or AddUser starts from
    // an empty object and writes the file by changing it.
    std::unique_ptr<TConfiguration> Make(const std::string& file, const std::string& password = Password) {
        auto config = std::make_unique<TConfiguration>(Bench.Engine, *Bench.Clock, Bench.Sink());
        config->SetFileName(file);
        config->SetPassword(password);
        return config;
    }

    // A configuration that uses every field: both address lists, the limits,
    // users, databases and procedures with entries, and two events.
    void Fill(TConfiguration& config) {
        TServerConfig settings;
        // Starts from the current settings so that the fields not assigned below keep their values
        // when the whole structure is handed back.
        config.GetConfig(settings);
        settings.AuthorizedAddresses = {"192.168.*", "10.0.0.1"};
        settings.BlockedAddresses = {"192.168.1.*"};
        settings.DenyLogins = true;
        settings.MaxConnections = 12;
        settings.ConnectTimeout = 90;
        settings.DeadSessionInterval = 15;
        settings.DeadSessionExpires = 600;
        settings.MaxDeadSessions = 3;
        settings.TempDirectory = "/var/tmp/vdb";
        config.ModifyConfig(settings);
        // The non-ASCII name, the spaces in the password and the limit of 4 all have to survive
        // the round trip. The limit differs from 100, the value expected when an older version
        // cannot hold it.
        config.AddUser("zoé", "mot de passe", "Comptabilité", false, 4);
        config.AddUser("Bob", "pw", "", true, 100);
        bool invalid = false;
        config.AddDatabase("Sales", "The sales", "", invalid);
        config.AddDatabase("Archive", "", "", invalid);
        config.AddDatabaseUser("Sales", "*", 1);
        // 2047 is 0x7FF and needs more than one byte, so a version that keeps a single byte of
        // rights shows up as 255.
        config.AddDatabaseUser("Sales", "zoé", 2047);
        config.AddProcedure("Purge", "Removes old rows");
        config.AddProcedureUser("Purge", "b*", 1);
        TEventSchedule weekly{.Description = "Twice a week",
                              .RunType = rtWeekly,
                              .StartDate = EncodeDate(2024, 1, 1),
                              .EndDate = EncodeDate(2025, 12, 31),
                              .StartTime = EncodeTime(2, 0, 0, 0),
                              .EndTime = EncodeTime(2, 30, 0, 0),
                              .Interval = 3,
                              .Days = {true, false, false, true, false, false, false}};
        config.AddEvent("Backup", weekly);
        TEventSchedule monthly{
            .RunType = rtMonthly,
            .StartTime = EncodeTime(23, 0, 0, 0),
            .EndTime = EncodeTime(23, 59, 0, 0),
            .DayOfMonth = 36,
            .DayOfWeek = 6,
            .Months = {true, false, true, false, true, false, true, false, true, false, true, false}};
        config.AddEvent("Close", monthly);
        // The clock stands 40 seconds past the 02:00:00 start of "Backup", so a last run taken
        // from the schedule can be told from one taken from the clock. It must be set before the
        // two calls below that record the run.
        Bench.Clock->Set(EncodeDate(2024, 3, 7) + EncodeTime(2, 0, 40, 0));
        config.SetEventRunning("Backup", true);
        config.SetEventLastRun("Backup");
    }

    TServerBench Bench;
};

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Splits at tabs and keeps empty fields, so positions stay fixed: "user\tbob\t\tfirst" gives four
// fields with the third empty. On the last field tab is npos, and substr cuts the oversized length
// at the end of the line.
std::vector<std::string> Fields(const std::string& line) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (;;) {
        const std::size_t tab = line.find('\t', start);
        fields.push_back(line.substr(start, tab - start));
        if (tab == std::string::npos) return fields;
        start = tab + 1;
    }
}

// Reverses Fields. The separator depends on the line already having text, so the first field must
// not be empty; here it is the record kind, such as "user". Later empty fields still get their
// tab.
std::string Join(const std::vector<std::string>& fields) {
    std::string line;
    for (const std::string& field : fields)
        line += (line.empty() ? "" : "\t") + field;
    return line;
}

TEST_F(TFileFixture, WhatWeWriteThePythonReaderReadsFieldForField) {
    auto config = Make(Path());
    Fill(*config);
    const std::vector<uint8_t> bytes = ReadBytes(Path());
    ASSERT_GE(bytes.size(), 8u);
    // The version comes first, unencrypted, as eight bytes with the lowest first: 0xA668 is 42600.
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 8),
              (std::vector<uint8_t>{0x68, 0xA6, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(ModeOf(Path()), 0600u);

    // The extra option adds "interval-bytes" lines that Dump does not produce, so the loop below
    // sets them apart before the two dumps are compared.
    const std::string read = ScfTool({"read", Path(), Password, "--interval-bytes"});
    const std::vector<std::string> lines = Lines(read);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "version 42600");
    std::string dump;
    std::string intervalBytes;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        if (lines[i].rfind("interval-bytes\t", 0) == 0)
            intervalBytes += lines[i] + "\n";
        else
            dump += lines[i] + "\n";
    }
    EXPECT_EQ(dump, Dump(*config));
    // Interval 3, then the Sunday flag (on) and the Monday flag (off).
    EXPECT_NE(intervalBytes.find("interval-bytes\tBackup\t03000100"), std::string::npos) << intervalBytes;
    // The monthly event sets neither Interval nor Days, so its first four bytes are zero.
    EXPECT_NE(intervalBytes.find("interval-bytes\tClose\t00000000"), std::string::npos) << intervalBytes;
    // The run's nominal time became LastRun.
    EXPECT_NE(dump.find(DateBits(EncodeDate(2024, 3, 7) + EncodeTime(2, 0, 0, 0))), std::string::npos);
}

TEST_F(TFileFixture, EveryGenerationThePythonWriterWritesIsRead) {
    auto source = Make(Path("source.scf"));
    Fill(*source);
    const std::string full = Dump(*source);
    const uint8_t seedLow = settings::kServerConfigScrambleSeed[0];
    const uint8_t seedHigh = settings::kServerConfigScrambleSeed[1];

    struct TCase {
        int64_t Version;
        bool Scrambled;
    };
    // The versions lie on both sides of the limits tested below. For instance 42200 still holds
    // database descriptions but loses procedure descriptions, 42100 loses both, and 40200 has no
    // procedures at all.
    const TCase cases[] = {{42600, false}, {42200, false}, {42100, false},
                           {40800, false}, {40200, false}, {39000, true}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Version);
        // What a file of this generation can hold of the full configuration.
        std::string expected;
        // Rewrites the full dump into what should come back after the version has dropped or
        // narrowed fields. The tool is still given the full dump, so the loss has to happen in its
        // writing or in our reading.
        for (const std::string& line : Lines(full)) {
            std::vector<std::string> f = Fields(line);
            const bool plain = c.Version < 40000;
            // A version without a connection limit per user reads back as 100, so the 4 given to
            // "zoé" becomes 100 while Bob's line stays the same.
            if (f[0] == "user" && (plain || c.Version < 40900)) f[6] = "100";
            if (f[0] == "database" && (plain || c.Version < 42200)) f[2] = "";
            if (f[0] == "procedure" && c.Version < 42300) f[2] = "";
            if ((f[0] == "procedure" || f[0] == "procuser") && c.Version <= 40400) continue;
            if (f[0] == "event" && plain) continue;
            // Only the low byte of the rights remains: 2047 & 0xFF is 255, while the 1 given to
            // "*" is unchanged.
            if (f[0] == "dbuser" && plain) f[3] = std::to_string(std::stoi(f[3]) & 0xFF);
            expected += Join(f) + "\n";
        }
        const std::string file = Path("old.scf");
        std::vector<std::string> arguments = {"write", file, Password, std::to_string(c.Version)};
        if (c.Scrambled) {
            arguments.push_back(std::to_string(seedLow));
            arguments.push_back(std::to_string(seedHigh));
        }
        ScfTool(arguments, full);
        auto config = Make(file);
        ASSERT_EQ(config->LoadFromFile(), TConfigLoad::Loaded);
        EXPECT_EQ(Dump(*config), expected);
        // Loading an older version must not by itself count as a change waiting to be saved.
        EXPECT_FALSE(config->Modified());
    }
}

TEST_F(TFileFixture, ADuplicateNameKeepsItsFirstOccurrence) {
    // Both user lines name the same user, since names are compared without regard to case. They
    // differ in password and in the administrator flag, so the checks below show which line won.
    const std::string lines =
        "authorized\t*\nlimits\t0\t100\t300\t30\t43200\t64\ntemp\t/tmp\n"
        "user\tbob\t\tfirst\t\t0\t100\nuser\tBOB\t\tsecond\t\t1\t100\n";
    ScfTool({"write", Path(), Password, "42600"}, lines);
    auto config = Make(Path());
    ASSERT_EQ(config->LoadFromFile(), TConfigLoad::Loaded);
    EXPECT_TRUE(config->CheckUserPassword("Bob", "first"));
    EXPECT_FALSE(config->IsAdministrator("bob"));
}

TEST_F(TFileFixture, ADamagedFileIsRefusedAndLeftAsItIs) {
    auto source = Make(Path("good.scf"));
    Fill(*source);
    const std::string body = Path("body");
    // Extracts the readable body of a good file, so that damage can be done at exact places and
    // the result sealed again with the right password. Otherwise the damage would be reported as a
    // password mismatch before any section was parsed.
    ScfTool({"open", Path("good.scf"), Password, body});
    const std::vector<uint8_t> bodyBytes = ReadBytes(body);
    // Maps a section name to the offset where it starts in that body. The lookups below use
    // operator[], which would yield 0 for an unknown name.
    std::map<std::string, std::size_t> sections;
    for (const std::string& line : Lines(ScfTool({"sections", Path("good.scf"), Password}))) {
        const std::size_t space = line.find(' ');
        sections[line.substr(0, space)] = std::stoul(line.substr(space + 1));
    }
    ASSERT_EQ(sections.size(), 6u);

    // Each case leaves a damaged file at `file`.
    struct TCase {
        std::string Name;
        std::function<void(const std::string& file)> Make;
        std::string Reason;
    };
    // Returns a step that seals the given body into a file. The bytes are captured by value
    // because the step runs later, in the loop below, when the temporary vectors passed in are
    // gone. With raw set, the body is sealed without compression.
    auto sealed = [&](const std::vector<uint8_t>& bytes, bool raw = false) {
        return [this, bytes, raw](const std::string& file) {
            WriteBytes(Path("damaged-body"), bytes);
            std::vector<std::string> arguments = {"seal", file, Password, "42600", Path("damaged-body")};
            if (raw) arguments.push_back("--raw");
            ScfTool(arguments);
        };
    };
    auto cutAt = [&](std::size_t offset) {
        return std::vector<uint8_t>(bodyBytes.begin(),
                                    bodyBytes.begin() + static_cast<std::ptrdiff_t>(offset));
    };
    std::vector<uint8_t> hugeCount = bodyBytes;
    const uint32_t count = 0x7FFFFFFF;
    // The users section opens with a four-byte count; overwriting it leaves the rest of the body
    // intact, so the reader must refuse the number itself rather than run out of data by chance.
    std::memcpy(hugeCount.data() + sections["users"], &count, 4);
    std::string longText(300, 'x');

    std::vector<TCase> cases = {
        {"wrong password",
         [&](const std::string& file) {
             ScfTool({"write", file, "another", "42600"}, Dump(*source));
         },
         "the configuration password does not match"},
        {"not compressed", sealed(bodyBytes, true), "the configuration password does not match"},
        {"count 2^31-1", sealed(hugeCount), "the users section counts 2147483647 entries"},
        {"300-byte text",
         [&](const std::string& file) {
             ScfTool(
                 {"write", file, Password, "42600"},
                 "limits\t0\t100\t300\t30\t43200\t64\ntemp\t/tmp\nuser\tbob\t\t\t" + longText + "\t0\t100\n");
         },
         "is 300 bytes long"},
        {"inflation bomb", sealed(std::vector<uint8_t>(20u << 20, 0)),
         "the configuration password does not match"},
        {"shorter than the version",
         [](const std::string& file) {
             WriteBytes(file, {0x68, 0xA6, 0});
         },
         "shorter than its version"},
        {"negative version",
         [](const std::string& file) { WriteBytes(file, std::vector<uint8_t>(12, 0xFF)); }, "is unknown"},
    };
    // Six bytes past the start leaves a section begun but unfinished, and the message has to name
    // the section where the data ran out.
    for (const char* section : {"users", "databases", "procedures", "events"})
        cases.push_back({std::string("cut in ") + section, sealed(cutAt(sections[section] + 6)),
                         std::string(section) + " section"});
    // The addresses and limits come just before the users, so stopping three bytes short of the
    // users' offset cuts into them.
    cases.push_back({"cut in addresses", sealed(cutAt(sections["users"] - 3)),
                     "the body ends inside the addresses and limits section"});
    cases.push_back({"last byte missing", sealed(cutAt(bodyBytes.size() - 1)), "inside the events section"});

    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string file = Path("damaged.scf");
        c.Make(file);
        const std::vector<uint8_t> before = ReadBytes(file);
        auto config = Make(file);
        try {
            // A normal return is the failure here; the catch below then checks that the reason
            // names this particular damage.
            config->LoadFromFile();
            ADD_FAILURE() << "loaded";
        } catch (const EDatabaseError& error) {
            EXPECT_NE(std::string(error.what()).find(c.Reason), std::string::npos) << error.what();
        }
        EXPECT_EQ(ReadBytes(file), before);
        // Refusing a file must not make a backup copy of it either.
        EXPECT_FALSE(Exists(Path("damaged.scb")));
        // The log grows from case to case, so the last entry is the one that belongs to this load.
        const std::vector<std::string> texts = Bench.Texts(lcConfiguration);
        ASSERT_FALSE(texts.empty());
        EXPECT_EQ(texts.back().rfind("Configuration file corrupted or invalid, server not started - ", 0), 0u)
            << texts.back();
        EXPECT_EQ(Bench.Entries(lcConfiguration).back().Kind, TLogKind::Error);
    }
}

TEST_F(TFileFixture, ASaveFailingAtAnyStepLeavesWholeFiles) {
    auto config = Make(Path());
    config->AddUser("first", "pw", "", false, 1);
    config->AddUser("second", "pw", "", false, 1);
    // The second save moved the first file's content to the ".scb" copy: current holds both users,
    // previous only "first".
    const std::vector<uint8_t> current = ReadBytes(Path());
    const std::vector<uint8_t> previous = ReadBytes(Path("dbsrvr.scb"));
    ASSERT_FALSE(previous.empty());
    EXPECT_EQ(ModeOf(Path("dbsrvr.scb")), 0600u);

    struct TCase {
        const char* Step;
        bool CopyRenamed;  // the ".scb" copy took the current file before the failure
    };
    // The order matters for the last two: a failure at "backup-rename" leaves the old copy, while
    // at "file-rename" the copy has already been replaced by the current file.
    const TCase cases[] = {{"compose", false},    {"backup-write", false}, {"backup-sync", false},
                           {"file-write", false}, {"file-sync", false},    {"backup-rename", false},
                           {"file-rename", true}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Step);
        // Puts the older copy back so that a case does not depend on what the one before left
        // there.
        WriteBytes(Path("dbsrvr.scb"), previous);
        ::chmod(Path("dbsrvr.scb").c_str(), 0600);
        config->SetSaveFaultHook([&c](std::string_view step) {
            if (step == c.Step) throw EDatabaseError("injected");
        });
        // The call still returns true: the user is added in memory and only the save failed, which
        // is reported through the log.
        EXPECT_TRUE(config->AddUser(std::string("third-") + c.Step, "pw", "", false, 1));
        EXPECT_EQ(ReadBytes(Path()), current);
        EXPECT_EQ(ReadBytes(Path("dbsrvr.scb")), c.CopyRenamed ? current : previous);
        EXPECT_EQ(Bench.Texts(lcConfiguration).back(),
                  "Server could not save configuration file to disk - injected");
        // No temporary file is left behind.
        for (const auto& entry : std::filesystem::directory_iterator(Bench.Dir.Path))
            EXPECT_EQ(entry.path().filename().string().find(".tmp-"), std::string::npos) << entry.path();
    }
    // Once the fault is gone the next change saves everything.
    config->SetSaveFaultHook({});
    // The main file is still the one from before the loop, so it becomes the copy, while the new
    // file also takes in the users whose saves failed. That is why "third-compose" can be checked
    // after rereading.
    EXPECT_TRUE(config->AddUser("fourth", "pw", "", false, 1));
    EXPECT_EQ(ReadBytes(Path("dbsrvr.scb")), current);
    auto reread = Make(Path());
    ASSERT_EQ(reread->LoadFromFile(), TConfigLoad::Loaded);
    EXPECT_EQ(Dump(*reread), Dump(*config));
    EXPECT_TRUE(reread->CheckUserPassword("third-compose", "pw"));
}

TEST_F(TFileFixture, ANewConfigurationGetsARandomAdministratorPasswordInAFileOfItsOwn) {
    auto config = Make(Path());
    ASSERT_EQ(config->LoadFromFile(), TConfigLoad::Created);
    const std::string passwordFile = Path("admin-password");
    EXPECT_EQ(config->AdminPasswordFileName(), passwordFile);
    EXPECT_EQ(ModeOf(passwordFile), 0600u);
    EXPECT_EQ(ModeOf(Path()), 0600u);
    const std::vector<uint8_t> stored = ReadBytes(passwordFile);
    // Twenty characters of password and a line feed, which is taken off before the password is
    // tried.
    ASSERT_EQ(stored.size(), 21u);
    EXPECT_EQ(stored.back(), '\n');
    const std::string password(stored.begin(), stored.end() - 1);
    EXPECT_TRUE(config->CheckUserPassword("Admin", password));
    EXPECT_FALSE(config->CheckUserPassword("Admin", "QrPlent"));
    EXPECT_TRUE(config->IsAddressAllowed("198.51.100.4"));
    // The log says where the password is, never what it is.
    const std::string log = Bench.AllText();
    EXPECT_NE(log.find(passwordFile), std::string::npos);
    EXPECT_EQ(log.find(password), std::string::npos);

    // A restart reads what was saved; the password file stays as it was.
    auto restarted = Make(Path());
    ASSERT_EQ(restarted->LoadFromFile(), TConfigLoad::Loaded);
    EXPECT_TRUE(restarted->CheckUserPassword("Admin", password));
    EXPECT_EQ(ReadBytes(passwordFile), stored);

    // Without the configuration file the password file is never replaced:
    // its password becomes Admin's again.
    std::filesystem::remove(Path());
    // With the configuration gone but the password file present, loading reports Created again,
    // yet reads the password from that file instead of making a new one.
    auto recreated = Make(Path());
    ASSERT_EQ(recreated->LoadFromFile(), TConfigLoad::Created);
    EXPECT_TRUE(recreated->CheckUserPassword("Admin", password));
    EXPECT_EQ(ReadBytes(passwordFile), stored);
}

TEST_F(TFileFixture, ANewConfigurationThatCannotKeepItsPasswordIsRefused) {
    // A directory in the password file's place makes it impossible to write. The load must then
    // throw and leave no configuration file, since otherwise an administrator would exist whose
    // password nobody could learn.
    std::filesystem::create_directory(Path("admin-password"));
    auto config = Make(Path());
    EXPECT_THROW(config->LoadFromFile(), EDatabaseError);
    EXPECT_FALSE(Exists(Path()));
    EXPECT_EQ(Bench.Entries(lcConfiguration).back().Kind, TLogKind::Error);
}

}  // namespace
}  // namespace vesora::testing
