// The record window and navigation, bookmarks, record numbers, controls
// disabling, block reading, and what data sources and links are told.
#include <gtest/gtest.h>

#include <random>

#include "tests/platform/db/test_tables.h"

namespace vesora::testing {
namespace {

// Checks how a dataset moves its cursor and record window, and what it tells the data sources and
// links attached to it. A recording link turns each notice into a string, so tests can compare
// both the notices and their order. Most tests build a People table, a source and such a link
// together, clear the events caused by attaching, act on the dataset, and then read the events or
// the window. Bookmark and record number tests work on the dataset alone.
class TRecordingLink : public TDataLink {
public:
    std::vector<std::string> Events;
    using TDataLink::DataSet;

protected:
    void ActiveChanged() override { Events.push_back(Active() ? "active" : "inactive"); }
    void DataSetChanged() override { Events.push_back("changed"); }
    void DataSetScrolled(int Distance) override { Events.push_back("scrolled " + std::to_string(Distance)); }
    void EditingChanged() override { Events.push_back(Editing() ? "editing" : "not editing"); }
    // A null field is written as "*".
    void RecordChanged(TField* Field) override { Events.push_back("record " + (Field ? Field->FieldName() : "*")); }
    void CheckBrowseMode() override { Events.push_back("check"); }
    void UpdateData() override { Events.push_back("update"); }
    void LayoutChanged() override { Events.push_back("layout"); }
};

// The Ids of the records the link's window shows.
std::vector<int> WindowIds(TDataLink& link, TDataSet* ds) {
    std::vector<int> ids;
    // Field values are read from the link's active record, so the loop moves it row by row. It
    // must be put back, or the dataset would go on showing another record.
    int saved = link.ActiveRecord();
    for (int r = 0; r < link.RecordCount(); ++r) {
        link.SetActiveRecord(r);
        ids.push_back(ds->FieldByName("Id")->AsInteger());
    }
    link.SetActiveRecord(saved);
    return ids;
}

// A people table shown through a data source by a recording link whose
// window holds Rows records.
struct TShownPeople {
    // Member order matters: the link is destroyed first, then the source, then the dataset they
    // refer to.
    std::unique_ptr<TMemoryDataSet> People = MakePeople();
    TDataSource Source{nullptr};
    TRecordingLink Link;
    explicit TShownPeople(int Rows = 1) {
        Source.SetDataSet(People.get());
        Link.SetBufferCount(Rows);
        Link.SetDataSource(&Source);
        // Attaching the link already produces notices; clearing them lets each test start from an
        // empty list.
        Link.Events.clear();
    }
};

TEST(Navigation, RandomWalksKeepTheWindowConsistent) {
    // Oracle: the position in the plain list of Ids.
    const std::vector<int> ids = {1, 2, 3, 4, 5, 6};
    // Covers windows smaller than the six records and one larger, where the window can hold just
    // six.
    for (int windowSize : {1, 2, 3, 5, 10}) {
        SCOPED_TRACE("window " + std::to_string(windowSize));
        TShownPeople shown(windowSize);
        auto& ds = shown.People;
        TRecordingLink& link = shown.Link;
        // A fixed seed for each window size makes a failing walk repeat exactly.
        std::mt19937 random(1234 + static_cast<unsigned>(windowSize));
        int pos = 0;
        for (int step = 0; step < 300; ++step) {
            // Values 3 to 5 all fall through to MoveBy, so about half of the steps are relative
            // moves.
            int kind = static_cast<int>(random() % 6);
            if (kind == 0) {
                ds->First();
                pos = 0;
            } else if (kind == 1) {
                ds->Last();
                pos = 5;
            } else if (kind == 2) {
                int target = static_cast<int>(random() % 6);
                ASSERT_TRUE(ds->Locate("Id", ids[static_cast<size_t>(target)], {}));
                pos = target;
            } else {
                int distance = static_cast<int>(random() % 9) - 4;
                int moved = ds->MoveBy(distance);
                // MoveBy stops at either end and returns the distance really covered. From
                // position 4 a distance of 3 gives 5, so it returns 1 and Eof must be set.
                int expected = std::clamp(pos + distance, 0, 5);
                ASSERT_EQ(moved, expected - pos);
                // Eof is required only after trying to go beyond the last record; landing exactly
                // on it is not checked.
                if (distance > 0 && pos + distance > 5) {
                    EXPECT_TRUE(ds->Eof());
                }
                if (distance < 0 && pos + distance < 0) {
                    EXPECT_TRUE(ds->Bof());
                }
                pos = expected;
            }
            ASSERT_EQ(ds->FieldByName("Id")->AsInteger(), ids[static_cast<size_t>(pos)]) << "step " << step;
            ASSERT_EQ(ds->RecNo(), pos + 1);
            std::vector<int> window = WindowIds(link, ds.get());
            ASSERT_EQ(static_cast<int>(window.size()), std::min(windowSize, 6));
            ASSERT_EQ(window[static_cast<size_t>(link.ActiveRecord())], ids[static_cast<size_t>(pos)]);
            // The Ids are consecutive, so neighbouring rows must differ by exactly 1.
            for (size_t i = 1; i < window.size(); ++i) {
                ASSERT_EQ(window[i], window[i - 1] + 1) << "window not contiguous";
            }
        }
    }
}

TEST(Navigation, ScrollingPastTheWindowShiftsItByOne) {
    TShownPeople shown(3);
    auto& ds = shown.People;
    TRecordingLink& link = shown.Link;
    ds->First();
    // Puts the cursor on the last row of the window 1, 2, 3, so the following Next has to shift
    // it.
    ds->MoveBy(2);
    link.Events.clear();
    ds->Next();
    EXPECT_EQ(link.ActiveRecord(), 2);
    EXPECT_EQ(WindowIds(link, ds.get()), (std::vector<int>{2, 3, 4}));
    EXPECT_EQ(link.Events, (std::vector<std::string>{"check", "scrolled 1"}));
    link.Events.clear();
    // From Id 4 to Id 1 the cursor moves three records, but two of them were inside the window.
    // The reported distance is the window's shift, -1, not the cursor's move.
    ds->MoveBy(-3);
    EXPECT_EQ(link.ActiveRecord(), 0);
    EXPECT_EQ(WindowIds(link, ds.get()), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(link.Events, (std::vector<std::string>{"check", "scrolled -1"}));
}

TEST(Navigation, EmptyAndClosedDatasets) {
    auto ds = MakePeople(nullptr, 0);
    EXPECT_TRUE(ds->IsEmpty());
    EXPECT_TRUE(ds->Bof());
    EXPECT_TRUE(ds->Eof());
    // With no records there is nowhere to go, so the distance covered is 0.
    EXPECT_EQ(ds->MoveBy(5), 0);
    ds->Last();
    EXPECT_TRUE(ds->Eof());
    EXPECT_TRUE(ds->FieldByName("Id")->IsNull());
    EXPECT_EQ(ds->RecordCount(), 0);
    EXPECT_TRUE(ds->GetBookmark().empty());
    ds->Close();
    EXPECT_THROW(ds->Next(), EDatabaseError);
    EXPECT_THROW(ds->First(), EDatabaseError);
}

TEST(Navigation, RecordNumbersAndCounts) {
    auto ds = MakePeople();
    EXPECT_EQ(ds->RecordCount(), 6);
    ds->SetRecNo(5);
    EXPECT_EQ(ds->FieldByName("Id")->AsInteger(), 5);
    EXPECT_EQ(ds->RecNo(), 5);
    ds->SetRecNo(99);
    EXPECT_EQ(ds->RecNo(), 5) << "an unknown record number must not move the dataset";
}

TEST(Bookmarks, SurviveEditsElsewhereAndRefuseStaleOnes) {
    auto ds = MakePeople();
    ds->MoveBy(3);
    TBookmark four = ds->GetBookmark();
    ASSERT_EQ(four.size(), 4u);
    ds->First();
    // Changes a record, deletes another and appends a third, none of them the bookmarked one,
    // which must still be found.
    ds->Edit();
    ds->FieldByName("Name")->SetAsString("Anne");
    ds->Post();
    ds->Next();
    ds->Delete();
    ds->AppendRecordValues({7, "Gilles", "Metz", 70.0});
    ds->GotoBookmark(four);
    EXPECT_EQ(ds->FieldByName("Id")->AsInteger(), 4);
    EXPECT_TRUE(ds->BookmarkValid(four));

    // The comma operator moves first and then takes the bookmark, so it belongs to Id 5. Prior
    // then returns to 4, the record to be deleted.
    TBookmark five = (ds->Next(), ds->GetBookmark());
    ds->Prior();
    ds->Delete();
    EXPECT_FALSE(ds->BookmarkValid(four));
    // Moves away from the deleted record's place, so a refused bookmark that moved the cursor
    // would show.
    ds->First();
    EXPECT_THROW(ds->GotoBookmark(four), EDatabaseError);
    EXPECT_EQ(ds->FieldByName("Id")->AsInteger(), 1) << "a refused bookmark must not move the dataset";
    EXPECT_EQ(ds->State(), dsBrowse);

    // Two elements instead of the four a real bookmark has here.
    TBookmark broken = {1, 2};
    try {
        ds->GotoBookmark(broken);
        FAIL();
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message, "People: Signet incorrect");
    }
    ds->GotoBookmark(five);
    EXPECT_EQ(ds->FieldByName("Id")->AsInteger(), 5);
    EXPECT_EQ(IdsFromHere(ds.get()), (std::vector<int>{5, 6, 7}));
}

TEST(Bookmarks, CompareOrdersNullsLast) {
    auto ds = MakePeople();
    TBookmark first = ds->GetBookmark();
    ds->Last();
    TBookmark last = ds->GetBookmark();
    // An empty bookmark sorts after a real one, and two empty ones are equal.
    struct {
        TBookmark A, B;
        int Expected;
    } cases[] = {{{}, {}, 0}, {{}, first, 1}, {first, {}, -1}, {first, last, -1}, {last, first, 1}, {last, last, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(ds->CompareBookmarks(c.A, c.B), c.Expected);
    }
}

TEST(Controls, DisableControlsNestsAndCatchesUpOnce) {
    TShownPeople shown;
    auto& ds = shown.People;
    TRecordingLink& link = shown.Link;
    link.Events.clear();
    ds->DisableControls();
    ds->DisableControls();
    ds->Next();
    ds->Edit();
    ds->FieldByName("Name")->SetAsString("x");
    ds->Cancel();
    ds->Last();
    // Undoes one of two DisableControls calls, so the link still hears nothing.
    ds->EnableControls();
    EXPECT_TRUE(link.Events.empty());
    EXPECT_TRUE(ds->ControlsDisabled());
    ds->EnableControls();
    EXPECT_FALSE(ds->ControlsDisabled());
    // All the moves and the cancelled edit collapse into one notice. The state is browse again by
    // now, so no editing change is reported.
    EXPECT_EQ(link.Events, (std::vector<std::string>{"changed"}));

    link.Events.clear();
    ds->DisableControls();
    ds->Edit();
    ds->EnableControls();
    EXPECT_EQ(link.Events, (std::vector<std::string>{"editing", "changed"}))
        << "a state change while disabled is announced on enabling";
    ds->Cancel();
}

TEST(Controls, DataSourceMirrorsStateAndReportsChanges) {
    auto ds = MakePeople();
    // Closed before the source is attached, so that the expected list begins with the opening.
    ds->Close();
    TDataSource source(nullptr);
    std::vector<std::string> events;
    source.OnStateChange = [&](TObject*) { events.push_back("state " + std::to_string(source.State())); };
    source.OnDataChange = [&](TObject*, TField* f) { events.push_back("data " + (f ? f->FieldName() : "*")); };
    source.SetDataSet(ds.get());
    ds->Open();
    ds->Next();
    ds->Edit();
    ds->FieldByName("City")->SetAsString("Brest");
    ds->Post();
    // A disabled source reports itself inactive, and the Next made meanwhile goes unheard until it
    // is enabled again.
    source.SetEnabled(false);
    ds->Next();
    source.SetEnabled(true);
    ds->Close();
    std::vector<std::string> expected = {
        "state 1", "data *",              // opened
        "data *",                         // scrolled
        "state 2", "data *", "data City", // edit, the field change
        "state 1", "data *",              // posted
        "state 0",                        // disabled: inactive, nothing more
        "state 1", "data *",              // enabled again
        "state 0",                        // closed
    };
    EXPECT_EQ(events, expected);
}

TEST(Controls, AutoEditDecidesWhetherALinkMayStartEditing) {
    TShownPeople shown;
    auto& ds = shown.People;
    TRecordingLink& link = shown.Link;
    shown.Source.AutoEdit = false;
    EXPECT_FALSE(link.Edit());
    EXPECT_EQ(ds->State(), dsBrowse);
    shown.Source.AutoEdit = true;
    EXPECT_TRUE(link.Edit());
    EXPECT_EQ(ds->State(), dsEdit);
    ds->Cancel();
    // A read-only link refuses to edit even though AutoEdit is still on.
    link.SetReadOnly(true);
    EXPECT_FALSE(link.Edit());
}

TEST(Controls, FieldLinksFollowTheirFieldAndWritePendingText) {
    auto ds = MakePeople();
    TDataSource source(nullptr);
    source.SetDataSet(ds.get());
    TFieldDataLink link;
    std::string shown;
    std::string typed;
    // Field() is null when no open dataset supplies the field, so the text falls back to empty.
    link.OnDataChange = [&](TObject*) { shown = link.Field() ? link.Field()->DisplayText() : ""; };
    link.OnUpdateData = [&](TObject*) { link.Field()->SetText(typed); };
    link.SetFieldName("Name");
    link.SetDataSource(&source);
    EXPECT_EQ(shown, "Ana");
    ds->Next();
    EXPECT_EQ(shown, "Bruno");
    ASSERT_TRUE(link.Edit());
    typed = "Benoît";
    // Marks the typed text as pending. It is not in the field yet; Post collects it through
    // OnUpdateData before storing the record.
    link.Modified();
    ds->Post();
    EXPECT_EQ(ds->FieldByName("Name")->AsString(), "Benoît") << "the control's pending text was lost on post";
    EXPECT_EQ(shown, "Benoît");
    ds->Close();
    EXPECT_EQ(link.Field(), nullptr);
}

TEST(Controls, BlockReadingSilencesControlsUntilItEnds) {
    TShownPeople shown(2);
    auto& ds = shown.People;
    TRecordingLink& link = shown.Link;
    ds->Edit();
    ds->FieldByName("Name")->SetAsString("Annie");
    link.Events.clear();
    // Entering block reading ends the pending edit by keeping its value, not by cancelling it.
    ds->SetBlockReadSize(10);
    EXPECT_EQ(ds->State(), dsBlockRead);
    EXPECT_EQ(ds->FieldByName("Name")->AsString(), "Annie") << "the pending edit was dropped";
    std::vector<int> read = IdsFromHere(ds.get());
    EXPECT_EQ(read, (std::vector<int>{1, 2, 3, 4, 5, 6}));
    // Counted before leaving block mode, to show that leaving it adds exactly one notice.
    size_t during = link.Events.size();
    ds->SetBlockReadSize(0);
    EXPECT_EQ(ds->State(), dsBrowse);
    EXPECT_EQ(link.Events.size(), during + 1);
    EXPECT_EQ(link.Events.back(), "changed");
    EXPECT_EQ(WindowIds(link, ds.get()).back(), 6);
}

TEST(Controls, ChangingALinkBufferCountKeepsTheCurrentRecord) {
    TShownPeople shown;
    auto& ds = shown.People;
    TRecordingLink& link = shown.Link;
    link.SetBufferCount(4);
    ds->MoveBy(4);
    // The window shrinks from four rows to one, and the row that survives must be the current one,
    // Id 5, not simply the first.
    link.SetBufferCount(1);
    EXPECT_EQ(ds->FieldByName("Id")->AsInteger(), 5);
    link.SetBufferCount(6);
    EXPECT_EQ(ds->FieldByName("Id")->AsInteger(), 5);
    EXPECT_EQ(WindowIds(link, ds.get()), (std::vector<int>{1, 2, 3, 4, 5, 6}));
    ds->Edit();
    ds->FieldByName("Name")->SetAsString("Elle");
    // Resizing in the middle of an edit must carry the unposted value along with the current
    // record.
    link.SetBufferCount(2);
    EXPECT_EQ(ds->FieldByName("Name")->AsString(), "Elle");
    ds->Post();
    EXPECT_EQ(ds->FieldByName("Id")->AsInteger(), 5);
}

}  // namespace
}  // namespace vesora::testing
