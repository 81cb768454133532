// The toolbars of a form, kept as one: a bar manager owned by the form
// stores and restores each toolbar's visibility and place and the order and
// visibility of its actions, in the same ini text as grid layouts. A form
// with toolbars gives it the toolbars it manages; a form without one has no
// toolbar layout. The manager also keeps its saved state, the text last
// restored, in memory.
#pragma once

#include <QObject>
#include <QPointer>
#include <string>
#include <string_view>
#include <vector>

#include "platform/grid/ini_text.h"

class QToolBar;
class QWidget;

namespace vesora::grid {

struct TBarManagerSettings {
    bool StoreInIniFile = false;
    bool AllowReset = true;
    bool AllowCustomizing = true;
    bool LargeIcons = false;
    bool ShowRecentItemsFirst = true;
    bool BarsCanFloat = true;
    std::string Style;
};

class TBarManager : public QObject {
    Q_OBJECT
public:
    // The form owns the manager; its name is the manager's objectName.
    explicit TBarManager(QWidget* form);

    std::string Name() const { return objectName().toStdString(); }
    std::string FormName() const;

    void AddBar(QToolBar* bar);
    std::vector<QToolBar*> Bars() const;
    // The actions on every bar.
    int ItemCount() const;

    int Tag = 0;
    TBarManagerSettings Settings;
    // The bar that holds the form's main menu, when it has one.
    QToolBar* MainMenuBar = nullptr;

    std::string Store() const;
    // Raises ELayoutError for a text without the manager's section.
    void Restore(std::string_view text);
    TIniText& SavedState() { return saved_; }
    const TIniText& SavedState() const { return saved_; }
    // The section of bar i in the saved state ("Form.Manager.Bar2").
    std::string BarSection(int index) const;

private:
    std::vector<QPointer<QToolBar>> bars_;
    TIniText saved_;
};

}  // namespace vesora::grid
