// tNotifyIcon: the program's icon in the notification area, with a tip, a
// popup menu on right click and mouse events. The icon shown is Icon, or
// image IconIndex - 1 of Images when IconIndex is above 0; an icon with no
// picture cannot be shown and Visible falls back to false. The owner sets
// Visible to false before it destroys the component, which leaves the icon
// alone otherwise.
//
// The notification area reports the mouse through HandleTrayMessage with
// the tray's mouse messages (platform/ui/tray.h).
#pragma once

#include <QIcon>
#include <QObject>
#include <functional>
#include <memory>
#include <string>

#include "platform/ui/image_list.h"

class QMenu;

namespace vesora {

namespace ui {
class TrayIcon;
}

class tNotifyIcon : public QObject {
    Q_OBJECT
public:
    // At most this many characters of HintText are shown.
    static constexpr size_t kMaxTipCharacters = 63;

    explicit tNotifyIcon(QObject* owner = nullptr);
    ~tNotifyIcon() override;

    const std::string& HintText() const { return hintText_; }
    int IconIndex() const { return iconIndex_; }
    ui::ImageList* Images() const { return images_; }
    bool Visible() const { return visible_; }
    const QIcon& Icon() const { return icon_; }
    QMenu* PopupMenu = nullptr;

    // Each setter stores the value and brings the notification area up to date.
    void SetHintText(const std::string& text);
    void SetIconIndex(int index);
    void SetIcon(const QIcon& icon);
    void SetVisible(bool visible);
    // A list given here stays its giver's; none puts back the component's own empty list.
    void SetImages(ui::ImageList* images);

    std::function<void(tNotifyIcon* sender)> OnDblClick;
    std::function<void(tNotifyIcon* sender)> OnLMouseDown;
    std::function<void(tNotifyIcon* sender)> OnLMouseUp;
    std::function<void(tNotifyIcon* sender)> OnRMouseDown;
    std::function<void(tNotifyIcon* sender)> OnMouseMove;

    void HandleTrayMessage(int message);

private:
    void UpdateTrayIcon();

    std::unique_ptr<ui::TrayIcon> tray_;
    ui::ImageList ownImages_;
    ui::ImageList* images_ = &ownImages_;
    std::string hintText_;
    int iconIndex_ = 0;
    bool visible_ = false;
    QIcon icon_;
    bool added_ = false;
};

}  // namespace vesora
