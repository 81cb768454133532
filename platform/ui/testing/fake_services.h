// Fakes of the randomness, screens and tray services.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "platform/ui/randomness.h"
#include "platform/ui/screens.h"
#include "platform/ui/tray.h"

namespace vesora::ui::testing {

// Gives the queued numbers in order, then 0. A queued number outside the
// asked range fails the test.
class FakeRandomness final : public Randomness {
public:
    void Queue(std::vector<int> values);
    int Random(int range) override;

private:
    std::deque<int> queue_;
};

// One 1920 x 1080 monitor at the origin and the cursor in its middle, until
// the test says otherwise.
class FakeScreens final : public Screens {
public:
    std::vector<QRect> Monitors() const override { return monitors_; }
    QPoint CursorPos() const override { return cursor_; }

    void SetMonitors(std::vector<QRect> monitors) { monitors_ = std::move(monitors); }
    void SetCursorPos(QPoint cursor) { cursor_ = cursor; }

private:
    std::vector<QRect> monitors_{QRect(0, 0, 1920, 1080)};
    QPoint cursor_{960, 540};
};

class FakeTrayIcon final : public TrayIcon {
public:
    ~FakeTrayIcon() override;
    void Add(const QIcon& icon, const std::string& tip) override;
    void Modify(const QIcon& icon, const std::string& tip) override;
    void Delete() override;

    // Sends a mouse message as the notification area would.
    void Send(int message);

    bool Shown = false;
    QIcon Icon;
    std::string Tip;
    std::vector<std::string> Calls;  // "Add", "Modify", "Delete" in order

private:
    friend class FakeTray;
    class FakeTray* tray_ = nullptr;
};

// Available, and remembers the icons it handed out.
class FakeTray final : public Tray {
public:
    ~FakeTray() override;
    bool IsAvailable() const override { return true; }
    std::unique_ptr<TrayIcon> CreateIcon() override;
    // The icon created last, while it lives; nullptr otherwise.
    FakeTrayIcon* LastIcon() const { return last_; }

private:
    friend class FakeTrayIcon;
    std::vector<FakeTrayIcon*> icons_;
    FakeTrayIcon* last_ = nullptr;
};

}  // namespace vesora::ui::testing
