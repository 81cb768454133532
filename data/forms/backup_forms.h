// The backup and restore dialogs of the data directory (TFormHacerBackup,
// TFormRestaurarBackup) over the runs of data/backup_runs.h, and the entry
// points the main window calls.
#pragma once

#include <functional>
#include <string>

#include <QIcon>
#include <QPixmap>

#include "data/backup_runs.h"
#include "foundation/forms/base_form.h"
#include "foundation/options/program_start.h"

class QButtonGroup;
class QFileDialog;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QToolButton;

namespace vesora {

class TFormModuloDatos;

// What the dialogs take from the main window.
struct TBackupWindowHooks {
    TFormModuloDatos* DataModule = nullptr;
    // Closes the module windows (sent to the main window, pending messages
    // processed).
    std::function<void()> CloseModules;
    // Upgrades the restored tables; true when every table is at its version.
    std::function<bool(const std::string& folder)> UpgradeTables;
    QIcon BackupIcon, RestoreIcon;
    // The padlock pictures of the image list: open (0) and closed (1).
    QPixmap OpenPadlock, ClosedPadlock;
};

// Shared by both dialogs: the hooks turned into a run's host, and the busy
// flag that refuses closing while a copy runs.
class TBackupDialogBase : public tFormBase {
    Q_OBJECT
public:
    TBackupDialogBase(const TBackupWindowHooks& hooks, QWidget* owner);

    QProgressBar* ProgressBar;
    QPushButton* BtnAceptar;
    QPushButton* BtnCancelar;
    QLabel* LblFechaUltBackup;
    // The folder browser (the program's when empty).
    Comun::TFolderBrowser BrowseFolder;
    bool Busy() const { return busy_; }

protected:
    // Runs a backup or a restore; a copy that ran closes the dialog with OK.
    void RunCopy(const std::function<HacerBackup::TRunEnd(HacerBackup::TBackupHost&)>& run);
    void ShowLastBackup();
    void Emphasize(QLabel* label) const;
    TBackupWindowHooks hooks_;

private:
    HacerBackup::TBackupHost MakeHost();
    bool busy_ = false;
};

class TFormHacerBackup : public TBackupDialogBase {
    Q_OBJECT
public:
    explicit TFormHacerBackup(const TBackupWindowHooks& hooks, QWidget* owner = nullptr);

    QLabel* LblNombreFich;
    QFrame* tsDatos;
    QGroupBox* gbDirectorio;
    QLineEdit* edDirBackup;
    QToolButton* BtnDirBackup;
    QGroupBox* gbSeguridad;
    QLabel* ImgCandado;
    QLabel* LblCandado;
    QGroupBox* rgNombreFich;
    QButtonGroup* rgNombreFichItems;
    // 0 dated, 1 fixed.
    int NameChoice() const;
    std::string ArchivePath() const;

private:
    void UpdateArchiveName();
    void Browse();
    void BtnAceptarClick();
    std::string archivePath_;
};

class TFormRestaurarBackup : public TBackupDialogBase {
    Q_OBJECT
public:
    explicit TFormRestaurarBackup(const TBackupWindowHooks& hooks, QWidget* owner = nullptr);

    QFrame* PanelInfo;
    QLabel* LblInfo;
    QLineEdit* edFichBackup;
    QToolButton* BtnDirBackup;
    // Asks for an archive: "" when cancelled (the program's open dialog when
    // empty).
    std::function<std::string(const std::string& title, const std::string& filter, const std::string& folder)>
        OpenDlg;

private:
    void Browse();
    void BtnAceptarClick();
};

// Whether one of the two dialogs is open (the main window then opens
// neither).
bool BackupDialogOpen();
// The backup dialog, modal.
void ShowBackupDialog(const TBackupWindowHooks& hooks);
// The restore dialog, modal; true when a restore was run, whatever its
// outcome.
bool ShowRestoreDialog(const TBackupWindowHooks& hooks);

}  // namespace vesora
