// The database server: one object per engine that runs as a server. It owns
// the two listeners (the main port, where remote sessions work with
// databases, and the admin port, where administrators manage the server),
// the registries of the sessions of both ports, the configuration, the log
// writer, the dead-session sweep and the scheduler with its event runs.
//
// Locks, never held while waiting on a socket:
//   SessionLock  the main-port session list and its counts; every registry
//                operation holds it for its whole run, notifications
//                included, and the sweep holds it for the whole sweep. A
//                session leaves the list under it, but is freed (its tables
//                closed, its transaction rolled back) only once the outermost
//                registry operation has let it go: a slow free never keeps a
//                new connection from registering its session.
//   AdminLock    the admin session list.
//   ListenerLock starting and stopping the main listener (the engine's
//                thread and administrators); stopping joins the main port's
//                threads, none of which ever takes it.
//   EventLock    the runs of scheduled events; the configuration's lock is
//                taken under it, never the other way.
//   LogLock      log entries and the log hooks; innermost: entries are written
//                under the other locks, and nothing is locked under it.
// The configuration has its own lock. The registry reads the configuration's
// settings before taking its own locks, and the configuration never calls
// into the registry, so the configuration lock and the registry's locks
// never nest.
//
// Destruction stops the timers, waits for the scheduled events that are
// running, then stops both listeners (which joins every connection thread;
// from then on nothing restarts the main one), then saves and frees the
// configuration and frees the sessions: nothing that a thread could still
// use goes before the thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/cipher_context.h"
#include "engine/core/data_server.h"
#include "engine/server/base_session.h"
#include "engine/server/configuration.h"
#include "engine/server/log_record.h"
#include "engine/server/login_throttle.h"
#include "engine/server/server_clock.h"
#include "engine/server/server_socket.h"
#include "platform/os/critical_section.h"

namespace vesora {

class TDataEngine;
class TScheduledEventThread;

// Makes the main-port session of a new connection.
using TSessionFactory = std::function<std::unique_ptr<TBaseSession>(TDataServer& server)>;

// What the server is built with beyond the engine's settings.
struct TServerEnvironment {
    // The system clock when empty.
    std::shared_ptr<TServerClock> Clock;
    // A TServerSession when empty.
    TSessionFactory MainSessionFactory;
    // What each accepted connection of either port runs on its thread. The
    // defaults serve it with a TServerThread or a TAdminThread.
    TConnectionRunner MainConnection;
    TConnectionRunner AdminConnection;
    // Open connections per listener at most (0: no limit); one beyond is
    // closed at once, so that connections that never send anything cannot
    // take every thread. Keep it above the configuration's MaxConnections.
    int32_t MaxSocketsPerListener = 128;
    // A connection that has not logged in this long after it was accepted
    // is closed (0: only the connection time-out applies). Connections not
    // yet logged in are capped per address and, per listener, in all (0: no
    // cap); keep the second below MaxSocketsPerListener, so that logged-in
    // sessions and the administrator always find a place.
    int32_t LoginDeadlineMs = 10000;
    int32_t MaxAwaitingLoginPerAddress = 16;
    int32_t MaxAwaitingLogin = 64;
    // Sessions on both ports at most; replaces the stored configuration's
    // value (and is saved with it) when above 0, so that a setting of the
    // server program wins over the value an administrator stored earlier.
    int32_t MaxConnections = 0;
    // For request handling: the longest request frame accepted once a
    // session has logged in, and the folder outside the databases where
    // clients' backups, restores, imports and exports may read and write.
    int32_t MaxFrameSize = 16 << 20;
    std::string ExchangeFolder;
    // How failed logins slow the next attempts from their address, and the
    // wait itself (empty: the connection's thread sleeps, waking when the
    // server stops).
    TLoginThrottleSettings LoginThrottle;
    std::function<void(int64_t milliseconds)> LoginPause;
    // A dead session that holds a transaction or locks is rolled back and
    // freed after this many seconds for its client to reattach (0: only the
    // configuration's expiry applies); one that holds nothing keeps it.
    int32_t HeldDeadSessionGraceSeconds = 60;
};

// What a reconnecting client finds under the session handle it gives.
enum class TReconnectLookup {
    NotFound,  // no such handle, or the session of another client process or thread
    Busy,      // still attached to another connection, which has just been closed
    Free,      // detached: ReconnectSession may take it
};

// What GetSessionInfo reports of one main-port session.
struct TSessionInfo {
    uint32_t Handle = 0;
    TDateTime Created = 0;
    TDateTime LastConnected = 0;
    std::string UserName;
    std::string CurrentAddress;
    bool Encrypted = false;
    std::string LastAddress;
};

class TDataServer final : public TServerObject {
public:
    // Stores the settings, prepares the wire cipher, loads the configuration
    // (raising EDatabaseError when its file is damaged or unreadable) and
    // starts the dead-session and schedule timers. Both listeners stay closed.
    TDataServer(TDataEngine& engine, const TServerSettings& settings, TServerEnvironment environment = {});
    ~TDataServer() override;

    // --- Listeners --------------------------------------------------------------
    // Failures are logged and raised again.
    void StartServer() override;  // only while stopped; fires the engine's server-start hook
    void StopServer();            // only while started; fires the server-stop hook
    void StartAdminServer() override;
    void StopAdminServer();
    // The ports actually bound (the system's choice where 0 was asked).
    int32_t MainListenPort() const { return MainListener.BoundPort(); }
    int32_t AdminListenPort() const { return AdminListener.BoundPort(); }

    // --- Log ------------------------------------------------------------------------
    void LogEvent(const TLogEntry& entry);
    // An entry of the server itself, dated now.
    void LogEvent(TLogKind kind, uint8_t category, const std::string& text);
    int32_t GetLogCount();
    TLogRecord GetLogRecord(int32_t number);

    // --- Figures ----------------------------------------------------------------------
    // Whole seconds since the main listener started; -1 while it is stopped.
    int64_t GetUpTime();
    TDateTime GetUtcDateTime() { return Clock_->UtcNow(); }
    double GetMemoryUsage() const { return 0.0; }
    int32_t GetSessionCount();
    // 0 while the main listener is closed.
    int32_t GetConnectedSessionCount();

    // --- Main-port session registry -----------------------------------------------
    // Creates, registers and attaches the session of a new connection and
    // runs its NotifyConnect. The session belongs to the registry.
    TBaseSession* AddSession(TSessionConnection& connection);
    void SetSessionUser(TBaseSession* session, const std::string& userName);
    // Reattaches the session of that handle to the connection. When it is
    // still attached elsewhere, that connection is closed and busy is set
    // (the caller waits and tries again, outside any lock).
    bool ReconnectSession(TSessionConnection& connection, uint32_t handle, bool& busy);
    // The first look of a reconnection, in the main-port registry or the
    // admin one: whether the session of that handle belongs to the
    // connection's client and is free, and its user, without taking it. A
    // session still attached elsewhere has that connection closed.
    TReconnectLookup LookupReconnectSession(TSessionConnection& connection, uint32_t handle, bool admin,
                                            std::string& userName);
    // The connection ended: a logged-in session stays as a dead session, any
    // other is freed.
    bool DisconnectSession(TBaseSession* session);
    // Logs out and frees the session.
    bool RemoveSession(TBaseSession* session);
    // An administrator's disconnection and removal of the session of a
    // handle; false when no main-port session has it. A session that a
    // connection thread serves is never freed under that thread: its socket
    // is closed at once, and the thread's end (DisconnectSession) completes
    // the disconnection, or the removal, once it has let go. A dead session
    // is removed at once.
    bool DisconnectSessionByHandle(uint32_t handle);
    bool RemoveSessionByHandle(uint32_t handle);
    // Session n, 1 = the first; false outside 1..count.
    bool GetSessionInfo(int32_t number, TSessionInfo& info);
    bool CanAcceptConnection();
    // The dead-session sweep (the timer runs it).
    void RemoveDeadSessions();
    // Gives the dead-session timer the configuration's current interval.
    void UpdateDeadSessionTimer();
    // What the others are told of a lock they were refused: whether a dead
    // session holds it, and in how many seconds the sweep will let it go.
    TLockHolder FindLockHolder(const std::string& dataFile, int32_t recordNumber);

    // --- Admin session registry --------------------------------------------------------
    TBaseSession* AddAdminSession(TSessionConnection& connection);
    void SetAdminSessionUser(TBaseSession* session, const std::string& userName);
    bool ReconnectAdminSession(TSessionConnection& connection, uint32_t handle, bool& busy);
    bool DisconnectAdminSession(TBaseSession* session);
    bool RemoveAdminSession(TBaseSession* session);

    // --- Notifications, through the engine's hooks ----------------------------------------
    void* DoServerConnect(bool encrypted, const std::string& address);
    void DoServerReconnect(bool encrypted, const std::string& address, void* userData);
    void DoServerLogin(const std::string& userName, void* userData);
    void DoServerLogout(void*& userData);
    void DoServerDisconnect(void* userData, const std::string& lastAddress);

    // --- Scheduler (scheduled_events.cpp) ----------------------------------------------------
    // The schedule timer's handler, every 60 seconds: starts each idle event
    // that is due, and joins the threads of the runs that have ended.
    void CheckScheduledEvents();
    // Sets the event's running flag and starts its run on a thread the
    // server owns; nothing when the event is missing or already running, or
    // the server is going.
    void StartScheduledEvent(const std::string& eventName);

    // --- Parts -------------------------------------------------------------------------------
    TDataEngine& Engine() const { return Engine_; }
    TServerClock& Clock() const { return *Clock_; }
    TConfiguration& Configuration() const { return *Configuration_; }
    const TServerSettings& Settings() const { return Settings_; }
    const TServerEnvironment& Environment() const { return Environment_; }
    // The prepared wire cipher; each connection takes a private copy.
    const TCipherContext& CipherContext() const { return CipherContext_; }
    TLoginThrottle& LoginThrottle() { return *LoginThrottle_; }

private:
    using TSessionList = std::vector<std::unique_ptr<TBaseSession>>;

    // A main-port session out of the list, waiting to be freed.
    struct TSessionToFree {
        std::unique_ptr<TBaseSession> Session;
        std::string UserName;
        // The sweep's entry, logged once the session is freed (as an error
        // when freeing fails); without it a failure is logged by FreeSession.
        std::optional<TLogEntry> SweepEntry;
    };
    // Holds SessionLock for one registry operation; the outermost one frees
    // the sessions taken out of the list after letting the lock go.
    class TRegistryOperation;

    void StartListener(TBindServerSocket& listener, bool admin);
    std::vector<uint8_t> RefusalFrame(uint16_t status);
    // Logs a connection closed for the caps of connections waiting for their
    // login, once per port, address and minute.
    void LogLoginWaitRefusal(const std::string& address, bool admin);
    // The ports' connection runners: the environment's, or a TServerThread
    // and a TAdminThread.
    TConnectionRunner MainRunner();
    TConnectionRunner AdminRunner();
    void StopServerLocked();
    // Under the list's lock: the position of the session, or the list's end.
    static TSessionList::iterator Find(TSessionList& list, const TBaseSession* session);
    static TSessionList::iterator FindHandle(TSessionList& list, uint32_t handle);
    static uint32_t NewHandle(TSessionList& list);
    // Frees a session that has left the registry; a failure is logged with
    // the user who was logged in.
    void FreeSession(std::unique_ptr<TBaseSession> session, const std::string& userName,
                     const char* failureText);
    // Under the session lock: logs out and unregisters the session, and
    // leaves it to be freed once the lock is let go.
    void RemoveRegistered(TSessionList::iterator found);
    // Under the session lock: takes the session out of the list, to be freed
    // when the outermost registry operation ends.
    void Unlink(TSessionList::iterator found, std::string userName, std::optional<TLogEntry> sweepEntry = {});
    void FreeUnlinked(TSessionToFree& unlinked);
    // Joins the threads of the runs that have ended, or of every run (and
    // then starts no more).
    void JoinEventThreads(bool all);
    bool Reconnect(TSessionList& list, TSessionConnection& connection, uint32_t handle, bool& busy,
                   TBaseSession*& session);

    TDataEngine& Engine_;
    TServerSettings Settings_;
    TServerEnvironment Environment_;
    std::shared_ptr<TServerClock> Clock_;
    TCipherContext CipherContext_;

    TBindServerSocket MainListener;
    TBindServerSocket AdminListener;
    // Serialises starting and stopping the main listener (the engine's thread
    // and administrators); once the server is going, nothing starts it.
    std::mutex ListenerLock;
    bool ListenersClosed = false;
    std::atomic<bool> Stopped{true};
    std::atomic<TDateTime> StartTime{0};

    TCriticalSection SessionLock;
    TSessionList Sessions;
    int32_t RegistryDepth = 0;                  // under SessionLock
    std::vector<TSessionToFree> SessionsToFree;  // under SessionLock
    int32_t ConnectedCount = 0;
    TCriticalSection AdminLock;
    TSessionList AdminSessions;
    TCriticalSection LogLock;
    std::mutex RefusalLock;  // innermost but for LogLock
    std::map<std::string, TDateTime> RefusalsLogged;  // by port and address

    std::unique_ptr<TConfiguration> Configuration_;
    std::unique_ptr<TLoginThrottle> LoginThrottle_;
    std::unique_ptr<TServerTimer> DeadSessionTimer;
    std::unique_ptr<TServerTimer> ScheduleTimer;
    // The runs of scheduled events; innermost but for the configuration's
    // and the log's locks.
    std::mutex EventLock;
    std::vector<std::unique_ptr<TScheduledEventThread>> EventThreads;
    bool EventsClosed = false;
};

// Makes the engine create a TDataServer, with this environment, whenever it
// starts as a server engine.
void InstallDataServer(TDataEngine& engine, TServerEnvironment environment = {});

}  // namespace vesora
