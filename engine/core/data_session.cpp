// The engine session: settings, passwords, database directories, server
// hooks and the request steps of a remote call.
#include "engine/core/data_session.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "engine/core/cursor_services.h"
#include "engine/core/data_directory.h"
#include "engine/core/data_engine.h"
#include "engine/core/data_file.h"
#include "engine/core/data_password.h"
#include "engine/core/field_types.h"
#include "engine/core/os_services.h"
#include "engine/core/statement_base.h"
#include "engine/core/text_routines.h"
#include "platform/os/built_in_settings.h"
#include "platform/os/exceptions.h"
#include "platform/os/native_path.h"
#include "platform/os/text_case.h"
#include "platform/os/utf8_text.h"

namespace vesora {

namespace {

// Runs an engine session in two modes: a local one serves passwords and directories from its own
// lists, a remote one turns the same calls into requests. A remote call is a TRemoteCall: its
// constructor takes the lock and starts the frame, the Add calls append values, Execute sends them
// and checks the status, the Read calls take the reply's values in order, and the destructor
// leaves the lock. Request, Reply and their positions belong to the session, so they hold one
// call's data only while that lock is held. A failed exchange restores the connection and may send
// the frame once more.
constexpr std::size_t RemoteBufferSize = 65536;
// RaiseReplyError reads this many context texts by position: user, database, table, field, index,
// message, procedure, event. Line and column follow them in the reply.
constexpr std::size_t ErrorContextTexts = 8;

// Requests whose effect doubles when the server runs them twice: a failed
// exchange is never sent again on its own.
constexpr TRequestCode NonRepeatableRequests[] = {
    REQUEST_APPENDRECORD,   REQUEST_MODIFYRECORD,      REQUEST_DELETERECORD,      REQUEST_EXECUTESTMT,
    REQUEST_ADDRECORDBLOCK, REQUEST_UPDATERECORDBLOCK, REQUEST_DELETERECORDBLOCK, REQUEST_IMPORTTABLE,
    REQUEST_LOADFROMSTREAM,
};

// A code that is not in the list counts as repeatable, so a new request that must not run twice
// has to be added there.
bool IsRepeatable(TRequestCode code) {
    return std::find(std::begin(NonRepeatableRequests), std::end(NonRepeatableRequests), code) ==
           std::end(NonRepeatableRequests);
}

// Accepts both kinds of slash. An empty path counts as having none, so a caller that wants an
// empty path to stay empty has to test for that first.
bool EndsWithDelimiter(std::string_view path) { return !path.empty() && (path.back() == '/' || path.back() == '\\'); }

// Resizing a vector does not give its memory back, so a smaller one is filled and swapped in.
// Content beyond 65536 bytes is lost: a reply of 100000 bytes keeps its first 65536, which is why
// EndRemoteCall corrects the reply positions afterwards.
void ShrinkBuffer(std::vector<uint8_t>& buffer) {
    if (buffer.capacity() <= RemoteBufferSize) return;
    std::vector<uint8_t> smaller;
    smaller.reserve(RemoteBufferSize);
    smaller.assign(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(std::min(buffer.size(), RemoteBufferSize)));
    buffer.swap(smaller);
}

}  // namespace

TDataSession::TDataSession(TDataEngine& engine)
    : Engine_(engine),
      PrivateDirectory(vdblb::GetTempDir()),
      RemoteEncryptionPassword_(settings::kRemoteEncryptionPassword) {}

TDataSession::~TDataSession() {
    // Open tables borrow the passwords' cipher contexts: the directories go
    // first, the passwords after them.
    while (!Directories.empty()) Directories.pop_back();
    SessionComponent.reset();
    Client.reset();
    Passwords.clear();
    RemovedPasswords.clear();
}

// --- Settings -------------------------------------------------------------------------------

void TDataSession::SetName(const std::string& value) { Name_ = CutUtf8(value, MaxSessionText); }

// Like the setters below, returns early on an unchanged value, which saves an exchange with the
// server. The member is set before SessionParamsChanged because the request reads the members;
// when that request fails, the new value stays.
void TDataSession::SetProgressSteps(uint16_t value) {
    if (ProgressSteps_ == value) return;
    ProgressSteps_ = value;
    SessionParamsChanged();
}

void TDataSession::SetForceBufferFlush(bool value) {
    if (ForceBufferFlush_ == value) return;
    ForceBufferFlush_ = value;
    SessionParamsChanged();
}

void TDataSession::SetStrictChangeDetection(bool value) {
    if (StrictChangeDetection_ == value) return;
    StrictChangeDetection_ = value;
    SessionParamsChanged();
}

void TDataSession::SetLockRetryCount(uint8_t value) {
    if (LockRetryCount_ == value) return;
    LockRetryCount_ = value;
    SessionParamsChanged();
}

void TDataSession::SetLockWaitTime(uint16_t value) {
    if (LockWaitTime_ == value) return;
    LockWaitTime_ = value;
    SessionParamsChanged();
}

void TDataSession::SetLockProtocol(TLockProtocol value) {
    if (LockProtocol_ == value) return;
    LockProtocol_ = value;
    SessionParamsChanged();
}

// Before login a change just rests in the members. Nothing is lost by that, since
// SendSessionParams sends the whole set of six each time and not the one that changed.
void TDataSession::SessionParamsChanged() {
    if (Remote_ && IsLoggedIn()) SendSessionParams();
}

// Integer division rounds down: 20 steps give 5 percent, 3 steps give 33, and more than 100 steps
// give 0. Zero steps must be caught first, as it would divide by zero.
int32_t TDataSession::GetProgressStepPercent() const { return ProgressSteps_ == 0 ? 100 : 100 / ProgressSteps_; }

// A blank directory is stored as empty and not as "/", which would mean the root. GetPrivateDir
// reads empty as the current directory, looked up anew at each call.
void TDataSession::SetPrivateDir(const std::string& directory) {
    std::string value = Trim(directory);
    if (!value.empty() && !EndsWithDelimiter(value)) value += '/';
    PrivateDirectory = value;
}

std::string TDataSession::GetPrivateDir() const {
    std::string directory = PrivateDirectory.empty() ? Trim(vdblb::GetCurrentDir()) : PrivateDirectory;
    if (!EndsWithDelimiter(directory)) directory += '/';
    return directory;
}

// While connected, the new value is dropped without an error, as in the two encryption setters
// below. The mode decides whether passwords and directories are handled here or by the server, so
// it must not change under a live connection.
void TDataSession::SetRemote(bool value) {
    if (!IsConnected()) Remote_ = value;
}

void TDataSession::SetRemoteEncryption(bool value) {
    if (!IsConnected()) RemoteEncryption_ = value;
}

void TDataSession::SetRemoteEncryptionPassword(const std::string& value) {
    if (!IsConnected()) RemoteEncryptionPassword_ = CutUtf8(value, MaxSessionText);
}

// The session owns the client from here on, and a client it held before is destroyed. Null is
// allowed and makes IsConnected and IsLoggedIn false.
void TDataSession::SetRemoteClient(std::unique_ptr<TRemoteClient> client) { Client = std::move(client); }

bool TDataSession::IsConnected() const { return Client != nullptr && Client->IsConnected(); }

bool TDataSession::IsLoggedIn() const { return Client != nullptr && Client->IsLoggedIn(); }

// May change on a live connection, unlike the encryption settings. The value is stored first,
// because the client is handed the session and not the value.
void TDataSession::SetRemotePing(bool value) {
    if (RemotePing_ == value) return;
    RemotePing_ = value;
    if (Client != nullptr) Client->KeepAliveChanged(*this);
}

void TDataSession::SetRemotePingInterval(uint16_t seconds) {
    if (RemotePingInterval_ == seconds) return;
    RemotePingInterval_ = seconds;
    if (Client != nullptr) Client->KeepAliveChanged(*this);
}

// --- Remote connection -------------------------------------------------------------------------

void TDataSession::Connect() {
    if (Client == nullptr) RaiseNotConnected();
    Client->Connect(*this);
}

// Without a client there is nothing to close, so this does nothing, as does Logout; Connect and
// Login raise VDB_REMOTECONNECT in that case.
void TDataSession::Disconnect() {
    if (Client != nullptr) Client->Disconnect(*this);
}

void TDataSession::Login() {
    if (Client == nullptr) RaiseNotConnected();
    Client->Login(*this);
}

void TDataSession::Logout() {
    if (Client != nullptr) Client->Logout(*this);
}

// The values carry no names, so their order and widths are the agreement with the server: two
// flags, a byte, a 16-bit value, a byte and a 16-bit value.
void TDataSession::SendSessionParams() {
    TRemoteCall call(*this, REQUEST_SESSIONPARAMS);
    call.AddBool(ForceBufferFlush_).AddBool(StrictChangeDetection_).AddByte(LockRetryCount_);
    // The cast keeps all 16 bits of the unsigned value: 40000 travels as -25536, which is the same
    // two bytes.
    call.AddInt16(static_cast<int16_t>(LockWaitTime_)).AddByte(static_cast<uint8_t>(LockProtocol_));
    call.AddInt16(static_cast<int16_t>(ProgressSteps_));
    call.Execute();
}

void TDataSession::GetUser(const std::string& userName, std::string& password, std::string& description,
                           bool& isAdministrator, uint16_t& maxConnections) {
    TRemoteCall call(*this, REQUEST_GETUSER);
    call.AddText(userName);
    call.Execute();
    password = call.ReadText();
    description = call.ReadText();
    isAdministrator = call.ReadBool();
    // A server below that version has no such value in its reply, and reading past the reply's end
    // would raise VDB_UNCOMPRESS; the caller gets the default instead.
    maxConnections = DefaultMaxConnections;
    if (RemoteEngineVersion >= ServerVersionUserConnections)
        maxConnections = static_cast<uint16_t>(call.ReadInt16());
}

// --- Remote handlers ---------------------------------------------------------------------------

void TDataSession::ClearRemoteHandlers() {
    // Only the hooks of the client side are emptied. The password hook and those that resolve
    // directories, rights, client files and lock holders stay installed.
    LoginHandler = {};
    TimeoutHandler = {};
    SendProgressHandler = {};
    ReceiveProgressHandler = {};
    TraceHandler = {};
    ReconnectHandler = {};
    ProcedureProgressHandler = {};
}

// The handler works on copies, so one that throws leaves the stored user and password alone. What
// it returns is stored even when it answers false, and the caller receives the cut texts, not the
// handler's own.
bool TDataSession::AskRemoteLogin(std::string& userName, std::string& password) {
    if (!LoginHandler.Installed()) return false;
    std::string user = RemoteUser;
    std::string secret = RemotePassword;
    const bool go = LoginHandler.Proc(LoginHandler.Context, *this, user, secret);
    RemoteUser = CutUtf8(user, MaxSessionText);
    RemotePassword = CutUtf8(secret, MaxSessionText);
    userName = RemoteUser;
    password = RemotePassword;
    return go;
}

bool TDataSession::AskStayConnected() {
    return TimeoutHandler.Installed() && TimeoutHandler.Proc(TimeoutHandler.Context, *this);
}

// Without a handler both flags keep what the caller put in, so the caller's starting values are
// the default answer.
void TDataSession::AskReconnect(bool& continueOn, bool& stopAsking) {
    if (ReconnectHandler.Installed()) ReconnectHandler.Proc(ReconnectHandler.Context, *this, continueOn, stopAsking);
}

void TDataSession::ReportSendProgress(int32_t bytes, uint16_t percent) {
    if (SendProgressHandler.Installed()) SendProgressHandler.Proc(SendProgressHandler.Context, *this, bytes, percent);
}

void TDataSession::ReportReceiveProgress(int32_t bytes, uint16_t percent) {
    if (ReceiveProgressHandler.Installed())
        ReceiveProgressHandler.Proc(ReceiveProgressHandler.Context, *this, bytes, percent);
}

void TDataSession::DeliverTrace(const TTraceRecord& record) noexcept {
    if (!RemoteTrace || !TraceHandler.Installed()) return;
    try {
        TraceHandler.Proc(TraceHandler.Context, *this, record);
    } catch (...) {
        // A trace never stops the request it describes.
    }
}

void TDataSession::ReportProcedureProgress(const std::string& status, uint16_t percent, bool& abort) {
    if (ProcedureProgressHandler.Installed())
        ProcedureProgressHandler.Proc(ProcedureProgressHandler.Context, *this, status, percent, abort);
}

// Entering the component context puts the password handler aside, leaving it brings that one back
// and drops any installed in between. The early return matters here: entering twice would
// overwrite the saved handler with the component's own.
void TDataSession::SetComponentContext(bool value) {
    if (ComponentContext_ == value) return;
    ComponentContext_ = value;
    if (value) {
        SavedPasswordHandler = PasswordHandler;
    } else {
        PasswordHandler = SavedPasswordHandler;
        SavedPasswordHandler = {};
    }
}

void TDataSession::CallServerProcedure(const std::string& procedureName, const TServerProcedureData& input,
                                       TServerProcedureData& output) {
    Engine_.CallServerProcedure(*this, procedureName, input, output);
}

// A server engine's session stops counting as a server session for as long as it is in the
// component context.
bool TDataSession::IsServerSession() const { return Engine_.IsServerEngine() && !ComponentContext_; }

// --- Passwords ---------------------------------------------------------------------------------

void TDataSession::SendTextRequest(TRequestCode code, const std::string& text) {
    TRemoteCall call(*this, code);
    call.AddText(text);
    call.Execute();
}

void TDataSession::AddPassword(const std::string& text) {
    if (Remote_) {
        SendTextRequest(REQUEST_ADDPASSWORD, text);
        // SendTextRequest raises when the server refuses, so the list holds only passwords the
        // server has taken. RenewRemoteState sends them again after a reconnect, hence no
        // duplicates.
        if (std::find(RemotePasswords.begin(), RemotePasswords.end(), text) == RemotePasswords.end())
            RemotePasswords.push_back(text);
        return;
    }
    const std::string cut = CutUtf8(text, MaxPasswordText);
    // Stored texts are already cut, so the search needs the cut text too: a text of 300 bytes
    // would never equal the 255 bytes kept of it and would be added again each time.
    if (cut.empty() || HasPassword(cut)) return;
    const auto removed = std::find_if(RemovedPasswords.begin(), RemovedPasswords.end(),
                                      [&](const auto& password) { return password->MatchesText(cut); });
    if (removed != RemovedPasswords.end()) {
        // The old object comes back with its context, so no new one is made, and tables that still
        // borrow that context stay with a listed password.
        Passwords.push_back(std::move(*removed));
        RemovedPasswords.erase(removed);
        return;
    }
    auto password = std::make_unique<TDataPassword>(*this);
    password->SetText(cut);
    Passwords.push_back(std::move(password));
}

void TDataSession::RemovePassword(const std::string& text) {
    if (Remote_) {
        SendTextRequest(REQUEST_DELPASSWORD, text);
        // Taken out of the list as well, otherwise the next renewal would give the password back
        // to the server.
        std::erase(RemotePasswords, text);
        return;
    }
    const auto found = std::find_if(Passwords.begin(), Passwords.end(),
                                    [&](const auto& password) { return password->MatchesText(text); });
    if (found == Passwords.end()) return;
    // The password is moved and not destroyed, since open tables may still be using its cipher
    // context. It is no longer found by FindPassword or FindMatchingPassword, so no further table
    // is opened with it. RemoveAllPasswords does the same for the whole list.
    RemovedPasswords.push_back(std::move(*found));
    Passwords.erase(found);
}

void TDataSession::RemoveAllPasswords() {
    if (Remote_) {
        TRemoteCall call(*this, REQUEST_DELALLPASSWORDS);
        call.Execute();
        RemotePasswords.clear();
        return;
    }
    while (!Passwords.empty()) {
        RemovedPasswords.push_back(std::move(Passwords.back()));
        Passwords.pop_back();
    }
}

bool TDataSession::HasPassword(std::string_view text) const { return FindPassword(text) != nullptr; }

TDataPassword* TDataSession::FindPassword(std::string_view text) const {
    for (const auto& password : Passwords)
        if (password->MatchesText(text)) return password.get();
    return nullptr;
}

// Tries the passwords in the order they were added and deciphers the block once for each, so the
// first match wins. Null means that none fits, not that the block is damaged.
TDataPassword* TDataSession::FindMatchingPassword(const TDigest& checkBlock) const {
    for (const auto& password : Passwords)
        if (password->CheckBlock(checkBlock)) return password.get();
    return nullptr;
}

// The result is the handler's own answer. Nothing here looks whether a password was added, so the
// caller has to search the list again after true.
bool TDataSession::RequestPassword() {
    if (!PasswordHandler.Installed()) return false;
    return PasswordHandler.Proc(PasswordHandler.Context, *this);
}

// --- Database directories ----------------------------------------------------------------------

TDataDirectory* TDataSession::OpenDataDirectory(const std::string& databaseName, const std::string& directory,
                                                bool matchName, bool noRequest, bool keepTablesOpen,
                                                bool lockFileWhenNeeded) {
    auto sameName = [&](const TDataDirectory& open) {
        return vdblb::CompareNoCase(Trim(open.DatabaseName), Trim(databaseName)) == 0;
    };
    // Gives the new directory its first use, which CloseDataDirectory later takes back, and hands
    // ownership to the list. The returned pointer stays good while the list grows, because the
    // list holds pointers and not the directories themselves.
    auto adopt = [&](std::unique_ptr<TDataDirectory> made) {
        made->AddUse();
        made->KeepTablesOpen = keepTablesOpen;
        Directories.push_back(std::move(made));
        return Directories.back().get();
    };

    if (Remote_) {
        auto findByName = [&]() -> TDataDirectory* {
            for (const auto& open : Directories)
                if (sameName(*open)) {
                    open->AddUse();
                    return open.get();
                }
            return nullptr;
        };
        // Such a directory gets no handle from the server. RenewRemoteState passes over
        // directories whose handle is 0.
        if (noRequest) {
            if (TDataDirectory* found = findByName()) return found;
            return adopt(std::make_unique<TDataDirectory>(*this, databaseName, ""));
        }
        TRemoteCall call(*this, REQUEST_OPENDATADIR);
        call.AddText(databaseName);
        if (RemoteEngineVersion >= ServerVersionKeepTablesOpen) call.AddBool(keepTablesOpen);
        call.Execute();
        // The list is searched after the exchange, so a refusal by the server raises even for a
        // name that is open here already. A directory found this way keeps its handle, and the
        // values of the reply stay unread.
        if (TDataDirectory* found = findByName()) return found;
        auto made = std::make_unique<TDataDirectory>(*this, databaseName, "");
        made->RemoteHandle = call.ReadInt32();
        made->SetRemoteReadOnly(call.ReadBool());
        return adopt(std::move(made));
    }

    std::string path;
    const std::string given = Trim(directory);
    if (vdblb::IsInMemoryDatabase(databaseName)) {
        // Areas of the in-memory database are names, not disk paths.
        path = given.empty() ? std::string() : NativeDelimiters(given);
        // An empty area name stays empty, while "sales" becomes "sales/".
        if (!path.empty() && path.back() != '/') path += '/';
    } else {
        path = NativePath(given.empty() ? Trim(vdblb::GetCurrentDir()) : given);
        // Each stored path ends in a slash, so that "/data/db" and "/data/db/" meet in the
        // comparison below and give one directory object.
        if (path.empty() || path.back() != '/') path += '/';
    }
    // Without matchName the path alone decides, and two database names on one path share an
    // object; with it the name must fit as well. A directory found here keeps the settings it was
    // opened with: keepTablesOpen and lockFileWhenNeeded count only for a new one.
    for (const auto& open : Directories) {
        if (!EqualNamesNoCase(open->Path, path)) continue;
        if (matchName && !sameName(*open)) continue;
        open->AddUse();
        return open.get();
    }
    return adopt(std::make_unique<TDataDirectory>(*this, databaseName, path, lockFileWhenNeeded));
}

// The pointer is compared with the list before it is followed, so one whose directory is already
// gone is ignored. A directory opened twice goes from two uses to one on the first call and is
// closed by the second.
void TDataSession::CloseDataDirectory(TDataDirectory* directory, bool force) {
    const auto found = std::find_if(Directories.begin(), Directories.end(),
                                    [&](const auto& open) { return open.get() == directory; });
    if (found == Directories.end() || directory->UseCount() == 0) return;
    directory->ReleaseUse();
    if (directory->UseCount() > 0) return;
    // With force the server is not told, which avoids an exchange.
    if (Remote_ && !force) {
        try {
            TRemoteCall call(*this, REQUEST_CLOSEDATADIR);
            call.AddInt32(directory->RemoteHandle);
            call.Execute();
        } catch (...) {
            // The server forgets the directory with the connection.
        }
    }
    // Taken out of the list before it is destroyed at the end of the method, so code run by its
    // destructor no longer finds it among the open directories.
    std::unique_ptr<TDataDirectory> closing = std::move(*found);
    Directories.erase(found);
}

// Without a handler the directory stays as the caller passed it; GetDatabaseRights treats the
// rights in the same way.
void TDataSession::ResolveDatabaseDirectory(const std::string& databaseName, std::string& directory) {
    if (DatabaseDirectoryHandler.Installed())
        DatabaseDirectoryHandler.Proc(DatabaseDirectoryHandler.Context, *this, databaseName, directory);
}

void TDataSession::GetDatabaseRights(const std::string& databaseName, uint32_t& rights) {
    if (DatabaseRightsHandler.Installed())
        DatabaseRightsHandler.Proc(DatabaseRightsHandler.Context, *this, databaseName, rights);
}

// A right is a bit number: right 5 tests the mask 0x20 in ServerRights. Numbers from 32 up are
// refused before the shift, which would be undefined for them. Both tests must pass, first the
// rights held since the opening and then the handler's present answer. Without a handler nothing
// is checked.
void TDataSession::CheckRight(TDataDirectory& directory, uint32_t right) {
    if (!CheckRightHandler.Installed()) return;
    // The rights the database was opened with hold even when the
    // configuration would grant more now.
    if (right >= 32 || (directory.ServerRights & (uint32_t{1} << right)) == 0)
        Engine_.RaiseError(VDB_REMOTENOTAUTH, {.UserName = RemoteUser, .DatabaseName = directory.GetDatabaseName()});
    if (!CheckRightHandler.Proc(CheckRightHandler.Context, *this, directory.DatabaseName, right))
        Engine_.RaiseError(VDB_REMOTENOTAUTH, {.DatabaseName = directory.GetDatabaseName()});
}

std::string TDataSession::ResolveClientFile(const TDataDirectory& directory, const std::string& name) {
    // Without the server's check no client name is taken.
    if (!ClientFileHandler.Installed())
        Engine_.RaiseError(VDB_OSEACCES, {.DatabaseName = directory.GetDatabaseName(), .TableName = name});
    return ClientFileHandler.Proc(ClientFileHandler.Context, *this, directory, name);
}

// A missing handler and one that throws give the same empty holder, so a caller that is reporting
// a refused lock never gets a second error from here.
TLockHolder TDataSession::FindLockHolder(const std::string& dataFile, int32_t recordNumber) {
    if (!LockHolderHandler.Installed()) return {};
    try {
        return LockHolderHandler.Proc(LockHolderHandler.Context, *this, dataFile, recordNumber);
    } catch (...) {
        return {};
    }
}

void TDataSession::SetHandlerContext(void* context) {
    // The saved handler needs the new context too: leaving the component context later would
    // otherwise bring back a hook with the old pointer. Hooks that are not installed are left
    // alone.
    for (auto* hook : {&PasswordHandler, &SavedPasswordHandler})
        if (hook->Installed()) hook->Context = context;
    auto repoint = [context](auto& hook) {
        if (hook.Installed()) hook.Context = context;
    };
    repoint(LoginHandler);
    repoint(TimeoutHandler);
    repoint(SendProgressHandler);
    repoint(ReceiveProgressHandler);
    repoint(TraceHandler);
    repoint(ReconnectHandler);
    repoint(ProcedureProgressHandler);
    if (DatabaseDirectoryHandler.Installed()) DatabaseDirectoryHandler.Context = context;
    if (DatabaseRightsHandler.Installed()) DatabaseRightsHandler.Context = context;
    if (CheckRightHandler.Installed()) CheckRightHandler.Context = context;
    if (ClientFileHandler.Installed()) ClientFileHandler.Context = context;
    if (LockHolderHandler.Installed()) LockHolderHandler.Context = context;
    // The directories are given the same pointer, so that they do not go on with the old one.
    for (const auto& directory : Directories) directory->SetServerThread(context);
}

// --- Remote calls ------------------------------------------------------------------------------

void TDataSession::RaiseNotConnected() const {
    Engine_.RaiseError(VDB_REMOTECONNECT, {.RemoteAddress = RemoteAddress});
}

// The lock is held for the whole call, and a reconnect within it makes calls of its own through
// RenewRemoteState. The same thread must therefore be able to enter it again.
void TDataSession::BeginRemoteCall() { RemoteLock.Enter(); }

void TDataSession::EndRemoteCall() {
    ShrinkBuffer(Request);
    ShrinkBuffer(Reply);
    // What a shrunk reply no longer holds is never read.
    ReplyEnd = std::min(ReplyEnd, static_cast<int32_t>(Reply.size()));
    // ReplyEnd has to be cut first, as it is the limit here. After a reply of 100000 bytes read up
    // to 90000, both end at 65536.
    ReplyRead = std::min(ReplyRead, ReplyEnd);
    RemoteLock.Leave();
}

void TDataSession::EnsureConnected() {
    if (Client == nullptr) RaiseNotConnected();
    if (!Client->IsConnected()) RestoreConnection();
}

void TDataSession::RestoreConnection() {
    if (Client == nullptr) RaiseNotConnected();
    Client->RestoreConnection(*this);
}

void TDataSession::RenewRemoteState() {
    // Counted before anything is sent, so that a renewal that breaks off halfway also tells
    // ExecuteRequest that the old handles are void.
    ++RemoteRenewals_;
    SendSessionParams();
    // Passwords go ahead of the directories and cursors, as the server may need them to open the
    // tables again.
    for (const std::string& password : RemotePasswords) SendTextRequest(REQUEST_ADDPASSWORD, password);
    for (const auto& directory : Directories) {
        // A directory the server never opened for us (a query's result) has
        // no handle to renew.
        if (directory->RemoteHandle == 0) continue;
        TRemoteCall call(*this, REQUEST_OPENDATADIR);
        call.AddText(directory->DatabaseName);
        if (RemoteEngineVersion >= ServerVersionKeepTablesOpen) call.AddBool(directory->KeepTablesOpen);
        call.Execute();
        directory->RemoteHandle = call.ReadInt32();
    }
    // Table cursors first; a statement then renews its result's cursor.
    for (const auto& directory : Directories)
        if (directory->RemoteHandle != 0)
            for (TCursorServices* cursor : std::vector<TCursorServices*>(directory->Cursors())) cursor->RenewRemote();
    // Both loops walk a copy of the directory's list, because RenewRemote could add or remove
    // entries and so invalidate the iterators of the original.
    for (const auto& directory : Directories)
        if (directory->RemoteHandle != 0)
            for (TStatementBase* statement : std::vector<TStatementBase*>(directory->Statements()))
                statement->RenewRemote();
}

void TDataSession::BeginRequestBody() {
    // Drops the values of the previous call and leaves zeroed room for the header in front, so the
    // body can grow behind it without being moved later.
    Request.assign(FrameHeaderSize, 0);
    RequestEnd = FrameHeaderSize;
}

// A value is its 4-byte length in the machine's byte order followed by its bytes: "abc" takes 7
// bytes, an empty value 4. A negative size is sent as empty, and data may be null when there is
// nothing to copy. The buffer grows before the copy, since resizing may move it.
void TDataSession::AppendRequestValue(const void* data, int32_t size) {
    if (size < 0) size = 0;
    Request.resize(static_cast<std::size_t>(RequestEnd) + 4 + static_cast<std::size_t>(size));
    std::memcpy(Request.data() + RequestEnd, &size, 4);
    if (size > 0) std::memcpy(Request.data() + RequestEnd + 4, data, static_cast<std::size_t>(size));
    RequestEnd += 4 + size;
}

// Appends the count, then all descriptors, then each field's slot, with a blob's bytes as one more
// value right behind its slot. Two fields of which one is a blob make 1 + 2 + 2 + 1 = 6 values; an
// empty blob still sends its value, so the reader can rely on the sequence.
void TDataSession::AppendFieldDefsAndRecord(int32_t count, std::span<const uint8_t> descriptors,
                                            std::span<const uint8_t> record,
                                            std::span<const std::span<const uint8_t>> blobs) {
    struct TPiece {
        const uint8_t* Slot;
        std::size_t SlotSize;
        bool IsBlob;
        std::span<const uint8_t> Blob;
    };
    // Everything is checked before the first value goes in.
    if (count < 0 || count > UINT16_MAX || descriptors.size() / FieldDescSize < static_cast<std::size_t>(count))
        Engine_.RaiseError(VDB_INVALIDFLDTYPE);
    std::vector<TPiece> pieces;
    for (int32_t i = 0; i < count; ++i) {
        TFieldDesc field;
        std::memcpy(&field, descriptors.data() + static_cast<std::size_t>(i) * FieldDescSize, FieldDescSize);
        // A slot has one byte in front of its data. With offset 10 and a data size of 8 it covers
        // bytes 10 to 18, so the record must have at least 19.
        const std::size_t size = std::size_t{field.DataSize} + 1;
        if (std::size_t{field.Offset} + size > record.size()) Engine_.RaiseError(VDB_INVALIDFLDTYPE);
        TPiece piece{record.data() + field.Offset, size, field.DataType == TYPE_BLOB, {}};
        if (piece.IsBlob) {
            int32_t length = 0;
            uint32_t entry = 0;
            // A blob's slot holds its length in bytes 1 to 4 and its entry in blobs in bytes 5 to
            // 8, hence at least 8 data bytes. The entry is looked at only when the length is above
            // zero.
            if (field.DataSize < 8) Engine_.RaiseError(VDB_INVALIDFLDTYPE);
            std::memcpy(&length, piece.Slot + 1, 4);
            std::memcpy(&entry, piece.Slot + 5, 4);
            if (length < 0) Engine_.RaiseError(VDB_INVALIDFLDTYPE);
            if (length > 0) {
                if (entry >= blobs.size() || static_cast<std::size_t>(length) > blobs[entry].size())
                    Engine_.RaiseError(VDB_INVALIDFLDTYPE);
                // This is a view and no copy, so the caller's blobs must stay in place until the
                // values are appended below. An entry may be longer than the blob; only the given
                // length is sent.
                piece.Blob = blobs[entry].first(static_cast<std::size_t>(length));
            }
        }
        pieces.push_back(piece);
    }
    // The check above limits the count to 65535, so these 16 bits hold it completely, though a
    // count above 32767 looks negative in this type.
    const auto count16 = static_cast<int16_t>(count);
    AppendRequestValue(&count16, 2);
    for (int32_t i = 0; i < count; ++i)
        AppendRequestValue(descriptors.data() + static_cast<std::size_t>(i) * FieldDescSize, FieldDescSize);
    for (const TPiece& piece : pieces) {
        AppendRequestValue(piece.Slot, static_cast<int32_t>(piece.SlotSize));
        if (piece.IsBlob) AppendRequestValue(piece.Blob.data(), static_cast<int32_t>(piece.Blob.size()));
    }
}

void TDataSession::PackRequest() {
    if (Client == nullptr) RaiseNotConnected();
    // The length passed is that of the values alone, without the room for the header. Values must
    // all be in by now, because the next step sends Request as it stands.
    Client->PackRequest(*this, RequestCode, Request, RequestEnd - FrameHeaderSize, LastRequestHeader);
}

void TDataSession::SendRequest() {
    if (Client == nullptr) RaiseNotConnected();
    Client->SendRequest(*this, Request);
}

uint16_t TDataSession::ReceiveReply(int32_t& callbackKind) {
    if (Client == nullptr) RaiseNotConnected();
    callbackKind = 0;
    ReplyStatus = 0;
    Client->ReceiveReply(*this, Reply, ReplyEnd, ReplyStatus, callbackKind);
    // Keeps the reported length within the buffer, as the later reads check against ReplyEnd and
    // not against the vector. A reply shorter than a header leaves the read position at its end,
    // so the first read raises an error instead of taking header bytes for a value.
    ReplyEnd = std::clamp<int32_t>(ReplyEnd, 0, static_cast<int32_t>(Reply.size()));
    ReplyRead = std::min(FrameHeaderSize, ReplyEnd);
    // A callback's first value is its kind, which the client has read.
    if (ReplyStatus == VDB_REMOTECALLBACK && ReplyEnd - ReplyRead >= 4) ReadReplyValue(nullptr, 0);
    return ReplyStatus;
}

void TDataSession::ExecuteRequest(TRemoteCallbackHandler* handler) {
    // Answering a callback packs requests of its own: the retry sends the
    // request of the call again, not the last answer.
    const std::vector<uint8_t> frame = Request;
    const TRequestCode code = RequestCode;
    const TFrameHeader header = LastRequestHeader;
    // Makes at most two attempts. An error status from the server is no failed exchange and is not
    // retried, since Execute checks it only after this returns; an Exception thrown by the handler
    // does count as one. A lost REQUEST_GETUSER is sent again, a lost REQUEST_APPENDRECORD raises
    // VDB_REMOTECOMMLOST, as it may have been carried out already.
    for (bool retried = false;; retried = true) {
        try {
            SendRequest();
            // Runs after each send, so a handler must expect a second call when the request is
            // repeated.
            if (handler != nullptr) handler->RequestSent(*this);
            int32_t kind = 0;
            uint16_t status = ReceiveReply(kind);
            while (status == VDB_REMOTECALLBACK && handler != nullptr && handler->AnswerCallback(*this, kind))
                status = ReceiveReply(kind);
            // The server waits for an answer nobody gives: the connection is
            // out of step and goes; the caller raises the callback status.
            if (status == VDB_REMOTECALLBACK) Disconnect();
            return;
        } catch (const EAbort&) {
            // The owner stopped the wait: nothing is sent again.
            throw;
        } catch (const Exception&) {
            if (retried) throw;
        }
        // Noted before the reconnect, as RenewRemoteState raises the count during it. The
        // connection is restored even for a request that is not repeated, so the session is usable
        // again after the error.
        const int32_t renewals = RemoteRenewals_;
        RestoreConnection();
        // A renewed session gave new handles: the frame's are no longer the server's.
        if (!IsRepeatable(code) || renewals != RemoteRenewals_)
            Engine_.RaiseError(VDB_REMOTECOMMLOST, {.RemoteAddress = GetServerAddress()});
        // Calls made during the reconnect or for a callback use these same three members, so all
        // of them go back to what the first attempt sent.
        Request = frame;
        RequestCode = code;
        LastRequestHeader = header;
    }
}

// Returns the value's full length even when less was copied, and always moves past the whole
// value. Reading 10 bytes with a capacity of 4 copies 4, returns 10 and moves 14 ahead. Null with
// capacity 0 skips a value.
int32_t TDataSession::ReadReplyValue(void* dest, int32_t capacity) {
    int32_t length = 0;
    if (ReplyRead < 0 || ReplyEnd - ReplyRead < 4) Engine_.RaiseError(VDB_UNCOMPRESS);
    std::memcpy(&length, Reply.data() + ReplyRead, 4);
    // The length is compared with what is left and not added to the position, as a huge length
    // would overflow the sum.
    if (length < 0 || ReplyEnd - ReplyRead - 4 < length) Engine_.RaiseError(VDB_UNCOMPRESS);
    const int32_t copied = std::min(length, std::max(capacity, 0));
    if (copied > 0 && dest != nullptr) std::memcpy(dest, Reply.data() + ReplyRead + 4, static_cast<std::size_t>(copied));
    ReplyRead += 4 + length;
    return length;
}

void TDataSession::CheckReplyStatus() {
    if (ReplyStatus != 0) RaiseReplyError();
}

void TDataSession::RaiseReplyError() {
    // The context comes as far as the reply holds it: a short reply still
    // raises the server's error, never a reading error of its own.
    std::array<std::string, ErrorContextTexts> texts;
    std::size_t read = 0;
    try {
        // ReadReplyMessage cuts a long text where ReadReplyText would raise. A damaged value ends
        // the loop with the texts read so far, and the others stay empty.
        for (; read < ErrorContextTexts && ReplyEnd - ReplyRead >= 4; ++read) texts[read] = ReadReplyMessage(*this);
    } catch (const EVdbEngineError&) {
    }
    int32_t line = 0;
    int32_t column = 0;
    TLockHolder holder;
    if (RemoteEngineVersion >= ServerVersionErrorPosition) {
        // When the reply ends early, line and column keep their 0 and the holder its defaults.
        try {
            ReadReplyExactly(*this, &line, 4);
            ReadReplyExactly(*this, &column, 4);
            // A refused lock's holder follows when its connection was lost.
            if (ReplyEnd - ReplyRead >= 8) {
                int32_t lost = 0;
                int32_t seconds = -1;
                ReadReplyExactly(*this, &lost, 4);
                ReadReplyExactly(*this, &seconds, 4);
                // Seconds count only for a lost connection: lost 1 with 30 gives 30, lost 0 with
                // 30 gives -1. Anything below -1 becomes -1.
                holder = {.ConnectionLost = lost == 1, .FreeInSeconds = lost == 1 ? std::max(seconds, -1) : -1};
            }
        } catch (const EVdbEngineError&) {
        }
    }
    Engine_.RaiseError(ReplyStatus, {.RemoteAddress = GetServerAddress(),
                                     .UserName = texts[0],
                                     .DatabaseName = texts[1],
                                     .TableName = texts[2],
                                     .FieldName = texts[3],
                                     .IndexName = texts[4],
                                     .Message = texts[5],
                                     .ProcedureName = texts[6],
                                     .EventName = texts[7],
                                     .Line = line,
                                     .Column = column,
                                     .LockHolder = holder});
}

// A local session has no server and gives an empty text. Without a client the configured address
// stands in, so error messages can still name the server.
std::string TDataSession::GetServerAddress() const {
    if (!Remote_) return {};
    return Client != nullptr ? Client->GetServerAddress() : RemoteAddress;
}

void TDataSession::SetSocketError(int32_t socketError) { Engine_.SetLastSocketError(socketError); }

// --- TRemoteCall ---------------------------------------------------------------------------------

TRemoteCall::TRemoteCall(TDataSession& session, TRequestCode code) : Session(session) {
    Session.BeginRemoteCall();
    try {
        // Must come before the request code and body are set: a reconnect makes calls of its own,
        // which would overwrite both.
        Session.EnsureConnected();
        Session.SetRequestCode(code);
        Session.BeginRequestBody();
    } catch (...) {
        // The destructor does not run for an object whose constructor throws, so the lock has to
        // be left here.
        Session.EndRemoteCall();
        throw;
    }
}

TRemoteCall::~TRemoteCall() { Session.EndRemoteCall(); }

TRemoteCall& TRemoteCall::Add(const void* data, int32_t size) {
    Session.AppendRequestValue(data, size);
    return *this;
}

TRemoteCall& TRemoteCall::AddText(std::string_view text) {
    return Add(text.data(), static_cast<int32_t>(text.size()));
}

// ExecuteRequest returns normally with any status, including a callback nobody answered. The check
// at the end turns each one but 0 into an exception, so the Read calls only ever see a successful
// reply.
void TRemoteCall::Execute(TRemoteCallbackHandler* handler) {
    Session.PackRequest();
    Session.ExecuteRequest(handler);
    Session.CheckReplyStatus();
}

uint8_t TRemoteCall::ReadByte() {
    uint8_t value = 0;
    ReadExactly(&value, 1);
    return value;
}

int16_t TRemoteCall::ReadInt16() {
    int16_t value = 0;
    ReadExactly(&value, 2);
    return value;
}

int32_t TRemoteCall::ReadInt32() {
    int32_t value = 0;
    ReadExactly(&value, 4);
    return value;
}

std::string TRemoteCall::ReadText() { return ReadReplyText(Session); }

std::string TRemoteCall::ReadBytes() { return ReadReplyBytes(Session); }

void TRemoteCall::ReadExactly(void* dest, int32_t size) { ReadReplyExactly(Session, dest, size); }

// The returned length is the value's full one, so a longer value is refused as well as a shorter
// one: a 2-byte value read as a 32-bit number raises. The read position has moved past it by then.
void ReadReplyExactly(TDataSession& session, void* dest, int32_t size) {
    if (session.ReadReplyValue(dest, size) != size) session.Engine().RaiseError(VDB_UNCOMPRESS);
}

// Raises on a text that is too long, where ReadReplyMessage cuts it. Values that may be longer are
// read with ReadReplyBytes.
std::string ReadReplyText(TDataSession& session) {
    std::string text = ReadReplyBytes(session);
    if (text.size() > MaxSessionText) session.Engine().RaiseError(VDB_UNCOMPRESS);
    return text;
}

std::string ReadReplyMessage(TDataSession& session) { return CutUtf8(ReadReplyBytes(session), MaxSessionText); }

// Looks at the length without moving the read position, to size the string; ReadReplyValue then
// reads the same value and moves on. The length is checked before the string is made, so a damaged
// one raises instead of allocating up to 2 GB.
std::string ReadReplyBytes(TDataSession& session) {
    const std::vector<uint8_t>& reply = session.ReplyFrame();
    const int32_t at = session.ReplyPosition();
    int32_t length = 0;
    if (at < 0 || session.ReplyLength() - at < 4) session.Engine().RaiseError(VDB_UNCOMPRESS);
    std::memcpy(&length, reply.data() + at, 4);
    if (length < 0 || session.ReplyLength() - at - 4 < length) session.Engine().RaiseError(VDB_UNCOMPRESS);
    std::string text(static_cast<std::size_t>(length), '\0');
    session.ReadReplyValue(text.data(), length);
    return text;
}

}  // namespace vesora
