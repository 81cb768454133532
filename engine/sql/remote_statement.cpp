// A statement of a remote session: the requests, the result cursor made from
// the prepare reply, the transaction mirror and the statement's callbacks.
#include "engine/sql/remote_statement.h"

#include <cstring>
#include <memory>

#include "engine/core/data_directory.h"
#include "engine/core/data_engine.h"
#include "engine/core/data_session.h"
#include "engine/sql/statement_kinds.h"
#include "engine/tables/data_cursor.h"

namespace vesora {

// --- The server's callbacks while a statement request waits ----------------------------------------------

class TRemoteStatement::TCallbacks : public TRemoteCallbackHandler {
public:
    explicit TCallbacks(TQueryStatement& statement) : Statement(statement) {}

    // Each case reads its payload in the order the server wrote it, so the reads cannot be swapped
    // or skipped without misreading what follows. True means the callback was handled; an unlisted
    // kind returns false with nothing read from the session. Only kinds 3 and 6 send an answer
    // back.
    bool AnswerCallback(TDataSession& session, int32_t kind) override {
        switch (kind) {
            case 2:
                Statement.ReportProgress(ReadPercent(session));
                return true;
            case 3: {
                const uint16_t percent = ReadPercent(session);
                // The flag starts with the value the server sent and goes back as the handler left
                // it, so a server value of 1 that nobody changes is answered as 1.
                bool abort = ReadFlag(session);
                Statement.ReportQueryProgress(percent, abort);
                Answer(session, {abort});
                return true;
            }
            case 4: {
                // The text is read into a local first because C++ does not fix the order in which
                // call arguments are evaluated; two reads inside one call could take the percent
                // before the step.
                const std::string step = ReadReplyMessage(session);
                Statement.ReportStepProgress(step, ReadPercent(session));
                return true;
            }
            case 5:
                Statement.ReportLog(ReadReplyMessage(session));
                return true;
            case 6: {
                uint8_t cause = 0;
                // The payload is one cause byte, the context text, then two flag bytes. Separate
                // statements keep the reads in that order, and the answer returns the two flags in
                // the same order.
                ReadReplyExactly(session, &cause, 1);
                const std::string context = ReadReplyMessage(session);
                bool continueOn = ReadFlag(session);
                bool stopAsking = ReadFlag(session);
                Statement.ReportDataLost(static_cast<TDataLossCause>(cause), context, continueOn, stopAsking);
                Answer(session, {continueOn, stopAsking});
                return true;
            }
            default:
                return false;
        }
    }

private:
    static uint16_t ReadPercent(TDataSession& session) {
        uint16_t percent = 0;
        ReadReplyExactly(session, &percent, 2);
        return percent;
    }
    static bool ReadFlag(TDataSession& session) {
        uint8_t flag = 0;
        ReadReplyExactly(session, &flag, 1);
        return flag != 0;
    }
    // The answer travels in a request of its own, with no reply awaited.
    static void Answer(TDataSession& session, std::initializer_list<bool> flags) {
        session.SetRequestCode(REQUEST_CALLBACKRESPONSE);
        session.BeginRequestBody();
        for (const bool flag : flags) {
            const uint8_t byte = flag ? 1 : 0;
            session.AppendRequestValue(&byte, 1);
        }
        session.PackRequest();
        session.SendRequest();
    }

    TQueryStatement& Statement;
};

// --- Life ----------------------------------------------------------------------------------------------------

TRemoteStatement::TRemoteStatement(TQueryStatement& owner) : Owner(owner), Session(owner.GetSession()) {
    TRemoteCall call(Session, REQUEST_CREATESTMT);
    call.AddInt32(Owner.GetDirectory().RemoteHandle);
    Exchange(call);
    Handle = call.ReadInt32();
    // Taken after the exchange, which may itself reconnect: if the count goes from 3 to 4 during
    // the call, the handle belongs to login 4. The destructor compares against this number.
    HandleLogin = Session.RemoteRenewals();
}

TRemoteStatement::~TRemoteStatement() {
    try {
        TRemoteCall call(Session, REQUEST_FREESTMT);
        // A new login since the handle was given (the call's own included):
        // the server dropped the statement with the old session, and the
        // handle may name another one of the new session.
        if (Session.RemoteRenewals() == HandleLogin) {
            call.AddInt32(Handle);
            Exchange(call);
        }
    } catch (...) {
        // The server frees its statement with the connection.
    }
    // Outside the try block, so the client's cursor and directory use are let go whether or not
    // the server could be told.
    ReleaseResult();
}

void TRemoteStatement::Exchange(TRemoteCall& call) {
    // The callback object lives only for this exchange, and through it the handlers of the owner
    // run before Execute returns. Values of the reply are read by the caller afterwards, from the
    // same call.
    TCallbacks answers(Owner);
    call.Execute(&answers);
}

void TRemoteStatement::SaveResult(std::string_view databaseName, std::string_view tableName, bool wantProgress) {
    TRemoteCall call(Session, REQUEST_SAVERESULT);
    call.AddInt32(Handle).AddText(databaseName).AddText(tableName).AddBool(wantProgress);
    Exchange(call);
}

TDataCursor* TRemoteStatement::ResultCursor() const {
    // Result can still hold the address of a cursor that went with its directory, so callers go
    // through this check and get nullptr in that case.
    return TSafeObject::IsValid(Result) ? Result : nullptr;
}

// The cursor goes before the directory it lies in. Both pointers end as nullptr, so a second call
// finds nothing to free.
void TRemoteStatement::ReleaseResult() noexcept {
    // A directory that went first (the session closing) took its cursors along.
    if (TSafeObject::IsValid(Result)) delete Result;
    Result = nullptr;
    if (ResultDirectory != nullptr && TSafeObject::IsValid(ResultDirectory)) {
        // A directory the server never opened for us is not closed there.
        Session.CloseDataDirectory(ResultDirectory, ResultDirectory->RemoteHandle == 0);
    }
    ResultDirectory = nullptr;
}

// --- Preparation ------------------------------------------------------------------------------------------------

void TRemoteStatement::Prepare(std::string_view sql, int32_t lineBase, int32_t columnBase) {
    // Assigning the whole struct also resets Executed and empties the kept parameters. A renewal
    // after this point therefore prepares the new text and does not run it with the values of an
    // earlier SELECT.
    Kept = {.Prepared = true, .Sql = std::string(sql), .LineBase = lineBase, .ColumnBase = columnBase};
    const int32_t version = Session.RemoteEngineVersion;
    TRemoteCall call(Session, REQUEST_PREPARESTMT);
    call.AddInt32(Handle);
    // The byte count of the text goes ahead of it as a value of its own; Renew has to build the
    // same layout.
    call.AddInt32(static_cast<int32_t>(sql.size()));
    call.AddText(sql);
    call.AddBool(Owner.RequestLive_);
    call.AddInt32(Owner.MaxRowCount_);
    // Both sides must agree on the layout, so the position is added only from the version that
    // reads it: 40900 gets the two numbers, 40899 does not.
    if (version >= ServerVersionStatementPosition) call.AddInt32(lineBase).AddInt32(columnBase);
    Exchange(call);

    Owner.StatementType_ = call.ReadByte();
    Owner.ResultIsLive_ = call.ReadBool();
    Owner.LiveSource_ = call.ReadBool();
    Owner.SelectStar_ = call.ReadBool();
    // An older server sends no count, and reading one would consume the next value of the reply;
    // the count is then 0. A negative count is refused as a damaged reply.
    Owner.ParamCount_ = version >= ServerVersionParamCount ? call.ReadInt32() : 0;
    if (Owner.ParamCount_ < 0) Session.Engine().RaiseError(VDB_UNCOMPRESS);
    Owner.TableName_.clear();
    if (Owner.StatementType_ == stSelect) {
        // The description is the rest of this same reply and is read through the session, so call
        // must still be alive here.
        ReadResultDescription();
    } else {
        // A statement that is no longer a SELECT must not keep the cursor of the earlier text. The
        // table name stays empty for a SELECT and for servers below 40100.
        ReleaseResult();
        if (version >= ServerVersionPrepareTableName) Owner.TableName_ = call.ReadText();
    }
}

void TRemoteStatement::ReadResultDescription() {
    TDataSession& session = Session;
    ReleaseResult();
    // The directories of results are the session's own: no request goes out
    // while this reply is read.
    if (Owner.ResultIsLive_) {
        const std::string database = ReadReplyText(session);
        ResultDirectory = session.OpenDataDirectory(database, "", false, true);
        if (session.RemoteEngineVersion >= ServerVersionResultDirectory) {
            int32_t handle = 0;
            ReadReplyExactly(session, &handle, 4);
            // A directory that already has a server handle keeps it; the handle from the reply is
            // still read, to reach the cursor's values. With a nonzero handle, ReleaseResult
            // passes false as the second argument when it closes the directory.
            if (ResultDirectory->RemoteHandle == 0) ResultDirectory->RemoteHandle = handle;
        }
    } else {
        ResultDirectory = session.OpenDataDirectory(RemoteQueryDatabase, "", false, true);
    }
    // Handed out only once it is whole; the directory's use is let go with
    // the next result or the statement.
    auto cursor = std::make_unique<TDataCursor>(*ResultDirectory, true);
    // If reading or opening throws, the unique_ptr frees the cursor and Result stays nullptr,
    // while ResultDirectory remains set for the next ReleaseResult to close.
    cursor->ReadStatementCursor();
    cursor->OpenCursor(true);
    if (Owner.ResultIsLive_) {
        if (Owner.SelectStar_)
            cursor->SetFieldOrigins();
        else
            cursor->ReadFieldDefinitions();
    }
    Result = cursor.release();
}

// --- Renewal ------------------------------------------------------------------------------------------------------

void TRemoteStatement::Renew() {
    const int32_t version = Session.RemoteEngineVersion;
    {
        // The braces end each call before the next request is begun; what later steps need, such
        // as resultHandle, is declared outside them.
        TRemoteCall call(Session, REQUEST_CREATESTMT);
        call.AddInt32(Owner.GetDirectory().RemoteHandle);
        Exchange(call);
        Handle = call.ReadInt32();
        HandleLogin = Session.RemoteRenewals();
    }
    if (!Kept.Prepared) return;
    int32_t resultHandle = 0;
    {
        TRemoteCall call(Session, REQUEST_PREPARESTMT);
        call.AddInt32(Handle);
        call.AddInt32(static_cast<int32_t>(Kept.Sql.size()));
        call.AddText(Kept.Sql);
        call.AddBool(Owner.RequestLive_);
        call.AddInt32(Owner.MaxRowCount_);
        if (version >= ServerVersionStatementPosition) call.AddInt32(Kept.LineBase).AddInt32(Kept.ColumnBase);
        Exchange(call);
        // The reply as Prepare reads it, up to the result cursor's handle;
        // the description is the one the client already holds.
        const uint8_t kind = call.ReadByte();
        const bool live = call.ReadBool();
        // These two flags are read only to move past them; the owner keeps the values it got from
        // Prepare.
        call.ReadBool();
        call.ReadBool();
        if (version >= ServerVersionParamCount) call.ReadInt32();
        // The cursor the client holds was built for a SELECT of one liveness. If the new
        // preparation gives another kind, it does not fit, so nothing is run again and the cursor
        // gets no new handle.
        if (kind != stSelect || live != Owner.ResultIsLive_) return;
        if (live) {
            call.ReadText();
            if (version >= ServerVersionResultDirectory) call.ReadInt32();
        }
        resultHandle = call.ReadInt32();
    }
    // Without an earlier execution, or with the cursor gone along with its directory, there is no
    // result to restore and the prepared statement is enough.
    if (!Kept.Executed || ResultCursor() == nullptr) return;
    {
        // These spans only view the kept byte vectors, which stay unchanged while the request is
        // built.
        std::vector<std::span<const uint8_t>> blobs(Kept.Blobs.begin(), Kept.Blobs.end());
        TRemoteCall call(Session, REQUEST_EXECUTESTMT);
        call.AddInt32(Handle);
        Session.AppendFieldDefsAndRecord(Kept.ParamCount, Kept.Descriptors, Kept.Record, blobs);
        if (version >= ServerVersionPlans) call.AddBool(false);
        // No progress, data-lost or log callbacks are asked for in this repeated run. Its time and
        // row count are not read, so the owner still shows those of the original execution.
        call.AddBool(false).AddBool(false).AddBool(false);
        Exchange(call);
    }
    Result->RenewRemoteResult(resultHandle);
}

// --- Execution --------------------------------------------------------------------------------------------------

TExecuteResult TRemoteStatement::Execute(const TParamBlock& params, const TExecuteOptions& options) {
    // Done before the request is begun, so a malformed block raises its error with nothing sent.
    Owner.CheckParamBlock(params);
    Owner.GeneratePlan_ = options.GeneratePlan;
    const int32_t version = Session.RemoteEngineVersion;
    TRemoteCall call(Session, REQUEST_EXECUTESTMT);
    call.AddInt32(Handle);
    // The block is appended through the session into the request that call is building, so it must
    // stand between the handle and the option flags.
    Session.AppendFieldDefsAndRecord(params.Count, params.Descriptors, params.Record, params.Blobs);
    if (version >= ServerVersionPlans) call.AddBool(options.GeneratePlan);
    call.AddBool(options.WantProgress).AddBool(options.WantDataLost).AddBool(options.WantLog);
    Exchange(call);

    TExecuteResult result;
    call.ReadExactly(&Owner.ExecutionTime_, 8);
    Owner.RowsAffected_ = call.ReadInt32();
    // The plan is in the reply only if it was asked for, so this condition has to match what was
    // sent above.
    if (version >= ServerVersionPlans && options.GeneratePlan) {
        const int32_t length = call.ReadInt32();
        result.PlanText = call.ReadBytes();
        // The announced length must equal the bytes received: 120 announced with 118 read is
        // raised as a damaged reply. The sign is tested first because a negative length would turn
        // into a huge unsigned number.
        if (length < 0 || static_cast<std::size_t>(length) != result.PlanText.size())
            Session.Engine().RaiseError(VDB_UNCOMPRESS);
    }
    if (Owner.StatementType_ == stSelect && ResultCursor() != nullptr) {
        // Executed is set nowhere else, so Renew repeats only a SELECT; an INSERT run twice would
        // add its rows twice. The parameters are copied in full because the spans in params view
        // memory this object does not own.
        Kept.Executed = true;
        Kept.ParamCount = params.Count;
        Kept.Descriptors.assign(params.Descriptors.begin(), params.Descriptors.end());
        Kept.Record.assign(params.Record.begin(), params.Record.end());
        Kept.Blobs.clear();
        for (const auto& blob : params.Blobs) Kept.Blobs.emplace_back(blob.begin(), blob.end());
        Result->ReadExecutedState();
        result.ResultCursor = Result;
    }
    // Comes last because the table list of a START TRANSACTION follows the other values of the
    // same reply.
    MirrorTransaction(call);
    return result;
}

void TRemoteStatement::MirrorTransaction(TRemoteCall& call) {
    TDataDirectory& directory = Owner.GetDirectory();
    switch (Owner.StatementType_) {
        case stStartTransaction: {
            std::vector<std::string> tables;
            // Older servers send no list, and the transaction is then mirrored with an empty one.
            // A count of 0 gives the same empty list; a negative count is refused.
            if (Session.RemoteEngineVersion >= ServerVersionTableLists) {
                const int32_t count = call.ReadInt32();
                if (count < 0) Session.Engine().RaiseError(VDB_UNCOMPRESS);
                for (int32_t i = 0; i < count; ++i) tables.push_back(call.ReadText());
            }
            // The list has been read by now even if the directory is already in a transaction, in
            // which case it is dropped and the running transaction is left as it is.
            if (!directory.InTransaction()) directory.StartTrans(true, tables);
            break;
        }
        case stRollback:
            // Without an open transaction on the client there is nothing to undo; the commit below
            // has the same guard.
            if (directory.InTransaction()) directory.RollbackTrans(true);
            break;
        case stCommit:
            if (directory.InTransaction()) directory.CommitTrans(false, true, true);
            break;
        default:
            break;
    }
}

}  // namespace vesora
