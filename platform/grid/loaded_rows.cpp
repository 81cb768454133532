// The in-memory rows of a table view: filter, sort, group, summaries.
#include "platform/grid/loaded_rows.h"

#include <algorithm>
#include <numeric>

#include "platform/os/text_case.h"

namespace vesora::grid {

namespace {

// Turns a flat list of records into a tree that a Qt view can read. SetRecords stores the records,
// indexes their bookmarks and calls Arrange, which filters and sorts them and hands the sorted
// record numbers to BuildGroups to fill nodes_. The Qt overrides take the tree's structure from
// nodes_, where an index's internal id is a position in nodes_ and position 0 is the unseen root.
// Arrange renumbers the nodes inside a model reset, so ids and indexes kept from before it must
// not be used afterwards.
std::string KeyText(const TBookmark& bookmark) { return std::string(bookmark.begin(), bookmark.end()); }

}  // namespace

// The root node exists from the start, so rowCount and index can look up node 0 before the first
// Arrange.
TLoadedRowsModel::TLoadedRowsModel(QObject* parent) : QAbstractItemModel(parent) { nodes_.push_back({}); }

void TLoadedRowsModel::SetRecords(std::vector<std::string> fields, std::vector<TLoadedRecord> records) {
    fields_ = std::move(fields);
    records_ = std::move(records);
    recordOfBookmark_.clear();
    // When two records share a bookmark, emplace keeps the first. Records with an empty bookmark
    // stay out, so looking one up by it gives -1.
    for (std::size_t i = 0; i < records_.size(); ++i)
        if (!records_[i].Bookmark.empty()) recordOfBookmark_.emplace(KeyText(records_[i].Bookmark), int(i));
    // The kept arrangement is applied to the new records at once, so its column slots must also
    // fit the new fields: they index Values and Texts directly.
    Arrange(arrangement_);
}

int TLoadedRowsModel::SlotOf(const std::string& fieldName) const {
    for (std::size_t i = 0; i < fields_.size(); ++i)
        if (SameText(fields_[i], fieldName)) return int(i);
    return -1;
}

// Orders two record numbers by one model column; a negative result puts the first one ahead. A
// column out of range or without a field slot calls them equal, so the sort moves on to its next
// key.
int TLoadedRowsModel::Compare(int a, int b, int column, bool descending) const {
    if (column < 0 || std::size_t(column) >= arrangement_.ColumnSlots.size()) return 0;
    const int slot = arrangement_.ColumnSlots[std::size_t(column)];
    if (slot < 0) return 0;
    int order = 0;
    if (arrangement_.SortByDisplayText) {
        const std::string& x = records_[std::size_t(a)].Texts[std::size_t(slot)];
        const std::string& y = records_[std::size_t(b)].Texts[std::size_t(slot)];
        order = arrangement_.CaseInsensitive ? AnsiCompareText(x, y) : AnsiCompareStr(x, y);
    } else {
        const Variant& x = records_[std::size_t(a)].Values[std::size_t(slot)];
        const Variant& y = records_[std::size_t(b)].Values[std::size_t(slot)];
        if (x.IsClear() || y.IsClear()) {
            // An empty value sorts before a filled one: x empty and y filled gives 0 - 1 = -1, and
            // two empty ones give 0.
            order = int(!x.IsClear()) - int(!y.IsClear());
        } else {
            // When the comparison throws, the texts decide. An exception let out of here would end
            // Arrange between beginResetModel and endResetModel.
            try {
                order = VarCompareValue(x, y, arrangement_.CaseInsensitive);
            } catch (...) {
                order = AnsiCompareText(VarToStr(x), VarToStr(y));
            }
        }
    }
    // The sign flip covers empty values too, so a descending column lists them last.
    return descending ? -order : order;
}

// Serves both the sort and the search for group boundaries, so records that count as one group
// also end up side by side.
int TLoadedRowsModel::CompareGroups(int a, int b, int column, bool descending) const {
    const auto& compare = arrangement_.GroupCompare;
    const int slot = column >= 0 && std::size_t(column) < arrangement_.ColumnSlots.size()
                         ? arrangement_.ColumnSlots[std::size_t(column)]
                         : -1;
    // GroupCompare may be shorter than the columns or hold unset entries; those columns compare
    // like sort keys. A custom function sees the values alone, so SortByDisplayText and
    // CaseInsensitive have no effect on it.
    if (slot < 0 || std::size_t(column) >= compare.size() || !compare[std::size_t(column)])
        return Compare(a, b, column, descending);
    const int order = compare[std::size_t(column)](records_[std::size_t(a)].Values[std::size_t(slot)],
                                                    records_[std::size_t(b)].Values[std::size_t(slot)]);
    return descending ? -order : order;
}

// Returns the new node's id. The push can move nodes_ in memory, so callers keep ids and look the
// parent up again instead of holding a reference.
int TLoadedRowsModel::AddNode(TNode node) {
    nodes_.push_back(std::move(node));
    return int(nodes_.size()) - 1;
}

// Joins the summaries meant for one place into a comma-separated text. The column counts only for
// a footer; the group row passes -1. When no item matches, the text is empty, which callers take
// as nothing to show.
std::string TLoadedRowsModel::GroupSummaryText(const std::vector<int>& records, TSummaryPosition position,
                                               int column) const {
    std::string text;
    for (const TSummaryItem& item : arrangement_.GroupItems) {
        if (item.Position != position || item.Kind == TSummaryKind::None) continue;
        if (position == TSummaryPosition::GroupFooter) {
            // A footer item shows under its own column.
            if (column < 0 || std::size_t(column) >= arrangement_.ColumnCaptions.size()) continue;
            if (std::size_t(column) < arrangement_.ColumnVisible.size() && !arrangement_.ColumnVisible[std::size_t(column)])
                continue;
            const int slot = arrangement_.ColumnSlots[std::size_t(column)];
            if (slot < 0 || !SameText(fields_[std::size_t(slot)], item.FieldName)) continue;
        }
        const int slot = SlotOf(item.FieldName);
        std::vector<Variant> values;
        values.reserve(records.size());
        // An item whose field is unknown still gets one empty value per record, so the number of
        // values stays that of the group.
        for (int record : records)
            values.push_back(slot < 0 ? Variant() : records_[std::size_t(record)].Values[std::size_t(slot)]);
        const Variant value = ComputeSummary(item.Kind, values, arrangement_.NullIgnore);
        if (!text.empty()) text += ", ";
        text += SummaryKindCaption(item.Kind) + " = " + FormatSummaryValue(value);
    }
    return text;
}

// Splits the records into runs of equal group key at this level and recurses into each run; past
// the last level it adds the record nodes. The records must already be sorted by the group keys,
// or equal values would end up in several groups.
void TLoadedRowsModel::BuildGroups(int parent, const std::vector<int>& records, std::size_t level) {
    if (level >= arrangement_.Groups.size()) {
        for (int record : records) {
            TNode node;
            node.Kind = TRowKind::Record;
            node.Record = record;
            node.Parent = parent;
            node.Row = int(nodes_[std::size_t(parent)].Children.size());
            const int id = AddNode(std::move(node));
            nodes_[std::size_t(parent)].Children.push_back(id);
            nodeOfRecord_[std::size_t(record)] = id;
            // The recursion runs depth first, so shown_ fills in the order the rows appear.
            shown_.push_back(record);
        }
        return;
    }
    const auto key = arrangement_.Groups[level];
    std::size_t begin = 0;
    while (begin < records.size()) {
        // Starting one past begin takes at least one record per pass, so the loop ends. For keys
        // A, A, B the first pass takes records 0 and 1 and the second takes record 2.
        std::size_t end = begin + 1;
        while (end < records.size() && CompareGroups(records[begin], records[end], key.Column, false) == 0) ++end;
        const std::vector<int> members(records.begin() + long(begin), records.begin() + long(end));
        TNode group;
        group.Kind = TRowKind::Group;
        group.Parent = parent;
        group.Row = int(nodes_[std::size_t(parent)].Children.size());
        const int slot = arrangement_.ColumnSlots[std::size_t(key.Column)];
        const std::string caption = arrangement_.ColumnCaptions[std::size_t(key.Column)];
        const auto& texts = arrangement_.GroupText;
        if (slot >= 0 && std::size_t(key.Column) < texts.size() && texts[std::size_t(key.Column)])
            group.Text = texts[std::size_t(key.Column)](records_[std::size_t(members[0])].Values[std::size_t(slot)]);
        else
            group.Text = caption + " : " +
                         (slot < 0 ? std::string() : records_[std::size_t(members[0])].Texts[std::size_t(slot)]);
        // Taken before the summary joins the text, so the key stays the same when only the totals
        // change.
        group.Key = group.Text;
        const std::string summary = GroupSummaryText(members, TSummaryPosition::GroupRow, -1);
        if (!summary.empty()) group.Text += " (" + summary + ")";
        // The group gets its id before the recursion, because its children store that id as
        // Parent. A group therefore has a lower id than the groups inside it.
        const int id = AddNode(std::move(group));
        nodes_[std::size_t(parent)].Children.push_back(id);
        BuildGroups(id, members, level + 1);
        if (arrangement_.GroupFooters) {
            TNode footer;
            footer.Kind = TRowKind::GroupFooter;
            footer.Parent = id;
            // Counted after the recursion, so the footer comes last: behind three records it gets
            // row 3.
            footer.Row = int(nodes_[std::size_t(id)].Children.size());
            for (std::size_t c = 0; c < arrangement_.ColumnSlots.size(); ++c)
                footer.FooterTexts.push_back(GroupSummaryText(members, TSummaryPosition::GroupFooter, int(c)));
            const bool any = std::any_of(footer.FooterTexts.begin(), footer.FooterTexts.end(),
                                         [](const std::string& t) { return !t.empty(); });
            // A footer without any text is dropped, so no blank row appears.
            if (any) {
                const int footerId = AddNode(std::move(footer));
                nodes_[std::size_t(id)].Children.push_back(footerId);
            }
        }
        begin = end;
    }
}

void TLoadedRowsModel::Arrange(const TRowArrangement& arrangement) {
    beginResetModel();
    arrangement_ = arrangement;
    nodes_.assign(1, TNode{});
    shown_.clear();
    // The -1 stays for records the filter rejects; IndexOfRecord then returns an invalid index for
    // them.
    nodeOfRecord_.assign(records_.size(), -1);
    std::vector<int> records;
    for (int i = 0; i < int(records_.size()); ++i)
        if (!arrangement_.Accept || arrangement_.Accept(i)) records.push_back(i);
    // Groups first, each in its direction, then the sort keys; the load
    // order breaks the remaining ties.
    std::stable_sort(records.begin(), records.end(), [&](int a, int b) {
        for (const auto& key : arrangement_.Groups) {
            const int order = CompareGroups(a, b, key.Column, key.Descending);
            if (order != 0) return order < 0;
        }
        for (const auto& key : arrangement_.Sort) {
            const int order = Compare(a, b, key.Column, key.Descending);
            if (order != 0) return order < 0;
        }
        return false;
    });
    // Group boundaries compare without direction, so a descending group
    // still joins its equal values.
    BuildGroups(0, records, 0);
    endResetModel();
}

int TLoadedRowsModel::RecordOf(const QModelIndex& index) const {
    if (!index.isValid()) return -1;
    const TNode& node = nodes_.at(std::size_t(index.internalId()));
    return node.Kind == TRowKind::Record ? node.Record : -1;
}

QModelIndex TLoadedRowsModel::IndexOfRecord(int record, int column) const {
    if (record < 0 || std::size_t(record) >= nodeOfRecord_.size()) return {};
    const int id = nodeOfRecord_[std::size_t(record)];
    if (id < 0) return {};
    return createIndex(nodes_[std::size_t(id)].Row, column, quintptr(id));
}

int TLoadedRowsModel::RecordOfBookmark(const TBookmark& bookmark) const {
    const auto found = recordOfBookmark_.find(KeyText(bookmark));
    return found == recordOfBookmark_.end() ? -1 : found->second;
}

// An invalid index also reports Record, so a caller that must tell the two apart checks isValid
// first.
TRowKind TLoadedRowsModel::KindOf(const QModelIndex& index) const {
    if (!index.isValid()) return TRowKind::Record;
    return nodes_.at(std::size_t(index.internalId())).Kind;
}

std::vector<QModelIndex> TLoadedRowsModel::GroupIndexes() const {
    std::vector<QModelIndex> groups;
    for (std::size_t id = 1; id < nodes_.size(); ++id)
        if (nodes_[id].Kind == TRowKind::Group) groups.push_back(createIndex(nodes_[id].Row, 0, quintptr(id)));
    return groups;
}

QModelIndex TLoadedRowsModel::index(int row, int column, const QModelIndex& parent) const {
    const int id = parent.isValid() ? int(parent.internalId()) : 0;
    // By Qt's convention only column 0 has children; rowCount follows the same rule.
    if (parent.isValid() && parent.column() != 0) return {};
    const auto& children = nodes_.at(std::size_t(id)).Children;
    if (row < 0 || std::size_t(row) >= children.size() || column < 0 || column >= columnCount()) return {};
    return createIndex(row, column, quintptr(children[std::size_t(row)]));
}

QModelIndex TLoadedRowsModel::parent(const QModelIndex& child) const {
    if (!child.isValid()) return {};
    const int parent = nodes_.at(std::size_t(child.internalId())).Parent;
    // Node 0 is the root, which the view knows as the invalid index, so top rows report no parent.
    if (parent <= 0) return {};
    return createIndex(nodes_[std::size_t(parent)].Row, 0, quintptr(parent));
}

int TLoadedRowsModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid() && parent.column() != 0) return 0;
    const int id = parent.isValid() ? int(parent.internalId()) : 0;
    return int(nodes_.at(std::size_t(id)).Children.size());
}

int TLoadedRowsModel::columnCount(const QModelIndex&) const { return int(arrangement_.ColumnSlots.size()); }

bool TLoadedRowsModel::hasChildren(const QModelIndex& parent) const { return rowCount(parent) > 0; }

Qt::ItemFlags TLoadedRowsModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (KindOf(index) == TRowKind::Record) flags |= Qt::ItemNeverHasChildren;
    return flags;
}

QVariant TLoadedRowsModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    const TNode& node = nodes_.at(std::size_t(index.internalId()));
    if (role == kRowKindRole) return int(node.Kind);
    if (role == kGroupKeyRole) return node.Kind == TRowKind::Group ? QVariant(QString::fromStdString(node.Key)) : QVariant();
    const std::size_t column = std::size_t(index.column());
    switch (node.Kind) {
        case TRowKind::Group:
            // A group row spans the row from its first shown column, whichever that is.
            return role == Qt::DisplayRole ? QVariant(QString::fromStdString(node.Text)) : QVariant();
        case TRowKind::GroupFooter:
            return role == Qt::DisplayRole && column < node.FooterTexts.size()
                       ? QVariant(QString::fromStdString(node.FooterTexts[column]))
                       : QVariant();
        case TRowKind::Record: break;
    }
    const TLoadedRecord& record = records_[std::size_t(node.Record)];
    // The record number and the preview do not depend on the column, so they come before the
    // column checks.
    if (role == kRecordRole) return node.Record;
    if (role == kPreviewRole) {
        const int slot = arrangement_.PreviewSlot;
        return slot < 0 ? QVariant() : QVariant(QString::fromStdString(record.Texts[std::size_t(slot)]));
    }
    if (column >= arrangement_.ColumnSlots.size()) return {};
    const int slot = arrangement_.ColumnSlots[column];
    if (slot < 0) return {};
    if (role == Qt::DisplayRole) return QString::fromStdString(record.Texts[std::size_t(slot)]);
    if (role == kValueRole) return ToQVariant(record.Values[std::size_t(slot)]);
    return {};
}

QVariant TLoadedRowsModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= columnCount() || !HeaderReader) return {};
    return HeaderReader(section, role);
}

}  // namespace vesora::grid
