// The rich-text toolbar: enablement by mode and emptiness, the delete
// question, the relays of changes and record moves, what destruction gives
// back, and the formatting commands on the document.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QTabWidget>
#include <QTest>
#include <QTextDocument>
#include <QTextTable>
#include <QToolBar>
#include <QToolButton>

#include "foundation/appearance.h"
#include "foundation/forms/live_spelling.h"
#include "foundation/spell_checker.h"
#include "foundation/windows/rich_text_toolbar.h"
#include "tests/platform/db/capture_handler.h"
#include "windows_fixture.h"

namespace vesora {
namespace {

using ui::testing::Answer;
using ui::testing::Fakes;

// Counts bytes of the plain text, so sizes are easy to predict.
class TPlainCodec : public TRichTextCodec {
public:
    // QString's toStdString gives UTF-8, so an accented letter counts for two bytes: "été" is 2 +
    // 1 + 2 = 5, the number the size label shows further down.
    std::string Encode(const QTextDocument& d) const override { return d.toPlainText().toStdString(); }
};

// The form is the parent of the editor and the panel and destroys them. The tests start without a
// frame and call Attach once the editor holds the text and handlers they need.
class RichTextToolbar : public testing::WindowsTest {
protected:
    RichTextToolbar() {
        SetRichTextCodec(&codec);
        form.resize(600, 400);
        editor = new TRichEditor(&form);
        panel = new QWidget(&form);
        form.show();
    }
    // The codec is unset here, in the destructor's body, because the members go afterwards: first
    // the form with its editor, then the codec. Nothing the form destroys can reach a codec that
    // is already gone.
    ~RichTextToolbar() override { SetRichTextCodec(nullptr); }

    // The pointer to an earlier frame is simply overwritten, so a test that attaches twice deletes
    // the first frame itself. The last callback counts the requests for full screen; the owner's
    // change handler may be left empty.
    void Attach(int mode, std::function<void()> owner = nullptr) {
        frame = new TFormBotoneraWpTools(&form);
        frame->AttachToEditor(panel, editor, mode, std::move(owner), [this] { ++fullScreens; });
    }
    // sendEvent delivers the release before it returns and does not take the event over, so the
    // event can live on the stack and the label can be read on the next line.
    void ClickSizeLabel() {
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(1, 1), QPointF(1, 1), Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QApplication::sendEvent(frame->LblNumBytes, &release);
    }

    TPlainCodec codec;
    QWidget form;
    QWidget* panel;
    TRichEditor* editor;
    TFormBotoneraWpTools* frame = nullptr;
    int fullScreens = 0;
};

// Each row sets a mode against an empty or filled document. In view mode the first button needs a
// text to show, in edit mode it works on an empty document too, and the alternate view keeps it
// off even with a text.
TEST_F(RichTextToolbar, ButtonsFollowTheModeAndTheDocument) {
    struct {
        int mode;
        const char* text;
        bool edit, remove, toolbar;
        const char* caption;
    } cases[] = {
        {emView, "", false, false, false, "&Voir avec écran complet"},
        {emView, "texte", true, false, false, "&Voir avec écran complet"},
        {emViewAlternate, "texte", false, false, false, "&Voir avec écran complet"},
        {emEdit, "", true, false, true, "&Plein écran"},
        {emAdd, "texte", true, true, true, "&Plein écran"},
    };
    for (const auto& c : cases) {
        // The text goes in before the frame is attached, because text typed later does not switch
        // the delete button on by itself, as the next test shows.
        editor->setPlainText(c.text);
        Attach(c.mode);
        frame->UpdateButtons(true);
        EXPECT_EQ(frame->BtnEditar->isEnabled(), c.edit) << c.mode << c.text;
        EXPECT_EQ(frame->BtnEliminar->isEnabled(), c.remove) << c.mode << c.text;
        EXPECT_EQ(frame->WPToolBar->isEnabled(), c.toolbar) << c.mode;
        EXPECT_EQ(frame->BtnEditar->text().toStdString(), c.caption);
        EXPECT_EQ(editor->isReadOnly(), !c.toolbar);
        // False switches both buttons off whatever the mode and the text allowed a moment before.
        frame->UpdateButtons(false);
        EXPECT_FALSE(frame->BtnEditar->isEnabled());
        EXPECT_FALSE(frame->BtnEliminar->isEnabled());
        // The frame goes in each round, so the next mode starts on an editor that no other frame
        // is attached to.
        delete frame;
    }
}

TEST_F(RichTextToolbar, DeleteStaysOffUntilTheSizeIsRecomputed) {
    Attach(emAdd);
    EXPECT_EQ(frame->LblNumBytes->text().toStdString(), "  Taille : 0 octets");
    EXPECT_FALSE(frame->BtnEliminar->isEnabled());
    editor->insertPlainText("été");
    EXPECT_FALSE(frame->BtnEliminar->isEnabled());
    ClickSizeLabel();
    EXPECT_EQ(frame->LblNumBytes->text().toStdString(), "  Taille : 5 octets");
    EXPECT_TRUE(frame->BtnEliminar->isEnabled());

    // The answer is scripted before the click, since the question is asked and answered inside
    // click(). The second answer leaves the text alone, the first one removes it.
    Fakes().Dialogs.Expect("Voulez-vous supprimer le texte du document ?", Answer::Second);
    frame->BtnEliminar->click();
    EXPECT_EQ(editor->toPlainText(), "été");
    Fakes().Dialogs.Expect("Voulez-vous supprimer le texte du document ?", Answer::First);
    frame->BtnEliminar->click();
    EXPECT_TRUE(editor->document()->isEmpty());
    EXPECT_FALSE(frame->BtnEliminar->isEnabled());
    // The full-screen button runs the owner's handler and recomputes the size.
    editor->insertPlainText("ab");
    frame->BtnEditar->click();
    EXPECT_EQ(fullScreens, 1);
    EXPECT_EQ(frame->DocumentSize(), 2);
}

// A data-aware editor's document lives in its record: deleting clears the
// field, and only on Yes.
TEST_F(RichTextToolbar, DeletingClearsTheRecordsDocumentField) {
    // The memo holds a value from the start, so a null field later on can only come from the
    // deletion.
    OpenNotes({{"a", "{\\rtf1 ancien}"}});
    editor->DataSet = &Notes;
    editor->FieldName = "Notes";
    editor->setPlainText("ancien");
    // The record is put in edit state first and stays there until Post, so the field is checked
    // twice: once while the change is pending and once as posted.
    Notes.Edit();
    Attach(emEdit);
    // A disabled button ignores click(), and the questions scripted below would then never be
    // asked; the test stops here instead.
    ASSERT_TRUE(frame->BtnEliminar->isEnabled());
    Fakes().Dialogs.Expect("Voulez-vous supprimer le texte du document ?", Answer::Second);
    frame->BtnEliminar->click();
    EXPECT_FALSE(Notes.FieldByName("Notes")->IsNull());
    Fakes().Dialogs.Expect("Voulez-vous supprimer le texte du document ?", Answer::First);
    frame->BtnEliminar->click();
    EXPECT_TRUE(Notes.FieldByName("Notes")->IsNull());
    EXPECT_TRUE(editor->document()->isEmpty());
    Notes.Post();
    EXPECT_TRUE(Notes.FieldByName("Notes")->IsNull()) << "posted empty";
    delete frame;
}

// The counters show who heard a change. The first frame has only the owner's handler to call; for
// the second the editor has its own, and the owner's count stays at 1.
TEST_F(RichTextToolbar, ChangesGoToTheEditorsOwnHandlerElseTheOwners) {
    int own = 0, owner = 0;
    Attach(emEdit, [&] { ++owner; });
    editor->insertPlainText("a");
    EXPECT_EQ(owner, 1);
    delete frame;
    // The editor's handler is set between two frames: after the first has gone and before the
    // second attaches, because an attached frame stands in for OnChange and gives back what it
    // found.
    editor->OnChange = [&] { ++own; };
    Attach(emEdit, [&] { ++owner; });
    editor->insertPlainText("b");
    EXPECT_EQ(own, 1);
    EXPECT_EQ(owner, 1);
    // Not while the owner form is hidden.
    form.hide();
    editor->insertPlainText("c");
    EXPECT_EQ(own, 1);
    // Destruction gives the editor its handler back.
    delete frame;
    // The form is still hidden here, yet the count rises to 2: with the frame gone the editor
    // calls its own handler directly, and the frame's condition on the form no longer applies.
    editor->insertPlainText("d");
    EXPECT_EQ(own, 2);
}

TEST_F(RichTextToolbar, RecordMovesUpdateTheFrameAndDestructionRestoresAfterScroll) {
    OpenNotes({{"a", ""}, {"b", ""}, {"c", ""}});
    int scrolls = 0;
    // The handler is in place before the frame attaches, so the frame finds it and has to pass
    // record moves on. The count goes 1, 2 with the two moves, 3 with the destruction and 4 with
    // the last First.
    Notes.AfterScroll = [&](TDataSet*) { ++scrolls; };
    editor->DataSet = &Notes;
    editor->FieldName = "Notes";
    auto* tabs = new QTabWidget(&form);
    auto* page = new QWidget;
    tabs->addTab(new QWidget, "Général");
    tabs->addTab(page, "Document");
    // A tab widget shows the first page added to it, so the editor now lies on a page that is not
    // the current one.
    editor->setParent(page);
    Attach(emEdit);
    // Set after attaching, the three characters reach the size only with the next record move,
    // which is what the check for 3 relies on.
    editor->setPlainText("xyz");
    Notes.Next();
    EXPECT_EQ(scrolls, 1) << "the dataset's own handler runs first";
    EXPECT_EQ(frame->DocumentSize(), 3);
    EXPECT_FALSE(frame->BtnEditar->isEnabled()) << "the editor's page is not the active one";
    tabs->setCurrentWidget(page);
    Notes.Next();
    EXPECT_TRUE(frame->BtnEditar->isEnabled());
    delete frame;
    EXPECT_EQ(scrolls, 3) << "destruction runs the restored handler once";
    Notes.First();
    EXPECT_EQ(scrolls, 4);

    // A handler that raises while the frame goes is reported, never let out
    // of the destructor.
    testing::TCaptureHandler reported;
    Notes.AfterScroll = [](TDataSet*) { throw std::runtime_error("fiche illisible"); };
    Attach(emEdit);
    delete frame;
    reported.Stop();
    EXPECT_EQ(reported.Messages, (std::vector<std::string>{"fiche illisible"}));
    EXPECT_TRUE(Notes.AfterScroll != nullptr);
    // The handler would raise again at the next scroll, so it is removed before the fixture takes
    // the record set down.
    Notes.AfterScroll = nullptr;
}

TEST_F(RichTextToolbar, ContextMenuAndLiveSpellingFollowReadOnlyAndTheSpellChecker) {
    Attach(emEdit);
    // The frame brings its menu items up to date on this signal. Emitting it by hand does that
    // without a menu on the screen.
    emit frame->PopupMenu->aboutToShow();
    EXPECT_FALSE(frame->OpcOrtografia->menuAction()->isVisible()) << "no spell checker";
    EXPECT_FALSE(UtilSistema::IsLiveSpelling(editor));
    delete frame;

    // With the program's spell checker: an editable document is checked as
    // the user types until the frame goes; a read-only one never is.
    UtilSistema::AppearanceSettings().DataFolderOverride = Folder.Path();
    TSpellChecker checker;
    Configurar_Corrector(&checker, 0, 0);
    // The hooks are shared by the whole program. A copy is kept so that the counting hook set
    // below can be replaced by the original ones at the end.
    const TSpellingHooks hooks = SpellingHooks();
    int checks = 0;
    SpellingHooks().CheckDocument = [&](QTextEdit&) { ++checks; };
    Attach(emView);
    emit frame->PopupMenu->aboutToShow();
    EXPECT_FALSE(frame->OpcHyperlink->isEnabled());
    EXPECT_FALSE(frame->AccCut->isEnabled());
    EXPECT_FALSE(frame->AccPaste->isEnabled());
    // Visibility depends on there being a spell checker, enablement on the document being
    // editable: in view mode the item is shown but greyed.
    EXPECT_TRUE(frame->OpcOrtografia->menuAction()->isVisible());
    EXPECT_FALSE(frame->OpcOrtografia->isEnabled());
    EXPECT_FALSE(UtilSistema::IsLiveSpelling(editor));
    delete frame;
    Attach(emEdit);
    EXPECT_TRUE(UtilSistema::IsLiveSpelling(editor));
    emit frame->PopupMenu->aboutToShow();
    EXPECT_TRUE(frame->OpcOrtografia->isEnabled());
    EXPECT_TRUE(frame->AccPaste->isEnabled());
    frame->OpcOrtografiaSpell->trigger();
    EXPECT_EQ(checks, 1);
    delete frame;
    frame = nullptr;
    EXPECT_FALSE(UtilSistema::IsLiveSpelling(editor));
    // The owner going with its shown window hears nothing of the spelling
    // marks taken away: it may be half destroyed by then.
    form.show();
    editor->setPlainText("un texte");
    int ownerChanges = 0;
    Attach(emEdit, [&] { ++ownerChanges; });
    ASSERT_TRUE(UtilSistema::IsLiveSpelling(editor));
    // Set back to zero after attaching, so that only what the destruction sends is counted.
    ownerChanges = 0;
    delete frame;
    frame = nullptr;
    EXPECT_EQ(ownerChanges, 0);
    form.hide();
    SpellingHooks() = hooks;
    // The checker is a local of this test, so the program has to forget it before the function
    // returns. The data folder is likewise a shared setting and is cleared for the tests that
    // follow.
    ForgetSpellChecker();
    UtilSistema::AppearanceSettings().DataFolderOverride.clear();
}

TEST_F(RichTextToolbar, FormatsTheDocumentAndUndoesAReplacementInOneStep) {
    Attach(emEdit);
    editor->setPlainText("un deux un");
    editor->selectAll();
    frame->AccBold->trigger();  // checks it
    EXPECT_EQ(editor->textCursor().charFormat().fontWeight(), QFont::Bold);
    frame->AccBullets->trigger();
    EXPECT_NE(editor->textCursor().currentList(), nullptr);
    // The script is registered before the command runs, because it fills in and accepts the dialog
    // while trigger() is still under way.
    Fakes().Dialogs.ExpectDialog("ReplaceDialog", [](QDialog& d) {
        d.findChild<QLineEdit*>("FindText")->setText("un");
        d.findChild<QLineEdit*>("ReplaceText")->setText("trois");
        d.accept();
    });
    frame->AccReplace->trigger();
    EXPECT_EQ(editor->toPlainText(), "trois deux trois");
    // Two words were replaced, and a single undo brings both back, so the replacements form one
    // undo step. Bold and bullets, applied earlier, are not looked at again.
    frame->AccUndo->trigger();
    EXPECT_EQ(editor->toPlainText(), "un deux un");
}

// A table goes in where the text stands, inside another table's cell too.
TEST_F(RichTextToolbar, ATableGoesWhereTheTextStandsEvenInACell) {
    Attach(emEdit);
    frame->AccCreateTable->trigger();
    ASSERT_EQ(editor->document()->rootFrame()->childFrames().size(), 1);
    auto* table = qobject_cast<QTextTable*>(editor->document()->rootFrame()->childFrames().front());
    ASSERT_NE(table, nullptr);
    // Row 1, column 1 is the second row and second column, so a table put at the start of the
    // outer table or after it would not pass the checks below.
    editor->setTextCursor(table->cellAt(1, 1).firstCursorPosition());
    frame->AccCreateTable->trigger();
    ASSERT_EQ(table->childFrames().size(), 1) << "the cell holds the new table";
    auto* inner = qobject_cast<QTextTable*>(table->childFrames().front());
    ASSERT_NE(inner, nullptr);
    // cellAt with a document position gives the outer cell around that position, which tells where
    // the inner table really stands.
    EXPECT_EQ(table->cellAt(inner->firstPosition()).row(), 1);
    EXPECT_EQ(table->cellAt(inner->firstPosition()).column(), 1);
    // The root frame still has one child: the second table is nested in the first and does not
    // stand beside it.
    EXPECT_EQ(editor->document()->rootFrame()->childFrames().size(), 1);
}

}  // namespace
}  // namespace vesora
