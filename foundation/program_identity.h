// Who the program is: its title and version, the maker's name and web pages,
// and the folders named after them. The title, the version's leading
// characters and the maker texts are kept enciphered in the built-in settings
// and deciphered with the maker key at run time.
#pragma once

#include <cstdint>
#include <string>
#include <variant>

namespace vesora::Versiones {

// "2012 (v1.10)": the year text and the version number.
std::string GetVersionText();
std::string GetYearText();  // "2012"
// "Vesora": names the single-instance lock and is shown in captions.
std::string GetProgramTitle();
std::string GetCaptionTitle();
// "Ulx/VesoraFra": the data root below the local application-data folder.
std::string GetDataSubfolder();

}  // namespace vesora::Versiones

namespace vesora::QelSoft {

// The 12-byte key that opens the maker texts.
std::string GetMakerKey();
std::string GetMakerName();
std::string GetMakerFolderName();
std::string GetWebSiteBase();
std::string GetWebSite();
std::string GetContactPage();
std::string GetNewsPage();
std::string GetDownloadsPage();

// The program-files folder has no meaning on this system: always empty.
std::string GetProgramFilesDir();
// The shared folder: with belowProgramFiles the program-files form
// (program-files folder / maker folder / "Shared"); otherwise the program
// folder's sibling "Shared" when it exists, else the program-files form when
// that exists, else the current folder; always expanded.
std::string Carpeta_Compartida(bool belowProgramFiles);

// The configuration tree kept in the registry elsewhere lives in one INI
// file, $XDG_CONFIG_HOME/Ulx/Vesora.ini. A registry key is a section named
// root + "\" + key path ("[HKEY_CURRENT_USER\Software\Ulx]"), a value one
// "name=value" line: "dword:0000001f" is a 32-bit number, "hex:de,ad" binary
// bytes, anything else (double quotes removed when they enclose it) a text.
// Section and value names compare without case.
enum class TRegistryRoot { CurrentUser, LocalMachine };
using TRegistryValue = std::variant<std::string, std::int32_t>;

std::string RegistryFilePath();
// A text or binary value gives a text, a number an integer. A key that
// cannot be opened raises vesora::Exception with the system's message; a
// missing value or another type raises one with the message for a
// configuration key that could not be read.
TRegistryValue ReadRegistryValue(TRegistryRoot root, const std::string& keyPath, const std::string& valueName);

}  // namespace vesora::QelSoft
