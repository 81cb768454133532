// Opening an export archive and merging it. The archive's tables lie in the
// temporary folder under their own names; the merge reads them there and
// writes the data folder's tables through the data module's datasets, all
// inside one transaction of the data database: records, added lookup rows,
// history rows and anniversary alarms are committed or rolled back together.
#include "exchange/own_format_import.h"

#include <filesystem>
#include <stdexcept>

#include "data/data_module.h"
#include "data/scope_exit.h"
#include "data/structure_check.h"
#include "engine/components/database_component.h"
#include "engine/components/table_component.h"
#include "foundation/backup_file.h"
#include "foundation/cipher_envelope.h"
#include "foundation/cursor_stack.h"
#include "foundation/error_log.h"
#include "foundation/folders.h"
#include "foundation/options/comun.h"
#include "foundation/program_constants.h"
#include "platform/db/dataset.h"
#include "platform/db/field.h"
#include "platform/os/date_time.h"
#include "platform/os/text_case.h"

namespace vesora {

namespace {

// Unpacks an export archive into the temporary folder, checks its tables and opens the module's
// one for viewing, then merges its records into the live data. The opening has to come first,
// because the merge reads the unpacked tables and uses the archive's file name only in messages.
// For one record at a time, the lookup ids of the archive are turned into ids of the data by
// comparing names, the record is found by its key fields and written, and its history rows follow.
// Counters, group numbers and the category map live in the import object across records. The
// counters feed the closing question, whose answer decides between commit and rollback. The
// temporary folder is removed at the end, so another merge needs the archive opened again.
constexpr const char* kExtractionFailed =
    "Nous n'avons pas pu extraire les données contenues dans le fichier suivant :\r\r";

// A module number outside the list gives an empty name, so the message that uses it still reads
// without an index error.
std::string ModuleName(int module) {
    const auto& names = Comun::ModuleNames();
    return module >= 0 && module < static_cast<int>(names.size()) ? names[module] : std::string();
}

// A missing field and an empty one both give 0, which the translation methods below read as "no
// reference".
int IntegerOf(const TDataSet& dataSet, const char* name) {
    const TField* field = dataSet.FindField(name);
    return field == nullptr || field->IsNull() ? 0 : field->AsInteger();
}

// Every field of destination except the ones named in skip takes the value
// of source's field of the same name, when source has it.
void CopyFieldsByName(TDataSet& source, TDataSet& destination, std::initializer_list<const char*> skip) {
    // The destination's fields drive the loop, so a field only the archive knows is ignored and
    // one the archive lacks keeps what the destination holds. An empty source field is assigned
    // too: a replaced record does not keep its old value there.
    for (int i = 0; i < destination.FieldCount(); ++i) {
        TField* target = destination.Fields()->Fields(i);
        bool skipped = false;
        // The comparison ignores case, so a name in skip matches however the table spells it.
        for (const char* name : skip) skipped = skipped || SameText(target->FieldName(), name);
        if (skipped) continue;
        const TField* from = source.FindField(target->FieldName());
        if (from != nullptr) target->SetValue(from->Value());
    }
}

// The group table of a module with groups (contacts, cards) and its name in the data module.
const char* GroupTableOf(int module) { return module == 2 ? "BdGrupos" : "BdFichasGrupos"; }
// Any module but 2 gets the card tables, so callers test for module 2 or 5 before asking.
const char* GroupDataSetOf(int module) { return module == 2 ? "TblGrupos" : "TblFichasGrupos"; }

// The key fields of a module's records.
const char* KeyFieldsOf(int module) {
    // MergeRecord splits the result at its semicolon and so relies on exactly two names. The first
    // is the group for modules 2 and 5 and a date for the others; module 6 takes the default.
    switch (module) {
        case 2: return "PGRUPO;NOMBRE";
        case 3: return "Fecha;Descripcion";
        case 4: return "FechaClave;Descripcion";
        case 5: return "pGrupo;Descripcion";
        default: return "Fecha;Descripcion";
    }
}

// A table of the temporary folder, open; nullptr when the archive lacks it
// or it does not open.
std::unique_ptr<TVdbTable> OpenArchiveTable(const std::string& session, const std::string& name) {
    // The folder path stands in for the database name, which makes the table read the unpacked
    // copy and not the live one.
    auto table = Exchange::MakeTable(session, Constantes::GetTempFolder(), name);
    try {
        if (!table->Exists()) return nullptr;
        table->Open();
    } catch (const std::exception&) {
        // A table that fails to open counts as absent. What follows depends on the table: without
        // the records Merge refuses the import, without a group table each contact or card ends as
        // an error, and without another lookup table the reference becomes 0 or empty.
        return nullptr;
    }
    return table;
}

// The archive keeps no checksum of the tables it carries. Damage that
// leaves a value the tables cannot hold (a length past the end of its data,
// a broken BLOB chain, a record count that disagrees with the records, an
// index that does not match) fails the engine's verification, and the
// archive is refused before anything is merged. Damage that leaves valid
// values (a changed letter in a name, a changed number) cannot be told from
// the data.
void VerifyArchiveTables(const std::string& session, const std::string& folder) {
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().stem().string();
        // The files of one table share a stem, so looking at the .dat alone checks each table
        // once.
        if (!SameText(entry.path().extension().string(), ".dat")) continue;
        // The unpacked copy is this import's own: what the walk would fix
        // in it does not matter, only whether it was sound.
        auto table = Exchange::MakeTable(session, folder, name);
        // The exception ends in the catch of OpenExportArchive, which shows its general extraction
        // message; the table name given here does not reach the user.
        if (!table->RepairTable()) throw std::runtime_error("damaged table " + name);
    }
}

}  // namespace

// ---- Opening --------------------------------------------------------------------------------

bool OpenExportArchive(const std::string& fileName, int module, TFormModuloDatos& data, Avisos::TMessageBoxes& boxes,
                       const Exchange::TAccessSecurity& security, const TAccessCodePrompt& askCode,
                       TVdbTable& viewing) {
    // The viewing table may still be open on files of an earlier archive in the same temporary
    // folder, so it is closed before that folder is prepared.
    viewing.Close();
    Constantes::PrepareTempFolder();
    UtilSistema::TCursorScope busy(UtilSistema::crSQLWait);
    const std::string temp = Constantes::GetTempFolder();
    const std::string tableName = Constantes::GetModuleTableName(module);
    try {
        TBackupFile archive(boxes);
        archive.RestoreMode = rmAll;
        // The tables are looked for directly in the temporary folder afterwards, so the files must
        // land there without the folders they were saved from.
        archive.RestoreFullPath = false;
        // The title is read before anything is unpacked, because it tells whether a password must
        // be set for Restore and whether the archive belongs to this module.
        const std::string title = archive.ReadArchiveHeader(fileName);
        const std::string plain = Seguridad::Desencripta(title, security.Key);
        // The title is a data file name, enciphered without change of
        // length, and the token of a protected archive after it; anything
        // else is no export archive and asks no password.
        const std::size_t dat = plain.find(".dat");
        if (dat == std::string::npos || dat == 0) throw std::runtime_error("no export archive");
        // The token is cut from the title as stored, not from the deciphered text, since the
        // export appends it after enciphering the name. For "BdDirecc.dat" the extension is found
        // at 8, so the token starts at 12; a title of just 12 characters leaves it empty and the
        // archive is unprotected.
        const std::string token = title.substr(dat + 4);
        if (!token.empty()) {
            if (!Exchange::IsUsableArchivePassword(token)) throw std::runtime_error("no export archive");
            // A token equal to the program's own opens the archive without a question. Otherwise
            // the user must answer the prompt, and with no prompt supplied access is refused. The
            // refusal returns without a message from here.
            const bool granted = (!security.Token.empty() && token == security.Token) ||
                                 (askCode && askCode("Accès à un fichier exporté", token, security.Key));
            if (!granted) return false;
            archive.Password = token;
        }
        // Cutting at the first dot drops both the extension and the meaningless characters that
        // deciphering makes of a token behind it.
        const std::string archived = plain.substr(0, plain.find('.'));
        if (!SameText(archived, tableName)) {
            boxes.ShowMessageBox("",
                                 "Le fichier \"" + fileName + "\" ne contient pas de données pour le module \"" +
                                     ModuleName(module) + "\"",
                                 Avisos::mkError);
            return false;
        }
        if (!archive.Restore(fileName, temp)) throw std::runtime_error("archive not restored");
        std::vector<std::string> moduleFiles;
        Exchange::AddExistingTableFiles(temp, tableName, moduleFiles);
        // A restore can succeed for an archive whose title names the module while its table is not
        // among the files, so the files themselves are looked for.
        if (moduleFiles.empty()) throw std::runtime_error("the module table is missing");
        // The upgrade runs before the verification, so that what is verified is the state of the
        // tables that the viewing and the merge will read.
        EstructuraBd::UpgradeTableVersions(temp, false, false, nullptr);
        VerifyArchiveTables(data.DbVesoraBds->SessionName(), temp);
        viewing.SetSessionName(data.DbVesoraBds->SessionName());
        viewing.SetDatabaseName(temp);
        viewing.SetTableName(tableName);
        // The index is built from the module's title field name, so the grid lists the records in
        // the order of their titles.
        viewing.SetIndexName("Ind" + TFormModuloDatos::GetTitleFieldName(module));
        viewing.Open();
        return true;
    } catch (const std::exception&) {
        // Any failure above ends here, including one thrown while the viewing table was being
        // opened, so the caller gets it back closed whenever an exception stops the opening.
        viewing.Close();
        boxes.ShowMessageBox("", kExtractionFailed + fileName, Avisos::mkError);
        return false;
    }
}

// ---- Merging --------------------------------------------------------------------------------

struct tImportar::TArchive {
    // A pointer stays null when the module does not use the table or the archive gave none that
    // opens. The methods that read these tables test for that first.
    std::unique_ptr<TVdbTable> Records, Groups, Countries, Salutations, Suffixes, Categories, Events, History,
        HistoryGroups;
};

tImportar::tImportar(std::string fileName, UtilVdb::TProgress* progress, bool replace, TDataSet& query,
                     std::string tableName, TFormModuloDatos& data, Avisos::TMessageBoxes& boxes)
    : fileName_(std::move(fileName)),
      tableName_(std::move(tableName)),
      progress_(progress),
      replace_(replace),
      query_(query),
      data_(data),
      boxes_(boxes),
      archive_(std::make_unique<TArchive>()) {}

// Defined here because unique_ptr can delete a TArchive only where the struct is complete.
tImportar::~tImportar() = default;

bool tImportar::Import() {
    // Runs on each way out of Import. Replacing the archive object first closes its tables, so
    // that their files are no longer open when the folder is removed.
    TAtExit removeTemp([this] {
        archive_ = std::make_unique<TArchive>();
        Constantes::RemoveTempFolder();
    });
    inserted_ = modified_ = refused_ = errors_ = 0;
    groupsAdded_ = false;
    if (progress_ != nullptr) progress_->SetPosition(0);
    int module = 0;
    // Modules 2 to 6 are the ones with an export table; module stays 0 when the name matches none
    // of them.
    for (int m = 2; m <= 6; ++m)
        if (SameText(tableName_, Constantes::GetModuleTableName(m))) module = m;
    if (module == 0) {
        boxes_.ShowMessageBox(
            "", "Nous ne trouvons pas d'information de la base de données sur le fichier suivant :\r\r" + fileName_,
            Avisos::mkError);
        return false;
    }
    return Merge(module);
}

bool tImportar::Merge(int module) {
    const std::string session = data_.DbVesoraBds->SessionName();
    TArchive& archive = *archive_;
    archive.Records = OpenArchiveTable(session, tableName_);
    if (module == 2 || module == 5) archive.Groups = OpenArchiveTable(session, GroupTableOf(module));
    if (module == 2) {
        archive.Countries = OpenArchiveTable(session, "BdPaises");
        archive.Salutations = OpenArchiveTable(session, "BdDireccSaludos");
        archive.Suffixes = OpenArchiveTable(session, "BdDireccSufijos");
        archive.Categories = OpenArchiveTable(session, "BdCategorias");
    }
    if (module == 3 || module == 4 || module == 6) archive.Events = OpenArchiveTable(session, "BdEventosImg");
    // The presence of the history table decides for the whole import: without it the history
    // datasets are not borrowed and MergeHistory returns at once.
    const bool history = std::filesystem::exists(UtilSistema::JoinPath(Constantes::GetTempFolder(), "BdHistorial.dat"));

    std::vector<std::string> used = {"TblPaises", "TblCategorias", "TblDireccSaludos", "TblDireccSufijos",
                                     "TblGrupos", "TblFichasGrupos", "TblEventosImg"};
    if (history) used.insert(used.end(), {"TblHistorial", "TblHistorialGrupos"});
    Exchange::TBorrowedDataSets borrowed(data_, used);
    if (history) {
        archive.History = OpenArchiveTable(session, "BdHistorial");
        archive.HistoryGroups = OpenArchiveTable(session, "BdHistorialGrupos");
        // New history groups are numbered by this import, counting on from the highest id in use:
        // with 7 as the highest, the first one added gets 8.
        historyGroupIdCounter_ = data_.GetMaxKeyId(data_.Dataset("TblHistorialGrupos"));
    }
    if (!archive.Records) {
        boxes_.ShowMessageBox("", kExtractionFailed + fileName_, Avisos::mkError);
        return false;
    }

    // The records are written through a table component of their own, so the searches and edits of
    // the merge do not move query_.
    auto table = Exchange::MakeTable(session, data_.DbVesoraBds->DatabaseName(), tableName_);
    TDataSet* groups = module == 2 || module == 5 ? &data_.Dataset(GroupDataSetOf(module)) : nullptr;
    if (groups != nullptr) groups->DisableControls();
    // Gives the group controls back on each return and on an exception, matching the single
    // DisableControls above.
    TAtExit groupsBack([groups] {
        if (groups != nullptr) groups->EnableControls();
    });
    TVdbDatabase& database = *data_.DbVesoraBds;
    try {
        table->Open();
        database.StartTransaction();
        if (groups != nullptr) groupIdCounter_ = data_.GetMaxKeyId(*groups);
        // 0 means "not translated yet". The map must start empty because category numbers are
        // those of one archive.
        std::fill(std::begin(categoryMap_), std::end(categoryMap_), 0);
        TDataSet& records = *archive.Records;
        if (progress_ != nullptr) progress_->SetRange(0, records.RecordCount());
        for (records.First(); !records.Eof(); records.Next()) {
            if (progress_ != nullptr) {
                progress_->SetPosition(progress_->Position() + 1);
                progress_->ProcessMessages();
            }
            // An exception costs only the record at hand: half-finished edits are cancelled in the
            // table and in the borrowed datasets, the error is counted and the walk goes on. Rows
            // already posted for that record stay in the transaction and share its outcome.
            try {
                MergeRecord(module, records, *table);
            } catch (const std::exception&) {
                Exchange::CancelPending(*table);
                borrowed.CancelPending();
                ++errors_;
            }
        }
        // The question is asked while the transaction is still open, so answering no undoes the
        // whole merge, added groups and lookup rows included.
        const bool validated = Summary();
        if (validated)
            database.Commit(true);
        else
            database.Rollback();
        table->Close();
        return validated;
    } catch (const std::exception& error) {
        // Reached by failures outside a single record, such as opening the table or committing.
        // The table may have failed to open before the transaction began, hence the test before
        // the rollback.
        Exchange::CancelPending(*table);
        if (database.InTransaction()) database.Rollback();
        boxes_.ShowMessageBox("",
                              "Erreur :\r\r" + Excepciones::UserText(error) +
                                  "\r\rpendant l'import du fichier suivant :\r\r" + fileName_ +
                                  "\r\rAucune modification n'a été réalisée sur la base de données.",
                              Avisos::mkError);
        return false;
    }
}

void tImportar::MergeRecord(int module, TDataSet& record, TDataSet& data) {
    TArchive& archive = *archive_;
    int group = 0;
    Variant event;
    std::string attributes;
    int country = 0, personalCountry = 0, salutation = 0, suffix = 0;
    // Translation comes before the key search because the group is part of the key of contacts and
    // cards. A record refused further down may therefore already have added lookup rows.
    if (module == 2 || module == 5) group = TranslateGroup(module, record);
    if (module == 2) {
        TDataSet& countries = data_.Dataset("TblPaises");
        country = TranslateByName(archive.Countries.get(), IntegerOf(record, "pPais"), countries, "Pais");
        personalCountry = TranslateByName(archive.Countries.get(), IntegerOf(record, "pPaisPers"), countries, "Pais");
        salutation = TranslateByName(archive.Salutations.get(), IntegerOf(record, "pSaludo"),
                                     data_.Dataset("TblDireccSaludos"), "sNombre");
        suffix = TranslateByName(archive.Suffixes.get(), IntegerOf(record, "pSufijo"),
                                 data_.Dataset("TblDireccSufijos"), "sNombre");
        attributes = TranslateCategories(record.FieldByName("ATRIBUTOS")->AsString());
    }
    if (module == 3 || module == 4 || module == 6) event = TranslateEvent(record);

    const std::string keyFields = KeyFieldsOf(module);
    const std::string second = keyFields.substr(keyFields.find(';') + 1);
    const std::string first = keyFields.substr(0, keyFields.find(';'));
    // The group in the key must be the data's number, not the archive's. If a group has id 3 in
    // the archive and 9 in the data, the contact is searched under 9 together with its name.
    const Variant firstKey = module == 2 || module == 5 ? Variant(group) : record.FieldByName(first)->Value();
    const bool found =
        data.Locate(keyFields, VarArrayOf({firstKey, record.FieldByName(second)->Value()}), {loCaseInsensitive});
    // After a refusal data still stands on the existing record, which the alarm step at the end
    // relies on.
    if (found && !replace_) {
        ++refused_;
    } else {
        if (found)
            data.Edit();
        else
            data.Append();
        // IdRegistro is left out so that a modified record keeps the id its history rows and
        // alarms refer to, and a new one does not take a number that may belong to another record.
        CopyFieldsByName(record, data, {"IdRegistro"});
        if (!found) {
            // A handheld link of another installation would tie the record
            // to an unrelated handheld record.
            if (TField* link = data.FindField("IdPDA")) link->SetValue(Variant::Null());
        }
        // The copy above filled these fields with the archive's ids, so the translated ones must
        // be written after it. The default covers modules 3, 4 and 6, where an event that could
        // not be translated clears the field.
        switch (module) {
            case 2:
                data.FieldByName("pPais")->SetAsInteger(country);
                data.FieldByName("pPaisPers")->SetAsInteger(personalCountry);
                data.FieldByName("PGRUPO")->SetAsInteger(group);
                data.FieldByName("pSaludo")->SetAsInteger(salutation);
                data.FieldByName("pSufijo")->SetAsInteger(suffix);
                data.FieldByName("ATRIBUTOS")->SetAsString(attributes);
                break;
            case 5: data.FieldByName("pGrupo")->SetAsInteger(group); break;
            default: data.FieldByName("pEvento")->SetValue(event); break;
        }
        // Set after the copy, which would otherwise leave the modification date of the archive's
        // record.
        data.FieldByName("FechaModif")->SetAsDateTime(Now());
        if (module == 3) data_.UpdateAlarmActivation(data);
        data.Post();
        // Needs the posted record, whose IdRegistro the history rows take. The counter moves only
        // afterwards, so a record whose history fails is counted as an error and not as inserted
        // or modified.
        MergeHistory(module, record, data);
        ++(found ? modified_ : inserted_);
    }
    // Runs for refused contacts as well, then working from the flags and dates of the record
    // already in the data. Each alarm is created when its flag is set and deleted when it is not.
    if (module == 2) {
        const std::int32_t id = data.FieldByName("IdRegistro")->AsInteger();
        const std::string name = data.FieldByName("NOMBRE")->AsString();
        const struct {
            const char* Flag;
            const char* Date;
        } kinds[] = {{"fAvisoNacim", "FechaNacim"}, {"fAniversario", "FechaAniversario"}};
        // The index is also the alarm kind handed to the data module: 0 for the birth date, 1 for
        // the anniversary, so the order of the array matters.
        for (int kind = 0; kind < 2; ++kind) {
            const TField* flag = data.FieldByName(kinds[kind].Flag);
            const TField* date = data.FieldByName(kinds[kind].Date);
            if (!flag->IsNull() && flag->AsBoolean())
                data_.Crear_Aviso_Direcciones(id, name,
                                              date->IsNull() ? std::nullopt : std::optional(date->AsDateTime()), kind);
            else
                data_.DeleteContactAnniversaryAlarm(id, kind);
        }
    }
}

int tImportar::TranslateGroup(int module, TDataSet& record) {
    TDataSet* archived = archive_->Groups.get();
    // Thrown even for a record without a group; the loop in Merge counts it as an error and takes
    // the next record.
    if (archived == nullptr) throw std::runtime_error("the archive holds no group table");
    TDataSet& groups = data_.Dataset(GroupDataSetOf(module));
    const int id = IntegerOf(record, "pGrupo");
    if (id == 0 || !archived->Locate("IdGrupo", Variant(id), {})) return 0;
    const std::string name = archived->FieldByName("Grupo")->AsString();
    // Only the name links the two group tables, since their ids were given out independently. Case
    // is ignored, so an existing group is reused even when written differently.
    if (groups.Locate("Grupo", Variant(name), {loCaseInsensitive})) return groups.FieldByName("IdGrupo")->AsInteger();
    groups.Append();
    // The skipped fields hold numbers of the archive's own group table. The first two get the new
    // number below, and pPadre is not carried over.
    CopyFieldsByName(*archived, groups, {"IdGrupo", "IdGrupoAnt", "pPadre"});
    // The counter moves before the post, so a number whose post fails is skipped and not tried
    // again for another group.
    ++groupIdCounter_;
    groups.FieldByName("IdGrupo")->SetAsInteger(groupIdCounter_);
    groups.FieldByName("IdGrupoAnt")->SetAsInteger(groupIdCounter_);
    groups.Post();
    groupsAdded_ = true;
    return groupIdCounter_;
}

// Serves the lookup tables of which only the name is carried over. No table, id 0 or an id the
// archive does not hold gives 0.
int tImportar::TranslateByName(TDataSet* archive, int id, TDataSet& data, const std::string& nameField) {
    if (archive == nullptr || id == 0 || !archive->Locate("IdRegistro", Variant(id), {})) return 0;
    const std::string name = archive->FieldByName(nameField)->AsString();
    if (!data.Locate(nameField, Variant(name), {loCaseInsensitive})) {
        data.Append();
        data.FieldByName(nameField)->SetAsString(name);
        data.Post();
    }
    // Found or just added, the wanted row is the current one here, so one read serves both cases.
    return data.FieldByName("IdRegistro")->AsInteger();
}

// Position i of the string, counted from 1, is the flag of the category with IdRegistro i. If
// category 2 of the archive has id 5 in the data, a '1' at position 2 of attributes becomes a '1'
// at position 5, which is result[4].
std::string tImportar::TranslateCategories(const std::string& attributes) {
    constexpr int kCategories = 256;
    std::string result(kCategories, '0');
    TDataSet* archived = archive_->Categories.get();
    TDataSet& categories = data_.Dataset("TblCategorias");
    for (int i = 1; i <= kCategories; ++i) {
        // A string shorter than 256 characters counts as filled up with zeros.
        if (i > static_cast<int>(attributes.size()) || attributes[i - 1] != '1') continue;
        // Each category is looked up once and then taken from the map for later records. One that
        // found no free number keeps 0 and is tried again next time.
        if (categoryMap_[i] == 0 && archived != nullptr && archived->Locate("IdRegistro", Variant(i), {})) {
            const std::string name = archived->FieldByName("Categoria")->AsString();
            if (categories.Locate("Categoria", Variant(name), {loCaseInsensitive})) {
                categoryMap_[i] = categories.FieldByName("IdRegistro")->AsInteger();
            } else if (const int free = data_.FindFreeCategoryId(categories); free > 0) {
                // Only adding stops once the data holds all 256 categories.
                categories.Append();
                CopyFieldsByName(*archived, categories, {"IdRegistro", "IdPDA"});
                categories.FieldByName("IdRegistro")->SetAsInteger(free);
                categories.Post();
                categoryMap_[i] = free;
            }
        }
        const int mapped = categoryMap_[i];
        // Keeps the write inside the 256 characters and drops the flag of a category that could
        // not be translated.
        if (mapped > 0 && mapped <= kCategories) result[mapped - 1] = '1';
    }
    return result;
}

// Gives the data's id of the event of the same name, adding the event with its other fields when
// the data has none. Null, not 0, stands for no event, and MergeRecord writes it as such.
Variant tImportar::TranslateEvent(TDataSet& record) {
    TDataSet* archived = archive_->Events.get();
    const int id = IntegerOf(record, "pEvento");
    if (archived == nullptr || id == 0 || !archived->Locate("IdRegistro", Variant(id), {})) return Variant::Null();
    TDataSet& events = data_.Dataset("TblEventosImg");
    const std::string name = archived->FieldByName("sEvento")->AsString();
    if (!events.Locate("sEvento", Variant(name), {loCaseInsensitive})) {
        events.Append();
        CopyFieldsByName(*archived, events, {"IdRegistro"});
        events.Post();
    }
    return Variant(events.FieldByName("IdRegistro")->AsInteger());
}

void tImportar::MergeHistory(int module, TDataSet& record, TDataSet& data) {
    TDataSet* archived = archive_->History.get();
    // The test reads the archive's count, the same field by which the export decides whether to
    // write history rows for a record.
    if (archived == nullptr || IntegerOf(record, "NumHistoriales") <= 0) return;
    const int dataId = data.FieldByName("IdRegistro")->AsInteger();
    const auto filterOf = [module](int id) {
        return "(pFuncion = " + std::to_string(module) + ") and (pRegistro = " + std::to_string(id) + ")";
    };
    // The same rows are selected on both sides, each under its own record number. For module 3, a
    // record with id 12 in the archive and 40 in the data filters the archive on pRegistro = 12
    // and the data on pRegistro = 40.
    archived->SetFilter(filterOf(IntegerOf(record, "IdRegistro")));
    archived->SetFiltered(true);
    TDataSet& notes = data_.Dataset("TblHistorial");
    notes.SetFilter(filterOf(dataId));
    notes.SetFiltered(true);
    TDataSet& noteGroups = data_.Dataset("TblHistorialGrupos");
    TDataSet* archivedGroups = archive_->HistoryGroups.get();
    int added = 0;
    for (archived->First(); !archived->Eof(); archived->Next()) {
        int group = 0;
        // Becomes false when the group is created for this row: no existing row can carry a number
        // just given out, so the search for a duplicate is skipped.
        bool known = true;
        // A row whose group is 0 or not found in the archive is still merged, with group 0.
        const int archivedGroup = IntegerOf(*archived, "pGrupo");
        if (archivedGroup != 0 && archivedGroups != nullptr &&
            archivedGroups->Locate("IdGrupo", Variant(archivedGroup), {})) {
            const std::string name = archivedGroups->FieldByName("Grupo")->AsString();
            if (noteGroups.Locate("Grupo", Variant(name), {loCaseInsensitive})) {
                group = noteGroups.FieldByName("IdGrupo")->AsInteger();
            } else {
                ++historyGroupIdCounter_;
                noteGroups.Append();
                noteGroups.FieldByName("IdGrupo")->SetAsInteger(historyGroupIdCounter_);
                noteGroups.FieldByName("IdGrupoAnt")->SetAsInteger(historyGroupIdCounter_);
                noteGroups.FieldByName("Grupo")->SetAsString(name);
                noteGroups.Post();
                group = historyGroupIdCounter_;
                known = false;
            }
        }
        // A row of the same date, group and description is there already.
        bool duplicate = false;
        if (known) {
            const TField* date = archived->FieldByName("Fecha");
            const std::string description = archived->FieldByName("sDescripcion")->AsString();
            for (notes.First(); !notes.Eof() && !duplicate; notes.Next()) {
                const TField* noteDate = notes.FieldByName("Fecha");
                // Two empty dates count as equal, one empty date against a filled one does not.
                // The group compared is the translated number, because the existing rows hold the
                // data's ids.
                duplicate = noteDate->IsNull() == date->IsNull() &&
                            (date->IsNull() || noteDate->AsDateTime() == date->AsDateTime()) &&
                            IntegerOf(notes, "pGrupo") == group &&
                            SameText(notes.FieldByName("sDescripcion")->AsString(), description);
            }
        }
        if (duplicate) continue;
        notes.Append();
        CopyFieldsByName(*archived, notes, {"IdRegistro"});
        notes.FieldByName("pGrupo")->SetAsInteger(group);
        // Besides linking the row to its record, this makes it match the filter on notes, so later
        // duplicate checks and the count below include it.
        notes.FieldByName("pRegistro")->SetAsInteger(dataId);
        notes.Post();
        ++added;
    }
    if (added > 0) {
        int count = 0;
        // The rows are counted again because NumHistoriales was copied from the archive and says
        // nothing of the rows the data already had. With 3 rows present and 2 added, the field
        // becomes 5.
        for (notes.First(); !notes.Eof(); notes.Next()) ++count;
        // The record was already posted, so the new count takes a second edit, inside the same
        // transaction.
        data.Edit();
        data.FieldByName("NumHistoriales")->SetAsInteger(count);
        data.Post();
    }
}

bool tImportar::Summary() {
    const std::string counts = "Nombre d'enregistrements insérés : " + std::to_string(inserted_) +
                               "\rNombre d'enregistrements modifiés : " + std::to_string(modified_) +
                               "\r\rNombre de modifications refusées : " + std::to_string(refused_) +
                               "\rNombre d'erreurs trouvées : " + std::to_string(errors_);
    // Only an inserted or modified record gives something to validate. With nothing but refusals
    // and errors no question is asked, the result is false, and Merge rolls back whatever lookup
    // rows and alarms were written on the way.
    if (inserted_ + modified_ > 0)
        return boxes_.AskQuestion(
            "", counts + "\r\rDésirez-vous faire valider les modifications de l'import ?", false,
            Avisos::mkConfirmation, Avisos::bsYesNo);
    boxes_.ShowMessageBox("", counts + "\r\rAucune modification n'a été réalisée sur la base de données.",
                          Avisos::mkWarning);
    return false;
}

}  // namespace vesora
