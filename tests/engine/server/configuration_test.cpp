// The configuration's rules: address patterns, passwords and connection
// counts, rights by pattern in sorted order, databases and their directories,
// events and their run times, and changes saved as they happen.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/core/os_services.h"
#include "engine/core/text_routines.h"
#include "engine/server/configuration.h"
#include "server_test_support.h"

namespace vesora::testing {
namespace {

// A fresh fixture is built for each test, so no users, databases or events carry over. Bench must
// stay declared before Config, because members are built in declaration order and Config takes its
// engine, clock and log sink from Bench. Naming a file inside the bench's own directory matters
// too, since changes are written to disk as they are made.
struct TConfigFixture : ::testing::Test {
    TConfigFixture() { Config.SetFileName(Bench.Dir.File("dbsrvr.scf")); }

    TServerBench Bench;
    TConfiguration Config{Bench.Engine, *Bench.Clock, Bench.Sink()};
};

TEST_F(TConfigFixture, AddressPatterns) {
    struct TCase {
        std::vector<std::string> Authorized;
        std::vector<std::string> Blocked;
        const char* Address;
        bool Allowed;
    };
    const TCase cases[] = {
        {{"192.168.*"}, {"192.168.1.*"}, "192.168.2.7", true},
        {{"192.168.*"}, {"192.168.1.*"}, "192.168.1.7", false},
        {{"192.168.*"}, {"192.168.1.*"}, "10.0.0.1", false},
        {{}, {}, "127.0.0.1", false},
        {{"*"}, {}, "127.0.0.1", true},
        {{"10.*", "127.0.0.1"}, {}, "127.0.0.1", true},
        {{"*"}, {"*"}, "127.0.0.1", false},
        // "?" is no wildcard here.
        {{"10.0.0.?"}, {}, "10.0.0.5", false},
        {{"127.*.1"}, {}, "127.0.0.1", true},
    };
    for (const TCase& c : cases) {
        // Reading the current settings first and replacing just the two lists leaves the other
        // settings as they were. Each round overwrites both lists, so no pattern survives from the
        // case before.
        TServerConfig config;
        Config.GetConfig(config);
        config.AuthorizedAddresses = c.Authorized;
        config.BlockedAddresses = c.Blocked;
        Config.ModifyConfig(config);
        EXPECT_EQ(Config.IsAddressAllowed(c.Address), c.Allowed) << c.Address;
    }
}

TEST_F(TConfigFixture, PasswordsCompareExactly) {
    ASSERT_TRUE(Config.AddUser("bob", "S3cret", "", false, 100));
    struct TCase {
        const char* User;
        const char* Password;
        bool Accepted;
    };
    // The user name is found whatever its case, but the password must match byte for byte. "S3cre"
    // and "S3cret!" are one character short and one too long, so a comparison that stopped at the
    // shorter length would be caught.
    const TCase cases[] = {
        {"bob", "S3cret", true},    {"BOB", "S3cret", true},   {"bob", "s3cret", false},
        {"bob", "S3cre", false},    {"bob", "S3cret!", false}, {"bob", "", false},
        {"carol", "S3cret", false},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(Config.CheckUserPassword(c.User, c.Password), c.Accepted) << c.User << " " << c.Password;
    ASSERT_TRUE(Config.SetUserPassword("Bob", "other"));
    EXPECT_TRUE(Config.CheckUserPassword("bob", "other"));
    EXPECT_FALSE(Config.SetUserPassword("carol", "x"));
}

TEST_F(TConfigFixture, UserNamesDifferingOnlyInCaseAreOneUser) {
    // The defaults bring the user "Admin" with them, which is why both additions below are refused
    // as duplicates.
    Config.SetDefaults();
    EXPECT_FALSE(Config.AddUser("admin", "x", "", false, 1));
    EXPECT_FALSE(Config.AddUser("ADMIN", "x", "", false, 1));
    EXPECT_TRUE(Config.IsAdministrator("aDmIn"));
    TConfigUser user;
    ASSERT_TRUE(Config.GetUser("ADMIN", user));
    EXPECT_EQ(user.Reserved, "Server Administrator");
    // The defaults give the administrator a password of 20 characters instead of an empty one.
    EXPECT_EQ(user.Password.size(), 20u);
    // Modifying keeps the reserved text.
    ASSERT_TRUE(Config.ModifyUser("admin", "new", "Boss", true, 5));
    ASSERT_TRUE(Config.GetUser("Admin", user));
    EXPECT_EQ(user.Reserved, "Server Administrator");
    EXPECT_EQ(user.Description, "Boss");
    EXPECT_EQ(user.MaxConnections, 5);
    std::vector<std::string> names;
    Config.GetUserNames(names);
    // The list holds the spelling stored at creation, "Admin", although the user was modified as
    // "admin": a lookup spelling never renames the entry.
    EXPECT_EQ(names, std::vector<std::string>{"Admin"});
    EXPECT_TRUE(Config.DeleteUser("ADMIN"));
    EXPECT_FALSE(Config.DeleteUser("Admin"));
}

TEST_F(TConfigFixture, TwoNewConfigurationsGetDifferentAdministratorPasswords) {
    Config.SetDefaults();
    // This second configuration gets no log sink and no file name, so the two share nothing but
    // the engine and the clock.
    TConfiguration other(Bench.Engine, *Bench.Clock);
    other.SetDefaults();
    TConfigUser first, second;
    ASSERT_TRUE(Config.GetUser("Admin", first));
    ASSERT_TRUE(other.GetUser("Admin", second));
    EXPECT_NE(first.Password, second.Password);
    // The defaults must authorize addresses explicitly, because an empty list would refuse them
    // all.
    EXPECT_TRUE(Config.IsAddressAllowed("203.0.113.9"));
}

TEST_F(TConfigFixture, ConnectionCountsPerUser) {
    ASSERT_TRUE(Config.AddUser("one", "p", "", false, 1));
    ASSERT_TRUE(Config.AddUser("two", "p", "", false, 2));
    EXPECT_TRUE(Config.AddUserConnection("one"));
    // The limit of 1 is already used up, and "ONE" counts against the same user as "one".
    EXPECT_FALSE(Config.AddUserConnection("ONE"));
    Config.RemoveUserConnection("one");
    EXPECT_TRUE(Config.AddUserConnection("one"));
    // Removing below zero leaves zero: one removal frees exactly one place.
    Config.RemoveUserConnection("two");
    Config.RemoveUserConnection("two");
    // The limit is 2 and the count must stand at 0 here, so two additions pass and the third
    // fails. Had the two removals taken the count to -2, the third would have passed as well.
    EXPECT_TRUE(Config.AddUserConnection("two"));
    EXPECT_TRUE(Config.AddUserConnection("two"));
    EXPECT_FALSE(Config.AddUserConnection("two"));
    EXPECT_FALSE(Config.AddUserConnection("nobody"));
    Config.RemoveUserConnection("nobody");
    // The counts are not part of the configuration: a change keeps them.
    ASSERT_TRUE(Config.ModifyUser("one", "q", "", false, 1));
    // "one" still holds the connection added before the change, so its single place is taken. A
    // count reset by ModifyUser would let this through.
    EXPECT_FALSE(Config.AddUserConnection("one"));
}

TEST_F(TConfigFixture, TheFirstMatchingEntryInSortedOrderDecides) {
    bool invalid = false;
    ASSERT_TRUE(Config.AddDatabase("Sales", "", "", invalid));
    ASSERT_TRUE(Config.AddDatabase("Archive", "", "", invalid));
    ASSERT_TRUE(Config.AddUser("boss", "p", "", true, 100));
    // Added in the other order: "*" still sorts before "bob".
    ASSERT_TRUE(Config.AddDatabaseUser("Sales", "bob", (1 << drRead) | (1 << drUpdate)));
    ASSERT_TRUE(Config.AddDatabaseUser("Sales", "*", 1 << drRead));
    // "b*" covers "bob" but not "alice", who therefore matches no entry of Archive and ends up
    // with no rights there.
    ASSERT_TRUE(Config.AddDatabaseUser("Archive", "b*", 1 << drBackup));
    // The pair of database and user name is a duplicate whatever the case of either, and the
    // refused call leaves the existing rights alone.
    ASSERT_FALSE(Config.AddDatabaseUser("sales", "BOB", 0));
    struct TCase {
        const char* User;
        const char* Database;
        int32_t Rights;
    };
    // Entries are not combined: in Sales, "bob" gets just the read right of "*", and the update
    // right of his own entry is never reached. An administrator needs no entry and gets every
    // right, even for a database that does not exist, where an ordinary user gets 0.
    const TCase cases[] = {
        {"bob", "Sales", 1 << drRead},          {"alice", "SALES", 1 << drRead},
        {"bob", "Archive", 1 << drBackup},      {"alice", "Archive", 0},
        {"boss", "Archive", AllDatabaseRights}, {"bob", "Missing", 0},
        {"boss", "Missing", AllDatabaseRights},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(Config.GetDatabaseRights(c.User, c.Database), c.Rights) << c.User << " " << c.Database;

    std::vector<std::string> names;
    // With the flag set, the list is limited by the user's rights. The backup right that "bob" has
    // on Archive is not enough to show it to him.
    Config.GetDatabaseNames("bob", true, names);
    EXPECT_EQ(names, std::vector<std::string>{"Sales"});
    names.clear();
    Config.GetDatabaseNames("boss", true, names);
    // The names come out sorted, although Sales was added first.
    EXPECT_EQ(names, (std::vector<std::string>{"Archive", "Sales"}));
    names.clear();
    // With the flag cleared, the user's rights play no part and both databases are listed.
    Config.GetDatabaseNames("bob", false, names);
    EXPECT_EQ(names.size(), 2u);

    std::string directory;
    // The directory follows the same rule as the filtered list: a backup right alone does not
    // reveal it.
    EXPECT_FALSE(Config.GetDatabaseDirectory("bob", "Archive", directory));
    EXPECT_TRUE(Config.GetDatabaseDirectory("bob", "Sales", directory));
}

TEST_F(TConfigFixture, ProceduresNeedTheExecuteRight) {
    ASSERT_TRUE(Config.AddUser("boss", "p", "", true, 100));
    ASSERT_TRUE(Config.AddProcedure("Purge", "Removes old rows"));
    ASSERT_TRUE(Config.AddProcedure("Report", ""));
    ASSERT_FALSE(Config.AddProcedure("purge", ""));
    ASSERT_TRUE(Config.AddProcedureUser("Purge", "ann", 1 << prExecute));
    ASSERT_TRUE(Config.AddProcedureUser("Report", "*", 0));
    EXPECT_TRUE(Config.CanExecuteProcedure("ANN", "purge"));
    // "ann" does match the "*" entry of Report, but that entry grants 0. Being matched is not
    // enough; the execute bit must be set.
    EXPECT_FALSE(Config.CanExecuteProcedure("ann", "Report"));
    EXPECT_FALSE(Config.CanExecuteProcedure("joe", "Purge"));
    EXPECT_TRUE(Config.CanExecuteProcedure("boss", "Report"));
    // An administrator skips the entries but not the check that the procedure exists.
    // GetDatabaseRights differs here: it grants an administrator all rights on a missing database.
    EXPECT_FALSE(Config.CanExecuteProcedure("boss", "Missing"));
    std::vector<std::string> names;
    Config.GetProcedureNames("ann", true, names);
    EXPECT_EQ(names, std::vector<std::string>{"Purge"});
    // Changing the entry's mask from 0 to 1 is enough to make Report appear in the list for "ann".
    ASSERT_TRUE(Config.ModifyProcedureUser("Report", "*", 1));
    names.clear();
    Config.GetProcedureNames("ann", true, names);
    EXPECT_EQ(names, (std::vector<std::string>{"Purge", "Report"}));
    EXPECT_FALSE(Config.AddProcedureUser("Missing", "x", 1));
    EXPECT_TRUE(Config.DeleteProcedureUser("purge", "ANN"));
    EXPECT_FALSE(Config.DeleteProcedureUser("purge", "ann"));
}

TEST_F(TConfigFixture, DatabaseDirectoriesAreCreatedOrRefused) {
    const std::string root = Bench.Dir.Path;
    // A plain file in the place of a parent directory makes creating anything below it impossible,
    // which gives a dependable invalid directory.
    WriteBytes(root + "/plain-file", {1, 2, 3});
    struct TCase {
        const char* Name;
        std::string Directory;
        bool Added;
        bool Invalid;
    };
    // The last case repeats "Existing" in another case. It is refused for its name, so it reports
    // no invalid directory, and "other" must not be created on the way. Backslashes count as
    // separators, so "\\x\\y" makes x with y inside it.
    const TCase cases[] = {
        {"Empty", "", true, false},
        {"Existing", root, true, false},
        {"Nested", root + "/a/b/c", true, false},
        {"Backslashes", root + "\\x\\y", true, false},
        {"UnderAFile", root + "/plain-file/sub", false, true},
        {"existing", root + "/other", false, false},
    };
    for (const TCase& c : cases) {
        // Starting from the opposite of the expected value proves that AddDatabase sets the flag
        // in every case, also when it succeeds or refuses a duplicate.
        bool invalid = !c.Invalid;
        EXPECT_EQ(Config.AddDatabase(c.Name, "d", c.Directory, invalid), c.Added) << c.Name;
        EXPECT_EQ(invalid, c.Invalid) << c.Name;
    }
    EXPECT_TRUE(std::filesystem::is_directory(root + "/a/b/c"));
    EXPECT_TRUE(std::filesystem::is_directory(root + "/x/y"));
    EXPECT_FALSE(std::filesystem::exists(root + "/other"));

    // Stored with backslashes, handed out as a full native path.
    std::string description, stored, full;
    ASSERT_TRUE(Config.GetDatabase("nested", description, stored));
    EXPECT_EQ(stored, vdblb::SlashesToBackslashes(root + "/a/b/c"));
    ASSERT_TRUE(Config.AddUser("boss", "p", "", true, 100));
    ASSERT_TRUE(Config.GetDatabaseDirectory("boss", "Nested", full));
    EXPECT_EQ(full, root + "/a/b/c");

    bool invalid = false;
    // A refused change must leave the old directory in place, as the second GetDatabase confirms.
    EXPECT_FALSE(Config.ModifyDatabase("Nested", "d", root + "/plain-file/x", invalid));
    EXPECT_TRUE(invalid);
    ASSERT_TRUE(Config.GetDatabase("Nested", description, stored));
    EXPECT_EQ(stored, vdblb::SlashesToBackslashes(root + "/a/b/c"));
    // The flag is still true from the call before, so this also shows that an unknown name resets
    // it.
    EXPECT_FALSE(Config.ModifyDatabase("Missing", "d", "", invalid));
    EXPECT_FALSE(invalid);
}

TEST_F(TConfigFixture, EventsKeepTheirLastRunAndDateTheirRuns) {
    TEventSchedule daily{.Description = "Nightly",
                         .RunType = rtDaily,
                         .StartTime = EncodeTime(2, 0, 0, 0),
                         .EndTime = EncodeTime(2, 30, 0, 0),
                         .Interval = 1};
    ASSERT_TRUE(Config.AddEvent("Backup", daily));
    ASSERT_FALSE(Config.AddEvent("BACKUP", daily));
    ASSERT_TRUE(Config.AddEvent("Tick", TEventSchedule{.RunType = rtHourly, .Interval = 2}));

    struct TCase {
        const char* Event;
        TDateTime Now;
        TDateTime RunTime;
    };
    // Dates count in days with the time as the fraction, so day - 1 is the same hour on the day
    // before, here 29 February.
    const TDateTime day = EncodeDate(2024, 3, 1);
    const TCase cases[] = {
        // A daily run is dated at its start time: today's, or yesterday's
        // before the start time has come.
        {"Backup", day + EncodeTime(2, 0, 40, 0), day + EncodeTime(2, 0, 0, 0)},
        {"Backup", day + EncodeTime(2, 0, 0, 0), day + EncodeTime(2, 0, 0, 0)},
        {"Backup", day + EncodeTime(1, 30, 0, 0), day - 1 + EncodeTime(2, 0, 0, 0)},
        // An hourly run is dated now.
        {"Tick", day + EncodeTime(9, 17, 5, 0), day + EncodeTime(9, 17, 5, 0)},
    };
    for (const TCase& c : cases) {
        Bench.Clock->Set(c.Now);
        ASSERT_TRUE(Config.SetEventRunning(c.Event, true));
        ASSERT_TRUE(Config.SetEventLastRun(c.Event));
        TConfigEvent event;
        ASSERT_TRUE(Config.GetEvent(c.Event, event));
        EXPECT_TRUE(event.Running);
        // The tolerance is in days: 1e-9 is about 86 microseconds, enough for rounding in the sums
        // and far below a second.
        EXPECT_NEAR(event.LastRun, c.RunTime, 1e-9) << c.Event;
    }

    daily.Description = "Changed";
    ASSERT_TRUE(Config.ModifyEvent("backup", daily));
    TConfigEvent event;
    ASSERT_TRUE(Config.GetEvent("Backup", event));
    EXPECT_EQ(event.Schedule.Description, "Changed");
    // The last Backup case ran at 1:30 and was dated 2:00 the day before. Modifying the schedule
    // must keep that date.
    EXPECT_NEAR(event.LastRun, day - 1 + EncodeTime(2, 0, 0, 0), 1e-9);

    // A running event can be deleted; clearing its flag later finds nothing.
    EXPECT_TRUE(Config.DeleteEvent("Backup"));
    EXPECT_FALSE(Config.SetEventRunning("Backup", false));
    EXPECT_FALSE(Config.SetEventLastRun("Backup"));
    EXPECT_FALSE(Config.ModifyEvent("Backup", daily));
}

TEST_F(TConfigFixture, EveryChangeIsSavedAtOnceAndAFailedSaveOnlyLogs) {
    EXPECT_FALSE(Exists(Config.FileName()));
    ASSERT_TRUE(Config.AddUser("bob", "pw", "", false, 3));
    ASSERT_TRUE(Exists(Config.FileName()));

    // A second configuration reads the file back, so the check covers what reached the disk and
    // not what the first one holds in memory.
    TConfiguration reread(Bench.Engine, *Bench.Clock);
    reread.SetFileName(Config.FileName());
    EXPECT_EQ(reread.LoadFromFile(), TConfigLoad::Loaded);
    EXPECT_TRUE(reread.CheckUserPassword("bob", "pw"));

    // The hook is called with the name of each saving step; throwing at this one imitates a full
    // disk.
    Config.SetSaveFaultHook([](std::string_view step) {
        if (step == "file-write") throw EDatabaseError("disk full");
    });
    // The addition still reports success and stays in memory, since a failed save does not undo
    // the change.
    EXPECT_TRUE(Config.AddUser("carol", "pw", "", false, 3));
    EXPECT_TRUE(Config.CheckUserPassword("carol", "pw"));
    const std::vector<std::string> texts = Bench.Texts(lcConfiguration);
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.back(), "Server could not save configuration file to disk - disk full");
    EXPECT_EQ(Bench.Entries(lcConfiguration).back().Kind, TLogKind::Error);
}

TEST_F(TConfigFixture, APasswordDifferingOnlyInCaseChangesNothing) {
    Config.SetPassword("Secret");
    ASSERT_TRUE(Config.AddUser("bob", "pw", "", false, 3));
    // This spelling is ignored. Adding "carol" afterwards forces another save, so finding her with
    // the old password proves which one that save used.
    Config.SetPassword("SECRET");
    ASSERT_TRUE(Config.AddUser("carol", "pw", "", false, 3));
    // Still enciphered under "Secret".
    const std::string dump = ScfTool({"read", Config.FileName(), "Secret"});
    EXPECT_NE(dump.find("user\tcarol"), std::string::npos);
}

TEST_F(TConfigFixture, TheTemporaryDirectoryIsCreatedOrReplaced) {
    TServerConfig config;
    Config.GetConfig(config);
    config.TempDirectory = Bench.Dir.File("tmp/sessions");
    Config.ModifyConfig(config);
    Config.CheckTempDirectory();
    EXPECT_TRUE(std::filesystem::is_directory(Bench.Dir.File("tmp/sessions")));

    // With a plain file as its parent the directory cannot be created. The fallback replaces the
    // setting itself, which is why the configuration is read again before comparing.
    WriteBytes(Bench.Dir.File("file"), {0});
    config.TempDirectory = Bench.Dir.File("file/sessions");
    Config.ModifyConfig(config);
    Config.CheckTempDirectory();
    Config.GetConfig(config);
    EXPECT_EQ(config.TempDirectory, vdblb::GetTempDir());
}

TEST_F(TConfigFixture, TextsLongerThan255BytesAreCutOnACharacter) {
    std::string name;
    for (int i = 0; i < 200; ++i)
        name += "\xC3\xA9";  // 400 bytes of "é"
    ASSERT_TRUE(Config.AddUser(name, "pw", name, false, 1));
    std::vector<std::string> names;
    Config.GetUserNames(names);
    ASSERT_EQ(names.size(), 1u);
    // Each "é" takes two bytes, so 255 bytes would end in the middle of the 128th. The cut falls
    // back to 127 whole characters, 254 bytes.
    EXPECT_EQ(names[0].size(), 254u);
    // What was saved reads back.
    TConfiguration reread(Bench.Engine, *Bench.Clock);
    reread.SetFileName(Config.FileName());
    EXPECT_EQ(reread.LoadFromFile(), TConfigLoad::Loaded);
    EXPECT_TRUE(reread.CheckUserPassword(names[0], "pw"));
}

}  // namespace
}  // namespace vesora::testing
