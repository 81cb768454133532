// The backup and restore dialogs of the data directory.
#include "data/forms/backup_forms.h"

#include <QApplication>
#include <QButtonGroup>
#include <QEvent>
#include <QFileDialog>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <filesystem>

#include "data/data_module.h"
#include "foundation/dialogs/access_dialogs.h"
#include "foundation/date_texts.h"
#include "foundation/forms/edit_looks.h"
#include "foundation/options/comun.h"
#include "foundation/options/data_folders.h"
#include "foundation/options/option_record.h"
#include "foundation/program_identity.h"
#include "platform/ui/ui_services.h"
#include "platform/ui/qt_paint.h"

namespace vesora {

namespace {

namespace fs = std::filesystem;

// Builds the two modal dialogs that back up and restore the data directory, and the functions that
// open them. A shared base makes the progress bar, the two buttons and the last-backup label, and
// each dialog then places them in its own layout. Accepting passes the typed path to RunCopy,
// which starts the run with a host of callbacks; through these the run marks the dialog busy,
// moves the bar and asks for a password. A run that was not stopped closes the dialog as accepted,
// which is how the restore entry point learns that it ran. A counter shared by the entry points
// keeps them from opening a second dialog over the first.
constexpr const char* kNoBackup = "Vous n'avez réalisé aucune sauvegarde";
constexpr const char* kProtected = "Sauvegarde des données protégée par mot de passe";
constexpr const char* kUnprotected = "Sauvegarde des données sans protection (non sécurisé)";
constexpr const char* kRestoreInfo =
    "Attention : les données actuelles seront remplacées par les données de la sauvegarde.\r\rAssurez-vous de bien "
    "restaurer les données les plus récentes.";

// A plain int is enough because the dialogs live on the main thread; only TOpenDialog changes it.
int openDialogs = 0;

// Counts the dialog as open for as long as it lives.
struct TOpenDialog {
    TOpenDialog() { ++openDialogs; }
    // Runs on an exception too, so a dialog that fails does not block the later ones.
    ~TOpenDialog() { --openDialogs; }
};

// On cancel returns false and leaves chosen as it was.
bool ProgramFolderBrowser(const std::string& title, const std::string& initialFolder, std::string& chosen) {
    QFileDialog dialog(nullptr, ui::Q(title), ui::Q(initialFolder));
    dialog.setObjectName(QStringLiteral("FolderBrowser"));
    // Qt's own widget dialog is used, not the system's, so the options set here are handled by Qt
    // on every platform.
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    // The empty check guards front(), which must not be called on an empty list.
    if (ui::CurrentDialogs().ExecModal(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
    chosen = ui::S(dialog.selectedFiles().front());
    return true;
}

// Returns an empty string on cancel, which the caller takes as no choice made.
std::string ProgramOpenDialog(const std::string& title, const std::string& filter, const std::string& folder) {
    QFileDialog dialog(nullptr, ui::Q(title), ui::Q(folder), ui::Q(filter));
    dialog.setObjectName(QStringLiteral("OpenDlg"));
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    // Keeps the user from renaming, deleting or creating entries while browsing; it has no bearing
    // on how the archive is opened later.
    dialog.setOption(QFileDialog::ReadOnly, true);
    dialog.setFileMode(QFileDialog::ExistingFile);
    // Completes a typed name that has no extension: "copy" is looked up as "copy.bck".
    dialog.setDefaultSuffix(QStringLiteral("bck"));
    if (ui::CurrentDialogs().ExecModal(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return "";
    return ui::S(dialog.selectedFiles().front());
}

// Runs browse on a double click in the edit.
class TDoubleClickBrowse final : public QObject {
public:
    // The edit becomes the parent and deletes this filter with itself, so callers create it with
    // new and keep no pointer. Whatever browse captures must live as long as the edit.
    TDoubleClickBrowse(QLineEdit* edit, std::function<void()> browse) : QObject(edit), browse_(std::move(browse)) {
        edit->installEventFilter(this);
    }
    // Returning true for the double click swallows it, so the edit does not also select the word
    // under the mouse; other events pass on untouched.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::MouseButtonDblClick) return false;
        browse_();
        return true;
    }

private:
    std::function<void()> browse_;
};

// The owner deletes the button. The caption is read as UTF-8 and an ampersand in it marks the
// shortcut letter.
QPushButton* Button(QWidget* owner, const char* name, const char* caption) {
    auto* button = new QPushButton(QString::fromUtf8(caption), owner);
    button->setObjectName(QString::fromUtf8(name));
    return button;
}

// The path of an existing folder to start a browser from.
std::string StartFolder(const std::string& edited) {
    return Comun::ResolveFolder(edited, Comun::Options().edDirBackup.Get());
}

}  // namespace

// --- What both dialogs share ----------------------------------------------------------------------------

TBackupDialogBase::TBackupDialogBase(const TBackupWindowHooks& hooks, QWidget* owner)
    : tFormBase(owner), hooks_(hooks) {
    fIgnorarIdioma = true;
    ProgressBar = new QProgressBar(this);
    ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
    ProgressBar->setRange(0, 100);
    ProgressBar->setValue(0);
    BtnAceptar = Button(this, "BtnAceptar", "&Valider");
    BtnAceptar->setDefault(true);
    // Stays disabled until a path is present; the derived dialogs enable it from their edit's
    // text.
    BtnAceptar->setEnabled(false);
    BtnCancelar = Button(this, "BtnCancelar", "&Annuler");
    LblFechaUltBackup = new QLabel(this);
    LblFechaUltBackup->setObjectName(QStringLiteral("LblFechaUltBackup"));
    connect(BtnCancelar, &QPushButton::clicked, this, [this] { reject(); });
    // Closing must be refused during a run because the run's callbacks still use this dialog's
    // widgets, and Progress lets a click on the close button through.
    OnCloseQuery = [this](bool& canClose) { canClose = !busy_; };
}

// The callbacks capture this dialog and the data module by pointer, so the host must not outlive
// either; RunCopy keeps it as a local for that reason.
HacerBackup::TBackupHost TBackupDialogBase::MakeHost() {
    HacerBackup::TBackupHost host;
    // Without a data module both dataset callbacks stay empty.
    if (TFormModuloDatos* module = hooks_.DataModule) {
        // The result tells the run whether the datasets were open before the call; when they were
        // already closed nothing is touched.
        host.ClosePermanentDatasets = [module] {
            const bool open = module->ArePermanentDatasetsOpen();
            if (open) module->Cerrar_Bases_Datos_Permanentes();
            return open;
        };
        host.OpenPermanentDatasets = [module] { module->OpenPermanentDatasets(); };
    }
    host.CloseModules = [this] {
        if (hooks_.CloseModules) hooks_.CloseModules();
        // Lets the messages posted while the modules close be handled before the run goes on to
        // the files.
        QApplication::processEvents();
    };
    // Both buttons are disabled along with setting the flag, since Progress handles pending events
    // and a click could otherwise start a second run or cancel inside the first.
    host.Started = [this] {
        setResult(QDialog::Accepted);
        BtnAceptar->setEnabled(false);
        BtnCancelar->setEnabled(false);
        busy_ = true;
    };
    // Takes 0 to 100, the range set in the constructor. The run occupies the main thread, so the
    // window is only redrawn because events are processed here.
    host.Progress = [this](int percent) {
        ProgressBar->setValue(percent);
        QApplication::processEvents();
    };
    // Only the argument order changes: typed, which receives the entry, comes last here but first
    // in AskAccessCodeEntry.
    host.Prompt = [](const std::string& caption, const std::string& expected, const std::string& key, int tries,
                     std::string& typed) {
        return Password::AskAccessCodeEntry(typed, caption, expected, key, false, tries);
    };
    host.UpgradeTables = hooks_.UpgradeTables;
    return host;
}

// Works synchronously: it returns only when the run has ended, so the callers' lambdas may capture
// their locals by reference.
void TBackupDialogBase::RunCopy(const std::function<HacerBackup::TRunEnd(HacerBackup::TBackupHost&)>& run) {
    HacerBackup::TBackupHost host = MakeHost();
    HacerBackup::TRunEnd end = HacerBackup::reStopped;
    try {
        // Any exception must clear the flag before it travels on, or the close query would go on
        // refusing and the user could not leave the dialog.
        end = run(host);
    } catch (...) {
        busy_ = false;
        throw;
    }
    // Cleared before done, so that a close query raised by closing finds the dialog idle.
    busy_ = false;
    // A run stopped by a question leaves the dialog open; a copy closes it.
    if (end != HacerBackup::reStopped) done(QDialog::Accepted);
}

// A date of zero or less means that no backup was ever made and gives the fixed text instead.
void TBackupDialogBase::ShowLastBackup() {
    const TDateTime last = Comun::Options().LastBackup;
    if (last <= 0) {
        LblFechaUltBackup->setText(ui::ToDisplayText(kNoBackup));
        return;
    }
    std::string relative = UtilSistema::FormatRelativeDay(false, last, Now());
    // The cast to unsigned char is required: tolower is undefined for the negative values that
    // bytes above 127 have where char is signed.
    for (char& c : relative) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // The full date comes first, then two blanks and the relative day in parentheses.
    LblFechaUltBackup->setText(ui::Q(UtilSistema::FormatDateTimeWithWeekday(last) + "  (" + relative + ")"));
}

// The colour is read from the options at each call, so calling it from OnShow picks up a changed
// setting. The name has the form "#rrggbb", for example "#ff0000" for pure red, which style sheets
// accept.
void TBackupDialogBase::Emphasize(QLabel* label) const {
    const QColor colour = ui::ColorValueToQColor(Comun::Options().edColorTextoResaltado);
    label->setStyleSheet(QStringLiteral("QLabel { font-weight: bold; color: %1; }").arg(colour.name()));
}

// --- The backup dialog ----------------------------------------------------------------------------------

TFormHacerBackup::TFormHacerBackup(const TBackupWindowHooks& hooks, QWidget* owner)
    : TBackupDialogBase(hooks, owner) {
    setObjectName(QStringLiteral("FormHacerBackup"));
    setWindowTitle(QStringLiteral("Sauvegarde des données"));
    setWindowIcon(hooks.BackupIcon);
    // CustomizeWindowHint drops the default title bar buttons, so only the system menu and close
    // button listed here remain.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    setFixedSize(568, 476);
    HelpContext = 420;
    auto* layout = new QVBoxLayout(this);

    tsDatos = new QFrame(this);
    tsDatos->setObjectName(QStringLiteral("tsDatos"));
    auto* page = new QVBoxLayout(tsDatos);
    gbDirectorio = new QGroupBox(QStringLiteral("Répertoire de la sauvegarde"), tsDatos);
    gbDirectorio->setObjectName(QStringLiteral("gbDirectorio"));
    auto* folder = new QHBoxLayout(gbDirectorio);
    auto* folderLabel = new QLabel(QStringLiteral("&Répertoire :"), gbDirectorio);
    folder->addWidget(folderLabel);
    edDirBackup = new QLineEdit(gbDirectorio);
    edDirBackup->setObjectName(QStringLiteral("edDirBackup"));
    // The buddy makes the label's shortcut letter move the focus to the edit.
    folderLabel->setBuddy(edDirBackup);
    folder->addWidget(edDirBackup, 1);
    BtnDirBackup = new QToolButton(gbDirectorio);
    BtnDirBackup->setObjectName(QStringLiteral("BtnDirBackup"));
    BtnDirBackup->setText(QStringLiteral("..."));
    BtnDirBackup->setToolTip(QStringLiteral("Chercher un répertoire"));
    folder->addWidget(BtnDirBackup);
    page->addWidget(gbDirectorio);

    gbSeguridad = new QGroupBox(QStringLiteral("Sécurité"), tsDatos);
    gbSeguridad->setObjectName(QStringLiteral("gbSeguridad"));
    auto* security = new QHBoxLayout(gbSeguridad);
    ImgCandado = new QLabel(gbSeguridad);
    ImgCandado->setObjectName(QStringLiteral("ImgCandado"));
    // Without this the background colour that OnShow puts in the label's palette would not be
    // painted.
    ImgCandado->setAutoFillBackground(true);
    security->addWidget(ImgCandado);
    LblCandado = new QLabel(gbSeguridad);
    LblCandado->setObjectName(QStringLiteral("LblCandado"));
    security->addWidget(LblCandado, 1);
    page->addWidget(gbSeguridad);

    rgNombreFich = new QGroupBox(QStringLiteral("Nom du fichier"), tsDatos);
    rgNombreFich->setObjectName(QStringLiteral("rgNombreFich"));
    auto* names = new QHBoxLayout(rgNombreFich);
    rgNombreFichItems = new QButtonGroup(rgNombreFich);
    const char* choices[] = {"Avec la date du jour", "Sans la date"};
    for (int i = 0; i < 2; ++i) {
        auto* item = new QRadioButton(QString::fromUtf8(choices[i]), rgNombreFich);
        // The button's id is the name choice itself, 0 for the dated name and 1 for the fixed one;
        // NameChoice reads it back, so the order of the captions matters.
        rgNombreFichItems->addButton(item, i);
        names->addWidget(item);
    }
    page->addWidget(rgNombreFich);

    auto* last = new QGroupBox(QStringLiteral("Dernière sauvegarde"), tsDatos);
    auto* lastLayout = new QHBoxLayout(last);
    // The label was created by the base as a child of the dialog; adding it to this layout moves
    // it into the group box.
    lastLayout->addWidget(LblFechaUltBackup);
    page->addWidget(last);
    page->addStretch();
    layout->addWidget(tsDatos, 1);

    auto* bar = new QHBoxLayout;
    LblNombreFich = new QLabel(this);
    LblNombreFich->setObjectName(QStringLiteral("LblNombreFich"));
    bar->addWidget(LblNombreFich, 1);
    bar->addWidget(ProgressBar, 1);
    layout->addLayout(bar);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BtnAceptar);
    buttons->addWidget(BtnCancelar);
    layout->addLayout(buttons);
    UtilSistema::AttachFocusHighlight(tsDatos);

    // Also fires when Browse or OnShow sets the text, so the button and the shown name follow
    // every change of folder. A path of blanks counts as empty.
    connect(edDirBackup, &QLineEdit::textChanged, this, [this] {
        BtnAceptar->setEnabled(!edDirBackup->text().trimmed().isEmpty());
        UpdateArchiveName();
    });
    // Only a user's click arrives here; checking a button from code does not emit idClicked.
    connect(rgNombreFichItems, &QButtonGroup::idClicked, this, [this] { UpdateArchiveName(); });
    connect(BtnDirBackup, &QToolButton::clicked, this, [this] { Browse(); });
    new TDoubleClickBrowse(edDirBackup, [this] { Browse(); });
    connect(BtnAceptar, &QPushButton::clicked, this, [this] { BtnAceptarClick(); });

    OnShow = [this] {
        const TOptionRecord& options = Comun::Options();
        edDirBackup->setText(ui::Q(options.edDirBackup.Get()));
        // The stored choice counts only while chbParamVentanas is on. With rgNombreFich at 1 and
        // chbParamVentanas off, button 0, the dated name, is checked.
        rgNombreFichItems->button(options.chbParamVentanas && options.rgNombreFich == 1 ? 1 : 0)->setChecked(true);
        // Repeated by hand, as is the enabling below: setText emits nothing when the text is
        // unchanged, such as an empty folder in an empty edit, and setChecked does not reach the
        // click handler.
        UpdateArchiveName();
        BtnAceptar->setEnabled(!edDirBackup->text().trimmed().isEmpty());
        for (QLabel* label : {LblFechaUltBackup, LblCandado, LblNombreFich}) Emphasize(label);
        // Gives the padlock the group box's own background colour.
        QPalette palette = ImgCandado->palette();
        palette.setColor(QPalette::Window, gbSeguridad->palette().color(QPalette::Window));
        ImgCandado->setPalette(palette);
        const bool stored = options.PasswordStored;
        ImgCandado->setPixmap(stored ? hooks_.ClosedPadlock : hooks_.OpenPadlock);
        LblCandado->setText(ui::ToDisplayText(stored ? kProtected : kUnprotected));
        ShowLastBackup();
        // With a folder filled in, the focus on the button lets the user start at once; otherwise
        // the folder has to be typed first.
        if (BtnAceptar->isEnabled())
            BtnAceptar->setFocus();
        else
            edDirBackup->setFocus();
    };
}

// checkedId is -1 when no button is checked, which also gives 0, the dated name.
int TFormHacerBackup::NameChoice() const { return rgNombreFichItems->checkedId() == 1 ? 1 : 0; }

std::string TFormHacerBackup::ArchivePath() const { return archivePath_; }

// Must run after each change of folder or name choice, because ArchivePath returns the value
// stored here. The run is not given that path: BtnAceptarClick passes the folder and the choice
// separately.
void TFormHacerBackup::UpdateArchiveName() {
    const std::string name = Comun::BackupFileName(NameChoice() == 1, Now());
    LblNombreFich->setText(ui::Q(name));
    // With an empty folder the path is just the file name.
    archivePath_ = (fs::path(ui::S(edDirBackup->text().trimmed())) / name).string();
}

void TFormHacerBackup::Browse() {
    std::string chosen;
    // The explicit conversion gives both branches the same type, as the conditional operator needs
    // here.
    const auto browse = BrowseFolder ? BrowseFolder : Comun::TFolderBrowser(ProgramFolderBrowser);
    // Setting the text triggers the edit's handler, which refreshes the button and the name; on
    // cancel the edit keeps its text.
    if (browse("Sélectionnez le répertoire pour la sauvegarde", StartFolder(ui::S(edDirBackup->text())), chosen))
        edDirBackup->setText(ui::Q(chosen));
}

void TFormHacerBackup::BtnAceptarClick() {
    const std::string folder = ui::S(edDirBackup->text().trimmed());
    RunCopy([&](HacerBackup::TBackupHost& host) { return HacerBackup::BackupDataDirectory(folder, NameChoice(), host); });
}

// --- The restore dialog ---------------------------------------------------------------------------------

TFormRestaurarBackup::TFormRestaurarBackup(const TBackupWindowHooks& hooks, QWidget* owner)
    : TBackupDialogBase(hooks, owner) {
    setObjectName(QStringLiteral("FormRestaurarBackup"));
    setWindowTitle(QStringLiteral("Restaurer une sauvegarde"));
    setWindowIcon(hooks.RestoreIcon);
    setFixedSize(570, 450);
    HelpContext = 430;
    auto* layout = new QVBoxLayout(this);
    PanelInfo = new QFrame(this);
    PanelInfo->setObjectName(QStringLiteral("PanelInfo"));
    auto* info = new QHBoxLayout(PanelInfo);
    LblInfo = new QLabel(ui::ToDisplayText(kRestoreInfo), PanelInfo);
    LblInfo->setObjectName(QStringLiteral("LblInfo"));
    LblInfo->setWordWrap(true);
    info->addWidget(LblInfo);
    layout->addWidget(PanelInfo);
    auto* data = new QFrame(this);
    auto* dataLayout = new QVBoxLayout(data);
    auto* fileLabel = new QLabel(QStringLiteral("&Fichier de sauvegarde :"), data);
    dataLayout->addWidget(fileLabel);
    auto* file = new QHBoxLayout;
    edFichBackup = new QLineEdit(data);
    edFichBackup->setObjectName(QStringLiteral("edFichBackup"));
    fileLabel->setBuddy(edFichBackup);
    file->addWidget(edFichBackup, 1);
    BtnDirBackup = new QToolButton(data);
    BtnDirBackup->setObjectName(QStringLiteral("BtnDirBackup"));
    BtnDirBackup->setText(QStringLiteral("..."));
    file->addWidget(BtnDirBackup);
    dataLayout->addLayout(file);
    // As in the backup dialog, adding the base's label to this layout gives it a new parent.
    dataLayout->addWidget(LblFechaUltBackup);
    layout->addWidget(data);
    layout->addStretch();
    layout->addWidget(ProgressBar);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BtnAceptar);
    buttons->addWidget(BtnCancelar);
    layout->addLayout(buttons);
    UtilSistema::StyleInfoPanel(PanelInfo, 1);
    UtilSistema::AttachFocusHighlight(data);

    // Checks only that something was typed; whether the archive exists is not tested here.
    connect(edFichBackup, &QLineEdit::textChanged, this,
            [this] { BtnAceptar->setEnabled(!edFichBackup->text().trimmed().isEmpty()); });
    connect(BtnDirBackup, &QToolButton::clicked, this, [this] { Browse(); });
    new TDoubleClickBrowse(edFichBackup, [this] { Browse(); });
    connect(BtnAceptar, &QPushButton::clicked, this, [this] { BtnAceptarClick(); });

    OnShow = [this] {
        Emphasize(LblFechaUltBackup);
        ShowLastBackup();
        // Offers the last archive as the default choice, which the user can replace by typing or
        // browsing.
        edFichBackup->setText(ui::Q(HacerBackup::LastArchivePath()));
        // Moves the cursor to the end without selecting, so a long path shows its file name rather
        // than its first folders.
        edFichBackup->end(false);
        // Needed besides the handler, since setText emits no signal when the text stays the same.
        BtnAceptar->setEnabled(!edFichBackup->text().trimmed().isEmpty());
        edFichBackup->setFocus();
    };
}

void TFormRestaurarBackup::Browse() {
    const std::string kind = std::string(Comun::kBackupPrefix) + Versiones::GetProgramTitle();
    const std::string edited = ui::S(edFichBackup->text().trimmed());
    // Browsing starts beside the archive already entered: "D:/copies/a.bck" gives "D:/copies".
    // With an empty edit it starts from the backup folder logic of StartFolder.
    const std::string folder = edited.empty() ? StartFolder("") : fs::path(edited).parent_path().string();
    // Qt takes the patterns from the parentheses, so only files ending in .bck are listed.
    const std::string qtFilter = kind + " (*.bck)";
    const std::string chosen = OpenDlg ? OpenDlg("Sélectionnez la sauvegarde à restaurer", qtFilter, folder)
                                       : ProgramOpenDialog("Sélectionnez la sauvegarde à restaurer", qtFilter, folder);
    // Cancelling keeps the path that was there.
    if (chosen.empty()) return;
    edFichBackup->setText(ui::Q(chosen));
    edFichBackup->end(false);
}

void TFormRestaurarBackup::BtnAceptarClick() {
    const std::string archive = ui::S(edFichBackup->text().trimmed());
    RunCopy([&](HacerBackup::TBackupHost& host) { return HacerBackup::RestoreDataArchive(archive, host); });
}

// --- The entry points -----------------------------------------------------------------------------------

bool BackupDialogOpen() { return openDialogs > 0; }

// A modal dialog runs its own event loop, so a second request can arrive while one is open; it is
// dropped without a message.
void ShowBackupDialog(const TBackupWindowHooks& hooks) {
    if (BackupDialogOpen()) return;
    // Declared before the form and so destroyed after it: the count drops only once the form is
    // gone.
    TOpenDialog open;
    auto form = MakeForm<TFormHacerBackup>(hooks);
    ui::CurrentDialogs().ExecModal(*form);
}

// False covers both a cancelled dialog and a request refused because another dialog is open; the
// caller cannot tell them apart.
bool ShowRestoreDialog(const TBackupWindowHooks& hooks) {
    if (BackupDialogOpen()) return false;
    TOpenDialog open;
    auto form = MakeForm<TFormRestaurarBackup>(hooks);
    return ui::CurrentDialogs().ExecModal(*form) == QDialog::Accepted;
}

}  // namespace vesora
