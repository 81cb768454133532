// Where the program and its files are: the program's own folder, the per-user
// folders, the data folder, and the path helpers every file operation uses.
// Paths are native ("/" between folders); texts written with "\" are accepted
// and converted. Nothing here raises for a missing folder: callers check.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vesora::UtilSistema {

// The per-user folders the system asks for: local application data
// ($XDG_DATA_HOME, by default ~/.local/share) and configuration
// ($XDG_CONFIG_HOME, by default ~/.config).
enum class TSpecialFolder { LocalAppData, Config };

// The user's home folder ($HOME, else the account's).
std::string HomeFolder();

// The folder of the program file, without a trailing "/".
std::string GetProgramFolder();
// The program file's name without folder, with or without its extension.
std::string GetProgramFileName(bool withExtension);

// The program's first command-line argument ("" when there is none): of the
// arguments the program entry recorded, else of the process's command line.
std::string FirstCommandLineArgument();
// The arguments after the program's name, as the program entry received them.
void SetCommandLineArguments(std::vector<std::string> arguments);
// When the first argument, in lower case, is "local": the program folder (the
// sub-folder is not added). Otherwise the special folder, created when it is
// missing, joined with subFolder when that is not blank.
std::string GetUserFolder(std::string_view subFolder, TSpecialFolder folder);
std::string GetUserFolder(std::string_view subFolder, TSpecialFolder folder, std::string_view firstArgument);

// The folder of the error log, the position memory and the user spell folder:
// the configured folder (AppearanceSettings().DataFolderOverride) when set,
// else the data root; for a program started with "local" its own folder, or
// the data root when that folder is not writable.
std::string GetDataFolder();
// That folder for a program in programFolder, without the configured one.
std::string DataFolderOf(const std::string& programFolder);

// folder + one "/" + name (name alone when folder is empty), trimmed of blanks,
// doubled separators after the first character reduced to one (a leading "//"
// stays), expanded to a full path.
std::string JoinPath(std::string_view folder, std::string_view name);
// The full path: relative to the current folder, "." and ".." resolved; a
// trailing "/" and a leading "//" stay.
std::string ExpandFileName(std::string_view path);

// The computer's network name (at most 15 characters) and the user's login
// name; empty on failure.
std::string QueryComputerName();
std::string QueryUserName();

}  // namespace vesora::UtilSistema
