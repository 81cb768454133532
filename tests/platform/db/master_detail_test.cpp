// A detail dataset following its master through a master data link.
#include <gtest/gtest.h>

#include "tests/platform/db/test_tables.h"

namespace vesora::testing {
namespace {

// Links People to Cities by city name. Members are destroyed in reverse order, so the detail goes
// before the source it follows and that source before the master; keep this order when adding
// members.
struct TMasterDetail {
    std::unique_ptr<TMemoryDataSet> Cities = std::make_unique<TMemoryDataSet>();
    TDataSource CitySource{nullptr};
    std::unique_ptr<TMemoryDataSet> People = MakePeople();
    TDataSource PeopleSource{nullptr};

    TMasterDetail() {
        Cities->SetName("Cities");
        Cities->Structure = {{"Code", ftString, 20}};
        Cities->Open();
        // Metz has no people and serves as the master record with an empty detail.
        for (const char* c : {"Lyon", "Paris", "Nice", "Metz"}) Cities->AppendRecordValues({c});
        // The appends moved the cursor, so it is put back on Lyon, where each test expects to
        // start.
        Cities->First();
        CitySource.SetDataSet(Cities.get());
        PeopleSource.SetDataSet(People.get());
        // DetailFields and the master fields are matched in pairs: City in People against Code in
        // Cities. Both are set before the source that puts the link to work.
        People->DetailFields = "City";
        People->SetMasterFields("Code");
        People->SetMasterSource(&CitySource);
    }
};

TEST(MasterDetail, MovingTheMasterRefiltersTheDetail) {
    TMasterDetail md;
    EXPECT_EQ(AllIds(md.People.get()), (std::vector<int>{1, 3, 6}));
    md.Cities->Next();
    EXPECT_EQ(md.People->FieldByName("Id")->AsInteger(), 2) << "the detail must stand on its first record";
    EXPECT_EQ(AllIds(md.People.get()), (std::vector<int>{2, 5}));
    md.Cities->Last();
    EXPECT_TRUE(md.People->IsEmpty());
    // Locate moves the master as Next and Last do, so the detail must follow it too.
    ASSERT_TRUE(md.Cities->Locate("Code", "Nice", {}));
    EXPECT_EQ(AllIds(md.People.get()), (std::vector<int>{4}));
    md.Cities->Close();
    EXPECT_EQ(AllIds(md.People.get()), (std::vector<int>{1, 2, 3, 4, 5, 6})) << "closing the master lifts the range";
}

TEST(MasterDetail, ChangingTheMasterKeyRefiltersToo) {
    TMasterDetail md;
    md.Cities->Edit();
    // The new key is still pending, yet the detail already shows the people of Paris; cancelling
    // brings back those of Lyon.
    md.Cities->FieldByName("Code")->SetAsString("Paris");
    EXPECT_EQ(AllIds(md.People.get()), (std::vector<int>{2, 5}));
    md.Cities->Cancel();
    EXPECT_EQ(AllIds(md.People.get()), (std::vector<int>{1, 3, 6}));
}

TEST(MasterDetail, NewDetailRecordsTakeTheMasterKeyAndPendingEditsArePosted) {
    TMasterDetail md;
    md.Cities->Next();
    md.People->Append();
    EXPECT_EQ(md.People->FieldByName("City")->AsString(), "Paris");
    md.People->FieldByName("Id")->SetAsInteger(7);
    md.People->FieldByName("Name")->SetAsString("Gaëlle");
    // Moving the master away must post the unfinished detail record first, since its range is
    // about to change. Returning to Paris then shows Id 7.
    md.Cities->Next();
    EXPECT_EQ(md.People->State(), dsBrowse);
    md.Cities->Prior();
    EXPECT_EQ(AllIds(md.People.get()), (std::vector<int>{2, 5, 7})) << "the detail's pending record was lost";
}

TEST(MasterDetail, CircularLinksAreRefused) {
    TMasterDetail md;
    try {
        // People already follows Cities, so this link would close a ring of two datasets.
        md.Cities->SetMasterSource(&md.PeopleSource);
        FAIL() << "a master following its own detail was accepted";
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message, "Cities: Les liens circulaires entre données ne sont pas permis");
    }
    // The refused link must not be left half made, so the master still has no source.
    EXPECT_EQ(md.Cities->GetDataSource(), nullptr);
    EXPECT_THROW(md.People->SetMasterSource(&md.PeopleSource), EDatabaseError);

    // A data source refuses a dataset whose master chain leads back to it.
    auto third = std::make_unique<TMemoryDataSet>();
    third->Structure = {{"Code", ftString, 20}};
    TDataSource thirdSource(nullptr);
    third->SetMasterSource(&md.PeopleSource);
    // This is true at once, because Cities is itself the dataset of that source.
    EXPECT_TRUE(md.Cities->IsLinkedTo(&md.CitySource));
    // With its dataset removed, CitySource no longer leads from People to Cities. Cities can then
    // follow thirdSource, which has no dataset yet.
    md.CitySource.SetDataSet(nullptr);
    md.Cities->SetMasterSource(&thirdSource);
    EXPECT_THROW(thirdSource.SetDataSet(md.Cities.get()), EDatabaseError);
    EXPECT_EQ(thirdSource.DataSet(), nullptr);
    // The links are undone by hand because thirdSource is destroyed before md, whose Cities still
    // refers to it.
    third->SetMasterSource(nullptr);
    md.Cities->SetMasterSource(nullptr);
}

TEST(MasterDetail, FreeingTheMasterSourceUnlinksTheDetail) {
    TMasterDetail md;
    // The source lives on the heap so that it can be freed while the detail that follows it is
    // still open.
    auto source = std::make_unique<TDataSource>(nullptr);
    source->SetDataSet(md.Cities.get());
    md.People->SetMasterSource(source.get());
    EXPECT_EQ(AllIds(md.People.get()), (std::vector<int>{1, 3, 6}));
    source.reset();
    EXPECT_EQ(md.People->GetDataSource(), nullptr);
    // With the source gone the range is lifted, and the detail shows all of its records again.
    EXPECT_EQ(AllIds(md.People.get()), (std::vector<int>{1, 2, 3, 4, 5, 6}));
}

}  // namespace
}  // namespace vesora::testing
