// Table definitions and table creation: the rules every field and index
// definition passes before a table is made or restructured, the creation,
// deletion and renaming of a table, and the reading of its data header
// without opening it.
//
// Limits: 1 to 1024 fields, at most 128 BLOB fields, a record (25 bytes of
// prefix, then each field's value and its NULL byte, rounded up to 8) below
// 65535 bytes, field names of 1 to 60 characters, at most 30 secondary
// indexes, keys of at most 4106 bytes and a third of a page's data area,
// index pages of 1024 to 16384 bytes, BLOB blocks of 64 to 65536 bytes, table
// passwords of at most 128 characters.
#include <algorithm>
#include <cstring>

#include "engine/core/data_directory.h"
#include "engine/core/data_engine.h"
#include "engine/core/data_password.h"
#include "engine/core/field_types.h"
#include "engine/core/locale_table.h"
#include "engine/core/os_services.h"
#include "engine/core/text_routines.h"
#include "engine/core/value_conversion.h"
#include "engine/tables/cursor_backend.h"
#include "engine/tables/data_cursor.h"
#include "platform/os/text_case.h"
#include "platform/os/utf8_text.h"

namespace vesora {

namespace {

// Checks and completes field and index descriptors, drives table creation, and passes deletion,
// renaming and closed-table header reads on to the cursor's backend. Validation edits the caller's
// arrays in place: it trims names and fills in data sizes, offsets and key sizes, and creation
// then hands those same arrays to the directory. Fields must pass before indexes, because key
// sizes are worked out from the completed fields. Creation opens the cursor only long enough for
// the backend to finish the table, then closes it again. Computed fields get no place in the
// stored record; they are laid out behind it when descriptors are installed in a cursor.
constexpr const char* PrimaryIndexName = "Primary";
// These sizes enter both the key size that ValidateIndexDescs stores and the estimate in
// ComputeIndexPageSize, so both follow a change made here.
constexpr int32_t RecordIDKeyBytes = 5;
constexpr int32_t RecordHashKeyBytes = 17;
constexpr int32_t TieBreakBytes = 4;
constexpr uint8_t MaxCompressionLevel = 9;

bool HasSize(uint8_t dataType) {
    return dataType == TYPE_STRING || dataType == TYPE_BYTES || dataType == TYPE_VARBYTES;
}

// Linear search that answers the first match. The pointer leads into the caller's array and lasts
// only as long as that array; callers must handle nullptr for an unknown number.
const TFieldDesc* FindField(const TFieldDesc* fields, int32_t fieldCount, uint16_t number) {
    for (int32_t i = 0; i < fieldCount; ++i)
        if (fields[i].FieldNo == number) return &fields[i];
    return nullptr;
}

// Completes slot 0 when it names no field: the unique primary index on RecordID.
void CompleteDefaultPrimary(TIndexDesc& primary) {
    primary.SetName("");
    primary.Unique = 1;
    // A primary index that names fields keeps its key list and options; only its empty name and
    // uniqueness are forced, above. A second call changes nothing further, because slot 0 then
    // already names RecordID.
    if (primary.FieldNumbers[0] != 0) return;
    primary.Descending = 0;
    primary.CaseInsensitive = 0;
    std::memset(primary.FieldNumbers, 0, sizeof primary.FieldNumbers);
    std::memset(primary.FieldDescending, 0, sizeof primary.FieldDescending);
    primary.FieldNumbers[0] = RecordIDKeyField;
    primary.FieldCount = 1;
    primary.Uncounted = 0;
    primary.Compression = icNone;
    primary.KeySize = RecordIDKeyBytes;
}

}  // namespace

// --- Shared preconditions -------------------------------------------------------------------------

void TDataCursor::CommitPendingTransaction() {
    // An SQL statement's own result cursor works inside its statement.
    if (ResultSet && !SourceTable) return;
    Directory.CommitIfActive();
}

// Tests the mode the cursor was asked to work in; it takes no lock itself.
void TDataCursor::CheckExclusive() {
    if (!Exclusive) RaiseCursorError(VDB_NEEDEXCLACCESS);
}

void TDataCursor::CheckNotReadOnly() {
    if (ReadOnly) RaiseCursorError(VDB_OSEACCES);
}

void TDataCursor::CheckClosed() {
    if (Open_) RaiseCursorError(VDB_TABLEOPEN);
}

// --- Validation ---------------------------------------------------------------------------------------

void TDataCursor::ValidateTableDefinition(int32_t localeID, bool encrypted, bool allowComputed, TIndexDesc* indexes,
                                          int32_t secondaryCount, TFieldDesc* fields, int32_t fieldCount,
                                          int32_t blobBlockSize, int32_t indexPageSize, const std::string& password) {
    if (encrypted) {
        // Only an encrypted table has its password checked. Trimming makes a password of nothing
        // but blanks count as empty, and the length is counted in characters, not bytes.
        const std::string trimmed = Trim(password);
        if (trimmed.empty() || Utf8Length(trimmed) > MaxPasswordLength) RaiseCursorError(VDB_INVALIDPASSWORD);
    }
    if (localeID != 0 && !vdblb::IsLocaleInstalled(static_cast<uint32_t>(localeID)))
        RaiseCursorError(VDB_CANNOTLOADLDDRV);
    if (fieldCount <= 0 || fieldCount > MaxFieldCount) RaiseCursorError(VDB_FLDLIMIT);
    if (indexPageSize < MinIndexPageSize || indexPageSize > MaxIndexPageSize) RaiseCursorError(VDB_INDEXLIMIT);
    // The bounds come before the passes below because those index the arrays by these counts:
    // ValidateIndexDescs reads slots 0 to secondaryCount.
    if (secondaryCount < 0 || secondaryCount > MaxSecondaryIndexes) RaiseCursorError(VDB_INDEXLIMIT);
    if (blobBlockSize < MinBlobBlockSize || blobBlockSize > MaxBlobBlockSize) RaiseCursorError(VDB_BLOBLIMIT);
    // Must run before the index pass: it sets each field's data size, which the key sizes depend
    // on. Offsets are assigned here because the record is being laid out for the first time.
    ValidateFieldDescs(true, fieldCount, allowComputed, fields);
    ValidateIndexDescs(indexPageSize, indexes, secondaryCount, fields, fieldCount);
}

// Normalizes the descriptors in place and raises on the first bad field in array order, so fields
// before it may already be changed when an error leaves. With assignOffsets false the stored
// fields keep the offsets they came with, as InstallFieldDescs needs for a record that already has
// a layout.
void TDataCursor::ValidateFieldDescs(bool assignOffsets, int32_t fieldCount, bool allowComputed, TFieldDesc* fields) {
    // Names are trimmed and cut first; duplicate names and numbers are found
    // by sorting, and each field then learns whether another one shares them.
    const auto count = static_cast<std::size_t>(std::max(fieldCount, 0));
    std::vector<std::string> names(count);
    for (std::size_t i = 0; i < count; ++i) {
        fields[i].SetName(Trim(fields[i].GetName()));
        // Read back from the descriptor, so that the checks compare the name as it is stored: two
        // long names that differ only in the part cut off count as duplicates.
        names[i] = fields[i].GetName();
    }
    std::vector<bool> sameName(count, false);
    std::vector<bool> sameNumber(count, false);
    std::vector<std::size_t> order(count);
    for (std::size_t i = 0; i < count; ++i) order[i] = i;
    // Sorts positions rather than fields, so the field order is untouched and errors still come in
    // that order. Equal entries end up side by side, and marking both neighbours covers runs of
    // any length: with A, B, A the sorted positions 0, 2, 1 mark 0 and 2. The second call may
    // start from the first one's order, since any permutation will do.
    auto markRuns = [&](auto less, auto equal, std::vector<bool>& marks) {
        std::sort(order.begin(), order.end(), less);
        for (std::size_t k = 1; k < count; ++k)
            if (equal(order[k - 1], order[k])) marks[order[k - 1]] = marks[order[k]] = true;
    };
    markRuns([&](std::size_t a, std::size_t b) { return vdblb::CompareNoCase(names[a], names[b]) < 0; },
             [&](std::size_t a, std::size_t b) { return vdblb::CompareNoCase(names[a], names[b]) == 0; }, sameName);
    markRuns([&](std::size_t a, std::size_t b) { return fields[a].FieldNo < fields[b].FieldNo; },
             [&](std::size_t a, std::size_t b) {
                 // The two system numbers are exempt, so several fields may carry one of them
                 // without counting as duplicates.
                 const uint16_t number = fields[a].FieldNo;
                 return number == fields[b].FieldNo && number != RecordIDKeyField && number != RecordHashKeyField;
             },
             sameNumber);

    // Each stored field takes one NULL byte and its data, and its offset points at the NULL byte.
    // After the 25-byte prefix, a field of 4 data bytes lies at 25 and the next one at 25 + 4 + 1
    // = 30. Computed fields are skipped and leave no gap.
    int32_t offset = RecordPrefixSize;
    for (std::size_t i = 0; i < count; ++i) {
        TFieldDesc& field = fields[i];
        const std::string& name = names[i];
        auto fail = [&](uint16_t code) { RaiseCursorError(code, name); };
        if (name.empty() || SameText(name, "RecordID") || SameText(name, "RecordHash") ||
            !vdblb::IsIdentStartChar(name[0]))
            fail(VDB_INVALIDFIELDNAME);
        if (sameName[i]) fail(VDB_INVALIDFIELDNAME);
        if (sameNumber[i]) fail(VDB_INVALIDFLDTYPE);
        // A type the engine does not know has no value size at all.
        if (field.DataType == TYPE_UNKNOWN || vdben::GetValueBufferSize(field.DataType, field.SubType) == 0)
            fail(VDB_INVALIDFLDTYPE);
        // Only these three types carry a declared size. For any other type a given size is reset
        // to 0 instead of being refused.
        if (HasSize(field.DataType)) {
            const uint16_t most = field.SubType == SUBTYPE_WIDE ? MaxWideStringFieldSize : MaxStringFieldSize;
            if (field.Size < 1 || field.Size > most) fail(VDB_INVALIDFLDTYPE);
        } else {
            field.Size = 0;
        }
        if (!vdben::IsValidValueText(field.GetDefault(), field.DataType) ||
            !vdben::IsValidValueText(field.GetMinimum(), field.DataType) ||
            !vdben::IsValidValueText(field.GetMaximum(), field.DataType))
            fail(VDB_INVALIDVCHKSTRUCT);
        // Level 0 is accepted for every type; levels 1 to 9 only for a BLOB.
        if (field.Compression > 0 && (field.DataType != TYPE_BLOB || field.Compression > MaxCompressionLevel))
            fail(VDB_INVALIDFLDTYPE);
        if (field.Computed != 0 && !allowComputed) fail(VDB_INVALIDFLDTYPE);
        // Scale is cleared before the derived size and scale are set, so a leftover value on a
        // non-BCD field cannot affect them. The data size set here is what the running offset adds
        // below.
        if (field.DataType != TYPE_BCD) field.Scale = 0;
        vdben::SetFieldDataSize(field);
        vdben::SetFieldDataScale(field);
        if (field.Computed == 0) {
            // Offsets past the record's limit are refused when the record is installed.
            if (assignOffsets) field.Offset = static_cast<uint16_t>(std::min<int32_t>(offset, UINT16_MAX));
            offset += field.DataSize + 1;
        }
    }
}

// Walks the key fields: the list ends at the first 0, and a 0 followed by a
// field number is a hole. Sets the field count and answers the bytes of the
// key fields.
int32_t TDataCursor::KeyFieldsSize(TIndexDesc& desc, const std::string& indexName, bool textIndex,
                                   const TFieldDesc* fields, int32_t fieldCount) const {
    // Sums the key bytes, with one extra byte per ordinary field. A key on RecordHash and RecordID
    // gives 17 + 5 = 22; the tie-break bytes of a non-unique index are the caller's to add.
    int32_t keySize = 0;
    int32_t count = 0;
    for (int32_t entry = 0; entry < MaxKeyFields; ++entry) {
        const uint16_t number = desc.FieldNumbers[entry];
        if (number == 0) {
            // The bound on entry + 1 keeps the look-ahead inside the array when the last slot is
            // 0. A list 3, 0, 7 is refused and the message names 7.
            if (entry + 1 < MaxKeyFields && desc.FieldNumbers[entry + 1] != 0)
                RaiseCursorError(VDB_INVALIDIDXDESC, std::to_string(desc.FieldNumbers[entry + 1]), indexName);
            break;
        }
        ++count;
        // The system columns have fixed key sizes and need no descriptor. In a text index their
        // numbers go through the ordinary field lookup instead.
        if (!textIndex && number == RecordIDKeyField) {
            keySize += RecordIDKeyBytes;
            continue;
        }
        if (!textIndex && number == RecordHashKeyField) {
            keySize += RecordHashKeyBytes;
            continue;
        }
        const TFieldDesc* field = FindField(fields, fieldCount, number);
        if (field == nullptr) RaiseCursorError(VDB_INVALIDIDXDESC, std::to_string(number), indexName);
        const bool memo = field->DataType == TYPE_BLOB && field->SubType == SUBTYPE_MEMO;
        // A text index takes only strings and memo BLOBs; an ordinary index takes every type
        // except BLOBs.
        if (textIndex ? !(field->DataType == TYPE_STRING || memo) : field->DataType == TYPE_BLOB)
            RaiseCursorError(VDB_SEARCHCOLREQD, field->GetName(), indexName);
        keySize += vdben::GetFieldKeySize(*field) + 1;
    }
    desc.FieldCount = static_cast<uint8_t>(count);
    return keySize;
}

void TDataCursor::ValidateIndexDescs(int32_t indexPageSize, TIndexDesc* indexes, int32_t secondaryCount,
                                     const TFieldDesc* fields, int32_t fieldCount) {
    // A third of the data area lets at least three keys of the largest size share a page. For a
    // 4096-byte page this limit is at most 1365 bytes, so the page size binds before MaxKeySize
    // does.
    const int32_t keyLimit = std::min(MaxKeySize, (indexPageSize - PageHeaderSize) / 3);
    auto walk = [&](TIndexDesc& desc, const std::string& indexName, bool textIndex) {
        return KeyFieldsSize(desc, indexName, textIndex, fields, fieldCount);
    };

    // Slot 0 is the primary index and the secondary ones follow, hence the inclusive bound: two
    // secondary indexes mean slots 0, 1 and 2.
    for (int32_t n = 0; n <= secondaryCount; ++n) {
        TIndexDesc& desc = indexes[n];
        std::string name;
        if (n == PrimaryIndex) {
            CompleteDefaultPrimary(desc);
            name = PrimaryIndexName;
        } else {
            desc.SetName(Utf8Left(Trim(desc.GetName()), MaxFieldNameLength));
            name = desc.GetName();
            if (name.empty() || !vdblb::IsIdentStartChar(name[0]))
                RaiseCursorError(VDB_INVALIDINDEXNAME, {}, name);
            // Earlier slots have already been trimmed and cut, so stored names are compared.
            // Starting at 1 leaves out the primary index, whose name is empty.
            for (int32_t m = 1; m < n; ++m)
                if (vdblb::CompareNoCase(indexes[m].GetName(), name) == 0) RaiseCursorError(VDB_INDEXEXISTS, {}, name);
        }
        int32_t keySize = walk(desc, name, false);
        // Zero means the index names no field. The limit applies before the tie-break bytes are
        // added: a non-unique index on RecordHash is checked as 17 and stored as 21.
        if (keySize == 0 || keySize > keyLimit) RaiseCursorError(VDB_INVALIDKEY, {}, name);
        if (desc.Unique == 0) keySize += TieBreakBytes;
        desc.KeySize = static_cast<uint16_t>(keySize);
    }
    // The text index has its own slot and is completed even when it names no field. Its key size
    // is fixed, so the walk serves only to set the field count and refuse unsuitable fields; its
    // result is dropped.
    TIndexDesc& text = indexes[TextIndex];
    text.SetName(TextIndexName);
    text.KeySize = TextIndexKeySize;
    text.Compression = icFull;
    text.Uncounted = 1;
    walk(text, TextIndexName, true);
}

// Picks a page size from the widest key, tie-break bytes included. A string key of 255 + 1 = 256
// bytes gives 4096 when unique, but 260 bytes and so 8192 when not. Unknown field numbers are
// passed over without an error, and key limits are left to ValidateIndexDescs. Slot 0 is completed
// in the caller's array.
int32_t TDataCursor::ComputeIndexPageSize(const TFieldDesc* fields, int32_t fieldCount, TIndexDesc* indexes,
                                          int32_t secondaryCount) {
    CompleteDefaultPrimary(indexes[PrimaryIndex]);
    int32_t largest = 0;
    for (int32_t n = 0; n <= std::min(secondaryCount, MaxSecondaryIndexes); ++n) {
        const TIndexDesc& desc = indexes[n];
        int32_t sum = 0;
        for (int32_t entry = 0; entry < MaxKeyFields && desc.FieldNumbers[entry] != 0; ++entry) {
            const uint16_t number = desc.FieldNumbers[entry];
            if (number == RecordIDKeyField) {
                sum += RecordIDKeyBytes;
            } else if (number == RecordHashKeyField) {
                sum += RecordHashKeyBytes;
            } else if (const TFieldDesc* field = FindField(fields, fieldCount, number)) {
                // The data size may not be set yet at this point, and the caller's fields are
                // const, so it is worked out on a copy.
                TFieldDesc sized = *field;
                vdben::SetFieldDataSize(sized);
                sum += vdben::GetFieldKeySize(sized) + 1;
            }
        }
        if (desc.Unique == 0) sum += TieBreakBytes;
        largest = std::max(largest, sum);
    }
    if (largest <= 256) return 4096;
    if (largest <= 512) return 8192;
    return 16384;
}

// Validates a copy first, so a refused list leaves the cursor's own fields as they were. Computed
// fields are then laid behind the stored record: with a stored size of 48 and computed fields of 4
// and 8 data bytes, they lie at 48 and 53 and the record size becomes 62.
void TDataCursor::InstallFieldDescs(int32_t count, const TFieldDesc* descs) {
    std::vector<TFieldDesc> fields(descs, descs + std::max(count, 0));
    ValidateFieldDescs(false, static_cast<int32_t>(fields.size()), true, fields.data());
    Fields = std::move(fields);
    FieldsChanged();
    Origins.assign(Fields.size(), TFieldOrigin{});
    int32_t size = StoredRecordSize;
    for (TFieldDesc& field : Fields) {
        if (field.Computed == 0) continue;
        // Clamped because a plain cast would wrap: 65540 would become offset 4, inside the record
        // prefix.
        field.Offset = static_cast<uint16_t>(std::min<int32_t>(size, UINT16_MAX));
        size += field.DataSize + 1;
        HasComputedFields_ = true;
    }
    RecordSize_ = size;
    if (Open_) AllocateRecordBuffers(RecordSize_);
}

void TDataCursor::SetFieldOrigin(int32_t position, const TFieldOrigin& origin) {
    // Positions count from 1, while the vector counts from 0.
    if (position < 1 || position > GetFieldCount()) RaiseCursorError(VDB_OUTOFRANGE, std::to_string(position));
    Origins.resize(Fields.size());
    Origins[static_cast<std::size_t>(position - 1)] = origin;
}

void TDataCursor::SetFieldOrigins() {
    // A remote session's directory has no path: its database name is its name.
    const TDataSession& session = GetSession();
    const std::string database =
        session.IsServerSession() || session.Remote() ? Directory.DatabaseName : Directory.Path;
    int32_t size = StoredRecordSize;
    FieldsChanged();
    Origins.resize(Fields.size());
    for (std::size_t i = 0; i < Fields.size(); ++i) {
        TFieldDesc& field = Fields[i];
        if (field.Computed != 0) {
            field.Offset = static_cast<uint16_t>(std::min<int32_t>(size, UINT16_MAX));
            size += field.DataSize + 1;
            HasComputedFields_ = true;
        }
        Origins[i].Name = CutUtf8(TableName_ + "." + field.GetName(), MaxOriginText);
        Origins[i].FieldNo = field.FieldNo;
        Origins[i].Database = CutUtf8(database, MaxOriginText);
    }
    // The record size may grow here but never shrinks below what it already was.
    RecordSize_ = std::max(RecordSize_, size);
}

// --- Creation, deletion, renaming ---------------------------------------------------------------------

void TDataCursor::CreateTable(TTableDefinition& definition) {
    CommitPendingTransaction();
    CheckExclusive();
    CheckNotReadOnly();
    // Rounded before validation, so the limits are tested on the values actually used: 4090
    // becomes 4096. The caller's definition keeps the rounded sizes.
    definition.IndexPageSize = static_cast<int32_t>(vdblb::RoundUpToMultiple(definition.IndexPageSize, 8));
    definition.BlobBlockSize = static_cast<int32_t>(vdblb::RoundUpToMultiple(definition.BlobBlockSize, 8));
    const auto fieldCount = static_cast<int32_t>(definition.Fields.size());
    ValidateTableDefinition(definition.LocaleID, definition.Encrypted, false, definition.Indexes.data(),
                            definition.SecondaryIndexCount, definition.Fields.data(), fieldCount,
                            definition.BlobBlockSize, definition.IndexPageSize, definition.Password);
    // A table counts as nameless only when it is temporary and its directory is neither in memory
    // nor remote; otherwise the request is dropped and the name is checked for an existing table.
    const bool nameless = definition.Nameless && TemporaryTable && !Directory.IsInMemory() && !Directory.IsRemote();
    if (!nameless && Directory.TableExists(TableName_, TemporaryTable) && !definition.Overwrite)
        RaiseCursorError(VDB_TABLEEXISTS);

    TTableFileDefinition files;
    files.LocaleID = definition.LocaleID;
    files.UserMajorVersion = definition.UserMajorVersion;
    files.UserMinorVersion = definition.UserMinorVersion;
    // The file definition borrows the validated arrays instead of copying them, so the definition
    // must not be resized while it is in use.
    files.Fields = definition.Fields.data();
    files.FieldCount = fieldCount;
    files.Indexes = definition.Indexes.data();
    files.SecondaryIndexCount = definition.SecondaryIndexCount;
    files.Description = CutUtf8(definition.Description, MaxDescriptionLength);
    files.Encrypted = definition.Encrypted;
    files.Password = definition.Password;
    files.IndexPageSize = definition.IndexPageSize;
    files.BlobBlockSize = definition.BlobBlockSize;
    files.LastAutoInc = definition.LastAutoIncValue;
    files.Nameless = nameless;
    Table_ = Directory.CreateTable(TableName_, TemporaryTable, files);
    Open_ = true;
    RequestedReadOnly = ReadOnly;
    RequestedNoLocking = NoLocking;
    LocaleId = static_cast<uint32_t>(definition.LocaleID);
    // The cursor is closed in every case; a failure of the close itself is
    // reported unless an earlier failure is on its way.
    try {
        Backend_->FinishCreation(definition);
    } catch (...) {
        try {
            CloseCursor(false);
        } catch (...) {
        }
        throw;
    }
    // A result table is opened by its cursor at once: its files stay open.
    if (ResultSet && !Table_->IsRemote()) Table_->KeptForReopen = true;
    CloseCursor(false);
}

void TDataCursor::DeleteTable() {
    CommitPendingTransaction();
    CheckClosed();
    std::vector<uint8_t> header(TableHeaderSize);
    std::string password;
    // The header's contents are not used; the read comes first so that an error raised by it stops
    // the deletion. CheckClosed above makes this take the closed-table path. RenameTable follows
    // the same order.
    GetDataHeader(header.data(), password);
    Backend_->DeleteTable();
}

void TDataCursor::RenameTable(const std::string& newName) {
    CommitPendingTransaction();
    CheckClosed();
    std::vector<uint8_t> header(TableHeaderSize);
    std::string password;
    GetDataHeader(header.data(), password);
    Backend_->RenameTable(newName);
}

// --- Headers ------------------------------------------------------------------------------------------------

void TDataCursor::GetDataHeader(uint8_t* header, std::string& password) {
    // Cleared first, so an open table that is not encrypted, or whose password the session does
    // not hold, answers an empty one. The header buffer must be supplied by the caller, as
    // DeleteTable does with TableHeaderSize bytes.
    password.clear();
    if (Open_) {
        Table_->CopyDataHeader(header);
        const TDataHeader& image = Table_->GetDataFile().HeaderImage();
        if (image.Encrypted != 0) {
            TDigest check{};
            std::memcpy(check.data(), image.PasswordCheck, check.size());
            // The header holds only a check digest, so the text has to come from the session's own
            // passwords, by finding the one that matches it.
            if (const TDataPassword* found = GetSession().FindMatchingPassword(check)) password = found->Text();
        }
        return;
    }
    Backend_->ReadClosedDataHeader(header, password);
}

// On a closed cursor the buffer is left untouched and no error is raised, so the caller must not
// take its contents for a header. GetBlobHeader behaves the same way.
void TDataCursor::GetIndexHeader(uint8_t* header) {
    if (Open_) Table_->CopyIndexHeader(header);
}

void TDataCursor::GetBlobHeader(uint8_t* header) {
    if (Open_) Table_->CopyBlobHeader(header);
}

}  // namespace vesora
