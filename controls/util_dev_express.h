// The grid routines of the system: what every grid, record view,
// spreadsheet book and database tree view of a form gets when the form is
// made (a companion, the program's look, read-only browsing, French
// navigator hints, count footers, level captions, its initial sort and its
// record counter), the extra properties stored with their layouts, safe
// wrappers around the saved layouts, the editors of rows and columns,
// the rule that hides empty rows of a record view, cell styles, the look of
// toolbars, a record's spreadsheet, and grid mode over SQL: counts, sorting,
// filtering, filter value lists and footer totals computed by the engine
// into the memory table "\memory\Bd" through the data module's scratch query.
//
// The SQL statements read from the table the view's query reads (its FROM
// table, or the memory table it selects INTO), never from a name made from
// the component's name. Filter texts come from the view's criteria: field
// names from its columns, every value a literal; numbers are written in the
// engine's form whatever the locale. A grid filter on a module query keeps
// the query's own condition ("where (own) and (filter)") and clearing it
// puts the own condition back; with no sorted column the query's own order
// comes back.
//
// Later parts of the system hook in here: the grid context menu (step 11 of
// SetupGrid), the record-view menu and the printing of grids fill the hooks
// below; until they do, those steps do nothing.
#pragma once

#include <QColor>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/db/db_types.h"
#include "platform/db/variant.h"
#include "platform/grid/grid_styles.h"

class QAbstractButton;
class QMenu;
class QObject;
class QWidget;

namespace vesora {

class TDataSet;
class TDataSource;
class TSpreadsheetBook;
class tInfocxGrid;

namespace ui {
class ImageList;
}

namespace grid {
class TBarManager;
class TGrid;
class TGridColumn;
class TGridTableView;
class TRecordView;
class TRecordViewRow;
struct TFilterValueItem;
}  // namespace grid

namespace UtilDevExpress {

// --- Shared resources -----------------------------------------------------------------------------------

struct TSharedResources {
    // The data module's scratch query, for every in-memory SQL statement.
    TDataSet* AuxQuery = nullptr;
    // The common-commands form's print style manager (printing).
    QObject* PrintStyleManager = nullptr;
    // A record count from which grid mode is chosen; none: 0.
    const int* GridModeThreshold = nullptr;
    // The option byte that remembers window parameters (printing starts from
    // the first style when it is 0).
    const std::uint8_t* PrintStyleOption = nullptr;
    const ui::ImageList* CommandImages = nullptr;
    // A byte deciding whether grouping expands all groups; none: always.
    const std::uint8_t* GroupExpandOption = nullptr;
};

// Stored once by the data module when it is made.
void SetSharedResources(const TSharedResources& resources);
const TSharedResources& SharedResources();
int GetGridModeThreshold();
// Off while a layout is restored, so that the SQL handlers do nothing.
bool SqlHandlersEnabled();
void SetSqlHandlersEnabled(bool on);
// The unit's start: registers the memo-with-button properties by name and
// the grid library's French texts. Idempotent; the routines below call it.
void InitializeUnit();

// --- Hooks of later parts --------------------------------------------------------------------------------

struct TGridMenuRequest {
    QWidget* Form = nullptr;
    grid::TGrid* Grid = nullptr;
    QAbstractButton* MenuButton = nullptr;
    std::string NotesField;
    int UserId = 0;
    QMenu* PopupMenu = nullptr;
    int MenuImageIndex = -1;
};
struct TRecordViewMenuRequest {
    QWidget* Form = nullptr;
    grid::TRecordView* RecordView = nullptr;
    QObject* Printer = nullptr;
    std::function<std::string()> ReportTitleFn;
};
struct THooks {
    // Attaches the grid context menu (last step of SetupGrid).
    std::function<void(const TGridMenuRequest& request)> AttachGridMenu;
    // Attaches the record-view context menu (last step of SetupVerticalGrid).
    std::function<void(const TRecordViewMenuRequest& request)> AttachVerticalGridMenu;
    // A companion's printer: its before-preview handler, and the shared
    // style manager given to its links of a kind ("grid", "record view",
    // "spreadsheet", "tree view").
    std::function<void(QObject* printer)> InstallBeforePreview;
    std::function<void(QObject* printer, QObject* styleManager, const char* linkKind)> LinkPrintStyles;
};
THooks& Hooks();

// --- Companions -------------------------------------------------------------------------------------------

struct TGridSetup {
    int UserId = 0;
    std::string Title;
    grid::TGridStyleRepository* StyleRepository = nullptr;
    std::function<void(grid::TGridTableView& view)> OnCellDblClick;
    std::function<void(int count)> OnRecordCount;
    QAbstractButton* MenuButton = nullptr;
    int MenuImageIndex = -1;
    QMenu* PopupMenu = nullptr;
    QObject* Printer = nullptr;
    std::function<std::string()> HeaderTextFn;
    std::function<std::string()> FooterTextFn;
    // ";"-separated field names; a name starting with an upper-case letter
    // ("A" to "Z", "Ñ") sorts ascending, any other descending.
    std::string IncSearchFields;
    std::string SortFields;
    std::string NotesField;
    bool NoAutoGridMode = false;
};
tInfocxGrid* SetupGrid(grid::TGrid& grid, QWidget& form, const TGridSetup& setup);

struct TVerticalGridSetup {
    int UserId = 0;
    std::string Title;
    grid::TGridStyleRepository* StyleRepository = nullptr;
    QObject* Printer = nullptr;
    std::function<std::string()> HeaderTextFn;
    std::function<std::string()> FooterTextFn;
    std::function<std::string()> ReportTitleFn;
    std::string IncSearchFields;
    bool ReadOnlyBrowse = true;
};
tInfocxGrid* SetupVerticalGrid(grid::TRecordView& view, QWidget& form, const TVerticalGridSetup& setup);

struct TCompanionSetup {
    int UserId = 0;
    std::string Title;
    grid::TGridStyleRepository* StyleRepository = nullptr;
    QObject* Printer = nullptr;
    std::function<std::string()> HeaderTextFn;
    std::function<std::string()> FooterTextFn;
};
tInfocxGrid* SetupSpreadsheet(TSpreadsheetBook& book, QWidget& form, const TCompanionSetup& setup);
// A database tree view showing a data source's dataset.
tInfocxGrid* SetupTreeView(QWidget& treeView, TDataSource* source, QWidget& form, const TCompanionSetup& setup);

// The companion's title, else the component's name.
std::string GetGridTitle(const QObject& component);
void SetGridTitle(const QObject& grid, const std::string& title);
// Every view of the grid loses its data source.
void DetachGridViews(grid::TGrid& grid);
// The first style sheet with Tag 1 that fits the component.
void ApplyStyleSheet(QObject& component, grid::TGridStyleRepository* repository);

// --- Stored properties --------------------------------------------------------------------------------------

// The names a table view stores beyond the library's own, in order.
const std::vector<std::string>& ViewStoredPropertyNames();
void HookViewStoredProperties(grid::TGridTableView& view);
void HookColumnStoredProperties(grid::TGridColumn& column);
// Every column of every view of the grid, and the columns a restore makes.
void HookGridStoredProperties(grid::TGrid& grid);

// --- Layout wrappers (busy cursor, errors swallowed) ------------------------------------------------------------

void SaveGridLayoutOnClose(grid::TGrid& grid, int userId);
void SaveLayoutOnClose(QObject& component, int userId);
void RestoreGridLayoutOnOpen(grid::TGrid& grid, bool restoreLast, bool refresh, int userId);
void RestoreLayoutOnOpen(QObject& component, bool restoreLast, bool refresh, int userId);
void SaveNamedLayout(grid::TGrid& grid, int userId);
void RestoreDefaultLayout(QObject& control, int userId);
void ChooseSavedLayout(QObject& control, int userId);
void SaveToolbarLayoutOnClose(grid::TBarManager& manager, int userId);
void RestoreToolbarLayoutOnOpen(grid::TBarManager& manager, bool restoreLast, bool refresh, int userId);

// --- Row and column editors -----------------------------------------------------------------------------------

void SetupImageRow(grid::TRecordViewRow& row);
void SetupLookupImageColumn(grid::TGridColumn& column, const ui::ImageList* images, TDataSet& table,
                            const std::string& valueField, const std::string& imageField,
                            const std::string& descriptionField, int imageOffset);
void SetupLookupImageRow(grid::TRecordViewRow& row, const ui::ImageList* images, TDataSet& table,
                         const std::string& valueField, const std::string& imageField,
                         const std::string& descriptionField, int imageOffset);
void SetupBooleanImageRow(grid::TRecordViewRow& row, const ui::ImageList* images, bool showDescriptions,
                          const std::string& falseText, const std::string& trueText);
void SetupListImageColumn(grid::TGridColumn& column, const ui::ImageList* images, const std::string& list);
void SetupListImageMultiEditor(grid::TRecordViewRow& row, int editorIndex, const ui::ImageList* images,
                               const std::string& list);
void SetupAlignedTextColumn(grid::TGridColumn& column, TAlignment alignment);
void SetupAlignedTextRow(grid::TRecordViewRow& row, TAlignment alignment);
void SetupMemoButtonRow(grid::TRecordViewRow& row, const ui::ImageList* images, int imageIndex,
                        std::function<void(int buttonIndex)> onButtonClick);

// --- Other operations ---------------------------------------------------------------------------------------------

void SetPreviewColumn(grid::TGridTableView& view, const std::string& fieldName, bool show);
void ShowFilledRowsOnly(QObject& component);
// The content style of a table or record view; none for anything else.
grid::TGridStylePtr GetContentStyle(const QObject& component);
// style, or a new one when none, taking the component's content style and
// then the colours and boldness given (std::nullopt leaves one as it is).
grid::TGridStylePtr BuildCellStyle(grid::TGridStylePtr style, const QObject& component,
                                   std::optional<QColor> textColor, bool bold, std::optional<QColor> backColor);
void ApplySkinToComponent(QObject& component);
void SetupBarManager(grid::TBarManager& manager);
// What the base form's toolbar layouts follow: whether to restore the last
// layout or only capture the default one, whether to write the default
// again, the user whose layouts are used.
struct TFormHookSettings {
    std::function<bool()> RestoreLast;
    std::function<bool()> Refresh;
    std::function<int()> UserId;
};
// Installs the base form's hooks: the skin and bar-manager setup of each
// component made, the toolbar layouts of its bar managers with Tag 0 on the
// first show and on close.
void InstallFormHooks(TFormHookSettings settings);

bool LoadSpreadsheetFromBlobs(TSpreadsheetBook& book, TDataSet* blobs, int moduleId, int recordId,
                              const std::string& name);
void ClearSpreadsheet(TSpreadsheetBook& book);
void SetSpreadsheetReadOnly(TSpreadsheetBook& book, bool readOnly);

// --- Grid mode over SQL ----------------------------------------------------------------------------------------

// "SUM", "MIN", "MAX", "Count", "AVG" for kinds 1 to 5 (kind modulo 128); "" otherwise.
std::string SummaryKindToSql(int kind);
void UpdateGridModes(grid::TGrid& grid);
void SetViewGridMode(grid::TGridTableView& view, bool on);
void HookGridModeHandlers(grid::TGridTableView& view);
void HookSqlSorting(grid::TGridTableView& view, bool on);
void HookSqlFiltering(grid::TGridTableView& view, bool on);
void HookSqlSummaries(grid::TGridTableView& view, bool on);
int CountViewRecords(grid::TGridTableView& view);
std::string BuildViewWhereClause(grid::TGridTableView& view);
std::string BuildViewOrderBy(grid::TGridTableView& view, const std::string& fieldList);
// The table name the statements read: a query's FROM table (or the memory
// table it selects INTO), a table component's table.
std::string SqlTableName(TDataSet& dataSet);

void OnSortingChangedSql(grid::TGridTableView& view);
void OnGetValueListSql(grid::TGridTableView& view, int itemIndex, std::vector<grid::TFilterValueItem>& list);
void FormatSqlLiteral(grid::TGridTableView& view, const Variant& value, TFieldType type, std::string& text);
void OnBeforeFilterChangeSql(grid::TGridTableView& view, TDataSet* dataSet, const std::string& filterText);
void OnAfterSummarySql(grid::TGridTableView& view);
void RequeryWithOrder(TDataSet& dataSet, grid::TGridTableView& view);
void RequeryViewWithOrder(grid::TGridTableView& view);

}  // namespace UtilDevExpress
}  // namespace vesora
