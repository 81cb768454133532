// What the grid context menu offers each time it opens: which items show,
// which can be chosen and which carry a check mark, from a plain description
// of the view it serves and of the hit that opened it. The menu widget only
// copies these states onto its actions; every rule lives here so that it
// can be checked without a display.
//
// The view is a table, a banded table, a card view or a tree list. Without
// an active view only the export item is decided (and it stays disabled).
// Items a card view or a tree list cannot use are disabled or hidden, and a
// check mark is only shown on an enabled item unless the item is one of the
// few that are always checked from their option (column filtering, whole-row
// selection, navigator, filter box, ellipsis, cell hints).
#pragma once

#include <array>
#include <cstddef>
#include <string>

namespace vesora::MenucxGrid {

enum class TMenuItem {
    OpcColumnaSeleccionada, OpcAgruparColumna, OpcEliminarAgrupacionColumna, OpcOrdenAscendente,
    OpcOrdenDescendente, OpcEliminarOrden, OpcAlinearColumna, OpcAjustarAnchoColumna, OpcOcultarColumna,
    OpcBandaAgrupacion, OpcFiltros, OpcFiltrosNunca, OpcFiltrosSiempre, OpcFiltrosActivo, OpcNavegador,
    OpcCabecera, OpcPie, OpcPieGrupos, OpcPieGruposNunca, OpcPieGruposSiempre, OpcPieGruposExpandir,
    OpcPreview, OpcPreviewNoVisible, OpcPreviewVisibleAuto, OpcPreviewVisible5, OpcPreviewVisible10,
    OpcPreviewVisible15, OpcPreviewVisible20, OpcBandas, OpcAutoheight, OpcAutoheightNoActiva,
    OpcAutoHeightAuto, OpcAutoHeight5, OpcAutoHeight10, OpcAutoHeight15, OpcAutoHeight20, OpcAutowidth,
    OpcAjustarAnchoColumnas, OpcHeaderAutoHeight, OpcFiltroColumna, OpcOcultarCamposAgrupados,
    OpcGruposExpandidos, OpcSumariosNoNulos, OpcEmptyRows, OpcLineas, OpcGridsNinguna, OpcGridsHoriz,
    OpcGridsVert, OpcGridsAmbas, OpcIndicador, OpcSelecColumna, OpcInvertirSeleccion, OpcCellHints,
    OpcElipsis, OpcConfigColumnas, OpcConfigFiltros, OpcExpandir, OpcContraer, OpcGrabarConfiguracion,
    OpcRestaurarConfigGrabada, OpcRestaurarConfigDefecto, SepExportar, OpcExportar,
    OpcExportarTexto, OpcExportarHtml, OpcExportarXml, OpcExportarExcel,
    Count
};
constexpr std::size_t kMenuItemCount = std::size_t(TMenuItem::Count);

enum class TMenuViewKind { Table, BandedTable, Card, TreeList };

// Grid lines as the menu's tags number them (the tree list maps its own).
enum class TMenuGridLines { Both = 0, None = 1, Vertical = 2, Horizontal = 3 };
// Filter box and group footers as the tags number them.
enum class TMenuShowWhen { Never = 0, WhenSet = 1, Always = 2 };

struct TMenuHitColumn {
    std::string Caption;
    bool Sorting = true;      // the column's own sorting option
    bool EditorSorts = true;  // its editor can be sorted by
    bool Grouping = true;     // the column's own grouping option
    bool Grouped = false;
};

// The served view when the menu opens.
struct TMenuViewState {
    bool IsGrid = true;            // false: a tree list
    bool HasActiveView = true;     // grids only
    TMenuViewKind Kind = TMenuViewKind::Table;
    bool TreeListHit = false;      // tree lists: opened by a right-click, not the button
    int RecordCount = 0;
    bool HasHitColumn = false;
    TMenuHitColumn HitColumn;
    int GroupedCount = 0;
    std::string OwnerName;         // the grid's owner form
    bool HasPreviewField = false;  // the dataset has the notes field
    // The view's options.
    bool ColumnSorting = true;
    bool ColumnGrouping = true;
    bool GroupByBox = false;
    bool ColumnHidingOnGrouping = false;
    bool ColumnFiltering = false;
    bool CellAutoHeight = false;
    int CellTextMaxLineCount = 0;
    bool ColumnAutoWidth = false;
    bool HeaderAutoHeight = false;
    bool CellSelect = true;
    TMenuGridLines GridLines = TMenuGridLines::Both;
    bool Navigator = false;
    bool Header = true;
    bool Footer = false;
    TMenuShowWhen GroupFooters = TMenuShowWhen::Never;
    TMenuShowWhen FilterBox = TMenuShowWhen::WhenSet;
    bool CellEndEllipsis = false;
    bool CellHints = false;
    bool Indicator = false;
    bool PreviewVisible = false;
    int PreviewMaxLineCount = 0;
    bool GroupsAlwaysExpanded = false;
    bool SummaryNullIgnore = false;
    bool BandHeaders = false;
    bool InvertSelect = false;
    bool CardShowsEmptyRows = true;
};

struct TMenuItemState {
    bool Visible = true;
    bool Enabled = true;
    bool Checked = false;
};

struct TMenuStates {
    std::array<TMenuItemState, kMenuItemCount> Items{};
    // "Colonne: %s" when the column submenu shows.
    std::string ColumnCaption;
    const TMenuItemState& operator[](TMenuItem item) const { return Items[std::size_t(item)]; }
    TMenuItemState& operator[](TMenuItem item) { return Items[std::size_t(item)]; }
};

// The owner form name that hides the saved-layout items (the saved-layouts
// dialog's own grid would otherwise save and restore itself).
inline constexpr const char* kSavedLayoutsFormName = "FormConfig";

TMenuStates ComputeMenuStates(const TMenuViewState& view);

// Where a right-click on a grid goes. Footer cells, group-footer cells and
// group summaries keep the grid library's own summary menus; the data
// itself (records, cells, previews, the empty area) keeps the host form's
// record menu; every other part (headers, the indicator, the group-by box,
// the filter box...) gets the grid menu.
enum class TGridHit {
    None, ViewNone, Record, RecordCell, Preview, Header, Indicator, GroupByBox, FilterBox, BandHeader,
    FooterCell, GroupFooterCell, GroupSummary
};
enum class TMenuChoice { HostPopup, GridMenu, LibraryMenu };
TMenuChoice MenuForHit(TGridHit hit);

// The line limits behind the preview and row-height tags 1 to 5 (tag 0 is "off").
int LineLimitForTag(int tag);
// The tag whose sub-item is checked for an option that is on with a limit
// (0 whole text, 5, 10, 15, 20); -1 for a limit no item shows.
int TagForLineLimit(int limit);

}  // namespace vesora::MenucxGrid
