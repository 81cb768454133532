// What the exchange code shares: the module tables it accepts, the tables
// that travel with each module, the copy of a table's structure into another
// folder, and the access to the password key and token by role.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "foundation/util_vdb.h"

namespace vesora {
class TDataSet;
class TFormModuloDatos;
class TVdbTable;
}  // namespace vesora

namespace vesora::Exchange {

// The module's lookup tables that an export archive carries, in archive order;
// empty for a module that has no own-format exchange (only 2 to 6 have one).
const std::vector<std::string>& AuxiliaryTables(int module);

// The access password as the exchange sees it: whether one is set (the
// option record's flag), its stored token, and the key that enciphers
// titles and typed codes. The program fills it from its options; tests
// give their own.
struct TAccessSecurity {
    bool PasswordSet = false;
    std::string Token;
    std::string Key;
};
// The program's own: the option flag, the token and the password key.
TAccessSecurity ProgramAccessSecurity();

// A table component on a folder (a directory path as database name) or on a
// named database, closed.
std::unique_ptr<TVdbTable> MakeTable(const std::string& sessionName, const std::string& database,
                                     const std::string& tableName);

// Creates, in folder, an empty table of the source's name with its field and
// index definitions and its settings (locale, versions, encryption and
// password, description, page and block sizes, last autoincrement value,
// full-text fields); full-text word lists keep the engine's defaults. The
// copy is returned closed, on database when one is named (a database
// component of that folder), else on the folder itself.
std::unique_ptr<TVdbTable> CreateStructureCopy(TVdbTable& source, const std::string& folder,
                                               const std::string& database = "");

// The data folder of the module's data database.
std::string DataFolder(TFormModuloDatos& module);

// A pending insert or edit of the dataset is cancelled.
void CancelPending(TDataSet& dataSet);

// The data module's datasets an import writes, open and unfiltered for its
// length; each comes back as it was (open or closed, filter, record), a
// pending change cancelled, whichever way the import ends.
class TBorrowedDataSets {
public:
    TBorrowedDataSets(TFormModuloDatos& data, std::vector<std::string> names);
    ~TBorrowedDataSets();
    TBorrowedDataSets(const TBorrowedDataSets&) = delete;
    TBorrowedDataSets& operator=(const TBorrowedDataSets&) = delete;
    // Cancels the pending change of every one (a failed record).
    void CancelPending();

private:
    TFormModuloDatos& data_;
    std::vector<std::string> names_;
    std::vector<UtilVdb::trParamBd> saved_;
};

// The three files of a table, in archive order.
inline constexpr const char* kTableExtensions[] = {".dat", ".idx", ".blb"};
// Appends the path of each file of the table that lies in folder, in the
// order above; names match without case.
void AddExistingTableFiles(const std::string& folder, const std::string& tableName, std::vector<std::string>& files);

// Whether the cipher of the archive's blocks takes the token as its key (2
// to 16 bytes); a longer access password cannot protect an archive.
bool IsUsableArchivePassword(const std::string& token);
inline constexpr const char* kPasswordTooLongText =
    "Le mot de passe d'accès est trop long pour protéger un fichier exporté (16 octets au plus). "
    "Choisissez un mot de passe plus court ou exportez sans protection.";

}  // namespace vesora::Exchange
