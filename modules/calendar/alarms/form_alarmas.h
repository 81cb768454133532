// TFormAlarmas: the module window of the alarms (module 3), over the
// module-window base. It lists the data module's alarms query in a grid,
// filters it by priority, event type and kind or state (the dataset filter)
// on top of the free where-clause (the query's statement), shows the current
// alarm in the information panel under the grid, and runs the alarm editor,
// the reports and the move to the diary. Its commands stand in its own entry
// of the main menu and in the grid's pop-up menu, where the module-window
// base adds the common ones. It owns the query's AfterOpen, AfterPost,
// AfterDelete and AfterScroll handlers from its creation to its destruction,
// and keeps the editor instance other windows use while it is open.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "modules/calendar/alarms/alarms_window_rules.h"
#include "modules/calendar/common/module_window_support.h"
#include "modules/calendar/common/record_info_pages.h"
#include "platform/db/dataset.h"
#include "platform/ui/clock.h"
#include "platform/ui/image_list.h"
#include "shell/form_icono_ole.h"
#include "shell/form_mdi.h"
#include "shell/record_window_parts.h"

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QTextEdit;
class QTabWidget;
class QWidget;

namespace vesora {

namespace os {
class TSoundPlayer;
}
namespace grid {
class TRecordView;
}

class TDBGrid;
class TFormEditarAlarma;
class TFormModuloDatos;
class TSpreadsheetBook;

// What the window shows through other parts of the program: the read-only
// book of the spreadsheet page (none: the page stays empty) and the services
// of the embedded-document panel.
struct TAlarmsWindowServices {
    std::function<std::unique_ptr<TSpreadsheetBook>()> MakeSpreadsheetBook;
    TOleServices OleServices;
    // The report chooser over the listed alarms; typeFilter names the type
    // filter chosen (empty: none). None: the reports command stays disabled.
    std::function<void(const std::string& typeFilter)> ShowReports;
};

class TFormAlarmas : public tFormMdi, public TRecordInfoPages, public TRecordWindowParts {
    Q_OBJECT
public:
    TFormAlarmas(QWidget* owner, TFormModuloDatos& module, os::TSoundPlayer* sound,
                 TAlarmsWindowServices services = {});
    ~TFormAlarmas() override;

    TDataSet& QryAvisos() { return query_; }
    TFormEditarAlarma& Editor() { return *editor_; }
    // The free where-clause (empty: none).
    const std::string& FreeFilter() const { return freeFilter_; }
    const AlarmsWindow::TInfoPanel& InfoPanel() const { return panel_; }

    QLabel* LblTitulo;
    QComboBox* cbFiltroPrioridad;
    QComboBox* cbFiltroEvento;
    QComboBox* cbFiltro;
    // The information pages; their tabs show by the show-information-tabs
    // option.
    QTabWidget* pcInfo;
    // The message page's caption, shown while the tabs are not.
    QLabel* LblMensaje;
    QLabel* LblDetalle;
    QLabel* PanelSonido;
    // The detail page's recurrence flags, shown only.
    QCheckBox* chbNoAvisarCaducado;
    QCheckBox* chbOcultarRecurrencia;
    QPlainTextEdit* mNotasInfo;
    QPlainTextEdit* mNotas;
    // The information-page entry of the main menu: copies of MenuInfo.
    QMenu* OpcVentanaInfo;
    // The record view of the first page, in categories.
    grid::TRecordView* cxVerticalGrid;

    QAction* AccMoverDiario;
    QAction* AccSupPrioridad;
    QAction* AccSuprimirFiltroTipo;

    // Applies the three combos' filter to the query.
    void ApplyFilters();
    // Shows an information page (menu index); the last one collapses the panel.
    void ShowInfoPage(int page);
    // Sets the free where-clause (empty: none) and rebuilds the query.
    void SetFreeFilter(const std::string& where);
    // The record-information update.
    void UpdateRecordInfo();
    // Writes the window's settings into the option record.
    void SaveSettings();
    // The base's look, then the title, the filter combos' colours and the
    // message page's caption.
    void ApplyAppearance() override;
    // Whether the current alarm fills an information page.
    bool PageMarked(int page) const { return page >= 0 && page < AlarmsWindow::PageCount && marks_[page]; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void BuildActions();
    // The main menu's entry and the grid's pop-up menu.
    void BuildMenus();
    void BuildRecordView();
    // Marks the filled pages, then shows a filled page in place of an
    // empty one when the options ask for it.
    void MarkPages(bool records);
    // The menu items of the pages, in MenuInfo and its main-menu copy:
    // the current page checked, the filled ones in bold.
    void ShowPageItems();
    // The tabs of the filled pages carry the mark.
    void ShowTabMarks();
    // Gives the information panel its height under the grid.
    void PlacePanel();
    void FillEventCombo();
    void RestoreSettings();
    void RunEditor(int mode);
    void AfterPostWork();
    bool HasRecords();
    // The find dialog over the query: a new search or the last one again.
    void Find(bool repeat);
    // The spreadsheet page loads once the selection has rested.
    void AfterScrollTimer();
    void BuildAttachmentPages();
    // The query moved: the pages follow while the window is the active form
    // and catch up once it is active again.
    void RecordScrolled();
    void CatchUpPages();

    std::unique_ptr<ui::Timer> sheetTimer_;
    std::unique_ptr<TSpreadsheetBook> book_;
    TAlarmsWindowServices services_;
    TSheetRest sheet_;

    TFormModuloDatos& module_;
    TDataSet& query_;
    os::TSoundPlayer* sound_;
    std::unique_ptr<TFormEditarAlarma> editor_;
    TQueryFinder finder_{this};
    std::string freeFilter_;
    int lastEventIndex_ = -1;
    AlarmsWindow::TInfoPanel panel_;
    std::array<bool, AlarmsWindow::PageCount> marks_{};
    // The query moved while another form was active.
    bool pagesBehind_ = false;
    // The record view's flags: nothing for off, a tick for on.
    ui::ImageList flagImages_;
    std::unique_ptr<TQueryHandlers> handlers_;
};

}  // namespace vesora
