// The engine's handle on one SQL statement of one database directory. The
// query component (or the database server for its clients) makes it, has it
// parse and prepare a text, executes it any number of times with parameter
// values, and frees it; a directory that closes frees the statements still
// registered with it.
//
// A statement owns its expression parser and verifier, its query (the whole
// parsed tree) and its plan lines. ParamTokens are references to the "?"
// tokens inside that tree, in text order; they are dropped whenever the tree
// they point into is dropped (a new parse, a failed one).
//
// Parameter values stay data: binding copies each value into its token and
// never touches the SQL text. A parameter block is checked whole before any
// token is written, so a malformed block binds nothing.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/engine_hooks.h"
#include "engine/core/safe_object.h"
#include "engine/core/statement_base.h"
#include "engine/sql/data_query.h"
#include "engine/expression/expression_parser.h"
#include "engine/expression/expression_verifier.h"
#include "engine/tables/data_cursor.h"
#include "platform/os/string_list.h"

namespace vesora {

class TDataSession;
class TRemoteStatement;
class TStatementParser;

// Reports the progress of a SELECT, INSERT, UPDATE or DELETE; setting abort
// asks execution to stop.
using TQueryProgressRoutine = void(void* context, int32_t percent, bool& abort);
// Asked now and then while a SELECT, INSERT, UPDATE or DELETE reads rows, at
// most every CancelCheckIntervalMs: true ends the execution as an abort by
// the progress handler does. Must not block.
using TCancelCheckRoutine = bool(void* context);
inline constexpr int64_t CancelCheckIntervalMs = 20;

// Thrown from the row reads of an execution whose cancel check said stop;
// ExecuteStmt turns it into an aborted execution.
struct EStatementCancelled {};

// The parameter values of one execution: one engine field descriptor
// (FieldDescSize bytes) per parameter, giving its type, subtype, size, scale,
// the offset of its NULL byte in Record (0 = NULL) and the value's size; the
// value follows its NULL byte. A BLOB value is a 32-bit length and a 32-bit
// number of an entry of Blobs that holds its bytes.
struct TParamBlock {
    int32_t Count = 0;
    std::span<const uint8_t> Descriptors;
    std::span<const uint8_t> Record;
    std::span<const std::span<const uint8_t>> Blobs;
};

// Parameter references a statement may hold; one more is refused when the text is read.
inline constexpr std::size_t MaxParameterCount = 1024;

struct TExecuteOptions {
    bool GeneratePlan = false;  // write the plan of this execution
    // What a remote execution asks the server to report back.
    bool WantProgress = false;
    bool WantDataLost = false;
    bool WantLog = false;
};

struct TExecuteResult {
    TDataCursor* ResultCursor = nullptr;  // a SELECT's result; nullptr for other kinds
    std::string PlanText;                 // every plan line, each followed by CR LF, when a plan was asked
    bool Aborted = false;                 // the progress handler stopped the production early
};

class TQueryStatement : public TStatementBase, public TSafeObject, private TExpressionOwner {
public:
    // Registers with the directory. A statement of a remote session asks the
    // server for its statement first; preparing and executing it then go to
    // the server (remote_statement.h).
    explicit TQueryStatement(TDataDirectory& directory);
    // Unregisters and frees the query with its whole tree; a remote
    // statement tells the server, a failure there swallowed.
    ~TQueryStatement() override;
    // The server's handle of a remote statement; 0 for a local one.
    int32_t StatementHandle() const;

    // --- Preparation ---------------------------------------------------------------------------
    // Set before preparing; a SELECT's query takes them, every other kind
    // asks for a live result without limit.
    void SetRequestLive(bool value) { RequestLive_ = value; }
    bool GetRequestLive() const { return RequestLive_; }
    void SetMaxRowCount(int32_t value);
    int32_t GetMaxRowCount() const { return MaxRowCount_; }

    // Parses the text (its first character at lineBase, columnBase, which
    // error positions count from) and prepares the parsed statement.
    void PrepareStmt(std::string_view sql, int32_t lineBase, int32_t columnBase);
    // The parsing half of PrepareStmt: the text into a fresh query (unless
    // the query was executed as a SELECT), the parameter tokens listed, the
    // kind known. A failure leaves no parameter token.
    void ParseStmt(std::string_view sql, int32_t lineBase, int32_t columnBase);

    // --- Execution -----------------------------------------------------------------------------
    // Binds the parameters (when the block has any) and runs the prepared statement.
    TExecuteResult ExecuteStmt(const TParamBlock& params, const TExecuteOptions& options);
    // Token i takes parameter i, for i below both the block's count and the
    // number of tokens; later tokens keep their values. The block is checked
    // first: every descriptor inside Descriptors, every value inside Record
    // with the size its type has, texts ending inside their size, BLOB
    // lengths not negative and inside their Blobs entry; anything else raises
    // engine error 11950 and binds nothing.
    void BindParameters(const TParamBlock& params);
    TDataCursor* GetResultCursor() const;
    // Copies the result (a live result's source table) with its indexes and
    // records into tableName of databaseName (empty: the statement's own
    // database), progress going to the progress handler. A remote statement's server makes the copy among its own
    // databases, sending progress when wantProgress is set.
    void SaveResult(const std::string& databaseName, const std::string& tableName, bool wantProgress);

    // --- Handlers ------------------------------------------------------------------------------
    void SetQueryProgressHandler(void* context, TQueryProgressRoutine* routine) {
        QueryProgress.Set(context, routine);
    }
    void SetProgressHandler(void* context, TCursorProgressRoutine* routine) {
        Progress.Set(context, routine);
    }
    void SetStepProgressHandler(void* context, TStepProgressRoutine* routine) {
        StepProgress.Set(context, routine);
    }
    void SetCancelCheck(void* context, TCancelCheckRoutine* routine) { CancelCheck.Set(context, routine); }
    void SetDataLostHandler(void* context, TDataLostRoutine* routine) { DataLost.Set(context, routine); }
    void SetLogHandler(void* context, TCursorLogRoutine* routine) { Log.Set(context, routine); }
    // The context of every handler that has a routine becomes context.
    void SetHandlerContext(void* context) override;
    void RenewRemote() override;
    bool HasProgressHandler() const { return Progress.Installed(); }
    bool HasStepProgressHandler() const { return StepProgress.Installed(); }
    bool HasDataLostHandler() const { return DataLost.Installed(); }
    bool HasLogHandler() const { return Log.Installed(); }
    // What execution reports, passed unchanged to the handler when one is set.
    void ReportQueryProgress(int32_t percent, bool& abort);
    // Whether the cancel check, when one is set and was not asked within
    // the interval, says stop; once it has, every later question of the
    // execution is answered yes.
    bool CancelRequested();
    void ReportProgress(int32_t percent);
    void ReportStepProgress(const std::string& step, int32_t percent);
    void ReportDataLost(TDataLossCause cause, const std::string& contextInfo, bool& continueOn,
                        bool& stopAsking);
    void ReportLog(const std::string& message);

    // --- What the query asks of its statement --------------------------------------------------
    TDataQuery& GetQuery() const { return *Query_; }
    TExpressionParser& GetParser() const { return *Parser_; }
    TExpressionVerifier& GetVerifier() const { return *Verifier_; }
    TDataDirectory& GetDirectory() const;
    TDataSession& GetSession() const;
    bool GeneratePlan() const { return GeneratePlan_; }
    int32_t GetProgressStepPercent() const;
    // Engine error 11950 "SQL execution error - <message>" with the
    // statement's database name, at line 0, column 0.
    [[noreturn]] void RaiseExecutionError(const std::string& message) const;

    // --- State after preparation and execution --------------------------------------------------
    uint8_t StatementType() const { return StatementType_; }
    const std::vector<TExpToken*>& ParamTokens() const { return ParamTokens_; }
    int32_t ParamCount() const { return ParamCount_; }
    bool ResultIsLive() const { return ResultIsLive_; }
    bool LiveSource() const { return LiveSource_; }
    bool SelectStar() const { return SelectStar_; }
    // The table the statement works on, for the caller's messages.
    const std::string& TableName() const { return TableName_; }
    double ExecutionTime() const { return ExecutionTime_; }
    int32_t RowsAffected() const { return RowsAffected_; }

    // --- Plan ----------------------------------------------------------------------------------
    // Appends one entry: the text wrapped at 80 columns (CR LF between its
    // lines); an empty text is an empty line. Entries stay for the
    // statement's life, each planned execution after the earlier ones.
    void AddPlanLine(std::string_view text);
    const std::vector<std::string>& PlanLines() const { return PlanLines_; }
    // Every entry followed by CR LF.
    std::string PlanText() const;

private:
    friend class TRemoteStatement;

    void AddParameter(TExpToken& marker) override;
    void* CreateSubQuery(void* outerQuery) override;
    std::string ParseSubQuery(TExpressionParser& parser, void* subQuery) override;
    // Checks the whole block; the number of the first bad parameter (1-based)
    // and what is wrong with it are in the error.
    void CheckParamBlock(const TParamBlock& params) const;

    std::unique_ptr<TRemoteStatement> Remote;  // a statement of a remote session
    std::unique_ptr<TExpressionParser> Parser_;
    std::unique_ptr<TExpressionVerifier> Verifier_;
    std::unique_ptr<TDataQuery> Query_;
    TStatementParser* StatementParser = nullptr;  // while a text is parsed
    std::vector<TExpToken*> ParamTokens_;
    int32_t ParamCount_ = 0;
    THook<TQueryProgressRoutine> QueryProgress;
    THook<TCancelCheckRoutine> CancelCheck;
    std::chrono::steady_clock::time_point LastCancelCheck{};
    bool Cancelled_ = false;
    THook<TCursorProgressRoutine> Progress;
    THook<TStepProgressRoutine> StepProgress;
    THook<TDataLostRoutine> DataLost;
    THook<TCursorLogRoutine> Log;
    uint8_t StatementType_ = 0;
    bool RequestLive_ = false;
    int32_t MaxRowCount_ = -1;
    bool ResultIsLive_ = false;
    bool LiveSource_ = false;
    bool SelectStar_ = false;
    std::string TableName_;
    double ExecutionTime_ = 0;
    int32_t RowsAffected_ = 0;
    bool GeneratePlan_ = false;
    std::vector<std::string> PlanLines_;
};

// The text broken into lines of at most maxColumns characters with CR LF:
// a line breaks after the last blank, comma or hyphen (or line feed or
// carriage return) that lets it end within the limit; a run of such
// characters at a break goes with the line before it; a word with no such
// place stays whole. Line breaks already written as CR LF stay and count as
// breaks.
std::string WrapPlanText(std::string_view text, std::size_t maxColumns = 80);

}  // namespace vesora
