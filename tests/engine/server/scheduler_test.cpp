// Scheduled events on a fake clock: which checks start an event, for every
// run type and the edges of its windows, what a run that completes, does not
// complete or fails leaves behind, and a server that goes while events run.
// The calendar routines under the rules are checked against Python's
// calendar and datetime.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <random>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "engine/core/data_engine.h"
#include "engine/core/date_arithmetic.h"
#include "engine/server/data_server.h"
#include "engine/server/scheduled_events.h"
#include "server_test_support.h"
#include "tests/support/test_data_dir.h"

namespace vesora::testing {
namespace {

// What the bench's hook does when an event runs. None means that no hook is installed at all,
// which is a different case from a hook that answers "not completed".
enum class THandler { Completes, DoesNotComplete, Throws, None };

// Drops the milliseconds, so moments are compared to the second and tiny rounding differences in
// the fractions of a day stay out of the tests. A value of 0, the last run of an event that has
// not completed, goes through it like any other.
std::string Moment(TDateTime value) {
    int year, month, day, hour, minute, second, ms;
    DecodeDate(value, year, month, day);
    DecodeTime(value, hour, minute, second, ms);
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", year, month, day, hour, minute, second);
    return text;
}

// A moment is a day number plus a fraction of a day, so date and time are simply added: 12:00 adds
// 0.5.
TDateTime At(int year, int month, int day, int hour, int minute, int second = 0, int ms = 0) {
    return EncodeDate(year, month, day) + EncodeTime(hour, minute, second, ms);
}

// A server without listeners on a fake clock that starts at `start`; its
// scheduled-event hook notes each call and answers as told.
struct TScheduleBench {
    // The log and the hook are installed on the engine before the server is made, so both are in
    // place for its first check.
    explicit TScheduleBench(TDateTime start, THandler handler)
        : Clock(std::make_shared<TFakeServerClock>(start)), Handler(handler) {
        Engine.SetEngineType(TEngineType::etServer);
        Log.Install(Engine);
        if (handler != THandler::None) Engine.SetServerScheduledEventHandler(this, &Hook);
        Server = std::make_unique<TDataServer>(
            Engine,
            TServerSettings{.ServerName = "DBSRVR",
                            .EncryptionPassword = "wire",
                            .ConfigFileName = Dir.File("dbsrvr"),
                            .ConfigPassword = "conf"},
            TServerEnvironment{.Clock = Clock});
    }
    // The server goes first, while the clock, the mutex and the lists are still there, since a
    // running hook uses them through its context pointer. If a test has already reset the server,
    // this does nothing.
    ~TScheduleBench() { Server.reset(); }

    // May run for two events at once, so the lists are written under the mutex. The lock is
    // released before the delay; held through it, it would make one hook wait for the other and
    // block RunTimes.
    static void Hook(void* context, const std::string& name, bool& completed) {
        auto& bench = *static_cast<TScheduleBench*>(context);
        {
            std::lock_guard guard(bench.Mutex);
            // Noted before the delay, so it is the time of the start.
            bench.Runs.push_back(Moment(bench.Clock->Now()));
            bench.Names.push_back(name);
        }
        if (bench.Delay.count() > 0) std::this_thread::sleep_for(bench.Delay);
        if (bench.Handler == THandler::Throws) throw std::runtime_error("boom");
        // Reached by the hooks that return normally; one that throws leaves by the line above and
        // never sets the answer.
        completed = bench.Handler == THandler::Completes;
    }

    // Checks once a minute for `minutes` minutes, each run finished before
    // the next check.
    void RunMinutes(int minutes, const std::string& event) {
        for (int n = 0; n < minutes; ++n) {
            // Moving the fake clock on by a minute is what brings the next check about. Waiting
            // for the run to end keeps the two in step: a check that found the event still running
            // would start nothing, and a run would be missing from the list.
            Clock->Advance(60);
            TConfigEvent state;
            // A failure here leaves RunMinutes but not the test that called it, which goes on to
            // its own comparisons.
            ASSERT_TRUE(WaitIdle(event, state));
        }
    }
    // Polls until the event no longer runs and leaves its last state in the caller's variable. An
    // event that does not exist counts as idle, so true alone does not prove that it is there.
    bool WaitIdle(const std::string& event, TConfigEvent& state) {
        // Real time, because the fake clock stands still while a run goes on. After ten seconds
        // the wait gives up and returns false.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (Server->Configuration().GetEvent(event, state) && state.Running) {
            if (std::chrono::steady_clock::now() >= end) return false;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        return true;
    }
    // Returns a copy made under the lock, so the caller can compare it while hooks may still add
    // to the list.
    std::vector<std::string> RunTimes() {
        std::lock_guard guard(Mutex);
        return Runs;
    }
    // Keeps the entries of scheduled events only, each as the number of its kind and its text,
    // such as "0 Scheduled event nightly started".
    std::vector<std::string> EventLog() const {
        std::vector<std::string> texts;
        for (const TLogEntry& entry : Log.Entries())
            if (entry.Category == lcScheduledEvent)
                texts.push_back(std::to_string(static_cast<int>(entry.Kind)) + " " + entry.Text);
        return texts;
    }

    // Members are destroyed from the last to the first, so the server goes before all it uses and
    // the folder with its files goes at the very end.
    TTempDir Dir;
    TDataEngine Engine;
    TServerLogStore Log;
    // Shared with the server, which reads the time from the clock the tests move.
    std::shared_ptr<TFakeServerClock> Clock;
    THandler Handler;
    // Real time spent in the hook. Set it before the clock moves, because the hook reads it
    // without the mutex.
    std::chrono::milliseconds Delay{0};
    std::mutex Mutex;
    std::vector<std::string> Runs;
    std::vector<std::string> Names;
    std::unique_ptr<TDataServer> Server;
};

// Open on every day and month of 2024, so a test narrows just the rule it is about.
TEventSchedule Schedule(uint8_t runType, TDateTime startTime, TDateTime endTime, uint16_t interval = 1) {
    TEventSchedule schedule;
    schedule.RunType = runType;
    schedule.StartDate = EncodeDate(2024, 1, 1);
    schedule.EndDate = EncodeDate(2024, 12, 31);
    schedule.StartTime = startTime;
    schedule.EndTime = endTime;
    schedule.Interval = interval;
    schedule.Days.fill(true);
    schedule.Months.fill(true);
    return schedule;
}

// The window is 30 seconds long and the checks are a minute apart, so at most one check of a day
// falls in it. The day is a date from 1 to 31, or a code from 32 to 36 that goes with the weekday.
TEventSchedule Monthly(uint8_t dayOfMonth, uint8_t dayOfWeek, int onlyMonth = 0) {
    TEventSchedule schedule = Schedule(rtMonthly, EncodeTime(10, 0, 0, 0), EncodeTime(10, 0, 30, 0));
    schedule.DayOfMonth = dayOfMonth;
    schedule.DayOfWeek = dayOfWeek;
    if (onlyMonth != 0) {
        schedule.Months.fill(false);
        // Months are counted from 1 by callers and from 0 in the array: March, 3, is entry 2.
        schedule.Months[static_cast<std::size_t>(onlyMonth - 1)] = true;
    }
    return schedule;
}

struct TScheduleCase {
    const char* Name;
    TEventSchedule Event;
    TDateTime Start;  // the server is made then; it checks each minute after
    int Minutes;
    THandler Handler;
    std::vector<std::string> Runs;
    // Stays 0 in the cases where no run completes, even if the event was started many times.
    TDateTime LastRun;  // after the last check
};

TEST(Scheduler, EachRunTypeStartsItsEventAtTheChecksItsRulesAllow) {
    TEventSchedule weekly = Schedule(rtWeekly, EncodeTime(9, 0, 0, 0), EncodeTime(9, 10, 0, 0));
    // The days start with Sunday, so entries 1 and 4 are set.
    weekly.Days = {false, true, false, false, true, false, false};  // Monday and Thursday
    TEventSchedule onceToday = Schedule(rtOnce, EncodeTime(2, 0, 0, 0), EncodeTime(2, 30, 0, 0));
    onceToday.StartDate = onceToday.EndDate = EncodeDate(2024, 3, 5);
    // Start and end are the same moment, half a second past ten, and no run is expected. The
    // checks of that case fall on whole minutes.
    TEventSchedule equalEnds = Schedule(rtDaily, EncodeTime(10, 0, 0, 500), EncodeTime(10, 0, 0, 500));
    // Builds the expected times, count of them, stepMinutes apart: 8, 0, 6, 120 gives 08:00, 10:00
    // and so on up to 18:00.
    auto minutesFrom = [](int hour, int minute, int count, int stepMinutes = 1, int second = 0) {
        std::vector<std::string> runs;
        for (int n = 0; n < count; ++n) {
            const int total = hour * 60 + minute + n * stepMinutes;
            char text[40];
            std::snprintf(text, sizeof text, "2024-03-05 %02d:%02d:%02d", total / 60, total % 60, second);
            runs.push_back(text);
        }
        return runs;
    };

    // Both ends of a window count: 02:00 to 02:30 holds 31 checks, and the two-hourly event still
    // runs at 18:00. Only a completed run moves the last run, and for the daily event it becomes
    // the scheduled 02:00:00, not the 02:00:40 of the check. The weekly event runs on Monday 4
    // March but not on Thursday the 7th, since a whole week has not passed; the next is Monday the
    // 11th. The event for day 31 passes over 30 April instead of taking the last day.
    const TScheduleCase cases[] = {
        {"once, completed", onceToday, At(2024, 3, 4, 23, 0), 24 * 60, THandler::Completes,
         {"2024-03-05 02:00:00"}, At(2024, 3, 5, 2, 0)},
        {"once, never completed: again at each check until the window shuts", onceToday, At(2024, 3, 5, 1, 50), 60,
         THandler::DoesNotComplete, minutesFrom(2, 0, 31), 0},
        {"once, without a handler", onceToday, At(2024, 3, 5, 1, 58), 10, THandler::None, minutesFrom(2, 0, 9), 0},
        {"once, outside its dates", onceToday, At(2024, 3, 5, 3, 0), 2 * 24 * 60, THandler::Completes, {}, 0},
        {"daily from 02:00, first run at 02:00:40, the next one a day after 02:00:00",
         Schedule(rtDaily, EncodeTime(2, 0, 0, 0), EncodeTime(2, 30, 0, 0)), At(2024, 3, 4, 1, 58, 40), 2 * 24 * 60,
         THandler::Completes, {"2024-03-04 02:00:40", "2024-03-05 02:00:40"}, At(2024, 3, 5, 2, 0)},
        {"daily, a throwing handler", Schedule(rtDaily, EncodeTime(2, 0, 0, 0), EncodeTime(2, 2, 0, 0)),
         At(2024, 3, 5, 1, 59), 5, THandler::Throws, minutesFrom(2, 0, 3), 0},
        {"daily with equal start and end times", equalEnds, At(2024, 3, 4, 9, 0), 2 * 24 * 60, THandler::Completes,
         {}, 0},
        {"weekly on Monday and Thursday, interval 1", weekly, At(2024, 3, 4, 8, 58), 8 * 24 * 60,
         THandler::Completes, {"2024-03-04 09:00:00", "2024-03-11 09:00:00"}, At(2024, 3, 11, 9, 0)},
        {"every 2 hours from 08:00 to 18:00", Schedule(rtHourly, EncodeTime(8, 0, 0, 0), EncodeTime(18, 0, 0, 0), 2),
         At(2024, 3, 5, 7, 58), 13 * 60, THandler::Completes, minutesFrom(8, 0, 6, 120), At(2024, 3, 5, 18, 0)},
        {"monthly on day 31: not in April, on 31 May", Monthly(31, 0), At(2024, 4, 20, 9, 0), 42 * 24 * 60,
         THandler::Completes, {"2024-05-31 10:00:00"}, At(2024, 5, 31, 10, 0)},
        {"monthly on the last Friday of March", Monthly(36, 6, 3), At(2024, 3, 1, 9, 0), 31 * 24 * 60,
         THandler::Completes, {"2024-03-29 10:00:00"}, At(2024, 3, 29, 10, 0)},
        {"monthly on the first Monday of March only", Monthly(32, 2, 3), At(2024, 2, 26, 9, 0), 35 * 24 * 60,
         THandler::Completes, {"2024-03-04 10:00:00"}, At(2024, 3, 4, 10, 0)},
        {"monthly, again at each check of its day's window", [] {
             TEventSchedule schedule = Monthly(5, 0);
             // Wide enough for the checks at 10:00, 10:01 and 10:02. All three start the event
             // although the first completed, and the last run stays at 10:00.
             schedule.EndTime = EncodeTime(10, 2, 0, 0);
             return schedule;
         }(), At(2024, 3, 5, 9, 59), 5, THandler::Completes, minutesFrom(10, 0, 3), At(2024, 3, 5, 10, 0)},
        {"an unknown run type", Schedule(7, 0, EncodeTime(23, 59, 59, 999)), At(2024, 3, 5, 0, 0), 60,
         THandler::Completes, {}, 0},
    };
    for (const TScheduleCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // A new bench for each case, with its own folder, clock and log, so no last run or log
        // entry carries over.
        TScheduleBench bench(c.Start, c.Handler);
        ASSERT_TRUE(bench.Server->Configuration().AddEvent("nightly", c.Event));
        bench.RunMinutes(c.Minutes, "nightly");
        std::vector<std::string> runs = bench.RunTimes();
        if (c.Handler == THandler::None) {
            // No hook to note the runs: the log tells them.
            for (const TLogEntry& entry : bench.Log.Entries())
                if (entry.Text == "Scheduled event nightly started") runs.push_back(Moment(entry.Time));
        }
        EXPECT_EQ(runs, c.Runs);
        TConfigEvent event;
        ASSERT_TRUE(bench.Server->Configuration().GetEvent("nightly", event));
        // Compared as text, so the two need to agree to the second and not to the last bit of a
        // double.
        EXPECT_EQ(Moment(event.LastRun), Moment(c.LastRun));
        EXPECT_FALSE(event.Running);
        // What each run left in the log.
        const std::vector<std::string> log = bench.EventLog();
        // Each run leaves two entries, its start and its outcome, so 31 runs make 62. ASSERT,
        // because the loop below indexes the log by that rule.
        ASSERT_EQ(log.size(), 2 * c.Runs.size());
        for (std::size_t n = 0; n < c.Runs.size(); ++n) {
            EXPECT_EQ(log[2 * n], "0 Scheduled event nightly started");
            switch (c.Handler) {
                case THandler::Completes: EXPECT_EQ(log[2 * n + 1], "0 Scheduled event nightly completed"); break;
                case THandler::Throws: EXPECT_EQ(log[2 * n + 1], "2 Scheduled event nightly error [boom]"); break;
                // Covers both the hook that answers false and the case without a hook: an event
                // nobody handles is logged as not completed.
                default: EXPECT_EQ(log[2 * n + 1], "1 Scheduled event nightly did not complete"); break;
            }
        }
    }
}

TEST(Scheduler, ACompletedRunIsSavedAndAnEventRunsOnceAtATime) {
    TScheduleBench bench(At(2024, 3, 5, 9, 59), THandler::Completes);
    TConfiguration& configuration = bench.Server->Configuration();
    ASSERT_TRUE(configuration.AddEvent("a", Schedule(rtHourly, 0, EncodeTime(23, 0, 0, 0), 0)));
    ASSERT_TRUE(configuration.AddEvent("b", Schedule(rtHourly, 0, EncodeTime(23, 0, 0, 0), 0)));
    // Long enough in real time for the two calls below to come while both hooks still sleep.
    bench.Delay = std::chrono::milliseconds(1500);
    bench.Clock->Advance(60);
    // A check while both runs are still in their hooks starts neither again.
    bench.Server->CheckScheduledEvents();
    // A start by hand is tried as well, with the name in the other case; it must not add a run
    // either.
    bench.Server->StartScheduledEvent("A");
    TConfigEvent state;
    ASSERT_TRUE(bench.WaitIdle("a", state));
    ASSERT_TRUE(bench.WaitIdle("b", state));
    // The two hooks may come in either order, but they note the same minute, so the list is the
    // same. A third run would make it longer.
    EXPECT_EQ(bench.RunTimes(), (std::vector<std::string>{"2024-03-05 10:00:00", "2024-03-05 10:00:00"}));

    // The last run was saved with the configuration.
    TConfiguration reread(bench.Engine, *bench.Clock);
    reread.SetFileName(bench.Dir.File("dbsrvr.scf"));
    reread.SetPassword("conf");
    ASSERT_EQ(reread.LoadFromFile(), TConfigLoad::Loaded);
    ASSERT_TRUE(reread.GetEvent("b", state));
    EXPECT_EQ(Moment(state.LastRun), "2024-03-05 10:00:00");
    // A run is not carried over in the file: what is read back is an idle event.
    EXPECT_FALSE(state.Running);
}

TEST(Scheduler, AServerThatGoesWaitsForTheEventsThatRun) {
    auto bench = std::make_unique<TScheduleBench>(At(2024, 3, 5, 9, 59), THandler::Completes);
    ASSERT_TRUE(bench->Server->Configuration().AddEvent("long", Schedule(rtDaily, 0, EncodeTime(23, 0, 0, 0))));
    bench->Delay = std::chrono::milliseconds(300);
    bench->Clock->Advance(60);
    // Destroys the server while the hook still has most of its 300 milliseconds to sleep. The
    // bench itself stays, so its lists and log can be read afterwards.
    bench->Server.reset();
    EXPECT_EQ(bench->RunTimes().size(), 1u);
    // The entry that proves the wait: the start is logged early, but "completed" comes after the
    // hook's delay.
    EXPECT_EQ(bench->EventLog().back(), "0 Scheduled event long completed");
    TConfiguration reread(bench->Engine, *bench->Clock);
    reread.SetFileName(bench->Dir.File("dbsrvr.scf"));
    reread.SetPassword("conf");
    ASSERT_EQ(reread.LoadFromFile(), TConfigLoad::Loaded);
    TConfigEvent state;
    ASSERT_TRUE(reread.GetEvent("long", state));
    // The run began at 10:00, but what is saved for a daily event is its start time on that day,
    // here midnight.
    EXPECT_EQ(Moment(state.LastRun), "2024-03-05 00:00:00");
}

// --- The calendar routines against Python ----------------------------------------------------------------


TEST(Scheduler, NthWeekdaysOfEveryMonthFrom1900To2100AgreeWithPythonsCalendar) {
    // Lines "year month weekday code day": weekday 1 Sunday to 7 Saturday,
    // code 32 to 35 the first to fourth, 36 the last.
    std::istringstream lines(RunPythonScript("schedule_oracle.py", "weekdays 1900 2100\n"));
    int year, month, weekday, code, day, count = 0;
    // One row settles a whole month for its weekday: the routine must say yes on the given day and
    // no on all the others. For Fridays of March 2024 and code 36 that is yes on the 29th and no
    // on the 1st, 8th, 15th and 22nd.
    while (lines >> year >> month >> weekday >> code >> day) {
        ++count;
        for (int other = 1; other <= DaysInAMonth(year, month); ++other) {
            const TDateTime date = EncodeDate(year, month, other);
            // Days of another weekday are passed over; the comparison uses the same numbers, 1 for
            // Sunday, as the rows.
            if (DayOfWeek(date) != weekday) continue;
            ASSERT_EQ(vdblb::IsNthWeekdayOfMonth(static_cast<char>(code), weekday, date), other == day)
                << year << "-" << month << "-" << other << " weekday " << weekday << " code " << code;
        }
    }
    // 201 years, 12 months, 7 weekdays and 5 codes make 84420 rows. Without this check a script
    // that printed nothing would pass, as the loop would never run.
    EXPECT_EQ(count, 201 * 12 * 7 * 5);
    // The codes just outside 32 to 36 match nothing, even on days that are the first and the last
    // Friday of their month.
    EXPECT_FALSE(vdblb::IsNthWeekdayOfMonth(31, 6, EncodeDate(2024, 3, 1)));
    EXPECT_FALSE(vdblb::IsNthWeekdayOfMonth(37, 6, EncodeDate(2024, 3, 29)));
}

TEST(Scheduler, WholeHoursDaysAndWeeksBetweenTwoMomentsAgreeWithPythonsDatetime) {
    // A fixed seed, so that a pair that fails comes up again in the next run.
    std::mt19937_64 random(20240305);
    std::uniform_int_distribution<int64_t> day(EncodeDate(1990, 1, 1), EncodeDate(2060, 12, 31));
    std::uniform_int_distribution<int64_t> ms(0, MSecsPerDay - 1);
    // Up to three days either way, so half of the pairs have their second moment close to the
    // first, before it as often as after.
    std::uniform_int_distribution<int64_t> near(-3 * MSecsPerDay, 3 * MSecsPerDay);
    // The first line tells the script which work to do; one line for each pair follows.
    std::string input = "between\n";
    std::vector<std::pair<TDateTime, TDateTime>> pairs;
    for (int n = 0; n < 3000; ++n) {
        // Drawn as a whole number of milliseconds, which an integer holds exactly; it becomes a
        // fraction of a day only below.
        const int64_t first = day(random) * MSecsPerDay + ms(random);
        // Half near each other, where truncation toward zero shows.
        const int64_t second = n % 2 == 0 ? first + near(random) : day(random) * MSecsPerDay + ms(random);
        const TDateTime a = static_cast<double>(first) / MSecsPerDay;
        const TDateTime b = static_cast<double>(second) / MSecsPerDay;
        pairs.emplace_back(a, b);
        // Written from the decoded value and not from the integers drawn, so Python gets the
        // moment as the date routines read it. Three digits of milliseconds are kept, since one
        // millisecond can decide whether an hour is whole.
        auto iso = [](TDateTime value) {
            int hour, minute, second, milli, y, m, d;
            DecodeDate(value, y, m, d);
            DecodeTime(value, hour, minute, second, milli);
            char text[40];
            std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03d", y, m, d, hour, minute, second,
                          milli);
            return std::string(text);
        };
        input += iso(a) + " " + iso(b) + "\n";
    }
    std::istringstream lines(RunPythonScript("schedule_oracle.py", input));
    for (const auto& [a, b] : pairs) {
        int64_t hours, days, weeks;
        // The answers come in the order of the pairs, three numbers for each. Output that ends
        // early stops the test here instead of leaving numbers unread.
        ASSERT_TRUE(lines >> hours >> days >> weeks);
        EXPECT_EQ(vdblb::HoursBetween(a, b), hours) << Moment(a) << " " << Moment(b);
        // Parts of a day are cut off toward zero: moments 36 hours apart count as 1 day in either
        // direction, where rounding down would make it 2 in one of them.
        EXPECT_EQ(vdblb::DaysBetween(a, b), days) << Moment(a) << " " << Moment(b);
        EXPECT_EQ(vdblb::WeeksBetween(a, b), weeks) << Moment(a) << " " << Moment(b);
    }
}

}  // namespace
}  // namespace vesora::testing
