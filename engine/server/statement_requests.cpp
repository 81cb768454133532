// The main port's SQL statement requests. A statement lives in one of the
// session's databases; a prepared SELECT leaves a result cursor on the
// server, which the client then reads through the cursor and record
// requests under a handle of its own. That handle goes with the result:
// when the statement is prepared again or freed, it names nothing.
#include <cstring>
#include <span>
#include <vector>

#include "engine/core/data_directory.h"
#include "engine/core/data_engine.h"
#include "engine/core/data_table.h"
#include "engine/core/field_types.h"
#include "engine/core/text_routines.h"
#include "engine/server/data_server.h"
#include "engine/server/main_request_handlers.h"
#include "engine/server/parameter_block.h"
#include "engine/server/request_support.h"
#include "engine/server/server_session.h"
#include "engine/server/server_thread.h"
#include "engine/expression/expression_tree.h"
#include "engine/expression/expression_wire.h"
#include "engine/sql/query_statement.h"
#include "engine/sql/statement_kinds.h"
#include "engine/tables/data_cursor.h"

namespace vesora {

namespace {

// Client versions (x 10,000) from which requests and replies carry more.
constexpr int64_t ClientVersionParamCount = 40400;
constexpr int64_t ClientVersionOldTokenKinds = 40500;
constexpr int64_t ClientVersionTableLists = 40600;
constexpr int64_t ClientVersionStatementPosition = 40900;
constexpr int64_t ClientVersionPlans = 41100;
constexpr int64_t ClientVersionResultDirectory = 42400;
// The longest SQL text a request may carry.
constexpr int64_t MaxStatementText = int64_t{1} << 24;

TQueryStatement& ReadStatement(TServerThread& thread, uint32_t* handle = nullptr) {
    const auto value = static_cast<uint32_t>(thread.Request().ReadInt32());
    if (handle != nullptr) *handle = value;
    return HandlesOf(thread).Get<TQueryStatement>(THandleKind::Statement, value);
}

// A statement about to be prepared, run or saved again, which frees its
// result: never one that a request waiting for its client's answer runs.
TQueryStatement& ReadIdleStatement(TServerThread& thread) {
    TQueryStatement& statement = ReadStatement(thread);
    if (HandlesOf(thread).InUse(&statement)) thread.Engine().RaiseError(VDB_REMOTEINVREQUEST);
    return statement;
}

// The result cursor of the statement loses its handle (it is about to go).
void ForgetResult(TServerThread& thread, TQueryStatement& statement) {
    TDataCursor* result = statement.GetResultCursor();
    if (result == nullptr) return;
    TSessionHandles& handles = HandlesOf(thread);
    if (handles.InUse(result)) thread.Engine().RaiseError(VDB_REMOTEINVREQUEST);
    for (const auto& filter : result->GetFilters())
        handles.Forget(filter.get());
    handles.Forget(result);
}

// A result's database carries the rights its cursor is read under: the
// user's own on a live result's database, every right on a result the
// statement made.
void GiveResultRights(TServerThread& thread, TQueryStatement& statement, TDataCursor& result) {
    TServerSession& session = SessionOf(thread);
    uint32_t rights = AllDatabaseRights;
    if (statement.ResultIsLive() && !vdblb::IsInMemoryDatabase(result.Directory.DatabaseName))
        rights = static_cast<uint32_t>(thread.Server().Configuration().GetDatabaseRights(
            session.UserName(), result.Directory.DatabaseName));
    result.Directory.ServerRights = rights;
}

void WriteResultDescription(TServerThread& thread, TQueryStatement& statement) {
    TDataCursor* result = statement.GetResultCursor();
    if (result == nullptr || !result->IsOpen()) thread.Engine().RaiseError(VDB_REMOTEINVREQUEST);
    GiveResultRights(thread, statement, *result);
    TSessionHandles& handles = HandlesOf(thread);
    TFieldWriter& reply = thread.Reply();
    const bool live = statement.ResultIsLive();
    if (live) {
        reply.WriteText(result->Directory.DatabaseName);
        if (thread.ClientVersion() >= ClientVersionResultDirectory) {
            // The client's own handle of that database when it has one: a
            // new handle at every preparation would pile up for the
            // session's life, each closable without the use it names.
            uint32_t directory = handles.Find(THandleKind::Database, &result->Directory);
            if (directory == 0) directory = handles.Add(THandleKind::Database, &result->Directory);
            reply.WriteInt32(static_cast<int32_t>(directory));
        }
    }
    reply.WriteInt32(static_cast<int32_t>(handles.Add(THandleKind::Cursor, result)));
    reply.WriteText(result->TableName());
    reply.WriteFlag(result->Exclusive);
    reply.WriteFlag(result->TemporaryTable);
    reply.WriteFlag(result->ResultSet);
    reply.WriteFlag(result->SourceTable);
    // The client reads the table description of a result cursor whenever
    // exactly one of its result-set and source-table flags is set, which a
    // live result's cursor always has: it is sent on the same rule, so the
    // two sides never disagree on what the reply holds.
    if (result->ResultSet != result->SourceTable || result->Table()->UserCount() == 1)
        WriteTableDescription(thread, *result);
    WriteCursorState(thread, *result);
    reply.WriteInt16(static_cast<int16_t>(result->GetIndexNumber()));
    if (!live || statement.SelectStar()) return;
    const std::vector<TFieldDesc>& fields = result->FieldDescs();
    reply.WriteInt16(static_cast<int16_t>(fields.size()));
    for (std::size_t i = 0; i < fields.size(); ++i) {
        reply.WriteField(&fields[i], FieldDescSize);
        if (fields[i].Computed == 0) continue;
        const TExpToken* tree = result->GetComputedExpression(static_cast<int32_t>(i) + 1);
        std::vector<uint8_t> wire;
        if (tree != nullptr) {
            TExpTree copy = vdblb::CopyExpressionTree(tree);
            if (thread.ClientVersion() <= ClientVersionOldTokenKinds)
                vdblb::ConvertTokenKindsToOld(copy.get());
            vdblb::SerializeExpressionTree(thread.Engine(), copy.get(), wire);
        }
        reply.WriteInt32(static_cast<int32_t>(wire.size()));
        reply.WriteField(wire.data(), static_cast<int32_t>(wire.size()));
    }
}

void QueryProgressCallback(void* context, int32_t percent, bool& abort) {
    if (auto* thread = static_cast<TServerThread*>(context))
        thread->CallbackQueryProgress(static_cast<int16_t>(percent), abort);
}

// Installed when the client asked for no progress: nothing is sent, but a
// statement whose client has gone, or that runs while the server stops,
// ends at its next progress step, its changes undone.
void QueryAbortCheck(void* context, int32_t, bool& abort) {
    if (auto* thread = static_cast<TServerThread*>(context); thread != nullptr && thread->ClientGone())
        abort = true;
}

// Asked between row reads, however long a read loop runs between two
// progress steps: a statement whose client has gone, or that runs while the
// server stops, ends there, its changes undone.
bool StatementCancelCheck(void* context) {
    const auto* thread = static_cast<TServerThread*>(context);
    return thread != nullptr && thread->ClientGone();
}

// Handlers of an execution by statement kind; a false flag empties the
// handler it would have installed.
void InstallStatementCallbacks(TServerThread& thread, TQueryStatement& statement, bool progress,
                               bool dataLost, bool log) {
    void* context = &thread;
    auto install = [](auto setter, TQueryStatement& s, bool on, void* c, auto routine) {
        if (on)
            (s.*setter)(c, routine);
        else
            (s.*setter)(nullptr, nullptr);
    };
    statement.SetCancelCheck(nullptr, nullptr);
    switch (statement.StatementType()) {
        case stSelect:
        case stInsert:
        case stUpdate:
        case stDelete:
            statement.SetQueryProgressHandler(context, progress ? &QueryProgressCallback : &QueryAbortCheck);
            statement.SetCancelCheck(context, &StatementCancelCheck);
            break;
        case stAlterTable:
        case stCreateIndex:
            install(&TQueryStatement::SetDataLostHandler, statement, dataLost, context, &DataLostCallback);
            [[fallthrough]];
        case stOptimizeTable:
        case stExportTable:
        case stImportTable:
            install(&TQueryStatement::SetProgressHandler, statement, progress, context, &ProgressCallback);
            break;
        case stVerifyTable:
        case stRepairTable:
        case stUpgradeTable:
            install(&TQueryStatement::SetStepProgressHandler, statement, progress, context,
                    &StepProgressCallback);
            install(&TQueryStatement::SetLogHandler, statement, log, context, &LogCallback);
            break;
        default:
            break;
    }
}

}  // namespace

bool IsStatementResult(TServerThread& thread, const TDataCursor& cursor) {
    for (const auto& directory : EngineSessionOf(thread).DataDirectories())
        for (TStatementBase* base : directory->Statements())
            if (auto* statement = dynamic_cast<TQueryStatement*>(base))
                if (statement->GetResultCursor() == &cursor) return true;
    return false;
}

void CreateStmtRequest(TServerThread& thread) {
    TDataDirectory& database = ReadDatabase(thread);
    auto statement = std::make_unique<TQueryStatement>(database);
    const uint32_t handle = HandlesOf(thread).Add(THandleKind::Statement, statement.get());
    thread.Reply().WriteInt32(static_cast<int32_t>(handle));
    (void)statement.release();
}

void PrepareStmtRequest(TServerThread& thread) {
    TQueryStatement& statement = ReadIdleStatement(thread);
    TFieldReader& request = thread.Request();
    const int32_t length = CheckCount(thread, request.ReadInt32(), MaxStatementText);
    const std::string_view text = request.ReadFieldView();
    if (text.size() != static_cast<std::size_t>(length)) thread.Engine().RaiseError(VDB_REMOTEINVREQUEST);
    const std::string sql(text);
    const bool live = request.ReadFlag();
    const int32_t maxRows = request.ReadInt32();
    int32_t lineBase = 1;
    int32_t columnBase = 1;
    if (thread.ClientVersion() >= ClientVersionStatementPosition) {
        lineBase = request.ReadInt32();
        columnBase = request.ReadInt32();
    }
    ForgetResult(thread, statement);
    statement.SetRequestLive(live);
    statement.SetMaxRowCount(maxRows);
    try {
        statement.PrepareStmt(sql, lineBase, columnBase);
    } catch (const std::exception& error) {
        thread.SendErrorReply(error, sql.substr(0, 255));
        return;
    }
    TFieldWriter& reply = thread.Reply();
    reply.WriteByte(statement.StatementType());
    reply.WriteFlag(statement.ResultIsLive());
    reply.WriteFlag(statement.LiveSource());
    reply.WriteFlag(statement.SelectStar());
    if (thread.ClientVersion() >= ClientVersionParamCount) reply.WriteInt32(statement.ParamCount());
    if (statement.StatementType() == stSelect)
        WriteResultDescription(thread, statement);
    else
        reply.WriteText(statement.TableName());
}

void ExecuteStmtRequest(TServerThread& thread) {
    TQueryStatement& statement = ReadIdleStatement(thread);
    TFieldReader& request = thread.Request();
    TServerProcedureData values;
    ReadParameterBlock(thread.Engine(), request, values);
    const bool plan = thread.ClientVersion() >= ClientVersionPlans && request.ReadFlag();
    const bool progress = request.ReadFlag();
    const bool dataLost = request.ReadFlag();
    const bool log = request.ReadFlag();
    InstallStatementCallbacks(thread, statement, progress, dataLost, log);
    // The BLOB bytes of the block, one entry each, as the binding reads them.
    std::vector<std::span<const uint8_t>> blobs;
    const auto count = static_cast<int32_t>(values.Descriptors.size() / FieldDescSize);
    for (int32_t i = 0; i < count; ++i) {
        TFieldDesc field;
        std::memcpy(&field, values.Descriptors.data() + static_cast<std::size_t>(i) * FieldDescSize,
                    FieldDescSize);
        if (field.DataType != TYPE_BLOB) continue;
        uint8_t* slot = values.Values.data() + field.Offset + 1;
        int32_t size = 0;
        int32_t at = 0;
        std::memcpy(&size, slot, 4);
        std::memcpy(&at, slot + 4, 4);
        const auto entry = static_cast<int32_t>(blobs.size());
        std::memcpy(slot + 4, &entry, 4);
        blobs.emplace_back(values.BlobData.data() + at, static_cast<std::size_t>(size));
    }
    const TParamBlock params{
        .Count = count, .Descriptors = values.Descriptors, .Record = values.Values, .Blobs = blobs};
    const TExecuteResult result = statement.ExecuteStmt(params, {.GeneratePlan = plan});
    TFieldWriter& reply = thread.Reply();
    reply.WriteDateTime(statement.ExecutionTime());
    reply.WriteInt32(statement.RowsAffected());
    if (plan) {
        reply.WriteInt32(static_cast<int32_t>(result.PlanText.size()));
        reply.WriteField(result.PlanText.data(), static_cast<int32_t>(result.PlanText.size()));
    }
    if (statement.StatementType() == stSelect && result.ResultCursor != nullptr) {
        GiveResultRights(thread, statement, *result.ResultCursor);
        WriteCursorState(thread, *result.ResultCursor);
    }
    if (statement.StatementType() == stStartTransaction &&
        thread.ClientVersion() >= ClientVersionTableLists) {
        const TDataDirectory& directory = statement.GetDirectory();
        const bool listed = directory.Restricted();
        reply.WriteInt32(listed ? static_cast<int32_t>(directory.TransactionTables().size()) : 0);
        if (listed)
            for (const TDataTable* table : directory.TransactionTables())
                reply.WriteText(table->GetTableName());
    }
}

void SaveResultRequest(TServerThread& thread) {
    TQueryStatement& statement = ReadIdleStatement(thread);
    TFieldReader& request = thread.Request();
    const std::string database = request.ReadText();
    const std::string table = request.ReadText();
    const bool progress = request.ReadFlag();
    TDataDirectory& own = statement.GetDirectory();
    EngineSessionOf(thread).CheckRight(own, RightCreateTable);
    CheckClientTableName(thread, table);
    CheckTargetDatabaseRight(thread, database, own, RightCreateTable);
    if (progress)
        statement.SetProgressHandler(&thread, &ProgressCallback);
    else
        statement.SetProgressHandler(nullptr, nullptr);
    statement.SaveResult(database, table, progress);
}

void FreeStmtRequest(TServerThread& thread) {
    uint32_t handle = 0;
    TQueryStatement& statement = ReadStatement(thread, &handle);
    ForgetResult(thread, statement);
    HandlesOf(thread).Remove(THandleKind::Statement, handle);
    delete &statement;
}

}  // namespace vesora
