// Hand-moved time and timers for tests.
#include <algorithm>

#include "platform/ui/testing/fake_clock.h"

namespace vesora::ui::testing {

namespace {

// Keeps a test's time as one count of milliseconds and fires timers from it. FakeClock and its
// timers point at each other: a timer enters itself in timers_ when made and leaves when
// destroyed, and a clock that goes first detaches those still alive. Each timer holds its due time
// on the clock's scale; Advance looks for the earliest, moves now_ there and fires it, all within
// the caller's thread.
constexpr int64_t kMsPerDay = 86'400'000;

// Counts every day as 24 hours and leaves SecondReading out, which is why the clock keeps that
// flag separately.
int64_t ToMs(const LocalDateTime& t) {
    const std::chrono::sys_days days{t.ToDate()};
    return static_cast<int64_t>(days.time_since_epoch().count()) * kMsPerDay +
           ((t.Hour * 60LL + t.Minute) * 60 + t.Second) * 1000 + t.Millisecond;
}

LocalDateTime FromMs(int64_t ms) {
    int64_t days = ms / kMsPerDay;
    int64_t rest = ms % kMsPerDay;
    // Division rounds toward zero, so times before 1970 need a borrow: -1 gives day 0 and rest -1,
    // corrected to day -1 and rest 86399999, which is 1969-12-31 23:59:59.999.
    if (rest < 0) {
        rest += kMsPerDay;
        --days;
    }
    const std::chrono::year_month_day date{std::chrono::sys_days{std::chrono::days{days}}};
    LocalDateTime t;
    t.Year = static_cast<int>(date.year());
    t.Month = static_cast<int>(static_cast<unsigned>(date.month()));
    t.Day = static_cast<int>(static_cast<unsigned>(date.day()));
    t.Millisecond = static_cast<int>(rest % 1000);
    rest /= 1000;
    t.Second = static_cast<int>(rest % 60);
    rest /= 60;
    t.Minute = static_cast<int>(rest % 60);
    t.Hour = static_cast<int>(rest / 60);
    return t;
}

}  // namespace

class FakeTimer final : public Timer {
public:
    explicit FakeTimer(FakeClock* clock) : clock_(clock) { clock_->timers_.push_back(this); }
    ~FakeTimer() override {
        if (!clock_) return;
        auto& timers = clock_->timers_;
        timers.erase(std::remove(timers.begin(), timers.end(), this), timers.end());
    }
    void SetInterval(int milliseconds) override {
        // An unchanged interval keeps the running count; a new one counts afresh from now.
        if (milliseconds == interval_) return;
        interval_ = milliseconds;
        if (active_) Arm();
    }
    int Interval() const override { return interval_; }
    void Start() override {
        active_ = true;
        Arm();
    }
    void Stop() override { active_ = false; }
    bool IsActive() const override { return active_; }

    // The interval test also keeps Advance finite: at interval 0, Fire would leave the timer due
    // at the same moment again and again.
    bool Due(int64_t until) const { return active_ && interval_ > 0 && clock_ && due_ <= until; }
    int64_t DueTime() const { return due_; }
    // A timer that fell behind (the clock slept past it) fires once, as a
    // message-loop timer would, and then counts from now.
    void Fire() {
        // Set before Tick, so that a callback that restarts the timer or changes its interval has
        // the last word.
        due_ = clock_->now_ + interval_;
        Tick();
    }
    void Detach() { clock_ = nullptr; }
    void Shift(int64_t milliseconds) { due_ += milliseconds; }

private:
    void Arm() {
        if (clock_) due_ = clock_->now_ + interval_;
    }

    FakeClock* clock_;
    int interval_ = 1000;
    bool active_ = false;
    int64_t due_ = 0;
};

FakeClock::FakeClock(LocalDateTime start) : now_(ToMs(start)) {}

FakeClock::~FakeClock() {
    for (FakeTimer* timer : timers_) timer->Detach();
}

LocalDateTime FakeClock::Now() const {
    ++reads_;
    LocalDateTime now = FromMs(now_);
    now.SecondReading = secondReading_;
    return now;
}

std::unique_ptr<Timer> FakeClock::CreateTimer() { return std::make_unique<FakeTimer>(this); }

void FakeClock::Sleep(int milliseconds) {
    if (milliseconds <= 0) return;
    // Timers passed over here stay due and fire at the next Advance, even Advance(0).
    now_ += milliseconds;
    slept_ += milliseconds;
}

void FakeClock::Set(const LocalDateTime& now) {
    now_ = ToMs(now);
    secondReading_ = now.SecondReading;
}

void FakeClock::Jump(const LocalDateTime& now) {
    // Taken before Set overwrites now_. From 03:00 back to 02:00 the shift is -3600000, so a timer
    // due at 03:00:30 becomes due at 02:00:30.
    const int64_t shift = ToMs(now) - now_;
    for (FakeTimer* timer : timers_) timer->Shift(shift);
    Set(now);
}

void FakeClock::Advance(int milliseconds) {
    const int64_t until = now_ + std::max(milliseconds, 0);
    // The search starts over after each firing because a callback may create, stop or destroy
    // timers. With one timer of 1000, Advance(2500) fires at 1000 and 2000. Equal due times go to
    // the timer created first.
    for (;;) {
        FakeTimer* next = nullptr;
        for (FakeTimer* timer : timers_) {
            if (timer->Due(until) && (!next || timer->DueTime() < next->DueTime())) next = timer;
        }
        if (!next) break;
        // An overdue timer has a due time in the past; max keeps the clock from running back to
        // it.
        now_ = std::max(now_, next->DueTime());
        next->Fire();
    }
    now_ = until;
}

int FakeClock::ActiveTimerCount() const {
    return static_cast<int>(std::count_if(timers_.begin(), timers_.end(),
                                          [](const FakeTimer* t) { return t->IsActive(); }));
}

}  // namespace vesora::ui::testing
