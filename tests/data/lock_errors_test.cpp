// Lock conflicts with another process: a record it is editing, a table it
// holds locked, a record it changed or deleted since the module read it. For
// each conflict, mode and answer: the boxes shown and what became of the
// module's edit or delete. Then datasets keyed otherwise (groups, holidays),
// the alarm queries' refresh, errors that are no lock conflict, and the
// six-second window of recent notices.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <stdexcept>

#include "engine/core/engine_error.h"
#include "engine/tables/data_cursor.h"
#include "tests/data/engine_module_fixture.h"

namespace vesora::testing {
namespace {

// The notices are compared in full, so a change of wording in the program has to be made here too.
// For locks, the text ending in Q is the plain one followed by \r\r and a question. The changed
// record has a different sentence in each form, and the deleted record has no question at all.
constexpr const char* kRecordLockedQ =
    "L'enregistrement que vous essayez d'éditer est bloqué par un autre utilisateur.\r\rDésirez-vous l'éditer à "
    "nouveau ?";
constexpr const char* kRecordLocked = "L'enregistrement que vous essayez d'éditer est bloqué par un autre utilisateur.";
constexpr const char* kTableLockedQ =
    "La base de données que vous essayez d'éditer est bloqué par un autre utilisateur.\r\rDésirez-vous l'éditer à "
    "nouveau ?";
constexpr const char* kTableLocked = "La base de données que vous essayez d'éditer est bloqué par un autre utilisateur.";
constexpr const char* kRecordLockedDeleteQ =
    "L'enregistrement que vous essayez de supprimer est bloqué par un autre utilisateur.\r\rDésirez-vous le "
    "supprimer à nouveau ?";
constexpr const char* kRecordLockedDelete =
    "L'enregistrement que vous essayez de supprimer est bloqué par un autre utilisateur.";
constexpr const char* kTableLockedDeleteQ =
    "La base de données dont vous essayez de supprimer un enregistrement est bloquée par un autre "
    "utilisateur.\r\rDésirez-vous le supprimer à nouveau ?";
constexpr const char* kTableLockedDelete =
    "La base de données dont vous essayez de supprimer un enregistrement est bloquée par un autre utilisateur.";
constexpr const char* kChangedQ =
    "L'enregistrement que vous essayez d'éditer a été modifié ou effacé par un autre utilisateur.\r\rDésirez-vous "
    "l'éditer à nouveau ?";
constexpr const char* kChanged = "L'enregistrement a été modifié par un autre utilisateur.";
constexpr const char* kDeleted = "L'enregistrement que vous essayez de trouver a été effacé.";

// --- What the other process does, on the engine's cursor ---------------------------------------

// Puts the cursor on the first record for which match (the record's field
// values, read by name) holds; raises when there is none.
using TMatch = std::function<bool(TDataCursor& cursor, const uint8_t* record)>;

// Leaves the cursor on the record found and its bytes in record, which the caller then edits or
// deletes. The buffer is sized from the cursor, so the table must be open. Any non-zero result of
// GetNextRecord ends the search, the end of the table included.
void GoTo(TDataCursor& cursor, std::vector<uint8_t>& record, const TMatch& match) {
    record.assign(static_cast<std::size_t>(cursor.GetRecordSize()), 0);
    cursor.SetToBegin();
    while (cursor.GetNextRecord(record.data()) == 0)
        if (match(cursor, record.data())) return;
    throw std::runtime_error("no such record");
}

// Reads a field as zero-terminated text through a zeroed buffer of 1024 bytes, which the field's
// value must fit. When GetFieldValue returns false there is no value to read and the result is an
// empty string.
std::string TextOf(TDataCursor& cursor, const uint8_t* record, const std::string& field) {
    std::vector<uint8_t> value(1024, 0);
    if (!cursor.GetFieldValue(cursor.GetFieldDescByName(field).FieldNo, record, value.data())) return "";
    return reinterpret_cast<const char*>(value.data());
}

// Captures by value: the matcher is called after the caller's strings may be gone.
TMatch TextIs(const std::string& field, const std::string& text) {
    return [=](TDataCursor& cursor, const uint8_t* record) { return TextOf(cursor, record, field) == text; };
}

enum class TOther { EditsRecord, LocksTable, ChangesRecord, DeletesRecord };

// The other process's work on the record of table that match finds; a
// change writes field := "changé ailleurs".
TOtherProcess::TWork OtherWork(TOther kind, const std::string& table, const TMatch& match, const std::string& field) {
    // Everything is copied into the closure, since it runs as the work of a TOtherProcess and not
    // here. It opens its own cursor on the table, so its locks and writes come from outside the
    // module's datasets.
    return [=](TDataDirectory& folder, const TOtherProcess::THold& hold) {
        TDataCursor cursor(folder);
        cursor.SetTableName(table);
        cursor.OpenCursor();
        std::vector<uint8_t> record;
        // A table lock needs no record, so this case ends before the search. hold() is called
        // while the cursor is still in scope, so that the lock stands during the module's attempt.
        if (kind == TOther::LocksTable) {
            cursor.LockTable();
            hold();
            return;
        }
        GoTo(cursor, record, match);
        // The true argument takes the record for editing: EditsRecord does nothing more before it
        // holds. ChangesRecord needs the same step before it writes, while a delete works on the
        // record as GoTo left it.
        if (kind != TOther::DeletesRecord) cursor.GetCurRecord(record.data(), true);
        // Only EditsRecord calls hold() here. A change or a delete is meant to be finished when
        // the module tries, so that it meets a record that differs from the one it read, not a
        // locked one.
        switch (kind) {
            case TOther::EditsRecord: hold(); break;
            case TOther::ChangesRecord: {
                const std::string text = "changé ailleurs";
                // SetFieldValue is given a bare pointer without a length, so the text needs its
                // closing zero.
                std::vector<uint8_t> value(text.begin(), text.end());
                value.push_back(0);
                cursor.SetFieldValue(cursor.GetFieldDescByName(field).FieldNo, record.data(), value.data());
                cursor.ModifyRecord(record.data());
                break;
            }
            case TOther::DeletesRecord: cursor.DeleteRecord(record.data()); break;
            default: break;
        }
    };
}

// --- The module's side ---------------------------------------------------------------------------

enum class TOutcome { Done, Aborted, Failed };

class TLockErrorsTest : public TEngineModuleTest {
protected:
    TLockErrorsTest() {
        // One engine retry is enough to show a conflict.
        Module->SesionBds->SetLockRetryCount(1);
    }

    // Runs the module's edit or delete of its dataset's current record
    // while the other process does its work.
    struct TRun {
        // Failed is the starting value and stays when something other than an abort is raised;
        // Error then holds its message, which the tests print.
        TOutcome Outcome = TOutcome::Failed;
        std::vector<std::string> Boxes;  // texts, in order
        std::string Error;
    };

    // The dataset must already stand on the record: a change or delete elsewhere is a conflict
    // only if the module read the record before. answers are given to the questions in order, and
    // recent says whether an earlier notice counts as just shown.
    TRun Run(TDataSet& dataSet, bool deleting, TOther other, const std::string& table, const TMatch& match,
             const std::string& field, std::uint8_t mode, std::vector<bool> answers, bool recent) {
        Boxes.Shown.clear();
        Boxes.Answers.assign(answers.begin(), answers.end());
        // A TDateTime counts days, so this is a day ago, far outside the six-second window. Edits
        // and deletes each have their own time, and both are set so that nothing carries over from
        // the previous case.
        const TDateTime earlier = Now() - 1;
        Module->LastEditErrorTime = Module->LastDeleteErrorTime = recent ? Now() : earlier;
        TOtherProcess process(Host.Directory, OtherWork(other, table, match, field));
        TRun run;
        {
            // The guard lives only in this block, which holds nothing but the module's attempt.
            TLockErrorModeGuard guard(mode);
            // The abort has a clause of its own ahead of the general one: it is the expected way
            // out of a refused edit, while any other exception is an error to report.
            try {
                deleting ? dataSet.Delete() : dataSet.Edit();
                run.Outcome = TOutcome::Done;
            } catch (const EAbort&) {
                run.Outcome = TOutcome::Aborted;
            } catch (const std::exception& error) {
                run.Error = error.what();
            }
        }
        // An edit that succeeded leaves the dataset in edit state. Cancelling it gives the next
        // case a dataset in browse state and keeps this one from writing anything.
        if (dataSet.State() == dsEdit) dataSet.Cancel();
        // The other process is let go only after the attempt, so a lock it holds lasts through
        // every retry.
        process.Release();
        for (const auto& shown : Boxes.Shown) run.Boxes.push_back(shown.message);
        // An answer left over means that fewer questions were asked than the case foresaw, which
        // the outcome alone might not show.
        EXPECT_TRUE(Boxes.Answers.empty()) << "every scripted answer was asked for";
        return run;
    }
};

TEST_F(TLockErrorsTest, EachConflictGivesItsNoticeAndAnswerByMode) {
    struct TCase {
        const char* Name;
        bool Deleting;
        TOther Other;
        std::uint8_t Mode;
        std::vector<bool> Answers;
        bool Recent;
        std::vector<std::string> Boxes;
        TOutcome Outcome;
    };
    using O = TOther;
    using R = TOutcome;
    // Mode 0 asks, 1 only informs and 2 shows nothing. In the first case Oui retries against a
    // lock that is still held, so the same question comes back and Non ends it: two boxes, then an
    // abort. A changed record in mode 0 depends on Recent: false reads it again and retries
    // without a box, true asks first.
    const TCase cases[] = {
        {"edited elsewhere, asked: Oui retries, then Non", false, O::EditsRecord, 0, {true, false}, false,
         {kRecordLockedQ, kRecordLockedQ}, R::Aborted},
        {"edited elsewhere, informed", false, O::EditsRecord, 1, {}, false, {kRecordLocked}, R::Aborted},
        {"edited elsewhere, silent", false, O::EditsRecord, 2, {}, false, {}, R::Aborted},
        // The engine tells a record of a table locked elsewhere as a locked record.
        {"table locked, asked: Non", false, O::LocksTable, 0, {false}, false, {kRecordLockedQ}, R::Aborted},
        {"table locked, silent", false, O::LocksTable, 2, {}, false, {}, R::Aborted},
        {"changed, a first conflict re-reads and retries", false, O::ChangesRecord, 0, {}, false, {}, R::Done},
        {"changed, a second conflict asks: Oui", false, O::ChangesRecord, 0, {true}, true, {kChangedQ}, R::Done},
        {"changed, a second conflict asks: Non", false, O::ChangesRecord, 0, {false}, true, {kChangedQ},
         R::Aborted},
        {"deleted, asked mode", false, O::DeletesRecord, 0, {}, false, {kDeleted}, R::Aborted},
        {"changed, informed", false, O::ChangesRecord, 1, {}, false, {kChanged}, R::Aborted},
        {"deleted, informed", false, O::DeletesRecord, 1, {}, false, {kDeleted}, R::Aborted},
        {"changed, silent", false, O::ChangesRecord, 2, {}, false, {}, R::Aborted},
        {"delete of a record edited elsewhere: Non", true, O::EditsRecord, 0, {false}, false,
         {kRecordLockedDeleteQ}, R::Aborted},
        {"delete of a record of a table locked elsewhere, informed", true, O::LocksTable, 1, {}, false,
         {kRecordLockedDelete}, R::Aborted},
        {"delete of a changed record never retries", true, O::ChangesRecord, 0, {}, false, {kChanged}, R::Aborted},
        {"delete of a deleted record, informed", true, O::DeletesRecord, 1, {}, false, {kDeleted}, R::Aborted},
        {"delete of a changed record, silent", true, O::ChangesRecord, 2, {}, false, {}, R::Aborted},
    };
    TDataSet& contacts = Data("QryDireccion");
    int number = 0;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // A new name for each case keeps the matcher off the records left by earlier ones, some of
        // which now read "changé ailleurs".
        const std::string name = "Contact " + std::to_string(++number);
        Insert("BdDirecc", {{{"NOMBRE", Variant(name)}}});
        // Reopening brings the new row into the query. Locate then makes it current with the
        // values it has before the other process touches it.
        contacts.Close();
        contacts.Open();
        ASSERT_TRUE(contacts.Locate("NOMBRE", Variant(name), {}));
        const TRun run =
            Run(contacts, c.Deleting, c.Other, "BdDirecc", TextIs("NOMBRE", name), "NOMBRE", c.Mode, c.Answers, c.Recent);
        EXPECT_EQ(run.Outcome, c.Outcome) << run.Error;
        EXPECT_EQ(run.Boxes, c.Boxes);
        // Holds for the successful edits as well, because Run cancels them.
        EXPECT_EQ(contacts.State(), dsBrowse);
        if (c.Outcome == R::Done) {
            // The module wrote nothing, so this text can only come from the other process: the
            // retry worked on the record as it now stands.
            EXPECT_EQ(contacts.FieldByName("NOMBRE")->AsString(), "changé ailleurs") << "the record was read again";
        }
        // A lock conflict must not reach the program's general error handler. The front() after <<
        // is evaluated only when the check fails, that is when the list has an entry.
        EXPECT_TRUE(Host.Handled.empty()) << Host.Handled.front();
    }
}

// Groups are keyed by IdGrupo and holidays by no field at all: the record is
// known again by its key or its bookmark, never by an IdRegistro they lack.
TEST_F(TLockErrorsTest, DatasetsWithoutIdRegistroKnowTheirRecordAgain) {
    struct TCase {
        const char* DataSet;
        const char* Table;
        const char* Field;
        // The whole row to insert. The value under Field serves as the text to search for as well,
        // so it has to differ between cases on the same table.
        std::map<std::string, Variant> Row;
        TOther Other;
        const char* Box;
    };
    const TCase cases[] = {
        {"TblGrupos", "BdGrupos", "Grupo", {{"Grupo", Variant(std::string("Amis"))}, {"IdGrupo", Variant(7)}},
         TOther::ChangesRecord, kChanged},
        {"TblGrupos", "BdGrupos", "Grupo", {{"Grupo", Variant(std::string("Voisins"))}, {"IdGrupo", Variant(8)}},
         TOther::DeletesRecord, kDeleted},
        {"TblFiestas", "BdFiestas", "Fiesta",
         {{"Fiesta", Variant(std::string("Fête du village"))}, {"Anio", Variant(2026)}, {"Mes", Variant(6)},
          {"Dia", Variant(21)}},
         TOther::ChangesRecord, kChanged},
        {"TblFiestas", "BdFiestas", "Fiesta",
         {{"Fiesta", Variant(std::string("Foire"))}, {"Anio", Variant(2026)}, {"Mes", Variant(9)}, {"Dia", Variant(1)}},
         TOther::DeletesRecord, kDeleted},
    };
    for (const TCase& c : cases) {
        const std::string text = c.Row.at(c.Field).AsString();
        SCOPED_TRACE(std::string(c.DataSet) + " " + text);
        Insert(c.Table, {c.Row});
        TDataSet& dataSet = Data(c.DataSet);
        dataSet.Open();
        ASSERT_TRUE(dataSet.Locate(c.Field, Variant(text), {}));
        // Mode 1 is used because it names what happened without asking: the box must say changed
        // or deleted, and so shows whether the record was found again.
        const TRun run = Run(dataSet, false, c.Other, c.Table, TextIs(c.Field, text), c.Field, 1, {}, false);
        EXPECT_EQ(run.Outcome, TOutcome::Aborted) << run.Error;
        EXPECT_EQ(run.Boxes, std::vector<std::string>{c.Box});
        EXPECT_TRUE(Host.Handled.empty()) << Host.Handled.front();
        // Each dataset serves two cases. Closing it here lets the next Open read the row inserted
        // for the second one.
        dataSet.Close();
    }
}

// An edit of an alarm that ends in abort has the alarms refreshed and
// rescheduled from inside the handler; one that ends in retry does not.
TEST_F(TLockErrorsTest, AnAlarmEditThatEndsInAbortRefreshesTheAlarms) {
    struct TCase {
        const char* Name;
        TOther Other;
        std::uint8_t Mode;
        bool Refreshed;
    };
    // Neither case needs an answer: a locked record in mode 2 aborts silently, and a changed
    // record in mode 0 with no recent notice is read again and retried without a box.
    const TCase cases[] = {
        {"abort", TOther::EditsRecord, 2, true},
        {"retry", TOther::ChangesRecord, 0, false},
    };
    TDataSet& alarms = Data("QryAvisos");
    int number = 0;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string name = "Alarme " + std::to_string(++number);
        Insert("BdAvisos", {{{"Descripcion", Variant(name)}, {"FActivo", Variant(true)}}});
        alarms.Close();
        alarms.Open();
        Data("QryAlarmas").Open();
        ASSERT_TRUE(alarms.Locate("Descripcion", Variant(name), {}));
        // Cleared after the datasets are open and the alarm is current, so the entries counted
        // below come from the edit alone.
        Log.clear();
        const TRun run = Run(alarms, false, c.Other, "BdAvisos", TextIs("Descripcion", name), "Descripcion", c.Mode, {},
                             false);
        EXPECT_EQ(run.Outcome, c.Refreshed ? TOutcome::Aborted : TOutcome::Done) << run.Error;
        // Exactly one after an abort: refreshing twice would fail as well as not refreshing.
        EXPECT_EQ(std::count(Log.begin(), Log.end(), "reschedule alarms"), c.Refreshed ? 1 : 0);
        // The dataset must still be usable after a refresh made from inside its own error handler.
        // The aborted case looks for the old name, since the other process only held the record;
        // the retried one looks for the text it wrote.
        EXPECT_TRUE(alarms.Locate("Descripcion", Variant(c.Refreshed ? name : std::string("changé ailleurs")), {}));
        Data("QryAlarmas").Close();
    }
}

// A table locked elsewhere (10241) as the engine reports it when a table
// lock is refused: the same rules as a locked record, with their own texts,
// for edits and deletes alike.
TEST_F(TLockErrorsTest, ALockedTableHasItsOwnNotices) {
    // The handlers are called directly with an error built here, because a real table lock met
    // through a dataset is told as a locked record. Boxes holds "question" or "warning", turned
    // into the wording of an edit or of a delete further down.
    struct TCase {
        std::uint8_t Mode;
        std::vector<bool> Answers;
        std::vector<std::string> Boxes;
        TDataAction Action;
    };
    struct TWording {
        const char* Question;
        const char* Warning;
    };
    // Only Oui in mode 0 leads to a retry; Non, the notice and silence all abort.
    const TCase cases[] = {
        {0, {true}, {"question"}, daRetry},
        {0, {false}, {"question"}, daAbort},
        {1, {}, {"warning"}, daAbort},
        {2, {}, {}, daAbort},
    };
    TDataSet& contacts = Data("QryDireccion");
    EVdbEngineError locked(VDB_LOCKED);
    for (const TCase& c : cases) {
        for (bool deleting : {false, true}) {
            SCOPED_TRACE(std::to_string(c.Mode) + (deleting ? " delete" : " edit"));
            Boxes.Shown.clear();
            Boxes.Answers.assign(c.Answers.begin(), c.Answers.end());
            TLockErrorModeGuard guard(c.Mode);
            // No case expects daFail, so a handler that leaves the action untouched is caught.
            TDataAction action = daFail;
            deleting ? Module->Rutina_DeleteError(&contacts, locked, action)
                     : Module->Rutina_EditError(&contacts, locked, action);
            EXPECT_EQ(action, c.Action);
            // An edit and a delete each speak of what the user was doing.
            const TWording wording =
                deleting ? TWording{kTableLockedDeleteQ, kTableLockedDelete} : TWording{kTableLockedQ, kTableLocked};
            // Built anew for each pass: the same row of cases stands for two different texts, one
            // for the edit and one for the delete.
            std::vector<std::string> expected;
            for (const std::string& kind : c.Boxes)
                expected.push_back(kind == "question" ? wording.Question : wording.Warning);
            std::vector<std::string> shown;
            for (const auto& box : Boxes.Shown) shown.push_back(box.message);
            EXPECT_EQ(shown, expected);
        }
    }
}

// A lock refused by the server on behalf of a user whose connection was
// lost: the notice says so and when the server will let the lock go, as the
// server's reply told it; a holder whose client lives adds nothing.
TEST_F(TLockErrorsTest, ALostHoldersNoticeSaysWhenTheLockWillBeFree) {
    // Holder gives whether the connection was lost, then the seconds until the lock is released,
    // with -1 when the server can only promise it at the end of the session.
    struct TCase {
        TErrorCode Code;
        bool Deleting;
        std::uint8_t Mode;
        TLockHolder Holder;
        std::string Box;
    };
    // The notice is put together in a fixed order: what is locked, the lost connection with the
    // time of release, then the question if the mode asks one. The question therefore stays last,
    // whatever was added before it.
    const std::string lost = "\r\rLa connexion de cet utilisateur avec le serveur a été perdue : ";
    const std::string ask = "\r\rDésirez-vous l'éditer à nouveau ?";
    const std::string recordLocked = kRecordLocked;
    // 45 and 61 are told in seconds, 1 takes the singular and 300 becomes 5 minutes (300 / 60).
    // The last case has a holder who is still connected, and gives the ordinary question
    // unchanged.
    const TCase cases[] = {
        {VDB_RECLOCKFAILED, false, 0, {true, 45},
         recordLocked + lost + "l'enregistrement sera libéré dans environ 45 secondes." + ask},
        {VDB_RECLOCKFAILED, false, 1, {true, 1},
         recordLocked + lost + "l'enregistrement sera libéré dans environ 1 seconde."},
        {VDB_RECLOCKFAILED, true, 0, {true, 300},
         std::string(kRecordLockedDelete) + lost + "l'enregistrement sera libéré dans environ 5 minutes." +
             "\r\rDésirez-vous le supprimer à nouveau ?"},
        {VDB_RECLOCKFAILED, false, 0, {true, -1},
         recordLocked + lost + "le serveur libérera l'enregistrement à la fermeture de sa session." + ask},
        {VDB_LOCKED, false, 1, {true, 61},
         std::string(kTableLocked) + lost + "la base de données sera libérée dans environ 61 secondes."},
        {VDB_RECLOCKFAILED, false, 0, {false, -1}, kRecordLockedQ},
    };
    TDataSet& contacts = Data("QryDireccion");
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Box);
        EVdbEngineError refused(c.Code);
        refused.LockHolder = c.Holder;
        Boxes.Shown.clear();
        // Mode 0 is the only one that asks, and it gets Non, so every case ends in daAbort. The
        // other cases script no answer.
        if (c.Mode == 0) Boxes.Answers.assign({false});
        TLockErrorModeGuard guard(c.Mode);
        TDataAction action = daFail;
        c.Deleting ? Module->Rutina_DeleteError(&contacts, refused, action)
                   : Module->Rutina_EditError(&contacts, refused, action);
        EXPECT_EQ(action, daAbort);
        // ASSERT, because the next line reads the first box.
        ASSERT_EQ(Boxes.Shown.size(), 1u);
        EXPECT_EQ(Boxes.Shown[0].message, c.Box);
    }
}

TEST_F(TLockErrorsTest, OtherErrorsGoToTheProgramsHandlerAndAbort) {
    TDataSet& contacts = Data("QryDireccion");
    EVdbEngineError keyViolation(VDB_KEYVIOL);
    EDatabaseError plain("disque plein");
    // The cast gives both pointers one type, which the braced list needs. One error comes from the
    // engine with a code that is no lock; the other is a plain database error with no engine code.
    for (EDatabaseError* error : {static_cast<EDatabaseError*>(&keyViolation), &plain}) {
        Host.Handled.clear();
        // Starts from the opposite of what is expected, and is set again before the delete, so
        // each handler has to set daAbort itself.
        TDataAction action = daRetry;
        Module->Rutina_EditError(&contacts, *error, action);
        EXPECT_EQ(action, daAbort);
        action = daRetry;
        Module->Rutina_DeleteError(&contacts, *error, action);
        EXPECT_EQ(action, daAbort);
        // One entry from each handler, the edit first. Each is a head, ": " and the error's own
        // text, as in "Erreur lors de l'édition d'un enregistrement.: disque plein".
        ASSERT_EQ(Host.Handled.size(), 2u);
        EXPECT_EQ(Host.Handled[0], std::string("Erreur lors de l'édition d'un enregistrement.: ") + error->what());
        EXPECT_EQ(Host.Handled[1], std::string("Erreur lors de la suppression d'un enregistrement.: ") + error->what());
    }
    EXPECT_TRUE(Boxes.Shown.empty());
}

TEST_F(TLockErrorsTest, ANoticeIsRecentBelowSixWholeSeconds) {
    struct TCase {
        double SecondsAgo;
        bool Recent;
    };
    // The limit lies between 5.4 and 5.6, as it does when the distance is rounded to whole seconds
    // and must be below six: 5.4 gives 5, 5.6 gives 6. The negative case is a time 5.4 seconds
    // ahead, which counts as recent too, so the sign of the distance does not matter.
    for (const TCase c : {TCase{0, true}, TCase{5.4, true}, TCase{5.6, false}, TCase{-5.4, true}, TCase{60, false}}) {
        SCOPED_TRACE(c.SecondsAgo);
        // Seconds are divided by the 86400 of a day because TDateTime counts in days.
        Module->LastEditErrorTime = Module->LastDeleteErrorTime = Now() - c.SecondsAgo / 86400.0;
        EXPECT_EQ(Module->Ultimo_OnEditError_Reciente(), c.Recent);
        EXPECT_EQ(Module->Ultimo_OnDeleteError_Reciente(), c.Recent);
    }
}

// Neither time is set here, so this is the state of a new module. In the asking mode, a changed
// record met at this point is therefore asked about and not silently retried.
TEST_F(TLockErrorsTest, RightAfterCreationAConflictCountsAsRecent) {
    EXPECT_TRUE(Module->Ultimo_OnEditError_Reciente());
    EXPECT_TRUE(Module->Ultimo_OnDeleteError_Reciente());
}

// One flag of the declaration, EditErrors, governs both handlers. The check runs both ways: a
// dataset that does not ask for the rules must have neither handler bound.
TEST_F(TLockErrorsTest, TheRulesAreBoundWhereTheDatasetsAskForThem) {
    for (const TModuleDataSet& declaration : ModuleDataSets()) {
        SCOPED_TRACE(std::string(declaration.Name));
        const TDataSet& dataSet = Data(std::string(declaration.Name));
        EXPECT_EQ(static_cast<bool>(dataSet.OnEditError), declaration.EditErrors);
        EXPECT_EQ(static_cast<bool>(dataSet.OnDeleteError), declaration.EditErrors);
    }
}

}  // namespace
}  // namespace vesora::testing
