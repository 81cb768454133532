// The query component: scripts of statements with their error handling,
// parameters, preparation, live and canned results, master/detail, and the
// database's and the provider's statements that run through it.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <functional>

#include "engine/components/query_component.h"
#include "engine/core/engine_errors.h"
#include "platform/db/data_source.h"
#include "platform/os/exceptions.h"
#include "tests/engine/components/dataset_fixture.h"

namespace vesora::testing {
namespace {

// Runs the query component against two small tables that SetUp makes anew for each test: Contacts
// with the keys 1 to 3, and Notes, whose Id points at a contact. A test builds a query with
// NewQuery, sets its events or parameters, runs it by ExecSQL or Open, and mostly reads the tables
// afterwards through table components, so that what was stored is seen apart from what the query
// shows. Scripts that share one set of contacts need ResetContacts between them, since a run
// leaves its changes behind. DBFlags at zero means that the query has let go of the database.
class Query : public DataSetTest {
protected:
    void SetUp() override {
        Create("Contacts", {{"Id", ftInteger}, {"Nom", ftString, 40}}, {{"Cle", "Id", {ixPrimary, ixUnique}}});
        Create("Notes", {{"IdNote", ftInteger}, {"Id", ftInteger}, {"Texte", ftString, 20}},
               {{"Cle", "IdNote", {ixPrimary, ixUnique}}});
        auto contacts = Open("Contacts");
        AppendValues(*contacts, {"Id", "Nom"}, {Variant(1), Variant("Anne")});
        AppendValues(*contacts, {"Id", "Nom"}, {Variant(2), Variant("Bruno")});
        AppendValues(*contacts, {"Id", "Nom"}, {Variant(3), Variant("Chloé")});
        // Contact 1 has one note, contact 2 has two and contact 3 none, so a detail query can show
        // one row, several or nothing. The repeated Id 2 is also what makes a unique index over
        // Notes.Id fail.
        auto notes = Open("Notes");
        AppendValues(*notes, {"IdNote", "Id", "Texte"}, {Variant(1), Variant(1), Variant("a1")});
        AppendValues(*notes, {"IdNote", "Id", "Texte"}, {Variant(2), Variant(2), Variant("b1")});
        AppendValues(*notes, {"IdNote", "Id", "Texte"}, {Variant(3), Variant(2), Variant("b2")});
    }

    // The query comes back closed and owned by the caller. It finds its database by directory; a
    // test that needs a transaction replaces that name by the one of its own TVdbDatabase.
    std::unique_ptr<TVdbQuery> NewQuery(const std::string& sql) {
        auto query = std::make_unique<TVdbQuery>(nullptr);
        query->SetDatabaseName(Dir.Path);
        query->SetSQL(sql);
        return query;
    }

    // The contacts back to the three of the fixture.
    void ResetContacts() {
        // The DELETE has to come first: the inserts of the keys 1 to 3 would otherwise collide
        // with records still there.
        auto query = NewQuery("DELETE FROM Contacts; INSERT INTO Contacts VALUES (1, 'Anne'); "
                              "INSERT INTO Contacts VALUES (2, 'Bruno'); INSERT INTO Contacts VALUES (3, 'Chloé')");
        query->ExecSQL();
    }

    // The keys of the contacts table, read through a table component.
    std::vector<std::string> ContactIds() {
        // A new cursor for each call, so the keys are those the table holds now and not what an
        // earlier cursor had read.
        auto contacts = Open("Contacts");
        return Column(*contacts, "Id");
    }
};

// One table for the scripts: what the error handler answers, what the run
// raises, what the table holds and what the query shows afterwards.
TEST_F(Query, ScriptsRunStatementByStatement) {
    enum TRaised { None, EngineError, Aborted };
    const struct {
        const char* Name;
        std::string SQL;
        // Answers of OnQueryError in turn; none: no handler.
        std::vector<TAbortAction> Answers;
        TRaised Raised;
        std::vector<std::string> Ids;
        // The sum over the statements that succeeded, where a SELECT counts the rows it found: two
        // inserts and the rows 3, 10 and 11 make 5. It is compared only if the run raised nothing.
        int RowsAffected;
        bool Open;
        // One call for each failure, a repeated one included: retry followed by continue makes 2.
        int HandlerCalls;
    } cases[] = {
        {"two inserts and a select open on the select, rows summed",
         "INSERT INTO Contacts (Id, Nom) VALUES (10, 'Zoé');\r\nINSERT INTO Contacts VALUES (11, 'Yves');\r\n"
         "SELECT Id FROM Contacts WHERE Id > 2 ORDER BY Id",
         {}, None, {"1", "2", "3", "10", "11"}, 1 + 1 + 3, true, 0},
        {"continue skips the failing statement",
         "INSERT INTO Contacts VALUES (10, 'a'); INSERT INTO Contacts VALUES (1, 'double'); "
         "INSERT INTO Contacts VALUES (12, 'c')",
         {aaContinue}, None, {"1", "2", "3", "10", "12"}, 2, false, 1},
        {"retry runs the failing statement again",
         "INSERT INTO Contacts VALUES (10, 'a'); INSERT INTO Contacts VALUES (1, 'double'); "
         "INSERT INTO Contacts VALUES (12, 'c')",
         {aaRetry, aaContinue}, None, {"1", "2", "3", "10", "12"}, 2, false, 2},
        {"abort ends the run silently",
         "INSERT INTO Contacts VALUES (10, 'a'); INSERT INTO Contacts VALUES (1, 'double'); "
         "INSERT INTO Contacts VALUES (12, 'c')",
         {aaAbort}, Aborted, {"1", "2", "3", "10"}, 1, false, 1},
        {"without a handler the error reaches the caller",
         "INSERT INTO Contacts VALUES (10, 'a'); INSERT INTO Contacts VALUES (1, 'double'); "
         "INSERT INTO Contacts VALUES (12, 'c')",
         {}, EngineError, {"1", "2", "3", "10"}, 1, false, 0},
        {"a failing last statement with continue ends the run",
         "DELETE FROM Contacts WHERE Id = 3; INSERT INTO Contacts VALUES (2, 'double')",
         {aaContinue}, None, {"1", "2"}, 1, false, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // The 'double' inserts fail only because their key is taken, so contacts 1 and 2 must be
        // back before each script.
        ResetContacts();
        auto query = NewQuery(c.SQL);
        int calls = 0;
        int statements = 0;
        query->AfterExecute = [&](TObject*) { ++statements; };
        if (!c.Answers.empty())
            query->OnQueryError = [&](TObject* sender, const Exception& e, TAbortAction& action) {
                EXPECT_EQ(sender, query.get());
                EXPECT_NE(dynamic_cast<const EVdbEngineError*>(&e), nullptr) << e.Message;
                // Past its end the list repeats its last answer: with retry and continue the calls
                // take the entries 0 and 1, and a third would take min(2, 1) = 1. A list must not
                // end in aaRetry, because nothing here removes the cause and the run would never
                // finish.
                action = c.Answers[static_cast<std::size_t>(std::min<int>(calls, int(c.Answers.size()) - 1))];
                ++calls;
            };
        TRaised raised = None;
        try {
            query->ExecSQL();
        } catch (const EAbort&) {
            // The answer aaAbort reaches the caller as EAbort and not as the engine error that led
            // to it.
            raised = Aborted;
        } catch (const EVdbEngineError& e) {
            raised = EngineError;
            EXPECT_EQ(e.ErrorCode, VDB_KEYVIOL) << e.Message;
        }
        EXPECT_EQ(raised, c.Raised);
        EXPECT_EQ(calls, c.HandlerCalls);
        EXPECT_EQ(query->Active(), c.Open);
        if (c.Raised == None) {
            EXPECT_EQ(query->RowsAffected(), c.RowsAffected);
        }
        if (c.Open) {
            // The rows belong to the first script, the only one that leaves a result open; another
            // such case would need expected rows of its own.
            EXPECT_EQ(Column(*query, "Id"), (std::vector<std::string>{"3", "10", "11"}));
        }
        // The query goes before the table is read, so nothing it holds open can affect the check.
        query.reset();
        EXPECT_EQ(ContactIds(), c.Ids);
    }
}

// A zero byte ends the text as the statement object reads it: a script
// never runs what follows it.
TEST_F(Query, NothingAfterAZeroByteRuns) {
    // The zero byte is appended as a char, because a std::string made from a literal ends at the
    // first zero byte and the rest would never reach the query.
    const std::string sql = std::string("SELECT Id FROM Contacts WHERE Nom = 'Anne'") + '\0' +
                            "; DELETE FROM Contacts; DROP TABLE Notes";
    auto query = NewQuery(sql);
    query->ExecSQL();
    EXPECT_EQ(Column(*query, "Id"), (std::vector<std::string>{"1"}));
    query->Close();
    // Here the zero byte falls inside a string literal. The text ends with the quote still open,
    // so the run has to fail instead of finding the closing quote and the DROP after it.
    auto quoted = NewQuery(std::string("SELECT Id FROM Contacts WHERE Nom = 'x") + '\0' + "'; DROP TABLE Notes");
    EXPECT_ANY_THROW(quoted->ExecSQL());
    EXPECT_EQ(ContactIds(), (std::vector<std::string>{"1", "2", "3"}));
    EXPECT_TRUE(Open("Notes")->Active()) << "the table is still there";
}

// The handler deletes the contact that is in the way, so the second try goes through. The first
// statement does not run again: one call of the handler, and 1 + 1 rows.
TEST_F(Query, RetryRunsTheSameStatementOnceItsCauseIsGone) {
    auto query = NewQuery("INSERT INTO Contacts VALUES (10, 'a');\r\nINSERT INTO Contacts VALUES (1, 'remplace')");
    int calls = 0;
    query->OnQueryError = [&](TObject*, const Exception&, TAbortAction& action) {
        ++calls;
        // A cursor of the handler's own, gone when the handler returns and so before the statement
        // is tried again.
        auto contacts = Open("Contacts");
        ASSERT_TRUE(contacts->Locate("Id", Variant(1), {}));
        contacts->Delete();
        action = aaRetry;
    };
    query->ExecSQL();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(query->RowsAffected(), 2);
    auto contacts = Open("Contacts");
    ASSERT_TRUE(contacts->Locate("Id", Variant(1), {}));
    EXPECT_EQ(contacts->FieldByName("Nom")->AsString(), "remplace");
}

// One query goes through all the failures, so each of them has to leave it fit for the next step:
// closed, and with no flag on the database.
TEST_F(Query, ErrorsAndEmptyTexts) {
    auto query = NewQuery("");
    EXPECT_NE(ErrorOf([&] { query->Open(); }).find("No SQL statement available"), std::string::npos);
    EXPECT_NE(ErrorOf([&] { query->ExecSQL(); }).find("No SQL statement available"), std::string::npos);
    EXPECT_NE(ErrorOf([&] { query->Prepare(); }).find("No SQL statement available"), std::string::npos);
    EXPECT_EQ(query->DBFlags(), 0);

    // A statement without result cannot be opened; it ran all the same.
    query->SetSQL("DELETE FROM Contacts WHERE Id = 3");
    EXPECT_NE(ErrorOf([&] { query->Open(); }).find("Error creating table handle"), std::string::npos);
    EXPECT_FALSE(query->Active());
    EXPECT_EQ(query->DBFlags(), 0);
    EXPECT_EQ(ContactIds(), (std::vector<std::string>{"1", "2"}));

    // Error positions count in the whole text, not in the statement.
    query->SetSQL("SELECT * FROM Contacts;\r\n\r\nSELECT Id FROM Contacts\r\n  WHERE ORDER Id");
    try {
        query->ExecSQL();
        // Without this a run that raised nothing would pass, since the checks stand in the catch
        // block.
        ADD_FAILURE() << "the second statement is wrong";
    } catch (const EVdbEngineError& e) {
        EXPECT_EQ(e.ErrorCode, VDB_SQLPARSE);
        EXPECT_EQ(e.ErrorLine, 4) << e.Message;
    }
    EXPECT_EQ(query->DBFlags(), 0) << "a failed run gives the database back";
    EXPECT_FALSE(query->Prepared());
    EXPECT_EQ(query->Params()->Count(), 0);
}

// With ParamCheck on, SetSQL draws the parameter list from the names in the new text and carries
// values over by name. Types and values come from the application, never from the text.
TEST_F(Query, ParametersFollowTheTextAndStayData) {
    auto query = NewQuery("SELECT Nom FROM Contacts WHERE Id = :Id");
    ASSERT_EQ(query->Params()->Count(), 1);
    query->Params()->ParamByName("Id")->SetAsInteger(2);
    // A new text keeps the value of a parameter of the same name.
    query->SetSQL("SELECT Nom FROM Contacts WHERE Id = :Id OR Nom = :Nom");
    ASSERT_EQ(query->Params()->Count(), 2);
    EXPECT_EQ(query->Params()->ParamByName("Id")->AsInteger(), 2);
    EXPECT_TRUE(query->Params()->ParamByName("Nom")->IsNull());
    query->Params()->ParamByName("Nom")->SetAsString("Anne");
    query->Open();
    // Bruno comes from the Id 2 kept from the first text, Anne from the Nom set just now.
    EXPECT_EQ(Column(*query, "Nom"), (std::vector<std::string>{"Anne", "Bruno"}));
    query->Close();

    // Without ParamCheck the parameters stay as they are.
    query->SetParamCheck(false);
    query->SetSQL("SELECT Nom FROM Contacts WHERE Id = :Autre");
    // Drawn from this text the list would hold Autre alone; a count of 2 shows that Id and Nom
    // were left as they were.
    EXPECT_EQ(query->Params()->Count(), 2);
    query->SetParamCheck(true);

    // A value that looks like SQL is stored as it stands.
    const std::string hostile = "x'; DROP TABLE Contacts --";
    query->SetSQL("INSERT INTO Contacts (Id, Nom) VALUES (:Id, :Nom)");
    query->Params()->ParamByName("Id")->SetAsInteger(20);
    query->Params()->ParamByName("Nom")->SetAsString(hostile);
    query->ExecSQL();
    EXPECT_EQ(query->RowsAffected(), 1);
    auto contacts = Open("Contacts");
    ASSERT_TRUE(contacts->Locate("Id", Variant(20), {}));
    EXPECT_EQ(contacts->FieldByName("Nom")->AsString(), hostile);
    // Three contacts of the fixture and the new one: the quote and the DROP inside the value were
    // stored, not run.
    EXPECT_EQ(contacts->RecordCount(), 4);

    // A parameter nobody typed is refused before anything runs.
    query->SetSQL("DELETE FROM Contacts WHERE Id = :Cle");
    // Cle is new in this text and has had neither type nor value. Contact 20 survives the refusal,
    // and the next step relies on that.
    EXPECT_NE(ErrorOf([&] { query->ExecSQL(); }).find("No parameter type for parameter 'Cle'"), std::string::npos);
    EXPECT_EQ(query->DBFlags(), 0);

    // OnGetParams supplies values just before the statement runs.
    query->OnGetParams = [&](TObject*) { query->Params()->ParamByName("Cle")->SetAsInteger(20); };
    // The text is the one just refused; the event now gives Cle the value 20, and the one row
    // deleted is the contact inserted above.
    query->ExecSQL();
    EXPECT_EQ(query->RowsAffected(), 1);
}

TEST_F(Query, PreparationIsKeptUntilTheTextChanges) {
    const std::string sql = "SELECT Id FROM Contacts ORDER BY Id";
    auto query = NewQuery(sql);
    query->Prepare();
    EXPECT_TRUE(query->Prepared());
    // Prepared but not open, so dbfPrepared is the only flag. It is a bit number, hence the shift.
    EXPECT_EQ(query->DBFlags(), 1u << dbfPrepared);
    query->Open();
    EXPECT_EQ(query->RecordCount(), 3);

    // The same text again changes nothing.
    query->SetSQL(sql);
    // Taken as a new text it would have closed and unprepared the query, as the other text further
    // down does.
    EXPECT_TRUE(query->Active());
    EXPECT_TRUE(query->Prepared());

    // The row limit reaches the prepared statement.
    query->Close();
    EXPECT_TRUE(query->Prepared()) << "held by Prepare, not by the opening";
    query->SetMaxRowCount(2);
    EXPECT_TRUE(query->Prepared()) << "the limit is handed to the statement as it stands";
    query->Open();
    EXPECT_TRUE(query->Prepared());
    EXPECT_EQ(Column(*query, "Id"), (std::vector<std::string>{"1", "2"}));
    query->Close();
    // A limit of -1 means none: the query that gave two rows gives all three again.
    query->SetMaxRowCount(-1);
    query->Open();
    EXPECT_EQ(query->RecordCount(), 3);

    // Another text closes and unprepares.
    query->SetSQL("SELECT Nom FROM Contacts");
    EXPECT_FALSE(query->Active());
    EXPECT_FALSE(query->Prepared());
    EXPECT_EQ(query->DBFlags(), 0);

    query->Open();
    EXPECT_NE(ErrorOf([&] { query->SetReadOnly(true); }).find("ensemble de données ouvert"), std::string::npos);
    EXPECT_NE(ErrorOf([&] { query->Prepare(); }).find("ensemble de données ouvert"), std::string::npos);
    query->Close();
    // This opening prepared the statement by itself, so Close gives that up too. After an explicit
    // Prepare, as above, the preparation outlasts Close.
    EXPECT_EQ(query->DBFlags(), 0);
}

TEST_F(Query, LiveAndCannedResults) {
    // RequestLive is a wish and not an order. A SELECT * from one table is granted it, while the
    // join is given a canned result without an error, so a caller has to ask IsResultLive before
    // it counts on editing the table.
    const struct {
        const char* SQL;
        bool RequestLive;
        bool Live;
    } cases[] = {
        {"SELECT * FROM Contacts WHERE Id > 1", true, true},
        {"SELECT * FROM Contacts WHERE Id > 1", false, false},
        {"SELECT c.Id, c.Nom, n.Texte FROM Contacts c JOIN Notes n ON n.Id = c.Id WHERE c.Id > 1", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.SQL);
        auto query = NewQuery(c.SQL);
        query->SetRequestLive(c.RequestLive);
        query->Open();
        EXPECT_EQ(query->IsResultLive(), c.Live);
        // The join is recognised by its flags, live asked for and not given. It repeats contact 2
        // for each of its two notes and drops contact 3, which has none, hence 2, 2 and not 2, 3.
        EXPECT_EQ(Column(*query, "Id"), c.Live || !c.RequestLive ? (std::vector<std::string>{"2", "3"})
                                                                 : (std::vector<std::string>{"2", "2"}));
        if (c.Live) {
            // A live result edits the table itself.
            EXPECT_TRUE(query->CanModify());
            // The edit is meant for contact 2, the first row with an Id above 1; First makes sure
            // of it wherever Column left the cursor.
            query->First();
            query->Edit();
            query->FieldByName("Nom")->SetAsString("Benoît");
            query->Post();
        }
        query->Close();
        EXPECT_FALSE(query->IsResultLive()) << "nothing prepared once closed";
        EXPECT_EQ(query->DBFlags(), 0);
    }
    // Read through a table component, the new name proves that the edit reached Contacts and not
    // just the query's result.
    auto contacts = Open("Contacts");
    ASSERT_TRUE(contacts->Locate("Id", Variant(2), {}));
    EXPECT_EQ(contacts->FieldByName("Nom")->AsString(), "Benoît");
}

// A query that selects into a table of the in-memory database opens again
// and again, each time on the rows of its own run; so does a second query
// into the same table.
TEST_F(Query, ASelectIntoAnInMemoryTableReopens) {
    // Each run has to replace the table that the run before left behind, not fail because it
    // exists.
    auto query = NewQuery("SELECT Id, Nom INTO \"\\memory\\Bd\" FROM Contacts WHERE Id > :Min ORDER BY Id");
    for (const int min : {0, 1, 2}) {
        SCOPED_TRACE(min);
        query->Params()->ParamByName("Min")->SetAsInteger(min);
        query->Open();
        // The keys are 1 to 3, so a Min of 0, 1 and 2 leaves 3, 2 and 1 rows.
        EXPECT_EQ(static_cast<int>(Column(*query, "Id").size()), 3 - min);
        query->Close();
    }
    // Min still holds 2 from the last turn of the loop, so only contact 3 is selected.
    query->ExecSQL();
    EXPECT_EQ(Column(*query, "Id"), (std::vector<std::string>{"3"}));
    query->Close();
    // The name differs from the first one in case alone and means the same table. Its new contents
    // have another column, n, so the old structure must go along with the old rows.
    auto counts = NewQuery("SELECT COUNT(*) AS n INTO \"\\MEMORY\\bd\" FROM Notes");
    counts->Open();
    EXPECT_EQ(Column(*counts, "n"), (std::vector<std::string>{"3"}));
    counts->Close();
    auto reader = NewQuery("SELECT * FROM \"\\Memory\\Bd\"");
    reader->Open();
    EXPECT_EQ(Column(*reader, "n"), (std::vector<std::string>{"3"}));
}

// A live query opened before the transaction began takes part in it like
// one opened inside: its posts are rolled back or committed with it.
TEST_F(Query, ALiveQueryJoinsATransactionBegunAfterItOpened) {
    // The query and the transaction have to meet in one database component, so the query is given
    // this one's name. Declared outside the loops, it outlives the queries that use it.
    TVdbDatabase database(nullptr);
    database.SetDatabaseName("carnet");
    database.SetDirectory(Dir.Path);
    database.Open();
    for (const bool openedInside : {false, true}) {
        for (const bool commit : {false, true}) {
            SCOPED_TRACE(std::string(openedInside ? "opened inside" : "opened before") +
                         (commit ? ", committed" : ", rolled back"));
            ResetContacts();
            auto query = NewQuery("SELECT * FROM Contacts");
            query->SetDatabaseName("carnet");
            query->SetRequestLive(true);
            if (openedInside) database.StartTransaction();
            query->Open();
            ASSERT_TRUE(query->IsResultLive());
            // The case under test: the cursor is open already when the transaction begins, and its
            // posts must still belong to it.
            if (!openedInside) database.StartTransaction();
            ASSERT_TRUE(query->Locate("Id", Variant(2), {}));
            query->Edit();
            query->FieldByName("Nom")->SetAsString("Benoît");
            query->Post();
            // An insertion after the modification, as both kinds of post have to share the fate of
            // the transaction.
            query->Append();
            query->FieldByName("Id")->SetAsInteger(4);
            query->FieldByName("Nom")->SetAsString("Dina");
            query->Post();
            if (commit)
                database.Commit();
            else
                database.Rollback();
            // The query stayed open over the end of the transaction; Refresh makes it read what
            // that end left, the fourth contact or the old name.
            query->Refresh();
            EXPECT_EQ(Column(*query, "Nom"), commit ? (std::vector<std::string>{"Anne", "Benoît", "Chloé", "Dina"})
                                                    : (std::vector<std::string>{"Anne", "Bruno", "Chloé"}));
            query.reset();
            EXPECT_EQ(ContactIds(), commit ? (std::vector<std::string>{"1", "2", "3", "4"})
                                           : (std::vector<std::string>{"1", "2", "3"}));
        }
    }
}

// A result read from a table that may not be written makes the query
// read-only, and the query keeps that once the table may be written again:
// only the application clears its own flag.
TEST_F(Query, AReadOnlyResultLeavesTheQueryReadOnly) {
    const std::string file = Dir.Path + "/Contacts.dat";
    // Mode 0444 leaves the table's file readable, so the query can open on it but not write to it.
    ASSERT_EQ(::chmod(file.c_str(), 0444), 0);
    auto query = NewQuery("SELECT * FROM Contacts");
    query->SetRequestLive(true);
    query->Open();
    // Live and read-only go together: the cursor stands on the table itself, and only changes are
    // refused.
    EXPECT_TRUE(query->IsResultLive());
    EXPECT_TRUE(query->ReadOnly());
    EXPECT_FALSE(query->CanModify());
    query->Close();
    ASSERT_EQ(::chmod(file.c_str(), 0644), 0);
    // Nothing but the file's mode has changed since the first opening, so a ReadOnly still set
    // here can only be the flag that opening left.
    query->Open();
    EXPECT_TRUE(query->ReadOnly());
    EXPECT_FALSE(query->CanModify());
    query->Close();
    // The flag can be changed only while the query is closed, hence the Close before it.
    query->SetReadOnly(false);
    query->Open();
    EXPECT_TRUE(query->CanModify());
}

// The parameter Id of the detail has no value of its own, so it takes that of the master's field
// with the same name, and the detail runs again whenever the master moves to another record.
TEST_F(Query, ADetailQueryFollowsItsMaster) {
    auto master = Table("Contacts");
    TDataSource source(nullptr);
    source.SetDataSet(master.get());
    auto detail = NewQuery("SELECT IdNote, Texte FROM Notes WHERE Id = :Id ORDER BY IdNote");
    detail->SetDataSource(&source);
    // The detail already depends on the master through source. Making the master depend on the
    // detail would close the ring, and each move would set off the next without end.
    EXPECT_NE(ErrorOf([&] {
                  TDataSource back(nullptr);
                  back.SetDataSet(detail.get());
                  master->SetMasterSource(&back);
              }).find("Les liens circulaires entre données ne sont pas permis"),
              std::string::npos);
    // The master walks over contacts 1, 2 and 3, and the detail shows one note, then two, then
    // none. Without rows it stays open, ready for the next move.
    master->Open();
    detail->Open();
    EXPECT_EQ(Column(*detail, "Texte"), (std::vector<std::string>{"a1"}));
    master->Next();
    EXPECT_EQ(Column(*detail, "Texte"), (std::vector<std::string>{"b1", "b2"}));
    master->Next();
    EXPECT_TRUE(detail->Active());
    EXPECT_TRUE(detail->IsEmpty());

    std::vector<TField*> masterFields, detailFields;
    // The link runs through a parameter and not through a pair of fields, so the two lists may
    // differ in length: the master gives its Id, the detail selects only IdNote and Texte.
    detail->GetDetailLinkFields(masterFields, detailFields);
    ASSERT_EQ(masterFields.size(), 1u);
    EXPECT_EQ(masterFields[0], master->FieldByName("Id"));
    EXPECT_TRUE(detailFields.empty()) << "the detail shows no Id field";

    // A value the application bound is its own.
    detail->Close();
    // The master still stands on contact 3, which has no notes. That the detail shows a1 on
    // opening proves that the bound 1 was not replaced by the master's 3.
    detail->Params()->ParamByName("Id")->SetAsInteger(1);
    detail->Open();
    EXPECT_EQ(Column(*detail, "Texte"), (std::vector<std::string>{"a1"}));
    master->First();
    EXPECT_EQ(Column(*detail, "Texte"), (std::vector<std::string>{"a1"}));

    // The shortest ring of all, a query that would be its own master.
    auto self = NewQuery("SELECT * FROM Notes");
    TDataSource own(nullptr);
    own.SetDataSet(self.get());
    EXPECT_NE(ErrorOf([&] { self->SetDataSource(&own); }).find("Les liens circulaires entre données ne sont pas permis"),
              std::string::npos);
}

TEST_F(Query, ProgressReachesItsEventAndStopsTheStatement) {
    {
        // The block closes this cursor before the DELETE runs. With the three contacts of the
        // fixture, the keys 4 to 60 make 60 records, enough for progress to be reported on the
        // way.
        auto contacts = Open("Contacts");
        for (int id = 4; id <= 60; ++id) AppendValues(*contacts, {"Id", "Nom"}, {Variant(id), Variant("x")});
    }
    // With a commit at so short an interval, what was deleted before the stop stays deleted, and
    // the last check can set the contacts left against 60 less the rows affected.
    auto query = NewQuery("DELETE FROM Contacts COMMIT INTERVAL 1");
    std::vector<int> reports;
    query->OnQueryProgress = [&](TObject* sender, uint16_t percent, bool& abort) {
        EXPECT_EQ(sender, query.get());
        reports.push_back(percent);
        // From 20 upwards and not exactly at 20, since the reported figures may step over it.
        if (percent >= 20) abort = true;
    };
    // A stop asked for by the event is no error: ExecSQL returns as usual, and RowsAffected tells
    // how far it came.
    query->ExecSQL();
    ASSERT_FALSE(reports.empty());
    EXPECT_GE(reports.back(), 20);
    EXPECT_GT(query->RowsAffected(), 0);
    EXPECT_LT(query->RowsAffected(), 60) << "stopped before the end";
    EXPECT_EQ(static_cast<int>(ContactIds().size()), 60 - query->RowsAffected());
}

// A failing script rolls back only a transaction that its own START
// TRANSACTION began and that is still open.
TEST_F(Query, AFailingScriptRollsBackItsOwnTransactionOnly) {
    TVdbDatabase database(nullptr);
    database.SetDatabaseName("carnet");
    database.SetDirectory(Dir.Path);
    database.Open();
    const struct {
        const char* Name;
        bool StartedElsewhere;
        std::string SQL;
        bool Abort;  // OnQueryError answers aaAbort; otherwise there is none
        // Read after the failure and before the test itself commits, so it shows what the script
        // left behind.
        bool InTransactionAfter;
        std::vector<std::string> Ids;  // once any transaction left open is committed
    } cases[] = {
        {"begun by the text: rolled back", false,
         "START TRANSACTION; INSERT INTO Contacts VALUES (10, 'a'); INSERT INTO Contacts VALUES (1, 'double')",
         false, false, {"1", "2", "3"}},
        {"begun by the text, aborted by the handler: rolled back", false,
         "START TRANSACTION; INSERT INTO Contacts VALUES (10, 'a'); INSERT INTO Contacts VALUES (1, 'double')",
         true, false, {"1", "2", "3"}},
        {"begun elsewhere: left to its owner", true,
         "INSERT INTO Contacts VALUES (10, 'a'); INSERT INTO Contacts VALUES (1, 'double')",
         false, true, {"1", "2", "3", "10"}},
        {"committed by the text before the failure: kept", false,
         "START TRANSACTION; INSERT INTO Contacts VALUES (10, 'a'); COMMIT; INSERT INTO Contacts VALUES (1, 'double')",
         false, false, {"1", "2", "3", "10"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        ResetContacts();
        // Begun through the component and not by the text, so the failing script must neither
        // commit it nor roll it back.
        if (c.StartedElsewhere) database.StartTransaction();
        auto query = NewQuery(c.SQL);
        query->SetDatabaseName("carnet");
        if (c.Abort)
            query->OnQueryError = [](TObject*, const Exception&, TAbortAction& action) { action = aaAbort; };
        // Each script ends in an insert of the taken key 1. Without a handler that raises the
        // engine's error, with aaAbort an EAbort, so either is accepted here.
        EXPECT_ANY_THROW(query->ExecSQL());
        EXPECT_EQ(database.InTransaction(), c.InTransactionAfter);
        // Commits what the script left open: contact 10 then counts among the keys expected for
        // that case, and the next ResetContacts does not run inside an old transaction.
        if (database.InTransaction()) database.Commit();
        query.reset();
        EXPECT_EQ(ContactIds(), c.Ids);
    }
}

// Each kind of statement reaches the events of its own kind, and only those.
TEST_F(Query, MaintenanceStatementsReachTheEventsOfTheirKind) {
    // The cases share the two tables with no reset, so their order matters: the unique index needs
    // the repeated Id 2 in Notes and has to come before the statement that empties that table.
    const struct {
        const char* SQL;
        std::vector<std::string> Events;  // the events called, each named once
    } cases[] = {
        {"ALTER TABLE Contacts REDEFINE Nom VARCHAR(4)", {"alter", "data lost Nom"}},
        {"ALTER TABLE Contacts ADD Age INTEGER", {"alter"}},
        {"OPTIMIZE TABLE Contacts", {"optimize"}},
        {"VERIFY TABLE Contacts", {"verify log", "verify step"}},
        {"REPAIR TABLE Contacts FORCEINDEXREBUILD", {"repair log", "repair step"}},
        {"CREATE UNIQUE INDEX ParTexte ON Notes (Id)", {"data lost ParTexte", "index"}},
        {"EMPTY TABLE Notes", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.SQL);
        auto query = NewQuery(c.SQL);
        std::vector<std::string> events;
        const auto note = [&](const std::string& name) {
            // Progress may be reported many times in one run, so a name is noted at its first call
            // only.
            if (std::find(events.begin(), events.end(), name) == events.end()) events.push_back(name);
        };
        const auto progress = [&](const char* name) {
            // The name is copied because the handler outlives the call that makes it. The query
            // and the list of events may be held by reference, as both last to the end of the loop
            // body.
            return [&, name](TObject* sender, uint16_t) {
                EXPECT_EQ(sender, query.get());
                note(name);
            };
        };
        const auto steps = [&](const char* name) { return [&, name](TObject*, const std::string&, uint16_t) { note(name); }; };
        const auto log = [&](const char* name) { return [&, name](TObject*, const std::string&) { note(name); }; };
        query->OnAlterProgress = progress("alter");
        query->OnOptimizeProgress = progress("optimize");
        query->OnIndexProgress = progress("index");
        // No case expects this name, so a maintenance statement that also reported itself as a
        // plain query would show up as one event too many.
        query->OnQueryProgress = [&](TObject*, uint16_t, bool&) { note("query"); };
        query->OnVerifyProgress = steps("verify step");
        query->OnRepairProgress = steps("repair step");
        query->OnUpgradeProgress = steps("upgrade step");
        query->OnVerifyLog = log("verify log");
        query->OnRepairLog = log("repair log");
        query->OnUpgradeLog = log("upgrade log");
        query->OnDataLost = [&](TObject*, uint8_t, const std::string& context, bool& continueOn, bool&) {
            // The engine names the index or the field at fault.
            note(context.find("ParTexte") != std::string::npos ? "data lost ParTexte" : "data lost " + context);
            // Lets the statement finish in spite of the loss; the effect on the names is checked
            // after the loop.
            continueOn = true;
        };
        query->ExecSQL();
        // The order in which the events first arrive is not tested, so the expected lists have to
        // be written in alphabetical order.
        std::sort(events.begin(), events.end());
        EXPECT_EQ(events, c.Events);
    }
    EXPECT_EQ(ContactIds(), (std::vector<std::string>{"1", "2", "3"}));
    auto contacts = Open("Contacts");
    // Anne has four characters and fits VARCHAR(4). Bruno and Chloé have five, and their names
    // became NULL instead of being cut, while the records themselves stayed.
    EXPECT_EQ(Column(*contacts, "Nom"), (std::vector<std::string>{"Anne", "<null>", "<null>"}));
}

// Without OnDataLost nothing is dropped unasked: a unique index over
// repeating keys is refused and every record stays.
TEST_F(Query, WithoutADataLostEventNoRecordIsDropped) {
    // Notes 2 and 3 both carry the Id 2, which a unique index cannot hold.
    auto query = NewQuery("CREATE UNIQUE INDEX ParId ON Notes (Id)");
    // A handler for progress does not stand in for OnDataLost: with this one set, the repeated key
    // must still be an error.
    query->OnIndexProgress = [](TObject*, uint16_t) {};
    try {
        query->ExecSQL();
        ADD_FAILURE() << "the keys repeat";
    } catch (const EVdbEngineError& e) {
        EXPECT_EQ(e.ErrorCode, VDB_KEYVIOL) << e.Message;
    }
    auto notes = Open("Notes");
    EXPECT_EQ(Column(*notes, "IdNote"), (std::vector<std::string>{"1", "2", "3"}));
}

TEST_F(Query, TheDatabaseAndTheProviderRunStatements) {
    auto table = Open("Contacts");
    TVdbDatabase* database = table->Database();
    TVdbParams params(nullptr);
    TVdbParam* nom = params.Add();
    nom->SetName("Nom");
    nom->SetAsString("Anne");
    // Execute returns the number of rows changed: one contact is called Anne, and no key is above
    // 100.
    EXPECT_EQ(database->Execute("UPDATE Contacts SET Nom = 'Annie' WHERE Nom = :Nom", &params), 1);
    EXPECT_EQ(database->Execute("DELETE FROM Contacts WHERE Id > 100"), 0);

    // A given query stays open on a final SELECT.
    auto query = NewQuery("");
    EXPECT_EQ(database->Execute("SELECT Nom FROM Contacts WHERE Id = 1", nullptr, query.get()), 1);
    EXPECT_TRUE(query->Active());
    EXPECT_EQ(query->FieldByName("Nom")->AsString(), "Annie");
    query->Close();

    EXPECT_EQ(table->PSExecuteStatement("UPDATE Contacts SET Nom = :Nom WHERE Id = :Id",
                                        {{"Nom", ftString, Variant("Zoé")}, {"Id", ftInteger, Variant(3)}}),
              1);
    EXPECT_EQ(table->DBFlags(), 1u << dbfOpened) << "the statement's flag is given back";
    // The table does not exist; the flag taken for the statement has to be given back after a
    // failure just as after a success.
    EXPECT_NE(ErrorOf([&] { table->PSExecuteStatement("UPDATE Nulle SET X = 1", {}); }), "");
    EXPECT_EQ(table->DBFlags(), 1u << dbfOpened);
    // The statement changed the record past this table's open cursor, so the cursor has to read
    // again.
    table->Refresh();
    ASSERT_TRUE(table->Locate("Id", Variant(3), {}));
    EXPECT_EQ(table->FieldByName("Nom")->AsString(), "Zoé");

    // The query's own provider side.
    query->SetSQL("SELECT c.Nom, Id FROM \"Contacts\" c WHERE Id >= :Id ORDER BY c.Nom DESC, Id");
    EXPECT_EQ(query->PSGetTableName(), "Contacts");
    auto order = query->PSGetDefaultOrder();
    ASSERT_NE(order, nullptr);
    // The alias is dropped: c.Nom DESC, Id gives the fields Nom;Id, and the descending ones are
    // listed a second time in DescFields.
    EXPECT_EQ(order->Fields(), "Nom;Id");
    EXPECT_EQ(order->DescFields(), "Nom");
    query->PSSetParams({{"Id", ftInteger, Variant(2)}});
    const TProviderParams read = query->PSGetParams();
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0].Value, Variant(2));
    // PSExecute leaves the result of a SELECT open. Of the contacts from Id 2 on, Zoé comes before
    // Bruno because the names run downwards.
    query->PSExecute();
    EXPECT_EQ(Column(*query, "Nom"), (std::vector<std::string>{"Zoé", "Bruno"}));
    query->Close();
    query->PSSetCommandText("UPDATE Contacts SET Nom = 'x' WHERE Id = 99");
    // The table is found in an UPDATE as well as in a SELECT; without an ORDER BY there is no
    // default order, and the result is null.
    EXPECT_EQ(query->PSGetTableName(), "Contacts");
    EXPECT_EQ(query->PSGetDefaultOrder(), nullptr);
    query->PSSetCommandText("");
    EXPECT_EQ(query->SQL()->Count(), 1) << "an empty command leaves the text";
}

}  // namespace
}  // namespace vesora::testing
