// The listener: connections reach their runner on cached threads, the cap on
// open connections, and closing that ends every connection and joins every
// thread.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <mutex>
#include <set>
#include <thread>

#include "engine/server/server_socket.h"
#include "platform/os/exceptions.h"

namespace vesora::testing {
namespace {

// Gives a blocking client socket that the caller has to close. The check is an EXPECT because an
// ASSERT cannot be used in a function that returns a value.
int Connect(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    return fd;
}

// Polls for about five seconds, 500 times 10 ms, and looks once more after the last sleep. It is
// needed because the listener notices a closed client on its own threads, some time after close
// has returned.
template <typename Condition>
bool WaitFor(Condition condition) {
    for (int i = 0; i < 500; ++i) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return condition();
}

// What the runner of an echo listener saw.
struct TEchoLog {
    // Guards the two containers below, which runners on several threads fill.
    std::mutex Mutex;
    std::set<std::thread::id> Threads;
    std::vector<std::string> Addresses;
};

// The runner keeps a reference to the log, so the log must outlive the listener. The tests declare
// it first, and it is therefore destroyed last.
TConnectionRunner Echo(TEchoLog& log) {
    return [&log](TDataClientSocket& socket, const std::atomic<bool>& terminated) {
        {
            // The inner block gives the lock back before the echo loop. Held any longer, one open
            // connection would block the next runner and a test that reads the log.
            std::lock_guard guard(log.Mutex);
            log.Threads.insert(std::this_thread::get_id());
            log.Addresses.push_back(socket.RemoteAddress());
        }
        char buffer[256];
        while (!terminated && socket.WaitForData(-1)) {
            const int32_t got = socket.ReceiveBuf(buffer, sizeof buffer);
            // Nothing received means that the client has closed, and returning ends the
            // connection.
            if (got == 0) return;
            socket.SendBuf(buffer, got);
        }
    };
}

std::string RoundTrip(int fd, const std::string& text) {
    EXPECT_EQ(::send(fd, text.data(), text.size(), 0), static_cast<ssize_t>(text.size()));
    std::string reply(text.size(), '\0');
    std::size_t done = 0;
    // TCP may deliver the reply in pieces, so reading goes on until it is complete. If the
    // connection ends early, the shorter text makes the caller's comparison fail. A full reply
    // also proves that a runner has taken the connection.
    while (done < reply.size()) {
        const ssize_t got = ::recv(fd, reply.data() + done, reply.size() - done, 0);
        if (got <= 0) break;
        done += static_cast<std::size_t>(got);
    }
    return reply.substr(0, done);
}

TEST(Listener, ConnectionsReachTheRunnerOnCachedThreads) {
    TEchoLog log;
    TBindServerSocket listener;
    // With port 0 the system picks a free port, which BoundPort then tells.
    listener.Open(TListenerOptions{.Address = "127.0.0.1", .Port = 0, .ThreadCacheSize = 1}, Echo(log));
    ASSERT_GT(listener.BoundPort(), 0);
    for (int i = 0; i < 4; ++i) {
        const int fd = Connect(listener.BoundPort());
        EXPECT_EQ(RoundTrip(fd, "ping " + std::to_string(i)), "ping " + std::to_string(i));
        ::close(fd);
        // The next client must not overlap with this one, or a second thread would be needed and
        // the count of one thread below would not hold.
        ASSERT_TRUE(WaitFor([&] { return listener.ConnectionCount() == 0; }));
    }
    std::lock_guard guard(log.Mutex);
    EXPECT_EQ(log.Threads.size(), 1u);
    EXPECT_EQ(log.Addresses, std::vector<std::string>(4, "127.0.0.1"));
}

TEST(Listener, ClosingEndsOpenConnectionsAndJoinsTheirThreads) {
    TEchoLog log;
    TBindServerSocket listener;
    // Five connections against a cache of two, so Close also has to deal with threads beyond the
    // cache.
    listener.Open(TListenerOptions{.Address = "127.0.0.1", .ThreadCacheSize = 2}, Echo(log));
    std::vector<int> clients;
    for (int i = 0; i < 5; ++i) {
        clients.push_back(Connect(listener.BoundPort()));
        EXPECT_EQ(RoundTrip(clients.back(), "x"), "x");
    }
    EXPECT_EQ(listener.ConnectionCount(), 5u);
    listener.Close();
    EXPECT_FALSE(listener.Active());
    EXPECT_EQ(listener.ConnectionCount(), 0u);
    for (int fd : clients) {
        char byte;
        // 0 is an orderly end of the stream; a reset would give -1 and fail the test.
        EXPECT_EQ(::recv(fd, &byte, 1, 0), 0);
        ::close(fd);
    }
    // The port is free again at once.
    const int port = listener.BoundPort();
    // BoundPort still tells the number after Close, and the same object can be opened again.
    listener.Open(TListenerOptions{.Address = "127.0.0.1", .Port = port}, Echo(log));
    EXPECT_EQ(listener.BoundPort(), port);
}

TEST(Listener, AConnectionBeyondTheCapIsClosedAtOnce) {
    TEchoLog log;
    TBindServerSocket listener;
    listener.Open(TListenerOptions{.Address = "127.0.0.1", .ThreadCacheSize = 0, .MaxConnections = 2},
                  Echo(log));
    const int first = Connect(listener.BoundPort());
    const int second = Connect(listener.BoundPort());
    EXPECT_EQ(RoundTrip(first, "a"), "a");
    EXPECT_EQ(RoundTrip(second, "b"), "b");
    const int third = Connect(listener.BoundPort());
    char byte;
    // Either an orderly end or a reset will do here, so both 0 and -1 pass.
    EXPECT_LE(::recv(third, &byte, 1, 0), 0);
    ::close(third);
    ::close(first);
    // The first connection's place is free once its runner has ended, not when the client calls
    // close, so the fourth client has to wait for that.
    ASSERT_TRUE(WaitFor([&] { return listener.ConnectionCount() == 1; }));
    const int fourth = Connect(listener.BoundPort());
    EXPECT_EQ(RoundTrip(fourth, "d"), "d");
    ::close(second);
    ::close(fourth);
}

TEST(Listener, WithoutARunnerConnectionsAreClosed) {
    TBindServerSocket listener;
    // The empty braces give a listener that has no runner to call.
    listener.Open(TListenerOptions{.Address = "127.0.0.1"}, {});
    const int fd = Connect(listener.BoundPort());
    char byte;
    EXPECT_EQ(::recv(fd, &byte, 1, 0), 0);
    ::close(fd);
}

TEST(Listener, AnAddressThatCannotBeUsedIsRefused) {
    TBindServerSocket first;
    first.Open(TListenerOptions{.Address = "127.0.0.1"}, {});
    struct TCase {
        TListenerOptions Options;
        const char* Message;
    };
    // The first case needs the port that the listener above still holds. "localhost" shows that
    // names are not looked up, and 70000 lies above 65535, the highest port there is.
    const TCase cases[] = {
        {{.Address = "127.0.0.1", .Port = first.BoundPort()}, "Address already in use"},
        {{.Address = "localhost"}, "not an IPv4 address"},
        {{.Address = "::1"}, "not an IPv4 address"},
        {{.Address = "127.0.0.1", .Port = 70000}, "no such port"},
    };
    for (const TCase& c : cases) {
        TBindServerSocket listener;
        try {
            listener.Open(c.Options, {});
            // Reached when Open has not thrown, which is a failure for all of these cases.
            ADD_FAILURE() << c.Message;
        } catch (const EDatabaseError& error) {
            EXPECT_NE(std::string(error.what()).find(c.Message), std::string::npos) << error.what();
        }
        EXPECT_FALSE(listener.Active());
    }
}

}  // namespace
}  // namespace vesora::testing
