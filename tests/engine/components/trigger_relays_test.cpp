// Trigger and error events through the engine's hooks, called the way the
// record operations fire them (the session marked as driven by component code
// for the call, the mark put back afterwards): the session and database
// components handed to handlers, exactly one of each per engine session and
// directory, the record object's edit cycle, the wrapping of foreign
// exceptions, the actions of error events, and what is freed when.
#include <cstring>

#include "component_fixture.h"
#include "engine/components/database_component.h"
#include "engine/components/query_params.h"
#include "engine/components/trigger_record.h"
#include "engine/core/data_directory.h"
#include "engine/core/data_session.h"
#include "engine/tables/data_cursor.h"
#include "tests/engine/core/engine_test_support.h"
#include "tests/engine/core/open_table_fixture.h"
#include "tests/engine/core/temp_dir.h"
#include "tests/engine/tables/table_fixture.h"

namespace vesora {
namespace {

using testing::ComponentTest;
using testing::ErrorOf;
using testing::TTempDir;

// As the record operations fire a trigger: the session is marked for the
// call, and unmarked afterwards only when it was not marked before.
template <typename Call>
void AsRecordOperation(TDataSession& session, Call call) {
    // The earlier state is remembered because a session may already be marked, as the one behind
    // Default is; clearing the mark without looking would unmark it for whatever runs next.
    const bool marked = session.ComponentContext();
    session.SetComponentContext(true);
    try {
        call();
    } catch (...) {
        // The mark is put back on the failing path too, and the bare throw passes the same
        // exception on, so callers can check its type and fields.
        if (!marked) session.SetComponentContext(false);
        throw;
    }
    if (!marked) session.SetComponentContext(false);
}

// Of the kinds, 0 is before insert, 1 after insert and 2 before update. Without an installed hook
// the call does nothing, and an exception from the hook reaches the caller.
void FireTrigger(TDataEngine& engine, uint8_t kind, TDataSession& session, uint8_t* old, uint8_t* record,
                 int32_t recordNo, TDataCursor& cursor, TDataDirectory& directory) {
    const auto& hook = engine.Hooks().Trigger;
    if (!hook.Installed()) return;
    AsRecordOperation(session,
                      [&] { hook.Proc(hook.Context, kind, session, old, record, recordNo, cursor, directory); });
}

// The hook changes the action through a reference, and the value is handed back once it returns.
// Kinds are numbered apart from those of FireTrigger: here 0 is a failed insert and 1 a failed
// update. One image is passed and the record number is fixed at -1.
uint8_t FireErrorTrigger(TDataEngine& engine, uint8_t kind, TDataSession& session, std::exception_ptr error,
                         uint8_t* record, TDataCursor& cursor, TDataDirectory& directory) {
    uint8_t action = 0;
    const auto& hook = engine.Hooks().ErrorTrigger;
    if (hook.Installed())
        AsRecordOperation(session, [&] {
            hook.Proc(hook.Context, kind, session, action, error, record, -1, cursor, directory);
        });
    return action;
}

// Notes what the relays do with the record object.
class TRecordingRecord : public TVdbRecord {
public:
    // The log and the counter belong to the fixture and are held by reference, so the test can
    // read them after the relays have freed the object.
    explicit TRecordingRecord(std::vector<std::string>& log, int& alive) : Log(log), Alive(alive) { ++Alive; }
    ~TRecordingRecord() override { --Alive; }
    // The log line tells how the relay bound the record. "bind BdDirecc -1 table same" means
    // record number -1, the table's own fields, and one buffer serving as both new and old image.
    void Bind(TDataCursor& cursor, int32_t recNo, bool useTableFields, uint8_t* record, const uint8_t* old) override {
        Log.push_back("bind " + cursor.TableName() + " " + std::to_string(recNo) + (useTableFields ? " table" : "") +
                      (record == old ? " same" : ""));
        // A new binding starts outside edit mode, whatever the last operation left.
        Editing = false;
        Buffer = record;
        OldBuffer = old;
    }
    void BeginEdit() override {
        Log.push_back("edit");
        Editing = true;
    }
    void EndEdit() override {
        Log.push_back("end");
        Editing = false;
    }
    bool IsEditing() const override { return Editing; }
    TDataSet* DataSet() const override { return nullptr; }

    std::vector<std::string>& Log;
    int& Alive;
    bool Editing = false;
    // Both pointers lead into the images of the running operation and are not owned; they are good
    // only as long as those images are.
    uint8_t* Buffer = nullptr;
    const uint8_t* OldBuffer = nullptr;
};

// The hooks are fired by hand here with two zeroed images, so a test decides the kind and record
// number and no record is stored, except in the last test, which runs real operations on a cursor
// of its own. The session is the engine session of Default, and the directory is the one Books has
// open. The cursor is an engine cursor and not a dataset, so the components a handler receives
// have to come from the relays.
class TriggerRelays : public ComponentTest {
protected:
    TriggerRelays() {
        Books.SetDatabaseName("Livres");
        Books.SetDirectory(Dir.Path);
        Books.Open();
        testing::MakeTable(*Books.Handle(), "BdDirecc");
        Cursor = std::make_unique<TDataCursor>(*Books.Handle());
        Cursor->SetTableName("BdDirecc");
        Cursor->OpenCursor();
        // The record size comes from the cursor, which has to be open by now.
        Record.assign(static_cast<std::size_t>(Cursor->GetRecordSize()), 0);
        // A copy gives the old image an address of its own, so the log of an ordinary trigger
        // carries no " same".
        Old = Record;
    }
    void Fire(uint8_t kind, int32_t recordNo = 4) {
        FireTrigger(Engine.Engine(), kind, Session(), Old.data(), Record.data(), recordNo, *Cursor, *Books.Handle());
    }
    TDataSession& Session() { return *Default.EngineSession(); }
    // To be called before the first trigger, since a cursor keeps the record object made for it.
    // The factory only takes part once an event needs a record.
    void UseRecords() {
        Engine.SetTriggerRecordFactory([this] { return std::make_unique<TRecordingRecord>(RecordLog, RecordsAlive); });
    }

    TTempDir Dir;
    TVdbDatabase Books{nullptr};
    // Declared after Books and so destroyed before it: the cursor works on the directory that
    // Books has open.
    std::unique_ptr<TDataCursor> Cursor;
    std::vector<uint8_t> Record, Old;
    std::vector<std::string> RecordLog;
    int RecordsAlive = 0;
};

TEST_F(TriggerRelays, HandlersGetTheComponentsOfTheEngineSessionAndDirectory) {
    std::vector<std::string> seen;
    TVdbSession* firstSession = nullptr;
    TVdbDatabase* firstDatabase = nullptr;
    auto handler = [&](const char* what) {
        // The text pointer is captured by value, because the parameter is gone once handler
        // returns; the local variables of the test outlive the calls and are captured by
        // reference.
        return [&, what](TObject* sender, TVdbSession* session, TVdbDatabase* database, const std::string& table,
                         TVdbRecord* record) {
            EXPECT_EQ(sender, &Engine);
            EXPECT_NE(record, nullptr) << "the component layer makes the record object";
            // The first call stores both components, and each later one must bring the same two.
            if (firstSession == nullptr) firstSession = session, firstDatabase = database;
            EXPECT_EQ(session, firstSession);
            EXPECT_EQ(database, firstDatabase);
            seen.push_back(std::string(what) + " " + table);
        };
    };
    Engine.BeforeInsertTrigger = handler("before insert");
    Engine.AfterDeleteTrigger = handler("after delete");
    const int registered = Engine.SessionCount();
    // Six kinds are fired but two have a handler, so four pass silently. The extra insert after
    // the loop shows that a later trigger finds the same components again.
    for (uint8_t kind = 0; kind < 6; ++kind) Fire(kind);
    Fire(0);
    EXPECT_EQ(seen, (std::vector<std::string>{"before insert BdDirecc", "after delete BdDirecc",
                                             "before insert BdDirecc"}));
    EXPECT_EQ(Engine.SessionCount(), registered + 1) << "one session component per engine session";
    ASSERT_NE(firstSession, nullptr);
    EXPECT_TRUE(firstSession->OwnedByEngineSession());
    EXPECT_EQ(firstSession->EngineSession(), &Session());
    EXPECT_EQ(firstSession->SessionName(), Session().Name());
    // Default and the relay's component stand on the same engine session but are two objects; the
    // same holds for Books and the adopted database below.
    EXPECT_NE(firstSession, &Default);
    EXPECT_TRUE(firstDatabase->Adopted());
    EXPECT_EQ(firstDatabase->Handle(), Books.Handle());
    EXPECT_EQ(firstDatabase->DatabaseName(), Books.Handle()->DatabaseName);
    EXPECT_NE(firstDatabase, &Books);

    // The adopted components go with the directory and the engine session,
    // once each (the sanitizer build checks "once").
    Cursor.reset();
    // The order is cursor, directory, session, each resting on the next. Closing Default ends the
    // engine session, and the count falls back as the component made for it goes.
    Books.Close();
    Default.Close();
    EXPECT_EQ(Engine.SessionCount(), registered);
}

TEST_F(TriggerRelays, NothingHappensWithoutTriggerEvents) {
    UseRecords();
    Fire(0);
    // With no handler assigned the relay stops before making anything: no session component, and
    // no call on a record object.
    EXPECT_EQ(Session().SessionComponent, nullptr);
    EXPECT_TRUE(RecordLog.empty());
}

TEST_F(TriggerRelays, ForeignExceptionsBecomeTriggerErrorsAndEngineErrorsPassUnchanged) {
    Engine.BeforeUpdateTrigger = [](TObject*, TVdbSession*, TVdbDatabase*, const std::string&, TVdbRecord*) {
        throw Exception("la date de naissance manque");
    };
    try {
        Fire(2);
        ADD_FAILURE() << "no error";
    } catch (const EVdbEngineError& e) {
        // The handler's exception knows nothing of tables, so the wrapping adds the code and the
        // cursor's table name and keeps the message.
        EXPECT_EQ(e.ErrorCode, VDB_TRIGGERERROR);
        EXPECT_EQ(e.ErrorTableName, "BdDirecc");
        EXPECT_EQ(e.ErrorMessage, "la date de naissance manque");
    }
    Engine.BeforeUpdateTrigger = [](TObject*, TVdbSession*, TVdbDatabase*, const std::string&, TVdbRecord*) {
        // A standard exception that does not come from the platform's own class is wrapped the
        // same way; its 300 characters also exceed what the message holds.
        throw std::runtime_error(std::string(300, 'x'));
    };
    try {
        Fire(2);
    } catch (const EVdbEngineError& e) {
        EXPECT_EQ(e.ErrorMessage.size(), 255u) << "the message is cut to 255";
    }
    Engine.BeforeUpdateTrigger = [this](TObject*, TVdbSession*, TVdbDatabase*, const std::string&, TVdbRecord*) {
        // An engine error keeps its own code and table. "Autre" in place of "BdDirecc" shows that
        // it was not wrapped a second time.
        Engine.Engine().RaiseError(VDB_KEYVIOL, {.TableName = "Autre"});
    };
    try {
        Fire(2);
    } catch (const EVdbEngineError& e) {
        EXPECT_EQ(e.ErrorCode, VDB_KEYVIOL);
        EXPECT_EQ(e.ErrorTableName, "Autre");
    }
    // This session was marked before the triggers, and three failing calls have not changed that.
    EXPECT_TRUE(Session().ComponentContext()) << "a session of a component stays marked";
}

TEST_F(TriggerRelays, TheSessionMarkIsPutBackAndPasswordsStillReachTheSessionsOwnHandler) {
    // An engine session nobody marked (a server's client session).
    TDataSession& plain = *Engine.Engine().CreateSession();
    plain.SetName("Client_1");
    TDataDirectory* directory = plain.OpenDataDirectory("", Dir.Path);
    auto cursor = std::make_unique<TDataCursor>(*directory);
    cursor->SetTableName("BdDirecc");
    cursor->OpenCursor();
    int asked = 0;
    // The handler is a plain function and cannot capture, so the counter reaches it through the
    // context pointer.
    plain.SetPasswordHandler(&asked, [](void* context, TDataSession&) {
        ++*static_cast<int*>(context);
        return false;
    });
    Engine.AfterInsertTrigger = [](TObject*, TVdbSession* session, TVdbDatabase*, const std::string&, TVdbRecord*) {
        EXPECT_TRUE(session->EngineSession()->ComponentContext()) << "marked while the handler runs";
        throw Exception("refus");
    };
    // Kind 1 matches the handler set above. ErrorOf gives the message of what was thrown, so
    // anything but an empty text means that the exception came through.
    EXPECT_NE(ErrorOf([&] {
                  FireTrigger(Engine.Engine(), 1, plain, Old.data(), Record.data(), 1, *cursor, *directory);
              }),
              "");
    EXPECT_FALSE(plain.ComponentContext()) << "the mark is put back after a failing trigger";
    // During the trigger a session component was attached to this engine session. Asking for a
    // password now must reach the function set above and not stop at that component.
    plain.RequestPassword();
    EXPECT_EQ(asked, 1) << "the session's own password handler is back";

    // In a component's session the adopted component leaves passwords to the component.
    bool componentAsked = false;
    Default.OnPassword = [&](TObject*, bool&) { componentAsked = true; };
    Engine.AfterInsertTrigger = [](TObject*, TVdbSession*, TVdbDatabase*, const std::string&, TVdbRecord*) {};
    // This call attaches a component to the engine session of Default, which already belongs to a
    // component; the request that follows must still arrive at Default's event.
    Fire(1);
    Session().RequestPassword();
    EXPECT_TRUE(componentAsked);

    // The session component made for the engine session goes with it.
    const int registered = Engine.SessionCount();
    // The cursor goes first because its directory was opened by the session about to be freed.
    cursor.reset();
    Engine.Engine().FreeSession(&plain);
    EXPECT_EQ(Engine.SessionCount(), registered - 1);
}

TEST_F(TriggerRelays, TheRecordIsEditedAroundBeforeTriggersAndReadForAfterTriggers) {
    UseRecords();
    TVdbRecord* given = nullptr;
    Engine.BeforeInsertTrigger = [&](TObject*, TVdbSession*, TVdbDatabase*, const std::string&, TVdbRecord* record) {
        // The pointer may be kept past the call here because the record object lives as long as
        // the cursor; what it is bound to changes with each trigger.
        given = record;
        RecordLog.push_back(record->IsEditing() ? "handler editing" : "handler");
    };
    Engine.AfterInsertTrigger = Engine.BeforeInsertTrigger;
    Fire(0, -1);
    Fire(1, 9);
    // Before an insert the handler runs between "edit" and "end", so it can change the record.
    // After an insert the record is bound for reading and neither call is made.
    EXPECT_EQ(RecordLog, (std::vector<std::string>{"bind BdDirecc -1 table", "edit", "handler editing", "end",
                                                  "bind BdDirecc 9 table", "handler"}));
    ASSERT_NE(given, nullptr);
    // The cast holds because UseRecords makes the factory return this class. Equal addresses mean
    // that the handler works on the operation's own image and not on a copy.
    EXPECT_EQ(static_cast<TRecordingRecord*>(given)->Buffer, Record.data()) << "the image being written";

    // A raising before-trigger releases the record before its error passes on.
    RecordLog.clear();
    Engine.BeforeInsertTrigger = [](TObject*, TVdbSession*, TVdbDatabase*, const std::string&, TVdbRecord*) {
        throw Exception("non");
    };
    EXPECT_NE(ErrorOf([&] { Fire(0, -1); }), "");
    // "end" appears although the handler threw, so the record does not stay in edit mode on an
    // image that the failed operation gives up.
    EXPECT_EQ(RecordLog, (std::vector<std::string>{"bind BdDirecc -1 table", "edit", "end"}));

    // One record object per cursor, freed with it.
    EXPECT_EQ(RecordsAlive, 1);
    Cursor.reset();
    EXPECT_EQ(RecordsAlive, 0);
}

TEST_F(TriggerRelays, ErrorEventsDecideTheActionAndSeeTheFailure) {
    UseRecords();
    const std::exception_ptr failure = std::make_exception_ptr(Exception("clé en double"));
    TDataEngine& engine = Engine.Engine();
    // Without error events the operation fails, and a record a before-trigger
    // left in edit mode lets go of the operation's image.
    Engine.BeforeInsertTrigger = [](TObject*, TVdbSession*, TVdbDatabase*, const std::string&, TVdbRecord*) {};
    Fire(0, -1);
    // Clearing the log here leaves just what the error trigger does. With no error handler there
    // is no "bind", and the single "end" lets go of the image.
    RecordLog.clear();
    EXPECT_EQ(FireErrorTrigger(engine, 0, Session(), failure, Record.data(), *Cursor, *Books.Handle()), daFail);
    EXPECT_EQ(RecordLog, (std::vector<std::string>{"end"}));

    std::string message;
    // The handler reads this variable by reference, so changing it between calls changes the
    // answer without a new handler.
    TDataAction answer = daRetry;
    Engine.OnInsertError = [&](TObject*, TVdbSession* session, TVdbDatabase* database, const std::string& table,
                               TVdbRecord* record, const std::exception& e, TDataAction& action) {
        EXPECT_NE(session, nullptr);
        EXPECT_NE(database, nullptr);
        EXPECT_EQ(table, "BdDirecc");
        EXPECT_TRUE(record->IsEditing());
        EXPECT_EQ(action, daFail) << "the action starts as fail";
        message = e.what();
        action = answer;
    };
    RecordLog.clear();
    EXPECT_EQ(FireErrorTrigger(engine, 0, Session(), failure, Record.data(), *Cursor, *Books.Handle()), daRetry);
    EXPECT_EQ(message, "clé en double");
    // The error hook passes a single image, which is bound as both new and old, hence " same". No
    // "end" follows, because the retry goes on with the same edit.
    EXPECT_EQ(RecordLog, (std::vector<std::string>{"bind BdDirecc -1 table same", "edit"}))
        << "kept in edit mode for the retry";
    answer = daAbort;
    RecordLog.clear();
    EXPECT_EQ(FireErrorTrigger(engine, 0, Session(), failure, Record.data(), *Cursor, *Books.Handle()), daAbort);
    // After an abort nothing continues the edit, so the record is released at once, unlike after a
    // retry.
    EXPECT_EQ(RecordLog.back(), "end");
    // An update error with only an insert handler: fail, nothing called.
    message.clear();
    EXPECT_EQ(FireErrorTrigger(engine, 1, Session(), failure, Record.data(), *Cursor, *Books.Handle()), daFail);
    EXPECT_EQ(message, "");
}

TEST_F(TriggerRelays, ServerProceduresGetTheirParametersThroughTheSessionComponent) {
    TServerProcedureData input, output;
    TVdbParams given;
    given.Add()->SetName("Ville");
    given.Items(0)->SetAsString("Lyon");
    given.PackForServer(input);
    // A server engine with a procedure handler answers with its parameters.
    Engine.OnServerProcedure = [](TObject*, TVdbSession* session, const std::string& name) {
        EXPECT_EQ(name, "Compter");
        // Input and results share one set: the handler reads Ville from it and adds Total to it.
        TVdbParams& params = *session->ProcedureParams();
        EXPECT_EQ(params.ParamByName("Ville")->AsString(), "Lyon");
        params.Add()->SetName("Total");
        params.ParamByName("Total")->SetAsInteger(12);
    };
    TDataEngine& engine = Engine.Engine();
    const auto& hook = engine.Hooks().ServerProcedure;
    // The hook is called directly, without the marking that record operations do.
    hook.Proc(hook.Context, Session(), "Compter", input, output);
    TVdbParams answer;
    answer.LoadFromServerData(output);
    EXPECT_EQ(answer.ParamByName("Total")->AsInteger(), 12);
    // The whole set is sent back, so the input parameter returns beside the result.
    EXPECT_EQ(answer.ParamByName("Ville")->AsString(), "Lyon");

    Engine.OnServerProcedure = nullptr;
    // The same output still holds the answer of the first call; without a handler it must come
    // back empty and not keep those parameters.
    hook.Proc(hook.Context, Session(), "Compter", input, output);
    EXPECT_TRUE(output.Descriptors.empty()) << "no handler, no parameters";
}

// The whole road: record operations of a cursor fire the hooks, the relays
// reach the events with the record bound to the images being written; before
// an update or a delete the old image's BLOBs are open for reading, and the
// cursor lets go of them once the operation ends.
TEST_F(TriggerRelays, RecordOperationsReachTheEventsWithTheRecordAndItsBlobs) {
    TTableDefinition definition;
    definition.Fields = {testing::Field(1, "Nombre", TYPE_STRING, 20), testing::Field(2, "Nota", TYPE_BLOB, 0, SUBTYPE_MEMO)};
    definition.IndexPageSize = 1024;
    testing::CreateTable(*Books.Handle(), "BdNotas", definition);
    TDataCursor notes(*Books.Handle());
    notes.SetTableName("BdNotas");
    notes.OpenCursor();
    UseRecords();
    std::vector<std::string> seen;
    // The note is read through the old image and the cursor that fired the trigger, so this works
    // while a handler runs; later the cursor has closed the BLOB.
    auto noteOf = [&](TVdbRecord* record) {
        const auto* image = static_cast<TRecordingRecord*>(record)->OldBuffer;
        int32_t reference = 0;
        // The reference lies one byte past the field's offset. It is copied out because that
        // address need not be aligned for a 32-bit read.
        std::memcpy(&reference, image + notes.GetTableFieldDesc(2).Offset + 1, 4);
        // A reference below zero marks a BLOB that is open. Any other value returns "<closed>",
        // which appears in none of the expected entries, so a trigger fired before the BLOB was
        // opened fails the test.
        if (reference >= 0) return std::string("<closed>");
        std::string text(static_cast<std::size_t>(notes.GetBlobSize(2, image, true)), ' ');
        int32_t read = 0;
        notes.ReadBlob(2, image, true, 0, static_cast<int32_t>(text.size()), reinterpret_cast<uint8_t*>(text.data()), read);
        return text;
    };
    Engine.BeforeInsertTrigger = [&](TObject*, TVdbSession* session, TVdbDatabase*, const std::string& table,
                                     TVdbRecord* record) {
        EXPECT_TRUE(session->EngineSession()->ComponentContext());
        seen.push_back("before insert " + table);
        // A before-trigger changes what is stored.
        const std::string name = "Cambiado";
        // Writing into the bound buffer changes the image about to be stored: the row is filled
        // with "Ana", but "Cambiado" is read back.
        notes.SetFieldValue(1, static_cast<TRecordingRecord*>(record)->Buffer, reinterpret_cast<const uint8_t*>(name.c_str()));
    };
    Engine.AfterInsertTrigger = [&](TObject*, TVdbSession*, TVdbDatabase*, const std::string&, TVdbRecord*) {
        seen.push_back("after insert");
    };
    Engine.BeforeUpdateTrigger = [&](TObject*, TVdbSession*, TVdbDatabase*, const std::string&, TVdbRecord* record) {
        seen.push_back("before update " + noteOf(record));
    };
    Engine.BeforeDeleteTrigger = [&](TObject*, TVdbSession*, TVdbDatabase*, const std::string&, TVdbRecord* record) {
        seen.push_back("before delete " + noteOf(record));
    };
    Engine.AfterDeleteTrigger = [&](TObject*, TVdbSession*, TVdbDatabase*, const std::string&, TVdbRecord* record) {
        seen.push_back("after delete " + noteOf(record));
    };

    std::vector<uint8_t> row(static_cast<std::size_t>(notes.GetRecordSize()), 0);
    const std::string name = "Ana";
    notes.SetFieldValue(1, row.data(), reinterpret_cast<const uint8_t*>(name.c_str()));
    // The BLOB is opened for writing and cut to nothing before the text goes in at position 0, so
    // no tail of a longer text could remain. The change is stored with the record by the append or
    // update that follows.
    auto writeNote = [&](const std::string& text) {
        notes.OpenBlob(2, row.data(), BlobWrite);
        notes.TruncateBlob(2, row.data(), false, 0);
        notes.WriteBlob(2, row.data(), false, 0, static_cast<int32_t>(text.size()), reinterpret_cast<const uint8_t*>(text.data()));
    };
    writeNote("hola");
    notes.AppendRecord(row.data());
    // The BLOB opened through the row stays open after the append, so the caller has to let go of
    // it, here and after the update.
    notes.FreeBlob(2, row.data());

    notes.SetToBegin();
    ASSERT_EQ(notes.GetNextRecord(row.data()), 0);
    std::vector<uint8_t> stored(64, 0);
    ASSERT_TRUE(notes.GetFieldValue(1, row.data(), stored.data()));
    EXPECT_STREQ(reinterpret_cast<const char*>(stored.data()), "Cambiado");
    ASSERT_EQ(notes.GetCurRecord(row.data(), true), 0);
    writeNote("adios");
    // The row carries "adios" by now, yet the trigger must report "hola": the old image leads to
    // the text as it was stored before.
    notes.ModifyRecord(row.data());
    notes.FreeBlob(2, row.data());
    // Both are gone: the row's BLOB, freed just above, and the one opened on the old image for the
    // trigger, which the cursor closed itself.
    EXPECT_EQ(notes.OpenBlobCount(), 0u);
    ASSERT_EQ(notes.GetCurRecord(row.data(), false), 0);
    notes.DeleteRecord(row.data());
    // No FreeBlob comes before this check, so whatever was opened for the delete triggers has been
    // closed by the cursor.
    EXPECT_EQ(notes.OpenBlobCount(), 0u);
    // The text is still readable in the after-delete event, although the record is gone by then;
    // the old image's BLOB is therefore closed only after that event.
    EXPECT_EQ(seen, (std::vector<std::string>{"before insert BdNotas", "after insert", "before update hola",
                                             "before delete adios", "after delete adios"}));
    // The first insert binds the record as the hand-fired ones do: number -1, the table's fields,
    // and two separate images.
    EXPECT_EQ(RecordLog.front(), "bind BdNotas -1 table");
}

}  // namespace
}  // namespace vesora
