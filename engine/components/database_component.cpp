// The database component: names, session binding, connecting and transactions.
#include "engine/components/database_component.h"

#include <algorithm>
#include <exception>

#include "engine/components/component_globals.h"
#include "engine/components/engine_component.h"
#include "engine/core/data_directory.h"
#include "engine/core/data_session.h"
#include "engine/core/text_routines.h"
#include "platform/db/dataset.h"
#include "platform/db/db_types.h"
#include "platform/os/formatting.h"
#include "platform/os/text_case.h"

namespace vesora {

namespace {

// Ties a named database to a session and to the engine directory it opens there, and passes
// transactions on to that directory. Handle_ is the central state: it is set while connected, and
// most setters refuse to change anything until it is null again. Connecting binds the session by
// name, opens it and then asks its engine session for the directory; disconnecting closes the
// datasets first and the directory last. SetSession keeps the session's database list and the free
// notification in step, so a session that goes away reaches SessionFreed.
constexpr const char* SDatabaseOpen = "Cannot perform this operation on an open database";
constexpr const char* SDatabaseClosed = "Cannot perform this operation on a closed database";
constexpr const char* SDatabaseNameMissing = "Database name is missing";
constexpr const char* SInvalidDatabaseName = "Database name '%s' is not valid";
constexpr const char* SDuplicateDatabaseName = "Database name '%s' already exists";
constexpr const char* SInTransaction = "Database '%s' already has an active transaction";
constexpr const char* SNotInTransaction = "Database '%s' has no active transaction";
constexpr const char* SNoDefaultSession = "The database components have not been started";
constexpr const char* SInvalidSessionName = "Session name '%s' is not valid";

std::string WithBackslashes(std::string text) {
    std::replace(text.begin(), text.end(), '/', '\\');
    return text;
}

// Removes every trailing backslash: "C:\data\\" becomes "C:\data", "C:\" becomes "C:", and a text
// of backslashes alone becomes empty.
std::string TrimTrailingBackslashes(std::string text) {
    while (!text.empty() && text.back() == '\\') text.pop_back();
    return text;
}

// A session component of the owner that names itself automatically, or nullptr.
TVdbSession* AutoSessionOf(TComponent* owner) {
    if (owner == nullptr) return nullptr;
    for (int i = 0; i < owner->ComponentCount(); ++i)
        if (auto* session = dynamic_cast<TVdbSession*>(owner->Components(i)); session && session->AutoSessionName())
            return session;
    return nullptr;
}

}  // namespace

TVdbDatabase::TVdbDatabase(TComponent* AOwner) : TCustomConnection(AOwner) {
    // The session is chosen in this order: the owner itself, an automatically named session among
    // the owner's components, then the default session.
    TVdbSession* session = dynamic_cast<TVdbSession*>(AOwner);
    if (session == nullptr) session = AutoSessionOf(AOwner);
    if (session == nullptr) session = vdbtb::GetDefaultSession();
    if (session == nullptr) DatabaseError(SNoDefaultSession);
    SetSession(session);
    SessionName_ = session->SessionName();
}

TVdbDatabase::TVdbDatabase(TVdbSession& Session, TDataDirectory& Handle) : TCustomConnection(nullptr) {
    // This constructor wraps a directory that is already open. The flag makes SessionFreed leave
    // the component unbound instead of moving it to the default session.
    OwnedByDirectory = true;
    SetSession(&Session);
    SessionName_ = Session.SessionName();
    AdoptDirectory(Handle);
}

TVdbDatabase::~TVdbDatabase() {
    Destroying();
    try {
        // Closing has to happen here, while virtual calls still reach this class's DoDisconnect,
        // and an exception must not leave a destructor.
        Close();
    } catch (...) {
        // Destruction goes on; the session releases what is left.
    }
    if (Session_ != nullptr) {
        // Without these two calls the session would keep a pointer to a destroyed database.
        Session_->RemoveDatabase(this);
        RemoveFreeNotification(Session_);
        Session_ = nullptr;
    }
}

std::string TVdbDatabase::EngineVersion() const { return EngineVersionText; }

void TVdbDatabase::CheckConnected() const {
    if (Handle_ == nullptr) DatabaseError(SDatabaseClosed);
}

void TVdbDatabase::CheckDisconnected() const {
    if (Handle_ != nullptr) DatabaseError(SDatabaseOpen);
}

// --- Names ------------------------------------------------------------------------------------------

void TVdbDatabase::SetDatabaseName(const std::string& Value) {
    const std::string value = WithBackslashes(Value);
    // While loading, the name is stored without the connection, path and duplicate checks below.
    if (IsLoading()) {
        DatabaseName_ = value;
        return;
    }
    if (value == DatabaseName_) return;
    CheckDisconnected();
    // A name that contains a path is accepted only for a temporary database.
    if (!value.empty() && !Temporary_ && vdblb::ContainsPath(value))
        DatabaseError(Format(SInvalidDatabaseName, value.c_str()));
    // Runs before the assignment, so a duplicate that raises leaves the old name in place.
    CheckUniqueName(value);
    DatabaseName_ = value;
}

// More than a check: it can delete another database component of the session, so callers must not
// hold pointers to its temporary databases across this call.
void TVdbDatabase::CheckUniqueName(const std::string& Name) {
    if (Name.empty() || Session_ == nullptr) return;
    for (int i = 0; i < Session_->DatabaseCount(); ++i) {
        TVdbDatabase* other = Session_->Database(i);
        if (other == this) continue;
        // Names with a path are compared by the engine's own case-insensitive routine, plain names
        // by the platform's.
        const bool same = vdblb::ContainsPath(Name) ? vdblb::CompareNoCase(other->DatabaseName_, Name) == 0
                                                    : SameText(other->DatabaseName_, Name);
        if (!same) continue;
        if (!other->Temporary_ || other->UseCount_ > 0)
            DatabaseError(Format(SDuplicateDatabaseName, Name.c_str()));
        // An unused temporary database gives way.
        delete other;
        // The deleted database has just taken itself out of the session's list, so the loop's
        // index no longer fits and the scan must end here.
        return;
    }
}

void TVdbDatabase::SetDirectory(const std::string& Value) {
    // Blanks go before backslashes, since a trailing blank would shield the backslash: " C:/data/
    // " becomes "C:\data". Comparing the cleaned value lets another spelling of the same directory
    // pass on an open database.
    const std::string value = TrimTrailingBackslashes(Trim(WithBackslashes(Value)));
    if (IsLoading()) {
        Directory_ = value;
        return;
    }
    if (value == Directory_) return;
    CheckDisconnected();
    Directory_ = value;
}

void TVdbDatabase::SetRemoteDatabase(const std::string& Value) {
    const std::string value = vdblb::TrimBackslashes(Trim(WithBackslashes(Value)));
    if (IsLoading()) {
        RemoteDatabase_ = value;
        return;
    }
    if (value == RemoteDatabase_) return;
    CheckDisconnected();
    RemoteDatabase_ = value;
}

void TVdbDatabase::SetKeepConnection(bool Value) {
    if (Value == KeepConnection_) return;
    KeepConnection_ = Value;
    // With no users left the connection closes at once; while UseCount_ is above 0 it stays open.
    if (!Value && UseCount_ == 0 && !IsLoading()) Close();
}

void TVdbDatabase::SetKeepTablesOpen(bool Value) {
    // DoConnect hands this value over when it opens the directory, so a change afterwards would
    // not reach it. Even an equal value is refused on an open database.
    if (!IsLoading()) CheckDisconnected();
    KeepTablesOpen_ = Value;
}

// --- Sessions --------------------------------------------------------------------------------------------

void TVdbDatabase::SetSessionName(const std::string& Value) {
    if (IsLoading()) {
        SessionName_ = Value;
        return;
    }
    if (Value == SessionName_) return;
    CheckDisconnected();
    SessionName_ = Value;
    // If no session has the new name yet, the old one stays bound, and DoConnect looks the name up
    // again.
    BindSession(false);
}

void TVdbDatabase::SetSession(TVdbSession* Session) {
    if (Session == Session_) return;
    if (Session_ != nullptr) {
        Session_->RemoveDatabase(this);
        RemoveFreeNotification(Session_);
    }
    // Only the binding changes here; SessionName_ is left to the callers.
    Session_ = Session;
    if (Session_ != nullptr) {
        Session_->AddDatabase(this);
        FreeNotification(Session_);
    }
}

void TVdbDatabase::RebindSession() {
    BindSession(false);
    if (Session_ != nullptr) Session_->Open();
}

void TVdbDatabase::BindSession(bool Connecting) {
    TVdbEngine* engine = vdbtb::GetEngineComponent();
    TVdbSession* session = nullptr;
    if (engine != nullptr) session = Connecting ? engine->GetSession(SessionName_) : engine->FindSession(SessionName_);
    // An unknown name keeps the current session, so callers that need one must test Session_
    // afterwards.
    if (session == nullptr || session == Session_) return;
    SetSession(session);
    try {
        // The check scans the list of Session_, so it can run only after the move. On a clash the
        // database stays in the new session but loses its name, so two never share it.
        CheckUniqueName(DatabaseName_);
    } catch (...) {
        DatabaseName_.clear();
        throw;
    }
}

void TVdbDatabase::SessionFreed() {
    TVdbSession* leaving = Session_;
    if (leaving == nullptr) return;
    // Noted before anything is released: when the default session itself is leaving, there is
    // nothing to fall back to.
    const bool wasDefault = leaving == vdbtb::GetDefaultSession();
    try {
        // Closes while Session_ is still set, because DoDisconnect goes through it.
        Close();
    } catch (...) {
        // The session's engine session is gone; nothing is left to release.
    }
    leaving->RemoveDatabase(this);
    RemoveFreeNotification(leaving);
    Session_ = nullptr;
    if (wasDefault || OwnedByDirectory) return;
    SessionName_.clear();
    if (TVdbSession* fallback = vdbtb::GetDefaultSession()) {
        SetSession(fallback);
        try {
            // A clash in the default session clears the name quietly instead of raising as
            // BindSession does, because this runs inside a removal notification.
            CheckUniqueName(DatabaseName_);
        } catch (...) {
            DatabaseName_.clear();
        }
    }
}

void TVdbDatabase::Notification(TComponent* AComponent, TOperation Operation) {
    TCustomConnection::Notification(AComponent, Operation);
    if (Operation == opRemove && AComponent != nullptr && AComponent == Session_) SessionFreed();
}

void TVdbDatabase::Loaded() {
    try {
        // Binds before the inherited Loaded, so that it finds the session in place.
        BindSession(false);
    } catch (...) {
        // The name stays cleared; connecting reports what is wrong.
    }
    TCustomConnection::Loaded();
}

// --- Connecting ---------------------------------------------------------------------------------------------

void TVdbDatabase::DoConnect() {
    // A database that holds a directory, opened or adopted, keeps it.
    if (Handle_ != nullptr) return;
    if (DatabaseName_.empty() && !Temporary_) DatabaseError(SDatabaseNameMissing);
    BindSession(true);
    if (Session_ == nullptr) DatabaseError(Format(SInvalidSessionName, SessionName_.c_str()));
    // The session must be open before its engine session is dereferenced on the next line.
    Session_->Open();
    TDataSession& session = *Session_->EngineSession();
    // A remote session opens by RemoteDatabase_ with no path, an in-memory database takes the path
    // the engine session resolves, and any other uses Directory_.
    if (Session_->SessionType() == stRemote) {
        Handle_ = session.OpenDataDirectory(RemoteDatabase_, "", false, false, KeepTablesOpen_);
    } else {
        const std::string name = vdblb::TrimBackslashes(Trim(DatabaseName_));
        if (vdblb::IsInMemoryDatabase(DatabaseName_)) {
            std::string path;
            session.ResolveDatabaseDirectory(name, path);
            Handle_ = session.OpenDataDirectory(name, path, false, false, KeepTablesOpen_);
        } else {
            Handle_ = session.OpenDataDirectory(name, Directory_, false, false, KeepTablesOpen_);
        }
    }
    // Marks the directory as opened here, so DoDisconnect will close it.
    Adopted_ = false;
}

void TVdbDatabase::DoDisconnect() {
    if (Handle_ == nullptr) return;
    // A dataset whose close fails (its server gone) leaves the others and
    // the directory to close all the same; the first failure is raised last.
    std::exception_ptr failure;
    for (int i = DataSetCount(); i-- > 0;) {
        // Disconnecting one dataset may take others off the list: if handling index 2 of 3 leaves
        // one, index 1 is skipped and 0 is still handled.
        if (i >= DataSetCount()) continue;
        try {
            if (auto* client = dynamic_cast<TVdbDatabaseClient*>(GetDataSet(i))) client->Disconnect();
        } catch (...) {
            if (!failure) failure = std::current_exception();
        }
    }
    try {
        // An adopted directory was opened elsewhere, so it is let go without being closed.
        if (Adopted_) {
            Adopted_ = false;
        } else if (Session_ != nullptr && Session_->EngineSession() != nullptr) {
            Session_->EngineSession()->CloseDataDirectory(Handle_, false);
        }
    } catch (...) {
        if (!failure) failure = std::current_exception();
    }
    // Reset even after a failure, so the component counts as closed by the time the exception
    // leaves.
    Handle_ = nullptr;
    UseCount_ = 0;
    if (failure) std::rethrow_exception(failure);
}

TDataSet* TVdbDatabase::GetDataSet(int Index) const { return TCustomConnection::GetDataSet(Index); }

void TVdbDatabase::AdoptDirectory(TDataDirectory& Handle) {
    Handle_ = &Handle;
    Adopted_ = true;
    // Stored directly, because Handle_ is already set and the setters would refuse a connected
    // database.
    DatabaseName_ = Handle.DatabaseName;
    Directory_ = Handle.Path;
}

// --- Transactions --------------------------------------------------------------------------------------------

void TVdbDatabase::CheckInTransaction() const {
    if (!InTransaction()) DatabaseError(Format(SNotInTransaction, DatabaseName_.c_str()));
}

// A closed database counts as having no transaction, so this can be asked at any time.
bool TVdbDatabase::InTransaction() const { return Handle_ != nullptr && Handle_->InTransaction(); }

void TVdbDatabase::StartTransaction(const std::vector<std::string>* Tables) {
    // Tested first, so that a closed database raises the closed error and Handle_ can be used
    // below.
    CheckConnected();
    if (Handle_->InTransaction()) DatabaseError(Format(SInTransaction, DatabaseName_.c_str()));
    // A null Tables is passed on as an empty list.
    Handle_->StartTrans(false, Tables != nullptr ? *Tables : std::vector<std::string>{});
}

void TVdbDatabase::Commit(bool ForceFlush) {
    CheckConnected();
    CheckInTransaction();
    Handle_->CommitTrans(ForceFlush, true, false);
}

void TVdbDatabase::Rollback() {
    CheckConnected();
    CheckInTransaction();
    Handle_->RollbackTrans(false);
}

void TVdbDatabase::EndTransaction(bool DoCommit, bool ForceFlush) {
    // On a closed database this reports the missing transaction, whereas calling Commit or
    // Rollback directly reports the closed database.
    CheckInTransaction();
    if (DoCommit)
        Commit(ForceFlush);
    else
        Rollback();
}

}  // namespace vesora
