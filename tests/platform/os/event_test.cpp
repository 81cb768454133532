// The manual-reset event: results of timed waits and wake-ups across threads.
#include "platform/os/event.h"

#include <chrono>
#include <gtest/gtest.h>
#include <thread>

namespace vesora {
namespace {

TEST(Event, WaitResults) {
    TEvent event;
    EXPECT_EQ(event.WaitFor(0), TWaitResult::TimedOut);
    EXPECT_EQ(event.WaitFor(5), TWaitResult::TimedOut);
    event.Signal();
    // Manual reset: it stays signalled for every wait until cleared.
    EXPECT_EQ(event.WaitFor(0), TWaitResult::Signalled);
    EXPECT_EQ(event.WaitFor(60'000), TWaitResult::Signalled);
    event.Clear();
    EXPECT_EQ(event.WaitFor(0), TWaitResult::TimedOut);
}

TEST(Event, ASignalFromAnotherThreadEndsALongWait) {
    TEvent event;
    const auto start = std::chrono::steady_clock::now();
    std::thread signaller([&event] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        event.Signal();
    });
    EXPECT_EQ(event.WaitFor(60'000), TWaitResult::Signalled);
    signaller.join();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
}

}  // namespace
}  // namespace vesora
