// The lock file: opening and creating it, reading and appending its list of
// table names, and the retrying byte-range locks of tables and databases.
#include "engine/core/directory_locks.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <thread>
#include <utility>

#include "engine/core/data_engine.h"
#include "engine/core/file_primitives.h"
#include "engine/core/table_file.h"
#include "platform/os/native_path.h"
#include "platform/os/random.h"
#include "platform/os/text_case.h"
#include "platform/os/utf8_text.h"

namespace vesora {

namespace {

constexpr int32_t LockFilePrefixSize = 8;  // counter and N
constexpr int64_t MaxNameListSize = static_cast<int64_t>(MaxLockFileSlots) * 256;

// A read-lock byte: the larger of 1 and a random 0 .. 65534.
uint16_t DrawReadByte() { return static_cast<uint16_t>(std::max<uint32_t>(1, Random(65535))); }

void Pause(uint16_t milliseconds) {
    if (milliseconds > 0) std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

}  // namespace

// --- TDataTableLocks ------------------------------------------------------------------------

TDataTableLocks::TDataTableLocks(TDataDirectoryLocks& locks) : Locks(locks) {}

void TDataTableLocks::SetName(const std::string& name) { Name = CutUtf8(name, 255); }

int64_t TDataTableLocks::RegionStart() const {
    return Locks.TableRegionsTop() - static_cast<int64_t>(Slot) * LockRegionSize;
}

int64_t TDataTableLocks::TransByte() const { return Locks.LockFileRegion() - Slot; }

void TDataTableLocks::RaiseTableLockError(uint16_t code) const {
    Locks.Engine().RaiseError(code, {.DatabaseName = Locks.GetDatabaseName(), .TableName = Name});
}

bool TDataTableLocks::ReadLock() {
    if ((Flags & (ReadLockHeld | WriteLockHeld | TransLockHeld)) != 0) return false;
    const TEngineSettings& settings = Locks.Engine().Settings();
    if (!Locks.ReadLockSlot(ReadLockByte, settings.TableReadLockRetryCount, settings.TableReadLockWaitTime,
                            RegionStart()))
        RaiseTableLockError(VDB_READLOCK);
    Flags |= ReadLockHeld;
    return true;
}

void TDataTableLocks::ReadUnlock() {
    if ((Flags & ReadLockHeld) == 0) return;
    if (!Locks.ReadUnlockSlot(ReadLockByte, RegionStart())) RaiseTableLockError(VDB_READUNLOCK);
    Flags &= static_cast<uint8_t>(~ReadLockHeld);
}

bool TDataTableLocks::WriteLock(bool lockTrans) {
    if ((Flags & WriteLockHeld) != 0) return false;
    const TEngineSettings& settings = Locks.Engine().Settings();
    bool tookTrans = false;
    // The transaction byte first: a writer outside transactions waits while
    // another holds a transaction on the table.
    if (lockTrans && (Flags & TransLockHeld) == 0) {
        if (!Locks.LockRange(settings.TableWriteLockRetryCount, settings.TableWriteLockWaitTime, 1, TransByte()))
            RaiseTableLockError(VDB_WRITELOCK);
        Flags |= TransLockHeld;
        tookTrans = true;
    }
    if (Locks.LockRange(settings.TableWriteLockRetryCount, settings.TableWriteLockWaitTime, LockRegionSize,
                        RegionStart())) {
        Flags |= WriteLockHeld;
        return tookTrans;
    }
    // Only what this call took goes back: a transaction byte covered by the
    // whole-database transaction lock was never taken here.
    if (tookTrans) {
        Locks.UnlockRange(1, TransByte());
        Flags &= static_cast<uint8_t>(~TransLockHeld);
    }
    RaiseTableLockError(VDB_WRITELOCK);
}

void TDataTableLocks::WriteUnlock(bool unlockTrans) {
    if ((Flags & WriteLockHeld) == 0) return;
    if (!Locks.UnlockRange(LockRegionSize, RegionStart())) RaiseTableLockError(VDB_WRITEUNLOCK);
    Flags &= static_cast<uint8_t>(~WriteLockHeld);
    if (unlockTrans && (Flags & TransLockHeld) != 0) {
        if (!Locks.UnlockRange(1, TransByte())) RaiseTableLockError(VDB_WRITEUNLOCK);
        Flags &= static_cast<uint8_t>(~TransLockHeld);
    }
}

bool TDataTableLocks::TransLock() {
    if ((Flags & TransLockHeld) != 0) return false;
    const TEngineSettings& settings = Locks.Engine().Settings();
    if (!Locks.LockRange(settings.TableTransLockRetryCount, settings.TableTransLockWaitTime, 1, TransByte()))
        Locks.Engine().RaiseError(VDB_TRANSLOCK, {.DatabaseName = Locks.GetDatabaseName()});
    Flags |= TransLockHeld;
    return true;
}

void TDataTableLocks::TransUnlock() {
    if ((Flags & TransLockHeld) == 0) return;
    if (!Locks.UnlockRange(1, TransByte()))
        Locks.Engine().RaiseError(VDB_TRANSUNLOCK, {.DatabaseName = Locks.GetDatabaseName()});
    Flags &= static_cast<uint8_t>(~TransLockHeld);
}

// --- TDataDirectoryLocks: life and regions ------------------------------------------------------

TDataDirectoryLocks::TDataDirectoryLocks(TLockingDirectory& directory)
    : TDataDirectoryLocks(directory, GetDataEngine()) {}

TDataDirectoryLocks::TDataDirectoryLocks(TLockingDirectory& directory, TDataEngine& engine)
    : Directory(directory), Engine_(engine), LockFile_(std::make_unique<TEngineFile>(engine)) {}

TDataDirectoryLocks::~TDataDirectoryLocks() {
    Entries_.clear();
    LockFile_.reset();  // closing the file releases whatever it still holds
}

int64_t TDataDirectoryLocks::LockFileRegion() const { return Engine_.Limits().TransLockOffset; }

int64_t TDataDirectoryLocks::TableRegionsTop() const { return Engine_.Limits().ReadLockOffset; }

int64_t TDataDirectoryLocks::AllTablesRegion() const {
    return TableRegionsTop() - static_cast<int64_t>(MaxLockFileSlots) * LockRegionSize;
}

void TDataDirectoryLocks::RaiseLockError(uint16_t code) const {
    Engine_.RaiseError(code, {.DatabaseName = GetDatabaseName()});
}

TDataTableLocks* TDataDirectoryLocks::AddEntry(const std::string& name) {
    auto entry = std::make_unique<TDataTableLocks>(*this);
    entry->Slot = static_cast<int32_t>(Entries_.size()) + 1;
    entry->SetName(name);
    Entries_.push_back(std::move(entry));
    return Entries_.back().get();
}

int32_t TDataDirectoryLocks::FindEntry(const std::string& name) const {
    for (std::size_t i = 0; i < Entries_.size(); ++i)
        if (SameText(Entries_[i]->Name, name)) return static_cast<int32_t>(i);
    return -1;
}

// --- Opening -----------------------------------------------------------------------------------

bool TDataDirectoryLocks::CreateLockFile() {
    if (LockFile_->InMemory) {
        // Made for this user alone, then shared like any lock file.
        LockFile_->CreateFile();
        LockFile_->Close();
    } else {
        // Made exclusively: when two processes start together, one makes the
        // file and the other opens it and reads the list the first writes.
        if (!vdblb::FileCreateNew(ResolvePathNoCase(LockFile_->Name))) {
            if (errno == EEXIST) return false;
            Engine_.SetLastOSError();
            throw EDatabaseError("Le fichier de verrou ne peut pas être créé");
        }
    }
    LockFile_->ReadOnly = false;
    LockFile_->Open();
    UnderWriteLock([&] {
        // Another process may have registered tables between the making of
        // the file and this lock.
        ReadLockFile();
        std::vector<std::string> names;
        Directory.GetTableNames(names);
        for (const std::string& name : names)
            if (FindEntry(name) < 0 && static_cast<int32_t>(Entries_.size()) < MaxLockFileSlots) AddEntry(name);
        WriteLockFile();
    });
    return true;
}

void TDataDirectoryLocks::OpenWithoutLockFile() {
    LockFile_->Name = Directory.GetPath() + Engine_.LockFileName();
    LockFile_->InMemory = Directory.IsInMemory();
    NoLocking_ = true;
}

void TDataDirectoryLocks::Open() {
    LockFile_->Name = Directory.GetPath() + Engine_.LockFileName();
    LockFile_->InMemory = Directory.IsInMemory();
    LockFile_->Hidden = true;
    NoLocking_ = false;
    bool opened = false;
    // A file just seen is not looked for again before the first attempt.
    bool seen = LockFile_->Exists();
    if (!seen) {
        try {
            opened = CreateLockFile();
        } catch (...) {
            // A directory that cannot be written: no locking, read-only.
            NoLocking_ = true;
            LockFile_->Close();
            Entries_.clear();
            ChangeCount_ = 0;
        }
    }
    // A list that stays unreadable is damage to report; a file that cannot
    // be opened or locked leaves the directory read-only, without locks.
    std::exception_ptr damage;
    for (int32_t attempt = 1;
         !opened && attempt <= LockFileOpenAttempts && (std::exchange(seen, false) || LockFile_->Exists());
         ++attempt) {
        damage = nullptr;
        try {
            if (!LockFile_->IsOpen()) {
                LockFile_->ReadOnly = false;
                LockFile_->Open();
            }
            NoLocking_ = LockFile_->ReadOnlyAttribute;
            LockFileReadLock();
            try {
                ReadLockFile();
            } catch (const EVdbEngineError& error) {
                LockFileReadUnlock();
                if (error.ErrorCode == VDB_READERR) damage = std::current_exception();
                throw;
            } catch (...) {
                LockFileReadUnlock();
                throw;
            }
            LockFileReadUnlock();
            opened = true;
        } catch (...) {
            // The file could not be opened, or a lock or a read failed (a
            // damaged list, a file just made): another attempt after a pause.
            LockFile_->Close();
            if (attempt < LockFileOpenAttempts) Pause(LockFileOpenPause);
        }
    }
    if (!opened) {
        NoLocking_ = true;
        LockFile_->Close();
        if (damage) std::rethrow_exception(damage);
    }
}

// --- The list --------------------------------------------------------------------------------

void TDataDirectoryLocks::ReadLockFile() {
    if (NoLocking_) return;
    TFileAccessGuard access(*LockFile_);
    const auto damaged = [&] { Engine_.RaiseError(VDB_READERR, {.TableName = LockFile_->Name}); };
    // The counter and N in one read; a file just made and not yet written
    // holds no list (counter 0). A list that runs past the file's end reads
    // short.
    if (LockFile_->Seek(SeekOriginStart, 0) < 0) damaged();
    uint8_t prefix[LockFilePrefixSize] = {};
    const int32_t got = LockFile_->Read(prefix, LockFilePrefixSize, true);
    if (got > 0 && got < static_cast<int32_t>(sizeof(int32_t))) damaged();
    int32_t counter = 0;
    std::memcpy(&counter, prefix, sizeof counter);
    if (counter == ChangeCount_) return;
    int32_t n = 0;
    std::memcpy(&n, prefix + sizeof counter, sizeof n);
    if (got < LockFilePrefixSize || n < 4 || n - 4 > MaxNameListSize) damaged();
    const int32_t listSize = n - 4;
    Buffer.assign(static_cast<std::size_t>(listSize), 0);
    if (listSize > 0 && LockFile_->Read(Buffer.data(), listSize, true) != listSize) {
        std::vector<uint8_t>().swap(Buffer);
        damaged();
    }
    // The whole list is checked before any entry is added.
    std::vector<std::string> names;
    for (int32_t position = 0; position < listSize;) {
        const int32_t length = Buffer[static_cast<std::size_t>(position)];
        if (position + 1 + length > listSize || static_cast<int32_t>(names.size()) == MaxLockFileSlots) {
            std::vector<uint8_t>().swap(Buffer);
            Engine_.RaiseError(VDB_READERR, {.TableName = LockFile_->Name});
        }
        names.emplace_back(reinterpret_cast<const char*>(Buffer.data() + position + 1), static_cast<std::size_t>(length));
        position += 1 + length;
    }
    std::vector<uint8_t>().swap(Buffer);
    for (std::size_t i = Entries_.size(); i < names.size(); ++i) AddEntry(names[i]);
    ChangeCount_ = counter;
}

void TDataDirectoryLocks::WriteLockFile() {
    if (NoLocking_) return;
    int32_t n = 4;
    for (const auto& entry : Entries_) n += 1 + static_cast<int32_t>(entry->Name.size());
    const int32_t counter = ChangeCount_ == INT32_MAX ? 1 : ChangeCount_ + 1;
    Buffer.assign(static_cast<std::size_t>(LockFilePrefixSize + n - 4), 0);
    std::memcpy(Buffer.data(), &counter, sizeof counter);
    std::memcpy(Buffer.data() + 4, &n, sizeof n);
    std::size_t position = LockFilePrefixSize;
    for (const auto& entry : Entries_) {
        Buffer[position] = static_cast<uint8_t>(entry->Name.size());
        std::memcpy(Buffer.data() + position + 1, entry->Name.data(), entry->Name.size());
        position += 1 + entry->Name.size();
    }
    struct TRelease {
        std::vector<uint8_t>& Area;
        ~TRelease() { std::vector<uint8_t>().swap(Area); }
    } release{Buffer};
    {
        // Counter, length and list in one write, so that a reader never
        // meets a new length over an old list.
        TFileAccessGuard access(*LockFile_);
        if (LockFile_->Seek(SeekOriginStart, 0) < 0) Engine_.RaiseError(VDB_WRITEERR, {.TableName = LockFile_->Name});
        LockFile_->Write(Buffer.data(), static_cast<int32_t>(Buffer.size()));
    }
    LockFile_->Flush();
    ChangeCount_ = counter;
}

void TDataDirectoryLocks::UnderWriteLock(const std::function<void()>& action) {
    LockFileWriteLock();
    try {
        action();
    } catch (...) {
        try {
            LockFileWriteUnlock();
        } catch (...) {
            // The action's failure is the one to report.
        }
        throw;
    }
    LockFileWriteUnlock();
}

TDataTableLocks* TDataDirectoryLocks::RegisterTable(const std::string& name) {
    // The list only grows while the file lives, so a name once read or
    // written keeps its slot: a known name needs neither the list nor its lock.
    if (const int32_t known = FindEntry(name); known >= 0) return Entries_[static_cast<std::size_t>(known)].get();
    TDataTableLocks* result = nullptr;
    UnderWriteLock([&] {
        ReadLockFile();
        const int32_t index = FindEntry(name);
        if (index >= 0) {
            result = Entries_[static_cast<std::size_t>(index)].get();
        } else {
            if (static_cast<int32_t>(Entries_.size()) >= MaxLockFileSlots) RaiseLockError(VDB_DATABASEFULL);
            result = AddEntry(name);
            try {
                WriteLockFile();
            } catch (...) {
                // A slot that never reached the file is no one's.
                Entries_.pop_back();
                throw;
            }
        }
    });
    return result;
}

// --- Locks -----------------------------------------------------------------------------------

bool TDataDirectoryLocks::ReadLockSlot(uint16_t& r, uint16_t retryCount, uint16_t waitTime, int64_t regionStart) {
    r = DrawReadByte();
    if (NoLocking_) return true;
    for (int32_t failures = 0;;) {
        const TLockResult result = LockFile_->TryLockRange(1, regionStart + r - 1);
        if (result == TLockResult::Granted) return true;
        if (result == TLockResult::Failed || ++failures > retryCount) return false;
        r = DrawReadByte();
        Pause(waitTime);
    }
}

bool TDataDirectoryLocks::ReadUnlockSlot(uint16_t r, int64_t regionStart) {
    if (NoLocking_) return true;
    return LockFile_->LockRange(false, 1, regionStart + r - 1);
}

bool TDataDirectoryLocks::LockRange(uint16_t retryCount, uint16_t waitTime, int64_t length, int64_t offset) {
    if (NoLocking_) return true;
    for (int32_t failures = 0;;) {
        const TLockResult result = LockFile_->TryLockRange(length, offset);
        if (result == TLockResult::Granted) return true;
        if (result == TLockResult::Failed || ++failures > retryCount) return false;
        Pause(waitTime);
    }
}

bool TDataDirectoryLocks::UnlockRange(int64_t length, int64_t offset) {
    if (NoLocking_) return true;
    return LockFile_->LockRange(false, length, offset);
}

void TDataDirectoryLocks::LockFileReadLock() {
    if (!ReadLockSlot(LockFileByte, LockFileRetryCount, LockFileWaitTime, LockFileRegion()))
        RaiseLockError(VDB_LOCKREADLOCK);
}

void TDataDirectoryLocks::LockFileReadUnlock() {
    if (!ReadUnlockSlot(LockFileByte, LockFileRegion())) RaiseLockError(VDB_LOCKREADUNLOCK);
}

void TDataDirectoryLocks::LockFileWriteLock() {
    if (!LockRange(LockFileRetryCount, LockFileWaitTime, LockRegionSize, LockFileRegion()))
        RaiseLockError(VDB_LOCKWRITELOCK);
}

void TDataDirectoryLocks::LockFileWriteUnlock() {
    if (!UnlockRange(LockRegionSize, LockFileRegion())) RaiseLockError(VDB_LOCKWRITEUNLOCK);
}

void TDataDirectoryLocks::TransLockAll() {
    const TEngineSettings& settings = Engine_.Settings();
    if (!LockRange(settings.TableTransLockRetryCount, settings.TableTransLockWaitTime, MaxLockFileSlots,
                   LockFileRegion() - MaxLockFileSlots))
        RaiseLockError(VDB_TRANSLOCK);
    for (const auto& entry : Entries_) entry->Flags |= TransLockHeld;
}

void TDataDirectoryLocks::TransUnlockAll() {
    if (!UnlockRange(MaxLockFileSlots, LockFileRegion() - MaxLockFileSlots)) RaiseLockError(VDB_TRANSUNLOCK);
    for (const auto& entry : Entries_) entry->Flags &= static_cast<uint8_t>(~TransLockHeld);
}

void TDataDirectoryLocks::WriteLockAll() {
    const TEngineSettings& settings = Engine_.Settings();
    if (!LockRange(settings.TableWriteLockRetryCount, settings.TableWriteLockWaitTime,
                   static_cast<int64_t>(MaxLockFileSlots) * LockRegionSize, AllTablesRegion()))
        RaiseLockError(VDB_TRANSLOCK);
    for (const auto& entry : Entries_) entry->Flags |= WriteLockHeld;
}

void TDataDirectoryLocks::WriteUnlockAll() {
    if (!UnlockRange(static_cast<int64_t>(MaxLockFileSlots) * LockRegionSize, AllTablesRegion()))
        RaiseLockError(VDB_TRANSUNLOCK);
    for (const auto& entry : Entries_) entry->Flags &= static_cast<uint8_t>(~WriteLockHeld);
}

}  // namespace vesora
