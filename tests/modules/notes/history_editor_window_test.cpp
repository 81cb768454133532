// The history entry editor driven as a user meets it, offscreen, over a data
// directory fresh from the installer: an add stores the date and the minute
// typed and counts one more entry on the parent, a wrong time is refused, and
// a delete without showing the entry keeps it when the question is declined;
// the entry's linked contact, document and picture are stored from their pages.
#include <gtest/gtest.h>

#include <QComboBox>
#include <filesystem>
#include <QImage>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTextEdit>
#include <QToolButton>

#include "foundation/windows/rich_text_toolbar.h"
#include "modules/calendar/common/document_page.h"
#include "modules/notes/record_pages.h"

#include "foundation/options/comun.h"
#include "foundation/options/option_record.h"
#include "foundation/translation.h"
#include "modules/notes/form_editar_historial.h"
#include "platform/ui/testing/fake_services.h"
#include "platform/ui/testing/ui_test.h"
#include "tests/data/comun_scope.h"
#include "tests/data/engine_module_fixture.h"

namespace vesora::testing {
namespace {

using Historial::TEntryMode;
using ui::testing::Fakes;

// Gives each test one contact, one history group and a fixed clock, and takes down the shared
// boxes and translations afterwards.
class THistoryEditorWindowTest : public TEngineModuleTest {
protected:
    THistoryEditorWindowTest() : Comun(Boxes) {
        // The document page's toolbar translates itself as the program's does.
        TranslationTable().Adopt(MakeTranslationTable(ReadTranslationSource(VESORA_FRENCH_TEXTS)));
        Avisos::InstallBoxes(&Boxes);
        // The editor proposes this date and time for a new entry, so the tests can compare them
        // with fixed texts: "15/12/2026" and "09:05".
        Fakes().Clock.Set({.Year = 2026, .Month = 12, .Day = 15, .Hour = 9, .Minute = 5});
        Contact = Insert("BdDirecc", {{{"NOMBRE", Variant(std::string("Martin"))}}})[0];
        Insert("BdHistorialGrupos", {{{"IdGrupo", Variant(50)}, {"Grupo", Variant(std::string("Appels"))}}});
        // Module 2 is put on the contact the entries belong to. The same 2 is passed to OpenInMode
        // and stored in pFuncion.
        TDataSet& contacts = *Module->GetModuleQuery(2);
        contacts.Open();
        contacts.Locate("IdRegistro", Variant(Contact), {});
    }
    ~THistoryEditorWindowTest() override {
        // The boxes and the translation table are installed outside the fixture, so they are
        // unhooked here, before the members they point to are destroyed and the next test starts.
        Avisos::InstallBoxes(nullptr);
        TranslationTable().Use(nullptr);
        Fakes().Dialogs.Verify();
    }
    // Reads the count through a table handle of its own, so it sees what was stored and not what
    // the module's data set holds in memory. It relies on the contact being there, as the
    // constructor guarantees.
    int StoredCount() {
        auto t = Table("BdDirecc");
        t->Open();
        t->Locate("IdRegistro", Variant(Contact), {});
        const int count = t->FieldByName("NumHistoriales")->AsInteger();
        t->Close();
        return count;
    }
    // Counts the entries of every contact, which is enough because each test starts from a fresh
    // table.
    int Entries() {
        auto t = Table("BdHistorial");
        t->Open();
        int n = 0;
        for (t->First(); !t->Eof(); t->Next()) ++n;
        t->Close();
        return n;
    }

    TComunScope Comun;
    int Contact = 0;
};

TEST_F(THistoryEditorWindowTest, AnAddStoresTodayWithTheTypedMinuteAndCountsOneMore) {
    TFormEditarHistorial editor(*Module);
    // The script is only registered here. It runs inside OpenInMode further down, when the dialog
    // of that name is shown, so whatever it captures by reference must still be alive then.
    Fakes().Dialogs.ExpectDialog("FormEditarHistorial", [&](QDialog& dialog) {
        auto& form = static_cast<TFormEditarHistorial&>(dialog);
        EXPECT_EQ(form.windowTitle(), "Ajouter historique de \"Martin\"");
        EXPECT_EQ(form.edFecha->text(), "15/12/2026");
        EXPECT_EQ(form.edHora->text(), "09:05");
        EXPECT_FALSE(form.BtnAceptar->isEnabled()) << "no group, no description";
        // The group alone is not enough to enable the button; the description has to be filled in
        // too.
        form.luGrupo->setCurrentIndex(form.luGrupo->findText("Appels"));
        EXPECT_FALSE(form.BtnAceptar->isEnabled());
        form.edDescripcion->setText("Appel du client");
        EXPECT_TRUE(form.BtnAceptar->isEnabled());
        form.edHora->setText("25:00");
        // The last page is brought forward on purpose, so that returning to the page with the time
        // is something the editor has to do itself.
        form.PageControl->setCurrentIndex(form.PageControl->count() - 1);
        form.BtnAceptar->click();
        // A failed ASSERT in this lambda leaves only the lambda; the test body goes on after
        // OpenInMode.
        ASSERT_EQ(Boxes.Shown.size(), 1u);
        EXPECT_EQ(Boxes.Shown[0].message, "On ne peut pas laisser ce champ vide");
        EXPECT_EQ(Boxes.Shown[0].title, "Attention");
        EXPECT_TRUE(form.isVisible()) << "the dialog stays open on the time";
        EXPECT_EQ(form.PageControl->currentWidget(), form.tsDatos) << "and shows the page that holds it";
        // The same dialog is still open, so correcting the time and accepting again completes the
        // add without a second OpenInMode.
        form.edHora->setText("14:37");
        form.BtnAceptar->click();
    });
    // Contact and 2 become pRegistro and pFuncion of the entry. The final 0 leaves the group
    // unchosen, which is why the script picks one.
    EXPECT_TRUE(editor.OpenInMode(TEntryMode::Add, "Martin", Contact, 2, 0));
    EXPECT_FALSE(Data("TblHistorial").Active()) << "the tables it opened are closed again";

    auto t = Table("BdHistorial");
    t->Open();
    ASSERT_FALSE(t->IsEmpty());
    EXPECT_EQ(t->FieldByName("sDescripcion")->AsString(), "Appel du client");
    EXPECT_EQ(t->FieldByName("pGrupo")->AsInteger(), 50);
    EXPECT_EQ(t->FieldByName("pFuncion")->AsInteger(), 2);
    EXPECT_EQ(t->FieldByName("pRegistro")->AsInteger(), Contact);
    // Date and time share one field: whole days plus a fraction of a day, here 877 minutes of 1440
    // for 14:37. Both typed parts must be stored for the sum to match.
    EXPECT_DOUBLE_EQ(t->FieldByName("Fecha")->AsDateTime(), EncodeDate(2026, 12, 15) + EncodeTime(14, 37, 0, 0));
    t->Close();
    EXPECT_EQ(StoredCount(), 1);
}

TEST_F(THistoryEditorWindowTest, ACancelledAddStoresNothing) {
    TFormEditarHistorial editor(*Module);
    Fakes().Dialogs.ExpectDialog("FormEditarHistorial", [](QDialog& dialog) {
        auto& form = static_cast<TFormEditarHistorial&>(dialog);
        form.edDescripcion->setText("Brouillon");
        form.BtnCancelar->click();
    });
    // The result tells the caller that nothing was added. The count on the contact has to stay at
    // 0 as well, or it would disagree with the entries.
    EXPECT_FALSE(editor.OpenInMode(TEntryMode::Add, "Martin", Contact, 2, 50));
    EXPECT_EQ(Entries(), 0);
    EXPECT_EQ(StoredCount(), 0);
}

TEST_F(THistoryEditorWindowTest, ADeleteWithoutShowingTheEntryKeepsItWhenDeclinedAndStillAnswersTrue) {
    Insert("BdHistorial", {{{"pFuncion", Variant(2)}, {"pRegistro", Variant(Contact)}, {"pGrupo", Variant(50)},
                            {"sDescripcion", Variant(std::string("Visite"))}}});
    ::vesora::Comun::Options().chbVerRegBorrar = false;
    ::vesora::Comun::Options().chbConfirmarBorrar = true;
    // OpenInMode is given no entry id, so the delete works on the row the open data set stands on.
    // The test opens the tables itself and there is just one entry.
    Data("TblHistorial").Open();
    Data("TblHistorialGrupos").Open();
    TFormEditarHistorial editor(*Module);
    // No dialog script is registered, since the entry is not shown. The one question asked takes
    // its reply from this list, which therefore has to be set before each call.
    Boxes.Answers = {false};
    // True comes back although the entry was kept, so a caller cannot tell from the result whether
    // it is gone; the number of entries shows it.
    EXPECT_TRUE(editor.OpenInMode(TEntryMode::Delete, "Martin", Contact, 2, 0));
    EXPECT_EQ(Entries(), 1);
    Boxes.Answers = {true};
    EXPECT_TRUE(editor.OpenInMode(TEntryMode::Delete, "Martin", Contact, 2, 0));
    EXPECT_EQ(Entries(), 0);
}

TEST_F(THistoryEditorWindowTest, TheEntryKeepsItsContactDocumentAndPicture) {
    // A real image file is needed, because the editor loads the chosen path and stores the picture
    // itself in the entry.
    const std::string picture = Folder.Path() + "/photo.jpg";
    QImage image(4, 3, QImage::Format_RGB32);
    image.fill(Qt::blue);
    ASSERT_TRUE(image.save(QString::fromStdString(picture), "JPG"));
    TFormEditarHistorial editor(*Module);
    // Replaces the file chooser, which would otherwise wait for a user. It is set before the
    // dialog opens, and the script's form is this same editor.
    editor.Pages().ChoosePicture = [&](const std::string&, const std::string&, const std::string&) { return picture; };
    Fakes().Dialogs.ExpectDialog("FormEditarHistorial", [&](QDialog& dialog) {
        auto& form = static_cast<TFormEditarHistorial&>(dialog);
        TRecordEditorPages& pages = form.Pages();
        form.luGrupo->setCurrentIndex(form.luGrupo->findText("Appels"));
        form.edDescripcion->setText("Visite");
        // The combo items carry the contact id as their data, so the contact is picked by id and
        // not by name.
        pages.luContacto->setCurrentIndex(pages.luContacto->findData(Contact));
        // Each page is brought to the front before it is used, as a user would have to do.
        form.PageControl->setCurrentWidget(pages.tsDocRtf);
        pages.Document()->Editor()->insertPlainText("Compte rendu de visite");
        form.PageControl->setCurrentWidget(pages.tsImagen);
        ASSERT_TRUE(pages.BtnBuscarImg->isEnabled());
        pages.BtnBuscarImg->click();
        form.BtnAceptar->click();
    });
    ASSERT_TRUE(editor.OpenInMode(TEntryMode::Add, "Martin", Contact, 2, 0));
    auto t = Table("BdHistorial");
    t->Open();
    ASSERT_TRUE(t->Locate("sDescripcion", Variant(std::string("Visite")), {}));
    EXPECT_EQ(t->FieldByName("pContacto")->AsInteger(), Contact);
    // The field holds RTF, so the typed words are searched for among the markup instead of being
    // compared with the whole text.
    EXPECT_NE(t->FieldByName("mDocRtf")->AsString().find("Compte rendu de visite"), std::string::npos);
    // Only the two bytes that open every JPEG are compared, as the rest depends on the encoder.
    EXPECT_EQ(t->FieldByName("Imagen")->AsString().substr(0, 2), "\xFF\xD8") << "stored as JPEG";
    t->Close();

    // In view mode the pages stay shut.
    TDataSet& history = Data("TblHistorial");
    // View shows the entry the data set stands on, so the test opens the tables and locates the
    // row before calling the same editor again.
    history.Open();
    Data("TblHistorialGrupos").Open();
    ASSERT_TRUE(history.Locate("sDescripcion", Variant(std::string("Visite")), {}));
    Fakes().Dialogs.ExpectDialog("FormEditarHistorial", [&](QDialog& dialog) {
        auto& form = static_cast<TFormEditarHistorial&>(dialog);
        EXPECT_EQ(form.Pages().luContacto->currentText(), "Martin");
        EXPECT_FALSE(form.Pages().luContacto->isEnabled());
        form.PageControl->setCurrentWidget(form.Pages().tsImagen);
        EXPECT_FALSE(form.Pages().BtnBuscarImg->isEnabled());
        EXPECT_FALSE(form.Pages().BtnLimpiarImg->isEnabled());
        form.BtnCancelar->click();
    });
    editor.OpenInMode(TEntryMode::View, "Martin", Contact, 2, 0);
}

TEST_F(THistoryEditorWindowTest, TheLinkIsChosenFromAFileAndOpensOnlyAsAnAddress) {
    const std::string folder = Folder.Path() + "/liens";
    // Only the folder is created. The file is never written, so choosing a link and opening it
    // must work from the path alone.
    std::filesystem::create_directories(folder);
    const std::string file = folder + "/compte rendu.txt";
    ::vesora::Comun::Options().LinkedFilesFolder = Folder.Path();
    TFormEditarHistorial editor(*Module);
    std::vector<std::string> startedIn, opened;
    // Answers with the same file every time and notes the folder it was asked to start in, which
    // is what the two clicks on BtnFich compare.
    editor.Pages().ChooseLinkFile = [&](const std::string& title, const std::string& start) {
        EXPECT_EQ(title, "Sélectionnez un fichier");
        startedIn.push_back(start);
        return file;
    };
    editor.Pages().OpenLink = [&](const std::string& uri) {
        opened.push_back(uri);
        return true;
    };
    Fakes().Dialogs.ExpectDialog("FormEditarHistorial", [&](QDialog& dialog) {
        auto& form = static_cast<TFormEditarHistorial&>(dialog);
        TRecordEditorPages& pages = form.Pages();
        form.luGrupo->setCurrentIndex(form.luGrupo->findText("Appels"));
        form.edDescripcion->setText("Réunion");
        EXPECT_FALSE(pages.BtnAccion->isEnabled()) << "no link yet";
        pages.BtnFich->click();
        EXPECT_EQ(form.mDoc->text().toStdString(), file);
        // By now the link is filled in, so the chooser starts in the folder of that file and no
        // longer in the remembered one.
        pages.BtnFich->click();
        pages.BtnAccion->click();
        // This text is no address, so the click after it must leave the opened list with its
        // single entry.
        form.mDoc->setText("rm -rf ~");
        pages.BtnAccion->click();
        // The file is put back before accepting, because the text in the field at that moment is
        // what gets stored in mDoc.
        form.mDoc->setText(QString::fromStdString(file));
        form.BtnAceptar->click();
    });
    ASSERT_TRUE(editor.OpenInMode(TEntryMode::Add, "Martin", Contact, 2, 0));
    EXPECT_EQ(startedIn, (std::vector<std::string>{Folder.Path() + "/", folder + "/"}))
        << "the last folder of links, then the link's own folder";
    // Choosing a file also updates the remembered folder, kept without the closing slash that the
    // chooser receives.
    EXPECT_EQ(::vesora::Comun::Options().LinkedFilesFolder.Get(), folder);
    // The path becomes a file address, in which the space of "compte rendu.txt" is written as %20.
    EXPECT_EQ(opened, std::vector<std::string>{"file://" + folder + "/compte%20rendu.txt"})
        << "a text that names no address opens nothing";
    auto t = Table("BdHistorial");
    t->Open();
    ASSERT_TRUE(t->Locate("sDescripcion", Variant(std::string("Réunion")), {}));
    EXPECT_EQ(t->FieldByName("mDoc")->AsString(), file);
    t->Close();
}

// An add typed into and then cancelled asks first; Non keeps the editor open
// with what was typed, Oui drops the entry. Without remembered placements the
// editor opens at its minimum size.
TEST_F(THistoryEditorWindowTest, CancellingTypedChangesAsksFirst) {
    ::vesora::Comun::Options().chbPosicionVentanas = false;
    TFormEditarHistorial editor(*Module);
    Fakes().Dialogs.ExpectDialog("FormEditarHistorial", [&](QDialog& dialog) {
        auto& form = static_cast<TFormEditarHistorial&>(dialog);
        EXPECT_EQ(form.size(), QSize(640, 480));
        form.BtnCancelar->click();
        EXPECT_TRUE(Boxes.Shown.empty()) << "nothing typed, nothing asked";
    });
    // Group 50 is filled in by the call itself and does not count as a typed change, so cancelling
    // asks nothing.
    EXPECT_FALSE(editor.OpenInMode(TEntryMode::Add, "Martin", Contact, 2, 50));
    // The same editor is opened a second time, so it must not carry over any state from the first
    // cancel.
    Fakes().Dialogs.ExpectDialog("FormEditarHistorial", [&](QDialog& dialog) {
        auto& form = static_cast<TFormEditarHistorial&>(dialog);
        form.mNotas->setPlainText("à garder ?");
        // The click runs the question to its end before it returns, so the reply has to be in
        // place beforehand.
        Boxes.Answers = {false};
        form.BtnCancelar->click();
        // Shown gathers the boxes of the whole test, so a size of 1 also confirms that the first
        // dialog asked nothing.
        ASSERT_EQ(Boxes.Shown.size(), 1u);
        EXPECT_TRUE(Boxes.Shown[0].question);
        EXPECT_EQ(Boxes.Shown[0].message, "Voulez-vous ANNULER les modifications effectuées pour cet enregistrement ?");
        EXPECT_TRUE(form.isVisible());
        EXPECT_EQ(form.mNotas->toPlainText(), "à garder ?");
        // A fresh reply is needed because the second click asks again; this time the editor closes
        // and the notes are dropped.
        Boxes.Answers = {true};
        form.BtnCancelar->click();
        EXPECT_FALSE(form.isVisible());
    });
    EXPECT_FALSE(editor.OpenInMode(TEntryMode::Add, "Martin", Contact, 2, 50));
    EXPECT_EQ(Entries(), 0);
}

}  // namespace
}  // namespace vesora::testing
