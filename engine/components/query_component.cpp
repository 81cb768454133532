// The query component: the SQL text split into statements, each prepared and
// run through the engine's statement object, the result handed to the dataset.
#include "engine/components/query_component.h"

#include <cstring>
#include <span>

#include "engine/components/dataset_consts.h"
#include "engine/components/dataset_relays.h"
#include "engine/components/engine_component.h"
#include "engine/core/data_directory.h"
#include "engine/core/data_file.h"
#include "engine/sql/query_statement.h"
#include "engine/sql/statement_kinds.h"
#include "platform/db/db_consts.h"
#include "platform/os/text_case.h"

namespace vesora {

namespace {

// Context has to be the TVdbDataSet pointer that ExecuteCurrent registers, because a void pointer
// may only be cast back to the type it was made from. The second cast then goes down to the query.
void QueryProgressRelay(void* Context, int32_t Percent, bool& Abort) {
    auto* query = static_cast<TVdbQuery*>(static_cast<TVdbDataSet*>(Context));
    if (query->OnQueryProgress) query->OnQueryProgress(query, static_cast<uint16_t>(Percent), Abort);
}

// The parameter values of one execution in the statement's form: BLOB slots
// hold a length and the number of their entry in Blobs.
struct TBoundParams {
    // Blobs holds views into Data.BlobData, so Data must stay alive and unchanged for as long as
    // Blobs or Block is in use.
    TServerProcedureData Data;
    std::vector<std::span<const uint8_t>> Blobs;
    TParamBlock Block;

    // Packs the values, then rewrites each non-null BLOB slot from (length, offset into BlobData)
    // to (length, entry in Blobs). Two BLOBs of 10 and 5 bytes packed back to back turn from (10,
    // 0) and (5, 10) into (10, 0) and (5, 1). Without parameters the block stays at its defaults.
    explicit TBoundParams(const TVdbParams& Params) {
        if (Params.Count() == 0) return;
        Params.PackForServer(Data);
        const auto count = static_cast<int32_t>(Data.Descriptors.size() / FieldDescSize);
        for (int32_t i = 0; i < count; ++i) {
            TFieldDesc field;
            std::memcpy(&field, Data.Descriptors.data() + static_cast<std::size_t>(i) * FieldDescSize,
                        FieldDescSize);
            // The byte at Offset is the null flag, with zero for null; the value itself starts one
            // byte later.
            if (field.DataType != TYPE_BLOB || Data.Values[field.Offset] == 0) continue;
            uint8_t* slot = Data.Values.data() + field.Offset + 1;
            int32_t size = 0;
            int32_t at = 0;
            // Copied with memcpy because a slot can start at any byte offset, where a direct
            // int32_t read could be misaligned.
            std::memcpy(&size, slot, 4);
            std::memcpy(&at, slot + 4, 4);
            const auto entry = static_cast<int32_t>(Blobs.size());
            // Overwrites the offset, so it must come after the offset has been read into at.
            std::memcpy(slot + 4, &entry, 4);
            Blobs.emplace_back(Data.BlobData.data() + at, static_cast<std::size_t>(size));
        }
        Block = TParamBlock{.Count = count, .Descriptors = Data.Descriptors, .Record = Data.Values, .Blobs = Blobs};
    }
};

}  // namespace

// --- The detail link ----------------------------------------------------------------------------------------

void TVdbQueryDataLink::ActiveChanged() {
    // A closed query has nothing to refresh and picks up the master's values when it next runs.
    // RefreshParams itself does nothing while the master is closed.
    if (FQuery->Active()) FQuery->RefreshParams();
}

void TVdbQueryDataLink::RecordChanged(TField* Field) {
    // A null Field means the record as a whole changed. A change to a single field does not rerun
    // the query.
    if (Field == nullptr && FQuery->Active()) FQuery->RefreshParams();
}

void TVdbQueryDataLink::CheckBrowseMode() {
    if (FQuery->Active()) FQuery->CheckBrowseMode();
}

TDataSet* TVdbQueryDataLink::GetDetailDataSet() const { return FQuery; }

// --- Creation and settings -----------------------------------------------------------------------------------

TVdbQuery::TVdbQuery(TComponent* AOwner)
    : TVdbDBDataSet(AOwner),
      FSQL(std::make_unique<TStringList>()),
      FParams(std::make_unique<TVdbParams>(this)),
      FDataLink(std::make_unique<TVdbQueryDataLink>(this)) {
    // Every route to the text, including edits made directly on the list returned by SQL(),
    // reaches the parser through this handler.
    FSQL->OnChange = [this](TObject*) { QueryChanged(); };
}

TVdbQuery::~TVdbQuery() {
    Destroying();
    // An exception must not leave a destructor, so a failing Disconnect is reported and
    // destruction goes on.
    try {
        Disconnect();
    } catch (...) {
        HandleException();
    }
    // The handler captures this, so it is removed before the members it would touch are destroyed.
    FSQL->OnChange = nullptr;
    FDataLink->SetDataSource(nullptr);
}

std::string TVdbQuery::EngineVersion() const { return EngineVersionText; }

TDataSource* TVdbQuery::DataSource() const { return FDataLink->DataSource(); }

void TVdbQuery::SetDataSource(TDataSource* Value) {
    // Tested before the link is changed, so a refused source leaves the old one in place. Null
    // skips the test and detaches the query.
    if (Value != nullptr && IsLinkedTo(Value)) DatabaseError(dbconsts::SCircularDataLink, this);
    FDataLink->SetDataSource(Value);
}

void TVdbQuery::SetMaxRowCount(int32_t Value) {
    if (Value == FMaxRowCount) return;
    FMaxRowCount = Value;
    if (FStatement != nullptr) FStatement->SetMaxRowCount(Value);
}

void TVdbQuery::SetSQL(const TStrings* Value) {
    // Equal text returns early, which keeps an open or prepared query as it is.
    if (Value == nullptr || Value->Text() == FSQL->Text()) return;
    Disconnect();
    // The update bracket folds the changes made by Assign into one notification, so the text is
    // parsed once and not for each line. The catch path also calls EndUpdate, since an unbalanced
    // count would keep later changes silent.
    FSQL->BeginUpdate();
    try {
        FSQL->Assign(const_cast<TStrings*>(Value));
    } catch (...) {
        FSQL->EndUpdate();
        throw;
    }
    FSQL->EndUpdate();
}

void TVdbQuery::SetSQL(const std::string& Text) {
    TStringList lines;
    lines.SetText(Text);
    SetSQL(&lines);
}

void TVdbQuery::SetParams(const TVdbParams* Value) {
    if (Value != nullptr) FParams->AssignValues(*Value);
}

void TVdbQuery::SetReadOnly(bool Value) {
    CheckInactive();
    FReadOnly = Value;
}

// --- The SQL text ---------------------------------------------------------------------------------------------

void TVdbQuery::QueryChanged() {
    FText = FSQL->Text();
    // The old position refers to the replaced text, so parsing restarts at character 1.
    FPos = TParsePosition{};
    // While the component is being loaded, Params are not rebuilt from the text, and there is no
    // disconnect and no change event.
    if (ComponentState().Contains(csReading)) {
        ParseSQLParams(false);
        return;
    }
    // Drops the statement prepared from the old text; otherwise PrepareCurrent would see FPrepared
    // set and run the old SQL.
    Disconnect();
    ParseSQLParams(FParamCheck);
    DataEvent(dePropertyChange, 0);
}

void TVdbQuery::ParseSQLParams(bool Generate) {
    // Remembers where this statement begins before the parser moves on, so that RunSQL can read it
    // again on aaRetry.
    FSavedPos = FPos;
    if (!Generate) {
        FStatementText = FParams->ParseSQL(FText, FPos.Position, FPos.Line, FPos.Column, FPos.StartLine,
                                           FPos.StartColumn, false);
        return;
    }
    // The new set is built aside and takes over the values of equally named parameters before it
    // replaces Params. If id holds 7 and the new text uses :id and :name, id keeps 7 and name
    // starts without a value.
    TVdbParams fresh(this);
    FStatementText =
        fresh.ParseSQL(FText, FPos.Position, FPos.Line, FPos.Column, FPos.StartLine, FPos.StartColumn, true);
    fresh.AssignValues(*FParams);
    FParams->Assign(&fresh);
}

void TVdbQuery::CheckSQLLines() const {
    // Tests only for a list without lines. A text of blank lines passes here and is refused in
    // PrepareCurrent.
    if (FSQL->Count() == 0) DatabaseError(dbconsts::SNoSQLStatement, this);
}

// --- Preparation -----------------------------------------------------------------------------------------------

void TVdbQuery::SetPrepared(bool Value) {
    CheckInactive();
    if (Value == FPrepared) return;
    if (!Value) {
        UnprepareAndRelease();
        return;
    }
    // Checked before the flag is taken, so an empty text never claims the database.
    if (Trim(FStatementText).empty()) DatabaseError(dbconsts::SNoSQLStatement, this);
    const bool held = SetDatabaseFlag(dbfPrepared, true);
    try {
        PrepareCurrent();
    } catch (...) {
        // Gives the flag back only if this call took it; one that was already held stays.
        if (!held) SetDatabaseFlag(dbfPrepared, false);
        throw;
    }
}

void TVdbQuery::PrepareCurrent() {
    // An existing statement is reused as it is, so RunSQL must free it before moving to another
    // statement of the text.
    if (FPrepared) return;
    if (Trim(FStatementText).empty()) DatabaseError(dbconsts::SNoSQLStatement, this);
    PrepareStatement(FStatementText);
    FPrepared = true;
    FPreparedIsCurrent = true;
}

void TVdbQuery::PrepareStatement(const std::string& Text) {
    TVdbDatabase* database = Database();
    if (database == nullptr || database->Handle() == nullptr) DatabaseError(dbconsts::SHandleError, this);
    // Built in a local pointer and handed to FStatement only after PrepareStmt succeeds. If
    // preparation throws, FStatement and FPrepared stay as they were.
    auto statement = std::make_unique<TQueryStatement>(*database->Handle());
    statement->SetRequestLive(FRequestLive);
    statement->SetMaxRowCount(FMaxRowCount);
    // Error positions count in the whole SQL text.
    statement->PrepareStmt(Text, FPos.StartLine, FPos.StartColumn);
    FStatement = std::move(statement);
}

void TVdbQuery::FreeStatement() {
    // Also ends the result cursor, which the statement owns. FPreparedIsCurrent can stay as it is,
    // because it is read only while FPrepared is set.
    FStatement.reset();
    FPrepared = false;
}

void TVdbQuery::UnprepareAndRelease() {
    // The statement was built on the database handle, so it goes before the flag whose clearing
    // may release the database.
    FreeStatement();
    SetDatabaseFlag(dbfPrepared, false);
}

bool TVdbQuery::IsResultLive() const { return FStatement != nullptr && FStatement->ResultIsLive(); }

bool TVdbQuery::SetDatabaseFlag(TDBFlag Flag, bool Value) {
    const auto bit = static_cast<uint16_t>(1u << Flag);
    // Frees the statement only when the flag being cleared is the last one set. With flags 3,
    // clearing flag 0 leaves 2 and the statement survives; with flags 1 it leaves 0 and the
    // statement is freed first.
    if (!Value && (DBFlags() & bit) != 0 && (DBFlags() & ~bit) == 0) FreeStatement();
    return TVdbDBDataSet::SetDatabaseFlag(Flag, Value);
}

void TVdbQuery::Disconnect() {
    // Closing comes first, so the dataset lets go of the cursor before the statement that owns it
    // is destroyed.
    Close();
    UnprepareAndRelease();
}

// --- Running ---------------------------------------------------------------------------------------------------

TDataCursor* TVdbQuery::CreateCursor() {
    // During ExecSQL the statements have already run, so Open receives that cursor and does not
    // execute the SQL a second time.
    if (FHandingOver) return FHandedCursor;
    CheckSQLLines();
    return RunSQL();
}

void TVdbQuery::ExecSQL() {
    CheckInactive();
    // Keeps the database in use for the whole run. When a SELECT result is opened the flag stays
    // set for the open dataset; the other paths clear it.
    SetDatabaseFlag(dbfOpened, true);
    try {
        CheckSQLLines();
        TDataCursor* cursor = RunSQL();
        // RunSQL frees a statement only when another follows, so FStatement is still the last one
        // run. It is null if that one failed to prepare and the error handler chose to continue.
        if (FStatement != nullptr && FStatement->StatementType() == stSelect) {
            FHandingOver = true;
            FHandedCursor = cursor;
            Open();
            FHandingOver = false;
            FHandedCursor = nullptr;
        } else {
            SetDatabaseFlag(dbfOpened, false);
        }
    } catch (...) {
        // The handover state is reset on failure too; otherwise a later Open would return a stale
        // cursor without running anything.
        FHandingOver = false;
        FHandedCursor = nullptr;
        SetDatabaseFlag(dbfOpened, false);
        throw;
    }
}

TDataCursor* TVdbQuery::RunSQL() {
    FRowsAffected = 0;
    FExecutionTime = 0;
    const auto length = static_cast<int32_t>(FText.size());
    bool script = false;
    TAbortAction action = aaContinue;
    bool transactionStarted = false;
    TDataCursor* result = nullptr;
    // A statement still prepared from a later statement of an earlier run
    // is not the one about to run.
    if (FPrepared && !FPreparedIsCurrent) FreeStatement();

    // Params and the current statement describe the first statement again.
    auto backToStart = [&] {
        // A single statement needs no rewind: it stays prepared and current, and the next run
        // reuses it.
        if (!script) return;
        FPos = TParsePosition{};
        ParseSQLParams(FParamCheck);
        // The last statement stays prepared because it owns the result. Marking it as not current
        // makes the next run free it and begin with the first statement.
        FPreparedIsCurrent = false;
    };
    try {
        for (;;) {
            try {
                result = nullptr;
                // Position is where the next statement begins, so a value within the text means
                // more follows. With 40 characters and the next statement at 20, this is a script;
                // at 41 it is not.
                if (FPos.Position <= length) script = true;
                result = ExecuteCurrent(transactionStarted);
            } catch (const Exception& e) {
                // ExecuteStmt may have thrown before ExecuteCurrent removed its relays.
                ClearStatementHandlers();
                result = nullptr;
                if (OnQueryError) OnQueryError(this, e, action);
                if (!OnQueryError || action == aaAbort) {
                    // A transaction this text began ends with it.
                    TVdbDatabase* database = Database();
                    if (transactionStarted && database != nullptr && database->InTransaction())
                        database->Rollback();
                    // Without a handler the original exception goes on to the caller. After
                    // aaAbort the handler has already seen it, so Abort ends the run instead.
                    if (!OnQueryError) throw;
                    Abort();
                }
                // Puts the parser back at the start of the failed statement. If that began at 20
                // and the next begins at 45, retry parses from 20 again while continue goes on at
                // 45.
                if (action == aaRetry) FPos = FSavedPos;
            }
            if (AfterExecute) AfterExecute(this);
            if (FPos.Position > length) break;
            ParseSQLParams(FParamCheck);
            // Blank text behind the last ";" ends the run. This must be tested before
            // FreeStatement, which would otherwise destroy the last statement together with the
            // result about to be returned.
            if (Trim(FStatementText).empty()) break;
            FreeStatement();
        }
    } catch (...) {
        ClearStatementHandlers();
        backToStart();
        throw;
    }
    // GetCanModify reads this flag, so the dataset refuses edits on a read-only result.
    if (result != nullptr && result->ReadOnly) FReadOnly = true;
    backToStart();
    return result;
}

TDataCursor* TVdbQuery::ExecuteCurrent(bool& TransactionStarted) {
    PrepareCurrent();
    TQueryStatement& statement = *FStatement;
    // Cast to TVdbDataSet first, because QueryProgressRelay casts the void pointer back to exactly
    // that type.
    void* context = static_cast<TVdbDataSet*>(this);
    TExecuteOptions options;
    const uint8_t kind = statement.StatementType();
    switch (kind) {
        case stSelect:
        case stInsert:
        case stUpdate:
        case stDelete:
            statement.SetQueryProgressHandler(context, &QueryProgressRelay);
            options.WantProgress = static_cast<bool>(OnQueryProgress);
            // The event comes before the master's values, so parameters it binds are skipped by
            // SetParamsFromMaster.
            if (FParams->Count() > 0 && OnGetParams) OnGetParams(this);
            if (DataSource() != nullptr) SetParamsFromMaster();
            break;
        case stAlterTable:
            statement.SetProgressHandler(context, &relays::Progress<&TVdbDataSet::OnAlterProgress>);
            // Without an event the engine keeps its own rule for losses; a relay
            // answering nobody would let it drop records unasked.
            if (OnDataLost) statement.SetDataLostHandler(context, &relays::DataLost);
            options.WantProgress = static_cast<bool>(OnAlterProgress);
            options.WantDataLost = static_cast<bool>(OnDataLost);
            break;
        case stOptimizeTable:
            statement.SetProgressHandler(context, &relays::Progress<&TVdbDataSet::OnOptimizeProgress>);
            options.WantProgress = static_cast<bool>(OnOptimizeProgress);
            break;
        case stExportTable:
            statement.SetProgressHandler(context, &relays::Progress<&TVdbDataSet::OnExportProgress>);
            options.WantProgress = static_cast<bool>(OnExportProgress);
            break;
        case stImportTable:
            statement.SetProgressHandler(context, &relays::Progress<&TVdbDataSet::OnImportProgress>);
            options.WantProgress = static_cast<bool>(OnImportProgress);
            break;
        case stVerifyTable:
            // Verify, repair and upgrade report progress by step and also write a log, so they use
            // a different pair of relays from the other table statements.
            statement.SetStepProgressHandler(context, &relays::StepProgress<&TVdbDataSet::OnVerifyProgress>);
            statement.SetLogHandler(context, &relays::Log<&TVdbDataSet::OnVerifyLog>);
            options.WantProgress = static_cast<bool>(OnVerifyProgress);
            options.WantLog = static_cast<bool>(OnVerifyLog);
            break;
        case stRepairTable:
            statement.SetStepProgressHandler(context, &relays::StepProgress<&TVdbDataSet::OnRepairProgress>);
            statement.SetLogHandler(context, &relays::Log<&TVdbDataSet::OnRepairLog>);
            options.WantProgress = static_cast<bool>(OnRepairProgress);
            options.WantLog = static_cast<bool>(OnRepairLog);
            break;
        case stUpgradeTable:
            statement.SetStepProgressHandler(context, &relays::StepProgress<&TVdbDataSet::OnUpgradeProgress>);
            statement.SetLogHandler(context, &relays::Log<&TVdbDataSet::OnUpgradeLog>);
            options.WantProgress = static_cast<bool>(OnUpgradeProgress);
            options.WantLog = static_cast<bool>(OnUpgradeLog);
            break;
        case stCreateIndex:
            statement.SetProgressHandler(context, &relays::Progress<&TVdbDataSet::OnIndexProgress>);
            if (OnDataLost) statement.SetDataLostHandler(context, &relays::DataLost);
            options.WantProgress = static_cast<bool>(OnIndexProgress);
            options.WantDataLost = static_cast<bool>(OnDataLost);
            break;
        // Other kinds run without relays and with the default options.
        default:
            break;
    }
    // Raised before the values are packed, so the handler can still change Params for this
    // statement.
    if (BeforeExecute) BeforeExecute(this);
    const TBoundParams params(*FParams);
    const TExecuteResult executed = statement.ExecuteStmt(params.Block, options);
    // Added up over the run, since RunSQL zeroes both totals once at its start. Two updates
    // touching 3 and 5 rows report 8.
    FRowsAffected += statement.RowsAffected();
    FExecutionTime += statement.ExecutionTime();
    ClearStatementHandlers();
    // Only a transaction that really began here is this text's to roll back;
    // one that failed to start may be another's.
    if (kind == stStartTransaction) TransactionStarted = true;
    if (kind == stCommit || kind == stRollback) TransactionStarted = false;
    return executed.ResultCursor;
}

void TVdbQuery::ClearStatementHandlers() {
    // A statement can outlive its run, so every relay is removed whichever kind was set. After a
    // failed preparation there may be no statement at all.
    if (FStatement == nullptr) return;
    FStatement->SetQueryProgressHandler(nullptr, nullptr);
    FStatement->SetProgressHandler(nullptr, nullptr);
    FStatement->SetStepProgressHandler(nullptr, nullptr);
    FStatement->SetDataLostHandler(nullptr, nullptr);
    FStatement->SetLogHandler(nullptr, nullptr);
}

// --- Master/detail ----------------------------------------------------------------------------------------------

void TVdbQuery::RefreshParams() {
    // Controls stay disabled across the close and reopen, so they do not show the closed state in
    // between. Both the normal and the error path enable them again, keeping the calls paired.
    DisableControls();
    try {
        TDataSource* source = DataSource();
        TDataSet* master = source != nullptr ? source->DataSet() : nullptr;
        // In dsSetKey the master's fields hold search keys and not a record, so their values must
        // not drive the query.
        if (master != nullptr && master->Active() && master->State() != dsSetKey) {
            Close();
            // Opening runs the SQL again through CreateCursor, and that run takes the new master
            // values in SetParamsFromMaster.
            Open();
        }
    } catch (...) {
        EnableControls();
        throw;
    }
    EnableControls();
}

void TVdbQuery::SetParamsFromMaster() {
    TDataSource* source = DataSource();
    TDataSet* master = source != nullptr ? source->DataSet() : nullptr;
    if (master == nullptr) return;
    master->FieldDefs()->Update();
    for (int i = 0; i < FParams->Count(); ++i) {
        TVdbParam* param = FParams->Items(i);
        // A value bound by the application takes precedence over the master's field of the same
        // name.
        if (param->Bound()) continue;
        // Left unbound, so that it follows the master again next time.
        param->Assign(master->FieldByName(param->Name()));
        param->SetBound(false);
    }
}

void TVdbQuery::GetDetailLinkFields(std::vector<TField*>& MasterList, std::vector<TField*>& DetailList) {
    MasterList.clear();
    DetailList.clear();
    TDataSource* source = DataSource();
    TDataSet* master = source != nullptr ? source->DataSet() : nullptr;
    if (master == nullptr) return;
    for (int i = 0; i < FParams->Count(); ++i) {
        TField* field = master->FindField(FParams->Items(i)->Name());
        // A parameter without a matching master field is left out of the lists.
        if (field == nullptr) continue;
        MasterList.push_back(field);
        if (TField* detail = FindField(field->FieldName())) DetailList.push_back(detail);
    }
}

// --- Delimited text and table streams ---------------------------------------------------------------------------

void TVdbQuery::CheckResultOpen() const {
    // The import, export and stream methods dereference FCursor, so each calls this first; being
    // active alone does not prove that a cursor exists.
    CheckActive();
    if (FCursor == nullptr) DatabaseError(dbconsts::SHandleError, this);
}

void TVdbQuery::ImportTable(const std::string& FileName, char Delimiter, bool ReadHeaders,
                            const std::vector<std::string>* Fields, const std::string& DateFormat,
                            const std::string& TimeFormat, char DecimalSeparator) {
    CheckResultOpen();
    DoImportTable(*FCursor, FileName, Delimiter, ReadHeaders, Fields, DateFormat, TimeFormat, DecimalSeparator);
}

void TVdbQuery::ExportTable(const std::string& FileName, char Delimiter, bool WriteHeaders,
                            const std::vector<std::string>* Fields, const std::string& DateFormat,
                            const std::string& TimeFormat, char DecimalSeparator) {
    CheckResultOpen();
    DoExportTable(*FCursor, FileName, Delimiter, WriteHeaders, Fields, DateFormat, TimeFormat, DecimalSeparator);
}

void TVdbQuery::LoadFromStream(TStream* Stream) {
    CheckResultOpen();
    DoLoadFromStream(*FCursor, Stream);
}

void TVdbQuery::SaveToStream(TStream* Stream) {
    CheckResultOpen();
    DoSaveToStream(*FCursor, Stream);
}

// --- The database's statements ------------------------------------------------------------------------------------

int TVdbDatabase::Execute(const std::string& SQL, TVdbParams* Params, TVdbQuery* Query) {
    Open();
    // Owns a query only when the caller passed none. A query passed in stays with the caller and
    // is left open if the last statement was a SELECT.
    std::unique_ptr<TVdbQuery> temporary;
    if (Query == nullptr) {
        temporary = std::make_unique<TVdbQuery>(nullptr);
        Query = temporary.get();
    }
    Query->Close();
    Query->SetSessionName(Session() != nullptr ? Session()->SessionName() : std::string());
    Query->SetDatabaseName(DatabaseName());
    Query->SetSQL(SQL);
    // Must follow SetSQL, because parsing the new text can rebuild Params and would replace a set
    // assigned earlier.
    if (Params != nullptr) Query->Params()->Assign(Params);
    Query->ExecSQL();
    // The count is read before the temporary query is destroyed on return.
    return Query->RowsAffected();
}

}  // namespace vesora
