/*
 * Turns the item tree that BuildFavouritesMenu makes from the table's rows into Qt actions and
 * sub-menus, and wires each action to a launch, an outside service or a change of order. A rebuild
 * lifts the table's filter, reads the rows in the current index order, then clears and refills
 * either the whole menu or one kind's sub-menu. The host menu and the order name are shared state:
 * every command here that changes something ends in a rebuild of the host, so InitFavouritesMenu
 * has to supply it first. Without a host the fill returns at once.
 */
#include "modules/notes/favourite_menu_widget.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>

#include "foundation/error_log.h"
#include "foundation/options/comun.h"
#include "foundation/options/option_record.h"
#include "foundation/util_vdb.h"
#include "platform/db/dataset.h"

namespace vesora::notes {
namespace {

using Favoritos::TFavouriteMenuItem;
using TRole = TFavouriteMenuItem::TRole;

// Searches only the direct actions of the host, for the sub-menu that AddItems marked with this
// kind. The isValid test matters for kind 0: an action without the property gives an invalid
// QVariant, whose toInt is also 0.
QMenu* KindMenuOf(QMenu* host, int kind) {
    if (host == nullptr) return nullptr;
    for (QAction* action : host->actions())
        if (action->menu() != nullptr && action->property("favouriteKind").isValid() &&
            action->property("favouriteKind").toInt() == kind)
            return action->menu();
    return nullptr;
}

}  // namespace

TFavouritesMenu::TFavouritesMenu(TDataSet& favourites, TDataSet* groups, TServices services)
    : favourites_(favourites), groups_(groups), services_(std::move(services)) {}

void TFavouritesMenu::InitFavouritesMenu(QMenu* host) {
    host_ = host;
    // The first call goes through SetFavouritesOrder, which itself fills the menu, hence the
    // return. Falling through would build everything twice.
    if (!initialised_) {
        initialised_ = true;
        SetFavouritesOrder(Favoritos::OrderIndexName(Comun::Options().FavouritesOrder));
        return;
    }
    FillFavouritesMenu(host, Favoritos::kWholeMenu, true);
}

// Recurses for sub-menus. The tree is a temporary of the caller, so the handlers below capture
// copies of the tag, kind and index, never a reference to the item.
void TFavouritesMenu::AddItems(QMenu* menu, const std::vector<TFavouriteMenuItem>& items) {
    for (const TFavouriteMenuItem& item : items) {
        if (item.Role == TRole::Separator) {
            menu->addSeparator();
            continue;
        }
        QAction* action = nullptr;
        if (item.Role == TRole::SubMenu) {
            QMenu* sub = menu->addMenu(QString::fromStdString(item.Caption));
            action = sub->menuAction();
            if (item.Module != 0 && services_.ModuleIcon) action->setIcon(services_.ModuleIcon(item.Module));
            else if (item.ImageIndex >= 0 && services_.GroupIcon) action->setIcon(services_.GroupIcon(item.ImageIndex));
            if (!item.Name.empty() && item.Kind >= 0) action->setProperty("favouriteKind", item.Kind);
            AddItems(sub, item.Items);
            // An empty submenu says so instead of opening nothing.
            if (sub->isEmpty()) sub->addAction(QStringLiteral("(aucun favori)"))->setEnabled(false);
        } else {
            action = menu->addAction(QString::fromStdString(item.Caption));
            if (item.IsFavourite()) {
                action->setToolTip(QString::fromStdString(item.Hint));
                const std::int32_t tag = item.Tag;
                // The action is also the context object, so the connection goes when a rebuild
                // deletes the action.
                QObject::connect(action, &QAction::triggered, action, [this, tag] { LaunchFavourite(tag); });
            } else if (item.Name == "Organizarfavoritos1") {
                action->setEnabled(static_cast<bool>(services_.Organise));
                if (services_.Organise)
                    QObject::connect(action, &QAction::triggered, action, [this] {
                        services_.Organise();
                        FillFavouritesMenu(host_, Favoritos::kWholeMenu, true);
                    });
            } else if (item.Kind >= 2) {
                action->setEnabled(static_cast<bool>(services_.AddFavourite));
                const int kind = item.Kind;
                if (services_.AddFavourite)
                    QObject::connect(action, &QAction::triggered, action, [this, kind] {
                        services_.AddFavourite(kind);
                        FillFavouritesMenu(host_, Favoritos::kWholeMenu, true);
                    });
            } else if (item.Name.rfind("OpcOrden", 0) == 0) {
                const std::string index = item.Name == "OpcOrdenFecha"     ? "IndFecha"
                                          : item.Name == "OpcOrdenAccesos" ? "IndAccesos"
                                                                           : "IndTipo";
                action->setCheckable(true);
                // Fixed when the item is built; SetFavouritesOrder moves the check mark by
                // rebuilding the menu.
                action->setChecked(index == order_);
                QObject::connect(action, &QAction::triggered, action, [this, index] {
                    if (services_.Launch.SuspendTrayMenu) services_.Launch.SuspendTrayMenu();
                    SetFavouritesOrder(index);
                    if (services_.Launch.ResumeTrayMenu) services_.Launch.ResumeTrayMenu();
                });
            }
        }
        action->setObjectName(QString::fromStdString(item.Name));
        // Only ever disables. Calling setEnabled(item.Enabled) would switch on again a command
        // disabled above for want of its service.
        if (!item.Enabled) action->setEnabled(false);
        if (item.Name == "OpcOrdenFavoritos") action->setText(QString::fromStdString(Favoritos::OrderCaption(order_)));
    }
}

void TFavouritesMenu::FillFavouritesMenu(QMenu* menu, int kind, bool enabled) {
    if (menu == nullptr) return;
    try {
        const bool wasFiltered = favourites_.Filtered();
        // The favourites window filters this same table, so the filter is lifted to read all rows.
        // The guard's destructor puts the former state back on every exit, exceptions included.
        favourites_.SetFiltered(false);
        struct TRefilter {
            TDataSet& Set;
            bool Filtered;
            ~TRefilter() { Set.SetFiltered(Filtered); }
        } refilter{favourites_, wasFiltered};
        if (!favourites_.Active()) favourites_.Open();
        // Read before any clear, so a failure while reading leaves the old menu standing.
        const auto entries = Favoritos::ReadFavourites(favourites_, groups_);
        if (kind == Favoritos::kWholeMenu) {
            menu->clear();
            AddItems(menu, Favoritos::BuildFavouritesMenu(entries, kind, enabled));
        } else if (QMenu* kindMenu = KindMenuOf(menu, kind)) {
            kindMenu->clear();
            AddItems(kindMenu, Favoritos::BuildFavouritesMenu(entries, kind, enabled));
        }
    } catch (...) {
        Excepciones::ExcepcionGlobal().HandleException(std::current_exception(),
                                                       "Erreur lors de la création du menu des favoris");
    }
    // Refilling one kind counts too, since the menu passed is still the host. A preview in another
    // menu, or one with enabled false, notifies nobody.
    if (enabled && menu == host_ && services_.MenuChanged) services_.MenuChanged();
}

void TFavouritesMenu::LaunchFavourite(std::int32_t id) {
    Favoritos::TLaunchServices launch = services_.Launch;
    // Set on a copy of the services, so that a launch can refresh just the sub-menu of its kind.
    launch.RebuildKind = [this](int kind) { FillFavouritesMenu(host_, kind, true); };
    Favoritos::LaunchFavourite(favourites_, id, order_, launch);
}

void TFavouritesMenu::SetFavouritesOrder(const std::string& indexName) {
    // Unknown names fall back to IndTipo. The name and the index must be set before the fill,
    // which reads rows in index order and takes check mark and caption from order_. For example
    // IndFecha is stored as 2, and OrderIndexName(2) gives it back on the next start.
    order_ = indexName == "IndFecha" || indexName == "IndAccesos" ? indexName : "IndTipo";
    if (auto* indexed = dynamic_cast<UtilVdb::TIndexedDataSet*>(&favourites_)) indexed->SetIndexName(order_);
    Comun::Options().FavouritesOrder = static_cast<std::uint8_t>(Favoritos::StoredOrder(order_));
    FillFavouritesMenu(host_, Favoritos::kWholeMenu, true);
}

}  // namespace vesora::notes
