// The module windows' entries of the main menu.
#include "modules/calendar/common/module_menu.h"

#include <QAction>
#include <QMenu>

#include <string>
#include <utility>

#include "foundation/forms/grid_layout_qt.h"
#include "shell/form_comun.h"

namespace vesora::ModuleMenu {
namespace {

// Gives null both without a common form and when that form has no such action, so callers make one
// test for either case.
QAction* Common(const char* name) {
    TFormComun* comun = FormComun();
    return comun != nullptr ? comun->Action(name) : nullptr;
}

}  // namespace

// The calls below run in the order the items appear on screen. The entry and the item made here
// belong to the window through Qt parenting. The actions in records, after and filters are only
// shown in the menu and keep their owners.
TRecordEntry MakeRecordEntry(QWidget& window, const char* name, const char* title, QAction& nextPage,
                             std::initializer_list<QAction*> records, std::initializer_list<QAction*> after,
                             std::initializer_list<std::initializer_list<QAction*>> filters) {
    TRecordEntry made;
    made.Entry = new QMenu(QString::fromUtf8(title), &window);
    made.Entry->setObjectName(QString::fromLatin1(name));
    made.PageItem = made.Entry->addAction(nextPage.text());
    made.PageItem->setObjectName("OpcMenuVentanaInfo");
    // The item only forwards its click to nextPage; CopyPageMenu later cuts this very connection
    // when the item becomes a sub-menu.
    QObject::connect(made.PageItem, &QAction::triggered, &nextPage, &QAction::trigger);
    made.Entry->addSeparator();
    made.Entry->addActions(records);
    made.Entry->addSeparator();
    // The plain names keep these items apart from those of MakeGridMenu, which end in "Grid", so
    // that a search by name under the same window can tell them apart.
    AddCommonMenuItems(*made.Entry, false);
    made.Entry->addSeparator();
    made.Entry->addActions(after);
    AddCommonMenuItem(*made.Entry, "OpcImpExp", "AccImpExp");
    made.Entry->addSeparator();
    QMenu* filterMenu = made.Entry->addMenu(QStringLiteral("&Filtros"));
    filterMenu->setObjectName("OpcMenuFiltros");
    for (const auto& group : filters) {
        // A separator goes in before a group only once something stands above it: groups of two
        // and three actions give two items, a separator and three items.
        if (!filterMenu->isEmpty()) filterMenu->addSeparator();
        filterMenu->addActions(group);
    }
    made.Entry->addSeparator();
    AddCommonAction(*made.Entry, "OpcCerrar", "AccCerrarFuncion");
    return made;
}

// The item is added even without the common form, then with no caption, because it is looked up by
// its name. The caption is read once and does not follow later changes, unlike in AddCommonAction.
QAction* AddCommonMenuItem(QMenu& menu, const char* item, const char* captionOf) {
    auto* added = new QAction(&menu);
    added->setObjectName(QString::fromLatin1(item));
    if (const QAction* common = Common(captionOf)) added->setText(common->text());
    added->setIconVisibleInMenu(false);
    menu.addAction(added);
    return added;
}

void AddCommonMenuItems(QMenu& menu, bool popup) {
    constexpr std::pair<const char*, const char*> kItems[] = {
        {"OpcHistorial", "AccHistorial"}, {"OpcContacto", "AccContactoAsociado"}, {"OpcFav", "AccAnadirFavoritos"},
        {"OpcDocOle", "AccMenuOle"},      {"OpcEmail", "AccMenuEmail"},
    };
    // The joined name, "OpcFav" giving "OpcFavGrid" in a pop-up, is a temporary that lives until
    // the call returns, which is long enough because the callee copies it into a QString.
    for (const auto& [item, caption] : kItems)
        AddCommonMenuItem(menu, (std::string(item) + (popup ? "Grid" : "")).c_str(), caption);
}

QMenu* MakeGridMenu(QWidget& window, std::initializer_list<QAction*> records, QAction& edit,
                    std::initializer_list<QAction*> after, bool importExport) {
    auto* menu = new QMenu(&window);
    menu->setObjectName("MenuGrid");
    menu->addActions(records);
    // This only marks the action; it must also be among records to appear in the menu.
    menu->setDefaultAction(&edit);
    menu->addSeparator();
    AddCommonMenuItems(*menu, true);
    menu->addSeparator();
    menu->addActions(after);
    if (importExport) AddCommonMenuItem(*menu, "OpcImpExp", "AccImpExp");
    menu->addSeparator();
    AddCommonAction(*menu, "OpcCerrarGrid", "AccCerrarFuncion");
    return menu;
}

QAction* AddCommonAction(QMenu& menu, const char* item, const char* name) {
    QAction* common = Common(name);
    if (common == nullptr) return nullptr;
    auto* added = new QAction(&menu);
    added->setObjectName(QString::fromLatin1(item));
    added->setIconVisibleInMenu(false);
    const auto follow = [added, common] {
        added->setText(common->text());
        added->setToolTip(common->toolTip());
        added->setStatusTip(common->statusTip());
        added->setEnabled(common->isEnabled());
    };
    // The changed signal reports later changes only, so the first state has to be copied by hand.
    follow();
    // With added as the context, Qt drops the connection when either action is destroyed, so
    // follow never runs on a dead pointer. Setting added emits its own changed signal, not that of
    // common, so there is no loop.
    QObject::connect(common, &QAction::changed, added, follow);
    QObject::connect(added, &QAction::triggered, common, [common] { common->trigger(); });
    menu.addAction(added);
    return added;
}

QMenu* CopyPageMenu(QMenu& pages, QAction& item) {
    // The item was the next-page command until now.
    QObject::disconnect(&item, &QAction::triggered, nullptr, nullptr);
    // The copy belongs to the item's parent widget; for an item made by MakeRecordEntry that is
    // the entry menu itself.
    auto* copy = new QMenu(qobject_cast<QWidget*>(item.parent()));
    copy->setObjectName(item.objectName() + "Paginas");
    UtilSistema::CopyMenuItems(&pages, copy);
    item.setMenu(copy);
    // The lambda keeps a reference to pages, so the page menu must outlive the copy.
    QObject::connect(copy, &QMenu::aboutToShow, copy, [&pages, copy] { FollowPageMenu(pages, copy); });
    FollowPageMenu(pages, copy);
    return copy;
}

void FollowPageMenu(const QMenu& pages, QMenu* copy) {
    if (copy == nullptr) return;
    const QList<QAction*> from = pages.actions();
    const QList<QAction*> to = copy->actions();
    // Items are paired by position, so both menus must keep the same order. The shorter list sets
    // the limit: with five pages and four copies, the fifth page is left out.
    for (qsizetype i = 0; i < from.size() && i < to.size(); ++i) {
        to[i]->setText(from[i]->text());
        to[i]->setChecked(from[i]->isChecked());
        to[i]->setEnabled(from[i]->isEnabled());
        to[i]->setFont(from[i]->font());
    }
}

void RemoveItemImages(const QMenu& menu) {
    for (QAction* item : menu.actions()) {
        // The second test keeps an item that leads back to this same menu from recursing without
        // end.
        if (item->menu() != nullptr && item->menu() != &menu) RemoveItemImages(*item->menu());
        // A shared action keeps its picture in the other windows' menus.
        const bool own = item->parent() == &menu || item->parent() == menu.parent() ||
                         (item->menu() != nullptr && item == item->menu()->menuAction());
        // The flag sits on the action, so it counts in every menu showing it. Hence the test for
        // ownership: the action's parent is this menu or the menu's own parent, or it is the title
        // action of its sub-menu.
        if (own) item->setIconVisibleInMenu(false);
    }
}

}  // namespace vesora::ModuleMenu
