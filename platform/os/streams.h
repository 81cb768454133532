// Streams of bytes: the abstract TStream with its position and size, the
// memory stream that grows as it is written, and the file stream over an
// operating-system file. Reads return how many bytes they got (0 at the end);
// ReadBuffer and WriteBuffer raise when the whole count cannot be moved, so
// a short file never passes for a complete one.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/os/object.h"

namespace vesora {

class EStreamError : public Exception {
public:
    using Exception::Exception;
};
class EFCreateError : public EStreamError {
public:
    using EStreamError::EStreamError;
};
class EFOpenError : public EStreamError {
public:
    using EStreamError::EStreamError;
};
class EReadError : public EStreamError {
public:
    using EStreamError::EStreamError;
};
class EWriteError : public EStreamError {
public:
    using EStreamError::EStreamError;
};

enum class TSeekOrigin { soBeginning, soCurrent, soEnd };

class TStream : public TObject {
public:
    // Up to Count bytes into Buffer from the position; the number read.
    virtual std::int64_t Read(void* Buffer, std::int64_t Count) = 0;
    // Count bytes from Buffer at the position; the number written.
    virtual std::int64_t Write(const void* Buffer, std::int64_t Count) = 0;
    // Moves the position; returns the new position.
    virtual std::int64_t Seek(std::int64_t Offset, TSeekOrigin Origin) = 0;

    std::int64_t Position();
    void SetPosition(std::int64_t Value);
    virtual std::int64_t Size();
    // Grows or truncates the stream; the base raises EStreamError.
    virtual void SetSize(std::int64_t NewSize);

    // Exactly Count bytes, else EReadError "Stream read error".
    void ReadBuffer(void* Buffer, std::int64_t Count);
    // Exactly Count bytes, else EWriteError "Stream write error".
    void WriteBuffer(const void* Buffer, std::int64_t Count);
    // Copies Count bytes of Source from its position; a Count of 0 copies the
    // whole of Source from its beginning. Returns the number copied.
    std::int64_t CopyFrom(TStream* Source, std::int64_t Count);
};

class TMemoryStream : public TStream {
public:
    std::int64_t Read(void* Buffer, std::int64_t Count) override;
    std::int64_t Write(const void* Buffer, std::int64_t Count) override;
    std::int64_t Seek(std::int64_t Offset, TSeekOrigin Origin) override;
    std::int64_t Size() override { return static_cast<std::int64_t>(Data.size()); }
    // A position beyond the new size moves back to the end.
    void SetSize(std::int64_t NewSize) override;

    // The bytes; valid until the next write or resize.
    std::uint8_t* Memory() { return Data.data(); }
    const std::uint8_t* Memory() const { return Data.data(); }
    void Clear();
    // Replaces the content with the whole of Stream (read from its beginning).
    void LoadFromStream(TStream* Stream);
    void SaveToStream(TStream* Stream);
    void LoadFromFile(const std::string& FileName);
    void SaveToFile(const std::string& FileName);

private:
    std::vector<std::uint8_t> Data;
    std::int64_t FPosition = 0;
};

// Open modes of a file stream. Sharing is not restricted on this system:
// the share flags are accepted and have no effect.
enum : unsigned {
    fmOpenRead = 0x0000,
    fmOpenWrite = 0x0001,
    fmOpenReadWrite = 0x0002,
    fmShareExclusive = 0x0010,
    fmShareDenyWrite = 0x0020,
    fmShareDenyNone = 0x0040,
    fmCreate = 0xFF00,
};

class TFileStream : public TStream {
public:
    // Opens (or with fmCreate creates and empties) the file at a native path.
    // Raises EFCreateError "Cannot create file \"%s\". %s" or EFOpenError
    // "Cannot open file \"%s\". %s" with the system's reason.
    TFileStream(const std::string& FileName, unsigned Mode);
    ~TFileStream() override;

    std::int64_t Read(void* Buffer, std::int64_t Count) override;
    std::int64_t Write(const void* Buffer, std::int64_t Count) override;
    std::int64_t Seek(std::int64_t Offset, TSeekOrigin Origin) override;
    std::int64_t Size() override;
    void SetSize(std::int64_t NewSize) override;

    const std::string& FileName() const { return FFileName; }

private:
    std::string FFileName;
    int Descriptor = -1;
};

}  // namespace vesora
