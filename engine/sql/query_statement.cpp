// The statement object: its life in its directory, preparation, execution,
// the handlers of its user, and the owner side of the expression parser
// (parameter markers and IN sub-queries).
#include "engine/sql/query_statement.h"

#include "engine/core/data_directory.h"
#include "engine/core/data_engine.h"
#include "engine/core/data_session.h"
#include "engine/core/engine_errors.h"
#include "engine/sql/remote_statement.h"
#include "engine/sql/sql_services.h"
#include "engine/sql/statement_parser.h"
#include "platform/os/text_case.h"

namespace vesora {

// Carries an SQL statement from text to result: ParseStmt builds the query tree, PrepareStmt
// resolves it, and ExecuteStmt binds parameters and runs it. SaveResult can then copy an open
// result cursor into a table. In a remote session, Remote takes over preparation, execution,
// saving and the result cursor. During a parse the expression parser calls back into this object,
// which collects parameter markers and creates sub-queries under their outer query. Progress,
// cancel, data-loss and log calls are passed to the user's handlers where these are installed.
TQueryStatement::TQueryStatement(TDataDirectory& directory) : TStatementBase(directory) {
    InstallSqlExpressionServices();
    TDataSession& session = directory.Session;
    if (session.Remote()) Remote = std::make_unique<TRemoteStatement>(*this);
    // The query is made for a remote session too, since members such as SetMaxRowCount use it
    // without a test.
    Query_ = std::make_unique<TDataQuery>(*this);
    Parser_ = std::make_unique<TExpressionParser>(session.Engine(), static_cast<TExpressionOwner*>(this));
    Verifier_ = std::make_unique<TExpressionVerifier>(session.Engine(), this);
}

TQueryStatement::~TQueryStatement() {
    // Remote was built on a reference to this statement, so it goes while the other members still
    // exist. ParamTokens_ holds plain pointers to marker tokens and is emptied before the query
    // goes.
    Remote.reset();
    ParamTokens_.clear();
    Query_.reset();
}

int32_t TQueryStatement::StatementHandle() const { return Remote != nullptr ? Remote->StatementHandle() : 0; }

TDataDirectory& TQueryStatement::GetDirectory() const {
    return *Directory();
}

TDataSession& TQueryStatement::GetSession() const {
    return Directory()->Session;
}

int32_t TQueryStatement::GetProgressStepPercent() const {
    return GetSession().GetProgressStepPercent();
}

// SaveResult counts on this call not returning: it uses the cursor right after its null test.
void TQueryStatement::RaiseExecutionError(const std::string& message) const {
    GetSession().Engine().RaiseError(VDB_SQLEXEC,
                                     {.DatabaseName = GetDirectory().GetDatabaseName(), .Message = message});
}

// The limit is kept twice: here, for the next SELECT to be parsed, and in the present query, so
// that it applies without another parse.
void TQueryStatement::SetMaxRowCount(int32_t value) {
    if (value == MaxRowCount_) return;
    MaxRowCount_ = value;
    Query_->MaxRowCount = value;
}

// --- Preparation -------------------------------------------------------------------------------------------

void TQueryStatement::ParseStmt(std::string_view sql, int32_t lineBase, int32_t columnBase) {
    // A statement is parsed into an empty tree: a second parse never adds to
    // a first one, a failed one leaves nothing behind.
    ParamTokens_.clear();
    // Cleared before anything can throw, so a failed parse leaves a count and a type of 0 instead
    // of those of the statement before.
    ParamCount_ = 0;
    StatementType_ = 0;
    if (!Query_->Executed) Query_ = std::make_unique<TDataQuery>(*this);
    const std::string databaseName = GetDirectory().GetDatabaseName();
    TExpressionParser& parser = *Parser_;
    // Parser and verifier live as long as the statement and are used again for each parse, so
    // error code, names and context are set anew every time.
    parser.ErrorCode = VDB_SQLPARSE;
    parser.DatabaseName = databaseName;
    parser.TableName.clear();
    parser.Context = "SQL statement";
    parser.Query = Query_.get();
    TExpressionVerifier& verifier = *Verifier_;
    verifier.ErrorCode = VDB_SQLPARSE;
    verifier.DatabaseName = databaseName;
    verifier.TableName.clear();
    verifier.Context = parser.Context;

    TStatementParser statementParser(parser, verifier);
    // Points at a local object, so it must be null again on both ways out. While it is set,
    // ParseSubQuery goes on with this same parser.
    StatementParser = &statementParser;
    try {
        parser.SetText(sql, lineBase, columnBase);
        parser.NextToken();
        statementParser.ParseStatement(*Query_, nullptr);
    } catch (...) {
        StatementParser = nullptr;
        // Markers collected before the error are dropped, so none of them can be bound later.
        ParamTokens_.clear();
        throw;
    }
    StatementParser = nullptr;

    TDataQuery& query = *Query_;
    StatementType_ = query.StatementType;
    // The user's settings reach only a SELECT here: with MaxRowCount_ at 10 a SELECT gets 10, an
    // UPDATE gets -1.
    if (StatementType_ == stSelect) {
        query.RequestLive = RequestLive_;
        query.MaxRowCount = MaxRowCount_;
    } else {
        query.RequestLive = true;
        query.MaxRowCount = -1;
    }
}

void TQueryStatement::PrepareStmt(std::string_view sql, int32_t lineBase, int32_t columnBase) {
    if (Remote != nullptr) {
        // The remote side does the whole preparation; none of the assignments below runs for it.
        Remote->Prepare(sql, lineBase, columnBase);
        return;
    }
    ParseStmt(sql, lineBase, columnBase);
    TDataQuery& query = *Query_;
    query.Prepare();
    ResultIsLive_ = query.ResultIsLive;
    LiveSource_ = query.LiveSource;
    SelectStar_ = query.SelectStar;
    // Counted only after Prepare has succeeded, so the count stays 0 when parsing or preparing
    // throws.
    ParamCount_ = static_cast<int32_t>(ParamTokens_.size());
    TableName_.clear();
    // INSERT, UPDATE and DELETE take the name from their target table. The second test covers
    // every type code from stCreateTable to stDropIndex, so it depends on the order of those
    // constants, and takes the name from the cursor, if there is one. For a SELECT the name stays
    // empty.
    if (StatementType_ == stInsert || StatementType_ == stUpdate || StatementType_ == stDelete) {
        if (const TSourceTable* target = query.TargetSourceTable()) TableName_ = target->TableName;
    } else if (StatementType_ >= stCreateTable && StatementType_ <= stDropIndex &&
               query.ResultCursor != nullptr) {
        TableName_ = query.ResultCursor->TableName();
    }
}

// --- The expression parser's owner -------------------------------------------------------------------------

void TQueryStatement::AddParameter(TExpToken& marker) {
    // Tested before the marker is added: exactly MaxParameterCount markers are accepted, and the
    // next one raises the error.
    if (ParamTokens_.size() >= MaxParameterCount)
        GetSession().Engine().RaiseError(
            VDB_INTERNALLIMIT, {.DatabaseName = GetDirectory().GetDatabaseName(),
                                .Message = "More than " + std::to_string(MaxParameterCount) + " parameters"});
    // Only the address is kept, in order of arrival, so a token must not move or be freed while it
    // is listed.
    ParamTokens_.push_back(&marker);
}

void* TQueryStatement::CreateSubQuery(void* outerQuery) {
    auto* outer = static_cast<TDataQuery*>(outerQuery);
    // An expression parsed without a query around it has nothing to own a sub-query, so it gets
    // none.
    if (outer == nullptr) return nullptr;
    auto subQuery = std::make_unique<TDataQuery>(*this);
    subQuery->SubQueryKind = sqInPredicate;
    subQuery->RequestLive = true;
    subQuery->ParentQuery = outer;
    // The outer query owns the sub-query from here on. The pointer returned stays valid when the
    // list grows, since only the unique_ptr moves, not the query.
    outer->SubQueries.push_back(std::move(subQuery));
    return outer->SubQueries.back().get();
}

// An expression read on its own through the statement's parser reads its
// sub-queries with a statement parser of its own.
std::string TQueryStatement::ParseSubQuery(TExpressionParser& parser, void* subQuery) {
    // With a statement parse under way its own parser is used and the parser argument is ignored.
    if (StatementParser != nullptr)
        return StatementParser->ParseSubQuery(*static_cast<TDataQuery*>(subQuery));
    TStatementParser statementParser(parser, *Verifier_);
    return statementParser.ParseSubQuery(*static_cast<TDataQuery*>(subQuery));
}

// --- Execution ---------------------------------------------------------------------------------------------

TExecuteResult TQueryStatement::ExecuteStmt(const TParamBlock& params, const TExecuteOptions& options) {
    if (Remote != nullptr) return Remote->Execute(params, options);
    GeneratePlan_ = options.GeneratePlan;
    // CancelRequested keeps answering true once a cancel was seen, so without this reset a
    // repeated execution would stop at its first check.
    Cancelled_ = false;
    if (params.Count > 0) BindParameters(params);
    TDataQuery& query = *Query_;
    TExecuteResult result;
    // A stop arrives in two ways, as false from Execute or as EStatementCancelled. Both end as
    // Aborted, with time and row count still filled in below; other exceptions pass on to the
    // caller.
    try {
        result.Aborted = !query.Execute();
    } catch (const EStatementCancelled&) {
        result.Aborted = true;
    } catch (...) {
        // A change that failed reports the rows it kept (those of its completed intervals).
        RowsAffected_ = query.RowsAffected;
        throw;
    }
    // Preparation may leave a cursor for table and index definitions too, so the type decides
    // whether it is handed out as a result.
    if (StatementType_ == stSelect) result.ResultCursor = query.ResultCursor;
    ExecutionTime_ = query.ExecutionTime;
    RowsAffected_ = query.RowsAffected;
    if (GeneratePlan_) result.PlanText = PlanText();
    return result;
}

void TQueryStatement::SaveResult(const std::string& databaseName, const std::string& tableName, bool wantProgress) {
    if (Remote != nullptr) {
        Remote->SaveResult(databaseName, tableName, wantProgress);
        return;
    }
    TDataCursor* cursor = Query_ != nullptr ? Query_->ResultCursor : nullptr;
    if (cursor == nullptr || !cursor->IsOpen()) RaiseExecutionError("There is no result to save");
    // The copy reports through the result cursor, which relays to this
    // statement's handler; the cursor's own handler comes back afterwards.
    const THook<TCursorProgressRoutine> saved = cursor->GetProgressHandler();
    // A lambda without captures can serve as a plain function, so the statement travels as the
    // context.
    cursor->SetProgressHandler(this, [](void* context, int32_t percent) {
        static_cast<TQueryStatement*>(context)->ReportProgress(percent);
    });
    // No database named: the statement's own, not the private folder that a
    // canned result lives in.
    std::string target = databaseName;
    // Trim serves the test alone: a name of blanks counts as none, but any other is passed on as
    // given. The default is the database name for an in-memory or server database, otherwise the
    // directory path.
    if (Trim(target).empty()) {
        const TDataDirectory& directory = GetDirectory();
        target = directory.IsInMemory() || directory.Session.IsServerSession() ? directory.DatabaseName
                                                                                 : directory.Path;
    }
    try {
        cursor->CopyTable(target, tableName, true);
    } catch (...) {
        // Restored on failure as well, or the cursor would go on reporting to this statement.
        cursor->SetProgressHandler(saved.Context, saved.Proc);
        throw;
    }
    cursor->SetProgressHandler(saved.Context, saved.Proc);
}

// Unlike the result of ExecuteStmt, this gives the query's cursor whatever the statement type, and
// null when there is none.
TDataCursor* TQueryStatement::GetResultCursor() const {
    return Remote != nullptr ? Remote->ResultCursor() : Query_->ResultCursor;
}

// --- Handlers ----------------------------------------------------------------------------------------------

void TQueryStatement::RenewRemote() {
    if (Remote != nullptr) Remote->Renew();
}

// Only installed handlers take the new context; their routines stay. One installed later keeps the
// context it came with.
void TQueryStatement::SetHandlerContext(void* context) {
    if (QueryProgress.Installed()) QueryProgress.Context = context;
    if (CancelCheck.Installed()) CancelCheck.Context = context;
    if (Progress.Installed()) Progress.Context = context;
    if (StepProgress.Installed()) StepProgress.Context = context;
    if (DataLost.Installed()) DataLost.Context = context;
    if (Log.Installed()) Log.Context = context;
}

// Without a handler, abort keeps the value the caller gave it.
void TQueryStatement::ReportQueryProgress(int32_t percent, bool& abort) {
    if (QueryProgress.Installed()) QueryProgress.Proc(QueryProgress.Context, percent, abort);
}

// The handler is asked at most once per CancelCheckIntervalMs, which keeps frequent calls cheap.
// False within the interval therefore means "not asked again", and a cancel may be noticed that
// much later. Once true, the answer stays true until the next local execution. The steady clock
// keeps changes of the system time out of the interval.
bool TQueryStatement::CancelRequested() {
    if (Cancelled_ || !CancelCheck.Installed()) return Cancelled_;
    const auto now = std::chrono::steady_clock::now();
    if (now - LastCancelCheck < std::chrono::milliseconds(CancelCheckIntervalMs)) return false;
    LastCancelCheck = now;
    Cancelled_ = CancelCheck.Proc(CancelCheck.Context);
    return Cancelled_;
}

void TQueryStatement::ReportProgress(int32_t percent) {
    if (Progress.Installed()) Progress.Proc(Progress.Context, percent);
}

void TQueryStatement::ReportStepProgress(const std::string& step, int32_t percent) {
    if (StepProgress.Installed()) StepProgress.Proc(StepProgress.Context, step, percent);
}

// continueOn and stopAsking are the handler's answers; without a handler the caller's initial
// values decide.
void TQueryStatement::ReportDataLost(TDataLossCause cause, const std::string& contextInfo, bool& continueOn,
                                     bool& stopAsking) {
    if (DataLost.Installed()) DataLost.Proc(DataLost.Context, cause, contextInfo, continueOn, stopAsking);
}

void TQueryStatement::ReportLog(const std::string& message) {
    if (Log.Installed()) Log.Proc(Log.Context, message);
}

// --- Plan
// ---------------------------------------------------------------------------------------------------

void TQueryStatement::AddPlanLine(std::string_view text) {
    // One entry can hold several lines after wrapping, so the number of entries is not the number
    // of lines.
    PlanLines_.push_back(WrapPlanText(text));
}

// Each entry is closed by a line break, the last included: "a" and "b" give "a\r\nb\r\n". No
// entries give an empty text.
std::string TQueryStatement::PlanText() const {
    std::string text;
    for (const std::string& line : PlanLines_) {
        text += line;
        text += "\r\n";
    }
    return text;
}

}  // namespace vesora
