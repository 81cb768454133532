/*
 * Finds the program's own location, the per-user folders and the machine and user names, and
 * builds normalised paths from them. GetDataFolder ties much of it together: the configured folder
 * wins, then the "local" argument decides between the program folder and the per-user one, whose
 * path goes through JoinPath and ExpandFileName. The recorded arguments are the only state kept
 * here, so SetCommandLineArguments has to run before a folder query to influence it. Failures come
 * back as fallbacks or empty strings.
 */
#include "foundation/folders.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <vector>

#include "foundation/appearance.h"
#include "foundation/program_identity.h"
#include "foundation/text_utils.h"
#include "platform/os/native_path.h"
#include "platform/os/text_case.h"

namespace vesora::UtilSistema {
namespace {

constexpr std::size_t kComputerNameLength = 15;

std::string ProgramPath() {
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : exe.string();
}

std::string SpecialFolderPath(TSpecialFolder folder) {
    const char* variable = folder == TSpecialFolder::Config ? "XDG_CONFIG_HOME" : "XDG_DATA_HOME";
    const char* fallback = folder == TSpecialFolder::Config ? "/.config" : "/.local/share";
    // The freedesktop rule: a relative value is ignored.
    if (const char* value = std::getenv(variable); value && value[0] == '/') return value;
    return HomeFolder() + fallback;
}

}  // namespace

std::string HomeFolder() {
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
    return "/";
}

std::string GetProgramFolder() {
    const std::string path = ProgramPath();
    const std::size_t slash = path.rfind('/');
    // ProgramPath is empty when the link cannot be read; the current folder then stands in.
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string GetProgramFileName(bool withExtension) {
    const std::string path = ProgramPath();
    std::string name = path.substr(path.rfind('/') + 1);
    if (!withExtension) {
        // A dot in first place belongs to the name: "tool.bin" gives "tool", while ".tool" stays
        // whole.
        const std::size_t dot = name.rfind('.');
        if (dot != std::string::npos && dot > 0) name.erase(dot);
    }
    return name;
}

namespace {

// Unset and empty differ: unset makes FirstCommandLineArgument read /proc, while a recorded empty
// list means there are no arguments.
std::optional<std::vector<std::string>>& RecordedArguments() {
    static std::optional<std::vector<std::string>> arguments;
    return arguments;
}

}  // namespace

void SetCommandLineArguments(std::vector<std::string> arguments) { RecordedArguments() = std::move(arguments); }

std::string FirstCommandLineArgument() {
    if (const auto& recorded = RecordedArguments()) return recorded->empty() ? std::string() : recorded->front();
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    std::string program, first;
    // Entries in cmdline end with a zero byte and the program's name comes first, so it is read
    // and dropped.
    std::getline(in, program, '\0');
    std::getline(in, first, '\0');
    return first;
}

std::string GetUserFolder(std::string_view subFolder, TSpecialFolder folder) {
    return GetUserFolder(subFolder, folder, FirstCommandLineArgument());
}

std::string GetUserFolder(std::string_view subFolder, TSpecialFolder folder, std::string_view firstArgument) {
    if (AsciiLower(firstArgument) == "local") return GetProgramFolder();
    const std::string special = SpecialFolderPath(folder);
    std::error_code ec;
    // Only the special folder is created here, not the sub-folder. The error code is dropped, so
    // the path is returned even when creation fails.
    std::filesystem::create_directories(special, ec);
    return Trim(subFolder).empty() ? special : JoinPath(special, subFolder);
}

std::string GetDataFolder() {
    const std::string& configured = AppearanceSettings().DataFolderOverride;
    if (!configured.empty()) return configured;
    // Only a program started with "local" keeps its files beside it.
    if (AsciiLower(FirstCommandLineArgument()) != "local")
        return GetUserFolder(Versiones::GetDataSubfolder(), TSpecialFolder::LocalAppData, "");
    return DataFolderOf(ExpandFileName(GetProgramFolder()));
}

std::string DataFolderOf(const std::string& programFolder) {
    if (access(programFolder.c_str(), W_OK) == 0) return programFolder;
    // The empty first argument keeps "local" from leading GetUserFolder back to the program folder
    // that was just found not writable.
    return GetUserFolder(Versiones::GetDataSubfolder(), TSpecialFolder::LocalAppData, "");
}

std::string JoinPath(std::string_view folder, std::string_view name) {
    std::string path = NativeDelimiters(folder);
    // Trailing separators go first so that exactly one follows the folder; "/" is emptied and
    // becomes "/" again.
    if (!path.empty()) {
        while (!path.empty() && path.back() == '/') path.pop_back();
        path += '/';
    }
    path += NativeDelimiters(name);
    path = Trim(path);
    // Doubled separators after the first character become one.
    std::string reduced;
    for (std::size_t i = 0; i < path.size(); ++i) {
        if (i > 1 && path[i] == '/' && reduced.back() == '/') continue;
        if (i == 1 && path[i] == '/' && path[0] == '/') {
            reduced += '/';
            continue;
        }
        reduced += path[i];
    }
    return ExpandFileName(reduced);
}

std::string ExpandFileName(std::string_view path) {
    std::string text(path);
    if (text.empty()) return text;
    if (text[0] != '/') {
        char buffer[PATH_MAX];
        const std::string current = getcwd(buffer, sizeof buffer) ? buffer : "/";
        text = current + (current.back() == '/' ? "" : "/") + text;
    }
    // Exactly two leading slashes mark a network path: "//srv/x" keeps both, "///x" becomes "/x".
    const bool network = text.size() > 1 && text[1] == '/' && (text.size() == 2 || text[2] != '/');
    const bool trailing = text.back() == '/';
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('/', start);
        if (end == std::string::npos) end = text.size();
        const std::string part = text.substr(start, end - start);
        // At the root ".." has nothing to remove and is dropped, so "/a/../../b" gives "/b".
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = end + 1;
    }
    std::string out = network ? "/" : "";
    for (const std::string& part : parts) out += "/" + part;
    // With no parts left the root is returned at once, before the trailing slash could be added to
    // it.
    if (out.empty() || out == "/") return network ? "//" : "/";
    if (trailing) out += '/';
    return out;
}

std::string QueryComputerName() {
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) != 0) return {};
    std::string text(name);
    // The network name: the host name without its domain, at most 15 characters.
    if (const std::size_t dot = text.find('.'); dot != std::string::npos) text.erase(dot);
    // The domain goes before this cut: "accounting-desk-07.lan" first loses ".lan", then becomes
    // "accounting-desk".
    if (text.size() > kComputerNameLength) text.resize(kComputerNameLength);
    return text;
}

std::string QueryUserName() {
    std::vector<char> buffer(16384);
    passwd entry;
    passwd* result = nullptr;
    // An unknown user gives 0 with a null result, so both are tested. The entry's strings live in
    // buffer and are copied into the returned string before it goes.
    if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &result) != 0 || !result) return {};
    return result->pw_name ? result->pw_name : "";
}

}  // namespace vesora::UtilSistema
