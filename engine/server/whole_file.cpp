/*
 * Writes whole files through a temporary neighbour and reads them back under a size limit. Both
 * writers share CreateTemporary, WriteAll, an fsync and a checked close, and differ in how the
 * finished file gets its name: Commit renames it over the target, CreateWholeFileOnce links it
 * under a name that must be free. The constructor of TPendingFile does all the writing, so Commit
 * has only the rename and the directory flush left. Temporary tells the destructor whether there
 * is still a file to delete.
 */
#include "engine/server/whole_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/os/exceptions.h"
#include "platform/os/file_handle.h"

namespace vesora {

namespace {

// The error number is a parameter because CreateWholeFileOnce reports the link's error after an
// unlink that may have changed errno.
[[noreturn]] void Fail(const std::string& what, const std::string& path, int error) {
    throw EDatabaseError(what + " '" + path + "': " + std::strerror(error));
}

// "data/a.cfg" gives "data", "/a.cfg" gives "/", and "a.cfg" gives ".".
std::string DirectoryOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// A new file named after `path` with a unique suffix, mode 0600.
TFileHandle CreateTemporary(const std::string& path, std::string& name) {
    // Lying in the target's own directory keeps the later rename or link within one file system.
    // mkstemp replaces the six X's in place, so pattern then holds the real name.
    std::string pattern = path + ".tmp-XXXXXX";
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) Fail("Cannot create a file beside", path, errno);
    ::fchmod(fd, 0600);
    name = pattern;
    return TFileHandle(fd);
}

void WriteAll(int fd, const std::vector<uint8_t>& contents, const std::string& name) {
    std::size_t done = 0;
    while (done < contents.size()) {
        // A write may take only part: of 100 bytes with 60 taken, the next round writes 40 from
        // offset 60.
        const ssize_t written = ::write(fd, contents.data() + done, contents.size() - done);
        if (written < 0) {
            if (errno == EINTR) continue;
            Fail("Cannot write", name, errno);
        }
        done += static_cast<std::size_t>(written);
    }
}

void SyncDirectory(const std::string& path) {
    TFileHandle directory(::open(DirectoryOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // A failure here raises nothing, since the file already bears its new name by then.
    if (directory.IsValid()) ::fsync(directory.Get());
}

}  // namespace

TPendingFile::TPendingFile(std::string target, const std::vector<uint8_t>& contents, std::string stepName,
                           TFileStepHook hook)
    : Target(std::move(target)), StepName(std::move(stepName)), Hook(std::move(hook)) {
    TFileHandle file = CreateTemporary(Target, Temporary);
    try {
        Step("write");
        WriteAll(file.Get(), contents, Temporary);
        Step("sync");
        if (::fsync(file.Get()) != 0) Fail("Cannot flush", Temporary, errno);
        if (!file.Close()) Fail("Cannot close", Temporary, errno);
    } catch (...) {
        // The destructor does not run when a constructor throws, so the temporary file has to be
        // removed here.
        file.Close();
        ::unlink(Temporary.c_str());
        throw;
    }
}

TPendingFile::~TPendingFile() {
    if (!Temporary.empty()) ::unlink(Temporary.c_str());
}

void TPendingFile::Step(std::string_view what) {
    if (Hook) Hook(StepName + "-" + std::string(what));
}

void TPendingFile::Commit() {
    Step("rename");
    if (::rename(Temporary.c_str(), Target.c_str()) != 0) Fail("Cannot replace", Target, errno);
    // Cleared only after the rename succeeded: a failed Commit leaves the name for the destructor
    // to unlink.
    Temporary.clear();
    SyncDirectory(Target);
}

std::vector<uint8_t> ReadWholeFile(const std::string& path, std::size_t maxSize) {
    TFileHandle file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!file.IsValid()) Fail("Cannot open", path, errno);
    struct stat info {};
    if (::fstat(file.Get(), &info) != 0) Fail("Cannot read", path, errno);
    // A successful fstat sets no errno, so EINVAL supplies the message's reason.
    if (!S_ISREG(info.st_mode)) Fail("Cannot read", path, EINVAL);
    if (static_cast<uint64_t>(info.st_size) > maxSize)
        throw EDatabaseError("The file '" + path + "' is longer than " + std::to_string(maxSize) + " bytes");
    std::vector<uint8_t> contents;
    uint8_t buffer[65536];
    for (;;) {
        const ssize_t got = ::read(file.Get(), buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) continue;
            Fail("Cannot read", path, errno);
        }
        if (got == 0) break;
        // Checked again because the file may grow after fstat; exactly maxSize bytes still pass.
        if (contents.size() + static_cast<std::size_t>(got) > maxSize)
            throw EDatabaseError("The file '" + path + "' is longer than " + std::to_string(maxSize) +
                                 " bytes");
        contents.insert(contents.end(), buffer, buffer + got);
    }
    return contents;
}

bool CreateWholeFileOnce(const std::string& path, const std::vector<uint8_t>& contents) {
    std::string temporary;
    {
        TFileHandle file = CreateTemporary(path, temporary);
        try {
            WriteAll(file.Get(), contents, temporary);
            if (::fsync(file.Get()) != 0) Fail("Cannot flush", temporary, errno);
            if (!file.Close()) Fail("Cannot close", temporary, errno);
        } catch (...) {
            file.Close();
            ::unlink(temporary.c_str());
            throw;
        }
    }
    // A hard link never replaces an existing name.
    const int linked = ::link(temporary.c_str(), path.c_str());
    // Saved before unlink can overwrite it. The unlink is right in both cases, as a successful
    // link is a second name for the same data.
    const int error = errno;
    ::unlink(temporary.c_str());
    if (linked != 0) {
        if (error == EEXIST) return false;
        Fail("Cannot create", path, error);
    }
    SyncDirectory(path);
    return true;
}

}  // namespace vesora
