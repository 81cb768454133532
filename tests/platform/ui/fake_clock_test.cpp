// The test clock: timers fire in time order at their due times, re-timing a
// running timer starts a whole new interval, sleeping fires nothing, a jump
// of the wall clock leaves timers on real time. On
// either clock, an error a tick lets out reaches the program's handler and
// the timer ticks on.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/os/exception_handler.h"

#include "platform/ui/testing/ui_test.h"
#include "platform/ui/ui_services.h"

namespace vesora::ui::testing {
namespace {

// Drives timers by hand on a FakeClock and reads what their callbacks noted. Advance fires the
// timers that fall due on the way, Sleep moves the time but leaves them pending, and Jump changes
// the wall time without bringing them nearer. One test repeats its check on SystemClock, where
// Qt's events have to be pumped, and the last covers how ServicesOverride swaps the clock that
// CurrentClock gives.
TEST(FakeClockTest, TimersFireInTimeOrderAtTheirDueTimes) {
    FakeClock clock({2024, 1, 1, 12, 0, 0, 0});
    std::vector<std::string> log;
    auto fast = clock.CreateTimer();
    auto slow = clock.CreateTimer();
    fast->SetInterval(30);
    slow->SetInterval(50);
    fast->OnTimer = [&] { log.push_back("fast@" + std::to_string(clock.Now().Millisecond)); };
    slow->OnTimer = [&] { log.push_back("slow@" + std::to_string(clock.Now().Millisecond)); };
    fast->Start();
    slow->Start();
    // Due times are 30, 60 and 90 for fast, 50 and 100 for slow. During each callback Now reads
    // that tick's due time, not the end of the advance; a tick due exactly at the end still fires.
    clock.Advance(100);
    EXPECT_EQ(log, (std::vector<std::string>{"fast@30", "slow@50", "fast@60", "fast@90", "slow@100"}));
    EXPECT_EQ(clock.Now().Millisecond, 100);
}

TEST(FakeClockTest, RetimingARunningTimerStartsAWholeInterval) {
    FakeClock clock;
    auto timer = clock.CreateTimer();
    int ticks = 0;
    timer->SetInterval(400);
    timer->OnTimer = [&] {
        ++ticks;
        timer->SetInterval(50);  // the first tick re-times, as auto-repeat does
    };
    timer->Start();
    clock.Advance(399);
    EXPECT_EQ(ticks, 0);
    clock.Advance(1);
    EXPECT_EQ(ticks, 1);
    // The new interval counts from the tick at 400, so the next ones fall at 450 and 500 and the
    // count goes from 1 to 3.
    clock.Advance(100);
    EXPECT_EQ(ticks, 3);
    timer->Stop();
    clock.Advance(1000);
    EXPECT_EQ(ticks, 3);
}

TEST(FakeClockTest, SleepMovesTimeWithoutFiringAndALateTimerFiresOnce) {
    // Starts 100 ms before the new year, so that sleeping 200 carries through to the year and
    // leaves 100 ms.
    FakeClock clock({2024, 12, 31, 23, 59, 59, 900});
    auto timer = clock.CreateTimer();
    int ticks = 0;
    timer->SetInterval(10);
    timer->OnTimer = [&] { ++ticks; };
    timer->Start();
    clock.Sleep(200);
    EXPECT_EQ(ticks, 0);
    EXPECT_EQ(clock.SleptMilliseconds(), 200);
    EXPECT_EQ(clock.Now(), (LocalDateTime{2025, 1, 1, 0, 0, 0, 100}));
    // Advancing by nothing still fires what is overdue. Twenty intervals passed during the sleep,
    // yet they give a single tick.
    clock.Advance(0);
    EXPECT_EQ(ticks, 1);
}

// The clocks go back an hour at 03:00: a timer armed for ten minutes at
// 02:55 fires at 02:05, the second time the wall clock reads it.
TEST(FakeClockTest, AJumpOfTheWallClockKeepsTimersOnRealTime) {
    FakeClock clock({2027, 10, 31, 2, 55, 0, 0});
    auto timer = clock.CreateTimer();
    timer->SetInterval(10 * 60'000);
    LocalDateTime firedAt;
    timer->OnTimer = [&] {
        firedAt = clock.Now();
        // Stopping here lets IsActive below tell whether the timer has fired.
        timer->Stop();
    };
    timer->Start();
    clock.Advance(5 * 60'000);
    // Five of the ten minutes are used up at 03:00 and the wall clock goes back to 02:00, its last
    // field marking the second reading. The timer must still be waiting after four more minutes
    // and fire after the fifth.
    clock.Jump({2027, 10, 31, 2, 0, 0, 0, true});
    EXPECT_TRUE(clock.Now().SecondReading);
    clock.Advance(4 * 60'000);
    EXPECT_TRUE(timer->IsActive());
    clock.Advance(60'000);
    EXPECT_EQ(firedAt, (LocalDateTime{2027, 10, 31, 2, 5, 0, 0, true}));
}

// The clock dies at the end of the block with the timer still running. The later calls must not
// reach for it, and getting to SUCCEED without a crash is the check.
TEST(FakeClockTest, ATimerOutlivingItsClockIsHarmless) {
    std::unique_ptr<Timer> timer;
    {
        FakeClock clock;
        timer = clock.CreateTimer();
        timer->Start();
    }
    timer->Stop();
    timer->SetInterval(5);
    SUCCEED();
}

TEST(TimerTickTest, AnErrorATickLetsOutReachesTheProgramsHandlerAndTheTimerTicksOn) {
    std::vector<std::string> reported;
    SetApplicationExceptionHandler([&](TObject*, std::exception_ptr error) {
        try {
            std::rethrow_exception(error);
        } catch (const std::exception& e) {
            reported.push_back(e.what());
        }
    });
    FakeClock fake;
    SystemClock system;
    for (Clock* clock : {static_cast<Clock*>(&fake), static_cast<Clock*>(&system)}) {
        reported.clear();
        auto timer = clock->CreateTimer();
        int ticks = 0;
        timer->SetInterval(5);
        timer->OnTimer = [&] {
            // Only the first tick throws, so a second tick proves that the timer survived, and the
            // report must hold exactly one error.
            if (++ticks == 1) throw std::runtime_error("server gone");
        };
        timer->Start();
        if (clock == &fake) {
            fake.Advance(10);
        } else {
            // This timer needs the event loop to run. The ten-second limit turns a dead timer into
            // a failed check instead of a hang.
            QElapsedTimer waited;
            waited.start();
            while (ticks < 2 && waited.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        }
        EXPECT_GE(ticks, 2);
        EXPECT_EQ(reported, std::vector<std::string>{"server gone"});
        timer->Stop();
    }
    // The handler refers to the local list, which ends with this test, so an empty one replaces
    // it.
    SetApplicationExceptionHandler({});
}

// Each override puts back what it found when its scope ends, so the clock goes from before to
// outer, inner, outer and before again. Each fake is declared ahead of the override that uses it
// and so outlives it.
TEST(ServicesOverrideTest, NestedOverridesPutBackWhatWasInstalled) {
    Clock* before = &CurrentClock();
    FakeClock outer;
    {
        ServicesOverride first;
        first.Use(outer);
        EXPECT_EQ(&CurrentClock(), &outer);
        FakeClock inner;
        {
            ServicesOverride second;
            second.Use(inner);
            EXPECT_EQ(&CurrentClock(), &inner);
        }
        EXPECT_EQ(&CurrentClock(), &outer);
    }
    EXPECT_EQ(&CurrentClock(), before);
}

}  // namespace
}  // namespace vesora::ui::testing
