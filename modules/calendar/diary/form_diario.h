// TFormDiario: the module window of the diary (module 6), over the
// module-window base. It lists the data module's diary query in a grid,
// filters it by event type and by period (the dataset filter) on top of the
// free where-clause (the query's statement), shows the current entry in the
// information panel under the grid, and runs the diary editor and the
// report chooser. It owns the query's AfterOpen, AfterPost, AfterDelete and
// AfterScroll handlers from its creation to its destruction.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "modules/calendar/common/event_filter_combo.h"
#include "modules/calendar/common/module_window_support.h"
#include "modules/calendar/common/record_info_pages.h"
#include "modules/calendar/diary/diary_window_rules.h"
#include "platform/db/dataset.h"
#include "platform/ui/clock.h"
#include "shell/form_mdi.h"
#include "shell/record_window_parts.h"

class QAction;
class QComboBox;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QTabWidget;
class QTextEdit;
class QWidget;

namespace vesora {

class TDBGrid;
class TFormEditarDiario;
class TFormModuloDatos;
class TSpreadsheetBook;
namespace grid {
class TRecordView;
}

// What the window reaches through other parts of the program: the
// read-only book of the spreadsheet page (none: the page stays empty), the
// services of the embedded-document panel, and the diary report chooser,
// opened over the window with its period combo (none: the reports command
// is disabled).
struct TDiaryWindowServices {
    std::function<std::unique_ptr<TSpreadsheetBook>()> MakeSpreadsheetBook;
    TOleServices OleServices;
    std::function<void(QWidget* window, QComboBox& periodCombo)> OpenReports;
};

class TFormDiario : public tFormMdi, public TRecordInfoPages, public TRecordWindowParts {
    Q_OBJECT
public:
    static constexpr int kModule = 6;

    TFormDiario(QWidget* owner, TFormModuloDatos& module, TDiaryWindowServices services = {});
    ~TFormDiario() override;

    TDataSet& QryDiario() { return query_; }
    TFormEditarDiario& Editor() { return *editor_; }
    // The free where-clause (empty: none).
    const std::string& FreeFilter() const { return freeFilter_; }
    const DiaryWindow::TInfoPanel& InfoPanel() const { return panel_; }
    // Whether a content page has something to show for the current entry.
    bool PageMarked(int page) const { return page >= 0 && page < DiaryWindow::PageCount && marks_[page]; }

    QLabel* LblTitulo;
    TEventFilterCombo* cbFiltroEvento;
    QComboBox* cbFiltroDiario;
    // The information pages; their tabs show by the show-information-tabs
    // option.
    QTabWidget* pcInfo;
    grid::TRecordView* cxVerticalGrid;
    QLabel* edTranscurrido;
    QPlainTextEdit* mNotasInfo;
    QLabel* edDocumento;
    QLabel* edHistorial;
    QLabel* LblNotas;
    QPlainTextEdit* mNotas;
    QMenu* MenuNuevo;
    QMenu* MenuBorrar;
    // The entry's information-window item and the copy of MenuInfo under it.
    QAction* OpcMenuVentanaInfo = nullptr;
    QMenu* MenuVentanaInfo = nullptr;

    QAction* AccSuprimirFecha;

    // The combos' dataset filter applied to the query, today counting.
    void ApplyFilters();
    // Chooses an information page: -1 the next one, wrapping; the last one
    // collapses the panel.
    void ShowInfoPage(int page);
    // Sets the free where-clause (empty: none) and rebuilds the query.
    void SetFreeFilter(const std::string& where);
    // The record-change step.
    void UpdateRecordInfo();
    // Whether this is the window the user works in: the active window, and
    // the active one of the main window's client area when it is there.
    bool IsActiveForm() const;
    // Writes the window's settings into the option record.
    void SaveSettings();

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void BuildActions();
    void BuildMenus();
    // The window's entry of the main menu ("&Diario").
    void BuildMainMenu();
    void BuildRecordView();
    QWidget* BuildInfoPage();
    void PlacePanel();
    void FillEventCombo();
    void RestoreSettings();
    void PeriodClick();
    void EventClick();
    void RunEditor(int mode);
    bool HasRecords();
    void Find(bool repeat);
    void MarkPages();
    void AfterScrollTimer();
    void RecordScrolled();
    void CatchUpPages();

    TFormModuloDatos& module_;
    TDataSet& query_;
    TDiaryWindowServices services_;
    std::unique_ptr<TSpreadsheetBook> book_;
    std::unique_ptr<ui::Timer> sheetTimer_;
    std::unique_ptr<TFormEditarDiario> editor_;
    TQueryFinder finder_{this};
    TSheetRest sheet_;
    std::string freeFilter_;
    int lastEventIndex_ = -1;
    DiaryWindow::TInfoPanel panel_;
    std::array<bool, DiaryWindow::PageCount> marks_{};
    // A record change met while the window was not the active one; the
    // pages catch up when it becomes active.
    bool pagesBehind_ = false;
    std::unique_ptr<TQueryHandlers> handlers_;
};

}  // namespace vesora
