// The notification-area icon.
#include <QMenu>

#include "controls/notify_icon.h"
#include "platform/ui/tray.h"
#include "platform/ui/ui_services.h"

namespace vesora {

namespace {

// The first `count` characters of a UTF-8 text.
std::string FirstCharacters(const std::string& text, size_t count) {
    size_t seen = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        // Bytes of the form 10xxxxxx continue a character, so the others mark a start. The cut is
        // made at the start of the character after the last one wanted, which never splits a
        // sequence: "añb" with count 2 keeps 3 bytes.
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            if (seen == count) return text.substr(0, i);
            ++seen;
        }
    }
    return text;
}

}  // namespace

tNotifyIcon::tNotifyIcon(QObject* owner) : QObject(owner), tray_(ui::CurrentTray().CreateIcon()) {
    tray_->OnMessage = [this](int message) { HandleTrayMessage(message); };
}

// Defined here because the header merely forward-declares ui::TrayIcon, and the unique_ptr needs
// the complete type to delete it.
tNotifyIcon::~tNotifyIcon() = default;

void tNotifyIcon::SetHintText(const std::string& text) {
    hintText_ = text;
    UpdateTrayIcon();
}

void tNotifyIcon::SetIconIndex(int index) {
    iconIndex_ = index;
    UpdateTrayIcon();
}

void tNotifyIcon::SetIcon(const QIcon& icon) {
    icon_ = icon;
    UpdateTrayIcon();
}

void tNotifyIcon::SetVisible(bool visible) {
    visible_ = visible;
    UpdateTrayIcon();
}

void tNotifyIcon::SetImages(ui::ImageList* images) {
    // images_ is never null, which lets UpdateTrayIcon use it without a check.
    images_ = images ? images : &ownImages_;
    UpdateTrayIcon();
}

void tNotifyIcon::UpdateTrayIcon() {
    const std::string tip = FirstCharacters(hintText_, kMaxTipCharacters);
    // The index is 1-based, so 1 takes image 0. The picture is copied into icon_ and stays there
    // when the index later returns to 0; while the index is valid it also replaces a picture given
    // through SetIcon.
    if (iconIndex_ > 0 && iconIndex_ <= images_->Count()) {
        icon_ = images_->Icon(iconIndex_ - 1);
    } else if (icon_.isNull()) {
        // The request to be visible is dropped, not postponed: after a picture is supplied,
        // SetVisible(true) has to be called again.
        visible_ = false;
    }
    // added_ tells what the notification area holds and visible_ what is wanted; comparing them
    // adds the icon once, updates it while shown and deletes it once. When both are false nothing
    // is sent.
    if (!added_ && visible_) {
        tray_->Add(icon_, tip);
        added_ = true;
    } else if (added_ && visible_) {
        tray_->Modify(icon_, tip);
    } else if (added_ && !visible_) {
        tray_->Delete();
        added_ = false;
    }
}

void tNotifyIcon::HandleTrayMessage(int message) {
    switch (message) {
        case ui::kTrayMouseMove:
            if (OnMouseMove) OnMouseMove(this);
            break;
        case ui::kTrayLeftButtonDown:
            if (OnLMouseDown) OnLMouseDown(this);
            break;
        case ui::kTrayLeftButtonUp:
            if (OnLMouseUp) OnLMouseUp(this);
            break;
        case ui::kTrayLeftDoubleClick:
            if (OnDblClick) OnDblClick(this);
            break;
        case ui::kTrayRightButtonDown:
            // The menu takes precedence: OnRMouseDown is called just when no menu is set.
            if (PopupMenu) {
                PopupMenu->popup(ui::CurrentScreens().CursorPos());
                PopupMenu->activateWindow();
            } else if (OnRMouseDown) {
                OnRMouseDown(this);
            }
            break;
        default:
            break;
    }
}

}  // namespace vesora
