// The locks of the shared open table and its part of a directory transaction.
//
// Table read, write and transaction locks go through the table's lock-file
// entry and are not counted: one bit each, a second request is a no-op. Each
// lock taken at table level ends with change detection. Record locks, the
// whole-table lock and semaphores are byte-range locks in the data file, tried
// once and then up to the session's LockRetryCount more times, LockWaitTime
// apart; a request the system refuses for any other reason than a busy range
// is not retried. Inside a transaction unlocks are deferred to its end.
#include <chrono>
#include <functional>
#include <thread>

#include "engine/core/data_directory.h"
#include "engine/core/data_engine.h"
#include "engine/core/data_session.h"
#include "engine/core/data_table.h"
#include "engine/core/directory_locks.h"

namespace vesora {

namespace {

// Records beyond a bitmap's size read as clear.
bool IsSet(const TRecordsBitmap& bitmap, int32_t record) {
    return record >= 1 && record <= bitmap.BitCount() && bitmap.IsBitSet(record);
}

void SetBitGrowing(TRecordsBitmap& bitmap, int32_t record) {
    if (record > bitmap.BitCount()) bitmap.SetSize(record);
    bitmap.SetBit(record);
}

void ClearBitIfCovered(TRecordsBitmap& bitmap, int32_t record) {
    if (record >= 1 && record <= bitmap.BitCount()) bitmap.ClearBit(record);
}

void Pause(uint16_t milliseconds) {
    if (milliseconds > 0) std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

}  // namespace

bool TDataTable::RestrictedTransaction() const { return Directory.Restricted(); }

bool TDataTable::WritesAloneInTransaction() const {
    return InTransaction_ && LockEntry_ != nullptr && (LockEntry_->Flags & TransLockHeld) != 0;
}

template <typename TryLock, typename Leave, typename Resume>
bool TDataTable::LockWithRetries(TryLock tryLock, Leave leave, Resume resume) {
    const TDataSession& session = GetSession();
    for (int32_t failures = 0;;) {
        const TLockResult result = tryLock();
        if (result == TLockResult::Granted) return true;
        leave();
        if (result == TLockResult::Failed || ++failures > session.LockRetryCount()) return false;
        Pause(session.LockWaitTime());
        resume();
    }
}

bool TDataTable::LockWithRetries(const std::function<TLockResult()>& tryLock) {
    return LockWithRetries(tryLock, [] {}, [] {});
}

// --- Table read and write locks ------------------------------------------------------------------

bool TDataTable::ReadLock() {
    if (LockEntry_ == nullptr || TableLocked_) return false;
    if (!LockEntry_->ReadLock()) return false;
    try {
        const bool changed = CheckForChanges();
        if (!WriterWasCut() || ReadOnly) return changed;
        // Its last writer died in a flush (a live one would hold the write
        // lock): the reader puts the files back before it reads them.
        LockEntry_->ReadUnlock();
        MendUnderWriteLock();
        if (!LockEntry_->ReadLock()) return true;
        CheckForChanges();
        return true;
    } catch (...) {
        try {
            LockEntry_->ReadUnlock();
        } catch (...) {
        }
        throw;
    }
}

void TDataTable::ReadUnlock() {
    if (LockEntry_ == nullptr || TableLocked_ || ReadHolds_ > 0) return;
    LockEntry_->ReadUnlock();
}

void TDataTable::LetGoReadLock() {
    if (ReadHolds_ > 0 && --ReadHolds_ == 0) ReadUnlock();
}

bool TDataTable::WriteLock() {
    if (LockEntry_ == nullptr || TableLocked_) return false;
    const bool withTrans = !InTransaction_;
    if (!LockEntry_->WriteLock(withTrans)) return false;
    try {
        const bool changed = CheckForChanges();
        // Its last writer died in a flush: what that flush wrote goes first.
        if (WriterWasCut() && MendCutWrite()) return true;
        return changed;
    } catch (...) {
        try {
            LockEntry_->WriteUnlock(withTrans);
        } catch (...) {
        }
        throw;
    }
}

void TDataTable::WriteUnlock() {
    if (LockEntry_ == nullptr || TableLocked_) return;
    DataHeaderFlushed_ = false;
    LockEntry_->WriteUnlock(!InTransaction_);
}

void TDataTable::RaiseLockRefused(uint16_t code, int32_t recordNumber) const {
    TDataSession& session = GetSession();
    const TLockHolder holder = session.FindLockHolder(DataFileName(), recordNumber);
    session.Engine().RaiseError(
        code, {.DatabaseName = GetDatabaseName(), .TableName = GetMessageTableName(), .LockHolder = holder});
}

bool TDataTable::HoldsLockOn(int32_t recordNumber) const {
    if (TableLocked_ || TableUnlockDeferred_) return true;
    if (recordNumber <= 0) return LockedRecords.CountSetBits() > 0 || DeferredUnlocks.CountSetBits() > 0;
    return IsSet(LockedRecords, recordNumber) || IsSet(DeferredUnlocks, recordNumber);
}

// --- Record locks -----------------------------------------------------------------------------------

bool TDataTable::LockRecord(int32_t recordNumber) {
    if (TableLocked_ || TableUnlockDeferred_) return false;
    if (recordNumber <= 0 || IsSet(LockedRecords, recordNumber)) RaiseTableError(VDB_RECLOCKFAILED);
    bool result = false;
    if (!IsSet(DeferredUnlocks, recordNumber) && !IsRemote()) {
        // A writer never waits for a record while holding the table's write
        // lock: the holder of the record (an edit under pessimistic locking,
        // the whole-table lock) may itself be waiting for that write lock.
        // The write lock goes for the wait and comes back once the record is
        // had; its change detection tells the caller what moved meanwhile.
        // Any other caller holds at most the read lock, which is let go the
        // same way and taken again before each try.
        bool writing = LockEntry_ != nullptr && !InTransaction_ && (LockEntry_->Flags & WriteLockHeld) != 0;
        bool released = false;
        const auto tryRecord = [&] {
            return TakeRecordAhead(recordNumber) ? TLockResult::Granted : DataFile->LockRecord(recordNumber);
        };
        bool had;
        if (writing) {
            had = LockWithRetries(
                tryRecord,
                [&] {
                    if (released) return;
                    WriteUnlock();
                    released = true;
                },
                [] {});
        } else {
            // With strict change detection the cursor holds the read lock already.
            if (!StrictChangeDetection()) result = ReadLock();
            had = LockWithRetries(
                tryRecord, [&] { ReadUnlock(); },
                [&] {
                    if (ReadLock()) result = true;
                });
        }
        if (!had) RaiseLockRefused(VDB_RECLOCKFAILED, recordNumber);
        if (released) {
            try {
                result = WriteLock();
            } catch (...) {
                DataFile->UnlockRecord(recordNumber);
                throw;
            }
        }
    }
    SetBitGrowing(LockedRecords, recordNumber);
    if (recordNumber > DeferredUnlocks.BitCount()) DeferredUnlocks.SetSize(recordNumber);
    DeferredUnlocks.ClearBit(recordNumber);
    return result;
}

bool TDataTable::LockRecordsAhead(int32_t first, int32_t last) {
    ReleaseRecordsAhead();
    if (TableLocked_ || TableUnlockDeferred_ || IsRemote() || first < 1) return false;
    int32_t end = first - 1;
    while (end < last && !IsSet(LockedRecords, end + 1) && !IsSet(DeferredUnlocks, end + 1)) ++end;
    if (end <= first) return false;
    // Tried once: a run refused goes record by record, each with its waits.
    if (DataFile->TryLockRecordRun(first, end) != TLockResult::Granted) return false;
    AheadFirst_ = first;
    AheadLast_ = end;
    return true;
}

bool TDataTable::TakeRecordAhead(int32_t recordNumber) {
    if (AheadFirst_ > AheadLast_ || recordNumber < AheadFirst_) return false;
    if (recordNumber > AheadLast_) {
        ReleaseRecordsAhead();
        return false;
    }
    if (recordNumber > AheadFirst_) {
        const int32_t passed = AheadFirst_;
        AheadFirst_ = recordNumber;
        if (!DataFile->UnlockRecordRun(passed, recordNumber - 1))
            for (int32_t record = passed; record < recordNumber; ++record) DataFile->UnlockRecord(record);
    }
    AheadFirst_ = recordNumber + 1;
    return true;
}

void TDataTable::ReleaseRecordsAhead() noexcept {
    if (AheadFirst_ > AheadLast_) return;
    const int32_t first = AheadFirst_;
    const int32_t last = AheadLast_;
    AheadFirst_ = 1;
    AheadLast_ = 0;
    if (DataFile == nullptr) return;
    try {
        if (!DataFile->UnlockRecordRun(first, last))
            for (int32_t record = first; record <= last; ++record) DataFile->UnlockRecord(record);
    } catch (...) {
    }
}

void TDataTable::UnlockRecord(int32_t recordNumber) {
    if (TableLocked_ || TableUnlockDeferred_) return;
    if (recordNumber != 0 && (IsSet(LockedRecords, recordNumber) || IsSet(DeferredUnlocks, recordNumber))) {
        if (InTransaction_) {
            SetBitGrowing(DeferredUnlocks, recordNumber);
            ClearBitIfCovered(LockedRecords, recordNumber);
            return;
        }
        if (IsRemote() || DataFile->UnlockRecord(recordNumber)) {
            ClearBitIfCovered(LockedRecords, recordNumber);
            ClearBitIfCovered(DeferredUnlocks, recordNumber);
            return;
        }
    }
    RaiseTableError(VDB_UNLOCKFAILED);
}

void TDataTable::UnlockAll(bool endOfTransaction) {
    // A commit that keeps the transaction open releases nothing: each
    // deferred unlock would only be deferred again. Walking them all at every
    // such commit made a long statement's commits cost the square of its rows.
    if (endOfTransaction && InTransaction_) return;
    TRecordsBitmap& records = endOfTransaction ? DeferredUnlocks : LockedRecords;
    // Neighbouring records go with one system call (a statement over a table
    // in its natural order holds runs of many thousands).
    const bool together = !TableLocked_ && !TableUnlockDeferred_ && !InTransaction_ && !IsRemote();
    for (int32_t record = 0; records.FindNextSetBit(record, 1);) {
        int32_t last = record;
        if (together)
            while (IsSet(records, last + 1)) ++last;
        if (last > record && UnlockRecordRun(record, last)) {
            record = last;
            continue;
        }
        for (int32_t one = record; one <= last; ++one) UnlockRecord(one);
        record = last;
    }
    if (endOfTransaction ? TableUnlockDeferred_ : TableLocked_) UnlockTable();
}

bool TDataTable::UnlockRecordRun(int32_t first, int32_t last) {
    if (!DataFile->UnlockRecordRun(first, last)) return false;
    for (int32_t record = first; record <= last; ++record) {
        ClearBitIfCovered(LockedRecords, record);
        ClearBitIfCovered(DeferredUnlocks, record);
    }
    return true;
}

// --- The whole-table lock -----------------------------------------------------------------------------

bool TDataTable::LockTable() {
    if (TableLocked_ || LockedRecords.CountSetBits() > 0 || DeferredUnlocks.CountSetBits() > 0)
        RaiseTableError(VDB_LOCKED);
    bool result = false;
    if (!TableUnlockDeferred_ && !IsRemote()) {
        if (!LockWithRetries([&] { return DataFile->LockAllRecords(); })) RaiseLockRefused(VDB_LOCKED, 0);
        // Exclusive tables keep changes in their caches: only a shared table
        // can have been changed by someone else.
        if (LockEntry_ != nullptr && LockEntry_->Flags == 0) result = CheckForChanges();
    }
    TableLocked_ = true;
    TableUnlockDeferred_ = false;
    return result;
}

void TDataTable::UnlockTable() {
    if (!TableLocked_ && !TableUnlockDeferred_) RaiseTableError(VDB_UNLOCKFAILED);
    if (InTransaction_) {
        TableUnlockDeferred_ = true;
        TableLocked_ = false;
        return;
    }
    if (!IsRemote() && !DataFile->UnlockAllRecords()) RaiseTableError(VDB_UNLOCKFAILED);
    TableLocked_ = false;
    TableUnlockDeferred_ = false;
}

// --- Semaphores ---------------------------------------------------------------------------------------

bool TDataTable::LockSemaphore(int32_t number) {
    if (number < 1 || number > LockedSemaphores.BitCount() || IsRemote()) return false;
    // One already held here would only be refused after every retry.
    if (LockedSemaphores.IsBitSet(number)) return false;
    if (!LockWithRetries([&] { return DataFile->LockSemaphore(number); })) return false;
    LockedSemaphores.SetBit(number);
    return true;
}

bool TDataTable::UnlockSemaphore(int32_t number) {
    if (number < 1 || number > LockedSemaphores.BitCount() || IsRemote()) return false;
    if (!DataFile->UnlockSemaphore(number)) return false;
    LockedSemaphores.ClearBit(number);
    return true;
}

void TDataTable::UnlockAllSemaphores() {
    for (int32_t number = 0; LockedSemaphores.FindNextSetBit(number, 1);)
        if (!UnlockSemaphore(number)) LockedSemaphores.ClearBit(number);
}

// --- Transactions ---------------------------------------------------------------------------------------

void TDataTable::StartTransaction() {
    if (ReadOnly || InTransaction_) return;
    if (!IsRemote()) {
        // An exclusive table's files hold every change made before the transaction.
        if (Exclusive) FlushBuffers();
        if (LockEntry_ != nullptr) {
            if (RestrictedTransaction()) {
                if (LockEntry_->TransLock()) {
                    try {
                        CheckForChanges();
                    } catch (...) {
                        try {
                            LockEntry_->TransUnlock();
                        } catch (...) {
                        }
                        throw;
                    }
                }
            } else {
                // The directory holds the whole-database transaction range.
                LockEntry_->Flags |= TransLockHeld;
                CheckForChanges();
            }
        }
    }
    InTransaction_ = true;
}

void TDataTable::GiveBackAfterCommit(const std::vector<std::pair<int32_t, int32_t>>& chains) {
    ChainsAfterCommit_.insert(ChainsAfterCommit_.end(), chains.begin(), chains.end());
}

void TDataTable::CommitFlush(bool trimCaches, bool forceFlush) {
    FlushBuffers({.TrimCaches = trimCaches, .HardFlush = forceFlush});
    if (ChainsAfterCommit_.empty() || !HasBlobFields()) {
        ChainsAfterCommit_.clear();
        return;
    }
    std::vector<std::pair<int32_t, int32_t>> chains;
    chains.swap(ChainsAfterCommit_);
    for (auto [first, revision] : chains)
        if (!BlobFile->GiveBackChain(nullptr, first, revision)) RaiseTableError(VDB_MEMOCORRUPT);
    // Only the BLOB file changes here; the data header the commit's flush
    // has just written, under the same write lock, tells other processes.
    FlushBuffers({.TrimCaches = trimCaches, .HardFlush = forceFlush, .DataHeaderStands = true});
}

void TDataTable::CommitTransaction(bool forceFlush, bool endTransaction) {
    if (ReadOnly || !InTransaction_) return;
    InTransaction_ = false;  // so that the flush really writes
    const bool local = !IsRemote();
    const bool restricted = RestrictedTransaction() && LockEntry_ != nullptr;
    if (!endTransaction) {
        if (local) {
            try {
                if (restricted) {
                    LockEntry_->WriteLock(false);
                    try {
                        CommitFlush(false, forceFlush);
                    } catch (...) {
                        try {
                            LockEntry_->WriteUnlock(false);
                        } catch (...) {
                        }
                        throw;
                    }
                    LockEntry_->WriteUnlock(false);
                } else {
                    CommitFlush(false, forceFlush);
                }
            } catch (...) {
                InTransaction_ = true;
                throw;
            }
        }
        InTransaction_ = true;
        UnlockAll(true);
        return;
    }
    if (local) {
        if (restricted) {
            try {
                LockEntry_->WriteLock(false);
            } catch (...) {
                InTransaction_ = true;
                throw;
            }
            try {
                CommitFlush(true, forceFlush);
            } catch (...) {
                try {
                    LockEntry_->WriteUnlock(false);
                    LockEntry_->TransUnlock();
                } catch (...) {
                }
                throw;
            }
            LockEntry_->WriteUnlock(false);
            LockEntry_->TransUnlock();
        } else {
            CommitFlush(true, forceFlush);
        }
    }
    UnlockAll(true);
}

void TDataTable::RollbackTransaction() {
    if (ReadOnly || !InTransaction_) return;
    InTransaction_ = false;
    // The records name them again.
    ChainsAfterCommit_.clear();
    const bool local = !IsRemote();
    // Every block changed in the transaction goes; the headers come back from the files.
    if (local) DiscardBuffers(true, true, false);
    UnlockAll(true);
    if (local && RestrictedTransaction() && LockEntry_ != nullptr) LockEntry_->TransUnlock();
}

}  // namespace vesora
