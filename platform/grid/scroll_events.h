// Holding back a dataset's scroll events while a view moves or reads it.
// A view that walks the dataset to read it (taking its keys, loading its
// rows) must fire no scroll event; a view that moves the current record in
// two steps (a jump, then a step to the window's edge) must fire one pair,
// as a single move would. The held handlers go back on every way out.
#pragma once

#include "platform/db/dataset.h"

namespace vesora::grid {

// No scroll event while it lives.
class TScrollEventsHeld {
public:
    explicit TScrollEventsHeld(TDataSet& data)
        : data_(data), before_(std::move(data.BeforeScroll)), after_(std::move(data.AfterScroll)) {
        data_.BeforeScroll = nullptr;
        data_.AfterScroll = nullptr;
    }
    ~TScrollEventsHeld() { Release(); }
    TScrollEventsHeld(const TScrollEventsHeld&) = delete;
    TScrollEventsHeld& operator=(const TScrollEventsHeld&) = delete;

protected:
    // Puts the handlers back (once).
    void Release() {
        if (released_) return;
        released_ = true;
        data_.BeforeScroll = std::move(before_);
        data_.AfterScroll = std::move(after_);
    }

    TDataSet& data_;
    TDataSetNotifyEvent before_;
    TDataSetNotifyEvent after_;
    bool released_ = false;
};

// The before-scroll event now, the after-scroll event once when Moved is
// called after the moves; nothing more in between.
class TScrollEventsOnce : public TScrollEventsHeld {
public:
    explicit TScrollEventsOnce(TDataSet& data) : TScrollEventsHeld(data) {
        if (before_) before_(&data_);
    }
    void Moved() {
        TDataSetNotifyEvent after = after_;
        Release();
        if (after) after(&data_);
    }
};

}  // namespace vesora::grid
