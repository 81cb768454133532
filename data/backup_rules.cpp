/*
 * Checks whether a backup archive may be opened and puts its tables back in the data folder. An
 * archive's title is the enciphered file name followed by a token as it stands; the access check
 * deciphers the name, then takes the token as the cipher key, asking for a password when it
 * differs from the current one. The restore unpacks into a staging folder and swaps the tables in
 * by renaming, so that a failure can be rolled back.
 */
#include "data/backup_rules.h"

#include <filesystem>
#include <vector>

#include "data/data_pack.h"
#include "foundation/cipher_envelope.h"
#include "foundation/options/data_folders.h"
#include "foundation/program_identity.h"

namespace vesora::HacerBackup {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kExtension = ".bck";

}  // namespace

std::int64_t VolumeSize(std::string_view folder) {
    // Leading blanks are skipped: " b:\x" gives start 1 and drive b, hence the floppy size, while
    // "c:\x", "a" and an empty text give 0.
    const auto start = folder.find_first_not_of(" \t");
    if (start == std::string_view::npos || folder.size() < start + 2 || folder[start + 1] != ':') return 0;
    const char drive = folder[start];
    return drive == 'a' || drive == 'A' || drive == 'b' || drive == 'B' ? kFloppyVolumeSize : 0;
}

std::string ArchiveTitle(const std::string& fileName, const std::string& token, const std::string& key) {
    return Seguridad::Encripta(fileName, key) + token;
}

TArchiveAccess CheckArchiveAccess(const std::string& title, const std::string& currentToken,
                                  const std::string& key, const Comun::TPasswordPrompt& prompt,
                                  std::string& cipherKey) {
    if (title.empty()) return aaNotRecognised;
    const std::string deciphered = Seguridad::Desencripta(title, key);
    const auto carries = [&deciphered](std::string_view prefix) {
        return deciphered.find(std::string(prefix) + Versiones::GetProgramTitle()) != std::string::npos ||
               deciphered.find(std::string(prefix) + "Vesora") != std::string::npos;
    };
    if (!carries(Comun::kBackupPrefix) && !carries(Comun::kOldBackupPrefix)) return aaNotRecognised;
    const auto at = deciphered.find(kExtension);
    if (at == std::string::npos) return aaNotRecognised;
    // The offset was found in the deciphered text but cuts the raw title, so this relies on the
    // cipher keeping the length of the name.
    const std::string token = title.substr(at + kExtension.size());
    if (!token.empty() && token != currentToken) {
        std::string typed;
        // Without a prompt a differing token is refused, and cipherKey is left untouched.
        if (!prompt || !prompt("Accès à la sauvegarde", token, key, 2, typed)) return aaRefused;
    }
    cipherKey = token;
    return aaAllowed;
}

bool RestoreDataDirectory(TBackupFile& file, const std::string& archive, const std::string& dataFolder) {
    const fs::path data = fs::path(dataFolder).lexically_normal();
    // With a trailing separator the path has no file name, so "/v/datos/" and "/v/datos" both give
    // "/v/datos", staged in "/v/.datos.restauration".
    const fs::path folder = data.has_filename() ? data : data.parent_path();
    const fs::path staging = folder.parent_path() / ("." + folder.filename().string() + ".restauration");
    std::error_code ec;
    fs::remove_all(staging, ec);
    // Also false when the folder already exists, so a leftover that could not be removed stops the
    // restore before any table is touched.
    if (!fs::create_directories(staging, ec)) return false;
    struct TSwap {
        fs::path Staged, Target, Kept;
        bool Moved = false, Placed = false;
    };
    std::vector<TSwap> swaps;
    bool ok = false;
    try {
        file.RestoreMode = rmAll;
        file.RestoreFullPath = false;
        if (file.Restore(archive, staging.string())) {
            const auto names = PackDatos::ListTableFiles(staging.string(), Comun::MakePackFileName());
            ok = !names.empty();
            for (const std::string& name : names)
                swaps.push_back({staging / name, folder / name, folder / ("." + name + ".ancien")});
            for (TSwap& swap : swaps) {
                if (!ok) break;
                if (fs::exists(swap.Target)) {
                    fs::rename(swap.Target, swap.Kept, ec);
                    if (ec) ok = false;
                    // Moved and Placed record which renames succeeded, so the rollback undoes just
                    // those.
                    swap.Moved = !ec;
                }
                if (!ok) break;
                fs::rename(swap.Staged, swap.Target, ec);
                if (ec) ok = false;
                swap.Placed = !ec;
            }
        }
    } catch (...) {
        ok = false;
    }
    for (TSwap& swap : swaps) {
        if (ok) {
            if (swap.Moved) fs::remove(swap.Kept, ec);
            continue;
        }
        // The new table goes first to free the name for the kept one.
        if (swap.Placed) fs::remove(swap.Target, ec);
        if (swap.Moved) fs::rename(swap.Kept, swap.Target, ec);
    }
    fs::remove_all(staging, ec);
    return ok;
}

}  // namespace vesora::HacerBackup
