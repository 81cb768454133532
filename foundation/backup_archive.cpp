// Reading and writing the pieces of an archive: the header, entry heads,
// continuation records, bodies and their blocks.
#include "foundation/backup_archive.h"

#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "foundation/cipher_envelope.h"
#include "foundation/lzrw1kh.h"

namespace vesora::BackupArchive {

namespace {

// With a password, a piece whose deflate output does not fit in a block is
// cut to this size, whose deflate output always fits at every level.
constexpr std::size_t kShortPiece = kBlockSize - 64;
// Small writes are gathered up to this many bytes, 65536, before they go to the file.
constexpr std::size_t kOutputBuffer = 1 << 16;

// Numbers are stored low byte first whatever the machine's own order: -2 becomes FE FF FF FF. The
// shifts work on the unsigned value, so negative numbers keep their bit pattern.
void PutInt32(std::uint8_t* p, std::int32_t value) {
    const auto v = std::uint32_t(value);
    p[0] = std::uint8_t(v);
    p[1] = std::uint8_t(v >> 8);
    p[2] = std::uint8_t(v >> 16);
    p[3] = std::uint8_t(v >> 24);
}

// Each byte is widened to unsigned before its shift; as a plain int, a high byte of 0x80 or more
// would run into the sign bit.
std::int32_t GetInt32(const std::uint8_t* p) {
    return std::int32_t(std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
                        std::uint32_t(p[3]) << 24);
}

[[noreturn]] void Invalid() { throw EArchive(aeInvalid); }

bool Deflate(const std::uint8_t* piece, std::size_t size, int level, std::vector<std::uint8_t>& payload) {
    payload.resize(kBlockSize);
    uLongf length = kBlockSize;
    const int rc = compress2(payload.data(), &length, piece, uLong(size), level);
    // Not fitting in a block is an expected outcome that EncodeBlock handles, so it is reported as
    // false, while other zlib failures raise.
    if (rc == Z_BUF_ERROR) return false;
    if (rc != Z_OK) throw EArchive(aeCompression);
    payload.resize(length);
    return true;
}

}  // namespace

std::string ErrorText(int code) {
    switch (code) {
        case aeReadFile: return "On ne peut pas lire le fichier";
        case aeReadArchive: return "On ne peut pas lire à partir du fichier";
        case aeWrite: return "On ne peut pas écrire dans le fichier";
        case aeInvalid: return "Type de fichier non valide";
        case aeCompression: return "Erreur de compression";
        case aeTempFile: return "Impossible de créer le fichier temporaire qui garde les identifiants des fichiers";
        default: return "";
    }
}

bool IsArchivableName(std::string_view name) { return name.find('\0') == std::string_view::npos; }

// Stricter than IsArchivableName because a list holds one name per line, and a line break inside a
// name would split its entry.
bool IsListableName(std::string_view name) {
    return IsArchivableName(name) && name.find_first_of("\r\n") == std::string_view::npos;
}

bool ParseListLine(std::string_view line, std::string& name, std::int64_t& size) {
    // The last tab ends the name, so a name may itself contain tabs: in "a", tab, "b", tab, "k=12"
    // the name is "a", tab, "b" and the size 12. The text between that tab and the "=" is not
    // checked.
    const std::size_t tab = line.rfind('\t');
    if (tab == std::string_view::npos) return false;
    const std::size_t equals = line.find('=', tab);
    if (equals == std::string_view::npos || equals + 1 == line.size()) return false;
    std::int64_t value = 0;
    for (std::size_t i = equals + 1; i < line.size(); ++i) {
        // The limit is tested before multiplying, so the value cannot overflow. The name and size
        // are assigned only after all digits pass, and a refused line leaves both untouched.
        if (line[i] < '0' || line[i] > '9' || value > (INT64_MAX - 9) / 10) return false;
        value = value * 10 + (line[i] - '0');
    }
    name.assign(line.substr(0, tab));
    size = value;
    return true;
}

std::string VolumeDigits(int volume) {
    // Three digits are the least, not the most: 2 gives "002" and 1000 gives "1000".
    char digits[16];
    std::snprintf(digits, sizeof digits, "%03d", volume);
    return digits;
}

std::string VolumeFileName(const std::string& archiveName, int volume) {
    const std::size_t slash = archiveName.find_last_of('/');
    const std::size_t dot = archiveName.find_last_of('.');
    // A dot counts as an extension only after the last slash: "/a.b/copy" becomes "/a.b/copy.002",
    // while "/a/copy.x" becomes "/a/copy.002".
    const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    return (hasExtension ? archiveName.substr(0, dot) : archiveName) + "." + VolumeDigits(volume);
}

// ---- Blocks -----------------------------------------------------------------

std::int32_t EncodeBlock(const std::uint8_t* piece, std::size_t size, int level, std::string_view password,
                         std::vector<std::uint8_t>& payload, std::size_t& consumed) {
    // The caller must go on from consumed, which can be less than the size it passed in.
    consumed = size;
    std::int32_t n;
    if (Deflate(piece, size, level, payload)) {
        n = std::int32_t(payload.size());
    } else if (!password.empty()) {
        // With a password no block is stored raw. The piece is shortened until its deflate output
        // fits, and the bytes left over belong to the next block.
        consumed = kShortPiece;
        if (!Deflate(piece, consumed, level, payload)) throw EArchive(aeCompression);
        n = std::int32_t(payload.size());
    } else {
        payload.assign(piece, piece + size);
        // The negative sign tells DecodeBlock that the bytes are stored as they were, because
        // deflate would have made them larger than a block.
        n = -std::int32_t(size);
    }
    // The count n was taken before this step, and ReadBody reads exactly that many bytes back, so
    // the encryption has to keep the length.
    if (!password.empty()) payload = Seguridad::EncriptaBuffer(payload.data(), payload.size(), password);
    return n;
}

void DecodeBlock(std::int32_t n, std::vector<std::uint8_t>& payload, std::string_view password,
                 std::vector<std::uint8_t>& out) {
    // Undoes EncodeBlock in reverse order: first the encryption, then the compression. The payload
    // buffer is changed on the way and is of no further use to the caller.
    if (!password.empty()) payload = Seguridad::DesencriptaBuffer(payload.data(), payload.size(), password);
    if (n < 0) {
        out.swap(payload);
        return;
    }
    out.resize(kBlockSize);
    uLongf length = kBlockSize;
    uLong sourceLength = uLong(payload.size());
    const int rc = uncompress2(out.data(), &length, payload.data(), &sourceLength);
    // Z_BUF_ERROR: the stream went on past the room of a block.
    if (rc == Z_BUF_ERROR) throw EArchive(aeCompression, false);
    // uncompress2 reports how many input bytes it used; bytes left after the end of the stream
    // mean a damaged block, even if the data before them unpacked well.
    if (rc != Z_OK || sourceLength != payload.size()) throw EArchive(aeCompression);
    out.resize(length);
}

// ---- Writing ----------------------------------------------------------------

TArchiveOutput::TArchiveOutput(int fd) : fd_(fd) { buffer_.reserve(kOutputBuffer); }

// Only closes the descriptor and does not write out what is still buffered. A complete archive
// therefore needs an explicit Close, which can also report errors.
TArchiveOutput::~TArchiveOutput() {
    if (fd_ >= 0) ::close(fd_);
}

void TArchiveOutput::WriteInt32(std::int32_t value) {
    std::uint8_t bytes[4];
    PutInt32(bytes, value);
    WriteBytes(bytes, 4);
}

void TArchiveOutput::WriteBytes(const void* data, std::size_t size) {
    const auto* p = static_cast<const std::uint8_t*>(data);
    // With 65000 bytes waiting and 1000 arriving, the sum passes 65536 and the waiting bytes go
    // out first, which keeps the order. After this, the buffer is empty for any piece of full
    // buffer size, so the assign below loses nothing.
    if (buffer_.size() + size > kOutputBuffer) Flush();
    if (size >= kOutputBuffer) {
        buffer_.assign(p, p + size);
        Flush();
    } else {
        buffer_.insert(buffer_.end(), p, p + size);
    }
    // Counts the bytes accepted, including those still in the buffer, so it can run ahead of the
    // size on disk.
    length_ += std::int64_t(size);
}

void TArchiveOutput::WriteText(std::string_view text) {
    WriteInt32(std::int32_t(text.size()));
    WriteBytes(text.data(), text.size());
}

void TArchiveOutput::Flush() {
    std::size_t done = 0;
    while (done < buffer_.size()) {
        const ssize_t n = ::write(fd_, buffer_.data() + done, buffer_.size() - done);
        // An interrupted call is repeated, and a partial write goes on from where it stopped;
        // anything else that makes no progress is an error.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) throw EArchive(aeWrite);
        done += std::size_t(n);
    }
    buffer_.clear();
}

void TArchiveOutput::Close() {
    // A second call does nothing.
    if (fd_ < 0) return;
    Flush();
    // Synchronising brings out disk errors that write did not report. The descriptor is closed
    // even if this fails, and is forgotten before the throw so that the destructor does not close
    // it again.
    const bool synced = ::fsync(fd_) == 0;
    const bool closed = ::close(fd_) == 0;
    fd_ = -1;
    if (!synced || !closed) throw EArchive(aeWrite);
}

// ---- Reading ----------------------------------------------------------------

void TArchiveInput::ReadBytes(void* data, std::size_t size) {
    // left_ holds the bytes that may still be read, and each read or skip must lower it by what it
    // took. A request beyond it means a damaged archive.
    if (std::int64_t(size) > left_) Invalid();
    if (size > 0 && std::fread(data, 1, size, file_) != size) Invalid();
    left_ -= std::int64_t(size);
}

std::string TArchiveInput::ReadBytes(std::size_t size) {
    // Tested before the string is made, so that a damaged length cannot ask for far more memory
    // than the archive has bytes.
    if (std::int64_t(size) > left_) Invalid();
    std::string bytes(size, '\0');
    ReadBytes(bytes.data(), size);
    return bytes;
}

std::int32_t TArchiveInput::ReadInt32() {
    std::uint8_t bytes[4];
    ReadBytes(bytes, 4);
    return GetInt32(bytes);
}

void TArchiveInput::Skip(std::int64_t size) {
    // fseek can move past the end of a file without failing, so the bounds have to be checked
    // here.
    if (size < 0 || size > left_) Invalid();
    if (std::fseek(file_, long(size), SEEK_CUR) != 0) Invalid();
    left_ -= size;
}

void ReadBody(TArchiveInput& in, std::string_view password, const TPieceSink& sink) {
    char signature[4];
    in.ReadBytes(signature, 4);
    const std::string_view sig(signature, 4);
    std::vector<std::uint8_t> payload, piece;
    if (sig == kSignatureEC2) {
        for (;;) {
            const std::int32_t n = in.ReadInt32();
            if (n == 0) return;
            // The range is checked before the sign is removed, as the lowest 32-bit number has no
            // positive counterpart.
            if (n < -std::int32_t(kBlockSize) || n > std::int32_t(kBlockSize)) Invalid();
            const std::size_t size = std::size_t(n < 0 ? -n : n);
            // Without a sink the blocks are only stepped over, which needs no password and does
            // not notice damaged contents.
            if (!sink) {
                in.Skip(std::int64_t(size));
                continue;
            }
            payload.resize(size);
            in.ReadBytes(payload.data(), size);
            DecodeBlock(n, payload, password, piece);
            sink(piece.data(), piece.size());
        }
    }
    if (sig == kSignatureECS) {
        const std::int32_t total = in.ReadInt32();
        if (total < 0) Invalid();
        std::int64_t counted = 0;
        payload.reserve(LZRW1KH::kMaxChunk);
        piece.resize(LZRW1KH::kMaxChunk);
        while (counted < total) {
            const std::int32_t m = in.ReadInt32();
            if (m < 0 || std::size_t(m) > LZRW1KH::kMaxChunk) Invalid();
            // The total includes the four length bytes of each chunk: chunks of 10 and 20 bytes
            // make 14 + 24 = 38. A chunk that would pass the total is refused before it is read.
            counted += 4 + std::int64_t(m);
            if (counted > total) Invalid();
            if (!sink) {
                in.Skip(m);
                continue;
            }
            payload.resize(std::size_t(m));
            in.ReadBytes(payload.data(), payload.size());
            std::size_t length;
            try {
                length = LZRW1KH::Decompress(payload.data(), piece.data(), payload.size(), piece.size());
            } catch (const LZRW1KH::ELzrw1KHCompressor&) {
                Invalid();
            }
            sink(piece.data(), length);
        }
        return;
    }
    Invalid();
}

THeader ReadHeader(TArchiveInput& in) {
    THeader header;
    const std::int32_t titleLength = in.ReadInt32();
    // A negative length must stop here: turned into a size and back it would be negative again and
    // pass the check in ReadBytes.
    if (titleLength < 0) Invalid();
    header.title = in.ReadBytes(std::size_t(titleLength));
    header.totalSize = in.ReadInt32();
    header.fileCount = in.ReadInt32();
    return header;
}

TEntryHead ReadEntryHead(TArchiveInput& in) {
    TEntryHead head;
    const std::int32_t length = in.ReadInt32();
    // A zero length is a valid head without a name, returned with the default values; no date
    // follows it.
    if (length == 0) return head;
    if (length < 0 || std::size_t(length) > kMaxNameLength) Invalid();
    std::string name = in.ReadBytes(std::size_t(length));
    if (name.compare(0, kNextDisk.size(), kNextDisk) == 0) {
        // Any name starting with this mark is read as a continuation record, so it must have the
        // exact length and end in digits: "002" gives volume 2.
        if (name.size() != kContinuationLength) Invalid();
        int volume = 0;
        for (std::size_t i = kNextDisk.size(); i < name.size(); ++i) {
            if (name[i] < '0' || name[i] > '9') Invalid();
            volume = volume * 10 + (name[i] - '0');
        }
        // A continuation always leads to a later volume, so 0 and 1 are refused.
        if (volume < 2) Invalid();
        head.kind = TEntryHead::ekContinuation;
        head.volume = volume;
        return head;
    }
    if (!IsArchivableName(name)) Invalid();
    head.kind = TEntryHead::ekFile;
    head.name = std::move(name);
    head.date = in.ReadInt32();
    return head;
}

}  // namespace vesora::BackupArchive
