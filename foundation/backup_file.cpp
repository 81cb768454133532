// Backup and restore through the archive layout. Every failure inside an
// operation becomes an error code, clears the Continue flag and is reported
// once at the end; the operation's result is false.
#include "foundation/backup_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string_view>

#include "foundation/archive_flag.h"
#include "foundation/backup_archive.h"
#include "foundation/cipher_envelope.h"
#include "foundation/dos_file_date.h"
#include "foundation/file_utils.h"
#include "foundation/text_lines.h"
#include "foundation/folders.h"
#include "foundation/text_utils.h"
#include "platform/os/file_mask.h"
#include "platform/os/native_path.h"
#include "platform/os/text_case.h"

namespace vesora {

using namespace BackupArchive;

namespace {

constexpr std::string_view kRecursiveSwitch = " /s";
constexpr const char* kDiskPrompt = "Veuillez insérer le disque %d et appuyer sur OK pour continuer.";
constexpr const char* kWrongPasswordText =
    "Erreur de compression : le mot de passe ne correspond pas à cette sauvegarde, ou elle est endommagée";
// Where nothing in an archive declares a smaller size, a restore writes at
// most kMaxExpansion times the archive's bytes, and never less than
// kExpansionFloor: far more than the data the program backs up compresses
// to, far less than blocks of zeros inflate to (about 500 times).
constexpr std::int64_t kMaxExpansion = 100;
constexpr std::int64_t kExpansionFloor = std::int64_t(16) << 20;
constexpr mode_t kNewFileMode = 0666;
// The longest name a folder entry holds, in bytes.
constexpr std::size_t kMaxNameBytes = NAME_MAX;

void CheckPassword(const std::string& password) {
    if (!password.empty() &&
        (password.size() < Seguridad::kMinKeyLength || password.size() > Seguridad::kMaxKeyLength))
        throw Seguridad::ECipherKey();
}

// Creates a new file in the open folder under a name of its own made from
// leaf, with the given mode (less the umask); -1 on failure. The name keeps
// as much of leaf as fits beside its suffix in a folder entry, cut on a
// character boundary.
int CreateTempIn(int folder, const std::string& leaf, mode_t mode, std::string& tempName) {
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        const auto tick = static_cast<unsigned long long>(std::chrono::steady_clock::now().time_since_epoch().count());
        char suffix[64];
        const int length =
            std::snprintf(suffix, sizeof suffix, ".~%x%llx%x", unsigned(getpid()), tick & 0xFFFFFF, counter++);
        std::size_t keep = std::min(leaf.size(), kMaxNameBytes - std::size_t(length));
        while (keep > 0 && keep < leaf.size() && (std::uint8_t(leaf[keep]) & 0xC0) == 0x80) --keep;
        tempName = leaf.substr(0, keep) + suffix;
        const int fd =
            ::openat(folder, tempName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

// Creates a new file beside path under a name of its own, with the given mode
// (less the umask); -1 on failure.
int CreateTempBeside(const std::string& path, mode_t mode, std::string& tempPath) {
    const std::size_t slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return -1;
    std::string tempName;
    const int fd = CreateTempIn(dir, path.substr(slash == std::string::npos ? 0 : slash + 1), mode, tempName);
    ::close(dir);
    tempPath = (slash == std::string::npos ? "" : path.substr(0, slash + 1)) + tempName;
    return fd;
}

bool WriteAll(int fd, const std::uint8_t* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= std::size_t(n);
    }
    return true;
}

bool IsRegularFile(const std::string& path, struct stat* st = nullptr) {
    struct stat local {};
    struct stat& s = st ? *st : local;
    return ::stat(path.c_str(), &s) == 0 && S_ISREG(s.st_mode);
}

bool EndsWithNoCase(std::string_view text, std::string_view end) {
    if (text.size() < end.size()) return false;
    return UtilSistema::AsciiLower(text.substr(text.size() - end.size())) == end;
}

std::vector<std::string> SplitPath(std::string_view path) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= path.size()) {
        const std::size_t slash = path.find('/', start);
        const std::size_t end = slash == std::string_view::npos ? path.size() : slash;
        if (end > start) parts.emplace_back(path.substr(start, end - start));
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    return parts;
}

// Opens the folder that receives a restored file and gives the file's name
// in it; -1 when there is no such folder. Below the destination every
// folder is created or entered without following a symbolic link, so a link
// that already lies in the destination can never lead a restore outside it;
// a target outside the destination (an empty destination, or a name the
// restore event chose) is reached as its path says.
int OpenTargetFolder(const std::string& path, const std::string& dest, std::string& leaf) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos || slash + 1 >= path.size()) return -1;
    leaf = path.substr(slash + 1);
    const std::string folder = slash == 0 ? "/" : path.substr(0, slash);
    std::error_code ec;
    if (dest.empty() || !path.starts_with(dest)) {
        std::filesystem::create_directories(folder, ec);
        return ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    }
    std::filesystem::create_directories(dest, ec);
    int fd = ::open(dest.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const std::string below = slash + 1 > dest.size() ? path.substr(dest.size(), slash + 1 - dest.size()) : "";
    for (const auto& part : SplitPath(below)) {
        if (fd < 0) break;
        if (::mkdirat(fd, part.c_str(), 0777) != 0 && errno != EEXIST) {
            ::close(fd);
            return -1;
        }
        const int next = ::openat(fd, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        ::close(fd);
        fd = next;
    }
    return fd;
}

// Where an archived name is restored, or "" when it would leave the
// destination (a ".." step, no name, a relative name without destination).
// Names this system writes are native absolute paths, where "\\" is an
// ordinary byte of a name; other names come from systems that separate
// folders with "\\" and are read that way.
std::string ResolveTarget(const std::string& archivedName, const std::string& dest, bool fullPath) {
    std::string name = archivedName.starts_with('/') ? archivedName : NativeDelimiters(archivedName);
    if (dest.empty()) {
        if (name.empty() || name[0] != '/') return "";
        for (const auto& part : SplitPath(name))
            if (part == "..") return "";
        return name;
    }
    if (!fullPath) {
        const std::size_t slash = name.find_last_of('/');
        const std::string part = slash == std::string::npos ? name : name.substr(slash + 1);
        if (part.empty() || part == "." || part == "..") return "";
        return dest + part;
    }
    // The archived path without its drive and root.
    if (name.size() >= 2 && name[1] == ':' && std::isalpha(static_cast<unsigned char>(name[0]))) name.erase(0, 2);
    const auto parts = SplitPath(name);
    if (parts.empty()) return "";
    std::string relative;
    for (const auto& part : parts) {
        if (part == "..") return "";
        if (part == ".") continue;
        relative += (relative.empty() ? "" : "/") + part;
    }
    return relative.empty() ? "" : dest + relative;
}

bool ShouldRestore(TRestoreMode mode, std::int32_t target, std::int32_t archived) {
    const bool exists = target != UtilSistema::kNoFileDate;
    switch (mode) {
        case rmAll: return true;
        case rmNoOverwrite: return !exists;
        case rmNewer: return !exists || UtilSistema::FileDateBefore(target, archived);
        case rmExisting: return exists;
        case rmExistingNewer: return exists && UtilSistema::FileDateBefore(target, archived);
    }
    return false;
}

struct TFileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using TFilePtr = std::unique_ptr<std::FILE, TFileCloser>;

std::int64_t FileSize(std::FILE* f) {
    struct stat st {};
    if (fstat(fileno(f), &st) != 0) return -1;
    return std::int64_t(st.st_size);
}

// Reads the body of the file-identity list into its text. The list holds one
// line per archived file and counts in the declared total, unless that total
// is the largest, which any archive from 2 GiB up declares; whatever the
// header says, no list passes kMaxListText.
std::string ReadListText(TArchiveInput& in, const THeader& header, std::string_view password) {
    std::int64_t limit = std::min(kMaxListText, std::max<std::int64_t>(header.fileCount, 0) * std::int64_t(kMaxListLine));
    if (header.totalSize != INT32_MAX) limit = std::min<std::int64_t>(limit, std::max(header.totalSize, 0));
    std::string text;
    ReadBody(in, password, [&](const std::uint8_t* data, std::size_t size) {
        if (std::int64_t(text.size() + size) > limit) throw EArchive(aeInvalid);
        text.append(reinterpret_cast<const char*>(data), size);
    });
    return text;
}

}  // namespace

// ---- Volumes being written --------------------------------------------------

// The volumes of one backup, each written under a temporary name; Commit
// renames them all over the archive's files, and anything not committed is
// deleted when the writer goes.
class TBackupFile::TVolumeWriter {
public:
    explicit TVolumeWriter(std::string archivePath) : archivePath_(std::move(archivePath)) {}
    ~TVolumeWriter() {
        out_.reset();
        if (!committed_)
            for (const auto& v : volumes_) ::unlink(v.temp.c_str());
    }

    // Starts volume k (1 for the archive file itself).
    void Open(int volume) {
        if (volume > kMaxVolume) throw EArchive(aeWrite);
        const std::string final = volume == 1 ? archivePath_ : VolumeFileName(archivePath_, volume);
        std::string temp;
        const int fd = CreateTempBeside(final, kNewFileMode, temp);
        if (fd < 0) throw EArchive(aeWrite);
        volumes_.push_back({temp, final});
        out_ = std::make_unique<TArchiveOutput>(fd);
        volume_ = volume;
    }
    void CloseCurrent() {
        if (out_) out_->Close();
        out_.reset();
    }
    // Renames the continuation volumes first and the archive file last, so
    // that a new first volume never stands beside old continuations.
    void Commit() {
        CloseCurrent();
        for (auto v = volumes_.rbegin(); v != volumes_.rend(); ++v)
            if (std::rename(v->temp.c_str(), v->final.c_str()) != 0) throw EArchive(aeWrite);
        committed_ = true;
    }

    TArchiveOutput& Out() { return *out_; }
    int Volume() const { return volume_; }

private:
    struct TVolume {
        std::string temp, final;
    };
    std::string archivePath_;
    std::vector<TVolume> volumes_;
    std::unique_ptr<TArchiveOutput> out_;
    int volume_ = 0;
    bool committed_ = false;
};

// ---- The restored file in progress ------------------------------------------

// A file being restored: its content goes to a temporary file in the target's
// folder, which replaces the target when the next entry or the end mark shows
// that the content is complete. The folder is held open, so that the file is
// created and renamed in the very folder that was checked.
struct TBackupFile::TRestoreTarget {
    ~TRestoreTarget() { Discard(); }

    bool Active() const { return fd >= 0; }

    // folder: an open folder, taken over in every case; leaf: the file's name
    // in it; path: the full name, for progress and reports.
    bool Begin(int folder, const std::string& leaf, const std::string& path, std::int32_t fileDate) {
        Discard();
        dirFd = folder;
        struct stat st {};
        const bool exists = ::fstatat(dirFd, leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode);
        fd = CreateTempIn(dirFd, leaf, exists ? st.st_mode & 07777 : kNewFileMode, temp);
        if (fd < 0) {
            CloseFolder();
            return false;
        }
        if (exists) ::fchmod(fd, st.st_mode & 07777);
        name = leaf;
        final = path;
        date = fileDate;
        return true;
    }
    bool Write(const std::uint8_t* data, std::size_t size) { return WriteAll(fd, data, size); }
    // The bytes the file's folder has room for.
    std::int64_t Room() const {
        struct statvfs vfs {};
        if (::fstatvfs(dirFd, &vfs) != 0) return INT64_MAX;
        return std::int64_t(vfs.f_bavail) * std::int64_t(vfs.f_frsize);
    }
    bool Commit() {
        UtilSistema::FileSetDate(fd, date);
        const bool closed = ::close(fd) == 0;
        fd = -1;
        const bool renamed = closed && ::renameat(dirFd, temp.c_str(), dirFd, name.c_str()) == 0;
        if (!renamed) ::unlinkat(dirFd, temp.c_str(), 0);
        CloseFolder();
        return renamed;
    }
    void Discard() {
        if (fd >= 0) {
            ::close(fd);
            fd = -1;
            ::unlinkat(dirFd, temp.c_str(), 0);
        }
        CloseFolder();
    }

    int fd = -1;
    int dirFd = -1;
    std::string temp, name, final;
    std::int32_t date = 0;

private:
    void CloseFolder() {
        if (dirFd >= 0) ::close(dirFd);
        dirFd = -1;
    }
};

// ---- The component ------------------------------------------------------------

TBackupFile::TBackupFile(Avisos::TMessageBoxes& boxes) : boxes_(boxes) {}

void TBackupFile::SetBackupMode(TBackupMode mode) {
    backupMode_ = mode;
    if (mode == bmIncremental) SetArchiveFlag = true;
}

int TBackupFile::ZlibLevel() const {
    switch (CompressionLevel) {
        case clFastest: return 1;
        case clNone: return 0;
        case clDefault: return -1;
        case clMax: return 9;
    }
    return -1;
}

void TBackupFile::Progress(const std::string& fileName, int percent) {
    if (percent < 0) percent = totalSize_ > 0 ? int(std::clamp<std::int64_t>(bytesDone_ * 100 / totalSize_, 0, 100)) : 100;
    if (OnProgress) OnProgress(*this, fileName, TPercentage(percent), continue_);
}

void TBackupFile::Fail(int code, bool wrongPasswordMayExplain) {
    errorCode_ = code;
    wrongPasswordMayExplain_ = wrongPasswordMayExplain;
    continue_ = false;
}

void TBackupFile::ReportError() {
    if (errorCode_ == 0) return;
    // A wrong password shows as a compression failure: the text says that
    // it may be the cause.
    const std::string text = errorCode_ == aeCompression && !Password.empty() && wrongPasswordMayExplain_
                                 ? std::string(kWrongPasswordText)
                                 : ErrorText(errorCode_);
    if (OnError)
        OnError(*this, errorCode_, text);
    else
        boxes_.ShowMessageBox("", text, Avisos::mkError);
}

bool TBackupFile::AskForDisk(int volume) {
    continue_ = true;
    if (OnNeedDisk) {
        OnNeedDisk(*this, std::uint16_t(volume), continue_);
    } else {
        char text[160];
        std::snprintf(text, sizeof text, kDiskPrompt, volume);
        continue_ = boxes_.AskQuestion("", text, false, Avisos::mkInformation, Avisos::bsValidateCancel);
    }
    return continue_;
}

std::vector<std::string> TBackupFile::ExpandFileList(const std::vector<std::string>& items,
                                                     const std::string& archivePath,
                                                     std::vector<std::string>& leftOut) const {
    std::vector<std::string> list;
    std::set<std::string> seen;
    struct stat archiveStat {};
    const bool archiveExists = ::stat(archivePath.c_str(), &archiveStat) == 0;

    auto addFile = [&](const std::string& path, const struct stat& st) {
        if (path == archivePath || (archiveExists && st.st_dev == archiveStat.st_dev && st.st_ino == archiveStat.st_ino))
            return;
        if (!IsArchivableName(path) || (SaveFileID && !IsListableName(path))) {
            if (std::find(leftOut.begin(), leftOut.end(), path) == leftOut.end()) leftOut.push_back(path);
            return;
        }
        if (backupMode_ == bmIncremental && !UtilSistema::HasArchiveFlag(path)) return;
        if (seen.insert(path).second) list.push_back(path);
    };
    std::function<void(const std::string&, const std::string&, bool)> expand =
        [&](const std::string& folder, const std::string& mask, bool recursive) {
            std::vector<std::string> names;
            if (DIR* dir = ::opendir(folder.empty() ? "/" : folder.c_str())) {
                while (const dirent* entry = ::readdir(dir)) {
                    const std::string name = entry->d_name;
                    if (name != "." && name != "..") names.push_back(name);
                }
                ::closedir(dir);
            }
            std::sort(names.begin(), names.end());
            for (const auto& name : names) {
                const std::string path = folder + "/" + name;
                struct stat link {};
                if (::lstat(path.c_str(), &link) != 0) continue;
                if (S_ISDIR(link.st_mode)) {
                    if (recursive) expand(path, mask, true);
                    continue;
                }
                struct stat st {};
                if (MatchesFileMask(name, mask) && IsRegularFile(path, &st)) addFile(path, st);
            }
        };

    for (const auto& item : items) {
        std::string text = Trim(item);
        bool recursive = false;
        if (EndsWithNoCase(text, kRecursiveSwitch)) {
            recursive = true;
            text = Trim(std::string_view(text).substr(0, text.size() - kRecursiveSwitch.size()));
        }
        if (text.empty()) continue;
        const std::string full = UtilSistema::ExpandFileName(NativeDelimiters(text));
        const std::size_t slash = full.find_last_of('/');
        if (slash == std::string::npos || slash + 1 == full.size()) continue;
        expand(full.substr(0, slash), full.substr(slash + 1), recursive);
    }
    return list;
}

void TBackupFile::ArchiveFile(TVolumeWriter& volumes, const std::string& path, bool isIdList, std::int64_t size) {
    TArchiveOutput* out = &volumes.Out();
    out->WriteText(isIdList ? kFileListName : std::string_view(path));
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return Fail(aeReadFile);
    struct TCloser {
        int fd;
        ~TCloser() { ::close(fd); }
    } closer{fd};
    const UtilSistema::TArchiveStamp stamp = UtilSistema::ArchiveStampOf(fd);
    out->WriteInt32(UtilSistema::FileAgeOf(fd));

    std::vector<std::uint8_t> piece(kBlockSize), payload;
    std::size_t have = 0;
    std::int64_t unread = size;
    bool atEnd = false;
    bool continuation = false;
    const int level = ZlibLevel();
    for (;;) {
        out->WriteBytes(kSignatureEC2.data(), kSignatureEC2.size());
        bool volumeFull = false;
        bool firstBlock = true;
        while (continue_) {
            while (!atEnd && have < kBlockSize) {
                const std::size_t want = std::size_t(std::min<std::int64_t>(std::int64_t(kBlockSize - have), unread));
                const ssize_t n = want == 0 ? 0 : ::read(fd, piece.data() + have, want);
                if (n < 0 && errno == EINTR) continue;
                if (n < 0) return Fail(aeReadFile);
                if (n == 0) atEnd = true;
                have += std::size_t(n);
                unread -= n;
            }
            if (have == 0) break;
            // A continuation volume always takes at least one block, so that
            // even a tiny maximum size makes progress.
            if (MaxSize > 0 && out->Length() >= MaxSize - kVolumeMargin && !(continuation && firstBlock)) {
                volumeFull = true;
                break;
            }
            std::size_t consumed;
            const std::int32_t n = EncodeBlock(piece.data(), have, level, Password, payload, consumed);
            out->WriteInt32(n);
            out->WriteBytes(payload.data(), payload.size());
            std::copy(piece.begin() + std::ptrdiff_t(consumed), piece.begin() + std::ptrdiff_t(have), piece.begin());
            have -= consumed;
            bytesDone_ += std::int64_t(consumed);
            firstBlock = false;
            Progress(path);
        }
        out->WriteInt32(0);
        if (!volumeFull || !continue_) break;

        const int next = volumes.Volume() + 1;
        if (next > kMaxVolume) throw EArchive(aeWrite);
        out->WriteInt32(std::int32_t(kContinuationLength));
        const std::string record = std::string(kNextDisk) + VolumeDigits(next);
        out->WriteBytes(record.data(), record.size());
        volumes.CloseCurrent();
        if (!AskForDisk(next)) return;
        volumes.Open(next);
        out = &volumes.Out();
        continuation = true;
    }
    if (continue_ && SetArchiveFlag && !isIdList) archived_.push_back({path, stamp});
}

bool TBackupFile::Backup(const std::vector<std::string>& files, const std::string& archiveName) {
    CheckPassword(Password);
    errorCode_ = 0;
    busy_ = true;
    continue_ = true;
    archived_.clear();
    leftOut_.clear();
    const std::string archivePath = UtilSistema::ExpandFileName(NativeDelimiters(Trim(archiveName)));
    std::vector<std::string> list = ExpandFileList(files, archivePath, leftOut_);
    bytesDone_ = 0;
    totalSize_ = 0;
    Progress("", 0);

    filesDone_ = 0;
    std::string idText;
    // The header declares the sum of these sizes and a restore never writes
    // more than the header declares, so a file that grows meanwhile is
    // archived at its size here.
    std::map<std::string, std::int64_t> listedSizes;
    for (const auto& path : list) {
        struct stat st {};
        if (!IsRegularFile(path, &st)) continue;
        listedSizes[path] = std::int64_t(st.st_size);
        totalSize_ += std::int64_t(st.st_size);
        if (SaveFileID)
            idText += path + "\t" + std::to_string(UtilSistema::UnixTimeToFileDate(st.st_mtime)) + "=" +
                      std::to_string(st.st_size) + "\r\n";
    }
    fileCount_ = int(list.size());

    std::string idFile;
    bool result = false;
    {
        TVolumeWriter volumes(archivePath);
        try {
            if (SaveFileID) {
                const char* tmp = std::getenv("TMPDIR");
                std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/FIDXXXXXX";
                const int fd = ::mkstemp(pattern.data());
                if (fd < 0) {
                    Fail(aeTempFile);
                } else {
                    idFile = pattern;
                    const bool written = WriteAll(fd, reinterpret_cast<const std::uint8_t*>(idText.data()), idText.size());
                    if (::close(fd) != 0 || !written) Fail(aeTempFile);
                    list.insert(list.begin(), idFile);
                    listedSizes[idFile] = std::int64_t(idText.size());
                    totalSize_ += std::int64_t(idText.size());
                }
            }
            if (continue_) {
                volumes.Open(1);
                TArchiveOutput& out = volumes.Out();
                out.WriteText(BackupTitle);
                out.WriteInt32(std::int32_t(std::min<std::int64_t>(totalSize_, INT32_MAX)));
                out.WriteInt32(std::int32_t(fileCount_));
            }
            for (const auto& path : list) {
                if (!continue_) break;
                const bool isIdList = !idFile.empty() && path == idFile;
                const auto listed = listedSizes.find(path);
                if (listed == listedSizes.end() || !IsRegularFile(path)) continue;
                ArchiveFile(volumes, path, isIdList, listed->second);
                if (continue_ && !isIdList) ++filesDone_;
            }
            if (continue_) {
                volumes.Out().WriteInt32(0);
                volumes.Commit();
                result = true;
            }
        } catch (const EArchive& e) {
            Fail(e.Code, e.WrongPasswordMayExplain);
        }
    }
    if (result)
        for (const auto& [path, stamp] : archived_) UtilSistema::ClearArchiveFlag(path, stamp);
    archived_.clear();
    if (!idFile.empty()) ::unlink(idFile.c_str());
    Progress("", 100);
    busy_ = false;
    ReportError();
    return result;
}

bool TBackupFile::Restore(const std::string& archiveName, const std::string& destFolder) {
    CheckPassword(Password);
    const std::string archivePath = UtilSistema::ExpandFileName(NativeDelimiters(Trim(archiveName)));
    if (!IsRegularFile(archivePath)) return false;
    std::string dest;
    if (!Trim(destFolder).empty()) {
        dest = UtilSistema::ExpandFileName(NativeDelimiters(Trim(destFolder)));
        if (dest.back() != '/') dest += '/';
    }

    TFilePtr file(std::fopen(archivePath.c_str(), "rb"));
    if (!file) throw Exception(ErrorText(aeReadArchive));
    auto in = std::make_unique<TArchiveInput>(file.get(), FileSize(file.get()));
    THeader header;
    try {
        header = ReadHeader(*in);
    } catch (const EArchive&) {
        throw Exception(ErrorText(aeReadArchive));
    }

    errorCode_ = 0;
    busy_ = true;
    continue_ = true;
    totalSize_ = header.totalSize;
    fileCount_ = header.fileCount;
    bytesDone_ = 0;
    filesDone_ = 0;
    TRestoreTarget target;
    int volumeNumber = 1;

    // An archive declares the total of its files' sizes, and its identity
    // list, when it has one, each file's own size; a restore that would
    // write more than either is reading a damaged or crafted archive. The
    // largest total stands for any total from there up. Whatever they
    // declare, the output stays within a ceiling tied to the archive's own
    // bytes (its volumes read so far), and each file within the room its
    // folder had when the file began, so that no archive fills the disk.
    const std::int64_t declaredTotal =
        header.totalSize == INT32_MAX ? INT64_MAX : std::max<std::int64_t>(header.totalSize, 0);
    std::int64_t archiveBytes = FileSize(file.get());
    std::map<std::string, std::int64_t> listedSizes;
    std::int64_t entryLimit = INT64_MAX, entryRoom = INT64_MAX, entryDone = 0;
    const TPieceSink sink = [&](const std::uint8_t* data, std::size_t size) {
        const std::int64_t outputLimit =
            std::min(declaredTotal, std::max(kExpansionFloor, kMaxExpansion * std::max<std::int64_t>(archiveBytes, 0)));
        if (bytesDone_ + std::int64_t(size) > outputLimit || entryDone + std::int64_t(size) > entryLimit)
            throw EArchive(aeInvalid);
        // Past the room, a write would fail anyway, once the disk is full.
        if (entryDone + std::int64_t(size) > entryRoom || !target.Write(data, size)) throw EArchive(aeReadFile);
        bytesDone_ += std::int64_t(size);
        entryDone += std::int64_t(size);
        Progress(target.final);
    };
    auto finishFile = [&] {
        if (!target.Active()) return;
        if (!target.Commit()) throw EArchive(aeReadFile);
        ++filesDone_;
    };

    try {
        while (continue_) {
            const TEntryHead head = ReadEntryHead(*in);
            if (head.kind == TEntryHead::ekEnd) {
                finishFile();
                break;
            }
            if (head.kind == TEntryHead::ekContinuation) {
                // Volumes only go forward, so a damaged set cannot loop.
                if (head.volume <= volumeNumber) throw EArchive(aeInvalid);
                volumeNumber = head.volume;
                const std::string volume = VolumeFileName(archivePath, head.volume);
                in.reset();
                file.reset();
                do {
                    if (!AskForDisk(head.volume)) break;
                } while (!IsRegularFile(volume));
                if (!continue_) break;
                file.reset(std::fopen(volume.c_str(), "rb"));
                if (!file) throw EArchive(aeReadArchive);
                in = std::make_unique<TArchiveInput>(file.get(), FileSize(file.get()));
                archiveBytes += FileSize(file.get());
                ReadBody(*in, Password, target.Active() ? sink : TPieceSink());
                continue;
            }
            finishFile();
            if (head.name == kFileListName) {
                // A later list adds names; it never raises a size already listed.
                for (const auto& line : UtilSistema::SplitTextLines(ReadListText(*in, header, Password))) {
                    std::string name;
                    std::int64_t size;
                    if (!ParseListLine(line, name, size)) continue;
                    const auto [at, added] = listedSizes.emplace(name, size);
                    if (!added) at->second = std::min(at->second, size);
                }
                continue;
            }
            const auto listed = listedSizes.find(head.name);
            entryLimit = listed == listedSizes.end() ? INT64_MAX : std::max<std::int64_t>(listed->second, 0);
            entryDone = 0;
            std::string path = ResolveTarget(head.name, dest, RestoreFullPath);
            if (path.empty()) throw EArchive(aeInvalid);
            bool doRestore = ShouldRestore(RestoreMode, UtilSistema::FileAge(path), head.date);
            if (OnRestoreFile) OnRestoreFile(*this, path, head.date, doRestore);
            if (!doRestore) {
                ReadBody(*in, Password, nullptr);
                continue;
            }
            std::string leaf;
            const int folder = OpenTargetFolder(path, dest, leaf);
            if (folder < 0) throw EArchive(aeInvalid);
            if (!target.Begin(folder, leaf, path, head.date)) throw EArchive(aeReadFile);
            entryRoom = target.Room();
            ReadBody(*in, Password, sink);
        }
    } catch (const EArchive& e) {
        Fail(e.Code, e.WrongPasswordMayExplain);
    }
    target.Discard();
    in.reset();
    file.reset();
    Progress("", 100);
    busy_ = false;
    ReportError();
    return errorCode_ == 0 && continue_;
}

std::string TBackupFile::ReadArchiveHeader(const std::string& archiveName, std::vector<std::string>* idList) {
    const std::string archivePath = UtilSistema::ExpandFileName(NativeDelimiters(Trim(archiveName)));
    if (idList) idList->clear();
    if (!UtilSistema::PathExists(archivePath)) return "";
    errorCode_ = 0;
    TFilePtr file(std::fopen(archivePath.c_str(), "rb"));
    if (!file) {
        errorCode_ = aeReadArchive;
        ReportError();
        return "";
    }
    TArchiveInput in(file.get(), FileSize(file.get()));
    std::string title;
    try {
        const THeader header = ReadHeader(in);
        title = header.title;
        totalSize_ = header.totalSize;
        fileCount_ = header.fileCount;
        if (idList) {
            const TEntryHead head = ReadEntryHead(in);
            if (head.kind == TEntryHead::ekFile && head.name == kFileListName) {
                *idList = UtilSistema::SplitTextLines(ReadListText(in, header, Password));
            }
        }
    } catch (const EArchive&) {
        if (idList) idList->clear();
        errorCode_ = aeInvalid;
        ReportError();
    }
    return title;
}

}  // namespace vesora
