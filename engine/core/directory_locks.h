// The lock file of a database directory and the byte-range locks through
// which every process and every session that opens the directory coordinate.
//
// The lock file ("vdb.lck" by default) holds a change counter (offset 0), N =
// 4 + the byte length of the name list (offset 4), then the table names in
// slot order, each a length byte and its characters. A table's slot (its
// 1-based place in the list, at most 4096) fixes where its lock bytes lie. The
// list only grows; names keep their slots for the life of the file.
//
// With M the top lock offset (0xFFFFFFFF, or 0x7FFFFFFFFFFFFFFF with
// LargeFileSupport), B = M - 0xFFFF and T = B - 4096, the lock file's bytes are
//   B .. B + 0xFFFE            the lock file's own region (read: one random byte)
//   B - k                      the transaction byte of slot k
//   B - 4096 .. B - 1          the whole-database transaction lock
//   S(k) = T - k x 0xFFFF      the table region of slot k (read: one random
//                              byte; write: the whole region)
//   T - 4096 x 0xFFFF ..       the whole-database write lock
// No lock ever writes a byte. Readers of one table draw a random byte each,
// so they rarely meet; a writer holds the whole region and so excludes them.
//
// Every lock request is tried once, then retried after a sleep while the
// range is busy, up to the retry count; any other failure ends it at once.
// Sessions of one process conflict exactly as processes do (the file object's
// range table, then the system's lock). The lock file is created exclusively,
// so two processes starting together never build two lists.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/engine_file.h"

namespace vesora {

class TDataEngine;
class TDataDirectoryLocks;

inline constexpr int32_t MaxLockFileSlots = 4096;
inline constexpr int32_t LockRegionSize = 0xFFFF;
inline constexpr uint16_t LockFileRetryCount = 32768;
inline constexpr uint16_t LockFileWaitTime = 3;
inline constexpr int32_t LockFileOpenAttempts = 11;
inline constexpr int32_t LockFileOpenPause = 100;

// Entry flags.
inline constexpr uint8_t ReadLockHeld = 1;
inline constexpr uint8_t WriteLockHeld = 2;
inline constexpr uint8_t TransLockHeld = 4;

// What the lock file needs of the database directory that owns it.
class TLockingDirectory {
public:
    virtual ~TLockingDirectory() = default;
    // The directory path with its trailing delimiter.
    virtual std::string GetPath() const = 0;
    virtual bool IsInMemory() const = 0;
    // The tables whose data files exist, without extension, in listing order.
    virtual void GetTableNames(std::vector<std::string>& list) = 0;
    // The name for messages.
    virtual std::string GetDatabaseName() const = 0;
};

// One table's slot in the lock file.
class TDataTableLocks {
public:
    explicit TDataTableLocks(TDataDirectoryLocks& locks);

    // False and nothing done while any lock of the entry is held; else the
    // read lock (VDB_READLOCK when it cannot be had) and true.
    bool ReadLock();
    // Releases a held read lock (VDB_READUNLOCK when that fails; the flag stays).
    void ReadUnlock();
    // The transaction byte first when lockTrans and not held, then the table
    // region; false when the write lock is already held. True only when this
    // call took the transaction byte. VDB_WRITELOCK on failure, nothing left held.
    bool WriteLock(bool lockTrans);
    // Releases a held write lock and, with unlockTrans, a held transaction
    // byte; VDB_WRITEUNLOCK on failure.
    void WriteUnlock(bool unlockTrans);
    // The transaction byte; false when held already; VDB_TRANSLOCK on failure.
    bool TransLock();
    void TransUnlock();

    std::string GetName() const { return Name; }
    void SetName(const std::string& name);
    int64_t RegionStart() const;
    int64_t TransByte() const;

    TDataDirectoryLocks& Locks;
    int32_t Slot = 0;
    std::string Name;
    uint8_t Flags = 0;
    uint16_t ReadLockByte = 0;

private:
    [[noreturn]] void RaiseTableLockError(uint16_t code) const;
};

class TDataDirectoryLocks {
public:
    explicit TDataDirectoryLocks(TLockingDirectory& directory);
    TDataDirectoryLocks(TLockingDirectory& directory, TDataEngine& engine);
    ~TDataDirectoryLocks();
    TDataDirectoryLocks(const TDataDirectoryLocks&) = delete;
    TDataDirectoryLocks& operator=(const TDataDirectoryLocks&) = delete;

    // Opens the lock file, creating it (exclusively) with the directory's
    // tables when it does not exist, and reads its list. A lock file that
    // cannot be created or opened, or that is read-only, puts the directory
    // in no-lock mode; that is not an error.
    void Open();
    // No-lock mode without looking for the lock file or making one: for a
    // folder of tables that are only ever read (the program's own files).
    void OpenWithoutLockFile();
    // The entry of the table, registered in the lock file when new (a name
    // this object already knows is answered without the lock file); VDB_DATABASEFULL when
    // 4096 tables are registered, VDB_LOCKWRITELOCK / VDB_LOCKWRITEUNLOCK for the lock file's write lock.
    TDataTableLocks* RegisterTable(const std::string& name);
    // 0-based index of the entry of that name (letter case ignored), -1 when none.
    int32_t FindEntry(const std::string& name) const;

    void LockFileReadLock();
    void LockFileReadUnlock();
    void LockFileWriteLock();
    void LockFileWriteUnlock();
    // Reads the list when the counter moved; new names are appended as
    // entries. A list that does not fit the file raises 9217.
    void ReadLockFile();
    // Counter + 1, then the whole list, flushed to disk.
    void WriteLockFile();

    // Draws r (1 .. 65534) and locks byte regionStart + r - 1, drawing anew
    // for every retry; false when busy through all retries or on a failure.
    bool ReadLockSlot(uint16_t& r, uint16_t retryCount, uint16_t waitTime, int64_t regionStart);
    bool ReadUnlockSlot(uint16_t r, int64_t regionStart);
    bool LockRange(uint16_t retryCount, uint16_t waitTime, int64_t length, int64_t offset);
    bool UnlockRange(int64_t length, int64_t offset);

    void TransLockAll();
    void TransUnlockAll();
    void WriteLockAll();
    void WriteUnlockAll();

    std::string GetDatabaseName() const { return Directory.GetDatabaseName(); }
    TDataEngine& Engine() const { return Engine_; }
    TEngineFile& LockFile() { return *LockFile_; }
    const std::vector<std::unique_ptr<TDataTableLocks>>& Entries() const { return Entries_; }
    bool NoLocking() const { return NoLocking_; }
    int32_t ChangeCount() const { return ChangeCount_; }

    // Offsets of the lock file's regions.
    int64_t LockFileRegion() const;         // B
    int64_t TableRegionsTop() const;        // T
    int64_t AllTablesRegion() const;        // T - 4096 x 0xFFFF

private:
    [[noreturn]] void RaiseLockError(uint16_t code) const;
    // Step 2 of Open: the file made exclusively, filled under the write lock.
    bool CreateLockFile();
    // Runs the action under the lock file's write lock, given back also when the action fails.
    void UnderWriteLock(const std::function<void()>& action);
    TDataTableLocks* AddEntry(const std::string& name);

    TLockingDirectory& Directory;
    TDataEngine& Engine_;
    std::unique_ptr<TEngineFile> LockFile_;
    std::vector<uint8_t> Buffer;
    int32_t ChangeCount_ = 0;
    uint16_t LockFileByte = 0;
    std::vector<std::unique_ptr<TDataTableLocks>> Entries_;
    bool NoLocking_ = false;
};

}  // namespace vesora
