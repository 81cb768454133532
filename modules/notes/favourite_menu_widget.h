// The favourites menu of the main window (and of its tray icon, which copies
// it): the tree of favourite_menu.h turned into QMenus over the favourites
// table, its items launching their favourite, the order items re-sorting it.
// The commands that open the favourites window and the favourite editor are
// enabled only when the program gives them.
#pragma once

#include <QIcon>
#include <QPointer>
#include <functional>
#include <string>

#include "modules/notes/favourite_launch.h"
#include "modules/notes/favourite_menu.h"

class QMenu;

namespace vesora::notes {

class TFavouritesMenu {
public:
    struct TServices {
        Favoritos::TLaunchServices Launch;
        // The favourites window, and the editor adding a favourite of a kind.
        std::function<void()> Organise;
        std::function<void(int kind)> AddFavourite;
        std::function<QIcon(int module)> ModuleIcon;
        std::function<QIcon(int image)> GroupIcon;
        // Called after the host menu changed (the tray copies it).
        std::function<void()> MenuChanged;
    };

    // favourites: the data module's TblFavoritos; groups its TblFavGrupos.
    TFavouritesMenu(TDataSet& favourites, TDataSet* groups, TServices services);

    // Remembers the host menu and, on the first call, applies the stored
    // order, which builds the whole menu; later calls rebuild it.
    void InitFavouritesMenu(QMenu* host);
    // Rebuilds menu: kind -1 whole, 0..8 that kind's sub-menu. With enabled
    // false nothing launches and the first three commands are disabled.
    void FillFavouritesMenu(QMenu* menu, int kind, bool enabled);
    void LaunchFavourite(std::int32_t id);
    // IndTipo, IndFecha or IndAccesos: stored, checked, and the menu rebuilt.
    void SetFavouritesOrder(const std::string& indexName);
    std::string OrderIndex() const { return order_; }
    QMenu* Host() const { return host_; }

private:
    void AddItems(QMenu* menu, const std::vector<Favoritos::TFavouriteMenuItem>& items);

    TDataSet& favourites_;
    TDataSet* groups_;
    TServices services_;
    QPointer<QMenu> host_;
    std::string order_ = "IndTipo";
    bool initialised_ = false;
};

}  // namespace vesora::notes
