// The cards window offscreen over a data directory fresh from the installer:
// a parent group lists its subgroups' cards, a second click on the date title
// changes nothing, and its commands run the card editor.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "controls/db_grid.h"
#include "foundation/options/comun.h"
#include "foundation/options/option_record.h"
#include "modules/notes/form_editar_fichas.h"
#include "modules/notes/form_fichas.h"
#include "platform/ui/testing/fake_services.h"
#include "platform/ui/testing/ui_test.h"
#include "tests/data/comun_scope.h"
#include "tests/data/engine_module_fixture.h"

namespace vesora::testing {
namespace {

using ui::testing::Fakes;

class TCardsWindowTest : public TEngineModuleTest {
protected:
    TCardsWindowTest() : Comun(Boxes) {
        Avisos::InstallBoxes(&Boxes);
        Insert("BdFichasGrupos", {{{"IdGrupo", Variant(1)}, {"Grupo", Variant(std::string("Voyages"))}},
                                  {{"IdGrupo", Variant(2)}, {"Grupo", Variant(std::string("Europe"))}, {"pPadre", Variant(1)}},
                                  {{"IdGrupo", Variant(3)}, {"Grupo", Variant(std::string("Maison"))}}});
        Insert("BdFichas", {{{"Descripcion", Variant(std::string("Rome"))}, {"PGrupo", Variant(2)},
                             {"Fecha", Variant(EncodeDate(2020, 5, 1))}},
                            {{"Descripcion", Variant(std::string("Désert"))}, {"PGrupo", Variant(1)},
                             {"Fecha", Variant(EncodeDate(2021, 1, 1))}},
                            {{"Descripcion", Variant(std::string("Clés"))}, {"PGrupo", Variant(3)},
                             {"Fecha", Variant(EncodeDate(2019, 1, 1))}}});
    }
    ~TCardsWindowTest() override {
        Avisos::InstallBoxes(nullptr);
        Fakes().Dialogs.Verify();
    }
    std::string Current() { return Data("QryFichas").FieldByName("Descripcion")->AsString(); }

    TComunScope Comun;
};

TEST_F(TCardsWindowTest, GroupsOrdersAndTheEditor) {
    ::vesora::Comun::Options().chbFiltroGruposJerarquico = true;
    TFormFichas window(nullptr, *Module);
    EXPECT_EQ(window.PanelNumReg->text(), "3");

    window.luFichasGrupos->setCurrentIndex(window.luFichasGrupos->findText("Voyages"));
    EXPECT_EQ(window.PanelNumReg->text(), "2") << "the parent group lists its subgroup's card";
    ::vesora::Comun::Options().chbFiltroGruposJerarquico = false;
    window.ApplyGroupFilter();
    EXPECT_EQ(window.PanelNumReg->text(), "1");
    window.luFichasGrupos->setCurrentIndex(0);
    EXPECT_EQ(window.PanelNumReg->text(), "3");

    const int dateColumn = 2;
    window.DbGrid->horizontalHeader()->sectionClicked(dateColumn);
    EXPECT_EQ(Module->CurrentCardOrder, 2);
    Data("QryFichas").First();
    EXPECT_EQ(Current(), "Clés") << "the oldest first";
    Data("QryFichas").Next();
    const std::string second = Current();
    window.DbGrid->horizontalHeader()->sectionClicked(dateColumn);
    EXPECT_EQ(Current(), second) << "a second click changes nothing";

    Fakes().Dialogs.ExpectDialog("FormEditarFichas", [](QDialog& dialog) {
        auto& editor = static_cast<TFormEditarFichas&>(dialog);
        EXPECT_EQ(editor.windowTitle(), "Éditer fiche");
        editor.edDescripcion->setText("Rome antique");
        editor.BtnAceptar->click();
    });
    ASSERT_TRUE(Data("QryFichas").Locate("Descripcion", Variant(std::string("Rome")), {}));
    window.AccEditar->click();
    auto t = Table("BdFichas");
    t->Open();
    EXPECT_TRUE(t->Locate("Descripcion", Variant(std::string("Rome antique")), {}));
    t->Close();
}

}  // namespace
}  // namespace vesora::testing
