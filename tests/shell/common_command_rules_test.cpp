// The common commands' rules: where each action's message goes, the enable
// tables of the shared menus, the search keys, the links a document may
// open, the memo's delete and the print styles.
#include <gtest/gtest.h>

#include <QObject>
#include <algorithm>
#include <set>

#include "shell/app_messages.h"
#include "shell/common_command_rules.h"

namespace vesora {
namespace {

// Looks each action up by name, compares the message and its two parameters, then resolves the
// route's target against a set of windows. No message is sent; the receivers are compared as
// addresses.
TEST(CommandRouting, EveryActionReachesItsWindow) {
    // Plain QObjects are enough here, because the routing picks a pointer and the test checks
    // which one came back.
    QObject configWindow, moduleWindow, mainWindow, dialog;
    // With no window at all the target is null. The route itself is still found, so a caller must
    // be ready for a route without a receiver.
    const TCommandWindows none{};
    const TCommandWindows moduleOnly{.ActiveChild = &moduleWindow, .MainWindow = &mainWindow};
    // With a configuration window open the search goes there and not to the active module window.
    // AccVerListaGrupos still reaches the module window, so the two kinds of target must stay
    // distinct.
    const TCommandWindows configOpen{.CommandTargetForm = &configWindow,
                                     .ActiveChild = &moduleWindow,
                                     .MainWindow = &mainWindow};
    // The main window makes the active module window the command target.
    const TCommandWindows moduleIsTarget{.CommandTargetForm = &moduleWindow,
                                         .CommandTargetIsModuleWindow = true,
                                         .ActiveChild = &moduleWindow,
                                         .MainWindow = &mainWindow};
    // The tag sends the linked contact's edit command to the active form, here the dialog. The
    // visit command has the same windows and still goes to the module window, so the tag matters
    // for some targets and not for others.
    const TCommandWindows taggedMenu{.ActiveChild = &moduleWindow, .ActiveForm = &dialog,
                                     .LinkedContactMenuTagged = true};
    // One action may stand in several rows to show how its receiver moves with the open windows,
    // as AccBuscar does four times. AccInformes has no receiver while just a module window is
    // open: a configuration command does not fall back to the active child. AccCerrarFuncion
    // carries message number 0 but still resolves to a window.
    const struct {
        const char* action;
        int message;
        std::intptr_t wParam, lParam;
        // The rows refer to the window sets above and do not copy them, so those sets must be
        // declared first and live as long as the table.
        const TCommandWindows& windows;
        QObject* receiver;
    } cases[] = {
        {"AccBuscar", WM::kFindText, 0, 0, moduleOnly, &moduleWindow},
        {"AccBuscar", WM::kFindText, 0, 0, configOpen, &configWindow},
        {"AccBuscar", WM::kFindText, 0, 0, moduleIsTarget, &moduleWindow},
        {"AccBuscar", WM::kFindText, 0, 0, none, nullptr},
        {"AccRepBuscar", WM::kFindText, 1, 0, configOpen, &configWindow},
        {"AccLocalizar", WM::kLocateRecord, 0, 0, moduleOnly, &moduleWindow},
        {"AccEditar", WM::kConfigCommand, 1, 0, configOpen, &configWindow},
        {"AccEliminar", WM::kConfigCommand, 3, 0, configOpen, &configWindow},
        {"AccInformes", WM::kConfigCommand, 4, 0, moduleOnly, nullptr},
        {"AccOcultarListaGrupos", WM::kToggleGroupList, 0, 0, moduleOnly, &moduleWindow},
        {"AccCerrarFuncion", 0, 0, 0, moduleOnly, &moduleWindow},
        {"AccVerListaGrupos", WM::kToggleGroupList, 0, 0, configOpen, &moduleWindow},
        {"AccBorrarDisponibles", WM::kDeleteShownRecords, 0, 0, moduleOnly, &moduleWindow},
        {"AccEditarGrupos", WM::kContactGroups, 0, 0, moduleOnly, &mainWindow},
        {"AccEditarFichasGrupos", WM::kCardGroups, 0, 0, moduleOnly, &mainWindow},
        {"AccEditarHistorialGrupos", WM::kEditHistoryGroups, 0, 0, moduleOnly, &mainWindow},
        {"AccWebsSms", WM::kEditSmsGateways, 0, 0, moduleOnly, &mainWindow},
        {"AccEditarEventos", WM::kEditEventTypes, 0, 0, moduleOnly, &mainWindow},
        {"AccEditarGruposFavoritos", WM::kEditFavouriteGroups, 0, 0, moduleOnly, &mainWindow},
        {"AccImpExp", WM::kImportExportMenu, 1, 0, moduleOnly, &moduleWindow},
        {"AccExportarQel", WM::kImportExport, 1, 0, moduleOnly, &moduleWindow},
        {"AccExportarTexto", WM::kImportExport, 1, 1, moduleOnly, &moduleWindow},
        {"AccExportarHtml", WM::kImportExport, 1, 2, moduleOnly, &moduleWindow},
        {"AccImportarQel", WM::kImportExport, 0, 0, moduleOnly, &moduleWindow},
        {"AccImportarTexto", WM::kImportExport, 0, 1, none, nullptr},
        {"AccMenuOle", WM::kOleMenu, 0, 0, moduleOnly, &moduleWindow},
        {"AccVerOle", WM::kOleDocument, 1, 0, moduleOnly, &moduleWindow},
        {"AccEditarOle", WM::kOleDocument, 2, 0, moduleOnly, &moduleWindow},
        {"AccEliminarOle", WM::kOleDocument, 4, 0, moduleOnly, &moduleWindow},
        {"AccInsertarWord", WM::kOleDocument, 3, 1, moduleOnly, &moduleWindow},
        {"AccInsertarExcel", WM::kOleDocument, 3, 2, moduleOnly, &moduleWindow},
        {"AccInsertarOtro", WM::kOleDocument, 3, 0, moduleOnly, &moduleWindow},
        {"AccMenuEmail", WM::kEmailMenu, 1, 0, moduleOnly, &moduleWindow},
        {"AccEmailRegistroInfo", WM::kSendEmail, 0, 0, moduleOnly, &moduleWindow},
        {"AccEmailRegistroQel", WM::kSendEmail, 1, 0, moduleOnly, &moduleWindow},
        {"AccEmailRegistroTxt", WM::kSendEmail, 2, 0, moduleOnly, &moduleWindow},
        {"AccEmailRegistrosQel", WM::kSendEmail, 3, 0, moduleOnly, &moduleWindow},
        {"AccEmailRegistrosTxt", WM::kSendEmail, 4, 0, moduleOnly, &moduleWindow},
        {"AccAnadirFavoritos", WM::kFavouritesMenu, 0, 0, moduleOnly, &moduleWindow},
        {"AccAnadirRegFav", WM::kAddFavourite, 0, 0, moduleOnly, &moduleWindow},
        {"AccAnadirGrupoFav", WM::kAddFavourite, 1, 0, moduleOnly, &moduleWindow},
        {"AccHistorial", WM::kHistoryMenu, 1, 0, moduleOnly, &moduleWindow},
        {"AccBtnHistorial", WM::kHistoryMenu, 1, 0, moduleOnly, &moduleWindow},
        {"AccCrearHistorial", WM::kAddHistory, 0, 0, moduleOnly, &moduleWindow},
        {"AccEditarHistorial", WM::kShowHistory, 0, 0, moduleOnly, &moduleWindow},
        {"AccInformeHistorial", WM::kHistoryReport, 0, 0, moduleOnly, &moduleWindow},
        {"AccVerContactoAsociado", WM::kLinkedContact, 1, 0, moduleOnly, &moduleWindow},
        {"AccEditarContactoAsociado", WM::kLinkedContact, 2, 0, taggedMenu, &dialog},
        {"AccVisitarContactoAsociado", WM::kLinkedContact, 3, 0, taggedMenu, &moduleWindow},
    };
    // A set, because repeated actions must count once; otherwise the four AccBuscar rows could
    // hide routes that no row names.
    std::set<std::string_view> tested;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.action);
        const auto* route = FindCommandRoute(c.action);
        // A missing route ends the test here, since the next lines read through the pointer.
        ASSERT_NE(route, nullptr);
        EXPECT_EQ(route->Message, c.message);
        EXPECT_EQ(route->WParam, c.wParam);
        EXPECT_EQ(route->LParam, c.lParam);
        EXPECT_EQ(ResolveCommandTarget(route->Target, c.windows), c.receiver);
        // The name is taken from the route, so the views in the set point into the route table's
        // own text and the count is one of routes really found.
        tested.insert(route->Action);
    }
    // No route is left out of the table above.
    EXPECT_EQ(tested.size(), CommandRoutes().size());
    // This button does two things: it sends the history menu message and names a second action to
    // run afterwards.
    EXPECT_EQ(FindCommandRoute("AccBtnHistorial")->ThenRun, "AccEditarHistorial");
    // A name without a route answers null and not a default route, so callers must check before
    // they read it.
    EXPECT_EQ(FindCommandRoute("AccFiltrar"), nullptr);  // a carrier of sub-menus
}

// The letter matches in either case, but Ctrl has to be down with neither Shift nor Alt. An empty
// action means the key is not taken: Ctrl+H has no entry, and Ctrl+Shift+F stays free for others.
TEST(CommandRouting, SearchKeysNeedExactlyCtrl) {
    const struct {
        char key;
        bool ctrl, shift, alt;
        std::string_view action;
    } cases[] = {
        {'F', true, false, false, "AccBuscar"},    {'f', true, false, false, "AccBuscar"},
        {'R', true, false, false, "AccRepBuscar"}, {'L', true, false, false, "AccLocalizar"},
        {'F', true, true, false, ""},              {'F', true, false, true, ""},
        {'F', false, false, false, ""},            {'H', true, false, false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(1, c.key) + (c.shift ? " shift" : "") + (c.alt ? " alt" : ""));
        EXPECT_EQ(MatchSearchKey(c.key, c.ctrl, c.shift, c.alt, false), c.action);
    }
}

// Viewing, editing and deleting need a stored document and inserting needs its absence, so the two
// groups are never enabled together in these rows. Without a dataset or without records both are
// off.
TEST(CommonEnableRules, EmbeddedDocumentActionsFollowTheRecordsFlag) {
    // In the last row the flag is true but the field is said not to exist. The flag's value is
    // then ignored and the record counts as having no document, so inserting is offered.
    const struct {
        bool dataset, empty, hasFlag, flag;
        bool ver, insertar;
    } cases[] = {
        {false, false, false, false, false, false}, {true, true, true, true, false, false},
        {true, false, true, true, true, false},     {true, false, true, false, false, true},
        {true, false, false, true, false, true},
    };
    for (const auto& c : cases) {
        const auto states = OleActionStates(c.dataset, c.empty, c.hasFlag, c.flag);
        EXPECT_EQ(states.Ver, c.ver);
        EXPECT_EQ(states.Editar, c.ver);
        EXPECT_EQ(states.Eliminar, c.ver);
        EXPECT_EQ(states.Insertar, c.insertar);
    }
}

// Export needs records, import just an open dataset: an empty module must still be able to receive
// its first records. The text import depends further on the module's number, and of 1 to 6 it is
// on for 2, 5 and 6.
TEST(CommonEnableRules, ImportExportAndEmailByModuleAndEmptiness) {
    for (int module = 1; module <= 6; ++module) {
        SCOPED_TRACE(module);
        const auto states = ImportExportStates(true, false, module);
        EXPECT_TRUE(states.Export);
        EXPECT_TRUE(states.ImportQel);
        EXPECT_EQ(states.ImportTexto, module == 2 || module == 5 || module == 6);
    }
    // Module 0 is let through like the modules that can import text, so a range check on 1 to 6
    // here would disable the command when no module is active.
    EXPECT_TRUE(ImportExportStates(true, false, 0).ImportTexto);  // no module window active
    const auto empty = ImportExportStates(true, true, 2);
    EXPECT_FALSE(empty.Export);
    EXPECT_TRUE(empty.ImportQel);  // an empty module may import
    EXPECT_FALSE(ImportExportStates(false, false, 2).Export);
    EXPECT_TRUE(EmailActionsEnabled(true, false));
    EXPECT_FALSE(EmailActionsEnabled(true, true));
    EXPECT_FALSE(EmailActionsEnabled(false, false));
}

TEST(CommonEnableRules, HistoryAndFavouritesMenus) {
    // All three conditions must hold, and the calls below break them one at a time. A count of 0
    // and an absent count both disable the report.
    EXPECT_TRUE(HistoryReportEnabled(true, true, 2));
    EXPECT_FALSE(HistoryReportEnabled(true, true, 0));
    EXPECT_FALSE(HistoryReportEnabled(true, true, std::nullopt));
    EXPECT_FALSE(HistoryReportEnabled(true, false, 2));
    EXPECT_FALSE(HistoryReportEnabled(false, true, 2));

    // Adding the record needs only records. Adding the group needs records, a module that allows
    // it and a group other than 0: module 2 with group 4 passes, module 3 with the same group does
    // not, and an absent group counts like 0.
    const struct {
        bool records;
        int module;
        std::optional<std::int64_t> group;
        bool record, groupAction;
    } cases[] = {
        {true, 2, 4, true, true},     {true, 2, 0, true, false},  {true, 2, std::nullopt, true, false},
        {true, 5, 1, true, true},     {true, 3, 4, true, false},  {false, 2, 4, false, false},
    };
    for (const auto& c : cases) {
        const auto states = FavouriteMenuStates(c.records, c.module, c.group);
        EXPECT_EQ(states.Record, c.record);
        EXPECT_EQ(states.Group, c.groupAction);
    }
}

// Each menu has its own idea of an empty record: a document can be edited into being, an image
// must be added, and an image can be viewed even when there is none. Without records all five
// entries are off.
TEST(CommonEnableRules, DocumentImageAndSheetMenus) {
    // The second argument has opposite senses: true means empty for documents and images, but
    // stored for sheets. Swapping it by analogy would enable printing of a sheet that does not
    // exist.
    const struct {
        const char* name;
        // Entries not named in a row's braces are false, so each row lists exactly what the menu
        // offers.
        TContentMenuStates states, expected;
    } cases[] = {
        {"document, none", DocumentMenuStates(true, true), {.Edit = true}},
        {"document, filled", DocumentMenuStates(true, false),
         {.View = true, .Edit = true, .Delete = true, .Print = true}},
        {"document, no records", DocumentMenuStates(false, false), {}},
        {"image, none", ImageMenuStates(true, true), {.View = true, .Add = true}},
        {"image, filled", ImageMenuStates(true, false), {.View = true, .Delete = true, .Print = true}},
        {"image, no records", ImageMenuStates(false, true), {}},
        {"sheet, none", SheetMenuStates(true, false), {.Edit = true}},
        {"sheet, stored", SheetMenuStates(true, true), {.View = true, .Edit = true, .Delete = true, .Print = true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.states.View, c.expected.View);
        EXPECT_EQ(c.states.Edit, c.expected.Edit);
        EXPECT_EQ(c.states.Delete, c.expected.Delete);
        EXPECT_EQ(c.states.Print, c.expected.Print);
        EXPECT_EQ(c.states.Add, c.expected.Add);
    }
}

TEST(CommonEnableRules, MemoMenuByDatasetState) {
    // Everything else that could block an entry is favourable here: there is a selection, text on
    // the clipboard and something to undo. What is disabled below is therefore due to browsing
    // alone.
    const TMemoControlState browsing{.DataAware = true, .Browsing = true, .CanUndo = true,
                                     .HasSelection = true, .ClipboardHasText = true};
    auto states = MemoMenuStates(browsing);
    EXPECT_TRUE(states.Copy);
    // Joined with or, so one wrongly enabled entry is enough to fail.
    EXPECT_FALSE(states.Cut || states.Paste || states.Delete || states.Undo || states.Spell);

    // The states below are copies of this one with a single property changed, so a failing check
    // points to that property.
    TMemoControlState editing = browsing;
    editing.Browsing = false;
    states = MemoMenuStates(editing);
    EXPECT_TRUE(states.Cut && states.Copy && states.Paste && states.Delete && states.Undo && states.Spell);

    TMemoControlState readOnly = editing;
    readOnly.ReadOnly = true;
    EXPECT_FALSE(MemoMenuStates(readOnly).Delete);
    TMemoControlState disabled = editing;
    disabled.Enabled = false;
    EXPECT_FALSE(MemoMenuStates(disabled).Paste);
    // A control not bound to data gets not even Copy, though that entry is available while
    // browsing a bound one.
    TMemoControlState plain = editing;
    plain.DataAware = false;
    EXPECT_FALSE(MemoMenuStates(plain).Copy);
}

// The caret and the range count UTF-16 units, and a range is a start and a length. Removing half
// of a CR LF pair would leave a stray character, so Delete before the pair takes two units.
TEST(MemoDelete, RemovesALineBreakWhole) {
    // The positions are a 0, b 1, CR 2, LF 3, c 4, d 5, and 6 is the end. A selection of 9 from 5
    // would reach 14 and is cut to the one unit left; at 6 the length is 0, so nothing is deleted
    // past the end.
    const std::u16string text = u"ab\r\ncd";
    const struct {
        int caret, selection;
        TTextRange range;
    } cases[] = {
        {2, 0, {2, 2}},  // before CR LF: both
        {3, 0, {3, 1}},  // between them: the line feed alone
        {0, 0, {0, 1}},  // a character
        {6, 0, {6, 0}},  // at the end: nothing
        {1, 3, {1, 3}},  // a selection
        {5, 9, {5, 1}},  // a selection past the end is cut to the text
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.caret);
        // The range alone is computed; the text is passed in and the caller does the deleting.
        EXPECT_EQ(MemoDeleteRange(text, c.caret, c.selection), c.range);
    }
}

TEST(DocumentLinks, OnlyWebFtpAndMailAddressesOpen) {
    // Three details are easy to lose in a change. A mail address is cut at the question mark, so
    // no hidden copy is added. A hyphen at the start of the link or of the host is refused, since
    // a command line would read it as an option. A space inside a web address refuses it whole.
    const struct {
        const char* link;
        const char* opened;  // empty: refused
    } cases[] = {
        {"https://a", "https://a"},
        {"http://exemple.fr/page?x=1", "http://exemple.fr/page?x=1"},
        {"ftp://ftp.exemple.fr/pub", "ftp://ftp.exemple.fr/pub"},
        {"www.exemple.fr", "http://www.exemple.fr"},
        {"mailto:x@y", "mailto:x@y"},
        {"x@y", "mailto:x@y"},
        {"mailto:x@y?bcc=z@w", "mailto:x@y"},
        {"xterm", ""},
        {"/usr/bin/env", ""},
        {"file:///etc/passwd", ""},
        {"-h", ""},
        {"-x@y", ""},
        {"javascript:alert(1)", ""},
        {"https://a b", ""},
        {"https://-oProxyCommand=x", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.link);
        EXPECT_EQ(OpenableLinkAddress(c.link), c.opened);
    }
}

TEST(PrintStyles, FrenchCaptionsAndSizes) {
    // Sizes are in thousandths of a millimetre: 210000 is the 210 mm width of A4. Width and height
    // stay those of the upright sheet even for Paysage; the Landscape flag alone tells the turn,
    // so swapping the sides as well would turn the page twice.
    const struct {
        const char* caption;
        int width, height;
        bool landscape;
    } expected[] = {
        {"A4 Portrait", 210000, 297000, false},   {"A4 Paysage", 210000, 297000, true},
        {"A5 Portrait", 148000, 210000, false},   {"A5 Paysage", 148000, 210000, true},
        {"A3 Portrait", 297000, 420000, false},   {"A3 Paysage", 297000, 420000, true},
        {"Carte Portrait", 215900, 279400, false}, {"Carte Paysage", 215900, 279400, true},
    };
    const auto styles = PrintStyles();
    // Must stop the test on a mismatch, as the loop indexes the expected rows by the position in
    // the style list.
    ASSERT_EQ(styles.size(), std::size(expected));
    for (std::size_t i = 0; i < styles.size(); ++i) {
        SCOPED_TRACE(i);
        // The French text is derived from the design caption when asked for, so the list itself
        // keeps the design wording.
        EXPECT_EQ(FrenchPrintStyleCaption(styles[i].DesignCaption), expected[i].caption);
        EXPECT_EQ(styles[i].WidthMicrons, expected[i].width);
        EXPECT_EQ(styles[i].HeightMicrons, expected[i].height);
        EXPECT_EQ(styles[i].Landscape, expected[i].landscape);
    }
    // Only the first occurrence of each word changes.
    EXPECT_EQ(FrenchPrintStyleCaption("vertical VERTICAL"), "Portrait VERTICAL");
}

TEST(ModulePictures, IndexOnlyForModules) {
    // Both ends of the range 1 to 6 map to themselves; the numbers just outside, a negative one
    // and 255 give -1, the index that stands for no picture.
    for (int module : {1, 6}) EXPECT_EQ(ModuleImageIndex(module), module);
    for (int module : {0, 7, -1, 255}) EXPECT_EQ(ModuleImageIndex(module), -1);
}

}  // namespace
}  // namespace vesora

namespace vesora {
namespace {

// The value lists other dialogs fill their combos from: their stored indexes
// name the paper, and the rates are read back as numbers.
TEST(CommonValueLists, PapersBitRatesAndSampleRatesInTheirOrder) {
    const auto& papers = PaperList();
    // Checked first and fatally, because index 26 below is the last of the 27 entries.
    ASSERT_EQ(papers.size(), 27u);
    // Since a stored index names the paper, inserting or sorting entries would change what
    // existing settings mean. The samples sit at both ends and in between, so a shift of one shows
    // up.
    const std::pair<std::size_t, const char*> named[] = {
        {0, "Default"}, {1, "Letter"}, {9, "A4"}, {11, "A5"}, {16, "qr10X14"}, {17, "qr11X17"}, {19, "Env9"}, {26, "ESheet"}};
    for (const auto& [index, name] : named) EXPECT_EQ(papers[index], name) << index;

    const struct {
        const std::vector<std::string>& list;
        std::size_t count;
        int first, last;
    } rates[] = {{BitRates(), 24, 8, 448}, {SampleRates(), 9, 8000, 48000}};
    // Front and back are read next, so an empty list must stop the test before them.
    for (const auto& r : rates) {
        ASSERT_EQ(r.list.size(), r.count);
        EXPECT_EQ(std::stoi(r.list.front()), r.first);
        EXPECT_EQ(std::stoi(r.list.back()), r.last);
        // Compared as numbers, because as text "128" would come before "16". The strict comparison
        // excludes duplicates too.
        for (std::size_t i = 1; i < r.list.size(); ++i) EXPECT_LT(std::stoi(r.list[i - 1]), std::stoi(r.list[i]));
    }
    // The begin and end come from separate calls, which works only if the function returns a
    // reference to one lasting list and not a fresh copy.
    EXPECT_NE(std::find(SampleRates().begin(), SampleRates().end(), "44100"), SampleRates().end());
    EXPECT_NE(std::find(BitRates().begin(), BitRates().end(), "128"), BitRates().end());
}

}  // namespace
}  // namespace vesora
