// The table maintenance statements (EMPTY, OPTIMIZE, EXPORT, IMPORT, VERIFY,
// REPAIR, UPGRADE, DROP TABLE, RENAME TABLE), each handing its table to the
// matching operation of the table cursor, and the transaction statements,
// which drive the transaction of the statement's database.
//
// Every table statement honours IF EXISTS: with a missing table it does
// nothing. The cursor is opened neither as a temporary table nor outside
// the session's transactions; the statement's handlers that the operation
// reports to become the cursor's for the call.
#include "engine/core/data_directory.h"
#include "engine/core/data_engine.h"
#include "engine/core/data_session.h"
#include "engine/core/engine_errors.h"
#include "engine/core/text_routines.h"
#include "engine/sql/data_query.h"
#include "engine/sql/query_statement.h"
#include "engine/sql/statement_kinds.h"
#include "engine/tables/data_cursor.h"
#include "platform/os/native_path.h"
#include "platform/os/text_case.h"

namespace vesora {

namespace {

TQueryStatement& StatementOf(void* context) { return *static_cast<TQueryStatement*>(context); }

void ProgressRelay(void* context, int32_t percent) { StatementOf(context).ReportProgress(percent); }

void StepProgressRelay(void* context, const std::string& text, int32_t percent) {
    StatementOf(context).ReportStepProgress(text, percent);
}

void DataLostRelay(void* context, TDataLossCause cause, const std::string& contextText, bool& continueOn,
                   bool& stopAsking) {
    StatementOf(context).ReportDataLost(cause, contextText, continueOn, stopAsking);
}

void LogRelay(void* context, const std::string& text) { StatementOf(context).ReportLog(text); }

// The cursor is closed, and its handlers taken off, however the work ends.
class TCursorUse {
public:
    explicit TCursorUse(TDataCursor& cursor) : Cursor(cursor) {}
    ~TCursorUse() {
        Cursor.SetProgressHandler(nullptr, nullptr);
        Cursor.SetStepProgressHandler(nullptr, nullptr);
        Cursor.SetDataLostHandler(nullptr, nullptr);
        Cursor.SetLogHandler(nullptr, nullptr);
        try {
            if (Cursor.IsOpen()) Cursor.CloseCursor(false);
        } catch (...) {
        }
    }
    TCursorUse(const TCursorUse&) = delete;
    TCursorUse& operator=(const TCursorUse&) = delete;

private:
    TDataCursor& Cursor;
};

// A separator of the delimited text: one byte.
char SeparatorByte(const TDataQuery& query, const std::string& text, const char* what) {
    if (text.size() != 1) query.RaiseExecutionError(std::string("The ") + what + " must be a single-byte character");
    return text.front();
}

}  // namespace

// --- Shared steps -----------------------------------------------------------------------------------------------

bool TDataQuery::TargetTableThere() {
    TDataCursor& cursor = *ResultCursor;
    return !IfExists || cursor.Directory.TableExists(cursor.TableName(), false);
}

void TDataQuery::RouteHandlers(TDataCursor& cursor, bool progress, bool stepProgress, bool dataLost, bool log) {
    TQueryStatement& statement = Owner;
    // A handler the statement lacks stays off: the operation then keeps its own rule
    // (a unique key that repeats fails instead of dropping the record).
    if (progress && statement.HasProgressHandler()) cursor.SetProgressHandler(&statement, &ProgressRelay);
    if (stepProgress && statement.HasStepProgressHandler())
        cursor.SetStepProgressHandler(&statement, &StepProgressRelay);
    if (dataLost && statement.HasDataLostHandler()) cursor.SetDataLostHandler(&statement, &DataLostRelay);
    if (log && statement.HasLogHandler()) cursor.SetLogHandler(&statement, &LogRelay);
}

void TDataQuery::ExecuteOtherKind() {
    const bool transaction =
        StatementType == stStartTransaction || StatementType == stRollback || StatementType == stCommit;
    // A table statement works through the cursor its preparation made.
    if (!transaction && ResultCursor == nullptr) RaiseExecutionError("The statement was not prepared");
    switch (StatementType) {
        case stCreateTable:
            ExecuteCreateTable();
            return;
        case stAlterTable:
            ExecuteAlterTable();
            return;
        case stCreateIndex:
            ExecuteCreateIndex();
            return;
        case stDropIndex:
            if (TargetTableThere()) ExecuteDropIndex();
            return;
        case stStartTransaction:
            ExecuteStartTransaction();
            return;
        case stRollback:
        case stCommit:
            ExecuteTransactionEnd();
            return;
        default:
            break;
    }
    if (!TargetTableThere()) return;
    switch (StatementType) {
        case stEmptyTable:
            ExecuteEmpty();
            return;
        case stOptimizeTable:
            ExecuteOptimize();
            return;
        case stExportTable:
            ExecuteExchange(false);
            return;
        case stImportTable:
            ExecuteExchange(true);
            return;
        case stVerifyTable:
            ExecuteVerifyOrRepair(false);
            return;
        case stRepairTable:
            ExecuteVerifyOrRepair(true);
            return;
        case stUpgradeTable:
            ExecuteUpgrade();
            return;
        case stDropTable:
            ExecuteDropTable();
            return;
        case stRenameTable:
            ExecuteRenameTable();
            return;
        default:
            RaiseExecutionError("Execution of " + std::string(StatementKindName(StatementType)) +
                                " statements is not available");
    }
}

// --- Table maintenance --------------------------------------------------------------------------------------------

void TDataQuery::ExecuteEmpty() {
    TDataCursor& cursor = *ResultCursor;
    TCursorUse use(cursor);
    cursor.Exclusive = true;
    cursor.OpenCursor();
    const int32_t count = cursor.GetRecordCount();
    cursor.EmptyTable();
    RowsAffected = count;
}

void TDataQuery::ExecuteOptimize() {
    TDataCursor& cursor = *ResultCursor;
    TCursorUse use(cursor);
    cursor.Exclusive = true;
    RouteHandlers(cursor, true, false, false, false);
    RowsAffected = cursor.OptimizeTable(IndexName, NoBackup);
}

void TDataQuery::ExecuteVerifyOrRepair(bool repair) {
    TDataCursor& cursor = *ResultCursor;
    TCursorUse use(cursor);
    cursor.Exclusive = true;
    RouteHandlers(cursor, false, true, false, true);
    cursor.RepairTable({.VerifyOnly = !repair, .ForceIndexRebuild = ForceIndexRebuild});
}

void TDataQuery::ExecuteUpgrade() {
    TDataCursor& cursor = *ResultCursor;
    TCursorUse use(cursor);
    cursor.Exclusive = true;
    RouteHandlers(cursor, false, true, false, true);
    cursor.UpgradeTable();
}

void TDataQuery::ExecuteDropTable() {
    TDataCursor& cursor = *ResultCursor;
    cursor.Exclusive = true;
    cursor.DeleteTable();
}

void TDataQuery::ExecuteRenameTable() {
    TDataCursor& cursor = *ResultCursor;
    cursor.Exclusive = true;
    // The table stays in its database: the new name is a name, never a folder.
    const TEngineSettings& settings = Owner.GetSession().Engine().Settings();
    cursor.RenameTable(
        vdblb::ExtractBaseFileName(vdblb::SlashesToBackslashes(NewTableName), settings.TableDataExtension));
}

// --- EXPORT and IMPORT ---------------------------------------------------------------------------------------------

std::string TDataQuery::ExchangeFilePath() const {
    TDataSession& session = Owner.GetSession();
    if (!session.IsServerSession()) return ResolvePathNoCase(NativePath(FileName));
    // A client of the server names its file through the server's one check,
    // the one its backups, restores and table transfers go through.
    return ResolvePathNoCase(NativePath(session.ResolveClientFile(*ResultDirectory, Trim(FileName))));
}

std::vector<TFieldDesc> TDataQuery::ExchangeFields(const TDataCursor& cursor) const {
    if (!ColumnNames) return cursor.FieldDescs();
    std::vector<TFieldDesc> fields;
    for (int32_t i = 0; i < ColumnNames->Count(); ++i)
        fields.push_back(cursor.GetFieldDescByName((*ColumnNames)[i]));
    return fields;
}

void TDataQuery::ExecuteExchange(bool importing) {
    TDataCursor& cursor = *ResultCursor;
    TDelimitedTextOptions options;
    options.Delimiter = SeparatorByte(*this, Delimiter, "delimiter");
    options.DecimalSeparator = SeparatorByte(*this, DecimalSeparator, "decimal separator");
    options.Headers = WithHeaders;
    options.DateFormat = DateFormat;
    options.TimeFormat = TimeFormat;
    options.HasProgressHandler = Owner.HasProgressHandler();
    const std::string path = ExchangeFilePath();
    TCursorUse use(cursor);
    cursor.Exclusive = TExchangeClauses::Exclusive;
    cursor.OpenCursor();
    // Every column is found before the file is touched.
    const std::vector<TFieldDesc> fields = ExchangeFields(cursor);
    RouteHandlers(cursor, true, false, false, false);
    RowsAffected =
        importing ? cursor.ImportTable(path, options, fields) : cursor.ExportTable(path, options, fields);
}

// --- Transactions ------------------------------------------------------------------------------------------------

void TDataQuery::ExecuteStartTransaction() {
    TDataDirectory& directory = Owner.GetDirectory();
    if (directory.InTransaction())
        RaiseExecutionError("Transaction already in progress for " + directory.GetDatabaseName() + " database");
    std::vector<std::string> tables;
    if (TransactionTables) {
        const TEngineSettings& settings = Owner.GetSession().Engine().Settings();
        for (int32_t i = 0; i < TransactionTables->Count(); ++i)
            tables.push_back(vdblb::ExtractBaseFileName(vdblb::SlashesToBackslashes((*TransactionTables)[i]),
                                                        settings.TableDataExtension));
    }
    directory.StartTrans(false, tables);
}

void TDataQuery::ExecuteTransactionEnd() {
    TDataDirectory& directory = Owner.GetDirectory();
    if (!directory.InTransaction())
        RaiseExecutionError("No transaction in progress for " + directory.GetDatabaseName() + " database");
    if (StatementType == stRollback)
        directory.RollbackTrans(false);
    else
        directory.CommitTrans(CommitFlush, true, false);
}

}  // namespace vesora
