// A record view over a contact: category rows fold, editor and
// multi-editor rows show the current record's fields (image combo boxes by
// their description), a button click reaches its handler, and the view
// follows the dataset; a grid with two levels shows tabs and binds the view
// of the tab chosen.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTabBar>
#include <QTreeView>

#include "platform/db/data_source.h"
#include "platform/db/field.h"
#include "platform/grid/grid.h"
#include "platform/grid/record_view.h"
#include "platform/grid/table_view.h"
#include "platform/ui/testing/ui_test.h"
#include "tests/platform/db/memory_dataset.h"

namespace vesora::grid {
namespace {

using testing::TMemoryDataSet;

// Builds one record view over an in-memory table of two contacts and checks the text of its rows,
// its item model and its button clicks. The constructor makes the rows, binds the view through the
// data source and shows it; the tests then move the dataset or change rows and read the outcome
// back from the view. The rows are made before the data source is set. The last test uses a
// separate grid and checks that choosing a tab switches the active view and calls the handler.
class RecordViewTest : public ui::testing::UiTest {
protected:
    RecordViewTest() : Source(nullptr) {
        Data.Structure = {{"NOMBRE", ftString, 40}, {"TELEFONO", ftString, 20}, {"FAX", ftString, 20},
                          {"pSexo", ftInteger}, {"Notas", ftMemo}};
        Data.Open();
        // The first contact has no fax and the second has no notes, so null values are met both in
        // a multi-editor row and in a plain one.
        Data.AppendRecordValues({Variant("Durand"), Variant("01 23"), Variant::Null(), Variant(1), Variant("VIP")});
        Data.AppendRecordValues({Variant("Martin"), Variant("04 56"), Variant("04 57"), Variant(0), Variant::Null()});
        Data.First();
        Source.SetDataSet(&Data);
        View.setObjectName("cxVerticalGrid");
        General = View.CreateRow(TRecordRowKind::Category, "RowGeneral");
        General->Caption = "Général";
        Name = View.CreateRow(TRecordRowKind::Editor, "RowNombre", General);
        Name->Editor = {"NOMBRE", "Nom"};
        Phones = View.CreateRow(TRecordRowKind::MultiEditor, "RowTelefonos", General);
        Phones->Editors = {{"TELEFONO", "Téléphone"}, {"FAX", "Fax"}};
        Sex = View.CreateRow(TRecordRowKind::Editor, "RowSexo", General);
        auto combo = std::make_shared<TImageComboProperties>();
        // The stored number picks the description: 1 in the first record reads "Femme", 0 in the
        // second reads "Homme".
        combo->Items = {{0, "Homme", Variant(0)}, {1, "Femme", Variant(1)}};
        Sex->Editor = {"pSexo", "Sexe", combo};
        Notes = View.CreateRow(TRecordRowKind::Editor, "RowNotas");
        auto memo = std::make_shared<TMemoButtonProperties>();
        memo->OnButtonClick = [this](int button) { Clicks.push_back(button); };
        Notes->Editor = {"Notas", "Notes", memo};
        View.SetDataSource(&Source);
        View.resize(400, 300);
        View.show();
        QApplication::processEvents();
    }
    // The view lets go of the source while source and dataset still exist; the members are
    // destroyed only after this body.
    ~RecordViewTest() override { View.SetDataSource(nullptr); }

    TMemoryDataSet Data;
    TDataSource Source;
    TRecordView View;
    TRecordViewRow* General = nullptr;
    TRecordViewRow* Name = nullptr;
    TRecordViewRow* Phones = nullptr;
    TRecordViewRow* Sex = nullptr;
    TRecordViewRow* Notes = nullptr;
    std::vector<int> Clicks;
};

TEST_F(RecordViewTest, RowsShowTheCurrentRecordAndFollowTheDataset) {
    EXPECT_EQ(View.RowText(Name), "Durand");
    // The null fax leaves its place empty but keeps the separator, so the text ends in "| ".
    EXPECT_EQ(View.RowText(Phones), "01 23 | ");
    EXPECT_EQ(View.RowText(Sex), "Femme");
    EXPECT_EQ(Phones->DisplayCaption(), "Téléphone / Fax");
    Data.Next();
    EXPECT_EQ(View.RowText(Name), "Martin");
    EXPECT_EQ(View.RowText(Phones), "04 56 | 04 57");
    EXPECT_EQ(View.RowText(Sex), "Homme");
    QAbstractItemModel* model = View.Site()->model();
    ASSERT_EQ(model->rowCount(), 2) << "a category and a row outside it";
    EXPECT_EQ(model->rowCount(model->index(0, 0)), 3);
    // Row 1 is the notes row and column 1 its value; the second contact's null memo reads as an
    // empty text.
    EXPECT_EQ(model->index(1, 1).data().toString().toStdString(), "");
}

TEST_F(RecordViewTest, CategoriesFoldAndHiddenRowsLeaveTheModel) {
    QAbstractItemModel* model = View.Site()->model();
    View.Site()->collapse(model->index(0, 0));
    // Folding in the tree is written back to the row object, which is what lets the fold outlive
    // the rebuild below.
    EXPECT_FALSE(General->Expanded);
    Phones->Visible = false;
    // A change of Visible is followed by Changed() so that the model drops the row: three children
    // become two.
    View.Changed();
    EXPECT_EQ(model->rowCount(model->index(0, 0)), 2);
    EXPECT_FALSE(View.Site()->isExpanded(model->index(0, 0))) << "folding survives a change of rows";
}

TEST_F(RecordViewTest, AButtonClickReachesItsHandlerWhenEnabled) {
    View.ClickButton(Notes, 0, 0);
    EXPECT_EQ(Clicks, std::vector<int>{0});
    // The cast holds because the fixture gave this row memo button properties; the click that
    // follows must leave the list at one entry.
    static_cast<TMemoButtonProperties&>(*Notes->Editor.Properties).Buttons[0].Enabled = false;
    View.ClickButton(Notes, 0, 0);
    EXPECT_EQ(Clicks.size(), 1u);
    View.ClickButton(Name, 0, 0);
    EXPECT_EQ(Clicks.size(), 1u) << "a row without buttons";
}

TEST_F(RecordViewTest, AGridWithTwoLevelsShowsTabsAndTellsOfTheTabChosen) {
    TGrid grid;
    TGridTableView* first = grid.CreateView("Vue1");
    TGridTableView* second = grid.CreateView("Vue2");
    grid.AddLevel(first, "Un");
    grid.AddLevel(second, "Deux");
    grid.TabsPosition = TTabsPosition::Top;
    grid.LevelsChanged();
    grid.show();
    EXPECT_TRUE(grid.Tabs()->isVisible());
    EXPECT_EQ(grid.Tabs()->tabText(1), "Deux");
    std::vector<TGridLevel*> changes;
    // The handler is attached after the levels are set up, so the list holds just the changes made
    // from here on.
    grid.OnActiveTabChanged = [&](TGrid&, TGridLevel* level) { changes.push_back(level); };
    grid.Tabs()->setCurrentIndex(1);
    EXPECT_EQ(grid.ActiveView(), second);
    EXPECT_EQ(changes, std::vector<TGridLevel*>{grid.Level(1)});
    grid.SetActiveLevel(grid.Level(1));
    EXPECT_EQ(changes.size(), 1u) << "the same level again changes nothing";
}

}  // namespace
}  // namespace vesora::grid
