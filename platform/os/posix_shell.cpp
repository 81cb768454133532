/*
 * Opens documents, addresses and programs as child processes, and plays sounds through an external
 * player. Open, OpenWrittenFile and Start first have Plan turn the target into a program and its
 * arguments. They differ in the launch: detached, detached but briefly watched when the opener is
 * used, or kept under a key for IsRunning and Quit. The public methods of both classes hold their
 * object's mutex throughout.
 */
#include "platform/os/posix_shell.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>

namespace vesora::os {
namespace {

// A file is run as a program only when it is an executable binary or script;
// an executable bit alone (common on removable media) does not make a
// document a program.
bool LooksLikeProgram(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char magic[4] = {};
    const ssize_t n = read(fd, magic, sizeof magic);
    close(fd);
    // The length checks keep a short file from matching. The literal is split because "E" would
    // otherwise be read as another hex digit of the escape.
    return (n >= 4 && std::memcmp(magic, "\x7f" "ELF", 4) == 0) || (n >= 2 && magic[0] == '#' && magic[1] == '!');
}

bool IsAddress(const std::string& target) {
    return target.find("://") != std::string::npos || target.rfind("mailto:", 0) == 0;
}

}  // namespace

TPosixShell::TPosixShell(std::string opener) : opener_(std::move(opener)) {}

// Called with mutex_ held, since it may write lastError_; it must not lock again. A target without
// a slash that FindProgram resolves is accepted as it is, while one with a slash must also start
// like a program.
bool TPosixShell::Plan(const std::string& target, const std::string& parameters, std::string& program,
                       std::vector<std::string>& arguments) {
    if (target.empty()) {
        lastError_ = "rien à ouvrir";
        return false;
    }
    if (!IsAddress(target)) {
        const std::string path = FindProgram(target);
        if (!path.empty() && (target.find('/') == std::string::npos || LooksLikeProgram(path))) {
            program = path;
            arguments = SplitCommandLine(parameters);
            return true;
        }
    }
    // Parameters are dropped on this path.
    program = opener_;
    // The opener takes one argument; a name starting with "-" must not read as an option.
    arguments = {target[0] == '-' ? "./" + target : target};
    return true;
}

bool TPosixShell::Open(const std::string& target, const std::string& parameters, const std::string& folder) {
    std::lock_guard lock(mutex_);
    std::string program;
    std::vector<std::string> arguments;
    if (!Plan(target, parameters, program, arguments)) return false;
    return StartDetached(program, arguments, folder, &lastError_);
}

bool TPosixShell::OpenWrittenFile(const std::string& path) {
    std::lock_guard lock(mutex_);
    std::string program;
    std::vector<std::string> arguments;
    if (!Plan(path, "", program, arguments)) return false;
    if (program != opener_) return StartDetached(program, arguments, "", &lastError_);
    const int status = StartDetachedWatched(program, arguments, "", kOpenerWatch, &lastError_);
    // A negative status also returns false, but leaves the message to what the call stored.
    if (status > 0) lastError_ = "le programme d'ouverture s'est arrêté avec le code " + std::to_string(status);
    return status == 0;
}

bool TPosixShell::Start(const std::string& key, const std::string& target, const std::string& parameters,
                        const std::string& folder) {
    std::lock_guard lock(mutex_);
    std::string program;
    std::vector<std::string> arguments;
    if (!Plan(target, parameters, program, arguments)) return false;
    TChildProcess child;
    if (!child.Start(program, arguments, folder, &lastError_)) return false;
    // Stored only after a successful start, so a failed one leaves the key's earlier child in
    // place.
    tracked_[key] = std::move(child);
    return true;
}

bool TPosixShell::IsRunning(const std::string& key) {
    std::lock_guard lock(mutex_);
    auto it = tracked_.find(key);
    return it != tracked_.end() && it->second.Running();
}

bool TPosixShell::Quit(const std::string& key) {
    std::lock_guard lock(mutex_);
    for (auto& [name, child] : tracked_) {
        // An empty key matches any child. One running child at most is ended per call, the first
        // in key order.
        if ((key.empty() || name == key) && child.Running()) {
            child.Terminate();
            return true;
        }
    }
    return false;
}

std::string TPosixShell::LastError() const {
    std::lock_guard lock(mutex_);
    return lastError_;
}

TPosixSoundPlayer::TPosixSoundPlayer(std::vector<std::string> players) : players_(std::move(players)) {}

bool TPosixSoundPlayer::PlaySoundFile(const std::string& file, bool asynchronous) {
    std::lock_guard lock(mutex_);
    if (file.empty() || playing_.Running()) return false;
    for (const std::string& player : players_) {
        if (FindProgram(player).empty()) continue;
        // The first player found decides: if it fails to start, later ones are not tried.
        if (!playing_.Start(player, {file}, "")) return false;
        return asynchronous || playing_.Wait() == 0;
    }
    return false;
}

void TPosixSoundPlayer::StopSound() {
    std::lock_guard lock(mutex_);
    playing_.Terminate();
}

}  // namespace vesora::os
