// The table component's maintenance operations: delimited text, table
// streams, emptying, copying, optimising, repairing, upgrading and altering
// a table. Each holds the table use flag for its duration and works on the
// open table's cursor or on a temporary cursor freed at its end, also after
// a failure; the engine's callbacks reach the dataset's events through
// relays installed for that operation only.
#include "engine/components/dataset_relays.h"
#include "engine/components/table_component.h"
#include "engine/tables/data_cursor.h"

namespace vesora {

// --- Delimited text and table streams ------------------------------------------------------------------------

void TVdbTable::ImportTable(const std::string& FileName, char Delimiter, bool ReadHeaders,
                            const std::vector<std::string>* Fields, const std::string& DateFormat,
                            const std::string& TimeFormat, char DecimalSeparator) {
    TFlagScope flag(*this, dbfTable);
    std::unique_ptr<TDataCursor> temp;
    DoImportTable(WorkCursor(temp, true, false), FileName, Delimiter, ReadHeaders, Fields, DateFormat, TimeFormat,
                  DecimalSeparator);
}

void TVdbTable::ExportTable(const std::string& FileName, char Delimiter, bool WriteHeaders,
                            const std::vector<std::string>* Fields, const std::string& DateFormat,
                            const std::string& TimeFormat, char DecimalSeparator) {
    TFlagScope flag(*this, dbfTable);
    std::unique_ptr<TDataCursor> temp;
    DoExportTable(WorkCursor(temp, true, false), FileName, Delimiter, WriteHeaders, Fields, DateFormat, TimeFormat,
                  DecimalSeparator);
}

void TVdbTable::LoadFromStream(TStream* Stream) {
    TFlagScope flag(*this, dbfTable);
    std::unique_ptr<TDataCursor> temp;
    DoLoadFromStream(WorkCursor(temp, true, false), Stream);
}

void TVdbTable::SaveToStream(TStream* Stream) {
    TFlagScope flag(*this, dbfTable);
    std::unique_ptr<TDataCursor> temp;
    DoSaveToStream(WorkCursor(temp, true, false), Stream);
}

// --- Emptying, copying, optimizing ---------------------------------------------------------------------------

void TVdbTable::EmptyTable() {
    TFlagScope flag(*this, dbfTable);
    if (FCursor == nullptr) {
        CreateTempCursor(true, true)->EmptyTable();
        return;
    }
    CheckBrowseMode();
    FCursor->EmptyTable();
    ClearBuffers();
    DataEvent(deDataSetChange, 0);
}

void TVdbTable::CopyTable(const std::string& DestDatabaseName, const std::string& DestTableName) {
    TFlagScope flag(*this, dbfTable);
    std::unique_ptr<TDataCursor> temp;
    TDataCursor& cursor = WorkCursor(temp, true, false);
    relays::TRelayScope relay(cursor, *this);
    // The handler's presence is what asks a server for progress.
    if (OnCopyProgress) relay.Progress<&TVdbDataSet::OnCopyProgress>();
    cursor.CopyTable(DestDatabaseName, DestTableName, true);
}

void TVdbTable::OptimizeTable(const std::string& IndexName, bool SuppressBackups) {
    CheckInactive();
    TFlagScope flag(*this, dbfTable);
    std::unique_ptr<TDataCursor> cursor = CreateTempCursor(false, true);
    relays::TRelayScope relay(*cursor, *this);
    if (OnOptimizeProgress) relay.Progress<&TVdbDataSet::OnOptimizeProgress>();
    cursor->OptimizeTable(IndexName, SuppressBackups);
}

// --- Verify and repair ----------------------------------------------------------------------------------------

bool TVdbTable::RepairTable(bool ForceIndexRebuild) {
    CheckInactive();
    TFlagScope flag(*this, dbfTable);
    std::unique_ptr<TDataCursor> cursor = CreateTempCursor(false, true);
    relays::TRelayScope relay(*cursor, *this);
    relay.StepsAndLog<&TVdbDataSet::OnRepairProgress, &TVdbDataSet::OnRepairLog>();
    return cursor->RepairTable({.ForceIndexRebuild = ForceIndexRebuild});
}

// --- Upgrade ------------------------------------------------------------------------------------------------

void TVdbTable::UpgradeTable() {
    CheckInactive();
    TFlagScope flag(*this, dbfTable);
    std::unique_ptr<TDataCursor> cursor = CreateTempCursor(false, true);
    relays::TRelayScope relay(*cursor, *this);
    // Only what an event waits for is asked of the engine (a server sends it).
    if (OnUpgradeProgress)
        cursor->SetStepProgressHandler(this, &relays::StepProgress<&TVdbDataSet::OnUpgradeProgress>);
    if (OnUpgradeLog) cursor->SetLogHandler(this, &relays::Log<&TVdbDataSet::OnUpgradeLog>);
    cursor->UpgradeTable();
}

}  // namespace vesora
