/*
 * Builds a grid's configuration menu from a constant table, sets the state of its items each time
 * it opens and applies the chosen command to the active view. A right-click enters through
 * ShowMenuForHit, which notes the view and the header column hit; MenucxGridPopup and the commands
 * read them back through GetHitColumn. Actions are stored in items_ by their TMenuItem number,
 * which links the table, the computed states and the object names. CreateGridMenu sets the grid,
 * user and preview field before the menu is used and connects button and views.
 * InstallGridMenuHook lets the general grid setup do this by request.
 */
#include "controls/form_menucx_grid.h"

#include <QAbstractButton>
#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QFileDialog>
#include <QMenu>
#include <QToolButton>
#include <filesystem>
#include <map>

#include "controls/grid_export.h"
#include "controls/grid_menu_view.h"
#include "controls/util_dev_express.h"
#include "foundation/shell_utils.h"
#include "foundation/cursor_stack.h"
#include "foundation/message_boxes.h"
#include "platform/db/dataset.h"
#include "platform/grid/grid.h"
#include "platform/os/exception_handler.h"
#include "platform/os/shell.h"
#include "platform/ui/image_list.h"
#include "platform/ui/dialog_service.h"
#include "platform/ui/ui_services.h"

namespace vesora {

using MenucxGrid::TMenuItem;

namespace {

using I = TMenuItem;

// How an item is made: its design caption, the submenu it sits in (the
// item of that submenu, or none for the menu itself), its tag and whether it
// carries a check mark. A group break goes before items marked Break.
enum TSub { Top, Column, Align, Elements, Filters, GroupFooters, Preview, Looks, AutoHeight, Lines, Export };
// The meaning of Tag depends on the submenu: an enumerator for lines and filters, an argument to
// LineLimitForTag for preview and row height, or the export kind. RunCommand reads it back from
// the action.
struct TItemDesign {
    I Item;
    const char* Caption;
    TSub In;
    int Tag = 0;
    bool Checkable = false;
    bool Break = false;
};

// The order of the rows is the order in the menu. A row that carries a submenu must stand before
// the rows placed in it: the constructor registers the submenu when it meets the carrier, and a
// row that came too early would have none to go into.
constexpr TItemDesign kDesign[] = {
    {I::OpcColumnaSeleccionada, "Columna seleccionada", Top},
    {I::OpcAgruparColumna, "Agrupar por esta columna", Column},
    {I::OpcEliminarAgrupacionColumna, "Eliminar agrupación por esta columna", Column},
    {I::OpcOrdenAscendente, "Orden ascendente", Column, 0, false, true},
    {I::OpcOrdenDescendente, "Orden descendente", Column},
    {I::OpcEliminarOrden, "Eliminar orden en todas las columnas", Column},
    {I::OpcAlinearColumna, "Alinear columna", Column, 0, false, true},
    {I::OpcAjustarAnchoColumna, "Ajustar anchura de esta columna", Column},
    {I::OpcOcultarColumna, "Ocultar columna", Column},
    {I::OpcBandaAgrupacion, "Barra de agrupación por columnas", Elements, 0, true},
    {I::OpcFiltros, "Barra de filtros", Elements, 0, true},
    {I::OpcFiltrosNunca, "Nunca", Filters, 0, true},
    {I::OpcFiltrosSiempre, "Siempre", Filters, 2, true},
    {I::OpcFiltrosActivo, "Cuando haya filtro", Filters, 1, true},
    {I::OpcNavegador, "Navegador", Elements, 0, true},
    {I::OpcCabecera, "Cabecera", Elements, 0, true},
    {I::OpcPie, "Pie", Elements, 0, true},
    {I::OpcPieGrupos, "Pie de grupos", Elements, 0, true},
    {I::OpcPieGruposNunca, "Nunca", GroupFooters, 0, true},
    {I::OpcPieGruposSiempre, "Siempre", GroupFooters, 2, true},
    {I::OpcPieGruposExpandir, "Al expandir grupos", GroupFooters, 1, true},
    {I::OpcPreview, "Campo Notas en horizontal", Elements, 0, true},
    {I::OpcPreviewNoVisible, "No visible", Preview, 0, true},
    {I::OpcPreviewVisibleAuto, "Visible de altura completa", Preview, 1, true},
    {I::OpcPreviewVisible5, "Visible hasta 5 líneas", Preview, 2, true},
    {I::OpcPreviewVisible10, "Visible hasta 10 líneas", Preview, 3, true},
    {I::OpcPreviewVisible15, "Visible hasta 15 líneas", Preview, 4, true},
    {I::OpcPreviewVisible20, "Visible hasta 20 líneas", Preview, 5, true},
    {I::OpcBandas, "Título de las bandas", Elements, 0, true},
    {I::OpcAutoheight, "Altura de filas automática", Looks, 0, true},
    {I::OpcAutoheightNoActiva, "Desactivada", AutoHeight, 0, true},
    {I::OpcAutoHeightAuto, "Activada con altura completa", AutoHeight, 1, true},
    {I::OpcAutoHeight5, "Activada hasta 5 líneas", AutoHeight, 2, true},
    {I::OpcAutoHeight10, "Activada hasta 10 líneas", AutoHeight, 3, true},
    {I::OpcAutoHeight15, "Activada hasta 15 líneas", AutoHeight, 4, true},
    {I::OpcAutoHeight20, "Activada hasta 20 líneas", AutoHeight, 5, true},
    {I::OpcAutowidth, "Anchura de columnas automática", Looks, 0, true},
    {I::OpcAjustarAnchoColumnas, "Ajustar anchura de todas las columnas", Looks},
    {I::OpcHeaderAutoHeight, "Altura de cabecera automática", Looks, 0, true},
    {I::OpcFiltroColumna, "Filtro por columna", Looks, 0, true},
    {I::OpcOcultarCamposAgrupados, "Ocultar campos agrupados", Looks, 0, true},
    {I::OpcGruposExpandidos, "Grupos siempre expandidos", Looks, 0, true},
    {I::OpcSumariosNoNulos, "Ignorar campos vacíos en los sumarios ", Looks, 0, true},
    {I::OpcEmptyRows, "Ocultar campos vacíos", Looks, 0, true},
    {I::OpcLineas, "Líneas de separación", Looks, 0, true},
    {I::OpcGridsNinguna, "Ninguna", Lines, 1, true},
    {I::OpcGridsHoriz, "Horizontales", Lines, 3, true},
    {I::OpcGridsVert, "Verticales", Lines, 2, true},
    {I::OpcGridsAmbas, "Ambas", Lines, 0, true},
    {I::OpcIndicador, "Indicador de fila activa", Looks, 0, true},
    {I::OpcSelecColumna, "Seleccionar fila completa", Looks, 0, true},
    {I::OpcInvertirSeleccion, "Invertir selección", Looks, 0, true},
    {I::OpcCellHints, "Información del ratón en columnas incompletas", Looks, 0, true},
    {I::OpcElipsis, "Puntos suspensivos en columnas incompletas", Looks, 0, true},
    {I::OpcConfigColumnas, "Diálogo de selección de columnas", Top, 0, false, true},
    {I::OpcConfigFiltros, "Diálogo constructor de filtros", Top},
    {I::OpcExpandir, "Expandir todos los grupos", Top, 0, false, true},
    {I::OpcContraer, "Contraer todos los grupos", Top},
    {I::OpcGrabarConfiguracion, "Guardar la configuración actual de la tabla", Top, 0, false, true},
    {I::OpcRestaurarConfigGrabada, "Restaurar una configuración de tabla grabada", Top},
    {I::OpcRestaurarConfigDefecto, "Restaurar la configuración por defecto de la tabla", Top},
    {I::OpcExportar, "Exporter les données de la table", Top},
    {I::OpcExportarTexto, "Exporter les données au format texte", Export, 0},
    {I::OpcExportarHtml, "Exporter données en format Html", Export, 1},
    {I::OpcExportarXml, "Exporter données en format XML", Export, 2},
    {I::OpcExportarExcel, "Exporter données en format Excel", Export, 3},
};

// The submenu each TSub names, made by the item that carries it.
constexpr std::pair<TSub, I> kSubmenuItems[] = {
    {Column, I::OpcColumnaSeleccionada}, {Align, I::OpcAlinearColumna}, {Filters, I::OpcFiltros},
    {GroupFooters, I::OpcPieGrupos},     {Preview, I::OpcPreview},      {AutoHeight, I::OpcAutoheight},
    {Lines, I::OpcLineas},               {Export, I::OpcExportar},
};

// Such an item opens its submenu and gets no command of its own, so the constructor makes it with
// addMenu and leaves it unconnected.
bool CarriesSubmenu(I item) {
    for (const auto& [sub, owner] : kSubmenuItems)
        if (owner == item) return true;
    return false;
}

constexpr const char* kRestoreDefaultQuestion =
    "Voulez-vous restituer la configuration par défaut de cette table ?";

// The tag is cast directly, so the tags of the four line items in kDesign must equal the
// enumerators of TGridLines: 0 both, 1 none, 2 vertical, 3 horizontal.
grid::TGridLines GridLinesForTag(int tag) { return grid::TGridLines(tag); }

// Where a right-click of the view lands, in the rules' terms.
MenucxGrid::TGridHit RulesHit(grid::TViewHitKind kind) {
    using K = grid::TViewHitKind;
    using H = MenucxGrid::TGridHit;
    // A group row follows the same rule as a record. A click in the view that hits nothing gives
    // ViewNone, which is distinct from the None returned for a value without a case.
    switch (kind) {
        case K::None: return H::ViewNone;
        case K::Record:
        case K::GroupRow: return H::Record;
        case K::RecordCell: return H::RecordCell;
        case K::Preview: return H::Preview;
        case K::Header: return H::Header;
        case K::Indicator: return H::Indicator;
        case K::GroupByBox: return H::GroupByBox;
        case K::FilterBox: return H::FilterBox;
        case K::FooterCell: return H::FooterCell;
        case K::GroupFooterCell: return H::GroupFooterCell;
    }
    return H::None;
}

// The save dialog's filter in Qt's form ("Fichiers XML (*.xml)").
QString QtFilter(const std::string& filter) {
    // Only the part before the first bar is kept, so "Fichiers XML (*.xml)|*.xml" becomes
    // "Fichiers XML (*.xml)". Without a bar, find gives npos and substr returns the whole text.
    const std::string shown = filter.substr(0, filter.find('|'));
    return QString::fromStdString(shown);
}

}  // namespace

TFormMenucxGrid::TFormMenucxGrid(QWidget* owner) : tFormBase(owner) {
    setObjectName("FormMenucxGrid");
    // The member has the same name as the namespace. In front of a double colon the compiler
    // considers only namespaces and types, so MenucxGrid::ComputeMenuStates and the like still
    // mean the namespace inside this class.
    MenucxGrid = new QMenu(this);
    MenucxGrid->setObjectName("MenucxGrid");
    std::map<TSub, QMenu*> menus{{Top, MenucxGrid}};
    // Returns the submenu for a row and creates the two without an item when the first row asks
    // for them. That moment also fixes their place in the main menu, after the items added so far.
    auto subOf = [&](TSub sub) -> QMenu* {
        if (auto found = menus.find(sub); found != menus.end()) return found->second;
        // The two submenus without an item of their own.
        QMenu* menu = MenucxGrid->addMenu(sub == Elements ? "Elementos de la tabla" : "Aspecto visual de la tabla");
        menu->menuAction()->setObjectName(sub == Elements ? "Elementosvisuales1" : "Aspectovisualdelatabla1");
        menus[sub] = menu;
        return menu;
    };
    std::map<TSub, QActionGroup*> radios;
    for (const TItemDesign& d : kDesign) {
        QMenu* into = subOf(d.In);
        // This separator is kept in items_ as an item of its own, so its visibility follows the
        // computed states. The other separators are not recorded and are left to the menu.
        if (d.Item == I::OpcExportar) {
            QAction* separator = into->addSeparator();
            separator->setObjectName("SepExportar");
            items_[std::size_t(I::SepExportar)] = separator;
        } else if (d.Break) {
            into->addSeparator();
        }
        QAction* action = nullptr;
        if (CarriesSubmenu(d.Item)) {
            QMenu* submenu = into->addMenu(QString::fromUtf8(d.Caption));
            // Registering the new submenu under its TSub is what allows the following rows to find
            // it through subOf.
            for (const auto& [sub, owner] : kSubmenuItems)
                if (owner == d.Item) menus[sub] = submenu;
            // The submenu's own action stands for the item, so MenucxGridPopup can show, enable
            // and check it like an ordinary one.
            action = submenu->menuAction();
        } else {
            action = into->addAction(QString::fromUtf8(d.Caption));
            const I item = d.Item;
            connect(action, &QAction::triggered, this, [this, item] {
                try {
                    RunCommand(item);
                } catch (...) {
                    HandleApplicationException(nullptr);
                }
            });
        }
        action->setData(d.Tag);
        action->setCheckable(d.Checkable);
        // The rows of these five submenus exclude one another. Each submenu gets its own action
        // group, since a common one would let a choice in one submenu clear the check mark in
        // another.
        const bool radio = d.In == Filters || d.In == GroupFooters || d.In == Preview || d.In == AutoHeight || d.In == Lines;
        if (radio && !CarriesSubmenu(d.Item)) {
            // Indexing the map creates a null entry on first use; holding it by reference stores
            // the new group for the remaining rows of that submenu.
            QActionGroup*& group = radios[d.In];
            if (!group) group = new QActionGroup(this);
            group->addAction(action);
        }
        items_[std::size_t(d.Item)] = action;
    }
    for (std::size_t i = 0; i < items_.size(); ++i) {
        // Names as the design gives them, for translation and for tests.
        static const char* const kNames[] = {
            "OpcColumnaSeleccionada", "OpcAgruparColumna", "OpcEliminarAgrupacionColumna", "OpcOrdenAscendente",
            "OpcOrdenDescendente", "OpcEliminarOrden", "OpcAlinearColumna", "OpcAjustarAnchoColumna",
            "OpcOcultarColumna", "OpcBandaAgrupacion", "OpcFiltros", "OpcFiltrosNunca", "OpcFiltrosSiempre",
            "OpcFiltrosActivo", "OpcNavegador", "OpcCabecera", "OpcPie", "OpcPieGrupos", "OpcPieGruposNunca",
            "OpcPieGruposSiempre", "OpcPieGruposExpandir", "OpcPreview", "OpcPreviewNoVisible",
            "OpcPreviewVisibleAuto", "OpcPreviewVisible5", "OpcPreviewVisible10", "OpcPreviewVisible15",
            "OpcPreviewVisible20", "OpcBandas", "OpcAutoheight", "OpcAutoheightNoActiva", "OpcAutoHeightAuto",
            "OpcAutoHeight5", "OpcAutoHeight10", "OpcAutoHeight15", "OpcAutoHeight20", "OpcAutowidth",
            "OpcAjustarAnchoColumnas", "OpcHeaderAutoHeight", "OpcFiltroColumna", "OpcOcultarCamposAgrupados",
            "OpcGruposExpandidos", "OpcSumariosNoNulos", "OpcEmptyRows", "OpcLineas", "OpcGridsNinguna",
            "OpcGridsHoriz", "OpcGridsVert", "OpcGridsAmbas", "OpcIndicador", "OpcSelecColumna",
            "OpcInvertirSeleccion", "OpcCellHints", "OpcElipsis", "OpcConfigColumnas", "OpcConfigFiltros",
            "OpcExpandir", "OpcContraer", "OpcGrabarConfiguracion", "OpcRestaurarConfigGrabada",
            "OpcRestaurarConfigDefecto", "SepExportar", "OpcExportar", "OpcExportarTexto", "OpcExportarHtml",
            "OpcExportarXml", "OpcExportarExcel",
        };
        // The names are found by item number, so their order must be that of TMenuItem. The
        // assertion checks only the count: two names swapped would still compile and give the
        // actions each other's names.
        static_assert(std::size(kNames) == MenucxGrid::kMenuItemCount);
        if (items_[i]) items_[i]->setObjectName(kNames[i]);
    }
    const std::pair<const char*, const char*> alignments[] = {{"OpcAlinearIzquierda", "Alinear a la izquierda"},
                                                              {"OpcAlinearDerecha", "Alinear a la derecha"},
                                                              {"OpcAlinearCentro", "Alinear al centro"}};
    // The tag is the position in the array, and AlignHitColumn reads 0 as left, 1 as right and 2
    // as centre, so the order of the entries matters. The actions have no TMenuItem number and are
    // kept in alignItems_. The Align submenu exists by now because its carrier was handled in the
    // loop above.
    for (int tag = 0; tag < 3; ++tag) {
        QAction* action = menus[Align]->addAction(QString::fromUtf8(alignments[tag].second));
        action->setObjectName(alignments[tag].first);
        action->setData(tag);
        connect(action, &QAction::triggered, this, [this, tag] {
            try {
                AlignHitColumn(tag);
            } catch (...) {
                HandleApplicationException(nullptr);
            }
        });
        alignItems_[std::size_t(tag)] = action;
    }
    // Computing the states on this signal covers each way of opening the menu, by right-click or
    // from the button, with the view as it is at that moment.
    connect(MenucxGrid, &QMenu::aboutToShow, this, [this] {
        try {
            MenucxGridPopup();
        } catch (...) {
            HandleApplicationException(nullptr);
        }
    });
}

grid::TGridTableView* TFormMenucxGrid::ActiveView() const { return Grid ? Grid->ActiveView() : nullptr; }

// The column was noted at a past right-click, so it is returned only if the same view is still
// active and still lists it. Callers must take null as no column, which is also the case after a
// click outside the header.
grid::TGridColumn* TFormMenucxGrid::GetHitColumn() const {
    grid::TGridTableView* view = ActiveView();
    if (view == nullptr || HitView != view || HitColumn == nullptr) return nullptr;
    return view->IndexOf(HitColumn) >= 0 ? HitColumn : nullptr;
}

// The result tells the view whether the click has been dealt with; false leaves it to the
// library's own menu. When the rules choose the host's popup, the click counts as handled even if
// the host gave none.
bool TFormMenucxGrid::ShowMenuForHit(grid::TGridTableView& view, const grid::TViewHit& hit, const QPoint& globalPos) {
    switch (MenucxGrid::MenuForHit(RulesHit(hit.Kind))) {
        case MenucxGrid::TMenuChoice::HostPopup:
            if (HostPopup) HostPopup->popup(globalPos);
            return true;
        case MenucxGrid::TMenuChoice::GridMenu:
            HitView = &view;
            // Only a click on a header names a column. Any other place clears it, so a column
            // command cannot act on the header of an earlier click.
            HitColumn = hit.Kind == grid::TViewHitKind::Header ? hit.Column : nullptr;
            MenucxGrid->popup(globalPos);
            return true;
        case MenucxGrid::TMenuChoice::LibraryMenu: break;
    }
    return false;
}

void TFormMenucxGrid::MenucxGridPopup() {
    QWidget* owner = Grid ? Grid->window() : nullptr;
    // A menu without a grid passes an empty owner name, and ActiveView and GetHitColumn then give
    // null as well, so DescribeTableView receives a description without a view.
    const std::string ownerName = owner ? owner->objectName().toStdString() : std::string();
    const MenucxGrid::TMenuStates states =
        MenucxGrid::ComputeMenuStates(MenucxGrid::DescribeTableView(ActiveView(), GetHitColumn(), ownerName, PreviewField));
    for (std::size_t i = 0; i < items_.size(); ++i) {
        QAction* action = items_[i];
        if (!action) continue;
        const MenucxGrid::TMenuItemState& s = states.Items[i];
        action->setVisible(s.Visible);
        action->setEnabled(s.Enabled);
        // setChecked emits toggled but not triggered, so bringing the marks up to date does not
        // run the commands connected to the items.
        if (action->isCheckable()) action->setChecked(s.Checked);
    }
    // An ampersand in a menu text marks a shortcut letter, so it is doubled: a column called R&D
    // is set as R&&D and shown as R&D. An empty caption leaves the previous text in place.
    if (!states.ColumnCaption.empty())
        Item(I::OpcColumnaSeleccionada)->setText(QString::fromStdString(states.ColumnCaption).replace("&", "&&"));
}

// Serves both grouping and ungrouping, decided by whether the column has a group index now. The
// grouping bar is switched on in both cases.
void TFormMenucxGrid::GroupByHitColumn() {
    grid::TGridTableView* view = ActiveView();
    grid::TGridColumn* column = GetHitColumn();
    if (view == nullptr || column == nullptr) return;
    // Pending events are handled before the wait cursor goes up and the regrouping starts.
    QApplication::processEvents();
    UtilSistema::TCursorScope wait(UtilSistema::crSQLWait);
    view->Options.GroupByBox = true;
    const bool wasGrouped = column->GroupIndex >= 0;
    // Group indexes count from 0, so the number of grouped columns is the next free one: with two
    // grouped, the new column gets index 2 and becomes the innermost level. An index of -1 removes
    // the grouping.
    view->GroupBy(column, wasGrouped ? -1 : int(view->GroupedColumns().size()));
    // A column that was grouped becomes visible again whatever the option says. A newly grouped
    // one is hidden only when the view hides its grouping columns.
    column->Visible = wasGrouped || !view->Options.ColumnHidingOnGrouping;
    view->Changed();
}

void TFormMenucxGrid::AlignHitColumn(int tag) {
    grid::TGridTableView* view = ActiveView();
    grid::TGridColumn* column = GetHitColumn();
    if (view == nullptr || column == nullptr) return;
    // Tags 1 and 2 mean right and centre; any other value falls back to left.
    const TAlignment alignment = tag == 1 ? taRightJustify : tag == 2 ? taCenter : taLeftJustify;
    // Alignment is stored in the column's properties, so a column without any gets a default set
    // first. The footer takes the same alignment, which keeps totals in line with their values.
    if (!column->Properties) column->Properties = std::make_shared<grid::TMaskProperties>();
    column->Properties->Alignment = alignment;
    column->FooterAlignment = alignment;
    view->Changed();
}

// Each command works on the active view and does nothing without one. Those that need a column
// check it themselves, because it is null unless the menu came from a header.
void TFormMenucxGrid::RunCommand(TMenuItem item) {
    grid::TGridTableView* view = ActiveView();
    if (view == nullptr) return;
    grid::TGridColumn* column = GetHitColumn();
    grid::TTableViewOptions& o = view->Options;
    const int tag = Item(item)->data().toInt();
    // The new value comes from the option itself and not from the action's check mark, which Qt
    // has already flipped on the click. The mark is computed afresh when the menu opens again.
    auto toggle = [&](bool& option) {
        option = !option;
        view->Changed();
    };
    switch (item) {
        // Both items lead to the same method, since it reads from the column which of the two
        // applies.
        case I::OpcAgruparColumna:
        case I::OpcEliminarAgrupacionColumna: GroupByHitColumn(); return;
        case I::OpcOrdenAscendente:
        case I::OpcOrdenDescendente: {
            const auto order = item == I::OpcOrdenAscendente ? grid::TGridSortOrder::Ascending
                                                              : grid::TGridSortOrder::Descending;
            // A column already sorted in the wanted direction is left alone, which saves sorting
            // the view again for nothing.
            if (column && column->SortOrder != order) view->SortBy(column, order, true);
            return;
        }
        case I::OpcEliminarOrden:
            // Between BeginUpdate and EndUpdate the columns change as one step, and SortingChanged
            // is called once for all of them.
            view->BeginUpdate();
            for (int i = 0; i < view->ColumnCount(); ++i) {
                grid::TGridColumn* c = view->Column(i);
                // Grouped columns keep their sort order; only the columns outside the grouping are
                // cleared.
                if (c->GroupIndex < 0) {
                    c->SortOrder = grid::TGridSortOrder::None;
                    c->SortIndex = -1;
                }
            }
            view->SortingChanged();
            view->EndUpdate();
            return;
        case I::OpcAjustarAnchoColumna:
            if (column) view->BestFit(column);
            return;
        case I::OpcAjustarAnchoColumnas: view->ApplyBestFit(); return;
        case I::OpcOcultarColumna:
            if (column) {
                column->Visible = false;
                view->Changed();
            }
            return;
        case I::OpcBandaAgrupacion: toggle(o.GroupByBox); return;
        case I::OpcFiltroColumna: toggle(o.ColumnFiltering); return;
        case I::OpcNavegador: toggle(o.Navigator); return;
        case I::OpcHeaderAutoHeight: toggle(o.HeaderAutoHeight); return;
        case I::OpcOcultarCamposAgrupados: toggle(o.ColumnHidingOnGrouping); return;
        case I::OpcAutowidth: toggle(o.ColumnAutoWidth); return;
        case I::OpcCabecera: toggle(o.Header); return;
        case I::OpcPie: toggle(o.Footer); return;
        case I::OpcElipsis: toggle(o.CellEndEllipsis); return;
        case I::OpcInvertirSeleccion: toggle(o.InvertSelect); return;
        case I::OpcIndicador:
            o.Indicator = !o.Indicator;
            // Quick customization is switched together with the indicator, so one item governs
            // both and they cannot drift apart through this menu.
            o.QuickCustomization = o.Indicator;
            o.QuickCustomizationMaxDropDownCount = 30;
            view->Changed();
            return;
        case I::OpcSelecColumna: toggle(o.CellSelect); return;
        case I::OpcCellHints:
            o.CellHints = !o.CellHints;
            // The header hints take the new value of the cell hints instead of being flipped, so
            // the two agree even if they differed before.
            o.ColumnHeaderHints = o.CellHints;
            view->Changed();
            return;
        case I::OpcGridsNinguna:
        case I::OpcGridsHoriz:
        case I::OpcGridsVert:
        case I::OpcGridsAmbas:
            o.GridLines = GridLinesForTag(tag);
            view->Changed();
            return;
        case I::OpcPieGruposNunca:
        case I::OpcPieGruposSiempre:
        case I::OpcPieGruposExpandir:
            o.GroupFooters = tag != 0;
            view->Changed();
            return;
        case I::OpcFiltrosNunca:
        case I::OpcFiltrosSiempre:
        case I::OpcFiltrosActivo:
            // This cast requires the tags in kDesign to match TFilterBoxVisible: 0 never, 1 while
            // there is a filter, 2 always.
            o.FilterBoxVisible = grid::TFilterBoxVisible(tag);
            view->Changed();
            return;
        case I::OpcPreviewNoVisible:
        case I::OpcPreviewVisibleAuto:
        case I::OpcPreviewVisible5:
        case I::OpcPreviewVisible10:
        case I::OpcPreviewVisible15:
        case I::OpcPreviewVisible20:
            // Tag 0 removes the preview column. The others set the line limit before the column,
            // so the preview comes up with the new limit; the item for up to 5 lines, for
            // instance, passes tag 2 to LineLimitForTag.
            if (tag == 0) {
                view->SetPreviewColumn(nullptr, false);
            } else {
                view->Preview.MaxLineCount = MenucxGrid::LineLimitForTag(tag);
                UtilDevExpress::SetPreviewColumn(*view, PreviewField, true);
            }
            view->Changed();
            return;
        case I::OpcAutoheightNoActiva:
        case I::OpcAutoHeightAuto:
        case I::OpcAutoHeight5:
        case I::OpcAutoHeight10:
        case I::OpcAutoHeight15:
        case I::OpcAutoHeight20:
            o.CellAutoHeight = tag != 0;
            // Switching automatic height off keeps the last line limit stored; only the choices
            // that turn it on replace it.
            if (tag != 0) o.CellTextMaxLineCount = MenucxGrid::LineLimitForTag(tag);
            view->Changed();
            return;
        case I::OpcGruposExpandidos:
            view->DataOptions.GroupsAlwaysExpanded = !view->DataOptions.GroupsAlwaysExpanded;
            view->Changed();
            // Groups are opened only when the option has just been switched on. Switching it off
            // leaves them as they stand, and the user can then close them one by one.
            if (view->DataOptions.GroupsAlwaysExpanded) view->FullExpand();
            return;
        case I::OpcSumariosNoNulos:
            view->Summary.NullIgnore = !view->Summary.NullIgnore;
            // Leaving out empty values changes results already shown, so the summaries are worked
            // out again at once.
            view->CalculateSummaries();
            return;
        case I::OpcConfigColumnas: view->ShowFieldChooser(); return;
        case I::OpcConfigFiltros:
            view->ShowFilterBuilder();
            // A changed filter can leave the table on another record, so the host's scroll handler
            // is called to let it follow.
            if (TDataSet* data = view->DataSet(); data && data->AfterScroll) {
                try {
                    data->AfterScroll(data);
                } catch (...) {
                    // The host's scroll handler only refreshes what it shows.
                }
            }
            return;
        case I::OpcExpandir: view->FullExpand(); return;
        case I::OpcContraer: view->FullCollapse(); return;
        // Grid can be dereferenced in this and the next commands because ActiveView gives null
        // without a grid, and the method has then already returned.
        case I::OpcGrabarConfiguracion: UtilDevExpress::SaveNamedLayout(*Grid, UserId); return;
        case I::OpcRestaurarConfigGrabada: UtilDevExpress::ChooseSavedLayout(*Grid, UserId); return;
        case I::OpcRestaurarConfigDefecto:
            if (Avisos::AskQuestion("", kRestoreDefaultQuestion, true, Avisos::mkConfirmation, 0))
                UtilDevExpress::RestoreDefaultLayout(*Grid, UserId);
            return;
        case I::OpcExportarTexto:
        case I::OpcExportarHtml:
        case I::OpcExportarXml:
        // The tags 0 to 3 of the export items are the kinds ExportGrid takes: text, Html, XML and
        // Excel.
        case I::OpcExportarExcel: ExportGrid(tag); return;
        default: return;
    }
}

void TFormMenucxGrid::ExportGrid(int kind) {
    grid::TGridTableView* view = ActiveView();
    if (view == nullptr) return;
    const MenucxGrid::TExportFileType type = MenucxGrid::ExportFileType(kind);
    QFileDialog dialog(this, QString::fromUtf8("Sélectionnez le fichier d'exportation"));
    dialog.setObjectName("SaveDlg");
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    // The file dialog's own overwrite question is turned off because this method asks one below;
    // with both, the user would have to answer twice.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilter(QtFilter(type.Filter));
    // Qt wants the suffix without its dot, so ".xml" is passed as "xml". The test for an empty
    // extension is needed because substr(1) throws on an empty string.
    if (!type.Extension.empty()) dialog.setDefaultSuffix(QString::fromStdString(type.Extension.substr(1)));
    if (ui::CurrentDialogs().ExecModal(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
    const std::string fileName = dialog.selectedFiles().front().toStdString();
    // With an error code, exists returns false on a failure instead of throwing, and the export
    // then goes on without the question.
    std::error_code ec;
    if (std::filesystem::exists(fileName, ec) &&
        !Avisos::AskQuestion("", "Le fichier " + fileName + " existe déjà.\r\rVoulez-vous le remplacer ?", true,
                             Avisos::mkConfirmation, 0))
        return;
    {
        // The inner block ends the hourglass as soon as the file is written, so it does not stay
        // up while the file is opened and the user is told.
        UtilSistema::THourglass busy;
        MenucxGrid::ExportView(*view, MenucxGrid::TExportKind(kind), fileName);
    }
    UtilSistema::OpenWrittenFileAndTell(MenucxGrid::Settings().Shell, fileName);
}

namespace MenucxGrid {

// A single instance is shared by all grid menus and created at the first call. ExportGrid takes
// from it the shell that opens the written file.
TGridMenuSettings& Settings() {
    static TGridMenuSettings settings;
    return settings;
}

// Reads the property that CreateGridMenu stores on the grid, and gives null for a grid that has no
// menu.
TFormMenucxGrid* GridMenuOf(const grid::TGrid& grid) {
    return grid.property("vesoraGridMenu").value<TFormMenucxGrid*>();
}

// The fields are filled in after the form is created, because its constructor receives only the
// owner. This must happen before the menu can open, as its states and commands depend on them.
TFormMenucxGrid* CreateGridMenu(QWidget& owner, grid::TGrid& grid, QAbstractButton* button,
                                const std::string& previewField, int userId, QMenu* hostPopup, int imageIndex) {
    auto* menu = CreateForm<TFormMenucxGrid>(&owner);
    menu->Grid = &grid;
    menu->HostPopup = hostPopup;
    menu->PreviewField = previewField;
    menu->UserId = userId;
    grid.setProperty("vesoraGridMenu", QVariant::fromValue(menu));
    if (button != nullptr) {
        // Only a tool button can hold a menu of its own, with a separate arrow part. Any other
        // button still opens the menu through the click connected below.
        if (auto* tool = qobject_cast<QToolButton*>(button)) {
            tool->setMenu(menu->MenucxGrid);
            tool->setPopupMode(QToolButton::MenuButtonPopup);
        }
        // A plain click drops the menu down too.
        QObject::connect(button, &QAbstractButton::clicked, menu, [menu, button] {
            menu->MenucxGrid->popup(button->mapToGlobal(QPoint(0, button->height())));
        });
        button->setToolTip(QStringLiteral("Menu de configuration de table"));
        // A negative index means the button gets no picture, and a missing shared image list
        // leaves its icon unchanged too.
        if (imageIndex >= 0) {
            if (const ui::ImageList* images = UtilDevExpress::SharedResources().CommandImages)
                button->setIcon(QIcon(images->Image(imageIndex)));
        }
    }
    // The views keep their handlers even if the menu form is destroyed before the grid. The guard
    // turns null then, and the handler returns false, as if no menu had been installed.
    QPointer<TFormMenucxGrid> guard = menu;
    // Only the views the grid has at this moment receive the handler, so they must be created
    // before this call.
    for (int i = 0; i < grid.ViewCount(); ++i) {
        grid.View(i)->OnContextPopup = [guard](grid::TGridTableView& view, const grid::TViewHit& hit,
                                               const QPoint& at) {
            return guard ? guard->ShowMenuForHit(view, hit, at) : false;
        };
    }
    return menu;
}

void InstallGridMenuHook() {
    UtilDevExpress::Hooks().AttachGridMenu = [](const UtilDevExpress::TGridMenuRequest& r) {
        // Form and grid are passed on as references, so a request lacking either is dropped before
        // they are dereferenced. The other fields may be empty, since CreateGridMenu and the menu
        // allow for a missing button or host popup.
        if (r.Form == nullptr || r.Grid == nullptr) return;
        CreateGridMenu(*r.Form, *r.Grid, r.MenuButton, r.NotesField, r.UserId, r.PopupMenu, r.MenuImageIndex);
    };
}

}  // namespace MenucxGrid
}  // namespace vesora
