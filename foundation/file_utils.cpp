/*
 * Answers questions about files and folders, and lists, copies or deletes files by mask, using
 * POSIX calls, std::filesystem and the shell operation class. A mask path is split at its last
 * slash, and the final part is matched against the names of that one folder, without descending
 * into subfolders. The mask copies and deletions first collect a full list of paths through
 * ListFiles, then hand it to a TShellFileOp or, for wiping, to a TFileWipe. No state is kept
 * between calls, so an answer holds only for the moment it was obtained.
 */
#include "foundation/file_utils.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "foundation/cursor_stack.h"
#include "foundation/file_wipe.h"
#include "foundation/folders.h"
#include "foundation/shell_file_op.h"
#include "foundation/text_utils.h"
#include "platform/os/file_mask.h"
#include "platform/os/native_path.h"
#include "platform/os/text_case.h"

namespace vesora::UtilSistema {
namespace fs = std::filesystem;
namespace {

constexpr int kWipePasses = 3;

bool HasWildcards(std::string_view s) { return s.find_first_of("*?") != std::string_view::npos; }

// The folder and the last part of a native, expanded path.
std::pair<std::string, std::string> SplitLast(const std::string& path) {
    // "/data/a.txt" gives "/data" and "a.txt", "/a.txt" gives "/" and "a.txt", and a lone "a.txt"
    // gives "." as its folder. A path ending in a slash leaves an empty last part, which Matches
    // answers with no names.
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return {".", path};
    return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

// The names in folder matching pattern (a mask, or a plain name compared
// without case), sorted; "." and ".." only when asked.
std::vector<std::string> Matches(const std::string& folder, const std::string& pattern, bool dotEntries) {
    std::vector<std::string> names;
    if (pattern.empty()) return names;
    std::error_code ec;
    // With an error code the constructor does not throw, so a missing or unreadable folder simply
    // yields no names.
    fs::directory_iterator it(folder, ec);
    if (ec) return names;
    // directory_iterator skips "." and "..", so they have to be added by hand.
    if (dotEntries) {
        for (const char* dot : {".", ".."})
            if (MatchesFileMask(dot, pattern)) names.push_back(dot);
    }
    // A read error ends the walk and keeps the names found so far.
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        const std::string name = it->path().filename().string();
        if (MatchesFileMask(name, pattern)) names.push_back(name);
    }
    // Directory order is unspecified; this sort compares bytes, so "B" comes before "a".
    std::sort(names.begin(), names.end());
    return names;
}

bool Exists(const std::string& path) {
    // lstat does not follow links, so a link whose target is gone still counts as an entry
    // occupying the name.
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

std::string PathText(std::string_view path) { return ExpandFileName(NativeDelimiters(path)); }

bool SamePath(const std::string& a, const std::string& b) {
    std::error_code ec;
    // equivalent recognizes one file reached through different paths or links, but fails when
    // either is missing; the names are then compared, ignoring case.
    if (fs::equivalent(a, b, ec)) return true;
    return EqualNamesNoCase(a, b);
}

bool DeleteList(const std::vector<std::string>& files, bool toTrash) {
    if (files.empty()) return true;
    TShellFileOp op;
    op.NoConfirmation = true;
    op.AddFiles(files);
    return toTrash ? op.RecycleFiles() : op.DeleteFiles();
}

}  // namespace

bool DirectoryExists(std::string_view path) {
    struct stat st;
    // stat follows links, unlike Exists. The path is used as given, without PathText, so callers
    // here pass one already prepared.
    return stat(std::string(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool PathExists(std::string_view path) {
    if (Trim(path).empty()) return false;
    const std::string full = PathText(path);
    // The direct test settles an exact name without reading the folder. Otherwise Matches decides,
    // ignoring case in the last part only: "/data/REPORT.TXT" finds "report.txt", while the folder
    // is opened as written. Wildcards in the folder part match nothing.
    if (!HasWildcards(full) && Exists(full)) return true;
    auto [folder, last] = SplitLast(full);
    if (HasWildcards(folder)) return false;
    return !Matches(folder, last, false).empty();
}

bool IsFileInUse(std::string_view path) {
    const std::string full = PathText(path);
    if (!Exists(full)) return false;
    const int fd = open(full.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY);
    // Any failure to open counts as in use, a lack of write permission included.
    if (fd < 0) return true;
    // Exclusive opens hold a whole-file lock on their descriptor.
    const bool held = flock(fd, LOCK_EX | LOCK_NB) != 0;
    // Closing also releases the lock this test may have obtained, so the file is left unlocked.
    close(fd);
    return held;
}

bool CanCreateFile(std::string_view path) {
    if (Trim(path).empty()) return false;
    const std::string full = PathText(path);
    if (Exists(full)) return true;
    // O_EXCL makes the open fail if the name has been taken since the test above, so the unlink
    // below removes only a file created here.
    const int fd = open(full.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    close(fd);
    unlink(full.c_str());
    return true;
}

std::int64_t GetFileSizeOf(std::string_view path) {
    const int fd = open(PathText(path).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    struct stat st;
    // A folder can be opened for reading too, so the regular-file test is what makes it count as
    // 0.
    const std::int64_t size = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) ? st.st_size : 0;
    close(fd);
    return size;
}

std::string MakeUniquePath(std::string_view base) {
    const std::string text(base);
    if (!PathExists(text)) return text;
    // The number goes after the extension: with "a.txt" and "a.txt1" taken, the result is
    // "a.txt2". Nothing is created, so the name is not reserved for the caller.
    for (long n = 1;; ++n) {
        const std::string candidate = text + std::to_string(n);
        if (!PathExists(candidate)) return candidate;
    }
}

int CountFiles(std::string_view folder, std::string_view mask) {
    const std::string dir = PathText(folder);
    if (!DirectoryExists(dir)) return 0;
    auto [where, pattern] = SplitLast(JoinPath(folder, mask));
    // With "a.txt", ".b" and a folder "sub" present, the mask "*.*" counts 1: a leading dot marks
    // a hidden name, and folders are left out.
    int count = 0;
    for (const std::string& name : Matches(where, pattern, false))
        if (name[0] != '.' && !DirectoryExists(where + "/" + name)) ++count;
    return count;
}

void ListFiles(std::string_view mask, std::vector<std::string>& list, bool fullPaths, bool withExtensions,
               bool includeFolders) {
    auto [folder, pattern] = SplitLast(PathText(mask));
    for (const std::string& name : Matches(folder, pattern, includeFolders)) {
        // For the root, the folder is dropped before the slash is added, giving "/name" instead of
        // "//name".
        const std::string path = (folder == "/" ? "" : folder) + "/" + name;
        if (DirectoryExists(path) && !includeFolders) continue;
        std::string shown = name;
        // Only the last extension goes: "a.tar.gz" becomes "a.tar", and ".profile" stays whole.
        // "a.txt" and "a.doc" both add "a", as duplicates are kept.
        if (!withExtensions && name != "." && name != "..") shown = fs::path(name).stem().string();
        list.push_back(fullPaths ? (folder == "/" ? "" : folder) + "/" + shown : shown);
    }
}

bool CopyFilesByMask(std::string_view folder, std::string_view mask, std::string_view destination) {
    std::vector<std::string> files;
    ListFiles(JoinPath(folder, mask), files, true, true, false);
    if (files.empty()) return true;
    TShellFileOp op;
    op.NoConfirmation = true;
    op.AddFiles(files);
    return op.CopyFiles(std::string(destination));
}

bool CopyFileAsking(Avisos::TMessageBoxes& boxes, std::string_view source, std::string_view target, bool ask) {
    const std::string from = PathText(source);
    const std::string to = PathText(target);
    // Tested before anything else, so a file is never copied over itself and no question is asked
    // about it.
    if (SamePath(from, to)) return false;
    if (ask && Exists(to)) {
        const std::string message = "Le fichier existe déjà :\r" + to + "\r\rVoulez-vous le modifier ?";
        if (!boxes.AskQuestion("", message, true, Avisos::mkConfirmation, Avisos::bsYesNo)) return false;
    }
    THourglass hourglass;
    std::error_code ec;
    // overwrite_existing is needed because copy_file otherwise fails on an existing target, even
    // after the user agreed.
    fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
    return !ec;
}

bool DeleteFilesByMask(Avisos::TMessageBoxes& boxes, std::string_view folder, std::string_view mask, bool toTrash,
                       bool wipe) {
    if (!wipe) return DeleteFilesByMask(folder, mask, toTrash);
    THourglass hourglass;
    std::vector<std::string> files;
    ListFiles(JoinPath(folder, mask), files, true, true, false);
    // Tested before the trash refusal, so a mask that matches nothing succeeds without a message.
    if (files.empty()) return true;
    if (toTrash) {
        boxes.ShowMessageBox("", "Impossible d'effacer définitivement des fichiers tout en les envoyant à la corbeille",
                             Avisos::mkWarning);
        return false;
    }
    bool done = false;
    try {
        FileWipe::TFileWipe wiper;
        // The && keeps files from being deleted when the wipe reports failure; an exception from
        // either step ends in the same warning.
        done = wiper.WipeFiles(files, kWipePasses) && wiper.DeleteFileList(files);
    } catch (const std::exception&) {
        done = false;
    }
    if (!done)
        boxes.ShowMessageBox("", "Une erreur s'est produite en effaçant les fichiers suivants :\r\r" + JoinPath(folder, mask),
                             Avisos::mkWarning);
    return done;
}

bool DeleteFilesByMask(std::string_view folder, std::string_view mask, bool toTrash) {
    THourglass hourglass;
    std::vector<std::string> files;
    // Folders are excluded, so subfolders stay, but hidden files that match are deleted although
    // CountFiles does not count them.
    ListFiles(JoinPath(folder, mask), files, true, true, false);
    return DeleteList(files, toTrash);
}

bool IsBareFileName(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    for (const char ch : name) {
        // Where char is signed, the bytes of an accented letter are negative and would pass for
        // control characters; the cast keeps such names accepted.
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c == 0x7F || c == '/' || c == '\\') return false;
    }
    return true;
}

}  // namespace vesora::UtilSistema
