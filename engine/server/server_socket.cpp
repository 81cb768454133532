#include "engine/server/server_socket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/os/exceptions.h"

namespace vesora {

namespace {

// Deep enough that a burst of reconnecting peers does not fill it before the
// accept loop takes them, which would make a user's connection wait for its
// SYN to be sent again.
constexpr int ListenBacklog = 512;

std::string PeerAddress(const sockaddr_in& address) {
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &address.sin_addr, text, sizeof text);
    return text;
}

}  // namespace

// --- Accepted connections -----------------------------------------------------------------

TDataClientSocket::TDataClientSocket(int descriptor, std::string remoteAddress)
    : Descriptor(descriptor), RemoteAddress_(std::move(remoteAddress)) {}

TDataClientSocket::~TDataClientSocket() {
    ::close(Descriptor);
}

bool TDataClientSocket::WaitForData(int timeoutMs) {
    if (!Connected_) return true;
    pollfd poll{.fd = Descriptor, .events = POLLIN, .revents = 0};
    for (;;) {
        const int ready = ::poll(&poll, 1, timeoutMs);
        if (ready >= 0) return ready > 0;
        if (errno != EINTR) return true;
    }
}

int32_t TDataClientSocket::ReceiveBuf(void* buffer, int32_t count) {
    if (!Connected_ || count <= 0) return 0;
    for (;;) {
        const ssize_t got = ::recv(Descriptor, buffer, static_cast<std::size_t>(count), 0);
        if (got > 0) {
            Spoken = true;
            return static_cast<int32_t>(got);
        }
        if (got < 0 && errno == EINTR) continue;
        Connected_ = false;
        return 0;
    }
}

int32_t TDataClientSocket::SendBuf(const void* buffer, int32_t count) {
    const auto* bytes = static_cast<const uint8_t*>(buffer);
    int32_t sent = 0;
    while (Connected_ && sent < count) {
        const ssize_t done =
            ::send(Descriptor, bytes + sent, static_cast<std::size_t>(count - sent), MSG_NOSIGNAL);
        if (done > 0) {
            sent += static_cast<int32_t>(done);
        } else if (done < 0 && errno == EINTR) {
            continue;
        } else {
            Connected_ = false;
        }
    }
    return sent;
}

bool TDataClientSocket::PeerClosed() const {
    if (!Connected_) return true;
    pollfd probe{.fd = Descriptor, .events = POLLRDHUP, .revents = 0};
    return ::poll(&probe, 1, 0) > 0 && (probe.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
}

void TDataClientSocket::Close() {
    Connected_ = false;
    ::shutdown(Descriptor, SHUT_RDWR);
}

void TDataClientSocket::SendLast(const void* buffer, std::size_t count) {
    (void)::send(Descriptor, buffer, count, MSG_NOSIGNAL | MSG_DONTWAIT);
}

void TDataClientSocket::LoginCompleted() {
    if (AwaitingLogin.exchange(false) && Listener != nullptr) Listener->LeaveLoginWait(RemoteAddress_);
}

// --- The listener ------------------------------------------------------------------------------

TBindServerSocket::~TBindServerSocket() {
    Close();
}

void TBindServerSocket::Open(const TListenerOptions& options, TConnectionRunner runner) {
    Close();
    const std::string where = (options.Address.empty() ? std::string("all addresses") : options.Address) +
                              " port " + std::to_string(options.Port);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(options.Port));
    if (options.Address.empty()) {
        address.sin_addr.s_addr = htonl(INADDR_ANY);
    } else if (inet_pton(AF_INET, options.Address.c_str(), &address.sin_addr) != 1) {
        throw EDatabaseError("Cannot listen on " + where + ": not an IPv4 address");
    }
    if (options.Port < 0 || options.Port > 65535)
        throw EDatabaseError("Cannot listen on " + where + ": no such port");

    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener < 0) throw EDatabaseError("Cannot listen on " + where + ": " + std::strerror(errno));
    const int on = 1;
    ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    socklen_t length = sizeof address;
    if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener, ListenBacklog) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        const int error = errno;
        ::close(listener);
        throw EDatabaseError("Cannot listen on " + where + ": " + std::strerror(error));
    }
    const int wake = ::eventfd(0, EFD_CLOEXEC);
    if (wake < 0) {
        const int error = errno;
        ::close(listener);
        throw EDatabaseError("Cannot listen on " + where + ": " + std::strerror(error));
    }
    Options = options;
    Runner = std::move(runner);
    ListenDescriptor = listener;
    WakeDescriptor = wake;
    BoundPort_ = ntohs(address.sin_port);
    Terminated = false;
    Active_ = true;
    AcceptThread = std::thread(&TBindServerSocket::AcceptLoop, this);
}

void TBindServerSocket::Close() {
    if (!Active_) return;
    Terminated = true;
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t woken = ::write(WakeDescriptor, &one, sizeof one);
    AcceptThread.join();
    ::close(ListenDescriptor);
    ::close(WakeDescriptor);
    ListenDescriptor = WakeDescriptor = -1;

    std::list<std::unique_ptr<TWorker>> workers;
    {
        std::lock_guard guard(Mutex);
        for (const std::shared_ptr<TDataClientSocket>& socket : Open_)
            socket->Close();
        WorkAvailable.notify_all();
        workers.swap(Workers);
    }
    for (const std::unique_ptr<TWorker>& worker : workers)
        worker->Thread.join();
    {
        std::lock_guard guard(Mutex);
        Pending.clear();
        Open_.clear();
        IdleCount = 0;
        AwaitingByAddress.clear();
        AwaitingTotal = 0;
    }
    Runner = nullptr;
    Active_ = false;
}

std::size_t TBindServerSocket::ConnectionCount() const {
    std::lock_guard guard(Mutex);
    return Open_.size();
}

void TBindServerSocket::AcceptLoop() {
    pollfd polls[2] = {{.fd = ListenDescriptor, .events = POLLIN, .revents = 0},
                       {.fd = WakeDescriptor, .events = POLLIN, .revents = 0}};
    while (!Terminated) {
        if (::poll(polls, 2, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (polls[1].revents != 0 || Terminated) break;
        if ((polls[0].revents & POLLIN) == 0) continue;
        sockaddr_in peer{};
        socklen_t length = sizeof peer;
        const int descriptor =
            ::accept4(ListenDescriptor, reinterpret_cast<sockaddr*>(&peer), &length, SOCK_CLOEXEC);
        if (descriptor < 0) continue;  // the peer gave up, or descriptors ran out for a moment
        auto socket = std::make_shared<TDataClientSocket>(descriptor, PeerAddress(peer));
        std::unique_lock guard(Mutex);
        ReapFinished();
        if (Options.MaxConnections > 0 && LiveCount() >= static_cast<std::size_t>(Options.MaxConnections)) {
            socket->Close();
            continue;
        }
        const std::string& address = socket->RemoteAddress();
        const auto waiting = AwaitingByAddress.find(address);
        const bool addressFull = Options.MaxAwaitingLoginPerAddress > 0 && waiting != AwaitingByAddress.end() &&
                                 waiting->second >= Options.MaxAwaitingLoginPerAddress;
        const bool allFull = Options.MaxAwaitingLogin > 0 && AwaitingTotal >= Options.MaxAwaitingLogin;
        if (addressFull || allFull) {
            // Within the address's own cap when that is full, so that an
            // address only ever pushes out its own connections there.
            std::shared_ptr<TDataClientSocket> pushed = OldestWaiting(addressFull ? &address : nullptr);
            std::shared_ptr<TDataClientSocket> closed = pushed ? pushed : socket;
            if (pushed) {
                Evict(*pushed);
            } else {
                Refuse(*socket);
            }
            guard.unlock();
            if (Options.OnRefused) Options.OnRefused(closed->RemoteAddress());
            if (!pushed) continue;
            guard.lock();
        }
        ++AwaitingByAddress[address];
        ++AwaitingTotal;
        socket->Listener = this;
        socket->AwaitingLogin = true;
        socket->Sequence = ++Accepted;
        Open_.insert(socket);
        Dispatch(std::move(socket));
    }
}

std::shared_ptr<TDataClientSocket> TBindServerSocket::OldestWaiting(const std::string* address) const {
    std::vector<std::shared_ptr<TDataClientSocket>> candidates;
    std::vector<pollfd> polls;
    for (const std::shared_ptr<TDataClientSocket>& socket : Open_) {
        if (!socket->AwaitingLogin || !socket->Connected()) continue;
        if (address != nullptr && socket->RemoteAddress() != *address) continue;
        candidates.push_back(socket);
        polls.push_back({.fd = socket->Descriptor, .events = POLLIN, .revents = 0});
    }
    // Bytes that arrived but that its thread has not read yet count as spoken.
    if (!polls.empty() && ::poll(polls.data(), polls.size(), 0) < 0) return nullptr;
    // A connection that never spoke goes first; else the one that has
    // waited longest for its client, whatever it said: a byte, an opening
    // request or half a frame is no login. A connection whose request is
    // under way or waits to be read is a client at work (a login among
    // many at once): it stays, and the newcomer is refused instead.
    std::shared_ptr<TDataClientSocket> silent;
    std::shared_ptr<TDataClientSocket> oldest;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        const std::shared_ptr<TDataClientSocket>& candidate = candidates[i];
        const bool working = candidate->Serving || polls[i].revents != 0;
        if (!working && (!oldest || candidate->Sequence < oldest->Sequence)) oldest = candidate;
        if (candidate->Spoken || working) continue;
        if (!silent || candidate->Sequence < silent->Sequence) silent = candidate;
    }
    return silent ? silent : oldest;
}

void TBindServerSocket::Refuse(TDataClientSocket& socket) const {
    // The refusal is the first reply the client reads, to the opening
    // request it sends or has sent. Never waits: what the system does not
    // take at once is not sent.
    if (!Options.RefusalFrame.empty())
        (void)::send(socket.Descriptor, Options.RefusalFrame.data(), Options.RefusalFrame.size(),
                     MSG_NOSIGNAL | MSG_DONTWAIT);
    ::shutdown(socket.Descriptor, SHUT_WR);
    socket.Close();
}

void TBindServerSocket::Evict(TDataClientSocket& socket) {
    if (socket.AwaitingLogin.exchange(false)) {
        const auto found = AwaitingByAddress.find(socket.RemoteAddress());
        if (found != AwaitingByAddress.end() && --found->second <= 0) AwaitingByAddress.erase(found);
        --AwaitingTotal;
    }
    // Its thread, waiting for the client, sees the end of what it reads and
    // answers with the refusal: a client between its opening and its login
    // reads why it was let go.
    socket.PushedOut_ = true;
    ::shutdown(socket.Descriptor, SHUT_RD);
}

std::size_t TBindServerSocket::LiveCount() const {
    return static_cast<std::size_t>(
        std::count_if(Open_.begin(), Open_.end(), [](const auto& socket) { return socket->Connected(); }));
}

void TBindServerSocket::LeaveLoginWait(const std::string& address) {
    std::lock_guard guard(Mutex);
    const auto found = AwaitingByAddress.find(address);
    if (found != AwaitingByAddress.end() && --found->second <= 0) AwaitingByAddress.erase(found);
    --AwaitingTotal;
}

// Under Mutex.
void TBindServerSocket::Dispatch(std::shared_ptr<TDataClientSocket> socket) {
    Pending.push_back(std::move(socket));
    if (IdleCount >= Pending.size()) {
        WorkAvailable.notify_one();
        return;
    }
    Workers.push_back(std::make_unique<TWorker>());
    TWorker& worker = *Workers.back();
    worker.Thread = std::thread(&TBindServerSocket::WorkerLoop, this, std::ref(worker));
}

// Under Mutex: joins the threads that left the cache.
void TBindServerSocket::ReapFinished() {
    for (auto it = Workers.begin(); it != Workers.end();) {
        if ((*it)->Finished) {
            (*it)->Thread.join();
            it = Workers.erase(it);
        } else {
            ++it;
        }
    }
}

void TBindServerSocket::WorkerLoop(TWorker& worker) {
    std::unique_lock lock(Mutex);
    for (;;) {
        if (Pending.empty()) {
            if (Terminated || IdleCount >= static_cast<std::size_t>(std::max(Options.ThreadCacheSize, 0)))
                break;
            ++IdleCount;
            WorkAvailable.wait(lock, [this] { return Terminated || !Pending.empty(); });
            --IdleCount;
            continue;
        }
        std::shared_ptr<TDataClientSocket> socket = std::move(Pending.front());
        Pending.erase(Pending.begin());
        lock.unlock();
        if (Runner && !Terminated) {
            try {
                Runner(*socket, Terminated);
            } catch (...) {
                // The runner reports its own failures; the connection ends here.
            }
        }
        socket->Close();
        socket->LoginCompleted();  // a connection that never logged in leaves the count
        lock.lock();
        Open_.erase(socket);
    }
    worker.Finished = true;
}

}  // namespace vesora
