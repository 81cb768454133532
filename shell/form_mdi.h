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
// It also attaches the grid companions (cxGrid, cxVerticalGrid, cxSSBook)
// and the column-configuration menus of the plain grids, saves their
// layouts on close and restores them on the next show, runs the history
// pane of DbGridHistorial over its own copy of the history table, and
// turns the module-window messages that need the module's records into
// work on the data module's query of the module.
//
// A window answers the notices of its own (the look changed, its records
// were read again...) by giving the base a step for each (AnswerMessage);
// those steps come before the base's own answers.
//
// Closing goes from false to true when the close starts and never back;
// FindModuleWindow never returns such a window. A module window is freed
// when it closes unless its own OnClose decides otherwise.
#pragma once

#include <QPointer>
#include <QRect>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "foundation/forms/base_form.h"
#include "foundation/options/option_record.h"
#include "shell/module_window_rules.h"

class QMdiArea;
class QMenu;
class QTableView;

namespace vesora {

class TAppMessage;
class TComponent;
class TDataSet;
class TDataSource;
class TFormModuloDatos;
class TSpreadsheetBook;
namespace ui {
class ImageList;
}
namespace report {
enum class TQRPaperSize;
}
namespace UtilDevExpress {
class TComponentPrinter;
}
struct TGotoRecordRequest;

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
    // The window's own command of that name, which the main window's
    // forwarded commands run (search, repeated search, locate).
    QAction* ModuleCommand(const char* name);
    // Enter, Insert, Alt+Insert and Delete in the record grid view, edit,
    // add, copy and delete its record; the keys are the grid's alone.
    static void GiveGridRecordKeys(QWidget& grid, QAction* edit, QAction* add, QAction* copy, QAction* remove);
    // In the main window's area, the window's least size is a hint: its
    // frame goes no smaller when the user drags it, but a tiling gives the
    // frame its tile whatever the size, and the window fills the frame,
    // its parts squeezed, never past the frame's edges.
    QSize minimumSizeHint() const override;

    // The window that receives the module-window notices (the main window).
    QPointer<QObject> MainWindow;
    // Whether the main window's client area shows another maximised module
    // window; asked at construction.
    std::function<bool()> OtherWindowMaximised;
    // The dataset behind the window's DbNav navigator, set by the window
    // that has one.
    TDataSet* DbNavDataSet = nullptr;
    // The data module whose queries the window shows; set before
    // SetupModuleWindow. Without it the messages on records do nothing.
    TFormModuloDatos* DataModule = nullptr;
    // The record's spreadsheet book, set by a window that shows one.
    TSpreadsheetBook* cxSSBook = nullptr;
    // The group tree's pictures and its rebuilding, set by a window with a
    // group tree: the first paint loads the pictures from the module's
    // group table.
    ui::ImageList* ilGrupos = nullptr;
    std::function<void()> RebuildGroupTree;
    // The group tree's click handler, run when a favourite group is reached
    // (LocatingGroup is set meanwhile).
    std::function<void()> OnGroupClick;
    // The module's entry of the main menu bar ("&Direcciones", "&Tareas"...),
    // made by the window with its own items: the main window shows it beside
    // its own menus while this window is the active one.
    QMenu* MainMenuEntry = nullptr;
    // The server user whose layouts the grids keep (0 in local mode).
    int ServerUserId = 0;

    // The title of the module query's current record; empty without
    // records or on any error.
    std::string GetCurrentTitle() const;
    // The history pane: the notes of the current record, newest last.
    // Refreshing keeps the information page where it is.
    void RefreshRecordHistory();
    void FilterRecordHistory();
    // The history pane's data source and table ("TblHistorialLocal"), made
    // when the window has DbGridHistorial.
    TDataSource* HistorySource() const { return historySource_; }
    TDataSet* HistoryTable() const { return historyTable_; }

    const int ModuleId;
    bool Constructed = false;
    bool Closing = false;
    bool PlacementApplied = false;
    bool LocatingGroup = false;
    bool LayoutsRestored = false;
    bool TreePrepared = false;

protected:
    // Makes the window's component printer "dxPrinter", through which its
    // grid, record view and sheet print: on the paper given, 12.7 mm
    // margins at the sides, the header and footer in the outer 6.35 mm.
    // Called before SetupModuleWindow, which hands it to the companions.
    UtilDevExpress::TComponentPrinter* AddPrinter(report::TQRPaperSize paper);
    // A module window is freed when it closes, unless its own OnClose
    // decides otherwise.
    TCloseAction DefaultCloseAction() const override { return caFree; }
    // The window's own step for a module-window notice (WM::...): it runs
    // in place of the base's answer, and the notice counts as handled. A
    // second step for the same notice replaces the first.
    void AnswerMessage(int number, std::function<void()> step);
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    // A module window has no Escape command: the key cancels what a grid or
    // an editor inside the window is doing, and goes no further.
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* Frame();
    void AttachCompanions();
    void AttachHistoryPane();
    void BindColumnLayouts();
    // A plain grid's column layout and its "Configuration de table" entries,
    // added to the menu its rows and column titles open.
    void BindColumnLayout(QTableView& grid, TGridColumnsLayout& layout);
    void RestoreLayouts();
    void SaveLayouts();
    void PrepareGroupTree();
    TDataSet* ModuleQuery() const;
    bool QueryHasRecords() const;
    void FireAfterScroll(bool ignoreErrors);
    void RefreshHistoryTable();
    // The handlers of the messages on the module's records.
    void ImportExport(int direction, int format);
    void GotoRecord(const TGotoRecordRequest& request, bool favouritesGroup);
    void OleDocument(int action, int kind);
    void AddFavourite(bool group);
    void FavouritesMenu(bool dropDown);
    void HistoryMenu(bool dropDown);
    void AddHistory();
    void HistoryChanged();
    void LinkedContact(int action);
    bool HandleRecordMessage(TAppMessage& message);
    TWindowState State();
    void ApplyStoredPlacement();
    void StorePlacement();
    void SyncPlacement();
    void HookToolBars();
    void CopySharedMenus();
    void HandleMessage(TAppMessage& message);
    void RunAction(const char* name);
    void DropDown(const char* button);

    // Owns the history pane's table, its fields and its data source.
    std::unique_ptr<TComponent> historyOwner_;
    TDataSource* historySource_ = nullptr;
    TDataSet* historyTable_ = nullptr;
    // The plain grids bound to a column layout of the option record.
    std::vector<std::pair<QTableView*, TGridColumnsLayout*>> columnLayouts_;
    // The least size the window was given, kept as a hint in a frame.
    QSize leastSize_;
    // The window's own answers to notices, by number.
    std::map<int, std::function<void()>> answers_;
};

namespace FormMdi {
// The module window of a module among the area's children whose close has
// not begun; nullptr when none.
tFormMdi* FindModuleWindow(const QMdiArea* area, int module);

// What a user sees of a module window besides its records: its frame's
// place and state and the page each of its tab sets shows. Taken before a
// window is closed for the program's own work (a backup) and given back to
// the window made anew afterwards.
struct TWindowLook {
    QRect Place;
    Qt::WindowStates State;
    std::vector<std::pair<std::string, int>> Pages;
};
TWindowLook LookOf(const QWidget& window);
void RestoreLook(QWidget& window, const TWindowLook& look);
}  // namespace FormMdi

}  // namespace vesora
