// The table cursor: the engine's handle on one table for one user of it. A
// cursor belongs to one database directory of one session; while open it
// shares the directory's open table with every other cursor of the directory
// on the same table. What differs between a local session (the table files
// of this process) and a remote one (one request to the database server per
// operation) lies behind the cursor's backend, chosen once when the cursor is
// made (cursor_backend.h); the server answers by running the local backend on
// a cursor of its own.
//
// This file holds the cursor's life (create, open, close, destroy), change
// detection as the cursor sees it, the full-text index parameters, the
// accessors, and the table definitions and creation. Positioning, ranges,
// filters, index definitions and BLOBs reach the cursor through its view
// (cursor_view.h).
//
// Change detection: a shared cursor (neither exclusive nor without locking)
// keeps copies of the three files' change counters. With strict change
// detection every read takes the table read lock, which rereads the data
// header; without, a read takes the lock only when a block must come from
// disk. Either way, counters that moved make the cursor rebuild its view and
// find its record again.
#pragma once

#include <array>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/cursor_services.h"
#include "engine/core/data_file.h"
#include "engine/core/data_locale.h"
#include "engine/core/data_session.h"
#include "engine/core/data_table.h"
#include "engine/core/engine_hooks.h"
#include "engine/core/locale_string_list.h"
#include "engine/core/records_bitmap.h"
#include "engine/core/safe_object.h"
#include "engine/core/index_file.h"

namespace vesora {

class TDataDirectory;
class TCursorBackend;
class TCursorView;
class TExpressionParser;
class TExpressionVerifier;

using TCharSet = std::array<uint8_t, 32>;  // bit c of byte c div 8: character code c

enum TDataLossCause : uint8_t {
    dlUnknown = 0,
    dlKeyViolation = 1,
    dlValidityCheckFail = 2,
    dlFieldDeletion = 3,
    dlFieldConversion = 4
};

// Handlers a cursor's user installs (an opaque context handed back first).
using TStepProgressRoutine = void(void* context, const std::string& text, int32_t percent);
using TCursorLogRoutine = void(void* context, const std::string& text);
using TCursorProgressRoutine = void(void* context, int32_t percent);
using TDataLostRoutine = void(void* context, TDataLossCause cause, const std::string& contextText, bool& continueOn,
                              bool& stopAsking);
// Inside a server: a record operation failed on the client's behalf.
using TRecordErrorRoutine = void(void* context, uint8_t operation, int32_t recordSize, const uint8_t* record,
                                 uint8_t& action, uint8_t secondByte, uint8_t firstByte,
                                 const std::exception_ptr& error, const uint8_t* secondRecord);

// Where a field of a cursor comes from; filled at open, never stored.
struct TFieldOrigin {
    std::string Name;      // table name "." field name, at most 100 bytes
    uint16_t FieldNo = 0;  // the field's number in its table
    std::string Database;  // the database name (server) or directory path, at most 100 bytes
};

inline constexpr std::size_t MaxOriginText = 100;
inline constexpr int32_t MaxTreeDepth = 64;
inline constexpr int32_t MaxPasswordLength = 128;

// A table's definition as CreateTable takes it. Validation completes the
// descriptors in place (names trimmed, sizes, offsets, key sizes).
struct TTableDefinition {
    int32_t LocaleID = 0;
    uint16_t UserMajorVersion = 0;
    uint16_t UserMinorVersion = 0;
    std::vector<TFieldDesc> Fields;
    std::array<TIndexDesc, IndexSlotCount> Indexes{};  // 0 primary, 1 .. 30 secondary, 31 text index
    int32_t SecondaryIndexCount = 0;
    bool Overwrite = false;
    // Text-index parameters: none (or an empty set) keeps the engine's default.
    std::optional<std::vector<std::string>> StopWords;
    TCharSet SpaceChars{};
    TCharSet IncludeChars{};
    int32_t LastAutoIncValue = -1;  // -1: 0
    int32_t BlobBlockSize = 512;
    int32_t IndexPageSize = 4096;
    std::string Description;
    std::string Password;
    bool Encrypted = false;
};

// The engine's default text-index parameters.
void GetDefaultTextIndexParams(TLocaleStringList& stopWords, TCharSet& spaceChars, TCharSet& includeChars);

class TDataCursor : public TSafeObject, public TCursorServices {
public:
    // Registers with the directory. A remote cursor gets its server cursor
    // now, unless internal (an SQL statement's reply brings its handle).
    explicit TDataCursor(TDataDirectory& directory, bool internal = false);
    // Closes (forced), unregisters and, remote, frees the server cursor; a
    // lost connection does not stop it.
    ~TDataCursor() override;

    TDataDirectory& Directory;

    // --- Flags, set while closed ----------------------------------------------------------
    bool Exclusive = false;
    bool ReadOnly = false;        // forced on at open for read-only files or databases
    bool NoLocking = false;       // taken from the table at open
    bool ResultSet = false;       // an SQL statement's result
    bool SourceTable = false;     // opened by an SQL statement on a source table: natural order
    bool TemporaryTable = false;  // the temporary-table extensions
    bool Uncounted = false;       // not counted by the open table
    bool CopyMode = false;
    bool RepairMode = false;      // open without positioning and header checks
    bool NumberedFields = false;  // descriptors by field number
    bool KeepRecordIds = false;
    bool NoTriggers = false;
    bool IgnoreOtherChanges = false;  // an SQL update through this cursor suspends change detection
    int32_t ReadAheadCount = 1;

    // --- Names ---------------------------------------------------------------------------
    // VDB_TABLEOPEN while open; the file name part without the data extension, at
    // most 60 characters.
    void SetTableName(const std::string& name);
    void SetDisplayName(const std::string& name);
    const std::string& TableName() const { return TableName_; }
    const std::string& DisplayName() const { return DisplayName_; }
    std::string GetMessageTableName() const { return DisplayName_.empty() ? TableName_ : DisplayName_; }

    // --- Life ----------------------------------------------------------------------------------
    // Opens or shares the table and, locally, loads the field definitions,
    // makes the record buffers and positions at the beginning. Any failure
    // closes the cursor (forced) and passes on.
    void OpenCursor(bool replyReceived = false);
    void CloseCursor(bool force);
    bool IsOpen() const { return Open_; }
    TDataTable* Table() const { return Table_; }
    // SQL statements on a remote session: the cursor named in the current reply.
    void ReadStatementCursor();
    // The server's handle of this cursor (remote sessions).
    int32_t GetRemoteHandle() const { return RemoteHandle; }
    // The view (positioning, ranges, filters); not owned.
    void SetView(TCursorView* view) { View = view; }
    TCursorView* GetView() const { return View; }

    // --- Change detection ----------------------------------------------------------------------
    void SaveChangeCounters();
    bool HasTableChanged();
    void SyncIfTableChanged();
    // The first step of every local read; the read ends with ReadUnlock.
    void BeginRead();
    bool ReadLock();
    void ReadUnlock();
    void ReadLockAndSync();
    void WriteLock();
    void WriteUnlock();
    // Remote: asks the server for the current state. Local: rereads under the read lock.
    void Refresh();
    // After bulk changes through this cursor: new counters, view rebuilt, record found again.
    void Resynchronize();

    // --- Full-text index parameters ------------------------------------------------------------------
    // Loaded once (the engine's defaults when the table has none).
    void GetTextIndexParams();
    const TLocaleStringList& GetStopWords();
    const TCharSet& GetSpaceChars();
    const TCharSet& GetIncludeChars();
    // Replaces them (a missing list keeps the current words) and marks them
    // for saving at close.
    void SetTextIndexParams(const std::vector<std::string>* stopWords, const TCharSet& spaceChars,
                            const TCharSet& includeChars);
    // Writes the data page chain of index 31 when modified.
    void SaveTextIndexParams();
    // Appends them to the request being built: count (-1: none), the words, the two sets as texts.
    static void AppendTextIndexParams(TRemoteCall& call, const std::vector<std::string>* stopWords,
                                      const TCharSet& spaceChars, const TCharSet& includeChars);
    bool TextParamsModified() const { return TextParamsModified_; }

    // The bytes of the three files.
    int64_t GetTableSize();

    // --- Handlers --------------------------------------------------------------------------------------
    void SetStepProgressHandler(void* context, TStepProgressRoutine* routine) { StepProgressHandler.Set(context, routine); }
    void SetLogHandler(void* context, TCursorLogRoutine* routine) { LogHandler.Set(context, routine); }
    void SetProgressHandler(void* context, TCursorProgressRoutine* routine) { ProgressHandler.Set(context, routine); }
    void SetDataLostHandler(void* context, TDataLostRoutine* routine) { DataLostHandler.Set(context, routine); }
    void SetErrorHandler(void* context, TRecordErrorRoutine* routine) { ErrorHandler.Set(context, routine); }
    // Points the context of every installed handler at another object.
    void SetHandlerContext(void* context) override;
    void ReportStepProgress(const std::string& text, int32_t percent);
    void Log(const std::string& text) override;
    void ReportProgress(int32_t percent);

    // --- Accessors -----------------------------------------------------------------------------------
    TDataSession& GetSession() const;
    std::string GetDatabaseName() const;
    uint16_t GetLastRequestCode() const;
    int32_t GetProgressStepPercent() const;
    int32_t GetServerVersion() const;
    // From the open table, or from the file header while closed.
    int32_t GetLastAutoIncValue();
    int32_t GetBlobBlockSize();
    int32_t GetIndexPageSize();
    int32_t GetLocaleID();
    uint16_t GetUserMajorVersion();
    uint16_t GetUserMinorVersion();
    std::string GetVersionName();
    int32_t GetRecordSize() const { return RecordSize_; }
    int32_t GetFieldCount() const { return static_cast<int32_t>(Fields.size()); }
    int32_t GetBlobFieldCount() const { return Table_ != nullptr ? Table_->GetBlobFieldCount() : 0; }
    const std::vector<TFieldDesc>& FieldDescs() const { return Fields; }
    const std::vector<TFieldOrigin>& FieldOrigins() const { return Origins; }
    bool HasConstraints() const { return HasConstraints_; }
    bool HasDefaults() const { return HasDefaults_; }
    bool HasComputedFields() const { return HasComputedFields_; }
    bool HasAutoInc() const { return HasAutoInc_; }

    // Record buffers: status byte, link at 1, RecordID at 5, RecordHash at 9.
    static uint8_t GetRecordStatus(const uint8_t* record) { return record[0]; }
    static void SetRecordStatus(uint8_t* record, uint8_t status) { record[0] = status; }
    static int32_t GetRecordLink(const uint8_t* record);
    static void SetRecordLink(uint8_t* record, int32_t link);
    static int32_t GetRecordID(const uint8_t* record);
    static void SetRecordID(uint8_t* record, int32_t id);
    static TDigest GetRecordHash(const uint8_t* record);
    static void SetRecordHash(uint8_t* record, const TDigest& hash);
    // The revision of a BLOB field's value (data bytes 4 .. 7 of the field).
    static int32_t GetBlobRevision(const uint8_t* record, const TFieldDesc& field);
    static void SetBlobRevision(uint8_t* record, const TFieldDesc& field, int32_t revision);

    int32_t GetLastRecordID() const { return Table_->GetLastRecordID(); }
    void SetLastRecordID(int32_t id) { Table_->SetLastRecordID(id); }
    int32_t NextRecordID() { return Table_->NextRecordID(); }
    void SetLastAutoIncValue(int32_t value) { Table_->SetLastAutoInc(value); }
    int32_t NextBlobRevision() { return Table_->NextBlobRevision(); }
    // The slot the next record goes to; the head of the free chain.
    int32_t NextFreeSlot() const { return Table_->GetFreeRecord(); }
    void SetFreeSlotHead(int32_t recordNumber) { Table_->SetFreeRecord(recordNumber); }
    // Blocks for a BLOB of n bytes: n divided by the block's data capacity, rounded up.
    int32_t GetBlobBlocksNeeded(int64_t bytes);
    int32_t GetBlobReadAhead(int32_t available) const;
    // The data file's read-ahead advice: one slot at a time until
    // positioning gives the cursor a walk to advise on.
    int32_t GetCursorReadAhead(int32_t limit, int32_t direction) override;
    void SetBlobReadAhead(int32_t count) { BlobReadAhead = count; }

    // Blocks of the table's files, pinned; false when the table changed
    // under a cache miss (start over).
    bool GetRecordBlock(int32_t recordNumber, int32_t direction, TRecord*& record);
    void ReleaseRecordBlock(TRecord* record) { Table_->ReleaseRecordBlock(record); }
    bool GetIndexPage(int32_t indexNumber, int32_t pageNumber, TPage*& page);
    void ReleaseIndexPage(TPage* page) { Table_->ReleaseIndexPage(page); }
    bool GetBlobBlock(int32_t blockNumber, int32_t direction, TBlock*& block);
    void ReleaseBlobBlock(TBlock* block) { Table_->ReleaseBlobBlock(block); }
    bool AllocateIndexPage(int32_t indexNumber, TPage*& page);
    void FreeIndexPage(TPage& page);
    bool AllocateBlobBlock(TBlock*& block);
    void FreeBlobBlock(TBlock& block);

    // Index roots and data page chains.
    int32_t GetRootPage(int32_t indexNumber) const;
    void SetRootPage(int32_t indexNumber, int32_t page);
    int32_t GetDataRootPage(int32_t indexNumber) const;
    void SetDataRootPage(int32_t indexNumber, int32_t page);
    // The active index's root page, pinned: a root page with entries, else 8965.
    bool ReadActiveRootPage(TPage*& page);

    // The path of the current position in the index tree (depth 1 .. 64).
    int32_t GetPathPage() const { return PathPages[static_cast<std::size_t>(Depth - 1)]; }
    void SetPathPage(int32_t page) { PathPages[static_cast<std::size_t>(Depth - 1)] = page; }
    int32_t GetPathEntry() const { return PathEntries[static_cast<std::size_t>(Depth - 1)]; }
    void SetPathEntry(int32_t entry) { PathEntries[static_cast<std::size_t>(Depth - 1)] = entry; }
    void ClearPathPages() { PathPages.fill(0); }
    void ClearPathEntries() { PathEntries.fill(0); }
    // VDB_INDEXCORRUPT past the deepest level an index can have.
    void IncDepth();
    void DecDepth() {
        if (Depth > 1) --Depth;
    }
    int32_t GetDepth() const { return Depth; }

    void DiscardTableBuffers(bool trimCaches, bool rereadHeaders, bool rereadIndexDescriptors);

    // --- Position ------------------------------------------------------------------------------------
    // The active index: 0 primary, 1 .. 30 secondary, 255 natural order, 128 while opening.
    int32_t GetIndexNumber() const { return IndexNumber; }
    const TIndexDesc& GetActiveIndex() const { return ActiveIndex; }
    bool IsBof() const { return Bof; }
    bool IsEof() const { return Eof; }
    // No current record: BOF and EOF set, counts and position 0.
    void ClearPosition();
    // The key size of the active index; 4 in natural order.
    int32_t GetKeySize() const;
    // The current record's bytes (the table's record size).
    const std::vector<uint8_t>& GetRecordBuffer() const { return CurrentRecord; }

    // --- The remote reply kept for successive reads ------------------------------------------------
    void TakeReplyBlock();
    // The next value of the kept block; VDB_UNCOMPRESS when the block ends before it.
    int32_t ReadBlockValue(void* dest, int32_t capacity);
    void SkipBlockValue();
    int32_t BlockBytesLeft() const { return ReplyBlockLength - ReplyBlockPosition; }
    bool NeedsReadRequest(uint16_t requestCode) const;
    // Reads the cursor state block of a reply.
    void ReadCursorState();

    // --- The auxiliary copy of cached updates (the component layer's) ---------------------------------
    TDataSession* AuxSession = nullptr;
    TDataDirectory* AuxDirectory = nullptr;
    std::unique_ptr<TDataCursor> AuxCursor;
    // The record object the component layer hands to trigger and error-event
    // handlers for this cursor (made on first use); freed with the cursor.
    std::shared_ptr<void> TriggerRecord;

    // --- Table definitions and creation --------------------------------------------------------------
    // Creates the table named by the cursor (left closed): VDB_TABLEEXISTS when it
    // exists and Overwrite is off.
    void CreateTable(TTableDefinition& definition);
    // VDB_OSEACCES when a cursor of the database holds it open; the password must be had.
    void DeleteTable();
    void RenameTable(const std::string& newName);
    // The data header of the table (older tables: VDB_OLDVERSION) and, for an
    // encrypted one, the password that opens it.
    void GetDataHeader(uint8_t* header, std::string& password);
    void GetIndexHeader(uint8_t* header);
    void GetBlobHeader(uint8_t* header);
    void ValidateTableDefinition(int32_t localeID, bool encrypted, bool allowComputed, TIndexDesc* indexes,
                                 int32_t secondaryCount, TFieldDesc* fields, int32_t fieldCount,
                                 int32_t blobBlockSize, int32_t indexPageSize, const std::string& password);
    void ValidateFieldDescs(bool assignOffsets, int32_t fieldCount, bool allowComputed, TFieldDesc* fields);
    void ValidateIndexDescs(int32_t indexPageSize, TIndexDesc* indexes, int32_t secondaryCount,
                            const TFieldDesc* fields, int32_t fieldCount);
    int32_t ComputeIndexPageSize(const TFieldDesc* fields, int32_t fieldCount, TIndexDesc* indexes,
                                 int32_t secondaryCount);
    void InstallFieldDescs(int32_t count, const TFieldDesc* descs);
    void SetFieldOrigins();
    void CheckExclusive();
    void CheckNotReadOnly();
    void CheckClosed();
    void CommitPendingTransaction();

    [[noreturn]] void RaiseCursorError(uint16_t code, const std::string& fieldName = {},
                                       const std::string& indexName = {}) const;

private:
    friend class TLocalCursor;
    friend class TRemoteCursor;

    bool Shared() const { return !Exclusive && !NoLocking; }
    // Read-only and no-locking states, locale and character order from the table.
    void TakeTableState();
    void ChooseIndex(int32_t indexNumber);
    void LoadFieldDefinitions();
    void RebuildAndReposition();
    void AllocateRecordBuffers(int32_t size);
    void ReleaseAuxiliaryCopy();
    TDataHeader ReadClosedHeader();

    std::unique_ptr<TCursorBackend> Backend_;
    int32_t RemoteHandle = 0;
    std::string TableName_;
    std::string DisplayName_;
    TDataTable* Table_ = nullptr;
    TCursorView* View = nullptr;
    bool Open_ = false;
    bool RequestedReadOnly = false;
    bool RequestedNoLocking = false;
    std::array<int32_t, 3> SavedCounters{};

    std::vector<TFieldDesc> Fields;
    std::vector<TFieldOrigin> Origins;
    int32_t RecordSize_ = 0;
    int32_t StoredRecordSize = 0;
    uint32_t LocaleId = 0;
    const TCharOrder* CharOrder = nullptr;
    bool HasConstraints_ = false;
    bool HasDefaults_ = false;
    bool HasComputedFields_ = false;
    bool HasAutoInc_ = false;
    bool Computing = false;

    // Position state.
    int32_t IndexNumber = IndexNotChosen;
    TIndexDesc ActiveIndex{};
    int32_t SequenceNumber = 0;
    int32_t EntryNumber = 0;
    int32_t PhysicalRecordNumber = 0;
    bool Bof = false;
    bool Eof = false;
    int32_t RangeFirst = 0;
    int32_t RangeLast = 0;
    int32_t VisibleCount = 0;
    bool RangeActive = false;
    bool Filtered = false;
    std::array<uint8_t, MaxKeySize> RangeStartKey{};
    std::array<uint8_t, MaxKeySize> RangeEndKey{};
    std::array<uint8_t, MaxKeySize> CurrentKey{};
    TRecordsBitmap VisibleRecords;
    TRecordsBitmap RangeRecords;
    std::vector<std::vector<uint8_t>> FilterKeys;
    int32_t FilterKeyIndex = 0;
    int32_t FilterKeyPosition = 0;
    int32_t RemoteRecordCount = 0;
    bool InSync = true;

    // Record buffers of the table's record size: the record at the position,
    // the record before an update or delete (the old image of triggers), the
    // record being written, and scratch for the record hash.
    std::vector<uint8_t> CurrentRecord;
    std::vector<uint8_t> OldRecord;
    std::vector<uint8_t> WorkRecord;
    std::vector<uint8_t> HashRecord;
    // A copy of the current index page, outside the cache.
    std::unique_ptr<TPage> PageCopy_;
    int32_t Depth = 1;
    std::array<int32_t, MaxTreeDepth> PathEntries{};
    std::array<int32_t, MaxTreeDepth> PathPages{};
    int32_t BlobReadAhead = 1;

    // Bound to this cursor; filters and computed fields parse and verify through them.
    std::unique_ptr<TExpressionParser> Parser;
    std::unique_ptr<TExpressionVerifier> Verifier;
    TLocaleStringList StopWords;
    TCharSet SpaceChars{};
    TCharSet IncludeChars{};
    bool TextParamsModified_ = false;
    bool TextParamsLoaded = false;

    TFrameHeader LastRequestHeader{};
    std::vector<uint8_t> ReplyBlock;
    int32_t ReplyBlockPosition = 0;
    int32_t ReplyBlockLength = 0;

    THook<TStepProgressRoutine> StepProgressHandler;
    THook<TCursorLogRoutine> LogHandler;
    THook<TCursorProgressRoutine> ProgressHandler;
    THook<TDataLostRoutine> DataLostHandler;
    THook<TRecordErrorRoutine> ErrorHandler;

};

}  // namespace vesora
