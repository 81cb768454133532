// What the module windows' toolbar tests look at: the order of a toolbar's
// buttons and the menu a button drops down when clicked.
#pragma once

#include <QApplication>
#include <QMenu>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QWidgetAction>

#include <string>
#include <vector>

namespace vesora::testing {

// Each entry of the toolbar by the name of its widget, or of its action
// when the widget has none; separators are left out.
inline std::vector<std::string> ToolbarNames(const QToolBar& toolbar) {
    std::vector<std::string> names;
    for (QAction* action : toolbar.actions()) {
        if (action->isSeparator()) continue;
        const QWidget* widget = toolbar.widgetForAction(action);
        const QString name = widget != nullptr && !widget->objectName().isEmpty() ? widget->objectName()
                                                                                  : action->objectName();
        names.push_back(name.toStdString());
    }
    return names;
}

// Clicks the button and gives back the pop-up menu that opened meanwhile
// (closed again), or nullptr when none did.
inline QMenu* ClickAndCatchMenu(QToolButton& button) {
    QMenu* popped = nullptr;
    QTimer::singleShot(0, [&popped] {
        popped = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (popped != nullptr) popped->close();
    });
    button.click();
    QApplication::processEvents();
    return popped;
}

}  // namespace vesora::testing
