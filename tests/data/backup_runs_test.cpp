// The backup and restore runs of the two dialogs over a small data
// directory: the questions that stop them, what they record, the datasets
// closed and reopened around the copy, and a restore that only reports
// success when the upgrade left the tables whole.
#include "data/backup_runs.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <random>

#include "foundation/options/comun.h"
#include "foundation/options/data_folders.h"
#include "foundation/options/option_record.h"
#include "foundation/options/option_store.h"
#include "tests/data/comun_scope.h"
#include "tests/foundation/scripted_boxes.h"
#include "tests/foundation/temp_folder.h"

namespace vesora::HacerBackup {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;

// Maps file names to bytes for comparing whole folders; subfolders are skipped.
std::map<std::string, std::string> Contents(const std::string& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.is_regular_file()) files[entry.path().filename().string()] = ReadFile(entry.path().string());
    return files;
}

// The host callbacks append to Events, so one string comparison checks both which steps ran and in
// what order. Questions take their replies from Boxes.Answers in turn, true for Oui and false for
// Non, and the boxes shown are kept in Boxes.Shown.
class BackupRunsTest : public ::testing::Test {
protected:
    void SetUp() override {
        Data = Root.Path() + "/Datos";
        fs::create_directories(Data);
        Comun::Options().DataFolder = Data;
        Write("BdDirecc.dat", std::string(200000, 'd') + "fin");
        Write("BDAVISOS.IDX", "index");
        // Not a table, yet part of the compared folder: it must still be there unchanged after a
        // restore.
        Write("Notes.txt", "not a table");
        Host.Boxes = &Boxes;
        Host.ClosePermanentDatasets = [this] {
            Events += "close;";
            return true;
        };
        Host.OpenPermanentDatasets = [this] { Events += "open;"; };
        // Also records whether the reorder warning was on at that moment; a backup leaves it on, a
        // restore switches it off first.
        Host.CloseModules = [this] {
            Events += Comun::Options().chbAvisarReordenar ? "modules+warning;" : "modules;";
        };
        Host.Started = [this] { Events += "started;"; };
        // UpgradeSucceeds is read when the callback runs, so a test can change the outcome after
        // SetUp.
        Host.UpgradeTables = [this](const std::string& folder) {
            EXPECT_EQ(folder, Data);
            Events += "upgrade;";
            return UpgradeSucceeds;
        };
        // A fixed noon on 15 December 2026, which gives both the date in the archive's name and
        // the recorded LastBackup.
        Host.Now = [] { return EncodeDate(2026, 12, 15) + 0.5; };
    }
    // The stream is a temporary that closes at the end of the statement, so the file is complete
    // on return.
    void Write(const std::string& name, const std::string& contents) const {
        std::ofstream((fs::path(Data) / name), std::ios::binary | std::ios::trunc) << contents;
    }
    std::vector<std::string> Messages() const {
        std::vector<std::string> messages;
        for (const auto& box : Boxes.Shown) messages.push_back(box.message);
        return messages;
    }

    testing::TScriptedBoxes Boxes;
    testing::TComunScope Unit{Boxes};
    testing::TTempFolder Root;
    std::string Data;
    TBackupHost Host;
    std::string Events;
    bool UpgradeSucceeds = true;
};

TEST_F(BackupRunsTest, BackupAsksAboutAMissingFolderAndAnExistingArchiveAndRecordsOnlySuccess) {
    const std::string folder = Root.Path() + "/Sauvegardes";
    // Non to creating the folder: nothing happens, the dialog stays open.
    Boxes.Answers = {false};
    // The second argument chooses the name: 1 is the fixed one, 0 the one with the date.
    EXPECT_EQ(BackupDataDirectory(folder, 1, Host), reStopped);
    EXPECT_FALSE(fs::exists(folder));
    // The folder question comes before the started event, so a Non leaves the datasets open.
    EXPECT_EQ(Events, "");
    EXPECT_EQ(Comun::Options().LastBackup, 0.0);

    Boxes.Answers = {true};
    EXPECT_EQ(BackupDataDirectory(folder, 1, Host), reSucceeded);
    // The datasets close before the modules and reopen last, around the copy.
    EXPECT_EQ(Events, "started;close;modules+warning;open;");
    EXPECT_TRUE(fs::is_regular_file(folder + "/Sauvegarde Vesora.bck"));
    EXPECT_EQ(Comun::Options().LastBackup, Host.Now());
    EXPECT_EQ(Comun::Options().rgNombreFich, 1);
    EXPECT_EQ(Boxes.Shown.back().message, "La sauvegarde s'est terminée correctement");

    // The same fixed name again: asked first, Non leaves the archive alone.
    Comun::Options().LastBackup = 0;
    Boxes.Shown.clear();
    Boxes.Answers = {false};
    EXPECT_EQ(BackupDataDirectory(folder, 1, Host), reStopped);
    // One box means the question alone, with no closing message after a Non.
    ASSERT_EQ(Boxes.Shown.size(), 1u);
    EXPECT_NE(Boxes.Shown[0].message.find("existe déjà"), std::string::npos);
    EXPECT_EQ(Comun::Options().LastBackup, 0.0);

    // The dated choice writes beside it.
    EXPECT_EQ(BackupDataDirectory(folder, 0, Host), reSucceeded);
    // No archive has the dated name yet, so this run needs no answer although none is left.
    EXPECT_TRUE(fs::is_regular_file(folder + "/Sauvegarde Vesora 2026-12-15.bck"));
}

TEST_F(BackupRunsTest, AFolderThatCannotBeMadeIsReported) {
    // A plain file stands where the parent folder would have to be, so the folder cannot be
    // created even after the Oui.
    const std::string blocker = Root.Write("fichier", "x");
    Boxes.Answers = {true};
    EXPECT_EQ(BackupDataDirectory(blocker + "/dessous", 0, Host), reStopped);
    // The run ends as stopped rather than failed, because it never reached the started event.
    EXPECT_EQ(Boxes.Shown.back().title, "Erreur");
    EXPECT_EQ(Events, "");
}

TEST_F(BackupRunsTest, AFailedBackupCanBeRetriedAndRecordsNothingWhenGivenUp) {
    const std::string folder = Root.Path() + "/Sauvegardes";
    fs::create_directories(folder);
    // A folder in the archive's place: every attempt fails.
    fs::create_directories(folder + "/Sauvegarde Vesora.bck/x");
    // The first Oui accepts overwriting, the second retries after the first failure, and the Non
    // gives up after the second failure.
    Boxes.Answers = {true, true, false};  // overwrite?, retry, give up
    EXPECT_EQ(BackupDataDirectory(folder, 1, Host), reFailed);
    EXPECT_TRUE(Boxes.Answers.empty());
    EXPECT_EQ(Comun::Options().LastBackup, 0.0);
    // Two attempts but one close and one open: the retry happens while the datasets are still
    // closed.
    EXPECT_EQ(Events, "started;close;modules+warning;open;") << "the datasets reopened after a failure";
}

TEST_F(BackupRunsTest, BackupThenRestoreWithAndWithoutPassword) {
    const std::string folder = Root.Path() + "/Sauvegardes";
    fs::create_directories(folder);
    const auto saved = Contents(Data);
    // The round without a password must come first, because the password stored in the second
    // round stays in the options.
    for (const bool password : {false, true}) {
        SCOPED_TRACE(password);
        if (password) Comun::OptionStore().StorePassword("Secret");
        ASSERT_EQ(static_cast<bool>(Comun::Options().PasswordStored), password);
        ASSERT_EQ(BackupDataDirectory(folder, 1, Host), reSucceeded);
        Write("BdDirecc.dat", "changé");
        Write("BdNouvelle.dat", "ajoutée");
        // With 0 the archive cannot count as older than the last backup, so the single Oui below
        // is enough.
        Comun::Options().LastBackup = 0;
        Events.clear();
        Boxes.Shown.clear();
        Boxes.Answers = {true};
        // Switched on beforehand, so "modules;" without the warning proves that the restore turned
        // it off, and the later check that it put it back.
        Comun::Options().chbAvisarReordenar = true;
        EXPECT_EQ(RestoreDataArchive(folder + "/Sauvegarde Vesora.bck", Host), reSucceeded);
        // The upgrade runs on the restored tables while the datasets are still closed.
        EXPECT_EQ(Events, "started;close;modules;upgrade;open;");
        EXPECT_TRUE(Comun::Options().chbAvisarReordenar) << "the reorder warning put back";
        EXPECT_EQ(Boxes.Shown.back().message, "La sauvegarde a été restaurée correctement");
        auto expected = saved;
        expected["BdNouvelle.dat"] = "ajoutée";
        EXPECT_EQ(Contents(Data), expected);
        fs::remove(Data + "/BdNouvelle.dat");
        // If the archive stayed, the next round's backup would ask about overwriting it, and no
        // answer is scripted for that.
        fs::remove(folder + "/Sauvegarde Vesora.bck");
    }
}

TEST_F(BackupRunsTest, RestoreRefusalsAndQuestions) {
    const std::string folder = Root.Path() + "/Sauvegardes";
    fs::create_directories(folder);
    ASSERT_EQ(BackupDataDirectory(folder, 1, Host), reSucceeded);
    const std::string archive = folder + "/Sauvegarde Vesora.bck";
    const std::string other = Root.Write("autre.bck", "pas une sauvegarde");
    Write("BdDirecc.dat", "changé");
    // Later than the archive made above, so the restore asks a second question about its age.
    const TDateTime later = EncodeDate(2100, 1, 1);

    // The answers of a row must be used up exactly. With the late date, the first Oui accepts the
    // restore and the second answer decides about the older archive. When the upgrade fails, the
    // run reports failure although the archive's tables are already in place, so restored is true
    // there.
    const struct {
        const char* what;
        std::string archive;
        TDateTime lastBackup;
        std::deque<bool> answers;
        bool upgradeSucceeds;
        TRunEnd end;
        std::string lastMessage;
        bool restored;
    } cases[] = {
        {"missing", folder + "/absente.bck", 0, {}, true, reStopped, "La sauvegarde spécifiée n'existe pas", false},
        {"not an archive", other, 0, {}, true, reStopped,
         "Le fichier sélectionné n'est pas une sauvegarde reconnu pour ce programme", false},
        {"Non", archive, 0, {false}, true, reStopped, "", false},
        {"older than the last backup, one Oui", archive, later, {true, false}, true, reStopped,
         "Désirez-vous restaurer", false},
        {"older than the last backup, two Oui", archive, later, {true, true}, true, reSucceeded,
         "La sauvegarde a été restaurée correctement", true},
        {"the upgrade fails", archive, 0, {true}, false, reFailed, "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Written again for each case, since an earlier one may have restored the table.
        Write("BdDirecc.dat", "changé");
        Boxes.Shown.clear();
        Boxes.Answers = c.answers;
        Comun::Options().LastBackup = c.lastBackup;
        UpgradeSucceeds = c.upgradeSucceeds;
        EXPECT_EQ(RestoreDataArchive(c.archive, Host), c.end);
        EXPECT_TRUE(Boxes.Answers.empty());
        // An empty lastMessage means the case does not check the last box.
        if (!c.lastMessage.empty()) {
            ASSERT_FALSE(Boxes.Shown.empty());
            EXPECT_EQ(Boxes.Shown.back().message.rfind(c.lastMessage, 0), 0u) << Boxes.Shown.back().message;
        }
        // After a failed upgrade no box at all may announce success, not just the last one.
        if (c.end == reFailed) {
            for (const std::string& message : Messages())
                EXPECT_EQ(message.find("restaurée correctement"), std::string::npos);
        }
        EXPECT_EQ(ReadFile(Data + "/BdDirecc.dat") == "changé", !c.restored);
    }
}

TEST_F(BackupRunsTest, FloppyFolderSplitsTheArchiveIntoVolumesThatRestore) {
    // Incompressible data over one volume.
    std::mt19937 random(7);
    // The generator has a fixed seed, so the bytes, and with them the two volumes counted below,
    // are the same on each run.
    std::string noise(2000000, '\0');
    for (char& c : noise) c = static_cast<char>(random());
    Write("BdFichas.blb", noise);
    const auto saved = Contents(Data);
    // The current folder belongs to the whole process. Until it is put back, results are only
    // collected in variables; a failing ASSERT in between would return and leave later tests in
    // the temporary folder.
    const fs::path before = fs::current_path();
    fs::current_path(Root.Path());
    // A relative folder that looks like a floppy drive, so the volume rule splits the archive
    // while the files stay under the temporary root.
    fs::create_directories("a:");
    Boxes.Answers = {true};  // the next disk
    const TRunEnd end = BackupDataDirectory("a:", 1, Host);
    std::vector<std::string> written;
    for (const auto& entry : fs::directory_iterator("a:")) written.push_back(entry.path().filename().string());
    Write("BdFichas.blb", "changé");
    const auto changed = Contents(Data);
    // The next disk refused half-way: the directory as it was.
    Boxes.Answers = {true, false};
    // The Oui accepts the restore and the Non refuses the second disk, when the first volume has
    // already been read.
    const TRunEnd cancelled = RestoreDataArchive("a:/Sauvegarde Vesora.bck", Host);
    const auto afterCancel = Contents(Data);
    Boxes.Answers = {true, true};  // restore?, the next disk
    const TRunEnd restored = RestoreDataArchive("a:/Sauvegarde Vesora.bck", Host);
    fs::current_path(before);
    EXPECT_EQ(cancelled, reFailed);
    EXPECT_EQ(afterCancel, changed);
    EXPECT_EQ(end, reSucceeded);
    EXPECT_EQ(written.size(), 2u);
    EXPECT_EQ(restored, reSucceeded);
    // The comparison covers the whole folder, so a leftover of the cancelled restore would show
    // here too.
    EXPECT_EQ(Contents(Data), saved);
}

TEST_F(BackupRunsTest, TheRestoreDialogProposesTheLastArchiveWhenItExists) {
    // Nothing has been backed up yet, so there is no path to propose.
    EXPECT_EQ(LastArchivePath(), "");
    const std::string folder = Root.Path() + "/Sauvegardes";
    fs::create_directories(folder);
    // LastArchivePath takes no argument: it depends on this folder option and on what the backup
    // run records in the options.
    Comun::Options().edDirBackup.Set(folder);
    ASSERT_EQ(BackupDataDirectory(folder, 0, Host), reSucceeded);
    EXPECT_EQ(LastArchivePath(), folder + "/Sauvegarde Vesora 2026-12-15.bck");
    fs::remove(folder + "/Sauvegarde Vesora 2026-12-15.bck");
    // The file is looked for on each call, so a deleted archive is no longer proposed although the
    // options still record the backup.
    EXPECT_EQ(LastArchivePath(), "");
}

}  // namespace
}  // namespace vesora::HacerBackup
