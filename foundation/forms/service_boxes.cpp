// Avisos through the dialog service.
#include "foundation/forms/service_boxes.h"

#include <QApplication>
#include <QPointer>
#include <QWidget>
#include <vector>

#include "platform/ui/ui_services.h"

namespace vesora {
namespace {

// Takes the visible windows out of the topmost layer for its lifetime.
class TNormalizedTopmost {
public:
    TNormalizedTopmost() {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            // Hidden windows are left out, because the show() below would reveal them.
            if (!w->isVisible() || !(w->windowFlags() & Qt::WindowStaysOnTopHint)) continue;
            windows_.emplace_back(w);
            // Changing a window flag hides the window, so it has to be shown again.
            w->setWindowFlag(Qt::WindowStaysOnTopHint, false);
            w->show();
        }
    }
    ~TNormalizedTopmost() {
        for (const QPointer<QWidget>& w : windows_) {
            if (!w) continue;
            w->setWindowFlag(Qt::WindowStaysOnTopHint, true);
            w->show();
        }
    }

private:
    // Guarded pointers, because a window may be destroyed while the box is open; the destructor
    // then skips it.
    std::vector<QPointer<QWidget>> windows_;
};

}  // namespace

void TServiceBoxes::ShowMessageBox(const std::string& title, const std::string& message, std::uint8_t kind) {
    TNormalizedTopmost normalized;
    ui::CurrentDialogs().ShowMessageBox(title, message, kind);
}

bool TServiceBoxes::AskQuestion(const std::string& title, const std::string& message, bool defaultSecond,
                                std::uint8_t kind, std::uint8_t buttonSet) {
    // Lives until the answer has been obtained, so the windows return to the top layer only after
    // the box has closed.
    TNormalizedTopmost normalized;
    return ui::CurrentDialogs().AskQuestion(title, message, defaultSecond, kind, buttonSet);
}

TServiceBoxes& ServiceBoxes() {
    static TServiceBoxes boxes;
    return boxes;
}

}  // namespace vesora
