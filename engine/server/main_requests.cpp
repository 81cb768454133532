/*
 * Maps a request code to the function that serves it, and implements two requests that concern the
 * session itself. The table is a compile-time constant whose order is proved during the build, so
 * FindMainRequest can use a binary search and needs no set-up at run time. It returns a function
 * pointer to call with the thread that carries the request, or nullptr. Of the handlers here, one
 * ends the session and the other copies the client's settings into the engine session; neither
 * writes a value to the reply.
 */
#include "engine/server/main_requests.h"

#include <algorithm>
#include <iterator>

#include "engine/core/data_engine.h"
#include "engine/core/data_session.h"
#include "engine/server/data_server.h"
#include "engine/server/main_request_handlers.h"
#include "engine/server/request_support.h"
#include "engine/server/server_session.h"
#include "engine/server/server_thread.h"

namespace vesora {

namespace {

// Pairs one code with its handler. A new request goes where its numeric code belongs, not at the
// end or beside related names; an entry out of place, or a second one with the same code, stops
// the build at the static_assert below.
struct TMainRequest {
    TRequestCode Code;
    // A plain function pointer keeps the table constexpr, so whatever a handler needs must reach
    // it through the thread argument.
    TMainRequestHandler Handler;
};

// Sorted by code.
constexpr TMainRequest MainRequests[] = {
    {REQUEST_LOGOUT, &LogoutRequest},
    {REQUEST_SESSIONPARAMS, &SessionParamsRequest},
    {REQUEST_DELALLMEMTABLES, &DelAllMemTablesRequest},
    {REQUEST_GETTABLENAMES, &GetTableNamesRequest},
    {REQUEST_OPENDATADIR, &OpenDataDirRequest},
    {REQUEST_CLOSEDATADIR, &CloseDataDirRequest},
    {REQUEST_ADDPASSWORD, &AddPasswordRequest},
    {REQUEST_DELPASSWORD, &DelPasswordRequest},
    {REQUEST_DELALLPASSWORDS, &DelAllPasswordsRequest},
    {REQUEST_STARTTRANS, &StartTransRequest},
    {REQUEST_COMMITTRANS, &CommitTransRequest},
    {REQUEST_ROLLBACKTRANS, &RollbackTransRequest},
    {REQUEST_BACKUP, &BackupRequest},
    {REQUEST_BACKUPINFO, &BackupInfoRequest},
    {REQUEST_RESTORE, &RestoreRequest},
    {REQUEST_CREATECURSOR, &CreateCursorRequest},
    {REQUEST_OPENCURSOR, &OpenCursorRequest},
    {REQUEST_CLOSECURSOR, &CloseCursorRequest},
    {REQUEST_FREECURSOR, &FreeCursorRequest},
    {REQUEST_SETINDEXNAME, &SetIndexNameRequest},
    {REQUEST_SETTOBEGIN, &SetToBeginRequest},
    {REQUEST_SETTOEND, &SetToEndRequest},
    {REQUEST_SETTORECNO, &SetToRecNoRequest},
    {REQUEST_SETTOCURSOR, &SetToCursorRequest},
    {REQUEST_GETCURRECORD, &GetCurRecordRequest},
    {REQUEST_CLONECURRECORD, &CloneCurRecordRequest},
    {REQUEST_GETNEXTRECORD, &GetNextRecordRequest},
    {REQUEST_GETPRIORRECORD, &GetPriorRecordRequest},
    {REQUEST_APPENDRECORD, &AppendRecordRequest},
    {REQUEST_MODIFYRECORD, &ModifyRecordRequest},
    {REQUEST_DELETERECORD, &DeleteRecordRequest},
    {REQUEST_CANCELRECORD, &CancelRecordRequest},
    {REQUEST_FLUSHBUFFERS, &FlushBuffersRequest},
    {REQUEST_FLUSHOSBUFFERS, &FlushOSBuffersRequest},
    {REQUEST_REFRESH, &RefreshRequest},
    {REQUEST_SETTOBOOKMARK, &SetToBookmarkRequest},
    {REQUEST_FIND, &FindRequest},
    {REQUEST_LOCATE, &LocateRequest},
    {REQUEST_SETRANGE, &SetRangeRequest},
    {REQUEST_RESETRANGE, &ResetRangeRequest},
    {REQUEST_LOCKTABLE, &LockTableRequest},
    {REQUEST_UNLOCKTABLE, &UnlockTableRequest},
    {REQUEST_UNLOCKRECORD, &UnlockRecordRequest},
    {REQUEST_LOCKSEMAPHORE, &LockSemaphoreRequest},
    {REQUEST_UNLOCKSEMAPHORE, &UnlockSemaphoreRequest},
    {REQUEST_GETDATAHEADER, &GetDataHeaderRequest},
    {REQUEST_TABLEEXISTS, &TableExistsRequest},
    {REQUEST_TABLESIZE, &TableSizeRequest},
    {REQUEST_CREATETABLE, &CreateTableRequest},
    {REQUEST_ALTERTABLE, &AlterTableRequest},
    {REQUEST_REPAIRTABLE, &RepairTableRequest},
    {REQUEST_UPGRADETABLE, &UpgradeTableRequest},
    {REQUEST_EMPTYTABLE, &EmptyTableRequest},
    {REQUEST_DELETETABLE, &DeleteTableRequest},
    {REQUEST_RENAMETABLE, &RenameTableRequest},
    {REQUEST_OPTIMIZETABLE, &OptimizeTableRequest},
    {REQUEST_COPYTABLE, &CopyTableRequest},
    {REQUEST_IMPORTTABLE, &ImportTableRequest},
    {REQUEST_EXPORTTABLE, &ExportTableRequest},
    {REQUEST_LOADFROMSTREAM, &LoadFromStreamRequest},
    {REQUEST_SAVETOSTREAM, &SaveToStreamRequest},
    {REQUEST_ADDPRIMARYINDEX, &AddPrimaryIndexRequest},
    {REQUEST_ADDSECONDARYINDEX, &AddSecondaryIndexRequest},
    {REQUEST_DELETEINDEX, &DeleteIndexRequest},
    {REQUEST_DELETEALLINDEXES, &DeleteAllIndexesRequest},
    {REQUEST_OPENBLOB, &OpenBlobRequest},
    {REQUEST_FREEBLOB, &FreeBlobRequest},
    {REQUEST_FREEALLBLOBS, &FreeAllBlobsRequest},
    {REQUEST_GETBLOB, &GetBlobRequest},
    {REQUEST_PUTBLOB, &PutBlobRequest},
    {REQUEST_TRUNCATEBLOB, &TruncateBlobRequest},
    {REQUEST_GETBLOBSIZE, &GetBlobSizeRequest},
    {REQUEST_TEXTINDEXPARAMS, &TextIndexParamsRequest},
    {REQUEST_ADDEXPRFILTER, &AddExprFilterRequest},
    {REQUEST_ADDCALLBACKFILTER, &AddCallbackFilterRequest},
    {REQUEST_DROPFILTER, &DropFilterRequest},
    {REQUEST_ACTIVATEFILTER, &ActivateFilterRequest},
    {REQUEST_DEACTIVATEFILTER, &DeactivateFilterRequest},
    {REQUEST_CREATESTMT, &CreateStmtRequest},
    {REQUEST_PREPARESTMT, &PrepareStmtRequest},
    {REQUEST_EXECUTESTMT, &ExecuteStmtRequest},
    {REQUEST_FREESTMT, &FreeStmtRequest},
    {REQUEST_SAVERESULT, &SaveResultRequest},
    {REQUEST_CHANGEPASSWORD, &ChangePasswordRequest},
    {REQUEST_GETDBNAMES, &GetDbNamesRequest},
    {REQUEST_GETPROCNAMES, &GetProcNamesRequest},
    {REQUEST_GETDBUSER, &GetDbUserRequest},
    {REQUEST_GETSERVERNAME, &GetServerNameRequest},
    {REQUEST_GETSERVERDESC, &GetServerDescRequest},
    {REQUEST_GETDATETIME, &GetDateTimeRequest},
    {REQUEST_GETUTCDATETIME, &GetUtcDateTimeRequest},
    {REQUEST_PROCEDURE, &ProcedureRequest},
    {REQUEST_READNEXTRECORDBLOCK, &ReadNextRecordBlockRequest},
    {REQUEST_READPRIORRECORDBLOCK, &ReadPriorRecordBlockRequest},
    {REQUEST_READFIRSTRECORDBLOCK, &ReadFirstRecordBlockRequest},
    {REQUEST_READLASTRECORDBLOCK, &ReadLastRecordBlockRequest},
    {REQUEST_READABSOLUTERECORDBLOCK, &ReadAbsoluteRecordBlockRequest},
    {REQUEST_READBOOKMARKRECORDBLOCK, &ReadBookmarkRecordBlockRequest},
    {REQUEST_REFRESHRECORDBLOCK, &RefreshRecordBlockRequest},
    {REQUEST_ADDRECORDBLOCK, &AddRecordBlockRequest},
    {REQUEST_UPDATERECORDBLOCK, &UpdateRecordBlockRequest},
    {REQUEST_DELETERECORDBLOCK, &DeleteRecordBlockRequest},
};

// Compares each entry with the one before it, starting at index 1 so that i - 1 stays valid. The
// test is >= and not >, so equal codes fail as well: codes 5, 7, 7 give false at the third entry.
// With a duplicate, the search would find the first of the two and the second handler could never
// run.
constexpr bool SortedByCode() {
    for (std::size_t i = 1; i < std::size(MainRequests); ++i)
        if (MainRequests[i - 1].Code >= MainRequests[i].Code) return false;
    return true;
}
static_assert(SortedByCode(), "the main port's requests are looked up by binary search");

}  // namespace

TMainRequestHandler FindMainRequest(TRequestCode code) {
    // lower_bound gives the first entry whose code is not below the wanted one. With codes 10, 20,
    // 30, a search for 20 stops at 20, one for 25 stops at 30, and one for 40 gives the end.
    const auto found = std::lower_bound(std::begin(MainRequests), std::end(MainRequests), code,
                                        [](const TMainRequest& entry, TRequestCode wanted) { return entry.Code < wanted; });
    // The end test must come first, as the end cannot be dereferenced; the equality test then
    // turns a near miss, such as 30 for 25, into nullptr.
    return found != std::end(MainRequests) && found->Code == code ? found->Handler : nullptr;
}

// Ends the session at the client's request. The order matters: the session is still needed for its
// user name, so the log entry and the removal of the user's connection come before RemoveSession,
// after which the pointer is not used again.
void LogoutRequest(TServerThread& thread) {
    // A request waiting for its callback answer still works in the session.
    if (thread.InCallback()) thread.Engine().RaiseError(VDB_REMOTEINVREQUEST);
    TBaseSession* session = thread.Session();
    thread.Log(TLogKind::Information, lcLogout, "Logout");
    thread.Server().Configuration().RemoveUserConnection(session->UserName());
    // Detaching closes this connection, so nothing is answered.
    thread.Server().RemoveSession(session);
}

// Reads the six values in the order the client sends them and only then applies them, so a read
// that raises leaves the session's old settings whole. The order of the reads is part of the wire
// format.
void SessionParamsRequest(TServerThread& thread) {
    TFieldReader& request = thread.Request();
    const bool forceBufferFlush = request.ReadFlag();
    const bool strictChangeDetection = request.ReadFlag();
    const uint8_t lockRetryCount = request.ReadByte();
    // The reader yields a signed 16-bit number and the cast restores the unsigned one: 40000
    // arrives as -25536 and becomes 40000 again. progressSteps is treated likewise.
    const auto lockWaitTime = static_cast<uint16_t>(request.ReadInt16());
    const auto lockProtocol = static_cast<TLockProtocol>(request.ReadByte());
    const auto progressSteps = static_cast<uint16_t>(request.ReadInt16());
    TDataSession& session = SessionOf(thread).EngineSession();
    session.SetForceBufferFlush(forceBufferFlush);
    session.SetStrictChangeDetection(strictChangeDetection);
    session.SetLockRetryCount(lockRetryCount);
    session.SetLockWaitTime(lockWaitTime);
    session.SetLockProtocol(lockProtocol);
    session.SetProgressSteps(progressSteps);
}

}  // namespace vesora
