// The shared open table: one object per table and per database directory
// object, shared by every cursor of that directory that works on the table.
// It owns the table's three files (data, index, BLOB), the table password
// with its cipher context and the table's entry in the directory's lock file,
// and through them provides:
//   - opening and closing the files with reference counting, exclusive and
//     read-only modes, and the recreation of a missing index file;
//   - the table read, write and transaction locks, record locks with retries,
//     the whole-table lock and semaphores;
//   - change detection: a lock taken rereads the data header, and when its
//     change counter moved every cached block of the table is dropped;
//   - the table's part of a directory transaction: changed blocks stay in
//     the caches until commit writes them, and rollback drops them. There is
//     no journal: a commit writes table after table, so a failure half-way
//     leaves the tables written so far committed and the others not;
//   - flushing changed blocks and headers in a fixed order (BLOB, index,
//     data, the data header last whenever any file changed), so that a kill
//     never leaves a record slot naming blocks or keys not yet written, and
//     the data file's change counter covers all three.
//
// Invariants: LockEntry is none exactly when the table is remote, exclusive
// or carries the read-only attribute, and the table-level locks are then
// no-ops answering false. While TableLocked or TableUnlockDeferred is set,
// record lock requests are no-ops. A record is in at most one of
// LockedRecords and DeferredUnlocks. A ReadOnly table is never InTransaction.
//
// A remote table holds no open files and takes no locks: its headers and
// descriptors come from the server's replies.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "engine/core/blob_file.h"
#include "engine/core/buffered_file.h"
#include "engine/core/data_file.h"
#include "engine/core/data_password.h"
#include "engine/core/digest.h"
#include "engine/core/index_file.h"
#include "engine/core/records_bitmap.h"
#include "engine/core/write_undo.h"
#include "platform/os/date_time.h"

namespace vesora {

// The bytes each file of a temporary table keeps in memory before it is
// written out under its name.
inline constexpr int64_t TemporaryTableHoldBound = int64_t{1} << 20;

class TDataDirectory;
class TDataSession;
class TDataTableLocks;

inline constexpr int32_t InitialLockBitmapSize = 8192;
inline constexpr const char* UndoFileExtension = ".und";

// What a flush of the open table does besides writing dirty blocks.
struct TFlushOptions {
    bool TrimCaches = false;        // shrink each cache to its limit afterwards
    bool ForceDataHeader = false;   // write the header even without dirty blocks
    bool ForceIndexHeader = false;
    bool ForceBlobHeader = false;
    bool HardFlush = false;  // make the system write the files (also when the session forces flushing)
    // The data header the table's previous flush wrote, under the write lock
    // still held, stands for the headers of the other files this flush writes.
    bool DataHeaderStands = false;
};

// Everything the files of a new table are made from.
struct TTableFileDefinition {
    int32_t LocaleID = 0;
    uint16_t UserMajorVersion = 0;
    uint16_t UserMinorVersion = 0;
    const TFieldDesc* Fields = nullptr;  // completed descriptors with offsets
    int32_t FieldCount = 0;
    const TIndexDesc* Indexes = nullptr;  // 32 slots: primary, secondary, text index at 31
    int32_t SecondaryIndexCount = 0;
    std::string Description;
    bool Encrypted = false;
    std::string Password;
    int32_t IndexPageSize = 4096;
    int32_t BlobBlockSize = 512;
    int32_t LastAutoInc = -1;  // -1 stores 0
    // A temporary table that nobody else opens by name: its files are
    // nameless (see TPhysicalFile) and go with their last user.
    bool Nameless = false;
};

class TDataTable : public TBufferedTable {
public:
    explicit TDataTable(TDataDirectory& directory);
    // Closes the table (forced, counted), then frees its files.
    ~TDataTable() override;
    TDataTable(const TDataTable&) = delete;
    TDataTable& operator=(const TDataTable&) = delete;

    // --- Identity and modes, set by the catalogue before Open ------------------------------
    TDataDirectory& Directory;
    std::string Name;         // the file name part, without the data extension
    std::string DisplayName;  // the name messages use when not empty
    bool Exclusive = false;
    bool Temporary = false;  // temporary-table extensions and attribute
    bool Nameless = false;   // see TTableFileDefinition
    bool ReadOnly = false;   // in: requested by the directory; after Open: granted
    // Made for a cursor that opens it right after: the close that ends the
    // making leaves the files open for that open, which takes them as they
    // are. A forced close (deleting the table, the directory closing) closes
    // them all the same.
    bool KeptForReopen = false;
    // Files kept open from the making take the open's temporary attribute:
    // a temporary table's files go with their last close.
    void TakeTemporaryAttribute();

    // --- Life and files ----------------------------------------------------------------------
    // Counts a reference (unless noReference) and opens the files when they
    // are not open: data file (header, password), index file (recreated
    // empty when missing), BLOB file (with BLOB fields), then the lock-file
    // entry, and under its read lock the headers are read and, with
    // checkHeaders, checked (VDB_HEADERCORRUPT). A failure closes what was opened.
    void Open(bool noReference, bool checkHeaders, bool checkCount = false);
    // Drops a reference (unless noReference). The files stay open while the
    // table is in a transaction, still referenced, or kept open by the
    // directory (a counted close of a shared table). Otherwise an exclusive
    // table writes its changes (a forced close of a temporary one drops
    // them), every lock is released and the files close.
    void Close(bool force, bool noReference);
    // Makes the three files of a new table and leaves them open with one
    // reference; a failure deletes whatever it made.
    void CreateFiles(const TTableFileDefinition& definition);
    // Deletes the data and index files and the BLOB file when there is one.
    void DeleteFiles();
    // Renames the table's files into the target directory (the backup
    // extensions with toBackup, replacing older backups); missing files are skipped.
    void RenameFiles(TDataDirectory& target, const std::string& newName, bool toBackup);
    void EmptyTable();
    void EmptyIndexFile();
    // Copies the index file to the target directory under the index backup extension.
    void BackupIndexFile(TDataDirectory& target);
    // Unless keepCurrent, the index file takes back the copy's contents; the
    // copy is then deleted (deleteCopy) or moved beside the table.
    void FinishIndexBackup(TDataDirectory& target, bool keepCurrent, bool deleteCopy);
    // Remote: read-only flags and the three header images from the open reply.
    void LoadRemoteOpenInfo(TReplyReader& reply);

    // --- Buffers and change detection -----------------------------------------------------------
    // Writes the dirty blocks and changed headers of the three files (inside
    // a transaction only marks the forced headers changed).
    void FlushBuffers(const TFlushOptions& options = {});
    void MarkHeadersChanged(bool data, bool index, bool blob);
    void DiscardBuffers(bool trimCaches, bool rereadHeaders, bool rereadIndexDescriptors);
    void FlushToDisk();
    // Rereads the data header; when its change counter moved, drops every
    // cached block of the table and rereads the other headers: true.
    bool CheckForChanges();
    void ReadHeaders();
    void CheckHeaders();
    // VDB_HEADERCORRUPT when the header's record count is negative, above the
    // slots, or not the number of keys an index's root counts.
    void CheckRecordCount();
    void VerifyFiles(TCursorServices* cursor, bool checkOnly, bool& dataOk, bool& indexOk, bool& blobOk);

    // --- Passwords ------------------------------------------------------------------------------
    // Takes the session password whose cipher turns the check block into its
    // digest, asking the session's handler while none fits; VDB_NOTSUFFTABLERIGHTS when it declines.
    void ResolvePassword(const TDigest& checkBlock) override;
    // Takes the session password of exactly this text (asking the handler
    // while there is none; VDB_NOTSUFFTABLERIGHTS) and gives the check block a new table stores.
    void SetCreationPassword(const std::string& text, TDigest& checkBlock);
    std::string GetPassword() const;
    void EncryptBuffer(uint8_t* buffer, int64_t length) override;
    void DecryptBuffer(uint8_t* buffer, int64_t length) override;
    bool DecryptBufferPart(const uint8_t* enciphered, int64_t from, int64_t to, uint8_t* plain) override;
    bool DecryptBufferBlocks(const uint8_t* enciphered, int64_t length, const uint32_t* offsets, std::size_t count,
                             uint8_t* plain) override;
    bool EncryptBuffers(uint8_t* area, int64_t length, int32_t count) override;
    void SetDataHeaderInfo(int32_t localeID, uint16_t userMajorVersion, uint16_t userMinorVersion, bool encrypted,
                           const std::string& password, const std::string& description, int32_t indexPageSize,
                           int32_t blobBlockSize, int32_t lastAutoInc);

    // --- Locks (true: other changes were found and the caches dropped) -------------------------
    bool ReadLock();
    void ReadUnlock();
    // A run of reads that keeps the read lock between its steps: while any
    // run holds it, ReadUnlock leaves the lock in place, and the last run to
    // let go releases it (see TDataCursor::TReadRuns).
    void HoldReadLock() { ++ReadHolds_; }
    void LetGoReadLock();
    bool WriteLock();
    void WriteUnlock();
    // Record 0 or a record held here: VDB_RECLOCKFAILED at once; a busy record is tried
    // LockRetryCount + 1 times, the table read lock released while waiting.
    bool LockRecord(int32_t recordNumber);
    // Deferred inside a transaction; VDB_UNLOCKFAILED for a record not locked here.
    void UnlockRecord(int32_t recordNumber);
    void UnlockAll(bool endOfTransaction);
    // Records first .. last that this user is about to lock one after the
    // other, in that order: their locks are taken now with one call to the
    // file and handed to LockRecord as it asks for each. The run stops
    // before the first record held here already; false, none taken, when
    // a record of it is held by anyone else or the run would be a single
    // record (LockRecord then takes each alone, waiting as ever). A record
    // of the run passed over is let go when a later one is asked for.
    bool LockRecordsAhead(int32_t first, int32_t last);
    // Lets go of the records locked ahead and not asked for.
    void ReleaseRecordsAhead() noexcept;
    bool IsRecordLockedAhead(int32_t recordNumber) const {
        return recordNumber >= AheadFirst_ && recordNumber <= AheadLast_;
    }
    // VDB_LOCKED when locked already, while record locks are held or deferred,
    // or when the retries run out.
    bool LockTable();
    void UnlockTable();
    // Semaphores 1 .. 1024; false (never an error) when out of range or not had.
    bool LockSemaphore(int32_t number);
    bool UnlockSemaphore(int32_t number);
    void UnlockAllSemaphores();
    bool IsRecordLocked(int32_t recordNumber) const { return LockedRecords.IsBitSet(recordNumber); }
    bool IsRecordUnlockDeferred(int32_t recordNumber) const { return DeferredUnlocks.IsBitSet(recordNumber); }
    bool IsSemaphoreLocked(int32_t number) const { return LockedSemaphores.IsBitSet(number); }
    // Whether this user holds the record (0: any record) or the whole table locked.
    bool HoldsLockOn(int32_t recordNumber) const;
    // Whether this user holds the table, a record or a semaphore locked.
    bool HoldsLocks() const {
        return TableLocked_ || TableUnlockDeferred_ || LockedRecords.CountSetBits() > 0 ||
               DeferredUnlocks.CountSetBits() > 0 || LockedSemaphores.CountSetBits() > 0;
    }

    // --- Transactions -----------------------------------------------------------------------------
    void StartTransaction();
    void CommitTransaction(bool forceFlush, bool endTransaction);
    void RollbackTransaction();
    // BLOB chains (first block, revision) that the transaction's records no
    // longer name. A commit writes the BLOB blocks before the records, which
    // on disk still name these chains until their slots are written: the
    // commit gives them back after, by a flush of their own (a kill before
    // it only leaves them unused), and a rollback keeps them.
    void GiveBackAfterCommit(const std::vector<std::pair<int32_t, int32_t>>& chains);

    // --- State ------------------------------------------------------------------------------------
    bool Opened() const { return Opened_; }
    bool InTransaction() const { return InTransaction_; }
    // In a transaction holding the table's transaction lock (its own byte or
    // the whole database's): no other user may write the table, and so
    // take a free slot or append a record, until the transaction ends.
    bool WritesAloneInTransaction() const;
    // The record an append takes when the free chain is empty.
    int32_t GetNextRecord() const { return DataFile->GetNextRecord(); }
    // Users that keep the table out of the transactions started after them
    // (SQL results); while any does, neither a whole-database transaction
    // nor an open under one takes the table in.
    int32_t TransactionExclusions = 0;
    bool ReadOnlyAttribute() const { return ReadOnlyAttribute_; }
    bool IndexFileRecreated() const { return IndexFileRecreated_; }
    void ClearIndexFileRecreated() { IndexFileRecreated_ = false; }
    bool TableLocked() const { return TableLocked_; }
    bool TableUnlockDeferred() const { return TableUnlockDeferred_; }
    TDataTableLocks* LockEntry() const { return LockEntry_; }
    int16_t OpenCount() const { return OpenCount_; }
    int16_t UserCount() const { return UserCount_; }
    void AddReference();
    void ReleaseReference();
    void AddUser();
    void ReleaseUser();
    bool HasBlobFields() const { return DataFile->GetBlobFieldCount() > 0; }

    // --- Small services -----------------------------------------------------------------------------
    std::string GetMessageTableName() const { return DisplayName.empty() ? Name : DisplayName; }
    TDataSession& GetSession() const;
    // The three file names: the directory path and the table name with the
    // data, index and BLOB extensions (the temporary ones when Temporary).
    std::string DataFileName() const;
    std::string IndexFileName() const;
    std::string BlobFileName() const;
    [[noreturn]] void RaiseTableError(uint16_t code) const;
    // A lock another user holds, with what the session learns of the holder
    // of the record (0: of any lock on the table).
    [[noreturn]] void RaiseLockRefused(uint16_t code, int32_t recordNumber) const;

    // --- Files and accessors ---------------------------------------------------------------------------
    TDataFile& GetDataFile() const { return *DataFile; }
    TIndexFile& GetIndexFile() const { return *IndexFile; }
    TBlobFile& GetBlobFile() const { return *BlobFile; }

    int32_t GetRecordCount() const { return DataFile->GetRecordCount(); }
    void SetRecordCount(int32_t count) { DataFile->SetRecordCount(count); }
    void IncRecordCount() { DataFile->IncRecordCount(); }
    void DecRecordCount() { DataFile->DecRecordCount(); }
    int32_t GetFieldCount() const { return DataFile->GetFieldCount(); }
    int32_t GetBlobFieldCount() const { return DataFile->GetBlobFieldCount(); }
    int32_t GetRecordSize() const { return DataFile->GetRecordSize(); }
    int32_t GetBlobBlockSize() const { return DataFile->GetBlobBlockSize(); }
    int32_t GetIndexPageSize() const { return DataFile->GetIndexPageSize(); }
    int32_t GetLocaleID() const { return DataFile->GetLocaleID(); }
    uint16_t GetUserMajorVersion() const { return DataFile->GetUserMajorVersion(); }
    uint16_t GetUserMinorVersion() const { return DataFile->GetUserMinorVersion(); }
    uint8_t GetVersion() const { return DataFile->GetVersion(); }
    std::string GetDescription() const { return DataFile->GetDescription(); }
    TDateTime GetLastUpdated() const { return DataFile->GetLastUpdated(); }
    bool IsEncrypted() const { return DataFile->IsEncrypted(); }
    void CopyDataHeader(uint8_t* dest) const { DataFile->CopyHeader(dest); }
    void CopyIndexHeader(uint8_t* dest) const { IndexFile->GetHeader(dest); }
    void CopyBlobHeader(uint8_t* dest) const;
    int32_t GetLastRecordID() const { return DataFile->GetLastRecordID(); }
    void SetLastRecordID(int32_t id) { DataFile->SetLastRecordID(id); }
    int32_t NextRecordID() { return DataFile->NextRecordID(); }
    int32_t GetLastAutoInc() const { return DataFile->GetLastAutoInc(); }
    void SetLastAutoInc(int32_t value) { DataFile->SetLastAutoInc(value); }
    int32_t NextBlobRevision() { return DataFile->NextBlobRevision(); }
    int32_t GetFreeRecord() const { return DataFile->GetFreeRecord(); }
    void SetFreeRecord(int32_t recordNumber) { DataFile->SetFreeRecord(recordNumber); }
    const TFieldDesc* GetFieldDesc(int32_t position) const { return DataFile->GetFieldDesc(position); }
    const TFieldDesc* FindFieldDesc(int32_t number) const { return DataFile->FindFieldDesc(number); }
    const TFieldDesc* FindFieldDescByName(std::string_view name) const { return DataFile->FindFieldDescByName(name); }
    int32_t GetFieldNumber(std::string_view name) const { return DataFile->GetFieldNumber(name); }
    void UpdateFieldDesc(int32_t position, const TFieldDesc& desc) { DataFile->UpdateFieldDesc(position, desc); }
    int32_t GetFreeBlobBlock() const { return HasBlobFields() ? BlobFile->GetFreeBlock() : 0; }
    void SetFreeBlobBlock(int32_t block);
    int32_t GetDataChangeCount() const { return DataFile->GetChangeCount(); }
    int32_t GetIndexChangeCount() const { return IndexFile->GetChangeCount(); }
    int32_t GetBlobChangeCount() const { return HasBlobFields() ? BlobFile->GetChangeCount() : 0; }
    int32_t GetDataBlockCount() const { return DataFile->GetBlockCount(); }
    int32_t GetIndexBlockCount() const { return IndexFile->GetBlockCount(); }
    int32_t GetBlobBlockCount() const { return HasBlobFields() ? BlobFile->GetBlockCount() : 0; }
    int64_t GetDataFileSize() const { return DataFile->GetEndOffset(); }
    int64_t GetIndexFileSize() const { return IndexFile->GetEndOffset(); }
    int64_t GetBlobFileSize() const { return HasBlobFields() ? BlobFile->GetEndOffset() : 0; }

    // Blocks for a cursor, pinned; false (and no block) when the read lock
    // taken for a cache miss found the table changed: the caller starts over.
    // A number past the file's last block raises the file's corruption error
    // (new blocks come only from the files' own allocation).
    bool GetRecordBlock(TCursorServices* cursor, int32_t recordNumber, int32_t direction, bool readAhead,
                        TRecord*& record);
    void ReleaseRecordBlock(TRecord* record) { DataFile->ReleaseBlock(record); }
    bool GetIndexPage(TCursorServices* cursor, int32_t indexNumber, int32_t pageNumber, TBuffer*& page);
    void ReleaseIndexPage(TBuffer* page) { IndexFile->ReleaseBlock(page); }
    bool GetBlobBlock(TCursorServices* cursor, int32_t blockNumber, int32_t direction, bool readAhead,
                      TBlock*& block);
    void ReleaseBlobBlock(TBlock* block) { BlobFile->ReleaseBlock(block); }
    void LoadRemoteCounters(TReplyReader& reply) { DataFile->LoadRemoteCounters(reply); }
    // Buffers outside the caches: a cleared record of the table's size, and
    // an index page cleared for the index.
    std::unique_ptr<TBuffer> NewRecordBuffer();
    std::unique_ptr<TBuffer> NewPage(int32_t indexNumber);

    // --- What the block caches ask ----------------------------------------------------------------------
    bool IsRemote() const override;
    bool IsInTransaction() const override { return InTransaction_; }
    bool HoldsWrites() const override { return InTransaction_ || WriteHolds > 0; }
    bool MayWriteHeldBlocks() const override { return Temporary && Exclusive && !InTransaction_; }
    // Between these a write operation keeps its dirty blocks in the caches,
    // so that nothing of it reaches the files before its flush.
    void HoldWrites() { ++WriteHolds; }
    void ReleaseWrites() {
        if (WriteHolds > 0) --WriteHolds;
    }
    bool IsWritten() const override { return Written; }
    void MarkWritten() override { Written = true; }
    bool ForceBufferFlush() const override;
    bool StrictChangeDetection() const override;
    // An exclusive open has no other writer; a read-only one takes no locks.
    bool SeesChangesAtReadLock() const override { return Exclusive || LockEntry_ != nullptr; }
    bool ReadLockForBlock(TCursorServices* cursor) override;
    std::string GetTableName() const override { return GetMessageTableName(); }
    std::string GetDatabaseName() const override;
    int32_t GetCursorReadAhead(TCursorServices* cursor, int32_t direction) override;
    void LogMessage(TCursorServices* cursor, const std::string& text) override;

private:
    // Unlocks the records first .. last, each held here on disk (outside a
    // transaction and a table lock), with one call to the file; false,
    // nothing changed, when it cannot.
    bool UnlockRecordRun(int32_t first, int32_t last);
    // Hands over the record from the run locked ahead, letting go of the
    // records of the run before it; false when the run does not hold it.
    bool TakeRecordAhead(int32_t recordNumber);
    void AssignFileNames(bool temporaryAttribute);
    // The BLOB block size the BLOB file and the records show, taken when the
    // header's disagrees (in memory only when checkOnly); true when it agreed.
    bool RepairBlobBlockSize(TCursorServices* cursor, bool checkOnly);
    // Room on disk for every dirty block before a flush writes one: VDB_WRITEERR when there is none.
    void ReserveSpace();
    void OpenIndexFile();
    void CloseFiles();
    // The undo file of the table's flushes, armed for a flush of a shared
    // table under its write lock (see write_undo.h).
    bool UndoesFlushes() const;
    // The writing part of FlushBuffers.
    void WriteFlush(const TFlushOptions& options, bool headerStands);
    TWriteUndo& Undo();
    std::string UndoFileName() const;
    // The data header read under a table lock says its last writer died in
    // the middle of a flush.
    bool WriterWasCut() const;
    // With the write lock held (or the table open here alone): puts the
    // files back as the cut flush found them, the caches dropped and the
    // change counter moved; false when the undo file cannot say how (the
    // table stays as it is, for the header checks and repair to judge).
    bool MendCutWrite();
    // Takes the write lock for MendCutWrite while no lock of the entry is held.
    void MendUnderWriteLock();
    // Tries a data-file lock until it is had or the session's retries run
    // out: once, then after each refusal of a busy range `leave`, a pause of
    // the session's wait time and `resume` before the next try.
    template <typename TryLock, typename Leave, typename Resume>
    bool LockWithRetries(TryLock tryLock, Leave leave, Resume resume);
    bool LockWithRetries(const std::function<TLockResult()>& tryLock);
    bool RestrictedTransaction() const;

    int16_t OpenCount_ = 0;
    int16_t UserCount_ = 0;
    bool Opened_ = false;
    bool ReadOnlyAttribute_ = false;
    TDataTableLocks* LockEntry_ = nullptr;
    TRecordsBitmap LockedRecords;
    TRecordsBitmap DeferredUnlocks;
    // The records locked ahead and not yet asked for (none when first > last).
    int32_t AheadFirst_ = 1;
    int32_t AheadLast_ = 0;
    bool TableLocked_ = false;
    bool TableUnlockDeferred_ = false;
    int32_t ReadHolds_ = 0;
    TRecordsBitmap LockedSemaphores;
    std::unique_ptr<TDataFile> DataFile;
    std::unique_ptr<TIndexFile> IndexFile;
    std::unique_ptr<TBlobFile> BlobFile;
    std::unique_ptr<TWriteUndo> Undo_;
    bool IndexFileRecreated_ = false;
    // A commit's flush, then the chains given back after it.
    void CommitFlush(bool trimCaches, bool forceFlush);

    bool InTransaction_ = false;
    std::vector<std::pair<int32_t, int32_t>> ChainsAfterCommit_;
    bool Written = false;
    bool DataHeaderFlushed_ = false;  // by the last flush, under the write lock held since
    int32_t WriteHolds = 0;
    std::unique_ptr<TDataPassword> Password;
};

}  // namespace vesora
