// The main port's record and lock requests. Records travel whole, as
// buffers of the cursor's record size; a read that reaches either end of the
// table is no failure but its result code. Appends and updates carry the
// contents of the BLOBs the client changed while editing the record.
#include <algorithm>
#include <vector>

#include "engine/core/data_engine.h"
#include "engine/core/field_types.h"
#include "engine/server/data_server.h"
#include "engine/server/main_request_handlers.h"
#include "engine/server/request_support.h"
#include "engine/server/server_thread.h"
#include "engine/tables/data_cursor.h"

namespace vesora {

namespace {

std::vector<uint8_t> ReadRecord(TServerThread& thread, TDataCursor& cursor) {
    return ReadBytes(thread, cursor.GetRecordSize());
}

void WriteRecord(TServerThread& thread, const std::vector<uint8_t>& record) {
    thread.Reply().WriteField(record.data(), static_cast<int32_t>(record.size()));
}

// The BLOBs the client changed: their count, then for each its handle, the
// internal flag its buffer has on the client (one byte, or an int32), its new
// size and, when above 0, its bytes. Each goes into its buffer, with the
// flag, and its handle into the record. The engine's client names a BLOB by
// the number whose negation the record holds; either form is taken. A
// request that ends before the count carries no BLOBs.
void ApplyBlobList(TServerThread& thread, TDataCursor& cursor, std::vector<uint8_t>& record) {
    TFieldReader& request = thread.Request();
    if (request.AtEnd()) return;
    const int32_t count = request.ReadInt32();
    if (count < 0 || count > static_cast<int32_t>(MaxOpenBlobCount))
        thread.Engine().RaiseError(VDB_REMOTEINVREQUEST);
    for (int32_t applied = 0; applied < count; ++applied) {
        const int32_t named = request.ReadInt32();
        const bool internal = request.ReadInt32() != 0;
        const int32_t size = request.ReadInt32();
        if (size < 0 || named == INT32_MIN) thread.Engine().RaiseError(VDB_REMOTEINVREQUEST);
        const std::vector<uint8_t> bytes = size > 0 ? ReadBytes(thread, size) : std::vector<uint8_t>();
        int32_t handle = named > 0 ? -named : named;
        try {
            (void)cursor.CheckBlobHandle(handle);
        } catch (const std::exception&) {
            thread.Engine().RaiseError(VDB_REMOTEINVREQUEST);
        }
        cursor.ReplaceBlobContents(handle, internal, record.data(), bytes.data(), size);
    }
}

// A read: its result code, the state, the record (zeros after a failed read).
void WriteRead(TServerThread& thread, TDataCursor& cursor, int32_t result,
               const std::vector<uint8_t>& record) {
    thread.Reply().WriteInt16(static_cast<int16_t>(result));
    WriteCursorState(thread, cursor);
    WriteRecord(thread, record);
}

void ReadSteps(TServerThread& thread, bool forward) {
    TDataCursor& cursor = ReadOpenCursor(thread);
    ApplyPosition(thread, cursor);
    const int32_t count = thread.Request().ReadInt32();
    const int64_t recordSize = cursor.GetRecordSize();
    // The reply carries every record read: it must fit in one frame.
    if (count < 1 || count > MaxReadCount || count * recordSize > thread.Server().Environment().MaxFrameSize)
        thread.Engine().RaiseError(VDB_REMOTEINVREQUEST);
    // The server cursor runs ahead of the client's copy, which the next
    // request's position puts right.
    if (count > 1) cursor.SetInSync(false);
    std::vector<uint8_t> record(static_cast<std::size_t>(recordSize));
    for (int32_t i = 0; i < count; ++i) {
        const int32_t result =
            forward ? cursor.GetNextRecord(record.data()) : cursor.GetPriorRecord(record.data());
        WriteRead(thread, cursor, result, record);
        if (result != 0) break;
    }
}

}  // namespace

void GetCurRecordRequest(TServerThread& thread) {
    TDataCursor& cursor = ReadOpenCursor(thread);
    ApplyPosition(thread, cursor);
    std::vector<uint8_t> record = ReadRecord(thread, cursor);
    const bool lock = thread.Request().ReadFlag();
    const int32_t result = cursor.GetCurRecord(record.data(), lock);
    WriteRead(thread, cursor, result, record);
}

void CloneCurRecordRequest(TServerThread& thread) {
    TDataCursor& cursor = ReadOpenCursor(thread);
    ApplyPosition(thread, cursor);
    std::vector<uint8_t> record(static_cast<std::size_t>(cursor.GetRecordSize()));
    const int32_t result = cursor.CloneCurRecord(record.data());
    WriteRead(thread, cursor, result, record);
    if (result != 0) return;
    // The clone's BLOBs, opened by the clone, follow with their contents.
    for (const TFieldDesc& field : cursor.FieldDescs()) {
        if (field.DataType != TYPE_BLOB || record[field.Offset] == 0) continue;
        const int32_t size = cursor.GetBlobSize(field.FieldNo, record.data());
        thread.Reply().WriteInt32(size);
        if (size <= 0) continue;
        std::vector<uint8_t> bytes(static_cast<std::size_t>(size));
        int32_t read = 0;
        cursor.ReadBlob(field.FieldNo, record.data(), false, 0, size, bytes.data(), read);
        thread.Reply().WriteField(bytes.data(), read);
    }
}

void GetNextRecordRequest(TServerThread& thread) {
    ReadSteps(thread, true);
}

void GetPriorRecordRequest(TServerThread& thread) {
    ReadSteps(thread, false);
}

void AppendRecordRequest(TServerThread& thread) {
    TDataCursor& cursor = ReadOpenCursor(thread);
    CheckCursorRight(thread, cursor, RightInsertData);
    ApplyPosition(thread, cursor);
    std::vector<uint8_t> record = ReadRecord(thread, cursor);
    const bool reposition = thread.Request().ReadFlag();
    ApplyBlobList(thread, cursor, record);
    cursor.AppendRecord(record.data(), {.Reposition = reposition});
    WriteCursorState(thread, cursor, true);
}

void ModifyRecordRequest(TServerThread& thread) {
    TDataCursor& cursor = ReadOpenCursor(thread);
    CheckCursorRight(thread, cursor, RightUpdateData);
    ApplyPosition(thread, cursor);
    std::vector<uint8_t> record = ReadRecord(thread, cursor);
    const bool unlock = thread.Request().ReadFlag();
    const bool reposition = thread.Request().ReadFlag();
    ApplyBlobList(thread, cursor, record);
    cursor.ModifyRecord(record.data(), {.Unlock = unlock, .Reposition = reposition});
    WriteCursorState(thread, cursor);
}

void DeleteRecordRequest(TServerThread& thread) {
    TDataCursor& cursor = ReadOpenCursor(thread);
    CheckCursorRight(thread, cursor, RightDeleteData);
    ApplyPosition(thread, cursor);
    std::vector<uint8_t> record = ReadRecord(thread, cursor);
    const bool reposition = thread.Request().ReadFlag();
    cursor.DeleteRecord(record.data(), reposition);
    WriteCursorState(thread, cursor);
}

void CancelRecordRequest(TServerThread& thread) {
    ReadOpenCursor(thread).CancelRecord();
}

void FlushBuffersRequest(TServerThread& thread) {
    TDataCursor& cursor = ReadOpenCursor(thread);
    TFieldReader& request = thread.Request();
    TCursorFlushOptions options;
    options.Force = request.ReadFlag();
    options.TrimCaches = request.ReadFlag();
    options.DataChanged = request.ReadFlag();
    options.IndexesChanged = request.ReadFlag();
    options.BlobsChanged = request.ReadFlag();
    cursor.FlushBuffers(options);
}

void FlushOSBuffersRequest(TServerThread& thread) {
    ReadOpenCursor(thread).FlushOSBuffers();
}

void LockTableRequest(TServerThread& thread) {
    TDataCursor& cursor = ReadOpenCursor(thread);
    cursor.LockTable();
    WriteCursorState(thread, cursor);
}

void UnlockTableRequest(TServerThread& thread) {
    ReadOpenCursor(thread).UnlockTable();
}

void UnlockRecordRequest(TServerThread& thread) {
    TDataCursor& cursor = ReadOpenCursor(thread);
    ApplyPosition(thread, cursor);
    cursor.UnlockRecord(thread.Request().ReadInt32());
}

void LockSemaphoreRequest(TServerThread& thread) {
    TDataCursor& cursor = ReadOpenCursor(thread);
    thread.Reply().WriteFlag(cursor.LockSemaphore(thread.Request().ReadInt32()));
}

void UnlockSemaphoreRequest(TServerThread& thread) {
    TDataCursor& cursor = ReadOpenCursor(thread);
    thread.Reply().WriteFlag(cursor.UnlockSemaphore(thread.Request().ReadInt32()));
}

}  // namespace vesora
