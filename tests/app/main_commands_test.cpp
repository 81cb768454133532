// The main window's commands: the command table as cases over a plain
// state, then the real window started by the program, its actions triggered
// as a user would: the start-up gate, the tool password, the maintenance and
// backup dialogs, the sort asked from the menu and not from the re-sorting
// offer, the group editor's answers, a new contact with its window closed,
// the protected web pages' notice and the tray, the calculators, and the
// commands whose windows are missing staying off.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <fstream>

#include "controls/boton_calculadora.h"
#include "controls/edit_pictures.h"
#include "controls/fm_calculadora.h"
#include "controls/notify_icon.h"
#include "foundation/dialogs/access_dialogs.h"
#include "program_fixture.h"
#include "shell/form_passwords.h"
#include "app/main_command_gates.h"
#include "app/program_parts.h"

namespace vesora {
namespace {

using ui::testing::Answer;
using ui::testing::Fakes;

// Each state is a copy of an earlier one with a few fields changed (local, server, connected, then
// the variants), so a case differs from its parent by just those fields and a wrong answer points
// straight at them.
TEST(MainCommandGates, EnabledStates) {
    TMainCommandState local;
    TMainCommandState server = local;
    server.ServerEdition = true;
    TMainCommandState connected = server;
    connected.ServerConnected = true;
    TMainCommandState noAlarms = connected;
    // Index 3 alone is switched off: AccAvisos and AccNuevoAviso must go off with it, while
    // AccNuevaTarea and AccEditarFiestas stay on.
    noAlarms.ServerModules[3] = false;
    TMainCommandState noRights = connected;
    noRights.RightCreate = false;
    noRights.RightAdmin = false;
    TMainCommandState resort = local;
    resort.ContactsOutOfOrder = true;
    // Both tables are out of order here, so the refusal of AccReordenarDirecciones comes from the
    // missing rights and not from a table that needs no sort.
    TMainCommandState resortNoAdmin = noRights;
    resortNoAdmin.ContactsOutOfOrder = true;
    resortNoAdmin.CardsOutOfOrder = true;
    TMainCommandState windows = local;
    windows.AnyModuleWindow = true;
    windows.ActiveModuleHasImages = true;
    windows.TrayOption = true;

    struct Case {
        const char* command;
        // A reference, not a copy: the named states above have to outlive the array, so a
        // temporary must not be put in a row.
        const TMainCommandState& state;
        bool enabled;
    } cases[] = {
        {"AccAvisos", local, true},
        {"AccAvisos", noAlarms, false},
        {"AccNuevoAviso", noAlarms, false},
        {"AccNuevaTarea", noAlarms, true},
        {"AccDireccion", noRights, true},
        {"AccNuevaDireccion", noRights, false},
        {"AccNuevaDireccion", server, true},  // rights count only while connected
        {"AccEditarFiestas", noAlarms, true},
        {"AccCompactar", noRights, false},
        {"AccReparar", connected, true},
        {"AccVaciarBD", noRights, false},
        {"AccReordenarDirecciones", local, false},
        {"AccReordenarDirecciones", resort, true},
        {"AccReordenarFichas", resort, false},
        {"AccReordenarDirecciones", resortNoAdmin, false},
        {"AccBackup", local, true},
        {"AccRestore", server, false},
        {"AccConectarRed", local, false},
        {"AccConectarRed", server, true},
        {"AccConectarRed", connected, false},
        {"AccDesconectarRed", connected, true},
        {"AccBarraTareas", local, false},
        {"AccBarraTareas", windows, true},
        {"AccCerrarTodas", local, false},
        {"AccMosaicoVertical", windows, true},
        {"AccVerImagenes", local, false},
        {"AccVerImagenes", windows, true},
        {"AccOpciones", noRights, true},
        {"AccAcercaDe", local, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MainCommands::Enabled(c.command, c.state), c.enabled) << c.command;
}

TEST(MainCommandGates, GatesAndRules) {
    struct Case {
        const char* command;
        // Startup marks a command that waits for the end of the start-up; ToolPassword marks one
        // that may ask for the tool password. AccCompactar carries the first without the second,
        // AccSalir neither.
        bool startup, toolPassword;
    } gates[] = {
        {"AccBackup", true, true},          {"AccRestore", true, true},      {"AccCompactar", true, false},
        {"AccOpciones", true, true},        {"AccPasswords", true, false},   {"AccMsgUsr", false, false},
        {"AccHistorialCompleto", true, true}, {"AccVerImagenes", true, true}, {"AccEnviarSms", true, true},
        {"AccCalculadoraWin", false, false}, {"AccSalir", false, false},     {"AccNuevaDireccion", true, false},
    };
    for (const Case& c : gates) {
        const TMainCommandGate gate = MainCommands::Gate(c.command);
        EXPECT_EQ(gate.Startup, c.startup) << c.command;
        EXPECT_EQ(gate.ToolPassword, c.toolPassword) << c.command;
    }
    // Both arguments have to be true before the password is asked; either one alone leaves the
    // tool open.
    EXPECT_FALSE(MainCommands::ToolPasswordAsked(false, true));
    EXPECT_FALSE(MainCommands::ToolPasswordAsked(true, false));
    EXPECT_TRUE(MainCommands::ToolPasswordAsked(true, true));

    // The group editors' re-sort rule: (already set, answer, table out of order).
    struct Resort {
        // Answers 0 and 1 set the flag only when the table is out of order, 2 sets it regardless,
        // 3 does not set it. {false, 2, false} gives true, but {true, 2, true} gives false because
        // a flag already set is not set again.
        bool alreadySet;
        int answer;
        bool outOfOrder;
        bool sets;
    } resorts[] = {
        {false, 0, false, false}, {false, 0, true, true}, {false, 1, false, false}, {false, 1, true, true},
        {false, 2, false, true},  {true, 2, true, false}, {false, 3, true, false},
    };
    for (const Resort& r : resorts)
        EXPECT_EQ(MainCommands::GroupEditorSetsResort(r.alreadySet, r.answer, r.outOfOrder), r.sets)
            << r.alreadySet << " " << r.answer << " " << r.outOfOrder;
}

// Tests fill Parts and the option file first, then call Run, then trigger actions; parts assigned
// after Run would come too late for whatever the start-up reads from them.
class MainCommandsTest : public testing::ProgramTest {
protected:
    MainCommandsTest() { Install(); }
    // With wire the real windows of Pieces are put into Parts through BeforeStart, inside Start;
    // without it a test sees just the parts it has set itself, and the commands of the others stay
    // off.
    void Run(bool wire = true) {
        if (wire) BeforeStart = [this](TProgram& program) { Pieces.Wire(Parts, program); };
        ASSERT_EQ(Start(), TProgram::TStart::Running);
        // Main exists only once Start has run, and the replacement has to be in place before the
        // start-up and the commands can ask for an outside program.
        Main().Shell = &Shell;
        RunStartup();
        ASSERT_TRUE(Main().StartupFinished());
    }
    void CloseProgram() {
        // The answer is queued before the close, since the question is put while CloseForm is
        // still running; the first button lets it return true.
        Fakes().Dialogs.Expect("Voulez-vous quitter", Answer::First);
        EXPECT_TRUE(Main().CloseForm());
    }
    // Asserts that the action exists and is enabled before triggering it, as a user could not pick
    // a greyed item. Tests that probe a command too early call trigger() on the action directly
    // instead.
    void Trigger(const char* name) {
        QAction* action = Main().Action(name);
        ASSERT_NE(action, nullptr) << name;
        ASSERT_TRUE(action->isEnabled()) << name;
        action->trigger();
    }
    // Dereferenced without a check, so call it after the program has started.
    TFormModuloDatos& Data() { return *Program().DataModule(); }

    // A member and not a local, because the BeforeStart lambda reaches it through this when Start
    // calls back.
    TProgramParts Pieces;
    // A QPointer turns null when the window is deleted, so a test never holds a dangling window.
    QPointer<testing::TTestModuleWindow> ContactsWindow;
};

// Three stages in one run: commands before the start-up ends, the same commands after it, then the
// backup with the window shown and from the tray. The tray stage needs both options and the stored
// password written here.
TEST_F(MainCommandsTest, MaintenanceWaitsForTheStartupAndTheToolPasswordGuardsTheBackup) {
    WriteOptions([](TOptionRecord& record, TOptionStore& store) {
        record.chbPasswordRestaurar = true;
        record.chbBarraTareas = true;
        store.StorePassword("secret");
    });
    // Wired by hand instead of through Run, which would finish the start-up and leave no moment in
    // which to try the commands early.
    BeforeStart = [this](TProgram& program) { Pieces.Wire(Parts, program); };
    ASSERT_EQ(Start(), TProgram::TStart::Running);
    // Before the start-up has finished: nothing opens (an unexpected dialog fails).
    Main().Action("AccCompactar")->trigger();
    Main().Action("AccVaciarBD")->trigger();
    EXPECT_TRUE(Fakes().Dialogs.Dialogs().empty());
    RunStartup();
    ASSERT_TRUE(Main().StartupFinished());

    // Each expectation is queued before its trigger because the dialog is answered while the
    // trigger is still running. Compacting and repairing share the dialog FormReindexarBD.
    Fakes().Dialogs.ExpectDialog("FormReindexarBD", [](QDialog& dialog) { dialog.reject(); });
    Trigger("AccCompactar");
    Fakes().Dialogs.ExpectDialog("FormReindexarBD", [](QDialog& dialog) { dialog.reject(); });
    Trigger("AccReparar");
    Fakes().Dialogs.ExpectDialog("FormVaciarBD", [](QDialog& dialog) { dialog.reject(); });
    Trigger("AccVaciarBD");

    // Window shown: the backup opens at once.
    Fakes().Dialogs.ExpectDialog("FormHacerBackup", [](QDialog& dialog) { dialog.reject(); });
    Trigger("AccBackup");
    // In the tray with the restore protected: the tool password first.
    Main().MinimizeToTray();
    // The password is asked because the window is in the tray, so the steps below would prove
    // nothing if the icon were not there.
    ASSERT_TRUE(Main().NotifyIcon->Visible());
    Fakes().Dialogs.ExpectDialog("FormPassword", [](QDialog& dialog) {
        EXPECT_EQ(dialog.windowTitle().toStdString().rfind("Accès à un outil", 0), 0u);
        dialog.reject();
    });
    // The password dialog is rejected and no backup dialog is queued, so a backup opening anyway
    // would fail as unexpected.
    Trigger("AccBackup");
    Fakes().Dialogs.ExpectDialog("FormPassword", [](QDialog& dialog) {
        auto& password = static_cast<TFormPassword&>(dialog);
        password.EditPassword->setText("secret");
        password.BtnAceptar->click();
    });
    // Queued second: the right password has to be accepted first, and the backup follows within
    // the same trigger.
    Fakes().Dialogs.ExpectDialog("FormHacerBackup", [](QDialog& dialog) { dialog.reject(); });
    Trigger("AccBackup");
    Fakes().Dialogs.ExpectDialog("FormPassword", [](QDialog& dialog) {
        auto& password = static_cast<TFormPassword&>(dialog);
        password.EditPassword->setText("secret");
        password.BtnAceptar->click();
    });
    // Coming back from the tray asks for the password as well, hence the third answer queued just
    // above.
    Main().RestoreFromTray();
    Fakes().Dialogs.Verify();
    // The data are not packed: the close's warning, passed.
    Fakes().Dialogs.ExpectDialog("FormAvisoOpcional", [](QDialog& dialog) { dialog.reject(); });
    // CloseProgram does not fit here, since this close meets the optional warning rather than the
    // quit question; rejecting that warning still lets the close go through.
    EXPECT_TRUE(Main().CloseForm());
}

TEST_F(MainCommandsTest, TheSortAsksFromTheMenuButNotFromTheResortingOffer) {
    // Records the module and the ask flag of each sort: true when it comes from the menu, false
    // when the user has already agreed to the offer.
    std::vector<std::pair<int, bool>> sorts;
    Parts.ShowSortDialog = [&](int module, bool ask) { sorts.push_back({module, ask}); };
    WriteOptions([](TOptionRecord& record, TOptionStore&) {
        // Index 1 belongs to module 2, the contacts. The cards keep their own flag, which is why
        // AccReordenarFichas stays off below.
        record.GroupsOutOfOrder[1] = true;
        record.chbAvisarReordenar = true;
    });
    Run(false);
    EXPECT_FALSE(Main().Action("AccReordenarFichas")->isEnabled());
    Trigger("AccReordenarDirecciones");
    // The offer comes while the contacts query browses; its Oui starts the sort.
    TDataSet& contacts = Data().Dataset("QryDireccion");
    // The offer depends on the query being open; the same message sent after Close() must bring no
    // box.
    contacts.Open();
    Fakes().Dialogs.Expect("remettre en ordre", Answer::First);
    SendAppMessage(&Main(), WM::kAuxTableChanged, 2);
    contacts.Close();
    // With the query closed there is no offer at all.
    SendAppMessage(&Main(), WM::kAuxTableChanged, 2);
    // Exactly two entries: the menu's {2, true} and the offer's {2, false}. A third would mean
    // that the message sent with the query closed had started a sort.
    EXPECT_EQ(sorts, (std::vector<std::pair<int, bool>>{{2, true}, {2, false}}));
    Fakes().Dialogs.Verify();
    CloseProgram();
}

TEST_F(MainCommandsTest, TheGroupEditorsAnswerDecidesTheMessagesAndTheResortCommand) {
    // The editor lambda captures this by reference, so changing it between triggers changes what
    // the next edit reports.
    int answer = 0;
    Parts.Common.EditGroupTree = [&](TDataSet&) { return answer; };
    Parts.ModuleWindows[2] = [this](int number, QWidget* client) -> QWidget* {
        ContactsWindow = new testing::TTestModuleWindow(number, client, &Main());
        return ContactsWindow;
    };
    Run(false);
    // The window must be open before the edits, since it is the one that records the group
    // messages counted below.
    SendAppMessage(&Main(), WM::kOpenModule, 2, 1);
    ASSERT_NE(ContactsWindow, nullptr);
    // The count runs over the whole test and is not reset, so it goes 0, 1, 2 as the answers go 0,
    // 1, 2.
    auto groupMessages = [&] {
        return std::count(ContactsWindow->Messages.begin(), ContactsWindow->Messages.end(), WM::kContactGroups);
    };
    Trigger("AccEditarGrupos");  // unchanged: no message
    EXPECT_EQ(groupMessages(), 0);
    EXPECT_FALSE(Main().Action("AccReordenarDirecciones")->isEnabled());
    answer = 1;
    Trigger("AccEditarGrupos");
    EXPECT_EQ(groupMessages(), 1);
    // Answer 1 tells the window but leaves the flag alone while the table is in order, as in the
    // rule's case {false, 1, false}.
    EXPECT_FALSE(Comun::Options().GroupsOutOfOrder[1]);
    answer = 2;  // renumbered: the re-sort becomes due and its command is offered
    Trigger("AccEditarGrupos");
    EXPECT_EQ(groupMessages(), 2);
    EXPECT_TRUE(Comun::Options().GroupsOutOfOrder[1]);
    // Checked in the saved record as well as in memory: the due sort is stored at once and does
    // not wait for the program to close.
    EXPECT_TRUE(ReadOptions()->GroupsOutOfOrder[1]);
    EXPECT_TRUE(Main().ActionAvailable("AccEditarGrupos"));
    CloseProgram();
}

TEST_F(MainCommandsTest, ANewContactWithItsWindowClosedOpensAndClosesItsTablesAndReleasesTheTray) {
    // Filled by the editor while it runs; this is how the test sees that the five tables were open
    // during the edit, although they may be closed again once Trigger returns.
    std::vector<std::string> openDuringEdit;
    bool fail = false;
    // Only the contacts' editor has joined: the other new-record commands stay off.
    Parts.Common.NewRecordModules = {2};
    // The checks inside run during the trigger: the query is already active, the tray is marked
    // busy, and start and end both arrive as -1.
    Parts.Common.NewRecordEditor = [&](int module, TDataSet& query, double start, double end) {
        EXPECT_EQ(module, 2);
        EXPECT_EQ(start, -1);
        EXPECT_EQ(end, -1);
        EXPECT_TRUE(query.Active());
        EXPECT_FALSE(Main().IsTrayIdle());
        for (const char* name : {"TblPaises", "TblCategorias", "TblGrupos", "TblDireccCampos", "QryDireccion"})
            if (Data().Dataset(name).Active()) openDuringEdit.push_back(name);
        if (fail) throw std::runtime_error("editor failed");
    };
    WriteOptions([](TOptionRecord& record, TOptionStore&) {
        // The sort is made due with its warning on, so that just the closed query can hold the
        // offer back after the edit.
        record.GroupsOutOfOrder[1] = true;
        record.chbAvisarReordenar = true;
    });
    Run(false);
    EXPECT_TRUE(Main().ActionAvailable("AccNuevaDireccion"));
    EXPECT_FALSE(Main().ActionAvailable("AccNuevoAviso"));
    // Some of the tables may already be open after the start-up. This snapshot lets the test ask
    // that each returns to its earlier state rather than that all are closed.
    std::vector<std::string> openBefore;
    for (const char* name : {"TblPaises", "TblCategorias", "TblGrupos", "TblDireccCampos", "QryDireccion"})
        if (Data().Dataset(name).Active()) openBefore.push_back(name);
    // The contacts query must start closed, or finding it active in the editor would not show that
    // the command opened it.
    EXPECT_TRUE(std::find(openBefore.begin(), openBefore.end(), "QryDireccion") == openBefore.end());
    // The re-sort notice arrives after the query closed: no offer (an
    // unexpected box would fail the test).
    Trigger("AccNuevaDireccion");
    EXPECT_EQ(openDuringEdit.size(), 5u);
    for (const char* name : {"TblPaises", "TblCategorias", "TblGrupos", "TblDireccCampos", "QryDireccion"}) {
        // A table open before the command stays open and one it opened is closed: closing them all
        // would take a table away from whoever was using it.
        const bool wasOpen = std::find(openBefore.begin(), openBefore.end(), name) != openBefore.end();
        EXPECT_EQ(Data().Dataset(name).Active(), wasOpen) << name;
    }
    EXPECT_TRUE(Main().IsTrayIdle());
    EXPECT_TRUE(Fakes().Dialogs.Boxes().empty());
    // An editor that fails leaves the same state behind; its error reaches
    // the program-wide handler's box.
    fail = true;
    Fakes().Dialogs.Expect("editor failed");
    // The editor throws after its own checks, with the tables open and the tray busy, so the state
    // checked next can only come from a clean-up that also runs on an exception.
    Trigger("AccNuevaDireccion");
    EXPECT_FALSE(Data().Dataset("QryDireccion").Active());
    EXPECT_TRUE(Main().IsTrayIdle());
    Fakes().Dialogs.Verify();
    CloseProgram();
}

TEST_F(MainCommandsTest, ProtectedPagesWithoutPasswordShowTheNoticeUntilTickedThenGoToTheTray) {
    WriteOptions([](TOptionRecord& record, TOptionStore&) { record.chbBarraTareas = true; });
    Run(false);
    // Annuler: nothing opens, the notice stays on.
    Fakes().Dialogs.ExpectDialog("FormAvisoOpcional", [](QDialog& dialog) {
        auto& notice = static_cast<TFormAvisoOpcional&>(dialog);
        EXPECT_EQ(notice.BtnAceptar->text().toStdString(), "C&ontinuer");
        // Compares pixels, not icon objects. Both sides are converted to ARGB32 first, because
        // images with equal pixels in different formats would not compare equal.
        auto same = [](const QIcon& icon, int picture) {
            return icon.pixmap(QSize(24, 18)).toImage().convertToFormat(QImage::Format_ARGB32) ==
                   EditPictures().Image(picture).toImage().convertToFormat(QImage::Format_ARGB32);
        };
        EXPECT_TRUE(same(notice.BtnAceptar->icon(), epAccept));
        EXPECT_TRUE(same(notice.BtnCancelar->icon(), epCancel));
        EXPECT_FALSE(notice.ImagenTexto->pixmap().isNull());
        notice.BtnCancelar->click();
    });
    Trigger("AccPasswords");
    // Cancelling must leave the main window on screen; going to the tray before the answer would
    // hide it with no tool opened.
    EXPECT_TRUE(Main().isVisible());
    EXPECT_TRUE(Comun::Options().ShowWebPagesNotice);
    // Ticked and continued: the tool opens and the program goes to the tray.
    Fakes().Dialogs.ExpectDialog("FormAvisoOpcional", [](QDialog& dialog) {
        auto& notice = static_cast<TFormAvisoOpcional&>(dialog);
        notice.chbNoMostrarMensaje->setChecked(true);
        notice.BtnAceptar->click();
    });
    Trigger("AccPasswords");
    EXPECT_FALSE(Comun::Options().ShowWebPagesNotice);
    EXPECT_FALSE(Main().isVisible());
    EXPECT_TRUE(Main().NotifyIcon->Visible());
    // Counts hidden windows too, so a second window made in place of the hidden first one would
    // show up as a size of 2.
    auto toolWindows = [] {
        std::vector<TFormPasswords*> found;
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* pages = qobject_cast<TFormPasswords*>(widget)) found.push_back(pages);
        return found;
    };
    ASSERT_EQ(toolWindows().size(), 1u);
    TFormPasswords* pages = toolWindows()[0];
    ASSERT_NE(pages, nullptr);
    EXPECT_TRUE(pages->isVisible());
    // Once ticked, no notice: the same window comes back.
    pages->hide();
    // No dialog is queued for this trigger, so a notice that still appeared would fail the test.
    Trigger("AccPasswords");
    EXPECT_EQ(toolWindows().size(), 1u);
    EXPECT_TRUE(pages->isVisible());
    Fakes().Dialogs.Verify();
    // The main window is brought back first, so that the close runs with it on screen.
    Main().RestoreFromTray();
    CloseProgram();
}

// The protected pages send the main window to the tray; closing them brings
// it back as the user left it, normal or maximised, and the next start finds
// the size the user gave it.
class ProtectedPagesPlacement : public MainCommandsTest, public ::testing::WithParamInterface<bool> {};

// Runs once for a normal and once for a maximised window, following one placement from the option
// file through the tray and back to the file.
TEST_P(ProtectedPagesPlacement, TheMainWindowComesBackAsItWasAndKeepsItsSize) {
    const bool maximized = GetParam();
    WriteOptions([maximized](TOptionRecord& record, TOptionStore&) {
        record.chbBarraTareas = true;
        // With the notice already switched off AccPasswords opens the pages directly, and no
        // dialog has to be answered.
        record.ShowWebPagesNotice = false;
        record.chbPosicionVentanas = true;
        // Entry 0 is the main window's. State 2 means maximised and 0 normal; the rectangle is the
        // normal size in both runs.
        TFormPlacement& placement = record.WindowPlacements[0];
        placement.State = maximized ? 2 : 0;
        placement.Left = 40;
        placement.Top = 30;
        placement.Width = 700;
        placement.Height = 500;
        placement.Valid = true;
    });
    Run(false);
    // Lets pending show and resize events arrive before the geometry is taken as the reference.
    QApplication::processEvents();
    ASSERT_EQ(Main().isMaximized(), maximized);
    const QRect before = Main().geometry();
    // Checked for the normal window only: a maximised one fills the screen and does not measure
    // 700 by 500.
    if (!maximized) ASSERT_EQ(before.size(), QSize(700, 500));
    Trigger("AccPasswords");
    ASSERT_FALSE(Main().isVisible());
    TFormPasswords* pages = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* found = qobject_cast<TFormPasswords*>(widget); found != nullptr && found->isVisible()) pages = found;
    ASSERT_NE(pages, nullptr);
    pages->close();
    // Several rounds, because handling one event can post another and the return from the tray has
    // to be complete before the checks.
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    EXPECT_TRUE(Main().isVisible());
    EXPECT_EQ(Main().isMaximized(), maximized);
    EXPECT_EQ(Main().geometry(), before);
    CloseProgram();
    const std::unique_ptr<TOptionRecord> saved = ReadOptions();
    EXPECT_EQ(saved->WindowPlacements[0].State, maximized ? 2 : 0);
    // Still 700 by 500 in the maximised run: the normal size is saved, not the size of the screen,
    // so un-maximising after the next start gives the user's window back.
    EXPECT_EQ(saved->WindowPlacements[0].Width, 700);
    EXPECT_EQ(saved->WindowPlacements[0].Height, 500);
}

INSTANTIATE_TEST_SUITE_P(NormalOrMaximized, ProtectedPagesPlacement, ::testing::Bool());

TEST_F(MainCommandsTest, CalculatorsOpenOnceAndOnlyTheOneWeStartedQuitsWithTheProgram) {
    // A desktop calculator on PATH.
    const std::string bin = Folder / "bin";
    // An executable script is enough to be found on PATH. As PATH then holds this folder alone,
    // the tools installed on the machine cannot change the result.
    std::filesystem::create_directories(bin);
    { std::ofstream(bin + "/xcalc") << "#!/bin/sh\n"; }
    std::filesystem::permissions(bin + "/xcalc", std::filesystem::perms::owner_all);
    testing::TScopedEnv path("PATH", bin);
    Run(false);
    Trigger("AccCalculadora");
    auto* button = Main().findChild<tBotonCalculadora*>();
    ASSERT_NE(button, nullptr);
    ASSERT_NE(button->CalcForm, nullptr);
    EXPECT_EQ(button->CalcForm->windowTitle().toStdString(), "Calculatrice de Vesora");
    Trigger("AccCalculadora");
    // The second trigger must reuse the calculator: one button after two calls.
    EXPECT_EQ(Main().findChildren<tBotonCalculadora*>().size(), 1u);
    // No text editor on PATH: its item stays off.
    EXPECT_FALSE(Main().Action("AccBlocNotas")->isEnabled());
    // Vesora's own calculator does not count as started; the flag changes only after
    // AccCalculadoraWin, and the quit request at the close depends on it.
    EXPECT_FALSE(Main().StartedCalculator);
    Trigger("AccCalculadoraWin");
    ASSERT_EQ(Shell.Requests.size(), 1u);
    EXPECT_EQ(Shell.Requests[0].target, bin + "/xcalc");
    EXPECT_TRUE(Main().StartedCalculator);
    CloseProgram();
    EXPECT_EQ(Shell.Quitted, std::vector<std::string>{"SciCalc"});
}

TEST_F(MainCommandsTest, CommandsWhoseWindowsAreMissingStayOffAndTheOptionsSlotRunsBehindItsPassword) {
    int optionsShown = 0;
    bool accept = true;
    // Stands in for the options dialog: the counter tells whether the password let the command
    // through, and returning true is its OK.
    Parts.ShowOptionsDialog = [&] {
        ++optionsShown;
        return accept;
    };
    WriteOptions([](TOptionRecord& record, TOptionStore& store) {
        record.chbPasswordOpciones = true;
        store.StorePassword("secret");
    });
    Run(false);
    EXPECT_NE(Program().FilterDialog(), nullptr) << "made once at start-up";
    // Run(false) wires nothing and this test sets just the options slot, so these commands have no
    // window behind them and must be greyed.
    for (const char* name : {"AccHistorialCompleto", "AccNoticias", "AccSincronizarPDA", "AccEnviarSms",
                             "AccEnviarSmsWeb", "AccWPTools", "AccHojaCalc", "AccNuevaDireccion", "AccEditarGrupos",
                             "AccEditarFiestas", "AccMsgUsr"})
        EXPECT_FALSE(Main().Action(name)->isEnabled()) << name;
    Fakes().Dialogs.ExpectDialog("FormPassword", [](QDialog& dialog) {
        EXPECT_EQ(dialog.windowTitle().toStdString().rfind("Accès aux options", 0), 0u);
        dialog.reject();
    });
    Trigger("AccOpciones");
    // A cancelled password stops the command before the dialog is reached.
    EXPECT_EQ(optionsShown, 0);
    Fakes().Dialogs.ExpectDialog("FormPassword", [](QDialog& dialog) {
        auto& password = static_cast<TFormPassword&>(dialog);
        password.EditPassword->setText("secret");
        password.BtnAceptar->click();
    });
    // OK applies the options: a view bar switched off in the record disappears.
    Comun::Options().chbBarraEstado = false;
    Trigger("AccOpciones");
    EXPECT_EQ(optionsShown, 1);
    EXPECT_FALSE(Main().PanelBarraEstado->isVisible());
    Fakes().Dialogs.Verify();
    CloseProgram();
}

}  // namespace
}  // namespace vesora

namespace vesora {
namespace {

// The favourite groups are narrowed to the favourites' kind while their
// window shows; only that filter is taken off, a filter found in place stays.
TEST_F(MainCommandsTest, FavouriteGroupsAreNarrowedToTheShownKindAndOnlyThatFilterIsRemoved) {
    // The filter is noted while the window shows, because by the time Trigger returns it has been
    // taken off again.
    std::vector<std::pair<bool, std::string>> seen;
    // Kind 3 becomes the filter "Tipo = 3" when the groups have none.
    Parts.Common.FavouriteKindShown = [] { return 3; };
    Parts.Common.ShowFavouriteGroups = [&] {
        TDataSet& groups = Data().Dataset("TblFavGrupos");
        seen.push_back({groups.Filtered(), groups.Filter()});
    };
    Run(false);
    TDataSet& groups = Data().Dataset("TblFavGrupos");
    Trigger("AccEditarFavoritosGrupos");
    EXPECT_FALSE(groups.Filtered());
    EXPECT_EQ(groups.Filter(), "");
    // A filter on another kind is already in place: it must be neither replaced by "Tipo = 3" nor
    // removed afterwards.
    groups.SetFilter("Tipo = 2");
    groups.SetFiltered(true);
    Trigger("AccEditarFavoritosGrupos");
    EXPECT_TRUE(groups.Filtered());
    EXPECT_EQ(groups.Filter(), "Tipo = 2");
    // The test takes off its own filter so that the close finds the table as the start-up left it.
    groups.SetFiltered(false);
    groups.SetFilter("");
    EXPECT_EQ(seen, (std::vector<std::pair<bool, std::string>>{{true, "Tipo = 3"}, {true, "Tipo = 2"}}));
    CloseProgram();
}

}  // namespace
}  // namespace vesora
