// Delimiter conversion and case-insensitive resolution of paths.
#include "platform/os/native_path.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <sys/stat.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>
#include <unistd.h>
#include <vector>

namespace vesora {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// An absolute path with forward delimiters only and no empty, "." or ".."
// name, whose normal form is itself less a trailing delimiter.
bool IsPlainAbsolute(std::string_view path) {
    if (path.empty() || path.front() != '/' || path.find('\\') != std::string_view::npos) return false;
    std::size_t start = 1;
    while (start < path.size()) {
        const std::size_t end = std::min(path.find('/', start), path.size());
        const std::string_view name = path.substr(start, end - start);
        if (name.empty() || name == "." || name == "..") return false;
        start = end + 1;
    }
    return true;
}

// Whether anything is under the path, what is there (links not followed)
// recorded in `look` when asked for.
bool Exists(const std::string& path, TPathLook* look = nullptr) {
    struct stat info {};
    const bool found = ::lstat(path.c_str(), &info) == 0;
    if (look == nullptr) return found;
    *look = {.Looked = true};
    if (found)
        *look = {.Looked = true,
                 .Mode = static_cast<uint32_t>(info.st_mode),
                 .Device = static_cast<uint64_t>(info.st_dev),
                 .Inode = static_cast<uint64_t>(info.st_ino),
                 .ChangeSeconds = static_cast<int64_t>(info.st_ctim.tv_sec),
                 .ChangeNanoseconds = static_cast<int64_t>(info.st_ctim.tv_nsec)};
    return found;
}

// The entry of the directory whose name folds to `folded`. Several
// spellings of one name are possible on Linux: the least in byte order is
// taken, so the choice does not depend on the directory's order. The folder
// is read straight from its descriptor: a successful open already tells that
// it is there, and the stream a listing usually goes through would ask for
// its size once more.
struct TSpelling {
    bool Listed = false;  // the folder could be opened
    std::string Name;     // empty when no entry matches
};

TSpelling FindSpelling(const std::string& directory, const std::string& folded) {
    TSpelling result;
    int folder;
    do {
        folder = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC);
    } while (folder == -1 && errno == EINTR);
    if (folder == -1) return result;
    result.Listed = true;
    constexpr std::size_t BufferSize = 32768;
    const auto buffer = std::make_unique_for_overwrite<char[]>(BufferSize);
    for (;;) {
        const ssize_t got = ::getdents64(folder, buffer.get(), BufferSize);
        if (got == -1 && errno == EINTR) continue;
        if (got <= 0) break;
        for (ssize_t at = 0; at < got;) {
            const auto* entry = reinterpret_cast<const dirent64*>(buffer.get() + at);
            at += entry->d_reclen;
            const std::string_view name = entry->d_name;
            if (name == "." || name == "..") continue;
            if (FoldNameCase(name) != folded) continue;
            if (result.Name.empty() || name < result.Name) result.Name = name;
        }
    }
    ::close(folder);
    return result;
}

std::string Resolve(std::string_view path, bool keepLast, TPathLook* look = nullptr) {
    if (look != nullptr) *look = {};
    const std::string native = NativePath(path);
    if (native.empty() || native == "/") return native;
    if (!keepLast && Exists(native, look)) return native;
    // Past here the look tells only of a path found in no spelling.
    if (look != nullptr) *look = {};
    // Mostly the folder exists as spelled and only the last name is to be
    // found (or made): one look at the folder, not one per name above it.
    if (const std::size_t slash = native.rfind('/'); slash != std::string::npos && slash > 0) {
        const std::string folder = native.substr(0, slash);
        if (keepLast) {
            if (Exists(folder)) return native;
        } else if (const TSpelling spelling = FindSpelling(folder, FoldNameCase(native.substr(slash + 1)));
                   spelling.Listed) {
            if (spelling.Name.empty() && look != nullptr) *look = {.Looked = true, .Mode = 0};
            return spelling.Name.empty() ? native : folder + "/" + spelling.Name;
        }
        // A folder not there as spelled (or that cannot be read): name by
        // name below.
    }

    std::vector<std::string> parts;
    for (std::size_t start = 1; start <= native.size();) {
        const std::size_t end = std::min(native.find('/', start), native.size());
        parts.emplace_back(native.substr(start, end - start));
        start = end + 1;
    }
    std::string resolved;
    bool missing = false;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const std::string& part = parts[i];
        const std::string exact = resolved + "/" + part;
        const bool last = i + 1 == parts.size();
        if (missing || (last && keepLast) || Exists(exact)) {
            resolved = exact;
            continue;
        }
        const std::string spelling = FindSpelling(resolved.empty() ? "/" : resolved, FoldNameCase(part)).Name;
        if (spelling.empty()) {
            missing = true;
            if (look != nullptr && !keepLast) *look = {.Looked = true, .Mode = 0};
            resolved = exact;
        } else {
            resolved += "/" + spelling;
        }
    }
    return resolved;
}

}  // namespace

std::string NativeDelimiters(std::string_view path) {
    std::string text(path);
    std::replace(text.begin(), text.end(), '\\', '/');
    return text;
}

std::string NativePath(std::string_view path) {
    while (!path.empty() && IsBlank(path.front())) path.remove_prefix(1);
    while (!path.empty() && IsBlank(path.back())) path.remove_suffix(1);
    if (path.empty()) return {};
    // Most paths come absolute and already in normal form: as they stand.
    if (IsPlainAbsolute(path)) {
        if (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
        return std::string(path);
    }
    std::filesystem::path native(NativeDelimiters(path));
    if (native.is_relative()) {
        std::error_code ignored;
        native = std::filesystem::current_path(ignored) / native;
    }
    std::string result = native.lexically_normal().string();
    while (result.size() > 1 && result.back() == '/') result.pop_back();
    return result;
}

std::string ResolvePathNoCase(std::string_view path) { return Resolve(path, false); }

std::string ResolvePathNoCase(std::string_view path, TPathLook& look) { return Resolve(path, false, &look); }

std::string ResolveParentNoCase(std::string_view path) { return Resolve(path, true); }

std::string FoldNameCase(std::string_view name) {
    std::string folded;
    folded.reserve(name.size());
    const auto* bytes = reinterpret_cast<const uint8_t*>(name.data());
    const auto length = static_cast<int32_t>(name.size());
    int32_t offset = 0;
    while (offset < length) {
        const int32_t start = offset;
        UChar32 character;
        U8_NEXT(bytes, offset, length, character);
        if (character < 0) {
            folded.append(name.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(offset - start)));
            continue;
        }
        const UChar32 lower = u_foldCase(character, U_FOLD_CASE_DEFAULT);
        uint8_t buffer[U8_MAX_LENGTH];
        int32_t written = 0;
        U8_APPEND_UNSAFE(buffer, written, lower);
        folded.append(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(written));
    }
    return folded;
}

bool EqualNamesNoCase(std::string_view a, std::string_view b) { return FoldNameCase(a) == FoldNameCase(b); }

}  // namespace vesora
