// The tables each module's exchange carries and the structure copy that an
// export archive holds in place of the module's whole table.
#include "exchange/exchange_tables.h"

#include <filesystem>
#include <map>

#include "foundation/folders.h"
#include "platform/db/dataset.h"
#include "platform/os/native_path.h"
#include "platform/os/text_case.h"

#include "data/data_module.h"
#include "engine/components/database_component.h"
#include "engine/components/table_component.h"
#include "foundation/options/comun.h"
#include "foundation/options/option_record.h"
#include "foundation/options/option_store.h"
#include "foundation/options/program_start.h"

namespace vesora::Exchange {

// The reference points to static data, so it stays valid for the whole run and callers may keep
// it. A module not in the map, say 7, gets the shared empty list rather than an error.
const std::vector<std::string>& AuxiliaryTables(int module) {
    static const std::map<int, std::vector<std::string>> tables = {
        {2, {"BdGrupos", "BdCategorias", "BdPaises", "BdDireccCampos", "BdDireccSaludos", "BdDireccSufijos"}},
        {3, {"BdEventosImg"}},
        {4, {"BdEventosImg"}},
        {5, {"BdFichasGrupos"}},
        {6, {"BdEventosImg"}},
    };
    static const std::vector<std::string> none;
    const auto found = tables.find(module);
    return found == tables.end() ? none : found->second;
}

// The result is a snapshot: a password changed in the options afterwards does not reach a copy
// already taken.
TAccessSecurity ProgramAccessSecurity() {
    TAccessSecurity security;
    security.PasswordSet = Comun::Options().PasswordStored;
    security.Token = Comun::GetPasswordToken();
    security.Key = GetPasswordKey();
    return security;
}

std::unique_ptr<TVdbTable> MakeTable(const std::string& sessionName, const std::string& database,
                                     const std::string& tableName) {
    auto table = std::make_unique<TVdbTable>(nullptr);
    table->SetSessionName(sessionName);
    table->SetDatabaseName(database);
    table->SetTableName(tableName);
    return table;
}

std::unique_ptr<TVdbTable> CreateStructureCopy(TVdbTable& source, const std::string& folder,
                                               const std::string& database) {
    // CreateTable builds the copy from these two lists, so they are brought up to date from the
    // source before anything is read from them.
    source.FieldDefs()->Update();
    source.IndexDefs()->Update();
    TVdbTable::TTableAttributes attributes;
    attributes.LocaleID = source.GetLocaleID();
    attributes.UserMajorVersion = source.GetUserMajorVersion();
    attributes.UserMinorVersion = source.GetUserMinorVersion();
    attributes.Encrypted = source.IsEncrypted();
    attributes.Password = source.GetPassword();
    attributes.Description = source.GetDescription();
    attributes.IndexPageSize = source.GetIndexPageSize();
    attributes.BlobBlockSize = source.GetBlobBlockSize();
    attributes.LastAutoIncValue = source.GetLastAutoIncValue();
    attributes.TextIndexFields = source.GetTextIndexFields();
    // The copy is first bound to the folder path, because CreateTable makes its files wherever the
    // database name points. The switch to the named database comes after that, so that component
    // is not involved in the creation.
    auto copy = MakeTable(source.SessionName(), folder, source.TableName());
    copy->SetFieldDefs(source.FieldDefs());
    copy->SetIndexDefs(source.IndexDefs());
    copy->CreateTable(attributes);
    if (!database.empty()) copy->SetDatabaseName(database);
    return copy;
}

std::string DataFolder(TFormModuloDatos& module) { return NativePath(module.DbVesoraBds->Directory()); }

// Lists the folder once, then looks for each extension in archive order. With "bdgrupos.DAT" and
// "BdGrupos.idx" present, the table "BdGrupos" adds these two paths and nothing for ".blb".
void AddExistingTableFiles(const std::string& folder, const std::string& tableName, std::vector<std::string>& files) {
    std::error_code error;
    std::vector<std::string> names;
    // With the error code, a folder that cannot be opened gives an empty listing instead of an
    // exception, and no file is added.
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        if (entry.is_regular_file(error)) names.push_back(entry.path().filename().string());
    for (const char* extension : kTableExtensions) {
        const std::string wanted = tableName + extension;
        for (const std::string& name : names)
            if (SameText(name, wanted)) {
                // The name goes in as the disk spells it, so the path also opens where file names
                // are case-sensitive.
                files.push_back(UtilSistema::JoinPath(folder, name));
                break;
            }
    }
}

void CancelPending(TDataSet& dataSet) {
    if (dataSet.State() == dsEdit || dataSet.State() == dsInsert) dataSet.Cancel();
}

// saved_ takes its size from names_, so names_ must stay declared before it. Each state is saved
// before the filter is dropped and the dataset opened, since both steps change what has to be
// restored.
TBorrowedDataSets::TBorrowedDataSets(TFormModuloDatos& data, std::vector<std::string> names)
    : data_(data), names_(std::move(names)), saved_(names_.size()) {
    for (std::size_t i = 0; i < names_.size(); ++i) {
        TDataSet& dataSet = data_.Dataset(names_[i]);
        UtilVdb::SaveDataSetState(dataSet, saved_[i]);
        dataSet.SetFiltered(false);
        dataSet.Open();
    }
}

// Each dataset has its own try block, so a failure in one does not keep the others from being
// restored. No exception may leave the destructor, which can run while another one is unwinding.
TBorrowedDataSets::~TBorrowedDataSets() {
    for (std::size_t i = 0; i < names_.size(); ++i) {
        TDataSet& dataSet = data_.Dataset(names_[i]);
        try {
            Exchange::CancelPending(dataSet);
            UtilVdb::RestoreDataSetState(dataSet, saved_[i]);
        } catch (...) {
        }
    }
}

// The member hides the free function of the same name, hence the qualified call.
void TBorrowedDataSets::CancelPending() {
    for (const std::string& name : names_) Exchange::CancelPending(data_.Dataset(name));
}

// The length counts bytes, not characters: 1 byte is refused, 2 and 16 pass, 17 is refused. An
// accented letter in UTF-8 takes two of them.
bool IsUsableArchivePassword(const std::string& token) { return token.size() >= 2 && token.size() <= 16; }

}  // namespace vesora::Exchange
