// tFormMdi: the base of the six module windows, the children of the main
// window's client area. A module window builds its parts under their fixed
// names and then calls SetupModuleWindow; the base wires what it finds (a
// missing part is skipped): the title toolbars painted in the module's
// colour, the title label, the information panel's height, the after-scroll
// timer, the locate and copy commands, the shared menus copied from the
// common-commands form. It remembers the window's placement per module,
// tells the main window when the window becomes active and when it is gone,
// and answers the module-window messages it can serve without the module's
// data (find, locate, a table emptied, the group list, the embedded-document
// menu).
//
// Closing goes from false to true when the close starts and never back;
// FindModuleWindow never returns such a window.
#pragma once

#include <QPointer>
#include <functional>

#include "foundation/forms/base_form.h"
#include "shell/module_window_rules.h"

class QMdiArea;

namespace vesora {

class TAppMessage;
class TDataSet;

class tFormMdi : public tFormBase {
    Q_OBJECT
public:
    tFormMdi(QWidget* owner, int module);
    ~tFormMdi() override;

    // Wires the parts the derived window has built; the last step of its
    // construction.
    void SetupModuleWindow();

    void ApplyAppearance() override;
    // Writes the record count into PanelNumReg.
    virtual void ShowRecordCount(std::uint32_t count);
    // Gives the focus to DbGrid; errors are ignored.
    void FocusGrid();

    // The window that receives the module-window notices (the main window).
    QPointer<QObject> MainWindow;
    // Whether the main window's client area shows another maximised module
    // window; asked at construction.
    std::function<bool()> OtherWindowMaximised;
    // The dataset behind the window's DbNav navigator, set by the window
    // that has one.
    TDataSet* DbNavDataSet = nullptr;

    const int ModuleId;
    bool Constructed = false;
    bool Closing = false;
    bool PlacementApplied = false;
    bool LocatingGroup = false;
    bool LayoutsRestored = false;
    bool TreePrepared = false;

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QWidget* Frame();
    TWindowState State();
    void ApplyStoredPlacement();
    void StorePlacement();
    void SyncPlacement();
    void HookToolBars();
    void CopySharedMenus();
    void HandleMessage(TAppMessage& message);
    void RunAction(const char* name);
};

namespace FormMdi {
// The module window of a module among the area's children whose close has
// not begun; nullptr when none.
tFormMdi* FindModuleWindow(const QMdiArea* area, int module);
}  // namespace FormMdi

}  // namespace vesora
