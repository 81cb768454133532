// The server's sockets: a listener bound to one IPv4 address (or all) and
// port, and the accepted connections it hands to connection threads.
//
// Each accepted connection runs on a thread of its own. Threads come from a
// small cache: a thread whose connection ended waits for the next one while
// fewer than the cache size are waiting, and ends otherwise. Closing the
// listener stops accepting, shuts every open connection down (their reads
// and writes then fail at once), and joins every thread it started, so once
// Close returns no connection thread of this listener runs.
//
// A connection is closed from any thread with Close, which shuts it down but
// leaves the descriptor to its owner, so that a descriptor number is never
// reused while another thread may still read from it.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace vesora {

class TDataClientSocket {
public:
    TDataClientSocket(int descriptor, std::string remoteAddress);
    ~TDataClientSocket();
    TDataClientSocket(const TDataClientSocket&) = delete;
    TDataClientSocket& operator=(const TDataClientSocket&) = delete;

    const std::string& RemoteAddress() const { return RemoteAddress_; }
    bool Connected() const { return Connected_; }
    // Waits until data (or the end of the connection) can be read, at most
    // timeoutMs (negative: without limit). False when the time ran out.
    bool WaitForData(int timeoutMs);
    // Reads at most count bytes; 0 when the connection ended or failed, which
    // also marks it disconnected.
    int32_t ReceiveBuf(void* buffer, int32_t count);
    // Sends all bytes unless the connection fails; the bytes sent.
    int32_t SendBuf(const void* buffer, int32_t count);
    // Shuts the connection down; safe from any thread, any number of times.
    void Close();

private:
    const int Descriptor;
    const std::string RemoteAddress_;
    std::atomic<bool> Connected_{true};
};

// What a connection thread runs for one accepted connection; it returns when
// the connection is over. `terminated` becomes true when the listener closes.
using TConnectionRunner = std::function<void(TDataClientSocket& socket, const std::atomic<bool>& terminated)>;

struct TListenerOptions {
    std::string Address;  // dotted IPv4 address; empty = all addresses
    int32_t Port = 0;     // 0 = a port the system chooses
    int32_t ThreadCacheSize = 0;
    int32_t MaxConnections = 0;  // open connections at most; one beyond is closed at once; 0 = no limit
};

class TBindServerSocket {
public:
    TBindServerSocket() = default;
    ~TBindServerSocket();  // closes
    TBindServerSocket(const TBindServerSocket&) = delete;
    TBindServerSocket& operator=(const TBindServerSocket&) = delete;

    // Binds, listens and starts accepting; EDatabaseError when the address
    // cannot be used (busy port, unknown address). A runner that is empty
    // closes each connection at once.
    void Open(const TListenerOptions& options, TConnectionRunner runner);
    void Close();
    bool Active() const { return Active_; }
    // The port bound by the last Open (the system's choice for port 0).
    int32_t BoundPort() const { return BoundPort_; }
    // Connections open right now.
    std::size_t ConnectionCount() const;

private:
    struct TWorker {
        std::thread Thread;
        bool Finished = false;  // set under Mutex as the thread leaves
    };

    void AcceptLoop();
    void Dispatch(std::shared_ptr<TDataClientSocket> socket);
    void WorkerLoop(TWorker& worker);
    void ReapFinished();

    TListenerOptions Options;
    TConnectionRunner Runner;
    int ListenDescriptor = -1;
    int WakeDescriptor = -1;  // eventfd that interrupts the accept loop
    std::atomic<bool> Active_{false};
    std::atomic<bool> Terminated{false};
    int32_t BoundPort_ = 0;
    std::thread AcceptThread;

    mutable std::mutex Mutex;  // guards everything below
    std::condition_variable WorkAvailable;
    std::list<std::unique_ptr<TWorker>> Workers;
    std::vector<std::shared_ptr<TDataClientSocket>> Pending;  // accepted, waiting for an idle thread
    std::set<std::shared_ptr<TDataClientSocket>> Open_;
    std::size_t IdleCount = 0;
};

}  // namespace vesora
