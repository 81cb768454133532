// The card editor driven offscreen over a data directory fresh from the
// installer: an add waits for group and description and lands in the table,
// a copy gets its own attachments and no history, and a delete takes the
// card's history and attachments along; the contact, confidential, document
// and picture pages store what the user gave them, and the navigator walks
// the cards only in view mode with browsing allowed.
#include <gtest/gtest.h>

#include "controls/boton_fecha.h"

#include <QAction>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTextEdit>
#include <QToolButton>

#include "foundation/grid_memo.h"
#include "foundation/windows/memo_grid.h"
#include "modules/calendar/common/document_page.h"
#include "foundation/windows/rich_text_toolbar.h"

#include "foundation/appearance.h"
#include "foundation/options/comun.h"
#include "foundation/options/option_record.h"
#include "modules/notes/form_editar_fichas.h"
#include "modules/notes/record_pages.h"
#include "platform/ui/testing/fake_services.h"
#include "platform/ui/testing/ui_test.h"
#include "tests/data/comun_scope.h"
#include "tests/data/engine_module_fixture.h"
#include "tests/support/toolbar_gradient.h"

namespace vesora::testing {
namespace {

using ui::testing::Fakes;

class TCardEditorWindowTest : public TEngineModuleTest {
protected:
    // The order matters: the group exists before the card that names it, the card's new id goes
    // into the history and attachment rows, and the datasets open last so that they see the rows.
    TCardEditorWindowTest() : Comun(Boxes) {
        Avisos::InstallBoxes(&Boxes);
        // A fixed clock makes the date proposed for a new card predictable: 15/12/2026.
        Fakes().Clock.Set({.Year = 2026, .Month = 12, .Day = 15, .Hour = 9});
        Insert("BdFichasGrupos", {{{"IdGrupo", Variant(4)}, {"Grupo", Variant(std::string("Voyages"))}}});
        // NumHistoriales is 1 to match the one history row added below; a copy has to come out
        // with 0.
        Card = Insert("BdFichas", {{{"Descripcion", Variant(std::string("Alpes"))}, {"PGrupo", Variant(4)},
                                    {"NumHistoriales", Variant(1)}}})[0];
        Insert("BdHistorial", {{{"pFuncion", Variant(5)}, {"pRegistro", Variant(Card)}, {"sDescripcion", Variant(std::string("note"))}}});
        Insert("BdBlobs", {{{"pFuncion", Variant(5)}, {"pRegistro", Variant(Card)}, {"TipoBlob", Variant(2)}}});
        Data("TblFichasGrupos").Open();
        Data("QryFichas").Open();
    }
    ~TCardEditorWindowTest() override {
        Avisos::InstallBoxes(nullptr);
        Fakes().Dialogs.Verify();
    }
    // Counts by walking a table object of its own, opened anew, so the result is what was stored
    // and owes nothing to the cursor or filter of the editor's query.
    int Rows(const std::string& table) {
        auto t = Table(table);
        t->Open();
        int n = 0;
        for (t->First(); !t->Eof(); t->Next()) ++n;
        t->Close();
        return n;
    }

    TComunScope Comun;
    int Card = 0;
};

TEST_F(TCardEditorWindowTest, AddCopyAndDeleteAsAUserDoes) {
    TDataSet& cards = Data("QryFichas");
    TFormEditarFichas editor(*Module, cards);

    // Expectations are set before OpenInMode, which runs the dialog and returns after it closes;
    // the callback plays the user in between.
    Fakes().Dialogs.ExpectDialog("FormEditarFichas", [](QDialog& dialog) {
        auto& form = static_cast<TFormEditarFichas&>(dialog);
        EXPECT_EQ(form.windowTitle(), "Ajouter fiche");
        EXPECT_EQ(form.edFecha->text(), "15/12/2026");
        // The button wakes up once both the group and the description are filled; the two checks
        // frame that change.
        EXPECT_FALSE(form.BtnAceptar->isEnabled());
        form.luGrupo->setCurrentIndex(form.luGrupo->findText("Voyages"));
        form.edDescripcion->setText("Pyrénées");
        form.edVinculo->setText("https://exemple.fr/pyrenees");
        EXPECT_TRUE(form.BtnAceptar->isEnabled());
        form.BtnAceptar->click();
    });
    EXPECT_TRUE(editor.OpenInMode(2, 0));
    EXPECT_EQ(Rows("BdFichas"), 2);
    // After the add the query stands on the new card, so its fields are read without a Locate; the
    // copy's checks rely on the same. For the copy itself the source card must first be made
    // current again.
    EXPECT_EQ(cards.FieldByName("mVinculo")->AsString(), "https://exemple.fr/pyrenees");

    ASSERT_TRUE(cards.Locate("IdRegistro", Variant(Card), {}));
    Fakes().Dialogs.ExpectDialog("FormEditarFichas", [](QDialog& dialog) {
        auto& form = static_cast<TFormEditarFichas&>(dialog);
        EXPECT_EQ(form.windowTitle(), "Copier fiche");
        EXPECT_EQ(form.edDescripcion->text(), "Alpes");
        form.BtnAceptar->click();
    });
    EXPECT_TRUE(editor.OpenInMode(2, 0, true));
    EXPECT_EQ(Rows("BdFichas"), 3);
    // One attachment of the original and one of the copy make 2, so deleting the original later
    // has to leave 1.
    EXPECT_EQ(Rows("BdBlobs"), 2) << "the copy has its own attachment";
    EXPECT_EQ(Rows("BdHistorial"), 1) << "history is not copied";
    EXPECT_EQ(cards.FieldByName("NumHistoriales")->AsInteger(), 0);

    ::vesora::Comun::Options().chbVerRegBorrar = true;
    ::vesora::Comun::Options().chbConfirmarBorrar = false;
    // The delete goes through the dialog, which shows the card with its fields locked, and
    // accepting asks nothing further since the confirmation is off: no answer is queued in Boxes.
    ASSERT_TRUE(cards.Locate("IdRegistro", Variant(Card), {}));
    Fakes().Dialogs.ExpectDialog("FormEditarFichas", [](QDialog& dialog) {
        auto& form = static_cast<TFormEditarFichas&>(dialog);
        EXPECT_EQ(form.windowTitle(), "Supprimer fiche");
        EXPECT_TRUE(form.BtnAceptar->isEnabled());
        EXPECT_FALSE(form.edDescripcion->isEnabled());
        form.BtnAceptar->click();
    });
    EXPECT_TRUE(editor.OpenInMode(3, 0));
    EXPECT_EQ(Rows("BdFichas"), 2);
    EXPECT_EQ(Rows("BdHistorial"), 0);
    EXPECT_EQ(Rows("BdBlobs"), 1) << "the copy keeps its own";
}

// The card's date has its date button while it is edited, and may be left
// empty.
TEST_F(TCardEditorWindowTest, TheDateHasItsButtonAndMayStayEmpty) {
    TDataSet& cards = Data("QryFichas");
    TFormEditarFichas editor(*Module, cards);
    ASSERT_TRUE(cards.Locate("IdRegistro", Variant(Card), {}));
    Fakes().Dialogs.ExpectDialog("FormEditarFichas", [](QDialog& dialog) {
        auto& form = static_cast<TFormEditarFichas&>(dialog);
        EXPECT_TRUE(form.BtnFecha->isEnabled());
        EXPECT_EQ(form.BtnFecha->EditComp(), form.edFecha);
        // The date does not exist, and another page is brought to the front first, so a return to
        // tsDatos can come from the failed check alone.
        form.edFecha->setText("31/02/2020");
        form.PageControl->setCurrentIndex(form.PageControl->count() - 1);
        form.BtnAceptar->click();
        EXPECT_TRUE(form.isVisible()) << "a wrong date keeps the dialog open";
        EXPECT_EQ(form.PageControl->currentWidget(), form.tsDatos) << "on the page that holds it";
        form.edFecha->clear();
        form.BtnAceptar->click();
    });
    EXPECT_TRUE(editor.OpenInMode(1, 0));
    ASSERT_TRUE(cards.Locate("IdRegistro", Variant(Card), {}));
    // An emptied date is stored as null, not as some default day.
    EXPECT_TRUE(cards.FieldByName("Fecha")->IsNull());
    Fakes().Dialogs.ExpectDialog("FormEditarFichas", [](QDialog& dialog) {
        auto& form = static_cast<TFormEditarFichas&>(dialog);
        EXPECT_FALSE(form.BtnFecha->isEnabled()) << "viewing changes no date";
        form.BtnCancelar->click();
    });
    editor.OpenInMode(0, 0);
}

TEST_F(TCardEditorWindowTest, ItsToolbarIsPaintedWithTheGradient) {
    // Set before the editor is built, so the toolbar has the option from its creation on.
    UtilSistema::AppearanceSettings().ToolbarGradient = true;
    TDataSet& cards = Data("QryFichas");
    TFormEditarFichas editor(*Module, cards);
    ASSERT_TRUE(cards.Locate("IdRegistro", Variant(Card), {}));
    Fakes().Dialogs.ExpectDialog("FormEditarFichas", [](QDialog& dialog) {
        auto* toolbar = dialog.findChild<QToolBar*>("ToolBar");
        ASSERT_NE(toolbar, nullptr);
        ExpectToolbarGradient(*toolbar);
        dialog.reject();
    });
    editor.OpenInMode(0, 0);
}

TEST_F(TCardEditorWindowTest, ThePagesStoreContactConfidentialCellsDocumentAndPicture) {
    // Insert returns the new ids in the order of the rows, so contacts[1] is Bruno Petit.
    const std::vector<int> contacts = Insert("BdDirecc", {{{"NOMBRE", Variant(std::string("Alice Martin"))}},
                                                          {{"NOMBRE", Variant(std::string("Bruno Petit"))}}});
    const std::string picture = Folder.Path() + "/photo.jpg";
    // A real image file has to stand behind the path that ChoosePicture returns.
    QImage image(4, 3, QImage::Format_RGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(QString::fromStdString(picture), "JPG"));

    // The program's protection of the memo grids' protected columns.
    GridMemoNoDevExp::fProteccionColumnas = true;
    // The protection flag is global. The destructor resets it on each way out, an ASSERT that
    // returns early included, so later tests do not inherit it.
    struct TOff {
        ~TOff() { GridMemoNoDevExp::fProteccionColumnas = false; }
    } off;
    TDataSet& cards = Data("QryFichas");
    TFormEditarFichas editor(*Module, cards);
    // Both hooks replace questions to the user: access to the protected cells is granted and the
    // file choice returns the picture made above.
    editor.CheckConfidentialAccess = [] { return true; };
    editor.Pages().ChoosePicture = [&](const std::string&, const std::string&, const std::string&) { return picture; };
    Fakes().Dialogs.ExpectDialog("FormEditarFichas", [&](QDialog& dialog) {
        auto& form = static_cast<TFormEditarFichas&>(dialog);
        EXPECT_FALSE(form.NavSiguiente->isEnabled()) << "no browsing while editing";
        // The contact is found by its id, kept as the item's data; -1 would mean that the combo
        // does not list it.
        const int bruno = form.luContacto->findData(contacts[1]);
        ASSERT_GE(bruno, 0);
        form.luContacto->setCurrentIndex(bruno);

        form.PageControl->setCurrentWidget(form.tsSeguridad);
        // Cells are numbered from 1, and the last two, 3 and 4, are the protected ones. Post
        // closes the row, which accepting the dialog then writes to mConfidencial.
        TMemoRowModel& rows = *form.ConfidentialGrid()->Form().Tabla;
        rows.Append();
        rows.SetCell(1, "Banque");
        rows.SetCell(2, "compte courant");
        rows.SetCell(3, "1234");
        rows.SetCell(4, "code");
        rows.Post();

        form.PageControl->setCurrentWidget(form.tsDocRtf);
        form.DocumentPage()->Editor()->insertPlainText("Compte rendu du voyage");

        form.PageControl->setCurrentWidget(form.tsImagen);
        ASSERT_TRUE(form.BtnBuscarImg->isEnabled());
        form.BtnBuscarImg->click();
        EXPECT_TRUE(form.BtnLimpiarImg->isEnabled());
        form.BtnAceptar->click();
    });
    ASSERT_TRUE(cards.Locate("IdRegistro", Variant(Card), {}));
    editor.OpenInMode(1, 0);

    ASSERT_TRUE(cards.Locate("IdRegistro", Variant(Card), {}));
    EXPECT_EQ(cards.FieldByName("pContacto")->AsInteger(), contacts[1]);
    // The document is kept as rich text with its own markup, so the test looks for the sentence
    // inside it.
    EXPECT_NE(cards.FieldByName("mDocRtf")->AsString().find("Compte rendu du voyage"), std::string::npos);
    EXPECT_FALSE(cards.FieldByName("Imagen")->IsNull());
    const std::string stored = cards.FieldByName("mConfidencial")->AsString();
    EXPECT_NE(stored.find("compte courant"), std::string::npos);
    EXPECT_EQ(stored.find("1234"), std::string::npos) << "the protected cells are stored enciphered";
    // Reading with columns 3 and 4 named as protected gives the plain cells back, so what was
    // enciphered on storing is recoverable.
    GridMemoNoDevExp::TDataSetMemo memo(cards);
    std::vector<std::string> cells;
    GridMemoNoDevExp::ReadMemoRow(memo, "mConfidencial", 4, {3, 4}, cells, 1, nullptr);
    EXPECT_EQ(cells, (std::vector<std::string>{"Banque", "compte courant", "1234", "code"}));

    // Delete in the contact combo unlinks; the picture goes after its question.
    Boxes.Answers.push_back(true);
    // The single queued answer is for the question about removing the picture; unlinking the
    // contact asks nothing.
    Fakes().Dialogs.ExpectDialog("FormEditarFichas", [&](QDialog& dialog) {
        auto& form = static_cast<TFormEditarFichas&>(dialog);
        EXPECT_EQ(form.luContacto->currentText(), "Bruno Petit");
        QTest::keyClick(form.luContacto, Qt::Key_Delete);
        EXPECT_EQ(form.luContacto->currentIndex(), -1);
        form.PageControl->setCurrentWidget(form.tsImagen);
        form.BtnLimpiarImg->click();
        form.BtnAceptar->click();
    });
    editor.OpenInMode(1, 0);
    ASSERT_TRUE(cards.Locate("IdRegistro", Variant(Card), {}));
    EXPECT_TRUE(cards.FieldByName("pContacto")->IsNull());
    EXPECT_TRUE(cards.FieldByName("Imagen")->IsNull());

    // Browsing in view mode walks the cards; without it the navigator stays off.
    Insert("BdFichas", {{{"Descripcion", Variant(std::string("Zanzibar"))}, {"PGrupo", Variant(4)}}});
    // The query is rebuilt so that it lists the new card, and First puts it on "Alpes"; the next
    // step must then reach "Zanzibar".
    Module->RebuildCardsQuery(cards, 1, "", true);
    cards.First();
    Fakes().Dialogs.ExpectDialog("FormEditarFichas", [&](QDialog& dialog) {
        auto& form = static_cast<TFormEditarFichas&>(dialog);
        ASSERT_TRUE(form.NavSiguiente->isEnabled());
        form.NavSiguiente->trigger();
        EXPECT_EQ(form.edDescripcion->text(), "Zanzibar");
        form.BtnCancelar->click();
    });
    // View mode with the last argument true allows browsing; the same mode with false below leaves
    // the button off.
    editor.OpenInMode(0, 0, false, true);
    Fakes().Dialogs.ExpectDialog("FormEditarFichas", [&](QDialog& dialog) {
        EXPECT_FALSE(static_cast<TFormEditarFichas&>(dialog).NavSiguiente->isEnabled());
        static_cast<TFormEditarFichas&>(dialog).BtnCancelar->click();
    });
    editor.OpenInMode(0, 0, false, false);
}

// On a monitor of 640 pixels or less the confidential grid is made at each
// show and freed at each close; on a wider one it lives with the editor. A
// grid made at the show still reads and writes the card's rows.
TEST_F(TCardEditorWindowTest, OnNarrowMonitorsTheConfidentialGridLivesOnlyWhileShown) {
    TDataSet& cards = Data("QryFichas");
    // 640 is the last width that counts as narrow, so it tests the limit itself.
    for (const int width : {640, 1024}) {
        SCOPED_TRACE(width);
        // The monitor is set before the editor is built, because the constructor already decides
        // whether to make the grid.
        Fakes().Screens.SetMonitors({QRect(0, 0, width, 480)});
        const bool kept = width > 640;
        TFormEditarFichas editor(*Module, cards);
        EXPECT_EQ(editor.ConfidentialGrid() != nullptr, kept) << "after the creation";

        // The width in the name tells the two rounds apart: both write to the same card, so the
        // second one finds "Banque 640" already there and adds "Banque 1024".
        const std::string name = "Banque " + std::to_string(width);
        Fakes().Dialogs.ExpectDialog("FormEditarFichas", [&](QDialog& dialog) {
            auto& form = static_cast<TFormEditarFichas&>(dialog);
            ASSERT_NE(form.ConfidentialGrid(), nullptr);
            form.PageControl->setCurrentWidget(form.tsSeguridad);
            TMemoRowModel& rows = *form.ConfidentialGrid()->Form().Tabla;
            rows.Append();
            rows.SetCell(1, name);
            rows.SetCell(2, "compte courant");
            rows.Post();
            form.BtnAceptar->click();
        });
        ASSERT_TRUE(cards.Locate("IdRegistro", Variant(Card), {}));
        editor.OpenInMode(1, 0);
        EXPECT_EQ(editor.ConfidentialGrid() != nullptr, kept) << "after the close";
        ASSERT_TRUE(cards.Locate("IdRegistro", Variant(Card), {}));
        EXPECT_NE(cards.FieldByName("mConfidencial")->AsString().find(name), std::string::npos);

        // Two shows in a row, so a grid freed at the first close has to be made again for the
        // second.
        for (int shows = 0; shows < 2; ++shows) {
            Fakes().Dialogs.ExpectDialog("FormEditarFichas", [&](QDialog& dialog) {
                auto& form = static_cast<TFormEditarFichas&>(dialog);
                ASSERT_NE(form.ConfidentialGrid(), nullptr);
                TMemoRowModel& rows = *form.ConfidentialGrid()->Form().Tabla;
                ASSERT_GE(rows.RowCount(), 1);
                // Rows count from 0 and the newest is last: in the second round, with two rows,
                // index 1 holds "Banque 1024".
                EXPECT_EQ(rows.Cell(rows.RowCount() - 1, 1), name);
                // A grid made at the show must sit in its panel; without a parent it would be a
                // window of its own.
                EXPECT_EQ(form.ConfidentialGrid()->Form().parentWidget(), form.PanelConfidencial);
                form.BtnCancelar->click();
            });
            editor.OpenInMode(0, 0, false, false);
            EXPECT_EQ(editor.ConfidentialGrid() != nullptr, kept);
        }
    }
}

}  // namespace
}  // namespace vesora::testing
