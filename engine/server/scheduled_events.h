// The scheduler of the database server: named events of the configuration
// run on a calendar (once, every n hours, every n days, every n weeks on
// chosen weekdays, monthly on a day of the month or on an n-th weekday),
// each run on a thread of its own that hands the event's name to the
// engine's scheduled-event hook and records whether the job completed.
//
// The schedule timer checks every event once a minute (TDataServer::
// CheckScheduledEvents). An event is started only while idle: its running
// flag is set before its thread starts and cleared when the thread ends, so
// one event never runs twice at once, while different events may. A run that
// completes makes the run's nominal time the event's LastRun (saved with the
// configuration); one that does not complete, or fails, leaves LastRun as it
// was, so the event is started again at the next check its rules allow.
//
// Event threads belong to the server, which joins them: finished ones at
// each check, every one when the server goes (a running hook is waited for).
// The hook runs without any server lock held.
#pragma once

#include <atomic>
#include <string>
#include <thread>

#include "engine/server/configuration.h"
#include "platform/os/date_time.h"

namespace vesora {

class TDataServer;

// Whether the rules of the event's run type start it at `now` (the running
// flag is the caller's business). The windows: the time of day of now, in
// milliseconds, within the start and end times (both included), and the date
// of now within the start and end dates (both included).
//   once     never run yet; time window; date window
//   hourly   at least Interval whole hours since LastRun; time; date
//   daily    at least Interval whole days since LastRun; time; date
//   weekly   at least Interval whole weeks since LastRun; today's day flag
//            (Sunday to Saturday); time; date
//   monthly  date window; the month's flag; DayOfMonth 1-31 equal to today,
//            or DayOfMonth 32-36 naming today as the first to fourth or the
//            last DayOfWeek (1 Sunday to 7 Saturday) of its month; time.
//            No last-run test.
// Any other run type is never due.
bool IsScheduledEventDue(const TConfigEvent& event, TDateTime now);

// One run of one event (the running flag is already set when it starts).
// The thread starts at once, at a lower priority than the server's; the
// destructor waits for it.
class TScheduledEventThread {
public:
    TScheduledEventThread(TDataServer& server, std::string eventName);
    ~TScheduledEventThread();
    TScheduledEventThread(const TScheduledEventThread&) = delete;
    TScheduledEventThread& operator=(const TScheduledEventThread&) = delete;

    const std::string& EventName() const { return EventName_; }
    // The run is over: its flag is cleared and its thread has nothing left to do.
    bool Finished() const { return Finished_; }

private:
    void Execute();

    TDataServer& Server;
    const std::string EventName_;
    std::atomic<bool> Finished_{false};
    std::thread Thread;
};

}  // namespace vesora
