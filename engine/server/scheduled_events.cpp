/*
 * Decides which configured events are due and runs each on its own thread. A check first collects
 * finished threads, then tests every idle event against its schedule; a due one is marked running
 * in the configuration before its thread is created. The thread calls the engine's hook, records a
 * completed run, clears the mark and last of all reports itself finished. EventLock guards the
 * thread list and EventsClosed, and is released before threads are joined.
 */
#include "engine/server/scheduled_events.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "engine/core/data_engine.h"
#include "engine/core/date_arithmetic.h"
#include "engine/server/data_server.h"
#include "platform/os/native_path.h"

namespace vesora {

namespace {

// How much nicer than the server's threads an event's thread runs.
constexpr int EventThreadNiceness = 5;
// Monthly events: DayOfMonth from here on names an occurrence of DayOfWeek
// (32 the first ... 35 the fourth, 36 the last).
constexpr uint8_t FirstOccurrenceCode = 32;
constexpr uint8_t LastOccurrenceCode = 36;

// Both times belong to one day, so a start later than the end matches nothing: 22:00 to 02:00 does
// not reach across midnight.
bool InTimeWindow(const TEventSchedule& schedule, const TTimeStamp& now) {
    return now.Time >= DateTimeToTimeStamp(schedule.StartTime).Time &&
           now.Time <= DateTimeToTimeStamp(schedule.EndTime).Time;
}

bool InDateWindow(const TEventSchedule& schedule, const TTimeStamp& now) {
    return now.Date >= DateTimeToTimeStamp(schedule.StartDate).Date &&
           now.Date <= DateTimeToTimeStamp(schedule.EndDate).Date;
}

bool InWindows(const TEventSchedule& schedule, const TTimeStamp& now) {
    return InTimeWindow(schedule, now) && InDateWindow(schedule, now);
}

bool IsMonthlyDay(const TEventSchedule& schedule, TDateTime now) {
    int year = 0, month = 0, day = 0;
    DecodeDate(now, year, month, day);
    if (!schedule.Months[static_cast<std::size_t>(month - 1)]) return false;
    // A plain day must exist in the month: 31 never matches in April, so the event does not run
    // then.
    if (schedule.DayOfMonth >= 1 && schedule.DayOfMonth <= 31) return schedule.DayOfMonth == day;
    if (schedule.DayOfMonth < FirstOccurrenceCode || schedule.DayOfMonth > LastOccurrenceCode) return false;
    return vdblb::IsNthWeekdayOfMonth(static_cast<char>(schedule.DayOfMonth), schedule.DayOfWeek, now);
}

void LowerThreadPriority() {
    const auto thread = static_cast<id_t>(::syscall(SYS_gettid));
    // A priority of -1 is a valid result of getpriority, so only errno, cleared beforehand, tells
    // it from a failure. On Linux the thread id limits the change to this thread; 19 is the nicest
    // value, so 17 becomes 19, not 22.
    errno = 0;
    const int current = ::getpriority(PRIO_PROCESS, thread);
    if (errno == 0) ::setpriority(PRIO_PROCESS, thread, std::min(current + EventThreadNiceness, 19));
}

}  // namespace

bool IsScheduledEventDue(const TConfigEvent& event, TDateTime now) {
    const TEventSchedule& schedule = event.Schedule;
    const TTimeStamp stamp = DateTimeToTimeStamp(now);
    switch (schedule.RunType) {
        case rtOnce:
            return event.LastRun == 0 && InWindows(schedule, stamp);
        case rtHourly:
            // With Interval 2 and a last run at 10:30, 12:15 gives one whole hour and is not due,
            // while 12:45 gives two and is.
            return vdblb::HoursBetween(event.LastRun, now) >= schedule.Interval && InWindows(schedule, stamp);
        case rtDaily:
            return vdblb::DaysBetween(event.LastRun, now) >= schedule.Interval && InWindows(schedule, stamp);
        case rtWeekly:
            // DayOfWeek counts from 1 for Sunday, while the flags are indexed from 0.
            return vdblb::WeeksBetween(event.LastRun, now) >= schedule.Interval &&
                   schedule.Days[static_cast<std::size_t>(DayOfWeek(now) - 1)] && InWindows(schedule, stamp);
        case rtMonthly:
            return InDateWindow(schedule, stamp) && IsMonthlyDay(schedule, now) && InTimeWindow(schedule, stamp);
        default:
            return false;
    }
}

// --- One run ----------------------------------------------------------------------------------

TScheduledEventThread::TScheduledEventThread(TDataServer& server, std::string eventName)
    : Server(server), EventName_(std::move(eventName)), Thread([this] { Execute(); }) {}

TScheduledEventThread::~TScheduledEventThread() {
    if (Thread.joinable()) Thread.join();
}

// Starts while the object is still being constructed; Thread is declared last so that the members
// used here are ready by then.
void TScheduledEventThread::Execute() {
    LowerThreadPriority();
    const std::string prefix = "Scheduled event " + EventName_;
    TConfiguration& configuration = Server.Configuration();
    try {
        Server.LogEvent(TLogKind::Information, lcScheduledEvent, prefix + " started");
        // A hook that leaves this untouched counts as not completed, and LastRun stays as it was.
        bool completed = false;
        Server.Engine().FireServerScheduledEvent(EventName_, completed);
        if (completed) {
            // Done before the running flag is cleared, so a check that finds the event idle also
            // finds its new LastRun.
            configuration.SetEventLastRun(EventName_);
            Server.LogEvent(TLogKind::Information, lcScheduledEvent, prefix + " completed");
        } else {
            Server.LogEvent(TLogKind::Warning, lcScheduledEvent, prefix + " did not complete");
        }
    } catch (const std::exception& error) {
        Server.LogEvent(TLogKind::Error, lcScheduledEvent, prefix + " error [" + error.what() + "]");
    } catch (...) {
        Server.LogEvent(TLogKind::Error, lcScheduledEvent, prefix + " error [unknown exception]");
    }
    // A failure here is swallowed so that Finished_ is still set; otherwise
    // JoinEventThreads(false) would never collect this thread and StartScheduledEvent would keep
    // refusing the event.
    try {
        configuration.SetEventRunning(EventName_, false);
    } catch (...) {
    }
    Finished_ = true;
}

// --- The server's scheduler -------------------------------------------------------------------

void TDataServer::CheckScheduledEvents() {
    JoinEventThreads(false);
    std::vector<std::string> names;
    Configuration_->GetEventNames(names);
    for (const std::string& name : names) {
        TConfigEvent event;
        if (!Configuration_->GetEvent(name, event) || event.Running) continue;
        bool due = false;
        try {
            due = IsScheduledEventDue(event, Clock_->Now());
        } catch (const std::exception&) {
            // A date or time beyond the calendar never falls due.
        }
        // Outside the try, so a failure to start ends this check and reaches the caller instead of
        // passing for an event that is not due.
        if (due) StartScheduledEvent(name);
    }
}

void TDataServer::StartScheduledEvent(const std::string& eventName) {
    std::lock_guard guard(EventLock);
    // Tested under the lock that JoinEventThreads(true) sets it under, so no thread can join the
    // list after the final collection.
    if (EventsClosed) return;
    const bool running = std::any_of(EventThreads.begin(), EventThreads.end(), [&](const auto& thread) {
        return !thread->Finished() && EqualNamesNoCase(thread->EventName(), eventName);
    });
    if (running || !Configuration_->SetEventRunning(eventName, true)) return;
    try {
        EventThreads.push_back(std::make_unique<TScheduledEventThread>(*this, eventName));
    } catch (...) {
        // Without this the event would stay marked as running with no thread to clear it, and each
        // later check would skip it.
        Configuration_->SetEventRunning(eventName, false);
        throw;
    }
}

void TDataServer::JoinEventThreads(bool all) {
    // Lives outside the locked block because destroying its elements joins their threads.
    std::vector<std::unique_ptr<TScheduledEventThread>> done;
    {
        std::lock_guard guard(EventLock);
        if (all) EventsClosed = true;
        for (auto it = EventThreads.begin(); it != EventThreads.end();) {
            if (all || (*it)->Finished()) {
                done.push_back(std::move(*it));
                it = EventThreads.erase(it);
            } else {
                ++it;
            }
        }
    }
    // Joined outside the lock: a hook may take its time.
    done.clear();
}

}  // namespace vesora
