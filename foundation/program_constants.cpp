/*
 * Supplies the names of the database tables, looks after a temporary folder in the user's local
 * application data, and derives the password of the tables. The folder functions share no stored
 * path: each asks GetTempFolder again, and both preparing and removing the folder go through
 * EmptyTempFolder. The password is computed on each call, by deciphering built-in bytes under a
 * key that is itself enciphered from built-in settings.
 */
#include "foundation/program_constants.h"

#include <sys/stat.h>
#include <unistd.h>

#include "foundation/cipher_envelope.h"
#include "foundation/file_utils.h"
#include "foundation/folders.h"
#include "foundation/program_identity.h"
#include "platform/os/built_in_settings.h"

namespace vesora::Constantes {
std::string GetModuleTableName(int module) {
    switch (module) {
        case 2: return "BdDirecc";
        case 3: return "BdAvisos";
        case 4: return "BdTareas";
        case 5: return "BdFichas";
        case 6: return "BdDiario";
        default: return {};
    }
}

// Positions here are not the module numbers above: BdDirecc is module 2 but index 0. Index 7 gives
// an empty name, as does an index out of range.
std::string GetTableName(int index) {
    static const char* const names[] = {"BdDirecc",    "BdAvisos", "BdTareas",       "BdFichas",     "BdDiario",
                                        "BdHistorial", "BdFavoritos", "",            "BdMsgUsr",     "BdGrupos",
                                        "BdFichasGrupos", "BdEventosImg", "BdNoticias", "BdCategorias"};
    if (index < 0 || index >= static_cast<int>(std::size(names))) return {};
    return names[index];
}

std::string GetTempFolder() {
    return UtilSistema::JoinPath(
        UtilSistema::GetUserFolder(Versiones::GetDataSubfolder(), UtilSistema::TSpecialFolder::LocalAppData), "Temp");
}

void PrepareTempFolder() {
    const std::string folder = GetTempFolder();
    if (UtilSistema::DirectoryExists(folder))
        EmptyTempFolder();
    else
        mkdir(folder.c_str(), 0777);
}

void EmptyTempFolder() {
    const std::string folder = GetTempFolder();
    if (UtilSistema::DirectoryExists(folder)) UtilSistema::DeleteFilesByMask(folder, "*.*");
}

void RemoveTempFolder() {
    const std::string folder = GetTempFolder();
    if (!UtilSistema::DirectoryExists(folder)) return;
    // rmdir removes only an empty directory, so the files have to go first.
    EmptyTempFolder();
    rmdir(folder.c_str());
}

std::string BuildTableKey() {
    // Takes up to 14 characters from the second one on.
    return Seguridad::Encripta(settings::kTableKeySource.substr(1, 14), settings::kTableKeyCipherKey);
}

std::string GetTablePassword() {
    const auto& cipher = settings::kTablePasswordCipher;
    return Seguridad::Desencripta(std::string(reinterpret_cast<const char*>(cipher), std::size(cipher)),
                                  BuildTableKey());
}

}  // namespace vesora::Constantes
