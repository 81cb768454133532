// What the main port's requests on databases, cursors and procedures share:
// reaching the session's objects through the handles the client sends, the
// client's position and the cursor state block, rights, and the checks that
// keep client-chosen names and sizes inside what the server allows.
//
// Every count, size and offset a client chooses is checked in 64-bit
// arithmetic against a cap and against the bytes the request still holds
// before anything is allocated or copied; a breach is VDB_REMOTEINVREQUEST.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/server/session_handles.h"
#include "engine/tables/data_cursor.h"

namespace vesora {

class TDataCursor;
class TDataDirectory;
class TDataSession;
class TServerSession;
class TServerThread;

// Request codes the engine's code table has no name for.
inline constexpr uint16_t REQUEST_CHANGEPASSWORD = 840;
// "The procedure '%s' does not exist on the database server at '%s'".
inline constexpr uint16_t VDB_REMOTENOPROC = 11300;

// Database rights by bit number.
inline constexpr uint32_t RightReadData = 0;
inline constexpr uint32_t RightInsertData = 1;
inline constexpr uint32_t RightUpdateData = 2;
inline constexpr uint32_t RightDeleteData = 3;
inline constexpr uint32_t RightCreateTable = 4;
inline constexpr uint32_t RightAlterTable = 5;
inline constexpr uint32_t RightDropTable = 6;
inline constexpr uint32_t RightRenameTable = 7;
inline constexpr uint32_t RightMaintainTable = 8;
inline constexpr uint32_t RightBackupData = 9;
inline constexpr uint32_t RightRestoreData = 10;

// The most records one read request returns (GETNEXTRECORD and GETPRIORRECORD).
inline constexpr int32_t MaxReadCount = 65536;

TServerSession& SessionOf(TServerThread& thread);
TDataSession& EngineSessionOf(TServerThread& thread);
TSessionHandles& HandlesOf(TServerThread& thread);

// The object of the next value of the request, a handle of that kind.
TDataDirectory& ReadDatabase(TServerThread& thread, uint32_t* handle = nullptr);
TDataCursor& ReadCursor(TServerThread& thread, uint32_t* handle = nullptr);
// The cursor must be open (VDB_REMOTEINVREQUEST otherwise: the sizes of its
// records and keys are what the request is read with).
TDataCursor& ReadOpenCursor(TServerThread& thread, uint32_t* handle = nullptr);

// Raises VDB_REMOTENOTAUTH unless the session's user holds the right on the
// cursor's database.
void CheckCursorRight(TServerThread& thread, TDataCursor& cursor, uint32_t right);
// The same for the database a request names as the target of its work (a
// copy, a saved result), by the configuration: an empty name is the one the
// source directory belongs to, "Memory" always passes, an unknown name is
// VDB_REMOTENODB.
void CheckTargetDatabaseRight(TServerThread& thread, const std::string& databaseName,
                              const TDataDirectory& source, uint32_t right);

// Reads the client's position (bookmark of the key size, BOF, EOF) and
// brings the cursor there.
void ApplyPosition(TServerThread& thread, TDataCursor& cursor);
// Appends the cursor state block. After an append its counter is the one
// that append gave (the session's), not one another session's later append
// may have moved the table's to.
void WriteCursorState(TServerThread& thread, TDataCursor& cursor, bool afterAppend = false);

// The table description that follows the first open of a table in a
// database of the session.
void WriteTableDescription(TServerThread& thread, TDataCursor& cursor);

// The cursor's handlers of a long operation, answered through the
// connection serving the session: percent progress (kind 2), step progress
// (kind 4), log lines (kind 5), data lost (kind 6). A false flag leaves the
// handler as it was, unless `clear` says to empty it.
struct TCursorCallbacks {
    bool Progress = false;
    bool StepProgress = false;
    bool Log = false;
    bool DataLost = false;
    bool Clear = false;
};
void InstallCursorCallbacks(TServerThread& thread, TDataCursor& cursor, const TCursorCallbacks& wanted);
// The routines behind them; each context is the serving thread (none
// between connections: nothing is sent).
void ProgressCallback(void* context, int32_t percent);
void StepProgressCallback(void* context, const std::string& text, int32_t percent);
void LogCallback(void* context, const std::string& text);
void DataLostCallback(void* context, TDataLossCause cause, const std::string& text, bool& continueOn,
                      bool& stopAsking);

// Whether the cursor is the result of one of the session's statements (the
// statement's, never the client's to close or free).
bool IsStatementResult(TServerThread& thread, const TDataCursor& cursor);

// A value of exactly `size` bytes into a new buffer.
std::vector<uint8_t> ReadBytes(TServerThread& thread, int32_t size);
// A count the client chose: 0 .. limit, else VDB_REMOTEINVREQUEST.
int32_t CheckCount(TServerThread& thread, int64_t value, int64_t limit);
// n x size bytes, checked against the bytes the request still holds (each
// value carries at least its 4-byte length).
void CheckRequestRoom(TServerThread& thread, int64_t count, int64_t size);
// A list of table names: a count of at most 4,096, then each name.
std::vector<std::string> ReadTableList(TServerThread& thread);

// A table name from a client: one plain name, no folder and no "..", else
// VDB_REMOTEINVREQUEST.
void CheckClientTableName(TServerThread& thread, const std::string& name);

// The full name of a file a client names for a backup, a restore, an import
// or an export: a relative name ("/" or "\\" between folders) inside the
// server's exchange folder, or inside the database's own folder on a server
// that has none. An empty name, an absolute name, a drive letter, a UNC name
// or a ".." step is VDB_REMOTEINVREQUEST.
std::string ResolveClientFile(TServerThread& thread, const TDataDirectory& database, const std::string& name);

}  // namespace vesora
