// Interval timers: when their thread runs, where the handler runs, and that a
// stop is never lost, also when the handler itself stops or frees its timer.
#include "engine/core/thread_timer.h"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>

namespace vesora {
namespace {

using namespace std::chrono_literals;

// Waits up to a generous limit for a condition that should come true soon.
template <typename Condition>
bool Eventually(Condition condition) {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

TEST(ThreadTimer, RunsItsHandlerOnItsOwnThread) {
    TThreadTimer timer;
    EXPECT_EQ(timer.Interval(), 1000u);
    EXPECT_FALSE(timer.Enabled());
    std::atomic<int> calls{0};
    std::atomic<bool> otherThread{true};
    const auto creator = std::this_thread::get_id();
    timer.SetInterval(2);
    timer.SetOnTimer([&](TThreadTimer& sender) {
        EXPECT_EQ(&sender, &timer);
        if (std::this_thread::get_id() == creator) otherThread = false;
        ++calls;
    });
    EXPECT_EQ(calls, 0);  // not enabled yet
    timer.SetEnabled(true);
    EXPECT_TRUE(Eventually([&] { return calls >= 3; }));
    EXPECT_TRUE(otherThread);
}

TEST(ThreadTimer, NoThreadWithoutIntervalOrHandler) {
    std::atomic<int> calls{0};
    {
        TThreadTimer timer;
        timer.SetInterval(0);
        timer.SetOnTimer([&](TThreadTimer&) { ++calls; });
        timer.SetEnabled(true);
        std::this_thread::sleep_for(30ms);
    }
    {
        TThreadTimer timer;
        timer.SetInterval(1);
        timer.SetEnabled(true);
        std::this_thread::sleep_for(30ms);
        timer.SetOnTimer([&](TThreadTimer&) { ++calls; });  // the handler starts it
        EXPECT_TRUE(Eventually([&] { return calls > 0; }));
        timer.SetOnTimer(nullptr);
        const int stopped = calls;
        std::this_thread::sleep_for(30ms);
        EXPECT_EQ(calls, stopped);
    }
}

TEST(ThreadTimer, SettingTheSameIntervalDoesNotRestartTheCountdown) {
    TThreadTimer timer;
    std::atomic<int> calls{0};
    timer.SetInterval(150);
    timer.SetOnTimer([&](TThreadTimer&) { ++calls; });
    timer.SetEnabled(true);
    // A restart every 15 ms would never let a 150 ms interval run out.
    const auto end = std::chrono::steady_clock::now() + 1s;
    while (std::chrono::steady_clock::now() < end && calls == 0) {
        timer.SetInterval(150);
        timer.SetEnabled(true);
        std::this_thread::sleep_for(15ms);
    }
    EXPECT_GT(calls, 0);
}

TEST(ThreadTimer, NoHandlerCallAfterTheDestructorReturned) {
    std::atomic<int> calls{0};
    {
        TThreadTimer timer;
        timer.SetInterval(1);
        timer.SetOnTimer([&](TThreadTimer&) {
            std::this_thread::sleep_for(2ms);
            ++calls;
        });
        timer.SetEnabled(true);
        ASSERT_TRUE(Eventually([&] { return calls > 0; }));
    }
    const int atDestruction = calls;
    std::this_thread::sleep_for(30ms);
    EXPECT_EQ(calls, atDestruction);
}

TEST(ThreadTimer, AHandlerMayDisableOrFreeItsOwnTimer) {
    std::atomic<int> calls{0};
    TThreadTimer timer;
    timer.SetInterval(1);
    timer.SetOnTimer([&](TThreadTimer& sender) {
        sender.SetEnabled(false);
        ++calls;  // after the handler's own change, which the test thread then sees
    });
    timer.SetEnabled(true);
    ASSERT_TRUE(Eventually([&] { return calls > 0; }));
    std::this_thread::sleep_for(30ms);
    EXPECT_EQ(calls, 1);

    std::atomic<bool> freed{false};
    auto* owned = new TThreadTimer;
    owned->SetInterval(1);
    owned->SetOnTimer([&freed](TThreadTimer& sender) {
        delete &sender;
        freed = true;
    });
    owned->SetEnabled(true);
    EXPECT_TRUE(Eventually([&] { return freed.load(); }));
    std::this_thread::sleep_for(20ms);  // the thread winds down on its own
}

}  // namespace
}  // namespace vesora
