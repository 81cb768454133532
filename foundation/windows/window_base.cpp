// The program's main window, as the record windows see it.
#include "foundation/windows/window_base.h"

#include <QPointer>

namespace vesora {

namespace {
QPointer<QWidget>& MainForm() {
    static QPointer<QWidget> form;
    return form;
}
}  // namespace

QWidget* MainFormOfApplication() { return MainForm().data(); }
void SetMainFormOfApplication(QWidget* form) { MainForm() = form; }

bool ApplicationOutOfSight() {
    QWidget* main = MainFormOfApplication();
    return main && (main->isMinimized() || !main->isVisible());
}

}  // namespace vesora
