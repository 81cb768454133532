// The main port under load on the loopback, a few seconds at a time: many
// clients connecting, logging in, setting their parameters and leaving by
// logout or by dropping at any step leave every count at zero; connections
// beyond the listener's cap are closed at once; and a server destroyed while
// clients are in the middle of frames and callbacks joins every thread.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <random>
#include <thread>

#include "engine/core/data_engine.h"
#include "server_harness.h"

namespace vesora::testing {
namespace {

constexpr uint16_t WaitForAnswerRequest = 60030;  // a password callback, awaited

std::vector<std::string> SessionParams() {
    return {Value<uint8_t>(1), Value<uint8_t>(0), Value<uint8_t>(5), Value<int16_t>(50), Value<uint8_t>(0),
            Value<int16_t>(10)};
}

TEST(Load, ClientsLeavingAtEveryStepLeaveEveryCountAtZero) {
    THarnessOptions options;
    options.MaxSockets = 256;
    options.ThreadCacheSize = 10;
    TServerHarness harness(options);
    harness.Configure([](TServerConfig& config) { config.MaxConnections = 1000; });
    harness.AddUser("ana", "secreta", 1000);
    const std::string wire = harness.EncryptionPassword();

    constexpr int Clients = 100;
    std::atomic<bool> stop{false};
    std::atomic<int> sessions{0};
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int n = 0; n < Clients; ++n) {
        threads.emplace_back([&, n] {
            std::mt19937 random(static_cast<uint32_t>(n) * 7919u + 1);
            while (!stop) {
                try {
                    TRawClient client(harness.Port());
                    const int leaveAt = static_cast<int>(random() % 5);
                    const bool encrypted = random() % 2 == 0;
                    if (client.Connect(42600, encrypted, "charge" + std::to_string(n), n).Code != 0) ++failures;
                    if (encrypted) client.Encipher(wire);
                    ++sessions;
                    if (leaveAt == 0) continue;
                    if (client.Login("ana", "secreta", wire) != 0) ++failures;
                    if (leaveAt == 1) continue;
                    if (client.Exchange(REQUEST_SESSIONPARAMS, SessionParams()).Code != 0) ++failures;
                    if (leaveAt == 2) continue;
                    if (leaveAt == 3) {
                        // Dropped in the middle of a frame.
                        const std::vector<uint8_t> frame =
                            RequestFrame(REQUEST_SESSIONPARAMS, BodyOf(SessionParams()), 0, client.CipherOf());
                        client.SendBytes(std::vector<uint8_t>(frame.begin(), frame.begin() + 40));
                        continue;
                    }
                    client.Send(REQUEST_LOGOUT);
                    if (!client.ServerClosed()) ++failures;
                } catch (const std::exception&) {
                    ++failures;
                }
            }
        });
    }
    std::this_thread::sleep_for(std::chrono::seconds(3));
    stop = true;
    for (std::thread& thread : threads) thread.join();

    EXPECT_EQ(failures, 0);
    EXPECT_GT(sessions, Clients);
    ASSERT_TRUE(TServerHarness::WaitUntil([&] { return harness.Server().GetConnectedSessionCount() == 0; }));
    EXPECT_EQ(harness.UserConnections("ana"), 0u);
    // The sessions that had logged in wait for their clients until the sweep.
    harness.Configure([](TServerConfig& config) { config.MaxDeadSessions = 0; });
    harness.Server().RemoveDeadSessions();
    EXPECT_EQ(harness.Server().GetSessionCount(), 0);
    EXPECT_EQ(harness.Engine().SessionCount(), 0u) << "every engine session was freed";
    EXPECT_TRUE(harness.LogTexts(lcRequestFailure).empty());
}

TEST(Load, ConnectionsBeyondTheListenersCapAreClosedAtOnce) {
    THarnessOptions options;
    options.MaxSockets = 3;
    TServerHarness harness(options);
    std::vector<std::unique_ptr<TRawClient>> open;
    for (int n = 0; n < 3; ++n) {
        open.push_back(std::make_unique<TRawClient>(harness.Port()));
        ASSERT_EQ(open.back()->Connect(42600, false, "poste" + std::to_string(n), n).Code, 0);
    }
    // Closed unserved, long before the 20 s a connection has to announce itself.
    TRawClient beyond(harness.Port());
    EXPECT_TRUE(beyond.ServerClosed(10000));
    // The open ones are served; once one goes, a newcomer is too.
    EXPECT_EQ(open[0]->Exchange(5555).Code, VDB_REMOTEINVREQUEST);
    open.pop_back();
    ASSERT_TRUE(TServerHarness::WaitUntil([&] { return harness.Server().GetSessionCount() == 2; }));
    TRawClient newcomer(harness.Port());
    EXPECT_EQ(newcomer.Connect(42600, false, "poste9", 9).Code, 0);
}

TEST(Load, AServerDestroyedWhileClientsAreMidFrameJoinsEveryThread) {
    THarnessOptions options;
    options.Requests[WaitForAnswerRequest] = [](TServerThread& thread) { thread.CallbackPassword(); };
    auto harness = std::make_unique<TServerHarness>(options);
    harness->AddUser("ana", "secreta");
    const std::string wire = harness->EncryptionPassword();
    std::vector<std::unique_ptr<TRawClient>> clients;
    for (int n = 0; n < 12; ++n) {
        auto client = std::make_unique<TRawClient>(harness->Port());
        switch (n % 4) {
            case 0: break;  // connected, silent
            case 1: {
                // Half a frame sent.
                const std::vector<uint8_t> frame = RequestFrame(
                    REQUEST_CONNECTPARAMS, BodyOf({Value<int64_t>(42600), Value<uint8_t>(0), "p", Value<int32_t>(n)}));
                client->SendBytes(std::vector<uint8_t>(frame.begin(), frame.begin() + 30));
                break;
            }
            case 2:
                // Waiting in a callback.
                ASSERT_EQ(client->Connect(42600, false, "poste" + std::to_string(n), n).Code, 0);
                ASSERT_EQ(client->Login("ana", "secreta", wire), 0);
                client->Send(WaitForAnswerRequest);
                ASSERT_EQ(client->Receive().Code, VDB_REMOTECALLBACK);
                break;
            default:
                // Logged in, between requests.
                ASSERT_EQ(client->Connect(42600, false, "poste" + std::to_string(n), n).Code, 0);
                ASSERT_EQ(client->Login("ana", "secreta", wire), 0);
        }
        clients.push_back(std::move(client));
    }
    // Nothing waits for the silent clients' 20 s time-out.
    const auto start = std::chrono::steady_clock::now();
    harness.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(15));
    for (auto& client : clients) EXPECT_TRUE(client->ServerClosed(1000));
}

}  // namespace
}  // namespace vesora::testing
