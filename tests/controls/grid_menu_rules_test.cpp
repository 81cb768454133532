/*
 * Checks the rules that turn a description of the clicked view into the visible, enabled and
 * checked state of the menu items, the choice of menu for each hit area, and the mapping between
 * line limits and tags. Most of the work is done by a table: each case starts from the same basic
 * state, changes a few fields, passes it to ComputeMenuStates and compares the items it lists. The
 * last test takes the same path from a real table view, which DescribeTableView first turns into
 * such a state. No test needs a dataset or an open menu.
 */
#include "controls/grid_menu_rules.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace vesora::MenucxGrid {
namespace {

using I = TMenuItem;

// The state every case starts from: three records, so export is possible, an ungrouped clicked
// column "Nom", and a notes field, so the preview is offered. Fields not set here keep the
// defaults of TMenuViewState, and a changed default can therefore alter many expected results.
TMenuViewState TableWithColumn() {
    TMenuViewState v;
    v.RecordCount = 3;
    v.HasHitColumn = true;
    v.HitColumn.Caption = "Nom";
    v.HasPreviewField = true;
    return v;
}

// The three flags are independent: an item can be hidden and still count as enabled, as the tree
// list cases expect, so all three are always given.
struct Expect {
    I Item;
    bool Visible, Enabled, Checked;
};

// Set changes the basic state in place. Items not listed in Expected are not checked, so a new
// rule needs its own entry to be covered.
struct Case {
    const char* Name;
    std::function<void(TMenuViewState&)> Set;
    std::vector<Expect> Expected;
    const char* Caption = nullptr;  // nullptr: the column item is hidden
};

TEST(GridMenuRules, StatesFollowTheViewAndTheHit) {
    const std::vector<Case> cases = {
        {"header of an ungrouped column",
         [](TMenuViewState&) {},
         {{I::OpcAgruparColumna, true, true, false},
          {I::OpcEliminarAgrupacionColumna, true, false, false},
          {I::OpcOcultarColumna, true, true, false},
          {I::OpcExpandir, true, false, false},
          {I::OpcBandaAgrupacion, true, true, false},
          {I::OpcExportar, true, true, false},
          {I::SepExportar, true, true, false},
          {I::OpcEmptyRows, true, false, false},
          {I::OpcBandas, true, false, false}},
         "Colonne: Nom"},
        {"grouped column: ungroup, no hiding, expand offered, no group-by box",
         [](TMenuViewState& v) {
             // The column's own flag and the view's count are set together, as they would be in a
             // real view. The group-by box is on, yet its item is expected disabled and unchecked
             // while a column is grouped.
             v.HitColumn.Grouped = true;
             v.GroupedCount = 1;
             v.GroupByBox = true;
         },
         {{I::OpcAgruparColumna, true, false, false},
          {I::OpcEliminarAgrupacionColumna, true, true, false},
          {I::OpcOcultarColumna, true, false, false},
          {I::OpcExpandir, true, true, false},
          {I::OpcContraer, true, true, false},
          {I::OpcBandaAgrupacion, true, false, false}},
         "Colonne: Nom"},
        {"groups always expanded: no expand or collapse",
         [](TMenuViewState& v) {
             // Two groups would normally offer expand and collapse, but groups that are always
             // expanded take that away. The clicked column itself stays ungrouped.
             v.GroupedCount = 2;
             v.GroupsAlwaysExpanded = true;
         },
         {{I::OpcExpandir, true, false, false}, {I::OpcGruposExpandidos, true, true, true}},
         "Colonne: Nom"},
        {"indicator hit: no column submenu, no column commands",
         [](TMenuViewState& v) { v.HasHitColumn = false; },
         {{I::OpcColumnaSeleccionada, false, true, false},
          {I::OpcOrdenAscendente, true, false, false},
          {I::OpcAgruparColumna, true, false, false},
          {I::OpcOcultarColumna, true, false, false},
          {I::OpcEliminarOrden, true, true, false}}},
        {"column that cannot be sorted, view sorting off",
         [](TMenuViewState& v) {
             // In the case before, removing the order stays enabled without any clicked column;
             // here it is disabled along with both sort commands.
             v.HitColumn.EditorSorts = false;
             v.ColumnSorting = false;
         },
         {{I::OpcOrdenAscendente, true, false, false},
          {I::OpcOrdenDescendente, true, false, false},
          {I::OpcEliminarOrden, true, false, false}},
         "Colonne: Nom"},
        {"card view disables the table items and offers hiding empty rows",
         [](TMenuViewState& v) {
             // Header, indicator and preview are switched on to show that a card view ignores
             // them: their items must be disabled and unchecked all the same. Two items work in
             // reverse and are checked when their option is off: empty rows when the cards do not
             // show them, and column selection when CellSelect is false.
             v.Kind = TMenuViewKind::Card;
             v.Header = true;
             v.Indicator = true;
             v.PreviewVisible = true;
             v.CardShowsEmptyRows = false;
             v.Navigator = true;
             v.CellSelect = false;
         },
         {{I::OpcBandaAgrupacion, true, false, false},
          {I::OpcOcultarCamposAgrupados, true, false, false},
          {I::OpcPieGrupos, true, false, false},
          {I::OpcCabecera, true, false, false},
          {I::OpcPie, true, false, false},
          {I::OpcIndicador, true, false, false},
          {I::OpcLineas, true, false, false},
          {I::OpcGridsAmbas, true, false, false},
          {I::OpcAutowidth, true, false, false},
          {I::OpcAjustarAnchoColumna, true, false, false},
          {I::OpcPreview, true, false, false},
          {I::OpcGruposExpandidos, true, false, false},
          {I::OpcSumariosNoNulos, true, false, false},
          {I::OpcInvertirSeleccion, true, false, false},
          {I::OpcEmptyRows, true, true, true},
          {I::OpcNavegador, true, true, true},
          {I::OpcSelecColumna, true, true, true}},
         "Colonne: Nom"},
        {"banded view: band headers, no automatic heights",
         [](TMenuViewState& v) {
             // Both automatic heights are on, but a banded view still disables and unchecks their
             // items. The bands item, disabled for the plain table of the first case, is available
             // here and follows BandHeaders.
             v.Kind = TMenuViewKind::BandedTable;
             v.BandHeaders = true;
             v.CellAutoHeight = true;
             v.HeaderAutoHeight = true;
         },
         {{I::OpcBandas, true, true, true},
          {I::OpcAutoheight, true, false, false},
          {I::OpcAutoHeightAuto, true, false, false},
          {I::OpcHeaderAutoHeight, true, false, false}},
         "Colonne: Nom"},
        {"row height grows to 10 lines; preview of the whole text",
         [](TMenuViewState& v) {
             // A limit of 10 checks the 10-line entry and not the automatic one, while a preview
             // limit of 0 means the whole text and checks the automatic entry. The parent item is
             // checked too whenever one of its growing or preview entries is active.
             v.CellAutoHeight = true;
             v.CellTextMaxLineCount = 10;
             v.PreviewVisible = true;
             v.PreviewMaxLineCount = 0;
         },
         {{I::OpcAutoheight, true, true, true},
          {I::OpcAutoheightNoActiva, true, true, false},
          {I::OpcAutoHeightAuto, true, true, false},
          {I::OpcAutoHeight10, true, true, true},
          {I::OpcPreview, true, true, true},
          {I::OpcPreviewNoVisible, true, true, false},
          {I::OpcPreviewVisibleAuto, true, true, true},
          {I::OpcPreviewVisible5, true, true, false}},
         "Colonne: Nom"},
        {"no notes field: preview disabled; lines horizontal; footers when expanded",
         [](TMenuViewState& v) {
             // Without a notes field even the entry that turns the preview off is disabled. The
             // parent items show whether something is on: horizontal lines and footers on
             // expansion check theirs, while a filter box set to never leaves its parent unchecked
             // and checks only the "never" entry.
             v.HasPreviewField = false;
             v.GridLines = TMenuGridLines::Horizontal;
             v.GroupFooters = TMenuShowWhen::WhenSet;
             v.FilterBox = TMenuShowWhen::Never;
         },
         {{I::OpcPreview, true, false, false},
          {I::OpcPreviewNoVisible, true, false, false},
          {I::OpcLineas, true, true, true},
          {I::OpcGridsHoriz, true, true, true},
          {I::OpcGridsAmbas, true, true, false},
          {I::OpcPieGrupos, true, true, true},
          {I::OpcPieGruposExpandir, true, true, true},
          {I::OpcPieGruposNunca, true, true, false},
          {I::OpcFiltros, true, true, false},
          {I::OpcFiltrosNunca, true, true, true}},
         "Colonne: Nom"},
        {"grid lines none: the lines item unchecked",
         [](TMenuViewState& v) { v.GridLines = TMenuGridLines::None; },
         {{I::OpcLineas, true, true, false}, {I::OpcGridsNinguna, true, true, true}},
         "Colonne: Nom"},
        {"the saved-layouts dialog's own grid",
         [](TMenuViewState& v) { v.OwnerName = "FormConfig"; },
         {{I::OpcGrabarConfiguracion, false, true, false},
          {I::OpcRestaurarConfigGrabada, false, true, false},
          {I::OpcRestaurarConfigDefecto, true, true, false}},
         "Colonne: Nom"},
        {"empty grid cannot be exported",
         [](TMenuViewState& v) { v.RecordCount = 0; },
         {{I::OpcExportar, true, false, false}},
         "Colonne: Nom"},
        {"no active view: export disabled, column left alone",
         [](TMenuViewState& v) { v.HasActiveView = false; },
         {{I::OpcExportar, true, false, false}, {I::OpcColumnaSeleccionada, true, true, false}},
         nullptr},
        {"tree list from the button: no column, no grid-only items, no export",
         [](TMenuViewState& v) {
             // The basic state still says that a column was hit, but for a tree list TreeListHit
             // decides, so the column submenu is hidden. Items that belong to grids only are
             // hidden yet left enabled, while export is both hidden and disabled despite the three
             // records. The grid lines still work.
             v.IsGrid = false;
             v.TreeListHit = false;
             v.GridLines = TMenuGridLines::Vertical;
         },
         {{I::OpcColumnaSeleccionada, false, true, false},
          {I::OpcOrdenAscendente, true, false, false},
          {I::OpcAgruparColumna, false, true, false},
          {I::OpcFiltros, false, true, false},
          {I::OpcFiltrosSiempre, false, true, false},
          {I::OpcPieGrupos, false, true, false},
          {I::OpcNavegador, false, true, false},
          {I::OpcConfigFiltros, false, true, false},
          {I::OpcGridsVert, true, true, true},
          {I::OpcExportar, false, false, false},
          {I::SepExportar, false, true, false}}},
        {"tree list header right-click",
         [](TMenuViewState& v) {
             // A header click in a tree list brings the column submenu back, with its caption. A
             // column that does not sort loses the sort command but can still be hidden.
             v.IsGrid = false;
             v.TreeListHit = true;
             v.HitColumn.Sorting = false;
         },
         {{I::OpcColumnaSeleccionada, true, true, false},
          {I::OpcOrdenAscendente, true, false, false},
          {I::OpcOcultarColumna, true, true, false}},
         "Colonne: Nom"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // A new copy for each case, so no change made by one Set reaches the next.
        TMenuViewState v = TableWithColumn();
        c.Set(v);
        const TMenuStates s = ComputeMenuStates(v);
        for (const Expect& e : c.Expected) {
            // The two traces together name the case and the number of the item, as the checks
            // below print only true or false.
            SCOPED_TRACE(int(e.Item));
            EXPECT_EQ(s[e.Item].Visible, e.Visible);
            EXPECT_EQ(s[e.Item].Enabled, e.Enabled);
            EXPECT_EQ(s[e.Item].Checked, e.Checked);
        }
        // A null caption skips these checks and asserts nothing by itself. The three cases that
        // leave it null list the column item in Expected instead: hidden for the indicator hit and
        // the tree list button, visible when there is no active view.
        if (c.Caption) {
            EXPECT_TRUE(s[I::OpcColumnaSeleccionada].Visible);
            EXPECT_EQ(s.ColumnCaption, c.Caption);
        }
    }
}

TEST(GridMenuRules, HitAreasChooseTheMenu) {
    // Records, previews and bare areas go to the form's own popup, including a click that hit
    // nothing. The header, indicator and group-by box get the grid menu, and footer cells and
    // group summaries get neither of the two.
    const std::pair<TGridHit, TMenuChoice> cases[] = {
        {TGridHit::Record, TMenuChoice::HostPopup},       {TGridHit::RecordCell, TMenuChoice::HostPopup},
        {TGridHit::Preview, TMenuChoice::HostPopup},      {TGridHit::ViewNone, TMenuChoice::HostPopup},
        {TGridHit::None, TMenuChoice::HostPopup},         {TGridHit::Header, TMenuChoice::GridMenu},
        {TGridHit::Indicator, TMenuChoice::GridMenu},     {TGridHit::GroupByBox, TMenuChoice::GridMenu},
        {TGridHit::FooterCell, TMenuChoice::LibraryMenu}, {TGridHit::GroupFooterCell, TMenuChoice::LibraryMenu},
        {TGridHit::GroupSummary, TMenuChoice::LibraryMenu}};
    for (const auto& [hit, menu] : cases) EXPECT_EQ(MenuForHit(hit), menu) << int(hit);
}

TEST(GridMenuRules, LineLimitTagsRoundTrip) {
    // Going from tag to limit and back must return the same tag, which fails as soon as two of the
    // five tags share a limit.
    for (int tag = 1; tag <= 5; ++tag) EXPECT_EQ(TagForLineLimit(LineLimitForTag(tag)), tag);
    EXPECT_EQ(LineLimitForTag(0), 0);
    // 3 is not a limit that any tag stands for, so the answer is -1 and callers must be ready for
    // a value that is no tag.
    EXPECT_EQ(TagForLineLimit(3), -1);
}

}  // namespace
}  // namespace vesora::MenucxGrid

#include "controls/grid_menu_view.h"
#include "platform/grid/grid_column.h"
#include "platform/grid/table_view.h"

namespace vesora::MenucxGrid {
namespace {

// A real view without data: its options and grouping reach the menu, and
// with no dataset it cannot be exported.
TEST(GridMenuView, DescribesTheRealView) {
    // The view has neither a dataset nor a notes column, so both export and preview are expected
    // disabled below.
    grid::TGridTableView view;
    grid::TGridColumn* name = view.CreateColumn("ColNom");
    name->Caption = "Nom";
    grid::TGridColumn* town = view.CreateColumn("ColVille");
    // Only the field name is set here, not a caption, so the menu has to fall back on it: the text
    // becomes "Colonne: sCiudad".
    town->FieldName = "sCiudad";
    view.Options.GridLines = grid::TGridLines::Vertical;
    view.Options.CellSelect = false;
    // Grouping at level 0 gives the view one grouped column. For a click on it this enables
    // ungroup and expand and disables group.
    view.GroupBy(town, 0);

    const TMenuStates s = ComputeMenuStates(DescribeTableView(&view, town, "FormContactos", "mNotas"));
    EXPECT_EQ(s.ColumnCaption, "Colonne: sCiudad");
    EXPECT_TRUE(s[I::OpcEliminarAgrupacionColumna].Enabled);
    EXPECT_FALSE(s[I::OpcAgruparColumna].Enabled);
    EXPECT_TRUE(s[I::OpcExpandir].Enabled);
    EXPECT_TRUE(s[I::OpcGridsVert].Checked);
    EXPECT_TRUE(s[I::OpcSelecColumna].Checked);
    // With cell selection off, the item for selecting by column is checked and inverting the
    // selection is disabled.
    EXPECT_FALSE(s[I::OpcInvertirSeleccion].Enabled);
    EXPECT_FALSE(s[I::OpcPreview].Enabled);
    EXPECT_FALSE(s[I::OpcExportar].Enabled);

    // The same view, clicked on the other column: grouping is offered although the town is already
    // grouped, because the rule looks at the clicked column. The owner name FormConfig hides the
    // command that saves the layout.
    const TMenuStates onName = ComputeMenuStates(DescribeTableView(&view, name, "FormConfig", ""));
    EXPECT_EQ(onName.ColumnCaption, "Colonne: Nom");
    EXPECT_TRUE(onName[I::OpcAgruparColumna].Enabled);
    EXPECT_FALSE(onName[I::OpcGrabarConfiguracion].Visible);

    // A null view and column are valid input: the description must still be usable, with export
    // disabled.
    const TMenuStates none = ComputeMenuStates(DescribeTableView(nullptr, nullptr, "", ""));
    EXPECT_FALSE(none[I::OpcExportar].Enabled);
}

}  // namespace
}  // namespace vesora::MenucxGrid
