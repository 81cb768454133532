// The records of a dataset as the rows of a Qt model, read only where a view
// shows them. The model is a data link with a window of as many records as
// the view shows at once; the dataset keeps that window around its current
// record, and painting reads the window's records by making each active in
// turn, which moves nothing and fires no event. Row r of the model is the
// dataset's record r + 1, so a view's scroll bar is true over any number of
// records while only a screenful is ever read.
//
// Rows are addressed in one of two ways, chosen when the dataset opens or
// changes:
// - by record number, when the dataset is sequenced (IsSequenced and a
//   record number of its own): a far jump is one SetRecNo, never a walk;
// - by keys, otherwise (a filtered live result numbers its records by their
//   place in the table): the model takes every record's bookmark once, in
//   order, and positions by bookmark. A dataset that can tell its
//   bookmarks without reading its records (an engine view, from its index)
//   gives them; others are walked. The keys are taken again whenever the
//   window no longer matches them (a record added, removed or moved by a
//   post).
//
// The current row is always the dataset's record, as for any data-aware
// control: a view asking for another row or another window moves the
// dataset (TDataSetViewSync), and each such move fires the dataset's scroll
// events once. Reading, counting and taking keys fire none.
//
// While the dataset inserts a record the model keeps its rows as they were;
// the post brings the new count.
#pragma once

#include <QAbstractTableModel>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/db/db_types.h"

namespace vesora {
class TDataSet;
class TDataSource;
class TField;
}  // namespace vesora

namespace vesora::grid {

class TDataSetTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TDataSetTableModel(QObject* parent = nullptr);
    ~TDataSetTableModel() override;

    void SetDataSource(TDataSource* source);
    TDataSource* DataSource() const;
    // The dataset while the link is active; nullptr otherwise.
    TDataSet* DataSet() const;

    // One column per field name; a name the dataset lacks gives empty cells.
    void SetFieldNames(std::vector<std::string> names);
    const std::vector<std::string>& FieldNames() const { return fieldNames_; }

    // How a cell shows its field for a role, with the cell's record active
    // (field is nullptr when the dataset has no such field). Without a
    // reader a cell shows the field's display text.
    using TCellReader = std::function<QVariant(const TField* field, int column, int role)>;
    void SetCellReader(TCellReader reader) { cellReader_ = std::move(reader); }
    // Header texts and roles; without one the header shows the field names.
    std::function<QVariant(int section, int role)> HeaderReader;

    // The window: the number of rows a view shows at once (at least 1).
    void SetWindowRows(int rows);
    int WindowRows() const;
    // Records in the window (fewer than WindowRows near the end).
    int WindowCount() const;
    // Row of the window's first record; -1 while inactive or empty.
    int WindowTop() const;
    // Row of the dataset's current record; -1 while inactive or empty.
    int CurrentRow() const;
    bool Sequenced() const { return sequenced_; }

    // Makes the record of a row current (nothing for a row outside the model).
    void MoveToRow(int row);
    // Moves the dataset so that a view showing visible rows whole (0: the
    // window's rows) starts at row top, as far as the records allow; the
    // current record goes along at the view's edge.
    void ScrollWindowTo(int top, int visible = 0);
    // Calls read(row) with each window record active in turn.
    void ForEachWindowRecord(const std::function<void(int row)>& read) const;
    // Runs read with the record of a window row active; false when the row
    // is not in the window.
    bool ReadRow(int row, const std::function<void()>& read) const;

    // Takes the count (and keys) again and resets the model.
    void Rebuild();

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

signals:
    // The window moved or its records changed: views realign their rows.
    void WindowChanged();
    // The rows were counted again (open, close, post, delete, refresh).
    void RowsRebuilt();

private:
    class TLink;
    friend class TLink;

    void OnActiveChanged();
    void OnDataSetChanged();
    void OnScrolled();
    void OnRecordChanged();
    void EmitWindowChanged();
    // Whether the rows still match the dataset (count, keys of the window).
    bool RowsStillMatch() const;
    int RowOfActiveRecord() const;
    void TakeKeys();
    void GotoRow(int row);

    std::unique_ptr<TLink> link_;
    std::vector<std::string> fieldNames_;
    TCellReader cellReader_;
    int rows_ = 0;
    bool sequenced_ = true;
    std::vector<TBookmark> keys_;
    std::unordered_map<std::string, int> rowOfKey_;
    bool busy_ = false;
};

}  // namespace vesora::grid
