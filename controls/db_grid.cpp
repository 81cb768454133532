// The read-only data-aware grid over the dataset table model.
#include "controls/db_grid.h"

#include <QHeaderView>

#include "platform/db/field.h"
#include "platform/grid/dataset_model.h"
#include "platform/grid/dataset_view_sync.h"

namespace vesora {

TDBGrid::TDBGrid(QWidget* parent) : QTableView(parent) {
    model_ = new grid::TDataSetTableModel(this);
    // The readers look into columns_ at each call and keep no copy, so a title or alignment
    // changed through Column() is what the next read returns.
    model_->HeaderReader = [this](int section, int role) -> QVariant {
        if (role != Qt::DisplayRole || section < 0 || std::size_t(section) >= columns_.size()) return {};
        return QString::fromStdString(columns_[std::size_t(section)].Title);
    };
    model_->SetCellReader([this](const TField* field, int column, int role) -> QVariant {
        // Alignment is answered before the field is tested, so a column whose field is null keeps
        // its alignment and merely shows no text.
        if (role == Qt::TextAlignmentRole) return int(columns_[std::size_t(column)].Alignment);
        if (role != Qt::DisplayRole || field == nullptr) return {};
        return QString::fromStdString(field->DisplayText());
    });
    setModel(model_);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    verticalHeader()->setVisible(false);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    horizontalHeader()->setStretchLastSection(true);
    sync_ = new grid::TDataSetViewSync(this, model_);
    // The vertical header is hidden but still sets the height of the rows, so the sync takes its
    // row height from there.
    sync_->RowHeight = [this] { return verticalHeader()->defaultSectionSize(); };
}

TDBGrid::~TDBGrid() {
    // The sync goes while the grid is whole: it reads the grid from its filters.
    delete sync_;
    // The model's readers use columns_, which is destroyed right after this body, so the model is
    // parted from its data source while they can still be called.
    model_->SetDataSource(nullptr);
}

void TDBGrid::SetDataSource(TDataSource* source) {
    // The model gets the new source first, since the sync works on that same model.
    model_->SetDataSource(source);
    sync_->FitWindow();
    sync_->Align();
}

TDataSource* TDBGrid::DataSource() const { return model_->DataSource(); }

void TDBGrid::SetColumns(std::vector<TColumn> columns) {
    // columns_ is replaced before the model learns the new field names, so a read caused by the
    // change already finds the matching titles and alignments.
    columns_ = std::move(columns);
    std::vector<std::string> names;
    for (const TColumn& column : columns_) names.push_back(column.FieldName);
    model_->SetFieldNames(std::move(names));
    sync_->Align();
}

const std::vector<TDBGrid::TColumn>& TDBGrid::Columns() const { return columns_; }
// An index outside the columns throws std::out_of_range. After a change through the reference,
// call LayoutChanged to have it shown.
TDBGrid::TColumn& TDBGrid::Column(int index) { return columns_.at(std::size_t(index)); }

void TDBGrid::LayoutChanged() {
    // The header rereads the titles on this signal, while the repaint below picks up the cells'
    // alignments. Three columns give the range 0 to 2.
    model_->headerDataChanged(Qt::Horizontal, 0, std::max(0, int(columns_.size()) - 1));
    viewport()->update();
}

int TDBGrid::WindowRecordCount() const { return model_->WindowCount(); }

}  // namespace vesora
