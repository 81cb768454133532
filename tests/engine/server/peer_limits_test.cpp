// What one peer can take from the others: connections that never log in are
// capped per address and in all, a new one taking the place of the oldest
// (silent ones first, whatever the others said), and closed at the login
// deadline, so that users and the administrator find a place on their port,
// even while peers that never log in keep reconnecting or wait after a word.
//
// Failed logins slow the next attempts from their address on both ports, and
// at their user name from any address; many failures in all pace every
// attempt. A connection is closed after its third failure.
//
// Peers come from other loopback addresses (127.0.0.2 and up) than the
// users (127.0.0.1).
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>

#include "server_harness.h"

namespace vesora::testing {
namespace {

std::string PeerAddress(int n) { return "127.0.0." + std::to_string(2 + n); }

// Logs in through the port (enciphered, as the admin port wants it).
uint16_t LogIn(TServerHarness& harness, TRawClient& client, const std::string& user, const std::string& password) {
    if (client.Connect(42600, true).Code != 0) return 0xFFFF;
    client.Encipher(harness.EncryptionPassword());
    return client.Login(user, password, harness.EncryptionPassword());
}

// Connections from the given addresses, spread evenly, that never say a
// word, each opened again as soon as the server closes it; on a thread of
// their own until the flood goes.
class TConnectionFlood {
public:
    TConnectionFlood(int32_t port, int connections, std::vector<std::string> addresses)
        : Port(port), Addresses(std::move(addresses)), Polls(static_cast<std::size_t>(connections)) {
        for (std::size_t i = 0; i < Polls.size(); ++i) Open(i);
        Thread = std::thread([this] { Run(); });
    }
    ~TConnectionFlood() {
        Stop = true;
        Thread.join();
        for (const pollfd& poll : Polls) ::close(poll.fd);
    }
    TConnectionFlood(const TConnectionFlood&) = delete;
    TConnectionFlood& operator=(const TConnectionFlood&) = delete;

    int Reopened() const { return Reopened_; }

private:
    void Open(std::size_t i) {
        const int handle = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        sockaddr_in source{};
        source.sin_family = AF_INET;
        ::inet_pton(AF_INET, Addresses[i % Addresses.size()].c_str(), &source.sin_addr);
        ::bind(handle, reinterpret_cast<sockaddr*>(&source), sizeof source);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<uint16_t>(Port));
        ::connect(handle, reinterpret_cast<sockaddr*>(&address), sizeof address);
        Polls[i] = {.fd = handle, .events = POLLIN, .revents = 0};
    }
    void Run() {
        while (!Stop) {
            if (::poll(Polls.data(), Polls.size(), 20) <= 0) continue;
            for (std::size_t i = 0; i < Polls.size(); ++i) {
                if (Polls[i].revents == 0) continue;
                char byte;
                if (::recv(Polls[i].fd, &byte, 1, MSG_DONTWAIT) < 0 && errno == EAGAIN) continue;
                ::close(Polls[i].fd);
                Open(i);
                ++Reopened_;
            }
        }
    }

    const int32_t Port;
    const std::vector<std::string> Addresses;
    std::vector<pollfd> Polls;
    std::atomic<bool> Stop{false};
    std::atomic<int> Reopened_{0};
    std::thread Thread;
};

// Whether the login goes through, the connection closed or refused counting as no.
bool LogsIn(TServerHarness& harness, int32_t port, const std::string& user, const std::string& password) {
    try {
        TRawClient client(port);
        return client.IsConnected() && LogIn(harness, client, user, password) == 0;
    } catch (const std::exception&) {
        return false;
    }
}

std::size_t RefusalsLoggedFor(const TServerHarness& harness, const std::string& address) {
    std::size_t count = 0;
    for (const TLogEntry& entry : harness.LogEntries())
        if (entry.Category == lcConnectionRefused && entry.RemoteAddress == address &&
            entry.Text.find("waiting for a login") != std::string::npos)
            ++count;
    return count;
}

THarnessOptions CappedOptions() {
    THarnessOptions options;
    options.MaxSockets = 128;
    options.MaxAwaitingLoginPerAddress = 16;
    options.MaxAwaitingLogin = 64;
    options.ThreadCacheSize = 8;
    return options;
}

TEST(PeerLimits, SilentConnectionsOnBothPortsLeaveRoomForAUserAndTheAdministrator) {
    TServerHarness harness(CappedOptions());
    harness.AddUser("ana", "secreta");
    harness.AddUser("root", "racine", 100, true);

    // 128 connections from one address on each port that never say a word:
    // as many as the listener would hold.
    std::vector<std::unique_ptr<TRawClient>> silent;
    for (const int32_t port : {harness.Port(), harness.AdminPort()})
        for (int n = 0; n < 128; ++n) silent.push_back(std::make_unique<TRawClient>(port, PeerAddress(0)));
    ASSERT_TRUE(TServerHarness::WaitUntil([&] {
        std::size_t closed = 0;
        for (const auto& client : silent) closed += client->ServerClosed(0) ? 1 : 0;
        return closed == 2 * (128 - 16);
    })) << "beyond 16 waiting for their login, each port closes as many of the address's connections";

    TRawClient user(harness.Port());
    EXPECT_EQ(LogIn(harness, user, "ana", "secreta"), 0);
    TRawClient admin(harness.AdminPort());
    EXPECT_EQ(LogIn(harness, admin, "root", "racine"), 0);
    // A logged-in session is served as before.
    EXPECT_EQ(user.Exchange(5555).Code, VDB_REMOTEINVREQUEST);
    // Logged once per port, not once per connection.
    EXPECT_EQ(RefusalsLoggedFor(harness, PeerAddress(0)), 2u);
}

TEST(PeerLimits, ASustainedFloodOfSilentReconnectingPeersNeverKeepsAUserOut) {
    // 200 connections on each port, each opened again as soon as it is
    // closed: from 100 other addresses, or from the user's own.
    std::vector<std::string> hundred;
    for (int n = 0; n < 100; ++n) hundred.push_back(PeerAddress(n));
    const struct {
        const char* what;
        std::vector<std::string> addresses;
    } floods[] = {{"a hundred addresses", hundred}, {"the user's own address", {"127.0.0.1"}}};
    for (const auto& flood : floods) {
        SCOPED_TRACE(flood.what);
        TServerHarness harness(CappedOptions());
        harness.AddUser("ana", "secreta");
        harness.AddUser("root", "racine", 100, true);
        TConnectionFlood main(harness.Port(), 200, flood.addresses);
        TConnectionFlood admin(harness.AdminPort(), 200, flood.addresses);
        ASSERT_TRUE(TServerHarness::WaitUntil([&] { return main.Reopened() > 400 && admin.Reopened() > 400; }))
            << "the flood is under way on both ports";
        // A connection that has not said its first word yet is as silent as
        // the flood's: on a machine so loaded that the client's thread waits
        // while the flood opens a share's worth of connections, it is pushed
        // out, and the user tries again. Every login gets through by its
        // third try, and nearly all at the first.
        int users = 0, administrators = 0, tries = 0;
        auto logsInWithinThreeTries = [&](int32_t port, const std::string& user, const std::string& password) {
            for (int attempt = 0; attempt < 3; ++attempt) {
                ++tries;
                if (LogsIn(harness, port, user, password)) return true;
            }
            return false;
        };
        for (int n = 0; n < 30; ++n) users += logsInWithinThreeTries(harness.Port(), "ana", "secreta") ? 1 : 0;
        for (int n = 0; n < 6; ++n)
            administrators += logsInWithinThreeTries(harness.AdminPort(), "root", "racine") ? 1 : 0;
        EXPECT_EQ(users, 30);
        EXPECT_EQ(administrators, 6);
        EXPECT_LE(tries, 36 + 6) << "tries for 36 logins";
        EXPECT_GT(main.Reopened(), 400) << "the flood went on all along";
    }
}

TEST(PeerLimits, ConnectionsThatSpeakAndThenWaitDoNotKeepUsersOut) {
    // 200 connections from 100 other addresses that each say a little and
    // then wait without logging in: any of them makes room for a new one.
    const std::vector<uint8_t> opening =
        RequestFrame(REQUEST_CONNECTPARAMS,
                     BodyOf({Value<int64_t>(42600), Value<uint8_t>(0), std::string("poste42"), Value<int32_t>(1)}));
    const struct {
        const char* what;
        std::vector<uint8_t> said;
    } shapes[] = {
        {"nothing", {}},
        {"one byte", {opening.front()}},
        {"an opening request", opening},
        {"half a frame", {opening.begin(), opening.begin() + static_cast<std::ptrdiff_t>(opening.size() / 2)}},
    };
    for (const auto& shape : shapes) {
        SCOPED_TRACE(shape.what);
        TServerHarness harness(CappedOptions());
        harness.AddUser("ana", "secreta");
        std::vector<std::unique_ptr<TRawClient>> waiting;
        for (int n = 0; n < 200; ++n) {
            waiting.push_back(std::make_unique<TRawClient>(harness.Port(), PeerAddress(n % 100)));
            if (!shape.said.empty()) waiting.back()->SendBytes(shape.said);
        }
        int refused = 0;
        for (int n = 0; n < 20; ++n) refused += LogsIn(harness, harness.Port(), "ana", "secreta") ? 0 : 1;
        EXPECT_LE(refused, 2) << "of 20 logins";
    }
}

// A connection pushed out for a newcomer: it reads the refusal (the limit
// reached), then the server closes it.
bool PushedOut(TRawClient& client) {
    try {
        return client.Receive().Code == VDB_REMOTEMAXCONNECT && client.ServerClosed();
    } catch (const std::exception&) {
        return false;
    }
}

TEST(PeerLimits, ANewConnectionTakesThePlaceOfTheOldestWaitingAndLoggedInOnesStay) {
    THarnessOptions options = CappedOptions();
    options.MaxAwaitingLoginPerAddress = 2;
    options.MaxAwaitingLogin = 4;
    TServerHarness harness(options);
    harness.AddUser("ana", "secreta");

    // Both have spoken (an opening request each).
    TRawClient first(harness.Port(), PeerAddress(0));
    TRawClient second(harness.Port(), PeerAddress(0));
    ASSERT_EQ(first.Connect().Code, 0);
    ASSERT_EQ(second.Connect().Code, 0);
    // A connection counts as at work, and stays, until its thread is back
    // to waiting for its client a moment after the reply left; on a loaded
    // machine that moment can outlast the next connection's opening.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    TRawClient third(harness.Port(), PeerAddress(0));
    EXPECT_TRUE(PushedOut(first)) << "a third from the same address takes the place of its oldest";
    EXPECT_EQ(third.Connect().Code, 0);
    TRawClient other(harness.Port(), PeerAddress(1));
    EXPECT_EQ(other.Connect().Code, 0) << "another address is not held back";

    // Logged in, a connection no longer counts and is never pushed out.
    ASSERT_EQ(second.Login("ana", "secreta", harness.EncryptionPassword()), 0);
    TRawClient fourth(harness.Port(), PeerAddress(0));
    EXPECT_EQ(fourth.Connect().Code, 0);
    TRawClient fifth(harness.Port(), PeerAddress(0));
    EXPECT_TRUE(PushedOut(third));
    EXPECT_EQ(fifth.Connect().Code, 0);
    EXPECT_EQ(second.Exchange(5555).Code, VDB_REMOTEINVREQUEST) << "the logged-in connection is served";
    EXPECT_FALSE(other.ServerClosed(0)) << "an address only pushes out its own while its share is full";

    // Four waiting in all: the next address takes the place of the oldest of all.
    TRawClient fourthInAll(harness.Port(), PeerAddress(2));
    EXPECT_EQ(fourthInAll.Connect().Code, 0);
    TRawClient beyondAll(harness.Port(), PeerAddress(3));
    EXPECT_TRUE(PushedOut(other));
    EXPECT_EQ(beyondAll.Connect().Code, 0);

    // One refusal logged for the address within the minute, another after it.
    TRawClient again(harness.Port(), PeerAddress(0));
    EXPECT_TRUE(PushedOut(fourth));
    EXPECT_EQ(RefusalsLoggedFor(harness, PeerAddress(0)), 1u);
    harness.Clock().Advance(61);
    TRawClient later(harness.Port(), PeerAddress(0));
    EXPECT_TRUE(PushedOut(again)) << "one that never spoke goes before the older that did";
    EXPECT_TRUE(TServerHarness::WaitUntil([&] { return RefusalsLoggedFor(harness, PeerAddress(0)) == 2; }));
}

TEST(PeerLimits, ConnectionsThatDoNotLogInByTheDeadlineAreClosedAndLoggedInOnesStay) {
    THarnessOptions options;
    options.LoginDeadlineMs = 300;
    options.ConnectTimeout = 60;
    TServerHarness harness(options);
    harness.AddUser("ana", "secreta");

    TRawClient silent(harness.Port());
    TRawClient connected(harness.Port());
    ASSERT_EQ(connected.Connect().Code, 0);
    TRawClient user(harness.Port());
    ASSERT_EQ(user.Connect().Code, 0);
    ASSERT_EQ(user.Login("ana", "secreta", harness.EncryptionPassword()), 0);

    // Far sooner than the 60 s time-out.
    EXPECT_TRUE(silent.ServerClosed(10000));
    EXPECT_TRUE(connected.ServerClosed(10000));
    EXPECT_EQ(user.Exchange(5555).Code, VDB_REMOTEINVREQUEST) << "the deadline is lifted by the login";
}

// --- Password guessing ----------------------------------------------------------------------------------

// A server whose slowed logins only note the wait they ask for.
struct TThrottled {
    TThrottled() : Harness(Options()) {
        Harness.AddUser("ana", "secreta");
        Harness.AddUser("root", "racine", 100, true);
    }
    THarnessOptions Options() {
        THarnessOptions options;
        options.LoginPause = [this](int64_t milliseconds) {
            std::lock_guard guard(Lock);
            Pauses.push_back(milliseconds);
        };
        return options;
    }
    std::vector<int64_t> TakePauses() {
        std::lock_guard guard(Lock);
        return std::exchange(Pauses, {});
    }
    std::size_t LoggedRefusals() const {
        std::size_t count = 0;
        for (const TLogEntry& entry : Harness.LogEntries()) count += entry.Category == lcLoginRefused ? 1 : 0;
        return count;
    }

    std::mutex Lock;
    std::vector<int64_t> Pauses;
    TServerHarness Harness;
};

TEST(PasswordGuessing, FailuresFromOneAddressSlowItsNextAttemptsOnBothPortsAndCloseEachConnectionAfterThree) {
    TThrottled server;
    TServerHarness& harness = server.Harness;
    const std::string wire = harness.EncryptionPassword();

    // Three connections of three wrong guesses each: the first three are
    // answered at once, then each waits twice as long, up to 30 s.
    for (int connection = 0; connection < 3; ++connection) {
        TRawClient guesser(harness.Port(), PeerAddress(0));
        ASSERT_EQ(guesser.Connect().Code, 0);
        for (int attempt = 0; attempt < 3; ++attempt)
            EXPECT_EQ(guesser.Login("ana", "guess" + std::to_string(attempt), wire), VDB_REMOTEINVLOGIN);
        EXPECT_TRUE(guesser.ServerClosed()) << "closed after its third failure";
    }
    EXPECT_EQ(server.TakePauses(), (std::vector<int64_t>{1000, 2000, 4000, 8000, 16000, 30000}));
    // The three failures logged one by one, one line for the slowed burst.
    EXPECT_EQ(server.LoggedRefusals(), 4u);

    // The admin port counts the same failures. Another address waits for
    // the name's nine failures alone (five are free), and its success clears them.
    TRawClient admin(harness.AdminPort(), PeerAddress(0));
    EXPECT_EQ(LogIn(harness, admin, "root", "wrong"), VDB_REMOTEINVLOGIN);
    EXPECT_EQ(server.TakePauses(), std::vector<int64_t>{30000});
    TRawClient user(harness.Port());
    ASSERT_EQ(user.Connect().Code, 0);
    EXPECT_EQ(user.Login("ana", "wrong", wire), VDB_REMOTEINVLOGIN);
    EXPECT_EQ(user.Login("ana", "secreta", wire), 0) << "a failure and a success on one connection";
    EXPECT_EQ(server.TakePauses(), (std::vector<int64_t>{16000, 30000}));
    EXPECT_EQ(server.LoggedRefusals(), 5u);

    // The right password still gets in after its wait, and clears the address.
    EXPECT_EQ(admin.Login("root", "racine", wire), 0);
    EXPECT_EQ(server.TakePauses(), std::vector<int64_t>{30000});
    TRawClient again(harness.Port(), PeerAddress(0));
    ASSERT_EQ(again.Connect().Code, 0);
    EXPECT_EQ(again.Login("ana", "guess", wire), VDB_REMOTEINVLOGIN);
    EXPECT_TRUE(server.TakePauses().empty());
}

TEST(PasswordGuessing, GuessesSpreadOverManyAddressesAreSlowedAtTheirNameAndPacedInAll) {
    TThrottled server;
    TServerHarness& harness = server.Harness;
    const std::string wire = harness.EncryptionPassword();
    // 300 addresses, three guesses each: no address ever reaches its own
    // free failures.
    auto address = [](int n) { return "127.1." + std::to_string(n / 200) + "." + std::to_string(1 + n % 200); };
    for (int n = 0; n < 300; ++n) {
        TRawClient guesser(harness.Port(), address(n));
        ASSERT_EQ(guesser.Connect().Code, 0);
        for (int attempt = 0; attempt < 3; ++attempt)
            ASSERT_EQ(guesser.Login("ana", "guess", wire), VDB_REMOTEINVLOGIN);
    }
    // The clock stands still here, so the paced turns pile up: every guess
    // past the first five waits, and from the sixtieth failure on each turn
    // comes a quarter of a second after the one before.
    const std::vector<int64_t> pauses = server.TakePauses();
    ASSERT_EQ(pauses.size(), 900u - 5);
    for (std::size_t k = 61 - 5; k < pauses.size(); ++k) ASSERT_EQ(pauses[k] - pauses[k - 1], 250) << k;
    EXPECT_GE(pauses.back(), (900 - 61) * 250) << "the 900 failures take three and a half minutes at least";

    // The right password from a new address gets in, at its turn.
    TRawClient user(harness.Port(), address(1000));
    ASSERT_EQ(user.Connect().Code, 0);
    EXPECT_EQ(user.Login("ana", "secreta", wire), 0);
    EXPECT_EQ(server.TakePauses(), std::vector<int64_t>{pauses.back() + 250});
    // A quiet minute ends the pacing; the success cleared the name.
    harness.Clock().Advance(61);
    TRawClient later(harness.Port(), address(1001));
    ASSERT_EQ(later.Connect().Code, 0);
    EXPECT_EQ(later.Login("ana", "guess", wire), VDB_REMOTEINVLOGIN);
    EXPECT_TRUE(server.TakePauses().empty());
}

TEST(PasswordGuessing, AnAddressQuietForFifteenMinutesStartsAfresh) {
    TThrottled server;
    TServerHarness& harness = server.Harness;
    const std::string wire = harness.EncryptionPassword();
    auto guess = [&] {
        TRawClient guesser(harness.Port(), PeerAddress(0));
        ASSERT_EQ(guesser.Connect().Code, 0);
        EXPECT_EQ(guesser.Login("ana", "guess", wire), VDB_REMOTEINVLOGIN);
    };
    for (int n = 0; n < 4; ++n) guess();
    EXPECT_EQ(server.TakePauses(), std::vector<int64_t>{1000});
    harness.Clock().Advance(14 * 60);
    guess();
    EXPECT_EQ(server.TakePauses(), std::vector<int64_t>{2000}) << "fourteen minutes are not enough";
    harness.Clock().Advance(15 * 60 + 1);
    guess();
    EXPECT_TRUE(server.TakePauses().empty());
    EXPECT_EQ(server.LoggedRefusals(), 5u) << "three, the burst, and the fresh start's first failure";
}

}  // namespace
}  // namespace vesora::testing
