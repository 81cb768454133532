// The HTML export wizard as the user meets it: a preview of at most three
// records that follows the fields and colours chosen, the enlarged preview,
// the extension refused in any other spelling, and the settings stored only
// by a written export.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTextBrowser>
#include <QTimer>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "exchange/html_export_dialog.h"
#include "foundation/options/comun.h"
#include "foundation/program_constants.h"
#include "platform/ui/testing/ui_test.h"
#include "tests/exchange/exchange_fixture.h"

namespace vesora::testing {
namespace {

// Plain substring search, so "<tr" is found whatever attributes follow it. The search resumes one
// character after each match, so overlapping matches would count too. No match gives 0.
std::size_t Count(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// Each test starts from four contacts in an open query, an empty folder Out for exported files and
// a zeroed settings Block. Every dialog made by Open() works on that same Block, so what one
// dialog stores can be read by the next one.
class THtmlExportDialogTest : public TExchangeTest {
protected:
    THtmlExportDialogTest() {
        // Four records, one more than the preview takes, so a preview that ignored its limit would
        // show five rows instead of four. The angle brackets and the ampersand are there to be
        // escaped in the HTML.
        Insert("BdDirecc", {{{"NOMBRE", Variant("Émile <Durand>")}, {"Empresa", Variant("A & B")}},
                            {{"NOMBRE", Variant("Zoé Martin")}},
                            {{"NOMBRE", Variant("Luc Blanc")}},
                            {{"NOMBRE", Variant("Anne Noir")}}});
        Out = Folder / "Html";
        std::filesystem::create_directories(Out);
        Data("QryDireccion").Open();
    }
    void TearDown() override { ui::testing::Fakes().Dialogs.Verify(); }

    // The caller owns the form. The folder is set after show(), so that the export goes to Out and
    // not to whatever folder the dialog proposed itself.
    std::unique_ptr<TFormExportarHtml> Open() {
        auto form = MakeForm<TFormExportarHtml>(Data("QryDireccion"), "Nombre", "Nom", *Module, Boxes, Block);
        form->show();
        form->edDir->setText(QString::fromStdString(Out));
        return form;
    }
    // Finds a field by its displayed text, since moves change its position. An unknown name fails
    // the test but still returns row 0, which lets the remaining lines run and report.
    static int Row(QListWidget* list, const char* text) {
        for (int i = 0; i < list->count(); ++i)
            if (list->item(i)->text() == QString::fromUtf8(text)) return i;
        ADD_FAILURE() << "no field " << text;
        return 0;
    }
    // Gives an empty string when no box was shown, so a comparison fails cleanly instead of
    // reading the back of an empty list.
    std::string LastBox() const { return Boxes.Shown.empty() ? "" : Boxes.Shown.back().message; }

    std::string Block = std::string(Exchange::kHtmlBlockSize, '\0');
    std::string Out;
};

TEST_F(THtmlExportDialogTest, ThePreviewShowsThreeRecordsOfTheChosenFields) {
    auto form = Open();
    EXPECT_EQ(form->windowTitle().toStdString(), "Exporter les données de \"Adresses\" au format HTML");
    EXPECT_TRUE(form->edFich->text().endsWith(".htm"));
    form->BtnSiguiente->click();
    ASSERT_EQ(form->PageControl->currentWidget(), form->tsHtml);
    std::string preview = form->PreviewText();
    // One title row and three of the four records: 1 + 3 = 4.
    EXPECT_EQ(Count(preview, "<tr"), 4u) << "a title row and three records";
    EXPECT_EQ(Count(preview, "<th"), std::size_t(form->lbCampos->count())) << "nothing checked: every field";
    EXPECT_NE(preview.find("Émile &lt;Durand&gt;"), std::string::npos);

    // The text is read again with no click on BtnActualizar in between: checking a field has to
    // refresh the preview by itself.
    form->lbCampos->item(Row(form->lbCampos, "Empresa"))->setCheckState(Qt::Checked);
    preview = form->PreviewText();
    EXPECT_EQ(Count(preview, "<th"), 1u) << "one checked field, one column";
    EXPECT_NE(preview.find("A &amp; B"), std::string::npos);

    // A colour entry stores its colour name; a typed colour stays as typed.
    form->cbBgColor->setCurrentIndex(1);
    // Typing into the colour box is applied through BtnActualizar, which is why the settings are
    // read after the click.
    form->cbColBgColor->setEditText("00FF00");
    form->BtnActualizar->click();
    EXPECT_EQ(form->Settings().TableColour, "Maroon");
    EXPECT_EQ(form->Settings().RowColour, "00FF00");
    EXPECT_NE(form->PreviewText().find("Maroon"), std::string::npos);
    form->edAnchura->setText("");
    form->BtnActualizar->click();
    EXPECT_EQ(form->Settings().WidthPercent, 100) << "an empty width is the whole width";

    // Moving a field swaps it with its neighbour and keeps its check.
    const int empresa = Row(form->lbCampos, "Empresa");
    // AccSubir moves the current row, so the field is selected first. The checks below read row
    // empresa - 1 and therefore need Empresa not to be the first field.
    form->lbCampos->setCurrentRow(empresa);
    form->AccSubir->trigger();
    EXPECT_EQ(form->lbCampos->item(empresa - 1)->text().toStdString(), "Empresa");
    EXPECT_EQ(form->lbCampos->item(empresa - 1)->checkState(), Qt::Checked);
    // The answer is queued before the action because the confirmation is asked, and has to be
    // answered, inside trigger().
    Boxes.Answers.push_back(true);
    form->AccOrdenDefecto->trigger();
    EXPECT_EQ(Row(form->lbCampos, "Empresa"), empresa) << "the initial order comes back";
    EXPECT_EQ(form->lbCampos->item(empresa)->checkState(), Qt::Checked);

    // The enlarged preview takes the preview; hiding it brings it back.
    form->BtnVentana->click();
    EXPECT_TRUE(form->Preview->isVisible());
    // The browser shows decoded text, so the search is for "A & B" here, where the HTML source
    // held "A &amp; B".
    EXPECT_NE(form->Preview->Web->toPlainText().indexOf("A & B"), -1);
    // Closing the enlarged window must also release the button that opened it; otherwise the
    // button would still claim the window is up.
    form->Preview->AccCerrar->trigger();
    EXPECT_FALSE(form->BtnVentana->isChecked());
    EXPECT_NE(form->Web->toPlainText().indexOf("A & B"), -1);
    form->CloseForm();
    EXPECT_EQ(Block, std::string(Exchange::kHtmlBlockSize, '\0')) << "a cancelled dialog stores nothing";
}

// Read as binary so the bytes compare unchanged with PreviewText(). A file that cannot be opened
// gives an empty string.
std::string FileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Holds a file as an exclusive open of another program would.
class THeldFile {
public:
    // flock ties the lock to this open of the file, so it conflicts with another open even inside
    // the same process. It is advisory: FileText() can still read the held file. LOCK_NB makes a
    // lock already taken fail the test instead of hanging it.
    explicit THeldFile(const std::string& path) : fd_(::open(path.c_str(), O_RDWR | O_CLOEXEC)) {
        EXPECT_EQ(flock(fd_, LOCK_EX | LOCK_NB), 0);
    }
    ~THeldFile() { Release(); }
    // Closing the descriptor drops the lock. Setting fd_ to -1 makes a second call harmless, which
    // matters because the destructor calls this again after an explicit release.
    void Release() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_;
};

TEST_F(THtmlExportDialogTest, ThePreviewCopyWaitsWhileAnotherProgramHoldsIt) {
    auto form = Open();
    form->BtnSiguiente->click();
    const std::string copy = Constantes::GetTempFolder() + "/Test.htm";
    // The baseline: once the preview page is reached, the copy on disk and the preview text are
    // identical. The later checks measure changes against it.
    ASSERT_EQ(FileText(copy), form->PreviewText());
    const std::string first = form->PreviewText();

    // Held: the refresh waits with the dialog answering; a refresh asked
    // meanwhile is run by the waiting one, and the dialog does not close.
    THeldFile held(copy);
    std::string seenDuringTheWait;
    // Runs 150 ms later, from the events handled while the refresh started below is waiting. It
    // records the held file, asks for a second refresh and a close, then releases the lock so that
    // the wait can end.
    QTimer::singleShot(150, form.get(), [&] {
        seenDuringTheWait = FileText(copy);
        form->cbBgColor->setCurrentIndex(1);
        form->BtnActualizar->click();
        form->close();
        EXPECT_TRUE(form->isVisible()) << "no closing while the refresh waits";
        held.Release();
    });
    // This call does not return until the refresh is over, so the timer's work has been done by
    // the next line. Had it not run, seenDuringTheWait would still be empty and the comparison
    // would fail.
    form->lbCampos->item(Row(form->lbCampos, "Empresa"))->setCheckState(Qt::Checked);
    EXPECT_EQ(seenDuringTheWait, first) << "nothing written while the copy was held";
    // Maroon was chosen during the wait, so finding it shows that the waiting refresh used the
    // settings as they were at its end, not at its start.
    EXPECT_NE(form->PreviewText().find("Maroon"), std::string::npos);
    EXPECT_EQ(FileText(copy), form->PreviewText());
    EXPECT_NE(form->Web->toPlainText().indexOf("A & B"), -1);

    // Held for good: past the limit the preview shows and the copy stays.
    const std::string written = FileText(copy);
    THeldFile forGood(copy);
    // Shortened to 100 ms because this lock is not released until the checks are done, so the
    // refresh has to run into its limit.
    form->CopyWaitLimit = std::chrono::milliseconds(100);
    form->lbCampos->item(Row(form->lbCampos, "Empresa"))->setCheckState(Qt::Unchecked);
    // Unchecking Empresa leaves nothing checked, which brings every column back. The name looked
    // for below belongs to another field, so it can come from the new preview alone.
    EXPECT_EQ(Count(form->PreviewText(), "<th"), std::size_t(form->lbCampos->count()));
    EXPECT_EQ(FileText(copy), written);
    EXPECT_NE(form->Web->toPlainText().indexOf("Zoé Martin"), -1);
    forGood.Release();
    form->CloseForm();
}

TEST_F(THtmlExportDialogTest, TheFileHoldsEveryRecordAndTheSettingsAreStored) {
    Comun::Options().chbParamVentanas = false;
    auto form = Open();
    form->BtnSiguiente->click();
    form->lbCampos->item(Row(form->lbCampos, "Nombre completo"))->setCheckState(Qt::Checked);
    form->cbAlineacion->setCurrentIndex(3);
    form->BtnSiguiente->click();
    ASSERT_EQ(form->PageControl->currentWidget(), form->tsFichero);
    form->mCabecera->setPlainText("<h1>Carnet</h1>");
    form->mPie->setPlainText("<p>fin</p>");
    // "carnet.HTM" is among the refused names: the extension is compared with its case.
    for (const char* refused : {"carnet.html", "carnet.HTM", "carnet.txt"}) {
        form->edFich->setText(refused);
        form->BtnAceptar->click();
        EXPECT_EQ(LastBox(), "L'extension d'un fichier HTML doit être \".htm\"") << refused;
        EXPECT_TRUE(form->isVisible());
    }
    // A name holding a path would write outside the folder chosen.
    for (const char* outside : {"../carnet.htm", "sous/carnet.htm", "..\\carnet.htm"}) {
        form->edFich->setText(outside);
        form->BtnAceptar->click();
        EXPECT_EQ(LastBox(), std::string("Nom de fichier incorrect :\r\r") + outside);
        EXPECT_TRUE(form->isVisible());
    }
    // "../carnet.htm" seen from Out would land in the parent folder, so that is where a stray file
    // is looked for.
    EXPECT_FALSE(std::filesystem::exists(Out + "/../carnet.htm"));
    form->edFich->setText("carnet.htm");
    form->BtnAceptar->click();
    EXPECT_EQ(LastBox(),
              "La base de données de \"Adresses\" a été parfaitement exportée vers le fichier suivant "
              ":\r\r" +
                  Out + "/carnet.htm");
    const std::string written = ReadWhole(Out + "/carnet.htm");
    // One title row and all four contacts: the limit of three belongs to the preview, not to the
    // export.
    EXPECT_EQ(Count(written, "<tr"), 5u) << "every record is written";
    EXPECT_NE(written.find("<h1>Carnet</h1>"), std::string::npos) << "the header stays as typed";
    EXPECT_LT(written.find("<meta charset=\"utf-8\">"), written.find("<h1>Carnet</h1>"));
    // Lets pending events run first, so that a close queued by the export has taken effect before
    // visibility is checked.
    QCoreApplication::processEvents();
    EXPECT_FALSE(form->isVisible());
    EXPECT_TRUE(form->Written());
    const auto stored = Exchange::DecodeHtmlSettings(Block);
    EXPECT_TRUE(stored.Stored) << "a written export stores its settings, whatever the option";
    EXPECT_EQ(stored.TableAlign, 3);
    // Modules is indexed from 0, so contacts, module 2, are at index 1.
    EXPECT_TRUE(stored.Modules[1].Stored);

    // With the option off a new opening starts from the defaults.
    auto again = Open();
    EXPECT_EQ(again->cbAlineacion->currentIndex(), 0);
    for (int i = 0; i < again->lbCampos->count(); ++i)
        EXPECT_EQ(again->lbCampos->item(i)->checkState(), Qt::Unchecked);
    again->CloseForm();
    // With it on, the stored choice comes back.
    Comun::Options().chbParamVentanas = true;
    // Uses the Block written by the first dialog. The dialog opened and closed in between must not
    // have overwritten it.
    auto kept = Open();
    EXPECT_EQ(kept->cbAlineacion->currentIndex(), 3);
    EXPECT_EQ(kept->lbCampos->item(Row(kept->lbCampos, "Nombre completo"))->checkState(), Qt::Checked);
    kept->CloseForm();
}

}  // namespace
}  // namespace vesora::testing
