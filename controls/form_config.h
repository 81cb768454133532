// TFormConfig: the saved-layouts dialog. It lists the named layouts of one
// grid view (the layout store filters its table), lets the user edit,
// delete, print, find and locate them, and closes with OK on the layout to
// restore, after the question. While it is shown it is the target of the
// common edit, delete, report, find and locate commands; its own toolbar
// runs the same commands.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "controls/saved_layouts.h"
#include "foundation/forms/base_form.h"
#include "platform/db/data_source.h"

class QAction;
class QLabel;
class QMenu;
class QPushButton;
class QToolButton;

namespace vesora {

class TVdbDatabase;

namespace grid {
class TGrid;
class TGridTableView;
}  // namespace grid
namespace UtilDevExpress {
class TComponentPrinter;
}

class TFormConfig : public tFormBase, public Config::TSavedLayoutsDialog {
    Q_OBJECT
public:
    TFormConfig(QWidget* owner, int userId);
    ~TFormConfig() override;

    // Config::TSavedLayoutsDialog
    TDataSet& Table() override { return *TblConfig; }
    void SetCaption(const std::string& caption) override;
    grid::TGrid* LayoutsGrid() override { return cxGrid; }
    bool ShowModal() override;

    // The commands (1 edit, 3 delete, 4 report), find (again) and locate.
    void ConfigCommand(int command);
    void FindText(bool again);
    void LocateRecord();
    // Asks, then closes with OK on the current row.
    void AccRestaurarConfigExecute();
    // The record counter and the commands' states.
    void ShowRecordCount(int count);

    // Turns the program's messages to the common commands' target into the
    // commands above; given by the program, whose messages these are.
    // Returns whether the event was such a message.
    static std::function<bool(TFormConfig& form, QEvent* event)>& MessageReceiver();

    int UserId = 0;
    // The database the locate dialog reads (the program gives it).
    TVdbDatabase* Database = nullptr;
    std::unique_ptr<TDataSet> TblConfig;
    TDataSource Ds{nullptr};
    grid::TGrid* cxGrid;
    grid::TGridTableView* gvTable;
    QLabel* PanelNumReg;
    QToolButton* BtnMenucxGrid;
    QAction *AccEditar, *AccBorrar, *AccInforme, *AccBuscar, *AccRepBuscar, *AccLocalizar, *AccCerrar;
    QAction* AccRestaurarConfig;
    QPushButton* BtnRestaurar;
    QMenu* MenuGrid;
    UtilDevExpress::TComponentPrinter* dxPrinter;

protected:
    bool event(QEvent* event) override;

private:
    std::string searchText_;
};

namespace Config {
// Installs the saved-layouts dialog and the layout editor as the store's
// dialogs; the locate dialog reads the database the function gives.
void InstallLayoutDialogs(std::function<TVdbDatabase*()> database);
}  // namespace Config

}  // namespace vesora
