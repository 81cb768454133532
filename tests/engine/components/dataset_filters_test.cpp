// Filters and searches of the engine dataset: filter texts with their
// options, the filter handler (also one that raises), counts under
// FilterRecordCounts, FindFirst and its siblings, Locate and Lookup.
#include <gtest/gtest.h>

#include "engine/components/engine_component.h"
#include "tests/engine/components/dataset_fixture.h"

namespace vesora::testing {
namespace {

// Checks which records a dataset shows or finds under a filter or a search, and where it stands
// afterwards. SetUp stores five towns whose values are picked so that a wrong comparison changes
// the result: a NULL country, an accented name, two names starting with "Par" and an integer
// beyond 32 bits. The filter tests switch Filtered on and read the records back through Column,
// while the Find and Locate tests leave it off and follow the current record. Column walks to the
// end, so a position has to be checked before it is called.
class DataSetFilters : public DataSetTest {
protected:
    void SetUp() override {
        Create("Villes", {{"Id", ftInteger}, {"Nom", ftString, 30}, {"Pays", ftString, 20}, {"Hab", ftInteger},
                          {"Note", ftMemo}, {"Big", ftLargeint}},
               {{"Cle", "Id", {ixPrimary, ixUnique}}, {"ParNom", "Nom", {ixCaseInsensitive}}});
        // The rows go in by ascending Id, so the primary order is the order of this list. Note
        // stays NULL throughout; the field is there for Locate to refuse.
        auto table = Open("Villes");
        const std::vector<std::vector<Variant>> rows = {
            {1, "Paris", "France", 2100000, Variant::Null(), int64_t{1} << 40},
            {2, "Lyon", "France", 520000, Variant::Null(), int64_t{2}},
            {3, "Genève", "Suisse", 200000, Variant::Null(), int64_t{3}},
            {4, "Parme", "Italie", 190000, Variant::Null(), int64_t{4}},
            {5, "abcdef", Variant::Null(), 1, Variant::Null(), int64_t{5}},
        };
        for (const auto& row : rows) AppendValues(*table, {"Id", "Nom", "Pays", "Hab", "Note", "Big"}, row);
    }
};

TEST_F(DataSetFilters, FilterTextAppliesOnlyWhileFiltered) {
    auto table = Open("Villes");
    // Moves off the first record, so that a filter text that moved the dataset would show.
    table->Next();
    table->SetFilter("Pays = 'France'");
    EXPECT_EQ(table->RecordCount(), 5) << "the text alone changes nothing";
    EXPECT_EQ(table->FieldByName("Id")->AsInteger(), 2) << "nor moves the dataset";
    table->SetFiltered(true);
    EXPECT_EQ(table->FieldByName("Id")->AsInteger(), 1) << "on the first record";
    EXPECT_EQ(Column(*table, "Nom"), (std::vector<std::string>{"Paris", "Lyon"}));

    // 'Par*' matches by prefix and gives Paris and Parme; with foNoPartialCompare the star no
    // longer does that and nothing matches. Case counts unless foCaseInsensitive is set. IS NULL
    // finds abcdef, the one town stored without a country.
    const struct {
        const char* Text;
        TFilterOptions Options;
        std::vector<std::string> Names;
    } cases[] = {
        {"Nom = 'Par*'", {}, {"Paris", "Parme"}},
        {"Nom = 'Par*'", {foNoPartialCompare}, {}},
        {"Nom = 'paris'", {}, {}},
        {"Nom = 'paris'", {foCaseInsensitive}, {"Paris"}},
        {"Hab > 500000 AND Pays <> 'Suisse'", {}, {"Paris", "Lyon"}},
        {"Pays IS NULL", {}, {"abcdef"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        // The dataset stays filtered, so the new options meet the previous text for a moment; the
        // result is read after both are set.
        table->SetFilterOptions(c.Options);
        table->SetFilter(c.Text);
        EXPECT_EQ(Column(*table, "Nom"), c.Names);
        EXPECT_EQ(table->GetExactRecordCount(), static_cast<int>(c.Names.size()));
    }
    // While the dataset is filtered, a text that cannot be parsed raises from SetFilter itself.
    EXPECT_NE(ErrorOf([&] { table->SetFilter("Nom = "); }), "");
    table->SetFiltered(false);
    EXPECT_EQ(table->RecordCount(), 5);
}

TEST_F(DataSetFilters, RecordCountsFollowFilterRecordCounts) {
    auto table = Open("Villes");
    table->SetFilter("Pays = 'France'");
    table->SetFiltered(true);
    // The table stays open and filtered while the flag changes, so both answers follow its current
    // value. With false, RecordCount gives the 5 stored records and GetExactRecordCount the 2 that
    // pass; with true, both would be 2 and the dataset no longer counts as sequenced.
    Engine.FilterRecordCounts = false;
    EXPECT_EQ(table->RecordCount(), 5);
    EXPECT_EQ(table->GetExactRecordCount(), 2);
    EXPECT_TRUE(table->IsSequenced());
    Engine.FilterRecordCounts = true;
    EXPECT_EQ(table->RecordCount(), 2);
    EXPECT_FALSE(table->IsSequenced());
}

TEST_F(DataSetFilters, FilterHandler) {
    auto table = Open("Villes");
    int calls = 0;
    table->SetOnFilterRecord([&](TDataSet* ds, bool& accept) {
        ++calls;
        // Keeps Genève (200000), Parme (190000) and abcdef (1). The text filter set further down
        // then takes out Genève.
        accept = ds->FieldByName("Hab")->AsInteger() < 300000;
    });
    EXPECT_EQ(calls, 0) << "an unfiltered dataset only keeps the handler";
    table->SetFiltered(true);
    EXPECT_EQ(Column(*table, "Id"), (std::vector<std::string>{"3", "4", "5"}));
    EXPECT_GT(calls, 0);
    table->SetFilter("Pays <> 'Suisse'");
    EXPECT_EQ(Column(*table, "Id"), (std::vector<std::string>{"4", "5"})) << "both filters apply (NULL <> 'Suisse' holds)";

    // A handler that raises: the error reaches the caller, nothing is accepted
    // because of it, and the dataset is back in browse state.
    table->SetFilter("");
    // The setter is the one call inside, so the error has to come out of it: on a filtered dataset
    // a new handler is run at once.
    const std::string error = ErrorOf([&] {
        table->SetOnFilterRecord([](TDataSet* ds, bool& accept) {
            // Accepts before raising, so a record let through despite the error would have this
            // value to blame.
            accept = true;
            if (ds->FieldByName("Id")->AsInteger() == 4) throw EDatabaseError("panne du filtre");
        });
    });
    EXPECT_EQ(error, "panne du filtre");
    EXPECT_EQ(table->State(), dsBrowse);
    // Filtered is still on, but with an empty text and no handler nothing is held back, which
    // shows the dataset is usable after the error.
    table->SetOnFilterRecord(nullptr);
    EXPECT_EQ(table->GetExactRecordCount(), 5);
}

TEST_F(DataSetFilters, FindHonoursTheFilterAndLeavesTheDatasetUnfiltered) {
    auto table = Open("Villes");
    table->SetFilter("Pays = 'France'");
    // The search applies the filter text although Filtered is off, and the count of 5 below shows
    // that it does not stay applied.
    EXPECT_TRUE(table->FindFirst());
    EXPECT_EQ(table->FieldByName("Nom")->AsString(), "Paris");
    EXPECT_FALSE(table->Filtered());
    EXPECT_EQ(table->GetExactRecordCount(), 5);
    EXPECT_TRUE(table->FindNext());
    EXPECT_EQ(table->FieldByName("Nom")->AsString(), "Lyon");
    // Lyon is the second and last French town, so there is no further match.
    EXPECT_FALSE(table->FindNext());
    EXPECT_EQ(table->FieldByName("Nom")->AsString(), "Lyon") << "a failed search stays";
    EXPECT_TRUE(table->FindLast());
    EXPECT_EQ(table->FieldByName("Nom")->AsString(), "Lyon");
    EXPECT_TRUE(table->FindPrior());
    EXPECT_EQ(table->FieldByName("Nom")->AsString(), "Paris");
    table->Next();
    EXPECT_EQ(table->FieldByName("Nom")->AsString(), "Lyon") << "the window follows the whole table";
}

TEST_F(DataSetFilters, LocateAndLookup) {
    auto table = Open("Villes");
    // ParNom ignores case, so "LYON" without loCaseInsensitive must fail even though the index
    // alone would match it. 52 is the start of 520000 as text but not as a number. A single value
    // for "Nom;Pays" leaves Pays to be searched as NULL, which fits abcdef. In UTF-8 "Genè" has 4
    // characters but 5 bytes, so a prefix measured in bytes would go wrong.
    const struct {
        const char* Case;
        std::string Fields;
        Variant Values;
        TLocateOptions Options;
        int Id;  // 0: not found
    } cases[] = {
        {"indexed, exact", "Nom", Variant("Lyon"), {}, 2},
        {"indexed, other case", "Nom", Variant("LYON"), {loCaseInsensitive}, 2},
        {"indexed, case kept", "Nom", Variant("LYON"), {}, 0},
        {"partial text", "Nom", Variant("abc"), {loPartialKey}, 5},
        {"partial off", "Nom", Variant("abc"), {}, 0},
        {"partial on an integer has no effect", "Hab", Variant(52), {loPartialKey}, 0},
        {"unindexed", "Hab", Variant(190000), {}, 4},
        {"two fields", "Pays;Hab", Variant(std::vector<Variant>{Variant("France"), Variant(520000)}), {}, 2},
        {"one value for two fields searches NULL", "Nom;Pays", Variant("abcdef"), {}, 5},
        {"large integer", "Big", Variant(int64_t{1} << 40), {}, 1},
        {"accented", "Nom", Variant("genève"), {loCaseInsensitive}, 3},
        // The first characters of a text count in characters, whichever road.
        {"accented prefix, case-blind (index)", "Nom", Variant("GENÈ"), {loPartialKey, loCaseInsensitive}, 3},
        {"accented prefix, case kept (scan)", "Nom", Variant("Genè"), {loPartialKey}, 3},
        {"accented prefix, another case kept", "Nom", Variant("genè"), {loPartialKey}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Case);
        // Starts from record 1, because a failed search must leave the dataset there.
        table->First();
        const bool found = table->Locate(c.Fields, c.Values, c.Options);
        EXPECT_EQ(found, c.Id != 0);
        EXPECT_EQ(table->FieldByName("Id")->AsInteger(), c.Id != 0 ? c.Id : 1);
    }

    std::string many;
    // Gives "Nom;Nom;..." with 129 names. The field exists, so it is the number of names that is
    // refused.
    for (int i = 0; i < 129; ++i) many += (i ? ";" : "") + std::string("Nom");
    EXPECT_EQ(ErrorOf([&] { table->Locate(many, Variant("x"), {}); }), "Too many fields for locate");
    EXPECT_EQ(ErrorOf([&] { table->Locate("", Variant("x"), {}); }), "Aucun champ indiqué pour la recherche");
    EXPECT_EQ(ErrorOf([&] { table->Locate("Note", Variant("x"), {}); }),
              "Le champ binaire « Note » ne peut pas servir à une recherche");
    EXPECT_EQ(table->State(), dsBrowse);

    // Stands away from Paris, which is record 1, so that a Lookup that moved the dataset would
    // show.
    table->Locate("Id", Variant(3), {});
    // Several result fields come back as an array in the order asked for; a search without a match
    // gives Null.
    EXPECT_EQ(table->Lookup("Nom", Variant("Paris"), "Pays;Hab").AsArray(),
              (std::vector<Variant>{Variant("France"), Variant(2100000)}));
    EXPECT_TRUE(table->Lookup("Nom", Variant("Rome"), "Pays").IsNull());
    EXPECT_EQ(table->FieldByName("Id")->AsInteger(), 3) << "Lookup does not move the dataset";
    // Reaching 4 shows that the position itself was kept, not just the field values on display.
    table->Next();
    EXPECT_EQ(table->FieldByName("Id")->AsInteger(), 4);
}

}  // namespace
}  // namespace vesora::testing
