// Triggers and error triggers around the record operations, through the
// engine's hooks: their order and arguments, the session's mark while they
// run, a before-trigger that changes the record or refuses it, and the
// answers of the error trigger (fail, abort, retry, and a retry that never
// ends).
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/data_engine.h"
#include "platform/os/exceptions.h"
#include "tests/engine/core/engine_test_support.h"
#include "tests/engine/tables/record_fixture.h"

namespace vesora {
namespace {

using testing::ErrorCodeOf;
using testing::Field;
using testing::IndexDef;
using testing::TRecordRig;
using testing::TRow;

struct TCall {
    uint8_t Kind;
    int32_t RecordNo;
    bool Marked;  // the session was marked as driven by component code
    bool operator==(const TCall&) const = default;
};

// What the hooks saw and what they are told to do.
struct TScript {
    std::vector<TCall> Triggers;
    std::vector<TCall> ErrorTriggers;
    int FailKind = -1;              // the trigger kind that raises
    uint8_t Answer = 0;             // the error trigger's action
    int Answers = 1000000;          // how many times it answers so; then 0
    std::string RenameTo;           // a before-insert trigger writes this name
    std::string FixedName;          // an insert error trigger puts this name in the record
    TDataCursor* Cursor = nullptr;  // the cursor whose fields the hooks write
};

void Trigger(void* context, uint8_t kind, TDataSession& session, uint8_t* /*oldRecord*/, uint8_t* newRecord,
             int32_t recordNo, TDataCursor& /*cursor*/, TDataDirectory& /*directory*/) {
    auto& script = *static_cast<TScript*>(context);
    script.Triggers.push_back({kind, recordNo, session.ComponentContext()});
    if (kind == TDataEngine::TriggerBeforeInsert && !script.RenameTo.empty()) {
        const std::string text = script.RenameTo + '\0';
        script.Cursor->SetFieldValue(1, newRecord, reinterpret_cast<const uint8_t*>(text.data()));
    }
    if (kind == script.FailKind) throw std::runtime_error("refused by the trigger");
}

void ErrorTrigger(void* context, uint8_t kind, TDataSession& session, uint8_t& action, std::exception_ptr /*error*/,
                  uint8_t* record, int32_t recordNo, TDataCursor& /*cursor*/, TDataDirectory& /*directory*/) {
    auto& script = *static_cast<TScript*>(context);
    script.ErrorTriggers.push_back({kind, recordNo, session.ComponentContext()});
    EXPECT_EQ(action, TDataEngine::ErrorActionFail);
    if (script.Answers-- > 0) action = script.Answer;
    if (!script.FixedName.empty()) {
        const std::string text = script.FixedName + '\0';
        script.Cursor->SetFieldValue(1, record, reinterpret_cast<const uint8_t*>(text.data()));
    }
}

class RecordTriggers : public ::testing::Test {
protected:
    RecordTriggers() {
        TTableDefinition definition;
        definition.Fields = {Field(1, "Nombre", TYPE_STRING, 20), Field(2, "Edad", TYPE_INTEGER)};
        // A unique name: a second "Ana" fails inside the append.
        definition.Indexes[1] = IndexDef("IndNombre", {1}, true);
        definition.SecondaryIndexCount = 1;
        definition.IndexPageSize = 1024;
        Rig.Create("BdGente", definition);
        Cursor = Rig.Open("BdGente");
        Script.Cursor = Cursor.get();
        Rig.Engine->SetTriggerHandler(&Script, &Trigger);
        Rig.Engine->SetErrorTriggerHandler(&Script, &ErrorTrigger);
    }
    void Add(const std::string& name) {
        TRow row(*Cursor);
        row.Text("Nombre", name).Int("Edad", 1);
        Cursor->AppendRecord(row.Data());
    }
    std::vector<std::string> Names() {
        std::vector<std::string> names;
        for (const auto& record : testing::WalkForward(*Cursor)) {
            TRow row(*Cursor);
            row.Bytes = record;
            names.push_back(row.GetText("Nombre"));
        }
        return names;
    }

    TRecordRig Rig;
    std::unique_ptr<TDataCursor> Cursor;
    TScript Script;
};

TEST_F(RecordTriggers, EachWriteFiresItsTwoTriggersWithTheSessionMarked) {
    Add("Ana");
    TRow row(*Cursor);
    Cursor->SetToBegin();
    ASSERT_EQ(Cursor->GetNextRecord(row.Data()), 0);
    ASSERT_EQ(Cursor->GetCurRecord(row.Data(), true), 0);
    row.Int("Edad", 2);
    Cursor->ModifyRecord(row.Data());
    ASSERT_EQ(Cursor->GetCurRecord(row.Data(), false), 0);
    Cursor->DeleteRecord(row.Data());
    const std::vector<TCall> expected = {{0, -1, true}, {1, 1, true}, {2, 1, true},
                                         {3, 1, true},  {4, 1, true}, {5, 1, true}};
    EXPECT_EQ(Script.Triggers, expected);
    EXPECT_TRUE(Script.ErrorTriggers.empty());
    EXPECT_FALSE(Rig.Session.ComponentContext());
    // A mark the session had before stays.
    Rig.Session.SetComponentContext(true);
    Add("Luis");
    EXPECT_TRUE(Rig.Session.ComponentContext());
    Rig.Session.SetComponentContext(false);
    // A cursor without triggers fires none.
    Script.Triggers.clear();
    Cursor->NoTriggers = true;
    Add("Sin");
    EXPECT_TRUE(Script.Triggers.empty());
}

TEST_F(RecordTriggers, ABeforeTriggerChangesTheRecordOrRefusesIt) {
    Script.RenameTo = "Cambiado";
    Add("Ana");
    EXPECT_EQ(Names(), std::vector<std::string>{"Cambiado"});
    // A refusal ends the append at once: no error trigger, nothing stored,
    // the session's mark put back.
    Script.RenameTo.clear();
    Script.FailKind = TDataEngine::TriggerBeforeInsert;
    EXPECT_THROW(Add("Luis"), std::runtime_error);
    EXPECT_TRUE(Script.ErrorTriggers.empty());
    EXPECT_FALSE(Rig.Session.ComponentContext());
    EXPECT_EQ(Names(), std::vector<std::string>{"Cambiado"});
}

TEST_F(RecordTriggers, TheErrorTriggerFailsAbortsOrRunsTheOperationAgain) {
    Add("Ana");
    struct Case {
        const char* What;
        uint8_t Answer;
        std::string FixedName;
        bool Raises;  // the duplicate key reaches the caller
        bool Aborts;
        std::vector<std::string> Stored;
    } cases[] = {
        {"fail", TDataEngine::ErrorActionFail, "", true, false, {"Ana"}},
        {"abort", TDataEngine::ErrorActionAbort, "", false, true, {"Ana"}},
        // The handler mends the record and asks for another attempt, which
        // starts again from the before-trigger.
        {"retry", TDataEngine::ErrorActionRetry, "Bea", false, false, {"Ana", "Bea"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        Script.Triggers.clear();
        Script.ErrorTriggers.clear();
        Script.Answer = c.Answer;
        Script.Answers = 1;
        Script.FixedName = c.FixedName;
        bool aborted = false;
        TErrorCode code = 0;
        try {
            Add("Ana");
        } catch (const EVdbEngineError& error) {
            code = error.ErrorCode;
        } catch (const EAbort&) {
            aborted = true;
        }
        EXPECT_EQ(code, c.Raises ? VDB_KEYVIOL : 0u);
        EXPECT_EQ(aborted, c.Aborts);
        EXPECT_EQ(Script.ErrorTriggers, (std::vector<TCall>{TCall{0, -1, true}}));
        EXPECT_EQ(Names(), c.Stored);
        EXPECT_FALSE(Rig.Session.ComponentContext());
    }
    // The retry ran the before-trigger twice and the after-trigger once.
    EXPECT_EQ(Script.Triggers, (std::vector<TCall>{{0, -1, true}, {0, -1, true}, {1, 2, true}}));
}

TEST_F(RecordTriggers, AnErrorTriggerThatAlwaysRetriesIsAnsweredWithTheError) {
    Add("Ana");
    Script.Answer = TDataEngine::ErrorActionRetry;
    EXPECT_EQ(ErrorCodeOf([&] { Add("Ana"); }), VDB_KEYVIOL);
    // The first attempt and MaxTriggerRetries more, each handed to the trigger.
    EXPECT_EQ(Script.ErrorTriggers.size(), static_cast<std::size_t>(MaxTriggerRetries + 1));
    EXPECT_EQ(Names(), std::vector<std::string>{"Ana"});
    // Updates and deletes are bounded the same way.
    Script.ErrorTriggers.clear();
    Script.FailKind = TDataEngine::TriggerAfterUpdate;
    TRow row(*Cursor);
    Cursor->SetToBegin();
    ASSERT_EQ(Cursor->GetNextRecord(row.Data()), 0);
    ASSERT_EQ(Cursor->GetCurRecord(row.Data(), true), 0);
    EXPECT_THROW(Cursor->ModifyRecord(row.Data()), std::runtime_error);
    EXPECT_EQ(Script.ErrorTriggers.size(), static_cast<std::size_t>(MaxTriggerRetries + 1));
    EXPECT_EQ(Script.ErrorTriggers.front(), (TCall{TDataEngine::ErrorTriggerUpdate, 1, true}));
}

}  // namespace
}  // namespace vesora
