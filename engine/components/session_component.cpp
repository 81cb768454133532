// The session component: settings, opening and closing, automatic names,
// passwords and the session's databases.
#include "engine/components/session_component.h"

#include <exception>

#include <algorithm>
#include <atomic>

#include "engine/components/component_globals.h"
#include "engine/components/database_component.h"
#include "engine/components/engine_component.h"
#include "engine/components/query_params.h"
#include "engine/components/remote_client.h"
#include "engine/core/data_directory.h"
#include "engine/core/data_engine.h"
#include "engine/core/text_routines.h"
#include "platform/db/db_types.h"
#include "platform/os/built_in_settings.h"
#include "platform/os/formatting.h"
#include "platform/os/string_list.h"
#include "platform/os/text_case.h"
#include "platform/os/utf8_text.h"

namespace vesora {

namespace {

// Keeps a component's settings and turns them into a live engine session while the component is
// active. Opening creates the engine session, copies the stored settings into it and, for a remote
// session, connects and logs in; closing closes or deletes the registered databases first and then
// frees it. Setters either store and forward a value to the live engine session or refuse the
// change while the session is active. The engine calls back through routines that get the
// component as Context and pass the question to an event. Databases are found or made by name and
// counted in and out by OpenDatabase and CloseDatabase, so these two calls must be paired.
constexpr const char* SSessionActive = "Cannot perform this operation on an active session";
constexpr const char* SSessionInactive = "Cannot perform this operation on an inactive session";
constexpr const char* SAutoSessionExists = "This auto-session already exists";
constexpr const char* SAutoSessionExclusive = "The active auto-session can be the only active session";
constexpr const char* SAutoSessionActive = "Cannot perform this operation on the active auto-session";
constexpr const char* SSessionNameMissing = "Session name is missing";
constexpr const char* SDuplicateSessionName = "Session name '%s' already exists";
constexpr const char* SRemoteOnServer = "Cannot activate a remote session with the server engine";
constexpr const char* SNoEngineComponent = "The database components have not been started";

constexpr uint16_t MaxProgressSteps = 100;
constexpr uint16_t MinRemoteTimeout = 60;
constexpr uint16_t MinRemotePingInterval = 30;

// Numbers the engine sessions of session components; never reused.
std::atomic<uint64_t> NextInstanceNumber{1};

// The component keeps the full text of a setting; the cut to MaxSessionText applies to the copy
// handed to the engine session.
std::string EngineText(const std::string& text) { return CutUtf8(text, MaxSessionText); }

// Works on its own copy, so the caller's string is unchanged: "C:/data/shop" comes back as
// "C:\data\shop".
std::string WithBackslashes(std::string text) {
    std::replace(text.begin(), text.end(), '/', '\\');
    return text;
}

}  // namespace

// The checks that can refuse the component run before AddSession. A constructor that throws gets
// no destructor call, so a session registered earlier would stay in the engine component's list
// after its memory is gone.
TVdbSession::TVdbSession(TComponent* AOwner)
    : TComponent(AOwner), RemoteEncryptionPassword_(settings::kRemoteEncryptionPassword) {
    if (AOwner != nullptr)
        for (int i = 0; i < AOwner->ComponentCount(); ++i) {
            auto* other = dynamic_cast<TVdbSession*>(AOwner->Components(i));
            if (other != nullptr && other != this && other->AutoSessionName_) DatabaseError(SAutoSessionExists);
        }
    EngineComponent = vdbtb::GetEngineComponent();
    if (EngineComponent == nullptr) DatabaseError(SNoEngineComponent);
    // fetch_add returns the value before the addition, so the first session gets 1 and the next 2.
    // ApplySettings puts this number into the engine session's name, which keeps two components
    // with equal session names apart.
    InstanceNumber = NextInstanceNumber.fetch_add(1);
    ProcedureParams_ = std::make_unique<TVdbParams>(this);
    EngineComponent->AddSession(this);
}

// The order matters: the engine session is closed first, then the owned databases go, then the
// remaining ones are told, and the registrations in the engine component are withdrawn last,
// because the earlier steps still use them.
TVdbSession::~TVdbSession() {
    Destroying();
    try {
        SetActive(false);
    } catch (...) {
        // Destruction goes on; the engine frees what it still holds.
    }
    // Owned databases go while the session is whole: they leave its list.
    DestroyComponents();
    // The loop runs over a copy, so a database that takes itself off Databases in SessionFreed
    // cannot invalidate the iteration.
    const std::vector<TVdbDatabase*> bound = Databases;
    for (TVdbDatabase* database : bound) database->SessionFreed();
    Databases.clear();
    // A negative AutoNumber means that no number is held, so there is nothing to give back.
    if (AutoNumber >= 0) EngineComponent->ReleaseAutoSessionNumber(AutoNumber);
    EngineComponent->RemoveSession(this);
    // The default session is a plain pointer; left in place it would point to a destroyed object.
    if (vdbtb::GetDefaultSession() == this) detail::SetDefaultSession(nullptr);
}

// --- State --------------------------------------------------------------------------------------

void TVdbSession::SetActive(bool Value) {
    // While the component is being loaded its other settings may not have been read yet, so the
    // wish to open is only stored. Loaded carries it out.
    if (IsLoading()) {
        StreamedActive = Value;
        return;
    }
    if (Value == Active()) return;
    if (Value)
        OpenSession();
    else
        CloseSession();
}

void TVdbSession::CheckActive() const {
    if (!Active()) DatabaseError(SSessionInactive);
}

void TVdbSession::CheckInactive() const {
    if (Active()) DatabaseError(SSessionActive);
}

// Runs on a freshly created engine session before it is made local or remote. Session name "Main"
// with InstanceNumber 3 gives the engine name "Main_3".
void TVdbSession::ApplySettings(TDataSession& Session) {
    Session.SetName(EngineText(SessionName_ + "_" + std::to_string(InstanceNumber)));
    // An empty private directory keeps the engine session's own (the
    // system's temporary directory).
    if (!PrivateDir_.empty()) Session.SetPrivateDir(EngineText(PrivateDir_));
    Session.SetStrictChangeDetection(StrictChangeDetection_);
    Session.SetForceBufferFlush(ForceBufferFlush_);
    Session.SetLockRetryCount(LockRetryCount_);
    Session.SetLockWaitTime(LockWaitTime_);
    Session.SetLockProtocol(LockProtocol_);
    Session.SetProgressSteps(ProgressSteps_);
    // The component itself is the Context that PasswordRoutine casts back, so it must outlive the
    // engine session's use of the handler.
    Session.SetPasswordHandler(this, &TVdbSession::PasswordRoutine);
    Session.SetComponentContext(true);
}

void TVdbSession::OpenSession() {
    // Tested before the engine is activated, so a refused combination starts nothing and raises no
    // OnStartup.
    if (EngineComponent->EngineType() == TEngineType::etServer && SessionType_ == stRemote)
        DatabaseError(SRemoteOnServer);
    EngineComponent->SetActive(true);
    // OnStartup comes before the name check and before the engine session exists, so its handler
    // can still supply a session name or change settings that an active session refuses.
    if (OnStartup) OnStartup(this);
    if (SessionName_.empty()) DatabaseError(SSessionNameMissing);
    TVdbSession* defaultSession = vdbtb::GetDefaultSession();
    // The default session is opened ahead of the others. The comparison with this ends the
    // recursion when the default session is the one being opened.
    if (defaultSession != nullptr && defaultSession != this) defaultSession->SetActive(true);

    // From this assignment on there is something to undo, so a failure in the settings, the
    // connection or the login goes through CloseSession, which frees the engine session and also
    // raises OnShutdown.
    EngineSession_ = EngineComponent->Engine().CreateSession();
    try {
        ApplySettings(*EngineSession_);
        if (SessionType_ == stRemote) {
            OpenRemote(*EngineSession_);
        } else {
            EngineSession_->SetRemote(false);
        }
    } catch (...) {
        CloseSession();
        throw;
    }
}

// Settings come first, then the client, the connection, the handlers and the login. The client's
// connect and login work from the session's fields, so values set later would miss them.
void TVdbSession::OpenRemote(TDataSession& Session) {
    Session.SetRemoteEncryption(RemoteEncryption_);
    Session.SetRemoteEncryptionPassword(EngineText(RemoteEncryptionPassword_));
    Session.RemoteCompression = RemoteCompression_;
    Session.RemoteHost = EngineText(RemoteHost_);
    Session.RemoteAddress = EngineText(RemoteAddress_);
    Session.RemotePort = RemotePort_;
    Session.RemoteService = EngineText(RemoteService_);
    Session.RemoteTrace = RemoteTrace_;
    Session.RemoteUser = EngineText(RemoteUser_);
    Session.RemotePassword = EngineText(RemotePassword_);
    Session.RemoteTimeout = RemoteTimeout_;
    Session.SetRemotePing(RemotePing_);
    Session.SetRemotePingInterval(RemotePingInterval_);
    Session.SetRemote(true);
    // The engine session takes over ownership of the client, which in turn keeps a reference to
    // that session.
    Session.SetRemoteClient(std::make_unique<TSocketClient>(Session));
    // The handlers below are not installed yet, so a failure here reaches the caller as an
    // exception without an event being raised first.
    Session.Connect();
    Session.SetRemoteSendProgressHandler(this, &TVdbSession::SendProgressRoutine);
    Session.SetRemoteReceiveProgressHandler(this, &TVdbSession::ReceiveProgressRoutine);
    Session.SetRemoteTraceHandler(this, &TVdbSession::TraceRoutine);
    Session.SetRemoteTimeoutHandler(this, &TVdbSession::TimeoutRoutine);
    Session.SetRemoteReconnectHandler(this, &TVdbSession::ReconnectRoutine);
    Session.SetRemoteLoginHandler(this, &TVdbSession::LoginRoutine);
    Session.SetRemoteProcedureProgressHandler(this, &TVdbSession::ProcedureProgressRoutine);
    // The login handler is in place for this one login and is taken out on success and on failure
    // alike, so a later login by the client cannot raise OnRemoteLogin through it.
    try {
        Session.Login();
    } catch (...) {
        Session.SetRemoteLoginHandler(nullptr, nullptr);
        throw;
    }
    Session.SetRemoteLoginHandler(nullptr, nullptr);
    // Sent last, because the server takes the session's parameters for a session that has logged
    // in.
    Session.SendSessionParams();
}

void TVdbSession::CloseSession() {
    // A database whose close fails (its server gone) does not keep the
    // others open nor the session active: every one is closed, the session
    // ends, and the first failure is raised once it has.
    std::exception_ptr failure;
    // Closing or deleting a database can shorten the list, so the loop runs from the end and tests
    // the index again. With three databases, if handling index 2 also removes the one at 1, the
    // size is 1: index 1 is skipped and index 0 is still closed.
    for (std::size_t i = Databases.size(); i-- > 0;) {
        if (i >= Databases.size()) continue;
        TVdbDatabase* database = Databases[i];
        try {
            // Temporary databases were made by OpenDatabase for a name nobody had declared, so
            // they are deleted; the others belong to the application and are merely closed.
            if (database->Temporary())
                delete database;
            else
                database->Close();
        } catch (...) {
            if (!failure) failure = std::current_exception();
        }
    }
    TDataSession* session = EngineSession_;
    // An adopted engine session was not created here, so it is neither logged out nor freed; the
    // component just lets go of it.
    if (Adopted) {
        Adopted = false;
    } else {
        // The remote handlers stay installed while Logout runs and are cleared before the engine
        // session is freed.
        if (session->Remote()) {
            session->Logout();
            session->ClearRemoteHandlers();
        }
        EngineComponent->Engine().FreeSession(session);
    }
    // Cleared before OnShutdown, so the handler no longer finds the engine session that has just
    // been let go.
    EngineSession_ = nullptr;
    if (OnShutdown) OnShutdown(this);
    if (failure) std::rethrow_exception(failure);
}

// An automatic name is handed to the sibling components before the session opens, so they refer to
// the right session by the time OnStartup and the login run.
void TVdbSession::Loaded() {
    TComponent::Loaded();
    if (AutoSessionName_) PropagateSessionName();
    if (StreamedActive) {
        StreamedActive = false;
        SetActive(true);
    }
}

// --- Settings --------------------------------------------------------------------------------------

std::string TVdbSession::EngineVersion() const { return EngineVersionText; }

// For settings that may change at any time: the value is stored for the next opening and, if an
// engine session exists, passed to it at once through the given member function. An equal value
// causes no call.
template <typename T>
void TVdbSession::SetLive(T& Setting, const T& Value, void (TDataSession::*Forward)(T)) {
    if (Setting == Value) return;
    Setting = Value;
    if (EngineSession_ != nullptr) (EngineSession_->*Forward)(Value);
}

// For settings that are read once, at opening. The comparison comes before CheckInactive, so
// assigning the value already held is accepted even on an active session.
template <typename T>
void TVdbSession::SetRefusedWhileActive(T& Setting, const T& Value) {
    if (Setting == Value) return;
    CheckInactive();
    Setting = Value;
}

void TVdbSession::SetForceBufferFlush(bool Value) {
    SetLive(ForceBufferFlush_, Value, &TDataSession::SetForceBufferFlush);
}
void TVdbSession::SetLockRetryCount(uint8_t Value) {
    SetLive(LockRetryCount_, Value, &TDataSession::SetLockRetryCount);
}
void TVdbSession::SetLockWaitTime(uint16_t Value) { SetLive(LockWaitTime_, Value, &TDataSession::SetLockWaitTime); }
void TVdbSession::SetLockProtocol(TLockProtocol Value) {
    SetLive(LockProtocol_, Value, &TDataSession::SetLockProtocol);
}
void TVdbSession::SetStrictChangeDetection(bool Value) {
    SetLive(StrictChangeDetection_, Value, &TDataSession::SetStrictChangeDetection);
}

// A value above the limit is ignored, not cut down: 100 is taken, while 101 leaves the former
// setting in place without an error.
void TVdbSession::SetProgressSteps(uint16_t Value) {
    if (Value > MaxProgressSteps) return;
    SetLive(ProgressSteps_, Value, &TDataSession::SetProgressSteps);
}

// Not done through SetLive, because the engine session must get the shortened text while the
// component keeps the full one.
void TVdbSession::SetPrivateDir(const std::string& Value) {
    if (PrivateDir_ == Value) return;
    PrivateDir_ = Value;
    if (EngineSession_ != nullptr) EngineSession_->SetPrivateDir(EngineText(Value));
}

// An automatic name can be changed only by ApplyAutoName, which sets NamingItself around its call.
// An empty name is accepted here and refused by OpenSession, so a name may be cleared and set
// again while the session is closed.
void TVdbSession::SetSessionName(const std::string& Value) {
    if (Value == SessionName_) return;
    if (AutoSessionName_ && !NamingItself) DatabaseError(SAutoSessionActive);
    CheckInactive();
    if (!Value.empty()) {
        TVdbSession* other = EngineComponent->FindSession(Value);
        // Finding this same session is no conflict, which allows a new spelling of its own name if
        // FindSession matches it.
        if (other != nullptr && other != this) DatabaseError(Format(SDuplicateSessionName, Value.c_str()));
    }
    SessionName_ = Value;
}

// The session type and the address, user and encryption settings are fixed while active:
// OpenSession and OpenRemote have already used them, and a later change would not reach the open
// connection.
void TVdbSession::SetSessionType(TSessionType Value) { SetRefusedWhileActive(SessionType_, Value); }
void TVdbSession::SetRemoteEncryption(bool Value) { SetRefusedWhileActive(RemoteEncryption_, Value); }
void TVdbSession::SetRemoteEncryptionPassword(const std::string& Value) {
    SetRefusedWhileActive(RemoteEncryptionPassword_, Value);
}
void TVdbSession::SetRemoteHost(const std::string& Value) { SetRefusedWhileActive(RemoteHost_, Value); }
void TVdbSession::SetRemoteAddress(const std::string& Value) { SetRefusedWhileActive(RemoteAddress_, Value); }
void TVdbSession::SetRemotePort(int32_t Value) { SetRefusedWhileActive(RemotePort_, Value); }
void TVdbSession::SetRemoteService(const std::string& Value) { SetRefusedWhileActive(RemoteService_, Value); }
void TVdbSession::SetRemoteUser(const std::string& Value) { SetRefusedWhileActive(RemoteUser_, Value); }
void TVdbSession::SetRemotePassword(const std::string& Value) { SetRefusedWhileActive(RemotePassword_, Value); }

// Compression, time-out, trace and ping, unlike the address, can be changed on an open session;
// the new value goes straight to the engine session.
void TVdbSession::SetRemoteCompression(uint8_t Value) {
    RemoteCompression_ = Value;
    if (EngineSession_ != nullptr) EngineSession_->RemoteCompression = Value;
}

// Low values are raised to the minimum, not refused: 10 is stored as 60, and 120 stays 120. The
// engine session gets the adjusted value, so both sides agree.
void TVdbSession::SetRemoteTimeout(uint16_t Value) {
    RemoteTimeout_ = std::max(Value, MinRemoteTimeout);
    if (EngineSession_ != nullptr) EngineSession_->RemoteTimeout = RemoteTimeout_;
}

void TVdbSession::SetRemoteTrace(bool Value) {
    RemoteTrace_ = Value;
    if (EngineSession_ != nullptr) EngineSession_->RemoteTrace = Value;
}

void TVdbSession::SetRemotePing(bool Value) {
    RemotePing_ = Value;
    if (EngineSession_ != nullptr) EngineSession_->SetRemotePing(Value);
}

// As with the time-out, the value is raised first and then stored and forwarded: 10 becomes 30.
void TVdbSession::SetRemotePingInterval(uint16_t Value) {
    RemotePingInterval_ = std::max(Value, MinRemotePingInterval);
    if (EngineSession_ != nullptr) EngineSession_->SetRemotePingInterval(RemotePingInterval_);
}

// --- Remote events ---------------------------------------------------------------------------------

bool TVdbSession::LoginRoutine(void* Context, TDataSession&, std::string& UserName, std::string& Password) {
    // The cast relies on OpenRemote having registered this very component as Context; the other
    // event routines rely on the same.
    auto* self = static_cast<TVdbSession*>(Context);
    // No login dialog is installed: without the event the answer is no.
    if (!self->OnRemoteLogin) return false;
    // With an event installed the answer starts as yes, so a handler that just fills in the user
    // and password goes on with the login; it must clear the flag to cancel.
    bool go = true;
    self->OnRemoteLogin(self, UserName, Password, go);
    return go;
}

bool TVdbSession::TimeoutRoutine(void* Context, TDataSession&) {
    auto* self = static_cast<TVdbSession*>(Context);
    // The answer starts as false, so without an event, or with a handler that leaves the flag
    // alone, the routine does not ask to stay.
    bool stay = false;
    if (self->OnRemoteTimeout) self->OnRemoteTimeout(self, stay);
    return stay;
}

void TVdbSession::SendProgressRoutine(void* Context, TDataSession&, int32_t Bytes, uint16_t Percent) {
    auto* self = static_cast<TVdbSession*>(Context);
    if (self->OnRemoteSendProgress) self->OnRemoteSendProgress(self, Bytes, Percent);
}

void TVdbSession::ReceiveProgressRoutine(void* Context, TDataSession&, int32_t Bytes, uint16_t Percent) {
    auto* self = static_cast<TVdbSession*>(Context);
    if (self->OnRemoteReceiveProgress) self->OnRemoteReceiveProgress(self, Bytes, Percent);
}

void TVdbSession::TraceRoutine(void* Context, TDataSession&, const TTraceRecord& Record) {
    auto* self = static_cast<TVdbSession*>(Context);
    if (self->OnRemoteTrace) self->OnRemoteTrace(self, Record);
}

void TVdbSession::ReconnectRoutine(void* Context, TDataSession&, bool& Continue, bool& StopAsking) {
    auto* self = static_cast<TVdbSession*>(Context);
    // Without an event, Continue and StopAsking keep the values the caller put in them, so the
    // caller's defaults decide.
    if (self->OnRemoteReconnect) self->OnRemoteReconnect(self, Continue, StopAsking);
}

void TVdbSession::ProcedureProgressRoutine(void* Context, TDataSession&, const std::string& Status, uint16_t Percent,
                                           bool& Abort) {
    auto* self = static_cast<TVdbSession*>(Context);
    // Abort likewise keeps the caller's value unless the event changes it.
    if (self->OnRemoteProcedureProgress) self->OnRemoteProcedureProgress(self, Status, Percent, Abort);
}

void TVdbSession::GetRemoteUser(const std::string& UserName, std::string& Password, std::string& Description,
                                bool& IsAdministrator, uint16_t& MaxConnections) {
    // EngineSession_ is dereferenced next, so the session has to be active; the result comes back
    // through the reference parameters.
    CheckActive();
    EngineSession_->GetUser(EngineText(UserName), Password, Description, IsAdministrator, MaxConnections);
}

// --- Automatic names --------------------------------------------------------------------------------

void TVdbSession::SetAutoSessionName(bool Value) {
    if (Value == AutoSessionName_) return;
    if (Value) {
        CheckInactive();
        // Refuses if the owner holds another session of either naming kind. The constructor covers
        // the other order, a session added beside an automatic one.
        if (Owner() != nullptr)
            for (int i = 0; i < Owner()->ComponentCount(); ++i) {
                TComponent* other = Owner()->Components(i);
                if (other != this && dynamic_cast<TVdbSession*>(other) != nullptr) DatabaseError(SAutoSessionExclusive);
            }
        // The number must be held before ApplyAutoName, which builds the name from it.
        AutoNumber = EngineComponent->AcquireAutoSessionNumber();
        AutoSessionName_ = true;
        ApplyAutoName();
    } else {
        // Turning the option off keeps the last generated name as an ordinary one, which can then
        // be changed by hand, and gives the number back.
        AutoSessionName_ = false;
        EngineComponent->ReleaseAutoSessionNumber(AutoNumber);
        // Marks the number as returned, so that the destructor does not release it a second time.
        AutoNumber = -1;
    }
}

// Numbers start at 0 and names at 1: a component named "Session" with AutoNumber 0 becomes
// "Session_1". The usual checks of SetSessionName still apply, so the session must be inactive if
// the name changes.
void TVdbSession::ApplyAutoName() {
    NamingItself = true;
    try {
        SetSessionName(Format("%s_%d", Name().c_str(), AutoNumber + 1));
    } catch (...) {
        // Reset on failure too; otherwise later assignments from outside would pass as automatic
        // ones.
        NamingItself = false;
        throw;
    }
    NamingItself = false;
    PropagateSessionName();
}

// Reaches the components of the same owner that refer to a session by name; without an owner there
// are none. Those whose name already matches are skipped, so their setter is not run for nothing.
void TVdbSession::PropagateSessionName() {
    if (Owner() == nullptr) return;
    for (int i = 0; i < Owner()->ComponentCount(); ++i) {
        auto* user = dynamic_cast<TVdbSessionUser*>(Owner()->Components(i));
        if (user != nullptr && !SameText(user->SessionNameOfUser(), SessionName_))
            user->SetSessionNameOfUser(SessionName_);
    }
}

void TVdbSession::SetName(const std::string& NewName) {
    TComponent::SetName(NewName);
    // The automatic name is built from the component's name, so it has to be formed again after
    // the base class has stored the new one.
    if (AutoSessionName_) ApplyAutoName();
}

void TVdbSession::Notification(TComponent* AComponent, TOperation Operation) {
    TComponent::Notification(AComponent, Operation);
    // Only insertions matter, and only for an automatically named session: a component added later
    // gets the name that PropagateSessionName gave to those already there.
    if (Operation != opInsert || !AutoSessionName_ || AComponent == this) return;
    if (auto* database = dynamic_cast<TVdbDatabase*>(AComponent)) {
        // A connected database keeps its session, since it is in use there; one already bound to
        // this session needs no change.
        if (!database->Connected() && database->Session() != this) {
            database->SetSession(this);
            database->SessionName_ = SessionName_;
        }
    } else if (auto* user = dynamic_cast<TVdbSessionUser*>(AComponent)) {
        user->SetSessionNameOfUser(SessionName_);
    }
}

// --- Passwords ------------------------------------------------------------------------------------------

bool TVdbSession::PasswordRoutine(void* Context, TDataSession& Session) {
    auto* self = static_cast<TVdbSession*>(Context);
    if (self->OnPassword) {
        // Starts as no, so a handler that adds no password and leaves the flag alone ends the
        // attempts.
        bool retry = false;
        self->OnPassword(self, retry);
        return retry;
    }
    // An adopted component without a handler of its own leaves the question
    // to the handler the engine session had before (its own component's).
    if (self->PreviousPasswordHandler.Installed())
        return self->PreviousPasswordHandler.Proc(self->PreviousPasswordHandler.Context, Session);
    // No password dialog is installed: the answer is no.
    return false;
}

// Passwords go directly to the engine session and are not kept in the component, so ApplySettings
// cannot restore them: they must be added again after the session has been closed and reopened.
void TVdbSession::AddPassword(const std::string& Password) {
    CheckActive();
    EngineSession_->AddPassword(EngineText(Password));
}

void TVdbSession::RemovePassword(const std::string& Password) {
    CheckActive();
    EngineSession_->RemovePassword(EngineText(Password));
}

void TVdbSession::RemoveAllPasswords() {
    CheckActive();
    EngineSession_->RemoveAllPasswords();
}

// --- Databases ----------------------------------------------------------------------------------------------

void TVdbSession::GetTableNames(const std::string& DatabaseName, TStrings* List) {
    List->BeginUpdate();
    try {
        List->Clear();
        TVdbDatabase* database = OpenDatabase(DatabaseName);
        try {
            if (database->Connected()) {
                std::vector<std::string> names;
                database->Handle()->GetTableNames(names);
                for (const std::string& name : names) List->Add(name);
            }
        } catch (...) {
            CloseDatabase(database);
            throw;
        }
        CloseDatabase(database);
    } catch (...) {
        List->EndUpdate();
        throw;
    }
    List->EndUpdate();
}

// Opens the session if needed and returns the database open and counted once more; the caller
// hands it back to CloseDatabase.
TVdbDatabase* TVdbSession::OpenDatabase(const std::string& DatabaseName) {
    SetActive(true);
    TVdbDatabase* database = FindDatabase(DatabaseName);
    const bool created = database == nullptr;
    if (created) {
        // Held by a unique_ptr while it is configured, so an exception from a setter frees it;
        // release comes once the setup is complete.
        auto made = std::make_unique<TVdbDatabase>(this);
        made->Temporary_ = true;
        made->SetDatabaseName(DatabaseName);
        const std::string name = made->DatabaseName();
        // For a remote session the name stands for a database on the server. Locally,
        // "C:\data\shop" is taken as a directory, while a name without a path, or one for an
        // in-memory database, is left as it is.
        if (SessionType_ == stRemote)
            made->SetRemoteDatabase(name);
        else if (vdblb::ContainsPath(name) && !vdblb::IsInMemoryDatabase(name))
            made->SetDirectory(name);
        made->SetKeepConnection(KeepConnections);
        database = made.release();
    }
    try {
        database->Open();
    } catch (...) {
        // Only a database made by this call is deleted; one that was found belongs to somebody
        // else and stays.
        if (created) delete database;
        throw;
    }
    // Counted after a successful Open, so a failed call needs no matching CloseDatabase.
    ++database->UseCount_;
    return database;
}

void TVdbSession::CloseDatabase(TVdbDatabase* Database) {
    if (Database == nullptr) return;
    // The test keeps the count from passing below zero. With two users the first call takes 2 to 1
    // and leaves the database open; the second reaches 0 and lets it go, unless KeepConnection
    // holds it.
    if (Database->UseCount_ > 0) --Database->UseCount_;
    if (Database->UseCount_ > 0 || Database->KeepConnection()) return;
    if (Database->Temporary()) {
        // A database already in its own destruction must not be deleted again.
        if (!Database->IsDestroying()) delete Database;
    } else {
        Database->Close();
    }
}

// Only the name sought has its slashes turned, so "C:/data/shop" finds a database named
// "C:\data\shop". Paths and plain names use different comparisons; the first match in registration
// order wins, and null means none.
TVdbDatabase* TVdbSession::FindDatabase(const std::string& DatabaseName) const {
    const std::string name = WithBackslashes(DatabaseName);
    const bool path = vdblb::ContainsPath(name);
    for (TVdbDatabase* database : Databases) {
        const bool same = path ? vdblb::CompareNoCase(database->DatabaseName(), name) == 0
                               : SameText(database->DatabaseName(), name);
        if (same) return database;
    }
    return nullptr;
}

void TVdbSession::AddDatabase(TVdbDatabase* Database) {
    // A database is entered once however often it is added, which is why RemoveDatabase can stop
    // after erasing one entry.
    if (std::find(Databases.begin(), Databases.end(), Database) == Databases.end()) Databases.push_back(Database);
}

void TVdbSession::RemoveDatabase(TVdbDatabase* Database) {
    const auto found = std::find(Databases.begin(), Databases.end(), Database);
    if (found != Databases.end()) Databases.erase(found);
}

// Takes over an engine session that already exists. The fields are written directly, because the
// setters would refuse some changes on an active session and send others back to where they came
// from.
void TVdbSession::AdoptEngineSession(TDataSession& EngineSession) {
    EngineSession_ = &EngineSession;
    Adopted = true;
    SessionName_ = EngineSession.Name();
    PrivateDir_ = EngineSession.GetPrivateDir();
    StrictChangeDetection_ = EngineSession.StrictChangeDetection();
    ForceBufferFlush_ = EngineSession.ForceBufferFlush();
    LockRetryCount_ = EngineSession.LockRetryCount();
    LockWaitTime_ = EngineSession.LockWaitTime();
    LockProtocol_ = EngineSession.LockProtocol();
    ProgressSteps_ = EngineSession.ProgressSteps();
    const THook<TPasswordRoutine>& current = EngineSession.GetPasswordHandler();
    // The earlier handler is copied before it is replaced below. If this component is already the
    // handler it is not recorded, since PasswordRoutine would then call itself without end.
    if (current.Context != this) PreviousPasswordHandler = current;
    EngineSession.SetPasswordHandler(this, &TVdbSession::PasswordRoutine);
}

}  // namespace vesora
