// The cards window offscreen over a data directory fresh from the installer:
// a parent group lists its subgroups' cards, a second click on the date title
// changes nothing, and its commands run the card editor; the group tree, the
// free condition, the order menu, the information panel, the settings kept
// between two openings, the guard of the confidential cells, and the report
// dialog read back from its PDF.
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QToolButton>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QApplication>
#include <QButtonGroup>
#include <QClipboard>
#include <QGuiApplication>
#include <QRadioButton>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTreeWidget>
#include <QWidget>

#include "controls/db_grid.h"
#include "foundation/forms/control_events.h"
#include "platform/grid/record_view.h"
#include "foundation/options/comun.h"
#include "foundation/options/option_record.h"
#include "modules/notes/form_editar_fichas.h"
#include "modules/notes/form_fichas.h"
#include "shell/app_messages.h"
#include "shell/common_hooks.h"
#include "shell/form_comun.h"
#include "platform/os/fake_shell.h"
#include "foundation/windows/find_text.h"
#include "foundation/windows/memo_grid.h"
#include "modules/notes/form_selec_informe_fichas.h"
#include "modules/contacts/label_panel.h"
#include "platform/report/page_painter.h"
#include "platform/ui/qt_paint.h"
#include <QFont>
#include <QPalette>
#include "platform/report/quick_report.h"
#include "tests/support/tab_rows_check.h"
#include "tests/support/command_output.h"
#include "platform/ui/testing/fake_services.h"
#include "platform/ui/testing/ui_test.h"
#include "tests/data/comun_scope.h"
#include "tests/data/engine_module_fixture.h"

namespace vesora::testing {
namespace {

using ui::testing::Fakes;

class TCardsWindowTest : public TEngineModuleTest {
protected:
    TCardsWindowTest() : Comun(Boxes) {
        Avisos::InstallBoxes(&Boxes);
        Empty("BdFichasGrupos");  // the groups are the test's own
        // Europe names Voyages as its parent through pPadre, which makes it the one subgroup;
        // Maison stands apart.
        Insert("BdFichasGrupos", {{{"IdGrupo", Variant(1)}, {"Grupo", Variant(std::string("Voyages"))}},
                                  {{"IdGrupo", Variant(2)}, {"Grupo", Variant(std::string("Europe"))}, {"pPadre", Variant(1)}},
                                  {{"IdGrupo", Variant(3)}, {"Grupo", Variant(std::string("Maison"))}}});
        // One card in each group, with dates that do not follow the insertion: by date the order
        // is Clés (2019), Rome (2020), Désert (2021). Rome alone holds confidential cells, four of
        // them each ended by a carriage return, and Clés alone holds a link.
        Insert("BdFichas", {{{"Descripcion", Variant(std::string("Rome"))}, {"PGrupo", Variant(2)},
                             {"Fecha", Variant(EncodeDate(2020, 5, 1))},
                             {"mConfidencial", Variant(std::string("Banque\rAgence\r1234\r9876\r"))}},
                            {{"Descripcion", Variant(std::string("Désert"))}, {"PGrupo", Variant(1)},
                             {"Fecha", Variant(EncodeDate(2021, 1, 1))}},
                            {{"Descripcion", Variant(std::string("Clés"))}, {"PGrupo", Variant(3)},
                             {"Fecha", Variant(EncodeDate(2019, 1, 1))}, {"mVinculo", Variant(std::string("/maison/cles.txt"))}}});
    }
    // The global pointer to Boxes is cleared before the object itself goes.
    ~TCardsWindowTest() override {
        Avisos::InstallBoxes(nullptr);
        Fakes().Dialogs.Verify();
    }
    // Reads the query the window works on, so it tells which card the window has as current.
    std::string Current() { return Data("QryFichas").FieldByName("Descripcion")->AsString(); }
    std::string FieldOf(const char* name) { return Data("QryFichas").FieldByName(name)->AsString(); }
    // The questions asked so far (the other boxes are notices).
    std::vector<std::string> Questions() const {
        std::vector<std::string> asked;
        for (const auto& box : Boxes.Shown)
            if (box.question) asked.push_back(box.message);
        return asked;
    }
    // The search is recursive, as a subgroup hangs below its parent; a missing group gives
    // nullptr.
    QTreeWidgetItem* Node(TFormFichas& window, const QString& text) {
        const auto found = window.lbGrupos->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
        return found.isEmpty() ? nullptr : found.front();
    }

    TComunScope Comun;
};

TEST_F(TCardsWindowTest, GroupsOrdersAndTheEditor) {
    ::vesora::Comun::Options().chbFiltroGruposJerarquico = true;
    TFormFichas window(nullptr, *Module);
    EXPECT_EQ(window.PanelNumReg->text(), "3");

    // Changing the combo applies the filter at once: Voyages with its subgroup Europe lists Désert
    // and Rome.
    window.luFichasGrupos->setCurrentIndex(window.luFichasGrupos->findText("Voyages"));
    EXPECT_EQ(window.PanelNumReg->text(), "2") << "the parent group lists its subgroup's card";
    ::vesora::Comun::Options().chbFiltroGruposJerarquico = false;
    // The option is a plain setting, so the filter is applied again by hand; without the subgroups
    // Désert alone is left.
    window.ApplyGroupFilter();
    EXPECT_EQ(window.PanelNumReg->text(), "1");
    EXPECT_EQ(window.luFichasGrupos->palette().color(QPalette::Base), QColor(255, 218, 255)) << "a single group";
    window.AccSuprimirGrupo->trigger();
    EXPECT_EQ(window.PanelNumReg->text(), "3");
    EXPECT_EQ(window.luFichasGrupos->palette().color(QPalette::Base), QPalette().color(QPalette::Base));

    const int dateColumn = 2;
    // The signal is emitted directly in place of a mouse click on the title. Column 2 holds the
    // date, and the date order happens to have the number 2 as well.
    window.DbGrid->horizontalHeader()->sectionClicked(dateColumn);
    EXPECT_EQ(Module->CurrentCardOrder, 2);
    Data("QryFichas").First();
    EXPECT_EQ(Current(), "Clés") << "the oldest first";
    // The cursor moves off the first row, so that a second click which sent it back to the start
    // would show as a different current card.
    Data("QryFichas").Next();
    const std::string second = Current();
    window.DbGrid->horizontalHeader()->sectionClicked(dateColumn);
    EXPECT_EQ(Current(), second) << "a second click changes nothing";

    Fakes().Dialogs.ExpectDialog("FormEditarFichas", [](QDialog& dialog) {
        auto& editor = static_cast<TFormEditarFichas&>(dialog);
        EXPECT_EQ(editor.windowTitle(), "Éditer fiche");
        editor.edDescripcion->setText("Rome antique");
        editor.BtnAceptar->click();
    });
    // Locate puts the window's query on Rome, since AccEditar works on the current card.
    ASSERT_TRUE(Data("QryFichas").Locate("Descripcion", Variant(std::string("Rome")), {}));
    window.AccEditar->trigger();
    // A second table object reads the stored row, so the check does not rest on the editor's own
    // buffer.
    auto t = Table("BdFichas");
    t->Open();
    EXPECT_TRUE(t->Locate("Descripcion", Variant(std::string("Rome antique")), {}));
    t->Close();
}

TEST_F(TCardsWindowTest, TheGroupTreeAndTheFreeConditionNarrowTogether) {
    ::vesora::Comun::Options().chbFiltroGruposJerarquico = true;
    TFormFichas window(nullptr, *Module);
    QTreeWidgetItem* voyages = Node(window, "Voyages");
    // ASSERT rather than EXPECT, because the lines below go through the pointer.
    ASSERT_NE(voyages, nullptr);
    ASSERT_EQ(voyages->childCount(), 1) << "Europe hangs under Voyages";
    EXPECT_EQ(voyages->child(0)->text(0), "Europe");

    // Enter on a node chooses it as a click on its label does.
    window.lbGrupos->setCurrentItem(voyages);
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    // sendEvent delivers the key before it returns, so the filter is in place for the checks
    // below.
    QApplication::sendEvent(window.lbGrupos, &enter);
    EXPECT_EQ(window.luFichasGrupos->currentText(), "Voyages");
    EXPECT_EQ(window.PanelNumReg->text(), "2");
    EXPECT_EQ(window.luFichasGrupos->palette().color(QPalette::Base),
              ui::ColorValueToQColor(::vesora::Comun::Options().edColorControlesInfo))
        << "the combo tells the filter is on";
    EXPECT_FALSE(window.DbGrid->isColumnHidden(0)) << "the group column stays with subgroups";
    EXPECT_TRUE(window.AccSuprimirGrupo->isEnabled());

    // The group gives Désert and Rome, the condition Rome; together one card is left.
    window.SetFreeFilter("Descripcion = 'Rome'");
    EXPECT_EQ(window.PanelNumReg->text(), "1") << "the group filter and the condition apply together";
    EXPECT_TRUE(window.AccSuprimirFiltro->isEnabled());
    EXPECT_TRUE(window.AccFiltrar->isChecked());
    // The two filters are lifted one at a time. Without the group the condition still picks Rome
    // out of the three cards; lifting the condition as well brings back 3.
    window.AccSuprimirGrupo->trigger();
    EXPECT_EQ(window.PanelNumReg->text(), "1") << "the condition stays without the group";
    EXPECT_EQ(window.luFichasGrupos->currentIndex(), -1);
    window.AccSuprimirFiltro->trigger();
    EXPECT_EQ(window.PanelNumReg->text(), "3");
    EXPECT_FALSE(window.AccFiltrar->isChecked());
}

TEST_F(TCardsWindowTest, TheOrderMenuTicksTheOrderAndKeepsTheCurrentCard) {
    TFormFichas window(nullptr, *Module);
    const QList<QAction*> items = window.MenuOrden->actions();
    ASSERT_EQ(items.size(), 3);
    EXPECT_TRUE(items[0]->isChecked());
    ASSERT_TRUE(Data("QryFichas").Locate("Descripcion", Variant(std::string("Rome")), {}));
    // The menu items stand in the order of their numbers, so items[2] is the date order.
    // Reordering moves the rows, and the card that was current before must be found again.
    items[2]->trigger();
    EXPECT_EQ(Module->CurrentCardOrder, 2);
    EXPECT_EQ(Current(), "Rome") << "the current card stays current";
    EXPECT_FALSE(items[0]->isChecked());
    EXPECT_TRUE(items[2]->isChecked());
    // AccOrden steps through the orders as a ring: after 2 comes 0.
    window.AccOrden->trigger();
    EXPECT_EQ(Module->CurrentCardOrder, 0) << "after the date the group order";
}

TEST_F(TCardsWindowTest, NoneCollapsesThePanelAndTheSettingsComeBack) {
    ::vesora::Comun::Options().chbParamVentanas = true;
    {
        // The first window lives in a block of its own: it must be gone before the second opens,
        // as both work on the same query and options.
        TFormFichas window(nullptr, *Module);
        window.resize(800, 600);
        window.show();
        ASSERT_TRUE(Data("QryFichas").Locate("Descripcion", Variant(std::string("Clés")), {}));
        window.ShowInfoPage(Fichas::cpValor);
        EXPECT_EQ(window.edVinculo->text(), "/maison/cles.txt");
        EXPECT_TRUE(window.BtnAccion->isEnabled());
        window.ShowInfoPage(Fichas::cpNinguna);
        EXPECT_FALSE(window.PanelInfo->isVisible());
        // Collapsing keeps the panel's last height aside. It must be above 0, or the panel would
        // come back without any height to show.
        const int remembered = window.InfoPanel().Remembered;
        EXPECT_GT(remembered, 0);
        window.ShowInfoPage(Fichas::cpNotas);
        EXPECT_TRUE(window.PanelInfo->isVisible());
        EXPECT_EQ(window.InfoPanel().Height, remembered) << "the height comes back";
        EXPECT_EQ(window.pcInfo->currentIndex(), Fichas::cpNotas);
        window.SetOrder(1);
        window.SaveSettings();
        window.hide();
    }
    EXPECT_EQ(::vesora::Comun::Options().CardsSaved, 255);
    ::vesora::Comun::Options().CardsOrder = 1;
    // The module outlives the window and still holds the order 1. It is set back to 0 so that the
    // 1 found afterwards can come from the options alone.
    Module->CurrentCardOrder = 0;
    TFormFichas again(nullptr, *Module);
    EXPECT_EQ(Module->CurrentCardOrder, 1) << "the list opens in the saved order";
    EXPECT_EQ(again.pcInfo->currentIndex(), Fichas::cpNotas);
    EXPECT_TRUE(again.MenuOrden->actions()[1]->isChecked());
}

TEST_F(TCardsWindowTest, TheConfidentialCellsAskForThePasswordOncePerGracePeriod) {
    auto& options = ::vesora::Comun::Options();
    options.chbPasswordCampos = true;
    options.edMinutosClaveCampos = 10;
    options.PasswordStored = false;
    TFormFichas window(nullptr, *Module);
    // The hooks hold now and asked by reference, so both windows of this test run on the same
    // clock and count their questions together.
    std::int64_t now = 1'000'000;
    int asked = 0;
    window.AccessGuard().MonotonicMs = [&] { return now; };
    window.AccessGuard().AskPassword = [&](const std::string& caption) {
        EXPECT_EQ(caption, "Accès à un champ confidentiel");
        ++asked;
        return true;
    };
    // The hooks are in place before the show, so the guard runs on them from then on.
    window.show();
    ASSERT_TRUE(Data("QryFichas").Locate("Descripcion", Variant(std::string("Rome")), {}));
    window.ShowInfoPage(Fichas::cpSeguridad);
    ASSERT_NE(window.ConfidentialGrid(), nullptr);
    TFormGridMemo& grid = window.ConfidentialGrid()->Form();
    ASSERT_EQ(grid.Tabla->RowCount(), 1);
    // Index 3 is the third confidential cell, since cells count from 1: it holds "1234".
    const int secret = 3;
    EXPECT_EQ(grid.Tabla->data(grid.Tabla->index(0, secret), Qt::DisplayRole).toString(), "****")
        << "a protected cell shows masked";
    grid.DBGrid->setCurrentIndex(grid.Tabla->index(0, secret));
    // The clipboard starts with a known text, so a copy that is refused shows as "rien" still
    // being there.
    QGuiApplication::clipboard()->setText("rien");
    grid.AccCopiar->trigger();
    EXPECT_EQ(asked, 1) << "the first access after opening asks";
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "1234");
    // 5 minutes stay within the 10 granted. The further 12 exceed them whether counted from the
    // copy or from the last check.
    now += 5 * 60'000;
    EXPECT_TRUE(window.CheckConfidentialAccess());
    EXPECT_EQ(asked, 1);
    now += 12 * 60'000;
    // From here the password fails, so the count tells whether it was asked and the clipboard
    // whether the copy went through.
    window.AccessGuard().AskPassword = [&](const std::string&) {
        ++asked;
        return false;
    };
    QGuiApplication::clipboard()->setText("rien");
    grid.AccCopiar->trigger();
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "rien") << "a wrong password keeps the cell closed";
    window.hide();
    window.show();
    EXPECT_FALSE(window.CheckConfidentialAccess()) << "showing the window again grants nothing";
    EXPECT_EQ(asked, 3);
    window.hide();

    // A module opened with the access password counts as a granted access.
    options.PasswordStored = true;
    // The list counts from 0 and the module numbers from 1, hence the subtraction.
    options.clbPasswordFunciones[Fichas::kCardsModule - 1] = true;
    TFormFichas again(nullptr, *Module);
    again.AccessGuard().MonotonicMs = [&] { return now; };
    // This hook would refuse, so a granted access can come from the module's own password alone.
    again.AccessGuard().AskPassword = [&](const std::string&) {
        ++asked;
        return false;
    };
    again.show();
    EXPECT_TRUE(again.CheckConfidentialAccess());
    EXPECT_EQ(asked, 3) << "no question right after the module's own password";
    again.hide();
}

TEST_F(TCardsWindowTest, TheReportDialogPrintsTheFilteredCardsAndGivesTheOrderBack) {
    ::vesora::Comun::Options().chbFiltroGruposJerarquico = true;
    TFormFichas window(nullptr, *Module);
    window.luFichasGrupos->setCurrentIndex(window.luFichasGrupos->findText("Voyages"));
    window.SetOrder(2);
    ASSERT_TRUE(Data("QryFichas").Locate("Descripcion", Variant(std::string("Rome")), {}));

    std::vector<std::string> texts;
    // Takes the place of the preview: the report is written to a PDF and read back as text, so the
    // checks see what would be printed. texts grows by one for each report.
    auto read = [&](report::TQuickRep& report) {
        const std::string pdf = Folder.Path() + "/fiches.pdf";
        report::WritePdf(report.QRPrinter(), pdf);
        texts.push_back(CommandOutput("pdftotext -layout '" + pdf + "' -"));
    };
    Fakes().Dialogs.ExpectDialog("FormSelecInformeFichas", [&](QDialog& shown) {
        auto& dialog = static_cast<TFormSelecInformeFichas&>(shown);
        dialog.ShowReport = read;
        EXPECT_EQ(dialog.rgOrden->checkedId(), 2) << "the window's order is proposed";
        // The window lists by order 2, so printing in order 0 makes it visible whether the
        // window's order is given back.
        dialog.rgOrden->button(0)->setChecked(true);
        dialog.BtnVisualizar->click();
        EXPECT_EQ(Module->CurrentCardOrder, 0) << "the report prints in the chosen order";

        // Pages 0, 1 and 2 print one report each, so texts[0] is the grouped list and texts[1] the
        // labels.
        dialog.PageControl->setCurrentIndex(1);
        dialog.Etiquetas->edDespHorizontal->setText("3");
        dialog.Etiquetas->edDespVertical->setText("2");
        dialog.BtnVisualizar->click();
        dialog.PageControl->setCurrentIndex(2);
        dialog.BtnVisualizar->click();
        dialog.BtnCancelar->click();
    });
    window.AccInformes->trigger();
    // The indexes below need the three reports to exist.
    ASSERT_EQ(texts.size(), 3u);
    const std::string& grouped = texts[0];
    EXPECT_NE(grouped.find("Rapport des fiches"), std::string::npos) << grouped;
    EXPECT_NE(grouped.find("Europe"), std::string::npos) << "a heading per group";
    EXPECT_NE(grouped.find("Rome"), std::string::npos);
    EXPECT_NE(grouped.find("Désert"), std::string::npos);
    // Clés belongs to Maison, outside the chosen group, so it must be absent from the three
    // reports.
    for (const std::string& text : texts)
        EXPECT_EQ(text.find("Clés"), std::string::npos) << "only the listed cards print:\n" << text;
    EXPECT_NE(texts[1].find("Rome"), std::string::npos) << texts[1];
    EXPECT_NE(texts[2].find("Désert"), std::string::npos) << texts[2];
    EXPECT_EQ(Module->CurrentCardOrder, 2) << "the window lists by date again";
    EXPECT_EQ(Current(), "Rome") << "and on the same card";
}

// The description stands out in the list when the options ask for it; an
// empty content page gives way to a filled one when the options ask for it.
TEST_F(TCardsWindowTest, TheListAndThePanelFollowTheAppearanceOptions) {
    auto& options = ::vesora::Comun::Options();
    options.chbGridsBold = true;
    options.chbCambiarVentanaInfo = true;
    {
        // Rome gets notes before the window opens, and it has no document; the page choice below
        // depends on that. The table is closed again before the window reads the cards.
        auto cards = Table("BdFichas");
        cards->Open();
        ASSERT_TRUE(cards->Locate("Descripcion", Variant(std::string("Rome")), {}));
        cards->Edit();
        cards->FieldByName("Notas")->SetAsString("le Colisée");
        cards->Post();
        cards->Close();
    }
    TFormFichas window(nullptr, *Module);
    QAbstractItemModel& model = *window.DbGrid->model();
    // Column numbers of the list. The link column has no font of its own, which shows as an
    // invalid value and leaves the view's default.
    const int description = 1, link = 3;
    EXPECT_TRUE(model.data(model.index(0, description), Qt::FontRole).value<QFont>().bold());
    EXPECT_EQ(model.data(model.index(0, description), Qt::ForegroundRole).value<QColor>(),
              ui::ColorValueToQColor(options.edColorTextoResaltado));
    EXPECT_FALSE(model.data(model.index(0, link), Qt::FontRole).isValid());

    ASSERT_TRUE(Data("QryFichas").Locate("Descripcion", Variant(std::string("Rome")), {}));
    window.ShowInfoPage(Fichas::cpDocRtf);
    EXPECT_EQ(window.pcInfo->currentIndex(), Fichas::cpNotas) << "the card has notes and no document";
    options.chbCambiarVentanaInfo = false;
    // With the option off the requested page opens although it is empty.
    window.ShowInfoPage(Fichas::cpDocRtf);
    EXPECT_EQ(window.pcInfo->currentIndex(), Fichas::cpDocRtf);
}

// The tab bar over the information pages takes the multi-line tabs option.
TEST_F(TCardsWindowTest, ThePageNamesWrapOntoRowsWithTheMultiLineOption) {
    TFormFichas window(nullptr, *Module);
    // The helper gets the window, its tab bar, a way to apply the options again, the rows if there
    // are any, and the page showing; it runs the checks itself.
    ExpectTabRowsFollowTheOption({window, *window.TabsInfo, [&] { SendAppMessage(&window, WM::kApplyAppearance); },
                                  [&] { return TTabRows::Of(*window.TabsInfo); },
                                  [&] { return window.pcInfo->currentIndex(); }});
}

// The window's appearance, applied again when the options change: the
// pages' names show by the show-page-names option (on the bar or on the
// rows of the multi-line option) and the notes page's caption the other
// way; the confidential panel and a filtering group combo take the colours
// of the moment, the combo keeping the colour of its kind of filter.
TEST_F(TCardsWindowTest, TheAppearanceFollowsThePageNamesOptionAndTheColours) {
    auto& options = ::vesora::Comun::Options();
    options.chbFiltroGruposJerarquico = false;
    TFormFichas window(nullptr, *Module);
    window.resize(800, 600);
    window.show();
    window.luFichasGrupos->setCurrentIndex(window.luFichasGrupos->findText("Maison"));
    const QColor violet(255, 218, 255);
    ASSERT_EQ(window.luFichasGrupos->palette().color(QPalette::Base), violet);
    // The option changes after the filter was applied. A colour taken from the option instead of
    // the filter in place would now turn away from violet.
    options.chbFiltroGruposJerarquico = true;  // the filter in place stays a single group's
    window.ShowInfoPage(Fichas::cpNotas);
    ASSERT_TRUE(window.pcInfo->currentWidget()->isAncestorOf(window.LblNotasSolo));
    struct TCase {
        bool Names;
        bool Rows;
        std::uint32_t Colour;
    };
    // The four combinations of names and rows. Neighbouring cases use different colours, so a
    // colour left from the case before is noticed.
    for (const TCase& c : {TCase{true, false, 0x00C0E0FF}, TCase{false, false, 0x00FFE0C0},
                           TCase{false, true, 0x00E0FFE0}, TCase{true, true, 0x00C0E0FF}}) {
        SCOPED_TRACE(std::string(c.Names ? "names" : "no names") + (c.Rows ? ", rows" : ""));
        options.chbVerTabsInfo = c.Names;
        options.chbTabsInfoMultilinea = c.Rows;
        options.edColorControlesInfo = c.Colour;
        // The message is handled before SendAppMessage returns, so the checks can follow at once.
        SendAppMessage(&window, WM::kApplyAppearance);
        EXPECT_EQ(window.LblNotasSolo->isHidden(), c.Names);
        TTabRows* rows = TTabRows::Of(*window.TabsInfo);
        ASSERT_EQ(rows != nullptr, c.Rows);
        // The names sit on the bar or on the rows that replace it; whichever applies must be
        // hidden when the names are off. isHidden asks about the widget itself, not about its
        // parents.
        EXPECT_EQ((rows != nullptr ? static_cast<QWidget*>(rows) : window.TabsInfo)->isHidden(), !c.Names);
        EXPECT_EQ(window.PanelConfidencial->palette().color(QPalette::Window), ui::ColorValueToQColor(c.Colour));
        EXPECT_EQ(window.mNotasSolo->palette().color(QPalette::Base), ui::ColorValueToQColor(c.Colour));
        EXPECT_EQ(window.luFichasGrupos->palette().color(QPalette::Base), violet);
    }
    // The hierarchical option is now on, so Voyages filters with its subgroup and the combo leaves
    // violet for the information colour, which it must follow when that colour changes.
    window.luFichasGrupos->setCurrentIndex(window.luFichasGrupos->findText("Voyages"));
    options.edColorControlesInfo = 0x00FFE0C0;
    SendAppMessage(&window, WM::kApplyAppearance);
    EXPECT_EQ(window.luFichasGrupos->palette().color(QPalette::Base), ui::ColorValueToQColor(0x00FFE0C0))
        << "a group with its subgroups takes the information colour";
    window.AccSuprimirGrupo->trigger();
    SendAppMessage(&window, WM::kApplyAppearance);
    EXPECT_EQ(window.luFichasGrupos->palette().color(QPalette::Base), QPalette().color(QPalette::Base));
}

// While the program is minimised the commands that open a dialog open none.
TEST_F(TCardsWindowTest, AMinimisedProgramOpensNoDialog) {
    TFormFichas window(nullptr, *Module);
    window.showMinimized();
    ASSERT_TRUE(window.isMinimized());
    // No dialog is expected here, so Dialogs() must stay empty after the six commands.
    for (QAction* command : {window.AccVer, window.AccEditar, window.AccCrear, window.AccEliminar, window.AccInformes,
                             window.AccBuscar})
        command->trigger();
    EXPECT_TRUE(Fakes().Dialogs.Dialogs().empty());
    // The counter-check: restored, the same command does open the editor, so it was the minimised
    // state that held it back.
    window.showNormal();
    Fakes().Dialogs.ExpectDialog("FormEditarFichas",
                                 [](QDialog& dialog) { static_cast<TFormEditarFichas&>(dialog).BtnCancelar->click(); });
    window.AccVer->trigger();
    window.hide();
}

// The window's entry of the main menu carries its commands, and its order and
// information items copy the window's menus: a copy's click acts as the
// original's, and the ticks follow whichever menu was used.
TEST_F(TCardsWindowTest, TheMainMenuEntryCopiesTheOrderAndInformationMenus) {
    TCommonHooks hooks;
    os::TFakeShell shell;
    // The common form comes before the window, which takes shared commands such as
    // AccBorrarDisponibles from it; destroyed in reverse order, the window also ends first.
    TFormComun comun(hooks, &shell);
    TFormFichas window(nullptr, *Module);
    ASSERT_NE(window.MainMenuEntry, nullptr);
    window.resize(800, 600);
    window.show();
    const QList<QAction*> entry = window.MainMenuEntry->actions();
    for (QAction* command : {window.AccVer, window.AccEliminar, window.AccInformes, window.AccFiltrar,
                             window.AccSuprimirGrupo, window.AccEditarFichasGrupos, comun.Action("AccBorrarDisponibles")})
        EXPECT_TRUE(entry.contains(command)) << command->objectName().toStdString();
    EXPECT_TRUE(entry.contains(window.OpcOrden->menuAction()));
    EXPECT_TRUE(entry.contains(window.OpcVentanaInfo->menuAction()));

    const QList<QAction*> orders = window.OpcOrden->actions();
    ASSERT_EQ(orders.size(), 3);
    EXPECT_EQ(orders[1]->text(), window.MenuOrden->actions()[1]->text());
    EXPECT_TRUE(orders[0]->isChecked());
    // A click on the copied item has to act like the original: order applied, tick moved in both
    // menus.
    orders[2]->trigger();
    EXPECT_EQ(Module->CurrentCardOrder, 2);
    EXPECT_TRUE(window.MenuOrden->actions()[2]->isChecked());
    EXPECT_FALSE(orders[0]->isChecked());
    EXPECT_TRUE(orders[2]->isChecked());
    // Triggering a checkable item that is already ticked would on its own clear the tick, so it
    // has to be kept, whichever of the two menus was used.
    orders[2]->trigger();
    window.MenuOrden->actions()[2]->trigger();
    EXPECT_TRUE(orders[2]->isChecked()) << "choosing the current order again keeps its tick";
    EXPECT_TRUE(window.MenuOrden->actions()[2]->isChecked());
    window.AccOrden->trigger();
    EXPECT_TRUE(orders[0]->isChecked()) << "the next order moves the tick of the copy too";

    const QList<QAction*> pages = window.OpcVentanaInfo->actions();
    ASSERT_EQ(pages.size(), Fichas::kCardInfoPages);
    pages[Fichas::cpNotas]->trigger();
    EXPECT_EQ(window.pcInfo->currentIndex(), Fichas::cpNotas);
    EXPECT_TRUE(pages[Fichas::cpNotas]->isChecked());
    // AccVentanaInfo goes on to the next page, so the tick must move one item further.
    window.AccVentanaInfo->trigger();
    EXPECT_TRUE(pages[Fichas::cpNotas + 1]->isChecked());
    EXPECT_FALSE(pages[Fichas::cpNotas]->isChecked());
    window.hide();
}

// "Eliminar registros disponibles" under the delete button deletes the
// listed cards; it is offered only while the list shows some of the cards.
TEST_F(TCardsWindowTest, TheListedCardsAreDeletedFromTheDeleteMenu) {
    ::vesora::Comun::Options().chbFiltroGruposJerarquico = true;
    TCommonHooks hooks;
    os::TFakeShell shell;
    TFormComun comun(hooks, &shell);
    TFormFichas window(nullptr, *Module);
    // The shared command works on whichever window ActiveChild returns; here it is this one.
    comun.ActiveChild = [&window] { return &window; };
    QAction* listed = comun.Action("AccBorrarDisponibles");
    ASSERT_TRUE(window.MenuBorrar->actions().contains(listed));
    ASSERT_TRUE(window.MenuBorrar->actions().contains(window.AccEliminar));
    // Whether the command is offered is decided as the menu opens, so the test sends aboutToShow
    // by hand, once unfiltered and once after the filter.
    emit window.MenuBorrar->aboutToShow();
    EXPECT_FALSE(listed->isEnabled()) << "every card is listed";

    window.luFichasGrupos->setCurrentIndex(window.luFichasGrupos->findText("Voyages"));
    ASSERT_EQ(window.PanelNumReg->text(), "2");
    emit window.MenuBorrar->aboutToShow();
    ASSERT_TRUE(listed->isEnabled());
    // The answers are queued before the command runs, as its questions are asked and answered
    // within trigger.
    Boxes.Answers = {true, true};
    listed->trigger();
    auto cards = Table("BdFichas");
    cards->Open();
    // Three cards less Rome and Désert leaves 1.
    ASSERT_EQ(cards->RecordCount(), 1);
    EXPECT_EQ(cards->FieldByName("Descripcion")->AsString(), "Clés") << "only the unlisted card is left";
    cards->Close();
}

// Changes typed into the editor go only when the user agrees; the editor
// opens at its minimum size, or at the size it last had when placements are
// remembered.
TEST_F(TCardsWindowTest, TheEditorAsksBeforeDroppingChangesAndRemembersItsSize) {
    auto& options = ::vesora::Comun::Options();
    options.chbPosicionVentanas = false;
    TFormFichas window(nullptr, *Module);
    ASSERT_TRUE(Data("QryFichas").Locate("Descripcion", Variant(std::string("Rome")), {}));
    Fakes().Dialogs.ExpectDialog("FormEditarFichas", [&](QDialog& dialog) {
        auto& editor = static_cast<TFormEditarFichas&>(dialog);
        EXPECT_EQ(editor.size(), QSize(640, 480));
        editor.BtnCancelar->click();
        EXPECT_TRUE(Questions().empty()) << "nothing changed, nothing asked";
    });
    window.AccEditar->trigger();

    options.chbPosicionVentanas = true;
    Fakes().Dialogs.ExpectDialog("FormEditarFichas", [&](QDialog& dialog) {
        auto& editor = static_cast<TFormEditarFichas&>(dialog);
        editor.mNotas->setPlainText("à jeter");
        // The first cancel is answered with Non. The edit must survive it, so that a second cancel
        // with Oui has something to drop.
        Boxes.Answers = {false};
        editor.BtnCancelar->click();
        EXPECT_EQ(Questions(), std::vector<std::string>{
                                   "Voulez-vous ANNULER les modifications effectuées pour cet enregistrement ?"});
        EXPECT_TRUE(editor.isVisible()) << "Non keeps the editor open";
        EXPECT_EQ(editor.mNotas->toPlainText(), "à jeter");
        // The size is changed before the cancel that closes the editor: the size is kept although
        // the typed text is thrown away.
        editor.resize(700, 520);
        Boxes.Answers = {true};
        editor.BtnCancelar->click();
        EXPECT_FALSE(editor.isVisible());
    });
    window.AccEditar->trigger();
    // The notes are read from the window's query after the editor has closed, when a cancelled
    // edit must have left the card as it was.
    EXPECT_TRUE(FieldOf("Notas").empty()) << "the change was dropped";
    Fakes().Dialogs.ExpectDialog("FormEditarFichas", [&](QDialog& dialog) {
        EXPECT_EQ(dialog.size(), QSize(700, 520)) << "the size comes back";
        static_cast<TFormEditarFichas&>(dialog).BtnCancelar->click();
    });
    window.AccVer->trigger();
}

// A deletion that fails is reported as such, and the card, its history and
// its attachments stay.
TEST_F(TCardsWindowTest, AFailedDeletionIsReportedAndLeavesTheCard) {
    auto& options = ::vesora::Comun::Options();
    options.chbVerRegBorrar = true;
    options.chbConfirmarBorrar = false;
    TFormFichas window(nullptr, *Module);
    ASSERT_TRUE(Data("QryFichas").Locate("Descripcion", Variant(std::string("Rome")), {}));
    // The history row is tied to Rome by pRegistro, taken from the query's current card.
    Insert("BdHistorial", {{{"pFuncion", Variant(5)}, {"pRegistro", Variant(Data("QryFichas").FieldByName("IdRegistro")->AsInteger())},
                            {"pGrupo", Variant(1)}, {"sDescripcion", Variant(std::string("visite"))}}});
    {
        // Another program holds the history: its step fails.
        THolder holder(Host.Directory, "BdHistorial");
        // One attempt keeps the wait for the held table short. The hold ends with the block,
        // before the tables are read again below.
        Module->SesionBds->SetLockRetryCount(1);
        TLockErrorModeGuard silent(2);
        Fakes().Dialogs.ExpectDialog("FormEditarFichas", [&](QDialog& dialog) {
            static_cast<TFormEditarFichas&>(dialog).BtnAceptar->click();
        });
        window.AccEliminar->trigger();
    }
    // The last box is read, as others may come before it; the ASSERT ensures that there is one.
    ASSERT_FALSE(Boxes.Shown.empty());
    EXPECT_NE(Boxes.Shown.back().message.find("Erreur lors de la suppression d'un enregistrement"), std::string::npos)
        << Boxes.Shown.back().message;
    // The card and its history belong to one deletion: when the history cannot be removed, the
    // card must not go either.
    auto cards = Table("BdFichas");
    cards->Open();
    EXPECT_TRUE(cards->Locate("Descripcion", Variant(std::string("Rome")), {})) << "the card stays";
    cards->Close();
    auto notes = Table("BdHistorial");
    notes->Open();
    EXPECT_TRUE(notes->Locate("sDescripcion", Variant(std::string("visite")), {})) << "and so does its history";
    notes->Close();
}

// The whole card shows in the record view while its page is open, filled
// rows only and the protected cells masked; the link's row opens the link.
// The list's pop-up holds the card commands, the common menus and the
// column layout commands.
TEST_F(TCardsWindowTest, TheRecordViewShowsTheCardMaskedAndTheListHasItsPopUp) {
    TCommonHooks hooks;
    os::TFakeShell shell;
    TFormComun comun(hooks, &shell);
    std::vector<std::string> links;
    // OpenLink is handed in, so links are collected here and the desktop's opener is not called.
    TFormFichas window(nullptr, *Module, {.OpenLink = [&](const std::string& uri) {
                                              links.push_back(uri);
                                              return true;
                                          }});
    window.ShowInfoPage(Fichas::cpTodos);
    grid::TRecordView& view = *window.cxVerticalGrid;
    const auto row = [&](const char* name) {
        grid::TRecordViewRow* found = view.FindRow(name);
        EXPECT_NE(found, nullptr) << name;
        return found;
    };
    ASSERT_TRUE(Data("QryFichas").Locate("Descripcion", Variant(std::string("Rome")), {}));
    EXPECT_EQ(view.DataSet(), &Data("QryFichas"));
    EXPECT_EQ(view.RowText(row("rowDescripcion")), "Rome");
    EXPECT_EQ(view.RowText(row("rowsGrupo")), "Europe");
    // The row shows the cells as one text: "Banque" readable, **** in place of a protected cell,
    // and no trace of 1234.
    const std::string confidential = view.RowText(row("rowmConfidencial"));
    EXPECT_NE(confidential.find("Banque"), std::string::npos) << confidential;
    EXPECT_NE(confidential.find("****"), std::string::npos) << "[" << confidential << "]";
    EXPECT_EQ(confidential.find("1234"), std::string::npos) << "protected cells stay masked: " << confidential;
    EXPECT_TRUE(row("rowmConfidencial")->Visible);
    EXPECT_FALSE(row("rowsVinculo")->Visible) << "a card without a link shows no link row";

    ASSERT_TRUE(Data("QryFichas").Locate("Descripcion", Variant(std::string("Clés")), {}));
    // Brings the rows to the card just located. Clés has a link and no confidential cells, the
    // reverse of Rome, so both rows switch.
    window.UpdateRecordInfo();
    EXPECT_TRUE(row("rowsVinculo")->Visible);
    EXPECT_FALSE(row("rowmConfidencial")->Visible);
    // The stored path /maison/cles.txt reaches the opener as a file: URI.
    view.ClickButton(row("rowsVinculo"), 0, 0);
    EXPECT_EQ(links, std::vector<std::string>{"file:///maison/cles.txt"});
    window.ShowInfoPage(Fichas::cpValor);
    EXPECT_EQ(view.DataSet(), nullptr) << "the view lets go of the cards on other pages";

    ASSERT_NE(window.MenuGrid, nullptr);
    EXPECT_EQ(TControlEvents::Of(window.DbGrid).PopupMenu, window.MenuGrid);
    for (QAction* command : {window.AccVer, window.AccEditar, window.AccCrear, window.AccEliminar, window.AccInformes})
        EXPECT_TRUE(window.MenuGrid->actions().contains(command)) << command->objectName().toStdString();
    for (const char* name : {"OpcHistorialGrid", "OpcContactoGrid", "OpcFavGrid", "OpcDocOleGrid", "OpcEmailGrid",
                             "OpcImpExp"}) {
        // It is not enough that the entry exists: an empty submenu would open nothing.
        const auto* item = window.MenuGrid->findChild<QAction*>(name);
        ASSERT_NE(item, nullptr) << name;
        EXPECT_TRUE(item->menu() != nullptr && !item->menu()->actions().isEmpty()) << name;
    }
    EXPECT_NE(window.MenuGrid->findChild<QAction*>("OpcCerrarGrid"), nullptr) << "the pop-up closes the module too";
    // The ASSERT on the list comes first, since last() on an empty one is not allowed.
    const QList<QAction*> items = window.MenuGrid->actions();
    ASSERT_FALSE(items.isEmpty());
    ASSERT_NE(items.last()->menu(), nullptr) << "the column layout commands come last";

    // Enter in the list edits the current card.
    Fakes().Dialogs.ExpectDialog("FormEditarFichas", [&](QDialog& dialog) {
        EXPECT_EQ(dialog.windowTitle().toStdString(), Fichas::CardEditorCaption(1, false));
        static_cast<TFormEditarFichas&>(dialog).BtnCancelar->click();
    });
    // sendEvent runs the whole editor dialog before it returns, so the expectation must already be
    // set.
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(window.DbGrid, &enter);
}

// The label, envelope and letter panels keep a changed layout only when a
// report was made while the dialog showed.
TEST_F(TCardsWindowTest, TheLayoutPanelsKeepTheirChangesOnlyWhenAReportWasMade) {
    auto& options = ::vesora::Comun::Options();
    options.chbParamVentanas = true;
    TFormFichas window(nullptr, *Module);
    // The round without a report runs first; the other way round, the 7 kept by the report round
    // would still be stored and would spoil it.
    for (const bool made : {false, true}) {
        SCOPED_TRACE(made ? "report made" : "no report");
        Fakes().Dialogs.ExpectDialog("FormSelecInformeFichas", [&](QDialog& shown) {
            auto& dialog = static_cast<TFormSelecInformeFichas&>(shown);
            dialog.ShowReport = [](report::TQuickRep&) {};
            dialog.PageControl->setCurrentIndex(1);
            dialog.Etiquetas->edDespHorizontal->setText("7");
            // The letters' panel is changed too, although the report is made from the labels'
            // page: one report is enough to keep both panels.
            dialog.Cartas->edCxZona->setText("33");
            if (made) dialog.BtnVisualizar->click();
            dialog.BtnCancelar->click();
        });
        window.AccInformes->trigger();
        // Comparing with made checks both ways, kept after a report and not kept without one.
        EXPECT_EQ(options.CardsLabelSheet.HorizontalShift.Get() == 7, made);
        // The dialog is opened a second time, so the panel is filled anew from what was kept.
        Fakes().Dialogs.ExpectDialog("FormSelecInformeFichas", [&](QDialog& shown) {
            auto& dialog = static_cast<TFormSelecInformeFichas&>(shown);
            EXPECT_EQ(dialog.Cartas->edCxZona->text() == "33", made) << "the letters' panel alike";
            dialog.BtnCancelar->click();
        });
        window.AccInformes->trigger();
    }
}

// The report dialog's help follows its page.
TEST_F(TCardsWindowTest, TheReportDialogsHelpFollowsItsPage) {
    TFormSelecInformeFichas dialog(*Module, Data("QryFichas"));
    EXPECT_EQ(dialog.property("HelpContext").toInt(), 3850);
    const int contexts[] = {3850, 2490, 2491, 2493};
    // The dialog starts on page 0, and choosing the page already shown sends no change; the walk
    // begins at 1 and ends by coming back to 0.
    for (int page : {1, 2, 3, 0}) {
        dialog.PageControl->setCurrentIndex(page);
        EXPECT_EQ(dialog.property("HelpContext").toInt(), contexts[page]) << page;
    }
}

// Counts the card-group requests posted to the main window.
class TGroupRequests : public QObject {
public:
    // An application message is taken here whatever its number, but only card-group requests
    // count; other events go on to QObject.
    bool event(QEvent* event) override {
        if (event->type() != TAppMessage::EventType()) return QObject::event(event);
        if (static_cast<TAppMessage*>(event)->Number() == WM::kCardGroups) ++Count;
        return true;
    }
    int Count = 0;
};

TEST_F(TCardsWindowTest, GroupsRenamedDuringAnEditLeaveTheEditAloneAndReachTheList) {
    TFormFichas window(nullptr, *Module);
    TGroupRequests main;
    // The requests to the main window go to this counter, so no group editor opens.
    window.MainWindow = &main;
    ASSERT_TRUE(Data("QryFichas").Locate("Descripcion", Variant(std::string("Clés")), {}));
    Fakes().Dialogs.ExpectDialog("FormEditarFichas", [&](QDialog& dialog) {
        auto& editor = static_cast<TFormEditarFichas&>(dialog);
        ASSERT_TRUE(editor.BtnEditarGrupos->isEnabled());
        editor.BtnEditarGrupos->click();
        // The button posts its request instead of sending it, so it has to be delivered before the
        // count is read.
        QCoreApplication::sendPostedEvents(&main);
        EXPECT_EQ(main.Count, 1) << "the editor's group button asks for the group editor";
        // The rename is made through another table object while the card is being edited, as a
        // group editor beside it would do.
        auto groups = Table("BdFichasGrupos");
        groups->Open();
        ASSERT_TRUE(groups->Locate("IdGrupo", Variant(3), {}));
        groups->Edit();
        groups->FieldByName("Grupo")->SetAsString("Logement");
        groups->Post();
        groups->Close();
        // The lookup table is refreshed first and the window told afterwards, since the message
        // makes it read the names again.
        Data("TblFichasGrupos").Refresh();
        SendAppMessage(&window, WM::kCardGroups);
        // Reloading the cards now would lose the open edit, so the query must still be in dsEdit.
        EXPECT_EQ(Data("QryFichas").State(), dsEdit) << "the row being edited is left alone";
        EXPECT_EQ(editor.luGrupo->currentText(), "Logement") << "the editor's list follows, the choice kept";
        editor.BtnCancelar->click();
    });
    window.AccEditar->trigger();
    Fakes().Dialogs.ExpectDialog("FormEditarFichas", [&](QDialog& dialog) {
        auto& editor = static_cast<TFormEditarFichas&>(dialog);
        EXPECT_FALSE(editor.BtnEditarGrupos->isEnabled()) << "viewing edits no groups";
        editor.BtnCancelar->click();
    });
    window.AccVer->trigger();
    EXPECT_EQ(Current(), "Clés");
    // Once the editor is closed the list has caught up: the same card shows the new group name.
    EXPECT_EQ(Data("QryFichas").FieldByName("sGrupo")->AsString(), "Logement");
    EXPECT_GE(window.luFichasGrupos->findText("Logement"), 0) << "the combo and the tree follow";
    EXPECT_NE(Node(window, "Logement"), nullptr);
}

// In view mode the editor's find button searches the window's cards and
// shows the card found; editing leaves the find buttons off.
TEST_F(TCardsWindowTest, TheEditorsFindButtonShowsTheCardFound) {
    TFormFichas window(nullptr, *Module);
    ASSERT_TRUE(Data("QryFichas").Locate("Descripcion", Variant(std::string("Rome")), {}));
    Fakes().Dialogs.ExpectDialog("FormEditarFichas", [&](QDialog& dialog) {
        auto& editor = static_cast<TFormEditarFichas&>(dialog);
        ASSERT_TRUE(editor.AccBuscar->isEnabled());
        EXPECT_TRUE(editor.AccLocalizar->isEnabled());
        // The finder's expectation is set inside the editor's callback, since the finder opens
        // from within the editor's own run.
        Fakes().Dialogs.ExpectDialog("FormBuscarTexto", [](QDialog& shown) {
            auto& finder = static_cast<TFormBuscarTexto&>(shown);
            finder.cbTextoBuscado->setEditText("Désert");
            finder.BtnAceptar->click();
        });
        editor.AccBuscar->trigger();
        EXPECT_EQ(editor.edDescripcion->text(), "Désert");
        editor.BtnCancelar->click();
    });
    window.AccVer->trigger();
    // The editor and the window share the query, so the card found stays current after the editor
    // closes.
    EXPECT_EQ(Current(), "Désert");
    Fakes().Dialogs.ExpectDialog("FormEditarFichas", [&](QDialog& dialog) {
        auto& editor = static_cast<TFormEditarFichas&>(dialog);
        // Moving to another card during an edit would leave the changed one, so the three find
        // commands are off.
        for (QAction* action : {editor.AccBuscar, editor.AccRepBuscar, editor.AccLocalizar})
            EXPECT_FALSE(action->isEnabled()) << action->objectName().toStdString();
        editor.BtnCancelar->click();
    });
    window.AccEditar->trigger();
}

}  // namespace
}  // namespace vesora::testing
