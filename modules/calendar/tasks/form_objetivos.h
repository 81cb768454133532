// TFormObjetivos: the module window of the tasks (module 4), over the
// module-window base. It lists the data module's tasks query in a grid,
// narrows it by priority, event type and one of the task filters (the
// dataset filter) on top of the free condition (the query's statement),
// shows the current task in the twelve-page information panel under the
// grid, and runs the task editor, the occurrence commands, the move to the
// diary and the report chooser. It owns the query's AfterOpen, AfterPost,
// AfterDelete and AfterScroll handlers from its creation to its
// destruction (the data module's own handlers still run first).
//
// The planner page and the report chooser belong to other parts of the
// program: the window reaches them through TTasksWindowServices. Without a
// planner factory the planner page stays empty and its menu item disabled;
// without a report chooser the report action is disabled.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <vector>
#include <optional>
#include <utility>
#include <string>

#include "modules/calendar/common/event_filter_combo.h"
#include "modules/calendar/common/info_panel.h"
#include "modules/calendar/common/module_window_pages.h"
#include "modules/calendar/tasks/tasks_window_rules.h"
#include "platform/db/dataset.h"
#include "platform/ui/clock.h"
#include "shell/form_icono_ole.h"
#include "shell/form_mdi.h"
#include "shell/record_window_parts.h"

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QTabWidget;
class QTableWidget;
class QTextEdit;
class QVBoxLayout;
class QWidget;

namespace vesora {

class TDBGrid;
class TFormBuscarTexto;
class TFormEditarObjetivo;
class TFormModuloDatos;
class TSpreadsheetBook;

// The month planner of the planner page, made by the window's factory.
class TTasksPlannerPage {
public:
    virtual ~TTasksPlannerPage() = default;
    // The page's widget (the planner and its toolbar), owned by the window
    // once placed.
    virtual QWidget* Widget() = 0;
    // Brings the planner to the tasks query's current task; with reload its
    // items are read again first (after a filter change).
    virtual void FollowRecord(bool reload) = 0;
    // Rebuilds the month captions and, with reload, the items: after a post
    // or delete, when the window is activated, after an appearance change.
    virtual void RefreshMonths(bool reload) = 0;
};

// What the window hands the planner page's factory.
struct TTasksPlannerContext {
    // The page the planner's widget goes into.
    QWidget* Parent = nullptr;
    TFormModuloDatos* Module = nullptr;
    // The window's tasks query (QryTareas), filtered and limited as the
    // window shows it.
    TDataSet* Tasks = nullptr;
    // The task editor on the query's current task: 0 view, 1 edit, 2 add,
    // 3 delete (an item's double click edits).
    std::function<void(int mode)> RunEditor;
    // An occurrence of the current periodic task edited (kind 1) or deleted
    // (kind 3), from the item popup; start and end are the occurrence's.
    std::function<void(int kind, TDateTime start, TDateTime end)> EditOccurrence;
    // The window's item popup (MenuGrid), which the planner shows over its
    // items.
    QMenu* ItemMenu = nullptr;
    // Before the item popup shows over a planner item: the later occurrence
    // under it (none over a task's current occurrence), which the occurrence
    // commands then act on.
    std::function<void(std::optional<std::pair<TDateTime, TDateTime>> occurrence)> PrepareOccurrence;
};

// What the window shows through other parts of the program.
struct TTasksWindowServices {
    // The read-only book of the spreadsheet page (none: the page stays empty).
    std::function<std::unique_ptr<TSpreadsheetBook>()> MakeSpreadsheetBook;
    TOleServices OleServices;
    // The planner page.
    std::function<std::unique_ptr<TTasksPlannerPage>(const TTasksPlannerContext& context)> MakePlannerPage;
    // The report chooser over the tasks query, with the task filter chosen
    // in the window (-1: none).
    std::function<void(QWidget* owner, TDataSet& tasks, int taskFilter)> ShowReports;
};

class TFormObjetivos : public tFormMdi, public TRecordWindowParts {
    Q_OBJECT
public:
    TFormObjetivos(QWidget* owner, TFormModuloDatos& module, TTasksWindowServices services = {});
    ~TFormObjetivos() override;

    TDataSet& QryTareas() { return query_; }
    TFormEditarObjetivo& Editor() { return *editor_; }
    // The free condition (empty: none).
    const std::string& Condition() const { return condition_; }
    const TInfoPanelState& InfoPanel() const { return panel_; }
    TTasksPlannerPage* Planner() const { return planner_.get(); }

    QLabel* cxLblTitulo;
    QComboBox* cbFiltroPrioridad;
    TEventFilterCombo* cbFiltroEvento;
    QComboBox* cbFiltroTareas;
    // The information pages; their tabs show by the show-information-tabs
    // option.
    QTabWidget* pcInfo;
    QTableWidget* cxVerticalGrid;
    QCheckBox* chbOcultarRecurrencia;
    QPlainTextEdit* mNotas;
    QPlainTextEdit* mNotasSolo;
    QLabel* LblNotasSolo;
    QWidget* PanelPlanner;
    QPlainTextEdit* mResponsables;
    QLabel* LblResponsables;
    TDBGrid* DbGridHistorial;
    QTextEdit* mDocRtf;
    QWidget* HojaCalcPage;
    QLabel* LblNumBytesOle;
    TFormIconoOle* FormIconoOle;
    QLabel* Imagen;
    QLabel* LblNumBytesImg;
    // The entry's information-window item and the copy of MenuInfo under it.
    QAction* OpcMenuVentanaInfo = nullptr;
    QMenu* MenuVentanaInfo = nullptr;

    QAction* AccMoverDiario;
    QAction* AccSuprimirFiltroTipo;
    QAction* AccEditarRecurrencia;
    QAction* AccEliminarRecurrencia;
    QAction* AccSupPrioridad;

    // Applies the three combos' filter to the query.
    void ApplyFilters();
    // Shows an information page (menu index); the last one collapses the
    // panel.
    void ShowInfoPage(int page);
    // Sets the free condition (empty: none) and rebuilds the query.
    void SetCondition(const std::string& where);
    // The scroll refresh: the information pages follow the current task.
    void UpdateRecordInfo();
    // Writes the window's settings into the option record.
    void SaveSettings();
    // The occurrence the planner's item popup was opened on; the occurrence
    // commands act on it.
    void SetOccurrence(TDateTime start, TDateTime end);

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // The notes' and persons' captions by the show-tabs option, and the
    // filled pages' tab marks.
    void ShowTabLook();
    void BuildActions();
    void BuildToolBars(QVBoxLayout* outer);
    void BuildInfoPages();
    // The window's entry of the main menu ("&Tareas").
    void BuildMainMenu();
    void BuildPlannerPage();
    void InstallQueryHandlers();
    void PlacePanel();
    void FillEventCombo();
    void RestoreSettings();
    void RunEditor(int mode);
    void RunOccurrence(int kind);
    void AfterPostWork();
    bool HasRecords();
    void Find(bool repeat);
    void FillDetailPages(bool records);
    void FillRecordView();
    void MarkPages(bool records);
    void ShowTitle();

    TFormModuloDatos& module_;
    TDataSet& query_;
    TTasksWindowServices services_;
    std::unique_ptr<TSpreadsheetBook> book_;
    TAttachmentPages attachments_;
    std::unique_ptr<TRestingSheet> sheet_;
    std::unique_ptr<TChainedQueryHandlers> handlers_;
    std::unique_ptr<TFormEditarObjetivo> editor_;
    std::unique_ptr<TFormBuscarTexto> finder_;
    std::unique_ptr<TTasksPlannerPage> planner_;
    std::string condition_;
    int lastEventIndex_ = -1;
    bool reloadPlanner_ = false;
    bool showing_ = false;
    bool followingPlanner_ = false;
    // The pages the current task fills, by page.
    std::vector<bool> pageMarks_;
    TDateTime occurrenceStart_ = -1;
    TDateTime occurrenceEnd_ = -1;
    TInfoPanelState panel_{.PageCount = TasksWindow::PageCount};
    // The read-only edits of the detail pages, by field.
    std::vector<std::pair<QLineEdit*, const char*>> detailEdits_;
};

}  // namespace vesora
