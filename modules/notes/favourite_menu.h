// The favourites menu as a tree of plain items, built from the favourites in
// the table's current order, and the rules around it: the three orders and
// their keys, the access count a launch leaves, and what a launch does for
// each kind. The window turns the tree into menus; nothing here needs a
// display.
//
// Kinds: 0 a program record, 1 a program group, 2 folder, 3 program,
// 4 document, 5 telephone, 6 web address, 7 e-mail address, 8 user favourite.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/os/date_time.h"

namespace vesora {
class TDataSet;
}

namespace vesora::Favoritos {

inline constexpr int kKindRecords = 0;
inline constexpr int kKindGroups = 1;
inline constexpr int kKindFolders = 2;
inline constexpr int kKindPrograms = 3;
inline constexpr int kKindDocuments = 4;
inline constexpr int kKindPhones = 5;
inline constexpr int kKindWeb = 6;
inline constexpr int kKindEmail = 7;
inline constexpr int kKindUser = 8;
inline constexpr int kWholeMenu = -1;

// One favourite as the menu needs it.
struct TFavouriteEntry {
    std::int32_t Id = 0;
    int Kind = 0;
    int Module = 0;          // kinds 0 and 1: 2 contacts, 3 alarms, 4 tasks, 5 cards, 6 diary
    std::string Description;
    std::string Value;       // mValor
    std::string GroupName;   // kinds 2..8: the favourite group's name, empty for none
    int GroupImage = -1;     // the group's IndIcono when its row is found
    bool Network = false;    // fRed: never shown nor launched by this edition
};

struct TFavouriteMenuItem {
    enum class TRole { Command, SubMenu, Favourite, Separator };
    TRole Role = TRole::Command;
    std::string Name;      // design name of template items, empty otherwise
    std::string Caption;   // as a menu shows it: "&" of names from data doubled
    std::string Hint;
    std::int32_t Tag = -1; // a favourite's id; -1 for everything that launches nothing
    int Kind = -1;         // the kind of a kind sub-menu or of a "new" item
    int Module = 0;        // the module of a module sub-menu (its image is the module's)
    int ImageIndex = -1;   // a group sub-menu's image in the favourite-group icons
    bool Enabled = true;
    std::vector<TFavouriteMenuItem> Items;

    bool IsFavourite() const { return Role == TRole::Favourite; }
};

// A caption from data, its "&" doubled so that none becomes an accelerator.
std::string MenuText(const std::string& text);

// The whole menu (kind kWholeMenu) or the items of one kind's sub-menu
// (0..8), from the favourites in their current order. With enabled false
// every tag is -1 and the first three commands of the whole menu are
// disabled: the menu shows what it would hold and launches nothing.
std::vector<TFavouriteMenuItem> BuildFavouritesMenu(const std::vector<TFavouriteEntry>& favourites, int kind,
                                                    bool enabled);
// The sub-menu of a kind inside a whole menu; null when the menu has none.
TFavouriteMenuItem* KindSubMenu(std::vector<TFavouriteMenuItem>& menu, int kind);
// The favourites of a table's rows in their current order (the table open,
// its calculated sGrupo filled), with group images looked up in groups when
// given. The position is restored afterwards.
std::vector<TFavouriteEntry> ReadFavourites(TDataSet& favourites, TDataSet* groups);

// --- Orders -----------------------------------------------------------------------------------------------
// The index of a stored menu order: 2 by date, 3 by accesses, anything else by name.
std::string OrderIndexName(int storedOrder);
// The value stored for an index name (1 name, 2 date, 3 accesses).
int StoredOrder(const std::string& indexName);
// "Trier les favoris (nom)", "(date)" or "(accès)".
std::string OrderCaption(const std::string& indexName);

// --- Launching ----------------------------------------------------------------------------------------------
// What launching a favourite does.
struct TFavouriteLaunch {
    enum class TAction { None, GoToRecord, ShellOpen, Dial };
    TAction Action = TAction::None;
    // GoToRecord: the module, the record id (kind 0) or the favourite's own id
    // (kind 1), and the second parameter: 1 record, 3 group; 2 and 4 when the
    // access password is asked first.
    int Module = 0;
    std::int32_t RecordId = 0;
    int Mode = 0;
    // ShellOpen: what to open, with a program's parameters and folder.
    std::string Target, Parameters, Folder;
    // Dial: the party and the telephone text (label included).
    std::string Party, Phone;
};
struct TLaunchRow {
    std::int32_t Id = 0;
    int Kind = 0;
    int Module = 0;
    std::int32_t RecordId = 0;
    std::string Description, Value, Folder, Parameters;
};
// askPassword: the main window sits in the tray and the option to ask the
// access password on restore is set.
TFavouriteLaunch PlanLaunch(const TLaunchRow& row, bool askPassword);
// The launch plan of the table's current row.
TLaunchRow LaunchRowOf(const TDataSet& favourites);

// The access a launch counts: FechaAcceso now, IndFecha minus now,
// NumAccesos one more (an empty count is 0) and IndAccesos its negative.
// The row is edited and posted; a failure cancels the edit and is swallowed.
void CountAccess(TDataSet& favourites, TDateTime now);

}  // namespace vesora::Favoritos
