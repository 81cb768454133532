// fork and exec with an exec-failure pipe. Between fork and exec the child
// only calls async-signal-safe functions: everything it needs (the path, the
// argument vector, /dev/null) is prepared before the fork.
#include "platform/os/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <time.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace vesora::os {
namespace {

// Starts programs, either as a child that a TChildProcess holds by pid or detached behind a
// short-lived middle process. Each start builds a TExecPlan first, then ForkReporting forks with a
// close-on-exec pipe. A failed chdir or exec sends its errno through a pipe, while a successful
// exec closes the write end without a word, so end of file means the program runs. The parent must
// close its own write ends before it reads, and it reaps each process it forked itself.
bool IsExecutableFile(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

// What the child needs, prepared in the parent.
struct TExecPlan {
    std::string path;
    std::vector<std::string> strings;
    // Points into the buffers of strings, so strings must not change once this is filled. The
    // closing null is the end mark execv needs.
    std::vector<char*> argv;
    std::string folder;
    int devNull = -1;

    TExecPlan(const std::string& program, const std::vector<std::string>& arguments, const std::string& dir)
        : folder(dir) {
        path = FindProgram(program);
        // The program sees its name as the caller gave it, not the path the search found.
        strings.push_back(program);
        strings.insert(strings.end(), arguments.begin(), arguments.end());
        for (std::string& s : strings) argv.push_back(s.data());
        argv.push_back(nullptr);
        devNull = open("/dev/null", O_RDONLY | O_CLOEXEC);
    }
    ~TExecPlan() {
        if (devNull >= 0) close(devNull);
    }

    // In the child: never returns.
    [[noreturn]] void Exec(int reportFd) const {
        // The copy made by dup2 doesn't inherit close-on-exec, so the program keeps it as its
        // input. If /dev/null couldn't be opened, the parent's input stays in place.
        if (devNull >= 0) dup2(devNull, STDIN_FILENO);
        int err = 0;
        // A folder that can't be entered stops the start: the program is not run elsewhere, and
        // the errno goes back like that of a failed exec.
        if (!folder.empty() && chdir(folder.c_str()) != 0) {
            err = errno;
        } else {
            execv(path.c_str(), argv.data());
            err = errno;
        }
        ssize_t unused = write(reportFd, &err, sizeof err);
        (void)unused;
        // Leaves without running exit handlers or flushing stdio buffers, both of which are copies
        // of the parent's.
        _exit(127);
    }
};

// Reads the child's report: nothing means the exec worked.
bool ReadReport(int fd, std::string* error) {
    int err = 0;
    ssize_t n;
    do {
        // Blocks until the child writes an errno or the last copy of the write end closes.
        n = read(fd, &err, sizeof err);
    } while (n < 0 && errno == EINTR);
    close(fd);
    if (n == static_cast<ssize_t>(sizeof err)) {
        if (error) *error = std::strerror(err);
        return false;
    }
    return true;
}

bool Prepare(const TExecPlan& plan, const std::string& program, int fds[2], std::string* error) {
    if (plan.path.empty()) {
        if (error) *error = "programme introuvable : " + program;
        return false;
    }
    if (pipe2(fds, O_CLOEXEC) != 0) {
        if (error) *error = std::strerror(errno);
        return false;
    }
    return true;
}

// Forks with a report pipe: the child runs body (which never returns); the
// parent gets the child's pid and the pipe's read end, or -1.
template <typename Body>
pid_t ForkReporting(const TExecPlan& plan, const std::string& program, int& readFd, std::string* error, Body body) {
    int fds[2];
    if (!Prepare(plan, program, fds, error)) return -1;
    const pid_t pid = fork();
    if (pid < 0) {
        if (error) *error = std::strerror(errno);
        close(fds[0]);
        close(fds[1]);
        return -1;
    }
    if (pid == 0) {
        close(fds[0]);
        body(fds[1]);
        _exit(127);
    }
    // While the parent held this end, its read would never reach end of file after a successful
    // exec.
    close(fds[1]);
    readFd = fds[0];
    return pid;
}

}  // namespace

std::string FindProgram(const std::string& name) {
    if (name.empty()) return {};
    // A name with a slash is taken as a path and never looked up in PATH.
    if (name.find('/') != std::string::npos) return IsExecutableFile(name) ? name : std::string();
    const char* env = std::getenv("PATH");
    const std::string path = env ? env : "/usr/local/bin:/usr/bin:/bin";
    std::size_t start = 0;
    // The <= lets an empty last entry count: "/bin:" gives "/bin", then an empty entry at position
    // 5, which like other empty entries means the current folder.
    while (start <= path.size()) {
        std::size_t end = path.find(':', start);
        if (end == std::string::npos) end = path.size();
        const std::string dir = end > start ? path.substr(start, end - start) : ".";
        const std::string candidate = dir + "/" + name;
        if (IsExecutableFile(candidate)) return candidate;
        start = end + 1;
    }
    return {};
}

// Quotes group blanks and are dropped themselves; there is no escape for them. The flag any tells
// an empty quoted argument from no argument: a "b c" "" gives three, the last one empty. An
// unclosed quote runs to the end of the text.
std::vector<std::string> SplitCommandLine(const std::string& text) {
    std::vector<std::string> out;
    std::string current;
    bool inQuotes = false, any = false;
    for (char c : text) {
        if (c == '"') {
            inQuotes = !inQuotes;
            any = true;
        } else if ((c == ' ' || c == '\t') && !inQuotes) {
            if (any) out.push_back(current);
            current.clear();
            any = false;
        } else {
            current += c;
            any = true;
        }
    }
    if (any) out.push_back(current);
    return out;
}

// Doesn't stop the program: Running() is called for its side effect, reaping a child that has
// already ended.
TChildProcess::~TChildProcess() { Running(); }

// The source gives up the pid, so only one object ever waits for it.
TChildProcess::TChildProcess(TChildProcess&& other) noexcept : pid_(other.pid_) { other.pid_ = -1; }

TChildProcess& TChildProcess::operator=(TChildProcess&& other) noexcept {
    if (this != &other) {
        Running();
        pid_ = other.pid_;
        other.pid_ = -1;
    }
    return *this;
}

bool TChildProcess::Start(const std::string& program, const std::vector<std::string>& arguments,
                          const std::string& folder, std::string* error) {
    // This also reaps an earlier program that has ended, so the same object can start another.
    if (Running()) {
        if (error) *error = "already running";
        return false;
    }
    const TExecPlan plan(program, arguments, folder);
    int readFd;
    const pid_t pid = ForkReporting(plan, program, readFd, error, [&](int reportFd) { plan.Exec(reportFd); });
    if (pid < 0) return false;
    if (!ReadReport(readFd, error)) {
        // The child is already on its way out after a failed exec; this reaps it, and pid_ stays
        // -1.
        waitpid(pid, nullptr, 0);
        return false;
    }
    pid_ = pid;
    return true;
}

// Reaps the child as soon as it is found ended and drops its exit status, so a later Wait()
// returns -1. Call Wait() alone when the status matters.
bool TChildProcess::Running() {
    if (pid_ < 0) return false;
    int status;
    const pid_t r = waitpid(pid_, &status, WNOHANG);
    if (r == 0) return true;
    pid_ = -1;
    return false;
}

int TChildProcess::Wait() {
    if (pid_ < 0) return -1;
    int status = 0;
    pid_t r;
    do {
        r = waitpid(pid_, &status, 0);
    } while (r < 0 && errno == EINTR);
    pid_ = -1;
    if (r < 0) return -1;
    // A program ended by a signal gives 128 plus the signal's number, as shells do: SIGTERM, 15,
    // gives 143.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

void TChildProcess::Terminate() {
    if (!Running()) return;
    kill(pid_, SIGTERM);
    // Blocks until the program has really ended, however long it takes over the signal.
    Wait();
}

bool StartDetached(const std::string& program, const std::vector<std::string>& arguments, const std::string& folder,
                   std::string* error) {
    const TExecPlan plan(program, arguments, folder);
    int readFd;
    // The middle process ends at once, so the program is adopted by init.
    const pid_t middle = ForkReporting(plan, program, readFd, error, [&](int reportFd) {
        // The new session cuts the program off from the caller's terminal.
        setsid();
        const pid_t pid = fork();
        if (pid == 0) plan.Exec(reportFd);
        if (pid < 0) {
            int err = errno;
            ssize_t unused = write(reportFd, &err, sizeof err);
            (void)unused;
        }
        _exit(0);
    });
    if (middle < 0) return false;
    // The middle process and the program both hold the write end, so this returns only once the
    // middle has exited and the exec has worked or failed.
    const bool started = ReadReport(readFd, error);
    waitpid(middle, nullptr, 0);
    return started;
}

// Returns -1 with the error when the program didn't start, its exit status when it ended within
// the watch, and 0 when it still runs or ended with 0. The caller is held for as long as the watch
// lasts.
int StartDetachedWatched(const std::string& program, const std::vector<std::string>& arguments,
                         const std::string& folder, std::chrono::milliseconds watch, std::string* error) {
    // What the middle process tells: the exec's errno (0: it ran) and the
    // program's exit status (0 while it runs).
    struct TReport {
        int Errno = 0;
        int Status = 0;
    };
    const TExecPlan plan(program, arguments, folder);
    // The program reports a failed exec to the middle process on execPipe;
    // the middle process, which waits for the program, reports to us.
    int execPipe[2];
    // Without a path no pipe is made; ForkReporting then fails with its own message, and the
    // closing below makes the same test.
    if (!plan.path.empty() && pipe2(execPipe, O_CLOEXEC) != 0) {
        if (error) *error = std::strerror(errno);
        return -1;
    }
    const long watchNs = static_cast<long>(std::chrono::nanoseconds(watch).count());
    int readFd;
    const pid_t middle = ForkReporting(plan, program, readFd, error, [&](int reportFd) {
        setsid();
        const pid_t pid = fork();
        if (pid == 0) {
            close(execPipe[0]);
            plan.Exec(execPipe[1]);
        }
        // With its own write end open, the middle process would wait forever for the end of file
        // that tells it the exec worked.
        close(execPipe[1]);
        TReport report;
        if (pid < 0) {
            report.Errno = errno;
        } else {
            ssize_t n;
            do {
                n = read(execPipe[0], &report.Errno, sizeof report.Errno);
            } while (n < 0 && errno == EINTR);
            if (n != static_cast<ssize_t>(sizeof report.Errno)) report.Errno = 0;
            // Only async-signal-safe calls here: a poll of the program's end
            // every 10 ms until the watch is over.
            const timespec step{0, 10'000'000};
            // The end is checked before the time, so even a watch of 0 looks once. A watch of 25
            // ms checks at 0, 10, 20 and 30 ms of counted sleep, then stops.
            for (long waited = 0;; waited += step.tv_nsec) {
                int status;
                if (waitpid(pid, &status, WNOHANG) == pid) {
                    if (report.Errno == 0)
                        report.Status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                    break;
                }
                if (report.Errno != 0 || waited >= watchNs) break;
                nanosleep(&step, nullptr);
            }
        }
        ssize_t unused = write(reportFd, &report, sizeof report);
        (void)unused;
        _exit(0);
    });
    // Must come before the read of the report: the middle process waits for end of file on
    // execPipe, which a write end kept here would hold back, leaving both sides waiting.
    if (!plan.path.empty()) {
        close(execPipe[0]);
        close(execPipe[1]);
    }
    if (middle < 0) return -1;
    TReport report;
    ssize_t n;
    do {
        n = read(readFd, &report, sizeof report);
    } while (n < 0 && errno == EINTR);
    close(readFd);
    // Reaps the middle process only; the program was never a child of this one.
    waitpid(middle, nullptr, 0);
    // A middle process that said nothing leaves the program's fate unknown:
    // it counts as running.
    if (n != static_cast<ssize_t>(sizeof report)) return 0;
    if (report.Errno != 0) {
        if (error) *error = std::strerror(report.Errno);
        return -1;
    }
    return report.Status;
}

}  // namespace vesora::os
