/*
 * Runs a backup or a restore of the data directory from the first question to the closing message.
 * Both check and ask first, and return reStopped while the datasets are still untouched; once a
 * TCopyScope exists they end in reSucceeded or reFailed, and its destructor reopens what it
 * closed. The two runs are tied together by the shared options: a successful backup stores
 * LastBackup, a restore weighs the archive's file date against it, and LastArchivePath rebuilds
 * the archive's name from it.
 */
#include "data/backup_runs.h"

#include <ctime>
#include <filesystem>

#include "foundation/cursor_stack.h"
#include "foundation/dos_file_date.h"
#include "foundation/options/comun.h"
#include "foundation/options/data_folders.h"
#include "foundation/options/option_store.h"
#include "foundation/util_vdb.h"
#include "platform/os/formatting.h"

namespace vesora::HacerBackup {

namespace fs = std::filesystem;

namespace {

constexpr const char* kAttention = "Attention";
// TDateTime counts in days, so 1 / (24 * 60) is one minute.
constexpr TDateTime kSameBackup = 1.0 / (24 * 60);

// Puts each value in place of the next "%s", searching on only after the text just inserted, so a
// "%s" inside a folder name is not taken for a placeholder. "%s / %s" with "a%s" and "b" gives
// "a%s / b": the second search starts at position 3. Surplus values are dropped and surplus
// placeholders stay.
std::string Filled(std::string text, std::initializer_list<std::string> values) {
    std::size_t from = 0;
    for (const std::string& value : values) {
        const auto at = text.find("%s", from);
        if (at == std::string::npos) break;
        text.replace(at, 2, value);
        from = at + value.size();
    }
    return text;
}

// A host without boxes falls back on the current ones, looked up again at each call.
Avisos::TMessageBoxes& BoxesOf(TBackupHost& host) { return host.Boxes ? *host.Boxes : Avisos::CurrentBoxes(); }

bool Ask(TBackupHost& host, const std::string& message, std::uint8_t kind = Avisos::mkConfirmation) {
    return BoxesOf(host).AskQuestion(kAttention, message, true, kind, Avisos::bsYesNo);
}

void Tell(TBackupHost& host, const std::string& message, std::uint8_t kind,
          const std::string& title = kAttention) {
    BoxesOf(host).ShowMessageBox(title, message, kind);
}

TDateTime Today(TBackupHost& host) { return host.Now ? host.Now() : Now(); }

// The archive component as both dialogs set it up.
void SetUp(TBackupFile& file, TBackupHost& host) {
    file.SetBackupMode(bmAll);
    file.CompressionLevel = clMax;
    file.SetArchiveFlag = false;
    file.SaveFileID = false;
    file.RestoreMode = rmAll;
    file.RestoreFullPath = false;
    // The handler holds host by reference, so the host must outlive file; both runs keep file as a
    // local. It leaves the last argument alone and only passes the percentage on.
    file.OnProgress = [&host](TBackupFile&, const std::string&, TPercentage percent, bool&) {
        if (host.Progress) host.Progress(percent);
    };
    if (host.Progress) host.Progress(0);
}

// Closes the datasets and the module windows for the copy; reopens the
// datasets when it ends, however it ends.
class TCopyScope {
public:
    // Started comes first, so the dialog is locked before any dataset or window closes. The answer
    // of ClosePermanentDatasets is kept for the destructor.
    explicit TCopyScope(TBackupHost& host) : host_(host) {
        if (host_.Started) host_.Started();
        wereOpen_ = host_.ClosePermanentDatasets && host_.ClosePermanentDatasets();
        if (host_.CloseModules) host_.CloseModules();
    }
    // Reopens only what this scope closed: datasets that were already shut at the start stay shut.
    ~TCopyScope() {
        if (wereOpen_ && host_.OpenPermanentDatasets) host_.OpenPermanentDatasets();
    }
    // A copy would reopen the datasets a second time, and too early.
    TCopyScope(const TCopyScope&) = delete;
    TCopyScope& operator=(const TCopyScope&) = delete;

private:
    TBackupHost& host_;
    UtilSistema::TCursorScope cursor_{UtilSistema::crHourGlass};
    bool wereOpen_ = false;
};

// The file's modification time; 0 when it has none.
TDateTime FileDateTime(const std::string& path) {
    std::time_t seconds = 0;
    if (!UtilSistema::FileDateToUnixTime(UtilSistema::FileAge(path), seconds)) return 0;
    std::tm local{};
    localtime_r(&seconds, &local);
    // tm_year counts from 1900 and tm_mon from 0, hence the + 1900 and + 1. The date gives the
    // whole days and the time the fraction, in local time.
    return EncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday) +
           EncodeTime(local.tm_hour, local.tm_min, local.tm_sec, 0);
}

}  // namespace

std::string ArchivePath(const std::string& folder, bool dated, TDateTime date) {
    // BackupFileName takes the opposite flag, true for the fixed name, so dated is negated.
    return (fs::path(folder) / Comun::BackupFileName(!dated, date)).string();
}

TRunEnd BackupDataDirectory(const std::string& folder, int nameChoice, TBackupHost& host) {
    TOptionRecord& options = Comun::Options();
    // The name choice is saved before any question, so it is kept even when the user then stops
    // the run.
    if (options.rgNombreFich != nameChoice) {
        options.rgNombreFich = static_cast<std::uint8_t>(nameChoice);
        Comun::SaveOptions();
    }
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) {
        if (!Ask(host, Filled("Le répertoire suivant n'existe pas :\r%s\r\rDésirez vous le créer ?", {folder})))
            return reStopped;
        fs::create_directories(folder, ec);
        if (!fs::is_directory(folder)) {
            Tell(host, Filled("On ne peut pas créer le répertoire suivant :\r\r%s", {folder}), Avisos::mkWarning,
                 "Erreur");
            return reStopped;
        }
    }
    // Choice 0 is the dated name. It holds only the day, so a second backup on the same day meets
    // the first one's file and asks before overwriting it.
    const std::string archive = ArchivePath(folder, nameChoice == 0, Today(host));
    if (fs::exists(archive, ec) &&
        !Ask(host, Filled("La sauvegarde suivante existe déjà :\r%s\r\rDésirez-vous lancer la sauvegarde sur le même "
                          "fichier ?",
                          {archive})))
        return reStopped;

    // Opened only after the last question that can stop the run. It lasts to the return, so the
    // datasets are still closed during retries and the final message.
    TCopyScope scope(host);
    const std::string dataFolder = Comun::GetDataDirectory();
    UtilVdb::DeleteObsoleteBackupCopies(BoxesOf(host), dataFolder, "Bd*", false);
    TBackupFile file(BoxesOf(host));
    SetUp(file, host);
    if (options.PasswordStored) file.Password = Comun::GetPasswordToken();
    // Needs file.Password already set, since the token becomes part of the title; without a stored
    // password it adds nothing.
    file.BackupTitle = ArchiveTitle(fs::path(archive).filename().string(), file.Password, GetPasswordKey());
    file.MaxSize = VolumeSize(folder);
    const std::vector<std::string> contents{(fs::path(dataFolder) / "BD*.*").string()};
    // Repeats until the backup succeeds or the user declines; declining leaves LastBackup as it
    // was.
    while (!file.Backup(contents, archive)) {
        if (!Ask(host, "La sauvegarde n'a pas pu être réalisée.\r\rDésirez-vous réaliser à nouveau la sauvegarde ?"))
            return reFailed;
        if (host.Progress) host.Progress(0);
    }
    Tell(host, "La sauvegarde s'est terminée correctement", Avisos::mkInformation, "");
    // Read again after the archive is written, not reused from the file name: the restore's age
    // check expects a moment no earlier than the file's own time.
    options.LastBackup = Today(host);
    Comun::SaveOptions();
    return reSucceeded;
}

TRunEnd RestoreDataArchive(const std::string& archive, TBackupHost& host) {
    std::error_code ec;
    if (!fs::is_regular_file(archive, ec)) {
        Tell(host, "La sauvegarde spécifiée n'existe pas", Avisos::mkWarning);
        return reStopped;
    }
    TBackupFile file(BoxesOf(host));
    std::string title;
    try {
        // An unreadable header becomes an empty title, left to CheckArchiveAccess to judge, so the
        // exception does not end the run.
        title = file.ReadArchiveHeader(archive);
    } catch (const std::exception&) {
        title.clear();
    }
    std::string cipherKey;
    // Judges the title stored inside the archive, not its file name. cipherKey receives the token
    // the archive was made with, which may differ from the current one.
    switch (CheckArchiveAccess(title, Comun::GetPasswordToken(), GetPasswordKey(), host.Prompt, cipherKey)) {
        case aaNotRecognised:
            Tell(host, "Le fichier sélectionné n'est pas une sauvegarde reconnu pour ce programme", Avisos::mkWarning);
            return reStopped;
        case aaRefused:
            Tell(host, "L'accès à la sauvegarde sélectionnée n'est pas permis", Avisos::mkWarning);
            return reStopped;
        case aaAllowed:
            break;
    }

    TOptionRecord& options = Comun::Options();
    const TDateTime lastBackup = options.LastBackup;
    const TDateTime archiveDate = FileDateTime(archive);
    // The last backup is recorded once its archive is written: an archive
    // up to a minute older is that backup's own.
    if (lastBackup - archiveDate > kSameBackup) {
        // Two questions, and a no to the first skips the second. A file one day older gives a
        // difference of 1, well over 1/1440, and comes here; one 30 seconds older gets the single
        // question below. A file without a date counts as 0 and also comes here once a backup is
        // recorded.
        const std::string last = DateTimeToStr(lastBackup);
        if (!Ask(host, Filled("La sauvegarde contenue dans le fichier va être recouvré :\r%s\r\rMême si la dernière "
                              "sauvegarde est du %s, Voulez-vous restaurer les données ?",
                              {archive, last})) ||
            !Ask(host,
                 Filled("Désirez-vous restaurer une sauvegarde de %s, même si la dernière disponible est de %s ?",
                        {DateTimeToStr(archiveDate), last}),
                 Avisos::mkWarning))
            return reStopped;
    } else if (!Ask(host, Filled("La sauvegarde contenue dans le fichier\r%s\r\rva être restaurée. Voulez-vous "
                                 "restaurer les données ?",
                                 {archive}))) {
        return reStopped;
    }

    // The module windows close without the warning about reordering.
    const bool warnReorder = options.chbAvisarReordenar;
    options.chbAvisarReordenar = false;
    // Puts the option back if closing the windows throws. On the normal path it is restored right
    // after the scope is built, so the warning is off only while the windows close.
    struct TPutBack {
        TOptionRecord& Record;
        bool Value;
        ~TPutBack() { Record.chbAvisarReordenar = Value; }
    } putBack{options, warnReorder};
    TCopyScope scope(host);
    options.chbAvisarReordenar = warnReorder;

    SetUp(file, host);
    // Uses the archive's own token, not the current password's, so a backup made under an earlier
    // password can be read.
    file.Password = cipherKey;
    const std::string dataFolder = Comun::GetDataDirectory();
    // The scope is still open here and during UpgradeTables, so the datasets reopen only after the
    // restored tables have been upgraded. A failure is reFailed, not reStopped, because Started
    // has already run.
    if (!RestoreDataDirectory(file, archive, dataFolder)) {
        Tell(host, "Une erreur s'est produite en restaurant la sauvegarde", Avisos::mkWarning);
        return reFailed;
    }
    // A failed upgrade has shown its own box and put the tables back.
    if (host.UpgradeTables && !host.UpgradeTables(dataFolder)) return reFailed;
    Tell(host, "La sauvegarde a été restaurée correctement", Avisos::mkInformation);
    return reSucceeded;
}

std::string LastArchivePath() {
    const TOptionRecord& options = Comun::Options();
    const TDateTime lastBackup = options.LastBackup;
    // Zero or less means no backup has been recorded, so there is no date to build a name from.
    if (lastBackup <= 0) return "";
    std::error_code ec;
    for (std::string_view prefix : {Comun::kBackupPrefix, Comun::kOldBackupPrefix}) {
        // Passes the same flag as ArchivePath does for this choice: 0 gives false, the dated name.
        // The current prefix is tried before the old one, so it wins when both files exist.
        const std::string path = (fs::path(options.edDirBackup.Get()) /
                                  Comun::BackupFileName(options.rgNombreFich != 0, lastBackup, prefix))
                                     .string();
        if (fs::is_regular_file(path, ec)) return path;
    }
    return "";
}

}  // namespace vesora::HacerBackup
