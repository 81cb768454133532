// The program's clock: local time from Qt and timers on QTimer, ticking in the
// window message loop of the thread that created them.
#include <QDateTime>
#include <QThread>
#include <QTimer>

#include "platform/ui/clock.h"
#include "platform/ui/local_reading.h"

#include "platform/os/exception_handler.h"

namespace vesora::ui {

// Reads local time and runs timers for the program. SystemClock turns the current instant into a
// LocalDateTime through LocalReadingAt, and hands out QtTimer objects whose timeouts arrive here.
// Tick calls OnTimer if one is set and passes whatever it throws to HandleApplicationException, so
// no exception reaches Qt's event loop.
void Timer::Tick() noexcept {
    try {
        if (OnTimer) OnTimer();
    } catch (...) {
        // Tick is noexcept: an exception leaving the handler itself would end the program, so it
        // is dropped.
        try {
            HandleApplicationException(nullptr);
        } catch (...) {
        }
    }
}

Date LocalDateTime::ToDate() const {
    return Date{std::chrono::year{Year}, std::chrono::month{static_cast<unsigned>(Month)},
                std::chrono::day{static_cast<unsigned>(Day)}};
}

namespace {

class QtTimer final : public Timer {
public:
    QtTimer() {
        // A new QTimer has interval 0; this matches it to the starting value of interval_.
        timer_.setInterval(1000);
        QObject::connect(&timer_, &QTimer::timeout, [this] { Tick(); });
    }
    void SetInterval(int milliseconds) override {
        // Setting the interval of a running QTimer restarts its count, so an unchanged value must
        // not reach it.
        if (milliseconds == interval_) return;
        interval_ = milliseconds;
        timer_.setInterval(milliseconds);
        if (milliseconds <= 0) timer_.stop();
    }
    int Interval() const override { return interval_; }
    void Start() override {
        active_ = true;
        // A QTimer at interval 0 would fire on every pass of the event loop, so it is started only
        // for a positive interval.
        if (interval_ > 0) timer_.start();
    }
    void Stop() override {
        active_ = false;
        timer_.stop();
    }
    bool IsActive() const override { return active_; }

private:
    QTimer timer_;
    int interval_ = 1000;
    bool active_ = false;
};

}  // namespace

LocalDateTime LocalReadingAt(std::int64_t msSinceEpoch) {
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(msSinceEpoch);
    const QDate d = now.date();
    const QTime t = now.time();
    // The same wall time an offset change earlier means the clocks went
    // back since and read it again.
    bool secondReading = false;
    const int offset = now.offsetFromUtc();
    const int offsetBefore = now.addSecs(-3 * 3600).offsetFromUtc();
    // Only a falling offset repeats wall time. When clocks go from UTC+2 at 03:00 back to 02:00,
    // the second 02:30 has offset 3600 against 7200 before; 3600 seconds earlier also read 02:30,
    // so this is the second reading. At 03:30 the same step lands on the second 02:30, and the
    // flag stays false.
    if (offsetBefore > offset) {
        const QDateTime earlier = now.addSecs(offset - offsetBefore);
        secondReading = earlier.date() == d && earlier.time().hour() == t.hour() && earlier.time().minute() == t.minute();
    }
    return {d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second(), t.msec(), secondReading};
}

LocalDateTime SystemClock::Now() const {
    return LocalReadingAt(QDateTime::currentMSecsSinceEpoch());
}

std::unique_ptr<Timer> SystemClock::CreateTimer() { return std::make_unique<QtTimer>(); }

void SystemClock::Sleep(int milliseconds) {
    // The cast would turn a negative time into a huge one, hence the test.
    if (milliseconds > 0) QThread::msleep(static_cast<unsigned long>(milliseconds));
}

}  // namespace vesora::ui
