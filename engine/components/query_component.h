// The query component: the dataset whose records are the result of SQL. Its
// SQL text may hold several statements separated by ";"; running the query
// runs them one after the other through the engine's statement object, each
// prepared from its own text with its parameters taken from Params, and the
// query opens on the result of the last one when that is a SELECT (a live
// result over the base table when asked for and possible, else a canned
// result table).
//
// Params describe the statement about to run: a ":name" reference in the text
// becomes a parameter (and a "?" in the statement handed to the engine).
// Parameter values stay data: they are bound to the statement's parameter
// tokens and never written into its text. Parameters the application has not
// bound take the values of the equally named fields of the master DataSource.
//
// Use flags (see db_dataset.h): an open query or a running ExecSQL holds
// flag 0, an explicit Prepare holds flag 1. When the last flag goes, the
// statement is unprepared (freeing its result) and the database released.
// The result cursor belongs to the statement, never to the dataset.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/components/db_dataset.h"
#include "engine/components/query_params.h"
#include "platform/db/data_source.h"
#include "platform/os/string_list.h"

namespace vesora {

class TQueryStatement;
class TVdbQuery;

enum TAbortAction { aaContinue, aaRetry, aaAbort };

using TQueryProgressEvent = std::function<void(TObject* Sender, uint16_t PercentDone, bool& Abort)>;
using TQueryErrorEvent = std::function<void(TObject* Sender, const Exception& E, TAbortAction& Action)>;

// The link of a query to its master: a new master record or a master that
// opens or closes runs the query again with the master's values.
class TVdbQueryDataLink : public TDetailDataLink {
public:
    explicit TVdbQueryDataLink(TVdbQuery* Query) : FQuery(Query) {}

protected:
    void ActiveChanged() override;
    void RecordChanged(TField* Field) override;
    void CheckBrowseMode() override;
    TDataSet* GetDetailDataSet() const override;

private:
    TVdbQuery* FQuery;
};

class TVdbQuery : public TVdbDBDataSet {
public:
    explicit TVdbQuery(TComponent* AOwner);
    ~TVdbQuery() override;

    // --- Settings -----------------------------------------------------------------------------------
    std::string EngineVersion() const;
    void SetEngineVersion(const std::string&) {}
    // The master whose fields supply unbound parameters; "Circular data
    // links are not allowed" when its dataset follows this query.
    TDataSource* DataSource() const;
    void SetDataSource(TDataSource* Value);
    TDataSource* GetDataSource() const override { return DataSource(); }
    // When set, changing SQL rebuilds Params from the text.
    bool ParamCheck() const { return FParamCheck; }
    void SetParamCheck(bool Value) { FParamCheck = Value; }
    // Ask the engine for a live result (taken at the next preparation).
    bool RequestLive() const { return FRequestLive; }
    void SetRequestLive(bool Value) { FRequestLive = Value; }
    // Row limit of a SELECT result, -1 for none; a prepared statement takes it at once.
    int32_t MaxRowCount() const { return FMaxRowCount; }
    void SetMaxRowCount(int32_t Value);
    // The statements. Writing replaces the text only when it differs; any
    // change of the list itself closes and unprepares the query.
    TStrings* SQL() const { return FSQL.get(); }
    void SetSQL(const TStrings* Value);
    void SetSQL(const std::string& Text);
    // The parameters of the statement about to run; writing copies values by name.
    TVdbParams* Params() const { return FParams.get(); }
    void SetParams(const TVdbParams* Value);
    // Set by the application (on a closed query), and by a run whose result is read-only.
    bool ReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool Value);

    // --- State of the last run --------------------------------------------------------------------
    // Sums over the statements of the last run.
    int32_t RowsAffected() const { return FRowsAffected; }
    double ExecutionTime() const { return FExecutionTime; }
    bool Prepared() const { return FPrepared; }
    // On a closed query: True prepares the current statement ("No SQL
    // statement available" when there is none) and holds the database
    // until False.
    void SetPrepared(bool Value);
    void Prepare() { SetPrepared(true); }
    void UnPrepare() { SetPrepared(false); }
    // Whether the prepared statement's result is live.
    bool IsResultLive() const;
    // Runs the statements of a closed query; opens it on the result when
    // the last one run is a SELECT.
    void ExecSQL();

    // --- Master/detail ---------------------------------------------------------------------------------
    // Closes and reopens the query when the master is open (and not editing keys).
    void RefreshParams();
    void GetDetailLinkFields(std::vector<TField*>& MasterList, std::vector<TField*>& DetailList) override;

    // --- Delimited text and table streams on the open result --------------------------------------
    void ImportTable(const std::string& FileName, char Delimiter, bool ReadHeaders,
                     const std::vector<std::string>* Fields, const std::string& DateFormat,
                     const std::string& TimeFormat, char DecimalSeparator) override;
    void ExportTable(const std::string& FileName, char Delimiter, bool WriteHeaders,
                     const std::vector<std::string>* Fields, const std::string& DateFormat,
                     const std::string& TimeFormat, char DecimalSeparator) override;
    void LoadFromStream(TStream* Stream) override;
    void SaveToStream(TStream* Stream) override;

    // The parameter data a form description stores beside the query.
    void ReadParamData(TStream* Stream) { FParams->ReadParamData(Stream); }

    // --- Use flags ---------------------------------------------------------------------------------
    // Clearing the last flag unprepares the statement before the database goes.
    bool SetDatabaseFlag(TDBFlag Flag, bool Value) override;
    // Closes and unprepares (the database is disconnecting).
    void Disconnect() override;

    // --- Provider support --------------------------------------------------------------------------
    // The platform's default order, else an index on the ORDER BY columns of the text.
    std::unique_ptr<TIndexDef> PSGetDefaultOrder() override;
    TProviderParams PSGetParams() override;
    void PSSetParams(const TProviderParams& Params) override;
    // The first table the text reads or changes.
    std::string PSGetTableName() override;
    void PSExecute() override { ExecSQL(); }
    void PSSetCommandText(const std::string& Value) override;

    // --- Events ----------------------------------------------------------------------------------------
    TQueryProgressEvent OnQueryProgress;
    TProgressEvent OnSaveProgress;  // kept for the form descriptions; nothing raises it
    TNotifyEvent OnGetParams;
    TNotifyEvent BeforeExecute, AfterExecute;
    TQueryErrorEvent OnQueryError;

protected:
    TDataCursor* CreateCursor() override;
    // The statement owns its result: the dataset only lets go of it.
    void DestroyCursor() override { FCursor = nullptr; }
    bool GetCanModify() override { return TVdbDBDataSet::GetCanModify() && !FReadOnly; }
    void DatabaseBindingChanging() override { UnprepareAndRelease(); }

private:
    friend class TVdbQueryDataLink;

    // Where the parser stands in the SQL text (all 1-based).
    struct TParsePosition {
        int32_t Position = 1;     // where the next statement begins
        int32_t Line = 1;         // the parser's line and column there
        int32_t Column = 1;
        int32_t StartLine = 1;    // where the current statement begins
        int32_t StartColumn = 1;
    };

    void QueryChanged();
    // Reads the statement at the current position into the statement text;
    // with Generate, Params are rebuilt from its parameter names.
    void ParseSQLParams(bool Generate);
    // The current statement prepared (nothing when it is); "No SQL
    // statement available" for an empty one.
    void PrepareCurrent();
    void PrepareStatement(const std::string& Text);
    void FreeStatement();
    void UnprepareAndRelease();
    // Runs every statement of the text; the last one's result cursor, or nullptr.
    TDataCursor* RunSQL();
    // One statement: its relays, its parameters, its execution.
    TDataCursor* ExecuteCurrent(bool& TransactionStarted);
    void ClearStatementHandlers();
    void SetParamsFromMaster();
    void CheckSQLLines() const;
    void CheckResultOpen() const;

    std::unique_ptr<TStringList> FSQL;
    std::unique_ptr<TVdbParams> FParams;
    std::unique_ptr<TVdbQueryDataLink> FDataLink;
    std::unique_ptr<TQueryStatement> FStatement;
    std::string FText;           // the whole SQL text as parsed
    std::string FStatementText;  // the current statement, parameters as "?"
    TParsePosition FPos;
    TParsePosition FSavedPos;
    bool FParamCheck = true;
    bool FRequestLive = false;
    int32_t FMaxRowCount = -1;
    bool FReadOnly = false;
    bool FPrepared = false;
    // False once a script run went back to its first statement while a later one stays prepared.
    bool FPreparedIsCurrent = false;
    int32_t FRowsAffected = 0;
    double FExecutionTime = 0;
    // Set while ExecSQL hands the result it already has to the opening.
    bool FHandingOver = false;
    TDataCursor* FHandedCursor = nullptr;
};

}  // namespace vesora
