// The report preview window: its rules as a table, and the window driven as
// a user would over a report of three pages.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPrinter>
#include <QScrollBar>
#include <QTest>

#include "foundation/windows/preview_rules.h"
#include "foundation/windows/report_preview.h"
#include "platform/os/fake_shell.h"
#include "platform/ui/french_toolkit.h"
#include "platform/report/page_file.h"
#include "platform/ui/testing/ui_test.h"
#include "temp_folder.h"
#include "tests/platform/report/report_fixtures.h"

namespace vesora {
namespace {

using report::testing::NumberedLines;
using report::testing::TMemoReport;
using ui::testing::Answer;
using ui::testing::Fakes;
using vesora::testing::TTempFolder;

// A step is 20, cut off at 50 and 300: 290 + 20 gives 300, and 60 - 20 gives 50. A zoom already
// outside the bounds is not pulled back to them; it just cannot move further out, so 310 stays 310
// when zooming in and drops to 290 when zooming out.
TEST(PreviewRules, ZoomSteps) {
    struct {
        int zoom, out, in;
    } cases[] = {{100, 80, 120}, {290, 270, 300}, {300, 280, 300}, {60, 50, 80}, {50, 50, 70}, {40, 40, 60}, {310, 290, 310}};
    for (const auto& c : cases) {
        EXPECT_EQ(QRepPreview::ZoomedOut(c.zoom), c.out) << c.zoom;
        EXPECT_EQ(QRepPreview::ZoomedIn(c.zoom), c.in) << c.zoom;
    }
}

// The position keeps its share of the extent, rounded to nearest and capped at the new extent: 33
// * 150 / 100 = 49.5 becomes 50, and 120 in an extent of 100 becomes 100. An old extent of zero or
// less has no share to keep and gives 0.
TEST(PreviewRules, ScrollRescaleKeepsThePlaceAndNeverDividesByZero) {
    struct {
        int position, oldExtent, newExtent, expected;
    } cases[] = {{50, 100, 200, 100}, {33, 100, 150, 50}, {100, 100, 80, 80}, {7, 0, 500, 0}, {7, -30, 500, 0}, {120, 100, 100, 100}};
    for (const auto& c : cases)
        EXPECT_EQ(QRepPreview::RescaledScrollPosition(c.position, c.oldExtent, c.newExtent), c.expected)
            << c.position << " " << c.oldExtent << " " << c.newExtent;
}

// A number from 1 to the page count turns to that page; "7" and "0" put the current page back in
// the box. An empty box is left empty and the page stays, since the user passes through that state
// while typing a new number.
TEST(PreviewRules, PageBoxAndTexts) {
    struct {
        const char* text;
        int current, count;
        const char* shown;
        int page;
    } cases[] = {{"7", 2, 3, "2", 2}, {"0", 2, 3, "2", 2}, {"3", 2, 3, "3", 3}, {"1", 2, 3, "1", 1}, {"", 2, 3, "", 2}};
    for (const auto& c : cases) {
        const auto box = QRepPreview::PageBoxChanged(c.text, c.current, c.count);
        EXPECT_EQ(box.Text, c.shown) << c.text;
        EXPECT_EQ(box.Page, c.page) << c.text;
    }
    EXPECT_EQ(QRepPreview::TitleText(""), " Rapport sans titre" + std::string(15, ' '));
    EXPECT_EQ(QRepPreview::TitleText("Liste"), " Liste" + std::string(15, ' '));
    EXPECT_EQ(QRepPreview::PagePanelText(2, 3), " Page 2 de 3");
    EXPECT_EQ(QRepPreview::LoadedCaption("r.qrp", 1), "r.qrp - 1 page");
    EXPECT_EQ(QRepPreview::LoadedCaption("r.qrp", 3), "r.qrp - 3 pages");
    // The number is the 1-based position of the chosen file filter, and it decides the extension:
    // 1 gives .qrp, 3 .csv and 4 .htm. An extension already there is replaced, otherwise one is
    // appended. The dot in "/d.x/report" belongs to the folder and must not be taken for an
    // extension.
    EXPECT_EQ(QRepPreview::SavedFileName("/d/report.qrp", 4), "/d/report.htm");
    EXPECT_EQ(QRepPreview::SavedFileName("/d.x/report", 1), "/d.x/report.qrp");
    EXPECT_EQ(QRepPreview::SavedFileName("/d/report.txt", 3), "/d/report.csv");
}

// Holds one preview over a three-page report. A test queues the answers to coming dialogs,
// triggers an action or sends a key, and looks at the window. Closing frees the window through a
// deferred delete, so a test that expects it gone calls Flush before looking at the pointer.
class ReportPreview : public ui::testing::UiTest {
protected:
    void TearDown() override {
        if (window) {
            // A window whose exit action is disabled refuses to close, so it is enabled first in
            // case the test left it off. When the test has already closed the preview, the pointer
            // is null and this is skipped.
            window->AccSalir->setEnabled(true);
            window->close();
        }
        Flush();
        // The main form and the settings outlive a single test and may have been pointed at its
        // local objects, so both are reset.
        SetApplicationMainForm(nullptr);
        QRepPreview::Settings() = {};
        UiTest::TearDown();
    }
    // Deletes at once whatever was marked with deleteLater, for every receiver, instead of waiting
    // for an event loop to come round.
    static void Flush() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    // A report of three pages.
    void Open(bool allowPrint = true, bool allowSave = true) {
        // The ASSERTs leave Open but not the calling test. The page count is checked because the
        // tests rely on page 3 being the last.
        window = QRepPreview::PreviewReport(memo.Report, allowPrint, allowSave);
        ASSERT_TRUE(window);
        ASSERT_EQ(memo.Report.QRPrinter().PageCount(), 3);
    }
    // Sends press and release straight to the window, whichever child has the focus. After an
    // Escape that closes the preview, the release still has a receiver, because the window is
    // freed later.
    void Key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QKeyEvent press(QEvent::KeyPress, key, modifiers);
        QKeyEvent release(QEvent::KeyRelease, key, modifiers);
        QApplication::sendEvent(window, &press);
        QApplication::sendEvent(window, &release);
    }
    // The next file dialog of that name chooses the file (with the name
    // filter at that 1-based index) or is cancelled when file is empty.
    void ExpectFile(const char* dialog, std::string file, int filterIndex = 0) {
        // The file name is captured by value: the callback runs when the dialog opens, long after
        // ExpectFile has returned. A filter index of 0 keeps the filter the dialog starts with.
        Fakes().Dialogs.ExpectDialog(dialog, [file, filterIndex](QDialog& d) {
            auto& files = static_cast<QFileDialog&>(d);
            if (file.empty()) return files.reject();
            if (filterIndex > 0) files.selectNameFilter(files.nameFilters().at(filterIndex - 1));
            files.selectFile(QString::fromStdString(file));
            d.accept();
        });
    }

    TMemoReport memo{NumberedLines(140), "Liste des notes"};
    // Becomes null by itself when the preview is deleted, which is how the tests see that it is
    // gone.
    QPointer<TFormQRepPreview> window;
    TTempFolder folder;
};

TEST_F(ReportPreview, OpensOnTheFirstPageReadyToCloseAndPrint) {
    Open();
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->QRPreview->PageNumber(), 1);
    EXPECT_EQ(window->sePage->text(), "1");
    EXPECT_TRUE(window->sePage->isEnabled());
    EXPECT_TRUE(window->AccZoomToWidth->isChecked());
    EXPECT_EQ(window->windowTitle().toStdString(), " Liste des notes" + std::string(15, ' '));
    EXPECT_EQ(window->PanelNumPag->text().toStdString(), " Page 1 de 3");
    for (QAction* a : {window->AccSalir, window->AccPrint, window->AccPrintSetup, window->AccGrabar,
                       window->AccGrabarPDF, window->AccCargar})
        EXPECT_TRUE(a->isEnabled()) << a->objectName().toStdString();
    // The window fills its monitor.
    EXPECT_EQ(window->frameGeometry(), QRect(0, 0, 1920, 1080));
}

TEST_F(ReportPreview, PageBoxPutsTheCurrentPageBackForPagesThatDoNotExist) {
    Open();
    // Starting from page 2 tells "the current page was put back" apart from "the box was reset to
    // 1".
    window->AccPagSiguiente->trigger();
    ASSERT_EQ(window->QRPreview->PageNumber(), 2);
    for (const char* typed : {"7", "0"}) {
        // Without clearing, the typed digit would join the "2" already in the box.
        window->sePage->clear();
        QTest::keyClicks(window->sePage, typed);
        EXPECT_EQ(window->sePage->text(), "2") << typed;
        EXPECT_EQ(window->QRPreview->PageNumber(), 2) << typed;
    }
    window->sePage->clear();
    // Leaving the box empty is allowed while typing; finishing the entry is what fills the current
    // page in again.
    emit window->sePage->editingFinished();
    EXPECT_EQ(window->sePage->text(), "2");
    window->sePage->clear();
    QTest::keyClicks(window->sePage, "3");
    EXPECT_EQ(window->QRPreview->PageNumber(), 3);
    EXPECT_EQ(window->PanelNumPag->text().toStdString(), " Page 3 de 3");
    // Page keys: on from the last page changes nothing, Home goes back to 1.
    Key(Qt::Key_PageDown);
    EXPECT_EQ(window->QRPreview->PageNumber(), 3);
    Key(Qt::Key_Home);
    EXPECT_EQ(window->QRPreview->PageNumber(), 1);
    Key(Qt::Key_End);
    EXPECT_EQ(window->QRPreview->PageNumber(), 3);
    Key(Qt::Key_PageUp);
    EXPECT_EQ(window->sePage->text(), "2");
}

TEST_F(ReportPreview, ZoomStopsAtItsBoundsAndUnchecksTheZoomModes) {
    Open();
    // Set directly to come within one step of the bound: 290 + 20 would be 310, so the action must
    // stop at 300, and a second trigger must change nothing. The same is done below with 60 and
    // the lower bound.
    window->QRPreview->SetZoom(290);
    window->AccZoomIn->trigger();
    EXPECT_EQ(window->QRPreview->Zoom(), 300);
    EXPECT_FALSE(window->AccZoomToWidth->isChecked());
    window->AccZoomIn->trigger();
    EXPECT_EQ(window->QRPreview->Zoom(), 300);
    window->QRPreview->SetZoom(60);
    Key(Qt::Key_Minus, Qt::KeypadModifier);
    EXPECT_EQ(window->QRPreview->Zoom(), 50);
    Key(Qt::Key_Minus, Qt::KeypadModifier);
    EXPECT_EQ(window->QRPreview->Zoom(), 50);
    window->AccZoomTo100->trigger();
    EXPECT_EQ(window->QRPreview->Zoom(), 100);
    EXPECT_TRUE(window->AccZoomTo100->isChecked());
    EXPECT_FALSE(window->AccZoomToWidth->isChecked());
}

// Arrows and the wheel move by 30 scroll steps within the range, a drag
// moves the page with the pointer, P goes to the page box.
TEST_F(ReportPreview, ArrowsWheelAndDragMoveThePageWithinItsRange) {
    Open();
    // At 300 % the page is larger than the view, which gives both scroll bars a range. The ranges
    // are settled once pending events have run, and the two ASSERTs make sure of it, as the checks
    // below would prove nothing with a maximum of 0.
    window->QRPreview->SetZoom(300);
    QCoreApplication::processEvents();
    QScrollBar* h = window->QRPreview->horizontalScrollBar();
    QScrollBar* v = window->QRPreview->verticalScrollBar();
    ASSERT_GT(h->maximum(), 0);
    ASSERT_GT(v->maximum(), 0);
    // With a single step of 20, for instance, one key press moves 600. The range may be shorter
    // than that, hence the std::min in the expectations.
    const int hStep = 30 * h->singleStep(), vStep = 30 * v->singleStep();
    h->setValue(0);
    v->setValue(0);
    Key(Qt::Key_Down);
    EXPECT_EQ(v->value(), std::min(vStep, v->maximum()));
    Key(Qt::Key_Right);
    Key(Qt::Key_Right);
    EXPECT_EQ(h->value(), std::min(2 * hStep, h->maximum())) << "never beyond the range";
    Key(Qt::Key_Up);
    Key(Qt::Key_Up);
    EXPECT_EQ(v->value(), 0) << "never below 0";
    Key(Qt::Key_Left);
    Key(Qt::Key_Left);
    Key(Qt::Key_Left);
    EXPECT_EQ(h->value(), 0);

    QWidget* page = window->QRPreview->viewport();
    const QPoint middle = page->rect().center();
    v->setValue(v->maximum());
    // An angle delta of 120 is one notch of the wheel away from the user. It has to move up by the
    // same distance as an arrow key, so the bar starts at its maximum.
    QWheelEvent up(middle, page->mapToGlobal(middle), {}, QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                   Qt::NoScrollPhase, false);
    QApplication::sendEvent(page, &up);
    EXPECT_EQ(v->value(), std::max(0, v->maximum() - vStep));

    // Starting half way leaves room on both sides, so neither the 40 nor the 25 is cut off by the
    // end of a range.
    h->setValue(h->maximum() / 2);
    v->setValue(v->maximum() / 2);
    const int x = h->value(), y = v->value();
    QTest::mousePress(page, Qt::LeftButton, {}, middle);
    EXPECT_TRUE(window->Dragging);
    // The pointer moves 40 left and 25 down, so the horizontal bar grows by 40 and the vertical
    // one shrinks by 25. The global position is still that of the press, so the distance has to
    // come from the local position.
    QMouseEvent move(QEvent::MouseMove, QPointF(middle + QPoint(-40, 25)), page->mapToGlobal(QPointF(middle)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(page, &move);
    EXPECT_EQ(h->value(), x + 40) << "the page follows the pointer to the left";
    EXPECT_EQ(v->value(), y - 25);
    QTest::mouseRelease(page, Qt::LeftButton, {}, middle + QPoint(-40, 25));
    EXPECT_FALSE(window->Dragging);
    // Goes back to where the drag began, with no button held. Had the drag gone on, the horizontal
    // bar would move away from x + 40.
    QMouseEvent after(QEvent::MouseMove, QPointF(middle), page->mapToGlobal(QPointF(middle)), Qt::NoButton,
                      Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(page, &after);
    EXPECT_EQ(h->value(), x + 40) << "released: the page stays";

    // Qt reports a focus widget only for an active window, so the preview is activated before P is
    // pressed.
    window->activateWindow();
    Key(Qt::Key_P);
    QCoreApplication::processEvents();
    EXPECT_EQ(QApplication::focusWidget(), window->sePage);
    EXPECT_FALSE(window->sePage->text().isEmpty());
    EXPECT_EQ(window->sePage->selectedText(), window->sePage->text()) << "its text selected";
}

TEST_F(ReportPreview, EscapeAfterACancelledDialogDoesNotCloseTheSecondDoes) {
    Open();
    ExpectFile("SaveDialog", "");
    window->AccGrabar->trigger();
    // The cancelled dialog disarms Escape, so that an Escape meant for the dialog does not also
    // close the preview. The first key press after it just arms Escape again, and the second one
    // closes.
    EXPECT_FALSE(window->EscapeArmed);
    Key(Qt::Key_Escape);
    Flush();
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->EscapeArmed);
    Key(Qt::Key_Escape);
    Flush();
    EXPECT_FALSE(window);
}

TEST_F(ReportPreview, OpenedWhileTheProgramIsOutOfSightKeepsFileAndSetUpActionsOff) {
    QWidget mainForm;  // never shown: out of sight
    // Must come before Open, because the preview looks at the main form's visibility while it
    // opens. Saving, loading and the printer set-up stay off although Open allows them, while
    // printing and leaving stay available.
    SetApplicationMainForm(&mainForm);
    Open();
    EXPECT_TRUE(window->TopMost);
    EXPECT_TRUE(window->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    for (QAction* a : {window->AccCargar, window->AccGrabar, window->AccGrabarPDF, window->AccPrintSetup})
        EXPECT_FALSE(a->isEnabled()) << a->objectName().toStdString();
    EXPECT_TRUE(window->AccPrint->isEnabled());
    EXPECT_TRUE(window->AccSalir->isEnabled());
}

TEST_F(ReportPreview, WithoutSavingAllowedTheFileActionsNeverComeOn) {
    // Both permissions are off together, so this does not tell which of them governs which action.
    Open(/*allowPrint=*/false, /*allowSave=*/false);
    for (QAction* a : {window->AccCargar, window->AccGrabar, window->AccGrabarPDF, window->AccPrint,
                       window->AccPrintSetup})
        EXPECT_FALSE(a->isEnabled()) << a->objectName().toStdString();
}

TEST_F(ReportPreview, SavesExportsAndLoadsPageFiles) {
    Open();
    // The HTML filter renames report.qrp to report.htm.
    ExpectFile("SaveDialog", folder / "report.qrp", 4);
    window->AccGrabar->trigger();
    EXPECT_TRUE(std::filesystem::exists(folder / "report.htm"));
    EXPECT_FALSE(std::filesystem::exists(folder / "report.qrp"));
    EXPECT_NE(vesora::testing::ReadFile(folder / "report.htm").find("ligne numéro 140"), std::string::npos);

    ExpectFile("SaveDialog", folder / "saved", 1);
    window->AccGrabar->trigger();
    // Reads the file into a store of its own and compares its pages with the report's, which makes
    // this a full round trip. The name was given without an extension; the first filter added
    // .qrp.
    report::TQRPrinter reread;
    report::LoadPageFile(reread, folder / "saved.qrp");
    EXPECT_EQ(reread.Pages(), memo.Report.QRPrinter().Pages());

    // Loading shows the file's pages, from the first.
    window->AccPagUltima->trigger();
    ExpectFile("LoadDialog", folder / "saved.qrp");
    window->AccCargar->trigger();
    EXPECT_EQ(window->Store()->Pages(), memo.Report.QRPrinter().Pages());
    // Loaded pages go into another store, so the report keeps the pages it was prepared with.
    EXPECT_NE(window->Store(), &memo.Report.QRPrinter());
    EXPECT_EQ(window->QRPreview->PageNumber(), 1);
    EXPECT_EQ(window->windowTitle().toStdString(), "Liste des notes - 3 pages");

    Fakes().Dialogs.Expect("On ne peut pas charger le fichier sélectionné : \"" + (folder / "missing.qrp") + "\"");
    ExpectFile("LoadDialog", folder / "missing.qrp");
    window->AccCargar->trigger();
}

TEST_F(ReportPreview, WritesAPdfAndHandsItToTheShell) {
    os::TFakeShell shell;
    // A remembered folder that does not exist must not stop the dialog. The settings hold a
    // pointer to this string, through which the folder of the chosen file is written back.
    std::string lastFolder = "/no/such/folder";
    QRepPreview::Settings() = {&lastFolder, &shell};
    Open();
    ExpectFile("OpenDlg", folder / "notes.pdf");
    Fakes().Dialogs.Expect("Le fichier a été enregistré :\r" + std::string(folder / "notes.pdf"));
    window->AccGrabarPDF->trigger();
    ASSERT_TRUE(std::filesystem::exists(folder / "notes.pdf"));
    ASSERT_EQ(shell.Requests.size(), 1u);
    EXPECT_EQ(shell.Requests[0].target, folder / "notes.pdf");
    EXPECT_EQ(lastFolder, folder.Path());

    // An existing file is replaced only when the user agrees.
    const auto size = std::filesystem::file_size(folder / "notes.pdf");
    // Cutting the file to 10 bytes marks it: still 10 after the refusal means it was not touched,
    // and the first size again after the agreement means it was written anew.
    std::filesystem::resize_file(folder / "notes.pdf", 10);
    Fakes().Dialogs.Expect("Le fichier PDF sélectionné existe déjà", Answer::Second);
    ExpectFile("OpenDlg", folder / "notes.pdf");
    window->AccGrabarPDF->trigger();
    EXPECT_EQ(std::filesystem::file_size(folder / "notes.pdf"), 10u);
    Fakes().Dialogs.Expect("Le fichier PDF sélectionné existe déjà", Answer::First);
    ExpectFile("OpenDlg", folder / "notes.pdf");
    Fakes().Dialogs.Expect("Le fichier a été enregistré");
    window->AccGrabarPDF->trigger();
    EXPECT_EQ(std::filesystem::file_size(folder / "notes.pdf"), size);

    // When no program opens it, the user still learns where it lies.
    shell.Fail = true;
    Fakes().Dialogs.Expect("Le fichier a été enregistré :\r" + std::string(folder / "other.pdf") +
                           "\r\rAucun programme n'a pu l'ouvrir.");
    ExpectFile("OpenDlg", folder / "other.pdf");
    window->AccGrabarPDF->trigger();

    // Without a shell the user is told all the same.
    QRepPreview::Settings().Shell = nullptr;
    Fakes().Dialogs.Expect("Le fichier a été enregistré :\r" + std::string(folder / "third.pdf"));
    ExpectFile("OpenDlg", folder / "third.pdf");
    window->AccGrabarPDF->trigger();
}

TEST_F(ReportPreview, PrintsAfterConfirmationAndAfterAnAcceptedSetUp) {
    Open();
    QPrinter& printer = memo.Report.Printer();
    // Sends the print job to a PDF file, so that the existence of the file shows whether anything
    // was printed. This has to be set before the print action is triggered.
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(folder / "printed.pdf"));
    Fakes().Dialogs.Expect("Voulez-vous imprimer le rapport ?", Answer::Second);
    window->AccPrint->trigger();
    EXPECT_FALSE(std::filesystem::exists(folder / "printed.pdf"));
    Fakes().Dialogs.Expect("Voulez-vous imprimer le rapport ?", Answer::First);
    window->AccPrint->trigger();
    EXPECT_TRUE(std::filesystem::exists(folder / "printed.pdf"));
    // The flag must drop again after the job, because a window that is printing refuses to close.
    EXPECT_FALSE(window->Printing);
    EXPECT_TRUE(window->AccPrint->isEnabled());

    // A cancelled set-up prints nothing and disarms Escape.
    Fakes().Dialogs.ExpectDialog("PrinterSetup", [](QDialog& d) { d.reject(); });
    window->AccPrintSetup->trigger();
    EXPECT_EQ(memo.Report.Tag, -1);
    EXPECT_FALSE(window->EscapeArmed);
}

TEST_F(ReportPreview, ClosingWaitsUntilTheWindowMayBeLeftAndNeverCutsAPrintShort) {
    Open();
    // Two separate conditions hold the window open: a disabled exit action and a running print.
    // Each is tried alone, and close() goes through once neither applies.
    window->AccSalir->setEnabled(false);
    window->close();
    EXPECT_TRUE(window->isVisible()) << "not yet allowed to leave";
    window->AccSalir->setEnabled(true);
    window->Printing = true;
    window->close();
    EXPECT_TRUE(window->isVisible()) << "printing";
    window->Printing = false;
    window->close();
    Flush();
    EXPECT_FALSE(window) << "a closed preview frees itself";
}

TEST_F(ReportPreview, AReportWithoutPagesCanStillBeClosed) {
    // Refusing in BeforePrint leaves the report with no pages. Open is not used here because it
    // insists on three.
    memo.Report.BeforePrint = [](report::TQuickRep&, bool& print) { print = false; };
    window = QRepPreview::PreviewReport(memo.Report, true, true);
    ASSERT_TRUE(window);
    EXPECT_EQ(memo.Report.QRPrinter().PageCount(), 0);
    EXPECT_TRUE(window->AccSalir->isEnabled());
    // One Escape is enough, since Escape starts out armed and no dialog has been cancelled.
    Key(Qt::Key_Escape);
    Flush();
    EXPECT_FALSE(window);
}

// The dialogs that write a file save, and their button says "Enregistrer";
// the one that reads says "Ouvrir".
TEST_F(ReportPreview, DialogsThatWriteAFileSayEnregistrer) {
    // Has to run before the dialogs are created, so that their buttons get the French texts.
    ui::SpeakFrench(*QCoreApplication::instance());
    Open();
    struct {
        QAction* TFormQRepPreview::*Action;
        const char* Dialog;
        QFileDialog::AcceptMode Mode;
        const char* Button;
    } cases[] = {
        {&TFormQRepPreview::AccGrabarPDF, "OpenDlg", QFileDialog::AcceptSave, "&Enregistrer"},
        {&TFormQRepPreview::AccGrabar, "SaveDialog", QFileDialog::AcceptSave, "&Enregistrer"},
        {&TFormQRepPreview::AccCargar, "LoadDialog", QFileDialog::AcceptOpen, "&Ouvrir"},
    };
    for (const auto& c : cases) {
        // Declared afresh in each round: the first two cases expect the same values, so leftovers
        // from the first could make the second pass.
        QFileDialog::AcceptMode mode{};
        QString button;
        Fakes().Dialogs.ExpectDialog(c.Dialog, [&](QDialog& d) {
            auto& files = static_cast<QFileDialog&>(d);
            mode = files.acceptMode();
            // This is the name Qt gives the button row inside its own file dialog; a native system
            // dialog has no such child. The button is then picked by its accept role, as its text
            // is what is being tested.
            auto* buttons = files.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
            ASSERT_NE(buttons, nullptr);
            for (QAbstractButton* b : buttons->buttons())
                if (buttons->buttonRole(b) == QDialogButtonBox::AcceptRole) button = b->text();
            // Rejecting ends the dialog with no file written or loaded, so the same window serves
            // the next case.
            files.reject();
        });
        (window->*c.Action)->trigger();
        EXPECT_EQ(mode, c.Mode) << c.Dialog;
        EXPECT_EQ(button.toStdString(), c.Button) << c.Dialog;
    }
}

}  // namespace
}  // namespace vesora
