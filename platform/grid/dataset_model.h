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
//   gives them; others are walked. One that tells them a part at a time
//   with its count gives the count and the keys of the first and the last
//   rows; the keys between are taken as a move reaches them, going on from
//   the nearer known end, so a long list shows its first rows and its count
//   without taking a key per record. The keys are taken again whenever the
//   window no longer matches them (a record added, removed or moved by a
//   post), or the dataset's records may have changed since they were taken.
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
#include <cstdint>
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
    bool RowsStillMatch();
    int RowOfActiveRecord() const;
    void RebuildRows(bool lazily);
    void TakeKeys();
    // Keys taken a part at a time: the count and both ends' keys.
    bool TakeEnds();
    enum class TPart { Taken, Changed, Refused };
    // Up to count more keys after the known first rows (before the known
    // last ones when backward); Changed when the dataset's records may have
    // changed since the keys were taken, Refused when it cannot tell them or
    // what it tells disagrees with the keys known.
    TPart Extend(bool backward, int count);
    TPart TryKnowRows(int from, int to);
    // Makes the keys of rows from..to known; false when the rows had to be
    // taken again for that (the rows asked for are known in the new rows).
    bool KnowRows(int from, int to);
    // Takes keys from both known ends until the bookmark is among them.
    TPart Know(const TBookmark& key);
    // Makes the keys of the window's records known.
    void KnowWindow();
    int Chunk() const;
    void GotoRow(int row);

    std::unique_ptr<TLink> link_;
    std::vector<std::string> fieldNames_;
    TCellReader cellReader_;
    int rows_ = 0;
    bool sequenced_ = true;
    std::vector<TBookmark> keys_;
    std::unordered_map<std::string, int> rowOfKey_;
    // Keys taken a part at a time: those of rows [0, head_) and [tail_,
    // rows_) are known, the others empty; stamp_ is the dataset's stamp of
    // the parts.
    bool lazy_ = false;
    int head_ = 0;
    int tail_ = 0;
    std::vector<std::int64_t> stamp_;
    bool busy_ = false;
};

}  // namespace vesora::grid
