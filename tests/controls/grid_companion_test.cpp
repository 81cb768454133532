// The grid companion: what a grid gets when its form is made (tabs only
// with two levels, level captions, the program's settings, the initial sort
// and the incremental-search column), the tab change binding only the new
// tab's view and updating the record counter, the dataset's own handlers
// running first after every open, post, delete and refresh, and companions
// of one dataset leaving in either order without a handler left behind.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTreeView>
#include <QWidget>
#include <memory>

#include "controls/info_cx_grid.h"
#include "controls/util_dev_express.h"
#include "platform/db/data_source.h"
#include "platform/db/field.h"
#include "platform/grid/grid.h"
#include "platform/grid/table_view.h"
#include "platform/ui/testing/ui_test.h"
#include "tests/foundation/scripted_boxes.h"
#include "tests/platform/db/memory_dataset.h"

namespace vesora {
namespace {

using grid::TGrid;
using grid::TGridTableView;
using testing::TMemoryDataSet;

// Each case builds views over a small in-memory dataset, lets SetupGrid attach a companion to the
// grid, and then checks what the companion changed or how it reacts to the dataset. Views, levels
// and the handlers a form would own are put in place before SetupGrid, because it works on what it
// finds there. Data reaches a view through the shared data source, and message boxes are caught by
// a scripted set instead of being shown.
class GridCompanionTest : public ui::testing::UiTest {
protected:
    GridCompanionTest() : Source(nullptr) {
        // Read before the scripted boxes are installed; afterwards the earlier set could no longer
        // be found.
        EarlierBoxes = &Avisos::CurrentBoxes();
        Avisos::InstallBoxes(&Boxes);
        Data.Structure = {{"Fecha", ftDate}, {"Hora", ftString, 5}, {"Descripcion", ftString, 40}, {"Notas", ftMemo}};
        Data.Open();
        // The rows are out of order by date and by hour, so the order in which they were added, b,
        // a, c, differs from the sorted one and a missing sort shows.
        Data.AppendRecordValues({Variant::FromDateTime(EncodeDate(2026, 12, 15)), Variant("10:00"), Variant("b"), Variant::Null()});
        Data.AppendRecordValues({Variant::FromDateTime(EncodeDate(2026, 12, 14)), Variant("09:00"), Variant("a"), Variant::Null()});
        Data.AppendRecordValues({Variant::FromDateTime(EncodeDate(2026, 12, 15)), Variant("08:00"), Variant("c"), Variant::Null()});
        // Appending leaves the dataset on the last row added; the cases start from the first, "b".
        Data.First();
        Source.SetDataSet(&Data);
        Form.setObjectName("FormAgenda");
        Grid = new TGrid(&Form);
        Grid->setObjectName("cxGrid");
    }
    ~GridCompanionTest() override {
        // Deleted by hand while the scripted boxes are still installed. A deleted child also
        // leaves its parent, so the form does not delete it again.
        delete Grid;
        // The scripted boxes are a member and end right after this body, so the global pointer
        // must be set back here or it would point at a destroyed object.
        Avisos::InstallBoxes(EarlierBoxes);
    }

    // Columns are made in a fixed order that puts Descripcion at index 2, where Shown reads it.
    // The view's name in front keeps column names apart when a grid has two views. An empty
    // caption leaves the level for SetupGrid to name.
    TGridTableView* AddView(const std::string& name, const std::string& caption = {}) {
        TGridTableView* view = Grid->CreateView(name);
        for (const char* field : {"Fecha", "Hora", "Descripcion"}) {
            grid::TGridColumn* column = view->CreateColumn(name + field);
            column->FieldName = field;
        }
        Grid->AddLevel(view, caption);
        return view;
    }
    // Reads the view's own model rather than the dataset, so the texts come in the order the view
    // displays, sorting included.
    std::vector<std::string> Shown(TGridTableView& view) {
        std::vector<std::string> shown;
        QAbstractItemModel* model = view.Site()->model();
        for (int row = 0; row < model->rowCount(); ++row)
            shown.push_back(model->index(row, 2).data().toString().toStdString());
        return shown;
    }

    testing::TScriptedBoxes Boxes;
    // The suites after this one keep the boxes the whole binary installed.
    Avisos::TMessageBoxes* EarlierBoxes = nullptr;
    // Members are destroyed in reverse order: the form goes first, then the data source, and last
    // the dataset that it points to.
    TMemoryDataSet Data;
    TDataSource Source;
    QWidget Form;
    TGrid* Grid = nullptr;
};

TEST_F(GridCompanionTest, OneLevelHasNoTabsAndGetsTheProgramsSettings) {
    TGridTableView* view = AddView("cxGridDBTableView1");
    view->SetDataSource(&Source);
    tInfocxGrid* companion = UtilDevExpress::SetupGrid(*Grid, Form, {.Title = "Agenda", .NoAutoGridMode = true});
    // The companion's name is "InfocxGrid" followed by the grid's object name.
    EXPECT_EQ(companion->objectName(), "InfocxGridcxGrid");
    EXPECT_EQ(FindCompanion(Grid), companion);
    EXPECT_EQ(companion->DataSet, &Data);
    EXPECT_EQ(Grid->TabsPosition, grid::TTabsPosition::None);
    // The level was added without a caption, so it gets the title followed by " (table)".
    EXPECT_EQ(Grid->Level(0)->Caption, "Agenda (table)");
    EXPECT_FALSE(view->Options.Editing);
    EXPECT_TRUE(view->Options.IncSearch);
    EXPECT_TRUE(view->Options.Footer);
    EXPECT_FALSE(view->Navigator.Buttons[grid::nbDelete].Visible);
    EXPECT_EQ(view->Navigator.Buttons[grid::nbFirst].Hint, "Aller au premier enregistrement");
    ASSERT_EQ(view->Summary.FooterItems.size(), 1u);
    EXPECT_EQ(view->Summary.FooterItems[0].FieldName, "Fecha");
    EXPECT_EQ(view->Summary.DefaultGroupItems.size(), 2u);
    EXPECT_EQ(UtilDevExpress::GetGridTitle(*Grid), "Agenda");
    // The title is kept in the companion, so changing it through the grid shows in the companion's
    // Title.
    UtilDevExpress::SetGridTitle(*Grid, "Autre");
    EXPECT_EQ(companion->Title, "Autre");
}

TEST_F(GridCompanionTest, TwoLevelsShowTabsAndAChangeBindsOnlyTheNewView) {
    TGridTableView* first = AddView("Vue1");
    TGridTableView* second = AddView("Vue2", "Déjà nommé");
    // Only the first view is bound; the second gets its data source from the tab change.
    first->SetDataSource(&Source);
    std::vector<int> counts;
    UtilDevExpress::SetupGrid(*Grid, Form,
                              {.Title = "Agenda", .OnRecordCount = [&](int n) { counts.push_back(n); }, .NoAutoGridMode = true});
    EXPECT_EQ(Grid->TabsPosition, grid::TTabsPosition::Top);
    EXPECT_EQ(Grid->Level(1)->Caption, "Déjà nommé") << "a level that has a caption keeps it";
    // Closed so that the tab change has to open the dataset again itself.
    Data.Close();
    int scrolls = 0;
    // Set after SetupGrid, so the count holds only the scrolls of the tab change. The opening
    // included, the handler must run just once.
    Data.AfterScroll = [&](TDataSet*) { ++scrolls; };
    Grid->SetActiveLevel(Grid->Level(1));
    // The data source moves from the old view to the new one, so the hidden view no longer follows
    // the dataset.
    EXPECT_EQ(first->DataSource(), nullptr);
    EXPECT_EQ(second->DataSource(), &Source);
    EXPECT_TRUE(Data.Active()) << "a closed dataset opens";
    EXPECT_EQ(scrolls, 1) << "the after-scroll handler runs once, after the controls come back";
    ASSERT_FALSE(counts.empty());
    // Only the last reported count is checked, the three rows of the reopened dataset; how many
    // reports came before is left open.
    EXPECT_EQ(counts.back(), 3);
}

TEST_F(GridCompanionTest, SearchAndSortFieldsSetTheSearchColumnAndTheInitialSort) {
    TGridTableView* view = AddView("Vue");
    view->SetDataSource(&Source);
    UtilDevExpress::SetupGrid(*Grid, Form,
                              {.IncSearchFields = "Descripcion;Hora", .SortFields = "Fecha;Hora;Descripcion;Nada",
                               .NoAutoGridMode = true});
    // The first name in the list becomes the search column, and a Tag of 1 marks each column named
    // there, so Hora is marked too while Fecha stays at 0.
    EXPECT_EQ(view->IncSearchColumn(), view->GetColumnByFieldName("Descripcion"));
    EXPECT_EQ(view->GetColumnByFieldName("Descripcion")->Tag, 1);
    EXPECT_EQ(view->GetColumnByFieldName("Hora")->Tag, 1);
    EXPECT_EQ(view->GetColumnByFieldName("Fecha")->Tag, 0);
    const auto sorted = view->SortedColumns();
    // Four names are given and "Nada" matches no column, which leaves three in the order of the
    // list.
    ASSERT_EQ(sorted.size(), 3u) << "a part naming no column is skipped";
    EXPECT_EQ(sorted[0]->FieldName, "Fecha");
    EXPECT_EQ(sorted[2]->FieldName, "Descripcion");
    // By date and then hour: "a" on the 14th, then on the 15th "c" at 08:00 before "b" at 10:00.
    EXPECT_EQ(Shown(*view), (std::vector<std::string>{"a", "c", "b"}));

    // A lower-case first letter sorts descending.
    TGrid other(&Form);
    other.setObjectName("cxGrid2");
    TGridTableView* second = other.CreateView("Vue2");
    grid::TGridColumn* column = second->CreateColumn("Vue2descripcion");
    column->FieldName = "descripcion";
    other.AddLevel(second);
    // This view has no data source: the sort is set on the column itself and needs no rows.
    UtilDevExpress::SetupGrid(other, Form, {.SortFields = "descripcion", .NoAutoGridMode = true});
    EXPECT_EQ(column->SortOrder, grid::TGridSortOrder::Descending);
}

TEST_F(GridCompanionTest, TheDatasetsOwnHandlersRunFirstAndComeBackWhenTheLastCompanionGoes) {
    TGridTableView* view = AddView("Vue");
    view->SetDataSource(&Source);
    std::vector<std::string> log;
    // Assigned before any companion exists, as a form would do, so the companions have handlers to
    // keep, to call first and to give back.
    Data.AfterPost = [&](TDataSet*) { log.push_back("own post"); };
    Data.AfterDelete = [&](TDataSet*) { log.push_back("own delete"); };
    Data.AfterRefresh = [&](TDataSet*) { log.push_back("own refresh"); };
    Data.AfterOpen = [&](TDataSet*) { log.push_back("own open"); };
    // Makes a record-count callback that logs its letter and the count, such as "A3", so the log
    // shows who reported, what and in which order.
    auto counter = [&](const char* name) { return [&log, name](int n) { log.push_back(name + std::to_string(n)); }; };

    struct TCase {
        const char* Name;
        // Both orders matter: when the first companion goes while the second stays, the second
        // must go on working without calling into the one that is gone.
        bool FreeFirstFirst;
    } cases[] = {{"first then second", true}, {"second then first", false}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Held by a unique_ptr so that the case can choose when each companion leaves while its
        // grid lives on.
        auto first = std::unique_ptr<tInfocxGrid>(
            UtilDevExpress::SetupGrid(*Grid, Form, {.OnRecordCount = counter("A"), .NoAutoGridMode = true}));
        TGrid twin(&Form);
        twin.setObjectName("cxGridTwin");
        TGridTableView* twinView = twin.CreateView("Twin");
        twinView->CreateColumn("TwinDescripcion")->FieldName = "Descripcion";
        twin.AddLevel(twinView);
        twinView->SetDataSource(&Source);
        auto second = std::unique_ptr<tInfocxGrid>(
            UtilDevExpress::SetupGrid(twin, Form, {.OnRecordCount = counter("B"), .NoAutoGridMode = true}));
        // Drops whatever was logged while the two companions were being set up.
        log.clear();
        Data.Edit();
        Data.FieldByName("Descripcion")->SetAsString("z");
        Data.Post();
        Data.Refresh();
        Data.Close();
        Data.Open();
        // After each event the dataset's handler comes first, then the companions in the order
        // they were set up. Closing logs nothing, and the count stays 3 because no row was added
        // or removed.
        EXPECT_EQ(log, (std::vector<std::string>{"own post", "A3", "B3", "own refresh", "A3", "B3", "own open", "A3", "B3"}));
        (c.FreeFirstFirst ? first : second).reset();
        log.clear();
        Data.Delete();
        // Two rows remain, and only the companion still attached reports them.
        EXPECT_EQ(log, (std::vector<std::string>{"own delete", c.FreeFirstFirst ? "B2" : "A2"}));
        (c.FreeFirstFirst ? second : first).reset();
        log.clear();
        // Brings the dataset back from two rows to three, so the second pass starts with the count
        // the first one had.
        Data.Append();
        Data.FieldByName("Descripcion")->SetAsString("d");
        Data.Post();
        EXPECT_EQ(log, std::vector<std::string>{"own post"}) << "the dataset's own handler alone again";
        // The twin grid ends with this pass while the data source lives on, so its view lets go of
        // the source first.
        twinView->SetDataSource(nullptr);
    }
}

TEST_F(GridCompanionTest, AViewWithItsOwnDoubleClickKeepsItAndTheDeveloperIsWarned) {
    TGridTableView* view = AddView("Vue");
    int own = 0, given = 0;
    // Set before SetupGrid, which therefore finds the place taken.
    view->OnCellDblClick = [&](TGridTableView&) { ++own; };
    UtilDevExpress::SetupGrid(*Grid, Form, {.OnCellDblClick = [&](TGridTableView&) { ++given; }, .NoAutoGridMode = true});
    ASSERT_EQ(Boxes.Shown.size(), 1u);
    EXPECT_EQ(Boxes.Shown[0].title, "Error");
    // The message starts with the grid's object name, so the developer can tell which grid has the
    // clash.
    EXPECT_EQ(Boxes.Shown[0].message, "cxGrid.Views[Ind].OnCellDblClick asignada por código");
    // Called directly to see which handler was kept: the view's own one counts, the one given to
    // SetupGrid does not.
    view->OnCellDblClick(*view);
    EXPECT_EQ(own, 1);
    EXPECT_EQ(given, 0);
}

}  // namespace
}  // namespace vesora
