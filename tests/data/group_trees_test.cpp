// The group tables of contacts, cards and favourites over the engine: their
// key range and order, the condition of a group's sub-tree, and the
// renumbering of groups with their parents and the records that point to
// them, whole or not at all.
#include <gtest/gtest.h>

#include <optional>

#include "foundation/options/comun.h"
#include "platform/db/field.h"
#include "platform/os/exceptions.h"
#include "tests/data/comun_scope.h"
#include "tests/data/engine_module_fixture.h"

namespace vesora::testing {
namespace {

// A progress bar that remembers what it was told.
class TRecordingProgress : public UtilVdb::TProgress {
public:
    void SetRange(int minimum, int maximum) override {
        Minimum = minimum;
        Max = maximum;
    }
    void SetPosition(int position) override { Current = position; }
    int Position() const override { return Current; }
    int Maximum() const override { return Max; }
    // -1 means "not told yet". The renumbering reports positions from 0 upwards, so a -1 left at
    // the end proves that the progress was not touched.
    int Minimum = -1, Max = -1, Current = -1;
};

// A group without a Parent gets no value in pPadre, which leaves the field null rather than 0.
struct TGroup {
    int Key;
    std::optional<int> Parent;
};

class TGroupTreesTest : public TEngineModuleTest {
protected:
    // The old key starts out equal to the key, and the name is built from the original key. The
    // name stays through a renumbering, so "Groupe 3" can still be found once its key is 7.
    void AddGroups(const char* table, const std::vector<TGroup>& groups) {
        std::vector<std::map<std::string, Variant>> rows;
        for (const TGroup& group : groups) {
            std::map<std::string, Variant> row{{"IdGrupo", group.Key},
                                               {"IdGrupoAnt", group.Key},
                                               {"Grupo", "Groupe " + std::to_string(group.Key)}};
            if (group.Parent) row["pPadre"] = *group.Parent;
            rows.push_back(row);
        }
        Insert(table, rows);
    }

    // Each group's key with its parent's (by the group's name, which stays),
    // and that its old key was forgotten.
    std::map<std::string, std::pair<int, std::optional<int>>> Groups(const char* table) {
        std::map<std::string, std::pair<int, std::optional<int>>> groups;
        auto open = Table(table);
        open->Open();
        for (open->First(); !open->Eof(); open->Next()) {
            // Null and 0 are kept apart, because a top group must still have a null parent after
            // its key has changed.
            const TField& parent = *open->FieldByName("pPadre");
            groups[open->FieldByName("Grupo")->AsString()] = {
                open->FieldByName("IdGrupo")->AsInteger(),
                parent.IsNull() ? std::nullopt : std::optional<int>(parent.AsInteger())};
            // Checked on every reading, before and after a run: a row whose two keys differ would
            // be a renumbering left half done.
            EXPECT_EQ(open->FieldByName("IdGrupoAnt")->AsInteger(),
                      open->FieldByName("IdGrupo")->AsInteger());
        }
        return groups;
    }

    // Each record's pointer by its title.
    std::map<std::string, int> Pointers(const char* table, const char* title, const char* pointer) {
        // Keyed by title, so the titles in a test have to be unique. A null pointer reads as 0
        // here and looks the same as "no group".
        std::map<std::string, int> pointers;
        auto open = Table(table);
        open->Open();
        for (open->First(); !open->Eof(); open->Next())
            pointers[open->FieldByName(title)->AsString()] = open->FieldByName(pointer)->AsInteger();
        return pointers;
    }

    TComunScope CommonUnit{Boxes};
    TRecordingProgress Progress;
};

// --- Keys and order
// --------------------------------------------------------------------------------------------

TEST_F(TGroupTreesTest, KeyRangeAndOrderOfAGroupTable) {
    // Each case is checked on a closed table, and then one on an open table, because the key
    // functions have to leave the table in the state they found it.
    struct TCase {
        const char* Name;
        std::vector<TGroup> Groups;
        int Min, Max;
        bool OutOfOrder;
    };
    // Gaps do no harm: 2, 3, 5 is in order. A key of 0 does, even though 0, 4 rises. An empty
    // table answers 0 for both ends and counts as in order.
    const TCase cases[] = {
        {"empty", {}, 0, 0, false},
        {"ascending with gaps", {{2, {}}, {3, 2}, {5, 3}}, 2, 5, false},
        {"a key of 0", {{0, {}}, {4, {}}}, 0, 4, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        auto groups = Table("BdGrupos");
        groups->Open();
        // Delete leaves the cursor on a remaining record, so the loop runs until none is left,
        // whatever rows the installer or the previous case put there.
        while (!groups->IsEmpty())
            groups->Delete();
        groups->Close();
        AddGroups("BdGrupos", c.Groups);
        TDataSet& table = Data("TblGrupos");
        EXPECT_EQ(Module->GetMinKeyId(table), c.Min);
        EXPECT_EQ(Module->GetMaxKeyId(table), c.Max);
        EXPECT_EQ(Module->IsTableOutOfOrder(table), c.OutOfOrder);
        EXPECT_FALSE(table.Active()) << "a closed table is closed again";
    }
    // An open table keeps its place.
    TDataSet& table = Data("TblGrupos");
    // The table still holds the last case, keys 0 and 4, so Last stands on 4. The order check has
    // to walk the rows and then return to that record with the controls enabled again.
    table.Open();
    table.Last();
    EXPECT_TRUE(Module->IsTableOutOfOrder(table));
    EXPECT_TRUE(table.Active());
    EXPECT_EQ(table.FieldByName("IdGrupo")->AsInteger(), 4);
    EXPECT_FALSE(table.ControlsDisabled());

    // Favourite groups count their ids per kind: in one index they do not rise.
    Insert("BdFavoritosGrupos",
           {{{"Tipo", 2}, {"IdGrupo", 1}}, {{"Tipo", 2}, {"IdGrupo", 2}}, {{"Tipo", 6}, {"IdGrupo", 1}}});
    // The keys run 1, 2, 1 over kinds 2 and 6, which counts as out of order when the table is read
    // as a whole. The maximum is the largest key, 2, and not that of the last row.
    EXPECT_TRUE(Module->IsTableOutOfOrder(Data("TblFavGrupos")));
    EXPECT_EQ(Module->GetMaxKeyId(Data("TblFavGrupos")), 2);
    // A table without a key field.
    Insert("BdFiestas", {{{"Anio", 2026}, {"Mes", 1}, {"Dia", 1}, {"Fiesta", "Jour de l'an"}}});
    // Without a key field the answers are the same as for an empty table: 0, 0 and in order.
    EXPECT_EQ(Module->GetMinKeyId(Data("TblFiestas")), 0);
    EXPECT_EQ(Module->GetMaxKeyId(Data("TblFiestas")), 0);
    EXPECT_FALSE(Module->IsTableOutOfOrder(Data("TblFiestas")));
}

// Stands in for the tree on screen: a flat list of nodes, each with its key and its parent's, in
// whatever order the test chooses.
class TFakeTree : public TGroupTreeView {
public:
    std::vector<TGroupNode> List;
    std::vector<TGroupNode> Nodes() const override { return List; }
};

// Children are listed before their parents on purpose. For group 3, one pass down the list meets 7
// before its parent 12 is known to belong and would lose it, so descendants must be found whatever
// the order of the nodes.
TEST_F(TGroupTreesTest, TheSubtreeConditionHoldsAGroupAndAllItsDescendants) {
    TFakeTree tree;
    // 3 > 12 > 7, 3 > 40; 5 > 9 apart; listed children first.
    tree.List = {{7, 12}, {12, 3}, {9, 5}, {40, 3}, {3, {}}, {5, {}}};
    // The keys are in text order, not numeric order: 12, 3, 40, 7.
    EXPECT_EQ(Module->BuildGroupSubtreeFilter(tree, 2, 3), "pGrupo in (12,3,40,7)");
    EXPECT_EQ(Module->BuildGroupSubtreeFilter(tree, 5, 12), "pGrupo in (12,7)");
    EXPECT_EQ(Module->BuildGroupSubtreeFilter(tree, 2, 7), "pGrupo in (7)");
    // A key that is not in the tree still gives a condition, on itself alone.
    EXPECT_EQ(Module->BuildGroupSubtreeFilter(tree, 2, 99), "pGrupo in (99)");
}

// --- Renumbering
// ----------------------------------------------------------------------------------------------

TEST_F(TGroupTreesTest, RenumbersGroupsParentsAndContacts) {
    // Two ways of choosing the new keys, each with a chain of three groups and contacts that point
    // to the first, to the last, to a missing group, to 0 and to nothing.
    struct TCase {
        const char* Name;
        std::vector<TGroup> Groups;
        std::vector<int> Renumbered;  // the new key of each group, in order
    };
    // New keys must not meet old ones while both are in the table. For 2, 3, 5 the keys 1 to 3
    // would collide with 2 and 3, so numbering starts after 5 and gives 6, 7, 8. For 10, 20, 30
    // the three new keys fit below 10, so 1, 2, 3 are used.
    const TCase cases[] = {
        {"keys not fewer than the smallest: above the largest", {{2, {}}, {3, 2}, {5, 3}}, {6, 7, 8}},
        {"keys that fit below the smallest", {{10, {}}, {20, 10}, {30, 20}}, {1, 2, 3}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Both tables are emptied for each case, since the contacts of the first one would
        // otherwise be counted in the second.
        for (const char* name : {"BdGrupos", "BdDirecc"}) {
            auto table = Table(name);
            table->Open();
            while (!table->IsEmpty())
                table->Delete();
            table->Close();
        }
        AddGroups("BdGrupos", c.Groups);
        Insert("BdDirecc", {{{"NOMBRE", "Premier"}, {"PGRUPO", c.Groups[0].Key}},
                            {{"NOMBRE", "Dernier"}, {"PGRUPO", c.Groups[2].Key}},
                            {{"NOMBRE", "Orphelin"}, {"PGRUPO", 99}},
                            {{"NOMBRE", "Sans groupe"}, {"PGRUPO", 0}},
                            {{"NOMBRE", "Jamais classé"}}});
        // Set beforehand, so that finding it cleared below is the work of a successful run.
        Comun::Options().GroupsOutOfOrder[1] = true;
        TDataSet& groups = Data("TblGrupos");
        // The groups and the contacts are both open when the renumbering starts, which is what
        // makes the checks on their state afterwards meaningful.
        groups.Open();
        TDataSet& contacts = Data("QryDireccion");
        Module->RebuildContactsQuery(contacts, 1, "", false);
        contacts.Open();
        int posts = 0;
        // The hook reaches the datasets made during the run, through which the contacts are
        // written. The posts of the three groups do not pass here, or the count would be well
        // above 4.
        Factory.OnMake = [&posts](TDataSet& made, const TModuleDataSet&) {
            made.AfterPost = [&posts](TDataSet*) { ++posts; };
        };
        Log.clear();

        EXPECT_TRUE(Module->RenumberModuleGroups(contacts, &Progress));
        // Removed at once, because it refers to the counter of this round.
        Factory.OnMake = nullptr;
        ASSERT_TRUE(Host.Handled.empty()) << Host.Handled.front();
        const auto& n = c.Renumbered;
        // Keys and parents have to move together. In the first case group 3 under 2 becomes 7
        // under 6, and the top group keeps its null parent.
        EXPECT_EQ(Groups("BdGrupos"), (std::map<std::string, std::pair<int, std::optional<int>>>{
                                          {"Groupe " + std::to_string(c.Groups[0].Key), {n[0], std::nullopt}},
                                          {"Groupe " + std::to_string(c.Groups[1].Key), {n[1], n[0]}},
                                          {"Groupe " + std::to_string(c.Groups[2].Key), {n[2], n[1]}}}));
        // The pointer to the missing group 99 ends as 0 instead of being left to match some new
        // key by chance.
        EXPECT_EQ(Pointers("BdDirecc", "NOMBRE", "PGRUPO"),
                  (std::map<std::string, int>{{"Premier", n[0]},
                                              {"Dernier", n[2]},
                                              {"Orphelin", 0},
                                              {"Sans groupe", 0},
                                              {"Jamais classé", 0}}));
        EXPECT_EQ(posts, 4) << "the contact already without a group is not written";
        EXPECT_FALSE(Comun::Options().GroupsOutOfOrder[1]);
        // The log was emptied just before the run, so this entry belongs to it: the changed option
        // is applied as well as cleared.
        EXPECT_NE(std::find(Log.begin(), Log.end(), "apply options"), Log.end());
        EXPECT_EQ(Progress.Minimum, 0);
        // The range is the number of contacts, all five, so the bar reaches its end even though
        // just four of them are written.
        EXPECT_EQ(Progress.Max, 5);
        EXPECT_EQ(Progress.Current, 5);
        EXPECT_TRUE(groups.Active()) << "the groups reopen";
        // The groups were open before the run and must come back open, but not held exclusively,
        // with their controls enabled.
        EXPECT_FALSE(dynamic_cast<TVdbTable&>(groups).Exclusive());
        EXPECT_FALSE(groups.ControlsDisabled());
        EXPECT_TRUE(contacts.Active());
        EXPECT_FALSE(Module->DbVesoraBds->InTransaction());
        // Closed again before the next round empties and refills the underlying tables.
        groups.Close();
        contacts.Close();
    }
}

// The same rules for cards, with no progress to report to: two groups, 4 and 7, fit below 4 and
// become 1 and 2. The parent 4 turns into 1, and the card that pointed to 7 now points to 2.
TEST_F(TGroupTreesTest, RenumbersCardGroups) {
    Empty("BdFichasGrupos");  // the groups are the test's own
    AddGroups("BdFichasGrupos", {{4, {}}, {7, 4}});
    Insert("BdFichas", {{{"Descripcion", "Carte"}, {"PGrupo", 7}}});
    EXPECT_TRUE(Module->RenumberModuleGroups(Data("QryFichas"), nullptr));
    EXPECT_EQ(Groups("BdFichasGrupos"), (std::map<std::string, std::pair<int, std::optional<int>>>{
                                            {"Groupe 4", {1, std::nullopt}}, {"Groupe 7", {2, 1}}}));
    EXPECT_EQ(Pointers("BdFichas", "Descripcion", "PGrupo"), (std::map<std::string, int>{{"Carte", 2}}));
    // Another query renumbers nothing.
    EXPECT_FALSE(Module->RenumberModuleGroups(Data("QryDiario"), nullptr));
}

// Groups, parents and contacts must change in one transaction. The failure is placed on each
// contact in turn, and after each the tables are compared with what was read at the start.
TEST_F(TGroupTreesTest, AFailureHalfWayLeavesGroupsAndContactsAsTheyWere) {
    AddGroups("BdGrupos", {{2, {}}, {3, 2}, {5, 3}});
    Insert("BdDirecc", {{{"NOMBRE", "Alpha"}, {"PGRUPO", 2}},
                        {{"NOMBRE", "Bravo"}, {"PGRUPO", 3}},
                        {{"NOMBRE", "Charlie"}, {"PGRUPO", 5}}});
    const auto groupsBefore = Groups("BdGrupos");
    const auto contactsBefore = Pointers("BdDirecc", "NOMBRE", "PGRUPO");
    Comun::Options().GroupsOutOfOrder[1] = true;
    Data("TblGrupos").Open();
    // At 1 no contact has been written yet, while at 3 two have, so the rollback has to undo
    // contacts as well as groups.
    for (int failAt : {1, 2, 3}) {
        SCOPED_TRACE(failAt);
        int posts = 0;
        Factory.OnMake = [&](TDataSet& made, const TModuleDataSet&) {
            // Throwing before the post keeps that record from being stored, as a full disk would.
            made.BeforePost = [&](TDataSet*) {
                if (++posts == failAt) throw Exception("disque plein");
            };
        };
        Host.Handled.clear();
        // The exception does not reach the caller: the run answers false, and the text goes to the
        // host as a single message.
        EXPECT_FALSE(Module->RenumberModuleGroups(Data("QryDireccion"), &Progress));
        Factory.OnMake = nullptr;
        EXPECT_EQ(Host.Handled,
                  (std::vector<std::string>{
                      "Erreur lors de la mise à jour de l'index de la base de données de \"Adresses\": "
                      "disque plein"}));
        EXPECT_EQ(Groups("BdGrupos"), groupsBefore);
        EXPECT_EQ(Pointers("BdDirecc", "NOMBRE", "PGRUPO"), contactsBefore);
        // The mark stays set, so the groups still count as due for renumbering.
        EXPECT_TRUE(Comun::Options().GroupsOutOfOrder[1]);
        EXPECT_TRUE(Data("TblGrupos").Active());
        EXPECT_FALSE(Module->DbVesoraBds->InTransaction());
    }
    // And the next run does it whole.
    EXPECT_TRUE(Module->RenumberModuleGroups(Data("QryDireccion"), nullptr));
    EXPECT_EQ(Pointers("BdDirecc", "NOMBRE", "PGRUPO"),
              (std::map<std::string, int>{{"Alpha", 6}, {"Bravo", 7}, {"Charlie", 8}}));
}

// --- Favourites
// ----------------------------------------------------------------------------------------------

class TFavouriteGroupsTest : public TGroupTreesTest {
protected:
    // The records cover each fate of a pointer: "Vacances" and "Journal" point to groups that
    // exist, "Perdu" to a group 7 that kind 2 does not have, and the records of kinds 0 and 1 must
    // be left as they are.
    TFavouriteGroupsTest() {
        // Kind 2 holds an id of 0: out of order. Kinds 0 and 1 are the
        // program's own and never renumbered.
        Insert("BdFavoritosGrupos", {{{"Tipo", 0}, {"IdGrupo", 1}, {"IdGrupoAnt", 1}, {"Grupo", "Programme"}},
                                     {{"Tipo", 2}, {"IdGrupo", 0}, {"IdGrupoAnt", 0}, {"Grupo", "Dossiers"}},
                                     {{"Tipo", 2}, {"IdGrupo", 4}, {"IdGrupoAnt", 4}, {"Grupo", "Photos"}},
                                     {{"Tipo", 2}, {"IdGrupo", 9}, {"IdGrupoAnt", 9}, {"Grupo", "Musique"}},
                                     {{"Tipo", 6}, {"IdGrupo", 1}, {"IdGrupoAnt", 1}, {"Grupo", "Sites"}},
                                     {{"Tipo", 6}, {"IdGrupo", 2}, {"IdGrupoAnt", 2}, {"Grupo", "Presse"}}});
        Insert("BdFavoritos", {{{"Tipo", 2}, {"pGrupo", 4}, {"sDescripcion", "Vacances"}},
                               {{"Tipo", 2}, {"pGrupo", 7}, {"sDescripcion", "Perdu"}},
                               {{"Tipo", 6}, {"pGrupo", 1}, {"sDescripcion", "Journal"}},
                               {{"Tipo", 0}, {"pGrupo", 0}, {"sDescripcion", "Adresses"}},
                               {{"Tipo", 1}, {"pGrupo", 5}, {"sDescripcion", "Famille"}}});
        for (const char* name : {"TblFavoritos", "TblFavGrupos"})
            Data(name).Open();
    }

    // Reads the module's own open table, not a separate one, so a filter left switched on by the
    // renumbering would show up as missing rows. The old key is returned beside the new one, as
    // both must agree at the end.
    std::map<std::string, std::pair<int, int>> FavouriteGroups() {
        std::map<std::string, std::pair<int, int>> groups;
        TDataSet& table = Data("TblFavGrupos");
        for (table.First(); !table.Eof(); table.Next())
            groups[table.FieldByName("Grupo")->AsString()] = {table.FieldByName("IdGrupo")->AsInteger(),
                                                              table.FieldByName("IdGrupoAnt")->AsInteger()};
        return groups;
    }
    // The same approach for the favourites, by description, which therefore has to be unique over
    // all kinds.
    std::map<std::string, int> Favourites() {
        std::map<std::string, int> favourites;
        TDataSet& table = Data("TblFavoritos");
        for (table.First(); !table.Eof(); table.Next())
            favourites[table.FieldByName("sDescripcion")->AsString()] =
                table.FieldByName("pGrupo")->AsInteger();
        return favourites;
    }
};

TEST_F(TFavouriteGroupsTest, RenumbersTheGroupsOfEachKindAboveOne) {
    // The filter text is set but not switched on. The run needs its own view of the table and must
    // put back both the text and the switched-off state.
    Data("TblFavoritos").SetFilter("NumAccesos > 0");
    Module->RenumberFavouriteGroups(&Progress);
    EXPECT_TRUE(Host.Handled.empty()) << Host.Handled.front();
    // The filters of both tables are back.
    EXPECT_EQ(Data("TblFavoritos").Filter(), "NumAccesos > 0");
    EXPECT_FALSE(Data("TblFavoritos").Filtered());
    EXPECT_FALSE(Data("TblFavGrupos").Filtered());
    // Each kind is numbered by itself. Kind 2 has 0, 4, 9, whose smallest key leaves no room
    // below, so it goes on from 9 with 10, 11, 12. Kind 6 has 1 and 2 and goes on with 3 and 4,
    // although its own keys were in order. Kind 0 keeps its 1.
    EXPECT_EQ(FavouriteGroups(), (std::map<std::string, std::pair<int, int>>{{"Programme", {1, 1}},
                                                                             {"Dossiers", {10, 10}},
                                                                             {"Photos", {11, 11}},
                                                                             {"Musique", {12, 12}},
                                                                             {"Sites", {3, 3}},
                                                                             {"Presse", {4, 4}}}));
    // The new key is looked up within the favourite's own kind: group 4 of kind 2 becomes 11, and
    // group 1 of kind 6 becomes 3 without touching group 1 of kind 0. "Perdu" falls back to 0,
    // while "Famille" of kind 1 keeps its 5.
    EXPECT_EQ(Favourites(),
              (std::map<std::string, int>{
                  {"Vacances", 11}, {"Perdu", 0}, {"Journal", 3}, {"Adresses", 0}, {"Famille", 5}}));
    // Three of the five favourites belong to kinds 2 and 6; the other two are not counted.
    EXPECT_EQ(Progress.Max, 3);
    EXPECT_EQ(Progress.Current, 3);
    EXPECT_EQ(dynamic_cast<UtilVdb::TIndexedDataSet&>(Data("TblFavoritos")).IndexName(), "IndAccesos");

    // In order now: nothing more happens.
    Progress = TRecordingProgress();
    // The keys still fall from 12 in kind 2 to 3 in kind 6, so the check that stops this run has
    // to compare keys within a kind and not over the whole table.
    Module->RenumberFavouriteGroups(&Progress);
    EXPECT_EQ(Progress.Max, -1);
    EXPECT_EQ(Favourites()["Vacances"], 11);
}

TEST_F(TFavouriteGroupsTest, AFailureHalfWayLeavesEveryFavouriteOnItsGroup) {
    const auto groupsBefore = FavouriteGroups();
    const auto favouritesBefore = Favourites();
    int posts = 0;
    // The handler sits on the module's own table, because the favourites are written through it.
    // Failing on the second post means one favourite has already been moved and has to be moved
    // back.
    Data("TblFavoritos").BeforePost = [&posts](TDataSet*) {
        if (++posts == 2) throw Exception("disque plein");
    };
    Module->RenumberFavouriteGroups(&Progress);
    EXPECT_EQ(Host.Handled,
              (std::vector<std::string>{
                  "Erreur lors de la mise à jour de l'index de la base de données de \"Favoris\": "
                  "disque plein"}));
    // These readings need both tables to be open still, so a failed run must not leave them
    // closed.
    EXPECT_EQ(FavouriteGroups(), groupsBefore);
    EXPECT_EQ(Favourites(), favouritesBefore);
    EXPECT_FALSE(Module->DbVesoraBds->InTransaction());
    // The next check still finds them out of order, and the next run does it.
    Data("TblFavoritos").BeforePost = nullptr;
    Host.Handled.clear();
    Module->RenumberFavouriteGroups(nullptr);
    EXPECT_TRUE(Host.Handled.empty());
    // 11 is the key an undisturbed run gives, which shows that kind 2 was back at 0, 4, 9 when
    // this one began.
    EXPECT_EQ(Favourites()["Vacances"], 11);
}

}  // namespace
}  // namespace vesora::testing
