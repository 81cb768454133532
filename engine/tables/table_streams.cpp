// Table streams: the records a cursor sees as one self-describing byte image
// (signature, version, field entries by name, type and size, then the
// records with their BLOB contents), and the image loaded back into a table,
// its fields matched by name and converted where type or size differ.
//
// Three modes: append (records only), copy (each record with a header that
// keeps its identity: link, RecordID, hash, status) and apply (every slot of
// a cached copy that changed, applied to the target by its header). Images
// come from outside the engine as often as from it: every length is checked
// against what is left of the image before it is used, and a record names
// the target slot it changes only within the table's slots.
#include <algorithm>
#include <cstring>
#include <optional>

#include "engine/core/data_engine.h"
#include "engine/core/engine_error.h"
#include "engine/core/field_types.h"
#include "engine/core/value_conversion.h"
#include "engine/core/wire_frame.h"
#include "engine/tables/data_cursor.h"
#include "engine/tables/local_cursor.h"
#include "engine/tables/percent_progress.h"

namespace vesora {

namespace {

// Written into the image head by SaveToStream. LoadFromStream compares the version it reads with
// the two thresholds below, so a change to the layout needs a new threshold there as well as a new
// number here. An image of version 41000, for example, has two-byte field sizes (41000 >= 40200)
// but no hash in its record headers (41000 < 41800).
constexpr int64_t StreamWrittenVersion = 42600;
constexpr int64_t StreamWideSizesVersion = 40200;  // field sizes in 2 bytes from here
constexpr int64_t StreamHashVersion = 41800;       // record headers carry the hash from here
constexpr std::size_t StreamWorkBufferSize = 65536;

// Collects the image in pieces of the work buffer's size.
class TStreamWriter {
public:
    TStreamWriter() { Work.reserve(StreamWorkBufferSize); }
    // Bytes keep their order because Work is spilled before a piece that would overflow it. With
    // 65000 bytes waiting, a piece of 1000 would make 66000, so the 65000 move to Image first and
    // the 1000 start a fresh Work. A piece larger than the whole buffer, such as a long BLOB, goes
    // straight to Image after that spill.
    void Put(const void* data, std::size_t length) {
        const auto* bytes = static_cast<const uint8_t*>(data);
        if (Work.size() + length > StreamWorkBufferSize) Spill();
        if (length > StreamWorkBufferSize) {
            Image.insert(Image.end(), bytes, bytes + length);
            return;
        }
        Work.insert(Work.end(), bytes, bytes + length);
    }
    // Copies the value's bytes as they lie in memory, so the type decides the width in the image.
    // Callers name the type explicitly to keep that width from following the argument, and the
    // loader must take the same type at the same place.
    template <typename T>
    void PutValue(T value) {
        Put(&value, sizeof value);
    }
    // Spills what is still waiting and moves the image out, so it is called once, after the last
    // Put.
    std::vector<uint8_t> Take() {
        Spill();
        return std::move(Image);
    }

private:
    void Spill() {
        Image.insert(Image.end(), Work.begin(), Work.end());
        Work.clear();
    }
    // Bytes here come after those already in Image. Anything that writes to Image directly must
    // spill first.
    std::vector<uint8_t> Work;
    std::vector<uint8_t> Image;
};

// One field entry of an image being loaded, with the table field it fills.
struct TStreamField {
    // Type, size and scale as the image states them; they may differ from the target's and decide
    // how many bytes a value occupies in the image.
    uint8_t DataType = 0;
    uint16_t DataSize = 0;
    uint8_t DataScale = 0;
    std::string Name;
    // Points into the cursor's own field list, not to a copy, so that list must not be rebuilt
    // while a load is running.
    const TFieldDesc* Target = nullptr;
    int32_t Number = 0;  // the target's number in the cursor
};

// The image being read: every take checks what is left first.
class TStreamReader {
public:
    TStreamReader(TDataCursor& cursor, const uint8_t* data, std::size_t length)
        : Cursor(cursor), Data(data), Length(length) {}
    std::size_t Left() const { return Length - At; }
    std::size_t Consumed() const { return At; }
    // Compares with the remainder instead of adding count to At, so a huge count cannot wrap round
    // and pass. Left cannot go below zero, since Take is the one place that moves At and it checks
    // first.
    bool Has(std::size_t count) const { return Left() >= count; }
    // Returns a pointer into the caller's buffer without copying, usable as long as that buffer
    // lives. Fail does not return, so a caller that gets a pointer has the full count of bytes
    // behind it.
    const uint8_t* Take(std::size_t count, const char* message, const std::string& field = {}) {
        if (!Has(count)) Fail(message, field);
        const uint8_t* start = Data + At;
        At += count;
        return start;
    }
    template <typename T>
    T TakeValue(const char* message, const std::string& field = {}) {
        T value{};
        // Copied instead of read through a cast pointer, because values in the image follow one
        // another without alignment.
        std::memcpy(&value, Take(sizeof value, message, field), sizeof value);
        return value;
    }
    [[noreturn]] void Fail(const std::string& message, const std::string& field = {}) const {
        Cursor.GetSession().Engine().RaiseError(VDB_LOADSTREAMERROR, {.DatabaseName = Cursor.GetDatabaseName(),
                                                                      .TableName = Cursor.GetMessageTableName(),
                                                                      .FieldName = field,
                                                                      .Message = message});
    }

private:
    TDataCursor& Cursor;
    const uint8_t* Data;
    std::size_t Length;
    std::size_t At = 0;
};

}  // namespace

// The active index and the active filters, set aside for a walk of the
// physical slots and put back when it ends.
TDataCursor::TNaturalOrder::TNaturalOrder(TDataCursor& cursor) : Cursor(cursor), Index(cursor.IndexNumber) {
    // The active filters are collected before the first one is switched off, which gives the
    // destructor the exact set to switch on again. Filters that were already inactive stay so.
    for (const auto& filter : Cursor.Filters)
        if (filter->Active) ActiveFilters.push_back(filter.get());
    for (TFilter* filter : ActiveFilters) Cursor.DeactivateFilter(filter);
    if (Index != NoIndex) Cursor.SetIndexNumber(NoIndex);
}

// Also runs while another exception unwinds the stack, when one more escaping from here would end
// the program.
TDataCursor::TNaturalOrder::~TNaturalOrder() {
    try {
        if (Index != NoIndex && Index != IndexNotChosen) Cursor.SetIndexNumber(Index);
        for (TFilter* filter : ActiveFilters) Cursor.ActivateFilter(filter);
    } catch (...) {
        // The operation's own error is the one to report.
    }
}

// --- The cursor's operations ---------------------------------------------------------------------------------

std::vector<uint8_t> TDataCursor::SaveToStream(bool hasProgressHandler, uint8_t mode) {
    if (mode > StreamModeApply) RaiseCursorError(VDB_OUTOFRANGE);
    return Backend_->SaveToStream(hasProgressHandler, mode);
}

void TDataCursor::LoadFromStream(const uint8_t* buffer, std::size_t length, bool reserved, bool hasProgressHandler,
                                 uint8_t mode) {
    if (mode > StreamModeApply) RaiseCursorError(VDB_OUTOFRANGE);
    // An empty buffer counts as a finished load of nothing: it reports 100 percent and never
    // reaches the signature check, which would reject it.
    if (length < 1) {
        ReportProgress(100);
        return;
    }
    Backend_->LoadFromStream(buffer, length, reserved, hasProgressHandler, mode);
}

// --- Saving --------------------------------------------------------------------------------------------------

std::vector<uint8_t> TLocalCursor::SaveToStream(bool /*hasProgressHandler*/, uint8_t mode) {
    TDataCursor& c = Cursor;
    // Filled for apply mode alone, whose loop goes by slot number. Append and copy keep the active
    // index and filters, so they write what the cursor shows, in its order. Being a local object,
    // it puts the order back on an exception too.
    std::optional<TDataCursor::TNaturalOrder> natural;
    if (mode == StreamModeApply) natural.emplace(c);
    TStreamWriter out;
    out.Put(c.GetSession().Engine().EngineSignatureDigest().data(), sizeof(TDigest));
    out.PutValue<int64_t>(StreamWrittenVersion);
    out.PutValue<uint16_t>(static_cast<uint16_t>(c.Fields.size()));
    for (const TFieldDesc& field : c.Fields) {
        // An entry is type (1 byte), size (2), scale (1), name length (1) and the name without a
        // terminator, so a field called "ID" takes 7 bytes. LoadFromStream reads them in this same
        // order.
        out.PutValue<uint8_t>(field.DataType);
        out.PutValue<uint16_t>(field.DataSize);
        out.PutValue<uint8_t>(field.DataScale);
        const std::string name = field.GetName();
        out.PutValue<uint8_t>(static_cast<uint8_t>(name.size()));
        out.Put(name.data(), name.size());
    }

    TPercentProgress progress(c);
    // Kept outside the lambda so that its memory serves one BLOB after another.
    std::vector<uint8_t> content;
    auto writeRecord = [&](const uint8_t* record, bool header) {
        if (header) {
            // The header order is link, RecordID, hash, status. The loader takes them in the same
            // order, leaving out the hash for images older than StreamHashVersion.
            out.PutValue<int32_t>(TDataCursor::GetRecordLink(record));
            out.PutValue<int32_t>(TDataCursor::GetRecordID(record));
            const TDigest hash = TDataCursor::GetRecordHash(record);
            out.Put(hash.data(), hash.size());
            out.PutValue<uint8_t>(TDataCursor::GetRecordStatus(record));
        }
        for (const TFieldDesc& field : c.Fields) {
            if (field.DataType == TYPE_BLOB) {
                const bool present = c.ReadWholeBlob(field, record, content);
                // A BLOB is a presence byte, a four-byte length and the bytes. A null BLOB stops
                // after the 0, while a present but empty one is 1 followed by length 0, so the two
                // stay distinct.
                out.PutValue<uint8_t>(present ? 1 : 0);
                if (!present) continue;
                // The length is stored as a signed 32-bit number, so longer content is refused
                // before the cast could change it.
                if (content.size() > static_cast<std::size_t>(INT32_MAX))
                    c.RaiseCursorError(VDB_INVALIDBLOBLEN, field.GetName());
                out.PutValue<int32_t>(static_cast<int32_t>(content.size()));
                out.Put(content.data(), content.size());
                continue;
            }
            // In the record buffer a field starts with a presence byte and its value follows. A
            // present value of size 4 therefore takes 5 bytes in the image, a null one takes 1.
            const uint8_t* stored = record + field.Offset;
            out.PutValue<uint8_t>(stored[0] != 0 ? 1 : 0);
            if (stored[0] != 0) out.Put(stored + 1, field.DataSize);
        }
    };

    int64_t written = 0;
    if (mode == StreamModeApply) {
        const int32_t slots = c.Table_->GetDataBlockCount();
        // Slots count from 1 up to and including the block count. A slot with status 0 is read and
        // counted for progress but not written; freed slots with another status do go out, since
        // the loader turns them into deletions.
        for (int32_t slot = 1; slot <= slots; ++slot) {
            TDataCursor::TReadStep read(c);
            c.ReadPhysicalRecord(slot);
            read.Finish();
            ++written;
            if (TDataCursor::GetRecordStatus(c.CurrentRecord.data()) != 0) writeRecord(c.CurrentRecord.data(), true);
            progress.Report(written, slots);
        }
    } else {
        const int32_t total = c.GetRecordCount();
        std::vector<uint8_t> record(c.CurrentRecord.size());
        c.SetToBegin();
        while (GetNextRecord(record.data()) == 0) {
            // The link becomes the record's slot in this table. A copy loaded from the image keeps
            // it, so a record from slot 7 still carries link 7 when an apply image of that copy is
            // written, and ApplyStreamRecord finds slot 7 by it. Append images have no header, so
            // there the link goes unwritten.
            TDataCursor::SetRecordLink(record.data(), c.GetPhysicalRecNo());
            writeRecord(record.data(), mode == StreamModeCopy);
            progress.Report(++written, total);
        }
    }
    progress.Finish();
    return out.Take();
}

// --- Loading -------------------------------------------------------------------------------------------------

void TLocalCursor::LoadFromStream(const uint8_t* buffer, std::size_t length, bool /*reserved*/,
                                  bool /*hasProgressHandler*/, uint8_t mode) {
    TDataCursor& c = Cursor;
    TStreamReader in(c, buffer, length);
    TPercentProgress progress(c);

    const uint8_t* signature = in.Take(sizeof(TDigest), "Invalid signature in stream data");
    const TDigest& own = c.GetSession().Engine().EngineSignatureDigest();
    // Either this engine's own signature or the default one is accepted, so images written under
    // the default load into an engine configured with another.
    if (std::memcmp(signature, own.data(), own.size()) != 0 &&
        std::memcmp(signature, DefaultSignatureDigest().data(), own.size()) != 0)
        in.Fail("Invalid signature in stream data");
    const auto version = in.TakeValue<int64_t>("Invalid engine version number in stream data");
    if (!in.Has(2)) in.Fail("Invalid field count in stream data");
    const auto fieldCount = in.TakeValue<uint16_t>("Invalid field count in stream data");
    if (fieldCount > MaxStreamFields) in.Fail("Invalid field count in stream data");

    constexpr const char* BadFields = "Invalid field definitions in stream data";
    std::vector<TStreamField> fields(fieldCount);
    for (TStreamField& field : fields) {
        field.DataType = in.TakeValue<uint8_t>(BadFields);
        field.DataSize = version >= StreamWideSizesVersion ? in.TakeValue<uint16_t>(BadFields)
                                                           : in.TakeValue<uint8_t>(BadFields);
        field.DataScale = in.TakeValue<uint8_t>(BadFields);
        const auto nameLength = in.TakeValue<uint8_t>(BadFields);
        const uint8_t* name = in.Take(nameLength, BadFields);
        field.Name.assign(reinterpret_cast<const char*>(name), nameLength);
        // The reference must be an element of c.Fields, because the next line gets the position by
        // subtracting pointers: the third element gives 2 + 1 = 3. Table fields that the image
        // does not name keep what InitNewRecord gives them.
        field.Target = &c.GetFieldDescByName(field.Name);
        const auto position = static_cast<int32_t>(field.Target - c.Fields.data()) + 1;
        field.Number = c.CursorFieldNumber(position);
        progress.Report(static_cast<int64_t>(in.Consumed()), static_cast<int64_t>(length));
    }

    std::optional<TDataCursor::TNaturalOrder> natural;
    if (mode == StreamModeApply) natural.emplace(c);
    const bool keptIds = c.KeepRecordIds;
    if (mode != StreamModeAppend) c.KeepRecordIds = true;
    // Restores the flag on each way out, whether the load completes, throws, or is ended early by
    // the error handler.
    struct TRestoreIds {
        TDataCursor& Cursor;
        bool Value;
        ~TRestoreIds() { Cursor.KeepRecordIds = Value; }
    } restoreIds{c, keptIds};

    std::vector<uint8_t> record(c.CurrentRecord.size());
    std::vector<uint8_t> value;
    constexpr const char* BadValue = "Invalid data value in stream data";
    while (in.Left() > 0) {
        int32_t link = 0;
        int32_t recordId = 0;
        TDigest hash{};
        bool hasHash = false;
        uint8_t status = 0;
        if (mode != StreamModeAppend) {
            constexpr const char* BadHeader = "Invalid record header in stream data";
            link = in.TakeValue<int32_t>(BadHeader);
            recordId = in.TakeValue<int32_t>(BadHeader);
            if (version >= StreamHashVersion) {
                std::memcpy(hash.data(), in.Take(hash.size(), BadHeader), hash.size());
                hasHash = true;
            }
            status = in.TakeValue<uint8_t>(BadHeader);
        }
        // The same buffer serves each record, so it is set up afresh here, before any value is
        // stored.
        c.InitNewRecord(record.data());
        // Declared inside the loop so that a record's BLOBs are released before the next record
        // reuses the buffer, and also when a bad value or a failed append throws.
        struct TReleaseBlobs {
            TDataCursor& Cursor;
            uint8_t* Record;
            ~TReleaseBlobs() { Cursor.ReleaseRecordBlobs(Record, false); }
        } releaseBlobs{c, record.data()};

        for (const TStreamField& field : fields) {
            const TFieldDesc& target = *field.Target;
            const std::string name = target.GetName();
            const bool present = in.TakeValue<uint8_t>(BadValue, name) != 0;
            if (!present) {
                c.SetFieldValue(field.Number, record.data(), nullptr);
                continue;
            }
            if (target.DataType == TYPE_BLOB || field.DataType == TYPE_BLOB) {
                // BLOBs load into BLOBs only; there is no conversion between a BLOB and another
                // type in either direction.
                if (target.DataType != TYPE_BLOB || field.DataType != TYPE_BLOB) in.Fail(BadValue, name);
                const auto size = in.TakeValue<int32_t>("Invalid BLOB field size in stream data", name);
                // Checked before the cast to std::size_t, which would turn -1 into an enormous
                // count.
                if (size < 0) in.Fail("Invalid BLOB field size in stream data", name);
                // The content is taken before the BLOB is opened, so a truncated image fails
                // without touching it.
                const uint8_t* bytes = in.Take(static_cast<std::size_t>(size), "Invalid BLOB data value in stream data",
                                               name);
                c.OpenBlob(field.Number, record.data(), BlobWrite);
                // Cutting to length 0 comes before the write, and for size 0 it is the whole job,
                // leaving the opened BLOB empty.
                c.TruncateBlob(field.Number, record.data(), false, 0);
                if (size > 0) c.WriteBlob(field.Number, record.data(), false, 0, size, bytes);
                continue;
            }
            // Steps by the image's size, not the target's; using the target's would misplace
            // everything after the first field whose size differs.
            const uint8_t* bytes = in.Take(field.DataSize, BadValue, name);
            // Room for either size, and a zero after a text that fills its field.
            value.assign(std::max<std::size_t>({MaxValueBufferSize, field.DataSize, target.DataSize}) + 1, 0);
            std::memcpy(value.data(), bytes, field.DataSize);
            if (field.DataType != target.DataType || field.DataSize != target.DataSize) {
                if (!vdblb::ConvertFieldValue(field.DataType, field.DataSize, field.DataScale, value.data(),
                                              target.DataScale, target.DataSize, target.DataType))
                    in.Fail(BadValue, name);
            }
            c.SetFieldValue(field.Number, record.data(), value.data());
        }

        switch (mode) {
        case StreamModeAppend:
            AppendRecord(record.data(), TAppendOptions{});
            break;
        case StreamModeCopy:
            TDataCursor::SetRecordLink(record.data(), link);
            TDataCursor::SetRecordID(record.data(), recordId);
            if (hasHash) TDataCursor::SetRecordHash(record.data(), hash);
            // A hash carried in the image is kept as it is; only images older than
            // StreamHashVersion have it computed on append.
            AppendRecord(record.data(), TAppendOptions{.KeepLink = true, .ComputeHash = !hasHash});
            break;
        default:
            // On false the load ends here without an exception, and the destructors above still
            // put back the index, the filters and KeepRecordIds.
            if (!ApplyStreamRecord(record.data(), link, recordId, hasHash ? &hash : nullptr, status)) return;
            break;
        }
        progress.Report(static_cast<int64_t>(in.Consumed()), static_cast<int64_t>(length));
    }
    progress.Finish();
    // Copy mode leaves this to its caller: RefreshCompanion resynchronizes after it has restored
    // CopyMode.
    if (mode != StreamModeCopy) c.Resynchronize();
}

// One record of an apply image: deleted, changed or added by its header.
// False when the error handler ended the load.
bool TLocalCursor::ApplyStreamRecord(uint8_t* record, int32_t link, int32_t recordId, const TDigest* hash,
                                     uint8_t status) {
    TDataCursor& c = Cursor;
    // Added to the copy and deleted there again, so the target never had this record and nothing
    // is to be done.
    if (link == 0 && status == RecordFree) return true;
    // Link 0 with a live status adds a record, link 7 with RecordFree deletes slot 7, and link 7
    // with any other status changes slot 7.
    const uint8_t kind = link == 0 ? StreamErrorAdd : (status == RecordFree ? StreamErrorDelete : StreamErrorChange);
    TDataCursor::SetRecordID(record, recordId);
    if (hash != nullptr) TDataCursor::SetRecordHash(record, *hash);
    // Goes round again only when the error handler answers 2; each other outcome returns or
    // throws.
    for (;;) {
        try {
            if (kind == StreamErrorAdd) {
                TDataCursor::SetRecordLink(record, 0);
                AppendRecord(record, TAppendOptions{.ComputeHash = hash == nullptr});
                return true;
            }
            // The slot the header names, live, as the current record: never a
            // neighbour of a slot that is free or beyond the table.
            {
                TDataCursor::TReadStep read(c);
                // Checked before the number is used for positioning, since the link comes straight
                // from the image. With 50 slots, links 1 to 50 pass, while 51 or -3 is reported as
                // a deleted record through the same handler as other errors.
                if (link < 1 || link > c.Table_->GetDataBlockCount()) c.RaiseCursorError(VDB_KEYORRECDELETED);
                c.SetPhysicalRecNo(link);
                c.ReadCurrentRecord(DirectionNone);
                if (TDataCursor::GetRecordStatus(c.CurrentRecord.data()) == RecordFree)
                    c.RaiseCursorError(VDB_KEYORRECDELETED);
                read.Finish();
            }
            // Works on a copy, so the delete or the read below does not use the cursor's own
            // CurrentRecord as its buffer.
            std::vector<uint8_t> image = c.CurrentRecord;
            if (kind == StreamErrorDelete) {
                DeleteRecord(image.data(), true);
            } else {
                c.CheckResultCode(GetCurRecord(image.data(), true));
                ModifyRecord(record, TModifyOptions{});
            }
            return true;
        } catch (const std::exception&) {
            const std::exception_ptr error = std::current_exception();
            // Starts at 0 for each attempt, so a handler that leaves it alone lets the error
            // through. 1 ends the load, 2 tries this record again, and any other value skips it
            // and goes on with the next.
            uint8_t action = 0;
            c.CallStreamErrorHandler(link, record, action, kind, error);
            if (action == 0) std::rethrow_exception(error);
            if (action == 1) return false;
            if (action != 2) return true;
        }
    }
}

// --- The companion of cached updates --------------------------------------------------------------------------

void TDataCursor::RefreshCompanion() {
    if (AuxCursor == nullptr) return;
    // Taken before the companion is emptied, so a failure while saving leaves its records as they
    // were.
    const std::vector<uint8_t> image = SaveToStream(false, StreamModeCopy);
    TDataCursor& companion = *AuxCursor;
    const bool copyMode = companion.CopyMode;
    // What is loaded is the copy's starting state, not changes made to it:
    // its slots are live records and freed slots join the free chain.
    companion.CopyMode = false;
    // Both steps, emptying and loading, need CopyMode off, and a failure in either must still put
    // the old value back before the error goes on.
    try {
        std::vector<uint8_t> record(companion.CurrentRecord.size());
        companion.SetToBegin();
        while (companion.GetNextRecord(record.data()) == 0) companion.DeleteRecord(record.data());
        // Copy mode gives the companion's records this table's slot numbers as links, which later
        // tell an apply image what to change here.
        companion.LoadFromStream(image.data(), image.size(), false, false, StreamModeCopy);
    } catch (...) {
        companion.CopyMode = copyMode;
        throw;
    }
    companion.CopyMode = copyMode;
    companion.Resynchronize();
}

}  // namespace vesora
