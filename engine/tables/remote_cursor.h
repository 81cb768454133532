// The backend of a cursor of a remote session: each operation is one
// request to the database server (the cursor's remote handle first), with one
// reconnect and retry after a lost connection and the server's callbacks
// answered on the way; the cursor's state comes back in the reply. Nothing
// is done on local files.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/core/request_codes.h"
#include "engine/tables/cursor_backend.h"
#include "engine/tables/table_operation_options.h"

namespace vesora {

class TDataSession;
class TRemoteCall;

class TRemoteCursor final : public TCursorBackend {
public:
    // Unless internal, asks the server for a cursor of the directory and
    // keeps its handle (an SQL statement's reply brings an internal one's).
    TRemoteCursor(TDataCursor& cursor, bool internal);

    void Release() noexcept override;
    // The session logged in afresh on a server that forgot it: the cursor
    // is made and opened again under a new handle, takes its index, range,
    // filters and open BLOBs back, and an edit takes its record again with
    // its lock. What the user put in the record and its BLOBs stays here
    // and goes with the post.
    void Renew();
    // The renewal's second half, also for a statement's result under the
    // handle its statement's renewal gave it; serverIndex is the index the
    // server's cursor stands on (IndexUnknown: the one the client knows).
    static constexpr int32_t IndexUnknown = -1000;
    void RenewState(int32_t serverIndex);
    void Open(bool replyReceived) override;
    void Close(TFirstFailure& failures) override;
    void Refresh() override;
    void LoadTextIndexParams() override;
    void SaveTextIndexParams() override {}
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
    void RequestOpenBlob(int32_t fieldNo, uint8_t* record, uint8_t mode, bool tableFields, bool internal) override;
    bool LoadBlob(TBlobBuffer& buffer) override;
    void SaveBlob(TBlobBuffer& buffer) override;
    void RequestFreeBlob(int32_t fieldNo, uint8_t* record, uint8_t flag, bool tableFields) override;
    void RequestFreeAllBlobs(bool all) override;
    void FinishCreation(TTableDefinition& definition) override;
    void DeleteTable() override;
    void RenameTable(const std::string& newName) override;
    void ReadClosedDataHeader(uint8_t* header, std::string& password) override;

    // --- Whole-table requests (remote_table_requests.cpp) ---------------------------------------
    // The server runs the operation on its own cursor; the cursor's checks
    // ran before. Whether the cursor has a progress, step-progress, log or
    // data-lost handler tells the server which callbacks to send.
    // False when the cursor's data-lost handler answered stop: the server
    // then left the table as it was.
    bool AlterTable(const TTableDefinition& definition, bool suppressBackups) override;
    // Whether the server found the table sound.
    bool RepairTable(const TRepairOptions& options) override;
    void UpgradeTable() override;
    void EmptyTable() override;
    // The server tells no count: 0.
    int32_t OptimizeTable(const std::string& indexName, bool suppressBackups) override;
    // An empty database name is the cursor's own database on the server.
    void CopyTable(const std::string& destDatabase, const std::string& destTableName, bool copyIndexes) override;
    // The image of the records the cursor sees; its length is checked
    // against the reply (VDB_UNCOMPRESS).
    std::vector<uint8_t> SaveToStream(bool hasProgressHandler, uint8_t mode) override;
    void LoadFromStream(const uint8_t* buffer, std::size_t size, bool reserved, bool hasProgressHandler,
                        uint8_t mode) override;

    // --- Record blocks (remote_table_requests.cpp) ----------------------------------------------
    // Reads up to count records with their bookmarks into the arrays (count
    // x record size, count x key size); count becomes the number read and
    // the result is the read's own code (0, or the edge it met). A reply
    // holding more records than asked, or arrays of other lengths, is
    // VDB_UNCOMPRESS.
    int32_t ReadFirstRecordBlock(int32_t& count, uint8_t* records, uint8_t* bookmarks) override;
    int32_t ReadNextRecordBlock(int32_t& count, uint8_t* records, uint8_t* bookmarks) override;
    int32_t ReadPriorRecordBlock(int32_t& count, uint8_t* records, uint8_t* bookmarks) override;
    int32_t ReadLastRecordBlock(int32_t& count, uint8_t* records, uint8_t* bookmarks) override;
    int32_t ReadAbsoluteRecordBlock(int32_t recordNumber, int32_t& count, uint8_t* records, uint8_t* bookmarks) override;
    int32_t ReadBookmarkRecordBlock(int32_t offset, const uint8_t* bookmark, int32_t& count, uint8_t* records,
                                    uint8_t* bookmarks, bool restore) override;
    // Each record comes back read again, with its status in its first bytes.
    void RefreshRecordBlock(int32_t count, uint8_t* records, uint8_t* bookmarks) override;
    void DeleteRecordBlock(int32_t count, int32_t& deleted, uint8_t* bookmarks, uint8_t* records) override;

    // One record appended, or the bookmarked record updated, from the
    // values; the outcome comes back in the record, and count is 1 when it
    // was stored. Never sent again after a failed exchange.
    void AddRecordBlock(int32_t& count, const TRecordBlockValues& values, uint8_t* bookmark, uint8_t* record) override;
    void UpdateRecordBlock(int32_t& count, const TRecordBlockValues& values, uint8_t* bookmark,
                           uint8_t* record) override;

    // --- Delimited text (remote_table_requests.cpp) ---------------------------------------------
    // The file is the server's; its name is one the server accepts.
    int32_t ImportTable(const std::string& fileName, const TDelimitedTextOptions& options,
                        const std::vector<TFieldDesc>& fields) override;
    int32_t ExportTable(const std::string& fileName, const TDelimitedTextOptions& options,
                        const std::vector<TFieldDesc>& fields) override;

private:
    class TCallbacks;
    class TBlockReader;

    // A request of this cursor, its handle first.
    void Start(TRemoteCall& call);
    // Packs and exchanges the request, answering the server's callbacks.
    void Execute(TRemoteCall& call);
    void ReadOpenReply();
    static int32_t ServerIndexOfReply(TDataSession& session);
    // The handle, the cursor's current key and its two flags.
    void StartAt(TRemoteCall& call);
    bool ReadFoundAndRecord(TRemoteCall& call, uint8_t* output);
    int32_t ReadRecordReply(TRemoteCall& call, uint8_t* buffer);
    // One entry of the kept reply of next and prior reads, fetching the next
    // reply when the kept one is used up.
    int32_t ReadStep(uint16_t code, uint8_t* buffer);
    std::vector<uint8_t> SerializeFilterTree(TFilter& filter);
    // A block read's request after the handle, and its reply.
    int32_t ReadRecordBlock(TRequestCode code, int32_t& count, uint8_t* records, uint8_t* bookmarks,
                            const std::function<void(TRemoteCall&)>& values);
    void WriteRecordBlock(TRequestCode code, int32_t& count, const TRecordBlockValues& values, uint8_t* bookmark,
                          uint8_t* record);
    int32_t TransferTable(TRequestCode code, const std::string& fileName, const TDelimitedTextOptions& options,
                          const std::vector<TFieldDesc>& fields);
    // Posts the append or update built so far with its BLOB list: the count
    // of the changed BLOBs, then each one's entry (SaveBlob); reads the state.
    void PostWithBlobs(TRemoteCall& call);
    std::vector<uint8_t> RecordForServer(const uint8_t* buffer) const;
    // The append or update being built, which the changed BLOBs join.
    TRemoteCall* Building = nullptr;
    // The last range set, as its keys went to the server, for a renewal.
    std::vector<uint8_t> RangeLower;
    std::vector<uint8_t> RangeUpper;
    int32_t RangeLowerFields = 0;
    int32_t RangeUpperFields = 0;
    // A data-lost question of the server was answered stop.
    bool DataLossRefused = false;
    // The cursor of a statement's result: the server closes and frees it
    // with its statement, never on the cursor's own request.
    bool StatementOwned = false;

    TDataCursor& Cursor;
};

}  // namespace vesora
