// The byte layout of backup and export archives, below the component that
// writes and restores them. All integers are 32-bit little-endian and signed;
// texts are preceded by their length. An archive is: title length, title,
// total size, file count, entries, and a 0 end mark. An entry is: name length
// (> 0), name, packed file date, body. A body is the signature "EC2\0", blocks
// and a 0 end of body; a block is a length n and |n| bytes: n > 0 a complete
// zlib stream of at most 16384 bytes of content, n < 0 the content stored as
// it is. With a password every block's payload is enciphered as one buffer.
// A continuation record (length 12, "NEXT:DISK" and three digits) stands where
// a name length would and sends the reader to the next volume, which starts
// directly with a body for the file in progress. Old archives may hold "ECS\0"
// bodies: a total, then LZRW1-KH chunks whose 4 + length add up to it.
//
// Readers check every length against the bytes that are left before they
// use it; anything malformed raises EArchive with code aeInvalid.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/os/exceptions.h"

namespace vesora::BackupArchive {

constexpr std::size_t kBlockSize = 16384;
// A volume is ended once its length reaches the maximum size less this margin.
constexpr std::int64_t kVolumeMargin = kBlockSize + 100;
inline constexpr std::string_view kSignatureEC2{"EC2\0", 4};
inline constexpr std::string_view kSignatureECS{"ECS\0", 4};
inline constexpr std::string_view kFileListName = "FILE:LIST";
inline constexpr std::string_view kNextDisk = "NEXT:DISK";
constexpr std::size_t kContinuationLength = 12;
constexpr int kMaxVolume = 999;
// Longest entry name a reader accepts.
constexpr std::size_t kMaxNameLength = 32768;
// Longest line of the file-identity list: a name, a tab, the date, "=", the
// size and the line end.
constexpr std::size_t kMaxListLine = kMaxNameLength + 40;
// Longest file-identity list a reader takes in, whatever the header declares:
// a total of 2^31-1 stands for any archive from 2 GiB up and bounds nothing.
constexpr std::int64_t kMaxListText = 16 << 20;

// Whether a name can stand in an archive: no zero byte, which would end the
// name short of what the reader checked. Any other byte a file name holds is
// kept.
bool IsArchivableName(std::string_view name);
// Whether a name can stand in a line of the file-identity list: no line end.
// A tab is kept: the date and size after the last tab hold none.
bool IsListableName(std::string_view name);

// One line of the file-identity list ("name", tab, date, "=", size), split
// into the name and the size. False when the line is not of that form.
bool ParseListLine(std::string_view line, std::string& name, std::int64_t& size);

// The error codes of the archive component, with their texts.
enum TArchiveError : int {
    aeNone = 0,
    aeReadFile = 1,
    aeReadArchive = 3,
    aeWrite = 4,
    aeInvalid = 5,
    aeCompression = 6,
    aeTempFile = 7,
};
// The French text of an error code ("" for an unknown one).
std::string ErrorText(int code);

class EArchive : public Exception {
public:
    // wrongPasswordMayExplain: an aeCompression failure that a wrong password
    // would also give (a block that does not inflate), as opposed to one that
    // no password explains (a block that inflates beyond its room).
    explicit EArchive(int code, bool wrongPasswordMayExplain = true)
        : Exception(ErrorText(code)), Code(code), WrongPasswordMayExplain(wrongPasswordMayExplain) {}
    int Code;
    bool WrongPasswordMayExplain;
};

// "002" for volume 2.
std::string VolumeDigits(int volume);
// The file of volume k (k >= 2): the archive's name with its extension
// replaced by the three digits ("a.bck" -> "a.002"; "a" -> "a.002").
std::string VolumeFileName(const std::string& archiveName, int volume);

// ---- Blocks -----------------------------------------------------------------

// Codes the next block from the size bytes at piece (1 to 16384): payload gets
// the block's bytes (deflated at level, or stored when that does not fit) and
// the result is the block length n. With a password the payload is
// enciphered, and a piece whose deflate output does not fit is shortened until
// it does, so that every enciphered block carries zlib's checksum; consumed
// tells how many bytes of the piece the block holds. Raises EArchive
// aeCompression when zlib fails.
std::int32_t EncodeBlock(const std::uint8_t* piece, std::size_t size, int level, std::string_view password,
                         std::vector<std::uint8_t>& payload, std::size_t& consumed);
// Decodes the payload of a block of length n into out (at most 16384 bytes).
// Raises EArchive aeCompression when it does not inflate completely (as with
// a wrong password), or when it inflates to more than 16384 bytes (then
// marked as a failure no wrong password explains).
void DecodeBlock(std::int32_t n, std::vector<std::uint8_t>& payload, std::string_view password,
                 std::vector<std::uint8_t>& out);

// ---- Writing ----------------------------------------------------------------

// One volume file being written; counts its length. Every failure raises
// EArchive aeWrite.
class TArchiveOutput {
public:
    explicit TArchiveOutput(int fd);
    ~TArchiveOutput();
    TArchiveOutput(const TArchiveOutput&) = delete;
    TArchiveOutput& operator=(const TArchiveOutput&) = delete;

    void WriteInt32(std::int32_t value);
    void WriteBytes(const void* data, std::size_t size);
    void WriteText(std::string_view text);  // length, then the bytes
    // Flushes to the disk and closes; the destructor closes without flushing.
    void Close();
    std::int64_t Length() const { return length_; }

private:
    void Flush();

    int fd_;
    std::vector<std::uint8_t> buffer_;
    std::int64_t length_ = 0;
};

// ---- Reading ----------------------------------------------------------------

// A volume being read, with the number of bytes left in it. Every read that
// would pass the end raises EArchive aeInvalid.
class TArchiveInput {
public:
    // Reads from file, which holds size bytes from its current position.
    // The file stays the caller's.
    TArchiveInput(std::FILE* file, std::int64_t size) : file_(file), left_(size) {}

    std::int32_t ReadInt32();
    void ReadBytes(void* data, std::size_t size);
    std::string ReadBytes(std::size_t size);
    void Skip(std::int64_t size);
    std::int64_t Left() const { return left_; }

private:
    std::FILE* file_;
    std::int64_t left_;
};

// Receives the content of a body piece by piece.
using TPieceSink = std::function<void(const std::uint8_t* data, std::size_t size)>;

// Reads one body ("EC2" or "ECS"). With a sink every piece is deciphered,
// inflated or decompressed and handed to it; without one the body is only
// read over. Raises EArchive aeInvalid for a malformed body and aeCompression for a
// block that does not inflate.
void ReadBody(TArchiveInput& in, std::string_view password, const TPieceSink& sink);

// The archive header.
struct THeader {
    std::string title;
    std::int32_t totalSize = 0;
    std::int32_t fileCount = 0;
};
THeader ReadHeader(TArchiveInput& in);

// What stands where an entry's name length is read.
struct TEntryHead {
    enum TKind { ekEnd, ekFile, ekContinuation } kind = ekEnd;
    std::string name;          // ekFile
    std::int32_t date = 0;     // ekFile
    int volume = 0;            // ekContinuation: the volume that continues
};
// Reads the next entry's name and date, a continuation record or the end mark.
// A name that is not archivable raises EArchive aeInvalid.
TEntryHead ReadEntryHead(TArchiveInput& in);

}  // namespace vesora::BackupArchive
