/*
 * Turns a description of a view into the visible, enabled and checked state of each menu item.
 * ComputeMenuStates starts from items that are all visible, enabled and unchecked, applies either
 * the grid rules or the tree list rules, then decides the export items. Within both rule sets the
 * enabled states are settled first, because the check mark helpers read them from the same
 * TMenuStates. Separate functions choose which menu a hit opens and translate between submenu tags
 * and line limits.
 */
#include "controls/grid_menu_rules.h"

#include <initializer_list>

namespace vesora::MenucxGrid {

namespace {

using I = TMenuItem;

// Indexed by tag minus one, so tag 1 is 0 (no limit) and tag 5 is 20. The order must match the
// item lists passed to LineLimitItems.
constexpr int kLineLimits[] = {0, 5, 10, 15, 20};

void Enable(TMenuStates& s, std::initializer_list<I> items, bool on) {
    for (I item : items) s[item].Enabled = on;
}
void Hide(TMenuStates& s, std::initializer_list<I> items) {
    for (I item : items) s[item].Visible = false;
}
// A check mark on an enabled item only.
void CheckGated(TMenuStates& s, I item, bool on) { s[item].Checked = s[item].Enabled && on; }

// A submenu whose first item means "off" and whose others mean "on with a
// line limit": the submenu's own enabled state carries to its items.
void LineLimitItems(TMenuStates& s, I parent, std::initializer_list<I> items, bool on, int limit) {
    // The parent's enabled state must be decided before this call; it is copied to the items and
    // gates their check marks.
    const bool enabled = s[parent].Enabled;
    s[parent].Checked = enabled && on;
    int tag = 0;
    for (I item : items) {
        s[item].Enabled = enabled;
        // An item's tag is its position in the list. With the option on and a limit of 10,
        // TagForLineLimit gives 3 and the fourth item is checked; a limit of 7 gives -1, so no
        // item is checked although the parent is. With the option off only item 0 is checked.
        s[item].Checked = enabled && (tag == 0 ? !on : on && TagForLineLimit(limit) == tag);
        ++tag;
    }
}

// The list order is the tag order: off, whole text, then 5, 10, 15 and 20 lines. Moving an item
// changes the limit it stands for.
void RowHeightItems(TMenuStates& s, const TMenuViewState& v) {
    LineLimitItems(s, I::OpcAutoheight,
                   {I::OpcAutoheightNoActiva, I::OpcAutoHeightAuto, I::OpcAutoHeight5, I::OpcAutoHeight10,
                    I::OpcAutoHeight15, I::OpcAutoHeight20},
                   v.CellAutoHeight, v.CellTextMaxLineCount);
}

void PreviewItems(TMenuStates& s, const TMenuViewState& v) {
    LineLimitItems(s, I::OpcPreview,
                   {I::OpcPreviewNoVisible, I::OpcPreviewVisibleAuto, I::OpcPreviewVisible5, I::OpcPreviewVisible10,
                    I::OpcPreviewVisible15, I::OpcPreviewVisible20},
                   v.PreviewVisible, v.PreviewMaxLineCount);
}

void GridLineItems(TMenuStates& s, TMenuGridLines lines) {
    const bool enabled = s[I::OpcLineas].Enabled;
    const std::pair<I, TMenuGridLines> items[] = {{I::OpcGridsAmbas, TMenuGridLines::Both},
                                                  {I::OpcGridsHoriz, TMenuGridLines::Horizontal},
                                                  {I::OpcGridsVert, TMenuGridLines::Vertical},
                                                  {I::OpcGridsNinguna, TMenuGridLines::None}};
    for (const auto& [item, value] : items) {
        s[item].Enabled = enabled;
        s[item].Checked = enabled && lines == value;
    }
    // The submenu itself counts as checked as soon as some lines are drawn.
    s[I::OpcLineas].Checked = enabled && lines != TMenuGridLines::None;
}

// With gated set, the three items follow the parent: a disabled parent disables them and removes
// their marks. Without it the marks depend on the value alone and the enabled states stay
// untouched.
void ShowWhenItems(TMenuStates& s, I parent, I never, I always, I whenSet, TMenuShowWhen value, bool gated) {
    const bool enabled = !gated || s[parent].Enabled;
    s[never].Checked = enabled && value == TMenuShowWhen::Never;
    s[always].Checked = enabled && value == TMenuShowWhen::Always;
    s[whenSet].Checked = enabled && value == TMenuShowWhen::WhenSet;
    s[parent].Checked = enabled && value != TMenuShowWhen::Never;
    if (gated) Enable(s, {never, always, whenSet}, enabled);
}

void SavedLayoutItems(TMenuStates& s, const TMenuViewState& v) {
    const bool shown = v.OwnerName != kSavedLayoutsFormName;
    s[I::OpcGrabarConfiguracion].Visible = shown;
    s[I::OpcRestaurarConfigGrabada].Visible = shown;
}

void ColumnItem(TMenuStates& s, bool hasColumn, const std::string& caption) {
    s[I::OpcColumnaSeleccionada].Visible = hasColumn;
    // The caption stays empty when no column was hit, since the submenu is then hidden.
    if (hasColumn) s.ColumnCaption = "Colonne: " + caption;
}

// The Enable calls come before the check marks for a reason: CheckGated and the submenu helpers
// read Enabled, and a state changed afterwards could leave a mark on a disabled item.
void GridStates(TMenuStates& s, const TMenuViewState& v) {
    const bool card = v.Kind == TMenuViewKind::Card;
    const bool banded = v.Kind == TMenuViewKind::BandedTable;
    const bool col = v.HasHitColumn;
    const TMenuHitColumn& c = v.HitColumn;
    ColumnItem(s, col, c.Caption);

    // The hit column, its editor and the view must all allow sorting. Removing the sort, below,
    // needs only the view's option, as it concerns no particular column.
    const bool sortable = col && c.Sorting && v.ColumnSorting && c.EditorSorts;
    Enable(s, {I::OpcOrdenAscendente, I::OpcOrdenDescendente}, sortable);
    Enable(s, {I::OpcEliminarOrden}, v.ColumnSorting);
    const bool groupable = col && v.ColumnGrouping && c.Grouping;
    // Grouping and ungrouping exclude each other: at most one of the two is enabled, depending on
    // whether the column is grouped already.
    Enable(s, {I::OpcAgruparColumna}, groupable && !c.Grouped);
    Enable(s, {I::OpcEliminarAgrupacionColumna}, groupable && c.Grouped);
    // A grouped column cannot be hidden from here; it has to be ungrouped first.
    Enable(s, {I::OpcOcultarColumna}, col && !c.Grouped);
    // Expanding and collapsing need at least one grouped column and groups that are free to close.
    Enable(s, {I::OpcExpandir, I::OpcContraer}, !card && v.GroupedCount >= 1 && !v.GroupsAlwaysExpanded);
    // The group-by box can be switched only while nothing is grouped. Its mark is gated too, so it
    // disappears during grouping even if the box is on.
    Enable(s, {I::OpcBandaAgrupacion}, !card && v.GroupedCount == 0);
    Enable(s,
           {I::OpcOcultarCamposAgrupados, I::OpcPieGrupos, I::OpcAutowidth, I::OpcAjustarAnchoColumna,
            I::OpcAjustarAnchoColumnas, I::OpcLineas, I::OpcCabecera, I::OpcPie, I::OpcIndicador,
            I::OpcGruposExpandidos, I::OpcSumariosNoNulos},
           !card);
    Enable(s, {I::OpcAutoheight}, !banded);
    Enable(s, {I::OpcHeaderAutoHeight}, v.Kind == TMenuViewKind::Table);
    Enable(s, {I::OpcNavegador}, true);
    Enable(s, {I::OpcPreview}, !card && v.HasPreviewField);
    Enable(s, {I::OpcBandas}, banded);
    Enable(s, {I::OpcInvertirSeleccion}, !card && v.CellSelect);
    Enable(s, {I::OpcEmptyRows}, card);

    CheckGated(s, I::OpcBandaAgrupacion, v.GroupByBox);
    CheckGated(s, I::OpcOcultarCamposAgrupados, v.ColumnHidingOnGrouping);
    s[I::OpcFiltroColumna].Checked = v.ColumnFiltering;
    RowHeightItems(s, v);
    CheckGated(s, I::OpcAutowidth, v.ColumnAutoWidth);
    CheckGated(s, I::OpcHeaderAutoHeight, v.HeaderAutoHeight);
    // The option is stored the other way round: whole-row selection is on when cell selection is
    // off.
    s[I::OpcSelecColumna].Checked = !v.CellSelect;
    GridLineItems(s, v.GridLines);
    s[I::OpcNavegador].Checked = v.Navigator;
    CheckGated(s, I::OpcCabecera, v.Header);
    CheckGated(s, I::OpcPie, v.Footer);
    ShowWhenItems(s, I::OpcPieGrupos, I::OpcPieGruposNunca, I::OpcPieGruposSiempre, I::OpcPieGruposExpandir,
                  v.GroupFooters, true);
    ShowWhenItems(s, I::OpcFiltros, I::OpcFiltrosNunca, I::OpcFiltrosSiempre, I::OpcFiltrosActivo, v.FilterBox,
                  false);
    s[I::OpcElipsis].Checked = v.CellEndEllipsis;
    s[I::OpcCellHints].Checked = v.CellHints;
    CheckGated(s, I::OpcIndicador, v.Indicator);
    PreviewItems(s, v);
    CheckGated(s, I::OpcGruposExpandidos, v.GroupsAlwaysExpanded);
    CheckGated(s, I::OpcSumariosNoNulos, v.SummaryNullIgnore);
    CheckGated(s, I::OpcBandas, v.BandHeaders);
    CheckGated(s, I::OpcInvertirSeleccion, v.InvertSelect);
    // Inverted as well: the mark means that the card view leaves empty rows out.
    CheckGated(s, I::OpcEmptyRows, !v.CardShowsEmptyRows);
    SavedLayoutItems(s, v);
}

void TreeListStates(TMenuStates& s, const TMenuViewState& v) {
    // A hit column counts only when the menu came from a right-click; opened by the button, the
    // column items behave as if no column were hit.
    const bool col = v.TreeListHit && v.HasHitColumn;
    ColumnItem(s, col, v.HitColumn.Caption);
    Enable(s, {I::OpcOrdenAscendente, I::OpcOrdenDescendente}, col && v.HitColumn.Sorting);
    // These items are hidden, not disabled. Submenu items are listed beside their parents because
    // Hide does not descend into a submenu.
    Hide(s, {I::OpcAgruparColumna, I::OpcEliminarAgrupacionColumna, I::OpcConfigFiltros, I::OpcBandaAgrupacion,
             I::OpcOcultarCamposAgrupados, I::OpcNavegador, I::OpcGruposExpandidos, I::OpcBandas, I::OpcEmptyRows,
             I::OpcFiltroColumna, I::OpcPieGrupos, I::OpcPieGruposNunca, I::OpcPieGruposSiempre,
             I::OpcPieGruposExpandir, I::OpcFiltros, I::OpcFiltrosNunca, I::OpcFiltrosSiempre, I::OpcFiltrosActivo,
             I::OpcHeaderAutoHeight});
    Enable(s, {I::OpcOcultarColumna}, true);
    Enable(s, {I::OpcExpandir, I::OpcContraer}, !v.GroupsAlwaysExpanded);
    Enable(s,
           {I::OpcAutoheight, I::OpcAutowidth, I::OpcAjustarAnchoColumna, I::OpcAjustarAnchoColumnas, I::OpcLineas,
            I::OpcCabecera, I::OpcPie, I::OpcIndicador, I::OpcSumariosNoNulos},
           true);
    Enable(s, {I::OpcPreview}, v.HasPreviewField);
    Enable(s, {I::OpcInvertirSeleccion}, v.CellSelect);

    RowHeightItems(s, v);
    CheckGated(s, I::OpcAutowidth, v.ColumnAutoWidth);
    s[I::OpcSelecColumna].Checked = !v.CellSelect;
    GridLineItems(s, v.GridLines);
    CheckGated(s, I::OpcCabecera, v.Header);
    CheckGated(s, I::OpcPie, v.Footer);
    s[I::OpcElipsis].Checked = v.CellEndEllipsis;
    CheckGated(s, I::OpcIndicador, v.Indicator);
    s[I::OpcCellHints].Checked = v.CellHints;
    PreviewItems(s, v);
    CheckGated(s, I::OpcSumariosNoNulos, v.SummaryNullIgnore);
    CheckGated(s, I::OpcInvertirSeleccion, v.InvertSelect);
    SavedLayoutItems(s, v);
}

}  // namespace

// The default branch takes in the headers, indicator, group-by box, filter box and band headers. A
// new hit kind lands there too unless it gets a case of its own.
TMenuChoice MenuForHit(TGridHit hit) {
    switch (hit) {
        case TGridHit::None:
        case TGridHit::ViewNone:
        case TGridHit::Record:
        case TGridHit::RecordCell:
        case TGridHit::Preview: return TMenuChoice::HostPopup;
        case TGridHit::FooterCell:
        case TGridHit::GroupFooterCell:
        case TGridHit::GroupSummary: return TMenuChoice::LibraryMenu;
        default: return TMenuChoice::GridMenu;
    }
}

// Tag 3 gives 10. A tag outside 1 to 5 gives 0, the same answer as tag 1, so the result alone does
// not tell "off" from "no limit".
int LineLimitForTag(int tag) { return tag >= 1 && tag <= 5 ? kLineLimits[tag - 1] : 0; }

// The inverse of LineLimitForTag for tags 1 to 5: a limit of 15 gives 4.
int TagForLineLimit(int limit) {
    for (int tag = 1; tag <= 5; ++tag)
        if (kLineLimits[tag - 1] == limit) return tag;
    return -1;
}

TMenuStates ComputeMenuStates(const TMenuViewState& view) {
    TMenuStates s;
    if (!view.IsGrid)
        TreeListStates(s, view);
    else if (view.HasActiveView)
        GridStates(s, view);
    // An empty view has nothing to export, so the item shows but cannot be chosen. A tree list
    // hides it together with its separator, below.
    const bool exportable = view.IsGrid && view.HasActiveView && view.RecordCount > 0;
    s[I::OpcExportar].Visible = view.IsGrid;
    s[I::OpcExportar].Enabled = exportable;
    s[I::SepExportar].Visible = view.IsGrid;
    return s;
}

}  // namespace vesora::MenucxGrid
