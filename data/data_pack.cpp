/*
 * Packs a folder's table files into one enciphered file and restores them, with the questions put
 * to the user around both. WalkPack is the single reader of the format: ExtractPack gives it a
 * sink that writes files, and WritePack gives it a sink that compares names and sizes, so a new
 * pack passes the same checks that will later read it. Both raise on a fault, and PackDataFolder
 * and UnpackDataFolder turn that into a log entry or handler call and a false result. PackOnExit
 * and UnpackAtStart choose when to ask, retry or go on. A change to the bytes WritePack emits
 * needs its twin in WalkPack.
 */
#include "data/data_pack.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <set>

#include "engine/core/file_primitives.h"
#include "foundation/cipher_envelope.h"
#include "foundation/lzw_codec.h"
#include "foundation/options/comun.h"
#include "foundation/options/data_folders.h"
#include "foundation/options/option_store.h"
#include "foundation/program_identity.h"
#include "platform/os/text_case.h"

namespace vesora::PackDatos {

namespace fs = std::filesystem;

namespace {

constexpr const char* kDamaged = "Le fichier de données chiffrées est endommagé";
// Kept apart from kDamaged so that a token that differs from the header's is reported as a
// password matter, not as a spoiled pack.
constexpr const char* kOtherPassword =
    "Le fichier de données chiffrées a été créé avec un autre mot de passe que le mot de passe actuel";
constexpr const char* kDecryptTitle = "Déchiffrer les données";
constexpr const char* kBothPresent =
    "Les données se trouvent chiffrées mais existent aussi sans chiffrement.\r\rLe programme utilisera les "
    "données chiffrées.\r\rDésirez-vous continuer ?";
constexpr const char* kNotExpected =
    "Les données se trouvent chiffrées, pourtant selon la configuration elles ne devraient pas l'être.\r\r"
    "Désirez-vous les déchiffrer maintenant ?";
constexpr const char* kPackMissing =
    "Le fichier de données chiffrées n'existe pas pourtant selon la configuration il devrait exister\r\rLe "
    "programme utilisera les données disponibles";
constexpr const char* kRetryPack =
    "Une erreur s'est produite en créant le fichier de données chiffrées.\r\rDésirez-vous essayer à nouveau "
    "l'opération de chiffrement ?";
constexpr const char* kNotPacked = "Les données ne peuvent pas être effacées car elles ne sont pas chiffrées";
constexpr const char* kPackNotErased = "Le fichier de données codifiées n'a pas pu être effacé";
constexpr const char* kDecrypting = "En déchiffrant les données...";

struct TFileCloser {
    // The result of fclose is dropped here, so a written file must go through CloseSynced, where a
    // late write error is still seen. This closer then serves for files being read and for
    // unwinding.
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using TFile = std::unique_ptr<std::FILE, TFileCloser>;

TFile OpenFile(const std::string& path, const char* mode) {
    TFile file(std::fopen(path.c_str(), mode));
    if (!file) throw Exception("On ne peut pas ouvrir le fichier " + path + " : " + std::strerror(errno));
    return file;
}

void WriteBytes(std::FILE* file, const void* data, std::size_t size, const std::string& path) {
    // A size of 0 writes nothing and skips fwrite, so data is not touched for an empty buffer.
    if (size > 0 && std::fwrite(data, 1, size, file) != size)
        throw Exception("On ne peut pas écrire le fichier " + path + " : " + std::strerror(errno));
}

void WriteInt(std::FILE* file, std::int32_t value, const std::string& path) {
    // Shifting the unsigned copy puts the low byte first whatever the machine's own byte order:
    // 392 is written as 88 01 00 00 in hexadecimal.
    const auto v = static_cast<std::uint32_t>(value);
    const std::uint8_t bytes[4] = {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
                                   static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 24)};
    WriteBytes(file, bytes, 4, path);
}

// Flushes and syncs the file, then closes it; raises on any failure.
void CloseSynced(TFile& file, const std::string& path) {
    // When this step fails the TFile still owns the stream, and its closer closes it as the
    // exception unwinds.
    if (std::fflush(file.get()) != 0 || ::fsync(::fileno(file.get())) != 0)
        throw Exception("On ne peut pas écrire le fichier " + path + " : " + std::strerror(errno));
    // release() comes before the result is known because fclose ends the stream even when it
    // fails; keeping ownership would close it a second time.
    if (std::fclose(file.release()) != 0)
        throw Exception("On ne peut pas écrire le fichier " + path + " : " + std::strerror(errno));
}

// Makes finished renames durable, since a rename changes the folder and not the file's own data.
// It is a best effort: a folder that cannot be opened or synced raises nothing.
void SyncFolder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// rename replaces an existing target in one step, so a reader finds either the old file or the new
// one. It works only within one file system, which is why the temporary names here sit beside
// their final ones.
void RenameFile(const std::string& from, const std::string& to) {
    if (std::rename(from.c_str(), to.c_str()) != 0)
        throw Exception("On ne peut pas renommer le fichier " + from + " : " + std::strerror(errno));
}

std::string PackNameOf(const std::string& packPath) { return fs::path(packPath).filename().string(); }

// Reads a pack with every length checked against the bytes left.
class TPackReader {
public:
    explicit TPackReader(const std::string& path) : file_(OpenFile(path, "rb")) {
        struct stat info {};
        if (::fstat(::fileno(file_.get()), &info) != 0) throw EDataPack(kDamaged);
        // The size is taken once, at opening, and later length checks are measured against it.
        size_ = static_cast<std::uint64_t>(info.st_size);
    }
    bool AtEnd() const { return position_ >= size_; }
    std::uint64_t Size() const { return size_; }
    void Read(void* data, std::size_t size) {
        // position_ never passes size_, so the unsigned subtraction cannot wrap. With 10 bytes
        // left, a request for 11 is refused before fread is called.
        if (size > size_ - position_ || std::fread(data, 1, size, file_.get()) != size) throw EDataPack(kDamaged);
        position_ += size;
    }
    std::string ReadText(std::size_t size) {
        std::string text(size, '\0');
        Read(text.data(), size);
        return text;
    }
    std::int32_t ReadInt() {
        std::uint8_t b[4];
        Read(b, 4);
        // Each byte is widened to unsigned before the shift, as a byte of 0x80 or more moved by 24
        // would overflow a plain int. Four bytes of FF come back as -1, which is why WalkPack
        // tests its counts and lengths for negative values.
        return static_cast<std::int32_t>(std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 | std::uint32_t(b[2]) << 16 |
                                         std::uint32_t(b[3]) << 24);
    }

private:
    TFile file_;
    std::uint64_t size_ = 0;
    std::uint64_t position_ = 0;
};

// Takes the token out of the header and leaves the reader at byte 392, so the caller's next
// ReadInt gives the number of entries.
std::string HeaderToken(TPackReader& reader) {
    if (reader.Size() < kFirstEntry) throw EDataPack(kDamaged);
    const std::string header = reader.ReadText(kHeaderSize);
    // Read back as unsigned: an offset of 255 is stored in a char that may be signed and would
    // otherwise return as -1.
    const auto offset = static_cast<std::uint8_t>(header[kOffsetPlace]);
    const auto length = static_cast<std::uint8_t>(header[kTokenLengthPlace]);
    // The smallest offset, 2, puts the token at byte 40, just past the two bytes that hold the
    // offset and the length; a smaller one would overlap them. The sum keeps the token's end
    // within the 392 bytes.
    if (offset < kMinOffset || length == 0 || offset + kOffsetPlace + length > kHeaderSize) throw EDataPack(kDamaged);
    return header.substr(offset + kOffsetPlace, length);
}

// The receiver of a walk: an entry begins, its bytes follow in order.
struct TPackSink {
    std::function<void(const std::string& name, std::int64_t size)> Begin;
    std::function<void(const std::vector<std::uint8_t>& bytes)> Data;
    std::function<void()> End;
};

// Walks every entry of the pack at path under token, checking every length,
// name and chunk; raises EDataPack at the first fault.
void WalkPack(const std::string& path, const std::string& token, const TPackSink& sink, TPackProgress* progress) {
    TPackReader reader(path);
    // Compared before anything is deciphered, so another password is told apart from damage.
    if (HeaderToken(reader) != token) throw EDataPack(kOtherPassword);
    const std::int32_t count = reader.ReadInt();
    if (count < 0) throw EDataPack(kDamaged);
    if (progress) progress->SetMaximum(count);
    const std::string packName = PackNameOf(path);
    std::set<std::string> seen;
    std::vector<std::uint8_t> chunk, expanded;
    std::int32_t entries = 0;
    while (!reader.AtEnd()) {
        // Bytes remaining after the announced number of entries are a fault; the check after the
        // loop catches the opposite case, a pack cut short exactly between two entries.
        if (entries == count) throw EDataPack(kDamaged);
        const std::int32_t nameLength = reader.ReadInt();
        if (nameLength < 1 || nameLength > static_cast<std::int32_t>(kMaxNameLength)) throw EDataPack(kDamaged);
        const std::string name = Seguridad::Desencripta(reader.ReadText(static_cast<std::size_t>(nameLength)), token);
        // The name becomes part of a path in ExtractPack, so separators, a NUL and ".." are
        // refused. The explicit length 3 is what keeps the NUL in the searched set. Names are
        // compared in upper case, so "BdA" and "BDa" count as duplicates.
        if (!IsTableFileName(name, packName) || name.find_first_of(std::string_view("/\\\0", 3)) != std::string::npos ||
            name.find("..") != std::string::npos || !seen.insert(AnsiUpperCase(name)).second)
            throw EDataPack(kDamaged);
        const std::int32_t size = reader.ReadInt();
        if (size < 0) throw EDataPack(kDamaged);
        if (sink.Begin) sink.Begin(name, size);
        std::int64_t written = 0;
        // An entry of size 0 has neither chunks nor a closing 0. WritePack leaves the 0 out in the
        // same case; reading one here would swallow the next entry's name length.
        if (size > 0) {
            for (;;) {
                const std::int32_t length = reader.ReadInt();
                if (length == 0) break;
                if (length < 0 || length > static_cast<std::int32_t>(kMaxChunk)) throw EDataPack(kDamaged);
                chunk.resize(static_cast<std::size_t>(length));
                reader.Read(chunk.data(), chunk.size());
                // Must use the same strict comparison as WritePack: a chunk of exactly 777 bytes
                // is stored unenciphered, while one of 778 has its first 777 bytes enciphered and
                // its last byte as the coder left it.
                if (chunk.size() > kEncipheredHead) {
                    const auto plain = Seguridad::DesencriptaBuffer(chunk.data(), kEncipheredHead, token);
                    std::copy(plain.begin(), plain.end(), chunk.begin());
                }
                // Limits a chunk to one piece or to what the entry still lacks. For a file of
                // 600,000 bytes the limits are 256,000, 256,000 and 88,000.
                const auto room = static_cast<std::size_t>(std::min<std::int64_t>(kPieceSize, size - written));
                try {
                    Compresion::Decompress(chunk.data(), chunk.size(), expanded, room);
                } catch (const Compresion::ECompresion&) {
                    // The codec's own exception is turned into EDataPack so that callers see one
                    // kind of fault for a bad pack.
                    throw EDataPack(kDamaged);
                }
                // A chunk that expands to nothing would add no progress towards size, and
                // WritePack does not write one for an empty piece.
                if (expanded.empty()) throw EDataPack(kDamaged);
                written += static_cast<std::int64_t>(expanded.size());
                if (sink.Data) sink.Data(expanded);
            }
        }
        // Catches an entry whose chunks end early or add up to more than the size announced.
        if (written != size) throw EDataPack(kDamaged);
        if (sink.End) sink.End();
        ++entries;
        if (progress) progress->Step();
    }
    if (entries != count) throw EDataPack(kDamaged);
}

int DrawOffset() {
    // The generator is static, so it is seeded once, at the first call. Both bounds of the
    // distribution are included, giving 2 to 255.
    static std::mt19937 generator{std::random_device{}()};
    return std::uniform_int_distribution<int>(kMinOffset, kMaxOffset)(generator);
}

}  // namespace

bool IsTableFileName(std::string_view name, std::string_view packName) {
    // The length test stands first so that name[0] and name[1] exist. The pack is excluded because
    // a program title beginning with "BD" would otherwise make it look like a table file.
    return name.size() > 2 && (name[0] == 'B' || name[0] == 'b') && (name[1] == 'D' || name[1] == 'd') &&
           !SameText(name, packName);
}

std::vector<std::string> ListTableFiles(const std::string& folder, std::string_view packName) {
    std::vector<std::string> names;
    std::error_code ec;
    // With the error code overload, a folder that cannot be opened gives an empty list and no
    // exception, so a caller cannot tell it from a folder without tables.
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        const std::string name = entry.path().filename().string();
        if (IsTableFileName(name, packName) && entry.is_regular_file(ec)) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

TPasswordCheck CheckNewPassword(std::string_view password, std::string_view confirmation) {
    // Counts characters, not bytes, by skipping UTF-8 continuation bytes (10xxxxxx). "éà12" has 4
    // characters in 6 bytes and is long enough, while "éé" has 4 bytes but 2 characters and is too
    // short.
    const auto characters = std::count_if(password.begin(), password.end(),
                                          [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; });
    if (characters < kMinPasswordCharacters) return pcTooShort;
    // This limit is in bytes: eight accented letters of two bytes each make 16 and are refused. A
    // mismatch is reported only once the length is right.
    if (password.size() > kMaxPasswordBytes) return pcTooLong;
    return password == confirmation ? pcOk : pcMismatch;
}

void WritePack(const std::string& folder, const std::string& packPath, const std::string& token,
               const std::string& cacheKey, int offset, TPackProgress* progress) {
    // Refused before any file is opened. The bounds mirror those in HeaderToken, so a header that
    // passes here can be read back.
    if (offset < kMinOffset || offset > kMaxOffset || token.empty() ||
        offset + kOffsetPlace + token.size() > kHeaderSize)
        throw EDataPack("Error encriptando datos: password");
    std::string header = Seguridad::Encripta(std::string(kHeaderSize, '*'), cacheKey);
    header[kOffsetPlace] = static_cast<char>(offset);
    header[kTokenLengthPlace] = static_cast<char>(token.size());
    // Replaces as many bytes as it inserts, so the header's length does not change and the count
    // still follows at the expected place.
    header.replace(offset + kOffsetPlace, token.size(), token);

    const std::vector<std::string> names = ListTableFiles(folder, PackNameOf(packPath));
    // Each table file is held alone, as the engine holds a table opened
    // exclusively, until the pack is written and read back: a table another
    // process or session has open fails the pack, and none can open one
    // while it is being packed.
    std::vector<TFileHandle> heldAlone;
    heldAlone.reserve(names.size());
    for (const std::string& name : names) {
        TFileHandle handle = vdblb::FileOpen((fs::path(folder) / name).string(), true, true);
        if (!handle.IsValid()) throw EDataPack("Error encriptando datos: " + name + " en uso");
        // Moved into the vector so that the handle outlives this turn of the loop.
        heldAlone.push_back(std::move(handle));
    }
    const std::string temporary = packPath + ".tmp";
    try {
        TFile out = OpenFile(temporary, "wb");
        WriteBytes(out.get(), header.data(), header.size(), temporary);
        WriteInt(out.get(), static_cast<std::int32_t>(names.size()), temporary);
        if (progress) progress->SetMaximum(static_cast<int>(names.size()));
        std::vector<std::uint8_t> piece(kPieceSize), coded;
        std::vector<std::int64_t> sizes;
        for (const std::string& name : names) {
            if (progress) progress->Step();
            const std::string path = (fs::path(folder) / name).string();
            TFile in = OpenFile(path, "rb");
            struct stat info {};
            // The size field is a signed 32-bit integer, so a larger file cannot be described and
            // fails the whole pack.
            if (::fstat(::fileno(in.get()), &info) != 0 || info.st_size > INT32_MAX)
                throw EDataPack("Error encriptando datos: " + name);
            const std::string cipheredName = Seguridad::Encripta(name, token);
            WriteInt(out.get(), static_cast<std::int32_t>(cipheredName.size()), temporary);
            WriteBytes(out.get(), cipheredName.data(), cipheredName.size(), temporary);
            // The size goes out before the contents are read, so it is a promise that the total
            // counted below has to meet.
            WriteInt(out.get(), static_cast<std::int32_t>(info.st_size), temporary);
            std::int64_t total = 0;
            for (;;) {
                const std::size_t got = std::fread(piece.data(), 1, piece.size(), in.get());
                if (got == 0) break;
                total += static_cast<std::int64_t>(got);
                coded.clear();
                Compresion::Compress(piece.data(), got, coded);
                // Only the head of the coder's output is enciphered, and in place, so the stored
                // length is that of the compressed piece. Compression has to come first, as
                // WalkPack deciphers and then expands.
                if (coded.size() > kEncipheredHead) {
                    const auto ciphered = Seguridad::EncriptaBuffer(coded.data(), kEncipheredHead, token);
                    std::copy(ciphered.begin(), ciphered.end(), coded.begin());
                }
                WriteInt(out.get(), static_cast<std::int32_t>(coded.size()), temporary);
                WriteBytes(out.get(), coded.data(), coded.size(), temporary);
            }
            // A file that grew or shrank while being read no longer matches the size already
            // written, so the pack is given up.
            if (std::ferror(in.get()) || total != info.st_size)
                throw EDataPack("Error encriptando datos: " + name);
            if (total > 0) WriteInt(out.get(), 0, temporary);
            sizes.push_back(total);
        }
        if (progress) progress->Finish();
        // Closed before the read back, which opens the file anew and would miss bytes still held
        // in the stream's buffer.
        CloseSynced(out, temporary);

        // Read back before the name is given: the same names and sizes, and
        // every chunk decodes.
        std::size_t index = 0;
        TPackSink check;
        check.Begin = [&](const std::string& name, std::int64_t size) {
            // The bound on index is tested first because it guards both lookups. Sizes are
            // compared with the bytes actually read, not with the folder as it is now.
            if (index >= names.size() || name != names[index] || size != sizes[index])
                throw EDataPack("Error encriptando datos: " + name);
            ++index;
        };
        // No progress is passed, as the entries were already counted while being written; a second
        // count would run the bar again.
        WalkPack(temporary, token, check, nullptr);
        if (index != names.size()) throw EDataPack(kDamaged);
        RenameFile(temporary, packPath);
        SyncFolder(folder);
    } catch (...) {
        std::error_code ec;
        fs::remove(temporary, ec);
        throw;
    }
}

std::string ReadPackToken(const std::string& packPath) {
    TPackReader reader(packPath);
    return HeaderToken(reader);
}

std::vector<std::string> ExtractPack(const std::string& packPath, const std::string& folder,
                                     const std::string& token, TPackProgress* progress) {
    struct TWritten {
        std::string Temporary, Final;
    };
    std::vector<TWritten> written;
    TFile out;
    std::string current;
    TPackSink sink;
    sink.Begin = [&](const std::string& name, std::int64_t) {
        // Recorded before the file is opened, so the cleanup below also covers one that fails half
        // way. The leading dot keeps a leftover such as ".BdTareas.unpack" from matching
        // IsTableFileName, so it is not listed as a table.
        written.push_back({(fs::path(folder) / ("." + name + ".unpack")).string(), (fs::path(folder) / name).string()});
        current = written.back().Temporary;
        out = OpenFile(current, "wb");
    };
    sink.Data = [&](const std::vector<std::uint8_t>& bytes) { WriteBytes(out.get(), bytes.data(), bytes.size(), current); };
    sink.End = [&] { CloseSynced(out, current); };
    try {
        WalkPack(packPath, token, sink, progress);
        // Waits until WalkPack has returned, because a wrong entry count or a bad last chunk shows
        // up only at the end; renaming earlier would mix restored tables with old ones.
        for (const TWritten& file : written) RenameFile(file.Temporary, file.Final);
    } catch (...) {
        // The stream is declared outside the try block, so unwinding has not closed it and it must
        // be closed here before its file is removed.
        out.reset();
        std::error_code ec;
        for (const TWritten& file : written) fs::remove(file.Temporary, ec);
        throw;
    }
    // The renames are synced before returning, since UnpackDataFolder erases the pack next and the
    // tables are then the only copy.
    SyncFolder(folder);
    if (progress) progress->Finish();
    std::vector<std::string> names;
    for (const TWritten& file : written) names.push_back(fs::path(file.Final).filename().string());
    return names;
}

namespace {

std::string PackPathIn(const std::string& folder) { return (fs::path(folder) / Comun::MakePackFileName()).string(); }

// An environment without its own boxes falls back to the program's current ones.
Avisos::TMessageBoxes& BoxesOf(TPackEnvironment& environment) {
    return environment.Boxes ? *environment.Boxes : Avisos::CurrentBoxes();
}

}  // namespace

// Raises nothing for a failed pack: the error goes to the log and false tells PackOnExit to try
// again. The progress window is ended on both outcomes.
bool PackDataFolder(const std::string& folder, TPackEnvironment& environment) {
    TPackProgress* progress = environment.Progress;
    if (progress) progress->Begin("En fermant " + Versiones::GetProgramTitle(), "En chiffrant les données...");
    bool ok = false;
    try {
        const int offset = environment.RandomOffset ? environment.RandomOffset() : DrawOffset();
        WritePack(folder, PackPathIn(folder), Comun::GetPasswordToken(), GetCacheKey(), offset, progress);
        ok = true;
    } catch (const std::exception& error) {
        if (environment.WriteErrorLog) environment.WriteErrorLog(std::string("Error encriptando datos: ") + error.what());
    }
    if (progress) progress->End();
    return ok;
}

bool ErasePlainFiles(const std::string& folder, TPackEnvironment& environment) {
    // The pack's presence is the condition for erasing anything, since the plain files would
    // otherwise be the only copy.
    if (!fs::exists(PackPathIn(folder))) {
        BoxesOf(environment).ShowMessageBox("Effacer les données", kNotPacked, Avisos::mkWarning);
        return false;
    }
    for (const std::string& name : ListTableFiles(folder, Comun::MakePackFileName())) {
        if (::unlink((fs::path(folder) / name).c_str()) != 0) {
            const Exception error(std::strerror(errno));
            if (environment.HandleException)
                environment.HandleException(error, "En effaçant les données après avoir déchiffré, fichier " + name);
            // Stops at the first file that resists. Those already erased are in the pack, and
            // those left make UnpackAtStart find both forms at the next start.
            return false;
        }
    }
    return true;
}

bool UnpackDataFolder(const std::string& folder, TPackEnvironment& environment) {
    TPackProgress* progress = environment.Progress;
    const std::string packPath = PackPathIn(folder);
    bool ok = false;
    try {
        const std::string headerToken = ReadPackToken(packPath);
        // Returns before the progress window is begun, so a refused password has nothing to end.
        if (!Comun::Options().chbPasswordGeneral &&
            !Comun::AskPasswordAtStart(kDecryptTitle, headerToken, true, environment.Prompt))
            return false;
        if (progress) progress->Begin("En compactant les données", kDecrypting);
        ExtractPack(packPath, folder, Comun::GetPasswordToken(), progress);
        // Set before the pack is erased: once the tables are in place the unpack has succeeded,
        // and a pack that cannot be removed gives a message but not a failure.
        ok = true;
        if (::unlink(packPath.c_str()) != 0)
            BoxesOf(environment).ShowMessageBox("", kPackNotErased, Avisos::mkError);
    } catch (const std::exception& error) {
        if (environment.HandleException) environment.HandleException(error, kDecrypting);
    }
    if (progress) progress->End();
    return ok;
}

bool PackOnExit(TPackEnvironment& environment) {
    if (!Comun::Options().chbEmpaquetarDatos) return true;
    try {
        if (environment.CloseSessions) environment.CloseSessions();
    } catch (const std::exception& error) {
        // A failed close is logged and packing goes on; a table still held open then makes
        // WritePack fail, and the retry loop deals with it.
        if (environment.WriteErrorLog)
            environment.WriteErrorLog(std::string("Error Empaqueta_Datos al cerrar sesiones\r") + error.what());
    }
    const std::string folder = Comun::GetDataDirectory();
    for (int failures = 1;; ++failures) {
        if (PackDataFolder(folder, environment)) {
            // The result is ignored because the pack is already complete; plain files left behind
            // do not make the exit fail.
            ErasePlainFiles(folder, environment);
            return true;
        }
        // The user is asked after every second failure: the first is retried silently, the second
        // asks, the third is silent again. A brief lock can thus clear without a question.
        if (failures % 2 == 0 &&
            !BoxesOf(environment).AskQuestion("Erreur", kRetryPack, true, Avisos::mkError, Avisos::bsYesNo))
            return false;
    }
}

bool UnpackAtStart(TPackEnvironment& environment, bool olderOptionFile) {
    const std::string folder = Comun::GetDataDirectory();
    const bool packed = fs::exists(PackPathIn(folder));
    const bool plain = !ListTableFiles(folder, Comun::MakePackFileName()).empty();
    const bool packOnExit = Comun::Options().chbEmpaquetarDatos;
    Avisos::TMessageBoxes& boxes = BoxesOf(environment);
    // Without a pack the start goes on with the tables there are, warning only when the options
    // say a pack should exist.
    if (!packed) {
        if (packOnExit) boxes.ShowMessageBox("Attention", kPackMissing, Avisos::mkWarning);
        return true;
    }
    // With a pack and plain files both present, the question is skipped only when packing is on
    // and olderOptionFile is true. With a pack alone, it is asked only when packing is off and
    // olderOptionFile is false. The other cases unpack at once, and a "no" returns false.
    if (plain && (!packOnExit || !olderOptionFile)) {
        if (!boxes.AskQuestion(kDecryptTitle, kBothPresent, true, Avisos::mkConfirmation, Avisos::bsYesNo))
            return false;
    } else if (!plain && !packOnExit && !olderOptionFile) {
        if (!boxes.AskQuestion(kDecryptTitle, kNotExpected, false, Avisos::mkConfirmation, Avisos::bsYesNo))
            return false;
    }
    return UnpackDataFolder(folder, environment);
}

}  // namespace vesora::PackDatos
