// The main port's requests that move whole databases and tables: backups and
// restores of a database, delimited text files imported into or exported
// from a table, and table streams loaded and saved. Files lie on the server,
// always under the folder ResolveClientFile allows; long work reports to the
// client through progress and log callbacks without waiting for answers,
// while a stream load may ask the client what to do with a record it could
// not store.
#include <exception>
#include <string>
#include <vector>

#include "engine/core/data_directory.h"
#include "engine/core/data_engine.h"
#include "engine/core/engine_error.h"
#include "engine/server/data_server.h"
#include "engine/server/main_request_handlers.h"
#include "engine/server/request_support.h"
#include "engine/server/server_thread.h"
#include "engine/tables/data_cursor.h"

namespace vesora {

namespace {

// Clients from this version send a stream's mode (and a load's record-error flag).
constexpr int64_t ClientVersionStreamMode = 41700;
// Room in a reply for what goes with a saved stream: its size and the state.
constexpr int64_t StreamReplyOverhead = 4096;

// The directory's progress (kind 4) and log (kind 5) handlers for one
// request, taken off again when it ends.
class TDirectoryCallbacks {
public:
    TDirectoryCallbacks(TServerThread& thread, TDataDirectory& database, bool progress, bool log)
        : Database(database) {
        if (progress) Database.SetProgressHandler(&thread, &StepProgressCallback);
        if (log) Database.SetLogHandler(&thread, &LogCallback);
    }
    ~TDirectoryCallbacks() {
        Database.SetProgressHandler(nullptr, nullptr);
        Database.SetLogHandler(nullptr, nullptr);
    }
    TDirectoryCallbacks(const TDirectoryCallbacks&) = delete;
    TDirectoryCallbacks& operator=(const TDirectoryCallbacks&) = delete;

private:
    TDataDirectory& Database;
};

// What the record-error callback of the load being served sends beyond what
// the engine hands its handler (each connection serves on a thread of its own).
struct TLoadInProgress {
    int32_t RecordSize = 0;
    uint8_t Mode = 0;
};
thread_local TLoadInProgress CurrentLoad;

// The engine hands over the record as the failed write left it; the copy
// taken before the write is not kept apart, so the same buffer goes twice.
void LoadErrorCallback(void* context, int32_t recordNumber, const uint8_t* record, uint8_t& action,
                       uint8_t errorMode, const std::exception_ptr& error) {
    auto* thread = static_cast<TServerThread*>(context);
    if (thread == nullptr) return;
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& failure) {
        action = thread->CallbackLoadError(record, record, CurrentLoad.RecordSize, recordNumber, errorMode,
                                           CurrentLoad.Mode, failure);
    } catch (...) {
        const std::runtime_error failure("unknown failure");
        action = thread->CallbackLoadError(record, record, CurrentLoad.RecordSize, recordNumber, errorMode,
                                           CurrentLoad.Mode, failure);
    }
}

// The delimited text request of 560 and 570, after the cursor and position.
struct TTransfer {
    std::string FileName;
    TDelimitedTextOptions Options;
    std::vector<TFieldDesc> Fields;
    bool Progress = false;
};

TTransfer ReadTransfer(TServerThread& thread, TDataCursor& cursor) {
    TFieldReader& request = thread.Request();
    TTransfer transfer;
    const std::string name = request.ReadText();
    transfer.Options.Delimiter = static_cast<char>(request.ReadByte());
    const int32_t count = CheckCount(thread, request.ReadInt16(), MaxFieldCount - 1);
    CheckRequestRoom(thread, count, FieldDescSize);
    transfer.Fields.resize(static_cast<std::size_t>(count));
    for (TFieldDesc& field : transfer.Fields)
        request.ReadBlock(&field, FieldDescSize);
    transfer.Options.DateFormat = request.ReadText();
    transfer.Options.TimeFormat = request.ReadText();
    transfer.Options.DecimalSeparator = static_cast<char>(request.ReadByte());
    transfer.Options.Headers = request.ReadFlag();
    transfer.Progress = request.ReadFlag();
    transfer.Options.HasProgressHandler = transfer.Progress;
    transfer.FileName = ResolveClientFile(thread, cursor.Directory, name);
    InstallCursorCallbacks(thread, cursor, {.Progress = transfer.Progress});
    return transfer;
}

}  // namespace

void BackupRequest(TServerThread& thread) {
    TDataDirectory& database = ReadDatabase(thread);
    EngineSessionOf(thread).CheckRight(database, RightBackupData);
    TFieldReader& request = thread.Request();
    const std::string name = request.ReadText();
    const std::string description = request.ReadText();
    const uint8_t compression = request.ReadByte();
    const std::vector<std::string> tables = ReadTableList(thread);
    const bool progress = request.ReadFlag();
    const bool log = request.ReadFlag();
    const std::string file = ResolveClientFile(thread, database, name);
    TDirectoryCallbacks callbacks(thread, database, progress, log);
    thread.Reply().WriteFlag(database.Backup(file, description, compression, tables, progress, log));
}

void BackupInfoRequest(TServerThread& thread) {
    TDataDirectory& database = ReadDatabase(thread);
    EngineSessionOf(thread).CheckRight(database, RightRestoreData);
    const std::string file = ResolveClientFile(thread, database, thread.Request().ReadText());
    std::string description;
    std::vector<std::string> tables;
    double backupTime = 0;
    const bool read = database.GetBackupInfo(file, description, tables, backupTime);
    TFieldWriter& reply = thread.Reply();
    reply.WriteFlag(read);
    reply.WriteText(description);
    reply.WriteDateTime(backupTime);
    reply.WriteInt32(static_cast<int32_t>(tables.size()));
    for (const std::string& table : tables)
        reply.WriteText(table);
}

void RestoreRequest(TServerThread& thread) {
    TDataDirectory& database = ReadDatabase(thread);
    EngineSessionOf(thread).CheckRight(database, RightRestoreData);
    TFieldReader& request = thread.Request();
    const std::string name = request.ReadText();
    const std::vector<std::string> tables = ReadTableList(thread);
    const bool progress = request.ReadFlag();
    const bool log = request.ReadFlag();
    const std::string file = ResolveClientFile(thread, database, name);
    TDirectoryCallbacks callbacks(thread, database, progress, log);
    thread.Reply().WriteFlag(database.Restore(file, tables, progress, log));
}

void ImportTableRequest(TServerThread& thread) {
    TDataCursor& cursor = ReadOpenCursor(thread);
    CheckCursorRight(thread, cursor, RightInsertData);
    ApplyPosition(thread, cursor);
    const TTransfer transfer = ReadTransfer(thread, cursor);
    cursor.ImportTable(transfer.FileName, transfer.Options, transfer.Fields);
    WriteCursorState(thread, cursor);
}

void ExportTableRequest(TServerThread& thread) {
    TDataCursor& cursor = ReadOpenCursor(thread);
    ApplyPosition(thread, cursor);
    const TTransfer transfer = ReadTransfer(thread, cursor);
    cursor.ExportTable(transfer.FileName, transfer.Options, transfer.Fields);
    WriteCursorState(thread, cursor);
}

void LoadFromStreamRequest(TServerThread& thread) {
    TDataCursor& cursor = ReadOpenCursor(thread);
    CheckCursorRight(thread, cursor, RightInsertData);
    ApplyPosition(thread, cursor);
    TFieldReader& request = thread.Request();
    const int32_t size = request.ReadInt32();
    const std::string_view stream = request.ReadFieldView();
    if (size < 0 || static_cast<int64_t>(stream.size()) != size) thread.Engine().RaiseError(VDB_REMOTEINVREQUEST);
    const bool current = thread.ClientVersion() >= ClientVersionStreamMode;
    const uint8_t mode = current ? request.ReadByte() : StreamModeAppend;
    const bool progress = request.ReadFlag();
    const bool errorCallback = current && request.ReadFlag();
    InstallCursorCallbacks(thread, cursor, {.Progress = progress});
    const bool askClient = errorCallback && mode == StreamModeApply;
    CurrentLoad = {.RecordSize = cursor.GetRecordSize(), .Mode = mode};
    if (askClient) cursor.SetStreamErrorHandler(&thread, &LoadErrorCallback);
    try {
        cursor.LoadFromStream(reinterpret_cast<const uint8_t*>(stream.data()), stream.size(), errorCallback,
                              progress, mode);
    } catch (...) {
        if (askClient) cursor.SetStreamErrorHandler(nullptr, nullptr);
        throw;
    }
    if (askClient) cursor.SetStreamErrorHandler(nullptr, nullptr);
    WriteCursorState(thread, cursor);
}

void SaveToStreamRequest(TServerThread& thread) {
    TDataCursor& cursor = ReadOpenCursor(thread);
    ApplyPosition(thread, cursor);
    TFieldReader& request = thread.Request();
    const uint8_t mode = thread.ClientVersion() >= ClientVersionStreamMode ? request.ReadByte() : StreamModeAppend;
    const bool progress = request.ReadFlag();
    InstallCursorCallbacks(thread, cursor, {.Progress = progress});
    const std::vector<uint8_t> stream = cursor.SaveToStream(progress, mode);
    // The whole image travels in one reply frame.
    if (static_cast<int64_t>(stream.size()) > thread.Server().Environment().MaxFrameSize - StreamReplyOverhead)
        thread.Engine().RaiseError(VDB_SAVESTREAMERROR,
                                   {.TableName = cursor.GetMessageTableName(),
                                    .Message = "the stream is larger than one reply of the server"});
    thread.Reply().WriteInt32(static_cast<int32_t>(stream.size()));
    thread.Reply().WriteField(stream.data(), static_cast<int32_t>(stream.size()));
    WriteCursorState(thread, cursor);
}

}  // namespace vesora
