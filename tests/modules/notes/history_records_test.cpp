// History entries and cards on the engine's own tables, over a data
// directory fresh from the installer: composed filters select the rows they
// name, parents' counts are settled, copies get attachments of their own,
// and a card goes with its history and attachments or not at all.
#include <gtest/gtest.h>

#include <set>

#include "foundation/util_vdb.h"
#include "modules/notes/card_records.h"
#include "modules/notes/cards_rules.h"
#include "modules/notes/history_records.h"
#include "modules/notes/history_rules.h"
#include "tests/data/engine_module_fixture.h"

namespace vesora::testing {
namespace {

using TOwner = std::pair<int, int>;

// The helpers insert rows straight into the tables and read them back through a table they open
// and close themselves, so a check sees what was stored and not what a module data set still
// holds. The base class supplies Insert, Table, Data, Module and Boxes. In the rows written here
// module 2 means a contact, module 5 a card, and module 0 marks an attachment that belongs to a
// history entry.
class THistoryRecordsTest : public TEngineModuleTest {
protected:
    // Contact 1 "Martin" and card 1 "Martin" share id and name; a second
    // contact; three groups of notes.
    void SetUp() override {
        // Martin claims three entries although no history row exists yet. The settling test needs
        // this wrong count to see it corrected to 0.
        Contacts = Insert("BdDirecc", {{{"NOMBRE", Variant(std::string("Martin"))}, {"NumHistoriales", Variant(3)}},
                                       {{"NOMBRE", Variant(std::string("Dubois"))}}});
        Cards = Insert("BdFichas", {{{"Descripcion", Variant(std::string("Martin"))}, {"PGrupo", Variant(1)}}});
        // With different ids, a filter that forgot the module would still pick the right rows, and
        // the tests would prove nothing. A fatal failure in SetUp keeps the test body from
        // running.
        ASSERT_EQ(Contacts[0], Cards[0]) << "the fixture needs a contact and a card with one id";
    }

    // Writes the row directly, without PostEntry, so no count is touched and no attachment is
    // copied. Returns the id of the new row.
    int AddNote(int module, int owner, int group, const std::string& text) {
        return Insert("BdHistorial", {{{"pFuncion", Variant(module)},
                                       {"pRegistro", Variant(owner)},
                                       {"pGrupo", Variant(group)},
                                       {"sDescripcion", Variant(text)}}})[0];
    }
    // Inserts count identical rows for one owner. For an attachment of a history entry, pass
    // module 0 and the entry's id.
    void AddBlobs(int module, int owner, int count) {
        std::vector<std::map<std::string, Variant>> rows(
            count, {{"pFuncion", Variant(module)}, {"pRegistro", Variant(owner)}, {"TipoBlob", Variant(2)}});
        Insert("BdBlobs", rows);
    }
    // Each row gives one (module, id) pair, and the multiset keeps repeats: a card with two
    // attachments appears twice, so a lost or doubled copy shows up in the comparison.
    std::multiset<TOwner> Owners(const std::string& name) {
        auto table = Table(name);
        table->Open();
        std::multiset<TOwner> owners;
        for (table->First(); !table->Eof(); table->Next())
            owners.emplace(table->FieldByName("pFuncion")->AsInteger(), table->FieldByName("pRegistro")->AsInteger());
        table->Close();
        return owners;
    }
    // A missing id is reported as a test failure here; the return value does not signal it.
    int StoredCount(const std::string& table, int id) {
        auto t = Table(table);
        t->Open();
        EXPECT_TRUE(t->Locate("IdRegistro", Variant(id), {}));
        const int count = t->FieldByName("NumHistoriales")->AsInteger();
        t->Close();
        return count;
    }
    // Unlike StoredCount, this makes no expectation about the row, because an absent card is a
    // valid answer after a delete.
    bool CardStored(int id) {
        auto t = Table("BdFichas");
        t->Open();
        const bool found = t->Locate("IdRegistro", Variant(id), {});
        t->Close();
        return found;
    }
    // The descriptions the history shows under a filter.
    std::set<std::string> Shown(const std::string& filter) {
        TDataSet& history = Data("TblHistorial");
        history.SetFilter(filter);
        history.SetFiltered(true);
        // The first call in a test opens the set with the filter already in place. Later calls
        // find it open and change just the filter, so one test can compare several filters in
        // turn.
        if (!history.Active()) history.Open();
        std::set<std::string> shown;
        for (history.First(); !history.Eof(); history.Next()) shown.insert(history.FieldByName("sDescripcion")->AsString());
        return shown;
    }
    // The contacts query on one contact, as the module window leaves it.
    TDataSet& ContactQuery(int id) {
        // The cursor must stand on the contact before the history functions run:
        // AddOneToHistoryCount receives nothing but this data set, and SettleRecordHistory is
        // called right after positioning it.
        TDataSet& contacts = *Module->GetModuleQuery(2);
        if (!contacts.Active()) contacts.Open();
        EXPECT_TRUE(contacts.Locate("IdRegistro", Variant(id), {}));
        return contacts;
    }

    // Ids in insertion order: Contacts[0] is Martin, Contacts[1] is Dubois, and Cards[0] is the
    // single card.
    std::vector<int> Contacts, Cards;
};

// Each row tests one part of the first filter: "contact g4" differs from the wanted row by its
// group, "card g3" by its module, and "other contact" by its record id. Dropping a part would let
// one of them through.
TEST_F(THistoryRecordsTest, ComposedFiltersSelectTheRowsTheyName) {
    AddNote(2, Contacts[0], 3, "contact g3");
    AddNote(2, Contacts[0], 4, "contact g4");
    AddNote(5, Cards[0], 3, "card g3");
    AddNote(2, Contacts[1], 3, "other contact");
    // Plays the part of the parents list: the whole-history filter asks it whether the chosen
    // parent is still there.
    const std::set<std::pair<int, int>> parents = {{2, Contacts[0]}, {5, Cards[0]}, {2, Contacts[1]}};
    const auto listed = [&](const Historial::TParentRef& p) { return parents.count({p.Module, p.RecordId}) != 0; };

    Historial::TRecordHistoryFilter one{Historial::OwnerFilter(2, Contacts[0]), 3, ""};
    EXPECT_EQ(Shown(one.Text()), (std::set<std::string>{"contact g3"}));
    // Without the group, the user's condition is what removes "contact g4". The owner part must
    // still hold, since the card's note and the other contact's note both satisfy that condition.
    one.Group.reset();
    one.User = "sDescripcion <> 'contact g4'";
    EXPECT_EQ(Shown(one.Text()), (std::set<std::string>{"contact g3"}));

    Historial::TWholeHistoryFilter whole;
    whole.ChooseParent({5, Cards[0]});
    EXPECT_EQ(Shown(whole.Text(listed)), (std::set<std::string>{"card g3"})) << "same id and name, told apart";
    // Module 2 drops the card chosen above as parent, so the filter comes down to module and
    // group, and the group 3 notes of both contacts appear.
    whole.ChooseModule(2);
    whole.ChooseGroup(3);
    EXPECT_EQ(Shown(whole.Text(listed)), (std::set<std::string>{"contact g3", "other contact"}));
}

TEST_F(THistoryRecordsTest, TheParentsCountIsSettledWhenTheWindowCloses) {
    TDataSet& history = Data("TblHistorial");
    history.Open();
    // Two added, one deleted, while the window was open.
    for (const char* text : {"Appel", "Visite"}) {
        // StartRow with false begins a new row instead of a copy, so the test fills in the owner,
        // group and title itself. The 0 given to PostEntry means there is no source entry whose
        // attachments should be copied.
        Historial::StartRow(history, false);
        history.FieldByName("pFuncion")->SetAsInteger(2);
        history.FieldByName("pRegistro")->SetAsInteger(Contacts[1]);
        history.FieldByName("pGrupo")->SetAsInteger(1);
        history.FieldByName("sDescripcion")->SetAsString(text);
        Historial::PostEntry(*Module, history, 0);
    }
    // DeleteEntry works on the current row, so the cursor is put on the entry first.
    ASSERT_TRUE(history.Locate("sDescripcion", Variant(std::string("Appel")), {}));
    Historial::DeleteEntry(*Module, history);
    EXPECT_EQ(StoredCount("BdDirecc", Contacts[1]), 0) << "nothing written while the window was open";

    ContactQuery(Contacts[1]);
    // The result tells whether a count was written: two added less one deleted makes 1, which
    // differs from the stored 0. The second call finds 1 already there and returns false.
    EXPECT_TRUE(Historial::SettleRecordHistory(*Module, 2, Contacts[1]));
    EXPECT_EQ(StoredCount("BdDirecc", Contacts[1]), 1);
    EXPECT_FALSE(Historial::SettleRecordHistory(*Module, 2, Contacts[1])) << "the same count is not written again";

    // A record whose count says 3 but has no entry gets 0.
    ContactQuery(Contacts[0]);
    EXPECT_TRUE(Historial::SettleRecordHistory(*Module, 2, Contacts[0]));
    EXPECT_EQ(StoredCount("BdDirecc", Contacts[0]), 0);

    // An add made by an editor that opened the history itself counts one more.
    Historial::AddOneToHistoryCount(ContactQuery(Contacts[0]));
    EXPECT_EQ(StoredCount("BdDirecc", Contacts[0]), 1);
}

// The two sources share owner, group and title, and the copies are made one right after the other.
// A copy looked up again by such values could be mistaken for its twin, so the test checks ids and
// attachment owners.
TEST_F(THistoryRecordsTest, TwoCopiesOfOneTitleWithinASecondEachGetTheirOwnSheet) {
    const int first = AddNote(2, Contacts[0], 1, "Appel");
    const int second = AddNote(2, Contacts[0], 1, "Appel");
    AddNote(2, Contacts[0], 1, "Visite");  // the last row: a copy never starts from it
    AddBlobs(0, first, 1);
    AddBlobs(0, second, 1);
    TDataSet& history = Data("TblHistorial");
    history.Open();
    std::vector<int> copies;
    for (int source : {first, second}) {
        // StartRow with true copies the current row, so the cursor has to be on the source each
        // time, even after the previous copy was posted.
        ASSERT_TRUE(history.Locate("IdRegistro", Variant(source), {}));
        Historial::StartRow(history, true);
        EXPECT_EQ(history.FieldByName("sDescripcion")->AsString(), "Appel") << "the copy starts from its source";
        copies.push_back(Historial::PostEntry(*Module, history, source));
    }
    ASSERT_EQ(copies.size(), 2u);
    EXPECT_NE(copies[0], copies[1]);
    // Four entries with one attachment each. Had both copies been attached to the same id, one
    // pair would appear twice and another would be missing.
    EXPECT_EQ(Owners("BdBlobs"), (std::multiset<TOwner>{{0, first}, {0, second}, {0, copies[0]}, {0, copies[1]}}));
    EXPECT_TRUE(Boxes.Shown.empty()) << "no \"Enregistrement non trouvé\"";
}

TEST_F(THistoryRecordsTest, ACopiedCardHasItsOwnAttachmentsNoHistoryAndACountOfZero) {
    AddNote(5, Cards[0], 1, "card note");
    AddBlobs(5, Cards[0], 2);
    TDataSet& cards = Data("QryFichas");
    cards.Open();
    ASSERT_TRUE(cards.Locate("IdRegistro", Variant(Cards[0]), {}));
    cards.Edit();
    // The carriage returns, including the last one, are part of the value and must reach the copy
    // unchanged.
    cards.FieldByName("mConfidencial")->SetAsString("Banque\r123\r4567\r89\r");
    // AddNote left the count alone, so it is set to 1 by hand. A zero in the copy then proves a
    // reset and not a value that was zero all along.
    cards.FieldByName("NumHistoriales")->SetAsInteger(1);
    cards.Post();

    Fichas::AppendCopyOfCard(cards);
    // The source id tells PostCard whose attachments to duplicate, and the new card's id comes
    // back. It must be greater than the source's, so the original was not overwritten.
    const int copy = Fichas::PostCard(*Module, cards, Cards[0]);
    ASSERT_GT(copy, Cards[0]);
    EXPECT_EQ(StoredCount("BdFichas", copy), 0);
    EXPECT_EQ(Owners("BdHistorial"), (std::multiset<TOwner>{{5, Cards[0]}})) << "history is not copied";
    EXPECT_EQ(Owners("BdBlobs"), (std::multiset<TOwner>{{5, Cards[0]}, {5, Cards[0]}, {5, copy}, {5, copy}}));
    // The copy is read back from the table, so the comparison covers the stored text.
    auto table = Table("BdFichas");
    table->Open();
    ASSERT_TRUE(table->Locate("IdRegistro", Variant(copy), {}));
    EXPECT_EQ(table->FieldByName("mConfidencial")->AsString(), "Banque\r123\r4567\r89\r");
    EXPECT_EQ(table->FieldByName("Descripcion")->AsString(), "Martin");
    table->Close();
}

TEST_F(THistoryRecordsTest, ACardGoesWithItsHistoryAndAttachmentsOrNotAtAll) {
    const int firstNote = AddNote(5, Cards[0], 1, "un");
    AddNote(5, Cards[0], 1, "deux");
    AddBlobs(5, Cards[0], 2);
    // This attachment hangs on the entry, not on the card, so deleting the card has to reach it
    // through the entry's id.
    AddBlobs(0, firstNote, 1);
    AddNote(2, Contacts[0], 1, "contact's own");
    // Taken before the failing delete, so that afterwards both tables can be compared row for row
    // by owner.
    const auto notes = Owners("BdHistorial");
    const auto blobs = Owners("BdBlobs");
    TDataSet& cards = Data("QryFichas");
    cards.Open();
    ASSERT_TRUE(cards.Locate("IdRegistro", Variant(Cards[0]), {}));

    {
        // Another program holds the history: the history step fails.
        THolder holder(Host.Directory, "BdHistorial");
        // Keeps the wait short: the history table stays held for this whole block, so more retries
        // could not succeed.
        Module->SesionBds->SetLockRetryCount(1);
        TLockErrorModeGuard silent(2);
        EXPECT_ANY_THROW(Fichas::DeleteCard(*Module, cards));
        // A failed delete may leave the set outside browse state, and the pending change is
        // dropped before it is closed and reopened below.
        if (cards.State() != dsBrowse) cards.Cancel();
    }
    // Attachments are compared as well as entries: a failure in the history step must also undo
    // whatever was done to the other tables.
    EXPECT_EQ(Owners("BdHistorial"), notes);
    EXPECT_EQ(Owners("BdBlobs"), blobs);
    EXPECT_TRUE(CardStored(Cards[0])) << "the card is still there";

    // Reopening reads the rows afresh and loses the position, hence the second Locate before
    // deleting.
    cards.Close();
    cards.Open();
    ASSERT_TRUE(cards.Locate("IdRegistro", Variant(Cards[0]), {}));
    Fichas::DeleteCard(*Module, cards);
    // The contact's own note is the one row left. All three attachments are gone, two of the card
    // and one of its entry.
    EXPECT_EQ(Owners("BdHistorial"), (std::multiset<TOwner>{{2, Contacts[0]}}));
    EXPECT_TRUE(Owners("BdBlobs").empty());
    EXPECT_FALSE(CardStored(Cards[0]));
}

}  // namespace
}  // namespace vesora::testing
