// The notification-area icon. A control asks the current Tray for an icon slot
// and adds, modifies and deletes its picture and tip there; mouse activity on
// the icon comes back as the numbered mouse messages below. Offscreen and a
// bare X server have no notification area: the slot then shows nothing, and
// tests use a fake tray that records what was asked and sends messages.
#pragma once

#include <QIcon>
#include <functional>
#include <memory>
#include <string>

namespace vesora::ui {

// Mouse messages of a notification-area icon.
inline constexpr int kTrayMouseMove = 0x200;
inline constexpr int kTrayLeftButtonDown = 0x201;
inline constexpr int kTrayLeftButtonUp = 0x202;
inline constexpr int kTrayLeftDoubleClick = 0x203;
inline constexpr int kTrayRightButtonDown = 0x204;

class TrayIcon {
public:
    virtual ~TrayIcon() = default;
    virtual void Add(const QIcon& icon, const std::string& tip) = 0;
    virtual void Modify(const QIcon& icon, const std::string& tip) = 0;
    virtual void Delete() = 0;

    // Receives the mouse messages above.
    std::function<void(int message)> OnMessage;
};

class Tray {
public:
    virtual ~Tray() = default;
    virtual bool IsAvailable() const = 0;
    virtual std::unique_ptr<TrayIcon> CreateIcon() = 0;
};

// QSystemTrayIcon. It reports no mouse moves and gives a click as a button
// down followed by a button up.
class QtTray final : public Tray {
public:
    bool IsAvailable() const override;
    std::unique_ptr<TrayIcon> CreateIcon() override;
};

}  // namespace vesora::ui
