// The table view's rules: its columns, its two modes, loading, sorting,
// grouping, filtering, summaries, incremental search and the focus that
// follows the dataset. The widgets it shows are in table_view_widgets.cpp.
#include "platform/grid/table_view.h"

#include <QHeaderView>
#include <QLabel>
#include <QTreeView>
#include <algorithm>
#include <cmath>
#include <set>

#include "platform/db/data_source.h"
#include "platform/db/dataset.h"
#include "platform/db/field.h"
#include "platform/grid/dataset_model.h"
#include "platform/grid/dataset_view_sync.h"
#include "platform/grid/field_values.h"
#include "platform/grid/grid_errors.h"
#include "platform/grid/grid_roles.h"
#include "platform/grid/grid_texts.h"
#include "platform/grid/loaded_rows.h"
#include "platform/grid/scroll_events.h"
#include "platform/grid/table_view_parts.h"
#include "platform/os/text_case.h"
#include "platform/ui/ui_services.h"

namespace vesora::grid {

// Keeps a grid's columns, sorting, grouping, filter and summaries in step with a dataset, in one
// of two modes. In grid mode a dataset model shows a window of the live dataset; otherwise Reload
// walks the dataset into loadedModel_, and Arrange sorts, groups and filters the held records
// without reading the dataset's rows again. Column and setting changes go through Changed, which
// picks the cheaper of the two. Dataset events arrive through the link at OnDataSetEvent, and a
// new current row goes back through FollowFocusedRow. The shared busy_ flag keeps either direction
// from setting off the other.
class TGridTableView::TLink final : public TDataLink {
public:
    explicit TLink(TGridTableView& view) : view_(view) {}

protected:
    void ActiveChanged() override { view_.OnDataSetEvent(false); }
    void DataSetChanged() override { view_.OnDataSetEvent(false); }
    // True marks a plain move of the current record: OnDataSetEvent then skips the comparison with
    // the held records and only follows with the focus.
    void DataSetScrolled(int) override { view_.OnDataSetEvent(true); }
    void LayoutChanged() override { view_.OnDataSetEvent(false); }
    void RecordChanged(TField*) override {
        // The link is made before the widgets, so parts_ can still be null here. A field change
        // only repaints; the held records stay as they were loaded.
        if (view_.parts_) view_.parts_->Site->viewport()->update();
    }

private:
    TGridTableView& view_;
};

namespace {

TDateTime Today() {
    const ui::LocalDateTime now = ui::CurrentClock().Now();
    // Only the date parts go in, so filter conditions see a day without a time.
    return EncodeDate(now.Year, now.Month, now.Day);
}

// A record's values read through a function of the field name.
class TFieldRecord final : public TGridRecord {
public:
    explicit TFieldRecord(std::function<Variant(const std::string&)> value) : value_(std::move(value)) {}
    Variant Value(const std::string& fieldName) const override { return value_(fieldName); }

private:
    std::function<Variant(const std::string&)> value_;
};

}  // namespace

// --- Life -------------------------------------------------------------------------------------------

TGridTableView::TGridTableView(QWidget* parent) : QWidget(parent), link_(std::make_unique<TLink>(*this)) {
    loadedModel_ = new TLoadedRowsModel(this);
    parts_ = std::make_unique<TParts>(*this);
    parts_->Site->setModel(loadedModel_);
    // The selection is connected after setModel, because a Qt item view gets a new selection model
    // with each model it is given.
    parts_->ConnectSelection();
    ApplyToWidgets();
}

TGridTableView::~TGridTableView() {
    // The parts that listen to the dataset let go first, so no dataset event reaches a view that
    // is half destroyed. Outside grid mode sync_ is null and the delete does nothing.
    delete sync_;
    link_->SetDataSource(nullptr);
    if (dataModel_ != nullptr) dataModel_->SetDataSource(nullptr);
    // The widgets go first: while they go they still read the view.
    qDeleteAll(findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
}

QTreeView* TGridTableView::Site() const { return parts_->Site; }
QWidget* TGridTableView::FooterPanel() const { return parts_->Footer; }
QWidget* TGridTableView::FilterBox() const { return parts_->FilterBox; }
QWidget* TGridTableView::GroupByBox() const { return parts_->GroupBox; }
QWidget* TGridTableView::NavigatorPanel() const { return parts_->Navigator; }

void TGridTableView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    parts_->FitColumns();
}

// --- Columns ------------------------------------------------------------------------------------------

int TGridColumn::Index() const { return view_.IndexOf(this); }

TGridColumn* TGridTableView::CreateColumn(const std::string& name) {
    std::string own = name;
    if (own.empty()) {
        // The count is only a first guess, since deletions leave gaps: with Column1 and Column3
        // left, n starts at 3, finds that name taken and ends at Column4.
        int n = ColumnCount() + 1;
        do own = Name() + "Column" + std::to_string(n++);
        while (FindColumn(own) != nullptr);
    }
    // Columns are held by unique_ptr, so the pointers handed out stay valid when the vector grows
    // or is reordered, until DeleteColumn.
    columns_.push_back(std::make_unique<TGridColumn>(*this, own));
    Changed();
    return columns_.back().get();
}

void TGridTableView::DeleteColumn(TGridColumn* column) {
    const int at = IndexOf(column);
    if (at < 0) return;
    // The search and preview columns are plain pointers to objects owned by columns_, so they are
    // cleared before the erase frees the column.
    if (incSearchColumn_ == column) incSearchColumn_ = nullptr;
    if (Preview.Column == column) Preview.Column = nullptr;
    columns_.erase(columns_.begin() + at);
    Changed();
}

TGridColumn* TGridTableView::FindColumn(const std::string& name) const {
    for (const auto& column : columns_)
        if (SameText(column->Name, name)) return column.get();
    return nullptr;
}

// Several columns may show the same field; the first in column order is returned. The comparison
// ignores case.
TGridColumn* TGridTableView::GetColumnByFieldName(const std::string& fieldName) const {
    for (const auto& column : columns_)
        if (SameText(column->FieldName, fieldName)) return column.get();
    return nullptr;
}

int TGridTableView::IndexOf(const TGridColumn* column) const {
    for (std::size_t i = 0; i < columns_.size(); ++i)
        if (columns_[i].get() == column) return int(i);
    return -1;
}

void TGridTableView::MoveColumn(TGridColumn* column, int index) {
    const int from = IndexOf(column);
    if (from < 0) return;
    index = std::clamp(index, 0, ColumnCount() - 1);
    if (from == index) return;
    auto owned = std::move(columns_[std::size_t(from)]);
    // The index is the column's final place, counted after it has been taken out: moving A from 0
    // to 2 in A, B, C gives B, C, A. The clamp above keeps the insert within the shortened vector.
    columns_.erase(columns_.begin() + from);
    columns_.insert(columns_.begin() + index, std::move(owned));
    Changed();
}

std::vector<TGridColumn*> TGridTableView::SortedColumns() const {
    std::vector<TGridColumn*> sorted;
    for (const auto& column : columns_)
        if (column->SortOrder != TGridSortOrder::None) sorted.push_back(column.get());
    // Equal sort ranks keep the column order, so the result is well defined even when ranks were
    // set by hand and collide.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const TGridColumn* a, const TGridColumn* b) { return a->SortIndex < b->SortIndex; });
    return sorted;
}

std::vector<TGridColumn*> TGridTableView::GroupedColumns() const {
    std::vector<TGridColumn*> grouped;
    // Grouping is told by the rank alone: a negative GroupIndex means the column is not grouped,
    // whatever its SortOrder.
    for (const auto& column : columns_)
        if (column->GroupIndex >= 0) grouped.push_back(column.get());
    std::stable_sort(grouped.begin(), grouped.end(),
                     [](const TGridColumn* a, const TGridColumn* b) { return a->GroupIndex < b->GroupIndex; });
    return grouped;
}

// --- Updates ------------------------------------------------------------------------------------------

void TGridTableView::BeginUpdate() { ++updateCount_; }

void TGridTableView::EndUpdate() {
    // What changed meanwhile (columns, settings) shows once the last update ends.
    if (updateCount_ > 0 && --updateCount_ == 0) {
        changedWhileUpdating_ = false;
        Changed();
    }
}

void TGridTableView::Changed() {
    if (updateCount_ > 0) {
        changedWhileUpdating_ = true;
        return;
    }
    // Ranks stay consecutive whatever was set on the columns.
    int rank = 0;
    // SortedColumns returns its own list, so the ranks can be rewritten while walking it: ranks 5
    // and 9 become 0 and 1.
    for (TGridColumn* column : SortedColumns()) column->SortIndex = rank++;
    rank = 0;
    for (TGridColumn* column : GroupedColumns()) column->GroupIndex = rank++;
    if (gridMode_) {
        std::vector<std::string> names;
        for (const auto& column : columns_) names.push_back(column->FieldName);
        // The names are passed on only if the list differs, so a change of caption or width leaves
        // the dataset model's fields alone.
        if (names != dataModel_->FieldNames()) dataModel_->SetFieldNames(std::move(names));
    } else {
        // The dataset is walked again only when a needed field has no slot among the held records.
        // Otherwise, or without a dataset, rearranging what is held is enough.
        bool reload = false;
        for (const std::string& name : WantedFields()) reload = reload || loadedModel_->SlotOf(name) < 0;
        if (reload && DataSet() != nullptr)
            Reload();
        else
            Arrange();
    }
    ApplyToWidgets();
}

void TGridTableView::ApplyToWidgets() {
    parts_->Apply();
    UpdateFilterBox();
    UpdateFooter();
    UpdateNavigator();
}

// --- Data ------------------------------------------------------------------------------------------------

void TGridTableView::SetDataSource(TDataSource* source) {
    if (source == dataSource_) return;
    dataSource_ = source;
    if (gridMode_) dataModel_->SetDataSource(source);
    link_->SetDataSource(source);
    // A null or closed source counts as inactive there, which empties the held rows of the former
    // source.
    OnDataSetEvent(false);
}

TDataSet* TGridTableView::DataSet() const { return dataSource_ != nullptr ? dataSource_->DataSet() : nullptr; }

void TGridTableView::SetGridMode(bool on) {
    if (on == gridMode_) return;
    gridMode_ = on;
    if (on) {
        dataModel_ = new TDataSetTableModel(this);
        // The reader answers from the field's present value, so the model needs no copy of the
        // texts. The role decides between the shown text, the raw value and the preview, which is
        // given on the first column only.
        dataModel_->SetCellReader([this](const TField* field, int column, int role) -> QVariant {
            if (field == nullptr) return {};
            if (role == Qt::DisplayRole) return QString::fromStdString(FieldText(*field));
            if (role == kValueRole) return ToQVariant(FieldValue(*field));
            if (role == kPreviewRole && column == 0 && Preview.Visible && Preview.Column != nullptr) {
                const TField* preview = DataSet()->FindField(Preview.Column->FieldName);
                return preview == nullptr ? QVariant() : QVariant(QString::fromStdString(FieldText(*preview)));
            }
            if (role == kRowKindRole) return int(TRowKind::Record);
            return {};
        });
        std::vector<std::string> names;
        for (const auto& column : columns_) names.push_back(column->FieldName);
        dataModel_->SetFieldNames(std::move(names));
        parts_->Site->setModel(dataModel_);
        sync_ = new TDataSetViewSync(parts_->Site, dataModel_);
        // The height is asked for through a function rather than copied, so later changes of style
        // or options reach the sync.
        sync_->RowHeight = [this] { return parts_->RowHeight(); };
        // Footer values in grid mode cover only the model's window, so they are computed again
        // each time its rows are rebuilt.
        connect(dataModel_, &TDataSetTableModel::RowsRebuilt, this, [this] {
            Guarded([this] { CalculateSummaries(); });
            UpdateNavigator();
        });
        // The source is attached last: the field names, the cell reader, the site and the rebuild
        // handler are in place when the first rows arrive.
        dataModel_->SetDataSource(dataSource_);
        sync_->FitWindow();
        sync_->Align();
    } else {
        // The sync works on the site and the data model, so it goes first; the site then changes
        // to the loaded model before the data model is deleted. Reload comes last and loads only
        // because gridMode_ is already off.
        delete sync_;
        sync_ = nullptr;
        parts_->Site->setModel(loadedModel_);
        dataModel_->SetDataSource(nullptr);
        delete dataModel_;
        dataModel_ = nullptr;
        Reload();
    }
    // The site has been given another model in either branch, and with it a new selection model,
    // so the earlier connection no longer serves.
    parts_->ConnectSelection();
    ApplyToWidgets();
    CalculateSummaries();
}

int TGridTableView::RecordCount() const {
    // In grid mode this is the number of rows in the model's window, not the size of the dataset.
    if (gridMode_) return dataModel_->rowCount();
    return int(loadedModel_->ShownRecords().size());
}

void TGridTableView::Refresh() {
    if (gridMode_) {
        dataModel_->Rebuild();
        return;
    }
    Reload();
}

void TGridTableView::GotoFirst() {
    TDataSet* data = DataSet();
    if (data == nullptr || !data->Active()) return;
    if (gridMode_) {
        data->First();
        return;
    }
    const auto& shown = loadedModel_->ShownRecords();
    if (shown.empty()) return;
    // The first record is the one at the top of the view's own order, not the dataset's: shown
    // holds positions into Records, so shown.front() may be 7 after sorting.
    const TBookmark& first = loadedModel_->Records()[std::size_t(shown.front())].Bookmark;
    if (!first.empty()) data->GotoBookmark(first);
    // The row is focused here too, since no scroll event need come when the dataset already stands
    // on that record.
    FocusRowOfDataSet();
}

std::vector<std::string> TGridTableView::WantedFields() const {
    std::vector<std::string> fields;
    // Names that differ only in case share a slot: a column on Amount and a footer item on AMOUNT
    // load the field once. Summary fields are wanted too, so an item can sum a field that no
    // column shows.
    auto want = [&](const std::string& name) {
        if (name.empty()) return;
        for (const std::string& have : fields)
            if (SameText(have, name)) return;
        fields.push_back(name);
    };
    for (const auto& column : columns_) want(column->FieldName);
    if (Preview.Column != nullptr) want(Preview.Column->FieldName);
    for (const TSummaryItem& item : Summary.FooterItems) want(item.FieldName);
    for (const TSummaryItem& item : Summary.DefaultGroupItems) want(item.FieldName);
    return fields;
}

void TGridTableView::Reload() {
    TDataSet* data = DataSet();
    // A record being edited or inserted keeps the rows held; its post reloads them.
    if (data != nullptr && data->Active() && data->State() != dsBrowse && !gridMode_) return;
    std::vector<std::string> fields = WantedFields();
    std::vector<TLoadedRecord> records;
    if (data != nullptr && data->Active() && !gridMode_) {
        // While the walk moves the dataset, busy_ makes OnDataSetEvent return at once, which would
        // otherwise start another Reload. TDone clears the flag on an exception as well.
        busy_ = true;
        struct TDone {
            bool& Flag;
            ~TDone() { Flag = false; }
        } done{busy_};
        std::vector<TField*> found;
        for (const std::string& name : fields) found.push_back(data->FindField(name));
        // The place is noted before the walk moves the current record and is gone back to at the
        // end. Locals are destroyed in reverse order, so the scroll handlers are back before busy_
        // is cleared, and EnableControls still runs with both in force.
        const TBookmark here = data->GetBookmark();
        TScrollEventsHeld held(*data);
        data->DisableControls();
        try {
            for (data->First(); !data->Eof(); data->Next()) {
                TLoadedRecord record;
                record.Bookmark = data->GetBookmark();
                for (TField* field : found) {
                    // A name without a field still takes a place, so Values[slot] and Texts[slot]
                    // keep matching the slots of the field list.
                    record.Values.push_back(field != nullptr ? FieldValue(*field) : Variant());
                    record.Texts.push_back(field != nullptr ? FieldText(*field) : std::string());
                }
                records.push_back(std::move(record));
            }
            if (!here.empty()) data->GotoBookmark(here);
        } catch (...) {
            // The controls are enabled again before the exception goes on, so each DisableControls
            // keeps its counterpart.
            data->EnableControls();
            throw;
        }
        data->EnableControls();
    }
    // Without an active dataset the record list is empty, so this same path clears the view when
    // the dataset closes.
    loadedModel_->SetRecords(std::move(fields), std::move(records));
    Arrange();
    CalculateSummaries();
    UpdateNavigator();
}

void TGridTableView::Arrange() {
    if (gridMode_) return;
    TRowArrangement arrangement;
    for (const auto& column : columns_) {
        // The column lists built here run parallel to columns_, hidden columns included; the sort
        // and group entries below refer to them by that index. A negative slot marks a column
        // whose field is not held.
        arrangement.ColumnSlots.push_back(loadedModel_->SlotOf(column->FieldName));
        arrangement.ColumnCaptions.push_back(column->DisplayCaption());
        arrangement.ColumnVisible.push_back(column->Visible);
        arrangement.GroupCompare.push_back(column->OnGroupCompare);
        arrangement.GroupText.push_back(column->OnGetGroupText);
    }
    for (TGridColumn* column : SortedColumns())
        arrangement.Sort.push_back({IndexOf(column), column->SortOrder == TGridSortOrder::Descending});
    // The direction of a group comes from its column's sort order, and a grouped column without
    // one groups ascending.
    for (TGridColumn* column : GroupedColumns())
        arrangement.Groups.push_back({IndexOf(column), column->SortOrder == TGridSortOrder::Descending});
    if (Filter.Active && !Filter.Criteria.Empty()) {
        // The criteria, the case rule and the day are copied into the test, so it does not depend
        // on later changes to Filter, and one pass judges its records against the same day even
        // across midnight.
        const TFilterCriteria criteria = Filter.Criteria;
        const bool caseless = Filter.CaseInsensitive;
        const TDateTime today = Today();
        arrangement.Accept = [this, criteria, caseless, today](int record) {
            TFilterMatchContext context;
            context.CaseInsensitive = caseless;
            context.Today = today;
            context.Value = [&](const std::string& columnName) -> Variant {
                // Criteria name columns, not fields. A column that no longer exists, or whose
                // field is not held, is read as an empty value rather than failing.
                const TGridColumn* column = FindColumn(columnName);
                const int slot = column == nullptr ? -1 : loadedModel_->SlotOf(column->FieldName);
                return slot < 0 ? Variant() : loadedModel_->Records()[std::size_t(record)].Values[std::size_t(slot)];
            };
            return FilterMatches(criteria, context);
        };
    }
    arrangement.CaseInsensitive = DataOptions.CaseInsensitive;
    arrangement.SortByDisplayText = DataOptions.SortByDisplayText;
    arrangement.GroupItems = Summary.DefaultGroupItems;
    arrangement.NullIgnore = Summary.NullIgnore;
    arrangement.GroupFooters = Options.GroupFooters;
    arrangement.PreviewSlot =
        Preview.Visible && Preview.Column != nullptr ? loadedModel_->SlotOf(Preview.Column->FieldName) : -1;
    // Rebuilding the rows moves the site's current index. With busy_ set, SiteCurrentChanged does
    // not take that for a choice of the user and move the dataset.
    busy_ = true;
    // The open groups are read before the model is arranged, because the new arrangement replaces
    // the rows they are found on.
    const std::set<std::string> expanded = DataOptions.SaveExpanding ? parts_->ExpandedGroups() : std::set<std::string>{};
    loadedModel_->Arrange(arrangement);
    parts_->AfterArrange(DataOptions.GroupsAlwaysExpanded, expanded);
    busy_ = false;
    // The former current row means nothing in the new order, so the row is looked up again from
    // the dataset's own record.
    FocusRowOfDataSet();
}

void TGridTableView::OnDataSetEvent(bool scrolled) {
    if (busy_) return;
    if (gridMode_) {
        UpdateNavigator();
        return;
    }
    TDataSet* data = DataSet();
    const bool active = data != nullptr && link_->Active();
    if (!active) {
        // Clears held records once, or sets up the fields if none are known yet; further events
        // from a closed dataset then find nothing to do.
        if (!loadedModel_->Records().empty() || loadedModel_->Fields().empty()) Reload();
        return;
    }
    // During an edit or insert the held rows stay as they are; the comparison waits until the
    // dataset is back to browsing.
    if (data->State() != dsBrowse) return;
    if (!scrolled) {
        // A change: load again unless the records are the ones held.
        const int count = data->RecordCount();
        // A negative count means the dataset does not know it, so the count decides nothing and
        // the current record is compared instead.
        bool same = count < 0 || count == int(loadedModel_->Records().size());
        if (same && !data->IsEmpty()) {
            const int record = loadedModel_->RecordOfBookmark(data->GetBookmark());
            same = record >= 0;
            // The count can match while a value has changed: with 10 records held and 10 counted,
            // a text gone from 12 to 13 still causes a reload. A bookmark that is not held counts
            // as a change too.
            for (std::size_t slot = 0; same && slot < loadedModel_->Fields().size(); ++slot) {
                const TField* field = data->FindField(loadedModel_->Fields()[slot]);
                // A missing field was loaded as an empty text, and skipping it keeps it from
                // looking like a change at each event.
                if (field == nullptr) continue;
                const TLoadedRecord& held = loadedModel_->Records()[std::size_t(record)];
                same = FieldText(*field) == held.Texts[slot];
            }
        }
        if (!same) {
            Reload();
            return;
        }
    }
    FocusRowOfDataSet();
    UpdateNavigator();
}

void TGridTableView::FocusRowOfDataSet() {
    if (gridMode_) return;
    TDataSet* data = DataSet();
    // The index stays invalid when there is no current record. The focused column is kept; Qt
    // gives -1 for the column of an invalid index, which max turns into the first column.
    QModelIndex at;
    if (data != nullptr && data->Active() && !data->IsEmpty())
        at = loadedModel_->IndexOfRecord(loadedModel_->RecordOfBookmark(data->GetBookmark()),
                                         std::max(0, parts_->Site->currentIndex().column()));
    // The former value is put back rather than false, so a caller that is itself busy stays so
    // after this call.
    const bool wasBusy = busy_;
    busy_ = true;
    parts_->FocusIndex(at);
    busy_ = wasBusy;
    emit FocusedRecordChanged();
}

void TGridTableView::SiteCurrentChanged() {
    if (busy_ || gridMode_) return;
    Guarded([this] { FollowFocusedRow(); });
}

void TGridTableView::FollowFocusedRow() {
    const int record = loadedModel_->RecordOf(parts_->Site->currentIndex());
    TDataSet* data = DataSet();
    // A current row that stands for no record, as a group row does, gives a negative number, and
    // the dataset then stays where it is.
    if (record < 0 || data == nullptr || !data->Active()) return;
    const TBookmark& bookmark = loadedModel_->Records()[std::size_t(record)].Bookmark;
    if (bookmark.empty() || bookmark == data->GetBookmark()) return;
    // The bookmark above is a reference into the held records. With busy_ set, the move below
    // cannot start a Reload through the link that would replace them during the call.
    busy_ = true;
    struct TDone {
        bool& Flag;
        ~TDone() { Flag = false; }
    } done{busy_};
    data->GotoBookmark(bookmark);
    // The link's scroll event was ignored because of busy_, so FocusRowOfDataSet has not sent this
    // signal for the move.
    emit FocusedRecordChanged();
}

// The row is counted within its parent, so under a group it is the place in that group; it is -1
// when nothing is focused.
int TGridTableView::FocusedRow() const { return parts_->Site->currentIndex().row(); }

std::string TGridTableView::DisplayText(int row, int columnIndex, int parentRow) const {
    QAbstractItemModel* model = parts_->Site->model();
    // The parent row is a top-level row; a negative one reads a top-level cell. Rows nested deeper
    // than one level are not reached.
    const QModelIndex parent = parentRow < 0 ? QModelIndex() : model->index(parentRow, 0);
    return model->data(model->index(row, columnIndex, parent)).toString().toStdString();
}

const TGridStyle* TGridTableView::ContentStyle(int record, TGridColumn* column) const {
    // The caller gets a plain pointer, so this keeps the handler's style alive after the return.
    // It lasts until a later call on the same thread replaces it, so the pointer is for use at
    // once.
    static thread_local TGridStylePtr keep;
    if (OnGetContentStyle) {
        if (gridMode_) {
            TDataSet* data = DataSet();
            // In grid mode the record number is not used: the handler reads the fields of the
            // record on which the dataset stands during the call.
            TFieldRecord values([data](const std::string& name) {
                const TField* field = data != nullptr ? data->FindField(name) : nullptr;
                return field != nullptr ? FieldValue(*field) : Variant();
            });
            keep = OnGetContentStyle(values, column);
        } else if (record >= 0) {
            TFieldRecord values([this, record](const std::string& name) {
                const int slot = loadedModel_->SlotOf(name);
                return slot < 0 ? Variant() : loadedModel_->Records()[std::size_t(record)].Values[std::size_t(slot)];
            });
            keep = OnGetContentStyle(values, column);
        }
        if (keep) return keep.get();
    }
    return EffectiveStyle(Styles.Content, StyleSheet ? StyleSheet->Table.Content : nullptr);
}

// --- Sorting and grouping ------------------------------------------------------------------------

void TGridTableView::SortBy(TGridColumn* column, TGridSortOrder order, bool keepOthers) {
    if (column == nullptr) return;
    // Grouped columns keep their sort order when the others lose theirs, because it also sets the
    // direction of their groups.
    if (!keepOthers)
        for (const auto& other : columns_)
            if (other.get() != column && other->GroupIndex < 0) {
                other->SortOrder = TGridSortOrder::None;
                other->SortIndex = -1;
            }
    if (order == TGridSortOrder::None) {
        column->SortIndex = -1;
    } else if (column->SortOrder == TGridSortOrder::None) {
        // A newly sorted column goes last: with ranks 0 and 1 taken it gets 2. The count is right
        // because its own order is set only below. A column that was already sorted keeps its rank
        // when only its direction changes.
        column->SortIndex = int(SortedColumns().size());
    }
    column->SortOrder = order;
    SortingChanged();
}

void TGridTableView::ClearSorting() {
    // Grouped columns lose their order too; they stay grouped, and their groups turn ascending.
    for (const auto& column : columns_) {
        column->SortOrder = TGridSortOrder::None;
        column->SortIndex = -1;
    }
    SortingChanged();
}

void TGridTableView::SortingChanged() {
    int rank = 0;
    for (TGridColumn* column : SortedColumns()) column->SortIndex = rank++;
    // Arrange does nothing in grid mode, so there the new order shows only in the header until the
    // OnSortingChanged handler acts on the dataset.
    Arrange();
    parts_->Site->header()->viewport()->update();
    if (OnSortingChanged) OnSortingChanged(*this);
}

void TGridTableView::GroupBy(TGridColumn* column, int index) {
    if (column == nullptr || gridMode_) return;
    if (index < 0) {
        column->GroupIndex = -1;
        column->Visible = true;
    } else {
        // The index counts places with the column still among the groups. With A, B, C at 0, 1, 2,
        // putting A at 2 moves C to 3, and the ranks 1, 2, 3 of B, A, C then become 0, 1, 2.
        for (const auto& other : columns_)
            if (other->GroupIndex >= index) ++other->GroupIndex;
        column->GroupIndex = index;
        if (Options.ColumnHidingOnGrouping) column->Visible = false;
    }
    GroupingChanged();
}

void TGridTableView::GroupingChanged() {
    int rank = 0;
    for (TGridColumn* column : GroupedColumns()) column->GroupIndex = rank++;
    Arrange();
    ApplyToWidgets();
    if (OnGroupingChanged) OnGroupingChanged(*this);
}

void TGridTableView::FullExpand() { parts_->Site->expandAll(); }
void TGridTableView::FullCollapse() { parts_->Site->collapseAll(); }

// --- Filter --------------------------------------------------------------------------------------------

std::string TGridTableView::FilterText() const {
    return Filter.Active ? FilterText(Filter.Criteria) : std::string();
}

std::string TGridTableView::FilterText(const TFilterCriteria& criteria) const {
    TFilterTextContext context;
    context.FieldName = [this](const std::string& columnName) {
        const TGridColumn* column = FindColumn(columnName);
        return column == nullptr ? std::string() : column->FieldName;
    };
    context.FieldType = [this](const std::string& columnName) {
        const TGridColumn* column = FindColumn(columnName);
        TDataSet* data = DataSet();
        // The type falls back to ftUnknown when the column, the dataset or the field is not found,
        // so building a text does not need an open dataset.
        const TField* field = column != nullptr && data != nullptr ? data->FindField(column->FieldName) : nullptr;
        return field != nullptr ? field->DataType() : ftUnknown;
    };
    context.Literal = [this](const Variant& value, TFieldType type) {
        std::string text = DefaultFilterLiteral(value, type);
        // The handler gets the default literal and may change it in place. One that throws does
        // not stop the rest of the filter text from being built.
        if (Filter.OnFormatValue) {
            try {
                Filter.OnFormatValue(const_cast<TGridTableView&>(*this), value, type, text);
            } catch (...) {
            }
        }
        return text;
    };
    context.CaseInsensitive = Filter.CaseInsensitive;
    context.Today = Today();
    return BuildFilterText(criteria, context);
}

void TGridTableView::ApplyFilter(const TFilterCriteria& criteria, bool active) {
    TFilterCriteria kept = criteria;
    // Conditions on columns that the view does not have, as saved criteria may hold, are dropped
    // before the text is built.
    kept.KeepColumns([this](const std::string& name) { return FindColumn(name) != nullptr; });
    const std::string text = active ? FilterText(kept) : std::string();
    // The handler is told the new text while Filter still holds the old criteria, so it can
    // compare the two.
    if (Filter.OnBeforeChange) Filter.OnBeforeChange(*this, DataSet(), text);
    // The criteria are stored before the dataset is filtered, because its change events can lead
    // to a Reload, whose Arrange reads Filter.
    Filter.Criteria = std::move(kept);
    Filter.Active = active;
    if (Filter.AutoDataSetFilter && DataSet() != nullptr) {
        DataSet()->SetFilter(text);
        DataSet()->SetFiltered(!text.empty());
    }
    Arrange();
    CalculateSummaries();
    UpdateFilterBox();
    parts_->Site->header()->viewport()->update();
    if (Filter.OnChanged) Filter.OnChanged(*this);
}

std::vector<TFilterValueItem> TGridTableView::FilterValues(int columnIndex) {
    std::vector<TFilterValueItem> list;
    list.push_back({TFilterValueItem::All, Variant(), GridText(TGridText::FilterItemAll)});
    list.push_back({TFilterValueItem::Custom, Variant(), GridText(TGridText::FilterItemCustom)});
    if (!Filter.IgnoreNull) {
        list.push_back({TFilterValueItem::Blanks, Variant(), GridText(TGridText::FilterItemBlanks)});
        list.push_back({TFilterValueItem::NonBlanks, Variant(), GridText(TGridText::FilterItemNonBlanks)});
    }
    const TGridColumn* column = columnIndex >= 0 && columnIndex < ColumnCount() ? Column(columnIndex) : nullptr;
    // Grid mode holds no records to collect values from, so there the list has only the fixed
    // items and what the handler adds.
    if (column != nullptr && !gridMode_) {
        const int slot = loadedModel_->SlotOf(column->FieldName);
        std::vector<std::pair<Variant, std::string>> values;
        std::set<std::string> seen;
        for (std::size_t i = 0; slot >= 0 && i < loadedModel_->Records().size(); ++i) {
            const TLoadedRecord& record = loadedModel_->Records()[i];
            const std::string& text = record.Texts[std::size_t(slot)];
            if (record.Values[std::size_t(slot)].IsClear() || text.empty()) continue;
            // Values are told apart by their shown text, and the first record with a text supplies
            // the value. With CaseInsensitive on, Paris and PARIS give one item.
            if (!seen.insert(DataOptions.CaseInsensitive ? FoldCase(text) : text).second) continue;
            values.emplace_back(record.Values[std::size_t(slot)], text);
            // The limit applies before sorting: a longer column offers the first distinct values
            // met in load order, not the smallest ones.
            if (values.size() >= TGridFilter::kMaxValueListItems) break;
        }
        std::stable_sort(values.begin(), values.end(), [](const auto& a, const auto& b) {
            try {
                // Sorting goes by value, so 9 comes before 10 although their texts would sort the
                // other way; the texts decide when a comparison throws.
                return VarCompareValue(a.first, b.first, true) < 0;
            } catch (...) {
                return AnsiCompareText(a.second, b.second) < 0;
            }
        });
        for (auto& [value, text] : values) list.push_back({TFilterValueItem::Value, value, text});
    }
    if (Filter.OnGetValueList) Filter.OnGetValueList(*this, columnIndex, list);
    // However long a handler made it, a drop-down stays bounded.
    const std::size_t limit = TGridFilter::kMaxValueListItems + 4;
    if (list.size() > limit) list.resize(limit);
    return list;
}

void TGridTableView::ChooseFilterValue(TGridColumn* column, const TFilterValueItem& item) {
    if (column == nullptr) return;
    // The choice is made on a copy and handed to ApplyFilter, so Filter.Criteria is still the old
    // one when OnBeforeChange runs. Conditions on other columns are carried over.
    TFilterCriteria criteria = Filter.Criteria;
    TFilterItem chosen;
    chosen.Condition.ColumnName = column->Name;
    switch (item.Kind) {
        case TFilterValueItem::All: criteria.SetColumnFilter(column->Name, nullptr); break;
        // Returns without applying, as no condition has been chosen yet at this point.
        case TFilterValueItem::Custom: ShowCustomFilter(column); return;
        case TFilterValueItem::Blanks:
            chosen.Condition.Operator = TFilterOperator::Blank;
            criteria.SetColumnFilter(column->Name, &chosen);
            break;
        case TFilterValueItem::NonBlanks:
            chosen.Condition.Operator = TFilterOperator::NonBlank;
            criteria.SetColumnFilter(column->Name, &chosen);
            break;
        case TFilterValueItem::Value:
            chosen.Condition.Operator = TFilterOperator::Equal;
            chosen.Condition.Values = {item.Val};
            chosen.Condition.DisplayValue = item.Display;
            criteria.SetColumnFilter(column->Name, &chosen);
            break;
    }
    // The filter is switched on whatever was chosen, so conditions on other columns that were set
    // but inactive take effect again.
    ApplyFilter(criteria, true);
}

// --- Summaries ----------------------------------------------------------------------------------------------

void TGridTableView::CalculateSummaries() {
    for (TSummaryItem& item : Summary.FooterItems) {
        std::vector<Variant> values;
        if (gridMode_) {
            TDataSet* data = DataSet();
            const TField* field = data != nullptr ? data->FindField(item.FieldName) : nullptr;
            dataModel_->ForEachWindowRecord([&](int) { values.push_back(field != nullptr ? FieldValue(*field) : Variant()); });
        } else {
            // A name without a slot still adds an empty value per shown record: a count over 12
            // records gives 12, or 0 with NullIgnore.
            const int slot = loadedModel_->SlotOf(item.FieldName);
            for (int record : loadedModel_->ShownRecords())
                values.push_back(slot < 0 ? Variant() : loadedModel_->Records()[std::size_t(record)].Values[std::size_t(slot)]);
        }
        item.Value = ComputeSummary(item.Kind, values, Summary.NullIgnore);
    }
    // The handler runs when the items are computed and before the footer is drawn, so a Value it
    // writes is the one shown.
    if (Summary.OnAfterSummary) Summary.OnAfterSummary(*this);
    UpdateFooter();
}

std::string TGridTableView::FooterText(const TGridColumn* column) const {
    std::string text;
    for (const TSummaryItem& item : Summary.FooterItems) {
        if (item.Kind == TSummaryKind::None) continue;
        // An item that names a column shows under that one alone; without a column name it shows
        // under each column of its field. Several items under one column are joined by two spaces.
        const bool mine = item.ColumnName.empty() ? SameText(item.FieldName, column->FieldName)
                                                  : SameText(item.ColumnName, column->Name);
        if (!mine) continue;
        if (!text.empty()) text += "  ";
        text += FormatSummaryValue(item.Value);
    }
    return text;
}

// --- Preview and search ---------------------------------------------------------------------------------

void TGridTableView::SetPreviewColumn(TGridColumn* column, bool show) {
    // Turning the preview off forgets the column as well, whichever one was passed.
    Preview.Column = show ? column : nullptr;
    Preview.Visible = show && column != nullptr;
    Changed();
}

void TGridTableView::SetIncSearchColumn(TGridColumn* column) {
    incSearchColumn_ = column;
    // The text was typed for the former column, so the search starts anew.
    incSearchText_.clear();
}

bool TGridTableView::IncSearch(const std::string& text) {
    TDataSet* data = DataSet();
    if (incSearchColumn_ == nullptr || data == nullptr || !data->Active()) return false;
    // An empty text ends the search and counts as found; the focused row stays.
    if (text.empty()) {
        incSearchText_.clear();
        parts_->Site->viewport()->update();
        return true;
    }
    bool found = false;
    if (gridMode_) {
        found = data->Locate(incSearchColumn_->FieldName, Variant(text), {loCaseInsensitive, loPartialKey});
    } else {
        const int slot = loadedModel_->SlotOf(incSearchColumn_->FieldName);
        const std::string wanted = FoldCase(text);
        const auto& shown = loadedModel_->ShownRecords();
        const int current = loadedModel_->RecordOf(parts_->Site->currentIndex());
        // The search starts on the focused row itself, so typing on from Ma to Mar stays on Marie
        // instead of jumping to the next match. When the focus is not on a shown record it starts
        // at the top.
        const auto start = std::find(shown.begin(), shown.end(), current);
        const std::size_t first = start == shown.end() ? 0 : std::size_t(start - shown.begin());
        for (std::size_t n = 0; slot >= 0 && n < shown.size() && !found; ++n) {
            // The search wraps round: with 5 shown records and the focus at 3, the order is 3, 4,
            // 0, 1, 2.
            const int record = shown[(first + n) % shown.size()];
            const std::string& cell = loadedModel_->Records()[std::size_t(record)].Texts[std::size_t(slot)];
            // Looking backwards from position 0 can only match at the start, so this tests for a
            // prefix without searching the rest of the text.
            if (FoldCase(cell).rfind(wanted, 0) == 0) {
                found = true;
                // Unlike in FocusRowOfDataSet, busy_ is not set here, so SiteCurrentChanged is
                // free to take the dataset to the found record.
                parts_->FocusIndex(loadedModel_->IndexOfRecord(record, IndexOf(incSearchColumn_)));
            }
        }
    }
    // A failed search keeps the last text that matched, so the stored text still fits the row
    // found before.
    if (found) incSearchText_ = text;
    parts_->Site->viewport()->update();
    return found;
}

// --- Footer, filter box, navigator -------------------------------------------------------------------------

void TGridTableView::UpdateFilterBox() { parts_->UpdateFilterBox(); }
void TGridTableView::UpdateFooter() { parts_->UpdateFooter(); }
void TGridTableView::UpdateNavigator() { parts_->UpdateNavigator(); }

}  // namespace vesora::grid
