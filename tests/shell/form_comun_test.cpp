// The common-commands form as the program makes it: its actions reach the
// windows their routes name, its menus ask the active module window to
// update them, commands without their hook stay off, links open only
// addresses, the memo's delete, the message files and the alarm notice.
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QColorDialog>
#include <QFileDialog>
#include <QFontDialog>
#include <QMouseEvent>
#include <QTextEdit>
#include <QMenu>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QTreeWidget>
#include <fstream>

#include "foundation/options/common_routines.h"
#include "foundation/spell_checker.h"
#include "platform/os/fake_shell.h"
#include "shell/app_messages.h"
#include "shell/common_routine_rules.h"
#include "shell/form_comun.h"
#include "shell_form_fixture.h"
#include "tests/foundation/dialogs/visible_texts.h"

namespace vesora {
namespace {

using ui::testing::Fakes;

// A window that records the program messages it receives.
class TRecordingWindow : public QWidget {
public:
    // The defaulted comparison lets a test compare the whole list at once, which checks the number
    // and the order of the messages besides their values.
    struct TReceived {
        int Number;
        std::intptr_t WParam, LParam;
        bool operator==(const TReceived&) const = default;
    };
    std::vector<TReceived> Received;

protected:
    // Program messages are taken here and go no further; other events keep QWidget's handling,
    // without which the window could not be shown or hidden properly.
    bool event(QEvent* event) override {
        if (event->type() == TAppMessage::EventType()) {
            auto* message = static_cast<TAppMessage*>(event);
            Received.push_back({message->Number(), message->WParam(), message->LParam()});
            // The event belongs to its sender, and this mark tells it that a window took the
            // message.
            message->Handled = true;
            return true;
        }
        return QWidget::event(event);
    }
};

class FormComunTest : public testing::ShellFormTest {
protected:
    // The form gets the hooks and the fake shell when it is made, the main window and the way to
    // the active module window afterwards. Module 2 stands for the contacts window in these tests,
    // 3 for the alarms window.
    FormComunTest() {
        child_.setProperty("Modulo", 2);
        form_ = MakeForm<TFormComun>(hooks_, &shell_);
        form_->MainWindow = &main_;
        // Asked anew for each command, so a test closes the module window just by clearing
        // childOpen_.
        form_->ActiveChild = [this]() -> QObject* { return childOpen_ ? &child_ : nullptr; };
        Avisos::InstallBoxes(&boxes_);
    }
    // The box list and the command target are global and outlive the fixture. Left set, they would
    // point to the destroyed boxes_ or to a window local to a finished test.
    ~FormComunTest() override {
        Avisos::InstallBoxes(nullptr);
        Comun::Globals().CommandTargetForm = nullptr;
    }
    // The messages of the boxes shown so far.
    std::vector<std::string> BoxMessages() const {
        std::vector<std::string> messages;
        for (const auto& box : boxes_.Shown) messages.push_back(box.message);
        return messages;
    }

    // The form reads the hooks after its creation too, so hooks_, shell_ and the windows must
    // outlive it. Members are destroyed in reverse order, which is why form_ stands last.
    TCommonHooks hooks_;
    os::TFakeShell shell_;
    TRecordingWindow main_, child_;
    bool childOpen_ = true;
    std::unique_ptr<TFormComun> form_;
};

TEST_F(FormComunTest, CreatedInFrenchWithItsShortcutsAndPrintStyles) {
    EXPECT_EQ(FormComun(), form_.get());
    // The spell items and the locate command are written in French by the form.
    testing::ExpectCreatedInFrench("TFormComun", [this] { return std::make_unique<TFormComun>(hooks_, &shell_); },
                                   {"(caption)", "AccLocalizar.Caption", "AccLocalizar.Hint", "OpcMemoSpell.Caption",
                                    "OpcMemoSpellSpell.Caption", "OpcMemoSpellSetup.Caption"});
    EXPECT_EQ(form_->Action("AccBuscar")->shortcut(), QKeySequence("Ctrl+F"));
    EXPECT_EQ(form_->Action("AccEditarHistorial")->shortcut(), QKeySequence("Ctrl+H"));
    EXPECT_EQ(form_->Action("AccExportarQel")->property("HelpContext").toInt(), 24922);
    EXPECT_FALSE(form_->Action("AccExportarQel")->isIconVisibleInMenu());

    // An ASSERT, since front() and back() below need a list that is not empty.
    ASSERT_EQ(form_->PrintStyles().size(), 8u);
    const auto& a4 = form_->PrintStyles().front();
    EXPECT_EQ(a4.Caption, "A4 Portrait");
    EXPECT_NEAR(a4.Layout.pageSize().size(QPageSize::Millimeter).width(), 210, 0.01);
    // 12.7 mm is half an inch. Page sizes and margins pass through unit conversions, so they are
    // compared with a tolerance.
    EXPECT_NEAR(a4.Layout.margins(QPageLayout::Millimeter).left(), 12.7, 0.001);
    const auto& letter = form_->PrintStyles().back();
    EXPECT_EQ(letter.Caption, "Carte Paysage");
    EXPECT_EQ(letter.Layout.orientation(), QPageLayout::Landscape);
}

// The program's one spell checker is set up with the form and given up with it.
TEST_F(FormComunTest, TheProgramsSpellCheckerLivesWithTheForm) {
    TSpellChecker* checker = CurrentSpellChecker();
    ASSERT_NE(checker, nullptr);
    EXPECT_EQ(checker->SpellingHelpContext, 4212);
    EXPECT_EQ(checker->ConfigurationHelpContext, 4214);
    // Just the end of each path is compared, which keeps the test free of the folder the program's
    // data lies in.
    EXPECT_TRUE(checker->ConfigurationFile.ends_with("/Spell/Spell.cfg")) << checker->ConfigurationFile;
    EXPECT_TRUE(checker->LearningDictionary.ends_with("/Spell/Apprentissage.adl")) << checker->LearningDictionary;
    ASSERT_FALSE(checker->DictionaryFolders.empty());
    EXPECT_TRUE(checker->DictionaryFolders.front().ends_with("/Spell"));
    form_.reset();
    // Asked for again instead of reading checker, which points to a destroyed object once the form
    // is gone.
    EXPECT_EQ(CurrentSpellChecker(), nullptr);
}

// The telephone dialler is closed as the form goes with the program.
TEST_F(FormComunTest, TheDiallerClosesWithTheForm) {
    // Counts the closings, so that a dialler closed twice fails as well as one left open.
    struct TCountingDialler : Comun::TPhoneDialler {
        int Closed = 0;
        void DialTelefono(const std::string&, const std::string&) override {}
        void CerrarMarcador() override { ++Closed; }
    } dialler;
    // Set after the form was made: the form has to look the dialler up when it goes, not keep the
    // pointer it found at its creation.
    hooks_.Dialler = &dialler;
    EXPECT_EQ(dialler.Closed, 0);
    form_.reset();
    EXPECT_EQ(dialler.Closed, 1);
    // dialler is a local of this test while hooks_ belongs to the fixture, so the pointer is taken
    // out before its target goes.
    hooks_.Dialler = nullptr;
}

TEST_F(FormComunTest, ActionsReachTheirWindows) {
    using R = TRecordingWindow::TReceived;
    // Three commands, three fates: the export does nothing, since trigger() has no effect on a
    // disabled action, the groups go to the main window and the search to the active module
    // window.
    form_->Action("AccExportarTexto")->trigger();
    form_->Action("AccEditarGrupos")->trigger();
    form_->Action("AccBuscar")->trigger();
    EXPECT_EQ(child_.Received, (std::vector<R>{{WM::kFindText, 0, 0}}));  // export has no hook: disabled
    EXPECT_EQ(main_.Received, (std::vector<R>{{WM::kContactGroups, 0, 0}}));

    // With the configuration window as the command target, Ctrl+F searches it.
    TRecordingWindow config;
    // The command target comes before the active module window: child_ is still open here, yet the
    // search reaches config.
    Comun::Globals().CommandTargetForm = &config;
    form_->Action("AccBuscar")->trigger();
    form_->Action("AccEliminar")->trigger();
    // Delete arrives as the general configuration command, told apart from others by its first
    // parameter, 3.
    EXPECT_EQ(config.Received, (std::vector<R>{{WM::kFindText, 0, 0}, {WM::kConfigCommand, 3, 0}}));

    // No module window open: the child's commands do nothing.
    Comun::Globals().CommandTargetForm = nullptr;
    childOpen_ = false;
    // Emptied so that the check below sees just the two commands that follow, not the search
    // received earlier.
    child_.Received.clear();
    form_->Action("AccAnadirRegFav")->trigger();
    form_->Action("AccBuscar")->trigger();
    EXPECT_TRUE(child_.Received.empty());
}

TEST_F(FormComunTest, CommandsWithoutTheirHookStayDisabled) {
    for (const char* name : {"AccVerDocRtf", "AccEditarHojaCalc", "AccVerImagen", "AccExportarQel",
                             "AccEmailRegistroInfo", "AccCrearHistorial", "AccVerOle"})
        EXPECT_FALSE(form_->Action(name)->isEnabled()) << name;
    // The first flag would enable the mail commands, but a missing hook outweighs it.
    form_->UpdateEmailActions(true, false);
    EXPECT_FALSE(form_->Action("AccEmailRegistroInfo")->isEnabled());

    // Declared before the form that uses it, so it is destroyed after it.
    TCommonHooks hooks;
    hooks.EnviarRegistrosEmail = [](int, int, const std::string&, const std::string&) {};
    hooks.ShowImportDialog = hooks.ShowExportDialog = [](int, int, const std::string&, const std::string&) {};
    auto withHooks = MakeForm<TFormComun>(hooks, &shell_);
    withHooks->ActiveChild = [this]() -> QObject* { return &child_; };
    withHooks->UpdateEmailActions(true, false);
    EXPECT_TRUE(withHooks->Action("AccEmailRegistrosTxt")->isEnabled());
    // The first flag is still true, so the second one alone switches the command off.
    withHooks->UpdateEmailActions(true, true);
    EXPECT_FALSE(withHooks->Action("AccEmailRegistrosTxt")->isEnabled());
    // Text import in the contacts window, not in the alarms window.
    withHooks->UpdateImportExportActions(true, false);
    EXPECT_TRUE(withHooks->Action("AccImportarTexto")->isEnabled());
    // The module is read from the window's property at each update, so changing it here is enough
    // to stand for another window.
    child_.setProperty("Modulo", 3);
    withHooks->UpdateImportExportActions(true, false);
    EXPECT_FALSE(withHooks->Action("AccImportarTexto")->isEnabled());
    // Activating a contacts window after the alarms window offers it again.
    withHooks->EnableTextImportFor(2);
    // child_ still says module 3, so the module passed in the call decides here, not the active
    // window's property.
    EXPECT_TRUE(withHooks->Action("AccImportarTexto")->isEnabled());
    form_->EnableTextImportFor(2);  // no import hook: stays off
    EXPECT_FALSE(form_->Action("AccImportarTexto")->isEnabled());
}

TEST_F(FormComunTest, MenusAskTheActiveWindowAsTheyOpen) {
    using R = TRecordingWindow::TReceived;
    // Emitting aboutToShow is what opening the menu would do for its listeners, without a popup on
    // the screen that would wait for the mouse.
    for (const char* menu : {"MenuImpExp", "MenuEmail", "MenuFavoritos", "MenuHistorial"})
        emit form_->Menu(menu)->aboutToShow();
    // One message for each menu, in the order of the loop. The favourites and history messages
    // carry a 1 as their first parameter, the other two a 0.
    EXPECT_EQ(child_.Received, (std::vector<R>{{WM::kImportExportMenu, 0, 0},
                                                {WM::kEmailMenu, 0, 0},
                                                {WM::kFavouritesMenu, 1, 0},
                                                {WM::kHistoryMenu, 1, 0}}));
    // The insert item of the embedded-document menu opens its sub-menu.
    ASSERT_NE(form_->Action("AccInsertarOle")->menu(), nullptr);
    EXPECT_EQ(form_->Action("AccInsertarOle")->menu()->actions().size(), 4);
}

TEST_F(FormComunTest, LinksOpenOnlyAddresses) {
    // A null opened means refused. The bare x@y has no scheme and gets mailto: in front; a program
    // name, a path, a file: link and an option such as -h must not reach the shell, which could
    // start something with them.
    const struct {
        const char* link;
        const char* opened;
    } cases[] = {
        {"https://a", "https://a"}, {"mailto:x@y", "mailto:x@y"}, {"x@y", "mailto:x@y"},
        {"xterm", nullptr},         {"/usr/bin/env", nullptr},    {"file:///etc/passwd", nullptr},
        {"-h", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.link);
        // Requests pile up in the fake, so one left from the row before would spoil the count.
        shell_.Requests.clear();
        EXPECT_EQ(form_->OpenHyperlink(c.link), c.opened != nullptr);
        if (c.opened == nullptr) {
            EXPECT_TRUE(shell_.Requests.empty());
        } else {
            // Stops the test before an empty list is indexed.
            ASSERT_EQ(shell_.Requests.size(), 1u);
            EXPECT_EQ(shell_.Requests[0].target, c.opened);
            // The whole address goes as the target, with nothing passed as a parameter.
            EXPECT_EQ(shell_.Requests[0].parameters, "");
        }
    }
}

TEST_F(FormComunTest, MemoDeleteTakesALineBreakWhole) {
    QPlainTextEdit memo;
    memo.setPlainText(QString::fromUtf8("ab\ncd"));
    // A stored line break reaches the memo as CR LF when the field holds it.
    memo.document()->setPlainText(QStringLiteral("ab\r\ncd"));
    QTextCursor cursor = memo.textCursor();
    // Between b and the line break: the next delete has the break in front of it.
    cursor.setPosition(2);
    memo.setTextCursor(cursor);
    // One call removes the whole break and joins the lines; taking half of it would leave a stray
    // character between b and c. The cursor stays at 2, so the second call takes the c.
    TFormComun::DeleteInMemo(memo);
    EXPECT_EQ(memo.toPlainText(), QStringLiteral("abcd"));
    TFormComun::DeleteInMemo(memo);
    EXPECT_EQ(memo.toPlainText(), QStringLiteral("abd"));
}

class MessageFilesTest : public FormComunTest {
protected:
    // Replaces the form's way of asking for a file, so no dialog runs: the answer is whatever
    // Chosen holds at that moment, and Asked gets true for a save and false for a load. The
    // members below are destroyed before the base's form_, so the form must not ask for a file
    // while it is being destroyed.
    MessageFilesTest() {
        form_->ChooseFile = [this](QFileDialog& dialog, const std::string&, const std::string&,
                                   const std::string&) {
            // Saving goes through the shared save dialog, loading through the open one.
            EXPECT_TRUE(dialog.objectName() == QStringLiteral("SaveDlg") ||
                        dialog.objectName() == QStringLiteral("OpenDlg"))
                << dialog.objectName().toStdString();
            Asked.push_back(dialog.objectName() == QStringLiteral("SaveDlg"));
            return Chosen;
        };
    }
    testing::TTempFolder Folder;
    std::string Chosen;
    std::vector<bool> Asked;
};

TEST_F(MessageFilesTest, SavedAndLoadedBackWithTheQuestionForAFilledMemo) {
    QPlainTextEdit memo;
    memo.setPlainText(QString::fromUtf8("Réunion à 10 h"));
    Chosen = Folder / "message.txt";
    form_->SaveMessageToFile(memo);
    // A successful save also stores the file's folder as the last one used.
    EXPECT_EQ(Comun::Options().NetworkMessagesLastFolder.Get(), Folder.Path());

    memo.setPlainText(QStringLiteral("autre"));
    // The answers are used up in turn: no for the first load, yes for the second.
    boxes_.Answers = {false, true};
    form_->LoadMessageFromFile(memo);
    EXPECT_EQ(memo.toPlainText(), QStringLiteral("autre"));  // refused: no file asked for
    // The only entry is the save, so the refusal came before the open dialog.
    EXPECT_EQ(Asked, (std::vector<bool>{true}));

    form_->LoadMessageFromFile(memo);
    EXPECT_EQ(memo.toPlainText(), QString::fromUtf8("Réunion à 10 h"));
    ASSERT_EQ(boxes_.Shown.size(), 2u);
    EXPECT_TRUE(boxes_.Shown[0].message.starts_with("Le message n'est pas vide."));

    // An empty memo is filled without the question.
    memo.setPlainText(QStringLiteral("  "));
    form_->LoadMessageFromFile(memo);
    // Still the two earlier questions: a memo holding just blanks counts as empty.
    EXPECT_EQ(boxes_.Shown.size(), 2u);
}

TEST_F(MessageFilesTest, ATooLongOrUnreadableFileKeepsTheMemo) {
    QPlainTextEdit memo;
    Chosen = Folder / "long.txt";
    // One character over the limit. The unnamed stream closes at the end of this statement, so the
    // file is complete before it is read.
    std::ofstream(Chosen) << std::string(kMaxCaracteresMensaje + 1, 'a');
    memo.setPlainText(QStringLiteral("garde"));
    // One yes for each of the two loads; the save asks nothing.
    boxes_.Answers = {true, true};
    form_->LoadMessageFromFile(memo);
    EXPECT_EQ(memo.toPlainText(), QStringLiteral("garde"));

    // The folder missing does not exist, so the file can be neither read nor created.
    Chosen = Folder / "missing/m.txt";
    form_->LoadMessageFromFile(memo);
    form_->SaveMessageToFile(memo);
    EXPECT_EQ(memo.toPlainText(), QStringLiteral("garde"));
    const auto messages = BoxMessages();
    // Fixes the total, so a second box for one failure or a question before saving would show. It
    // also guards the indexing below.
    ASSERT_EQ(messages.size(), 5u);  // question, error, question, error, error
    // The division binds tighter than the plus, so the folder and the name are joined first.
    // Chosen has moved on to the second file by now, so this path is built again.
    EXPECT_EQ(messages[1], "Une erreur s'est produite lors de la lecture du fichier suivant :\r\r" + Folder / "long.txt");
    EXPECT_EQ(messages[3], "Une erreur s'est produite lors de la lecture du fichier suivant :\r\r" + Chosen);
    EXPECT_EQ(messages[4], "Une erreur s'est produite lors de l'enregistrement du fichier suivant :\r\r" + Chosen);
}

// Two runs of the notice: one that ends normally after bringing the program forward, and one that
// throws. Both must leave the main window as it was before.
TEST_F(FormComunTest, TheNoticePutsTheMainWindowBackEvenWhenItRaises) {
    QWidget main;
    main.hide();
    QDialog notice;
    notice.setObjectName(QStringLiteral("FormAviso"));
    // The function given here plays the user while ShowNoticeModal is still waiting, so the
    // expectation has to be set before the call.
    Fakes().Dialogs.ExpectDialog("FormAviso", [&](QDialog& dialog) {
        main.show();  // the notice brings the program forward
        dialog.done(QDialog::Accepted);
    });
    EXPECT_EQ(Comun::ShowNoticeModal(notice, &main), QDialog::Accepted);
    // Hidden before the notice, so hidden again afterwards, although the notice showed it.
    EXPECT_FALSE(main.isVisible());

    main.showMinimized();
    // The main window is blocked while the notice is up. The exception then leaves through
    // ShowNoticeModal, and the block must be lifted on that way out too, or the program would stay
    // deaf to the user.
    Fakes().Dialogs.ExpectDialog("FormAviso", [&](QDialog&) {
        EXPECT_FALSE(main.isEnabled());
        throw std::runtime_error("notice failed");
    });
    EXPECT_THROW(Comun::ShowNoticeModal(notice, &main), std::runtime_error);
    EXPECT_TRUE(main.isEnabled());
}

TEST_F(FormComunTest, DialogsRunTheSearchActionsOnCtrlAndTheirKey) {
    std::vector<std::string> ran;
    // name is copied into the function because the loop variable is gone when the action runs; ran
    // is shared by reference, so the list keeps the order across the three actions.
    for (const char* name : {"AccBuscar", "AccRepBuscar", "AccLocalizar"})
        QObject::connect(form_->Action(name), &QAction::triggered, [&ran, name] { ran.push_back(name); });
    QDialog dialog;
    // Sends a key release, not a press, straight to the dialog. sendEvent delivers it at once, so
    // the dialog needs neither to be shown nor to have the focus.
    auto release = [&](Qt::Key key, Qt::KeyboardModifiers held) {
        QKeyEvent event(QEvent::KeyRelease, key, held);
        QCoreApplication::sendEvent(&dialog, &event);
    };
    release(Qt::Key_F, Qt::ControlModifier);  // not attached yet
    form_->AttachSearchKeys(dialog, true);
    form_->AttachSearchKeys(dialog, true);  // once only
    release(Qt::Key_F, Qt::ControlModifier);
    release(Qt::Key_R, Qt::ControlModifier);
    release(Qt::Key_L, Qt::ControlModifier);
    release(Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);  // exactly Ctrl
    release(Qt::Key_F, Qt::NoModifier);
    form_->AttachSearchKeys(dialog, false);
    release(Qt::Key_F, Qt::ControlModifier);
    // Seven releases, three commands: the first comes before the keys are attached, two have the
    // wrong modifiers and the last comes after they are detached. A double attachment would show
    // as repeated names.
    EXPECT_EQ(ran, (std::vector<std::string>{"AccBuscar", "AccRepBuscar", "AccLocalizar"}));
}

TEST_F(FormComunTest, TheSizeGripKeepsToThePanelsCorner) {
    QWidget panel;
    panel.resize(400, 300);
    // Qt delays the resize event of a hidden widget, so the panel is shown for the grip to follow
    // the resize below at once.
    panel.show();
    QWidget* grip = TFormComun::AddSizeGrip(panel);
    // The grip is 16 pixels square and stands one pixel off the right and bottom edges: 400 - 16 -
    // 1 = 383 and 300 - 16 - 1 = 283.
    EXPECT_EQ(grip->geometry(), QRect(383, 283, 16, 16));
    EXPECT_EQ(grip->toolTip().toStdString(), "Vous pouvez changer la taille de la boîte de dialogue");
    panel.resize(520, 340);
    // The same rule for the new size: 520 - 17 = 503 and 340 - 17 = 323.
    EXPECT_EQ(grip->geometry(), QRect(503, 323, 16, 16));
}

TEST_F(FormComunTest, TreeCommandsOpenAndCloseTheActiveFormsGroupTree) {
    QWidget window;
    auto* tree = new QTreeWidget(&window);
    // The form is never handed the tree: it gets just the window as the command target and must
    // find the group tree inside it.
    tree->setObjectName("lbGrupos");
    auto* family = new QTreeWidgetItem(tree, {"Famille"});
    auto* cousins = new QTreeWidgetItem(family, {"Cousins"});
    // A leaf below Cousins, as below Travail, gives those nodes something to open; a node without
    // children has nothing to expand.
    new QTreeWidgetItem(cousins, {"Paris"});
    auto* work = new QTreeWidgetItem(tree, {"Travail"});
    new QTreeWidgetItem(work, {"Clients"});
    Comun::Globals().CommandTargetForm = &window;
    form_->Action("AccExpandirTodo")->trigger();
    EXPECT_TRUE(family->isExpanded() && cousins->isExpanded() && work->isExpanded());
    form_->Action("AccContraerTodo")->trigger();
    EXPECT_FALSE(family->isExpanded() || cousins->isExpanded() || work->isExpanded());
    form_->Action("AccExpandirRama")->trigger();  // no node selected: nothing
    EXPECT_FALSE(family->isExpanded());
    // The branch commands work on this shared node, while the two commands for the whole tree
    // above ran without it.
    Comun::Globals().SelectedGroupNode = family;
    form_->Action("AccExpandirRama")->trigger();
    EXPECT_TRUE(family->isExpanded());
    EXPECT_FALSE(cousins->isExpanded());  // one level
    form_->Action("AccContraerRama")->trigger();
    EXPECT_FALSE(family->isExpanded());
    // The node is destroyed with the tree at the end of this test, and the fixture's destructor
    // clears only the command target, so the pointer is cleared here.
    Comun::Globals().SelectedGroupNode = nullptr;
}

// The shared dialogs as their users find them, and a file chosen in another
// folder leaves the program's current folder where it was.
TEST_F(FormComunTest, TheSharedDialogsKeepTheirRulesAndTheCurrentFolder) {
    // Opening demands a file that exists, while saving must accept a new name; the folder dialog
    // opens too, but takes directories.
    const struct {
        QFileDialog* dialog;
        const char* name;
        QFileDialog::AcceptMode accept;
        QFileDialog::FileMode mode;
        const char* filterHolds;
    } files[] = {
        {&form_->OpenDlg(), "OpenDlg", QFileDialog::AcceptOpen, QFileDialog::ExistingFile, ""},
        {&form_->SaveDlg(), "SaveDlg", QFileDialog::AcceptSave, QFileDialog::AnyFile, ""},
        {&form_->OpenImgDlg(), "OpenImgDlg", QFileDialog::AcceptOpen, QFileDialog::ExistingFile, "*.png"},
        {&form_->SaveImgDlg(), "SaveImgDlg", QFileDialog::AcceptSave, QFileDialog::AnyFile, "*.jpg"},
        {&form_->DlgSelDir(), "DlgSelDir", QFileDialog::AcceptOpen, QFileDialog::Directory, ""},
    };
    for (const auto& f : files) {
        SCOPED_TRACE(f.name);
        ASSERT_NE(f.dialog, nullptr);
        EXPECT_EQ(f.dialog->objectName().toStdString(), f.name);
        EXPECT_EQ(f.dialog->acceptMode(), f.accept);
        EXPECT_EQ(f.dialog->fileMode(), f.mode);
        // A save asks before an existing file is replaced.
        EXPECT_FALSE(f.dialog->testOption(QFileDialog::DontConfirmOverwrite));
        EXPECT_TRUE(f.dialog->nameFilters().join(";").contains(f.filterHolds));
    }
    EXPECT_TRUE(form_->DlgSelDir().testOption(QFileDialog::ShowDirsOnly));
    EXPECT_EQ(form_->FontDlg().objectName(), "FontDlg");
    EXPECT_EQ(form_->ColorDlg().objectName(), "ColorDlg");

    testing::TTempFolder folder;
    const std::string file = folder.Path() + "/notes.txt";
    // Written first because OpenDlg accepts existing files only.
    std::ofstream(file) << "x";
    // The current folder belongs to the whole process, and relative paths anywhere in the program
    // depend on it, so choosing a file elsewhere must not move it.
    const QString before = QDir::currentPath();
    ui::testing::Fakes().Dialogs.ExpectDialog("OpenDlg", [&](QDialog& dialog) {
        auto& files = static_cast<QFileDialog&>(dialog);
        EXPECT_EQ(files.windowTitle(), "Choisir");
        EXPECT_EQ(files.directory().absolutePath().toStdString(), folder.Path());
        files.selectFile(QString::fromStdString(file));
        dialog.accept();
    });
    EXPECT_EQ(TFormComun::RunFileDialog(form_->OpenDlg(), "Choisir", folder.Path()), file);
    EXPECT_EQ(QDir::currentPath(), before);
    // Same dialog and same start folder, but cancelled: the caller gets an empty path and not the
    // file of the choice before.
    ui::testing::Fakes().Dialogs.ExpectDialog("OpenDlg", [](QDialog& dialog) { dialog.reject(); });
    EXPECT_EQ(TFormComun::RunFileDialog(form_->OpenDlg(), "Choisir", folder.Path()), "");
    ui::testing::Fakes().Dialogs.Verify();
}

// One use's filter and extension hold only for that choice: the shared
// dialog keeps its own for its other users, also when the choice is cancelled.
TEST_F(FormComunTest, OneUsesFilterAndExtensionStayWithThatChoice) {
    testing::TTempFolder folder;
    // A bitmap, unlike the dialog's own jpg, so a suffix or filter left over from this use would
    // be seen.
    const std::string file = folder.Path() + "/icone.bmp";
    QFileDialog& dialog = form_->SaveImgDlg();
    const QStringList filters = dialog.nameFilters();
    // Accepted and cancelled in turn, because the dialog's own settings must come back on both
    // ways out.
    for (const bool chosen : {true, false}) {
        SCOPED_TRACE(chosen);
        ui::testing::Fakes().Dialogs.ExpectDialog("SaveImgDlg", [&](QDialog& shown) {
            auto& files = static_cast<QFileDialog&>(shown);
            // These checks run while the dialog is open, the one time at which the borrowed title,
            // filter and suffix hold.
            EXPECT_EQ(files.windowTitle(), "Enregistrer");
            EXPECT_EQ(files.nameFilters(), QStringList{"Bitmaps (*.bmp)"});
            EXPECT_EQ(files.defaultSuffix(), "bmp");
            EXPECT_EQ(files.directory().absolutePath().toStdString(), folder.Path());
            if (!chosen) return shown.reject();
            files.selectFile(QString::fromStdString(file));
            shown.accept();
        });
        EXPECT_EQ(form_->ChooseFileFor(dialog, "Enregistrer", "Bitmaps (*.bmp)", folder.Path(), "bmp"),
                  chosen ? file : "");
        // Compared with the list read before the first use, so the second round also shows that
        // nothing has built up.
        EXPECT_EQ(dialog.nameFilters(), filters);
        EXPECT_EQ(dialog.defaultSuffix(), "jpg");
    }
    ui::testing::Fakes().Dialogs.Verify();
}

// A document shown in a window: links in navy, opened by one click only when
// they are addresses; an editor opens them only while it is read-only, and
// leaves or enters the tab order as it is opened for editing.
class DocumentControlsTest : public FormComunTest {
protected:
    // A fixed size and a shown window give the text a real layout, on which the points worked out
    // by Over depend. window_ is the parent of document_ and deletes it.
    DocumentControlsTest() {
        window_.resize(400, 200);
        document_ = new QTextEdit(&window_);
        document_->setGeometry(0, 0, 400, 200);
        document_->setHtml(kHtml);
        window_.show();
    }
    // The point in the viewport over the first character of text.
    QPoint Over(const QString& text) {
        // The text must occur in the document: a miss gives -1, hence position 0, and the mouse
        // would silently go to the start. The first occurrence counts.
        const int at = document_->toPlainText().indexOf(text);
        QTextCursor cursor(document_->document());
        // One past the start, so the point lies between the first and the second character and not
        // on the border with the text before.
        cursor.setPosition(at + 1);
        return document_->cursorRect(cursor).center();
    }
    // Sends both halves of a click to the viewport, the child widget in which a text control gets
    // its mouse events. On the release the left button is the one that changed and is no longer
    // among those held.
    void Click(const QPoint& at, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QMouseEvent press(QEvent::MouseButtonPress, at, document_->viewport()->mapToGlobal(at), Qt::LeftButton,
                          Qt::LeftButton, modifiers);
        QApplication::sendEvent(document_->viewport(), &press);
        QMouseEvent release(QEvent::MouseButtonRelease, at, document_->viewport()->mapToGlobal(at), Qt::LeftButton,
                            Qt::NoButton, modifiers);
        QApplication::sendEvent(document_->viewport(), &release);
    }
    // Sent directly, so it arrives even if the control has not asked for moves without a button
    // held.
    void Move(const QPoint& at) {
        QMouseEvent move(QEvent::MouseMove, at, document_->viewport()->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QApplication::sendEvent(document_->viewport(), &move);
    }
    // Empties the list as it reads it: each call tells what was opened since the one before.
    std::vector<std::string> Opened() {
        std::vector<std::string> opened;
        for (const auto& request : shell_.Requests) opened.push_back(request.target);
        shell_.Requests.clear();
        return opened;
    }
    // One link to a web address, one whose target is a program name, and plain text: the three
    // cases the clicks tell apart.
    const QString kHtml = QStringLiteral(
        "<p><a href=\"https://a.example/\">WEB</a> et <a href=\"xterm\">PROG</a> et du texte</p>");
    QWidget window_;
    QTextEdit* document_;
};

TEST_F(DocumentControlsTest, TheViewerOpensAddressesByOneClickAndNothingElse) {
    document_->setReadOnly(true);
    form_->SetupDocumentViewer(*document_);
    document_->setHtml(kHtml);  // documents loaded after the set-up take its look
    QTextCursor cursor(document_->document());
    // charFormat describes the character before the cursor, so the position after the W is the one
    // that reads the link's format.
    cursor.setPosition(document_->toPlainText().indexOf("WEB") + 1);
    EXPECT_EQ(cursor.charFormat().foreground().color(), QColor(0, 0, 128));
    EXPECT_EQ(document_->lineWrapMode(), QTextEdit::WidgetWidth);
    // Reached by a click but not by the Tab key, so a document that is just read does not hold up
    // the way through the fields.
    EXPECT_EQ(document_->focusPolicy(), Qt::ClickFocus);

    Move(Over("WEB"));
    EXPECT_EQ(document_->viewport()->cursor().shape(), Qt::PointingHandCursor);
    Move(Over("texte"));
    EXPECT_NE(document_->viewport()->cursor().shape(), Qt::PointingHandCursor);

    Click(Over("WEB"));
    EXPECT_EQ(Opened(), std::vector<std::string>{"https://a.example/"});
    Click(Over("PROG"));  // a program is never started
    Click(Over("texte"));
    // Covers both clicks above, since the earlier call emptied the list.
    EXPECT_TRUE(Opened().empty());
}

// The link under the mouse stands out whole, on a ground of its own, and
// only while the mouse is on it; the control's other marks stay.
TEST_F(DocumentControlsTest, TheLinkUnderTheMouseStandsOut) {
    document_->setReadOnly(true);
    form_->SetupDocumentViewer(*document_);
    // The bold word splits the first link into three pieces of different format with one address,
    // so a search by format alone would raise just a part of it.
    document_->setHtml(QStringLiteral(
        "<p>Voir <a href=\"https://a.example/\">le <b>site</b> web</a> et <a href=\"mailto:x@y\">"
        "x@y</a> puis du texte</p>"));
    // A mark on Voir, positions 0 to 4, set by someone else. setExtraSelections replaces the whole
    // list, so the form must add its own mark to those present and take only that one away.
    QTextEdit::ExtraSelection mark;
    mark.cursor = QTextCursor(document_->document());
    mark.cursor.setPosition(0);
    mark.cursor.setPosition(4, QTextCursor::KeepAnchor);
    mark.format.setBackground(Qt::yellow);
    document_->setExtraSelections({mark});
    // Gathers the texts of the marks that are not yellow, which are the form's own, and checks on
    // the way that they are underlined.
    auto hot = [this] {
        QStringList texts;
        for (const QTextEdit::ExtraSelection& selection : document_->extraSelections())
            if (selection.format.background().color() != QColor(Qt::yellow)) {
                EXPECT_TRUE(selection.format.fontUnderline());
                texts << selection.cursor.selectedText();
            }
        return texts;
    };
    const struct {
        const char* over;
        QStringList hot;
    } moves[] = {{"site", {"le site web"}},
                 {"le ", {"le site web"}},
                 {"x@y", {"x@y"}},
                 {"texte", {}},
                 {"web", {"le site web"}}};
    for (const auto& m : moves) {
        Move(Over(QString::fromUtf8(m.over)));
        EXPECT_EQ(hot(), m.hot) << m.over;
        // On a link the list holds two marks, elsewhere one. A mark kept from the row before would
        // make it too long.
        EXPECT_EQ(document_->extraSelections().size(), m.hot.size() + 1) << "the other mark stays";
    }
    // The last row left the mouse on a link, so there is a raised mark to remove when the mouse
    // goes out without a further move.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(document_->viewport(), &leave);
    EXPECT_TRUE(hot().isEmpty());
    EXPECT_EQ(document_->extraSelections().size(), 1);
}

TEST_F(DocumentControlsTest, TheEditorOpensLinksOnlyWhileReadOnly) {
    document_->setReadOnly(false);
    form_->SetupDocumentEditor(*document_);
    // An open editor takes the focus by Tab as well as by a click.
    EXPECT_EQ(document_->focusPolicy(), Qt::StrongFocus);
    EXPECT_TRUE(document_->acceptDrops());
    Click(Over("WEB"));
    EXPECT_TRUE(Opened().empty());

    // The change comes after the set-up and no further call follows, so the form has to notice it
    // by itself.
    document_->setReadOnly(true);
    EXPECT_EQ(document_->focusPolicy(), Qt::ClickFocus);
    Click(Over("WEB"), Qt::ControlModifier);  // the editor's own gesture
    EXPECT_TRUE(Opened().empty());
    // The same place without Ctrl opens the link, so the held key alone made the difference.
    Click(Over("WEB"));
    EXPECT_EQ(Opened(), std::vector<std::string>{"https://a.example/"});
}

// An editor that draws its text away from where the control lays it out
// (here 150 pixels lower) finds the link under the mouse where it is drawn:
// the hand, the raised link and the read-only click all follow the drawing.
TEST_F(DocumentControlsTest, AnEditorDrawingItsTextElsewhereFindsLinksWhereTheyAreDrawn) {
    // The text is drawn 150 pixels below its layout, so the window and the control are made higher
    // to give it room.
    const QPointF shift(0, 150);
    window_.resize(400, 400);
    document_->setGeometry(0, 0, 400, 400);
    document_->setReadOnly(true);
    // The function turns a point of the mouse into one of the layout: a mouse at y 160 over the
    // drawn text is looked up at y 10.
    form_->SetupDocumentEditor(*document_, [shift](QPointF at) { return at - shift; });
    const auto hotText = [this] {
        const auto selections = document_->extraSelections();
        return selections.isEmpty() ? QString() : selections.back().cursor.selectedText();
    };
    // PROG gets the hand and the mark although its target is no address: showing a link and
    // opening it are separate decisions. The last row points at WEB's place in the layout, where
    // nothing is drawn.
    const struct {
        const char* over;
        bool drawn;  // at the drawn place, else where the control lays it out
        bool hand;
        QString hot;
    } moves[] = {{"WEB", true, true, "WEB"},
                 {"PROG", true, true, "PROG"},
                 {"texte", true, false, ""},
                 {"WEB", false, false, ""}};
    for (const auto& m : moves) {
        // Over answers in layout places, so the shift is added to reach the drawn text, the
        // reverse of what the function given to the editor does.
        const QPoint at = Over(QString::fromUtf8(m.over)) + (m.drawn ? shift.toPoint() : QPoint());
        Move(at);
        EXPECT_EQ(document_->viewport()->cursor().shape() == Qt::PointingHandCursor, m.hand) << m.over;
        EXPECT_EQ(hotText(), m.hot) << m.over;
    }
    Click(Over("WEB"));
    EXPECT_TRUE(Opened().empty()) << "nothing is drawn there";
    // Only the click on the drawn link opens the address. Together with the check above it shows
    // that clicks use the same conversion as moves.
    Click(Over("WEB") + shift.toPoint());
    EXPECT_EQ(Opened(), std::vector<std::string>{"https://a.example/"});
}

}  // namespace
}  // namespace vesora
