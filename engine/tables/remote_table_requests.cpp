// The remote cursor's whole-table requests (restructure, verify and repair,
// upgrade, empty, optimise, copy, streams, delimited text) and its record
// blocks. Each is
// one request; the server runs the operation on a cursor of its own and
// sends the callbacks the flags asked for while it runs.
//
// Nothing a reply announces is trusted: a count outside what was asked, or
// an array value whose length is not count times the record or key size,
// is VDB_UNCOMPRESS before anything is copied to the caller.
#include <algorithm>
#include <cstring>
#include <limits>

#include "engine/core/data_engine.h"
#include "engine/core/data_session.h"
#include "engine/core/field_types.h"
#include "engine/tables/data_cursor.h"
#include "engine/tables/remote_cursor.h"
#include "platform/os/utf8_text.h"

namespace vesora {

namespace {

// Servers from 4.17 read the stream mode (and the load's last option).
constexpr int32_t ServerVersionStreamMode = 41700;

// count x size as a request or reply length, refused when it does not fit.
int32_t ArrayBytes(TDataEngine& engine, int32_t count, int32_t size) {
    // The limit is tested by division, because multiplying first could already overflow. With a
    // size of 4096 the quotient is 524287, so a count of 524288 is refused: the product would be
    // 2147483648, one past the largest int32_t. A size of zero skips the division and gives a
    // length of 0.
    if (count < 0 || size < 0 || (size > 0 && count > std::numeric_limits<int32_t>::max() / size))
        engine.RaiseError(VDB_OUTOFRANGE);
    return count * size;
}

// One array value of a reply, exactly bytes long.
std::string ReadArray(TRemoteCall& call, int32_t bytes) {
    // The value is taken whole at whatever length the reply gave it, then compared, so callers may
    // copy value.size() bytes into an array sized from the same count without a further bounds
    // check.
    std::string value = call.ReadBytes();
    if (value.size() != static_cast<std::size_t>(bytes)) call.Session.Engine().RaiseError(VDB_UNCOMPRESS);
    return value;
}

}  // namespace

// --- Whole-table requests ----------------------------------------------------------------------------

bool TRemoteCursor::AlterTable(const TTableDefinition& definition, bool suppressBackups) {
    TDataCursor& c = Cursor;
    TRemoteCall call(c.GetSession(), REQUEST_ALTERTABLE);
    Start(call);
    call.AddText(c.TableName_).AddInt32(definition.LocaleID);
    call.AddInt16(static_cast<int16_t>(definition.UserMajorVersion));
    call.AddInt16(static_cast<int16_t>(definition.UserMinorVersion));
    call.AddBool(definition.Encrypted).AddText(definition.Password);
    call.AddText(CutUtf8(definition.Description, MaxDescriptionLength));
    call.AddInt32(definition.IndexPageSize).AddInt32(definition.BlobBlockSize).AddInt32(definition.LastAutoIncValue);
    // Without a stop word list a null pointer goes in, while the space and include characters are
    // passed in either case.
    TDataCursor::AppendTextIndexParams(call, definition.StopWords ? &*definition.StopWords : nullptr,
                                       definition.SpaceChars, definition.IncludeChars);
    call.AddBool(suppressBackups).AddBool(c.ProgressHandler.Installed()).AddBool(c.DataLostHandler.Installed());
    call.AddInt16(static_cast<int16_t>(definition.Fields.size()));
    // Each descriptor goes out as the raw bytes of the structure, so the layout of TFieldDesc in
    // memory is also its layout in the request. The count sent just before tells how many follow.
    for (const TFieldDesc& field : definition.Fields)
        call.Add(&field, FieldDescSize);
    call.AddByte(static_cast<uint8_t>(definition.SecondaryIndexCount));
    // The loop includes slot 0 as well as the secondary indexes, so one more descriptor follows
    // than the count byte says. A SecondaryIndexCount of 2 sends slots 0, 1 and 2, and the text
    // index's descriptor comes after them.
    for (int32_t n = 0; n <= definition.SecondaryIndexCount; ++n)
        call.Add(&definition.Indexes[static_cast<std::size_t>(n)], IndexDescSize);
    call.Add(&definition.Indexes[TextIndex], IndexDescSize);
    // Cleared before the exchange because the server's question is answered while Execute runs. A
    // refusal left from an earlier restructure would otherwise make this one return false.
    DataLossRefused = false;
    Execute(call);
    return !DataLossRefused;
}

bool TRemoteCursor::RepairTable(const TRepairOptions& options) {
    TDataCursor& c = Cursor;
    TRemoteCall call(c.GetSession(), REQUEST_REPAIRTABLE);
    Start(call);
    call.AddText(c.TableName_).AddBool(options.VerifyOnly).AddBool(options.UpgradeMode);
    // The two handler flags stand between the upgrade option and the rebuild option. The values
    // are told apart by position alone, so a new option cannot be slipped in among them without
    // changing what the server reads.
    call.AddBool(c.StepProgressHandler.Installed()).AddBool(c.LogHandler.Installed());
    call.AddBool(options.ForceIndexRebuild);
    Execute(call);
    return call.ReadBool();
}

void TRemoteCursor::UpgradeTable() {
    TDataCursor& c = Cursor;
    TRemoteCall call(c.GetSession(), REQUEST_UPGRADETABLE);
    Start(call);
    call.AddText(c.TableName_).AddBool(c.StepProgressHandler.Installed()).AddBool(c.LogHandler.Installed());
    Execute(call);
}

void TRemoteCursor::EmptyTable() {
    TRemoteCall call(Cursor.GetSession(), REQUEST_EMPTYTABLE);
    Start(call);
    Execute(call);
    // The exchange alone leaves the client's copy of the cursor's state as it was before the table
    // was emptied; this takes over the state that came with the reply.
    Cursor.ReadCursorState();
}

int32_t TRemoteCursor::OptimizeTable(const std::string& indexName, bool suppressBackups) {
    TDataCursor& c = Cursor;
    TRemoteCall call(c.GetSession(), REQUEST_OPTIMIZETABLE);
    Start(call);
    call.AddText(c.TableName_).AddText(indexName).AddBool(suppressBackups).AddBool(c.ProgressHandler.Installed());
    Execute(call);
    return 0;
}

void TRemoteCursor::CopyTable(const std::string& destDatabase, const std::string& destTableName, bool copyIndexes) {
    TDataCursor& c = Cursor;
    TRemoteCall call(c.GetSession(), REQUEST_COPYTABLE);
    Start(call);
    call.AddText(destDatabase).AddText(destTableName).AddBool(copyIndexes).AddBool(c.ProgressHandler.Installed());
    Execute(call);
    c.ReadCursorState();
}

std::vector<uint8_t> TRemoteCursor::SaveToStream(bool hasProgressHandler, uint8_t mode) {
    TDataCursor& c = Cursor;
    TRemoteCall call(c.GetSession(), REQUEST_SAVETOSTREAM);
    // The request starts with the cursor's current key and flags as well as its handle, unlike the
    // restructure and repair requests, which send the handle alone.
    StartAt(call);
    // The byte is left out for older servers, which would take it for the progress flag that
    // follows. A version of 41699 gets the flag only, 41700 gets the mode and then the flag.
    if (c.GetServerVersion() >= ServerVersionStreamMode) call.AddByte(mode);
    call.AddBool(hasProgressHandler);
    Execute(call);
    const int32_t length = call.ReadInt32();
    std::string image = call.ReadBytes();
    // The length is announced as a number of its own beside the image, and the two must agree. An
    // empty image with a length of 0 passes.
    if (length < 0 || static_cast<std::size_t>(length) != image.size())
        c.GetSession().Engine().RaiseError(VDB_UNCOMPRESS);
    // In this reply the cursor's state comes after the image, whereas the record block replies
    // carry it before their arrays. Reading it earlier would take the image's bytes for state.
    c.ReadCursorState();
    return {image.begin(), image.end()};
}

void TRemoteCursor::LoadFromStream(const uint8_t* buffer, std::size_t size, bool reserved, bool hasProgressHandler,
                                   uint8_t mode) {
    TDataCursor& c = Cursor;
    TDataEngine& engine = c.GetSession().Engine();
    // Checked before the narrowing below, since a larger size would turn into a wrong or negative
    // length in the request.
    if (size > static_cast<std::size_t>(std::numeric_limits<int32_t>::max())) engine.RaiseError(VDB_OUTOFRANGE);
    const auto length = static_cast<int32_t>(size);
    // One test governs both optional values, so a server gets either both or neither: length,
    // image, mode, progress flag, reserved for a current one, and length, image, progress flag for
    // an older one.
    const bool current = c.GetServerVersion() >= ServerVersionStreamMode;
    TRemoteCall call(c.GetSession(), REQUEST_LOADFROMSTREAM);
    StartAt(call);
    call.AddInt32(length).Add(buffer, length);
    if (current) call.AddByte(mode);
    call.AddBool(hasProgressHandler);
    if (current) call.AddBool(reserved);
    Execute(call);
    c.ReadCursorState();
}

// --- Record blocks ---------------------------------------------------------------------------------

int32_t TRemoteCursor::ReadRecordBlock(TRequestCode code, int32_t& count, uint8_t* records, uint8_t* bookmarks,
                                       const std::function<void(TRemoteCall&)>& values) {
    TDataCursor& c = Cursor;
    TDataEngine& engine = c.GetSession().Engine();
    const int32_t recordSize = c.RecordSize_;
    const int32_t keySize = c.GetKeySize();
    const int32_t wanted = count;
    // Called for its check only; the product is not used. Once the requested count fits with the
    // larger of the two sizes, none of the multiplications below can overflow, as the number read
    // is never above the number wanted. A negative count is refused here too, before a request is
    // made.
    ArrayBytes(engine, wanted, std::max(recordSize, keySize));
    TRemoteCall call(c.GetSession(), code);
    Start(call);
    // The values particular to one kind of read, such as a record number or a bookmark, go between
    // the handle and the count.
    values(call);
    call.AddInt32(wanted);
    Execute(call);
    // The code is widened without its sign, so one above 32767 stays positive: the 16 bits of -1
    // give 65535. It precedes the cursor's state in the reply and has to be read first.
    const int32_t result = static_cast<uint16_t>(call.ReadInt16());
    c.ReadCursorState();
    const int32_t read = call.ReadInt32();
    // Fewer records than wanted, even none, is a normal answer; the result code tells why.
    if (read < 0 || read > wanted) engine.RaiseError(VDB_UNCOMPRESS);
    // Both arrays are read and measured before either is copied, so a wrong length in the second
    // leaves the caller's buffers and count untouched.
    const std::string readRecords = ReadArray(call, read * recordSize);
    const std::string readKeys = ReadArray(call, read * keySize);
    // Slots the server did not fill are cleared, as a local read leaves them.
    const auto fill = [wanted](uint8_t* array, const std::string& read, int32_t size) {
        if (!read.empty()) std::memcpy(array, read.data(), read.size());
        // With 10 records wanted, 3 read and a record size of 100, 300 bytes are copied and the
        // remaining 700 zeroed. The caller's arrays must therefore have room for the full count
        // asked for, not just for what is read.
        if (wanted * size > static_cast<int32_t>(read.size()))
            std::memset(array + read.size(), 0, static_cast<std::size_t>(wanted * size) - read.size());
    };
    fill(records, readRecords, recordSize);
    fill(bookmarks, readKeys, keySize);
    count = read;
    return result;
}

int32_t TRemoteCursor::ReadFirstRecordBlock(int32_t& count, uint8_t* records, uint8_t* bookmarks) {
    return ReadRecordBlock(REQUEST_READFIRSTRECORDBLOCK, count, records, bookmarks, [](TRemoteCall&) {});
}

// No key is sent, so where the block begins depends on the position the server holds for this
// handle.
int32_t TRemoteCursor::ReadNextRecordBlock(int32_t& count, uint8_t* records, uint8_t* bookmarks) {
    return ReadRecordBlock(REQUEST_READNEXTRECORDBLOCK, count, records, bookmarks, [](TRemoteCall&) {});
}

int32_t TRemoteCursor::ReadPriorRecordBlock(int32_t& count, uint8_t* records, uint8_t* bookmarks) {
    return ReadRecordBlock(REQUEST_READPRIORRECORDBLOCK, count, records, bookmarks, [](TRemoteCall&) {});
}

int32_t TRemoteCursor::ReadLastRecordBlock(int32_t& count, uint8_t* records, uint8_t* bookmarks) {
    return ReadRecordBlock(REQUEST_READLASTRECORDBLOCK, count, records, bookmarks, [](TRemoteCall&) {});
}

int32_t TRemoteCursor::ReadAbsoluteRecordBlock(int32_t recordNumber, int32_t& count, uint8_t* records,
                                               uint8_t* bookmarks) {
    // The lambda may capture by reference because it is run inside ReadRecordBlock, before this
    // method returns.
    return ReadRecordBlock(REQUEST_READABSOLUTERECORDBLOCK, count, records, bookmarks,
                           [&](TRemoteCall& call) { call.AddInt32(recordNumber); });
}

int32_t TRemoteCursor::ReadBookmarkRecordBlock(int32_t offset, const uint8_t* bookmark, int32_t& count,
                                               uint8_t* records, uint8_t* bookmarks, bool restore) {
    // The bookmark must hold GetKeySize() bytes, as that many are sent whatever the offset is.
    return ReadRecordBlock(REQUEST_READBOOKMARKRECORDBLOCK, count, records, bookmarks, [&](TRemoteCall& call) {
        call.AddInt32(offset).Add(bookmark, Cursor.GetKeySize()).AddBool(restore);
    });
}

void TRemoteCursor::RefreshRecordBlock(int32_t count, uint8_t* records, uint8_t* bookmarks) {
    TDataCursor& c = Cursor;
    TDataEngine& engine = c.GetSession().Engine();
    // Both lengths are worked out once and used for the request as well as the reply: 3 records of
    // 100 bytes with keys of 20 send 300 and 60 bytes and must get exactly 300 and 60 back.
    const int32_t recordBytes = ArrayBytes(engine, count, c.RecordSize_);
    const int32_t keyBytes = ArrayBytes(engine, count, c.GetKeySize());
    TRemoteCall call(c.GetSession(), REQUEST_REFRESHRECORDBLOCK);
    Start(call);
    call.AddInt32(count).Add(records, recordBytes).Add(bookmarks, keyBytes);
    Execute(call);
    c.ReadCursorState();
    const std::string readRecords = ReadArray(call, recordBytes);
    const std::string readKeys = ReadArray(call, keyBytes);
    // For an empty block the caller may have no arrays at all, and memcpy must not be given a null
    // pointer even for zero bytes.
    if (count > 0) {
        std::memcpy(records, readRecords.data(), readRecords.size());
        std::memcpy(bookmarks, readKeys.data(), readKeys.size());
    }
}

void TRemoteCursor::DeleteRecordBlock(int32_t count, int32_t& deleted, uint8_t* bookmarks, uint8_t* records) {
    TDataCursor& c = Cursor;
    TDataEngine& engine = c.GetSession().Engine();
    const int32_t recordBytes = ArrayBytes(engine, count, c.RecordSize_);
    const int32_t keyBytes = ArrayBytes(engine, count, c.GetKeySize());
    TRemoteCall call(c.GetSession(), REQUEST_DELETERECORDBLOCK);
    Start(call);
    // The records go before the bookmarks, the reverse of this method's parameter order. Both are
    // plain byte pointers, so the compiler would not notice them being swapped.
    call.AddInt32(count).Add(records, recordBytes).Add(bookmarks, keyBytes);
    Execute(call);
    c.ReadCursorState();
    const int32_t done = call.ReadInt32();
    if (done < 0 || done > count) engine.RaiseError(VDB_UNCOMPRESS);
    // The records come back for the whole block even when fewer were deleted: with 5 asked and 3
    // done, all 5 are expected. No bookmarks are returned, so the caller's stay as they were.
    const std::string readRecords = ReadArray(call, recordBytes);
    if (count > 0) std::memcpy(records, readRecords.data(), readRecords.size());
    // Set last, so a reply refused above leaves the caller's number unchanged.
    deleted = done;
}

// The add and update blocks: the record and its bookmark, then each field's
// entry of the packed value list as a value of its own, a BLOB's entry
// followed by a value holding its content.
void TRemoteCursor::WriteRecordBlock(TRequestCode code, int32_t& count, const TRecordBlockValues& values,
                                     uint8_t* bookmark, uint8_t* record) {
    TDataCursor& c = Cursor;
    TDataEngine& engine = c.GetSession().Engine();
    // The list is one run of bytes with the entries in the order of the field descriptors, and the
    // BLOB contents are a separate list in the same order. The loop below walks both and depends
    // on that order.
    const TPackedRecordBlockValues packed = c.PackRecordBlockValues(values);
    TRemoteCall call(c.GetSession(), code);
    Start(call);
    call.Add(record, c.RecordSize_).Add(bookmark, c.GetKeySize());
    std::size_t at = 0;
    std::size_t blob = 0;
    for (const TFieldDesc& field : c.FieldDescs()) {
        // An entry is one leading byte and then the value, so a field with a 4-byte value takes 5
        // bytes and the next entry starts 5 further on. This size has to match the packing, or
        // every later field is cut at the wrong place.
        const auto size = static_cast<int32_t>(1 + RecordBlockValueSize(field));
        call.Add(packed.List.data() + at, size);
        at += static_cast<std::size_t>(size);
        if (field.DataType != TYPE_BLOB) continue;
        // The BLOB counter moves on only for BLOB fields, so it is independent of the field's own
        // number: the first BLOB uses content 0 even if it is the fourth field.
        const std::vector<uint8_t>& content = packed.BlobContents[blob++];
        call.Add(content.data(), ArrayBytes(engine, static_cast<int32_t>(content.size()), 1));
    }
    Execute(call);
    c.ReadCursorState();
    const int32_t done = call.ReadInt32();
    // Zero is a valid answer for a record that was not stored. The record and key are still copied
    // back below, so the caller can see the outcome.
    if (done < 0 || done > 1) engine.RaiseError(VDB_UNCOMPRESS);
    const std::string readRecord = ReadArray(call, c.RecordSize_);
    const std::string readKey = ReadArray(call, c.GetKeySize());
    std::memcpy(record, readRecord.data(), readRecord.size());
    std::memcpy(bookmark, readKey.data(), readKey.size());
    count = done;
}

void TRemoteCursor::AddRecordBlock(int32_t& count, const TRecordBlockValues& values, uint8_t* bookmark,
                                   uint8_t* record) {
    // The incoming value of count is not sent or read; it only receives the outcome.
    WriteRecordBlock(REQUEST_ADDRECORDBLOCK, count, values, bookmark, record);
}

void TRemoteCursor::UpdateRecordBlock(int32_t& count, const TRecordBlockValues& values, uint8_t* bookmark,
                                      uint8_t* record) {
    WriteRecordBlock(REQUEST_UPDATERECORDBLOCK, count, values, bookmark, record);
}

// --- Delimited text ----------------------------------------------------------------------------------

// The import and export: the file lies on the server. The reply carries
// only the cursor's state: the number given back is the change of the
// record count (import) or the records the cursor sees (export).
int32_t TRemoteCursor::TransferTable(TRequestCode code, const std::string& fileName,
                                     const TDelimitedTextOptions& options, const std::vector<TFieldDesc>& fields) {
    TDataCursor& c = Cursor;
    // Refused before anything is sent; the largest list accepted has MaxStreamFields - 1 fields.
    if (fields.size() > static_cast<std::size_t>(MaxStreamFields - 1)) c.RaiseCursorError(VDB_OUTOFRANGE);
    // Taken before the exchange because ReadCursorState replaces the count this is compared with.
    const int32_t before = c.GetRecordCount();
    TRemoteCall call(c.GetSession(), code);
    StartAt(call);
    call.AddText(fileName).AddByte(static_cast<uint8_t>(options.Delimiter));
    call.AddInt16(static_cast<int16_t>(fields.size()));
    for (const TFieldDesc& field : fields)
        call.Add(&field, FieldDescSize);
    call.AddText(options.DateFormat).AddText(options.TimeFormat);
    call.AddByte(static_cast<uint8_t>(options.DecimalSeparator));
    // Either source is enough to ask for progress callbacks: the options of this call or a handler
    // installed on the cursor.
    call.AddBool(options.Headers).AddBool(options.HasProgressHandler || c.ProgressHandler.Installed());
    Execute(call);
    c.ReadCursorState();
    // An import that takes the count from 120 to 150 gives 30, while an export from a cursor that
    // sees 150 records gives 150.
    return code == REQUEST_IMPORTTABLE ? c.GetRecordCount() - before : c.GetRecordCount();
}

int32_t TRemoteCursor::ImportTable(const std::string& fileName, const TDelimitedTextOptions& options,
                                   const std::vector<TFieldDesc>& fields) {
    return TransferTable(REQUEST_IMPORTTABLE, fileName, options, fields);
}

int32_t TRemoteCursor::ExportTable(const std::string& fileName, const TDelimitedTextOptions& options,
                                   const std::vector<TFieldDesc>& fields) {
    return TransferTable(REQUEST_EXPORTTABLE, fileName, options, fields);
}

}  // namespace vesora
