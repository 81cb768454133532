/*
 * Runs the server object: a listener for clients and one for administrators, a registry of
 * sessions for each, and a log handed on to the engine. A connection's session is added or taken
 * over, and when the connection ends it is either kept for a later reconnection or dropped. Two
 * timers sweep the dead sessions and check the scheduled events. Work on the main registry goes
 * through TRegistryOperation, which holds SessionLock and frees dropped sessions once the
 * outermost operation has left it. Admin sessions are simpler and are freed under AdminLock.
 */
#include "engine/server/data_server.h"

#include <algorithm>

#include "engine/core/data_engine.h"
#include "engine/core/date_arithmetic.h"
#include "engine/core/digest.h"
#include "engine/core/os_services.h"
#include "engine/core/text_routines.h"
#include "engine/core/wire_frame.h"
#include "engine/server/admin_thread.h"
#include "engine/server/scheduled_events.h"
#include "engine/server/secure_random.h"
#include "engine/server/server_session.h"
#include "engine/server/server_thread.h"
#include "platform/os/built_in_settings.h"
#include "platform/os/native_path.h"
#include "platform/os/utf8_text.h"

namespace vesora {

namespace {

constexpr uint32_t ScheduleInterval = 60'000;  // ms
constexpr const char* DefaultConfigFileName = "dbsrvr";
constexpr const char* ConfigExtension = ".scf";

// Cuts every byte up to the space, so tabs and line ends go too: "\t cfg \n" becomes "cfg", and a
// blank text becomes empty. The cast matters for UTF-8: bytes from 0x80 would be negative in a
// signed char and be cut as well.
std::string Trimmed(std::string_view text) {
    while (!text.empty() && static_cast<unsigned char>(text.front()) <= ' ')
        text.remove_prefix(1);
    while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ')
        text.remove_suffix(1);
    return std::string(text);
}

// For example, "Starting", false, an empty address and port 5000 give "Starting server on all
// addresses and port 5000".
std::string ListenerText(const char* verb, bool admin, const std::string& address, int32_t port) {
    std::string text = std::string(verb) + (admin ? " admin server" : " server");
    if (address.empty())
        text += " on all addresses and port ";
    else
        text += " on address " + address + " and port ";
    return text + std::to_string(port);
}

// A timer handler must not let an exception reach the timer's thread.
template <typename Work>
void Guarded(Work&& work) {
    // Whatever is thrown disappears here without a trace, so work whose failure should be known
    // must log it itself. The destructors and the log hook below rely on this too.
    try {
        work();
    } catch (...) {
    }
}

}  // namespace

// --- Creation and destruction --------------------------------------------------------------

TDataServer::TDataServer(TDataEngine& engine, const TServerSettings& settings, TServerEnvironment environment)
    : Engine_(engine), Settings_(settings), Environment_(std::move(environment)) {
    // The clock comes first: the login throttle, the configuration, both timers and the time
    // stamps of the log use it. The environment can supply its own in place of the system's.
    Clock_ = Environment_.Clock ? Environment_.Clock : std::make_shared<TSystemClock>();
    LoginThrottle_ = std::make_unique<TLoginThrottle>(*Clock_, Environment_.LoginThrottle);
    Settings_.ServerName = CutUtf8(settings.ServerName, MaxConfigText);
    Settings_.Description = CutUtf8(settings.Description, MaxConfigText);

    // The password is digested so that the cipher gets a key of fixed length, 16 bytes, however
    // long or short the password is.
    const TDigest digest = MD5OfString(Settings_.EncryptionPassword);
    CipherContext_ = Engine_.CryptoInit(digest.data(), static_cast<int32_t>(digest.size()));

    // A blank name falls back to the default, which becomes "dbsrvr.scf" once the extension is
    // added.
    std::string fileName = Trimmed(settings.ConfigFileName);
    if (fileName.empty()) fileName = DefaultConfigFileName;
    fileName = vdblb::ChangeOrAddFileExt(fileName, ConfigExtension, ConfigExtension);
    Settings_.ConfigFileName = fileName;
    if (Settings_.ConfigPassword.empty())
        Settings_.ConfigPassword = std::string(settings::kServerConfigPassword);

    // The configuration logs through this server, possibly while it loads, so the clock that
    // LogEvent reads has to exist by now.
    Configuration_ = std::make_unique<TConfiguration>(
        Engine_, *Clock_,
        [this](TLogKind kind, uint8_t category, const std::string& text) { LogEvent(kind, category, text); });
    // The name and the password must both be set before LoadFromFile, which needs them to find and
    // read the file.
    Configuration_->SetFileName(fileName);
    Configuration_->SetPassword(Settings_.ConfigPassword);
    Configuration_->LoadFromFile();
    Configuration_->CheckTempDirectory();
    // A limit from the environment replaces the configured one; zero or less leaves that alone.
    // The field has 16 bits, so 100000 is stored as 65535 rather than wrapping round.
    if (Environment_.MaxConnections > 0) {
        TServerConfig config;
        Configuration_->GetConfig(config);
        if (config.MaxConnections != Environment_.MaxConnections) {
            config.MaxConnections = static_cast<uint16_t>(std::min(Environment_.MaxConnections, 65535));
            Configuration_->ModifyConfig(config);
        }
    }

    // The timers come last because their handlers read the configuration and walk the sessions.
    // Each gets its handler and interval before it is enabled.
    DeadSessionTimer = Clock_->CreateTimer();
    DeadSessionTimer->SetOnTimer([this] { Guarded([this] { RemoveDeadSessions(); }); });
    UpdateDeadSessionTimer();
    DeadSessionTimer->SetEnabled(true);
    ScheduleTimer = Clock_->CreateTimer();
    ScheduleTimer->SetOnTimer([this] { Guarded([this] { CheckScheduledEvents(); }); });
    ScheduleTimer->SetInterval(ScheduleInterval);
    ScheduleTimer->SetEnabled(true);
}

// The order is a chain of dependencies. The timers go first so that no new sweep or event starts,
// then the event threads end, then the listeners close, and only then is the configuration saved
// and released. The sessions left over are freed at the end.
TDataServer::~TDataServer() {
    ScheduleTimer.reset();
    DeadSessionTimer.reset();
    // Running events use the configuration and the log: they end first.
    JoinEventThreads(true);
    {
        std::lock_guard guard(ListenerLock);
        // The variant without locking is called because ListenerLock is already held.
        Guarded([this] { StopServerLocked(); });
        // Set under the same lock, so a StartServer that was waiting for it finds the flag and
        // returns instead of opening the listener again.
        ListenersClosed = true;
    }
    Guarded([this] { StopAdminServer(); });
    Configuration_->SaveToFile();
    Configuration_.reset();
    // Newest first; a session that fails to free is dropped all the same.
    auto freeAll = [](TCriticalSection& lock, TSessionList& list) {
        // The session leaves the list before it is freed, so one that throws cannot keep the loop
        // going for ever. Here the lock stays held while sessions are freed, unlike in
        // TRegistryOperation.
        TCriticalSectionGuard guard(lock);
        while (!list.empty()) {
            std::unique_ptr<TBaseSession> session = std::move(list.back());
            list.pop_back();
            Guarded([&session] { session->FreeResources(); });
        }
    };
    freeAll(SessionLock, Sessions);
    freeAll(AdminLock, AdminSessions);
}

// --- Listeners -------------------------------------------------------------------------------

// A reply of the status alone, as the first frame of a connection travels:
// plain, its error context empty.
std::vector<uint8_t> TDataServer::RefusalFrame(uint16_t status) {
    std::vector<uint8_t> frame(FrameHeaderSize, 0);
    try {
        PackFrame(Engine_, frame, 0, status, TFrameOptions{});
    } catch (const std::exception&) {
        // An empty frame stands for one that could not be packed; the failure does not stop the
        // listener from starting.
        frame.clear();
    }
    return frame;
}

// The admin flag picks the address, port, thread cache and runner, while the connection limits
// from the environment apply to both ports alike. The entry is logged before the open, so the log
// shows the attempt even when opening fails.
void TDataServer::StartListener(TBindServerSocket& listener, bool admin) {
    const std::string& address = admin ? Settings_.AdminAddress : Settings_.MainAddress;
    const int32_t port = admin ? Settings_.AdminPort : Settings_.MainPort;
    LogEvent(TLogKind::Information, lcListenerStart, ListenerText("Starting", admin, address, port));
    listener.Open(TListenerOptions{.Address = address,
                                   .Port = port,
                                   .ThreadCacheSize =
                                       admin ? Settings_.AdminThreadCacheSize : Settings_.MainThreadCacheSize,
                                   .MaxConnections = Environment_.MaxSocketsPerListener,
                                   .MaxAwaitingLoginPerAddress = Environment_.MaxAwaitingLoginPerAddress,
                                   .MaxAwaitingLogin = Environment_.MaxAwaitingLogin,
                                   .OnRefused = [this, admin](const std::string& peer) {
                                       LogLoginWaitRefusal(peer, admin);
                                   },
                                   .RefusalFrame = RefusalFrame(VDB_REMOTEMAXCONNECT)},
                  admin ? AdminRunner() : MainRunner());
}

// Logs at most one refusal a minute for each address and port. Refusals of one address after 0, 20
// and 61 seconds give entries at 0 and 61.
void TDataServer::LogLoginWaitRefusal(const std::string& address, bool admin) {
    const TDateTime now = Clock_->Now();
    {
        std::lock_guard guard(RefusalLock);
        // TDateTime counts in days, so a minute is 1/1440.
        constexpr TDateTime Minute = 1.0 / (24 * 60);
        // Entries older than a minute go, so the map stays as small as the
        // refusals of the last minute.
        std::erase_if(RefusalsLogged, [&](const auto& entry) { return now - entry.second >= Minute; });
        // An entry already there keeps its old time, so a steady stream of refusals does not put
        // off the next log entry. The prefix keeps the two ports apart for the same address.
        if (!RefusalsLogged.emplace((admin ? "admin " : "main ") + address, now).second) return;
    }
    // Logged after RefusalLock is released, so a slow log hook does not hold up other refusals at
    // this lock.
    LogEvent(TLogEntry{.Time = now,
                       .Kind = TLogKind::Warning,
                       .Category = lcConnectionRefused,
                       .Text = std::string("Connection rejected, too many connections waiting for a login on the ") +
                               (admin ? "admin" : "main") + " port",
                       .RemoteAddress = address});
}

// Unless the environment supplies a runner, each connection gets a TServerThread that lives as
// long as its ClientExecute call. The lambda holds a bare pointer to this server, which is why the
// destructor closes the listeners before the members go.
TConnectionRunner TDataServer::MainRunner() {
    if (Environment_.MainConnection) return Environment_.MainConnection;
    return [this](TDataClientSocket& socket, const std::atomic<bool>& terminated) {
        TServerThread thread(*this, socket, terminated);
        thread.ClientExecute();
    };
}

// Works as MainRunner does, with the environment's admin runner or a TAdminThread.
TConnectionRunner TDataServer::AdminRunner() {
    if (Environment_.AdminConnection) return Environment_.AdminConnection;
    return [this](TDataClientSocket& socket, const std::atomic<bool>& terminated) {
        TAdminThread thread(*this, socket, terminated);
        thread.ClientExecute();
    };
}

// Does nothing when the server already runs or is being destroyed. If opening the listener throws,
// Stopped is still true, so a later call can try again.
void TDataServer::StartServer() {
    std::lock_guard guard(ListenerLock);
    if (!Stopped || ListenersClosed) return;
    try {
        StartListener(MainListener, false);
        // Set before Stopped is cleared, because GetUpTime uses StartTime as soon as it sees the
        // server running.
        StartTime = Clock_->Now();
        Stopped = false;
        Engine_.FireServerStart();
    } catch (const std::exception& error) {
        LogEvent(TLogKind::Error, lcListenerStart,
                 std::string("Internal error starting server [") + error.what() + "]");
        throw;
    }
}

void TDataServer::StopServer() {
    std::lock_guard guard(ListenerLock);
    StopServerLocked();
}

// The caller must hold ListenerLock; StopServer and the destructor both do. Stopped is set before
// the listener closes, so GetUpTime gives -1 from then on.
void TDataServer::StopServerLocked() {
    if (Stopped) return;
    try {
        LogEvent(TLogKind::Information, lcListenerStop,
                 ListenerText("Stopping", false, Settings_.MainAddress, Settings_.MainPort));
        Stopped = true;
        MainListener.Close();
        Engine_.FireServerStop();
    } catch (const std::exception& error) {
        LogEvent(TLogKind::Error, lcListenerStop,
                 std::string("Internal error stopping server [") + error.what() + "]");
        throw;
    }
}

// The admin side has no flag like Stopped: whether it runs is read from the listener itself. A
// failure is logged and then passed on to the caller.
void TDataServer::StartAdminServer() {
    try {
        StartListener(AdminListener, true);
    } catch (const std::exception& error) {
        LogEvent(TLogKind::Error, lcListenerStart,
                 std::string("Internal error starting admin server [") + error.what() + "]");
        throw;
    }
}

void TDataServer::StopAdminServer() {
    if (!AdminListener.Active()) return;
    try {
        LogEvent(TLogKind::Information, lcListenerStop,
                 ListenerText("Stopping", true, Settings_.AdminAddress, Settings_.AdminPort));
        AdminListener.Close();
    } catch (const std::exception& error) {
        LogEvent(TLogKind::Error, lcListenerStop,
                 std::string("Internal error stopping admin server [") + error.what() + "]");
        throw;
    }
}

// --- Log ---------------------------------------------------------------------------------------

void TDataServer::LogEvent(const TLogEntry& entry) {
    // LogLock is the innermost lock: entries are written while ListenerLock or AdminLock is held,
    // so code running under LogLock must not wait for either of those.
    TCriticalSectionGuard guard(LogLock);
    // A failing log hook must not fail what is being logged.
    Guarded([&] { Engine_.FireServerLogEvent(PackLogRecord(entry)); });
}

// The short form stamps the current time and leaves the address, user and session handle at their
// defaults.
void TDataServer::LogEvent(TLogKind kind, uint8_t category, const std::string& text) {
    LogEvent(TLogEntry{.Time = Clock_->Now(), .Kind = kind, .Category = category, .Text = text});
}

// The lock covers this call alone, so records may be added between asking for the count and
// fetching one by number.
int32_t TDataServer::GetLogCount() {
    TCriticalSectionGuard guard(LogLock);
    return Engine_.GetServerLogCount();
}

TLogRecord TDataServer::GetLogRecord(int32_t number) {
    TCriticalSectionGuard guard(LogLock);
    TLogRecord record{};
    Engine_.GetServerLogRecord(number, record);
    return record;
}

// Registry operations nest (an administrator's disconnection ends in
// DisconnectSession; SessionLock is recursive), so the sessions they take
// out of the list wait for the outermost one. Freeing closes a session's
// tables and rolls back its transaction, which can take long; meanwhile
// other threads register, find and count sessions.
class TDataServer::TRegistryOperation {
public:
    // The depth is guarded by SessionLock, so it changes only between Enter and Leave.
    explicit TRegistryOperation(TDataServer& server) : Server(server) {
        Server.SessionLock.Enter();
        ++Server.RegistryDepth;
    }
    // Only the outermost operation takes the list. When DisconnectSessionByHandle calls
    // DisconnectSession the depth goes 1, 2, then back to 1, where nothing is freed, and to 0,
    // where the swap happens. The swap leaves the shared list empty, so no other thread can free
    // the same sessions. Each one is guarded, since an exception leaving a destructor would end
    // the program.
    ~TRegistryOperation() {
        std::vector<TSessionToFree> unlinked;
        if (--Server.RegistryDepth == 0) unlinked.swap(Server.SessionsToFree);
        Server.SessionLock.Leave();
        for (TSessionToFree& session : unlinked)
            Guarded([&] { Server.FreeUnlinked(session); });
    }
    TRegistryOperation(const TRegistryOperation&) = delete;
    TRegistryOperation& operator=(const TRegistryOperation&) = delete;

private:
    TDataServer& Server;
};

// --- Figures -----------------------------------------------------------------------------------

int64_t TDataServer::GetUpTime() {
    // -1 tells a stopped server from one started less than a second ago, which gives 0.
    if (Stopped) return -1;
    return vdblb::SecondsBetween(StartTime, Clock_->Now());
}

// Counts the sessions that lost their connection and are kept for a reconnection, but not those
// already unlinked and waiting to be freed.
int32_t TDataServer::GetSessionCount() {
    TRegistryOperation operation(*this);
    return static_cast<int32_t>(Sessions.size());
}

int32_t TDataServer::GetConnectedSessionCount() {
    if (!MainListener.Active()) return 0;
    TRegistryOperation operation(*this);
    // ConnectedCount must move in step with attaching and detaching: AddSession and
    // ReconnectSession raise it, DisconnectSession and RemoveRegistered lower it if the session
    // was attached.
    return ConnectedCount;
}

// The limit is read before the registry is locked. With a limit of 100, a count of 99 gives true
// and 100 gives false; dead sessions do not count.
bool TDataServer::CanAcceptConnection() {
    TServerConfig config;
    Configuration_->GetConfig(config);
    TRegistryOperation operation(*this);
    return ConnectedCount < config.MaxConnections;
}

// --- Registries ----------------------------------------------------------------------------------

TDataServer::TSessionList::iterator TDataServer::Find(TSessionList& list, const TBaseSession* session) {
    // The pointer is compared and not followed, so a session that has already left the list is
    // simply not found. The caller must hold the list's lock.
    return std::find_if(list.begin(), list.end(),
                        [session](const auto& entry) { return entry.get() == session; });
}

TDataServer::TSessionList::iterator TDataServer::FindHandle(TSessionList& list, uint32_t handle) {
    return std::find_if(list.begin(), list.end(),
                        [handle](const auto& entry) { return entry->Handle() == handle; });
}

uint32_t TDataServer::NewHandle(TSessionList& list) {
    // Draws until the value is free in this list, so handles are unique per port, not across both.
    // The caller must keep the lock from here until the session is in the list, or two sessions
    // could draw the same handle.
    for (;;) {
        const uint32_t handle = SecureRandomNonZero32();
        if (FindHandle(list, handle) == list.end()) return handle;
    }
}

void TDataServer::FreeSession(std::unique_ptr<TBaseSession> session, const std::string& userName,
                              const char* failureText) {
    // Owns the session, which is destroyed on return whether or not its resources could be freed.
    // The user name comes separately because callers blank it in the session first. The failure
    // text brings the opening bracket, as in "Internal error removing session [disk full]".
    std::string failure;
    try {
        session->FreeResources();
        return;
    } catch (const std::exception& error) {
        failure = error.what();
    } catch (...) {
        failure = "unknown error";
    }
    LogEvent(TLogEntry{.Time = Clock_->Now(),
                       .Kind = TLogKind::Error,
                       .Category = lcConnectionClosed,
                       .Text = std::string(failureText) + failure + "]",
                       .RemoteAddress = session->LastAddress(),
                       .UserName = userName,
                       .SessionHandle = session->Handle()});
}

// Takes the session out of the list without freeing it. This must run inside a TRegistryOperation,
// whose end empties SessionsToFree. The owner is moved before the erase, so erasing destroys an
// empty pointer, and the iterator cannot be used afterwards.
void TDataServer::Unlink(TSessionList::iterator found, std::string userName, std::optional<TLogEntry> sweepEntry) {
    SessionsToFree.push_back(TSessionToFree{.Session = std::move(*found),
                                            .UserName = std::move(userName),
                                            .SweepEntry = std::move(sweepEntry)});
    Sessions.erase(found);
}

// Runs after the lock is released. A session without a sweep entry is logged only if freeing it
// fails; one removed by the sweep is logged either way, with the entry prepared there turned into
// an error on failure.
void TDataServer::FreeUnlinked(TSessionToFree& unlinked) {
    if (!unlinked.SweepEntry) {
        FreeSession(std::move(unlinked.Session), unlinked.UserName, "Internal error removing session [");
        return;
    }
    TLogEntry& entry = *unlinked.SweepEntry;
    try {
        unlinked.Session->FreeResources();
    } catch (const std::exception& error) {
        entry.Kind = TLogKind::Error;
        entry.Text = std::string("Internal error removing dead session [") + error.what() + "]";
    } catch (...) {
        entry.Kind = TLogKind::Error;
        entry.Text = "Internal error removing dead session [unknown error]";
    }
    // The session is destroyed before its entry is written, so the log reports a removal that is
    // complete.
    unlinked.Session.reset();
    LogEvent(entry);
}

TBaseSession* TDataServer::AddSession(TSessionConnection& connection) {
    // Made before the lock: a new session reads the configuration.
    std::unique_ptr<TBaseSession> session = Environment_.MainSessionFactory
                                                ? Environment_.MainSessionFactory(*this)
                                                : std::make_unique<TServerSession>(*this);
    TRegistryOperation operation(*this);
    session->SetHandle(NewHandle(Sessions));
    // An empty name marks a session without a login, which DisconnectSession drops instead of
    // keeping it for a reconnection.
    session->SetUserName({});
    // The plain pointer is taken before ownership moves into the list; it stays valid as long as
    // the session is registered and not yet freed.
    TBaseSession* added = session.get();
    Sessions.push_back(std::move(session));
    added->ConnectionChanged(connection);
    added->Attach(connection);
    ++ConnectedCount;
    added->NotifyConnect();
    return added;
}

// The session may have been removed in the meantime, so it is looked up first and an unknown one
// is ignored. User "Ann" with handle 7 logs in under the name "Ann_7", which the handle keeps
// distinct among the sessions.
void TDataServer::SetSessionUser(TBaseSession* session, const std::string& userName) {
    TRegistryOperation operation(*this);
    if (Find(Sessions, session) == Sessions.end()) return;
    session->SetUserName(userName);
    session->LoggedIn(userName + "_" + std::to_string(session->Handle()), userName);
    session->NotifyLogin();
}

// Steps shared by both ports, under the list's lock: the session of the
// handle, when it belongs to the same client and is free to take.
bool TDataServer::Reconnect(TSessionList& list, TSessionConnection& connection, uint32_t handle, bool& busy,
                            TBaseSession*& session) {
    // The caller must hold the list's lock. There are three outcomes: true with the session set,
    // when it is free to take; false with busy set, when another connection still has it; and
    // plain false, when the handle is unknown, belongs to another client or is already this
    // connection's.
    busy = false;
    const auto found = FindHandle(list, handle);
    if (found == list.end()) return false;
    TBaseSession* candidate = found->get();
    // The handle alone is not enough: the client's identity, compared without regard to case, and
    // its thread value must both match.
    if (!EqualNamesNoCase(candidate->ClientIdentity(), connection.ClientIdentity()) ||
        candidate->ClientThreadValue() != connection.ClientThreadValue())
        return false;
    if (candidate->IsAttached()) {
        // Attached to this very connection already: nothing to take over.
        if (candidate->Connection() == &connection) return false;
        // The old connection is told to close, but the session stays attached until that has run
        // its course. Hence the busy answer: a later try can find it detached.
        candidate->Connection()->CloseConnection();
        busy = true;
        return false;
    }
    session = candidate;
    return true;
}

TReconnectLookup TDataServer::LookupReconnectSession(TSessionConnection& connection, uint32_t handle, bool admin,
                                                     std::string& userName) {
    // Applies the tests of a reconnection without attaching anything, and passes out the user name
    // only for a free session. It is not without effect, though: a matching session that is still
    // attached has its old connection closed. A plain guard is enough, as no session is unlinked
    // here.
    TCriticalSectionGuard guard(admin ? AdminLock : SessionLock);
    TBaseSession* session = nullptr;
    bool busy = false;
    if (Reconnect(admin ? AdminSessions : Sessions, connection, handle, busy, session)) {
        userName = session->UserName();
        return TReconnectLookup::Free;
    }
    return busy ? TReconnectLookup::Busy : TReconnectLookup::NotFound;
}

// The tests run again here, since an earlier lookup released the lock and the session may have
// been taken or removed since. ConnectedCount rises again because the disconnection lowered it.
bool TDataServer::ReconnectSession(TSessionConnection& connection, uint32_t handle, bool& busy) {
    TRegistryOperation operation(*this);
    TBaseSession* session = nullptr;
    if (!Reconnect(Sessions, connection, handle, busy, session)) return false;
    session->ConnectionChanged(connection);
    session->Attach(connection);
    ++ConnectedCount;
    session->NotifyReconnect();
    return true;
}

// A session marked for removal goes entirely and one without a login is unlinked; one with a user
// name is only detached and stays listed as dead, so the client can come back to it. False means
// that the session was not registered.
bool TDataServer::DisconnectSession(TBaseSession* session) {
    TRegistryOperation operation(*this);
    const auto found = Find(Sessions, session);
    if (found == Sessions.end()) return false;
    if (session->RemovalRequested()) {
        RemoveRegistered(found);
        return true;
    }
    // The attachment must be tested before Detach, or the count would not be lowered.
    if (session->IsAttached()) --ConnectedCount;
    session->Detach();
    if (session->UserName().empty()) Unlink(found, {});
    return true;
}

// Unlike DisconnectSession, this drops the session even when a user is logged in. The caller must
// not use the pointer after a true result.
bool TDataServer::RemoveSession(TBaseSession* session) {
    TRegistryOperation operation(*this);
    const auto found = Find(Sessions, session);
    if (found == Sessions.end()) return false;
    RemoveRegistered(found);
    return true;
}

// Must be called inside a TRegistryOperation with an iterator that is still valid. The user name
// is saved before it is blanked, so that a failure while freeing can still be logged under it.
void TDataServer::RemoveRegistered(TSessionList::iterator found) {
    TBaseSession* session = found->get();
    const std::string userName = session->UserName();
    session->SetUserName({});
    if (session->IsAttached()) --ConnectedCount;
    session->Detach();
    Unlink(found, userName);
}

bool TDataServer::DisconnectSessionByHandle(uint32_t handle) {
    TRegistryOperation operation(*this);
    const auto found = FindHandle(Sessions, handle);
    if (found == Sessions.end()) return false;
    TBaseSession* session = found->get();
    // An attached session only has its connection closed here; it is detached when that connection
    // ends. One already detached goes straight to DisconnectSession, which keeps it listed if it
    // has a user name and no removal was requested.
    if (session->IsAttached()) {
        session->Connection()->CloseConnection();
        return true;
    }
    return DisconnectSession(session);
}

bool TDataServer::RemoveSessionByHandle(uint32_t handle) {
    TRegistryOperation operation(*this);
    const auto found = FindHandle(Sessions, handle);
    if (found == Sessions.end()) return false;
    TBaseSession* session = found->get();
    // While a connection is attached the session is only marked. The mark is set before the close,
    // so the DisconnectSession that follows finds it and removes the session instead of keeping it
    // as dead.
    if (session->IsAttached()) {
        session->RequestRemoval();
        session->Connection()->CloseConnection();
        return true;
    }
    RemoveRegistered(found);
    return true;
}

// The number is a place in the list counted from 1, not a handle, and it shifts when earlier
// sessions leave. With three sessions, 3 reads the entry at index 2, while 0 and 4 return false
// and leave the info untouched.
bool TDataServer::GetSessionInfo(int32_t number, TSessionInfo& info) {
    TRegistryOperation operation(*this);
    if (number < 1 || static_cast<std::size_t>(number) > Sessions.size()) return false;
    const TBaseSession& session = *Sessions[static_cast<std::size_t>(number) - 1];
    info = TSessionInfo{.Handle = session.Handle(),
                        .Created = session.CreatedTime(),
                        .LastConnected = session.LastConnectedTime(),
                        .UserName = session.UserName(),
                        .CurrentAddress = session.CurrentAddress(),
                        .Encrypted = session.Encrypted(),
                        .LastAddress = session.LastAddress()};
    return true;
}

// Removes sessions without a connection for three reasons: too many of them, dead for too long, or
// holding a transaction or locks beyond the grace. Starting over after each removal is also needed
// because erasing invalidates the iterator.
void TDataServer::RemoveDeadSessions() {
    TServerConfig config;
    Configuration_->GetConfig(config);
    const TDateTime now = Clock_->Now();
    TRegistryOperation operation(*this);
    // Each removal starts the walk again, counting the dead from the first.
    for (bool removed = true; removed;) {
        removed = false;
        int32_t dead = 0;
        for (auto it = Sessions.begin(); it != Sessions.end(); ++it) {
            TBaseSession& session = **it;
            if (session.IsAttached()) continue;
            ++dead;
            // Dead sessions are counted in list order, so the later ones exceed the limit: with a
            // limit of 2 and three dead, the third is removed, and the next walk counts only two.
            const bool beyondLimit = dead > config.MaxDeadSessions;
            const int64_t deadFor = vdblb::SecondsBetween(session.LastConnectedTime(), now);
            const int32_t grace = Environment_.HeldDeadSessionGraceSeconds;
            // Zero switches expiry off. The comparison is strict: with a limit of 300 a session
            // goes at 301 seconds, not at 300.
            const bool expired = config.DeadSessionExpires != 0 && deadFor > config.DeadSessionExpires;
            // The grace applies only to sessions that block others; a grace of zero leaves them to
            // the two ordinary limits.
            const bool holding = grace > 0 && deadFor > grace && session.HoldsTransactionOrLocks();
            if (!beyondLimit && !expired && !holding) continue;
            // The entry is built while the session is still listed and travels with it, to be
            // logged by FreeUnlinked once the session is gone.
            TLogEntry entry{.Time = now,
                            .Kind = TLogKind::Warning,
                            .Category = lcDeadSession,
                            .Text = beyondLimit || expired
                                        ? "Dead session removed"
                                        : "Dead session holding a transaction or locks rolled back and removed",
                            .RemoteAddress = session.LastAddress(),
                            .UserName = session.UserName(),
                            .SessionHandle = session.Handle()};
            // A failing logout notice changes the entry to an error but does not save the session:
            // it is unlinked either way.
            try {
                session.NotifyLogout();
            } catch (const std::exception& error) {
                entry.Kind = TLogKind::Error;
                entry.Text = std::string("Internal error removing dead session [") + error.what() + "]";
            }
            Unlink(it, session.UserName(), std::move(entry));
            removed = true;
            break;
        }
    }
}

// Tells a client waiting for a record whether the lock belongs to a session that lost its
// connection and when it should come free. Holders that are still attached are passed over, so for
// them the default answer is returned.
TLockHolder TDataServer::FindLockHolder(const std::string& dataFile, int32_t recordNumber) {
    TServerConfig config;
    Configuration_->GetConfig(config);
    const TDateTime now = Clock_->Now();
    const int32_t grace = Environment_.HeldDeadSessionGraceSeconds;
    TRegistryOperation operation(*this);
    for (const auto& session : Sessions) {
        if (session->IsAttached() || !session->HoldsLockOn(dataFile, recordNumber)) continue;
        TLockHolder holder{.ConnectionLost = true};
        // Without a sweep nothing lets it go but the administrator.
        if (config.DeadSessionInterval == 0) return holder;
        const int64_t deadFor = vdblb::SecondsBetween(session->LastConnectedTime(), now);
        // The sweep removes a session once it is dead for longer than its
        // limit, every second while a grace applies.
        const int64_t sweep = grace > 0 ? 1 : config.DeadSessionInterval;
        // The limit is the shorter of the grace and the expiry, whichever of them are set; -1
        // means that neither applies, and then no time is given.
        int64_t limit = -1;
        if (grace > 0) limit = grace;
        if (config.DeadSessionExpires != 0 && (limit < 0 || config.DeadSessionExpires < limit))
            limit = config.DeadSessionExpires;
        // With a grace of 30, an expiry of 300 and 12 seconds dead, the answer is 30 + 1 - 12 =
        // 19. Without a grace, an interval of 60 and 100 seconds dead give 300 + 60 - 100 = 260.
        // The clamp keeps an overdue session at 1 second and caps the figure at a day.
        if (limit >= 0)
            holder.FreeInSeconds = static_cast<int32_t>(std::clamp<int64_t>(limit + sweep - deadFor, 1, 86400));
        return holder;
    }
    return {};
}

void TDataServer::UpdateDeadSessionTimer() {
    TServerConfig config;
    Configuration_->GetConfig(config);
    // A dead session's locks go within a second of its grace: the others
    // are told when the lock will be free, and a sweep of the sessions is
    // cheap beside the time users would otherwise wait.
    uint32_t seconds = config.DeadSessionInterval;
    const int32_t grace = Environment_.HeldDeadSessionGraceSeconds;
    // An interval of zero stays zero even with a grace, which matches FindLockHolder, where zero
    // means that no sweep will free the lock.
    if (seconds != 0 && grace > 0) seconds = 1;
    // The configuration counts in seconds and the timer in milliseconds, so 30 becomes 30000.
    DeadSessionTimer->SetInterval(seconds * 1000);
}

// Admin sessions do not touch ConnectedCount, so they take no place from the client limit. The
// lock is held from drawing the handle until the session is listed, which keeps the handle unique.
TBaseSession* TDataServer::AddAdminSession(TSessionConnection& connection) {
    TCriticalSectionGuard guard(AdminLock);
    auto session = std::make_unique<TAdminSession>(*this);
    session->SetHandle(NewHandle(AdminSessions));
    TBaseSession* added = session.get();
    AdminSessions.push_back(std::move(session));
    added->Attach(connection);
    return added;
}

void TDataServer::SetAdminSessionUser(TBaseSession* session, const std::string& userName) {
    TCriticalSectionGuard guard(AdminLock);
    if (Find(AdminSessions, session) != AdminSessions.end()) session->SetUserName(userName);
}

// Uses the same tests as the main port, but there is no count to raise and no notice to send.
bool TDataServer::ReconnectAdminSession(TSessionConnection& connection, uint32_t handle, bool& busy) {
    TCriticalSectionGuard guard(AdminLock);
    TBaseSession* session = nullptr;
    if (!Reconnect(AdminSessions, connection, handle, busy, session)) return false;
    session->Attach(connection);
    return true;
}

// A session with a user name stays listed for a reconnection; one without is freed at once, still
// under AdminLock, as there is no deferred list on this side.
bool TDataServer::DisconnectAdminSession(TBaseSession* session) {
    TCriticalSectionGuard guard(AdminLock);
    const auto found = Find(AdminSessions, session);
    if (found == AdminSessions.end()) return false;
    session->Detach();
    if (session->UserName().empty()) {
        std::unique_ptr<TBaseSession> owned = std::move(*found);
        AdminSessions.erase(found);
        FreeSession(std::move(owned), {}, "Internal error removing admin session [");
    }
    return true;
}

// Drops the session whether or not a user is logged in. The name is copied before it is blanked,
// so the log entry for a failure can still carry it.
bool TDataServer::RemoveAdminSession(TBaseSession* session) {
    TCriticalSectionGuard guard(AdminLock);
    const auto found = Find(AdminSessions, session);
    if (found == AdminSessions.end()) return false;
    const std::string userName = session->UserName();
    session->SetUserName({});
    session->Detach();
    std::unique_ptr<TBaseSession> owned = std::move(*found);
    AdminSessions.erase(found);
    FreeSession(std::move(owned), userName, "Internal error removing admin session [");
    return true;
}

// --- Notifications ----------------------------------------------------------------------------

void* TDataServer::DoServerConnect(bool encrypted, const std::string& address) {
    return Engine_.FireServerConnect(encrypted, address);
}

void TDataServer::DoServerReconnect(bool encrypted, const std::string& address, void* userData) {
    Engine_.FireServerReconnect(encrypted, address, userData);
}

void TDataServer::DoServerLogin(const std::string& userName, void* userData) {
    Engine_.FireServerLogin(userName, userData);
}

// The pointer is passed by reference, so the hook can replace or clear it for the notices that
// follow.
void TDataServer::DoServerLogout(void*& userData) {
    Engine_.FireServerLogout(userData);
}

void TDataServer::DoServerDisconnect(void* userData, const std::string& lastAddress) {
    Engine_.FireServerDisconnect(userData, lastAddress);
}

// --- Installation -----------------------------------------------------------------------------------

void InstallDataServer(TDataEngine& engine, TServerEnvironment environment) {
    // The factory keeps its own copy of the environment and copies it again for each server it
    // makes, so it can be called more than once. For the same reason it must not move the
    // environment into a server.
    engine.SetServerFactory(
        [environment = std::move(environment)](
            TDataEngine& owner, const TServerSettings& settings) -> std::unique_ptr<TServerObject> {
            return std::make_unique<TDataServer>(owner, settings, environment);
        });
}

}  // namespace vesora
