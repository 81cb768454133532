// The handlers of a logged-in main-port session's requests on databases,
// cursors, records, BLOBs, filters and procedures (the table of
// main_requests.cpp names them by request code). Each reads its request
// from the thread and writes its reply; each fails by raising.
#pragma once

namespace vesora {

// Declares the request handlers as free functions of one shape: a TServerThread by reference and
// no return value. Sharing that shape lets them stand in one table and be called through one type
// of function pointer, so a handler with another signature would not fit. Since nothing is
// returned, a caller learns of a failure only from the exception and has to be ready to catch it.
// The forward declaration is enough for passing a reference; code that uses the thread's members
// needs the full class.
class TServerThread;

// Databases, passwords, transactions, the server (database_requests.cpp).
void DelAllMemTablesRequest(TServerThread& thread);
void GetTableNamesRequest(TServerThread& thread);
void OpenDataDirRequest(TServerThread& thread);
void CloseDataDirRequest(TServerThread& thread);
void AddPasswordRequest(TServerThread& thread);
void DelPasswordRequest(TServerThread& thread);
void DelAllPasswordsRequest(TServerThread& thread);
// No transaction or database is passed as an argument to this handler or the two after it. What
// they work on has to be found through the thread or the request it holds.
void StartTransRequest(TServerThread& thread);
void CommitTransRequest(TServerThread& thread);
void RollbackTransRequest(TServerThread& thread);
// A yes or no cannot come back as a return value, so the answer belongs in the reply. An exception
// means the question itself failed, which is a different outcome from a negative answer.
void TableExistsRequest(TServerThread& thread);
void ChangePasswordRequest(TServerThread& thread);
void GetDbNamesRequest(TServerThread& thread);
void GetProcNamesRequest(TServerThread& thread);
void GetDbUserRequest(TServerThread& thread);
void GetServerNameRequest(TServerThread& thread);
void GetServerDescRequest(TServerThread& thread);
void GetDateTimeRequest(TServerThread& thread);
void GetUtcDateTimeRequest(TServerThread& thread);

// Backups and restores, delimited text, table streams (transfer_requests.cpp).
void BackupRequest(TServerThread& thread);
void BackupInfoRequest(TServerThread& thread);
void RestoreRequest(TServerThread& thread);
void ImportTableRequest(TServerThread& thread);
void ExportTableRequest(TServerThread& thread);
void LoadFromStreamRequest(TServerThread& thread);
void SaveToStreamRequest(TServerThread& thread);

// Cursors: life, position, search, ranges (cursor_requests.cpp).
void CreateCursorRequest(TServerThread& thread);
// Each cursor operation is a request of its own, so a cursor that serves several of them has to
// outlive the handler call that made it and cannot be a local of that handler.
void OpenCursorRequest(TServerThread& thread);
void CloseCursorRequest(TServerThread& thread);
void FreeCursorRequest(TServerThread& thread);
void SetIndexNameRequest(TServerThread& thread);
void SetToBeginRequest(TServerThread& thread);
void SetToEndRequest(TServerThread& thread);
void SetToRecNoRequest(TServerThread& thread);
void SetToCursorRequest(TServerThread& thread);
void RefreshRequest(TServerThread& thread);
void SetToBookmarkRequest(TServerThread& thread);
void FindRequest(TServerThread& thread);
void LocateRequest(TServerThread& thread);
void SetRangeRequest(TServerThread& thread);
void ResetRangeRequest(TServerThread& thread);

// Records and locks (record_requests.cpp).
void GetCurRecordRequest(TServerThread& thread);
void CloneCurRecordRequest(TServerThread& thread);
void GetNextRecordRequest(TServerThread& thread);
void GetPriorRecordRequest(TServerThread& thread);
void AppendRecordRequest(TServerThread& thread);
void ModifyRecordRequest(TServerThread& thread);
void DeleteRecordRequest(TServerThread& thread);
void CancelRecordRequest(TServerThread& thread);
void FlushBuffersRequest(TServerThread& thread);
void FlushOSBuffersRequest(TServerThread& thread);
void LockTableRequest(TServerThread& thread);
void UnlockTableRequest(TServerThread& thread);
void UnlockRecordRequest(TServerThread& thread);
void LockSemaphoreRequest(TServerThread& thread);
void UnlockSemaphoreRequest(TServerThread& thread);

// Record blocks (record_block_requests.cpp).
void ReadNextRecordBlockRequest(TServerThread& thread);
void ReadPriorRecordBlockRequest(TServerThread& thread);
void ReadFirstRecordBlockRequest(TServerThread& thread);
void ReadLastRecordBlockRequest(TServerThread& thread);
void ReadAbsoluteRecordBlockRequest(TServerThread& thread);
void ReadBookmarkRecordBlockRequest(TServerThread& thread);
void RefreshRecordBlockRequest(TServerThread& thread);
void AddRecordBlockRequest(TServerThread& thread);
void UpdateRecordBlockRequest(TServerThread& thread);
void DeleteRecordBlockRequest(TServerThread& thread);

// BLOBs and filters (blob_filter_requests.cpp).
void OpenBlobRequest(TServerThread& thread);
void FreeBlobRequest(TServerThread& thread);
void FreeAllBlobsRequest(TServerThread& thread);
void GetBlobRequest(TServerThread& thread);
// Neither the data nor its length appears in the signature; both have to be read from the request,
// so any check on them is up to the code behind this declaration and not its caller.
void PutBlobRequest(TServerThread& thread);
void TruncateBlobRequest(TServerThread& thread);
void GetBlobSizeRequest(TServerThread& thread);
void AddExprFilterRequest(TServerThread& thread);
void AddCallbackFilterRequest(TServerThread& thread);
void DropFilterRequest(TServerThread& thread);
void ActivateFilterRequest(TServerThread& thread);
void DeactivateFilterRequest(TServerThread& thread);

// Table definitions, whole-table maintenance and indexes (maintenance_requests.cpp).
void GetDataHeaderRequest(TServerThread& thread);
void TableSizeRequest(TServerThread& thread);
void CreateTableRequest(TServerThread& thread);
void AlterTableRequest(TServerThread& thread);
void RepairTableRequest(TServerThread& thread);
void UpgradeTableRequest(TServerThread& thread);
void EmptyTableRequest(TServerThread& thread);
void OptimizeTableRequest(TServerThread& thread);
void CopyTableRequest(TServerThread& thread);
void DeleteTableRequest(TServerThread& thread);
void RenameTableRequest(TServerThread& thread);
void AddPrimaryIndexRequest(TServerThread& thread);
void AddSecondaryIndexRequest(TServerThread& thread);
void DeleteIndexRequest(TServerThread& thread);
void DeleteAllIndexesRequest(TServerThread& thread);
void TextIndexParamsRequest(TServerThread& thread);

// SQL statements (statement_requests.cpp).
void CreateStmtRequest(TServerThread& thread);
// Preparing and executing are separate calls with no argument linking them, so whatever the first
// leaves for the second must be kept somewhere that lasts between requests.
void PrepareStmtRequest(TServerThread& thread);
void ExecuteStmtRequest(TServerThread& thread);
void FreeStmtRequest(TServerThread& thread);
void SaveResultRequest(TServerThread& thread);

// Server procedures (procedure_request.cpp).
void ProcedureRequest(TServerThread& thread);

}  // namespace vesora
