// The dataset table model under a view: the rows a view shows are the
// records a plain walk finds at the same places (top, middle, end, after a
// scroll bar move or a page), moves fire one pair of scroll events and
// reading fires none, far jumps go by number or key without walking, and
// posts, deletions and refreshes show at once. Each case runs over a
// dataset that numbers its records, over one that does not (the model then
// takes its keys once, calculating only the records it shows), and over one
// that tells its bookmarks a part at a time (the model takes the keys a
// move needs).
#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTableView>
#include <algorithm>
#include <cstring>

#include "platform/db/data_source.h"
#include "platform/db/field.h"
#include "platform/db/typed_fields.h"
#include "platform/grid/dataset_model.h"
#include "platform/grid/dataset_view_sync.h"
#include "platform/ui/testing/ui_test.h"
#include "tests/platform/db/memory_dataset.h"

namespace vesora::grid {
namespace {

using testing::TMemoryDataSet;

// Counts the records it fetches and, when asked, does not number them.
class TCountingDataSet : public TMemoryDataSet {
public:
    explicit TCountingDataSet(bool sequenced) : sequenced_(sequenced) {}
    ~TCountingDataSet() override {
        Destroying();
        Close();
    }
    bool IsSequenced() override { return sequenced_; }
    int RecNo() override { return sequenced_ ? TMemoryDataSet::RecNo() : -1; }
    int RecordCount() override { return sequenced_ ? TMemoryDataSet::RecordCount() : -1; }
    int Fetches = 0;

protected:
    TGetResult GetRecord(TRecordBuffer buffer, TGetMode mode, bool check) override {
        ++Fetches;
        return TMemoryDataSet::GetRecord(buffer, mode, check);
    }

private:
    bool sequenced_;
};

// How the model addresses the rows of the fixture's dataset.
enum class TRows { ByNumber, ByKey, ByParts };

// Without numbers; with Parts, tells its bookmarks a part at a time, with a
// stamp that changes at each post and deletion, and counts those it told.
class TPartsDataSet : public TCountingDataSet {
public:
    explicit TPartsDataSet(TRows rows) : TCountingDataSet(rows == TRows::ByNumber), parts_(rows == TRows::ByParts) {}
    ~TPartsDataSet() override {
        Destroying();
        Close();
    }
    bool TakeViewPart(const TBookmark& after, bool backward, int limit, TViewPart& part) override {
        part = TViewPart{};
        if (!parts_) return false;
        part.Count = int(rows_.size());
        part.Stamp = {changes_};
        auto at = rows_.begin();
        if (!after.empty()) {
            std::int32_t row = 0;
            std::memcpy(&row, after.data(), sizeof row);
            at = std::lower_bound(rows_.begin(), rows_.end(), row);
            if (!backward && at != rows_.end() && *at == row) ++at;
        } else if (backward) {
            at = rows_.end();
        }
        for (; int(part.Bookmarks.size()) < limit && (backward ? at != rows_.begin() : at != rows_.end());) {
            const std::int32_t row = backward ? *--at : *at++;
            TBookmark& key = part.Bookmarks.emplace_back(sizeof row);
            std::memcpy(key.data(), &row, sizeof row);
        }
        Told += int(part.Bookmarks.size());
        return true;
    }
    int Told = 0;

protected:
    void InternalPost() override {
        const bool inserting = State() == dsInsert;
        TCountingDataSet::InternalPost();
        if (inserting) rows_.push_back(appended_++);
        ++changes_;
    }
    void InternalDelete() override {
        const TBookmark key = GetBookmark();
        TCountingDataSet::InternalDelete();
        std::int32_t row = 0;
        std::memcpy(&row, key.data(), sizeof row);
        rows_.erase(std::find(rows_.begin(), rows_.end(), row));
        ++changes_;
    }

private:
    bool parts_;
    // The rows not deleted, by their place in the store (their bookmark).
    std::vector<std::int32_t> rows_;
    std::int32_t appended_ = 0;
    std::int64_t changes_ = 0;
};

class DatasetModelTest : public ui::testing::UiTest, public ::testing::WithParamInterface<TRows> {
protected:
    static constexpr int kRecords = 3000;

    DatasetModelTest() : Data(GetParam()), Source(nullptr) {
        Data.Structure = {{"n", ftInteger}, {"name", ftString, 20}};
        Data.Open();
        for (int i = 1; i <= kRecords; ++i) Data.AppendRecordValues({Variant(i), Variant("r" + std::to_string(i))});
        for (Data.First(); !Data.Eof(); Data.Next()) Stored.push_back(Data.FieldByName("n")->AsInteger());
        Data.First();
        Data.BeforeScroll = [this](TDataSet*) { ++Before; };
        Data.AfterScroll = [this](TDataSet*) { ++After; };
        Source.SetDataSet(&Data);
        Model = new TDataSetTableModel(&View);
        Model->SetFieldNames({"n", "name"});
        View.setModel(Model);
        View.verticalHeader()->setVisible(false);
        View.verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        Sync = new TDataSetViewSync(&View, Model);
        Sync->RowHeight = [this] { return View.verticalHeader()->defaultSectionSize(); };
        View.resize(300, 300);
        Model->SetDataSource(&Source);
        View.show();
        QApplication::processEvents();
    }
    ~DatasetModelTest() override { Model->SetDataSource(nullptr); }

    // The rows the view shows, as the model gives them.
    std::vector<int> ShownRows() {
        std::vector<int> rows;
        const int top = View.verticalScrollBar()->value();
        for (int row = top; row < top + Sync->VisibleRows() && row < Model->rowCount(); ++row)
            rows.push_back(Model->data(Model->index(row, 0)).toInt());
        return rows;
    }
    // What a plain walk finds at those rows, taken before the view was
    // scrolled (the walk itself moves the dataset).
    std::vector<int> Walk(int top, int count) {
        std::vector<int> values;
        for (int r = top; r < top + count; ++r) values.push_back(Stored.at(std::size_t(r)));
        return values;
    }
    void Key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QKeyEvent event(QEvent::KeyPress, key, modifiers);
        QApplication::sendEvent(&View, &event);
    }
    int Current() { return Data.FieldByName("n")->AsInteger(); }

    TPartsDataSet Data;
    TDataSource Source;
    QTableView View;
    TDataSetTableModel* Model = nullptr;
    TDataSetViewSync* Sync = nullptr;
    int Before = 0;
    int After = 0;
    std::vector<int> Stored;
};

TEST_P(DatasetModelTest, ShownRowsAreThoseOfAPlainWalkAtTheTopTheMiddleAndTheEnd) {
    ASSERT_EQ(Model->rowCount(), kRecords);
    EXPECT_EQ(Model->Sequenced(), GetParam() == TRows::ByNumber);
    EXPECT_LT(Model->WindowRows(), 40) << "only what the view shows is read";
    const int visible = Sync->VisibleRows();
    EXPECT_EQ(ShownRows(), Walk(0, visible));

    View.verticalScrollBar()->setValue(kRecords / 2);
    EXPECT_EQ(View.verticalScrollBar()->value(), kRecords / 2);
    EXPECT_EQ(ShownRows(), Walk(kRecords / 2, visible));
    EXPECT_GE(Current(), kRecords / 2 + 1) << "the current record goes along with the window";
    EXPECT_LE(Current(), kRecords / 2 + Model->WindowRows());

    Key(Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(Current(), kRecords);
    EXPECT_EQ(View.currentIndex().row(), kRecords - 1);
    EXPECT_EQ(ShownRows().back(), kRecords) << "the last record shows whole";
    EXPECT_EQ(ShownRows(), Walk(kRecords - visible, visible));

    Key(Qt::Key_Home);
    EXPECT_EQ(Current(), 1);
    EXPECT_EQ(View.verticalScrollBar()->value(), 0);
}

TEST_P(DatasetModelTest, PagesAndArrowsMoveTheRecordAndTheViewFollows) {
    const int visible = Sync->VisibleRows();
    Key(Qt::Key_PageDown);
    EXPECT_EQ(Current(), visible);
    Key(Qt::Key_PageDown);
    EXPECT_EQ(Current(), 2 * visible - 1);
    EXPECT_EQ(View.currentIndex().row(), Current() - 1);
    const std::vector<int> shown = ShownRows();
    EXPECT_EQ(shown.back(), Current()) << "the view scrolls just far enough to show the current record";
    Key(Qt::Key_Up);
    EXPECT_EQ(Current(), 2 * visible - 2);
    EXPECT_EQ(ShownRows(), shown) << "a move inside the view does not scroll it";
}

TEST_P(DatasetModelTest, AMoveFiresOnePairOfScrollEventsAndReadingFiresNone) {
    Before = After = 0;
    for (int row = 0; row < Model->rowCount(); row += 97) Model->data(Model->index(row, 1));
    ShownRows();
    EXPECT_EQ(Before + After, 0);

    View.verticalScrollBar()->setValue(2000);
    EXPECT_EQ(Before, 1);
    EXPECT_EQ(After, 1);
    View.verticalScrollBar()->setValue(400);
    EXPECT_EQ(Before, 2);
    EXPECT_EQ(After, 2);
}

TEST_P(DatasetModelTest, AFarJumpGoesByNumberOrKeyWithoutWalking) {
    Data.Fetches = 0;
    View.verticalScrollBar()->setValue(kRecords - 100);
    EXPECT_LT(Data.Fetches, 6 * Model->WindowRows());
    Data.Fetches = 0;
    View.verticalScrollBar()->setValue(10);
    EXPECT_LT(Data.Fetches, 6 * Model->WindowRows());
    EXPECT_EQ(ShownRows(), Walk(10, Sync->VisibleRows()));
}

TEST_P(DatasetModelTest, PostsDeletionsAndRefreshesShowAtOnce) {
    View.verticalScrollBar()->setValue(1000);
    const int row = View.currentIndex().row();
    Data.Edit();
    Data.FieldByName("name")->SetAsString("changed");
    Data.Post();
    EXPECT_EQ(Model->data(Model->index(row, 1)).toString(), "changed");

    const int deleted = Current();
    Data.Delete();
    EXPECT_EQ(Model->rowCount(), kRecords - 1);
    EXPECT_EQ(Model->data(Model->index(row, 0)).toInt(), Current());
    Stored.erase(std::find(Stored.begin(), Stored.end(), deleted));
    EXPECT_EQ(ShownRows(), Walk(View.verticalScrollBar()->value(), Sync->VisibleRows()));

    Data.Append();
    Data.FieldByName("n")->SetAsInteger(kRecords + 1);
    Data.Post();
    EXPECT_EQ(Model->rowCount(), kRecords);
    Key(Qt::Key_End);
    EXPECT_EQ(Model->data(Model->index(kRecords - 1, 0)).toInt(), kRecords + 1);

    Data.Refresh();
    EXPECT_EQ(Model->rowCount(), kRecords);
    Data.Close();
    EXPECT_EQ(Model->rowCount(), 0);
    Data.Open();
    EXPECT_EQ(Model->rowCount(), kRecords);
}

// Taking the keys of a dataset that does not number its records passes
// every record, but only the records the window shows are calculated: a
// calculated field may cost a lookup or a BLOB read each.
class DatasetModelKeysTest : public ui::testing::UiTest {};

TEST_F(DatasetModelKeysTest, TakingTheKeysCalculatesOnlyTheWindowsRecords) {
    TCountingDataSet data(false);
    data.Structure = {{"n", ftInteger}};
    data.Open();
    for (int i = 1; i <= 500; ++i) data.AppendRecordValues({Variant(i)});
    data.Close();
    auto* n = new TIntegerField(&data);
    n->SetFieldName("n");
    n->SetDataSet(&data);
    auto* twice = new TIntegerField(&data);
    twice->SetFieldName("twice");
    twice->SetFieldKind(fkCalculated);
    twice->SetDataSet(&data);
    int calculated = 0;
    data.OnCalcFields = [&](TDataSet* d) {
        ++calculated;
        d->FieldByName("twice")->SetAsInteger(2 * d->FieldByName("n")->AsInteger());
    };
    data.Open();
    TDataSource source(nullptr);
    source.SetDataSet(&data);
    TDataSetTableModel model;
    model.SetFieldNames({"n", "twice"});
    model.SetWindowRows(10);
    calculated = 0;
    model.SetDataSource(&source);
    ASSERT_EQ(model.rowCount(), 500);
    EXPECT_FALSE(model.Sequenced());
    EXPECT_LT(calculated, 100) << "the records passed for their keys are not calculated";
    EXPECT_FALSE(data.CalcFieldsHeld());
    for (int row = 0; row < model.WindowRows(); ++row)
        EXPECT_EQ(model.data(model.index(row, 1)).toInt(), 2 * (row + 1)) << "row " << row;
    model.SetDataSource(nullptr);
}

// A dataset that tells its bookmarks without reading its records (as an
// engine view does from its index): the model reads the window's records
// alone, shows the rows a walk shows, and takes the keys again when a
// record goes.
class TTellingDataSet : public TCountingDataSet {
public:
    TTellingDataSet() : TCountingDataSet(false) {}
    ~TTellingDataSet() override {
        Destroying();
        Close();
    }
    bool TakeViewBookmarks(std::vector<TBookmark>& bookmarks) override {
        ++Told;
        bookmarks = Bookmarks;
        return true;
    }
    std::vector<TBookmark> Bookmarks;
    int Told = 0;
};

TEST_F(DatasetModelKeysTest, ADatasetThatTellsItsBookmarksIsNotWalked) {
    TTellingDataSet data;
    data.Structure = {{"n", ftInteger}};
    data.Open();
    for (int i = 1; i <= 2000; ++i) data.AppendRecordValues({Variant(i)});
    for (data.First(); !data.Eof(); data.Next()) data.Bookmarks.push_back(data.GetBookmark());
    data.First();
    TDataSource source(nullptr);
    source.SetDataSet(&data);
    TDataSetTableModel model;
    model.SetFieldNames({"n"});
    model.SetWindowRows(10);
    data.Fetches = 0;
    model.SetDataSource(&source);
    ASSERT_EQ(model.rowCount(), 2000);
    EXPECT_GE(data.Told, 1);
    EXPECT_LT(data.Fetches, 40) << "only the window's records are read";
    for (int row = 0; row < model.WindowRows(); ++row) EXPECT_EQ(model.data(model.index(row, 0)).toInt(), row + 1);

    data.Fetches = 0;
    model.ScrollWindowTo(1500);
    EXPECT_LT(data.Fetches, 60);
    EXPECT_EQ(model.data(model.index(1500, 0)).toInt(), 1501);

    // A record goes: the count no longer matches and the keys are told again.
    data.Bookmarks.erase(std::find(data.Bookmarks.begin(), data.Bookmarks.end(), data.GetBookmark()));
    const int gone = data.FieldByName("n")->AsInteger();
    const int told = data.Told;
    data.Delete();
    EXPECT_EQ(data.Told, told + 1);
    ASSERT_EQ(model.rowCount(), 1999);
    const int top = model.WindowTop();
    ASSERT_GE(top, 0);
    for (int row = top; row < top + model.WindowCount(); ++row) {
        const int n = model.data(model.index(row, 0)).toInt();
        EXPECT_EQ(n, row < gone - 1 ? row + 1 : row + 2) << "row " << row;
    }
    model.SetDataSource(nullptr);
}

// A dataset that tells its bookmarks a part at a time: the count and the
// first rows take the keys of the list's two ends, not one per record; a
// jump to the end takes none more, a jump into the middle those up to it
// from the nearer end; every row shows the record a walk finds there.
TEST_F(DatasetModelKeysTest, ALongListTakesTheKeysAMoveNeedsFromTheNearerEnd) {
    constexpr int Records = 20000;
    TPartsDataSet data(TRows::ByParts);
    data.Structure = {{"n", ftInteger}};
    data.Open();
    for (int i = 1; i <= Records; ++i) data.AppendRecordValues({Variant(i)});
    data.First();
    TDataSource source(nullptr);
    source.SetDataSet(&data);
    TDataSetTableModel model;
    model.SetFieldNames({"n"});
    model.SetWindowRows(10);
    data.Told = data.Fetches = 0;
    model.SetDataSource(&source);
    ASSERT_EQ(model.rowCount(), Records);
    EXPECT_LE(data.Told, 2000) << "the two ends' keys";
    EXPECT_LT(data.Fetches, 40) << "only the window's records are read";
    const auto shows = [&](int top) {
        model.ScrollWindowTo(top);
        ASSERT_EQ(model.WindowTop(), top);
        for (int row = top; row < top + model.WindowRows(); ++row)
            EXPECT_EQ(model.data(model.index(row, 0)).toInt(), row + 1) << "row " << row;
    };
    shows(0);
    int told = data.Told;
    shows(Records - 10);
    EXPECT_EQ(data.Told, told) << "the last rows' keys were taken with the count";
    shows(0);
    EXPECT_EQ(data.Told, told);
    shows(7000);
    EXPECT_GT(data.Told, told);
    EXPECT_LE(data.Told, told + 7000 + 1000) << "from the first rows on";
    told = data.Told;
    shows(14000);
    EXPECT_LE(data.Told, told + 6000 + 1000) << "from the last rows back";
    told = data.Told;
    shows(7000);
    shows(Records - 10);
    EXPECT_EQ(data.Told, told);
    model.SetDataSource(nullptr);
}

INSTANTIATE_TEST_SUITE_P(ByNumberByKeyAndByParts, DatasetModelTest,
                         ::testing::Values(TRows::ByNumber, TRows::ByKey, TRows::ByParts),
                         [](const ::testing::TestParamInfo<TRows>& info) {
                             return info.param == TRows::ByNumber ? std::string("ByNumber")
                                    : info.param == TRows::ByKey  ? std::string("ByKey")
                                                                  : std::string("ByParts");
                         });

}  // namespace
}  // namespace vesora::grid
