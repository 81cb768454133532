// The backend of a cursor of a local session: every operation works on the
// table files of this process, through the shared open table's caches and
// under its locks. This is the engine's real implementation; the server
// answers a remote cursor's requests by running it on a cursor of its own.
#pragma once

#include "engine/core/digest.h"
#include "engine/tables/cursor_backend.h"

namespace vesora {

class TPercentProgress;

class TLocalCursor final : public TCursorBackend {
public:
    explicit TLocalCursor(TDataCursor& cursor);

    void Release() noexcept override {}
    void Open(bool replyReceived) override;
    void Close(TFirstFailure& failures) override;
    void Refresh() override;
    void LoadTextIndexParams() override;
    void SaveTextIndexParams() override;
    int64_t GetTableSize() override;
    void SetIndexName(const std::string& name) override;
    void SetToBegin() override;
    void SetToEnd() override;
    bool SetToRecNo(int32_t recordNumber) override;
    bool SetToBookmark(const uint8_t* bookmark, bool keepBoundaries, bool noReadStep) override;
    void SetToCursor(TDataCursor& other) override;
    bool FindKey(bool givenAsKey, const uint8_t* keyOrRecord, uint8_t* output, int16_t partialLength, bool nearest,
                 int32_t fieldCount) override;
    bool Locate(int16_t fieldCount, const uint16_t* fieldNumbers, uint8_t* output, int16_t partialLength,
                bool caseInsensitive, const uint8_t* values) override;
    void SetRange(bool givenAsKeys, const uint8_t* start, int32_t startFields, const uint8_t* end,
                  int32_t endFields) override;
    void ResetRange() override;
    void AddFilter(TFilter& filter, const TAddFilterOptions& options) override;
    void DropFilter(int32_t remoteHandle) override;
    void ActivateFilter(TFilter* filter) override;
    void DeactivateFilter(TFilter* filter) override;
    void AddIndex(TIndexDesc& definition, bool primary, const TIndexBuildOptions& options) override;
    void DeleteIndex(int32_t indexNumber, const std::string& name) override;
    void DeleteAllIndexes() override;
    int32_t GetCurRecord(uint8_t* buffer, bool lock) override;
    int32_t GetNextRecord(uint8_t* buffer) override;
    int32_t GetPriorRecord(uint8_t* buffer) override;
    int32_t CloneCurRecord(uint8_t* buffer) override;
    void AppendRecord(uint8_t* buffer, const TAppendOptions& options) override;
    void ModifyRecord(uint8_t* buffer, const TModifyOptions& options) override;
    void DeleteRecord(uint8_t* buffer, bool reposition) override;
    void CancelRecord() override;
    void UnlockRecord(int32_t recordNumber) override;
    void LockTable() override;
    void UnlockTable() override;
    bool LockSemaphore(int32_t number) override;
    bool UnlockSemaphore(int32_t number) override;
    void FlushBuffers(const TCursorFlushOptions& options) override;
    void FlushOSBuffers() override;
    int32_t ReadFirstRecordBlock(int32_t& count, uint8_t* records, uint8_t* bookmarks) override;
    int32_t ReadNextRecordBlock(int32_t& count, uint8_t* records, uint8_t* bookmarks) override;
    int32_t ReadPriorRecordBlock(int32_t& count, uint8_t* records, uint8_t* bookmarks) override;
    int32_t ReadLastRecordBlock(int32_t& count, uint8_t* records, uint8_t* bookmarks) override;
    int32_t ReadAbsoluteRecordBlock(int32_t recordNumber, int32_t& count, uint8_t* records,
                                    uint8_t* bookmarks) override;
    int32_t ReadBookmarkRecordBlock(int32_t offset, const uint8_t* bookmark, int32_t& count, uint8_t* records,
                                    uint8_t* bookmarks, bool restore) override;
    void RefreshRecordBlock(int32_t count, uint8_t* records, uint8_t* bookmarks) override;
    void AddRecordBlock(int32_t& count, const TRecordBlockValues& values, uint8_t* bookmark, uint8_t* record) override;
    void UpdateRecordBlock(int32_t& count, const TRecordBlockValues& values, uint8_t* bookmark,
                           uint8_t* record) override;
    void DeleteRecordBlock(int32_t count, int32_t& deleted, uint8_t* bookmarks, uint8_t* records) override;
    std::vector<uint8_t> SaveToStream(bool hasProgressHandler, uint8_t mode) override;
    void LoadFromStream(const uint8_t* buffer, std::size_t length, bool reserved, bool hasProgressHandler,
                        uint8_t mode) override;
    int32_t ImportTable(const std::string& fileName, const TDelimitedTextOptions& options,
                        const std::vector<TFieldDesc>& fields) override;
    int32_t ExportTable(const std::string& fileName, const TDelimitedTextOptions& options,
                        const std::vector<TFieldDesc>& fields) override;
    int32_t OptimizeTable(const std::string& indexName, bool suppressBackups) override;
    void CopyTable(const std::string& destDatabase, const std::string& destTableName, bool copyIndexes) override;
    void EmptyTable() override;
    void RequestOpenBlob(int32_t fieldNo, uint8_t* record, uint8_t mode, bool tableFields, bool internal) override;
    bool LoadBlob(TBlobBuffer& buffer) override;
    void SaveBlob(TBlobBuffer& buffer) override;
    void RequestFreeBlob(int32_t fieldNo, uint8_t* record, uint8_t flag, bool tableFields) override;
    void RequestFreeAllBlobs(bool all) override;
    void FinishCreation(TTableDefinition& definition) override;
    void DeleteTable() override;
    void RenameTable(const std::string& newName) override;
    void ReadClosedDataHeader(uint8_t* header, std::string& password) override;
    bool AlterTable(const TTableDefinition& definition, bool suppressBackups) override;
    bool RepairTable(const TRepairOptions& options) override;
    void UpgradeTable() override;

private:
    // The write step of a record operation: the table's write lock (or, in
    // a transaction, a look for other sessions' changes), held to the end.
    void AppendOnce(uint8_t* buffer, const TAppendOptions& options);
    void ModifyOnce(uint8_t* buffer, const TModifyOptions& options);
    void DeleteOnce(uint8_t* buffer, bool reposition);
    // After a write reached the files: the BLOB chains it replaced are given back.
    void GiveBackAfterWrite();
    // One record of an apply image: deleted, changed or added by its header
    // (hash nullptr: computed). False when the error handler ended the load.
    bool ApplyStreamRecord(uint8_t* record, int32_t link, int32_t recordId, const TDigest* hash, uint8_t status);
    // The three ways of altering a table (alter_table.cpp); the first two
    // give false when the data-lost handler stopped them.
    struct TAlteration;
    bool Restructure(TAlteration& work);
    bool RebuildIndexes(TAlteration& work);
    void RewriteInPlace(const TAlteration& work);

    // The copying technique of optimize and copy (table_maintenance.cpp):
    // the source's attributes for the copy's definition; the copy's table
    // created and opened to take records as stored; one record, and every
    // record the cursor sees, appended with its identity (sourceFields pairs
    // the cursor's fields with the copy's, position by position).
    void TakeTableAttributes(TTableDefinition& definition);
    void CreateCopy(TDataCursor& copy, TTableDefinition& definition);
    void AppendCopy(TDataCursor& copy, const uint8_t* record, const std::vector<const TFieldDesc*>& sourceFields,
                    std::vector<uint8_t>& out, std::vector<uint8_t>& content);
    int32_t CopyRecords(TDataCursor& copy, const std::vector<const TFieldDesc*>& sourceFields,
                        TPercentProgress& progress);

    TDataCursor& Cursor;
    // Record images an append, modify or delete works in, kept from one operation to
    // the next; one that runs inside another takes fresh ones.
    std::vector<uint8_t> StoredScratch;
    std::vector<uint8_t> ImageScratch;
};

}  // namespace vesora
