// The read-only data-aware grid.
#include "controls/db_grid.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>
#include <algorithm>

#include "platform/db/data_source.h"
#include "platform/db/dataset.h"
#include "platform/db/field.h"

namespace vesora {

namespace {
constexpr int kWheelRows = 3;
}

class TDBGrid::TModel final : public QAbstractTableModel {
public:
    explicit TModel(TDBGrid& grid) : grid_(grid) {}
    int rowCount(const QModelIndex& parent) const override;
    int columnCount(const QModelIndex& parent) const override {
        return parent.isValid() ? 0 : int(grid_.columns_.size());
    }
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
            std::size_t(section) >= grid_.columns_.size())
            return QAbstractTableModel::headerData(section, orientation, role);
        return QString::fromStdString(grid_.columns_[std::size_t(section)].Title);
    }
    void Reset() {
        beginResetModel();
        endResetModel();
    }

private:
    TDBGrid& grid_;
};

class TDBGrid::TLink final : public TDataLink {
public:
    explicit TLink(TDBGrid& grid) : grid_(grid) {}

protected:
    void ActiveChanged() override { grid_.Refresh(); }
    void DataSetChanged() override { grid_.Refresh(); }
    void DataSetScrolled(int) override { grid_.Refresh(); }
    void LayoutChanged() override { grid_.Refresh(); }
    void RecordChanged(TField*) override { grid_.Refresh(); }

private:
    TDBGrid& grid_;
};

int TDBGrid::TModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() || !grid_.link_->Active() ? 0 : grid_.link_->RecordCount();
}

QVariant TDBGrid::TModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || !grid_.link_->Active()) return {};
    const auto& column = grid_.columns_[std::size_t(index.column())];
    if (role == Qt::TextAlignmentRole) return int(column.Alignment);
    if (role != Qt::DisplayRole) return {};
    TDataSet* data = grid_.link_->DataSet();
    TField* field = data ? data->FindField(column.FieldName) : nullptr;
    if (!field || index.row() >= grid_.link_->RecordCount()) return {};
    // The window's other records are read by making them active for a moment.
    const int active = grid_.link_->ActiveRecord();
    grid_.link_->SetActiveRecord(index.row());
    const QString text = QString::fromStdString(field->DisplayText());
    grid_.link_->SetActiveRecord(active);
    return text;
}

TDBGrid::TDBGrid(QWidget* parent) : QTableView(parent), link_(std::make_unique<TLink>(*this)) {
    model_ = new TModel(*this);
    model_->setParent(this);
    setModel(model_);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    verticalHeader()->setVisible(false);
    horizontalHeader()->setStretchLastSection(true);
}

TDBGrid::~TDBGrid() { link_->SetDataSource(nullptr); }

void TDBGrid::SetDataSource(TDataSource* source) {
    link_->SetDataSource(source);
    Refresh();
}

TDataSource* TDBGrid::DataSource() const { return link_->DataSource(); }

void TDBGrid::SetColumns(std::vector<TColumn> columns) {
    columns_ = std::move(columns);
    model_->Reset();
}

const std::vector<TDBGrid::TColumn>& TDBGrid::Columns() const { return columns_; }
TDBGrid::TColumn& TDBGrid::Column(int index) { return columns_.at(std::size_t(index)); }
void TDBGrid::LayoutChanged() { model_->Reset(); }

int TDBGrid::WindowRecordCount() const { return link_->Active() ? link_->RecordCount() : 0; }

void TDBGrid::Refresh() {
    if (!model_) return;
    model_->Reset();
    if (link_->Active() && link_->RecordCount() > 0) {
        const int row = link_->ActiveRecord();
        selectionModel()->setCurrentIndex(model_->index(row, 0),
                                          QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
}

void TDBGrid::MoveBy(int distance) {
    if (link_->Active() && distance != 0) link_->DataSet()->MoveBy(distance);
}

void TDBGrid::keyPressEvent(QKeyEvent* event) {
    const int page = std::max(1, link_->BufferCount() - 1);
    switch (event->key()) {
        case Qt::Key_Down: MoveBy(1); break;
        case Qt::Key_Up: MoveBy(-1); break;
        case Qt::Key_PageDown: MoveBy(page); break;
        case Qt::Key_PageUp: MoveBy(-page); break;
        case Qt::Key_Home:
            if (event->modifiers() & Qt::ControlModifier && link_->Active()) link_->DataSet()->First();
            break;
        case Qt::Key_End:
            if (event->modifiers() & Qt::ControlModifier && link_->Active()) link_->DataSet()->Last();
            break;
        default: return QTableView::keyPressEvent(event);
    }
    event->accept();
}

void TDBGrid::wheelEvent(QWheelEvent* event) {
    MoveBy(event->angleDelta().y() > 0 ? -kWheelRows : kWheelRows);
    event->accept();
}

void TDBGrid::mousePressEvent(QMouseEvent* event) {
    const QModelIndex index = indexAt(event->position().toPoint());
    if (index.isValid() && link_->Active()) MoveBy(index.row() - link_->ActiveRecord());
    QTableView::mousePressEvent(event);
}

void TDBGrid::resizeEvent(QResizeEvent* event) {
    QTableView::resizeEvent(event);
    const int rowHeight = std::max(1, verticalHeader()->defaultSectionSize());
    link_->SetBufferCount(std::max(1, viewport()->height() / rowHeight));
}

}  // namespace vesora
