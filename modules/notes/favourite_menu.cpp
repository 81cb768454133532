// The favourites menu as a tree, its orders and the launch of a favourite.
// A menu is rebuilt from the table's rows in the table's current order, so
// the order chosen (by name, by last access, by number of accesses) is the
// order of each sub-menu's favourites; group sub-menus always come first.
#include "modules/notes/favourite_menu.h"

#include <algorithm>
#include <array>

#include "foundation/options/common_routines.h"
#include "foundation/options/comun.h"
#include "platform/db/dataset.h"
#include "platform/db/field.h"
#include "shell/common_command_rules.h"

namespace vesora::Favoritos {
namespace {

using TRole = TFavouriteMenuItem::TRole;

// Turns favourite rows into a tree of menu items, and a chosen row into an action to carry out.
// ReadFavourites copies the table into entries and BuildFavouritesMenu places them in the full
// template or in the items of a single kind; the entries are never sorted here, so the order they
// are read in is the order shown. For a launch, LaunchRowOf copies the current row, PlanLaunch
// decides what to do without doing it, and CountAccess updates the row under the cursor.
constexpr std::array<int, 5> kRecordModules = {2, 3, 4, 5, 6};
// The order in these two lists is the order of the module sub-menus. A favourite of one of these
// two kinds whose module is not in its list appears nowhere in the menu.
constexpr std::array<int, 2> kGroupModules = {2, 5};

// Holds no caption, because KindMenu takes it from the name of the kind.
struct TKindItem {
    int Kind;
    const char* Name;
};
// The kind sub-menus of the whole menu, in order; a kind of -1 is a separator.
constexpr TKindItem kKindItems[] = {
    {0, "OpcFavRegistros"},   {1, "OpcFavGrupos"},     {-1, ""},           {2, "OpcFavDirectorios"},
    {3, "OpcFavProgramas"},   {4, "OpcFavDocumentos"}, {-1, ""},           {5, "OpcFavTelefonos"},
    {6, "OpcFavWeb"},         {7, "OpcFavEmail"},      {-1, ""},           {8, "OpcFavUsuario"},
};

// Brings its own caption, in which the ampersand marks the shortcut letter; these texts therefore
// do not pass through MenuText.
struct TNewItem {
    int Kind;
    const char* Name;
    const char* Caption;
};
constexpr TNewItem kNewItems[] = {
    {2, "OpcNuevoDirectorio", "&Répertoire"},   {3, "OpcNuevoPrograma", "&Programme"},
    {4, "OpcNuevoDocumento", "&Document"},      {-1, "", ""},
    {5, "OpcNuevoTelefono", "&Téléphone"},      {6, "OpcNuevaWeb", "Adresse &Web"},
    {7, "OpcNuevoEmail", "Adresse &e-mail"},     {-1, "", ""},
    {8, "OpcNuevoUsuario", "Favori de l'&utilisateur"},
};

TFavouriteMenuItem Separator() {
    TFavouriteMenuItem item;
    item.Role = TRole::Separator;
    item.Caption = "-";
    return item;
}

// The caption is used as it stands. Text that comes from data has to go through MenuText first, or
// an ampersand in it would turn into a shortcut mark.
TFavouriteMenuItem Command(const std::string& name, const std::string& caption, int kind = -1) {
    TFavouriteMenuItem item;
    item.Name = name;
    item.Caption = caption;
    item.Kind = kind;
    return item;
}

std::string KindName(int kind) {
    const auto& kinds = Comun::FavouriteKinds();
    return kind >= 0 && static_cast<std::size_t>(kind) < kinds.size() ? kinds[static_cast<std::size_t>(kind)] : "";
}

// A module outside the list gets an empty name; the negative test must come before the cast to an
// unsigned type.
std::string ModuleName(int module) {
    const auto& names = Comun::ModuleNames();
    return module >= 0 && static_cast<std::size_t>(module) < names.size() ? names[static_cast<std::size_t>(module)]
                                                                          : "";
}

TFavouriteMenuItem KindMenu(int kind, const std::string& name) {
    TFavouriteMenuItem item = Command(name, MenuText(KindName(kind)), kind);
    item.Role = TRole::SubMenu;
    return item;
}

// Gives the fixed part of the menu with its kind sub-menus still empty, for FillKind to fill. The
// first three entries must keep their places, because BuildFavouritesMenu disables them by
// position.
std::vector<TFavouriteMenuItem> MenuTemplate() {
    std::vector<TFavouriteMenuItem> menu;
    menu.push_back(Command("Organizarfavoritos1", "&Organiser les favoris"));
    TFavouriteMenuItem add = Command("OpcAnadirFavorito", "&Ajouter un favori");
    add.Role = TRole::SubMenu;
    // These commands carry kinds as well, but KindSubMenu looks only at the top level and does not
    // meet them.
    for (const TNewItem& entry : kNewItems)
        add.Items.push_back(entry.Kind < 0 ? Separator() : Command(entry.Name, entry.Caption, entry.Kind));
    menu.push_back(std::move(add));
    TFavouriteMenuItem order = Command("OpcOrdenFavoritos", "&Trier les favoris");
    order.Role = TRole::SubMenu;
    order.Items = {Command("OpcOrdenTipo", "Trier par &nom"), Command("OpcOrdenFecha", "Trier par &date d'accès"),
                   Command("OpcOrdenAccesos", "Trier par nombre d'&accès")};
    menu.push_back(std::move(order));
    menu.push_back(Separator());
    for (const TKindItem& entry : kKindItems)
        menu.push_back(entry.Kind < 0 ? Separator() : KindMenu(entry.Kind, entry.Name));
    return menu;
}

// The id travels in Tag. A disabled item gets -1, and LaunchFavourite turns negative ids down. The
// value becomes the hint only for kinds after kKindGroups, so record and group favourites have
// none.
TFavouriteMenuItem FavouriteItem(const TFavouriteEntry& entry, bool enabled) {
    TFavouriteMenuItem item;
    item.Role = TRole::Favourite;
    item.Caption = MenuText(entry.Description);
    if (entry.Kind > kKindGroups) item.Hint = entry.Value;
    item.Tag = enabled ? entry.Id : -1;
    item.Kind = entry.Kind;
    return item;
}

// A sub-menu goes before the first favourite of its parent.
TFavouriteMenuItem& InsertSubMenu(TFavouriteMenuItem& parent, TFavouriteMenuItem subMenu) {
    // With no favourite present yet, the search gives the end and the sub-menu is appended. Groups
    // thus keep the order in which they are first met: a loose A, then a row of Travaux, then one
    // of Maison give Travaux, Maison, A.
    auto at = std::find_if(parent.Items.begin(), parent.Items.end(),
                           [](const TFavouriteMenuItem& item) { return item.IsFavourite(); });
    // The reference points into the vector and holds only until the next insertion into the same
    // parent; FillKind uses it at once.
    return *parent.Items.insert(at, std::move(subMenu));
}

// Compares finished captions, so the group's name has to be passed through MenuText before the
// call. Groups with the same name within a kind share one sub-menu.
TFavouriteMenuItem* FindSubMenu(TFavouriteMenuItem& parent, const std::string& caption) {
    for (TFavouriteMenuItem& item : parent.Items)
        if (!item.IsFavourite() && item.Role != TRole::Separator && item.Caption == caption) return &item;
    return nullptr;
}

// Rebuilds the items of one kind from nothing and leaves network favourites out. Records and
// groups are spread over module sub-menus; the other kinds go directly under the menu or into a
// sub-menu named after their group, made when its first favourite is met.
void FillKind(TFavouriteMenuItem& kindMenu, int kind, const std::vector<TFavouriteEntry>& favourites,
              bool enabled) {
    kindMenu.Items.clear();
    if (kind == kKindRecords || kind == kKindGroups) {
        const auto modules = kind == kKindRecords ? std::vector<int>(kRecordModules.begin(), kRecordModules.end())
                                                  : std::vector<int>(kGroupModules.begin(), kGroupModules.end());
        for (int module : modules) {
            TFavouriteMenuItem subMenu = Command("", MenuText(ModuleName(module)));
            subMenu.Role = TRole::SubMenu;
            subMenu.Module = module;
            kindMenu.Items.push_back(std::move(subMenu));
        }
        for (const TFavouriteEntry& entry : favourites) {
            if (entry.Kind != kind || entry.Network) continue;
            for (TFavouriteMenuItem& subMenu : kindMenu.Items)
                if (subMenu.Module == entry.Module) subMenu.Items.push_back(FavouriteItem(entry, enabled));
        }
        // The module sub-menus were all created in advance to fix their order, so the ones that
        // received nothing are dropped only now.
        std::erase_if(kindMenu.Items, [](const TFavouriteMenuItem& item) { return item.Items.empty(); });
        return;
    }
    for (const TFavouriteEntry& entry : favourites) {
        if (entry.Kind != kind || entry.Network) continue;
        TFavouriteMenuItem* parent = &kindMenu;
        if (!entry.GroupName.empty()) {
            const std::string caption = MenuText(entry.GroupName);
            parent = FindSubMenu(kindMenu, caption);
            if (parent == nullptr) {
                TFavouriteMenuItem group = Command("", caption);
                group.Role = TRole::SubMenu;
                // Taken from the first favourite met in the group; later ones do not change it.
                group.ImageIndex = entry.GroupImage;
                parent = &InsertSubMenu(kindMenu, std::move(group));
            }
        }
        parent->Items.push_back(FavouriteItem(entry, enabled));
    }
    auto& items = kindMenu.Items;
    const auto firstFavourite =
        std::find_if(items.begin(), items.end(), [](const TFavouriteMenuItem& item) { return item.IsFavourite(); });
    // A separator is placed only where group sub-menus and loose favourites meet: Travaux, A
    // becomes Travaux, separator, A, while a menu with groups alone or favourites alone stays as
    // it is.
    if (items.size() >= 2 && items.front().Role == TRole::SubMenu && firstFavourite != items.end())
        items.insert(firstFavourite, Separator());
}

}  // namespace

// Doubles each ampersand, which a menu would otherwise take as the mark of a shortcut letter:
// "R&D" becomes "R&&D". Going byte by byte does not harm UTF-8, as this byte never occurs inside a
// longer character.
std::string MenuText(const std::string& text) {
    std::string shown;
    shown.reserve(text.size());
    for (char c : text) {
        shown += c;
        if (c == '&') shown += '&';
    }
    return shown;
}

// The pointer leads into menu itself and is lost when that vector grows or is replaced. A kind
// without a top-level sub-menu gives nullptr.
TFavouriteMenuItem* KindSubMenu(std::vector<TFavouriteMenuItem>& menu, int kind) {
    for (TFavouriteMenuItem& item : menu)
        if (item.Role == TRole::SubMenu && item.Kind == kind && !item.Name.empty() && item.Name != "OpcAnadirFavorito")
            return &item;
    return nullptr;
}

// For a single kind the result is the content of its sub-menu, without the sub-menu itself;
// kWholeMenu gives the complete filled template.
std::vector<TFavouriteMenuItem> BuildFavouritesMenu(const std::vector<TFavouriteEntry>& favourites, int kind,
                                                    bool enabled) {
    if (kind != kWholeMenu) {
        TFavouriteMenuItem kindMenu = KindMenu(kind, "");
        FillKind(kindMenu, kind, favourites, enabled);
        // Items is a member of a local object and would be copied on return without the explicit
        // move.
        return std::move(kindMenu.Items);
    }
    std::vector<TFavouriteMenuItem> menu = MenuTemplate();
    for (int each = kKindRecords; each <= kKindUser; ++each)
        if (TFavouriteMenuItem* kindMenu = KindSubMenu(menu, each)) FillKind(*kindMenu, each, favourites, enabled);
    // Reaches the organise, add and sort entries by position. The favourites themselves are marked
    // through their Tag in FavouriteItem.
    if (!enabled)
        for (std::size_t i = 0; i < 3 && i < menu.size(); ++i) menu[i].Enabled = false;
    return menu;
}

// A closed table is not opened and gives an empty list. Otherwise the rows are copied in the
// table's current order, and the cursor is put back afterwards.
std::vector<TFavouriteEntry> ReadFavourites(TDataSet& favourites, TDataSet* groups) {
    std::vector<TFavouriteEntry> entries;
    if (!favourites.Active()) return entries;
    const TBookmark position = favourites.GetBookmark();
    favourites.DisableControls();
    // Works also when reading a row throws. Errors in going back are swallowed, since an exception
    // leaving a destructor would end the program.
    struct TRestore {
        TDataSet& Set;
        const TBookmark& Position;
        ~TRestore() {
            try {
                if (Set.BookmarkValid(Position)) Set.GotoBookmark(Position);
            } catch (...) {
            }
            Set.EnableControls();
        }
    } restore{favourites, position};
    // A missing column and a null value both read as empty text here, and as 0 in number below, so
    // the loop needs no tests of its own.
    const auto text = [&](const char* name) {
        const TField* field = favourites.FindField(name);
        return field != nullptr && !field->IsNull() ? field->AsString() : std::string();
    };
    const auto number = [&](const char* name) {
        const TField* field = favourites.FindField(name);
        return field != nullptr && !field->IsNull() ? field->AsInteger() : 0;
    };
    for (favourites.First(); !favourites.Eof(); favourites.Next()) {
        TFavouriteEntry entry;
        entry.Id = number("IdRegistro");
        entry.Kind = number("Tipo");
        entry.Module = number("pFuncion");
        entry.Description = text("sDescripcion");
        entry.Value = text("mValor");
        entry.GroupName = text("sGrupo");
        const TField* network = favourites.FindField("fRed");
        entry.Network = network != nullptr && !network->IsNull() && network->AsBoolean();
        // The group is looked up by kind and id together, as ids repeat between kinds. If nothing
        // is found, GroupImage keeps its initial value.
        if (!entry.GroupName.empty() && groups != nullptr && groups->Active()) {
            const Variant image = groups->Lookup("Tipo;IdGrupo", VarArrayOf({Variant(entry.Kind),
                                                                              Variant(number("pGrupo"))}),
                                                 "IndIcono");
            if (!image.IsClear() && !image.IsNull()) entry.GroupImage = image.AsInteger();
        }
        entries.push_back(std::move(entry));
    }
    return entries;
}

// Any number other than 2 or 3 falls back to the order by name: 7 gives "IndTipo", which
// StoredOrder turns into 1. For 1 to 3 the two functions undo each other.
std::string OrderIndexName(int storedOrder) {
    return storedOrder == 2 ? "IndFecha" : storedOrder == 3 ? "IndAccesos" : "IndTipo";
}

int StoredOrder(const std::string& indexName) {
    return indexName == "IndFecha" ? 2 : indexName == "IndAccesos" ? 3 : 1;
}

std::string OrderCaption(const std::string& indexName) {
    const char* by = indexName == "IndFecha" ? "date" : indexName == "IndAccesos" ? "accès" : "nom";
    return std::string("Trier les favoris (") + by + ")";
}

// Only decides and opens nothing. An unknown kind, or a web or mail value that yields no address,
// leaves the plan with its default action.
TFavouriteLaunch PlanLaunch(const TLaunchRow& row, bool askPassword) {
    TFavouriteLaunch launch;
    switch (row.Kind) {
        case kKindRecords:
        case kKindGroups:
            launch.Action = TFavouriteLaunch::TAction::GoToRecord;
            launch.Module = row.Module;
            // A group favourite is passed on by the favourite's own id, a record favourite by the
            // id of the record it points to.
            launch.RecordId = row.Kind == kKindRecords ? row.RecordId : row.Id;
            // The base is 1 for a record and 3 for a group, with 1 added when the password is to
            // be asked, so a group with a password gives 4.
            launch.Mode = (row.Kind == kKindRecords ? 1 : 3) + (askPassword ? 1 : 0);
            break;
        case kKindFolders:
        case kKindDocuments:
            launch.Action = TFavouriteLaunch::TAction::ShellOpen;
            launch.Target = row.Value;
            break;
        case kKindPrograms:
        case kKindUser:
            launch.Action = TFavouriteLaunch::TAction::ShellOpen;
            launch.Target = row.Value;
            launch.Parameters = row.Parameters;
            launch.Folder = row.Folder;
            break;
        case kKindPhones:
            launch.Action = TFavouriteLaunch::TAction::Dial;
            launch.Party = row.Description;
            launch.Phone = row.Value;
            break;
        case kKindWeb:
        case kKindEmail: {
            // Only a web or mail address opens: a bare word or a path would
            // start the program of that name. A web address typed without
            // its scheme ("exemple.fr/page") gets one.
            const std::string value = Comun::StripPhoneLabel(row.Value);
            std::string address = OpenableLinkAddress(value);
            // Mail values get no second try. If the first one gave nothing, "exemple.fr" is tried
            // again with the scheme, while "exemple", which has no dot, and "exemple.fr:8080",
            // which has a colon, are not.
            if (address.empty() && row.Kind == kKindWeb && value.find('.') != std::string::npos &&
                value.find(':') == std::string::npos)
                address = OpenableLinkAddress("http://" + value);
            if (address.empty()) break;
            launch.Action = TFavouriteLaunch::TAction::ShellOpen;
            launch.Target = address;
            break;
        }
        default:
            break;
    }
    return launch;
}

// Reads the row under the cursor, so the caller must have located it first. The values are copied
// and stay valid when the cursor moves on.
TLaunchRow LaunchRowOf(const TDataSet& favourites) {
    const auto text = [&](const char* name) {
        const TField* field = favourites.FindField(name);
        return field != nullptr && !field->IsNull() ? field->AsString() : std::string();
    };
    const auto number = [&](const char* name) {
        const TField* field = favourites.FindField(name);
        return field != nullptr && !field->IsNull() ? field->AsInteger() : 0;
    };
    return {.Id = number("IdRegistro"),
            .Kind = number("Tipo"),
            .Module = number("pFuncion"),
            .RecordId = number("pRegistro"),
            .Description = text("sDescripcion"),
            .Value = text("mValor"),
            .Folder = text("mDirectorio"),
            .Parameters = text("mParametros")};
}

// Changes the current row and posts the date, the count and their two index columns together, so
// both orders stay in step with what they are derived from.
void CountAccess(TDataSet& favourites, TDateTime now) {
    try {
        favourites.Edit();
        const TField& count = *favourites.FieldByName("NumAccesos");
        // A null count is taken as 0, so the first launch stores 1.
        const std::int32_t accesses = (count.IsNull() ? 0 : count.AsInteger()) + 1;
        favourites.FieldByName("FechaAcceso")->SetAsDateTime(now);
        // The index columns hold negated values, so an ascending order puts the latest or most
        // used first: 12 accesses are stored as -12 and come before -3.
        favourites.FieldByName("IndFecha")->SetAsFloat(-now);
        favourites.FieldByName("NumAccesos")->SetAsInteger(accesses);
        favourites.FieldByName("IndAccesos")->SetAsInteger(-accesses);
        favourites.Post();
    } catch (...) {
        // A launch that cannot be counted still happened; the count stays.
        try {
            favourites.Cancel();
        } catch (...) {
        }
    }
}

}  // namespace vesora::Favoritos
