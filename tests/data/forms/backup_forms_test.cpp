// The backup and restore dialogs as the user meets them: what they show,
// the questions that keep them open, a backup then a restore of a small
// data directory, and the archive chosen through the open dialog.
#include "data/forms/backup_forms.h"

#include <gtest/gtest.h>

#include <QButtonGroup>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QtTest/QTest>

#include <filesystem>
#include <fstream>

#include "foundation/forms/service_boxes.h"
#include "foundation/options/comun.h"
#include "foundation/options/option_record.h"
#include "foundation/options/option_store.h"
#include "platform/ui/testing/ui_test.h"
#include "tests/data/comun_scope.h"
#include "tests/foundation/temp_folder.h"

namespace vesora::testing {
namespace {

namespace fs = std::filesystem;
using ui::testing::Answer;
using ui::testing::Fakes;

// Gives each test a temporary data directory with one small table file and points the program's
// options at it. The dialogs get hooks that only count or agree, so no module windows or table
// upgrades are involved.
class TBackupForms : public ui::testing::UiTest {
protected:
    void SetUp() override {
        Data = Root.Path() + "/Datos";
        Folder = Root.Path() + "/Sauvegardes";
        // Only the data folder is created. The backup folder is left missing on purpose: the
        // question about a folder that does not exist depends on it, and a test that wants no
        // question creates it first.
        fs::create_directories(Data);
        Comun::Options().DataFolder = Data;
        Comun::Options().edDirBackup.Set(Folder);
        WriteTable("BdDirecc.dat", "contacts");
        Hooks.CloseModules = [this] { ++ModulesClosed; };
        Hooks.UpgradeTables = [](const std::string&) { return true; };
    }
    void WriteTable(const std::string& name, const std::string& contents) const {
        // Truncating replaces the former contents entirely. The stream is a temporary that closes
        // at the end of the statement, so the file is complete when the next line runs.
        std::ofstream(fs::path(Data) / name, std::ios::binary | std::ios::trunc) << contents;
    }

    // The order of these members matters. Unit is initialised from ServiceBoxes(), so Boxes has to
    // be constructed before it. Members are destroyed in reverse, so the options scope ends before
    // the temporary folder goes.
    TUseServiceBoxes Boxes;
    TTempFolder Root;
    TComunScope Unit{ServiceBoxes()};
    std::string Data, Folder;
    TBackupWindowHooks Hooks;
    int ModulesClosed = 0;
};

TEST_F(TBackupForms, BackupDialogShowsTheNameThePadlockAndTheLastBackup) {
    // The pass without a password must come first, since the stored one remains for what follows.
    // Each pass makes a new dialog, which then shows the state it finds.
    for (const bool stored : {false, true}) {
        SCOPED_TRACE(stored);
        if (stored) Comun::OptionStore().StorePassword("Secret");
        auto form = MakeForm<TFormHacerBackup>(Hooks);
        form->show();
        EXPECT_EQ(form->edDirBackup->text().toStdString(), Folder);
        EXPECT_TRUE(form->BtnAceptar->isEnabled());
        EXPECT_EQ(form->NameChoice(), 0) << "dated unless window parameters are remembered";
        const std::string dated = form->LblNombreFich->text().toStdString();
        // The date in the name changes from day to day, so only the fixed part and the first two
        // digits of the year are compared.
        EXPECT_EQ(dated.rfind("Sauvegarde Vesora 20", 0), 0u) << dated;
        form->rgNombreFichItems->button(1)->click();
        EXPECT_EQ(form->LblNombreFich->text().toStdString(), "Sauvegarde Vesora.bck");
        EXPECT_EQ(form->ArchivePath(), Folder + "/Sauvegarde Vesora.bck");
        EXPECT_EQ(form->LblCandado->text().toStdString(),
                  stored ? "Sauvegarde des données protégée par mot de passe"
                         : "Sauvegarde des données sans protection (non sécurisé)");
        EXPECT_EQ(form->LblFechaUltBackup->text().toStdString(), "Vous n'avez réalisé aucune sauvegarde");
        form->edDirBackup->clear();
        EXPECT_FALSE(form->BtnAceptar->isEnabled());
    }
}

TEST_F(TBackupForms, NonToTheFolderKeepsTheDialogOpenAndABackupClosesIt) {
    auto form = MakeForm<TFormHacerBackup>(Hooks);
    form->show();
    // Chooses the name without a date, so the test knows which file to look for at the end.
    form->rgNombreFichItems->button(1)->click();
    // The expected boxes are registered before the click, because the click itself runs through
    // them and returns only afterwards.
    Fakes().Dialogs.Expect("n'existe pas", Answer::Second);
    form->BtnAceptar->click();
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(form->BtnAceptar->isEnabled());
    // The modules are not closed until the user has agreed to go on. Refusing the folder must
    // leave them alone.
    EXPECT_EQ(ModulesClosed, 0);

    // Agreeing creates the folder, and the second box reports the finished backup. Both appear
    // within the one click below.
    Fakes().Dialogs.Expect("n'existe pas", Answer::First);
    Fakes().Dialogs.Expect("La sauvegarde s'est terminée correctement");
    form->BtnAceptar->click();
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(form->result(), QDialog::Accepted);
    EXPECT_FALSE(form->Busy());
    EXPECT_EQ(ModulesClosed, 1);
    EXPECT_TRUE(fs::is_regular_file(Folder + "/Sauvegarde Vesora.bck"));
    EXPECT_GT(static_cast<double>(Comun::Options().LastBackup), 0.0);
}

TEST_F(TBackupForms, RestoreDialogProposesTheLastArchiveAndRestoresIt) {
    {
        // The inner block destroys this first dialog before the backup is made. The one created
        // later has to find the archive by itself.
        auto form = MakeForm<TFormRestaurarBackup>(Hooks);
        form->show();
        EXPECT_TRUE(form->edFichBackup->text().isEmpty()) << "no backup yet";
        EXPECT_FALSE(form->BtnAceptar->isEnabled());
    }
    // With the folder already there the backup asks nothing, so only the closing message is
    // expected. The option set next matches the name choice 1 passed to the call, the undated
    // name.
    fs::create_directories(Folder);
    Comun::Options().rgNombreFich = 1;
    Fakes().Dialogs.Expect("La sauvegarde s'est terminée correctement");
    ASSERT_EQ(HacerBackup::BackupDataDirectory(Folder, 1, *std::make_unique<HacerBackup::TBackupHost>()),
              HacerBackup::reSucceeded);
    // The table now differs from its copy in the archive. Whether it reads "changé" or "contacts"
    // afterwards tells if a restore took place.
    WriteTable("BdDirecc.dat", "changé");

    auto form = MakeForm<TFormRestaurarBackup>(Hooks);
    form->show();
    EXPECT_EQ(form->edFichBackup->text().toStdString(), Folder + "/Sauvegarde Vesora.bck");
    ASSERT_TRUE(form->BtnAceptar->isEnabled());
    // Non: nothing restored, the dialog stays open.
    Fakes().Dialogs.Expect("va être restaurée", Answer::Second);
    form->BtnAceptar->click();
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(ReadFile(Data + "/BdDirecc.dat"), "changé");

    Fakes().Dialogs.Expect("va être restaurée", Answer::First);
    Fakes().Dialogs.Expect("La sauvegarde a été restaurée correctement");
    form->BtnAceptar->click();
    EXPECT_EQ(form->result(), QDialog::Accepted);
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(ReadFile(Data + "/BdDirecc.dat"), "contacts");
}

TEST_F(TBackupForms, ArchiveChosenInTheOpenDialogAndAFileThatIsNoArchiveRefused) {
    // The file has the right extension but holds plain text, so it passes the choice in the dialog
    // and fails only when it is read as an archive.
    const std::string other = Root.Write("Sauvegardes/autre.bck", "pas une sauvegarde");
    auto form = MakeForm<TFormRestaurarBackup>(Hooks);
    std::string askedFolder;
    // Takes the place of the system's file dialog: it checks the title and filter it is given and
    // returns the prepared file as the user's choice.
    form->OpenDlg = [&](const std::string& title, const std::string& filter, const std::string& folder) {
        EXPECT_EQ(title, "Sélectionnez la sauvegarde à restaurer");
        EXPECT_EQ(filter, "Sauvegarde Vesora (*.bck)");
        askedFolder = folder;
        return other;
    };
    form->show();
    form->BtnDirBackup->click();
    EXPECT_EQ(form->edFichBackup->text().toStdString(), other);
    // The archive component reports the damage before the dialog's message.
    Fakes().Dialogs.Expect("Type de fichier non valide");
    Fakes().Dialogs.Expect("n'est pas une sauvegarde reconnu pour ce programme");
    form->BtnAceptar->click();
    EXPECT_TRUE(form->isVisible());
    // The archive was refused before the modules were closed, so the user's windows are untouched.
    EXPECT_EQ(ModulesClosed, 0);
}

TEST_F(TBackupForms, TheFolderBrowserStartsFromAnExistingFolderAndFillsTheEdit) {
    auto form = MakeForm<TFormHacerBackup>(Hooks);
    std::vector<std::string> starts;
    // Replaces the folder browser and records where each call would start. Returning true means
    // the user confirmed, and the chosen path must then appear in the edit.
    form->BrowseFolder = [&](const std::string& title, const std::string& initial, std::string& chosen) {
        EXPECT_EQ(title, "Sélectionnez le répertoire pour la sauvegarde");
        starts.push_back(initial);
        chosen = Root.Path() + "/Choisi";
        return true;
    };
    form->show();
    // Created before the first click, so the folder in the edit exists and the browser can start
    // from it. Choisi is never created, which forces the fallback on the second call.
    fs::create_directories(Folder);
    form->BtnDirBackup->click();
    EXPECT_EQ(form->edDirBackup->text().toStdString(), Root.Path() + "/Choisi");
    // The chosen folder does not exist yet: a double click starts from the
    // options' backup folder.
    QTest::mouseDClick(form->edDirBackup, Qt::LeftButton);
    ASSERT_EQ(starts.size(), 2u);
    EXPECT_EQ(starts[0], Folder + "/");
    EXPECT_EQ(starts[1], Folder + "/");
}

TEST_F(TBackupForms, OnlyOneOfTheTwoDialogsOpensAtATime) {
    // The handler runs while the backup dialog is on screen. It has to be registered first, since
    // ShowBackupDialog returns only after the dialog has closed.
    Fakes().Dialogs.ExpectDialog("FormHacerBackup", [this](QDialog&) {
        EXPECT_TRUE(BackupDialogOpen());
        EXPECT_FALSE(ShowRestoreDialog(Hooks)) << "refused while the backup dialog is open";
    });
    ShowBackupDialog(Hooks);
    // Once the dialog is closed the mark is gone, so it does not block a later dialog.
    EXPECT_FALSE(BackupDialogOpen());
}

}  // namespace
}  // namespace vesora::testing
