// The memo viewer: browse and edit modes, the text handed back, finding, the
// remembered size, and the printout through the preview down to a PDF file.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>

#include "foundation/appearance.h"
#include "foundation/forms/live_spelling.h"
#include "foundation/spell_checker.h"
#include "foundation/windows/find_dialog.h"
#include "foundation/windows/memo_viewer.h"
#include "foundation/windows/report_preview.h"
#include "python_oracle.h"
#include "windows_fixture.h"

namespace vesora {
namespace {

using ui::testing::Fakes;

// Drives the modal memo viewer over one field of a small two-record data set. The tests set up
// shared state first (the data set's edit state, the options, the text in Control), then call
// View, which queues a callback for the dialog and opens it. The callback works on the live
// viewer, and once View returns the test checks what came back to Control or to the options. What
// a test writes to the shared options stays there until it is put back.
class MemoViewer : public testing::WindowsTest {
protected:
    // Builds 200 numbered lines, 1001 to 1200, and a last line without a break. With four digits
    // throughout, no numbered line is the beginning of another, so a search for "Ligne été 119"
    // meets 1190 first and not some shorter number. The field holds CRLF breaks, while Control
    // gets plain newlines, as an edit control hands them back.
    MemoViewer() {
        std::string notes;
        for (int i = 1; i <= 200; ++i) notes += "Ligne été " + std::to_string(1000 + i) + "\r\n";
        notes += "fin du texte";
        OpenNotes({{"Dupont Jean", notes}, {"Martin", "court"}});
        Notes.FieldByName("Notes")->SetDisplayLabel("Notes");
        Control.setPlainText(QString::fromStdString(Notes.FieldByName("Notes")->AsString()).replace("\r\n", "\n"));
    }

    // Opens the viewer; the test's function sees it shown, then it is closed
    // as Escape would.
    void View(std::function<void(TFormVerMemo&)> use) {
        // The expectation has to be queued before the viewer opens, because the callback runs
        // while ShowMemoViewer is still busy. The close action is triggered even when the callback
        // has already closed the viewer itself, so closing twice must do no harm.
        Fakes().Dialogs.ExpectDialog("FormVerMemo", [use](QDialog& d) {
            auto& viewer = static_cast<TFormVerMemo&>(d);
            use(viewer);
            viewer.AccCerrar->trigger();
        });
        VerMemo::ShowMemoViewer(&Control, &Source, "Notes", "Nombre");
    }

    // Stands for the edit control on the calling form: the viewer takes its starting text from
    // here and hands edits back here.
    QPlainTextEdit Control;
};

TEST_F(MemoViewer, BrowsingShowsTheFieldReadOnly) {
    DataModule.ModuleId = 0;
    View([&](TFormVerMemo& v) {
        EXPECT_EQ(v.windowTitle().toStdString(), "Afficher champ \"Notes\"");
        EXPECT_TRUE(v.DbMemo->isReadOnly());
        EXPECT_EQ(v.edDescripcion->text().toStdString(), "Dupont Jean");
        EXPECT_TRUE(v.DbMemo->toPlainText().startsWith("Ligne été 1001\nLigne été 1002\n"));
    });
}

TEST_F(MemoViewer, EditingHandsTheTypedTextBackAndNothingWhenUnchanged) {
    DataModule.ModuleId = 2;
    // Edit mode is what makes the viewer writable; without this call it opens read-only, as in the
    // browsing test. The text set next exists in Control alone, so the field and the control
    // differ when the viewer opens.
    Notes.Edit();
    Control.setPlainText("pas encore écrit");
    int changes = 0;
    // Connected after the setup text is in place, so the count covers just what the viewer does to
    // Control.
    QObject::connect(&Control, &QPlainTextEdit::textChanged, [&] { ++changes; });
    View([&](TFormVerMemo& v) {
        EXPECT_EQ(v.windowTitle().toStdString(), "Éditer champ \"Notes\" du module \"Adresses\"");
        EXPECT_FALSE(v.DbMemo->isReadOnly());
        // Edits the control has not written yet carry over.
        EXPECT_EQ(v.DbMemo->toPlainText(), "pas encore écrit");
    });
    // Setting the same text again would also emit textChanged, so a count of 0 shows that an
    // unchanged viewer leaves Control alone.
    EXPECT_EQ(changes, 0);
    View([&](TFormVerMemo& v) {
        v.DbMemo->moveCursor(QTextCursor::End);
        v.DbMemo->insertPlainText(" et complété");
    });
    EXPECT_EQ(Control.toPlainText(), "pas encore écrit et complété");
    // Replacing the whole text of an edit puts its cursor at position 0, so a cursor at the end
    // means the viewer moved it there after handing the text back.
    EXPECT_EQ(Control.textCursor().position(), Control.toPlainText().size());
}

TEST_F(MemoViewer, AnEditedMemoIsSpellCheckedAsTheUserTypesUntilTheViewerCloses) {
    UtilSistema::AppearanceSettings().DataFolderOverride = Folder.Path();
    TSpellChecker checker;
    Configurar_Corrector(&checker, 0, 0);
    // A configured checker is not enough: with the data set not yet in edit mode, the memo stays
    // without live spelling.
    View([&](TFormVerMemo& v) { EXPECT_FALSE(UtilSistema::IsLiveSpelling(v.DbMemo)) << "browsing"; });
    Notes.Edit();
    View([&](TFormVerMemo& v) {
        EXPECT_TRUE(UtilSistema::IsLiveSpelling(v.DbMemo));
        // Closes the viewer inside the callback, while DbMemo still exists, so that the switch-off
        // can be observed; View then triggers the action once more.
        v.AccCerrar->trigger();
        EXPECT_FALSE(UtilSistema::IsLiveSpelling(v.DbMemo));
    });
    // Done while checker, a local whose address went to Configurar_Corrector, still exists. The
    // folder override is shared too and is cleared for later tests.
    ForgetSpellChecker();
    UtilSistema::AppearanceSettings().DataFolderOverride.clear();
}

TEST_F(MemoViewer, FindsFromTheDialogAndOnwardsAndSaysWhenNothingIsLeft) {
    View([&](TFormVerMemo& v) {
        // Ctrl+R before any search opens the dialog.
        EXPECT_EQ(v.AccRepBuscar->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_R));
        // Rejecting leaves no search text behind, so the next search also has to start from the
        // dialog.
        Fakes().Dialogs.ExpectDialog("FindDialog", [](QDialog& d) { d.reject(); });
        v.AccRepBuscar->trigger();

        Fakes().Dialogs.ExpectDialog("FindDialog", [](QDialog& d) {
            auto& find = static_cast<TFindDialog&>(d);
            find.FindText->setText("LIGNE ÉTÉ 119");
            find.BtnFind->click();
            EXPECT_EQ(d.result(), QDialog::Accepted) << "found: the dialog closes";
        });
        v.AccBuscar->trigger();
        EXPECT_EQ(v.DbMemo->textCursor().selectedText(), "Ligne été 119");
        EXPECT_EQ(v.DbMemo->textCursor().block().text(), "Ligne été 1190");
        v.AccRepBuscar->trigger();
        EXPECT_EQ(v.DbMemo->textCursor().block().text(), "Ligne été 1191");
        v.DbMemo->moveCursor(QTextCursor::End);
        Fakes().Dialogs.Expect("Le texte \"LIGNE ÉTÉ 119\"\rne se trouve plus ");
        v.AccRepBuscar->trigger();

        // A text that never occurs, case matched: the dialog stays open.
        Fakes().Dialogs.Expect("Le texte \"ligne\"\rne se trouve pas ");
        Fakes().Dialogs.ExpectDialog("FindDialog", [](QDialog& d) {
            auto& find = static_cast<TFindDialog&>(d);
            find.FindText->setText("ligne");
            find.MatchCase->setChecked(true);
            find.BtnFind->click();
            EXPECT_NE(d.result(), QDialog::Accepted);
        });
        v.AccBuscar->trigger();
    });
}

TEST_F(MemoViewer, AltEnterClosesAndADoubleClickOnlyWhenMemosAreEnlargedSo) {
    Notes.Edit();
    Control.setPlainText("avant");
    View([&](TFormVerMemo& v) {
        v.DbMemo->moveCursor(QTextCursor::End);
        v.DbMemo->insertPlainText(" après");
        QTest::keyClick(v.DbMemo, Qt::Key_Return, Qt::AltModifier);
        EXPECT_FALSE(v.isVisible());
        EXPECT_FALSE(v.DbMemo->toPlainText().contains('\n')) << "the key closes, it adds no line";
    });
    // Alt+Enter hands the text back just as the close action does.
    EXPECT_EQ(Control.toPlainText(), "avant après");

    // Either the lasting option or the one-time request is enough for a double click to close;
    // with neither, the viewer stays open.
    struct {
        bool option, request, closes;
    } cases[] = {{false, false, false}, {true, false, true}, {false, true, true}};
    for (const auto& c : cases) {
        Comun::Options().chbMaximizarMemos = c.option;
        View([&](TFormVerMemo& v) {
            // The request flag of the memo menu is cleared on loading; one
            // set while the viewer is open is what a double click obeys.
            Comun::Globals().MemoMaximizing = c.request;
            // Sent to the viewport, because that is the child widget of a text edit which receives
            // the mouse.
            QTest::mouseDClick(v.DbMemo->viewport(), Qt::LeftButton);
            EXPECT_EQ(!v.isVisible(), c.closes) << c.option << c.request;
        });
        EXPECT_FALSE(Comun::Globals().MemoMaximizing) << "cleared on closing";
    }
    Comun::Options().chbMaximizarMemos = false;
}

TEST_F(MemoViewer, RemembersItsSizeAndOpensMaximisedWhenClosedSo) {
    Comun::Options().chbPosicionVentanas = true;
    // The three viewings build on each other: the first stores 700 x 500 on closing, the second
    // opens with it and is closed maximised, the third opens maximised.
    View([](TFormVerMemo& v) { v.resize(700, 500); });
    EXPECT_EQ(Comun::Options().MemoWindowPlacement.Width, 700);
    EXPECT_EQ(Comun::Options().MemoWindowPlacement.Height, 500);
    View([](TFormVerMemo& v) {
        EXPECT_EQ(v.size(), QSize(700, 500));
        v.setWindowState(Qt::WindowMaximized);
    });
    EXPECT_EQ(Comun::Options().MemoWindowPlacement.State, 2);
    EXPECT_EQ(Comun::Options().MemoWindowPlacement.Width, 700) << "the normal size is kept";
    View([](TFormVerMemo& v) { EXPECT_TRUE(v.windowState().testFlag(Qt::WindowMaximized)); });
}

TEST_F(MemoViewer, PrintsEveryLineIntoAPdfOfA4Pages) {
    Comun::Options().chbPosicionVentanas = false;
    const std::string pdf = Folder / "memo.pdf";
    View([&](TFormVerMemo& v) {
        v.AccImprimir->trigger();
        // A failed ASSERT leaves just this callback; View still closes the viewer afterwards.
        ASSERT_TRUE(v.Preview);
        EXPECT_EQ(v.Report()->ReportTitle, "Contenu du champ \"Notes\"");
        ASSERT_GE(v.Report()->QRPrinter().PageCount(), 3);
        Fakes().Dialogs.ExpectDialog("OpenDlg", [&](QDialog& d) {
            static_cast<QFileDialog&>(d).selectFile(QString::fromStdString(pdf));
            d.accept();
        });
        Fakes().Dialogs.Expect("Le fichier a été enregistré :\r" + pdf);
        v.Preview->AccGrabarPDF->trigger();
        // The script reads the path from standard input and needs pdfinfo and pdftotext installed.
        // It prints one line of page count and page size, such as "3|595 x 842 pts (A4)" for three
        // pages, and then the whole text, which the checks below search.
        const std::string out = vesora::testing::RunPython(
            "import subprocess, sys\n"
            "f = sys.stdin.read().strip()\n"
            "info = subprocess.run(['pdfinfo', f], capture_output=True, text=True, check=True).stdout\n"
            "fields = dict(l.split(':', 1) for l in info.splitlines() if ':' in l)\n"
            "print(fields['Pages'].strip() + '|' + fields['Page size'].strip())\n"
            "print(subprocess.run(['pdftotext', f, '-'], capture_output=True, text=True, check=True).stdout)\n",
            pdf);
        EXPECT_EQ(out.substr(0, out.find('\n')),
                  std::to_string(v.Report()->QRPrinter().PageCount()) + "|595 x 842 pts (A4)");
        EXPECT_NE(out.find("Dupont Jean"), std::string::npos);
        EXPECT_NE(out.find("Contenu du champ \"Notes\""), std::string::npos);
        for (int i = 1001; i <= 1200; ++i) EXPECT_NE(out.find("Ligne été " + std::to_string(i)), std::string::npos) << i;
        EXPECT_NE(out.find("fin du texte"), std::string::npos);
    });
    Flush();
}

}  // namespace
}  // namespace vesora
