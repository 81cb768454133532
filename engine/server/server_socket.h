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
//
// Until its thread calls LoginCompleted, a connection counts as waiting for
// its login. The listener caps those per peer address and in all, so that
// peers that connect and never log in cannot take every place. A connection
// beyond either cap takes the place of the oldest one within that cap that
// has not sent a byte yet (a client starts speaking as soon as it is
// connected, so a peer that keeps reconnecting and never speaks only ever
// pushes out its own kind); when every one within the cap has spoken, the
// newcomer is closed as it is accepted. Either way the listener's refusal
// handler is told the address of the connection closed.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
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
    // Whether the peer has closed or reset its end, or the connection was
    // closed here; does not wait and reads nothing, so it may be asked while
    // a request is served and the client's next frame is still unread.
    bool PeerClosed() const;
    // Shuts the connection down; safe from any thread, any number of times.
    void Close();
    // The peer has logged in: the connection no longer counts against the
    // caps of connections waiting for a login. Only the first call counts.
    void LoginCompleted();
    // Set by the connection's thread while it serves a request: a client
    // whose request is under way is never pushed out for a newcomer.
    std::atomic<bool> Serving{false};
    // Whether the listener pushed the connection out for a newcomer: its
    // thread then answers with a refusal before it ends.
    bool PushedOut() const { return PushedOut_; }
    // Sends the connection's last bytes, also once it was shut for reading;
    // never waits for a client that does not read.
    void SendLast(const void* buffer, std::size_t count);

private:
    friend class TBindServerSocket;

    const int Descriptor;
    const std::string RemoteAddress_;
    std::atomic<bool> Connected_{true};
    // Set once a byte has been received.
    std::atomic<bool> Spoken{false};
    std::atomic<bool> PushedOut_{false};
    // Set by the listener while the connection counts as waiting for its login.
    std::atomic<bool> AwaitingLogin{false};
    // The listener's count of accepted connections when this one came.
    uint64_t Sequence = 0;
    class TBindServerSocket* Listener = nullptr;
};

// What a connection thread runs for one accepted connection; it returns when
// the connection is over. `terminated` becomes true when the listener closes.
using TConnectionRunner = std::function<void(TDataClientSocket& socket, const std::atomic<bool>& terminated)>;

struct TListenerOptions {
    std::string Address;  // dotted IPv4 address; empty = all addresses
    int32_t Port = 0;     // 0 = a port the system chooses
    int32_t ThreadCacheSize = 0;
    int32_t MaxConnections = 0;  // open connections at most; one beyond is closed at once; 0 = no limit
    // Connections waiting for their login, from one address and in all; one
    // beyond is closed at once. 0 = no limit.
    int32_t MaxAwaitingLoginPerAddress = 0;
    int32_t MaxAwaitingLogin = 0;
    // Told the address of each connection closed for the caps above; runs on
    // the accept thread and must not block.
    std::function<void(const std::string& address)> OnRefused;
    // The reply a newcomer closed for the caps above is sent first, so that
    // its client reads why (the listener's owner packs it); none when empty.
    std::vector<uint8_t> RefusalFrame;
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
    friend class TDataClientSocket;

    struct TWorker {
        std::thread Thread;
        bool Finished = false;  // set under Mutex as the thread leaves
    };

    void AcceptLoop();
    void Dispatch(std::shared_ptr<TDataClientSocket> socket);
    void WorkerLoop(TWorker& worker);
    void ReapFinished();
    // The connection's login wait ends (login or end of the connection).
    void LeaveLoginWait(const std::string& address);
    // Under Mutex: the connection waiting for its login to close for a new
    // one, from the address when one is given: the oldest that has not sent
    // a byte, else the oldest of those whose thread waits for their client;
    // null when none does.
    std::shared_ptr<TDataClientSocket> OldestWaiting(const std::string* address) const;
    // Under Mutex: the connection no longer waits for its login and is shut.
    void Evict(TDataClientSocket& socket);
    // Closes a newcomer refused for the caps, its refusal frame sent first.
    void Refuse(TDataClientSocket& socket) const;
    // Under Mutex: open connections not yet shut.
    std::size_t LiveCount() const;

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
    std::map<std::string, int32_t> AwaitingByAddress;
    int32_t AwaitingTotal = 0;
    uint64_t Accepted = 0;
};

}  // namespace vesora
