// A small read-only data-aware grid: the records of a data source's dataset
// in rows, one column per chosen field, the dataset's current record as the
// grid's current row. Its model reads only the records in view (the dataset's
// window) and its scroll bar is true over the whole dataset: rows are
// addressed by record number, or by keys taken once for a dataset that has
// no record numbers of its own, so a dataset of any size scrolls without
// being read whole. Arrows, pages, Home and End, the wheel, clicks and the
// scroll bar move the dataset.
#pragma once

#include <QTableView>
#include <string>
#include <vector>

namespace vesora {

class TDataSource;

namespace grid {
class TDataSetTableModel;
class TDataSetViewSync;
}  // namespace grid

class TDBGrid : public QTableView {
    Q_OBJECT
public:
    struct TColumn {
        std::string FieldName;
        std::string Title;
        Qt::Alignment Alignment = Qt::AlignLeft | Qt::AlignVCenter;
    };

    explicit TDBGrid(QWidget* parent = nullptr);
    ~TDBGrid() override;

    void SetDataSource(TDataSource* source);
    TDataSource* DataSource() const;
    void SetColumns(std::vector<TColumn> columns);
    const std::vector<TColumn>& Columns() const;
    TColumn& Column(int index);
    // Shows the columns' titles and alignments again.
    void LayoutChanged();

    // The records the window holds now.
    int WindowRecordCount() const;
    // The model under the grid (rows are the dataset's records).
    grid::TDataSetTableModel* DataModel() const { return model_; }
    grid::TDataSetViewSync* Sync() const { return sync_; }

private:
    std::vector<TColumn> columns_;
    grid::TDataSetTableModel* model_ = nullptr;
    grid::TDataSetViewSync* sync_ = nullptr;
};

}  // namespace vesora
