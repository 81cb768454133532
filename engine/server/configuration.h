// The database server's configuration: which addresses may connect, the
// server-wide limits, the users with their passwords, the databases the
// server publishes with each user's rights on them, the server procedures
// with the users who may run them, and the scheduled events.
//
// Users, databases, procedures and events are kept sorted by name without
// regard to letter case, each name once; so are the user entries of a
// database or procedure, whose names are patterns ("*" any run of characters,
// case ignored) matched against user names. The address lists keep the order
// they were given in. Every text is at most 255 bytes, cut on a character
// boundary when longer, so that what is saved can always be read back.
//
// One recursive lock, the configuration lock, serialises every operation,
// loading and saving included. It is taken by connection threads, admin
// threads, the scheduler's threads and the thread that owns the server; the
// configuration never calls into the server's session registry, so the
// registry's locks and this one never nest. Log entries leave through the
// log sink, whose lock is innermost.
//
// Operations that change the configuration set the modified flag and save
// the file before they return (configuration_file.cpp); a failed save is
// logged and does not fail the change. Lookups of missing names answer false,
// never raise.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/cipher_context.h"
#include "engine/server/log_record.h"
#include "engine/server/whole_file.h"
#include "platform/os/critical_section.h"
#include "platform/os/date_time.h"

namespace vesora {

class TDataEngine;
class TServerClock;

// Database rights, bit numbers of a user entry's rights set.
enum TDatabaseRight : uint8_t {
    drRead = 0,
    drInsert = 1,
    drUpdate = 2,
    drDelete = 3,
    drCreate = 4,
    drAlter = 5,
    drDrop = 6,
    drRename = 7,
    drMaintain = 8,
    drBackup = 9,
    drRestore = 10,
};
inline constexpr int32_t AllDatabaseRights = 2047;  // bits 0 to 10
// Procedure rights.
inline constexpr uint8_t prExecute = 0;

inline constexpr std::size_t MaxConfigText = 255;

// Names compare without regard to letter case: by the code points of their
// case foldings.
struct TConfigNameLess {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const;
};

struct TConfigUser {
    std::string Reserved;  // stored and reloaded, read by nothing else
    std::string Password;  // compared exactly
    std::string Description;
    bool IsAdministrator = false;
    uint16_t MaxConnections = 100;  // on both ports together
    uint32_t ConnectionCount = 0;   // memory only
};

// User entries of a database or a procedure: pattern -> rights set.
using TConfigRightsList = std::map<std::string, int32_t, TConfigNameLess>;

struct TConfigDatabase {
    std::string Description;
    std::string Directory;  // as given, every "/" turned into "\"
    TConfigRightsList Users;
};

struct TConfigProcedure {
    std::string Description;
    TConfigRightsList Users;
};

enum TEventRunType : uint8_t { rtOnce = 0, rtHourly = 1, rtDaily = 2, rtWeekly = 3, rtMonthly = 4 };

// When a scheduled event may run.
struct TEventSchedule {
    std::string Description;
    uint8_t RunType = rtOnce;
    TDateTime StartDate = 0;  // only the date part counts
    TDateTime EndDate = 0;
    TDateTime StartTime = 0;  // only the time part counts
    TDateTime EndTime = 0;
    uint16_t Interval = 0;          // hours, days or weeks between runs
    std::array<bool, 7> Days{};     // Sunday to Saturday (weekly)
    uint8_t DayOfMonth = 0;         // 1-31, or 32-35 the n-th and 36 the last day of week (monthly)
    uint8_t DayOfWeek = 0;          // 1 Sunday to 7 Saturday (monthly)
    std::array<bool, 12> Months{};  // January to December (monthly)
};

struct TConfigEvent {
    TEventSchedule Schedule;
    TDateTime LastRun = 0;  // nominal time of the last completed run; 0 = never
    bool Running = false;   // memory only
    TDateTime RunTime = 0;  // memory only: nominal time of the run in progress
};

// The server-wide settings, with their defaults.
struct TServerConfig {
    bool DenyLogins = false;
    uint16_t MaxConnections = 100;
    uint16_t ConnectTimeout = 300;        // seconds
    uint16_t DeadSessionInterval = 30;    // seconds
    uint16_t DeadSessionExpires = 43200;  // seconds; 0 = never by age
    uint16_t MaxDeadSessions = 64;
    std::string TempDirectory;
    std::vector<std::string> AuthorizedAddresses;
    std::vector<std::string> BlockedAddresses;
};

// Where a configuration's log entries go (kind, category, text).
using TConfigLogSink = std::function<void(TLogKind kind, uint8_t category, const std::string& text)>;

// Test seam: called at each named step of a save ("compose", then the steps
// of the ".scb" copy and of the file, whole_file.h); a throw makes it fail.
using TSaveFaultHook = TFileStepHook;

// What loading found.
enum class TConfigLoad { Loaded, Created };

class TConfiguration {
public:
    // The engine ciphers and compresses the file; the clock dates event runs.
    // Starts empty, with the scalar defaults, the system's temporary-files
    // directory, the default password and the modified flag off.
    TConfiguration(TDataEngine& engine, TServerClock& clock, TConfigLogSink log = {});
    ~TConfiguration();
    TConfiguration(const TConfiguration&) = delete;
    TConfiguration& operator=(const TConfiguration&) = delete;

    // --- Checks at connect and login ----------------------------------------
    // Matches an authorized pattern and no blocked one.
    bool IsAddressAllowed(std::string_view address);
    // The same check against the address lists of `config`.
    static bool AdmitsAddress(const TServerConfig& config, std::string_view address);
    // The user exists and the passwords are equal byte for byte (compared in
    // a time that does not depend on where they differ).
    bool CheckUserPassword(std::string_view user, std::string_view password);
    bool IsAdministrator(std::string_view user);
    // Count + 1 when it stays within the user's limit; false otherwise or for
    // an unknown user.
    bool AddUserConnection(std::string_view user);
    void RemoveUserConnection(std::string_view user);
    bool SetUserPassword(std::string_view user, std::string_view password);

    // --- Rights ----------------------------------------------------------------
    // An administrator: every right; otherwise the rights of the first entry,
    // in sorted order, whose pattern matches the user; 0 when none.
    int32_t GetDatabaseRights(std::string_view user, std::string_view database);
    // The database's directory as a full path against the current directory,
    // when the user is an administrator or may read it.
    bool GetDatabaseDirectory(std::string_view user, std::string_view database, std::string& directory);
    // Appends names in sorted order; with filter, only those the user may read
    // (databases) or execute (procedures), administrators all.
    void GetDatabaseNames(std::string_view user, bool filter, std::vector<std::string>& list);
    void GetProcedureNames(std::string_view user, bool filter, std::vector<std::string>& list);
    bool CanExecuteProcedure(std::string_view user, std::string_view procedure);

    // --- Users -------------------------------------------------------------------
    void GetUserNames(std::vector<std::string>& list);
    // Each answers false when the name exists (Add) or is missing (the others).
    bool AddUser(std::string_view name, std::string_view password, std::string_view description,
                 bool isAdministrator, uint16_t maxConnections);
    bool ModifyUser(std::string_view name, std::string_view password, std::string_view description,
                    bool isAdministrator, uint16_t maxConnections);  // keeps the reserved text and the count
    bool DeleteUser(std::string_view name);
    bool GetUser(std::string_view name, TConfigUser& user);

    // --- Databases and their user entries ------------------------------------
    // A directory that is neither empty nor an existing directory is created
    // with its missing parents; when that fails the result is false with
    // directoryInvalid set.
    bool AddDatabase(std::string_view name, std::string_view description, std::string_view directory,
                     bool& directoryInvalid);
    bool ModifyDatabase(std::string_view name, std::string_view description, std::string_view directory,
                        bool& directoryInvalid);
    bool DeleteDatabase(std::string_view name);
    bool GetDatabase(std::string_view name, std::string& description, std::string& directory);
    bool GetDatabaseUserNames(std::string_view database, std::vector<std::string>& list);
    bool AddDatabaseUser(std::string_view database, std::string_view entry, int32_t rights);
    bool ModifyDatabaseUser(std::string_view database, std::string_view entry, int32_t rights);
    bool DeleteDatabaseUser(std::string_view database, std::string_view entry);
    bool GetDatabaseUser(std::string_view database, std::string_view entry, int32_t& rights);

    // --- Procedures and their user entries --------------------------------------
    bool AddProcedure(std::string_view name, std::string_view description);
    bool ModifyProcedure(std::string_view name, std::string_view description);
    bool DeleteProcedure(std::string_view name);
    bool GetProcedure(std::string_view name, std::string& description);
    bool GetProcedureUserNames(std::string_view procedure, std::vector<std::string>& list);
    bool AddProcedureUser(std::string_view procedure, std::string_view entry, int32_t rights);
    bool ModifyProcedureUser(std::string_view procedure, std::string_view entry, int32_t rights);
    bool DeleteProcedureUser(std::string_view procedure, std::string_view entry);
    bool GetProcedureUser(std::string_view procedure, std::string_view entry, int32_t& rights);

    // --- Scheduled events ----------------------------------------------------------
    void GetEventNames(std::vector<std::string>& list);
    bool AddEvent(std::string_view name, const TEventSchedule& schedule);     // never run, not running
    bool ModifyEvent(std::string_view name, const TEventSchedule& schedule);  // keeps LastRun
    bool DeleteEvent(std::string_view name);
    bool GetEvent(std::string_view name, TConfigEvent& event);
    // Sets or clears the running flag; setting it fixes the run's nominal
    // time: now for an hourly event, else today's date at the start time (or
    // yesterday's when the time of day is earlier than the start time).
    bool SetEventRunning(std::string_view name, bool running);
    // LastRun becomes the nominal time of the run (a change).
    bool SetEventLastRun(std::string_view name);

    // --- Server-wide settings -----------------------------------------------------
    void GetConfig(TServerConfig& config);
    // Replaces every setting, the address lists as wholes.
    void ModifyConfig(const TServerConfig& config);

    // --- File and lifecycle (configuration_file.cpp) -------------------------------
    void SetFileName(std::string_view fileName);
    const std::string& FileName() const { return FileName_; }
    // The file beside the configuration file that holds the first password of
    // the user "Admin" of a new configuration.
    std::string AdminPasswordFileName() const;
    // Makes the text the file's password unless it equals the current one
    // without regard to case.
    void SetPassword(std::string_view password);
    // Reads the file. A missing file gives a new configuration: the defaults,
    // with the password of "Admin" taken from the admin password file, or
    // drawn at random and written to a new one (mode 0600); it is saved at
    // once. Any other failure (the file cannot be read, a wrong password, a
    // damaged or short body) logs why and raises EDatabaseError, leaving the
    // configuration as it was and the file untouched.
    TConfigLoad LoadFromFile();
    // Writes the file when the configuration has been modified: the previous
    // file goes to the ".scb" copy, then the new one replaces it, each written
    // whole under a temporary name (mode 0600), flushed and renamed. A
    // failure is logged; neither file is then left half written.
    void SaveToFile();
    // The default settings with one user, "Admin", an administrator whose
    // password is drawn at random. Leaves the modified flag as it is.
    void SetDefaults();
    // Creates the temporary directory when it does not exist; when that
    // fails, the system's temporary-files directory takes its place.
    void CheckTempDirectory();

    bool Modified() const { return Modified_; }
    void SetSaveFaultHook(TSaveFaultHook hook) { SaveFaultHook = std::move(hook); }

private:
    // The file's contents, read or to be written.
    struct TContents;

    void Changed();
    void Log(TLogKind kind, uint8_t category, const std::string& text);
    void Clear();
    void ApplyScalarDefaults();
    TConfigUser* FindUser(std::string_view name);
    bool AcceptDirectory(std::string_view directory);
    // The user entries of a database or procedure (nullptr: it does not exist).
    bool EntryNames(const TConfigRightsList* entries, std::vector<std::string>& list);
    bool AddEntry(TConfigRightsList* entries, std::string_view entry, int32_t rights);
    bool ModifyEntry(TConfigRightsList* entries, std::string_view entry, int32_t rights);
    bool DeleteEntry(TConfigRightsList* entries, std::string_view entry);
    bool GetEntry(const TConfigRightsList* entries, std::string_view entry, int32_t& rights);
    void ReplaceContents(TContents&& contents);
    std::vector<uint8_t> ComposeBody() const;
    // Reads the sections of the version's layout.
    void ParseBody(const uint8_t* body, std::size_t size, int64_t version, TContents& contents) const;
    std::string FreshAdminPassword();
    void Fault(std::string_view step);

    TDataEngine& Engine;
    TServerClock& Clock;
    TConfigLogSink LogSink;
    TCriticalSection ConfigLock;

    TServerConfig Settings;
    std::map<std::string, TConfigUser, TConfigNameLess> Users;
    std::map<std::string, TConfigDatabase, TConfigNameLess> Databases;
    std::map<std::string, TConfigProcedure, TConfigNameLess> Procedures;
    std::map<std::string, TConfigEvent, TConfigNameLess> Events;

    std::string FileName_;
    std::string Password;
    TCipherContext CipherContext;
    bool Modified_ = false;
    TSaveFaultHook SaveFaultHook;
};

}  // namespace vesora
