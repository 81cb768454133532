// The plain data-aware grid over the data module's contacts query on the
// engine: the rows it shows are those a plain walk of the same query finds
// at the top, in the middle and at the end; a filtered live result (whose
// records have no numbers of their own) scrolls to its last row; a post, a
// deletion and a refresh show at once.
#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QScrollBar>
#include <algorithm>

#include "controls/db_grid.h"
#include "platform/db/data_source.h"
#include "platform/grid/dataset_model.h"
#include "platform/grid/dataset_view_sync.h"
#include "tests/controls/grid_engine_fixture.h"

namespace vesora {
namespace {

class DbGridEngineTest : public testing::TGridEngineTest {
protected:
    static constexpr int kContacts = 600;

    DbGridEngineTest() {
        std::vector<std::map<std::string, Variant>> rows;
        const char* towns[] = {"Lyon", "Paris", "Nantes"};
        for (int i = 0; i < kContacts; ++i) {
            // Names out of order, so that the order comes from the query.
            const int n = (i * 7919) % kContacts;
            rows.push_back({{"NOMBRE", Variant("Contact " + std::to_string(100000 + n))}, {"POBLACION", Variant(towns[i % 3])}});
        }
        Insert("BdDirecc", rows);
        Contacts().SetSqlLines({"select * from BdDirecc", "order by NOMBRE NOCASE"});
        Data("QryDireccion").Open();
        Grid.SetColumns({{"NOMBRE", "Nom"}, {"POBLACION", "Ville"}});
        Grid.resize(400, 300);
        Grid.SetDataSource(Module->DataSource("DsDireccion"));
        Grid.show();
        QApplication::processEvents();
    }
    ~DbGridEngineTest() override { Grid.SetDataSource(nullptr); }

    UtilVdb::TSqlDataSet& Contacts() { return dynamic_cast<UtilVdb::TSqlDataSet&>(Data("QryDireccion")); }
    // The names of the same query walked from start to end on a query of its own.
    std::vector<std::string> Walk(const std::string& filter = {}) {
        const TModuleDataSet declaration{.Name = "QryWalk", .Kind = TModuleDataSetKind::Query,
                                         .Source = "select * from BdDirecc", .RequestLive = true};
        std::unique_ptr<TDataSet> walk(Factory.Make(nullptr, declaration, "SesionBds", "DbVesoraBds"));
        dynamic_cast<UtilVdb::TSqlDataSet&>(*walk).SetSqlLines(Contacts().SqlLines());
        if (!filter.empty()) {
            walk->SetFilter(filter);
            walk->SetFiltered(true);
        }
        std::vector<std::string> names;
        walk->Open();
        for (walk->First(); !walk->Eof(); walk->Next()) names.push_back(walk->FieldByName("NOMBRE")->AsString());
        walk->Close();
        return names;
    }
    std::vector<std::string> Shown() {
        std::vector<std::string> names;
        const int top = Grid.verticalScrollBar()->value();
        for (int row = top; row < top + Grid.Sync()->VisibleRows() && row < Grid.model()->rowCount(); ++row)
            names.push_back(Grid.model()->data(Grid.model()->index(row, 0)).toString().toStdString());
        return names;
    }
    std::vector<std::string> Slice(const std::vector<std::string>& all, int top) {
        const int end = std::min<int>(int(all.size()), top + Grid.Sync()->VisibleRows());
        return {all.begin() + top, all.begin() + end};
    }
    void Key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QKeyEvent event(QEvent::KeyPress, key, modifiers);
        QApplication::sendEvent(&Grid, &event);
    }

    TDBGrid Grid;
};

TEST_F(DbGridEngineTest, RowsAreThoseOfAPlainWalkAtTheTopTheMiddleAndTheEnd) {
    const std::vector<std::string> walk = Walk();
    ASSERT_EQ(int(walk.size()), kContacts);
    ASSERT_EQ(Grid.model()->rowCount(), kContacts) << "a true scroll bar over every contact";
    EXPECT_TRUE(Grid.DataModel()->Sequenced());
    EXPECT_EQ(Shown(), Slice(walk, 0));
    Grid.verticalScrollBar()->setValue(kContacts / 2);
    EXPECT_EQ(Shown(), Slice(walk, Grid.verticalScrollBar()->value()));
    EXPECT_NEAR(Grid.verticalScrollBar()->value(), kContacts / 2, 1);
    Key(Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(Data("QryDireccion").FieldByName("NOMBRE")->AsString(), walk.back());
    EXPECT_EQ(Shown(), Slice(walk, kContacts - Grid.Sync()->VisibleRows()));
    Key(Qt::Key_PageUp);
    EXPECT_EQ(Shown(), Slice(walk, Grid.verticalScrollBar()->value()));
}

TEST_F(DbGridEngineTest, AFilteredLiveResultScrollsToItsLastRow) {
    TDataSet& contacts = Data("QryDireccion");
    contacts.SetFilter("POBLACION = 'Nantes'");
    contacts.SetFiltered(true);
    const std::vector<std::string> walk = Walk("POBLACION = 'Nantes'");
    ASSERT_EQ(int(walk.size()), kContacts / 3);
    EXPECT_FALSE(Grid.DataModel()->Sequenced()) << "its records are numbered by their place in the table";
    EXPECT_EQ(Grid.model()->rowCount(), int(walk.size()));
    Key(Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(contacts.FieldByName("NOMBRE")->AsString(), walk.back());
    EXPECT_EQ(Shown(), Slice(walk, int(walk.size()) - Grid.Sync()->VisibleRows()));
    Grid.verticalScrollBar()->setValue(int(walk.size()) / 2);
    EXPECT_EQ(Shown(), Slice(walk, Grid.verticalScrollBar()->value()));
}

// A filtered view longer than the keys the grid takes with its count: page
// by page down to the end and back up, and by far jumps, it shows every row
// a walk shows; a contact added elsewhere into the rows whose keys it has
// not taken yet shows at the next jump there, with the new count.
TEST_F(DbGridEngineTest, AFilteredViewLongerThanTheKeysTakenShowsEveryRowOfAWalk) {
    TDataSet& contacts = Data("QryDireccion");
    contacts.SetFilter("POBLACION <> 'Brest'");
    contacts.SetFiltered(true);
    std::vector<std::string> walk = Walk("POBLACION <> 'Brest'");
    ASSERT_EQ(int(walk.size()), kContacts);
    ASSERT_FALSE(Grid.DataModel()->Sequenced());
    ASSERT_EQ(Grid.model()->rowCount(), kContacts);
    const int page = Grid.Sync()->VisibleRows();

    Insert("BdDirecc", {{{"NOMBRE", Variant("Contact 100300a")}, {"POBLACION", Variant("Lyon")}}});
    walk = Walk("POBLACION <> 'Brest'");
    Grid.verticalScrollBar()->setValue(kContacts / 2 - page / 2);
    EXPECT_EQ(Grid.model()->rowCount(), kContacts + 1);
    const std::vector<std::string> shown = Shown();
    EXPECT_EQ(shown, Slice(walk, Grid.verticalScrollBar()->value()));
    EXPECT_NE(std::find(shown.begin(), shown.end(), "Contact 100300a"), shown.end());

    Key(Qt::Key_Home);
    for (int moves = 0; moves < kContacts; ++moves) {
        EXPECT_EQ(Shown(), Slice(walk, Grid.verticalScrollBar()->value()));
        if (contacts.FieldByName("NOMBRE")->AsString() == walk.back()) break;
        Key(Qt::Key_PageDown);
    }
    EXPECT_EQ(Shown().back(), walk.back());
    for (int moves = 0; moves < kContacts && Grid.verticalScrollBar()->value() > 0; ++moves) {
        Key(Qt::Key_PageUp);
        EXPECT_EQ(Shown(), Slice(walk, Grid.verticalScrollBar()->value()));
    }
    EXPECT_EQ(Shown().front(), walk.front());
    for (const int top : {kContacts / 3, kContacts - page, 0, kContacts / 2}) {
        Grid.verticalScrollBar()->setValue(top);
        EXPECT_EQ(Shown(), Slice(walk, Grid.verticalScrollBar()->value())) << "at " << top;
    }
}

TEST_F(DbGridEngineTest, PostsDeletionsAndRefreshesShowAtOnce) {
    TDataSet& contacts = Data("QryDireccion");
    Grid.verticalScrollBar()->setValue(1000);
    const int row = Grid.currentIndex().row();
    contacts.Edit();
    contacts.FieldByName("POBLACION")->SetAsString("Brest");
    contacts.Post();
    EXPECT_EQ(Grid.model()->data(Grid.model()->index(row, 1)).toString(), "Brest");
    contacts.Delete();
    EXPECT_EQ(Grid.model()->rowCount(), kContacts - 1);
    EXPECT_EQ(Shown(), Slice(Walk(), Grid.verticalScrollBar()->value()));
    Insert("BdDirecc", {{{"NOMBRE", Variant("Contact 000000")}}});
    contacts.Refresh();
    EXPECT_EQ(Grid.model()->rowCount(), kContacts);
    Key(Qt::Key_Home);
    EXPECT_EQ(Shown().front(), "Contact 000000");
}

}  // namespace
}  // namespace vesora
