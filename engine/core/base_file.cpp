// File objects: the shared bookkeeping of handles, positions and byte-range
// locks, disk files over the file primitives, and memory files in pages.
#include "engine/core/base_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include "engine/core/data_engine.h"
#include "engine/core/file_primitives.h"
#include "platform/os/native_path.h"

namespace vesora {

namespace {

// Room set aside for each new file object; AddHandle doubles it once 64 handles are open at the
// same time.
constexpr std::size_t InitialHandleCapacity = 64;

// The target of a seek, or -1 when it lies before the start of the file.
int64_t SeekTarget(int origin, int64_t offset, int64_t position, int64_t size) {
    // The base is 0, the position or the size, none of which is negative, so adding a negative
    // offset cannot overflow. From position 10, an offset of -10 gives 0 and -11 gives -1.
    int64_t base;
    switch (origin) {
    case SeekOriginStart: base = 0; break;
    case SeekOriginCurrent: base = position; break;
    case SeekOriginEnd: base = size; break;
    // An unknown origin ends up with the same -1 as a target before the start, so callers have one
    // failure to test.
    default: return -1;
    }
    if (offset < 0 && base + offset < 0) return -1;
    // A sum past INT64_MAX would be signed overflow, which is undefined, so the limit is compared
    // by subtraction before anything is added.
    if (offset > 0 && base > INT64_MAX - offset) return -1;
    return base + offset;
}

}  // namespace

// --- TBaseFile ---------------------------------------------------------------------

TBaseFile::TBaseFile(TDataEngine& owner, std::string name) : Owner_(owner), Name_(std::move(name)) {
    Handles.reserve(InitialHandleCapacity);
}

int64_t TBaseFile::GetSize() {
    TCriticalSectionGuard guard(AccessLock_);
    return Size;
}

// The caller holds AccessLock_. Numbers come from a counter that closing a handle does not wind
// back, so a closed handle's number does not pass to the next one opened. The new entry's position
// is 0.
int32_t TBaseFile::AddHandle() {
    if (Handles.size() == Handles.capacity()) Handles.reserve(Handles.capacity() * 2);
    Handles.push_back({++LastHandle, 0});
    return LastHandle;
}

// The pointer leads into the Handles vector: adding or erasing a handle can make it dangle. Use it
// only while AccessLock_ is still held from before the call.
TBaseFile::THandleEntry* TBaseFile::FindHandle(int32_t handle) {
    const auto found = std::find_if(Handles.begin(), Handles.end(),
                                    [handle](const THandleEntry& entry) { return entry.Handle == handle; });
    return found == Handles.end() ? nullptr : &*found;
}

// The code from SetLastOSError comes back negated, so that methods returning a handle or a status
// can pass it on in the same int32_t.
int32_t TBaseFile::OSFailure() { return -static_cast<int32_t>(Owner_.SetLastOSError()); }

// Creating truncates: the content is cut for every handle already open on this object. Those
// handles keep their positions, and a Read at or past the new end returns 0 until something is
// written.
int32_t TBaseFile::CreateHandle() {
    TCriticalSectionGuard guard(AccessLock_);
    const int32_t handle = AddHandle();
    // Resize runs while Size still has its old value, because an override gets both the old and
    // the new length.
    Resize(Size, 0);
    Size = 0;
    return handle;
}

int32_t TBaseFile::OpenHandle() {
    TCriticalSectionGuard guard(AccessLock_);
    return AddHandle();
}

void TBaseFile::CloseHandle(int32_t handle) {
    TCriticalSectionGuard guard(AccessLock_);
    const auto found = std::find_if(Handles.begin(), Handles.end(),
                                    [handle](const THandleEntry& entry) { return entry.Handle == handle; });
    if (found != Handles.end()) Handles.erase(found);
}

int32_t TBaseFile::Rename(const std::string& newName) {
    TCriticalSectionGuard guard(AccessLock_);
    Name_ = newName;
    return 0;
}

// Nothing of this class lives on disk, so there is nothing to remove and the answer is success.
int32_t TBaseFile::Delete() { return 0; }

// Each handle has its own position here. A read is cut at the end of the file: with Size 100 and
// position 90, a count of 20 copies 10 bytes and returns 10. An unknown handle, a count of 0 or
// less and a position at the end all give 0.
int32_t TBaseFile::Read(int32_t handle, void* buffer, int32_t count) {
    TCriticalSectionGuard guard(AccessLock_);
    THandleEntry* entry = FindHandle(handle);
    if (entry == nullptr || count <= 0 || entry->Position >= Size) return 0;
    const int64_t available = Size - entry->Position;
    if (count > available) count = static_cast<int32_t>(available);
    CopyOut(entry->Position, buffer, count);
    entry->Position += count;
    return count;
}

// False says that no span was touched; TPhysicalFile overrides both span methods.
bool TBaseFile::ReadSpans(int32_t /*handle*/, std::span<vdblb::TReadSpan> /*spans*/) { return false; }

bool TBaseFile::WriteSpans(int32_t /*handle*/, std::span<vdblb::TWriteSpan> /*spans*/) { return false; }

// A count of 0 does not mean "nothing to do": it sets the file's size to the handle's position,
// cutting or extending it. Otherwise the file grows as needed and the position moves on by count.
// An unknown handle or a negative count gives 0, running out of memory -1.
int32_t TBaseFile::Write(int32_t handle, const void* buffer, int32_t count) {
    TCriticalSectionGuard guard(AccessLock_);
    THandleEntry* entry = FindHandle(handle);
    if (entry == nullptr || count < 0) return 0;
    try {
        if (count == 0) {
            Resize(Size, entry->Position);
            Size = entry->Position;
            return 0;
        }
        const int64_t end = entry->Position + count;
        if (end > Size) {
            // Resize may throw, so Size follows only after it succeeds. On bad_alloc the file
            // keeps its old length and the handle its old position.
            Resize(Size, end);
            Size = end;
        }
        CopyIn(entry->Position, buffer, count);
    } catch (const std::bad_alloc&) {
        errno = ENOMEM;
        Owner_.SetLastOSError();
        return -1;
    }
    entry->Position += count;
    return count;
}

bool TBaseFile::Flush(int32_t /*handle*/) { return true; }

// Here the reserved room becomes part of the file: Size itself moves up to the requested size. A
// file that is already long enough is left alone and is never shortened. Positions do not change.
int64_t TBaseFile::Reserve(int32_t handle, int64_t /*current*/, int64_t size, int64_t /*ahead*/) {
    TCriticalSectionGuard guard(AccessLock_);
    if (FindHandle(handle) == nullptr) return -1;
    if (size <= Size) return size;
    try {
        Resize(Size, size);
        Size = size;
    } catch (const std::bad_alloc&) {
        errno = ENOMEM;
        Owner_.SetLastOSError();
        return -1;
    }
    return size;
}

// A target past the end is accepted and does not change Size; a later Write there extends the file
// first. On failure the position stays where it was.
int64_t TBaseFile::Seek(int32_t handle, int origin, int64_t offset) {
    TCriticalSectionGuard guard(AccessLock_);
    THandleEntry* entry = FindHandle(handle);
    if (entry == nullptr) return -1;
    const int64_t target = SeekTarget(origin, offset, entry->Position, Size);
    if (target < 0) return -1;
    entry->Position = target;
    return target;
}

namespace {

// The last byte, offset + length - 1, must fit in an int64_t. Offset INT64_MAX with length 1 is
// valid, with length 2 it is not. Checking the length first keeps length - 1 from going below
// zero.
bool ValidLockRange(int64_t length, int64_t offset) {
    return length > 0 && offset >= 0 && offset <= INT64_MAX - (length - 1);
}

}  // namespace

// Returns the entry before which a new range belongs, or nothing when the range is invalid or
// touches a held one. Callers that tell Failed from Busy must therefore check ValidLockRange
// themselves. The result stays usable only while LockListLock is held and the list unchanged.
std::optional<TBaseFile::TLockPlace> TBaseFile::FindLockPlace(int64_t length, int64_t offset) {
    if (!ValidLockRange(length, offset)) return std::nullopt;
    const int64_t end = offset + length - 1;
    // Ranges never overlap, so the last by start also ends last: a range
    // wholly before the first or past the last goes there without a search
    // of the list (a statement locks a table's records in natural order,
    // and higher records lock lower bytes).
    if (LockList.empty() || std::prev(LockList.end())->second.End < offset) return LockList.end();
    if (end < LockList.begin()->second.Start) return LockList.begin();
    // With 10-19 and 30-39 held, a request for 20-24 finds the entry at 30, which starts after 24,
    // and its neighbour ends at 19, so the place is before 30. A request for 15-24 fails on that
    // neighbour, since 19 >= 15.
    const auto place = LockList.lower_bound(offset);
    if (place != LockList.end() && place->second.Start <= end) return std::nullopt;  // also an entry starting at offset
    // One neighbour is enough to check: ranges do not overlap, so of those starting lower it is
    // the one that ends last.
    if (place != LockList.begin() && std::prev(place)->second.End >= offset) return std::nullopt;
    return place;
}

// The entry holding this byte, or end(). upper_bound gives the first entry starting after offset,
// so only the one before it can cover the byte: with 10-19 held, byte 15 steps back to 10 and is
// covered, byte 25 steps back to 10 and is not.
TBaseFile::TLockPlace TBaseFile::FindCoveringEntry(int64_t offset) {
    auto found = LockList.upper_bound(offset);
    if (found == LockList.begin()) return LockList.end();
    --found;
    return found->second.End >= offset ? found : LockList.end();
}

// Length marks the kind of an entry, not always its extent. {5, 9, 1} is a run of five one-byte
// locks, {5, 9, 5} a single lock of five bytes. A one-byte request may therefore match anywhere
// inside a run, while longer ones must match start and length exactly.
TBaseFile::TLockPlace TBaseFile::FindHeldRange(int64_t length, int64_t offset) {
    if (length == 1) {
        const auto run = FindCoveringEntry(offset);
        return run != LockList.end() && run->second.Length == 1 ? run : LockList.end();
    }
    const auto found = LockList.find(offset);
    if (found == LockList.end() || found->second.Length != length) return LockList.end();
    return found;
}

// The place must come from FindLockPlace with the list unchanged since. One-byte locks go into
// runs, so that many neighbouring ones take one entry; longer ranges are stored alone and do not
// merge.
void TBaseFile::AddLockEntry(TLockPlace place, int64_t length, int64_t offset) {
    // The place found is where it goes: no second search of the list.
    if (length == 1) {
        AddByteRun(place, offset, offset);
        return;
    }
    LockList.emplace_hint(place, offset, TRangeLockEntry{offset, offset + length - 1, length});
}

// Keeps the rule that adjacent one-byte locks form a single run, on which FindHeldByteRun depends.
// Only entries of Length 1 are joined; a longer range that happens to touch stays separate.
void TBaseFile::AddByteRun(TLockPlace place, int64_t first, int64_t last) {
    // The test against INT64_MAX in joinsAfter keeps last + 1 from overflowing for a run that
    // reaches the highest byte.
    const bool joinsBefore = place != LockList.begin() && std::prev(place)->second.Length == 1 &&
                             std::prev(place)->second.End == first - 1;
    const bool joinsAfter = place != LockList.end() && place->second.Length == 1 && last < INT64_MAX &&
                            place->second.Start == last + 1;
    if (joinsBefore) {
        const auto before = std::prev(place);
        // Filling a gap joins both sides: with runs 5-7 and 9-12, adding 8 stretches the first to
        // 12 and erases the second, leaving 5-12.
        before->second.End = joinsAfter ? place->second.End : last;
        if (joinsAfter) LockList.erase(place);
        return;
    }
    if (joinsAfter) {
        // The run now starts lower: its key moves, its node stays.
        const auto after = std::next(place);
        // A map key cannot be changed in place, so the node is taken out, given its new key and
        // put back. The successor was fetched beforehand because place no longer belongs to the
        // list after extract.
        auto node = LockList.extract(place);
        node.key() = first;
        node.mapped().Start = first;
        LockList.insert(after, std::move(node));
        return;
    }
    LockList.emplace_hint(place, first, TRangeLockEntry{first, last, 1});
}

// The bytes first to last must lie within this run. What is left on either side stays locked, in
// up to two entries.
void TBaseFile::EraseFromRun(TLockPlace run, int64_t first, int64_t last) {
    const int64_t start = run->second.Start;
    const int64_t end = run->second.End;
    if (first > start && last < end) {
        // A hole in the middle splits the run: taking 8-9 out of 5-12 leaves 5-7 in the old entry
        // and adds 10-12 as a new one.
        run->second.End = first - 1;
        LockList.emplace_hint(std::next(run), last + 1, TRangeLockEntry{last + 1, end, 1});
    } else if (first > start) {
        // Only the tail goes, so the key stays valid: 5-12 without 10-12 becomes 5-9.
        run->second.End = first - 1;
    } else if (last < end) {
        // Only the head goes, which moves the start and with it the key: 5-12 without 5-6 becomes
        // 7-12 under key 7.
        const auto after = std::next(run);
        auto node = LockList.extract(run);
        node.key() = last + 1;
        node.mapped().Start = last + 1;
        LockList.insert(after, std::move(node));
    } else {
        LockList.erase(run);
    }
}

// Takes what FindHeldRange or FindCoveringEntry found. In a run only the one byte at offset is
// released; a longer range goes as a whole.
void TBaseFile::EraseHeldRange(TLockPlace held, int64_t offset) {
    if (held->second.Length == 1) {
        EraseFromRun(held, offset, offset);
    } else {
        LockList.erase(held);
    }
}

// Busy means that this object already holds some byte of the range, whichever of its users asked
// for it; a range locked twice is Busy too. The validity test comes first because FindLockPlace
// reports both cases alike.
TLockResult TBaseFile::TryLockRange(int64_t length, int64_t offset) {
    TCriticalSectionGuard guard(LockListLock);
    if (!ValidLockRange(length, offset)) return TLockResult::Failed;
    const auto place = FindLockPlace(length, offset);
    if (!place) return TLockResult::Busy;
    AddLockEntry(*place, length, offset);
    return TLockResult::Granted;
}

bool TBaseFile::UnlockRange(int64_t /*length*/, int64_t offset) {
    TCriticalSectionGuard guard(LockListLock);
    // By its start alone: a run's byte there, or the range starting there.
    const auto found = FindCoveringEntry(offset);
    if (found == LockList.end() || (found->second.Length != 1 && found->second.Start != offset)) return false;
    EraseHeldRange(found, offset);
    return true;
}

// The caller holds LockListLock. The run may be longer than asked for: with 5-12 held, three bytes
// from 6 are found, but four bytes from 10 would end at 13 and are not.
TBaseFile::TLockPlace TBaseFile::FindHeldByteRun(int64_t count, int64_t first) {
    if (!ValidLockRange(count, first)) return LockList.end();
    // Neighbouring one-byte ranges are always one run.
    const auto run = FindHeldRange(1, first);
    if (run == LockList.end() || run->second.End < first + (count - 1)) return LockList.end();
    return run;
}

// All or nothing: if one byte of the run is not held as a one-byte lock, nothing is released and
// the result is false.
bool TBaseFile::UnlockByteRun(int64_t count, int64_t first) {
    TCriticalSectionGuard guard(LockListLock);
    const auto run = FindHeldByteRun(count, first);
    if (run == LockList.end()) return false;
    EraseFromRun(run, first, first + (count - 1));
    return true;
}

// The bytes are recorded as that many separate one-byte locks, not as one range of count bytes, so
// each can later be released alone or as part of any shorter run.
TLockResult TBaseFile::TryLockByteRun(int64_t count, int64_t first) {
    TCriticalSectionGuard guard(LockListLock);
    if (!ValidLockRange(count, first)) return TLockResult::Failed;
    const auto place = FindLockPlace(count, first);
    if (!place) return TLockResult::Busy;
    AddByteRun(*place, first, first + (count - 1));
    return TLockResult::Granted;
}

// This class stores no content, only a size, so reads yield zeros. Overrides get a range that Read
// has already cut to Size.
void TBaseFile::CopyOut(int64_t /*position*/, void* buffer, int32_t count) {
    std::memset(buffer, 0, static_cast<std::size_t>(count));
}

void TBaseFile::CopyIn(int64_t /*position*/, const void* /*buffer*/, int32_t /*count*/) {}

// Called with the new length before Size takes it. An override may throw bad_alloc, which Write
// and Reserve turn into -1.
void TBaseFile::Resize(int64_t /*oldSize*/, int64_t /*newSize*/) {}

// --- TPhysicalFile -------------------------------------------------------------------

TPhysicalFile::TPhysicalFile(TDataEngine& owner, std::string path) : TBaseFile(owner, std::move(path)) {}

TPhysicalFile::~TPhysicalFile() = default;

// The size comes from the held bytes or from the system; the base class's Size is not kept up for
// disk files. Without an open file the answer is 0.
int64_t TPhysicalFile::GetSize() {
    TCriticalSectionGuard guard(AccessLock_);
    if (Held_) return static_cast<int64_t>(HeldBytes.size());
    if (!Descriptor_.IsValid()) return 0;
    return vdblb::FileGetSize(Descriptor_);
}

// Three ways to an empty file: in memory when HoldBound allows it and no descriptor is open, by
// creating it on disk, or by cutting the file already open to length 0. In the first case the disk
// is not touched; Spill does that later if needed.
int32_t TPhysicalFile::CreateHandle() {
    TCriticalSectionGuard guard(AccessLock_);
    if (Held_ || (HoldBound > 0 && !Descriptor_.IsValid())) {
        Held_ = true;
        HeldBytes.clear();
        Position = 0;
        ReadOnly = false;
        ReadOnlyAttribute = false;
    } else if (!Descriptor_.IsValid()) {
        // The new descriptor stays local until it is known to be valid, and the handle is added
        // only at the end, so a failure leaves the object as it was.
        TFileHandle descriptor = vdblb::FileCreate(Name_, Temporary, Hidden);
        if (!descriptor.IsValid()) return OSFailure();
        Descriptor_ = std::move(descriptor);
        Position = 0;
        ReadOnly = false;
        ReadOnlyAttribute = false;
    } else if (!vdblb::FileSetSize(Descriptor_, 0)) {
        return OSFailure();
    }
    return AddHandle();
}

// Only the first open reaches the system. Later handles share the same descriptor, access mode and
// Position, or the bytes held in memory.
int32_t TPhysicalFile::OpenHandle() {
    TCriticalSectionGuard guard(AccessLock_);
    if (!Held_ && !Descriptor_.IsValid()) {
        // A plain file just seen, opened for writing: its mode tells whether
        // it has any write permission, and the open itself whether this
        // process may write it, without asking the system beforehand.
        const bool writeTells = SeenMode != 0 && !ReadOnly;
        const uint8_t readOnly = writeTells              ? vdblb::FileModeIsReadOnly(SeenMode)
                                 : SeenMode != 0 ? vdblb::FileIsReadOnly(Name_, SeenMode)
                                                 : vdblb::FileIsReadOnly(Name_);
        // The mode seen earlier serves for one open only; the next one asks the system again.
        SeenMode = 0;
        // 255 is the answer for a check that failed; 1 means read-only.
        if (readOnly == 255) return OSFailure();
        ReadOnlyAttribute = readOnly == 1;
        if (ReadOnlyAttribute) ReadOnly = true;
        TFileHandle descriptor;
        if (Offered_.IsValid() && OfferedReadOnly_ == ReadOnly) {
            // The open file it left: only the share lock is taken again.
            descriptor = std::move(Offered_);
            if (!vdblb::FileRetakeShareLock(descriptor, Exclusive)) return OSFailure();
            Identity_ = OfferedIdentity_;
        } else {
            // An offered descriptor with the wrong access mode is of no use, so it is given up and
            // the file opened by name.
            Offered_ = TFileHandle();
            descriptor = vdblb::FileOpen(Name_, ReadOnly, Exclusive, Temporary, Hidden);
        }
        // A refused open for writing is tried again for reading only. EWOULDBLOCK is left out
        // because it speaks of a lock conflict rather than of permission, and asking for less
        // access would not answer that.
        if (!descriptor.IsValid() && !ReadOnly && errno != EWOULDBLOCK) {
            descriptor = vdblb::FileOpen(Name_, true, Exclusive, Temporary, Hidden);
            if (descriptor.IsValid()) {
                ReadOnly = true;
                // Refused for writing, readable: a file this process may not write.
                if (writeTells) ReadOnlyAttribute = true;
            }
        }
        if (!descriptor.IsValid()) return OSFailure();
        Descriptor_ = std::move(descriptor);
        Position = 0;
    }
    return AddHandle();
}

// Only the last handle to close does more than leave the list. The base method enters AccessLock_
// again, which relies on the lock letting the same thread in twice.
void TPhysicalFile::CloseHandle(int32_t handle) {
    TCriticalSectionGuard guard(AccessLock_);
    TBaseFile::CloseHandle(handle);
    if (!Handles.empty()) return;
    if (Held_) {
        // A file kept past its last user is one that others may open by
        // name: it goes to disk. A temporary one is deleted next.
        if (Temporary || Nameless || !Spill()) {
            // Held_ and HeldBytes stay as they are, so a later OpenHandle on this object goes on
            // from memory; only the range locks end here.
            TCriticalSectionGuard locks(LockListLock);
            LockList.clear();
            return;
        }
    }
    if (Descriptor_.IsValid()) {
        TCriticalSectionGuard locks(LockListLock);
        // A shared table's file without range locks may stay open with its
        // share lock given up; anything else closes, which releases its
        // system locks. The identity seen when the descriptor was taken back
        // is what the next open compares with: a change since (a write)
        // only makes them differ.
        const bool known = Identity_.has_value();
        if (known) LeftIdentity_ = *Identity_;
        // The identity belongs to this one stay open and is used up here; the next close reads it
        // afresh unless another offer is taken.
        Identity_.reset();
        // The order matters: giving up the share lock has an effect, so it comes last, after every
        // condition for keeping the descriptor is met. The lock list must be empty because system
        // range locks would otherwise live on with the open descriptor.
        if (MayKeepDescriptor && !Temporary && !Exclusive && LockList.empty() &&
            (known || vdblb::FileGetIdentity(Descriptor_, LeftIdentity_)) && vdblb::FileReleaseShareLock(Descriptor_)) {
            Left_ = std::move(Descriptor_);
            LeftReadOnly_ = ReadOnly;
        } else {
            vdblb::FileClose(Descriptor_);
        }
        LockList.clear();
    }
}

// Must come before the first OpenHandle to have an effect. The arguments are what
// TakeLeftDescriptor of another object gives out, which lets an open file pass from one object to
// the next.
void TPhysicalFile::OfferDescriptor(TFileHandle descriptor, bool readOnly, const vdblb::TFileIdentity& identity) {
    TCriticalSectionGuard guard(AccessLock_);
    Offered_ = std::move(descriptor);
    OfferedReadOnly_ = readOnly;
    OfferedIdentity_ = identity;
}

// Call it after the last CloseHandle. The two output values are written even if no descriptor was
// left, so test the returned handle before relying on them.
TFileHandle TPhysicalFile::TakeLeftDescriptor(vdblb::TFileIdentity& identity, bool& readOnly) {
    TCriticalSectionGuard guard(AccessLock_);
    identity = LeftIdentity_;
    readOnly = LeftReadOnly_;
    return std::move(Left_);
}

int32_t TPhysicalFile::Rename(const std::string& newName) {
    TCriticalSectionGuard guard(AccessLock_);
    // Renaming works on a name on disk, so a file still in memory is written out first.
    if (Held_ && !Spill()) return OSFailure();
    // A name that differs from an existing file's only in letter case names
    // that file: renaming onto it is refused, unless it is this file itself
    // (a change of letter case).
    const std::string target = ResolveParentNoCase(newName);
    const std::string existing = ResolvePathNoCase(newName);
    // For a file Data.tbl renamed to data.tbl, the existing name found is Data.tbl itself, which
    // equals Name_, and the rename goes on. If it were some other file's name in different case,
    // the result is EEXIST.
    if (existing != target && existing != Name_) {
        errno = EEXIST;
        return OSFailure();
    }
    // Name_ changes only after the system has renamed the file, so a failure leaves object and
    // disk in agreement.
    if (!vdblb::FileRename(Name_, target)) return OSFailure();
    Name_ = target;
    return 0;
}

int32_t TPhysicalFile::Delete() {
    TCriticalSectionGuard guard(AccessLock_);
    if (Nameless) {
        // Whatever is under its name on disk belongs to someone else.
        Held_ = false;
        HeldBytes = {};
        if (Descriptor_.IsValid()) vdblb::FileClose(Descriptor_);
        return 0;
    }
    if (Held_) {
        // Only a name reserved on disk beforehand may be there.
        Held_ = false;
        HeldBytes = {};
        // A held file may never have reached the disk, so a missing name counts as success.
        if (!vdblb::DeleteFile(Name_) && errno != ENOENT) return OSFailure();
        return 0;
    }
    if (!vdblb::DeleteFile(Name_)) return OSFailure();
    return 0;
}

// Moves a held file to disk. The caller holds AccessLock_. Bytes and range locks are carried over
// first, and Held_ is cleared only at the end, so a failure on the way leaves the file held in
// memory with its content intact.
bool TPhysicalFile::Spill() {
    if (Nameless && BeforeDisk) BeforeDisk();
    // A nameless file needs only the directory, the part of Name_ up to and including the last
    // slash: /data/t1 gives /data/. Without a slash, npos + 1 wraps to 0 and the part is empty.
    TFileHandle descriptor = Nameless ? vdblb::FileCreateNameless(Name_.substr(0, Name_.rfind('/') + 1))
                                      : vdblb::FileCreate(Name_, Temporary, Hidden);
    if (!descriptor.IsValid()) {
        Owner_.SetLastOSError();
        return false;
    }
    auto fail = [&] {
        // Closing and deleting can overwrite errno, so the cause is kept aside and restored before
        // it is recorded.
        const int error = errno;
        vdblb::FileClose(descriptor);
        if (!Nameless) vdblb::DeleteFile(Name_);
        errno = error;
        Owner_.SetLastOSError();
        return false;
    };
    int64_t written = 0;
    const auto size = static_cast<int64_t>(HeldBytes.size());
    while (written < size) {
        // At most 1,048,576 bytes go out per call, which also keeps the count within int32_t. A
        // short write is no error: the loop goes on from the bytes done.
        const auto piece = static_cast<int32_t>(std::min<int64_t>(size - written, 1 << 20));
        const int32_t done = vdblb::FileWriteAt(descriptor, written, HeldBytes.data() + written, piece);
        if (done <= 0) {
            // A write of 0 bytes sets no errno and would repeat forever, so it is reported as a
            // full disk.
            if (done == 0) errno = ENOSPC;
            return fail();
        }
        written += done;
    }
    // LockListLock is held until Held_ is cleared, so no range can be locked in memory after the
    // list was copied to the system. Taking it after AccessLock_ is the order CloseHandle uses
    // too.
    TCriticalSectionGuard locks(LockListLock);
    for (const auto& [start, range] : LockList) {
        if (!vdblb::FileLockRegion(descriptor, range.Start, range.End - range.Start + 1)) return fail();
    }
    Descriptor_ = std::move(descriptor);
    Held_ = false;
    HeldBytes = {};
    return true;
}

// Doubles the capacity so that many small writes do not copy the bytes each time, but stops at
// HoldBound, beyond which the file goes to disk. With capacity 4096 and bound 6000, a size of 5000
// reserves 6000, not 8192.
void TPhysicalFile::GrowHeld(std::size_t size) {
    if (size > HeldBytes.capacity()) {
        const auto bound = static_cast<std::size_t>(std::max<int64_t>(HoldBound, 0));
        HeldBytes.reserve(std::max(size, std::min(2 * HeldBytes.capacity(), bound)));
    }
    HeldBytes.resize(size);
}

// The common gate of the transfer methods: it needs content, in memory or on disk, and a handle
// still in the list. Otherwise EBADF is recorded as the last error.
bool TPhysicalFile::Usable(int32_t handle) {
    if ((Held_ || Descriptor_.IsValid()) && FindHandle(handle) != nullptr) return true;
    errno = EBADF;
    Owner_.SetLastOSError();
    return false;
}

// All handles of a disk file share one Position; the position in the handle's own entry is not
// used. A read through one handle therefore moves the others as well. Unlike the base class, an
// unknown handle gives -1, not 0.
int32_t TPhysicalFile::Read(int32_t handle, void* buffer, int32_t count) {
    TCriticalSectionGuard guard(AccessLock_);
    if (!Usable(handle)) return -1;
    if (Held_) {
        const auto size = static_cast<int64_t>(HeldBytes.size());
        if (count <= 0 || Position >= size) return 0;
        const auto done = static_cast<int32_t>(std::min<int64_t>(count, size - Position));
        std::memcpy(buffer, HeldBytes.data() + Position, static_cast<std::size_t>(done));
        Position += done;
        return done;
    }
    const int32_t done = vdblb::FileReadAt(Descriptor_, Position, buffer, count);
    if (done < 0) {
        Owner_.SetLastOSError();
        return -1;
    }
    Position += done;
    return done;
}

// Position is neither used nor moved. True says only that the spans were handed over; how each one
// went has to be read from the spans.
bool TPhysicalFile::ReadSpans(int32_t handle, std::span<vdblb::TReadSpan> spans) {
    TCriticalSectionGuard guard(AccessLock_);
    if (Held_ || !Usable(handle)) return false;
    vdblb::FileReadSpans(Descriptor_, spans);
    return true;
}

bool TPhysicalFile::WriteSpans(int32_t handle, std::span<vdblb::TWriteSpan> spans) {
    TCriticalSectionGuard guard(AccessLock_);
    // A file still held in memory takes its writes through Write, which
    // spills it when it outgrows its bound.
    if (Held_ || !Usable(handle)) return false;
    vdblb::FileWriteSpans(Descriptor_, spans);
    // Only the first failed span is recorded as the last error; the caller finds the others in
    // their own Done and Error.
    for (const vdblb::TWriteSpan& span : spans) {
        if (span.Done >= 0) continue;
        errno = span.Error;
        Owner_.SetLastOSError();
        break;
    }
    return true;
}

// Stays in memory while the write ends within HoldBound; the first that does not spills the file
// and goes on to disk at the same Position. As in the base class, a count of 0 sets the size to
// Position.
int32_t TPhysicalFile::Write(int32_t handle, const void* buffer, int32_t count) {
    TCriticalSectionGuard guard(AccessLock_);
    if (!Usable(handle)) return -1;
    // Comparing by subtraction avoids overflow in Position + count. With a bound of 1000 and
    // Position 900, 100 bytes still stay in memory and 101 go to disk.
    if (Held_ && count >= 0 && Position <= HoldBound && count <= HoldBound - Position) {
        try {
            if (count == 0) {
                HeldBytes.resize(static_cast<std::size_t>(Position));
                return 0;
            }
            const int64_t end = Position + count;
            if (end > static_cast<int64_t>(HeldBytes.size())) GrowHeld(static_cast<std::size_t>(end));
        } catch (const std::bad_alloc&) {
            errno = ENOMEM;
            Owner_.SetLastOSError();
            return -1;
        }
        std::memcpy(HeldBytes.data() + Position, buffer, static_cast<std::size_t>(count));
        Position += count;
        return count;
    }
    if (Held_ && !Spill()) return -1;
    if (count == 0) {
        if (!vdblb::FileSetSize(Descriptor_, Position)) {
            Owner_.SetLastOSError();
            return -1;
        }
        return 0;
    }
    const int32_t done = vdblb::FileWriteAt(Descriptor_, Position, buffer, count);
    if (done < 0) {
        Owner_.SetLastOSError();
        return -1;
    }
    // A short write moves Position only by what was written, and the caller sees a result smaller
    // than count.
    Position += done;
    return done;
}

// Returns the offset up to which there is room, which can be more than size when the room ahead
// was granted, or -1. A held file within its bound simply grows in memory.
int64_t TPhysicalFile::Reserve(int32_t handle, int64_t current, int64_t size, int64_t ahead) {
    TCriticalSectionGuard guard(AccessLock_);
    if (!Usable(handle)) return -1;
    if (Held_ && size <= HoldBound) {
        try {
            if (size > static_cast<int64_t>(HeldBytes.size())) GrowHeld(static_cast<std::size_t>(size));
        } catch (const std::bad_alloc&) {
            errno = ENOMEM;
            Owner_.SetLastOSError();
            return -1;
        }
        return size;
    }
    if (Held_ && !Spill()) return -1;
    if (size <= current) return size;
    // These two codes mean that the operation is not supported for this file, as opposed to a real
    // failure such as a full disk.
    auto refused = [] { return errno == EOPNOTSUPP || errno == ENOSYS; };
    if (!NoRoomPastEnd_) {
        // The room ahead stops at the file size limit; a disk too full for
        // it may still have room for what is needed now.
        const int64_t end = std::min(ahead, vdblb::FileSizeLimit());
        const bool tried = end > size;
        if (tried && vdblb::FileReservePastEnd(Descriptor_, current, end)) return end;
        // With size 100, ahead 500 and a limit of 300, room up to 300 is tried first, then up to
        // 100. The second attempt is skipped if the first was refused as unsupported. refused() is
        // asked only after an attempt, since errno would otherwise be left from some earlier call.
        if ((!tried || !refused()) && vdblb::FileReservePastEnd(Descriptor_, current, size)) return size;
        if (!refused()) {
            Owner_.SetLastOSError();
            return -1;
        }
        // Remembered so that later calls on this object go straight to FileReserve without
        // repeating an attempt known to be refused.
        NoRoomPastEnd_ = true;
    }
    if (vdblb::FileReserve(Descriptor_, current, size)) return size;
    Owner_.SetLastOSError();
    return -1;
}

bool TPhysicalFile::Flush(int32_t /*handle*/) {
    TCriticalSectionGuard guard(AccessLock_);
    // Held bytes have no place on disk yet, so there is nothing to flush.
    if (Held_) return true;
    if (!Descriptor_.IsValid()) return false;
    if (vdblb::FileFlush(Descriptor_)) return true;
    Owner_.SetLastOSError();
    return false;
}

int64_t TPhysicalFile::Seek(int32_t handle, int origin, int64_t offset) {
    TCriticalSectionGuard guard(AccessLock_);
    if ((!Held_ && !Descriptor_.IsValid()) || FindHandle(handle) == nullptr) return -1;
    // The size is fetched only for a seek from the end, which spares the other two origins a
    // system call.
    const int64_t size = origin != SeekOriginEnd ? 0
                         : Held_             ? static_cast<int64_t>(HeldBytes.size())
                                             : vdblb::FileGetSize(Descriptor_);
    if (size < 0) return -1;
    const int64_t target = SeekTarget(origin, offset, Position, size);
    if (target < 0) return -1;
    Position = target;
    return target;
}

// Takes LockListLock alone, not AccessLock_, so locking does not wait for a running read or write.
TLockResult TPhysicalFile::TryLockRange(int64_t length, int64_t offset) {
    TCriticalSectionGuard guard(LockListLock);
    if (Held_) {
        // A held file is in no other process's reach: this object's table
        // is all there is (Spill takes the system locks under this lock).
        if (!ValidLockRange(length, offset)) return TLockResult::Failed;
        const auto place = FindLockPlace(length, offset);
        if (!place) return TLockResult::Busy;
        AddLockEntry(*place, length, offset);
        return TLockResult::Granted;
    }
    if (!Descriptor_.IsValid()) {
        errno = EBADF;
        Owner_.SetLastOSError();
        return TLockResult::Failed;
    }
    if (!ValidLockRange(length, offset)) return TLockResult::Failed;
    // The table of this object's ranges comes first: the users of one
    // descriptor share its system locks, which merge instead of conflicting.
    const auto place = FindLockPlace(length, offset);
    if (!place) return TLockResult::Busy;
    if (!vdblb::FileLockRegion(Descriptor_, offset, length)) {
        // Another process holds some byte of it; anything else is a failure.
        if (errno == EAGAIN || errno == EACCES) return TLockResult::Busy;
        Owner_.SetLastOSError();
        return TLockResult::Failed;
    }
    // Recorded only after the system has granted the lock, so the list holds no range that another
    // process could have. The place is still good because LockListLock was held throughout.
    AddLockEntry(*place, length, offset);
    return TLockResult::Granted;
}

// Stricter than the base class: the length must match as well, not just the start.
bool TPhysicalFile::UnlockRange(int64_t length, int64_t offset) {
    TCriticalSectionGuard guard(LockListLock);
    if (Held_) {
        const auto held = FindHeldRange(length, offset);
        if (held == LockList.end()) return false;
        EraseHeldRange(held, offset);
        return true;
    }
    if (!Descriptor_.IsValid()) return false;
    // The system releases exactly the range that was locked.
    const auto found = FindHeldRange(length, offset);
    if (found == LockList.end()) return false;
    // The system lock goes first. If that fails, the entry stays and the range still counts as
    // held.
    if (!vdblb::FileUnlockRegion(Descriptor_, offset, length)) return false;
    EraseHeldRange(found, offset);
    return true;
}

bool TPhysicalFile::UnlockByteRun(int64_t count, int64_t first) {
    TCriticalSectionGuard guard(LockListLock);
    if (Held_) {
        const auto run = FindHeldByteRun(count, first);
        if (run == LockList.end()) return false;
        EraseFromRun(run, first, first + (count - 1));
        return true;
    }
    if (!Descriptor_.IsValid()) return false;
    // Every byte of the run is held by this object, so no other user of the
    // descriptor has a lock there that one system call could take away.
    const auto run = FindHeldByteRun(count, first);
    if (run == LockList.end()) return false;
    if (!vdblb::FileUnlockRegion(Descriptor_, first, count)) return false;
    EraseFromRun(run, first, first + (count - 1));
    return true;
}

TLockResult TPhysicalFile::TryLockByteRun(int64_t count, int64_t first) {
    TCriticalSectionGuard guard(LockListLock);
    if (!ValidLockRange(count, first)) return TLockResult::Failed;
    const auto place = FindLockPlace(count, first);
    if (!place) return TLockResult::Busy;
    // A held file needs only the entry in the list; Spill takes the system locks for all entries
    // when the file goes to disk.
    if (!Held_) {
        if (!Descriptor_.IsValid()) {
            errno = EBADF;
            Owner_.SetLastOSError();
            return TLockResult::Failed;
        }
        // The system keeps byte locks, not the calls that took them: the
        // bytes come apart later one by one as if each had been taken alone.
        if (!vdblb::FileLockRegion(Descriptor_, first, count)) {
            if (errno == EAGAIN || errno == EACCES) return TLockResult::Busy;
            Owner_.SetLastOSError();
            return TLockResult::Failed;
        }
    }
    AddByteRun(*place, first, first + (count - 1));
    return TLockResult::Granted;
}

// --- TMemoryFile ---------------------------------------------------------------------

TMemoryFile::TMemoryFile(TDataEngine& owner, std::string name) : TBaseFile(owner, std::move(name)) {}

// The base method then cuts the size to 0 and adds the handle, entering AccessLock_ a second time
// on the same thread.
int32_t TMemoryFile::CreateHandle() {
    TCriticalSectionGuard guard(AccessLock_);
    Pages.clear();
    return TBaseFile::CreateHandle();
}

// Goes page by page: a read of 30 bytes starting 10 before a page's end takes 10 from that page
// and 20 from the next. There is no bounds check here; Read has cut the range to Size, which the
// pages cover.
void TMemoryFile::CopyOut(int64_t position, void* buffer, int32_t count) {
    auto* bytes = static_cast<uint8_t*>(buffer);
    while (count > 0) {
        const auto page = static_cast<std::size_t>(position / MemoryFilePageSize);
        const int64_t inPage = position % MemoryFilePageSize;
        const auto piece = static_cast<int32_t>(std::min<int64_t>(count, MemoryFilePageSize - inPage));
        std::memcpy(bytes, Pages[page].get() + inPage, static_cast<std::size_t>(piece));
        bytes += piece;
        position += piece;
        count -= piece;
    }
}

// Write has called Resize for any growth beforehand, so each page touched here already exists.
void TMemoryFile::CopyIn(int64_t position, const void* buffer, int32_t count) {
    const auto* bytes = static_cast<const uint8_t*>(buffer);
    while (count > 0) {
        const auto page = static_cast<std::size_t>(position / MemoryFilePageSize);
        const int64_t inPage = position % MemoryFilePageSize;
        const auto piece = static_cast<int32_t>(std::min<int64_t>(count, MemoryFilePageSize - inPage));
        std::memcpy(Pages[page].get() + inPage, bytes, static_cast<std::size_t>(piece));
        bytes += piece;
        position += piece;
        count -= piece;
    }
}

// Only a new size of 0 gives pages back; a smaller cut keeps them for later growth. If a page
// cannot be allocated, the exception leaves before any old bytes are cleared, and those pages
// added so far stay as spare room.
void TMemoryFile::Resize(int64_t oldSize, int64_t newSize) {
    if (newSize == 0) {
        Pages.clear();
        return;
    }
    // Taken before pages are added, so that the clearing below stops where the zeroed new pages
    // begin. With pages of 4096 bytes, a file cut from 3000 to 100 and grown to 5000 has bytes 100
    // to 4095 cleared; the second page is new.
    const int64_t oldCapacity = Capacity();
    // Rounds up to whole pages: one byte more than a full page needs two.
    const auto pagesNeeded = static_cast<std::size_t>((newSize + MemoryFilePageSize - 1) / MemoryFilePageSize);
    if (pagesNeeded > Pages.size()) {
        Pages.reserve(pagesNeeded);
        while (Pages.size() < pagesNeeded) Pages.push_back(std::make_unique<uint8_t[]>(MemoryFilePageSize));
    }
    // New pages come zeroed; pages kept by an earlier cut still hold the old
    // bytes past the old end, and a file that grows again reads zeros there.
    for (int64_t position = oldSize; position < newSize && position < oldCapacity;) {
        const auto page = static_cast<std::size_t>(position / MemoryFilePageSize);
        const int64_t inPage = position % MemoryFilePageSize;
        const int64_t piece = std::min(newSize - position, MemoryFilePageSize - inPage);
        std::memset(Pages[page].get() + inPage, 0, static_cast<std::size_t>(piece));
        position += piece;
    }
}

}  // namespace vesora
