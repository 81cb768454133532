// Table maintenance through a cursor: optimizing a table into fresh files in
// the order of one of its indexes, copying what a cursor sees into a table of
// any database, emptying a table, and the two file moves of a table's files.
//
// Optimize and copy share one technique: a second cursor creates a table of
// the same definition and every record is appended to it as it is stored
// (RecordID, hash and counters kept, no triggers, no uniqueness pre-checks,
// BLOBs copied whole). An optimized table takes the place of the original
// through TDataDirectory::ReplaceTable, so a failure at any moment leaves the
// original whole under its name; the temporary table of a failed
// optimization is deleted.
#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>

#include "engine/core/data_directory.h"
#include "engine/core/data_engine.h"
#include "engine/core/field_types.h"
#include "engine/core/text_routines.h"
#include "engine/tables/cursor_backend.h"
#include "engine/tables/data_cursor.h"
#include "engine/tables/local_cursor.h"
#include "engine/tables/percent_progress.h"
#include "platform/os/text_case.h"

namespace vesora {

namespace {

// The right a server's user needs on the database a copy writes into.
constexpr uint32_t CreateTableRight = 4;
constexpr const char* MemoryDatabaseName = "Memory";
constexpr const char* MemoryWorkArea = "Temp";

// A database opened through the session for one operation, let go at its end.
class TSessionDirectory {
public:
    explicit TSessionDirectory(TDataSession& session) : Session(session) {}
    ~TSessionDirectory() {
        if (Directory != nullptr) Session.CloseDataDirectory(Directory);
    }
    TSessionDirectory(const TSessionDirectory&) = delete;
    TSessionDirectory& operator=(const TSessionDirectory&) = delete;
    TDataDirectory& Open(const std::string& databaseName, const std::string& path) {
        Directory = Session.OpenDataDirectory(databaseName, path);
        return *Directory;
    }

private:
    TDataSession& Session;
    TDataDirectory* Directory = nullptr;
};

// Closes a cursor on the way out, whatever happened; a failure of the close
// itself is not allowed to hide the operation's own error.
class TCloseOnExit {
public:
    explicit TCloseOnExit(TDataCursor& cursor) : Cursor(cursor) {}
    ~TCloseOnExit() {
        try {
            if (Cursor.IsOpen()) Cursor.CloseCursor(false);
        } catch (...) {
        }
    }
    TCloseOnExit(const TCloseOnExit&) = delete;
    TCloseOnExit& operator=(const TCloseOnExit&) = delete;

private:
    TDataCursor& Cursor;
};

}  // namespace

// --- The cursor's operations -------------------------------------------------------------------------------

int32_t TDataCursor::OptimizeTable(const std::string& indexName, bool suppressBackups) {
    CommitPendingTransaction();
    CheckClosed();
    CheckExclusive();
    CheckNotReadOnly();
    return Backend_->OptimizeTable(indexName, suppressBackups);
}

void TDataCursor::CopyTable(const std::string& destDatabase, const std::string& destTableName, bool copyIndexes) {
    CommitPendingTransaction();
    Backend_->CopyTable(destDatabase, destTableName, copyIndexes);
}

void TDataCursor::EmptyTable() {
    CommitPendingTransaction();
    CheckExclusive();
    CheckNotReadOnly();
    // A closed cursor is opened for the operation and closed after it.
    std::optional<THandlersKept> keep;
    std::optional<TCloseOnExit> close;
    if (!Open_) {
        keep.emplace(*this);
        OpenCursor();
        close.emplace(*this);
    }
    Backend_->EmptyTable();
}

void TDataCursor::RenameToBackup() { Directory.RenameTable(TableName_, Directory, TableName_, true); }

void TDataCursor::MoveTable(TDataDirectory& directory, const std::string& newName) {
    Directory.RenameTable(TableName_, directory, newName, false);
}

// --- The shared copying technique --------------------------------------------------------------------------

// The attributes of the source table that a copy of it is created with.
void TLocalCursor::TakeTableAttributes(TTableDefinition& definition) {
    TDataCursor& c = Cursor;
    definition.LocaleID = c.GetLocaleID();
    definition.UserMajorVersion = c.GetUserMajorVersion();
    definition.UserMinorVersion = c.GetUserMinorVersion();
    definition.Encrypted = c.IsEncrypted();
    definition.Password = definition.Encrypted ? c.GetPassword() : std::string();
    definition.Description = c.GetDescription();
    definition.IndexPageSize = c.GetIndexPageSize();
    definition.BlobBlockSize = c.GetBlobBlockSize();
    definition.LastAutoIncValue = c.GetLastAutoIncValue();
    const TLocaleStringList& words = c.GetStopWords();
    std::vector<std::string> stopWords;
    for (int32_t i = 0; i < words.Count(); ++i) stopWords.push_back(words[i]);
    definition.StopWords = std::move(stopWords);
    definition.SpaceChars = c.GetSpaceChars();
    definition.IncludeChars = c.GetIncludeChars();
    definition.Overwrite = true;
}

// Creates the copy's table as the copy cursor names it and opens it to take
// records as they are.
void TLocalCursor::CreateCopy(TDataCursor& copy, TTableDefinition& definition) {
    copy.SetDisplayName(Cursor.TableName_);
    copy.TemporaryTable = false;
    copy.Exclusive = true;
    copy.CreateTable(definition);
    copy.KeepRecordIds = true;
    copy.NoTriggers = true;
    copy.OpenCursor();
    copy.SetIndexNumber(NoIndex);
}

// Appends one record of the source (its buffer as the source read it) to the
// copy; sourceFields and copyFields pair the fields position by position.
void TLocalCursor::AppendCopy(TDataCursor& copy, const uint8_t* record,
                              const std::vector<const TFieldDesc*>& sourceFields, std::vector<uint8_t>& out,
                              std::vector<uint8_t>& content) {
    TDataCursor& c = Cursor;
    std::vector<uint8_t> value;
    copy.InitNewRecord(out.data());
    struct TReleaseBlobs {
        TDataCursor& Copy;
        uint8_t* Record;
        ~TReleaseBlobs() {
            try {
                Copy.ReleaseRecordBlobs(Record, false);
            } catch (...) {
            }
        }
    } release{copy, out.data()};
    for (std::size_t i = 0; i < sourceFields.size(); ++i) {
        const TFieldDesc& from = *sourceFields[i];
        const TFieldDesc& to = copy.Fields[i];
        const auto position = static_cast<int32_t>(i) + 1;
        if (from.DataType != TYPE_BLOB) {
            // The value as stored; a system column of a result (its RecordID)
            // becomes an ordinary field.
            uint8_t* slot = out.data() + to.Offset;
            std::memset(slot, 0, static_cast<std::size_t>(to.DataSize) + 1);
            value.assign(std::max<std::size_t>(from.DataSize, to.DataSize), 0);
            if (c.GetFieldValueAt(from, record, value.data())) {
                slot[0] = 1;
                std::memcpy(slot + 1, value.data(), to.DataSize);
            }
            continue;
        }
        // A BLOB is read whole from the source and written whole into new
        // blocks of the copy.
        if (!c.ReadWholeBlob(from, record, content)) {
            copy.SetFieldValue(position, out.data(), nullptr);
            continue;
        }
        if (content.size() > static_cast<std::size_t>(INT32_MAX)) c.RaiseCursorError(VDB_INVALIDBLOBLEN, from.GetName());
        copy.OpenBlob(position, out.data(), BlobWrite);
        copy.TruncateBlob(position, out.data(), false, 0);
        if (!content.empty())
            copy.WriteBlob(position, out.data(), false, 0, static_cast<int32_t>(content.size()), content.data());
    }
    TDataCursor::SetRecordID(out.data(), TDataCursor::GetRecordID(record));
    // The checksum is the copy's own: a result's columns lie otherwise than
    // its table's fields, and a table copy gets the digest its source held.
    copy.AppendRecord(out.data(), TAppendOptions{.Reposition = false, .KeepAutoInc = true, .SkipUniqueChecks = true});
}

// Appends every record the source cursor sees, in its order, to the copy;
// the number appended.
int32_t TLocalCursor::CopyRecords(TDataCursor& copy, const std::vector<const TFieldDesc*>& sourceFields,
                                  TPercentProgress& progress) {
    TDataCursor& c = Cursor;
    const int32_t total = c.GetRecordCount();
    std::vector<uint8_t> record(c.CurrentRecord.size());
    std::vector<uint8_t> out(copy.CurrentRecord.size());
    std::vector<uint8_t> content;
    int32_t written = 0;
    c.SetToBegin();
    while (c.GetNextRecord(record.data()) == 0) {
        AppendCopy(copy, record.data(), sourceFields, out, content);
        progress.Report(++written, total);
    }
    copy.SetLastAutoIncValue(c.GetLastAutoIncValue());
    copy.SetLastRecordID(c.GetLastRecordID());
    return written;
}

// --- Optimize ----------------------------------------------------------------------------------------------

int32_t TLocalCursor::OptimizeTable(const std::string& indexName, bool suppressBackups) {
    TDataCursor& c = Cursor;
    TDataSession& session = c.GetSession();
    TDataCursor::THandlersKept keep(c);
    TCloseOnExit closeSource(c);
    c.OpenCursor();
    c.SetIndexName(indexName);

    // An in-memory table is rebuilt in the in-memory work area, any other
    // one beside itself.
    TSessionDirectory workDatabase(session);
    TDataDirectory& work = c.Directory.IsInMemory() ? workDatabase.Open(MemoryDatabaseName, MemoryWorkArea)
                                                    : workDatabase.Open(c.Directory.DatabaseName, c.Directory.Path);

    TTableDefinition definition;
    TakeTableAttributes(definition);
    definition.Fields = c.Fields;
    definition.SecondaryIndexCount = c.GetSecondaryIndexCount();
    for (int32_t n = 0; n <= definition.SecondaryIndexCount; ++n)
        definition.Indexes[static_cast<std::size_t>(n)] = c.GetIndexDesc(n);
    definition.Indexes[TextIndex] = c.GetIndexDesc(TextIndex);

    const std::string tempName = work.GetTempTableName();
    bool replaced = false;
    try {
        TPercentProgress progress(c);
        int32_t written = 0;
        {
            TDataCursor copy(work);
            copy.SetTableName(tempName);
            TCloseOnExit closeCopy(copy);
            CreateCopy(copy, definition);
            std::vector<const TFieldDesc*> sourceFields;
            for (const TFieldDesc& field : c.Fields) sourceFields.push_back(&field);
            written = CopyRecords(copy, sourceFields, progress);
            copy.CloseCursor(false);
        }
        c.CloseCursor(false);
        // The last report goes to the caller's handler too.
        keep.Restore();
        c.Directory.ReplaceTable(c.TableName_, work, tempName, !suppressBackups);
        replaced = true;
        progress.Finish();
        return written;
    } catch (...) {
        if (!replaced) {
            try {
                if (work.TableExists(tempName, false)) work.DeleteTable(tempName);
            } catch (...) {
                // What stays behind is a temporary table, never the table.
            }
        }
        throw;
    }
}

// --- Copy --------------------------------------------------------------------------------------------------

void TLocalCursor::CopyTable(const std::string& destDatabase, const std::string& destTableName, bool copyIndexes) {
    TDataCursor& c = Cursor;
    TDataSession& session = c.GetSession();
    std::optional<TDataCursor::THandlersKept> keep;
    std::optional<TCloseOnExit> closeSource;
    if (!c.Open_) {
        keep.emplace(c);
        c.OpenCursor();
        closeSource.emplace(c);
    }
    // Other sessions may read the table while it is copied, not change it.
    TDataCursor::TReadHold hold(c);

    TSessionDirectory destination(session);
    TDataDirectory* target = nullptr;
    const std::string name = vdblb::TrimTrailingBackslashes(TrimRight(destDatabase));
    if (session.IsServerSession()) {
        const std::string database = name.empty() ? c.Directory.DatabaseName : name;
        std::string path;
        session.ResolveDatabaseDirectory(database, path);
        target = &destination.Open(database, path);
        uint32_t rights = 0;
        session.GetDatabaseRights(database, rights);
        session.CheckRight(*target, CreateTableRight);
    } else if (name.empty()) {
        target = &destination.Open(c.Directory.DatabaseName, c.Directory.Path);
    } else if (vdblb::IsInMemoryDatabase(name)) {
        target = &destination.Open(MemoryDatabaseName, "");
    } else {
        target = &destination.Open("", name);
    }

    // The hidden columns of an SQL result stay behind; computed columns
    // become stored fields holding their values.
    TTableDefinition definition;
    TakeTableAttributes(definition);
    std::vector<const TFieldDesc*> sourceFields;
    std::vector<uint16_t> tableNumbers;  // the table field each copied one shows
    for (std::size_t i = 0; i < c.Fields.size(); ++i) {
        const TFieldDesc& field = c.Fields[i];
        if (field.IsHidden()) continue;
        sourceFields.push_back(&field);
        tableNumbers.push_back(i < c.Origins.size() && c.Origins[i].FieldNo != 0 ? c.Origins[i].FieldNo : field.FieldNo);
        TFieldDesc copied = field;
        copied.Computed = 0;
        std::memset(copied.Work, 0, sizeof copied.Work);
        copied.FieldNo = static_cast<uint16_t>(sourceFields.size());
        definition.Fields.push_back(copied);
    }
    if (copyIndexes && c.Table_ != nullptr) {
        // An index qualifies when every field it names is among the copied
        // ones; field numbers follow the new numbering.
        auto renumber = [&](TIndexDesc desc) -> std::optional<TIndexDesc> {
            for (int32_t k = 0; k < MaxKeyFields && desc.FieldNumbers[k] != 0; ++k) {
                const uint16_t number = desc.FieldNumbers[k];
                if (number == RecordIDKeyField || number == RecordHashKeyField) continue;
                uint16_t copiedNumber = 0;
                for (std::size_t i = 0; i < sourceFields.size(); ++i)
                    if (tableNumbers[i] == number && sourceFields[i]->Computed == 0)
                        copiedNumber = static_cast<uint16_t>(i + 1);
                if (copiedNumber == 0) return std::nullopt;
                desc.FieldNumbers[k] = copiedNumber;
            }
            return desc;
        };
        int32_t count = 0;
        const int32_t secondary = c.GetSecondaryIndexCount();
        for (int32_t n = 0; n <= secondary; ++n) {
            const std::optional<TIndexDesc> desc = renumber(c.GetIndexDesc(n));
            if (!desc) {
                // The primary slot stays; without its fields it is the default one.
                if (n == PrimaryIndex) ++count;
                continue;
            }
            definition.Indexes[static_cast<std::size_t>(count++)] = *desc;
        }
        definition.SecondaryIndexCount = count - 1;
        if (const std::optional<TIndexDesc> text = renumber(c.GetIndexDesc(TextIndex)))
            definition.Indexes[TextIndex] = *text;
    }

    TDataCursor copy(*target);
    copy.SetTableName(destTableName);
    TCloseOnExit closeCopy(copy);
    CreateCopy(copy, definition);
    TPercentProgress progress(c);
    CopyRecords(copy, sourceFields, progress);
    progress.Finish();
    copy.CloseCursor(false);
}

// --- Empty -------------------------------------------------------------------------------------------------

void TLocalCursor::EmptyTable() {
    TDataCursor& c = Cursor;
    // The full-text parameters live in the index file: kept in the cursor,
    // they are written into the emptied file.
    c.GetTextIndexParams();
    c.Table_->EmptyTable();
    c.TextParamsModified_ = true;
    c.SaveTextIndexParams();
    c.FlushBuffers(TCursorFlushOptions{.Force = true, .BlobsChanged = true, .IndexesChanged = true, .DataChanged = true});
    c.SaveChangeCounters();
    c.ClearRange();
    c.RebuildViewBitmaps();
    c.ClearPosition();
    c.SetToBegin();
}

// --- The read lock a copy holds ----------------------------------------------------------------------------

TDataCursor::TReadHold::TReadHold(TDataCursor& cursor) : Cursor(cursor) {
    if (!Cursor.Shared() || Cursor.ReadOnly || Cursor.ReadHeld_) return;
    Cursor.ReadLockAndSync();
    Cursor.ReadHeld_ = true;
    Held = true;
}

TDataCursor::TReadHold::~TReadHold() {
    if (!Held) return;
    Cursor.ReadHeld_ = false;
    try {
        Cursor.ReadUnlock();
    } catch (...) {
        // The operation's own outcome is the one to report.
    }
}

}  // namespace vesora
