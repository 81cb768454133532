// The dataset's records as model rows, read through the data link's window.
#include "platform/grid/dataset_model.h"

#include <algorithm>
#include <cstdlib>

#include "platform/db/data_source.h"
#include "platform/db/dataset.h"
#include "platform/db/field.h"
#include "platform/grid/scroll_events.h"

namespace vesora::grid {

// Presents a dataset's records as table rows and moves the dataset to the rows a view asks for,
// through a data link that buffers one window of records. The link's notifications reach the model
// through TLink: opening or a layout change rebuilds the rows, a data change first tests whether
// they still match, and a scroll announces the new window. A row is a record number less one when
// sequenced_, otherwise an index into keys_, with rowOfKey_ as the way back. Keys may be known at
// both ends only, and Extend narrows the gap between them. While busy_ is set, notifications that
// would rebuild or realign are ignored.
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

// Copies the bookmark element by element, zero bytes included, into a string that can serve as a
// key of rowOfKey_.
std::string KeyText(const TBookmark& bookmark) { return std::string(bookmark.begin(), bookmark.end()); }

// Puts the link's active record back when a read ends, also on error.
class TActiveRecordKeeper {
public:
    explicit TActiveRecordKeeper(TDataLink& link) : link_(link), active_(link.ActiveRecord()) {}
    // The destructor may run while another exception unwinds the stack, where a second one would
    // end the program, so a failure here is swallowed.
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

// Detaches while the members still exist, because a notification sent by the link during this call
// runs methods of the model.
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

// A larger window can reach rows whose keys are not taken yet, so they are made known before views
// are told to realign.
void TDataSetTableModel::SetWindowRows(int rows) {
    rows = std::max(1, rows);
    if (rows == link_->BufferCount()) return;
    link_->SetBufferCount(rows);
    KnowWindow();
    EmitWindowChanged();
}

int TDataSetTableModel::WindowRows() const { return link_->BufferCount(); }

int TDataSetTableModel::WindowCount() const { return link_->Active() ? link_->RecordCount() : 0; }

// Works on whichever record is active in the link, so under a TActiveRecordKeeper it gives the row
// of a window record rather than the current one. Record number 5 is row 4; by keys, -1 also means
// that the bookmark is not among the keys taken so far.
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

// With the window's top at row 10, row 12 is buffer record 2. The caller's active record is put
// back afterwards, so the dataset does not move.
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
    // Top and count are read before the loop, as WindowTop itself switches the active record.
    const int top = WindowTop();
    if (top < 0) return;
    const int count = WindowCount();
    TActiveRecordKeeper keep(*link_);
    for (int i = 0; i < count; ++i) {
        link_->SetActiveRecord(i);
        read(top + i);
    }
}

void TDataSetTableModel::Rebuild() { RebuildRows(true); }

// Takes the count anew and, for a dataset without usable record numbers, the keys: both ends when
// lazily is set and TakeEnds succeeds, otherwise all that TakeKeys can get. The fields are cleared
// first, so an inactive dataset leaves a model of no rows.
void TDataSetTableModel::RebuildRows(bool lazily) {
    beginResetModel();
    rows_ = 0;
    keys_.clear();
    rowOfKey_.clear();
    lazy_ = false;
    head_ = tail_ = 0;
    stamp_.clear();
    if (TDataSet* data = DataSet()) {
        sequenced_ = data->IsSequenced() && data->RecNo() >= 0 && data->RecordCount() >= 0;
        if (sequenced_) {
            rows_ = std::max(0, data->RecordCount());
        } else if (!lazily || !TakeEnds()) {
            TakeKeys();
            // With head_ and tail_ both at the row count there is no gap left to fill.
            rows_ = head_ = tail_ = int(keys_.size());
        }
    }
    endResetModel();
    emit RowsRebuilt();
    // Comes after endResetModel because KnowWindow may call RebuildRows(false), and model resets
    // must not nest. That second pass leaves lazy_ false, so it goes no deeper.
    KnowWindow();
    EmitWindowChanged();
}

// A window of 30 rows gives 256 keys and one of 100 rows gives 400, so small moves seldom need
// another part.
int TDataSetTableModel::Chunk() const { return std::max(256, 4 * WindowRows()); }

// On success the first and last rows have their keys and lazy_ is set. With 10000 rows and a chunk
// of 256, head_ becomes 256 and tail_ 9744. A failure after the first request clears what was
// taken, so that RebuildRows can fall back to TakeKeys.
bool TDataSetTableModel::TakeEnds() {
    TDataSet* data = DataSet();
    if (data == nullptr || data->State() != dsBrowse) return false;
    TDataSet::TViewPart part;
    const int chunk = Chunk();
    const auto fail = [&] {
        keys_.clear();
        rowOfKey_.clear();
        rows_ = head_ = tail_ = 0;
        lazy_ = false;
        return false;
    };
    if (!data->TakeViewPart({}, false, chunk, part) || part.Count < 0) return fail();
    const int taken = int(part.Bookmarks.size());
    // Fewer than asked: the whole view, which the count must tell.
    if (taken > part.Count || (taken < chunk && taken != part.Count)) return fail();
    rows_ = part.Count;
    stamp_ = std::move(part.Stamp);
    // Rows in the gap hold empty bookmarks, so a row number indexes keys_ directly whether or not
    // its key is known.
    keys_.assign(std::size_t(rows_), {});
    rowOfKey_.reserve(std::size_t(std::min(rows_, 4 * chunk)));
    for (int i = 0; i < taken; ++i) {
        keys_[std::size_t(i)] = std::move(part.Bookmarks[std::size_t(i)]);
        // Two rows with the same key could not be told apart by rowOfKey_, so a duplicate gives up
        // on taking parts.
        if (!rowOfKey_.emplace(KeyText(keys_[std::size_t(i)]), i).second) return fail();
    }
    head_ = taken;
    tail_ = rows_;
    lazy_ = true;
    if (head_ < tail_ && Extend(true, chunk) != TPart::Taken) return fail();
    return true;
}

// Fills the gap from one side, going on from the nearest known key. With 300 rows, head_ 256 and a
// backward call for 256 keys, the gap is 44, so 45 are requested: 44 fill rows 299 down to 256,
// and the last must equal the known key of row 255. That extra key proves that the two ends meet
// without a missing or repeated record.
TDataSetTableModel::TPart TDataSetTableModel::Extend(bool backward, int count) {
    const int gap = tail_ - head_;
    if (!lazy_ || gap <= 0 || count <= 0) return TPart::Taken;
    TDataSet* data = DataSet();
    if (data == nullptr) return TPart::Refused;
    const int want = std::min(count, gap);
    // A part that closes the gap takes one key more: the first key known on
    // the other side, or none at the edge of the view.
    const bool joins = want == gap;
    static const TBookmark edge;
    const TBookmark& after =
        backward ? (tail_ < rows_ ? keys_[std::size_t(tail_)] : edge) : (head_ > 0 ? keys_[std::size_t(head_ - 1)] : edge);
    TDataSet::TViewPart part;
    if (!data->TakeViewPart(after, backward, joins ? want + 1 : want, part)) return TPart::Refused;
    // Another count or stamp means that the keys already held may belong to an older state of the
    // records, so nothing of this part is stored.
    if (part.Count != rows_ || part.Stamp != stamp_) return TPart::Changed;
    const int taken = int(part.Bookmarks.size());
    if (taken < want) return TPart::Refused;
    if (joins) {
        const int other = backward ? head_ - 1 : tail_;
        if (other < 0 || other >= rows_ ? taken != want
                                        : taken != want + 1 || part.Bookmarks[std::size_t(want)] != keys_[std::size_t(other)])
            return TPart::Refused;
    }
    // Backward parts arrive last row first, hence tail_ - 1 - i. A duplicate stops with some keys
    // already written but head_ and tail_ unmoved, so after Refused the rows must be taken again,
    // as the callers do.
    for (int i = 0; i < want; ++i) {
        const int row = backward ? tail_ - 1 - i : head_ + i;
        TBookmark& key = keys_[std::size_t(row)];
        key = std::move(part.Bookmarks[std::size_t(i)]);
        if (!rowOfKey_.emplace(KeyText(key), row).second) return TPart::Refused;
    }
    if (backward)
        tail_ -= want;
    else
        head_ += want;
    return TPart::Taken;
}

TDataSetTableModel::TPart TDataSetTableModel::TryKnowRows(int from, int to) {
    from = std::max(from, 0);
    to = std::min(to, rows_ - 1);
    // Rows not known: those of [from, to] inside [head_, tail_).
    if (!lazy_ || from > to || from >= tail_ || to < head_) return TPart::Taken;
    const int chunk = Chunk();
    // Extends from the end that needs fewer keys, plus a chunk in reserve. With head_ 256, tail_
    // 9744 and a chunk of 256, rows 500 to 560 take 561 keys forward, which brings head_ to 817.
    if (to - head_ <= tail_ - 1 - from) return Extend(false, to + 1 - head_ + chunk);
    return Extend(true, tail_ - from + chunk);
}

bool TDataSetTableModel::KnowRows(int from, int to) {
    // A record being edited is posted first, as the move would: the post
    // may move records.
    TDataSet* data = DataSet();
    // Done before the keys are compared, so that a change made by the post shows up as a changed
    // stamp or count in the next part.
    if (lazy_ && data != nullptr && data->State() != dsBrowse) data->CheckBrowseMode();
    if (TryKnowRows(from, to) == TPart::Taken) return true;
    RebuildRows(true);
    // If the fresh ends cannot be extended either, the full rebuild leaves lazy_ false and no
    // further parts are needed. After a false result a row number may stand for another record or
    // lie past the end, so callers clamp it again.
    if (TryKnowRows(from, to) != TPart::Taken) RebuildRows(false);
    return false;
}

// Searches from both ends in turn with chunks that double, which keeps the number of requests
// small for a key deep in the gap. Taken means that the parts agreed with the known keys, not that
// the key was found: an unknown bookmark ends the loop once the gap is closed.
TDataSetTableModel::TPart TDataSetTableModel::Know(const TBookmark& key) {
    const std::string text = KeyText(key);
    for (int chunk = Chunk(); lazy_ && head_ < tail_ && rowOfKey_.find(text) == rowOfKey_.end(); chunk *= 2) {
        if (const TPart part = Extend(false, chunk); part != TPart::Taken) return part;
        if (rowOfKey_.find(text) != rowOfKey_.end()) break;
        if (const TPart part = Extend(true, chunk); part != TPart::Taken) return part;
    }
    return TPart::Taken;
}

void TDataSetTableModel::KnowWindow() {
    if (!lazy_ || busy_ || head_ >= tail_) return;
    TDataSet* data = DataSet();
    if (data == nullptr || data->State() != dsBrowse || data->IsEmpty()) return;
    // The bookmarks are collected first and the active record put back before Know or RebuildRows
    // works on the dataset.
    std::vector<TBookmark> window;
    {
        TActiveRecordKeeper keep(*link_);
        for (int i = 0; i < WindowCount(); ++i) {
            link_->SetActiveRecord(i);
            window.push_back(data->GetBookmark());
        }
    }
    for (const TBookmark& key : window) {
        if (rowOfKey_.count(KeyText(key)) != 0) continue;
        if (Know(key) != TPart::Taken) {
            // The records changed under the parts: every key at once.
            RebuildRows(false);
            return;
        }
    }
}

void TDataSetTableModel::TakeKeys() {
    TDataSet* data = DataSet();
    if (data == nullptr || data->State() != dsBrowse) return;
    // A dataset that can list its bookmarks itself spares the walk below, which would move its
    // current record.
    if (data->TakeViewBookmarks(keys_)) {
        for (std::size_t i = 0; i < keys_.size(); ++i) rowOfKey_.emplace(KeyText(keys_[i]), int(i));
        return;
    }
    // Keeps the notifications caused by the walk from starting another rebuild while keys_ is
    // being filled.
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
        // Set back before the return to the starting record, so that the records read there get
        // their calculated fields again.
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
    // busy_ is still set here, so a notification sent on enabling the controls is ignored;
    // RebuildRows announces the new rows afterwards.
    data->EnableControls();
    busy_ = false;
    for (std::size_t i = 0; i < keys_.size(); ++i) rowOfKey_.emplace(KeyText(keys_[i]), int(i));
}

bool TDataSetTableModel::RowsStillMatch() {
    TDataSet* data = DataSet();
    if (data == nullptr) return rows_ == 0;
    const bool sequenced = data->IsSequenced() && data->RecNo() >= 0 && data->RecordCount() >= 0;
    if (sequenced != sequenced_) return false;
    const int count = data->RecordCount();
    if (sequenced) return count == rows_;
    // A negative count is not compared; the keys then have to decide.
    if (count >= 0 && count != rows_) return false;
    if (lazy_ && data->State() == dsBrowse) {
        // The parts stand while the dataset's stamp does; the window's
        // records are then looked for among the keys not taken yet.
        TDataSet::TViewPart part;
        // Asks for no bookmarks, just the count and the stamp, which makes this check cheap after
        // each change.
        if (!data->TakeViewPart({}, false, 0, part) || part.Count != rows_ || part.Stamp != stamp_) return false;
        std::vector<TBookmark> window;
        {
            TActiveRecordKeeper keep(*link_);
            for (int i = 0; i < WindowCount(); ++i) {
                link_->SetActiveRecord(i);
                window.push_back(data->GetBookmark());
            }
        }
        for (const TBookmark& key : window)
            if (Know(key) != TPart::Taken) return false;
    }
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
    // A record being inserted has no row yet, so the rows stay as they are until it is posted or
    // cancelled.
    if (data != nullptr && data->State() == dsInsert) return;
    if (!RowsStillMatch()) {
        Rebuild();
        return;
    }
    OnScrolled();
}

void TDataSetTableModel::OnScrolled() {
    if (busy_) return;
    // WindowTop looks up the first record's key, so the window's keys have to be known before it
    // is called.
    KnowWindow();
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
    // The record's key and those of the window around it.
    const auto go = [&] {
        // Two windows of keys on either side let later short moves find their rows without another
        // request.
        const int margin = 2 * WindowRows();
        KnowRows(row - margin, row + margin);
        if (rows_ == 0) return;
        // KnowRows may have rebuilt to fewer rows, so the row is clamped to those that exist now.
        data->GotoBookmark(keys_.at(std::size_t(std::clamp(row, 0, rows_ - 1))));
    };
    try {
        go();
    } catch (const EDatabaseError&) {
        // The record went away since the keys were taken: take them again
        // and go to the row that now stands there.
        Rebuild();
        // The second attempt is not guarded: if it fails too, the exception goes to the caller.
        go();
    }
}

void TDataSetTableModel::MoveToRow(int row) {
    TDataSet* data = DataSet();
    if (data == nullptr || row < 0 || row >= rows_) return;
    // When the rows were taken again the target may lie past the end; with no rows left it becomes
    // -1 and the next test returns.
    if (!KnowRows(row - 2 * WindowRows(), row + 2 * WindowRows())) row = std::min(row, rows_ - 1);
    const int current = CurrentRow();
    if (row < 0 || current == row) return;
    TScrollEventsOnce once(*data);
    // Up to two windows away, stepping with MoveBy is used; with 20 window rows that is a distance
    // of 40. Anything farther, or an unknown current row, goes by number or key.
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
    // Keeps the view full at the end: with 100 rows and 20 visible, top is at most 80.
    top = std::clamp(top, 0, std::max(0, rows_ - n));
    // The keys of the rows the window passes to: a far jump lands by key.
    if (!KnowRows(top - n, top + 2 * n)) {
        if (rows_ == 0) return;
        top = std::clamp(top, 0, std::max(0, rows_ - n));
    }
    int from = WindowTop();
    const int current = CurrentRow();
    // The link's window can be taller than the rows the view shows whole. With from 0, n 20 and
    // the current record at row 24, the view is taken to start at row 5, so that the current row
    // is its last.
    if (from >= 0 && current >= from + n) from = current - n + 1;
    if (from < 0 || top == from) return;
    // The current record goes to the edge of the new window, which drags the
    // window along; a far jump first lands next to it by number or key.
    const bool down = top > from;
    const int edge = down ? std::min(top + n - 1, rows_ - 1) : top;
    TScrollEventsOnce once(*data);
    int at = current;
    if (at < 0 || std::abs(top - from) > 2 * n) {
        // A far jump down to top 500 with n 20 lands on row 500, and MoveBy then goes 19 on to the
        // edge at 519. A jump up to top 100 lands on 119 and goes 19 back, so the window ends up
        // covering the rows wanted in both directions.
        GotoRow(down ? top : edge + std::min(n - 1, rows_ - 1 - edge));
        // Read again rather than assumed, because GotoRow may have rebuilt the rows and landed on
        // another one.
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
    // A row outside the window leaves value invalid, which Qt shows as an empty cell; the dataset
    // is not moved to fetch it. The cell reader runs inside this call because the field gives the
    // cell's value just while its record is active.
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
    // A header reader answers for all roles, so the field name is not used as a fallback when it
    // returns nothing.
    if (HeaderReader) return HeaderReader(section, role);
    if (role == Qt::DisplayRole) return QString::fromStdString(fieldNames_[std::size_t(section)]);
    return {};
}

}  // namespace vesora::grid
