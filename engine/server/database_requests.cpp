// The main port's requests on databases, passwords, transactions and the
// server itself. A database handle names one directory of the session's
// engine session; the in-memory database "Memory" of a session is the
// directory named by its client identity, which the server checked to be one
// plain name, so one client never reaches another's tables.
#include <algorithm>
#include <vector>

#include "engine/core/data_directory.h"
#include "engine/core/data_engine.h"
#include "engine/core/data_session.h"
#include "engine/core/text_routines.h"
#include "engine/server/data_server.h"
#include "engine/server/main_request_handlers.h"
#include "engine/server/request_support.h"
#include "engine/server/server_session.h"
#include "engine/server/server_thread.h"
#include "engine/sql/query_statement.h"
#include "engine/tables/data_cursor.h"
#include "platform/os/file_mask.h"

namespace vesora {

namespace {

// Clients from this version choose whether the database keeps its tables open.
constexpr int64_t ClientVersionKeepTablesOpen = 41700;
// Clients from this version may restrict a transaction to a list of tables.
constexpr int64_t ClientVersionTransactionTables = 40600;

// The count goes out before the names, so the client knows how many texts to read; an empty list
// is sent as a bare 0.
void WriteNameList(TServerThread& thread, const std::vector<std::string>& names) {
    thread.Reply().WriteInt32(static_cast<int32_t>(names.size()));
    for (const std::string& name : names)
        thread.Reply().WriteText(name);
}

// Whether the memory file name lies in the folder (both with "/").
bool InMemoryFolder(const std::string& name, const std::string& folder) {
    // Expects the folder to end with "/", which keeps similar identities apart. With folder "c1/",
    // the name "c1/orders" passes, while "c10/orders" fails because its first three characters are
    // "c10". The strict size test turns down the bare folder name.
    return name.size() > folder.size() && vdblb::CompareNoCase(name.substr(0, folder.size()), folder) == 0;
}

// Works on a copy, so the caller still has the name exactly as it was registered, which is the
// form DeleteFile is given.
std::string WithSlashes(std::string text) {
    std::replace(text.begin(), text.end(), '\\', '/');
    return text;
}

}  // namespace

// Copies the registered memory file names, then tries each one against one mask per table file
// extension. A file is deleted only if it matches a mask and also lies in the session's own
// folder.
void DelAllMemTablesRequest(TServerThread& thread) {
    const std::string prefix = thread.Request().ReadText();
    TDataEngine& engine = thread.Engine();
    // The session's own in-memory folder bounds what a prefix may reach.
    const std::string folder = SessionOf(thread).ClientIdentity() + "/";
    // The prefix "c1" becomes "c1*\*", to which each extension is then added. Such a mask also
    // matches folders like "c10", and an empty prefix matches any folder, so the mask alone must
    // not decide what is deleted.
    std::string stem = prefix + "*";
    if (stem.back() != '\\' && stem.back() != '/') stem += "\\";
    stem += "*";
    const TEngineSettings& settings = engine.Settings();
    const std::string extensions[] = {settings.TableDataExtension,        settings.TableIndexExtension,
                                      settings.TableBlobExtension,        settings.TableDataTempExtension,
                                      settings.TableIndexTempExtension,   settings.TableBlobTempExtension,
                                      settings.TableDataUpgradeExtension, settings.TableIndexUpgradeExtension,
                                      settings.TableBlobUpgradeExtension, settings.TableDataBackupExtension,
                                      settings.TableIndexBackupExtension, settings.TableBlobBackupExtension};
    // The names are copied so that the deletions run after the list's lock is released and never
    // change the list while ForEach walks it.
    std::vector<std::string> names;
    engine.LockMemoryFileList();
    try {
        engine.MemoryFiles().ForEach([&](const std::string& key, TRegisteredFile&) { names.push_back(key); });
    } catch (...) {
        // The lock is released by hand, so an exception while collecting names would otherwise
        // leave it held.
        engine.UnlockMemoryFileList();
        throw;
    }
    engine.UnlockMemoryFileList();
    for (const std::string& extension : extensions) {
        // Mask and names are both brought to "/", since either may be written with backslashes.
        const std::string mask = WithSlashes(stem + extension);
        for (const std::string& name : names) {
            const std::string native = WithSlashes(name);
            if (!InMemoryFolder(native, folder) || !MatchesFileMask(native, mask)) continue;
            // A file in use stays.
            (void)engine.DeleteFile(name, true);
        }
    }
}

void GetTableNamesRequest(TServerThread& thread) {
    TDataDirectory& database = ReadDatabase(thread);
    std::vector<std::string> names;
    database.GetTableNames(names);
    WriteNameList(thread, names);
}

// Opens a directory in the session's engine session and answers with a new handle and the
// read-only flag. The database's rights are stored on the directory for later requests.
void OpenDataDirRequest(TServerThread& thread) {
    TFieldReader& request = thread.Request();
    const std::string name = request.ReadText();
    // The version test comes first so that the flag is read only from clients that send it; for
    // older ones the setting stays false.
    const bool keepTablesOpen = thread.ClientVersion() >= ClientVersionKeepTablesOpen && request.ReadFlag();
    TServerSession& session = SessionOf(thread);
    TDataSession& engineSession = session.EngineSession();
    TDataDirectory* database = nullptr;
    uint32_t rights = AllDatabaseRights;
    // An in-memory database is not looked up in the configuration: its directory is the client
    // identity, and it keeps the full rights set above.
    if (vdblb::IsInMemoryDatabase(name)) {
        database =
            engineSession.OpenDataDirectory(name, session.ClientIdentity(), true, false, keepTablesOpen);
    } else {
        std::string directory;
        if (!thread.Server().Configuration().GetDatabaseDirectory(session.UserName(), name, directory))
            thread.Engine().RaiseError(VDB_REMOTENODB, {.DatabaseName = name});
        database = engineSession.OpenDataDirectory(name, directory, true, false, keepTablesOpen);
        rights = static_cast<uint32_t>(
            thread.Server().Configuration().GetDatabaseRights(session.UserName(), name));
    }
    try {
        // Set before the handle exists, so no request can reach the directory through this handle
        // without its rights.
        database->ServerRights = rights;
        const uint32_t handle = session.Handles().Add(THandleKind::Database, database);
        thread.Reply().WriteInt32(static_cast<int32_t>(handle));
        thread.Reply().WriteFlag(database->IsReadOnly());
    } catch (...) {
        // The client never received a usable answer and so could not close the directory itself;
        // the open is undone here.
        engineSession.CloseDataDirectory(database, false);
        throw;
    }
}

// Closes one use of the database. Only the last use also drops the handles of its cursors, filters
// and statements.
void CloseDataDirRequest(TServerThread& thread) {
    uint32_t handle = 0;
    TDataDirectory& database = ReadDatabase(thread, &handle);
    TSessionHandles& handles = HandlesOf(thread);
    // With a count of 2, another use remains: only this handle goes, and the cursors and
    // statements keep theirs.
    const bool last = database.UseCount() <= 1;
    // Every check runs before the first handle is removed, so a refused close leaves the session's
    // handles as they were.
    if (last) {
        // What a request waiting for a callback uses must outlive it.
        for (TCursorServices* services : database.Cursors())
            if (handles.InUse(dynamic_cast<TDataCursor*>(services)))
                thread.Engine().RaiseError(VDB_REMOTEINVREQUEST);
        for (TStatementBase* base : database.Statements())
            if (handles.InUse(dynamic_cast<TQueryStatement*>(base)))
                thread.Engine().RaiseError(VDB_REMOTEINVREQUEST);
    }
    handles.Remove(THandleKind::Database, handle);
    // Must come before CloseDataDirectory: the handles are found by walking the database's own
    // lists, and must not outlast the objects they name.
    if (last) {
        for (TCursorServices* services : database.Cursors()) {
            auto* cursor = dynamic_cast<TDataCursor*>(services);
            if (cursor == nullptr) continue;
            // Filters can have handles of their own and are reached through their cursor, so they
            // are forgotten along with it.
            for (const auto& filter : cursor->GetFilters())
                handles.Forget(filter.get());
            handles.Forget(cursor);
        }
        for (TStatementBase* base : database.Statements()) {
            auto* statement = dynamic_cast<TQueryStatement*>(base);
            if (statement == nullptr) continue;
            // A statement's result cursor may have a handle too; the pointer is null when there is
            // no result.
            if (TDataCursor* result = statement->GetResultCursor()) handles.Forget(result);
            handles.Forget(statement);
        }
        handles.Forget(&database);
    }
    EngineSessionOf(thread).CloseDataDirectory(&database, false);
}

// No database handle is read: passwords belong to the engine session as a whole, not to one
// directory.
void AddPasswordRequest(TServerThread& thread) {
    const std::string text = thread.Request().ReadText();
    EngineSessionOf(thread).AddPassword(text);
}

void DelPasswordRequest(TServerThread& thread) {
    const std::string text = thread.Request().ReadText();
    EngineSessionOf(thread).RemovePassword(text);
}

void DelAllPasswordsRequest(TServerThread& thread) {
    EngineSessionOf(thread).RemoveAllPasswords();
}

void StartTransRequest(TServerThread& thread) {
    TDataDirectory& database = ReadDatabase(thread);
    std::vector<std::string> tables;
    // Older clients send no list, so none is read and the transaction starts with an empty one.
    if (thread.ClientVersion() >= ClientVersionTransactionTables) tables = ReadTableList(thread);
    database.StartTrans(false, tables);
}

void CommitTransRequest(TServerThread& thread) {
    TDataDirectory& database = ReadDatabase(thread);
    (void)thread.Request().ReadByte();
    // The byte before this flag is unused but must still be read, because the fields are taken in
    // order.
    const bool forceFlush = thread.Request().ReadFlag();
    database.CommitTrans(forceFlush, true, false);
}

void RollbackTransRequest(TServerThread& thread) {
    ReadDatabase(thread).RollbackTrans(false);
}

void TableExistsRequest(TServerThread& thread) {
    TDataDirectory& database = ReadDatabase(thread);
    const std::string name = thread.Request().ReadText();
    // Comes before the lookup, so a name it raises an error for never reaches the directory.
    CheckClientTableName(thread, name);
    thread.Reply().WriteFlag(database.TableExists(name, false));
}

void ChangePasswordRequest(TServerThread& thread) {
    const std::string user = thread.Request().ReadText();
    std::string password = thread.Request().ReadText();
    const TServerSession& session = SessionOf(thread);
    const bool own = vdblb::CompareNoCase(user, session.UserName()) == 0;
    // The configuration is called only when the name is the session's own user, compared without
    // regard to case.
    const bool changed = own && thread.Server().Configuration().SetUserPassword(user, password);
    // Overwrites the plain password before the error below can leave the function.
    std::fill(password.begin(), password.end(), '\0');
    // Another user's name and a failed change give the same error, so the answer does not tell
    // which it was.
    if (!changed) thread.Engine().RaiseError(VDB_REMOTENOUSER, {.UserName = user});
}

void GetDbNamesRequest(TServerThread& thread) {
    std::vector<std::string> names;
    // The user name comes from the session, not from the request, so a client cannot ask on behalf
    // of another user.
    thread.Server().Configuration().GetDatabaseNames(SessionOf(thread).UserName(), true, names);
    WriteNameList(thread, names);
}

void GetProcNamesRequest(TServerThread& thread) {
    std::vector<std::string> names;
    thread.Server().Configuration().GetProcedureNames(SessionOf(thread).UserName(), true, names);
    WriteNameList(thread, names);
}

// Answers only for the session's own user. The name is checked before the database is looked up,
// so asking about someone else gives the same error whether or not the database exists.
void GetDbUserRequest(TServerThread& thread) {
    const std::string database = thread.Request().ReadText();
    const std::string user = thread.Request().ReadText();
    TConfiguration& configuration = thread.Server().Configuration();
    if (vdblb::CompareNoCase(user, SessionOf(thread).UserName()) != 0)
        thread.Engine().RaiseError(VDB_REMOTENODBUSER, {.UserName = user, .DatabaseName = database});
    // Filled by the call but not used; the lookup only separates a missing database from a user
    // without an entry in it.
    std::string description;
    std::string directory;
    if (!configuration.GetDatabase(database, description, directory))
        thread.Engine().RaiseError(VDB_REMOTENODB, {.DatabaseName = database});
    int32_t rights = 0;
    if (!configuration.GetDatabaseUser(database, user, rights))
        thread.Engine().RaiseError(VDB_REMOTENODBUSER, {.UserName = user, .DatabaseName = database});
    thread.Reply().WriteInt32(rights);
}

void GetServerNameRequest(TServerThread& thread) {
    thread.Reply().WriteText(thread.Server().Settings().ServerName);
}

void GetServerDescRequest(TServerThread& thread) {
    thread.Reply().WriteText(thread.Server().Settings().Description);
}

// Asks the server's clock rather than the system directly, so a clock supplied through the
// environment also decides what clients see.
void GetDateTimeRequest(TServerThread& thread) {
    thread.Reply().WriteDateTime(thread.Server().Clock().Now());
}

void GetUtcDateTimeRequest(TServerThread& thread) {
    thread.Reply().WriteDateTime(thread.Server().Clock().UtcNow());
}

}  // namespace vesora
