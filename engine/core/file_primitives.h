// The file primitives the engine's physical files are built on. They never
// throw: failures return false, -1 or an invalid handle with the system error
// left in errno, and the caller turns it into an engine error
// (TDataEngine::SetLastOSError).
//
// Share modes: every open takes a whole-file share lock on its own open file
// description, shared for a plain open and exclusive for an exclusive open or a
// create, so an exclusive open is refused while any other handle has the file
// (and the reverse), in this process or another; the refusal reports
// EWOULDBLOCK, which maps to 11013. Byte-range locks are separate from these.
//
// A symbolic link in place of a file is never followed: opening or creating
// through one is refused (ELOOP, which maps to 11013), so no file is read,
// emptied or created elsewhere under a table's name, not even at the target
// of a dangling link.
//
// The temporary and hidden attributes have no counterpart here: names that
// begin with "." are what this system treats as hidden.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/os/file_handle.h"

namespace vesora::vdblb {

// Opens an existing file for reading, or reading and writing.
TFileHandle FileOpen(const std::string& name, bool readOnly, bool exclusive, bool temporary = false,
                     bool hidden = false);
// Creates a file for reading and writing, emptying an existing one; refused
// while another handle has it open.
TFileHandle FileCreate(const std::string& name, bool temporary = false, bool hidden = false);
bool FileClose(TFileHandle& handle);
// Gives up the share lock an open took, the descriptor staying open: to every
// other handle the file is then as if closed. False (errno set) on failure.
bool FileReleaseShareLock(const TFileHandle& handle);
// Takes the share lock of an open again on a descriptor that gave it up; on
// refusal the handle is closed and errno is EWOULDBLOCK, as when opening.
bool FileRetakeShareLock(TFileHandle& handle, bool exclusive);
// The device and inode of an open file and the last change of its attributes.
struct TFileIdentity {
    uint64_t Device = 0;
    uint64_t Inode = 0;
    int64_t ChangeSeconds = 0;
    int64_t ChangeNanoseconds = 0;
    bool operator==(const TFileIdentity&) const = default;
};
bool FileGetIdentity(const TFileHandle& handle, TFileIdentity& identity);
// Creates a new empty file and closes it at once; refused (EEXIST) when a file
// of that exact name exists, so two processes never both obtain one name.
bool FileCreateNew(const std::string& name);

// A new file in the folder that no name reaches: nobody else can open or
// remove it, and it is gone once its descriptor closes. Where the file
// system has no nameless files, a fresh private name removed at once.
TFileHandle FileCreateNameless(const std::string& folder);

// Moves the file position: method 0 from the start, 1 from the current
// position, 2 from the end. The new position, or -1.
inline constexpr int SeekFromStart = 0;
inline constexpr int SeekFromCurrent = 1;
inline constexpr int SeekFromEnd = 2;
int64_t FileSeek(const TFileHandle& handle, int64_t distance, int method);
// Bytes transferred (fewer than asked only at the end of the file), or -1.
int32_t FileRead(const TFileHandle& handle, void* buffer, int32_t count);
int32_t FileWrite(const TFileHandle& handle, const void* buffer, int32_t count);
// Ends the file at the current position.
bool FileTruncate(const TFileHandle& handle);
// Transfers at an offset, leaving the file position alone: bytes transferred
// (fewer than asked only at the end of the file), or -1.
int32_t FileReadAt(const TFileHandle& handle, int64_t offset, void* buffer, int32_t count);
int32_t FileWriteAt(const TFileHandle& handle, int64_t offset, const void* buffer, int32_t count);
// One read of several places of a file: each span gets what FileReadAt would
// give it (Done: bytes read, fewer only at the end of the file, or -1 with
// Error holding the system error), its reads handed to the system together
// where it takes them in one call (one call per span otherwise).
struct TReadSpan {
    int64_t Offset = 0;
    void* Buffer = nullptr;
    int32_t Count = 0;
    int32_t Done = 0;
    int Error = 0;
};
void FileReadSpans(const TFileHandle& handle, std::span<TReadSpan> spans);
// One write of several places of a file, the writes handed to the system
// together where it takes them in one call (one call per span otherwise):
// each span gets what FileWriteAt would give it (Done: bytes written, or -1
// with Error holding the system error). The system carries out a batch's
// writes one after the other in the spans' order, within the one call, but a
// span it did not write whole is written again on its own after the others:
// only spans whose order does not matter go together.
struct TWriteSpan {
    int64_t Offset = 0;
    const void* Buffer = nullptr;
    int32_t Count = 0;
    int32_t Done = 0;
    int Error = 0;
};
void FileWriteSpans(const TFileHandle& handle, std::span<TWriteSpan> spans);
// Cuts or extends (with zeros) the file to the size.
bool FileSetSize(const TFileHandle& handle, int64_t size);
// Allocates the file's space up to size (growing it to that size) so that
// writes below it cannot fail for want of space; false with errno set.
// `current` is the file's length as the caller has just read it, so that
// the file is not asked again.
bool FileReserve(const TFileHandle& handle, int64_t current, int64_t size);
// Allocates the space of offset .. end - 1 without changing the file's
// length, so that writes there, past the file's end, cannot fail for want of
// space. Honours the file size limit (RLIMIT_FSIZE) as growing the file
// would: nothing is taken when `end` passes it (EFBIG). Refused (false, errno EOPNOTSUPP or ENOSYS) by file systems
// that cannot hold space past a file's end; false with errno set otherwise.
bool FileReservePastEnd(const TFileHandle& handle, int64_t offset, int64_t end);
// The file size limit of the process (RLIMIT_FSIZE), or INT64_MAX.
int64_t FileSizeLimit();
// The file's length, or -1.
int64_t FileGetSize(const TFileHandle& handle);
// Has the system write the file's buffers to the device.
bool FileFlush(const TFileHandle& handle);

// Non-blocking byte-range locks at 64-bit offsets; false at once when any byte
// of the region is locked through another handle.
bool FileLockRegion(const TFileHandle& handle, int64_t offset, int64_t length);
bool FileUnlockRegion(const TFileHandle& handle, int64_t offset, int64_t length);

// 1 when the file may not be written, 0 when it may, 255 when it does not
// exist (errno is then ENOENT).
uint8_t FileIsReadOnly(const std::string& name);
// The same for a file whose mode was just read (a plain file's lstat).
uint8_t FileIsReadOnly(const std::string& name, uint32_t mode);
// 1 when the mode gives no write permission to anyone, else 0; whether this
// process may write the file is for its open to tell.
uint8_t FileModeIsReadOnly(uint32_t mode);
// The local last-write time as a DOS date-time (date in the high 16 bits, time
// in the low 16 bits); -1 for a missing name, a directory, or a time a DOS
// date-time cannot hold.
int32_t FileAge(const std::string& name);
bool FileExists(const std::string& name);
bool DeleteFile(const std::string& name);
// Renames a file; refused (EEXIST) when the new name already exists.
bool FileRename(const std::string& oldName, const std::string& newName);

// Replaces the list with the names of the plain files matching the pattern (a
// directory and a mask with "*" and "?", letter case ignored), without
// directories or hidden files, in name order; with withExtension false each
// name loses its extension.
void ListFiles(const std::string& pattern, std::vector<std::string>& list, bool withExtension);

}  // namespace vesora::vdblb
