// Fakes of randomness, screens and the tray.
#include <gtest/gtest.h>

#include "platform/ui/testing/fake_services.h"

namespace vesora::ui::testing {

// Feeds chosen random numbers to the code under test and records what it does with tray icons.
// Random takes numbers from the front of the queue that Queue fills at the back. Tray and icons
// know each other by plain pointers, and whichever is destroyed first clears the other's.
void FakeRandomness::Queue(std::vector<int> values) {
    queue_.insert(queue_.end(), values.begin(), values.end());
}

int FakeRandomness::Random(int range) {
    if (queue_.empty()) return 0;
    const int value = queue_.front();
    queue_.pop_front();
    // The number is already off the queue, so a failure does not hold up the next call. A range of
    // 0 or less rejects any queued number.
    if (value < 0 || value >= range) {
        ADD_FAILURE() << "queued random number " << value << " is outside 0.." << range - 1;
        return 0;
    }
    return value;
}

FakeTrayIcon::~FakeTrayIcon() {
    if (!tray_) return;
    std::erase(tray_->icons_, this);
    if (tray_->last_ == this) tray_->last_ = nullptr;
}

void FakeTrayIcon::Add(const QIcon& icon, const std::string& tip) {
    Calls.push_back("Add");
    Shown = true;
    Icon = icon;
    Tip = tip;
}

void FakeTrayIcon::Modify(const QIcon& icon, const std::string& tip) {
    Calls.push_back("Modify");
    Icon = icon;
    Tip = tip;
}

void FakeTrayIcon::Delete() {
    Calls.push_back("Delete");
    Shown = false;
}

void FakeTrayIcon::Send(int message) {
    if (OnMessage) OnMessage(message);
}

FakeTray::~FakeTray() {
    for (FakeTrayIcon* icon : icons_) icon->tray_ = nullptr;
}

std::unique_ptr<TrayIcon> FakeTray::CreateIcon() {
    auto icon = std::make_unique<FakeTrayIcon>();
    icon->tray_ = this;
    icons_.push_back(icon.get());
    // The caller owns the icon; the tray only points at it until the icon's destructor takes it
    // out.
    last_ = icon.get();
    return icon;
}

}  // namespace vesora::ui::testing
