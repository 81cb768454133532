// The data module: the one non-visual component that owns the program's two
// engine sessions, the two database components, every table and query
// dataset with its persistent fields and data source, and the rules bound to
// them that every window relies on. Windows, editors and reports reach the
// tables through it.
//
// This file holds the module's life (creation, the databases, the datasets
// kept open for the whole run), the accessors that map module numbers to
// datasets and field names, the field lists offered for search, filter,
// export and import, the record counts, the clock window's hint, the alarm
// and calendar refreshes, the module queries, categories, user fields and
// group trees, and the record rules (calculated fields, memo texts,
// before-post rules, contact readers). Lock errors are bound elsewhere.
//
// The module makes its datasets through a dataset factory and talks to the
// windows around it through its host; both outlive it. Everything runs on
// the main thread.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "data/data_module_host.h"
#include "data/form_controls.h"
#include "data/records_progress.h"
#include "data/module_datasets.h"
#include "foundation/message_boxes.h"
#include "foundation/util_vdb.h"
#include "platform/db/component.h"
#include "platform/db/db_types.h"
#include "platform/os/date_time.h"

namespace vesora {

class TDataSet;
class TDataSource;
class TStrings;
class TVdbDatabase;
class TVdbSession;

// A planner item as the planners draw it: its database key (the calendar
// table's IdRegistro, negative for alarms), its shape (tasks are rectangles,
// alarms hexagons), its start and end, its caption and its notes as plain text.
enum class TPlannerItemShape : std::uint8_t { Rectangle, Hexagon };
struct TPlannerItem {
    std::int32_t DatabaseKey = 0;
    TPlannerItemShape Shape = TPlannerItemShape::Hexagon;
    TDateTime ItemStart = 0;
    TDateTime ItemEnd = 0;
    std::string Caption;
    std::string Text;
};

// Uses of a field list (IsFieldExcluded).
enum TFieldListUse : int { fuTextSearch = 0, fuFilter = 1, fuExport = 2, fuImport = 3 };

// How lock conflicts are reported: 0 ask, 1 inform, 2 silent.
extern std::uint8_t LockErrorMode;

// Sets LockErrorMode for its lifetime and puts back the mode it found on
// every way out, exceptions included, so that automatic work (the alarm
// scan, the due-alarm dialog) never leaves the program informing or silent.
class TLockErrorModeGuard {
public:
    explicit TLockErrorModeGuard(std::uint8_t mode) : previous_(LockErrorMode) { LockErrorMode = mode; }
    ~TLockErrorModeGuard() { LockErrorMode = previous_; }
    TLockErrorModeGuard(const TLockErrorModeGuard&) = delete;
    TLockErrorModeGuard& operator=(const TLockErrorModeGuard&) = delete;

private:
    std::uint8_t previous_;
};

// A failure that says the data server cannot be reached (gone, restarted,
// the connection broken), as opposed to an error of the request itself. The
// main window's poll tells the user once; the lookups and closes that meet
// it meanwhile stay silent.
bool IsServerConnectionLoss(const std::exception& error);

class TFormModuloDatos : public TComponent {
public:
    // Creates the components and runs the module's creation (FormModuloDatosCreate).
    TFormModuloDatos(TComponent* owner, TDataModuleHost& host, Avisos::TMessageBoxes& boxes,
                     TDataSetFactory& factory);
    // Runs FormModuloDatosDestroy, then frees the components.
    ~TFormModuloDatos() override;

    // --- Components -----------------------------------------------------------------------------
    TVdbSession* SesionBds = nullptr;
    TVdbSession* SesionLocal = nullptr;
    TVdbDatabase* DbVesoraBds = nullptr;
    TVdbDatabase* DbVesoraLocal = nullptr;
    // A dataset or data source of the module by its name (without case); nullptr when none.
    TDataSet* DataSet(std::string_view name) const;
    TDataSource* DataSource(std::string_view name) const;
    // The module's dataset of that name; raises when the module has none.
    TDataSet& Dataset(std::string_view name) const;

    // --- State ------------------------------------------------------------------------------------
    std::uint8_t CurrentContactOrder = 0;
    std::string CurrentContactFilter;
    std::uint8_t CurrentTaskOrder = 1;
    std::string CurrentTaskFilter;
    std::string CurrentAlarmFilter;
    std::string CurrentDiaryFilter;
    std::uint8_t CurrentCardOrder = 0;
    std::string CurrentCardFilter;
    TDateTime LastEditErrorTime = 0;
    TDateTime LastDeleteErrorTime = 0;
    // Set by the calendar's planners while an item is dragged: 1 moving, 2 sizing.
    std::uint8_t PlannerEditKind = 0;
    // True while alarm rows are rewritten or reloaded: the main window skips its alarm scans.
    bool AlarmUpdateInProgress = false;
    // True while the main window's alarm scan runs: the alarm rules ask for no other.
    bool AlarmScanRunning = false;
    bool DisplaySettingsCopied = false;
    TDateTime LastNetworkAlarmChange = 0;

    // --- Creation and lifetime ----------------------------------------------------------------------
    void FormModuloDatosCreate();
    // Closes both sessions, each in its own guard that ignores every error.
    void FormModuloDatosDestroy();
    // For DbVesoraLocal, then DbVesoraBds: closed when connected, pointed at
    // the data directory, KeepConnection on, opened.
    void ReconnectDatabases();

    // --- Datasets kept open for the whole run ----------------------------------------------------
    // True when all opened. On failure: repair offered or warning, the
    // application told to terminate when they still cannot be opened.
    bool OpenPermanentDatasets();
    // Closes them; each failure is reported and the others still close.
    void Cerrar_Bases_Datos_Permanentes();
    bool ArePermanentDatasetsOpen() const;
    // Every query and table writable again.
    void MakeDatasetsWritable();

    // --- Query check ------------------------------------------------------------------------------------
    // The error box when a module query is not open, or is read-only although it asked to be live.
    void CheckQueryLive(TDataSet& dataSet);
    // AfterOpen of every module query.
    void QryDireccionAfterOpen(TDataSet& dataSet) { CheckQueryLive(dataSet); }

    // --- Module accessors ------------------------------------------------------------------------------
    TDataSet* GetModuleQuery(int module) const;
    TDataSource* GetModuleDataSource(int module) const;
    TDataSource* GetGroupDataSource(int module) const;
    int GetModuleIdOfDataSet(const TDataSet* dataSet) const;
    int GetModuleIdOfGroupTable(const TDataSet& table) const;
    static std::string GetGroupLookupFieldName(int module);
    static std::string GetGroupNameFieldName(int module);
    static std::string GetGroupIdFieldName(int module);
    static std::string GetGroupIdIndexName(int module);
    static std::string GetGroupPointerFieldName(int module);
    static std::string GetTitleFieldName(int module);
    std::string GetTableTitleFieldName(const TDataSet* dataSet) const;
    static std::string GetRecordCaptionFields(int module);
    static std::string GetNotesFieldName(int module);
    std::string GetTableCaption(const TDataSet* dataSet) const;

    // --- Field lists --------------------------------------------------------------------------------------
    bool IsFieldExcluded(const TDataSet& dataSet, int use, const std::string& fieldName) const;
    // Clears the list and adds the display name of each field not excluded
    // for export, in field order, with the field as the item's object.
    void ListExportFields(const TDataSet& dataSet, TStrings& list) const;
    // The same into a check list's items, every item checked afterwards.
    void FillExportFieldChecklist(const TDataSet& query, TStrings& items,
                                  const std::function<void(int item)>& check) const;
    // The same for import targets.
    void ListImportFields(const TDataSet& query, TStrings& list) const;

    // --- Counts ----------------------------------------------------------------------------------------------
    // The records stored in the module's table file, filters and ranges ignored.
    int GetModuleRecordCount(int module);

    // --- History notes and attachments of records (history_links.cpp) ------------------------------
    // Notes (BdHistorial) and attachments (BdBlobs) point to their owner by
    // (pFuncion, pRegistro); the module keeps these links by hand. Each
    // deletion that spans several rows runs in one transaction of the data
    // database (joined when the caller has one open). A record id of 0 or
    // less names no record: the per-record calls then do nothing.
    //
    // Deletes every history note of the record and the attachments of each
    // note. Engine errors (lock errors after their rules) reach the caller.
    void DeleteRecordHistory(int module, int recordId);
    // The same for every note of a module (a module table being emptied).
    void DeleteModuleHistory(int module);
    // Deletes the attachments of one record (module 0: of a history note);
    // every error is ignored, the rows then stay.
    void DeleteRecordBlobs(int module, int recordId);
    // Deletes every attachment of a module; every error is ignored.
    void DeleteModuleBlobs(int module);
    // Deletes the notes, with their attachments, of every record the
    // module's query shows; the notes are read once, each note goes with its
    // attachments in one transaction.
    void DeleteHistoryOfShownRecords(int module);
    // Re-links every note of a record to another record (a task or an alarm
    // turned into a diary entry), in one transaction. TblHistorial keeps the
    // filter it had; opened for the work, it is closed again.
    void MoveRecordHistory(int module, int recordId, int newModule, int newRecordId);
    // Stores the record's number of notes in its NumHistoriales; the module
    // query and TblHistorial come back as they were (SQL, filter, record).
    void UpdateHistoryCount(int module, int recordId);
    // Duplicates the attachments of one record onto another of the same
    // module (module 0: notes), in one transaction; nothing for a new id of
    // 0 or less or equal to the source. TblBlobs comes back as it was.
    void CopyRecordBlobs(int module, int sourceId, int newId);
    // The id of the record of the module (0: the history table) saved with
    // that title at or after since (to the second); 0 after the warning
    // "Enregistrement non trouvé" unless exactly one record matches, 0 after
    // "L'enregistrement que vous essayez de trouver a été effacé." on an error.
    int FindSavedRecordId(int module, const std::string& title, TDateTime since);
    // Deletes every record the module's query shows after two confirmations,
    // under the progress window when one is given: record by record, each
    // record with its notes and attachments in one transaction, so that a
    // record that stays (a lock the user did not retry) keeps its own. The
    // query's AfterDelete runs once at the end. Engine errors (lock errors
    // after their rules) reach the caller.
    void DeleteShownRecords(int module, TRecordsProgress* progress = nullptr);

    // --- Lock errors (lock_errors.cpp) ------------------------------------------------------------------
    // OnEditError and OnDeleteError of every dataset declared with EditErrors:
    // records and tables locked by another user (retry on Oui), records
    // changed or deleted by another user since they were read, any other
    // failure to the program's handler; the answer is abort unless retried.
    void Rutina_EditError(TDataSet* dataSet, EDatabaseError& error, TDataAction& action);
    void Rutina_DeleteError(TDataSet* dataSet, EDatabaseError& error, TDataAction& action);
    // Whether the last edit or delete notice is less than 6 seconds old
    // (whole seconds, rounded).
    bool Ultimo_OnEditError_Reciente() const;
    bool Ultimo_OnDeleteError_Reciente() const;

    // --- Due alarms ------------------------------------------------------------------------------------------
    // Whether the calendar's next refresh reloads its planners (the alarm
    // scan clears it when nothing fired before the start-up finished).
    bool ReloadPlannersOnRefresh = true;

    // --- Display settings ------------------------------------------------------------------------------------
    void SetBooleanDisplayTexts();
    void SetCommonDisplayLabels();

    // --- Clock window hint -------------------------------------------------------------------------------
    void UpdateClockHint();
    std::string Hint_Eventos_Fecha(TDateTime date);

    // --- Alarms and calendar ----------------------------------------------------------------------------------
    void RefreshAlarms();
    void RefreshCalendarAlarms();
    void RefreshCalendarTasks();
    // Every open query refreshed when live, closed and reopened otherwise; every open table refreshed.
    void RefreshOpenDatasets();
    void RefreshAll() { RefreshOpenDatasets(); }
    void ReloadAlarmQuery(TDataSet& query, bool recheck);
    // AfterPost and AfterDelete of QryAlarmas and QryAvisosCal.
    void QryAlarmasAfterPost(TDataSet& dataSet);

    // --- Record rules of alarms, tasks, diary entries and holidays ----------------------------------------
    // Their calculated fields and before-post rules live in calendar_texts.cpp
    // and calendar_rules.cpp; "now" is the host's clock.
    //
    // A periodic alarm or task keeps the start of its series' first
    // occurrence in MinTime: every expansion counts from there, while
    // FechaIni (alarms) and the planned start (tasks) move to the current
    // occurrence. The before-post rules set it to the record's start when it
    // is empty or later than that start, and when an edit changes the start
    // (to the second) or the rule (exceptions aside) and left MinTime as
    // stored; moves of the activation, postponements and setting the series
    // aside keep it. Single records keep MinTime = FechaIniActual.
    //
    // Calculated fields are left alone while the record is being edited; a
    // failure shows its warning once per record and opening of the dataset,
    // later ones go to the error log.
    void QryAvisosCalcFields(TDataSet& dataSet);
    void QryTareasCalcFields(TDataSet& dataSet);
    void QryDiarioCalcFields(TDataSet& dataSet);
    void TblFiestasCalcFields(TDataSet& dataSet);
    // BeforePost of QryAvisos, QryAlarmas and QryAvisosCal: the activation,
    // the planner dates and the series bounds.
    void QryAvisosBeforePost(TDataSet& dataSet);
    // BeforePost of QryTareas and QryTareasCal: the key date, the planner
    // dates and the series bounds.
    void QryTareasBeforePost(TDataSet& dataSet);
    // Fecha and Hora of the alarm being posted: the activation still ahead
    // is kept (unless an exception now removes that occurrence), a pending
    // postponement lands Retraso after now to the second, a single alarm
    // whose moment passed is switched off, a periodic one takes the first
    // occurrence of its series after now and its FechaIni moves there; a
    // series with none left is switched off and the main window told.
    // Outside edit and insert state: the error box, nothing changed.
    void UpdateAlarmActivation(TDataSet& dataSet);
    // The defaults of a new alarm (dataset in insert state).
    void SetNewAlarmDefaults(TDataSet& dataSet);
    // The colour of a task's dates in every view (0x00BBGGRR): red past its
    // planned end, maroon past its planned start or finished late, navy
    // otherwise, black without a planned start.
    std::uint32_t TaskDeadlineColor(TDataSet& dataSet);

    // --- Anniversary alarms of contacts ---------------------------------------------------------------------
    // Kind 0 birthday, 1 wedding anniversary. Creates the contact's yearly
    // alarm of that kind, or brings its active one to the new date (a note
    // still holding the text written for the old day is rewritten; the
    // description keeps its name). Nothing without a date. A failure to
    // insert goes to the program's handler and nothing is posted.
    void Crear_Aviso_Direcciones(std::int32_t contactId, const std::string& name, std::optional<TDateTime> date,
                                 int kind);
    // Asks whether to remove the contact's active alarm of that kind: Oui
    // deletes it with its history notes and attachments (one transaction),
    // Non switches it off and says so. Nothing when it has none.
    void DeleteContactAnniversaryAlarm(std::int32_t contactId, int kind);

    // --- Memo and planner services -----------------------------------------------------------------------------
    // The field that titles the memo viewer of a memo control of dataSet.
    std::string GetMemoTitleFieldName(const TDataSet& dataSet) const;
    // The hint of an alarm or task item of a planner, from its record read
    // again by its key; empty without an item or key, or on any failure.
    std::string GetPlannerItemHint(const TPlannerItem* item);

    // --- Module queries ---------------------------------------------------------------------------------------
    void RebuildAlarmsQuery(TDataSet& query, const std::string& where, bool keep);
    void RebuildTasksQuery(TDataSet& query, int order, const std::string& where, bool keep);

    // --- Module queries, categories, group trees and record rules ------------------------------------
    // The builders of the module queries: "select * from" the module's table,
    // "where " + where when where is not empty, the order line of order (none
    // for an order outside the list). With keep the order and condition
    // become the module's current ones, and stay so only when the query
    // reopens. An open query is reopened on its current IdRegistro; a closed
    // one stays closed. An engine error of the reopening reaches the caller
    // after the cursor and controls are back; with keep the previous text is
    // opened again first.
    void RebuildContactsQuery(TDataSet& query, int order, const std::string& where, bool keep);
    void RebuildDiaryQuery(TDataSet& query, const std::string& where, bool keep);
    void RebuildCardsQuery(TDataSet& query, int order, const std::string& where, bool keep);
    // The calendar's tasks and alarms selected into "\memory\BdCalendario":
    // kind 0 both (alarm ids negated), 1 alarms, 2 tasks; any other kind is 0.
    void RebuildCalendarQuery(TDataSet& query, int kind);
    // AfterPost of QryCalendario and QryCalendarioHoy: a planner's move or
    // resize written back to its alarm or task. Errors cancel that edit and go
    // to the error log; PlannerEditKind is 0 afterwards.
    void QryCalendarioAfterPost(TDataSet& dataSet);
    // "trié par" and the name of the current contacts order, for module 2;
    // empty otherwise and for an order without a name.
    std::string GetOrderCaption(int module) const;

    // Categories: ids 1..256, position n of a contact's ATRIBUTOS for id n.
    // The lowest id no row of the table uses; 0 when all 256 are taken. The
    // table's state is put back.
    int FindFreeCategoryId(TDataSet& table);
    // Hides every check box, then shows one per row of TblCategorias, in its
    // order, captioned with its name and tagged with its id.
    void ShowCategoryControls(TCategoryChecks& checks);
    // Checks the boxes whose tag is "1" in the dataset's ATRIBUTOS.
    void LoadCategoryChecks(TDataSet& dataSet, TCategoryChecks& checks);
    // 256 "0" with "1" at the tag of each checked box.
    std::string BuildCategoryString(TCategoryChecks& checks);
    // The names of the current contact's categories, joined by ", ".
    std::string GetContactCategoryNames();

    // User fields: the names of BdDireccCampos (ids 1..10) sorted by name
    // given to a form's ten labels and memos and to QryDireccion's fields.
    void ApplyUserFieldNames(TUserFieldControls& form, bool withAccelerator);
    // The lowest id 1..10 no row uses; 0 when all ten are taken.
    int FindFreeUserFieldId(TDataSet& table);

    // Group trees. The key field is the first of IdGrupo, IdElemento and
    // IdRegistro the table has; a table without any, or empty, gives 0.
    int GetMinKeyId(TDataSet& table);
    int GetMaxKeyId(TDataSet& table);
    // True when the rows in the table's index order do not have strictly
    // ascending keys above 0. The table's state is put back.
    bool IsTableOutOfOrder(TDataSet& table);
    // "<pointer field> in (ids)" for the group and all its descendants.
    std::string BuildGroupSubtreeFilter(const TGroupTreeView& tree, int module, int groupId);
    // Renumbers the groups of contacts (QryDireccion) or cards (QryFichas) and
    // the records' pointers in one transaction; true when done. Failures are
    // rolled back and reported.
    bool RenumberModuleGroups(TDataSet& moduleQuery, UtilVdb::TProgress* progress);
    // Renumbers the favourite groups of kinds above 1 when their ids are out
    // of order, in one transaction.
    void RenumberFavouriteGroups(UtilVdb::TProgress* progress);

    // Calculated fields (OnCalcFields of their datasets).
    void QryDireccionCalcFields(TDataSet& dataSet);
    void QryFichasCalcFields(TDataSet& dataSet);
    void TblFavoritosCalcFields(TDataSet& dataSet);
    void TblFavGruposCalcFields(TDataSet& dataSet);
    void TblComodinesCalcFields(TDataSet& dataSet);
    void TblHistorialCalcFields(TDataSet& dataSet);
    void TblNoticiasCalcFields(TDataSet& dataSet);
    void TblEventosEditCalcFields(TDataSet& dataSet);
    void TblWebsSmsCalcFields(TDataSet& dataSet);
    void TblMsgMsgCalcFields(TDataSet& dataSet);
    void QryCalendarioHoyCalcFields(TDataSet& dataSet);

    // A multi-value memo shown one row per line: "label: value - more".
    static std::string FormatMemoGridText(const std::string& text, int columns);
    // A confidential memo shown with every cell after the first two masked.
    static std::string FormatConfidentialText(const std::string& text, int columns);

    // Before-post rules.
    void QryDireccionBeforePost(TDataSet& dataSet);
    void ComposeCompoundName(TDataSet& dataSet);
    void ComposeContactName(TDataSet& dataSet, bool compound, const std::string& firstName,
                            const std::string& middleName, const std::string& surname, const std::string& suffix);
    // The common stamp of every post of a module record, history note, news
    // item or attachment (the last step of each dataset's before-post rule):
    // FechaModif = now without milliseconds; fBlobOle set when BlobOle holds
    // data, null otherwise; fHojaCalc, unless the dataset copies on append,
    // whether TblBlobs holds the record's spreadsheet (TipoBlob 2, the
    // dataset's module, its IdRegistro). A query whose result is not live is
    // logged and shown as a warning; the post goes on.
    void StampRecordBeforePost(TDataSet& query);

    // Contact readers, on the current record of a query on BdDirecc.
    void ListContactPhones(TDataSet& query, TStrings& lines, bool withLabels);
    void ListContactEmails(TDataSet& query, TStrings& lines, bool withLabels);
    std::string GetContactMainEmail(TDataSet& query);
    std::string GetContactFieldWithFallback(TDataSet& dataSet, const std::string& fieldName);
    // Kind 0 professional, 1 professional with the position, 2 personal.
    void BuildAddressLines(int kind, TDataSet* dataSet, TStrings* lines);
    bool HasAddress(int kind, TDataSet& dataSet);
    void BuildMailingAddressLines(TDataSet& query, TStrings& lines);

private:
    // Binds the rules above to the module's datasets.
    void BindRecordRules();
    // The kind each calendar query was last built with.
    std::map<const TDataSet*, int> calendarKinds_;
    // Runs a calculated-field handler's work; a failure is reported
    // (ReportCalcFailure) with the title the record has in titleField.
    void GuardedCalcFields(TDataSet& dataSet, const char* titleField, const std::function<void()>& work);
    bool RenumberGroupTable(TDataSet& table, const std::string& pointer, const std::string& recordsTable,
                            const std::string& caption, UtilVdb::TProgress* progress);

public:
    // --- Remote-server mode (dormant) ----------------------------------------------------------------------
    int GetServerUserId(const std::string& userName) const;
    void StampNetworkAlarmChange();
    void CopyServerTableToFolder(const std::string& tableName, const std::string& folder);

    // --- Remote-server client mode: rights and exclusive access --------------------------------------
    // In local mode the rights answer as for a single user: no rights byte,
    // every right given, no connection allowed from a fixed address, the
    // exclusive-access pair only succeeds. In server mode they read the
    // server's users table; they never raise: a missing user or a failure is
    // reported and the right counts as missing.
    // Whether the data session works on a remote server.
    bool IsServerMode() const;
    // One bit per right: 0x01 fAdmin, 0x02 fCrear, 0x04 fModificar, 0x08
    // fEliminar, 0x10 fImportar, 0x20 fExportar, 0x40 fGrupos, 0x80 fAvisos.
    std::uint8_t GetUserRights(const std::string& userName);
    // The right of index 0..7 in the order of the bits; any other index: false.
    bool HasUserRight(const std::string& userName, int index);
    bool IsConnectionAllowedFrom(const std::string& userName, const std::string& ipAddress);
    bool RefreshServerUsers();
    bool BeginExclusiveServerAccess();
    void EndExclusiveServerAccess();
    // Opens the server's users and configuration tables; true when both are open.
    bool OpenServerControlTables();
    // Whether the permanent datasets were open when the exclusive access began.
    bool PermanentOpenBeforeExclusive = false;

private:
    void MakeDataSets();
    // Binds the lock-error rules to the datasets declared with EditErrors.
    void BindLockErrorRules();
    // A table component of the data directory, closed, owned by the caller.
    std::unique_ptr<TDataSet> MakeTable(const std::string& tableName);
    void OpenPermanentDatasetsOnce();
    // Rebuilds a module query's SQL lines keeping its current record.
    void RebuildModuleQuery(TDataSet& query, const std::vector<std::string>& lines, bool controlsOnlyWhenEnabled,
                            bool restoreOnFailure);

    // Binds the record rules of alarms, tasks, diary entries and holidays to
    // their datasets.
    void BindCalendarRules();
    // Reports a failure of a calculated-fields handler on the record titled
    // title: the warning the first time for that record since the dataset
    // opened, the error log afterwards.
    void ReportCalcFailure(TDataSet& dataSet, const std::string& title, const std::exception& error);
    // Lets a failing record of dataSet warn again once the dataset opens again.
    void WarnAgainAfterOpening(TDataSet& dataSet);

    TDataModuleHost& host_;
    Avisos::TMessageBoxes& boxes_;
    TDataSetFactory& factory_;
    std::vector<TDataSet*> dataSets_;
    std::vector<TDataSource*> dataSources_;
    // The records whose calculation failure was shown, by dataset, since it opened.
    std::map<const TDataSet*, std::set<std::string>> calcWarned_;
};

}  // namespace vesora
