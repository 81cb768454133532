// The data root and data directory, the folder helpers and the backup name.
#include "foundation/options/data_folders.h"

#include <cmath>
#include <cstdlib>

#include "foundation/file_utils.h"
#include "foundation/folders.h"
#include "foundation/program_identity.h"
#include "foundation/text_utils.h"
#include "platform/os/formatting.h"
#include "platform/os/text_case.h"
#include "foundation/options/comun.h"
#include "foundation/options/option_record.h"

namespace vesora::Comun {
namespace {

// Turns the start mode, the option record and the monitor width into folders, file names and
// sizes. The forms without a local parameter ask IsLocalStart and pass the answer on, so both
// forms follow one rule. GetDataDirectory() also reads the process's record, which is all zeros
// until Initialize has run.
constexpr int kModuleWidth = 600;
constexpr int kModuleHeight = 440;
constexpr int kModuleMaxWidth = 900;
constexpr int kModuleMaxHeight = 700;
constexpr int kSmallMonitor = 640;

std::string LocalDataDirectory() {
    return UtilSistema::ExpandFileName("./Datos");
}

std::string WithTrailingSeparator(std::string path) {
    if (path.empty() || path.back() != '/') path += '/';
    return path;
}

// The early return keeps the difference from going negative, and covers a width of 0 for no
// monitor. At 1024 pixels the width is 600 + 192 = 792 and the height 440 + 77 (from 76.8) = 517;
// at 1280 the width reaches 920 and is cut to 900.
int Grow(int base, int monitorWidth, double share, int maximum) {
    if (monitorWidth <= kSmallMonitor) return base;
    // nearbyint rounds halves to even in the default rounding mode.
    const int grown = base + static_cast<int>(std::nearbyint((monitorWidth - kSmallMonitor) * share));
    return grown < maximum ? grown : maximum;
}

}  // namespace

bool IsLocalStart() {
    return UtilSistema::AsciiLower(UtilSistema::FirstCommandLineArgument()) == "local";
}

std::string GetDataRoot() {
    return UtilSistema::GetUserFolder(Versiones::GetDataSubfolder(),
                                      UtilSistema::TSpecialFolder::LocalAppData);
}

std::string GetDataDirectory(const TOptionRecord& record, bool local) {
    return local ? LocalDataDirectory() : record.DataFolder.Get();
}

std::string GetDataDirectory() {
    return GetDataDirectory(Options(), IsLocalStart());
}

std::string GetDefaultDataDirectory(bool local) {
    return local ? LocalDataDirectory() : UtilSistema::JoinPath(GetDataRoot(), "Datos");
}

std::string GetDefaultDataDirectory() {
    return GetDefaultDataDirectory(IsLocalStart());
}

bool IsValidDataDirectory(std::string_view folder) {
    if (Trim(folder).empty()) return false;
    return UtilSistema::CountFiles(folder, MakePackFileName()) > 0 ||
           UtilSistema::CountFiles(folder, "BD*.dat") > 0;
}

std::string MakePackFileName() {
    return Versiones::GetProgramTitle() + ".pak";
}

std::string ResolveFolder(std::string_view preferred, std::string_view fallback) {
    for (const std::string_view path : {preferred, fallback}) {
        if (Trim(path).empty()) continue;
        if (UtilSistema::DirectoryExists(path))
            return WithTrailingSeparator(UtilSistema::ExpandFileName(path));
        if (UtilSistema::PathExists(path)) {
            const std::string file = UtilSistema::ExpandFileName(path);
            // Keeps the slash, so "/data/snd/a.wav" gives "/data/snd/". Without a slash rfind
            // returns npos, npos + 1 wraps to 0 and the folder is empty.
            const std::string folder = file.substr(0, file.rfind('/') + 1);
            if (UtilSistema::DirectoryExists(folder)) return WithTrailingSeparator(folder);
        }
    }
    // The data root exists once the program runs; before the installer made
    // it, the home folder stands in.
    const std::string data = UtilSistema::ExpandFileName(UtilSistema::GetDataFolder());
    if (UtilSistema::DirectoryExists(data)) return WithTrailingSeparator(data);
    const char* home = std::getenv("HOME");
    // An unset or empty HOME ends at "/", so the result is never empty.
    return WithTrailingSeparator(home != nullptr && *home != '\0' ? std::string(home) : std::string("/"));
}

std::string SystemSoundFolder() {
    const char* variable = std::getenv("XDG_DATA_DIRS");
    const std::string folders = variable && *variable ? variable : "/usr/local/share:/usr/share";
    std::size_t start = 0;
    // The last entry ends at size(), which moves start to size() + 1 and stops the loop. For
    // "/a:/b" start runs 0, 3, 6 against a size of 5.
    while (start <= folders.size()) {
        const std::size_t end = std::min(folders.find(':', start), folders.size());
        const std::string folder = folders.substr(start, end - start);
        // Empty and relative entries are skipped, since a relative one would depend on the current
        // folder.
        if (!folder.empty() && folder[0] == '/' && UtilSistema::DirectoryExists(folder + "/sounds"))
            return UtilSistema::JoinPath(folder, "sounds");
        start = end + 1;
    }
    // Returned without a check that it exists, so callers can get a folder that is not there.
    return "/usr/share/sounds";
}

std::string BackupFileName(bool undated, TDateTime date, std::string_view prefix) {
    std::string name = std::string(prefix) + Versiones::GetProgramTitle();
    if (!undated) {
        int year, month, day;
        DecodeDate(date, year, month, day);
        // Year first and zero padding make the dated names of one prefix sort by date. When
        // undated is set, date is not read.
        name += Format(" %.4d-%.2d-%.2d", year, month, day);
    }
    return name + ".bck";
}

int DefaultModuleWidth(int monitorWidth) {
    return Grow(kModuleWidth, monitorWidth, 0.5, kModuleMaxWidth);
}

int DefaultModuleHeight(int monitorWidth) {
    return Grow(kModuleHeight, monitorWidth, 0.2, kModuleMaxHeight);
}

}  // namespace vesora::Comun
