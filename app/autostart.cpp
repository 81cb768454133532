// The autostart entries.
#include "app/autostart.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "foundation/folders.h"
#include "foundation/program_identity.h"
#include "platform/os/exceptions.h"

namespace vesora::TAutostart {
namespace {

// Characters that make an Exec argument need double quotes.
constexpr std::string_view kReserved = " \t\n\"'\\><~|&;$*?#()`";

// Follows the link the kernel keeps to the running executable; the result is empty when the link
// cannot be read.
std::string ProgramPath() {
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : exe.string();
}

// Takes the reason from errno, so a caller that cleans up after a failed call puts errno back
// first.
[[noreturn]] void Fail(const std::string& what, const std::string& path) {
    throw Exception(what + " " + path + " : " + std::strerror(errno));
}

}  // namespace

// Works in two passes, since the Exec quoting and the file's string escapes are separate layers. A
// path with a blank is put in double quotes; a$b becomes "a\$b" after the first pass and "a\\$b"
// after the second. An empty argument gives a pair of quotes.
std::string ExecArgument(std::string_view argument) {
    // The quoting rule of the Exec key.
    std::string quoted;
    const bool quote = argument.empty() || argument.find_first_of(kReserved) != std::string_view::npos;
    for (char c : argument) {
        if (quote && (c == '"' || c == '`' || c == '$' || c == '\\')) quoted += '\\';
        quoted += c;
    }
    if (quote) quoted = '"' + quoted + '"';
    // Field codes, then the escapes of every string value of the file.
    std::string value;
    // Runs over the quoted text, so the backslashes added above are doubled too; 50% becomes 50%%.
    for (char c : quoted) {
        switch (c) {
            case '%': value += "%%"; break;
            case '\\': value += "\\\\"; break;
            case '\n': value += "\\n"; break;
            case '\t': value += "\\t"; break;
            case '\r': value += "\\r"; break;
            default: value += c; break;
        }
    }
    return value;
}

std::string DesktopEntry(std::string_view title, std::string_view programPath) {
    std::string entry = "[Desktop Entry]\n";
    entry += "Type=Application\n";
    entry += "Name=" + std::string(title) + "\n";
    entry += "Exec=" + ExecArgument(programPath) + "\n";
    entry += "Terminal=false\n";
    return entry;
}

std::string AutostartFolder() {
    return UtilSistema::JoinPath(UtilSistema::GetUserFolder("", UtilSistema::TSpecialFolder::Config, ""),
                                 "autostart");
}

std::string RunEntryPath() { return UtilSistema::JoinPath(AutostartFolder(), "vesora.desktop"); }
std::string RunOnceEntryPath() { return UtilSistema::JoinPath(AutostartFolder(), "vesora-once.desktop"); }

void WriteEntry(const std::string& path, std::string_view programPath) {
    const std::string text = DesktopEntry(Versiones::GetProgramTitle(), programPath);
    std::error_code ec;
    // The error is dropped here: if the folder is still missing, the open below fails and reports
    // it.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    const std::string temporary = path + ".tmp";
    // The temporary file lies in the same folder as path, so the rename stays within one file
    // system. A leftover from an earlier attempt is emptied, and mode 0600 leaves the file to the
    // user alone.
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) Fail("Impossible d'écrire", temporary);
    std::size_t written = 0;
    while (written < text.size()) {
        // A write may take fewer bytes than asked, so the next one goes on from written. A result
        // of zero counts as a failure, which keeps the loop from spinning.
        const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            const int error = errno;
            ::close(fd);
            ::unlink(temporary.c_str());
            errno = error;
            Fail("Impossible d'écrire", temporary);
        }
        written += static_cast<std::size_t>(n);
    }
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        ::unlink(temporary.c_str());
        Fail("Impossible d'écrire", temporary);
    }
    // The rename replaces an existing entry in one step, so a reader finds either the old entry or
    // the new one.
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        errno = error;
        Fail("Impossible de renommer", temporary);
    }
}

void Apply(int startOption) {
    if (startOption == 1) {
        WriteEntry(RunEntryPath(), ProgramPath());
    } else {
        // This form of remove does not throw, and a missing entry is no error.
        std::error_code ec;
        std::filesystem::remove(RunEntryPath(), ec);
    }
}

void WriteRunOnce() { WriteEntry(RunOnceEntryPath(), ProgramPath()); }

void RemoveRunOnce() {
    std::error_code ec;
    std::filesystem::remove(RunOnceEntryPath(), ec);
}

}  // namespace vesora::TAutostart
