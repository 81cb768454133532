// The structure check and the version upgrade of the data directory.
//
// Why the safety copy is made and put back the way it is: the version
// upgrade alters tables one after another, and a table that fails half-way
// cannot be trusted, nor can the tables it links to once they are upgraded
// alone. So before the first alter every table file (data, index and BLOB
// files; never the engine's lock file) is copied to the temporary folder and
// the copy is checked against the originals by name and size; without a
// whole copy nothing is altered. When any table fails, each copied file goes
// back through a temporary name and a rename, so that an interruption never
// leaves a file half-written under a table's name, and table files the
// upgrade made meanwhile are removed. The copy is deleted only when it is no
// longer the only good one: after a success, or after it went back whole.
#include "data/structure_check.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <set>
#include <thread>
#include <vector>

#include "data/schema.h"
#include "data/scope_exit.h"
#include "data/table_structure.h"
#include "data/upgrade_passes.h"
#include "data/version_steps.h"
#include "engine/components/component_globals.h"
#include "engine/components/session_component.h"
#include "engine/components/table_component.h"
#include "engine/core/engine_error.h"
#include "foundation/cursor_stack.h"
#include "foundation/error_log.h"
#include "foundation/file_utils.h"
#include "foundation/program_constants.h"
#include "foundation/program_identity.h"
#include "foundation/vdb_components.h"
#include "platform/db/field.h"
#include "platform/os/exceptions.h"
#include "platform/os/text_case.h"
#include "platform/os/utf8_text.h"

namespace vesora::EstructuraBd {

namespace {

namespace fs = std::filesystem;
using VersionSteps::TChange;
using VersionSteps::TChangeKind;

constexpr const char* kFormatBelow = "4.00";
constexpr const char* kTableMask = "BD*.DAT";
constexpr const char* kBackupMask = "Bd*";
constexpr std::int32_t kBlobBlockSize = 256;
constexpr int kPauseAfterSuccess = 2000;

constexpr const char* kBackupOffer =
    "Attention : la structure des bases de données va être modifiée.\r\rAvant de lancer cette opération il est "
    "conseillé d'effectuer une sauvegarde des données.\r\rDésirez-vous garder vos données maintenant ? (conseillé)";
constexpr const char* kFailedTables =
    "Une erreur s'est produite lors de la restructuration des bases de données suivantes :\r\r%s\r\rS'il vous "
    "plaît, contactez d'urgence l'auteur :\r%s";
constexpr const char* kUpgradeError = "Une erreur s'est produite lors de la restructuration des bases de données :\r\r%s";
constexpr const char* kCopyFailed =
    "La copie de sécurité des bases de données n'a pas pu être faite dans le dossier suivant :\r\r%s\r\r%s\r\rLa "
    "structure des données n'a pas été modifiée.";
constexpr const char* kCopyKept =
    "Les bases de données n'ont pas pu être remises dans leur état précédent. Leur copie de sécurité est "
    "conservée dans le dossier suivant :\r\r%s";

// --- Services ----------------------------------------------------------------------------------------

TStructureServices& Installed() {
    static TStructureServices services;
    return services;
}

Avisos::TMessageBoxes& Boxes() {
    return Installed().Boxes != nullptr ? *Installed().Boxes : Avisos::CurrentBoxes();
}

void WriteLog(const std::string& text) {
    if (Installed().WriteErrorLog)
        Installed().WriteErrorLog(text);
    else
        Excepciones::ExcepcionGlobal().WriteErrorLog(text);
}

// Called inside the handler of the error.
void Report(const std::exception& error, const std::string& text) {
    if (Installed().HandleException)
        Installed().HandleException(error, text);
    else
        Excepciones::ExcepcionGlobal().HandleException(std::current_exception(), text);
}

void ProcessMessages() {
    if (Installed().ProcessMessages) Installed().ProcessMessages();
}

void Before(std::string_view table, std::string_view step) {
    if (Installed().BeforeStep) Installed().BeforeStep(table, step);
}

// The text with its "%s" filled in order.
std::string Filled(std::string text, std::initializer_list<std::string> values) {
    std::size_t at = 0;
    for (const std::string& value : values) {
        at = text.find("%s", at);
        if (at == std::string::npos) break;
        text.replace(at, 2, value);
        at += value.size();
    }
    return text;
}

// The maker's contact, as error boxes give it.
std::string SupportContact() { return QelSoft::GetMakerName() + "\r" + QelSoft::GetContactPage(); }

// --- Tables ----------------------------------------------------------------------------------------------

// A table component on the engine's default session, which holds the table
// password.
std::unique_ptr<TVdbTable> MakeTable(bool exclusive) {
    if (TVdbSession* session = vdbtb::GetDefaultSession()) {
        session->Open();
        session->AddPassword(Constantes::GetTablePassword());
    }
    auto table = std::make_unique<TVdbTable>(nullptr);
    table->SetExclusive(exclusive);
    return table;
}

// The table's name without its folder and extension, and its whole path.
std::string TableName(const TVdbTable& table) {
    std::string name = table.TableName();
    if (const auto dot = name.rfind('.'); dot != std::string::npos) name.erase(dot);
    return name;
}
std::string PathOf(const TVdbTable& table) { return table.DatabaseName() + table.TableName(); }

// The user major version in the table's header, read through a component of
// its own: reading it through the table being restructured would have that
// component read its definitions again and lose the changes collected.
std::uint16_t UserVersionOf(const TVdbTable& table) {
    TVdbTable probe(nullptr);
    probe.SetTableName(PathOf(table));
    return probe.GetUserMajorVersion();
}

// The definitions read again from the table, as an alter leaves it.
void RefreshDefinitions(TVdbTable& table) {
    table.FieldDefs()->Update();
    table.IndexDefs()->Update();
}

// Whether two folders are one, whatever their spelling ("Temp/", "./Temp").
bool SameFolder(const std::string& a, const std::string& b) {
    auto normal = [](const std::string& text) {
        std::error_code ignored;
        fs::path path = fs::weakly_canonical(fs::absolute(text, ignored), ignored).lexically_normal();
        if (!path.has_filename()) path = path.parent_path();
        return path;
    };
    return normal(a) == normal(b);
}

// Whether the table's engine format is older than the current one. The
// engine reads the headers of older formats only to convert them: asked for
// such a table's version it answers VDB_OLDVERSION.
bool IsOlderFormat(TVdbTable& table) {
    try {
        return table.GetTableVersion() < kFormatBelow;
    } catch (const EVdbEngineError& error) {
        if (error.ErrorCode == VDB_OLDVERSION) return true;
        throw;
    }
}

// The table files of a folder, "BD*.DAT" in the order of their names.
std::vector<std::string> TableFiles(const std::string& folder) {
    std::vector<std::string> files;
    UtilSistema::ListFiles((fs::path(folder) / kTableMask).string(), files, true, true, false);
    std::sort(files.begin(), files.end());
    return files;
}

// The user's backup offer, made at most once.
class TBackupOffer {
public:
    TBackupOffer(bool ask, const TBackupCallback& callback) : ask_(ask && callback), callback_(callback) {}

    void Offer() {
        if (!ask_ || offered_) return;
        offered_ = true;
        if (Boxes().AskQuestion("", kBackupOffer, false, Avisos::mkConfirmation, Avisos::bsYesNo)) callback_();
    }

private:
    bool ask_;
    const TBackupCallback& callback_;
    bool offered_ = false;
};

// The progress form while it is shown; closed on every way out.
class TProgressForm {
public:
    ~TProgressForm() {
        if (form_) form_->Close();
    }
    void Show(int mode, int maximum) {
        if (form_ || !Installed().MakeProgress) return;
        form_ = Installed().MakeProgress();
        if (!form_) return;
        form_->SetRange(0, maximum);
        form_->SetPosition(0);
        form_->ShowForMode(mode);
    }
    void Step() {
        if (form_) form_->SetPosition(std::min(form_->Position() + 1, form_->Maximum()));
        ProcessMessages();
    }
    void Finish() {
        if (form_) form_->SetPosition(form_->Maximum());
    }

private:
    std::unique_ptr<TStructureProgress> form_;
};

// --- Values an alter cannot carry ----------------------------------------------------------------------

// Logs, before an alter, every text that a field made shorter would lose,
// with its table, field and record; the definitions are compared with the
// table as it stands. The names of the fields shortened.
std::set<std::string> LogShortenedTexts(TVdbTable& table) {
    auto current = MakeTable(true);
    current->SetTableName(PathOf(table));
    current->FieldDefs()->Update();
    std::vector<std::pair<std::string, int>> shortened;
    for (int i = 0; i < table.FieldDefs()->Count(); ++i) {
        const TVdbFieldDef& def = *table.FieldDefs()->Items(i);
        if (def.FieldNo() == 0 || def.DataType() != ftString) continue;
        for (int j = 0; j < current->FieldDefs()->Count(); ++j) {
            const TVdbFieldDef& now = *current->FieldDefs()->Items(j);
            if (now.FieldNo() == def.FieldNo() && now.DataType() == ftString && now.Size() > def.Size())
                shortened.emplace_back(now.Name(), def.Size());
        }
    }
    std::set<std::string> names;
    for (const auto& [name, size] : shortened) names.insert(AnsiUpperCase(name));
    if (shortened.empty()) return names;
    current->Open();
    TAtExit close([&] { current->Close(); });
    TField* key = current->FindField("IdRegistro");
    for (current->First(); !current->Eof(); current->Next()) {
        for (const auto& [name, size] : shortened) {
            std::string text = current->FieldByName(name)->AsString();
            while (!text.empty() && text.back() == ' ') text.pop_back();
            if (text.size() <= static_cast<std::size_t>(size)) continue;
            WriteLog(TableName(table) + " : le champ " + name + " de l'enregistrement " +
                     (key != nullptr ? key->AsString() : std::to_string(current->RecNo())) +
                     " perd sa valeur « " + text + " », plus longue que " + std::to_string(size) + " octets.");
        }
    }
    return names;
}

// --- The changes of a step ---------------------------------------------------------------------------------

void RemoveFieldDef(TVdbTable& table, std::string_view name) {
    const int at = table.FieldDefs()->IndexOf(std::string(name));
    if (at < 0) throw Exception("Champ « " + std::string(name) + " » introuvable");
    table.FieldDefs()->Delete(at);
}

void Apply(TVdbTable& table, const TChange& change) {
    const std::string name(change.Name);
    switch (change.Kind) {
        case TChangeKind::AddField:
            table.FieldDefs()->Add(name, Schema::PlatformTypeOf(change.FieldKind), change.Size, false, std::string(change.Text));
            break;
        case TChangeKind::Resize: table.FieldDefs()->Find(name)->SetSize(change.Size); break;
        case TChangeKind::SetDefault: table.FieldDefs()->Find(name)->SetDefaultValue(std::string(change.Text)); break;
        case TChangeKind::Retype: table.FieldDefs()->Find(name)->SetDataType(Schema::PlatformTypeOf(change.FieldKind)); break;
        case TChangeKind::DropField: RemoveFieldDef(table, name); break;
        case TChangeKind::RemoveUnique: {
            TVdbIndexDef* index = table.IndexDefs()->Find(name);
            TIndexOptions options = index->Options();
            options.Exclude(ixUnique);
            index->SetOptions(options);
            break;
        }
        case TChangeKind::SetIndexFields: table.IndexDefs()->Find(name)->SetFields(std::string(change.Text)); break;
        case TChangeKind::AddIndex:
            // The table takes the index at once; the definitions are read
            // again so that the next alter keeps it.
            table.AddIndex(name, std::string(change.Text), TIndexOptions{ixCaseInsensitive}, "",
                           change.FullCompression ? icFull : icNone);
            table.IndexDefs()->Update();
            break;
        case TChangeKind::DeleteIndex:
            table.DeleteIndex(name);
            table.IndexDefs()->Update();
            break;
        case TChangeKind::RemoveFirstIndex:
            for (int i = 0; i < table.IndexDefs()->Count(); ++i) {
                if (table.IndexDefs()->Items(i)->Options().Contains(ixPrimary)) continue;
                table.IndexDefs()->Delete(i);
                break;
            }
            break;
        case TChangeKind::Alter: {
            const std::uint16_t version = change.Version != 0 ? change.Version : UserVersionOf(table);
            Before(TableName(table), "alter " + std::to_string(version));
            AlterToVersion(table, version);
            RefreshDefinitions(table);
            break;
        }
        case TChangeKind::RefreshDefinitions: RefreshDefinitions(table); break;
        case TChangeKind::Pass: {
            Before(TableName(table), "pass");
            // The pass walks a component of its own, so that the definitions
            // collected here stay as they are.
            auto walked = MakeTable(true);
            walked->SetTableName(PathOf(table));
            UpgradePasses::RunPass(change.Pass, *walked, TableName(table), WriteLog);
            break;
        }
    }
}

// Brings one table to its expected version; false when it failed (then it
// is logged and repaired).
bool UpgradeTable(TVdbTable& table, std::string_view name, const std::string& path, std::uint16_t expected) {
    try {
        table.SetTableName(path);
        if (UserVersionOf(table) >= expected) return true;
        RefreshDefinitions(table);
        for (const VersionSteps::TStep& step : VersionSteps::Steps()) {
            if (!SameText(step.Table, name) || !step.Applies(UserVersionOf(table))) continue;
            for (const TChange& change : step.Changes) Apply(table, change);
        }
        Before(name, "alter " + std::to_string(expected));
        AlterToVersion(table, expected);
        if (VersionSteps::RepairedAfterUpgrade(name)) TryRepairTable(table);
        return true;
    } catch (const std::exception& error) {
        WriteLog(std::string(name) + " : " + error.what());
        TryRepairTable(table);
        return false;
    }
}

// --- The safety copy ----------------------------------------------------------------------------------------

bool IsTableFile(const fs::path& path) {
    const std::string extension = path.extension().string();
    return SameText(extension, ".dat") || SameText(extension, ".idx") || SameText(extension, ".blb");
}

std::vector<fs::path> TableFilesOf(const fs::path& folder) {
    std::vector<fs::path> files;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
        if (entry.is_regular_file() && IsTableFile(entry.path())) files.push_back(entry.path().filename());
    std::sort(files.begin(), files.end());
    return files;
}

void CopyOneFile(const fs::path& from, const fs::path& to) {
    if (Installed().CopyFile)
        Installed().CopyFile(from.string(), to.string());
    else
        fs::copy_file(from, to, fs::copy_options::overwrite_existing);
}

class TSafetyCopy {
public:
    TSafetyCopy(std::string folder, std::string temp) : folder_(std::move(folder)), temp_(std::move(temp)) {}

    // Empties (or makes) the temporary folder, copies every table file into
    // it and checks the copy; raises when the copy is not whole.
    void Make() {
        fs::create_directories(temp_);
        for (const fs::directory_entry& entry : fs::directory_iterator(temp_))
            if (!entry.is_directory()) fs::remove(entry.path());
        files_ = TableFilesOf(folder_);
        for (const fs::path& file : files_) CopyOneFile(folder_ / file, temp_ / file);
        for (const fs::path& file : files_) {
            std::error_code error;
            const auto size = fs::file_size(temp_ / file, error);
            if (error || size != fs::file_size(folder_ / file))
                throw Exception("La copie de " + file.string() + " est incomplète.");
        }
    }

    // Puts every copied file back in the data directory and removes the
    // table files the upgrade made; false when a file could not go back.
    bool PutBack() {
        try {
            for (const fs::path& file : files_) {
                const fs::path staged = folder_ / (file.string() + ".vsr");
                CopyOneFile(temp_ / file, staged);
                fs::rename(staged, folder_ / file);
            }
            for (const fs::path& file : TableFilesOf(folder_))
                if (!std::binary_search(files_.begin(), files_.end(), file)) fs::remove(folder_ / file);
            return true;
        } catch (const std::exception& error) {
            WriteLog("Restauration de la copie de sécurité : " + std::string(error.what()));
            return false;
        }
    }

    // Empties and removes the temporary folder; it stays when something is left.
    void Remove() {
        std::error_code ignored;
        for (const fs::directory_entry& entry : fs::directory_iterator(temp_, ignored))
            if (!entry.is_directory()) fs::remove(entry.path(), ignored);
        fs::remove(temp_, ignored);
    }

    const fs::path& Folder() const { return temp_; }

private:
    fs::path folder_;
    fs::path temp_;
    std::vector<fs::path> files_;
};

// The tables to upgrade: present, readable, and not at their expected version.
std::vector<const Schema::TTable*> TablesBehind(TVdbTable& table, const std::string& folder) {
    std::vector<const Schema::TTable*> found;
    for (const Schema::TTable& schema : Schema::Tables()) {
        if (schema.ExpectedVersion == 0) continue;
        const fs::path path = fs::path(folder) / std::string(schema.Name);
        try {
            // The engine finds a table's files whatever the case of their names.
            table.SetTableName(path.string());
            if (!table.Exists() || table.GetUserMajorVersion() == schema.ExpectedVersion) continue;
        } catch (const std::exception&) {
            continue;
        }
        found.push_back(&schema);
    }
    return found;
}

}  // namespace

void InstallServices(TStructureServices services) { Installed() = std::move(services); }

bool CheckFormatAndLocale(const std::string& folder, bool askBackup, const TBackupCallback& backupCallback) {
    UtilSistema::TCursorScope cursor(UtilSistema::crSQLWait);
    const std::uint32_t systemLocale = static_cast<std::uint32_t>(SystemLocaleId());
    TBackupOffer offer(askBackup, backupCallback);
    auto table = MakeTable(true);
    const std::vector<std::string> files = TableFiles(folder);
    bool converted = false;
    TAtExit finish([&] { UtilVdb::DeleteObsoleteBackupCopies(Boxes(), folder, kBackupMask, false); });
    TProgressForm progress;
    for (std::size_t i = 0; i < files.size(); ++i) {
        table->SetTableName(files[i]);
        // Each table's own locale decides: after a rewrite stopped half-way
        // the tables no longer share one.
        const bool older = IsOlderFormat(*table);
        if (!older && static_cast<std::uint32_t>(table->GetLocaleID()) == systemLocale) continue;
        progress.Show(0, static_cast<int>(files.size() - i));
        if (older) {
            offer.Offer();
            table->UpgradeTable();
            converted = true;
        }
        if (static_cast<std::uint32_t>(table->GetLocaleID()) != systemLocale)
            UtilVdb::ChangeTableLocale(*table, systemLocale, false);
        progress.Step();
    }
    return converted;
}

bool UpgradeTableVersions(const std::string& folder, bool askBackup, bool showErrors,
                          const TBackupCallback& backupCallback) {
    const std::string temp = Installed().TempFolder.empty() ? Constantes::GetTempFolder() : Installed().TempFolder;
    std::unique_ptr<TSafetyCopy> copy;
    bool copied = false;
    try {
        const bool converted = CheckFormatAndLocale(folder, askBackup, backupCallback);
        auto table = MakeTable(true);
        const std::vector<const Schema::TTable*> behind = TablesBehind(*table, folder);
        if (behind.empty()) return true;
        if (!converted) TBackupOffer(askBackup, backupCallback).Offer();

        TProgressForm progress;
        progress.Show(1, static_cast<int>(behind.size()));
        if (!SameFolder(folder, temp)) {
            copy = std::make_unique<TSafetyCopy>(folder, temp);
            try {
                copy->Make();
            } catch (const std::exception& error) {
                WriteLog(Filled(kCopyFailed, {temp, error.what()}));
                if (showErrors)
                    Boxes().ShowMessageBox("", Filled(kCopyFailed, {temp, Excepciones::UserText(error)}),
                                           Avisos::mkError);
                copy->Remove();
                return false;
            }
            copied = true;
        }

        std::vector<std::string> failed;
        for (const Schema::TTable* schema : behind) {
            const std::string path = (fs::path(folder) / std::string(schema->Name)).string();
            if (!UpgradeTable(*table, schema->Name, path, schema->ExpectedVersion)) failed.emplace_back(schema->Name);
            progress.Step();
        }
        UtilVdb::DeleteObsoleteBackupCopies(Boxes(), folder, kBackupMask, false);
        progress.Finish();

        if (failed.empty()) {
            if (Installed().Pause)
                Installed().Pause(kPauseAfterSuccess);
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(kPauseAfterSuccess));
            if (copy) copy->Remove();
            return true;
        }
        std::string list;
        for (const std::string& name : failed) list += (list.empty() ? "" : ", ") + name;
        const bool putBack = copy == nullptr || copy->PutBack();
        if (showErrors) {
            Boxes().ShowMessageBox("", Filled(kFailedTables, {list, SupportContact()}), Avisos::mkError);
            if (!putBack) Boxes().ShowMessageBox("", Filled(kCopyKept, {copy->Folder().string()}), Avisos::mkError);
            ProcessMessages();
        }
        if (putBack && copy) copy->Remove();
        return false;
    } catch (const std::exception& error) {
        // An error outside the tables' own steps fails the whole upgrade:
        // the copy goes back as for a failed table.
        WriteLog(error.what());
        const bool putBack = !copied || copy->PutBack();
        if (putBack && copy) copy->Remove();
        if (showErrors) {
            Boxes().ShowMessageBox("", Filled(kUpgradeError, {Excepciones::UserText(error)}), Avisos::mkError);
            if (!putBack) Boxes().ShowMessageBox("", Filled(kCopyKept, {copy->Folder().string()}), Avisos::mkError);
        }
    }
    return false;
}

void AlterToVersion(TVdbTable& table, std::uint16_t version) {
    static const std::vector<std::string> noStopWords;
    const std::set<std::string> shortened = LogShortenedTexts(table);
    TVdbTable::TTableAttributes attributes{
        .LocaleID = table.GetLocaleID(),
        .UserMajorVersion = version,
        .UserMinorVersion = 0,
        .Encrypted = table.IsEncrypted(),
        .Password = table.GetPassword(),
        .Description = table.GetDescription(),
        .IndexPageSize = table.GetIndexPageSize(),
        .BlobBlockSize = kBlobBlockSize,
        .LastAutoIncValue = table.GetLastAutoIncValue(),
        .TextIndexFields = table.GetTextIndexFields(),
        .TextIndexStopWords = &noStopWords,
    };
    // Anything else the alter cannot carry is logged once per field and
    // cause; fields dropped on purpose and texts logged above are not.
    std::set<std::pair<int, std::string>> logged;
    table.OnDataLost = [&](TObject*, std::uint8_t cause, const std::string& context, bool& carryOn, bool&) {
        carryOn = true;
        if (cause == dlFieldDeletion || (cause == dlFieldConversion && shortened.contains(AnsiUpperCase(context))))
            return;
        if (!logged.emplace(cause, context).second) return;
        WriteLog(TableName(table) + " : une valeur du champ " + context + " n'a pas pu être reprise (cause " +
                 std::to_string(cause) + ").");
    };
    TAtExit detach([&] { table.OnDataLost = nullptr; });
    table.AlterTable(attributes, true);
    ProcessMessages();
}

bool TryRepairTable(TVdbTable& table) {
    const std::string name = TableName(table);
    TAtExit clear([&] { table.SetTableName(""); });
    try {
        table.Close();
    } catch (...) {
    }
    try {
        table.RepairTable(false);
        return true;
    } catch (const std::exception& error) {
        Report(error, "Repair Table: " + name);
        return false;
    }
}

}  // namespace vesora::EstructuraBd
