// The history windows driven offscreen over a data directory fresh from
// the installer: a contact and a card sharing id and name are told apart by
// the parent filter, another module drops a parent it hides, adding needs a
// listed parent, and deleting a parent's only entry writes 0 into its count.
// A record's own window writes its count only when it closes.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QPushButton>

#include "foundation/options/comun.h"
#include "foundation/options/option_record.h"
#include "modules/notes/form_editar_historial.h"
#include "modules/notes/form_historial.h"
#include "modules/notes/form_historial_completo.h"
#include <QLineEdit>
#include "platform/ui/testing/fake_services.h"
#include "platform/ui/testing/ui_test.h"
#include "tests/data/comun_scope.h"
#include "tests/data/engine_module_fixture.h"

namespace vesora::testing {
namespace {

using ui::testing::Fakes;

class THistoryWindowsTest : public TEngineModuleTest {
protected:
    THistoryWindowsTest() : Comun(Boxes) {
        Avisos::InstallBoxes(&Boxes);
        Contact = Insert("BdDirecc", {{{"NOMBRE", Variant(std::string("Martin"))}, {"NumHistoriales", Variant(2)}}})[0];
        Card = Insert("BdFichas", {{{"Descripcion", Variant(std::string("Martin"))}, {"NumHistoriales", Variant(1)}}})[0];
        for (auto [module, owner, text] : {std::tuple{2, Contact, "appel"}, {2, Contact, "visite"}, {5, Card, "fiche"}})
            Insert("BdHistorial", {{{"pFuncion", Variant(module)}, {"pRegistro", Variant(owner)}, {"pGrupo", Variant(1)},
                                    {"sDescripcion", Variant(std::string(text))}}});
    }
    ~THistoryWindowsTest() override {
        Avisos::InstallBoxes(nullptr);
        Fakes().Dialogs.Verify();
    }
    int StoredCount(const std::string& table, int id) {
        auto t = Table(table);
        t->Open();
        t->Locate("IdRegistro", Variant(id), {});
        const int count = t->FieldByName("NumHistoriales")->AsInteger();
        t->Close();
        return count;
    }

    TComunScope Comun;
    int Contact = 0, Card = 0;
};

TEST_F(THistoryWindowsTest, ParentsAreToldApartByModuleAndTheLastDeletedEntryZeroesTheCount) {
    ASSERT_EQ(Contact, Card);
    ::vesora::Comun::Options().chbVerRegBorrar = false;
    ::vesora::Comun::Options().chbConfirmarBorrar = false;
    Fakes().Dialogs.ExpectDialog("FormHistorialCompleto", [&](QDialog& dialog) {
        auto& window = static_cast<TFormHistorialCompleto&>(dialog);
        EXPECT_EQ(window.windowTitle(), "Historique entier");
        EXPECT_EQ(window.PanelNumReg->text(), "3");
        EXPECT_FALSE(window.AccCrear->isEnabled()) << "no parent chosen";

        window.cbFiltroFuncion->setCurrentIndex(window.cbFiltroFuncion->findText("Fiches"));
        EXPECT_EQ(window.luRegPadre->count(), 2) << "only the card among the parents";
        EXPECT_EQ(window.PanelNumReg->text(), "1");
        window.luRegPadre->setCurrentIndex(1);
        EXPECT_EQ(window.PanelNumReg->text(), "1");
        EXPECT_TRUE(window.AccCrear->isEnabled());

        window.AccBorrar->click();
        EXPECT_EQ(window.PanelNumReg->text(), "0");
        EXPECT_EQ(StoredCount("BdFichas", Card), 0);
        EXPECT_EQ(window.luRegPadre->count(), 2) << "the parent stays listed until the window opens again";

        window.cbFiltroFuncion->setCurrentIndex(window.cbFiltroFuncion->findText("Adresses"));
        EXPECT_EQ(window.luRegPadre->currentIndex(), 0) << "a card cannot stay the parent among contacts";
        EXPECT_EQ(window.PanelNumReg->text(), "2");
        EXPECT_FALSE(window.AccCrear->isEnabled());
        window.luRegPadre->setCurrentIndex(1);
        EXPECT_EQ(window.PanelNumReg->text(), "2") << "the contact's entries, not the card's";
        window.AccCerrar->click();
    });
    VerHistorialCompleto(*Module, nullptr);
    EXPECT_FALSE(Data("TblHistorial").Active());
    EXPECT_FALSE(Data("QryPadresHistorial").Active());
    EXPECT_EQ(StoredCount("BdDirecc", Contact), 2);
}

TEST_F(THistoryWindowsTest, ARecordsWindowSettlesItsCountOnlyWhenItCloses) {
    ::vesora::Comun::Options().chbVerRegBorrar = false;
    ::vesora::Comun::Options().chbConfirmarBorrar = false;
    Insert("BdHistorialGrupos", {{{"IdGrupo", Variant(50)}, {"Grupo", Variant(std::string("Appels"))}}});
    const int empty = Insert("BdDirecc", {{{"NOMBRE", Variant(std::string("Dubois"))}, {"NumHistoriales", Variant(5)}}})[0];
    TDataSet& contacts = *Module->GetModuleQuery(2);
    contacts.Open();
    ASSERT_TRUE(contacts.Locate("IdRegistro", Variant(empty), {}));
    const auto add = [this](const char* text) {
        Fakes().Dialogs.ExpectDialog("FormEditarHistorial", [text](QDialog& dialog) {
            auto& editor = static_cast<TFormEditarHistorial&>(dialog);
            editor.luGrupo->setCurrentIndex(editor.luGrupo->findText("Appels"));
            editor.edDescripcion->setText(text);
            editor.BtnAceptar->click();
        });
    };
    Fakes().Dialogs.ExpectDialog("FormHistorial", [&](QDialog& dialog) {
        auto& window = static_cast<TFormHistorial&>(dialog);
        EXPECT_EQ(window.windowTitle(), "Historique associé a un enregistrement dans le module \"Adresses\"");
        EXPECT_EQ(window.edRegistro->text(), "Dubois");
        EXPECT_EQ(window.PanelNumReg->text(), "0");
        EXPECT_FALSE(window.AccBorrar->isEnabled());
        add("appel");
        window.AccCrear->click();
        add("rappel");
        window.AccCrear->click();
        EXPECT_EQ(window.PanelNumReg->text(), "2");
        window.AccBorrar->click();
        EXPECT_EQ(window.PanelNumReg->text(), "1");
        EXPECT_EQ(StoredCount("BdDirecc", empty), 5) << "nothing written while the window is open";
        window.luGrupos->setCurrentIndex(window.luGrupos->findText("Appels"));
        EXPECT_EQ(window.PanelNumReg->text(), "1");
        window.AccCerrar->click();
    });
    VerHistorialRegistro(*Module, 2, empty, "Dubois", nullptr);
    EXPECT_EQ(StoredCount("BdDirecc", empty), 1);
    EXPECT_EQ(StoredCount("BdDirecc", Contact), 2) << "the other records keep theirs";
    EXPECT_FALSE(Data("TblHistorial").Active());
}

}  // namespace
}  // namespace vesora::testing
