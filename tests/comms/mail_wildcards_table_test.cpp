// The wildcard list as the bulk e-mail wizard opens it: over the data
// module's wildcard table on the engine, in a data directory fresh from the
// installer, with the wildcards it ships.
#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include "comms/mail_bulk_wizard.h"
#include "comms/mail_wildcard_windows.h"
#include "controls/db_grid.h"
#include "data/forms/memo_handlers.h"
#include "foundation/forms/service_boxes.h"
#include "foundation/translation.h"
#include "platform/ui/testing/ui_test.h"
#include "tests/data/engine_module_fixture.h"

namespace vesora {
namespace {

using ui::testing::Fakes;

// Runs the wildcard list and its editor against the shipped table, with scripted dialogs standing
// in for the user. The first test drives the wizard's command from filter choices to creating a
// wildcard, then reads the new row back through the same table object the command used. The second
// builds the list twice, before and after translating the data module, and compares the column
// titles. TearDown checks the announced dialogs after each test.
class WildcardsTable : public testing::TEngineModuleTest {
protected:
    void TearDown() override { Fakes().Dialogs.Verify(); }
    TUseServiceBoxes ServiceBoxes;
};

TEST_F(WildcardsTable, TheWizardsCommandListsTheShippedWildcardsAndStoresANewOne) {
    TDataSet& table = Data("TblComodines");
    table.Open();
    // Filled by DataModuleBulkMailSource and declared before the source, so it outlives the
    // command that works over it; the test also reads the stored row through it at the end.
    std::unique_ptr<TWildcardTable> keep;
    const TBulkMailSource source = DataModuleBulkMailSource(*Module, keep);
    ASSERT_TRUE(source.EditWildcards);

    Fakes().Dialogs.ExpectDialog("FormComodinesEmail", [](QDialog& d) {
        auto& list = static_cast<TFormComodinesEmail&>(d);
        EXPECT_EQ(list.PanelNumReg->text(), "15 enregistrement(s)");
        EXPECT_EQ(MemoDataSource(*list.mValor), list.Grid->DataSource())
            << "the value memo has the data module's memo handlers, over the grid's rows";
        // The 15 shipped rows split into 12 under choice 0, bold in the first cell and not
        // editable, and 3 under choice 1, which can be edited. Choice -1 lifts the filter before
        // the new row is added.
        list.SetFilterChoice(0);
        EXPECT_EQ(list.Grid->model()->rowCount(), 12);
        EXPECT_EQ(list.PanelNumReg->text(), "12 enregistrement(s)");
        EXPECT_TRUE(list.Grid->model()->data(list.Grid->model()->index(0, 0), Qt::FontRole).value<QFont>().bold());
        EXPECT_FALSE(list.AccEditar->isEnabled());
        list.SetFilterChoice(1);
        EXPECT_EQ(list.Grid->model()->rowCount(), 3);
        EXPECT_TRUE(list.AccEditar->isEnabled());
        list.SetFilterChoice(-1);
        // Announced before AccCrear is triggered, because the editor opens and closes inside that
        // call. One more row takes the count from 15 to 16.
        Fakes().Dialogs.ExpectDialog("FormEditarComodin", [&list](QDialog& e) {
            auto& editor = static_cast<TFormEditarComodin&>(e);
            EXPECT_EQ(MemoDataSource(*editor.mValor), list.Grid->DataSource())
                << "the value being edited has the data module's memo handlers too";
            editor.edComodin->insert("ville");
            editor.mValor->setPlainText("Paris");
            editor.BtnAceptar->click();
        });
        list.AccCrear->trigger();
        EXPECT_EQ(list.PanelNumReg->text(), "16 enregistrement(s)");
        list.AccCerrar->trigger();
    });
    source.EditWildcards();

    // The name was typed as "ville", is looked up as "Ville" and comes back as "VILLE", so the
    // lookup ignores case while the stored name is upper case.
    const std::optional<TWildcardRow> stored = keep->FindWildcard("Ville");
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->sComodin, "VILLE");
    EXPECT_EQ(stored->mValor, "Paris");
    EXPECT_FALSE(stored->fPredefinido);
    EXPECT_FALSE(table.Filtered());
    EXPECT_TRUE(table.Active()) << "the table was open before and stays open";
}

// The list titles its columns with the wildcard table's display labels:
// Spanish as the data module defines them, French once the program has
// translated the data module with the shipped table.
TEST_F(WildcardsTable, TheListReadsItsColumnTitlesFromTheTranslatedFields) {
    // Each call builds a new list, so the titles are read afresh from the fields and the second
    // call can see what Leer_Idioma changed.
    auto titles = [this] {
        TFormComodinesEmail list(Data("TblComodines"), {});
        list.FinishCreation();
        std::vector<std::string> shown;
        for (int i = 0; i < list.Grid->model()->columnCount(); ++i)
            shown.push_back(list.Grid->model()->headerData(i, Qt::Horizontal).toString().toStdString());
        return shown;
    };
    EXPECT_EQ(titles(), (std::vector<std::string>{"Comodín", "Valor comodín", "Predefinido"}));
    TDataModuleTranslation module(*Module, "TFormModuloDatos");
    Leer_Idioma(module);
    EXPECT_EQ(titles(), (std::vector<std::string>{"Variable", "Valeur de la variable", "Prédéfinie"}));
}

}  // namespace
}  // namespace vesora
