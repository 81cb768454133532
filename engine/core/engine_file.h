// The engine file: what a table, the lock file or a backup holds for one open
// file. It reaches its file object through the engine's registry (disk or
// memory) and turns the registry's negated codes, failed transfers and short
// transfers into raised engine errors carrying its error name (the file name,
// or the table name for table files). All offsets and sizes are 64-bit.
//
// The copy operations move a whole file as one copy stream, compressed in
// chunks or raw:
//   compressed: 16-byte tag (MD5 of "VDB_COMP"), 1 level byte, then for each
//               piece of up to 65536 source bytes an int32 length (little-
//               endian) and the piece compressed at the level;
//   raw (level 0): the source bytes unchanged.
// The stream carries no length and no end mark: a whole file is read to its
// end, a stream inside a backup with the expanded size its caller knows.
// Each copy holds the access locks of both files for its whole run, the
// engine file's own first.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "engine/core/base_file.h"
#include "engine/core/engine_errors.h"
#include "platform/os/critical_section.h"

namespace vesora {

class TDataEngine;

// Progress of a copy: the full name of the engine file's own file and a
// percentage, 0 first and 100 last.
using TCopyProgress = std::function<void(const std::string& fileName, int32_t percent)>;

inline constexpr int32_t CopyChunkSize = 65536;
inline constexpr int32_t CopyReadBufferSize = 131072;
inline constexpr int32_t CopyHeaderSize = 17;

class TEngineFile {
public:
    explicit TEngineFile(TDataEngine& engine);
    TEngineFile();  // on the process's engine object
    // Closes the file when it is open.
    virtual ~TEngineFile();
    TEngineFile(const TEngineFile&) = delete;
    TEngineFile& operator=(const TEngineFile&) = delete;

    // The name raised errors carry.
    virtual std::string GetErrorName() const;
    // Opens the existing file with the requested modes; the read-only flags
    // come back as granted. VDB_OSENOENT when it does not exist, VDB_OSEACCES on an
    // exclusive conflict, or the system error's code.
    virtual void Open();
    virtual void Close();
    // Creates the file empty (replacing one of that name) for this user alone.
    virtual void CreateFile();
    virtual void DeleteFile();
    virtual void RenameFile(const std::string& newName);

    // Creates newName (same kind as this file), writes this whole file into
    // it as a copy stream and closes it. A copy that fails is deleted.
    virtual void CopyToNewFile(const std::string& newName, uint8_t compression, const TCopyProgress& progress,
                               uint16_t progressStep);
    // Opens sourceName exclusively, expands its copy stream over this file
    // from offset 0 and cuts this file after the last byte written.
    virtual void CopyFromFile(const std::string& sourceName, const TCopyProgress& progress, uint16_t progressStep);
    // Writes this whole file as a copy stream at the target's position.
    virtual void CopyToOpenFile(TEngineFile& target, uint8_t compression, const TCopyProgress& progress,
                                uint16_t progressStep);
    // Reads one copy stream of `size` expanded bytes at the source's position
    // over this file from offset 0 and cuts this file after them; the source
    // is left after the stream.
    virtual void CopyFromOpenFile(TEngineFile& source, int64_t size, const TCopyProgress& progress,
                                  uint16_t progressStep);
    // Moves the source past one copy stream of `size` expanded bytes.
    virtual void SkipCopyIn(TEngineFile& source, int64_t size);

    // Reads at the position; fewer bytes than count raise VDB_READERR unless
    // allowShort. The bytes read.
    virtual int32_t Read(void* buffer, int32_t count, bool allowShort);
    // Reads each span at its own offset (the position left alone) in one
    // call where the file allows it; false, with nothing read, where it does
    // not. A span's own result says whether it was read whole.
    virtual bool ReadSpans(std::span<vdblb::TReadSpan> spans);
    // Writes each span at its own offset (the position left alone) in one
    // call where the file allows it, or raises VDB_WRITEERR when any span
    // was not written whole; false, with nothing written, where the file
    // does not write that way.
    virtual bool WriteSpans(std::span<vdblb::TWriteSpan> spans);
    // Writes count bytes at the position or raises VDB_WRITEERR; count 0 cuts the
    // file at the position.
    virtual void Write(const void* buffer, int32_t count);
    // Has the system write the file's buffers; VDB_WRITEERR when it cannot.
    virtual void Flush();

    // The new position, or -1 (not open, or a target before the start).
    int64_t Seek(int origin, int64_t offset);
    // The length; the position is left where it was.
    int64_t GetSize();
    // The file, `current` bytes long as GetSize has just said, has the space
    // of its bytes up to size allocated, and up to `ahead` where it can hold
    // room past its end (TBaseFile::Reserve); gives the end below which
    // writes cannot fail for want of space (VDB_WRITEERR when the disk has
    // no room). SetSize cuts the file back (VDB_WRITEERR), and gives back
    // the room past its end with it.
    int64_t Reserve(int64_t current, int64_t size, int64_t ahead);
    void SetSize(int64_t size);
    bool Exists();
    // The file object's access lock, for a seek-and-transfer pair; nothing
    // when the file is not open.
    void BeginAccess();
    void EndAccess();
    // Locks (lock true) or unlocks a byte range; false when refused or not open.
    bool LockRange(bool lock, int64_t length, int64_t offset);
    // Locks a byte range and tells a range held by someone else (Busy) from
    // a failure (Failed: not open, a bad range, a system error).
    TLockResult TryLockRange(int64_t length, int64_t offset);

    TDataEngine& Engine() const { return Engine_; }
    TBaseFile* File() const { return File_; }
    int32_t Handle() const { return Handle_; }
    bool IsOpen() const { return Opened; }

    std::string Name;
    bool InMemory = false;
    bool Exclusive = false;
    bool ReadOnly = false;           // in: requested; out: granted
    bool ReadOnlyAttribute = false;  // out
    bool Temporary = false;
    bool Hidden = false;
    // For Open: one of a shared table's files, whose descriptor may outlive
    // its last close (see TPhysicalFile::MayKeepDescriptor).
    bool MayKeepDescriptor = false;
    // For CreateFile: the bytes a new disk file keeps in memory before it is
    // written to disk (0: none).
    int64_t HoldBound = 0;
    // For CreateFile, with HoldBound: a file no name on disk reaches (see TPhysicalFile).
    bool Nameless = false;

protected:
    [[noreturn]] void RaiseFileError(uint32_t code) const;
    // Raises a negated registry result as its engine error; other values pass.
    int32_t Checked(int32_t result) const;

private:
    TDataEngine& Engine_;
    TBaseFile* File_ = nullptr;
    int32_t Handle_ = 0;
    bool Opened = false;
};

// Holds an engine file's access lock for a scope (nothing when the file is
// not open as the scope begins).
class TFileAccessGuard {
public:
    explicit TFileAccessGuard(TEngineFile& file);
    ~TFileAccessGuard();
    TFileAccessGuard(const TFileAccessGuard&) = delete;
    TFileAccessGuard& operator=(const TFileAccessGuard&) = delete;

private:
    TCriticalSection* Section;
};

}  // namespace vesora
