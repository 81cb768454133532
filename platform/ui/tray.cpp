// The notification-area icon on QSystemTrayIcon. The icon never shows a menu
// of its own: a right click is reported and the control decides.
#include <QSystemTrayIcon>

#include "platform/ui/tray.h"

namespace vesora::ui {

namespace {

// Shows an icon through QSystemTrayIcon and turns its activations into the numbered mouse messages
// of the TrayIcon interface. Qt's activated signal leads to Activated, which calls OnMessage once
// or twice depending on the reason. QtTray creates these objects and hands them to the caller.
class QtTrayIcon final : public TrayIcon {
public:
    QtTrayIcon() {
        QObject::connect(&icon_, &QSystemTrayIcon::activated,
                         [this](QSystemTrayIcon::ActivationReason reason) { Activated(reason); });
    }
    void Add(const QIcon& icon, const std::string& tip) override {
        // Picture and tip are set first, so the icon does not appear without them.
        Modify(icon, tip);
        icon_.show();
    }
    void Modify(const QIcon& icon, const std::string& tip) override {
        icon_.setIcon(icon);
        icon_.setToolTip(QString::fromStdString(tip));
    }
    void Delete() override { icon_.hide(); }

private:
    void Activated(QSystemTrayIcon::ActivationReason reason) {
        if (!OnMessage) return;
        switch (reason) {
            case QSystemTrayIcon::Trigger:
                // Qt reports a click as one event; code that waits for the button to come up needs
                // both messages, in this order.
                OnMessage(kTrayLeftButtonDown);
                OnMessage(kTrayLeftButtonUp);
                break;
            case QSystemTrayIcon::DoubleClick:
                OnMessage(kTrayLeftDoubleClick);
                break;
            case QSystemTrayIcon::Context:
                OnMessage(kTrayRightButtonDown);
                break;
            // Other reasons, such as a middle click, have no message here and are dropped.
            default:
                break;
        }
    }

    QSystemTrayIcon icon_;
};

}  // namespace

bool QtTray::IsAvailable() const { return QSystemTrayIcon::isSystemTrayAvailable(); }

std::unique_ptr<TrayIcon> QtTray::CreateIcon() { return std::make_unique<QtTrayIcon>(); }

}  // namespace vesora::ui
