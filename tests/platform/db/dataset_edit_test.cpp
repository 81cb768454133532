// The edit cycle: which operation each state accepts and what it leads to,
// the error handlers' answers, and failures inside event handlers.
#include <gtest/gtest.h>

#include <functional>

#include "platform/db/typed_fields.h"
#include "tests/platform/db/capture_handler.h"
#include "tests/platform/db/test_tables.h"

namespace vesora::testing {
namespace {

// Runs edit operations on an in-memory dataset and checks the resulting state, the stored rows and
// the error raised. Two tests are tables: each row gets a fresh dataset, is brought to its
// starting state, and has its operation run through a shared dispatcher. The rest follow one
// scenario each, injecting failures through the dataset's failure counters or through event
// handlers that throw. The rule behind most checks is that a refused or failed operation leaves
// state, cursor and pending values as they were, so that the caller can correct and try again.
enum class Op { Edit, Insert, Append, Post, Cancel, Delete };

const char* OpName(Op op) {
    // Indexed by the enumerator's value, so the order must match that of Op.
    static const char* names[] = {"Edit", "Insert", "Append", "Post", "Cancel", "Delete"};
    return names[static_cast<int>(op)];
}

void RunOp(TDataSet* ds, Op op) {
    // There is no default branch, so an operation added to Op without a case here would silently
    // do nothing.
    switch (op) {
        case Op::Edit: ds->Edit(); break;
        case Op::Insert: ds->Insert(); break;
        case Op::Append: ds->Append(); break;
        case Op::Post: ds->Post(); break;
        case Op::Cancel: ds->Cancel(); break;
        case Op::Delete: ds->Delete(); break;
    }
}

// One row of the table. Setup receives a freshly made People dataset; when Error is set, the state
// is compared with the one Setup left, and Expected is not consulted.
struct TEditCase {
    const char* Start;
    std::function<void(TMemoryDataSet*)> Setup;
    Op Operation;
    TDataSetState Expected;  // meaningful when Error is empty
    const char* Error;       // expected message, or "" for success
    int Rows;                // stored rows afterwards (-1: not checked)
};

TEST(EditCycle, EachStateAcceptsOrRefusesEachOperation) {
    auto closed = [](TMemoryDataSet* ds) { ds->Close(); };
    auto browsing = [](TMemoryDataSet*) {};
    // Deletes through the dataset itself, which leaves it open and browsing with no rows.
    auto empty = [](TMemoryDataSet* ds) {
        while (!ds->IsEmpty()) ds->Delete();
    };
    auto editing = [](TMemoryDataSet* ds) { ds->Edit(); };
    auto editingModified = [](TMemoryDataSet* ds) {
        ds->Edit();
        ds->FieldByName("Name")->SetAsString("Zoé");
    };
    auto inserting = [](TMemoryDataSet* ds) { ds->Insert(); };
    auto insertingModified = [](TMemoryDataSet* ds) {
        ds->Insert();
        ds->FieldByName("Id")->SetAsInteger(99);
    };
    auto readOnly = [](TMemoryDataSet* ds) { ds->ReadOnly = true; };

    const char* closedError = "People: Opération impossible sur un ensemble de données fermé";
    const char* notEditing = "People: L'ensemble de données n'est ni en modification ni en insertion";
    const char* readOnlyError = "People: Impossible de modifier un ensemble de données en lecture seule";
    // Some rows are less obvious. Cancel is accepted even when closed. Edit on an empty dataset
    // turns into an insert. Delete during an insert just drops the pending record, so 6 rows stay.
    // Insert over a modified insert posts the pending record first, hence 7.
    const TEditCase cases[] = {
        {"closed", closed, Op::Edit, dsInactive, closedError, -1},
        {"closed", closed, Op::Insert, dsInactive, closedError, -1},
        {"closed", closed, Op::Append, dsInactive, closedError, -1},
        {"closed", closed, Op::Post, dsInactive, notEditing, -1},
        {"closed", closed, Op::Cancel, dsInactive, "", -1},
        {"closed", closed, Op::Delete, dsInactive, closedError, -1},
        {"browse", browsing, Op::Edit, dsEdit, "", 6},
        {"browse", browsing, Op::Insert, dsInsert, "", 6},
        {"browse", browsing, Op::Append, dsInsert, "", 6},
        {"browse", browsing, Op::Post, dsBrowse, notEditing, 6},
        {"browse", browsing, Op::Cancel, dsBrowse, "", 6},
        {"browse", browsing, Op::Delete, dsBrowse, "", 5},
        {"empty", empty, Op::Edit, dsInsert, "", 0},
        {"empty", empty, Op::Post, dsBrowse, notEditing, 0},
        {"empty", empty, Op::Delete, dsBrowse, "People: Opération impossible sur un ensemble de données vide", 0},
        {"edit", editing, Op::Edit, dsEdit, "", 6},
        {"edit", editing, Op::Post, dsBrowse, "", 6},
        {"edit", editing, Op::Cancel, dsBrowse, "", 6},
        {"edit", editing, Op::Delete, dsBrowse, "", 5},
        {"edit", editing, Op::Insert, dsInsert, "", 6},
        {"edit modified", editingModified, Op::Append, dsInsert, "", 6},
        {"insert", inserting, Op::Edit, dsInsert, "", 6},
        {"insert", inserting, Op::Post, dsBrowse, "", 7},
        {"insert", inserting, Op::Cancel, dsBrowse, "", 6},
        {"insert", inserting, Op::Delete, dsBrowse, "", 6},
        {"insert modified", insertingModified, Op::Insert, dsInsert, "", 7},
        {"read-only", readOnly, Op::Edit, dsBrowse, readOnlyError, 6},
        {"read-only", readOnly, Op::Insert, dsBrowse, readOnlyError, 6},
        {"read-only", readOnly, Op::Delete, dsBrowse, readOnlyError, 6},
    };
    for (const TEditCase& c : cases) {
        SCOPED_TRACE(std::string(c.Start) + " / " + OpName(c.Operation));
        auto ds = MakePeople();
        c.Setup(ds.get());
        // Taken after Setup, so a refusal is measured against the state the operation actually
        // met.
        TDataSetState before = ds->State();
        if (*c.Error != '\0') {
            try {
                RunOp(ds.get(), c.Operation);
                ADD_FAILURE() << "no error";
            } catch (const EDatabaseError& e) {
                EXPECT_EQ(e.Message, c.Error);
            }
            EXPECT_EQ(ds->State(), before) << "a refused operation changed the state";
        } else {
            RunOp(ds.get(), c.Operation);
            EXPECT_EQ(ds->State(), c.Expected);
        }
        // Closed datasets use -1 because their rows are not checked.
        if (c.Rows >= 0) {
            EXPECT_EQ(ds->StoredRowCount(), c.Rows);
        }
        // Operations that succeed may leave an edit or insert pending; it is dropped before the
        // dataset is freed.
        if (ds->State() == dsEdit || ds->State() == dsInsert) ds->Cancel();
    }
}

TEST(EditCycle, PostStoresTheEditAndCancelRestoresTheRecord) {
    auto ds = MakePeople();
    // Moves to Bruno, whose Id is 2.
    ds->Next();
    ds->Edit();
    ds->FieldByName("Name")->SetAsString("Bérénice");
    EXPECT_TRUE(ds->Modified());
    ds->Cancel();
    EXPECT_EQ(ds->FieldByName("Name")->AsString(), "Bruno");

    ds->Edit();
    ds->FieldByName("Name")->SetAsString("Bérénice");
    ds->Post();
    EXPECT_FALSE(ds->Modified());
    EXPECT_EQ(ds->FieldByName("Id")->AsInteger(), 2);
    // Closing and reopening makes the next read come from the stored rows instead of the record
    // still held by the cursor.
    ds->Close();
    ds->Open();
    ASSERT_TRUE(ds->Locate("Id", 2, {}));
    EXPECT_EQ(ds->FieldByName("Name")->AsString(), "Bérénice");
}

TEST(EditCycle, InsertPutsTheNewRecordAtTheCursorAndCancelReturnsToTheOldOne) {
    auto ds = MakePeople();
    ds->MoveBy(2);
    ds->Insert();
    // The new record starts with null fields, not with a copy of the record it was inserted at.
    EXPECT_TRUE(ds->FieldByName("Id")->IsNull());
    ds->FieldByName("Id")->SetAsInteger(42);
    ds->Cancel();
    // Two steps from Id 1 the cursor stood on Id 3, and Cancel brings it back there.
    EXPECT_EQ(ds->FieldByName("Id")->AsInteger(), 3);
    EXPECT_EQ(ds->StoredRowCount(), 6);
}

TEST(EditCycle, DeleteMovesToTheNextRecordAndToThePriorAtTheEnd) {
    auto ds = MakePeople();
    // On Id 2, so the first Delete lands on 3. The second removes 6, which has no successor, and
    // falls back to 5.
    ds->MoveBy(1);
    ds->Delete();
    EXPECT_EQ(ds->FieldByName("Id")->AsInteger(), 3);
    ds->Last();
    ds->Delete();
    EXPECT_EQ(ds->FieldByName("Id")->AsInteger(), 5);
    EXPECT_EQ(AllIds(ds.get()), (std::vector<int>{1, 3, 4, 5}));
}

TEST(EditCycle, RequiredFieldsAreCheckedOnPost) {
    auto ds = std::make_unique<TMemoryDataSet>();
    // The fourth value marks Id as required; Name may stay null.
    ds->Structure = {{"Id", ftInteger, 0, true}, {"Name", ftString, 10}};
    ds->Open();
    ds->Append();
    ds->FieldByName("Name")->SetAsString("x");
    try {
        ds->Post();
        FAIL() << "posted without the required field";
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message, "Le champ « Id » doit avoir une valeur");
    }
    // The failed Post keeps the insert open, so filling in Id is enough for the second Post to
    // succeed.
    EXPECT_EQ(ds->State(), dsInsert);
    EXPECT_EQ(ds->FieldByName("Name")->AsString(), "x") << "the pending values were lost";
    ds->FieldByName("Id")->SetAsInteger(1);
    ds->Post();
    EXPECT_EQ(ds->StoredRowCount(), 1);
}

// Error handlers

struct THandlerCase {
    const char* Name;
    Op Operation;
    int Failures;        // times the operation fails before succeeding
    TDataAction Answer;  // what the handler answers each time
    // RaisesError means an EDatabaseError reaches the caller, RaisesAbort an EAbort. A Succeeds
    // row must raise neither.
    enum { Succeeds, RaisesError, RaisesAbort } Outcome;
    int Calls;  // handler calls
};

TEST(EditCycle, ErrorHandlersFailAbortOrRetry) {
    // With daRetry the handler is called once per failure: "post retries" fails three times, calls
    // it three times and succeeds on the fourth attempt. The other answers give up after the first
    // call.
    const THandlerCase cases[] = {
        {"edit fails", Op::Edit, 1, daFail, THandlerCase::RaisesError, 1},
        {"edit aborts", Op::Edit, 1, daAbort, THandlerCase::RaisesAbort, 1},
        {"edit retries", Op::Edit, 2, daRetry, THandlerCase::Succeeds, 2},
        {"post fails", Op::Post, 1, daFail, THandlerCase::RaisesError, 1},
        {"post retries", Op::Post, 3, daRetry, THandlerCase::Succeeds, 3},
        {"post aborts", Op::Post, 1, daAbort, THandlerCase::RaisesAbort, 1},
        {"delete aborts", Op::Delete, 1, daAbort, THandlerCase::RaisesAbort, 1},
        {"delete retries", Op::Delete, 1, daRetry, THandlerCase::Succeeds, 1},
    };
    for (const THandlerCase& c : cases) {
        SCOPED_TRACE(c.Name);
        auto ds = MakePeople();
        int calls = 0;
        TDataSetErrorEvent handler = [&](TDataSet* sender, EDatabaseError& e, TDataAction& action) {
            EXPECT_EQ(sender, ds.get());
            EXPECT_FALSE(e.Message.empty());
            EXPECT_EQ(action, daFail) << "the handler must start from daFail";
            ++calls;
            action = c.Answer;
        };
        // One handler serves all three events, as just one operation is made to fail in each case.
        ds->OnEditError = ds->OnPostError = ds->OnDeleteError = handler;
        // A post needs a pending change. The edit that prepares it cannot fail, because
        // EditFailures is set only for the Edit cases.
        if (c.Operation == Op::Post) {
            ds->Edit();
            ds->FieldByName("Name")->SetAsString("Changed");
            ds->PostFailures = c.Failures;
        }
        if (c.Operation == Op::Edit) ds->EditFailures = c.Failures;
        if (c.Operation == Op::Delete) ds->DeleteFailures = c.Failures;
        // dsEdit for the Post cases and dsBrowse for the others; a failure must return to exactly
        // this state.
        TDataSetState before = ds->State();

        bool error = false, aborted = false;
        // The two flags record which kind of exception came out, so an abort cannot pass for an
        // error or the reverse.
        try {
            RunOp(ds.get(), c.Operation);
        } catch (const EAbort&) {
            aborted = true;
        } catch (const EDatabaseError&) {
            error = true;
        }
        EXPECT_EQ(calls, c.Calls);
        switch (c.Outcome) {
            case THandlerCase::Succeeds:
                EXPECT_FALSE(error || aborted);
                if (c.Operation == Op::Edit) {
                    EXPECT_EQ(ds->State(), dsEdit);
                }
                if (c.Operation == Op::Post) {
                    EXPECT_EQ(ds->FieldByName("Name")->AsString(), "Changed");
                }
                if (c.Operation == Op::Delete) {
                    EXPECT_EQ(ds->StoredRowCount(), 5);
                }
                break;
            case THandlerCase::RaisesError:
                EXPECT_TRUE(error);
                EXPECT_EQ(ds->State(), before);
                break;
            case THandlerCase::RaisesAbort:
                EXPECT_TRUE(aborted) << "daAbort must raise the silent abort";
                EXPECT_EQ(ds->State(), before);
                break;
        }
        // A delete that was given up must not have removed the row.
        if (c.Operation == Op::Delete && c.Outcome != THandlerCase::Succeeds) {
            EXPECT_EQ(ds->StoredRowCount(), 6);
        }
        // Covers a successful Edit as well as a failed Post, both of which leave the dataset
        // editing.
        if (ds->State() != dsBrowse) ds->Cancel();
    }
}

TEST(EditCycle, AnAbortLeavesAFetchLoopWithoutAnError) {
    // The caller's loop depends on telling the silent abort apart.
    auto ds = MakePeople();
    ds->OnEditError = [](TDataSet*, EDatabaseError&, TDataAction& action) { action = daAbort; };
    int edited = 0;
    // The database error is caught first on purpose of the check: if the abort were a kind of
    // EDatabaseError, it would land there and fail the test.
    try {
        for (ds->First(); !ds->Eof(); ds->Next()) {
            // Arms a single failure when the loop reaches Id 3. Records 1 and 2 are already posted
            // by then, so edited stops at 2 and the cursor stays on 3.
            if (ds->FieldByName("Id")->AsInteger() == 3) ds->EditFailures = 1;
            ds->Edit();
            ds->FieldByName("Amount")->SetAsFloat(0);
            ds->Post();
            ++edited;
        }
    } catch (const EDatabaseError&) {
        FAIL() << "the abort surfaced as an error";
    } catch (const EAbort&) {
    }
    EXPECT_EQ(edited, 2);
    EXPECT_EQ(ds->State(), dsBrowse);
    EXPECT_EQ(ds->FieldByName("Id")->AsInteger(), 3);
}

// Failures inside event handlers

TEST(HandlerFailures, BeforePostFailureKeepsTheEditOpen) {
    auto ds = MakePeople();
    // Captured by reference, so clearing it later lets the same handler accept the second Post.
    bool fail = true;
    ds->BeforePost = [&](TDataSet*) {
        if (fail) throw EDatabaseError("refused by the rule");
    };
    ds->Edit();
    ds->FieldByName("City")->SetAsString("Metz");
    EXPECT_THROW(ds->Post(), EDatabaseError);
    // An exception from BeforePost stops the post before anything is stored; the edit and its new
    // value remain.
    EXPECT_EQ(ds->State(), dsEdit);
    EXPECT_TRUE(ds->Modified());
    EXPECT_EQ(ds->FieldByName("City")->AsString(), "Metz");
    fail = false;
    ds->Post();
    EXPECT_EQ(ds->FieldByName("City")->AsString(), "Metz");
    EXPECT_EQ(ds->State(), dsBrowse);
}

TEST(HandlerFailures, CalcFieldsFailureLeavesNavigationUsable) {
    auto ds = std::make_unique<TMemoryDataSet>();
    ds->Structure = {{"Id", ftInteger}};
    ds->Open();
    for (int i = 1; i <= 5; ++i) ds->AppendRecordValues({Variant(i)});
    // The rows are stored first; the field objects are then attached while the dataset is closed.
    ds->Close();
    auto* id = new TIntegerField(ds.get());
    id->SetFieldName("Id");
    id->SetDataSet(ds.get());
    auto* twice = new TIntegerField(ds.get());
    twice->SetFieldName("Twice");
    // Twice is not in the structure; its values come from OnCalcFields.
    twice->SetFieldKind(fkCalculated);
    twice->SetDataSet(ds.get());
    int failOn = 3;
    // Calculates 2 * Id for the record being read, so Id 2 gives 4, and throws for the Id in
    // failOn.
    ds->OnCalcFields = [&](TDataSet* d) {
        int v = d->FieldByName("Id")->AsInteger();
        if (v == failOn) throw EDatabaseError("calculation failed");
        d->FieldByName("Twice")->SetAsInteger(2 * v);
    };
    ds->Open();
    ds->Next();
    EXPECT_EQ(twice->AsInteger(), 4);
    // Moving to Id 3 runs the handler, which throws; the move has to be undone as a whole.
    EXPECT_THROW(ds->Next(), EDatabaseError);
    EXPECT_EQ(ds->State(), dsBrowse);
    EXPECT_EQ(id->AsInteger(), 2) << "a failed move must leave the current record";
    // No record has this Id, so the handler stops failing and the same move can be repeated.
    failOn = -1;
    ds->Next();
    EXPECT_EQ(id->AsInteger(), 3);
    EXPECT_EQ(twice->AsInteger(), 6);
    EXPECT_EQ(IdsFromHere(ds.get()), (std::vector<int>{3, 4, 5}));
}

TEST(HandlerFailures, FailedOpenLeavesTheDatasetClosedAndReusable) {
    auto ds = std::make_unique<TMemoryDataSet>();
    ds->Structure = {{"Id", ftInteger}};
    auto* ghost = new TIntegerField(ds.get());
    // The structure has no such column, so Open cannot bind this field and throws.
    ghost->SetFieldName("Ghost");
    ghost->SetDataSet(ds.get());
    bool afterOpen = false;
    ds->AfterOpen = [&](TDataSet*) { afterOpen = true; };
    EXPECT_THROW(ds->Open(), EDatabaseError);
    EXPECT_FALSE(ds->Active());
    EXPECT_FALSE(afterOpen);
    // Deleting the field detaches it from the dataset, after which the same dataset opens
    // normally.
    delete ghost;
    ds->Open();
    EXPECT_TRUE(ds->Active());
    EXPECT_TRUE(afterOpen);
}

TEST(HandlerFailures, FilterHandlerFailureIsReportedAndTheRecordKept) {
    // Declared before the dataset and so destroyed after it, which keeps the handler installed for
    // as long as the filter can run.
    TCaptureHandler capture;
    auto ds = MakePeople();
    // Id 2 throws before touching accept and is kept. Id 4 has already refused when it throws, and
    // stays out. Id 6 is refused normally as even, which leaves 1, 2, 3 and 5.
    ds->SetOnFilterRecord([](TDataSet* d, bool& accept) {
        int id = d->FieldByName("Id")->AsInteger();
        if (id == 2) throw EDatabaseError("filter failed");
        if (id == 4) {
            accept = false;
            throw EDatabaseError("filter failed after refusing");
        }
        accept = id % 2 == 1;
    });
    ds->SetFiltered(true);
    EXPECT_EQ(AllIds(ds.get()), (std::vector<int>{1, 2, 3, 5}));
    ASSERT_FALSE(capture.Messages.empty());
    // Checks the texts but not how often each arrives.
    for (const std::string& m : capture.Messages)
        EXPECT_TRUE(m == "filter failed" || m == "filter failed after refusing") << m;
    EXPECT_EQ(ds->State(), dsBrowse);
}

TEST(HandlerFailures, OnNewRecordFailureReturnsToBrowse) {
    auto ds = MakePeople();
    ds->MoveBy(2);
    ds->OnNewRecord = [](TDataSet*) { throw EDatabaseError("no new records today"); };
    EXPECT_THROW(ds->Insert(), EDatabaseError);
    EXPECT_EQ(ds->State(), dsBrowse);
    // The cursor is back on the record where Insert was tried, and the full walk below shows that
    // no blank record was left behind.
    EXPECT_EQ(ds->FieldByName("Id")->AsInteger(), 3);
    EXPECT_EQ(AllIds(ds.get()), (std::vector<int>{1, 2, 3, 4, 5, 6}));
}

}  // namespace
}  // namespace vesora::testing
