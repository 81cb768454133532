// The own-format export: a structure copy of the module table filled with
// the shown records (and a copy of their history rows) in the temporary
// folder, archived with the module's lookup tables from the data folder.
#include "exchange/own_format_export.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <memory>

#include "data/data_module.h"
#include "data/scope_exit.h"
#include "engine/components/database_component.h"
#include "engine/components/table_component.h"
#include "foundation/cipher_envelope.h"
#include "foundation/cursor_stack.h"
#include "foundation/folders.h"
#include "foundation/program_constants.h"
#include "foundation/util_vdb.h"
#include "platform/db/dataset.h"
#include "platform/db/field.h"

namespace vesora {

namespace {

// Every field of destination takes the value of source's field of the same
// name; one that source lacks or holds empty stays empty.
void CopyFieldsByName(TDataSet& source, TDataSet& destination) {
    for (int i = 0; i < destination.FieldCount(); ++i) {
        TField* target = destination.Fields()->Fields(i);
        const TField* from = source.FindField(target->FieldName());
        if (from != nullptr && !from->IsNull()) target->SetValue(from->Value());
    }
}

}  // namespace

tExportar::tExportar(std::string fileName, TBackupFile::TProgressEvent progress, TDataSet& query,
                     TFormModuloDatos& module, Avisos::TMessageBoxes& boxes, Exchange::TAccessSecurity security)
    : fileName_(std::move(fileName)),
      progress_(std::move(progress)),
      query_(query),
      module_(module),
      boxes_(boxes),
      security_(std::move(security)) {}

bool tExportar::Export(bool protect, bool history) {
    const int moduleId = module_.GetModuleIdOfDataSet(&query_);
    if (moduleId < 2 || moduleId > 6) return false;
    const std::string tableName = Constantes::GetModuleTableName(moduleId);
    const bool protectedArchive = protect && security_.PasswordSet && !security_.Token.empty();
    // The token enciphers every block: one the cipher cannot take as a key
    // is refused before anything is copied or written.
    if (protectedArchive && !Exchange::IsUsableArchivePassword(security_.Token)) {
        boxes_.ShowMessageBox("", Exchange::kPasswordTooLongText, Avisos::mkError);
        return false;
    }

    UtilSistema::TCursorScope busy(UtilSistema::crSQLWait);
    Constantes::PrepareTempFolder();
    // Every table of the temporary folder is closed by then: its files go with it.
    TAtExit cleanup([] {
        Constantes::RemoveTempFolder();
    });

    std::vector<std::string> files;
    const std::string dataFolder = Exchange::DataFolder(module_);
    for (const std::string& table : Exchange::AuxiliaryTables(moduleId))
        Exchange::AddExistingTableFiles(dataFolder, table, files);
    const std::string temp = Constantes::GetTempFolder();
    for (const char* extension : Exchange::kTableExtensions) files.push_back(UtilSistema::JoinPath(temp, tableName + extension));
    CopyRecords(moduleId, history, files);
    return WriteArchive(tableName, protectedArchive, files);
}

void tExportar::CopyRecords(int moduleId, bool history, std::vector<std::string>& files) {
    const std::string temp = Constantes::GetTempFolder();
    const std::string session = module_.DbVesoraBds->SessionName();
    const std::string database = module_.DbVesoraBds->DatabaseName();
    // The copies are written in one transaction of the temporary folder:
    // their blocks reach the disk once, at the commit, not after each post.
    TVdbDatabase copies(nullptr);
    copies.SetSessionName(session);
    copies.SetDatabaseName("DbExportTemp");
    copies.SetDirectory(temp);
    copies.Open();

    std::unique_ptr<TVdbTable> historySource, historyCopy;
    if (history) {
        historySource = Exchange::MakeTable(session, database, "BdHistorial");
        historyCopy = Exchange::CreateStructureCopy(*historySource, temp, "DbExportTemp");
        historyCopy->SetExclusive(true);
        historyCopy->Open();
        for (const char* extension : Exchange::kTableExtensions)
            files.push_back(UtilSistema::JoinPath(temp, std::string("BdHistorial") + extension));
        Exchange::AddExistingTableFiles(Exchange::DataFolder(module_), "BdHistorialGrupos", files);
    }
    auto source = Exchange::MakeTable(session, database, Constantes::GetModuleTableName(moduleId));
    auto copy = Exchange::CreateStructureCopy(*source, temp, "DbExportTemp");
    // The copies are this export's alone: held exclusively, their blocks
    // stay cached between posts instead of being read back for each one.
    copy->SetExclusive(true);
    copy->Open();
    // Stored fields the module query does not show are read from the
    // record itself, so that the archive carries every field.
    std::vector<std::string> unshown;
    for (int i = 0; i < copy->FieldCount(); ++i) {
        const std::string& name = copy->Fields()->Fields(i)->FieldName();
        if (query_.FindField(name) == nullptr) unshown.push_back(name);
    }
    if (unshown.empty())
        source.reset();
    else
        source->Open();

    // The walk runs with the window's controls off (no redraw per record)
    // and comes back to the record the window showed, whatever happens.
    const bool wasActive = query_.Active();
    if (!wasActive) query_.Open();
    const TBookmark current = query_.GetBookmark();
    query_.DisableControls();
    TAtExit back([&] {
        if (wasActive && query_.BookmarkValid(current)) query_.GotoBookmark(current);
        query_.EnableControls();
        if (!wasActive) query_.Close();
    });
    if (history) historySource->Open();
    copies.StartTransaction();
    for (query_.First(); !query_.Eof(); query_.Next()) {
        copy->Append();
        CopyFieldsByName(query_, *copy);
        if (source && source->Locate("IdRegistro", query_.FieldByName("IdRegistro")->Value(), {}))
            for (const std::string& name : unshown) {
                const TField* from = source->FieldByName(name);
                if (!from->IsNull()) copy->FieldByName(name)->SetValue(from->Value());
            }
        copy->Post();
        const TField* count = query_.FindField("NumHistoriales");
        if (!history || count == nullptr || count->IsNull() || count->AsInteger() <= 0) continue;
        const int id = copy->FieldByName("IdRegistro")->AsInteger();
        historySource->SetFilter("(pFuncion = " + std::to_string(moduleId) + ") and (pRegistro = " +
                                 std::to_string(id) + ")");
        historySource->SetFiltered(true);
        for (historySource->First(); !historySource->Eof(); historySource->Next()) {
            historyCopy->Append();
            CopyFieldsByName(*historySource, *historyCopy);
            historyCopy->FieldByName("pRegistro")->SetAsInteger(id);
            historyCopy->Post();
        }
    }
    copies.Commit(true);
    copy->Close();
    if (source) source->Close();
    if (history) {
        historySource->Close();
        historyCopy->Close();
    }
}

bool tExportar::WriteArchive(const std::string& tableName, bool protect, const std::vector<std::string>& files) {
    TBackupFile archive(boxes_);
    archive.CompressionLevel = clMax;
    archive.OnProgress = progress_;
    archive.BackupTitle = Seguridad::Encripta(tableName + ".dat", security_.Key);
    if (protect) {
        archive.BackupTitle += security_.Token;
        archive.Password = security_.Token;
    }
    return archive.Backup(files, fileName_);
}

}  // namespace vesora
