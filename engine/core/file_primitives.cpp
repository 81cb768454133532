// File primitives on POSIX descriptors.
#include "engine/core/file_primitives.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <linux/aio_abi.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "platform/os/file_mask.h"
#include "platform/os/range_lock.h"

namespace vesora::vdblb {

namespace {

// Keeps errno across cleanup so that the caller sees the failure that mattered.
class TErrnoKeeper {
public:
    TErrnoKeeper() : Saved(errno) {}
    ~TErrnoKeeper() { errno = Saved; }

private:
    int Saved;
};

// Takes the share lock that stands for the open's share mode; on refusal the
// handle is closed and errno is EWOULDBLOCK.
bool TakeShareLock(TFileHandle& handle, bool exclusive) {
    int result;
    do {
        result = ::flock(handle.Get(), (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB);
    } while (result == -1 && errno == EINTR);
    if (result == 0) return true;
    TErrnoKeeper keep;
    handle = TFileHandle();
    return false;
}

bool RefuseDirectory(TFileHandle& handle) {
    struct stat info {};
    if (::fstat(handle.Get(), &info) != 0) {
        TErrnoKeeper keep;
        handle = TFileHandle();
        return false;
    }
    if (S_ISDIR(info.st_mode)) {
        handle = TFileHandle();
        errno = EISDIR;
        return false;
    }
    return true;
}

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool LessNoCase(const std::string& a, const std::string& b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [](char x, char y) { return LowerAscii(x) < LowerAscii(y); });
}

// Repeats a transfer until count bytes are done, the file ends (a read of
// 0) or it fails (-1, errno set); interrupted calls are retried.
template <typename Transfer>
int32_t TransferAll(int32_t count, int64_t offset, Transfer transfer) {
    if (count < 0 || offset < 0) {
        errno = EINVAL;
        return -1;
    }
    int32_t done = 0;
    while (done < count) {
        const ssize_t result = transfer(done, static_cast<std::size_t>(count - done));
        if (result == -1) {
            if (errno == EINTR) continue;
            return -1;
        }
        if (result == 0) break;
        done += static_cast<int32_t>(result);
    }
    return done;
}

}  // namespace

TFileHandle FileOpen(const std::string& name, bool readOnly, bool exclusive, bool /*temporary*/,
                     bool /*hidden*/) {
    int descriptor;
    do {
        descriptor = ::open(name.c_str(), (readOnly ? O_RDONLY : O_RDWR) | O_NOFOLLOW | O_CLOEXEC);
    } while (descriptor == -1 && errno == EINTR);
    TFileHandle handle(descriptor);
    // A folder opens only for reading: opened for writing the system
    // refuses it with EISDIR itself.
    if (!handle.IsValid() || (readOnly && !RefuseDirectory(handle)) || !TakeShareLock(handle, exclusive)) return {};
    ::posix_fadvise(handle.Get(), 0, 0, POSIX_FADV_SEQUENTIAL);
    return handle;
}

TFileHandle FileCreate(const std::string& name, bool /*temporary*/, bool /*hidden*/) {
    int descriptor;
    do {
        descriptor = ::open(name.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
    } while (descriptor == -1 && errno == EINTR);
    TFileHandle handle(descriptor);
    // The file is emptied only once no other handle has it.
    if (!handle.IsValid() || !RefuseDirectory(handle) || !TakeShareLock(handle, true)) return {};
    // A file already empty (a new one) is left alone: on some file systems
    // emptying it makes its first blocks be allocated at once, and then
    // removing it waits for the disk.
    if (FileGetSize(handle) != 0 && ::ftruncate(handle.Get(), 0) != 0) {
        TErrnoKeeper keep;
        return {};
    }
    ::posix_fadvise(handle.Get(), 0, 0, POSIX_FADV_SEQUENTIAL);
    return handle;
}

bool FileClose(TFileHandle& handle) { return handle.Close(); }

bool FileReleaseShareLock(const TFileHandle& handle) {
    int result;
    do {
        result = ::flock(handle.Get(), LOCK_UN);
    } while (result == -1 && errno == EINTR);
    return result == 0;
}

bool FileRetakeShareLock(TFileHandle& handle, bool exclusive) { return TakeShareLock(handle, exclusive); }

bool FileGetIdentity(const TFileHandle& handle, TFileIdentity& identity) {
    struct stat info {};
    if (::fstat(handle.Get(), &info) != 0) return false;
    identity = {.Device = static_cast<uint64_t>(info.st_dev),
                .Inode = static_cast<uint64_t>(info.st_ino),
                .ChangeSeconds = static_cast<int64_t>(info.st_ctim.tv_sec),
                .ChangeNanoseconds = static_cast<int64_t>(info.st_ctim.tv_nsec)};
    return true;
}

TFileHandle FileCreateNameless(const std::string& folder) {
    const std::string where = folder.empty() ? std::string(".") : folder;
    int descriptor = -1;
#ifdef O_TMPFILE
    do {
        descriptor = ::open(where.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    } while (descriptor == -1 && errno == EINTR);
    // Only a file system without nameless files goes on to a private name;
    // any other refusal (no room, no right) is the answer.
    if (descriptor == -1 && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return {};
#endif
    if (descriptor == -1) {
        std::string pattern = where + (where.back() == '/' ? "" : "/") + "vdb-XXXXXX";
        do {
            descriptor = ::mkostemp(pattern.data(), O_CLOEXEC);
        } while (descriptor == -1 && errno == EINTR);
        if (descriptor == -1) return {};
        ::unlink(pattern.c_str());
    }
    TFileHandle handle(descriptor);
    ::posix_fadvise(handle.Get(), 0, 0, POSIX_FADV_SEQUENTIAL);
    return handle;
}

bool FileCreateNew(const std::string& name) {
    int descriptor;
    do {
        descriptor = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    } while (descriptor == -1 && errno == EINTR);
    TFileHandle handle(descriptor);
    return handle.IsValid();
}

int64_t FileSeek(const TFileHandle& handle, int64_t distance, int method) {
    int whence;
    switch (method) {
    case SeekFromStart: whence = SEEK_SET; break;
    case SeekFromCurrent: whence = SEEK_CUR; break;
    case SeekFromEnd: whence = SEEK_END; break;
    default: errno = EINVAL; return -1;
    }
    return ::lseek(handle.Get(), distance, whence);
}

int32_t FileRead(const TFileHandle& handle, void* buffer, int32_t count) {
    auto* bytes = static_cast<char*>(buffer);
    return TransferAll(count, 0, [&](int32_t done, std::size_t rest) { return ::read(handle.Get(), bytes + done, rest); });
}

int32_t FileWrite(const TFileHandle& handle, const void* buffer, int32_t count) {
    const auto* bytes = static_cast<const char*>(buffer);
    return TransferAll(count, 0, [&](int32_t done, std::size_t rest) { return ::write(handle.Get(), bytes + done, rest); });
}

bool FileTruncate(const TFileHandle& handle) {
    const off_t position = ::lseek(handle.Get(), 0, SEEK_CUR);
    return position != -1 && ::ftruncate(handle.Get(), position) == 0;
}

int32_t FileReadAt(const TFileHandle& handle, int64_t offset, void* buffer, int32_t count) {
    auto* bytes = static_cast<char*>(buffer);
    return TransferAll(count, offset, [&](int32_t done, std::size_t rest) {
        return ::pread(handle.Get(), bytes + done, rest, offset + done);
    });
}

namespace {

// The system's context for transfers handed over together, one per thread,
// made at the thread's first batch and given back when the thread ends. A
// system that refuses one (no room left, or no such calls) transfers span
// by span.
class TBatchContext {
public:
    static constexpr std::size_t MaxSpans = 64;

    ~TBatchContext() { Drop(); }
    aio_context_t Get() {
        if (!Tried) {
            Tried = true;
            if (::syscall(SYS_io_setup, static_cast<long>(MaxSpans), &Context) != 0) Context = 0;
        }
        return Context;
    }
    // Waits for whatever is still under way and gives the context back.
    void Drop() {
        if (Context != 0) ::syscall(SYS_io_destroy, Context);
        Context = 0;
    }

private:
    aio_context_t Context = 0;
    bool Tried = false;
};

thread_local TBatchContext Batch;

// Hands the spans to the system in batches of at most MaxSpans, then has
// `alone` transfer each span the batch did not transfer whole, so that short
// transfers, interruptions and errors come out as a transfer at that offset
// gives them. A batch the system refuses in part leaves its rest to `alone`
// too.
template <typename Span, typename Alone>
void TransferSpans(const TFileHandle& handle, std::span<Span> spans, uint16_t opcode, Alone alone) {
    std::array<bool, TBatchContext::MaxSpans> whole{};
    for (std::size_t start = 0; start < spans.size(); start += TBatchContext::MaxSpans) {
        const std::size_t n = std::min(TBatchContext::MaxSpans, spans.size() - start);
        whole.fill(false);
        const aio_context_t context = n > 1 && handle.IsValid() ? Batch.Get() : 0;
        if (context != 0) {
            std::array<iocb, TBatchContext::MaxSpans> blocks{};
            std::array<iocb*, TBatchContext::MaxSpans> list{};
            for (std::size_t i = 0; i < n; ++i) {
                const Span& span = spans[start + i];
                iocb& block = blocks[i];
                block.aio_data = i;
                block.aio_lio_opcode = opcode;
                block.aio_fildes = static_cast<uint32_t>(handle.Get());
                block.aio_buf = reinterpret_cast<uintptr_t>(span.Buffer);
                block.aio_nbytes = static_cast<uint64_t>(std::max(span.Count, 0));
                block.aio_offset = span.Offset;
                list[i] = &block;
            }
            std::size_t submitted = 0;
            while (submitted < n) {
                const long taken = ::syscall(SYS_io_submit, context, static_cast<long>(n - submitted),
                                             list.data() + submitted);
                if (taken > 0) {
                    submitted += static_cast<std::size_t>(taken);
                } else if (taken < 0 && errno == EINTR) {
                    continue;
                } else {
                    break;  // the rest goes span by span
                }
            }
            std::array<io_event, TBatchContext::MaxSpans> events{};
            for (std::size_t reaped = 0; reaped < submitted;) {
                const long got = ::syscall(SYS_io_getevents, context, 1L, static_cast<long>(submitted - reaped),
                                           events.data(), nullptr);
                if (got < 0) {
                    if (errno == EINTR) continue;
                    // Nothing more can be reaped: the context waits for its
                    // transfers before it goes, and those spans go again.
                    Batch.Drop();
                    break;
                }
                for (long k = 0; k < got; ++k) {
                    const io_event& event = events[static_cast<std::size_t>(k)];
                    const std::size_t i = static_cast<std::size_t>(event.data);
                    if (i >= n) continue;
                    Span& span = spans[start + i];
                    if (event.res == span.Count) {
                        span.Done = span.Count;
                        span.Error = 0;
                        whole[i] = true;
                    }
                }
                reaped += static_cast<std::size_t>(got);
            }
        }
        for (std::size_t i = 0; i < n; ++i)
            if (!whole[i]) alone(spans[start + i]);
    }
}

}  // namespace

void FileReadSpans(const TFileHandle& handle, std::span<TReadSpan> spans) {
    TransferSpans(handle, spans, IOCB_CMD_PREAD, [&](TReadSpan& span) {
        span.Done = FileReadAt(handle, span.Offset, span.Buffer, span.Count);
        span.Error = span.Done < 0 ? errno : 0;
    });
}

void FileWriteSpans(const TFileHandle& handle, std::span<TWriteSpan> spans) {
    TransferSpans(handle, spans, IOCB_CMD_PWRITE, [&](TWriteSpan& span) {
        span.Done = FileWriteAt(handle, span.Offset, span.Buffer, span.Count);
        span.Error = span.Done < 0 ? errno : 0;
    });
}

int32_t FileWriteAt(const TFileHandle& handle, int64_t offset, const void* buffer, int32_t count) {
    const auto* bytes = static_cast<const char*>(buffer);
    return TransferAll(count, offset, [&](int32_t done, std::size_t rest) {
        return ::pwrite(handle.Get(), bytes + done, rest, offset + done);
    });
}

bool FileSetSize(const TFileHandle& handle, int64_t size) {
    int result;
    do {
        result = ::ftruncate(handle.Get(), size);
    } while (result == -1 && errno == EINTR);
    return result == 0;
}

bool FileReserve(const TFileHandle& handle, int64_t current, int64_t size) {
    if (current < 0) {
        errno = EINVAL;
        return false;
    }
    if (size <= current) return true;
    const int result = ::posix_fallocate(handle.Get(), current, size - current);
    if (result == 0) return true;
    errno = result;
    return false;
}

bool FileReservePastEnd(const TFileHandle& handle, int64_t offset, int64_t end) {
    if (offset < 0) {
        errno = EINVAL;
        return false;
    }
    if (end <= offset) return true;
    // Space held past the end escapes the kernel's file size check, which
    // applies when the file grows: the writes that later fill it would stop
    // half-way at the limit, so the limit is checked here instead.
    if (end > FileSizeLimit()) {
        errno = EFBIG;
        return false;
    }
    int result;
    do {
        result = ::fallocate(handle.Get(), FALLOC_FL_KEEP_SIZE, offset, end - offset);
    } while (result == -1 && errno == EINTR);
    return result == 0;
}

int64_t FileSizeLimit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY ||
        limit.rlim_cur > static_cast<rlim_t>(INT64_MAX))
        return INT64_MAX;
    return static_cast<int64_t>(limit.rlim_cur);
}

int64_t FileGetSize(const TFileHandle& handle) {
    struct stat info {};
    return ::fstat(handle.Get(), &info) == 0 ? static_cast<int64_t>(info.st_size) : -1;
}

bool FileFlush(const TFileHandle& handle) { return ::fsync(handle.Get()) == 0; }

bool FileLockRegion(const TFileHandle& handle, int64_t offset, int64_t length) {
    return LockFileRange(handle.Get(), offset, length);
}

bool FileUnlockRegion(const TFileHandle& handle, int64_t offset, int64_t length) {
    return UnlockFileRange(handle.Get(), offset, length);
}

uint8_t FileIsReadOnly(const std::string& name) {
    struct stat info {};
    if (::stat(name.c_str(), &info) != 0) {
        errno = ENOENT;
        return 255;
    }
    return FileIsReadOnly(name, info.st_mode);
}

uint8_t FileIsReadOnly(const std::string& name, uint32_t mode) {
    // Read-only is a property of the file: no write permission bit, whatever
    // the caller's privileges, or a file this process may not write.
    TErrnoKeeper keep;
    if (FileModeIsReadOnly(mode) != 0) return 1;
    return ::access(name.c_str(), W_OK) == 0 ? 0 : 1;
}

uint8_t FileModeIsReadOnly(uint32_t mode) { return (mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 ? 1 : 0; }

int32_t FileAge(const std::string& name) {
    struct stat info {};
    if (::stat(name.c_str(), &info) != 0 || S_ISDIR(info.st_mode)) return -1;
    std::tm local {};
    if (::localtime_r(&info.st_mtime, &local) == nullptr) return -1;
    const int year = local.tm_year + 1900;
    if (year < 1980 || year > 2107) return -1;
    const uint32_t date = (static_cast<uint32_t>(year - 1980) << 9) | (static_cast<uint32_t>(local.tm_mon + 1) << 5) |
                          static_cast<uint32_t>(local.tm_mday);
    const uint32_t time = (static_cast<uint32_t>(local.tm_hour) << 11) | (static_cast<uint32_t>(local.tm_min) << 5) |
                          static_cast<uint32_t>(std::min(local.tm_sec, 59) / 2);
    return static_cast<int32_t>((date << 16) | time);
}

bool FileExists(const std::string& name) {
    // Decided on the file itself, not on whether its time fits a DOS
    // date-time: a file dated before 1980 exists all the same.
    struct stat info {};
    return ::stat(name.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

bool DeleteFile(const std::string& name) { return ::unlink(name.c_str()) == 0; }

bool FileRename(const std::string& oldName, const std::string& newName) {
    if (::renameat2(AT_FDCWD, oldName.c_str(), AT_FDCWD, newName.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
    // File systems without the no-replace flag: test, then rename.
    struct stat info {};
    if (::lstat(newName.c_str(), &info) == 0) {
        errno = EEXIST;
        return false;
    }
    return ::rename(oldName.c_str(), newName.c_str()) == 0;
}

void ListFiles(const std::string& pattern, std::vector<std::string>& list, bool withExtension) {
    list.clear();
    const std::size_t slash = pattern.rfind('/');
    const std::string directory = slash == std::string::npos ? "." : pattern.substr(0, slash + 1);
    const std::string mask = slash == std::string::npos ? pattern : pattern.substr(slash + 1);
    DIR* folder = ::opendir(directory.c_str());
    if (folder == nullptr) return;
    while (const dirent* entry = ::readdir(folder)) {
        const std::string name = entry->d_name;
        if (name.empty() || name[0] == '.') continue;
        if (!MatchesFileMask(name, mask)) continue;
        struct stat info {};
        if (::stat((directory + (slash == std::string::npos ? "/" : "") + name).c_str(), &info) != 0 ||
            !S_ISREG(info.st_mode))
            continue;
        list.push_back(name);
    }
    ::closedir(folder);
    std::sort(list.begin(), list.end(), LessNoCase);
    if (!withExtension) {
        for (std::string& name : list) {
            const std::size_t dot = name.rfind('.');
            if (dot != std::string::npos) name.erase(dot);
        }
    }
}

}  // namespace vesora::vdblb
