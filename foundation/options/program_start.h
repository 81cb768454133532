// The start-up helpers of the common-commands unit: the program's titles,
// the edition switch, the data directory check with its folder browser, the
// access password asked at start and the in-memory copy it leaves.
//
// The password typed at start is kept only in memory, enciphered twice (under
// the password key, then under the cache key): the access-password token
// every later prompt compares with is read from it while it is set, from the
// option record otherwise.
//
// The dialogs these helpers show (the folder browser, the password prompt)
// are handed in by the caller, so that the rules run without a display.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace vesora::Comun {

std::string GetProgramTitle();
// The title; in the server edition and unless plainOnly, followed by
// " [user]" for the user connected to the data server.
std::string GetDisplayTitle(bool plainOnly);

// The server (multi-user) edition. Off by default; the program turns it on
// from its settings or its command line.
bool IsServerEdition();
void SetServerEdition(bool on);
// The settings file's switch: the value "ServerEdition" (a number, not 0 for
// on) of the section "[HKEY_CURRENT_USER\Software\Ulx\Vesora]" of
// $XDG_CONFIG_HOME/Ulx/Vesora.ini; off when the file, the section or the
// value is missing or is not a number.
bool ServerEditionSetting();
// The memory an enciphered table may keep of the plain blocks its scans
// deciphered, in bytes: the value "ScanCacheMB" of that same section, in
// megabytes (a dword or a decimal number, 0 keeping none, at most 4096);
// 64 MB when the file, the section or the value is missing or not a number.
std::size_t ScanCacheBytesSetting();
// The user connected to the data server ("" when none).
const std::string& ServerUserName();
void SetServerUserName(const std::string& name);

// The common folder browser: true and the chosen folder when the user
// confirmed; false when cancelled.
using TFolderBrowser =
    std::function<bool(const std::string& title, const std::string& initialFolder, std::string& chosen)>;

// While the data directory is not valid: the error box, then the folder
// browser on the default data directory. Cancelled: false, nothing saved.
// A valid folder chosen: stored in the option record, the record saved, true.
bool ChooseDataDirectory(const TFolderBrowser& browse);
// True when a valid data directory is in use; otherwise asks for one and,
// when one was chosen, runs reconnect (the data module's databases follow
// it). Any error on the way sets the record's data folder to the default
// data directory and answers whether that one is valid, without asking.
bool CheckDataDirectory(const TFolderBrowser& browse, const std::function<void()>& reconnect);

// The access-password prompt: true and the typed text when accepted.
using TPasswordPrompt = std::function<bool(const std::string& caption, const std::string& expectedToken,
                                           const std::string& key, int tries, std::string& typed)>;
// With ask off the in-memory copy is cleared and the answer is true.
// Otherwise the prompt runs with 2 tries; false when the user gave up; on
// success the copy is kept and the answer is true.
bool AskPasswordAtStart(const std::string& caption, const std::string& expectedToken, bool ask,
                        const TPasswordPrompt& prompt);
// The access-password token: from the in-memory copy when set, else the one
// stored in the option record ("" when none).
std::string GetPasswordToken();
bool PasswordEnteredAtStart();
void ClearPasswordCache();

}  // namespace vesora::Comun
