// The parts a module window over one list of records builds under the names
// the base and the main window look for: the grid with its record count, the
// information panel with its pop-up menu, the grid's pop-up menu, and the
// commands over the records (view, edit, add, copy, delete, reports, the
// user's filter and its removal, find, repeat find, locate, the event-type
// filter's removal, the next information page). A window makes the parts it
// has; the others stay null. The window owns them all through Qt's parents.
#pragma once

class QAction;
class QLabel;
class QMenu;
class QWidget;

namespace vesora {

class TDBGrid;

struct TRecordWindowParts {
    TDBGrid* DbGrid = nullptr;
    QLabel* PanelNumReg = nullptr;
    QWidget* PanelInfo = nullptr;
    QMenu* MenuInfo = nullptr;
    QMenu* MenuGrid = nullptr;

    QAction* AccVentanaInfo = nullptr;
    QAction* AccVer = nullptr;
    QAction* AccEditar = nullptr;
    QAction* AccCrear = nullptr;
    QAction* AccCopiar = nullptr;
    QAction* AccEliminar = nullptr;
    QAction* AccInformes = nullptr;
    QAction* AccFiltrar = nullptr;
    QAction* AccSuprimirFiltro = nullptr;
    QAction* AccBuscar = nullptr;
    QAction* AccRepBuscar = nullptr;
    QAction* AccLocalizar = nullptr;
    QAction* AccSupFiltroEvento = nullptr;
};

}  // namespace vesora
