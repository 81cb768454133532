// Where a cursor's operations run. A cursor of a local session works on the
// table files of this process; a cursor of a remote session sends each
// operation to the database server as one request and reads the cursor's
// new state from the reply. The cursor picks its backend once, when it is
// made, by its session, and every operation that differs between the two
// goes through it; what both share (names, flags, field definitions, change
// counters, handlers) stays in the cursor.
//
// A backend belongs to one cursor and reaches the cursor's private state
// (the cursor befriends both kinds); it holds no state of its own beyond what
// its kind needs (the remote handle lives in the cursor, which the SQL layer
// sets from a statement's reply).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vesora {

class TBlobBuffer;
class TDataCursor;
class TFilter;
class TFirstFailure;
struct TAddFilterOptions;
struct TIndexBuildOptions;
struct TIndexDesc;
struct TAppendOptions;
struct TCursorFlushOptions;
struct TModifyOptions;
struct TTableDefinition;
struct TDelimitedTextOptions;
struct TFieldDesc;
struct TRepairOptions;
struct TRecordBlockValue;
using TRecordBlockValues = std::vector<TRecordBlockValue>;

class TCursorBackend {
public:
    virtual ~TCursorBackend() = default;

    // At the cursor's destruction, after it closed: the remote kind frees the
    // server's cursor; a lost connection does not stop it.
    virtual void Release() noexcept = 0;
    // The open step after the shared table was had: field definitions,
    // record buffers, the first position. A failure closes the cursor.
    virtual void Open(bool replyReceived) = 0;
    // The close step before the shared table is let go; failures are kept
    // in the list and raised by the caller once everything was released.
    virtual void Close(TFirstFailure& failures) = 0;
    // The current state: asked of the server, or reread under the read lock.
    virtual void Refresh() = 0;
    // Stop words and the two character sets of the full-text index into the cursor.
    virtual void LoadTextIndexParams() = 0;
    // Writes the cursor's full-text parameters (local tables only).
    virtual void SaveTextIndexParams() = 0;
    virtual int64_t GetTableSize() = 0;

    // --- Positioning, search and ranges (the cursor's operations of the same names) ----------
    virtual void SetIndexName(const std::string& name) = 0;
    virtual void SetToBegin() = 0;
    virtual void SetToEnd() = 0;
    virtual bool SetToRecNo(int32_t recordNumber) = 0;
    virtual bool SetToBookmark(const uint8_t* bookmark, bool keepBoundaries, bool noReadStep) = 0;
    virtual void SetToCursor(TDataCursor& other) = 0;
    virtual bool FindKey(bool givenAsKey, const uint8_t* keyOrRecord, uint8_t* output, int16_t partialLength,
                         bool nearest, int32_t fieldCount) = 0;
    virtual bool Locate(int16_t fieldCount, const uint16_t* fieldNumbers, uint8_t* output, int16_t partialLength,
                        bool caseInsensitive, const uint8_t* values) = 0;
    virtual void SetRange(bool givenAsKeys, const uint8_t* start, int32_t startFields, const uint8_t* end,
                          int32_t endFields) = 0;
    virtual void ResetRange() = 0;

    // --- Filters: the steps after the cursor changed its own list ----------------------------
    // A new filter: the remote kind asks the server for its own and keeps
    // its handle (and rating); a failure leaves the filter for the cursor to drop.
    virtual void AddFilter(TFilter& filter, const TAddFilterOptions& options) = 0;
    // After filters left the list (handle 0: every filter): the view again.
    virtual void DropFilter(int32_t remoteHandle) = 0;
    // After the filter (nullptr: every filter) became active or inactive.
    virtual void ActivateFilter(TFilter* filter) = 0;
    virtual void DeactivateFilter(TFilter* filter) = 0;

    // --- Index definitions ------------------------------------------------------------------
    // Adds and builds the completed definition (the remote kind asks the
    // server, then takes the definition into its copy of the descriptors).
    virtual void AddIndex(TIndexDesc& definition, bool primary, const TIndexBuildOptions& options) = 0;
    virtual void DeleteIndex(int32_t indexNumber, const std::string& name) = 0;
    virtual void DeleteAllIndexes() = 0;

    // --- Records (the cursor's operations of the same names) ------------------------------
    virtual int32_t GetCurRecord(uint8_t* buffer, bool lock) = 0;
    virtual int32_t GetNextRecord(uint8_t* buffer) = 0;
    virtual int32_t GetPriorRecord(uint8_t* buffer) = 0;
    virtual int32_t CloneCurRecord(uint8_t* buffer) = 0;
    virtual void AppendRecord(uint8_t* buffer, const TAppendOptions& options) = 0;
    virtual void ModifyRecord(uint8_t* buffer, const TModifyOptions& options) = 0;
    virtual void DeleteRecord(uint8_t* buffer, bool reposition) = 0;
    virtual void CancelRecord() = 0;
    // The server's part of an unlock; the cursor releases its own bookkeeping.
    virtual void UnlockRecord(int32_t recordNumber) = 0;
    virtual void LockTable() = 0;
    virtual void UnlockTable() = 0;
    virtual bool LockSemaphore(int32_t number) = 0;
    virtual bool UnlockSemaphore(int32_t number) = 0;
    virtual void FlushBuffers(const TCursorFlushOptions& options) = 0;
    virtual void FlushOSBuffers() = 0;

    // --- Record blocks (the cursor's operations of the same names) -------------------------
    virtual int32_t ReadFirstRecordBlock(int32_t& count, uint8_t* records, uint8_t* bookmarks) = 0;
    virtual int32_t ReadNextRecordBlock(int32_t& count, uint8_t* records, uint8_t* bookmarks) = 0;
    virtual int32_t ReadPriorRecordBlock(int32_t& count, uint8_t* records, uint8_t* bookmarks) = 0;
    virtual int32_t ReadLastRecordBlock(int32_t& count, uint8_t* records, uint8_t* bookmarks) = 0;
    virtual int32_t ReadAbsoluteRecordBlock(int32_t recordNumber, int32_t& count, uint8_t* records,
                                            uint8_t* bookmarks) = 0;
    virtual int32_t ReadBookmarkRecordBlock(int32_t offset, const uint8_t* bookmark, int32_t& count, uint8_t* records,
                                            uint8_t* bookmarks, bool restore) = 0;
    virtual void RefreshRecordBlock(int32_t count, uint8_t* records, uint8_t* bookmarks) = 0;
    virtual void AddRecordBlock(int32_t& count, const TRecordBlockValues& values, uint8_t* bookmark,
                                uint8_t* record) = 0;
    virtual void UpdateRecordBlock(int32_t& count, const TRecordBlockValues& values, uint8_t* bookmark,
                                   uint8_t* record) = 0;
    virtual void DeleteRecordBlock(int32_t count, int32_t& deleted, uint8_t* bookmarks, uint8_t* records) = 0;

    // --- Streams and delimited text (the cursor's operations of the same names) -------------
    virtual std::vector<uint8_t> SaveToStream(bool hasProgressHandler, uint8_t mode) = 0;
    virtual void LoadFromStream(const uint8_t* buffer, std::size_t length, bool reserved, bool hasProgressHandler,
                                uint8_t mode) = 0;
    virtual int32_t ImportTable(const std::string& fileName, const TDelimitedTextOptions& options,
                                const std::vector<TFieldDesc>& fields) = 0;
    virtual int32_t ExportTable(const std::string& fileName, const TDelimitedTextOptions& options,
                                const std::vector<TFieldDesc>& fields) = 0;

    // --- Table maintenance (the cursor's operations of the same names) ---------------------------
    // The cursor's checks ran before; the remote kind leaves the count to the server (0).
    virtual int32_t OptimizeTable(const std::string& indexName, bool suppressBackups) = 0;
    virtual void CopyTable(const std::string& destDatabase, const std::string& destTableName, bool copyIndexes) = 0;
    virtual void EmptyTable() = 0;

    // --- The steps of BLOB access that differ --------------------------------------------------
    // The server opens its own BLOB and replaces the record buffer by its copy.
    virtual void RequestOpenBlob(int32_t fieldNo, uint8_t* record, uint8_t mode, bool tableFields, bool internal) = 0;
    // The value into the buffer: true when it changed under the reader.
    virtual bool LoadBlob(TBlobBuffer& buffer) = 0;
    // Saves a changed value (its chain, or its part of the request being built).
    virtual void SaveBlob(TBlobBuffer& buffer) = 0;
    virtual void RequestFreeBlob(int32_t fieldNo, uint8_t* record, uint8_t flag, bool tableFields) = 0;
    virtual void RequestFreeAllBlobs(bool all) = 0;

    // --- Table definitions ----------------------------------------------------------------
    // After the files of a new table were made: the remote request, or the
    // text-index parameters.
    virtual void FinishCreation(TTableDefinition& definition) = 0;
    virtual void DeleteTable() = 0;
    virtual void RenameTable(const std::string& newName) = 0;
    // The data header of the closed table and the password that opens it.
    virtual void ReadClosedDataHeader(uint8_t* header, std::string& password) = 0;
    // The alteration of the table to the completed definition, after the
    // cursor's checks: false when the data-lost handler stopped it.
    virtual bool AlterTable(const TTableDefinition& definition, bool suppressBackups) = 0;

    // --- Verify and repair ----------------------------------------------------------------------
    // Runs on the closed cursor after its checks: whether the table was found sound.
    virtual bool RepairTable(const TRepairOptions& options) = 0;
    // Converts the closed table of an older format to the current one.
    virtual void UpgradeTable() = 0;
};

}  // namespace vesora
