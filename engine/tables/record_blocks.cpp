// The block operations of a cursor: runs of records read with their
// bookmarks, records refreshed by bookmark, and records added, updated or
// deleted from value lists, each in one request of a remote client. The
// server runs them on its own local cursor, which it first brings back to
// where the client believes it stands (SyncPosition).
//
// Reads report the view's edges by result code and never raise for them.
// A record that fails to be added or updated gives back every BLOB it
// opened: on a server, BLOBs left open by failed records would fill the
// cursor's table of open BLOBs and stop every later post.
// Refresh, add, update and delete blocks never raise for an engine error of
// one record: the error's code goes into that record's outcome and the block
// goes on; anything outside the engine's errors passes on.
#include <algorithm>
#include <cstring>
#include <optional>

#include "engine/core/data_engine.h"
#include "engine/core/engine_error.h"
#include "engine/core/field_types.h"
#include "engine/tables/data_cursor.h"
#include "engine/tables/local_cursor.h"

namespace vesora {

namespace {

// Writes status first, then the code if there is one. With std::nullopt the four bytes after the
// status keep what the buffer already holds, which is how a caller leaves the record's link in
// place.
void SetOutcome(uint8_t* record, uint8_t status, std::optional<int32_t> code) {
    record[0] = status;
    // The code goes in by memcpy because record + 1 need not be aligned for an int32.
    if (code) std::memcpy(record + 1, &*code, 4);
}

int32_t ErrorCodeOf(const EVdbEngineError& error) { return static_cast<int32_t>(TDataEngine::GetExceptionCode(error)); }

}  // namespace

uint8_t GetRecordBlockStatus(const uint8_t* record) { return record[0]; }

// The result is an error code only where the status calls for one. For a refreshed record with
// status 0 the same four bytes are the record's link, so look at GetRecordBlockStatus first.
int32_t GetRecordBlockCode(const uint8_t* record) {
    int32_t code = 0;
    std::memcpy(&code, record + 1, 4);
    return code;
}

// The flag byte is left out, so a BLOB gives 9 - 1 = 8: four bytes of length and four of place.
// Code that walks the list has to add 1 for each entry.
int32_t RecordBlockValueSize(const TFieldDesc& field) {
    return field.DataType == TYPE_BLOB ? RecordBlockBlobEntrySize - 1 : field.DataSize;
}

// --- The cursor's operations ---------------------------------------------------------------------------------

int32_t TDataCursor::ReadFirstRecordBlock(int32_t& count, uint8_t* records, uint8_t* bookmarks) {
    // On entry count is the number of entries the buffers can take, and on return the number read.
    // For a local cursor, records needs count times the record size and bookmarks count times the
    // key size, since entries are placed by index.
    return Backend_->ReadFirstRecordBlock(count, records, bookmarks);
}

int32_t TDataCursor::ReadNextRecordBlock(int32_t& count, uint8_t* records, uint8_t* bookmarks) {
    return Backend_->ReadNextRecordBlock(count, records, bookmarks);
}

int32_t TDataCursor::ReadPriorRecordBlock(int32_t& count, uint8_t* records, uint8_t* bookmarks) {
    return Backend_->ReadPriorRecordBlock(count, records, bookmarks);
}

int32_t TDataCursor::ReadLastRecordBlock(int32_t& count, uint8_t* records, uint8_t* bookmarks) {
    return Backend_->ReadLastRecordBlock(count, records, bookmarks);
}

int32_t TDataCursor::ReadAbsoluteRecordBlock(int32_t recordNumber, int32_t& count, uint8_t* records,
                                             uint8_t* bookmarks) {
    return Backend_->ReadAbsoluteRecordBlock(recordNumber, count, records, bookmarks);
}

int32_t TDataCursor::ReadBookmarkRecordBlock(int32_t offset, const uint8_t* bookmark, int32_t& count,
                                             uint8_t* records, uint8_t* bookmarks, bool restore) {
    // The offset counts from the bookmark's record: 0 starts the block on that record itself, 1 on
    // the one after it.
    return Backend_->ReadBookmarkRecordBlock(offset, bookmark, count, records, bookmarks, restore);
}

void TDataCursor::RefreshRecordBlock(int32_t count, uint8_t* records, uint8_t* bookmarks) {
    Backend_->RefreshRecordBlock(count, records, bookmarks);
}

void TDataCursor::AddRecordBlock(int32_t& count, const TRecordBlockValues& values, uint8_t* bookmark,
                                 uint8_t* record) {
    // Here count is only a result: a local cursor sets it to 1 if the record was added and to 0 if
    // it was not. The reason for a failure is in the record's outcome.
    Backend_->AddRecordBlock(count, values, bookmark, record);
}

void TDataCursor::UpdateRecordBlock(int32_t& count, const TRecordBlockValues& values, uint8_t* bookmark,
                                    uint8_t* record) {
    Backend_->UpdateRecordBlock(count, values, bookmark, record);
}

void TDataCursor::DeleteRecordBlock(int32_t count, int32_t& deleted, uint8_t* bookmarks, uint8_t* records) {
    Backend_->DeleteRecordBlock(count, deleted, bookmarks, records);
}

void TDataCursor::SyncPosition(const uint8_t* bookmark, bool bof, bool eof) {
    // Once in step, the cursor keeps its own position and the arguments are ignored until InSync
    // is cleared again.
    if (InSync) return;
    Bof = bof;
    Eof = eof;
    std::array<uint8_t, MaxKeySize> own{};
    GetBookmark(own.data());
    // The move is made only when the cursor's own bookmark differs from the one given.
    if (CompareBookmarks(own.data(), bookmark) != 0) SetToBookmark(bookmark, true, false);
    // Set last, so that an error raised while positioning leaves the flag false and the next call
    // tries again.
    InSync = true;
}

// --- Value lists ----------------------------------------------------------------------------------------------

TPackedRecordBlockValues TDataCursor::PackRecordBlockValues(const TRecordBlockValues& values) const {
    // Values are matched to fields by index alone, so the list needs exactly one entry per field,
    // including the fields that become NULL.
    if (values.size() != Fields.size()) RaiseCursorError(VDB_OUTOFRANGE);
    TPackedRecordBlockValues packed;
    for (std::size_t i = 0; i < Fields.size(); ++i) {
        const TFieldDesc& field = Fields[i];
        const TRecordBlockValue& value = values[i];
        packed.List.push_back(value.HasValue ? 1 : 0);
        if (field.DataType == TYPE_BLOB) {
            // The length travels as an int32, so larger content is refused before the cast below
            // could change its value.
            if (value.Bytes.size() > static_cast<std::size_t>(INT32_MAX))
                RaiseCursorError(VDB_INVALIDBLOBLEN, field.GetName());
            const auto length = static_cast<int32_t>(value.Bytes.size());
            // The place is the number of contents collected so far. With a 4-byte field followed
            // by a BLOB of 10 bytes, the list takes 5 + 9 = 14 bytes and the BLOB's entry holds
            // length 10 and place 0.
            const auto place = static_cast<int32_t>(packed.BlobContents.size());
            const auto* l = reinterpret_cast<const uint8_t*>(&length);
            const auto* p = reinterpret_cast<const uint8_t*>(&place);
            packed.List.insert(packed.List.end(), l, l + 4);
            packed.List.insert(packed.List.end(), p, p + 4);
            // Pushed even when the content is empty, so that each BLOB entry has a content of its
            // own and the places stay consecutive.
            packed.BlobContents.push_back(value.Bytes);
            continue;
        }
        const std::size_t size = field.DataSize;
        if (value.HasValue && value.Bytes.size() != size) RaiseCursorError(VDB_OUTOFRANGE, field.GetName());
        // A NULL still fills the field's physical size, with zeros. The entries carry no size of
        // their own, so a reader finds the next one only if each has its fixed width.
        if (value.HasValue)
            packed.List.insert(packed.List.end(), value.Bytes.begin(), value.Bytes.end());
        else
            packed.List.insert(packed.List.end(), size, 0);
    }
    return packed;
}

TRecordBlockValues TDataCursor::UnpackRecordBlockValues(const uint8_t* list, std::size_t length,
                                                        std::vector<std::vector<uint8_t>> blobContents) const {
    // The checks below rely on this call raising: the code after each of them uses the value just
    // checked.
    auto bad = [&] { RaiseCursorError(VDB_REMOTEINVREQUEST); };
    TRecordBlockValues values(Fields.size());
    std::size_t at = 0;
    // Marks the contents already handed out. A content is moved into its value, so a second entry
    // naming the same place would find it emptied.
    std::vector<bool> used(blobContents.size(), false);
    for (std::size_t i = 0; i < Fields.size(); ++i) {
        const TFieldDesc& field = Fields[i];
        const auto size = static_cast<std::size_t>(RecordBlockValueSize(field));
        // Checked before any byte of the entry is read. As at advances only after this check, it
        // stays at or below length and the subtraction cannot wrap. For a list of 14 bytes with a
        // 4-byte field and a BLOB, 14 and then 9 bytes remain, against 5 and 9 needed.
        if (length - at < size + 1 || at > length) bad();
        TRecordBlockValue& value = values[i];
        value.HasValue = list[at] != 0;
        const uint8_t* data = list + at + 1;
        at += size + 1;
        if (field.DataType != TYPE_BLOB) {
            // The filler bytes of a NULL are skipped and Bytes stays empty.
            if (value.HasValue) value.Bytes.assign(data, data + size);
            continue;
        }
        int32_t contentLength = 0;
        int32_t place = 0;
        std::memcpy(&contentLength, data, 4);
        std::memcpy(&place, data + 4, 4);
        // The place is tested for sign, range and earlier use before it serves as an index.
        if (place < 0 || static_cast<std::size_t>(place) >= blobContents.size() || used[static_cast<std::size_t>(place)])
            bad();
        auto& content = blobContents[static_cast<std::size_t>(place)];
        // The length given in the list must agree with the size of the content that arrived.
        if (contentLength < 0 || content.size() != static_cast<std::size_t>(contentLength)) bad();
        used[static_cast<std::size_t>(place)] = true;
        value.Bytes = std::move(content);
    }
    // Bytes left over after the last field mean that the list was not packed for this cursor's
    // fields, so the whole list is refused.
    if (at != length) bad();
    return values;
}

// --- The local cores ---------------------------------------------------------------------------------------

void TDataCursor::TakeBlockEntry(int32_t entry, uint8_t* records, uint8_t* bookmarks) const {
    // Both factors are widened before multiplying, so the offset is not computed in 32 bits. Entry
    // 3 of records of 100 bytes starts at byte 300.
    std::memcpy(records + static_cast<std::size_t>(entry) * static_cast<std::size_t>(RecordSize_), CurrentRecord.data(),
                static_cast<std::size_t>(RecordSize_));
    GetBookmark(bookmarks + static_cast<std::size_t>(entry) * static_cast<std::size_t>(GetKeySize()));
}

// Used for the entry at which a read met the edge of the view, so that it does not show what the
// buffer held before. Entries beyond it are not touched.
void TDataCursor::ClearBlockEntry(int32_t entry, uint8_t* records, uint8_t* bookmarks) const {
    ClearRecord(records + static_cast<std::size_t>(entry) * static_cast<std::size_t>(RecordSize_));
    ClearBookmark(bookmarks + static_cast<std::size_t>(entry) * static_cast<std::size_t>(GetKeySize()));
}

// Fills entries first to last, both inclusive, stepping before each read, so the cursor must stand
// one record before the first one wanted. On return last is the last entry filled. With entries 0
// to 4 asked for and three records left, 0 to 2 are filled, 3 is cleared, last becomes 2 and the
// result is VDB_EOF. If nothing was filled, last is first - 1.
int32_t TDataCursor::ReadNextRecords(int32_t first, int32_t& last, uint8_t* records, uint8_t* bookmarks) {
    int32_t result = 0;
    int32_t filled = first - 1;
    for (int32_t entry = first; entry <= last; ++entry) {
        // From before the first record the step is GoFirst, not a move by one. If the cursor is
        // already at Eof neither branch runs, and the test below ends the block.
        if (Bof) {
            GoFirst();
            ReadCurrentRecord(DirectionForward);
            SkipToVisible(DirectionForward);
        } else if (!Eof) {
            MoveBy(1);
            ReadCurrentRecord(DirectionForward);
            SkipToVisible(DirectionForward);
        }
        if (Eof) {
            ClearBlockEntry(entry, records, bookmarks);
            result = VDB_EOF;
            break;
        }
        TakeBlockEntry(entry, records, bookmarks);
        filled = entry;
    }
    last = filled;
    return result;
}

// Fills the buffers from the back while walking backward, so the records end up in view order.
// With compact, a block cut short is moved to the front. For a count of 5 and three records before
// the cursor, entries 4, 3 and 2 are filled and entry 1 is cleared. Entries 2 to 4 then move to 0
// to 2, count becomes 3 and the result is VDB_BOF.
int32_t TDataCursor::ReadPriorRecords(int32_t& count, uint8_t* records, bool compact, uint8_t* bookmarks) {
    int32_t result = 0;
    int32_t filled = 0;
    for (int32_t entry = count - 1; entry >= 0; --entry) {
        if (Eof) {
            GoLast();
            ReadCurrentRecord(DirectionBackward);
            SkipToVisible(DirectionBackward);
        } else if (!Bof) {
            MoveBy(-1);
            ReadCurrentRecord(DirectionBackward);
            SkipToVisible(DirectionBackward);
        }
        if (Bof) {
            ClearBlockEntry(entry, records, bookmarks);
            result = VDB_BOF;
            break;
        }
        TakeBlockEntry(entry, records, bookmarks);
        ++filled;
    }
    if (filled < count && compact && filled > 0) {
        const auto recordSize = static_cast<std::size_t>(RecordSize_);
        const auto keySize = static_cast<std::size_t>(GetKeySize());
        const auto from = static_cast<std::size_t>(count - filled);
        // Source and target can overlap, as entry 2 does when entries 2 to 4 move to 0 to 2, so
        // memmove is needed. The bookmarks move by the same number of entries to stay paired with
        // their records.
        std::memmove(records, records + from * recordSize, static_cast<std::size_t>(filled) * recordSize);
        std::memmove(bookmarks, bookmarks + from * keySize, static_cast<std::size_t>(filled) * keySize);
    }
    count = filled;
    return result;
}

// Turns a 1-based position in the field list into the number the field and BLOB methods are called
// with. The two differ only when NumberedFields is set.
int32_t TDataCursor::CursorFieldNumber(int32_t position) const {
    return NumberedFields ? GetFieldDescAt(position).FieldNo : position;
}

// Applies one value per field to the record buffer. It may raise halfway with BLOBs already
// opened. It does not release them itself: AddRecordBlock and UpdateRecordBlock do so in their
// handlers.
void TDataCursor::SetRecordFromBlockValues(const TRecordBlockValues& values, uint8_t* record) {
    if (values.size() != Fields.size()) RaiseCursorError(VDB_OUTOFRANGE);
    for (int32_t position = 1; position <= GetFieldCount(); ++position) {
        const TFieldDesc& field = GetFieldDescAt(position);
        const TRecordBlockValue& value = values[static_cast<std::size_t>(position - 1)];
        const int32_t number = CursorFieldNumber(position);
        if (field.DataType == TYPE_BLOB) {
            OpenBlob(number, record, BlobWrite);
            // Old content is cut to nothing before any write, so a NULL or empty value leaves an
            // empty BLOB and a shorter content keeps no tail of the old one.
            TruncateBlob(number, record, false, 0);
            if (value.HasValue && !value.Bytes.empty()) {
                if (value.Bytes.size() > static_cast<std::size_t>(INT32_MAX))
                    RaiseCursorError(VDB_INVALIDBLOBLEN, field.GetName());
                WriteBlob(number, record, false, 0, static_cast<int32_t>(value.Bytes.size()), value.Bytes.data());
            }
            continue;
        }
        // SetFieldValue gets a bare pointer and no length, so the size has to be checked here.
        if (value.HasValue && value.Bytes.size() != field.DataSize) RaiseCursorError(VDB_OUTOFRANGE, field.GetName());
        SetFieldValue(number, record, value.HasValue ? value.Bytes.data() : nullptr);
    }
}

// --- Local cursors -----------------------------------------------------------------------------------------

int32_t TLocalCursor::ReadFirstRecordBlock(int32_t& count, uint8_t* records, uint8_t* bookmarks) {
    TDataCursor& c = Cursor;
    TDataCursor::TReadStep read(c);
    c.GoFirst();
    // ReadNextRecords steps forward before it reads, so the cursor is first put before the first
    // record. Without this the block could begin with the second.
    c.MoveBy(-1);
    int32_t last = count - 1;
    const int32_t result = c.ReadNextRecords(0, last, records, bookmarks);
    count = last + 1;
    read.Finish();
    return result;
}

int32_t TLocalCursor::ReadNextRecordBlock(int32_t& count, uint8_t* records, uint8_t* bookmarks) {
    TDataCursor& c = Cursor;
    TDataCursor::TReadStep read(c);
    // ReadNextRecords takes an inclusive index: a count of 10 goes in as 9, and a last of 6 comes
    // back as a count of 7. The read goes on from wherever the cursor stands.
    int32_t last = count - 1;
    const int32_t result = c.ReadNextRecords(0, last, records, bookmarks);
    count = last + 1;
    read.Finish();
    return result;
}

int32_t TLocalCursor::ReadPriorRecordBlock(int32_t& count, uint8_t* records, uint8_t* bookmarks) {
    TDataCursor& c = Cursor;
    TDataCursor::TReadStep read(c);
    const int32_t result = c.ReadPriorRecords(count, records, true, bookmarks);
    read.Finish();
    return result;
}

int32_t TLocalCursor::ReadLastRecordBlock(int32_t& count, uint8_t* records, uint8_t* bookmarks) {
    TDataCursor& c = Cursor;
    TDataCursor::TReadStep read(c);
    c.GoLast();
    // Mirrors ReadFirstRecordBlock: ReadPriorRecords steps back before it reads, so the cursor is
    // put after the last record. The view's last record then lands in the last entry filled.
    c.MoveBy(1);
    const int32_t result = c.ReadPriorRecords(count, records, true, bookmarks);
    read.Finish();
    return result;
}

int32_t TLocalCursor::ReadAbsoluteRecordBlock(int32_t recordNumber, int32_t& count, uint8_t* records,
                                              uint8_t* bookmarks) {
    TDataCursor& c = Cursor;
    TDataCursor::TReadStep read(c);
    if (c.ResultSet && c.SourceTable) {
        const int32_t visible = c.GetRecordCount();
        // The move starts from the nearer end of the view to keep it short.
        if (recordNumber > visible / 2) {
            c.GoLast();
            c.MoveBy(recordNumber - visible);
        } else {
            c.GoFirst();
            c.MoveBy(recordNumber - 1);
        }
    } else {
        c.SetRecNo(recordNumber);
        c.ReadCurrentRecord(DirectionForward);
        c.SkipToVisible(DirectionForward);
    }
    int32_t last = count - 1;
    const int32_t result = c.ReadNextRecords(0, last, records, bookmarks);
    count = last + 1;
    read.Finish();
    return result;
}

int32_t TLocalCursor::ReadBookmarkRecordBlock(int32_t offset, const uint8_t* bookmark, int32_t& count,
                                              uint8_t* records, uint8_t* bookmarks, bool restore) {
    TDataCursor& c = Cursor;
    TDataCursor::TReadStep read(c);
    // A bookmark that finds no record gives an empty block with VDB_EOF, not an error. The read
    // step is finished on this path too.
    if (!SetToBookmark(bookmark, false, true)) {
        count = 0;
        read.Finish();
        return VDB_EOF;
    }
    // One less than the offset, because ReadNextRecords makes the last step itself. Offset 0 moves
    // by -1 and then steps onto the bookmark's record; offset 3 moves by 2 and steps onto the
    // third record after it.
    c.MoveBy(offset - 1);
    // With Eof still set, ReadNextRecords would not move and would report the end at once.
    c.Eof = false;
    int32_t last = count - 1;
    const int32_t result = c.ReadNextRecords(0, last, records, bookmarks);
    count = last + 1;
    // Without restore the cursor stays where the reading ended. With it, the cursor goes back to
    // the bookmark after the block is filled.
    if (restore) SetToBookmark(bookmark, true, true);
    read.Finish();
    return result;
}

void TLocalCursor::RefreshRecordBlock(int32_t count, uint8_t* records, uint8_t* bookmarks) {
    TDataCursor& c = Cursor;
    // Done once, before the read step is opened, so that the whole block is read after the same
    // refresh.
    if (!c.GetSession().StrictChangeDetection()) c.Refresh();
    TDataCursor::TReadStep read(c);
    const auto recordSize = static_cast<std::size_t>(c.RecordSize_);
    const auto keySize = static_cast<std::size_t>(c.GetKeySize());
    for (int32_t i = 0; i < count; ++i) {
        uint8_t* record = records + static_cast<std::size_t>(i) * recordSize;
        uint8_t* bookmark = bookmarks + static_cast<std::size_t>(i) * keySize;
        try {
            if (!SetToBookmark(bookmark, false, true)) {
                // The buffer is cleared before the outcome is written, since the outcome occupies
                // its first bytes.
                c.ClearRecord(record);
                SetOutcome(record, RecordBlockGone, VDB_KEYORRECDELETED);
                continue;
            }
            // The copy brings in the stored link, and the outcome without a code keeps it, which
            // marks success to the reader of the block.
            std::memcpy(record, c.CurrentRecord.data(), recordSize);
            SetOutcome(record, RecordBlockDone, std::nullopt);
            c.GetBookmark(bookmark);
        } catch (const EVdbEngineError& error) {
            // Only this record is marked and the loop goes on with the next. The code replaces the
            // link in the buffer.
            SetOutcome(record, RecordBlockFailed, ErrorCodeOf(error));
        }
    }
    read.Finish();
}

void TLocalCursor::AddRecordBlock(int32_t& count, const TRecordBlockValues& values, uint8_t* bookmark,
                                  uint8_t* record) {
    TDataCursor& c = Cursor;
    count = 0;
    try {
        // Nothing of the sender's buffer is kept: BLOB references in it
        // would name chains of other records.
        c.ClearRecord(record);
        c.SetRecordFromBlockValues(values, record);
        c.AppendRecord(record, TAppendOptions{});
        // Written only after AppendRecord has used the buffer. If GetBookmark then raises, the
        // handler below replaces this outcome and count stays 0.
        SetOutcome(record, RecordBlockDone, std::nullopt);
        c.GetBookmark(bookmark);
        count = 1;
    } catch (const EVdbEngineError& error) {
        const int32_t code = ErrorCodeOf(error);
        // An engine error from the cancel itself is dropped, so that the record's outcome reports
        // the error that made the add fail.
        try {
            c.CancelRecord();
        } catch (const EVdbEngineError&) {
        }
        // Comes before the outcome, which overwrites the start of the same buffer.
        c.ReleaseRecordBlobs(record, false);
        SetOutcome(record, RecordBlockFailed, code);
    } catch (...) {
        c.ReleaseRecordBlobs(record, false);
        throw;
    }
    // Reached after a success and after an engine error. Other exceptions release the BLOBs in
    // their own handler and pass on.
    c.FreeUnmodifiedBlobs(record);
}

void TLocalCursor::UpdateRecordBlock(int32_t& count, const TRecordBlockValues& values, uint8_t* bookmark,
                                     uint8_t* record) {
    TDataCursor& c = Cursor;
    count = 0;
    try {
        if (!SetToBookmark(bookmark, false, false)) {
            c.ClearRecord(record);
            SetOutcome(record, RecordBlockGone, VDB_KEYORRECDELETED);
            // No BLOB has been opened for this buffer yet, so leaving without the cleanup below is
            // enough.
            return;
        }
        // The buffer is filled from the stored record before the values are applied to it.
        // CheckResultCode turns a failing result code into an error, which the outer handler puts
        // into the outcome.
        c.CheckResultCode(GetCurRecord(record, true));
        // The inner block limits CancelRecord to failures after the record was fetched. Errors
        // from finding or fetching it go straight to the outer handler.
        try {
            c.SetRecordFromBlockValues(values, record);
            c.ModifyRecord(record, TModifyOptions{});
        } catch (const EVdbEngineError&) {
            try {
                c.CancelRecord();
            } catch (const EVdbEngineError&) {
            }
            // The handler around the cancel has ended by now, so this rethrows the update's error
            // and not one raised by CancelRecord.
            throw;
        }
        SetOutcome(record, RecordBlockDone, std::nullopt);
        c.GetBookmark(bookmark);
        count = 1;
    } catch (const EVdbEngineError& error) {
        c.ReleaseRecordBlobs(record, false);
        SetOutcome(record, RecordBlockFailed, ErrorCodeOf(error));
    } catch (...) {
        c.ReleaseRecordBlobs(record, false);
        throw;
    }
    c.FreeUnmodifiedBlobs(record);
}

void TLocalCursor::DeleteRecordBlock(int32_t count, int32_t& deleted, uint8_t* bookmarks, uint8_t* records) {
    TDataCursor& c = Cursor;
    deleted = 0;
    const auto recordSize = static_cast<std::size_t>(c.RecordSize_);
    const auto keySize = static_cast<std::size_t>(c.GetKeySize());
    for (int32_t i = 0; i < count; ++i) {
        uint8_t* record = records + static_cast<std::size_t>(i) * recordSize;
        const uint8_t* bookmark = bookmarks + static_cast<std::size_t>(i) * keySize;
        try {
            // Each record is found by its own bookmark, so the order of the bookmarks does not
            // matter to the loop.
            if (!SetToBookmark(bookmark, false, false)) {
                c.ClearRecord(record);
                SetOutcome(record, RecordBlockGone, VDB_KEYORRECDELETED);
                continue;
            }
            c.DeleteRecord(record, true);
            c.MoveBy(-1);
            // Has the same status as a bookmark not found. Only the missing code tells them apart,
            // so the number of records removed is to be taken from deleted, not from the status
            // bytes.
            SetOutcome(record, RecordBlockGone, std::nullopt);
            ++deleted;
        } catch (const EVdbEngineError& error) {
            SetOutcome(record, RecordBlockFailed, ErrorCodeOf(error));
        }
    }
}

}  // namespace vesora
