// The document editor as a user meets it: a record's document opened, edited
// and stored, the read-only modes, a disk file's caption and format question,
// autosave and the recovery offer (also after a killed editor), the view
// settings, the table of contents, bookmarks and links, the settings block,
// page-selection printing and the PDF file question.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QFontInfo>
#include <QTest>
#include <QClipboard>
#include <QBuffer>
#include <QMimeData>
#include <QPrinter>
#include <QUrl>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QFontComboBox>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QCoreApplication>
#include <QFileDialog>
#include <QImage>
#include <QDoubleSpinBox>
#include <QInputDialog>
#include <QLabel>
#include <QStatusBar>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QToolBar>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextEdit>
#include <QPlainTextEdit>
#include <QTextList>
#include <QTextTable>
#include <QSpinBox>
#include <QMouseEvent>
#include <QThread>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <cstring>

#include "foundation/appearance.h"
#include "foundation/forms/form_appearance.h"
#include "foundation/forms/live_spelling.h"
#include "foundation/spell_checker.h"
#include "foundation/options/comun.h"
#include "modules/notes/document_storage.h"
#include "modules/notes/form_editar_doc_rtf.h"
#include "foundation/translation.h"
#include "modules/notes/doc_commands.h"
#include "modules/notes/doc_thesaurus.h"
#include "modules/notes/doc_protection.h"
#include "modules/notes/form_editar_doc_rtf_pages.h"
#include "modules/notes/image_print.h"
#include "options/option_fixture.h"
#include "platform/db/data_source.h"
#include "platform/db/field.h"
#include "platform/os/fake_shell.h"
#include "platform/ui/testing/ui_test.h"
#include "scripted_boxes.h"
#include "shell/common_hooks.h"
#include "shell/form_comun.h"
#include "temp_folder.h"
#include "tests/support/test_data_dir.h"
#include "thesaurus_fixture.h"
#include "tests/platform/db/memory_dataset.h"

namespace vesora::notes {
namespace {

using ui::testing::Fakes;

// Runs the command through the shell and returns what it wrote to standard output. The exit status
// is dropped and a command that cannot be started gives an empty string, so callers notice a
// failure by the text or the file that is missing. Standard error is lost to the caller unless the
// command itself redirects it.
std::string CommandOutput(const std::string& command) {
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
        pclose(pipe);
    }
    return out;
}

// Reads the count from the line pdfinfo prints. "Pages:" has 6 characters and atoi skips the
// blanks after it, so "Pages:   3" gives 3. With no such line, as for an absent or broken PDF, the
// result is 0, which differs from every count the tests expect.
int PdfPageCount(const std::string& pdf) {
    const std::string info = CommandOutput("pdfinfo '" + pdf + "' 2>/dev/null");
    const auto at = info.find("Pages:");
    return at == std::string::npos ? 0 : std::atoi(info.c_str() + at + 6);
}

// Binary mode keeps the bytes as they are, which the picture and recovery comparisons need. A file
// that cannot be opened reads as an empty string.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A document of `pages` pages, one page break before each page's text.
std::string PagedRtf(int pages) {
    std::string rtf = "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}";
    // The blank after "\\page" ends the control word and is not text. Each page is a single
    // paragraph, so block n of the loaded body, counted from 0, holds "Page n+1"; the tests below
    // rely on this to go to a page by its block number.
    for (int p = 1; p <= pages; ++p) rtf += (p > 1 ? "\\page " : "") + std::string("Page ") + std::to_string(p) + "\\par ";
    return rtf + "}";
}

// Holds one in-memory table with a name and a document memo, a data source on it, scripted answers
// for message boxes and a private data folder. A test fills a record, then calls Edit with a body
// that runs while the editor is open, and afterwards looks at Records, Boxes.Shown or the files.
// Dialogs a command opens have to be queued before the command is triggered.
class DocumentEditorWindow : public ui::testing::UiTest {
protected:
    // XDG_DATA_HOME decides where the recovery copy goes, so it points into this test's temporary
    // folder and a test cannot meet a copy left by another one. In the child process started by
    // the killed-editor test it points into the parent's folder instead, so both processes name
    // the same recovery file.
    DocumentEditorWindow() : dataHome_("XDG_DATA_HOME", ChildHome() ? ChildHome() : Folder.Path().c_str()) {
        Comun::Initialize(Environment, Boxes);
        Avisos::InstallBoxes(&Boxes);
        // The data root, as the installer leaves it.
        std::filesystem::create_directories(std::filesystem::path(RecoveryFilePath()).parent_path());
        // AddRecord gives its values by position, so the order here must stay name first, document
        // second. The editor finds the memo by the name "mDocRtf", which Edit and Stored use as
        // well.
        Records.Structure = {{"Nombre", ftString, 40}, {"mDocRtf", ftMemo}};
        Records.Open();
        Source.SetDataSet(&Records);
        Comun::Options().chbParamVentanas = true;
        // The editor writes the user's view and autosave choices back to this block when it is
        // used, so each test starts from the defaults and then sets what it needs before opening
        // the editor.
        Comun::Options().DocumentEditor = DefaultDocumentEditorBlock();
        // Addresses are recorded instead of opened, and true reports them as opened. The lambda
        // holds this fixture's pointer, so the destructor has to take it out again.
        DocumentEditorServices().OpenAddress = [this](const std::string& address) {
            Opened.push_back(address);
            return true;
        };
    }
    ~DocumentEditorWindow() override {
        // The services and the message boxes refer to members of this fixture, which are destroyed
        // right after this body. Both are detached first so that nothing outside keeps a pointer
        // to them, and Comun is finalized while Environment and Boxes still exist.
        DocumentEditorServices() = {};
        Avisos::InstallBoxes(nullptr);
        Comun::Finalize();
    }
    static const char* ChildHome() { return std::getenv("VESORA_DOC_EDITOR_CHILD_HOME"); }

    void AddRecord(const std::string& name, const std::string& document) {
        // An empty document is stored as null rather than as an empty text, which gives the tests
        // a memo that was never filled.
        Records.AppendRecordValues({Variant(name), document.empty() ? Variant() : Variant(document)});
    }
    // Runs the editor; `use` sees it shown and loaded.
    bool Edit(int mode, TDataSource* source, std::function<void(TFormEditarDocRtf&)> use, bool post = false,
              bool maximiseMemos = false) {
        // The handler is queued before the call because EditarDocRtfBd comes back with its answer
        // once the editor has closed; everything a test does with the window therefore happens
        // inside `use`. A test body that is queued too late would never see the dialog.
        Fakes().Dialogs.ExpectDialog("FormEditarDocRtf", [use](QDialog& d) {
            auto& editor = static_cast<TFormEditarDocRtf&>(d);
            // Delivers events posted while the window was being built and shown, so the body
            // starts with a settled layout and not halfway through loading.
            QCoreApplication::sendPostedEvents();
            use(editor);
            // A body may close the editor itself, by saving or leaving. If it did not, the window
            // is rejected here so that the call below can return; Edit then answers false unless
            // the document was accepted.
            if (editor.isVisible()) d.done(QDialog::Rejected);
        });
        // The last argument is the text that appears in brackets in the window's caption, which
        // the caption checks spell out as "[Adresses: Dupont]".
        return EditarDocRtfBd(mode, source, "mDocRtf", maximiseMemos, post, "Adresses: Dupont");
    }
    // Queues the answer to the next file dialog of that object name. It serves for opening and for
    // saving: the path is handed over as the user would pick it, and the file need not exist yet
    // when the dialog saves.
    void ChooseFile(const char* dialogName, const std::string& path) {
        Fakes().Dialogs.ExpectDialog(dialogName, [path](QDialog& d) {
            static_cast<QFileDialog&>(d).selectFile(QString::fromStdString(path));
            d.accept();
        });
    }
    // The widget returns a copy of its cursor, but the insertion changes the shared document and
    // the visible cursor moves along with the text, so several calls in a row write one after
    // another. No key event is sent: tests about keys, shortcuts or protected text send events
    // instead.
    static void Type(TFormEditarDocRtf& e, const QString& text) { e.mDocRtf->textCursor().insertText(text); }
    // Positions count UTF-16 units in the body, so the body must be the layer shown in the editor.
    // With from equal to to it just places the cursor and selects nothing.
    static void Select(TFormEditarDocRtf& e, int from, int to) {
        QTextCursor cursor(&e.Document.Body());
        cursor.setPosition(from);
        cursor.setPosition(to, QTextCursor::KeepAnchor);
        e.mDocRtf->setTextCursor(cursor);
    }
    static std::string Caption(const TFormEditarDocRtf& e) { return e.windowTitle().toStdString(); }
    // Reads the memo of the current record, which is the one appended last by AddRecord.
    std::string Stored() { return Records.FieldByName("mDocRtf")->AsString(); }
    std::string Recovery() const { return RecoveryFilePath(); }

    // Members are built in this order and destroyed in the reverse one. The folder must come
    // before dataHome_, whose value is the folder's path, and it must outlive it.
    testing::TTempFolder Folder;
    testing::TScopedEnv dataHome_;
    testing::TFakeEnvironment Environment;
    testing::TScriptedBoxes Boxes;
    testing::TMemoryDataSet Records;
    TDataSource Source{nullptr};
    std::vector<std::string> Opened;
};

TEST_F(DocumentEditorWindow, ARecordWithoutDocumentGetsOneOnSaveAndExit) {
    AddRecord("Dupont", "");
    // Without the edit state the editor has nowhere to put its text; the save test further down
    // shows that a browsing record is refused.
    Records.Edit();
    const bool accepted = Edit(1, &Source, [](TFormEditarDocRtf& e) {
        EXPECT_FALSE(e.State.Modified()) << "a null memo opens unmodified";
        EXPECT_FALSE(e.AccSaveExit->isEnabled());
        EXPECT_EQ(Caption(e), "Éditer le document en BD [Adresses: Dupont]");
        Type(e, QString::fromUtf8("Été à Noël"));
        EXPECT_TRUE(e.AccSaveExit->isEnabled());
        EXPECT_EQ(Caption(e), "Éditer le document en BD [Adresses: Dupont] - (modifié)");
        // "Save and exit" closes the window on its own, so the check that follows looks at
        // visibility and Edit has nothing left to reject.
        e.AccSaveExit->trigger();
        EXPECT_FALSE(e.isVisible());
    }, true);
    EXPECT_TRUE(accepted);
    EXPECT_EQ(Records.State(), dsBrowse) << "post on accept posts the record";
    richtext::TRichDocument stored;
    ASSERT_TRUE(LoadStoredDocument(stored, Stored()));
    EXPECT_EQ(stored.Body().toPlainText(), QString::fromUtf8("Été à Noël"));
    // With a start position of 0, rfind can match only at the very beginning, so a result of 0
    // means the text starts with "{\\rtf". A memo that was null is thus filled with RTF and not
    // with plain text.
    EXPECT_EQ(Stored().rfind("{\\rtf", 0), 0u);
}

TEST_F(DocumentEditorWindow, ViewAndDeleteModesAreReadOnlyAndNeverAccept) {
    // Mode 0 shows a document and mode 3 is used while a record is deleted. Both rounds expect the
    // same caption and the same refusals, even though the dataset is in edit state and could take
    // a value.
    for (int mode : {0, 3}) {
        AddRecord("Dupont", "{\\rtf1 Texte\\par}");
        Records.Edit();
        const bool accepted = Edit(mode, &Source, [mode](TFormEditarDocRtf& e) {
            EXPECT_TRUE(e.mDocRtf->isReadOnly()) << mode;
            EXPECT_EQ(Caption(e), "Voir le document en BD [Adresses: Dupont]");
            e.AccSaveExit->trigger();
            EXPECT_TRUE(e.isVisible()) << "nothing to save in mode " << mode;
            EXPECT_FALSE(e.AccSaveExit->isEnabled());
            EXPECT_FALSE(e.TBItem84->isEnabled());
        });
        EXPECT_FALSE(accepted) << mode;
        // Leaves the edit state again before the next round appends its own record.
        Records.Cancel();
    }
}

TEST_F(DocumentEditorWindow, SavingWhileTheHeaderIsEditedKeepsEveryLayer) {
    AddRecord("Dupont", "{\\rtf1{\\header ENTETE\\par}{\\footer PIED\\par}Corps\\par}");
    Records.Edit();
    ASSERT_TRUE(Edit(1, &Source, [](TFormEditarDocRtf& e) {
        // The header now takes the body's place in the same edit widget. Saving in this state must
        // collect the layers from the document and not from whatever the widget shows; otherwise
        // the header's text would land in the body.
        e.AccEditHeader->trigger();
        EXPECT_EQ(e.mDocRtf->document(), &e.Document.Header());
        EXPECT_EQ(e.TabSetDocArea->currentIndex(), 1);
        QTextCursor c = e.mDocRtf->textCursor();
        // The insertion goes at the end so that the result reads "ENTETE 2", while the body and
        // footer must come back exactly as they were loaded.
        c.movePosition(QTextCursor::End);
        c.insertText(" 2");
        e.AccSaveExit->trigger();
    }));
    richtext::TRichDocument stored;
    ASSERT_TRUE(LoadStoredDocument(stored, Stored()));
    EXPECT_EQ(stored.Body().toPlainText(), "Corps");
    EXPECT_EQ(stored.Header().toPlainText(), "ENTETE 2");
    EXPECT_EQ(stored.Footer().toPlainText(), "PIED");
}

TEST_F(DocumentEditorWindow, SaveAndExitNeedsTheRecordInEditStateAndOnlyOneEditorOpens) {
    AddRecord("Dupont", "");
    // Records.Edit is deliberately not called here. The window must stay open with its text, since
    // closing after a refused save would lose what was typed.
    Edit(1, &Source, [](TFormEditarDocRtf& e) {
        Type(e, "x");
        e.AccSaveExit->trigger();
        EXPECT_TRUE(e.isVisible()) << "a browsing dataset takes nothing";
        // Called from inside the first editor's handler, with no second dialog queued, so the
        // refusal has to come before any window is made.
        EXPECT_FALSE(EditarDocRtfBd(1, nullptr, "", false, false, "")) << "a second editor is refused";
        // Marks the text as saved so that nothing counts as unsaved when Edit closes the window.
        // The same line ends many tests below that type something and have no use for the result.
        e.State.ResetSaved();
    });
    EXPECT_TRUE(Records.FieldByName("mDocRtf")->IsNull());
}

TEST_F(DocumentEditorWindow, ADiskFileShowsItsNameAndAgeOfChanges) {
    const std::string file = Folder / "a.rtf";
    std::ofstream(file) << "{\\rtf1 Ancien\\par}";
    Edit(1, nullptr, [&](TFormEditarDocRtf& e) {
        ChooseFile("DlgOuvrir", file);
        e.AccOpen->trigger();
        EXPECT_EQ(e.Document.Body().toPlainText(), "Ancien");
        EXPECT_EQ(Caption(e), "Éditer le document sur disque Adresses: Dupont [" + file + "]");
        EXPECT_FALSE(e.AccSave->isEnabled());
        // The cursor is sent to the start so that the words are typed ahead of the loaded text,
        // giving "Nouveau Ancien" in the file read back below.
        e.mDocRtf->moveCursor(QTextCursor::Start);
        Type(e, "Nouveau ");
        EXPECT_TRUE(e.AccSave->isEnabled());
        // The caption counts the time since the change on the fake clock: 3 times 60000 ms reads
        // as 3 minutes. Right after the change, with no full minute gone, the record test above
        // sees a plain "(modifié)".
        Fakes().Clock.Advance(3 * 60000);
        EXPECT_EQ(Caption(e), "Éditer le document sur disque Adresses: Dupont [" + file + "] - (modifié il y a 3 min)");
        // Opening another document over changes asks first; Non keeps them.
        Boxes.Answers = {false};
        // No file dialog is queued for this second open, because answering Non to the question has
        // to end the command before a file is asked for.
        e.AccOpen->trigger();
        EXPECT_NE(Boxes.Shown.back().message.find("charger un document depuis le disque"), std::string::npos);
        e.AccSave->trigger();
        EXPECT_FALSE(e.State.Modified());
        EXPECT_EQ(Caption(e), "Éditer le document sur disque Adresses: Dupont [" + file + "]");
    });
    richtext::TRichDocument saved;
    // The file is read through the loader rather than compared as bytes, since the saved RTF is
    // written anew and need not look like the short text it started from.
    LoadDocumentFile(saved, file);
    EXPECT_EQ(saved.Body().toPlainText(), "Nouveau Ancien");
}

TEST_F(DocumentEditorWindow, SaveAsksTheFormatQuestionOnlyForOtherFormats) {
    struct Case {
        const char* name;
        bool asks;
    } cases[] = {{"b.htm", true}, {"b.rtf", false}, {"b.txt", false}};
    for (const Case& c : cases) {
        const std::string file = Folder / c.name;
        std::ofstream(file) << "Texte";
        Edit(1, nullptr, [&](TFormEditarDocRtf& e) {
            ChooseFile("DlgOuvrir", file);
            e.AccOpen->trigger();
            Type(e, "Plus ");
            // Boxes.Shown keeps growing over the rounds and opening may add to it too, so the
            // count is taken just before saving and the difference belongs to the save alone.
            const std::size_t before = Boxes.Shown.size();
            // Non is the answer prepared for the .htm file. The save is then dropped, so the
            // document is still modified, while the other two are saved and become unmodified;
            // this is why c.asks can serve as the expected value of Modified.
            if (c.asks) Boxes.Answers = {false};
            e.AccSave->trigger();
            EXPECT_EQ(Boxes.Shown.size() - before, c.asks ? 1u : 0u) << c.name;
            EXPECT_EQ(e.State.Modified(), c.asks) << c.name << ": Non keeps the file as it was";
            e.State.ResetSaved();
        });
    }
}

TEST_F(DocumentEditorWindow, AutosaveWaitsForTheUserAndWritesAnOwnerOnlyCopy) {
    Comun::Options().DocumentEditor.RecoveryInterval = 2 * 60000;
    Edit(1, nullptr, [&](TFormEditarDocRtf& e) {
        EXPECT_EQ(e.OpcAutoSave->title().toStdString(), "Auto sauve (2 min)");
        Type(e, "Brouillon");
        // A second top-level window takes the activation away from the editor, as when the user
        // works in another window. setActiveWindow makes the change take effect without a real
        // window manager.
        QWidget other;
        other.show();
        other.activateWindow();
        QApplication::setActiveWindow(&other);
        // The 10 ms beyond two minutes make sure the interval itself has passed and the timer has
        // had its turn, so the absence of a file is due to the inactive window and not to a timer
        // still running.
        Fakes().Clock.Advance(2 * 60000 + 10);
        EXPECT_FALSE(std::filesystem::exists(Recovery())) << "no copy while the user works elsewhere";
        other.hide();
        e.activateWindow();
        QApplication::setActiveWindow(&e);
        // A copy that was due but held back is not put off for another whole interval: ten seconds
        // of fake time after the window is active again are enough.
        Fakes().Clock.Advance(10000);
        ASSERT_TRUE(std::filesystem::exists(Recovery())) << "written within 10 s of coming back";
        struct stat st{};
        // The mask 0777 leaves the permission bits, and 0600 means that the owner alone may read
        // and write. The copy holds the document's text, so the mode is part of what autosave
        // promises.
        ASSERT_EQ(stat(Recovery().c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        EXPECT_EQ(Caption(e), "Éditer le document sur disque Adresses: Dupont - (auto enregistré)");
        richtext::TRichDocument copy;
        LoadDocumentFile(copy, Recovery());
        EXPECT_EQ(copy.Body().toPlainText(), "Brouillon");
        // The document is still unsaved, so leaving asks what to do. The answer here is result
        // code 2, and no file dialog is queued, so this way out must not ask for a file name.
        Fakes().Dialogs.ExpectDialog("DlgFermerDocument", [](QDialog& d) { d.done(2); });
        e.AccExit->trigger();
    });
    EXPECT_FALSE(std::filesystem::exists(Recovery())) << "closing deletes the copy";
}

TEST_F(DocumentEditorWindow, AnIntervalOfNoItemSwitchesAutosaveOffAndTheChoiceIsStored) {
    // Seven minutes matches no item of the autosave menu. Item 0, the "off" entry, is then the one
    // checked, and the title says so.
    Comun::Options().DocumentEditor.RecoveryInterval = 7 * 60000;
    Edit(1, nullptr, [&](TFormEditarDocRtf& e) {
        EXPECT_TRUE(e.AutosaveItems[0]->isChecked());
        EXPECT_EQ(e.OpcAutoSave->title().toStdString(), "Auto sauve (désactivé)");
        Type(e, "x");
        // Forty minutes is more than five times the stored value, so a timer running on those 7
        // minutes would have written a copy by now.
        Fakes().Clock.Advance(40 * 60000);
        EXPECT_FALSE(std::filesystem::exists(Recovery()));
        // Five settings of different kinds are changed in one go: the interval, the gutter, the
        // layout, the unit and a toolbar. Item 3 of the menu stands for 10 minutes, as the stored
        // value shows below.
        e.AutosaveItems[3]->trigger();
        e.AccShowGutter->trigger();
        e.AccPageLayout->trigger();
        e.OpcUnitsIn->trigger();
        e.OpcToolbars[4]->trigger();
        e.State.ResetSaved();
    });
    // A reference to the live options, read after the editor has closed. Toolbar 3 is checked
    // beside toolbar 4 to show that just the one that was switched off is stored as hidden.
    const TDocumentEditorBlock& block = Comun::Options().DocumentEditor;
    EXPECT_EQ(int(block.RecoveryInterval), 10 * 60000);
    EXPECT_TRUE(block.ShowGutter);
    EXPECT_EQ(int(block.LayoutMode), 2);
    EXPECT_FALSE(block.Centimetres);
    EXPECT_FALSE(block.Toolbars[4].Visible);
    EXPECT_TRUE(block.Toolbars[3].Visible);
    // A second editor is opened on the same options, which shows that the values are not merely
    // written but also applied to the menus, the gutter and the toolbars.
    Edit(1, nullptr, [](TFormEditarDocRtf& e) {
        EXPECT_TRUE(e.AccShowGutter->isChecked());
        EXPECT_TRUE(e.WPGutter1->isVisible());
        EXPECT_TRUE(e.AccPageLayout->isChecked());
        EXPECT_TRUE(e.OpcUnitsIn->isChecked());
        EXPECT_FALSE(e.Toolbars[4]->isVisible());
        EXPECT_TRUE(e.AutosaveItems[3]->isChecked());
    });
}

TEST_F(DocumentEditorWindow, ALeftCopyIsOfferedAskedAgainAfterACancelAndDeleted) {
    // The copy is put in place by hand before the editor opens, as if an earlier session had left
    // it. The offer then comes during opening, before the body passed to Edit runs.
    std::ofstream(Recovery()) << "{\\rtf1 Perdu\\par}";
    const std::string target = Folder / "sauve.rtf";
    // Oui, the file dialog cancelled, asked again; Oui, a file chosen.
    Boxes.Answers = {true, true};
    // Queued in the order in which they will be asked: the first file dialog is cancelled, which
    // must bring the question back instead of deleting the copy, and the second one names a file.
    Fakes().Dialogs.ExpectDialog("DlgRecuperar", [](QDialog& d) { d.reject(); });
    ChooseFile("DlgRecuperar", target);
    Edit(1, nullptr, [](TFormEditarDocRtf& e) { EXPECT_FALSE(e.State.Modified()); });
    EXPECT_EQ(Boxes.Shown.size(), 2u);
    EXPECT_NE(Boxes.Shown[0].message.find("document temporaire non enregistré"), std::string::npos);
    // The chosen file has the same bytes as the copy, so the recovery hands the text over without
    // loading it and writing it again.
    EXPECT_EQ(ReadFile(target), "{\\rtf1 Perdu\\par}");
    EXPECT_FALSE(std::filesystem::exists(Recovery()));
}

// Run as a child by the test below: autosaves a document and waits to be killed.
TEST_F(DocumentEditorWindow, ChildAutosavesAndWaits) {
    // Both variables come from the parent's environment. In a normal run of the whole suite they
    // are missing and the test is skipped, since it would otherwise wait without end.
    const char* ready = std::getenv("VESORA_DOC_EDITOR_CHILD_READY");
    if (ChildHome() == nullptr || ready == nullptr) GTEST_SKIP() << "run by KilledEditorLeavesACopyThatIsOffered";
    Comun::Options().DocumentEditor.RecoveryInterval = 2 * 60000;
    Edit(1, nullptr, [&](TFormEditarDocRtf& e) {
        e.activateWindow();
        QApplication::setActiveWindow(&e);
        Type(e, "Avant la panne");
        Fakes().Clock.Advance(2 * 60000 + 10);
        // The marker file is written after the clock has passed the autosave interval. When the
        // parent sees it, the recovery copy has already had its turn, so the kill cannot come too
        // early.
        std::ofstream(ready) << "ok";
        // The body must not return: leaving it would close the editor properly, and closing
        // deletes the copy that the parent wants to find.
        for (;;) QThread::sleep(1);
    });
}

TEST_F(DocumentEditorWindow, KilledEditorLeavesACopyThatIsOffered) {
    // The child is started with a filter naming the other test. This guard keeps a child from
    // starting children of its own should it ever get here.
    if (ChildHome() != nullptr) GTEST_SKIP();
    const std::string ready = Folder / "ready";
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The child receives this test's folder as its data home, so its recovery copy appears at the
    // path that Recovery() gives in this process. The platform is set to offscreen so that it
    // needs no display.
    env.insert("VESORA_DOC_EDITOR_CHILD_HOME", QString::fromStdString(Folder.Path()));
    env.insert("VESORA_DOC_EDITOR_CHILD_READY", QString::fromStdString(ready));
    env.insert("QT_QPA_PLATFORM", "offscreen");
    child.setProcessEnvironment(env);
    // On Linux /proc/self/exe is the running program itself, so the child is the same test binary,
    // whatever its name or place.
    child.start("/proc/self/exe", {"--gtest_filter=DocumentEditorWindow.ChildAutosavesAndWaits"});
    ASSERT_TRUE(child.waitForStarted());
    // Waits for the marker in steps of 50 ms, 600 times at most, which makes 30 seconds. After
    // that the assertion below fails and prints the child's output instead of hanging.
    for (int i = 0; i < 600 && !std::filesystem::exists(ready); ++i) QThread::msleep(50);
    ASSERT_TRUE(std::filesystem::exists(ready)) << child.readAllStandardOutput().toStdString();
    ::kill(pid_t(child.processId()), SIGKILL);
    // SIGKILL cannot be caught, so the child runs no destructor and no closing code. Waiting for
    // its end ensures that nothing more is written before the file is looked at.
    child.waitForFinished();
    ASSERT_TRUE(std::filesystem::exists(Recovery()));
    richtext::TRichDocument copy;
    LoadDocumentFile(copy, Recovery());
    EXPECT_EQ(copy.Body().toPlainText(), "Avant la panne");
    Boxes.Answers = {false};
    // The body is empty because the question comes while the editor opens. Non drops the copy, and
    // the last check makes sure it is gone then as well.
    Edit(1, nullptr, [](TFormEditarDocRtf&) {});
    ASSERT_EQ(Boxes.Shown.size(), 1u);
    EXPECT_NE(Boxes.Shown[0].message.find("document temporaire non enregistré"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(Recovery())) << "deleted whatever the answer";
}

TEST_F(DocumentEditorWindow, TheTagsCommandFollowsItsThreeViewCommands) {
    Edit(1, nullptr, [](TFormEditarDocRtf& e) {
        QAction* three[3] = {e.AccShowChars, e.AccShowBook, e.AccShowAnchors};
        // The combined command must stay unchecked until the third one is switched on: it is
        // looked at before each trigger, with none, one and two of them on. Unchecking any of the
        // three later has to clear it again.
        for (int i = 0; i < 3; ++i) {
            EXPECT_FALSE(e.AccShowTags->isChecked()) << i;
            three[i]->trigger();
        }
        EXPECT_TRUE(e.AccShowTags->isChecked());
        // The flag is read from the body's own text options, which shows that the menu reached the
        // document and did not just change its check mark.
        EXPECT_TRUE(e.Document.Body().defaultTextOption().flags() & QTextOption::ShowTabsAndSpaces);
        e.AccShowBook->trigger();
        EXPECT_FALSE(e.AccShowTags->isChecked());
        e.AccShowTags->trigger();
        for (QAction* a : three) EXPECT_TRUE(a->isChecked());
        e.AccShowTags->trigger();
        for (QAction* a : three) EXPECT_FALSE(a->isChecked());

        EXPECT_TRUE(e.OpcImgLinked->isEnabled());
        e.AccImgEmbedded->trigger();
        EXPECT_FALSE(e.OpcImgLinked->isEnabled()) << "embedded pictures disable linked ones";
        e.AccShowPages->trigger();
        EXPECT_TRUE(e.PanelPreviewPages->isVisible());
        e.AccEditFooter->trigger();
        EXPECT_EQ(e.mDocRtf->document(), &e.Document.Footer());
        // The layer can also be changed by the tab bar. The menu's check mark and the document in
        // the edit widget must follow the tab just as they follow the menu commands.
        e.TabSetDocArea->setCurrentIndex(0);
        EXPECT_TRUE(e.AccEditBody->isChecked());
        EXPECT_EQ(e.mDocRtf->document(), &e.Document.Body());
    });
}

TEST_F(DocumentEditorWindow, TheTableOfContentsIsCreatedOnceThenUpdated) {
    AddRecord("Dupont", "{\\rtf1{\\pard\\outlinelevel0 Introduction\\par}{\\pard Texte\\par}"
                        "{\\pard\\outlinelevel1 Suite\\par}}");
    Records.Edit();
    Edit(1, &Source, [this](TFormEditarDocRtf& e) {
        // The number of blocks is taken first; after a refusal the same number shows that no
        // table, title or break was inserted.
        const int blocks = e.Document.Body().blockCount();
        Boxes.Answers = {false};
        e.AccTableContents->trigger();
        EXPECT_EQ(e.Document.Body().blockCount(), blocks) << "Non changes nothing";
        Boxes.Answers = {true};
        e.AccTableContents->trigger();
        EXPECT_NE(Boxes.Shown.back().message.find("créer la Table de Contenu"), std::string::npos);
        QTextDocument& body = e.Document.Body();
        EXPECT_TRUE(body.begin().text().contains("Table de Contenus :"));
        int breaks = 0;
        // Counts the paragraphs that begin a new page. The flag is turned into a bool before it is
        // added, since the bit itself may have another value than 1. The table takes exactly one
        // such break, which separates it from the text.
        for (QTextBlock b = body.begin(); b.isValid(); b = b.next())
            breaks += bool(b.blockFormat().pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore);
        EXPECT_EQ(breaks, 1);
        // The table and its page break push the text one page on, so the heading that stood on
        // page 1 is listed with page 2. The number has to be worked out after the table is in
        // place.
        EXPECT_TRUE(body.toPlainText().contains("Introduction\t2")) << body.toPlainText().toStdString();
        // A new heading; the update asks the other question and adds no break.
        QTextCursor c(&body);
        c.movePosition(QTextCursor::End);
        QTextBlockFormat heading;
        // Heading level 1 makes the new paragraph a first-level heading, like the one that came
        // from \\outlinelevel0 in the loaded text.
        heading.setHeadingLevel(1);
        c.insertBlock(heading);
        c.insertText("Conclusion");
        Boxes.Answers = {true};
        e.AccTableContents->trigger();
        EXPECT_NE(Boxes.Shown.back().message.find("actualiser"), std::string::npos);
        breaks = 0;
        for (QTextBlock b = body.begin(); b.isValid(); b = b.next())
            breaks += bool(b.blockFormat().pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore);
        EXPECT_EQ(breaks, 1);
        // The title occurs once and there is still one break, so the second run replaced the
        // existing table instead of putting another before it, and the new heading is listed too.
        EXPECT_EQ(body.toPlainText().count("Table de Contenus"), 1);
        EXPECT_TRUE(body.toPlainText().contains("Conclusion\t2"));
        e.AccSaveExit->trigger();
    });
    richtext::TRichDocument stored;
    ASSERT_TRUE(LoadStoredDocument(stored, Stored()));
    // The table is recognised in a document loaded from the memo, which the next session needs in
    // order to offer the update and not a second table.
    EXPECT_TRUE(HasTableOfContents(stored.Body())) << "the bookmark survives the memo";
}

TEST_F(DocumentEditorWindow, BookmarkNumbersRunAcrossEditorsAndLinksJumpOrOpenOnlyAddresses) {
    // The counter is returned by reference and outlives an editor, so it is set to 1 here; the
    // proposals would otherwise depend on which tests ran before.
    BookmarkCounter() = 1;
    std::vector<std::string> proposals;
    const auto insert = [&](const char* name) {
        Fakes().Dialogs.ExpectDialog("DlgMarqueur", [&proposals, name](QDialog& d) {
            auto& input = static_cast<QInputDialog&>(d);
            // The proposed name is noted before it is changed. A null name accepts the proposal as
            // it stands.
            proposals.push_back(input.textValue().toStdString());
            if (name) input.setTextValue(name);
            d.accept();
        });
    };
    Edit(1, nullptr, [&](TFormEditarDocRtf& e) {
        Type(e, "Début ");
        insert("Chapitre");
        e.TBItem84->trigger();
        Type(e, " fin");
        e.mDocRtf->moveCursor(QTextCursor::End);
        e.ActivateLink("Chapitre");
        // "Début " has 6 characters, with "é" counted as one, so the bookmark stands at position
        // 6. The cursor was sent to the end beforehand, and only a jump can bring it back there.
        EXPECT_EQ(e.mDocRtf->textCursor().position(), 6) << "a link naming a bookmark jumps to it";
        e.ActivateLink("https://exemple.fr/page");
        e.ActivateLink("www.exemple.fr");
        e.ActivateLink("xterm");
        e.ActivateLink("/usr/bin/xterm");
        e.ActivateLink("file:///etc/passwd");
        e.State.ResetSaved();
    });
    Edit(1, nullptr, [&](TFormEditarDocRtf& e) {
        insert(nullptr);
        e.TBItem84->trigger();
        // The first proposal was "Marqueur1". Although the user typed another name over it, its
        // number is used up, so the next editor proposes and inserts "Marqueur2".
        EXPECT_EQ(richtext::BookmarkNames(e.Document.Body()), QStringList{"Marqueur2"});
        e.State.ResetSaved();
    });
    EXPECT_EQ(proposals, (std::vector<std::string>{"Marqueur1", "Marqueur2"}));
    EXPECT_EQ(Opened, (std::vector<std::string>{"https://exemple.fr/page", "https://www.exemple.fr"}));
}

TEST_F(DocumentEditorWindow, PageSelectionPrintsTheChosenPagesOnce) {
    AddRecord("Dupont", PagedRtf(5));
    Records.Edit();
    Edit(1, &Source, [&](TFormEditarDocRtf& e) {
        const std::string pdf = Folder / "print.pdf";
        // Sends the print to this file instead of a printer, so that its pages can be counted.
        // Every later print of this editor replaces the file.
        e.PrinterOutputFile = pdf;
        QTextCursor c(&e.Document.Body());
        c.setPosition(e.Document.Body().findBlockByNumber(2).position());
        e.mDocRtf->setTextCursor(c);
        // CurrentPage counts from 0 and the status bar from 1: block 2 is the third page, so the
        // value is 2 and the panel shows "3/5".
        EXPECT_EQ(e.CurrentPage(), 2);
        // The page panel is brought up to date after a pause, so the clock has to move before it
        // is read.
        Fakes().Clock.Advance(1000);
        const auto panel = [&e](int i) {
            return e.StatusBar1->findChild<QLabel*>(QString("StatusPanel%1").arg(i))->text().toStdString();
        };
        EXPECT_EQ(panel(2), "3/5");
        EXPECT_EQ(panel(1), "Texte");
        EXPECT_EQ(panel(0), "100%");
        Type(e, "x");
        c.setPosition(0);
        e.mDocRtf->setTextCursor(c);
        // After typing, the page numbers are stale until the layout is done again. Moving the
        // cursor to the start must therefore not show a half-computed number; one second later the
        // panel reads "1/5".
        EXPECT_EQ(panel(2), "3/5") << "laid out again only once typing pauses";
        Fakes().Clock.Advance(1000);
        EXPECT_EQ(panel(2), "1/5");
        // Puts the cursor back on the third page, since the check above moved it to the first and
        // the dialog below prints the current page.
        e.mDocRtf->setTextCursor(QTextCursor(e.Document.Body().findBlockByNumber(2)));

        std::string list;
        Fakes().Dialogs.ExpectDialog("FormEditarDocRtfPages", [&list](QDialog& d) {
            auto& pages = static_cast<TFormEditarDocRtfPages&>(d);
            EXPECT_TRUE(pages.rbAllPages->isChecked());
            EXPECT_FALSE(pages.edPages->isEnabled());
            pages.rbCurrentPage->setChecked(true);
            // The list is read before the button closes the dialog. Choosing the current page
            // gives "3", counted from 1 as the user sees pages.
            list = pages.PageList();
            pages.Button1->click();
        });
        e.AccPrintPages->trigger();
        EXPECT_EQ(list, "3");
        EXPECT_EQ(PdfPageCount(pdf), 1);
        EXPECT_NE(CommandOutput("pdftotext '" + pdf + "' -").find("Page 3"), std::string::npos);

        Fakes().Dialogs.ExpectDialog("FormEditarDocRtfPages", [](QDialog& d) {
            auto& pages = static_cast<TFormEditarDocRtfPages&>(d);
            pages.rbSelectedPages->setChecked(true);
            EXPECT_TRUE(pages.edPages->isEnabled());
            // None of these names a page of a five-page document: nothing at all, a page below the
            // first, a range behind the last, and a text. The button must leave the dialog open so
            // that the list can be corrected.
            for (const char* none : {"", "0", "9-12", "x"}) {
                pages.edPages->setText(none);
                pages.Button1->click();
                EXPECT_TRUE(d.isVisible()) << "a list naming no page keeps the dialog open: " << none;
            }
            pages.edPages->setText("1-5");
            pages.cbCopies->setEditText("2");
            // Entry 1 of the sides keeps the even pages. Of 1 to 5 these are 2 and 4, and two
            // copies make 4 printed pages.
            pages.cbPageSides->setCurrentIndex(1);
            pages.Button1->click();
        });
        e.AccPrintPages->trigger();
        EXPECT_EQ(PdfPageCount(pdf), 4) << "pages 2 and 4, twice";
        // The plain print command follows a selective one and must print all 5 pages once, so the
        // list, the copies and the sides are not carried over.
        e.AccPrint->trigger();
        EXPECT_EQ(PdfPageCount(pdf), 5) << "the next print is every page once";
        e.State.ResetSaved();
    });
}

// Printers that print to a PDF of their own each.
class TFolderPrinters final : public TPrinterService {
public:
    // A printer service with made-up names. The output file carries the printer's index, so which
    // file exists tells which printer was used.
    TFolderPrinters(std::string folder, std::vector<std::string> names)
        : folder_(std::move(folder)), names_(std::move(names)) {}
    std::vector<std::string> PrinterNames() const override { return names_; }
    // With no printers there is no current one, which -1 stands for; otherwise the first name is
    // the system's current printer.
    int CurrentPrinter() const override { return names_.empty() ? -1 : 0; }
    void Select(QPrinter& printer, int index) const override {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QString::fromStdString(Pdf(index)));
    }
    std::string Pdf(int index) const { return folder_ + "/imprimante" + std::to_string(index) + ".pdf"; }

private:
    std::string folder_;
    std::vector<std::string> names_;
};

TEST_F(DocumentEditorWindow, ThePrinterChosenInThePrinterSetUpTakesTheNextPrints) {
    AddRecord("Dupont", PagedRtf(2));
    Records.Edit();
    TFolderPrinters printers(Folder.Path(), {"Bureau", "Étage"});
    // The service is registered by address and lives on this function's stack, so it must be taken
    // out again at the end, before it goes out of scope.
    SetPrinters(&printers);
    Edit(1, &Source, [&](TFormEditarDocRtf& e) {
        Fakes().Dialogs.ExpectDialog("DlgConfigurationImprimante", [](QDialog& d) {
            auto* list = d.findChild<QComboBox*>("cbImprimante");
            ASSERT_EQ(list->count(), 2);
            EXPECT_EQ(list->currentText(), "Bureau") << "the system's current printer first";
            list->setCurrentText("Étage");
            d.findChild<QPushButton*>("BtnAceptar")->click();
        });
        e.AccPrinterSetup->trigger();
        EXPECT_FALSE(e.State.Modified()) << "choosing a printer changes no text";
        e.AccPrint->trigger();
        EXPECT_EQ(PdfPageCount(printers.Pdf(1)), 2);
        // Printer 0 was the system's choice. That its file does not exist shows that the print
        // went to the chosen printer alone.
        EXPECT_FALSE(std::filesystem::exists(printers.Pdf(0)));

        // A cancelled set-up keeps the choice, and page selection prints there too.
        Fakes().Dialogs.ExpectDialog("DlgConfigurationImprimante", [](QDialog& d) {
            EXPECT_EQ(d.findChild<QComboBox*>("cbImprimante")->currentText(), "Étage");
            d.findChild<QComboBox*>("cbImprimante")->setCurrentText("Bureau");
            d.reject();
        });
        e.AccPrinterSetup->trigger();
        Fakes().Dialogs.ExpectDialog("FormEditarDocRtfPages", [](QDialog& d) {
            auto& pages = static_cast<TFormEditarDocRtfPages&>(d);
            pages.rbCurrentPage->setChecked(true);
            pages.Button1->click();
        });
        e.AccPrintPages->trigger();
        // The same file held 2 pages after the first print. One page now proves that the page
        // selection was printed to this printer too and replaced the earlier output, even though
        // the cancelled dialog had the other name selected.
        EXPECT_EQ(PdfPageCount(printers.Pdf(1)), 1);
        EXPECT_FALSE(std::filesystem::exists(printers.Pdf(0)));

        // A service without printers must lead to a message in place of the set-up dialog; none is
        // queued here. The object lives in this lambda, so the former service is registered again
        // before the lambda ends.
        TFolderPrinters none(Folder.Path(), {});
        SetPrinters(&none);
        e.AccPrinterSetup->trigger();
        ASSERT_FALSE(Boxes.Shown.empty());
        EXPECT_EQ(Boxes.Shown.back().message, "Aucune imprimante n'est installée.");
        SetPrinters(&printers);
    });
    SetPrinters(nullptr);
}

TEST_F(DocumentEditorWindow, AnExistingPdfIsReplacedOnlyAfterOui) {
    AddRecord("Dupont", PagedRtf(3));
    Records.Edit();
    const std::string pdf = Folder / "doc.pdf";
    // The existing file holds a text that is no PDF. After Non it must read exactly the same, and
    // after Oui it must be a PDF of 3 pages, so the two results cannot be confused.
    std::ofstream(pdf) << "ancien";
    Edit(1, &Source, [&](TFormEditarDocRtf& e) {
        ChooseFile("DlgCrearPdf", pdf);
        Boxes.Answers = {false};
        e.CreatePDFMenu->trigger();
        EXPECT_NE(Boxes.Shown.back().message.find("Le fichier PDF sélectionné existe déjà :\r" + pdf), std::string::npos);
        EXPECT_EQ(ReadFile(pdf), "ancien");
        ChooseFile("DlgCrearPdf", pdf);
        Boxes.Answers = {true};
        e.CreatePDFMenu->trigger();
        EXPECT_EQ(PdfPageCount(pdf), 3);
        // The folder of the last export is kept in the options, to be the starting point of the
        // next one.
        EXPECT_EQ(Comun::Options().PdfExportLastFolder.Get(), Folder.Path());
    });
}

TEST_F(DocumentEditorWindow, ThePreviewOpensCentredThenWhereItWasLeft) {
    AddRecord("Dupont", PagedRtf(2));
    Records.Edit();
    Edit(1, &Source, [&](TFormEditarDocRtf& e) {
        QRect first;
        Fakes().Dialogs.ExpectDialog("WPPreviewDlg1", [&first](QDialog& d) {
            EXPECT_EQ(d.windowTitle().toStdString().rfind("Aperçu préliminaire [", 0), 0u);
            first = d.geometry();
            // The window is moved while it is open. The second preview must then open with exactly
            // this rectangle and not centred again.
            d.setGeometry(100, 80, 700, 500);
        });
        e.AccPreview->trigger();
        EXPECT_EQ(first.width(), 1728) << "90 % of the 1920 x 1080 monitor";
        // 90 % of 1920 x 1080 is 1728 x 972, which centred starts at (96, 54). QRect counts its
        // last pixel in, so the centre is (96 + 1823) / 2 = 959 and (54 + 1025) / 2 = 539, both
        // rounded down.
        EXPECT_EQ(first.center(), QPoint(959, 539));
        QRect second;
        Fakes().Dialogs.ExpectDialog("WPPreviewDlg1", [&second](QDialog& d) { second = d.geometry(); });
        e.AccPreview->trigger();
        EXPECT_EQ(second, QRect(100, 80, 700, 500));
    });
}


TEST_F(DocumentEditorWindow, TheHeaderAndFooterChoiceTravelsWithTheDocument) {
    AddRecord("Dupont", "{\\rtf1{\\header ENTETE\\par}Corps\\par}");
    Records.Edit();
    ASSERT_TRUE(Edit(1, &Source, [](TFormEditarDocRtf& e) {
        EXPECT_TRUE(e.OpcHF[1]->isChecked()) << "all pages, the default";
        // The print choices exclude each other: picking entry 3 must uncheck the default. It also
        // changes the document, since the choice is stored with it and is not a setting of the
        // editor.
        e.OpcHF[3]->trigger();
        EXPECT_TRUE(e.State.Modified());
        EXPECT_FALSE(e.OpcHF[1]->isChecked());
        EXPECT_EQ(e.Document.HeaderFooterPrint, richtext::hfOnlyFirstPage);
        e.AccSaveExit->trigger();
    }));
    Edit(1, &Source, [](TFormEditarDocRtf& e) {
        EXPECT_TRUE(e.OpcHF[3]->isChecked()) << "taken from the stored document";
        // Loading the choice sets the same menu entry that a user would click, but this must not
        // count as a change.
        EXPECT_FALSE(e.State.Modified());
    });
}

TEST_F(DocumentEditorWindow, OutlineSchemesNumberTheHeadingsAfterOui) {
    AddRecord("Dupont", "{\\rtf1{\\pard\\outlinelevel0 Un\\par}{\\pard\\outlinelevel1 Un un\\par}"
                        "{\\pard\\outlinelevel0 Deux\\par}{\\pard Texte\\par}}");
    Records.Edit();
    Edit(1, &Source, [this](TFormEditarDocRtf& e) {
        QTextDocument& body = e.Document.Body();
        Boxes.Answers = {false};
        e.AccEsquemaDefecto->trigger();
        // Whether a paragraph is numbered is seen by its list: null means that it belongs to none.
        EXPECT_EQ(body.begin().textList(), nullptr) << "Non changes nothing";
        EXPECT_FALSE(e.State.Modified());
        Boxes.Answers = {true};
        e.AccEsquemaDefecto->trigger();
        EXPECT_NE(Boxes.Shown.back().message.find("restaurer le format du schéma"), std::string::npos);
        EXPECT_TRUE(e.State.Modified());
        // Blocks 0 and 2 are the first-level headings, block 1 is a second-level one and block 3
        // is plain text. The scheme gives lower-case roman numbers to the first level and letters
        // to the second.
        QTextList* first = body.findBlockByNumber(0).textList();
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(first->format().style(), QTextListFormat::ListLowerRoman);
        // Both headings must share the very same list object, as an item's number is its place in
        // its list; in a list of its own "Deux" would be "i." and not "ii.".
        EXPECT_EQ(body.findBlockByNumber(2).textList(), first) << "one list per level";
        EXPECT_EQ(first->itemText(body.findBlockByNumber(2)), "ii.");
        ASSERT_NE(body.findBlockByNumber(1).textList(), nullptr);
        EXPECT_EQ(body.findBlockByNumber(1).textList()->format().style(), QTextListFormat::ListLowerAlpha);
        EXPECT_EQ(body.findBlockByNumber(3).textList(), nullptr) << "body text is not numbered";
        // The legal scheme is applied over the other one and must replace its lists, so that the
        // same two headings now count "1." and "2." in decimals.
        Boxes.Answers = {true};
        e.AccEsquemaLegal->trigger();
        EXPECT_NE(Boxes.Shown.back().message.find("schéma type (ex : 1.2.1.4)"), std::string::npos);
        EXPECT_EQ(body.findBlockByNumber(0).textList()->format().style(), QTextListFormat::ListDecimal);
        EXPECT_EQ(body.findBlockByNumber(0).textList()->itemText(body.findBlockByNumber(2)), "2.");
        e.State.ResetSaved();
    });
}

// The number each paragraph shows ("" outside lists).
std::vector<QString> ShownNumbers(const QTextDocument& d) {
    // One entry for each block, in order, so an index into the result is a block number. The text
    // comes from the list itself and therefore includes the point after the number.
    std::vector<QString> out;
    for (QTextBlock b = d.begin(); b.isValid(); b = b.next())
        out.push_back(b.textList() ? b.textList()->itemText(b) : QString());
    return out;
}

TEST_F(DocumentEditorWindow, TheLegalOutlineJoinsNumbersOnScreenInThePdfAndInTheStoredDocument) {
    AddRecord("Dupont", "{\\rtf1{\\pard\\outlinelevel0 Un\\par}{\\pard\\outlinelevel1 Un un\\par}"
                        "{\\pard\\outlinelevel2 Un un un\\par}{\\pard\\outlinelevel1 Un deux\\par}"
                        "{\\pard\\outlinelevel0 Deux\\par}{\\pard\\outlinelevel1 Deux un\\par}{\\pard Texte\\par}}");
    Records.Edit();
    const std::string pdf = Folder / "plan.pdf";
    // The numbers after a heading has been added behind "1.2.". Further down the same list is
    // expected three times: after typing, after the undo and in the document read back.
    const std::vector<QString> numbered = {"1.", "1.1.", "1.1.1.", "1.2.", "1.3.", "2.", "2.1.", ""};
    Edit(1, &Source, [&](TFormEditarDocRtf& e) {
        Boxes.Answers = {true};
        e.AccEsquemaLegal->trigger();
        EXPECT_EQ(ShownNumbers(e.Document.Body()),
                  (std::vector<QString>{"1.", "1.1.", "1.1.1.", "1.2.", "2.", "2.1.", ""}));
        // A heading typed after "1.2." takes the next number of its level.
        QTextCursor c(e.Document.Body().findBlockByNumber(3));
        c.movePosition(QTextCursor::EndOfBlock);
        c.insertBlock();
        c.insertText("Un trois");
        EXPECT_EQ(ShownNumbers(e.Document.Body()), numbered);
        // A first-level heading more after "Un": the levels below it count
        // under it, and one undo takes the heading and the new numbers away.
        QTextCursor more(e.Document.Body().findBlockByNumber(0));
        more.movePosition(QTextCursor::EndOfBlock);
        more.insertBlock();
        // Events are run before the numbers are read, so that renumbering left to the event loop
        // is done by then. The same is needed after the undo below.
        QCoreApplication::processEvents();
        EXPECT_EQ(ShownNumbers(e.Document.Body()),
                  (std::vector<QString>{"1.", "2.", "2.1.", "2.1.1.", "2.2.", "2.3.", "3.", "3.1.", ""}));
        e.Document.Body().undo();
        QCoreApplication::processEvents();
        EXPECT_EQ(ShownNumbers(e.Document.Body()), numbered);
        ChooseFile("DlgCrearPdf", pdf);
        e.CreatePDFMenu->trigger();
        e.AccSaveExit->trigger();
    });
    // -layout keeps the text where it stands on the page, so the numbers can be looked for as
    // text. Their presence shows that the joined numbers are drawn in the PDF as well and not just
    // on the screen.
    const std::string text = CommandOutput("pdftotext -layout '" + pdf + "' -");
    for (const char* n : {"1.1.1.", "1.3.", "2.1."}) EXPECT_NE(text.find(n), std::string::npos) << n << "\n" << text;
    richtext::TRichDocument back;
    ASSERT_TRUE(back.LoadRtf(Stored()));
    EXPECT_EQ(ShownNumbers(back.Body()), numbered);
}

TEST_F(DocumentEditorWindow, TheWindowReturnsWhereItWasClosed) {
    // Remembering window places is an option and is switched on here. The width of 1728 is 90 % of
    // a monitor 1920 pixels wide, used while no place has been stored.
    Comun::Options().chbPosicionVentanas = true;
    Edit(1, nullptr, [](TFormEditarDocRtf& e) {
        EXPECT_EQ(e.geometry().width(), 1728) << "90 % of the monitor the first time";
        e.setGeometry(50, 60, 1400, 800);
    });
    Edit(1, nullptr, [](TFormEditarDocRtf& e) { EXPECT_EQ(e.geometry(), QRect(50, 60, 1400, 800)); });
}

TEST_F(DocumentEditorWindow, HeaderAndFooterAreSavedToAndLoadedFromTheirOwnFiles) {
    const std::string file = Folder / "entete.rtf";
    AddRecord("Dupont", "{\\rtf1{\\header Soci\\'e9t\\'e9 \\'e9t\\'e9\\par}Corps\\par}");
    Records.Edit();
    Edit(1, &Source, [&](TFormEditarDocRtf& e) {
        ChooseFile("DlgEnregistrerEnTete", file);
        e.OpcSaveHeader->trigger();
        ChooseFile("DlgChargerEnTete", file);
        // The file just written from the header is loaded into the footer. The text thus passes
        // through saving and loading once, and the accented letters, written as \\'e9 in the
        // source, have to survive both.
        e.OpcLoadFooter->trigger();
        EXPECT_EQ(e.Document.Footer().toPlainText(), QString::fromUtf8("Société été"));
        EXPECT_TRUE(e.State.Modified());
        e.State.ResetSaved();
    });
}


TEST_F(DocumentEditorWindow, AFailedAutosaveWarnsAndSwitchesAutosaveOff) {
    Comun::Options().DocumentEditor.RecoveryInterval = 5 * 60000;
    Edit(1, nullptr, [&](TFormEditarDocRtf& e) {
        e.activateWindow();
        QApplication::setActiveWindow(&e);
        // The data root replaced by a file: the copy cannot be written.
        const std::string root = std::filesystem::path(Recovery()).parent_path();
        std::filesystem::remove_all(root);
        std::ofstream(root) << "x";
        Type(e, "Texte");
        Fakes().Clock.Advance(5 * 60000 + 10);
        ASSERT_FALSE(Boxes.Shown.empty());
        EXPECT_EQ(Boxes.Shown.back().message,
                  "On n'a pas pu sauvegarder le fichier " + Recovery() + "\r\rSauvegarde auto désactivée.");
        EXPECT_TRUE(e.AutosaveItems[0]->isChecked());
        EXPECT_EQ(e.OpcAutoSave->title().toStdString(), "Auto sauve (désactivé)");
        const std::size_t shown = Boxes.Shown.size();
        // Twelve more intervals of 5 minutes pass. The number of messages must stay the same, as a
        // timer still running would warn again each time.
        Fakes().Clock.Advance(60 * 60000);
        EXPECT_EQ(Boxes.Shown.size(), shown) << "no further attempt";
        // The caption must not claim a copy that could not be written.
        EXPECT_EQ(Caption(e).find("auto enregistré"), std::string::npos);
        e.State.ResetSaved();
    });
}

TEST_F(DocumentEditorWindow, ADoubleClickClosesOnlyARecordsMaximisedMemo) {
    AddRecord("Dupont", "{\\rtf1 Texte\\par}");
    Records.Edit();
    // Sends the double click to the viewport, since that is the widget inside a text edit that
    // receives the mouse.
    const auto doubleClick = [](TFormEditarDocRtf& e) {
        QWidget* viewport = e.mDocRtf->viewport();
        QMouseEvent click(QEvent::MouseButtonDblClick, QPointF(10, 10), viewport->mapToGlobal(QPointF(10, 10)),
                          Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(viewport, &click);
    };
    // Two things are needed for closing: a record behind the document and the option for maximised
    // memos. The three calls have both, the option without a record, and a record without the
    // option.
    Edit(1, &Source, [&](TFormEditarDocRtf& e) {
        doubleClick(e);
        EXPECT_FALSE(e.isVisible());
    }, false, true);
    Edit(1, nullptr, [&](TFormEditarDocRtf& e) {
        doubleClick(e);
        EXPECT_TRUE(e.isVisible()) << "a disk document has no memo to go back to";
    }, false, true);
    Edit(1, &Source, [&](TFormEditarDocRtf& e) {
        doubleClick(e);
        EXPECT_TRUE(e.isVisible());
    });
}

TEST_F(DocumentEditorWindow, FormattingDialogsChangeTheParagraphAndMarkTheDocument) {
    Edit(1, nullptr, [&](TFormEditarDocRtf& e) {
        Type(e, "Un");
        e.State.ResetSaved();
        Fakes().Dialogs.ExpectDialog("DlgPucesNumeros", [](QDialog& d) {
            // Entry 6 of the list is decimal numbering and entry 0 is no numbering. The dialog is
            // opened a second time further down to show that it starts from the paragraph's
            // present state.
            d.findChild<QComboBox*>("cbNumerotation")->setCurrentIndex(6);
            d.accept();
        });
        e.TBItem57->trigger();
        ASSERT_NE(e.mDocRtf->textCursor().currentList(), nullptr);
        EXPECT_EQ(e.mDocRtf->textCursor().currentList()->format().style(), QTextListFormat::ListDecimal);
        EXPECT_TRUE(e.State.Modified());

        Fakes().Dialogs.ExpectDialog("DlgTabulateurs", [](QDialog& d) {
            // The positions are in centimetres and come unordered, with a decimal comma, a text, a
            // negative value and one far off the paper. What is left is 2 and 4.5, in ascending
            // order.
            d.findChild<QLineEdit*>("edTabulateurs")->setText("4,5; 2; x; -1; 500");
            d.accept();
        });
        e.TBItem58->trigger();
        const QList<QTextOption::Tab> tabs = e.mDocRtf->textCursor().blockFormat().tabPositions();
        ASSERT_EQ(tabs.size(), 2) << "only positions on the paper are kept";
        // Centimetres become pixels at 96 to the inch: 2 * 96 / 2.54 is about 75.6, and 4.5 gives
        // about 170.1.
        EXPECT_NEAR(tabs[0].position, 2 * 96 / 2.54, 0.01);
        EXPECT_NEAR(tabs[1].position, 4.5 * 96 / 2.54, 0.01);

        Fakes().Dialogs.ExpectDialog("DlgPucesNumeros", [](QDialog& d) {
            EXPECT_EQ(d.findChild<QComboBox*>("cbNumerotation")->currentIndex(), 6);
            d.findChild<QComboBox*>("cbNumerotation")->setCurrentIndex(0);
            d.accept();
        });
        e.TBItem57->trigger();
        EXPECT_EQ(e.mDocRtf->textCursor().currentList(), nullptr);

        Fakes().Dialogs.ExpectDialog("DlgTableau", [](QDialog& d) {
            d.findChild<QSpinBox*>("edLignes")->setValue(3);
            d.findChild<QSpinBox*>("edColonnes")->setValue(3);
            d.accept();
        });
        e.TBItem54->trigger();
        QTextTable* table = e.mDocRtf->textCursor().currentTable();
        ASSERT_NE(table, nullptr);
        EXPECT_EQ(table->rows(), 3);
        // Entry 2 aligns the cell at the bottom. The cursor is still in the table after the
        // insertion, so its own cell is the one to change.
        e.CellAlign[2]->trigger();
        EXPECT_EQ(table->cellAt(e.mDocRtf->textCursor()).format().verticalAlignment(), QTextCharFormat::AlignBottom);
        e.State.ResetSaved();
    });
}

TEST_F(DocumentEditorWindow, SaveAsNamesTheFileByTheChosenKindAndPicturesAreStoredWhole) {
    const std::string picture = Folder / "logo.png";
    QImage image(30, 20, QImage::Format_RGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(QString::fromStdString(picture), "PNG"));
    Edit(1, nullptr, [&](TFormEditarDocRtf& e) {
        Type(e, "Logo ");
        ChooseFile("DlgImageInseree", picture);
        e.TBItem46->trigger();
        Fakes().Dialogs.ExpectDialog("DlgEnregistrerSous", [&](QDialog& d) {
            auto& files = static_cast<QFileDialog&>(d);
            files.selectNameFilter("Fichiers HTML (*.htm)");
            // The name is given without an extension. The chosen filter says HTML, so ".htm" has
            // to be added, and the state must hold the full name that was written.
            files.selectFile(QString::fromStdString(Folder / "sans_extension"));
            d.accept();
        });
        e.AccSaveAs->trigger();
        EXPECT_EQ(e.State.FileName(), Folder / "sans_extension.htm");
        EXPECT_FALSE(e.State.Modified());
        ChooseFile("DlgEnregistrerSous", Folder / "logo.rtf");
        e.AccSaveAs->trigger();
    });
    EXPECT_NE(ReadFile(Folder / "sans_extension.htm").find("<html"), std::string::npos);
    const std::string rtf = ReadFile(Folder / "logo.rtf");
    EXPECT_NE(rtf.find("\\pngblip"), std::string::npos);
    // The original file's bytes in hex. They must occur in the RTF as they are; a picture decoded
    // and encoded again could look the same and still have other bytes.
    const QByteArray png = QByteArray::fromStdString(ReadFile(picture)).toHex();
    std::string hex = rtf;  // the hex runs over several lines
    std::erase_if(hex, [](char c) { return c == '\n' || c == '\r'; });
    EXPECT_NE(hex.find(png.toStdString()), std::string::npos) << "the file's own bytes, whole, in hex";
}

// What a new document shows is what its file holds, read by another office
// suite: the form's editing font (bold here) stays the form's, Ctrl+G and
// Ctrl+B make bold and the menu says so, Tab moves through a new table whose
// columns share the page, and closing with changes offers to save them under
// a lower-case extension.
TEST_F(DocumentEditorWindow, ANewDocumentIsSavedAsItIsShown) {
    if (std::system("command -v soffice >/dev/null 2>&1") != 0) GTEST_SKIP() << "soffice absent";
    // A reference to settings shared by all windows. The copy taken on the next line is put back
    // after the editor has closed, so that later tests see the former font.
    UtilSistema::TFormAppearance& appearance = UtilSistema::FormAppearance();
    const UtilSistema::TFormAppearance before = appearance;
    appearance.AparienciaActiva = true;
    appearance.FontEdicion = UtilSistema::MakeFontRecord("DejaVu Serif", 11, fsBold, 0x000080, 1);
    const std::string letter = Folder / "lettre";
    Edit(1, nullptr, [&](TFormEditarDocRtf& e) {
        // Keys and shortcuts reach the edit widget just when its window is active and it has the
        // focus, so both are set before the first key is sent.
        e.activateWindow();
        QApplication::setActiveWindow(&e);
        e.mDocRtf->setFocus();
        EXPECT_FALSE(QFontInfo(e.Document.Body().defaultFont()).bold()) << "the form's font is not the document's";
        EXPECT_FALSE(e.AccBold->isChecked());
        EXPECT_EQ(e.AccBold->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_G)) << "the shortcut the menu shows";
        QTest::keyClicks(e.mDocRtf, "Bonjour ");
        // Pressed without a selection, the shortcut sets the format for what is typed next. Each
        // word is therefore enclosed by two presses, on and off, and the blanks around it stay
        // plain.
        QTest::keyClick(e.mDocRtf, Qt::Key_G, Qt::ControlModifier);
        EXPECT_TRUE(e.AccBold->isChecked());
        QTest::keyClicks(e.mDocRtf, "monde");
        QTest::keyClick(e.mDocRtf, Qt::Key_G, Qt::ControlModifier);
        QTest::keyClicks(e.mDocRtf, " et ");
        QTest::keyClick(e.mDocRtf, Qt::Key_B, Qt::ControlModifier);
        QTest::keyClicks(e.mDocRtf, "tous");
        EXPECT_TRUE(e.AccBold->isChecked());
        QTest::keyClick(e.mDocRtf, Qt::Key_B, Qt::ControlModifier);
        EXPECT_FALSE(e.AccBold->isChecked());
        QTest::keyClick(e.mDocRtf, Qt::Key_Return);

        Fakes().Dialogs.ExpectDialog("DlgTableau", [](QDialog& d) { d.accept(); });
        e.TBItem54->trigger();
        QTextTable* table = e.mDocRtf->textCursor().currentTable();
        ASSERT_NE(table, nullptr);
        const QList<QTextLength> widths = table->format().columnWidthConstraints();
        ASSERT_EQ(widths.size(), 2);
        EXPECT_EQ(widths[0], widths[1]);
        // There are 1440 twips to the inch, so 3500 are a little over 6 cm. Without widths of
        // their own the columns of an empty table would shrink to their contents.
        EXPECT_GT(widths[0].rawValue() * richtext::kTwipsPerPixel, 3500) << "about 7 cm each";
        // Each name is followed by Tab. The first three move to the next cell; the fourth, from
        // the last cell of a 2 x 2 table, adds a third row. No tab character may end up in the
        // text.
        for (const char* cell : {"C1", "C2", "C3", "C4"}) {
            QTest::keyClicks(e.mDocRtf, cell);
            QTest::keyClick(e.mDocRtf, Qt::Key_Tab);
        }
        EXPECT_EQ(table->rows(), 3) << "Tab in the last cell adds a row";
        EXPECT_EQ(table->cellAt(0, 1).firstCursorPosition().block().text(), "C2");
        EXPECT_EQ(table->cellAt(1, 1).firstCursorPosition().block().text(), "C4");
        EXPECT_FALSE(e.Document.Body().toPlainText().contains('\t'));
        // From the first cell of the added row, Shift and Tab go back to the last cell of row 1
        // and select what it holds.
        QTest::keyClick(e.mDocRtf, Qt::Key_Backtab, Qt::ShiftModifier);
        EXPECT_EQ(table->cellAt(e.mDocRtf->textCursor()).row(), 1);
        EXPECT_EQ(e.mDocRtf->textCursor().selectedText(), "C4");

        // Closing: "Enregistrer" asks for the file and saves it.
        Fakes().Dialogs.ExpectDialog("DlgFermerDocument", [](QDialog& d) {
            ASSERT_NE(d.findChild<QPushButton*>("BtnEnregistrer"), nullptr);
            EXPECT_TRUE(d.findChild<QPushButton*>("BtnEnregistrer")->isEnabled());
            d.findChild<QPushButton*>("BtnEnregistrer")->click();
        });
        // The file dialog is queued after the closing question, in the order they are asked. The
        // path has no extension, and the file is expected as "lettre.rtf".
        ChooseFile("DlgEnregistrerSous", letter);
        e.AccExit->trigger();
        EXPECT_FALSE(e.isVisible());
    });
    appearance = before;
    ASSERT_TRUE(std::filesystem::exists(letter + ".rtf"));
    // Both HOME and the suite's profile point into the temporary folder, so the conversion neither
    // reads nor changes the user's own settings. Its messages are discarded and the HTML is
    // printed, which makes it the command's output.
    const std::string html = CommandOutput("cd '" + Folder.Path() + "' && HOME='" + Folder.Path() +
                                           "' soffice -env:UserInstallation=file://" + Folder.Path() +
                                           "/profile --headless --convert-to html lettre.rtf >/dev/null 2>&1 && cat lettre.html");
    for (const char* bold : {"<b>monde</b>", "<b>tous</b>"}) EXPECT_NE(html.find(bold), std::string::npos) << bold << html;
    EXPECT_EQ(html.find("<b>Bonjour"), std::string::npos) << html;
    // Starts looking just behind the second bold word, so any further bold tag, for instance in
    // the table, is found.
    EXPECT_EQ(html.find("<b>", html.find("<b>tous</b>") + 1), std::string::npos) << "nothing else is bold";
    for (const char* cell : {">C1<", ">C2<", ">C3<", ">C4<"}) EXPECT_NE(html.find(cell), std::string::npos) << cell;
}

// A character's format as a reader tells it.
struct TCharFormat {
    bool bold = false, italic = false, underline = false, strike = false;
    double points = 0;
    QString family, color;
};
struct TFormattedRun {
    QString text;
    TCharFormat format;
};

// The runs of a document as the editor holds them, table cells included.
std::vector<TFormattedRun> ModelRuns(const QTextDocument& document) {
    std::vector<TFormattedRun> runs;
    // Walking the blocks of the whole document also goes through the paragraphs in table cells, in
    // reading order. Each fragment is a stretch of characters with one format, so one word with
    // two formats gives two runs.
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            // A run holds just what was set on it. Resolving against the document's default font
            // fills in the rest, so text that was never formatted still reports a family and a
            // size.
            const QFont font = format.font().resolve(document.defaultFont());
            const QColor color =
                format.foreground().style() == Qt::NoBrush ? QColor(Qt::black) : format.foreground().color();
            runs.push_back(
                {it.fragment().text(),
                 {font.bold(), font.italic(), format.fontUnderline(), font.strikeOut(), font.pointSizeF(),
                  font.families().isEmpty() ? font.family() : font.families().front(), color.name()}});
        }
    return runs;
}

// The runs another reader finds (data/document_runs.py, "fodt" or "pdf").
std::vector<TFormattedRun> ReaderRuns(const std::string& kind, const std::string& file) {
    std::vector<TFormattedRun> runs;
    std::istringstream lines(CommandOutput("/usr/bin/python3 '" + TestDataDir() + "/document_runs.py' " +
                                           kind + " '" + file + "' 2>&1"));
    for (std::string line; std::getline(lines, line);) {
        const QStringList f = QString::fromStdString(line).split('\t');
        // A well-formed line has eight fields: the text, four flags, the size, the family and the
        // colour. Anything else, such as an error message let in by 2>&1, becomes a run of its own
        // and turns up in the differences.
        if (f.size() != 8) {
            runs.push_back({QString::fromStdString(line), {}});  // the reader's error, shown as a run
            continue;
        }
        runs.push_back(
            {f[0],
             {f[1] == "1", f[2] == "1", f[3] == "1", f[4] == "1", f[5].toDouble(), f[6], f[7].toLower()}});
    }
    return runs;
}

// "" when every non-blank character of `found`, in order, is the one the
// expected runs hold with the same format; else the first differences and
// the runs found. A family is compared without its spaces, as PDF font names
// write it; sizes within half a point (a PDF reader rounds them).
std::string FormatDifferences(const std::vector<TFormattedRun>& expected,
                              const std::vector<TFormattedRun>& found) {
    // Breaks the runs up into single characters, because each reader may cut the same text into
    // runs at other places. Blanks are dropped, as a PDF need not hold them. The pointers refer to
    // formats in the caller's vectors, which live through the comparison.
    auto characters = [](const std::vector<TFormattedRun>& runs) {
        std::vector<std::pair<QChar, const TCharFormat*>> out;
        for (const TFormattedRun& run : runs)
            for (QChar c : run.text)
                if (!c.isSpace()) out.emplace_back(c, &run.format);
        return out;
    };
    auto describe = [](const QString& text, const TCharFormat& f) {
        return QString("\"%1\" %2%3%4%5%6 pt %7 %8")
            .arg(text, f.bold ? "gras " : "", f.italic ? "italique " : "", f.underline ? "souligné " : "",
                 f.strike ? "barré " : "")
            .arg(f.points)
            .arg(f.family, f.color)
            .toStdString();
    };
    // "Nimbus Sans [urw]" names its foundry.
    auto squeezed = [](QString family) {
        // Cuts off a foundry in brackets, then blanks and capitals: "Nimbus Sans [urw]" and
        // "NimbusSans" both become "nimbussans".
        return family.remove(QRegularExpression(" \\[.*\\]$")).remove(' ').toLower();
    };
    const auto want = characters(expected), got = characters(found);
    std::string out;
    int shown = 0;
    // Goes up to the longer of the two lists, so missing characters at the end are noticed. It
    // stops after five differences, or at the first place where one list has run out, since
    // nothing can be paired from there.
    for (std::size_t i = 0; i < std::max(want.size(), got.size()) && shown < 5; ++i) {
        if (i >= want.size() || i >= got.size()) {
            out +=
                std::to_string(want.size()) + " characters typed, " + std::to_string(got.size()) + " read\n";
            break;
        }
        const TCharFormat &w = *want[i].second, &g = *got[i].second;
        if (want[i].first == got[i].first && w.bold == g.bold && w.italic == g.italic &&
            w.underline == g.underline && w.strike == g.strike && std::abs(w.points - g.points) <= 0.5 &&
            squeezed(w.family) == squeezed(g.family) && w.color == g.color)
            continue;
        out += "character " + std::to_string(i) + ": typed " + describe(want[i].first, w) + ", read " +
               describe(got[i].first, g) + "\n";
        ++shown;
    }
    // With a difference found, all runs of the other reader are listed too, so that the message
    // shows the context. With none the result stays empty, which callers take as equal.
    if (!out.empty())
        for (const TFormattedRun& run : found)
            out += "  " + describe(run.text, run.format) + "\n";
    return out;
}

// Every character's format typed in a new document is what the window holds,
// what the PDF it makes shows, what another office suite reads in the saved
// file, and what the window shows again when it opens that file: bold,
// italic, underline, strike-out, another size, font and colour, in the body
// and in the cells of a table.
TEST_F(DocumentEditorWindow, EveryCharactersFormatIsTheSameOnScreenInThePdfInTheFileAndReopened) {
    if (std::system("command -v soffice >/dev/null && command -v pdftohtml >/dev/null") != 0)
        GTEST_SKIP() << "soffice or pdftohtml absent";
    // Runs are whole words: the PDF's lines are found word by word.
    struct TTypedRun {
        int cell;  // -1 in the body, else the cell of the 2 x 2 table, row by row
        const char* text;
        bool bold, italic, underline, strike;
        int points;          // 0 the document's own size
        const char* family;  // "" the document's own font
        const char* color;   // "" the document's own colour
    };
    const TTypedRun typed[] = {
        {-1, "Texte simple ; ", false, false, false, false, 0, "", ""},
        {-1, "gras", true, false, false, false, 0, "", ""},
        {-1, " ; ", false, false, false, false, 0, "", ""},
        {-1, "italique", false, true, false, false, 0, "", ""},
        {-1, " ; ", false, false, false, false, 0, "", ""},
        {-1, "souligné", false, false, true, false, 0, "", ""},
        {-1, " ; ", false, false, false, false, 0, "", ""},
        {-1, "barré", false, false, false, true, 0, "", ""},
        {-1, " ; ", false, false, false, false, 0, "", ""},
        {-1, "plus grand", false, false, false, false, 16, "", ""},
        {-1, " ; ", false, false, false, false, 0, "", ""},
        {-1, "autre police", false, false, false, false, 0, "DejaVu Serif", ""},
        {-1, " ; ", false, false, false, false, 0, "", ""},
        {-1, "en rouge", false, false, false, false, 0, "", "#c00000"},
        {-1, " et ", false, false, false, false, 0, "", ""},
        {-1, "tout à la fois", true, true, true, true, 14, "DejaVu Sans Mono", "#0000ff"},
        {0, "Case grasse", true, false, false, false, 0, "", ""},
        {1, "case italique", false, true, false, false, 0, "", "#008000"},
        {2, "case soulignée", false, false, true, false, 20, "", ""},
        {3, "case serif", false, false, false, false, 0, "DejaVu Serif", ""},
    };
    // The windows' own editing font, bold and purple, is not the document's.
    UtilSistema::TFormAppearance& appearance = UtilSistema::FormAppearance();
    // The copy is restored after the first editor has closed and before anything is compared, so
    // the file is opened again without the purple editing font.
    const UtilSistema::TFormAppearance before = appearance;
    appearance.AparienciaActiva = true;
    appearance.FontEdicion = UtilSistema::MakeFontRecord("DejaVu Serif", 11, fsBold, 0x800080, 1);
    // The default font of a fresh document, made without any window. It is the yardstick for every
    // run that sets no font or size of its own.
    const QFont plain = richtext::TRichDocument().Body().defaultFont();
    const std::string file = Folder / "formats.rtf", pdf = Folder / "formats.pdf";
    // Three lists for one text: what was typed, the same with the families that the PDF should
    // name, and what the editor's own document holds.
    std::vector<TFormattedRun> expected, printed, shown;
    Edit(1, nullptr, [&](TFormEditarDocRtf& e) {
        e.activateWindow();
        QApplication::setActiveWindow(&e);
        e.mDocRtf->setFocus();
        // The signals are sent as if the user had picked an entry in the box; setting the text of
        // the box in code would not send them.
        auto sizeTo = [&](int points) { emit e.Commands->FontSize->textActivated(QString::number(points)); };
        auto fontTo = [&](const QString& family) { emit e.Commands->FontName->textActivated(family); };
        auto colorTo = [&](const QString& color) {
            // The colour dialog is queued first, as the command on the last line opens it and
            // waits for its answer.
            Fakes().Dialogs.ExpectDialog("DlgCouleurTexte", [color](QDialog& d) {
                static_cast<QColorDialog&>(d).setCurrentColor(QColor(color));
                d.accept();
            });
            e.Commands->AccFontColor->trigger();
        };
        // Each press or trigger flips one attribute. Called before and after the typing of a run,
        // it switches on what the run needs and then off again, so a run starts from plain text.
        auto toggles = [&](const TTypedRun& run) {
            if (run.bold) QTest::keyClick(e.mDocRtf, Qt::Key_G, Qt::ControlModifier);
            if (run.italic) QTest::keyClick(e.mDocRtf, Qt::Key_I, Qt::ControlModifier);
            if (run.underline) QTest::keyClick(e.mDocRtf, Qt::Key_U, Qt::ControlModifier);
            if (run.strike) e.Commands->AccStrikeOut->trigger();
        };
        for (const TTypedRun& run : typed) {
            // The run for cell 0 first leaves the paragraph and inserts the table, which puts the
            // cursor into its first cell. The runs for cells 1 to 3 move on by Tab, so the entries
            // must stay in the order of the cells.
            if (run.cell == 0) {
                QTest::keyClick(e.mDocRtf, Qt::Key_Return);
                Fakes().Dialogs.ExpectDialog("DlgTableau", [](QDialog& d) { d.accept(); });
                e.TBItem54->trigger();
                ASSERT_NE(e.mDocRtf->textCursor().currentTable(), nullptr);
            } else if (run.cell > 0) {
                QTest::keyClick(e.mDocRtf, Qt::Key_Tab);
            }
            toggles(run);
            if (run.points) sizeTo(run.points);
            if (*run.family) fontTo(run.family);
            if (*run.color) colorTo(run.color);
            for (QChar c : QString::fromUtf8(run.text)) {  // accented letters as a French keyboard sends them
                // Letters beyond ASCII come with key code 0 and the letter as the event's text.
                // The editor thus has to insert by the text and must not depend on a known key.
                QKeyEvent press(QEvent::KeyPress, c.unicode() < 128 ? c.toUpper().unicode() : 0,
                                Qt::NoModifier, QString(c));
                QApplication::sendEvent(e.mDocRtf, &press);
            }
            toggles(run);
            // Size, family and colour have no off switch, so they are set back to the document's
            // own values by hand.
            if (run.points) sizeTo(plain.pointSize());
            if (*run.family) fontTo(plain.family());
            if (*run.color) colorTo("#000000");

            QFont font(*run.family ? QString(run.family) : plain.family(),
                       run.points ? run.points : plain.pointSize());
            font.setBold(run.bold);
            font.setItalic(run.italic);
            // The expected colour is spelled out as black where the run sets none, which matches
            // what the two readers report for such text.
            expected.push_back({QString::fromUtf8(run.text),
                                {run.bold, run.italic, run.underline, run.strike, double(font.pointSize()),
                                 font.family(), *run.color ? run.color : "#000000"}});
            // The PDF embeds the face the screen draws with.
            printed.push_back({expected.back().text, expected.back().format});
            // A family that is not installed is replaced by another when drawing. QFontInfo tells
            // which one is really used, and that is the name found in the PDF.
            printed.back().format.family = QFontInfo(font).family();
        }
        shown = ModelRuns(e.Document.Body());
        // Text without a colour of its own is drawn black, as printed, not
        // in the windows' editing colour.
        const QImage screen = e.mDocRtf->viewport()->grab().toImage();
        int purple = 0;
        for (int y = 0; y < screen.height(); ++y)
            for (int x = 0; x < screen.width(); ++x) {
                const QColor c = screen.pixelColor(x, y);
                // Purple means red and blue both well above green. The editing colour 0x800080
                // exceeds it by 128 in each; the red and blue runs of this text have just one of
                // the two, so they are not counted.
                purple += c.red() - c.green() > 40 && c.blue() - c.green() > 40;
            }
        EXPECT_EQ(purple, 0) << "pixels of the editing colour on the screen";
        ChooseFile("DlgCrearPdf", pdf);
        e.CreatePDFMenu->trigger();
        ChooseFile("DlgEnregistrerSous", file);
        e.AccSaveAs->trigger();
        EXPECT_FALSE(e.State.Modified());
    });
    appearance = before;
    std::string differences = FormatDifferences(expected, shown);
    EXPECT_TRUE(differences.empty()) << "the window:\n" << differences;
    ASSERT_TRUE(std::filesystem::exists(pdf));
    differences = FormatDifferences(printed, ReaderRuns("pdf", pdf));
    EXPECT_TRUE(differences.empty()) << "the PDF:\n" << differences;
    // pdffonts: name, type, encoding, then emb, sub, uni, object and generation.
    const QStringList fonts =
        QString::fromStdString(CommandOutput("pdffonts '" + pdf + "'")).split('\n', Qt::SkipEmptyParts);
    ASSERT_GT(fonts.size(), 2);
    // The first two lines of pdffonts are the heading and its underline. The columns are counted
    // from the end, as a font's type can contain blanks: emb, sub, uni, object and generation make
    // "emb" the fifth from last.
    for (const QString& line : fonts.mid(2)) {
        const QStringList columns = line.split(' ', Qt::SkipEmptyParts);
        EXPECT_EQ(columns.value(columns.size() - 5), "yes") << "embedded: " << line.toStdString();
    }

    ASSERT_TRUE(std::filesystem::exists(file));
    // Converts the saved file in a private profile. The flat XML it makes is then read by the same
    // helper that read the PDF, so both are compared by one measure.
    CommandOutput("cd '" + Folder.Path() + "' && HOME='" + Folder.Path() +
                  "' soffice -env:UserInstallation=file://" + Folder.Path() +
                  "/profile --headless --convert-to fodt formats.rtf >/dev/null 2>&1");
    differences = FormatDifferences(expected, ReaderRuns("fodt", Folder / "formats.fodt"));
    EXPECT_TRUE(differences.empty()) << "the office suite:\n" << differences;

    Edit(1, nullptr, [&](TFormEditarDocRtf& e) {
        ChooseFile("DlgOuvrir", file);
        e.AccOpen->trigger();
        differences = FormatDifferences(expected, ModelRuns(e.Document.Body()));
        EXPECT_TRUE(differences.empty()) << "the file opened again:\n" << differences;
        // The table is the first child frame of the body's root frame. It is checked to exist
        // before front() is used, which must not be called on an empty list.
        ASSERT_FALSE(e.Document.Body().rootFrame()->childFrames().isEmpty());
        auto* table = qobject_cast<QTextTable*>(e.Document.Body().rootFrame()->childFrames().front());
        ASSERT_NE(table, nullptr);
        EXPECT_EQ(table->rows(), 2);
        EXPECT_EQ(table->columns(), 2);
        // The cells were filled row by row, so the entry for cell 2 stands in row 1, column 0.
        EXPECT_EQ(table->cellAt(1, 0).firstCursorPosition().block().text(),
                  QString::fromUtf8("case soulignée"));
    });
}

TEST_F(DocumentEditorWindow, PageSetupKeepsRoomForText) {
    Edit(1, nullptr, [&](TFormEditarDocRtf& e) {
        Fakes().Dialogs.ExpectDialog("DlgFormatPage", [](QDialog& d) {
            // Two margins of 6 cm do not fit on paper 10 cm wide. The left one is kept, 6 * 1440 /
            // 2.54 = 3402 twips, and the sum of both must still be smaller than the paper's width,
            // whichever value gives way.
            d.findChild<QDoubleSpinBox*>("edLargeur")->setValue(10);
            d.findChild<QDoubleSpinBox*>("edMargeGauche")->setValue(6);
            d.findChild<QDoubleSpinBox*>("edMargeDroite")->setValue(6);
            d.accept();
        });
        e.AccPageSetup->trigger();
        const richtext::TPageSetup& page = e.Document.Page;
        EXPECT_EQ(page.MarginLeft, 3402);
        EXPECT_GT(page.PaperWidth, page.MarginLeft + page.MarginRight) << "the margins never swallow the paper";
        EXPECT_TRUE(e.State.Modified());
        // Asking for the pages forces a layout with the new measures; a text width of zero or less
        // would show up here.
        EXPECT_GE(e.Pages().PageCount(), 1);
        e.State.ResetSaved();
    });
}

TEST_F(DocumentEditorWindow, UndoReachesTheLastTenStepsOfEachLayer) {
    Edit(1, nullptr, [&](TFormEditarDocRtf& e) {
        // Twelve steps: each word goes in at the start, so none merges with the last.
        for (int i = 0; i < 12; ++i) {
            // A new cursor stands at position 0, so the words pile up in front: the text ends up
            // as "w11 w10 ... w1 w0 ". The Qt document itself can undo all twelve; the limit of
            // ten is the editor's own.
            QTextCursor c(&e.Document.Body());
            c.insertText(QString("w%1 ").arg(i));
        }
        ASSERT_EQ(e.Document.Body().availableUndoSteps(), 12);
        QKeyEvent ctrlZ(QEvent::KeyPress, Qt::Key_Z, Qt::ControlModifier);
        // Five steps by the menu and seven by the keys are twelve attempts, of which ten have an
        // effect. That both ways share one limit shows in the two oldest words being left.
        for (int i = 0; i < 5; ++i) e.AccUndo->trigger();
        for (int i = 0; i < 7; ++i) QApplication::sendEvent(e.mDocRtf, &ctrlZ);
        EXPECT_EQ(e.Document.Body().toPlainText(), "w1 w0 ") << "ten steps back, by the menu and by the keys";
        e.AccRedo->trigger();
        EXPECT_EQ(e.Document.Body().toPlainText(), "w2 w1 w0 ");
        // A new step after undoing: the history is that step and the nine before it.
        QTextCursor(&e.Document.Body()).insertText("neuf ");
        // Of these twelve attempts two have an effect, taking away "neuf" and "w2". The two oldest
        // words had already left the history and do not come back into reach.
        for (int i = 0; i < 12; ++i) e.AccUndo->trigger();
        EXPECT_EQ(e.Document.Body().toPlainText(), "w1 w0 ");

        e.AccEditHeader->trigger();
        Type(e, "En-tête");
        e.AccUndo->trigger();
        EXPECT_TRUE(e.Document.Header().isEmpty()) << "each layer undoes its own steps";
        Boxes.Answers = {true};
        // The document is modified, so a new one asks first and Oui is prepared. What follows
        // checks that undo works in the new body, independent of the steps used up in the old one.
        e.AccNew->trigger();
        QTextCursor(&e.Document.Body()).insertText("nouveau");
        e.AccUndo->trigger();
        EXPECT_TRUE(e.Document.Body().isEmpty()) << "a new document has its own ten steps";
        e.State.ResetSaved();
    });
}

TEST_F(DocumentEditorWindow, FieldsAndNumbersAreStoredAsFieldsAndPrintedPerPage) {
    // The clock is set to a fixed day so that the date field gives a known text, 15/12/2026.
    Fakes().Clock.Set({2026, 12, 15, 9, 30, 0, 0});
    AddRecord("Dupont", PagedRtf(3));
    Records.Edit();
    Edit(1, &Source, [&](TFormEditarDocRtf& e) {
        e.mDocRtf->setTextCursor(QTextCursor(e.Document.Body().findBlockByNumber(1)));
        // Entry 0 of the number commands inserts the page and entry 4 the date. They go in before
        // the text of the second page, hence "2 15/12/2026Page 2".
        e.AccNumbers[0]->trigger();
        Type(e, " ");
        e.AccNumbers[4]->trigger();
        EXPECT_EQ(e.Document.Body().findBlockByNumber(1).text(), "2 15/12/2026Page 2");

        e.AccEditFooter->trigger();
        Type(e, "Pied ");
        // Page, number of pages and prior page. The footer is edited once for all pages and shows
        // the values of the first: page 1, 3 pages, and "-" because no page comes before it.
        for (int kind : {0, 3, 2}) {
            e.AccNumbers[kind]->trigger();
            Type(e, " ");
        }
        EXPECT_EQ(e.Document.Footer().toPlainText(), "Pied 1 3 - ") << "shown from the first page";

        // An accent is not allowed in a field name, so the first attempt gives a message and
        // inserts nothing. The second name is accepted, and it is proposed again by the dialog
        // that follows.
        e.TBEditFieldName->setText("Prénom");
        emit e.TBEditFieldName->returnPressed();
        EXPECT_NE(Boxes.Shown.back().message.find("lettres sans accents"), std::string::npos);
        e.TBEditFieldName->setText("Nom");
        emit e.TBEditFieldName->returnPressed();
        Fakes().Dialogs.ExpectDialog("DlgChamp", [](QDialog& d) {
            auto* name = d.findChild<QLineEdit*>("edNomChamp");
            EXPECT_EQ(name->text(), "Nom") << "the typed name is proposed";
            name->setText("Ville");
            d.findChild<QPushButton*>("BtnAceptar")->click();
        });
        e.AccInsertField->trigger();
        EXPECT_EQ(e.Document.Footer().toPlainText(), "Pied 1 3 - «Nom»«Ville»");

        const std::string pdf = Folder / "champs.pdf";
        e.PrinterOutputFile = pdf;
        e.AccPrint->trigger();
        ASSERT_EQ(PdfPageCount(pdf), 3);
        for (int page = 1; page <= 3; ++page) {
            const std::string text = CommandOutput("pdftotext -f " + std::to_string(page) + " -l " +
                                                   std::to_string(page) + " '" + pdf + "' -");
            // The first page has no prior one, so the search there ends after the count and does
            // not say what is printed in its place. For page 3 the text looked for is "Pied 3 3
            // 2".
            const std::string prior = page == 1 ? "" : std::to_string(page - 1);
            EXPECT_NE(text.find("Pied " + std::to_string(page) + " 3 " + prior), std::string::npos)
                << "page " << page << ":\n" << text;
        }
        // A page break ahead moves the body's field to page 3: it prints 3.
        e.AccEditBody->trigger();
        // A page break at the very start adds an empty first page. The field stored as "2" then
        // stands on page 3 of 4 and must print as 3, while the typed words "Page 2" after it stay
        // the same.
        e.mDocRtf->setTextCursor(QTextCursor(&e.Document.Body()));
        e.AccPageBreak->trigger();
        e.AccPrint->trigger();
        ASSERT_EQ(PdfPageCount(pdf), 4);
        const std::string third = CommandOutput("pdftotext -f 3 -l 3 '" + pdf + "' -");
        EXPECT_NE(third.find("3 15/12/2026Page 2"), std::string::npos) << third;
        EXPECT_NE(third.find("Pied 3 4 2"), std::string::npos) << third;
        e.AccSaveExit->trigger();
    });
    // Each number is stored as an RTF field with its instruction and not as the digits shown, or a
    // later print could not work it out again.
    const std::string stored = Stored();
    for (const char* field : {"{\\field{\\*\\fldinst PAGE}{\\fldrslt", "{\\field{\\*\\fldinst NUMPAGES}{\\fldrslt",
                              "{\\field{\\*\\fldinst PRIORPAGE}{\\fldrslt", "{\\field{\\*\\fldinst DATE}{\\fldrslt",
                              "{\\field{\\*\\fldinst MERGEFIELD Ville}{\\fldrslt"})
        EXPECT_NE(stored.find(field), std::string::npos) << field;
    richtext::TRichDocument back;
    ASSERT_TRUE(back.LoadRtf(stored));
    EXPECT_EQ(back.Footer().toPlainText(), "Pied 1 3 - «Nom»«Ville»");
}

TEST_F(DocumentEditorWindow, ParagraphBordersAreChosenStoredAndTableBordersStayTheTables) {
    AddRecord("Dupont", "");
    Records.Edit();
    Edit(1, &Source, [&](TFormEditarDocRtf& e) {
        Type(e, "Un");
        e.mDocRtf->textCursor().insertBlock();
        Type(e, "Deux");
        e.mDocRtf->textCursor().insertBlock();
        Type(e, "Trois");
        QTextCursor c(&e.Document.Body());
        // The selection runs from the start of "Un" to the start of "Deux". No character of the
        // second paragraph is selected, yet both are covered by it and both get the borders.
        c.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor);  // "Un" and "Deux"
        e.mDocRtf->setTextCursor(c);
        e.State.ResetSaved();
        Fakes().Dialogs.ExpectDialog("DlgBorduresParagraphe", [](QDialog& d) {
            EXPECT_FALSE(d.findChild<QCheckBox*>("cbBordureHaut")->isChecked());
            d.findChild<QCheckBox*>("cbBordureHaut")->setChecked(true);
            d.findChild<QCheckBox*>("cbBordureBas")->setChecked(true);
            d.findChild<QComboBox*>("cbStyleBordure")->setCurrentIndex(1);
            d.findChild<QDoubleSpinBox*>("edEpaisseurBordure")->setValue(1.5);
            d.findChild<QDoubleSpinBox*>("edEspaceBordure")->setValue(2);
            d.findChild<QPushButton*>("BtnAceptar")->click();
        });
        e.TBItem55->trigger();
        EXPECT_TRUE(e.State.Modified());
        {
            // The border shows in the editing view: a dark line above the first paragraph.
            e.mDocRtf->moveCursor(QTextCursor::End);
            const QImage view = e.mDocRtf->viewport()->grab().toImage();
            // The first paragraph as the page view draws it, inside the first sheet's margins.
            const double margin = e.Document.Body().documentMargin();
            // Turns the paragraph's place in the layout into one in the view: the sheet's corner
            // plus the page margins, less the document margin, which the layout's own coordinates
            // already contain.
            const QRectF first = e.Document.Body()
                                     .documentLayout()
                                     ->blockBoundingRect(e.Document.Body().begin())
                                     .translated(e.PageInView(0).topLeft() +
                                                 QPointF(e.Document.Page.MarginLeft, e.Document.Page.MarginTop) /
                                                     richtext::kTwipsPerPixel -
                                                 QPointF(margin, margin));
            // Looks down a short column, from 4 pixels above the paragraph's top to 2 below, at
            // its middle. The short word "Un" does not reach that far, so a dark pixel there
            // belongs to the line.
            int darkest = 255;
            for (int y = std::max(0, int(first.top()) - 4); y <= int(first.top()) + 2; ++y)
                darkest = std::min(darkest, qGray(view.pixel(int(first.center().x()), y)));
            EXPECT_LT(darkest, 100) << "a border line across the view";
        }
        Fakes().Dialogs.ExpectDialog("DlgBorduresParagraphe", [](QDialog& d) {
            EXPECT_TRUE(d.findChild<QCheckBox*>("cbBordureBas")->isChecked()) << "the dialog shows what is set";
            EXPECT_EQ(d.findChild<QComboBox*>("cbStyleBordure")->currentIndex(), 1);
            d.findChild<QCheckBox*>("cbBordureHaut")->setChecked(false);
            d.findChild<QPushButton*>("BtnAceptar")->click();
        });
        // The cursor is placed in the second paragraph without a selection, so unticking the top
        // must leave the first paragraph's border as it was.
        e.mDocRtf->setTextCursor(QTextCursor(e.Document.Body().findBlockByNumber(1)));
        e.TBItem55->trigger();

        e.mDocRtf->moveCursor(QTextCursor::End);
        Fakes().Dialogs.ExpectDialog("DlgTableau", [](QDialog& d) {
            d.findChild<QSpinBox*>("edLignes")->setValue(2);
            d.findChild<QSpinBox*>("edColonnes")->setValue(2);
            d.accept();
        });
        e.TBItem54->trigger();
        Fakes().Dialogs.ExpectDialog("DlgBordures", [](QDialog& d) {
            d.findChild<QDoubleSpinBox*>("edEpaisseur")->setValue(2);
            d.accept();
        });
        // The same command opens another dialog now, because the cursor stands in a table. Its
        // width of 2 points is 2 * 96 / 72, about 2.67 pixels.
        e.TBItem55->trigger();
        EXPECT_NEAR(e.mDocRtf->textCursor().currentTable()->format().border(), 2 * 96 / 72.0, 0.01);
        e.AccSaveExit->trigger();
    });
    const std::string stored = Stored();
    richtext::TRichDocument back;
    ASSERT_TRUE(back.LoadRtf(stored));
    const richtext::TRtfContent content = back.ToContent();
    const auto borders = [&](int i) { return std::get<richtext::TParagraph>(content.Body.at(i).Value).Borders; };
    // The values chosen in points, in twips at 20 to the point: a width of 1.5 is 30 and a space
    // of 2 is 40. No colour was chosen, so there is none.
    const richtext::TBorder dbl{richtext::bsDouble, 30, 40, std::nullopt};
    EXPECT_EQ(borders(0).Top, dbl);
    EXPECT_EQ(borders(0).Bottom, dbl);
    EXPECT_EQ(borders(1).Top.Style, richtext::bsNone) << "unticked on the second paragraph only";
    EXPECT_EQ(borders(1).Bottom, dbl);
    EXPECT_FALSE(borders(2).Any()) << "the paragraph outside the selection";
    EXPECT_NE(stored.find("\\brdrb\\brdrdb\\brdrw30\\brsp40"), std::string::npos);
}

TEST_F(DocumentEditorWindow, TheUnderscoreJoinsWordsForSpellingAndThumbnailsRedrawEveryTenSeconds) {
    // With "_" given as a joining character, "nom_client" is one word of 10 characters and "l'été"
    // is the second. Without it the underscore separates, so the same name counts as two words.
    const std::vector<TWordSpan> words = WordsOf("nom_client l'été", "_");
    ASSERT_EQ(words.size(), 2u);
    EXPECT_EQ(words[0].Length, 10) << "one word with its underscore";
    EXPECT_EQ(WordsOf("nom_client").size(), 2u) << "elsewhere the underscore parts words";

    Edit(1, nullptr, [&](TFormEditarDocRtf& e) {
        e.AccShowPages->trigger();
        ASSERT_TRUE(e.PanelPreviewPages->isVisible());
        // Counts the requests to redraw without holding them up: returning false passes each event
        // on. It lives on the stack, so it is removed from the panel before it goes away.
        struct TPaints : QObject {
            int Count = 0;
            bool eventFilter(QObject*, QEvent* ev) override {
                if (ev->type() == QEvent::UpdateRequest || ev->type() == QEvent::Paint) ++Count;
                return false;
            }
        } paints;
        // What the opening itself redraws is over after five seconds.
        Fakes().Clock.Advance(5000);
        QCoreApplication::processEvents();
        e.PanelPreviewPages->installEventFilter(&paints);
        // Five seconds have passed already, so this makes nine and nothing may be drawn yet. The
        // next second completes the ten.
        Fakes().Clock.Advance(4000);
        QCoreApplication::processEvents();
        EXPECT_EQ(paints.Count, 0);
        Fakes().Clock.Advance(1000);
        QCoreApplication::processEvents();
        EXPECT_GT(paints.Count, 0) << "drawn again after ten seconds";
        e.PanelPreviewPages->removeEventFilter(&paints);
    });
}

TEST_F(DocumentEditorWindow, LinkedPicturesAreStoredAsLinksAndPictureOptionsChangeThem) {
    // Writes a small picture of one colour and returns its path. The colour later tells which of
    // the two files is shown.
    const auto picture = [&](const char* name, Qt::GlobalColor color) {
        const std::string path = Folder / name;
        QImage image(30, 20, QImage::Format_RGB32);
        image.fill(color);
        EXPECT_TRUE(image.save(QString::fromStdString(path), "PNG"));
        return path;
    };
    const std::string red = picture("rouge.png", Qt::red), blue = picture("bleu.png", Qt::blue);
    AddRecord("Dupont", "");
    Records.Edit();
    Edit(1, &Source, [&](TFormEditarDocRtf& e) {
        // Embedding switches linked pictures off, so it is turned off first if it is on.
        if (e.AccImgEmbedded->isChecked()) e.AccImgEmbedded->trigger();
        ASSERT_TRUE(e.OpcImgLinked->isEnabled());
        Type(e, "Plan ");
        ChooseFile("DlgImageLiee", red);
        e.OpcImgLinked->trigger();
        EXPECT_FALSE(e.GraphicOptions->isEnabled()) << "no picture after the cursor";
        // After the insertion the cursor stands behind the picture. One step to the left puts the
        // picture right after it, which is what the options command needs.
        e.mDocRtf->moveCursor(QTextCursor::Left);
        ASSERT_TRUE(e.GraphicOptions->isEnabled());
        Fakes().Dialogs.ExpectDialog("DlgOptionsImage", [&](QDialog& d) {
            EXPECT_EQ(d.findChild<QLineEdit*>("edUrlImage")->text().toStdString(), red);
            EXPECT_TRUE(d.findChild<QRadioButton*>("rbLierCaractere")->isChecked());
            d.findChild<QRadioButton*>("rbLierParagraphe")->setChecked(true);
            d.findChild<QLineEdit*>("edUrlImage")->setText(QString::fromStdString(blue));
            d.findChild<QPushButton*>("BtnAceptar")->click();
        });
        e.GraphicOptions->trigger();
        e.AccSaveExit->trigger();
    });
    const std::string stored = Stored();
    // The link is stored as an INCLUDEPICTURE field with the file's path; the \\vesoraanchor group
    // in its result says that the picture belongs to the paragraph and not to a character.
    EXPECT_NE(stored.find("{\\field{\\*\\fldinst INCLUDEPICTURE \"" + blue + "\" \\\\d}{\\fldrslt {\\*\\vesoraanchor}}}"),
              std::string::npos)
        << stored;
    EXPECT_EQ(stored.find("blip"), std::string::npos) << "a link stores no copy of the picture";

    Edit(0, &Source, [&](TFormEditarDocRtf& e) {
        // Anchored to its paragraph, the picture went to the paragraph's start.
        EXPECT_EQ(e.Document.Body().toPlainText(), QString(QChar::ObjectReplacementCharacter) + "Plan ");
        QTextCursor c(&e.Document.Body());
        e.mDocRtf->setTextCursor(c);
        EXPECT_FALSE(e.GraphicOptions->isEnabled()) << "read-only";
        // A cursor reports the format of the character before it, so it must be moved past the
        // picture to read the picture's own format.
        c.movePosition(QTextCursor::NextCharacter);
        const QTextImageFormat f = c.charFormat().toImageFormat();
        const QImage shown = e.Document.Body().resource(QTextDocument::ImageResource, QUrl(f.name())).value<QImage>();
        ASSERT_FALSE(shown.isNull()) << "shown from its file";
        // Blue is the second file: the new path was taken over and the picture was loaded from
        // there, as the document holds no copy.
        EXPECT_EQ(shown.pixelColor(0, 0), QColor(Qt::blue));
    });
}

TEST_F(DocumentEditorWindow, StylesAreEditedAppliedDeactivatedAndMadeAutomatically) {
    AddRecord("Dupont",
              "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}"
              "{\\stylesheet{\\ql\\sa120\\fs22\\snext0 Normal;}{\\s1\\qc\\b\\fs32\\sbasedon0 Titre 1;}}"
              "\\pard\\s1\\qc {\\b\\fs32 Titre}\\par\\pard Texte\\par\\pard\\qr {\\b Autre}\\par"
              "\\pard Texte 2\\par\\pard Texte 3\\par}");
    Records.Edit();
    Edit(1, &Source, [&](TFormEditarDocRtf& e) {
        const auto block = [&e](int i) { return e.Document.Body().findBlockByNumber(i); };
        // The style number of a paragraph, or -1 if it has none. A missing property read as a
        // number would give 0, which is a valid style here, "Normal".
        const auto styleOf = [&](int i) {
            const QTextBlockFormat f = block(i).blockFormat();
            return f.hasProperty(richtext::kStyleNumber) ? f.intProperty(richtext::kStyleNumber) : -1;
        };
        const auto at = [&e, &block](int i) { e.mDocRtf->setTextCursor(QTextCursor(block(i))); };
        at(1);
        EXPECT_FALSE(e.ChangeCurrentStyle->isEnabled());
        EXPECT_FALSE(e.OpcDeactivateStyle->isEnabled());
        at(0);
        ASSERT_TRUE(e.ChangeCurrentStyle->isEnabled());
        EXPECT_TRUE(e.OpcDeactivateStyle->isEnabled());

        Fakes().Dialogs.ExpectDialog("DlgEditerStyle", [](QDialog& d) {
            EXPECT_EQ(d.findChild<QLineEdit*>("edNomStyle")->text(), "Titre 1");
            EXPECT_TRUE(d.findChild<QCheckBox*>("cbGras")->isChecked());
            d.findChild<QLineEdit*>("edNomStyle")->setText("Grand titre");
            d.findChild<QCheckBox*>("cbItalique")->setChecked(true);
            // Three things change at once: the name, the italics and the alignment, where entry 2
            // is right. The paragraph already using the style must take over the look right away.
            d.findChild<QComboBox*>("cbAlignement")->setCurrentIndex(2);
            d.findChild<QPushButton*>("BtnAceptar")->click();
        });
        e.ChangeCurrentStyle->trigger();
        EXPECT_TRUE(block(0).blockFormat().alignment() & Qt::AlignRight);
        EXPECT_TRUE(block(0).begin().fragment().charFormat().fontItalic());
        EXPECT_TRUE(e.State.Modified());

        at(1);
        Fakes().Dialogs.ExpectDialog("DlgCatalogueStyles", [](QDialog& d) {
            auto* list = d.findChild<QListWidget*>("lbStyles");
            ASSERT_EQ(list->count(), 2);
            EXPECT_EQ(list->item(1)->text(), "Grand titre");
            list->setCurrentRow(1);
            d.findChild<QPushButton*>("BtnAceptar")->click();
        });
        e.TBItem51->trigger();
        EXPECT_EQ(styleOf(1), 1);
        EXPECT_TRUE(block(1).begin().fragment().charFormat().fontItalic()) << "the style's formats come with it";
        // Takes away the link to the style but leaves its formats on the paragraph. This matters
        // further down, where the paragraph still differs from the untouched ones.
        e.OpcDeactivateStyle->trigger();
        EXPECT_EQ(styleOf(1), -1);
        // The picker of the style bar shows the cursor's style and gives one.
        auto* picker = e.findChild<QComboBox*>("cbStyles");
        // Entry 0 of the picker means no style and the styles follow, so entry 2 is the second
        // one, number 1. Giving entry 0 has the same effect as deactivating.
        EXPECT_EQ(picker->currentIndex(), 0);
        EXPECT_EQ(picker->itemText(2), "Grand titre");
        emit picker->activated(2);
        EXPECT_EQ(styleOf(1), 1);
        EXPECT_EQ(picker->currentIndex(), 2);
        emit picker->activated(0);
        EXPECT_EQ(styleOf(1), -1);
        EXPECT_FALSE(e.OpcDeactivateStyle->isEnabled());

        // Makes styles from the formatting of paragraphs that have none. Paragraph 1 still looks
        // like "Grand titre", paragraph 2 is bold and right-aligned, 3 and 4 are plain and alike:
        // three looks, hence AUTO1 to AUTO3.
        e.TBItem77->trigger();
        for (int i : {1, 2, 3, 4}) EXPECT_GE(styleOf(i), 2) << "paragraph " << i;
        EXPECT_EQ(styleOf(0), 1) << "a styled paragraph keeps its style";
        EXPECT_EQ(styleOf(3), styleOf(4)) << "one style per formatting";
        EXPECT_NE(styleOf(1), styleOf(2));
        EXPECT_NE(styleOf(2), styleOf(3));
        std::vector<std::string> names;
        for (const auto& s : e.Document.Styles) names.push_back(s.Name);
        EXPECT_EQ(names, (std::vector<std::string>{"Normal", "Grand titre", "AUTO1", "AUTO2", "AUTO3"}));
        e.AccSaveExit->trigger();
    });
    const std::string stored = Stored();
    // A style that nobody edited must be written back with its own words and in their order, and
    // not composed anew.
    EXPECT_NE(stored.find("{\\ql\\sa120\\fs22\\snext0 Normal;}"), std::string::npos) << "an untouched style as it was";
    richtext::TRichDocument back;
    ASSERT_TRUE(back.LoadRtf(stored));
    ASSERT_EQ(back.Styles.size(), 5u);
    EXPECT_EQ(back.Styles[1].Name, "Grand titre");
    EXPECT_TRUE(back.Styles[1].Char.Italic);
    EXPECT_EQ(back.Styles[1].Para.Align, richtext::TAlign::Right);
    const richtext::TRtfContent content = back.ToContent();
    EXPECT_EQ(std::get<richtext::TParagraph>(content.Body.at(0).Value).Style, 1);
    EXPECT_EQ(std::get<richtext::TParagraph>(content.Body.at(4).Value).Style, back.Styles[4].Number);
}

TEST_F(DocumentEditorWindow, ACellsOwnSidesAreChosenInTheBordersDialogAndStored) {
    AddRecord("Dupont",
              "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\trowd\\cellx2000\\cellx4000"
              "\\pard\\intbl A\\cell\\pard\\intbl B\\cell\\row\\pard Fin\\par}");
    Records.Edit();
    Edit(1, &Source, [&](TFormEditarDocRtf& e) {
        QTextCursor c(&e.Document.Body());
        // The body starts with a position before the table; one step forward leads into its first
        // cell.
        c.movePosition(QTextCursor::NextCharacter);
        e.mDocRtf->setTextCursor(c);
        QTextTable* table = e.mDocRtf->textCursor().currentTable();
        ASSERT_NE(table, nullptr);
        Fakes().Dialogs.ExpectDialog("DlgBordures", [](QDialog& d) {
            EXPECT_TRUE(d.findChild<QCheckBox*>("cbBordureGauche")->isChecked()) << "the grid's sides";
            d.findChild<QCheckBox*>("cbBordureGauche")->setChecked(false);
            // Style 1 is double and the width 1.5 points, which is 30 twips in the stored text.
            // The left side was unticked, so the cell has three double sides and an explicit
            // "none".
            d.findChild<QComboBox*>("cbStyleBordure")->setCurrentIndex(1);  // double
            d.findChild<QDoubleSpinBox*>("edEpaisseurBordure")->setValue(1.5);
            d.accept();
        });
        e.TBItem55->trigger();
        EXPECT_TRUE(e.State.Modified());
        const QTextTableCellFormat own = table->cellAt(0, 0).format().toTableCellFormat();
        EXPECT_EQ(own.leftBorderStyle(), QTextFrameFormat::BorderStyle_None);
        EXPECT_EQ(own.topBorderStyle(), QTextFrameFormat::BorderStyle_Double);
        EXPECT_FALSE(richtext::CellBordersOf(table->cellAt(0, 1).format().toTableCellFormat()))
            << "only the cursor's cell";

        // Leaving the sides as shown changes no cell.
        e.mDocRtf->setTextCursor(table->cellAt(0, 1).firstCursorPosition());
        // Accepting the dialog unchanged must not write the sides shown from the grid onto the
        // cell; it would otherwise stop following the table's border.
        Fakes().Dialogs.ExpectDialog("DlgBordures", [](QDialog& d) { d.accept(); });
        e.TBItem55->trigger();
        EXPECT_FALSE(richtext::CellBordersOf(table->cellAt(0, 1).format().toTableCellFormat()));
        e.AccSaveExit->trigger();
    });
    const std::string stored = Stored();
    EXPECT_NE(stored.find("\\clbrdrt\\brdrdb\\brdrw30\\clbrdrb\\brdrdb\\brdrw30\\clbrdrl\\brdrnone"
                          "\\clbrdrr\\brdrdb\\brdrw30\\cellx"),
              std::string::npos)
        << stored;
    richtext::TRichDocument back;
    ASSERT_TRUE(back.LoadRtf(stored));
    const richtext::TRtfContent content = back.ToContent();
    const auto& cell = std::get<richtext::TTable>(content.Body.at(0).Value).Rows.at(0).at(0);
    ASSERT_TRUE(cell.Borders);
    EXPECT_EQ(cell.Borders->Left.Style, richtext::bsNone);
    EXPECT_EQ(cell.Borders->Right, (richtext::TBorder{richtext::bsDouble, 30, 0, std::nullopt}));
    // The paragraph after the table is checked as well, because in RTF the same border words serve
    // for cells and paragraphs.
    EXPECT_FALSE(std::get<richtext::TParagraph>(content.Body.at(1).Value).Borders.Any())
        << "a cell's sides are not the next paragraph's";
}

TEST_F(DocumentEditorWindow, AStylesWholeLookIsEditedLaidOverItsParagraphsAndStored) {
    AddRecord("Dupont",
              "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}{\\stylesheet{\\s1\\ql\\fs24 Corps;}}"
              "\\pard\\s1 Voir {\\field{\\*\\fldinst HYPERLINK \"https://exemple.fr\"}{\\fldrslt le site}}\\par"
              "\\pard Libre\\par\\pard\\s1 Suite\\par}");
    Records.Edit();
    Edit(1, &Source, [&](TFormEditarDocRtf& e) {
        const auto block = [&e](int i) { return e.Document.Body().findBlockByNumber(i); };
        e.mDocRtf->setTextCursor(QTextCursor(block(2)));
        // A colour that names nothing changes nothing.
        Fakes().Dialogs.ExpectDialog("DlgEditerStyle", [](QDialog& d) {
            // The strike-out chosen along with the unknown colour must not be applied either: the
            // dialog's answers are taken over together or not at all.
            d.findChild<QLineEdit*>("edCouleur")->setText("bleuâtre");
            d.findChild<QCheckBox*>("cbBarre")->setChecked(true);
            d.findChild<QPushButton*>("BtnAceptar")->click();
        });
        e.ChangeCurrentStyle->trigger();
        EXPECT_NE(Boxes.Shown.back().message.find("Couleur inconnue: bleuâtre"), std::string::npos);
        EXPECT_FALSE(e.State.Modified());
        EXPECT_FALSE(e.Document.Styles.at(0).Char.Strike);

        Fakes().Dialogs.ExpectDialog("DlgEditerStyle", [](QDialog& d) {
            d.findChild<QComboBox*>("cbSouligne")->setCurrentIndex(2);  // double
            d.findChild<QCheckBox*>("cbBarre")->setChecked(true);
            d.findChild<QLineEdit*>("edCouleur")->setText("#112233");
            d.findChild<QLineEdit*>("edSurlignage")->setText("#ffff00");
            d.findChild<QLineEdit*>("edFondParagraphe")->setText("#eeeeee");
            // The centimetres below come back in twips, at 1440 to 2.54 cm: an indent of 1 is 567,
            // -0.5 is -283, a space of 0.2 is 113, and the tab stops 2 and 4.5 are 1134 and 2551.
            d.findChild<QDoubleSpinBox*>("edRetraitGauche")->setValue(1);
            d.findChild<QDoubleSpinBox*>("edRetraitPremiereLigne")->setValue(-0.5);
            d.findChild<QDoubleSpinBox*>("edEspaceApres")->setValue(0.2);
            d.findChild<QLineEdit*>("edTabulateurs")->setText("4,5; 2");
            d.findChild<QCheckBox*>("cbSautAvant")->setChecked(true);
            d.findChild<QCheckBox*>("cbBordureHaut")->setChecked(true);
            d.findChild<QComboBox*>("cbStyleBordure")->setCurrentIndex(3);  // dashes
            d.findChild<QPushButton*>("BtnAceptar")->click();
        });
        e.ChangeCurrentStyle->trigger();
        EXPECT_TRUE(e.State.Modified());
        // Blocks 0 and 2 both use the style, though the cursor is in block 2. Block 1 has no style
        // and is checked to be free of the border.
        for (int i : {0, 2}) {
            const QTextBlockFormat f = block(i).blockFormat();
            EXPECT_NEAR(f.leftMargin(), 567 / richtext::kTwipsPerPixel, 0.1) << i;
            EXPECT_NEAR(f.textIndent(), -283 / richtext::kTwipsPerPixel, 0.1) << i;
            ASSERT_EQ(f.tabPositions().size(), 2) << i;
            EXPECT_NEAR(f.tabPositions()[0].position, 2 * 96 / 2.54, 0.1) << "tab stops in order";
            EXPECT_EQ(richtext::BordersOf(f).Top.Style, richtext::bsDashed) << i;
            const QTextCharFormat c = block(i).begin().fragment().charFormat();
            EXPECT_EQ(c.foreground().color(), QColor("#112233")) << i;
            EXPECT_TRUE(c.fontStrikeOut()) << i;
        }
        EXPECT_FALSE(block(1).blockFormat().hasProperty(richtext::kParagraphBorders)) << "no style, no change";
        e.AccSaveExit->trigger();
    });
    richtext::TRichDocument back;
    ASSERT_TRUE(back.LoadRtf(Stored()));
    ASSERT_EQ(back.Styles.size(), 1u);
    const richtext::TStyle& s = back.Styles[0];
    EXPECT_EQ(s.Char.UnderlineKind, richtext::ukDouble);
    EXPECT_TRUE(s.Char.Strike);
    EXPECT_EQ(s.Char.Background, richtext::TRgb(0xFFFF00));
    EXPECT_EQ(s.Para.Tabs, (std::vector<int>{1134, 2551}));
    EXPECT_EQ(s.Para.SpaceAfter, 113);
    EXPECT_TRUE(s.Para.PageBreakBefore);
    EXPECT_EQ(s.Para.Shading, richtext::TRgb(0xEEEEEE));
    const richtext::TRtfContent content = back.ToContent();
    const auto& first = std::get<richtext::TParagraph>(content.Body.at(0).Value);
    // The first paragraph must still consist of two runs, the plain text and the link. Laying the
    // style over it may change the look of the link but must leave its target.
    ASSERT_EQ(first.Runs.size(), 2u);
    EXPECT_EQ(first.Runs[1].Format.Href, "https://exemple.fr") << "a link in a styled paragraph stays a link";
    EXPECT_TRUE(first.Runs[1].Format.Underline);
    EXPECT_EQ(first.Runs[1].Format.UnderlineKind, richtext::ukDouble);
    EXPECT_EQ(first.Runs[0].Format.Color, richtext::TRgb(0x112233));
}

TEST_F(DocumentEditorWindow, LineSpacingIsSetForAParagraphAndAStyleAndStored) {
    AddRecord("Dupont",
              "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}{\\stylesheet{\\s1\\ql\\sl480\\slmult1 Corps;}}"
              "\\pard\\s1\\sl480\\slmult1 Un\\par\\pard Deux\\par\\pard\\s1\\sl480\\slmult1 Trois\\par}");
    Records.Edit();
    Edit(1, &Source, [&](TFormEditarDocRtf& e) {
        const auto block = [&e](int i) { return e.Document.Body().findBlockByNumber(i); };
        e.mDocRtf->setTextCursor(QTextCursor(block(1)));
        Fakes().Dialogs.ExpectDialog("DlgParagraphe", [](QDialog& d) {
            EXPECT_EQ(d.findChild<QComboBox*>("cbInterligne")->currentText(), "Simple");
            // "Exactement" takes a height in points, 9 here, and is stored as a negative number:
            // -180 twips. The multiple is stored in 240ths of a line instead, so 1.25 becomes 300
            // and the 480 of the loaded style reads "Double".
            d.findChild<QComboBox*>("cbInterligne")->setCurrentText("Exactement");
            d.findChild<QDoubleSpinBox*>("edInterligne")->setValue(9);
            d.findChild<QPushButton*>("BtnAceptar")->click();
        });
        e.TBItem56->trigger();
        EXPECT_TRUE(e.State.Modified());
        EXPECT_EQ(block(1).blockFormat().lineHeightType(), QTextBlockFormat::FixedHeight);

        e.mDocRtf->setTextCursor(QTextCursor(block(0)));
        Fakes().Dialogs.ExpectDialog("DlgEditerStyle", [](QDialog& d) {
            EXPECT_EQ(d.findChild<QComboBox*>("cbInterligne")->currentText(), "Double") << "the style's own";
            d.findChild<QComboBox*>("cbInterligne")->setCurrentText("Multiple");
            d.findChild<QDoubleSpinBox*>("edInterligne")->setValue(1.25);
            d.findChild<QPushButton*>("BtnAceptar")->click();
        });
        e.ChangeCurrentStyle->trigger();
        for (int i : {0, 2}) {
            EXPECT_EQ(block(i).blockFormat().lineHeightType(), QTextBlockFormat::ProportionalHeight) << i;
            // In the editor a multiple is a percentage, so 1.25 lines are 125. Both paragraphs of
            // the style change, although the cursor stood in the first.
            EXPECT_NEAR(block(i).blockFormat().lineHeight(), 125, 0.01) << i;
        }
        e.AccSaveExit->trigger();
    });
    const std::string stored = Stored();
    richtext::TRichDocument back;
    ASSERT_TRUE(back.LoadRtf(stored));
    ASSERT_EQ(back.Styles.size(), 1u);
    EXPECT_EQ(back.Styles[0].Para.LineSpacing, 300);
    EXPECT_TRUE(back.Styles[0].Para.LineMultiple);
    const richtext::TRtfContent content = back.ToContent();
    const auto para = [&](int i) { return std::get<richtext::TParagraph>(content.Body.at(i).Value); };
    EXPECT_EQ(para(0).LineSpacing, 300);
    EXPECT_EQ(para(1).LineSpacing, -180) << "exactly 9 pt";
    EXPECT_FALSE(para(1).LineMultiple);
    EXPECT_EQ(para(2).LineSpacing, 300);
    EXPECT_NE(stored.find("\\sl-180\\slmult0"), std::string::npos);
}

TEST_F(DocumentEditorWindow, TheStandardCommandsFormatTextListsAndTablesAndMoveByPage) {
    AddRecord("Dupont", "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\pard Un mot\\par\\pard Deux\\par"
                        "\\trowd\\cellx1500\\cellx3000 \\pard\\intbl A\\cell\\pard\\intbl B\\cell\\row "
                        "\\trowd\\cellx1500\\cellx3000 \\pard\\intbl C\\cell\\pard\\intbl D\\cell\\row "
                        "\\pard Fin\\par}");
    Records.Edit();
    Edit(1, &Source, [&](TFormEditarDocRtf& e) {
        TStandardCommands& c = *e.Commands;
        QTextDocument& body = e.Document.Body();
        const auto select = [&e, &body](int from, int to) {
            QTextCursor cursor(&body);
            cursor.setPosition(from);
            cursor.setPosition(to, QTextCursor::KeepAnchor);
            e.mDocRtf->setTextCursor(cursor);
        };
        // Find goes down from the cursor; "Deux" only when case does not matter.
        for (bool matchCase : {true, false})
            Fakes().Dialogs.ExpectDialog("FindDialog", [matchCase](QDialog& d) {
                // Two find dialogs are queued ahead, first with matching case and then without.
                // After a hit the dialog closes by itself; after a miss it stays open and is
                // rejected here.
                d.findChild<QLineEdit*>("FindText")->setText("DEUX");
                d.findChild<QCheckBox*>("MatchCase")->setChecked(matchCase);
                d.findChild<QPushButton*>("BtnFind")->click();
                if (d.isVisible()) d.reject();
            });
        c.AccFind->trigger();
        EXPECT_NE(Boxes.Shown.back().message.find("Le texte \"DEUX\"\rne se trouve pas"), std::string::npos);
        c.AccFind->trigger();
        EXPECT_EQ(e.mDocRtf->textCursor().selectedText(), "Deux");
        Fakes().Dialogs.ExpectDialog("DlgRemplacer", [](QDialog& d) {
            d.findChild<QLineEdit*>("edRechercher")->setText("Fin");
            d.findChild<QLineEdit*>("edRemplacerPar")->setText("Fin de la fin");
            d.findChild<QPushButton*>("BtnAceptar")->click();
        });
        // The replacement contains the searched word. Had the search gone on inside the new text
        // it would find "Fin" again, and the paragraph would grow.
        c.AccReplace->trigger();
        EXPECT_EQ(body.lastBlock().text(), "Fin de la fin") << "a replacement is not searched again";

        select(0, 2);  // "Un"
        EXPECT_FALSE(c.AccInsertRow->isEnabled()) << "table commands need a table";
        c.AccStrikeOut->trigger();
        c.AccSuperscript->trigger();
        emit c.FontSize->textActivated("14");
        // Neither a text nor 5000 is a usable size, so the 14 points set before must stay; they
        // are read back as 28 half points.
        emit c.FontSize->textActivated("x");
        emit c.FontSize->textActivated("5000");
        Fakes().Dialogs.ExpectDialog("DlgCouleurTexte", [](QDialog& d) {
            static_cast<QColorDialog&>(d).setCurrentColor(QColor("#008000"));
            d.accept();
        });
        c.AccFontColor->trigger();
        c.AccAlign[1]->trigger();
        EXPECT_TRUE(c.AccAlign[1]->isChecked());
        EXPECT_FALSE(c.AccAlign[0]->isChecked());
        EXPECT_TRUE(c.AccStrikeOut->isChecked());

        e.mDocRtf->setTextCursor(QTextCursor(body.findBlockByNumber(1)));
        c.AccBullets->trigger();
        ASSERT_NE(body.findBlockByNumber(1).textList(), nullptr);
        c.AccBullets->trigger();
        EXPECT_EQ(body.findBlockByNumber(1).textList(), nullptr) << "a second click takes the bullet off";
        // Two steps in and one out leave a single step, stored as an indent of 709 twips, which is
        // 1.25 cm.
        c.AccIndentMore->trigger();
        c.AccIndentMore->trigger();
        c.AccIndentLess->trigger();
        Fakes().Dialogs.ExpectDialog("DlgCouleurParagraphe", [](QDialog& d) {
            static_cast<QColorDialog&>(d).setCurrentColor(QColor("#ffeecc"));
            d.accept();
        });
        c.AccParagraphColor->trigger();

        // In the table: a row and a column more, two cells merged and split,
        // a column less, a row selected.
        QTextCursor inTable(&body);
        // The first capital "A" in the text stands in the table's first cell, as neither paragraph
        // before it has one. The table begins with 2 rows and 2 columns.
        inTable.setPosition(body.findBlock(body.toPlainText().indexOf("A")).position());
        e.mDocRtf->setTextCursor(inTable);
        ASSERT_TRUE(c.AccInsertRow->isEnabled());
        QTextTable* table = inTable.currentTable();
        c.AccInsertRow->trigger();
        c.AccInsertColumn->trigger();
        EXPECT_EQ(table->rows(), 3);
        EXPECT_EQ(table->columns(), 3);
        // The selection reaches from the first cell of the row into the second, so two cells are
        // combined, and splitting must give both back.
        select(table->cellAt(0, 0).firstPosition(), table->cellAt(0, 1).firstPosition());
        c.AccCombineCells->trigger();
        EXPECT_EQ(table->cellAt(0, 0).columnSpan(), 2);
        c.AccSplitCells->trigger();
        EXPECT_EQ(table->cellAt(0, 0).columnSpan(), 1);
        // The cell at column 2 marks the column that goes. Together with the row added earlier,
        // the stored table has 3 rows and 2 columns.
        e.mDocRtf->setTextCursor(table->cellAt(0, 2).firstCursorPosition());
        c.AccDeleteColumn->trigger();
        EXPECT_EQ(table->columns(), 2);
        e.mDocRtf->setTextCursor(table->cellAt(2, 0).firstCursorPosition());
        c.AccSelectRow->trigger();
        EXPECT_EQ(e.mDocRtf->textCursor().selectionStart(), table->cellAt(2, 0).firstPosition());
        EXPECT_EQ(e.mDocRtf->textCursor().selectionEnd(), table->cellAt(2, 1).lastPosition());
        e.AccSaveExit->trigger();
    });
    richtext::TRichDocument back;
    ASSERT_TRUE(back.LoadRtf(Stored()));
    const richtext::TRtfContent content = back.ToContent();
    const auto& first = std::get<richtext::TParagraph>(content.Body.at(0).Value);
    EXPECT_EQ(first.Align, richtext::TAlign::Center);
    ASSERT_GE(first.Runs.size(), 2u);
    EXPECT_EQ(first.Runs[0].Text, "Un");
    EXPECT_TRUE(first.Runs[0].Format.Strike);
    EXPECT_EQ(first.Runs[0].Format.VerticalAlign, 2);
    EXPECT_EQ(first.Runs[0].Format.HalfPoints, 28) << "sizes that are no sizes change nothing";
    EXPECT_EQ(first.Runs[0].Format.Color, richtext::TRgb(0x008000));
    // The selection covered "Un" alone, so the rest of the paragraph is a run of its own without
    // the formats. The alignment belongs to the paragraph and therefore applies to the whole of
    // it.
    EXPECT_FALSE(first.Runs[1].Format.Strike) << "only the selection";
    const auto& second = std::get<richtext::TParagraph>(content.Body.at(1).Value);
    EXPECT_EQ(second.ListStyle, richtext::lsNone);
    EXPECT_EQ(second.LeftIndent, 709);
    EXPECT_EQ(second.Shading, richtext::TRgb(0xFFEECC));
    EXPECT_EQ(first.Shading, std::nullopt);
    const auto& table = std::get<richtext::TTable>(content.Body.at(2).Value);
    EXPECT_EQ(table.Columns, 2);
    EXPECT_EQ(table.Rows.size(), 3u);

    // Read-only: nothing to format; the page commands move the cursor.
    AddRecord("Martin", PagedRtf(3));
    Records.Edit();
    Edit(0, &Source, [&](TFormEditarDocRtf& e) {
        for (QAction* a : {e.Commands->AccStrikeOut, e.Commands->AccAlign[2], e.Commands->AccBullets,
                           e.Commands->AccFontColor})
            EXPECT_FALSE(a->isEnabled()) << a->objectName().toStdString();
        EXPECT_FALSE(e.Commands->FontName->isEnabled());
        EXPECT_FALSE(e.Commands->AccReplace->isEnabled());
        EXPECT_TRUE(e.Commands->AccFind->isEnabled());
        // Two steps lead to the last page, index 2. The third has nowhere to go and must leave the
        // cursor there, so that one step back arrives at "Page 2".
        e.Commands->AccNextPage->trigger();
        e.Commands->AccNextPage->trigger();
        EXPECT_EQ(e.CurrentPage(), 2);
        e.Commands->AccNextPage->trigger();
        EXPECT_EQ(e.CurrentPage(), 2) << "no page after the last";
        e.Commands->AccPriorPage->trigger();
        EXPECT_EQ(e.CurrentPage(), 1);
        EXPECT_EQ(e.mDocRtf->textCursor().block().text(), "Page 2");
    });
    Records.Cancel();
}

TEST_F(DocumentEditorWindow, TheEditorsOwnTextsGiveShortTipsAndLongStatusTexts) {
    // Installs the French texts for the whole process, so they must be taken out again further
    // down.
    TranslationTable().Adopt(MakeTranslationTable(ReadTranslationSource(VESORA_FRENCH_TEXTS)));
    AddRecord("Dupont", PagedRtf(2));
    Records.Edit();
    Edit(1, &Source, [&](TFormEditarDocRtf& e) {
        struct Case {
            QAction* action;
            const char *tip, *status;
        } cases[] = {
            {e.AccBold, "Gras", "Mettre la sélection en gras"},
            {e.Commands->AccInsertRow, "Insérer une ligne", "Insérer une ligne sous la cellule"},
            {e.CreatePDFMenu, "Créer fichier PDF", "Enregistrer le document dans un fichier PDF"},
        };
        for (const Case& c : cases) {
            EXPECT_EQ(c.action->toolTip(), QString::fromUtf8(c.tip));
            EXPECT_EQ(c.action->statusTip(), QString::fromUtf8(c.status));
        }
        EXPECT_EQ(e.AccBold->text(), "Gras") << "captions stay";
        // Acts as if the mouse rested on the toolbar button: the action sends its status text to
        // the window, and panel 3 of the status bar has to show it.
        e.AccBold->showStatusText(e.Toolbars[7]);
        EXPECT_EQ(e.findChild<QLabel*>("StatusPanel3")->text(), "Mettre la sélection en gras");
        EXPECT_EQ(e.Commands->FontSize->toolTip(), "Taille");
        Fakes().Dialogs.ExpectDialog("FormEditarDocRtfPages", [](QDialog& d) {
            EXPECT_EQ(d.findChild<QLineEdit*>("edPages")->toolTip(), "Pages");
            EXPECT_EQ(d.findChild<QLineEdit*>("edPages")->statusTip(),
                      "Numéros et plages de pages séparés par des virgules");
            d.reject();
        });
        e.AccPrintPages->trigger();
    });
    Records.Cancel();
    // Removes the table for later tests and also prepares the last check, in which an editor
    // opened without one falls back to its design texts and shows no message.
    TranslationTable().Adopt(nullptr);
    // Without a table the design texts stay and nothing is said.
    Edit(1, nullptr, [&](TFormEditarDocRtf& e) { EXPECT_EQ(e.AccBold->statusTip(), "Gras"); });
    EXPECT_TRUE(Boxes.Shown.empty());
}

TEST_F(DocumentEditorWindow, CheckingTheSpellingAsTheDocumentOpensOrIsSwitchedIsNoChange) {
    // The spell checker's data goes to the temporary folder. The checker registered below is a
    // local object, so it is forgotten at the end before it is destroyed.
    UtilSistema::AppearanceSettings().DataFolderOverride = Folder.Path();
    TSpellChecker checker;
    Configurar_Corrector(&checker, 0, 0);
    AddRecord("Dupont", "{\\rtf1 Texte fautif zzqx\\par}");
    Records.Edit();
    Edit(1, &Source, [](TFormEditarDocRtf& e) {
        // The live check runs from the event loop, so events are processed before its effect is
        // judged. It puts underlines on the text, which the document could mistake for an edit.
        QCoreApplication::processEvents();
        ASSERT_TRUE(UtilSistema::IsLiveSpelling(e.mDocRtf));
        EXPECT_FALSE(e.State.Modified());
        EXPECT_FALSE(e.AccSaveExit->isEnabled());
        // Switched off and on from the Edition menu, still no change.
        ASSERT_TRUE(e.AccSpellAsYouGo->isVisible());
        EXPECT_TRUE(e.AccSpellAsYouGo->isChecked());
        e.AccSpellAsYouGo->trigger();
        EXPECT_FALSE(UtilSistema::IsLiveSpelling(e.mDocRtf));
        e.AccSpellAsYouGo->trigger();
        QCoreApplication::processEvents();
        EXPECT_TRUE(UtilSistema::IsLiveSpelling(e.mDocRtf));
        EXPECT_FALSE(e.State.Modified());
        // The counter-check: with the live spelling on, real typing has to be recognised as a
        // change, so ignoring the underlines must not go too far.
        Type(e, "x");
        QCoreApplication::processEvents();
        EXPECT_TRUE(e.State.Modified()) << "typing still is";
        e.State.ResetSaved();
    });
    Records.Cancel();
    AddRecord("Martin", "{\\rtf1 Texte\\par}");
    Records.Edit();
    Edit(0, &Source, [](TFormEditarDocRtf& e) {
        EXPECT_FALSE(e.AccSpellAsYouGo->isEnabled()) << "a read-only document is never checked";
        EXPECT_FALSE(UtilSistema::IsLiveSpelling(e.mDocRtf));
    });
    Records.Cancel();
    ForgetSpellChecker();
    UtilSistema::AppearanceSettings().DataFolderOverride.clear();
}

TEST_F(DocumentEditorWindow, TheThesaurusReplacesTheWordAtTheCursorByTheChosenSynonym) {
    // Remembers the folder list and puts it back in its destructor, so it is restored even if an
    // assertion leaves the test early.
    struct TRestore {
        std::vector<std::string> folders = ThesaurusSystemFolders();
        ~TRestore() { ThesaurusSystemFolders() = folders; }
    } restore;
    testing::WriteThesaurus(Folder.Path() + "/th_fr_FR_v2",
                            {{"abri", {"(Nom)|refuge|asile|cabane (familier)", "(Verbe)|abriter"}}});
    ThesaurusSystemFolders() = {Folder.Path()};
    AddRecord("Dupont", "{\\rtf1 Un Abri s\\'fbr\\par}");
    Records.Edit();
    Edit(1, &Source, [this](TFormEditarDocRtf& e) {
        QAction* thesaurus = e.findChild<QAction*>("AccThesaurus");
        ASSERT_NE(thesaurus, nullptr);
        ASSERT_TRUE(thesaurus->isEnabled());
        QTextCursor c = e.mDocRtf->textCursor();
        // In "Un Abri sûr" the word "Abri" takes the positions 3 to 6, so 5 lies in its middle and
        // nothing is selected; the command has to find the word's limits itself.
        c.setPosition(5);  // inside "Abri"
        e.mDocRtf->setTextCursor(c);
        // Cancelled, the text stays as it was.
        Fakes().Dialogs.ExpectDialog("DlgSynonymes", [](QDialog& d) {
            auto* list = d.findChild<QListWidget*>("ListeSynonymes");
            list->setCurrentRow(2);
            d.reject();
        });
        thesaurus->trigger();
        EXPECT_EQ(e.mDocRtf->toPlainText(), QString::fromUtf8("Un Abri sûr"));
        EXPECT_FALSE(e.State.Modified());
        // Each meaning's kind heads its synonyms and cannot be chosen.
        std::vector<QString> offered;
        bool headChosen = true;
        Fakes().Dialogs.ExpectDialog("DlgSynonymes", [&](QDialog& d) {
            auto* list = d.findChild<QListWidget*>("ListeSynonymes");
            auto* replace = d.findChild<QPushButton*>("BtnRemplacer");
            for (int i = 0; i < list->count(); ++i) offered.push_back(list->item(i)->text().trimmed());
            // Row 0 is the heading "(Nom)", for which the button must be off. Row 3 is "cabane
            // (familier)": its note is dropped and it takes the capital of "Abri".
            list->setCurrentRow(0);
            headChosen = replace->isEnabled();
            list->setCurrentRow(3);
            replace->click();
        });
        thesaurus->trigger();
        EXPECT_EQ(offered, (std::vector<QString>{"(Nom)", "refuge", "asile", "cabane (familier)", "(Verbe)",
                                                 "abriter"}));
        EXPECT_FALSE(headChosen);
        EXPECT_EQ(e.mDocRtf->toPlainText(), QString::fromUtf8("Un Cabane sûr"))
            << "the note goes and the capital stays";
        EXPECT_TRUE(e.State.Modified());
        // A word the thesaurus lacks is said so, and nothing changes.
        c.setPosition(12);
        e.mDocRtf->setTextCursor(c);
        thesaurus->trigger();
        ASSERT_FALSE(Boxes.Shown.empty());
        EXPECT_EQ(Boxes.Shown.back().message, "Aucun synonyme trouvé pour \"sûr\".");
        // Without a thesaurus installed the command says so and changes nothing.
        ThesaurusSystemFolders() = {Folder.Path() + "/absent"};
        c.setPosition(5);
        e.mDocRtf->setTextCursor(c);
        // The earlier message is cleared so that the count of one belongs to this trigger alone.
        Boxes.Shown.clear();
        thesaurus->trigger();
        ASSERT_EQ(Boxes.Shown.size(), 1u);
        EXPECT_EQ(Boxes.Shown[0].message, "Aucun dictionnaire des synonymes n'est installé.");
        EXPECT_EQ(e.mDocRtf->toPlainText(), QString::fromUtf8("Un Cabane sûr"));
        e.AccSaveExit->trigger();
    }, true);
    richtext::TRichDocument stored;
    ASSERT_TRUE(LoadStoredDocument(stored, Stored()));
    EXPECT_EQ(stored.Body().toPlainText(), QString::fromUtf8("Un Cabane sûr"));
    // A read-only document offers no synonyms.
    AddRecord("Martin", "{\\rtf1 abri\\par}");
    Records.Edit();
    Edit(0, &Source, [](TFormEditarDocRtf& e) {
        EXPECT_FALSE(e.findChild<QAction*>("AccThesaurus")->isEnabled());
    });
    Records.Cancel();
}

// The white run of a viewport row around x: its left and right ends.
std::pair<int, int> WhiteRun(const QImage& image, int x, int y) {
    // Near-white counts as white, and a place outside the picture does not, so the walk stops at
    // the picture's edges. Both ends returned belong to the run, so its width is right - left + 1.
    const auto white = [&](int at) { return at >= 0 && at < image.width() && qGray(image.pixel(at, y)) > 250; };
    int left = x, right = x;
    while (white(left - 1)) --left;
    while (white(right + 1)) ++right;
    return {left, right};
}

TEST_F(DocumentEditorWindow, ThePageViewShowsThePrintedPagesAndTheZoomScalesThem) {
    // Lines that flow over several pages on their own, and a page break.
    std::string rtf = "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}{\\header ENTETE\\par}\\f0\\fs22 ";
    for (int line = 1; line <= 90; ++line) rtf += "Ligne " + std::to_string(line) + "\\par ";
    rtf += "\\page Fin\\par}";
    AddRecord("Dupont", rtf);
    Records.Edit();
    Edit(1, &Source, [&](TFormEditarDocRtf& e) {
        ASSERT_TRUE(e.AccFullPageLayout->isChecked()) << "the page view is the default";
        // A wide window keeps the whole sheet and some ground beside it visible. The clock is then
        // moved so that the delayed page count is in the status bar.
        e.resize(1400, 1000);  // room for a whole sheet's width at 100 %
        QCoreApplication::sendPostedEvents();
        Fakes().Clock.Advance(1000);
        const auto panel = [&e](int i) {
            return e.StatusBar1->findChild<QLabel*>(QString("StatusPanel%1").arg(i))->text().toStdString();
        };

        // The view breaks the body into the pages the printer fills.
        const std::string pdf = Folder / "pages.pdf";
        e.PrinterOutputFile = pdf;
        e.AccPrint->trigger();
        const int printed = PdfPageCount(pdf);
        EXPECT_GE(printed, 3);
        // The view's own page breaks must agree with the printed ones, or a user would see text on
        // another page than it is printed on.
        EXPECT_EQ(e.ViewPageCount(), printed);
        EXPECT_EQ(panel(2), "1/" + std::to_string(printed));

        // Each page is a white sheet on a grey ground, drawn to the zoom.
        const auto sheetWidth = [&e] {
            const QRect sheet = e.PageInView(0);
            const QImage view = e.mDocRtf->viewport()->grab().toImage();
            // Four pixels below the sheet's edge there is nothing but paper, so the white run
            // across this row is as wide as the sheet.
            const int y = sheet.top() + 4;  // in the top margin, above the header
            EXPECT_LT(qGray(view.pixel(std::max(0, sheet.left() - 6), y)), 200) << "grey ground beside the sheet";
            const auto [left, right] = WhiteRun(view, sheet.center().x(), y);
            return right - left + 1;
        };
        const int full = sheetWidth();
        // Paper is measured in twips, 15 to a pixel at 96 per inch: 11906 / 15 is about 794
        // pixels. Five steps of the zoom take it from 100 to 50 %, half that width.
        EXPECT_NEAR(full, 11906 / 15.0, 3) << "an A4 sheet at 100 %";
        for (int i = 0; i < 5; ++i) e.AccZoomOut->trigger();
        EXPECT_EQ(panel(0), "50%");
        EXPECT_NEAR(sheetWidth(), full / 2.0, 2);
        {
            // The ruler measures the sheet: its ticks start at the paper's edge, a centimetre apart at the zoom.
            const QImage ruler = e.WPHRuler->grab().toImage();
            std::vector<int> ticks;
            // Every tick reaches the ruler's bottom row, so dark pixels there give the ticks'
            // places. Two intervals at half size are 2 * 96 / 2.54 * 0.5, about 37.8 pixels.
            for (int x = 0; x < ruler.width(); ++x)
                if (qGray(ruler.pixel(x, ruler.height() - 1)) < 100) ticks.push_back(x);
            const QPoint sheet = e.mDocRtf->viewport()->mapTo(e.WPHRuler->parentWidget(), e.PageInView(0).topLeft());
            ASSERT_GE(ticks.size(), 3u);
            EXPECT_NEAR(ticks[0], sheet.x() - e.WPHRuler->x(), 1);
            EXPECT_NEAR(ticks[2] - ticks[0], 2 * 96 / 2.54 * 0.5, 1.5);
        }
        e.AccZoomWidth->trigger();
        // Fitting the width leaves 32 unscaled pixels of ground beside the sheet. The sheet's
        // shown width is enlarged in the ratio 826 to 794 to include them, and the result must
        // fill the view.
        const double widthShown = e.PageInView(0).width() * (11906 / 15.0 + 32) / (11906 / 15.0);
        EXPECT_LE(widthShown, e.mDocRtf->viewport()->width() + 1) << "the page width fills the view";
        EXPECT_GT(widthShown, e.mDocRtf->viewport()->width() * 0.98);
        e.resize(1000, 1000);
        QCoreApplication::sendPostedEvents();
        // The fitted zoom is a mode and not a single calculation, so a narrower window must change
        // it. The status bar has to show the new percentage.
        EXPECT_NEAR(e.PageInView(0).width() * (11906 / 15.0 + 32) / (11906 / 15.0), e.mDocRtf->viewport()->width(),
                    e.mDocRtf->viewport()->width() * 0.02)
            << "and follows the window's width";
        EXPECT_EQ(panel(0), std::to_string(e.Zoom()) + "%");
        e.AccZoom100->trigger();
        EXPECT_NEAR(sheetWidth(), full, 1);

        // The header shows on the sheets in the full page layout only.
        const auto headerInk = [&e] {
            const QRect sheet = e.PageInView(0);
            const QImage view = e.mDocRtf->viewport()->grab().toImage();
            int ink = 0;
            // Counts dark pixels in a strip of the top margin where the header is drawn, beginning
            // about at the left text margin. It holds for a zoom of 100 %, which was just set.
            for (int y = sheet.top() + 48; y < sheet.top() + 90; ++y)
                for (int x = sheet.left() + 125; x < sheet.left() + 260; ++x) ink += qGray(view.pixel(x, y)) < 200;
            return ink;
        };
        EXPECT_GT(headerInk(), 10);
        e.AccPageLayout->trigger();
        EXPECT_EQ(headerInk(), 0);
        EXPECT_EQ(e.ViewPageCount(), printed);
        EXPECT_FALSE(e.State.Modified()) << "changing the view changes nothing in the document";

        // Clicks, selection and typing go where the zoomed page shows them.
        for (int i = 0; i < 5; ++i) e.AccZoomOut->trigger();
        // Scrolls until the second sheet starts 10 pixels below the view's top, still at 50 %.
        e.mDocRtf->verticalScrollBar()->setValue(e.mDocRtf->verticalScrollBar()->value() + e.PageInView(1).top() - 10);
        const QRect second = e.PageInView(1);
        ASSERT_GE(second.top(), 0);
        // Aims at the first word of that sheet: margins of 1880 and 1440 twips in pixels, a few
        // pixels further to be inside the letters, all halved for the zoom.
        const QPointF onFirstLine(second.left() + (1880 / 15.0 + 4) * 0.5, second.top() + (1440 / 15.0 + 8) * 0.5);
        QWidget* viewport = e.mDocRtf->viewport();
        QMouseEvent click(QEvent::MouseButtonDblClick, onFirstLine, viewport->mapToGlobal(onFirstLine), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(viewport, &click);
        const QTextBlock chosen = e.mDocRtf->textCursor().block();
        EXPECT_EQ(e.mDocRtf->textCursor().selectedText(), "Ligne");
        EXPECT_EQ(e.CurrentPage(), 1);
        EXPECT_TRUE(chosen.text().startsWith("Ligne ")) << chosen.text().toStdString();
        // The double click selected "Ligne", and the typed letter replaces it. The paragraph then
        // starts with "L ", which shows that mouse and keyboard work on the place that is drawn
        // there.
        QKeyEvent key(QEvent::KeyPress, Qt::Key_L, Qt::NoModifier, "L");
        QCoreApplication::sendEvent(e.mDocRtf, &key);
        EXPECT_EQ(chosen.text().left(2).toStdString(), "L ");
        EXPECT_TRUE(e.State.Modified());
        Fakes().Clock.Advance(1000);
        EXPECT_EQ(panel(2), "2/" + std::to_string(printed));

        // The normal layout with page breaks marks where each printed page starts.
        e.AccZoom100->trigger();
        const auto breakInk = [&e] {
            // Finds the first paragraph of the second printed page and scrolls it to 50 pixels
            // below the top. The row at its upper edge is where the break is drawn, across at
            // least 50 of the 300 columns examined.
            QTextBlock second = e.Document.Body().begin();
            while (second.isValid() && e.Pages().PageOfBlock(second.blockNumber()) < 1) second = second.next();
            const QRectF at = e.Document.Body().documentLayout()->blockBoundingRect(second);
            e.mDocRtf->verticalScrollBar()->setValue(int(at.top()) - 50);
            const int y = int(at.top()) - e.mDocRtf->verticalScrollBar()->value();
            const QImage view = e.mDocRtf->viewport()->grab().toImage();
            int ink = 0;
            for (int x = 0; x < 300; ++x) ink += qGray(view.pixel(x, y)) < 250;
            return ink;
        };
        e.AccNormalWithPageBreak->trigger();
        // The normal layouts draw no sheets, so there are no view pages to count; the breaks come
        // from the printed pages instead.
        EXPECT_EQ(e.ViewPageCount(), 0);
        EXPECT_GT(breakInk(), 50);
        e.AccNormalLayout->trigger();
        EXPECT_LT(breakInk(), 10) << "no line across the view";
        EXPECT_EQ(chosen.text().left(2).toStdString(), "L ");
        e.AccSaveExit->trigger();
    });
    richtext::TRichDocument back;
    ASSERT_TRUE(back.LoadRtf(Stored()));
    EXPECT_NE(back.Body().toPlainText().indexOf("\nL "), -1) << "the typed letter is stored";
}

// A picture of one colour as PNG, in the hex a document stores it in.
std::string PngHex(int width, int height, QColor color) {
    // Makes the picture in memory and returns its PNG bytes in hex, ready to be put behind
    // \\pngblip.
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(color);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png.toHex().toStdString();
}

// The page fields of a body: (position, instruction) in document order.
std::vector<std::pair<int, QString>> FieldRuns(const QTextDocument& document) {
    // A field is an ordinary run that carries its instruction as a property. The position is that
    // of its first character, which is what ShownText is asked with.
    std::vector<std::pair<int, QString>> out;
    for (QTextBlock b = document.begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it)
            if (const QString i = it.fragment().charFormat().stringProperty(richtext::kFieldInstruction); !i.isEmpty())
                out.emplace_back(it.fragment().position(), i);
    return out;
}

TEST_F(DocumentEditorWindow, PageFieldsShowTheirOwnPagesNumberInTheViewAsPrintingDoes) {
    AddRecord("Dupont", PagedRtf(3));
    Records.Edit();
    Edit(1, &Source, [&](TFormEditarDocRtf& e) {
        e.resize(1400, 1000);
        QCoreApplication::sendPostedEvents();
        // The footer counts 3 pages; "2/3" typed on page 2; then a page break
        // ahead moves it to page 3 of 4.
        e.AccEditFooter->trigger();
        e.AccNumbers[3]->trigger();
        e.AccEditBody->trigger();
        e.mDocRtf->setTextCursor(QTextCursor(e.Document.Body().findBlockByNumber(1)));
        // Types page, slash and count before "Page 2". The stored digits are "2/3", which the page
        // break added at the start makes outdated: the place is now page 3 of 4.
        e.AccNumbers[0]->trigger();
        Type(e, "/");
        e.AccNumbers[3]->trigger();
        e.mDocRtf->setTextCursor(QTextCursor(&e.Document.Body()));
        e.AccPageBreak->trigger();
        Fakes().Clock.Advance(1000);
        const auto fields = FieldRuns(e.Document.Body());
        ASSERT_EQ(fields.size(), 2u);
        const int page = fields[0].first, count = fields[1].first;
        // Moving to another page does not rewrite the text. The right number is worked out for
        // drawing and printing, so a changed layout does not by itself edit the document.
        EXPECT_NE(e.Document.Body().toPlainText().indexOf("2/3Page 2"), -1) << "the stored text is left as it was";

        const std::string pdf = Folder / "numeros.pdf";
        e.PrinterOutputFile = pdf;
        e.AccPrint->trigger();
        ASSERT_EQ(PdfPageCount(pdf), 4);
        EXPECT_NE(CommandOutput("pdftotext -f 3 -l 3 '" + pdf + "' -").find("3/4Page 2"), std::string::npos);

        struct Case {
            QAction* layout;
            int zoomOuts;
        };
        // Goes through the four layouts at different zooms. The numbers shown depend on the
        // printed pages and must be the same in each, also in those that draw no sheets.
        for (const Case& c : {Case{e.AccFullPageLayout, 0}, Case{e.AccPageLayout, 5}, Case{e.AccNormalLayout, 0},
                              Case{e.AccNormalWithPageBreak, 3}}) {
            c.layout->trigger();
            e.AccZoom100->trigger();
            for (int i = 0; i < c.zoomOuts; ++i) e.AccZoomOut->trigger();
            EXPECT_EQ(e.ShownText(page), "3") << c.layout->text().toStdString();
            EXPECT_EQ(e.ShownText(count), "4") << c.layout->text().toStdString();
        }
        e.AccEditFooter->trigger();
        EXPECT_EQ(e.Document.Footer().toPlainText(), "3");
        // The footer's text still reads "3" as it was stored, while "4" is displayed. Its field is
        // the first character, hence position 0.
        EXPECT_EQ(e.ShownText(0), "4") << "the footer edited on its own counts the pages too";
        e.AccEditBody->trigger();
        // Drawn in place of the stored number: the sheet shows the run as it
        // would show a document storing 3 there.
        e.AccFullPageLayout->trigger();
        e.AccZoom100->trigger();
        QTextCursor at(&e.Document.Body());
        at.setPosition(page);
        e.mDocRtf->setTextCursor(at);
        QCoreApplication::sendPostedEvents();
        // The digit's own pixels, short of where the "/" after it leans in.
        const QRect run = e.CursorInView().adjusted(1, 0, 7, 0);
        const QImage shown = e.mDocRtf->viewport()->grab(run).toImage();
        EXPECT_FALSE(shown.isNull());
        at.setPosition(page + 1, QTextCursor::KeepAnchor);
        EXPECT_EQ(at.selectedText(), "2");
        // Replaces the stored digit and keeps its format, and with it the field property. The
        // picture must not change by a single pixel, so the drawn number has the font and place
        // that stored text would have.
        at.insertText("3", at.charFormat());
        QCoreApplication::sendPostedEvents();
        EXPECT_EQ(e.mDocRtf->viewport()->grab(run).toImage(), shown) << "the view shows 3 where 2 was stored";
        e.AccSaveExit->trigger();
    });
}

TEST_F(DocumentEditorWindow, AParagraphsPictureStandsAtItsLeftEdgeWithTheTextBesideIt) {
    // A 120 x 160 pixel picture inside a paragraph of several lines.
    std::string text;
    // Enough words to fill lines beside the picture and several below it. The picture's goal size
    // of 1800 x 2400 twips is 120 x 160 pixels, or 90 x 120 points in print.
    for (int w = 1; w <= 150; ++w) text += " w" + std::to_string(w);
    AddRecord("Dupont", "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0\\fs22 Avant\\par Debut{\\pict\\pngblip\\picwgoal1800\\pichgoal2400 " +
                            PngHex(120, 160, Qt::darkGreen) + "}" + text + "\\par}");
    Records.Edit();
    // Where the paragraph's lines start, relative to the paragraph.
    const auto lineStarts = [](const QTextDocument& document) {
        const QTextBlock block = document.findBlockByNumber(1);
        std::vector<QPointF> starts;
        for (int i = 0; i < block.layout()->lineCount(); ++i) {
            const QTextLine line = block.layout()->lineAt(i);
            // The picture's own place in the line is not text.
            const int first = block.text().at(line.textStart()) == QChar::ObjectReplacementCharacter ? line.textStart() + 1
                                                                                                   : line.textStart();
            starts.emplace_back(line.cursorToX(first), line.y());
        }
        return starts;
    };
    // The printed words of the first page: text, left, top and bottom in points.
    struct TWord {
        std::string Text;
        double X, Top, Bottom;
    };
    // Prints, then reads the words with their boxes from the first page. pdftotext writes one word
    // per line with its limits as attributes; other lines are passed over.
    const auto pdfWords = [&](TFormEditarDocRtf& e) {
        const std::string pdf = Folder / "image.pdf";
        e.PrinterOutputFile = pdf;
        e.AccPrint->trigger();
        std::istringstream lines(CommandOutput("pdftotext -f 1 -l 1 -bbox '" + pdf + "' -"));
        std::vector<TWord> words;
        for (std::string line; std::getline(lines, line);) {
            const auto value = [&line](const char* name) {
                // Jumps over the attribute's name and the two characters =\" after it; atof stops
                // at the closing quote by itself.
                return std::atof(line.c_str() + line.find(std::string(name) + "=\"") + std::strlen(name) + 2);
            };
            const auto open = line.find("\">"), close = line.find("</word>");
            if (line.find("<word ") == std::string::npos || open == std::string::npos || close == std::string::npos)
                continue;
            words.push_back({line.substr(open + 2, close - open - 2), value("xMin"), value("yMin"), value("yMax")});
        }
        return words;
    };
    Edit(1, &Source, [&](TFormEditarDocRtf& e) {
        std::vector<QPointF> inLine = lineStarts(e.Document.Body());
        ASSERT_GE(inLine.size(), 3u);
        // As a character the picture makes just its own line tall, so the second line starts at
        // the left margin again. This is the state before the change of anchor.
        EXPECT_LT(inLine[1].x(), 10) << "in the line, the text below the picture's line starts at the left";

        QTextCursor c(e.Document.Body().findBlockByNumber(1));
        // "Debut" has 5 letters, so the cursor stands right before the picture.
        c.setPosition(c.position() + 5);
        e.mDocRtf->setTextCursor(c);
        ASSERT_TRUE(e.GraphicOptions->isEnabled());
        Fakes().Dialogs.ExpectDialog("DlgOptionsImage", [&](QDialog& d) {
            d.findChild<QRadioButton*>("rbLierParagraphe")->setChecked(true);
            d.findChild<QPushButton*>("BtnAceptar")->click();
        });
        e.GraphicOptions->trigger();
        const QTextBlock paragraph = e.Document.Body().findBlockByNumber(1);
        EXPECT_TRUE(paragraph.text().startsWith(QString(QChar::ObjectReplacementCharacter) + "Debut w1"))
            << "the picture goes to its paragraph's start";
        const std::vector<QPointF> beside = lineStarts(e.Document.Body());
        ASSERT_GE(beside.size(), 4u);
        // The picture is 160 pixels high. Lines that start above 140 are certainly beside it, so
        // the limit leaves out the one that could begin near its lower edge.
        for (std::size_t i = 0; i < beside.size() && beside[i].y() < 140; ++i)
            EXPECT_GE(beside[i].x(), 120) << "line " << i << " flows beside the picture";
        EXPECT_LT(beside[0].y(), 5) << "the first line stands at the picture's top";
        EXPECT_LT(beside.back().x(), 10) << "below the picture the text takes the whole width";

        // Printing places it the same way: no word of the picture's height
        // left of it, the paragraph's first word at the picture's top.
        const std::vector<TWord> words = pdfWords(e);
        ASSERT_GE(words.size(), 10u);
        ASSERT_EQ(words[0].Text, "Avant");
        EXPECT_NEAR(words[0].X, 94, 2) << "the left margin";
        // The bottom of the word "Avant" is taken as the top of the paragraph below it. Distances
        // in the PDF are points, so the picture ends about 120 below this line.
        const double top = words[0].Bottom;  // the paragraph's top, in points
        int besideCount = 0;
        for (const TWord& word : words)
            if (word.Text != "Avant" && word.Top < top + 110) {
                // The left margin of 1880 twips is 94 points and the picture is 90 wide; one point
                // is allowed for rounding. At least ten words must fall in that region, or the
                // check would say nothing.
                EXPECT_GE(word.X, 94 + 90 - 1) << word.Text << " beside the 90-point picture";
                ++besideCount;
            }
        EXPECT_GE(besideCount, 10);
        const auto debut = std::find_if(words.begin(), words.end(), [](const TWord& w) { return w.Text == "Debut"; });
        ASSERT_NE(debut, words.end());
        EXPECT_LT(debut->Top, top + 6) << "the first line at the picture's top";
        e.AccSaveExit->trigger();
    });
    EXPECT_NE(Stored().find("{\\*\\vesoraanchor}"), std::string::npos);
    Edit(0, &Source, [&](TFormEditarDocRtf& e) {
        const std::vector<QPointF> read = lineStarts(e.Document.Body());
        ASSERT_GE(read.size(), 2u);
        EXPECT_GE(read[1].x(), 120) << "read back, it still stands beside the text";
    });
    Records.Edit();
    Edit(1, &Source, [&](TFormEditarDocRtf& e) {
        e.mDocRtf->setTextCursor(QTextCursor(e.Document.Body().findBlockByNumber(1)));
        Fakes().Dialogs.ExpectDialog("DlgOptionsImage", [&](QDialog& d) {
            d.findChild<QRadioButton*>("rbLierCaractere")->setChecked(true);
            d.findChild<QPushButton*>("BtnAceptar")->click();
        });
        // The picture moved to the paragraph's start when it was anchored, so the cursor at the
        // start has it right after it. Back in the line it makes the first line tall, and the
        // second begins 150 pixels or more below.
        e.GraphicOptions->trigger();
        const std::vector<QPointF> back = lineStarts(e.Document.Body());
        EXPECT_LT(back[1].x(), 10) << "anchored to the character it is in the line again";
        EXPECT_GE(back[1].y(), 150);
        e.AccSaveExit->trigger();
    });
}

TEST_F(DocumentEditorWindow, ThePageViewPagesDropsAndBlinksWhereItShowsTheText) {
    std::string rtf = "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0\\fs22 ";
    for (int line = 1; line <= 150; ++line) rtf += "Ligne " + std::to_string(line) + "\\par ";
    AddRecord("Dupont", rtf + "}");
    Records.Edit();
    Edit(1, &Source, [&](TFormEditarDocRtf& e) {
        e.resize(1400, 1000);
        QCoreApplication::sendPostedEvents();
        Fakes().Clock.Advance(1000);
        QScrollBar* bar = e.mDocRtf->verticalScrollBar();
        QWidget* viewport = e.mDocRtf->viewport();
        // Sends the key to the edit widget and then delivers posted events, so that the scrolling
        // it causes is finished before the view is read.
        const auto key = [&e](int code, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
            QKeyEvent press(QEvent::KeyPress, code, modifiers);
            QCoreApplication::sendEvent(e.mDocRtf, &press);
            QCoreApplication::sendPostedEvents();
        };

        // Page Down moves the view by its height and the cursor with it, at
        // any zoom; Page Up comes back; Shift selects.
        for (int zoomOuts : {0, 5}) {
            // At 100 and at 50 % the cursor must keep its height in the view after a page down,
            // within one line scaled by the zoom. The view moves by exactly its own height.
            e.AccZoom100->trigger();
            for (int i = 0; i < zoomOuts; ++i) e.AccZoomOut->trigger();
            e.mDocRtf->setTextCursor(QTextCursor(&e.Document.Body()));
            bar->setValue(0);
            QCoreApplication::sendPostedEvents();
            const QRect before = e.CursorInView();
            key(Qt::Key_PageDown);
            EXPECT_EQ(bar->value(), viewport->height()) << "zoom " << e.Zoom();
            EXPECT_NEAR(e.CursorInView().top(), before.top(), 20 * e.Zoom() / 100.0) << "zoom " << e.Zoom();
            EXPECT_GT(e.mDocRtf->textCursor().blockNumber(), 10);
            key(Qt::Key_PageUp);
            EXPECT_EQ(bar->value(), 0);
            EXPECT_EQ(e.mDocRtf->textCursor().blockNumber(), 0);
            key(Qt::Key_PageDown, Qt::ShiftModifier);
            EXPECT_TRUE(e.mDocRtf->textCursor().selectedText().startsWith("Ligne 1"));
        }

        // A drop at 50 % lands on the word the second sheet shows there.
        bar->setValue(bar->value() + e.PageInView(1).top() - 10);
        const QRect second = e.PageInView(1);
        const QPointF onFirstLine(second.left() + (1880 / 15.0 + 2) * 0.5, second.top() + (1440 / 15.0 + 8) * 0.5);
        // A drop is preceded by an enter and a move, as in a real drag. The move must be accepted;
        // a widget that refuses it would not get the drop from a real drag.
        const auto dropHere = [&](const QMimeData& data) {
            QDragEnterEvent enter(onFirstLine.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(viewport, &enter);
            QDragMoveEvent move(onFirstLine.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(viewport, &move);
            EXPECT_TRUE(move.isAccepted());
            QDropEvent drop(onFirstLine, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(viewport, &drop);
        };
        QMimeData dropped;
        dropped.setText("Glissé ");
        dropHere(dropped);
        const QTextBlock landed = e.mDocRtf->textCursor().block();
        EXPECT_TRUE(landed.text().startsWith("Glissé Ligne ")) << landed.text().toStdString();
        EXPECT_EQ(e.Pages().PageOfBlock(landed.blockNumber()), 1);
        EXPECT_TRUE(e.State.Modified());

        // Files dropped there go in whole: a picture kept in the document and
        // a document's text; a file of another kind is refused.
        const std::string png = Folder / "plan.png", note = Folder / "note.rtf", other = Folder / "donnees.bin";
        QImage red(30, 20, QImage::Format_RGB32);
        red.fill(Qt::red);
        ASSERT_TRUE(red.save(QString::fromStdString(png), "PNG"));
        std::ofstream(note) << "{\\rtf1\\ansi Note {\\b jointe}}";
        std::ofstream(other) << "0123";
        QMimeData files;
        // Two files in one drop are inserted in their order at the same place, before the text
        // dropped earlier.
        files.setUrls({QUrl::fromLocalFile(QString::fromStdString(png)), QUrl::fromLocalFile(QString::fromStdString(note))});
        dropHere(files);
        const QString withFiles = landed.text();
        EXPECT_TRUE(withFiles.startsWith(QString(QChar::ObjectReplacementCharacter) + "Note jointeGlissé Ligne "))
            << withFiles.toStdString();
        QTextCursor picture(landed);
        picture.movePosition(QTextCursor::NextCharacter);
        const QTextImageFormat image = picture.charFormat().toImageFormat();
        EXPECT_EQ(image.property(richtext::kPictureBytes).toByteArray(), QByteArray::fromStdString(ReadFile(png)));
        QTextCursor bold(landed);
        // The picture and "Note " take 6 characters, so position 7 is behind the "j" of "jointe".
        // The cursor reports the format of the character before it, which has to be bold.
        bold.setPosition(landed.position() + 7);
        EXPECT_TRUE(bold.charFormat().fontWeight() == QFont::Bold) << "the document's formats come along";
        QMimeData unknown;
        unknown.setUrls({QUrl::fromLocalFile(QString::fromStdString(other))});
        // The refused file leads to a message and leaves the text as it was, so the undo below
        // takes back the drop of the two files.
        dropHere(unknown);
        EXPECT_NE(Boxes.Shown.back().message.find("ni une image ni un document"), std::string::npos);
        EXPECT_EQ(landed.text(), withFiles);
        e.mDocRtf->undo();
        EXPECT_TRUE(landed.text().startsWith("Glissé Ligne ")) << "one step undoes the files' drop";

        // The cursor blinks in the page view: shown, hidden half the flash
        // time later, shown again at once on a key.
        e.AccZoom100->trigger();
        e.activateWindow();
        QApplication::setActiveWindow(&e);
        e.mDocRtf->setFocus();
        QCoreApplication::sendPostedEvents();
        ASSERT_TRUE(e.mDocRtf->hasFocus());
        const auto cursorInk = [&e] {
            // Counts dark pixels in three columns around the cursor's place. The first and last
            // rows are left out, so a neighbour's line cannot be counted.
            const QImage view = e.mDocRtf->viewport()->grab().toImage();
            const QRect at = e.CursorInView();
            int ink = 0;
            for (int y = at.top() + 1; y < at.bottom(); ++y)
                for (int x = at.left() - 1; x <= at.left() + 1; ++x) ink += qGray(view.pixel(x, y)) < 128;
            return ink;
        };
        // Spaces at the line's end: no letter beside the cursor.
        e.mDocRtf->moveCursor(QTextCursor::EndOfBlock);
        Type(e, "    ");
        EXPECT_TRUE(e.CursorShown());
        EXPECT_GT(cursorInk(), 2);
        // cursorFlashTime covers a whole cycle, one half shown and one half hidden. Half of it
        // therefore turns the cursor off, and the next half turns it on again.
        Fakes().Clock.Advance(QApplication::cursorFlashTime() / 2);
        EXPECT_FALSE(e.CursorShown());
        EXPECT_EQ(cursorInk(), 0);
        Fakes().Clock.Advance(QApplication::cursorFlashTime() / 2);
        EXPECT_TRUE(e.CursorShown());
        // Hides the cursor once more, so that the key pressed next has something to bring back: it
        // must be visible at once and not at the next turn.
        Fakes().Clock.Advance(QApplication::cursorFlashTime() / 2);
        key(Qt::Key_Left);
        EXPECT_TRUE(e.CursorShown());

        // The normal layouts start the text 2 pixels from the view's edge.
        e.AccNormalLayout->trigger();
        e.AccZoom100->trigger();
        e.mDocRtf->setTextCursor(QTextCursor(&e.Document.Body()));
        e.mDocRtf->horizontalScrollBar()->setValue(0);
        QCoreApplication::sendPostedEvents();
        EXPECT_EQ(e.CursorInView().left(), 2);
        const QImage view = viewport->grab().toImage();
        int firstInk = view.width();
        // Finds the leftmost dark column of the first line. The inner loop runs up to the best
        // column so far, so each row can only improve it.
        for (int y = e.CursorInView().top(); y <= e.CursorInView().bottom(); ++y)
            for (int x = 0; x < firstInk; ++x)
                if (qGray(view.pixel(x, y)) < 128) firstInk = x;
        EXPECT_GE(firstInk, 2);
        EXPECT_LT(firstInk, 5) << "the L of the first line, 2 pixels from the edge";
        e.AccSaveExit->trigger();
    });
}

// The page layout with a header, a table and a picture beside its text, as
// a person sees it. With VESORA_SCREENSHOT_DIR set, pictures of the window
// in the full page layout, at 50 % and in the normal layout are saved there.
TEST_F(DocumentEditorWindow, ThePageLayoutShowsTheHeaderTableAndPictureOnTheSheet) {
    std::string rtf =
        "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}{\\colortbl;\\red0\\green0\\blue128;}"
        "{\\header \\pard\\qr\\f0\\fs18 Compte rendu - page {\\field{\\*\\fldinst PAGE}{\\fldrslt 1}}"
        " / {\\field{\\*\\fldinst NUMPAGES}{\\fldrslt 1}}\\par}"
        "\\pard\\f0\\fs32\\b\\cf1 R\\u233?union du 15 d\\u233?cembre\\par\\pard\\fs22\\b0\\cf0 "
        "{\\pict{\\*\\vesoraanchor}\\pngblip\\picwgoal2250\\pichgoal1500 " + PngHex(150, 100, QColor(0, 128, 96)) + "}";
    for (int w = 0; w < 8; ++w) rtf += "Le plan du nouveau bureau est joint au compte rendu, avec les mesures des pi\\u232?ces. ";
    rtf += "\\par\\pard\\par ";
    const char* cells[3][3] = {{"Pi\\u232?ce", "Surface", "Usage"}, {"Accueil", "24 m2", "Clients"},
                               {"Atelier", "60 m2", "Production"}};
    for (const auto& row : cells) {
        rtf += "\\trowd\\trgaph108";
        // Every cell has its four sides as single lines of half a point, and right edges at 2600,
        // 5200 and 7800 twips from the table's left.
        for (int c = 1; c <= 3; ++c)
            rtf += "\\clbrdrt\\brdrs\\brdrw10\\clbrdrl\\brdrs\\brdrw10\\clbrdrb\\brdrs\\brdrw10\\clbrdrr\\brdrs\\brdrw10\\cellx" +
                   std::to_string(c * 2600);
        for (const char* cell : row) rtf += std::string("\\pard\\intbl ") + cell + "\\cell ";
        rtf += "\\row ";
    }
    for (int line = 1; line <= 60; ++line) rtf += "\\pard Point " + std::to_string(line) + " de l'ordre du jour.\\par ";
    AddRecord("Dupont", rtf + "}");
    Records.Edit();
    Edit(1, &Source, [&](TFormEditarDocRtf& e) {
        e.resize(1200, 900);
        QCoreApplication::sendPostedEvents();
        Fakes().Clock.Advance(1000);
        const auto save = [&e](const char* name) {
            // Without the variable nothing is saved, and the checks run all the same.
            if (const char* folder = std::getenv("VESORA_SCREENSHOT_DIR"))
                e.grab().save(QString("%1/%2.png").arg(folder, name));
        };
        // The picture's own colour, on the first sheet at its text area's left.
        const auto pictureAt = [&e] {
            const QImage view = e.mDocRtf->viewport()->grab().toImage();
            QRect found;
            for (int y = 0; y < view.height(); ++y)
                for (int x = 0; x < view.width(); ++x)
                    if (view.pixelColor(x, y) == QColor(0, 128, 96)) found |= QRect(x, y, 1, 1);
            return found;
        };
        ASSERT_TRUE(e.AccFullPageLayout->isChecked());
        e.AccZoom100->trigger();
        QRect picture = pictureAt();
        // The goal size of 2250 x 1500 twips is 150 x 100 pixels at 15 twips each. Two pixels are
        // allowed for edges that scaling mixes with the paper.
        EXPECT_NEAR(picture.width(), 150, 2);
        EXPECT_NEAR(picture.height(), 100, 2);
        EXPECT_NEAR(picture.left() - e.PageInView(0).left(), 1880 / 15.0, 2) << "at the text area's left edge";
        EXPECT_EQ(e.ViewPageCount(), e.Pages().PageCount());
        save("editeur-format-page-complet");
        for (int i = 0; i < 5; ++i) e.AccZoomOut->trigger();
        picture = pictureAt();
        EXPECT_NEAR(picture.width(), 75, 2);
        save("editeur-zoom-50");
        e.AccNormalLayout->trigger();
        e.AccZoom100->trigger();
        picture = pictureAt();
        EXPECT_NEAR(picture.width(), 150, 2);
        EXPECT_NEAR(picture.left(), 2, 1) << "the normal layout's offset";
        save("editeur-format-normal");
    });
}

// Sizes are rounded to whole twips: 210 mm * 1440 / 25.4 is 11905.5 and becomes 11906, and 100 mm
// becomes 5669. For the landscape Letter the width and height stay those of the upright sheet,
// 12240 x 15840, and the flag alone tells the direction.
TEST(DocumentPaper, APrintersPaperIsMeasuredInTwips) {
    struct Case {
        QPageSize size;
        bool landscape;
        int width, height;
    } cases[] = {
        {QPageSize(QPageSize::A4), false, 11906, 16838},
        {QPageSize(QSizeF(210, 297), QPageSize::Millimeter), false, 11906, 16838},
        {QPageSize(QPageSize::Letter), true, 12240, 15840},
        {QPageSize(QSizeF(100, 150), QPageSize::Millimeter), false, 5669, 8504},
    };
    for (const Case& c : cases) {
        richtext::TPageSetup page;
        ASSERT_TRUE(PaperOfPrinter(c.size, c.landscape, page));
        EXPECT_EQ(page.PaperWidth, c.width) << c.size.name().toStdString();
        EXPECT_EQ(page.PaperHeight, c.height) << c.size.name().toStdString();
        EXPECT_EQ(page.Landscape, c.landscape);
    }
    richtext::TPageSetup untouched;
    // An invalid page size is refused, and the set-up passed in must be left exactly as it was, so
    // a caller can go on with its former paper.
    EXPECT_FALSE(PaperOfPrinter(QPageSize(), false, untouched));
    EXPECT_EQ(untouched, richtext::TPageSetup{});
}

// In the page view and at a zoom the mouse meets the text where the sheets
// show it: the hand and the raised link over a link as drawn, a read-only
// document's link opened by one click there; and selecting with the mouse
// held below the view scrolls the view on its own and carries the selection
// along, and letting go leaves the view where it is. A document opened
// with the common form present is not marked modified by its live spelling.
TEST_F(DocumentEditorWindow, ThePageViewFindsLinksAndSelectsPastItsEdgeWhereItShowsTheText) {
    // These three must outlive the editor, so they are made before it opens. The shell is a fake
    // that records what it is asked to open.
    TCommonHooks hooks;
    os::TFakeShell shell;
    TFormComun comun(hooks, &shell);
    std::string rtf = "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0\\fs22 ";
    for (int line = 1; line <= 150; ++line) {
        rtf += "Ligne " + std::to_string(line);
        if (line == 70) rtf += " voir {\\field{\\*\\fldinst HYPERLINK \"https://exemple.fr/\"}{\\fldrslt Lien}} fin";
        rtf += "\\par ";
    }
    AddRecord("Dupont", rtf + "}");
    Records.Edit();
    Edit(1, &Source, [&](TFormEditarDocRtf& e) {
        e.resize(1400, 1000);
        QCoreApplication::sendPostedEvents();
        ASSERT_GT(e.ViewPageCount(), 1) << "the full page layout is the default";
        QWidget* viewport = e.mDocRtf->viewport();
        QScrollBar* bar = e.mDocRtf->verticalScrollBar();
        // Builds a mouse event for the viewport. A move has no button of its own, while the
        // buttons held down are passed separately; dragging is a move with the left one held.
        const auto mouse = [viewport](QEvent::Type type, QPointF at, Qt::MouseButtons buttons) {
            QMouseEvent event(type, at, viewport->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                              buttons, Qt::NoModifier);
            QCoreApplication::sendEvent(viewport, &event);
            QCoreApplication::sendPostedEvents();
        };
        const int link = e.Document.Body().toPlainText().indexOf("Lien");
        ASSERT_GT(link, 0);
        // The link under the mouse is marked by an extra selection with an underline, which is not
        // part of the document. The text of that selection is returned, or an empty string if no
        // link is raised.
        const auto hot = [&e] {
            const auto selections = e.mDocRtf->extraSelections();
            for (const QTextEdit::ExtraSelection& s : selections)
                if (s.format.fontUnderline()) return s.cursor.selectedText();
            return QString();
        };
        for (int zoomOuts : {0, 5}) {
            e.AccZoom100->trigger();
            for (int i = 0; i < zoomOuts; ++i) e.AccZoomOut->trigger();
            // The link's middle and the word before it, where the view draws them.
            const auto shownAt = [&e](int position) {
                QTextCursor c(&e.Document.Body());
                c.setPosition(position);
                e.mDocRtf->setTextCursor(c);
                QCoreApplication::sendPostedEvents();
                return QPointF(e.CursorInView().center());
            };
            // Two characters into \"Lien\" is its middle; seven before it is in the number 70 of
            // the same line. Being on one line, both points hold for the same scroll position.
            const QPointF overLink = shownAt(link + 2), beside = shownAt(link - 7);
            SCOPED_TRACE("zoom " + std::to_string(e.Zoom()));
            ASSERT_TRUE(viewport->rect().contains(overLink.toPoint()));
            mouse(QEvent::MouseMove, overLink, Qt::NoButton);
            EXPECT_EQ(viewport->cursor().shape(), Qt::PointingHandCursor);
            EXPECT_EQ(hot(), "Lien");
            mouse(QEvent::MouseMove, beside, Qt::NoButton);
            EXPECT_NE(viewport->cursor().shape(), Qt::PointingHandCursor);
            EXPECT_EQ(hot(), "");
            // One click opens a link only in a read-only document, so the widget is made read-only
            // for the click and writable again after it.
            e.mDocRtf->setReadOnly(true);
            mouse(QEvent::MouseButtonPress, overLink, Qt::LeftButton);
            mouse(QEvent::MouseButtonRelease, overLink, Qt::NoButton);
            ASSERT_EQ(shell.Requests.size(), 1u);
            EXPECT_EQ(shell.Requests.back().target, "https://exemple.fr/");
            shell.Requests.clear();
            e.mDocRtf->setReadOnly(false);
        }
        EXPECT_FALSE(e.State.Modified()) << "opening, with the common form's live spelling, and pointing change nothing";

        for (int zoomOuts : {0, 5}) {
            e.AccZoom100->trigger();
            for (int i = 0; i < zoomOuts; ++i) e.AccZoomOut->trigger();
            SCOPED_TRACE("zoom " + std::to_string(e.Zoom()));
            e.mDocRtf->setTextCursor(QTextCursor(&e.Document.Body()));
            bar->setValue(0);
            QCoreApplication::sendPostedEvents();
            const QPointF start = QPointF(e.CursorInView().center());
            // The point lies 30 pixels below the view. The mouse is not moved again, so the
            // scrolling that follows must come from a timer.
            const QPointF below(start.x() + 40, viewport->height() + 30);
            mouse(QEvent::MouseButtonPress, start, Qt::LeftButton);
            mouse(QEvent::MouseMove, below, Qt::LeftButton);
            int scrolled = bar->value(), selected = e.mDocRtf->textCursor().position();
            for (int tick = 0; tick < 3; ++tick) {
                // Three times 200 ms pass. Each time both the scroll bar and the end of the
                // selection must have gone further than before, while the anchor stays at the
                // document's start.
                Fakes().Clock.Advance(200);
                QCoreApplication::sendPostedEvents();
                EXPECT_GT(bar->value(), scrolled) << "the view goes on scrolling while the mouse is held below it";
                EXPECT_GT(e.mDocRtf->textCursor().position(), selected) << "and the selection follows";
                scrolled = bar->value(), selected = e.mDocRtf->textCursor().position();
            }
            EXPECT_EQ(e.mDocRtf->textCursor().anchor(), 0);
            const QRect cursor = e.CursorInView();
            EXPECT_GT(cursor.bottom(), viewport->height() / 2) << "the selection ends near the lower edge, as shown";
            EXPECT_LT(cursor.top(), viewport->height());
            // Back inside the view the timer has to stop. Half a second is longer than the ticks
            // before, so a timer still running would move the bar.
            const QPointF inside(below.x(), viewport->height() - 20);
            mouse(QEvent::MouseMove, inside, Qt::LeftButton);
            scrolled = bar->value();
            Fakes().Clock.Advance(500);
            QCoreApplication::sendPostedEvents();
            EXPECT_EQ(bar->value(), scrolled) << "back inside the view, the scrolling stops";
            mouse(QEvent::MouseButtonRelease, inside, Qt::NoButton);
            EXPECT_EQ(bar->value(), scrolled) << "letting go leaves the view where it is";
            EXPECT_TRUE(e.mDocRtf->textCursor().hasSelection());
        }
    });
}

// Protected text refuses the keys and commands that would change it, yet
// its protection can be lifted; hidden and protected text is stored in RTF,
// and the RTF code window shows what is stored, read-only.
TEST_F(DocumentEditorWindow, ProtectedTextRefusesEditsHiddenTextAndTheRtfCodeAreStored) {
    AddRecord("Dupont", "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\pard Avant {\\protect Garde} Apres\\par}");
    Records.Edit();
    Edit(1, &Source, [&](TFormEditarDocRtf& e) {
        TProtectionCommands& p = *e.Protection;
        QTextDocument& body = e.Document.Body();
        const auto select = [&e](int from, int to) { Select(e, from, to); };
        // Sends a real key event, as the refusal works on events and commands; inserting through a
        // cursor would go past it.
        const auto press = [&e](Qt::Key key, const QString& text = {}) {
            QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier, text);
            QApplication::sendEvent(e.mDocRtf, &down);
        };
        // "Avant " 0-5, "Garde" 6-10, " Apres" 11-16.
        struct TCase {
            int from, to;
            Qt::Key key;
            const char* text;
            bool refused;
        };
        // The refused cases come first and leave the text alone. The last two each remove a blank:
        // after the first, \"Garde\" has moved to 5-9 and the blank behind it to 10, so position
        // 11 is still the right place.
        const TCase cases[] = {
            {8, 8, Qt::Key_X, "x", true},           // typed inside
            {11, 11, Qt::Key_Backspace, "", true},  // the last protected character
            {6, 6, Qt::Key_Delete, "", true},       // the first one
            {4, 8, Qt::Key_Delete, "", true},       // a selection reaching into it
            {2, 9, Qt::Key_Y, "y", true},           // typed over such a selection
            {6, 6, Qt::Key_Backspace, "", false},   // the space before it
            {11, 11, Qt::Key_Backspace, "", false}, // the space after it
        };
        for (const TCase& c : cases) {
            const QString before = body.toPlainText();
            select(c.from, c.to);
            press(c.key, QString::fromUtf8(c.text));
            EXPECT_EQ(body.toPlainText() == before, c.refused) << c.from << "-" << c.to << " " << c.key;
        }
        ASSERT_EQ(body.toPlainText(), "AvantGardeApres");
        select(7, 7);
        EXPECT_TRUE(p.AccProtected->isChecked());
        // Selects \"Gard\", a part of the protected word, which now begins at 5. Cut, delete and
        // paste must leave it as it is.
        select(5, 9);
        e.AccCut->trigger();
        e.Commands->AccDeleteText->trigger();
        auto* dropped = new QMimeData;
        dropped->setText("collé");
        // The clipboard takes ownership of the data, which is why it is made with new and not
        // deleted here.
        QApplication::clipboard()->setMimeData(dropped);
        e.AccPaste->trigger();
        EXPECT_EQ(body.toPlainText(), "AvantGardeApres") << "cut, delete and paste over protected text are refused";
        // The protection is lifted from "Gard", which is then typed over; it
        // is set on "Apres", and "Avant" is hidden.
        p.AccProtected->trigger();
        EXPECT_FALSE(p.AccProtected->isChecked());
        // With the protection gone from the four selected letters, \"z\" replaces them. The \"e\"
        // was not selected and stays protected, so that it later forms one run with \"Apres\".
        press(Qt::Key_Z, "z");
        select(7, 12);
        p.AccProtected->trigger();
        select(0, 5);
        EXPECT_TRUE(p.AccHideSelection->isEnabled());
        p.AccHideSelection->trigger();
        EXPECT_EQ(body.toPlainText(), "AvantzeApres");

        // The code window does not block: the command returns and the window is found as a child
        // of the editor. Its text must be what saving would produce at this moment.
        e.AccRtfCode->trigger();
        auto* code = e.findChild<QDialog*>("DlgCodeRtf");
        ASSERT_NE(code, nullptr);
        auto* text = code->findChild<QPlainTextEdit*>("CodeRtf");
        EXPECT_TRUE(text->isReadOnly());
        EXPECT_EQ(text->toPlainText().toStdString(), e.Document.SaveRtf());
        code->reject();
        e.AccSaveExit->trigger();
    }, true);
    richtext::TRichDocument stored;
    ASSERT_TRUE(LoadStoredDocument(stored, Stored()));
    const auto runs = std::get<richtext::TParagraph>(stored.ToContent().Body.at(0).Value).Runs;
    std::vector<std::tuple<std::string, bool, bool>> seen;
    for (const auto& run : runs) seen.emplace_back(run.Text, run.Format.Hidden, run.Format.Protected);
    const std::vector<std::tuple<std::string, bool, bool>> expected = {
        {"Avant", true, false}, {"z", false, false}, {"eApres", false, true}};
    EXPECT_EQ(seen, expected) << Stored();
}

TEST_F(DocumentEditorWindow, ProtectedTextRefusesReplaceInsertsAndComposedText) {
    AddRecord("Dupont", "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\pard Avant {\\protect Garde} Apres Garde\\par}");
    Records.Edit();
    Edit(1, &Source, [&](TFormEditarDocRtf& e) {
        QTextDocument& body = e.Document.Body();
        // Text composed by an input method, such as an accent and a letter, arrives as a commit
        // string and not as a key, so it needs a refusal of its own.
        const auto compose = [&e](const QString& commit) {
            QInputMethodEvent event(QString(), {});
            event.setCommitString(commit);
            QApplication::sendEvent(e.mDocRtf, &event);
        };
        // "Avant " 0-5, "Garde" 6-10 (protected), " Apres " 11-17, "Garde" 18-22.
        const QString text = body.toPlainText();
        // The number of dialogs shown so far. It must be the same after all the refused commands,
        // since asking for a file or a name and then refusing would be of no use to the user.
        const size_t dialogs = Fakes().Dialogs.Dialogs().size();
        const std::pair<const char*, std::function<void()>> commands[] = {
            {"field", [&] { e.AccInsertField->trigger(); }},
            {"number", [&] { e.AccNumbers[0]->trigger(); }},
            {"bookmark", [&] { e.TBItem84->trigger(); }},
            {"picture", [&] { e.TBItem46->trigger(); }},
            {"linked picture", [&] { e.OpcImgLinked->trigger(); }},
            {"file", [&] { e.AccInsertFile->trigger(); }},
            {"table", [&] { e.TBItem54->trigger(); }},
            {"symbol", [&] { e.TBItem52->trigger(); }},
            {"link", [&] { e.AccHyperlink->trigger(); }},
            {"page break", [&] { e.AccPageBreak->trigger(); }},
            {"line", [&] { e.AccHorizLine->trigger(); }},
            {"composed text", [&] { compose("é"); }},
        };
        // Each command is tried with the cursor inside the protected word and with a selection
        // that starts before it and ends in it. Both would change protected text.
        for (const auto& [from, to] : {std::pair{8, 8}, std::pair{4, 8}})
            for (const auto& [name, run] : commands) {
                // A link over a selection only changes its format.
                if (from != to && std::string(name) == "link") continue;
                Select(e, from, to);
                run();
                EXPECT_EQ(body.toPlainText(), text) << name << " at " << from << "-" << to;
            }
        EXPECT_EQ(Fakes().Dialogs.Dialogs().size(), dialogs) << "a refused insert asks nothing";
        Select(e, 2, 2);
        compose("é");
        EXPECT_EQ(body.toPlainText(), "Avéant Garde Apres Garde") << "composed text goes in outside protected text";

        Fakes().Dialogs.ExpectDialog("DlgRemplacer", [](QDialog& d) {
            d.findChild<QLineEdit*>("edRechercher")->setText("Garde");
            d.findChild<QLineEdit*>("edRemplacerPar")->setText("X");
            d.findChild<QPushButton*>("BtnAceptar")->click();
        });
        // \"Garde\" occurs twice. The protected one must be passed over without stopping the
        // search, so that the second is still replaced.
        e.Commands->AccReplace->trigger();
        EXPECT_EQ(body.toPlainText(), "Avéant Garde Apres X") << "only the unprotected occurrence is replaced";
        e.AccSaveExit->trigger();
    }, true);
}

TEST_F(DocumentEditorWindow, HiddenTextTakesNoRoomInTheViewUnlessShown) {
    AddRecord("Dupont", "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\pard Avant {\\v CacheCacheCache} Apres\\par}");
    Records.Edit();
    Edit(1, &Source, [&](TFormEditarDocRtf& e) {
        QTextDocument& body = e.Document.Body();
        const auto width = [&] {
            // Asking for the document's size makes the layout catch up, so the width read from the
            // first line is the present one.
            body.documentLayout()->documentSize();
            return body.firstBlock().layout()->lineAt(0).naturalTextWidth();
        };
        QTextCursor hidden(&body);
        hidden.setPosition(7);
        // The width of the hidden word in its own font. The line must grow by about that much when
        // hidden text is shown, and come back to exactly the former width afterwards.
        const qreal advance = QFontMetricsF(hidden.charFormat().font()).horizontalAdvance("CacheCacheCache");
        const std::string rtf = e.Document.SaveRtf();
        ASSERT_FALSE(e.AccShowInvisible->isChecked());
        const qreal off = width();
        e.AccShowInvisible->trigger();
        const qreal on = width();
        EXPECT_GT(on - off, advance * 0.9) << "off " << off << ", on " << on;
        e.AccShowInvisible->trigger();
        EXPECT_EQ(width(), off);
        EXPECT_EQ(e.Document.SaveRtf(), rtf) << "the view setting leaves the document as it is";
        Select(e, 0, 0);
        Type(e, "Ici ");
        // The paragraph is laid out again by the typing. It may grow by the width of the typed
        // letters and by nothing else, or the hidden word would have reappeared.
        EXPECT_EQ(width() - off, QFontMetricsF(hidden.charFormat().font()).horizontalAdvance("Ici "))
            << "an edited paragraph keeps its hidden text out of sight";
        EXPECT_EQ(body.toPlainText(), "Ici Avant CacheCacheCache Apres");
        e.AccSaveExit->trigger();
    }, true);
    richtext::TRichDocument stored;
    ASSERT_TRUE(LoadStoredDocument(stored, Stored()));
    const auto runs = std::get<richtext::TParagraph>(stored.ToContent().Body.at(0).Value).Runs;
    std::vector<std::pair<std::string, bool>> seen;
    for (const auto& run : runs) seen.emplace_back(run.Text, run.Format.Hidden);
    const std::vector<std::pair<std::string, bool>> expected = {
        {"Ici Avant ", false}, {"CacheCacheCache", true}, {" Apres", false}};
    EXPECT_EQ(seen, expected) << Stored();
}

TEST_F(DocumentEditorWindow, HiddenTextStaysOutOfSightBesideTheLiveSpelling) {
    UtilSistema::AppearanceSettings().DataFolderOverride = Folder.Path();
    TSpellChecker checker;
    Configurar_Corrector(&checker, 0, 0);
    // \"zzqx\" is a word no dictionary has, so the spelling underlines it. The hiding and the
    // underline both act on the layout of the same paragraph, and neither may wipe out the other.
    AddRecord("Dupont", "{\\rtf1 Texte zzqx {\\v CacheCacheCache} fin\\par}");
    Records.Edit();
    Edit(1, &Source, [](TFormEditarDocRtf& e) {
        QTextDocument& body = e.Document.Body();
        const auto width = [&] {
            QCoreApplication::processEvents();
            body.documentLayout()->documentSize();
            return body.firstBlock().layout()->lineAt(0).naturalTextWidth();
        };
        // The underline is looked for among the layout's extra formats, since the live spelling
        // does not change the document's text formats.
        const auto underlined = [&] {
            for (const QTextLayout::FormatRange& r : body.firstBlock().layout()->formats())
                if (r.format.underlineStyle() == QTextCharFormat::SpellCheckUnderline) return true;
            return false;
        };
        ASSERT_TRUE(UtilSistema::IsLiveSpelling(e.mDocRtf));
        const qreal off = width();
        e.AccShowInvisible->trigger();
        const qreal on = width();
        e.AccShowInvisible->trigger();
        ASSERT_GT(on - off, 20);
        EXPECT_EQ(width(), off);
        EXPECT_TRUE(underlined());
        // Typing in the paragraph, and switching the spelling off and on.
        Select(e, 0, 0);
        Type(e, "x");
        // One typed letter is allowed for by the 20 pixels. The hidden word is wider than that, as
        // checked above, so its return would exceed the limit.
        EXPECT_LT(width(), off + 20);
        EXPECT_TRUE(underlined());
        e.AccSpellAsYouGo->trigger();
        EXPECT_LT(width(), off + 20);
        EXPECT_FALSE(underlined());
        e.AccSpellAsYouGo->trigger();
        EXPECT_LT(width(), off + 20);
        EXPECT_TRUE(underlined());
        e.State.ResetSaved();
    });
    Records.Cancel();
    // The local checker is forgotten before it goes out of scope, and the data folder is set back
    // for the tests that follow.
    ForgetSpellChecker();
    UtilSistema::AppearanceSettings().DataFolderOverride.clear();
}

}  // namespace
}  // namespace vesora::notes
