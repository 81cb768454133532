// The configuration's rules: address checks, users and their connection
// counts, databases, procedures and their rights, scheduled events and the
// server-wide settings. Loading and saving are in configuration_file.cpp.
#include "engine/server/configuration.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include <cmath>
#include <filesystem>
#include <system_error>

#include "engine/core/data_engine.h"
#include "engine/core/digest.h"
#include "engine/core/os_services.h"
#include "engine/core/text_routines.h"
#include "engine/server/secure_random.h"
#include "engine/server/server_clock.h"
#include "platform/os/built_in_settings.h"
#include "platform/os/native_path.h"
#include "platform/os/utf8_text.h"

namespace vesora {

namespace {

constexpr std::size_t DefaultAdminPasswordLength = 20;

// Bounds a text to MaxConfigText before it is stored. The methods that add entries cut the name
// first and use the cut form as the key, so two long names that are equal up to the cut are
// duplicates.
std::string Text(std::string_view value) {
    return CutUtf8(value, MaxConfigText);
}

// The text to be judged goes first and the stored wildcard pattern second; swapping them would
// treat the client's address or user name as the pattern.
bool Matches(std::string_view text, std::string_view pattern) {
    return vdblb::MatchWildcard(text, pattern, false, "", false);
}

// Equal texts, in a time that depends on their lengths only.
bool ConstantTimeEqual(std::string_view a, std::string_view b) {
    const std::size_t longest = std::max(a.size(), b.size());
    // Starting at 1 for unequal lengths is needed because the shorter text is padded with zeros
    // below: "ab" and "ab" followed by a zero byte give no differing bytes. Bits are only ever
    // OR-ed in, so a difference once found stays, and volatile keeps the loop from being cut
    // short.
    volatile uint8_t difference = a.size() == b.size() ? 0 : 1;
    for (std::size_t i = 0; i < longest; ++i) {
        const uint8_t x = i < a.size() ? static_cast<uint8_t>(a[i]) : 0;
        const uint8_t y = i < b.size() ? static_cast<uint8_t>(b[i]) : 0;
        difference = difference | static_cast<uint8_t>(x ^ y);
    }
    return difference == 0;
}

// Appends in map order without clearing the list, so names the caller already put there stay.
template <typename Map>
void AppendNames(const Map& map, std::vector<std::string>& list) {
    for (const auto& [name, value] : map)
        list.push_back(name);
}

// A TDateTime counts days, with the time of day as the fraction, so 1.25 becomes 108,000,000 ms
// (one day and six hours). Rounding rather than truncating matters because a fraction held in a
// double can fall just under the intended millisecond.
int64_t Milliseconds(TDateTime value) {
    return std::llround(value * MSecsPerDay);
}

}  // namespace

// Names that fold to the same text are equivalent here, so a map ordered by this holds one entry
// for them and finds it under either spelling.
bool TConfigNameLess::operator()(std::string_view a, std::string_view b) const {
    return FoldNameCase(a) < FoldNameCase(b);
}

TConfiguration::TConfiguration(TDataEngine& engine, TServerClock& clock, TConfigLogSink log)
    : Engine(engine), Clock(clock), LogSink(std::move(log)) {
    ApplyScalarDefaults();
    SetPassword(settings::kServerConfigPassword);
}

// The guard is released at the end of this body, before the members are destroyed, so ConfigLock
// outlives its use here. Clear does not touch CipherContext, which is why it is reset separately.
TConfiguration::~TConfiguration() {
    TCriticalSectionGuard guard(ConfigLock);
    Clear();
    CipherContext = {};
}

// Without a sink the message is dropped, so callers need not check for one.
void TConfiguration::Log(TLogKind kind, uint8_t category, const std::string& text) {
    if (LogSink) LogSink(kind, category, text);
}

// The last step of a successful edit. Callers hold ConfigLock, so the file is written from the
// state they just made, before another thread can change it. The flag is set first, so SaveToFile
// already sees the configuration as modified.
void TConfiguration::Changed() {
    Modified_ = true;
    SaveToFile();
}

// Takes no lock itself and saves nothing: the caller must hold ConfigLock, and the file keeps its
// contents.
void TConfiguration::Clear() {
    Settings = TServerConfig{};
    Users.clear();
    Databases.clear();
    Procedures.clear();
    Events.clear();
}

// Resets the settings except the two address lists, which are moved out of the old settings before
// those are overwritten. SetDefaults relies on this, as it adds its address pattern before calling
// here.
void TConfiguration::ApplyScalarDefaults() {
    TServerConfig defaults;
    defaults.AuthorizedAddresses = std::move(Settings.AuthorizedAddresses);
    defaults.BlockedAddresses = std::move(Settings.BlockedAddresses);
    defaults.TempDirectory = Text(vdblb::GetTempDir());
    Settings = std::move(defaults);
}

// The pointer leads into the Users map. Use it only while ConfigLock is held, and not after the
// user is erased; null means there is no such user.
TConfigUser* TConfiguration::FindUser(std::string_view name) {
    const auto found = Users.find(name);
    return found == Users.end() ? nullptr : &found->second;
}

// --- Checks at connect and login -----------------------------------------------------

bool TConfiguration::IsAddressAllowed(std::string_view address) {
    TCriticalSectionGuard guard(ConfigLock);
    return AdmitsAddress(Settings, address);
}

// An address must match an authorized pattern and no blocked one, so a block wins when both match.
// An empty authorized list admits nobody, while an empty blocked list refuses nobody. It reads
// just the config it is given and takes no lock, so the caller must keep that config from
// changing.
bool TConfiguration::AdmitsAddress(const TServerConfig& config, std::string_view address) {
    const auto matches = [address](const std::string& pattern) { return Matches(address, pattern); };
    return std::any_of(config.AuthorizedAddresses.begin(), config.AuthorizedAddresses.end(), matches) &&
           std::none_of(config.BlockedAddresses.begin(), config.BlockedAddresses.end(), matches);
}

bool TConfiguration::CheckUserPassword(std::string_view user, std::string_view password) {
    TCriticalSectionGuard guard(ConfigLock);
    const TConfigUser* found = FindUser(user);
    return found != nullptr && ConstantTimeEqual(found->Password, password);
}

bool TConfiguration::IsAdministrator(std::string_view user) {
    TCriticalSectionGuard guard(ConfigLock);
    const TConfigUser* found = FindUser(user);
    return found != nullptr && found->IsAdministrator;
}

// Checks and counts under one lock, so two logins cannot both take the last place. With
// MaxConnections 2, a count of 1 passes (1 + 1 is not above 2) and a count of 2 is refused; a
// maximum of 0 refuses the user altogether. The count is not saved to the file. Each success needs
// a matching RemoveUserConnection, or the place stays taken.
bool TConfiguration::AddUserConnection(std::string_view user) {
    TCriticalSectionGuard guard(ConfigLock);
    TConfigUser* found = FindUser(user);
    if (found == nullptr || found->ConnectionCount + 1 > found->MaxConnections) return false;
    ++found->ConnectionCount;
    return true;
}

void TConfiguration::RemoveUserConnection(std::string_view user) {
    TCriticalSectionGuard guard(ConfigLock);
    TConfigUser* found = FindUser(user);
    // The user may have been deleted, or deleted and added again, while connected, so a missing
    // entry is ignored and the count never drops below zero.
    if (found != nullptr && found->ConnectionCount > 0) --found->ConnectionCount;
}

bool TConfiguration::SetUserPassword(std::string_view user, std::string_view password) {
    TCriticalSectionGuard guard(ConfigLock);
    TConfigUser* found = FindUser(user);
    if (found == nullptr) return false;
    found->Password = Text(password);
    Changed();
    return true;
}

// --- Rights ------------------------------------------------------------------------------

int32_t TConfiguration::GetDatabaseRights(std::string_view user, std::string_view database) {
    TCriticalSectionGuard guard(ConfigLock);
    const TConfigUser* found = FindUser(user);
    if (found != nullptr && found->IsAdministrator) return AllDatabaseRights;
    const auto db = Databases.find(database);
    if (db == Databases.end()) return 0;
    // The first matching entry in the list's order decides, and rights are not combined: if two
    // patterns match with rights 1 and 6, the result is the earlier one's value, not 7.
    for (const auto& [pattern, rights] : db->second.Users)
        if (Matches(user, pattern)) return rights;
    return 0;
}

bool TConfiguration::GetDatabaseDirectory(std::string_view user, std::string_view database,
                                          std::string& directory) {
    TCriticalSectionGuard guard(ConfigLock);
    const auto db = Databases.find(database);
    if (db == Databases.end()) return false;
    // GetDatabaseRights takes ConfigLock again on this thread, so the lock must stay re-entrant.
    // The rights value is a bit mask indexed by right, hence the shift by drRead.
    if ((GetDatabaseRights(user, database) & (1 << drRead)) == 0) return false;
    // An empty directory stands for the server's current one, resolved at each call. Otherwise the
    // stored backslash form is turned into a path the platform can open.
    directory = db->second.Directory.empty() ? vdblb::GetCurrentDir() : NativePath(db->second.Directory);
    return true;
}

// With filter off the user is ignored and all names are listed; with it on, just the databases the
// user may read. Names are appended to the list.
void TConfiguration::GetDatabaseNames(std::string_view user, bool filter, std::vector<std::string>& list) {
    TCriticalSectionGuard guard(ConfigLock);
    for (const auto& [name, db] : Databases)
        if (!filter || (GetDatabaseRights(user, name) & (1 << drRead)) != 0) list.push_back(name);
}

void TConfiguration::GetProcedureNames(std::string_view user, bool filter, std::vector<std::string>& list) {
    TCriticalSectionGuard guard(ConfigLock);
    for (const auto& [name, procedure] : Procedures)
        if (!filter || CanExecuteProcedure(user, name)) list.push_back(name);
}

bool TConfiguration::CanExecuteProcedure(std::string_view user, std::string_view procedure) {
    TCriticalSectionGuard guard(ConfigLock);
    const auto found = Procedures.find(procedure);
    // Existence is tested before the administrator check, so unlike GetDatabaseRights this gives
    // an administrator false for an unknown procedure.
    if (found == Procedures.end()) return false;
    if (IsAdministrator(user)) return true;
    // The first matching pattern settles the answer, even when it lacks the execute right; a later
    // pattern that grants it is not consulted.
    for (const auto& [pattern, rights] : found->second.Users)
        if (Matches(user, pattern)) return (rights & (1 << prExecute)) != 0;
    return false;
}

// --- Users ---------------------------------------------------------------------------------

void TConfiguration::GetUserNames(std::vector<std::string>& list) {
    TCriticalSectionGuard guard(ConfigLock);
    AppendNames(Users, list);
}

bool TConfiguration::AddUser(std::string_view name, std::string_view password, std::string_view description,
                             bool isAdministrator, uint16_t maxConnections) {
    TCriticalSectionGuard guard(ConfigLock);
    const std::string key = Text(name);
    // Tested with the cut key, the form the map holds. A duplicate leaves the existing user
    // untouched and writes no file.
    if (Users.contains(key)) return false;
    Users.emplace(key, TConfigUser{.Password = Text(password),
                                   .Description = Text(description),
                                   .IsAdministrator = isAdministrator,
                                   .MaxConnections = maxConnections});
    Changed();
    return true;
}

// Replaces the four editable fields in place and leaves ConnectionCount alone, so open connections
// stay counted. Lowering the maximum closes none: with 4 open and a new maximum of 2, further
// logins are refused until the count falls to 1.
bool TConfiguration::ModifyUser(std::string_view name, std::string_view password,
                                std::string_view description, bool isAdministrator, uint16_t maxConnections) {
    TCriticalSectionGuard guard(ConfigLock);
    TConfigUser* found = FindUser(name);
    if (found == nullptr) return false;
    found->Password = Text(password);
    found->Description = Text(description);
    found->IsAdministrator = isAdministrator;
    found->MaxConnections = maxConnections;
    Changed();
    return true;
}

bool TConfiguration::DeleteUser(std::string_view name) {
    TCriticalSectionGuard guard(ConfigLock);
    const auto found = Users.find(name);
    if (found == Users.end()) return false;
    Users.erase(found);
    Changed();
    return true;
}

// Hands out a copy of the whole record, password and connection count included, so the caller can
// read it after the lock is released.
bool TConfiguration::GetUser(std::string_view name, TConfigUser& user) {
    TCriticalSectionGuard guard(ConfigLock);
    const TConfigUser* found = FindUser(name);
    if (found == nullptr) return false;
    user = *found;
    return true;
}

// --- Databases -------------------------------------------------------------------------------

bool TConfiguration::AcceptDirectory(std::string_view directory) {
    if (directory.empty()) return true;
    const std::string path = NativePath(directory);
    std::error_code error;
    if (std::filesystem::is_directory(path, error)) return true;
    // Every folder made here is the server's alone, whatever the umask.
    std::filesystem::path made;
    for (const auto& part : std::filesystem::path(path)) {
        // Grows the path one part at a time, parents first: for /srv/data/x it tries /, /srv,
        // /srv/data and then /srv/data/x. Folders made before a later part fails are left in
        // place.
        made /= part;
        // EEXIST is normal for the parents that are already there, or when another process makes
        // the folder first. It is also reported when a plain file has that name, which is why the
        // final check asks for a directory.
        if (::mkdir(made.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    return std::filesystem::is_directory(path, error);
}

// Two failures return false: directoryInvalid stays false when the name is taken and is true when
// the directory cannot be used. The name is tested first, so a duplicate never creates folders on
// disk.
bool TConfiguration::AddDatabase(std::string_view name, std::string_view description,
                                 std::string_view directory, bool& directoryInvalid) {
    TCriticalSectionGuard guard(ConfigLock);
    directoryInvalid = false;
    const std::string key = Text(name);
    if (Databases.contains(key)) return false;
    // Cut and converted before the check, so the directory that is tested is exactly the one that
    // is stored.
    const std::string stored = vdblb::SlashesToBackslashes(Text(directory));
    if (!AcceptDirectory(stored)) {
        directoryInvalid = true;
        return false;
    }
    Databases.emplace(key, TConfigDatabase{.Description = Text(description), .Directory = stored});
    Changed();
    return true;
}

bool TConfiguration::ModifyDatabase(std::string_view name, std::string_view description,
                                    std::string_view directory, bool& directoryInvalid) {
    TCriticalSectionGuard guard(ConfigLock);
    directoryInvalid = false;
    const auto found = Databases.find(name);
    if (found == Databases.end()) return false;
    const std::string stored = vdblb::SlashesToBackslashes(Text(directory));
    // Checked before either field is assigned, so a refused directory leaves the old description
    // and directory as they were.
    if (!AcceptDirectory(stored)) {
        directoryInvalid = true;
        return false;
    }
    found->second.Description = Text(description);
    found->second.Directory = stored;
    Changed();
    return true;
}

bool TConfiguration::DeleteDatabase(std::string_view name) {
    TCriticalSectionGuard guard(ConfigLock);
    const auto found = Databases.find(name);
    if (found == Databases.end()) return false;
    // Removes the entry together with its user rights; the directory on disk is not touched here.
    Databases.erase(found);
    Changed();
    return true;
}

// Gives the directory as stored, possibly empty and not converted to a native path, and checks no
// rights; GetDatabaseDirectory is the one that does both.
bool TConfiguration::GetDatabase(std::string_view name, std::string& description, std::string& directory) {
    TCriticalSectionGuard guard(ConfigLock);
    const auto found = Databases.find(name);
    if (found == Databases.end()) return false;
    description = found->second.Description;
    directory = found->second.Directory;
    return true;
}

namespace {

// The user entries of a database or a procedure, shared by both kinds.
template <typename Map>
TConfigRightsList* EntriesOf(Map& map, std::string_view owner) {
    // Null means there is no such owner, and the entry helpers below turn that into false. The
    // pointer leads into the map, so it must be used under the same lock that covered the lookup.
    const auto found = map.find(owner);
    return found == map.end() ? nullptr : &found->second.Users;
}

}  // namespace

bool TConfiguration::GetDatabaseUserNames(std::string_view database, std::vector<std::string>& list) {
    TCriticalSectionGuard guard(ConfigLock);
    return EntryNames(EntriesOf(Databases, database), list);
}

// An entry is a pattern that GetDatabaseRights matches against user names, so it need not name an
// existing user, and this does not check that it does.
bool TConfiguration::AddDatabaseUser(std::string_view database, std::string_view entry, int32_t rights) {
    TCriticalSectionGuard guard(ConfigLock);
    return AddEntry(EntriesOf(Databases, database), entry, rights);
}

bool TConfiguration::ModifyDatabaseUser(std::string_view database, std::string_view entry, int32_t rights) {
    TCriticalSectionGuard guard(ConfigLock);
    return ModifyEntry(EntriesOf(Databases, database), entry, rights);
}

bool TConfiguration::DeleteDatabaseUser(std::string_view database, std::string_view entry) {
    TCriticalSectionGuard guard(ConfigLock);
    return DeleteEntry(EntriesOf(Databases, database), entry);
}

// Looks the entry up as a key, not as a pattern: asking for a user who is covered only by "*"
// gives false. The rights a user really has come from GetDatabaseRights.
bool TConfiguration::GetDatabaseUser(std::string_view database, std::string_view entry, int32_t& rights) {
    TCriticalSectionGuard guard(ConfigLock);
    return GetEntry(EntriesOf(Databases, database), entry, rights);
}

// --- User entries of databases and procedures ------------------------------------------------

bool TConfiguration::EntryNames(const TConfigRightsList* entries, std::vector<std::string>& list) {
    if (entries == nullptr) return false;
    AppendNames(*entries, list);
    return true;
}

// The helpers for entries take no lock; their public callers hold ConfigLock across both the
// lookup of the list and the change.
bool TConfiguration::AddEntry(TConfigRightsList* entries, std::string_view entry, int32_t rights) {
    // emplace leaves an existing entry and its rights as they are, so adding a duplicate fails
    // without saving; ModifyEntry is the way to change rights.
    if (entries == nullptr || !entries->emplace(Text(entry), rights).second) return false;
    Changed();
    return true;
}

bool TConfiguration::ModifyEntry(TConfigRightsList* entries, std::string_view entry, int32_t rights) {
    if (entries == nullptr) return false;
    const auto found = entries->find(entry);
    if (found == entries->end()) return false;
    found->second = rights;
    Changed();
    return true;
}

bool TConfiguration::DeleteEntry(TConfigRightsList* entries, std::string_view entry) {
    if (entries == nullptr) return false;
    const auto found = entries->find(entry);
    if (found == entries->end()) return false;
    entries->erase(found);
    Changed();
    return true;
}

bool TConfiguration::GetEntry(const TConfigRightsList* entries, std::string_view entry, int32_t& rights) {
    if (entries == nullptr) return false;
    const auto found = entries->find(entry);
    if (found == entries->end()) return false;
    rights = found->second;
    return true;
}

// --- Procedures ---------------------------------------------------------------------------

bool TConfiguration::AddProcedure(std::string_view name, std::string_view description) {
    TCriticalSectionGuard guard(ConfigLock);
    // emplace tests and inserts in one step, so a taken name keeps its description and user
    // entries.
    if (!Procedures.emplace(Text(name), TConfigProcedure{.Description = Text(description)}).second)
        return false;
    Changed();
    return true;
}

bool TConfiguration::ModifyProcedure(std::string_view name, std::string_view description) {
    TCriticalSectionGuard guard(ConfigLock);
    const auto found = Procedures.find(name);
    if (found == Procedures.end()) return false;
    // Only the description changes; the procedure's user entries are kept.
    found->second.Description = Text(description);
    Changed();
    return true;
}

bool TConfiguration::DeleteProcedure(std::string_view name) {
    TCriticalSectionGuard guard(ConfigLock);
    const auto found = Procedures.find(name);
    if (found == Procedures.end()) return false;
    Procedures.erase(found);
    Changed();
    return true;
}

bool TConfiguration::GetProcedure(std::string_view name, std::string& description) {
    TCriticalSectionGuard guard(ConfigLock);
    const auto found = Procedures.find(name);
    if (found == Procedures.end()) return false;
    description = found->second.Description;
    return true;
}

bool TConfiguration::GetProcedureUserNames(std::string_view procedure, std::vector<std::string>& list) {
    TCriticalSectionGuard guard(ConfigLock);
    return EntryNames(EntriesOf(Procedures, procedure), list);
}

bool TConfiguration::AddProcedureUser(std::string_view procedure, std::string_view entry, int32_t rights) {
    TCriticalSectionGuard guard(ConfigLock);
    return AddEntry(EntriesOf(Procedures, procedure), entry, rights);
}

bool TConfiguration::ModifyProcedureUser(std::string_view procedure, std::string_view entry, int32_t rights) {
    TCriticalSectionGuard guard(ConfigLock);
    return ModifyEntry(EntriesOf(Procedures, procedure), entry, rights);
}

bool TConfiguration::DeleteProcedureUser(std::string_view procedure, std::string_view entry) {
    TCriticalSectionGuard guard(ConfigLock);
    return DeleteEntry(EntriesOf(Procedures, procedure), entry);
}

bool TConfiguration::GetProcedureUser(std::string_view procedure, std::string_view entry, int32_t& rights) {
    TCriticalSectionGuard guard(ConfigLock);
    return GetEntry(EntriesOf(Procedures, procedure), entry, rights);
}

// --- Scheduled events ---------------------------------------------------------------------

void TConfiguration::GetEventNames(std::vector<std::string>& list) {
    TCriticalSectionGuard guard(ConfigLock);
    AppendNames(Events, list);
}

bool TConfiguration::AddEvent(std::string_view name, const TEventSchedule& schedule) {
    TCriticalSectionGuard guard(ConfigLock);
    // Just the schedule is given, so Running, RunTime and LastRun start at their defaults. The
    // description is then replaced by its cut form.
    TConfigEvent event{.Schedule = schedule};
    event.Schedule.Description = Text(schedule.Description);
    if (!Events.emplace(Text(name), std::move(event)).second) return false;
    Changed();
    return true;
}

bool TConfiguration::ModifyEvent(std::string_view name, const TEventSchedule& schedule) {
    TCriticalSectionGuard guard(ConfigLock);
    const auto found = Events.find(name);
    if (found == Events.end()) return false;
    // Replaces the schedule but keeps the run state, so editing an event during a run does not
    // lose RunTime, which SetEventLastRun needs afterwards.
    found->second.Schedule = schedule;
    found->second.Schedule.Description = Text(schedule.Description);
    Changed();
    return true;
}

bool TConfiguration::DeleteEvent(std::string_view name) {
    TCriticalSectionGuard guard(ConfigLock);
    const auto found = Events.find(name);
    if (found == Events.end()) return false;
    Events.erase(found);
    Changed();
    return true;
}

bool TConfiguration::GetEvent(std::string_view name, TConfigEvent& event) {
    TCriticalSectionGuard guard(ConfigLock);
    const auto found = Events.find(name);
    if (found == Events.end()) return false;
    event = found->second;
    return true;
}

// Marks an event as started or stopped and, on a start, fixes RunTime, the moment this run counts
// for. Stopping leaves RunTime in place so that SetEventLastRun can still use it. Nothing is saved
// here: the running state changes in memory alone.
bool TConfiguration::SetEventRunning(std::string_view name, bool running) {
    TCriticalSectionGuard guard(ConfigLock);
    const auto found = Events.find(name);
    if (found == Events.end()) return false;
    TConfigEvent& event = found->second;
    event.Running = running;
    if (running) {
        const TDateTime now = Clock.Now();
        // An hourly event has no daily slot to belong to, so its run counts for the present
        // moment.
        if (event.Schedule.RunType == rtHourly) {
            event.RunTime = now;
        } else {
            // Whole milliseconds, so that a run starting exactly at the start
            // time counts as today's.
            const int64_t nowMs = Milliseconds(now);
            int64_t day = nowMs / MSecsPerDay;
            // The remainder drops a date that StartTime may carry and leaves the time of day.
            const int64_t startMs = Milliseconds(event.Schedule.StartTime) % MSecsPerDay;
            // Before today's start time, the run belongs to the slot that opened yesterday. With a
            // start of 23:00, a run at 01:00 on day 45000 compares 3,600,000 with 82,800,000 and
            // gets day 44999 at 23:00. With a start of 06:00, a run at exactly 06:00 is not
            // earlier and stays on day 45000, giving 45000.25.
            if (nowMs % MSecsPerDay < startMs) --day;
            event.RunTime = static_cast<double>(day * MSecsPerDay + startMs) / MSecsPerDay;
        }
    }
    return true;
}

bool TConfiguration::SetEventLastRun(std::string_view name) {
    TCriticalSectionGuard guard(ConfigLock);
    const auto found = Events.find(name);
    if (found == Events.end()) return false;
    // Records the slot the run counted for, not the time it ended, so a run that passes midnight
    // is still booked to its own day. SetEventRunning must have set RunTime first. Unlike the
    // running state, this is saved.
    found->second.LastRun = found->second.RunTime;
    Changed();
    return true;
}

// --- Server-wide settings -------------------------------------------------------------------

void TConfiguration::GetConfig(TServerConfig& config) {
    TCriticalSectionGuard guard(ConfigLock);
    config = Settings;
}

// Replaces the settings as a whole, address lists included, so a caller who wants to change one
// value starts from a copy made by GetConfig. Texts are cut after the copy and before saving, so
// memory and file hold the same values.
void TConfiguration::ModifyConfig(const TServerConfig& config) {
    TCriticalSectionGuard guard(ConfigLock);
    Settings = config;
    Settings.TempDirectory = Text(config.TempDirectory);
    for (std::string& pattern : Settings.AuthorizedAddresses)
        pattern = Text(pattern);
    for (std::string& pattern : Settings.BlockedAddresses)
        pattern = Text(pattern);
    Changed();
}

// --- Defaults -----------------------------------------------------------------------------------

void TConfiguration::SetDefaults() {
    TCriticalSectionGuard guard(ConfigLock);
    // Lets in all addresses that no blocked pattern matches. Without an authorized pattern,
    // AdmitsAddress would refuse everyone.
    Settings.AuthorizedAddresses.push_back("*");
    ApplyScalarDefaults();
    // Replaces an existing Admin entry as well. The password is drawn afresh at each call, so
    // calling this again makes the previous one invalid.
    Users.insert_or_assign(
        "Admin",
        TConfigUser{.Reserved = "Server Administrator",
                    .Password = SecureRandomPassword(DefaultAdminPasswordLength),
                    .Description =
                        "Default Administrator - For security reasons please remove after establishing "
                        "existing users and administrators",
                    .IsAdministrator = true,
                    .MaxConnections = 100});
}

void TConfiguration::CheckTempDirectory() {
    TCriticalSectionGuard guard(ConfigLock);
    // Empty needs its own test because AcceptDirectory accepts it. A missing directory is created
    // if possible; the system's temporary directory is the fallback, set in memory without saving.
    if (Settings.TempDirectory.empty() || !AcceptDirectory(Settings.TempDirectory))
        Settings.TempDirectory = Text(vdblb::GetTempDir());
}

}  // namespace vesora
