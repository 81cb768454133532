/*
 * Answers the requests of an administration connection. FindAdminRequest looks a request code up
 * in a sorted table and gives the handler; the handler reads its operands from the thread's
 * request, works on the server or its configuration, and writes any result to the thread's reply.
 * The order of the reads and writes is the message format, so it must match what the client sends
 * and expects. Failures go through Raise, which does not return. Adding and modifying share one
 * routine per kind of object, and the user entries of databases and procedures share templates
 * that differ by a constant.
 */
#include "engine/server/admin_requests.h"

#include <string.h>

#include <algorithm>
#include <array>
#include <iterator>
#include <string>
#include <vector>

#include "engine/core/data_engine.h"
#include "engine/core/text_routines.h"
#include "engine/server/admin_thread.h"
#include "engine/server/data_server.h"
#include "platform/os/native_path.h"

namespace vesora {

namespace {

// Errors of procedures and events, which have messages but no names.
constexpr TErrorCode ProcedureNameInvalid = 11299;
constexpr TErrorCode ProcedureMissing = 11300;
constexpr TErrorCode ProcedureExists = 11301;
constexpr TErrorCode ProcedureUserInvalid = 11302;
constexpr TErrorCode ProcedureUserMissing = 11303;
constexpr TErrorCode ProcedureUserExists = 11304;
constexpr TErrorCode EventNameInvalid = 11305;
constexpr TErrorCode EventMissing = 11306;
constexpr TErrorCode EventExists = 11307;

// Names a database may not have: the in-memory database and the directory of
// statement results.
constexpr const char* RemoteQueryDatabase = "Remote_Query";
// Clients before this version send and receive no user connection limit.
constexpr int64_t ClientVersionUserLimit = 40900;
// The limit AddOrModifyUser gives a user when the client is too old to send one.
constexpr uint16_t DefaultUserConnections = 100;
// The shortest connection time-out an administrator may set, in seconds.
constexpr uint16_t MinConnectTimeout = 60;

// Because it never returns, handlers can test for failure and carry on without an else. The items
// name the object the error is about.
[[noreturn]] void Raise(TAdminThread& thread, TErrorCode code, const TErrorItems& items = {}) {
    thread.Engine().RaiseError(code, items);
}

// Writes the count first, then the texts, which is also the layout ReadAddresses reads; an empty
// list is a count of 0 alone. GetConfig uses it for its address lists too.
void WriteNames(TAdminThread& thread, const std::vector<std::string>& names) {
    thread.Reply().WriteInt32(static_cast<int32_t>(names.size()));
    for (const std::string& name : names)
        thread.Reply().WriteText(name);
}

// A password held only as long as the request needs it.
struct TPassword {
    std::string Text;
    // Wiping in the destructor covers the ways out of a handler, an exception included.
    // explicit_bzero is used because a plain memset on memory about to be freed may be optimised
    // away. Only the current size is wiped, so Text must not be shortened or moved from before
    // this runs.
    ~TPassword() { explicit_bzero(Text.data(), Text.size()); }
};

// --- Users ---------------------------------------------------------------------------------------

void GetUserNames(TAdminThread& thread) {
    std::vector<std::string> names;
    thread.Server().Configuration().GetUserNames(names);
    WriteNames(thread, names);
}

// Reads the whole request before any check, so the same message layout serves both requests. The
// configuration's answer is a plain bool: false means a duplicate name when adding and an unknown
// user when modifying.
void AddOrModifyUser(TAdminThread& thread, bool add) {
    TFieldReader& request = thread.Request();
    const std::string name = request.ReadText();
    TPassword password{request.ReadText()};
    const std::string description = request.ReadText();
    const bool administrator = request.ReadFlag();
    uint16_t maxConnections = DefaultUserConnections;
    // The limit is read only from clients that send it, since an older client's request ends
    // before it. It is an unsigned number carried in a signed field: 40000 arrives as -25536 and
    // the cast restores 40000.
    if (thread.ClientVersion() >= ClientVersionUserLimit) maxConnections = static_cast<uint16_t>(request.ReadInt16());
    TConfiguration& configuration = thread.Server().Configuration();
    if (add) {
        // Only adding tests for an empty name here; for a modification the name goes to ModifyUser
        // as it is, and a refusal is reported as a missing user.
        if (name.empty()) Raise(thread, VDB_REMOTEINVUSER);
        if (!configuration.AddUser(name, password.Text, description, administrator, maxConnections))
            Raise(thread, VDB_REMOTEDUPUSER, {.UserName = name});
    } else if (!configuration.ModifyUser(name, password.Text, description, administrator, maxConnections)) {
        Raise(thread, VDB_REMOTENOUSER, {.UserName = name});
    }
}

void AddUser(TAdminThread& thread) { AddOrModifyUser(thread, true); }
void ModifyUser(TAdminThread& thread) { AddOrModifyUser(thread, false); }

void DeleteUser(TAdminThread& thread) {
    const std::string name = thread.Request().ReadText();
    if (!thread.Server().Configuration().DeleteUser(name)) Raise(thread, VDB_REMOTENOUSER, {.UserName = name});
}

void GetUser(TAdminThread& thread) {
    const std::string name = thread.Request().ReadText();
    TConfigUser user;
    if (!thread.Server().Configuration().GetUser(name, user)) Raise(thread, VDB_REMOTENOUSER, {.UserName = name});
    TFieldWriter& reply = thread.Reply();
    reply.WriteText(user.Password);
    explicit_bzero(user.Password.data(), user.Password.size());
    reply.WriteText(user.Description);
    reply.WriteFlag(user.IsAdministrator);
    // The same version test as in AddOrModifyUser: an older client does not expect a value after
    // the administrator flag.
    if (thread.ClientVersion() >= ClientVersionUserLimit) reply.WriteInt16(static_cast<int16_t>(user.MaxConnections));
}

// --- Databases and procedures ----------------------------------------------------------------------------

void GetDatabaseNames(TAdminThread& thread) {
    std::vector<std::string> names;
    thread.Server().Configuration().GetDatabaseNames({}, false, names);
    WriteNames(thread, names);
}

void GetProcedureNames(TAdminThread& thread) {
    std::vector<std::string> names;
    // Asks in the name of the session's user, unlike the other name lists here. The session is
    // dereferenced without a test, so this request needs a session that already exists.
    thread.Server().Configuration().GetProcedureNames(thread.Session()->UserName(), true, names);
    WriteNames(thread, names);
}

// Adding and modifying read the same three texts. The name is checked before the rest is read, so
// a refused name leaves the description and directory unread.
void AddOrModifyDatabase(TAdminThread& thread, bool add) {
    TFieldReader& request = thread.Request();
    const std::string name = request.ReadText();
    // These names are refused only when adding. The comparison with the reserved name ignores
    // case, so "remote_query" is refused as well.
    if (add && (name.empty() || vdblb::IsInMemoryDatabase(name) || EqualNamesNoCase(name, RemoteQueryDatabase)))
        Raise(thread, VDB_REMOTEINVDB, {.DatabaseName = name});
    const std::string description = request.ReadText();
    const std::string directory = request.ReadText();
    TConfiguration& configuration = thread.Server().Configuration();
    // AddDatabase and ModifyDatabase return false for more than one reason and use this flag to
    // tell a bad directory from a name conflict. It starts as false so that a failure which leaves
    // it alone counts as a name conflict.
    bool directoryInvalid = false;
    const bool done = add ? configuration.AddDatabase(name, description, directory, directoryInvalid)
                          : configuration.ModifyDatabase(name, description, directory, directoryInvalid);
    if (done) return;
    // The directory is tested first; what remains is a name already taken when adding, or an
    // unknown name when modifying.
    if (directoryInvalid) Raise(thread, VDB_REMOTEINVDB, {.DatabaseName = name});
    Raise(thread, add ? VDB_REMOTEDUPDB : VDB_REMOTENODB, {.DatabaseName = name});
}

void AddDatabase(TAdminThread& thread) { AddOrModifyDatabase(thread, true); }
void ModifyDatabase(TAdminThread& thread) { AddOrModifyDatabase(thread, false); }

void DeleteDatabase(TAdminThread& thread) {
    const std::string name = thread.Request().ReadText();
    if (!thread.Server().Configuration().DeleteDatabase(name)) Raise(thread, VDB_REMOTENODB, {.DatabaseName = name});
}

void GetDatabase(TAdminThread& thread) {
    const std::string name = thread.Request().ReadText();
    std::string description, directory;
    if (!thread.Server().Configuration().GetDatabase(name, description, directory))
        Raise(thread, VDB_REMOTENODB, {.DatabaseName = name});
    thread.Reply().WriteText(description);
    thread.Reply().WriteText(directory);
}

// Follows the pattern of AddOrModifyUser: everything is read first, an empty name is refused only
// when adding, and a false answer means a duplicate or a missing procedure depending on the
// request.
void AddOrModifyProcedure(TAdminThread& thread, bool add) {
    TFieldReader& request = thread.Request();
    const std::string name = request.ReadText();
    const std::string description = request.ReadText();
    TConfiguration& configuration = thread.Server().Configuration();
    if (add) {
        if (name.empty()) Raise(thread, ProcedureNameInvalid);
        if (!configuration.AddProcedure(name, description)) Raise(thread, ProcedureExists, {.ProcedureName = name});
    } else if (!configuration.ModifyProcedure(name, description)) {
        Raise(thread, ProcedureMissing, {.ProcedureName = name});
    }
}

void AddProcedure(TAdminThread& thread) { AddOrModifyProcedure(thread, true); }
void ModifyProcedure(TAdminThread& thread) { AddOrModifyProcedure(thread, false); }

void DeleteProcedure(TAdminThread& thread) {
    const std::string name = thread.Request().ReadText();
    if (!thread.Server().Configuration().DeleteProcedure(name))
        Raise(thread, ProcedureMissing, {.ProcedureName = name});
}

void GetProcedure(TAdminThread& thread) {
    const std::string name = thread.Request().ReadText();
    std::string description;
    if (!thread.Server().Configuration().GetProcedure(name, description))
        Raise(thread, ProcedureMissing, {.ProcedureName = name});
    thread.Reply().WriteText(description);
}

// --- User entries of databases and procedures: one set of handlers for both ---------------------------

// What differs between the entries of a database and those of a procedure.
struct TEntryOwner {
    // Raised when the database or procedure itself is not found, whether before the entry is
    // touched or after an addition has failed.
    TErrorCode OwnerMissing;
    // Raised by AddEntry alone, for an empty user name.
    TErrorCode EntryInvalid;
    TErrorCode EntryMissing;
    TErrorCode EntryExists;
    // Chooses between the procedure and database calls of the configuration, and decides which
    // error item receives the owner's name.
    bool Procedure;
};

// The values are given by position, so they must follow the field order of TEntryOwner. The
// constants have static storage and can therefore be template arguments by reference: each
// instantiation is then an ordinary function that fits the request table without an extra
// parameter.
constexpr TEntryOwner DatabaseEntries{VDB_REMOTENODB, VDB_REMOTEINVDBUSER, VDB_REMOTENODBUSER, VDB_REMOTEDUPDBUSER,
                                      false};
constexpr TEntryOwner ProcedureEntries{ProcedureMissing, ProcedureUserInvalid, ProcedureUserMissing,
                                       ProcedureUserExists, true};

// The conditional expression selects the member itself, not a copy, so the name is stored in
// either ProcedureName or DatabaseName and the other keeps its default. The entry stays empty
// where the error concerns the owner alone.
TErrorItems OwnerItems(const TEntryOwner& owner, const std::string& name, const std::string& entry = {}) {
    TErrorItems items{.UserName = entry};
    (owner.Procedure ? items.ProcedureName : items.DatabaseName) = name;
    return items;
}

// Whether the database or procedure exists.
bool OwnerExists(TAdminThread& thread, const TEntryOwner& owner, const std::string& name) {
    TConfiguration& configuration = thread.Server().Configuration();
    // Needed only because the lookups hand back their values; both texts are dropped and just the
    // found result is used.
    std::string description, directory;
    return owner.Procedure ? configuration.GetProcedure(name, description)
                           : configuration.GetDatabase(name, description, directory);
}

// Called before the entry operations because their false answer does not say whether the owner or
// the entry is missing. With the owner checked first, ModifyEntry, DeleteEntry and GetEntry can
// report a failure as a missing entry.
void RequireOwner(TAdminThread& thread, const TEntryOwner& owner, const std::string& name) {
    if (!OwnerExists(thread, owner, name)) Raise(thread, owner.OwnerMissing, OwnerItems(owner, name));
}

template <const TEntryOwner& Owner>
void GetEntryNames(TAdminThread& thread) {
    const std::string name = thread.Request().ReadText();
    TConfiguration& configuration = thread.Server().Configuration();
    std::vector<std::string> names;
    // No RequireOwner is needed here: a false answer is taken to mean that the owner does not
    // exist, while an owner without entries gives an empty list.
    const bool found = Owner.Procedure ? configuration.GetProcedureUserNames(name, names)
                                       : configuration.GetDatabaseUserNames(name, names);
    if (!found) Raise(thread, Owner.OwnerMissing, OwnerItems(Owner, name));
    WriteNames(thread, names);
}

template <const TEntryOwner& Owner>
void AddEntry(TAdminThread& thread) {
    TFieldReader& request = thread.Request();
    const std::string name = request.ReadText();
    const std::string entry = request.ReadText();
    // Comes before the owner is looked up, so an empty user name on an unknown database raises
    // EntryInvalid, not OwnerMissing. The items carry only the owner's name, as there is no entry
    // to name.
    if (entry.empty()) Raise(thread, Owner.EntryInvalid, OwnerItems(Owner, name));
    const int32_t rights = request.ReadInt32();
    RequireOwner(thread, Owner, name);
    TConfiguration& configuration = thread.Server().Configuration();
    const bool added = Owner.Procedure ? configuration.AddProcedureUser(name, entry, rights)
                                       : configuration.AddDatabaseUser(name, entry, rights);
    // The owner is looked up a second time because it may have gone since RequireOwner. For a
    // database that still exists the error is VDB_REMOTEDUPDBUSER; if it has gone, it is
    // VDB_REMOTENODB.
    if (!added) Raise(thread, OwnerExists(thread, Owner, name) ? Owner.EntryExists : Owner.OwnerMissing,
                      OwnerItems(Owner, name, entry));
}

template <const TEntryOwner& Owner>
void ModifyEntry(TAdminThread& thread) {
    TFieldReader& request = thread.Request();
    const std::string name = request.ReadText();
    const std::string entry = request.ReadText();
    const int32_t rights = request.ReadInt32();
    // The rights are read before this check, so the request is fully consumed even when the owner
    // is missing.
    RequireOwner(thread, Owner, name);
    TConfiguration& configuration = thread.Server().Configuration();
    const bool modified = Owner.Procedure ? configuration.ModifyProcedureUser(name, entry, rights)
                                          : configuration.ModifyDatabaseUser(name, entry, rights);
    if (!modified) Raise(thread, Owner.EntryMissing, OwnerItems(Owner, name, entry));
}

template <const TEntryOwner& Owner>
void DeleteEntry(TAdminThread& thread) {
    TFieldReader& request = thread.Request();
    const std::string name = request.ReadText();
    const std::string entry = request.ReadText();
    // Separates an unknown owner from an unknown entry, which the false answer of the deletion
    // below could not do.
    RequireOwner(thread, Owner, name);
    TConfiguration& configuration = thread.Server().Configuration();
    const bool deleted = Owner.Procedure ? configuration.DeleteProcedureUser(name, entry)
                                         : configuration.DeleteDatabaseUser(name, entry);
    if (!deleted) Raise(thread, Owner.EntryMissing, OwnerItems(Owner, name, entry));
}

template <const TEntryOwner& Owner>
void GetEntry(TAdminThread& thread) {
    TFieldReader& request = thread.Request();
    const std::string name = request.ReadText();
    const std::string entry = request.ReadText();
    RequireOwner(thread, Owner, name);
    TConfiguration& configuration = thread.Server().Configuration();
    int32_t rights = 0;
    const bool found = Owner.Procedure ? configuration.GetProcedureUser(name, entry, rights)
                                       : configuration.GetDatabaseUser(name, entry, rights);
    // Raised before anything is written, so the reply holds the rights only when the entry was
    // found.
    if (!found) Raise(thread, Owner.EntryMissing, OwnerItems(Owner, name, entry));
    thread.Reply().WriteInt32(rights);
}

// --- Scheduled events ------------------------------------------------------------------------------------

template <std::size_t Count>
std::array<bool, Count> ReadFlags(TFieldReader& request) {
    // The flags arrive as one block with a byte for each. They are read as numbers and then
    // compared with 0, because a bool must not hold other bytes: 0, 1, 2 become false, true, true.
    // Count fixes the block's length, so it is part of the message format.
    std::array<uint8_t, Count> bytes{};
    request.ReadBlock(bytes.data(), static_cast<int32_t>(Count));
    std::array<bool, Count> flags{};
    std::transform(bytes.begin(), bytes.end(), flags.begin(), [](uint8_t byte) { return byte != 0; });
    return flags;
}

template <std::size_t Count>
void WriteFlags(TFieldWriter& reply, const std::array<bool, Count>& flags) {
    // The reverse of ReadFlags: a byte for each flag, written as exactly 0 or 1 whatever byte the
    // client once sent.
    std::array<uint8_t, Count> bytes{};
    std::transform(flags.begin(), flags.end(), bytes.begin(), [](bool flag) { return flag ? 1 : 0; });
    reply.WriteField(bytes.data(), static_cast<int32_t>(Count));
}

void GetEventNames(TAdminThread& thread) {
    std::vector<std::string> names;
    thread.Server().Configuration().GetEventNames(names);
    WriteNames(thread, names);
}

// Reads the schedule field by field in the order GetEvent writes it, so a change to one must be
// made in the other. The name is checked only after the full schedule has been read, and again
// only when adding.
void AddOrModifyEvent(TAdminThread& thread, bool add) {
    TFieldReader& request = thread.Request();
    const std::string name = request.ReadText();
    TEventSchedule schedule;
    schedule.Description = request.ReadText();
    schedule.RunType = request.ReadByte();
    schedule.StartDate = request.ReadDateTime();
    schedule.EndDate = request.ReadDateTime();
    schedule.StartTime = request.ReadDateTime();
    schedule.EndTime = request.ReadDateTime();
    schedule.Interval = static_cast<uint16_t>(request.ReadInt16());
    // Takes 7 bytes, one for each day; the months below take 12. The two single bytes between them
    // must stay there, or the fields that follow would be read from the wrong places.
    schedule.Days = ReadFlags<7>(request);
    schedule.DayOfMonth = request.ReadByte();
    schedule.DayOfWeek = request.ReadByte();
    schedule.Months = ReadFlags<12>(request);
    TConfiguration& configuration = thread.Server().Configuration();
    if (add) {
        if (name.empty()) Raise(thread, EventNameInvalid);
        if (!configuration.AddEvent(name, schedule)) Raise(thread, EventExists, {.EventName = name});
    } else if (!configuration.ModifyEvent(name, schedule)) {
        Raise(thread, EventMissing, {.EventName = name});
    }
}

void AddEvent(TAdminThread& thread) { AddOrModifyEvent(thread, true); }
void ModifyEvent(TAdminThread& thread) { AddOrModifyEvent(thread, false); }

void DeleteEvent(TAdminThread& thread) {
    const std::string name = thread.Request().ReadText();
    if (!thread.Server().Configuration().DeleteEvent(name)) Raise(thread, EventMissing, {.EventName = name});
}

// Sends back what AddOrModifyEvent reads, in the same order, followed by the time of the last run.
// The name is not repeated in the reply, since the client supplied it.
void GetEvent(TAdminThread& thread) {
    const std::string name = thread.Request().ReadText();
    TConfigEvent event;
    if (!thread.Server().Configuration().GetEvent(name, event)) Raise(thread, EventMissing, {.EventName = name});
    const TEventSchedule& schedule = event.Schedule;
    TFieldWriter& reply = thread.Reply();
    reply.WriteText(schedule.Description);
    reply.WriteByte(schedule.RunType);
    reply.WriteDateTime(schedule.StartDate);
    reply.WriteDateTime(schedule.EndDate);
    reply.WriteDateTime(schedule.StartTime);
    reply.WriteDateTime(schedule.EndTime);
    // The unsigned interval goes out in a signed field with its bits unchanged; the cast in
    // AddOrModifyEvent is the reverse.
    reply.WriteInt16(static_cast<int16_t>(schedule.Interval));
    WriteFlags(reply, schedule.Days);
    reply.WriteByte(schedule.DayOfMonth);
    reply.WriteByte(schedule.DayOfWeek);
    WriteFlags(reply, schedule.Months);
    // Sent but never accepted: AddOrModifyEvent reads no such value, so a client cannot set the
    // last run through these requests.
    reply.WriteDateTime(event.LastRun);
}

// --- Server-wide settings ---------------------------------------------------------------------------------

// A list of address patterns: its count, then the patterns. Each pattern is
// read before room is made for it, so a count drives no allocation of its own.
std::vector<std::string> ReadAddresses(TAdminThread& thread) {
    TFieldReader& request = thread.Request();
    const int32_t count = request.ReadInt32();
    // A negative count would make the loop below run zero times and pass for an empty list, so it
    // is refused as a malformed request.
    if (count < 0) Raise(thread, VDB_REMOTEINVREQUEST);
    std::vector<std::string> patterns;
    for (int32_t n = 0; n < count; ++n)
        patterns.push_back(request.ReadText());
    return patterns;
}

// Collects all the settings in a local copy and stores them only after the address check has
// passed, so a refused request leaves the current configuration as it was.
void ModifyConfig(TAdminThread& thread) {
    TFieldReader& request = thread.Request();
    TServerConfig config;
    config.DenyLogins = request.ReadFlag();
    config.MaxConnections = static_cast<uint16_t>(request.ReadInt16());
    // Raises short time-outs to the minimum instead of refusing them: 30 becomes 60, while 180
    // stays 180. The cast comes first so that the comparison is unsigned; 40000, carried as
    // -25536, stays 40000 and is not lifted to 60.
    config.ConnectTimeout = std::max(static_cast<uint16_t>(request.ReadInt16()), MinConnectTimeout);
    config.DeadSessionInterval = static_cast<uint16_t>(request.ReadInt16());
    config.DeadSessionExpires = static_cast<uint16_t>(request.ReadInt16());
    config.MaxDeadSessions = static_cast<uint16_t>(request.ReadInt16());
    config.TempDirectory = request.ReadText();
    // The authorised list comes before the blocked one. Both have the same layout, so swapping
    // these reads would raise no error but exchange their meaning.
    config.AuthorizedAddresses = ReadAddresses(thread);
    config.BlockedAddresses = ReadAddresses(thread);
    // Lists that would shut out the administrator asking for them (an empty
    // list of authorised addresses shuts out everyone) would leave nobody able
    // to put them right.
    if (!TConfiguration::AdmitsAddress(config, thread.RemoteAddress())) Raise(thread, VDB_REMOTEADDRESSBLOCK);
    thread.Server().Configuration().ModifyConfig(config);
    // Must follow ModifyConfig, so that the timer is updated when the new settings are already in
    // place.
    thread.Server().UpdateDeadSessionTimer();
}

// Writes the settings in the order ModifyConfig reads them, so a client can fetch them, change
// some and send the whole set back.
void GetConfig(TAdminThread& thread) {
    TServerConfig config;
    thread.Server().Configuration().GetConfig(config);
    TFieldWriter& reply = thread.Reply();
    reply.WriteFlag(config.DenyLogins);
    // The order of this list is the order on the wire: five 16-bit numbers between the login flag
    // and the temporary directory.
    for (const uint16_t value : {config.MaxConnections, config.ConnectTimeout, config.DeadSessionInterval,
                                 config.DeadSessionExpires, config.MaxDeadSessions})
        reply.WriteInt16(static_cast<int16_t>(value));
    reply.WriteText(config.TempDirectory);
    WriteNames(thread, config.AuthorizedAddresses);
    WriteNames(thread, config.BlockedAddresses);
}

// --- Log, figures and the main listener -----------------------------------------------------------------------

void GetLogCount(TAdminThread& thread) { thread.Reply().WriteInt32(thread.Server().GetLogCount()); }

void GetLogRecord(TAdminThread& thread) {
    const int32_t number = thread.Request().ReadInt32();
    // The local copy keeps the record's bytes alive while they are written. The number is passed
    // on unchecked, so its valid range is up to the server's GetLogRecord.
    const TLogRecord record = thread.Server().GetLogRecord(number);
    // The record goes out as one block of its full size, not field by field, so the client must
    // know its layout.
    thread.Reply().WriteField(record.data(), static_cast<int32_t>(record.size()));
}

void GetServerName(TAdminThread& thread) { thread.Reply().WriteText(thread.Server().Settings().ServerName); }
void GetServerDescription(TAdminThread& thread) { thread.Reply().WriteText(thread.Server().Settings().Description); }
void StartServer(TAdminThread& thread) { thread.Server().StartServer(); }
void StopServer(TAdminThread& thread) { thread.Server().StopServer(); }
void GetUpTime(TAdminThread& thread) { thread.Reply().WriteInt64(thread.Server().GetUpTime()); }
// The figure is sent in the form of a date and time value, unlike the up time, which is a 64-bit
// integer; a client must read it accordingly.
void GetMemoryUsage(TAdminThread& thread) { thread.Reply().WriteDateTime(thread.Server().GetMemoryUsage()); }

// The port asked for, or the one the system chose where 0 was asked.
void GetMainPort(TAdminThread& thread) {
    // With port 0 configured and 49152 bound, the answer is 49152. When the server reports no
    // bound port (0 or less), the configured number is given instead, which may itself be 0.
    const int32_t bound = thread.Server().MainListenPort();
    thread.Reply().WriteInt32(bound > 0 ? bound : thread.Server().Settings().MainPort);
}

void GetAdminPort(TAdminThread& thread) {
    // The same rule as in GetMainPort, applied to the administration listener.
    const int32_t bound = thread.Server().AdminListenPort();
    thread.Reply().WriteInt32(bound > 0 ? bound : thread.Server().Settings().AdminPort);
}

void GetMainAddress(TAdminThread& thread) { thread.Reply().WriteText(thread.Server().Settings().MainAddress); }
void GetAdminAddress(TAdminThread& thread) { thread.Reply().WriteText(thread.Server().Settings().AdminAddress); }
void GetSessions(TAdminThread& thread) { thread.Reply().WriteInt32(thread.Server().GetSessionCount()); }

void GetConnectedSessions(TAdminThread& thread) {
    thread.Reply().WriteInt32(thread.Server().GetConnectedSessionCount());
}

void GetDateTime(TAdminThread& thread) { thread.Reply().WriteDateTime(thread.Server().Clock().Now()); }
void GetUtcDateTime(TAdminThread& thread) { thread.Reply().WriteDateTime(thread.Server().GetUtcDateTime()); }

// --- Main-port sessions --------------------------------------------------------------------------------

void GetSessionInfo(TAdminThread& thread) {
    const int32_t number = thread.Request().ReadInt32();
    TSessionInfo info;
    TFieldWriter& reply = thread.Reply();
    // An unknown number is an ordinary answer, not an error: the reply is then the false flag
    // alone. The client must read the flag first and expect the other fields only when it is true.
    const bool found = thread.Server().GetSessionInfo(number, info);
    reply.WriteFlag(found);
    if (!found) return;
    // The handle is unsigned but travels as a signed number with the same bits: 4000000000 is sent
    // as -294967296. DisconnectSession and RemoveSession cast it back.
    reply.WriteInt32(static_cast<int32_t>(info.Handle));
    reply.WriteDateTime(info.Created);
    reply.WriteDateTime(info.LastConnected);
    reply.WriteText(info.UserName);
    reply.WriteText(info.CurrentAddress);
    reply.WriteFlag(info.Encrypted);
    reply.WriteText(info.LastAddress);
}

// Takes the handle that GetSessionInfo reports, not the number that request is asked with. The
// outcome is returned as a flag, and no error is raised here when it is false.
void DisconnectSession(TAdminThread& thread) {
    const auto handle = static_cast<uint32_t>(thread.Request().ReadInt32());
    thread.Reply().WriteFlag(thread.Server().DisconnectSessionByHandle(handle));
}

void RemoveSession(TAdminThread& thread) {
    // Restores the unsigned handle, as in DisconnectSession; the two requests differ only in the
    // server call they make.
    const auto handle = static_cast<uint32_t>(thread.Request().ReadInt32());
    thread.Reply().WriteFlag(thread.Server().RemoveSessionByHandle(handle));
}

// --- Session requests ------------------------------------------------------------------------------------

void Logout(TAdminThread& thread) { thread.Logout(); }
// An admin session keeps no engine settings: the values are not read.
void SessionParams(TAdminThread&) {}

// One row of the request table. The handler is a plain function pointer, which lets the table be a
// compile-time constant.
struct TAdminRequest {
    TRequestCode Code;
    TAdminRequestHandler Handler;
};

// Sorted by code. GETMAINTHREADCACHESIZE and GETADMINTHREADCACHESIZE have
// codes but no handler.
constexpr TAdminRequest AdminRequests[] = {
    {REQUEST_LOGOUT, &Logout},
    {REQUEST_SESSIONPARAMS, &SessionParams},
    {REQUEST_GETUSERNAMES, &GetUserNames},
    {REQUEST_ADDUSER, &AddUser},
    {REQUEST_MODIFYUSER, &ModifyUser},
    {REQUEST_DELETEUSER, &DeleteUser},
    {REQUEST_GETUSER, &GetUser},
    {REQUEST_GETDBNAMES, &GetDatabaseNames},
    {REQUEST_GETPROCNAMES, &GetProcedureNames},
    {REQUEST_ADDDB, &AddDatabase},
    {REQUEST_ADDPROC, &AddProcedure},
    {REQUEST_MODIFYDB, &ModifyDatabase},
    {REQUEST_MODIFYPROC, &ModifyProcedure},
    {REQUEST_DELETEDB, &DeleteDatabase},
    {REQUEST_DELETEPROC, &DeleteProcedure},
    {REQUEST_GETDB, &GetDatabase},
    {REQUEST_GETPROC, &GetProcedure},
    {REQUEST_GETDBUSERNAMES, &GetEntryNames<DatabaseEntries>},
    {REQUEST_GETPROCUSERNAMES, &GetEntryNames<ProcedureEntries>},
    {REQUEST_ADDDBUSER, &AddEntry<DatabaseEntries>},
    {REQUEST_ADDPROCUSER, &AddEntry<ProcedureEntries>},
    {REQUEST_MODIFYDBUSER, &ModifyEntry<DatabaseEntries>},
    {REQUEST_MODIFYPROCUSER, &ModifyEntry<ProcedureEntries>},
    {REQUEST_DELETEDBUSER, &DeleteEntry<DatabaseEntries>},
    {REQUEST_DELETEPROCUSER, &DeleteEntry<ProcedureEntries>},
    {REQUEST_GETDBUSER, &GetEntry<DatabaseEntries>},
    {REQUEST_GETPROCUSER, &GetEntry<ProcedureEntries>},
    {REQUEST_GETEVENTNAMES, &GetEventNames},
    {REQUEST_ADDEVENT, &AddEvent},
    {REQUEST_MODIFYEVENT, &ModifyEvent},
    {REQUEST_DELETEEVENT, &DeleteEvent},
    {REQUEST_GETEVENT, &GetEvent},
    {REQUEST_MODIFYCONFIG, &ModifyConfig},
    {REQUEST_GETCONFIG, &GetConfig},
    {REQUEST_GETLOGCOUNT, &GetLogCount},
    {REQUEST_GETLOGRECORD, &GetLogRecord},
    {REQUEST_GETSERVERNAME, &GetServerName},
    {REQUEST_GETSERVERDESC, &GetServerDescription},
    {REQUEST_STARTSERVER, &StartServer},
    {REQUEST_STOPSERVER, &StopServer},
    {REQUEST_GETUPTIME, &GetUpTime},
    {REQUEST_GETMEMORYUSAGE, &GetMemoryUsage},
    {REQUEST_GETMAINPORT, &GetMainPort},
    {REQUEST_GETADMINPORT, &GetAdminPort},
    {REQUEST_GETMAINADDRESS, &GetMainAddress},
    {REQUEST_GETADMINADDRESS, &GetAdminAddress},
    {REQUEST_GETSESSIONS, &GetSessions},
    {REQUEST_GETCONNECTEDSESSIONS, &GetConnectedSessions},
    {REQUEST_GETSESSIONINFO, &GetSessionInfo},
    {REQUEST_DISCONNECTSESSION, &DisconnectSession},
    {REQUEST_REMOVESESSION, &RemoveSession},
    {REQUEST_GETDATETIME, &GetDateTime},
    {REQUEST_GETUTCDATETIME, &GetUtcDateTime},
};

// The binary search in FindAdminRequest relies on this order, so a row put in the wrong place
// stops the build instead of making requests impossible to find. Two rows with equal codes would
// pass the check, and the search would then find only the first.
static_assert(std::is_sorted(std::begin(AdminRequests), std::end(AdminRequests),
                             [](const TAdminRequest& a, const TAdminRequest& b) { return a.Code < b.Code; }));

}  // namespace

// Gives a null pointer for a code without a row, so the caller must test the result before calling
// it.
TAdminRequestHandler FindAdminRequest(TRequestCode code) {
    const auto found =
        std::lower_bound(std::begin(AdminRequests), std::end(AdminRequests), code,
                         [](const TAdminRequest& entry, TRequestCode wanted) { return entry.Code < wanted; });
    // The search stops at the first row whose code is not below the wanted one. For a code without
    // a row that is the next higher row, or the end of the table, so the end must be ruled out
    // before the code is compared.
    return found != std::end(AdminRequests) && found->Code == code ? found->Handler : nullptr;
}

}  // namespace vesora
