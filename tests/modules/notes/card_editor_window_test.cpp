// The card editor driven offscreen over a data directory fresh from the
// installer: an add waits for group and description and lands in the table,
// a copy gets its own attachments and no history, and a delete takes the
// card's history and attachments along.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include "foundation/options/comun.h"
#include "foundation/options/option_record.h"
#include "modules/notes/form_editar_fichas.h"
#include "platform/ui/testing/fake_services.h"
#include "platform/ui/testing/ui_test.h"
#include "tests/data/comun_scope.h"
#include "tests/data/engine_module_fixture.h"

namespace vesora::testing {
namespace {

using ui::testing::Fakes;

class TCardEditorWindowTest : public TEngineModuleTest {
protected:
    TCardEditorWindowTest() : Comun(Boxes) {
        Avisos::InstallBoxes(&Boxes);
        Fakes().Clock.Set({.Year = 2026, .Month = 12, .Day = 15, .Hour = 9});
        Insert("BdFichasGrupos", {{{"IdGrupo", Variant(4)}, {"Grupo", Variant(std::string("Voyages"))}}});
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

    Fakes().Dialogs.ExpectDialog("FormEditarFichas", [](QDialog& dialog) {
        auto& form = static_cast<TFormEditarFichas&>(dialog);
        EXPECT_EQ(form.windowTitle(), "Ajouter fiche");
        EXPECT_EQ(form.edFecha->text(), "15/12/2026");
        EXPECT_FALSE(form.BtnAceptar->isEnabled());
        form.luGrupo->setCurrentIndex(form.luGrupo->findText("Voyages"));
        form.edDescripcion->setText("Pyrénées");
        form.edVinculo->setText("https://exemple.fr/pyrenees");
        EXPECT_TRUE(form.BtnAceptar->isEnabled());
        form.BtnAceptar->click();
    });
    EXPECT_TRUE(editor.OpenInMode(2, 0));
    EXPECT_EQ(Rows("BdFichas"), 2);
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
    EXPECT_EQ(Rows("BdBlobs"), 2) << "the copy has its own attachment";
    EXPECT_EQ(Rows("BdHistorial"), 1) << "history is not copied";
    EXPECT_EQ(cards.FieldByName("NumHistoriales")->AsInteger(), 0);

    ::vesora::Comun::Options().chbVerRegBorrar = true;
    ::vesora::Comun::Options().chbConfirmarBorrar = false;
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

}  // namespace
}  // namespace vesora::testing
