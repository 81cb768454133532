// What the two history windows share beside their grid: the information
// panel with its seven pages (the whole entry, notes and link, notes,
// document, spreadsheet, picture, none), the spreadsheet that loads once the
// cursor has rested on an entry, and the commands over the history dataset
// that do not depend on the window: the user's condition, find, repeat
// find, locate, the report and the next information page.
//
// The parts borrow the window, the data module and the history dataset; the
// window owns the parts, frees them before its widgets, and puts the panel
// under its grid in the splitter it gives.
#pragma once

#include <QObject>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "modules/notes/history_rules.h"
#include "modules/notes/info_panel_pages.h"

class QAction;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QEvent;
class QSplitter;
class QStackedWidget;
class QTabBar;
class QTableView;
class QTextEdit;
class QToolBar;
class QWidget;

namespace vesora {

namespace ui {
class Timer;
}
namespace grid {
class TRecordView;
}

class TDataSet;
class TDataSource;
class TDBGrid;
class TFormBuscarTexto;
struct TGridColumnsLayout;
class TFormModuloDatos;
class TSpreadsheetBook;

namespace Historial {

enum THistoryPage : int {
    hpTodos = 0,
    hpInfo = 1,
    hpNotas = 2,
    hpDocRtf = 3,
    hpHojaCalc = 4,
    hpImagen = 5,
    hpNinguna = 6,
};
constexpr int kHistoryPages = 7;

// The grid's key columns (keys) in the options' highlighted look, bold with
// its colour when the bold-grids option is on, and the title of boldTitle
// in bold.
void ShowKeyColumns(TDBGrid& grid, std::vector<std::string> keys, const std::string& boldTitle);

// The grid above the information panel keeps at least this height, and so
// does the panel unless it is collapsed.
constexpr int kSplitterMinimum = 70;

class THistoryWindowParts : public QObject, public InfoPages::TPanelParts {
    Q_OBJECT
public:
    THistoryWindowParts(QWidget& window, TFormModuloDatos& data, TDataSet& history, QSplitter& splitter);
    ~THistoryWindowParts() override;

    // The entry under the cursor into the panel; the spreadsheet waits.
    void Refresh();
    // Shows a page (menu index); the last one collapses the panel.
    void ShowInfoPage(int page);
    const TInfoPanel& Panel() const { return panel_; }
    // The panel's saved page and height, or the defaults.
    void Restore(int page, int height);
    // The user's condition (empty: none).
    const std::string& UserFilter() const { return userFilter_; }
    // The window shown: the spreadsheet may load from now on, and the tabs
    // take the multi-line and show-page-names options.
    void SetShown(bool shown);
    // The group filter on hides the grid's group column; off, the column
    // shows again when the filter hid it.
    void GroupFilterShown(QTableView& grid, int groupColumn, bool filtered);

    // The window recomposes its filter after the user's condition changed.
    std::function<void()> FiltersChanged;
    // A history group was added, changed or deleted (the common groups'
    // editor): the window's group lists read them again.
    std::function<void()> GroupsChanged;
    // The common command that edits the history groups, on the window's bar.
    void AddGroupEditor(QToolBar& bar);
    // The report dialog over the entries as the window shows them.
    std::function<void()> RunReport;
    // The desktop's opener for a link as a URI; none opens nothing.
    std::function<bool(const std::string& uri)> OpenLink;
    // The contact editor on a contact: mode 0 views it, 1 edits it.
    std::function<void(std::int32_t id, int mode)> OpenContactById;
    // The common contact commands on the entry's contact: 1 views it, 2 edits
    // it and reads the entries again; other values do nothing.
    void LinkedContact(int action);
    // The window's messages the parts answer (the contact commands); true
    // when handled.
    bool HandleMessage(QEvent* event);
    // While the window is open the common contact menu speaks of the
    // current entry's contact (the menu is tagged so that its commands come
    // to the window); the menu is given back when the window closes.
    void TakeOverContactMenu();
    void GiveBackContactMenu();

    // The record view's parent row gets a second button, which goes to the
    // parent record in its module's window (the whole history's own); the
    // first one opens the parent in its editor. caption names the window's
    // printed view.
    void SetupRecordView(const std::string& caption, std::function<void()> visitParent = {});
    // The grid's pop-up menu: the contact commands (OpcContactoGrid, a copy
    // of the common contact menu while the window holds it) and the column
    // layout commands over the window's stored layout.
    void AttachGridMenu(TDBGrid& grid, TGridColumnsLayout& layout);
    // The parent record in view mode in its module's editor.
    void OpenParentRecord();
    // The record editors of the modules (module, record id, mode); by
    // default the program's own, through the common commands.
    std::function<void(int module, std::int32_t id, int mode)> OpenRecord;

    QWidget* PanelInfo = nullptr;
    QLabel* edDoc = nullptr;
    QMenu* MenuInfo = nullptr;
    QMenu* MenuGrid = nullptr;
    QMenu* OpcContactoGrid = nullptr;

    QAction* BtnAccion = nullptr;
    QAction* AccFiltrar = nullptr;
    QAction* AccSupFiltro = nullptr;
    QAction* AccBuscar = nullptr;
    QAction* AccRepBuscar = nullptr;
    QAction* AccLocalizar = nullptr;
    QAction* AccInformes = nullptr;
    QAction* AccVentanaInfo = nullptr;

    TSpreadsheetBook* Book() const { return book_.get(); }

private:
    void BuildPanel(QSplitter& splitter);
    void BuildActions();
    bool HasRecords() const;
    TDelayedSheetLoad::TState SheetState() const;
    void UpdateContactMenu();
    void BuildRecordView();
    std::string PrintedTitle() const;

    QWidget& window_;
    TFormModuloDatos& data_;
    TDataSet& history_;
    std::unique_ptr<TSpreadsheetBook> book_;
    std::unique_ptr<TDataSource> viewSource_;
    std::unique_ptr<ui::Timer> sheetTimer_;
    std::unique_ptr<TFormBuscarTexto> finder_;
    QPointer<QMenu> contactMenu_;
    QMetaObject::Connection contactMenuHook_;
    TDelayedSheetLoad sheet_;
    // The groups table's own handlers, run before the window's.
    std::function<void(TDataSet*)> groupsAfterPost_, groupsAfterDelete_;
    TInfoPanel panel_{.Pages = kHistoryPages};
    std::string userFilter_;
    bool shown_ = false;
    bool groupColumnHidden_ = false;
};

}  // namespace Historial
}  // namespace vesora
