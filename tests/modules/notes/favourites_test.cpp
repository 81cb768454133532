// The favourites menu read as a tree, the orders and access counts on the
// engine's own favourites table, the launch of each kind through a recording
// shell and dialler, and the ids of favourite groups.
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>

#include <map>
#include <string>
#include <vector>

#include "foundation/options/common_routines.h"
#include "modules/notes/favourite_groups.h"
#include "modules/notes/favourite_launch.h"
#include "modules/notes/favourite_menu.h"
#include "modules/notes/favourite_menu_widget.h"
#include "platform/os/fake_shell.h"
#include "tests/data/comun_scope.h"
#include "tests/data/engine_module_fixture.h"
#include "foundation/options/option_record.h"

namespace vesora::testing {
namespace {

using namespace Favoritos;
using TRole = TFavouriteMenuItem::TRole;

// A menu item as one line: "[sub] caption", "caption #tag", "-".
std::vector<std::string> Lines(const std::vector<TFavouriteMenuItem>& items) {
    // Only the given level is read: a sub-menu gives one bracketed line whatever it holds, so
    // tests call Lines again on its Items to see inside. A tag of -1 shows as "#-1".
    std::vector<std::string> lines;
    for (const auto& item : items) {
        if (item.Role == TRole::Separator) lines.push_back("-");
        else if (item.Role == TRole::SubMenu) lines.push_back("[" + item.Caption + "]");
        else lines.push_back(item.Caption + " #" + std::to_string(item.Tag));
    }
    return lines;
}

class FavouriteMenuTest : public ::testing::Test {
protected:
    TScriptedBoxes Boxes;
    // Comun takes Boxes in its initialiser, and members are built in the order they are declared,
    // so Boxes has to stay above it.
    TComunScope Comun{Boxes};
};

// One set of rows serves every case, so each expected menu also shows that favourites of the other
// kinds are left out.
TEST_F(FavouriteMenuTest, KindSubMenusListGroupsFirstThenASeparatorThenTheRest) {
    // Rows 2 and 4 share the group Presse and must end up in a single sub-menu. Row 5 is marked
    // Network and appears in no expected list, although its kind is 6.
    const std::vector<TFavouriteEntry> rows = {
        {.Id = 1, .Kind = 6, .Description = "Banque", .Value = "https://banque.fr"},
        {.Id = 2, .Kind = 6, .Description = "Journal", .Value = "https://journal.fr", .GroupName = "Presse",
         .GroupImage = 4},
        {.Id = 3, .Kind = 6, .Description = "Dupont & Fils", .Value = "https://dupont.fr"},
        {.Id = 4, .Kind = 6, .Description = "Revue", .GroupName = "Presse"},
        {.Id = 5, .Kind = 6, .Description = "Réseau", .Network = true},
        {.Id = 6, .Kind = 2, .Description = "Photos", .GroupName = "Perso"},
        {.Id = 7, .Kind = 0, .Module = 5, .Description = "Fiche A&B"},
        {.Id = 8, .Kind = 1, .Module = 2, .Description = "Clients"},
    };
    // For kind 6 the group comes first, then the separator, then the ungrouped rows 1 and 3. Kinds
    // 0 and 1 are split by Module instead: row 7 with module 5 gives "Fiches", row 8 with module 2
    // gives "Adresses". Kind 5 has no rows and gives an empty menu. A literal "&" is doubled,
    // because Qt reads a single one in a menu text as the mark of a shortcut letter.
    struct TCase {
        int Kind;
        std::vector<std::string> Expected;
    } cases[] = {
        {6, {"[Presse]", "-", "Banque #1", "Dupont && Fils #3"}},
        // Only grouped favourites: no separator.
        {2, {"[Perso]"}},
        // Modules without favourites have no sub-menu.
        {0, {"[Fiches]"}},
        {1, {"[Adresses]"}},
        {5, {}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Kind);
        auto items = BuildFavouritesMenu(rows, c.Kind, true);
        EXPECT_EQ(Lines(items), c.Expected);
    }
    // In this menu index 0 is the group Presse, 1 the separator and 2 "Banque", which is why the
    // hint is read from web[2]. The group has image 4 from row 2, even though row 4 of the same
    // group sets none.
    auto web = BuildFavouritesMenu(rows, 6, true);
    EXPECT_EQ(Lines(web.front().Items), (std::vector<std::string>{"Journal #2", "Revue #4"}));
    EXPECT_EQ(web.front().ImageIndex, 4);
    EXPECT_EQ(web[2].Hint, "https://banque.fr");
    // A module sub-menu carries its module number, here 5 from row 7, besides its caption.
    auto records = BuildFavouritesMenu(rows, 0, true);
    EXPECT_EQ(Lines(records.front().Items), std::vector<std::string>{"Fiche A&&B #7"});
    EXPECT_EQ(records.front().Module, 5);
}

// The third argument of BuildFavouritesMenu separates the two forms of the menu. With false the
// favourites are still listed, but each one checked has the tag -1 in place of its id, and the
// three leading commands are disabled.
TEST_F(FavouriteMenuTest, TheTestMenuShowsEverythingAndLaunchesNothing) {
    const std::vector<TFavouriteEntry> rows = {{.Id = 1, .Kind = 4, .Description = "Lettre", .Value = "/tmp/l.odt"},
                                               {.Id = 2, .Kind = 0, .Module = 2, .Description = "Martin"}};
    for (bool enabled : {true, false}) {
        SCOPED_TRACE(enabled);
        auto menu = BuildFavouritesMenu(rows, kWholeMenu, enabled);
        // The size is asserted, not just expected, because the next lines index the first four
        // items.
        ASSERT_GE(menu.size(), 4u);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(menu[static_cast<std::size_t>(i)].Enabled, enabled);
        EXPECT_TRUE(menu[3].Enabled);
        // The pointer is dereferenced just below, so a missing sub-menu has to end the test here.
        const TFavouriteMenuItem* documents = KindSubMenu(menu, 4);
        ASSERT_NE(documents, nullptr);
        EXPECT_EQ(documents->Caption, "Documents");
        EXPECT_EQ(Lines(documents->Items), std::vector<std::string>{"Lettre #" + std::string(enabled ? "1" : "-1")});
        const TFavouriteMenuItem* records = KindSubMenu(menu, 0);
        ASSERT_NE(records, nullptr);
        ASSERT_EQ(records->Items.size(), 1u);
        // Kind 0 has one level more than documents: Items[0] is the sub-menu of module 2, and its
        // own Items[0] is the favourite with id 2.
        EXPECT_EQ(records->Items[0].Items[0].Tag, enabled ? 2 : -1);
    }
    // The "new" items carry the kind they create.
    auto menu = BuildFavouritesMenu({}, kWholeMenu, true);
    // Separators are skipped because they create nothing. The remaining kinds run from 2 to 8, so
    // kinds 0 and 1 cannot be created from this menu.
    std::vector<int> kinds;
    for (const auto& item : menu[1].Items)
        if (item.Role != TRole::Separator) kinds.push_back(item.Kind);
    EXPECT_EQ(kinds, (std::vector<int>{2, 3, 4, 5, 6, 7, 8}));
}

// The conversion is not a plain round trip. An unset 0 or an unknown 255 reads as IndTipo, and
// writing that name back gives 1, so such values settle on the order by name.
TEST(FavouriteOrders, StoredValuesIndexesAndCaptionsAgree) {
    struct {
        int Stored;
        const char* Index;
        int Written;
        const char* Caption;
    } cases[] = {{0, "IndTipo", 1, "Trier les favoris (nom)"},
                 {1, "IndTipo", 1, "Trier les favoris (nom)"},
                 {2, "IndFecha", 2, "Trier les favoris (date)"},
                 {3, "IndAccesos", 3, "Trier les favoris (accès)"},
                 {255, "IndTipo", 1, "Trier les favoris (nom)"}};
    for (const auto& c : cases) {
        EXPECT_EQ(OrderIndexName(c.Stored), c.Index);
        EXPECT_EQ(StoredOrder(c.Index), c.Written);
        EXPECT_EQ(OrderCaption(c.Index), c.Caption);
    }
}

// Stands in for the phone: it notes each call as "party|number", the form that the Dialled column
// of the launch cases is written in.
class RecordingDialler : public Comun::TPhoneDialler {
public:
    void DialTelefono(const std::string& party, const std::string& number) override {
        Calls.push_back(party + "|" + number);
    }
    std::vector<std::string> Calls;
};

class FavouriteTableTest : public TEngineModuleTest {
protected:
    // The table stays open for the whole test and has a single cursor, shared by Add, Order and
    // the code under test. A test must therefore call Locate before it reads or edits a particular
    // row.
    FavouriteTableTest() {
        Favourites = Table("BdFavoritos");
        Favourites->Open();
    }

    // Adds a favourite and returns the id of the stored row. The defaults go in with emplace,
    // which leaves a key that is already there alone, so a value passed by the caller wins, as
    // with fRed in the network test.
    std::int32_t Add(std::map<std::string, Variant> row) {
        Favourites->Append();
        row.emplace("FechaAcceso", Variant(Clock));
        // Both sort keys start at 0. A launch makes them negative, so in an ascending index every
        // launched favourite comes before those never launched.
        row.emplace("IndFecha", Variant(0.0));
        row.emplace("IndAccesos", Variant(std::int32_t(0)));
        row.emplace("NumAccesos", Variant(std::int32_t(0)));
        row.emplace("fRed", Variant(false));
        for (const auto& [field, value] : row) Favourites->FieldByName(field)->SetValue(value);
        Favourites->Post();
        // The id is read from the row the cursor stands on after Post, so nothing may move the
        // cursor between the two.
        return Favourites->FieldByName("IdRegistro")->AsInteger();
    }

    // Leaves the table on the chosen index with the cursor at the end, so a test that goes on to
    // read a row has to locate it again.
    std::vector<std::string> Order(const std::string& index) {
        Favourites->SetIndexName(index);
        std::vector<std::string> names;
        for (Favourites->First(); !Favourites->Eof(); Favourites->Next())
            names.push_back(Favourites->FieldByName("sDescripcion")->AsString());
        return names;
    }

    // The callbacks keep pointers into the fixture, so the result must not outlive the test. Clock
    // and InTray are read when a callback runs, not when Services is called, which lets a test
    // change them in between.
    TLaunchServices Services() {
        TLaunchServices services;
        services.Shell = &Shell;
        services.Dialler = &Dialler;
        services.Now = [this] { return Clock; };
        services.InTrayWithPassword = [this] { return InTray; };
        services.RestoreFromTray = [this] { Calls.push_back("restore"); };
        // The text is "goto module id mode", the same layout as the Goto column in the launch
        // cases.
        services.GoToRecord = [this](int module, std::int32_t id, int mode) {
            Calls.push_back("goto " + std::to_string(module) + " " + std::to_string(id) + " " +
                            std::to_string(mode));
        };
        services.RebuildKind = [this](int kind) { Calls.push_back("rebuild " + std::to_string(kind)); };
        return services;
    }

    std::unique_ptr<TModuleVdbTable> Favourites;
    os::TFakeShell Shell;
    RecordingDialler Dialler;
    std::vector<std::string> Calls;
    // Noon on 10 March 2026: the whole part counts days and 0.5 is half a day. Adding 1 moves the
    // clock on by a day.
    TDateTime Clock = EncodeDate(2026, 3, 10) + 0.5;
    bool InTray = false;
};

// Charlie is never launched and serves as the row whose keys stay at 0. Bravo is launched twice
// and Alpha once, at three different times.
TEST_F(FavouriteTableTest, LaunchesCountAccessesAndTheOrdersFollow) {
    const auto a = Add({{"Tipo", Variant(2)}, {"sDescripcion", Variant("Alpha")}, {"mValor", Variant("/a")}});
    const auto b = Add({{"Tipo", Variant(2)}, {"sDescripcion", Variant("Bravo")}, {"mValor", Variant("/b")}});
    Add({{"Tipo", Variant(2)}, {"sDescripcion", Variant("Charlie")}, {"mValor", Variant("/c")}});
    // A count left empty by an older version counts as 0.
    Favourites->Locate("IdRegistro", Variant(b), {});
    Favourites->Edit();
    Favourites->FieldByName("NumAccesos")->Clear();
    Favourites->Post();

    EXPECT_TRUE(LaunchFavourite(*Favourites, b, "IndTipo", Services()));
    // The launch may leave the cursor elsewhere, so the row is located again before its fields are
    // read.
    ASSERT_TRUE(Favourites->Locate("IdRegistro", Variant(b), {}));
    EXPECT_EQ(Favourites->FieldByName("NumAccesos")->AsInteger(), 1);
    // The keys hold negated values, so that an ascending index gives a descending order: one
    // launch stores -1, a second one -2, which sorts earlier. IndFecha does the same with the time
    // of the launch.
    EXPECT_EQ(Favourites->FieldByName("IndAccesos")->AsInteger(), -1);
    EXPECT_DOUBLE_EQ(Favourites->FieldByName("IndFecha")->AsFloat(), -Clock);
    EXPECT_TRUE(Calls.empty()) << "ordered by name, a launch rebuilds nothing";

    // A day between launches keeps the dates apart. Bravo ends up latest at two days on, Alpha one
    // day on, and the counts are 2 and 1, so both orders give the same list.
    Clock += 1;
    EXPECT_TRUE(LaunchFavourite(*Favourites, a, "IndFecha", Services()));
    Clock += 1;
    EXPECT_TRUE(LaunchFavourite(*Favourites, b, "IndAccesos", Services()));
    // Only the two launches made under the date and access orders ask for a rebuild, and they name
    // kind 2, the kind of the favourite launched.
    EXPECT_EQ(Calls, (std::vector<std::string>{"rebuild 2", "rebuild 2"}));

    // Latest access first, never launched last; most launched first.
    EXPECT_EQ(Order("IndFecha"), (std::vector<std::string>{"Bravo", "Alpha", "Charlie"}));
    EXPECT_EQ(Order("IndAccesos"), (std::vector<std::string>{"Bravo", "Alpha", "Charlie"}));
    EXPECT_EQ(Order("IndTipo"), (std::vector<std::string>{"Alpha", "Bravo", "Charlie"}));
    EXPECT_EQ(Shell.Requests.size(), 3u);
}

// Each case adds one row, launches it and compares everything the three recorders saw, so a launch
// that reaches the wrong service fails as well as one that reaches none.
TEST_F(FavouriteTableTest, EachKindLaunchesWhatItPointsTo) {
    struct TCase {
        std::map<std::string, Variant> Row;
        bool InTray;
        std::string Shell;   // target|parameters|folder
        std::string Dialled;
        // An "@" stands for the id of the row, which is known only once Add has stored it.
        std::string Goto;
    } cases[] = {
        {{{"Tipo", Variant(5)}, {"sDescripcion", Variant("Martin")}, {"mValor", Variant("Bureau: 01 23 45 67 89")}},
         false, "", "Martin|01 23 45 67 89", ""},
        {{{"Tipo", Variant(6)}, {"mValor", Variant("Site: https://exemple.fr")}}, false, "https://exemple.fr||", "", ""},
        {{{"Tipo", Variant(7)}, {"mValor", Variant("Travail: jean@exemple.fr")}}, false, "mailto:jean@exemple.fr||",
         "", ""},
        // A web or mail favourite opens an address, never a program that a
        // bare word or a path would name.
        {{{"Tipo", Variant(6)}, {"mValor", Variant("exemple.fr/page")}}, false, "http://exemple.fr/page||", "", ""},
        {{{"Tipo", Variant(6)}, {"mValor", Variant("www.exemple.fr")}}, false, "http://www.exemple.fr||", "", ""},
        {{{"Tipo", Variant(6)}, {"mValor", Variant("vesoraprobe")}}, false, "", "", ""},
        {{{"Tipo", Variant(6)}, {"mValor", Variant("/usr/bin/xterm")}}, false, "", "", ""},
        {{{"Tipo", Variant(7)}, {"mValor", Variant("vesoraprobe")}}, false, "", "", ""},
        {{{"Tipo", Variant(7)}, {"mValor", Variant("jean@exemple.fr?bcc=autre@x.fr")}}, false,
         "mailto:jean@exemple.fr||", "", ""},
        {{{"Tipo", Variant(3)}, {"mValor", Variant("/usr/bin/outil")}, {"mParametros", Variant("-a \"b c\"")},
          {"mDirectorio", Variant("/srv/travail")}},
         false, "/usr/bin/outil|-a \"b c\"|/srv/travail", "", ""},
        {{{"Tipo", Variant(4)}, {"mValor", Variant("/home/doc.odt")}, {"mParametros", Variant("-x")}}, false,
         "/home/doc.odt||", "", ""},
        {{{"Tipo", Variant(0)}, {"pFuncion", Variant(2)}, {"pRegistro", Variant(41)}}, false, "", "", "goto 2 41 1"},
        {{{"Tipo", Variant(0)}, {"pFuncion", Variant(2)}, {"pRegistro", Variant(41)}}, true, "", "", "goto 2 41 2"},
        {{{"Tipo", Variant(1)}, {"pFuncion", Variant(5)}, {"sDescripcion", Variant("Amis")}}, false, "", "",
         "goto 5 @ 3"},
        {{{"Tipo", Variant(1)}, {"pFuncion", Variant(5)}, {"sDescripcion", Variant("Amis")}}, true, "", "",
         "goto 5 @ 4"},
    };
    // The recorders belong to the fixture and would carry over from one case to the next, so they
    // are emptied first. The rows added by earlier cases stay in the table.
    for (const TCase& c : cases) {
        Shell.Requests.clear();
        Dialler.Calls.clear();
        Calls.clear();
        // The tray state changes the mode passed on: a record of kind 0 opens with 1, or 2 from
        // the tray, and kind 1 uses 3, or 4 from the tray.
        InTray = c.InTray;
        const std::int32_t id = Add(c.Row);
        SCOPED_TRACE(id);
        // True does not mean that something was opened: a web favourite holding just "vesoraprobe"
        // also answers true while the shell gets no request.
        ASSERT_TRUE(LaunchFavourite(*Favourites, id, "IndTipo", Services()));
        std::string goTo = c.Goto;
        if (auto at = goTo.find('@'); at != std::string::npos) goTo.replace(at, 1, std::to_string(id));
        const std::vector<std::string> none;
        // The window is restored before going to the record, and this happens whether or not
        // InTray is set. Launching under IndTipo keeps rebuild calls out of the list.
        EXPECT_EQ(Calls, goTo.empty() ? none : (std::vector<std::string>{"restore", goTo}));
        EXPECT_EQ(Dialler.Calls, c.Dialled.empty() ? none : (std::vector<std::string>{c.Dialled}));
        // Asserted because front() on an empty list is undefined.
        ASSERT_EQ(Shell.Requests.size(), c.Shell.empty() ? 0u : 1u);
        if (!c.Shell.empty()) {
            const auto& request = Shell.Requests.front();
            // Kind 3 passes its parameters and folder on, while a document of kind 4 drops them:
            // "-x" is stored but the request ends in "||".
            EXPECT_EQ(request.target + "|" + request.parameters + "|" + request.folder, c.Shell);
        }
    }
}

TEST_F(FavouriteTableTest, NetworkMissingAndNegativeIdsLaunchNothing) {
    const auto network = Add({{"Tipo", Variant(4)}, {"mValor", Variant("/x")}, {"fRed", Variant(true)}});
    Favourites->Locate("IdRegistro", Variant(network), {});
    Favourites->Edit();
    Favourites->FieldByName("fRed")->SetAsBoolean(true);
    Favourites->Post();
    // The table holds a single row, so network + 100 matches nothing, and -1 is the tag that items
    // of the disabled menu carry. IndFecha is an order under which a successful launch would ask
    // for a rebuild.
    for (std::int32_t id : {network, network + 100, -1}) EXPECT_FALSE(LaunchFavourite(*Favourites, id, "IndFecha", Services()));
    EXPECT_TRUE(Shell.Requests.empty());
    ASSERT_TRUE(Favourites->Locate("IdRegistro", Variant(network), {}));
    // A refused launch must not count as an access.
    EXPECT_EQ(Favourites->FieldByName("NumAccesos")->AsInteger(), 0);
}

// The menu as the main window carries it: built from the table, launching,
// re-sorting and stored with its order.
TEST_F(FavouriteTableTest, TheMainMenuLaunchesAndReordersItsFavourites) {
    TScriptedBoxes boxes;
    TComunScope common{boxes};
    // 3 is the stored value for IndAccesos. It is set before the menu is built, so that the first
    // listing is already in that order.
    Comun::Options().FavouritesOrder = 3;
    Add({{"Tipo", Variant(4)}, {"sDescripcion", Variant("Zèbre")}, {"mValor", Variant("/z.odt")}});
    const auto second = Add({{"Tipo", Variant(4)}, {"sDescripcion", Variant("Abeille")}, {"mValor", Variant("/a.odt")}});
    notes::TFavouritesMenu::TServices services;
    services.Launch = Services();
    int changes = 0;
    services.MenuChanged = [&changes] { ++changes; };
    notes::TFavouritesMenu favourites(*Favourites, nullptr, services);
    QMenu host;
    favourites.InitFavouritesMenu(&host);
    EXPECT_EQ(favourites.OrderIndex(), "IndAccesos");
    // The sub-menu is looked up again on every call, because a rebuild may replace it and a kept
    // pointer could then dangle.
    const auto documents = [&host] {
        for (QAction* action : host.actions())
            if (action->objectName() == "OpcFavDocumentos") return action->menu();
        return static_cast<QMenu*>(nullptr);
    };
    const auto captions = [](QMenu* menu) {
        QStringList texts;
        for (QAction* action : menu->actions()) texts << action->text();
        return texts;
    };
    ASSERT_NE(documents(), nullptr);
    // Neither favourite has been launched, so their access keys tie at 0 and they appear in the
    // order they were added, not by name.
    EXPECT_EQ(captions(documents()), (QStringList{"Zèbre", "Abeille"}));
    // Without the favourites window and editor, their commands are disabled.
    EXPECT_FALSE(host.actions()[0]->isEnabled());

    // Action 1 is "Abeille". Its access key drops from 0 to -1, which moves it ahead of "Zèbre"
    // when the menu is rebuilt.
    documents()->actions()[1]->trigger();
    ASSERT_EQ(Shell.Requests.size(), 1u);
    EXPECT_EQ(Shell.Requests[0].target, "/a.odt");
    EXPECT_EQ(captions(documents()), (QStringList{"Abeille", "Zèbre"})) << "the most used comes first";
    ASSERT_TRUE(Favourites->Locate("IdRegistro", Variant(second), {}));
    EXPECT_EQ(Favourites->FieldByName("NumAccesos")->AsInteger(), 1);

    QMenu* order = host.actions()[2]->menu();
    ASSERT_NE(order, nullptr);
    EXPECT_EQ(host.actions()[2]->text(), "Trier les favoris (accès)");
    // The first entry sorts by name. The option becomes 1, and the caption of the parent item has
    // to follow.
    order->actions()[0]->trigger();
    EXPECT_EQ(Comun::Options().FavouritesOrder, 1);
    EXPECT_EQ(host.actions()[2]->text(), "Trier les favoris (nom)");
    // The menu is reached through host again and not through order, which may no longer be the
    // current one after the change.
    EXPECT_TRUE(host.actions()[2]->menu()->actions()[0]->isChecked());
    EXPECT_EQ(captions(documents()), (QStringList{"Abeille", "Zèbre"}));
    // A lower bound, so extra notifications while the menu is rebuilt do not fail the test.
    EXPECT_GE(changes, 3);
}

TEST_F(FavouriteTableTest, GroupIdsCountWithinAKindAndADeletedGroupReleasesItsFavourites) {
    auto groups = Table("BdFavoritosGrupos");
    groups->Open();
    EXPECT_EQ(NextGroupId(*groups, 6), 1);
    // IdGrupoAnt gets the same value as IdGrupo.
    const auto addGroup = [&](int kind, int id) {
        groups->Append();
        groups->FieldByName("Tipo")->SetAsInteger(kind);
        groups->FieldByName("Grupo")->SetAsString("G" + std::to_string(id));
        groups->FieldByName("IdGrupo")->SetAsInteger(id);
        groups->FieldByName("IdGrupoAnt")->SetAsInteger(id);
        groups->Post();
    };
    addGroup(6, 1);
    addGroup(6, 3);
    addGroup(2, 7);
    // The next id is the highest of the kind plus one and gaps are not filled: 1 and 3 give 4, not
    // 2. The 7 of kind 2 does not affect kind 6, and a kind without groups starts at 1.
    EXPECT_EQ(NextGroupId(*groups, 6), 4);
    EXPECT_EQ(NextGroupId(*groups, 2), 8);
    EXPECT_EQ(NextGroupId(*groups, 5), 1);

    // Only the first row matches both kind and group. The second has the same group number under
    // another kind, the third the same kind in another group, so ignoring either condition would
    // release a row too many.
    const auto inGroup = Add({{"Tipo", Variant(6)}, {"pGrupo", Variant(3)}, {"sDescripcion", Variant("a")}});
    const auto otherKind = Add({{"Tipo", Variant(2)}, {"pGrupo", Variant(3)}, {"sDescripcion", Variant("b")}});
    const auto otherGroup = Add({{"Tipo", Variant(6)}, {"pGrupo", Variant(1)}, {"sDescripcion", Variant("c")}});
    EXPECT_EQ(ReleaseGroupFavourites(*Favourites, 6, 3), 1);
    // Maps an empty field to -1, so that a released favourite can be told from one whose group is
    // stored as 0.
    const auto group = [&](std::int32_t id) {
        Favourites->Locate("IdRegistro", Variant(id), {});
        const TField& field = *Favourites->FieldByName("pGrupo");
        return field.IsNull() ? -1 : field.AsInteger();
    };
    EXPECT_EQ(group(inGroup), -1);
    EXPECT_EQ(group(otherKind), 3);
    EXPECT_EQ(group(otherGroup), 1);
}

}  // namespace
}  // namespace vesora::testing
