// The names of the database tables by module and by table index, the
// program's temporary folder, and the key and password of the enciphered
// tables (derived at run time from the built-in settings).
#pragma once

#include <string>

namespace vesora::Constantes {

// 2 "BdDirecc", 3 "BdAvisos", 4 "BdTareas", 5 "BdFichas", 6 "BdDiario";
// empty for any other module number.
std::string GetModuleTableName(int module);
// 0 "BdDirecc" .. 13 "BdCategorias" (7 has none); empty for another index.
std::string GetTableName(int index);

// The data root's "Temp" folder.
std::string GetTempFolder();
// Empties the temporary folder when it exists, else creates it (one level).
void PrepareTempFolder();
// Deletes every file of the temporary folder; sub-folders stay.
void EmptyTempFolder();
// Empties and removes the temporary folder; it stays when something is left.
void RemoveTempFolder();

// The database of the data folder that vesora-server offers to the server
// edition's programs: the installer names it in the server's configuration,
// the program opens it by this name.
inline constexpr const char* ServerDatabaseName = "VadovuDovMU";

// The 14-byte key that enciphers the table password and the stored server
// password.
std::string BuildTableKey();
// The 9-character password of the enciphered tables.
std::string GetTablePassword();

}  // namespace vesora::Constantes
