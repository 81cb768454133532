// A name is reserved in the trash by creating its info file exclusively;
// the item is then renamed into files/. Across file systems the item is
// copied and the original removed only once the copy is complete.
#include "platform/os/trash.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>

namespace vesora::os {
namespace fs = std::filesystem;
namespace {

// An unset or empty HOME falls through to the user database, and "/" is the last resort, so the
// result is not empty.
std::string HomeFolder() {
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
    return "/";
}

std::string PercentEncode(const std::string& path) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    // The unsigned type keeps isalnum within its defined range and c >> 4 within the digit table.
    // A space (0x20) becomes "%20" and a percent sign "%25", while slashes stay readable as
    // separators.
    for (unsigned char c : path) {
        if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += digits[c >> 4];
            out += digits[c & 15];
        }
    }
    return out;
}

// Local time without a zone, such as 2024-03-05T14:07:09: 19 characters, well within the buffer.
std::string DeletionDate() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
    return text;
}

// Returns false so that callers can report and leave in one statement; error may be null.
bool Fail(std::string* error, const std::string& why) {
    if (error) *error = why;
    return false;
}

}  // namespace

std::string UserTrashFolder() {
    const char* data = std::getenv("XDG_DATA_HOME");
    // A relative or empty XDG_DATA_HOME is ignored in favour of the home folder.
    const std::string root = data && *data == '/' ? data : HomeFolder() + "/.local/share";
    return root + "/Trash";
}

bool MoveToTrash(const std::string& path, std::string* error) {
    std::error_code ec;
    const fs::path source = fs::absolute(path, ec).lexically_normal();
    // symlink_status looks at the link itself, so a link whose target is gone can still be
    // trashed.
    if (ec || !fs::exists(fs::symlink_status(source, ec))) return Fail(error, "introuvable : " + path);

    const fs::path trash = UserTrashFolder();
    const fs::path files = trash / "files";
    const fs::path info = trash / "info";
    fs::create_directories(files, ec);
    fs::create_directories(info, ec);
    if (ec) return Fail(error, ec.message());
    chmod(trash.c_str(), 0700);

    // Reserve a free name: "name", "name.2", "name.3" ...
    const std::string base = source.filename().string();
    std::string name = base;
    int fd = -1;
    for (int n = 2; n < 10000; ++n) {
        // files/ is checked as well as info/, because an item may lie there without an info file
        // and the later rename could replace it.
        if (!fs::exists(fs::symlink_status(files / name, ec))) {
            // O_EXCL makes the check and the creation one step, so two processes cannot reserve
            // the same name. EEXIST means the name is taken and the next is tried; another error
            // ends the search.
            fd = open((info / (name + ".trashinfo")).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            if (fd >= 0) break;
            if (errno != EEXIST) return Fail(error, std::strerror(errno));
        }
        name = base + "." + std::to_string(n);
    }
    if (fd < 0) return Fail(error, "pas de nom libre dans la corbeille");
    const fs::path infoFile = info / (name + ".trashinfo");
    const std::string text =
        "[Trash Info]\nPath=" + PercentEncode(source.string()) + "\nDeletionDate=" + DeletionDate() + "\n";
    // A short write counts as a failure, and the reservation is withdrawn so that no info file is
    // left without an item.
    const bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    close(fd);
    if (!written) {
        fs::remove(infoFile, ec);
        return Fail(error, "écriture impossible dans la corbeille");
    }

    const fs::path target = files / name;
    if (rename(source.c_str(), target.c_str()) == 0) return true;
    if (errno != EXDEV) {
        // The reason is taken before the removal, which may change errno.
        const std::string why = std::strerror(errno);
        fs::remove(infoFile, ec);
        return Fail(error, why);
    }
    // Links are copied as links, in keeping with what rename does on one file system.
    fs::copy(source, target, fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
    if (ec) {
        // The clean-up uses its own error code so that ec still holds the reason the copy failed.
        std::error_code ignored;
        fs::remove_all(target, ignored);
        fs::remove(infoFile, ignored);
        return Fail(error, ec.message());
    }
    // The complete copy stays in the trash even when the original cannot be
    // removed entirely: nothing is lost either way.
    fs::remove_all(source, ec);
    if (ec) return Fail(error, ec.message());
    return true;
}

}  // namespace vesora::os
