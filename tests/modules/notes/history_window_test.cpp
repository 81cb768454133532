// The history windows driven offscreen over a data directory fresh from
// the installer: a contact and a card sharing id and name are told apart by
// the parent filter, another module drops a parent it hides, adding needs a
// listed parent, and deleting a parent's only entry writes 0 into its count.
// A record's own window writes its count only when it closes. The user's
// condition joins the other filters, the information panel shows the entry
// and collapses, and the whole history hands the parent record over to the
// main window.
#include <gtest/gtest.h>

#include <map>

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QCoreApplication>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QStackedWidget>
#include <QSplitter>
#include <QFont>
#include <QToolBar>

#include "controls/boton_fecha.h"
#include "controls/db_grid.h"
#include "controls/saved_layouts.h"
#include "platform/grid/record_view.h"
#include "foundation/windows/find_text.h"
#include "modules/notes/history_window_parts.h"
#include "platform/os/fake_shell.h"
#include "shell/app_messages.h"
#include "shell/common_hooks.h"
#include "shell/common_images.h"
#include "shell/form_comun.h"
#include "shell/form_pedir_filtro.h"
#include "platform/db/data_source.h"

#include "foundation/appearance.h"
#include "foundation/options/comun.h"
#include "foundation/options/option_record.h"
#include "modules/notes/form_editar_historial.h"
#include "modules/notes/form_historial.h"
#include "modules/notes/form_historial_completo.h"
#include <QLineEdit>
#include "platform/ui/qt_paint.h"
#include "platform/ui/testing/fake_services.h"
#include "platform/ui/testing/ui_test.h"
#include "tests/data/comun_scope.h"
#include "tests/data/engine_module_fixture.h"
#include "tests/support/tab_rows_check.h"
#include "tests/support/toolbar_gradient.h"

namespace vesora::testing {
namespace {

using ui::testing::Fakes;

// Fixture holding one contact with two entries and one card with one entry, all three in group 1.
// The contact and the card are both named Martin, and their seeded NumHistoriales of 2 and 1 match
// the entries, so a count that changes in a test was written by the window under test. Tests that
// need a different start insert or empty records before they open a window.
class THistoryWindowsTest : public TEngineModuleTest {
protected:
    THistoryWindowsTest() : Comun(Boxes) {
        Avisos::InstallBoxes(&Boxes);
        // Each insert gives back the new ids, and the first one is kept. The tests pass these ids
        // on, so no record number is written into an expectation.
        Contact = Insert("BdDirecc", {{{"NOMBRE", Variant(std::string("Martin"))}, {"NumHistoriales", Variant(2)}}})[0];
        Card = Insert("BdFichas", {{{"Descripcion", Variant(std::string("Martin"))}, {"NumHistoriales", Variant(1)}}})[0];
        // An entry belongs to its parent through the pair pFuncion and pRegistro: module 2 is the
        // contacts and 5 the cards. The notes and the link are built from the description, so each
        // entry's text can be told from the others'. Naming std::tuple on the first element fixes
        // the type for the plain braces after it.
        for (auto [module, owner, text] : {std::tuple{2, Contact, "appel"}, {2, Contact, "visite"}, {5, Card, "fiche"}})
            Insert("BdHistorial", {{{"pFuncion", Variant(module)}, {"pRegistro", Variant(owner)}, {"pGrupo", Variant(1)},
                                    {"sDescripcion", Variant(std::string(text))},
                                    {"mNotas", Variant(std::string("notes de ") + text)},
                                    {"mDoc", Variant(std::string("https://exemple.fr/") + text)}}});
    }
    // The boxes are taken out here because the installed pointer refers to this fixture's object
    // and must not be used by the next test. The expected dialogs are checked from the same place,
    // so no test has to do it itself.
    ~THistoryWindowsTest() override {
        Avisos::InstallBoxes(nullptr);
        Fakes().Dialogs.Verify();
    }
    // Reads a record's stored count through a table object of its own, opened and closed within
    // the call. It can therefore be called from inside a dialog callback without moving the
    // window's own datasets. The id must exist in the table, since the result of Locate is not
    // looked at.
    int StoredCount(const std::string& table, int id) {
        auto t = Table(table);
        t->Open();
        t->Locate("IdRegistro", Variant(id), {});
        const int count = t->FieldByName("NumHistoriales")->AsInteger();
        t->Close();
        return count;
    }

    // The contact's "visite" entry names the contact as its linked contact.
    void LinkVisitToContact() {
        // The change goes through a separate table, and the tests call this before they open a
        // window. ASSERT_TRUE leaves only this helper when the entry is missing; the calling test
        // goes on.
        auto entries = Table("BdHistorial");
        entries->Open();
        ASSERT_TRUE(entries->Locate("sDescripcion", Variant(std::string("visite")), {}));
        entries->Edit();
        entries->FieldByName("pContacto")->SetAsInteger(Contact);
        entries->Post();
        entries->Close();
    }

    TComunScope Comun;
    // Both are 0 until the constructor fills them. They come from different tables, so they may
    // hold the same number, and the first test insists that they do.
    int Contact = 0, Card = 0;
};

// Drives the whole history through a module change, a parent choice and a deletion. The numbers go
// from 3 entries to the card's 1, then to 0 after the deletion, then to the contact's 2 once the
// module filter is switched.
TEST_F(THistoryWindowsTest, ParentsAreToldApartByModuleAndTheLastDeletedEntryZeroesTheCount) {
    // With different ids the record number alone would separate the parents. Equal ids force the
    // filter to use the module too, which is the point of this test.
    ASSERT_EQ(Contact, Card);
    ::vesora::Comun::Options().chbVerRegBorrar = false;
    ::vesora::Comun::Options().chbConfirmarBorrar = false;
    // The callback is registered before the call that opens the dialog, and it runs while that
    // call is still in progress. It has to end by closing the window, or the opening call would
    // not return. Capturing by reference works because the test's locals live until that call is
    // over. The other tests follow the same order.
    Fakes().Dialogs.ExpectDialog("FormHistorialCompleto", [&](QDialog& dialog) {
        auto& window = static_cast<TFormHistorialCompleto&>(dialog);
        EXPECT_EQ(window.windowTitle(), "Historique complet");
        // Two contact entries and one card entry, with no filter chosen.
        EXPECT_EQ(window.PanelNumReg->text(), "3");
        EXPECT_FALSE(window.AccCrear->isEnabled()) << "no parent chosen";

        window.cbFiltroFuncion->setCurrentIndex(window.cbFiltroFuncion->findText("Fiches"));
        // Index 0 is the row that chooses no parent, so one listed card makes a count of 2 and
        // index 1 is the first real parent.
        EXPECT_EQ(window.luRegPadre->count(), 2) << "only the card among the parents";
        EXPECT_EQ(window.PanelNumReg->text(), "1");
        window.luRegPadre->setCurrentIndex(1);
        EXPECT_EQ(window.PanelNumReg->text(), "1");
        // A new entry needs a module and a record to belong to, so adding becomes possible only
        // after a parent is picked, not after the module alone.
        EXPECT_TRUE(window.AccCrear->isEnabled());

        // This is the card's only entry. Its stored count is read back as 0 while the window is
        // still open, unlike the record's own window, which waits until it closes.
        window.AccBorrar->click();
        EXPECT_EQ(window.PanelNumReg->text(), "0");
        EXPECT_EQ(StoredCount("BdFichas", Card), 0);
        EXPECT_EQ(window.luRegPadre->count(), 2) << "the parent stays listed until the window opens again";

        window.cbFiltroFuncion->setCurrentIndex(window.cbFiltroFuncion->findText("Adresses"));
        // The index is checked as well as the number of entries because the ids are equal: a
        // card's id left in the parent filter would also match the contact's two entries, and the
        // count of 2 could not show it.
        EXPECT_EQ(window.luRegPadre->currentIndex(), 0) << "a card cannot stay the parent among contacts";
        EXPECT_EQ(window.PanelNumReg->text(), "2");
        EXPECT_FALSE(window.AccCrear->isEnabled());
        window.luRegPadre->setCurrentIndex(1);
        // Parent 1 is now the contact. A filter still holding module 5 would give 0 here, as the
        // card's entry has just been deleted.
        EXPECT_EQ(window.PanelNumReg->text(), "2") << "the contact's entries, not the card's";
        window.AccCerrar->click();
    });
    VerHistorialCompleto(*Module, nullptr);
    // Both datasets must be closed again once the call returns, so the window leaves nothing open
    // in the module it borrowed.
    EXPECT_FALSE(Data("TblHistorial").Active());
    EXPECT_FALSE(Data("QryPadresHistorial").Active());
    // The contact shares the card's id, so its count still being 2 shows that the 0 was written
    // into the card's table alone.
    EXPECT_EQ(StoredCount("BdDirecc", Contact), 2);
}

// Follows one contact from no entries to two and back to one. Its stored count starts at 5, which
// matches none of these, so the moment at which it is written can be seen.
TEST_F(THistoryWindowsTest, ARecordsWindowSettlesItsCountOnlyWhenItCloses) {
    ::vesora::Comun::Options().chbVerRegBorrar = false;
    ::vesora::Comun::Options().chbConfirmarBorrar = false;
    // Gives the entry editor a group that can be found by name; both entries added below are put
    // in it.
    Insert("BdHistorialGrupos", {{{"IdGrupo", Variant(50)}, {"Grupo", Variant(std::string("Appels"))}}});
    // The stored 5 disagrees with the contact's real number of entries, 0, on purpose.
    const int empty = Insert("BdDirecc", {{{"NOMBRE", Variant(std::string("Dubois"))}, {"NumHistoriales", Variant(5)}}})[0];
    TDataSet& contacts = *Module->GetModuleQuery(2);
    contacts.Open();
    ASSERT_TRUE(contacts.Locate("IdRegistro", Variant(empty), {}));
    // Prepares the editor's answers for the next new entry, so it has to be called before each
    // click on AccCrear. The text is captured by value because the callback runs after this lambda
    // has returned.
    const auto add = [](const char* text) {
        Fakes().Dialogs.ExpectDialog("FormEditarHistorial", [text](QDialog& dialog) {
            auto& editor = static_cast<TFormEditarHistorial&>(dialog);
            editor.luGrupo->setCurrentIndex(editor.luGrupo->findText("Appels"));
            editor.edDescripcion->setText(text);
            editor.BtnAceptar->click();
        });
    };
    Fakes().Dialogs.ExpectDialog("FormHistorial", [&](QDialog& dialog) {
        auto& window = static_cast<TFormHistorial&>(dialog);
        EXPECT_EQ(window.windowTitle(), "Historique associé a un enregistrement dans le module \"Adresses\"");
        EXPECT_EQ(window.edRegistro->text(), "Dubois");
        // The panel counts the entries themselves and shows 0, not the stored 5. With nothing
        // listed there is nothing to delete, so that command is off.
        EXPECT_EQ(window.PanelNumReg->text(), "0");
        EXPECT_FALSE(window.AccBorrar->isEnabled());
        add("appel");
        window.AccCrear->click();
        add("rappel");
        window.AccCrear->click();
        EXPECT_EQ(window.PanelNumReg->text(), "2");
        window.AccBorrar->click();
        EXPECT_EQ(window.PanelNumReg->text(), "1");
        // Two additions and one deletion have already changed the entries, yet the table still
        // holds the 5 it started with.
        EXPECT_EQ(StoredCount("BdDirecc", empty), 5) << "nothing written while the window is open";
        // Both entries were added to this group, so whichever one was deleted, the one left passes
        // the group filter.
        window.luGrupos->setCurrentIndex(window.luGrupos->findText("Appels"));
        EXPECT_EQ(window.PanelNumReg->text(), "1");
        window.AccCerrar->click();
    });
    VerHistorialRegistro(*Module, 2, empty, "Dubois", nullptr);
    // The 5 is replaced by the number of entries left, 2 - 1 = 1, when the window closes.
    EXPECT_EQ(StoredCount("BdDirecc", empty), 1);
    EXPECT_EQ(StoredCount("BdDirecc", Contact), 2) << "the other records keep theirs";
    EXPECT_FALSE(Data("TblHistorial").Active());
}

// The user's condition from the filter dialog, on the description.
void ChooseCondition(TFormPedirFiltro& dialog, const char* text) {
    // The position in FieldNames serves as the index of the field combo, so the two lists must
    // keep the same order. If the field is missing, the assertion leaves the helper before the
    // dialog is accepted.
    const auto& fields = dialog.FieldNames();
    const auto at = std::find(fields.begin(), fields.end(), "sDescripcion");
    ASSERT_NE(at, fields.end());
    dialog.cbCampoBusqueda->setCurrentIndex(int(at - fields.begin()));
    dialog.cbTextoBuscado->setCurrentText(text);
    dialog.BtnAceptar->click();
}

// Stacks the three filters one at a time and then takes the condition off again, so each step
// shows which filters are still at work. The second half opens, collapses and reopens the
// information panel.
TEST_F(THistoryWindowsTest, TheConditionJoinsTheGroupAndThePanelShowsTheEntry) {
    ::vesora::Comun::Options().chbParamVentanas = true;
    Empty("BdHistorialGrupos");  // the groups are the test's own
    Insert("BdHistorialGrupos", {{{"IdGrupo", Variant(1)}, {"Grupo", Variant(std::string("Divers"))}}});
    std::vector<std::string> opened;
    Fakes().Dialogs.ExpectDialog("FormHistorial", [&](QDialog& dialog) {
        auto& window = static_cast<TFormHistorial&>(dialog);
        Historial::THistoryWindowParts& parts = window.Parts();
        // The opener set here receives the link in place of the real one and only records it, so
        // the test opens nothing. Returning true reports the link as opened. It must be set before
        // BtnAccion is triggered.
        window.SetLinkOpener([&](const std::string& uri) {
            opened.push_back(uri);
            return true;
        });
        EXPECT_EQ(window.PanelNumReg->text(), "2");
        // The filter dialog opens from inside the history window's callback, so its own
        // expectation is registered there, just before the command that shows it.
        Fakes().Dialogs.ExpectDialog("FormPedirFiltro",
                                     [](QDialog& shown) { ChooseCondition(static_cast<TFormPedirFiltro&>(shown), "visite"); });
        parts.AccFiltrar->trigger();
        EXPECT_EQ(window.PanelNumReg->text(), "1");
        EXPECT_TRUE(parts.AccSupFiltro->isEnabled());
        window.luGrupos->setCurrentIndex(window.luGrupos->findText("Divers"));
        const std::string filter = Data("TblHistorial").Filter();
        // Parent, group and condition are joined in this order, each in parentheses. For a contact
        // with id 7 the filter begins "((pFuncion = 2) and (pRegistro = 7)) and (pGrupo = 1) and
        // (". Calling rfind with position 0 tests only for that beginning, so the wording of the
        // condition itself is left free.
        EXPECT_EQ(filter.rfind("((pFuncion = 2) and (pRegistro = " + std::to_string(Contact) + ")) and (pGrupo = 1) and (", 0), 0u)
            << filter;
        // Adding the group changes nothing in the count, because the entry found by the condition
        // is in group 1.
        EXPECT_EQ(window.PanelNumReg->text(), "1");

        parts.ShowInfoPage(Historial::hpInfo);
        EXPECT_EQ(parts.mNotas->toPlainText(), "notes de visite");
        // The action button takes the link from the current entry, which is "visite", the only one
        // the condition lets through.
        parts.BtnAccion->trigger();
        EXPECT_EQ(opened, std::vector<std::string>{"https://exemple.fr/visite"});

        parts.AccSupFiltro->trigger();
        // Both of the contact's entries are in group 1, so 2 is the right number with the group
        // filter still on.
        EXPECT_EQ(window.PanelNumReg->text(), "2") << "the group stays without the condition";

        parts.ShowInfoPage(Historial::hpNinguna);
        EXPECT_FALSE(parts.PanelInfo->isVisible());
        // The height is read after the collapse, because the hidden panel must keep the value that
        // the next opening restores. Zero would bring the panel back with no height.
        const int remembered = parts.Panel().Remembered;
        EXPECT_GT(remembered, 0);
        parts.ShowInfoPage(Historial::hpNotas);
        EXPECT_TRUE(parts.PanelInfo->isVisible());
        EXPECT_EQ(parts.Panel().Height, remembered) << "the height comes back";
        window.AccCerrar->click();
    });
    VerHistorialRegistro(*Module, 2, Contact, "Martin", nullptr);
    EXPECT_EQ(::vesora::Comun::Options().HistorySaved, 255);
    // The notes page was the last one shown before closing, so it is the page kept for next time.
    EXPECT_EQ(::vesora::Comun::Options().HistoryPage, Historial::hpNotas);
}

// Each history window comes back at the size and with the column widths it
// was closed with; the entry editor keeps its own size.
template <typename Window>
void ResizeAndClose(Window& window, QSize size, int width) {
    // Sets values that the window would not pick by itself and closes it through its button, so
    // that they are what closing stores. It is a template because the two window classes are used
    // through members with the same names, DbGrid and AccCerrar.
    window.resize(size);
    window.DbGrid->setColumnWidth(1, width);
    window.AccCerrar->click();
}

template <typename Window>
void ExpectRestored(Window& window, QSize size, int width) {
    // Meant for the opening right after ResizeAndClose. It changes nothing before comparing, and
    // it also has to close the window so that the opening call can return.
    EXPECT_EQ(window.size(), size);
    EXPECT_EQ(window.DbGrid->columnWidth(1), width);
    window.AccCerrar->click();
}

// Each window is opened twice, once to leave its size and once to find it again. The numbers
// differ per window: 900 by 520 with a column of 137 for the record's history, 1150 by 560 with
// 157 for the whole history. A window reading the other's values would therefore fail.
TEST_F(THistoryWindowsTest, EveryWindowComesBackAtItsSizeWithItsColumns) {
    ::vesora::Comun::Options().chbParamVentanas = true;
    ::vesora::Comun::Options().chbPosicionVentanas = true;
    const QSize size(900, 520);
    const int width = 137;

    Fakes().Dialogs.ExpectDialog("FormHistorial", [&](QDialog& d) { ResizeAndClose(static_cast<TFormHistorial&>(d), size, width); });
    VerHistorialRegistro(*Module, 2, Contact, "Martin", nullptr);
    Fakes().Dialogs.ExpectDialog("FormHistorial", [&](QDialog& d) { ExpectRestored(static_cast<TFormHistorial&>(d), size, width); });
    VerHistorialRegistro(*Module, 2, Contact, "Martin", nullptr);

    // Closed after the record's window, with a different size and a column 20 pixels wider (137 +
    // 20 = 157).
    const QSize wholeSize(1150, 560);
    Fakes().Dialogs.ExpectDialog("FormHistorialCompleto",
                                 [&](QDialog& d) { ResizeAndClose(static_cast<TFormHistorialCompleto&>(d), wholeSize, width + 20); });
    VerHistorialCompleto(*Module, nullptr, {});
    Fakes().Dialogs.ExpectDialog("FormHistorialCompleto",
                                 [&](QDialog& d) { ExpectRestored(static_cast<TFormHistorialCompleto&>(d), wholeSize, width + 20); });
    VerHistorialCompleto(*Module, nullptr, {});
    EXPECT_TRUE(::vesora::Comun::Options().HistoryPlacement.Valid);

    const QSize editorSize(650, 490);
    // The editor is opened twice within a single history window: the first time it is resized, the
    // second time it must come back at 650 by 490.
    Fakes().Dialogs.ExpectDialog("FormHistorial", [&](QDialog& d) {
        auto& window = static_cast<TFormHistorial&>(d);
        Fakes().Dialogs.ExpectDialog("FormEditarHistorial", [&](QDialog& editor) {
            editor.resize(editorSize);
            // The editor is rejected, not accepted, so its size has to be kept even when the entry
            // is left without saving.
            editor.reject();
        });
        window.AccVer->click();
        Fakes().Dialogs.ExpectDialog("FormEditarHistorial", [&](QDialog& editor) {
            EXPECT_EQ(editor.size(), editorSize);
            editor.reject();
        });
        window.AccVer->click();
        window.AccCerrar->click();
    });
    VerHistorialRegistro(*Module, 2, Contact, "Martin", nullptr);
}

// The filter toolbars of both history windows and the entry editor's
// navigator are painted with the gradient.
TEST_F(THistoryWindowsTest, TheirToolbarsArePaintedWithTheGradient) {
    // The setting is turned on before either window is built, so the toolbars have it from their
    // first painting.
    UtilSistema::AppearanceSettings().ToolbarGradient = true;
    // Finds the toolbar by its object name, so it works for both windows and for the editor. A
    // missing toolbar ends this lambda before the pointer is used, while the caller goes on to the
    // next name.
    const auto expect = [](QWidget& window, const char* name) {
        auto* toolbar = window.findChild<QToolBar*>(name);
        ASSERT_NE(toolbar, nullptr) << name;
        ExpectToolbarGradient(*toolbar);
    };
    Fakes().Dialogs.ExpectDialog("FormHistorial", [&](QDialog& d) {
        auto& window = static_cast<TFormHistorial&>(d);
        expect(window, "tbFiltros");
        expect(window, "tbPrincipal");
        // The editor exists for the user only through the window, so its navigator is checked from
        // inside the window's callback, after viewing the current entry.
        Fakes().Dialogs.ExpectDialog("FormEditarHistorial", [&](QDialog& editor) {
            expect(editor, "ToolBar");
            editor.reject();
        });
        window.AccVer->click();
        window.AccCerrar->click();
    });
    VerHistorialRegistro(*Module, 2, Contact, "Martin", nullptr);
    // The whole history has a second filter toolbar, tbFiltros2, which the record's window is not
    // asked for.
    Fakes().Dialogs.ExpectDialog("FormHistorialCompleto", [&](QDialog& d) {
        expect(d, "tbFiltros");
        expect(d, "tbFiltros2");
        expect(d, "tbPrincipal");
        static_cast<TFormHistorialCompleto&>(d).AccCerrar->click();
    });
    VerHistorialCompleto(*Module, nullptr, {});
}

// Both windows' tab bars over the information pages take the multi-line
// tabs option as they show. Their filter toolbars keep them wider than the
// names need.
TEST_F(THistoryWindowsTest, ThePageNamesWrapOntoRowsWithTheMultiLineOption) {
    ::vesora::Comun::Options().chbTabsInfoMultilinea = true;
    // Hands the shared tab check what it needs to drive any window: the tab bar, a way to apply
    // the option again, a way to look up the rows that replace the bar, and the index of the page
    // shown. The same lambda serves both windows because it goes by object names.
    const auto expect = [](QDialog& window) {
        auto& tabs = *window.findChild<QTabBar*>("TabsInfo");
        auto& pages = *window.findChild<QStackedWidget*>("pcInfo");
        ExpectTabRowsFollowTheOption({window, tabs, [&] { ::vesora::Comun::SetupTabBarRows(tabs); },
                                      [&] { return TTabRows::Of(tabs); }, [&] { return pages.currentIndex(); },
                                      false});
    };
    Fakes().Dialogs.ExpectDialog("FormHistorial", [&](QDialog& d) {
        expect(d);
        static_cast<TFormHistorial&>(d).AccCerrar->click();
    });
    VerHistorialRegistro(*Module, 2, Contact, "Martin", nullptr);
    ::vesora::Comun::Options().chbTabsInfoMultilinea = true;
    // The option is set once more just above, so this window opens with it on whatever the first
    // check left behind.
    Fakes().Dialogs.ExpectDialog("FormHistorialCompleto", [&](QDialog& d) {
        expect(d);
        static_cast<TFormHistorialCompleto&>(d).AccCerrar->click();
    });
    VerHistorialCompleto(*Module, nullptr, {});
}

// Viewing an entry, the navigator and the find button walk the record's
// entries and the editor follows; the window catches up once it closes.
// Editing keeps the navigator off.
TEST_F(THistoryWindowsTest, TheEntryViewWalksTheEntriesAndTheWindowFollows) {
    // Two editors are opened from one window, the first for viewing and the second for editing.
    // The information page is shown beforehand, because the window's notes are how the test sees
    // which entry the window has ended on.
    Fakes().Dialogs.ExpectDialog("FormHistorial", [&](QDialog& dialog) {
        auto& window = static_cast<TFormHistorial&>(dialog);
        window.Parts().ShowInfoPage(Historial::hpInfo);
        Fakes().Dialogs.ExpectDialog("FormEditarHistorial", [&](QDialog& shown) {
            auto& editor = static_cast<TFormEditarHistorial&>(shown);
            // Stops the callback if the navigator is off, since triggering a disabled action does
            // nothing and the checks below would then compare an entry with itself.
            ASSERT_TRUE(editor.NavPrimero->isEnabled());
            editor.NavPrimero->trigger();
            const QString first = editor.edDescripcion->text();
            editor.NavUltimo->trigger();
            // The contact has two entries, so first and last must differ. Comparing them with each
            // other keeps the test free of any assumption about their order.
            EXPECT_NE(editor.edDescripcion->text(), first);
            EXPECT_EQ(editor.windowTitle(), "Afficher historique de \"Martin\"");
            // The find dialog is a third level: the window's callback opened the editor, and the
            // editor's callback opens this one. "appel" matches just one of the two descriptions.
            Fakes().Dialogs.ExpectDialog("FormBuscarTexto", [](QDialog& found) {
                auto& finder = static_cast<TFormBuscarTexto&>(found);
                finder.cbTextoBuscado->setEditText("appel");
                finder.BtnAceptar->click();
            });
            editor.BtnBuscar->trigger();
            EXPECT_EQ(editor.edDescripcion->text(), "appel");
            EXPECT_EQ(editor.mNotas->toPlainText(), "notes de appel");
            editor.BtnCancelar->click();
        });
        window.AccVer->click();
        // The editor was left with its cancel button, and the window still moves to the entry it
        // had reached. Walking is a change of position, not an edit that cancelling would undo.
        EXPECT_EQ(window.Parts().mNotas->toPlainText(), "notes de appel") << "the window shows the entry found";

        Fakes().Dialogs.ExpectDialog("FormEditarHistorial", [&](QDialog& shown) {
            auto& editor = static_cast<TFormEditarHistorial&>(shown);
            // All four actions would move to another entry, which must not happen while the
            // current one is being edited.
            for (QAction* action : {editor.NavPrimero, editor.NavUltimo, editor.BtnBuscar, editor.BtnLocalizar})
                EXPECT_FALSE(action->isEnabled()) << action->objectName().toStdString();
            editor.BtnCancelar->click();
        });
        window.AccEditar->click();
        window.AccCerrar->click();
    });
    VerHistorialRegistro(*Module, 2, Contact, "Martin", nullptr);
}

// The common contact commands reach the entry's contact: 1 views it, 2
// edits it, anything else does nothing; an entry without a contact opens none.
TEST_F(THistoryWindowsTest, TheContactCommandsOpenTheEntrysContact) {
    // The link has to be stored before the window opens. "appel" stays without a contact and
    // serves as the opposite case.
    LinkVisitToContact();
    std::vector<std::pair<std::int32_t, int>> opened;
    // Records the id and the mode of each request instead of opening a contact. Mode 0 goes with
    // viewing and mode 1 with editing.
    const auto opener = [&](std::int32_t id, int mode) { opened.emplace_back(id, mode); };
    Fakes().Dialogs.ExpectDialog("FormHistorial", [&](QDialog& window) {
        // This is the dataset the window works on, so locating a record in it changes the window's
        // current entry.
        TDataSet& history = Data("TblHistorial");
        ASSERT_TRUE(history.Locate("sDescripcion", Variant(std::string("visite")), {}));
        // Four commands are sent and two are expected to arrive: 1 gives mode 0 and 2 gives mode
        // 1, while 3 and 0 are ignored.
        for (const int action : {1, 2, 3, 0}) SendAppMessage(&window, WM::kLinkedContact, action);
        ASSERT_TRUE(history.Locate("sDescripcion", Variant(std::string("appel")), {}));
        // The view command that worked for "visite" is repeated on the entry without a contact.
        // The expected list has no third item, so nothing may be opened here.
        SendAppMessage(&window, WM::kLinkedContact, 1);
        static_cast<TFormHistorial&>(window).AccCerrar->click();
    });
    VerHistorialRegistro(*Module, 2, Contact, "Martin", nullptr, {}, opener);
    EXPECT_EQ(opened, (std::vector<std::pair<std::int32_t, int>>{{Contact, 0}, {Contact, 1}}));

    opened.clear();
    Fakes().Dialogs.ExpectDialog("FormHistorialCompleto", [&](QDialog& window) {
        ASSERT_TRUE(Data("TblHistorial").Locate("sDescripcion", Variant(std::string("visite")), {}));
        SendAppMessage(&window, WM::kLinkedContact, 2);
        static_cast<TFormHistorialCompleto&>(window).AccCerrar->click();
    });
    // The whole history takes the opener as a field of its options, the record's window as its
    // last argument. The same lambda serves both and the expected calls have the same form.
    VerHistorialCompleto(*Module, nullptr, {.OpenContactById = opener});
    EXPECT_EQ(opened, (std::vector<std::pair<std::int32_t, int>>{{Contact, 1}}));
}

// While the window is open the common contact menu names the entry's
// contact and sends its commands to the window; closing gives it back.
TEST_F(THistoryWindowsTest, TheWindowTakesTheContactMenuOverWhileOpen) {
    // The common form and its hooks are created before the window opens and outlive it, so the
    // menu can be looked at before, during and after the takeover.
    LinkVisitToContact();
    TCommonHooks hooks;
    os::TFakeShell shell;
    TFormComun comun(hooks, &shell);
    QMenu* menu = comun.Menu("MenuContacto");
    Fakes().Dialogs.ExpectDialog("FormHistorial", [&](QDialog& window) {
        // The menu's Tag property shows who has it: 1 while the window holds it and 0 again after
        // closing, which is checked at the end.
        EXPECT_EQ(menu->property("Tag").toInt(), 1);
        TDataSet& history = Data("TblHistorial");
        // One menu opening: the entry to stand on, the contact name expected (empty for none) and
        // whether the grid's submenu is opened in place of the common menu.
        struct TCase {
            const char* Entry;
            QString Name;
            bool ThroughGrid = false;
        };
        // The grid's contact item holds the same commands and runs the
        // same rules when it opens.
        QMenu* grid = static_cast<TFormHistorial&>(window).Parts().OpcContactoGrid;
        ASSERT_NE(grid, nullptr);
        // The submenu holds the very same action object as the common form, so enabling or
        // renaming it in one place shows in the other.
        EXPECT_TRUE(grid->actions().contains(comun.Action("AccEditarContactoAsociado")));
        // "visite" comes again after "appel" so that the name has been emptied in between. The
        // grid's submenu must then fill it in by itself and cannot pass on a leftover from the
        // first case.
        for (const TCase& c : {TCase{"visite", "Martin"}, TCase{"appel", ""}, TCase{"visite", "Martin", true}}) {
            SCOPED_TRACE(c.Entry);
            ASSERT_TRUE(history.Locate("sDescripcion", Variant(std::string(c.Entry)), {}));
            // No menu is popped up offscreen, so the signal that comes before showing is emitted
            // by hand. The name and the enabled states are worked out at that moment, not when the
            // entry changes.
            emit (c.ThroughGrid ? grid : menu)->aboutToShow();
            EXPECT_EQ(comun.Action("AccNombreContactoAsociado")->text(), c.Name);
            EXPECT_EQ(comun.Action("AccVerContactoAsociado")->isEnabled(), !c.Name.isEmpty());
            EXPECT_EQ(comun.Action("AccEditarContactoAsociado")->isEnabled(), !c.Name.isEmpty());
            EXPECT_FALSE(comun.Action("AccVisitarContactoAsociado")->isVisible());
        }
        static_cast<TFormHistorial&>(window).AccCerrar->click();
    });
    VerHistorialRegistro(*Module, 2, Contact, "Martin", nullptr);
    EXPECT_EQ(menu->property("Tag").toInt(), 0) << "the menu is given back";
}

// The common picture and sheet commands work on the history window's entry:
// its menus follow the entry, the viewer gets the history's title field and
// caption word, the sheet prints from the window's own sheet page, and
// deleting a sheet removes the entry's own (module 0), never a record's of
// another module that shares the id.
TEST_F(THistoryWindowsTest, ThePictureAndSheetCommandsServeTheEntry) {
    // The hooks stand in for the viewer, the sheet editor and the printer, and are filled in
    // before the commands that use them are triggered. The entry "appel" is given a picture and
    // two sheets, "visite" nothing, so each menu rule is seen both ways.
    TCommonHooks hooks;
    std::vector<std::string> viewed;
    // Packs each call into one string: caption pattern, title field, and whether the source stands
    // on the history dataset. A single comparison at the end then checks all three.
    hooks.VerImagenesBd = [&](TDataSource* source, const std::string& pattern, const std::string& titleField) {
        viewed.push_back(pattern + "|" + titleField + "|" +
                         (source != nullptr && source->DataSet() == &Data("TblHistorial") ? "history" : "other"));
    };
    hooks.EditarHojaCalcBd = [](int, const std::string&, std::int32_t, int) { return true; };
    std::vector<std::pair<TSpreadsheetBook*, std::string>> printed;
    hooks.ImprimirHojaCalc = [&](TSpreadsheetBook& book, const std::string& title) {
        printed.emplace_back(&book, title);
    };
    os::TFakeShell shell;
    TFormComun comun(hooks, &shell);
    // Filled inside the callback and compared after the window has closed. Only the address
    // matters then; the book itself is no longer used.
    TSpreadsheetBook* windowBook = nullptr;
    auto entries = Table("BdHistorial");
    entries->Open();
    ASSERT_TRUE(entries->Locate("sDescripcion", Variant(std::string("appel")), {}));
    const int appel = entries->FieldByName("IdRegistro")->AsInteger();
    entries->Edit();
    // The length is given explicitly, so the field receives exactly these four bytes. A filled
    // field is what turns the picture menu from adding to deleting.
    entries->FieldByName("Imagen")->SetAsString(std::string("\xFF\xD8\xFF\xD9", 4));
    entries->Post();
    entries->Close();
    // Two sheets carry the same record id: one under module 0, which is the entry's own, and one
    // under module 2, which stands for a contact's. Deleting by id alone would remove both.
    for (int module : {0, 2})
        Insert("BdBlobs", {{{"TipoBlob", Variant(2)}, {"pFuncion", Variant(module)}, {"pRegistro", Variant(appel)},
                            {"sNombre", Variant(std::string())}}});

    Fakes().Dialogs.ExpectDialog("FormHistorial", [&](QDialog& window) {
        ::vesora::Comun::Globals().CommandTargetForm = &window;
        TDataSet& history = Data("TblHistorial");
        for (const char* entry : {"appel", "visite"}) {
            SCOPED_TRACE(entry);
            // Only "appel" was given a picture and a sheet. For it the picture can be deleted and
            // not added, and for "visite" it is the other way round; editing a sheet is open to
            // both, as it may also create one.
            const bool filled = std::string(entry) == "appel";
            ASSERT_TRUE(history.Locate("sDescripcion", Variant(std::string(entry)), {}));
            emit comun.Menu("MenuImagen")->aboutToShow();
            EXPECT_EQ(comun.Action("AccEliminarImagen")->isEnabled(), filled);
            EXPECT_EQ(comun.Action("AccNuevaImagen")->isEnabled(), !filled);
            emit comun.Menu("MenuHojaCalc")->aboutToShow();
            EXPECT_EQ(comun.Action("AccVerHojaCalc")->isEnabled(), filled);
            EXPECT_EQ(comun.Action("AccImprimirHojaCalc")->isEnabled(), filled);
            EXPECT_TRUE(comun.Action("AccEditarHojaCalc")->isEnabled());
        }
        // The loop ended on "visite", so the entry is moved back and both menus are run again.
        // Without this the actions would still be disabled, and triggering a disabled action does
        // nothing.
        ASSERT_TRUE(history.Locate("sDescripcion", Variant(std::string("appel")), {}));
        emit comun.Menu("MenuImagen")->aboutToShow();
        emit comun.Menu("MenuHojaCalc")->aboutToShow();
        comun.Action("AccVerImagen")->trigger();
        windowBook = static_cast<TFormHistorial&>(window).Parts().Book();
        comun.Action("AccImprimirHojaCalc")->trigger();
        // Two answers are queued because two deletions follow, the sheet's and the picture's.
        Boxes.Answers = {true, true};
        comun.Action("AccEliminarHojaCalc")->trigger();
        comun.Action("AccEliminarImagen")->trigger();
        ::vesora::Comun::Globals().CommandTargetForm = nullptr;
        // The global command target was cleared just before, so it does not go on pointing at a
        // window that is closing.
        static_cast<TFormHistorial&>(window).AccCerrar->click();
    });
    VerHistorialRegistro(*Module, 2, Contact, "Martin", nullptr);
    // The viewer gets the pattern with its %s still open, together with the field to fill it from.
    // The printed title, by contrast, already has the description in place.
    EXPECT_EQ(viewed, std::vector<std::string>{"[Historique: %s]|sDescripcion|history"});
    ASSERT_NE(windowBook, nullptr);
    EXPECT_EQ(printed, (std::vector<std::pair<TSpreadsheetBook*, std::string>>{
                           {windowBook, "Feuille de Calcul en BD [Historique: appel]"}}));

    auto blobs = Table("BdBlobs");
    blobs->Open();
    std::vector<int> sheetsLeft;
    // Collects the modules of the sheets still stored under the entry's id. The only one left must
    // be 2: the sheet under module 0 is gone and the other is untouched.
    for (blobs->First(); !blobs->Eof(); blobs->Next())
        if (blobs->FieldByName("pRegistro")->AsInteger() == appel)
            sheetsLeft.push_back(blobs->FieldByName("pFuncion")->AsInteger());
    EXPECT_EQ(sheetsLeft, std::vector<int>{2});
    // The table is opened again to read what was stored; the picture field must be null, not
    // merely short.
    entries->Open();
    ASSERT_TRUE(entries->Locate("IdRegistro", Variant(appel), {}));
    EXPECT_TRUE(entries->FieldByName("Imagen")->IsNull());
}

// The group filter hides the group column for as long as it is on; the key
// columns stand out; neither the grid nor the open panel goes below 70
// pixels; an empty content page gives way to a filled one when the options
// ask for it.
TEST_F(THistoryWindowsTest, TheGroupFilterHidesItsColumnAndThePanelKeepsItsMinimum) {
    // A reference to the live options, so the change made further down takes effect while the
    // window is open.
    auto& options = ::vesora::Comun::Options();
    options.chbGridsBold = true;
    options.chbCambiarVentanaInfo = true;
    Empty("BdHistorialGrupos");  // the groups are the test's own
    Insert("BdHistorialGrupos", {{{"IdGrupo", Variant(1)}, {"Grupo", Variant(std::string("Divers"))}}});
    Fakes().Dialogs.ExpectDialog("FormHistorial", [&](QDialog& dialog) {
        auto& window = static_cast<TFormHistorial&>(dialog);
        QPixmap contacts;
        ASSERT_TRUE(::vesora::Comun::GetModuleBitmap(2, contacts));
        // The pixmaps are compared as images, because QImage can be compared by content and
        // QPixmap cannot.
        EXPECT_EQ(window.ImgFuncion->pixmap().toImage(), contacts.toImage()) << "the parent's module picture";
        QAbstractItemModel& model = *window.DbGrid->model();
        ASSERT_GT(model.rowCount(), 0);
        // Positions of the grid's columns, used both for the model and for hiding.
        const int date = 0, group = 1, description = 2, contact = 3;
        for (int column : {date, description})
            EXPECT_TRUE(model.data(model.index(0, column), Qt::FontRole).value<QFont>().bold()) << column;
        // A column that does not stand out returns no font at all, so the view's own font applies.
        // This is why the check is for an invalid value and not for a font that is not bold.
        EXPECT_FALSE(model.data(model.index(0, contact), Qt::FontRole).isValid());
        EXPECT_TRUE(model.headerData(date, Qt::Horizontal, Qt::FontRole).value<QFont>().bold());

        EXPECT_FALSE(window.AccSuprimirFiltro->isEnabled());
        window.luGrupos->setCurrentIndex(1);
        EXPECT_TRUE(window.DbGrid->isColumnHidden(group));
        ASSERT_TRUE(window.AccSuprimirFiltro->isEnabled());
        window.AccSuprimirFiltro->trigger();
        EXPECT_EQ(window.luGrupos->currentIndex(), 0);
        EXPECT_FALSE(window.AccSuprimirFiltro->isEnabled());
        EXPECT_FALSE(window.DbGrid->isColumnHidden(group)) << "the column comes back";
        // The user hides the column first, then the filter is turned on and off. The window has to
        // remember that the column was hidden before the filter, otherwise removing the filter
        // would show it against the user's wish.
        window.DbGrid->setColumnHidden(group, true);
        window.luGrupos->setCurrentIndex(1);
        window.luGrupos->setCurrentIndex(0);
        EXPECT_TRUE(window.DbGrid->isColumnHidden(group)) << "a column the user hid stays hidden";
        window.DbGrid->setColumnHidden(group, false);

        // Gives the splitter far more height than its two minimums together, so that either side
        // can be pushed to its limit.
        window.resize(800, 600);
        window.Parts().ShowInfoPage(Historial::hpInfo);
        auto* splitter = window.findChild<QSplitter*>("Splitter");
        ASSERT_NE(splitter, nullptr);
        const int total = splitter->height();
        // Asks for 10 pixels, below the minimum, first for the panel and then for the grid. Each
        // must stop at kSplitterMinimum while the other takes the rest.
        splitter->setSizes({total - 10, 10});
        EXPECT_EQ(window.Parts().PanelInfo->height(), Historial::kSplitterMinimum) << "a drag stops at the minimum";
        splitter->setSizes({10, total - 10});
        EXPECT_EQ(window.DbGrid->height(), Historial::kSplitterMinimum);

        // The entry has notes and no document: the document page gives way.
        window.Parts().ShowInfoPage(Historial::hpDocRtf);
        EXPECT_EQ(window.Parts().Panel().Page, Historial::hpNotas);
        options.chbCambiarVentanaInfo = false;
        window.Parts().ShowInfoPage(Historial::hpDocRtf);
        EXPECT_EQ(window.Parts().Panel().Page, Historial::hpDocRtf) << "without the option the page stays";
        window.AccCerrar->click();
    });
    VerHistorialRegistro(*Module, 2, Contact, "Martin", nullptr);
}

// The groups' editor is reached from both windows' bar and from the entry
// editor while it edits; the groups it adds or deletes reach the windows'
// group lists and the editor's at once, a deleted group's filter going with
// it. The entry's date has its date button, free only while editing.
TEST_F(THistoryWindowsTest, EditedGroupsReachTheGroupListsAtOnce) {
    // One helper runs the same checks on both windows, and each run must leave the groups as it
    // found them, with Divers alone under id 1.
    TCommonHooks hooks;
    os::TFakeShell shell;
    TFormComun comun(hooks, &shell);
    Empty("BdHistorialGrupos");  // the groups are the test's own
    Insert("BdHistorialGrupos", {{{"IdGrupo", Variant(1)}, {"Grupo", Variant(std::string("Divers"))}}});
    // The common form owns this action, and both windows place that same object on their filter
    // bar.
    QAction* editGroups = comun.Action("AccEditarHistorialGrupos");
    ASSERT_NE(editGroups, nullptr);
    // Adds a group through the module's own dataset, the one the windows' lists follow, to stand
    // for the work of the groups' editor.
    const auto addGroup = [&](int id, const char* name) {
        TDataSet& groups = Data("TblHistorialGrupos");
        groups.Append();
        groups.FieldByName("IdGrupo")->SetAsInteger(id);
        groups.FieldByName("Grupo")->SetAsString(name);
        groups.Post();
    };
    // The combo, the counter and the editor are passed in because the two windows are different
    // classes. The remaining controls are found by name.
    const auto expect = [&](QDialog& window, QComboBox& luGrupos, QLabel& count, TFormEditarHistorial& editor) {
        auto* bar = window.findChild<QToolBar*>("tbFiltros");
        ASSERT_NE(bar, nullptr);
        EXPECT_TRUE(bar->actions().contains(editGroups));
        luGrupos.setCurrentIndex(luGrupos.findText("Divers"));
        // The text is remembered, not written as a number, because the two windows show different
        // numbers of entries: 2 for the contact, 3 for the whole history.
        const QString filtered = count.text();
        addGroup(7, "Réunions");
        EXPECT_GE(luGrupos.findText("Réunions"), 0) << "a new group is listed at once";
        EXPECT_EQ(luGrupos.currentText(), "Divers") << "and the choice stays";
        EXPECT_EQ(count.text(), filtered);

        // The callback ignores its dialog argument and uses the editor taken from the window,
        // since the window shows the same editor object each time.
        Fakes().Dialogs.ExpectDialog("FormEditarHistorial", [&](QDialog&) {
            EXPECT_TRUE(editor.BtnEditarGrupos->isEnabled());
            EXPECT_TRUE(editor.BtnFecha->isEnabled());
            editor.luGrupo->setCurrentIndex(editor.luGrupo->findText("Réunions"));
            addGroup(8, "Visites");
            EXPECT_GE(editor.luGrupo->findText("Visites"), 0) << "the editor's list follows";
            EXPECT_EQ(editor.luGrupo->currentText(), "Réunions");
            // Choosing another group has modified the entry, so cancelling asks before dropping
            // the change. The answer must be queued before the click.
            Boxes.Answers = {true};  // drop the change
            editor.BtnCancelar->click();
        });
        window.findChild<QPushButton*>("AccEditar")->click();
        // Opened for viewing this time. Nothing can be modified, so cancelling needs no answer.
        Fakes().Dialogs.ExpectDialog("FormEditarHistorial", [&](QDialog&) {
            EXPECT_FALSE(editor.BtnEditarGrupos->isEnabled()) << "viewing edits no groups";
            EXPECT_FALSE(editor.BtnFecha->isEnabled());
            editor.BtnCancelar->click();
        });
        window.findChild<QPushButton*>("AccVer")->click();

        TDataSet& groups = Data("TblHistorialGrupos");
        ASSERT_TRUE(groups.Locate("IdGrupo", Variant(1), {}));
        // Divers is the group being filtered by, so its deletion must empty the choice as well as
        // the list. A filter left on the deleted group would keep working with nothing in the
        // combo to show it.
        groups.Delete();
        EXPECT_LT(luGrupos.findText("Divers"), 0);
        EXPECT_EQ(luGrupos.currentIndex(), 0) << "the deleted group's filter goes";
        // Compared with the dataset's own record count, so the check holds in both windows
        // whatever number each one shows.
        EXPECT_EQ(count.text().toStdString(), std::to_string(Data("TblHistorial").RecordCount()));
        // Divers returns under id 1, the number the entries refer to, and groups 7 and 8 are
        // removed. The second window then starts from the same groups as the first.
        addGroup(1, "Divers");
        for (int id : {7, 8})
            if (groups.Locate("IdGrupo", Variant(id), {})) groups.Delete();
    };
    Fakes().Dialogs.ExpectDialog("FormHistorial", [&](QDialog& d) {
        auto& window = static_cast<TFormHistorial&>(d);
        expect(window, *window.luGrupos, *window.PanelNumReg, window.Editor());
        window.AccCerrar->click();
    });
    VerHistorialRegistro(*Module, 2, Contact, "Martin", nullptr);
    Fakes().Dialogs.ExpectDialog("FormHistorialCompleto", [&](QDialog& d) {
        auto& window = static_cast<TFormHistorialCompleto&>(d);
        expect(window, *window.luGrupos, *window.PanelNumReg, window.Editor());
        window.AccCerrar->click();
    });
    VerHistorialCompleto(*Module, nullptr);
}

// Without a stored size each window opens at its share of the monitor: the
// record's history 60 % by 90 %, the whole history 80 % by 90 %.
TEST_F(THistoryWindowsTest, EachWindowOpensAtItsShareOfTheMonitor) {
    // One monitor of 1000 by 800 gives whole numbers: 600 by 720 for 60 % and 90 %, and 800 by 720
    // for 80 % and 90 %.
    Fakes().Screens.SetMonitors({QRect(0, 0, 1000, 800)});
    QSize record, whole;
    Fakes().Dialogs.ExpectDialog("FormHistorial", [&](QDialog& d) {
        // The size is read as soon as the callback starts, before anything could resize the
        // window.
        record = d.size();
        static_cast<TFormHistorial&>(d).AccCerrar->click();
    });
    VerHistorialRegistro(*Module, 2, Contact, "Martin", nullptr);
    Fakes().Dialogs.ExpectDialog("FormHistorialCompleto", [&](QDialog& d) {
        whole = d.size();
        static_cast<TFormHistorialCompleto&>(d).AccCerrar->click();
    });
    VerHistorialCompleto(*Module, nullptr);
    EXPECT_EQ(record, QSize(600, 720));
    EXPECT_EQ(whole, QSize(800, 720));
}

// Each window's record view comes back as it was left, once the windows'
// layouts are kept.
TEST_F(THistoryWindowsTest, TheRecordViewsLayoutComesBackAtTheNextOpening) {
    ::vesora::Comun::Options().chbParamVentanas = true;
    // The layouts live in the data directory's configuration table.
    Config::SetConfigTableFactory([this]() -> std::unique_ptr<TDataSet> { return Table("BdConfig"); });
    // Clears the factory on leaving the test, also when an assertion ends it early. The factory
    // captures this fixture, so it must not stay installed once the fixture is destroyed.
    struct TFactoryReset {
        ~TFactoryReset() { Config::SetConfigTableFactory(nullptr); }
    } reset;
    // Two openings of the same window: the first leaves a header width of 230, and 0 marks the
    // second, which only reads.
    for (const int width : {230, 0}) {
        SCOPED_TRACE(width != 0 ? "left wider" : "read back");
        int shown = 0;
        Fakes().Dialogs.ExpectDialog("FormHistorial", [&](QDialog& d) {
            auto& window = static_cast<TFormHistorial&>(d);
            // Read before it is overwritten, so on the second pass it holds what the window
            // restored.
            shown = window.Parts().cxVerticalGrid->Options.RowHeaderWidth;
            if (width != 0) window.Parts().cxVerticalGrid->Options.RowHeaderWidth = width;
            window.AccCerrar->click();
        });
        VerHistorialRegistro(*Module, 2, Contact, "Martin", nullptr);
        if (width == 0) EXPECT_EQ(shown, 230);
    }
    int whole = 0;
    Fakes().Dialogs.ExpectDialog("FormHistorialCompleto", [&](QDialog& d) {
        whole = static_cast<TFormHistorialCompleto&>(d).Parts().cxVerticalGrid->Options.RowHeaderWidth;
        static_cast<TFormHistorialCompleto&>(d).AccCerrar->click();
    });
    VerHistorialCompleto(*Module, nullptr);
    // The whole history opens after 230 was stored for the record's window and still shows 170, so
    // the two layouts are kept under separate names.
    EXPECT_EQ(whole, 170) << "each window keeps its own";
}

// In both windows Enter in the list or a double click on it edits the
// entry, and the entry commands answer their keys.
TEST_F(THistoryWindowsTest, EnterAndADoubleClickInTheListEditTheEntry) {
    // Runs the keyboard and mouse checks on either window. Each gesture must open the editor
    // exactly once, which the number of captions collected confirms.
    const auto expect = [&](QDialog& window, TDBGrid& grid) {
        std::vector<std::string> captions;
        // Registers one editor opening that notes the caption and cancels. It is called again
        // before each gesture, since one expectation serves one dialog.
        const auto editor = [&] {
            Fakes().Dialogs.ExpectDialog("FormEditarHistorial", [&](QDialog& shown) {
                captions.push_back(shown.windowTitle().toStdString());
                static_cast<TFormEditarHistorial&>(shown).BtnCancelar->click();
            });
        };
        grid.setFocus();
        // Puts the cursor on the first row, so that Enter has an entry to act on.
        grid.setCurrentIndex(grid.model()->index(0, 0));
        editor();
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        // sendEvent delivers the key at once, so the editor has been opened and closed again when
        // it returns.
        QApplication::sendEvent(&grid, &enter);
        editor();
        emit grid.doubleClicked(grid.model()->index(0, 0));
        ASSERT_EQ(captions.size(), 2u);
        // The caption tells the modes apart: editing begins with "Éditer ", whereas viewing begins
        // with "Afficher ". Opening the editor in the wrong mode would fail here.
        for (const std::string& caption : captions) EXPECT_EQ(caption.rfind("Éditer ", 0), 0u) << caption;
        const std::pair<const char*, QKeySequence> keys[] = {{"AccVer", QKeySequence("Ctrl+J")},
                                                             {"AccCrear", QKeySequence(Qt::Key_Insert)},
                                                             {"AccCopiar", QKeySequence("Alt+Ins")},
                                                             {"AccBorrar", QKeySequence(Qt::Key_Delete)}};
        for (const auto& [name, key] : keys)
            EXPECT_EQ(window.findChild<QPushButton*>(name)->shortcut(), key) << name;
        // The add command's drop-down offers the copy while there are entries.
        auto* menu = window.findChild<QMenu*>("MenuNuevo");
        ASSERT_NE(menu, nullptr);
        ASSERT_EQ(menu->actions().size(), 2);
        // The copy item is enabled when the menu is about to show, so the signal is emitted before
        // the item is checked.
        emit menu->aboutToShow();
        EXPECT_TRUE(menu->actions()[1]->isEnabled());
    };
    Fakes().Dialogs.ExpectDialog("FormHistorial", [&](QDialog& d) {
        auto& window = static_cast<TFormHistorial&>(d);
        expect(window, *window.DbGrid);
        std::string caption;
        Fakes().Dialogs.ExpectDialog("FormEditarHistorial", [&](QDialog& shown) {
            caption = shown.windowTitle().toStdString();
            static_cast<TFormEditarHistorial&>(shown).BtnCancelar->click();
        });
        // The first item of the drop-down adds an entry, and the caption must then begin with
        // "Ajouter ".
        window.findChild<QMenu*>("MenuNuevo")->actions()[0]->trigger();
        EXPECT_EQ(caption.rfind("Ajouter ", 0), 0u) << caption;
        window.AccCerrar->click();
    });
    VerHistorialRegistro(*Module, 2, Contact, "Martin", nullptr);
    Fakes().Dialogs.ExpectDialog("FormHistorialCompleto", [&](QDialog& d) {
        auto& window = static_cast<TFormHistorialCompleto&>(d);
        expect(window, *window.DbGrid);
        window.AccCerrar->click();
    });
    VerHistorialCompleto(*Module, nullptr);
}

// Both windows show the pages' names by the show-page-names option, and
// without them the notes page keeps its own caption over the notes; with
// the multi-line option the rows standing for the bar follow the option too.
TEST_F(THistoryWindowsTest, TheNotesPageCaptionShowsOnlyWithoutThePageNames) {
    struct TCase {
        bool Names;
        bool Rows;
    };
    // All four combinations of the two options, each with both windows opened afresh, as the
    // options are set before the windows are built.
    for (const TCase& c : {TCase{true, false}, TCase{false, false}, TCase{false, true}, TCase{true, true}}) {
        SCOPED_TRACE(std::string(c.Names ? "names" : "no names") + (c.Rows ? ", rows" : ""));
        ::vesora::Comun::Options().chbVerTabsInfo = c.Names;
        ::vesora::Comun::Options().chbTabsInfoMultilinea = c.Rows;
        const auto expect = [&](Historial::THistoryWindowParts& parts) {
            parts.ShowInfoPage(Historial::hpNotas);
            // The caption stands in for the missing page names, so it is hidden exactly when the
            // names are shown. isHidden reports the control's own state and does not depend on its
            // parents being visible.
            EXPECT_EQ(parts.LblNotasSolo->isHidden(), c.Names);
            EXPECT_TRUE(parts.pcInfo->currentWidget()->isAncestorOf(parts.LblNotasSolo));
            EXPECT_FALSE(parts.mNotasSolo->toPlainText().isEmpty());
            const QColor info = ui::ColorValueToQColor(::vesora::Comun::Options().edColorControlesInfo);
            EXPECT_EQ(parts.mNotasSolo->palette().color(QPalette::Base), info) << "the notes in the information look";
            EXPECT_EQ(parts.mNotas->palette().color(QPalette::Base), info);
            auto* count = parts.PanelInfo->window()->findChild<QLabel*>("PanelNumReg");
            ASSERT_NE(count, nullptr);
            EXPECT_EQ(count->palette().color(QPalette::Window), info);
            // Without the multi-line option there is no rows object, and the lookup returns null.
            TTabRows* rows = TTabRows::Of(*parts.TabsInfo);
            EXPECT_EQ(rows != nullptr, c.Rows);
            // Checks whichever control stands for the page names, the rows if there are any and
            // otherwise the bar itself. It must be hidden exactly when the names are off.
            EXPECT_EQ((rows != nullptr ? static_cast<QWidget*>(rows) : parts.TabsInfo)->isHidden(), !c.Names);
        };
        Fakes().Dialogs.ExpectDialog("FormHistorial", [&](QDialog& d) {
            auto& window = static_cast<TFormHistorial&>(d);
            expect(window.Parts());
            // Only the beginning is compared, because both of the contact's entries have notes
            // starting this way and the test does not fix which one is current.
            EXPECT_EQ(window.Parts().mNotasSolo->toPlainText().toStdString().rfind("notes de ", 0), 0u);
            window.AccCerrar->click();
        });
        VerHistorialRegistro(*Module, 2, Contact, "Martin", nullptr);
        Fakes().Dialogs.ExpectDialog("FormHistorialCompleto", [&](QDialog& d) {
            auto& window = static_cast<TFormHistorialCompleto&>(d);
            expect(window.Parts());
            window.AccCerrar->click();
        });
        VerHistorialCompleto(*Module, nullptr);
    }
}

// The whole history's module, parent and group combos each have a remove
// command: on while the combo filters (the combo then in the active-filter
// colour), and removing one filter keeps the others.
TEST_F(THistoryWindowsTest, TheWholeHistorysFilterCombosAreRemovedByTheirButtons) {
    ::vesora::Comun::Options().edColorControlesInfo = 0x00C0E0FF;
    // The same value that was just set as the option, converted the way the windows' colours are,
    // so the palettes can be compared directly.
    const QColor active = ui::ColorValueToQColor(0x00C0E0FF);
    Empty("BdHistorialGrupos");  // the groups are the test's own
    Insert("BdHistorialGrupos", {{{"IdGrupo", Variant(1)}, {"Grupo", Variant(std::string("Divers"))}}});
    Fakes().Dialogs.ExpectDialog("FormHistorialCompleto", [&](QDialog& dialog) {
        auto& window = static_cast<TFormHistorialCompleto&>(dialog);
        const auto colour = [](QComboBox* combo) { return combo->palette().color(QPalette::Base); };
        for (QAction* remove : {window.AccSupFiltroFuncion, window.AccSupFiltroRegPadre, window.AccSuprimirFiltro})
            EXPECT_FALSE(remove->isEnabled()) << remove->objectName().toStdString();
        auto* bar = window.findChild<QToolBar*>("tbFiltros2");
        ASSERT_NE(bar, nullptr);
        EXPECT_NE(bar->widgetForAction(window.AccSupFiltroFuncion), nullptr);
        EXPECT_TRUE(window.cbFiltroFuncion->parentWidget() == bar || bar->isAncestorOf(window.cbFiltroFuncion));

        // The module is chosen first because it decides which parents are listed. Index 1 is then
        // the contact, and index 1 of the groups is Divers.
        window.cbFiltroFuncion->setCurrentIndex(window.cbFiltroFuncion->findText("Adresses"));
        window.luRegPadre->setCurrentIndex(1);
        window.luGrupos->setCurrentIndex(1);
        EXPECT_EQ(window.PanelNumReg->text(), "2");
        EXPECT_EQ(colour(window.cbFiltroFuncion), active);
        EXPECT_EQ(colour(window.luRegPadre), active);

        window.AccSupFiltroRegPadre->trigger();
        EXPECT_EQ(window.luRegPadre->currentIndex(), 0);
        EXPECT_FALSE(window.AccSupFiltroRegPadre->isEnabled());
        EXPECT_NE(colour(window.luRegPadre), active);
        EXPECT_EQ(window.PanelNumReg->text(), "2") << "the module and group filters stay";

        window.luRegPadre->setCurrentIndex(1);
        window.AccSupFiltroFuncion->trigger();
        EXPECT_EQ(window.cbFiltroFuncion->currentIndex(), 0);
        EXPECT_FALSE(window.AccSupFiltroFuncion->isEnabled());
        EXPECT_NE(colour(window.cbFiltroFuncion), active);
        // Dropping the module filter keeps the chosen parent. Although the card has the same name
        // and id, the count stays at 2, so the parent still stands for its module as well as its
        // record.
        EXPECT_EQ(window.luRegPadre->currentText(), "Martin");
        EXPECT_TRUE(window.AccSupFiltroRegPadre->isEnabled());
        EXPECT_EQ(window.PanelNumReg->text(), "2") << "the parent filter stays";
        window.AccSupFiltroRegPadre->trigger();
        // Only the group is left, and all three entries are in it.
        EXPECT_EQ(window.PanelNumReg->text(), "3");

        ASSERT_TRUE(window.AccSuprimirFiltro->isEnabled());
        window.AccSuprimirFiltro->trigger();
        EXPECT_EQ(window.luGrupos->currentIndex(), 0);
        EXPECT_FALSE(window.AccSuprimirFiltro->isEnabled());
        window.AccCerrar->click();
    });
    VerHistorialCompleto(*Module, nullptr);
}

// Each entry names its own parent, with or without a module filter: a
// contact and a card sharing an id but not a name are never mixed up, as
// the names come from the parents list the window walked.
TEST_F(THistoryWindowsTest, EveryEntryNamesItsParentUnderEachModuleFilter) {
    const int contact =
        Insert("BdDirecc", {{{"NOMBRE", Variant(std::string("Dubois"))}, {"NumHistoriales", Variant(1)}}})[0];
    const int card =
        Insert("BdFichas", {{{"Descripcion", Variant(std::string("Carnet"))}, {"NumHistoriales", Variant(1)}}})[0];
    // Equal ids with different names: an entry that looked up its parent by id alone would show
    // Dubois for Carnet, or the reverse.
    ASSERT_EQ(contact, card);
    for (auto [module, owner, text] : {std::tuple{2, contact, "rendez-vous"}, {5, card, "recette"}})
        Insert("BdHistorial", {{{"pFuncion", Variant(module)}, {"pRegistro", Variant(owner)}, {"pGrupo", Variant(1)},
                                {"sDescripcion", Variant(std::string(text))}}});
    using TNames = std::map<std::string, std::string>;
    // The filters to go through in turn and the names expected under each. The unfiltered case
    // comes first and again last, so names left over from a module filter would be noticed.
    const struct {
        const char* Module;
        TNames Names;  // each shown entry's parent
    } cases[] = {
        {"", {{"appel", "Martin"}, {"visite", "Martin"}, {"fiche", "Martin"}, {"rendez-vous", "Dubois"}, {"recette", "Carnet"}}},
        {"Fiches", {{"fiche", "Martin"}, {"recette", "Carnet"}}},
        {"Adresses", {{"appel", "Martin"}, {"visite", "Martin"}, {"rendez-vous", "Dubois"}}},
        {"", {{"appel", "Martin"}, {"visite", "Martin"}, {"fiche", "Martin"}, {"rendez-vous", "Dubois"}, {"recette", "Carnet"}}},
    };
    Fakes().Dialogs.ExpectDialog("FormHistorialCompleto", [&](QDialog& dialog) {
        auto& window = static_cast<TFormHistorialCompleto&>(dialog);
        TDataSet& history = Data("TblHistorial");
        for (const auto& step : cases) {
            window.cbFiltroFuncion->setCurrentIndex(window.cbFiltroFuncion->findText(step.Module));
            TNames names;
            // Walks the filtered dataset and maps each description to the parent's name. The
            // descriptions are all different, so no entry replaces another, and comparing whole
            // maps catches missing and extra entries too.
            for (history.First(); !history.Eof(); history.Next())
                names[history.FieldByName("sDescripcion")->AsString()] = history.FieldByName("sRegPadre")->AsString();
            EXPECT_EQ(names, step.Names) << "module filter \"" << step.Module << "\"";
            EXPECT_EQ(window.PanelNumReg->text().toInt(), int(step.Names.size()));
        }
        window.AccCerrar->click();
    });
    VerHistorialCompleto(*Module, nullptr);
}

// Records the messages posted to the main window.
class TMainWindowProbe : public QObject {
public:
    // Events of other types go on to QObject. The cast is valid because the type was checked
    // first. The number is noted for each message, and the request is copied when there is one,
    // since Qt deletes a posted event once it is delivered.
    bool event(QEvent* event) override {
        if (event->type() != TAppMessage::EventType()) return QObject::event(event);
        auto& message = *static_cast<TAppMessage*>(event);
        Numbers.push_back(message.Number());
        if (message.Request()) Requests.push_back({*message.Request(), message.LParam()});
        return true;
    }
    std::vector<int> Numbers;
    std::vector<std::pair<TGotoRecordRequest, std::intptr_t>> Requests;
};

// Runs twice, once for visiting the parent (action 0) and once for editing its history (action 4).
// Both must send one request naming module 5 and the card, and only visiting may also ask for the
// tray restore.
TEST_F(THistoryWindowsTest, TheWholeHistoryHandsTheParentToTheMainWindow) {
    TMainWindowProbe main;
    for (const int action : {0, 4}) {
        SCOPED_TRACE(action);
        // The probe outlives both rounds, so what the first one recorded must not count in the
        // second.
        main.Numbers.clear();
        main.Requests.clear();
        Fakes().Dialogs.ExpectDialog("FormHistorialCompleto", [&](QDialog& dialog) {
            auto& window = static_cast<TFormHistorialCompleto&>(dialog);
            // The combo keeps module numbers as item data, so the cards are chosen by 5, whatever
            // the row is called.
            window.cbFiltroFuncion->setCurrentIndex(window.cbFiltroFuncion->findData(5));
            ASSERT_EQ(window.PanelNumReg->text(), "1");
            (action == 0 ? window.AccVisitarRegPadre : window.AccEditarHistorialRegPadre)->click();
            // The button closes the window itself, so this callback has no click on AccCerrar.
            EXPECT_FALSE(window.isVisible()) << "the window closes";
        });
        VerHistorialCompleto(*Module, nullptr, {.MainWindow = &main, .TrayIconShown = [] { return false; }});
        // The window posts its messages and does not wait for them, so they stay queued until they
        // are sent here. Without this step the probe would still be empty.
        QCoreApplication::sendPostedEvents(&main);
        ASSERT_EQ(main.Requests.size(), 1u);
        EXPECT_EQ(main.Requests[0].first.Module, 5);
        EXPECT_EQ(main.Requests[0].first.RecordId, Card);
        EXPECT_EQ(main.Requests[0].first.Action, action);
        EXPECT_EQ(main.Requests[0].second, 1);
        const bool restored = std::find(main.Numbers.begin(), main.Numbers.end(), WM::kRestoreFromTray) != main.Numbers.end();
        EXPECT_EQ(restored, action == 0) << "visiting brings the program back from the tray";
    }
}

// The whole entry shows in the record view while its page is open, filled
// rows only; the parent's row opens the parent in its editor (the whole
// history's also visits it in its window) and the link's row opens the link.
TEST_F(THistoryWindowsTest, TheRecordViewShowsTheEntryAndOpensItsParentAndLink) {
    // Each request for an editor is kept as module, record id and mode, each opened link as its
    // text.
    std::vector<std::tuple<int, std::int32_t, int>> editors;
    std::vector<std::string> links;
    // Finds a row by name and reports a missing one. It uses EXPECT because an ASSERT can only
    // leave a function that returns nothing, and this lambda returns the row.
    const auto row = [](Historial::THistoryWindowParts& parts, const char* name) {
        grid::TRecordViewRow* found = parts.cxVerticalGrid->FindRow(name);
        EXPECT_NE(found, nullptr) << name;
        return found;
    };
    Fakes().Dialogs.ExpectDialog("FormHistorial", [&](QDialog& dialog) {
        auto& window = static_cast<TFormHistorial&>(dialog);
        Historial::THistoryWindowParts& parts = window.Parts();
        // Replaces the opening of a record with a note of the request, so clicking the parent's
        // row shows no further dialog.
        parts.OpenRecord = [&](int module, std::int32_t id, int mode) { editors.emplace_back(module, id, mode); };
        window.SetLinkOpener([&](const std::string& uri) {
            links.push_back(uri);
            return true;
        });
        parts.ShowInfoPage(Historial::hpTodos);
        ASSERT_TRUE(Data("TblHistorial").Locate("sDescripcion", Variant(std::string("visite")), {}));
        EXPECT_EQ(parts.cxVerticalGrid->DataSet(), &Data("TblHistorial"));
        EXPECT_EQ(parts.cxVerticalGrid->RowText(row(parts, "rowsDescripcion")), "visite");
        EXPECT_TRUE(row(parts, "rowsDescripcion")->Visible);
        EXPECT_FALSE(row(parts, "rowsContacto")->Visible) << "an entry without a contact shows no contact row";
        // In the record's window the first button of the parent's row opens the parent for
        // viewing, which is recorded as module 2, the contact's id and mode 0.
        parts.cxVerticalGrid->ClickButton(row(parts, "rowsRegPadre"), 0, 0);
        parts.cxVerticalGrid->ClickButton(row(parts, "rowsDoc"), 0, 0);
        parts.ShowInfoPage(Historial::hpInfo);
        EXPECT_EQ(parts.cxVerticalGrid->DataSet(), nullptr) << "the view lets go of the entries on other pages";
        window.AccCerrar->click();
    });
    VerHistorialRegistro(*Module, 2, Contact, "Martin", nullptr);
    EXPECT_EQ(editors, (std::vector<std::tuple<int, std::int32_t, int>>{{2, Contact, 0}}));
    EXPECT_EQ(links, std::vector<std::string>{"https://exemple.fr/visite"});

    editors.clear();
    TMainWindowProbe main;
    Fakes().Dialogs.ExpectDialog("FormHistorialCompleto", [&](QDialog& dialog) {
        auto& window = static_cast<TFormHistorialCompleto&>(dialog);
        Historial::THistoryWindowParts& parts = window.Parts();
        parts.OpenRecord = [&](int module, std::int32_t id, int mode) { editors.emplace_back(module, id, mode); };
        parts.ShowInfoPage(Historial::hpTodos);
        ASSERT_TRUE(Data("TblHistorial").Locate("sDescripcion", Variant(std::string("fiche")), {}));
        // The whole history has two buttons on this row: 1 opens the parent's editor and 0 visits
        // the parent. The editor is tried first because visiting closes the window.
        parts.cxVerticalGrid->ClickButton(row(parts, "rowsRegPadre"), 0, 1);
        EXPECT_EQ(editors, (std::vector<std::tuple<int, std::int32_t, int>>{{5, Card, 0}}));
        parts.cxVerticalGrid->ClickButton(row(parts, "rowsRegPadre"), 0, 0);
        EXPECT_FALSE(window.isVisible()) << "the first button visits the parent in its window";
    });
    VerHistorialCompleto(*Module, nullptr, {.MainWindow = &main, .TrayIconShown = [] { return false; }});
    // The visit reaches the main window as a posted message and is delivered only here. It is the
    // same request as the visit button's, with action 0.
    QCoreApplication::sendPostedEvents(&main);
    ASSERT_EQ(main.Requests.size(), 1u);
    EXPECT_EQ(main.Requests[0].first.Module, 5);
    EXPECT_EQ(main.Requests[0].first.RecordId, Card);
    EXPECT_EQ(main.Requests[0].first.Action, 0);
}

}  // namespace
}  // namespace vesora::testing
