// The engine session: created and freed by the engine object, one per session
// component and one per client connection of a database server. It carries the
// settings the table layer reads (change detection, flushing, record-lock
// retries, lock protocol, progress steps), the private directory, and, for a
// remote session, the state of its connection. A session is used by one
// thread at a time; RemoteLock serialises its remote calls.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/thread_timer.h"
#include "platform/os/critical_section.h"

namespace vesora {

class TDataEngine;

enum class TLockProtocol : uint8_t { lpPessimistic = 0, lpOptimistic = 1 };

class TDataSession {
public:
    explicit TDataSession(TDataEngine& engine);
    ~TDataSession();
    TDataSession(const TDataSession&) = delete;
    TDataSession& operator=(const TDataSession&) = delete;

    TDataEngine& Engine() const { return Engine_; }

    // Marks or unmarks the session as driven by component code (triggers,
    // server procedures); nothing when the mark already has the value.
    void SetComponentContext(bool value);
    bool ComponentContext() const { return ComponentContext_; }

    // True when the engine runs as a server and the session is not driven by
    // component code: names then resolve through the server, which checks rights.
    bool IsServerSession() const;

    // The least percentage between two progress reports: 100 div
    // ProgressSteps, or 100 when ProgressSteps is 0.
    int32_t GetProgressStepPercent() const;

    // The private directory, or the current directory when none is set, with
    // a trailing path delimiter.
    std::string GetPrivateDir() const;

    std::string Name;
    std::string PrivateDirectory;       // the system's temporary directory at creation
    uint16_t ProgressSteps = 20;
    bool ForceBufferFlush = false;      // flush table files to the system after header, descriptor and cut writes
    bool StrictChangeDetection = false; // when off, a cache miss takes the table's read lock
    uint8_t LockRetryCount = 15;        // record, whole-table and semaphore lock retries
    uint16_t LockWaitTime = 100;        // milliseconds between those retries
    TLockProtocol LockProtocol = TLockProtocol::lpPessimistic;
    bool Remote = false;
    int32_t RemoteEngineVersion = 0;    // the server's engine version x 10000
    int32_t LastAutoIncValue = 0;       // written by the cursor after each insert

    // The current reply frame of a remote call and its length.
    std::vector<uint8_t> ReplyFrame;
    int32_t ReplyLength = 0;

    TCriticalSection RemoteLock;
    TThreadTimer KeepAliveTimer;        // created disabled

private:
    TDataEngine& Engine_;
    bool ComponentContext_ = false;
};

}  // namespace vesora
