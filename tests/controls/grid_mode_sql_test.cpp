// Grid mode over SQL on the data module's contacts query: literals written
// as the engine reads them, the query's own condition kept under a grid
// filter and its own order back without a sorted column, counts and
// footers equal to Python's over the same rows (statements run again and
// again), filter value lists bounded, the table the statements read, and
// the decision of grid mode per view.
#include <gtest/gtest.h>

#include <QWidget>
#include <random>
#include <sstream>

#include "controls/info_cx_grid.h"
#include "controls/util_dev_express.h"
#include "foundation/util_vdb.h"
#include "platform/db/data_source.h"
#include "platform/grid/grid.h"
#include "platform/grid/table_view.h"
#include "python_oracle.h"
#include "tests/controls/grid_engine_fixture.h"

namespace vesora {
namespace {

using grid::TFilterCriteria;
using grid::TFilterOperator;
using grid::TGrid;
using grid::TGridTableView;

// The text starts as "unchanged", so the last case shows that a plain integer leaves the caller's
// text alone instead of becoming a literal. In strings a quote is doubled, and a CR or LF leaves
// the quotes as #13 or #10, joined with +, so "\n\r" keeps its order as #10+#13.
TEST(FormatSqlLiteral, ValuesBecomeLiteralsOfTheEnginesSql) {
    grid::TGridTableView view;
    // A whole day gives the date alone, a day plus a fraction gives date and time, and a bare
    // fraction gives the time alone.
    const TDateTime day = EncodeDate(2026, 12, 15);
    struct TCase {
        Variant Value;
        const char* Expected;
    } cases[] = {
        {Variant("l'été"), "'l''été'"},
        {Variant("ligne 1\r\nligne 2"), "'ligne 1'+#13+#10+'ligne 2'"},
        {Variant("a\n\rb\rc\nd"), "'a'+#10+#13+'b'+#13+'c'+#10+'d'"},
        {Variant(3.5), "3.5"},
        {Variant(-0.25), "-0.25"},
        {Variant::FromDateTime(day), "'2026-12-15'"},
        {Variant::FromDateTime(day + EncodeTime(8, 30, 5, 0)), "'2026-12-15 08:30:05'"},
        {Variant::FromDateTime(EncodeTime(23, 59, 0, 0)), "'23:59:00'"},
        {Variant(42), "unchanged"},
    };
    for (const TCase& c : cases) {
        // Set again for each case, so a literal from the case before cannot pass for this one's
        // result.
        std::string text = "unchanged";
        // With ftUnknown the field type gives no hint, and the Variant's own type has to decide
        // the form.
        UtilDevExpress::FormatSqlLiteral(view, c.Value, ftUnknown, text);
        EXPECT_EQ(text, c.Expected);
    }
}

// Criteria name the column (VueVille) while the clause must name its field (POBLACION), so this
// also covers the step from one to the other.
TEST(BuildViewWhereClause, OnlyALeadingWhereGoesAndValuesStayLiterals) {
    grid::TGridTableView view;
    view.CreateColumn("VueVille")->FieldName = "POBLACION";
    // Values reach the clause through this handler; it doubles the quote in the second item.
    view.Filter.OnFormatValue = UtilDevExpress::FormatSqlLiteral;
    TFilterCriteria criteria;
    criteria.Items.push_back({false, {"VueVille", TFilterOperator::Equal, {Variant("Somewhere else")}, ""}});
    // The word "where" stands at the start of the value, so removing it anywhere but at the head
    // of the clause would damage the literal.
    criteria.Items.push_back({false, {"VueVille", TFilterOperator::NotEqual, {Variant("where x'); drop")}, ""}});
    view.ApplyFilter(criteria, true);
    EXPECT_EQ(UtilDevExpress::BuildViewWhereClause(view),
              "(POBLACION = 'Somewhere else') and (POBLACION <> 'where x''); drop')");
    // The criteria stay the same and just the active flag changes, so the empty result comes from
    // the flag.
    view.ApplyFilter(criteria, false);
    EXPECT_EQ(UtilDevExpress::BuildViewWhereClause(view), "") << "an inactive filter gives no condition";
}

// Fills BdDirecc with generated contacts, keeps the same contacts in memory for comparison, and
// shows them through a query with its own condition and order. The companion is not attached here:
// tests call AttachCompanion once their views are ready.
class GridModeSqlTest : public testing::TGridEngineTest {
protected:
    // One generated row as plain values; an empty Phone means that the row has no TELEFONO at all.
    struct TContact {
        std::string Name, Town, Phone;
        int Group, Offset;
    };

    GridModeSqlTest() {
        // The fixed seed gives the same rows on each run, since the standard defines the output of
        // mt19937. Adding, removing or moving a draw changes all the contacts after it.
        std::mt19937 random(44);
        const char* towns[] = {"Lyon", "Paris", "Nantes", "Lille"};
        std::vector<std::map<std::string, Variant>> rows;
        for (int i = 0; i < 60; ++i) {
            // Braced initialisers are evaluated left to right, so the draws happen in field order.
            // Group falls in 0 to 2 and Offset in -6 to 6: a draw of 0 gives -6, and 12 gives 6.
            TContact c{"Contact " + std::to_string(1000 + int(random() % 9000)), towns[random() % 4],
                       random() % 3 == 0 ? "" : "0" + std::to_string(random() % 100000), int(random() % 3),
                       int(random() % 13) - 6};
            Contacts.push_back(c);
            std::map<std::string, Variant> row{{"NOMBRE", Variant(c.Name)}, {"POBLACION", Variant(c.Town)},
                                               {"PGRUPO", Variant(c.Group)}, {"DesfaseHora", Variant(c.Offset)}};
            // Leaving the key out, rather than storing an empty string, is what lets the count
            // footer tell blank phones from filled ones.
            if (!c.Phone.empty()) row["TELEFONO"] = Variant(c.Phone);
            rows.push_back(row);
        }
        Insert("BdDirecc", rows);
        Form.setObjectName("FormDirecciones");
        Grid = new TGrid(&Form);
        Grid->setObjectName("cxGrid");
        View = Grid->CreateView("cxGridDBTableView1");
        // Column names are the view's name plus the field, and Town() relies on this when it
        // filters on cxGridDBTableView1POBLACION.
        for (const char* field : {"NOMBRE", "POBLACION", "TELEFONO", "DesfaseHora", "PGRUPO"})
            View->CreateColumn(std::string("cxGridDBTableView1") + field)->FieldName = field;
        Grid->AddLevel(View);
        // The condition sits on its own second line and the order on the last; the tests read them
        // as Lines()[1] and Lines().back().
        Query().SetSqlLines({"select * from BdDirecc", "where PGRUPO = 1", "order by NOMBRE NOCASE"});
        Contacts_().Open();
        View->SetDataSource(Module->DataSource("DsDireccion"));
        Grid->resize(600, 400);
    }
    // Deleting the grid here takes it out of its parent Form before Form is destroyed, and while
    // the base fixture's data sources still exist.
    ~GridModeSqlTest() override { delete Grid; }

    TDataSet& Contacts_() { return Data("QryDireccion"); }
    // A reference cast throws std::bad_cast if the dataset is of another type, so a wrong setup
    // fails at once.
    UtilVdb::TSqlDataSet& Query() { return dynamic_cast<UtilVdb::TSqlDataSet&>(Contacts_()); }
    std::vector<std::string> Lines() { return Query().SqlLines(); }
    tInfocxGrid* AttachCompanion() { return UtilDevExpress::SetupGrid(*Grid, Form, {.Title = "Contacts"}); }
    // One equality on the town column, ready for ApplyFilter.
    static TFilterCriteria Town(const char* town) {
        TFilterCriteria criteria;
        criteria.Items.push_back({false, {"cxGridDBTableView1POBLACION", TFilterOperator::Equal, {Variant(town)}, ""}});
        return criteria;
    }
    // The contacts as lines of text for the Python oracle.
    std::string OracleInput() {
        // The fields are name, town, phone, group and offset, separated by "|"; the Python script
        // picks them by position, so a change of order must be made in both places.
        std::ostringstream out;
        for (const TContact& c : Contacts) out << c.Name << "|" << c.Town << "|" << c.Phone << "|" << c.Group << "|" << c.Offset << "\n";
        return out.str();
    }

    std::vector<TContact> Contacts;
    QWidget Form;
    TGrid* Grid = nullptr;
    TGridTableView* View = nullptr;
};

TEST_F(GridModeSqlTest, AGridFilterKeepsTheQuerysOwnConditionAndClearingItPutsItBack) {
    AttachCompanion();
    // The checks below read the query's text, so they need a view that filters through SQL.
    ASSERT_TRUE(View->GridMode());
    View->ApplyFilter(Town("Lyon"), true);
    // Own condition and filter each get parentheses, so an "or" in either could not change the
    // meaning of the other. Upper on both sides makes the comparison ignore case.
    EXPECT_EQ(Lines(), (std::vector<std::string>{"select * from BdDirecc",
                                                 "where (PGRUPO = 1) and (Upper(POBLACION) = Upper('Lyon'))",
                                                 "order by NOMBRE NOCASE"}));
    int expected = 0;
    // The comparison is a bool and adds 1 for a contact that matches both conditions.
    for (const TContact& c : Contacts) expected += c.Group == 1 && c.Town == "Lyon";
    EXPECT_EQ(View->RecordCount(), expected);
    View->ApplyFilter(Town("Paris"), true);
    EXPECT_EQ(Lines()[1], "where (PGRUPO = 1) and (Upper(POBLACION) = Upper('Paris'))") << "not stacked on the last filter";
    View->ApplyFilter({}, true);
    EXPECT_EQ(Lines()[1], "where PGRUPO = 1");

    // The module rebuilds its query meanwhile: its new condition is the own one.
    Module->RebuildAlarmsQuery(Data("QryAvisos"), "", false);
    Contacts_().Close();
    // The new text has another condition and no order line, so a remembered PGRUPO = 1 or a
    // remembered order would be out of date.
    Query().SetSqlLines({"select * from BdDirecc", "where PGRUPO = 2"});
    Contacts_().Open();
    View->ApplyFilter(Town("Lyon"), true);
    EXPECT_EQ(Lines()[1], "where (PGRUPO = 2) and (Upper(POBLACION) = Upper('Lyon'))");

    // Without a condition of its own the filter's line is the second one, and goes with it.
    Contacts_().Close();
    Query().SetSqlLines({"select * from BdDirecc", "order by NOMBRE NOCASE"});
    Contacts_().Open();
    // With nothing to join it to, the filter's condition stands without parentheses.
    View->ApplyFilter(Town("Lille"), true);
    EXPECT_EQ(Lines(), (std::vector<std::string>{"select * from BdDirecc", "where Upper(POBLACION) = Upper('Lille')",
                                                 "order by NOMBRE NOCASE"}));
    View->ApplyFilter({}, true);
    EXPECT_EQ(Lines(), (std::vector<std::string>{"select * from BdDirecc", "order by NOMBRE NOCASE"}));
}

TEST_F(GridModeSqlTest, ASortRewritesTheOrderAndNoSortBringsTheOwnOrderBack) {
    AttachCompanion();
    // The sorted column replaces the query's own NOMBRE NOCASE instead of being put before it.
    View->SortBy(View->GetColumnByFieldName("POBLACION"), grid::TGridSortOrder::Descending);
    EXPECT_EQ(Lines().back(), "order by POBLACION DESC");
    // The last argument adds the column to the sort, so POBLACION stays the first key.
    View->SortBy(View->GetColumnByFieldName("NOMBRE"), grid::TGridSortOrder::Ascending, true);
    EXPECT_EQ(Lines().back(), "order by POBLACION DESC, NOMBRE ASC");
    Contacts_().First();
    // Of Lille, Lyon, Nantes and Paris the last in the alphabet comes first in descending order,
    // which shows that the rewritten statement was run.
    EXPECT_EQ(Contacts_().FieldByName("POBLACION")->AsString(), "Paris");
    View->ClearSorting();
    EXPECT_EQ(Lines().back(), "order by NOMBRE NOCASE") << "never \"order by \" alone";
}

TEST_F(GridModeSqlTest, CountsAndFootersEqualPythonsOverTheSameRowsEveryTime) {
    AttachCompanion();
    // The count is on TELEFONO because that field is missing from some rows; the other footers use
    // DesfaseHora, which each generated row has.
    View->Summary.FooterItems = {
        {grid::TSummaryKind::Count, "TELEFONO", "", grid::TSummaryPosition::Footer, Variant::Null()},
        {grid::TSummaryKind::Sum, "DesfaseHora", "", grid::TSummaryPosition::Footer, Variant::Null()},
        {grid::TSummaryKind::Min, "DesfaseHora", "", grid::TSummaryPosition::Footer, Variant::Null()},
        {grid::TSummaryKind::Max, "DesfaseHora", "", grid::TSummaryPosition::Footer, Variant::Null()},
        {grid::TSummaryKind::Average, "DesfaseHora", "", grid::TSummaryPosition::Footer, Variant::Null()}};
    View->ApplyFilter(Town("Nantes"), true);
    // The script repeats both conditions in Python: group 1 from the query and Nantes from the
    // grid filter. It prints one line of six values in the order in which they are read below.
    const std::string script = R"(
import sys
rows = [l.rstrip('\n').split('|') for l in sys.stdin if l.strip()]
rows = [r for r in rows if r[3] == '1' and r[1] == 'Nantes']
offsets = [int(r[4]) for r in rows]
phones = [r for r in rows if r[2] != '']
print(len(rows), sum(offsets), min(offsets), max(offsets), '%.6f' % (sum(offsets) / len(offsets)), len(phones))
)";
    std::istringstream oracle(testing::RunPython(script, OracleInput()));
    int count = 0, sum = 0, low = 0, high = 0, phones = 0;
    double average = 0;
    oracle >> count >> sum >> low >> high >> average >> phones;
    // If Python gives no output, the reads leave count at 0 and the test stops here instead of
    // comparing zeros.
    ASSERT_GT(count, 1);
    // Going to true and back to false shows that the setting leaves nothing behind in statements
    // that are run again.
    for (bool nullIgnore : {false, true, false}) {
        SCOPED_TRACE(nullIgnore ? "blanks left out" : "every row");
        View->Summary.NullIgnore = nullIgnore;
        EXPECT_EQ(UtilDevExpress::CountViewRecords(*View), count);
        View->CalculateSummaries();
        const auto& items = View->Summary.FooterItems;
        // Leaving blanks out changes just this footer: it then counts the rows with a phone.
        EXPECT_EQ(items[0].Value.AsInteger(), nullIgnore ? phones : count);
        EXPECT_EQ(items[1].Value.AsInteger(), sum) << "a sum takes every row of the condition";
        EXPECT_EQ(items[2].Value.AsInteger(), low);
        EXPECT_EQ(items[3].Value.AsInteger(), high);
        // Python prints six decimals, so its average can be off by half a millionth; the tolerance
        // covers that.
        EXPECT_NEAR(items[4].Value.AsDouble(), average, 1e-6);
    }
    // Any message the fixture has collected fails the test and shows its text.
    for (const std::string& message : Messages()) ADD_FAILURE() << message;
}

TEST_F(GridModeSqlTest, FilterValueListsComeFromTheEngineAndStayBounded) {
    AttachCompanion();
    const auto towns = View->FilterValues(View->GetColumnByFieldName("POBLACION")->Index());
    std::vector<std::string> listed;
    // The list can hold entries of other kinds, so the comparison takes the values alone; they
    // must come distinct and sorted.
    for (const auto& item : towns)
        if (item.Kind == grid::TFilterValueItem::Value) listed.push_back(item.Display);
    EXPECT_EQ(listed, (std::vector<std::string>{"Lille", "Lyon", "Nantes", "Paris"}));

    // 700 different addresses, so that merging duplicates cannot be what keeps the list short.
    std::vector<std::map<std::string, Variant>> many;
    for (int i = 0; i < 700; ++i)
        many.push_back({{"NOMBRE", Variant("M" + std::to_string(i))}, {"mDireccion", Variant("rue " + std::to_string(i))}});
    Insert("BdDirecc", many);
    grid::TGridColumn* address = View->CreateColumn("cxGridDBTableView1mDireccion");
    address->FieldName = "mDireccion";
    const auto memo = View->FilterValues(address->Index());
    // The upper bound leaves room for four entries beyond the limit, and the lower one shows that
    // the list is filled up to it.
    EXPECT_LE(memo.size(), grid::TGridFilter::kMaxValueListItems + 4);
    EXPECT_GE(memo.size(), grid::TGridFilter::kMaxValueListItems);
}

// Three sources of the name: the table after "from", the target of a "select into", and a table's
// file name without its extension.
TEST_F(GridModeSqlTest, StatementsReadTheTableTheQueryReads) {
    EXPECT_EQ(UtilDevExpress::SqlTableName(Contacts_()), "BdDirecc");
    UtilVdb::TSqlDataSet& scratch = dynamic_cast<UtilVdb::TSqlDataSet&>(Data("QryAux"));
    // After "into" the rows are in the copy, so the copy's name is expected, with its quotes, and
    // not BdDirecc.
    scratch.SetSqlLines({"select NOMBRE into \"\\memory\\Copie\" from BdDirecc"});
    EXPECT_EQ(UtilDevExpress::SqlTableName(Data("QryAux")), "\"\\memory\\Copie\"");
    EXPECT_EQ(UtilDevExpress::SqlTableName(*Table("BdGrupos.DAT")), "BdGrupos");
}

TEST_F(GridModeSqlTest, GridModeIsChosenPerViewAndUngroupsAView) {
    TGridTableView* twin = Grid->CreateView("Twin");
    twin->CreateColumn("TwinNOMBRE")->FieldName = "NOMBRE";
    grid::TGridColumn* town = twin->CreateColumn("TwinPOBLACION");
    town->FieldName = "POBLACION";
    Grid->AddLevel(twin);
    twin->SetDataSource(Module->DataSource("DsDireccion"));
    twin->GroupBy(town, 0);
    // Grouping hides the column; without this starting point, finding it visible later would prove
    // nothing.
    ASSERT_FALSE(town->Visible);
    TGridTableView* groups = Grid->CreateView("Groups");
    groups->CreateColumn("GroupsNombre")->FieldName = "sNombre";
    Grid->AddLevel(groups);
    TDataSource groupSource(nullptr);
    auto groupTable = Table("BdGrupos.DAT");
    groupSource.SetDataSet(groupTable.get());
    groups->SetDataSource(&groupSource);
    // Attached after all three views have their data sources, since the choice of mode depends on
    // the dataset behind each view.
    AttachCompanion();
    EXPECT_TRUE(View->GridMode());
    EXPECT_TRUE(twin->GridMode()) << "a second view on the same query";
    EXPECT_TRUE(twin->GroupedColumns().empty());
    EXPECT_TRUE(town->Visible) << "the grouped column shows again";
    EXPECT_FALSE(groups->GridMode()) << "a table is held whole";
    // The data source and table are locals that end with the test, while the grid lives until the
    // fixture's destructor, so the view lets go of them first.
    groups->SetDataSource(nullptr);

    // A companion that leaves the choice to its form changes nothing.
    QWidget other;
    // Declared after its parent widget, so it is destroyed first and the parent does not delete it
    // again.
    TGrid kept(&other);
    kept.setObjectName("cxGridKept");
    TGridTableView* view = kept.CreateView("Kept");
    view->CreateColumn("KeptNOMBRE")->FieldName = "NOMBRE";
    kept.AddLevel(view);
    view->SetDataSource(Module->DataSource("DsDireccion"));
    // The same query gave grid mode to the views above, so the option alone makes the difference.
    UtilDevExpress::SetupGrid(kept, other, {.NoAutoGridMode = true});
    EXPECT_FALSE(view->GridMode());
    view->SetDataSource(nullptr);
}

}  // namespace
}  // namespace vesora
