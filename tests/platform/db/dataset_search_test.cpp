// Locate, Lookup, the Find family and filtering by OnFilterRecord.
#include <gtest/gtest.h>

#include "tests/platform/db/test_tables.h"

namespace vesora::testing {
namespace {

// Found serves as both the expected result and the expected position: 0 stands for a failed
// search, which works because no record in these tests has Id 0. Values is a single value or an
// array with one element for each listed field.
struct TLocateCase {
    const char* Fields;
    Variant Values;
    TLocateOptions Options;
    int Found;  // Id, 0 when not found
};

TEST(Locate, FindsByOneOrSeveralFieldsWithItsOptions) {
    const TLocateCase cases[] = {
        {"Name", "Chloé", {}, 3},
        {"Name", "CHLOÉ", {}, 0},
        {"Name", "CHLOÉ", {loCaseInsensitive}, 3},
        {"Name", "Ch", {}, 0},
        {"Name", "Ch", {loPartialKey}, 3},
        {"Name", "émi", {loPartialKey, loCaseInsensitive}, 5},
        {"City;Name", VarArrayOf({"Paris", "Émile"}), {}, 5},
        {"City;Amount", VarArrayOf({"Lyon", 30.0}), {}, 3},
        {"city; amount", VarArrayOf({"Lyon", 30}), {}, 3},
        {"Id", "4", {}, 4},
        {"Amount", 10.5, {}, 1},
        {"Id", 1, {loPartialKey}, 1},
        {"Name;City", VarArrayOf({"Ly", "Lyon"}), {loPartialKey}, 0},  // only the last field may be partial
        {"City;Name", "Lyon", {}, 7},  // a single value searches the other fields for NULL
        {"Id", 99, {}, 0},
        {"Name", Variant::Null(), {}, 7},
    };
    for (const TLocateCase& c : cases) {
        // An array has no single text, so its first element stands for it in the trace.
        SCOPED_TRACE(std::string(c.Fields) + " = " + VarToStr(c.Values.IsArray() ? c.Values.Element(0) : c.Values));
        auto ds = MakePeople();
        // The seventh record has a null name. Both the Null row and the row that gives only "Lyon"
        // for two fields must land on it, passing over Ids 1, 3 and 6, which are in Lyon but have
        // names.
        ds->AppendRecordValues({7, Variant::Null(), "Lyon", 70.0});
        ds->First();
        // The start is Id 2, a record that no row expects to find, so a failed search shows by
        // staying there. Rows expecting Id 1 also prove that the search covers records before the
        // cursor.
        ds->MoveBy(1);
        int scrolls = 0;
        // The handler is attached after First and MoveBy, so only a scroll caused by Locate is
        // counted.
        ds->AfterScroll = [&](TDataSet*) { ++scrolls; };
        bool found = ds->Locate(c.Fields, c.Values, c.Options);
        EXPECT_EQ(found, c.Found != 0);
        EXPECT_EQ(ds->FieldByName("Id")->AsInteger(), c.Found != 0 ? c.Found : 2);
        EXPECT_EQ(scrolls, found ? 1 : 0);
    }
}

TEST(Locate, RefusesBadFieldLists) {
    auto ds = MakePeople();
    struct {
        const char* Fields;
        const char* Message;
    } cases[] = {
        {"", "People: Aucun champ indiqué pour la recherche"},
        {" ; ", "People: Aucun champ indiqué pour la recherche"},
        {"Nope", "People: Champ « Nope » introuvable"},
        {"Name;Nope", "People: Champ « Nope » introuvable"},
    };
    for (const auto& c : cases) {
        try {
            ds->Locate(c.Fields, "x", {});
            // A non-fatal failure lets the remaining rows run.
            ADD_FAILURE() << c.Fields;
        } catch (const EDatabaseError& e) {
            EXPECT_EQ(e.Message, c.Message);
        }
    }
    auto blobs = std::make_unique<TMemoryDataSet>();
    blobs->SetName("Notes");
    // The memo is the second field searched, so the refusal must come from checking the whole
    // list. The dataset is empty, so no record comparison can cause it.
    blobs->Structure = {{"Id", ftInteger}, {"Text", ftMemo}};
    blobs->Open();
    try {
        blobs->Locate("Id;Text", VarArrayOf({1, "x"}), {});
        FAIL();
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message, "Notes: Le champ binaire « Text » ne peut pas servir à une recherche");
    }
}

TEST(Locate, PostsAPendingEditFirst) {
    auto ds = MakePeople();
    ds->Edit();
    // No stored record is in Dijon, so Locate can succeed only if the edit is posted before the
    // search.
    ds->FieldByName("City")->SetAsString("Dijon");
    ASSERT_TRUE(ds->Locate("City", "Dijon", {}));
    EXPECT_EQ(ds->State(), dsBrowse);
    EXPECT_EQ(ds->FieldByName("Id")->AsInteger(), 1);
}

TEST(Lookup, ReturnsValuesWithoutMoving) {
    auto ds = MakePeople();
    ds->MoveBy(2);
    int scrolls = 0;
    ds->AfterScroll = [&](TDataSet*) { ++scrolls; };
    Variant one = ds->Lookup("Id", 5, "Name");
    EXPECT_EQ(one.AsString(), "Émile");
    // Several result fields come back as an array in the order they were listed, here Name and
    // then Id.
    Variant two = ds->Lookup("City;Amount", VarArrayOf({"Nice", 40}), "Name;Id");
    ASSERT_TRUE(two.IsArray());
    EXPECT_EQ(two.Element(0).AsString(), "David");
    EXPECT_EQ(two.Element(1).AsInteger(), 4);
    EXPECT_TRUE(ds->Lookup("Id", 42, "Name").IsNull());
    EXPECT_EQ(ds->FieldByName("Id")->AsInteger(), 3);
    EXPECT_EQ(scrolls, 0);
    // Reading Id alone could pass on an untouched record buffer. Moving on to 4 proves that the
    // underlying position was restored to 3 as well.
    ds->Next();
    EXPECT_EQ(ds->FieldByName("Id")->AsInteger(), 4) << "the cursor was not put back after the lookup";
}

TEST(Find, HonoursTheFilterHandlerOnAnUnfilteredDataset) {
    auto ds = MakePeople();
    ds->SetOnFilterRecord([](TDataSet* d, bool& accept) { accept = d->FieldByName("City")->AsString() == "Lyon"; });
    struct {
        // A pointer to member lets one table mix the four Find calls.
        bool (TDataSet::*Find)();
        bool Found;
        int Id;
    } steps[] = {
        {&TDataSet::FindFirst, true, 1}, {&TDataSet::FindNext, true, 3}, {&TDataSet::FindNext, true, 6},
        {&TDataSet::FindNext, false, 6}, {&TDataSet::FindPrior, true, 3}, {&TDataSet::FindLast, true, 6},
        {&TDataSet::FindPrior, true, 3}, {&TDataSet::FindPrior, true, 1}, {&TDataSet::FindPrior, false, 1},
    };
    int i = 0;
    for (const auto& s : steps) {
        SCOPED_TRACE(i++);
        // The rows share one dataset, so each starts where the previous one stopped and their
        // order matters. Lyon has Ids 1, 3 and 6; a FindNext from 6 fails and leaves the cursor on
        // 6.
        EXPECT_EQ((ds.get()->*s.Find)(), s.Found);
        EXPECT_EQ(ds->Found(), s.Found);
        EXPECT_EQ(ds->FieldByName("Id")->AsInteger(), s.Id);
    }
    // The Find calls must leave no filter behind, so all six records are still visible.
    EXPECT_FALSE(ds->Filtered());
    EXPECT_EQ(AllIds(ds.get()), (std::vector<int>{1, 2, 3, 4, 5, 6}));
}

TEST(Filter, CallbackFilterShowsOnlyAcceptedRecords) {
    auto ds = MakePeople();
    std::string city = "Paris";
    ds->SetOnFilterRecord([&](TDataSet* d, bool& accept) { accept = d->FieldByName("City")->AsString() == city; });
    EXPECT_EQ(ds->RecordCount(), 6) << "a handler alone does not filter";
    ds->SetFiltered(true);
    EXPECT_EQ(AllIds(ds.get()), (std::vector<int>{2, 5}));
    EXPECT_EQ(ds->RecordCount(), 2);
    city = "Lyon";
    // The handler reads city by reference, but it is set again after the change because setting it
    // is what makes the dataset filter anew.
    ds->SetOnFilterRecord([&](TDataSet* d, bool& accept) { accept = d->FieldByName("City")->AsString() == city; });
    EXPECT_EQ(ds->FieldByName("Id")->AsInteger(), 1) << "a new handler on a filtered dataset moves to the first record";
    EXPECT_EQ(AllIds(ds.get()), (std::vector<int>{1, 3, 6}));

    // A record edited out of the filter leaves the view after its post.
    ds->First();
    ds->Next();
    ds->Edit();
    ds->FieldByName("City")->SetAsString("Nice");
    ds->Post();
    // The edited record was Id 3. Once it leaves the Lyon view, the cursor lands on the next
    // accepted record, 6.
    EXPECT_EQ(ds->FieldByName("Id")->AsInteger(), 6);
    EXPECT_EQ(AllIds(ds.get()), (std::vector<int>{1, 6}));
    ds->SetFiltered(false);
    EXPECT_EQ(ds->RecordCount(), 6);
}

}  // namespace
}  // namespace vesora::testing
