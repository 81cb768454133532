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
// accessors, and the table definitions and creation; the other operations
// live in files of their own (index search, ranges, positioning, key
// insertion, field values, record operations, BLOB access).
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
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/cursor_services.h"
#include "engine/core/blob_file.h"
#include "engine/core/data_file.h"
#include "engine/core/data_locale.h"
#include "engine/core/data_session.h"
#include "engine/core/data_table.h"
#include "engine/core/engine_hooks.h"
#include "engine/core/index_file.h"
#include "engine/core/locale_string_list.h"
#include "engine/core/records_bitmap.h"
#include "engine/core/safe_object.h"
#include "engine/core/text_index_words.h"
#include "engine/tables/filter.h"
#include "engine/tables/key_layout.h"
#include "engine/tables/record_block.h"
#include "engine/tables/table_operation_options.h"

namespace vesora {

class TDataDirectory;
class TCursorBackend;
class TExpressionParser;
class TExpressionVerifier;
class TExpToken;
using TExpTree = std::unique_ptr<TExpToken>;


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
    // A temporary table whose files take no name on disk (a statement's
    // canned result): no file of that name is looked for or replaced.
    bool Nameless = false;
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

// How AppendRecord writes a record. The component layer's insert keeps the
// defaults; the SQL engine keeps given auto-increment values and skips the
// unique checks of result rows; loading a stream may keep links and hashes.
struct TAppendOptions {
    bool Reposition = true;    // the cursor stands on the new record afterwards
    bool KeepLink = false;     // the buffer's link stays
    bool KeepAutoInc = false;  // a NULL auto-increment field stays NULL
    bool SkipUniqueChecks = false;
    bool ComputeHash = true;
};

struct TModifyOptions {
    bool Unlock = true;  // a pessimistic edit's record lock goes with the update
    bool SkipUniqueChecks = false;
    bool Reposition = true;
};

// How an index is added and built.
struct TIndexBuildOptions {
    bool RemoveDuplicates = false;  // records repeating a unique key are dropped without asking
    bool ReportDataLoss = true;     // the data-lost handler, when installed, is asked
    bool ReportProgress = true;     // the progress handler, when installed, is told
};

// Loading a stream: a record that could not be stored; the handler sets the
// action to take.
using TStreamErrorRoutine = void(void* context, int32_t recordNumber, const uint8_t* record, uint8_t& action,
                                 uint8_t errorMode, const std::exception_ptr& error);

// Modes of a table stream: the records alone; each record with the header
// that keeps its identity; the changed slots of a cached copy, applied.
inline constexpr uint8_t StreamModeAppend = 0;
inline constexpr uint8_t StreamModeCopy = 1;
inline constexpr uint8_t StreamModeApply = 2;
// What the stream error handler is told failed in an apply.
inline constexpr uint8_t StreamErrorAdd = 0;
inline constexpr uint8_t StreamErrorChange = 1;
inline constexpr uint8_t StreamErrorDelete = 2;
inline constexpr uint16_t MaxStreamFields = 1024;

// The text layout of a delimited import or export.
struct TDelimitedTextOptions {
    char Delimiter = ',';
    bool Headers = false;  // import: the first line names the columns; export: a first line of names
    std::string DateFormat = "dd/mm/yyyy";
    std::string TimeFormat = "hh:mm:ss";
    char DecimalSeparator = '.';
    bool HasProgressHandler = false;  // remote: the server sends progress callbacks
};

// What a flush of the cursor's table writes: without Force an exclusive
// cursor only marks the changed files, whose blocks stay cached.
struct TCursorFlushOptions {
    bool Force = false;
    bool TrimCaches = false;
    bool BlobsChanged = false;
    bool IndexesChanged = false;
    bool DataChanged = false;
    bool DataHeaderStands = false;  // see TFlushOptions
};

// Open modes of a BLOB: read; write (saved when the record is posted); the
// read of a trigger's record (never saved, its reference never written back).
inline constexpr uint8_t BlobRead = 1;
inline constexpr uint8_t BlobWrite = 2;
inline constexpr uint8_t BlobTriggerRead = 3;
inline constexpr std::size_t MaxOpenBlobCount = 128;

// How often an error trigger may ask for the same record operation again
// before the operation's error goes to the caller.
inline constexpr int32_t MaxTriggerRetries = 100;

// Lends the expression evaluator the table layer's full-text routines
// (once; routines another layer installed first stay).
void InstallTableExpressionServices();

// A character set of the text-index parameters as the text of its members
// in code order (character 0 is never one), and back.
std::string CharSetToText(const TCharSet& set);
TCharSet TextToCharSet(std::string_view text);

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
    // A result no one else can open yet (an exclusive in-memory table being
    // filled): its writes stay in the caches until the filler flushes once.
    bool HoldFlushes = false;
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
    // SQL statements on a remote session: the result's fields from the
    // current reply (count, then each descriptor, a computed one followed by
    // its expression tree), installed as the cursor's fields.
    void ReadFieldDefinitions();
    // SQL statements on a remote session: after an execution, the cursor
    // forgets what it read ahead and takes its new state from the reply.
    void ReadExecutedState();
    // The server's handle of this cursor (remote sessions).
    int32_t GetRemoteHandle() const { return RemoteHandle; }

    // --- Change detection ----------------------------------------------------------------------
    void SaveChangeCounters();
    bool HasTableChanged();
    // The open table's change counters as this process last saw them.
    std::array<int32_t, 3> ChangeCounters() const;
    void SyncIfTableChanged();
    // The first step of every local read; the read ends with ReadUnlock.
    void BeginRead();
    bool ReadLock();
    void ReadUnlock();
    void ReadLockAndSync();
    // Runs of read steps of one walk (a statement's scan, a data set read in
    // blocks) under strict change detection: the first step of a run takes
    // the table's read lock, which looks for other processes' changes, and
    // keeps it for `length` steps; the lock goes at the end of each run and
    // when the walk ends. A session that looks for changes lazily, and a
    // remote, exclusive or read-only cursor, take no runs.
    void BeginReadRuns(int32_t length);
    void EndReadRuns() noexcept;
    bool InReadRuns() const { return RunLength_ > 0; }
    // Ends the current run before the walk hands control elsewhere (a
    // progress report): the next step starts a new one.
    void LetGoReadRun() noexcept;
    class TReadRuns {
    public:
        TReadRuns(TDataCursor& cursor, int32_t length) : Cursor(cursor), Began(!cursor.InReadRuns()) {
            if (Began) Cursor.BeginReadRuns(length);
        }
        ~TReadRuns() {
            if (Began) Cursor.EndReadRuns();
        }
        TReadRuns(const TReadRuns&) = delete;
        TReadRuns& operator=(const TReadRuns&) = delete;

    private:
        TDataCursor& Cursor;
        const bool Began;
    };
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
    const THook<TCursorProgressRoutine>& GetProgressHandler() const { return ProgressHandler; }
    void SetDataLostHandler(void* context, TDataLostRoutine* routine) { DataLostHandler.Set(context, routine); }
    void SetErrorHandler(void* context, TRecordErrorRoutine* routine) { ErrorHandler.Set(context, routine); }
    // Points the context of every installed handler at another object.
    void SetHandlerContext(void* context) override;
    void RenewRemote() override;
    // A statement's result renewed by its statement under the server's new handle.
    void RenewRemoteResult(int32_t handle);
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
    // The backend the cursor's operations go through (its kind chosen at creation).
    TCursorBackend& Backend() const { return *Backend_; }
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
    // The data file's read-ahead advice: how many record slots from the
    // current one follow in the direction of the walk, at most limit.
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

    // --- The active index and its keys ------------------------------------------------------------------
    // The active index: 0 primary, 1 .. 30 secondary, 255 natural order, 128 while opening.
    int32_t GetIndexNumber() const { return IndexNumber; }
    const TIndexDesc& GetActiveIndex() const { return ActiveIndex; }
    const TKeyLayout& GetKeyLayout() const { return ActiveKeys; }
    // The key size of the active index; 4 in natural order.
    int32_t GetKeySize() const;
    // Switches to the index of that name (compared without case; the empty
    // name is the primary index), clearing the range and staying on the same
    // record: VDB_INVALIDINDEXNAME for an unknown name. Nothing when it is
    // the active index already.
    void SetIndexName(const std::string& name);
    // Switches to index n (255: natural order) and finds the record again.
    void SetIndexNumber(int32_t indexNumber);
    // Takes the index's descriptor and key layout; natural order marks the
    // view as filtered by the table's records.
    void SetActiveIndex(int32_t indexNumber);
    const TIndexDesc& GetIndexDesc(int32_t indexNumber) const;
    bool IsUniqueIndex(int32_t indexNumber) const;
    // The key of a record in the active index (the key buffer holds MaxKeySize bytes).
    void BuildKey(const uint8_t* record, uint8_t* key) const;
    // -1, 0 or 1 over the key length n of the active index (key_layout.h).
    int CompareKeys(const uint8_t* a, const uint8_t* b, int32_t n) const;
    // The key of the current entry (zeros without one).
    const uint8_t* GetCurrentKey() const;
    // The current record's key equals the key over length n (the key size when 0).
    bool KeyMatchesCurrent(const uint8_t* key, int32_t n);

    // --- Searching the active index -----------------------------------------------------------------------
    // Positions on the key: found when an equal key was reached. With
    // nearest, on the first key not below it (the last one, EOF set, when it
    // is above all); without, a miss leaves the cursor where it was. With
    // keepBoundaries a BOF or EOF the cursor had is kept.
    bool SearchKey(const uint8_t* key, bool nearest, bool keepBoundaries);
    // The key (givenAsKey) or the key of the record; fieldCount whole fields
    // (0: all) and a partial length of the next; the current record goes to
    // output when given.
    bool FindKey(bool givenAsKey, const uint8_t* keyOrRecord, uint8_t* output, int16_t partialLength, bool nearest,
                 int32_t fieldCount);
    bool FindByRecordKey(const uint8_t* record, uint8_t* output);
    bool FindNearest(const uint8_t* record, int32_t fieldCount);
    // The first record whose fields (table field numbers) equal the values
    // of the value record; through an index whose first key fields are those
    // fields, else by a scan of the view. On a miss the cursor stays.
    bool Locate(int16_t fieldCount, const uint16_t* fieldNumbers, uint8_t* output, int16_t partialLength,
                bool caseInsensitive, const uint8_t* values);
    // An equal full key is in the active index (the slot its first entry names, when asked).
    bool KeyExists(const uint8_t* key, int32_t* recordNumber = nullptr);
    // An equal key pointing at the record, every branch holding its child's first key.
    bool KeyExistsForRecord(const uint8_t* key, int32_t recordNumber);
    // The subtree below the page has the first key (when given) and count
    // leaf entries, each naming a record slot of the file.
    bool VerifySubtree(int32_t page, const uint8_t* firstKey, int32_t expectedCount);
    // Sets the bit of every record whose key lies between the two keys (inclusive).
    void CollectRangeRecords(const uint8_t* lowerKey, const uint8_t* upperKey, TRecordsBitmap& bitmap);
    // How many entries from the current one name consecutive record numbers
    // in the direction, at most limit.
    int32_t CountConsecutiveRecords(int32_t limit, int32_t direction);
    // Binary search of the filter key list: found, and the entry's place or
    // the place where the key would go.
    bool FindFilterKey(const uint8_t* key, int32_t& position) const;
    bool IsInTransaction() const;

    // --- Record numbers --------------------------------------------------------------------------------
    // 1-based within the range; 0 without a current record or in natural order.
    int32_t GetRecNo();
    int32_t GetPhysicalRecNo() const;
    // Visible records: the filtered count, else the range's size.
    int32_t GetRecordCount() const;
    int32_t GetTableRecordCount() const;
    void SetTableRecordCount(int32_t count);
    void IncTableRecordCount();
    void DecTableRecordCount();
    // On the n-th record of the view (BOF below the first, EOF above the last).
    void SetRecNo(int32_t n);
    // Natural order: on slot n (clipped to the slots); 0 does nothing.
    void SetPhysicalRecNo(int32_t n);

    // --- Ranges ----------------------------------------------------------------------------------------
    // The view becomes the keys between start and end (records or keys,
    // each completed after its number of fields), then the cursor goes to
    // its beginning. A missing bound is the all-zero key.
    void SetRange(bool givenAsKeys, const uint8_t* start, int32_t startFields, const uint8_t* end,
                  int32_t endFields);
    void ResetRange();
    bool IsRangeActive() const { return RangeActive; }
    // The range's first and last sequence numbers from the bounds.
    void ComputeRangeBounds();
    void FillMinKeyFrom(uint8_t* key, int32_t length) const;
    void FillMaxKeyFrom(uint8_t* key, int32_t length) const;
    void MakeMinKey(uint8_t* key) const;
    void MakeMaxKey(uint8_t* key) const;
    // Turns a comparison of the active index's first field with the value
    // whose key bytes stand in both buffers into the bounds of a key range.
    void BuildRangeKeys(uint8_t op, uint8_t fieldType, bool keepNulls, bool valueIsNull, uint8_t* upperKey,
                        uint8_t* lowerKey, int32_t partialLength, int32_t fieldKeySize);
    // The first (last) key of the index above (below) the key over its
    // first length bytes, completed with the lowest (highest) fill; beyond
    // every key, the maximum (minimum) key.
    void KeyAfter(uint8_t* key, int32_t length, bool textField);
    void KeyBefore(uint8_t* key, int32_t length, bool textField);

    // --- Position ------------------------------------------------------------------------------------
    bool IsBof() const { return Bof; }
    bool IsEof() const { return Eof; }
    // On the first visible record with BOF set (both flags on an empty view).
    void SetToBegin();
    // On the last visible record with EOF set.
    void SetToEnd();
    // True when the cursor ends on exactly that record number.
    bool SetToRecNo(int32_t n);
    // True when the cursor ends on exactly the bookmarked record (always with keepBoundaries).
    bool SetToBookmark(const uint8_t* bookmark, bool keepBoundaries, bool noReadStep);
    // On the record the other cursor of the same table stands on: VDB_RECNOTFOUND when gone.
    void SetToCursor(TDataCursor& other);
    // The current key, or the physical record number in natural order (GetKeySize bytes).
    void GetBookmark(uint8_t* bookmark) const;
    // The bookmarks of every record of a filtered view, in the view's
    // order, taken from the index entries (the visible set in natural
    // order) without reading a record; the position stays. False, nothing
    // taken, when the view cannot tell its records so: a remote table, a
    // range, or a filter whose set must judge the records it meets again
    // (a callback, the table changed since it was built).
    bool TakeViewBookmarks(std::vector<std::vector<uint8_t>>& bookmarks);
    // A part of those bookmarks: up to limit of them after the bookmark
    // after (before it, going back, when backward), from the view's edge
    // when after is empty; a limit of 0 takes none. With them, the number
    // of records of the whole view and a stamp that changes whenever the
    // view may have (the table changed, the filters or the order set again),
    // so that parts taken at different times can be told apart.
    struct TViewPart {
        std::vector<std::vector<uint8_t>> Bookmarks;
        int32_t Count = 0;
        std::array<int32_t, 4> Stamp{};
    };
    bool TakeViewBookmarks(const std::vector<uint8_t>& after, bool backward, int32_t limit, TViewPart& part);
    void ClearBookmark(uint8_t* bookmark) const;
    int CompareBookmarks(const uint8_t* a, const uint8_t* b) const;
    void MoveBy(int32_t count);
    void GoFirst();
    void GoLast();
    // Finds the record again after the view or the table changed, and reads
    // it and moves onto a visible record when asked.
    void Reposition(bool read = true);
    // Onto a visible record: direction 0 or 1 forward first, 2 backward first.
    void SkipToVisible(int32_t direction);
    // The record at the position into the current record (cleared without one).
    void ReadCurrentRecord(int32_t direction);
    // After a walk in index order had to read its record from the file: the
    // records of the next entries of the leaf (those the view shows), read
    // under the same read lock, so the steps that follow find them cached.
    void ReadAheadInIndexOrder(int32_t direction);
    // The same for a walk in natural order: the next records the view shows,
    // however far apart (a sparse filter's records lie apart in the file,
    // where the miss's own run of neighbouring slots does not reach them).
    void ReadAheadInNaturalOrder(int32_t direction);
    // Slot n into the current record, both flags cleared; cleared outside the slots.
    void ReadPhysicalRecord(int32_t n);
    // No current record: BOF and EOF set, counts and position 0.
    void ClearPosition();
    void ClearRecord(uint8_t* record) const;
    // A cleared record with the fields' default values.
    void InitNewRecord(uint8_t* record);
    // The current record's bytes (the table's record size).
    const std::vector<uint8_t>& GetRecordBuffer() const { return CurrentRecord; }

    // --- The view --------------------------------------------------------------------------------------
    // Filtered: natural order, or an active filter.
    bool IsFiltered() const { return Filtered; }
    int32_t GetVisibleCount() const { return VisibleCount; }
    // Judges the record again (range and every active filter, whose bits
    // follow); a free slot is never visible. An error of an active filter
    // (a callback that raises) reaches the caller.
    bool IsRecordVisible(int32_t recordNumber, const uint8_t* record);
    void RebuildViewBitmaps();
    // The visible set: the range's records and every active filter's.
    void ComputeVisibleSet();
    void RefreshViewForRecord(int32_t recordNumber, const uint8_t* newRecord, const uint8_t* oldRecord);
    void RemoveRecordFromView(int32_t recordNumber, const uint8_t* record);

    // --- Filters (filters.cpp) ------------------------------------------------------------------------------
    // A new inactive filter from a condition text (parsed, verified as a
    // boolean condition and prepared with the options), from a tree the
    // caller prepared, or from a callback, in that order of preference.
    // VDB_INTERNALLIMIT beyond 64 filters; VDB_INVALIDFILTER for a text that
    // does not parse or is no condition, or when none of the three is given.
    // A tree the options let the filter own is taken over even when this
    // fails. A failure leaves the filter list as it was.
    TFilter* AddFilter(void* callbackContext, const std::string* text, TFilterCallback* callback, TExpToken* tree,
                       const TAddFilterOptions& options);
    TFilter* AddFilter(const std::string& text, const TAddFilterOptions& options = {});
    TFilter* AddFilter(TFilterCallback* callback, void* context, const TAddFilterOptions& options = {});
    // A condition tree made elsewhere (a client's), prepared against this
    // cursor's fields before it becomes a filter.
    TFilter* AddFilterTree(TExpToken& tree, const TAddFilterOptions& options);
    // nullptr: every filter. VDB_NOSUCHFILTER for a filter not in the list.
    void DropFilter(TFilter* filter, bool localOnly = false);
    // Builds the filter's records (every active one's with nullptr) and
    // settles the cursor on a visible record near its position. A local
    // cursor reads that record unless `readRecord` is false: for a caller
    // that moves to the first or last record before it reads any.
    void ActivateFilter(TFilter* filter, bool readRecord = true);
    void DeactivateFilter(TFilter* filter);
    // Correlated conditions: the constants bound to outer expressions take
    // their new values, and the filter's records are built again. The cursor
    // is then settled on a visible record near its position and reads it;
    // with `readRecord` false it is only placed there, for a caller that
    // moves to the first or last record before it reads any.
    void ReevaluateFilter(TFilter* filter, const TFilterEvaluationContext& context, bool readRecord = true);
    bool HasActiveCallbackFilter() const;
    const std::vector<std::unique_ptr<TFilter>>& GetFilters() const { return Filters; }
    // Seconds the last local activation spent building records sets.
    double GetFilterTime() const { return FilterTime; }
    void RebuildFilterBitmaps();
    // The sorted keys of the visible records, when they are few.
    void BuildFilterKeyList();
    void RefreshRecordInFilters(int32_t recordNumber, const uint8_t* record);
    void UpdateFilterKeyList(int32_t recordNumber, const uint8_t* newRecord, const uint8_t* oldRecord);
    void RemoveRecordFromFilters(int32_t recordNumber);
    void RemoveFilterKey(const uint8_t* record);
    // Judges records by reading them: with AndParent the set bits of the
    // bitmap, else every record slot (all bits set first). A record found
    // free, failing, or gone (VDB_KEYORRECDELETED) loses its bit.
    void ScanFilterBitmap(TRecordsBitmap& bitmap, TExpToken* tree, TFilterCallback* callback, void* context,
                          uint8_t parentOperator);
    // Clears the bits of free record slots.
    void DropFreeSlots(TRecordsBitmap& bitmap);
    // Whether ReadLiveRun serves this cursor: its own walk would be the
    // table's natural order with every record whole, in a session that
    // does not look for others' changes at every step.
    bool ReadsLiveRuns() const;
    // The live records of the slots after `after` in natural order, read as
    // a long scan reads them: a window of neighbouring slots straight from
    // the file under one read lock, slots this session holds unwritten from
    // the cache. Whole records (GetRecordSize bytes each) into records,
    // their slot numbers into numbers; returns the last slot read, 0 when
    // none is left.
    int32_t ReadLiveRun(int32_t after, std::vector<uint8_t>& records, std::vector<int32_t>& numbers);
    // Stands on a record a run read, as a step onto it leaves the cursor.
    void StandOnRecord(int32_t recordNumber, const uint8_t* record);
    // Visits every live record of the table in natural order, as a long scan
    // reads them (the read lock let go every lock step), with only the
    // slot's prefix and the byte ranges [from, to) in `parts` read into the
    // record handed to the visitor. False, having visited nothing, where the
    // cursor's own walk would show other records or other bytes: an index
    // or range active, an active filter, computed fields, a remote table.
    bool VisitLiveRecords(const std::vector<std::pair<int32_t, int32_t>>& parts,
                          const std::function<void(int32_t recordNumber, const uint8_t* record)>& visit);
    // Whether the record passes the callback (when given) or the tree; a
    // record that fails loses its bit.
    bool EvaluateFilterRecord(const uint8_t* record, int32_t recordNumber, TFilterCallback* callback, void* context,
                              TExpToken* tree, TRecordsBitmap& bitmap);
    // The column access of every expression evaluated over a record of the
    // table: the value of a table field, a BLOB's whole content.
    static bool ReadFilterColumn(void* context, const uint8_t* record, TExpToken& column);
    bool IsRemote() const { return Remote_; }

    // --- Filter optimisation (filter_optimisation.cpp) ---------------------------------------------------------
    // Rates the node and everything below it by how the cursor's indexes can
    // answer it (OptimizeNone, OptimizePartial, OptimizeFull), storing the
    // level in each node, with the estimated rows and bytes when asked.
    uint8_t EstimateFilterOptimization(TExpToken& node, bool estimateCosts);
    static uint8_t CombineAndLevels(uint8_t left, uint8_t right);
    static uint8_t CombineOrLevels(uint8_t left, uint8_t right);
    // Moves the best rated condition of an AND chain to its front; true
    // when the tree changed.
    bool ReorderAndChain(TExpToken& node, bool estimateCosts);
    // The index with the smallest key whose first field is the field and
    // whose case rule fits becomes the active one for the search; false
    // (and nothing changed) when none qualifies. Callers keep the active
    // index with a TIndexKeeper.
    bool PickFilterIndex(int32_t fieldNumber, bool caseInsensitive, bool anyCase);
    // Keys of the active index that the comparison of its first field with
    // the constant selects (compare length in characters, 0: whole values).
    int32_t EstimateKeyCount(uint8_t op, const TExpToken& column, int32_t compareLength, const TExpToken* constant);
    int32_t CountKeysInRange(const uint8_t* lowerKey, const uint8_t* upperKey);
    // Exactly the records of the active index's keys between the two keys.
    void BuildKeyRangeBitmap(const uint8_t* lowerKey, const uint8_t* upperKey, TRecordsBitmap& bitmap);
    // The range's records, from its bound keys.
    void BuildRangeBitmap();
    // Whether the constant can stand as a key of the column's field for
    // the comparison (a NULL text only for = and <>).
    bool ConstantServesAsKey(const TFieldDesc& field, const TExpToken* constant, uint8_t op, bool caseInsensitive) const;

    // Keeps the active index across the index choices of a filter's rating
    // and building, and puts it back when it goes.
    class TIndexKeeper {
    public:
        explicit TIndexKeeper(TDataCursor& cursor);
        ~TIndexKeeper();
        TIndexKeeper(const TIndexKeeper&) = delete;
        TIndexKeeper& operator=(const TIndexKeeper&) = delete;

    private:
        TDataCursor& Cursor;
        int32_t Number;
        TIndexDesc Desc;
        TKeyLayout Keys;
    };
    // Makes an index active for a search only: the position and its page
    // copies stay as they are.
    void SelectSearchIndex(int32_t indexNumber);

    // --- Full-text index (text_index.cpp) -------------------------------------------------------------------
    // Cuts a field's text with the table's text-index parameters.
    void SplitFieldWords(const std::string& fieldName, bool allowWildcard, bool countOccurrences, TTextWordList& words,
                         std::string_view text);
    bool IsTextIndexField(int32_t fieldNumber) const;
    bool IsStopWord(const std::string& word);
    // The key of a word of a field of the record with that RecordID (68 bytes).
    void BuildWordKey(int32_t fieldNumber, const std::string& word, int32_t recordId, uint8_t* key) const;
    // The words of a field's text into, out of, or checked against the text
    // index; the text index must be the active index.
    void AddTextIndexWords(int32_t fieldNumber, const std::string& fieldName, int32_t recordNumber, int32_t recordId,
                           std::string_view text);
    bool ReplaceTextIndexWords(int32_t fieldNumber, const std::string& fieldName, int32_t recordNumber,
                               int32_t oldRecordId, int32_t newRecordId, std::string_view oldText,
                               std::string_view newText);
    void RemoveTextIndexWords(int32_t fieldNumber, const std::string& fieldName, int32_t recordId,
                              std::string_view text);
    bool CheckTextIndexWords(int32_t fieldNumber, const std::string& fieldName, int32_t recordNumber,
                             int32_t recordId, std::string_view text);
    // Every text-index field of a record: on append, on modify (true when a
    // key changed), on delete, on rebuilds and on verification. Each leaves
    // the text index active.
    void AddRecordWords(const uint8_t* record);
    bool UpdateRecordWords(const uint8_t* newRecord, const uint8_t* oldRecord);
    void RemoveRecordWords(const uint8_t* record);
    // The words of the stored record read in full (memos from their chains);
    // with remove, taken out again (a record a rebuild drops after indexing it).
    void ReindexRecordWords(uint8_t* record, bool remove = false);
    bool VerifyRecordWords(uint8_t* record);
    // TEXTSEARCH and TEXTOCCURS of a field's text.
    bool TextContainsAll(const std::string& fieldName, std::string_view text, std::string_view search);
    int32_t TextOccurrences(const std::string& fieldName, std::string_view text, std::string_view search);
    // The evaluator's full-text routines for a column read by a cursor (its
    // Query); the SQL layer's own routines hand such columns on to them.
    static bool TextSearchService(const TExpToken& column, std::string_view value, std::string_view search);
    static int32_t TextOccursService(const TExpToken& column, std::string_view value, std::string_view search);

    // --- Table facts (filters.cpp) --------------------------------------------------------------------------
    int32_t GetRecordSlotCount() const;
    int32_t GetIndexPageCount() const;
    int32_t GetBlobBlockCount() const;
    // From the open table, or from the data header while closed.
    std::string GetDescription();
    TDateTime GetLastUpdated();
    bool IsEncrypted();
    // Empty, or the text of the password that opens the encrypted table.
    std::string GetPassword();

    // --- Keys in and out of the active index -----------------------------------------------------------
    void InsertKey(const uint8_t* key, int32_t link);
    // Removes the entry of the key that points at the record (link -1: any
    // entry of the key): VDB_INDEXCORRUPT when there is none.
    void DeleteKey(const uint8_t* key, int32_t link = -1);
    void ReplaceKey(const uint8_t* oldKey, const uint8_t* newKey, int32_t link);
    bool CheckDuplicate(const uint8_t* key);
    [[noreturn]] void RaiseKeyViolation() const;

    // --- Records ---------------------------------------------------------------------------------------
    // Result codes of the reads: 0, VDB_BOF, VDB_EOF or VDB_NOCURRREC; on a
    // code other than 0 the buffer is zeros.
    // The current record; with lock, the start of an edit (VDB_KEYORRECDELETED
    // when the record changed or went since the buffer was read).
    int32_t GetCurRecord(uint8_t* buffer, bool lock);
    int32_t GetNextRecord(uint8_t* buffer);
    int32_t GetPriorRecord(uint8_t* buffer);
    // The current record's values as a new record: BLOBs copied into new
    // BLOBs of the buffer, auto-increment fields left NULL.
    int32_t CloneCurRecord(uint8_t* buffer);
    void AppendRecord(uint8_t* buffer, const TAppendOptions& options = {});
    void ModifyRecord(uint8_t* buffer, const TModifyOptions& options = {});
    // buffer: the caller's copy of the current record.
    void DeleteRecord(uint8_t* buffer, bool reposition = true);
    void CancelRecord();
    // Raises the engine error of a code that is not 0, with the text as its message.
    void CheckResultCode(int32_t code, const std::string& message = {}) const;

    // --- Record blocks (record_blocks.cpp) ---------------------------------------------------------------
    // Runs of records with their bookmarks, for a remote client: records
    // holds count x GetRecordSize() bytes and bookmarks count x GetKeySize(),
    // entry i of one belonging to entry i of the other. The reads fill the
    // entries in view order and give the count filled; they return 0, or
    // VDB_BOF / VDB_EOF when the view's edge stopped them (the entry after
    // the last one filled is cleared). The first block starts at the
    // view's beginning, the next one after the position, the prior one
    // ends before it and the last one at the view's end (both backward reads
    // move what they filled to the front); the absolute one follows record
    // n; the bookmark one starts offset records after the bookmarked record
    // (count 0 and VDB_EOF when it is gone) and, with restore, goes back there.
    int32_t ReadFirstRecordBlock(int32_t& count, uint8_t* records, uint8_t* bookmarks);
    int32_t ReadNextRecordBlock(int32_t& count, uint8_t* records, uint8_t* bookmarks);
    int32_t ReadPriorRecordBlock(int32_t& count, uint8_t* records, uint8_t* bookmarks);
    int32_t ReadLastRecordBlock(int32_t& count, uint8_t* records, uint8_t* bookmarks);
    int32_t ReadAbsoluteRecordBlock(int32_t recordNumber, int32_t& count, uint8_t* records, uint8_t* bookmarks);
    int32_t ReadBookmarkRecordBlock(int32_t offset, const uint8_t* bookmark, int32_t& count, uint8_t* records,
                                    uint8_t* bookmarks, bool restore);
    // The records of the bookmarks read again; each entry's outcome in its
    // record (record_block.h). Engine errors of one record never raise.
    void RefreshRecordBlock(int32_t count, uint8_t* records, uint8_t* bookmarks);
    // One record appended from the values (one per cursor field): count 1
    // and its bookmark on success; the outcome in the record.
    void AddRecordBlock(int32_t& count, const TRecordBlockValues& values, uint8_t* bookmark, uint8_t* record);
    // The bookmarked record, of which record is the caller's image, updated
    // from the values: count 1 and its new bookmark on success.
    void UpdateRecordBlock(int32_t& count, const TRecordBlockValues& values, uint8_t* bookmark, uint8_t* record);
    // The bookmarked records deleted (each record the caller's image); the
    // outcome in each record, the number deleted in deleted.
    void DeleteRecordBlock(int32_t count, int32_t& deleted, uint8_t* bookmarks, uint8_t* records);
    // Inside a server: brings the cursor back to where its client believes
    // it stands, unless it is known to stand there already.
    void SyncPosition(const uint8_t* bookmark, bool bof, bool eof);
    // Whether the cursor stands where its client believes; the server clears
    // it after a read that ran ahead of the client.
    bool IsInSync() const { return InSync; }
    void SetInSync(bool value) { InSync = value; }
    // The packed form of a value list and back (record_block.h). Values of
    // the wrong size raise VDB_OUTOFRANGE; a packed list from a peer that is
    // short, long, or names a BLOB content it does not carry raises
    // VDB_REMOTEINVREQUEST, and nothing of it is used.
    TPackedRecordBlockValues PackRecordBlockValues(const TRecordBlockValues& values) const;
    TRecordBlockValues UnpackRecordBlockValues(const uint8_t* list, std::size_t length,
                                               std::vector<std::vector<uint8_t>> blobContents) const;

    // --- Table streams (table_streams.cpp) ---------------------------------------------------------------
    // The image of the records the cursor sees, in its order (apply: of every
    // slot whose status is not 0, in slot order). BLOBs travel whole.
    std::vector<uint8_t> SaveToStream(bool hasProgressHandler, uint8_t mode);
    // Adds (or applies) the image's records: fields matched by name
    // (VDB_OUTOFRANGE for a field the table lacks), values converted where
    // type or size differ. A damaged image raises VDB_LOADSTREAMERROR naming
    // the damage; records loaded before it stay. Apply errors go to the
    // stream error handler (action 0 raise, 1 end, 2 again, other skip);
    // append and copy errors are raised.
    void LoadFromStream(const uint8_t* buffer, std::size_t length, bool reserved, bool hasProgressHandler,
                        uint8_t mode);
    // The companion cursor of cached updates made again from the records this
    // cursor sees, identity kept.
    void RefreshCompanion();

    // --- Upgrade of older tables (table_upgrade.cpp) -------------------------------------------------------
    // Converts the closed table, written by an older version of the engine,
    // to the current format: its files are replaced by converted ones, the
    // older ones kept under the upgrade extensions, and the table repaired.
    // A table of the current version is left alone (the log says so). A
    // damaged older table is refused with the engine's error of the file at
    // fault; whatever fails, the table's name keeps the older files whole.
    // The step-progress and log handlers are cleared at the end.
    void UpgradeTable();
    // An older default, minimum or maximum text in the fixed form the
    // current format keeps (read with the process's format settings: the
    // caller installs the table locale's); a text it cannot read stays.
    static void UpgradeConstraintText(const std::string& text, uint8_t dataType, std::string& result);

    // --- Delimited text (delimited_text.cpp) --------------------------------------------------------------
    // Appends the rows of the file: the number appended. One descriptor per
    // column (matched by name; an empty name skips the column); with Headers
    // the first line names the columns. A row that cannot be read raises
    // VDB_IMPORTERROR with its line and column and is not appended; the rows
    // before it stay.
    int32_t ImportTable(const std::string& fileName, const TDelimitedTextOptions& options,
                        const std::vector<TFieldDesc>& fields);
    // Writes the records the cursor sees as rows of the fields: the number of
    // records written. VDB_EXPORTERROR without fields or for a value that
    // cannot be written.
    int32_t ExportTable(const std::string& fileName, const TDelimitedTextOptions& options,
                        const std::vector<TFieldDesc>& fields);

    // --- Field values and descriptors -------------------------------------------------------------------
    // The value of a field (cursor numbering); false when NULL. A BLOB field
    // gives its 4-byte reference or handle. value may be nullptr.
    bool GetFieldValue(int32_t fieldNo, const uint8_t* record, uint8_t* value) const;
    bool GetTableFieldValue(int32_t fieldNo, const uint8_t* record, uint8_t* value) const;
    // nullptr makes the field NULL. System fields never change; computed
    // ones only with computedAllowed.
    void SetFieldValue(int32_t fieldNo, uint8_t* record, const uint8_t* value, bool computedAllowed = false,
                       bool blobEmpty = false);
    void SetTableFieldValue(int32_t fieldNo, uint8_t* record, const uint8_t* value, bool computedAllowed = false,
                            bool blobEmpty = false);
    // VDB_OUTOFRANGE for a number, position or name that is not there.
    const TFieldDesc& GetFieldDescAt(int32_t position) const;
    const TFieldDesc& GetFieldDesc(int32_t number) const;
    const TFieldDesc& GetTableFieldDesc(int32_t number) const;
    const TFieldDesc& GetFieldDescByName(const std::string& name) const;
    bool FieldExists(const std::string& name) const;
    const TFieldDesc* GetOriginFieldDesc(const std::string& name) const;
    const TFieldDesc& GetTableFieldDescByName(const std::string& name) const;
    int32_t GetTableFieldPosition(const std::string& name) const;
    void UpdateFieldDesc(int32_t position, const TFieldDesc& desc);
    // The expression a computed field (position in the cursor's fields) is evaluated from.
    void SetComputedExpression(int32_t position, TExpTree tree);
    // That expression; nullptr for a field that has none.
    const TExpToken* GetComputedExpression(int32_t position) const;
    // Required, minimum and maximum: VDB_REQDERR, VDB_MINVALERR, VDB_MAXVALERR.
    void CheckConstraints(const uint8_t* record) const;
    // The MD5 of the record's fields. For an SQL result the digest of its
    // visible values: equal rows hash equal whatever their hidden fields,
    // the bytes after a text's end, a NULL's stored bytes or a zero's sign.
    TDigest ComputeRecordHash(const uint8_t* record);

    // --- Locks and flushing ----------------------------------------------------------------------------
    // Record 0: the current record. VDB_RECLOCKFAILED after the retries.
    void LockRecord(int32_t recordNumber);
    void UnlockRecord(int32_t recordNumber, bool localOnly = false);
    // The records first .. last, which the caller is about to lock one by
    // one in that order, locked with one call where the table can (see
    // TDataTable::LockRecordsAhead); whatever was not asked for is let go
    // by ReleaseRecordsAhead, which the caller owes before it returns.
    void LockRecordsAhead(int32_t first, int32_t last);
    void ReleaseRecordsAhead() noexcept;
    bool IsRecordLockedAhead(int32_t recordNumber) const;
    void LockTable();
    void UnlockTable();
    bool LockSemaphore(int32_t number);
    bool UnlockSemaphore(int32_t number);
    void FlushBuffers(const TCursorFlushOptions& options = {});
    void FlushOSBuffers();

    // --- BLOB access -----------------------------------------------------------------------------------
    // Opens (or opens again) the BLOB of a field of the record buffer, whose
    // field then holds the BLOB's handle; the size.
    int32_t OpenBlob(int32_t fieldNo, uint8_t* record, uint8_t mode, bool tableFields = false, bool internal = false,
                     bool localOnly = false);
    // One opening less; the last puts the stored reference back.
    void FreeBlob(int32_t fieldNo, uint8_t* record, uint8_t flag = 0, bool tableFields = false);
    void ReadBlob(int32_t fieldNo, const uint8_t* record, bool tableFields, int32_t offset, int32_t count,
                  uint8_t* dest, int32_t& read);
    // Writes and truncations of a BLOB not open for writing do nothing.
    void WriteBlob(int32_t fieldNo, uint8_t* record, bool tableFields, int32_t offset, int32_t count,
                   const uint8_t* source);
    void TruncateBlob(int32_t fieldNo, uint8_t* record, bool tableFields, int32_t newSize);
    int32_t GetBlobSize(int32_t fieldNo, const uint8_t* record, bool tableFields = false);
    void AssignBlobRevisions(uint8_t* record, bool tableFields);
    bool SaveModifiedBlobs();
    void StoreBlobReferences(uint8_t* record, bool tableFields);
    // Every open BLOB (all) or the engine's own openings.
    void FreeAllBlobs(bool all, bool localOnly);
    void ClearBlobFields(uint8_t* record);
    void ReleaseRecordBlobs(uint8_t* record, bool tableFields);
    void FreeUnmodifiedBlobs(uint8_t* record);
    void OpenTriggerBlobs(uint8_t* record, bool tableFields);
    // The open-BLOB list's index of a handle: VDB_INVALIDBLOBHANDLE when it is none of this cursor's.
    int32_t CheckBlobHandle(int32_t& handle) const;
    int32_t IndexOfOpenBlob(const TBlobBuffer* buffer) const;
    // Inside a server: the contents a client sends for one of its open BLOBs
    // (a handle, as the record holds it) with an append or update: the
    // buffer takes the bytes and the internal flag the client's copy has and
    // is marked changed, and its field of the record takes the handle, NULL
    // when there are no bytes.
    void ReplaceBlobContents(int32_t handle, bool internal, uint8_t* record, const uint8_t* bytes,
                             int32_t size);
    std::size_t OpenBlobCount() const { return OpenBlobs.size(); }
    // Takes a record out of the table while an index is built (that index,
    // skipIndex, holds no key of it yet): its keys in every other index, its
    // count, its BLOB chains and its slot. Under exclusive access or the
    // write lock; the caller flushes.
    void DiscardRecord(TRecord& record, int32_t skipIndex);

    // --- Index definitions (index_definitions.cpp) ------------------------------------------------------
    // Defines the primary key (or a new secondary index) of a table the
    // cursor holds exclusively and builds it from the records, reporting
    // progress. A record whose key repeats one of a unique index is lost
    // only when the options remove duplicates or the data-lost handler
    // agrees; otherwise the build fails with VDB_KEYVIOL. Any failure or a
    // handler that stops puts the index file back as it was, and nothing is
    // lost. The definition's key size and field count are computed here.
    void AddPrimaryIndex(TIndexDesc definition, const TIndexBuildOptions& options = {});
    void AddSecondaryIndex(TIndexDesc definition, const TIndexBuildOptions& options = {});
    // The index of that name (blanks trimmed, case ignored; the empty name
    // is the primary key): VDB_INVALIDINDEXNAME when there is none.
    void DeleteIndex(const std::string& name);
    // Every secondary index; the primary key becomes the default one.
    void DeleteAllIndexes();
    // Frees the index's tree and removes (or resets) its descriptor; a
    // defined primary key gives way to the default one, rebuilt at once.
    void DropIndex(int32_t indexNumber, bool removeSlot);
    // The subtree below the page onto the free chain, children first.
    void FreeIndexPages(int32_t page);
    // After the index file was made again: the default primary index and
    // text index, the primary index rebuilt from the records.
    void ResetIndexDefinitions();
    // The table's record count and the primary index from the record slots.
    void RebuildPrimaryIndex();
    bool IndexExists(const std::string& name) const;
    bool IsDefaultPrimaryIndex() const;
    int32_t GetSecondaryIndexCount() const;
    void SetSecondaryIndexCount(int32_t count);
    void ReplaceIndexDefinition(int32_t indexNumber, const TIndexDesc& definition);
    void CopyIndexFields(int32_t indexNumber, const TIndexDesc& definition);
    // Takes a record out of the table while an index is built or the table
    // altered: its keys in every index but that one, its words, its BLOBs
    // and its slot.
    void DiscardRecord(uint8_t* record, int32_t skipIndex);
    // The per-record error handler of stream loading; calling it starts
    // with action 0, then frees the record's open BLOBs.
    void SetStreamErrorHandler(void* context, TStreamErrorRoutine* routine) { StreamErrorHandler.Set(context, routine); }
    void CallStreamErrorHandler(int32_t recordNumber, uint8_t* record, uint8_t& action, uint8_t errorMode,
                                const std::exception_ptr& error);
    // Closes the companion cursor of cached updates and lets its directory and session go.
    void FreeCompanion() { ReleaseAuxiliaryCopy(); }

    // --- The remote reply kept for successive reads ------------------------------------------------
    void TakeReplyBlock();
    // The next value of the kept block; VDB_UNCOMPRESS when the block ends before it.
    int32_t ReadBlockValue(void* dest, int32_t capacity);
    void SkipBlockValue();
    int32_t BlockBytesLeft() const { return ReplyBlockLength - ReplyBlockPosition; }
    bool NeedsReadRequest(uint16_t requestCode) const;
    // Reads the cursor state block of the reply (or of the kept reply block).
    void ReadCursorState();
    void ReadCursorState(TReplyReader& reply);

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
    // --- Table maintenance (table_maintenance.cpp) -------------------------------------------------
    // Rewrites the table into fresh files in the order of the index (empty:
    // the primary index), without free slots, free BLOB blocks or index
    // slack; RecordIDs and both counters stay. The cursor is closed and
    // exclusive and the table writable (VDB_TABLEOPEN, VDB_NEEDEXCLACCESS,
    // VDB_OSEACCES). The old files stay as backup copies unless suppressed;
    // they are replaced as TDataDirectory::ReplaceTable says, and a failure
    // leaves the table as it was. The number of records written (0 remote).
    int32_t OptimizeTable(const std::string& indexName, bool suppressBackups);
    // Writes the records the cursor sees (its order, range and filters) into
    // a new table of that name in the database (empty: the cursor's own;
    // "Memory": the in-memory database; otherwise a directory path), which
    // replaces one of that name (VDB_OSEACCES while another cursor has it
    // open). Computed fields become stored ones holding their values; with
    // copyIndexes the indexes come along, otherwise only the default primary
    // index. A failure leaves the destination partly filled.
    void CopyTable(const std::string& destDatabase, const std::string& destTableName, bool copyIndexes);
    // Removes every record of the open table, held exclusively and
    // writable; the counters start again (the next auto-increment value is 1).
    void EmptyTable();
    // The table's files become its backup copies (older copies replaced).
    void RenameToBackup();
    // The table's files move into the directory under the new name.
    void MoveTable(TDataDirectory& directory, const std::string& newName);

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
    int32_t KeyFieldsSize(TIndexDesc& desc, const std::string& indexName, bool textIndex, const TFieldDesc* fields,
                          int32_t fieldCount) const;
    int32_t ComputeIndexPageSize(const TFieldDesc* fields, int32_t fieldCount, TIndexDesc* indexes,
                                 int32_t secondaryCount);
    void InstallFieldDescs(int32_t count, const TFieldDesc* descs);
    // The origin of the field at position (1-based) of the cursor's fields.
    void SetFieldOrigin(int32_t position, const TFieldOrigin& origin);
    void SetFieldOrigins();
    void CheckExclusive();
    void CheckNotReadOnly();
    void CheckClosed();
    void CommitPendingTransaction();

    // --- Verify and repair (table_repair.cpp) ---------------------------------------------------------
    // Checks the closed table, held exclusively, from its headers down to
    // every record, BLOB chain and index key; every finding goes to the log
    // handler, the phases to the step-progress handler. Unless VerifyOnly,
    // what is found is fixed. True when the table was found sound. Errors of
    // the headers that cannot be fixed raise (nothing written); errors of one
    // record are logged and the walk goes on.
    bool RepairTable(const TRepairOptions& options);
    // The three header verdicts, each file logging (and, unless verifyOnly,
    // fixing) its own findings.
    void VerifyFileHeaders(bool verifyOnly, bool& dataOk, bool& indexOk, bool& blobOk);
    // The BLOB chain of one field starting at reference (slot n, RecordID
    // id): sound, or the findings logged and, in repair, the chain cut or
    // the reference cleared. The walk meets each block at most once.
    // usedBlocks, when given, holds a bit per block of the chains met so
    // far: a chain reaching one of them is damaged; its own blocks are added.
    bool VerifyBlobChain(bool verifyOnly, int32_t& reference, bool upgradeMode, int32_t id, int32_t n,
                         int32_t revision, std::vector<bool>* usedBlocks = nullptr);
    // The blocks of a freed BLOB of that revision taken back from the free
    // block chain and linked again: reference becomes its first block.
    bool RecoverBlobChain(int32_t& reference, int32_t revision);
    // The index file cut back to its empty trees and its cached pages dropped.
    void EmptyIndexFile();

    [[noreturn]] void RaiseCursorError(uint16_t code, const std::string& fieldName = {},
                                       const std::string& indexName = {}) const;

    // --- Altering a table (alter_table.cpp) -------------------------------------------------------------
    // Gives the closed table (the cursor exclusive and writable) a new
    // definition with the least work the change needs: a restructure that
    // copies every record into a new table, its values carried by field
    // number and converted between types; a rebuild of the indexes that
    // changed; or a rewrite of the descriptors and the data header in place.
    // When nothing changed nothing is written. A value or a record that
    // cannot be carried over goes to the data-lost handler, which decides
    // whether the alteration goes on (none installed: it goes on). False when
    // the handler stopped it: the table is then as it was. Definition errors
    // raise before anything changes; the definition is completed in place.
    // LastAutoIncValue -1 keeps the table's counter.
    bool AlterTable(TTableDefinition& definition, bool suppressBackups);
    // Whether the stored form of a field's values changes: number, type,
    // a plain integer becoming an auto-increment one, sizes, required flag,
    // letter case, compression or the value texts (compared without case).
    static bool FieldDescChanged(const TFieldDesc& oldField, const TFieldDesc& newField);
    // Whether an index's keys change, its key fields' definitions included.
    // VDB_OUTOFRANGE when the new index names a field number no new field has.
    bool IndexDescChanged(const TIndexDesc& oldIndex, const TIndexDesc& newIndex,
                          const std::vector<TFieldDesc>& oldFields, const std::vector<TFieldDesc>& newFields) const;
    // Each key field number replaced by the position of the field that has
    // it; RecordID and RecordHash stay.
    static void MapIndexFieldNumbers(TIndexDesc& index, const std::vector<TFieldDesc>& fields);
    // The data header's attributes of the open table; the password check
    // block made from the password when encrypted, zeros otherwise.
    void SetHeaderInfo(int32_t localeID, uint16_t userMajorVersion, int32_t lastAutoIncValue, int32_t blobBlockSize,
                       int32_t indexPageSize, const std::string& description, const std::string& password,
                       bool encrypted, uint16_t userMinorVersion);

private:
    friend class TLocalCursor;
    friend class TRemoteCursor;
    friend class TFilter;
    friend class TTableRepair;

    // An operation that opens and closes the caller's cursor (closing lets
    // go of its handlers) puts the caller's handlers and repair mode back
    // as they were: at once with Restore, for reports that follow the
    // close, and in every case on the way out.
    class THandlersKept {
    public:
        explicit THandlersKept(TDataCursor& cursor)
            : Cursor(cursor),
              RepairMode(cursor.RepairMode),
              StepProgress(cursor.StepProgressHandler),
              Log(cursor.LogHandler),
              Progress(cursor.ProgressHandler),
              DataLost(cursor.DataLostHandler) {}
        ~THandlersKept() { Restore(); }
        THandlersKept(const THandlersKept&) = delete;
        THandlersKept& operator=(const THandlersKept&) = delete;
        void Restore() {
            Cursor.RepairMode = RepairMode;
            Cursor.StepProgressHandler = StepProgress;
            Cursor.LogHandler = Log;
            Cursor.ProgressHandler = Progress;
            Cursor.DataLostHandler = DataLost;
        }

    private:
        TDataCursor& Cursor;
        const bool RepairMode;
        const THook<TStepProgressRoutine> StepProgress;
        const THook<TCursorLogRoutine> Log;
        const THook<TCursorProgressRoutine> Progress;
        const THook<TDataLostRoutine> DataLost;
    };

    // The read step of a local operation: BeginRead when it starts,
    // ReadUnlock when it ends (Finish) or on the way out of an error.
    class TReadStep {
    public:
        explicit TReadStep(TDataCursor& cursor);
        ~TReadStep();
        TReadStep(const TReadStep&) = delete;
        TReadStep& operator=(const TReadStep&) = delete;
        void Finish();

    private:
        TDataCursor& Cursor;
        bool Done = false;
    };

    // The table's read lock held across a whole operation of a shared cursor
    // (a copy): the read steps inside it neither take nor let go of it.
    // Nothing for an exclusive or read-only cursor.
    class TReadHold {
    public:
        explicit TReadHold(TDataCursor& cursor);
        ~TReadHold();
        TReadHold(const TReadHold&) = delete;
        TReadHold& operator=(const TReadHold&) = delete;

    private:
        TDataCursor& Cursor;
        bool Held = false;
    };

    // --- Index search machinery (index_search.cpp) ---------------------------------------------------
    enum class TSeek : uint8_t {
        Descent,     // last entry not above the key on branches; on the leaf the equal one, else the last below
        Nearest,     // as Descent, but on the leaf the first entry not below the key (the last when none)
        LowerBound,  // as Nearest, never "found"
        UpperBound,  // the last entry not above the key on every page (the first when none)
        Exact        // as Descent over a given length
    };
    enum class TStep : uint8_t { Moved, Stopped, Changed };
    struct TLeafSpot {
        int32_t Entry = 0;     // 0: the index is empty
        int32_t Sequence = 0;  // 1-based position of the entry in the index
        bool Found = false;
    };
    // What Locate looks for.
    struct TLocateRequest {
        int16_t FieldCount;
        const uint16_t* FieldNumbers;
        int16_t PartialLength;
        bool CaseInsensitive;
        const uint8_t* Values;
    };
    // A page of the active index for a search, pinned; false when the table changed.
    bool ReadSearchPage(int32_t pageNumber, bool root, TPage*& page);
    int32_t FirstNotBelow(const TPage& page, const uint8_t* key, int32_t n, bool& equal) const;
    // 0 when every entry is above the key.
    int32_t LastNotAbove(const TPage& page, const uint8_t* key, int32_t n) const;
    // From the root to a leaf, copied into leaf; false when a page read found the table changed.
    bool SeekLeaf(TSeek seek, const uint8_t* key, int32_t n, TPage& leaf, TLeafSpot& spot);
    bool SeekEdge(bool first, TPage& leaf, TLeafSpot& spot);
    void TakePosition(TPage& leaf, int32_t entry, int32_t sequence);
    bool EntryVisible(const TPage& page, int32_t entry) const;
    // One entry forward or backward, within the range and onto a visible
    // record as asked; the position moves only when the step succeeds.
    TStep Step(bool forward, bool inRange, bool filtered);
    // The key range of the active index that holds every visible entry, as
    // the active filters proved it (the tightest of theirs); false when none did.
    bool FilterKeyRange(const uint8_t*& low, const uint8_t*& high) const;
    bool RefreshPageCopy();
    bool TrySearchKey(const uint8_t* key, bool nearest, bool& found);
    void KeepBoundaries(bool wasBof, bool wasEof);
    bool SearchFindKey(const uint8_t* key, uint8_t* output, int16_t partialLength, bool nearest, int32_t fieldCount);
    bool VerifyPage(int32_t pageNumber, const uint8_t* firstKey, int32_t expectedCount, int32_t depth,
                    int32_t& total);
    int CompareFilterKeyEntries(const uint8_t* entry, const uint8_t* key, int32_t length) const;
    bool UsesFilterKeyList() const;
    bool PositionOnListEntry(int32_t position);
    bool TrySetRecNo(int32_t n);
    // The index Locate searches (-1: none serves, a scan it is).
    int32_t ChooseLocateIndex(const TLocateRequest& request) const;
    bool LocateByIndex(const TLocateRequest& request, int32_t indexNumber);
    // The first record of the view, in its order, whose located fields equal
    // the values, found through a filter of those conditions (which indexes
    // may answer); on a miss the cursor goes back where it was.
    bool LocateByScan(const TLocateRequest& request);

    // --- Record blocks (record_blocks.cpp) ------------------------------------------------------------------
    // The forward core: entries first .. last (0-based) from the position;
    // last becomes the last one filled.
    int32_t ReadNextRecords(int32_t first, int32_t& last, uint8_t* records, uint8_t* bookmarks);
    // The backward core: entries from count - 1 down; count becomes the
    // number filled, moved to the front when compact.
    int32_t ReadPriorRecords(int32_t& count, uint8_t* records, bool compact, uint8_t* bookmarks);
    void TakeBlockEntry(int32_t entry, uint8_t* records, uint8_t* bookmarks) const;
    void ClearBlockEntry(int32_t entry, uint8_t* records, uint8_t* bookmarks) const;
    // The fields of a record set from a value list (BLOBs opened for writing and filled).
    void SetRecordFromBlockValues(const TRecordBlockValues& values, uint8_t* record);
    int32_t CursorFieldNumber(int32_t position) const;

    // --- Table streams and delimited text (table_streams.cpp, delimited_text.cpp) ---------------------------
    // The active index and the active filters set aside for a walk of the
    // physical slots, put back when it goes.
    class TNaturalOrder {
    public:
        explicit TNaturalOrder(TDataCursor& cursor);
        ~TNaturalOrder();
        TNaturalOrder(const TNaturalOrder&) = delete;
        TNaturalOrder& operator=(const TNaturalOrder&) = delete;

    private:
        TDataCursor& Cursor;
        int32_t Index;
        std::vector<TFilter*> ActiveFilters;
    };
    // The cursor's field a column's descriptor names, and its number; nullptr
    // for an empty name. VDB_OUTOFRANGE for a name the cursor lacks.
    const TFieldDesc* ColumnField(const TFieldDesc& column, int32_t& number) const;

    // --- Ranges (cursor_ranges.cpp) ---------------------------------------------------------------------
    void MakeRangeBound(bool givenAsKey, const uint8_t* source, int32_t fields, bool upper,
                        std::array<uint8_t, MaxKeySize>& bound) const;
    // No range: the bounds cleared, the view the whole index.
    void ClearRange();
    bool RangeBound(bool upper, int32_t& sequence);
    // The sequence number of the first key not below the bound (upper: the
    // last key not above it); 0 when there is none.
    bool BoundSequence(const uint8_t* bound, bool upper, int32_t& sequence);
    void StepKeyBytes(uint8_t* key, int32_t length, bool after) const;
    void NeighbourKey(uint8_t* key, int32_t length, bool after);

    // --- Positioning (cursor_positioning.cpp) -------------------------------------------------------------
    int32_t FindIndexNumber(const std::string& name) const;
    void UpdateFilteredFlag();
    bool HasActiveFilters() const;
    void ClearPlace();
    void GoEdge(bool first);
    bool TryGoEdge(bool first);
    bool TryMoveBy(int32_t count);
    // SetToBegin and SetToEnd inside a read step.
    void GoToBegin();
    void GoToEnd();

    // --- Filters (filters.cpp) -------------------------------------------------------------------------------
    // The filter in the list: its place, VDB_NOSUCHFILTER when it is none of this cursor's.
    std::size_t FilterPosition(const TFilter* filter) const;
    // The steps of activation for one active filter.
    void ActivateOneFilter(TFilter& filter);
    // Parses, verifies and prepares a filter text.
    TExpTree PrepareFilterText(const std::string& text, const TAddFilterOptions& options);
    // The steps of it: the verified condition, then its prepared copy.
    TExpTree ParseFilterText(const std::string& text);
    TExpTree PrepareFilterTree(TExpToken& tree, const TAddFilterOptions& options);
    static bool ResolveFilterColumn(void* context, TExpToken& column);
    // Byte ranges [from, to) of a record.
    using TRecordParts = std::vector<std::pair<int32_t, int32_t>>;
    // The record of a slot into buffer; false for a free slot. Given parts,
    // only the slot's prefix and those bytes are read into buffer, the rest
    // of it left as it was.
    bool ReadSlot(int32_t recordNumber, int32_t direction, std::vector<uint8_t>& buffer,
                  const TRecordParts* parts = nullptr);
    // Visits the candidates of a scan under the read lock, letting it go every
    // lock step; the visitor answers whether the record keeps its bit. Given
    // parts, the visitor reads no other bytes of the record. With stopAtKept
    // the walk ends at the first record that keeps its bit, the candidates
    // after it keeping theirs unjudged: the answer is that record, else 0.
    // With fieldsOnDemand (parts then name no field), the visitor is given
    // the slot's prefix alone and takes each field it reads through
    // TakeFieldOnDemand.
    template <typename Visit>
    int32_t WalkCandidates(TRecordsBitmap& bitmap, uint8_t parentOperator, const Visit& visit,
                           const TRecordParts* parts = nullptr, bool stopAtKept = false,
                           bool fieldsOnDemand = false);
    // Whether the active index, from its first entry, reaches the entry of
    // record before any entry of a record after it; when it does, the cursor
    // stands on that entry.
    bool IndexReachesRecordFirst(int32_t record);
    // The same for a record no further than the end of the ordered run.
    bool RecordInOrderedRun(int32_t record);
    // Copies the leaf after `leaf` into it; false when that page could not be
    // had (the index changed under the walk: search again).
    bool StepToNextLeaf(TPage& leaf);
    // The bytes judging the condition reads, when it reads stored fields and
    // constants alone: its records need not be read (nor, in an enciphered
    // table, deciphered) whole. Empty otherwise.
    // For a condition judged with its fields taken on demand: a memo or
    // BLOB counts the bytes of its reference in the record (its content is
    // read from its own file), a text its NULL flag alone (the rest of it is
    // taken when the text is not NULL).
    TRecordParts ConditionParts(const TExpToken* tree, bool onDemand = false) const;
    // Whether a field read on demand is a text whose NULL flag is looked at first.
    static bool TakesTextOnDemand(const TFieldDesc& field);
    // Whether a condition that reads memos or BLOBs besides stored fields
    // and constants may be judged on the fields it reads alone, each taken
    // from the slot's image (deciphered there) when it first reads it: an
    // OR of terms over many fields most often stops at the first ones.
    bool JudgesFieldsOnDemand(const TExpToken* tree) const;
    // The record a scan judges with its fields taken on demand: the slot's
    // image in the scan's window, the record the condition reads, and which
    // of its 8-byte blocks are in the record already (those whose mark is
    // the record's stamp).
    struct TFieldsOnDemand {
        const uint8_t* Image = nullptr;
        uint8_t* Record = nullptr;
        int32_t Slot = 0;
        uint32_t Stamp = 0;
        std::vector<uint32_t> Ready;
    };
    TFieldsOnDemand OnDemand_;
    // The 8-byte blocks of a slot that reading its prefix and parts puts in
    // the record whole, in ascending order.
    std::vector<uint32_t> BlocksTakenWith(const TRecordParts* parts) const;
    // Starts taking the record's fields on demand from the image (nullptr:
    // the record is whole, nothing to take); the blocks `taken` are in the
    // record already.
    void BeginFieldsOnDemand(int32_t recordNumber, const uint8_t* image, uint8_t* record,
                             const std::vector<uint32_t>& taken);
    // Bytes [from, to) of the record judged on demand into it; nothing for
    // any other record.
    void TakeFieldOnDemand(const uint8_t* record, int32_t from, int32_t to);
    // The whole record judged on demand into it (a memo read through its
    // opening reads a copy of the record).
    void TakeRecordOnDemand(const uint8_t* record);
    // Slots a scan judges on a few fields, read in runs of neighbours straight
    // from the file into an area of its own: no cache buffer is made for
    // them. A slot the cache holds is taken from its cached buffer as it
    // stands (it may hold this session's unwritten changes, and the table's
    // last slots may live in the cache alone), without touching the cache's
    // order; a slot waiting in the spill file is read through the cache.
    // Of an enciphered table, a window whose candidates' blocks the file
    // keeps from an earlier scan reads no image. Used only under the read
    // lock it was filled under (the scan drops it with each stretch).
    class TSlotWindow {
    public:
        // With fieldsOnDemand, the window reads every slot's image for the
        // fields taken on demand (kept blocks stand in for the deciphering
        // of its parts alone).
        TSlotWindow(TDataCursor& cursor, const TRecordParts* parts, bool fieldsOnDemand = false);
        // The slot's prefix and parts into the record, live set from its
        // status; false when the slot is to be read through the cache. A new
        // window reaches at most `stretch` candidates.
        bool Read(int32_t recordNumber, const TRecordsBitmap& candidates, int32_t stretch, std::vector<uint8_t>& record,
                  bool& live);
        // Reads the slots first..last (at most Capacity of them) into the
        // window; of an enciphered table, the prefix and parts of the slots
        // among `candidates` (all without it) are deciphered together.
        void Fill(int32_t first, int32_t last, const TRecordsBitmap* candidates = nullptr);
        // A slot of the window as Read gives it; false outside the window.
        bool Take(int32_t recordNumber, std::vector<uint8_t>& record, bool& live);
        bool IsUsable() const { return Usable; }
        // The image in the window of the slot Take last gave (nullptr: it
        // came from its cached buffer).
        const uint8_t* TakenImage() const { return Taken; }
        int32_t Capacity() const { return Limit; }
        void Drop() { Span = 0; }

    private:
        static constexpr int32_t MaxWindowBytes = 128 * 1024;
        // Copies the slot's prefix and parts into the record from its image
        // in the file or from its cached buffer (one of them is given);
        // false when a part of the image cannot be deciphered here.
        bool Take(const uint8_t* image, const uint8_t* plain, TRecord* cached, std::vector<uint8_t>& record,
                  bool& live) const;
        void Decipher(const TRecordsBitmap* candidates);
        // Of an enciphered table, when the file keeps the blocks of every
        // candidate slot of the window whose image counts: takes them, reads
        // nothing, and true.
        bool TakeKeptBlocks(const TRecordsBitmap& candidates);
        TDataFile& File;
        const TRecordParts* Parts;
        bool OnDemand = false;
        const uint8_t* Taken = nullptr;
        bool Usable = false;
        int32_t Limit = 1;
        int32_t First = 0;
        int32_t Span = 0;   // the window's slots
        int32_t Count = 0;  // of them, those the file holds
        std::vector<uint8_t> Area;
        std::vector<int32_t> Unwritten;  // the window's blocks cached or spilled when it was read
        // Of an enciphered table: the offsets of the blocks holding a slot's
        // prefix and parts, and the window's slots deciphered there into
        // Plain (at the places they have in Area).
        std::vector<uint32_t> SlotBlocks;
        std::vector<uint32_t> Offsets;
        std::vector<uint8_t> Plain;
        std::vector<bool> Deciphered;
    };
    void SizeFilterBitmaps(int32_t slots);

    // --- Index definitions (index_definitions.cpp) ----------------------------------------------------------
    // The definition's key size (tie-break included) and field count:
    // VDB_INVALIDKEY when the key is empty or too long.
    void CompleteIndexDefinition(TIndexDesc& definition, bool primary) const;
    void AddIndex(TIndexDesc& definition, bool primary, const TIndexBuildOptions& options);
    // The local build of index n from the records: the slots of records to
    // discard, or false when the data-lost handler stopped it.
    bool BuildNewIndex(int32_t indexNumber, const TIndexBuildOptions& options, std::vector<int32_t>& discards);
    // Takes a record out of the table whose keys are missing from the marked
    // indexes (and, without words, whose words are missing from the text
    // index): its other keys, its words, its BLOBs, its count and its slot.
    void DiscardRecordExcept(uint8_t* record, const std::array<bool, IndexSlotCount>& keyless, bool words);
    // After indexes changed: no range, the index active again, the view
    // rebuilt and the cursor at the beginning.
    void ResetViewAfterIndexChange(int32_t indexNumber);

    // --- Filter optimisation (filter_optimisation.cpp) ------------------------------------------------------
    uint8_t RateFilterNode(TExpToken& node, bool estimateCosts, int depth);
    // Bytes read to walk that many key bytes of the active index.
    int64_t IndexCost(int64_t keyBytes) const;
    // The TEXTSEARCH call can be answered from the text index.
    bool TextSearchServed(const TExpToken& call);
    // Adds (pass) or removes the records whose text field is NULL, in the active index.
    void MarkNullTextRecords(TRecordsBitmap& bitmap, const TFieldDesc& field, bool pass);

    // --- Field values (field_values.cpp) ----------------------------------------------------------------
    bool GetFieldValueAt(const TFieldDesc& field, const uint8_t* record, uint8_t* value) const;
    void SetFieldValueAt(const TFieldDesc& field, uint8_t* record, const uint8_t* value, bool computedAllowed,
                         bool blobEmpty);
    // The value of a default text for the field's type; false when it does not parse.
    bool DefaultValue(const TFieldDesc& field, const std::string& text, std::vector<uint8_t>& value) const;
    int CompareWithText(const TFieldDesc& field, const uint8_t* data, const std::string& text) const;
    void ComputeFields(uint8_t* record);
    static bool ReadComputedColumn(void* context, const uint8_t* record, TExpToken& column);

    // --- BLOB access (blob_access.cpp) ---------------------------------------------------------------------
    struct TOpenBlob {
        int32_t Identifier = 0;  // the handle is its negation
        TFieldDesc Field{};      // the descriptor the buffer follows
        std::unique_ptr<TBlobBuffer> Buffer;
    };
    const TFieldDesc& BlobField(int32_t fieldNo, bool tableFields) const;
    static int32_t BlobReference(const TFieldDesc& field, const uint8_t* record);
    static void PutBlobReference(const TFieldDesc& field, uint8_t* record, int32_t value);
    int32_t NewBlobIdentifier();
    TBlobBuffer& OpenBlobOf(const TFieldDesc& field, const uint8_t* record);
    int32_t OpenBlobField(const TFieldDesc& field, int32_t fieldNo, uint8_t* record, uint8_t mode, bool tableFields,
                          bool internal, bool localOnly);
    bool IsTextIndexField(const TFieldDesc& field) const;
    // Loads a stored chain into the buffer: true when it changed under the reader.
    bool LoadBlobChain(TBlobBuffer& buffer);
    void SaveBlobChain(TBlobBuffer& buffer);
    // The whole content of a BLOB field of a record: false when NULL.
    bool ReadWholeBlob(const TFieldDesc& field, const uint8_t* record, std::vector<uint8_t>& content);
    void ReleaseBlob(const TFieldDesc& field, uint8_t* record);
    std::vector<const TFieldDesc*> BlobFieldsOf(bool tableFields) const;
    static bool IsSavedBlob(const TBlobBuffer& buffer);
    const TFieldDesc* FieldOfBlob(const TOpenBlob& open, bool tableFields) const;
    // Revisions, chains and references of the record's changed BLOBs; true
    // when any was saved. A changed value goes into a chain of its own: the
    // chains it replaces stay whole, listed in ReplacedChains, until
    // GiveBackReplacedChains once the record no longer names them.
    bool PostBlobs(uint8_t* record, bool tableFields);
    // Puts the chains the last PostBlobs replaced on the free chain, stamped
    // with their successors' revisions (a reader of the old value that meets
    // one reads its record again).
    void GiveBackReplacedChains();

    // --- Record operations (record_operations.cpp) ------------------------------------------------------------
    // The BLOB revisions of two images of a record agree.
    bool SameBlobRevisions(const uint8_t* a, const uint8_t* b) const;
    // A record changed or gone since the image was read: VDB_KEYORRECDELETED.
    void CheckUnchanged(const uint8_t* image, const uint8_t* current) const;
    void FireTrigger(uint8_t kind, uint8_t* oldRecord, uint8_t* newRecord, int32_t recordNo);
    // The error trigger's answer for a failed operation: rethrows, aborts
    // silently, or returns to let the operation run again.
    void HandleRecordError(uint8_t kind, uint8_t* record, int32_t recordNo, int32_t attempt);
    // Whether a failed write may drop the blocks it dirtied: outside a
    // transaction, on a table that writes each operation at its end.
    bool DiscardsFailedWrites() const;
    // Restores the table to what its files hold after a write failed half-way.
    void DiscardFailedWrite(const std::vector<std::pair<int32_t, int32_t>>& blobState);
    std::vector<std::pair<int32_t, int32_t>> SaveBlobState() const;
    void WriteFlush(bool blobs, bool indexes);

    // --- Keys in and out (key_insertion.cpp) ----------------------------------------------------------------
    class TTreeWork;
    TPage* ReadTreePage(int32_t pageNumber);
    void InsertIntoPage(TTreeWork& work, TPage& page, const uint8_t* key, int32_t subtreeCount, int32_t link);
    void SplitPage(TTreeWork& work, TPage& page, TPage& added);
    void PropagateFirstKey(TTreeWork& work, const uint8_t* key);
    bool FindEntryPath(TTreeWork& work, int32_t pageNumber, int32_t level, const uint8_t* key, int32_t link);
    void RemoveFromPage(TTreeWork& work, TPage& page);
    void RemoveFromParent(TTreeWork& work);
    void ShrinkRoot(TTreeWork& work, TPage& root);
    void Rebalance(TTreeWork& work, TPage& page);

    bool Shared() const { return !Exclusive && !NoLocking; }
    // Read-only and no-locking states, locale and character order from the table.
    void TakeTableState();
    void LoadFieldDefinitions();
    // Whatever fills the field list or moves its offsets calls this.
    void FieldsChanged();
    void MakeHashRuns();
    void RebuildAndReposition();
    void AllocateRecordBuffers(int32_t size);
    void ReleaseAuxiliaryCopy();
    TDataHeader ReadClosedHeader();

    std::unique_ptr<TCursorBackend> Backend_;
    bool Remote_ = false;
    int32_t RemoteHandle = 0;
    std::string TableName_;
    std::string DisplayName_;
    TDataTable* Table_ = nullptr;
    bool Open_ = false;
    bool RequestedReadOnly = false;
    bool RequestedNoLocking = false;
    bool ReadHeld_ = false;  // a TReadHold holds the read lock
    // Read runs: their length (0: none), the steps of the current run, and
    // whether it holds the table's read lock.
    int32_t RunLength_ = 0;
    int32_t RunSteps_ = 0;
    bool RunHeld_ = false;
    void EndReadStep();
    std::array<int32_t, 3> SavedCounters{};
    bool ReadOnSettle_ = true;  // ActivateFilter's choice, for the local backend
    // A locate's scan may need its first passing record alone; a scan that
    // ended there (the record) left the set unjudged past it.
    bool ScanToFirstPass_ = false;
    int32_t ScanEndedAt_ = 0;
    // The active index's first entries last found to link records in the
    // order of their numbers, up to the entry of LastKey (record LastLink,
    // entry Entry of leaf page Leaf), while the index's change count stays
    // Changes; Ended when the entry after it breaks that order. A locate's
    // proof goes on from there instead of from the first entry.
    struct TOrderedRun {
        int32_t Index = NoIndex;
        int32_t Changes = 0;
        int32_t Leaf = 0;
        int32_t Entry = 0;
        int32_t Sequence = 0;
        int32_t LastLink = 0;
        bool Ended = false;
        std::array<uint8_t, MaxKeySize> LastKey{};
    } OrderedRun_;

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
    TKeyLayout ActiveKeys;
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
    std::vector<std::unique_ptr<TFilter>> Filters;
    double FilterTime = 0;
    // A scan's candidates and the record it reads, for the read-ahead advice.
    const TRecordsBitmap* ScanCandidates = nullptr;
    int32_t ScanRecord = 0;
    std::vector<std::vector<uint8_t>> FilterKeys;
    int32_t FilterKeyIndex = 0;
    int32_t FilterKeyPosition = 0;
    // Counts each time the view's sets are made again (a filter or the order
    // set, the table changed): part of the stamp of TakeViewBookmarks.
    int32_t ViewVersion = 0;
    int32_t RemoteRecordCount = 0;
    bool InSync = true;

    // Record buffers of the table's record size: the record at the position,
    // the record before an update or delete (the old image of triggers), the
    // record being written, and scratch for the record hash.
    std::vector<uint8_t> CurrentRecord;
    std::vector<uint8_t> OldRecord;
    std::vector<uint8_t> WorkRecord;
    std::vector<uint8_t> HashRecord;
    // The stretches of a stored record its hash covers, neighbouring fields
    // joined, made from the field list at the first hash after it changes:
    // every edit hashes its record, and the descriptors are large.
    struct THashRun {
        uint32_t Offset;
        uint32_t Size;
    };
    std::vector<THashRun> HashRuns;
    bool HashRunsMade = false;
    // The positions of the table's BLOB fields as last found (see
    // EachBlobField): checked against the table at each use.
    mutable std::vector<int32_t> TableBlobPositions;
    // A copy of the current index page, outside the cache.
    std::unique_ptr<TPage> PageCopy_;
    std::unique_ptr<TPage> ScratchPage_;  // the leaf a search or step works on before it is taken
    int32_t PageCopyCounter = 0;          // the index change counter when PageCopy_ was taken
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

    // Open BLOBs in order of opening.
    std::vector<std::unique_ptr<TOpenBlob>> OpenBlobs;
    // Stored chains the last post replaced: first block and the revision to stamp.
    std::vector<std::pair<int32_t, int32_t>> ReplacedChains;
    int32_t LastBlobId = 0;
    // The expressions of computed fields, by field position.
    std::vector<TExpTree> ComputedTrees;

    TFrameHeader LastRequestHeader{};
    std::vector<uint8_t> ReplyBlock;
    int32_t ReplyBlockPosition = 0;
    int32_t ReplyBlockLength = 0;

    THook<TStepProgressRoutine> StepProgressHandler;
    THook<TCursorLogRoutine> LogHandler;
    THook<TCursorProgressRoutine> ProgressHandler;
    THook<TDataLostRoutine> DataLostHandler;
    THook<TRecordErrorRoutine> ErrorHandler;
    THook<TStreamErrorRoutine> StreamErrorHandler;

};

}  // namespace vesora
