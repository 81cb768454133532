// Titles, edition, data directory and start-up password of the common unit.
#include "foundation/options/program_start.h"

#include <algorithm>
#include <cstdint>
#include <variant>

#include "engine/core/data_engine.h"
#include "foundation/cipher_envelope.h"
#include "foundation/program_identity.h"
#include "foundation/options/comun.h"
#include "foundation/options/data_folders.h"
#include "foundation/options/option_store.h"
#include "foundation/message_boxes.h"
#include "platform/os/formatting.h"

namespace vesora::Comun {
namespace {

constexpr int kPasswordTries = 2;

struct TStartState {
    bool ServerEdition = false;
    std::string ServerUser;
    std::string PasswordCache;
};

// The function-local static is built at the first call, so the accessors work even when called
// during another unit's static initialisation.
TStartState& State() {
    static TStartState state;
    return state;
}


}  // namespace

std::string GetProgramTitle() { return Versiones::GetProgramTitle(); }

std::string GetDisplayTitle(bool plainOnly) {
    std::string title = GetProgramTitle();
    if (IsServerEdition() && !plainOnly) title += " [" + ServerUserName() + "]";
    return title;
}

bool IsServerEdition() { return State().ServerEdition; }
void SetServerEdition(bool on) { State().ServerEdition = on; }

bool ServerEditionSetting() {
    try {
        const QelSoft::TRegistryValue value =
            QelSoft::ReadRegistryValue(QelSoft::TRegistryRoot::CurrentUser, "Software\\Ulx\\Vesora", "ServerEdition");
        // A value of another type, such as a text, gives a null pointer here and counts as off.
        const auto* number = std::get_if<std::int32_t>(&value);
        return number != nullptr && *number != 0;
    } catch (...) {
        // A failed read must not stop the start, so it answers like a missing value.
        return false;
    }
}
std::size_t ScanCacheBytesSetting() {
    constexpr std::size_t megabyte = std::size_t{1} << 20;
    constexpr std::int64_t most = 4096;
    // -1 marks "no usable value", which keeps it apart from a configured 0.
    std::int64_t megabytes = -1;
    try {
        const QelSoft::TRegistryValue value =
            QelSoft::ReadRegistryValue(QelSoft::TRegistryRoot::CurrentUser, "Software\\Ulx\\Vesora", "ScanCacheMB");
        if (const auto* number = std::get_if<std::int32_t>(&value)) {
            // The dword is taken as unsigned: a stored 0xFFFFFFFF becomes 4294967295 and is later
            // capped, instead of turning into -1 and selecting the default.
            megabytes = static_cast<std::uint32_t>(*number);
        } else if (const auto* text = std::get_if<std::string>(&value);
                   text != nullptr && !text->empty() && text->size() <= 9 &&
                   std::all_of(text->begin(), text->end(), [](char c) { return c >= '0' && c <= '9'; })) {
            // The test above lets through at most nine digits and no sign, so the conversion can
            // neither fail nor overflow.
            megabytes = std::stoll(*text);
        }
    } catch (...) {
    }
    if (megabytes < 0) return DefaultKeptScanBlockBytes;
    // The cap comes before the multiplication, which bounds the product at 4096 * 1048576 =
    // 4294967296 bytes.
    return static_cast<std::size_t>(std::min(megabytes, most)) * megabyte;
}

const std::string& ServerUserName() { return State().ServerUser; }
void SetServerUserName(const std::string& name) { State().ServerUser = name; }

bool ChooseDataDirectory(const TFolderBrowser& browse) {
    TOptionRecord& record = Options();
    // The directory is checked again after each choice, so an invalid pick brings the error box
    // back. The record takes the pick before it is checked, but the file is written only once the
    // loop ends.
    while (!IsValidDataDirectory(GetDataDirectory())) {
        Avisos::CurrentBoxes().ShowMessageBox(
            "", Format("%s ne peut pas trouver les données dans le répertoire suivant :\r\r%s",
                       Versiones::GetCaptionTitle().c_str(), GetDataDirectory().c_str()),
            Avisos::mkError);
        std::string chosen;
        if (!browse("Sélectionnez le répertoire de données du programme", GetDefaultDataDirectory(), chosen))
            return false;
        record.DataFolder.Set(chosen);
    }
    SaveOptions();
    return true;
}

// The first handler also covers reconnect: if that throws after a folder was chosen and saved, the
// default folder replaces it in the record. This fallback is not saved here, so it changes the
// record in memory only.
bool CheckDataDirectory(const TFolderBrowser& browse, const std::function<void()>& reconnect) {
    try {
        if (IsValidDataDirectory(GetDataDirectory())) return true;
        if (!ChooseDataDirectory(browse)) return false;
        reconnect();
        return true;
    } catch (...) {
    }
    std::string fallback = GetDefaultDataDirectory();
    if (fallback.size() > 255) fallback.resize(255);
    try {
        Options().DataFolder.Set(fallback);
    } catch (...) {
        return false;
    }
    return IsValidDataDirectory(fallback);
}

bool AskPasswordAtStart(const std::string& caption, const std::string& expectedToken, bool ask,
                        const TPasswordPrompt& prompt) {
    // Cleared before the prompt, so that a refused or skipped prompt leaves no copy from an
    // earlier entry behind.
    ClearPasswordCache();
    if (!ask) return true;
    std::string typed;
    const std::string key = GetPasswordKey();
    if (!prompt(caption, expectedToken, key, kPasswordTries, typed)) return false;
    // The inner layer uses the password key and the outer one the cache key. GetPasswordToken
    // takes off just the outer layer, so the order must stay or it would no longer return a token
    // under the password key.
    State().PasswordCache = Seguridad::Encripta(Seguridad::Encripta(typed, key), GetCacheKey());
    return true;
}

std::string GetPasswordToken() {
    const std::string& cache = State().PasswordCache;
    if (!cache.empty()) return Seguridad::Desencripta(cache, GetCacheKey());
    return OptionStore().ReadStoredPasswordToken();
}

bool PasswordEnteredAtStart() { return !State().PasswordCache.empty(); }

void ClearPasswordCache() { State().PasswordCache.clear(); }

}  // namespace vesora::Comun
