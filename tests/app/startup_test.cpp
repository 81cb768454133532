// The start-up as main runs it, in this process and offscreen, on a data
// directory made by the installer: each way it stops (no data root, no data
// folder chosen, the access password refused) shows its box and leaves the
// option file and the data directory as they were; a folder chosen in the
// browser is kept and the databases follow it; the "local" switch counts only
// as the first argument; a table that cannot open leaves every command
// refused and closing possible; the structure check runs its two steps on
// the data directory while no table is open, and on a fresh directory
// changes no table file and deletes the engine's old backup copies.
#include <gtest/gtest.h>

#include <QAction>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <algorithm>
#include <map>

#include "engine/components/database_component.h"
#include "foundation/cipher_envelope.h"
#include "foundation/dialogs/access_dialogs.h"
#include "foundation/options/data_folders.h"
#include "foundation/options/program_start.h"
#include "foundation/windows/shell_services.h"
#include "program_fixture.h"
#include "app/program_parts.h"

namespace vesora {
namespace {

using ui::testing::Answer;
using ui::testing::Fakes;

// Every file below a folder with its size and a digest of its bytes.
std::map<std::string, std::string> Snapshot(const std::string& folder) {
    std::map<std::string, std::string> files;
    if (!std::filesystem::exists(folder)) return files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        if (entry.is_regular_file()) {
            const std::string bytes = testing::ReadFile(entry.path().string());
            files[entry.path().filename().string()] =
                std::to_string(bytes.size()) + ":" + std::to_string(std::hash<std::string>()(bytes));
        }
    return files;
}

// The files whose bytes differ, appeared or went.
std::vector<std::string> Changed(const std::map<std::string, std::string>& before,
                                 const std::map<std::string, std::string>& after) {
    std::vector<std::string> changed;
    for (const auto& [name, digest] : after) {
        const auto found = before.find(name);
        if (found == before.end() || found->second != digest) changed.push_back(name);
    }
    for (const auto& [name, digest] : before)
        if (!after.count(name)) changed.push_back(name + " (gone)");
    return changed;
}

class Startup : public testing::ProgramTest {};

// The structure check as the start-up calls it: each call with its folder,
// what it asks, and whether the program's tables were open meanwhile.
class TRecordingStructureCheck : public TStructureCheck {
public:
    std::vector<std::string> Calls;
    bool Converted = false;
    std::function<std::string(const std::string& folder)> Describe;

    bool CheckFormatAndLocale(const std::string& folder, bool askBackup, const std::function<void()>&) override {
        Calls.push_back("format and locale" + Describe(folder) + (askBackup ? ", backup offered" : ""));
        return Converted;
    }
    void UpgradeTableVersions(const std::string& folder, bool askBackup, bool showErrors,
                              const std::function<void()>&) override {
        Calls.push_back("versions" + Describe(folder) + (askBackup ? ", backup offered" : "") +
                        (showErrors ? ", errors shown" : ""));
    }
};

TEST_F(Startup, AMissingDataRootStopsWithItsBoxAndCreatesNothing) {
    Fakes().Dialogs.Expect("Le programme ne s'est pas correctement installé");
    EXPECT_EQ(Start(), TProgram::TStart::NotInstalled);
    EXPECT_FALSE(std::filesystem::exists(Root()));
    EXPECT_EQ(Program().MainForm(), nullptr);
    const auto& box = Fakes().Dialogs.Boxes().front();
    EXPECT_NE(box.Message.find(Root()), std::string::npos);
    EXPECT_EQ(box.Kind, ui::kBoxWarning);
}

TEST_F(Startup, AnInstalledDirectoryStartsAndFinishesTheStartup) {
    Install();
    ASSERT_EQ(Start(), TProgram::TStart::Running);
    EXPECT_TRUE(Main().isVisible());
    EXPECT_EQ(Main().windowTitle(), "Vesora");
    // The first start places the window on 95 % of its monitor, centred.
    EXPECT_EQ(Main().size(), QSize(1824, 1026));
    EXPECT_TRUE(Program().DataModule()->ArePermanentDatasetsOpen());
    // The filter and find dialogs learn from the data module which fields
    // a module's table stores.
    const TDataSet* contacts = Program().DataModule()->GetModuleQuery(2);
    EXPECT_EQ(GetModuleIdOfDataSet(contacts), 2);
    EXPECT_TRUE(IsFieldExcluded(contacts, 0, "sNombreCompletoCalc"));
    EXPECT_FALSE(Main().StartupFinished());
    RunStartup();
    EXPECT_TRUE(Main().StartupFinished());
    EXPECT_FALSE(Program().Splash()->isVisible());
    // Closing asks, runs the sequence and saves the options.
    Fakes().Dialogs.Expect("Voulez-vous quitter le programme ?", Answer::First);
    EXPECT_TRUE(Main().CloseForm());
    EXPECT_TRUE(Main().CloseSequence().Complete());
    EXPECT_FALSE(Program().DataModule()->ArePermanentDatasetsOpen());
    const auto saved = ReadOptions();
    EXPECT_TRUE(saved->WindowPlacements[0].Valid);
    EXPECT_GT(saved->WindowPlacements[0].Width + saved->WindowPlacements[0].Height, 0);
}

TEST_F(Startup, TheLocalSwitchCountsOnlyAsTheFirstArgumentInAnyCase) {
    Install();
    for (const auto& [arguments, local] :
         {std::pair{std::vector<std::string>{"LOCAL"}, true}, std::pair{std::vector<std::string>{"Local"}, true},
          std::pair{std::vector<std::string>{"x", "local"}, false}}) {
        SCOPED_TRACE(arguments.size());
        UtilSistema::SetCommandLineArguments(arguments);
        EXPECT_EQ(Comun::IsLocalStart(), local);
        EXPECT_EQ(Comun::GetDataRoot() == UtilSistema::GetProgramFolder(), local);
        EXPECT_EQ(Comun::GetDefaultDataDirectory(),
                  local ? UtilSistema::ExpandFileName("Datos") : DataDirectory());
    }
    // Started with "local" second, the program uses the data root of the user.
    ASSERT_EQ(Start({"x", "local"}), TProgram::TStart::Running);
    EXPECT_EQ(Comun::GetDataDirectory(), DataDirectory());
    EXPECT_EQ(std::filesystem::current_path().string(), Root());
}

TEST_F(Startup, StartedWithLocalTheDataLiveBesideTheProgram) {
    // The program's folder (the test binary's) holds no "Datos": the start
    // asks for a folder and stops when none is chosen.
    const std::string options = UtilSistema::GetProgramFolder() + "/" +
                                Comun::OptionFileName(UtilSistema::GetProgramFileName(true));
    struct TRemove {
        std::string path;
        ~TRemove() { std::filesystem::remove(path); }
    } remove{options};
    ASSERT_FALSE(std::filesystem::exists(UtilSistema::GetProgramFolder() + "/Datos"));
    Fakes().Dialogs.Expect("ne peut pas trouver les données dans le répertoire suivant :\r\r" +
                           UtilSistema::GetProgramFolder() + "/Datos");
    Fakes().Dialogs.ExpectDialog("FolderBrowser", [](QDialog& browser) { browser.reject(); });
    EXPECT_EQ(Start({"LOCAL"}), TProgram::TStart::Stopped);
    EXPECT_EQ(std::filesystem::current_path().string(), UtilSistema::GetProgramFolder());
    EXPECT_EQ(Comun::GetDataDirectory(), UtilSistema::GetProgramFolder() + "/Datos");
    EXPECT_EQ(Comun::OptionFilePath(), options);
    // Nothing was made under the user's data root.
    EXPECT_FALSE(std::filesystem::exists(Root()));
}

TEST_F(Startup, AnEmptyFolderAndACancelledBrowserStopWithoutTouchingTheOptionFile) {
    Install();
    const std::string empty = Folder / "vide";
    std::filesystem::create_directories(empty);
    WriteOptions([&](TOptionRecord& record, TOptionStore&) { record.DataFolder.Set(empty); });
    const std::string options = testing::ReadFile(OptionFile());
    const auto data = Snapshot(DataDirectory());
    Fakes().Dialogs.Expect("ne peut pas trouver les données dans le répertoire suivant");
    Fakes().Dialogs.ExpectDialog("FolderBrowser", [](QDialog& browser) { browser.reject(); });
    EXPECT_EQ(Start(), TProgram::TStart::Stopped);
    EXPECT_FALSE(Main().isVisible());
    EXPECT_EQ(testing::ReadFile(OptionFile()), options);
    EXPECT_EQ(Changed(data, Snapshot(DataDirectory())), std::vector<std::string>());
    EXPECT_FALSE(std::filesystem::exists(Root() + "/Temp"));
    EXPECT_EQ(Fakes().Dialogs.Boxes().front().Kind, ui::kBoxError);
}

TEST_F(Startup, AFolderHoldingOneTableFileIsChosenSavedAndTheDatabasesFollowIt) {
    Install();
    const std::string chosen = Folder / "autres";
    Folder.Write("autres/BDDIRECC.DAT", "");
    WriteOptions([&](TOptionRecord& record, TOptionStore&) { record.DataFolder.Set(Folder / "vide"); });
    Fakes().Dialogs.Expect("ne peut pas trouver les données");
    Fakes().Dialogs.ExpectDialog("FolderBrowser", [&](QDialog& dialog) {
        auto& browser = static_cast<QFileDialog&>(dialog);
        browser.setDirectory(QString::fromStdString(chosen));
        static_cast<QDialog&>(browser).accept();
    });
    // The folder holds no real table: the datasets kept open cannot open.
    Fakes().Dialogs.Expect("L'erreur suivante s'est produite en ouvrant les bases de données initiales");
    ASSERT_EQ(Start(), TProgram::TStart::Running);
    EXPECT_EQ(ReadOptions()->DataFolder.Get(), chosen);
    // The components keep their folders with "\\" between names.
    auto native = [](std::string path) {
        std::replace(path.begin(), path.end(), '\\', '/');
        return path;
    };
    EXPECT_EQ(native(Program().DataModule()->DbVesoraBds->Directory()), chosen);
    EXPECT_EQ(native(Program().DataModule()->DbVesoraLocal->Directory()), chosen);
    EXPECT_FALSE(Main().StartupFinished());
}

TEST_F(Startup, TheAccessPasswordAtStart) {
    Install();
    struct Case {
        const char* name;
        bool stored;
        std::vector<std::string> typed;
        TProgram::TStart result;
        int refusals;
    } cases[] = {
        {"wrong twice", true, {"faux", "encore"}, TProgram::TStart::Stopped, 2},
        {"right the second time", true, {"faux", "secret"}, TProgram::TStart::Running, 1},
        {"no stored password takes any entry", false, {"n'importe"}, TProgram::TStart::Running, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteOptions([&](TOptionRecord& record, TOptionStore& store) {
            record.chbPasswordGeneral = true;
            if (c.stored) store.StorePassword("secret");
        });
        const std::string options = testing::ReadFile(OptionFile());
        const auto data = Snapshot(DataDirectory());
        if (c.refusals > 0) Fakes().Dialogs.Expect("Le code d'accès n'est pas correct", Answer::First, c.refusals);
        Fakes().Dialogs.ExpectDialog("FormPassword", [&](QDialog& dialog) {
            auto& password = static_cast<TFormPassword&>(dialog);
            for (const std::string& entry : c.typed) {
                if (!password.isVisible()) break;
                password.EditPassword->setText(QString::fromStdString(entry));
                password.BtnAceptar->click();
            }
        });
        EXPECT_EQ(Start(), c.result);
        EXPECT_EQ(Comun::PasswordEnteredAtStart(), c.result == TProgram::TStart::Running);
        if (c.result == TProgram::TStart::Stopped) {
            EXPECT_FALSE(Main().isVisible());
            EXPECT_EQ(testing::ReadFile(OptionFile()), options);
            EXPECT_EQ(Changed(data, Snapshot(DataDirectory())), std::vector<std::string>());
        } else {
            // The token the later prompts compare with comes from the copy kept at start.
            EXPECT_EQ(Comun::GetPasswordToken(), Comun::OptionStore().ReadStoredPasswordToken().empty()
                                                     ? Seguridad::Encripta(c.typed.back(), GetPasswordKey())
                                                     : Comun::OptionStore().ReadStoredPasswordToken());
            RunStartup();
            Fakes().Dialogs.Expect("Voulez-vous quitter", Answer::First);
            Main().CloseForm();
        }
        Program().Finish();
        Fakes().Dialogs.Verify();
    }
}

TEST_F(Startup, APackedDirectoryOrProtectionOnStopsUntilThePackCanBeOpened) {
    Install();
    // Only the pack in the folder.
    const std::string packed = Folder / "paquet";
    Folder.Write("paquet/" + Comun::MakePackFileName(), "pack");
    WriteOptions([&](TOptionRecord& record, TOptionStore&) { record.DataFolder.Set(packed); });
    Fakes().Dialogs.Expect("sont protégées dans le fichier");
    EXPECT_EQ(Start(), TProgram::TStart::Stopped);
    Program().Finish();
    // Protection on exit asked for.
    WriteOptions([&](TOptionRecord& record, TOptionStore&) { record.chbEmpaquetarDatos = true; });
    const std::string options = testing::ReadFile(OptionFile());
    Fakes().Dialogs.Expect("La protection des données en quittant le programme est activée");
    EXPECT_EQ(Start(), TProgram::TStart::Stopped);
    EXPECT_EQ(testing::ReadFile(OptionFile()), options);
}

TEST_F(Startup, ATableThatCannotOpenLeavesEveryCommandRefusedAndClosingWorks) {
    Install();
    for (const char* extension : {".dat", ".idx", ".blb"})
        std::filesystem::remove(DataDirectory() + "/BdFavoritos" + extension);
    Fakes().Dialogs.Expect("L'erreur suivante s'est produite en ouvrant les bases de données initiales");
    ASSERT_EQ(Start(), TProgram::TStart::Running);
    bool afterStartup = false;
    Main().SplashVisible = [&] {
        afterStartup = true;
        return false;
    };
    // Before the program ends itself, commands are refused.
    Main().Action("AccReloj")->trigger();
    EXPECT_FALSE(Main().ClockShown());
    Main().Action("AccBarraTareas")->trigger();
    EXPECT_TRUE(Main().isVisible());
    EXPECT_FALSE(Main().CloseAllChildWindows() && Main().StartupFinished());
    // The data module asked the program to end: the window closes without asking.
    RunStartup();
    EXPECT_FALSE(afterStartup);
    EXPECT_FALSE(Main().StartupFinished());
    EXPECT_FALSE(Main().isVisible());
    EXPECT_TRUE(Main().CloseSequence().Complete());
}

TEST_F(Startup, TheStructureCheckRunsBothStepsBeforeTheTablesOpen) {
    Install();
    TRecordingStructureCheck check;
    check.Describe = [this](const std::string& folder) {
        std::string text = folder == DataDirectory() ? "" : " of " + folder;
        TFormModuloDatos* module = Program().DataModule();
        if (module != nullptr && module->ArePermanentDatasetsOpen()) text += ", tables open";
        return text;
    };
    Parts.StructureCheck = &check;
    struct Case {
        bool converted;
        std::vector<std::string> calls;
    } cases[] = {
        {false, {"format and locale, backup offered", "versions, backup offered, errors shown"}},
        // The backup was offered before the conversion: the upgrade does not offer it again.
        {true, {"format and locale, backup offered", "versions, errors shown"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.converted);
        check.Calls.clear();
        check.Converted = c.converted;
        ASSERT_EQ(Start(), TProgram::TStart::Running);
        RunStartup();
        EXPECT_TRUE(Main().StartupFinished());
        EXPECT_EQ(check.Calls, c.calls);
        Fakes().Dialogs.Expect("Voulez-vous quitter", Answer::First);
        Main().CloseForm();
        Program().Finish();
        EXPECT_EQ(check.Calls.size(), 2u) << "each step runs once";
    }
}

TEST_F(Startup, TheStructureCheckOfAFreshDataDirectoryChangesNoTableFile) {
    Install();
    const auto before = Snapshot(DataDirectory());
    // An engine's backup copy left by an older run: the check deletes it.
    Folder.Write("data/Ulx/VesoraFra/Datos/BdAvisos.DBK", "copie");
    TProgramParts pieces;
    BeforeStart = [&](TProgram& program) { pieces.Wire(Parts, program); };
    ASSERT_EQ(Start(), TProgram::TStart::Running);
    RunStartup();
    EXPECT_TRUE(Main().isVisible());
    EXPECT_TRUE(Main().StartupFinished());
    EXPECT_TRUE(Fakes().Dialogs.Boxes().empty());
    std::vector<std::string> tables;
    for (const std::string& name : Changed(before, Snapshot(DataDirectory())))
        if (name.size() > 2 && (name[0] == 'B' || name[0] == 'b') && (name[1] == 'D' || name[1] == 'd'))
            tables.push_back(name);
    EXPECT_EQ(tables, std::vector<std::string>());
    EXPECT_FALSE(std::filesystem::exists(DataDirectory() + "/BdAvisos.DBK"));
    // Unprotected data: the warning replaces the close question; closing it
    // lets the program end.
    Fakes().Dialogs.ExpectDialog("FormAvisoOpcional", [](QDialog& dialog) { dialog.reject(); });
    Main().CloseForm();
}

TEST_F(Startup, ASecondInstanceIsToldAndTheFirstOneComesForward) {
    Install();
    ASSERT_EQ(Start(), TProgram::TStart::Running);
    RunStartup();
    Main().showMinimized();
    TShellParts parts;
    TProgram second({}, parts);
    Fakes().Dialogs.Expect("Le programme est actuellement en cours d'exécution.");
    EXPECT_EQ(second.Start(), TProgram::TStart::SecondInstance);
    second.Finish();
    for (int i = 0; i < 20 && Main().isMinimized(); ++i) QApplication::processEvents();
    EXPECT_FALSE(Main().isMinimized());
}

}  // namespace
}  // namespace vesora
