// The send-records window driven offscreen as a user meets it, over twelve
// in-memory cards and a recording mail program: the pages of each mode, the
// fields that fill subject and body, the recipients, the checks that keep a
// page, and what is handed to the mail program.
#include "comms/mail_records_window.h"
#include "controls/edit_pictures.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTest>
#include <QUrl>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "controls/db_grid.h"
#include "foundation/forms/service_boxes.h"
#include "foundation/options/comun.h"
#include "platform/db/field.h"
#include "platform/ui/testing/ui_test.h"
#include "temp_folder.h"
#include "tests/platform/db/memory_dataset.h"

namespace vesora {
namespace {

namespace fs = std::filesystem;
using ui::testing::Answer;
using ui::testing::Fakes;

// Every test builds the form from a mode number and the fixture's Source, which hands it the
// query, the callbacks and this mail program. The test then moves through the pages with Next,
// fills in widgets and presses the accept button, which makes the form check the page, write the
// file and call Run. Calls keeps the arguments and Archived what the archive writer was asked for,
// so the outcome is read from there and not from the window. Expected warnings are registered
// before the click that raises them.
class TRecordingProgram : public TMailProgram {
public:
    std::vector<std::vector<std::string>> Calls;
    bool Run(const std::vector<std::string>& arguments) override {
        Calls.push_back(arguments);
        return true;
    }
};

// Binary mode keeps \r\n as it was written, which the line splitting in the text test relies on.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The members are built before the constructor body links them into Source. Source keeps pointers
// to Cards and Program and callbacks that capture the fixture, so a form must not outlive it.
class SendRecordsWindow : public ui::testing::UiTest {
protected:
    SendRecordsWindow() {
        // The options are shared by the whole process, so each test starts again from the
        // defaults.
        Comun::Options() = TOptionRecord{};
        Cards.Structure = {{"IdRegistro", ftInteger},
                           {"sTitulo", ftString, 40},
                           {"mNotas", ftMemo},
                           {"fBlobOle", ftBoolean},
                           {"BlobOle", ftBlob}};
        Cards.Open();
        // Card 4 keeps a document of 3,000 bytes.
        const std::string document =
            IconoOle::EncodeOleDocument({"plan.odt", std::string(3000, 'x')});
        // Only card 4 has its flag set and a document; the others hold a null blob. A test picks
        // its case by the card it moves to.
        for (int i = 1; i <= 12; ++i)
            Cards.AppendRecordValues({Variant(i), Variant("Fiche " + std::to_string(i)),
                                      Variant("Notes de la fiche " + std::to_string(i)), Variant(i == 4),
                                      i == 4 ? Variant(document) : Variant()});
        Source.Query = &Cards;
        Source.ModuleName = "Fiches";
        Source.TitleField = "sTitulo";
        Source.NotesField = "mNotas";
        // Pairs of label and field name: the user picks "Titre", the query is read through
        // sTitulo.
        Source.Fields = {{"Numéro", "IdRegistro"}, {"Titre", "sTitulo"}, {"Notes", "mNotas"}};
        Source.ProgramTitle = "Vesora";
        Source.ComputerName = "bureau";
        Source.TempFolder = Folder.Path();
        Source.Program = &Program;
        Source.WriteArchive = [this](const std::string& path, TDataSet& query, bool protect, bool history,
                                     const TArchiveProgress& progress) {
            // Reports completion through the form's own callback, which is what sets its progress
            // bar to 100.
            progress(100);
            // Packs the call into one string of file name, filter, protect and history, parted by
            // bars. An option that is off leaves its part empty, as in "fiche.exp|IdRegistro =
            // 1||history".
            Archived.push_back(fs::path(path).filename().string() + "|" +
                               (query.Filtered() ? query.Filter() : "") + "|" + (protect ? "protect" : "") +
                               "|" + (history ? "history" : ""));
            std::ofstream(path) << "archive";
            // Runs while the form is still inside its send, which is the only moment a test can
            // look at the busy state.
            if (WhileWriting) WhileWriting();
            return true;
        };
        // Reads the flag of the current card, so the answer follows the query's position.
        Source.HasDocument = [this] { return Cards.FieldByName("fBlobOle")->AsBoolean(); };
        Source.SaveDocument = [](const std::string& path) {
            std::ofstream(path) << "document";
            return true;
        };
        Source.SelectRecipient = [](std::string& name, std::vector<std::string>& addresses) {
            name = "Durand";
            // The addresses carry labels, as a contact's would; the labels have to be gone by the
            // time an address reaches a recipient list.
            addresses = {"Travail: d@example.org", "Personnel: dd@example.org"};
            return true;
        };
    }

    // The pages a user walks with Next, by object name.
    static std::vector<std::string> Walk(TFormEnviarEmail& form) {
        // Starts from the page the form shows first and follows Next until it is disabled, which
        // marks the last page. Previous must be off at the start, and the accept button must be
        // off on every page but the last.
        std::vector<std::string> pages{form.PageControl->currentWidget()->objectName().toStdString()};
        EXPECT_FALSE(form.BtnAnterior->isEnabled());
        while (form.BtnSiguiente->isEnabled()) {
            EXPECT_FALSE(form.BtnAceptar->isEnabled());
            form.BtnSiguiente->click();
            pages.push_back(form.PageControl->currentWidget()->objectName().toStdString());
        }
        EXPECT_TRUE(form.BtnAceptar->isEnabled());
        return pages;
    }
    // The decoded mailto address of the last hand-over.
    std::string Mailto() const {
        // The address is the last argument of the last call, after any attachment. Decoding the
        // percent signs lets tests look for plain text such as "subject=4 et plus".
        return Program.Calls.empty()
                   ? std::string()
                   : QUrl::fromPercentEncoding(QByteArray::fromStdString(Program.Calls.back().back()))
                         .toStdString();
    }

    testing::TTempFolder Folder;
    testing::TMemoryDataSet Cards;
    TRecordingProgram Program;
    TSendRecordsSource Source;
    std::vector<std::string> Archived;
    std::function<void()> WhileWriting;
    TUseServiceBoxes Boxes;
};

TEST_F(SendRecordsWindow, EachModeWalksItsPagesAndNamesItsFile) {
    struct TCase {
        int Mode;
        std::vector<std::string> Pages;
        const char* Info;
        const char* FileEnd;
        int Picture;  // the mode's picture beside the information
    };
    // Modes 0 to 2 send the current record; 3 and 4 send all of them and so begin with tsDatos.
    // Modes 2 and 4 write text and add tsFormatoTexto before the file page, and mode 0 has no file
    // page at all.
    const TCase cases[] = {
        {0, {"tsInfoBasica", "tsDestino"}, "de \"Fiches\" va être envoyée par e-mail.", "", epMailRecord},
        {1,
         {"tsInfoBasica", "tsDestino", "tsDirectorio"},
         "\"Fiches\" va être envoyé par e-mail au format du programme.",
         "(1) PC-bureau ",
         epMailArchive},
        {2,
         {"tsInfoBasica", "tsDestino", "tsFormatoTexto", "tsDirectorio"},
         "au format de texte.",
         "(1) PC-bureau ",
         epMailText},
        {3,
         {"tsDatos", "tsInfoBasica", "tsDestino", "tsDirectorio"},
         "Les 12 enregistrements",
         "(12) PC-bureau ",
         epMailArchive},
        {4,
         {"tsDatos", "tsInfoBasica", "tsDestino", "tsFormatoTexto", "tsDirectorio"},
         "Les 12 enregistrements",
         "(12) PC-bureau ",
         epMailText},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Mode);
        // Put back on card 2 for each mode, so the expected title is "Fiche 2" whatever the case
        // before did.
        Cards.Locate("IdRegistro", Variant(2), {});
        TFormEnviarEmail form(c.Mode, Source);
        form.show();
        EXPECT_EQ(form.windowTitle(), "Envoyer par e-mail des données de \"Fiches\"");
        auto* picture = form.findChild<QLabel*>("Imagen");
        ASSERT_NE(picture, nullptr);
        // A QPixmap has no comparison of its contents, so both go through an image.
        EXPECT_EQ(picture->pixmap().toImage(), EditPictures().Image(c.Picture).toImage());
        EXPECT_NE(form.LblInfo->text().toStdString().find(c.Info), std::string::npos)
            << form.LblInfo->text().toStdString();
        EXPECT_NE(form.edFich->text().toStdString().find(c.FileEnd), std::string::npos)
            << form.edFich->text().toStdString();
        if (c.Mode >= 3) {
            // The records stand by their title under the field's name; a click
            // moves the query, which comes back when the window closes.
            QAbstractItemModel* grid = form.GridDatos->model();
            EXPECT_EQ(grid->rowCount(), 12);
            EXPECT_EQ(grid->columnCount(), 1);
            EXPECT_EQ(grid->headerData(0, Qt::Horizontal).toString(), "sTitulo") << "the field's own name";
            EXPECT_EQ(grid->data(grid->index(0, 0)).toString(), "Fiche 1");
            // With all records going out, no single record can fill the subject, so the field
            // choice is off and the subject stays empty.
            EXPECT_FALSE(form.cbCampoAsunto->isEnabled());
            EXPECT_EQ(form.edAsunto->text(), "");
        } else {
            // The subject takes the title; the body the notes in mode 0 only.
            EXPECT_EQ(form.edDescripcion->text(), "Fiche 2");
            EXPECT_EQ(form.edAsunto->text(), "Fiche 2");
            EXPECT_EQ(form.mCuerpo->toPlainText(), c.Mode == 0 ? "Notes de la fiche 2" : "");
            EXPECT_FALSE(form.FormIconoOle->Container().HasObject()) << "card 2 keeps no document";
            EXPECT_TRUE(form.LblNumBytesOle->isHidden());
        }
        // The history goes by default with the program's own format, which is modes 1 and 3.
        EXPECT_EQ(form.chbExportarHistorial->isChecked(), c.Mode == 1 || c.Mode == 3);
        EXPECT_EQ(Walk(form), c.Pages);
        // Walking the pages must not move the caller's query, even where a grid shows all its
        // records.
        EXPECT_EQ(Cards.FieldByName("IdRegistro")->AsInteger(), 2) << "the query stays on its record";
        if (c.Mode >= 3) {
            // The walk ended on the last page; the grid has to be visible again for the click to
            // land on a row.
            form.PageControl->setCurrentWidget(form.tsDatos);
            QTest::mouseClick(form.GridDatos->viewport(), Qt::LeftButton, {},
                              form.GridDatos->visualRect(form.GridDatos->model()->index(4, 0)).center());
            // Rows count from 0, so row 4 is card 5.
            EXPECT_EQ(Cards.FieldByName("IdRegistro")->AsInteger(), 5);
            // Closing puts back the position the query had when the form was built.
            form.close();
            EXPECT_EQ(Cards.FieldByName("IdRegistro")->AsInteger(), 2) << "the query's record comes back";
        }
    }
}

TEST_F(SendRecordsWindow, TheRecordsInformationGoesWithItsDocumentToTheChosenRecipients) {
    // Card 4 is the one with a document, which is what enables the attachment box.
    Cards.Locate("IdRegistro", Variant(4), {});
    TFormEnviarEmail form(0, Source);
    form.show();
    ASSERT_TRUE(form.chbAdjuntarOle->isEnabled());
    EXPECT_TRUE(form.chbAdjuntarOle->isChecked());
    EXPECT_EQ(form.edNombreDocIncrustado->text(), "Document inséré de Vesora");
    // The viewer shows the record's document and its size.
    EXPECT_TRUE(form.FormIconoOle->Container().HasObject());
    EXPECT_FALSE(form.LblNumBytesOle->isHidden());
    // 3,000 bytes are about 2.9 units of 1,024, and the label drops the fraction.
    EXPECT_EQ(form.LblNumBytesOle->text(), "Taille : 2 Ko");

    // A field chosen with its box checked fills the subject; typing unchecks it.
    form.cbCampoAsunto->setCurrentIndex(0);
    // Qt sends activated only when a user picks an item, not on setCurrentIndex, so the test sends
    // it itself.
    emit form.cbCampoAsunto->activated(0);
    EXPECT_EQ(form.edAsunto->text(), "4");
    // The subject becomes "4 et plus", which the address is checked for at the end. Unchecking the
    // box shows that the text is now the user's own.
    form.edAsunto->insert(" et plus");
    EXPECT_FALSE(form.chbAsunto->isChecked());
    // Subject and body each keep their own box: editing one leaves the other linked to its field.
    EXPECT_TRUE(form.chbCuerpo->isChecked());
    form.mCuerpo->appendPlainText("Merci.");
    EXPECT_FALSE(form.chbCuerpo->isChecked());

    // The attachment's name keeps the page until it is usable.
    const std::pair<const char*, const char*> names[] = {
        {"", "Vous devez saisir un nom pour le fichier"},
        {"../notes.doc", "Nom de fichier incorrect :\r\r../notes.doc"},
        {"notes.", "Il faut que le nom du fichier attaché ait une extension"},
    };
    for (const auto& [name, warning] : names) {
        form.edNombreDocIncrustado->setText(name);
        Fakes().Dialogs.Expect(warning);
        form.BtnSiguiente->click();
        EXPECT_EQ(form.PageControl->currentWidget(), form.tsInfoBasica) << name;
    }
    form.edNombreDocIncrustado->setText("notes.doc");
    form.BtnSiguiente->click();
    // Mode 0 has only two pages, so this is also the last one and the accept button works from
    // here.
    ASSERT_EQ(form.PageControl->currentWidget(), form.tsDestino);

    form.BtnSelecDestinatario->click();
    EXPECT_EQ(form.edDestinoEmail->text(), "Durand");
    EXPECT_EQ(form.cbMail->currentText(), "Travail: d@example.org");
    form.BtnTo->click();
    // The address shown is in the list now, so the button goes off until another one is chosen.
    EXPECT_FALSE(form.BtnTo->isEnabled());
    form.cbMail->setCurrentIndex(1);
    form.BtnTo->click();
    form.cbMail->setCurrentIndex(0);
    form.BtnTo->click();  // already there: nothing added
    // Two different addresses are in the list; the third click repeated the first one.
    EXPECT_EQ(form.lbTo->count(), 2);
    form.RemoveRecipient(form.lbTo);
    // The second address is taken out again, which frees it for Bcc below, and the first is stored
    // without its label.
    EXPECT_EQ(form.Recipients().To, std::vector<std::string>{"d@example.org"});
    form.cbMail->setCurrentIndex(1);
    form.BtnBcc->click();
    // An address typed and not put in a list keeps the page.
    form.cbMail->setEditText("autre@example.org");
    Fakes().Dialogs.Expect("Vous devez assigner l'adresse de courrier électronique");
    form.BtnAceptar->click();
    EXPECT_TRUE(Program.Calls.empty());
    form.BtnCc->click();
    // With the names off the address must hold only the bare addresses, so "Durand" may not appear
    // in it.
    form.chbIncluirNombres->setChecked(false);
    form.BtnAceptar->click();

    ASSERT_EQ(Program.Calls.size(), 1u);
    const std::vector<std::string>& args = Program.Calls[0];
    ASSERT_EQ(args.size(), 3u);
    EXPECT_EQ(args[0], "--attach");
    EXPECT_EQ(fs::path(args[1]).filename(), "notes.doc");
    // The attachment holds what SaveDocument wrote, under the name typed on the first page.
    EXPECT_EQ(ReadAll(args[1]), "document");
    const std::string mailto = Mailto();
    EXPECT_EQ(mailto.rfind("mailto:", 0), 0u) << mailto;
    EXPECT_NE(mailto.find("d@example.org"), std::string::npos) << mailto;
    EXPECT_NE(mailto.find("cc=autre@example.org"), std::string::npos) << mailto;
    EXPECT_NE(mailto.find("bcc=dd@example.org"), std::string::npos) << mailto;
    EXPECT_EQ(mailto.find("Durand"), std::string::npos) << "names left out: " << mailto;
    EXPECT_NE(mailto.find("subject=4 et plus"), std::string::npos) << mailto;
    EXPECT_NE(mailto.find("body=Notes de la fiche 4"), std::string::npos) << mailto;
    EXPECT_NE(mailto.find("Merci."), std::string::npos) << mailto;
    // A successful hand-over closes the window by itself.
    EXPECT_FALSE(form.isVisible());
}

TEST_F(SendRecordsWindow, TheCurrentRecordAsAnArchiveNeedsItsExtensionAndAClosedQueryIsClosedAgain) {
    // The form opens a closed query for its own use and has to leave it closed again, as the check
    // after the inner block shows.
    Cards.Close();
    {
        TFormEnviarEmail form(1, Source);
        form.show();
        ASSERT_TRUE(Cards.Active());
        // A query just opened stands on its first record, so the subject and the later filter both
        // come from card 1.
        EXPECT_EQ(form.edAsunto->text(), "Fiche 1");
        form.BtnSiguiente->click();
        form.cbMail->setEditText("a@example.org");
        form.BtnTo->click();
        form.BtnSiguiente->click();
        ASSERT_EQ(form.PageControl->currentWidget(), form.tsDirectorio);
        // Source has no access password here, and without one there is nothing to protect the
        // archive with.
        EXPECT_FALSE(form.chbEncriptarDatos->isEnabled()) << "no access password";
        form.edFich->setText("fiche.txt");
        Fakes().Dialogs.Expect("L'extension d'un fichier exporté au format du programme doit être \".exp\"");
        // The wrong extension is caught before the writer runs, which is why Archived holds a
        // single entry at the end.
        form.BtnAceptar->click();
        EXPECT_TRUE(Program.Calls.empty());
        EXPECT_TRUE(form.isVisible());
        // Closing is refused while the file is written.
        WhileWriting = [&form] {
            EXPECT_TRUE(form.Busy());
            EXPECT_FALSE(form.BtnCancelar->isEnabled());
            // Closing in the middle of a send would destroy a form that is still at work, so the
            // call returns false and the cancel button is off.
            EXPECT_FALSE(form.CloseForm());
        };
        form.edFich->setText("fiche.exp");
        form.BtnAceptar->click();
        EXPECT_FALSE(form.isVisible());
        EXPECT_EQ(form.ProgressBar->value(), 100);
    }
    // Checked after the block, once the form is gone.
    EXPECT_FALSE(Cards.Active());
    ASSERT_EQ(Archived.size(), 1u);
    // The filter names the current record; protect is empty because its box was disabled, and
    // history is on by default in this mode.
    EXPECT_EQ(Archived[0], "fiche.exp|IdRegistro = 1||history");
    ASSERT_EQ(Program.Calls.size(), 1u);
    EXPECT_EQ(fs::path(Program.Calls[0][1]).filename(), "fiche.exp");
}

TEST_F(SendRecordsWindow, AllRecordsAsTextTakeTheCheckedFieldsAndTheChosenSeparator) {
    // With a password set, the protection box found disabled below can only be due to the text
    // format.
    Source.AccessPassword = true;
    TFormEnviarEmail form(4, Source);
    form.show();
    form.BtnSiguiente->click();
    form.BtnSiguiente->click();
    // Two Next clicks have passed the data and the information pages, so this is the recipients
    // page.
    form.cbMail->setEditText("a@example.org");
    form.BtnTo->click();
    form.BtnSiguiente->click();
    ASSERT_EQ(form.PageControl->currentWidget(), form.tsFormatoTexto);
    // All the fields of Source start out checked.
    EXPECT_EQ(form.LblNumCampos->text(), "3 champ(s) choisi(s)");
    // With no field left the text would have no columns, so Next warns and keeps the page.
    form.BtnNinguno->click();
    EXPECT_EQ(form.LblNumCampos->text(), "0 champ(s) choisi(s)");
    Fakes().Dialogs.Expect("Il faut sélectionner des champs de la base de données");
    form.BtnSiguiente->click();
    EXPECT_EQ(form.PageControl->currentWidget(), form.tsFormatoTexto);
    // The first two entries are IdRegistro and sTitulo; the notes stay out of the file.
    form.lbCampos->item(0)->setCheckState(Qt::Checked);
    form.lbCampos->item(1)->setCheckState(Qt::Checked);
    form.rbTabulador->setChecked(true);
    // Without a text delimiter the values are written bare, so "12" and "Fiche 12" appear with
    // only a tab between them.
    form.cbDelimTexto->setChecked(false);
    form.BtnSiguiente->click();
    EXPECT_FALSE(form.chbEncriptarDatos->isEnabled()) << "text is never protected";
    form.edFich->setText("fiches.txt");
    form.BtnAceptar->click();

    ASSERT_EQ(Program.Calls.size(), 1u);
    const std::string text = ReadAll(Program.Calls[0][1]);
    std::vector<std::string> lines;
    std::stringstream in(text);
    // getline splits at \n and leaves any \r on the line; cutting there removes it, and a line
    // without one is kept whole.
    for (std::string line; std::getline(in, line);)
        lines.push_back(line.substr(0, line.find('\r')));
    // One header and 12 records. The header uses the field names, not the labels shown in the
    // list.
    ASSERT_EQ(lines.size(), 13u) << text;
    EXPECT_EQ(lines[0], "IdRegistro\tsTitulo");
    EXPECT_EQ(lines[12], "12\tFiche 12");
    // All records are sent without a filter, and none is left on the query.
    EXPECT_FALSE(Cards.Filtered());
}

}  // namespace
}  // namespace vesora
