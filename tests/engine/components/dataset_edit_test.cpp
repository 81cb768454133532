// Editing through the engine dataset: two sessions on one record under both
// lock protocols, bookmarks under index switches, key editing, CopyOnAppend,
// and the states a failure leaves.
#include <gtest/gtest.h>
#include <cstring>

#include "engine/components/session_component.h"
#include "engine/tables/data_cursor.h"
#include "tests/engine/components/dataset_fixture.h"

namespace vesora::testing {
namespace {

// Checks what editing does to a dataset's state and to the stored records. SetUp gives a test
// three records, n1 to n3 under Ids 1 to 3, and a second session, Other, that reaches the same
// table through the same folder. A test drives one or two open tables through Edit, Append, Delete
// or key editing, provokes an error where one is due, then looks at the state and the stored
// values. The cases of the two-session test share one table, so a case that removes record 2 has
// to put it back.
class DataSetEdit : public DataSetTest {
protected:
    void SetUp() override {
        Create("Carnet", {{"Id", ftInteger}, {"Nom", ftString, 30}}, {{"Cle", "Id", {ixPrimary, ixUnique}}, {"ParNom", "Nom", {}}});
        auto table = Open("Carnet");
        for (int i = 1; i <= 3; ++i) AppendValues(*table, {"Id", "Nom"}, {Variant(i), Variant("n" + std::to_string(i))});
        // Open("Carnet", "Autre") refers to this session by name, so the name is set before a test
        // opens its tables.
        Other.SetSessionName("Autre");
        // With one retry and a short wait a lock conflict is reported quickly instead of holding
        // up the test.
        Other.SetLockRetryCount(1);
        Other.SetLockWaitTime(10);
        Default.SetLockRetryCount(1);
        Default.SetLockWaitTime(10);
    }

    TVdbSession Other{nullptr};
};

TEST_F(DataSetEdit, TwoSessionsOnOneRecord) {
    enum TAction { EditChanged, EditLocked, DeleteDeleted };
    const struct {
        const char* Case;
        TLockProtocol Protocol;
        TAction Action;
        uint32_t Code;
    } cases[] = {
        {"pessimistic, edit after a change", TLockProtocol::lpPessimistic, EditChanged, VDB_KEYORRECDELETED},
        {"optimistic, edit after a change", TLockProtocol::lpOptimistic, EditChanged, VDB_KEYORRECDELETED},
        {"pessimistic, edit of a locked record", TLockProtocol::lpPessimistic, EditLocked, VDB_RECLOCKFAILED},
        {"pessimistic, delete of a deleted record", TLockProtocol::lpPessimistic, DeleteDeleted, VDB_KEYORRECDELETED},
        {"optimistic, delete of a deleted record", TLockProtocol::lpOptimistic, DeleteDeleted, VDB_KEYORRECDELETED},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Case);
        // The table objects of the previous case are destroyed by now, so both tables below are
        // opened under the protocol set here.
        Default.SetLockProtocol(c.Protocol);
        Other.SetLockProtocol(c.Protocol);
        auto mine = Open("Carnet");
        auto theirs = Open("Carnet", "Autre");
        // Both tables stand on record 2 before either changes it; that is what makes the copy held
        // by mine stale afterwards.
        ASSERT_TRUE(mine->Locate("Id", Variant(2), {}));
        ASSERT_TRUE(theirs->Locate("Id", Variant(2), {}));
        switch (c.Action) {
            case EditChanged:
                theirs->Edit();
                theirs->FieldByName("Nom")->SetAsString("changé");
                theirs->Post();
                                if (c.Protocol == TLockProtocol::lpPessimistic) {
                    // Under the pessimistic protocol Edit itself reports the stale copy, so no
                    // edit begins and there is nothing to cancel.
                    EXPECT_EQ(EngineCodeOf([&] { mine->Edit(); }), c.Code);
                    EXPECT_EQ(mine->State(), dsBrowse);
                } else {
                    // Without a lock the stored record is compared when it is written.
                    mine->Edit();
                    mine->FieldByName("Nom")->SetAsString("trop tard");
                    EXPECT_EQ(EngineCodeOf([&] { mine->Post(); }), c.Code);
                    EXPECT_EQ(mine->State(), dsEdit) << "the edit stays open after a failed post";
                    // The failed Post left mine in dsEdit, so the edit is dropped before Refresh
                    // fetches the stored record.
                    mine->Cancel();
                }
                // Refresh replaces the stale copy, and the Edit after it goes through. The case
                // ends with "mien" stored, so "changé" is a real change again when the next
                // protocol runs.
                mine->Refresh();
                EXPECT_EQ(mine->FieldByName("Nom")->AsString(), "changé");
                mine->Edit();
                mine->FieldByName("Nom")->SetAsString("mien");
                mine->Post();
                theirs->Refresh();
                EXPECT_EQ(theirs->FieldByName("Nom")->AsString(), "mien");
                break;
            case EditLocked:
                theirs->Edit();
                // The stored record is unchanged here but locked by the open edit of theirs, hence
                // a different code from the one for a changed record.
                EXPECT_EQ(EngineCodeOf([&] { mine->Edit(); }), c.Code);
                EXPECT_EQ(mine->State(), dsBrowse);
                theirs->Cancel();
                // Cancel in theirs gave up the lock. An exception from this Edit would fail the
                // test, so it needs no expectation of its own.
                mine->Edit();
                mine->Cancel();
                break;
            case DeleteDeleted:
                theirs->Delete();
                EXPECT_EQ(EngineCodeOf([&] { mine->Delete(); }), c.Code);
                EXPECT_EQ(mine->State(), dsBrowse);
                // Without this record the Locate calls of the next case would fail.
                AppendValues(*theirs, {"Id", "Nom"}, {Variant(2), Variant("n2")});
                break;
        }
    }
}

TEST_F(DataSetEdit, BookmarksBelongToTheirIndex) {
    auto table = Open("Carnet");
    table->Last();
    const TBookmark primary = table->GetBookmark();
    table->First();
    const TBookmark first = table->GetBookmark();
    // Id 1 comes before Id 3 in the primary index, which gives -1. An empty bookmark equals
    // another empty one and sorts after a set one, whichever side it is on.
    EXPECT_EQ(table->CompareBookmarks(first, primary), -1);
    EXPECT_EQ(table->CompareBookmarks(primary, primary), 0);
    EXPECT_EQ(table->CompareBookmarks({}, {}), 0);
    EXPECT_EQ(table->CompareBookmarks({}, first), 1);
    EXPECT_EQ(table->CompareBookmarks(first, {}), -1);
    table->GotoBookmark(primary);
    EXPECT_EQ(table->FieldByName("Id")->AsInteger(), 3);

    table->SetIndexName("ParNom");
    EXPECT_EQ(table->FieldByName("Id")->AsInteger(), 3) << "the switch keeps the record";
    // The key is now the text Nom instead of the integer Id, and the bookmark's size changes with
    // it.
    EXPECT_NE(table->GetBookmark().size(), primary.size());
    EXPECT_EQ(ErrorOf([&] { table->GotoBookmark(primary); }), "Signet incorrect");
    // BookmarkValid answers false where GotoBookmark raises, so it can be asked first.
    EXPECT_FALSE(table->BookmarkValid(primary));
    EXPECT_EQ(table->FieldByName("Id")->AsInteger(), 3) << "a refused bookmark leaves the record";

    const TBookmark byName = table->GetBookmark();
    // The index is still the right one for byName; it is the missing record that makes the
    // bookmark invalid.
    table->Delete();
    EXPECT_FALSE(table->BookmarkValid(byName));
}

TEST_F(DataSetEdit, FieldWritesOutsideEditingAndKeyEditing) {
    auto table = Open("Carnet");
    table->SetIndexName("ParNom");
    EXPECT_EQ(ErrorOf([&] { table->FieldByName("Nom")->SetAsString("x"); }), "Table is not in edit or insert mode");
    // SetRangeStart leaves browse state, so the write refused above is now accepted, but just for
    // the fields of the current index.
    table->SetRangeStart();
    EXPECT_EQ(table->State(), dsSetKey);
    EXPECT_EQ(ErrorOf([&] { table->FieldByName("Id")->SetAsInteger(1); }), "Field 'Id' is not in the current index");
    table->FieldByName("Nom")->SetAsString("n2");
    // Called while still in dsSetKey: later field writes go to the end of the range and leave the
    // "n2" of its start alone.
    table->SetRangeEnd();
    table->FieldByName("Nom")->SetAsString("n3");
    table->ApplyRange();
    EXPECT_EQ(Column(*table, "Nom"), (std::vector<std::string>{"n2", "n3"}));
    EXPECT_EQ(table->RecordCount(), 2);
    table->CancelRange();
    EXPECT_EQ(table->RecordCount(), 3);
    table->SetRangeStart();
    // Cancel also ends key editing, without a range being applied.
    table->Cancel();
    EXPECT_EQ(table->State(), dsBrowse);
}

TEST_F(DataSetEdit, CopyOnAppendAndClosingWhileEditing) {
    Create("Vide", {{"Id", ftInteger}, {"Nom", ftString, 30}});
    auto empty = Open("Vide");
    empty->SetCopyOnAppend(true);
    empty->Append();
    EXPECT_TRUE(empty->FieldByName("Nom")->IsNull()) << "nothing to copy";
    empty->Cancel();

    auto table = Open("Carnet");
    table->SetCopyOnAppend(true);
    table->Last();
    table->Append();
    EXPECT_EQ(table->FieldByName("Nom")->AsString(), "n3");
    EXPECT_EQ(table->FieldByName("Id")->AsInteger(), 3);
    // The copy includes the key, and Id 3 already exists in the unique primary index, so it has to
    // change before Post.
    table->FieldByName("Id")->SetAsInteger(4);
    table->Post();
    EXPECT_EQ(table->RecordCount(), 4);

    // Starts at a value the handler should not see, so a BeforeClose that never fires fails the
    // check too.
    TDataSetState seen = dsInactive;
    table->BeforeClose = [&](TDataSet* ds) { seen = ds->State(); };
    table->Edit();
    table->FieldByName("Nom")->SetAsString("jamais");
    table->Close();
    EXPECT_EQ(seen, dsBrowse) << "the edit was cancelled before the event";
    table->Open();
    // The last record is number 4, whose "n3" came from CopyOnAppend; "jamais" was never stored.
    table->Last();
    EXPECT_EQ(table->FieldByName("Nom")->AsString(), "n3");
}

TEST_F(DataSetEdit, AFailedPostKeepsTheInsertOpen) {
    auto table = Open("Carnet");
    table->Append();
    table->FieldByName("Id")->SetAsInteger(1);
    EXPECT_EQ(EngineCodeOf([&] { table->Post(); }), VDB_KEYVIOL);
    EXPECT_EQ(table->State(), dsInsert);
    // The insert is still open with its values, so correcting the key and posting again is enough.
    table->FieldByName("Id")->SetAsInteger(9);
    table->Post();
    EXPECT_EQ(table->RecordCount(), 4);
    EXPECT_EQ(table->Database()->UseCount(), 1);
    table->Close();
    // Looked up through the session, since the check is that the closed table no longer counts as
    // a user of the database.
    EXPECT_EQ(Default.FindDatabase(Dir.Path)->UseCount(), 0);
}

}  // namespace
}  // namespace vesora::testing
