// The rows of a table view that holds its records: every record's values
// and texts read once, then filtered, sorted and grouped in memory into a
// tree of group rows, record rows and group footers. The model knows
// nothing of datasets; the view loads the records and says how to arrange
// them.
#pragma once

#include <QAbstractItemModel>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/db/db_types.h"
#include "platform/db/variant.h"
#include "platform/grid/grid_roles.h"
#include "platform/grid/summaries.h"

namespace vesora::grid {

struct TLoadedRecord {
    // Per field slot of the model.
    std::vector<Variant> Values;
    std::vector<std::string> Texts;
    TBookmark Bookmark;
};

// How the records are shown.
struct TRowArrangement {
    // Per model column: its field slot (-1: none) and caption.
    std::vector<int> ColumnSlots;
    std::vector<std::string> ColumnCaptions;
    // Whether each model column shows (a footer under hidden ones only is left out).
    std::vector<bool> ColumnVisible;
    // Sort keys in order: model column and direction.
    struct TSortKey {
        int Column = 0;
        bool Descending = false;
    };
    std::vector<TSortKey> Sort;
    // Grouping, outermost first: model columns, with the direction of each.
    std::vector<TSortKey> Groups;
    // Per model column (or empty): how two of its values compare while it
    // groups, records of one group comparing equal, and the caption of a
    // group row from the value of its first record. Unset: the values compare
    // as they are and the caption is the column's caption and the text.
    std::vector<std::function<int(const Variant& a, const Variant& b)>> GroupCompare;
    std::vector<std::function<std::string(const Variant& value)>> GroupText;
    // Whether a record passes the view's filter (all pass when empty).
    std::function<bool(int record)> Accept;
    bool CaseInsensitive = true;
    bool SortByDisplayText = false;
    // Summaries of groups: items shown in the group row and in its footer.
    std::vector<TSummaryItem> GroupItems;
    bool NullIgnore = false;
    bool GroupFooters = false;
    // The field slot of the preview (-1: none).
    int PreviewSlot = -1;
};

class TLoadedRowsModel : public QAbstractItemModel {
    Q_OBJECT
public:
    explicit TLoadedRowsModel(QObject* parent = nullptr);

    // The field slots and the records (read by the view).
    void SetRecords(std::vector<std::string> fields, std::vector<TLoadedRecord> records);
    const std::vector<std::string>& Fields() const { return fields_; }
    const std::vector<TLoadedRecord>& Records() const { return records_; }
    int SlotOf(const std::string& fieldName) const;
    // Arranges the rows again (a model reset).
    void Arrange(const TRowArrangement& arrangement);
    const TRowArrangement& Arrangement() const { return arrangement_; }

    // The records that passed the filter, in the order shown.
    const std::vector<int>& ShownRecords() const { return shown_; }
    // -1 for a group row or a footer.
    int RecordOf(const QModelIndex& index) const;
    QModelIndex IndexOfRecord(int record, int column = 0) const;
    // The record whose bookmark this is; -1 when none.
    int RecordOfBookmark(const TBookmark& bookmark) const;
    TRowKind KindOf(const QModelIndex& index) const;
    // The group rows, for spanning and expanding.
    std::vector<QModelIndex> GroupIndexes() const;

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool hasChildren(const QModelIndex& parent = QModelIndex()) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // Header texts and roles, given by the view.
    std::function<QVariant(int section, int role)> HeaderReader;

private:
    struct TNode {
        TRowKind Kind = TRowKind::Record;
        int Record = -1;
        int Parent = -1;
        int Row = 0;
        std::vector<int> Children;
        std::string Text;                      // group rows
        std::string Key;                       // group rows: caption and value, without summaries
        std::vector<std::string> FooterTexts;  // group footers, per model column
    };
    int AddNode(TNode node);
    void BuildGroups(int parent, const std::vector<int>& records, std::size_t level);
    std::string GroupSummaryText(const std::vector<int>& records, TSummaryPosition position,
                                 int column) const;
    int Compare(int a, int b, int column, bool descending) const;
    int CompareGroups(int a, int b, int column, bool descending) const;

    std::vector<std::string> fields_;
    std::vector<TLoadedRecord> records_;
    std::unordered_map<std::string, int> recordOfBookmark_;
    TRowArrangement arrangement_;
    std::vector<TNode> nodes_;
    std::vector<int> shown_;
    std::vector<int> nodeOfRecord_;
};

}  // namespace vesora::grid
