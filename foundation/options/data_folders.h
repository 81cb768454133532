// Where the program's data live: the data root, the data directory and the
// test of a folder that holds data; the folders other options default to; the
// backup archive's name and the default size of module windows.
//
// The data root is the per-user folder "Ulx/VesoraFra" below the local
// application-data folder, or the program's folder when the program was
// started with "local" as its first argument (in any case). Every function
// that depends on that switch has a form that takes it, for tests.
#pragma once

#include <string>
#include <string_view>

#include "platform/os/date_time.h"

namespace vesora {
struct TOptionRecord;
}

namespace vesora::Comun {

// True when the first command-line argument is "local" in any case.
bool IsLocalStart();
std::string GetDataRoot();

// The data directory: with "local" ".\Datos" expanded against the current
// folder; otherwise the option record's data folder.
std::string GetDataDirectory(const TOptionRecord& record, bool local);
std::string GetDataDirectory();
// The folder a fresh data directory lives in, where the installer puts the
// tables: with "local" ".\Datos" expanded; otherwise the data root's "Datos".
std::string GetDefaultDataDirectory(bool local);
std::string GetDefaultDataDirectory();
// Not empty, and holding the data pack or at least one plain file matching
// "BD*.dat" (names compared without case).
bool IsValidDataDirectory(std::string_view folder);
// The data pack's file name: the program title and ".pak".
std::string MakePackFileName();

// The first of the two that names an existing folder (a path naming an
// existing file gives its folder), else the program's data folder (the home
// folder while that does not exist yet); expanded,
// with a trailing "/".
std::string ResolveFolder(std::string_view preferred, std::string_view fallback);

// The folder of the desktop's sound theme (the first "sounds" folder of the
// XDG data folders), the default of the sound files' folder.
std::string SystemSoundFolder();

// The archives' names start with the French word; archives made before
// carry the English one and are still recognised.
inline constexpr std::string_view kBackupPrefix = "Sauvegarde ";
inline constexpr std::string_view kOldBackupPrefix = "Backup ";

// "Sauvegarde Vesora.bck", or with the date "Sauvegarde Vesora 2012-03-05.bck".
std::string BackupFileName(bool undated, TDateTime date, std::string_view prefix = kBackupPrefix);

// The default size of a module window on a monitor of the given width: 600 x
// 440 up to 640 pixels, growing by half (width) and a fifth (height) of the
// pixels beyond, rounded half to even, to at most 900 x 700.
int DefaultModuleWidth(int monitorWidth);
int DefaultModuleHeight(int monitorWidth);

}  // namespace vesora::Comun
