// The contacts window as a user meets it, offscreen, over the data module on
// the engine: orders by title clicks and by the order command, the group
// combo and tree, the re-run after an edit, the saved state, the pages, the
// spreadsheet's wait for a resting selection and the address copies. Every
// box is scripted. With VESORA_SCREENSHOT_DIR set, pictures of the window on
// several pages are saved there.
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QTabWidget>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>
#include <QTreeWidget>
#include <QTableWidget>
#include <QToolBar>
#include <QToolButton>
#include <array>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QBuffer>
#include <QIcon>
#include <QImage>
#include <cstdlib>
#include <fstream>

#include "controls/db_grid.h"
#include "data/forms/window_services.h"
#include "engine/components/vdb_dataset.h"
#include "foundation/options/option_record.h"
#include "foundation/options/comun.h"
#include "foundation/translation.h"
#include "foundation/windows/rich_text_toolbar.h"
#include "modules/contacts/contacts_window.h"
#include "platform/db/field.h"
#include "platform/ui/testing/ui_test.h"
#include "shell/app_messages.h"
#include "shell/common_hooks.h"
#include "shell/form_comun.h"
#include "shell/form_pedir_filtro.h"
#include "shell/ole_document.h"
#include "platform/os/fake_shell.h"
#include "controls/grid_printing.h"
#include "platform/report/page_painter.h"
#include "platform/report/quick_report.h"
#include "platform/ui/qt_paint.h"
#include "tests/support/command_output.h"
#include "tests/support/record_attachments.h"
#include "tests/data/comun_scope.h"
#include "tests/data/engine_module_fixture.h"
#include "tests/support/french_forms.h"

namespace vesora::testing {
namespace {

using ui::testing::Fakes;
using namespace Direcciones;

// A protected web page whose user and two passwords are masked wherever they show.
constexpr const char* kProtectedPages = "Banque\r\nhttps://banque.fr\r\nacme\r\nsecret1\r\nsecret2\r\n";

// Each test starts from the same five groups and four contacts, opens the window through Open and
// acts on it as a user would. Hooks the test does not supply itself write what the window asked
// for into the members at the end. Records and options have to be prepared before Open, unless the
// test is about a change made afterwards.
class TContactsWindowTest : public TEngineModuleTest {
protected:
    void SetUp() override {
        // The texts checked below are the shipped French ones, so the table must be in place
        // before a window is built.
        TranslationTable().Adopt(ShippedTranslationTable());
        // Messages land in Boxes instead of waiting for a user.
        Avisos::InstallBoxes(&Boxes);
        // With this on, a closed window leaves its state for the next one; the tests about
        // defaults switch it off.
        Comun::Options().chbParamVentanas = true;
        Comun::Options().chbFiltroGruposJerarquico = false;
        // Two groups "Amis", under Travail (3) and under Famille (4).
        Insert("BdGrupos", {{{"IdGrupo", 1}, {"Grupo", "Travail"}},
                            {{"IdGrupo", 2}, {"Grupo", "Famille"}},
                            {{"IdGrupo", 3}, {"Grupo", "Amis"}, {"pPadre", 1}},
                            {{"IdGrupo", 4}, {"Grupo", "Amis"}, {"pPadre", 2}},
                            {{"IdGrupo", 5}, {"Grupo", "Orphelin"}, {"pPadre", 99}}});
        // The ids come back in the order of the rows, and the tests rely on it: Ids[0] is the
        // company ACME in group 1, Ids[1] Bernard, type 1 in group 3, Ids[2] Claire, type 2 in
        // group 4, and Ids[3] Denis, whose type 7 is none of the four known ones, in the orphan
        // group 5.
        Ids = Insert("BdDirecc",
                     {{{"NOMBRE", "ACME"}, {"pTipoContacto", 0}, {"PGRUPO", 1}, {"Empresa", "ACME"},
                       {"CONTACTO", "Paul Martin"}, {"Puesto", "Acheteur"}, {"mDireccion", "1 rue Haute"},
                       {"POBLACION", "Lyon"}, {"DesfaseHora", "0"}, {"TELEFONO", "01 40"},
                       {"mTelefonos", "AT&T\r\n01 99\r\n7\r\n"}},
                      {{"NOMBRE", "Bernard Durand"}, {"pTipoContacto", 1}, {"PGRUPO", 3}, {"Empresa", "Zèbre"},
                       {"Cargo", "Chef"}, {"Departamento", "Achats"}, {"mDireccion", "2 rue Basse"},
                       {"POBLACION", "Paris"}, {"DesfaseHora", "-5"}, {"sApellido1", "Durand"}},
                      {{"NOMBRE", "Claire Amis"}, {"pTipoContacto", 2}, {"PGRUPO", 4}, {"sApellido1", "Amis"}},
                      {{"NOMBRE", "Denis Seul"}, {"pTipoContacto", 7}, {"PGRUPO", 5}}});
    }
    void TearDown() override {
        // The window goes before the area that holds it. The pointer is guarded, so it is null if
        // the window was already destroyed, and deleting null does nothing.
        if (Window) Window->close();
        delete Window;
        Area.reset();
        TranslationTable().Use(nullptr);
        // Taken out last, so that a message raised while the window closes still has somewhere to
        // go.
        Avisos::InstallBoxes(nullptr);
    }

    // A hook given by the test is kept; the clipboard, the spreadsheet and the editor get
    // recorders when theirs is empty. This has to happen before the hooks are moved into the
    // window.
    TFormDirecciones& Open(TContactsWindowHooks hooks = {}) {
        if (!hooks.SetClipboardText) hooks.SetClipboardText = [this](const std::string& text) { Clipboard = text; };
        if (!hooks.ShowSpreadsheet)
            hooks.ShowSpreadsheet = [this](QWidget*, std::int32_t id) { Sheets.push_back(id); };
        if (!hooks.OpenEditor) hooks.OpenEditor = [this](int mode, int group) { Editor.push_back({mode, group}); };
        // The window lives in an MDI area as in the program. Assigning a new area destroys the one
        // of an earlier window, so a test can open several in turn.
        Area = std::make_unique<QMdiArea>();
        Area->resize(1200, 800);
        Window = new TFormDirecciones(nullptr, *Module, std::move(hooks));
        QMdiSubWindow* sub = Area->addSubWindow(Window);
        Area->show();
        // A fixed size keeps the columns, tree items and panels laid out alike in each run, which
        // the mouse clicks depend on.
        sub->resize(1100, 700);
        sub->show();
        // Lets the pending layout and show events run, so that positions and visibility are real
        // when the test goes on.
        QApplication::processEvents();
        return *Window;
    }
    void Close() {
        // Closes the MDI frame around the window, as its close button does, and not the inner
        // widget.
        Window->parentWidget()->close();
        QApplication::processEvents();
        // Forgetting the window keeps TearDown from closing it a second time and leaves the
        // fixture ready for another Open.
        Window = nullptr;
    }
    // Changes a stored contact before the window opens.
    void ChangeContact(int id, const std::function<void(TDataSet&)>& change) {
        // Uses a table of its own and closes it again, so the window opened later reads the change
        // from the base.
        auto contacts = Table("BdDirecc");
        contacts->Open();
        // A failed ASSERT leaves just this helper: the test is marked as failed but goes on in the
        // caller.
        ASSERT_TRUE(contacts->Locate("IdRegistro", Variant(static_cast<std::int32_t>(id)), {}));
        contacts->Edit();
        change(*contacts);
        contacts->Post();
        contacts->Close();
    }
    // Moves the window's own query, so the pages and menus follow the contact as they do when the
    // user moves in the list.
    void Go(int id) { ASSERT_TRUE(Window->Query().Locate("IdRegistro", Variant(static_cast<std::int32_t>(id)), {})); }
    void ClickTitle(int logical) {
        QHeaderView* header = Window->DbGrid->horizontalHeader();
        // Asks for the place of the logical column on screen, so the right title is hit even after
        // the columns were moved. The middle is used because the edges of a title resize it.
        const int x = header->sectionViewportPosition(logical) + header->sectionSize(logical) / 2;
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(x, header->height() / 2));
    }
    void Save(const char* name) {
        const char* folder = std::getenv("VESORA_SCREENSHOT_DIR");
        // Without the variable nothing is saved and the tests run the same.
        if (folder == nullptr) return;
        Area->grab().save(QString("%1/%2.png").arg(folder, name));
    }

    // Inside the class this member has the same name as the namespace. "Comun::Options()" still
    // finds the namespace, because C++ looks at nothing but namespaces and types before "::".
    TComunScope Comun{Boxes};
    std::vector<int> Ids;
    std::unique_ptr<QMdiArea> Area;
    // Guarded: it turns null by itself when Qt destroys the window.
    QPointer<TFormDirecciones> Window;
    std::string Clipboard;
    std::vector<std::int32_t> Sheets;
    // The mode and the group of each call to the editor, in order.
    std::vector<std::pair<int, int>> Editor;
};

// --- Orders -----------------------------------------------------------------------------------------

TEST_F(TContactsWindowTest, TitleClicksOrderByTheColumnEvenAfterItMovedAndTheOrderCommandCycles) {
    TFormDirecciones& window = Open();
    // Moves the title from visual place 4 to 0. Its logical number stays 4, and that number has to
    // decide the order, not the place clicked.
    window.DbGrid->horizontalHeader()->moveSection(4, 0);  // Empresa first
    QApplication::processEvents();
    ClickTitle(4);
    // Column 4 is order 2 in the rules' table, and the order menu lists its items by order code,
    // so item 2 carries the mark.
    EXPECT_EQ(Module->CurrentContactOrder, 2);
    EXPECT_TRUE(window.MenuOrden->actions()[2]->isChecked());
    ClickTitle(3);  // OCUPACION orders nothing
    // The click on a column without an order leaves the current one standing instead of going back
    // to 0.
    EXPECT_EQ(Module->CurrentContactOrder, 2);
    ClickTitle(7);
    EXPECT_EQ(Module->CurrentContactOrder, 4);
    EXPECT_EQ(window.Query().FieldByName("IdRegistro")->AsInteger() > 0, true);
    // Seven commands make one full cycle from 4 back to 4; the eighth below shows that each one
    // does step.
    for (int step = 0; step < 7; ++step) window.Action("AccOrden")->trigger();
    EXPECT_EQ(Module->CurrentContactOrder, 4) << "seven steps come back";
    window.Action("AccOrden")->trigger();
    EXPECT_EQ(Module->CurrentContactOrder, 5);
}

// --- Groups --------------------------------------------------------------------------------------------

TEST_F(TContactsWindowTest, EnterOnTheOpenGroupListChoosesTheGroupNotTheEditor) {
    TFormDirecciones& window = Open();
    // The list has to be open: that is what turns the edit command into a choice from the list.
    window.DBLuGrupo->showPopup();
    // Found by its key, since the texts do not identify a group: two are called "Amis".
    const int travail = window.DBLuGrupo->findData(1);
    // Highlights the group without choosing it; until the command comes the filter is unchanged.
    window.DBLuGrupo->view()->setCurrentIndex(window.DBLuGrupo->model()->index(travail, 0));
    window.Action("AccEditar")->trigger();
    // The command went to the list and not to the editor, and it closed the list as well.
    EXPECT_TRUE(Editor.empty());
    EXPECT_FALSE(window.DBLuGrupo->view()->isVisible());
    EXPECT_EQ(window.Query().Filter(), "(pGrupo = 1)");
    // ACME alone is counted. Bernard is in group 3 under Travail, but the hierarchical option is
    // off, so subgroups stay out.
    EXPECT_EQ(window.PanelNumReg->text(), "1");
    EXPECT_TRUE(window.DbGrid->isColumnHidden(0)) << "one group: its column says nothing";
    window.Action("AccSuprimirGrupo")->trigger();
    EXPECT_FALSE(window.Query().Filtered());
    EXPECT_FALSE(window.DbGrid->isColumnHidden(0));
    EXPECT_EQ(window.PanelNumReg->text(), "4");
}

TEST_F(TContactsWindowTest, TheTreeNamesItsGroupByKeyAndShowsOrphansAtTheRoot) {
    TFormDirecciones& window = Open();
    QTreeWidget* tree = window.lbGrupos;
    QStringList roots;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) roots << tree->topLevelItem(i)->text(0);
    EXPECT_EQ(roots, (QStringList{"Famille", "Orphelin", "Travail"}));
    // The first root is Famille, so its first child is the "Amis" with key 4. The other "Amis",
    // key 3, hangs under Travail.
    QTreeWidgetItem* familyFriends = tree->topLevelItem(0)->child(0);
    ASSERT_EQ(familyFriends->text(0), "Amis");
    // An item under a closed parent has no rectangle to click, so the tree is opened and laid out
    // first.
    tree->expandAll();
    QApplication::processEvents();
    const QRect rect = tree->visualItemRect(familyFriends);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, rect.center());
    EXPECT_EQ(window.Query().Filter(), "(pGrupo = 4)") << "the Amis under Famille, not the first Amis";
    EXPECT_EQ(window.Query().FieldByName("NOMBRE")->AsString(), "Claire Amis");

    // The option is changed with the window open and must hold from the next click.
    Comun::Options().chbFiltroGruposJerarquico = true;
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(tree->topLevelItem(2)).center());
    // Travail and its child 3 together, which gives two contacts: ACME in the one, Bernard in the
    // other.
    EXPECT_EQ(window.Query().Filter(), "pGrupo in (1,3)");
    EXPECT_EQ(window.PanelNumReg->text(), "2");
    EXPECT_FALSE(window.DbGrid->isColumnHidden(0)) << "several groups keep their column";
}

TEST_F(TContactsWindowTest, AGroupChangeDuringAnEditRerunsTheQueryAfterTheEditor) {
    TContactsWindowHooks hooks;
    bool pendingInEditor = false;
    // Runs in place of the editor, while the edit command is still busy. It goes through the
    // fixture's pointer because the hook is built before the window exists.
    hooks.OpenEditor = [&](int, int) {
        TDataSet& query = Window->Query();
        // A query in edit state cannot be run again without losing the edit, so the group message
        // arriving now has to be put off.
        query.Edit();
        SendAppMessage(Window, WM::kContactGroups, 0, 0);
        pendingInEditor = Window->RerunPending();
        // The edit ends before the editor returns, which leaves the window free to run the query.
        query.Cancel();
    };
    TFormDirecciones& window = Open(hooks);
    window.Action("AccEditar")->trigger();
    EXPECT_TRUE(pendingInEditor);
    // The window caught up once the editor had returned; nothing is left waiting.
    EXPECT_FALSE(window.RerunPending());
}

TEST_F(TContactsWindowTest, ClosingUnderASingleGroupFilterKeepsTheGroupColumnInTheLayout) {
    // A single group hides the group column, so the window is closed while the column is hidden
    // for a passing reason.
    Open().SelectGroup(2);
    ASSERT_TRUE(Window->DbGrid->isColumnHidden(0));
    Close();
    TFormDirecciones& again = Open();
    // Had the hidden state gone into the saved layout, the column would be missing here with no
    // filter to explain it.
    EXPECT_FALSE(again.DbGrid->isColumnHidden(0));
}

TEST_F(TContactsWindowTest, FiltersCombineAndRebuildOnlyWhenTheyChange) {
    TFormDirecciones& window = Open();
    TDataSet& query = window.Query();
    int rebuilds = 0;
    // The window's own handler is kept and called from the new one, since the window depends on it
    // each time the query opens.
    const TDataSetNotifyEvent own = query.AfterOpen;
    query.AfterOpen = [&](TDataSet* set) {
        ++rebuilds;
        own(set);
    };
    // Qt emits "activated" when the user picks an entry, not when the code sets the index, so the
    // test emits it itself.
    const auto chooseType = [&](int index) {
        window.cbFiltroTipo->setCurrentIndex(index);
        emit window.cbFiltroTipo->activated(index);
    };
    chooseType(1);
    EXPECT_EQ(Module->CurrentContactFilter, "(pTipoContacto = 1)");
    EXPECT_EQ(window.PanelNumReg->text(), "1");
    chooseType(1);
    EXPECT_EQ(rebuilds, 1) << "the same type again rebuilds nothing";
    // Pressed twice, the command must behave as "switch on" and not as a toggle: the filter stays
    // and one rebuild is added, two in all.
    window.Action("AccFiltrarEmer")->trigger();
    window.Action("AccFiltrarEmer")->trigger();
    EXPECT_EQ(Module->CurrentContactFilter, "(pTipoContacto = 1) and (fEmergencia = True)");
    EXPECT_TRUE(window.Action("AccFiltrarEmer")->isChecked()) << "pressing again keeps the filter";
    EXPECT_EQ(rebuilds, 2);
    // The one contact of type 1 is no emergency contact, so the list is empty, which the next step
    // needs.
    EXPECT_EQ(window.PanelNumReg->text(), "0");

    // On an empty list a filter that is not on yet only warns.
    window.Action("AccFiltrarCat")->trigger();
    ASSERT_EQ(Boxes.Shown.size(), 1u);
    EXPECT_NE(Boxes.Shown[0].message.find("pas d'enregistrement"), std::string::npos);
    EXPECT_FALSE(window.Action("AccFiltrarCat")->isChecked());

    // The filters go one at a time, and with the last one the where-clause is empty again and all
    // four contacts are back.
    window.Action("AccSupFiltroEmer")->trigger();
    window.Action("AccSupFiltroTipo")->trigger();
    EXPECT_EQ(Module->CurrentContactFilter, "");
    EXPECT_EQ(window.PanelNumReg->text(), "4");
    // The group works through the query's filter, while the type goes into the where-clause.
    // Rebuilding for the type must leave the group filter on; ACME meets both.
    window.SelectGroup(1);
    chooseType(0);
    EXPECT_EQ(window.PanelNumReg->text(), "1") << "the group filter stays over the where-clause";
    EXPECT_EQ(query.Filter(), "(pGrupo = 1)");

    // No category defined: the warning and no change.
    {
        auto categories = Table("BdCategorias");
        // The categories are emptied through a separate table, so the module's own data set has to
        // be refreshed afterwards to notice.
        categories->Open();
        while (!categories->IsEmpty()) categories->Delete();
        categories->Close();
    }
    Module->Dataset("TblCategorias").Refresh();
    window.Action("AccFiltrarCat")->trigger();
    ASSERT_EQ(Boxes.Shown.size(), 2u);
    EXPECT_EQ(Boxes.Shown[1].message, "No hay categorías disponibles");
    // The refused command leaves the type filter of the last choice as it was.
    EXPECT_EQ(Module->CurrentContactFilter, "(pTipoContacto = 0)");
}

// "Sur tous les champs" over the contacts as the user types it, a pasted line
// break included: the rows holding the text, no engine error.
TEST_F(TContactsWindowTest, TheGeneralFilterOnEveryFieldFindsTheText) {
    const TModuleWindowServices services(*Module);
    TFormDirecciones& window = Open();
    // The stored text is "Zèbre", Bernard's company, so a match also shows that case does not
    // matter. The second text ends in a line break, as a pasted one may, and must find the same
    // row.
    for (const char* typed : {"zèbre", "zèbre\r\n"}) {
        // The script is registered before the command, because the dialog opens and is answered
        // while the command runs.
        Fakes().Dialogs.ExpectDialog("FormPedirFiltro", [typed](QDialog& d) {
            auto& dialog = static_cast<TFormPedirFiltro&>(d);
            // The first entry searches every field.
            dialog.cbCampoBusqueda->setCurrentIndex(0);
            dialog.cbTextoBuscado->setCurrentText(QString::fromUtf8(typed));
            dialog.BtnAceptar->click();
        });
        window.Action("AccFiltrar")->trigger();
        // The message after "<<" is evaluated just when the check fails, so front() is not called
        // on an empty list.
        EXPECT_TRUE(Boxes.Shown.empty()) << Boxes.Shown.front().message;
        EXPECT_EQ(window.PanelNumReg->text(), "1") << typed;
        // Takes the filter off again, so the second text starts from all four contacts.
        window.Action("AccSuprimirFiltro")->trigger();
        EXPECT_EQ(window.PanelNumReg->text(), "4");
    }
}

// The add command drops its menu from the toolbar only: a menu item whose
// submenu holds that item adds nothing and sends the key dispatch round in
// circles. The copy command, shown in the menus beside it, follows the
// records, not only the opening of the add menu.
TEST_F(TContactsWindowTest, TheAddMenuHangsFromItsButtonAndTheCopyCommandFollowsTheRecords) {
    TFormDirecciones& window = Open();
    QAction* add = window.Action("AccCrear");
    // Either no menu at all or one without the command itself will do; a menu holding its own
    // parent is what must not happen.
    EXPECT_TRUE(add->menu() == nullptr || !add->menu()->actions().contains(add));
    // The toolbar makes a button for the action, and the menu hangs from that button instead of
    // from the action.
    auto* button = qobject_cast<QToolButton*>(window.tbPrincipal->widgetForAction(add));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->menu(), window.MenuNuevo);
    window.SelectGroup(2);  // no contact of its own
    ASSERT_TRUE(window.Query().IsEmpty());
    // Opening the menu runs its rules; the signal is sent by hand because no menu is shown here.
    emit window.MenuNuevo->aboutToShow();
    EXPECT_FALSE(window.Action("AccCopiar")->isEnabled());
    // No menu opens this time: the command has to be enabled again by the change of records alone.
    window.SelectGroup(1);
    ASSERT_FALSE(window.Query().IsEmpty());
    EXPECT_TRUE(window.Action("AccCopiar")->isEnabled());
}

TEST_F(TContactsWindowTest, EditorCommandsPassTheirModeAndGroupAndCopyOnAppendNeverStaysOn) {
    TContactsWindowHooks hooks;
    std::vector<std::pair<int, int>> calls;
    bool copying = false;
    bool fail = false;
    hooks.OpenEditor = [&](int mode, int group) {
        calls.push_back({mode, group});
        // The flag is read while the editor runs, since the copy command has it on just for that
        // time.
        copying = dynamic_cast<TVdbDataSet&>(Window->Query()).CopyOnAppend();
        // Thrown out of the editor to check that the flag is cleared on the way out of a failure
        // too.
        if (fail) throw std::runtime_error("editor failed");
    };
    TFormDirecciones& window = Open(hooks);
    window.Action("AccCrear")->trigger();
    window.SelectGroup(1);
    window.Action("AccCrear")->trigger();
    window.Action("AccCopiar")->trigger();
    EXPECT_TRUE(copying);
    fail = true;
    window.Action("AccCopiar")->trigger();
    // Left on, the next plain append would also have copied the current contact.
    EXPECT_FALSE(dynamic_cast<TVdbDataSet&>(window.Query()).CopyOnAppend());
    ASSERT_EQ(Boxes.Shown.size(), 1u) << "the failure reaches the program's handler";
    EXPECT_NE(Boxes.Shown[0].message.find("editor failed"), std::string::npos) << Boxes.Shown[0].message;
    fail = false;
    window.Action("AccEliminar")->trigger();
    // With the focus in the group tree the delete command no longer means the contact, so the
    // editor gets no second call.
    window.lbGrupos->setFocus();
    window.Action("AccEliminar")->trigger();  // the group tree has the focus
    // Creating and copying both use mode 2 with the group filtered on, 0 when there is none.
    // Deleting uses mode 3 with group 0, although group 1 is still the filter.
    EXPECT_EQ(calls, (std::vector<std::pair<int, int>>{{2, 0}, {2, 1}, {2, 1}, {2, 1}, {3, 0}}));
}

// --- Saved state ---------------------------------------------------------------------------------------

TEST_F(TContactsWindowTest, SavedStateIsRestoredIgnoredWithTheOptionOffAndCheckedOnTheWayIn) {
    TFormDirecciones& first = Open();
    // Each value is changed from its default, so finding it in the second window shows that it was
    // saved and read back.
    first.SetOrder(6);
    first.SelectInfoPage(ipPersonal2);
    first.pcPersonal2->setCurrentIndex(ppWebs);
    Close();
    // Closing the window writes the state and its mark; nothing else in the test does.
    EXPECT_EQ(Comun::Options().ContactsSaved, 255);

    TFormDirecciones& second = Open();
    EXPECT_EQ(Module->CurrentContactOrder, 6);
    EXPECT_EQ(second.pcInfo->currentIndex(), ipPersonal2);
    EXPECT_EQ(second.pcPersonal2->currentIndex(), ppWebs);
    EXPECT_TRUE(second.PanelListaGrupos->isVisible());
    Close();

    // The state saved by the earlier windows is still in the options, so the defaults here come
    // from the switch.
    Comun::Options().chbParamVentanas = false;
    TFormDirecciones& third = Open();
    EXPECT_EQ(Module->CurrentContactOrder, 0);
    EXPECT_EQ(third.pcInfo->currentIndex(), ipTodos);
    EXPECT_TRUE(third.PanelListaGrupos->isVisible()) << "the group list shows by default";
    Close();

    Comun::Options().chbParamVentanas = true;
    // The orders end at 6 and the page number is far past the last, so both must go back to 0.
    Comun::Options().ContactsOrder = 9;
    Comun::Options().ContactsPage = 40;
    // As a signed 16-bit number this is -256, a height that no window can have.
    Comun::Options().ContactsInfoHeight = 0xFF00;
    TFormDirecciones& fourth = Open();
    EXPECT_EQ(Module->CurrentContactOrder, 0);
    EXPECT_EQ(fourth.pcInfo->currentIndex(), ipTodos);
    // The panel must still be seen: a damaged height gives the default size and not a collapsed
    // panel.
    EXPECT_GT(fourth.PanelInfo->height(), 0);
}

// --- Pages ------------------------------------------------------------------------------------------------

TEST_F(TContactsWindowTest, TabsFollowTheTypeNingunaCollapsesAndLocalTimesShowTheirOffset) {
    // A fixed time of 14:30 makes the local times below predictable.
    Fakes().Clock.Set({2026, 12, 15, 14, 30, 0, 0});
    // The list titled as the program titles it (its pictures go in the guide).
    TDataModuleTranslation translation(*Module, "TFormModuloDatos");
    Leer_Idioma(translation);
    TFormDirecciones& window = Open();
    window.SelectInfoPage(ipGeneral2);
    Go(Ids[0]);
    Save("contacts_company");
    EXPECT_TRUE(window.pcGeneral2->isTabVisible(gpEmpresa));
    EXPECT_TRUE(window.pcGeneral2->isTabVisible(gpContactos));
    EXPECT_FALSE(window.pcGeneral2->isTabVisible(gpProfesional));
    // The contacts tab exists for a company and not for a person, so moving to Bernard takes the
    // current tab away and another has to be chosen.
    window.pcGeneral2->setCurrentIndex(gpContactos);
    Go(Ids[1]);
    EXPECT_FALSE(window.pcGeneral2->isTabVisible(gpEmpresa));
    EXPECT_EQ(window.pcGeneral2->currentIndex(), gpProfesional);
    EXPECT_FALSE(window.pcGeneral2->tabIcon(gpProfesional).isNull()) << "its company and post are filled";

    window.SelectInfoPage(ipGeneral);
    Go(Ids[0]);
    // The offset is added to the fixed clock: 14:30 with 0 stays 14:30 and with -5 becomes 09:30.
    // Red draws the eye to the contact whose time differs.
    EXPECT_EQ(window.edHora->text().toStdString(), "14:30 (0)");
    EXPECT_NE(window.edHora->palette().color(QPalette::Text), QColor(Qt::red));
    Go(Ids[1]);
    EXPECT_EQ(window.edHora->text().toStdString(), "09:30 (-5)");
    EXPECT_EQ(window.edHora->palette().color(QPalette::Text), QColor(Qt::red));
    Save("contacts_general");

    // Measured before the collapse, to compare with what the window remembers and with the panel
    // once it is back.
    const int height = window.PanelInfo->height();
    ASSERT_GT(height, 0);
    window.SelectInfoPage(ipNinguna);
    EXPECT_FALSE(window.PanelInfo->isVisible());
    EXPECT_EQ(window.RememberedInfoHeight(), height);
    // The page command steps on from ipNinguna, the last page, to ipTodos, the first, and so
    // brings the panel back.
    window.Action("AccVentanaInfo")->trigger();
    EXPECT_EQ(window.pcInfo->currentIndex(), ipTodos);
    EXPECT_TRUE(window.PanelInfo->isVisible());
    // A few pixels may differ, because the splitter shares out the space again when the panel
    // returns.
    EXPECT_NEAR(window.PanelInfo->height(), height, 8);
    Save("contacts_record_view");
}

// The look of the window by the options: the name highlighted in the list,
// the list panels in the information colour, and the notes pages' captions,
// which repeat the tab names, only while the tabs do not show them.
TEST_F(TContactsWindowTest, TheAppearanceHighlightsTheNameColoursTheListsAndHidesRepeatedCaptions) {
    // All four are set before the window is built, which applies them while opening; later changes
    // show when each option is read.
    Comun::Options().chbVerTabsInfo = true;
    Comun::Options().chbGridsBold = true;
    Comun::Options().edColorTextoResaltado = 0x0000C0;
    Comun::Options().edColorControlesInfo = 0xE0FFFF;
    TFormDirecciones& window = Open();
    const QAbstractItemModel* list = window.DbGrid->model();
    // Column 2 is the contact's name; column 4 below is an ordinary column and must stay plain.
    EXPECT_TRUE(list->data(list->index(0, 2), Qt::FontRole).value<QFont>().bold());
    EXPECT_EQ(list->data(list->index(0, 2), Qt::ForegroundRole).value<QColor>(), ui::ColorValueToQColor(0x0000C0));
    EXPECT_FALSE(list->data(list->index(0, 4), Qt::FontRole).value<QFont>().bold()) << "only the name";
    EXPECT_FALSE(list->data(list->index(0, 2), Qt::DisplayRole).toString().isEmpty());
    auto* panel = window.findChild<QWidget*>("PanelmTelefonos");
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->palette().color(QPalette::Window), ui::ColorValueToQColor(0xE0FFFF));
    // Nothing is applied between this line and the check: the list reads the option each time it
    // is asked for a font.
    Comun::Options().chbGridsBold = false;
    EXPECT_FALSE(list->data(list->index(0, 2), Qt::FontRole).value<QFont>().bold());
    for (const char* name : {"LblNotas", "LblNotasBolsillo"}) {
        auto* caption = window.findChild<QLabel*>(name);
        ASSERT_NE(caption, nullptr) << name;
        // Hidden is asked for instead of visible, because a caption on a page that is not current
        // is invisible anyway.
        EXPECT_TRUE(caption->isHidden()) << name;
        Comun::Options().chbVerTabsInfo = false;
        // Unlike the font of the list, the captions change when the appearance is applied.
        window.ApplyAppearance();
        EXPECT_FALSE(caption->isHidden()) << name;
        // Set back so that the second caption starts from the same state as the first.
        Comun::Options().chbVerTabsInfo = true;
        window.ApplyAppearance();
    }
}

TEST_F(TContactsWindowTest, TheSpreadsheetLoadsOnceAfterTheSelectionRests) {
    TFormDirecciones& window = Open();
    window.SelectInfoPage(ipHojaCalc);
    // Drops whatever opening the page itself may have loaded, so just the moves below count.
    Sheets.clear();
    TDataSet& query = window.Query();
    query.First();
    // Every move starts the wait again. The clock advances 600 in all, but no pause is longer than
    // 200, so nothing may load.
    for (int step = 0; step < 3; ++step) {
        Fakes().Clock.Advance(200);
        query.Next();
    }
    EXPECT_TRUE(Sheets.empty()) << "nothing while the selection moves";
    // 250 without a move is enough for the load, and it is for the contact the selection came to
    // rest on.
    Fakes().Clock.Advance(250);
    ASSERT_EQ(Sheets.size(), 1u);
    EXPECT_EQ(Sheets[0], query.FieldByName("IdRegistro")->AsInteger());
    // The wait fires once; resting longer must not load the same sheet again.
    Fakes().Clock.Advance(1000);
    EXPECT_EQ(Sheets.size(), 1u);
}

TEST_F(TContactsWindowTest, PhotosComeOnlyFromReadablePictureFilesAndCategoriesOnlyFromTheirBoxes) {
    // ATRIBUTOS has 256 places, so category 256 takes the last one and 300 has none.
    Insert("BdCategorias", {{{"IdRegistro", 256}, {"Categoria", "Dernière"}}, {{"IdRegistro", 300}, {"Categoria", "Trop loin"}}});
    TTempFolder files;
    const std::string good = files.Path() + "/portrait.png";
    QImage portrait(80, 40, QImage::Format_RGB32);
    portrait.fill(Qt::darkBlue);
    ASSERT_TRUE(portrait.save(QString::fromStdString(good)));
    // The name says picture and the content does not; the file has to be judged by what can be
    // read from it.
    const std::string garbage = files.Path() + "/faux.jpg";
    std::ofstream(garbage) << "pas une image";
    std::string flags(256, '0');
    // Index 255 is the place of category 256, the last character.
    flags[255] = '1';
    // One good file, one with a false extension, a folder in place of a file and a path that does
    // not exist. The last three must leave the photo empty without a failure.
    const std::vector<int> ids = Insert(
        "BdDirecc", {{{"NOMBRE", "Photo bonne"}, {"mFoto", good}, {"ATRIBUTOS", flags}},
                     {{"NOMBRE", "Photo fausse"}, {"mFoto", garbage}},
                     {{"NOMBRE", "Photo dossier"}, {"mFoto", files.Path()}},
                     {{"NOMBRE", "Photo absente"}, {"mFoto", files.Path() + "/absente.png"}}});
    TFormDirecciones& window = Open();
    window.SelectInfoPage(ipPersonal2);
    window.pcPersonal2->setCurrentIndex(ppPersonal);
    struct TCase {
        int Contact;
        bool Picture;
    };
    for (const TCase& c : {TCase{0, true}, TCase{1, false}, TCase{2, false}, TCase{3, false}}) {
        Go(ids[c.Contact]);
        // The contact with a picture comes first, so the next ones also show that an old photo is
        // cleared.
        EXPECT_EQ(!window.Foto->pixmap().isNull(), c.Picture) << c.Contact;
    }
    Go(ids[0]);
    QCheckBox* last = nullptr;
    for (QCheckBox* box : window.CategoryBoxes) {
        // Boxes that are not in use are skipped. Visibility is asked relative to the scroll area's
        // content, since the category page is not the current one.
        if (!box->isVisibleTo(window.sbCategorias->widget())) continue;
        EXPECT_LE(box->property("Tag").toInt(), 256) << "an id past 256 has no box";
        // Exactly the box tagged 256 may be checked, matching the single flag set above.
        EXPECT_EQ(box->isChecked(), box->property("Tag").toInt() == 256) << box->text().toStdString();
        if (box->property("Tag").toInt() == 256) last = box;
    }
    ASSERT_NE(last, nullptr);
    // A click that toggled the box would show a category the record does not have; it has to stay
    // checked.
    last->click();
    EXPECT_TRUE(last->isChecked()) << "the boxes only show the record";
}

// --- Menus and copies -----------------------------------------------------------------------------------

TEST_F(TContactsWindowTest, CopiesPutTheAddressKindOnTheClipboard) {
    TFormDirecciones& window = Open();
    struct TCase {
        int Contact;
        int Kind;
        std::string Expected;
    };
    // Kind 0 is the name, street and town. Kind 1 adds more by type: a company puts its contact
    // person and post after the name, a person the post, department and company. Empty fields
    // leave no blank line.
    const TCase cases[] = {
        {0, 0, "ACME\r\n1 rue Haute\r\nLyon\r\n"},
        {0, 1, "ACME\r\nPaul Martin\r\nAcheteur\r\n1 rue Haute\r\nLyon\r\n"},
        {1, 1, "Bernard Durand\r\nChef\r\nAchats\r\nZèbre\r\n2 rue Basse\r\nParis\r\n"},
    };
    for (const TCase& c : cases) {
        Go(Ids[c.Contact]);
        // Emptied each time, so a copy that did nothing cannot pass on the text of the case
        // before.
        Clipboard.clear();
        window.CopyAddress(c.Kind);
        EXPECT_EQ(Clipboard, c.Expected) << c.Contact << "/" << c.Kind;
    }
    // Claire has a name and no address at all, so the rules run on opening the menu must disable
    // all three copies.
    Go(Ids[2]);
    emit window.MenuCopy->aboutToShow();
    for (const char* name : {"AccCopyDireccion", "AccCopyDireccionCompleta", "AccCopyDireccionPers"})
        EXPECT_FALSE(window.Action(name)->isEnabled()) << name << ": a name alone is no address";
    Go(Ids[0]);
    window.BuildCommunicateMenus();
    // The first submenu holds the phones and the second the e-mails.
    const QList<QAction*> phones = window.SubmenuItems[0]->menu()->actions();
    ASSERT_FALSE(phones.isEmpty());
    // The tooltip carries the bare number to dial, while the text also holds the caption.
    EXPECT_EQ(phones[0]->toolTip().toStdString(), "01 40");
    EXPECT_TRUE(phones[0]->text().endsWith(": 01 40"));
    ASSERT_GE(phones.size(), 2);
    // The list stores "AT&T"; the doubled ampersand is what Qt draws as one. The extension 7 is in
    // the text but not in the tooltip's number.
    EXPECT_EQ(phones[1]->text().toStdString(), "AT&&T: 01 99 - 7") << "the ampersand shows as written";
    EXPECT_EQ(phones[1]->toolTip().toStdString(), "01 99");
    EXPECT_TRUE(window.SubmenuItems[0]->isEnabled());
    EXPECT_FALSE(window.SubmenuItems[1]->isEnabled());
    // The menus remember which contact they were built for.
    EXPECT_EQ(window.CommunicateMenus().Tag, Ids[0]);
}

// --- The main menu's entry and the grid menu ------------------------------------------------------------

struct TCallsDialler : Comun::TPhoneDialler {
    // The party and the number of each call, in order, in place of a real call.
    std::vector<std::pair<std::string, std::string>> Calls;
    void DialTelefono(const std::string& party, const std::string& number) override { Calls.push_back({party, number}); }
};

// Like the rules test, a separator is written as "-", so two menus can be compared in one step.
std::vector<std::string> Captions(const QMenu* menu) {
    std::vector<std::string> captions;
    for (const QAction* item : menu->actions()) captions.push_back(item->isSeparator() ? "-" : item->text().toStdString());
    return captions;
}

TEST_F(TContactsWindowTest, TheMainMenuEntryCarriesCopiesOfTheWindowsMenus) {
    // Declared before the hooks and the window that use it through a pointer, so it is there for
    // every call made in the test.
    TCallsDialler dialler;
    TContactsWindowHooks hooks;
    hooks.Dialler = &dialler;
    TFormDirecciones& window = Open(std::move(hooks));
    QMenu* main = window.MainMenuEntry;
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(main->title().toStdString(), "&Adresses");
    // Finds an entry by its object name and checks that it hangs in the main or the grid menu; the
    // same helper serves both.
    const auto entry = [&](const char* name) {
        QAction* item = window.findChild<QAction*>(name);
        EXPECT_NE(item, nullptr) << name;
        EXPECT_TRUE(main->actions().contains(item) || window.MenuGrid->actions().contains(item)) << name;
        return item;
    };

    // Orders: the entry is a submenu of copies; its own action is gone.
    QAction* orders = entry("OpcOrden");
    ASSERT_NE(orders->menu(), nullptr);
    EXPECT_EQ(Captions(orders->menu()), Captions(window.MenuOrden));
    // Remembered to show that triggering the entry does nothing now that it is a submenu.
    const int before = Module->CurrentContactOrder;
    orders->trigger();
    EXPECT_EQ(Module->CurrentContactOrder, before) << "the entry no longer steps the order itself";
    // Item 4 of the copy sets order 4, as the same item of the original menu would.
    orders->menu()->actions()[4]->trigger();
    EXPECT_EQ(Module->CurrentContactOrder, 4);
    // The order goes from 4 to 5 by the command and not by either menu, so both have to follow the
    // change.
    window.Action("AccOrden")->trigger();
    std::vector<bool> checks;
    for (const QAction* item : orders->menu()->actions()) checks.push_back(item->isChecked());
    EXPECT_EQ(checks, (std::vector<bool>{false, false, false, false, false, true, false})) << "the mark follows";
    EXPECT_TRUE(window.MenuOrden->actions()[5]->isChecked());

    // Pages: the copy selects and is marked like the page menu.
    QAction* pages = entry("OpcVentanaInfo");
    ASSERT_NE(pages->menu(), nullptr);
    EXPECT_EQ(Captions(pages->menu()), Captions(window.MenuInfo));
    EXPECT_EQ(pages->menu()->actions()[ipTodos]->text().toStdString(), "Information complète");
    EXPECT_EQ(window.pcInfo->tabText(ipNotasBolsillo).toStdString(), "Notes de poche") << "the tabs speak as the menu";
    // The copy has to act on the window itself, not just carry the same captions.
    pages->menu()->actions()[ipNotas]->trigger();
    EXPECT_EQ(window.pcInfo->currentIndex(), ipNotas);
    // Changed from outside the menu: the mark must move to the new page and leave the old one.
    window.SelectInfoPage(ipCategorias);
    EXPECT_TRUE(pages->menu()->actions()[ipCategorias]->isChecked());
    EXPECT_FALSE(pages->menu()->actions()[ipNotas]->isChecked());

    // Lookup lists: the window's own actions.
    QAction* lists = entry("OpcGrupos");
    ASSERT_NE(lists->menu(), nullptr);
    // This menu holds the very same action and no copy, so its state needs no following.
    EXPECT_EQ(lists->menu()->actions().first(), window.Action("AccEditarGrupos"));

    // Communicate, in both menus: opening builds the submenus for the current
    // contact, and each rebuild copies them again with their states.
    for (const char* name : {"OpcComunicar", "OpcComunicarGrid"}) {
        SCOPED_TRACE(name);
        QAction* communicate = entry(name);
        ASSERT_NE(communicate->menu(), nullptr);
        // ACME has two numbers and no e-mail address, so the first submenu must be enabled and the
        // second not.
        Go(Ids[0]);
        // Opening is what builds the submenus for the current contact, so the signal has to come
        // before the items are read.
        emit communicate->menu()->aboutToShow();
        const QList<QAction*> items = communicate->menu()->actions();
        ASSERT_EQ(items.size(), window.MenuComunicar->actions().size());
        EXPECT_EQ(items[0], window.Action("AccContactar"));
        // Kept for the checks after the next opening: the rebuild fills this same menu again and
        // does not replace it.
        QMenu* phones = items[2]->menu();
        ASSERT_NE(phones, nullptr);
        EXPECT_NE(phones, window.SubmenuItems[0]->menu()) << "a copy, not the menu itself";
        EXPECT_EQ(Captions(phones), Captions(window.SubmenuItems[0]->menu()));
        EXPECT_TRUE(items[2]->isEnabled());
        EXPECT_FALSE(items[3]->isEnabled()) << "no e-mail address";
        dialler.Calls.clear();
        // Item 1 reads "AT&&T: 01 99 - 7", and the dialler must get the contact's name and the
        // number without caption or extension.
        phones->actions()[1]->trigger();
        EXPECT_EQ(dialler.Calls, (std::vector<std::pair<std::string, std::string>>{{"ACME", "01 99"}}));
        // Claire has no numbers, so entries left over from ACME would show up here.
        Go(Ids[2]);
        emit communicate->menu()->aboutToShow();
        EXPECT_TRUE(phones->actions().isEmpty()) << "rebuilt for a contact without numbers";
        EXPECT_FALSE(items[2]->isEnabled());
    }

    // Copies of the copy menu run its rules when opened.
    for (const char* name : {"OpcCopy", "OpcCopyGrid"}) {
        QAction* copy = entry(name);
        ASSERT_NE(copy->menu(), nullptr) << name;
        // The window's own action, so the rules that enable or disable it act on every menu that
        // shows it.
        EXPECT_EQ(copy->menu()->actions().first(), window.Action("AccCopyDireccion")) << name;
        // Going from a contact with an address to one without shows that the rules run at each
        // opening.
        Go(Ids[0]);
        emit copy->menu()->aboutToShow();
        EXPECT_TRUE(window.Action("AccCopyDireccion")->isEnabled()) << name;
        Go(Ids[2]);
        emit copy->menu()->aboutToShow();
        EXPECT_FALSE(window.Action("AccCopyDireccion")->isEnabled()) << name << ": a name alone is no address";
    }

    // The filter entry holds the group list, the filters, find and locate.
    QMenu* filters = entry("OpcFiltros")->menu();
    ASSERT_NE(filters, nullptr);
    EXPECT_EQ(filters->actions().first(), window.Action("OpcListaGrupos"));
    EXPECT_EQ(filters->actions().last(), window.Action("AccLocalizar"));
    // The entry toggles, so the state before is kept and the two clicks must lead back to it.
    const bool listShown = window.PanelListaGrupos->isVisible();
    filters->actions().first()->trigger();
    EXPECT_NE(window.PanelListaGrupos->isVisible(), listShown);
    // The check mark must agree with what is really on screen after the toggle.
    EXPECT_EQ(window.Action("OpcListaGrupos")->isChecked(), window.PanelListaGrupos->isVisible());
    EXPECT_TRUE(window.DbGrid->isVisible()) << "the list stays whatever the group list does";
    filters->actions().first()->trigger();
    EXPECT_EQ(window.PanelListaGrupos->isVisible(), listShown);
    EXPECT_TRUE(window.DbGrid->isVisible());

    // The last entry closes the module.
    entry("OpcCerrar")->trigger();
    QApplication::processEvents();
    // After closing, the window may be destroyed or merely hidden; the guarded pointer allows both
    // to be tested.
    EXPECT_TRUE(Window.isNull() || !Window->isVisible());
}

// The record view's row of a field: its caption, its text and its cell.
struct TViewRow {
    // -1 means that the view has no row for the field, which is how the tests check that a field
    // is left out.
    int Row = -1;
    std::string Caption;
    std::string Text;
    // The widget laid over the value, with its icon or buttons; null where the row has plain text
    // alone.
    QWidget* Cell = nullptr;
};
TViewRow ViewRow(QTableWidget* view, const char* field) {
    // Rows are found by the field name stored with the caption cell, because captions are
    // translated and row numbers change with what is filled. A missing value cell gives an empty
    // text.
    for (int row = 0; row < view->rowCount(); ++row) {
        const QTableWidgetItem* header = view->item(row, 0);
        if (header == nullptr || header->data(Qt::UserRole + 1).toString() != field) continue;
        const QTableWidgetItem* value = view->item(row, 1);
        return {row, header->text().toStdString(), value != nullptr ? value->text().toStdString() : "",
                view->cellWidget(row, 1)};
    }
    return {};
}
std::vector<std::string> Headings(QTableWidget* view) {
    std::vector<std::string> headings;
    // Headings carry a level above 0 with their caption cell, 1 being a category. Captions are
    // trimmed so that an indent does not matter in a comparison.
    for (int row = 0; row < view->rowCount(); ++row)
        if (const QTableWidgetItem* item = view->item(row, 0); item != nullptr && item->data(Qt::UserRole).toInt() > 0)
            headings.push_back(item->text().trimmed().toStdString());
    return headings;
}

TEST_F(TContactsWindowTest, TheRecordViewShowsFilledRowsByCategoryWithTheirButtons) {
    // Stored before the window opens: an address, a flag, a protected page and a picture, so that
    // each kind of row has something to show.
    ChangeContact(Ids[0], [](TDataSet& contact) {
        contact.FieldByName("sEmailPpal")->SetAsString("ventes@acme.fr");
        contact.FieldByName("FEMERGENCIA")->SetAsBoolean(true);
        contact.FieldByName("mPasswords")->SetAsString(kProtectedPages);
        contact.FieldByName("Imagen")->SetAsString(PictureBytes(Qt::darkCyan, "JPEG", 40, 20));
    });
    TCallsDialler dialler;
    std::vector<std::string> opened;
    std::vector<std::array<int, 3>> dialogs;
    TContactsWindowHooks hooks;
    hooks.Dialler = &dialler;
    hooks.OpenAddress = [&](const std::string& address) { opened.push_back(address); };
    // The mode, the page and the row the window asks the dialog to open with.
    hooks.ShowCommunicate = [&](int mode, int page, int row) { dialogs.push_back({mode, page, row}); };
    TFormDirecciones& window = Open(std::move(hooks));
    window.SelectInfoPage(ipTodos);
    Go(Ids[0]);
    QTableWidget* view = window.cxVerticalGrid;

    const std::vector<std::string> company = Headings(view);
    // The first heading is the name of the record's kind and stands above all categories.
    EXPECT_EQ(company.front(), Comun::ModuleNamesSingular()[2]);
    for (const char* heading : {"Général", "Information générale", "Communication générale", "Information d'entreprise",
                                "Adresse générale", "Confidentiel", "Additionnel", "Image"})
        EXPECT_NE(std::find(company.begin(), company.end(), heading), company.end()) << heading;
    // A category or section without one filled field must leave no heading behind.
    for (const char* heading : {"Personnel", "Information personnelle", "Photo"})
        EXPECT_EQ(std::find(company.begin(), company.end(), heading), company.end()) << heading << ": nothing filled";

    // Group and type share a row; a flag shows only when set.
    const TViewRow group = ViewRow(view, "sGrupo");
    // The item's text stays complete for copying and searching, while the cell drawn over it
    // splits it into three labels with the icon.
    EXPECT_EQ(group.Text, "Travail | Entreprise");
    ASSERT_NE(group.Cell, nullptr) << "the type shows its icon";
    EXPECT_EQ(group.Cell->findChildren<QLabel*>().size(), 3);
    // The emergency flag was set above and fNombreCompuesto was not, so one has a row and the
    // other none.
    EXPECT_GE(ViewRow(view, "FEMERGENCIA").Row, 0);
    EXPECT_LT(ViewRow(view, "fNombreCompuesto").Row, 0);
    // A contact without categories keeps the row and says so.
    EXPECT_EQ(ViewRow(view, "ATRIBUTOS").Text, "Aucune");
    // Protected cells are masked as the data module shows them.
    for (int row = 0; row < view->rowCount(); ++row) {
        if (const QTableWidgetItem* item = view->item(row, 1)) {
            EXPECT_FALSE(item->text().contains("secret")) << item->text().toStdString();
        }
    }
    // Masking hides the passwords and not the whole cell: the address must still be readable.
    EXPECT_NE(ViewRow(view, "mPasswords").Text.find("banque.fr"), std::string::npos);

    // The buttons beside the values call, write and open the dialog's page.
    const auto click = [&](const char* field, const char* button) {
        // Looks the row up at each click and finds the button by its name, made of "Btn", the
        // field and "Vista". A failed ASSERT leaves just this lambda.
        const TViewRow row = ViewRow(view, field);
        ASSERT_NE(row.Cell, nullptr) << field;
        auto* found = row.Cell->findChild<QToolButton*>(button);
        ASSERT_NE(found, nullptr) << button;
        found->click();
    };
    click("TELEFONO", "BtnTELEFONOVista");
    EXPECT_EQ(dialler.Calls, (std::vector<std::pair<std::string, std::string>>{{"ACME", "01 40"}}));
    click("sEmailPpal", "BtnsEmailPpalVista");
    EXPECT_EQ(opened, (std::vector<std::string>{"ventes@acme.fr"}));
    click("mTelefonos", "BtnmTelefonosVista");
    click("mPasswords", "BtnmPasswordsVista");
    // The phone list opens page 0 and the protected pages page 7, each with row -1, as no single
    // row was chosen.
    EXPECT_EQ(dialogs, (std::vector<std::array<int, 3>>{{0, 0, -1}, {0, 7, -1}}));
    const TViewRow picture = ViewRow(view, "Imagen");
    ASSERT_NE(picture.Cell, nullptr);
    // The cell widget of the picture row is the label itself, so its picture can be read directly.
    EXPECT_FALSE(static_cast<QLabel*>(picture.Cell)->pixmap().isNull());

    // A person five hours behind: the local time in red and bold.
    Go(Ids[1]);
    const TViewRow offset = ViewRow(view, "DesfaseHora");
    ASSERT_GE(offset.Row, 0);
    EXPECT_NE(offset.Text.find("(-5)"), std::string::npos) << offset.Text;
    // The offset is drawn by the item, so its colour and font are asked from the cell and not from
    // a widget.
    EXPECT_EQ(view->item(offset.Row, 1)->foreground().color(), QColor(Qt::red));
    EXPECT_TRUE(view->item(offset.Row, 1)->font().bold());
    // Bernard has no protected page; the row left out here is what makes the whole category go
    // below.
    EXPECT_LT(ViewRow(view, "mPasswords").Row, 0);
    const std::vector<std::string> person = Headings(view);
    EXPECT_EQ(std::find(person.begin(), person.end(), "Confidentiel"), person.end()) << "an empty category goes";
    EXPECT_EQ(std::find(person.begin(), person.end(), "Image"), person.end());
}

// The record view's menu: the report of the current contact as the view shows
// it, on Letter paper, read back from its PDF; folding; copying a value.
TEST_F(TContactsWindowTest, TheRecordViewMenuPrintsTheContactAsShownFoldsAndCopies) {
    TTempFolder files;
    // The photo is stored as the path of a file, while the other picture is stored as bytes in the
    // record.
    const std::string photo = files.Path() + "/portrait.png";
    ASSERT_TRUE([] {
        QImage portrait(30, 40, QImage::Format_RGB32);
        portrait.fill(Qt::darkBlue);
        return portrait;
    }().save(QString::fromStdString(photo)));
    ChangeContact(Ids[0], [&photo](TDataSet& contact) {
        contact.FieldByName("mFoto")->SetAsString(photo);
        contact.FieldByName("Imagen")->SetAsString(PictureBytes(Qt::darkCyan, "JPEG", 40, 20));
        contact.FieldByName("mPasswords")->SetAsString(kProtectedPages);
    });
    std::shared_ptr<report::TQuickRep> previewed;
    const auto previous = UtilDevExpress::PrintSettings().ShowPreview;
    // Catches each report instead of showing it, and keeps the last one for the checks.
    UtilDevExpress::PrintSettings().ShowPreview = [&](std::shared_ptr<report::TQuickRep> rep) {
        rep->Prepare();  // the preview makes the pages as it opens
        previewed = rep;
    };
    // Puts the old preview back when the test ends, also when a failed ASSERT leaves it early.
    struct TRestore {
        std::function<void(std::shared_ptr<report::TQuickRep>)> Show;
        ~TRestore() { UtilDevExpress::PrintSettings().ShowPreview = Show; }
    } restore{previous};

    TFormDirecciones& window = Open();
    window.SelectInfoPage(ipTodos);
    Go(Ids[0]);
    QTableWidget* view = window.cxVerticalGrid;
    // Sends the menu event straight to the cell, so the view decides which commands fit the row
    // clicked. The menu is hidden at once; the states of its commands stay and can be checked.
    const auto rightClick = [&](int row, int column) {
        const QPoint at = view->visualRect(view->model()->index(row, column)).center();
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, view->viewport()->mapToGlobal(at));
        QApplication::sendEvent(view->viewport(), &event);
        window.MenucxVerticalGrid->hide();
    };
    // Writes the last report caught to a PDF and reads its text back, so what is checked is what
    // would be printed. It needs the pdftotext program.
    const auto pdfText = [&] {
        const std::string pdf = files.Path() + "/fiche.pdf";
        report::WritePdf(previewed->QRPrinter(), pdf);
        return CommandOutput("pdftotext -layout '" + pdf + "' -");
    };

    // A value is copied as shown; a heading has nothing to copy.
    const TViewRow phone = ViewRow(view, "TELEFONO");
    ASSERT_GE(phone.Row, 0);
    rightClick(phone.Row, 1);
    EXPECT_TRUE(window.Action("OpcInforme")->isEnabled());
    ASSERT_TRUE(window.Action("OpcCopiar")->isEnabled());
    window.Action("OpcCopiar")->trigger();
    EXPECT_EQ(Clipboard, phone.Text);
    // The first row is the record's heading, and the same command that was enabled a moment ago
    // must now be off.
    rightClick(0, 0);
    EXPECT_FALSE(window.Action("OpcCopiar")->isEnabled());

    window.Action("OpcInforme")->trigger();
    ASSERT_NE(previewed, nullptr);
    EXPECT_EQ(previewed->Page.PaperSize, report::TQRPaperSize::Letter);
    // 12.7 millimetres are half an inch.
    EXPECT_EQ(previewed->Page.LeftMargin, 12.7);
    const std::string text = pdfText();
    // Every shown row prints, in the view's order: the record's name as the
    // title, headings, then captions beside their values.
    std::size_t at = text.find("ACME");
    ASSERT_NE(at, std::string::npos) << text;
    // Each search starts where the last text was found, so a row printed out of order fails even
    // if its text is on the page.
    for (int row = 0; row < view->rowCount(); ++row) {
        const QTableWidgetItem* header = view->item(row, 0);
        const QTableWidgetItem* value = view->item(row, 1);
        std::string expected = header != nullptr ? header->text().trimmed().toStdString() : "";
        // The photo row is looked for by the file's path.
        if (header != nullptr && header->data(Qt::UserRole + 1).toString() == "mFoto") expected = photo;
        else if (expected.empty() && value != nullptr) expected = value->text().toStdString();
        // A text with "|" is skipped, because the report may set its parts apart. Empty rows have
        // nothing to look for.
        if (expected.empty() || expected.find('|') != std::string::npos) continue;
        const std::size_t found = text.find(expected, at);
        ASSERT_NE(found, std::string::npos) << "row " << row << " \"" << expected << "\" in:\n" << text;
        at = found;
    }
    EXPECT_NE(text.find(phone.Text), std::string::npos);
    EXPECT_EQ(text.find("secret"), std::string::npos) << "protected cells print masked";
    // The photo fills the caption cell's height from its top-left corner,
    // its proportions kept; the record's picture fills the value cell's.
    std::vector<report::TUnitRect> pictures;
    const report::TQRPrinter& store = previewed->QRPrinter();
    // Pages of the report count from 1.
    for (int page = 1; page <= store.PageCount(); ++page)
        for (const auto& item : store.Page(page).Items)
            if (item.Kind == report::TItemKind::Picture) pictures.push_back(item.Box);
    ASSERT_EQ(pictures.size(), 2u);
    EXPECT_NEAR(double(pictures[0].Width) / pictures[0].Height, 2.0, 0.02) << "the record's picture, 40 x 20";
    // Boxes are measured in hundredths of a millimetre: 150 pixels at 96 per inch are 39.69 mm, so
    // 3969.
    EXPECT_NEAR(pictures[0].Height, 3969, 2) << "the view's 150 pixels";
    EXPECT_NEAR(double(pictures[1].Width) / pictures[1].Height, 0.75, 0.01) << "the photo, 30 x 40";
    // The left margin of 12.7 mm in the same unit.
    EXPECT_EQ(pictures[1].Left, 1270) << "at the left margin";

    // Folded, only the categories show, and only they print; the next
    // contact comes folded too.
    const auto onlyCategoriesShow = [&] {
        // A row may show exactly when its caption cell has level 1; rows without a caption cell
        // must be hidden too.
        for (int row = 0; row < view->rowCount(); ++row)
            EXPECT_EQ(view->isRowHidden(row),
                      view->item(row, 0) == nullptr || view->item(row, 0)->data(Qt::UserRole).toInt() != 1)
                << row;
    };
    window.Action("OpcContraer")->trigger();
    onlyCategoriesShow();
    // Prints again, so the text read now comes from the folded view and not from the first report.
    window.Action("OpcInforme")->trigger();
    const std::string folded = pdfText();
    EXPECT_NE(folded.find("Général"), std::string::npos);
    EXPECT_EQ(folded.find(phone.Text), std::string::npos) << folded;
    // The rows are filled anew for each contact, so the folding has to be kept apart from them and
    // applied again.
    Go(Ids[1]);
    onlyCategoriesShow();
    window.Action("OpcExpandir")->trigger();
    for (int row = 0; row < view->rowCount(); ++row) EXPECT_FALSE(view->isRowHidden(row)) << row;

    // A click on a heading folds what lies under it, down to the next
    // heading of its level; a second click opens it.
    const auto rowOf = [&](const char* heading) {
        // Asked again after each move to another contact, since the same heading may stand on
        // another row there.
        for (int row = 0; row < view->rowCount(); ++row)
            if (view->item(row, 0) != nullptr && view->item(row, 0)->text().trimmed() == heading) return row;
        return -1;
    };
    const auto click = [&](const char* heading) {
        const int row = rowOf(heading);
        ASSERT_GE(row, 0) << heading;
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(view->model()->index(row, 0)).center());
    };
    Go(Ids[0]);
    click("Général");
    const int general = rowOf("Général");
    // A closed category hides its sections and also the fields inside them, such as the phone two
    // levels down.
    EXPECT_TRUE(view->isRowHidden(general + 1)) << "its first section";
    EXPECT_TRUE(view->isRowHidden(ViewRow(view, "TELEFONO").Row));
    // The folding stops at the next category, whose own rows stay open.
    EXPECT_FALSE(view->isRowHidden(rowOf("Confidentiel"))) << "the next category";
    EXPECT_FALSE(view->isRowHidden(ViewRow(view, "mPasswords").Row));
    // Folding by a single click must last across contacts as the fold command does.
    Go(Ids[1]);
    EXPECT_TRUE(view->isRowHidden(rowOf("Général") + 1)) << "still folded on the next contact";
    click("Général");
    EXPECT_FALSE(view->isRowHidden(rowOf("Général") + 1));
}

// With the common form: its menus fill the common entries of both menus, and
// the deletion of the listed contacts is offered only under a filter.
TEST_F(TContactsWindowTest, TheCommonEntriesAreFilledAndListedContactsAreDeletedOnlyUnderAFilter) {
    TCommonHooks common;
    os::TFakeShell shell;
    // Created before the window, which takes the common menus from it while it is being built.
    TFormComun comun(common, &shell);
    TFormDirecciones& window = Open();
    for (const char* name : {"OpcHistorial", "OpcFav", "OpcDocOle", "OpcEmail", "OpcImpExp", "OpcHistorialGrid",
                             "OpcFavGrid", "OpcDocOleGrid", "OpcEmailGrid"}) {
        QAction* item = window.findChild<QAction*>(name);
        ASSERT_NE(item, nullptr) << name;
        ASSERT_NE(item->menu(), nullptr) << name;
        EXPECT_FALSE(item->menu()->actions().isEmpty()) << name;
    }
    QAction* listed = comun.Action("AccBorrarDisponibles");
    ASSERT_NE(listed, nullptr);
    // The command belongs to the common form but is offered in the window's own delete menu, after
    // the window's own deletion.
    ASSERT_TRUE(window.MenuBorrar->actions().contains(listed));
    EXPECT_EQ(window.MenuBorrar->actions().first(), window.Action("AccEliminar"));
    emit window.MenuBorrar->aboutToShow();
    EXPECT_FALSE(listed->isEnabled()) << "every contact is listed";
    // One contact is left of four, so "the listed contacts" now means something other than the
    // whole base.
    window.SelectGroup(1);
    emit window.MenuBorrar->aboutToShow();
    EXPECT_TRUE(listed->isEnabled()) << "a group filter hides some";
    // Nobody in group 1 has type 3. The filter is on but the list is empty, so there is nothing to
    // delete.
    window.cbFiltroTipo->setCurrentIndex(3);
    emit window.cbFiltroTipo->activated(3);
    emit window.MenuBorrar->aboutToShow();
    EXPECT_FALSE(listed->isEnabled()) << "no contact listed";
    Close();  // before the common form goes
}

TEST_F(TContactsWindowTest, TheListTitlesSpeakFrenchOnceTheDataModuleIsTranslated) {
    // The program translates the data module when it creates it.
    TDataModuleTranslation translation(*Module, "TFormModuloDatos");
    // Must run before the window opens, so that its grid finds the titles already translated.
    Leer_Idioma(translation);
    TFormDirecciones& window = Open();
    const auto title = [&](int column) {
        return window.DbGrid->model()->headerData(column, Qt::Horizontal).toString().toStdString();
    };
    const std::pair<int, const char*> cases[] = {
        {0, "Groupe"},     {1, "Type"},     {2, "Nom complet"}, {3, "Profession"}, {4, "Entreprise"},
        {5, "Civilité"},   {9, "Suffixe"},  {11, "Adresse"},    {15, "Pays"},      {19, "Fax"},
        {25, "Fonction"},  {26, "Service"}, {37, "Historique"}, {38, "Modifié"},   {39, "Document incorporé"},
    };
    for (const auto& [column, expected] : cases) EXPECT_EQ(title(column), expected) << column;
    // No title is left as a bare field name.
    for (int column = 0; column < window.DbGrid->model()->columnCount(); ++column) {
        const std::string field = window.DbGrid->Columns()[column].FieldName;
        if (field == "pTipoContacto") continue;
        EXPECT_NE(title(column), field) << column;
    }
}

TEST_F(TContactsWindowTest, TheDocumentPageShowsTheStoredTextFormatted) {
    {
        auto contacts = Table("BdDirecc");
        contacts->Open();
        // One document with formatting codes and one older plain text with a line break; Claire
        // has neither. In the first, \'e9 is the code for "é".
        const std::pair<int, const char*> documents[] = {
            {Ids[0], "{\\rtf1\\ansi {\\b Devis} sign\\'e9\\par}"}, {Ids[1], "Ancienne note\r\nsur deux lignes"}};
        for (const auto& [id, text] : documents) {
            ASSERT_TRUE(contacts->Locate("IdRegistro", Variant(static_cast<std::int32_t>(id)), {}));
            contacts->Edit();
            contacts->FieldByName("mDocRtf")->SetAsString(text);
            contacts->Post();
        }
        contacts->Close();
    }
    TFormDirecciones& window = Open();
    window.SelectInfoPage(ipDocRtf);
    Go(Ids[0]);
    EXPECT_TRUE(window.mDocRtf->isReadOnly());
    // The closing paragraph mark must not leave an empty line at the end.
    EXPECT_EQ(window.mDocRtf->toPlainText().toStdString(), "Devis signé");
    QTextCursor cursor(window.mDocRtf->document());
    // A cursor gives the format of the character before it: position 2 is inside the bold "Devis"
    // and position 8 inside "signé".
    cursor.setPosition(2);
    EXPECT_EQ(cursor.charFormat().fontWeight(), QFont::Bold) << "the formatting shows, not the codes";
    cursor.setPosition(8);
    EXPECT_NE(cursor.charFormat().fontWeight(), QFont::Bold);
    Go(Ids[1]);
    EXPECT_EQ(window.mDocRtf->toPlainText().toStdString(), "Ancienne note\nsur deux lignes") << "older plain text";
    // The text of the contact before has to be cleared for one without a document.
    Go(Ids[2]);
    EXPECT_TRUE(window.mDocRtf->toPlainText().isEmpty());
}

// --- The base's companions: history, sheet, embedded document, group pictures -----------------------------

TEST_F(TContactsWindowTest, TheHistorySheetAndDocumentPagesFollowTheCurrentContact) {
    // A note belongs to a contact when both the function, 2 here, and the record match. "Une
    // alarme" has ACME's record number under function 3 and must not show.
    Insert("BdHistorial", {{{"pFuncion", 2}, {"pRegistro", Ids[0]}, {"sDescripcion", "Devis envoyé"}},
                           {{"pFuncion", 3}, {"pRegistro", Ids[0]}, {"sDescripcion", "Une alarme"}},
                           {{"pFuncion", 2}, {"pRegistro", Ids[1]}, {"sDescripcion", "Rappel"}}});
    Insert("BdBlobs", {{{"TipoBlob", 2}, {"pFuncion", 2}, {"pRegistro", Ids[0]}, {"sNombre", ""}, {"Blob", "BOOK-ACME"}}});
    {
        auto contacts = Table("BdDirecc");
        contacts->Open();
        ASSERT_TRUE(contacts->Locate("IdRegistro", Variant(static_cast<std::int32_t>(Ids[0])), {}));
        contacts->Edit();
        // 5000 bytes of content; divided by 1024 that is 4.88, which the page shows as 4 Ko.
        contacts->FieldByName("BlobOle")->SetAsString(IconoOle::EncodeOleDocument({"devis.odt", std::string(5000, 'd')}));
        contacts->Post();
        contacts->Close();
    }
    // Every book made by the hook writes its loads here, so it has to outlive the window's use of
    // the book.
    std::vector<std::string> loads;
    TContactsWindowHooks hooks;
    // A book whose sheet prints.
    class TPrintedBook : public TRecordingBook {
    public:
        using TRecordingBook::TRecordingBook;
        const sheet::TSheet* PrintedSheet() const override { return &sheet_; }
        sheet::TSheet sheet_{"Feuille1"};
    };
    hooks.MakeSpreadsheetBook = [&loads]() -> std::unique_ptr<TSpreadsheetBook> {
        auto book = std::make_unique<TPrintedBook>(loads);
        // One filled cell, so that the sheet has something to print.
        book->sheet_.At(0, 0).Value = sheet::TValue::Of(std::string("Budget"));
        return book;
    };
    std::vector<TDataSet*> oleUpdates;
    hooks.OleServices.UpdateOleActions = [&oleUpdates](TDataSet* data) { oleUpdates.push_back(data); };
    TFormDirecciones& window = Open(std::move(hooks));
    ASSERT_NE(window.cxSSBook, nullptr);
    EXPECT_EQ(window.cxSSBook->Widget()->parentWidget(), window.HojaCalcPage);

    // Sorted, so the order in which the history lists its notes does not matter to the check.
    auto notes = [&] { return SortedTexts(*window.HistoryTable(), "sDescripcion"); };
    Go(Ids[0]);
    window.SelectInfoPage(ipHistorial);
    ASSERT_NE(window.HistoryTable(), nullptr);
    EXPECT_EQ(window.DbGridHistorial->DataSource(), window.HistorySource());
    EXPECT_EQ(notes(), (std::vector<std::string>{"Devis envoyé"})) << "only this contact's notes";
    // The page stays open while the contact changes, and the notes have to change with it.
    Go(Ids[1]);
    EXPECT_EQ(notes(), (std::vector<std::string>{"Rappel"}));

    window.SelectInfoPage(ipHojaCalc);
    Go(Ids[0]);
    // What was loaded on opening the page is dropped; the wait for a resting selection then ends
    // at 250.
    loads.clear();
    Fakes().Clock.Advance(250);
    EXPECT_EQ(loads, (std::vector<std::string>{"BOOK-ACME"}));
    Go(Ids[2]);
    loads.clear();
    Fakes().Clock.Advance(250);
    // An empty load is expected, not the lack of one: without it, ACME's sheet would stay on
    // screen for Claire.
    EXPECT_EQ(loads, (std::vector<std::string>{""})) << "a contact without a sheet empties the book";
    // The sheet page prints through the window's printer, as the common
    // print command asks it.
    std::string printedTitle;
    std::optional<report::TQRPaperSize> paper;
    const auto previous = UtilDevExpress::PrintSettings().ShowPreview;
    UtilDevExpress::PrintSettings().ShowPreview = [&](std::shared_ptr<report::TQuickRep> rep) {
        // Only the title and the paper are taken from the report; nothing needs to be shown.
        printedTitle = rep->ReportTitle;
        paper = rep->Page.PaperSize;
    };
    UtilDevExpress::PrintSpreadsheet(*window.cxSSBook, nullptr, "Feuille de ACME", false);
    // Put back right after the one call that needs it.
    UtilDevExpress::PrintSettings().ShowPreview = previous;
    EXPECT_EQ(printedTitle, "Feuille de ACME");
    EXPECT_EQ(paper, report::TQRPaperSize::Letter);

    // The embedded document follows the contact whatever page shows, and
    // the document commands follow it.
    auto* size = window.findChild<QLabel*>("LblNumBytesOle");
    ASSERT_NE(size, nullptr);
    window.SelectInfoPage(ipGeneral);
    // Emptied before the move, so an update found afterwards was caused by it.
    oleUpdates.clear();
    Go(Ids[0]);
    EXPECT_FALSE(size->isHidden());
    EXPECT_EQ(size->text().toStdString(), "Taille : 4 Ko");
    ASSERT_FALSE(oleUpdates.empty());
    // The commands are told to follow the window's own query, which stands on the current contact.
    EXPECT_EQ(oleUpdates.back(), &window.Query());
    Go(Ids[1]);
    EXPECT_TRUE(size->isHidden()) << "no document, no size";
    window.SelectInfoPage(ipDocumento);
    Go(Ids[0]);
    // Relative to the window this time, since the document page is now the current one and the
    // size must really be on it.
    EXPECT_TRUE(size->isVisibleTo(&window));
    EXPECT_EQ(size->text().toStdString(), "Taille : 4 Ko");
}

TEST_F(TContactsWindowTest, GroupPicturesShowByTheOptionAndAFavouriteGroupFiltersTheList) {
    {
        auto groups = Table("BdGrupos");
        groups->Open();
        ASSERT_TRUE(groups->Locate("IdGrupo", Variant(2), {}));
        groups->Edit();
        // Just group 2, Famille, gets a picture, so Travail serves as the one without.
        groups->FieldByName("Icono")->SetAsString(PictureBytes(Qt::red));
        groups->Post();
        groups->Close();
    }
    Comun::Options().chbIconosGrupos = true;
    TFormDirecciones& window = Open();
    window.PanelListaGrupos->show();
    window.repaint();
    QApplication::processEvents();
    // Finds a tree item by name at any depth and then by the key stored with it. The second
    // argument is compared with the group's own key: Famille is 2, Travail is 1.
    auto item = [&](const char* name, int parent) {
        for (QTreeWidgetItem* found : window.lbGrupos->findItems(name, Qt::MatchRecursive | Qt::MatchExactly))
            if (found->data(0, Qt::UserRole).toInt() != parent) continue;
            else return found;
        return static_cast<QTreeWidgetItem*>(nullptr);
    };
    QTreeWidgetItem* famille = item("Famille", 2);
    QTreeWidgetItem* travail = item("Travail", 1);
    ASSERT_NE(famille, nullptr);
    ASSERT_NE(travail, nullptr);
    ASSERT_FALSE(famille->icon(0).isNull());
    // The middle of the icon is read, away from edges that scaling could blend.
    EXPECT_EQ(famille->icon(0).pixmap(16, 16).toImage().pixelColor(8, 8), QColor(Qt::red));
    // An empty icon and a fully transparent one look the same to the user, so both pass.
    EXPECT_TRUE(travail->icon(0).isNull() ||
                travail->icon(0).pixmap(16, 16).toImage().pixelColor(8, 8).alpha() == 0)
        << "a group without a picture shows none";
    // The option switched off takes the pictures away once the window's look
    // is applied again.
    Comun::Options().chbIconosGrupos = false;
    SendAppMessage(&window, WM::kApplyAppearance, 0);
    // The item is looked up again, because applying the look may rebuild the tree and leave the
    // old pointer behind.
    famille = item("Famille", 2);
    ASSERT_NE(famille, nullptr);
    EXPECT_TRUE(famille->icon(0).isNull());

    // A favourite group is reached with the group table standing on it.
    TDataSet& groups = *Module->DataSet("TblGrupos");
    // The group comes from the record the table stands on, so the table must be moved before
    // OnGroupClick is called.
    ASSERT_TRUE(groups.Locate("IdGrupo", Variant(4), {}));
    window.OnGroupClick();
    EXPECT_EQ(window.DBLuGrupo->currentData().toInt(), 4);
    std::vector<int> shown;
    TDataSet& query = window.Query();
    // Reads every contact left by the filter, so an extra one would be noticed too.
    for (query.First(); !query.Eof(); query.Next()) shown.push_back(query.FieldByName("IdRegistro")->AsInteger());
    // Group 4 holds Claire alone.
    EXPECT_EQ(shown, (std::vector<int>{Ids[2]}));
}

}  // namespace
}  // namespace vesora::testing
