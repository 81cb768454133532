// History notes and attachments follow their owner: deleting a record's or a
// module's notes takes each note's attachments along, attachments go by
// record or by whole module and never by accident for an id of 0, and a
// deletion stopped half-way by another process's lock leaves every row in
// place. On the engine's own tables, over a data directory from the installer.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <cstring>
#include <set>
#include <stdexcept>
#include <tuple>

#include "engine/core/data_table.h"
#include "foundation/util_vdb.h"
#include "engine/tables/data_cursor.h"
#include "tests/data/engine_module_fixture.h"

namespace vesora::testing {
namespace {

// (pFuncion, pRegistro) of an attachment or a note.
using TOwner = std::pair<int, int>;

// Another process's work: editing the record of the table whose IdRegistro
// is id, held until released.
TOtherProcess::TWork EditsRecord(const std::string& table, int id) {
    // Both captures are copies: the lambda is run by TOtherProcess after EditsRecord has returned,
    // when a reference to table could point at a string that is gone.
    return [table, id](TDataDirectory& folder, const TOtherProcess::THold& hold) {
        TDataCursor cursor(folder);
        cursor.SetTableName(table);
        cursor.OpenCursor();
        std::vector<uint8_t> record(static_cast<std::size_t>(cursor.GetRecordSize()));
        std::vector<uint8_t> value(16);
        const int32_t field = cursor.GetFieldDescByName("IdRegistro").FieldNo;
        cursor.SetToBegin();
        // The rows are read one after another until GetNextRecord returns something other than 0.
        // A row whose id cannot be read keeps found at 0, so it matches no real id. Four bytes are
        // copied because the id is compared as an int32_t.
        while (cursor.GetNextRecord(record.data()) == 0) {
            int32_t found = 0;
            if (cursor.GetFieldValue(field, record.data(), value.data())) std::memcpy(&found, value.data(), 4);
            if (found == id) {
                // The matching row is read once more with the flag set before hold() is called.
                // Since hold() runs inside the work, the cursor stays open on that row for as long
                // as the hold lasts.
                cursor.GetCurRecord(record.data(), true);
                hold();
                return;
            }
        }
        // Leaving the loop means that no row has this id. Returning quietly would let the test go
        // on with nothing held, and its result would then say nothing about locks.
        throw std::runtime_error("no such record");
    };
}

// A row is tied to its owner by the pair (pFuncion, pRegistro). A contact's notes carry (2,
// contact id) and a card's (5, card id); a note's attachments carry (0, note id). SetUp leaves 5
// notes and 14 attachments, of which 8 belong to notes and 6 to the contacts and the card, and the
// expectations below are worked out from these.
class THistoryLinksTest : public TEngineModuleTest {
protected:
    // Two contacts and a card; the first contact has three notes with two
    // attachments each, the second one note with one attachment, the card a
    // note; the contacts and the card have attachments of their own.
    void SetUp() override {
        // The owners go in first, since their ids are needed for the notes, and the notes' ids for
        // the attachments. The tests count on the ids coming back in row order: Contacts[0] is
        // Martin, Contacts[1] is Dubois.
        Contacts = Insert("BdDirecc", {{{"NOMBRE", Variant(std::string("Martin"))}},
                                       {{"NOMBRE", Variant(std::string("Dubois"))}}});
        Cards = Insert("BdFichas", {{{"Descripcion", Variant(std::string("Clés"))}}});
        FirstNotes = AddNotes(2, Contacts[0], 3);
        SecondNotes = AddNotes(2, Contacts[1], 1);
        CardNotes = AddNotes(5, Cards[0], 1);
        for (int note : FirstNotes) AddBlobs(0, note, 2);
        AddBlobs(0, SecondNotes[0], 1);
        AddBlobs(0, CardNotes[0], 1);
        AddBlobs(2, Contacts[0], 2);
        AddBlobs(2, Contacts[1], 1);
        AddBlobs(5, Cards[0], 3);
    }

    // Gives back the ids of the new notes, because attachments hang on a note by that id and not
    // by the note's own owner.
    std::vector<int> AddNotes(int module, int owner, int count) {
        std::vector<std::map<std::string, Variant>> rows;
        for (int i = 0; i < count; ++i)
            rows.push_back({{"pFuncion", Variant(module)},
                            {"pRegistro", Variant(owner)},
                            {"sDescripcion", Variant("note " + std::to_string(i))}});
        return Insert("BdHistorial", rows);
    }

    void AddBlobs(int module, int owner, int count) {
        std::vector<std::map<std::string, Variant>> rows;
        for (int i = 0; i < count; ++i)
            rows.push_back({{"pFuncion", Variant(module)}, {"pRegistro", Variant(owner)}, {"TipoBlob", Variant(2)}});
        Insert("BdBlobs", rows);
    }

    // The owners of every row of a table, one entry per row.
    std::multiset<TOwner> Owners(const std::string& name) {
        // Tests call this while TblHistorial is open with a filter and still expect the rows of
        // all modules, so the reading must not go through that filtered data set.
        auto table = Table(name);
        table->Open();
        std::multiset<TOwner> owners;
        for (table->First(); !table->Eof(); table->Next())
            owners.emplace(table->FieldByName("pFuncion")->AsInteger(), table->FieldByName("pRegistro")->AsInteger());
        table->Close();
        return owners;
    }

    // Ids in the order of insertion, filled again by SetUp for each test.
    std::vector<int> Contacts, Cards, FirstNotes, SecondNotes, CardNotes;
};

// Takes away all rows of an owner, duplicates included: with {2, Contacts[0]} in gone, both of
// that contact's attachments disappear. The multiset comes in by value, so the caller's snapshot
// stays whole for later comparisons. erase returns the next position, which keeps the loop valid
// after a removal.
std::multiset<TOwner> Without(std::multiset<TOwner> owners, const std::set<TOwner>& gone) {
    for (auto it = owners.begin(); it != owners.end();) it = gone.contains(*it) ? owners.erase(it) : std::next(it);
    return owners;
}

// The contact's 3 notes go, and with them the 6 attachments stored under (0, note id); 8 of the 14
// attachments stay. The contact's own two are stored under (2, contact id) and must not be caught
// by the same deletion.
TEST_F(THistoryLinksTest, DeletingARecordsHistoryTakesEachNotesAttachmentsAndNothingElse) {
    const auto notes = Owners("BdHistorial");
    const auto blobs = Owners("BdBlobs");
    Module->DeleteRecordHistory(2, Contacts[0]);
    EXPECT_EQ(Owners("BdHistorial"), Without(notes, {{2, Contacts[0]}}));
    std::set<TOwner> gone;
    for (int note : FirstNotes) gone.emplace(0, note);
    EXPECT_EQ(Owners("BdBlobs"), Without(blobs, gone)) << "the record's own attachments stay";
    EXPECT_FALSE(Data("TblHistorialBorrar").Active());
}

// Four notes and their 7 attachments go. The card's note has its attachment under pFuncion 0 as
// well, so attachments have to be picked by note id: taking all those of pFuncion 0 would also
// remove that one.
TEST_F(THistoryLinksTest, DeletingAModulesHistoryLeavesTheOtherModules) {
    const auto blobs = Owners("BdBlobs");
    Module->DeleteModuleHistory(2);
    EXPECT_EQ(Owners("BdHistorial"), (std::multiset<TOwner>{{5, Cards[0]}}));
    std::set<TOwner> gone{{0, SecondNotes[0]}};
    for (int note : FirstNotes) gone.emplace(0, note);
    EXPECT_EQ(Owners("BdBlobs"), Without(blobs, gone));
}

TEST_F(THistoryLinksTest, AttachmentsGoByRecordOrByWholeModuleOnly) {
    struct TCase {
        const char* Name;
        std::function<void(TFormModuloDatos&)> Call;
        std::set<TOwner> Gone;
    };
    const int card = Cards[0], contact = Contacts[0];
    // An empty Gone means that the call must change nothing. The cases run in order over the same
    // tables, and what one deletes stays deleted for the next.
    const TCase cases[] = {
        {"one record", [&](TFormModuloDatos& m) { m.DeleteRecordBlobs(2, contact); }, {{2, contact}}},
        {"a record id of 0 names no record", [](TFormModuloDatos& m) { m.DeleteRecordBlobs(5, 0); }, {}},
        {"nor does a negative one", [](TFormModuloDatos& m) { m.DeleteRecordBlobs(5, -1); }, {}},
        {"the whole cards module", [](TFormModuloDatos& m) { m.DeleteModuleBlobs(5); }, {{5, card}}},
        {"no history with a record id of 0", [](TFormModuloDatos& m) { m.DeleteRecordHistory(2, 0); }, {}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Taken anew in each pass, because the earlier cases have already removed rows.
        const auto blobs = Owners("BdBlobs");
        const auto notes = Owners("BdHistorial");
        c.Call(*Module);
        EXPECT_EQ(Owners("BdBlobs"), Without(blobs, c.Gone));
        EXPECT_EQ(Owners("BdHistorial"), notes);
    }
}

TEST_F(THistoryLinksTest, AttachmentsThatCannotBeDeletedStayWithoutAnError) {
    const auto blobs = Owners("BdBlobs");
    THolder holder(Host.Directory, "BdBlobs");
    // Set before the deletions, so that they give up on the held table after few attempts and the
    // test does not wait long.
    Module->SesionBds->SetLockRetryCount(1);
    EXPECT_NO_THROW(Module->DeleteRecordBlobs(2, Contacts[0]));
    EXPECT_NO_THROW(Module->DeleteModuleBlobs(5));
    // The hold ends before the table is read back, so the comparison does not depend on what a
    // held table lets others read.
    holder.Release();
    EXPECT_EQ(Owners("BdBlobs"), blobs);
}

TEST_F(THistoryLinksTest, AHistoryWindowKeepsItsFilterAndSeesTheNotesGo) {
    TDataSet& history = Data("TblHistorial");
    history.SetFilter("pFuncion = 2");
    history.SetFiltered(true);
    history.Open();
    // The filter lets through 3 notes of the first contact and 1 of the second; the card's note is
    // hidden.
    EXPECT_EQ(history.RecordCount(), 4);
    Module->DeleteRecordHistory(2, Contacts[0]);
    EXPECT_TRUE(history.Active());
    EXPECT_EQ(history.Filter(), "pFuncion = 2");
    EXPECT_EQ(history.RecordCount(), 1);
    // Read without moving first: the open window must already stand on the note that is left, not
    // on a deleted row.
    EXPECT_EQ(history.FieldByName("pRegistro")->AsInteger(), Contacts[1]);
    history.Close();
}

// A note that another process is editing stops the deletion: the notes
// deleted before it, and their attachments, come back with the roll-back.
TEST_F(THistoryLinksTest, ADeletionStoppedByALockedNoteLeavesEveryRow) {
    const auto notes = Owners("BdHistorial");
    const auto blobs = Owners("BdBlobs");
    // The last of the contact's three notes: if they are deleted in the order they were added, two
    // notes and their four attachments are already gone when the lock is met, and the roll-back
    // has something to bring back.
    const int lockedNote = FirstNotes[2];
    TOtherProcess holder(Host.Directory, EditsRecord("BdHistorial", lockedNote));
    Module->SesionBds->SetLockRetryCount(1);
    // Changes LockErrorMode for this test only; the guard's destructor puts the former mode back
    // even when an expectation fails.
    TLockErrorModeGuard silent(2);
    EXPECT_THROW(Module->DeleteRecordHistory(2, Contacts[0]), EAbort);
    holder.Release();
    EXPECT_EQ(Owners("BdHistorial"), notes);
    EXPECT_EQ(Owners("BdBlobs"), blobs);
}

TEST_F(THistoryLinksTest, TheShownRecordsLoseTheirNotesAndTheOthersKeepTheirs) {
    TDataSet& contacts = Data("QryDireccion");
    // The filter decides which records count as shown: Martin is in, Dubois is out and must keep
    // his note.
    contacts.SetFilter("NOMBRE = 'Martin'");
    contacts.SetFiltered(true);
    contacts.Open();
    const auto blobs = Owners("BdBlobs");
    Module->DeleteHistoryOfShownRecords(2);
    // Two notes remain out of five. The contacts' own attachments are not in gone below, because
    // only the history is deleted here and the records stay.
    EXPECT_EQ(Owners("BdHistorial"), (std::multiset<TOwner>{{2, Contacts[1]}, {5, Cards[0]}}));
    std::set<TOwner> gone;
    for (int note : FirstNotes) gone.emplace(0, note);
    EXPECT_EQ(Owners("BdBlobs"), Without(blobs, gone));
    EXPECT_EQ(contacts.FieldByName("NOMBRE")->AsString(), "Martin");
}

TEST_F(THistoryLinksTest, MovedNotesShowTheirNewParentAndTheHistoryWindowKeepsItsFilter) {
    const int task = Insert("BdTareas", {{{"Descripcion", Variant(std::string("Appeler"))}}})[0];
    const int diary = Insert("BdDiario", {{{"Descripcion", Variant(std::string("Appelé"))}}})[0];
    const std::vector<int> taskNotes = AddNotes(4, task, 2);
    TDataSet& history = Data("TblHistorial");
    // The first pass moves the task's two notes to the diary entry. In the second none are left
    // under the task, so the rows must stay as they are, and the open window shows the two moved
    // before.
    for (bool windowOpen : {false, true}) {
        SCOPED_TRACE(windowOpen ? "a history window shows the notes" : "no history window");
        if (windowOpen) {
            history.SetFilter("pFuncion = 6");
            history.SetFiltered(true);
            history.Open();
        }
        const auto before = Owners("BdHistorial");
        Module->MoveRecordHistory(4, task, 6, diary);
        Module->MoveRecordHistory(4, 0, 6, diary);  // no record
        auto expected = Without(before, {{4, task}});
        // Adds two rows for the diary entry in the first pass and none in the second. Together
        // with Without above, this keeps the total number of notes unchanged.
        for (std::size_t i = 0; i < (windowOpen ? 0u : taskNotes.size()); ++i) expected.emplace(6, diary);
        EXPECT_EQ(Owners("BdHistorial"), expected);
        EXPECT_EQ(history.Active(), windowOpen);
        if (windowOpen) {
            EXPECT_EQ(history.Filter(), "pFuncion = 6");
            EXPECT_TRUE(history.Filtered());
            EXPECT_EQ(history.RecordCount(), 2);
            history.Close();
        } else {
            EXPECT_FALSE(Data("TblHistorialGrupos").Active());
        }
    }
}

TEST_F(THistoryLinksTest, TheHistoryCountLeavesTheModuleQueryAsItWas) {
    TDataSet& contacts = Data("QryDireccion");
    // The cast to a reference throws if the data set is not an SQL one, so the test fails here and
    // not later on a null pointer.
    auto& sql = dynamic_cast<UtilVdb::TSqlDataSet&>(contacts);
    const std::vector<std::string> lines{"select * from BdDirecc", "where NOMBRE <> 'Martin'", "order by NOMBRE"};
    sql.SetSqlLines(lines);
    // The SQL and the filter both leave out Martin, whose count is updated all the same: the
    // update must work for a record the query does not show, and without rewriting the query to
    // reach it.
    contacts.SetFilter("NOMBRE = 'Dubois'");
    contacts.SetFiltered(true);
    contacts.Open();
    ASSERT_EQ(contacts.RecordCount(), 1);
    TDataSet& history = Data("TblHistorial");
    // The window shows notes of module 5 while those of module 2 are counted. A count made through
    // this filter would give 0 instead of 3 and 1.
    history.SetFilter("pFuncion = 5");
    history.SetFiltered(true);
    history.Open();
    Module->UpdateHistoryCount(2, Contacts[0]);
    Module->UpdateHistoryCount(2, Contacts[1]);
    EXPECT_EQ(sql.SqlLines(), lines);
    EXPECT_EQ(contacts.Filter(), "NOMBRE = 'Dubois'");
    EXPECT_EQ(contacts.FieldByName("NOMBRE")->AsString(), "Dubois");
    // Dubois's new count must appear in the query that is already open, without closing and
    // opening it.
    EXPECT_EQ(contacts.FieldByName("NumHistoriales")->AsInteger(), 1);
    EXPECT_EQ(history.Filter(), "pFuncion = 5");
    EXPECT_EQ(history.RecordCount(), 1);
    auto table = Table("BdDirecc");
    table->Open();
    // Martin is not in the query, so his count of 3 is read from the table itself.
    ASSERT_TRUE(table->Locate("IdRegistro", Variant(Contacts[0]), {}));
    EXPECT_EQ(table->FieldByName("NumHistoriales")->AsInteger(), 3);
    table->Close();
}

TEST_F(THistoryLinksTest, CopiedAttachmentsGoToTheNewRecordOnly) {
    struct TCase {
        const char* Name;
        int Module, Source, NewId;
        int Copies;
    };
    const int first = Contacts[0], second = Contacts[1];
    const int fresh = Insert("BdDirecc", {{{"NOMBRE", Variant(std::string("Durand"))}}})[0];
    // Only the first case adds rows, two for the new contact. The last one uses the same record id
    // under module 6, where it has no attachments: a copy that looked at the id alone would find
    // the two of module 2.
    const TCase cases[] = {
        {"two attachments", 2, first, fresh, 2},
        {"a new id of 0", 2, first, 0, 0},
        {"a new id equal to the source", 2, second, second, 0},
        {"a source without attachments", 6, first, fresh, 0},
    };
    TDataSet& blobs = Data("TblBlobs");
    blobs.Open();
    // Standing on the last of the 14 rows, a copy that moved TblBlobs to its first row or to a new
    // one would be noticed.
    blobs.Last();
    const int current = blobs.FieldByName("Id")->AsInteger();
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const auto before = Owners("BdBlobs");
        Module->CopyRecordBlobs(c.Module, c.Source, c.NewId);
        // The source keeps its attachments, so the expected rows are the former ones plus the
        // copies.
        auto expected = before;
        for (int i = 0; i < c.Copies; ++i) expected.emplace(c.Module, c.NewId);
        EXPECT_EQ(Owners("BdBlobs"), expected);
        EXPECT_TRUE(blobs.Active());
        EXPECT_FALSE(blobs.Filtered());
        EXPECT_EQ(blobs.FieldByName("Id")->AsInteger(), current) << "TblBlobs stays on its row";
    }
    blobs.Close();
}

TEST_F(THistoryLinksTest, TheRecordJustSavedIsFoundByItsTitleOnce) {
    // The records are stamped 300 ms before this moment and must still be found, so the search
    // cannot compare to the millisecond.
    const TDateTime since = EncodeDate(2026, 3, 15) + EncodeTime(10, 0, 0, 700);
    const TDateTime savedAt = EncodeDate(2026, 3, 15) + EncodeTime(10, 0, 0, 400);
    // The first title contains an apostrophe, which would end a quoted text early if it were put
    // unescaped into a filter. TDateTime counts in days, so savedAt - 1 is the same time on the
    // day before, too old to match.
    const std::vector<int> ids = Insert(
        "BdFichas", {{{"Descripcion", Variant(std::string("Clé d'entrée"))}, {"FechaModif", Variant(savedAt)}},
                     {{"Descripcion", Variant(std::string("Double"))}, {"FechaModif", Variant(savedAt)}},
                     {{"Descripcion", Variant(std::string("Double"))}, {"FechaModif", Variant(savedAt)}},
                     {{"Descripcion", Variant(std::string("Ancienne"))}, {"FechaModif", Variant(savedAt - 1)}}});
    struct TCase {
        const char* Title;
        int Module;
        int Expected;
        const char* Box;  // nullptr: none
    };
    // A title that fits two records gives 0 and a warning, like one that fits none, because the
    // search could not tell which of them was just saved. With module 1 the result is 0 too, but
    // the message is another one.
    const TCase cases[] = {
        {"Clé d'entrée", 5, ids[0], nullptr},
        {"Clé d'entrée", 5, ids[0], nullptr},  // a second time, into the same memory table
        {"Double", 5, 0, "Enregistrement non trouvé"},
        {"Ancienne", 5, 0, "Enregistrement non trouvé"},
        {"Clé d'entrée", 1, 0, "L'enregistrement que vous essayez de trouver a été effacé."},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.Title) + " in " + std::to_string(c.Module));
        Boxes.Shown.clear();
        EXPECT_EQ(Module->FindSavedRecordId(c.Module, c.Title, since), c.Expected);
        if (c.Box == nullptr) {
            // The text after << is evaluated only when the expectation fails, that is when Shown
            // has an entry, so front() is not called on an empty list.
            EXPECT_TRUE(Boxes.Shown.empty()) << Boxes.Shown.front().message;
        } else {
            ASSERT_EQ(Boxes.Shown.size(), 1u);
            EXPECT_EQ(Boxes.Shown[0].message, c.Box);
            EXPECT_EQ(Boxes.Shown[0].kind, Avisos::mkWarning);
        }
    }
}

// Records the progress window's calls.
struct TProgressLog : TRecordsProgress {
    // One list for all four methods, so that a comparison checks the order of the calls as well as
    // their arguments.
    std::vector<std::string> Calls;
    void Show(const std::string& caption, const std::string& text, int maximum) override {
        Calls.push_back("show " + caption + " / " + text + " / " + std::to_string(maximum));
    }
    void Step(const std::string& text, int increment) override {
        Calls.push_back("step " + text + " " + std::to_string(increment));
    }
    void Finish() override { Calls.push_back("finish"); }
    void Close() override { Calls.push_back("close"); }
};

TEST_F(THistoryLinksTest, DeletingTheShownRecordsTakesTheirNotesAndAttachmentsAfterTwoConfirmations) {
    TDataSet& contacts = Data("QryDireccion");
    contacts.SetFilter("NOMBRE = 'Martin'");
    contacts.SetFiltered(true);
    contacts.Open();
    int afterDelete = 0;
    contacts.AfterDelete = [&](TDataSet*) { ++afterDelete; };
    const auto notes = Owners("BdHistorial");
    const auto blobs = Owners("BdBlobs");
    // A no to the first question, then a yes followed by a no. An empty Answers afterwards shows
    // that the deletion asked as many questions as were prepared, and the rows show that either
    // refusal leaves the notes and attachments alone.
    for (const std::deque<bool>& answers : {std::deque<bool>{false}, std::deque<bool>{true, false}}) {
        Boxes.Answers = answers;
        Module->DeleteShownRecords(2);
        EXPECT_TRUE(Boxes.Answers.empty());
        EXPECT_EQ(Owners("BdHistorial"), notes);
        EXPECT_EQ(Owners("BdBlobs"), blobs);
    }
    EXPECT_EQ(afterDelete, 0);
    // The refused rounds have left their boxes in the list; without this the count of 2 below
    // would include them.
    Boxes.Shown.clear();
    Boxes.Answers = {true, true};
    TProgressLog progress;
    Module->DeleteShownRecords(2, &progress);
    ASSERT_EQ(Boxes.Shown.size(), 2u);
    EXPECT_EQ(Boxes.Shown[1].message, "Êtes-vous certain de vouloir supprimer les 1 enregistrements disponibles ?");
    EXPECT_EQ(Boxes.Shown[0].title, "Supprimer les enregistrements disponibles");
    EXPECT_EQ(afterDelete, 1);
    // The history step adds 0 and the record step 1, so the increments add up to the maximum of 1
    // given to show. The texts are compared character by character, the two spaces after the
    // number included.
    EXPECT_EQ(progress.Calls, (std::vector<std::string>{
                                  "show Suppression des enregistrements disponibles / Suppression des 1  "
                                  "enregistrements disponibles / 1",
                                  "step Supprimer l'historique des enregistrements... 0",
                                  "step Supprimer les enregistrements disponibles... 1", "finish", "close"}));
    EXPECT_EQ(Owners("BdHistorial"), Without(notes, {{2, Contacts[0]}}));
    // Unlike the deletion of the history alone, this one takes the contact's own two attachments
    // along with the six of the notes: 8 of 14 go.
    std::set<TOwner> gone{{2, Contacts[0]}};
    for (int note : FirstNotes) gone.emplace(0, note);
    EXPECT_EQ(Owners("BdBlobs"), Without(blobs, gone));
    EXPECT_TRUE(contacts.IsEmpty());
    // The filter is lifted and the query opened again, so that the count covers the contacts that
    // were hidden.
    contacts.SetFiltered(false);
    contacts.Close();
    contacts.Open();
    EXPECT_EQ(contacts.RecordCount(), 1) << "the contact not shown stays";
}

// The second of three shown records is being edited by another process and
// the user does not retry: the first is gone with its notes, the other two
// stay with theirs.
TEST_F(THistoryLinksTest, AShownRecordThatCannotBeDeletedKeepsItsNotes) {
    const int third = Insert("BdDirecc", {{{"NOMBRE", Variant(std::string("Durand"))}}})[0];
    AddNotes(2, third, 2);
    TDataSet& contacts = Data("QryDireccion");
    // Ordering by id puts the locked contact between the other two, which gives one deletion
    // before the lock and one record never reached after it.
    dynamic_cast<UtilVdb::TSqlDataSet&>(contacts).SetSqlLines({"select * from BdDirecc", "order by IdRegistro"});
    contacts.Open();
    ASSERT_EQ(contacts.RecordCount(), 3);
    const int locked = Contacts[1];
    TOtherProcess editor(Host.Directory, EditsRecord("BdDirecc", locked));
    Module->SesionBds->SetLockRetryCount(1);
    // Seven notes at this point, with the two just added: the three of the first contact go and
    // four stay.
    const auto notes = Owners("BdHistorial");
    Boxes.Answers = {true, true, false};  // both confirmations, then no retry
    EXPECT_THROW(Module->DeleteShownRecords(2), EAbort);
    editor.Release();
    // The retry question comes last, after the two confirmations, hence back().
    EXPECT_EQ(Boxes.Shown.back().message,
              "L'enregistrement que vous essayez de supprimer est bloqué par un autre utilisateur.\r\rDésirez-vous "
              "le supprimer à nouveau ?");
    // What was finished for the first record is kept although the whole call ends in EAbort; only
    // the record that failed and those after it are left untouched.
    EXPECT_EQ(Owners("BdHistorial"), Without(notes, {{2, Contacts[0]}}));
    contacts.Close();
    contacts.Open();
    EXPECT_EQ(contacts.RecordCount(), 2);
}

TEST(LockErrorModeGuard, PutsBackTheModeItFoundOnEveryWayOut) {
    // LockErrorMode outlives the guards, so the test sets a known starting value to compare with
    // at the end.
    LockErrorMode = 0;
    {
        TLockErrorModeGuard silent(2);
        EXPECT_EQ(LockErrorMode, 2);
        {
            TLockErrorModeGuard inform(1);
            EXPECT_EQ(LockErrorMode, 1);
        }
        // The inner guard puts back the 2 it found, not a fixed default; otherwise a nested guard
        // would switch off the mode of the outer one too early.
        EXPECT_EQ(LockErrorMode, 2);
    }
    EXPECT_EQ(LockErrorMode, 0);
    try {
        // Stack unwinding destroys this guard before the catch block is entered, so the mode is
        // back at 0 by the time it is checked.
        TLockErrorModeGuard silent(2);
        throw std::runtime_error("the scan failed");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(LockErrorMode, 0) << "an exception leaves no silent mode behind";
}

}  // namespace
}  // namespace vesora::testing
