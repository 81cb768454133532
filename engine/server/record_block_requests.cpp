// The main port's record-block requests: runs of records read with their
// bookmarks so that a client can scroll locally, records refreshed, added,
// updated and deleted by bookmark, each block in one round trip. The server
// cursor works from where it stands; the client reads the cursor's state
// back with every reply.
//
// Every count comes from the client: N x R and N x K are computed in 64-bit
// arithmetic and checked against the bytes the request holds (writes) or the
// largest reply frame (reads) before anything is allocated.
#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <vector>

#include "engine/core/data_engine.h"
#include "engine/core/field_types.h"
#include "engine/server/data_server.h"
#include "engine/server/main_request_handlers.h"
#include "engine/server/request_support.h"
#include "engine/server/server_thread.h"
#include "engine/tables/data_cursor.h"
#include "engine/tables/record_block.h"

namespace vesora {

namespace {

// Room for the reply's fixed values beyond its arrays: result, state, count.
constexpr int64_t BlockReplyOverhead = 4096;

std::size_t Bytes(int32_t count, int32_t size) {
    return static_cast<std::size_t>(count) * static_cast<std::size_t>(size);
}

// A count of records the reply carries whole (reads) or the request carries
// whole (refresh and delete): 0 .. the most one frame holds.
int32_t ReadBlockCount(TServerThread& thread, TDataCursor& cursor) {
    const int64_t count = thread.Request().ReadInt32();
    const int64_t perRecord = static_cast<int64_t>(cursor.GetRecordSize()) + cursor.GetKeySize();
    const int64_t room = thread.Server().Environment().MaxFrameSize - BlockReplyOverhead;
    if (count < 0 || count > MaxReadCount || count * perRecord > room)
        thread.Engine().RaiseError(VDB_REMOTEINVREQUEST);
    return static_cast<int32_t>(count);
}

// An array value of exactly count x size bytes.
std::vector<uint8_t> ReadArray(TServerThread& thread, int32_t count, int32_t size) {
    const std::string_view value = thread.Request().ReadFieldView();
    if (static_cast<int64_t>(value.size()) != static_cast<int64_t>(count) * size)
        thread.Engine().RaiseError(VDB_REMOTEINVREQUEST);
    return {value.begin(), value.end()};
}

// A block read: result, state, count read, the records and their bookmarks.
using TBlockRead = std::function<int32_t(int32_t& count, uint8_t* records, uint8_t* bookmarks)>;

void ServeBlockRead(TServerThread& thread, TDataCursor& cursor, int32_t count, const TBlockRead& read) {
    const int32_t recordSize = cursor.GetRecordSize();
    const int32_t keySize = cursor.GetKeySize();
    std::vector<uint8_t> records(Bytes(std::max(count, 1), recordSize));
    std::vector<uint8_t> bookmarks(Bytes(std::max(count, 1), keySize));
    int32_t filled = count;
    const int32_t result = read(filled, records.data(), bookmarks.data());
    if (filled < 0 || filled > count) filled = 0;
    TFieldWriter& reply = thread.Reply();
    reply.WriteInt16(static_cast<int16_t>(result));
    WriteCursorState(thread, cursor);
    reply.WriteInt32(filled);
    reply.WriteField(records.data(), static_cast<int32_t>(Bytes(filled, recordSize)));
    reply.WriteField(bookmarks.data(), static_cast<int32_t>(Bytes(filled, keySize)));
}

void ServeSimpleRead(TServerThread& thread, int32_t (TDataCursor::*read)(int32_t&, uint8_t*, uint8_t*)) {
    TDataCursor& cursor = ReadOpenCursor(thread);
    const int32_t count = ReadBlockCount(thread, cursor);
    ServeBlockRead(thread, cursor, count, [&](int32_t& n, uint8_t* records, uint8_t* bookmarks) {
        return (cursor.*read)(n, records, bookmarks);
    });
}

// The field values block of an add or update: one value per cursor field,
// its NULL byte and its value (a BLOB's: NULL byte, size, 4 bytes the server
// fills), each BLOB's entry followed by a value with its bytes.
TRecordBlockValues ReadFieldValues(TServerThread& thread, TDataCursor& cursor) {
    TFieldReader& request = thread.Request();
    std::vector<uint8_t> list;
    std::vector<std::vector<uint8_t>> contents;
    for (const TFieldDesc& field : cursor.FieldDescs()) {
        const std::string_view entry = request.ReadFieldView();
        if (static_cast<int64_t>(entry.size()) != 1 + static_cast<int64_t>(RecordBlockValueSize(field)))
            thread.Engine().RaiseError(VDB_REMOTEINVREQUEST);
        const std::size_t at = list.size();
        list.insert(list.end(), entry.begin(), entry.end());
        if (field.DataType != TYPE_BLOB) continue;
        // The place of its content among the BLOBs read so far: the
        // client's 4 bytes there are never taken for anything.
        const auto place = static_cast<int32_t>(contents.size());
        std::memcpy(list.data() + at + 5, &place, 4);
        const std::string_view content = request.ReadFieldView();
        contents.emplace_back(content.begin(), content.end());
    }
    return cursor.UnpackRecordBlockValues(list.data(), list.size(), std::move(contents));
}

void ServeBlockWrite(TServerThread& thread, bool add) {
    TDataCursor& cursor = ReadOpenCursor(thread);
    CheckCursorRight(thread, cursor, add ? RightInsertData : RightUpdateData);
    std::vector<uint8_t> record = ReadBytes(thread, cursor.GetRecordSize());
    std::vector<uint8_t> bookmark = ReadBytes(thread, cursor.GetKeySize());
    const TRecordBlockValues values = ReadFieldValues(thread, cursor);
    int32_t count = 0;
    if (add)
        cursor.AddRecordBlock(count, values, bookmark.data(), record.data());
    else
        cursor.UpdateRecordBlock(count, values, bookmark.data(), record.data());
    WriteCursorState(thread, cursor);
    thread.Reply().WriteInt32(count);
    thread.Reply().WriteField(record.data(), static_cast<int32_t>(record.size()));
    thread.Reply().WriteField(bookmark.data(), static_cast<int32_t>(bookmark.size()));
}

}  // namespace

void ReadNextRecordBlockRequest(TServerThread& thread) {
    ServeSimpleRead(thread, &TDataCursor::ReadNextRecordBlock);
}

void ReadPriorRecordBlockRequest(TServerThread& thread) {
    ServeSimpleRead(thread, &TDataCursor::ReadPriorRecordBlock);
}

void ReadFirstRecordBlockRequest(TServerThread& thread) {
    ServeSimpleRead(thread, &TDataCursor::ReadFirstRecordBlock);
}

void ReadLastRecordBlockRequest(TServerThread& thread) {
    ServeSimpleRead(thread, &TDataCursor::ReadLastRecordBlock);
}

void ReadAbsoluteRecordBlockRequest(TServerThread& thread) {
    TDataCursor& cursor = ReadOpenCursor(thread);
    const int32_t recordNumber = thread.Request().ReadInt32();
    const int32_t count = ReadBlockCount(thread, cursor);
    ServeBlockRead(thread, cursor, count, [&](int32_t& n, uint8_t* records, uint8_t* bookmarks) {
        return cursor.ReadAbsoluteRecordBlock(recordNumber, n, records, bookmarks);
    });
}

void ReadBookmarkRecordBlockRequest(TServerThread& thread) {
    TDataCursor& cursor = ReadOpenCursor(thread);
    TFieldReader& request = thread.Request();
    const int32_t offset = request.ReadInt32();
    std::array<uint8_t, MaxKeySize> bookmark{};
    request.ReadBlock(bookmark.data(), cursor.GetKeySize());
    const bool restore = request.ReadFlag();
    const int32_t count = ReadBlockCount(thread, cursor);
    ServeBlockRead(thread, cursor, count, [&](int32_t& n, uint8_t* records, uint8_t* bookmarks) {
        return cursor.ReadBookmarkRecordBlock(offset, bookmark.data(), n, records, bookmarks, restore);
    });
}

void RefreshRecordBlockRequest(TServerThread& thread) {
    TDataCursor& cursor = ReadOpenCursor(thread);
    const int32_t count = ReadBlockCount(thread, cursor);
    std::vector<uint8_t> records = ReadArray(thread, count, cursor.GetRecordSize());
    std::vector<uint8_t> bookmarks = ReadArray(thread, count, cursor.GetKeySize());
    cursor.RefreshRecordBlock(count, records.data(), bookmarks.data());
    WriteCursorState(thread, cursor);
    thread.Reply().WriteField(records.data(), static_cast<int32_t>(records.size()));
    thread.Reply().WriteField(bookmarks.data(), static_cast<int32_t>(bookmarks.size()));
}

void AddRecordBlockRequest(TServerThread& thread) {
    ServeBlockWrite(thread, true);
}

void UpdateRecordBlockRequest(TServerThread& thread) {
    ServeBlockWrite(thread, false);
}

void DeleteRecordBlockRequest(TServerThread& thread) {
    TDataCursor& cursor = ReadOpenCursor(thread);
    CheckCursorRight(thread, cursor, RightDeleteData);
    const int32_t count = ReadBlockCount(thread, cursor);
    std::vector<uint8_t> records = ReadArray(thread, count, cursor.GetRecordSize());
    std::vector<uint8_t> bookmarks = ReadArray(thread, count, cursor.GetKeySize());
    int32_t deleted = 0;
    cursor.DeleteRecordBlock(count, deleted, bookmarks.data(), records.data());
    WriteCursorState(thread, cursor);
    thread.Reply().WriteInt32(deleted);
    thread.Reply().WriteField(records.data(), static_cast<int32_t>(records.size()));
}

}  // namespace vesora
