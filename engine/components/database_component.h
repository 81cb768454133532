// The database component: names one database for the datasets of a session
// (a directory of table files, the in-memory database "Memory", or a
// database of a remote server), connects it by opening the engine's
// directory object through the engine session, and runs transactions on it.
//
// A database belongs to one session component: its owner when that is a
// session, else the session named by SessionName (the default session when
// empty). Within a session names are unique, case ignored; a temporary
// database (made by the session for a dataset that names no declared
// database) gives way to a declared one of the same name while unused.
//
// Connecting binds the session, opens it, and opens (or shares) the engine
// directory; disconnecting first disconnects the datasets bound to the
// database, last first, then releases the directory. A database adopted for a
// directory that engine code opened (triggers, error events) only forgets the
// directory; it belongs to that directory and is freed with it.
//
// Settings that shape the connection refuse a change while connected
// ("Cannot perform this operation on an open database").
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/components/session_component.h"
#include "platform/db/connection.h"

namespace vesora {

class TDataDirectory;
class TVdbParams;
class TVdbQuery;
class TVdbSession;

inline constexpr const char* InMemoryDatabaseName = "Memory";

// What a database asks of a dataset bound to it when it disconnects.
class TVdbDatabaseClient {
public:
    virtual ~TVdbDatabaseClient() = default;
    // Closes the dataset's cursor on the database.
    virtual void Disconnect() = 0;
};

using TDatabaseProgressEvent = std::function<void(TObject* Sender, const std::string& Step, uint16_t PercentDone)>;
using TDatabaseLogEvent = std::function<void(TObject* Sender, const std::string& LogMessage)>;

class TVdbDatabase : public TCustomConnection, public TVdbSessionUser {
public:
    // Joins the owning session (or the default one); KeepConnection on.
    explicit TVdbDatabase(TComponent* AOwner);
    // Disconnects and leaves the session.
    ~TVdbDatabase() override;

    std::string EngineVersion() const;
    void SetEngineVersion(const std::string&) {}
    // "/" becomes "\"; a path is refused unless the database is temporary;
    // the name must be unique in the session.
    const std::string& DatabaseName() const { return DatabaseName_; }
    void SetDatabaseName(const std::string& Value);
    // "/" becomes "\"; blanks and trailing backslashes go.
    const std::string& Directory() const { return Directory_; }
    void SetDirectory(const std::string& Value);
    // "/" becomes "\"; blanks and leading and trailing backslashes go.
    const std::string& RemoteDatabase() const { return RemoteDatabase_; }
    void SetRemoteDatabase(const std::string& Value);
    // Switching it off disconnects a database no one uses.
    bool KeepConnection() const { return KeepConnection_; }
    void SetKeepConnection(bool Value);
    // Refused while connected, even for an equal value.
    bool KeepTablesOpen() const { return KeepTablesOpen_; }
    void SetKeepTablesOpen(bool Value);
    // Refused while connected; rebinds the database to that session.
    const std::string& SessionName() const { return SessionName_; }
    void SetSessionName(const std::string& Value);

    TVdbSession* Session() const { return Session_; }
    // The engine directory while connected, else nullptr.
    TDataDirectory* Handle() const { return Handle_; }
    bool Temporary() const { return Temporary_; }
    bool Adopted() const { return Adopted_; }
    int UseCount() const { return UseCount_; }

    // --- Transactions (connected databases) --------------------------------------------------------
    // "Database '%s' already has an active transaction" when one runs. With
    // tables, a transaction on those tables only.
    virtual void StartTransaction(const std::vector<std::string>* Tables = nullptr);
    // "Database '%s' has no active transaction" when none runs.
    virtual void Commit(bool ForceFlush = false);
    virtual void Rollback();
    bool InTransaction() const;
    // Commits (with the flush asked) or rolls back the active transaction.
    void EndTransaction(bool DoCommit, bool ForceFlush);

    // --- Statements ------------------------------------------------------------------------------------
    // Connects, runs the SQL text with Params (when given) through Query (or
    // a temporary query, freed at the end) and returns the rows it affected.
    // A text ending in a SELECT leaves a given Query open on its result.
    int Execute(const std::string& SQL, TVdbParams* Params = nullptr, TVdbQuery* Query = nullptr);

    // The dataset attached at Index, or nullptr.
    TDataSet* GetDataSet(int Index) const override;

    // Takes a directory that engine code opened: its database name and path
    // are copied and the component marked as adopted.
    void AdoptDirectory(TDataDirectory& Handle);
    // Binds again to the session its SessionName names and opens that session
    // (a database loaded before its session component existed).
    void RebindSession();

    TDatabaseProgressEvent OnBackupProgress, OnRestoreProgress;
    TDatabaseLogEvent OnBackupLog, OnRestoreLog;

    // Bound by name to a session.
    std::string SessionNameOfUser() const override { return SessionName_; }
    void SetSessionNameOfUser(const std::string& Name) override { SetSessionName(Name); }

protected:
    bool GetConnected() override { return Handle_ != nullptr; }
    void DoConnect() override;
    void DoDisconnect() override;
    void Loaded() override;
    void Notification(TComponent* AComponent, TOperation Operation) override;

private:
    friend class TVdbSession;
    friend struct TEngineRelays;

    // A component for a directory engine code opened, bound to the
    // component adopted for that directory's engine session; it belongs to
    // the directory.
    TVdbDatabase(TVdbSession& Session, TDataDirectory& Handle);

    void CheckConnected() const;
    void CheckDisconnected() const;
    void CheckInTransaction() const;
    // Joins the session of that name; when connecting, an unknown name raises.
    void BindSession(bool Connecting);
    void SetSession(TVdbSession* Session);
    // Frees an unused temporary database of the name or refuses the name.
    void CheckUniqueName(const std::string& Name);
    // The session component is going: disconnect and fall back to the default session.
    void SessionFreed();

    TVdbSession* Session_ = nullptr;
    TDataDirectory* Handle_ = nullptr;
    std::string DatabaseName_;
    std::string Directory_;
    std::string RemoteDatabase_;
    std::string SessionName_;
    bool KeepConnection_ = true;
    bool KeepTablesOpen_ = false;
    bool Temporary_ = false;
    bool Adopted_ = false;
    bool OwnedByDirectory = false;
    int UseCount_ = 0;
};

}  // namespace vesora
