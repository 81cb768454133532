// The calendar module windows' entries of the main menu ("&Tareas",
// "&Diario", "&Calendario"), built alike: the window's own actions, items
// that the module-window base fills with copies of the common menus
// (history, linked contact, favourites, embedded document, e-mail, import
// and export: the base finds them by name when the window is set up, so
// they must exist before), the common commands the window shows (close the
// window), and the copy of the information-page menu.
//
// Common commands are shown through items of the window's own that follow
// the common action's caption, state and visibility and run it: a menu of
// one window may leave out a picture that the main window's menus show.
#pragma once

#include <initializer_list>

class QAction;
class QMenu;
class QWidget;

namespace vesora::ModuleMenu {

// A record module window's entry, named `name`: the information-window
// item "OpcMenuVentanaInfo" (the next-page command until CopyPageMenu), the
// record commands, the common menus (AddCommonMenuItems), the commands
// after them with the import and export menu, the filter sub-menu
// "OpcMenuFiltros" (its groups apart) and the close command "OpcCerrar".
struct TRecordEntry {
    QMenu* Entry = nullptr;
    QAction* PageItem = nullptr;
};
TRecordEntry MakeRecordEntry(QWidget& window, const char* name, const char* title, QAction& nextPage,
                             std::initializer_list<QAction*> records, std::initializer_list<QAction*> after,
                             std::initializer_list<std::initializer_list<QAction*>> filters);

// An item named `item` ("OpcHistorial", "OpcContactoGrid"...) that the
// module-window base turns into a sub-menu; its caption is the common
// action's `captionOf` when the common form exists.
QAction* AddCommonMenuItem(QMenu& menu, const char* item, const char* captionOf);

// The items of the common history, linked-contact, favourites,
// embedded-document and e-mail menus, in that order ("OpcHistorial" ...;
// "OpcHistorialGrid" ... in a pop-up menu).
void AddCommonMenuItems(QMenu& menu, bool popup);

// A record list's pop-up "MenuGrid" of window: the record commands (edit
// the default one), the common menus' items (AddCommonMenuItems, pop-up
// names), the commands after them, the import and export menu when asked,
// and the close command "OpcCerrarGrid".
QMenu* MakeGridMenu(QWidget& window, std::initializer_list<QAction*> records, QAction& edit,
                    std::initializer_list<QAction*> after, bool importExport);

// An item named `item` that shows and runs the common form's action `name`;
// none without the common form or the action.
QAction* AddCommonAction(QMenu& menu, const char* item, const char* name);

// Makes `item` a sub-menu of copies of the page menu's items: the item
// loses its own action and click, and a page chosen from the copy shows as
// from the page menu. The copies follow the pages' check, state and marks
// (FollowPageMenu) each time the sub-menu opens.
QMenu* CopyPageMenu(QMenu& pages, QAction& item);
// Gives each copy the caption, check, enabled state and font (the mark of
// a filled page) of its page item.
void FollowPageMenu(const QMenu& pages, QMenu* copy);

// Menu items show no picture: the own actions of the menu and of its
// sub-menus, wherever else they stand in menus.
void RemoveItemImages(const QMenu& menu);

}  // namespace vesora::ModuleMenu
