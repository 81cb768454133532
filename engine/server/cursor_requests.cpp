// The main port's cursor requests: a cursor is made in one of the session's
// databases, opened on a table, moved, searched and restricted to ranges.
// Requests that carry the client's position bring the cursor there first
// (the client may have read ahead of the server cursor); most replies end
// with the cursor state block.
#include <array>
#include <memory>

#include "engine/core/data_directory.h"
#include "engine/core/data_engine.h"
#include "engine/core/index_file.h"
#include "engine/server/main_request_handlers.h"
#include "engine/server/request_support.h"
#include "engine/server/server_session.h"
#include "engine/server/server_thread.h"
#include "engine/tables/data_cursor.h"

namespace vesora {

namespace {

// Clients from this version get the table password with the description.
constexpr int64_t ClientVersionTablePassword = 41600;

// One bit per right. The test against this mask asks whether at least one of the three is granted,
// so a directory that allows inserting but not deleting still counts as writable.
constexpr uint32_t WriteRightsMask =
    (uint32_t{1} << RightInsertData) | (uint32_t{1} << RightUpdateData) | (uint32_t{1} << RightDeleteData);

void WriteStateOf(TServerThread& thread, TDataCursor& cursor) {
    WriteCursorState(thread, cursor);
}

}  // namespace

// Nothing written here marks where one item ends and the next begins, so the order of the writes
// is the layout the client has to expect. An added item needs a version test like the password's.
void WriteTableDescription(TServerThread& thread, TDataCursor& cursor) {
    TFieldWriter& reply = thread.Reply();
    TDataTable& table = *cursor.Table();
    const bool noWrites = (cursor.Directory.ServerRights & WriteRightsMask) == 0;
    reply.WriteFlag(table.ReadOnly || noWrites);
    reply.WriteFlag(table.ReadOnlyAttribute());
    // One buffer serves the data, index and blob headers in turn, so each must be handed to the
    // reply before the next copy fills it again.
    std::array<uint8_t, TableHeaderSize> header{};
    table.CopyDataHeader(header.data());
    reply.WriteField(header.data(), TableHeaderSize);
    if (thread.ClientVersion() >= ClientVersionTablePassword) reply.WriteText(cursor.GetPassword());
    const int32_t fieldCount = table.GetFieldCount();
    // Field positions run from 1 to the count inclusive. A missing descriptor ends the request
    // with an error, because every position has to yield a full descriptor for the reply to stay
    // in step.
    for (int32_t position = 1; position <= fieldCount; ++position) {
        const TFieldDesc* field = table.GetFieldDesc(position);
        if (field == nullptr) thread.Engine().RaiseError(VDB_REMOTEINVREQUEST);
        reply.WriteField(field, FieldDescSize);
    }
    TIndexFile& indexes = table.GetIndexFile();
    table.CopyIndexHeader(header.data());
    reply.WriteField(header.data(), TableHeaderSize);
    // The bound is inclusive, so one descriptor more than the secondary count goes out: with two
    // secondary indexes, n takes 0, 1 and 2.
    for (int32_t n = 0; n <= indexes.GetSecondaryIndexCount(); ++n)
        reply.WriteField(&indexes.GetIndexDescriptor(n), IndexDescSize);
    // The text index has a number of its own outside the loop, and its descriptor is sent
    // unconditionally, unlike the blob header, which depends on the table having blob fields.
    reply.WriteField(&indexes.GetIndexDescriptor(TextIndex), IndexDescSize);
    if (table.HasBlobFields()) {
        table.CopyBlobHeader(header.data());
        reply.WriteField(header.data(), TableHeaderSize);
    }
}

// The unique_ptr owns the cursor until its handle stands in the reply, so a failing registration
// frees it. After the release only the handle leads to it, and FreeCursorRequest deletes it.
void CreateCursorRequest(TServerThread& thread) {
    TDataDirectory& database = ReadDatabase(thread);
    auto cursor = std::make_unique<TDataCursor>(database);
    const uint32_t handle = HandlesOf(thread).Add(THandleKind::Cursor, cursor.get());
    thread.Reply().WriteInt32(static_cast<int32_t>(handle));
    (void)cursor.release();
}

// The arguments are read first, then the read right, the table name and the closed state are
// checked, all before the cursor is changed. A refused request therefore leaves the cursor's name
// and modes as they were.
void OpenCursorRequest(TServerThread& thread) {
    TDataCursor& cursor = ReadCursor(thread);
    TFieldReader& request = thread.Request();
    const std::string name = request.ReadText();
    const bool exclusive = request.ReadFlag();
    const bool readOnly = request.ReadFlag();
    CheckCursorRight(thread, cursor, RightReadData);
    CheckClientTableName(thread, name);
    if (cursor.IsOpen()) thread.Engine().RaiseError(VDB_REMOTEINVREQUEST);
    cursor.SetTableName(name);
    cursor.Exclusive = exclusive;
    cursor.ReadOnly = readOnly;
    cursor.OpenCursor();
    // The count is read after the open, so 1 means that this cursor is the table's sole user. With
    // a second cursor on the same table the reply holds just the state and the index number.
    if (cursor.Table()->UserCount() == 1) WriteTableDescription(thread, cursor);
    WriteStateOf(thread, cursor);
    thread.Reply().WriteInt16(static_cast<int16_t>(cursor.GetIndexNumber()));
}

// Filters go with the cursor's close; their handles with them.
static void ForgetFilters(TServerThread& thread, TDataCursor& cursor) {
    // Two passes, so that a refusal changes nothing: if the third of three filters is in use, the
    // first two keep their handles as well.
    TSessionHandles& handles = HandlesOf(thread);
    for (const auto& filter : cursor.GetFilters())
        if (handles.InUse(filter.get())) thread.Engine().RaiseError(VDB_REMOTEINVREQUEST);
    for (const auto& filter : cursor.GetFilters())
        handles.Forget(filter.get());
}

// Refused while the cursor is in use or is a statement's result. The filters are forgotten before
// the close, while GetFilters can still list them. The cursor's own handle stays registered, so
// OpenCursorRequest can open it again.
void CloseCursorRequest(TServerThread& thread) {
    uint32_t handle = 0;
    TDataCursor& cursor = ReadCursor(thread, &handle);
    if (HandlesOf(thread).InUse(&cursor) || IsStatementResult(thread, cursor))
        thread.Engine().RaiseError(VDB_REMOTEINVREQUEST);
    ForgetFilters(thread, cursor);
    cursor.CloseCursor(false);
}

// Has the same refusals as closing, and needs no close beforehand because it forgets the filters
// itself. The handle is removed before the delete, so it does not outlive the cursor it names.
void FreeCursorRequest(TServerThread& thread) {
    uint32_t handle = 0;
    TDataCursor& cursor = ReadCursor(thread, &handle);
    if (HandlesOf(thread).InUse(&cursor) || IsStatementResult(thread, cursor))
        thread.Engine().RaiseError(VDB_REMOTEINVREQUEST);
    ForgetFilters(thread, cursor);
    HandlesOf(thread).Remove(THandleKind::Cursor, handle);
    delete &cursor;
}

// The position is applied before the name is read and the index switched, so the switch starts
// from the client's row.
void SetIndexNameRequest(TServerThread& thread) {
    TDataCursor& cursor = ReadOpenCursor(thread);
    ApplyPosition(thread, cursor);
    cursor.SetIndexName(thread.Request().ReadText());
    WriteStateOf(thread, cursor);
}

// The target does not depend on the row the client is on, so no position is applied; the same
// holds for the moves to the end and to a record number.
void SetToBeginRequest(TServerThread& thread) {
    TDataCursor& cursor = ReadOpenCursor(thread);
    cursor.SetToBegin();
    WriteStateOf(thread, cursor);
}

void SetToEndRequest(TServerThread& thread) {
    TDataCursor& cursor = ReadOpenCursor(thread);
    cursor.SetToEnd();
    WriteStateOf(thread, cursor);
}

void SetToRecNoRequest(TServerThread& thread) {
    TDataCursor& cursor = ReadOpenCursor(thread);
    cursor.SetToRecNo(thread.Request().ReadInt32());
    WriteStateOf(thread, cursor);
}

// Each handle is followed by its own position, so the reads must alternate. Both cursors are
// brought to the client's rows before the copy, but the reply carries the state of the first one
// alone.
void SetToCursorRequest(TServerThread& thread) {
    TDataCursor& cursor = ReadOpenCursor(thread);
    ApplyPosition(thread, cursor);
    TDataCursor& other = ReadOpenCursor(thread);
    ApplyPosition(thread, other);
    cursor.SetToCursor(other);
    WriteStateOf(thread, cursor);
}

void RefreshRequest(TServerThread& thread) {
    TDataCursor& cursor = ReadOpenCursor(thread);
    ApplyPosition(thread, cursor);
    cursor.Refresh();
    WriteStateOf(thread, cursor);
}

// The bookmark is itself the target, so no client position is applied. Its length is the cursor's
// key size, which must not exceed MaxKeySize. A bookmark that isn't found gives a false flag, not
// an error.
void SetToBookmarkRequest(TServerThread& thread) {
    TDataCursor& cursor = ReadOpenCursor(thread);
    std::array<uint8_t, MaxKeySize> bookmark{};
    thread.Request().ReadBlock(bookmark.data(), cursor.GetKeySize());
    const bool keepBoundaries = thread.Request().ReadFlag();
    const bool noReadStep = thread.Request().ReadFlag();
    const bool found = cursor.SetToBookmark(bookmark.data(), keepBoundaries, noReadStep);
    thread.Reply().WriteFlag(found);
    WriteStateOf(thread, cursor);
}

// The found flag, the state and, when asked, the record the search left.
static void WriteFound(TServerThread& thread, TDataCursor& cursor, bool found,
                       const std::vector<uint8_t>* record) {
    thread.Reply().WriteFlag(found);
    WriteStateOf(thread, cursor);
    // The pointer alone decides, not the found flag: a search that failed still sends the buffer
    // if the client asked for it.
    if (record != nullptr) thread.Reply().WriteField(record->data(), static_cast<int32_t>(record->size()));
}

void FindRequest(TServerThread& thread) {
    TDataCursor& cursor = ReadOpenCursor(thread);
    ApplyPosition(thread, cursor);
    TFieldReader& request = thread.Request();
    std::array<uint8_t, MaxKeySize> key{};
    request.ReadBlock(key.data(), cursor.GetKeySize());
    // The count comes from the client and is held against MaxKeyFields before the search uses it.
    const int32_t fieldCount = CheckCount(thread, request.ReadInt32(), MaxKeyFields);
    const bool nearest = request.ReadFlag();
    const int16_t partialLength = request.ReadInt16();
    const bool wanted = request.ReadFlag();
    // The buffer is made even when no record is wanted; then both the search and the reply get
    // null in its place, and no record bytes are sent.
    std::vector<uint8_t> record(static_cast<std::size_t>(cursor.GetRecordSize()));
    const bool found = cursor.FindKey(true, key.data(), wanted ? record.data() : nullptr, partialLength,
                                      nearest, fieldCount);
    WriteFound(thread, cursor, found, wanted ? &record : nullptr);
}

void LocateRequest(TServerThread& thread) {
    TDataCursor& cursor = ReadOpenCursor(thread);
    ApplyPosition(thread, cursor);
    TFieldReader& request = thread.Request();
    // The check has to come before the loop below, which uses this count to index an array of
    // MaxKeyFields entries.
    const int16_t fieldCount = static_cast<int16_t>(CheckCount(thread, request.ReadInt16(), MaxKeyFields));
    std::array<uint16_t, MaxKeyFields> numbers{};
    // The whole array is read whatever the count is, two bytes per entry. With a count of 2 only
    // the first two numbers are checked against the table.
    request.ReadBlock(numbers.data(), static_cast<int32_t>(sizeof numbers));
    // Each field must be one of the table's.
    for (int32_t i = 0; i < fieldCount; ++i)
        if (cursor.Table()->FindFieldDesc(numbers[static_cast<std::size_t>(i)]) == nullptr)
            thread.Engine().RaiseError(VDB_REMOTEINVREQUEST);
    // The values to look for arrive as a block of one record's size, not as separate fields.
    std::vector<uint8_t> values = ReadBytes(thread, cursor.GetRecordSize());
    const bool caseInsensitive = request.ReadFlag();
    const int16_t partialLength = request.ReadInt16();
    const bool wanted = request.ReadFlag();
    std::vector<uint8_t> record(static_cast<std::size_t>(cursor.GetRecordSize()));
    const bool found = cursor.Locate(fieldCount, numbers.data(), wanted ? record.data() : nullptr,
                                     partialLength, caseInsensitive, values.data());
    WriteFound(thread, cursor, found, wanted ? &record : nullptr);
}

// Each bound is a full key block followed by its own field count, so the reads alternate. The
// counts are independent: the start may fix two fields and the end only one.
void SetRangeRequest(TServerThread& thread) {
    TDataCursor& cursor = ReadOpenCursor(thread);
    ApplyPosition(thread, cursor);
    TFieldReader& request = thread.Request();
    const int32_t keySize = cursor.GetKeySize();
    std::array<uint8_t, MaxKeySize> start{};
    std::array<uint8_t, MaxKeySize> end{};
    request.ReadBlock(start.data(), keySize);
    const int32_t startFields = CheckCount(thread, request.ReadInt32(), MaxKeyFields);
    request.ReadBlock(end.data(), keySize);
    const int32_t endFields = CheckCount(thread, request.ReadInt32(), MaxKeyFields);
    cursor.SetRange(true, start.data(), startFields, end.data(), endFields);
    WriteStateOf(thread, cursor);
}

// The position is applied while the range still holds; only then is the range lifted.
void ResetRangeRequest(TServerThread& thread) {
    TDataCursor& cursor = ReadOpenCursor(thread);
    ApplyPosition(thread, cursor);
    cursor.ResetRange();
    WriteStateOf(thread, cursor);
}

}  // namespace vesora
