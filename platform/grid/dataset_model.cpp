// The dataset's records as model rows, read through the data link's window.
#include "platform/grid/dataset_model.h"

#include <algorithm>
#include <cstdlib>

#include "platform/db/data_source.h"
#include "platform/db/dataset.h"
#include "platform/db/field.h"
#include "platform/grid/scroll_events.h"

namespace vesora::grid {

class TDataSetTableModel::TLink final : public TDataLink {
public:
    explicit TLink(TDataSetTableModel& model) : model_(model) {}

protected:
    void ActiveChanged() override { model_.OnActiveChanged(); }
    void DataSetChanged() override { model_.OnDataSetChanged(); }
    void DataSetScrolled(int) override { model_.OnScrolled(); }
    void LayoutChanged() override { model_.OnActiveChanged(); }
    void RecordChanged(TField*) override { model_.OnRecordChanged(); }

private:
    TDataSetTableModel& model_;
};

namespace {

std::string KeyText(const TBookmark& bookmark) { return std::string(bookmark.begin(), bookmark.end()); }

// Puts the link's active record back when a read ends, also on error.
class TActiveRecordKeeper {
public:
    explicit TActiveRecordKeeper(TDataLink& link) : link_(link), active_(link.ActiveRecord()) {}
    ~TActiveRecordKeeper() {
        try {
            link_.SetActiveRecord(active_);
        } catch (...) {
        }
    }
    TActiveRecordKeeper(const TActiveRecordKeeper&) = delete;
    TActiveRecordKeeper& operator=(const TActiveRecordKeeper&) = delete;

private:
    TDataLink& link_;
    int active_;
};

}  // namespace

TDataSetTableModel::TDataSetTableModel(QObject* parent)
    : QAbstractTableModel(parent), link_(std::make_unique<TLink>(*this)) {}

TDataSetTableModel::~TDataSetTableModel() { link_->SetDataSource(nullptr); }

void TDataSetTableModel::SetDataSource(TDataSource* source) {
    if (source == link_->DataSource()) return;
    link_->SetDataSource(source);
    Rebuild();
}

TDataSource* TDataSetTableModel::DataSource() const { return link_->DataSource(); }

TDataSet* TDataSetTableModel::DataSet() const { return link_->Active() ? link_->DataSet() : nullptr; }

void TDataSetTableModel::SetFieldNames(std::vector<std::string> names) {
    beginResetModel();
    fieldNames_ = std::move(names);
    endResetModel();
}

void TDataSetTableModel::SetWindowRows(int rows) {
    rows = std::max(1, rows);
    if (rows == link_->BufferCount()) return;
    link_->SetBufferCount(rows);
    EmitWindowChanged();
}

int TDataSetTableModel::WindowRows() const { return link_->BufferCount(); }

int TDataSetTableModel::WindowCount() const { return link_->Active() ? link_->RecordCount() : 0; }

int TDataSetTableModel::RowOfActiveRecord() const {
    TDataSet* data = DataSet();
    if (data == nullptr || data->IsEmpty()) return -1;
    if (sequenced_) return data->RecNo() - 1;
    const auto found = rowOfKey_.find(KeyText(data->GetBookmark()));
    return found == rowOfKey_.end() ? -1 : found->second;
}

int TDataSetTableModel::WindowTop() const {
    if (WindowCount() == 0) return -1;
    TActiveRecordKeeper keep(*link_);
    link_->SetActiveRecord(0);
    return RowOfActiveRecord();
}

int TDataSetTableModel::CurrentRow() const { return RowOfActiveRecord(); }

bool TDataSetTableModel::ReadRow(int row, const std::function<void()>& read) const {
    const int top = WindowTop();
    const int at = row - top;
    if (top < 0 || at < 0 || at >= WindowCount()) return false;
    TActiveRecordKeeper keep(*link_);
    link_->SetActiveRecord(at);
    read();
    return true;
}

void TDataSetTableModel::ForEachWindowRecord(const std::function<void(int row)>& read) const {
    const int top = WindowTop();
    if (top < 0) return;
    const int count = WindowCount();
    TActiveRecordKeeper keep(*link_);
    for (int i = 0; i < count; ++i) {
        link_->SetActiveRecord(i);
        read(top + i);
    }
}

void TDataSetTableModel::Rebuild() {
    beginResetModel();
    rows_ = 0;
    keys_.clear();
    rowOfKey_.clear();
    if (TDataSet* data = DataSet()) {
        sequenced_ = data->IsSequenced() && data->RecNo() >= 0 && data->RecordCount() >= 0;
        if (sequenced_) {
            rows_ = std::max(0, data->RecordCount());
        } else {
            TakeKeys();
            rows_ = int(keys_.size());
        }
    }
    endResetModel();
    emit RowsRebuilt();
    EmitWindowChanged();
}

void TDataSetTableModel::TakeKeys() {
    TDataSet* data = DataSet();
    if (data == nullptr || data->State() != dsBrowse) return;
    if (data->TakeViewBookmarks(keys_)) {
        for (std::size_t i = 0; i < keys_.size(); ++i) rowOfKey_.emplace(KeyText(keys_[i]), int(i));
        return;
    }
    busy_ = true;
    const TBookmark here = data->GetBookmark();
    TScrollEventsHeld held(*data);
    data->DisableControls();
    // Only the bookmarks are wanted: the calculated and lookup fields of
    // every record passed (a lookup, a BLOB read each) wait until the
    // window's records are read again at the end.
    const bool calcHeld = data->CalcFieldsHeld();
    try {
        data->SetCalcFieldsHeld(true);
        for (data->First(); !data->Eof(); data->Next()) keys_.push_back(data->GetBookmark());
        data->SetCalcFieldsHeld(calcHeld);
        if (here.empty())
            data->First();
        else
            data->GotoBookmark(here);
    } catch (...) {
        data->SetCalcFieldsHeld(calcHeld);
        data->EnableControls();
        busy_ = false;
        throw;
    }
    data->EnableControls();
    busy_ = false;
    for (std::size_t i = 0; i < keys_.size(); ++i) rowOfKey_.emplace(KeyText(keys_[i]), int(i));
}

bool TDataSetTableModel::RowsStillMatch() const {
    TDataSet* data = DataSet();
    if (data == nullptr) return rows_ == 0;
    const bool sequenced = data->IsSequenced() && data->RecNo() >= 0 && data->RecordCount() >= 0;
    if (sequenced != sequenced_) return false;
    const int count = data->RecordCount();
    if (sequenced) return count == rows_;
    if (count >= 0 && count != rows_) return false;
    // The window's records must be known and consecutive.
    int expected = -1;
    bool match = true;
    ForEachWindowRecord([&](int) {
        const auto found = rowOfKey_.find(KeyText(data->GetBookmark()));
        if (found == rowOfKey_.end() || (expected >= 0 && found->second != expected)) match = false;
        if (found != rowOfKey_.end()) expected = found->second + 1;
    });
    return match;
}

void TDataSetTableModel::OnActiveChanged() {
    if (!busy_) Rebuild();
}

void TDataSetTableModel::OnDataSetChanged() {
    if (busy_) return;
    TDataSet* data = DataSet();
    if (data != nullptr && data->State() == dsInsert) return;
    if (!RowsStillMatch()) {
        Rebuild();
        return;
    }
    OnScrolled();
}

void TDataSetTableModel::OnScrolled() {
    if (busy_) return;
    const int top = WindowTop();
    if (top >= 0 && !fieldNames_.empty())
        emit dataChanged(index(top, 0), index(std::min(rows_ - 1, top + WindowCount() - 1), columnCount() - 1));
    EmitWindowChanged();
}

void TDataSetTableModel::OnRecordChanged() {
    const int row = CurrentRow();
    if (row >= 0 && row < rows_ && !fieldNames_.empty())
        emit dataChanged(index(row, 0), index(row, columnCount() - 1));
}

void TDataSetTableModel::EmitWindowChanged() { emit WindowChanged(); }

void TDataSetTableModel::GotoRow(int row) {
    TDataSet* data = DataSet();
    if (sequenced_) {
        data->SetRecNo(row + 1);
        return;
    }
    try {
        data->GotoBookmark(keys_.at(std::size_t(row)));
    } catch (const EDatabaseError&) {
        // The record went away since the keys were taken: take them again
        // and go to the row that now stands there.
        Rebuild();
        if (!keys_.empty()) data->GotoBookmark(keys_[std::size_t(std::min(row, int(keys_.size()) - 1))]);
    }
}

void TDataSetTableModel::MoveToRow(int row) {
    TDataSet* data = DataSet();
    if (data == nullptr || row < 0 || row >= rows_) return;
    const int current = CurrentRow();
    if (current == row) return;
    TScrollEventsOnce once(*data);
    if (current >= 0 && std::abs(row - current) <= 2 * WindowRows())
        data->MoveBy(row - current);
    else
        GotoRow(row);
    once.Moved();
}

void TDataSetTableModel::ScrollWindowTo(int top, int visible) {
    TDataSet* data = DataSet();
    if (data == nullptr || rows_ == 0) return;
    const int n = visible > 0 ? std::min(visible, WindowRows()) : WindowRows();
    top = std::clamp(top, 0, std::max(0, rows_ - n));
    int from = WindowTop();
    const int current = CurrentRow();
    if (from >= 0 && current >= from + n) from = current - n + 1;
    if (from < 0 || top == from) return;
    // The current record goes to the edge of the new window, which drags the
    // window along; a far jump first lands next to it by number or key.
    const bool down = top > from;
    const int edge = down ? std::min(top + n - 1, rows_ - 1) : top;
    TScrollEventsOnce once(*data);
    int at = current;
    if (at < 0 || std::abs(top - from) > 2 * n) {
        GotoRow(down ? top : edge + std::min(n - 1, rows_ - 1 - edge));
        at = CurrentRow();
    }
    if (at >= 0 && edge != at) data->MoveBy(edge - at);
    once.Moved();
}

int TDataSetTableModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows_; }

int TDataSetTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(fieldNames_.size());
}

QVariant TDataSetTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.column() >= columnCount()) return {};
    QVariant value;
    ReadRow(index.row(), [&] {
        const std::string& name = fieldNames_[std::size_t(index.column())];
        const TField* field = name.empty() ? nullptr : link_->DataSet()->FindField(name);
        if (cellReader_)
            value = cellReader_(field, index.column(), role);
        else if (role == Qt::DisplayRole && field != nullptr)
            value = QString::fromStdString(field->DisplayText());
    });
    return value;
}

QVariant TDataSetTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= columnCount()) return {};
    if (HeaderReader) return HeaderReader(section, role);
    if (role == Qt::DisplayRole) return QString::fromStdString(fieldNames_[std::size_t(section)]);
    return {};
}

}  // namespace vesora::grid
