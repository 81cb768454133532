// The contacts window's rules without a display: orders, where-clause, the
// shown group tree, saved state, information pages and their marks, the
// communicate menus and the confidential-access guard.
#include <gtest/gtest.h>

#include <map>

#include "foundation/options/option_record.h"
#include "modules/contacts/communicate_menus.h"
#include "modules/contacts/confidential_access.h"
#include "modules/contacts/contact_filters.h"
#include "modules/contacts/info_pages.h"
#include "modules/contacts/saved_state.h"
#include "shell/filter_rules.h"

namespace vesora::Direcciones {
namespace {

// A contact as a map of field texts; memos hold rows of cells.
class TFakeContact : public TContactRecord {
public:
    // A key left out reads as an empty text through Text, so a test lists just the fields it
    // needs.
    std::map<std::string, std::string> Fields;
    // A key present here decides Filled for that field, whatever Fields holds under the same name.
    std::map<std::string, std::vector<std::vector<std::string>>> Memos;
    // Captions by field name; a field without one shows its own name, which is why EdgeContacts
    // expects "sMovilPers: 07".
    std::map<std::string, std::string> Labels;
    bool Spreadsheet = false;

    // A missing field and an empty one cannot be told apart: both give an empty text.
    std::string Text(const std::string& field) const override {
        auto found = Fields.find(field);
        return found != Fields.end() ? found->second : "";
    }
    // Memos come first: a memo is filled as soon as it has one row, even a row of empty cells. For
    // plain texts "0" and "False" count as empty, so a NumHistoriales of "0" marks no history
    // while "3" does.
    bool Filled(const std::string& field) const override {
        if (Memos.count(field) > 0) return !Memos.at(field).empty();
        const std::string text = Text(field);
        return !text.empty() && text != "0" && text != "False";
    }
    std::string Label(const std::string& field) const override {
        auto found = Labels.find(field);
        return found != Labels.end() ? found->second : field;
    }
    // Rows count from 1, so row 1 is element 0 of the vector. Row 0 or a row past the last gives
    // an empty row instead of failing. The unnamed number is ignored, so a row comes back with as
    // many cells as the test wrote.
    std::vector<std::string> MemoRow(const std::string& field, int, int row) const override {
        auto found = Memos.find(field);
        if (found == Memos.end() || row < 1 || row > static_cast<int>(found->second.size())) return {};
        return found->second[row - 1];
    }
    bool HasSpreadsheet() const override { return Spreadsheet; }
};

// --- Orders and where-clause ---------------------------------------------------------------------------

TEST(ContactOrders, SevenStepsComeBackAndOnlyOrderingColumnsOrder) {
    int code = 0;
    // Starts at 0 and takes kOrderCount steps, each fed with the result of the last; a full cycle
    // must end where it began.
    for (int step = 0; step < kOrderCount; ++step) code = NextOrder(code);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(NextOrder(42), 0) << "a damaged code starts over";
    // Column number to order code. The two differ after the first column: column 4 is order 2 and
    // column 7 is order 4, the same pairs the window test reaches by clicking titles.
    const std::map<int, int> ordering = {{0, 0}, {2, 1}, {4, 2}, {6, 3}, {7, 4}, {8, 5}, {10, 6}};
    // Goes through 40 columns so that those missing from the map are checked to give -1, and for
    // the seven in the map OrderColumnId must lead back to the same column.
    for (int column = 0; column < 40; ++column) {
        auto found = ordering.find(column);
        EXPECT_EQ(OrderOfColumn(column), found != ordering.end() ? found->second : -1) << "column " << column;
        if (found != ordering.end()) {
            EXPECT_EQ(OrderColumnId(found->second), column);
        }
    }
    EXPECT_EQ(OrderOfColumn(3), -1) << "OCUPACION orders nothing";
}

TEST(ContactWhereClause, PartsComeInTheirOrderJoinedByAnd) {
    // The two flags choose how the category tests combine: neither joins them with OR, the first
    // joins them with AND, and the second wraps the condition in "not". Category 3 is the third
    // character of ATRIBUTOS, counted from 1, as SQL's SUBSTRING counts.
    const std::string cats = PedirFiltro::BuildCategoryCondition({3, 12}, false, false);
    const std::string allCats = PedirFiltro::BuildCategoryCondition({3, 12}, true, false);
    const std::string notCats = PedirFiltro::BuildCategoryCondition({3}, false, true);
    struct TCase {
        TContactFilters Filters;
        std::string Expected;
    };
    // A type index of 0 is a real filter, so an unset index must be something else; 7 is no known
    // type and adds nothing. The parts follow a fixed order: type, typed condition, categories,
    // emergency. The typed condition goes in as written, without parentheses of its own, and a
    // missing part leaves no stray "and".
    const TCase cases[] = {
        {{}, ""},
        {{.TypeIndex = 0}, "(pTipoContacto = 0)"},
        {{.TypeIndex = 7}, ""},
        {{.Condition = "Upper(Nombre) like '%AT&T%'"}, "Upper(Nombre) like '%AT&T%'"},
        {{.Emergency = true}, "(fEmergencia = True)"},
        {{.TypeIndex = 2, .Condition = "X = 1", .Emergency = true}, "(pTipoContacto = 2) and X = 1 and (fEmergencia = True)"},
        {{.TypeIndex = 2, .Emergency = true}, "(pTipoContacto = 2) and (fEmergencia = True)"},
        {{.TypeIndex = 3, .Condition = "A", .Categories = cats, .Emergency = true},
         "(pTipoContacto = 3) and A and " + cats + " and (fEmergencia = True)"},
        {{.Categories = cats}, "(SUBSTRING(ATRIBUTOS FROM 3 FOR 1) = '1' OR SUBSTRING(ATRIBUTOS FROM 12 FOR 1) = '1')"},
        {{.Categories = allCats}, "(SUBSTRING(ATRIBUTOS FROM 3 FOR 1) = '1' AND SUBSTRING(ATRIBUTOS FROM 12 FOR 1) = '1')"},
        {{.Categories = notCats}, "(not (SUBSTRING(ATRIBUTOS FROM 3 FOR 1) = '1'))"},
    };
    for (const TCase& c : cases) EXPECT_EQ(c.Filters.BuildWhereClause(), c.Expected);
}

// --- Group tree --------------------------------------------------------------------------------------

TEST(GroupTree, EveryGroupShowsOnceAndOrphansAndCyclesHangAtTheRoot) {
    // 1 Travail > 3 Amis; 2 Famille > 4 Amis; 5 under a deleted 99; 6 <-> 7 a cycle; 8 under 6.
    TGroupTree tree({{.IdGrupo = 1, .Grupo = "Travail"},
                     {.IdGrupo = 2, .Grupo = "famille"},
                     {.IdGrupo = 3, .Grupo = "Amis", .Parent = 1},
                     {.IdGrupo = 4, .Grupo = "Amis", .Parent = 2},
                     {.IdGrupo = 5, .Grupo = "Orphelin", .Parent = 99},
                     {.IdGrupo = 6, .Grupo = "Boucle A", .Parent = 7},
                     {.IdGrupo = 7, .Grupo = "Boucle B", .Parent = 6},
                     {.IdGrupo = 8, .Grupo = "Sous boucle", .Parent = 6}},
                    false);
    // The names must come sorted without regard to case: "famille" stands between "Boucle B" and
    // "Orphelin", where a plain byte comparison would put it last. Both members of the cycle 6 and
    // 7 become roots, as does 5, whose parent does not exist.
    std::vector<std::string> roots;
    for (int index : tree.Roots()) roots.push_back(tree.All()[index].Row.Grupo);
    EXPECT_EQ(roots, (std::vector<std::string>{"Boucle A", "Boucle B", "famille", "Orphelin", "Travail"}));
    // ShownParent is a position in All(), not a group id, so it is compared with IndexOf of the
    // parent. The two groups "Amis" share a name and are told apart by their ids 3 and 4.
    EXPECT_EQ(tree.All()[tree.IndexOf(3)].ShownParent, tree.IndexOf(1));
    EXPECT_EQ(tree.All()[tree.IndexOf(4)].ShownParent, tree.IndexOf(2));
    // Group 8 keeps its place under 6 although 6 itself was moved to the root to break the cycle.
    EXPECT_EQ(tree.All()[tree.IndexOf(8)].ShownParent, tree.IndexOf(6));
    // Eight rows in, eight nodes out: the cycle neither loses a group nor shows one twice.
    EXPECT_EQ(tree.Nodes().size(), 8u);
}

TEST(GroupTree, NegativeIconsFollowTheParentIconOption) {
    // A negative icon means "take the parent's" when the option is on, and otherwise its absolute
    // value. Group 3 hangs under 2, which hangs under 1, so the parent's icon has to pass down two
    // levels.
    const std::vector<TGroupRow> rows = {{.IdGrupo = 1, .Grupo = "A", .IndIcono = 3},
                                         {.IdGrupo = 2, .Grupo = "B", .Parent = 1, .IndIcono = -4},
                                         {.IdGrupo = 3, .Grupo = "C", .Parent = 2, .IndIcono = -5},
                                         {.IdGrupo = 4, .Grupo = "D", .IndIcono = -6}};
    const TGroupTree withParent(rows, true);
    const TGroupTree without(rows, false);
    struct TCase {
        int Id, WithParent, Without;
    };
    // With the option on, 2 takes image 3 from group 1 and 3 takes it through 2; without it they
    // show 4 and 5. Group 4 has no parent to ask, so -6 gives 6 in both trees.
    for (const TCase& c : {TCase{1, 3, 3}, TCase{2, 3, 4}, TCase{3, 3, 5}, TCase{4, 6, 6}}) {
        EXPECT_EQ(withParent.All()[withParent.IndexOf(c.Id)].Image, c.WithParent) << c.Id;
        EXPECT_EQ(without.All()[without.IndexOf(c.Id)].Image, c.Without) << c.Id;
    }
}

TEST(GroupFilter, SingleGroupOrSubtreeOrNone) {
    // Stands in for the lookup of a group's descendants; the recognisable ",9" shows that its text
    // is taken over unchanged.
    const auto subtree = [](int id) { return "pGrupo in (" + std::to_string(id) + ",9)"; };
    EXPECT_EQ(GroupFilterText(4, false, subtree), "(pGrupo = 4)");
    EXPECT_EQ(GroupFilterText(4, true, subtree), "pGrupo in (4,9)");
    // Id 0 still makes a filter; it is the -1 below that means no group chosen and gives an empty
    // text, even with the subtree asked for.
    EXPECT_EQ(GroupFilterText(0, false, subtree), "(pGrupo = 0)");
    EXPECT_EQ(GroupFilterText(-1, true, subtree), "");
}

// --- Saved state ---------------------------------------------------------------------------------------

TEST(SavedState, ValuesOutsideTheirRangesTakeTheDefaults) {
    struct TCase {
        const char* Name;
        std::uint8_t Order, Page, SubPage;
        std::uint16_t Height, Width;
        TContactsWindowState Expected;
    };
    // Each value is judged on its own, so one bad value leaves the others as saved. Order 7 is the
    // first past the seven orders 0 to 6. The height 0xFFF0 is -16 when read as a signed 16-bit
    // number. A sub-page depends on its page: 5 is kept on page 2, while 2 on page 5 and 1 on page
    // 6 fall back to 0.
    const TCase cases[] = {
        {"all good", 4, 2, 5, 300, 200, {.Order = 4, .Page = 2, .SubPage = 5, .InfoHeight = 300, .GroupsVisible = false, .GroupsWidth = 200}},
        {"order 7", 7, 1, 0, 300, 200, {.Order = 0, .Page = 1, .InfoHeight = 300, .GroupsVisible = false, .GroupsWidth = 200}},
        {"page 16", 1, 16, 0, 300, 200, {.Order = 1, .Page = 0, .InfoHeight = 300, .GroupsVisible = false, .GroupsWidth = 200}},
        {"sub-page past its control", 1, 5, 2, 300, 200, {.Order = 1, .Page = 5, .SubPage = 0, .InfoHeight = 300, .GroupsVisible = false, .GroupsWidth = 200}},
        {"sub-page on a page without", 1, 6, 1, 300, 200, {.Order = 1, .Page = 6, .SubPage = 0, .InfoHeight = 300, .GroupsVisible = false, .GroupsWidth = 200}},
        {"negative height", 1, 1, 0, 0xFFF0, 200, {.Order = 1, .Page = 1, .InfoHeight = 0, .GroupsVisible = false, .GroupsWidth = 200}},
        {"oversized width", 1, 1, 0, 300, 30000, {.Order = 1, .Page = 1, .InfoHeight = 300, .GroupsVisible = false, .GroupsWidth = 0}},
    };
    for (const TCase& c : cases) {
        TOptionRecord options;
        // The option and the saved mark of 255 are both needed for the record to be read at all;
        // without either, every case would just return the defaults.
        options.chbParamVentanas = true;
        options.ContactsSaved = 255;
        options.ContactsOrder = c.Order;
        options.ContactsPage = c.Page;
        options.ContactsSubPage = c.SubPage;
        options.ContactsInfoHeight = c.Height;
        options.ContactsGroupsWidth = c.Width;
        // The default is a visible group list, so a hidden one shows that the value really came
        // from the record.
        options.ContactsGroupsVisible = false;
        const TContactsWindowState got = ReadSavedState(options);
        EXPECT_EQ(got.Order, c.Expected.Order) << c.Name;
        EXPECT_EQ(got.Page, c.Expected.Page) << c.Name;
        EXPECT_EQ(got.SubPage, c.Expected.SubPage) << c.Name;
        EXPECT_EQ(got.InfoHeight, c.Expected.InfoHeight) << c.Name;
        EXPECT_EQ(got.GroupsWidth, c.Expected.GroupsWidth) << c.Name;
        EXPECT_EQ(got.GroupsVisible, c.Expected.GroupsVisible) << c.Name;
    }
}

TEST(SavedState, IgnoredWithTheOptionOffOrNeverSavedAndWrittenBackWhole) {
    TOptionRecord options;
    WriteSavedState(options, {.Order = 5, .Page = 4, .SubPage = 3, .InfoHeight = 210, .GroupsVisible = false, .GroupsWidth = 180});
    // Writing sets the mark itself; the caller does not have to.
    EXPECT_EQ(options.ContactsSaved, 255);
    // Switching the option off hides the saved values without erasing them: the same record read
    // again with the option on gives them all back.
    options.chbParamVentanas = false;
    const TContactsWindowState off = ReadSavedState(options);
    EXPECT_EQ(off.Order, 0);
    EXPECT_EQ(off.Page, 0);
    EXPECT_TRUE(off.GroupsVisible);
    options.chbParamVentanas = true;
    const TContactsWindowState on = ReadSavedState(options);
    EXPECT_EQ(on.Order, 5);
    EXPECT_EQ(on.Page, 4);
    EXPECT_EQ(on.SubPage, 3);
    EXPECT_EQ(on.InfoHeight, 210);
    EXPECT_FALSE(on.GroupsVisible);
    EXPECT_EQ(on.GroupsWidth, 180);
    // With the mark cleared, the order 5 still stored in the record is ignored and the default 0
    // comes back.
    options.ContactsSaved = 0;
    EXPECT_EQ(ReadSavedState(options).Order, 0);
}

// --- Information pages ---------------------------------------------------------------------------------

TEST(InfoPages, TabsFollowTheTypeAndKeepAStillVisibleSubPage) {
    struct TCase {
        int Type, Previous;
        bool Empresa, Contactos, Profesional;
        int Active;
    };
    // Type 0 shows the company and contact tabs, and the other types here, -1 included, show the
    // professional tab instead. The previous tab stays active while it is still visible, as gpWebs
    // and gpTelefonos are; if it went away, the first tab of the new set takes over, gpEmpresa or
    // gpProfesional.
    const TCase cases[] = {
        {0, gpContactos, true, true, false, gpContactos},
        {1, gpContactos, false, false, true, gpProfesional},
        {2, gpEmpresa, false, false, true, gpProfesional},
        {0, gpProfesional, true, true, false, gpEmpresa},
        {3, gpWebs, false, false, true, gpWebs},
        {-1, gpTelefonos, false, false, true, gpTelefonos},
    };
    for (const TCase& c : cases) {
        const TGeneral2Tabs tabs = General2TabsFor(c.Type, c.Previous);
        EXPECT_EQ(tabs.Empresa, c.Empresa) << c.Type << "/" << c.Previous;
        EXPECT_EQ(tabs.Contactos, c.Contactos);
        EXPECT_EQ(tabs.Profesional, c.Profesional);
        EXPECT_EQ(tabs.Active, c.Active) << c.Type << "/" << c.Previous;
    }
}

TEST(InfoPages, NingunaCollapsesAndAnotherPageRestores) {
    TInfoPanel panel{.Page = ipGeneral, .Height = 240};
    // Collapsing sets the height to 0 but the panel has to remember 240, which the next page
    // brings back.
    panel.Select(ipNinguna);
    EXPECT_EQ(panel.Height, 0);
    EXPECT_FALSE(panel.SplitterVisible());
    // -1 asks for the page after the current one; from ipNinguna, the last, that wraps round to
    // ipTodos.
    panel.Select(-1);
    EXPECT_EQ(panel.Page, ipTodos) << "the page after the last is the first";
    EXPECT_EQ(panel.Height, 240);
    panel.Select(ipNinguna);
    // The second collapse starts from a height of 0. Were that stored as the height to restore,
    // the panel would come back with no height on the next page.
    panel.Select(ipNinguna);
    panel.Select(ipNotas);
    EXPECT_EQ(panel.Height, 240) << "collapsing twice keeps the height";
    // A number past the last page is not stored as it is: from ipNotas the panel lands on
    // ipNotasBolsillo.
    panel.Select(99);
    EXPECT_EQ(panel.Page, ipNotasBolsillo);
}

TEST(InfoPages, MarksFollowTheFilledFields) {
    struct TCase {
        const char* Name;
        std::map<std::string, std::string> Fields;
        std::map<std::string, std::vector<std::vector<std::string>>> Memos;
        std::string Categories;
        std::vector<int> Pages;  // marked pages
    };
    // One character per category, 256 in all, and '0' for a category the contact is not in.
    const std::string noCategory(256, '0');
    std::string oneCategory = noCategory;
    // Index 41 is the character of category 42, since the categories count from 1.
    oneCategory[41] = '1';
    // The type decides which fields count, because it decides which tabs show. Puesto marks the
    // second general page for a company of type 0 but not for type 1, and Empresa marks it for
    // type 2. Expected pages are listed in ascending order, the order in which the loop below
    // collects them.
    const TCase cases[] = {
        {"empty person", {{"pTipoContacto", "1"}}, {}, noCategory, {}},
        {"main phone", {{"pTipoContacto", "1"}, {"TELEFONO", "01 23"}}, {}, noCategory, {ipGeneral}},
        {"company post", {{"pTipoContacto", "0"}, {"Puesto", "Direction"}}, {}, noCategory, {ipGeneral2}},
        {"person's post is not shown", {{"pTipoContacto", "1"}, {"Puesto", "Direction"}}, {}, noCategory, {}},
        {"company emergency", {{"pTipoContacto", "0"}, {"FEMERGENCIA", "True"}}, {}, noCategory, {ipGeneral2}},
        {"person's company", {{"pTipoContacto", "2"}, {"Empresa", "ACME"}}, {}, noCategory, {ipGeneral2}},
        {"birthday", {{"pTipoContacto", "2"}, {"FECHANACIM", "01/02/1990"}}, {}, noCategory, {ipPersonal2}},
        {"bank rows", {{"pTipoContacto", "2"}}, {{"mBancos", {{"Banque", "x"}}}}, noCategory, {ipSeguridad}},
        {"category", {{"pTipoContacto", "2"}}, {}, oneCategory, {ipCategorias}},
        {"no history", {{"pTipoContacto", "2"}, {"NumHistoriales", "0"}}, {}, noCategory, {}},
        {"history, notes, user field",
         {{"pTipoContacto", "2"}, {"NumHistoriales", "3"}, {"Notas", "n"}, {"mCampoUsuario10", "u"}},
         {},
         noCategory,
         {ipNotas, ipCamposUsuario, ipHistorial}},
    };
    for (const TCase& c : cases) {
        // A new contact for each case keeps the fields and memos of one from marking pages in the
        // next.
        TFakeContact contact;
        contact.Fields = c.Fields;
        contact.Memos = c.Memos;
        const TPageMarks marks = MarkFilledPages(contact, c.Categories);
        std::vector<int> marked;
        for (int page = 0; page < kInfoPageCount; ++page)
            if (marks.Pages[page]) marked.push_back(page);
        EXPECT_EQ(marked, c.Pages) << c.Name;
    }
    TFakeContact company;
    // The same Empresa that marks the page for a person marks neither tab here: for type 0 the
    // professional tab is hidden, and the company tab does not count this field.
    company.Fields = {{"pTipoContacto", "0"}, {"Empresa", "ACME"}};
    const TPageMarks marks = MarkFilledPages(company, noCategory);
    EXPECT_FALSE(marks.General2[gpProfesional]) << "the hidden tab is never marked";
    EXPECT_FALSE(marks.General2[gpEmpresa]);
}

TEST(InfoPages, OnlyTheFourKnownTypesHaveAnIcon) {
    struct TCase {
        const char* Text;
        bool Icon;
        int Type;
    };
    // The whole text has to be one digit from 0 to 3: "12" is refused, not read as 1. A refused
    // text leaves the type at 0, so the returned flag is what tells it from a real type 0.
    for (const TCase& c : {TCase{"0", true, 0}, TCase{"3", true, 3}, TCase{"4", false, 0}, TCase{"-1", false, 0},
                           TCase{"", false, 0}, TCase{"12", false, 0}, TCase{"x", false, 0}}) {
        int type = 0;
        EXPECT_EQ(HasTypeIcon(c.Text, &type), c.Icon) << c.Text;
        EXPECT_EQ(type, c.Type) << c.Text;
    }
}

TEST(InfoPages, PhotosFitTheCellFromItsTopLeftCorner) {
    struct TCase {
        int CellW, CellH, PicW, PicH, W, H;
    };
    // The smaller of the two ratios scales both sides, so the whole picture fits and keeps its
    // proportions. For 400 x 200 in 220 x 150 the ratios are 0.55 and 0.75, which gives 220 x 110.
    // A picture smaller than its cell is enlarged, as 2 x 1 becomes 5 x 2.
    const TCase cases[] = {
        {220, 150, 400, 200, 220, 110},  // wide: the cell's width
        {220, 150, 200, 400, 75, 150},   // tall: the cell's height
        {220, 150, 220, 150, 220, 150},
        {5, 100, 2, 1, 5, 2},            // 2.5 rounds to even
        {7, 100, 2, 1, 7, 4},            // 3.5 rounds to even
        {220, 150, 0, 10, 0, 0},         // no picture
    };
    for (const TCase& c : cases) {
        const TPhotoSize size = PhotoFit(c.CellW, c.CellH, c.PicW, c.PicH);
        EXPECT_EQ(size.Width, c.W) << c.CellW << "x" << c.CellH << " " << c.PicW << "x" << c.PicH;
        EXPECT_EQ(size.Height, c.H) << c.CellW << "x" << c.CellH << " " << c.PicW << "x" << c.PicH;
    }
}

// --- Communicate menus --------------------------------------------------------------------------------

std::vector<std::string> Captions(const TSubmenu& submenu) {
    // A separator is written as "-", so one comparison checks the captions and the place of the
    // dividing line together.
    std::vector<std::string> captions;
    for (const TMenuEntry& entry : submenu.Entries) captions.push_back(entry.Separator ? "-" : entry.Caption);
    return captions;
}

TEST(CommunicateMenus, EntriesFromFieldsAndRowsInTheirOrder) {
    TFakeContact c;
    c.Labels = {{"TELEFONO", "Téléphone 1"}, {"MOVIL", "Portable"}, {"sMovilPers", "Portable personnel"}};
    c.Fields = {{"TELEFONO", "01 40"}, {"MOVIL", "06 11"}, {"sEmailPpal", "a@b.fr"}, {"sMovilPers", "07 22"}};
    // The cells used are the name first, then from the third on the phone, its extension, the
    // mobile and the e-mail. The second row has no name, so its caption is the number alone.
    c.Memos["mContactos"] = {{"Paul", "Chef", "01 50", "12", "06 33", "paul@x.fr"}, {"", "", "01 51", "", "", ""}};
    // A row is a name, a number and an extension. "Vide" has an extension but no number, so it
    // must give no entry.
    c.Memos["mTelefonos"] = {{"Bureau", "01 60", "7"}, {"", "01 61", ""}, {"Vide", "", "3"}};
    c.Memos["mTelefonosPers"] = {{"Maison", "01 70"}};
    c.Memos["meMail"] = {{"Travail", "t@x.fr"}};
    c.Memos["mPasswords"] = {{"Banque", "https://banque.fr", "u", "p", "q"}, {"", "https://b2.fr", "", "", ""}};
    const TCommunicateMenus menus = BuildCommunicateMenus(&c, 17);
    EXPECT_EQ(menus.Tag, 17);
    EXPECT_TRUE(menus.SmsEnabled);
    // The main fields come first, then all phones of the contact rows before their mobiles, then
    // the phone list. The separator divides these from the personal numbers.
    EXPECT_EQ(Captions(menus.Submenus[smPhones]),
              (std::vector<std::string>{"Téléphone 1: 01 40", "Portable: 06 11", "Paul: 01 50 - 12", "01 51",
                                        "Paul: 06 33", "Bureau: 01 60 - 7", "01 61", "-",
                                        "Portable personnel: 07 22", "Maison: 01 70"}));
    // Entry 5 is "Bureau: 01 60 - 7", whose caption carries an extension that the value must leave
    // out.
    const TMenuEntry& withExtension = menus.Submenus[smPhones].Entries[5];
    EXPECT_EQ(withExtension.Value, "01 60") << "the call takes the number alone";
    EXPECT_EQ(withExtension.Image, kImagePhone);
    EXPECT_EQ(menus.Submenus[smPhones].Entries[1].Image, kImageMobile);
    // No personal address follows, yet the separator stays at the end because there are entries
    // before it.
    EXPECT_EQ(Captions(menus.Submenus[smEmails]),
              (std::vector<std::string>{"Email: a@b.fr", "Paul: paul@x.fr", "Travail: t@x.fr", "-"}));
    EXPECT_FALSE(menus.Submenus[smWebs].Enabled) << "a lone separator is cleared";
    EXPECT_TRUE(menus.Submenus[smWebs].Entries.empty());
    // The user and password cells of the rows must not reach the captions; the name and the
    // address are all that shows.
    EXPECT_EQ(Captions(menus.Submenus[smPasswords]),
              (std::vector<std::string>{"Banque: https://banque.fr", "https://b2.fr"}));
    EXPECT_EQ(menus.Submenus[smPasswords].Entries[0].Image, kImageProtectedWeb);
}

TEST(CommunicateMenus, EdgeContacts) {
    TFakeContact onlyPersonalMobile;
    onlyPersonalMobile.Fields = {{"sMovilPers", "07"}};
    auto menus = BuildCommunicateMenus(&onlyPersonalMobile, 1);
    // Here the separator comes first, since nothing precedes the personal part, and a single
    // personal entry is enough to keep it.
    EXPECT_EQ(Captions(menus.Submenus[smPhones]), (std::vector<std::string>{"-", "sMovilPers: 07"}));
    // A personal mobile alone does not enable text messages; the contact in the test above had
    // MOVIL and a row's mobile as well.
    EXPECT_FALSE(menus.SmsEnabled);

    TFakeContact onlyMainPhone;
    onlyMainPhone.Fields = {{"TELEFONO", "01"}};
    menus = BuildCommunicateMenus(&onlyMainPhone, 2);
    EXPECT_EQ(Captions(menus.Submenus[smPhones]), (std::vector<std::string>{"TELEFONO: 01", "-"}));
    EXPECT_TRUE(menus.Submenus[smPhones].Enabled);

    TFakeContact longWeb;
    const std::string comment = std::string(84, 'c') + "é";  // 85 characters, the last one two bytes
    longWeb.Memos["mWeb"] = {{comment, "https://exemple.fr"}};
    menus = BuildCommunicateMenus(&longWeb, 3);
    const TMenuEntry& entry = menus.Submenus[smWebs].Entries[0];
    // The caption is the comment joined to the address, cut to 80 characters and followed by "
    // ...". The value below keeps the whole address, so the cut affects the display alone.
    EXPECT_EQ(entry.Caption, std::string(80, 'c') + " ...");
    EXPECT_EQ(entry.Value, "https://exemple.fr");

    // Having no current contact is a valid call: every submenu comes back disabled and nothing has
    // to be checked by the caller first.
    const TCommunicateMenus none = BuildCommunicateMenus(nullptr, 0);
    for (const TSubmenu& submenu : none.Submenus) EXPECT_FALSE(submenu.Enabled);
    EXPECT_FALSE(none.SmsEnabled);
    EXPECT_FALSE(none.EmailListedEnabled);
    EXPECT_EQ(none.Tag, 0);
}

TEST(CommunicateMenus, CaptionsCutOnWholeCharactersAndShowAmpersands) {
    // Qt reads a single ampersand in a menu text as a shortcut mark and does not draw it; doubled,
    // it shows as one.
    EXPECT_EQ(MenuText("AT&T: 01"), "AT&&T: 01");
    EXPECT_EQ(CutCaption(std::string(80, 'x')), std::string(80, 'x'));
    // 81 characters in 83 bytes, as each "é" takes two in UTF-8. The cut counts characters, so the
    // 80th, an "é", stays whole; a cut at 80 bytes would split it.
    const std::string accented = std::string(79, 'x') + "éé";
    EXPECT_EQ(CutCaption(accented), std::string(79, 'x') + "é ...");
    // Every line ends with a line break, the last one too, while an empty list gives no text at
    // all rather than one empty line.
    EXPECT_EQ(ClipboardText({"M. Dupont", "1 rue"}), "M. Dupont\r\n1 rue\r\n");
    EXPECT_EQ(ClipboardText({}), "");
}

// --- Confidential access ---------------------------------------------------------------------------------

TEST(ConfidentialAccess, IdleMinutesDecideWhenToAskAgain) {
    TOptionRecord options;
    options.chbPasswordCampos = true;
    options.edMinutosClaveCampos = 10;
    int asked = 0;
    bool answer = true;
    // The notice is left empty because the password path must not reach it.
    const TConfidentialDialogs dialogs{.AskPassword = [&] { ++asked; return answer; }, .ShowNotice = {}};
    TConfidentialAccess access;
    // A TDateTime counts in days, so a minute is 1/1440 of one.
    const TDateTime minute = 1.0 / (24 * 60);
    const TDateTime t0 = 46000.5;
    access.Start(options, t0);
    EXPECT_TRUE(access.Confirm(options, t0, dialogs));
    EXPECT_EQ(asked, 1) << "the first access asks";
    // The access at 9.5 minutes passes without a question. The one at 19.6 comes 10.1 minutes
    // after it and 19.6 after the password, so it asks.
    EXPECT_TRUE(access.Confirm(options, t0 + 9.5 * minute, dialogs));
    EXPECT_EQ(asked, 1) << "within ten minutes";
    EXPECT_TRUE(access.Confirm(options, t0 + 19.6 * minute, dialogs));
    EXPECT_EQ(asked, 2) << "ten whole minutes after the last grant";
    answer = false;
    // 20.4 minutes after the last grant the password is asked and refused. One minute later it
    // must be asked again, which makes four questions; had the refusal counted as a grant, the
    // second call would have passed.
    EXPECT_FALSE(access.Confirm(options, t0 + 40 * minute, dialogs));
    EXPECT_FALSE(access.Confirm(options, t0 + 41 * minute, dialogs)) << "a refusal grants nothing";
    EXPECT_EQ(asked, 4);
    options.edMinutosClaveCampos = 0;  // damaged: ten minutes
    answer = true;
    // With 0 read as ten minutes, the call at 50 asks, and the one at 59, nine minutes later, does
    // not: one more question, five in all.
    EXPECT_TRUE(access.Confirm(options, t0 + 50 * minute, dialogs));
    EXPECT_TRUE(access.Confirm(options, t0 + 59 * minute, dialogs));
    EXPECT_EQ(asked, 5);

    // With a stored password and this function protected, Start itself counts as a grant at t0.
    // The Start at the top of the test had neither, so its first access asked.
    options.PasswordStored = true;
    options.clbPasswordFunciones[1] = true;
    access.Start(options, t0);
    EXPECT_TRUE(access.Confirm(options, t0 + minute, dialogs));
    EXPECT_EQ(asked, 5) << "the password given at opening counts";
}

TEST(ConfidentialAccess, WithoutProtectionTheNoticeDecidesUntilSwitchedOff) {
    TOptionRecord options;
    options.chbPasswordCampos = false;
    options.ShowConfidentialNotice = true;
    int shown = 0;
    bool edit = false;
    bool tick = false;
    // The notice gets the "show again" flag by pointer and may clear it; what it returns decides
    // the access.
    const TConfidentialDialogs dialogs{.AskPassword = {}, .ShowNotice = [&](bool* again) {
                                           ++shown;
                                           if (tick) *again = false;
                                           return edit;
                                       }};
    TConfidentialAccess access;
    EXPECT_FALSE(access.Confirm(options, 1, dialogs));
    edit = true;
    EXPECT_TRUE(access.Confirm(options, 1, dialogs));
    tick = true;
    edit = false;
    // Clearing the flag and answering no are separate results: this call refuses, and the option
    // it switched off takes effect from the next call.
    EXPECT_FALSE(access.Confirm(options, 1, dialogs)) << "the box hides later notices, this one still decides";
    EXPECT_FALSE(options.ShowConfidentialNotice);
    // With the notice switched off, access is granted without a box, so the count stays at three.
    EXPECT_TRUE(access.Confirm(options, 2, dialogs));
    EXPECT_EQ(shown, 3);
}

}  // namespace
}  // namespace vesora::Direcciones
