// The file objects of the engine. A file object exists once per file in the
// process, whatever the number of its users, and hands out numbered handles
// (1, 2, 3 ... never reused while the object lives). TPhysicalFile is a file
// on disk: all its users share one system descriptor and one file position,
// opened with the first handle and closed with the last. TMemoryFile is a file
// of the in-memory database, held in 64 KB pages, with a position per handle.
//
// The primitives never raise: failures return -1, 0, false or a negated engine
// error code (the system error is kept on the engine as its pending OS error).
// Every primitive holds the object's access lock; callers hold it too around
// each seek-and-transfer pair, since a disk file's position is shared. Lock
// order: the registry lock, then the access lock.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/file_primitives.h"
#include "engine/core/file_registry.h"
#include "platform/os/critical_section.h"
#include "platform/os/file_handle.h"

namespace vesora {

class TDataEngine;

inline constexpr int SeekOriginStart = 0;
inline constexpr int SeekOriginCurrent = 1;
inline constexpr int SeekOriginEnd = 2;

// The outcome of a byte-range lock request: granted; refused because another
// holder has some byte of the range (worth trying again later); or failed for
// any other reason (a bad range, a closed file, a system error kept as the
// engine's pending OS error), which no retry mends.
enum class TLockResult : uint8_t { Granted, Busy, Failed };

// A byte range locked in a file object; End = Start + Length - 1. One-byte
// ranges at neighbouring bytes share one entry, a run: Start .. End with
// Length 1, each byte of it a range of its own to lock and unlock.
struct TRangeLockEntry {
    int64_t Start = 0;
    int64_t End = 0;
    int64_t Length = 0;
};

class TBaseFile : public TRegisteredFile {
public:
    TBaseFile(TDataEngine& owner, std::string name);
    ~TBaseFile() override = default;
    TBaseFile(const TBaseFile&) = delete;
    TBaseFile& operator=(const TBaseFile&) = delete;

    virtual int64_t GetSize();
    // A new handle on a file created empty (a disk file replaces any file of
    // that name); the handle number, or a negated engine error.
    virtual int32_t CreateHandle();
    // A new handle on the existing file; the handle number, or a negated
    // engine error (-VDB_OSENOENT for a missing disk file).
    virtual int32_t OpenHandle();
    // Unknown handles are ignored.
    virtual void CloseHandle(int32_t handle);
    // 0, or a negated engine error.
    virtual int32_t Rename(const std::string& newName);
    virtual int32_t Delete();
    // Bytes transferred at the handle's position, which advances; a read
    // stops at the end of the file. Write with count 0 sets the size to the
    // position and returns 0. -1 on failure.
    virtual int32_t Read(int32_t handle, void* buffer, int32_t count);
    virtual int32_t Write(int32_t handle, const void* buffer, int32_t count);
    // Reads each span at its own offset, the position left alone, as
    // vdblb::FileReadSpans does; false, with nothing read, for a file that
    // does not read that way (the caller reads span by span).
    virtual bool ReadSpans(int32_t handle, std::span<vdblb::TReadSpan> spans);
    // Writes each span at its own offset, the position left alone, as
    // vdblb::FileWriteSpans does, the first failed span's system error kept
    // as the pending OS error; false, with nothing written, for a file that
    // does not write that way (the caller writes span by span).
    virtual bool WriteSpans(int32_t handle, std::span<vdblb::TWriteSpan> spans);
    virtual bool Flush(int32_t handle);
    // Allocates the space of the file's bytes up to size, so that writes
    // below it cannot fail for want of space, and gives the end below which
    // that holds; -1 (the system error kept) when the space is not there.
    // `current` is the length the caller has just read (GetSize). A disk
    // file holds the room past its end without growing, and takes it up to
    // `ahead` where that lies past size (as far as the disk and the file size
    // limit allow); where the file system cannot hold room past a file's
    // end, and for bytes kept in memory, the file grows to size instead.
    virtual int64_t Reserve(int32_t handle, int64_t current, int64_t size, int64_t ahead);
    // Moves the position (origin 0 from the start, 1 from the position, 2
    // from the end) and returns it; -1 for an unknown handle or a target
    // before the start, leaving the position as it was.
    virtual int64_t Seek(int32_t handle, int origin, int64_t offset);
    // Locks a byte range without waiting. Busy when it overlaps a range this
    // object holds (whichever user of the object took it); disk files then
    // also need the system's lock, which other processes' locks make busy.
    virtual TLockResult TryLockRange(int64_t length, int64_t offset);
    bool LockRange(int64_t length, int64_t offset) { return TryLockRange(length, offset) == TLockResult::Granted; }
    // Removes a held range, whichever user of the object took it: a memory
    // file's by its start alone, a disk file's named exactly (start and
    // length), as the system releases it.
    virtual bool UnlockRange(int64_t length, int64_t offset);
    // Removes the held one-byte ranges at first .. first + count - 1 at
    // once, as that many UnlockRange calls would; false, with nothing
    // removed, unless each of them is held.
    virtual bool UnlockByteRun(int64_t count, int64_t first);
    // Takes the one-byte ranges at first .. first + count - 1 at once, as
    // that many TryLockRange calls would and kept as they would keep them
    // (one run); Busy, with none taken, when any of them is held here or,
    // for a disk file, by another process.
    virtual TLockResult TryLockByteRun(int64_t count, int64_t first);

    TDataEngine& Owner() const { return Owner_; }
    const std::string& Name() const { return Name_; }
    uint16_t HandleCount() const { return static_cast<uint16_t>(Handles.size()); }
    TCriticalSection& AccessLock() { return AccessLock_; }
    // The held ranges by their first byte, neighbouring one-byte ranges as one run.
    const std::map<int64_t, TRangeLockEntry>& Locks() const { return LockList; }

    // The registry key the object is filed under; set by the registry.
    std::string RegistryKey;
    bool Exclusive = false;
    bool ReadOnly = false;           // in: requested; out: granted
    bool ReadOnlyAttribute = false;  // the disk file may not be written
    bool Temporary = false;          // deleted when its last handle closes
    bool Hidden = false;

protected:
    struct THandleEntry {
        int32_t Handle = 0;
        int64_t Position = 0;
    };

    int32_t AddHandle();
    THandleEntry* FindHandle(int32_t handle);
    using TLockPlace = std::map<int64_t, TRangeLockEntry>::iterator;
    // Where the range goes in the lock list when it is free there; nothing
    // when it overlaps a held range (call under LockListLock).
    std::optional<TLockPlace> FindLockPlace(int64_t length, int64_t offset);
    // The entry holding the range of exactly this start and length (a run
    // holding it, for one byte), or the list's end.
    TLockPlace FindHeldRange(int64_t length, int64_t offset);
    // The entry whose bytes include offset, or the list's end.
    TLockPlace FindCoveringEntry(int64_t offset);
    // Adds the range where FindLockPlace found room for it; a one-byte range
    // joins the runs beside it.
    void AddLockEntry(TLockPlace place, int64_t length, int64_t offset);
    // Adds bytes first .. last, free in the list, as one-byte ranges at the
    // place FindLockPlace found: one run with the runs beside it.
    void AddByteRun(TLockPlace place, int64_t first, int64_t last);
    // Removes the held range that FindHeldRange found: a plain range whole,
    // a byte from a run.
    void EraseHeldRange(TLockPlace held, int64_t offset);
    // The run holding each of the one-byte ranges at first .. first + count
    // - 1, or the list's end unless each of them is held.
    TLockPlace FindHeldByteRun(int64_t count, int64_t first);
    // Takes bytes first .. last out of the run that holds them, leaving what
    // is left of it on either side.
    void EraseFromRun(TLockPlace run, int64_t first, int64_t last);
    // A negated engine error for the calling thread's last system error.
    int32_t OSFailure();

    // Data transfers of the base operations, for files that hold bytes.
    virtual void CopyOut(int64_t position, void* buffer, int32_t count);
    virtual void CopyIn(int64_t position, const void* buffer, int32_t count);
    // Called when the size changes from oldSize to newSize.
    virtual void Resize(int64_t oldSize, int64_t newSize);

    TDataEngine& Owner_;
    std::string Name_;
    int64_t Size = 0;
    std::vector<THandleEntry> Handles;
    int32_t LastHandle = 0;
    TCriticalSection AccessLock_;
    TCriticalSection LockListLock;
    // Held ranges by their first byte. A transaction holds a one-byte range
    // per record it wrote, so finding, adding and removing one must not walk
    // them all; records written one after the other lock neighbouring bytes,
    // which one run holds whatever their number.
    std::map<int64_t, TRangeLockEntry> LockList;
};

class TPhysicalFile : public TBaseFile {
public:
    // The name is the file's path on disk as resolved by the registry.
    TPhysicalFile(TDataEngine& owner, std::string path);
    ~TPhysicalFile() override;

    int64_t GetSize() override;
    int32_t CreateHandle() override;
    int32_t OpenHandle() override;
    void CloseHandle(int32_t handle) override;
    int32_t Rename(const std::string& newName) override;
    int32_t Delete() override;
    int32_t Read(int32_t handle, void* buffer, int32_t count) override;
    int32_t Write(int32_t handle, const void* buffer, int32_t count) override;
    bool ReadSpans(int32_t handle, std::span<vdblb::TReadSpan> spans) override;
    bool WriteSpans(int32_t handle, std::span<vdblb::TWriteSpan> spans) override;
    bool Flush(int32_t handle) override;
    int64_t Reserve(int32_t handle, int64_t current, int64_t size, int64_t ahead) override;
    int64_t Seek(int32_t handle, int origin, int64_t offset) override;
    TLockResult TryLockRange(int64_t length, int64_t offset) override;
    bool UnlockRange(int64_t length, int64_t offset) override;
    bool UnlockByteRun(int64_t count, int64_t first) override;
    TLockResult TryLockByteRun(int64_t count, int64_t first) override;

    // The system descriptor every handle shares (for tests and diagnostics).
    int Descriptor() const { return Descriptor_.Get(); }

    // Set before CreateHandle: the new file's bytes stay in memory while the
    // file is no larger than this, and reach the disk under the file's name
    // when it grows past it, is renamed, or is closed by its last user
    // without being temporary. A temporary file that never grew past it is
    // never written at all. 0 writes to disk from the start.
    int64_t HoldBound = 0;
    // Set before CreateHandle, with HoldBound: the file is its creator's
    // alone and takes no name on disk. Past the bound its bytes go to a
    // nameless file in its folder; it is never written, looked up or removed
    // under its name, and goes with its last user, temporary or not.
    bool Nameless = false;
    // Set by a nameless file's owner: called before its bytes first go to
    // disk, it refuses by raising the owner's engine error, with nothing yet
    // written or made in the folder.
    std::function<void()> BeforeDisk;

    // Set before the first OpenHandle by whoever has just looked at the
    // file's name (lstat) and found a plain file: its mode, which spares the
    // open a second look for the read-only attribute. Used once.
    uint32_t SeenMode = 0;

    // Set before the first OpenHandle: one of a shared table's files, whose
    // descriptor may outlive its last handle. Closed by its last user, such
    // a file gives up its share lock and leaves the descriptor open for the
    // registry to take (TakeLeftDescriptor); to every other handle, in this
    // process or another, it is then closed.
    bool MayKeepDescriptor = false;
    // Before the first OpenHandle: a descriptor of this very file that an
    // earlier registration left, open for reading only or for writing too,
    // and the file's identity as just seen under its name. The open takes
    // it, with its share lock again, in place of opening the file when it
    // asks for the same access; otherwise it is closed.
    void OfferDescriptor(TFileHandle descriptor, bool readOnly, const vdblb::TFileIdentity& identity);
    // After the last handle closed: the descriptor left open, with the
    // file's identity as it closed and whether it was open for reading only;
    // an invalid handle when it was closed.
    TFileHandle TakeLeftDescriptor(vdblb::TFileIdentity& identity, bool& readOnly);

private:
    // The descriptor is open and the handle known; otherwise EBADF is kept
    // as the pending system error.
    bool Usable(int32_t handle);
    // Writes the held bytes to a new disk file and goes on from there, taking
    // the system locks for the ranges held meanwhile; false (the system
    // error kept) when the disk file cannot be made.
    bool Spill();
    // Makes the held bytes `size` long (no more than HoldBound): the room
    // doubles as they grow, but never past the bound, since bytes past it go
    // to the disk and never here.
    void GrowHeld(std::size_t size);

    TFileHandle Descriptor_;
    TFileHandle Offered_;
    bool OfferedReadOnly_ = false;
    vdblb::TFileIdentity OfferedIdentity_;
    // The identity of the descriptor's file when it was taken back; asked of
    // the system at the close otherwise.
    std::optional<vdblb::TFileIdentity> Identity_;
    TFileHandle Left_;
    vdblb::TFileIdentity LeftIdentity_;
    bool LeftReadOnly_ = false;
    int64_t Position = 0;  // shared by every handle, as a system file position
    bool Held_ = false;
    std::vector<uint8_t> HeldBytes;
    bool NoRoomPastEnd_ = false;  // the file system refused it once
};

inline constexpr int64_t MemoryFilePageSize = 65536;

class TMemoryFile : public TBaseFile {
public:
    TMemoryFile(TDataEngine& owner, std::string name);

    int32_t CreateHandle() override;
    int64_t Capacity() const { return static_cast<int64_t>(Pages.size()) * MemoryFilePageSize; }

protected:
    void CopyOut(int64_t position, void* buffer, int32_t count) override;
    void CopyIn(int64_t position, const void* buffer, int32_t count) override;
    void Resize(int64_t oldSize, int64_t newSize) override;

private:
    std::vector<std::unique_ptr<uint8_t[]>> Pages;
};

}  // namespace vesora
