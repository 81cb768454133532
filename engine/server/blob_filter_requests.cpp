// The main port's BLOB and filter requests. A BLOB is named by its field and
// the record buffer whose field holds its handle, as the cursor gave it at
// OPENBLOB; the client sends that buffer back with each request. A filter
// is named by the handle ADDEXPRFILTER or ADDCALLBACKFILTER gave; a
// callback filter asks the client about each record it judges, through
// the connection that serves the session at the time.
#include <array>
#include <span>
#include <vector>

#include "engine/core/data_engine.h"
#include "engine/server/data_server.h"
#include "engine/server/main_request_handlers.h"
#include "engine/server/request_support.h"
#include "engine/server/server_session.h"
#include "engine/server/server_thread.h"
#include "engine/expression/exp_token.h"
#include "engine/expression/expression_wire.h"
#include "engine/tables/data_cursor.h"

namespace vesora {

namespace {

// Clients before this version send a filter text (unused) with the options;
// clients up to the second version number the kinds of tree nodes apart;
// clients from the third are told how long an activation took.
constexpr int64_t ClientVersionNoFilterText = 41100;
constexpr int64_t ClientVersionOldTokenKinds = 40500;
constexpr int64_t ClientVersionFilterTime = 40600;
// The largest BLOB a client may make through PUTBLOB or TRUNCATEBLOB.
constexpr int64_t MaxClientBlobSize = int64_t{1} << 30;

struct TBlobAddress {
    int16_t FieldNo = 0;
    std::vector<uint8_t> Record;
};

TBlobAddress ReadBlobAddress(TServerThread& thread, TDataCursor& cursor) {
    TBlobAddress address;
    address.FieldNo = thread.Request().ReadInt16();
    address.Record = ReadBytes(thread, cursor.GetRecordSize());
    return address;
}

void WriteRecord(TServerThread& thread, const std::vector<uint8_t>& record) {
    thread.Reply().WriteField(record.data(), static_cast<int32_t>(record.size()));
}

// The filter of a handle, nullptr for 0 (every filter of the cursor). A
// filter of another cursor is refused by the cursor itself.
TFilter* ReadFilter(TServerThread& thread) {
    const auto handle = static_cast<uint32_t>(thread.Request().ReadInt32());
    if (handle == 0) return nullptr;
    return &HandlesOf(thread).Get<TFilter>(THandleKind::Filter, handle);
}

// The filter's context is the thread serving the session (the session
// points its cursors' handlers at each new connection; none between them).
bool ClientFilter(void* context, int32_t recordSize, const uint8_t* record, int32_t recordNumber) {
    auto* thread = static_cast<TServerThread*>(context);
    return thread != nullptr && thread->CallbackFilter(record, recordSize, recordNumber);
}

}  // namespace

void OpenBlobRequest(TServerThread& thread) {
    TDataCursor& cursor = ReadOpenCursor(thread);
    TBlobAddress blob = ReadBlobAddress(thread, cursor);
    const uint8_t mode = thread.Request().ReadByte();
    const bool tableFields = thread.Request().ReadFlag();
    const int32_t size = cursor.OpenBlob(blob.FieldNo, blob.Record.data(), mode, tableFields, false);
    WriteRecord(thread, blob.Record);
    thread.Reply().WriteInt32(size);
    std::vector<uint8_t> bytes(static_cast<std::size_t>(std::max(size, 0)));
    int32_t read = 0;
    if (size > 0) cursor.ReadBlob(blob.FieldNo, blob.Record.data(), tableFields, 0, size, bytes.data(), read);
    thread.Reply().WriteField(bytes.data(), read);
}

void FreeBlobRequest(TServerThread& thread) {
    TDataCursor& cursor = ReadOpenCursor(thread);
    TBlobAddress blob = ReadBlobAddress(thread, cursor);
    // The engine's client sends its field numbering first, then the caller's flag.
    const bool tableFields = thread.Request().ReadFlag();
    const uint8_t option = thread.Request().ReadByte();
    cursor.FreeBlob(blob.FieldNo, blob.Record.data(), option, tableFields);
}

void FreeAllBlobsRequest(TServerThread& thread) {
    TDataCursor& cursor = ReadOpenCursor(thread);
    cursor.FreeAllBlobs(thread.Request().ReadFlag(), false);
}

void GetBlobRequest(TServerThread& thread) {
    TDataCursor& cursor = ReadOpenCursor(thread);
    TBlobAddress blob = ReadBlobAddress(thread, cursor);
    const int32_t offset = thread.Request().ReadInt32();
    const int32_t count = thread.Request().ReadInt32();
    const bool tableFields = thread.Request().ReadFlag();
    if (offset < 0 || count < 0) thread.Engine().RaiseError(VDB_REMOTEINVREQUEST);
    // No more than the BLOB holds past the offset, and no more than a frame.
    const int64_t size = cursor.GetBlobSize(blob.FieldNo, blob.Record.data(), tableFields);
    const int64_t wanted = std::min<int64_t>(
        {count, std::max<int64_t>(size - offset, 0), thread.Server().Environment().MaxFrameSize});
    std::vector<uint8_t> bytes(static_cast<std::size_t>(wanted));
    int32_t read = 0;
    if (wanted > 0)
        cursor.ReadBlob(blob.FieldNo, blob.Record.data(), tableFields, offset, static_cast<int32_t>(wanted),
                        bytes.data(), read);
    thread.Reply().WriteInt32(read);
    thread.Reply().WriteField(bytes.data(), read);
}

void PutBlobRequest(TServerThread& thread) {
    TDataCursor& cursor = ReadOpenCursor(thread);
    TBlobAddress blob = ReadBlobAddress(thread, cursor);
    const int32_t offset = thread.Request().ReadInt32();
    const int32_t count = thread.Request().ReadInt32();
    if (offset < 0 || count < 0 || int64_t{offset} + count > MaxClientBlobSize)
        thread.Engine().RaiseError(VDB_REMOTEINVREQUEST);
    const std::vector<uint8_t> bytes = ReadBytes(thread, count);
    const bool tableFields = thread.Request().ReadFlag();
    cursor.WriteBlob(blob.FieldNo, blob.Record.data(), tableFields, offset, count, bytes.data());
    WriteRecord(thread, blob.Record);
}

void TruncateBlobRequest(TServerThread& thread) {
    TDataCursor& cursor = ReadOpenCursor(thread);
    TBlobAddress blob = ReadBlobAddress(thread, cursor);
    const int32_t size = thread.Request().ReadInt32();
    const bool tableFields = thread.Request().ReadFlag();
    if (size < 0 || size > MaxClientBlobSize) thread.Engine().RaiseError(VDB_REMOTEINVREQUEST);
    cursor.TruncateBlob(blob.FieldNo, blob.Record.data(), tableFields, size);
    WriteRecord(thread, blob.Record);
}

void GetBlobSizeRequest(TServerThread& thread) {
    TDataCursor& cursor = ReadOpenCursor(thread);
    TBlobAddress blob = ReadBlobAddress(thread, cursor);
    const bool tableFields = thread.Request().ReadFlag();
    thread.Reply().WriteInt32(cursor.GetBlobSize(blob.FieldNo, blob.Record.data(), tableFields));
}

void AddExprFilterRequest(TServerThread& thread) {
    TDataCursor& cursor = ReadOpenCursor(thread);
    TFieldReader& request = thread.Request();
    const int32_t length = request.ReadInt32();
    const std::vector<uint8_t> wire = ReadBytes(thread, length);
    TExpTree tree;
    vdblb::DeserializeExpressionTree(thread.Engine(), std::span<const uint8_t>(wire), tree);
    if (tree == nullptr) thread.Engine().RaiseError(VDB_INVALIDFILTER);
    if (thread.ClientVersion() <= ClientVersionOldTokenKinds) vdblb::ConvertTokenKindsFromOld(tree.get());
    TAddFilterOptions options;
    (void)request.ReadFlag();  // the server's filter always owns its tree
    options.ChainToEarlier = request.ReadFlag();
    if (thread.ClientVersion() < ClientVersionNoFilterText) (void)request.ReadFieldView();
    options.EstimateCosts = request.ReadFlag();
    TFilter* filter = cursor.AddFilterTree(*tree, options);
    uint32_t handle = 0;
    try {
        handle = HandlesOf(thread).Add(THandleKind::Filter, filter);
    } catch (...) {
        cursor.DropFilter(filter);
        throw;
    }
    thread.Reply().WriteInt32(static_cast<int32_t>(handle));
    thread.Reply().WriteByte(filter->OptimizeLevel);
}

void AddCallbackFilterRequest(TServerThread& thread) {
    TDataCursor& cursor = ReadOpenCursor(thread);
    TFieldReader& request = thread.Request();
    TAddFilterOptions options;
    options.ChainToEarlier = request.ReadFlag();
    if (thread.ClientVersion() < ClientVersionNoFilterText) (void)request.ReadFieldView();
    options.EstimateCosts = request.ReadFlag();
    TFilter* filter = cursor.AddFilter(&ClientFilter, &thread, options);
    uint32_t handle = 0;
    try {
        handle = HandlesOf(thread).Add(THandleKind::Filter, filter);
    } catch (...) {
        cursor.DropFilter(filter);
        throw;
    }
    thread.Reply().WriteInt32(static_cast<int32_t>(handle));
}

void DropFilterRequest(TServerThread& thread) {
    TDataCursor& cursor = ReadOpenCursor(thread);
    ApplyPosition(thread, cursor);
    TFilter* filter = ReadFilter(thread);
    TSessionHandles& handles = HandlesOf(thread);
    if (filter == nullptr) {
        std::vector<const TFilter*> dropped;
        for (const auto& each : cursor.GetFilters()) {
            if (handles.InUse(each.get())) thread.Engine().RaiseError(VDB_REMOTEINVREQUEST);
            dropped.push_back(each.get());
        }
        cursor.DropFilter(nullptr);
        for (const TFilter* each : dropped)
            handles.Forget(each);
    } else {
        if (handles.InUse(filter)) thread.Engine().RaiseError(VDB_REMOTEINVREQUEST);
        cursor.DropFilter(filter);
        handles.Forget(filter);
    }
    WriteCursorState(thread, cursor);
}

void ActivateFilterRequest(TServerThread& thread) {
    TDataCursor& cursor = ReadOpenCursor(thread);
    ApplyPosition(thread, cursor);
    cursor.ActivateFilter(ReadFilter(thread));
    if (thread.ClientVersion() >= ClientVersionFilterTime)
        thread.Reply().WriteDateTime(cursor.GetFilterTime());
    WriteCursorState(thread, cursor);
}

void DeactivateFilterRequest(TServerThread& thread) {
    TDataCursor& cursor = ReadOpenCursor(thread);
    ApplyPosition(thread, cursor);
    cursor.DeactivateFilter(ReadFilter(thread));
    WriteCursorState(thread, cursor);
}

}  // namespace vesora
