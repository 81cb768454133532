// A small read-only data-aware grid: the records of a data source's dataset
// in rows, one column per chosen field, the dataset's current record as the
// grid's current row. Like the data-aware controls of the program it holds
// only a window of records (as many as the view shows, through a data link)
// and moves the dataset itself: arrows, pages, the wheel and clicks scroll
// the window, so a dataset of any size is shown without reading it all.
#pragma once

#include <QAbstractTableModel>
#include <QTableView>
#include <memory>
#include <string>
#include <vector>

namespace vesora {

class TDataSource;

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

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    class TLink;
    class TModel;
    void Refresh();
    void MoveBy(int distance);

    std::vector<TColumn> columns_;
    std::unique_ptr<TLink> link_;
    TModel* model_ = nullptr;
};

}  // namespace vesora
