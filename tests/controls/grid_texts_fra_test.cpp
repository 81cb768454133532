// The grid library in French: every text it shows has its French row, the
// column header's menu, the empty view and the deletion question read in
// French, and Qt's own dialogs take Qt's French translation.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QToolButton>

#include "controls/grid_texts_fra.h"
#include "platform/db/data_source.h"
#include "platform/grid/grid_texts.h"
#include "platform/grid/table_view.h"
#include "platform/ui/testing/ui_test.h"
#include "tests/platform/db/memory_dataset.h"

namespace vesora {
namespace {

using grid::GridText;
using grid::TGridText;

// Checks the French wording at three levels: the table of texts, a live view with its header menu
// and deletion question, and Qt's own translation. The fixture registers the French rows in its
// constructor, so they are in place before a test builds a view. Questions are answered by the
// fake dialogs, so no test waits for a person.
class GridTextsFraTest : public ui::testing::UiTest {
protected:
    GridTextsFraTest() { ConstantesDevExpress_Fra::Register(); }
};

TEST_F(GridTextsFraTest, EveryTextTheLibraryShowsHasItsFrenchRow) {
    // Count closes the enumeration and serves as the bound, so a text added before it is checked
    // too. A French row worded exactly like the English one would also fail.
    for (int i = 0; i < int(TGridText::Count); ++i) {
        const auto id = TGridText(i);
        EXPECT_NE(GridText(id), grid::GridTextDefault(id)) << grid::GridTextName(id) << " is still English";
    }
    EXPECT_EQ(GridText(TGridText::NoDataToDisplay), "<Il n'y a pas de données disponibles>");
    EXPECT_EQ(GridText(TGridText::PageOfPages), "Page # de #");
    ConstantesDevExpress_Fra::Register();
    EXPECT_EQ(GridText(TGridText::FilterItemAll), "(Tous)") << "registering again changes nothing";
}

TEST_F(GridTextsFraTest, TheHeaderMenuAndTheDeletionQuestionReadInFrench) {
    testing::TMemoryDataSet data;
    data.Structure = {{"NOMBRE", ftString, 20}};
    data.Open();
    data.AppendRecordValues({Variant("Durand")});
    TDataSource source(nullptr);
    source.SetDataSet(&data);
    grid::TGridTableView view;
    view.CreateColumn("VueNombre")->FieldName = "NOMBRE";
    // The navigator has to be on, because its panel holds the button clicked below.
    view.Options.Navigator = true;
    view.Changed();
    view.SetDataSource(&source);
    view.show();
    // The call returns with the menu still open; the menu is then found by its object name and
    // closed by hand.
    view.ShowHeaderMenu(view.Column(0), QPoint(0, 0));
    QMenu* menu = view.findChild<QMenu*>("HeaderMenu");
    ASSERT_NE(menu, nullptr);
    QStringList captions;
    for (QAction* action : menu->actions()) captions << action->text();
    EXPECT_TRUE(captions.contains("Ordre ascendant"));
    EXPECT_TRUE(captions.contains("Regrouper avec ce champ"));
    EXPECT_TRUE(captions.contains("Ajuster la largeur de toutes les colonnes"));
    menu->close();

    // The answer is queued before the click, because the question is asked while the click is
    // being handled.
    ui::testing::Fakes().Dialogs.Expect("Voulez-vous supprimer le registre ?", ui::testing::Answer::Second);
    view.NavigatorPanel()->findChild<QToolButton*>("NavigatorButton8")->click();
    EXPECT_EQ(data.RecordCount(), 1) << "answered no, nothing is deleted";
    view.SetDataSource(nullptr);
}

TEST_F(GridTextsFraTest, QtsOwnDialogsSpeakFrench) {
    ASSERT_TRUE(ConstantesDevExpress_Fra::QtTranslationInstalled()) << "qt6-translations-l10n is installed by scripts/setup";
    // translate gives back the source text when it finds no translation, so "Print" would show
    // that the catalogue is not in use.
    EXPECT_EQ(QCoreApplication::translate("QPrintDialog", "Print"), "Imprimer");
}

}  // namespace
}  // namespace vesora
