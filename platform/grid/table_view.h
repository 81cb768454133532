// A table view: the records of a data source in rows, one column per field
// chosen, with a header that sorts, groups, filters and sizes columns, a
// filter box, a group-by box, a footer of summaries, group rows with their
// summaries and footers, a preview line under each record, incremental
// search, a navigator, and layouts a program stores and restores.
//
// The view works in one of two modes, as its data controller says:
// - grid mode: the view holds only its window of records (the dataset table
//   model), its scroll bar true over the whole dataset; sorting, filtering
//   and footer totals are left to the data controller's handlers, which
//   rewrite the query or ask the engine (a view without handlers leaves the
//   data as it comes); there is no grouping;
// - otherwise the view loads every record of the dataset once (again when
//   the dataset changes) and sorts, filters, groups and totals them itself.
// In both modes the focused row is the dataset's current record: focusing a
// row moves the dataset, and the dataset moving moves the focus.
//
// Settings are plain fields (Options, Navigator, the data controller's
// options, filter and summary); after changing them call Changed(), or make
// the changes between BeginUpdate and EndUpdate.
#pragma once

#include <QWidget>
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/db/db_types.h"
#include "platform/grid/filter_criteria.h"
#include "platform/grid/grid_column.h"
#include "platform/grid/grid_styles.h"
#include "platform/grid/summaries.h"

class QTreeView;

namespace vesora {
class TDataSet;
class TDataSource;
}  // namespace vesora

namespace vesora::grid {

class TGrid;
class TGridLevel;
class TGridTableView;
class TGridSite;
class TDataSetTableModel;
class TDataSetViewSync;
class TLoadedRowsModel;

enum class TGridLines { Both = 0, None = 1, Vertical = 2, Horizontal = 3 };
enum class TFilterBoxPosition { Top, Bottom };
// When the filter box shows: never, while a filter is set, always.
enum class TFilterBoxVisible { Never = 0, NonEmpty = 1, Always = 2 };

struct TTableViewOptions {
    // Looks.
    bool Header = true;
    bool CellAutoHeight = false;
    int CellTextMaxLineCount = 0;  // 0: no limit
    bool CellEndEllipsis = false;
    bool Indicator = false;
    bool ColumnAutoWidth = false;
    TGridLines GridLines = TGridLines::Both;
    bool Footer = false;
    bool GroupFooters = false;  // shown under expanded groups
    bool GroupByBox = true;
    bool HeaderAutoHeight = false;
    bool Navigator = false;
    TFilterBoxPosition FilterBoxPosition = TFilterBoxPosition::Bottom;
    TFilterBoxVisible FilterBoxVisible = TFilterBoxVisible::NonEmpty;
    // Selection.
    bool CellSelect = true;
    bool InvertSelect = true;
    // Data.
    bool Editing = true;
    bool Deleting = true;
    bool DeletingConfirmation = true;
    bool Inserting = true;
    bool ImmediateEditor = true;
    // Behaviour.
    bool IncSearch = false;
    bool CellHints = false;
    bool ColumnHeaderHints = true;
    bool NavigatorHints = false;
    // Customisation by the user.
    bool ColumnFiltering = true;
    bool ColumnHidingOnGrouping = true;
    bool QuickCustomization = false;
    int QuickCustomizationMaxDropDownCount = 0;
};

// The navigator's buttons by their standard index.
enum TNavigatorButtonIndex {
    nbFirst = 0, nbPriorPage, nbPrior, nbNext, nbNextPage, nbLast, nbInsert, nbAppend, nbDelete, nbEdit, nbPost,
    nbCancel, nbRefresh, nbSaveBookmark, nbGotoBookmark, nbFilter, kNavigatorButtonCount
};
struct TNavigatorButton {
    bool Visible = true;
    std::string Hint;  // empty: the library's text
};
struct TNavigatorSettings {
    TNavigatorSettings() { Buttons[nbAppend].Visible = false; }
    std::array<TNavigatorButton, kNavigatorButtonCount> Buttons;
    int Offset = 0;
};

struct TDataControllerOptions {
    bool AnsiSort = false;
    bool CaseInsensitive = false;
    bool SaveExpanding = false;
    bool SortByDisplayText = false;
    bool GroupsAlwaysExpanded = false;
};

// One entry of a column's filter drop-down.
struct TFilterValueItem {
    enum TKind { Value, All, Custom, Blanks, NonBlanks } Kind = Value;
    Variant Val;
    std::string Display;
};

class TGridFilter {
public:
    static constexpr std::size_t kMaxValueListItems = 500;

    TFilterCriteria Criteria;
    bool Active = true;
    bool CaseInsensitive = false;  // texts compared without case
    bool IgnoreNull = false;       // blanks never listed among the values
    // The view's filter goes into the dataset's own filter text by itself.
    bool AutoDataSetFilter = false;
    // How date-times are written in the filter text.
    std::string DateTimeFormat;

    // The values of a column's drop-down: the library's list comes in; the
    // handler may add to it or change it.
    std::function<void(TGridTableView& view, int columnIndex, std::vector<TFilterValueItem>& list)> OnGetValueList;
    // The literal of a value in the filter text: the library's text comes
    // in, the handler may change it.
    std::function<void(TGridTableView& view, const Variant& value, TFieldType type, std::string& text)> OnFormatValue;
    // The filter is about to change to filterText (empty: none).
    std::function<void(TGridTableView& view, TDataSet* dataSet, const std::string& filterText)> OnBeforeChange;
    std::function<void(TGridTableView& view)> OnChanged;
};

class TGridSummary {
public:
    std::vector<TSummaryItem> FooterItems;
    std::vector<TSummaryItem> DefaultGroupItems;
    // Count items leave nulls out.
    bool NullIgnore = false;
    // After the footer values were computed: a handler may replace them.
    std::function<void(TGridTableView& view)> OnAfterSummary;
};

// A record's values as a content-style handler sees them.
class TGridRecord {
public:
    virtual ~TGridRecord() = default;
    virtual Variant Value(const std::string& fieldName) const = 0;
};

// The part of a view a right-click lands on, with the column under it when
// there is one.
enum class TViewHitKind {
    None, Record, RecordCell, Preview, GroupRow, Header, Indicator, GroupByBox, FilterBox, FooterCell,
    GroupFooterCell
};
struct TViewHit {
    TViewHitKind Kind = TViewHitKind::None;
    TGridColumn* Column = nullptr;
};

struct TGridPreview {
    TGridColumn* Column = nullptr;
    bool Visible = false;
    int MaxLineCount = 3;  // 0: the whole text
};

class TGridTableView : public QWidget {
    Q_OBJECT
public:
    explicit TGridTableView(QWidget* parent = nullptr);
    ~TGridTableView() override;

    std::string Name() const { return objectName().toStdString(); }
    TGrid* Grid() const { return grid_; }
    TGridLevel* Level() const { return level_; }

    // --- Columns -----------------------------------------------------------------------------
    TGridColumn* CreateColumn(const std::string& name = {});
    void DeleteColumn(TGridColumn* column);
    int ColumnCount() const { return int(columns_.size()); }
    TGridColumn* Column(int index) const { return columns_.at(std::size_t(index)).get(); }
    TGridColumn* FindColumn(const std::string& name) const;
    TGridColumn* GetColumnByFieldName(const std::string& fieldName) const;
    int IndexOf(const TGridColumn* column) const;
    void MoveColumn(TGridColumn* column, int index);
    // Columns in the order of their sort and group ranks.
    std::vector<TGridColumn*> SortedColumns() const;
    std::vector<TGridColumn*> GroupedColumns() const;

    // --- Settings ------------------------------------------------------------------------------
    TTableViewOptions Options;
    TNavigatorSettings Navigator;
    TDataControllerOptions DataOptions;
    TGridFilter Filter;
    TGridSummary Summary;
    TGridPreview Preview;
    TTableViewStyles Styles;
    TGridStyleSheetPtr StyleSheet;
    TStoredProperties Stored;
    // A column the library makes while a layout is restored.
    std::function<void(TGridColumn& column)> OnInitStoredColumn;
    std::function<TGridStylePtr(const TGridRecord& record, TGridColumn* column)> OnGetContentStyle;
    std::function<void(TGridTableView& view)> OnCellDblClick;
    std::function<void(TGridTableView& view)> OnSortingChanged;
    std::function<void(TGridTableView& view)> OnGroupingChanged;
    // A right-click on the view: true when the handler showed a menu; false
    // leaves the view's own (the header's menu on a column header).
    std::function<bool(TGridTableView& view, const TViewHit& hit, const QPoint& globalPos)> OnContextPopup;

    void BeginUpdate();
    void EndUpdate();
    // Applies the settings, columns and styles.
    void Changed();

    // --- Data ------------------------------------------------------------------------------------
    TDataSource* DataSource() const { return dataSource_; }
    void SetDataSource(TDataSource* source);
    // The data source's dataset; nullptr without a source.
    TDataSet* DataSet() const;
    bool GridMode() const { return gridMode_; }
    void SetGridMode(bool on);
    // Records the view shows (after its own filter, outside grid mode).
    int RecordCount() const;
    // Reads the records again (outside grid mode).
    void Refresh();
    // The dataset's first record becomes the focused one.
    void GotoFirst();

    // --- Sorting and grouping ---------------------------------------------------------------
    // Sorts by the column (None removes it); without keepOthers the other
    // columns lose their sort. Fires OnSortingChanged.
    void SortBy(TGridColumn* column, TGridSortOrder order, bool keepOthers = false);
    void ClearSorting();
    // Groups by the column at a rank (-1: ungroups it). Fires OnGroupingChanged.
    void GroupBy(TGridColumn* column, int index);
    void FullExpand();
    void FullCollapse();
    // Tells the view that sort or group ranks were set on columns directly.
    void SortingChanged();
    void GroupingChanged();

    // --- Filter ------------------------------------------------------------------------------------
    // Replaces the filter (the before-change and changed handlers run).
    void ApplyFilter(const TFilterCriteria& criteria, bool active);
    // The text of the current filter as a dataset filter, values through
    // the value formatter; empty without a filter.
    std::string FilterText() const;
    std::string FilterText(const TFilterCriteria& criteria) const;
    // The entries of a column's filter drop-down.
    std::vector<TFilterValueItem> FilterValues(int columnIndex);
    // Chooses one entry of a column's drop-down as the user would.
    void ChooseFilterValue(TGridColumn* column, const TFilterValueItem& item);

    // --- Summaries -------------------------------------------------------------------------------
    void CalculateSummaries();
    // The footer text under a column ("" when it has no item).
    std::string FooterText(const TGridColumn* column) const;

    // --- Preview, search ---------------------------------------------------------------------------
    void SetPreviewColumn(TGridColumn* column, bool show);
    TGridColumn* IncSearchColumn() const { return incSearchColumn_; }
    void SetIncSearchColumn(TGridColumn* column);
    const std::string& IncSearchText() const { return incSearchText_; }
    // Searches the incremental-search column for a text beginning as given.
    bool IncSearch(const std::string& text);

    // --- Commands a menu gives ---------------------------------------------------------------
    void BestFit(TGridColumn* column);
    void ApplyBestFit();
    void ShowFieldChooser();
    void ShowFilterBuilder();
    void ShowCustomFilter(TGridColumn* column);
    // The header's own menu for a column.
    void ShowHeaderMenu(TGridColumn* column, const QPoint& globalPos);
    // What lies under a point of the site's viewport.
    TViewHit HitTest(const QPoint& viewportPos) const;
    // A right-click on a part of the view, as the widgets report it.
    void ContextPopup(const TViewHit& hit, const QPoint& globalPos);

    // --- What the widgets show --------------------------------------------------------------
    QTreeView* Site() const;
    // The row kinds and texts as painted (tests and printing read them).
    int FocusedRow() const;
    std::string DisplayText(int row, int columnIndex, int parentRow = -1) const;
    const TGridStyle* ContentStyle(int record, TGridColumn* column) const;
    // The style of a painted cell's content (the record active in grid mode).
    const TGridStyle* CellStyle(const QModelIndex& index) const;
    QWidget* FooterPanel() const;
    QWidget* FilterBox() const;
    QWidget* GroupByBox() const;
    QWidget* NavigatorPanel() const;

signals:
    void FocusedRecordChanged();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    friend class TGrid;
    friend class TGridLevel;
    friend class TGridSite;
    friend class TGridHeader;
    friend class TGridCellDelegate;
    class TLink;
public:
    // The widgets the view is made of (table_view_parts.h).
    struct TParts;

private:

    void SetOwner(TGrid* grid, TGridLevel* level) {
        grid_ = grid;
        level_ = level;
    }
    // The fields the loaded rows hold: columns, preview and summaries.
    std::vector<std::string> WantedFields() const;
    void Reload();
    void Arrange();
    void ApplyToWidgets();
    void FocusRowOfDataSet();
    void OnDataSetEvent(bool scrolled);
    void SiteCurrentChanged();
    // Moves the dataset to the record of the focused row.
    void FollowFocusedRow();
    void UpdateFilterBox();
    void UpdateFooter();
    void UpdateNavigator();

    TGrid* grid_ = nullptr;
    TGridLevel* level_ = nullptr;
    std::vector<std::unique_ptr<TGridColumn>> columns_;
    TDataSource* dataSource_ = nullptr;
    std::unique_ptr<TLink> link_;
    bool gridMode_ = false;
    int updateCount_ = 0;
    bool changedWhileUpdating_ = false;
    bool busy_ = false;
    TGridColumn* incSearchColumn_ = nullptr;
    std::string incSearchText_;
    std::unique_ptr<TParts> parts_;
    TDataSetTableModel* dataModel_ = nullptr;
    TDataSetViewSync* sync_ = nullptr;
    TLoadedRowsModel* loadedModel_ = nullptr;
};

}  // namespace vesora::grid
